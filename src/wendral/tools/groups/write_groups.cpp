// add_vehicle_group, add_ship_group and add_unit_to_group: new ground groups, trains and ship groups, and units
// added to a group, as the Mission Editor makes them. Every check runs before the mission changes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/gamedata/ed_vehicles.h"
#include "wendral/gamedata/ed_vehicles_data.h"
#include "kestrix/aircraft_types.h"
#include "kestrix/table_text.h"
#include "wendral/gamedata/ed_aircraft_properties.h"
#include "wendral/gamedata/pylon_rules.h"
#include "wendral/mission/groups/deck_kinds.h"
#include "wendral/mission/groups/added_units.h"
#include "wendral/mission/groups/aircraft_defaults.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/groups/stands.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/groups/farp_pads.h"
#include "wendral/mission/groups/flight_groups.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/flight_skill.h"
#include "wendral/mission/groups/property_visibility.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/tail_text.h"
#include "wendral/mission/groups/railway.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/mods/mod_support.h"
#include "wendral/mission/groups/vehicle_placement.h"
#include "wendral/placement/airbase_claim.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/ground_height.h"
#include "wendral/placement/paste.h"
#include "wendral/placement/route_speed.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/groups/write.h"
#include "wendral/tools/groups/write_groups.h"
#include "wendral/tools/routes/air_point_notes.h"
#include "wendral/tools/resources/page_sides.h"
#include "wendral/triggers/tree_clear.h"

