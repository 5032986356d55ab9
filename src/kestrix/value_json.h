// The value tree as JSON and back: tables as objects (sequences as arrays), JSON objects as text-keyed tables.
#pragma once

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace kestrix {

// A value as JSON: nil null, a sequence table an array, any other table an object whose keys are the
// keys' text forms, in entry order.
nlohmann::ordered_json as_json(const Value& value);

// A JSON value as a tree value: an object a table with text keys in the object's order, an array a
// sequence table, an integer an integer, any other number a real.
Value value_of_json(const nlohmann::ordered_json& json);

}  // namespace kestrix
