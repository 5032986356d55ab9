// The value tree as JSON and back: tables as objects, JSON objects as text-keyed tables and arrays as tables keyed 1
// to n.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace kestrix {

// Builds a JSON object key by key in time linear in its keys (an ordered_json object finds a key by a linear
// search): a key set again keeps its first place and takes the later value, as `object[key] = value` does.
class JsonObjectBuilder {
 public:
  explicit JsonObjectBuilder(std::size_t keys = 0);
  void set(std::string key, nlohmann::ordered_json value);
  nlohmann::ordered_json take() { return std::move(out_); }

 private:
  nlohmann::ordered_json out_ = nlohmann::ordered_json::object();
  std::unordered_map<std::string, std::size_t> placed_;  // filled once the object is past a few keys
};

// A value as JSON: nil null, a table an object whose keys are the keys' text forms, in entry order.
nlohmann::ordered_json as_json(const Value& value);

// A JSON value as a tree value: an object a table with text keys in the object's order, an array a table keyed 1
// to n in the array's order (as a mission file holds a list), an integer an integer, any other number a real.
Value value_of_json(const nlohmann::ordered_json& json);

// The inverse of as_json for a tree whose text keys are never decimal numbers (a task, whose tables keyed by
// unit or group id come back keyed by those ids): an object key written as a whole number ("57", "-3") becomes
// the integer key; otherwise as value_of_json.
Value value_of_json_numbered(const nlohmann::ordered_json& json);
// An object key as value_of_json_numbered reads it.
Key numbered_key(const std::string& text);

}  // namespace kestrix
