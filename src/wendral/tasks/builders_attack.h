// The attack and engage builders (a group, a unit, target types about the flight or inside a circle) and
// fire at a point: each task as the editor's panel stores it, with the panel's own defaults.
#pragma once

#include <cstdint>
#include <vector>

#include "wendral/tasks/task_builders.h"

namespace wendral::task_builders {


const std::vector<BuilderRow>& ATTACK_BUILDERS();

task_door::BuiltTask attack_group(const task_door::BuilderCall& call);
task_door::BuiltTask engage_group(const task_door::BuilderCall& call);
task_door::BuiltTask engage_targets(const task_door::BuilderCall& call);
task_door::BuiltTask engage_unit(const task_door::BuilderCall& call);
task_door::BuiltTask engage_targets_in_zone(const task_door::BuilderCall& call);
task_door::BuiltTask fire_at_point(const task_door::BuilderCall& call);

}  // namespace wendral::task_builders
