// Shared helpers of the boundary tests: a captured call log and JSON-RPC request builders.
#pragma once

#include <string>

#include "../support/test_env.h"
#include "mcp/json.h"

namespace boundary_test {

using mcp::json;
using test_support::LogCapture;

inline json call_request(const std::string& tool, const json& arguments, int id = 1) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}};
}

inline json request(const std::string& method, const json& params = json::object(), json id = 1) {
  return {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", method}, {"params", params}};
}

}  // namespace boundary_test
