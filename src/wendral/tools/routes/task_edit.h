// modify_task: one stored task rebuilt in place, every field the edit does not name carried from the file.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::task_edit {

// modify_task: the arguments after the call boundary's checks; the reply, or a refusal.
nlohmann::ordered_json modify_task(SessionManager& pool, nlohmann::ordered_json& p);

// Registers modify_task.
void register_tools(mcp::Server& server, SessionManager& pool);

}  // namespace wendral::tools::task_edit