namespace wendral::tools::write {

using mcp::json;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace gg = ground_groups;

namespace {

// Shown in the refusal of resolved_skill. The words are the keys of the table in skill_value, so a
// skill added there belongs here too.
const char* kSkillList = "'average', 'excellent', 'good', 'high', 'random'";

// Matches without regard to case, so "HIGH" and "high" both give "High", the spelling stored in
// the mission. An unknown word gives no value and leaves the refusal to the caller. Client and
// Player are absent because this table serves ground units, trains and ships; flight_skills holds
// the words for aircraft.
std::optional<std::string> skill_value(std::string_view word) {
  static const std::map<std::string, std::string> table = {
      {"average", "Average"}, {"good", "Good"}, {"high", "High"}, {"excellent", "Excellent"}, {"random", "Random"}};
  auto it = table.find(pystr::lower(word));
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// Takes raw JSON so that a value of the wrong kind is refused in the same words as a misspelt one:
// a number 3 is dumped to "3", misses the table and is quoted back in the message.
std::string resolved_skill(const json& word) {
  const std::string text = word.is_string() ? word.get<std::string>() : word.dump();
  auto v = skill_value(text);
  if (!v) throw WriteRefusal("Unknown skill " + pyfmt::quoted_given(text) + ". Must be one of: " + kSkillList + ".");
  return *v;
}

// A missing key and an explicit null both mean "not given". Empty text is still a value, and
// callers rely on the difference: an empty livery removes the livery, while an absent one keeps
// the copied livery.
std::optional<std::string> text_param(const json& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

// Keeps three states apart: not given, true and false. add_vehicle_group needs this, as an
// explicit clear_trees=false is refused for air defence while an omitted one is not.
std::optional<bool> flag_param(const json& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end() || it->is_null()) return std::nullopt;
  return it->get<bool>();
}

// Flags the caller left out stay unset rather than turning into false. The fifth field has no
// parameter here and is passed unset.
gg::GroupFlags flags_of(const json& p) {
  return {flag_param(p, "hidden"), flag_param(p, "hidden_on_planner"), flag_param(p, "hidden_on_mfd"),
          flag_param(p, "late_activation"), std::nullopt};
}

// Map x, y of a position in any of its four forms.
coords::XY position_xy(kestrix::Mission& mission, const json& position) {
  const kestrix::Point p = flight_common::_point_from_position(mission, position);
  return coords::XY{p.x, p.y};
}

// Six decimals of a degree are about 0.1 m of latitude, fine enough to place a unit again from the
// reply.
json latlon_reply(kestrix::Mission& mission, double x, double y) {
  const coords::LatLon ll = coords::xy_to_latlon(mission_map(mission), x, y);
  return json{{"lat", pyfmt::round(ll.lat, 6)}, {"lon", pyfmt::round(ll.lon, 6)}};
}

// Whether the unit catalogue files the type under that kind, with the user's mod export brought up to date.
bool is_kind(std::string_view type, const char* kind) {
  // The refresh comes before the table is searched, so a type that the refresh brings in can be
  // found by this same call.
  mod_support::refresh();
  auto& types = ed_unit_types::TYPES();
  auto it = types.find(std::string(type));
  // A type filed under another kind answers false just as an unknown one does, so a ship's type
  // given to add_vehicle_group is refused as an unknown vehicle type.
  return it != types.end() && it->second == kind;
}

std::string map_name(kestrix::Mission& mission) { return mission_map(mission).name(); }

// Restores the id counters when a build is refused after drawing ids, so a refused call draws none.
struct IdGuard {
  // Held by reference, so the mission must outlive the guard. Construct the guard before the first
  // group or unit id is drawn, since the values it restores are those read at construction.
  kestrix::Mission& mission;
  std::int64_t group, unit;
  // Set once the built units are in the mission. From then on the drawn ids are in use, and
  // putting the counters back would let a later build hand them out again.
  bool done = false;
  explicit IdGuard(kestrix::Mission& m)
      : mission(m), group(m.bookkeeping.last_group_id), unit(m.bookkeeping.last_unit_id) {}
  // Runs on a thrown refusal as well as on a normal return. With last_unit_id at 40, a build that
  // moved it to 43 and then threw leaves it at 40 again.
  ~IdGuard() {
    if (done) return;
    mission.bookkeeping.last_group_id = group;
    mission.bookkeeping.last_unit_id = unit;
  }
};

// A unit without a position is skipped, so the result can be shorter than the group's unit list
// and its indexes need not match that list.
std::vector<std::tuple<std::string, double, double>> unit_points(const Table& group) {
  std::vector<std::tuple<std::string, double, double>> out;
  for (const Value& u : kestrix::_lua_list(group.find("units"))) {
    kestrix::Unit unit(*u.if_table());
    auto p = unit.position();
    if (p) out.emplace_back(unit.name().value_or(""), p->first, p->second);
  }
  return out;
}

// The two arrays run in parallel: entry k of each belongs to the same unit. A missing id is
// written as 0 and a missing name as empty text, so the arrays keep equal length.
json ids_and_names(const Table& group) {
  json ids = json::array(), names = json::array();
  for (const Value& u : kestrix::_lua_list(group.find("units"))) {
    kestrix::Unit unit(*u.if_table());
    ids.push_back(unit.id().value_or(0));
    names.push_back(unit.name().value_or(""));
  }
  return json{{"unit_ids", ids}, {"unit_names", names}};
}

// Puts a built group into its country and marks the session changed; answers the reply's first keys. Refuses
// first a group any of whose units would stand off the globe: a formation or a ship's stagger carries them past
// the position given.
json commit_group(Session& session, const TableRef& country, const char* category, const TableRef& group,
                  IdGuard& guard, const coords::XY& xy) {
  // The start of the refusal text, completed in the loop below with the name of the unit that
  // fails. It is built once because the group's name is the same for each unit.
  const std::string lead = "Building " + pyfmt::repr(kestrix::Group(group).name().value_or("")) +
                           " there would put its unit ";
  for (const auto& [unit, x, y] : unit_points(*group))
    coords::require_on_globe(mission_map(*session.mission), x, y, lead + pyfmt::repr(unit), "Nothing was built.");
  // This and the refusals around it must stay above add_to_country. A throw here finds the mission
  // without the group, and the caller's guard puts the id counters back.
  map_area::refuse_units_off_map(*session.mission, kestrix::Group(group), map_area::OFF_MAP_MEND, "Nothing was built.");
  // In a file of keyed names the group's names take keys at the save.
  name_keys::refuse_past_top(*session.mission, name_keys::new_group_keys(*session.mission, *group, category),
                             "Nothing was built.");
  // The point of no return: the group is part of the country from here, so the guard is released
  // and the session marked changed directly afterwards, before the reply is put together.
  gg::add_to_country(*country, category, group);
  guard.done = true;
  session.dirty = true;
  json reply = {{"group_id", kestrix::Group(group).id().value_or(0)},
                {"name", kestrix::Group(group).name().value_or("")}};
  reply.update(ids_and_names(*group));
  // Reports the position that was asked for, not where a unit ended up. Units shifted during a
  // build are told apart from this, as in units_moved_to_land of add_vehicle_group.
  reply.update(latlon_reply(*session.mission, xy.x, xy.y));
  return reply;
}

// Reached from add_vehicle_group after the name has been checked as free. It follows the same
// pattern of checks, guard, build and commit, but reads neither formation, terrain_check nor
// clear_trees, which have no part in placing a train.
json train(Session& session, const json& p, const std::string& name) {
  kestrix::Mission& m = *session.mission;
  // Stays unset when no wagons are given, so that check_wagons can tell that from a list the
  // caller wrote, even an empty one. The cars it returns are what is built and reported; the first
  // of them is read further down.
  std::optional<std::vector<std::string>> wagons;
  if (auto it = p.find("wagons"); it != p.end() && !it->is_null()) wagons = it->get<std::vector<std::string>>();
  const std::vector<std::string> cars = railway::check_wagons(wagons);
  // An omitted count passes as 1. The length of a train comes from its wagons, so any other number
  // is refused instead of being read as a number of cars.
  if (p.value("count", std::int64_t{1}) != 1)
    throw WriteRefusal("A train is one unit, whatever its length: count must be 1, and its length is its wagons. "
                       "Nothing was built.");
  const std::string map = map_name(m);
  // Tested before the country and position are resolved, since no choice of either would make a
  // train possible on such a map.
  if (railway::NO_RAIL_NET().count(map))
    throw WriteRefusal(map + " has no railway in DCS, so a train cannot run there. Nothing was built.");
  const std::string skill = resolved_skill(p.value("skill", json("average")));
  const TableRef country =
      coalitions::resolve_country(*m.mission, p["coalition"].get<std::string>(), p["country"].get<std::string>());
  const coords::XY xy = position_xy(m, p["position"]);
  // Placed after the parameter checks and before railway::build, so ids drawn for a train that
  // commit_group then refuses are given back.
  IdGuard guard(m);
  TableRef group = railway::build(m, name, xy.x, xy.y, p.value("heading", 0.0), cars, skill,
                                  flight_common::editor_ground_height(m, xy.x, xy.y).value_or(0));
  json reply = commit_group(session, country, "vehicle", group, guard, xy);
  json t = {{"wagons", cars},
            {"note", "DCS puts a train on the railway nearest each waypoint when the mission runs, however far that "
                     "is. This server has no railway data: it cannot say where the rails are, nor whether two "
                     "waypoints are joined by rail."}};
  // Compares optional with optional, so a car whose kind is not known also counts as no locomotive
  // and brings the note. It informs and does not refuse: the train is already built by now.
  if (railway::car_kind(cars.front()) != std::optional<std::string>("locomotive"))
    t["no_locomotive_first"] = "The first car, " + pyfmt::repr(cars.front()) +
                               ", is not a locomotive. Every train in DCS's own missions leads with one; what DCS "
                               "does with this one is not known.";
  reply["train"] = t;
  reply["flags_applied"] = gg::_apply_group_flags(*group, "vehicle", flags_of(p));
  return reply;
}

}  // namespace

// Works in three stages: parameters are checked with nothing drawn or written, the group is built
// apart from the mission under an IdGuard, and commit_group puts it in. Tree clearing and group
// flags follow the commit, as they act on the group once it is part of the mission. A new check
// belongs in the first stage.
json add_vehicle_group(Session& session, const json& p) {
  // Lives until the function returns, so it is in place for the name check here as well as for the
  // naming done while the group is built.
  naming::IndexScope indexed(session);
  kestrix::Mission& m = *session.mission;
  const std::string name = p["name"].get<std::string>();
  naming::refuse_taken_group_name(m, name);
  const std::string type = p["vehicle_type"].get<std::string>();
  // Branches off before the wagons refusal and the catalogue lookup below, neither of which is
  // meant for a train.
  if (type == railway::TRAIN_TYPE) return train(session, p, name);
  // Any type that reaches this line is not a train. A null wagons is taken as not given and
  // passes.
  if (auto it = p.find("wagons"); it != p.end() && !it->is_null())
    throw WriteRefusal("wagons is a train's: give it with vehicle_type='Train' only. Nothing was built.");
  // Comes before the catalogue lookup so that a single railway car is answered with its own
  // refusal, whatever kind the catalogue files it under.
  railway::refuse_railway_car(type, "Nothing was built.");
  if (!is_kind(type, "vehicle"))
    throw WriteRefusal("Unknown vehicle type " + pyfmt::quoted_given(type) +
                       ". Use list_unit_types(category='vehicle') to find valid ids." + flight_common::unknown_type_hint_text());
  const std::string coalition = p["coalition"].get<std::string>();
  const TableRef country = coalitions::resolve_country(*m.mission, coalition, p["country"].get<std::string>());
  // Needs the resolved country, so it follows resolve_country. It is a separate question from the
  // catalogue's: a type can exist and still be refused for this side.
  coalitions::refuse_unfielded_type(*m.mission, *country, type, coalition);
  const std::optional<bool> clear_trees = flag_param(p, "clear_trees");
  // An optional compared with false matches only an explicit false. An omitted clear_trees does
  // not match and goes through, for air defence as well.
  if (clear_trees == false && tree_clear::is_air_defence(type))
    throw WriteRefusal("clear_trees=false is refused for " + pyfmt::repr(type) +
                       ": an air-defence or radar group always clears the trees around it, so its sensors and "
                       "launchers are not blocked. Nothing was built. Omit clear_trees.");
  const coords::XY xy = position_xy(m, p["position"]);
  const std::int64_t count = p.value("count", std::int64_t{1});
  const bool terrain_check = p.value("terrain_check", true);
  const double threshold = p.value("slope_threshold_deg", 10.0);
  const std::string map = map_name(m);
  json terrain = nullptr;
  // Judges the ground over a footprint that grows out of count, not at the single point given.
  // When the check is switched off, terrain stays null here and the reply carries no terrain key.
  if (terrain_check)
    terrain = terrain_checks::placement_terrain_block(map, xy.x, xy.y, gg::_vehicle_group_footprint(count), threshold,
                                                      ed_vehicles::may_stand_on_water(type), true);
  // The conditional yields a temporary, whose life the const reference extends to the end of the
  // function. A formation that is not text becomes an empty word for is_formation, and the refusal
  // then quotes its JSON text, so a number is shown as the caller wrote it.
  const json& formation_word = p.contains("formation") ? p["formation"] : json("line");
  const std::string formation = formation_word.is_string() ? pystr::lower(formation_word.get<std::string>()) : "";
  if (!vehicle_placement::is_formation(formation))
    throw WriteRefusal("Unknown formation " +
                       pyfmt::quoted_given(formation_word.is_string() ? formation_word.get<std::string>()
                                                                      : formation_word.dump()) +
                       ". Must be one of: 'line', 'rectangle', 'scattered', 'star', 'vee'.");
  // The caller's own spelling is kept for the refusal, while the lower-case copy is what gets
  // compared: "OnRoad" is accepted as onroad, and "Road" is quoted back unchanged.
  const std::string move_word = p.value("move_formation", std::string("offroad"));
  const std::string move = pystr::lower(move_word);
  if (move != "offroad" && move != "onroad")
    throw WriteRefusal("Unknown move_formation " + pyfmt::quoted_given(move_word) + ". Must be 'offroad' or 'onroad'.");
  const std::string skill = resolved_skill(p.value("skill", json("average")));

  // Only an explicit true is passed on. False and omitted both become unset here, which leaves the
  // choice to tree_clear; false for an air-defence type has already been refused above.
  const std::optional<bool> clearing = clear_trees == true ? std::optional<bool>(true) : std::nullopt;
  // Asked now because the zone is wired after the group has been committed. A failure found at
  // that stage would come too late to refuse the call with nothing built.
  tree_clear::require_definitions_before_building({type}, clearing);

  IdGuard guard(m);
  std::vector<std::string> notes;
  // The ground height at the given point is used for the whole group, with 0 where none is known.
  // Units may be shifted to land during the build; built.moved tells which, and notes collects the
  // builder's warnings.
  gg::BuiltGroup built = gg::_build_eds_vehicle_group(m, name, type, xy.x, xy.y, p.value("heading", 0.0), count,
                                                      formation, move == "onroad" ? "On Road" : "Off Road", skill,
                                                      terrain_check, threshold,
                                                      flight_common::editor_ground_height(m, xy.x, xy.y).value_or(0),
                                                      &notes);
  json reply = commit_group(session, country, "vehicle", built.group, guard, xy);
  // Uses the positions of the finished units, after formation and any shift to land, where the
  // check before the build could only judge the point and its footprint.
  terrain_checks::add_unit_structures(terrain, map, unit_points(*built.group));
  json moved = json::array();
  for (const gg::MovedToLand& mv : built.moved) moved.push_back(mv.to_json());
  reply["units_moved_to_land"] = moved;
  if (terrain_check) reply["terrain"] = terrain;
  // Works on the committed group and reads its name from the table instead of reusing the
  // parameter, so the zone goes with the name the mission holds.
  reply["tree_clear"] =
      tree_clear::maybe_wire_tree_clear(session, {built.group}, kestrix::Group(built.group).name().value_or(""), clearing);
  reply["flags_applied"] = gg::_apply_group_flags(*built.group, "vehicle", flags_of(p));
  // The key is present only when the builder had something to say, so a reader of the reply must
  // not expect an empty list.
  if (!notes.empty()) reply["warnings"] = notes;
  return reply;
}

// Hull names and places are settled first and checked against the water, then the very same list
// is used to build the units. Ids are drawn only after that, and commit_group makes the final
// refusals before the mission changes.
json add_ship_group(Session& session, const json& p) {
  const double knots = p.value("speed_knots", 0.0);
  // The shared speed check is given km/h: 20 knots times 1.852 is 37.04. The name and value the
  // caller wrote go along with it so that a refusal can speak in knots.
  flight_common::refuse_unreachable_speed(knots * 1.852, "speed_knots", knots);
  naming::IndexScope indexed(session);
  kestrix::Mission& m = *session.mission;
  const std::string name = p["name"].get<std::string>();
  naming::refuse_taken_group_name(m, name);
  const std::string type = p["ship_type"].get<std::string>();
  if (!is_kind(type, "ship"))
    throw WriteRefusal("Unknown ship type " + pyfmt::quoted_given(type) +
                       ". Use list_unit_types(category='ship') to find valid ids.");
  const std::string coalition = p["coalition"].get<std::string>();
  const TableRef country = coalitions::resolve_country(*m.mission, coalition, p["country"].get<std::string>());
  coalitions::refuse_unfielded_type(*m.mission, *country, type, coalition);
  const coords::XY xy = position_xy(m, p["position"]);
  const std::string skill = resolved_skill(p.value("skill", json("average")));
  // A count of zero or less is raised to one, so the group always has a lead hull and the lists
  // built below are never empty.
  const std::int64_t n = std::max<std::int64_t>(1, p.value("count", std::int64_t{1}));
  // The editor names a new ship as it names every new unit: the group's name, a hyphen and a number; the terrain
  // check names each hull so.
  std::vector<std::tuple<std::string, double, double>> hulls;
  {
    // A working set for this call. Each name chosen is added to it, as the hulls are not in the
    // mission yet and a second hull could otherwise be offered the name of the first.
    naming::TakenNames taken = naming::taken_unit_names(m);
    std::int64_t from = 1;
    for (std::int64_t k = 0; k < n; ++k) {
      std::string unit = naming::unit_name(taken, name, from);
      taken.insert(unit);
      // The hulls stand on a diagonal, the first at the position given. Hull k lies k staggers
      // down in x and k staggers up in y, so with three hulls the last is two staggers away on
      // both axes.
      hulls.emplace_back(std::move(unit), xy.x - SHIP_STAGGER_M * static_cast<double>(k),
                         xy.y + SHIP_STAGGER_M * static_cast<double>(k));
    }
  }
  const bool terrain_check = p.value("terrain_check", true);
  const std::string map = map_name(m);
  json terrain = nullptr;
  if (terrain_check) {
    // Runs on the planned hulls before any id is drawn. A null record means there was no verdict
    // to give: it is reported as "skipped" with a null surface, which differs from
    // terrain_check=false, where the terrain key is left out.
    terrain_checks::Checked c = terrain_checks::check_hulls_on_water(map, hulls, "Ships");
    terrain = {{"verdict", c.record.is_null() ? json("skipped") : c.record["verdict"]},
               {"surface", c.record.is_null() ? json(nullptr) : c.record["surface"]},
               {"warnings", c.warnings}};
  }
  const double heading = p.value("heading", 0.0);
  // Must stand above the next line, whose arguments draw the group id; the unit ids are drawn in
  // the loop after it.
  IdGuard guard(m);
  TableRef group = gg::ship_group_shape(naming::next_group_id(m), name, xy.x, xy.y);
  // Takes name and place from the checked list, so a hull named in a terrain warning is found
  // under that name in the mission.
  for (const auto& [hull, hx, hy] : hulls)
    gg::units_of(*group).push_back(
        Value(gg::ship_unit_shape(naming::next_unit_id(m), hull, type, hx, hy, heading, skill)));
  const double alt = flight_common::editor_ground_height(m, xy.x, xy.y).value_or(0);
  // The route stores metres per second: 20 knots times 0.514444 is about 10.29. The point is added
  // before _build_waypoint0 is given the group.
  gg::points_of(*group).push_back(
      Value(gg::waypoint_shape(xy.x, xy.y, alt, "Turning Point", knots * 0.514444)));
  gg::Waypoint0 w0 = gg::_build_waypoint0(m, *group, type, "ship");
  // Starts from the warnings of the first waypoint and is then handed to the unit systems builder,
  // so both sets reach the reply as one list in that order.
  std::vector<std::string> system_notes = w0.warnings;
  // No particular units are named here because the whole group is new; add_unit_to_group passes
  // the list of those it has just made.
  const json systems = gg::_build_ship_unit_systems(m, *group, {}, &system_notes);
  json reply = commit_group(session, country, "ship", group, guard, xy);
  // A ship put on another's point is told, as validate tells it.
  json notes = json::array();
  for (const std::string& w : system_notes) notes.push_back(w);
  // Called after the commit, when the new hulls stand in the mission beside the ships they may
  // share a point with. It can therefore only warn.
  route::warn_shared_ship_points(m, *group, notes);
  if (!notes.empty()) {
    // commit_group puts no warnings key in its reply, so the list is made here when it is first
    // needed.
    if (!reply.contains("warnings") || !reply["warnings"].is_array()) reply["warnings"] = json::array();
    for (json& w : notes) reply["warnings"].push_back(std::move(w));
  }
  reply["flags_applied"] = gg::_apply_group_flags(*group, "ship", flags_of(p));
  // Tells what was attached to the first waypoint and what was left out, with a separate key for
  // each reason an action was not used.
  reply["waypoint0"] = {{"built_from", "ED autoActions[ship][Default]"},
                        {"attached", w0.attached},
                        {"unit_systems", systems},
                        {"rejected_by_permitted_action_table", w0.rejected},
                        {"dropped_unit_cannot", w0.dropped},
                        {"no_model_representation", w0.unbuildable},
                        {"table_used", w0.table_used}};
  if (terrain_check) reply["terrain"] = terrain;
  return reply;
}

namespace {

// A pad unit a flight starts on: the unit, the name of its group, and whether it is a ship.
struct PadUnit {
  // Shares the table of the unit in the mission and is no copy, so the x and y read from it are
  // the holder's own.
  TableRef unit;
  std::string group_name;
  // Decides which placement applies: numbered deck stands for a ship, pads for a FARP or helipad.
  // The two lists in Flight are filled accordingly, never both.
  bool ship = false;
};

// What an added aircraft of a flight gets: the start, the stands, the callsigns and tail numbers.
struct Flight {
  flight_start::Start start;
  // Null unless the flight starts at an airfield. check_flight refuses an airfield id it cannot
  // find, so behind at_airfield() the pointer is set.
  kestrix::Airport* airport = nullptr;
  PadUnit pad;
  // Empty when free_pads has no numbers to give. make_aircraft therefore tests the index before
  // reading it.
  std::vector<std::int64_t> pads;  // the pad numbers of a FARP or helipad start, one per added aircraft
  // Left empty for a flight whose aircraft hold no stand fields, and make_aircraft takes an empty
  // list as the sign to keep the copied position.
  std::vector<std::int64_t> deck_stands;  // the deck stands of a ship start whose flight holds stands, one per aircraft
  // Points into the airport's own parking_slots, one per added aircraft in order. The pointers
  // hold only as long as that container is not resized.
  std::vector<kestrix::ParkingSlot*> stands;
  // Unset means the copy keeps the skill of its source, apart from Player, which make_aircraft
  // turns into High.
  std::optional<flight_skill::Skill> skill;
  std::vector<std::pair<std::int64_t, std::string>> payload;  // pylon, CLSID (empty: remove)
  // Only a plan while the checks run; add_aircraft writes it once the aircraft are in the flight.
  std::optional<json> claim;  // a neutral airfield's claim, as a first placement there makes it
  std::vector<std::string> deck_unchecked;  // the deck rule's warnings for a type the game's data lacks
};

// Player is mapped to Client, so asking for it never adds a Player aircraft. Keys are lower case
// because the caller's word is lowered before the lookup.
const std::map<std::string, std::string>& flight_skills() {
  static const std::map<std::string, std::string> t = {{"average", "Average"}, {"good", "Good"},
                                                       {"high", "High"},       {"excellent", "Excellent"},
                                                       {"random", "Random"},   {"client", "Client"},
                                                       {"player", "Client"}};
  return t;
}

// Every check of an aircraft flight before anything is made, in the order the editor's rules meet them.
Flight check_flight(kestrix::Mission& m, const naming::GroupRecord& rec, const kestrix::Unit& src,
                    std::int64_t count, const json& p, const std::string& gid) {
  Flight f;
  const std::string type = kestrix::text_field(*src.node(), "type").value_or("");
  // The caller has made sure the category is plane or helicopter, so anything other than plane is
  // looked up among helicopters.
  kestrix::FlyingTypeRef cls = rec.category == "plane" ? kestrix::plane_map().find(type)
                                                       : kestrix::helicopter_map().find(type);
  // A type in neither map, such as one from a mod, is held to four aircraft, and the refusal
  // prints "?" in place of its type.
  const std::int64_t limit = cls ? cls->group_size_max : 4;
  const std::int64_t held = static_cast<std::int64_t>(rec.group.units().size());
  // Counts the aircraft already there: with a limit of 4, a flight of 3 takes one more, and a
  // count of 2 is refused because 5 is over 4.
  if (held + count > limit)
    throw WriteRefusal("Adding " + std::to_string(count) + " unit(s) would exceed the maximum flight size for " +
                       (cls ? type : std::string("?")) + " (" + std::to_string(limit) + "); group " + gid +
                       " already has " + std::to_string(held) + ".");
  // A flight whose start cannot be read falls back to a default Start, so the questions asked of
  // f.start below always have an object to answer them.
  f.start = flight_start::of_group(m, rec.category, *rec.group.node()).value_or(flight_start::Start{});
  if (f.start.at_airfield()) {
    mission_map(m);
    f.airport = airport_of(m, *f.start.airdrome);
    if (!f.airport)
      throw WriteRefusal("Group " + gid + " references airfield id " + std::to_string(*f.start.airdrome) +
                         ", which is not in this theater.");
    // Nothing is claimed yet. The plan is kept so that a refusal further down leaves the
    // airfield's side as it was.
    f.claim = flight_common::plan_airfield_claim(m, f.airport, rec);
  } else if (f.start.on_deck_or_pad()) {
    const flight_start::Holder& on = *f.start.holder;
    f.pad = {on.unit.node(), on.rec.group.name().value_or(""), on.ship()};
    if (f.pad.ship) {
      f.deck_unchecked = deck_kinds::check(m, rec.category, {type}, *f.pad.unit, deck_kinds::Use::TakeOff,
                                           "Nothing was added.");
      // Each aircraft of the flight takes a deck stand of its own; a flight whose aircraft hold no stand field keeps
      // that shape.
      const std::vector<kestrix::Unit> flight = rec.group.units();
      // The deck is judged by the size the flight will have, not by the added aircraft alone: two
      // on deck and a count of two ask for room for four.
      const std::size_t now = flight.size(), after = now + static_cast<std::size_t>(count);
      if (auto no = stands::too_many_on_deck(*f.pad.unit, after,
                                             pyfmt::repr(rec.group.name().value_or("")) + " cannot grow from " +
                                                 std::to_string(now) + " aircraft to " + std::to_string(after) +
                                                 " there"))
        throw WriteRefusal(*no + " Nothing was added.");
      // Looks at whether the present aircraft hold stands, so a flight stays of one shape. If no
      // free stands are answered the list stays empty, and the added aircraft are placed as in a
      // flight without stands.
      if (stands::holds_deck_stands(flight))
        f.deck_stands = stands::free_deck_stands(kestrix::text_field(*f.pad.unit, "type").value_or(""), flight,
                                                 static_cast<std::size_t>(count))
                            .value_or(std::vector<std::int64_t>{});
    }
    // A FARP or helipad parks one aircraft per pad; a ship's deck is not counted.
    if (!f.pad.ship) {
      // The pad code has a refusal type of its own. It is turned into WriteRefusal with its text
      // unchanged, so callers meet the one type used by the other checks here.
      try {
        f.pads = farp_pads::free_pads(m, *f.pad.unit, f.pad.group_name, count, "Nothing was added.")
                     .value_or(std::vector<std::int64_t>{});
      } catch (const farp_pads::PadsRefusal& e) {
        throw WriteRefusal(e.what());
      }
    }
  }
  // Its landings on a ship's deck are held to the deck's kinds as its start is.
  for (std::string& w : deck_kinds::check_landings(m, rec.category, {type}, *rec.group.node(), "Nothing was added."))
    f.deck_unchecked.push_back(std::move(w));
  // A null position counts as not given. The flag is used twice: to refuse a position at an
  // airfield, where the stand decides the place, and further down to try the position out.
  const bool has_position = p.contains("position") && !p["position"].is_null();
  if (has_position && f.start.at_airfield())
    throw WriteRefusal("position override is not valid for airbase aircraft; parking placement drives the unit "
                       "position. Use parking_ids to pin specific spots.");
  if (auto it = p.find("parking_ids"); it != p.end() && !it->is_null()) {
    // Narrower than at_airfield(): a flight that starts on the runway is at an airfield but has no
    // stands, so parking_ids is refused for it too.
    if (!f.start.parked_at_airfield())
      throw WriteRefusal("parking_ids is only valid for airbase aircraft with a parking start (cold/hot).");
    const std::vector<std::int64_t> ids = it->get<std::vector<std::int64_t>>();
    // Fewer ids than aircraft is refused. Extra ids are allowed and ignored: with count 2 and
    // three ids, the loop below reads the first two.
    if (static_cast<std::int64_t>(ids.size()) < count)
      throw WriteRefusal("parking_ids has " + std::to_string(ids.size()) + " entries but count=" +
                         std::to_string(count) + ".");
    // Fills in who holds which stand from the mission. It must run before the loop, whose test of
    // unit_id relies on it.
    stands::mark_from_mission(m, *f.airport);
    for (std::int64_t i = 0; i < count; ++i) {
      // Looks the stand up by crossroad_idx, the number the caller gives, and stays null when the
      // airfield has no stand of that number.
      kestrix::ParkingSlot* stand = nullptr;
      for (kestrix::ParkingSlot& s : f.airport->parking_slots)
        if (s.crossroad_idx == ids[i]) stand = &s;
      if (!stand)
        throw WriteRefusal("No parking slot with crossroad_idx=" + std::to_string(ids[i]) + " at " +
                           f.airport->name + ". Use list_parking_spots to find ids.");
      if (stand->unit_id)
        throw WriteRefusal("Parking slot crossroad_idx=" + std::to_string(ids[i]) + " at " + f.airport->name +
                           " is already occupied (unit id " + std::to_string(*stand->unit_id) + "). It is held by " +
                           stands::stand_holder(m, *f.airport, *stand) + ". Nothing was added.");
      // The stands chosen in this call are not marked as taken until make_aircraft runs, so the
      // occupancy test above would let the same id pass twice. Here [12, 12] with count 2 is
      // caught on its second entry.
      if (std::find(f.stands.begin(), f.stands.end(), stand) != f.stands.end())
        throw WriteRefusal("parking_ids names stand crossroad_idx=" + std::to_string(ids[i]) +
                           " twice; DCS parks one aircraft per stand. Nothing was added.");
      f.stands.push_back(stand);
    }
  }
  if (auto it = p.find("skill"); it != p.end() && !it->is_null()) {
    const std::string word = it->get<std::string>();
    auto found = flight_skills().find(pystr::lower(word));
    if (found == flight_skills().end())
      throw WriteRefusal("Unknown skill " + pyfmt::quoted_given(word) +
                         ". Must be one of: 'Average', 'Good', 'High', 'Excellent', 'Random', 'Client' "
                         "(Player is taken as Client).");
    f.skill = flight_skill::_resolve_flight_skill(found->second);
  }
  if (auto it = p.find("payload"); it != p.end() && !it->is_null()) {
    // Faults are gathered and reported together, so a caller with three wrong pylons learns of all
    // three from one refusal.
    std::vector<std::string> findings;
    for (const auto& [key, clsid] : it->items()) {
      std::int64_t pylon = 0;
      // The whole key must be a number that fits. "3" is read as pylon 3, while "3a", an empty
      // key, "+3" and a number too large for 64 bits become findings. The loop then goes on to the
      // next key.
      auto [ptr, ec] = std::from_chars(key.data(), key.data() + key.size(), pylon);
      if (ec != std::errc() || ptr != key.data() + key.size()) {
        findings.push_back("pylon " + key + " is not a pylon of " + type + ".");
        continue;
      }
      f.payload.emplace_back(pylon, clsid.get<std::string>());
    }
    // Each store is held to the airframe's pylons as set_payload holds it: the pylon, and the store on it.
    if (cls)
      for (const json& finding : pylon_rules::_validate_pylon_assignments(cls.get(), f.payload).first)
        findings.push_back(finding["message"].get<std::string>());
    // For a type found in neither map there are no pylon rules to apply, so its findings can come
    // only from the key test above.
    if (!findings.empty()) {
      std::string text = "payload validation failed -- " + std::to_string(findings.size()) +
                         " invalid assignment(s):";
      for (const std::string& line : findings) text += "\n  - " + line;
      throw WriteRefusal(text);
    }
  }
  // Run for its refusals alone. A bad position is thus reported along with the other checks;
  // add_aircraft works the point out again for its own use.
  if (has_position) (void)position_xy(m, p["position"]);
  if (f.start.parked_at_airfield() && f.stands.empty()) {
    // This branch runs when no stands were named. Occupancy is refreshed here as well because the
    // block for parking_ids, which would have done it, was skipped.
    stands::mark_from_mission(m, *f.airport);
    const stands::Fit fit = stands::fit_of(type);
    const auto free = stands::free_parking_slots(*f.airport, fit);
    if (static_cast<std::int64_t>(free.size()) < count)
      throw WriteRefusal(stands::too_few_stands(f.airport->name, static_cast<std::size_t>(count), type,
                                                pyfmt::repr(rec.group.name().value_or("")) +
                                                    " cannot take them on there") +
                         " Nothing was added.");
    // The choice is made from the lead's position, with one fit per added aircraft, all the same
    // since a flight is one airframe. The count of free stands is settled above because the result
    // is read straight away.
    auto lead = rec.group.units().front().position();
    auto chosen = stands::editor_stands(m, *f.airport, std::vector<stands::Fit>(count, fit), lead);
    f.stands = *chosen;
  }
  return f;
}

// Where the added aircraft number `i` of a flight that does not start anchored stands: 10 m on from the position
// given for each, or staggered on from the flight's lead.
std::pair<double, double> free_start_place(const kestrix::Unit& lead, const std::optional<coords::XY>& override_xy,
                                           std::int64_t i, std::int64_t held) {
  // The first added aircraft stands exactly at the given point and the next ones 10 m further on
  // in x: for x = 5000 they are at 5000, 5010 and 5020, all with the same y.
  if (override_xy) return {override_xy->x + 10.0 * static_cast<double>(i), override_xy->y};
  const auto lead_xy = lead.position().value_or(std::make_pair(0.0, 0.0));
  // Counts the aircraft already in the flight, with the lead at step 0. In a flight of two the
  // first added aircraft gets step 2 and the second step 3, so they do not fall on the lead. A
  // lead without a position is taken to be at 0, 0.
  const double k = static_cast<double>(held + i);
  return {lead_xy.first - AIR_STAGGER_M * k, lead_xy.second + AIR_STAGGER_M * k};
}

// Refuses, before anything is added, aircraft added to a flight whose ground start is held off water and steep
// ground (as move_group holds it, judged with the added aircraft's skill) where they would stand on water or steep
// ground; answers the warning of each taken within the shore's band.
std::vector<std::string> refuse_added_off_ground(kestrix::Mission& m, const naming::GroupRecord& rec,
                                                 const kestrix::Unit& src, const Flight& f, std::int64_t count,
                                                 const std::optional<coords::XY>& override_xy) {
  // Works on throwaway clones: no ids are drawn, and neither the flight nor its source unit
  // changes. The clones are placed by free_start_place, as make_aircraft does, so what is judged
  // here is where the aircraft will stand.
  std::vector<kestrix::Unit> flight = rec.group.units();
  const std::int64_t held = static_cast<std::int64_t>(flight.size());
  std::vector<kestrix::Unit> added;
  std::vector<std::pair<double, double>> places;
  for (std::int64_t i = 0; i < count; ++i) {
    TableRef u = src.node()->clone();
    // The same two steps in the same order as make_aircraft takes them: Player becomes High, then
    // a given skill overrides it. If they differed, the check would judge a skill the aircraft
    // does not get.
    if (kestrix::text_field(*u, "skill") == std::optional<std::string>("Player")) u->set("skill", Value("High"));
    if (f.skill) u->set("skill", Value(std::string(flight_skill::name_of(*f.skill))));
    added.emplace_back(u);
    // Measured from the first aircraft of the flight as it was. The clones join the list only
    // after the loop, so they do not affect each other's places.
    places.push_back(free_start_place(flight.front(), override_xy, i, held));
  }
  flight.insert(flight.end(), added.begin(), added.end());
  const std::vector<Value> points = route_points::kept_at_their_waypoint_numbers(*rec.group.node());
  // A flight without route points, or one whose start is not held to the ground, has nothing to
  // judge and gives no warnings.
  if (points.empty() || !paste::ground_start_held(rec.category, flight, points.front().table())) return {};
  const std::string map = map_name(m);
  const terrain_checks::MapWater water(map);
  return paste::held_start_at(map, water, added, places, true);
}

// Makes one added aircraft of the flight, already numbered, placed and named; appends nothing.
void make_aircraft(kestrix::Mission& m, const naming::GroupRecord& rec, const Flight& f, Table& unit,
                   std::int64_t i, std::int64_t n, std::int64_t held, const std::optional<coords::XY>& override_xy,
                   const std::optional<std::string>& callsign, json& reply_callsigns, json& parking,
                   std::vector<json>& warnings) {
  // The source may be the player's own aircraft. Its copy must not bring a second Player into the
  // mission, so it becomes High; a skill given in the call is applied later and overrides this.
  if (kestrix::text_field(unit, "skill") == std::optional<std::string>("Player")) unit.set("skill", Value("High"));
  const kestrix::Unit lead = rec.group.units().front();
  auto put = [&unit](double x, double y) {
    unit.set("x", Value(x));
    unit.set("y", Value(y));
  };
  if (f.start.parked_at_airfield()) {
    kestrix::ParkingSlot* s = f.stands[static_cast<std::size_t>(i)];
    // Marks the stand with the new aircraft's id, which is why unitId must be set before this
    // function is called.
    s->unit_id = kestrix::whole_number(unit.find("unitId"));
    // The stand's number is written as text in one field and its name in the other, and the
    // aircraft is moved to the stand's own position. The copied values would put it on the stand
    // of its source.
    unit.set("parking", Value(std::to_string(s->crossroad_idx)));
    unit.set("parking_id", Value(s->slot_name));
    put(s->position.x, s->position.y);
    parking.push_back(s->crossroad_idx);
  } else if (f.start.on_deck_or_pad() && f.pad.ship && !f.deck_stands.empty()) {
    // On its own stand, at the ship's point, as the flight's other aircraft stand.
    const std::int64_t stand = f.deck_stands[static_cast<std::size_t>(i)];
    // On a deck both fields hold the stand number as text. The position is the ship's, so aircraft
    // on different stands share one x and y and are told apart by these fields alone.
    unit.set("parking", Value(std::to_string(stand)));
    unit.set("parking_id", Value(std::to_string(stand)));
    put(kestrix::as_number(f.pad.unit->find("x")).value_or(0.0), kestrix::as_number(f.pad.unit->find("y")).value_or(0.0));
    parking.push_back(stand);
  } else if (f.start.on_deck_or_pad() && !f.pad.ship) {
    // Holds one number, or none when free_pads gave none. stand_on_pad is called either way, and
    // parking lists only numbers that were really assigned.
    std::vector<std::int64_t> pad;
    if (static_cast<std::size_t>(i) < f.pads.size()) pad.push_back(f.pads[static_cast<std::size_t>(i)]);
    flight_groups::stand_on_pad({&unit}, *f.pad.unit, false, pad);
    for (std::int64_t number : pad) parking.push_back(number);
  } else if (!f.start.anchored()) {
    const auto [x, y] = free_start_place(lead, override_xy, i, held);
    put(x, y);
  }
  // runway starts and deck starts holding no stand keep the copied position of the source unit.

  const std::vector<kestrix::Unit> group_units = rec.group.units();
  const Table& src = *group_units.back().node();
  const Value* numeric = src.find("callsign");
  // Gathered across the country rather than the flight, because callsign numbers and tail numbers
  // are chosen against those its other aircraft already have.
  std::vector<kestrix::Unit> country_aircraft = naming::_country_aircraft_units(rec.country);
  // A whole number as the callsign marks a country that numbers its callsigns; the new one is
  // picked against those in use. Any other form goes to the table branch below.
  if (numeric && kestrix::whole_number(numeric)) {
    std::vector<std::int64_t> used;
    for (const kestrix::Unit& u : country_aircraft)
      if (auto c = kestrix::whole_number(u.node()->find("callsign"))) used.push_back(*c);
    const std::int64_t c = naming::numeric_callsign(used);
    unit.set("callsign", Value(c));
    if (callsign) warnings.push_back("callsign override ignored: group uses numeric (non-western) callsigns.");
    reply_callsigns.push_back(std::to_string(c));
  } else {
    // Cloned so that changing the number and name does not alter the aircraft it was taken from. A
    // missing or empty table is replaced by one with 1, 1, 1 and no name.
    TableRef table = numeric && numeric->table() && !numeric->table()->empty() ? numeric->table()->clone() : nullptr;
    if (!table) {
      table = Table::make();
      table->set(1, Value(std::int64_t{1}));
      table->set(2, Value(std::int64_t{1}));
      table->set(3, Value(std::int64_t{1}));
      table->set("name", Value(""));
    }
    // The third entry is the aircraft's place in the flight. The first two stay as copied, so the
    // flight keeps its name and flight number.
    table->set(3, Value(n));
    // A given callsign is used as it stands. Otherwise the last digit gives way to the place in
    // the flight: "Enfield11" with n = 2 becomes "Enfield12". A name without a final digit gets
    // the number added, and an empty name stays empty.
    const std::string base = kestrix::text_field(*table, "name").value_or("");
    std::string name = base;
    if (callsign) name = *callsign;
    else if (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back())))
      name = base.substr(0, base.size() - 1) + std::to_string(n);
    else if (!base.empty()) name = base + std::to_string(n);
    table->set("name", Value(name));
    unit.set("callsign", Value(table));
    reply_callsigns.push_back(name);
  }
  // Aircraft without a readable tail number are left out of the set, so only real numbers count as
  // taken.
  std::set<std::string> tails;
  for (const kestrix::Unit& u : country_aircraft)
    if (auto t = naming::tail_text(*u.node())) tails.insert(*t);
  unit.set("onboard_num", Value(naming::onboard_num(tails, n, naming::tail_text(src))));

