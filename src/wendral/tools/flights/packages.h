// The troop lift: a helicopter's pickup and dropoff wired to the troops it carries, in one call.
#pragma once

#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::packages {

// Registers make_troop_transport (writing set only).
void register_(mcp::Server& server, SessionManager& pool);

// The tool itself, callable without the MCP layer.
mcp::json make_troop_transport(Session& session, const mcp::json& params);

}  // namespace wendral::tools::packages
