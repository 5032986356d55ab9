// Where a flight put in the air is laid so that it shares no point with another flight starting in the air.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/mission/groups/air_clearance.h"

namespace wendral::air_starts {

using air_clearance::AIR_CLEARANCE_ALT_M;
using air_clearance::AIR_CLEARANCE_M;

// Whether the aircraft of `group`, a group of `category`, start in the air: a plane or helicopter group whose
// start is in the air or with the aircraft it follows (flight_start).
bool starts_in_the_air(const kestrix::Mission& mission, std::string_view category, const kestrix::Table& group);

// How far east (map y) aircraft put in the air at `places`, at altitude `alt`, are stepped, in whole steps of
// `step_m`, so that no aircraft starting in the air in the mission (those of `self`, the flight being placed,
// aside) stands within AIR_CLEARANCE_M and AIR_CLEARANCE_ALT_M of any of them: `dy` 0 when none does; `beside`,
// the name of the flight standing where the last step began.
struct Step {
  double dy = 0;
  std::string beside;
};
Step clear_step(const kestrix::Mission& mission, const std::vector<std::pair<double, double>>& places, double alt,
                  double step_m, const kestrix::Table* self = nullptr);

}  // namespace wendral::air_starts
