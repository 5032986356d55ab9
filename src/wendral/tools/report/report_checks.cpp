// The mission report's checks: each reads the mission and returns its issue records in walk order; a group one
// of them cannot read ends the report, named.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <unordered_set>

#include "kestrix/drawings.h"
#include "kestrix/aircraft_types.h"
#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/ed_vehicles.h"
#include "wendral/gamedata/theater_names.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/route_sides.h"
#include "wendral/mission/maps/shoreline.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/paste.h"
#include "wendral/placement/route_speed.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/route_rules.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/tasks/controlled_task.h"
#include "wendral/terrain/placement_checks.h"
#include "wendral/terrain/terrain_grid.h"
#include "wendral/text/errors.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/report/report.h"
#include "wendral/tools/report/report_internal.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/mission/open/validate.h"
#include "wendral/triggers/flag_readers.h"
#include "wendral/triggers/rule_refs.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::tools::report {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace td = terrain_data;

namespace {

using Set = std::unordered_set<std::string>;

// These are the types of TANKER_REFUEL_TYPES and AWACS_TYPES put together.
// _check_flight_completeness passes them over, so a type added to one of those tables but not here
// would still be told of its empty pylons and missing attack tasks.
const Set SUPPORT_AIRFRAMES = {"KC-135", "KC135MPRS", "KC130", "S-3B Tanker", "IL-78M", "E-3A", "A-50", "E-2C"};
// The tasks that engage something: attacks, engagements, an escort's cover and a forward air controller's calls.
const Set COMBAT_TASKS = {"AFAC",          "AntishipStrike", "AttackGroup",  "AttackMapObject",     "AttackUnit",
                          "Bombing",       "BombingRunway",  "CarpetBombing", "EngageGroup",        "EngageTargets",
                          "EngageTargetsInZone", "EngageUnit", "Escort", "FAC", "FAC_AttackGroup", "FAC_EngageGroup",
                          "FireAtPoint", "GroundAttack", "Intercept", "RunwayAttack"};
// Matched against a waypoint's "type" field, not its action. The human-pilot altitude check passes
// these waypoints over, as they belong to a takeoff or a landing rather than to the route in the
// air.
const Set GROUND_TYPES = {"TakeOff", "TakeOffParking", "TakeOffParkingHot", "TakeOffGround", "TakeOffGroundHot", "Land"};
// The words "boom" and "basket" are compared as text with what ed_unit_gates::refuel_system
// answers in _check_refuel_compat, so a new row must use the same two spellings. A type listed
// here is a tanker to _support_role whatever its default task.
const std::vector<std::pair<std::string, std::vector<std::string>>> TANKER_REFUEL_TYPES = {
    {"KC-135", {"boom"}}, {"KC135MPRS", {"boom", "basket"}}, {"KC130", {"basket"}},
    {"S-3B Tanker", {"basket"}}, {"IL-78M", {"basket"}}};
const Set AWACS_TYPES = {"A-50", "E-3A", "E-2C"};

// The order inside each of these arrays is the order each_group takes the categories of a country
// in, so it decides the order of the records. The array's length is deduced by the template, so a
// category can be added without touching the walk.
constexpr std::string_view FLYING[] = {"plane", "helicopter"};
constexpr std::string_view MOVING[] = {"plane", "helicopter", "vehicle", "ship"};
constexpr std::string_view VEHICLES[] = {"vehicle"};
constexpr std::string_view SHIPS_AND_VEHICLES[] = {"ship", "vehicle"};
constexpr std::string_view ALL[] = {"plane", "helicopter", "vehicle", "ship", "static"};
// The same five categories as ALL with ships ahead of vehicles. Only the order of the off-map
// records depends on the difference.
constexpr std::string_view OFF_MAP_ORDER[] = {"plane", "helicopter", "ship", "vehicle", "static"};
// The radio horizon of two antennas h1 and h2 metres above the sea is this times (sqrt(h1) + sqrt(h2)), in metres.
constexpr double RADIO_HORIZON_M_PER_ROOT_M = 4120.0;

// Where the group gives no name of its own, whatever its "name" field holds is put into text, so a
// record or a refusal can still label the group.
std::string name_of(const kestrix::Group& g) { return g.name().value_or(plain(g.node()->find("name"))); }

// The report ends at a group it cannot read, naming it: a check passed over it would read as clean.
struct UnreadableGroup : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// For a blue plane group named Texaco this gives: group "Texaco" (blue plane group).
std::string group_label(std::string_view side, std::string_view cat, const kestrix::Group& g) {
  return "group \"" + name_of(g) + "\" (" + std::string(side) + " " + std::string(cat) + " group)";
}

// Every group of the listed categories in walk order; the callback returns false to end the walk. A group the
// callback cannot read ends the report with a refusal naming it.
template <std::size_t N>
void each_group(const kestrix::Mission& m, const std::string_view (&cats)[N],
                const std::function<bool(std::string_view side, std::string_view cat, const kestrix::Group&)>& f) {
  // The nesting is side, then country, then category, then group. The planes and ships of one
  // country therefore come before the planes of the next one, and a side the mission lacks is
  // skipped.
  for (std::string_view side : kestrix::SIDES) {
    auto c = m.coalition(side);
    if (!c) continue;
    for (const kestrix::Country& country : c->countries())
      for (std::string_view cat : cats)
        for (const kestrix::Group& g : country.groups(cat)) {
          bool go = true;
          try {
            go = f(side, cat, g);
          } catch (const UnreadableGroup&) {
            // A refusal that already names its group goes on unchanged. Without this handler ahead
            // of the general one it could be wrapped a second time, with one group's sentence
            // inside another's.
            throw;
          } catch (const std::exception& e) {
            throw UnreadableGroup("The mission report stops at " + group_label(side, cat, g) +
                                  ", which it cannot read: " + e.what() + ". No report is given for a mission it "
                                  "cannot read whole.");
          }
          // False is an ordinary early end, not a failure. It leaves all four loops at once, and
          // the records the callback has gathered so far stand.
          if (!go) return;
        }
  }
}

// Null in gives null out, so calls can be nested to go down several levels, as in child(child(&wp,
// "task"), "params"), with one test at the end.
const Table* child(const Table* t, const char* key) { return t ? kestrix::child_table(t, key) : nullptr; }

// Both coordinates must be numbers. A missing one is not taken as 0, which would be a real place
// on the map's axis, so callers have to handle the empty answer.
std::optional<std::pair<double, double>> wp_xy(const Table& wp) {
  auto x = kestrix::as_number(wp.find("x"));
  auto y = kestrix::as_number(wp.find("y"));
  if (!x || !y) return std::nullopt;
  return std::make_pair(*x, *y);
}

// The first unit's type stands for the whole group. There is none when the group has no units or
// when that unit's type is not a text.
std::optional<std::string> first_type(const kestrix::Group& g) {
  auto units = g.units();
  if (units.empty()) return std::nullopt;
  return kestrix::text_field(*units.front().node(), "type");
}

// The number is the position the caller counts from 0, so the first trigger reads "trigger 0". The
// comment follows in brackets only if there is one.
std::string trigger_label(std::size_t i, const Table& entry) {
  const Value* c = entry.find("comment");
  std::string label = "trigger " + std::to_string(i);
  if (!kestrix::empty_or_false(c)) label += " (" + quoted(c) + ")";
  return label;
}

// A missing predicate and a nil one both give an empty text, so callers can compare the answer
// with a name directly.
std::string predicate_of(const Table& rec) {
  const Value* p = rec.find("predicate");
  return p && !p->is_nil() ? plain(p) : "";
}

// Reads the list at task, params, tasks of the waypoint, and gives an empty list if any level is
// missing. Entries that are not tables are dropped, so a position in the result counts table
// entries only.
std::vector<TableRef> wp_tasks(const Table& wp) {
  std::vector<TableRef> out;
  const Table* params = child(child(&wp, "task"), "params");
  const Value* tasks = params ? params->find("tasks") : nullptr;
  for (const Value& v : kestrix::_lua_list(tasks))
    if (const TableRef* t = v.if_table()) out.push_back(*t);
  return out;
}

}  // namespace

// ---- triggers and goals ----

