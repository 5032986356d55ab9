// The setter policy: absent keys a tool leaves at their reader default stay absent; changes are written.
#include "kestrix/set_field.h"

#include <string>

namespace kestrix {

namespace {

constexpr const char* LACKED = "file_lacked";   // keys the file lacked that a tool has since put in
constexpr const char* WRITTEN = "written";      // keys an editor action wrote

std::optional<double> number_of(const Value& v) {
  if (auto b = v.if_boolean()) return *b ? 1.0 : 0.0;
  if (auto i = v.if_integer()) return static_cast<double>(*i);
  if (auto d = v.if_real()) return *d;
  return std::nullopt;
}

bool listed(const Table& node, const char* list, std::string_view key) {
  const auto& data = node.meta().data;
  if (!data.is_object() || !data.contains(list) || !data[list].is_array()) return false;
  for (const auto& k : data[list])
    if (k.is_string() && k.get_ref<const std::string&>() == key) return true;
  return false;
}

// Adds the key once. Metadata that is no object is replaced by an empty one, and pushing onto a
// list that does not exist yet creates it as an array.
void list_key(Table& node, const char* list, std::string_view key) {
  if (listed(node, list, key)) return;
  auto& data = node.meta().data;
  if (!data.is_object()) data = nlohmann::ordered_json::object();
  data[list].push_back(std::string(key));
}

}  // namespace

bool same_value(const Value& a, const Value& b) {
  auto x = number_of(a), y = number_of(b);
  if (x || y) {
    // Two integers are compared as integers, since as doubles 9007199254740993 and
    // 9007199254740992 would look equal.
    if (a.is_integer() && b.is_integer()) return *a.if_integer() == *b.if_integer();
    // Here 1, 1.0 and true are all the same, while a number never equals a text.
    return x && y && *x == *y;
  }
  return a == b;
}

void set_field(Table& node, std::string_view key, Value value, const Value& reader_default) {
  const bool from_file = node.meta().origin == Origin::file;
  const bool present = node.contains(key);
  // Say the file lacked a key whose default is false. Setting true lists the key and stores it;
  // setting false then erases it, although it stays listed; setting true again stores it once
  // more. A key that the file held is not listed, so it is stored even when it equals the default.
  if (from_file && !written(node, key) && (!present || listed(node, LACKED, key))) {
    if (same_value(value, reader_default)) {
      node.erase(key);
      return;
    }
    if (!present) list_key(node, LACKED, key);
  }
  node.set(std::string(key), std::move(value));
}

void mark_written(Table& node, std::string_view key) { list_key(node, WRITTEN, key); }

bool written(const Table& node, std::string_view key) { return listed(node, WRITTEN, key); }

bool file_lacked(const Table& node, std::string_view key) {
  return node.meta().origin == Origin::file && (!node.contains(key) || listed(node, LACKED, key));
}

}  // namespace kestrix
