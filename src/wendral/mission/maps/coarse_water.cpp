// The coarse path of the land-and-water answer: the global land mask, its lakes water.
#include "wendral/mission/maps/coarse_water.h"


#include "wendral/gamedata/global_land_mask.h"

namespace wendral::coarse_water {

using Poly = std::vector<std::pair<double, double>>;

bool point_in_polygon(double lat, double lon, const Poly& poly) {
  bool inside = false;
  // For an empty polygon n - 1 wraps round, but the loop never runs and the answer is false.
  const std::size_t n = poly.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const auto [lat_i, lon_i] = poly[i];
    const auto [lat_j, lon_j] = poly[j];
    // The strict comparison on both ends counts a shared vertex once and rules out a zero divisor.
    // For the square (0,0), (0,10), (10,10), (10,0) and point (5,5), only the edge at latitude 10
    // flips the answer: inside.
    if ((lon_i > lon) != (lon_j > lon)) {
      const double crossing = (lat_j - lat_i) * (lon - lon_i) / (lon_j - lon_i) + lat_i;
      if (lat < crossing) inside = !inside;
    }
  }
  return inside;
}

bool mask_water(double lat, double lon) { return !global_land_mask::is_land(lat, lon); }

void mask_water_n(const double* lat, const double* lon, std::size_t n, unsigned char* water) {
  // The caller's buffer first receives land flags, then is inverted in place, so it must hold n
  // bytes.
  global_land_mask::is_land_n(lat, lon, n, water);
  for (std::size_t i = 0; i < n; ++i) water[i] = !water[i];
}

std::optional<bool> mask_water_over(double lat0, double lat1, double lon0, double lon1) {
  const std::optional<bool> land = global_land_mask::is_land_over(lat0, lat1, lon0, lon1);
  if (!land) return std::nullopt;
  return !*land;
}

bool is_water(double lat, double lon) { return mask_water(lat, lon); }

}  // namespace wendral::coarse_water