namespace {

using Held = rule_refs::Held;

// The report's record of one reference a rule holds that names what the mission lacks.
Issue rule_ref_issue(const Held& r) {
  // A goal is named by its side and index, as in goal blue[0], and its holder is not read. Only
  // the trigger branch dereferences the holder, so a reference that is not a goal's must carry
  // one.
  const std::string label = r.goal ? "goal " + r.side + "[" + std::to_string(r.index) + "]"
                                   : trigger_label(r.index, *r.holder);
  const std::string head = label + (r.action ? ": action " : ": condition ") + pyfmt::repr(r.predicate);
  // The goal test comes first, so a goal's reference is always goal_condition_ref. Action or
  // condition tells apart only the references of triggers.
  const char* code = r.goal ? "goal_condition_ref" : r.action ? "trigger_action_ref" : "trigger_condition_ref";
  auto refs = [&](const char* what) { return head + " references " + what + " " + plain(&r.value) + " (MISSING)"; };
  switch (r.kind) {
    case Held::Kind::Group: return finding("error", code, refs("group"));
    case Held::Kind::Unit: return finding("error", code, refs("unit"));
    case Held::Kind::Zone: return finding("error", code, refs("zone"));
    case Held::Kind::Resource:
      return finding("error", "trigger_resource_ref", head + " references resource key " + quoted(&r.value) + " (MISSING)");
    case Held::Kind::UnitByName:
      // The value is dereferenced as a text here and in the zone case below, so a reference may be
      // given either by-name kind only when its value is a text.
      return finding("error", code,
                   head + " references unit \"" + *r.value.if_text() +
                       "\" by NAME; DCS reads this field as a unit id, so the action finds no unit. Rebuild the "
                       "action: the trigger tools now store the id.");
    case Held::Kind::ZoneByName:
      return finding("error", code,
                   head + " references zone \"" + *r.value.if_text() +
                       "\" by NAME; DCS reads this field as a zone id. Rebuild the action: the trigger tools now "
                       "store the id.");
    // Built on the label rather than on head, because the sentence names its action itself, and
    // there is no value to show.
    case Held::Kind::NoZone:
      return finding("error", code,
                   label + ": action 'a_radio_transmission' has no zone. DCS transmits from a zone's position, so no "
                           "one hears it; give it a zone (modify_trigger, zone_id).");
  }
  return Issue();
}

// The trigger's scenery destructions compiled with their two arguments in the wrong order.
void reversed_scenery(const Table& entry, const std::string& label, Issues& out) {
  // A trigger without compiled actions gives an empty text. Both searches below then fail and
  // nothing is reported.
  const std::string compiled = trigger_section::file_actions(entry).value_or("");
  for (const Value& a : ed_triggers::_ordered(entry.find("actions"))) {
    const Table* rec = a.table();
    if (!rec || predicate_of(*rec) != "a_scenery_destruction_zone") continue;
    const Value* zone = rec->find("zone");
    const Value* level = rec->find("destruction_level");
    // With equal values, say zone 5 and level 5, the call reads the same in either order, so a
    // reversal could not be told. With both values absent there is nothing to compare.
    if ((zone && level && *zone == *level) || (!zone && !level)) continue;
    const std::string z = plain(zone), l = plain(level);
    // For zone 12 and level 80 the call in the right order is a_scenery_destruction_zone(12, 80),
    // and the reversed one looked for here is a_scenery_destruction_zone(80, 12). The match is on
    // exact text, with one space after the comma.
    if (compiled.find("a_scenery_destruction_zone(" + l + ", " + z + ")") == std::string::npos) continue;
    // A trigger may hold two actions whose values mirror each other, 12 with 80 and 80 with 12.
    // Each one's right call is then the other's reversal, so an action whose right call is also
    // present is not reported.
    if (compiled.find("a_scenery_destruction_zone(" + z + ", " + l + ")") != std::string::npos) continue;
    out.push_back(finding("error", "trigger_action_ref",
                        label + ": action 'a_scenery_destruction_zone' is compiled with its arguments reversed -- "
                                "destruction level " + l +
                            " where DCS reads the zone -- so it destroys the wrong zone or none. save_miz writes "
                            "it again from the action, in the Mission Editor's order, when it compiles the "
                            "triggers from the installed game's trigger definitions, as the Mission Editor's save "
                            "does; without those definitions the save keeps the call as the file has it."));
  }
}

// The records of the triggers (`goals` false) or the goals, each trigger's references followed by its scenery.
Issues rule_refs_of(const kestrix::Mission& m, const std::vector<Held>& refs, bool goals) {
  // The `next` cursor moves through refs once while the triggers are walked, so refs must hold the
  // triggers' references first, in the triggers' own order, and the goals' after them. A reference
  // out of that order would stop the cursor and leave the later ones unreported.
  Issues out;
  std::size_t next = 0;
  if (!goals) {
    const auto triggers = trigger_section::triggers(m);
    for (std::size_t ti = 0; ti < triggers.size(); ++ti) {
      // A reference belongs to a trigger when its holder is the very same table, compared by
      // address and not by content. refs must therefore have been collected from the tables this
      // mission still holds.
      for (; next < refs.size() && !refs[next].goal && refs[next].holder == triggers[ti].get(); ++next)
        out.push_back(rule_ref_issue(refs[next]));
      reversed_scenery(*triggers[ti], trigger_label(ti, *triggers[ti]), out);
    }
    return out;
  }
  for (const Held& r : refs)
    if (r.goal) out.push_back(rule_ref_issue(r));
  return out;
}

}  // namespace

// The scenery records alone, for a caller with no list of references. Labels and order are the
// same as those rule_refs_of gives them.
Issues _reversed_scenery(const kestrix::Mission& m) {
  Issues out;
  const auto triggers = trigger_section::triggers(m);
  for (std::size_t ti = 0; ti < triggers.size(); ++ti) reversed_scenery(*triggers[ti], trigger_label(ti, *triggers[ti]), out);
  return out;
}

// Both calls get the whole list, and each passes over the other's entries. The result is the
// triggers' records, with their scenery records among them, and then the goals'.
Issues _rule_ref_issues(const kestrix::Mission& m, const std::vector<Held>& refs) {
  Issues out = rule_refs_of(m, refs, false);
  for (Issue& i : rule_refs_of(m, refs, true)) out.push_back(std::move(i));
  return out;
}

Issues _check_trigger_sanity(const kestrix::Mission& m) {
  Issues out;
  const auto triggers = trigger_section::triggers(m);
  for (std::size_t ti = 0; ti < triggers.size(); ++ti) {
    const Table& entry = *triggers[ti];
    const std::string kind = predicate_of(entry);
    // A start trigger needs no conditions, and one with at least a single rule has them. What is
    // left is a trigger of another kind with an empty or missing rule list.
    if (kind == "triggerStart" || !ed_triggers::_ordered(entry.find("rules")).empty()) continue;
    std::string message = trigger_label(ti, entry) + " has no conditions (type=" + pyfmt::repr(kind) +
                          ") -- it fires unconditionally. Add at least one condition or use trigger_type='start'.";
    // What reads a flag it writes is met from the start too.
    const std::string readers = flag_readers::read_from_start(m, entry, "It");
    // The extra sentence is added only when some reader was found, so a trigger that writes no
    // flag anyone reads keeps the short message.
    if (!readers.empty()) message += " " + readers;
    out.push_back(finding("warning", "trigger_no_conditions", message));
  }
  return out;
}

// ---- terrain ----

namespace {

using map_area::map_name;
// The name a terrain pack is looked up by in the slope and altitude checks. It can differ from
// map_name, which the messages show to the user.
std::string store_name(const kestrix::Mission& m) { return theater_names::catalog_name(map_name(m)); }

// A warning that carries its place and its group as fields as well as in words, so a consumer of
// the record need not parse the message for them.
Issue placed(const char* check, const std::string& message, double x, double y, const std::string& group) {
  Issue i = finding("warning", check, message);
  i["x"] = x;
  i["y"] = y;
  i["group_name"] = group;
  return i;
}

}  // namespace

