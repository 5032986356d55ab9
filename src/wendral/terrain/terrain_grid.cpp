// The terrain grid file, its reader and the point queries.
#include "wendral/terrain/terrain_grid.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <system_error>

#include "wendral/terrain/store_caches.h"
#include "wendral/text/pyfmt.h"

namespace wendral::terrain_data {

namespace {

// Opens a map's terrain grid file, validates it and answers elevation and surface queries for
// points on it. The constructor parses the header, rejects a wrong map, zero dimensions or a short
// body, and then points body_ into the mapping, from which samples are read on demand. x runs
// along rows and y along columns, and the single-point queries pass through _check_bounds before
// they compute an index. get_grid shares one grid per map name across the process and opens it
// anew once the file has changed.
constexpr std::string_view MAGIC = "DCSTERRAIN";
constexpr std::uint16_t FORMAT_VER = 1;

std::map<std::string, std::shared_ptr<const TerrainGrid>>& grids() {
  static std::map<std::string, std::shared_ptr<const TerrainGrid>> cache;
  return cache;
}

std::string coordinate(double v) { return pyfmt::repr(v); }

}  // namespace

namespace detail {
// A grid still held by a caller, or by its shared pointer elsewhere, stays usable.
void clear_grids() { grids().clear(); }
}  // namespace detail

std::string int_text(double v) {
  double r = pyfmt::round(v);
  // Turns negative zero into zero, which compares equal to it: -0.3 would otherwise print as "-0".
  if (r == 0) r = 0.0;
  // Room for the largest double, which has 309 digits before the point, plus a sign.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", r);
  return buf;
}

std::string fixed(double v, int decimals) { return pyfmt::format_f(v, decimals); }

bool grid_missing(const std::string& theater_name) {
  auto path = store_file(theater_name, ".dat");
  std::error_code ec;
  // A name that store_file refuses counts as missing, so a false result also means that the path
  // exists.
  return !path || !std::filesystem::exists(*path, ec);
}

TerrainGrid::TerrainGrid(const std::string& name) {
  auto path = store_file(name, ".dat");
  if (grid_missing(name))
    throw TerrainNotInstalled("Terrain data for '" + name + "' is not installed (looked for " +
                              (path ? path->string() : (_DATA_DIR() / (name + ".dat")).string()) + ").");
  path_ = *path;
  file_ = MappedFile::open(path_);
  _parse_header(file_->bytes(0, _HEADER_SIZE), path_);
  // A grid whose header names another map is that map's grid under a wrong name: its heights are not this map's.
  auto folded = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  // Letter case is ignored: a header saying "Syria" is accepted for the name "syria".
  if (folded(theater_name) != folded(name))
    throw DamagedGridFile("Terrain grid file " + path_.string() + " names the map '" + theater_name +
                          "' in its header, not '" + name + "', so it is not read as " + name + "'s terrain.");
  // Zeros are refused before the division by grid_h below and before the queries use grid_h - 1
  // and grid_w - 1, which would wrap around.
  if (grid_w == 0 || grid_h == 0 || resolution_m == 0)
    throw DamagedGridFile("Terrain grid file " + path_.string() + " is damaged: it declares " +
                          std::to_string(grid_w) + " columns, " + std::to_string(grid_h) + " rows and a " +
                          std::to_string(resolution_m) + " m resolution; each must be above 0.");
  // Three bytes per column: 100 columns and 50 rows make 300-byte rows and a body of 15000 bytes.
  row_bytes_ = 3 * static_cast<std::size_t>(grid_w);
  const std::size_t body = row_bytes_ * grid_h;
  // Dividing back detects a product that overflowed. The subtraction cannot wrap, because
  // _parse_header has already refused a file shorter than its header.
  if ((body / grid_h) != row_bytes_ || file_->size() - _HEADER_SIZE < body)
    throw DamagedGridFile("Terrain grid file " + path_.string() + " is truncated: its header asks for " +
                          std::to_string(grid_w) + " x " + std::to_string(grid_h) + " samples (" +
                          std::to_string(body) + " bytes after the header) but it holds " +
                          std::to_string(file_->size() - _HEADER_SIZE) + ".");
  body_ = file_->data() + _HEADER_SIZE;
}

// Fills the public fields from a little-endian header at fixed offsets. It checks length, magic,
// name and version in that order and assigns the fields after all of them pass; the dimensions
// themselves are judged by the constructor.
void TerrainGrid::_parse_header(std::string_view data, const std::filesystem::path& path) {
  if (data.size() < _HEADER_SIZE) throw DamagedGridFile("File too short for header: " + path.string());
  if (data.substr(0, 10) != MAGIC)
    throw DamagedGridFile("Bad magic in " + path.string() + ": " + bytes_literal(data.substr(0, 10)) +
                          ". Expected " + bytes_literal(MAGIC) + ".");
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const std::uint16_t version = le_u16(p + 10);
  const std::uint16_t name_len = le_u16(p + 12);
  const std::string_view name = data.substr(14, std::min<std::size_t>(name_len, _HEADER_SIZE - 14));
  for (unsigned char c : name)
    if (c > 127)
      throw DamagedGridFile("The theater name in the header of " + path.string() + " is not ASCII.");
  if (version != FORMAT_VER)
    throw DamagedGridFile("Unsupported format version " + std::to_string(version) + " in " + path.string() +
                          ". Expected 1.");
  theater_name = std::string(name);
  grid_w = le_u32(p + 46);
  grid_h = le_u32(p + 50);
  xmin = le_i32(p + 54);
  ymin = le_i32(p + 58);
  resolution_m = le_u16(p + 62);
  // The far edge is the last sample, not one step past it, and x goes with the row count: xmin =
  // -1000, 101 rows and 50 m give -1000 + 100 * 50 = 4000. The 64-bit arithmetic keeps a large
  // grid from overflowing.
  xmax = xmin + (static_cast<std::int64_t>(grid_h) - 1) * resolution_m;
  ymax = ymin + (static_cast<std::int64_t>(grid_w) - 1) * resolution_m;
}

bool TerrainGrid::contains(double x, double y) const {
  const double t = EDGE_TOLERANCE_M;
  // With xmax = 4000, x = 4000.9 is still inside and x = 4001.5 is not.
  return std::isfinite(x) && std::isfinite(y) && !(x < xmin - t || x > xmax + t || y < ymin - t || y > ymax + t);
}

// Returns the point moved onto the grid, so callers must go on with the result: 4000.9 becomes
// 4000 when xmax is 4000. A coordinate that is not finite gets a different error from a point that
// is merely outside.
std::pair<double, double> TerrainGrid::_check_bounds(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y))
    throw TerrainValueError("Position (x=" + coordinate(x) + ", y=" + coordinate(y) +
                            ") is not a map position: both coordinates must be finite numbers.");
  if (!contains(x, y))
    throw OutOfGridError("Position (x=" + int_text(x) + ", y=" + int_text(y) + ") is outside the " + theater_name +
                         " terrain data grid (x[" + std::to_string(xmin) + ".." + std::to_string(xmax) + "], y[" +
                         std::to_string(ymin) + ".." + std::to_string(ymax) +
                         "]). The position may be outside the covered area, or the coordinates may be for a "
                         "different theater.");
  return {std::min(std::max(x, static_cast<double>(xmin)), static_cast<double>(xmax)),
          std::min(std::max(y, static_cast<double>(ymin)), static_cast<double>(ymax))};
}

