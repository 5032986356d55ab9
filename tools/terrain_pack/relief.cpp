// The relief data set and its interpolation; see relief.h.
#include "relief.h"

#include <algorithm>
#include <cmath>

namespace terrain_pack {
namespace {

// The index i with axis[i] <= v < axis[i + 1], clamped to the axis.
std::size_t cell_below(const std::vector<double>& axis, double v) {
  // upper_bound finds the first value greater than v, and one step back is the cell. On 0, 10, 20
  // the value 10 gives 1, 25 gives 2 and -5 gives 0.
  auto it = std::upper_bound(axis.begin(), axis.end(), v);
  if (it == axis.begin()) return 0;
  return static_cast<std::size_t>(it - axis.begin()) - 1;
}

}  // namespace

// Brings any of the four layouts into one, both axes ascending and latitude-major, so that at()
// needs no cases for them.
Relief Relief::from_grid(const ReliefGrid& g) {
  Relief r;
  r.variable_ = g.variable;
  r.lon_ = g.lon;
  r.lat_ = g.lat;
  const std::size_t nx = r.lon_.size(), ny = r.lat_.size();
  // Comes before the axis ends are read and before the division by nx - 1.
  if (nx < 2 || ny < 2) throw NetcdfError("the data set's axes hold fewer than two values");
  if (g.values.size() != nx * ny) throw NetcdfError("the data set's values do not fill its grid");
  if (g.fill) r.fill_ = *g.fill, r.has_fill_ = true;
  const bool lon_down = r.lon_.front() > r.lon_.back(), lat_down = r.lat_.front() > r.lat_.back();
  r.z_.resize(nx * ny);
  for (std::size_t j = 0; j < ny; ++j)
    for (std::size_t i = 0; i < nx; ++i) {
      const std::size_t src = g.lat_major ? j * nx + i : i * ny + j;
      // A descending axis is mirrored: of three latitudes, row 0 goes to row 2. The axes
      // themselves are reversed below to match.
      const std::size_t dj = lat_down ? ny - 1 - j : j, di = lon_down ? nx - 1 - i : i;
      r.z_[dj * nx + di] = g.values[src];
    }
  if (lon_down) std::reverse(r.lon_.begin(), r.lon_.end());
  if (lat_down) std::reverse(r.lat_.begin(), r.lat_.end());
  const double step = (r.lon_.back() - r.lon_.front()) / static_cast<double>(nx - 1);
  // The last column's own width counts towards the span: 0 to 359 by 1 covers 360. The limit just
  // under 360 tolerates rounded axis values.
  r.wraps_ = r.lon_.back() - r.lon_.front() + step >= 359.9;
  return r;
}

double Relief::at(double lat, double lon) const {
  const std::size_t nx = lon_.size(), ny = lat_.size();
  // Longitude into the axis's own span of 360 degrees.
  if (wraps_) {
    // fmod keeps the sign, hence the correction: on an axis from 0, longitude -10 becomes 350.
    lon = std::fmod(lon - lon_.front(), 360.0);
    if (lon < 0) lon += 360.0;
    lon += lon_.front();
  }
  lat = std::clamp(lat, lat_.front(), lat_.back());
  std::size_t i0 = cell_below(lon_, lon), i1;
  double tx;
  if (lon >= lon_.back()) {
    if (wraps_) {
      i0 = nx - 1;
      i1 = 0;
      // The seam cell joins the last column to the first: between 359 and 0, longitude 359.25
      // gives 0.25.
      tx = (lon - lon_.back()) / (lon_.front() + 360.0 - lon_.back());
    } else {
      i0 = i1 = nx - 1;
      tx = 0;
    }
  } else if (lon < lon_.front()) {
    i1 = 0;
    tx = 0;
  } else {
    i1 = i0 + 1;
    tx = (lon - lon_[i0]) / (lon_[i1] - lon_[i0]);
  }
  // Capping at ny - 2 keeps j1 valid on the northern edge, where ty becomes 1.
  std::size_t j0 = std::min(cell_below(lat_, lat), ny - 2), j1 = j0 + 1;
  const double ty = std::clamp((lat - lat_[j0]) / (lat_[j1] - lat_[j0]), 0.0, 1.0);
  double sum = 0, weight = 0;
  const std::pair<std::size_t, double> xs[] = {{i0, 1 - tx}, {i1, tx}};
  const std::pair<std::size_t, double> ys[] = {{j0, 1 - ty}, {j1, ty}};
  for (auto [j, wy] : ys)
    for (auto [i, wx] : xs) {
      const double v = z_[j * nx + i];
      // Missing cells are left out and the rest reweighted: with one of four equal corners
      // missing, the sum is divided by 0.75. If none remains, the answer is 0.
      if (!std::isfinite(v) || (has_fill_ && v == fill_) || wx * wy == 0) continue;
      sum += v * wx * wy;
      weight += wx * wy;
    }
  return weight > 0 ? sum / weight : 0.0;
}

}  // namespace terrain_pack
