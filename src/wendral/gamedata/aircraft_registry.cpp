// The aircraft catalogue's mapping of export rows to records, its types, and their installation.
#include "wendral/gamedata/aircraft_registry.h"


#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "wendral/gamedata/ed_aircraft_types.h"
#include "wendral/text/errors.h"
#include "wendral/text/pystr.h"
#include "wendral/text/value_text.h"

namespace wendral::aircraft_registry {

// Turns aircraft data into the library's types in two steps: record_from_export maps an export row
// to a flat record, and class_for builds a FlyingType from such a record. The two register_types
// overloads put types into the library's plane and helicopter maps, one building them at once, the
// other storing builders that work from the shipped row texts. Bad export rows raise
// ExportRowError, while unreadable records raise Defect, so callers can tell the two apart.
// REPLACE_MODEL_TYPES is read during registration, so it has to be set before register_types runs.
bool REPLACE_MODEL_TYPES = true;

// "id" has to stay first: ed_aircraft_types builds its records in this order and fills a missing
// "name" or "livery_name" from the id already written.
const std::vector<std::string>& RECORD_KEYS() {
  static const std::vector<std::string> keys = {
      "id", "name", "helicopter", "flyable", "width", "length", "height", "fuel_max", "max_speed",
      "chaff", "flare", "charge_total", "chaff_charge_size", "flare_charge_size", "radio_frequency",
      "eplrs", "panel_radio", "properties", "pylons", "task_ids", "default_task", "livery_name",
      "group_size_max", "tacan", "category", "origin"};
  return keys;
}

// This is also the list of keys that description_of accepts. A key added to the entries in
// properties_of must be added here too, or class_for throws on every record that has such an
// entry.
const std::vector<std::string>& PROPERTY_KEYS() {
  static const std::vector<std::string> keys = {"identifier", "control", "label", "player_only",
                                                "minimum", "maximum", "default", "weight_when_on",
                                                "values", "dimension", "x_lbl", "w_ctrl"};
  return keys;
}

namespace {

using Kind = ExportRowError::Kind;

// Python's truth of a value.
bool truthy(const json& v) {
  // Zero, empty text, an empty list and an empty table all count as false, but any non-empty text
  // is true, so "0" and "false" both read as true.
  switch (v.type()) {
    case json::value_t::null: return false;
    case json::value_t::boolean: return v.get<bool>();
    case json::value_t::number_integer: return v.get<std::int64_t>() != 0;
    case json::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
    case json::value_t::number_float: return v.get<double>() != 0.0;
    case json::value_t::string: return !v.get_ref<const std::string&>().empty();
    case json::value_t::array:
    case json::value_t::object: return !v.empty();
    default: return true;
  }
}

bool is_num(const json& v) { return v.is_number(); }  // nlohmann keeps booleans apart

// An absent key, a null value and a table argument that is not a table at all give the same null,
// so callers can chain look-ups without checks. The result is a reference into the table, or to a
// static null, and is valid only while the table lives.
const json& get(const json& table, const char* key) {
  static const json null_value;
  if (!table.is_object()) return null_value;
  auto it = table.find(key);
  return it == table.end() ? null_value : *it;
}

// A key's value that must be a table; null or absent reads as an empty one.
const json& table_or_empty(const json& v, const char* what) {
  // Static, because the function returns a reference: the empty table has to outlive the call even
  // when the argument was a temporary null.
  static const json empty = json::object();
  if (v.is_null()) return empty;
  if (!v.is_object()) throw ExportRowError(Kind::Type, std::string(what) + " is not a table");
  return v;
}

// A list value; null or absent reads as an empty list.
const json& list_or_empty(const json& v, const char* what) {
  static const json empty = json::array();
  if (v.is_null()) return empty;
  if (!v.is_array()) throw ExportRowError(Kind::Type, std::string(what) + " is not a list");
  return v;
}

// Unlike get, this refuses an absent key, but a key that is present with a null value still
// passes.
json require(const json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end()) throw ExportRowError(Kind::MissingKey, std::string("'") + key + "'");
  return *it;
}

double as_double(const json& v) { return v.get<double>(); }

// Lists become tables keyed by decimal text counted from 1. A channel without a numeric default is
// dropped but keeps its number, so defaults of 251, none and 264 give {"1": 251, "3": 264}. No
// radios at all gives null, not an empty table.
json radios_of(const json& definition) {
  const json& radios = list_or_empty(get(definition, "panelRadio"), "panelRadio");
  if (radios.empty()) return nullptr;
  json out = json::object();
  for (std::size_t r = 0; r < radios.size(); ++r) {
    const json& radio = radios[r];
    if (!radio.is_object()) throw ExportRowError(Kind::Type, "a panelRadio entry is not a table");
    const json& channels = list_or_empty(get(radio, "channels"), "channels");
    json kept = json::object();
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const json& ch = channels[c];
      if (ch.is_object() && is_num(get(ch, "default"))) kept[std::to_string(c + 1)] = get(ch, "default");
    }
    out[std::to_string(r + 1)] = json{{"channels", kept}};
  }
  return out;
}

