// Group spawning and naming shared by the site and template builders, the undo of a failed build, and
// add_template_group: one Mission Editor template placed by name as one group, every check before any change.
#include "wendral/tools/sites/templates.h"
#include "wendral/tools/sites/templates_farp.h"

#include <algorithm>
#include <tuple>
#include <cmath>
#include <numbers>

#include "kestrix/value_json.h"
#include "wendral/boundary/models.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/gamedata/ed_vehicles.h"
#include "wendral/install/ed_countries.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/mods/mod_support.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/mission/groups/railway.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/ground_height.h"
#include "wendral/text/errors.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/routes/route_internal.h"
#include "wendral/tools/groups/write.h"
#include "wendral/tools/routes/air_point_notes.h"
#include "wendral/triggers/tree_clear.h"

namespace wendral::tools::templates {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace gg = ground_groups;
namespace tpl = me_templates;

namespace {

// A refusal type of its own, so _template_skills can catch a skill refusal raised by
// _resolve_skill and put its own sentence in its place while other errors pass through. The kind
// it reports is "ValueError".
struct TemplateRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// Remainder that takes the sign of m, unlike std::fmod, which takes the sign of a. For a = -90 and
// m = 360, fmod gives -90, the signs differ, and adding m gives 270. For a = 450 fmod gives 90 and
// nothing is added. A zero remainder is left alone.
double floored_mod(double a, double m) {
  double r = std::fmod(a, m);
  if (r != 0 && (r < 0) != (m < 0)) r += m;
  return r;
}

// A mission without a terrain gives an empty name, so the callers below hand an empty map name to
// the terrain checks and do not dereference a null terrain.
std::string map_name(const kestrix::Mission& m) { return m.terrain ? m.terrain->name() : std::string(); }

// A stored number may be a real or an integer, so both are read. A missing value, or one of
// another type such as text, counts as 0.
double number_at(const Value* v) {
  if (!v) return 0;
  if (const double* d = v->if_real()) return *d;
  if (const std::int64_t* i = v->if_integer()) return static_cast<double>(*i);
  return 0;
}

std::string whole(double v) { return pyfmt::repr(static_cast<std::int64_t>(pyfmt::round(v))); }

// Whether the unit catalogue files the type under the category, the user's mod export brought up to date first.
bool known_type(const std::string& type, const std::string& category) {
  // Must come before the lookup below, or a type that reached the mod export since the last
  // refresh would be reported as unknown.
  mod_support::refresh();
  const auto& types = ed_unit_types::TYPES();
  auto it = types.find(type);
  return it != types.end() && it->second == category;
}

// Gives the "group" list inside a country's category table. Null means that the category is
// missing, is no table, or holds no group list, so callers test the pointer before they test for
// emptiness.
Table* list_of(Table& country, std::string_view category) {
  Value* cat = country.find(category);
  if (!cat || !cat->is_table()) return nullptr;
  Value* groups = cat->table()->find("group");
  return groups && groups->is_table() ? groups->table() : nullptr;
}

// Every country table of every side.
std::vector<Table*> countries_of(const kestrix::Mission& m) {
  // The result holds plain pointers into the mission, not owners. They stay good only while the
  // country tables stay in place, so a walk that may drop a country must gather what it needs
  // first. A side without a country list is passed over.
  std::vector<Table*> out;
  const Value* sides = m.mission ? m.mission->find("coalition") : nullptr;
  if (!sides || !sides->is_table()) return out;
  for (const kestrix::Entry& side : *sides->table()) {
    const Table* s = side.value.table();
    const Value* list = s ? s->find("country") : nullptr;
    if (!list || !list->is_table()) continue;
    for (const kestrix::Entry& c : *list->table())
      if (Table* t = c.value.table()) out.push_back(t);
  }
  return out;
}

// Null when the mission has no warehouses table or its "warehouses" entry is no table. _undo_point
// and _undo_to both take that as nothing to record or to remove.
Table* unit_warehouses(const kestrix::Mission& m) {
  Value* w = m.warehouses ? m.warehouses->find("warehouses") : nullptr;
  return w && w->is_table() ? w->table() : nullptr;
}

// Returns handles and not copies of the units: a set through one of them changes the unit in the
// mission, which _editors_waypoint0 and build_group rely on. Entries that are no table are left
// out, so an index here counts only the tables.
std::vector<kestrix::TableRef> units_in(const Table& group) {
  std::vector<TableRef> out;
  for (const Value& u : kestrix::_lua_list(group.find("units")))
    if (const TableRef* t = u.if_table()) out.push_back(*t);
  return out;
}

std::function<json(Session&, const std::vector<TableRef>&, const std::string&, std::optional<bool>)>& tree_clear_hook() {
  static std::function<json(Session&, const std::vector<TableRef>&, const std::string&, std::optional<bool>)> hook;
  return hook;
}

}  // namespace

// Unit type to short label, keyed by the exact type text, case included. Labels are not unique:
// "S_75M_Volhov" and "5p73 s-125 ln" both give "LN". Placements labelled alike are numbered in one
// run by _unit_names, whatever their types.
const std::map<std::string, std::string>& _ME_LABELS() {
  static const std::map<std::string, std::string> table = {
      {"SNR_75V", "Fan Song"},
      {"S_75M_Volhov", "LN"},
      {"ZIL-131 KUNG", "Van"},
      {"Ural-4320 APA-5D", "Power"},
      {"ATMZ-5", "Fuel"},
      {"Ural-4320T", "Truck"},
      {"snr s-125 tr", "TR"},
      {"5p73 s-125 ln", "LN"},
      {"p-19 s-125 sr", "SR"},
      {"ZiL-131 APA-80", "Power"},
      {"GAZ-66", "Truck"},
      {"RPC_5N62V", "TR"},
      {"S-200_Launcher", "LN"},
      {"RLS_19J6", "SR"},
      {"Kub 1S91 str", "SURN"},
      {"Kub 2P25 ln", "LN"},
      {"ATZ-10", "Fuel"},
      {"Ural-4320-31", "Truck"},
      {"Ural-375 PBU", "CP"},
      {"S-300PS 40B6M tr", "TR"},
      {"S-300PS 40B6MD sr", "SR"},
      {"S-300PS 64H6E sr", "SR"},
      {"S-300PS 54K6 cp", "CP"},
      {"S-300PS 5P85C ln", "LN"},
      {"S-300PS 5P85D ln", "LN"},
      {"SA-11 Buk SR 9S18M1", "SR"},
      {"SA-11 Buk CC 9S470M1", "CC"},
      {"SA-11 Buk LN 9A310M1", "LN"},
      {"Hawk sr", "SR"},
      {"Hawk tr", "TR"},
      {"Hawk cwar", "CWAR"},
      {"Hawk pcp", "PCP"},
      {"Hawk ln", "LN"},
      {"Patriot str", "Radar"},
      {"Patriot ln", "LN"},
      {"Patriot cp", "CP"},
      {"Patriot ECS", "ECS"},
      {"Patriot AMG", "AMG"},
      {"Patriot EPP", "EPP"},
      {"NASAMS_Radar_MPQ64F1", "Radar"},
      {"NASAMS_Command_Post", "CP"},
      {"NASAMS_LN_B", "LN"},
      {"NASAMS_LN_C", "LN"},
      {"rapier_fsa_launcher", "LN"},
      {"rapier_fsa_blindfire_radar", "Blindfire"},
      {"rapier_fsa_optical_tracker_unit", "Tracker"},
  };
  return table;
}

Placement _place(std::string type_str, double x, double y, double heading_deg, std::optional<std::string> label) {
  return Placement{std::move(type_str), x, y, heading_deg, std::move(label)};
}

// Moves a distance along a bearing, where bearing 0 runs along +x and 90 along +y. From (0, 0), a
// bearing of 90 and 100 m give about (0, 100). A bearing of -90 is first brought to 270 and gives
// about (0, -100).
std::pair<double, double> _offset_xy(double cx, double cy, double bearing_deg, double distance_m) {
  const double b = floored_mod(bearing_deg, 360.0) * std::numbers::pi / 180.0;
  return {cx + distance_m * std::cos(b), cy + distance_m * std::sin(b)};
}

// Throws at the first placement that cannot stand and changes nothing, so it belongs before a
// build. The mend text tells the user what to change and goes into either refusal.
void _refuse_unplaceable(const kestrix::Mission& m, const std::string& name, const std::vector<Placement>& places,
                         const std::string& mend) {
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Placement& p = places[i];
    const std::string unit = map_area::unit_words(i + 1, name, p.type);
    // Tested before the map bounds, because comparisons with a NaN are false and a bounds test
    // could let one through. The heading is tested here too, as the map check below is given only
    // x and y.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.heading))
      throw TemplateRefusal(unit + ", would stand at (x=" + map_area::shown_whole(p.x) + ", y=" +
                            map_area::shown_whole(p.y) + ") facing " + pyfmt::repr(p.heading) +
                            " degrees: a position or heading that is not a finite number, which no mission file can "
                            "hold. " + mend + " Nothing was built.");
    map_area::refuse_off_map(m, unit, p.x, p.y, mend, "Nothing was built.");
  }
}

