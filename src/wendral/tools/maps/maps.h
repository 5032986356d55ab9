// The map picture tools: render_map (the mission as a picture, in every mode) and add_map_briefing_picture (a
// side's briefing picture made from the map).
#pragma once

#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::maps {

// Registers render_map, in every mode; the read-only server's writes no file.
void register_read(mcp::Server& server, SessionManager& pool, bool read_only);
// Registers add_map_briefing_picture; only when the server may change missions.
void register_write(mcp::Server& server, SessionManager& pool);

}  // namespace wendral::tools::maps