// A repeated id keeps its first position and takes the last text: ids 1, 2, 1 with texts A, B, C
// give [[1, C], [2, B]]. Elements without an id are skipped, and anything but a list gives null,
// which description_of accepts as no values.
json property_values(const json& values) {
  if (!values.is_array()) return nullptr;
  json pairs = json::array();
  for (const json& element : values) {
    if (!element.is_object() || !element.contains("id")) continue;
    const json& id = element["id"];
    json text = get(element, "dispName");
    auto same = std::find_if(pairs.begin(), pairs.end(), [&](const json& p) { return p[0] == id; });
    if (same != pairs.end())
      (*same)[1] = text;
    else
      pairs.push_back(json::array({id, text}));
  }
  return pairs;
}

json properties_of(const json& definition) {
  json out = json::array();
  const json& declared = list_or_empty(get(definition, "AddPropAircraft"), "AddPropAircraft");
  for (const json& p : declared) {
    // Entries that are not tables, or whose id is missing, empty or zero, are skipped quietly
    // instead of failing the row.
    if (!p.is_object() || !truthy(get(p, "id"))) continue;
    if (get(p, "control") == "label") continue;
    json e = json::object();
    e["identifier"] = get(p, "id");
    e["control"] = get(p, "control");
    e["label"] = get(p, "label");
    e["player_only"] = truthy(get(p, "playerOnly"));
    e["minimum"] = num_(get(p, "min"));
    e["maximum"] = num_(get(p, "max"));
    // Copied as it stands, not through num_, so that a default that is a boolean or a text
    // survives. A list or table here would pass this step but be refused later by to_value.
    e["default"] = get(p, "defValue");
    e["weight_when_on"] = num_(get(p, "weightWhenOn"));
    e["values"] = property_values(get(p, "values"));
    e["dimension"] = get(p, "dimension");
    e["x_lbl"] = num_(get(p, "xLbl"));
    e["w_ctrl"] = num_(get(p, "wCtrl"));
    out.push_back(std::move(e));
  }
  return out;
}

// Gives the distinct pylon numbers in ascending order. Comparison is by numeric value, so 3, 1 and
// 3.0 give [1, 3], with the first form met being the one kept. An entry without a numeric "number"
// is skipped, while an entry that is not a table fails the row.
json pylons_of(const json& row) {
  std::vector<json> numbers;
  for (const json& p : list_or_empty(get(row, "pylons"), "pylons")) {
    if (!p.is_object()) throw ExportRowError(Kind::Type, "a pylons entry is not a table");
    json n = num_(get(p, "number"));
    if (n.is_null()) continue;
    if (std::none_of(numbers.begin(), numbers.end(), [&](const json& m) { return as_double(m) == as_double(n); }))
      numbers.push_back(n);
  }
  std::stable_sort(numbers.begin(), numbers.end(),
                   [](const json& a, const json& b) { return as_double(a) < as_double(b); });
  return json(numbers);
}