// Each ship on land, each ground unit at sea (a type that may stand on water left out) and each aircraft of a
// flight whose ground start is held off water (paste::ground_start_held) standing on water, read unit by unit by
// the map's one land-and-water reader: the terrain pack where it holds the point, else the shipped shoreline (a
// unit within its band of the shore left out).
Issues _check_unit_sides(const kestrix::Mission& m) {
  Issues out;
  const std::string map = map_name(m);
  const terrain_checks::MapWater water(map);
  each_group(m, MOVING, [&](std::string_view, std::string_view category, const kestrix::Group& g) {
    const bool ship = category == "ship", vehicle = category == "vehicle";
    const std::vector<kestrix::Unit> units = g.units();
    // For planes and helicopters only flights the paste rule holds off water are read further, and
    // that rule needs the first waypoint. A flight without waypoints is therefore passed over
    // before front() is called.
    if (!ship && !vehicle) {
      const auto points = route_points::of(*g.node());
      if (points.empty() || !paste::ground_start_held(category, units, points.front().get())) return true;
    }
    const std::string name = name_of(g);
    for (const kestrix::Unit& u : units) {
      auto pos = u.position();
      if (!pos) continue;
      const auto [x, y] = *pos;
      // Each unit is asked by its own type, so one group may mix vehicles that can stand on water
      // with others that cannot. A missing type is asked as an empty text.
      if (vehicle && ed_vehicles::may_stand_on_water(kestrix::text_field(*u.node(), "type").value_or(""))) continue;
      const auto reading = water.read(x, y);
      // Water equal to ship means the unit is where it belongs: a ship on water gives true and
      // true, a vehicle on land false and false. A point with no reading, or one too near the
      // shore to be sure of, gives no record.
      if (!reading || reading->near_shore() || reading->water == ship) continue;
      // Which source answered only shapes the wording. When it was the shoreline, the message also
      // says why: the pack is installed but does not hold the point, or there is no pack.
      const bool by_pack = std::string_view(reading->source) == terrain_checks::SOURCE_PACK;
      const std::string by =
          by_pack ? "by the map's terrain pack (" + route_sides::surface_of(map, x, y, reading->water).name + ")"
                  : std::string("by the map's shipped shoreline (") +
                        (water.has_pack() ? "the terrain pack does not hold this point" : "no terrain pack is installed") +
                        ")";
      const std::string at = (ship ? "Ship \"" : vehicle ? "Ground unit \"" : "Aircraft \"") + u.name().value_or("") +
                             "\" of group \"" + name + "\" at (" + td::fixed(x, 0) + ", " + td::fixed(y, 0) +
                             ") stands on ";
      // The two outcomes have their own check names. On the water side only an aircraft gets the
      // added words about its flight starting from the ground.
      out.push_back(ship ? placed("terrain_ship_on_land", at + "land " + by + ": move it onto water.", x, y, name)
                         : placed("terrain_water",
                                  at + "water " + by + (vehicle ? "" : ", where its flight starts from the ground") +
                                      ": move it onto land (find_land_near will suggest a point).",
                                  x, y, name));
    }
    return true;
  });
  return out;
}

// One slope reading is taken for each vehicle group, at its first unit. The terrain data is looked
// up by the store name, while messages quote the map name.
Issues _check_terrain_placement(const kestrix::Mission& m, double slope_threshold_deg) {
  Issues out;
  const std::string map = map_name(m), store = store_name(m);
  // A grid file that is there but cannot be used: one record naming the failure, not one per group.
  auto unreadable = [&](const std::string& why) {
    return finding("warning", "terrain_data_missing",
                 "Terrain data for " + pyfmt::repr(map) + " cannot be read (" + why +
                     "); terrain placement checks skipped. To fix: " + td::install_advice(store, td::service_set()) +
                     "; " + std::string(td::PACK_IN_USE) + ".");
  };
  each_group(m, VEHICLES, [&](std::string_view, std::string_view, const kestrix::Group& g) {
    // A group with no units, or whose first unit has no position, has no point to sample. It is
    // passed over, and the walk goes on.
    auto units = g.units();
    if (units.empty()) return true;
    auto pos = units.front().position();
    if (!pos) return true;
    const auto [x, y] = *pos;
    const std::string name = name_of(g);
    const std::string at = "Vehicle group \"" + name + "\" at (" + td::fixed(x, 0) + ", " + td::fixed(y, 0) + "): ";
    td::json r;
    try {
      // The kinds of failure are told apart by the exception thrown. Missing or unusable data
      // concerns the whole map and ends the walk, while a value error concerns only this group's
      // position.
      r = td::check_slope(store, x, y, 50.0, slope_threshold_deg);
    } catch (const td::TerrainNotInstalled&) {
      out.push_back(finding("warning", "terrain_data_missing",
                          td::terrain_data_message(store).value_or(
                              "Terrain data for " + pyfmt::repr(map) + " not available; terrain placement checks "
                              "skipped.")));
      // Every later group would meet the same missing data, so the walk stops after a single
      // record.
      return false;
    } catch (const td::DamagedGridFile& e) {
      out.push_back(unreadable(e.what()));
      return false;
    } catch (const td::TerrainFileError& e) {
      out.push_back(unreadable(e.what()));
      return false;
    } catch (const td::TerrainValueError&) {
      // The position lies outside the grid, which says nothing about the other groups, so this one
      // gets its own record and the walk continues.
      out.push_back(placed("terrain_oob", at + "position is outside the terrain data grid for " + pyfmt::repr(map),
                           x, y, name));
      return true;
    }
    // Only the verdict "fail" makes a record. Any other verdict, or none at all, passes without a
    // word.
    if (r.value("verdict", "") == "fail")
      out.push_back(placed("terrain_steep",
                           at + "slope " + td::fixed(r["slope_deg"].get<double>(), 1) + " deg exceeds threshold " +
                               td::fixed(r["threshold_deg"].get<double>(), 1) + " deg",
                           x, y, name));
    // A unit on water is named by the shared check of every unit's side (_check_unit_sides).
    return true;
  });
  return out;
}

Issues _check_route_surface(const kestrix::Mission& m) {
  Issues out;
  // What the second pass needs of each group is kept from the walk, so that the map's terrain is
  // opened only after it is known that some route has to be checked.
  struct Routed {
    kestrix::Group group;
    bool ship;
    std::vector<TableRef> points;
  };
  std::vector<Routed> groups;
  each_group(m, SHIPS_AND_VEHICLES, [&](std::string_view, std::string_view category, const kestrix::Group& g) {
    // A route of one point holds no leg, and its waypoint 0 is where the units stand; a group that may swim is taken
    // on either side.
    if (category == "vehicle" && ground_groups::may_swim(g)) return true;
    if (auto points = route_points::of(*g.node()); points.size() > 1)
      groups.push_back({g, category == "ship", std::move(points)});
    return true;
  });
  // Leaving before the grid is asked for means a mission with no ship or vehicle route gets no
  // record about a skipped check.
  if (groups.empty()) return out;
  // The map's pack and shoreline, both read by the one name the land-and-water reader below reads them by.
  const std::string map = map_name(m);
  // Without a pack the shipped shoreline answers; only a map with neither is not checked.
  try {
    // The grid itself is not used here. The call is made for its exceptions, which tell a map
    // without a pack from one whose pack cannot be read, so each gets its own wording.
    td::get_grid(map);
  } catch (const td::TerrainNotInstalled&) {
    if (!shoreline::of(map)) {
      out.push_back(finding("info", "route_surface_skipped",
                          "route surface check skipped: terrain data for " + pyfmt::repr(map) +
                              " is not installed, so water crossings cannot be detected."));
      return out;
    }
  } catch (const std::exception& e) {
    // As with a missing pack, an unreadable one matters only if there is no shoreline either.
    // Otherwise the check goes on with what the shoreline can tell.
    if (!shoreline::of(map)) {
      out.push_back(finding("info", "route_surface_skipped",
                          "route surface check skipped: terrain data for " + pyfmt::repr(map) + " cannot be read (" +
                              e.what() + "), so water crossings cannot be detected."));
      return out;
    }
  }
  const terrain_checks::MapWater water(map);
  for (const auto& [g, ship, points] : groups) {
    try {
      const std::string name = name_of(g);
      const std::string head = std::string(ship ? "ship" : "ground") + " group " + pyfmt::repr(name) + " (id " +
                               plain(g.node()->find("groupId")) + "): ";
      // The group's records are gathered apart and join the result only after its whole route has
      // been read, so a group gives all its records or none.
      Issues mine;
      auto found = [&](const char* check, const std::string& message, double x, double y) {
        Issue r = finding("warning", check, head + message);
        r["x"] = x;
        r["y"] = y;
        r["group_name"] = name;
        mine.push_back(std::move(r));
      };
      // Each entry has three states: wet, dry, or unset where the waypoint has no position or the
      // reader has no answer. The leg loop below hands them on, so the same point is not read
      // twice.
      std::vector<std::optional<bool>> wets(points.size());  // each waypoint's side, read once
      for (std::size_t i = 0; i < points.size(); ++i) {
        auto xy = wp_xy(*points[i]);
        if (!xy) continue;
        const std::optional<bool> wet = wets[i] = water.at(xy->first, xy->second);
        // Waypoint 0, the group's start, is where its units stand: the placement checks read them.
        if (!wet || i == 0 || *wet == ship) continue;
        const std::string surface = route_sides::surface_of(map, xy->first, xy->second, *wet).name;
        found(ship ? "route_land_waypoint" : "route_water_waypoint",
              "waypoint " + std::to_string(i) + (ship ? " is on land (" : " is over water (") + surface + ")",
              xy->first, xy->second);
      }
      // Each pass reads the leg from waypoint i to i + 1. The first leg is included: waypoint 0
      // makes no record of its own above, but its side was still stored. Writing i + 1 < size
      // avoids subtracting from an unsigned size.
      for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        auto a = wp_xy(*points[i]), b = wp_xy(*points[i + 1]);
        if (!a || !b) continue;
        const auto crossing = route_sides::route_leg_crossing(map, water, ship, {*points[i], *a, wets[i]},
                                                              {*points[i + 1], *b, wets[i + 1]});
        // The sentence for a crossing gives its latitude and longitude, which need the mission's
        // terrain to work out. Without one the waypoint records still stand, but no leg is
        // reported.
        if (!crossing || !m.terrain) continue;
        const auto ll = coords::xy_to_latlon(*m.terrain, crossing->x, crossing->y);
        found(ship ? "route_land_leg" : "route_water_leg", route_sides::crossing_words(ship, i, *crossing, ll.lat, ll.lon),
              crossing->x, crossing->y);
      }
      for (Issue& r : mine) out.push_back(std::move(r));
    } catch (const std::exception&) {
    }
  }
  return out;
}

