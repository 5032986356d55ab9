// The JSON value type of the MCP layer: an object keeps its keys in the order they were written.
#pragma once

#include <nlohmann/json.hpp>

namespace mcp {
using json = nlohmann::ordered_json;
}  // namespace mcp