  // Some properties have a default worked out for the single aircraft, and the copy still carries
  // its source's values. This block works them out anew for the aircraft's place in the flight.
  if (const Value* props = unit.find("AddPropAircraft"); props && props->table() && !props->table()->empty()) {
    const std::string type = kestrix::text_field(unit, "type").value_or("");
    auto values = aircraft_defaults::mission_values_for(m.mission);
    for (const json& spec : ed_aircraft_properties::entries_for(type)) {
      // Only properties with a computed default are touched, and of those only ones the copy
      // already holds. Other properties keep the copied value, and none is added here.
      if (!spec.value("has_get_default", false)) continue;
      const std::string id = spec.value("id", std::string());
      if (!props->table()->contains(id)) continue;
      auto v = aircraft_defaults::default_value(id, unit, n, rec.group.id().value_or(0), values);
      if (!v) continue;
      // The value is cut to the property's max_length when that is a positive whole number,
      // otherwise to five characters. With max_length 3, "12345" is stored as "123"; a shorter
      // value is kept whole.
      const std::size_t cut = spec.contains("max_length") && spec["max_length"].is_number_integer() &&
                                      spec["max_length"].get<std::int64_t>() > 0
                                  ? static_cast<std::size_t>(spec["max_length"].get<std::int64_t>())
                                  : 5;
      props->table()->set(id, Value(v->substr(0, cut)));
    }
  }
  if (f.skill) {
    const kestrix::FlyingTypeRef type = flight_skill::flying_type(kestrix::text_field(unit, "type").value_or(""));
    const json advisory = flight_skill::_apply_flight_skill(unit, *f.skill, type.get());
    // The same advisory can come up for each aircraft added, so it is compared with those already
    // listed and reported once.
    if (!advisory.is_null() && std::find(warnings.begin(), warnings.end(), advisory) == warnings.end())
      warnings.push_back(advisory);
  }
  // Changes are laid over the copied loadout. A pylon the caller did not name keeps the store of
  // the source aircraft, and without any payload in the call the loadout is left alone.
  if (!f.payload.empty()) {
    Value* payload = unit.find("payload");
    // A copy without a payload or pylons table gets an empty one. It is then looked up again,
    // since the earlier pointer was null or pointed at a value that held no table.
    if (!payload || !payload->table()) {
      unit.set("payload", Value(Table::make()));
      payload = unit.find("payload");
    }
    Value* pylons = payload->table()->find("pylons");
    if (!pylons || !pylons->table()) {
      payload->table()->set("pylons", Value(Table::make()));
      pylons = payload->table()->find("pylons");
    }
    for (const auto& [pylon, clsid] : f.payload) {
      if (clsid.empty()) {
        pylons->table()->erase(pylon);
        continue;
      }
      // The new entry replaces the pylon's old one whole, so settings that belonged to the
      // previous store do not stay behind with the new one.
      TableRef store = Table::make();
      store->set("CLSID", Value(clsid));
      pylons->table()->set(pylon, Value(store));
    }
  }
}

}  // namespace

