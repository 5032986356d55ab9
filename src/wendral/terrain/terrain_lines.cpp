// The cell window, the path walk, and the line of sight and viewshed radial over a walk.
#include "wendral/terrain/terrain_lines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "wendral/text/pyfmt.h"

namespace wendral::terrain_data {

namespace {

// Written as a negated comparison so that NaN, for which every comparison is false, is refused
// together with zero and negative factors.
void refuse_k(double k_factor) {
  if (!(k_factor > 0)) throw TerrainValueError("k_factor must be > 0, got " + pyfmt::repr(k_factor));
}

}  // namespace

// Works from the fmod remainder, which takes the sign of a. For -7 and 2 the remainder is -1 and
// div is -3; the signs of remainder and divisor differ, so one is taken off and the result is -4.
double py_floordiv(double a, double b) {
  double mod = std::fmod(a, b);
  double div = (a - mod) / b;
  if (mod != 0 && ((b < 0) != (mod < 0))) div -= 1.0;
  // A zero quotient keeps the sign of a / b, so -0.0 can come back.
  if (div == 0) return std::copysign(0.0, a / b);
  double floordiv = std::floor(div);
  // div should be whole already, but the division may round it to just under an integer; this
  // lifts the floor back to the nearest one.
  if (div - floordiv > 0.5) floordiv += 1.0;
  return floordiv;
}

CellWindow read_window(const TerrainGrid& grid, double x, double y, double radius_m) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius_m))
    throw TerrainValueError("A cell window needs a finite map position and radius.");
  CellWindow out;
  if (radius_m < 0) return out;
  const double res = grid.resolution_m;
  const double rc = radius_m / res;
  const double fx = (x - grid.xmin) / res, fy = (y - grid.ymin) / res;
  // The square of rows and columns around the circle, widened outward to whole indexes. With xmin
  // 0, 100 m cells, x = 250 and a radius of 100, rows 1 to 4 are tried and only rows 2 and 3 (x =
  // 200 and 300) can pass the distance test.
  const auto r0 = static_cast<std::int64_t>(std::floor(fx - rc)), r1 = static_cast<std::int64_t>(std::ceil(fx + rc));
  const auto c0 = static_cast<std::int64_t>(std::floor(fy - rc)), c1 = static_cast<std::int64_t>(std::ceil(fy + rc));
  const double r2 = radius_m * radius_m;
  for (std::int64_t row = r0; row <= r1; ++row) {
    const std::int64_t cx = grid.xmin + row * static_cast<std::int64_t>(grid.resolution_m);
    const double ddx = static_cast<double>(cx) - x;
    for (std::int64_t col = c0; col <= c1; ++col) {
      const std::int64_t cy = grid.ymin + col * static_cast<std::int64_t>(grid.resolution_m);
      const double ddy = static_cast<double>(cy) - y;
      // A centre exactly on the circle is kept. The count below comes before the grid test, so
      // cells beyond the raster still show up in cells_total.
      if (ddx * ddx + ddy * ddy > r2) continue;
      ++out.cells_total;
      // Rows run along x and are bounded by grid_h, columns along y by grid_w. This test must come
      // before the casts and reads below, because elev and surf need indexes inside the raster.
      if (row < 0 || row >= grid.grid_h || col < 0 || col >= grid.grid_w) continue;
      ++out.cells_in_grid;
      const auto ix = static_cast<std::uint32_t>(row), iy = static_cast<std::uint32_t>(col);
      out.elev.push_back(grid.elev(ix, iy));
      out.surf.push_back(grid.surf(ix, iy));
      out.cell_x.push_back(cx);
      out.cell_y.push_back(cy);
    }
  }
  out.partial_coverage = out.cells_total != out.cells_in_grid;
  return out;
}