// Takes the skill in any letter case and returns the capitalised spelling the units store: "HIGH"
// gives "High". Anything outside the five words is refused, the empty string included, so a caller
// that allows an empty skill must handle it first, as _template_skills does.
std::string _resolve_skill(const std::string& skill_str) {
  static const std::map<std::string, std::string> table = {
      {"average", "Average"}, {"good", "Good"}, {"high", "High"}, {"excellent", "Excellent"}, {"random", "Random"}};
  auto it = table.find(pystr::lower(skill_str));
  if (it == table.end())
    throw TemplateRefusal("Unknown skill " + pyfmt::quoted_given(skill_str) +
                          ". Must be one of: 'average', 'excellent', 'good', 'high', 'random'.");
  return it->second;
}

void _check_name_free(const kestrix::Mission& m, const std::string& name) {
  naming::refuse_taken_group_name(m, name, nullptr, "Nothing was built.");
}

// Names units from the group name and each placement's label, in placement order. For a group
// "Site" with labels LN, LN and SR the names are "Site LN 1", "Site LN 2" and "Site SR". The names
// are not compared with those already in the mission.
std::vector<std::string> _unit_names(const std::string& name, const std::vector<Placement>& places) {
  // A missing label and an empty one both become "Unit", so such placements share one count.
  auto key = [](const Placement& p) { return p.label && !p.label->empty() ? *p.label : std::string("Unit"); };
  std::map<std::string, int> count, seen;
  // The totals are needed before the first name is made, since only a label that occurs more than
  // once gets a number.
  for (const Placement& p : places) ++count[key(p)];
  std::vector<std::string> out;
  for (const Placement& p : places) {
    const std::string k = key(p);
    out.push_back(count[k] == 1 ? name + " " + k : name + " " + k + " " + std::to_string(++seen[k]));
  }
  return out;
}

// Rewrites waypoint 0 of a ground group that already has one; a group without points is left as it
// is. The position is set first because the altitude is looked up from it, and the old tasks are
// cleared before _build_waypoint0 adds its own.
void _editors_waypoint0(kestrix::Mission& m, Table& grp, const std::string& lead_type,
                        std::optional<std::pair<double, double>> waypoint_xy, std::optional<double> speed_ms) {
  Table& points = gg::points_of(grp);
  if (points.empty()) return;
  Table* wp = points.value_at(0).table();
  if (waypoint_xy) {
    wp->set("x", Value(waypoint_xy->first));
    wp->set("y", Value(waypoint_xy->second));
    // The group's own x and y move together with its first point, so the two do not drift apart
    // when the waypoint is not on the first unit.
    grp.set("x", Value(waypoint_xy->first));
    grp.set("y", Value(waypoint_xy->second));
  }
  gg::tasks_of(*wp).clear();
  // Read back from the waypoint, not from the argument, so the height is right both when the point
  // was just moved and when it kept its place.
  const double x = number_at(wp->find("x")), y = number_at(wp->find("y"));
  wp->set("alt", Value(flight_common::editor_ground_height(m, x, y).value_or(0)));
  wp->set("speed", Value(speed_ms.value_or(0.0)));
  wp->set("ETA_locked", Value(true));
  wp->set("speed_locked", Value(true));
  for (const TableRef& u : units_in(grp)) {
    const Value* type = u->find("type");
    u->set("playerCanDrive",
           Value(type && type->if_text() ? ed_vehicles::player_can_drive(*type->if_text()) : false));
  }
  gg::_build_waypoint0(m, grp, lead_type, "vehicle");
}

// Builds one group and hangs it under the country. Refusals come first, then the group is put
// together on its own, then attached. The first placement gives the group's position and its lead
// type. speed_ms is used for ships only; waypoint_xy and waypoint_speed_ms are used for ground
// groups only.
TableRef _spawn_group(kestrix::Mission& m, Table& country_obj, const std::string& name,
                      const std::vector<Placement>& places, const std::string& skill_val, const std::string& category,
                      std::optional<double> speed_ms, std::optional<std::pair<double, double>> waypoint_xy,
                      std::optional<double> waypoint_speed_ms) {
  // Guards the places.front() below, which must not be called on an empty list.
  if (places.empty()) throw TemplateRefusal("Cannot create group " + pyfmt::repr(name) + " with no units.");
  _check_name_free(m, name);
  // Any category other than "ship" is built as a vehicle group.
  const bool ship = category == "ship";
  const std::string kind = ship ? "ship" : "vehicle";
  // Holds the types already looked up. insert(...).second is true only the first time, so a type
  // used by ten units is checked once.
  std::set<std::string> checked;
  for (const Placement& p : places)
    if (checked.insert(p.type).second && !known_type(p.type, kind))
      throw TemplateRefusal("Unknown " + kind + " type " + pyfmt::repr(p.type) + " in group " + pyfmt::repr(name) +
                            ". Use list_unit_types(category='" + kind + "') to find valid ids.");
  const std::vector<std::string> names = _unit_names(name, places);
  const Placement& first = places.front();
  TableRef group = ship ? gg::ship_group_shape(naming::next_group_id(m), name, first.x, first.y)
                        : gg::vehicle_group_shape(naming::next_group_id(m), name, first.x, first.y);
  // One call asks for ids for the whole group and gives the first; unit i then takes first_id + i.
  // With a first id of 40 and three placements the units get 40, 41 and 42.
  const std::int64_t first_id = naming::next_unit_ids(m, static_cast<std::int64_t>(places.size()));
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Placement& p = places[i];
    // Brings the heading into one turn before it is stored: -30 becomes 330 and 400 becomes 40.
    const double heading = floored_mod(p.heading, 360.0);
    const std::int64_t id = first_id + static_cast<std::int64_t>(i);
    gg::units_of(*group).push_back(
        Value(ship ? gg::ship_unit_shape(id, names[i], p.type, p.x, p.y, heading, skill_val)
                   : gg::vehicle_unit_shape(id, names[i], p.type, p.x, p.y, heading, skill_val,
                                            ed_vehicles::player_can_drive(p.type))));
  }
  // Used for a ship's waypoint only. A ground group starts with altitude 0, and _editors_waypoint0
  // looks up the height again at the waypoint's final position. An unknown height counts as 0.
  const double alt = flight_common::editor_ground_height(m, first.x, first.y).value_or(0);
  // The ship factory's waypoint 0 runs at 20 km/h; a vehicle's is rewritten as the editor writes it.
  gg::points_of(*group).push_back(
      Value(gg::waypoint_shape(first.x, first.y, ship ? alt : 0.0, ship ? "Turning Point" : "Off Road",
                               ship ? 20.0 / 3.6 : 0.0)));
  // In a file of keyed names the group's names take keys at the save.
  name_keys::refuse_past_top(m, name_keys::new_group_keys(m, *group, kind), "Nothing was built.");
  // Until this line the group is attached to nothing in the mission, so a refusal above leaves no
  // group behind. A failure after it does, and the caller's undo has to take the group out again.
  gg::add_to_country(country_obj, kind, group);
  if (ship) {
    // Replaces the default of 20 / 3.6, about 5.56 m/s, only when a speed was given.
    if (speed_ms) gg::points_of(*group).value_at(0).table()->set("speed", Value(*speed_ms));
  } else {
    _editors_waypoint0(m, *group, first.type, waypoint_xy, waypoint_speed_ms);
  }
  return group;
}

