// A value read from data or Lua as the system writes it where a text stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace wendral::value_text {

// A JSON value as a text: a text as it is, anything else in its JSON form ("7", "true", "null", "[1,2]").
std::string of_json(const nlohmann::ordered_json& v);

// The printed form of a Lua value that has one: a text bare, an integer in decimal, a real in its shortest
// round-trip form (pyfmt::repr: "2.0", "0.1"), a truth value "true" or "false". Nothing for nil and for a
// table, which each caller writes in its own way.
std::optional<std::string> printed(const kestrix::Value& v);

// A Lua value as Python's repr shows the same value: None, True, 7, 2.0, 'text', and a table as {key: value, ...}
// (a sequence as [value, ...]), so that a refusal quotes what it refuses.
std::string repr(const kestrix::Value& v);

// The name of a JSON value's kind as a JSON caller reads it: "string", "integer" (a whole number), "number",
// "boolean", "null", "array" or "object".
std::string kind_of(const nlohmann::ordered_json& v);

// The name of a Lua value's kind as the mission's Lua holds it: "string", "integer", "number", "boolean", "nil"
// or "table".
std::string kind_of(const kestrix::Value& v);

// A kind's name with its article, for "got ..." and "is ..." sentences: "an integer", "an array", "an object",
// "a string", ...; null and nil stand bare.
std::string with_article(std::string_view kind);

}  // namespace wendral::value_text
