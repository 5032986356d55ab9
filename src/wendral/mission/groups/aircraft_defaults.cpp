// The property default rules, the random draws and the datalink tables of aircraft units.
#include "wendral/mission/groups/aircraft_defaults.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

#include "wendral/gamedata/embedded_data.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/text/value_text.h"

namespace wendral::aircraft_defaults {

namespace {

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using json = nlohmann::ordered_json;

// The shipped rule data in the form the functions below use: rows of aircraft types with their
// property names, searched in order; the name under which a type's descriptor stands in its
// `datalinks` table; and the two SADL keys copied into new A-10C_2 tables.
struct Rules {
  std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> rows;
  std::map<std::string, std::string, std::less<>> datalink_key;
  std::int64_t air_key = 0, gateway_key = 0;
};

const Rules& rules() {
  // Read once, at the first call, and kept for the life of the process. If reading throws, nothing
  // is kept and the next call tries again.
  static const Rules r = [] {
    auto bytes = embedded::find("aircraft_defaults.json");
    if (!bytes) throw std::runtime_error("aircraft_defaults.json was not shipped");
    json doc = json::parse(*bytes);
    Rules out;
    for (const json& row : doc.at("PROPERTY_RULES")) {
      // A row's types are either written out as a list or given as a text naming another list at
      // the top of the document.
      const json& types = row.at("types").is_string() ? doc.at(row.at("types").get<std::string>()) : row.at("types");
      out.rows.emplace_back(types.get<std::vector<std::string>>(), row.at("properties").get<std::vector<std::string>>());
    }
    for (auto it = doc.at("DATALINK_KEY").begin(); it != doc.at("DATALINK_KEY").end(); ++it)
      out.datalink_key.emplace(it.key(), it.value().get<std::string>());
    out.air_key = doc.at("SADL_SETTINGS").at("AirKey").get<std::int64_t>();
    out.gateway_key = doc.at("SADL_SETTINGS").at("GatewayKey").get<std::int64_t>();
    return out;
  }();
  return r;
}

// Only unaccented Latin letters count, so an accented letter ends a callsign's run of letters just
// as a digit does.
bool is_letter(UChar32 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The text split into its characters (code points, each as its UTF-8 bytes).
std::vector<std::pair<UChar32, std::string>> characters(const std::string& s) {
  std::vector<std::pair<UChar32, std::string>> out;
  std::int32_t i = 0, n = static_cast<std::int32_t>(s.size());
  while (i < n) {
    std::int32_t start = i;
    UChar32 c;
    // Bytes that are not valid UTF-8 give a negative code point, which is_letter refuses; the
    // bytes themselves are passed on unchanged.
    U8_NEXT(s.data(), i, n, c);
    out.emplace_back(c, s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

// The text a rule reads from a callsign table's `name` (absent: empty).
std::string name_of(const Table* callsign) {
  if (!callsign) return {};
  const Value* name = callsign->find("name");
  if (!name || name->is_nil()) return {};
  if (const std::string* s = name->if_text()) return *s;
  if (const std::int64_t* i = name->if_integer()) return std::to_string(*i);
  if (const double* d = name->if_real()) return pyfmt::repr(*d);
  if (const bool* b = name->if_boolean()) return pyfmt::repr(*b);
  return {};
}

// Python's str() of a property value.
std::string text_form(const Value* v) {
  if (!v || v->is_nil()) return pyfmt::repr_none();
  return value_text::printed(*v).value_or("table");
}

const Table* props_of(const Table& unit) {
  const Value* p = unit.find("AddPropAircraft");
  return p ? p->table() : nullptr;
}

std::optional<std::string> type_of(const Table& unit) {
  const Value* t = unit.find("type");
  if (t && t->if_text()) return *t->if_text();
  return std::nullopt;
}

std::int64_t unit_id_of(const Table& unit) {
  const Value* id = unit.find("unitId");
  if (id && id->if_integer()) return *id->if_integer();
  // A real number loses its fraction. A missing or non-numeric id counts as 0, so the number rules
  // still give a result.
  if (id && id->if_real()) return static_cast<std::int64_t>(*id->if_real());
  return 0;
}

Value callsign_of(const Table& unit) {
  const Value* c = unit.find("callsign");
  return c ? *c : Value();
}

// Gives 0 to m - 1 for a positive m, also when `a` is negative, where "%" alone would give a
// negative remainder: floor_mod(-2016, 8192) is 6176.
std::int64_t floor_mod(std::int64_t a, std::int64_t m) { return ((a % m) + m) % m; }

RandomSource& random_source() {
  static RandomSource source = [] {
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    // The engine sits behind a shared pointer, so copies of this function draw from one sequence
    // and do not each repeat it.
    return RandomSource([engine](std::int64_t low, std::int64_t high) {
      return std::uniform_int_distribution<std::int64_t>(low, high)(*engine);
    });
  }();
  return source;
}

std::map<std::pair<std::string, std::string>, std::int64_t>& drawn() {
  static std::map<std::pair<std::string, std::string>, std::int64_t> memory;
  return memory;
}

// ---- Datalink building blocks.

TableRef member(const Value& id, bool tdoa) {
  auto m = Table::make();
  // A nil id is left out and the member keeps its place, so the numbering still follows the
  // flight.
  if (!id.is_nil()) m->set("missionUnitId", id);
  if (tdoa) m->set("TDOA", true);
  return m;
}

TableRef idm_member(const Value& id) {
  auto m = Table::make();
  if (!id.is_nil()) m->set("missionUnitId", id);
  m->set("PRI_value", true);
  m->set("TM_value", true);
  return m;
}

TableRef team_network(const std::vector<Value>& ids, bool tdoa) {
  auto team = Table::make();
  // Lists the whole flight, the owner of the table included, numbered from 1 in flight order.
  for (std::size_t i = 0; i < ids.size(); ++i) team->set(static_cast<std::int64_t>(i + 1), member(ids[i], tdoa));
  auto network = Table::make();
  network->set("teamMembers", team);
  network->set("donors", Table::make());
  return network;
}

// Ten presets with the same members: the unit itself first, then the others in flight order. For
// unit 12 in a flight of 11, 12 and 13 that is 12, 11, 13. The tables are built anew for each
// preset, so changing one leaves the others alone.
TableRef idm_network(const Value& own, const std::vector<Value>& ids) {
  auto presets = Table::make();
  for (std::int64_t p = 1; p <= 10; ++p) {
    auto members = Table::make();
    std::int64_t k = 1;
    members->set(k++, idm_member(own));
    for (const Value& id : ids)
      if (!(id == own)) members->set(k++, idm_member(id));
    auto preset = Table::make();
    preset->set("members", members);
    presets->set(p, preset);
  }
  auto network = Table::make();
  network->set("presets", presets);
  return network;
}

TableRef idm_settings() {
  auto presets = Table::make();
  for (std::int64_t n = 1; n <= 10; ++n) {
    auto p = Table::make();
    // The names up to nine have a space before the number, the tenth has none: "PRESET 9", then
    // "PRESET10". The call signs follow the same pattern.
    p->set("presetName", n < 10 ? "PRESET " + std::to_string(n) : std::string("PRESET10"));
    p->set("callSign", n < 10 ? "PRE " + std::to_string(n) : std::string("PRE10"));
    // Presets 1 to 4 get their own number here, the others 0; LB_Net below is true up to preset 8.
    p->set("primaryFreq", n <= 4 ? n : std::int64_t{0});
    p->set("LB_Net", n <= 8);
    p->set("autoAcknowledgment", true);
    p->set("NoAcknowledgmentRetries", std::int64_t{2});
    presets->set(n, p);
  }
  auto settings = Table::make();
  settings->set("presets", presets);
  return settings;
}

TableRef descriptor(TableRef settings, TableRef network) {
  auto d = Table::make();
  d->set("settings", std::move(settings));
  d->set("network", std::move(network));
  return d;
}

Value unit_id_value(const Table& unit) {
  const Value* id = unit.find("unitId");
  return id ? *id : Value();
}

// Truth as Python has it: nil, false, zero, an empty text and an empty table are false. The text
// "0" is true, as it is not empty.
bool truthy(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::nil: return false;
    case Value::Kind::boolean: return *v.if_boolean();
    case Value::Kind::integer: return *v.if_integer() != 0;
    case Value::Kind::real: return *v.if_real() != 0.0;
    case Value::Kind::text: return !v.if_text()->empty();
    case Value::Kind::table: return !v.table()->empty();
  }
  return true;
}

const Table* child(const Table* t, const Key& key) {
  if (!t) return nullptr;
  const Value* v = t->find(key);
  return v ? v->table() : nullptr;
}

}  // namespace

// ---- Property default rules.

std::vector<std::string> property_rules(std::optional<std::string_view> unit_type) {
  if (!unit_type) return {};
  // The first row holding the type decides, even if a later row holds it too.
  for (const auto& [types, props] : rules().rows)
    if (std::find(types.begin(), types.end(), *unit_type) != types.end()) return props;
  return {};
}

std::string callsign_label(const Value& callsign) {
  std::string s;
  if (const std::int64_t* n = callsign.if_integer())
    s = "FT " + std::to_string(*n);
  else
    s = name_of(callsign.table());
  if (s.empty()) return {};
  auto chars = characters(s);
  // Takes the first character and the last letter before the first non-letter, the latter in upper
  // case: "Enfield11" gives "ED". The first character is not tested, and a name of letters alone
  // gives just that character.
  for (std::size_t i = 1; i < chars.size(); ++i)
    if (!is_letter(chars[i].first)) return chars[0].second + pystr::upper(chars[i - 1].second);
  return chars[0].second;
}

std::string callsign_number(const Value& callsign) {
  if (const std::int64_t* n = callsign.if_integer()) {
    std::string digits = std::to_string(*n);
    // Keeps the first and last digit: 301 gives "31", and a single digit is doubled, 7 giving
    // "77".
    return std::string(1, digits.front()) + digits.back();
  }
  std::string s = name_of(callsign.table());
  auto chars = characters(s);
  std::size_t offset = 0;
  for (const auto& [c, bytes] : chars) {
    // Everything from the first non-letter on is the number, so "Enfield11" gives "11"; a name of
    // letters alone gives an empty text. The offset counts bytes, not characters, as substr does.
    if (!is_letter(c)) return s.substr(offset);
    offset += bytes.size();
  }
  return {};
}

std::string stn_link16(std::int64_t unit_id) {
  static const std::string symbols = "01234567ABCDEFGHJKLMNPQRSTUVWXYZ";
  // Numbers above 4096 are folded back: unit 4000 gives 4128, then 6176, then 32, written "00040".
  // The floored remainder keeps the step from going below zero. Unit 1 gives 129, which is 201 in
  // octal, so "00201".
  std::int64_t n = unit_id + 128;
  while (n > 4096) n = floor_mod(n - 6144, 8192);
  std::int64_t o0 = n % 8; n /= 8;
  std::int64_t o1 = n % 8; n /= 8;
  std::int64_t o2 = n % 8; n /= 8;
  std::int64_t d3 = n % 32; n /= 32;
  std::int64_t d4 = n % 32;
  std::string out;
  // The digits were taken off from the lowest up, so they are put together in reverse.
  out += symbols[static_cast<std::size_t>(d4)];
  out += symbols[static_cast<std::size_t>(d3)];
  out += static_cast<char>('0' + o2);
  out += static_cast<char>('0' + o1);
  out += static_cast<char>('0' + o0);
  return out;
}

std::string stn_hornet_ai(std::int64_t unit_id) {
  std::int64_t n = 128 + unit_id;
  std::string octal;
  bool negative = n < 0;
  std::uint64_t u = negative ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
  // Runs at least once, so that zero is written as a digit too.
  do {
    octal.insert(octal.begin(), static_cast<char>('0' + u % 8));
    u /= 8;
  } while (u);
  if (negative) octal.insert(octal.begin(), '-');
  // Padded to five places and never cut: unit 1 gives 129, octal 201, so "00201".
  if (octal.size() < 5) octal.insert(0, 5 - octal.size(), '0');
  return octal;
}

std::string sadl_tn(std::int64_t index, std::int64_t group_id) {
  // Index and group id get two places each, and the result is cut to four characters. Index 2 in
  // group 7 gives "0207"; in group 123 the text "02123" becomes "0212", so the group's last digit
  // is lost.
  std::string s = (index < 10 ? "0" : "") + std::to_string(index) + (group_id < 10 ? "0" : "") + std::to_string(group_id);
  return s.substr(0, 4);
}

// The order is the order of preference in longbow_id: 1 to 39, A to Z, 1A to 1Z, 2A to 2Z, then 3A
// to 3I, 126 ids in all.
const std::vector<std::string>& LONGBOW_IDS() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (int i = 1; i <= 39; ++i) out.push_back(std::to_string(i));
    for (char c = 'A'; c <= 'Z'; ++c) out.emplace_back(1, c);
    for (char p : {'1', '2'})
      for (char c = 'A'; c <= 'Z'; ++c) out.push_back(std::string{p, c});
    for (char c = 'A'; c <= 'I'; ++c) out.push_back(std::string{'3', c});
    return out;
  }();
  return ids;
}

std::string longbow_id(const std::vector<Value>& values) {
  std::map<std::string, std::int64_t, std::less<>> counts;
  for (const Value& v : values)
    if (const std::string* s = v.if_text()) ++counts[*s];
  // Takes the first id used by nobody, then the first used once, and so on, which spreads repeats
  // evenly. With "1" and "2" in use the answer is "3". Only text values are counted, so a number 1
  // does not occupy the id "1". When each id is used more than ten times, the answer is "1".
  for (std::int64_t level = 0; level <= 10; ++level)
    for (const std::string& candidate : LONGBOW_IDS()) {
      auto it = counts.find(candidate);
      if ((it == counts.end() ? 0 : it->second) == level) return candidate;
    }
  return "1";
}

// Nothing means that the property has no default, on which apply_defaults removes it; an empty
// text, as for the cargo properties, is a value and is set.
std::optional<std::string> default_value(std::string_view prop, const Table& unit, std::int64_t index,
                                         std::int64_t group_id, const MissionValues& mission_values) {
  if (prop == "VoiceCallsignLabel") return callsign_label(callsign_of(unit));
  if (prop == "VoiceCallsignNumber") return callsign_number(callsign_of(unit));
  // Only the exact type "F/A-18C" takes the plain octal form; any other type, "FA-18C_hornet"
  // among them, goes through stn_link16.
  if (prop == "STN_L16") return type_of(unit) == "F/A-18C" ? stn_hornet_ai(unit_id_of(unit)) : stn_link16(unit_id_of(unit));
  if (prop == "SADL_TN") return sadl_tn(index, group_id);
  // Without a source of mission values no id counts as used, so the answer is "1".
  if (prop == "TN_IDM_LB") return longbow_id(mission_values ? mission_values("TN_IDM_LB") : std::vector<Value>{});
  if (prop == "OwnshipCallSign") {
    // Reads the id the unit holds at this moment, so TN_IDM_LB has to be set before this property
    // for the two to agree.
    const Table* props = props_of(unit);
    return "G-" + text_form(props ? props->find("TN_IDM_LB") : nullptr);
  }
  if (prop == "IFF_M2_CODE" || prop == "IFFMode2Code") return std::string("auto");
  if (prop.starts_with("cargo_")) return std::string();
  return std::nullopt;
}

std::vector<std::string> apply_defaults(Table& unit, std::int64_t index, std::int64_t group_id,
                                        const MissionValues& mission_values) {
  Value* props = unit.find("AddPropAircraft");
  // A unit without a property table is left as it is; none is made for it.
  if (!props || !props->table()) return {};
  Table& table = *props->table();
  std::vector<std::string> set;
  // Goes in the order of the rule row, and each value is written before the next is worked out, so
  // a later property sees the earlier ones already set.
  for (const std::string& prop : property_rules(type_of(unit))) {
    std::optional<std::string> v = default_value(prop, unit, index, group_id, mission_values);
    if (v)
      table.set(prop, *v);
    else
      table.erase(prop);
    // Removed properties are reported as well: the list names what the rules handled, not what the
    // unit now holds.
    set.push_back(prop);
  }
  return set;
}

// ---- Random property defaults.

RandomSource set_random_source(RandomSource source) {
  // Hands back the source in use until now, so that a caller can put it back. Values drawn earlier
  // stay remembered; the new source serves only pairs not drawn yet.
  RandomSource previous = std::move(random_source());
  random_source() = std::move(source);
  return previous;
}

// Draws once for each pair of type and property and gives the same number for the rest of the
// process. The bounds matter at the first call only: later calls get the remembered number even if
// their bounds differ.
std::int64_t drawn_default(std::string_view unit_type, std::string_view prop, std::int64_t low, std::int64_t high) {
  auto key = std::make_pair(std::string(unit_type), std::string(prop));
  auto& memory = drawn();
  auto it = memory.find(key);
  if (it == memory.end()) it = memory.emplace(std::move(key), random_source()(low, high)).first;
  return it->second;
}

// ---- Datalink networks.

const std::map<std::string, std::string, std::less<>>& DATALINK_KEY() { return rules().datalink_key; }

std::vector<TableRef> ordered_units(const Table& group) {
  const Table* units = child(&group, "units");
  if (!units) return {};
  std::vector<const kestrix::Entry*> entries;
  for (const auto& e : *units) entries.push_back(&e);
  // Whole-number keys come first, by size, so that 10 follows 9 and not 1; other keys follow by
  // their text. The position in the result is what the datalink functions take as a unit's place
  // in the flight.
  std::stable_sort(entries.begin(), entries.end(), [](const kestrix::Entry* a, const kestrix::Entry* b) {
    const std::int64_t* ia = a->key.if_integer();
    const std::int64_t* ib = b->key.if_integer();
    if (ia && ib) return *ia < *ib;
    if (ia || ib) return ia != nullptr;
    return a->key.text_form() < b->key.text_form();
  });
  std::vector<TableRef> out;
  for (const auto* e : entries)
    if (const TableRef* t = e->value.if_table()) out.push_back(*t);
  return out;
}

// `index` is the unit's place in `unit_ids`, counted from 1. The place decides flightLead, true
// for the first unit alone, in the F-16C_50 and A-10C_2 tables. A type not listed here gives null,
// which callers must test for.
TableRef default_datalinks(std::string_view unit_type, std::int64_t index, const std::vector<Value>& unit_ids) {
  // Must come before the id is read below, as an index of 0 or one past the list would read
  // outside it.
  if (index < 1 || static_cast<std::size_t>(index) > unit_ids.size())
    throw std::out_of_range("default_datalinks: index " + std::to_string(index) + " lies outside the unit ids");
  const Value& own = unit_ids[static_cast<std::size_t>(index - 1)];
  auto links = Table::make();
  if (unit_type == "F-16C_50") {
    auto s = Table::make();
    s->set("missionChannel", std::int64_t{1});
    s->set("fighterChannel", std::int64_t{1});
    s->set("specialChannel", std::int64_t{1});
    s->set("transmitPower", std::int64_t{3});
    s->set("flightLead", index == 1);
    // Only the F-16C_50 marks its members with TDOA; add_member and rebuild_datalinks make the
    // same distinction, so the three must be changed together.
    links->set("Link16", descriptor(s, team_network(unit_ids, true)));
  } else if (unit_type == "FA-18C_hornet") {
    auto s = Table::make();
    s->set("AIC_Channel", std::int64_t{1});
    s->set("FF1_Channel", std::int64_t{2});
    s->set("FF2_Channel", std::int64_t{3});
    s->set("VOCA_Channel", std::int64_t{4});
    s->set("VOCB_Channel", std::int64_t{5});
    s->set("transmitPower", std::int64_t{0});
    links->set("Link16", descriptor(s, team_network(unit_ids, false)));
  } else if (unit_type == "A-10C_2") {
    auto s = Table::make();
    s->set("AirKey", rules().air_key);
    s->set("GatewayKey", rules().gateway_key);
    s->set("flightLead", index == 1);
    links->set("SADL", descriptor(s, team_network(unit_ids, false)));
  } else if (unit_type == "AH-64D_BLK_II") {
    links->set("IDM", descriptor(idm_settings(), idm_network(own, unit_ids)));
  } else {
    return nullptr;
  }
  return links;
}

// Makes every network anew from the units the group holds now, for instance after one is gone.
// Units without a datalink descriptor for their type are passed over, not given one; that is left
// to default_datalinks.
void rebuild_datalinks(Table& group) {
  std::vector<TableRef> units = ordered_units(group);
  std::vector<Value> ids;
  for (const auto& u : units) ids.push_back(unit_id_value(*u));
  for (const auto& u : units) {
    Value* links_value = u->find("datalinks");
    Table* links = links_value ? links_value->table() : nullptr;
    if (!links) continue;
    std::optional<std::string> type = type_of(*u);
    if (!type) continue;
    auto key = DATALINK_KEY().find(*type);
    if (key == DATALINK_KEY().end()) continue;
    Value* d = links->find(key->second);
    if (!d || !d->table()) continue;
    // The network is replaced in a copy, so the settings the unit had are kept and whoever still
    // holds the old descriptor sees no change.
    TableRef copy = d->table()->clone();
    if (key->second == "IDM")
      copy->set("network", idm_network(unit_id_value(*u), ids));
    else
      copy->set("network", team_network(ids, *type == "F-16C_50"));
    links->set(key->second, copy);
  }
}

// Adds one unit to an existing network and keeps what else stands there, where rebuild_datalinks
// would replace it all. `unit_type` decides which descriptor is looked up, so a mate that has none
// under that name is left alone.
void add_member(Table* datalinks, std::string_view unit_type, const Value& new_id, std::int64_t index) {
  auto key = DATALINK_KEY().find(unit_type);
  if (key == DATALINK_KEY().end() || !datalinks) return;
  Value* d = datalinks->find(key->second);
  Table* desc = d ? d->table() : nullptr;
  Value* net = desc ? desc->find("network") : nullptr;
  Table* network = net ? net->table() : nullptr;
  if (!network) return;
  if (key->second == "IDM") {
    Value* presets_value = network->find("presets");
    Table* presets = presets_value ? presets_value->table() : nullptr;
    if (!presets) return;
    for (std::size_t i = 0; i < presets->size(); ++i) {
      Table* preset = presets->value_at(i).table();
      Value* members_value = preset ? preset->find("members") : nullptr;
      Table* members = members_value ? members_value->table() : nullptr;
      if (!members) continue;
      // Checked for each preset by itself, since the presets may list different units.
      bool listed = false;
      // Here the new unit goes to the end, whatever its place in the flight: after the highest
      // number in use, so that with keys 1, 2 and 4 it gets 5 and overwrites nothing. The first
      // member, which idm_network makes the owner, stays first.
      std::int64_t highest = 0;
      for (const auto& e : *members) {
        if (const std::int64_t* k = e.key.if_integer()) highest = std::max(highest, *k);
        if (const Table* m = e.value.table()) {
          const Value* id = m->find("missionUnitId");
          if (id && *id == new_id) listed = true;
        }
      }
      if (!listed) members->set(highest + 1, idm_member(new_id));
    }
    return;
  }
  Value* team_value = network->find("teamMembers");
  Table* team = team_value ? team_value->table() : nullptr;
  if (!team) return;
  // A unit is never listed twice in one network.
  for (const auto& e : *team)
    if (const Table* m = e.value.table())
      if (const Value* id = m->find("missionUnitId"); id && *id == new_id) return;
  // Sorted by number first, because the place to insert at is counted in that order. Entries whose
  // key is no whole number are not carried over.
  std::vector<std::pair<std::int64_t, Value>> kept;
  for (const auto& e : *team)
    if (const std::int64_t* k = e.key.if_integer()) kept.emplace_back(*k, e.value);
  std::stable_sort(kept.begin(), kept.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<Value> members;
  for (auto& [k, v] : kept) members.push_back(v);
  // Turns the place counted from 1 into a position from 0, held within the list: a new unit at
  // place 2 among 11, 12 and 13 stands between 11 and 12, and one at place 9 goes to the end.
  std::size_t at = static_cast<std::size_t>(std::max<std::int64_t>(index - 1, 0));
  members.insert(members.begin() + static_cast<std::ptrdiff_t>(std::min(at, members.size())),
                 Value(member(new_id, unit_type == "F-16C_50")));
  // The members behind the new one move up a number, so the list is written into a new table with
  // the numbers 1 to n without gaps. The network's other entries, such as its donors, are not
  // touched.
  auto renumbered = Table::make();
  for (std::size_t i = 0; i < members.size(); ++i) renumbered->set(static_cast<std::int64_t>(i + 1), members[i]);
  network->set("teamMembers", renumbered);
}

namespace {

// The unit's non-empty value of the property, added to `out`.
void held_value(const Table* unit, const std::string& prop, std::vector<Value>& out) {
  const Table* props = child(unit, "AddPropAircraft");
  const Value* v = props ? props->find(prop) : nullptr;
  // An empty text or a zero does not count as a value in use, so longbow_id never sees it.
  if (v && truthy(*v)) out.push_back(*v);
}

}  // namespace

MissionValues mission_values_for(TableRef mission) {
  // The function holds its own reference to the mission, which thus outlives the caller's, and
  // walks it at each call, so a value set since the last call is found.
  return [mission](const std::string& prop) {
    std::vector<Value> out;
    const Table* sides = child(mission.get(), "coalition");
    if (!sides) return out;
    for (const auto& side : *sides) {
      const Table* countries = child(side.value.table(), "country");
      if (!countries) continue;
      for (const auto& country : *countries)
        for (const char* category : {"plane", "helicopter"}) {
          const Table* groups = child(child(country.value.table(), category), "group");
          if (!groups) continue;
          for (const auto& group : *groups) {
            const Table* units = child(group.value.table(), "units");
            if (!units) continue;
            for (const auto& unit : *units) held_value(unit.value.table(), prop, out);
          }
        }
    }
    return out;
  };
}

MissionValues mission_values_with(TableRef mission, const std::vector<const Table*>& placed) {
  // Units not yet in the mission are counted as well, so that several placed together do not all
  // get the same id. The list is held by reference: it must outlive the returned function, and
  // units added to it later count from the next call on.
  return [in_mission = mission_values_for(std::move(mission)), &placed](const std::string& prop) {
    std::vector<Value> out = in_mission(prop);
    for (const Table* unit : placed) held_value(unit, prop, out);
    return out;
  };
}

}  // namespace wendral::aircraft_defaults
