// The packed aircraft table: unpacking, key order and lookups.
#include "wendral/gamedata/ed_aircraft_types.h"

#include <algorithm>
#include <map>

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

// The first row of each text id and the ids in order, from the rows' own "id" members; `ok` is false when a row
// does not read that way (the whole table is read instead).
struct RowIndex {
  bool ok = false;
  std::vector<std::string> ids;
  std::map<std::string, std::string_view, std::less<>> first_row;
};

// The index of the shipped rows, or nullptr once the table is unpacked whole (or a row does not read alone).
const RowIndex* row_index() {
  static const RowIndex index = [] {
    RowIndex out;
    const std::vector<std::string_view>* rows = row_texts();
    if (!rows) return out;
    try {
      for (std::string_view row : *rows) {
        std::optional<std::string_view> text = snapshot::member_text(row, "id");
        if (!text) continue;
        json id = json::parse(*text);
        if (!id.is_string()) continue;
        out.ids.push_back(id.get<std::string>());
        out.first_row.emplace(out.ids.back(), row);
      }
      out.ok = true;
    } catch (const std::exception&) {
      out = RowIndex();
    }
    return out;
  }();
  return index.ok && row_texts() ? &index : nullptr;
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

std::vector<std::string> ids() {
  if (const RowIndex* index = row_index()) return index->ids;
  std::vector<std::string> out;
  for (const json& r : TYPES())
    if (r["id"].is_string()) out.push_back(r["id"].get<std::string>());
  return out;
}

std::optional<std::vector<json>> fields(std::string_view type_id, std::initializer_list<std::string_view> keys) {
  const bool whole = std::find(keys.begin(), keys.end(), std::string_view("properties")) != keys.end();
  const RowIndex* index = whole ? nullptr : row_index();
  std::vector<json> out;
  out.reserve(keys.size());
  if (!index) {
    const json* record = find(type_id);
    if (!record) return std::nullopt;
    for (std::string_view key : keys) {
      auto it = record->find(std::string(key));
      out.push_back(it != record->end() ? *it : json(nullptr));
    }
    return out;
  }
  auto row = index->first_row.find(type_id);
  if (row == index->first_row.end()) return std::nullopt;
  const auto& record_keys = aircraft_registry::RECORD_KEYS();
  const std::vector<std::optional<std::string_view>> texts = snapshot::member_texts(row->second, keys);
  std::size_t n = 0;
  for (std::string_view key : keys) {
    const std::optional<std::string_view>& text = texts[n++];
    if (std::find(record_keys.begin(), record_keys.end(), key) == record_keys.end())
      out.push_back(json(nullptr));
    else if (text)
      out.push_back(json::parse(*text));
    else
      out.push_back(absent_field(std::string(key), json{{"id", std::string(type_id)}}));
  }
  return out;
}

std::optional<json> field(std::string_view type_id, std::string_view key) {
  std::optional<std::vector<json>> values = fields(type_id, {key});
  if (!values) return std::nullopt;
  return std::move(values->front());
}

std::string missing_note(std::string_view type_id) { return ed_unit_types::missing_note(type_id); }

}  // namespace wendral::ed_aircraft_types
