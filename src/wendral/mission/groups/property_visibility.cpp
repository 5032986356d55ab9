// Aircraft property visibility.
#include "wendral/mission/groups/property_visibility.h"

#include <algorithm>

#include "kestrix/value_json.h"
#include "wendral/gamedata/ed_aircraft_properties.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/ed_properties.h"
#include "wendral/mission/groups/aircraft_defaults.h"
#include "wendral/mission/groups/flight_skill.h"
#include "wendral/text/pyfmt.h"

namespace wendral::property_visibility {

namespace {

// Edits a flying unit's AddPropAircraft table in place, either bringing the held properties to the
// editor's form with a report of each change, or adding the absent ones. The first path runs in a
// fixed order: keys are renamed to the schema's spelling, player-only ones dropped, table defaults
// corrected, ranged values drawn and empty texts derived. Renaming comes first because the later
// steps look properties up by schema key. Both paths take the game's corrections, the random
// ranges and the text limits from the same helpers.
std::string word_form(std::string_view key) {
  std::string out(key);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) && u < 0x80) && c != '_') c = '_';
  }
  return out;
}

std::size_t text_limit(const json& entry) {
  // Indexing a const json needs the key to exist, so an entry must carry `max_length`, if only as
  // null. Null, zero, a negative number or a fraction gives the limit of 5.
  const json& m = entry["max_length"];
  if (m.is_number_integer() && m.get<std::int64_t>() > 0) return static_cast<std::size_t>(m.get<std::int64_t>());
  return 5;
}

std::string text_form(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return pyfmt::repr(v);
}

bool empty_value(const kestrix::Value* v) {
  // An absent value, a nil and a text of no characters count as empty; a number 0 or a false does
  // not.
  return !v || v->is_nil() || (v->is_text() && v->if_text()->empty());
}

std::optional<std::pair<std::int64_t, std::int64_t>> random_pair(const json& entry) {
  auto it = entry.find("random");
  // An entry without an array of at least two elements has no range, and its caller falls back on
  // other defaults. Elements after the second are ignored.
  if (it == entry.end() || !it->is_array() || it->size() < 2) return std::nullopt;
  return std::make_pair((*it)[0].get<std::int64_t>(), (*it)[1].get<std::int64_t>());
}

// The installed game's corrections of the type's defaults; none when the game cannot be read, the install
// setting naming no installation included: the property filter never refuses, and without the game the type's
// own table stands.
std::vector<std::pair<std::string, std::pair<kestrix::Value, kestrix::Value>>> declared_corrections(
    const kestrix::FlyingType& type) {
  try {
    return ed_properties::corrections_for(type);
  } catch (const dcs_paths::InstallEnvInvalid&) {
    return {};
  } catch (const dcs_paths::NotAnInstall&) {
    return {};
  }
}

}  // namespace

std::string cut_to(const std::string& text, std::size_t limit) {
  std::size_t chars = 0, i = 0;
  while (i < text.size()) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others are counted and
    // the cut falls before a whole character. With limit 1, the bytes 61 C3 A9 count 61, then stop
    // at C3 and give the single byte 61.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == limit) return text.substr(0, i);
      ++chars;
    }
    ++i;
  }
  return text;
}

