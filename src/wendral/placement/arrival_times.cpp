// The arrival times of a moved group's route.
#include "wendral/placement/arrival_times.h"

namespace wendral::arrival_times {

std::int64_t recompute_group_etas(kestrix::Table& group) {
  (void)group;
  return 0;
}

}  // namespace wendral::arrival_times
