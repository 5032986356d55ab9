// Where a group's units go when a route tool moves its waypoint 0: a flight put in the air and laid apart from the
// other air starts, a flight left on the deck it stood on, and every kind of group's units placed at waypoint 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/placement/paste.h"
#include "wendral/routes/air_lift.h"
#include "wendral/tools/routes/route.h"

namespace wendral::tools::route {

using air_lift::LIFTED_APART_M;
using air_lift::lift_to_waypoint0;

// A flight just put in the air at its waypoint 0 `wp0` is laid apart as flights lifted off one deleted deck are
// (air_lift::lay_apart): the note saying where, or null when it starts no longer in the air or its point was clear.
json lay_apart_in_air(const kestrix::Mission& mission, std::string_view cat, const kestrix::Group& group,
                      kestrix::Table& wp0);

// Whether the new waypoint 0 `wp0` is given within 1 m of the deck or pad unit `link` (the unit the flight's old
// start was linked to) and so puts the flight in the air where it stood.
bool on_the_deck_left(const kestrix::Mission& mission, const kestrix::Table& wp0, std::optional<std::int64_t> link);

// Where each unit of the group stands once waypoint 0 stands at `wp0`, moved there from `from`: a flight, which
// then starts in the air or from the ground there, at the air_places of the waypoint (flight_groups); any other
// group shifted by waypoint 0's move, every unit keeping its place relative to the lead. Refuses, before anything
// changes, a place that has no place on the map's globe, or one of the `carried` points of what goes with it.
std::vector<std::pair<double, double>> places_at_waypoint0(kestrix::Mission& mission, const kestrix::Group& group,
                                                           std::string_view cat, const kestrix::Table& wp0,
                                                           std::pair<double, double> from,
                                                           const std::vector<paste::Landing>& carried = {});
// Puts the units at those places (a flight's laid out by lift_to_waypoint0, at waypoint 0's altitude and speed, its
// stands cleared) and
// the group's own position on waypoint 0; the warnings that say so: the move, then each vehicle over water or ship
// on land that stands off waypoint 0 itself (warn only).
json follow_waypoint0(kestrix::Mission& mission, const kestrix::Group& group, std::string_view cat,
                      const kestrix::Table& wp0, std::pair<double, double> from,
                      const std::vector<std::pair<double, double>>& places);

}  // namespace wendral::tools::route