// Sorts the built unit ids into named roles for a reply. With launchers 1 and 2, radar 3 and truck
// 4, and roles for launchers and radar, the result is the launcher role [1, 2], the radar role 3
// and "support" [4]. "support" is present even when it is empty.
json _components_by_type(const Table& grp, const std::vector<Placement>& places, const std::vector<Role>& roles) {
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> by_type;
  const std::vector<TableRef> units = units_in(grp);
  // Pairs unit i with placement i, which holds because _spawn_group adds units in placement order.
  // The type is taken from the placement and only the id from the unit.
  for (std::size_t i = 0; i < units.size() && i < places.size(); ++i) {
    const std::int64_t id = kestrix::whole_number(units[i]->find("unitId")).value_or(0);
    // A linear search over a vector, not a map, so that types keep the order in which they first
    // appear.
    auto it = std::find_if(by_type.begin(), by_type.end(), [&](const auto& e) { return e.first == places[i].type; });
    if (it == by_type.end()) by_type.push_back({places[i].type, {id}});
    else it->second.push_back(id);
  }
  json out = json::object();
  std::set<std::string> claimed;
  for (const Role& role : roles) {
    std::vector<std::int64_t> ids;
    for (const std::string& t : role.types) {
      // Claimed even when the group has no unit of this type. A type named by two roles puts its
      // ids in both, and a claimed type never reaches "support".
      claimed.insert(t);
      for (const auto& [type, got] : by_type)
        if (type == t) ids.insert(ids.end(), got.begin(), got.end());
    }
    if (ids.empty()) continue;
    // A role marked many is a list even with a single id, so a reader of such a role need not
    // handle both forms. Other roles become a list only when they hold more than one id.
    if (role.many || ids.size() > 1) out[role.name] = ids;
    else out[role.name] = ids.front();
  }
  std::vector<std::int64_t> support;
  for (const auto& [type, got] : by_type)
    if (!claimed.count(type)) support.insert(support.end(), got.begin(), got.end());
  // The ids were gathered type by type, so they can be out of order: trucks 4 and 9 before a
  // generator 6 would give 4, 9, 6 without the sort.
  std::sort(support.begin(), support.end());
  out["support"] = support;
  return out;
}

std::pair<double, double> _resolve_center(kestrix::Mission& m, const json& position) {
  const kestrix::Point p = flight_common::_point_from_position(m, position);
  return {p.x, p.y};
}

TableRef _resolve_country_obj(kestrix::Mission& m, const std::string& coalition, const std::string& country) {
  return coalitions::resolve_country(*m.mission, coalition, country);
}

// Turns map metres back into degrees, rounded to six decimals, which is about a tenth of a metre
// of latitude.
json _echo_position(kestrix::Mission& m, double x, double y) {
  const coords::LatLon ll = coords::xy_to_latlon(mission_map(m), x, y);
  return json{{"lat", pyfmt::round(ll.lat, 6)}, {"lon", pyfmt::round(ll.lon, 6)}};
}

// ---- Fielding ---------------------------------------------------------------------------------------------

json Fielded::to_json() const {
  json out = {{"cjtf", cjtf}, {"chosen", chosen}, {"unfielded", unfielded}, {"added", added}};
  // Written only after a move from neutral, so a missing key means that no such move took place.
  if (moved_from_neutral) out["moved_from"] = "neutral";
  return out;
}

// Decides, without changing the mission, which country a group goes under. The given country is
// kept when its unit list is unknown or covers every type. Otherwise the side's CJTF country is
// chosen: as it stands, still to be added, or refused when it cannot be moved. _apply_fielding
// carries out the decision.
FieldingDecision _fielding_check(const kestrix::Mission& m, const TableRef& country_obj, const std::string& coalition,
                                 const std::vector<std::string>& types, const std::string& what,
                                 const std::string& alternative) {
  const std::string side = coalitions::to_api(coalition);
  // The chosen country's unit list; not knowing it is no reason to move anything.
  const json* entry = nullptr;
  // Export data that cannot be read must not stop a build. A failure here ends the same way as a
  // country that is not listed: entry stays null and the chosen country is kept.
  try {
    const json& table = ed_export_data::countries();
    std::string id;
    if (const Value* v = country_obj->find("id")) {
      // The export table is keyed by text, so a numeric id is turned into its digits before the
      // lookup: 2 becomes "2".
      if (auto whole_id = kestrix::whole_number(v)) id = std::to_string(*whole_id);
      else if (const std::string* t = v->if_text()) id = *t;
    }
    if (table.is_object())
      if (auto it = table.find(id); it != table.end() && it->is_object()) entry = &*it;
  } catch (const std::exception&) {
    entry = nullptr;
  }
  if (!entry) return {country_obj, std::nullopt, false};
  std::set<std::string> fielded;
  if (auto it = entry->find("unit_types"); it != entry->end() && it->is_array())
    for (const json& t : *it)
      if (t.is_string()) fielded.insert(t.get<std::string>());
  Fielded found;
  found.chosen = entry->value("name", std::string());
  // Keeps each missing type once, in the order given, because this list is shown to the user in
  // the refusal and in the reply.
  for (const std::string& t : types)
    if (!fielded.count(t) && std::find(found.unfielded.begin(), found.unfielded.end(), t) == found.unfielded.end())
      found.unfielded.push_back(t);
  if (found.unfielded.empty()) return {country_obj, std::nullopt, false};
  found.cjtf = side == "blue" ? "CJTF Blue" : "CJTF Red";
  // Looks in a side's roster for the CJTF country by name, ignoring letter case. The entry found
  // can have a null node, which means that the side lists the country by id and has no table for
  // it yet.
  const auto holds = [&](std::string_view key) -> std::optional<coalitions::RosterCountry> {
    for (const coalitions::RosterCountry& c : coalitions::side_roster(*m.mission, key))
      if (pystr::lower(c.name) == pystr::lower(found.cjtf)) return c;
    return std::nullopt;
  };
  // Already on the side (a side that lists it only by id gets its table when the build resolves it).
  if (auto here = holds(coalitions::to_model(side))) return {here->node, found, false};
  // sits and held describe the same side: the loop stops at the first one that holds the country.
  // If none does, both end empty and the country is simply added.
  std::optional<std::string> sits;
  std::optional<coalitions::RosterCountry> held;
  // The other sides, the neutral one held through its list of ids alone included.
  for (std::string_view key : kestrix::SIDES) {
    if (key == coalitions::to_model(side)) continue;
    if ((held = holds(key))) {
      sits = coalitions::to_api(key);
      break;
    }
  }
  // A neutral CJTF country that already has groups of its own counts as in use, since moving it
  // would carry those groups to another side.
  const bool owns_groups =
      held && held->node && std::any_of(_GROUP_ATTRS.begin(), _GROUP_ATTRS.end(), [&](const char* cat) {
        const Table* list = list_of(*held->node, cat);
        return list && !list->empty();
      });
  // Only two cases pass: no side holds the country, or neutral holds it with no groups. The red or
  // blue side holding it is refused even when the country is empty there.
  if (sits && (*sits != "neutral" || owns_groups)) {
    std::string names;
    for (const std::string& t : found.unfielded) names += (names.empty() ? "" : ", ") + t;
    throw TemplateRefusal(found.chosen + " does not field " + what + " (" + names + "), so they go under '" +
                          found.cjtf + "' -- but this mission has put '" + found.cjtf + "' on '" + *sits +
                          "'. Move it with set_country_coalition(country='" + found.cjtf + "', coalition='" + side +
                          "'), or " + alternative + ". Nothing was built.");
  }
  found.added = true;
  // After the refusal above, a value in sits can only be the neutral side, so its presence alone
  // answers the question.
  found.moved_from_neutral = sits.has_value();
  return {nullptr, found, true};
}