namespace {

// Checks first, then makes and appends the aircraft one at a time. The loop depends on that: each
// aircraft's number, callsign and tail number are worked out from a flight that already holds the
// ones before it. The airfield claim and the side notes come after the loop, when the flight is
// complete.
json add_aircraft(Session& session, const naming::GroupRecord& rec, const kestrix::Unit& src, std::int64_t count,
                  const std::optional<std::string>& name, const json& p, const std::string& gid) {
  kestrix::Mission& m = *session.mission;
  IdGuard guard(m);
  Flight f = check_flight(m, rec, src, count, p, gid);
  std::optional<coords::XY> override_xy;
  if (auto it = p.find("position"); it != p.end() && !it->is_null()) override_xy = position_xy(m, *it);
  // Judges the position given, under the number the first added aircraft will have: in a flight of
  // two the refusal speaks of unit 3. An anchored start takes its place from its stand, pad or
  // copied position, so it is not asked.
  if (override_xy && !f.start.anchored())
    map_area::refuse_off_map(m,
                             map_area::unit_words(rec.group.units().size() + 1, rec.group.name().value_or(""),
                                                  kestrix::text_field(*src.node(), "type").value_or("")),
                             override_xy->x, override_xy->y, map_area::OFF_MAP_MEND, "Nothing was added.");
  const std::optional<std::string> callsign = text_param(p, "callsign");
  const std::optional<std::string> livery = text_param(p, "livery");
  // Grows with each name given out in the loop, so several aircraft added in one call get
  // different names.
  std::set<std::string> taken = naming::unit_names(m);
  json ids = json::array(), names = json::array(), positions = json::array(), callsigns = json::array(),
       parking = json::array();
  std::vector<json> warnings(f.deck_unchecked.begin(), f.deck_unchecked.end());
  // A record of the state before the change. It has to be taken ahead of the loop, because
  // now_seen compares it with the mission afterwards to report only what these aircraft brought
  // about.
  const resources::page_sides::Seen pages_seen = resources::page_sides::seen(m);
  // Runs ahead of the loop so that a refusal leaves the flight as it was. Anchored starts are
  // skipped, since their place does not come from free_start_place.
  if (p.value("terrain_check", true) && !f.start.anchored())
    for (std::string& w : refuse_added_off_ground(m, rec, src, f, count, override_xy)) warnings.push_back(std::move(w));
  // A group with this mark in its metadata is left out of the datalink step in the loop, and its
  // added aircraft are not recorded in added_units.
  const bool marked = rec.group.node()->meta().data.is_object() &&
                      rec.group.node()->meta().data.value("eds_datalinks", false);
  Table& list = gg::units_of(*rec.group.node());
  // Fixed before the loop, while n below grows with the flight. Adding two to a flight of two
  // gives n = 3 and 4, but held stays 2 and i runs 0, 1, so places are counted as 2 and 3 without
  // counting an added aircraft twice.
  const std::int64_t held = static_cast<std::int64_t>(rec.group.units().size());
  for (std::int64_t i = 0; i < count; ++i) {
    // Each added aircraft is a copy of the unit that was last when the call began, not of the one
    // added before it.
    TableRef u = src.node()->clone();
    name_keys::forget(*u);  // a new unit's name is its own, saved under a key of its own
    // Id and name are set before make_aircraft, which writes the id into the parking stand.
    u->set("unitId", Value(naming::next_unit_id(m)));
    std::string unit = name ? *name : naming::unit_name(taken, rec.group.name().value_or(""));
    taken.insert(unit);
    u->set("name", Value(unit));
    const std::int64_t n = static_cast<std::int64_t>(rec.group.units().size()) + 1;
    make_aircraft(m, rec, f, *u, i, n, held, override_xy, callsign, callsigns, parking, warnings);
    if (livery) {
      if (livery->empty()) u->erase("livery_id");
      else u->set("livery_id", Value(*livery));
    }
    // Appended only when finished: make_aircraft takes the flight's last unit as the one before,
    // and would find the new aircraft itself if it were in the list already.
    list.push_back(Value(u));
    // A Client aircraft holds its type's player-only properties, as modify_unit and the flight makers give them.
    if (f.skill == flight_skill::Skill::Client)
      property_visibility::fill_player_only_properties(*u, m.mission, n, rec.group.id().value_or(0));
    kestrix::Unit added(u);
    if (!marked) {
      // The added unit is a copy of the unit before it, datalink tables and lead mark included: it takes the
      // editor's own for its place in the flight at once, so that a copy of the flight has one lead.
      const std::string type = kestrix::text_field(*u, "type").value_or("");
      added_units::join_datalinks(*rec.group.node(), added.id().value_or(0), type);
      // Records group, unit and type of each aircraft whose datalinks were joined here, so later
      // code can tell it was added by this tool.
      m.bookkeeping.added_units.push_back(
          {{"group", rec.group.id().value_or(0)}, {"unit", added.id().value_or(0)}, {"type", type}});
    }
    ids.push_back(added.id().value_or(0));
    names.push_back(unit);
    auto pos = added.position().value_or(std::make_pair(0.0, 0.0));
    positions.push_back(latlon_reply(m, pos.first, pos.second));
  }
  guard.done = true;
  // Written after the aircraft are in the flight, from the plan made in check_flight. Without a
  // plan there is nothing to claim and the reply shows null.
  const std::optional<json> claimed = flight_common::write_airfield_claim(m, f.claim);
  session.dirty = true;
  // A Client aircraft, or an aircraft of a player flight, brings another side's pilots to pages of its type.
  for (std::string& said : resources::page_sides::now_seen(m, pages_seen)) warnings.push_back(std::move(said));
  // The ground reply has the same leading keys, so tree_clear_added is present and null although a
  // flight has no such zone. The unit total is read from the group, which now holds the added
  // aircraft.
  return json{{"group_id", rec.group.id().value_or(0)},
              {"group_category", rec.category},
              {"tree_clear_added", nullptr},
              {"added_unit_ids", ids},
              {"added_unit_names", names},
              {"allocated_parking", parking},
              {"positions", positions},
              {"total_unit_count", rec.group.units().size()},
              {"warnings", warnings},
              {"callsigns", callsigns},
              {"airbase_claimed", claimed.value_or(json(nullptr))}};
}

}  // namespace