// Keeps the export's order and any repeats. The order matters because set_tasks falls back to the
// first matching task as the default.
json task_ids_of(const json& row) {
  json out = json::array();
  for (const json& t : list_or_empty(get(row, "task_ids"), "task_ids")) {
    if (!t.is_object()) throw ExportRowError(Kind::Type, "a task_ids entry is not a table");
    json id = num_(get(t, "id"));
    if (!id.is_null()) out.push_back(id);
  }
  return out;
}

std::string replace_all(std::string s, char from, char to) {
  std::replace(s.begin(), s.end(), from, to);
  return s;
}

// The record's id with every character that is not a letter, a digit or "_" replaced by "_".
std::string class_name_of(const std::string& id) {
  std::string out;
  std::int32_t i = 0, n = static_cast<std::int32_t>(id.size());
  while (i < n) {
    std::int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past one whole character and gives a negative c for malformed UTF-8. A
    // multi-byte character therefore becomes a single "_" or is kept whole, and "F-16C_50" becomes
    // "F_16C_50".
    U8_NEXT(id.data(), i, n, c);
    if (c >= 0 && (c == '_' || u_isalnum(c)))
      out.append(id, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    else
      out += '_';
  }
  return out;
}

// For the keys a record must have: a missing one is a Defect, where get would quietly read null. A
// key present with null passes.
const json& at(const json& record, const std::string& key) {
  auto it = record.find(key);
  if (it == record.end()) throw Defect(Defect::Kind::MissingKey, "'" + key + "'");
  return *it;
}

// Null becomes a default-constructed Value, and lists and tables are refused, so nested data has
// to be taken apart by the caller first.
kestrix::Value to_value(const json& v) {
  switch (v.type()) {
    case json::value_t::boolean: return v.get<bool>();
    case json::value_t::number_integer: return v.get<std::int64_t>();
    case json::value_t::number_unsigned: return static_cast<std::int64_t>(v.get<std::uint64_t>());
    case json::value_t::number_float: return v.get<double>();
    case json::value_t::string: return v.get<std::string>();
    case json::value_t::null: return {};
    default: throw Defect(Defect::Kind::WrongType, "a record value is not a plain value: " + v.dump());
  }
}

// The whole text has to be consumed: "12" gives 12, while "12x" and an empty key are refused.
std::int64_t whole_key(const std::string& k) {
  char* end = nullptr;
  long long n = std::strtoll(k.c_str(), &end, 10);
  if (k.empty() || *end) throw Defect(Defect::Kind::WrongType, "panel_radio key is not a whole number: " + k);
  return n;
}

// panel_radio in the library's form: radio number to {channels = {channel number to MHz}}.
kestrix::TableRef panel_radio_of(const json& radios) {
  if (radios.is_null()) return nullptr;
  if (!radios.is_object()) throw Defect(Defect::Kind::WrongType, "panel_radio is not a table");
  // Keys are text, so their order in the record may be "1", "10", "2". Going through a map keyed
  // by number makes the library table fill as 1, 2, 10. The pointers refer into radios, which
  // outlives this function's use of them.
  std::map<std::int64_t, const json*> ordered;
  for (auto it = radios.begin(); it != radios.end(); ++it) ordered[whole_key(it.key())] = &it.value();
  auto out = kestrix::Table::make();
  for (auto& [number, radio] : ordered) {
    std::map<std::int64_t, kestrix::Value> channels;
    const json& ch = at(*radio, "channels");
    for (auto it = ch.begin(); it != ch.end(); ++it) channels[whole_key(it.key())] = to_value(it.value());
    auto channel_table = kestrix::Table::make();
    for (auto& [c, f] : channels) channel_table->set(c, f);
    auto entry = kestrix::Table::make();
    entry->set("channels", channel_table);
    out->set(number, entry);
  }
  return out;
}

kestrix::UnitPropertyDescription description_of(const json& entry) {
  if (!entry.is_object()) throw Defect(Defect::Kind::WrongType, "a property entry is not a table");
  // An unknown key is refused instead of ignored, so a misspelt key shows up as an error. Of the
  // known keys only "identifier" is required; the others read as null or false when absent.
  for (auto it = entry.begin(); it != entry.end(); ++it)
    if (std::find(PROPERTY_KEYS().begin(), PROPERTY_KEYS().end(), it.key()) == PROPERTY_KEYS().end())
      throw Defect(Defect::Kind::WrongType,
                   "UnitPropertyDescription got an unexpected keyword argument '" + it.key() + "'");
  const json& id = at(entry, "identifier");
  kestrix::UnitPropertyDescription d;
  d.identifier = value_text::of_json(id);
  d.control = to_value(get(entry, "control"));
  d.label = to_value(get(entry, "label"));
  d.player_only = truthy(get(entry, "player_only"));
  d.minimum = to_value(get(entry, "minimum"));
  d.maximum = to_value(get(entry, "maximum"));
  d.default_value = to_value(get(entry, "default"));
  d.weight_when_on = to_value(get(entry, "weight_when_on"));
  const json& values = get(entry, "values");
  if (values.is_array()) {
    std::vector<std::pair<kestrix::Value, kestrix::Value>> pairs;
    for (const json& p : values) {
      if (!p.is_array() || p.size() != 2) throw Defect(Defect::Kind::WrongType, "a property value is not a pair");
      pairs.emplace_back(to_value(p[0]), to_value(p[1]));
    }
    d.values = std::move(pairs);
  } else if (!values.is_null()) {
    throw Defect(Defect::Kind::WrongType, "property values are not a list of pairs");
  }
  d.dimension = to_value(get(entry, "dimension"));
  d.x_lbl = to_value(get(entry, "x_lbl"));
  d.w_ctrl = to_value(get(entry, "w_ctrl"));
  return d;
}

}  // namespace