// Carries out a decision of _fielding_check. A decision with a country needs nothing more. One
// without must carry found, as its name is used below. When pending is false and there is no
// country, the side lists the country by id only, so it is resolved without changing its side.
TableRef _apply_fielding(Session& session, const FieldingDecision& decision, const std::string& coalition) {
  if (decision.country) return decision.country;
  const std::string side = coalitions::to_api(coalition);
  if (decision.pending)
    write::set_country_coalition(session, json{{"country", decision.found->cjtf}, {"coalition", side}});
  return coalitions::resolve_country(*session.mission->mission, side, decision.found->cjtf);
}

// The check runs to its end before anything is applied, so a refusal for a country held elsewhere
// comes before the coalition change. The second value is empty when the chosen country was kept.
std::pair<TableRef, std::optional<Fielded>> _cjtf_if_unfielded(Session& session, const TableRef& country_obj,
                                                              const std::string& coalition,
                                                              const std::vector<std::string>& types,
                                                              const std::string& what, const std::string& alternative) {
  const FieldingDecision d = _fielding_check(*session.mission, country_obj, coalition, types, what, alternative);
  return {_apply_fielding(session, d, coalition), d.found};
}

// ---- Undo ------------------------------------------------------------------------------------------------

UndoPoint _undo_point(const kestrix::Mission& m) {
  UndoPoint point;
  for (Table* country : countries_of(m))
    for (const char* cat : _GROUP_ATTRS) {
      // Recorded when the category table exists, even without a "group" list in it, so the undo
      // does not erase an empty category that was there before the build.
      if (const Value* c = country->find(cat); c && c->is_table()) point.lists.insert({country, cat});
      Table* list = list_of(*country, cat);
      if (!list) continue;
      for (const kestrix::Entry& e : *list)
        if (const Table* g = e.value.table())
          if (auto id = kestrix::whole_number(g->find("groupId"))) point.groups.insert(*id);
    }
  if (const Table* w = unit_warehouses(m))
    for (const kestrix::Entry& e : *w) point.warehouses.insert(e.key.text_form());
  point.roster = _roster_point(m);
  return point;
}

// Keeps the countries of each side in order, and a copy of the id lists. No value for a side means
// that it had no country list, while an empty vector means that it had an empty one;
// _restore_roster treats the two differently.
RosterPoint _roster_point(const kestrix::Mission& m) {
  RosterPoint point;
  if (const Value* sides = m.mission ? m.mission->find("coalition") : nullptr; sides && sides->is_table())
    for (const kestrix::Entry& side : *sides->table()) {
      std::optional<std::vector<Value>> countries;
      const Table* s = side.value.table();
      if (const Value* list = s ? s->find("country") : nullptr; list && list->is_table()) {
        countries.emplace();
        // The saved values refer to the same country tables as the mission, which lets
        // _restore_roster compare them by address and put the very same tables back.
        for (const kestrix::Entry& c : *list->table()) countries->push_back(c.value);
      }
      point.sides.emplace_back(side.key.text_form(), std::move(countries));
    }
  // Cloned, so that later changes to the live id lists do not reach the saved ones.
  if (const Value* lists = m.mission ? m.mission->find("coalitions") : nullptr) point.id_lists = lists->clone();
  return point;
}

// Puts back which countries each side holds and in what order. It does not look inside a country
// table: groups added there have to be removed by _undo_to.
void _restore_roster(kestrix::Mission& m, const RosterPoint& point) {
  if (!m.mission) return;
  if (Value* sides = m.mission->find("coalition"); sides && sides->is_table()) {
    std::vector<kestrix::Key> made;
    for (const kestrix::Entry& side : *sides->table()) {
      const std::string key = side.key.text_form();
      auto was = std::find_if(point.sides.begin(), point.sides.end(), [&](const auto& e) { return e.first == key; });
      if (was == point.sides.end()) {
        // Sides added since the point are only noted here and erased after the loop, as erasing
        // from a table while walking it would break the walk.
        made.push_back(side.key);
        continue;
      }
      Table* s = side.value.table();
      if (!s) continue;
      Value* list = s->find("country");
      // The side had no country list at the point, so one found now was added since and is removed
      // as a whole, not emptied.
      if (!was->second) {
        if (list) s->erase("country");
        continue;
      }
      if (!list || !list->is_table()) continue;
      Table& now = *list->table();
      // Compares by table identity and order, not by content. Equal lengths are tested first,
      // which also keeps i within the saved vector in the loop.
      bool same = now.size() == was->second->size();
      std::size_t i = 0;
      for (const kestrix::Entry& c : now) {
        if (!same) break;
        const TableRef* a = c.value.if_table();
        const TableRef* b = (*was->second)[i++].if_table();
        same = a && b && a->get() == b->get();
      }
      if (same) continue;
      // Clearing the list does not destroy the original tables, as the saved values still hold
      // them. They are then appended in their old order.
      now.clear();
      for (const Value& v : *was->second) now.push_back(v);
    }
    for (const kestrix::Key& k : made) sides->table()->erase(k);
  }
  // Sets a fresh clone, so the point keeps a copy that later changes to the mission cannot touch.
  if (point.id_lists) m.mission->set("coalitions", point.id_lists->clone());
  else if (m.mission->find("coalitions")) m.mission->erase("coalitions");
}

// Takes out what was added since the point, in this order: groups, then the categories left empty,
// then warehouses, tree clearing and the roster. Each step leans on the ones before it, so the
// order matters.
void _undo_to(kestrix::Mission& m, const UndoPoint& point) {
  // Holds the removed groups by handle. They are gone from the lists by the time tree clearing is
  // undone, and these handles keep their tables alive until then.
  std::vector<TableRef> removed;
  for (Table* country : countries_of(m))
    for (const char* cat : _GROUP_ATTRS) {
      Table* list = list_of(*country, cat);
      if (list && !list->empty()) {
        std::vector<Value> kept;
        for (const kestrix::Entry& e : *list) {
          const Table* g = e.value.table();
          const auto id = g ? kestrix::whole_number(g->find("groupId")) : std::nullopt;
          // Membership goes by group id, so a group from before the build is kept with whatever
          // was changed inside it. With ids 1 and 2 in the point and 1, 2 and 7 in the list, 7 is
          // removed.
          if (id && point.groups.count(*id)) kept.push_back(e.value);
          else if (const TableRef* made = e.value.if_table()) removed.push_back(*made);
        }
        // The list is rewritten only when something was dropped, so lists the build did not touch
        // keep their keys.
        if (kept.size() != list->size()) {
          list->clear();
          for (Value& v : kept) list->push_back(std::move(v));
        }
      }
      // A group list the build made, and now empty, goes with it.
      if (!point.lists.count({country, cat}) && country->find(cat) && (!list || list->empty())) country->erase(cat);
    }
  if (Table* w = unit_warehouses(m)) {
    // Keys are gathered first and erased after the walk, so the table is not changed while it is
    // being read.
    std::vector<kestrix::Key> added;
    for (const kestrix::Entry& e : *w)
      if (!point.warehouses.count(e.key.text_form())) added.push_back(e.key);
    for (const kestrix::Key& k : added) w->erase(k);
  }
  // Works from the handles gathered above, one removed group at a time.
  for (const TableRef& g : removed) tree_clear::_remove_tree_clear_for(m, *g);
  // Last, because countries_of sees only countries on the roster. Restored earlier, a country
  // added by the build would be gone before its groups were found, and their tree clearing would
  // stay in the mission.
  _restore_roster(m, point.roster);
}