PathWalk walk_path(const TerrainGrid& grid, double x0, double y0, double x1, double y1, double step_m) {
  if (!(step_m > 0)) throw TerrainValueError("step_m must be > 0, got " + pyfmt::repr(step_m));
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    throw TerrainValueError("A path walk needs finite map positions.");
  const double dx = x1 - x0, dy = y1 - y0;
  const double dist = std::hypot(dx, dy);
  std::size_t n = 1;
  // Whole steps that fit, plus one for the start, and at least both ends. 950 m at a step of 100
  // gives 10 samples, spread evenly about 105.6 m apart; 30 m gives 2. A zero-length path keeps a
  // single sample.
  if (dist != 0.0) n = static_cast<std::size_t>(std::max(2.0, py_floordiv(dist, step_m) + 1));
  PathWalk w;
  w.dist_m.resize(n);
  w.x_m.resize(n);
  w.y_m.resize(n);
  w.elevation_m.resize(n);
  w.surface_code.resize(n);
  w.in_bounds.resize(n);
  const double spacing = n > 1 ? 1.0 / static_cast<double>(n - 1) : 0.0;
  const double xmin = grid.xmin, xmax = static_cast<double>(grid.xmax);
  const double ymin = grid.ymin, ymax = static_cast<double>(grid.ymax);
  const double res = grid.resolution_m, t_edge = EDGE_TOLERANCE_M;
  for (std::size_t k = 0; k < n; ++k) {
    // The last sample is pinned to 1.0 because k * spacing can round to slightly less or more,
    // which would miss the end point.
    const double t = (n > 1 && k == n - 1) ? 1.0 : static_cast<double>(k) * spacing;
    const double x = x0 + t * dx, y = y0 + t * dy;
    w.x_m[k] = x;
    w.y_m[k] = y;
    w.dist_m[k] = t * dist;
    const bool in = xmin - t_edge <= x && x <= xmax + t_edge && ymin - t_edge <= y && y <= ymax + t_edge;
    w.in_bounds[k] = in;
    if (!in) {
      w.elevation_m[k] = std::numeric_limits<double>::quiet_NaN();
      w.surface_code[k] = 0;
      continue;
    }
    // A point admitted by the tolerance may lie just outside the raster, so it is moved onto the
    // edge before its fractional row and column are taken.
    const double ixf = (std::clamp(x, xmin, xmax) - xmin) / res, iyf = (std::clamp(y, ymin, ymax) - ymin) / res;
    const auto ix0 = static_cast<std::uint32_t>(std::clamp(std::floor(ixf), 0.0, grid.grid_h - 1.0));
    const auto iy0 = static_cast<std::uint32_t>(std::clamp(std::floor(iyf), 0.0, grid.grid_w - 1.0));
    // On the last row or column the neighbour falls back to the same sample, which keeps all four
    // reads inside the raster.
    const std::uint32_t ix1 = std::min(ix0 + 1, grid.grid_h - 1), iy1 = std::min(iy0 + 1, grid.grid_w - 1);
    const double tx = ixf - ix0, ty = iyf - iy0;
    const double e00 = grid.elev(ix0, iy0), e10 = grid.elev(ix1, iy0), e01 = grid.elev(ix0, iy1),
                 e11 = grid.elev(ix1, iy1);
    // Weights by closeness, tx along x and ty along y. With ty = 0, tx = 0.25, e00 = 100 and e10 =
    // 140, the result is 110.
    w.elevation_m[k] = (1 - tx) * (1 - ty) * e00 + tx * (1 - ty) * e10 + (1 - tx) * ty * e01 + tx * ty * e11;
    // Surface codes are labels, so the nearest sample is taken rather than a blend. Under the
    // default rounding mode 2.5 goes to row 2 and 3.5 to row 4.
    const auto six = static_cast<std::uint32_t>(std::clamp(std::nearbyint(ixf), 0.0, grid.grid_h - 1.0));
    const auto siy = static_cast<std::uint32_t>(std::clamp(std::nearbyint(iyf), 0.0, grid.grid_w - 1.0));
    w.surface_code[k] = grid.surf(six, siy);
  }
  return w;
}