json num_(const json& v) { return is_num(v) ? v : json(nullptr); }

json number_(const json& v) {
  if (is_num(v)) return v;
  if (!v.is_string()) return nullptr;
  std::string s = pystr::strip(v.get_ref<const std::string&>());
  // Both tests have to come before strtod, which would read hexadecimal text as a number and would
  // leave an empty text looking fully consumed with the value 0.
  if (s.empty() || s.find_first_of("xX") != std::string::npos) return nullptr;
  errno = 0;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (*end) return nullptr;
  // The bound lies just under the largest 64-bit integer, about 9.22e18, so the cast cannot
  // overflow. "3249.0" gives the whole number 3249, "3249.5" stays a decimal, and "1e19" stays a
  // decimal because it is too large.
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  return d;
}

// Tankers wins over AWACS when both attributes are present, whatever their order in the list.
// Anything that is not a list gives "Air".
std::string category_(const json& attributes) {
  bool tanker = false, awacs = false;
  if (attributes.is_array())
    for (const json& a : attributes) {
      if (a == "Tankers") tanker = true;
      if (a == "AWACS") awacs = true;
    }
  return tanker ? "Tankers" : awacs ? "AWACS" : "Air";
}

std::string ed_task_file_name(const std::string& name) {
  return name == "Anti-ship Strike" ? std::string("Antiship Strike") : name;
}

