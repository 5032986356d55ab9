// Conversions between the value tree and JSON documents.
#include "kestrix/value_json.h"

namespace kestrix {

nlohmann::ordered_json as_json(const Value& value) {
  using J = nlohmann::ordered_json;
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
  if (t.is_sequence()) {
    J out = J::array();
    for (const Entry& e : t) out.push_back(as_json(e.value));
    return out;
  }
  J out = J::object();
  for (const Entry& e : t) out[e.key.text_form()] = as_json(e.value);
  return out;
}

Value value_of_json(const nlohmann::ordered_json& json) {
  if (json.is_null()) return Value();
  if (json.is_boolean()) return Value(json.get<bool>());
  if (json.is_number_integer()) {
    if (json.is_number_unsigned() && json.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return Value(json.get<double>());
    return Value(json.get<std::int64_t>());
  }
  if (json.is_number()) return Value(json.get<double>());
  if (json.is_string()) return Value(json.get<std::string>());
  if (json.is_array()) {
    TableRef t = Table::make_sequence();
    for (const auto& item : json) t->push_back(value_of_json(item));
    return Value(t);
  }
  TableRef t = Table::make();
  for (auto it = json.begin(); it != json.end(); ++it) t->set(Key(it.key()), value_of_json(it.value()));
  return Value(t);
}

}  // namespace kestrix
