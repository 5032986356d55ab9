// New plane and helicopter groups as the Mission Editor places a fresh flight: the group, unit and waypoint-0
// tables at an airfield's stands or runway, in the air, or on a ship's deck or a FARP. The group is made apart
// from the mission (ids drawn, nothing added); the caller adds it to its country once every step has passed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/aircraft_types.h"
#include "kestrix/mission.h"
#include "kestrix/tasks.h"
#include "kestrix/terrain.h"
#include "wendral/text/errors.h"

namespace wendral::flight_groups {

// A placement the stands cannot take (no free stand left for an aircraft).
struct PlacementFailed : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The editor's three ground starts.
enum class Start { Cold, Warm, Runway };

// Waypoint 0's `type` and `action` of a start.
const char* start_type_word(Start s);
const char* start_action_word(Start s);

// The editor's in-flight fuel is its fuel for the type; a new aircraft's fuel: the shipped table's maximum times
// its ratio, else the type's own maximum.
double new_aircraft_fuel(const kestrix::FlyingType& type);

// The units of a new flight of `count` aircraft of the type for the country, named after the group, with the
// editor's callsigns, fuel, empty pylons and property defaults (their positions set by the placement below).
// The new group is not in the country.
kestrix::TableRef flight_group_shape(kestrix::Mission& mission, const kestrix::Country& country,
                                     const std::string& name, const kestrix::FlyingType& type,
                                     const kestrix::MainTask& task, std::int64_t count);

// Places the flight at the airfield: every aircraft on its stand (those given first, then the free stands
// that fit, in the catalogue's order), or for a runway start on the airfield, with waypoint 0 of that start.
// Refuses when an aircraft finds no stand. Marks nothing taken.
void place_at_airport(kestrix::Mission& mission, kestrix::Table& group, const kestrix::FlyingType& type,
                      kestrix::Airport& airport, Start start, const std::vector<kestrix::ParkingSlot*>& stands);

// Places the flight in the air at map x, y: waypoint 0 a turning point at `alt_m` and `speed_kmh` (stored in
// m/s), the aircraft laid out from it by lay_out_in_air.
void place_in_air(kestrix::Table& group, double x, double y, double alt_m, double speed_kmh);

// The spacing of aircraft placed in the air, metres south and metres east of the aircraft before.
inline constexpr double AIR_SPACING_M = 40.0;
// Where `count` aircraft starting at map x, y stand, lead first: the lead on the point, each next aircraft
// AIR_SPACING_M further south and east.
std::vector<std::pair<double, double>> air_places(double x, double y, std::size_t count);
// Lays the units out as the editor places a flight starting in the air at waypoint 0 `wp0`: at the air_places of
// the waypoint, every one at the waypoint's altitude, altitude reference and speed.
void lay_out_in_air(const std::vector<kestrix::Table*>& units, const kestrix::Table& wp0);

// Places the flight on the unit `pad` (a ship or a FARP pad): waypoint 0 a parking start linked to it, the units
// stood on it by stand_on_pad.
void place_on_unit(kestrix::Table& group, const kestrix::Table& pad, Start start, bool deck,
                   const std::vector<std::int64_t>& pads);

// The spacing of aircraft laid out on a ship's deck, metres.
inline constexpr double PAD_SPACING_M = 10.0;
// Lays the units out from the ship's position in the rectangle formation, PAD_SPACING_M apart, turned to the
// ship's heading (radians, as the file holds it; none counts as 0), the first unit on the ship itself.
void lay_out_on_deck(const std::vector<kestrix::Table*>& units, const kestrix::Table& ship);

// Stands the units on the pad unit. On a ship's deck (`deck`) they are laid out by lay_out_on_deck. On a FARP or
// helipad static every unit stands at the static's own point, as the editor parks aircraft there. On either the
// i-th unit takes the i-th of `pads` as its deck stand or pad number (`parking` and `parking_id`, both as text)
// while there are numbers.
void stand_on_pad(const std::vector<kestrix::Table*>& units, const kestrix::Table& pad, bool deck,
                  const std::vector<std::int64_t>& pads);

// Marks the stands the group's units park on as taken by those units.
void take_stands(kestrix::Airport& airport, const kestrix::Table& group);

}  // namespace wendral::flight_groups
