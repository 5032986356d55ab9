// The editor's capability gates: whether the editor would offer an action to a group, judged from the
// group's units in the unit capability table. A type the table does not carry has no opinion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendral::capability_gates {

// The editor's refusal of the action for the group, or nothing when it would offer it (or cannot say).
// waypoint_index is 0-based; absent for a triggered action.
std::optional<std::string> check(std::string_view action_id, const std::vector<std::string>& unit_types,
                                 std::string_view group_name = "",
                                 std::optional<std::int64_t> waypoint_index = std::nullopt,
                                 std::optional<std::string> group_category = std::nullopt,
                                 std::optional<std::int64_t> country_id = std::nullopt);
// Whether check can object to the action at all.
bool is_gated(std::string_view action_id);
// The refusal text of an action the editor offers to no group, or nothing.
std::optional<std::string> never_offered(std::string_view action_id);
// Every action id with a per-unit gate row, in table order.
std::vector<std::string> unit_gated_actions();

}  // namespace wendral::capability_gates
