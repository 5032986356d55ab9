/*
 * Defines the registration entry point with an empty body, so calling it adds no tools.
 */
#include "wendral/tools/task_edit.h"

namespace wendral::tools::task_edit {

void register_tools(mcp::Server&, SessionManager&) {}

}  // namespace wendral::tools::task_edit
