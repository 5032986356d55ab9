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

// The coarse answer is water inside either inland sea's outline, and elsewhere where the land mask has sea: its two
// parts, for a reader that paints them apart (the map picture draws the seas as shapes over the mask's ground).
// The seas' (lat, lon) outlines:
const std::vector<std::vector<std::pair<double, double>>>& inland_seas();
// The land mask's part at a point (sea is water), and for every point of a latitude/longitude box (lat0 <= lat1,
// lon0 <= lon1, each in range) where the box lies within one of the mask's cells, none where it spans more.
bool mask_water(double lat, double lon);
void mask_water_n(const double* lat, const double* lon, std::size_t n, unsigned char* water);
std::optional<bool> mask_water_over(double lat0, double lat1, double lon0, double lon1);

// The ray-casting test of a (lat, lon) polygon.
bool point_in_polygon(double lat, double lon, const std::vector<std::pair<double, double>>& poly);

}  // namespace wendral::coarse_water
