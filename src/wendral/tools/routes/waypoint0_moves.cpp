// Where a group's units go when a route tool moves its waypoint 0.
#include "wendral/tools/routes/waypoint0_moves.h"

#include <algorithm>
#include <cmath>
#include <set>
#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/groups/deck_kinds.h"
#include "wendral/mission/groups/flight_groups.h"
#include "wendral/mission/groups/follow_tasks.h"
#include "wendral/mission/groups/stands.h"
#include "wendral/placement/air_starts.h"
#include "wendral/placement/airbase_claim.h"
#include "wendral/placement/ground_height.h"
#include "wendral/placement/pads.h"
#include "wendral/placement/paste.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/flights/flight_common.h"
#include "wendral/tools/routes/route_internal.h"
#include "wendral/tools/routes/route_spawn.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::tools::route {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// Works out where a group's units stand once its waypoint 0 moves, then puts them there.
// places_at_waypoint0 computes and checks the places without setting any, and follow_waypoint0
// takes that list and writes, so a refusal saying that nothing was changed comes before the units
// move. A flight is laid out afresh from the waypoint, while any other group is shifted by the
// waypoint's own move. For flights going into the air, one helper tests whether the waypoint lies
// on the unit they were linked to, and another lays them apart from other air starts and words the
// note.
json lay_apart_in_air(const kestrix::Mission& mission, std::string_view cat, const kestrix::Group& group, Table& wp0) {
  // The test reads the group's own node, not `wp0`, so the air start must already be in the group
  // when this is called.
  if (!air_starts::starts_in_the_air(mission, cat, *group.node())) return nullptr;
  const double step = air_lift::lay_apart(mission, group, wp0).dy;
  if (step == 0) return nullptr;
  return json{{"code", "laid_apart_in_air"},
              {"message", pyfmt::repr(group.name().value_or("")) + " starts in the air " + pyfmt::format_f(step, 0) +
                              " m east (map y) of where it stood, in steps of " + pyfmt::format_f(LIFTED_APART_M, 0) +
                              " m, so that it shares no point with another flight starting in the air there: DCS "
                              "spawns aircraft within " + air_clearance::clearance_words() +
                              " of altitude of each other on one point."}};
}

// A link that leads to no holder, or to one without a position, gives false. The distance is
// measured flat on the map: offsets of 0.6 and 0.7 m (0.92 m) pass, 0.8 and 0.8 m (1.13 m) do not.
bool on_the_deck_left(const kestrix::Mission& mission, const Table& wp0, std::optional<std::int64_t> link) {
  const std::optional<flight_start::Holder> holder = flight_start::holder_of(mission, link);
  const auto at = holder ? holder->unit.position() : std::nullopt;
  if (!at) return false;
  const auto [x, y] = route_eta::_xy(wp0);
  return std::hypot(x - at->first, y - at->second) <= 1.0;
}

// Returns one place per unit, in the order of group.units(); follow_waypoint0 pairs them with the
// units by index, so that order must hold.
std::vector<std::pair<double, double>> places_at_waypoint0(kestrix::Mission& mission, const kestrix::Group& group,
                                                           std::string_view cat, const Table& wp0,
                                                           std::pair<double, double> from,
                                                           const std::vector<paste::Landing>& carried) {
  const std::vector<kestrix::Unit> units = group.units();
  const auto [x, y] = route_eta::_xy(wp0);
  std::vector<std::pair<double, double>> places;
  if (cat == "plane" || cat == "helicopter") {
    places = flight_groups::air_places(x, y, units.size());
  } else {
    // Moving waypoint 0 from (1000, 2000) to (1500, 1800) gives dx 500 and dy -200, so a unit at
    // (1010, 2020) goes to (1510, 1820), still 10 and 20 m from the waypoint.
    const double dx = x - from.first, dy = y - from.second;
    for (const kestrix::Unit& u : units) {
      // A unit without a position is counted from (0, 0), which keeps `places` as long as `units`.
      const auto at = u.position().value_or(std::make_pair(0.0, 0.0));
      places.emplace_back(at.first + dx, at.second + dy);
    }
  }
  // The units' places and the carried points share the globe check; the off-map check after it
  // covers the units only.
  std::vector<paste::Landing> landings;
  for (std::size_t i = 0; i < units.size(); ++i)
    landings.push_back({"its unit " + pyfmt::repr(units[i].name().value_or("")), places[i].first, places[i].second});
  landings.insert(landings.end(), carried.begin(), carried.end());
  // Without a map for the mission there is no globe to test against, and this check is skipped.
  if (const kestrix::Terrain* map = mission_map_or_null(mission))
    for (const paste::Landing& l : landings)
      coords::require_on_globe(*map, l.x, l.y,
                               "Starting " + pyfmt::repr(group.name().value_or("")) + " at that waypoint 0 would put " +
                                   l.what,
                               "Nothing was changed.");
  // The refusal counts units from 1, hence i + 1.
  for (std::size_t i = 0; i < units.size(); ++i)
    map_area::refuse_off_map(mission,
                             map_area::unit_words(i + 1, group.name().value_or(""),
                                                  kestrix::text_field(*units[i].node(), "type").value_or("")),
                             places[i].first, places[i].second, map_area::OFF_MAP_MEND, "Nothing was changed.");
  return places;
}

