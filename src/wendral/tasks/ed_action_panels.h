// The editor's parameter panels of one game version: the fields each action's panel writes and the child
// panels it is composed of.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_action_panels {

inline constexpr const char* MODULE = "ed_action_panels_data";

snapshot::Stamps stamps();
// The fields the action's panel writes, in code-point order; nothing for an action without a row.
std::optional<std::vector<std::string>> PANEL_FIELDS(std::string_view action_id);
std::optional<std::vector<std::string>> PANEL_CHILDREN(std::string_view action_id);
// Every action id with a panel row, in the table's order.
std::vector<std::string> panel_actions();
// The target-type trees of the same table are read by gamedata/target_types.

}  // namespace wendral::ed_action_panels