json record_from_export(const json& row) {
  if (!row.is_object()) throw ExportRowError(Kind::Type, "the export row is not a table");
  const json id = require(row, "type");
  const json definition = require(row, "definition");
  // Any category other than "helicopter" makes the row a plane, and that choice also decides which
  // key the width is read from.
  const bool heli = require(row, "category") == "helicopter";
  if (!definition.is_object()) throw ExportRowError(Kind::Type, "definition is not a table");

  const char* width_key = heli ? "rotor_diameter" : "wing_span";
  json width = num_(get(definition, width_key));
  // Width is the one measurement a row cannot do without. Length, height and speed become null
  // when the export lacks them.
  if (width.is_null())
    throw ExportRowError(Kind::Value, value_text::of_json(id) + ": no " + width_key + " in the export");

  const json& cm_raw = get(definition, "passivCounterm");
  // A false or zero value here reads as no countermeasures instead of failing the row; only a
  // non-empty value that is not a table is refused.
  const json& cm = truthy(cm_raw) ? table_or_empty(cm_raw, "passivCounterm") : table_or_empty(nullptr, "");
  const json& chaff = table_or_empty(get(cm, "chaff"), "chaff");
  const json& flare = table_or_empty(get(cm, "flare"), "flare");
  // Separates no countermeasures from incomplete ones: without the table the chaff, flare and
  // total counts are 0, but with a table that lacks a count that count is null. The charge sizes
  // are null in both cases, which makes class_for keep the base type's sizes.
  const bool have_cm = !cm.empty();

  json fuel = number_(get(definition, "MaxFuelWeight"));
  // A MaxFuelWeight that is missing, unreadable or zero gives way to M_fuel_max. So "0" with an
  // M_fuel_max of 3249 gives 3249. The fallback has to be a real number, since num_ does not read
  // text.
  if (!(fuel.is_number() && fuel.get<double>() != 0.0)) fuel = num_(get(definition, "M_fuel_max"));

  const json& livery_entry = get(row, "livery_entry");
  // These two checks make sure that whichever source supplies the livery name is a text, so the
  // string reads below cannot fail with a JSON error in place of an ExportRowError. An id such as
  // "F/A-18c" gives "F_A-18C".
  if (truthy(livery_entry) && !livery_entry.is_string()) throw ExportRowError(Kind::Type, "livery_entry is not a text");
  if (!truthy(livery_entry) && !id.is_string()) throw ExportRowError(Kind::Type, "type is not a text");
  std::string livery = pystr::upper(replace_all(truthy(livery_entry) ? livery_entry.get<std::string>() : id.get<std::string>(), '/', '_'));

  const json& attributes = get(definition, "attribute");
  if (!attributes.is_null() && !attributes.is_array()) throw ExportRowError(Kind::Type, "attribute is not a list");

  json r = json::object();
  r["id"] = id;
  r["name"] = truthy(get(definition, "DisplayName")) ? get(definition, "DisplayName") : id;
  r["helicopter"] = heli;
  r["flyable"] = truthy(get(definition, "HumanCockpit"));
  r["width"] = width;
  r["length"] = num_(get(definition, "length"));
  r["height"] = num_(get(definition, "height"));
  r["fuel_max"] = fuel;
  r["max_speed"] = num_(get(row, "MaxSpeed"));
  r["chaff"] = have_cm ? num_(get(chaff, "default")) : json(0);
  r["flare"] = have_cm ? num_(get(flare, "default")) : json(0);
  r["charge_total"] = have_cm ? num_(get(cm, "SingleChargeTotal")) : json(0);
  r["chaff_charge_size"] = num_(get(chaff, "chargeSz"));
  r["flare_charge_size"] = num_(get(flare, "chargeSz"));
  r["radio_frequency"] = num_(get(table_or_empty(get(definition, "HumanRadio"), "HumanRadio"), "frequency"));
  r["eplrs"] = truthy(get(definition, "EPLRS"));
  r["panel_radio"] = radios_of(definition);
  r["properties"] = properties_of(definition);
  r["pylons"] = pylons_of(row);
  r["task_ids"] = task_ids_of(row);
  r["default_task"] = get(row, "default_task");
  r["livery_name"] = livery;
  r["group_size_max"] = truthy(get(definition, "singleInFlight")) ? 1 : 4;
  r["tacan"] = truthy(get(row, "TACAN"));
  r["category"] = category_(attributes);
  r["origin"] = get(row, "origin");
  return r;
}

// A type's group tasks from a record's task ids (those naming none of the library's tasks left out) and its
// default task: the one the record names, else the first task, else "Nothing".
void set_tasks(std::vector<const kestrix::MainTask*>& tasks, const kestrix::MainTask*& task_default,
               const json& task_ids, const json& default_task) {
  // The list may arrive with the tasks copied from the base type, so it is emptied before the
  // record's own are added.
  tasks.clear();
  for (const json& id : task_ids) {
    if (!id.is_number()) continue;
    // Ids are compared as doubles, so 11 and 11.0 name the same task. The break lets one id add at
    // most one task, but an id listed twice adds its task twice.
    for (const auto& task : kestrix::main_tasks())
      if (static_cast<double>(task.id) == id.get<double>()) {
        tasks.push_back(&task);
        break;
      }
  }
  // The name is changed to the editor's form before the look-up. The default is not required to be
  // among the tasks listed.
  const kestrix::MainTask* named =
      default_task.is_string() ? kestrix::main_task_named(ed_task_file_name(default_task.get<std::string>())) : nullptr;
  task_default = named ? named : !tasks.empty() ? tasks.front() : &kestrix::nothing_task();
}

