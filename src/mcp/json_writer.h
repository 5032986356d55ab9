// The JSON text of a value as the server writes it: the bytes of nlohmann's dump(indent, ' ', false,
// error_handler_t::replace), written in runs instead of character by character.
#pragma once

#include <string>

#include "mcp/json.h"

namespace mcp {

// Appends the text of `value` to `out`: compact when `indent` is negative, else indented by that many spaces.
void write_json(std::string& out, const json& value, int indent = -1);

// The text of `value`, as write_json writes it.
std::string json_text(const json& value, int indent = -1);

}  // namespace mcp
