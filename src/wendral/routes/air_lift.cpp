// A flight put in the air where it stood, and the flights a deleted ship or FARP leaves.
#include "wendral/routes/air_lift.h"

#include <algorithm>
#include <vector>

#include "kestrix/table_text.h"
#include "wendral/mission/groups/flight_groups.h"
#include "wendral/placement/air_starts.h"
#include "wendral/placement/ground_height.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/waypoint_types.h"
#include "wendral/text/pyfmt.h"

namespace wendral::air_lift {

using kestrix::Table;
using kestrix::Value;

double air_altitude(kestrix::Mission& mission, std::string_view cat, double x, double y) {
  // An unknown ground height counts as 0, so the category's standard altitude is used. A plane
  // over ground at 2600 m gets 2600, and a helicopter over ground at 300 m gets 500.
  const double ground = flight_common::editor_ground_height(mission, x, y).value_or(0.0);
  return std::max(ground, cat == "helicopter" ? 500.0 : 2000.0);
}

AirValues put_in_the_air(kestrix::Mission& mission, Table& wp, std::string_view cat, std::int64_t index) {
  // Only the ties to a place on the ground are removed. The waypoint's type and action are not
  // touched here, so making it a turning point is up to the caller.
  wp.erase("airdromeId");
  wp.erase("helipadId");
  wp.erase("linkUnit");
  auto [x, y] = route_eta::_xy(wp);
  const double alt = air_altitude(mission, cat, x, y);
  const double kmh = cat == "helicopter" ? 200.0 : 500.0;
  wp.set("alt", Value(alt));
  wp.set("alt_type", Value("BARO"));
  // The route stores m/s: 500 km/h is written as about 138.9 and 200 km/h as about 55.6.
  wp.set("speed", Value(kmh / 3.6));
  wp.set("speed_locked", Value(true));
  wp.set("ETA_locked", Value(index == 0));
  return {alt, kmh};
}

void lift_to_waypoint0(const kestrix::Group& group, const Table& wp0) {
  std::vector<Table*> units;
  for (const kestrix::Unit& u : group.units()) units.push_back(u.node().get());
  flight_groups::lay_out_in_air(units, wp0);
}

air_starts::Step lay_apart(const kestrix::Mission& mission, const kestrix::Group& group, Table& wp0,
                           const air_starts::Clearance* clearance) {
  const auto [x, y] = route_eta::_xy(wp0);
  // One place per aircraft is worked out, so the search for a clear point considers the whole
  // formation and not just its lead.
  const std::vector<std::pair<double, double>> places = flight_groups::air_places(x, y, group.units().size());
  const double alt = kestrix::as_number(wp0.find("alt")).value_or(0.0);
  // Both branches take the same places, altitude and step; a supplied Clearance spares looking up
  // the mission's air starts again for each flight.
  const air_starts::Step step = clearance ? clearance->step(places, alt, LIFTED_APART_M, group.node().get())
                                          : air_starts::clear_step(mission, places, alt, LIFTED_APART_M, group.node().get());
  // Returning here leaves the aircraft where they are, so the caller must already have laid them
  // out at wp0.
  if (step.dy == 0) return step;
  wp0.set("y", Value(y + step.dy));
  Table& g = *group.node();
  // The group's own position is moved only when both coordinates exist; it is never created here.
  if (g.contains("x") && g.contains("y")) {
    g.set("x", Value(x));
    g.set("y", Value(y + step.dy));
  }
  // The layout is derived from wp0, so it has to be repeated after the waypoint has moved.
  // Otherwise the aircraft would stay at the old point.
  lift_to_waypoint0(group, wp0);
  return step;
}

std::optional<std::string> lift_off_deleted_deck(kestrix::Mission& mission, const kestrix::Group& group,
                                                 std::string_view cat, std::size_t index, std::string_view was_type,
                                                 bool on_ship, const std::string& deck_name,
                                                 air_starts::Clearance* clearance) {
  const std::optional<std::string> was = waypoint_types::action_of_type(was_type);
  const Table* route = kestrix::child_table(group.node().get(), "route");
  const std::vector<Value> points = kestrix::_lua_list(route ? route->find("points") : nullptr);
  // All the refusals come before the first change: a type without an anchor action, an index past
  // the route's end, or a point that is not a table leaves the flight untouched.
  if (!was || !waypoint_types::is_anchor_action(*was) || index >= points.size() || !points[index].table()) return std::nullopt;
  Table& wp = *points[index].table();
  const auto n = static_cast<std::int64_t>(index);
  (void)put_in_the_air(mission, wp, cat, n);
  const std::string at = std::to_string(index);
  const std::string flight = pyfmt::repr(group.name().value_or(""));
  const std::string deck = (on_ship ? "the deck of " : "") + pyfmt::repr(deck_name);
  // The altitude and speed are read back from the waypoint, so the sentence reports what was
  // stored, with the speed turned back into km/h.
  const std::string in_the_air =
      ", with the Mission Editor's values for a waypoint in the air: " +
      pyfmt::format_f(kestrix::as_number(wp.find("alt")).value_or(0.0), 0) + " m BARO at " +
      pyfmt::format_f(kestrix::as_number(wp.find("speed")).value_or(0.0) * 3.6, 0) + " km/h";
  const std::string elsewhere = " on another ship or FARP, or at an airfield, use modify_waypoint on waypoint " + at +
                                " with type '" + (index == 0 ? "TakeOffParking" : "Land") +
                                "' and pad_group_id or airdrome_id.";
  // On a later waypoint the flight only landed at the deck, so its aircraft keep their places and
  // stands. The clearance is still renewed, as the group's route has changed.
  if (index > 0) {
    if (clearance) clearance->renew(group, cat);
    return flight + " landed on " + deck + " at waypoint " + at + "; " + pyfmt::repr(deck_name) +
           " was deleted, so that waypoint is now a Turning Point where it stood" + in_the_air + ". To land it" +
           elsewhere;
  }
  for (const kestrix::Unit& u : group.units()) {
    u.node()->erase("parking");
    u.node()->erase("parking_id");
  }
  // The aircraft are put in the air first because lay_apart moves nothing when the point is
  // already clear.
  lift_to_waypoint0(group, wp);
  std::string where = "where it stood";
  // Flights lifted off one deck or pad would otherwise share its point in the air: each steps on east past those
  // put there before it.
  const air_starts::Step step = lay_apart(mission, group, wp, clearance);
  // Renewing has to follow lay_apart, so that the next flight off the same deck is checked against
  // this one's final place. Three flights from one point can then end up at 0, 300 and 600 m east.
  if (clearance) clearance->renew(group, cat);
  if (step.dy > 0) {
    where = pyfmt::format_f(LIFTED_APART_M, 0) + " m east of the lead of " + pyfmt::repr(step.beside) +
            ", the flight lifted off it before it, so that the two do not share a point";
  }
  // The count chooses between the singular and plural wording of the sentence.
  const std::size_t count = group.units().size();
  return flight + " started on " + deck + ", which was deleted, so its waypoint 0 is now a Turning Point " + where +
         in_the_air + "; its " + std::to_string(count) +
         (count == 1 ? " aircraft was" : " aircraft were") + " put there as a flight starting in the air is placed, " +
         (count == 1 ? "its stand" : "their stands") + " cleared. To start it" + elsewhere;
}

}  // namespace wendral::air_lift
