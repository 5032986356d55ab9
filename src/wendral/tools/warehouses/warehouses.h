// The warehouse tools: list and read the airfield and unit warehouses of a mission, set their properties,
// their aircraft and weapon inventories and their suppliers.
#pragma once

#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::warehouses {

// Registers the six tools, in their order; only when the server may change missions.
void register_(mcp::Server& server, SessionManager& pool);

}  // namespace wendral::tools::warehouses
