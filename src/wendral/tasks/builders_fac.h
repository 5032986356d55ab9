// The builders of the forward air controller's tasks: FAC, FAC_EngageGroup and FAC_AttackGroup.
#pragma once

#include <cstdint>
#include <vector>

#include "wendral/tasks/task_builders.h"

namespace wendral::task_builders {

const std::vector<BuilderRow>& FAC_BUILDERS();

task_door::BuiltTask fac(const task_door::BuilderCall& call);
task_door::BuiltTask fac_engage_group(const task_door::BuilderCall& call);
task_door::BuiltTask fac_attack_group(const task_door::BuilderCall& call);

}  // namespace wendral::task_builders