// ---- Tree clearing ---------------------------------------------------------------------------------------

bool is_air_defence(const std::string& type) { return tree_clear::is_air_defence(type); }

// A hook set by _set_tree_clear_for_tests takes over entirely; without one the call goes to
// tree_clear. Both get the same arguments, and their result is returned unchanged.
json _wire_tree_clear(Session& session, const std::vector<TableRef>& groups, const std::string& label,
                      std::optional<bool> intent) {
  if (tree_clear_hook()) return tree_clear_hook()(session, groups, label, intent);
  return tree_clear::maybe_wire_tree_clear(session, groups, label, intent);
}

// Called before the build, so that a refusal for lack of definitions comes while the mission is
// still unchanged. The types are copied into optionals only because the called function takes them
// in that form.
void _tree_clear_precondition(const std::vector<std::string>& types, std::optional<bool> intent) {
  std::vector<std::optional<std::string>> listed(types.begin(), types.end());
  tree_clear::require_definitions_before_building(listed, intent);
}

void _set_tree_clear_for_tests(
    std::function<json(Session&, const std::vector<TableRef>&, const std::string&, std::optional<bool>)> f) {
  // Passing an empty function brings the real tree clearing back, as an empty std::function tests
  // false in _wire_tree_clear.
  tree_clear_hook() = std::move(f);
}

// ---- add_template_group ----------------------------------------------------------------------------------

namespace {

// A stored value as a refusal shows it: text quoted, numbers as numerals, None for nothing.
std::string literal(const Value& v) {
  if (const std::string* s = v.if_text()) return pyfmt::repr(*s);
  if (const std::int64_t* i = v.if_integer()) return pyfmt::repr(*i);
  if (const double* d = v.if_real()) return pyfmt::repr(*d);
  if (const bool* b = v.if_boolean()) return pyfmt::repr(*b);
  if (v.is_nil()) return pyfmt::repr_none();
  return "a table";
}

// Finds the country behind a template's stored id, which may be an integer, a real or text. A real
// counts only when it is finite and whole: 2.0 is looked up as 2, while 2.5 gives nothing, as does
// an id of any other type.
std::optional<ed_countries::Country> saved_for(const Value& id) {
  if (const std::int64_t* i = id.if_integer()) return ed_countries::by_id(*i);
  if (const double* d = id.if_real())
    if (std::isfinite(*d) && *d == std::floor(*d)) return ed_countries::by_id(static_cast<std::int64_t>(*d));
  if (const std::string* s = id.if_text()) return ed_countries::by_id(json(*s));
  return std::nullopt;
}

// Undoes what the checks of a refused call made: a country table the side listed only by id, made to place
// under, goes again while it holds nothing.
struct MadeCountries {
  // A reference, so this object must not outlive the mission it was made for.
  kestrix::Mission& m;
  std::set<const Table*> before;
  // Must run before any country is resolved. A table made earlier would be counted as having been
  // there, and drop would leave it in place.
  explicit MadeCountries(kestrix::Mission& mission) : m(mission) {
    for (Table* c : countries_of(m)) before.insert(c);
  }
  // Rewrites only the country lists in which something is dropped. The kept values are copied out
  // before the list is cleared, which keeps their tables alive until they are put back.
  void drop() {
    const Value* sides = m.mission ? m.mission->find("coalition") : nullptr;
    if (!sides || !sides->is_table()) return;
    for (const kestrix::Entry& side : *sides->table()) {
      Table* s = side.value.table();
      Value* list = s ? s->find("country") : nullptr;
      if (!list || !list->is_table()) continue;
      std::vector<Value> kept;
      bool dropped = false;
      for (const kestrix::Entry& c : *list->table()) {
        const Table* t = c.value.table();
        // All three conditions must hold: the table was not there at the start, it carries the
        // mark of a table made for placing, and it has no group category at all. The last one
        // spares a country that holds groups. As _undo_to erases the categories a build made, an
        // undone build does not stand in the way.
        const bool made = t && !before.count(t) && t->meta().data.is_object() &&
                          t->meta().data.value(coalitions::MADE_FOR_PLACING, false) &&
                          std::none_of(_GROUP_ATTRS.begin(), _GROUP_ATTRS.end(),
                                       [&](const char* cat) { return t->find(cat) != nullptr; });
        if (made) dropped = true;
        else kept.push_back(c.value);
      }
      if (!dropped) continue;
      list->table()->clear();
      for (Value& v : kept) list->table()->push_back(std::move(v));
    }
  }
};

}  // namespace

// Gives one skill per template unit, in unit order, so build_group can apply them by index. A
// skill in the request goes to every unit and the stored ones are not looked at, which is why the
// refusal below offers it as the way out.
std::vector<std::string> _template_skills(const tpl::SiteTemplate& t, const std::optional<std::string>& skill) {
  if (skill) return std::vector<std::string>(t.units.size(), _resolve_skill(*skill));
  std::vector<std::string> out;
  for (std::size_t i = 0; i < t.units.size(); ++i) {
    const Value& stored = t.units[i].skill;
    const std::string* word = stored.if_text();
    std::optional<std::string> value;
    // A nil or empty stored skill becomes Good. A word that is present but unknown is refused
    // instead of being replaced.
    if (stored.is_nil() || (word && word->empty())) value = _resolve_skill("Good");
    else if (word) {
      // The general refusal is swallowed on purpose: value stays empty, and the refusal below
      // names the unit and the template, which _resolve_skill cannot know.
      try {
        value = _resolve_skill(*word);
      } catch (const TemplateRefusal&) {
      }
    }
    // A skill that is no word (a number, a table) is no skill DCS gives either.
    if (!value)
      throw TemplateRefusal("Unit " + std::to_string(i + 1) + " of the template " + pyfmt::repr(t.name) +
                            " has the skill " + literal(stored) +
                            ", which is not one DCS gives a ground unit or a ship. Give skill to set every unit's. "
                            "Nothing was built.");
    out.push_back(*value);
  }
  return out;
}

// Checks each ground unit at its own position, since a group whose centre is on land can still
// have a unit in the water. It stops at the first unit refused.
void _units_on_land(kestrix::Mission& m, const std::string& name, const std::vector<Placement>& places) {
  const std::string map = map_name(m);
  // Made once for the map and shared by the whole loop, not once per unit.
  const terrain_checks::MapWater water(map);
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Placement& p = places[i];
    // These types are left out of the water test altogether.
    if (ed_vehicles::may_stand_on_water(p.type)) continue;
    // The one water refusal of ground units, naming the unit.
    try {
      terrain_checks::refuse_ground_unit_at(water, map, p.x, p.y, 30.0, 90.0, false, "Ground units", true);
    } catch (const terrain_checks::TerrainRefusal& e) {
      // The terrain check knows only a position, so its sentence is wrapped to say which unit and
      // type it concerns. Counting starts at 1, as in the other refusals.
      throw TemplateRefusal("Unit " + std::to_string(i + 1) + " of " + pyfmt::repr(name) + ", a " +
                            pyfmt::repr(p.type) + ": " + e.what() + " Nothing was changed.");
    }
  }
}

