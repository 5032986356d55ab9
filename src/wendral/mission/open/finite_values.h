// The numbers a mission's groups hold that are not finite (a NaN or an infinity): no Lua file can hold one, so
// the save names where one stands and validate reports each.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kestrix/value.h"

namespace wendral::finite_values {

// Where a number that is not finite stands.
struct Place {
  std::string group;                // the group's name
  std::optional<std::string> unit;  // the unit's name, when the number is one of a unit's
  std::string field;                // its key inside the unit or the group, dotted: "x", "route.points.1.x"
  double value = 0;
  // "the unit 'U' of the group 'G' holds x = nan", or "the group 'G' holds route.points.1.x = inf".
  std::string described() const;
};

// The first such number of every unit, then of the rest of its group, for every group of the mission table in
// the walk order (sides, countries, the group lists plane, helicopter, vehicle, ship, static).
std::vector<Place> non_finite(const kestrix::Table& mission_table);

}  // namespace wendral::finite_values
