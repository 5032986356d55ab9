// A map's terrain grid: elevation and surface code every resolution_m metres in the map's own frame (x north,
// y east), mapped read-only from the store's "<Map>.dat", with the point reads and the bounds rule they share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "wendral/terrain/mapped_file.h"
#include "wendral/terrain/terrain_data.h"

namespace wendral::terrain_data {

class TerrainGrid {
 public:
  // Builds a grid from the store; only get_grid calls it.
  explicit TerrainGrid(const std::string& theater_name);

  std::string theater_name;  // as the header names it
  std::uint32_t grid_w = 0, grid_h = 0;
  std::int32_t xmin = 0, ymin = 0;
  std::uint16_t resolution_m = 0;
  std::int64_t xmax = 0, ymax = 0;

  // The point moved onto the grid when at most EDGE_TOLERANCE_M outside it; else the out-of-grid error.
  // A coordinate that is not a finite number is refused.
  std::pair<double, double> _check_bounds(double x, double y) const;
  // Whether the bounds rule admits the point.
  bool contains(double x, double y) const;
  // Fractional row and column, not clamped.
  double _to_ix(double x) const { return (x - xmin) / resolution_m; }
  double _to_iy(double y) const { return (y - ymin) / resolution_m; }
  // Bilinear ground elevation, metres above mean sea level.
  double get_elevation(double x, double y) const;
  // The surface code of the nearest sample (halves to the even index).
  int get_surface_type(double x, double y) const;
  // The surface codes of the points (x, ys[k]) into out[k], as get_surface_type reads each, -1 for a point the
  // bounds rule leaves off the grid: a row of a picture read in one guarded pass.
  void surface_row(double x, const double* ys, std::size_t n, int* out) const;

  // The stored samples; the indexes must lie inside the raster. A file cut short under the server is refused.
  std::int16_t elev(std::uint32_t ix, std::uint32_t iy) const {
    const unsigned char* p = body_ + static_cast<std::size_t>(ix) * row_bytes_ + 2 * static_cast<std::size_t>(iy);
    return file_->guarded([p] { return le_i16(p); });
  }
  std::uint8_t surf(std::uint32_t ix, std::uint32_t iy) const {
    const unsigned char* p = body_ + static_cast<std::size_t>(ix) * row_bytes_ + 2 * static_cast<std::size_t>(grid_w) + iy;
    return file_->guarded([p] { return *p; });
  }
  // Whether the file read is still the one at its path (see MappedFile::current).
  bool current() const { return file_->current(); }

  const std::filesystem::path& path() const { return path_; }

  // Checks a header against the file's bytes; sets the fields.
  void _parse_header(std::string_view data, const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
  std::shared_ptr<const MappedFile> file_;
  const unsigned char* body_ = nullptr;
  std::size_t row_bytes_ = 0;
};

// Whether nothing stands at the place of the map's grid file in the store, so that get_grid refuses it as not
// installed (TerrainNotInstalled) without opening a file.
bool grid_missing(const std::string& theater_name);

// The map's grid, from the cache or built and cached; a failed build is not kept. Throws TerrainNotInstalled for
// a missing file, DamagedGridFile for a refused header or a short body, TerrainFileError for an unreadable file.
std::shared_ptr<const TerrainGrid> get_grid(const std::string& theater_name);

// The surface code at a map point, none when the point is off the grid (or not a number). The errors of
// get_grid pass on.
std::optional<int> classify_xy(const std::string& theater_name, double x, double y);

// A value in whole units as Python's round() then int prints it ("-0" never appears).
std::string int_text(double v);
// A value in fixed point with the given decimals, an exact half to the even digit ("%.Nf").
std::string fixed(double v, int decimals);

}  // namespace wendral::terrain_data
