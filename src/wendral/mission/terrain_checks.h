// The terrain checks of a placement (surface class, water, slope, structures, ground height), behind one seam:
// a map's terrain grid comes from the installed terrain pack; without one every check answers "skipped".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/text/errors.h"

namespace wendral::terrain_checks {

using json = nlohmann::ordered_json;

// A placement refused by the terrain: a slope too steep, water under ground units, dry land under a hull.
struct TerrainRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// Surface classes of the terrain grid.
enum Surface { LAND = 1, SHALLOW_WATER = 2, WATER = 3, ROAD = 4, RUNWAY = 5 };
const char* surface_name(int surface);
bool is_water_surface(int surface);

// One map's terrain grid: the surface class and the height of the cell nearest a point.
class TerrainGrid {
 public:
  virtual ~TerrainGrid() = default;
  virtual bool contains(double x, double y) const = 0;
  // Only for points the grid contains.
  virtual int get_surface_type(double x, double y) const = 0;
  virtual double height(double x, double y) const = 0;
};

// Where grids come from: the map's name to its grid, or null when no terrain pack holds it.
using GridSource = std::function<std::shared_ptr<const TerrainGrid>(const std::string& map)>;
// Installs the grid source (the terrain packs, or a test's grid); none restores "no terrain pack".
void set_grid_source(GridSource source);
// The map's grid, or null without one.
std::shared_ptr<const TerrainGrid> get_grid(const std::string& map);

// The slope round a point: eight samples one footprint away. None without a grid or off it.
struct Slope {
  double slope_deg = 0;
  double max_delta_m = 0;
  std::string verdict;  // "pass" or "fail"
};
std::optional<Slope> check_slope(const std::string& map, double x, double y, double footprint_m,
                                 double threshold_deg = 10.0);

// The placement's terrain block {verdict, slope_deg, center_surface_name, scenery, warnings}; refuses a slope over
// the threshold, and water where water is not allowed.
json placement_terrain_block(const std::string& map, double x, double y, double footprint_m, double threshold_deg,
                             bool allow_water, bool structures);

// A check's record (null when skipped) and its warnings.
struct Checked {
  json record;
  std::vector<std::string> warnings;
};
// Refuses dry land under a hull; skipped without a grid or off it.
Checked run_water_check(const std::string& map, double x, double y, std::string_view label = "Ships",
                        bool override_hint = true);
// Refuses water (unless allowed) and a slope over the threshold; skipped without a grid or off it.
Checked run_terrain_check(const std::string& map, double x, double y, double footprint_m,
                          double slope_threshold_deg = 10.0, bool allow_water = false,
                          std::string_view units_word = "Ground units", bool override_hint = true);
// The water check over every hull (name, x, y) under the label "<label> (<hull name>)": the first hull checked
// (or null when every one was skipped) and each distinct warning once.
Checked check_hulls_on_water(const std::string& map, const std::vector<std::tuple<std::string, double, double>>& hulls,
                             std::string_view label);

// Map structures a unit stands on: null without the map's structures data, with its warnings.
std::pair<json, std::vector<std::string>> unit_structures(
    const std::string& map, const std::vector<std::tuple<std::string, double, double>>& units);
// Adds `structures` and its warnings to a terrain block; a null block stays null.
void add_unit_structures(json& block, const std::string& map,
                         const std::vector<std::tuple<std::string, double, double>>& units);

}  // namespace wendral::terrain_checks
