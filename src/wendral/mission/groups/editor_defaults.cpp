// The editor's defaults as data (fuel, cargo mass, default ammunition, waypoint panels) and its save rules.
#include "wendral/mission/groups/editor_defaults.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/mission/groups/aircraft_defaults.h"
#include "wendral/mission/groups/static_shape.h"
#include "wendral/mission/groups/static_ties.h"
#include "wendral/mission/open/route_spans.h"
#include "wendral/text/pyfmt.h"

namespace wendral::editor_defaults {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using json = nlohmann::ordered_json;

namespace {

// The test for an object comes first so that callers can chain lookups through data of any shape:
// a record that is no object, or lacks the key, gives null. The pointer leads into the record
// itself and lives no longer than it does.
const json* member(const json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(std::string(key));
  return it == record.end() ? nullptr : &*it;
}

// One table of the editor's defaults, read alone (a save's first waypoint list need not parse the ammunition).
const json* editor_table(std::string_view name) {
  // A table the snapshot cannot give reads as null instead of stopping a save, so the callers
  // treat it as a table that lists no type.
  try {
    return &snapshot::literal("ed_editor_defaults_data", name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A plain search from the front of the list. Entries that are not text are passed over, and a list
// that is absent or no array holds no type.
bool listed(std::string_view list, std::string_view type_id) {
  const json* l = editor_table(list);
  if (!l || !l->is_array()) return false;
  return std::any_of(l->begin(), l->end(), [&](const json& t) { return t.is_string() && t.get<std::string>() == type_id; });
}

// A JSON tree as a Lua tree: keys of digits become whole-number keys, as the game writes the ammo tables.
Value tree_of(const json& j) {
  // Each object becomes a fresh table, filled by calling tree_of again on every value, so nothing
  // in the result points back into the JSON.
  if (j.is_object()) {
    TableRef t = Table::make();
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      // At most 17 digits pass, which keeps stoll within 64 bits. "12" becomes the key 12, while
      // "-1", "1.5" and the empty key stay text.
      const bool digits = !k.empty() && k.size() < 18 && std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (digits) t->set(kestrix::Key(static_cast<std::int64_t>(std::stoll(k))), tree_of(it.value()));
      else t->set(kestrix::Key(k), tree_of(it.value()));
    }
    return Value(t);
  }
  if (j.is_boolean()) return Value(j.get<bool>());
  // Integers are asked for before numbers in general, since is_number is true of both and would
  // turn 5 into the real 5.0.
  if (j.is_number_integer()) return Value(j.get<std::int64_t>());
  if (j.is_number()) return Value(j.get<double>());
  if (j.is_string()) return Value(j.get<std::string>());
  // Null and arrays have no case above, so both give an empty Value.
  return Value();
}

// Null goes in and comes out, so calls can be nested along a path: a step that is missing, or is
// no table, makes the whole path null.
Table* table_at(Table* t, const kestrix::Key& key) {
  if (!t) return nullptr;
  Value* v = t->find(key);
  return v ? v->table() : nullptr;
}

// Every group table of the given categories in a mission table (the one being written, or the file's), with its
// category.
template <typename F>
void each_group(const Table& mission, std::initializer_list<std::string_view> categories, F&& f) {
  using kestrix::child_table;
  // Walks side, country, category and group, skipping any level that is missing. The mission is
  // const but its groups reach the callback as changeable tables, so a caller that walks the
  // file's own mission must only read them. A callback may change a group's keys, but not add or
  // remove groups in the lists being walked.
  Table* sides = child_table(&mission, "coalition");
  if (!sides) return;
  for (const auto& side : *sides)
    if (Table* countries = child_table(side.value.table(), "country"))
      for (const auto& c : *countries)
        for (std::string_view category : categories)
          if (Table* groups = child_table(child_table(c.value.table(), category), "group"))
            for (const auto& g : *groups)
              if (Table* group = g.value.table()) f(*group, category);
}

// These three lists view string literals, so a category taken from one can be kept after the walk,
// as unit_headings does in its map keys.
const std::initializer_list<std::string_view> FLIGHTS = {"plane", "helicopter"};
const std::initializer_list<std::string_view> MOVING = {"plane", "helicopter", "vehicle", "ship"};
const std::initializer_list<std::string_view> ALL = {"plane", "helicopter", "vehicle", "ship", "static"};

bool from_file(const Table& t) { return t.meta().origin == kestrix::Origin::file; }

// Asking value() of JSON that is no object throws, hence the test before it. A mark that was never
// set reads as false.
bool marked(const Table& t, const char* mark) {
  const auto& data = t.meta().data;
  return data.is_object() && data.value(mark, false);
}

// Lua lists count from 1, so key 1 holds what the comments here call waypoint 0.
Table* first_point(Table& group) { return table_at(table_at(table_at(&group, "route"), "points"), 1); }

}  // namespace

// A row whose max is missing or no number counts like a type without a row: both fall through to
// fuel_max.
std::optional<Value> editor_fuel(std::string_view type_id, const Value& fuel_max) {
  const json* row = nullptr;
  try {
    if (const json* table = member(snapshot::document("ed_fuel_data"), "FUEL")) row = member(*table, type_id);
  } catch (const std::exception&) {
    row = nullptr;
  }
  const json* max = row ? member(*row, "max") : nullptr;
  if (max && max->is_number()) {
    const json* ratio = member(*row, "ratio");
    // A row without a numeric ratio counts as ratio 1. A max of 5000 with ratio 0.5 gives the
    // integer 2500; a max of 4901 gives the real 2450.5.
    const double amount = max->get<double>() * (ratio && ratio->is_number() ? ratio->get<double>() : 1.0);
    // Below 9e15 a double still holds every whole number exactly, so the cast to an integer loses
    // nothing. Larger or infinite amounts stay real.
    if (std::isfinite(amount) && amount == std::floor(amount) && std::fabs(amount) < 9e15)
      return Value(static_cast<std::int64_t>(amount));
    return Value(amount);
  }
  // The caller's value is returned in the kind it came in, integer or real. Zero, a negative
  // number or no number gives nothing.
  if (auto i = fuel_max.if_integer(); i && *i > 0) return fuel_max;
  if (auto d = fuel_max.if_real(); d && *d > 0) return fuel_max;
  return std::nullopt;
}

std::optional<std::int64_t> cargo_mass(std::string_view type_id) {
  const json* table = editor_table("CARGO_MASS");
  const json* mass = table ? member(*table, type_id) : nullptr;
  // Only a mass stored as an integer counts; with a real one the type is treated as unlisted, and
  // new_cargo_mass gives its fallback.
  if (!mass || !mass->is_number_integer()) return std::nullopt;
  return mass->get<std::int64_t>();
}

std::int64_t new_cargo_mass(std::string_view type_id) { return cargo_mass(type_id).value_or(CARGO_MASS_UNLISTED); }

TableRef default_ammo(std::string_view vehicle_type) {
  const json* table = editor_table("VEHICLE_DEFAULT_AMMO");
  const json* tree = table ? member(*table, vehicle_type) : nullptr;
  if (!tree || !tree->is_object()) return nullptr;
  // tree_of turns an object into a table, so the is_object test above is what allows the
  // dereference here. The tree is built anew on each call, so the caller may change it.
  return *tree_of(*tree).if_table();
}

TableRef editor_waypoint_properties(std::string_view aircraft_type) {
  TableRef out;
  // The two lists are asked separately: a type in both gets the five panel keys and addopt, a type
  // in the second alone gets only addopt, and a type in neither gets null.
  if (listed("WAYPOINT_PANEL", aircraft_type)) {
    out = Table::make();
    for (const auto& [k, v] : {std::pair{"vnav", 1}, {"scale", 0}, {"steer", 2}, {"angle", 0}, {"vangle", 0}})
      out->set(k, Value(std::int64_t{v}));
  }
  if (listed("WAYPOINT_CUSTOM_PANEL", aircraft_type)) {
    if (!out) out = Table::make();
    out->set("addopt", Value(Table::make()));
  }
  return out;
}

void flight_group_keys(model_rules::SaveContext& ctx) {
  each_group(ctx.table, FLIGHTS, [](Table& group, std::string_view) {
    // Must come before any key is set, or a flight read from a file would gain keys it never
    // stored. The contains tests below likewise leave alone what a builder already chose.
    if (from_file(group)) return;
    if (!group.contains("dynSpawnTemplate")) group.set("dynSpawnTemplate", Value(false));
    bool flown = false;
    if (Table* units = table_at(&group, "units"))
      for (const auto& u : *units) {
        const std::string skill = kestrix::text_field(u.value.table(), "skill").value_or("");
        // One flown unit is enough for the whole group. A unit without a skill reads as empty text
        // and does not count.
        flown = flown || skill == "Client" || skill == "Player";
      }
    if (!flown) return;
    if (!group.contains("DTC")) group.set("DTC", Value(Table::make()));
    if (!group.contains("uncontrollable")) group.set("uncontrollable", Value(false));
  });
}

void unit_start_values(model_rules::SaveContext& ctx) {
  // Flights read from a file are included, and a unit's own values are overwritten. A key the
  // point lacks leaves the unit's value as it is.
  each_group(ctx.table, FLIGHTS, [](Table& group, std::string_view) {
    Table* point = first_point(group);
    Table* units = table_at(&group, "units");
    if (!point || !units) return;
    for (const auto& u : *units)
      if (Table* unit = u.value.table())
        for (const char* key : {"speed", "alt", "alt_type"})
          if (const Value* v = point->find(key)) unit->set(key, *v);
  });
}

void datalinks(model_rules::SaveContext& ctx) {
  each_group(ctx.table, FLIGHTS, [](Table& group, std::string_view) {
    Table* units = table_at(&group, "units");
    if (!marked(group, EDS_DATALINKS) || !units) return;
    const std::vector<TableRef> ordered = aircraft_defaults::ordered_units(group);
    // The ids of the whole flight are gathered before any table is made, since each unit's tables
    // are built from all of them. A unit without a unitId still adds an empty Value, so that ids
    // and units share their indexes.
    std::vector<Value> ids;
    for (const TableRef& u : ordered) ids.push_back(u->find("unitId") ? *u->find("unitId") : Value());
    // Positions are passed counting from 1: the unit at index 2 is asked for as number 3. Where
    // null comes back, the unit keeps the datalinks it has.
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      TableRef made = aircraft_defaults::default_datalinks(kestrix::text_field(ordered[i].get(), "type").value_or(""),
                                                           static_cast<std::int64_t>(i + 1), ids);
      if (made) ordered[i]->set("datalinks", Value(made));
    }
  });
}

TableRef new_waypoint_properties(const Table& group) {
  const std::vector<TableRef> units = aircraft_defaults::ordered_units(group);
  // The lead is the first unit in the order of ordered_units. Null stands both for a flight
  // without units and for a type without a panel, so a caller that must tell them apart has to
  // check the units itself.
  if (units.empty()) return nullptr;
  return editor_waypoint_properties(kestrix::text_field(units.front().get(), "type").value_or(""));
}

void waypoint_properties(model_rules::SaveContext& ctx) {
  each_group(ctx.table, FLIGHTS, [](Table& group, std::string_view) {
    Table* points = table_at(table_at(&group, "route"), "points");
    // The test for units is needed because null from new_waypoint_properties means "erase" below:
    // without it, a flight that has no units would lose the properties of its new waypoints.
    if (!points || points->empty() || aircraft_defaults::ordered_units(group).empty()) return;
    const TableRef made = new_waypoint_properties(group);
    for (const auto& p : *points) {
      Table* point = p.value.table();
      if (!point || from_file(*point) || marked(*point, FILE_PROPERTIES)) continue;
      // Each waypoint gets its own clone; sharing one table would let a later change to one
      // waypoint show in all of them.
      if (made) point->set("properties", Value(made->clone()));
      else point->erase("properties");
    }
  });
}

void waypoint_names(model_rules::SaveContext& ctx) {
  each_group(ctx.table, {"plane", "helicopter", "vehicle", "ship"}, [](Table& group, std::string_view) {
    Table* points = table_at(table_at(&group, "route"), "points");
    if (!points) return;
    for (const auto& p : *points) {
      Table* point = p.value.table();
      if (!point || from_file(*point) || marked(*point, NAME_KEY)) continue;
      // Only a name that is text and empty is dropped; a missing name or one of another kind is
      // left alone.
      if (const Value* name = point->find("name"); name && name->if_text() && name->if_text()->empty())
        point->erase("name");
    }
  });
}

void group_position(model_rules::SaveContext& ctx) {
  each_group(ctx.table, ALL, [](Table& group, std::string_view) {
    Table* point = first_point(group);
    // A group that holds no x does not gain one here.
    if (!point || !group.contains("x")) return;
    const Value* x = point->find("x");
    const Value* y = point->find("y");
    // Both coordinates are checked before either is written, so a group never ends up with a new x
    // beside an old y.
    if (!x || !y || !x->is_number() || !y->is_number()) return;
    group.set("x", *x);
    group.set("y", *y);
  });
}

namespace {

// The first actions of a group spawned on the ground: its units keep the headings they were placed with.
constexpr std::string_view HEADING_KEPT_ACTIONS[] = {"On Road", "From Ground Area", "From Ground Area Hot"};
// The waypoint 0 types of a flight that takes off from the ground, which keeps its units' headings too.
constexpr std::string_view GROUND_TAKEOFF_TYPES[] = {"TakeOffGround", "TakeOffGroundHot"};

bool text_among(const Table& t, const char* key, std::span<const std::string_view> texts) {
  const std::optional<std::string> text = kestrix::text_field(&t, key);
  return text && std::find(texts.begin(), texts.end(), *text) != texts.end();
}

// Two absent values are equal; one absent and one present are not.
bool same_value(const Table& a, const Table& b, const char* key) {
  const Value* u = a.find(key);
  const Value* v = b.find(key);
  return !u == !v && (!u || *u == *v);
}

// Compared as numbers and not as stored values. Two headings that are both missing match.
bool same_number(const Table& a, const Table& b, const char* key) {
  return kestrix::as_number(a.find(key)) == kestrix::as_number(b.find(key));
}

bool same_place(const Table& a, const Table& b) {
  for (const char* axis : {"x", "y"}) {
    auto u = kestrix::as_number(a.find(axis));
    auto v = kestrix::as_number(b.find(axis));
    // Less than 0.01 apart on each axis is the same place: 100 and 100.005 match, 100 and 100.02
    // do not. Written as a negated "less than" so that a NaN counts as a difference.
    if (!u != !v || (u && !(std::fabs(*u - *v) < 0.01))) return false;
  }
  return true;
}

// An entry that is no table stays in the list as null, which keeps the later entries at their own
// index.
std::vector<const Table*> points_of(const Table& group) {
  std::vector<const Table*> out;
  const Table* route = kestrix::child_table(&group, "route");
  for (const Value& p : kestrix::_lua_list(route ? route->find("points") : nullptr)) out.push_back(p.table());
  return out;
}

// Whether a group holds the route and units its file gave it: the same points at the same places with the same
// actions and types, and the same units (ids, types, places and headings) in the same order. What the editor's
// opening changes (radios, properties, datalinks, task texts) does not count.
bool as_in_file(const Table& file_group, const Table& group) {
  const std::vector<const Table*> file_points = points_of(file_group), points = points_of(group);
  // This has to come first: the loop below reads both lists at the same index and relies on it for
  // their equal length.
  if (!route_spans::_same_route(file_points, points)) return false;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (!same_value(*file_points[i], *points[i], "type")) return false;
  const Table* file_units = kestrix::child_table(&file_group, "units");
  const Table* units = kestrix::child_table(&group, "units");
  // When neither group has units they match; one list missing, or lists of different length, is a
  // change.
  if (!file_units || !units || file_units->size() != units->size()) return !file_units && !units;
  // Units are compared by position, so the same units in another order count as changed. Two
  // entries that are both no tables match.
  for (std::size_t i = 0; i < units->size(); ++i) {
    const Table* a = file_units->entry_at(i).value.table();
    const Table* b = units->entry_at(i).value.table();
    if (!a || !b) {
      if (a || b) return false;
      continue;
    }
    if (!same_value(*a, *b, "unitId") || !same_value(*a, *b, "type") || !same_place(*a, *b) ||
        !same_number(*a, *b, "heading"))
      return false;
  }
  return true;
}

// A ship unit turned to face its route: where it stands and by how much it turned.
struct ShipTurn {
  double x, y, turn;
};

// Must run before the unit's new heading is set, since the turn is the new heading less the old:
// from 0.5 to 1.2 it is 0.7. A unit that lacks its id, place or heading, or already has this
// heading, is not noted.
void note_turn(std::map<std::int64_t, ShipTurn>& turned, const Table& unit, double heading) {
  auto id = kestrix::whole_number(unit.find("unitId"));
  auto x = kestrix::as_number(unit.find("x")), y = kestrix::as_number(unit.find("y"));
  auto was = kestrix::as_number(unit.find("heading"));
  if (id && x && y && was && *was != heading) turned[*id] = {*x, *y, heading - *was};
}

// The statics a ship unit that turned carries keep their places on its deck (static_ties, those tied to a static
// there too): each turns with the unit about it, its place and its heading, as the game stands it at its offsets.
void turn_deck_statics(Table& mission, const std::map<std::int64_t, ShipTurn>& turned) {
  if (turned.empty()) return;
  for (const static_ties::Tie& t : static_ties::ties(mission)) {
    // A static without a carrier, or on a ship that did not turn, stays as it is.
    auto it = t.carrier ? turned.find(*t.carrier) : turned.end();
    if (it == turned.end()) continue;
    static_shape::turn_on_deck(*t.group, it->second.x, it->second.y, it->second.turn);
  }
}

}  // namespace

std::optional<double> route_heading(const Table& group, std::string_view category) {
  // Statics end here, as does any other category outside MOVING.
  if (std::find(MOVING.begin(), MOVING.end(), category) == MOVING.end()) return std::nullopt;
  Table* points = table_at(kestrix::child_table(&group, "route"), "points");
  const Table* first = table_at(points, 1);
  const Table* second = table_at(points, 2);
  if (!first || !second) return std::nullopt;
  // Kept whatever the route: set by hand, or spawned on the ground.
  const Value* manual = group.find("manualHeading");
  if (manual && *manual == Value(true)) return std::nullopt;
  if (text_among(*first, "action", HEADING_KEPT_ACTIONS)) return std::nullopt;
  // Asked of flights only, so a ground or ship group is judged by its first point's action alone.
  if ((category == "plane" || category == "helicopter") && text_among(*first, "type", GROUND_TAKEOFF_TYPES))
    return std::nullopt;
  // atan2 gives a bearing from -pi to pi, not from 0 to 2 pi: a leg from (0, 0) to (-100, -100)
  // gives -2.3561944901923. Two points at the same place give 0.
  auto x0 = kestrix::as_number(first->find("x")), y0 = kestrix::as_number(first->find("y"));
  auto x1 = kestrix::as_number(second->find("x")), y1 = kestrix::as_number(second->find("y"));
  if (!x0 || !y0 || !x1 || !y1) return std::nullopt;
  // The bearing from waypoint 0 to waypoint 1: x points north and y east, so east is pi/2.
  const double heading = pyfmt::round(std::atan2(*y1 - *y0, *x1 - *x0), 13);
  return heading == 0 ? 0.0 : heading;  // no negative zero, in heading or psi
}

std::optional<std::string> heading_replaced(const Table& group, std::string_view category, double heading) {
  const std::optional<double> saved = route_heading(group, category);
  if (!saved) return std::nullopt;
  // remainder brings the difference to within half a turn, so headings a full circle apart agree:
  // 4.0 against a saved -2.2831853071796 leaves almost nothing. The 1e-9 below also covers the
  // rounding to 13 decimals.
  const double turn = std::remainder(heading - *saved, 2 * M_PI);
  if (std::fabs(turn) < 1e-9) return std::nullopt;
  // The double modulo makes a negative bearing positive: -pi/4 rounds to -45, then 315 to 360
  // wraps into 315.
  const long long degrees = (std::llround(*saved * 180.0 / M_PI) % 360 + 360) % 360;
  return pyfmt::repr(kestrix::text_field(&group, "name").value_or("")) +
         " moves along a route: the save writes its units facing its route's first leg, bearing " +
         std::to_string(degrees) +
         " degrees, as the Mission Editor saves a group that moves along a route, so the heading set here is not "
         "kept; only a group with manualHeading true or one that starts on the ground keeps its units' own headings.";
}

std::optional<double> saved_route_heading(const kestrix::Mission& mission, const Table& group,
                                          std::string_view category) {
  const std::optional<double> bearing = route_heading(group, category);
  if (!bearing) return std::nullopt;
  const Table* source = mission.bookkeeping.source_mission.get();
  // Answers as unit_headings acts: with no file table to compare with, no heading will be written.
  // The two must be changed together.
  if (mission.opened && !source) return std::nullopt;
  const auto id = kestrix::whole_number(group.find("groupId"));
  // Stays false in a new mission or for a group without a groupId, so the bearing stands. Where
  // several file groups share the id, one that matches is enough.
  bool kept = false;
  if (source && id)
    each_group(*source, {category}, [&](Table& file_group, std::string_view) {
      kept = kept || (kestrix::whole_number(file_group.find("groupId")) == id && as_in_file(file_group, group));
    });
  return kept ? std::nullopt : bearing;
}

void unit_headings(model_rules::SaveContext& ctx) {
  std::map<std::int64_t, ShipTurn> turned;
  const Table* source = ctx.mission.bookkeeping.source_mission.get();
  // An opened file whose own table could not be read again: nothing tells its groups from those a tool changed.
  if (ctx.mission.opened && !source) return;
  // The file's groups by category and groupId, gathered once a group needs them.
  std::optional<std::map<std::pair<std::string_view, std::int64_t>, std::vector<const Table*>>> file;
  each_group(ctx.table, MOVING, [&](Table& group, std::string_view category) {
    const std::optional<double> bearing = route_heading(group, category);
    Table* units = table_at(&group, "units");
    if (!bearing || !units) return;
    // Subtracted from 0.0 rather than negated, so that a heading of 0 gives a psi of 0 and not
    // negative zero.
    const double heading = *bearing, psi = 0.0 - heading;
    auto faces = [&](const Table& unit) {
      const Value* p = unit.find("psi");
      return kestrix::as_number(unit.find("heading")) == heading && (!p || kestrix::as_number(p) == psi);
    };
    // Groups already facing their route leave here, so the file's groups are not indexed on their
    // account. A psi that disagrees with the heading counts as not facing.
    bool facing = true;
    for (const auto& u : *units)
      if (const Table* unit = u.value.table()) facing = facing && faces(*unit);
    if (facing) return;
    if (source) {
      if (!file) {
        file.emplace();
        // Groups are kept in a list under each id, as nothing here rules out two with the same
        // one. The pointers lead into the source mission, which is only read.
        each_group(*source, MOVING, [&](Table& g, std::string_view cat) {
          if (auto id = kestrix::whole_number(g.find("groupId"))) (*file)[{cat, *id}].push_back(&g);
        });
      }
      if (auto id = kestrix::whole_number(group.find("groupId"))) {
        auto it = file->find({category, *id});
        if (it != file->end())
          for (const Table* file_group : it->second)
            if (as_in_file(*file_group, group)) return;
      }
    }
    for (const auto& u : *units)
      if (Table* unit = u.value.table()) {
        // The turn is noted before the next line overwrites the old heading it is measured from.
        if (category == "ship") note_turn(turned, *unit, heading);
        unit->set("heading", Value(heading));
        if (unit->contains("psi")) unit->set("psi", Value(psi));
      }
  });
  // Runs after the walk, once every ship's turn is known. The ships change only heading and psi,
  // so the noted places are still the points to turn about.
  turn_deck_statics(ctx.table, turned);
}

void ground_control_passwords(model_rules::SaveContext& ctx) {
  // A mission that was not opened from a file, or whose source is not held, is left alone, and so
  // is one without groundControl.
  if (!ctx.mission.opened || !ctx.mission.bookkeeping.source_mission) return;
  Table* gc = table_at(&ctx.table, "groundControl");
  if (!gc) return;
  Table* pw = table_at(gc, "passwords");
  // Looked up again after the set, so that pw points at the table now held in groundControl, where
  // the roles are added.
  if (!pw) {
    gc->set("passwords", Value(Table::make()));
    pw = table_at(gc, "passwords");
  }
  // A role that already has a table keeps its contents; one that is missing or no table gets an
  // empty one.
  for (const char* role : {"artillery_commander", "forward_observer", "instructor", "observer"})
    if (!table_at(pw, role)) pw->set(role, Value(Table::make()));
}

}  // namespace wendral::editor_defaults
