// Community mods: the export reader, registration and its undo, the refresh cycle, status, staleness, the
// mod-type queries and requiredModules at save.
#include "wendral/mission/mods/mod_support.h"
#include "mcp/json_reader.h"
#include "mcp/limits.h"
#include "wendral/text/bounded_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "kestrix/utf8.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/ed_required_modules_data.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/gamedata/ed_vehicles_data.h"
#include "wendral/gamedata/pylon_rules.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_version.h"
#include "wendral/install/livery_catalogue.h"
#include "wendral/text/errors.h"
#include "wendral/text/pystr.h"
#include "wendral/text/value_text.h"

namespace wendral::mod_support {

namespace fs = std::filesystem;

namespace {

// null, false, zero and empty values count as empty.
bool empty_value(const json& v) {
  if (v.is_null()) return true;
  if (v.is_boolean()) return !v.get<bool>();
  if (v.is_number()) return v.get<double>() == 0;
  if (v.is_string() || v.is_array() || v.is_object()) return v.empty();
  return false;
}

// Returns a reference into the row, or to one shared null when the row is not a map or lacks the
// key. Lookups can therefore be chained without checks, as in member(member(row, "gates"),
// "attribute"), but the row has to outlive the result.
const json& member(const json& row, const char* key) {
  static const json none;
  if (!row.is_object()) return none;
  auto it = row.find(key);
  return it == row.end() ? none : *it;
}

// The entries of a member that must be a list: nothing for an empty value; a text or a map in its place gives
// entries that are not maps (which the callers refuse or skip); a number or true is no list at all.
std::vector<json> list_entries(const json& v, const std::string& what) {
  if (empty_value(v)) return {};
  if (v.is_array()) return std::vector<json>(v.begin(), v.end());
  // A text becomes one entry and a map gives its keys as texts. member() finds nothing in either,
  // so the plugins loop passes over them while map_entries refuses them.
  if (v.is_string()) return {v};
  if (v.is_object()) {
    std::vector<json> keys;
    for (const auto& [k, _] : v.items()) keys.push_back(k);
    return keys;
  }
  throw ExportError("TypeError", what + " is not a list");
}

// The strict form of list_entries: one entry that is not a map fails the whole list, and with it
// the export being read or applied.
std::vector<json> map_entries(const json& v, const std::string& what) {
  std::vector<json> out = list_entries(v, what);
  for (const json& e : out)
    if (!e.is_object()) throw ExportError("TypeError", what + " holds an entry that is not a map");
  return out;
}

// Seconds with the nanoseconds as a fraction, or nothing when stat fails. At present-day values a
// double resolves about a quarter of a microsecond, which is enough to notice a rewritten file.
std::optional<double> mtime_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

// stat follows links, so a link to a regular file counts; a folder or a missing path does not.
bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The whole number a real holds, when it holds one a 64-bit integer can (a real past that range is no id,
// channel or kind the game uses).
std::optional<std::int64_t> whole(std::optional<double> d) {
  // The bound lies just under 2^63 (about 9.22e18), so the cast below stays defined. The cast
  // drops a fraction, 3.7 giving 3; a caller that must know compares the result with the input, as
  // id_text does.
  if (!d || !std::isfinite(*d) || std::fabs(*d) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(*d);
}

// Gives a country id the spelling used as a key in the countries table. An id of 2, 2.0 or "2"
// becomes "2", while 2.5 fails the comparison with its whole part and keeps its JSON text.
std::string id_text(const json& id) {
  if (id.is_string()) return id.get<std::string>();
  if (id.is_number_integer()) return id.dump();
  if (id.is_number_float())
    if (auto n = whole(id.get<double>()); n && static_cast<double>(*n) == id.get<double>()) return std::to_string(*n);
  return id.dump();
}

// A 1 or the text "true" does not count; the flags taken from the export have to be real booleans.
bool exactly_true(const json& v) { return v.is_boolean() && v.get<bool>(); }

// The value when it is a number and not a boolean.
std::optional<double> num(const json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

// Keeps the number as the JSON holds it, whole or real, and turns anything else into null.
json num_json(const json& v) { return v.is_number() ? v : json(); }

// Adds the row when the table lacks the key, and records it; the undo removes it while it still equals it.
template <class Map, class V, class Eq>
void put(Map& table, const std::string& key, V value, Applied& applied, Eq eq) {
  // A row that is already there wins and is not recorded, so the undo leaves it alone.
  if (table.find(key) != table.end()) return;
  table.emplace(key, value);
  // The undo holds the table by reference and the key and value by copy, so the table must outlive
  // the Applied record. If the row was changed in the meantime, eq fails and the changed row
  // stays.
  applied.entries.push_back({&table, key, [&table, key, value, eq] {
                               auto it = table.find(key);
                               if (it != table.end() && eq(it->second, value)) table.erase(it);
                             }});
}

template <class Map, class V>
void put(Map& table, const std::string& key, V value, Applied& applied) {
  // For values that have their own ==; structs without one pass a comparison to the form above.
  put(table, key, std::move(value), applied, [](const auto& a, const auto& b) { return a == b; });
}

// The same contract as put, for tables that are JSON maps: an existing key wins, and the undo
// erases the row only while it still equals what was added.
void put_json(json& table, const std::string& key, json value, Applied& applied) {
  if (table.contains(key)) return;
  table[key] = value;
  applied.entries.push_back({&table, key, [&table, key, value] {
                               auto it = table.find(key);
                               if (it != table.end() && *it == value) table.erase(it);
                             }});
}

constexpr const char* STOCK = "a stock type of the same id answers for it";

// False means the id belongs to a stock type and the caller must drop the row. A type marked as
// synthesized from a mod may be replaced; it is kept as the previous value so that _unapply can
// put it back.
bool register_class(kestrix::TypeMap& target, const std::string& id, kestrix::FlyingTypeRef cls, Applied& applied) {
  kestrix::FlyingTypeRef existing = target.find(id);
  if (existing && !existing->synthesized_mod_type) {
    applied.skipped.emplace_back(id, STOCK);
    return false;
  }
  target.set(id, cls);
  applied.classes.push_back({&target, id, existing, cls});
  return true;
}

// A ship's or vehicle's kind row is its registration: a row the catalogue already holds is a stock type.
bool register_unit(const std::string& id, const char* kind, Applied& applied) {
  auto& types = ed_unit_types::TYPES();
  // The check relies on the rows of an earlier export having been withdrawn first, because a
  // leftover mod row would look like a stock type here.
  if (types.count(id)) {
    applied.skipped.emplace_back(id, STOCK);
    return false;
  }
  put(types, id, std::string(kind), applied);
  return true;
}

// Rewrites the launchers in the form of the pylon table: CLSID becomes clsid, and required and
// forbidden are carried over when they hold something. A launcher without a CLSID throws, which
// ends the whole registration.
json launchers_of(const json& pylon) {
  json out = json::array();
  for (const json& l : map_entries(member(pylon, "launchers"), "a pylon's launchers")) {
    if (!l.contains("CLSID")) throw ExportError("KeyError", "a launcher has no CLSID");
    json e = json::object();
    e["clsid"] = l["CLSID"];
    for (const char* k : {"required", "forbidden"})
      if (!empty_value(member(l, k))) e[k] = l[k];
    out.push_back(std::move(e));
  }
  return out;
}

// This and the two comparisons below tell an undo whether a row is still the one _apply added.
// They cover the fields _apply fills, so a newly filled field belongs here too, or a change to it
// would go unnoticed.
bool labels_equal(const pylon_rules::StoreLabel& a, const pylon_rules::StoreLabel& b) {
  return a.name == b.name && a.weight == b.weight;
}

// The attributes compare in order, which works because _apply sorts them before adding the row.
bool gates_equal(const ed_unit_gates::UnitGate& a, const ed_unit_gates::UnitGate& b) {
  return a.name == b.name && a.flags == b.flags && a.attributes == b.attributes && a.category == b.category;
}

bool vehicles_equal(const ed_vehicles_data::Vehicle& a, const ed_vehicles_data::Vehicle& b) {
  return a.player_can_drive == b.player_can_drive && a.may_stand_on_water == b.may_stand_on_water &&
         a.category == b.category;
}

}  // namespace

// ---- the export file ----

std::optional<std::string> export_path() {
  // The variable wins over the profile. It is trimmed and lowercased only to recognise the off
  // words, so " OFF " turns the export off, while a real path is returned exactly as given.
  if (const char* env = std::getenv(EXPORT_ENV)) {
    const std::string v = pystr::lower(pystr::strip(env));
    if (v.empty() || v == "off" || v == "none") return std::nullopt;
    return std::string(env);
  }
  auto sg = dcs_paths::find_saved_games_dir();
  if (!sg) return std::nullopt;
  return (fs::path(*sg) / EXPORT_DIR / EXPORT_FILE).string();
}

// Makes two spellings of a Windows path comparable: "C:\Games\Mods\" becomes "c:/games/mods". The
// result is a key for comparison; _mod_folders keeps the real path beside it.
std::string _norm(std::string_view p) {
  std::string s(p);
  std::replace(s.begin(), s.end(), '\\', '/');
  while (!s.empty() && s.back() == '/') s.pop_back();
  return pystr::lower(s);
}

// Turns the export file into a ModExport holding just what belongs to mods under the write folder.
// A fault in the file or its structure throws ExportError with a kind and a text; a plugin, row or
// country that does not concern such a mod is dropped silently. Nothing is registered here.
ModExport read_export(const std::string& path) {
  std::string text;
  try {
    text = bounded_file::read(path, bounded_file::kMaxJsonFileBytes, "the mod export");
  } catch (const bounded_file::Refused& e) {
    throw ExportError("OSError", e.what());
  } catch (const std::runtime_error&) {
    throw ExportError("OSError", "cannot read " + path);
  }
  if (kestrix::utf8_invalid_at(text)) throw ExportError("UnicodeError", "the export is not UTF-8 text");
  if (text.rfind("\xEF\xBB\xBF", 0) == 0)
    throw ExportError("JSONError", "the export begins with a byte-order mark");
  // Measured on the raw text, so an overly deep file is refused before the parser builds anything
  // from it.
  if (!mcp::within_nesting_limit(text))
    throw ExportError("JSONError", "the export nests deeper than " + std::to_string(mcp::kMaxJsonNesting) + " levels");
  json data;
  try {
    data = json::parse(text);
  } catch (const json::parse_error& e) {
    throw ExportError("JSONError", e.what());
  }
  if (!data.is_object()) throw ExportError("TypeError", "the export is not a JSON map");

  ModExport exp;
  exp.path = path;
  const json& wd = member(data, "writedir");
  // A writedir of another type is kept as its JSON text, and an empty one becomes "", which makes
  // the loop below keep no plugin.
  exp.writedir = wd.is_string() ? wd.get<std::string>() : (empty_value(wd) ? "" : wd.dump());
  const std::string root = _norm(exp.writedir);

  for (const json& entry : list_entries(member(data, "plugins"), "plugins")) {
    const json& fields = member(entry, "fields");
    if (!fields.is_object() || empty_value(member(fields, "id"))) continue;
    const json& dir = member(fields, "dirName");
    // Keeps plugins whose folder lies below the write folder, which leaves out those installed
    // elsewhere. The added slash stops a sibling from matching: with root "c:/sg/dcs",
    // "c:/sg/dcs/mods/x" passes and "c:/sg/dcs2/mods/x" does not.
    if (root.empty() || _norm(dir.is_string() ? dir.get<std::string>() : "").rfind(root + "/", 0) != 0) continue;
    json mod = json::object();
    for (const char* k : {"id", "version", "type", "displayName", "dirName"}) mod[k] = member(fields, k);
    // Keyed by the id as text, since rows name their mod by that text in origin. A later plugin
    // with the same id replaces the earlier one.
    exp.mods[value_text::of_json(fields["id"])] = std::move(mod);
  }

  // The types of the kept aircraft and units together. It has to be filled before the countries
  // are read, because it decides which of their types stay.
  std::set<std::string> mod_types;
  // Copies the rows whose origin is one of the kept mods, so the plugins must have been read
  // first. A row of a kept mod without a type throws and refuses the whole export, while rows of
  // other origins are not checked for one.
  auto keep = [&](const char* name, json& into) {
    for (const json& row : map_entries(member(data, name), name)) {
      const json& origin = member(row, "origin");
      if (!origin.is_string() || !exp.mods.contains(origin.get<std::string>())) continue;
      if (!row.contains("type")) throw ExportError("KeyError", std::string("a mod's ") + name + " row has no type");
      mod_types.insert(value_text::of_json(row["type"]));
      into.push_back(row);
    }
  };
  keep("aircraft", exp.aircraft);
  keep("units", exp.units);

  for (const json& c : map_entries(member(data, "countries"), "countries")) {
    json types = json::array();
    for (const json& t : list_entries(member(c, "unit_types"), "a country's unit_types"))
      if (t.is_string() && mod_types.count(t.get<std::string>())) types.push_back(t);
    const json& id = member(c, "id");
    // A country that offers none of the mods' types, or has no id, has nothing to add later.
    if (types.empty() || id.is_null()) continue;
    exp.countries[id_text(id)] = std::move(types);
  }

  // The CLSIDs hung on the kept aircraft. They select the weapons below, so stores that no mod
  // aircraft carries are left out.
  std::set<std::string> carried;
  for (const json& a : exp.aircraft)
    for (const json& pylon : map_entries(member(a, "pylons"), "an aircraft's pylons"))
      for (const json& l : map_entries(member(pylon, "launchers"), "a pylon's launchers"))
        if (l.contains("CLSID")) carried.insert(value_text::of_json(l["CLSID"]));

  const json& weapons = member(data, "weapons");
  if (!empty_value(weapons)) {
    if (!weapons.is_object()) throw ExportError("TypeError", "weapons is not a map");
    for (const auto& [clsid, row] : weapons.items())
      if (carried.count(clsid) && row.is_object()) exp.weapons[clsid] = row;
  }

  // staleness compares the mod folders with this time, so a file whose time cannot be read is
  // refused.
  auto t = mtime_of(path);
  if (!t) throw ExportError("OSError", "cannot read the modification time of " + path);
  exp.mtime = *t;
  // These three stay unset when the file lacks them; status then reports null for the version and
  // the time.
  if (data.contains("dcs_version")) exp.dcs_version = data["dcs_version"];
  if (data.contains("written_utc")) exp.written_utc = data["written_utc"];
  if (data.contains("script_rev")) exp.script_rev = data["script_rev"];
  return exp;
}

// ---- registration ----

void _apply(const ModExport& exp, Applied& applied) {
  // The ids this export really added. Country lists and gates follow this set, so a skipped row or
  // a stock type gets neither. Changes are recorded in applied as they are made, so that after a
  // throw halfway the caller can still undo them.
  std::set<std::string> registered;
  auto& types = ed_unit_types::TYPES();

  for (const json& row : exp.aircraft) {
    const std::string id = value_text::of_json(member(row, "type"));
    if (auto fault = ed_unit_types::type_id_fault("the type id", id)) {
      // A bad id or an unusable record costs that one row, with its reason kept for status. Other
      // exceptions leave the function, and refresh then withdraws everything.
      applied.skipped.emplace_back(id, *fault);
      continue;
    }
    json record;
    try {
      record = aircraft_registry::record_from_export(row);
    } catch (const aircraft_registry::ExportRowError& e) {
      applied.skipped.emplace_back(id, e.what());
      continue;
    }
    // Any category other than "helicopter" is registered as a plane.
    const bool heli = member(row, "category") == "helicopter";
    // A fresh shared object per row; _unapply later recognises it by its address.
    auto cls = std::make_shared<const kestrix::FlyingType>(aircraft_registry::class_for(record));
    if (!register_class(heli ? kestrix::helicopter_map() : kestrix::plane_map(), id, cls, applied)) continue;
    registered.insert(id);
    applied.origin[id] = value_text::of_json(member(row, "origin"));
    const json& def = member(row, "definition");
    // V_max_h comes from the row itself, the other two from its definition. A value that is not a
    // number stays unset.
    applied.speeds[id] = {num(member(def, "V_opt")), num(member(row, "V_max_h")), num(member(def, "V_max"))};
    put(types, id, std::string(heli ? "helicopter" : "plane"), applied);
    if (const json& pylons = member(row, "pylons"); !empty_value(pylons)) {
      json list = json::array();
      for (const json& p : map_entries(pylons, "an aircraft's pylons"))
        list.push_back(json{{"number", member(p, "number")}, {"launchers", launchers_of(p)}});
      put_json(ed_export_data::pylons(), id, std::move(list), applied);
    }
    if (const json& radios = member(row, "panelRadio"); !empty_value(radios))
      put_json(ed_export_data::radios(), id, radios, applied);
    if (auto speed = num(member(row, "MaxSpeed"))) put(ed_export_data::MAX_SPEED_KMH(), id, *speed, applied);
  }

  // Collected apart and stored in applied once the unit rows have been gone through.
  std::set<std::string> air_defence;
  for (const json& row : exp.units) {
    const std::string id = value_text::of_json(member(row, "type"));
    if (auto fault = ed_unit_types::type_id_fault("the type id", id)) {
      applied.skipped.emplace_back(id, *fault);
      continue;
    }
    const json& category = member(row, "category");
    // The aircraft loop has dealt with these. Their rows still matter further down, where the
    // gates of registered aircraft are read from the unit list.
    if (category == "plane" || category == "helicopter") continue;
    if (category == "ship") {
      const json& attributes = member(member(row, "gates"), "attribute");
      // Without the attribute list nobody can tell whether the ship has a flight deck, so it is
      // skipped instead of being taken as deckless.
      if (!attributes.is_array()) {
        applied.skipped.emplace_back(id, "the export does not say whether this mod ship has a flight deck");
        continue;
      }
      bool deck = false;
      for (const json& a : attributes)
        if (a == "AircraftCarrier" || a == "HelicopterCarrier") deck = true;
      if (deck) {
        applied.skipped.emplace_back(id, "a mod ship with a flight deck is not supported yet");
        continue;
      }
      if (!register_unit(id, "ship", applied)) continue;
      registered.insert(id);
      applied.origin[id] = value_text::of_json(member(row, "origin"));
      continue;
    }
    if (category != "vehicle") {
      applied.skipped.emplace_back(
          id, "a mod " + (category.is_null() ? std::string("unit without a category") : value_text::of_json(category)) +
                  " is not supported yet");
      continue;
    }
    if (!register_unit(id, "vehicle", applied)) continue;
    registered.insert(id);
    applied.origin[id] = value_text::of_json(member(row, "origin"));
    // Either flag is enough, unless the subcategory is SeaShelfObject: canSwim true gives true for
    // an ordinary vehicle and false for a SeaShelfObject. A missing subcategory does not stand in
    // the way.
    const bool water = (exactly_true(member(row, "isPutToWater")) || exactly_true(member(row, "canSwim"))) &&
                       member(row, "subCategory") != "SeaShelfObject";
    ed_vehicles_data::Vehicle facts;
    facts.player_can_drive = exactly_true(member(row, "enablePlayerCanDrive"));
    facts.may_stand_on_water = water;
    if (const json& c = member(row, "ed_category"); c.is_string()) facts.category = c.get<std::string>();
    put(ed_vehicles_data::VEHICLES(), id, facts, applied, vehicles_equal);
    if (member(row, "ed_category") == "Air Defence") air_defence.insert(id);
  }
  applied.air_defence = std::move(air_defence);

  json& countries = ed_export_data::countries();
  for (const auto& [country, ids] : exp.countries.items()) {
    // Countries the game data does not know are passed over, not created.
    if (!countries.contains(country)) continue;
    json& list = countries[country]["unit_types"];
    for (const json& t : ids) {
      const std::string id = value_text::of_json(t);
      // An id the list already holds is neither added nor recorded, so the undo removes just the
      // entries pushed here.
      if (!registered.count(id) || std::find(list.begin(), list.end(), t) != list.end()) continue;
      list.push_back(t);
      applied.countries.emplace_back(country, id);
    }
  }

  // Maps an attribute name to the number the gate rows store. Names missing from the index are
  // dropped from the gate.
  const auto& attr_index = ed_unit_gates::_attr_index();
  for (const json& row : exp.units) {
    const std::string id = value_text::of_json(member(row, "type"));
    const json& gates = member(row, "gates");
    if (!registered.count(id) || !gates.is_object()) continue;
    const ed_unit_gates::GateRow g = ed_unit_gates::gate_row(gates);
    ed_unit_gates::UnitGate gate;
    // The type id stands in when the export gives no name or an empty one.
    gate.name = g.name && !g.name->empty() ? *g.name : id;
    gate.flags = g.flags;
    for (const std::string& a : g.attributes)
      if (auto it = attr_index.find(a); it != attr_index.end()) gate.attributes.push_back(static_cast<std::int64_t>(it->second));
    // Puts the numbers in a fixed order whatever order the export listed them in; gates_equal
    // depends on it at undo time.
    std::sort(gate.attributes.begin(), gate.attributes.end());
    gate.category = g.category;
    put(ed_unit_gates::UNITS(), id, gate, applied, gates_equal);
    // Each extra fact has its own table and gets a row when the export holds a number for it; for
    // tanker_type and the TACAN channel a fraction is cut off.
    if (auto v = whole(num(member(gates, "tanker_type")))) put(ed_unit_gates::TANKER_TYPE(), id, *v, applied);
    if (auto v = num(member(gates, "rotor_diameter"))) put(ed_unit_gates::ROTOR_DIAMETER(), id, *v, applied);
    if (auto v = whole(num(member(gates, "TACAN_def_channel"))))
      put(ed_unit_gates::TACAN_DEFAULT_CHANNEL(), id, *v, applied);
    if (auto v = num(member(gates, "deltaWaterline"))) put(ed_unit_gates::DELTA_WATERLINE(), id, *v, applied);
  }

  auto& labels = pylon_rules::_library_weapon_names();
  for (const auto& [clsid, store] : exp.weapons.items()) {
    const json& name = member(store, "name");
    if (!name.is_string() || name.get<std::string>().empty()) continue;
    // A label the library already has for this CLSID is kept. A weight that is not a number is
    // stored as null.
    put(labels, clsid, pylon_rules::StoreLabel{name.get<std::string>(), num_json(member(store, "weight"))}, applied,
        labels_equal);
  }
}

// Takes back what _apply recorded, leaving alone whatever has been changed since. The record
// itself is not cleared, so the caller replaces it afterwards, as refresh and _reset do.
void _unapply(const Applied& applied) {
  // Goes backwards so that an id set twice first returns to the first class and then to what stood
  // before it.
  for (auto it = applied.classes.rbegin(); it != applied.classes.rend(); ++it) {
    // Compares addresses: if another class has since taken the id, it stays.
    if (it->map->find(it->type_id).get() != it->cls.get()) continue;
    if (it->previous)
      it->map->set(it->type_id, it->previous);
    else
      it->map->erase(it->type_id);
  }
  for (auto it = applied.entries.rbegin(); it != applied.entries.rend(); ++it) it->remove();
  json& countries = ed_export_data::countries();
  for (const auto& [country, id] : applied.countries) {
    if (!countries.contains(country)) continue;
    json& list = countries[country]["unit_types"];
    if (!list.is_array()) continue;
    // Removes one occurrence per recorded addition, wherever it now stands in the list.
    auto pos = std::find(list.begin(), list.end(), json(id));
    if (pos != list.end()) list.erase(pos);
  }
}

// ---- the refresh cycle ----

namespace {

// The one record of what is loaded. After refresh, exp and error are never both set, and both are
// unset when there is no export file. applied must match what the game tables hold at that moment,
// since it is the sole means of taking the rows out again.
struct State {
  // Path and modification time of the export last tried, whether it loaded or failed; unset when
  // there was none.
  std::optional<std::pair<std::string, double>> key;
  std::optional<ModExport> exp;
  std::optional<std::string> error;
  Applied applied;
};

State& state() {
  static State s;
  return s;
}

std::string error_text(const std::exception& e) {
  // Tests the types that carry a kind of their own first; the plain "Error" is left for whatever
  // matches none of them.
  if (auto* x = dynamic_cast<const ExportError*>(&e)) return x->kind + ": " + x->what();
  if (auto* r = dynamic_cast<const Refusal*>(&e)) return std::string(r->kind()) + ": " + r->what();
  if (dynamic_cast<const json::exception*>(&e)) return std::string("JSONError: ") + e.what();
  return std::string("Error: ") + e.what();
}

// Repeats the test of export_path, whose empty answer can also mean that no profile was found. The
// two tests have to accept the same words.
bool off_by_env() {
  const char* env = std::getenv(EXPORT_ENV);
  if (!env) return false;
  const std::string v = pystr::lower(pystr::strip(env));
  return v.empty() || v == "off" || v == "none";
}

}  // namespace

// Brings the registered mods in line with the export file and returns the loaded export, or null
// when there is none or it failed. The pointer leads into the shared state, so it holds until a
// refresh that sees a different file, or _reset.
const ModExport* refresh() {
  State& s = state();
  std::optional<std::pair<std::string, double>> key;
  try {
    if (auto path = export_path(); path && is_regular_file(*path))
      if (auto t = mtime_of(*path)) key = std::make_pair(*path, *t);
  } catch (const std::exception&) {
    // A failure while looking for the file counts as having no export, so mods loaded earlier are
    // withdrawn below.
    key.reset();
  }
  // An unchanged path and time means nothing to do. This covers failures too: a broken export is
  // not read again until its path or time changes, and its error stays available to status.
  if (key == s.key) return s.exp ? &*s.exp : nullptr;
  livery_catalogue::forget();
  // The old rows must go before the new ones are applied; otherwise register_unit would find the
  // mod's own earlier rows and skip them as stock types.
  _unapply(s.applied);
  s.key = key;
  s.exp.reset();
  s.error.reset();
  s.applied = Applied{};
  if (!key) return nullptr;
  try {
    ModExport exp = read_export(key->first);
    // Works directly on the state's record and not on a local one, so the handler below can undo a
    // registration that stopped halfway.
    _apply(exp, s.applied);
    s.exp = std::move(exp);
  } catch (const std::exception& e) {
    _unapply(s.applied);
    s.exp.reset();
    s.error = error_text(e);
    s.applied = Applied{};
  }
  return s.exp ? &*s.exp : nullptr;
}

// Refreshes first, then reports. Without a loaded export the state is "unreadable" when there is
// an error, else "none", which covers an export turned off, a missing profile and a missing file.
json status() {
  const ModExport* exp = refresh();
  State& s = state();
  json out = json::object();
  if (!exp) {
    auto path = export_path();
    out["export"] = path ? json(*path) : json();
    out["state"] = s.error ? "unreadable" : "none";
    if (s.error) out["error"] = *s.error;
    return out;
  }
  json stale = staleness(*exp);
  // One added, removed or changed mod, or a different DCS version, is enough to make the export
  // stale.
  bool is_stale = !stale["added"].empty() || !stale["removed"].empty() || !stale["changed"].empty() ||
                  !stale["dcs_updated"].is_null();
  out["export"] = exp->path;
  out["state"] = is_stale ? "stale" : "current";
  out["export_dcs_version"] = exp->dcs_version.value_or(json());
  out["written_utc"] = exp->written_utc.value_or(json());
  json mods = json::array();
  for (const auto& [_, mod] : exp->mods.items())
    mods.push_back(json{{"mod", mod["id"]}, {"version", mod["version"]}, {"type", mod["type"]}});
  out["mods"] = std::move(mods);
  json types = json::array();
  for (const auto& [id, _] : s.applied.origin) types.push_back(id);  // std::map: code-point order
  out["types"] = std::move(types);
  json skipped = json::array();
  for (const auto& [id, reason] : s.applied.skipped) skipped.push_back(json{{"type", id}, {"reason", reason}});
  out["skipped"] = std::move(skipped);
  out["stale"] = std::move(stale);
  return out;
}

// The text is meant to be appended to another message, hence its leading space. It is empty when
// the export is turned off, no profile or mod folder exists, or the export is current.
std::string unknown_type_hint() {
  if (off_by_env()) return "";
  std::string st;
  try {
    auto sg = dcs_paths::find_saved_games_dir();
    if (!sg) return "";
    if (_mod_folders((fs::path(*sg) / "Mods").string()).empty()) return "";
    // Asked last, because it may read and register the whole export.
    st = status()["state"].get<std::string>();
  } catch (const std::exception&) {
    // A hint must not replace the message it is added to, so any failure just leaves it out.
    return "";
  }
  if (st == "none" || st == "unreadable")
    return " If it comes from one of your community mods: wendral learns mods from an export DCS makes -- run "
           "install_mod_export, then start DCS once.";
  if (st == "stale")
    return " Your mods or DCS have changed since the mods' export was made; if it comes from one of your mods, run "
           "install_mod_export and start DCS once.";
  return "";
}

void _reset() {
  State& s = state();
  // Undo comes before the state is blanked, since blanking loses the record. With the key gone
  // too, the next refresh reads an existing export afresh.
  _unapply(s.applied);
  s = State{};
}

// ---- queries ----

std::optional<json> mod_of(std::string_view type_id) {
  // Answers from the state as the last refresh left it, without looking at the file. The version
  // is null when the export gives none.
  const State& s = state();
  auto it = s.applied.origin.find(std::string(type_id));
  if (it == s.applied.origin.end() || !s.exp) return std::nullopt;
  json version;
  if (auto m = s.exp->mods.find(it->second); m != s.exp->mods.end() && m->is_object())
    version = member(*m, "version");
  return json{{"mod", it->second}, {"version", version}};
}

std::optional<ed_speed_table::Speeds> speeds(std::string_view type_id) {
  const State& s = state();
  auto it = s.applied.speeds.find(std::string(type_id));
  if (it == s.applied.speeds.end()) return std::nullopt;
  return it->second;
}

// The reference stays valid, but its contents change whenever a refresh loads or withdraws an
// export.
const std::set<std::string>& air_defence_ids() { return state().applied.air_defence; }

// ---- staleness ----

std::map<std::string, std::string> _mod_folders(const std::string& mods_root) {
  // Looks exactly two levels down, at <root>/<kind>/<mod>, and counts a folder as a mod when it
  // holds entry.lua. The key is the normalised path and the value the path as found. A root or
  // kind that cannot be opened adds nothing.
  std::map<std::string, std::string> out;
  std::error_code ec;
  fs::directory_iterator kinds(mods_root, ec);
  if (ec) return out;
  for (const auto& kind : kinds) {
    std::error_code kc;
    if (!kind.is_directory(kc)) continue;
    fs::directory_iterator mods(kind.path(), kc);
    if (kc) continue;
    for (const auto& mod : mods) {
      std::error_code mc;
      if (mod.is_directory(mc) && fs::is_regular_file(mod.path() / "entry.lua", mc))
        out[_norm(mod.path().string())] = mod.path().string();
    }
  }
  return out;
}

json staleness(const ModExport& exp) {
  auto exported = dcs_version::normalise(exp.dcs_version.value_or(json()));
  auto now = dcs_version::installed().version;
  json updated;
  // Reported when both versions are known and differ; otherwise it stays null, which status reads
  // as no update.
  if (exported && now && !exported->empty() && !now->empty() && *exported != *now)
    updated = json{{"export", *exported}, {"installed", *now}};

  const std::string mods_root = exp.writedir.empty() ? std::string("Mods") : (fs::path(exp.writedir) / "Mods").string();
  const auto on_disk = _mod_folders(mods_root);
  std::map<std::string, json> in_export;
  for (const auto& [_, mod] : exp.mods.items()) {
    const json& dir = member(mod, "dirName");
    // Uses the same normalisation as _mod_folders, so a folder matches despite differences in case
    // or slashes.
    if (dir.is_string() && !dir.get<std::string>().empty()) in_export[_norm(dir.get<std::string>())] = mod;
  }
  std::vector<std::string> added, removed, changed;
  for (const auto& [key, path] : on_disk)
    if (!in_export.count(key)) added.push_back(fs::path(path).filename().string());
  for (const auto& [key, mod] : in_export) {
    if (on_disk.count(key)) continue;
    const json& dn = member(mod, "displayName");
    removed.push_back(dn.is_string() && !dn.get<std::string>().empty() ? dn.get<std::string>() : value_text::of_json(mod["id"]));
  }
  for (const auto& [key, path] : on_disk) {
    if (!in_export.count(key)) continue;
    auto folder = mtime_of(path);
    auto entry = mtime_of((fs::path(path) / "entry.lua").string());
    if (!folder || !entry) continue;
    // A folder's own time moves when something directly in it is added or removed, entry.lua's
    // when that file is rewritten, so the later one counts. With an export from 1000, a folder at
    // 900 and entry.lua at 1200, the mod is changed.
    if (std::max(*folder, *entry) > exp.mtime) changed.push_back(fs::path(path).filename().string());
  }
  // The maps run in path order, so the displayed names have to be sorted separately.
  std::sort(added.begin(), added.end());
  std::sort(removed.begin(), removed.end());
  return json{{"added", added}, {"removed", removed}, {"changed", changed}, {"dcs_updated", updated}};
}

// ---- requiredModules ----

namespace {


}  // namespace

// Walks coalition, country, category, group and unit, and collects each type text once. Static
// objects count as well as live units. A level that is missing or not a table is passed over, so a
// partial mission gives fewer types and no error.
std::set<std::string> _unit_types(const kestrix::Table& table) {
  std::set<std::string> out;
  const kestrix::Table* coalitions = kestrix::child_table(&table, "coalition");
  if (!coalitions) return out;
  for (const auto& side : *coalitions) {
    const kestrix::TableRef* s = side.value.if_table();
    const kestrix::Table* countries = s ? kestrix::child_table(s->get(), "country") : nullptr;
    if (!countries) continue;
    for (const auto& country : *countries) {
      const kestrix::TableRef* c = country.value.if_table();
      if (!c) continue;
      for (const char* category : {"plane", "helicopter", "vehicle", "ship", "static"}) {
        const kestrix::Table* groups = kestrix::child_table(kestrix::child_table(c->get(), category), "group");
        if (!groups) continue;
        for (const auto& group : *groups) {
          const kestrix::TableRef* g = group.value.if_table();
          const kestrix::Table* units = g ? kestrix::child_table(g->get(), "units") : nullptr;
          if (!units) continue;
          for (const auto& unit : *units) {
            const kestrix::TableRef* u = unit.value.if_table();
            if (!u) continue;
            if (const kestrix::Value* type = (*u)->find(kestrix::Key("type")); type && type->if_text())
              out.insert(*type->if_text());
            // The wagons of a unit are type names too and may come from a module of their own.
            if (const kestrix::Table* wagons = kestrix::child_table(u->get(), "wagons"))
              for (const auto& w : *wagons)
                if (w.value.if_text()) out.insert(*w.value.if_text());
          }
        }
      }
    }
  }
  return out;
}

void stamp_required_modules(kestrix::Table& table) {
  // Uses the mods as last loaded; saving does not trigger a refresh.
  const State& s = state();
  const std::set<std::string> types = _unit_types(table);
  std::set<std::string> registered;
  if (s.exp)
    for (const auto& [id, _] : s.exp->mods.items()) registered.insert(id);
  std::set<std::string> present, ed_present;
  const auto& required_table = ed_required_modules_data::REQUIRED();
  for (const std::string& t : types) {
    // A type can call for a community mod, for an ED plugin, for both or for neither.
    if (auto it = s.applied.origin.find(t); it != s.applied.origin.end()) present.insert(it->second);
    if (auto it = required_table.find(t); it != required_table.end()) ed_present.insert(it->second);
  }
  kestrix::TableRef required;
  // Works on a copy, so the mission's own table stays as it was until the finished one replaces it
  // at the end.
  if (const kestrix::Value* v = table.find(kestrix::Key("requiredModules")); v && v->if_table())
    required = (*v->if_table())->clone();
  else
    required = kestrix::Table::make();
  for (const std::string& id : registered) {
    if (present.count(id)) continue;
    const kestrix::Value* v = required->find(kestrix::Key(id));
    // Removes an unused mod only when the entry has the form written below, the id as its own
    // value. With {A="A", B="B"}, an export that knows just A and no A units left, A goes and B
    // stays, as nothing here can tell whether B is needed.
    if (v && v->if_text() && *v->if_text() == id) required->erase(kestrix::Key(id));
  }
  // ED plugins come from a fixed list, so an unused one is removed whatever its value.
  for (const std::string& id : ed_required_modules_data::ED_PLUGINS())
    if (!ed_present.count(id)) required->erase(kestrix::Key(id));
  // Adding comes after both removals, so an id dropped by one list but needed through the other
  // ends up present.
  for (const std::set<std::string>* ids : {&present, &ed_present})
    for (const std::string& id : *ids) required->set(kestrix::Key(id), kestrix::Value(id));
  table.set(kestrix::Key("requiredModules"), kestrix::Value(required));
}

}  // namespace wendral::mod_support
