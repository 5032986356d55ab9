// The Mission Editor's temperature range by map and date, and holding a mission's temperature inside it.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "kestrix/mission.h"

namespace wendral::editor_temperature {

using Range = std::pair<double, double>;

std::optional<Range> _range_for(const std::string& theatre, int month, int day);
std::optional<Range> editor_range(const kestrix::Mission& mission);
// The value the editor's control would store for a typed temperature, and the range.
std::pair<double, std::optional<Range>> as_typed(const kestrix::Mission& mission, double value);

struct Moved {
  kestrix::Value old_value;
  double new_value;
  Range range;
};
// Moves the mission's temperature into its date's range; what moved, or nothing.
std::optional<Moved> reclamp(kestrix::Mission& mission);

// The month and day of the mission's start (its date plus its start time in seconds), or nothing.
std::optional<std::pair<int, int>> start_month_day(const kestrix::Mission& mission);

}  // namespace wendral::editor_temperature