SightVerdict line_of_sight(const PathWalk& walk, double observer_msl, double target_msl, double k_factor,
                           double earth_radius_m) {
  refuse_k(k_factor);
  SightVerdict v;
  v.earth_radius_eff_m = k_factor * earth_radius_m;
  const std::size_t n = walk.size();
  const double d_total = n ? walk.dist_m[n - 1] : 0.0;
  v.total_distance_m = d_total;
  // With no sample between the ends, or no distance to divide by, nothing can block the line: it
  // counts as clear, with no clearance figure, even if an end is off the grid.
  if (n < 3 || d_total == 0.0) {
    v.clear = true;
    v.any_out_of_grid = std::find(walk.in_bounds.begin(), walk.in_bounds.end(), false) != walk.in_bounds.end();
    return v;
  }
  v.samples_evaluated = static_cast<std::int64_t>(n - 2);
  // Runs before any clearance is worked out, since an off-grid elevation is NaN and would mostly
  // drop out of the minimum unnoticed. The two end samples are not tested.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (!walk.in_bounds[i]) {
      v.indeterminate = true;
      v.any_out_of_grid = true;
      return v;
    }
  }
  double best = std::numeric_limits<double>::infinity();
  std::size_t at = 1;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double s = walk.dist_m[i];
    // Height of the curved earth over the straight chord, zero at both ends and greatest midway.
    // Halfway along 40 km with an effective radius of 8,000,000 m it is 25 m.
    const double bulge = (s * (d_total - s)) / (2.0 * v.earth_radius_eff_m);
    const double sight = observer_msl + (target_msl - observer_msl) * (s / d_total);
    const double clearance = sight - (walk.elevation_m[i] + bulge);
    // The strict comparison keeps the sample nearest the observer on a tie.
    if (clearance < best || i == 1) {
      best = clearance;
      at = i;
    }
  }
  v.clear = best >= 0.0;
  v.min_clearance_m = best;
  v.controlling_index = static_cast<std::int64_t>(at);
  return v;
}

RadialResult viewshed_radial(const PathWalk& walk, double emitter_msl, double target_altitude_m,
                             std::string_view target_ref, double k_factor, double earth_radius_m) {
  refuse_k(k_factor);
  RadialResult out;
  const double r_eff = k_factor * earth_radius_m;
  const std::size_t n = walk.size();
  std::int64_t end = static_cast<std::int64_t>(n) - 1;
  std::optional<double> indeterminate;
  // Evaluation stops just before the first off-grid sample, even if the walk later returns to the
  // grid.
  for (std::size_t i = 0; i < n; ++i) {
    if (!walk.in_bounds[i]) {
      out.first_off_index = static_cast<std::int64_t>(i);
      indeterminate = walk.dist_m[i];
      end = static_cast<std::int64_t>(i) - 1;
      break;
    }
  }
  // Sample 0 is the emitter itself, so without a usable sample 1 there is nothing to judge and
  // eval_count stays 0.
  if (end < 1) {
    out.indeterminate_beyond_m = indeterminate;
    return out;
  }
  out.indeterminate_beyond_m = indeterminate ? std::optional<double>(pyfmt::round(*indeterminate, 1)) : std::nullopt;
  out.eval_count = end;
  const bool agl = target_ref == "agl";
  double horizon = -std::numeric_limits<double>::infinity();
  double farthest = 0.0;
  std::optional<double> run_from;
  double run_to = 0;
  // Starts at 1 because the slopes below divide by the distance, which is 0 at the emitter.
  for (std::int64_t i = 1; i <= end; ++i) {
    const double s = walk.dist_m[i], t = walk.elevation_m[i];
    // Earth curvature as a slope: the fall s * s / (2 * r_eff) divided by s. The angles here are
    // slopes too, not radians.
    const double drop = s / (2.0 * r_eff);
    const double terrain_angle = ((t - emitter_msl) / s) - drop;
    const double target = agl ? t + target_altitude_m : target_altitude_m;
    const double target_angle = ((target - emitter_msl) / s) - drop;
    // A target level with the horizon is seen; one held at a sea-level altitude below the local
    // ground is not.
    const bool seen = target_angle >= horizon && target >= t;
    out.visible.push_back(seen);
    if (seen) {
      farthest = s;
      // A run that begins at the first sample is reported from the emitter. With samples every 100
      // m, 1 to 3 seen, 4 masked and 5 seen last, the segments are (0, 300) and (500, 500).
      if (!run_from) run_from = i == 1 ? 0.0 : s;
      run_to = s;
    } else {
      out.masked = true;
      if (run_from) out.visible_segments.emplace_back(pyfmt::round(*run_from, 1), pyfmt::round(run_to, 1));
      run_from.reset();
    }
    // The steepest ground slope so far, raised by masked samples as well as seen ones; it is what
    // hides targets farther out.
    horizon = std::max(horizon, terrain_angle);
  }
  // Closes a run still open at the last evaluated sample.
  if (run_from) out.visible_segments.emplace_back(pyfmt::round(*run_from, 1), pyfmt::round(run_to, 1));
  // The farthest seen sample, even when masked stretches lie before it; 0 when none is seen.
  out.max_visible_range_m = pyfmt::round(farthest, 1);
  return out;
}

}  // namespace wendral::terrain_data
