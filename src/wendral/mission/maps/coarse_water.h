// Land or water where no map data holds a point: the coarse path of the land-and-water answer, the global land
// mask, whose lakes (the Caspian among them) are water and whose islands in them land.
#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace wendral::coarse_water {

// The name the terrain tools report the coarse path's answers by.
inline constexpr const char* SOURCE = "gshhg";

// Whether a latitude/longitude is water by the coarse path: water on the global land mask. Throws
// global_land_mask::OutOfRange for a position off the globe.
bool is_water(double lat, double lon);
// The same for many points at once, and for every point of a latitude/longitude box (lat0 <= lat1, lon0 <= lon1,
// each in range) where the box lies within one of the mask's cells, none where it spans more.
bool mask_water(double lat, double lon);
void mask_water_n(const double* lat, const double* lon, std::size_t n, unsigned char* water);
std::optional<bool> mask_water_over(double lat0, double lat1, double lon0, double lon1);

// The ray-casting test of a (lat, lon) polygon.
bool point_in_polygon(double lat, double lon, const std::vector<std::pair<double, double>>& poly);

}  // namespace wendral::coarse_water
