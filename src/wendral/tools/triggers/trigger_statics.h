// add_static, registered in the trigger family.
#pragma once

#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::trigger {

void register_static_tool(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::trigger