// Sorts out what applies to any group, then hands planes and helicopters to add_aircraft. Vehicles
// and ships are handled here in two passes: the first makes and checks all new units apart from
// the group, the second appends them. A refusal at the third unit therefore leaves none of the
// first two behind.
json add_unit_to_group(Session& session, const json& p) {
  kestrix::Mission& m = *session.mission;
  const std::int64_t count = p.value("count", std::int64_t{1});
  if (count < 1) throw WriteRefusal("count must be >= 1 (got " + std::to_string(count) + ").");
  const std::int64_t group_id = p["group_id"].get<std::int64_t>();
  naming::GroupRecord rec = _find_group(m, group_id);
  const std::string gid = std::to_string(group_id);
  if (rec.coalition == "neutrals") coalitions::refuse_neutral_country(rec.country.name().value_or(""));
  if (rec.category == "static")
    throw WriteRefusal("Group " + gid +
                       " is a static group; add_unit_to_group does not support statics. Use add_static to place "
                       "another static.");
  std::vector<kestrix::Unit> units = rec.group.units();
  // The last unit serves as the pattern for the new ones, so an empty group has nothing to copy.
  // This must come before units.back() is used below.
  if (units.empty()) throw WriteRefusal("Group " + gid + " has no units to clone from.");
  const std::optional<std::string> name = text_param(p, "name");
  if (name && count > 1)
    throw WriteRefusal("name override is only valid with count=1 (it would collide across multiple added units). "
                       "Omit name for count>1.");
  // Checked only for a name the caller gives. Names made up by the tool are chosen against the set
  // of taken names and need no refusal.
  if (name) naming::refuse_taken_unit_name(m, *name);
  if (railway::is_train(rec.group.node().get()))
    throw WriteRefusal("A train is one unit, whatever its length: its cars are its wagons, given when it is built. "
                       "Nothing was added.");
  const bool aircraft = rec.category == "plane" || rec.category == "helicopter";
  const std::optional<std::string> unit_type = text_param(p, "unit_type");
  const kestrix::Unit& src = units.back();
  const Value* src_type = src.node()->find("type");
  // A type that is missing or is not text is read as empty, so a given unit_type then counts as a
  // different type from the source.
  const std::string source_type = src_type && src_type->if_text() ? *src_type->if_text() : std::string();
  if (unit_type) {
    // Refused even when the type given is the flight's own, so for aircraft the parameter is never
    // silently accepted.
    if (aircraft)
      throw WriteRefusal("unit_type is not valid for a " + rec.category +
                         " group. A FLIGHT IS ONE AIRFRAME -- group size limits, parking, payload and callsign "
                         "numbering all assume it, and DCS's own shipped missions never put two airframe types in "
                         "one flying group. To add a different aircraft, create a second flight with one of the "
                         "create_*_flight tools.");
    // The group's category doubles as the kind in the catalogue, so a ship's type offered to a
    // vehicle group fails here, and the message explains why.
    if (!is_kind(*unit_type, rec.category.c_str())) {
      const std::string other = rec.category == "vehicle" ? "ship" : "vehicle";
      throw WriteRefusal("Unknown " + rec.category + " type " + pyfmt::repr(*unit_type) + " for group " + gid +
                         ". Use list_unit_types(category='" + rec.category +
                         "') to find valid ids. (A group is its category in the mission format, so a " + other +
                         " type cannot be added to a " + rec.category + " group at all.)" +
                         flight_common::unknown_type_hint_text());
    }
    coalitions::refuse_unfielded_type(*m.mission, *rec.country.node(), *unit_type, rec.coalition);
  }
  if (aircraft) return add_aircraft(session, rec, units.back(), count, name, p, gid);
  // The type each new unit will have, used by the checks below whether it was given or copied.
  const std::string type = unit_type.value_or(source_type);
  if (rec.category == "vehicle") railway::refuse_railway_car(type, "Nothing was added.");
  const std::int64_t held = static_cast<std::int64_t>(units.size());
  // Judged on the resulting size: 97 units and a count of 3 make 100 and are refused, with the
  // range given as 1 to 2.
  if (held + count > 99)
    throw WriteRefusal("count must be from 1 to " + std::to_string(std::max<std::int64_t>(1, 99 - held)) +
                       ", the Mission Editor's range for it with this group's " + std::to_string(held) +
                       " units (it holds 99), not " + std::to_string(count) + ". Nothing was added.");
  if (auto it = p.find("parking_ids"); it != p.end() && !it->is_null())
    throw WriteRefusal("parking_ids is only valid for airbase aircraft with a parking start (cold/hot).");
  std::optional<std::string> skill;
  // Uses the words for ground units, so Client and Player are refused here although a flight
  // accepts them.
  if (auto it = p.find("skill"); it != p.end() && !it->is_null()) skill = resolved_skill(*it);
  if (auto it = p.find("payload"); it != p.end() && !it->is_null())
    throw WriteRefusal("payload override is only valid for aircraft.");
  std::optional<coords::XY> override_xy;
  if (auto it = p.find("position"); it != p.end() && !it->is_null()) override_xy = position_xy(m, *it);

  // A vehicle group without a tree-clearing zone gets one when an added unit makes it air defence.
  const std::string group_name = rec.group.name().value_or("");
  // False for ships, and for vehicles whose group already has a zone. It decides both the check
  // for definitions here and the wiring after the units are added.
  const bool may_clear = rec.category == "vehicle" && !tree_clear::_tree_clear_zone_for(m, *rec.group.node());
  if (may_clear) {
    // Covers the present units and the added type together, because one air-defence unit among
    // them is enough to call for a zone. A unit without a readable type is passed as unset, so the
    // list still has one entry per unit.
    std::vector<std::optional<std::string>> types;
    for (const kestrix::Unit& u : units) {
      const Value* t = u.node()->find("type");
      types.push_back(t && t->if_text() ? std::optional<std::string>(*t->if_text()) : std::nullopt);
    }
    types.push_back(type);
    tree_clear::require_definitions_before_building(types, std::nullopt);
  }

  // Every added unit is made and surface-tested before the first is appended.
  const bool terrain_check = p.value("terrain_check", true);
  const std::string map = map_name(m);
  std::set<std::string> taken = naming::unit_names(m);
  std::vector<TableRef> made;
  std::vector<std::string> warnings;
  std::optional<terrain_checks::MapWater> water;
  // Made only when the terrain is checked, and read only under the same flag inside the loop.
  if (terrain_check) water.emplace(map);
  IdGuard guard(m);
  // The anchor for placing the next unit. It starts at the last unit of the group and moves on to
  // each new one, so a row continues instead of piling up on one spot.
  TableRef previous = units.back().node();
  for (std::int64_t i = 0; i < count; ++i) {
    TableRef u = src.node()->clone();
    name_keys::forget(*u);  // a new unit's name is its own, saved under a key of its own
    u->set("unitId", Value(naming::next_unit_id(m)));
    // Naming the type the source already has counts as a plain copy, and the unit keeps the
    // source's ammunition.
    if (unit_type && *unit_type != source_type) {
      // A unit of another type is a new vehicle: its type's default ammunition, not the source unit's.
      u->set("type", Value(*unit_type));
      u->erase("ammo");
      if (TableRef ammo = editor_defaults::default_ammo(*unit_type)) u->set("ammo", Value(ammo));
    }
    std::string unit = name ? *name : naming::unit_name(taken, rec.group.name().value_or(""));
    taken.insert(unit);
    u->set("name", Value(unit));
    // Each added unit stands east of the one before it: vehicles 20 m on, ships clear of the hull before.
    const kestrix::Value* previous_type = previous->find("type");
    // For ships the step depends on both the hull before and the new one, so it is worked out
    // again in each turn; after the first, the hull before is one made in this call.
    const double step = rec.category == "ship"
                            ? vehicle_placement::ship_step_m(previous_type && previous_type->if_text()
                                                                 ? *previous_type->if_text()
                                                                 : std::string(),
                                                             type)
                            : 20.0;
    double x, y;
    // With a position at y = 1000, vehicles stand at 1000, 1020 and 1040, while ships after the
    // first go on from the hull before by their own step. With no position given, both go on from
    // the last unit: one at y = 500 is followed by vehicles at 520 and 540.
    if (override_xy && i == 0) {
      x = override_xy->x;
      y = override_xy->y;
    } else if (override_xy && rec.category != "ship") {
      x = override_xy->x;
      y = override_xy->y + 20.0 * static_cast<double>(i);
    } else {
      auto prev = kestrix::Unit(previous).position().value_or(std::make_pair(0.0, 0.0));
      x = prev.first;
      y = prev.second + step;
    }
    // Names the unit by the place it would take: the first one added to a group of four is unit 5.
    // Each unit is tested, since a row that begins on the map can run off it.
    map_area::refuse_off_map(m, map_area::unit_words(static_cast<std::size_t>(held + i + 1), group_name, type), x, y,
                             map_area::OFF_MAP_MEND, "Nothing was added.");
    u->set("x", Value(x));
    u->set("y", Value(y));
    if (terrain_check) {
      // The two kinds have opposite needs, ships water and vehicles ground they can stand on, so
      // each goes to its own check. The result for ships is dropped here, and the water lookup
      // after it collects the warnings.
      if (rec.category == "ship")
        (void)terrain_checks::check_hulls_on_water(map, {{unit, x, y}}, "Ships");
      else
        terrain_checks::run_terrain_check(map, x, y, 30.0, 90.0, ed_vehicles::may_stand_on_water(type));
      // A unit taken within the shore's band, or one that may swim taken on water, is told, as the builders tell it.
      water->at(x, y, &warnings);
      // The note concerns vehicles that may swim, for which water is no ground for refusal. Ships
      // are left out, as water is where they belong.
      if (rec.category != "ship" && ed_vehicles::may_stand_on_water(type))
        if (auto note = terrain_checks::may_swim_note(*water, x, y)) warnings.push_back(std::move(*note));
    }
    if (skill) u->set("skill", Value(*skill));
    if (auto livery = text_param(p, "livery")) {
      if (livery->empty()) u->erase("livery_id");
      else u->set("livery_id", Value(*livery));
    }
    made.push_back(u);
    // Must come after x and y are set, because the next turn reads its starting point from this
    // unit.
    previous = u;
  }
  // In a file of keyed names each new unit's name takes a key at the save.
  name_keys::refuse_past_top(m, name_keys::keyed_names(m) ? count : 0, "Nothing was added.");
  // The second pass begins here, with the last refusals made just above. A check added later
  // belongs before this line, or a refused call would leave units in the group.
  Table& list = gg::units_of(*rec.group.node());
  json ids = json::array(), names = json::array(), positions = json::array();
  for (const TableRef& u : made) {
    list.push_back(Value(u));
    kestrix::Unit unit(u);
    ids.push_back(unit.id().value_or(0));
    names.push_back(unit.name().value_or(""));
    auto pos = unit.position().value_or(std::make_pair(0.0, 0.0));
    positions.push_back(latlon_reply(m, pos.first, pos.second));
  }
  guard.done = true;
  session.dirty = true;
  // Wired after the units are in the group, so that the added type is among those considered. An
  // unset choice lets tree_clear decide from the types whether a zone is due.
  const json cleared =
      may_clear ? tree_clear::maybe_wire_tree_clear(session, {rec.group.node()}, group_name, std::nullopt) : json(nullptr);
  json reply = {{"group_id", group_id},
                {"group_category", rec.category},
                {"tree_clear_added", cleared},
                {"added_unit_ids", ids},
                {"added_unit_names", names},
                {"allocated_parking", json::array()},
                {"positions", positions},
                {"total_unit_count", held + count}};
  if (rec.category == "vehicle" && terrain_check) {
    // Collected from the finished units. Only the added ones are looked at, so the reply does not
    // repeat findings about units that stood there before.
    std::vector<std::tuple<std::string, double, double>> added;
    for (const TableRef& u : made) {
      auto pos = kestrix::Unit(u).position().value_or(std::make_pair(0.0, 0.0));
      added.emplace_back(kestrix::Unit(u).name().value_or(""), pos.first, pos.second);
    }
    auto [structures, notes] = terrain_checks::unit_structures(map, added);
    // The notes must join the list before the next line, as the reply takes a copy of warnings and
    // later additions to the vector would not reach it.
    warnings.insert(warnings.end(), notes.begin(), notes.end());
    reply["warnings"] = warnings;
    reply["structures"] = structures;
  } else {
    reply["warnings"] = warnings;
  }
  if (rec.category == "ship") {
    std::vector<std::string> system_notes;
    // Limited to the new hulls by passing made, so the systems of ships already in the group are
    // not built a second time.
    reply["unit_systems_added"] = gg::_build_ship_unit_systems(m, *rec.group.node(), made, &system_notes);
    // Written straight into the reply, where the branch above has already placed the warnings
    // array.
    for (const std::string& w : system_notes) reply["warnings"].push_back(w);
    // A ship added on another's point is told, as validate tells it.
    route::warn_shared_ship_points(m, *rec.group.node(), reply["warnings"]);
  }
  return reply;
}

}  // namespace wendral::tools::write