namespace {

// What the steps of add_template_group find and build, in the order they run.
struct TemplateBuild {
  // Null until the template is found. The later steps dereference it without a test, so
  // template_named has to come first.
  const tpl::SiteTemplate* t = nullptr;
  std::string kind, category;
  bool ship = false;
  // Empty when the template stores no country id, or one this install does not list.
  std::optional<std::string> saved_name;
  TableRef country;
  // types has one entry per unit, repeats included, while distinct has each type once in order of
  // first appearance. Per-type checks use distinct, so they do not repeat.
  std::vector<std::string> types, distinct;
  std::vector<std::string> skills;
  // The requested position, which is where waypoint 0 goes. It need not be the mean of the units,
  // which is kept in sx and sy for the terrain check.
  double cx = 0, cy = 0;
  std::vector<Placement> places;
  double sx = 0, sy = 0, footprint = 0;
  // One name per placement, by the same index as places and skills.
  std::vector<std::string> unit_names;
  // Stays null when terrain_check is off, and the reply then leaves the key out.
  json terrain = nullptr;
  std::optional<bool> intent;
  // One of the two is filled: tree for a ground template, waypoint0 for a ship template.
  json tree = nullptr, waypoint0 = nullptr;
};

// Step 2: the template of that name; refused, with what is loaded, when none is.
const tpl::SiteTemplate& template_named(const std::string& name) {
  if (const tpl::SiteTemplate* found = tpl::get(name)) return *found;
  const tpl::Library& library = tpl::load_library();
  // A template that exists but was too large to load gets its own sentence, so the user is not
  // told that there is no template of that name.
  if (auto big = library.too_large.find(name); big != library.too_large.end())
    throw TemplateRefusal(tpl::too_large_sentence(name, big->second) + ". Nothing was built.");
  const json st = tpl::status();
  // Falls back to "0" when the status lacks the key or holds no number there, so the refusal can
  // still be written.
  auto count = [&](const char* key) { return st.contains(key) && st[key].is_number() ? st[key].dump() : "0"; };
  throw TemplateRefusal("No Mission Editor template named " + pyfmt::quoted_given(name) + ". " +
                        count("template_count") + " are loaded (" + count("system_count") + " shipped, " +
                        count("user_count") +
                        " your own); list_templates lists them. A template you saved in the editor under a "
                        "SHIPPED name, and different from DCS's, loads as '<name>-copy' -- that is what the "
                        "editor's own picker shows." +
                        [&] {
                          // Adds one sentence for each entry the library refused, since the name
                          // asked for may be among them. Without any the text ends with the
                          // sentence before.
                          std::string refused;
                          if (st.contains("refused"))
                            for (const json& r : st["refused"]) refused += " " + r.get<std::string>() + ".";
                          return refused;
                        }());
}

// Step 3: only a vehicle or ship template is placed.
void refuse_unplaceable_kind(const tpl::SiteTemplate& t, const std::string& kind) {
  if (std::find(tpl::PLACEABLE_KINDS.begin(), tpl::PLACEABLE_KINDS.end(), kind) != tpl::PLACEABLE_KINDS.end()) return;
  // Aircraft kinds get a sentence of their own that points to the flight tools. Other kinds, and a
  // template with no kind at all, fall through to the general one.
  if (kind == "plane" || kind == "helicopter")
    throw TemplateRefusal(pyfmt::repr(t.name) + " is a template of a " + kind +
                          " group, and this tool places vehicle and ship templates only: an aircraft group needs "
                          "an airfield or an air start, an altitude and a task, which a template does not hold. "
                          "Nothing was built. The create_*_flight tools build a flight.");
  throw TemplateRefusal(pyfmt::repr(t.name) + " is a template of a " + (kind.empty() ? "unnamed" : kind) +
                        " kind of group, and this tool places vehicle and ship templates only. Nothing was built.");
}

// Steps 6-7: the country the template was saved for, and the country asked for, else that one.
std::string country_asked(const TemplateGroupRequest& rq, TemplateBuild& b) {
  const tpl::SiteTemplate& t = *b.t;
  // Worked out even when the request names a country, because template_reply compares the two to
  // say that the group was placed under another one.
  if (!t.country_id.is_nil())
    if (auto c = saved_for(t.country_id)) b.saved_name = c->name;
  if (rq.country) return *rq.country;
  if (b.saved_name) return *b.saved_name;
  throw TemplateRefusal("The template " + pyfmt::repr(t.name) +
                        " was saved for a country this install does not list (id " + literal(t.country_id) +
                        "), so name one in country. Nothing was built.");
}

// Step 9: the template's unit types, and each type the country must field (a railway car no ground group takes).
void check_unit_types(kestrix::Mission& m, const TemplateGroupRequest& rq, TemplateBuild& b) {
  for (const tpl::TemplateUnit& u : b.t->units) {
    b.types.push_back(u.type);
    if (std::find(b.distinct.begin(), b.distinct.end(), u.type) == b.distinct.end()) b.distinct.push_back(u.type);
  }
  for (const std::string& type : b.distinct) {
    // Only ground groups are tested for railway cars; a ship template skips this.
    if (!b.ship) railway::refuse_railway_car(type, "Nothing was built.");
    coalitions::refuse_unfielded_type(*m.mission, *b.country, type, rq.coalition);
  }
}

// Steps 10-11: clear_trees as the template's kind and units take it.
void check_tree_choice(const TemplateGroupRequest& rq, const TemplateBuild& b) {
  // Tests whether the option was given and not its value, so clear_trees=false is refused for a
  // ship template as well as true.
  if (b.ship && rq.clear_trees)
    throw TemplateRefusal("clear_trees is for a template of ground vehicles; a ship template clears none. Nothing "
                          "was built. Omit clear_trees.");
  // Comparing an optional with false is true only for an explicit false. An omitted option passes
  // and leaves the choice to the rule for air-defence units.
  if (rq.clear_trees == false && std::any_of(b.types.begin(), b.types.end(), is_air_defence))
    throw TemplateRefusal("clear_trees=false is refused for " + pyfmt::repr(b.t->name) +
                          ": it holds an air-defence or radar unit, and such a group always clears the trees around "
                          "it, so its sensors and launchers are not blocked. Nothing was built. Omit clear_trees.");
}

// Steps 14-15: every unit where the template puts it, on the map, each of a type this server knows.
void lay_out(const kestrix::Mission& m, const TemplateGroupRequest& rq, TemplateBuild& b) {
  // Turns the template's offsets into map positions about the centre, rotated by the requested
  // heading. Unit order is kept, so places matches the template's units and skills by index.
  for (const auto& [type, x, y, heading] : tpl::placements(*b.t, b.cx, b.cy, rq.heading, 1.0))
    b.places.push_back(_place(type, x, y, heading));
  // Runs before the type check, so a layout that leaves the map is reported first.
  _refuse_unplaceable(m, rq.name, b.places, "Place the group on the map, or a template whose offsets keep it there.");
  for (const std::string& type : b.distinct)
    if (!known_type(type, b.category))
      throw TemplateRefusal("The template " + pyfmt::repr(b.t->name) + " holds " + pyfmt::repr(type) +
                            ", which is not a " + b.category + " type this server knows. Nothing was built." +
                            flight_common::unknown_type_hint_text());
}

// Step 16: the footprint over the placed units, about their mean.
void measure_footprint(TemplateBuild& b) {
  for (const Placement& p : b.places) {
    b.sx += p.x;
    b.sy += p.y;
  }
  // The plain mean of the unit positions. It needs at least one placement, as it divides by their
  // number.
  b.sx /= static_cast<double>(b.places.size());
  b.sy /= static_cast<double>(b.places.size());
  double far = 0;
  for (const Placement& p : b.places) far = std::max(far, std::hypot(p.x - b.sx, p.y - b.sy));
  // Twice the distance from the mean to the farthest unit, and at least 30 m. Two units 200 m
  // apart give a mean halfway, a distance of 100 and a footprint of 200. A single unit has
  // distance 0 and gets 30.
  b.footprint = std::max(30.0, 2.0 * far);
}

// Step 19: the units' names, taken before the terrain check, which names each hull by its own.
void name_units(const kestrix::Mission& m, const std::string& name, TemplateBuild& b) {
  // Starts with the unit names in the mission and grows by each name given out, so the second unit
  // of this group is named with the first one's name already taken.
  std::set<std::string> taken = naming::unit_names(m);
  std::int64_t from = 1;
  for (std::size_t i = 0; i < b.places.size(); ++i) {
    b.unit_names.push_back(naming::unit_name(taken, name, from));
    taken.insert(b.unit_names.back());
  }
}

// Step 17: ships on water, or ground units on land with the slope under them, when terrain_check asks.
void check_terrain(kestrix::Mission& m, const TemplateGroupRequest& rq, TemplateBuild& b) {
  if (!rq.terrain_check) return;
  const std::string map = map_name(m);
  if (b.ship) {
    std::vector<terrain_data::PlacedUnit> hulls;
    for (std::size_t i = 0; i < b.places.size(); ++i)
      hulls.emplace_back(b.unit_names[i], b.places[i].x, b.places[i].y);
    terrain_checks::Checked c = terrain_checks::check_hulls_on_water(map, hulls, "Ships");
    // A null record means that the check has no result for this map. The reply then says "skipped"
    // with no surface, which tells it apart from a check that ran.
    b.terrain = {{"verdict", c.record.is_null() ? json("skipped") : c.record["verdict"]},
                 {"surface", c.record.is_null() ? json(nullptr) : c.record["surface"]},
                 {"warnings", c.warnings}};
  } else {
    // The check of each unit comes first and throws on water. The block after it looks at the
    // slope over the whole footprint, about the mean of the units.
    _units_on_land(m, rq.name, b.places);
    b.terrain =
        terrain_checks::placement_terrain_block(map, b.sx, b.sy, b.footprint, rq.slope_threshold_deg, true, true);
  }
}

// Step 20, a ground group's part: its trees cleared as asked, and the structures under its units told.
void finish_ground_group(Session& session, const TemplateGroupRequest& rq, const TableRef& g,
                         const std::vector<TableRef>& units, TemplateBuild& b) {
  b.tree = _wire_tree_clear(session, {g}, rq.name, b.intent);
  std::vector<terrain_data::PlacedUnit> placed;
  // placed.size() is read before the new entry is added, so it serves as the running index: 0 for
  // the first unit, 1 for the second. This pairs each unit with its name.
  for (const TableRef& u : units)
    placed.emplace_back(b.unit_names[placed.size()], number_at(u->find("x")), number_at(u->find("y")));
  terrain_checks::add_unit_structures(b.terrain, map_name(*session.mission), placed);
}

// Step 20, a ship group's part: waypoint 0 on the centre as the editor sets it, and its actions and systems.
void finish_ship_group(kestrix::Mission& m, const TableRef& g, const std::vector<TableRef>& units, TemplateBuild& b) {
  // _spawn_group leaves a ship group's point on its first unit and ignores waypoint_xy for ships,
  // so the move to the centre is made here, for the waypoint and the group alike.
  Table* wp = gg::points_of(*g).value_at(0).table();
  wp->set("x", Value(b.cx));
  wp->set("y", Value(b.cy));
  g->set("x", Value(b.cx));
  g->set("y", Value(b.cy));
  // After the move, so the altitude is worked out with the point already in its final place.
  route::_ground_wp_altitude(m, *wp, "ship", std::nullopt, 0);
  for (const TableRef& u : units) u->set("modulation", Value(std::int64_t{0}));
  g->meta().data["eds_ship_group"] = true;
  gg::Waypoint0 w0 = gg::_build_waypoint0(m, *g, b.t->units.front().type, "ship");
  const json systems = gg::_build_ship_unit_systems(m, *g);
  b.waypoint0 = {{"built_from", "ED autoActions[ship][Default]"},
                 {"attached", w0.attached},
                 {"unit_systems", systems},
                 {"rejected_by_permitted_action_table", w0.rejected},
                 {"dropped_unit_cannot", w0.dropped},
                 {"no_library_representation", w0.unbuildable},
                 {"table_used", w0.table_used}};
}

// Step 20: the group built, named and finished, undone as a whole on any failure.
TableRef build_group(Session& session, const TemplateGroupRequest& rq, TemplateBuild& b) {
  kestrix::Mission& m = *session.mission;
  // The group is spawned and finished inside one undone step, so a failure in the tree clearing or
  // the waypoint actions does not leave a half-finished group.
  return _undone_on_failure(m, [&]() {
    // The first unit's skill only fills a required argument here, as every unit gets its own
    // below. The empty speed keeps the ship default of 20 km/h; the centre and the last argument
    // set waypoint 0 of a ground group.
    TableRef g = _spawn_group(m, *b.country, rq.name, b.places, b.skills.front(), b.category, std::nullopt,
                              std::pair{b.cx, b.cy}, TEMPLATE_WAYPOINT0_MS);
    const std::vector<TableRef> units = units_in(*g);
    for (std::size_t i = 0; i < units.size(); ++i) {
      // Replaces the name _spawn_group gave. These placements have no label, so that name was
      // built on "Unit", while b.unit_names holds those that the terrain check and the reply use.
      units[i]->set("name", Value(b.unit_names[i]));
      units[i]->set("skill", Value(b.skills[i]));
    }
    if (!b.ship) finish_ground_group(session, rq, g, units, b);
    else finish_ship_group(m, g, units, b);
    return g;
  });
}

// Step 22: the reply over the group built.
json template_reply(kestrix::Mission& m, const TemplateGroupRequest& rq, const TemplateBuild& b,
                    const Table& group) {
  const tpl::SiteTemplate& t = *b.t;
  // Ids and names are read back from the finished group and not from the build record, so the
  // reply shows what the mission holds.
  const std::vector<TableRef> units = units_in(group);
  json ids = json::array(), names = json::array();
  for (const TableRef& u : units) {
    ids.push_back(kestrix::whole_number(u->find("unitId")).value_or(0));
    names.push_back(u->find("name") && u->find("name")->if_text() ? *u->find("name")->if_text() : "");
  }
  const Value* placed_name = b.country->find("name");
  const json placed_under = placed_name && placed_name->if_text() ? json(*placed_name->if_text()) : json(nullptr);
  json note = nullptr;
  // The note needs both names and a difference between them. It stays null when the template's
  // country is unknown or the placed country has no name.
  if (b.saved_name && placed_under.is_string() && *b.saved_name != placed_under.get<std::string>())
    note = "The template was saved for " + *b.saved_name + "; it was placed under " + placed_under.get<std::string>() +
           ", as asked. The Mission Editor offers a template only under the country it was saved for.";
  json reply = {{"group_id", kestrix::whole_number(group.find("groupId")).value_or(0)},
                {"name", rq.name},
                {"category", b.kind},
                {"unit_count", units.size()},
                {"unit_ids", ids},
                {"unit_names", names},
                {"template",
                 {{"name", t.name},
                  {"kind", b.kind},
                  {"source", tpl::is_shipped(t.name) ? "shipped" : "yours"},
                  {"country", b.saved_name ? json(*b.saved_name) : json(nullptr)},
                  {"unit_count", t.unit_count()}}},
                {"country", placed_under},
                {"country_note", note},
                {"footprint_m", pyfmt::round(b.footprint, 1)}};
  // The position in the reply is the requested centre, not the mean used for the footprint.
  reply.update(_echo_position(m, b.cx, b.cy));
  if (rq.terrain_check) reply["terrain"] = b.terrain;
  if (b.ship) reply["waypoint0"] = b.waypoint0;
  else reply["tree_clear"] = b.tree;
  // Ships put on another's point are told, as validate tells it.
  json on_one_point = json::array();
  route::warn_shared_ship_points(m, group, on_one_point);
  // The key is added only when there is a warning, so its absence means that no ships share a
  // point.
  if (!on_one_point.empty()) reply["warnings"] = std::move(on_one_point);
  return reply;
}

}  // namespace

