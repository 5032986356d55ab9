// The script and message commands: inline Lua, a Lua file of the mission and a sound message, with the
// compile check the editor makes of a script before it takes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wendral/tasks/task_builders.h"

namespace wendral::task_builders {

const std::vector<BuilderRow>& SCRIPT_BUILDERS();

task_door::BuiltTask run_script(const task_door::BuilderCall& call);
task_door::BuiltTask transmit_message(const task_door::BuilderCall& call);
task_door::BuiltTask run_script_file(const task_door::BuilderCall& call);

// Compiles `source` with the game's Lua without running it (no chunk name for inline text, "@" and a
// file name for a file). Refuses a script that does not compile with Lua's message; when the game's
// Lua cannot be loaded, notes on the task that it was not checked and takes it.
void _check_lua(task_door::BuiltTask& task, std::string_view source, std::optional<std::string_view> chunkname,
                std::string_view what);

// How the languages of a mission's resource tables are gone through: "DEFAULT" first, then by name.
std::pair<bool, std::string> _language_order(std::string_view language);

}  // namespace wendral::task_builders
