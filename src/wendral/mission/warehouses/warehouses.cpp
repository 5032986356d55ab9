// Warehouses on an open mission, as views over the `warehouses` member's own tree.
#include "wendral/mission/warehouses/warehouses.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "kestrix/table_text.h"
#include "kestrix/terrain.h"
#include "wendral/gamedata/ed_ship_parking_data.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/warehouses/airfield_sides.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/mission/groups/static_shape.h"
#include "wendral/text/log.h"
#include "wendral/text/pyfmt.h"

namespace wendral::warehouses {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// Each row gives a field's public name, the key it is stored under and, for the four fuels, the
// key inside that key's table. So "jet_init" lives at entry["jet_fuel"]["InitFuel"], while "size"
// sits directly under its key. The row order is also the order in which new_entry writes an entry
// and reply_record lists it.
const std::array<Field, 20> FIELDS = {{
    {"coalition", "coalition", ""},
    {"size", "size", ""},
    {"speed", "speed", ""},
    {"periodicity", "periodicity", ""},
    {"unlimited_munitions", "unlimitedMunitions", ""},
    {"unlimited_aircrafts", "unlimitedAircrafts", ""},
    {"unlimited_fuel", "unlimitedFuel", ""},
    {"operating_level_air", "OperatingLevel_Air", ""},
    {"operating_level_fuel", "OperatingLevel_Fuel", ""},
    {"operating_level_equipment", "OperatingLevel_Eqp", ""},
    {"aircrafts", "aircrafts", ""},
    {"weapons", "weapons", ""},
    {"suppliers", "suppliers", ""},
    {"gasoline_init", "gasoline", "InitFuel"},
    {"methanol_mixture_init", "methanol_mixture", "InitFuel"},
    {"diesel_init", "diesel", "InitFuel"},
    {"jet_init", "jet_fuel", "InitFuel"},
    {"dynamic_spawn", "dynamicSpawn", ""},
    {"dynamic_cargo", "dynamicCargo", ""},
    {"allow_hot_start", "allowHotStart", ""},
}};

// Matches the public name exactly, not the stored key, and gives nullptr for an unknown one. The
// calls in stocked_types and spawns dereference the result at once, so the names they pass must
// stay in FIELDS.
const Field* field(std::string_view name) {
  for (const Field& f : FIELDS)
    if (f.name == name) return &f;
  return nullptr;
}

// Tests run from exact names to prefixes to the fuel mark, and what is left over is the three
// flags on the last line. A new field that none of the tests catches would therefore default to
// false.
Value new_value(const Field& f) {
  const std::string_view n = f.name;
  if (n == "coalition") return Value("NEUTRAL");
  if (n == "size") return Value(100);
  if (n == "speed") return Value(16.666666);
  if (n == "periodicity") return Value(30);
  // rfind with position 0 is a starts-with test, so one line covers munitions, aircrafts and fuel.
  if (n.rfind("unlimited_", 0) == 0) return Value(true);
  if (n.rfind("operating_level_", 0) == 0) return Value(10);
  // A table is made on each call, so no two entries share their stock or supplier tables.
  if (n == "aircrafts" || n == "weapons" || n == "suppliers") return Value(Table::make());
  // Returns the bare number; entry_form wraps it as {InitFuel = 100} when it goes into an entry.
  if (!f.fuel.empty()) return Value(100);
  // A new warehouse takes dynamic cargo; spawn and hot start are off.
  return Value(n == "dynamic_cargo");
}

namespace {

// The entry form of one field's value: a fuel as its table holding only InitFuel.
Value entry_form(const Field& f, Value v) {
  // Fields without a fuel key are stored as they are, so callers can pass any field through here.
  if (f.fuel.empty()) return v;
  TableRef t = Table::make();
  t->set(std::string(f.fuel), std::move(v));
  return Value(t);
}

// What an absent key reads as: a new warehouse's value, save that the game reads the three later flags of an
// entry written by a file that predates them as off.
Value absent_value(const Table* entry, const Field& f) {
  // Only an entry whose origin is a file gets the off reading. With no entry, or one of another
  // origin, dynamic_cargo reads as true, and the other two flags are false either way.
  const bool later_flag = f.name == "dynamic_spawn" || f.name == "dynamic_cargo" || f.name == "allow_hot_start";
  if (later_flag && entry && entry->meta().origin == kestrix::Origin::file) return Value(false);
  return new_value(f);
}

}  // namespace

// Sets a value for every field, so a new entry never depends on absent_value. The coalition text
// goes in exactly as given, so callers pass it in its stored form, such as "BLUE" or "NEUTRAL".
TableRef new_entry(const std::string& coalition) {
  TableRef e = Table::make();
  for (const Field& f : FIELDS) e->set(std::string(f.key), entry_form(f, f.name == "coalition" ? Value(coalition) : new_value(f)));
  return e;
}

// The side is first normalised by to_airbase, which can refuse a text it does not know, and then
// put in capitals, so "blue" gives "BLUE".
std::string warehouse_coalition(std::string_view side) {
  std::string s = coalitions::to_airbase(side);
  // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Exactly one of the two ids must be given. resolve dereferences unit_id without a test when
// airdrome_id is empty, so this check has to come before it.
void check_ids(const std::optional<std::int64_t>& airdrome_id, const std::optional<std::int64_t>& unit_id,
               std::string_view label) {
  if (airdrome_id && unit_id) throw WarehouseRefusal(std::string(label) + ": provide airdrome_id OR unit_id, not both.");
  if (!airdrome_id && !unit_id) throw WarehouseRefusal(std::string(label) + ": must provide either airdrome_id or unit_id.");
}

namespace {

// The warehouse coalition of a unit of the group: its side's as the game reads it, NEUTRAL, a new warehouse's, for a
// group under a coalition key the game does not read, a unit of no side.
std::string unit_coalition(const naming::GroupRecord& r) {
  return r.side ? warehouse_coalition(*r.side) : std::string("NEUTRAL");
}

struct FoundUnit {
  std::string coalition;  // unit_coalition
  std::string category;
  kestrix::Unit unit;
};

// Every unit of the mission with that id, in the mission's order.
std::vector<FoundUnit> units_with_id(const kestrix::Mission& m, std::int64_t unit_id) {
  // A mission can hold the same id more than once, so all matches are returned. Callers that need
  // a single unit take the front one, which is the first holder in mission order.
  std::vector<FoundUnit> out;
  for (const naming::GroupRecord& r : naming::all_groups(m))
    for (const kestrix::Unit& u : r.group.units())
      if (u.id() == unit_id) out.push_back(FoundUnit{unit_coalition(r), r.category, u});
  return out;
}

// A unit without a text type gives an empty string, which assert_capable shows as "unknown".
std::string type_of(const kestrix::Unit& u) {
  return kestrix::text_field(*u.node(), "type").value_or("");
}

// Gives nullptr alike for a missing member, a missing key and a value that is not a table. The
// pointer is into the mission's own tree, so writing through it changes the mission even though m
// is const here.
Table* child_table(const kestrix::Mission& m, const char* key) {
  const Value* v = m.warehouses ? m.warehouses->find(key) : nullptr;
  return v ? v->table() : nullptr;
}

// Creates the child table when it is missing or when its key holds something other than a table,
// which is then replaced. The warehouses member itself must already exist.
Table& ensure_child(kestrix::Mission& m, const char* key) {
  if (Table* t = child_table(m, key)) return *t;
  TableRef t = Table::make();
  m.warehouses->set(key, Value(t));
  // The reference stays valid after t goes out of scope because the tree now holds the table too.
  return *t;
}

// False both without a terrain and with a terrain that lists no airfields. In that state ids
// cannot be checked, so opening and saving leave the "airports" table as it is.
bool map_has_airfields(const kestrix::Mission& m) { return m.terrain && !m.terrain->airport_list().empty(); }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// With a duplicated id the first holder decides. An empty result means that no unit has the id,
// not that the unit has no side; that case reads "NEUTRAL".
std::optional<std::string> find_unit_coalition(const kestrix::Mission& m, std::int64_t unit_id) {
  auto found = units_with_id(m, unit_id);
  if (found.empty()) return std::nullopt;
  return found.front().coalition;
}

// Tells two cases apart: nullopt for no such unit, and an empty string for a unit without a name.
std::optional<std::string> find_unit_name(const kestrix::Mission& m, std::int64_t unit_id) {
  auto found = units_with_id(m, unit_id);
  if (found.empty()) return std::nullopt;
  return found.front().unit.name().value_or("");
}

// A missing unit and a nameless one both get the same made-up name, for example "unit_42" for id
// 42.
std::string unit_warehouse_name(const kestrix::Mission& m, std::int64_t unit_id) {
  auto name = find_unit_name(m, unit_id);
  return name && !name->empty() ? *name : "unit_" + std::to_string(unit_id);
}

// Walks the mission once so that many ids can be named without a walk for each. emplace keeps the
// first unit of a repeated id, which agrees with find_unit_name.
UnitNamesById unit_names_by_id(const kestrix::Mission& m) {
  UnitNamesById out;
  for (const naming::GroupRecord& r : naming::all_groups(m))
    for (const kestrix::Unit& u : r.group.units())
      if (auto id = u.id()) out.emplace(*id, u.name().value_or(""));
  return out;
}

// Applies the same naming rule as the overload that takes a mission, with the map standing in for
// the walk.
std::string unit_warehouse_name(const UnitNamesById& names, std::int64_t unit_id) {
  auto it = names.find(unit_id);
  return it != names.end() && !it->second.empty() ? it->second : "unit_" + std::to_string(unit_id);
}

// Only ships and statics can qualify: a ship by having at least one parking place, a static by its
// type. Every other category is refused whatever the type.
bool capable_type(std::string_view category, std::string_view type) {
  if (category == "ship") return ed_ship_parking_data::parking(type) > 0;
  if (category == "static") return static_shape::has_ed_warehouse(type);
  return false;
}

// With a repeated id, one capable holder is enough to pass. If none is capable, the message
// describes the first holder.
void assert_capable(const kestrix::Mission& m, std::int64_t unit_id) {
  auto found = units_with_id(m, unit_id);
  if (found.empty())
    throw WarehouseRefusal("Unit id " + std::to_string(unit_id) +
                           " not found in this mission. Use list_groups to see all unit IDs.");
  for (const FoundUnit& f : found)
    if (capable_type(f.category, type_of(f.unit))) return;
  const FoundUnit& f = found.front();
  const std::string name = f.unit.name().value_or(std::to_string(unit_id));
  const std::string type = type_of(f.unit).empty() ? "unknown" : type_of(f.unit);
  throw WarehouseRefusal("Unit " + std::to_string(unit_id) + " ('" + name + "', type '" + type +
                         "') is not warehouse-capable. Only ships with parking capacity, heliports (FARPs) and "
                         "warehouse statics (Warehouse, Tank, .Ammunition depot ...) have warehouses. Use "
                         "get_warehouse(airdrome_id=...) for airfields.");
}

// Keyed by unit id, while airport_table is keyed by airdrome id. The same number can appear in
// both and mean two different warehouses.
Table* unit_table(const kestrix::Mission& m) { return child_table(m, "warehouses"); }
Table* airport_table(const kestrix::Mission& m) { return child_table(m, "airports"); }

// Hands out a reference to the stored table itself, so changes made through it land in the
// mission. The lookup uses an integer key, the form into which tolerate_on_open rewrites keys that
// are digits held as text.
TableRef unit_entry(const kestrix::Mission& m, std::int64_t unit_id) {
  Table* units = unit_table(m);
  const Value* v = units ? units->find(unit_id) : nullptr;
  const TableRef* t = v ? v->if_table() : nullptr;
  return t ? *t : nullptr;
}

// Finds the warehouse without changing the mission. A stored entry is shared with the tree, while
// a synthesized one belongs only to the Resolution until store attaches it. An unknown airfield or
// a unit that cannot have a warehouse is a WarehouseRefusal; a unit without an entry, when
// synthesize is false, is NotInMission.
Resolution resolve(kestrix::Mission& m, const std::optional<std::int64_t>& airdrome_id,
                   const std::optional<std::int64_t>& unit_id, bool synthesize, const UnitNamesById* names) {
  Resolution r;
  if (airdrome_id) {
    kestrix::Airport* a = airport_of(m, *airdrome_id);
    // An unknown id has two causes that need different advice: here the terrain lists no airfields
    // at all, and below it lists some but not this one.
    if (!a && !map_has_airfields(m))
      throw WarehouseRefusal("Airdrome id " + std::to_string(*airdrome_id) + " not found on this terrain: the shipped "
                             "airfield catalogue holds no airfields for " +
                             (m.terrain ? m.terrain->type().class_name : m.theatre) +
                             ", so its airfield warehouses are kept as the file has them and cannot be addressed here.");
    if (!a)
      throw WarehouseRefusal("Airdrome id " + std::to_string(*airdrome_id) +
                             " not found on this terrain. Use list_warehouses to enumerate valid airdrome IDs.");
    r.warehouse_kind = "airport";
    r.airdrome_id = a->id;
    r.name = a->name;
    r.airport = a;
    // An airfield without an entry still resolves. Its entry stays null, read falls back to
    // defaults and the airport's own coalition, and store makes the table on the first write.
    if (Table* airports = airport_table(m))
      if (const Value* v = airports->find(a->id); v && v->if_table()) r.entry = *v->if_table();
    r.stored = r.entry != nullptr;
    return r;
  }
  const std::int64_t id = *unit_id;
  r.warehouse_kind = "unit";
  r.unit_id = id;
  r.entry = unit_entry(m, id);
  r.stored = r.entry != nullptr;
  if (!r.entry) {
    if (!synthesize)
      throw NotInMission("Unit id " + std::to_string(id) + " has no warehouse entry in this mission.");
    // Must come before new_entry: it throws for an id that no unit holds or whose holders are not
    // capable, so no entry is made up for them.
    assert_capable(m, id);
    r.entry = new_entry(find_unit_coalition(m, id).value_or("NEUTRAL"));
    r.synthesized = true;
  }
  // A caller that resolves many units passes the prebuilt names and saves a mission walk for each
  // one.
  r.name = names ? unit_warehouse_name(*names, id) : unit_warehouse_name(m, id);
  return r;
}

// Attaches the entry to the mission on the first write and does nothing more on later calls,
// because stored is then set. After it, r.entry and the tree refer to one table.
Table& store(kestrix::Mission& m, Resolution& r) {
  if (!r.stored) {
    if (r.airport) {
      // An airfield starts with an empty table, so only the fields that are written get stored and
      // the rest still read as absent. A unit stores its whole synthesized entry instead.
      r.entry = Table::make();
      ensure_child(m, "airports").set(r.airport->id, Value(r.entry));
    } else {
      ensure_child(m, "warehouses").set(*r.unit_id, Value(r.entry));
    }
    r.stored = true;
  }
  return *r.entry;
}

// Tries the stored value, then the airfield's owner for a missing coalition, then absent_value. It
// never writes, so reading a default does not store it.
Value read(const Resolution& r, const Field& f) {
  const Value* v = r.entry ? r.entry->find(std::string(f.key)) : nullptr;
  // A fuel needs both levels. A fuel key that holds no table, or a table without InitFuel, counts
  // as absent and reads as the default.
  if (v && !f.fuel.empty()) v = v->table() ? v->table()->find(std::string(f.fuel)) : nullptr;
  if (v && !v->is_nil()) return *v;
  // Without this, an airfield with no stored coalition would read as "NEUTRAL", a new warehouse's
  // value, whoever owns it on the map.
  if (f.name == "coalition" && r.airport) return Value(r.airport->coalition);
  return absent_value(r.entry.get(), f);
}

// Stores the entry first, so even a synthesized or missing one can be written to. The value is not
// checked here.
void write(kestrix::Mission& m, Resolution& r, const Field& f, Value v) {
  Table& e = store(m, r);
  if (f.fuel.empty()) {
    e.set(std::string(f.key), std::move(v));
    return;
  }
  Value* holder = e.find(std::string(f.key));
  // A fuel key that is missing or holds no table is replaced with a fresh {InitFuel = v}.
  if (!holder || !holder->table()) {
    e.set(std::string(f.key), entry_form(f, std::move(v)));
    return;
  }
  // Only InitFuel is changed, so whatever else the file keeps in the fuel's table survives.
  holder->table()->set(std::string(f.fuel), std::move(v));
}

// Returns the live table of a field such as "weapons" for editing in place. Calling it already
// changes the mission: the entry gets stored, and a missing or non-table value is replaced with an
// empty table.
Table& table_field(kestrix::Mission& m, Resolution& r, const Field& f) {
  Table& e = store(m, r);
  Value* v = e.find(std::string(f.key));
  if (v && v->table()) return *v->table();
  TableRef t = Table::make();
  e.set(std::string(f.key), Value(t));
  return *t;
}

// Recursion turns each table into an object, including one keyed by integers, since keys go in by
// their text form. The table's order is kept by ordered_json.
ordered_json plain_json(const Value& v) {
  if (const Table* t = v.table()) {
    ordered_json out = ordered_json::object();
    for (const kestrix::Entry& e : *t) out[e.key.text_form()] = plain_json(e.value);
    return out;
  }
  switch (v.kind()) {
    case Value::Kind::boolean: return *v.if_boolean();
    case Value::Kind::integer: return *v.if_integer();
    case Value::Kind::real: return *v.if_real();
    case Value::Kind::text: return *v.if_text();
    // Nil and any kind without a case above become JSON null.
    default: return nullptr;
  }
}

// Reports under the public names, with defaults filled in by read and a fuel as a plain number
// rather than its table.
ordered_json reply_record(const Resolution& r) {
  ordered_json out = ordered_json::object();
  for (const Field& f : FIELDS) {
    Value v = read(r, f);
    // Files may store the side in lower or upper case; the reply gives it in capitals so that
    // callers can compare it directly.
    if (f.name == "coalition" && v.if_text()) v = Value(upper(*v.if_text()));
    out[std::string(f.name)] = plain_json(v);
  }
  return out;
}

// Both id keys are present in every record. The one that does not apply is null, so a reader can
// tell the kinds apart without testing for keys.
ordered_json meta_record(const Resolution& r) {
  ordered_json out = ordered_json::object();
  out["warehouse_kind"] = r.warehouse_kind;
  out["airdrome_id"] = r.airdrome_id ? ordered_json(*r.airdrome_id) : ordered_json(nullptr);
  out["unit_id"] = r.unit_id ? ordered_json(*r.unit_id) : ordered_json(nullptr);
  out["name"] = r.name;
  out["synthesized"] = r.synthesized;
  return out;
}

namespace {

// The aircraft types an entry's warehouse stocks, as DynamicSpawn holds them.
void stocked_types(const Resolution& r, DynamicSpawn& spawn) {
  // Unlimited aircraft sets every_type and leaves the list empty, so readers must test the flag
  // before they look at types.
  const Value unlimited = read(r, *field("unlimited_aircrafts"));
  if (unlimited.if_boolean() && *unlimited.if_boolean()) {
    spawn.every_type = true;
    return;
  }
  const Value aircraft = read(r, *field("aircrafts"));
  const Table* categories = aircraft.table();
  if (!categories) return;
  for (const char* category : {"planes", "helicopters"}) {
    const Value* c = categories->find(category);
    if (!c || !c->table()) continue;
    for (const kestrix::Entry& e : *c->table()) {
      const std::string* type = e.key.if_text();
      const Table* stock = e.value.table();
      if (!type || !stock) continue;
      const Value* own_unlimited = stock->find("unlimited");
      const bool endless = own_unlimited && own_unlimited->if_boolean() && *own_unlimited->if_boolean();
      // A type counts as stocked when its own unlimited flag is true or its initial amount is
      // above zero. An amount of 0 with unlimited true is listed, and a missing amount counts as
      // 0.
      if (endless || kestrix::as_number(stock->find("initialAmount")).value_or(0) > 0) spawn.types.push_back(*type);
    }
  }
}

// Anything but a stored or default true means no spawning, including a value that is not a
// boolean.
bool spawns(const Resolution& r) {
  const Value v = read(r, *field("dynamic_spawn"));
  return v.if_boolean() && *v.if_boolean();
}

}  // namespace

// Lists the airfields first, in the terrain's order, then the units in the order of their table.
// Only warehouses with an entry of their own count, so one that exists merely by default never
// appears.
std::vector<DynamicSpawn> dynamic_spawns(const kestrix::Mission& m) {
  std::vector<DynamicSpawn> out;
  if (Table* airports = airport_table(m); airports && m.terrain)
    for (const auto& ap : m.terrain->airport_list()) {
      const Value* v = airports->find(ap->id);
      // Setting only the entry is enough here, because read looks at the airport for the coalition
      // alone and that field is not read through r.
      Resolution r;
      r.entry = v && v->if_table() ? *v->if_table() : nullptr;
      if (!r.entry || !spawns(r)) continue;
      DynamicSpawn spawn{ap->name, ap->id, std::nullopt, "", false, {}};
      try {
        spawn.side = coalitions::to_model(airfield_side(m, *ap));
      } catch (const std::exception&) {
        continue;  // a side no reader knows flies for no side
      }
      stocked_types(r, spawn);
      out.push_back(std::move(spawn));
    }
  Table* units = unit_table(m);
  if (!units) return out;
  // Each unit's group and name, read in one walk once a unit's warehouse spawns.
  std::optional<std::map<std::int64_t, std::pair<const naming::GroupRecord*, std::string>>> holders;
  // holders keeps pointers into this vector, so it is filled once, before the pointers are taken,
  // and must not grow or be reassigned afterwards.
  std::vector<naming::GroupRecord> groups;
  for (const kestrix::Entry& e : *units) {
    const std::int64_t* id = e.key.if_integer();
    Resolution r;
    r.entry = e.value.if_table() ? *e.value.if_table() : nullptr;
    if (!id || !r.entry || !spawns(r)) continue;
    if (!holders) {
      groups = naming::all_groups(m);
      holders.emplace();
      // The first holder of an id wins, the same unit that find_unit_name would give.
      for (const naming::GroupRecord& g : groups)
        for (const kestrix::Unit& u : g.group.units())
          if (auto uid = u.id()) holders->emplace(*uid, std::make_pair(&g, u.name().value_or("")));
    }
    const auto it = holders->find(*id);
    // An entry whose id no unit holds has nowhere to spawn from and is passed over.
    if (it == holders->end()) continue;
    const auto& [g, name] = it->second;
    DynamicSpawn spawn{name.empty() ? "unit_" + std::to_string(*id) : name, std::nullopt, *id, g->coalition, false, {}};
    stocked_types(r, spawn);
    out.push_back(std::move(spawn));
  }
  return out;
}

// ---- upkeep ----

ordered_json DeletionRecord::to_json() const {
  // The warnings stay on the record and do not go into this JSON.
  ordered_json out = ordered_json::object();
  out["warehouses_removed"] = warehouses_removed;
  out["supplier_links_removed"] = supplier_links_removed;
  out["dynamic_templates_unlinked"] = dynamic_templates_unlinked;
  return out;
}

// Adds up the records of several deletions: lists are joined in order, without removing repeats,
// and counts are summed.
DeletionRecord& DeletionRecord::operator+=(const DeletionRecord& other) {
  warehouses_removed.insert(warehouses_removed.end(), other.warehouses_removed.begin(), other.warehouses_removed.end());
  warnings.insert(warnings.end(), other.warnings.begin(), other.warnings.end());
  supplier_links_removed += other.supplier_links_removed;
  dynamic_templates_unlinked += other.dynamic_templates_unlinked;
  return *this;
}

namespace {

// The first unit of the mission holding each id, which its warehouse entry belongs to, with its group's record.
struct Holder {
  // The node's address serves as the unit's identity, since its id and name may be repeated. It
  // owns nothing and is valid only while the unit's table lives.
  const kestrix::Table* unit;
  std::string side_key;
  std::string name;
  std::string group;
};
// emplace ignores later units with the same id, which is what makes the holder the first one in
// mission order.
std::unordered_map<std::int64_t, Holder> first_holders(const kestrix::Mission& m) {
  std::unordered_map<std::int64_t, Holder> out;
  for (const naming::GroupRecord& r : naming::all_groups(m))
    for (const kestrix::Unit& u : r.group.units())
      if (auto id = u.id())
        out.emplace(*id, Holder{u.node().get(), r.coalition, u.name().value_or(""), r.group.name().value_or("")});
  return out;
}

// Takes out the supplier links of type "warehouses" naming one of the units; returns how many.
std::int64_t drop_supplier_links(Table& entry, const std::set<std::int64_t>& units) {
  Value* s = entry.find("suppliers");
  Table* suppliers = s ? s->table() : nullptr;
  if (!suppliers) return 0;
  // Keys are collected first and erased after the loop, so that the table does not change while it
  // is being walked.
  std::vector<kestrix::Key> gone;
  for (const kestrix::Entry& link : *suppliers) {
    const Table* t = link.value.table();
    if (!t) continue;
    const Value* type = t->find("type");
    // Only links to unit warehouses are considered. A link of type "airports" with the same number
    // names an airfield and must stay.
    if (!type || !type->if_text() || *type->if_text() != "warehouses") continue;
    if (units.count(kestrix::whole_number(t->find("Id")).value_or(-1))) gone.push_back(link.key);
  }
  for (const kestrix::Key& k : gone) suppliers->erase(k);
  return static_cast<std::int64_t>(gone.size());
}

// Clears every aircraft entry's dynamic-spawn template link to the group; returns how many.
std::int64_t unlink_templates(Table& entry, std::int64_t group_id) {
  Value* a = entry.find("aircrafts");
  Table* aircrafts = a ? a->table() : nullptr;
  if (!aircrafts) return 0;
  std::int64_t n = 0;
  for (const char* category : {"planes", "helicopters"}) {
    Value* c = aircrafts->find(category);
    if (!c || !c->table()) continue;
    for (std::size_t i = 0; i < c->table()->size(); ++i) {
      Table* aircraft = c->table()->value_at(i).table();
      if (!aircraft) continue;
      // A missing or non-numeric link gives an empty optional, which equals no id, so such
      // aircraft are left alone. A matching link is set to 0, not erased.
      if (kestrix::whole_number(aircraft->find("linkDynTempl")) == group_id) {
        aircraft->set("linkDynTempl", Value(0));
        ++n;
      }
    }
  }
  return n;
}

}  // namespace

// Works out which ids truly belong to the group, erases their entries, then sweeps the remaining
// warehouses for links to them. For a group with units 7 and 8, where another group's unit holds 8
// first, entry 7 and the links to it go, while 8 stays with a warning if it has an entry.
DeletionRecord remove_for_deleted_group(kestrix::Mission& m, const kestrix::Group& group) {
  DeletionRecord rec;
  // An id another group's unit holds first is that unit's warehouse: its entry and the links to it stay.
  std::set<std::int64_t> units;
  std::unordered_map<std::int64_t, Holder> firsts;
  Table* unit_entries = unit_table(m);
  const std::vector<kestrix::Unit> members = group.units();
  for (const kestrix::Unit& u : members) {
    const std::optional<std::int64_t> id = u.id();
    if (!id) continue;
    // The mission walk is put off until a unit with an id turns up.
    if (firsts.empty()) firsts = first_holders(m);
    const auto first = firsts.find(*id);
    // Compares node addresses, not ids: the id belongs elsewhere only if its first holder is none
    // of this group's own units. An id found nowhere in the mission counts as the group's own.
    const bool others = first != firsts.end() && std::none_of(members.begin(), members.end(), [&](const kestrix::Unit& own) {
      return own.node().get() == first->second.unit;
    });
    if (!others) {
      units.insert(*id);
    } else if (unit_entries && unit_entries->find(*id) && !units.count(*id)) {
      rec.warnings.push_back("The warehouse entry of unit id " + std::to_string(*id) + " stays: it belongs to " +
                             pyfmt::repr(first->second.name) + " (group " + pyfmt::repr(first->second.group) +
                             "), the first unit of the mission holding that id, which " +
                             pyfmt::repr(u.name().value_or("")) + " of this group holds too.");
    }
  }
  const std::int64_t group_id = group.id().value_or(-1);
  if (unit_entries)
    for (std::int64_t id : units)
      if (unit_entries->erase(id)) rec.warehouses_removed.push_back(id);
  // The tables are gathered only after the entries above are erased, so no pointer here refers to
  // a removed entry.
  std::vector<Table*> holders;
  if (Table* airports = airport_table(m))
    for (std::size_t i = 0; i < airports->size(); ++i)
      if (Table* t = airports->value_at(i).table()) holders.push_back(t);
  if (unit_entries)
    for (std::size_t i = 0; i < unit_entries->size(); ++i)
      if (Table* t = unit_entries->value_at(i).table()) holders.push_back(t);
  for (Table* h : holders) {
    rec.supplier_links_removed += drop_supplier_links(*h, units);
    rec.dynamic_templates_unlinked += unlink_templates(*h, group_id);
  }
  return rec;
}

// Leaves an existing entry untouched, so repeated calls do no harm to edited stock. The unit
// should already be in the mission, because its side is looked up there and falls back to
// "NEUTRAL". Whether the type can have a warehouse is not checked here.
void add_for_placed_unit(kestrix::Mission& m, std::int64_t unit_id) {
  if (unit_entry(m, unit_id)) return;
  ensure_child(m, "warehouses").set(unit_id, Value(new_entry(find_unit_coalition(m, unit_id).value_or("NEUTRAL"))));
}

namespace {

// The side an entry's stored coalition reads as ("blue", "red", "neutral"), or none.
std::optional<std::string> entry_side(const Table& entry) {
  // A missing coalition and one that to_airbase refuses both give none. A caller that must tell
  // them apart reads the text itself, as sides_apart does.
  const std::optional<std::string> text = kestrix::text_field(entry, "coalition");
  if (!text) return std::nullopt;
  try {
    return coalitions::to_airbase(*text);
  } catch (const coalitions::CoalitionRefusal&) {
    return std::nullopt;
  }
}

}  // namespace

// Lists the units of the country that are the first holder of their id, so an entry shared through
// a repeated id is claimed once. The warehouses table is not consulted; ids without an entry are
// listed too, and move_entries skips them.
std::vector<OwnedEntry> entries_of_country(const kestrix::Mission& m, const kestrix::Country& country) {
  std::vector<OwnedEntry> out;
  const auto holders = first_holders(m);
  for (std::string_view category : kestrix::GROUP_CATEGORIES)
    for (const kestrix::Group& g : country.groups(category))
      for (const kestrix::Unit& u : g.units()) {
        const std::optional<std::int64_t> id = u.id();
        if (!id) continue;
        const auto holder = holders.find(*id);
        if (holder != holders.end() && holder->second.unit == u.node().get())
          out.push_back(OwnedEntry{*id, u.name().value_or("")});
      }
  return out;
}

// Rewrites the stored coalition of the given entries to the new side and reports old and new text
// for each change. Entries that are missing, have no coalition text or already stand on that side
// are left alone and not reported.
std::vector<MovedEntry> move_entries(kestrix::Mission& m, const std::vector<OwnedEntry>& owned, std::string_view side) {
  std::vector<MovedEntry> out;
  Table* units = unit_table(m);
  if (!units) return out;
  const std::string target = coalitions::to_airbase(side);
  for (const OwnedEntry& o : owned) {
    Value* held = units->find(o.unit_id);
    Table* entry = held ? held->table() : nullptr;
    const std::optional<std::string> stored = entry ? kestrix::text_field(*entry, "coalition") : std::nullopt;
    if (!stored) continue;
    const std::optional<std::string> was = entry_side(*entry);
    // An unreadable stored side gives an empty optional, which differs from any target, so such an
    // entry is rewritten as well.
    if (was == target) continue;
    // Keeps the case style of the stored text: "RED" moving to blue becomes "BLUE", while "red",
    // having no capital, gets the to_model form.
    const bool lower = std::none_of(stored->begin(), stored->end(),
                                    [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
    const std::string now = lower ? coalitions::to_model(target) : warehouse_coalition(target);
    entry->set("coalition", Value(now));
    out.push_back(MovedEntry{o.unit_id, o.name, *stored, now});
  }
  return out;
}

// Only reports and changes nothing. It compares each unit entry's stored side with the side of the
// first unit holding that id.
std::vector<std::string> sides_apart(const kestrix::Mission& m) {
  std::vector<std::string> out;
  const Table* units = unit_table(m);
  if (!units || units->empty()) return out;
  const auto holders = first_holders(m);
  for (const kestrix::Entry& e : *units) {
    const std::int64_t* id = e.key.if_integer();
    const Table* entry = e.value.table();
    if (!id || !entry) continue;
    const auto holder = holders.find(*id);
    // Entries of no unit are left to entries_of_no_unit, and units under a coalition key that is
    // no side have nothing to compare with.
    if (holder == holders.end() || !coalitions::is_side_key(holder->second.side_key)) continue;
    const std::optional<std::string> text = kestrix::text_field(*entry, "coalition");
    if (!text) continue;
    const std::optional<std::string> stored = entry_side(*entry);
    const std::string own = coalitions::to_airbase(holder->second.side_key);
    // An unreadable coalition also differs from own, so it is reported, with the stored text
    // quoted in the message.
    if (stored == own) continue;
    out.push_back("The warehouse entry of unit " + std::to_string(*id) + " (" + pyfmt::repr(holder->second.name) +
                  ") is stored " +
                  (stored ? "for " + *stored
                          : "under coalition " + pyfmt::repr(*text) + ", which DCS reads as no side,") +
                  " while its unit stands on " + own +
                  ", as the Mission Editor's own files hold some; set_country_coalition moves the entries of a "
                  "country's units with it.");
  }
  return out;
}

// The name quoted here follows the fallback of unit_warehouse_name, so the message and the lists
// agree.
std::string of_no_unit(std::int64_t unit_id) {
  const std::string id = std::to_string(unit_id);
  return "The warehouse entry of unit " + id + " is one of no unit: the mission holds no unit with id " + id +
         ", so DCS gives the entry to no one. It is kept as the file holds it, under the name 'unit_" + id + "'.";
}

// Checks only integer keys with a table value, against the ids of all units in the mission.
std::vector<std::string> entries_of_no_unit(const kestrix::Mission& m) {
  std::vector<std::string> out;
  const Table* units = unit_table(m);
  if (!units || units->empty()) return out;
  const auto holders = first_holders(m);
  for (const kestrix::Entry& e : *units)
    if (const std::int64_t* id = e.key.if_integer(); id && e.value.table() && !holders.count(*id))
      out.push_back(of_no_unit(*id));
  return out;
}

namespace {

// A warehouse as a supplier link names it: its table ("airports" or "warehouses") and its id.
using Place = std::pair<std::string, std::int64_t>;

// An airfield's name is added only when the terrain knows the id; a unit always gets one, if need
// be the "unit_" fallback.
std::string place_text(const kestrix::Mission& m, const UnitNamesById& names, const Place& p) {
  if (p.first == "airports") {
    const kestrix::Airport* a = airport_of(m, p.second);
    return "airdrome_id " + std::to_string(p.second) + (a ? " (" + pyfmt::repr(a->name) + ")" : "");
  }
  return "unit_id " + std::to_string(p.second) + " (" + pyfmt::repr(unit_warehouse_name(names, p.second)) + ")";
}

}  // namespace

// Gathers the warehouses as numbered places, turns supplier links into edges between those
// numbers, finds the loops and words one message for each. If A names B as supplier and B names A,
// they form one loop of two. The mission is not changed.
std::vector<std::string> supply_loops(const kestrix::Mission& m) {
  // The warehouses in the member's order, airfields first, each with the places its supplier links name.
  std::vector<Place> places;
  // Pairing the table's name with the id keeps airfield 12 and unit 12 apart.
  std::map<Place, std::size_t> index;
  std::vector<std::vector<Place>> links;
  for (const char* kind : {"airports", "warehouses"}) {
    const Table* table = kind[0] == 'a' ? airport_table(m) : unit_table(m);
    if (!table) continue;
    for (const kestrix::Entry& e : *table) {
      const std::int64_t* id = e.key.if_integer();
      const Table* entry = e.value.table();
      // emplace must stay the last test, so that a skipped row never takes a number. The size
      // taken before the push_back below is exactly the position the new place gets, which keeps
      // index, places and links in step.
      if (!id || !entry || !index.emplace(Place{kind, *id}, places.size()).second) continue;
      places.push_back({kind, *id});
      links.emplace_back();
      const Table* suppliers = kestrix::child_table(entry, "suppliers");
      if (!suppliers) continue;
      for (const kestrix::Entry& link : *suppliers) {
        const Table* t = link.value.table();
        const std::optional<std::string> type = t ? kestrix::text_field(*t, "type") : std::nullopt;
        const std::optional<std::int64_t> to = t ? kestrix::whole_number(t->find("Id")) : std::nullopt;
        // Links are kept by name for now, since the warehouse they point to may come later in the
        // walk.
        if (type && to && (*type == "airports" || *type == "warehouses")) links.back().push_back({*type, *to});
      }
    }
  }
  // The loops are the strongly connected parts of the links (Tarjan's search, with a stack of its own, so that a
  // loop of any length is walked without the call stack), each of two or more warehouses, or one that supplies
  // itself.
  const std::size_t n = places.size(), unseen = static_cast<std::size_t>(-1);
  // Links are resolved to numbers once every place is known; a link to a warehouse without an
  // entry is dropped, as it cannot lead back. own marks a direct self link, which the size of a
  // part alone would not show.
  std::vector<std::vector<std::size_t>> next(n);
  std::vector<bool> own(n, false);
  for (std::size_t i = 0; i < n; ++i)
    for (const Place& p : links[i])
      if (auto it = index.find(p); it != index.end()) {
        next[i].push_back(it->second);
        if (it->second == i) own[i] = true;
      }
  // order is the number of the first visit, low the smallest visit number found to be reachable
  // among places still on the stack, and stack the visited places not yet given to a part. With
  // links 0 to 1 and 1 to 0, low becomes 0 for both, so they come off the stack together when 0
  // finishes.
  std::vector<std::size_t> order(n, unseen), low(n, 0), stack;
  std::vector<bool> on_stack(n, false);
  std::vector<std::vector<std::size_t>> loops;
  std::size_t counter = 0;
  for (std::size_t root = 0; root < n; ++root) {
    if (order[root] != unseen) continue;
    std::vector<std::pair<std::size_t, std::size_t>> walk{{root, 0}};  // a place and its next link to follow
    order[root] = low[root] = counter++;
    stack.push_back(root);
    on_stack[root] = true;
    while (!walk.empty()) {
      // at and k refer into walk, and the push_back below may move its storage, so nothing may use
      // them after that push in the same pass.
      auto& [at, k] = walk.back();
      if (k < next[at].size()) {
        const std::size_t to = next[at][k++];
        if (order[to] == unseen) {
          order[to] = low[to] = counter++;
          stack.push_back(to);
          on_stack[to] = true;
          walk.push_back({to, 0});
        } else if (on_stack[to]) {
          low[at] = std::min(low[at], order[to]);
        }
        continue;
      }
      // Copied before pop_back, which ends the life of the element that at refers to.
      const std::size_t done = at;
      walk.pop_back();
      // Passes the result up to the place that led here, the step a recursive search would do on
      // return.
      if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
      // A lower low means that an earlier place is in the same part; the places stay on the stack
      // until that one finishes.
      if (low[done] != order[done]) continue;
      std::vector<std::size_t> part;
      std::size_t taken;
      do {
        taken = stack.back();
        stack.pop_back();
        on_stack[taken] = false;
        part.push_back(taken);
      } while (taken != done);
      // A part of one place is no loop unless the place links to itself.
      if (part.size() > 1 || own[done]) loops.push_back(std::move(part));
    }
  }
  // The search yields members and loops in its own order. Sorting by number brings back the
  // member's order, airfields first, so the messages come out the same for the same data.
  for (auto& loop : loops) std::sort(loop.begin(), loop.end());
  std::sort(loops.begin(), loops.end());
  std::vector<std::string> out;
  // Names need a walk over the whole mission, so they are built only when there is a loop to
  // report.
  if (loops.empty()) return out;
  const UnitNamesById names = unit_names_by_id(m);
  // Keeps a message short: a loop of 7 names the first five places and then says "2 more".
  constexpr std::size_t NAMED = 5;
  for (const auto& loop : loops) {
    if (loop.size() == 1) {
      out.push_back("The warehouse of " + place_text(m, names, places[loop[0]]) +
                    " is its own supplier. It is kept as the file holds it; remove_warehouse_supplier takes the link "
                    "out.");
      continue;
    }
    std::vector<std::string> named;
    for (std::size_t i = 0; i < loop.size() && i < NAMED; ++i) named.push_back(place_text(m, names, places[loop[i]]));
    if (loop.size() > NAMED) named.push_back(std::to_string(loop.size() - NAMED) + " more");
    out.push_back(std::to_string(loop.size()) +
                  " warehouses supply each other in a loop, the suppliers of each leading back to it: " +
                  pyfmt::and_list(named) +
                  ". It is kept as the file holds it; remove_warehouse_supplier takes a link of it out.");
  }
  return out;
}

// ---- save and open ----

TableRef saved_member(const kestrix::Mission& m) {
  TableRef out = m.warehouses ? m.warehouses->clone() : Table::make();
  if (map_has_airfields(m)) {
    const Value* a = out->find("airports");
    TableRef old = a && a->if_table() ? *a->if_table() : Table::make();
    // The airfields go into a fresh table in id order, filled from the terrain's list, so an old
    // key that matches no airfield of the terrain is not carried over.
    TableRef airports = Table::make();
    std::vector<const kestrix::Airport*> list;
    for (const auto& ap : m.terrain->airport_list()) list.push_back(ap.get());
    std::sort(list.begin(), list.end(), [](auto* x, auto* y) { return x->id < y->id; });
    for (const kestrix::Airport* ap : list) {
      const Value* e = old->find(ap->id);
      TableRef entry = e && e->if_table() ? *e->if_table() : Table::make();
      // Complete the entry: a missing field takes a new warehouse's value, a coalition the map's owner.
      for (const Field& f : FIELDS) {
        Value* held = entry->find(std::string(f.key));
        // A fuel table that is present gets only its missing InitFuel; its other contents stay.
        if (!f.fuel.empty() && held && held->table()) {
          if (!held->table()->contains(std::string(f.fuel))) held->table()->set(std::string(f.fuel), new_value(f));
          continue;
        }
        // Any value already there is kept, including a fuel key that holds something other than a
        // table.
        if (held) continue;
        // Goes through absent_value and not new_value, so the saved entry says what read already
        // reported: in an entry from a file, a missing dynamicCargo is written as false.
        entry->set(std::string(f.key),
                   entry_form(f, f.name == "coalition" ? Value(ap->coalition) : absent_value(entry.get(), f)));
      }
      airports->set(ap->id, Value(entry));
    }
    out->set("airports", Value(airports));
  }
  // Every capable unit without an entry gets its default, as the editor gives one.
  TableRef units;
  // units stays null when the clone has no such table, and one is made below only once a capable
  // unit needs it.
  if (const Value* w = out->find("warehouses"); w && w->if_table()) units = *w->if_table();
  for (const naming::GroupRecord& r : naming::all_groups(m)) {
    if (r.category != "ship" && r.category != "static") continue;
    for (const kestrix::Unit& u : r.group.units()) {
      auto id = u.id();
      if (!id || !capable_type(r.category, type_of(u))) continue;
      if (!units) {
        units = Table::make();
        out->set("warehouses", Value(units));
      }
      // An existing entry is never overwritten, and with a repeated id the first capable unit
      // supplies the side.
      if (!units->contains(*id)) units->set(*id, Value(new_entry(unit_coalition(r))));
    }
  }
  return out;
}

// Adapts the opened data in place: drops airfield entries that the terrain does not know, then
// turns unit keys held as text into integers. Without a known airfield list the first step is
// skipped, so that entries are not dropped for want of a catalogue.
void tolerate_on_open(kestrix::Mission& m) {
  if (!m.warehouses) return;
  if (Table* airports = airport_table(m); airports && map_has_airfields(m)) {
    std::vector<kestrix::Key> stale;
    for (const kestrix::Entry& e : *airports) {
      const std::int64_t* id = e.key.if_integer();
      // A key that is not an integer can match no airfield and is dropped along with the unknown
      // ids.
      if (id && airport_of(m, *id)) continue;
      stale.push_back(e.key);
      const std::string shown = e.key.if_text() ? pyfmt::repr(*e.key.if_text()) : e.key.text_form();
      log::warning("wendral",
                   "Warehouse data references airport id {}, which is absent from the current {} terrain table; "
                   "skipping it. This mission likely predates a terrain/map update -- re-save it in the DCS "
                   "Mission Editor to migrate it to the current airport numbering.",
                   shown, m.terrain->type().class_name);
    }
    for (const kestrix::Key& k : stale) airports->erase(k);
  }
  if (Table* units = unit_table(m)) {
    // New keys are collected first, because changing the table inside the loop would disturb the
    // walk.
    std::vector<std::pair<kestrix::Key, std::int64_t>> rekey;
    for (const kestrix::Entry& e : *units) {
      const std::string* text = e.key.if_text();
      if (!text) continue;
      std::string digits(*text);
      // For a text of blanks only, the search gives npos and the whole string is erased, so it
      // falls to the empty test below.
      digits.erase(0, digits.find_first_not_of(" \t"));
      digits.erase(digits.find_last_not_of(" \t") + 1);
      // At most 18 digits are accepted, which fits a signed 64-bit integer, so stoll cannot
      // overflow. " 42 " becomes 42, while "-3" and "4a" keep their text keys.
      if (digits.empty() || digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) continue;
      rekey.emplace_back(e.key, std::stoll(digits));
    }
    for (auto& [key, id] : rekey) {
      // The value is copied out before the erase, since find points into the table. If the integer
      // key exists as well, the value from the text key takes its place.
      Value v = *units->find(key);
      units->erase(key);
      units->set(id, std::move(v));
    }
  }
}

// Carries the stored side of each airfield over to the terrain's airport objects, whose coalition
// read and saved_member use when an entry has none.
void airfield_sides_on_open(kestrix::Mission& m) {
  if (!m.warehouses || !map_has_airfields(m)) return;
  Table* airports = airport_table(m);
  if (!airports) return;
  for (const kestrix::Entry& e : *airports) {
    const std::int64_t* id = e.key.if_integer();
    const Table* entry = e.value.table();
    if (!id || !entry) continue;
    kestrix::Airport* airport = airport_of(m, *id);
    const Value* side = entry->find("coalition");
    // The result is not looked at, so whatever it reports for one airfield, the loop goes on to
    // the next.
    if (airport && side && side->if_text()) (void)airport->set_coalition(*side->if_text());
  }
}

}  // namespace wendral::warehouses
