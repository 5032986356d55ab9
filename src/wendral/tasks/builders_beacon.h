// The TACAN beacon command: channel and band from one text or from a number and a band, bound to the
// caller's unit or the group's lead, with the system, air-to-air flag and frequency the editor fills in.
#pragma once

#include <vector>

#include "wendral/tasks/task_builders.h"

namespace wendral::task_builders {

const std::vector<BuilderRow>& BEACON_BUILDERS();

task_door::BuiltTask activate_beacon(const task_door::BuilderCall& call);

}  // namespace wendral::task_builders
