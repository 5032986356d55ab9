#include "wendral/tools/route_tasks.h"

#include "wendral/tools/task_edit.h"

namespace wendral::tools::route_tasks {

void register_tools(mcp::Server& server, SessionManager& pool) {
  // add_task, remove_task
  task_edit::register_tools(server, pool);  // modify_task
  // set_task_enabled, add_triggered_action
}

}  // namespace wendral::tools::route_tasks
