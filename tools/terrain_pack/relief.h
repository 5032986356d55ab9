// A gridded elevation data set on longitude and latitude axes (NOAA's ETOPO5 relief, or any NetCDF classic file
// laid out like it), answered by bilinear interpolation on its own axis arrays.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "netcdf_classic.h"

namespace terrain_pack {

class Relief {
 public:
  // The one two-dimensional variable on a degrees_east and a degrees_north axis; throws NetcdfError when the file
  // holds no such variable.
  static Relief from_netcdf(const NetcdfFile& file);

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
