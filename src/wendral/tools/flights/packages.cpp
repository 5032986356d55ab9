// make_troop_transport: Embarking and Disembarking on the helicopter's two new waypoints, EmbarkToTransport on
// each troop group's waypoint 0.
#include "wendral/tools/flights/packages.h"

#include <cmath>
#include <set>

#include "wendral/boundary/models.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/route_speed.h"
#include "wendral/placement/new_waypoint.h"
#include "wendral/placement/speed_advisories.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/route_rules.h"
#include "wendral/placement/terrain_findings.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/groups/write.h"
#include "wendral/tools/registration.h"

namespace wendral::tools::packages {

using mcp::json;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// The refusal thrown for the argument checks in make_troop_transport. It inherits Refusal's
// constructors, so each throw gives just the message, and kind() reports it to callers as a
// ValueError.
struct LiftRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The tool's description as register_ hands it to the server. It repeats the defaults set there
// (200, 100, false), so a change to one needs the same change in the other.
constexpr const char* kDoc =
    "Wire a complete helicopter troop lift between groups that already exist. A working AI lift is two-sided: "
    "the helicopter carries an Embarking task (pickup) and then a Disembarking task (dropoff), and each troop "
    "group carries an EmbarkToTransport task (boarding); disembarking is on the helicopter side only, and no troop "
    "group gets a DisembarkFromTransport.\n\n"
    "The troops stand at their wait point, and a helicopter whose landing spot is that same coordinate does not "
    "land: the helicopter lands landing_offset_m metres from pickup_position, toward dropoff_position, and that "
    "offset must stay inside the troops' embark radius pickup_radius so they can reach it. The pickup and dropoff "
    "waypoints are appended to the end of the helicopter's route at a real transit speed (a waypoint with speed 0 "
    "is never flown).\n\n"
    "transport_group_id: the helicopter group (it needs at least one waypoint). troop_group_ids: the vehicle "
    "(infantry) groups to lift, each with at least one waypoint, placed at pickup_position beforehand. "
    "pickup_position: where the troops wait. dropoff_position: where the lift unloads. pickup_radius (default 200, "
    "1 to 2000 m): the troops' embark radius. landing_offset_m (default 100, below pickup_radius). "
    "board_specific_unit (default false): true makes the troops board only this helicopter's type. "
    "transit_speed_kmh and transit_altitude_m: both waypoints' speed and altitude; omitted, they are what the "
    "Mission Editor fills for a new waypoint. The transit altitude is raised exactly to the terrain height where it "
    "is below it (no clearance, because the helicopter lands at both points), reported in altitude_corrections.\n\n"
    "Returns the appended waypoints' indexes and the wired tasks, with speed_advisories, speed_corrections, "
    "altitude_corrections and altitude_advisories.";

// Points at the group's own list of points, so a push through it changes the mission at once.
Table* points_of(const kestrix::Group& g) { return &ground_groups::points_of(*g.node()); }

// Builds a new table on each call, so the embarking list, the distribution and the disembarking
// list do not share one table.
TableRef id_list(const std::vector<std::int64_t>& ids) {
  TableRef t = Table::make();
  for (std::int64_t id : ids) t->push_back(Value(id));
  return t;
}

// The number 1 is a placeholder: append_task overwrites it with the task's place in the waypoint's
// list.
TableRef task(const char* id, TableRef params) {
  TableRef t = Table::make();
  t->set("enabled", Value(true));
  t->set("auto", Value(false));
  t->set("id", Value(id));
  t->set("number", Value(std::int64_t{1}));
  t->set("params", Value(std::move(params)));
  return t;
}

// Tasks are numbered from 1 in list order, so the number is taken before the push: on a waypoint
// with two tasks the new one becomes 3. Tasks already there stay in front.
void append_task(Table& wp, TableRef t) {
  Table& tasks = ground_groups::tasks_of(wp);
  t->set("number", Value(static_cast<std::int64_t>(tasks.size()) + 1));
  tasks.push_back(Value(std::move(t)));
}

// Makes a waypoint that is not yet in any route. Speed arrives in km/h and is stored in m/s, so
// 180 becomes 50. Without an altitude type it is BARO. The ETA of 0 stands until the route is
// retimed, and the empty task list is what append_task fills later.
TableRef moving_point(double x, double y, double alt, const std::optional<std::string>& alt_type, double speed_kmh,
                      const char* name) {
  TableRef wp = Table::make();
  wp->set("alt", Value(alt));
  wp->set("action", Value("Turning Point"));
  wp->set("alt_type", Value(alt_type.value_or("BARO")));
  wp->set("speed", Value(speed_kmh / 3.6));
  TableRef combo = Table::make();
  combo->set("id", Value("ComboTask"));
  TableRef params = Table::make();
  params->set("tasks", Value(Table::make()));
  combo->set("params", Value(params));
  wp->set("task", Value(combo));
  wp->set("type", Value("Turning Point"));
  wp->set("ETA", Value(std::int64_t{0}));
  wp->set("ETA_locked", Value(false));
  wp->set("y", Value(y));
  wp->set("x", Value(x));
  wp->set("name", Value(name));
  wp->set("formation_template", Value(""));
  wp->set("speed_locked", Value(true));
  return wp;
}

}  // namespace

