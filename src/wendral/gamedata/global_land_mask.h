// The global land-or-sea lookup: a coarse land bit raster of the whole earth (data/global_land_mask.bin),
// inflated on the first question and kept for the process.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace wendral::global_land_mask {

// A latitude outside -90..90 or a longitude outside -180..180 (or not a number).
struct OutOfRange : std::out_of_range {
  using std::out_of_range::out_of_range;
};

// True over land (an island in a lake too), false over sea and lakes, for the cell whose area holds the point.
// Throws OutOfRange for a position off the globe. When the mask cannot be loaded every point is land.
bool is_land(double lat, double lon);

// The answer for every point of a latitude/longitude box (lat0 <= lat1, lon0 <= lon1, each in range) where the box
// lies within one cell of the mask, or none where it spans more than one.
std::optional<bool> is_land_over(double lat0, double lat1, double lon0, double lon1);

// is_land of n points at once, each in range (land[i] 1 over land), for a reader of many (a picture's row).
void is_land_n(const double* lat, const double* lon, std::size_t n, unsigned char* land);

// The mask's stamp (its "SOURCE" and resolution), or none when it could not be loaded.
struct Stamp {
  std::string source;
  int resolution_arc_minutes = 0;
};
std::optional<Stamp> stamp();

}  // namespace wendral::global_land_mask
