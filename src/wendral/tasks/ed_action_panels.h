// The editor's parameter panels of one game version: the fields each action's panel writes, the child
// panels it is composed of, and the target-type trees of its target-type box.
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
// Block ("all", "helicopter") to group task to tree; a tree is a list of [name, [children...]] nodes.
const nlohmann::ordered_json& TARGET_TYPE_TREES();
const std::vector<std::string>& TARGET_TYPES_ALWAYS_ALL();
// Every node name of the whole tree (block "all", task "All"), in tree order.
std::vector<std::string> whole_tree_names();

}  // namespace wendral::ed_action_panels
