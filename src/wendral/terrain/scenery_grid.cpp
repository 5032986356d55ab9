// The scenery sidecar reader and the obstruction levels.
#include "wendral/terrain/scenery_grid.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

#include "wendral/terrain/store_caches.h"

namespace wendral::terrain_data {

namespace {

// Reads a map's scenery sidecar, a header followed by one byte of structure count per terrain
// cell, and answers how many structures lie in the cell nearest a position. get_scenery_grid is
// the way in: it keeps one grid per map name, and on a miss loads the terrain grid and builds a
// SceneryGrid that must match it cell for cell. The counts stay in the mapped file and are read
// one at a time under its guard. The level functions turn a count into the words clear, light and
// heavy, and compare those words.
constexpr std::string_view MAGIC = "DCSSCENERY";

// A null entry records that the map has no sidecar, which differs from having no entry.
std::map<std::string, std::shared_ptr<const SceneryGrid>>& scenery_grids() {
  static std::map<std::string, std::shared_ptr<const SceneryGrid>> cache;
  return cache;
}

// A word it does not know ranks with clear, so as a threshold it is met by every level.
int rank(std::string_view level) {
  if (level == "heavy") return 2;
  if (level == "light") return 1;
  return 0;
}

}  // namespace

namespace detail {
void clear_scenery_grids() { scenery_grids().clear(); }
}  // namespace detail

// Collects all differences instead of stopping at the first, so one error message can show them
// together.
std::vector<Mismatch> co_registration(const std::string& name, std::uint32_t w, std::uint32_t h, std::int32_t x0,
                                      std::int32_t y0, std::uint16_t res, const TerrainGrid& grid) {
  std::vector<Mismatch> out;
  if (name != grid.theater_name) out.push_back({"theater", "'" + name + "'", "'" + grid.theater_name + "'"});
  // Both sides are widened to 64 bits, so unsigned sizes and negative origins compare by their
  // true values.
  auto number = [&out](const char* label, std::int64_t mine, std::int64_t theirs) {
    if (mine != theirs) out.push_back({label, std::to_string(mine), std::to_string(theirs)});
  };
  number("grid_w", w, grid.grid_w);
  number("grid_h", h, grid.grid_h);
  number("xmin", x0, grid.xmin);
  number("ymin", y0, grid.ymin);
  number("res", res, grid.resolution_m);
  return out;
}

std::string mismatch_text(const std::vector<Mismatch>& entries, std::string_view what) {
  std::string out;
  for (const Mismatch& m : entries) {
    if (!out.empty()) out += "; ";
    out += m.label + ": " + std::string(what) + "=" + m.file_value + " terrain=" + m.grid_value;
  }
  return out;
}

// store_file must have a path for this map; get_scenery_grid checks that before it builds one.
SceneryGrid::SceneryGrid(const std::string& name, const TerrainGrid& terrain) {
  const std::filesystem::path path = *store_file(name, "_scenery.dat");
  file_ = MappedFile::open(path);
  const std::string head = file_->bytes(0, _HEADER_SIZE);
  if (head.size() < _HEADER_SIZE) throw TerrainValueError("Scenery file too short for header: " + path.string());
  if (head.substr(0, 10) != MAGIC)
    throw TerrainValueError("Bad magic in " + path.string() + ": " + bytes_literal(head.substr(0, 10)) +
                            ". Expected " + bytes_literal(MAGIC) + ".");
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  // The stored length is capped at what is left of the header, so a wrong length can't read past
  // the copy.
  const std::string_view header_name = std::string_view(head).substr(14, std::min<std::size_t>(le_u16(p + 12), _HEADER_SIZE - 14));
  for (unsigned char c : header_name)
    if (c > 127) throw TerrainValueError("The theater name in the header of " + path.string() + " is not ASCII.");
  theater_name = std::string(header_name);
  grid_w = le_u32(p + 46);
  grid_h = le_u32(p + 50);
  xmin = le_i32(p + 54);
  ymin = le_i32(p + 58);
  resolution_m = le_u16(p + 62);
  auto entries = co_registration(theater_name, grid_w, grid_h, xmin, ymin, resolution_m, terrain);
  if (!entries.empty())
    throw SceneryMismatchError("Scenery sidecar " + path.filename().string() + " is not co-registered with the " +
                               name + " terrain .dat: " + mismatch_text(entries, "scenery") +
                               ". Re-generate the sidecar from a harvest against this terrain .dat.");
  // Taken from the terrain grid, which the check above has shown to have the same origin, size and
  // resolution.
  xmax = terrain.xmax;
  ymax = terrain.ymax;
  // Widened before multiplying: 100000 by 100000 cells would overflow 32 bits.
  const std::size_t body = static_cast<std::size_t>(grid_w) * grid_h;
  // The subtraction can't wrap, because the header check has shown the file to be at least that
  // long.
  if (file_->size() - _HEADER_SIZE < body)
    throw TerrainValueError("Scenery file " + path.string() + " is truncated: its header asks for " +
                            std::to_string(body) + " counts after the header but it holds " +
                            std::to_string(file_->size() - _HEADER_SIZE) + " bytes.");
  // Points into the mapping, so it is valid only as long as file_ is held.
  counts_ = file_->data() + _HEADER_SIZE;
}

// No value means off the grid, while 0 means a cell without structures. x picks the row and y the
// column.
std::optional<int> SceneryGrid::structure_count(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y))
    throw TerrainValueError("A structure count needs a finite map position.");
  const double t = EDGE_TOLERANCE_M;
  if (x < xmin - t || x > xmax + t || y < ymin - t || y > ymax + t) return std::nullopt;
  const double fx = std::nearbyint((x - xmin) / resolution_m), fy = std::nearbyint((y - ymin) / resolution_m);
  // Clamping puts a position within the edge tolerance onto the border cell.
  const auto ix = static_cast<std::uint32_t>(std::clamp(fx, 0.0, static_cast<double>(grid_h - 1)));
  const auto iy = static_cast<std::uint32_t>(std::clamp(fy, 0.0, static_cast<double>(grid_w - 1)));
  // With xmin -1000, ymin 0, 100 m cells and grid_w 50, the position (-730, 420) gives row 3 and
  // column 4, so byte 154.
  const unsigned char* count = counts_ + static_cast<std::size_t>(ix) * grid_w + iy;
  return file_->guarded([count] { return *count; });
}

