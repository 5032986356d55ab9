// The packed aircraft table: unpacking, key order and lookups.
#include "wendral/gamedata/ed_aircraft_types.h"

#include <algorithm>

#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/text/pystr.h"

namespace wendral::ed_aircraft_types {

namespace {

using json = nlohmann::ordered_json;

// What a field reads as when a shipped row does not hold it.
json absent_field(const std::string& key, const json& row) {
  if (key == "helicopter" || key == "flyable" || key == "eplrs" || key == "tacan") return false;
  if (key == "properties" || key == "pylons" || key == "task_ids") return json::array();
  if (key == "livery_name" && row.contains("id") && row["id"].is_string()) {
    std::string id = row["id"].get<std::string>();
    std::replace(id.begin(), id.end(), '/', '_');
    return pystr::upper(id);
  }
  if (key == "name" && row.contains("id")) return row["id"];
  return nullptr;
}

// The object's members with `keys` first, in that order, then the rest in their own order; the values are
// moved out of `object`.
json in_order(json&& object, const std::vector<std::string>& keys) {
  json out = json::object();
  for (const auto& k : keys)
    if (auto it = object.find(k); it != object.end()) out[k] = std::move(*it);
  for (auto it = object.begin(); it != object.end(); ++it)
    if (!out.contains(it.key())) out[it.key()] = std::move(it.value());
  return out;
}

// A shipped row with the record keys in order (the packed form sorts keys); the values are moved out of `row`.
// A field the row lacks is read from the record built so far: "id" comes first, so it is there as the row
// gives it (or null) when "name" and "livery_name" read it.
json record_of(json row) {
  json r = json::object();
  for (const auto& k : aircraft_registry::RECORD_KEYS()) {
    auto it = row.find(k);
    r[k] = it != row.end() ? std::move(*it) : absent_field(k, r);
  }
  json props = json::array();
  for (json& p : r["properties"]) props.push_back(in_order(std::move(p), aircraft_registry::PROPERTY_KEYS()));
  r["properties"] = std::move(props);
  return r;
}

}  // namespace

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

const std::vector<json>& TYPES() {
  static const std::vector<json> records = [] {
    std::vector<json> out;
    for (const json& row : snapshot::packed(MODULE, "TYPES")) out.push_back(record_of(row));
    return out;
  }();
  return records;
}

const std::vector<std::string_view>* row_texts() { return snapshot::packed_elements(MODULE, "TYPES"); }

json record_of_text(std::string_view row) { return record_of(json::parse(row)); }

const json* find(std::string_view type_id) {
  for (const json& r : TYPES())
    if (r["id"].is_string() && r["id"].get_ref<const std::string&>() == type_id) return &r;
  return nullptr;
}

std::string missing_note(std::string_view type_id) { return ed_unit_types::missing_note(type_id); }

}  // namespace wendral::ed_aircraft_types
