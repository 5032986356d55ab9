// What the Mission Editor writes for a new waypoint placed after a given one: speed, altitude and
// altitude type, with a note on where the speed came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/value.h"

namespace wendral::flight_common {

inline constexpr double NEW_WAYPOINT_AFTER_TAKEOFF_ALT_M = 2000.0;
// The editor's stored speed of a landing waypoint, m/s, per category.
inline constexpr double ME_LANDING_SPEED_PLANE_MS = 138.88888888889;
inline constexpr double ME_LANDING_SPEED_HELICOPTER_MS = 41.666666666667;

struct NewWaypoint {
  double speed_kmh = 0;            // unrounded
  nlohmann::ordered_json speed_note;
  std::optional<double> alt;       // none for a human-led flight
  std::string alt_type = "BARO";
};

// The values for the waypoint at `new_index` (1 = the first after waypoint 0) at map x, y, after `prev`.
NewWaypoint editor_new_waypoint(kestrix::Mission& mission, const kestrix::Group& flight, std::string_view cat,
                                const kestrix::Table& prev, std::int64_t new_index, double x, double y);

}  // namespace wendral::flight_common