// Runs the steps of add_template_group. The numbers in the comments are the steps' own and not the
// running order: 19 comes before 17, because the ship check needs the unit names. The steps share
// b, and each relies on fields filled by those above it. Nothing is saved here.
json _emit_template_group(SessionManager& sessions, const TemplateGroupRequest& rq) {
  // 1. Session.
  Session& session = sessions.get(rq.session_id);
  kestrix::Mission& m = *session.mission;
  // Made before the first check because _resolve_country_obj may create a country table even when
  // a later check refuses the call.
  MadeCountries made(m);
  try {
    TemplateBuild b;
    // 2-4. Template, kind, ship or ground.
    b.t = &template_named(rq.template_name);
    b.kind = b.t->kind.value_or("");
    refuse_unplaceable_kind(*b.t, b.kind);
    b.ship = b.kind == "ship";
    b.category = b.ship ? "ship" : "vehicle";
    // 5. Name.
    _check_name_free(m, rq.name);
    // 6-8. Country.
    const std::string country_name = country_asked(rq, b);
    // Needed before check_unit_types, which dereferences b.country.
    b.country = _resolve_country_obj(m, rq.coalition, country_name);
    // 9-11. Unit types and trees.
    check_unit_types(m, rq, b);
    check_tree_choice(rq, b);
    // 12. Skills.
    b.skills = _template_skills(*b.t, rq.skill);
    // 13. Centre.
    std::tie(b.cx, b.cy) = _resolve_center(m, rq.position);
    // 14-16. Layout, type classes and footprint.
    lay_out(m, rq, b);
    // Needs the placements from lay_out, and has to precede check_terrain, which uses the mean and
    // the footprint.
    measure_footprint(b);
    // 19. Unit names, first, as the terrain check names each hull by its own.
    name_units(m, rq.name, b);
    // 17. Terrain.
    check_terrain(m, rq, b);
    // 18. Tree-clear precondition.
    b.intent = rq.clear_trees == true ? std::optional<bool>(true) : std::nullopt;
    if (!b.ship) _tree_clear_precondition(b.types, b.intent);
    // 20-21. The build, unsaved.
    TableRef group = build_group(session, rq, b);
    // Set only after the build has returned, so a refused or undone call does not mark the session
    // as changed here.
    session.dirty = true;
    // 22. Reply.
    return template_reply(m, rq, b, *group);
  } catch (...) {
    // Catches everything, so that the cleanup follows any kind of failure. The bare throw passes
    // the same exception on with its type intact.
    made.drop();
    throw;
  }
}

