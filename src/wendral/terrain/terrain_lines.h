// Reads of a terrain grid along lines and over discs, in the map's own metres: the circular cell window, the
// straight-line path walk, and the bare-earth line of sight and viewshed radial over a walk.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "wendral/terrain/terrain_grid.h"

namespace wendral::terrain_data {

// The cells whose centres lie within a radius of a point, as stored, in row-major order.
struct CellWindow {
  std::vector<double> elev;
  std::vector<std::int16_t> surf;
  std::vector<std::int64_t> cell_x, cell_y;
  std::int64_t cells_in_grid = 0;  // selected cells: inside the circle and the grid
  std::int64_t cells_total = 0;    // lattice points inside the circle, on the grid or beyond it
  bool partial_coverage = false;
};
// Refuses a coordinate or radius that is not finite; a negative radius selects nothing.
CellWindow read_window(const TerrainGrid& grid, double x, double y, double radius_m);

// The samples of a straight segment from its start to its end.
struct PathWalk {
  std::vector<double> dist_m, x_m, y_m;
  std::vector<double> elevation_m;         // NaN off the grid
  std::vector<std::int16_t> surface_code;  // 0 off the grid
  std::vector<bool> in_bounds;
  std::size_t size() const { return dist_m.size(); }
};
// Refuses a step of 0 or less ("step_m must be > 0, got ...") and coordinates that are not finite.
PathWalk walk_path(const TerrainGrid& grid, double x0, double y0, double x1, double y1, double step_m = 100.0);

inline constexpr double DEFAULT_K_FACTOR = 4.0 / 3.0;

struct SightVerdict {
  std::optional<bool> clear;  // none when it cannot be determined
  bool indeterminate = false;
  bool any_out_of_grid = false;
  std::optional<double> min_clearance_m;
  std::optional<std::int64_t> controlling_index;
  double earth_radius_eff_m = 0;
  std::int64_t samples_evaluated = 0;
  double total_distance_m = 0;
};
// Whether the sight line from an eye at the walk's first sample to one at its last clears the ground between.
// Refuses a k_factor of 0 or less.
SightVerdict line_of_sight(const PathWalk& walk, double observer_msl, double target_msl,
                           double k_factor = DEFAULT_K_FACTOR, double earth_radius_m = EARTH_RADIUS_M);

struct RadialResult {
  double max_visible_range_m = 0;                           // rounded to 0.1 m
  std::vector<std::pair<double, double>> visible_segments;  // (from_m, to_m), rounded to 0.1 m
  bool masked = false;
  std::optional<double> indeterminate_beyond_m;
  std::int64_t eval_count = 0;
  std::vector<bool> visible;  // element 0 belongs to walk sample 1
  std::optional<std::int64_t> first_off_index;
};
// For every sample of a walk running outward from an emitter, whether a target there is seen. target_ref "agl"
// makes the target follow the ground; anything else holds it at target_altitude_m above sea level.
RadialResult viewshed_radial(const PathWalk& walk, double emitter_msl, double target_altitude_m,
                             std::string_view target_ref = "msl", double k_factor = DEFAULT_K_FACTOR,
                             double earth_radius_m = EARTH_RADIUS_M);

// Python's float floor division a // b.
double py_floordiv(double a, double b);

}  // namespace wendral::terrain_data
