// The relief grid of a NetCDF file (NOAA's ETOPO5 as Debian's ferret-datasets ships it), read by the NetCDF
// library.
#pragma once

#include <filesystem>

#include "relief.h"

namespace terrain_pack {

// The one two-dimensional variable on a degrees_east and a degrees_north axis, its fill value from _FillValue or
// missing_value; NetcdfError when the library cannot read the file or it holds no such variable.
Relief read_netcdf_relief(const std::filesystem::path& file);

}  // namespace terrain_pack
