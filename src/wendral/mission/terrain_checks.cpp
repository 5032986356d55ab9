// The terrain checks of a placement over the map's terrain grid.
#include "wendral/mission/terrain_checks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "wendral/text/pyfmt.h"

namespace wendral::terrain_checks {

namespace {

// Being local to the function, the source is constructed on first use, so it can be set even
// during static initialisation. It starts empty, which means no terrain pack.
GridSource& source() {
  static GridSource s;
  return s;
}

// Rounds before dropping the decimals, so 1234.6 is shown as 1235 and not cut to 1234.
std::string whole(double v) { return pyfmt::repr(static_cast<std::int64_t>(pyfmt::round(v))); }

std::string one_decimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string no_data(const std::string& map) {
  return "No terrain data is installed for " + map + ", so the terrain check was skipped.";
}

// `what` names the check that was skipped. The text also carries the rounded position, so two
// hulls off the grid at different places usually give two distinct warnings.
std::string off_grid(const std::string& map, double x, double y, std::string_view what) {
  return "Position (x=" + whole(x) + ", y=" + whole(y) + ") is outside the " + map + " terrain data grid; " +
         std::string(what) + " check skipped.";
}

// Only callers whose tool takes terrain_check pass the hint; the others end the sentence with
// `plain`.
std::string override_tail(bool hint, std::string_view plain) {
  return hint ? ", or pass terrain_check=False to override." : std::string(plain);
}

}  // namespace

const char* surface_name(int surface) {
  switch (surface) {
    case LAND: return "LAND";
    case SHALLOW_WATER: return "SHALLOW_WATER";
    case WATER: return "WATER";
    case ROAD: return "ROAD";
    case RUNWAY: return "RUNWAY";
  }
  // An unlisted class gets a name instead of an exception, so messages and records can still be
  // built.
  return "UNKNOWN";
}

// Every other class, unknown ones included, counts as dry: ground units are let onto it and hulls
// are refused.
bool is_water_surface(int surface) { return surface == WATER || surface == SHALLOW_WATER; }

void set_grid_source(GridSource s) { source() = std::move(s); }

std::shared_ptr<const TerrainGrid> get_grid(const std::string& map) {
  // The source is tested first because calling an empty std::function throws; with none installed
  // the map simply has no grid.
  return source() ? source()(map) : nullptr;
}

std::optional<Slope> check_slope(const std::string& map, double x, double y, double footprint_m,
                                 double threshold_deg) {
  auto grid = get_grid(map);
  // The footprint is a divisor below, so 0 or less gives no answer. The centre must be on the grid
  // before its height is read.
  if (!grid || footprint_m <= 0 || !grid->contains(x, y)) return std::nullopt;
  const double centre = grid->height(x, y);
  double delta = 0;
  for (int k = 0; k < 8; ++k) {
    const double a = k * 45.0 * std::numbers::pi / 180.0;
    const double px = x + footprint_m * std::cos(a), py = y + footprint_m * std::sin(a);
    // One sample off the grid voids the whole answer, since a slope from the remaining samples
    // could miss the steepest side.
    if (!grid->contains(px, py)) return std::nullopt;
    // Rises and dips count alike, and the largest single difference from the centre wins; samples
    // are not compared with each other.
    delta = std::max(delta, std::abs(grid->height(px, py) - centre));
  }
  Slope s;
  // The slope is the angle from the centre to the worst sample. With a 20 m footprint and a 4 m
  // difference, atan(4 / 20) is about 11.3 degrees, which fails the default threshold of 10.
  s.slope_deg = std::atan(delta / footprint_m) * 180.0 / std::numbers::pi;
  s.max_delta_m = delta;
  // A slope exactly at the threshold passes.
  s.verdict = s.slope_deg <= threshold_deg ? "pass" : "fail";
  return s;
}

namespace {

// The water refusal for ground units, when the centre is water and water is not allowed.
void refuse_water_under(const TerrainGrid& grid, double x, double y, bool allow_water, std::string_view units_word,
                        bool override_hint) {
  // The caller must already know that the point is on the grid, because the surface is read before
  // allow_water is looked at.
  const int surface = grid.get_surface_type(x, y);
  if (allow_water || !is_water_surface(surface)) return;
  throw TerrainRefusal("Requested position (x=" + whole(x) + ", y=" + whole(y) + ") is over " +
                       (surface == WATER ? "open water" : "shallow water") + " (surface type " +
                       surface_name(surface) + "). " + std::string(units_word) +
                       " cannot be placed there -- the mission would load and the units would do nothing. Options: "
                       "move the position onto land (find_land_near will suggest one)" +
                       override_tail(override_hint, "."));
}

void refuse_slope(const Slope& s, double threshold, double footprint, bool override_hint) {
  if (s.verdict != "fail") return;
  throw TerrainRefusal("Terrain slope at requested position is " + one_decimal(s.slope_deg) +
                       "\u00b0, exceeding threshold " + whole(threshold) + "\u00b0. Max elevation delta " +
                       one_decimal(s.max_delta_m) + "m over " + whole(footprint) + "m footprint. " +
                       (override_hint ? "Options: move position to flatter terrain, raise slope_threshold_deg, or "
                                        "pass terrain_check=False to override."
                                      : "Move the position to flatter terrain."));
}

}  // namespace

json placement_terrain_block(const std::string& map, double x, double y, double footprint_m, double threshold_deg,
                             bool allow_water, bool /*structures*/) {
  // The block starts as "skipped" with every key present, so each early return below hands back
  // the full shape with only a warning added.
  json block = {{"verdict", "skipped"}, {"slope_deg", nullptr}, {"center_surface_name", nullptr},
                {"scenery", nullptr}, {"warnings", json::array()}};
  auto grid = get_grid(map);
  if (!grid) {
    block["warnings"].push_back(no_data(map));
    return block;
  }
  if (!grid->contains(x, y)) {
    block["warnings"].push_back(off_grid(map, x, y, "terrain"));
    return block;
  }
  // Water is refused before the slope is measured, so a point in open water near the grid's edge
  // is still refused even when its slope samples would leave the grid.
  refuse_water_under(*grid, x, y, allow_water, "Ground units", true);
  block["center_surface_name"] = surface_name(grid->get_surface_type(x, y));
  auto slope = check_slope(map, x, y, footprint_m, threshold_deg);
  // The centre is known to be on the grid here, so this means a sample fell outside it or the
  // footprint is not positive. The verdict stays "skipped" but the surface name is kept.
  if (!slope) {
    block["warnings"].push_back(off_grid(map, x, y, "slope"));
    return block;
  }
  // Throws on a failed slope, so the verdict stored below can only be "pass".
  refuse_slope(*slope, threshold_deg, footprint_m, true);
  block["verdict"] = slope->verdict;
  // Rounded for the report only; the verdict was reached on the unrounded angle.
  block["slope_deg"] = pyfmt::round(slope->slope_deg, 2);
  return block;
}

Checked run_water_check(const std::string& map, double x, double y, std::string_view label, bool override_hint) {
  Checked out;
  auto grid = get_grid(map);
  if (!grid) {
    out.warnings.push_back(no_data(map));
    return out;
  }
  // Must come before the surface is read, which is allowed only for points on the grid.
  if (!grid->contains(x, y)) {
    out.warnings.push_back(off_grid(map, x, y, "water"));
    return out;
  }
  const int surface = grid->get_surface_type(x, y);
  if (!is_water_surface(surface))
    throw TerrainRefusal("Requested position (x=" + whole(x) + ", y=" + whole(y) + ") is dry land (surface type " +
                         surface_name(surface) + "). " + std::string(label) +
                         " cannot be placed there -- the mission would load and the editor would draw it, but the "
                         "hull would sit on the ground. Options: move the position onto water" +
                         override_tail(override_hint, "."));
  out.record = {{"verdict", "pass"}, {"surface", surface_name(surface)}};
  return out;
}

Checked run_terrain_check(const std::string& map, double x, double y, double footprint_m, double slope_threshold_deg,
                          bool allow_water, std::string_view units_word, bool override_hint) {
  Checked out;
  auto grid = get_grid(map);
  if (!grid) {
    out.warnings.push_back(no_data(map));
    return out;
  }
  // The slope comes first because its empty answer also covers a centre off the grid, and that has
  // to be ruled out before refuse_water_under reads the surface.
  auto slope = check_slope(map, x, y, footprint_m, slope_threshold_deg);
  if (!slope) {
    out.warnings.push_back(off_grid(map, x, y, "terrain"));
    return out;
  }
  refuse_water_under(*grid, x, y, allow_water, units_word, override_hint);
  refuse_slope(*slope, slope_threshold_deg, footprint_m, override_hint);
  // Reached only when neither refusal threw; on the skipped paths above the record stays null,
  // which is how callers tell "skipped" from "pass".
  out.record = {{"verdict", slope->verdict}, {"slope_deg", pyfmt::round(slope->slope_deg, 2)}};
  return out;
}

Checked check_hulls_on_water(const std::string& map, const std::vector<std::tuple<std::string, double, double>>& hulls,
                             std::string_view label) {
  Checked out;
  for (const auto& [name, x, y] : hulls) {
    // The first hull on dry land throws out of the loop, so later hulls are not checked and the
    // refusal names that hull.
    Checked one = run_water_check(map, x, y, std::string(label) + " (" + name + ")");
    // Keeps the first record that is not null, so a skipped hull ahead of a checked one does not
    // hide the result.
    if (out.record.is_null() && !one.record.is_null()) out.record = one.record;
    // Compared by full text: three hulls on a map without a grid give the same warning three
    // times, and one is kept.
    for (std::string& w : one.warnings)
      if (std::find(out.warnings.begin(), out.warnings.end(), w) == out.warnings.end())
        out.warnings.push_back(std::move(w));
  }
  return out;
}

std::pair<json, std::vector<std::string>> unit_structures(
    const std::string&, const std::vector<std::tuple<std::string, double, double>>&) {
  // No structures data is installed with the terrain grids this build reads.
  return {nullptr, {}};
}

void add_unit_structures(json& block, const std::string& map,
                         const std::vector<std::tuple<std::string, double, double>>& units) {
  // Assigning by key would turn a null JSON value into an object, so a null block has to leave
  // here first.
  if (block.is_null()) return;
  auto [structures, warnings] = unit_structures(map, units);
  block["structures"] = structures;
  // Appends to the warnings already in the block, so the terrain checks' own warnings stay ahead
  // of these.
  for (std::string& w : warnings) block["warnings"].push_back(std::move(w));
}

}  // namespace wendral::terrain_checks
