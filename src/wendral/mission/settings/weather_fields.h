// set_weather's fields that each write one key of the weather table: the argument, the key's path below the
// weather table, and how a value is read. set_weather writes through this list, and a raw write of the same key is
// held to the argument's range through it.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace wendral::weather_fields {

struct Field {
  std::string arg;                // set_weather's argument
  std::vector<std::string> path;  // below the weather table
  bool zero_is_none = false;      // 0 is the editor's own value for "none" (dust switched off)
  bool degrees = false;           // a whole degree, which the editor writes up to a hair off (358.99996309649998)
};

// The fields, in set_weather's order.
inline const std::vector<Field>& FIELDS() {
  static const std::vector<Field> fields = {
      {"visibility_m", {"visibility", "distance"}},
      {"wind_ground_speed_ms", {"wind", "atGround", "speed"}},
      {"wind_ground_dir", {"wind", "atGround", "dir"}, false, true},
      {"wind_2000_speed_ms", {"wind", "at2000", "speed"}},
      {"wind_2000_dir", {"wind", "at2000", "dir"}, false, true},
      {"wind_8000_speed_ms", {"wind", "at8000", "speed"}},
      {"wind_8000_dir", {"wind", "at8000", "dir"}, false, true},
      {"fog_visibility_m", {"fog", "visibility"}},
      {"dust_density", {"dust_density"}, true},
  };
  return fields;
}

// The field of an argument of the list.
inline const Field& field(std::string_view arg) {
  return *std::find_if(FIELDS().begin(), FIELDS().end(), [&](const Field& f) { return f.arg == arg; });
}

}  // namespace wendral::weather_fields