// `places` should be the list places_at_waypoint0 gave for the same group, waypoint and `from`.
// For a flight it is not written to the units, since lift_to_waypoint0 lays them out from `wp0`;
// it then serves only the water warnings.
json follow_waypoint0(kestrix::Mission& mission, const kestrix::Group& group, std::string_view cat, const Table& wp0,
                      std::pair<double, double> from, const std::vector<std::pair<double, double>>& places) {
  const std::vector<kestrix::Unit> units = group.units();
  const auto [x, y] = route_eta::_xy(wp0);
  const bool flight = cat == "plane" || cat == "helicopter";
  if (flight) {
    // A flight in the air or on the ground at its waypoint holds no stand.
    _release_parking(group);
    lift_to_waypoint0(group, wp0);
  } else {
    for (std::size_t i = 0; i < units.size() && i < places.size(); ++i) {
      units[i].node()->set("x", Value(places[i].first));
      units[i].node()->set("y", Value(places[i].second));
    }
  }
  Table& g = *group.node();
  // Only a group that already holds both coordinates gets them updated; none are added to one that
  // lacks them.
  if (g.contains("x") && g.contains("y")) {
    g.set("x", Value(x));
    g.set("y", Value(y));
  }
  json out = json::array();
  // Comes after the group's own position is set, so a group with no units still follows its
  // waypoint but yields no warnings.
  if (units.empty()) return out;
  const std::string name = pyfmt::repr(group.name().value_or(""));
  const std::string count = std::to_string(units.size());
  std::string message;
  if (flight) {
    const bool ground = is_ground_start_action(kestrix::text_field(wp0, "action").value_or(""));
    // The stored speed is in m/s, so 200 is told as 720 km/h. A missing altitude or speed reads as
    // 0 and a missing alt_type as BARO.
    message = name + " starts at its waypoint 0, so its " + count + (units.size() == 1 ? " aircraft was" : " aircraft were") +
              " put there as a flight starting " + (ground ? "from the ground" : "in the air") +
              " is placed: the lead on waypoint 0 and each next aircraft " + pyfmt::format_f(flight_groups::AIR_SPACING_M, 0) +
              " m further south and east, at waypoint 0's " +
              pyfmt::format_f(kestrix::as_number(wp0.find("alt")).value_or(0.0), 0) + " m " +
              kestrix::text_field(wp0, "alt_type").value_or("BARO") + " and " +
              pyfmt::format_f(kestrix::as_number(wp0.find("speed")).value_or(0.0) * 3.6, 0) + " km/h.";
  } else {
    // The distance is the straight line between the old and new waypoint: 300 m by 400 m is told
    // as 500 m.
    message = "waypoint 0 of " + name + " moved " + pyfmt::format_f(std::hypot(x - from.first, y - from.second), 0) +
              " m, so its " + count + (units.size() == 1 ? " unit moved" : " units moved") +
              " with it, each keeping its place relative to the lead, as move_group moves a group.";
  }
  out.push_back({{"code", "units_moved_with_waypoint0"}, {"message", message}});
  // A unit standing on waypoint 0 is told of by waypoint 0's own sentence.
  std::vector<NamedPlace> off_waypoint;
  // Less than half a metre from waypoint 0 counts as standing on it, which leaves out the lead of
  // a flight laid out from the waypoint.
  for (std::size_t i = 0; i < units.size() && i < places.size(); ++i)
    if (std::hypot(places[i].first - x, places[i].second - y) >= 0.5)
      off_waypoint.push_back({"unit " + pyfmt::repr(units[i].name().value_or("")), places[i]});
  for (auto& w : water_warnings(mission, shore_side_kind(cat, group), off_waypoint)) out.push_back(std::move(w));
  return out;
}

}  // namespace wendral::tools::route