// Blends the four samples round the point by their closeness. With tx = 0.25 and ty = 0.5 the
// weights of e00, e10, e01 and e11 are 0.375, 0.125, 0.375 and 0.125, which add up to 1.
double TerrainGrid::get_elevation(double x, double y) const {
  std::tie(x, y) = _check_bounds(x, y);
  const double fx = _to_ix(x), fy = _to_iy(y);
  const auto ix0 = std::min(static_cast<std::uint32_t>(std::floor(fx)), grid_h - 1);
  const auto iy0 = std::min(static_cast<std::uint32_t>(std::floor(fy)), grid_w - 1);
  // On the last row or column the neighbour is the same sample, so the blend there does not read
  // past the grid.
  const std::uint32_t ix1 = std::min(ix0 + 1, grid_h - 1), iy1 = std::min(iy0 + 1, grid_w - 1);
  const double tx = fx - ix0, ty = fy - iy0;
  const double e00 = elev(ix0, iy0), e10 = elev(ix1, iy0), e01 = elev(ix0, iy1), e11 = elev(ix1, iy1);
  return (1 - tx) * (1 - ty) * e00 + tx * (1 - ty) * e10 + (1 - tx) * ty * e01 + tx * ty * e11;
}

int TerrainGrid::get_surface_type(double x, double y) const {
  std::tie(x, y) = _check_bounds(x, y);
  // Codes are categories and cannot be blended, so the nearest sample decides. In the default
  // rounding mode a half goes to the even index: 2.5 gives 2 and 3.5 gives 4.
  const auto ix = std::min(static_cast<std::uint32_t>(std::nearbyint(_to_ix(x))), grid_h - 1);
  const auto iy = std::min(static_cast<std::uint32_t>(std::nearbyint(_to_iy(y))), grid_w - 1);
  return surf(ix, iy);
}

