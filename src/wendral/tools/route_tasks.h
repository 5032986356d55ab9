// The task tools: add_task, remove_task, modify_task, set_task_enabled and add_triggered_action, with the
// one rule by which a task on a waypoint is addressed.
#pragma once

#include "mcp/server.h"
#include "wendral/mission/sessions.h"

namespace wendral::tools::route_tasks {

// Registers the five task tools in their order, between set_route and modify_waypoint.
void register_tools(mcp::Server& server, SessionManager& pool);

}  // namespace wendral::tools::route_tasks
