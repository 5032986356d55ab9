// The group and unit creation tools of the writing set, callable without the MCP layer.
#pragma once

#include "mcp/json.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::write {

mcp::json add_vehicle_group(Session& session, const mcp::json& params);
mcp::json add_ship_group(Session& session, const mcp::json& params);
mcp::json add_unit_to_group(Session& session, const mcp::json& params);

}  // namespace wendral::tools::write
