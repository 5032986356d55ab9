// Parking stands taken by statics: a static standing on a stand leaves the stand's slot untouched, so before any
// stand is offered or allocated, the stands under the mission's statics are marked with the static's unit id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"

namespace wendral::parking {

// A static unit of the mission: its map x, y, unit id (0 when it has none) and type ("" when it has none).
struct StaticPosition {
  double x = 0;
  double y = 0;
  std::int64_t unit_id = 0;
  std::string type;
};

// Every static unit with a position, in the order coalitions, countries, static groups and units are held.
std::vector<StaticPosition> static_positions(const kestrix::Mission& mission);

// How near a static's centre must be to take the slot: half the larger of width and length, 15 m without either.
double slot_radius_m(const kestrix::ParkingSlot& slot);

// One stand marked taken.
struct StaticMark {
  std::int64_t parking_id;
  std::string slot_name;
  std::int64_t occupied_by_static_id;
  std::string static_type;
};

// Marks every free slot of the airport that a static of the mission stands on with the first such static's unit
// id; answers the marks in slot order. Held slots are never changed, so a second call marks nothing.
std::vector<StaticMark> mark_static_occupied(const kestrix::Mission& mission, kestrix::Airport& airport);

}  // namespace wendral::parking
