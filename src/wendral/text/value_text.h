// A value read from data or Lua as the system writes it where a text stands.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace wendral::value_text {

// A JSON value as a text: a text as it is, anything else in its JSON form ("7", "true", "null", "[1,2]").
std::string of_json(const nlohmann::ordered_json& v);

}  // namespace wendral::value_text
