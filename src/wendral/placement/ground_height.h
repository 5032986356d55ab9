// The ground height under a map point as the Mission Editor writes it, and waypoint 0 of a start at an
// airfield, on a FARP pad or on a ship's deck. A height that cannot be known is absent, never 0.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kestrix/mission.h"
#include "kestrix/value.h"

namespace wendral::flight_common {

// The editor's speed on waypoint 0 of a start at an airfield, pad or deck, km/h per aircraft category.
inline constexpr double ME_GROUND_SPEED_PLANE_KMH = 500.0;
inline constexpr double ME_GROUND_SPEED_HELICOPTER_KMH = 150.0;
// That speed for "plane" or "helicopter"; any other category is a fault of the caller (std::logic_error).
double _me_ground_speed_kmh(std::string_view category);

// Where terrain heights come from: given a theatre's catalogue name and map x, y, the height in metres,
// or none when the theatre's grid is not installed. It may throw for a missing or unreadable grid file or
// a point outside the grid; every such failure reads as an unknown height. Until another is installed the
// source is the terrain grids of the installed terrain packs.
using HeightSource = std::function<std::optional<double>(const std::string& theatre, double x, double y)>;
void set_height_source(HeightSource source);

// Installs a height source for the life of the object, then puts the previous one back.
class ScopedHeightSource {
 public:
  explicit ScopedHeightSource(HeightSource source);
  ~ScopedHeightSource();
  ScopedHeightSource(const ScopedHeightSource&) = delete;
  ScopedHeightSource& operator=(const ScopedHeightSource&) = delete;

 private:
  HeightSource saved_;
};

// The terrain height under map x, y, or none when it cannot be known. Never throws.
std::optional<double> _terrain_height_at(kestrix::Mission& mission, double x, double y);
// That height as the editor writes it, floor(height + 0.5), or none.
std::optional<double> editor_ground_height(kestrix::Mission& mission, double x, double y);

// Writes waypoint 0 of a ground start: alt the ground height (0.0 when unknown), alt_type "BARO", speed
// the category's ground speed in m/s. Nothing else of the waypoint is touched.
void attract_waypoint0(kestrix::Mission& mission, kestrix::Table& wp0, std::string_view category);

}  // namespace wendral::flight_common
