// A gridded elevation data set on longitude and latitude axes (NOAA's ETOPO5 relief, or any grid laid out like
// it), answered by bilinear interpolation on its own axis arrays.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace terrain_pack {

// An elevation data set that cannot be read, or holds no relief grid.
struct NetcdfError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A relief grid as its data set holds it: both axes in the file's order (ascending or descending) and the values
// latitude-major (values[j * lon.size() + i]) or longitude-major (values[i * lat.size() + j]).
struct ReliefGrid {
  std::string variable;
  std::vector<double> lon, lat;
  std::vector<float> values;
  bool lat_major = true;
  std::optional<double> fill;  // the value that marks a cell without data
};

class Relief {
 public:
  // NetcdfError when an axis holds fewer than two values or the values do not fill the grid.
  static Relief from_grid(const ReliefGrid& grid);

  // Metres above (below, negative) sea level at a latitude and longitude. Longitudes wrap when the axis covers
  // the globe; a point beyond the axes' ends takes the nearest edge.
  double at(double lat, double lon) const;

  const std::string& variable() const { return variable_; }

 private:
  std::string variable_;
  std::vector<double> lon_, lat_;  // both ascending
  std::vector<float> z_;           // latitude-major: z_[j * lon_.size() + i]
  bool wraps_ = false;
  double fill_ = 0;
  bool has_fill_ = false;
};

}  // namespace terrain_pack
