// The six warehouse tools over the warehouse views of the mission room.
#include "wendral/tools/warehouses/warehouses.h"

#include <algorithm>

#include "wendral/mission/maps/mission_map.h"
#include "wendral/tools/warehouses/warehouse_weapons.h"
#include "wendral/mission/warehouses/airfield_sides.h"
#include "wendral/mission/warehouses/warehouse_wstypes.h"
#include "wendral/mission/warehouses/warehouses.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/value_text.h"
#include "wendral/tools/resources/page_sides.h"

namespace wendral::tools::warehouses {

using mcp::json;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace wh = wendral::warehouses;

namespace {

// Absent and null both mean not given, since register_ declares these parameters with a null
// default. An id of 0 is a value like any other and is returned.
std::optional<std::int64_t> id_param(const json& p, const char* name) {
  if (!p.contains(name) || p[name].is_null()) return std::nullopt;
  return p[name].get<std::int64_t>();
}

// Opens the mission for every tool here, directly for list_warehouses and through target_of() for
// the rest. The map call's result is dropped; it has run by the time a tool reads m.terrain.
kestrix::Mission& mission_of(SessionManager& pool, const json& p) {
  kestrix::Mission& m = *pool.get(p["session_id"].get<std::string>()).mission;
  (void)mission_map_or_null(m);
  return m;
}

// "RED", "BLUE" or "NEUTRAL" for any case; refused otherwise.
std::string coalition_filter(const json& value) {
  // The text is kept as given for the refusal, while the upper-case copy is compared and returned.
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a non-ASCII byte can be in a plain char.
  const std::string given = value.get<std::string>();
  std::string up = given;
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (up != "RED" && up != "BLUE" && up != "NEUTRAL")
    throw wh::WarehouseRefusal("coalition must be 'red', 'blue', or 'neutral'; got " + pyfmt::excerpt("'" + given + "'") + ".");
  return up;
}

// Upper case on the reading side matches what coalition_filter() returns, so the filter in
// list_warehouses can compare with a plain !=. A value that is not text is first put into its text
// form.
std::string upper_text(const Value& v) {
  std::string s = v.if_text() ? *v.if_text() : kestrix::text_form(v);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

json with_meta(const wh::Resolution& r) { return wh::meta_record(r); }

// A stored boolean is taken as it is; any other value counts as true unless it is empty or false.
// `name` must be a name wh::field knows, since the result is dereferenced at once.
bool flag(const wh::Resolution& r, const char* name) {
  const Value v = wh::read(r, *wh::field(name));
  return v.if_boolean() ? *v.if_boolean() : !kestrix::empty_or_false(&v);
}

// The opening of a tool on one warehouse: the session, its mission and the warehouse's ids, checked (exactly
// one of airdrome_id and unit_id) under the tool's label.
struct Target {
  // The session and mission are references to what the pool holds, so a Target is for use within
  // one tool call and is not to be stored.
  Session& session;
  kestrix::Mission& mission;
  std::optional<std::int64_t> airdrome_id, unit_id;
};

// Runs first in each tool that works on one warehouse, so a wrong pair of ids is refused before
// anything is resolved or made. The label goes to check_ids; the supplier tools add '(target)' to
// theirs, to tell this pair from the supplier's.
Target target_of(SessionManager& pool, const json& p, const char* label) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  kestrix::Mission& m = mission_of(pool, p);
  Target t{session, m, id_param(p, "airdrome_id"), id_param(p, "unit_id")};
  wh::check_ids(t.airdrome_id, t.unit_id, label);
  return t;
}

// The reply of a tool on one warehouse: its meta record, the tool's own fields, the whole warehouse, then the
// field that says whether the tool changed it (added, removed) when there is one.
json warehouse_reply(const wh::Resolution& r, std::initializer_list<std::pair<const char*, json>> fields,
                     std::optional<std::pair<const char*, json>> last = std::nullopt) {
  // The warehouse is recorded at the moment of the call, so a tool has to finish its writes before
  // it builds the reply.
  json out = with_meta(r);
  for (const auto& [name, value] : fields) out[name] = value;
  out["warehouse"] = wh::reply_record(r);
  if (last) out[last->first] = last->second;
  return out;
}

// ---- list_warehouses, get_warehouse ----

constexpr const char* kListDoc =
    "List every warehouse-capable location of the mission: every airport of the map and every unit warehouse "
    "the mission already has (FARPs, carrier ships and the like). No new entries are synthesised: a FARP or "
    "carrier without an entry is not listed until get_warehouse or an edit gives it one.\n\n"
    "coalition: optional filter, 'red', 'blue' or 'neutral' in any case; null lists all coalitions.\n\n"
    "Returns airport_count, unit_warehouse_count, airports (ascending by airdrome_id: airdrome_id, name, "
    "coalition, unlimited_fuel, unlimited_munitions, unlimited_aircrafts) and unit_warehouses (ascending by "
    "unit_id: unit_id, name, coalition, unlimited_fuel, unlimited_munitions, unlimited_aircrafts).";

// Lists airports from the map and unit warehouses from the mission's own table, with one filter
// for both. The calls to resolve pass false, so looking at the list makes no entry.
json list_warehouses(SessionManager& pool, const json& p) {
  kestrix::Mission& m = mission_of(pool, p);
  std::optional<std::string> filter;
  if (p.contains("coalition") && !p["coalition"].is_null()) filter = coalition_filter(p["coalition"]);
  json airports = json::array();
  // Without a terrain there are no airports to go through: the list stays empty and airport_count
  // is 0, while the unit warehouses are still listed.
  if (m.terrain) {
    std::vector<const kestrix::Airport*> list;
    // Sorts pointers, not the airports themselves, so the map's own order is left alone.
    for (const auto& a : m.terrain->airport_list()) list.push_back(a.get());
    std::sort(list.begin(), list.end(), [](auto* x, auto* y) { return x->id < y->id; });
    for (const kestrix::Airport* a : list) {
      wh::Resolution r = wh::resolve(m, a->id, std::nullopt, false);
      const std::string coalition = upper_text(wh::read(r, *wh::field("coalition")));
      if (filter && coalition != *filter) continue;
      json e = json::object();
      e["airdrome_id"] = a->id;
      e["name"] = a->name;
      e["coalition"] = coalition;
      for (const char* f : {"unlimited_fuel", "unlimited_munitions", "unlimited_aircrafts"}) e[f] = flag(r, f);
      airports.push_back(e);
    }
  }
  json units = json::array();
  // The table can be null, which leaves the list empty. Entries whose key is not a whole number or
  // whose value is not a table are passed over, because the key serves as the unit id and the
  // value as the warehouse.
  if (Table* table = wh::unit_table(m)) {
    std::vector<std::int64_t> ids;
    for (const kestrix::Entry& e : *table)
      if (e.key.if_integer() && e.value.table()) ids.push_back(*e.key.if_integer());
    std::sort(ids.begin(), ids.end());
    // Gathered once and handed to each resolve in the loop, so the unit names are not collected
    // again for each warehouse.
    const wh::UnitNamesById names = wh::unit_names_by_id(m);
    for (std::int64_t id : ids) {
      wh::Resolution r = wh::resolve(m, std::nullopt, id, false, &names);
      // Read straight from the entry, unlike the airports' side above, so a missing or nil
      // coalition has to be given its value here. It counts as NEUTRAL, and the filter 'neutral'
      // therefore finds such a warehouse.
      const Value* c = r.entry->find("coalition");
      const std::string coalition = c && !c->is_nil() ? upper_text(*c) : "NEUTRAL";
      if (filter && coalition != *filter) continue;
      json e = json::object();
      e["unit_id"] = id;
      e["name"] = r.name;
      e["coalition"] = coalition;
      for (const char* f : {"unlimited_fuel", "unlimited_munitions", "unlimited_aircrafts"}) e[f] = flag(r, f);
      units.push_back(e);
    }
  }
  json out = json::object();
  // Both counts are taken after the filter: with 'blue', airport_count is the number of blue
  // airports, not of all the airports on the map.
  out["airport_count"] = airports.size();
  out["unit_warehouse_count"] = units.size();
  out["airports"] = airports;
  out["unit_warehouses"] = units;
  return out;
}

constexpr const char* kGetDoc =
    "Full details of one airfield or unit warehouse (a FARP or a carrier). Give exactly one of airdrome_id and "
    "unit_id. When a unit that can have a warehouse has no entry yet, its default warehouse is made in memory "
    "(nothing is saved to a file) and synthesized is true.\n\n"
    "Returns warehouse_kind ('airport' or 'unit'), airdrome_id, unit_id, name, synthesized, notes (an entry kept "
    "for a unit id the mission does not hold is named there as one of no unit) and warehouse: "
    "coalition, size, speed, periodicity, unlimited_munitions, unlimited_aircrafts, unlimited_fuel, "
    "operating_level_air, operating_level_fuel, operating_level_equipment, aircrafts, weapons, suppliers, "
    "gasoline_init, methanol_mixture_init, diesel_init, jet_init, dynamic_spawn, dynamic_cargo, allow_hot_start.";

// Resolves with true, so a unit that may have a warehouse but has no entry gets a default one,
// which is then stored in the mission. Unlike the tools that edit, this one does not set
// session.dirty itself.
json get_warehouse(SessionManager& pool, const json& p) {
  const Target t = target_of(pool, p, "get_warehouse");
  kestrix::Mission& m = t.mission;
  wh::Resolution r = wh::resolve(m, t.airdrome_id, t.unit_id, true);
  if (r.synthesized) wh::store(m, r);
  json notes = json::array();
  if (r.unit_id && !wh::find_unit_name(m, *r.unit_id)) notes.push_back(wh::of_no_unit(*r.unit_id));
  return warehouse_reply(r, {{"notes", notes}});
}

// ---- set_warehouse_properties ----

constexpr const char* kPropertiesDoc =
    "Partially update the scalar properties of an airfield or unit warehouse: only the fields given (not null) "
    "change; every other field keeps its current value. Give exactly one of airdrome_id and unit_id.\n\n"
    "The ranges are the Mission Editor resource manager's: operating levels 0-100, the four initial fuel "
    "amounts 0-5000, periodicity and size 0-1000, speed 0-277.777 (m/s); a value outside its range is refused, "
    "naming the range. coalition is 'red', 'blue' or 'neutral' in any case; an airfield's warehouse side is the "
    "airfield's side, the one list_airfields shows and set_airbase_coalition sets; an airfield made neutral with "
    "flights starting there is told in warnings (flights_at_neutral_airfield), as set_airbase_coalition tells it. "
    "Every value is checked before any is set.\n\n"
    "Setting unlimited_aircrafts or unlimited_munitions to false lists every aircraft type or weapon in the "
    "warehouse, as the editor does when its unlimited box is unticked, and the notes say so; "
    "set_warehouse_inventory sets the amounts.\n\n"
    "Stored kneeboard pages of another side's flight, not shared, that a side's pilots come to see as they spawn "
    "here (dynamic_spawn, unlimited_aircrafts or the warehouse's coalition given) are named in warnings "
    "(kneeboard_pages_now_seen).\n\n"
    "Returns warehouse_kind, airdrome_id, unit_id, name, synthesized, changed_fields (list of texts), notes, "
    "warnings and warehouse (the full warehouse state).";

struct Range {
  const char* name;
  double lo, hi;
  const char* lo_text;
  const char* hi_text;
};
constexpr Range _RANGE_RULES[] = {
    {"operating_level_air", 0, 100, "0", "100"},   {"operating_level_fuel", 0, 100, "0", "100"},
    {"operating_level_equipment", 0, 100, "0", "100"}, {"gasoline_init", 0, 5000, "0", "5000"},
    {"methanol_mixture_init", 0, 5000, "0", "5000"}, {"diesel_init", 0, 5000, "0", "5000"},
    {"jet_init", 0, 5000, "0", "5000"},            {"periodicity", 0, 1000, "0", "1000"},
    {"size", 0, 1000, "0", "1000"},                {"speed", 0, 277.777, "0", "277.777"},
};

// A name without a rule, such as dynamic_spawn, passes unchecked, and its value is then not read
// as a number, which a boolean field depends on.
void validate_range(const std::string& name, const json& value) {
  for (const Range& r : _RANGE_RULES) {
    if (name != r.name) continue;
    const double v = value.get<double>();
    // Written as a negated 'inside' test so that a NaN, which fails every comparison, is refused
    // too. For speed 277.777 passes and 277.8 does not.
    if (!(v >= r.lo && v <= r.hi))
      throw wh::WarehouseRefusal("Field '" + name + "' must be in [" + r.lo_text + ", " + r.hi_text + "]; got " +
                                 pyfmt::repr(value) + ".");
  }
}

// The order of the tests matters: is_number() is true for whole numbers as well, so the integer
// test must precede it or 50 would be stored as 50.0. What is left must be text; get() throws for
// anything else.
Value value_of(const json& v) {
  if (v.is_boolean()) return Value(v.get<bool>());
  if (v.is_number_integer()) return Value(v.get<std::int64_t>());
  if (v.is_number()) return Value(v.get<double>());
  return Value(v.get<std::string>());
}

const std::string kLimitedEnding =
    ", at 100 each unless it already had an amount -- as the Mission Editor does when \"unlimited\" is unticked. "
    "set_warehouse_inventory sets the amounts.";

// Null when the value is not a table, which build() takes as a warehouse with no list. The pointer
// owns nothing, so callers keep the Value in a named local while they use it.
const Table* table_of(const Value& v) { return v.table(); }

// Works in two halves. The first checks the values and builds any full lists into locals; the
// second writes them. A refusal thrown in the first half leaves the warehouse's fields as they
// were, so new checks belong above the first write.
json set_warehouse_properties(SessionManager& pool, const json& p) {
  const Target t = target_of(pool, p, "set_warehouse_properties");
  Session& session = t.session;
  kestrix::Mission& m = t.mission;
  wh::Resolution r = wh::resolve(m, t.airdrome_id, t.unit_id, true);

  // Every value is checked, and the lists built, before anything is set.
  std::vector<std::pair<const wh::Field*, Value>> sets;
  json changed = json::array();
  // Goes by the field table and not by the caller's keys, so fields are set and reported in the
  // table's order. The three lists are skipped because set_warehouse_inventory and the supplier
  // tools handle them.
  for (const wh::Field& f : wh::FIELDS) {
    const std::string name(f.name);
    if (name == "aircrafts" || name == "weapons" || name == "suppliers") continue;
    if (!p.contains(name) || p[name].is_null()) continue;
    if (name == "coalition") {
      sets.emplace_back(&f, Value(coalition_filter(p[name])));
    } else {
      validate_range(name, p[name]);
      sets.emplace_back(&f, value_of(p[name]));
    }
    changed.push_back(name);
  }
  json notes = json::array();
  std::optional<TableRef> aircrafts, weapons;
  // True only for an explicit false. An absent or null flag is no request, and true needs no list,
  // so neither builds one.
  const auto given_false = [&](const char* name) { return p.contains(name) && p[name].is_boolean() && !p[name].get<bool>(); };
  if (given_false("unlimited_aircrafts")) {
    const Value current = wh::read(r, *wh::field("aircrafts"));
    // No aircraft is named and no amount is given for the others, so the list comes from what the
    // warehouse holds and the rule for the rest. `.first` is the table; the note is written below
    // instead.
    aircrafts = warehouse_wstypes::with_the_rest({}, table_of(current), std::nullopt).first;
    std::int64_t count = 0;
    for (const kestrix::Entry& c : **aircrafts)
      if (const Table* t = c.value.table())
        for (const kestrix::Entry& e : *t) count += e.value.table() ? 1 : 0;
    notes.push_back("Aircraft are now limited, so every aircraft type is listed in this warehouse -- " +
                    std::to_string(count) + kLimitedEnding);
  }
  std::vector<std::string> weapon_warnings;
  if (given_false("unlimited_munitions")) {
    const Value current = wh::read(r, *wh::field("weapons"));
    // Called with no weapons named and no others_amount, so build() refuses when the warehouse
    // lists no weapons yet: its amount would be 100, which is above 0. With at least one weapon
    // listed the amount is 0 and the list is made. The remedy passed here points to the other
    // tool, because this one has no others_amount.
    auto built = warehouse_weapons::build(
        table_of(current), json::object(), std::nullopt,
        "Give set_warehouse_inventory the weapons the warehouse should hold, by name or by number as 'a.b.c.d', "
        "with others_amount=0, and leave unlimited_munitions out.");
    weapons = built.table;
    notes.push_back("Munitions are now limited, so every weapon is listed in this warehouse -- " +
                    std::to_string(built.table->size()) + kLimitedEnding);
    weapon_warnings = built.warnings;
  }
  for (const std::string& w : weapon_warnings) notes.push_back(w);

  // Both of these are taken before the first write. The warnings at the end compare against them,
  // and taken any later they would already show the new state, so nothing would count as having
  // changed.
  const bool was_neutral = r.airport && wh::neutral(m, *r.airport);
  const resources::page_sides::Seen pages_seen = resources::page_sides::seen(m);
  // With no field given and an entry already there, nothing is stored and the session is not
  // marked dirty: the call then just reports the warehouse.
  if (r.synthesized || !sets.empty()) wh::store(m, r);
  // The airfield's side is read from `v` before `v` is moved into the write, so these two steps
  // cannot change places. The dereference holds because coalition_filter() supplied the value as
  // text.
  for (auto& [f, v] : sets) {
    // An airfield's warehouse side is the airfield's own side: the map's airfield takes it too, so that
    // list_airfields, set_airbase_coalition and a flight's claim of a neutral field all see the one side.
    if (r.airport && f->name == std::string_view("coalition")) (void)r.airport->set_coalition(*v.if_text());
    wh::write(m, r, *f, std::move(v));
  }
  // Written after the scalar fields, from tables built before any write. Each list is there only
  // when its unlimited flag was given as false, so the flag and its list change in the same call.
  if (aircrafts) wh::write(m, r, *wh::field("aircrafts"), Value(*aircrafts));
  if (weapons) wh::write(m, r, *wh::field("weapons"), Value(*weapons));
  if (r.synthesized || !sets.empty()) session.dirty = true;
  // An airfield made neutral with flights based there is told, as set_airbase_coalition tells it.
  json warnings = json::array();
  // Fires only when this call made the airfield neutral: one that was neutral before gets no
  // warning, even if coalition is given as 'neutral' again. A null warning means there is nothing
  // to tell and is left out.
  if (r.airport && !was_neutral && wh::neutral(m, *r.airport))
    if (json w = wh::neutral_airfield_warning(*r.airport, wh::flights_starting_at(m, *r.airport), true);
        !w.is_null())
      warnings.push_back(std::move(w));
  // A side's pilots spawning here, or spawning the type, or the warehouse's spawn given to another side.
  for (std::string& said : resources::page_sides::now_seen(m, pages_seen))
    warnings.push_back(json{{"code", "kneeboard_pages_now_seen"}, {"message", std::move(said)}});

  return warehouse_reply(r, {{"changed_fields", changed}, {"notes", notes}, {"warnings", warnings}});
}

// ---- set_warehouse_inventory ----

constexpr const char* kInventoryDoc =
    "Limit a warehouse's aircraft and/or weapons, as the Mission Editor does. Give exactly one of airdrome_id "
    "and unit_id, and aircrafts, weapons or both.\n\n"
    "aircrafts: category -> aircraft -> fields, e.g. {\"planes\": {\"F-16C_50\": {\"initialAmount\": 12}}, "
    "\"helicopters\": {\"UH-1H\": {\"initialAmount\": 4}}}. There are two categories, 'planes' and "
    "'helicopters', each aircraft by its type name as list_unit_types gives it. Give initialAmount; each entry "
    "is written as the editor writes it, initialAmount, wsType, unlimited false, linkDynTempl 0, with the "
    "aircraft's wsType filled in, because the game does not load an aircraft entry without one. An aircraft the "
    "warehouse already lists keeps its own fields apart from those given. A type the game does not ship, or one "
    "under the wrong category, is refused and nothing is changed. A limited warehouse holds only what it "
    "lists, so, as the editor does, every type not named is listed too: a type the warehouse already lists "
    "keeps its entry, every other type is listed at 100. Set a type's initialAmount to 0 to keep it out, or "
    "give others_amount 0 to list only what is named; the notes say what was listed.\n\n"
    "others_amount: every aircraft type and weapon not named, those the warehouse already lists included, is "
    "listed at this amount instead; 0 limits the warehouse to exactly what is named; it applies to whichever of "
    "aircrafts and weapons is given.\n\n"
    "weapons: weapon -> fields, e.g. {\"AIM-120C\": {\"initialAmount\": 20}, \"4.4.7.7\": {\"initialAmount\": "
    "10}}. A warehouse weapon is its number, four numbers, and the file carries no name. Give a weapon by the "
    "name the editor's warehouse dialog gives it or by its number as 'a.b.c.d'; an entry keyed 1, 2, ... must "
    "carry its wsType, as get_warehouse shows them. An entry without a proper number stocks nothing, so it is "
    "refused. A name the game gives more than one weapon is refused, naming their numbers; a name an earlier "
    "game version gave a weapon is refused, naming the one it has now. Only some of the game's weapons are known "
    "here by number, so listing the weapons not named at an amount above 0 is refused: give others_amount 0 "
    "and name every weapon the warehouse should hold (by name or by number). Weapons not named are listed at 0.\n\n"
    "Passing aircrafts while unlimited_aircrafts is true clears the flag and returns a warning; the same for "
    "weapons and unlimited_munitions. A limited warehouse supplies scripted AI too: with unlimited_aircrafts "
    "false, AI that a script spawns at the airfield takes its aircraft from this stock, so a warehouse stocked "
    "only for players can leave scripted AI with nothing to spawn.\n\n"
    "Stored kneeboard pages of another side's flight, not shared, that the pilots spawning here (dynamicSpawn) come "
    "to see as the warehouse stocks their type are named in warnings.\n\n"
    "All initialAmount values must be >= 0. Returns warehouse_kind, airdrome_id, unit_id, name, synthesized, "
    "warnings, notes and warehouse (the full warehouse state).";

// Like set_warehouse_properties it builds everything first and writes last, so aircraft and
// weapons change together or not at all: a refused weapon also leaves the aircraft list alone.
json set_warehouse_inventory(SessionManager& pool, const json& p) {
  const Target t = target_of(pool, p, "set_warehouse_inventory");
  Session& session = t.session;
  kestrix::Mission& m = t.mission;
  // An empty object counts as given. weapons {} with others_amount 0 is therefore a full request:
  // it names no weapon and lists them all at 0.
  const bool has_aircrafts = p.contains("aircrafts") && !p["aircrafts"].is_null();
  const bool has_weapons = p.contains("weapons") && !p["weapons"].is_null();
  std::optional<std::int64_t> others;
  if (p.contains("others_amount") && !p["others_amount"].is_null()) {
    const json& o = p["others_amount"];
    if (!o.is_number_integer() || o.get<std::int64_t>() < 0)
      throw wh::WarehouseRefusal("others_amount must be a whole number >= 0; got " + pyfmt::repr(o) +
                                 ". Nothing was changed.");
    others = o.get<std::int64_t>();
    // An amount for the rest needs a list to belong to, so this is refused before the more general
    // 'nothing to set' below, which would not explain the cause.
    if (!has_aircrafts && !has_weapons)
      throw wh::WarehouseRefusal(
          "others_amount sets the aircraft and weapons you do not name, so it needs aircrafts or weapons (either "
          "may be {} to name none). Nothing was changed.");
  }
  if (!has_aircrafts && !has_weapons)
    throw wh::WarehouseRefusal("Nothing to set: give aircrafts, weapons or both. Nothing was changed.");
  wh::Resolution r = wh::resolve(m, t.airdrome_id, t.unit_id, true);

  json warnings = json::array();
  json notes = json::array();
  std::optional<TableRef> aircrafts, weapons;
  if (has_aircrafts) {
    const json& given = p["aircrafts"];
    const Value current = wh::read(r, *wh::field("aircrafts"));
    // Collects the caller's aircraft by category, in the order given, before with_the_rest() adds
    // the types not named.
    warehouse_wstypes::Named named;
    for (auto it = given.begin(); it != given.end(); ++it) {
      const std::string& category = it.key();
      if (!warehouse_wstypes::category_number(category))
        throw wh::WarehouseRefusal("aircrafts[" + pyfmt::repr(category) +
                                   "] is not a warehouse category. DCS has two, 'planes' and 'helicopters'; nothing "
                                   "under any other key is loaded. Nothing was changed.");
      if (!it.value().is_object())
        throw wh::WarehouseRefusal("aircrafts[" + pyfmt::repr(category) + "] must be an object; got " +
                                   value_text::kind_of(it.value()) + ".");
      // The reference is into the element just added. It stays good through the inner loop because
      // `named` grows again only with the next category.
      auto& entries = named.emplace_back(category, std::vector<std::pair<std::string, TableRef>>{}).second;
      // The warehouse's present list for this category, or null if it has none. The `t` in the
      // lines below is a table that hides the Target of the same name.
      const Table* cur_category = nullptr;
      if (const Table* t = current.table())
        if (const Value* c = t->find(category)) cur_category = c->table();
      for (auto a = it.value().begin(); a != it.value().end(); ++a) {
        if (!a.value().is_object())
          throw wh::WarehouseRefusal("aircrafts[" + pyfmt::repr(category) + "][" + pyfmt::repr(a.key()) +
                                     "] must be an object like {'initialAmount': 12}; got " + value_text::kind_of(a.value()) +
                                     ". The shape is category -> aircraft -> {'initialAmount': N}, e.g. {'planes': "
                                     "{'F-16C_50': {'initialAmount': 12}}}.");
        // The aircraft's present entry goes along, so that fields the caller did not give can be
        // kept; null means the warehouse does not list the type yet.
        const Value* cur = cur_category ? cur_category->find(a.key()) : nullptr;
        entries.emplace_back(a.key(), warehouse_wstypes::editor_entry(category, a.key(), a.value(),
                                                                        cur ? cur->table() : nullptr));
      }
    }
    auto [table, aircraft_notes] = warehouse_wstypes::with_the_rest(named, current.table(), others);
    aircrafts = table;
    for (auto& n : aircraft_notes) notes.push_back(n);
  }
  if (has_weapons) {
    const json& given = p["weapons"];
    if (!given.is_object()) throw wh::WarehouseRefusal("weapons must be an object; got " + value_text::kind_of(given) + ".");
    const Value current = wh::read(r, *wh::field("weapons"));
    // Passes no remedy, so a refusal ends with the default one, which speaks of others_amount, a
    // parameter this tool does have.
    auto built = warehouse_weapons::build(current.table(), given, others);
    weapons = built.table;
    for (auto& n : built.notes) notes.push_back(n);
    for (auto& w : built.warnings) warnings.push_back(w);
  }
  // Every check is behind us: now the warehouse changes.
  const resources::page_sides::Seen pages_seen = resources::page_sides::seen(m);
  if (aircrafts) {
    // The warning is given just when the flag really changes, so a second call on the same
    // warehouse is quiet. The flag has to go because a stock list sets a limit that an unlimited
    // warehouse does not have.
    if (flag(r, "unlimited_aircrafts")) {
      wh::write(m, r, *wh::field("unlimited_aircrafts"), Value(false));
      warnings.push_back(
          "unlimited_aircrafts was true; automatically set to false because an explicit aircrafts inventory was "
          "provided.");
    }
    wh::write(m, r, *wh::field("aircrafts"), Value(*aircrafts));
  }
  if (weapons) {
    if (flag(r, "unlimited_munitions")) {
      wh::write(m, r, *wh::field("unlimited_munitions"), Value(false));
      warnings.push_back(
          "unlimited_munitions was true; automatically set to false because an explicit weapons inventory was "
          "provided.");
    }
    wh::write(m, r, *wh::field("weapons"), Value(*weapons));
  }
  // Set without a condition, because getting here means that at least one of the two lists was
  // written.
  session.dirty = true;
  // A warehouse whose pilots spawn now stocking the type.
  for (std::string& said : resources::page_sides::now_seen(m, pages_seen)) warnings.push_back(std::move(said));
  return warehouse_reply(r, {{"warnings", warnings}, {"notes", notes}});
}

// ---- add_warehouse_supplier, remove_warehouse_supplier ----

constexpr const char* kAddSupplierDoc =
    "Add a supply-graph edge: the warehouse (exactly one of airdrome_id and unit_id) is resupplied from the "
    "supplier (exactly one of supplier_airdrome_id and supplier_unit_id). The link is written to the "
    "warehouse's suppliers list as {\"Id\": the id, \"type\": \"airports\" or \"warehouses\"}; \"airports\" "
    "means the supplier is an airfield, \"warehouses\" that it is a unit warehouse (FARP or carrier). Adding a "
    "supplier that is already there (same Id and type) is silently ignored; a warehouse named as its own supplier "
    "is refused. The reply is the full warehouse "
    "state plus added, a boolean.";

constexpr const char* kRemoveSupplierDoc =
    "Remove a supply-graph edge from a warehouse's suppliers list: the warehouse is exactly one of airdrome_id "
    "and unit_id, the supplier to remove exactly one of supplier_airdrome_id and supplier_unit_id. A supplier "
    "that is not present is refused. The reply is the full warehouse state plus removed, a boolean.";

// One end of a supply link in the form the suppliers list holds: `type` is the very text written
// to the link, so find_link() can compare it unchanged.
struct Supplier {
  std::int64_t id;
  std::string type;
};

// check_ids must run before the return: it refuses anything but exactly one id, and that is what
// makes *su valid when `sa` is empty.
Supplier supplier_of(const json& p, const char* label) {
  const auto sa = id_param(p, "supplier_airdrome_id");
  const auto su = id_param(p, "supplier_unit_id");
  wh::check_ids(sa, su, label);
  return sa ? Supplier{*sa, "airports"} : Supplier{*su, "warehouses"};
}

// The key of the first link to the supplier, or none.
std::optional<kestrix::Key> find_link(const Table* suppliers, const Supplier& s) {
  // A warehouse without a suppliers table has no links, so null is an ordinary input here.
  if (!suppliers) return std::nullopt;
  for (const kestrix::Entry& e : *suppliers) {
    const Table* link = e.value.table();
    if (!link) continue;
    const Value* type = link->find("type");
    // Id and type must both match, because airfield 12 and unit 12 are different suppliers. A link
    // whose Id is missing or not whole reads as -1, which equals no id of 0 or more.
    if (kestrix::whole_number(link->find("Id")).value_or(-1) == s.id && type && type->if_text() &&
        *type->if_text() == s.type)
      return e.key;
  }
  return std::nullopt;
}

// One above the highest whole-number key, so a new link cannot overwrite an old one. An empty list
// gives 1; keys 1 and 3, left after a removal, give 4, and the gap at 2 is not filled.
std::int64_t next_supplier_key(const Table& suppliers) {
  std::int64_t top = 0;
  for (const kestrix::Entry& e : suppliers)
    if (const std::int64_t* k = e.key.if_integer()) top = std::max(top, *k);
  return top + 1;
}

// The checks run in order: the target's ids, the supplier's ids, a warehouse supplying itself,
// then whether the supplier exists. The list is touched only after all of them have passed.
json add_warehouse_supplier(SessionManager& pool, const json& p) {
  const Target t = target_of(pool, p, "add_warehouse_supplier (target)");
  Session& session = t.session;
  kestrix::Mission& m = t.mission;
  const Supplier s = supplier_of(p, "add_warehouse_supplier (supplier)");
  wh::Resolution r = wh::resolve(m, t.airdrome_id, t.unit_id, true);
  // The type decides which id is compared, so airfield 12 may be supplied by unit 12. An id that
  // is not set compares unequal to any number, so no separate test for it is needed.
  if ((s.type == "airports" && r.airdrome_id == s.id) || (s.type == "warehouses" && r.unit_id == s.id))
    throw wh::WarehouseRefusal("A warehouse cannot supply itself: " +
                               std::string(r.airdrome_id ? "airdrome_id " : "unit_id ") + std::to_string(s.id) + " (" +
                               pyfmt::repr(r.name) + ") is both the warehouse and the supplier. Nothing was changed.");
  if (s.type == "airports") {
    if (!airport_of(m, s.id))
      throw wh::WarehouseRefusal("Supplier airdrome_id " + std::to_string(s.id) +
                                 " not found. Use list_warehouses to enumerate valid airdrome IDs.");
  } else if (!wh::unit_entry(m, s.id)) {
    if (!wh::find_unit_name(m, s.id))
      throw wh::WarehouseRefusal("Supplier unit_id " + std::to_string(s.id) +
                                 " not found: no unit of this mission has that id and no unit warehouse is kept "
                                 "under it. Use list_warehouses to enumerate unit warehouses.");
    wh::assert_capable(m, s.id);  // a unit without a warehouse supplies nothing: the editor offers only those
  }
  const Value current = wh::read(r, *wh::field("suppliers"));
  bool added = false;
  if (!find_link(current.table(), s)) {
    // table_field gives the list to write into, while `current` above served for the search. It is
    // asked for only when a link is missing, so adding a supplier twice leaves the list as it is
    // and replies added false.
    Table& suppliers = wh::table_field(m, r, *wh::field("suppliers"));
    TableRef link = Table::make();
    link->set("Id", Value(s.id));
    link->set("type", Value(s.type));
    suppliers.set(next_supplier_key(suppliers), Value(link));
    added = true;
  }
  // A default warehouse made by this call must be stored, or the mission would not hold it. If the
  // entry existed and the link did too, nothing changed and the session is not marked dirty.
  if (r.synthesized) wh::store(m, r);
  if (added || r.synthesized) session.dirty = true;
  return warehouse_reply(r, {}, std::pair<const char*, json>{"added", added});
}

json remove_warehouse_supplier(SessionManager& pool, const json& p) {
  const Target t = target_of(pool, p, "remove_warehouse_supplier (target)");
  Session& session = t.session;
  kestrix::Mission& m = t.mission;
  const Supplier s = supplier_of(p, "remove_warehouse_supplier (supplier)");
  // Passes false, so no default warehouse is made just to look for a link in it.
  wh::Resolution r = wh::resolve(m, t.airdrome_id, t.unit_id, false);
  const Value current = wh::read(r, *wh::field("suppliers"));
  const auto key = find_link(current.table(), s);
  if (!key)
    throw wh::WarehouseRefusal("Supplier " + std::string(s.type == "airports" ? "airdrome" : "unit") + " id=" +
                               std::to_string(s.id) + " is not in the suppliers list for warehouse " +
                               pyfmt::repr(r.name) + ". Use get_warehouse to inspect current suppliers.");
  // Erases by the key that find_link() returned, which is the first match; the other links keep
  // their keys.
  wh::table_field(m, r, *wh::field("suppliers")).erase(*key);
  session.dirty = true;
  // A constant, because a supplier that is not in the list has been refused above.
  return warehouse_reply(r, {}, std::pair<const char*, json>{"removed", true});
}

using Handler = json (*)(SessionManager&, const json&);

// The lambda keeps the pool by reference and the handler by value, so the pool must outlive the
// server that holds the tools. Handlers share one signature, which is what lets them be passed as
// plain function pointers.
void add(mcp::Server& server, SessionManager& pool, const char* name, const char* doc, std::vector<mcp::Field> params,
         Handler tool) {
  server.add_tool(name, doc, std::move(params), mcp::types::dict(), [&pool, tool](json& p) -> json { return tool(pool, p); });
}

}  // namespace

void register_(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  auto session = [] { return mcp::required("session_id", text()); };
  // The null default is why handlers test for null as well as for absence: a parameter the caller
  // leaves out may arrive as null.
  auto opt = [](const char* name, mcp::Type t) { return mcp::with_default(name, optional(std::move(t)), nullptr); };
  // Makes a new vector at each call, because add() moves its parameters away and several tools
  // extend the list with their own.
  auto ids = [&] { return std::vector<mcp::Field>{session(), opt("airdrome_id", integer()), opt("unit_id", integer())}; };

  add(server, pool, "list_warehouses", kListDoc, {session(), opt("coalition", text())}, &list_warehouses);
  add(server, pool, "get_warehouse", kGetDoc, ids(), &get_warehouse);

  std::vector<mcp::Field> props = ids();
  // Goes through the same field table and skips the same three names as set_warehouse_properties,
  // and the two must agree: a field skipped there but offered here would be accepted and then
  // ignored.
  for (const wh::Field& f : wh::FIELDS) {
    const std::string name(f.name);
    if (name == "aircrafts" || name == "weapons" || name == "suppliers") continue;
    // Types are chosen by name, rfind(prefix, 0) == 0 being a test for a leading prefix.
    // operating_level_air becomes an integer and unlimited_fuel a boolean. Whatever is not named
    // falls to number(), as speed and jet_init do, so a new text or boolean field needs a case
    // here.
    mcp::Type t = name == "coalition" ? text()
                  : (name == "size" || name == "periodicity" || name.rfind("operating_level_", 0) == 0) ? integer()
                  : (name.rfind("unlimited_", 0) == 0 || name == "dynamic_spawn" || name == "dynamic_cargo" ||
                     name == "allow_hot_start")
                      ? boolean()
                      : number();
    // data() is handed on as a C string, so a field's name has to end in a null character, as a
    // string literal does.
    props.push_back(opt(f.name.data(), std::move(t)));
  }
  add(server, pool, "set_warehouse_properties", kPropertiesDoc, std::move(props), &set_warehouse_properties);

  std::vector<mcp::Field> inventory = ids();
  inventory.push_back(opt("aircrafts", dict()));
  inventory.push_back(opt("weapons", dict()));
  inventory.push_back(opt("others_amount", integer()));
  add(server, pool, "set_warehouse_inventory", kInventoryDoc, std::move(inventory), &set_warehouse_inventory);

  // The two supplier tools take the same parameters, so one loop registers both, with a fresh list
  // for each because add() moves it away.
  for (auto [name, doc, handler] : {std::tuple{"add_warehouse_supplier", kAddSupplierDoc, &add_warehouse_supplier},
                                    std::tuple{"remove_warehouse_supplier", kRemoveSupplierDoc, &remove_warehouse_supplier}}) {
    std::vector<mcp::Field> f = ids();
    f.push_back(opt("supplier_airdrome_id", integer()));
    f.push_back(opt("supplier_unit_id", integer()));
    add(server, pool, name, doc, std::move(f), handler);
  }
}

}  // namespace wendral::tools::warehouses