// Unlike get_surface_type it does not throw for a point off the grid but writes -1 in its place.
// out must have room for n values.
void TerrainGrid::surface_row(double x, const double* ys, std::size_t n, int* out) const {
  // The row's index is every point's on it; the columns' as get_surface_type finds each.
  const auto ix = std::isfinite(x) ? std::min(static_cast<std::uint32_t>(std::nearbyint(_to_ix(std::clamp(
                                                  x, static_cast<double>(xmin), static_cast<double>(xmax))))),
                                              grid_h - 1)
                                   : 0;
  // Within a row the surface codes follow two bytes per column: with 100 columns they are bytes
  // 200 to 299.
  const unsigned char* row = body_ + static_cast<std::size_t>(ix) * row_bytes_ + 2 * static_cast<std::size_t>(grid_w);
  // One guarded call encloses the whole loop, so its cost is paid per row and not per point.
  file_->guarded([&] {
    for (std::size_t k = 0; k < n; ++k) {
      if (!contains(x, ys[k])) {
        out[k] = -1;
        continue;
      }
      const double y = std::clamp(ys[k], static_cast<double>(ymin), static_cast<double>(ymax));
      out[k] = row[std::min(static_cast<std::uint32_t>(std::nearbyint(_to_iy(y))), grid_w - 1)];
    }
  });
}

std::shared_ptr<const TerrainGrid> get_grid(const std::string& theater_name) {
  auto& cache = grids();
  auto it = cache.find(theater_name);
  if (it != cache.end()) {
    if (it->second->current()) return it->second;
    cache.erase(it);  // changed on disk since it was read: read again, or refused as it now is
  }
  // A failed open throws before anything is stored, so the cache holds no null entries and the
  // next call tries again.
  auto grid = std::make_shared<const TerrainGrid>(theater_name);
  cache.emplace(theater_name, grid);
  return grid;
}

std::optional<int> classify_xy(const std::string& theater_name, double x, double y) {
  // Kept outside the try so that a missing or damaged grid still reaches the caller as an error; a
  // point off the grid or not finite gives none.
  auto grid = get_grid(theater_name);
  try {
    return grid->get_surface_type(x, y);
  } catch (const TerrainValueError&) {
    return std::nullopt;
  }
}

}  // namespace wendral::terrain_data
