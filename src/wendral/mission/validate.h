// The checks of the validate tool: what would stop the mission loading, spawning or saving as meant.
#pragma once

#include "mcp/json.h"
#include "wendral/mission/sessions.h"

namespace wendral {

// The validate result for a mission: the id, trigger, goal and zone checks over its table.
mcp::json validate_mission(const kestrix::Mission& mission);
// The validate result for one open session: ok, warnings, errors, group_count, unit_count, farp_services.
mcp::json validate_session(Session& session);

}  // namespace wendral
