// Conversions between the value tree and JSON documents.
#include "kestrix/value_json.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace kestrix {

namespace {
// Up to this many keys a key set again is found by scanning; past it through an index.
constexpr std::size_t kScannedKeys = 16;
}  // namespace

JsonObjectBuilder::JsonObjectBuilder(std::size_t keys) { out_.get_ref<nlohmann::ordered_json::object_t&>().reserve(keys); }

void JsonObjectBuilder::set(std::string key, nlohmann::ordered_json value) {
  auto& members = static_cast<nlohmann::ordered_json::object_t::Container&>(
      out_.get_ref<nlohmann::ordered_json::object_t&>());
  if (members.size() < kScannedKeys) {
    for (auto& m : members)
      if (m.first == key) {
        m.second = std::move(value);
        return;
      }
  } else {
    if (placed_.empty())
      for (std::size_t i = 0; i < members.size(); ++i) placed_.emplace(members[i].first, i);
    const auto [at, fresh] = placed_.emplace(key, members.size());
    if (!fresh) {
      members[at->second].second = std::move(value);
      return;
    }
  }
  members.emplace_back(std::move(key), std::move(value));
}

nlohmann::ordered_json as_json(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::nil:
      return nullptr;
    case Value::Kind::boolean:
      return *value.if_boolean();
    case Value::Kind::integer:
      return *value.if_integer();
    case Value::Kind::real:
      return *value.if_real();
    case Value::Kind::text:
      return *value.if_text();
    case Value::Kind::table:
      break;
  }
  const Table& t = *value.table();
  JsonObjectBuilder out(t.size());
  for (const Entry& e : t) out.set(e.key.text_form(), as_json(e.value));
  return out.take();
}

namespace {

// The integer a key's text stands for when it is one written as as_json writes an integer key.
std::optional<std::int64_t> whole_number_key(const std::string& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size() || (text[i] == '0' && text.size() > i + 1)) return std::nullopt;
  for (std::size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
  try {
    return std::stoll(text);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

Value from_json(const nlohmann::ordered_json& json, bool numbered) {
  if (json.is_null()) return Value();
  if (json.is_boolean()) return Value(json.get<bool>());
  if (json.is_number_integer()) {
    if (json.is_number_unsigned() && json.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return Value(json.get<double>());
    return Value(json.get<std::int64_t>());
  }
  if (json.is_number()) return Value(json.get<double>());
  if (json.is_string()) return Value(json.get<std::string>());
  // A list is the table a mission file holds: keyed 1 to n, so that an index names the same entry before a save and
  // after it.
  if (json.is_array()) {
    TableRef t = Table::make();
    for (const auto& item : json) t->push_back(from_json(item, numbered));
    return Value(t);
  }
  TableRef t = Table::make();
  for (auto it = json.begin(); it != json.end(); ++it)
    t->set(numbered ? numbered_key(it.key()) : Key(it.key()), from_json(it.value(), numbered));
  return Value(t);
}

}  // namespace

Key numbered_key(const std::string& text) {
  const std::optional<std::int64_t> n = whole_number_key(text);
  return n ? Key(*n) : Key(text);
}

Value value_of_json(const nlohmann::ordered_json& json) { return from_json(json, false); }

Value value_of_json_numbered(const nlohmann::ordered_json& json) { return from_json(json, true); }

}  // namespace kestrix
