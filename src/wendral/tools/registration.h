// Registering a tool family's tools: each tool takes the session pool and its checked arguments.
#pragma once

#include <string>
#include <vector>

#include "mcp/json.h"
#include "mcp/server.h"
#include "mcp/types.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools {

// A tool that looks its session up itself, after any checks of its own.
using PoolTool = mcp::json (*)(SessionManager&, mcp::json&);

// Registers the tool with `session_id` (text, required) before its other parameters and an object result.
void add_pool_tool(mcp::Server& server, SessionManager& pool, const char* name, std::string description,
                   std::vector<mcp::Field> params, PoolTool fn);

}  // namespace wendral::tools
