// How close two aircraft starting in the air may stand before DCS spawns them on one point: the one pair of
// figures the placements that keep air starts apart and validate's check of a file both read.
#pragma once

#include <string>

#include "wendral/text/pyfmt.h"

namespace wendral::air_clearance {

// Closer than this, and closer than AIR_CLEARANCE_ALT_M in altitude, DCS spawns two aircraft on one point.
inline constexpr double AIR_CLEARANCE_M = 5.0;
inline constexpr double AIR_CLEARANCE_ALT_M = 50.0;

// The clearance as a sentence says it: "5 m and 50 m".
inline std::string clearance_words() {
  return pyfmt::format_f(AIR_CLEARANCE_M, 0) + " m and " + pyfmt::format_f(AIR_CLEARANCE_ALT_M, 0) + " m";
}

}  // namespace wendral::air_clearance
