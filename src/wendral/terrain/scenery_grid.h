// A map's scenery sidecar "<Map>_scenery.dat": the number of map structures in every cell of its terrain grid,
// and the obstruction levels a count is graded into.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wendral/terrain/mapped_file.h"
#include "wendral/terrain/terrain_grid.h"

namespace wendral::terrain_data {

class SceneryGrid {
 public:
  // Opens and checks the sidecar against the map's terrain grid; only get_scenery_grid calls it.
  SceneryGrid(const std::string& theater_name, const TerrainGrid& terrain);

  std::string theater_name;
  std::uint32_t grid_w = 0, grid_h = 0;
  std::int32_t xmin = 0, ymin = 0;
  std::uint16_t resolution_m = 0;
  std::int64_t xmax = 0, ymax = 0;

  // The count of the cell nearest the point; none off the grid. A coordinate that is not finite is refused.
  std::optional<int> structure_count(double x, double y) const;
  // Whether the file read is still the one at its path (see MappedFile::current).
  bool current() const { return file_->current(); }

 private:
  std::shared_ptr<const MappedFile> file_;
  const unsigned char* counts_ = nullptr;
};

// The map's scenery grid, or none when the store holds no sidecar for it (remembered for the process). Throws the
// terrain grid's errors (TerrainNotInstalled when the sidecar has no terrain grid to be checked against), the
// sidecar's header errors and SceneryMismatchError; a failed open is not kept.
std::shared_ptr<const SceneryGrid> get_scenery_grid(const std::string& theater_name);

// "clear" (0), "light" (1 to 4) or "heavy" (5 and up).
std::string scenery_level(int count);
// Whether level is at least as obstructed as threshold (clear < light < heavy).
bool scenery_level_at_least(std::string_view level, std::string_view threshold);

// One co-registration entry: a label with the file's and the grid's values.
struct Mismatch {
  std::string label, file_value, grid_value;
};
// The header fields a scenery or structures file repeats of its terrain grid, compared in order.
std::vector<Mismatch> co_registration(const std::string& name, std::uint32_t w, std::uint32_t h, std::int32_t x0,
                                      std::int32_t y0, std::uint16_t res, const TerrainGrid& grid);
// The entries joined as "label: <what>=file terrain=grid; ...".
std::string mismatch_text(const std::vector<Mismatch>& entries, std::string_view what);

}  // namespace wendral::terrain_data
