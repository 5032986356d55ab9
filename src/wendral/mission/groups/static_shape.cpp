// The editor's written shape of a static group.
#include "wendral/mission/groups/static_shape.h"

#include <cmath>
#include <map>
#include <set>

#include "kestrix/aircraft_types.h"
#include "kestrix/mission.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/ed_unit_rates_data.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/gamedata/ed_vehicles_data.h"

namespace wendral::static_shape {

using kestrix::Table;
using kestrix::Value;

namespace {

// Vehicle categories that as_the_editor_writes leaves without a category field, giving the unit an
// empty tasks table instead.
const std::set<std::string, std::less<>> _RAILWAY = {"Locomotive", "Carriage"};
const std::map<std::string, std::string, std::less<>> _CATEGORY_AS_WRITTEN = {{"Fortification", "Fortifications"}};
// Types that is_ed_heliport turns down although their category is Heliport. The transparent
// std::less<> lets a string_view be looked up without building a string.
const std::set<std::string, std::less<>> _POINT_TAKEOFF = {"Zell"};
const std::set<std::string, std::less<>> _WAREHOUSE_CATEGORIES = {"Heliport", "GrassAirfield", "Warehouse"};
// From a type's category to the text written in the unit. A category missing here leaves the
// unit's own category field untouched.
const std::map<std::string, std::string, std::less<>> _ED_STATIC_CATEGORY = {
    {"Plane", "Planes"},         {"Helicopter", "Helicopters"},       {"Ship", "Ships"},
    {"Fortification", "Fortifications"}, {"Heliport", "Heliports"},   {"GrassAirfield", "GrassAirfields"},
    {"Warehouse", "Warehouses"}, {"Cargo", "Cargos"},                 {"LTAvehicle", "LTAvehicles"},
    {"WWIIstructure", "WWII structures"}, {"Effect", "Effects"},      {"Animal", "Animal"},
    {"Personnel", "Personnel"},  {"ADEquipment", "ADEquipment"},      {"MissilesSS", "MissilesSS"},
    {"Unarmed", "Unarmed"},      {"Infantry", "Infantry"},            {"Artillery", "Artillery"},
    {"Armor", "Armor"},          {"Air Defence", "Air Defence"},
};

std::optional<std::string> type_of(const Table& unit) {
  const Value* t = unit.find("type");
  return t && t->if_text() ? std::optional<std::string>(*t->if_text()) : std::nullopt;
}

}  // namespace

std::optional<std::string> ed_category(std::string_view type_id) { return ed_unit_gates::category_of(type_id); }

bool is_ed_heliport(std::string_view type_id) {
  return ed_category(type_id) == std::optional<std::string>("Heliport") && !_POINT_TAKEOFF.count(type_id);
}

bool has_ed_warehouse(std::string_view type_id) {
  auto c = ed_category(type_id);
  return c && _WAREHOUSE_CATEGORIES.count(*c);
}

// The order of the tests settles types found in several sources: a listed vehicle wins over the
// aircraft maps, and those win over a listed ship. The vehicle data comes last, for types that
// nothing before it has placed.
std::optional<std::string> _kind(std::string_view type_id) {
  auto& types = ed_unit_types::TYPES();
  auto it = types.find(std::string(type_id));
  const bool listed = it != types.end();
  if (listed && it->second == "vehicle") return "vehicle";
  if (kestrix::plane_map().contains(type_id) || (listed && it->second == "plane")) return "plane";
  if (kestrix::helicopter_map().contains(type_id) || (listed && it->second == "helicopter")) return "helicopter";
  if (listed && it->second == "ship") return "ship";
  if (ed_vehicles_data::VEHICLES().count(std::string(type_id))) return "vehicle";
  return std::nullopt;
}

bool _has_library_static_class(std::string_view) { return false; }

kestrix::TableRef route_point(double x, double y) {
  kestrix::TableRef w = kestrix::Table::make();
  w->set("alt", kestrix::Value(0));
  w->set("type", kestrix::Value(""));
  w->set("name", kestrix::Value(""));
  w->set("y", kestrix::Value(y));
  w->set("speed", kestrix::Value(0));
  w->set("x", kestrix::Value(x));
  w->set("formation_template", kestrix::Value(""));
  w->set("action", kestrix::Value(""));
  return w;
}

// With no units, or a first unit without a numeric heading, the group keeps the heading it has.
void group_heading_from_unit(Table& group) {
  std::vector<Value> units = kestrix::_lua_list(group.find("units"));
  if (units.empty() || !units[0].table()) return;
  const Value* heading = units[0].table()->find("heading");
  if (!heading || !heading->is_number()) return;
  group.set("heading", *heading);
}

// A positive turn carries the x axis towards the y axis: (10, 0) turned by a quarter turn about
// (0, 0) lands on (0, 10), up to rounding.
std::pair<double, double> turned_about(double x, double y, double cx, double cy, double turn) {
  const double ox = x - cx, oy = y - cy, c = std::cos(turn), s = std::sin(turn);
  return {cx + ox * c - oy * s, cy + ox * s + oy * c};
}

// std::fmod keeps the sign of its argument, so a negative remainder needs one full turn added:
// -π/2 becomes 3π/2, and 5π becomes π.
double below_full_turn(double angle) {
  const double turned = std::fmod(angle, 2 * M_PI);
  return turned < 0 ? turned + 2 * M_PI : turned;
}

// The angle is the heading relative to the ship: heading 0.5 on a ship heading 1.0 gives -0.5,
// stored as about 5.783. The unit's heading is read as it stands, so change it before this call. A
// unit without an offsets table does not gain one.
void keep_deck_angle(Table& unit, double ship_heading) {
  Value* offsets = unit.find("offsets");
  auto heading = kestrix::as_number(unit.find("heading"));
  if (!offsets || !offsets->table() || !heading) return;
  offsets->table()->set("angle", Value(below_full_turn(*heading - ship_heading)));
}

bool turn_on_deck(Table& group, double cx, double cy, double turn) {
  // A turn of whole turns, or of less than a heading's last written digit holds, turns nothing: the static's
  // literals stay as its file wrote them, many turns round or not.
  if (std::fabs(std::remainder(turn, 2 * M_PI)) < 1e-9) return false;
  // A table that lacks x or y is left alone, so no coordinate is made up or turned by half.
  auto turn_place = [&](Table& t) {
    auto x = kestrix::as_number(t.find("x")), y = kestrix::as_number(t.find("y"));
    if (!x || !y) return;
    const auto [tx, ty] = turned_about(*x, *y, cx, cy, turn);
    t.set("x", Value(tx));
    t.set("y", Value(ty));
  };
  auto turn_heading = [&](Table& t) {
    auto h = kestrix::as_number(t.find("heading"));
    if (!h) return;
    t.set("heading", Value(below_full_turn(*h + turn)));
  };
  // The group, its route points and its units all turn about the same centre by the same angle,
  // which keeps them in place relative to one another. Leaving one out would pull the group's own
  // position away from its units.
  turn_place(group);
  turn_heading(group);
  const Table* route = kestrix::child_table(&group, "route");
  for (const Value& point : kestrix::_lua_list(route ? route->find("points") : nullptr))
    if (Table* pt = point.table()) turn_place(*pt);
  // The list holds handles to the group's own tables, so changes made through them reach the
  // group.
  for (const Value& v : kestrix::_lua_list(group.find("units")))
    if (Table* unit = v.table()) {
      turn_place(*unit);
      turn_heading(*unit);
    }
  return true;
}

// Edits the group in place. The heading comes from the first unit; then each unit goes one of two
// ways, by whether _kind knows its type as a vehicle, aircraft or ship, or it is some other static
// object.
void as_the_editor_writes(Table& group) {
  group_heading_from_unit(group);
  for (const Value& v : kestrix::_lua_list(group.find("units"))) {
    Table* unit = v.table();
    if (!unit) continue;
    const std::optional<std::string> type = type_of(*unit);
    const std::optional<std::string> kind = type ? _kind(*type) : std::nullopt;
    if (!kind) {
      const Value* cargo = unit->find("canCargo");
      // Only a canCargo that is true stays; false or a value that is not a boolean is removed.
      if (!(cargo && cargo->if_boolean() && *cargo->if_boolean())) unit->erase("canCargo");
      if (!type || _has_library_static_class(*type)) continue;
      if (auto c = ed_category(*type)) {
        auto it = _ED_STATIC_CATEGORY.find(*c);
        if (it != _ED_STATIC_CATEGORY.end()) unit->set("category", Value(it->second));
      }
      const auto& rates = ed_unit_rates_data::STATIC_OBJECT_RATES();
      if (auto it = rates.find(*type); it != rates.end()) unit->set("rate", Value(it->second));
      const auto& shapes = ed_unit_rates_data::STATIC_OBJECT_SHAPES();
      // An empty shape in the data is not written, so the unit keeps the shape_name it came with.
      if (auto it = shapes.find(*type); it != shapes.end() && !it->second.empty())
        unit->set("shape_name", Value(it->second));
      continue;
    }
    unit->erase("canCargo");
    const auto& rates = ed_unit_rates_data::RATES();
    if (auto it = rates.find(*type); it != rates.end()) unit->set("rate", it->second);
    if (*kind != "vehicle") continue;
    const auto& vehicles = ed_vehicles_data::VEHICLES();
    auto it = vehicles.find(*type);
    // _kind can call a type a vehicle from the type list alone, so the vehicle data may have no
    // entry or no category for it; the unit's category then stays as it is.
    if (it == vehicles.end() || !it->second.category) continue;
    const std::string& category = *it->second.category;
    if (_RAILWAY.count(category)) {
      unit->erase("category");
      // A new table is made for each unit, so no two units share their tasks.
      unit->set("tasks", Value(Table::make()));
      continue;
    }
    // Only categories with an entry change their spelling, as "Fortification" does to
    // "Fortifications"; the others are written as the data has them.
    auto written = _CATEGORY_AS_WRITTEN.find(category);
    unit->set("category", Value(written != _CATEGORY_AS_WRITTEN.end() ? written->second : category));
  }
}

}  // namespace wendral::static_shape
