// create_farp and the FARP's layout: pad geometry, the 4-pad mat, the support ring and the role statics.
#include "wendral/tools/sites/templates_farp.h"

#include <algorithm>
#include <tuple>
#include <cmath>
#include <numbers>

#include "wendral/boundary/models.h"
#include "wendral/gamedata/ed_static_objects_data.h"
#include "wendral/gamedata/farp_services.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/mission/groups/farps.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/mission/groups/static_shape.h"
#include "wendral/mission/groups/static_sides.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/warehouses/warehouses.h"
#include "wendral/placement/heliport_radio.h"
#include "wendral/placement/pads.h"
#include "wendral/terrain/terrain_data.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/sites/templates.h"
#include "wendral/triggers/tree_clear.h"
#include "kestrix/table_text.h"

namespace wendral::tools::templates {

namespace {

using json = mcp::json;
using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// Pad centres in the mat's own frame, in metres from its centre: first the distance forward along
// the heading, then the distance to its right. No pad centre has a negative second value, and that
// left side is where the truck line and the arc of statics are laid, so changing these points
// means checking both of those.
constexpr double kPadsBody[4][2] = {{62.0, 4.0}, {-18.0, 4.0}, {22.0, 62.0}, {-58.0, 62.0}};
// Bearings relative to the heading, in degrees. The arc is centred on 270, directly left of the
// heading, the same side as the trucks and away from the pad centres.
constexpr double kStaticArcLo = 220.0, kStaticArcHi = 320.0;

// Headings are handled in degrees in this code and turned to radians where a mission table or a
// trigonometric function takes them.
double radians(double deg) { return deg * std::numbers::pi / 180.0; }
// std::fmod keeps the sign of its first argument, so a negative remainder is lifted by m: -30
// against 360 gives -30 and then 330. It expects a positive m.
double floored_mod(double a, double m) {
  const double r = std::fmod(a, m);
  return r < 0 ? r + m : r;
}
// A heading written on a placed FARP object: whole degrees, cut toward zero, in 0-359.
std::int64_t whole_heading(double deg) {
  // The cut comes before the wrap and goes toward zero, so -10.7 becomes -10 and then 350, and
  // 359.9 becomes 359 rather than 0.
  const auto w = static_cast<std::int64_t>(std::trunc(deg));
  // The % of a negative number is negative or zero in C++, so 360 is added and the remainder taken
  // again: -90 gives 270, and 720 gives 0.
  return ((w % 360) + 360) % 360;
}

// The one hook shared by fault_point and _set_farp_build_fault_for_tests. It is returned by
// reference so that the setter replaces the very object the build reads, and as a function-local
// static it is made on first use.
std::function<void(const std::string&)>& fault_hook() {
  static std::function<void(const std::string&)> f;
  return f;
}
// Does nothing while no hook is set. A hook that throws makes the build fail just after the named
// step, which runs the same undo as a real failure there.
void fault_point(const std::string& step) {
  if (fault_hook()) fault_hook()(step);
}

// Answers 0 when the key yields no whole number, so 0 in a reply or a record means that no id was
// read, not that a group or unit has that id.
std::int64_t id_at(const Table& t, std::string_view key) { return kestrix::whole_number(t.find(key)).value_or(0); }

// The group's units in the order _lua_list gives them; entries that are not tables are passed
// over. The result is empty when there is no such unit, so callers that index it must check its
// size.
std::vector<TableRef> units_of(const Table& group) {
  std::vector<TableRef> out;
  for (const Value& u : kestrix::_lua_list(group.find("units")))
    if (const TableRef* t = u.if_table()) out.push_back(*t);
  return out;
}

// A static group around one unit, as the editor writes a single static.
TableRef static_group_of(std::int64_t group_id, const std::string& name, TableRef unit, double x, double y,
                         double heading_deg) {
  // The heading comes in as degrees and is stored in radians. Callers pass the same x, y and
  // heading they wrote on the unit, so that the group, its route point and its unit agree.
  TableRef group = Table::make();
  group->set("heading", Value(radians(heading_deg)));
  TableRef route = Table::make();
  TableRef points = Table::make();
  // The route is a single point at the group's own position; the key is 1 because Lua lists count
  // from 1.
  points->set(Key(1), Value(static_shape::route_point(x, y)));
  route->set("points", Value(points));
  group->set("route", Value(route));
  group->set("groupId", Value(group_id));
  TableRef units = Table::make();
  units->set(Key(1), Value(std::move(unit)));
  group->set("units", Value(units));
  group->set("y", Value(y));
  group->set("x", Value(x));
  group->set("name", Value(name));
  group->set("dead", Value(false));
  // Marks the group as made by a tool. This and the editor's shaping on the next line come last,
  // once every field above is in place.
  group->meta().origin = kestrix::Origin::tool;
  static_shape::as_the_editor_writes(*group);
  return group;
}

// The pad: one heliport unit of the type with its radio identity, alone in a new static group.
TableRef spawn_pad(kestrix::Mission& m, Table& country, const std::string& name, const std::string& type, double x,
                   double y, std::int64_t heading, const heliport_radio::Radio& radio) {
  // Both ids are asked for before the new tables exist in the mission. The group joins the country
  // only in the last step, so nothing half filled ever hangs in the mission tree.
  const std::int64_t group_id = naming::next_group_id(m);
  const std::int64_t unit_id = naming::next_unit_id(m);
  TableRef unit = Table::make();
  unit->set("type", Value(type));
  unit->set("unitId", Value(unit_id));
  unit->set("heliport_modulation", Value(heliport_radio::MODULATION_AM));
  unit->set("y", Value(y));
  unit->set("x", Value(x));
  // The unit carries the same name as its group, which is why create_farp checks the name against
  // both the group names and the unit names.
  unit->set("name", Value(name));
  unit->set("category", Value(pads::PAD_STATIC_CATEGORY));
  unit->set("canCargo", Value(false));
  unit->set("heliport_frequency", Value(radio.frequency_mhz));
  unit->set("heliport_callsign_id", Value(radio.callsign_id));
  unit->set("heading", Value(radians(static_cast<double>(heading))));
  // This call takes degrees, while the unit's own heading above is already in radians; passing the
  // stored value on would convert it twice.
  TableRef group = static_group_of(group_id, name, unit, x, y, static_cast<double>(heading));
  ground_groups::add_to_country(country, "static", group);
  return group;
}

std::string country_name(const Table& country) { return kestrix::text_field(country, "name").value_or(""); }

// Keeps the key in the reply with an explicit null when there is no note, instead of leaving it
// out.
json note_or_null(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

}  // namespace

// ---- Geometry ----

XY _farp_body_to_world(double cx, double cy, double heading, double bx, double by) {
  // Rotates a point of the body frame by the heading and shifts it to the centre, with map x north
  // and y east. At heading 90 the pad (62, 4) lands at (cx - 4, cy + 62): forward has become east
  // and right has become south.
  const double h = radians(heading);
  return {cx + bx * std::cos(h) - by * std::sin(h), cy + bx * std::sin(h) + by * std::cos(h)};
}

std::vector<XY> farp_pad_positions(const std::string& farp_type, double cx, double cy, double heading) {
  // Only the type spelled "FARP" has four pads. Any other type is treated as one pad at the
  // centre, whatever the heading.
  if (farp_type != "FARP") return {{cx, cy}};
  std::vector<XY> out;
  for (const auto& p : kPadsBody) out.push_back(_farp_body_to_world(cx, cy, heading, p[0], p[1]));
  return out;
}

// Answers no corners for the types without a mat, so create_farp can append the result without
// testing the type itself.
std::vector<XY> farp_mat_corners(const std::string& farp_type, double cx, double cy, double heading) {
  if (farp_type != "FARP") return {};
  const double a = _FARP_MAT_HALF_M;
  // The order is rear left, rear right, front left, front right. That is a set of points, not a
  // walk round the edge, so it cannot be used as a polygon as it stands.
  return {_farp_body_to_world(cx, cy, heading, -a, -a), _farp_body_to_world(cx, cy, heading, -a, a),
          _farp_body_to_world(cx, cy, heading, a, -a), _farp_body_to_world(cx, cy, heading, a, a)};
}

// Spreads the trucks evenly on a line parallel to the heading, left of the centre by the truck
// depth. The line is centred on the middle of the mat: with spread S, four trucks stand at -S,
// -S/3, S/3 and S along it.
std::vector<XY> _farp_4pad_truck_points(double cx, double cy, double heading, std::size_t n) {
  // The gap is the whole line over n - 1, so the case of one truck is split off to avoid dividing
  // by zero; that truck stands at the middle of the line. With n at 0 the loop does not run and
  // the list is empty.
  const double step = n > 1 ? 2 * _FARP_4PAD_TRUCK_SPREAD_M / static_cast<double>(n - 1) : 0.0;
  std::vector<XY> out;
  for (std::size_t i = 0; i < n; ++i) {
    const double bx = n > 1 ? -_FARP_4PAD_TRUCK_SPREAD_M + step * static_cast<double>(i) : 0.0;
    out.push_back(_farp_body_to_world(cx, cy, heading, bx, -_FARP_4PAD_TRUCK_DEPTH_M));
  }
  return out;
}

// Absolute bearings, both ends of the arc included. Five statics at heading 0 get 220, 245, 270,
// 295 and 320; at heading 90 they get 310, 335, 0, 25 and 50 after the wrap.
std::vector<double> _farp_4pad_static_bearings(double heading, std::size_t n) {
  const double step = n > 1 ? (kStaticArcHi - kStaticArcLo) / static_cast<double>(n - 1) : 0.0;
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(floored_mod(heading + kStaticArcLo + step * static_cast<double>(i), 360.0));
  return out;
}

// Sizes the layout from the side's roster: one truck point per row, and one bearing per static
// over all rows together. _place_farp_support walks the same roster in the same order, so the
// counts match as long as both use the same coalition.
FarpLayout _farp_4pad_layout(double cx, double cy, double heading, const std::string& coalition) {
  const auto& roster = farp_services::_FARP_SUPPORT(pystr::lower(coalition));
  std::size_t statics = 0;
  // The statics of all rows share one arc, so they are summed here and not spread row by row.
  for (const auto& row : roster) statics += row.statics.size();
  FarpLayout out;
  out.vehicle_points = _farp_4pad_truck_points(cx, cy, heading, roster.size());
  out.vehicle_heading = heading;
  out.static_bearings = _farp_4pad_static_bearings(heading, statics);
  out.static_radius = _FARP_4PAD_STATIC_RADIUS_M;
  return out;
}

// Samples the height on an 11 by 11 grid, edges included, and reports the highest minus the
// lowest. It only informs: it refuses nothing, and when a height lookup throws a standard
// exception it returns with terrain_info untouched. The lookup comes in as a function, so the rule
// does not depend on an installed terrain pack.
void _mat_relief_from(const std::function<double(double, double)>& elevation, double cx, double cy, double heading,
                      json& terrain_info) {
  const double a = _FARP_MAT_HALF_M;
  double lo = 0, hi = 0;
  try {
    // The first sample sets both bounds. Starting from the zeros above would count sea level as a
    // sample and report a flat field at 500 m as 500 m of relief.
    bool first = true;
    for (int i = 0; i <= 10; ++i)
      for (int j = 0; j <= 10; ++j) {
        // The index runs from one edge to the other: 0 gives -a, 5 the centre line and 10 gives a.
        // The grid turns with the heading, so the samples stay under the mat and not under a
        // square aligned to north.
        const XY p = _farp_body_to_world(cx, cy, heading, -a + 2 * a * i / 10.0, -a + 2 * a * j / 10.0);
        const double h = elevation(p.first, p.second);
        lo = first ? h : std::min(lo, h);
        hi = first ? h : std::max(hi, h);
        first = false;
      }
  } catch (const std::exception&) {
    return;
  }
  // Rounded to a tenth before the comparison below, so the figure reported and the decision to
  // warn agree: against a limit of 3 m, a range of 3.04 m is reported as 3.0 and raises no
  // warning.
  const double relief = pyfmt::round(hi - lo, 1);
  terrain_info["mat_height_range_m"] = relief;
  if (relief > FARP_MAT_RELIEF_WARN_M) {
    // Warnings already in the terrain block are kept and this one is appended; a list is made only
    // where there is none.
    if (!terrain_info.contains("warnings") || !terrain_info["warnings"].is_array()) terrain_info["warnings"] = json::array();
    terrain_info["warnings"].push_back(
        "The ground under this FARP's mat varies by " + pyfmt::repr(relief) +
        " m. DCS lays the mat level, near the higher ground: over lower ground it floats with a gap beneath it, and "
        "higher ground and brush show through it. The support trucks stand off the mat and are not affected. For a "
        "clean mat, place the FARP where the ground varies by " +
        pyfmt::format_g(FARP_MAT_RELIEF_WARN_M) + " m or less.");
  }
}

// Finds the height grid of the mission's map and hands it to _mat_relief_from. Without an
// installed pack or a grid, or when finding one throws a standard exception, it returns quietly,
// and the absence of mat_height_range_m means the relief was not measured.
void _farp_mat_relief(kestrix::Mission& m, double cx, double cy, double heading, json& terrain_info) {
  std::shared_ptr<const terrain_checks::TerrainGrid> grid;
  try {
    const std::string map = mission_map(m).name();
    if (!terrain_data::is_pack_installed(map)) return;
    grid = terrain_checks::get_grid(map);
  } catch (const std::exception&) {
    return;
  }
  if (!grid) return;
  _mat_relief_from([&](double x, double y) { return grid->get_elevation(x, y); }, cx, cy, heading, terrain_info);
}

// ---- Support ----

std::string _farp_static_name(const std::string& name, const std::string& stype, std::size_t i, std::size_t j) {
  // The row index and the index within the row are written side by side: the first static of the
  // second row of "Alpha" ends in "10". They keep two statics of one type in different rows apart.
  return name + " " + stype + " " + std::to_string(i) + std::to_string(j);
}

// The names _place_farp_support will give its groups, worked out in advance so that create_farp
// can refuse a taken one before it builds. The support group must stay first, since the caller
// treats entry 0 as that group and the rest as statics; a change of naming there has to be made
// here too.
std::vector<std::string> _farp_group_names(const std::string& name, const std::string& coalition) {
  std::vector<std::string> out{name + " Support"};
  const auto& roster = farp_services::_FARP_SUPPORT(pystr::lower(coalition));
  for (std::size_t i = 0; i < roster.size(); ++i)
    for (std::size_t j = 0; j < roster[i].statics.size(); ++j)
      out.push_back(_farp_static_name(name, roster[i].statics[j], i, j));
  return out;
}

// Builds one static from the game's object data. The name and the type are both checked before an
// id is taken or a table made, so a refusal from either leaves the mission as it was.
TableRef _spawn_static(kestrix::Mission& m, Table& country_obj, const std::string& name, const std::string& type_str,
                       double x, double y, double heading_deg) {
  _check_name_free(m, name);
  const ed_static_objects_data::StaticObject* object = ed_static_objects_data::find(type_str);
  if (!object) throw FarpRefusal("Unknown static type " + pyfmt::repr(type_str) + ".");
  // The heading is cut to whole degrees here, while the position was worked out from the uncut
  // bearing: a static at bearing 253.3 stands there but faces 253.
  const double heading = static_cast<double>(whole_heading(heading_deg));
  const std::int64_t group_id = naming::next_group_id(m);
  TableRef unit = Table::make();
  if (object->category) {
    // Turns the data's singular category into the plural written on the unit. An object whose
    // category is missing or not in this table gets no category field at all.
    static const std::map<std::string, std::string, std::less<>> categories = {
        {"Cargo", "Cargos"}, {"Fortification", "Fortifications"}, {"Warehouse", "Warehouses"}};
    if (auto it = categories.find(*object->category); it != categories.end()) unit->set("category", Value(it->second));
  }
  // Shape name and rate are written only where the object data has them; an absent value leaves
  // the key out instead of writing an empty one.
  if (object->shape_name) unit->set("shape_name", Value(*object->shape_name));
  unit->set("type", Value(type_str));
  unit->set("unitId", Value(naming::next_unit_id(m)));
  if (object->rate) unit->set("rate", Value(*object->rate));
  unit->set("y", Value(y));
  unit->set("x", Value(x));
  unit->set("name", Value(name));
  unit->set("heading", Value(radians(heading)));
  unit->set("canCargo", Value(object->can_cargo));
  // Mass goes only on objects that can be cargo, whereas canCargo is written on every static, true
  // or false.
  if (object->can_cargo) unit->set("mass", Value(editor_defaults::new_cargo_mass(type_str)));
  TableRef group = static_group_of(group_id, name, unit, x, y, heading);
  ground_groups::add_to_country(country_obj, "static", group);
  return group;
}

// Lays one vehicle per roster row as a single group, then each row's statics as groups of their
// own. The options choose between fixed points with an arc of statics, as for the 4-pad mat, and
// rings around the centre. It undoes nothing itself: a throw midway leaves the groups made so far
// to the caller's undo.
SupportPlaced _place_farp_support(kestrix::Mission& m, Table& country_obj, const std::string& coalition,
                                  const std::string& name, double cx, double cy, const std::string& skill_val,
                                  const SupportOptions& o) {
  // The vehicle ring is held within 20 to 120 m and the statics stand 25 m further out, at most
  // 140 m. A base radius of 50 gives 50 and 75; 5 gives 20 and 45; 200 gives 120 and 140. Both
  // caps stay under the 150 m service distance that the tool's text describes.
  const double ring = std::max(20.0, std::min(o.base_radius, 120.0));
  const double static_ring = std::min(ring + 25.0, 140.0);
  const auto& roster = farp_services::_FARP_SUPPORT(pystr::lower(coalition));
  const std::size_t n = roster.size();
  std::vector<double> bearings;
  // Given bearings are indexed by roster row, so there must be at least one per row; the same
  // holds for vehicle_points. Without them the rows are spread evenly from north: four rows get 0,
  // 90, 180 and 270, regardless of the FARP's heading.
  if (o.bearings) bearings = *o.bearings;
  else
    for (std::size_t i = 0; i < n; ++i) bearings.push_back(360.0 / static_cast<double>(n) * static_cast<double>(i));
  std::vector<Placement> places;
  for (std::size_t i = 0; i < n; ++i) {
    // Fixed points win over the ring, and all the trucks then face the one vehicle heading. On the
    // ring each truck faces outward along its own bearing. The services text is the label that
    // ends up in the unit's name, which create_farp checks beforehand.
    if (o.vehicle_points) {
      const XY p = (*o.vehicle_points)[i];
      places.push_back(_place(roster[i].vehicle, p.first, p.second, o.vehicle_heading, roster[i].services));
    } else {
      const XY p = _offset_xy(cx, cy, bearings[i], ring);
      places.push_back(_place(roster[i].vehicle, p.first, p.second, bearings[i], roster[i].services));
    }
  }
  SupportPlaced out;
  // The vehicles may go under another country than the statics, since only the vehicles depend on
  // what a country fields. Without one given, both go under country_obj.
  Table& vehicle_country = o.vehicle_country ? *o.vehicle_country : country_obj;
  // An empty group name counts as none. The default here must match the first entry of
  // _farp_group_names.
  const std::string group_name = o.group_name && !o.group_name->empty() ? *o.group_name : name + " Support";
  out.support = _spawn_group(m, vehicle_country, group_name, places, skill_val, "vehicle");
  const std::int64_t support_id = id_at(*out.support, "groupId");
  const std::vector<TableRef> units = units_of(*out.support);
  // Row i is paired with unit i, which holds because _spawn_group adds the units in the order of
  // the placements. The second bound keeps the index inside the list if fewer units are read back.
  for (std::size_t i = 0; i < n && i < units.size(); ++i)
    out.vehicles.push_back({{"group_id", support_id},
                            {"unit_id", id_at(*units[i], "unitId")},
                            {"services", roster[i].services},
                            {"type", roster[i].vehicle}});
  out.groups.push_back(out.support);
  // Counts the statics across all rows, because static_bearings is one flat list while j starts
  // again at 0 in each row. The list needs an entry for every static of the roster.
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < roster[i].statics.size(); ++j) {
      // The bearing is also the heading the static faces. On the arc it is replaced by the
      // static's own bearing; on the ring it stays that of the row's vehicle.
      double bearing = bearings[i];
      XY p;
      if (o.static_bearings) {
        bearing = (*o.static_bearings)[k];
        p = _offset_xy(cx, cy, bearing, o.static_radius.value_or(_FARP_4PAD_STATIC_RADIUS_M));
      } else {
        // Fans a row's statics out beside its vehicle, 6 degrees apart and starting one step off:
        // for a vehicle at bearing 90 the statics stand at 96 and 102, both facing 90.
        p = _offset_xy(cx, cy, bearing + 6.0 * static_cast<double>(j + 1), static_ring);
      }
      ++k;
      const std::string& type = roster[i].statics[j];
      TableRef g = _spawn_static(m, country_obj, _farp_static_name(name, type, i, j), type, p.first, p.second, bearing);
      out.statics.push_back({{"group_id", id_at(*g, "groupId")}, {"type", type}});
      out.groups.push_back(g);
    }
  return out;
}

// ---- create_farp ----

namespace {

// What a refused or failed call puts back: the sides with their countries and groups, and the unsaved flag.
struct Restore {
  kestrix::Mission& m;
  Session& session;
  // The flag as it was before the call, so a refused call on a mission with unsaved changes leaves
  // it marked as unsaved, and a refused call on a saved one does not mark it.
  bool dirty;
  std::vector<std::pair<std::string, TableRef>> members;
  // Copies the tables up front, because the build changes them in place and a mere reference would
  // change with them. Only keys that hold a table are recorded.
  Restore(kestrix::Mission& mission, Session& s) : m(mission), session(s), dirty(s.dirty) {
    for (const char* key : {"coalition", "coalitions"})
      if (const Value* v = m.mission->find(key); v && v->is_table()) members.push_back({key, v->table()->clone()});
  }
  // Swaps the copies in for the live tables. Any table reference taken from the mission during the
  // call then points outside it, so nothing may use one after this; create_farp rethrows straight
  // away.
  void back() {
    for (auto& [key, copy] : members) m.mission->set(key, Value(copy));
    session.dirty = dirty;
  }
};

}  // namespace

// Runs the checks that can be made without changing anything first, then settles the support
// country, which may change the roster, then builds, and last assembles the reply. Whatever is
// thrown after the session is found goes through the restore at the end and on to the caller
// unchanged.
json create_farp(SessionManager& sessions, const json& p) {
  // 1. Session.
  Session& session = sessions.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  Restore restore(m, session);
  try {
    // 2. FARP type, spelled exactly.
    const std::string farp_type = p.value("farp_type", std::string("SingleHeliPad"));
    // Maps the farp_type of the request to the unit type of the pad. The request's word still
    // decides the layout and is echoed in the reply, while pad_type is what goes into the mission.
    const auto& kinds = farp_services::farp_kinds();
    auto kind = kinds.find(farp_type);
    if (kind == kinds.end()) {
      std::string valid;
      for (const auto& [k, type] : kinds) valid += (valid.empty() ? "" : ", ") + pyfmt::repr(k);
      throw FarpRefusal("Unknown farp_type " + pyfmt::quoted_given(farp_type) + ". Valid: " + valid + ".");
    }
    const std::string pad_type = kind->second;
    // 3. Coalition.
    const std::string coalition_given = p.at("coalition").get<std::string>();
    // Lower case is used for the roster lookup and the reply, so "Blue" works as "blue" does; the
    // refusal quotes the word as it was given.
    const std::string coalition = pystr::lower(coalition_given);
    // An empty roster is the test for a side that cannot have a FARP, so a neutral side and a
    // misspelt one are refused by the same line.
    if (farp_services::_FARP_SUPPORT(coalition).empty())
      throw FarpRefusal("A FARP is built for 'blue' or 'red' -- the coalition selects the service roster, and there "
                        "is none for " +
                        pyfmt::quoted_given(coalition_given) + ". A neutral country owns no units.");
    // 4. Skill.
    const std::string skill = _resolve_skill(p.value("skill", std::string("average")));
    // 5. Country.
    TableRef country = _resolve_country_obj(m, coalition_given, p.at("country").get<std::string>());
    // 6. Position.
    double cx = 0, cy = 0;  // plain variables, not a binding: lambdas below capture them
    std::tie(cx, cy) = _resolve_center(m, p.at("position"));
    // 7-8. The names, the pad's and every group and unit the build makes.
    const std::string name = p.at("name").get<std::string>();
    if (name.empty())
      throw FarpRefusal("name must not be empty: a FARP is found by its name in the Mission Editor and by the "
                        "triggers and scripts, and its support and static groups are named after it. Give the FARP "
                        "a name. Nothing was built.");
    _refuse_unplaceable(m, name, {_place(pad_type, cx, cy, 0.0)}, "Place the FARP on the map.");
    _check_name_free(m, name);
    const std::vector<std::string> derived = _farp_group_names(name, coalition);
    // Together with the checks around it, this covers every name the build will use before
    // anything is made: the pad's group and unit, the support group, each static's group and unit,
    // and each support vehicle.
    for (const std::string& g : derived) _check_name_free(m, g);
    naming::refuse_taken_unit_name(m, name);
    // Starts at 1 because entry 0 is the support group, whose units do not carry the group's bare
    // name. Those are checked in the next loop as "<name> Support <services>", the form
    // _unit_names gives them.
    for (std::size_t i = 1; i < derived.size(); ++i) naming::refuse_taken_unit_name(m, derived[i]);
    for (const auto& row : farp_services::_FARP_SUPPORT(coalition))
      naming::refuse_taken_unit_name(m, derived.front() + " " + row.services);
    // Cut to whole degrees once here, so that the pad, the mat, the trucks, the statics and the
    // reply all use one heading. A request of -90 is built and echoed as 270.
    const std::int64_t heading = whole_heading(p.value("heading", 0.0));
    // 9. Terrain.
    const bool terrain_check = p.value("terrain_check", true);
    const std::string map = mission_map(m).name();
    // Null stands for a check that was not run; the structure check after the build and the reply
    // both test for it.
    json terrain = nullptr;
    if (terrain_check) {
      // A refusal names the pad by its kind, as add_static names it.
      terrain = terrain_checks::placement_terrain_block(map, cx, cy, 200.0, p.value("slope_threshold_deg", 10.0),
                                                        false, true, static_sides::label_of(pad_type));
      // 10. The mat.
      if (farp_type == "FARP") _farp_mat_relief(m, cx, cy, static_cast<double>(heading), terrain);
    }
    // 11. The tree clear needs the editor's trigger definitions.
    tree_clear::require_definitions_before_building({}, true);
    // 12. The radio identity, settled before anything can move CJTF.
    std::optional<double> frequency, callsign;
    // A missing key and an explicit null mean the same: the value is left for assign_radio to
    // choose.
    if (auto it = p.find("frequency_mhz"); it != p.end() && !it->is_null()) frequency = it->get<double>();
    if (auto it = p.find("callsign_id"); it != p.end() && !it->is_null()) callsign = it->get<double>();
    const heliport_radio::Radio radio = heliport_radio::assign_radio(m, frequency, callsign, true);
    // 13. The support country: CJTF of the side when the chosen country does not field the roster.
    std::vector<std::string> roster_types;
    // Only the vehicles are tested against what the country fields. The role statics stay with the
    // chosen country in either case.
    for (const auto& row : farp_services::_FARP_SUPPORT(coalition)) roster_types.push_back(row.vehicle);
    kestrix::TableRef vehicle_country;
    std::optional<Fielded> fielded;
    // This may already change the roster, and it runs before _undone_on_failure takes its point.
    // That undo therefore keeps the CJTF change; it is the Restore made at the start of the call
    // that takes it back when a later step fails.
    std::tie(vehicle_country, fielded) =
        _cjtf_if_unfielded(session, country, coalition, roster_types, "this FARP's support vehicles",
                           "build the FARP for a country that fields the roster");
    json support_note = nullptr;
    // Filled only when another country had to stand in, so a null support_country_note tells the
    // caller that the vehicles are under the country asked for.
    if (fielded) {
      std::string ids;
      for (const std::string& t : fielded->unfielded) ids += (ids.empty() ? "" : ", ") + t;
      std::string why = fielded->chosen + " does not field " + ids +
                        " in DCS; a FARP service comes only from those types, so the support group was placed under " +
                        fielded->cjtf + ", which fields every type. The pad and its statics are " + fielded->chosen +
                        "'s.";
      if (fielded->moved_from_neutral)
        why += " " + fielded->cjtf + " was on the neutral side and was moved to " + coalitions::to_api(coalition) +
               ", where the Mission Editor puts it in a new mission.";
      support_note = {{"support_country", fielded->cjtf},
                      {"pad_country", fielded->chosen},
                      {"why", why},
                      {"cjtf_added_to_coalition", fielded->added},
                      {"cjtf_moved_from_neutral", fielded->moved_from_neutral}};
    }

    // 14-21. The build, undone whole when a step fails.
    struct Built {
      TableRef pad;
      std::int64_t farp_unit_id = 0;
      SupportPlaced support;
      std::vector<TableRef> groups;
      json tree = nullptr;
    };
    // Each step needs the one before it: the warehouse is resolved by the pad's unit id, and the
    // tree clear needs the groups placed. The lambda works on the variables around it by
    // reference, which holds because it runs here, before the call goes on.
    Built b = _undone_on_failure(m, [&]() {
      Built r;
      r.pad = spawn_pad(m, *country, name, pad_type, cx, cy, heading, radio);
      fault_point("pad");
      r.farp_unit_id = id_at(*pads::resolve_pad_unit(kestrix::Group(r.pad), true, std::nullopt, "static"), "unitId");
      warehouses::Resolution w = warehouses::resolve(m, std::nullopt, r.farp_unit_id, true);
      // All three flags are written out as true, so the warehouse does not lean on what a missing
      // field would mean.
      for (const char* f : {"unlimited_munitions", "unlimited_aircrafts", "unlimited_fuel"})
        warehouses::write(m, w, *warehouses::field(f), Value(true));
      fault_point("warehouse");
      SupportOptions o;
      // A plain pointer into the table that vehicle_country holds. That variable belongs to the
      // enclosing function and outlives the build.
      o.vehicle_country = vehicle_country.get();
      // Only the 4-pad type gets fixed points and an arc. For the others these options stay unset
      // and _place_farp_support falls back to its rings.
      if (farp_type == "FARP") {
        FarpLayout l = _farp_4pad_layout(cx, cy, static_cast<double>(heading), coalition);
        o.vehicle_points = l.vehicle_points;
        o.vehicle_heading = l.vehicle_heading;
        o.static_bearings = l.static_bearings;
        o.static_radius = l.static_radius;
      }
      r.support = _place_farp_support(m, *country, coalition, name, cx, cy, skill, o);
      fault_point("support");
      r.groups.push_back(r.pad);
      for (const TableRef& g : r.support.groups) r.groups.push_back(g);
      std::vector<std::int64_t> ids{id_at(*r.support.support, "groupId")};
      for (const TableRef& g : r.support.groups) ids.push_back(id_at(*g, "groupId"));
      // Ties the support group and the statics to the pad's group id, the record by which a later
      // deletion of the pad can find what was built with it.
      farps::record_farp_set(m, id_at(*r.pad, "groupId"), ids);
      // Besides the groups, the clearing is given the pad centres and the mat corners. The groups
      // alone would not mark out the mat: at 259 m square, its corners lie about 183 m from the
      // centre, with nothing placed on them.
      std::vector<std::pair<double, double>> extra = farp_pad_positions(farp_type, cx, cy, static_cast<double>(heading));
      for (const XY& c : farp_mat_corners(farp_type, cx, cy, static_cast<double>(heading))) extra.push_back(c);
      r.tree = tree_clear::maybe_wire_tree_clear(session, r.groups, name, std::nullopt, extra);
      fault_point("tree_clear");
      return r;
    });
    // 22. Unsaved.
    session.dirty = true;
    // 23. The structures under the placed units.
    if (!terrain.is_null()) {
      // Gathers the pad, the trucks and the statics with the positions read back from their
      // tables, so the structure check looks at what was really placed and not at the planned
      // layout.
      std::vector<terrain_data::PlacedUnit> placed;
      for (const TableRef& g : b.groups)
        for (const TableRef& u : units_of(*g))
          placed.emplace_back(kestrix::text_field(*u, "name").value_or(""), kestrix::as_number(u->find("x")).value_or(0.0),
                              kestrix::as_number(u->find("y")).value_or(0.0));
      terrain_checks::add_unit_structures(terrain, map, placed);
    }
    // In a file of keyed names the pad's, statics' and vehicles' names take keys at the save.
    name_keys::refuse_past_top(m, 0, "Nothing was built.");
    // 24. Reply.
    json out = json::object();
    out["radio"] = {{"frequency_mhz", radio.frequency_mhz},
                    {"callsign_id", radio.callsign_id},
                    {"modulation", "AM"},
                    {"assigned_automatically", radio.assigned},
                    {"note", note_or_null(radio.note)}};
    out["group_id"] = id_at(*b.pad, "groupId");
    out["farp_unit_id"] = b.farp_unit_id;
    out["name"] = name;
    out["type"] = farp_type;
    out["coalition"] = coalition;
    out["heading"] = heading;
    out["frequency_mhz"] = radio.frequency_mhz;
    out["warehouse"] = {{"unlimited_fuel", true}, {"unlimited_munitions", true}, {"unlimited_aircrafts", true}};
    out["support_group_id"] = id_at(*b.support.support, "groupId");
    // Read from the country actually used, so it names CJTF when that country stood in, even
    // though the pad belongs to the one requested.
    out["support_country"] = country_name(*vehicle_country);
    out["support_country_note"] = support_note;
    out["support_vehicles"] = b.support.vehicles;
    out["statics"] = b.support.statics;
    // The 1 is the pad's own unit; four vehicles and five statics give 10.
    out["unit_count"] = 1 + b.support.vehicles.size() + b.support.statics.size();
    // Merges the position's keys into the top level of the reply instead of nesting them under one
    // key.
    out.update(_echo_position(m, cx, cy));
    if (!terrain.is_null()) out["terrain"] = terrain;
    out["tree_clear"] = b.tree;
    // These are the radio's warnings only, and the key is left out when there are none. Warnings
    // about the ground stay inside the terrain block.
    if (!radio.warnings.empty()) out["warnings"] = radio.warnings;
    return out;
  } catch (...) {
    // Runs for refusals and unexpected failures alike, after the build's own undo when the build
    // was what failed. The bare throw passes on the same exception with its type intact.
    restore.back();
    throw;
  }
}

// For tests. Passing an empty function switches the fault points off again; the hook is shared by
// the whole process, so a test that sets one should clear it.
void _set_farp_build_fault_for_tests(std::function<void(const std::string&)> f) { fault_hook() = std::move(f); }

// ---- Registration ----

namespace {

// The text a client reads to decide how to call the tool. It repeats figures that the code holds
// elsewhere, such as the parameter defaults, the distances of the 4-pad layout and the relief
// limit, so a change to one of those needs a matching change here.
constexpr const char* kCreateFarpDoc =
    "Place an operational, working FARP in one call.\n\n"
    "The coalition is the one choice that cannot be changed afterwards: it selects the service vehicles, and the "
    "two sides need different ones. No tool converts a FARP from one side to the other. Moving its country with "
    "set_country_coalition carries the pad and the vehicles across intact and leaves a site that looks complete "
    "and services nothing (that tool warns and names the FARPs). The fix is always delete and rebuild: "
    "delete_group on the pad (group_id) also removes the support group and the statics this call built with it; a "
    "FARP read from a file has no such record, so its pad, its support group and each static are deleted by their "
    "own ids. So pick the side first.\n\n"
    "It creates the heliport pad (a static group in the Heliports category), an unlimited warehouse and, always, "
    "the coalition's ground-support vehicle set within 150 m of the pad centre plus the matching role statics: a "
    "pad a helicopter can start on (through a task tool's pad_group_id) and one that rearms, refuels, repairs, "
    "powers and gives ATC in the game.\n\n"
    "It places a working FARP and stops. Only the pad type varies; the pad, the service roster and its statics, "
    "the unlimited warehouse, a radio identity of its own and the tree clearing are fixed by the coalition. The "
    "other parameters say where it goes, what it is called, how its crews are skilled, or pin its radio; none adds "
    "or removes anything. Anything beyond the working set is a separate request made after this call: "
    "add_vehicle_group for air defence or any other group, add_static for lighting, extra structures and set "
    "dressing, placed relative to the FARP (\"put an Avenger 500 m north of the FARP\" is the shape). When the "
    "user asked for a defended or a lit FARP, make those calls too, with the types named; when none were named, "
    "offer a choice or ask.\n\n"
    "Service model: a FARP provides a service only while something that provides it is alive within 150 m of its "
    "centre: its vehicle or, for every service but power, the matching FARP static; either is enough, and this "
    "call places both. Blue: M978 (refuel), M 818 (rearm, power, repair), M1043 HMMWV (ATC and comms). Red: "
    "ATMZ-5 (refuel), Ural-4320T (rearm and repair), Ural-4320 APA-5D (power), SKP-11 (ATC and comms). Service "
    "goes by distance, not by ownership: the game serves a FARP from every unit of its side within 150 m of its "
    "centre, whichever FARP the unit was built for. Two FARPs closer than about 300 m share, and validate reads "
    "overlapping FARPs the same way.\n\n"
    "The 4-pad FARP (\"FARP\") is a level mat 259 m square, laid near the height of the higher ground under it. A "
    "mission's statics stand on the mat, its vehicles on the terrain, under the mat wherever the ground is lower. "
    "So its support trucks stand in a line just off the mat's pad-free edge, 137 m out (inside the 150 m service "
    "radius), and its statics on the mat, 80 m out. Its terrain block reports mat_height_range_m, how much the "
    "ground under the mat varies, and warns above 3 m.\n\n"
    "Parameters: coalition \"blue\" or \"red\" (there is no neutral FARP: no neutral roster exists and a neutral "
    "country owns no units); country a country of that coalition; name a unique group name (a collision refuses); "
    "position in exactly one form; farp_type \"SingleHeliPad\" (default, one working pad), \"FARP\" (4-pad) or "
    "\"InvisibleFARP\", spelled exactly, anything else refused with the valid set; heading in degrees (default 0); "
    "frequency_mhz omitted gives each FARP its own, from 127.5 MHz upward in steps of 0.05 MHz, unique across the "
    "whole loaded mission (no heliport, ship or flight of it is on it); a given one must lie in a band some aircraft's radio tunes (0.2-0.5, 3-10 or 30-400 MHz, "
    "from the game's unit database); callsign_id omitted gives the lowest of the ten heliport callsigns (1-10) not "
    "used "
    "anywhere in the mission; skill average, good, high, excellent or random for the support crews; terrain_check "
    "and slope_threshold_deg are the slope guard at the pad centre.\n\n"
    "The Mission Editor gives every FARP the same frequency and the same callsign; here both are unique. Either "
    "can still be set explicitly, and an explicit duplicate is allowed with a warning rather than refused. The two "
    "ceilings differ: callsigns run out at ten and frequencies do not. Past the tenth FARP the callsign repeats "
    "while the frequency keeps stepping, and the response says which limit was hit. Not checked: the assigned "
    "frequency against the map's airfield ATC frequencies (127.5 MHz is one of them).\n\n"
    "The warehouse is always unlimited (fuel, munitions, aircraft), written explicitly; to limit or stock it, "
    "set_warehouse_properties or set_warehouse_inventory afterwards. The FARP is referenced two ways (it has no "
    "airdrome id and does not appear in list_airfields): group_id for a task tool's pad_group_id, farp_unit_id for "
    "get_warehouse, set_warehouse_properties and add_warehouse_supplier.\n\n"
    "Returns radio {frequency_mhz, callsign_id, modulation, assigned_automatically, note}, group_id, farp_unit_id, "
    "name, type, coalition, heading, frequency_mhz, warehouse (the unlimited flags), support_group_id, "
    "support_country, support_country_note, support_vehicles, statics, unit_count, lat, lon, terrain when the "
    "terrain check ran, tree_clear, and warnings when the FARP shares a callsign or frequency with another.\n\n"
    "Side effect, always: one trigger zone is placed over the site, and the mission's one \"Tree clearing\" trigger "
    "(a TriggerStart, made by the first site that needs it) gets an a_remove_scene_objects action, trees only, on "
    "it. tree_clear accounts for them: zone_id, zone_name, radius, trigger_index; trigger_index is that "
    "trigger's, the same for every site, and 0-based, while the saved mission numbers its trigger rules from 1. "
    "The site is cleared because the terrain data has no tree layer, so a wooded site cannot be detected, only "
    "cleared; and a tree at a FARP, where helicopters land and take off, is an obstruction. There is no parameter "
    "to turn it off; to keep the trees, delete_zone with zone_id = the tree_clear zone id takes the clear back.";

}  // namespace

void register_farp(mcp::Server& server, SessionManager& sessions) {
  using namespace mcp::types;
  // The defaults here are the same as those create_farp falls back on for a missing key, and the
  // two must be kept equal or a direct call would behave differently from one through the server.
  // The handler holds sessions by reference, so the session manager has to outlive the server's
  // use of the tool.
  server.add_tool("create_farp", kCreateFarpDoc,
                  {mcp::required("session_id", text()), mcp::required("coalition", text()),
                   mcp::required("country", text()), mcp::required("name", models::NameType()),
                   mcp::required("position", models::PositionType()),
                   mcp::with_default("farp_type", text(), "SingleHeliPad"), mcp::with_default("heading", number(), 0),
                   mcp::with_default("frequency_mhz", optional(number()), nullptr),
                   mcp::with_default("callsign_id", optional(integer()), nullptr),
                   mcp::with_default("skill", text(), "average"), mcp::with_default("terrain_check", boolean(), true),
                   mcp::with_default("slope_threshold_deg", number(), 10.0)},
                  dict(), [&sessions](json& p) -> json { return create_farp(sessions, p); });
}

}  // namespace wendral::tools::templates
