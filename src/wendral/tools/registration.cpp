// Registering a tool family's tools.
#include "wendral/tools/registration.h"

namespace wendral::tools {

// Builds the shared parts of a tool's registration: the tool itself, with session_id ahead of its
// own parameters and the pool bound to its handler, and the type and wording that cap a list
// argument.
mcp::Tool& add_pool_tool(mcp::Server& server, SessionManager& pool, const char* name, std::string description,
                   std::vector<mcp::Field> params, PoolTool fn) {
  params.insert(params.begin(), mcp::required("session_id", mcp::types::text()));
  // The handler keeps a pointer, so the pool must outlive the registered tool.
  SessionManager* sessions = &pool;
  return server.add_tool(name, std::move(description), std::move(params), mcp::types::dict(),
                         [sessions, fn](mcp::json& p) -> mcp::json { return fn(*sessions, p); });
}

mcp::Type list_at_most(mcp::Type item, std::size_t most, std::string_view name, std::string_view items,
                       std::string_view end) {
  // The views are copied into strings the callback owns, because the refusal is worded only when a
  // call is checked.
  return mcp::types::list(std::move(item), most,
                          [name = std::string(name), items = std::string(items), end = std::string(end),
                           most](std::size_t given) {
                            return name + " holds " + std::to_string(given) + " " + items + "; a call takes at most " +
                                   std::to_string(most) + "." + (end.empty() ? "" : " " + end);
                          });
}

std::string at_most(std::size_t most, std::string_view items) {
  return "At most " + std::to_string(most) + " " + std::string(items) + ".";
}

}  // namespace wendral::tools
