// Parking stands as the editor parks a group: the free stands that fit a type, the stands statics stand on,
// and the lead-first choice of stands for a flight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "wendral/mission/parking.h"

namespace wendral::stands {

// What a stand must fit of an aircraft type: its size in metres and whether it is a helicopter.
struct Fit {
  std::string type_id;
  double width = 0;
  double length = 0;
  double height = 0;
  bool helicopter = false;
};
// The fit of a catalogue aircraft type (sizes it does not state count as 0).
Fit fit_of(std::string_view type_id);

// The airport's free stands that fit the type: stands closed to helicopters first, then by name as text,
// equal names in catalogue order.
std::vector<kestrix::ParkingSlot*> free_parking_slots(kestrix::Airport& airport, const Fit& type);

// Marks every free stand of the airport that an aircraft of the mission parks on (a flight starting there whose
// unit names the stand) with that aircraft's unit id.
void mark_parked_aircraft(const kestrix::Mission& mission, kestrix::Airport& airport);

// The stands under statics are marked by the one rule of `parking`.
using parking::mark_static_occupied;
using parking::StaticMark;

// One stand per aircraft, lead first: without `lead_xy` the first takes the first free fitting stand and the
// rest the free fitting stands nearest it; with `lead_xy` every aircraft the one nearest that point. None when
// one aircraft finds no stand. Marks nothing taken (statics' stands aside).
std::optional<std::vector<kestrix::ParkingSlot*>> editor_stands(const kestrix::Mission& mission,
                                                                 kestrix::Airport& airport,
                                                                 const std::vector<Fit>& unit_types,
                                                                 std::optional<std::pair<double, double>> lead_xy =
                                                                     std::nullopt);

// editor_stands for a group's own units: their types in the group's order, no lead point.
std::optional<std::vector<kestrix::ParkingSlot*>> _free_stands(const kestrix::Mission& mission,
                                                                kestrix::Airport& airport,
                                                                const std::vector<kestrix::Unit>& units);

// One warning per named stand the aircraft type does not fit (size, or the kind of aircraft it takes), in
// stand order, naming `tool` as the one to let choose a stand. DCS spawns there anyway, so nothing is refused.
std::vector<std::string> _parking_fit_warnings(const kestrix::Airport& airport,
                                               const std::vector<const kestrix::ParkingSlot*>& stands,
                                               const Fit& type, std::string_view tool);

}  // namespace wendral::stands
