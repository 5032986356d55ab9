// The editor's per-unit action gates: for each action that needs something of the group's units (a flag, an
// attribute, a category), which units the editor reads and what each must have. The one source for the task
// tools' offer check and for the automatic actions a new group is built with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendral::unit_action_gates {

// Every action id with a per-unit gate, in table order.
const std::vector<std::string>& gated_actions();
// Whether the action has a per-unit gate.
bool is_gated(std::string_view action_id);
// The unit type the gate refuses the action over (the failing unit for a gate on every unit, the lead
// otherwise), or none when the group may have it, the action has no unit gate or the capability table cannot
// say. `unit_types` is the group's units in order, the lead first.
std::optional<std::string> refused_over(std::string_view action_id, const std::vector<std::string>& unit_types);

}  // namespace wendral::unit_action_gates
