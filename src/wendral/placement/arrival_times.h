// The arrival times of a group's route after its waypoints moved.
#pragma once

#include <cstdint>

#include "kestrix/value.h"

namespace wendral::arrival_times {

// Recomputes every arrival time of the group's route that is not fixed; answers how many changed.
// The route timing rules are not in this build yet, so no arrival time changes here.
std::int64_t recompute_group_etas(kestrix::Table& group);

}  // namespace wendral::arrival_times
