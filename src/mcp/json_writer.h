// JSON text of a reply, as nlohmann's dump writes it with the error handler `replace`, without its escaping of
// each character on its own for the plain ASCII text most replies are.
#pragma once

#include <string>

#include "mcp/json.h"

namespace mcp {

// The same text as value.dump(indent, ' ', false, json::error_handler_t::replace).
std::string dump_text(const json& value, int indent = -1);

}  // namespace mcp
