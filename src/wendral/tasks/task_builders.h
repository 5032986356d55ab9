// The dedicated builders: for each task type the editor has its own panel for, the task as that panel
// stores it, with the defaults the editor fills in and the notes for the reply. The table is in the
// order the types are tested; every spelling of a row leads to its builder.
#pragma once

#include <string_view>
#include <vector>

#include "wendral/tasks/task_door.h"

namespace wendral::task_builders {

struct BuilderRow {
  std::vector<std::string_view> spellings;  // as compared: lower case, no underscores or blanks
  task_door::Builder builder;
};
const std::vector<BuilderRow>& BUILDERS();

// Registers every row's spellings with the task door; calling it again changes nothing.
void install();

task_door::BuiltTask controlled_task(const task_door::BuilderCall& call);
task_door::BuiltTask orbit(const task_door::BuilderCall& call);
task_door::BuiltTask hold(const task_door::BuilderCall& call);
task_door::BuiltTask go_to_waypoint(const task_door::BuilderCall& call);
task_door::BuiltTask eplrs(const task_door::BuilderCall& call);
task_door::BuiltTask smoke_command(const task_door::BuilderCall& call);
task_door::BuiltTask set_unlimited_fuel_command(const task_door::BuilderCall& call);
task_door::BuiltTask switch_waypoint(const task_door::BuilderCall& call);
task_door::BuiltTask start_command(const task_door::BuilderCall& call);
task_door::BuiltTask set_frequency(const task_door::BuilderCall& call);
task_door::BuiltTask set_frequency_for_unit(const task_door::BuilderCall& call);
task_door::BuiltTask stop_transmission(const task_door::BuilderCall& call);
task_door::BuiltTask opt_formation(const task_door::BuilderCall& call);
task_door::BuiltTask activate_icls(const task_door::BuilderCall& call);
task_door::BuiltTask activate_link4(const task_door::BuilderCall& call);
task_door::BuiltTask activate_acls(const task_door::BuilderCall& call);

}  // namespace wendral::task_builders