Issues _check_human_route_altitude(const kestrix::Mission& m) {
  Issues out;
  std::string store;
  // If the catalog name cannot be worked out, the map's own name is tried as the store name, so a
  // failed lookup does not end the report.
  try {
    store = store_name(m);
  } catch (const std::exception&) {
    store = map_name(m);
  }
  // Without a pack there is no ground height to compare with. The check then gives nothing, not
  // even a record that it was skipped.
  if (!td::is_pack_installed(store)) return out;
  std::shared_ptr<const td::TerrainGrid> grid;
  try {
    grid = td::get_grid(store);
  } catch (const std::exception&) {
    return out;
  }
  each_group(m, FLYING, [&](std::string_view, std::string_view, const kestrix::Group& g) {
    if (g.units().empty() || !flight_common::human_led(g)) return true;
    std::vector<std::string> entries;
    const auto points = route_points::of(*g.node());
    // Waypoint 0 is where the flight starts, so the comparison begins at the second waypoint.
    for (std::size_t i = 1; i < points.size(); ++i) {
      const Table& wp = *points[i];
      if (GROUND_TYPES.count(kestrix::text_field(wp, "type").value_or(""))) continue;
      // A RADIO altitude is already measured from the ground, so taking the elevation from it
      // would mean nothing. A waypoint without the field counts as BARO, measured from sea level,
      // and is compared.
      if (kestrix::text_field(wp, "alt_type").value_or("BARO") == "RADIO") continue;
      auto xy = wp_xy(wp);
      if (!xy) continue;
      double elevation = 0;
      try {
        elevation = grid->get_elevation(xy->first, xy->second);
      } catch (const std::exception&) {
        continue;
      }
      auto alt = kestrix::as_number(wp.find("alt"));
      if (!alt) continue;
      // More than 50 m of clearance is needed to be listed: over ground at 500 m, a waypoint at
      // 560 m is listed and one at 550 m is not. Written with a negation, the test also drops a
      // value that is not a number.
      if (!(*alt - elevation > 50.0)) continue;
      std::string entry = std::to_string(i);
      const std::string wp_name = kestrix::shown_name(wp).value_or("");
      if (!wp_name.empty()) entry += " (" + wp_name + ")";
      entry += " at " + td::int_text(*alt) + " m over " + td::int_text(elevation) + " m ground";
      entries.push_back(std::move(entry));
    }
    if (entries.empty()) return true;
    std::string listed;
    // Only the first four waypoints are spelled out, while the count in the message covers all of
    // them. With six entries it says 6, lists four and ends in " ...".
    for (std::size_t k = 0; k < entries.size() && k < 4; ++k) listed += (k ? "; " : "") + entries[k];
    if (entries.size() > 4) listed += " ...";
    out.push_back(finding("info", "human_route_above_terrain",
                        "Flight \"" + name_of(g) + "\" is led by a human pilot, and " + std::to_string(entries.size()) +
                            " of its waypoints sit above the terrain: " + listed +
                            ". For a human pilot a waypoint is a navigation reference rather than a flight command, "
                            "so one that is not at ground height shows in the cockpit as hanging in mid-air. Set them "
                            "to the terrain height (sample_terrain gives it) if these are meant to be navigation "
                            "points."));
    return true;
  });
  return out;
}

// ---- routes ----

namespace {

// Without a position the record simply has no x and y, rather than zeros that would point at the
// map's origin.
void add_xy(Issue& r, const std::optional<std::pair<double, double>>& xy) {
  if (!xy) return;
  r["x"] = xy->first;
  r["y"] = xy->second;
}

// The first waypoint without a position of a timed route: every leg length, and so every rule finding, of such a
// route would be measured from the map's origin. None for a route of no time rules, or one whose every waypoint is
// placed.
std::optional<std::size_t> unplaced_waypoint(const std::vector<TableRef>& points) {
  // A route counts as timed when its first waypoint has the ETA_locked field at all, whatever its
  // value. An empty route has none, and testing for it first keeps front() valid.
  if (points.empty() || !points.front()->find("ETA_locked")) return std::nullopt;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (!route_eta::_position(*points[i])) return i;
  return std::nullopt;
}

// The findings of the route rule `code` of every moving group, as `severity`. A route with a waypoint without a
// position is left out, its own finding (named once, where `name_unplaced`) an error: the other groups' findings
// stand.
Issues findings_from(const kestrix::Mission& m, const char* code, const char* severity, bool name_unplaced = false) {
  // Both timing checks run through here. All the faults of a route are worked out each time, and
  // only those of the asked code are kept, so each check reports its own kind.
  Issues out;
  each_group(m, MOVING, [&](std::string_view side, std::string_view cat, const kestrix::Group& g) {
    const std::string name = name_of(g);
    const auto points = route_points::of(*g.node());
    if (const std::optional<std::size_t> unplaced = unplaced_waypoint(points)) {
      // Both checks meet the same unplaced waypoint, but only _check_wp_lock_state asks for it to
      // be named, so the report says it once.
      if (!name_unplaced) return true;
      Issue r = finding("error", "wp_no_position",
                        "The " + group_label(side, cat, g) + " holds waypoint " + std::to_string(*unplaced) +
                            " with no position (no x and y that are numbers), so the lengths of its route, and the "
                            "route's timing rules, cannot be measured. Remove the waypoint with remove_waypoint, or "
                            "give the whole route with set_route.");
      r["group_name"] = name;
      out.push_back(std::move(r));
      return true;
    }
    for (const route_rules::Fault& f : route_rules::route_faults(route_rules::rule_points(points),
                                                                  "group \"" + name + "\"")) {
      if (f.code != code) continue;
      Issue r = finding(severity, code, f.message);
      r["group_name"] = name;
      out.push_back(std::move(r));
    }
    return true;
  });
  return out;
}

}  // namespace