// Works in three stages: check the arguments and groups, build the waypoints and task tables
// unattached and time them on a copy, and only then append to the real routes. Keep anything that
// can refuse ahead of the first push, or a refused call leaves a half-wired lift behind.
json make_troop_transport(Session& session, const json& p) {
  kestrix::Mission& m = *session.mission;
  const std::int64_t heli_id = p["transport_group_id"].get<std::int64_t>();
  std::optional<naming::GroupRecord> heli;
  // A missing group is turned into a refusal that names the argument at fault; other exceptions
  // pass through unchanged.
  try {
    heli = write::_find_group(m, heli_id);
  } catch (const NotInMission&) {
    throw LiftRefusal("transport_group_id=" + std::to_string(heli_id) + " does not exist. Use list_groups to find valid ids.");
  }
  if (heli->category != "helicopter")
    throw LiftRefusal("transport_group_id=" + std::to_string(heli_id) + " must be a helicopter group (got category " +
                      pyfmt::repr(heli->category) + ").");
  // A value that is not a list becomes an empty one and meets the same refusal as an empty list.
  const std::vector<std::int64_t> troop_ids =
      p["troop_group_ids"].is_array() ? p["troop_group_ids"].get<std::vector<std::int64_t>>() : std::vector<std::int64_t>{};
  if (troop_ids.empty()) throw LiftRefusal("troop_group_ids must be a non-empty list of vehicle group ids.");
  std::vector<naming::GroupRecord> troops;
  std::set<std::int64_t> named;
  for (std::int64_t id : troop_ids) {
    // A group boards once: named again it would get a second boarding task and be listed twice for the lift.
    if (!named.insert(id).second)
      throw LiftRefusal("troop_group_ids names group " + std::to_string(id) +
                        " more than once; each troop group boards the lift once. Nothing was changed.");
    std::optional<naming::GroupRecord> t;
    try {
      t = write::_find_group(m, id);
    } catch (const NotInMission&) {
      throw LiftRefusal("troop group_id=" + std::to_string(id) + " does not exist. Use list_groups.");
    }
    if (t->category != "vehicle")
      throw LiftRefusal("troop group_id=" + std::to_string(id) + " must be a vehicle group (got category " +
                        pyfmt::repr(t->category) + ").");
    troops.push_back(*t);
  }
  const std::int64_t radius = p.value("pickup_radius", std::int64_t{200});
  const std::int64_t offset = p.value("landing_offset_m", std::int64_t{100});
  // Equal values are refused too: an offset of 200 with a radius of 200 would put the landing
  // point on the very edge of the embark zone.
  if (offset >= radius)
    throw LiftRefusal("landing_offset_m (" + std::to_string(offset) + ") must be less than pickup_radius (" +
                      std::to_string(radius) + ") so the heli lands within the troops' embark zone.");
  // At least one point is needed because the last one, route.back(), is the point the editor's
  // defaults for the new leg start from.
  const std::vector<kestrix::TableRef> route = route_points::of(heli->group);
  if (route.empty())
    throw LiftRefusal("transport group " + std::to_string(heli_id) + " has no waypoints to extend the lift route from.");
  // Each troop group is checked before any is changed, since the wiring loop takes the first
  // waypoint of each without looking again.
  for (const naming::GroupRecord& t : troops)
    if (route_points::of(t.group).empty())
      throw LiftRefusal("troop group " + std::to_string(t.group.id().value_or(0)) +
                        " has no waypoints to attach the lift to.");
  const std::vector<kestrix::Unit> heli_units = heli->group.units();
  // Stays empty when the helicopter group has no units or its lead has no id; the distribution
  // table is then left empty and the reply gives null.
  std::optional<std::int64_t> lead_id;
  if (!heli_units.empty()) lead_id = heli_units.front().id();
  const std::optional<std::string> heli_type = heli_units.empty() ? std::nullopt : flight_common::flight_type_id(heli->group);

  const kestrix::Point pickup = flight_common::_point_from_position(m, p["pickup_position"]);
  const kestrix::Point dropoff = flight_common::_point_from_position(m, p["dropoff_position"]);
  const double vx = dropoff.x - pickup.x, vy = dropoff.y - pickup.y;
  const double dist = std::sqrt(vx * vx + vy * vy);
  // The unit vector from pickup to dropoff. When the two points coincide there is no direction and
  // the division would be by zero, so the offset goes along +x instead.
  const double ux = dist > 1e-6 ? vx / dist : 1.0, uy = dist > 1e-6 ? vy / dist : 0.0;
  // The landing point. With pickup at (0, 0), dropoff at (3000, 4000) and an offset of 100, the
  // distance is 5000, the direction (0.6, 0.8) and the landing point (60, 80).
  const double lx = pickup.x + static_cast<double>(offset) * ux, ly = pickup.y + static_cast<double>(offset) * uy;

  // The zero-based index the pickup waypoint will have, with the dropoff at index + 1: a route of
  // three points gives 3 and 4. It is taken before the push and used for the findings and the
  // reply.
  const std::int64_t index = static_cast<std::int64_t>(route.size());
  std::optional<double> given_speed;
  // The registered default is null, which is not a number and so counts as not given.
  if (p.contains("transit_speed_kmh") && p["transit_speed_kmh"].is_number()) given_speed = p["transit_speed_kmh"].get<double>();
  flight_common::refuse_unreachable_speed(given_speed, "transit_speed_kmh");
  const std::optional<double> given_alt =
      p.contains("transit_altitude_m") && p["transit_altitude_m"].is_number() ? std::optional<double>(p["transit_altitude_m"].get<double>()) : std::nullopt;
  double speed_kmh = given_speed.value_or(0.0), alt = given_alt.value_or(0.0);
  std::optional<std::string> alt_type;
  json speed_note = nullptr;
  // The editor's defaults are asked for when either value is missing, and each fills only the gap:
  // a given speed is kept while the altitude is filled in, and the other way round.
  if (!given_speed || !given_alt) {
    const flight_common::NewWaypoint nw =
        flight_common::editor_new_waypoint(m, heli->group, "helicopter", *route.back(), index, lx, ly);
    if (!given_speed) {
      speed_kmh = nw.speed_kmh;
      speed_note = nw.speed_note;
    }
    if (!given_alt) {
      // Without an altitude from the editor, alt stays 0 and the type falls back to BARO; the
      // terrain findings below can still correct it.
      if (nw.alt) {
        alt = *nw.alt;
        alt_type = nw.alt_type;
      }
    }
  }
  // The pickup waypoint sits at the offset landing point, not at pickup_position, where the troops
  // stand.
  TableRef pick_wp = moving_point(lx, ly, alt, alt_type, speed_kmh, "Pickup");
  TableRef drop_wp = moving_point(dropoff.x, dropoff.y, alt, alt_type, speed_kmh, "Dropoff");
  json corrections = json::array(), advisories = json::array();
  std::int64_t i = index;
  // Checks each new waypoint against the terrain under its own index. A correction is written into
  // the waypoint table itself, so pickup and dropoff can end up at different altitudes although
  // both start from alt.
  for (const auto& [wp, name] : {std::pair{pick_wp, "Pickup"}, std::pair{drop_wp, "Dropoff"}}) {
    flight_common::TerrainFindings f = flight_common::landing_altitude_findings(m, *wp, "helicopter", i, alt, name);
    if (f.corrected_altitude) wp->set("alt", Value(*f.corrected_altitude));
    if (f.correction) corrections.push_back(*f.correction);
    if (f.advisory) advisories.push_back(*f.advisory);
    ++i;
  }
  const bool specific = p.value("board_specific_unit", false);
  TableRef embark = Table::make();
  // The helicopter's task uses the landing point, while the troops' boarding task further down
  // uses the pickup position. The two lie landing_offset_m apart, which is why the offset has to
  // be below the radius.
  embark->set("x", Value(lx));
  embark->set("y", Value(ly));
  embark->set("durationFlag", Value(false));
  embark->set("distributionFlag", Value(false));
  embark->set("duration", Value(std::int64_t{300}));
  embark->set("groupsForEmbarking", Value(id_list(troop_ids)));
  TableRef distribution = Table::make();
  // Keyed by the lead unit's id, so the whole list of troop groups is assigned to the lead
  // helicopter.
  if (lead_id) distribution->set(*lead_id, Value(id_list(troop_ids)));
  embark->set("distribution", Value(distribution));
  embark->set("onStartMission", Value(false));
  TableRef disembark = Table::make();
  disembark->set("x", Value(dropoff.x));
  disembark->set("y", Value(dropoff.y));
  disembark->set("groupsForEmbarking", Value(id_list(troop_ids)));

  // The two legs timed on a copy of the route: a speed too small for them is refused before anything changes.
  {
    // The group and both waypoints are cloned, so the times worked out for the trial do not reach
    // the real route or the waypoints about to be added.
    TableRef trial = heli->group.node()->clone();
    Table& trial_points = ground_groups::points_of(*trial);
    trial_points.push_back(Value(pick_wp->clone()));
    trial_points.push_back(Value(drop_wp->clone()));
    route_eta::recompute_group_etas(*trial);
    route_rules::refuse_untimed(*trial);
  }

  // Everything is made; the mission changes from here on.
  const route_eta::TimesBefore times = route_eta::times_before(*heli->group.node());
  Table& points = *points_of(heli->group);
  points.push_back(Value(pick_wp));
  points.push_back(Value(drop_wp));
  // The waypoints are already in the route here, but pick_wp and drop_wp still refer to the same
  // tables, so the tasks land in the mission's own points.
  append_task(*pick_wp, task("Embarking", embark));
  append_task(*drop_wp, task("Disembarking", disembark));
  json wired = json::array();
  // Each troop group gets its own params table, centred on the pickup position, on its first
  // waypoint. Tasks that waypoint already has are kept, and the boarding task goes after them.
  for (const naming::GroupRecord& t : troops) {
    TableRef params = Table::make();
    params->set("x", Value(pickup.x));
    params->set("y", Value(pickup.y));
    params->set("zoneRadius", Value(radius));
    // Set only when the caller asked for it and the helicopter's type is known. Otherwise the key
    // is left out of the task and selected_type is null in the reply, even with
    // board_specific_unit true.
    if (specific && heli_type) params->set("selectedType", Value(*heli_type));
    append_task(*route_points::of(t.group).front(), task("EmbarkToTransport", params));
    wired.push_back({{"group_id", t.group.id().value_or(0)},
                     {"selected_type", specific && heli_type ? json(*heli_type) : json(nullptr)},
                     {"waypoint_index", 0}});
  }
  route_eta::Retimed retimed;
  // Runs once both waypoints are in the route, so the new legs are timed as well; what it did is
  // reported under `retimed`.
  retimed.retime(*heli->group.node(), times);
  // Set after the changes are made, so a refused call does not mark the session as changed.
  session.dirty = true;

  json speed_advisories = json::array();
  // Both new waypoints fly at the same speed, so one above the airframe's maximum is looked up for
  // each of the two indexes.
  for (std::int64_t w : {index, index + 1})
    if (auto rec = flight_common::_speed_over_max_record(heli->group, speed_kmh, w)) speed_advisories.push_back(*rec);
  json speed_corrections = json::array();
  // Reports a correction only for a speed the caller left out and the editor's default had to cap.
  // A speed the caller gave is kept, and can at most show up in speed_advisories.
  if (!given_speed && speed_note.is_object() && speed_note.value("capped", false)) speed_corrections.push_back(speed_note);
  json r;
  r["transport_group_id"] = heli_id;
  r["transport_lead_unit_id"] = lead_id ? json(lead_id.value()) : json(nullptr);
  r["transport_type"] = heli_type ? json(*heli_type) : json(nullptr);
  r["troop_group_ids"] = troop_ids;
  r["heli_pickup_waypoint_index"] = index;
  r["heli_dropoff_waypoint_index"] = index + 1;
  r["landing_offset_m"] = offset;
  r["pickup_radius_m"] = radius;
  r["transit_speed_kmh"] = speed_kmh;
  r["board_specific_unit"] = specific;
  r["heli_tasks_added"] = json::array({"Embarking", "Disembarking"});
  r["troop_task_added"] = "EmbarkToTransport";
  r["troops_wired"] = wired;
  r["retimed"] = retimed.reply();
  r["speed_advisories"] = speed_advisories;
  r["speed_corrections"] = speed_corrections;
  r["altitude_corrections"] = corrections;
  r["altitude_advisories"] = advisories;
  // Present only when the speed was filled in and came with a note, so its absence tells the
  // caller their own speed was used.
  if (!given_speed && !speed_note.is_null()) r["default_speed"] = speed_note;
  // A speed of exactly 0 is looked into for the two new legs; the warnings key appears only if
  // that finds something.
  if (speed_kmh == 0)
    if (std::vector<json> zero = route_rules::zero_speed_legs(*heli->group.node(), {index, index + 1}); !zero.empty())
      r["warnings"] = zero;
  return r;
}