json apply_property_visibility(kestrix::Table& unit, const kestrix::FlyingType* type, const kestrix::TableRef& mission,
                               std::optional<std::int64_t> index, std::optional<std::int64_t> group_id) {
  kestrix::Value* props_value = unit.find("AddPropAircraft");
  kestrix::Table* props = props_value ? props_value->table() : nullptr;
  // An unknown type, a type without properties and a unit without a property table all end here
  // with the same reason, and the unit is left as it was.
  if (!type || type->properties.empty() || !props) {
    json out = json::object();
    out["filtered"] = false;
    out["reason"] = "airframe has no property schema";
    return out;
  }
  const auto in_schema = [&](std::string_view key) { return type->property(key) != nullptr; };

  json renamed = json::array();
  std::vector<std::string> before;
  // The keys are copied first because the loop below erases and sets entries of the same table.
  for (const kestrix::Entry& e : *props) before.push_back(e.key.text_form());
  for (const std::string& key : before) {
    if (in_schema(key)) continue;
    for (const auto& [schema_key, desc] : type->properties) {
      // A held key "A_B" matches the schema key "A-B", whose word form it is, and its value moves
      // there. When the unit already holds "A-B", that value stays and "A_B" is left in place.
      if (props->contains(schema_key) || word_form(schema_key) != key) continue;
      kestrix::Value v = *props->find(key);
      props->erase(key);
      props->set(schema_key, v);
      renamed.push_back({{"library", key}, {"ed", schema_key}});
      break;
    }
  }

  auto skill = flight_skill::skill_name(unit);
  // A unit without a skill counts as not human, so it loses its player-only properties too.
  const bool human = skill && (*skill == "Client" || *skill == "Player");
  json removed = json::array();
  if (!human) {
    std::vector<std::string> keys;
    for (const kestrix::Entry& e : *props) keys.push_back(e.key.text_form());
    for (const std::string& key : keys) {
      const kestrix::UnitPropertyDescription* d = type->property(key);
      // A key the type does not know has no description and is kept.
      if (d && d->player_only) {
        props->erase(key);
        removed.push_back(key);
      }
    }
  }

  json corrected = json::array();
  for (const auto& [key, pair] : declared_corrections(*type)) {
    kestrix::Value* held = props->find(key);
    // Only a value equal to the type table's default is replaced; one that differs stays as
    // chosen. A value set on purpose to that same default cannot be told apart and is replaced as
    // well.
    if (!held || !(*held == pair.first)) continue;
    json rec = json::object();
    rec["key"] = key;
    rec["library"] = kestrix::as_json(*held);
    rec["ed_declares"] = kestrix::as_json(pair.second);
    *held = pair.second;
    corrected.push_back(std::move(rec));
  }

  const json& entries = ed_aircraft_properties::entries_for(type->id);
  json drawn = json::array();
  for (const json& entry : entries) {
    auto r = random_pair(entry);
    const std::string id = entry["id"].get<std::string>();
    // A held property with a range is drawn anew whatever its value, a corrected one included. An
    // absent one is not added, so player-only properties removed above do not come back.
    if (!r || !props->contains(id)) continue;
    props->set(id, kestrix::Value(aircraft_defaults::drawn_default(type->id, id, r->first, r->second)));
    drawn.push_back(id);
  }

  json derived = json::array();
  if (mission) {
    auto values = aircraft_defaults::mission_values_for(mission);
    for (const json& entry : entries) {
      const std::string id = entry["id"].get<std::string>();
      if (entry["control"] != "editbox" || !entry.value("has_get_default", false)) continue;
      // The test for presence is needed beside empty_value, which also answers true for an absent
      // key: without it a removed property could be added again.
      if (!props->contains(id) || !empty_value(props->find(id))) continue;
      auto v = aircraft_defaults::default_value(id, unit, index.value_or(1), group_id.value_or(0), values);
      if (!v) continue;
      props->set(id, kestrix::Value(cut_to(*v, text_limit(entry))));
      derived.push_back(id);
    }
  }

  std::vector<std::string> kept;
  // Collected after every step, so the list shows the renamed keys and none of the removed ones.
  for (const kestrix::Entry& e : *props) kept.push_back(e.key.text_form());
  std::sort(kept.begin(), kept.end());
  json out = json::object();
  out["filtered"] = true;
  out["skill"] = skill ? json(*skill) : json(nullptr);
  out["derived_by_eds_rule"] = derived;
  out["player_only_removed"] = removed;
  out["kept"] = kept;
  out["corrected_to_eds_declaration"] = corrected;
  out["drawn_at_random_as_eds"] = drawn;
  out["renamed_to_eds_id"] = renamed;
  out["rule"] = RULE;
  return out;
}

std::vector<std::string> fill_player_only_properties(kestrix::Table& unit, const kestrix::TableRef& mission,
                                                     std::int64_t index, std::int64_t group_id) {
  std::vector<std::string> added;
  const kestrix::Value* t = unit.find("type");
  const std::string type_id = t && t->is_text() ? *t->if_text() : std::string();
  const json& entries = ed_aircraft_properties::entries_for(type_id);
  // Leaving before the table is made keeps a type without entries from gaining an empty
  // AddPropAircraft.
  if (entries.empty()) return added;
  kestrix::Value* props_value = unit.find("AddPropAircraft");
  if (!props_value || !props_value->table()) {
    unit.set("AddPropAircraft", kestrix::Value(kestrix::Table::make()));
    // Looked up again, since the earlier pointer was null or led to the value just replaced.
    props_value = unit.find("AddPropAircraft");
  }
  kestrix::Table& props = *props_value->table();
  auto values = aircraft_defaults::mission_values_for(mission);
  for (const json& entry : entries) {
    const std::string id = entry["id"].get<std::string>();
    if (props.contains(id)) continue;
    const std::string control = entry.value("control", "");
    kestrix::Value v;
    if (control == "spinbox" || control == "checkbox" || control == "slider" || control == "comboList") {
      // A range takes precedence over the entry's fixed default, which is read only when there is
      // none.
      if (auto r = random_pair(entry)) v = kestrix::Value(aircraft_defaults::drawn_default(type_id, id, r->first, r->second));
      else v = kestrix::value_of_json(entry["default"]);
    } else if (control == "editbox") {
      std::optional<std::string> text;
      if (entry.value("has_get_default", false)) text = aircraft_defaults::default_value(id, unit, index, group_id, values);
      // The game's default rule is asked first and the declared default serves only when it gives
      // nothing. With neither, the property is left out.
      if (!text && !entry["default"].is_null()) text = text_form(entry["default"]);
      if (!text) continue;
      // A declared default "1234567" with a null `max_length` is stored as "12345".
      v = kestrix::Value(cut_to(*text, text_limit(entry)));
    } else {
      continue;
    }
    // A nil cannot stand in a Lua table: a property without a default is left for the game to fill.
    if (v.is_nil()) continue;
    props.set(id, v);
    added.push_back(id);
  }
  // Where the installed game declares another default than the type's table, a value added at the table's
  // default takes the game's.
  if (!added.empty())
    if (kestrix::FlyingTypeRef type = flight_skill::flying_type(type_id))
      for (const auto& [key, pair] : declared_corrections(*type)) {
        // Values the unit held before this call are passed over, even those equal to the table's
        // default.
        if (std::find(added.begin(), added.end(), key) == added.end()) continue;
        kestrix::Value* held = props.find(key);
        if (held && *held == pair.first) *held = pair.second;
      }
  return added;
}

}  // namespace wendral::property_visibility