Issues _check_routes(const kestrix::Mission& m) {
  Issues out;
  each_group(m, FLYING, [&](std::string_view, std::string_view, const kestrix::Group& g) {
    const auto points = route_points::of(*g.node());
    const std::string name = name_of(g);
    const std::string label = "flight group \"" + name + "\"";
    auto rec = [&](const char* severity, const char* check, const std::string& message) {
      Issue r = finding(severity, check, message);
      r["group_name"] = name;
      return r;
    };
    // Nothing further can be said of an empty route, and the steps below read its first waypoint,
    // so the group is finished here.
    if (points.empty()) {
      out.push_back(rec("error", "route_no_waypoints", label + ": has no waypoints"));
      return true;
    }
    const auto wp0 = wp_xy(*points.front());
    // An uncontrolled flight of one waypoint gets no such note. The group is not finished here:
    // its single waypoint still goes through the loop below, so a start with no airfield is
    // reported too.
    if (points.size() == 1 && kestrix::empty_or_false(g.node()->find("uncontrolled"))) {
      Issue r = rec("info", "route_single_waypoint",
                    label + ": one waypoint -- as the Mission Editor places a flight; it loads and validates. Add a "
                            "route only if the user wants one.");
      add_xy(r, wp0);
      out.push_back(std::move(r));
    }
    // The loop sets both and the route checks after it read them. `intermediate` means some
    // waypoint is neither a takeoff nor a landing, and `lands` that there is a landing anywhere in
    // the route, not only at its end.
    bool intermediate = false, lands = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Table& wp = *points[i];
      // Waypoint 0's action as the start reader reads it (where the waypoint stores none, its type's).
      const std::string action = i == 0 ? flight_start::read(m, wp).action : flight_start::action_of_waypoint(wp);
      const bool landing = flight_start::is_landing_action(action);
      if (landing) lands = true;
      // A waypoint in the air needs no airfield, so it is noted and left. Only takeoffs and
      // landings go on to have their place looked up.
      if (!flight_start::is_takeoff_action(action) && !landing) {
        intermediate = true;
        continue;
      }
      // A start is placed where its start reader finds its airfield, deck or pad, any other where a landing's is.
      if (i == 0 && flight_start::is_takeoff_action(action) ? flight_start::read(m, wp).anchored()
                                                            : flight_start::landing_place(m, wp).named())
        continue;
      // Reached only by a takeoff or landing whose place was not found. The record is placed at
      // that waypoint, unlike the ones after the loop, which use the flight's start.
      Issue r = rec("error", "route_missing_airdrome",
                    label + ": waypoint " + std::to_string(i) + " (action=" + pyfmt::repr(action) +
                        ") has no airdrome_id set");
      add_xy(r, wp_xy(wp));
      out.push_back(std::move(r));
    }
    // A route of one waypoint also has nothing in between, but it has its own record above, so two
    // waypoints are asked for here.
    if (points.size() >= 2 && !intermediate) {
      const bool human = flight_common::human_led(g);
      Issue r = rec("info", "flight_no_tasking",
                    label + " (" + (human ? "player/client" : "AI") +
                        " flight): route consists only of takeoff/land anchors with no intermediate waypoints. " +
                        (human ? "Human pilot will self-task."
                               : "AI flight has no en-route tasking; the user's request decides whether it needs any."));
      add_xy(r, wp0);
      out.push_back(std::move(r));
    }
    // Only a start tied to an airfield, deck or pad counts as a ground start here, so a flight
    // that begins in the air is not told it lacks a landing.
    if (points.size() >= 2 && flight_start::read(m, *points.front()).anchored() && !lands) {
      Issue r = rec("info", "route_no_landing",
                    label + ": ground-start route has no Landing waypoint; aircraft has no return-to-base point.");
      add_xy(r, wp0);
      out.push_back(std::move(r));
    }
    return true;
  });
  return out;
}

// The one caller that has waypoints without a position named, as errors beside the lock faults.
Issues _check_wp_lock_state(const kestrix::Mission& m) {
  return findings_from(m, route_rules::LOCK_INVALID, "error", true);
}

// A timed route with an unplaced waypoint is left out without a word here, because
// _check_wp_lock_state names it. Running this check alone would therefore not show why such a
// route has no finding.
Issues _check_anchor_reachable(const kestrix::Mission& m) {
  return findings_from(m, route_rules::ANCHOR_UNREACHABLE, "error");
}

// Compares the speeds stored in the waypoints with the maximum of the flight's first unit. Nothing
// is derived again here, so the stored speed is taken as the one the locked times call for.
Issues _check_derived_speed_envelope(const kestrix::Mission& m) {
  Issues out;
  each_group(m, FLYING, [&](std::string_view, std::string_view, const kestrix::Group& g) {
    auto type = first_type(g);
    if (!type) return true;
    // An airframe with no known maximum is read as 0 and passed over. Without that test nearly
    // every moving waypoint would be above its limit.
    const double ceiling = flight_common::airframe_max_kmh(*type).value_or(0.0);
    if (ceiling == 0) return true;
    const auto points = route_points::of(*g.node());
    const std::string name = name_of(g);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Value* locked = points[i]->find("speed_locked");
      // The waypoint must have the field and hold it false. One without the field is not taken as
      // unlocked, since nothing says its speed is derived.
      if (!locked || !kestrix::empty_or_false(locked)) continue;
      // Waypoint speeds are in metres per second: 300 there is 1080 km/h. A missing speed counts
      // as 0 and so can never be above the maximum.
      const double kmh = kestrix::as_number(points[i]->find("speed")).value_or(0.0) * 3.6;
      if (!(kmh > ceiling)) continue;
      Issue r = finding("warning", "derived_speed_above_maximum",
                      "group \"" + name + "\" waypoint " + std::to_string(i) +
                          " has an unlocked speed, so DCS derives it from the locked arrival times around it -- and "
                          "the answer here is " + td::fixed(kmh, 0) + " km/h, above the " + *type +
                          "'s maximum of " + td::fixed(ceiling, 0) +
                          " km/h. The mission is valid and DCS will load it; the aircraft simply cannot fly that "
                          "fast, so it will arrive after the locked time. Move the locked time later, or unlock the "
                          "speed on more of the waypoints between the anchors so the demand is shared.");
      r["group_name"] = name;
      out.push_back(std::move(r));
    }
    return true;
  });
  return out;
}

// ---- the mission as a whole ----

Issues _check_mission_sanity(const kestrix::Mission& m, const Indices& idx) {
  Issues out;
  // With no groups there can be no player either, so the check ends here rather than add a second
  // note that says every flight is AI.
  if (idx.gidx.empty()) {
    out.push_back(finding("warning", "empty_mission", "Mission has no groups (empty mission)."));
    return out;
  }
  bool player = false;
  each_group(m, FLYING, [&](std::string_view, std::string_view, const kestrix::Group& g) {
    for (const kestrix::Unit& u : g.units()) {
      const Value* skill = u.node()->find("skill");
      if (!skill || skill->is_nil()) continue;
      std::string s = plain(skill);
      // The cast to unsigned char matters: std::tolower is undefined for a negative char, which a
      // byte outside ASCII can be.
      std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
      // The word is looked for anywhere in the lowered skill, so capitals or added words do not
      // hide a player. One such unit in any flight settles the question for the whole mission.
      if (s.find("player") != std::string::npos || s.find("client") != std::string::npos) player = true;
    }
    return true;
  });
  if (!player)
    out.push_back(finding("info", "ai_only_mission",
                        "No aircraft is a player or client slot: every flight is AI. That is a valid mission; make a "
                        "Client slot only if the user wants to fly one."));
  // Keeps the first group met with each id, and later ones are paired with it. If A, B and C share
  // an id there are two records, B with A and C with A. One map serves all sides and categories,
  // so a static can clash with a plane.
  std::unordered_map<std::int64_t, std::string> first;
  each_group(m, ALL, [&](std::string_view, std::string_view, const kestrix::Group& g) {
    auto id = g.id();
    if (!id) return true;
    const std::string name = name_of(g);
    auto it = first.find(*id);
    if (it == first.end()) {
      first.emplace(*id, name);
      return true;
    }
    Issue r = finding("error", "duplicate_group_id",
                    "Duplicate group id " + plain(g.node()->find("groupId")) + ": \"" + name + "\" and \"" +
                        it->second + "\"");
    // The id goes out as the file stores it, not as the integer it was compared by. The field is
    // known to be there, since a group without an id has already left.
    r["group_id"] = kestrix::as_json(*g.node()->find("groupId"));
    out.push_back(std::move(r));
    return true;
  });
  return out;
}

