// Where a flight put in the air is laid so that it shares no point with another flight starting in the air.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/mission/groups/air_clearance.h"
#include "wendral/mission/groups/near_points.h"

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

// The aircraft starting in the air in a mission, read once and found by place, for a call that places several
// flights in turn: `step` is clear_step's answer while the mission stands as read, and a call that has moved the
// aircraft of a group (of `category`) or changed its start renews that group before the next step.
class Clearance {
 public:
  explicit Clearance(const kestrix::Mission& mission);
  Step step(const std::vector<std::pair<double, double>>& places, double alt, double step_m,
            const kestrix::Table* self = nullptr) const;
  void renew(const kestrix::Group& group, std::string_view category);

 private:
  struct Aircraft {
    double x, y, alt;
    std::string flight;
    const kestrix::Table* group;
  };
  void read();

  const kestrix::Mission& mission_;
  std::vector<Aircraft> aircraft_;  // in the order of the mission's groups
  std::unordered_map<const kestrix::Table*, std::vector<std::size_t>> of_group_;
  near_points::Grid grid_;
};

}  // namespace wendral::air_starts
