// The mission authoring guide: a static, staged checklist of questions for building a complete mission.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::guide {

// {purpose, how_to_use, stages, notes}: a new copy on every call.
nlohmann::ordered_json mission_authoring_guide();

// Registers mission_authoring_guide.
void register_(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::guide