Issues _check_flight_completeness(const kestrix::Mission& m) {
  Issues out;
  each_group(m, FLYING, [&](std::string_view, std::string_view, const kestrix::Group& g) {
    const auto units = g.units();
    const std::string airframe = first_type(g).value_or("");
    // Leaves before both halves of the check, so these aircraft are asked neither for weapons nor
    // for something to attack.
    if (SUPPORT_AIRFRAMES.count(airframe)) return true;
    const std::string name = name_of(g);
    const std::string label = "Flight \"" + name + "\"";
    if (!units.empty()) {
      bool loaded = false;
      for (const kestrix::Unit& u : units) {
        const Table* pylons = child(child(u.node().get(), "payload"), "pylons");
        // One unit with a pylon entry is enough for the whole flight, so a mixed flight with a
        // single armed aircraft is not reported.
        if (pylons && !pylons->empty()) loaded = true;
      }
      if (!loaded) {
        Issue r = finding("info", "flight_empty_pylons", label + " has no weapons loaded on any unit (empty pylons).");
        r["group_name"] = name;
        out.push_back(std::move(r));
      }
    }
    const auto points = route_points::of(*g.node());
    // From here on the question is whether an AI flight was given something to do. A human pilot
    // finds a task without one, and a single waypoint is not yet a route.
    if (points.size() < 2 || flight_common::human_led(g)) return true;
    // A transport carries; it has nothing to engage.
    if (kestrix::text_field(*g.node(), "task") == "Transport") return true;
    bool intermediate = false;
    for (const TableRef& wp : points) {
      const std::string a = flight_start::action_of_waypoint(*wp);
      if (!flight_start::is_takeoff_action(a) && !flight_start::is_landing_action(a)) intermediate = true;
    }
    if (!intermediate) return true;
    // An attack counts wherever the group holds it: on a waypoint or among its triggered actions, and inside a
    // conditional task as well as bare.
    const auto combat = [](const TableRef& t) {
      // The task is first taken out of any condition wrapped around it, so the id compared is that
      // of the task which would run. A task without an id is looked up as an empty text, which the
      // set does not hold.
      const Value task = controlled_task::wrapped_task(Value(t));
      return task.table() && COMBAT_TASKS.count(kestrix::text_field(*task.table(), "id").value_or(""));
    };
    for (const TableRef& wp : points)
      for (const TableRef& t : wp_tasks(*wp))
        if (combat(t)) return true;
    // Reached only when no waypoint holds such a task. One match in either place ends the group
    // without a record.
    for (const TableRef& t : waypoint_refs::triggered_actions(*g.node()))
      if (combat(t)) return true;
    Issue r = finding("info", "flight_no_objective_tasking",
                    "AI " + label +
                        " has a route but no attack or engagement tasking -- it may fly its route without engaging "
                        "anything.");
    r["group_name"] = name;
    out.push_back(std::move(r));
    return true;
  });
  return out;
}

Issues _check_mission_briefing(const kestrix::Mission& m) {
  Issues out;
  std::string text;
  try {
    // A description that cannot be fetched leaves the text empty, so it is reported in the same
    // way as a blank one and does not end the report.
    text = m.archive.briefing_text("descriptionText");
  } catch (const std::exception&) {
  }
  if (is_blank(text)) out.push_back(finding("info", "mission_no_briefing", "Mission has no briefing description set."));
  return out;
}

// ---- support aircraft ----