// The outline of the type a shipped row builds, read from the row's own members: what class_for gives of the
// record, whose absent "flyable" reads false and absent "task_ids" an empty list.
kestrix::TypeOutline outline_of_text(std::string_view row, const std::string& id) {
  const auto texts = snapshot::member_texts(row, {"flyable", "task_ids", "default_task"});
  // n is the position in the key list passed just above, so the two have to change together. Only
  // the members asked for are parsed, not the whole row.
  auto member = [&](std::size_t n, json absent) { return texts[n] ? json::parse(*texts[n]) : absent; };
  kestrix::TypeOutline o;
  o.id = id;
  o.flyable = truthy(member(0, false));
  set_tasks(o.tasks, o.task_default, member(1, json::array()), member(2, nullptr));
  return o;
}

kestrix::FlyingType class_for(const json& record) {
  if (!record.is_object()) throw Defect(Defect::Kind::WrongType, "an aircraft record is not a table");
  const bool heli = truthy(at(record, "helicopter"));
  // Starts as a copy of the library's base type, so whatever is not assigned below keeps the base
  // value. Fields read through at are overwritten even by null, while the charge sizes,
  // group_size_max, tacan and category are replaced only when the record gives a usable value.
  kestrix::FlyingType t = heli ? kestrix::helicopter_type_base() : kestrix::plane_type_base();

  t.id = value_text::of_json(at(record, "id"));
  t.class_name = class_name_of(t.id);
  t.name = value_text::of_json(at(record, "name"));
  t.helicopter = heli;
  t.flyable = truthy(at(record, "flyable"));
  t.height = to_value(at(record, "height"));
  t.width = to_value(at(record, "width"));
  t.length = to_value(at(record, "length"));
  t.fuel_max = to_value(at(record, "fuel_max"));
  t.max_speed = to_value(at(record, "max_speed"));
  t.chaff = to_value(at(record, "chaff"));
  t.flare = to_value(at(record, "flare"));
  t.charge_total = to_value(at(record, "charge_total"));
  if (auto c = get(record, "chaff_charge_size"); !c.is_null()) t.chaff_charge_size = to_value(c);
  if (auto f = get(record, "flare_charge_size"); !f.is_null()) t.flare_charge_size = to_value(f);
  t.radio_frequency = to_value(at(record, "radio_frequency"));
  t.eplrs = truthy(at(record, "eplrs"));
  t.panel_radio = panel_radio_of(at(record, "panel_radio"));
  t.livery_name = value_text::of_json(at(record, "livery_name"));

  t.properties.clear();
  t.property_defaults.clear();
  for (const json& entry : at(record, "properties")) {
    kestrix::UnitPropertyDescription d = description_of(entry);
    // A repeated identifier replaces the earlier description but keeps its position in the list.
    auto same = std::find_if(t.properties.begin(), t.properties.end(), [&](auto& p) { return p.first == d.identifier; });
    if (same != t.properties.end())
      same->second = d;
    else
      t.properties.emplace_back(d.identifier, d);
  }
  // Runs after the loop so that each default comes from the description that finally stands for
  // its identifier, in the same order as the properties.
  for (const auto& [key, d] : t.properties) t.property_defaults.emplace_back(key, d.default_value);

  t.pylons.clear();
  // A pylon number past what a 64-bit integer holds is no pylon of any airframe.
  for (const json& p : at(record, "pylons"))
    if (const double n = p.get<double>(); std::isfinite(n) && std::fabs(n) < 9.2e18)
      t.pylons.insert(static_cast<std::int64_t>(n));

  set_tasks(t.tasks, t.task_default, at(record, "task_ids"), at(record, "default_task"));

  if (auto g = get(record, "group_size_max"); g.is_number()) t.group_size_max = static_cast<std::int64_t>(g.get<double>());
  if (auto tc = get(record, "tacan"); !tc.is_null()) t.tacan = truthy(tc);
  if (auto c = get(record, "category"); c.is_string()) t.category = c.get<std::string>();
  t.origin = to_value(get(record, "origin"));
  t.payloads = std::nullopt;
  // register_types looks for this mark to leave types that it installed earlier alone, so a
  // repeated registration neither rebuilds them nor lists them again.
  t.built_from_ed_data = true;
  return t;
}

