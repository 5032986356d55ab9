// Land or water where no map data holds a point: the coarse path of the land-and-water answer, the global land
// mask with the two inland seas it reads as land (the Black Sea and the Caspian) drawn as water.
#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace wendral::coarse_water {

// The name the terrain tools report the coarse path's answers by.
inline constexpr const char* SOURCE = "gshhg";

// Whether a latitude/longitude is water by the coarse path: inside the Black Sea's or the Caspian's outline, or sea
// on the global land mask. Throws global_land_mask::OutOfRange for a position off the globe.
bool is_water(double lat, double lon);

// The coarse answer for every point of a latitude/longitude box (lat0 <= lat1, lon0 <= lon1, each in range) where it
// is one answer by a single reading: the box within one cell of the land mask and clear of both seas' outlines'
// boxes; none otherwise (ask is_water point by point).
std::optional<bool> is_water_over(double lat0, double lat1, double lon0, double lon1);

// The ray-casting test of a (lat, lon) polygon.
bool point_in_polygon(double lat, double lon, const std::vector<std::pair<double, double>>& poly);

}  // namespace wendral::coarse_water