namespace {

// A number, or a text holding one; none for anything else.
std::optional<double> number_of(const Value* v) {
  // A value that is a number but infinite or not a number gives none at once, so callers may
  // truncate or compare the answer without testing it again.
  if (auto n = kestrix::as_number(v)) return std::isfinite(*n) ? n : std::nullopt;
  if (v && v->if_text()) {
    const std::string t(pystr::strip_ascii(*v->if_text()));
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    // The whole text has to be used up: "251.5" gives 251.5, while "251.5 MHz" stops at the space
    // and gives none. The finite test also rejects "inf" and "nan", which strtod would accept.
    if (end && *end == '\0' && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

// The inner parameters of a wrapped command of that id, or null.
const Table* wrapped(const Table& task, std::string_view id) {
  // The command sits two levels down: params.action holds its id and its own params. The outer
  // task's id is not looked at, and a command with the right id but no params table counts as
  // absent.
  const Table* action = child(child(&task, "params"), "action");
  if (!action) return nullptr;
  const Value* aid = action->find("id");
  if (!aid || !aid->if_text() || *aid->if_text() != id) return nullptr;
  const Table* params = child(action, "params");
  return params ? params : nullptr;
}

// The tasks held by the group itself rather than by a waypoint. Like wp_tasks it drops entries
// that are not tables, so positions count tables only.
std::vector<TableRef> group_tasks(const kestrix::Group& g) {
  std::vector<TableRef> out;
  for (const Value& v : kestrix::_lua_list(g.node()->find("tasks")))
    if (const TableRef* t = v.if_table()) out.push_back(*t);
  return out;
}

}  // namespace

// The fallback for types outside the two lists, read from the type's default task. Only the exact
// names "Refueling" and "AWACS" give a role, and an unknown type gives none.
std::optional<std::string> _support_role_via_task(std::optional<std::string_view> airframe) {
  if (!airframe || airframe->empty()) return std::nullopt;
  kestrix::FlyingTypeRef type = kestrix::plane_map().find(*airframe);
  if (!type || !type->task_default) return std::nullopt;
  if (type->task_default->name == "Refueling") return "tanker";
  if (type->task_default->name == "AWACS") return "awacs";
  return std::nullopt;
}

// A SetFrequency command wins over the group's own field, first among the group's tasks and then
// along the route. The command holds hertz and is divided down, so 251000000 becomes 251.0, while
// the group's field is returned as it stands, in megahertz.
std::optional<double> _get_support_freq_mhz(const kestrix::Group& g) {
  auto from = [](const std::vector<TableRef>& tasks) -> std::optional<double> {
    for (const TableRef& t : tasks)
      if (const Table* p = wrapped(*t, "SetFrequency"))
        if (auto f = number_of(p->find("frequency"))) return *f / 1000000.0;
    return std::nullopt;
  };
  if (auto f = from(group_tasks(g))) return f;
  for (const TableRef& wp : route_points::of(*g.node()))
    if (auto f = from(wp_tasks(*wp))) return f;
  return number_of(g.node()->find("frequency"));
}

// Takes the first TACAN beacon along the waypoints that has a readable channel, and passes over
// one without. The group's own task list is not searched here. A beacon that stores no band counts
// as X.
std::optional<std::pair<std::int64_t, std::string>> _get_support_tacan(const kestrix::Group& g) {
  for (const TableRef& wp : route_points::of(*g.node()))
    for (const TableRef& t : wp_tasks(*wp))
      if (const Table* p = wrapped(*t, "ActivateBeacon")) {
        auto channel = number_of(p->find("channel"));
        if (!channel) continue;
        const Value* mode = p->find("modeChannel");
        return std::make_pair(static_cast<std::int64_t>(std::trunc(*channel)), mode ? plain(mode) : std::string("X"));
      }
  return std::nullopt;
}

// Lists every TACAN and ICLS beacon, those of the group's own tasks first, with no waypoint set,
// and then those of each waypoint in route order. Together, waypoint and task_index lead back to
// the task a beacon came from.
std::vector<Beacon> _beacons(const kestrix::Group& g) {
  std::vector<Beacon> out;
  auto read = [&](const std::vector<TableRef>& tasks, std::optional<std::size_t> waypoint) {
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      const TableRef& t = tasks[i];
      // A task holds one command, so ICLS is tried only when it is not a TACAN beacon. After this,
      // a null p means neither.
      const Table* tacan = wrapped(*t, "ActivateBeacon");
      const Table* icls = tacan ? nullptr : wrapped(*t, "ActivateICLS");
      const Table* p = tacan ? tacan : icls;
      const auto channel = p ? number_of(p->find("channel")) : std::nullopt;
      // Covers both a task that is no beacon at all and a beacon whose channel cannot be read.
      // Neither is listed.
      if (!channel) continue;
      Beacon b;
      b.kind = tacan ? "TACAN" : "ICLS";
      b.channel = static_cast<std::int64_t>(std::trunc(*channel));
      if (tacan) {
        const Value* mode = p->find("modeChannel");
        b.mode = mode ? plain(mode) : std::string("X");
        if (const Value* c = p->find("callsign"); c && !c->is_nil()) b.callsign = plain(c);
      }
      if (auto unit = number_of(p->find("unitId"))) b.unit_id = static_cast<std::int64_t>(*unit);
      b.waypoint = waypoint;
      // An index into the list as wp_tasks or group_tasks returned it. Entries that are not tables
      // were dropped from that list, so they take no number.
      b.task_index = i;
      out.push_back(std::move(b));
    }
  };
  read(group_tasks(g), std::nullopt);
  const std::vector<TableRef> points = route_points::of(*g.node());
  for (std::size_t w = 0; w < points.size(); ++w) read(wp_tasks(*points[w]), w);
  return out;
}

// The unit the beacon names wins, and otherwise it is taken to sit on the group's first unit.
// There is no answer for a group without units or when that unit has no id.
std::optional<std::int64_t> _beacon_unit(const kestrix::Group& g, const Beacon& b) {
  if (b.unit_id) return b.unit_id;
  const std::vector<kestrix::Unit> units = g.units();
  return units.empty() ? std::nullopt : units.front().id();
}

// Gives "31X TEX" with a callsign and "31X" without one. An ICLS beacon has neither band nor
// callsign filled in, so only its number is shown.
std::string _tacan_text(const Beacon& b) {
  return std::to_string(b.channel) + b.mode + (b.callsign.empty() ? "" : " " + b.callsign);
}

// The two lists are asked before the type's default task, so a listed type keeps its role whatever
// its default task is. A group with no units has no role.
std::optional<std::string> _support_role(const kestrix::Group& g) {
  if (g.units().empty()) return std::nullopt;
  const std::string airframe = first_type(g).value_or("");
  if (std::any_of(TANKER_REFUEL_TYPES.begin(), TANKER_REFUEL_TYPES.end(),
                  [&](const auto& row) { return row.first == airframe; }))
    return "tanker";
  if (AWACS_TYPES.count(airframe)) return "awacs";
  return _support_role_via_task(airframe);
}

// Looks through the group's own tasks and then the route, and the first match wins. The id must
// begin with "FAC", so FAC_AttackGroup matches and AFAC does not. The pointer returned is not
// owned, and holds only as long as the group's tables do.
const Table* _fac_task_params(const kestrix::Group& g) {
  auto fac = [](const Table& task) -> const Table* {
    const Value* id = task.find("id");
    const std::string* text = id ? id->if_text() : nullptr;
    if (!text || text->rfind("FAC", 0) != 0) return nullptr;
    const Table* params = child(&task, "params");
    // A task with no params answers with its own table, so a null result always means that no such
    // task was found, not that it had no parameters.
    return params ? params : &task;
  };
  for (const TableRef& t : group_tasks(g))
    if (const Table* p = fac(*t)) return p;
  for (const TableRef& wp : route_points::of(*g.node()))
    for (const TableRef& t : wp_tasks(*wp))
      if (const Table* p = fac(*t)) return p;
  return nullptr;
}

namespace {

// The support aircraft as the support checks take them: the tankers and then the early-warning aircraft, each in
// the mission's order; the refuelling systems the listed tankers offer go into `available`.
std::vector<kestrix::Group> support_aircraft(const kestrix::Mission& m, std::set<std::string>& available) {
  // Kept in two lists and joined at the end. The order matters: the pairing below names the first
  // aircraft seen on a channel, so a tanker comes before an early-warning aircraft that shares it.
  std::vector<kestrix::Group> tankers, awacs;
  each_group(m, FLYING, [&](std::string_view, std::string_view, const kestrix::Group& g) {
    const std::optional<std::string> role = _support_role(g);
    if (!role) return true;
    const std::string airframe = first_type(g).value_or("");
    auto listed = std::find_if(TANKER_REFUEL_TYPES.begin(), TANKER_REFUEL_TYPES.end(),
                               [&](const auto& row) { return row.first == airframe; });
    // Only listed tankers add their systems. One known as a tanker by its default task alone joins
    // the support aircraft but leaves `available` as it was.
    if (listed != TANKER_REFUEL_TYPES.end()) available.insert(listed->second.begin(), listed->second.end());
    (*role == "tanker" ? tankers : awacs).push_back(g);
    return true;
  });
  tankers.insert(tankers.end(), awacs.begin(), awacs.end());
  return tankers;
}

// Two support aircraft on one TACAN channel, as the support check pairs them: the first one seen on the channel
// and a later one.
struct SharedTacan {
  std::string first, second, sentence;
};

// The support check's TACAN pairing of `g` (named `name`), taken in the check's order: the pair it makes with the
// first support aircraft seen on its channel (`seen`), or none, `g` then being the first seen on it.
std::optional<SharedTacan> tacan_shared(std::map<std::string, std::string>& seen, const kestrix::Group& g,
                                        const std::string& name) {
  // The key joins channel and band, so 31X and 31Y are different channels and do not clash.
  const auto t = _get_support_tacan(g);
  if (!t) return std::nullopt;
  const std::string key = std::to_string(t->first) + t->second;
  const auto it = seen.find(key);
  if (it == seen.end()) {
    // Only the first aircraft on a channel is remembered. With A, B and C on 31X the pairs are A
    // with B and A with C, and never B with C.
    seen.emplace(key, name);
    return std::nullopt;
  }
  return SharedTacan{it->second, name,
                     "Support aircraft \"" + it->second + "\" and \"" + name + "\" share TACAN channel " + key +
                         ". Assign each a distinct TACAN channel so aircrew can navigate to the correct asset."};
}

}  // namespace

// Gives the sentences in which this name is either half of a pair. It must take the same aircraft
// in the same order as _check_refuel_compat, which is why both use support_aircraft and
// tacan_shared: their sentences then agree word for word.
std::vector<std::string> _support_tacan_shared_by(const kestrix::Mission& m, std::string_view name) {
  std::set<std::string> available;
  const std::vector<kestrix::Group> support = support_aircraft(m, available);
  std::vector<std::string> out;
  if (support.size() < 2) return out;
  std::map<std::string, std::string> seen;
  // Every support aircraft is fed to the pairing, not just the named one, because `seen` has to
  // fill up in the full order for the pairs to come out the same.
  for (const kestrix::Group& g : support) {
    try {
      if (auto shared = tacan_shared(seen, g, name_of(g)))
        if (shared->first == name || shared->second == name) out.push_back(std::move(shared->sentence));
    } catch (const std::exception&) {
    }
  }
  return out;
}

Issues _check_refuel_compat(const kestrix::Mission& m) {
  Issues out;
  std::set<std::string> available;
  const std::vector<kestrix::Group> support = support_aircraft(m, available);
  auto names = [](const std::vector<std::string>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", \"" : "\"") + list[i] + "\"";
    return out;
  };
  // Without a listed tanker nothing is known to be on offer, so no aircraft is judged against it.
  // The check of shared frequencies and channels below does not depend on this.
  if (!available.empty()) {
    std::vector<std::string> boom, basket, unknown;
    each_group(m, FLYING, [&](std::string_view, std::string_view, const kestrix::Group& g) {
      if (g.units().empty()) return true;
      const std::string airframe = first_type(g).value_or("");
      // An aircraft with a declared system goes under that system. One with none goes into
      // `unknown` only if it is marked refuelable, and any other is left out, as it cannot refuel
      // as far as the data says.
      auto system = ed_unit_gates::refuel_system(airframe);
      if (system == "boom") boom.push_back(name_of(g));
      else if (system == "basket") basket.push_back(name_of(g));
      else if (!system && ed_unit_gates::has_attribute(airframe, "Refuelable").value_or(false))
        unknown.push_back(name_of(g));
      return true;
    });
    // A record needs both halves, a system no listed tanker offers and at least one aircraft that
    // uses it. A KC135MPRS alone offers both systems and so silences both warnings.
    if (!available.count("boom") && !boom.empty())
      out.push_back(finding("warning", "refuel_type_mismatch",
                          "Mission has no boom tanker but contains boom-receptacle aircraft: " + names(boom) +
                              ". If they are meant to refuel, they need a boom tanker (a KC-135 or KC135MPRS)."));
    if (!available.count("basket") && !basket.empty())
      out.push_back(finding("warning", "refuel_type_mismatch",
                          "Mission has no drogue/basket tanker but contains probe-equipped aircraft: " + names(basket) +
                              ". If they are meant to refuel, they need a probe-and-drogue tanker (a KC-130, "
                              "KC135MPRS or other)."));
    if (!unknown.empty())
      out.push_back(finding("info", "refuel_system_unknown",
                          "DCS marks these aircraft refuelable but does not declare which system they use, so their "
                          "tanker was not checked: " + names(unknown) + "."));
  }
  // Sharing takes two, so a lone support aircraft ends the check here with whatever the refuelling
  // part found.
  if (support.size() < 2) return out;
  // Frequencies are matched by exact value in megahertz. A command's 251000000 Hz divides to
  // exactly the 251 a group's own field would hold, so the two forms of one frequency meet.
  std::map<double, std::string> freq_seen;
  std::map<std::string, std::string> tacan_seen;
  for (const kestrix::Group& g : support) {
    try {
      const std::string name = name_of(g);
      if (auto f = _get_support_freq_mhz(g)) {
        // As with the channels, each later aircraft is paired with the first one on its frequency.
        // The record is filed under the later one's name.
        if (auto it = freq_seen.find(*f); it != freq_seen.end()) {
          Issue r = finding("info", "tanker_comms_collision",
                          "Support aircraft \"" + it->second + "\" and \"" + name +
                              "\" share the same primary radio frequency " + td::fixed(*f, 3) +
                              " MHz. Assign each a distinct frequency so crews can tune them separately.");
          r["group_name"] = name;
          out.push_back(std::move(r));
        } else {
          freq_seen.emplace(*f, name);
        }
      }
      if (auto shared = tacan_shared(tacan_seen, g, name)) {
        // A shared channel is a warning, while a shared frequency is only a note. Two aircraft
        // that share both get one record of each, under the same check name.
        Issue r = finding("warning", "tanker_comms_collision", shared->sentence);
        r["group_name"] = name;
        out.push_back(std::move(r));
      }
    } catch (const std::exception&) {
    }
  }
  return out;
}

// ---- beacons sharing a channel ----

namespace {

// A group's TACAN beacon as the check places it: where its group goes and how high it stands above the sea.
struct PlacedBeacon {
  std::string name, key;
  // Set for a plane or helicopter with a support role. It is what lets the pairing below leave out
  // pairs that _check_refuel_compat already reports.
  bool support = false;
  double height_m = 0;  // a ship at sea level, any other group at its route's highest point
  std::vector<std::pair<double, double>> points;
};

// The distance between the closest pair of their waypoints. The legs in between are not measured.
// With no points on either side the answer stays infinite, which is inside no horizon.
double nearest(const PlacedBeacon& a, const PlacedBeacon& b) {
  double best = std::numeric_limits<double>::infinity();
  for (const auto& [ax, ay] : a.points)
    for (const auto& [bx, by] : b.points) best = std::min(best, std::hypot(ax - bx, ay - by));
  return best;
}

std::string standing(const PlacedBeacon& b) {
  return "\"" + b.name + "\" " + (b.height_m <= 0 ? std::string("at sea level") : "at " + td::fixed(b.height_m, 0) + " m");
}

}  // namespace

// First every TACAN beacon is filed under its channel and band, then each channel's beacons are
// compared pair by pair. Unlike the support check this reports every close pair, so three beacons
// near each other give three records.
Issues _check_beacon_channels(const kestrix::Mission& m) {
  Issues out;
  std::map<std::string, std::vector<PlacedBeacon>> by_channel;
  each_group(m, MOVING, [&](std::string_view, std::string_view cat, const kestrix::Group& g) {
    std::set<std::string> own;  // a group's repeated beacon on one channel is one beacon
    for (const Beacon& b : _beacons(g)) {
      // The kind is tested first, so an ICLS beacon never claims a key. The insertion fails when
      // the group already has a beacon on that channel and band, and the repeat is skipped.
      if (b.kind != "TACAN" || !own.insert(std::to_string(b.channel) + b.mode).second) continue;
      PlacedBeacon p;
      p.name = name_of(g);
      p.key = std::to_string(b.channel) + b.mode;
      p.support = (cat == "plane" || cat == "helicopter") && _support_role(g).has_value();
      for (const TableRef& wp : route_points::of(*g.node())) {
        if (auto xy = wp_xy(*wp)) p.points.push_back(*xy);
        // The height begins at 0 and can only rise, so it is never negative and its square root
        // below is always defined. A ship stays at 0 whatever its waypoints say.
        if (auto alt = number_of(wp->find("alt")); alt && cat != "ship") p.height_m = std::max(p.height_m, *alt);
      }
      // A group whose route has no placed waypoint falls back to its own x and y, so it can still
      // be measured against the others.
      if (p.points.empty())
        if (auto xy = wp_xy(*g.node())) p.points.push_back(*xy);
      by_channel[p.key].push_back(std::move(p));
    }
    return true;
  });
  for (const auto& [key, beacons] : by_channel)
    for (std::size_t i = 0; i < beacons.size(); ++i)
      for (std::size_t j = i + 1; j < beacons.size(); ++j) {
        const PlacedBeacon &a = beacons[i], &b = beacons[j];
        // Two support aircraft on one channel are the support check's, wherever they are.
        if (a.support && b.support) continue;
        // A tanker at 8000 m and a ship at sea level give 4120 * (89.44 + 0), about 368.5 km. Two
        // beacons at sea level give 0, and as no distance is less than that, such a pair is never
        // reported.
        const double horizon_m = RADIO_HORIZON_M_PER_ROOT_M * (std::sqrt(a.height_m) + std::sqrt(b.height_m));
        const double apart_m = nearest(a, b);
        if (!(apart_m < horizon_m)) continue;
        Issue r = finding("warning", "beacon_channel_shared",
                        "Beacons \"" + a.name + "\" and \"" + b.name + "\" share TACAN channel " + key +
                            " and come within " + td::fixed(apart_m / 1000.0, 0) +
                            " km of each other, inside their radio horizon of " + td::fixed(horizon_m / 1000.0, 0) +
                            " km (" + standing(a) + ", " + standing(b) + "): a pilot tuning " + key +
                            " may read either. Give one of them another channel or band.");
        // The message names both groups but the record is filed under the later one in walk order.
        r["group_name"] = b.name;
        out.push_back(std::move(r));
      }
  return out;
}

// ---- map bounds ----

Issues _check_off_map(const kestrix::Mission& m) {
  Issues out;
  // Without a known area for the map there is nothing to measure against, so groups, zones and
  // drawings all go unchecked.
  const std::optional<map_area::Area> area = map_area::of(m);
  if (!area) return out;
  const std::string& map = area->map;
  each_group(m, OFF_MAP_ORDER, [&](std::string_view, std::string_view, const kestrix::Group& g) {
    // Filled in a fixed order: the placed waypoints, or the group's own point if there are none,
    // and then the units found off the map. The wording further down depends on that order.
    std::vector<std::pair<double, double>> pts;
    for (const TableRef& wp : route_points::of(*g.node()))
      if (auto xy = wp_xy(*wp)) pts.push_back(*xy);
    if (pts.empty())
      if (auto xy = wp_xy(*g.node())) pts.push_back(*xy);
    // Then every unit off the map, named by its name: a unit may stand far from its group's own points.
    const std::vector<map_area::UnitOff> units = map_area::units_off_map(area, g);
    for (const map_area::UnitOff& u : units) pts.emplace_back(u.x, u.y);
    // The point where the units begin in the list. With four route points and two units off the
    // map it is 4, so a worst index of 5 is the second of those units, units[1].
    const std::size_t on_route = pts.size() - units.size();
    std::optional<std::size_t> worst;
    double worst_d = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const auto [x, y] = pts[i];
      const std::optional<double> d = map_area::beyond_margin(area, x, y);
      // No distance means the point is not beyond the margin. Among those that are, only a
      // strictly larger distance replaces the worst, so on a tie the earlier point is named, and a
      // waypoint goes before a unit.
      if (d && (!worst || *d > worst_d)) {
        worst = i;
        worst_d = *d;
      }
    }
    if (!worst) return true;
    const std::string name = name_of(g);
    const std::string where = *worst >= on_route ? "its unit \"" + units[*worst - on_route].name + "\""
                              : *worst == 0          ? "its start"
                                                     : "its waypoint " + std::to_string(*worst);
    out.push_back(placed("off_map", map_area::off_map_warning("Group \"" + name + "\"", worst_d, where, map, "group"),
                         pts[*worst].first, pts[*worst].second, name));
    return true;
  });
  // Then the trigger zones and the drawings, each by the place of it furthest off the map.
  const Table* root = m.mission.get();
  // A record for a zone or a drawing holds its sentence alone, without the x, y and group_name
  // that a group's record carries.
  if (const Table* zones = kestrix::child_table(kestrix::child_table(root, "triggers"), "zones"))
    for (const kestrix::Entry& e : *zones)
      if (const Table* z = e.value.table())
        if (auto said = map_area::zone_off_map(area, *z))
          out.push_back(finding("warning", "off_map", std::move(*said)));
  // Drawings sit one level deeper than zones: each layer has its own table of objects. A layer
  // without one is passed over, and so is an object that is not a table.
  if (const Table* layers = kestrix::child_table(kestrix::child_table(root, "drawings"), "layers"))
    for (const kestrix::Entry& l : *layers)
      if (const Table* objects = kestrix::child_table(l.value.table(), "objects"))
        for (const kestrix::Entry& e : *objects)
          if (const TableRef* d = e.value.if_table())
            if (auto said = map_area::drawing_off_map(area, kestrix::Drawing(*d)))
              out.push_back(finding("warning", "off_map", std::move(*said)));
  return out;
}

}  // namespace wendral::tools::report
