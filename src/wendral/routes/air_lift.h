// A flight put in the air where it stood: the editor's values for a waypoint in the air, its aircraft laid out
// there, and the flights lifted off a deleted ship's deck or FARP's pad.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrix/mission.h"
#include "wendral/placement/air_starts.h"

namespace wendral::air_lift {

// The altitude (metres) and speed (km/h) put_in_the_air gave a waypoint.
struct AirValues {
  double alt, kmh;
};
// The altitude (metres, BARO) the Mission Editor gives a waypoint in the air at x, y of a flight of category `cat`:
// 2,000 m for a plane, 500 m for a helicopter, or the ground's height there where that is higher.
double air_altitude(kestrix::Mission& mission, std::string_view cat, double x, double y);

// Gives waypoint `index` of a flight of category `cat` the Mission Editor's values for a waypoint in the air, as it
// gives a take-off or landing retyped to a turning point: no airfield, pad or unit link; its air_altitude there,
// BARO; 500 or 200 km/h, speed locked, the time locked on waypoint 0 alone.
AirValues put_in_the_air(kestrix::Mission& mission, kestrix::Table& wp, std::string_view cat, std::int64_t index);

// Puts the aircraft of a flight that now starts in the air at waypoint 0 `wp0` where a new air start puts them:
// the lead on the waypoint and the others in the editor's spacing behind it, at its altitude and speed.
void lift_to_waypoint0(const kestrix::Group& group, const kestrix::Table& wp0);

// How far east of the flight lifted before it each further flight lifted off the same deck or pad is put, metres.
inline constexpr double LIFTED_APART_M = 300.0;

// The one placement of a flight just put in the air at its waypoint 0 `wp0`: stepped on LIFTED_APART_M east (map
// y) of where it was put, step by step, until no aircraft starting in the air stands within the air clearance of
// its aircraft, waypoint 0, the group's own place and its aircraft (lift_to_waypoint0) moved there. The step taken:
// `dy` 0, and nothing moved, when its point was clear. With `clearance`, the mission's air starts are found there.
air_starts::Step lay_apart(const kestrix::Mission& mission, const kestrix::Group& group, kestrix::Table& wp0,
                           const air_starts::Clearance* clearance = nullptr);

// Waypoint `index` of flight `group` (category `cat`), which a deletion made a turning point because the ship or
// FARP it started or landed on (`deck_name`, a ship when `on_ship`) went; `was_type` is its type before. A take-off
// or landing is given the editor's values for a waypoint in the air, as modify_waypoint gives one retyped to a
// turning point, and on waypoint 0 the aircraft are put there as an air start is, their stands cleared: where the
// waypoint stood, stepped on LIFTED_APART_M east past each flight already starting in the air there (the flights
// lifted off the same deck or pad before it). The sentence that tells it, where it is and how to start or land the
// flight elsewhere; none for a waypoint that was no take-off or landing. With `clearance` (the mission's air starts,
// read once for a deck's flights), the flights in the air are found there, and the flight is renewed in it.
std::optional<std::string> lift_off_deleted_deck(kestrix::Mission& mission, const kestrix::Group& group,
                                                 std::string_view cat, std::size_t index, std::string_view was_type,
                                                 bool on_ship, const std::string& deck_name,
                                                 air_starts::Clearance* clearance = nullptr);

}  // namespace wendral::air_lift
