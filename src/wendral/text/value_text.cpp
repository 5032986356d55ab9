/*
 * Turns JSON and Lua values into text in three ways: the bare form, a quoted repr and the name of
 * the kind. The Lua functions either try the if_ accessors in turn or switch on kind(), and repr
 * calls itself for the values of a nested table while key_repr writes the keys. Both kind_of
 * overloads give names that with_article can take as they are. No state is kept between calls.
 */
#include "wendral/text/value_text.h"

#include <cstdint>

#include "wendral/text/pyfmt.h"

namespace wendral::value_text {

// A string goes through get because dump would add quotes and escapes.
std::string of_json(const nlohmann::ordered_json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

std::optional<std::string> printed(const kestrix::Value& v) {
  if (const std::string* s = v.if_text()) return *s;
  if (const std::int64_t* i = v.if_integer()) return std::to_string(*i);
  // std::to_string would write 0.1 as "0.100000", so a real goes through pyfmt.
  if (const double* d = v.if_real()) return pyfmt::repr(*d);
  if (const bool* b = v.if_boolean()) return pyfmt::repr(*b);
  return std::nullopt;
}

namespace {

std::string key_repr(const kestrix::Key& k) {
  if (auto i = k.if_integer()) return std::to_string(*i);
  if (auto s = k.if_text()) return pyfmt::repr(*s);
  if (auto b = k.if_boolean()) return pyfmt::repr(*b);
  return pyfmt::repr_none();
}

}  // namespace

// Entries follow the table's own iteration order: key 1 holding 'a', then key n holding 2.0, gives
// {1: 'a', 'n': 2.0}. An empty table gives {}.
std::string repr(const kestrix::Value& v) {
  switch (v.kind()) {
    case kestrix::Value::Kind::nil: return pyfmt::repr_none();
    case kestrix::Value::Kind::boolean: return pyfmt::repr(*v.if_boolean());
    case kestrix::Value::Kind::integer: return pyfmt::repr(*v.if_integer());
    case kestrix::Value::Kind::real: return pyfmt::repr(*v.if_real());
    case kestrix::Value::Kind::text: return pyfmt::repr(*v.if_text());
    case kestrix::Value::Kind::table: break;
  }
  // Only a table should get here. A kind added to the enum without a case above would also fall
  // through to this dereference.
  const kestrix::Table& t = *v.table();
  std::string out = "{";
  bool first = true;
  for (const auto& e : t) {
    out += first ? "" : ", ";
    first = false;
    out += key_repr(e.key) + ": " + repr(e.value);
  }
  return out + "}";
}

std::string kind_of(const nlohmann::ordered_json& v) {
  switch (v.type()) {
    case nlohmann::ordered_json::value_t::string: return "string";
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned: return "integer";
    case nlohmann::ordered_json::value_t::number_float: return "number";
    case nlohmann::ordered_json::value_t::boolean: return "boolean";
    case nlohmann::ordered_json::value_t::array: return "array";
    case nlohmann::ordered_json::value_t::object: return "object";
    default: return "null";
  }
}

std::string kind_of(const kestrix::Value& v) {
  switch (v.kind()) {
    case kestrix::Value::Kind::text: return "string";
    case kestrix::Value::Kind::integer: return "integer";
    case kestrix::Value::Kind::real: return "number";
    case kestrix::Value::Kind::boolean: return "boolean";
    case kestrix::Value::Kind::table: return "table";
    case kestrix::Value::Kind::nil: break;
  }
  return "nil";
}

std::string with_article(std::string_view kind) {
  if (kind == "null" || kind == "nil") return std::string(kind);
  // The first letter decides, in lower case only: "integer" gets "an", "string" gets "a".
  const bool vowel = !kind.empty() && std::string_view("aeiou").find(kind.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(kind);
}

}  // namespace wendral::value_text