// The handler keeps a reference to `pool`, not a copy, so the pool must outlive the server's
// tools. Optional arguments are registered with their defaults, null for speed and altitude, which
// make_troop_transport reads as left to the editor.
void register_(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  // A helicopter lifts a few groups at a time; this many board tasks is far beyond any lift.
  constexpr std::size_t kMostTroopGroups = 100;
  server.add_tool(
      "make_troop_transport", kDoc,
      {mcp::required("session_id", text()), mcp::required("transport_group_id", integer()),
       mcp::required("troop_group_ids",
                     list_at_most(integer(), kMostTroopGroups, "troop_group_ids", "group ids", "Nothing was changed."),
                     at_most(kMostTroopGroups, "group ids")),
        mcp::required("pickup_position", models::PositionType()),
       mcp::required("dropoff_position", models::PositionType()), mcp::with_default("pickup_radius", integer(), 200),
       mcp::with_default("landing_offset_m", integer(), 100), mcp::with_default("board_specific_unit", boolean(), false),
       mcp::with_default("transit_speed_kmh", optional(number()), nullptr),
       mcp::with_default("transit_altitude_m", optional(number()), nullptr)},
      dict(), [&pool](json& p) -> json {
        // The session is looked up on each call by the id in the arguments, so the handler keeps
        // no mission of its own between calls.
        return make_troop_transport(pool.get(p["session_id"].get<std::string>()), p);
      });
}

}  // namespace wendral::tools::packages
