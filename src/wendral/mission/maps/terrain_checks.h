// The terrain checks the group builders call (surface, water, slope, structures), over the map's terrain pack.
// Without a pack for the map every check answers "skipped".
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "wendral/terrain/placement_checks.h"
#include "wendral/terrain/terrain_grid.h"

namespace wendral::terrain_checks {

using json = nlohmann::ordered_json;

// A placement refused by the terrain: a slope too steep, water under ground units, dry land under a hull.
using TerrainRefusal = terrain_data::TerrainValueError;
using TerrainGrid = terrain_data::TerrainGrid;
using Checked = terrain_data::CheckOutcome;

using terrain_data::add_unit_structures;
using terrain_data::check_hulls_on_water;
using terrain_data::is_water_surface;
using terrain_data::placement_terrain_block;
using terrain_data::run_terrain_check;
using terrain_data::run_water_check;
using terrain_data::unit_structures;

// The map's grid, or null when there is none to read (no pack, a damaged or unreadable grid file).
std::shared_ptr<const TerrainGrid> get_grid(const std::string& map);

// The slope round a point: eight samples one footprint away. None when the check cannot run there (no grid,
// the point off it).
struct Slope {
  double slope_deg = 0;
  double max_delta_m = 0;
  std::string verdict;  // "pass" or "fail"
};
std::optional<Slope> check_slope(const std::string& map, double x, double y, double footprint_m,
                                 double threshold_deg = 10.0);

}  // namespace wendral::terrain_checks
