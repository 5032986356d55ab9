// The air-defence table shipped under data/threat_ranges.json, generated from the game's unit database: each
// vehicle and ship type's ThreatRange and whether it is a SAM element, an early-warning radar or other air defence.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wendral::picture {

struct ThreatType {
  std::string kind;           // "SAM", "EWR", "AAA" or "other"
  double threat_range_m = 0;  // 0 where the type has none
};

// The row of a unit type, or none for a type the table does not hold (no threat range, no air defence).
std::optional<ThreatType> threat_type(std::string_view unit_type);
// The table's DCS_VERSION stamp.
std::string threat_table_version();

}  // namespace wendral::picture