std::shared_ptr<const SceneryGrid> get_scenery_grid(const std::string& theater_name) {
  auto& cache = scenery_grids();
  auto it = cache.find(theater_name);
  if (it != cache.end()) {
    // A known absence is returned without looking at the disk again, until clear_scenery_grids
    // empties the cache.
    if (!it->second || it->second->current()) return it->second;
    cache.erase(it);  // changed on disk since it was read
  }
  auto path = store_file(theater_name, "_scenery.dat");
  std::error_code ec;
  // Tested before the terrain grid is fetched, so a map without a sidecar does not load it here.
  // An error from exists counts as absent.
  if (!path || !std::filesystem::exists(*path, ec)) {
    cache.emplace(theater_name, nullptr);
    return nullptr;
  }
  auto terrain = get_grid(theater_name);
  // If this throws, nothing is cached and the next call tries again.
  auto grid = std::make_shared<const SceneryGrid>(theater_name, *terrain);
  cache.emplace(theater_name, grid);
  return grid;
}

std::string scenery_level(int count) {
  if (count <= 0) return "clear";
  if (count < SCENERY_HEAVY_THRESHOLD) return "light";
  return "heavy";
}

bool scenery_level_at_least(std::string_view level, std::string_view threshold) {
  return rank(level) >= rank(threshold);
}

}  // namespace wendral::terrain_data
