// Which unit of a ship or static group an aircraft starts from or lands on, found by its type and never by
// its place in the group, and what a landing waypoint on that pad holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrix/mission.h"
#include "wendral/text/errors.h"

namespace wendral::pads {

// A pad that cannot be used as asked; its text is the user's sentence.
struct PadRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

inline constexpr const char* PAD_STATIC_CATEGORY = "Heliports";
// 500 and 150 km/h as the editor writes them, to 14 significant digits.
inline constexpr double SHIP_PAD_SPEED_MS = 138.88888888889;
inline constexpr double STATIC_PAD_SPEED_MS = 41.666666666667;
inline constexpr double SHIP_PAD_ALT_M = 0.0;

// How many aircraft of the kind the unit's type takes; 0 when it is no pad. A unit of a ship group whose type
// the ship table lacks is a fault of the system's own lookup (std::runtime_error), never a 0.
std::int64_t pad_capacity(const kestrix::Unit& unit, bool helicopter, std::optional<std::string_view> category);

// The one pad-capable unit of the group for the aircraft kind, or the named one. Refusals end with `nothing`
// (the calling tool's closing sentence) when one is given.
kestrix::TableRef resolve_pad_unit(const kestrix::Group& group, bool helicopter, std::optional<std::int64_t> pad_unit_id,
                                   std::optional<std::string_view> category, std::string_view nothing = "");

// A landing on the pad: altitude (m), speed (m/s) and the pad's x and y.
struct PadWaypoint {
  double alt, speed, x, y;
};
PadWaypoint pad_waypoint_values(const kestrix::Table& pad_unit, bool is_static, std::optional<double> terrain_height_m);

}  // namespace wendral::pads
