// The builders of the tasks by which a flight keeps station on another group: Follow, Escort, the
// recovery tanker over a carrier and the Second World War big formation.
#pragma once

#include <vector>

#include "wendral/tasks/task_builders.h"

namespace wendral::task_builders {

const std::vector<BuilderRow>& ESCORT_BUILDERS();

task_door::BuiltTask follow(const task_door::BuilderCall& call);
task_door::BuiltTask escort(const task_door::BuilderCall& call);
task_door::BuiltTask recovery_tanker(const task_door::BuilderCall& call);
task_door::BuiltTask follow_big_formation(const task_door::BuilderCall& call);

}  // namespace wendral::task_builders
