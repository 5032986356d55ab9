// modify_task: one stored task rebuilt in place, every field the edit does not name carried from the file.
#pragma once

#include "mcp/server.h"
#include "wendral/mission/sessions.h"

namespace wendral::tools::task_edit {

// Registers modify_task.
void register_tools(mcp::Server& server, SessionManager& pool);

}  // namespace wendral::tools::task_edit
