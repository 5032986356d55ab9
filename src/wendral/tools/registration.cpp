// Registering a tool family's tools.
#include "wendral/tools/registration.h"

namespace wendral::tools {

void add_pool_tool(mcp::Server& server, SessionManager& pool, const char* name, std::string description,
                   std::vector<mcp::Field> params, PoolTool fn) {
  params.insert(params.begin(), mcp::required("session_id", mcp::types::text()));
  SessionManager* sessions = &pool;
  server.add_tool(name, std::move(description), std::move(params), mcp::types::dict(),
                  [sessions, fn](mcp::json& p) -> mcp::json { return fn(*sessions, p); });
}

}  // namespace wendral::tools
