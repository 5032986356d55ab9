// The air-to-ground run builders: bombing a point, attacking one unit or the scenery object at a point,
// a strafing run, a carpet of bombs and a runway attack, each as the editor's panel stores it before the
// door fills the weapon, altitude and group-attack values the caller left to the editor.
#pragma once

#include <vector>

#include "wendral/tasks/task_builders.h"

namespace wendral::task_builders {

const std::vector<BuilderRow>& RUNS_BUILDERS();

task_door::BuiltTask bombing(const task_door::BuilderCall& call);
task_door::BuiltTask attack_unit(const task_door::BuilderCall& call);
task_door::BuiltTask attack_map_object(const task_door::BuilderCall& call);
task_door::BuiltTask strafing(const task_door::BuilderCall& call);
task_door::BuiltTask carpet_bombing(const task_door::BuilderCall& call);
task_door::BuiltTask bombing_runway(const task_door::BuilderCall& call);

}  // namespace wendral::task_builders
