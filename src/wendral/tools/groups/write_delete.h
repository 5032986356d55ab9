// delete_group: a group and what was built with it leave the mission, and what pointed at it is cleared
// as the Mission Editor's delete clears it.
#pragma once

#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::write {

mcp::json delete_group(Session& session, const mcp::json& params);
void register_delete_group(mcp::Server& server, SessionManager& pool);

}  // namespace wendral::tools::write
