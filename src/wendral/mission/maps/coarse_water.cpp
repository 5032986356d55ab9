// The coarse path of the land-and-water answer: two inland seas' outlines over the global land mask.
#include "wendral/mission/maps/coarse_water.h"

#include <algorithm>

#include "wendral/gamedata/global_land_mask.h"

namespace wendral::coarse_water {

namespace {

using Poly = std::vector<std::pair<double, double>>;

const Poly BLACK_SEA_POLY = {
    {43.2, 28.5}, {44.0, 28.8}, {45.0, 29.8}, {46.1, 30.9}, {46.4, 32.5}, {46.5, 33.5}, {46.0, 33.2}, {45.0, 32.5},
    {44.5, 33.0}, {44.4, 33.5}, {44.4, 35.0}, {44.8, 35.8}, {45.2, 36.5}, {45.3, 36.7}, {45.8, 37.0}, {46.4, 36.5},
    {46.9, 37.5}, {47.1, 38.8}, {47.0, 39.7}, {46.4, 40.7}, {45.5, 38.5}, {45.2, 37.5}, {44.8, 37.8}, {44.5, 38.3},
    {43.5, 40.5}, {42.2, 41.5}, {41.6, 41.7}, {41.1, 40.8}, {41.0, 39.5}, {41.0, 38.0}, {41.0, 36.5}, {41.2, 34.5},
    {41.2, 32.5}, {41.5, 30.5}, {41.8, 29.5}, {42.5, 28.5}};
const Poly CASPIAN_SEA_POLY = {
    {47.0, 51.2}, {46.8, 52.5}, {46.0, 53.2}, {45.0, 53.5}, {44.0, 53.8}, {43.5, 54.0}, {42.5, 54.0}, {41.8, 54.2},
    {41.0, 54.0}, {40.0, 53.5}, {39.0, 53.5}, {38.5, 53.5}, {37.5, 53.7}, {37.0, 54.2}, {36.6, 53.9}, {36.7, 52.8},
    {37.0, 51.5}, {37.5, 50.5}, {38.0, 49.8}, {38.8, 49.5}, {39.5, 49.5}, {40.5, 49.8}, {41.0, 50.0}, {41.5, 50.5},
    {42.0, 51.0}, {43.5, 51.5}, {44.5, 51.0}, {45.5, 50.5}, {46.5, 50.5}};

}  // namespace

bool point_in_polygon(double lat, double lon, const Poly& poly) {
  bool inside = false;
  const std::size_t n = poly.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const auto [lat_i, lon_i] = poly[i];
    const auto [lat_j, lon_j] = poly[j];
    if ((lon_i > lon) != (lon_j > lon)) {
      const double crossing = (lat_j - lat_i) * (lon - lon_i) / (lon_j - lon_i) + lat_i;
      if (lat < crossing) inside = !inside;
    }
  }
  return inside;
}

namespace {

// Each sea's outline with its box, so that a point far from both casts no ray.
struct Sea {
  const Poly* poly;
  double lat0 = 90, lat1 = -90, lon0 = 180, lon1 = -180;
  explicit Sea(const Poly& p) : poly(&p) {
    for (const auto& [la, lo] : p)
      lat0 = std::min(lat0, la), lat1 = std::max(lat1, la), lon0 = std::min(lon0, lo), lon1 = std::max(lon1, lo);
  }
  bool holds(double lat, double lon) const {
    return lat >= lat0 && lat <= lat1 && lon >= lon0 && lon <= lon1 && point_in_polygon(lat, lon, *poly);
  }
};

const Sea SEAS[] = {Sea(BLACK_SEA_POLY), Sea(CASPIAN_SEA_POLY)};

}  // namespace

const std::vector<Poly>& inland_seas() {
  static const std::vector<Poly> seas = {BLACK_SEA_POLY, CASPIAN_SEA_POLY};
  return seas;
}

bool mask_water(double lat, double lon) { return !global_land_mask::is_land(lat, lon); }

void mask_water_n(const double* lat, const double* lon, std::size_t n, unsigned char* water) {
  global_land_mask::is_land_n(lat, lon, n, water);
  for (std::size_t i = 0; i < n; ++i) water[i] = !water[i];
}

std::optional<bool> mask_water_over(double lat0, double lat1, double lon0, double lon1) {
  const std::optional<bool> land = global_land_mask::is_land_over(lat0, lat1, lon0, lon1);
  if (!land) return std::nullopt;
  return !*land;
}

bool is_water(double lat, double lon) {
  for (const Sea& sea : SEAS)
    if (sea.holds(lat, lon)) return true;
  return mask_water(lat, lon);
}

}  // namespace wendral::coarse_water