std::vector<std::string> register_types() {
  // Each type is built from its own row on its first look-up; only the rows' ids and kinds are read here.
  const std::vector<std::string_view>* rows = ed_aircraft_types::row_texts();
  struct Row {
    std::string_view text;
    std::string id;
    bool helicopter;
  };
  std::vector<Row> listed;
  // All rows are read before anything is installed, so a row that fails here leaves the maps
  // untouched and the whole-table path below can start afresh.
  try {
    if (rows) {
      for (std::string_view row : *rows) {
        const auto texts = snapshot::member_texts(row, {"id", "helicopter"});
        auto member = [&](std::size_t n) { return texts[n] ? json::parse(*texts[n]) : json(nullptr); };
        // A row without an id or a kind reads as the whole table reads it: "null", and a plane.
        listed.push_back({row, value_text::of_json(member(0)), truthy(member(1))});
      }
    }
  } catch (const std::exception&) {
    rows = nullptr;
  }
  if (!rows) return register_types(ed_aircraft_types::TYPES());
  std::vector<std::string> installed;
  // Planes and helicopters have separate maps, so an id counts as repeated only within its own
  // kind. The test comes before target.find, so a repeated row does not look up the type this call
  // has just stored pending.
  std::set<std::pair<bool, std::string>> seen;
  for (const Row& row : listed) {
    kestrix::TypeMap& target = row.helicopter ? kestrix::helicopter_map() : kestrix::plane_map();
    if (!seen.emplace(row.helicopter, row.id).second) continue;  // a second row of an id this call installed
    if (auto existing = target.find(row.id)) {
      if (existing->built_from_ed_data) continue;
      if (!REPLACE_MODEL_TYPES) continue;
    }
    // The builders run after this function has returned and its list is gone, so they capture the
    // view itself. The row text behind it has to stay in place for as long as a type can still be
    // pending.
    std::string_view text = row.text;
    target.set_pending(
        row.id,
        [text] {
          // record_of_text fills in the fields a shipped row leaves out, which class_for needs
          // because it refuses a record with a missing required key.
          return std::make_shared<const kestrix::FlyingType>(class_for(ed_aircraft_types::record_of_text(text)));
        },
        [text, id = row.id] { return outline_of_text(text, id); });
    // The id is reported before its type has been built, so a row that class_for refuses raises
    // its Defect when the builder runs, not here.
    installed.push_back(row.id);
  }
  return installed;
}

// Builds each type at once, so a bad record throws here and the records before it stay installed.
// No set of seen ids is needed: a second record with the same id and kind finds the first one's
// type, already marked built_from_ed_data, and is skipped.
std::vector<std::string> register_types(const std::vector<json>& records) {
  std::vector<std::string> installed;
  for (const json& record : records) {
    const bool heli = truthy(at(record, "helicopter"));
    kestrix::TypeMap& target = heli ? kestrix::helicopter_map() : kestrix::plane_map();
    std::string id = value_text::of_json(at(record, "id"));
    if (auto existing = target.find(id)) {
      if (existing->built_from_ed_data) continue;
      if (!REPLACE_MODEL_TYPES) continue;
    }
    target.set(id, std::make_shared<const kestrix::FlyingType>(class_for(record)));
    installed.push_back(id);
  }
  return installed;
}

}  // namespace wendral::aircraft_registry
