// The MISSION OPTIONS tools: get_mission_options (reading set) and set_mission_options (writing set).
#pragma once

#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::mission_options {

// get_mission_options, in every mode.
void register_read(mcp::Server& server, SessionManager& pool);
// set_mission_options, only when the server may change missions.
void register_write(mcp::Server& server, SessionManager& pool);

}  // namespace wendral::tools::mission_options
