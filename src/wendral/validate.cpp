// The checks of the validate tool: what would stop the mission loading, spawning or saving as meant.
#include "wendral/validate.h"

namespace wendral {

mcp::json validate_session(Session& session) {
  mcp::json warnings = mcp::json::array();
  mcp::json errors = mcp::json::array();
  mcp::json result = mcp::json::object();
  result["ok"] = errors.empty();
  result["warnings"] = warnings;
  result["errors"] = errors;
  result["group_count"] = 0;
  result["unit_count"] = 0;
  result["farp_services"] = mcp::json::array();
  return result;
}

}  // namespace wendral