// ---- Registration ----------------------------------------------------------------------------------------

namespace {

// The help text given to the client. The defaults it names (heading 0, terrain_check true, slope
// 10) are also written in register_, once in the parameter list and once in the handler, so a
// change to one must be made in all three places.
constexpr const char* kAddTemplateGroupDoc =
    "Place a Mission Editor group template by name: one of the game's own, or one you saved in the editor. "
    "list_templates lists them.\n\n"
    "It is placed as the Mission Editor places one, as one group: the template's origin on position (its first "
    "unit, in every template the game ships) and every unit where the template puts it from there, turned by "
    "heading.\n\n"
    "- template: the name as list_templates gives it. A template you saved under the name of one of the game's "
    "own, and different from it, is that name followed by \"-copy\", as in the editor's own list.\n"
    "- coalition: blue or red.\n"
    "- name: group name (must be unique in the mission).\n"
    "- position: the lat_lon or xy form, or flat lat and lon, or x and y, as the replies give positions; exactly "
    "one form.\n"
    "- country: the country the group is placed under. Omitted => the country the template was saved for, as in "
    "the editor, which lists a template only under its own country. The country must be on coalition in the "
    "mission, and a country that does not field one of the template's types is refused, as for any group.\n"
    "- heading: degrees to turn the whole template by (default 0: as saved).\n"
    "- skill: average, good, high, excellent or random, for every unit. Omitted => each unit's own from the "
    "template.\n"
    "- clear_trees: for a template of ground vehicles, as in the vehicle group tool: one with an air-defence or "
    "radar unit always clears the trees around it, any other only when asked (true).\n"
    "- terrain_check: refuse a ground unit on water or a ship on land, and check the slope under a ground "
    "template (default true).\n"
    "- slope_threshold_deg: slope limit in degrees (default 10).\n\n"
    "A template saved from a vehicle or a ship group is placed. One saved from a plane or helicopter group is "
    "refused: an aircraft group needs an airfield or an air start, an altitude and a task, which a template does "
    "not hold.\n\n"
    "Returns group_id, name, category, unit_count, unit_ids, unit_names, template {name, kind, source, country, "
    "unit_count}, country, country_note, footprint_m, lat, lon, terrain (when terrain_check), and tree_clear (a "
    "ground template) or waypoint0 (a ship template). country_note says when the group was placed under a "
    "country other than the template's, and is null otherwise. Waypoint 0 is at position, at 20 km/h, as the "
    "editor sets it for a template: add the route with add_waypoint or set_route. A ship put on another's point "
    "(within 10 m) is warned of with validate's sentence, under warnings (shared_ship_point).";

}  // namespace

// The handler keeps a reference to sessions, so the session manager must live as long as the
// server that holds the tool.
void register_(mcp::Server& server, SessionManager& sessions) {
  using namespace mcp::types;
  // The eleven site tools, then create_farp, then add_template_group.
  register_sites(server, sessions);
  register_farp(server, sessions);
  server.add_tool(
      "add_template_group", kAddTemplateGroupDoc,
      {mcp::required("session_id", text()), mcp::required("template", text()), mcp::required("coalition", text()),
       mcp::required("name", models::NameType()), mcp::required("position", models::PositionType()),
       mcp::with_default("country", optional(text()), nullptr), mcp::with_default("heading", number(), 0.0),
       mcp::with_default("skill", optional(text()), nullptr), mcp::with_default("clear_trees", optional(boolean()), nullptr),
       mcp::with_default("terrain_check", boolean(), true), mcp::with_default("slope_threshold_deg", number(), 10.0)},
      dict(), [&sessions](json& p) -> json {
        // Treats a missing key and an explicit null alike, as an option that was not given.
        auto text_or_none = [&p](const char* key) -> std::optional<std::string> {
          auto it = p.find(key);
          if (it == p.end() || it->is_null()) return std::nullopt;
          return it->get<std::string>();
        };
        TemplateGroupRequest rq;
        rq.session_id = p["session_id"].get<std::string>();
        rq.template_name = p["template"].get<std::string>();
        rq.coalition = p["coalition"].get<std::string>();
        rq.name = p["name"].get<std::string>();
        rq.position = p["position"];
        rq.country = text_or_none("country");
        rq.heading = p.value("heading", 0.0);
        rq.skill = text_or_none("skill");
        // Null and false have to stay apart here: false is refused for a template with air-defence
        // units, while null leaves the choice to the tool.
        if (auto it = p.find("clear_trees"); it != p.end() && !it->is_null()) rq.clear_trees = it->get<bool>();
        rq.terrain_check = p.value("terrain_check", true);
        rq.slope_threshold_deg = p.value("slope_threshold_deg", 10.0);
        return _emit_template_group(sessions, rq);
      });
}

}  // namespace wendral::tools::templates
