// Registering a tool family's tools: each tool takes the session pool and its checked arguments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/json.h"
#include "mcp/server.h"
#include "mcp/types.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools {

// A tool that looks its session up itself, after any checks of its own.
using PoolTool = mcp::json (*)(SessionManager&, mcp::json&);

// Registers the tool with `session_id` (text, required) before its other parameters and an object result; answers
// the tool as registered.
mcp::Tool& add_pool_tool(mcp::Server& server, SessionManager& pool, const char* name, std::string description,
                   std::vector<mcp::Field> params, PoolTool fn);

// A list argument `name` of at most `most` items (`items` names them: "waypoints"). A longer list is refused by
// its length before any of its items is read: "<name> holds <given> <items>; a call takes at most <most>.
// <end>", `end` being the tool's closing sentence.
mcp::Type list_at_most(mcp::Type item, std::size_t most, std::string_view name, std::string_view items,
                       std::string_view end);

// The argument description stating that top: "At most <most> <items>."
std::string at_most(std::size_t most, std::string_view items);

}  // namespace wendral::tools
