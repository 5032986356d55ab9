// The placement checks over a map's terrain grid, scenery sidecar and structures file.
#include "wendral/terrain/placement_checks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "wendral/terrain/scenery_grid.h"
#include "wendral/terrain/structure_index.h"
#include "wendral/terrain/terrain_grid.h"
#include "wendral/text/pyfmt.h"

namespace wendral::terrain_data {

namespace {

// Decides from a map's elevation, surface, scenery and structure data whether something may stand
// at a point. A check ends in one of three ways: a record with warnings, a null record with a
// warning saying why it was skipped, or a thrown TerrainValueError that refuses the placement. For
// ground units, placement_terrain_block runs run_pack_check, which builds on check_slope, and then
// adds the scenery survey. Ships go through run_water_check, hull by hull in check_hulls_on_water.
// The map data is fetched by map name in each check, and no state is held here between calls.
constexpr int COMPASS_BEARINGS[] = {0, 45, 90, 135, 180, 225, 270, 315};
// Radians in one degree: a bearing is multiplied by it before cos and sin, and the result of atan
// is divided by it to get degrees back.
constexpr double DEGREE = std::numbers::pi / 180.0;

// Rounds for the sentences only; the checks work on the coordinates as given.
std::string whole(double v) { return fixed(v, 0); }
std::string position(double x, double y) { return "Position (x=" + whole(x) + ", y=" + whole(y) + ")"; }

std::string off_grid_skip(const std::string& name, double x, double y, std::string_view what) {
  return position(x, y) + " is outside the " + name + " terrain data grid; " + std::string(what) +
         " check skipped.";
}

std::string damaged_skip(const std::string& name, const std::exception& e, std::string_view what) {
  return "The " + name + " terrain data grid could not be read (" + e.what() + "); " + std::string(what) +
         " check skipped.";
}

// The exception's own text is the fallback for when terrain_data_message has no sentence for this
// map.
std::string not_installed_skip(const std::string& name, const std::exception& e) {
  return terrain_data_message(name).value_or(e.what());
}

// Supplies the full stop in both cases, so the sentence it is added to must end without one.
std::string override_tail(bool hint) { return hint ? ", or pass terrain_check=false to override." : "."; }

json warnings_json(const std::vector<std::string>& w) { return json(w); }

}  // namespace

std::string ashore_refusal(double x, double y, const std::string& surface, std::string_view label,
                           bool override_hint) {
  return "Requested position (x=" + whole(x) + ", y=" + whole(y) + ") is dry land (surface type " + surface + "). " +
         std::string(label) +
         " cannot be placed there -- the mission would load and the editor would draw it, but the hull would sit on "
         "the ground. Options: move the position onto water" +
         override_tail(override_hint);
}

// The surface must be one of the two water codes, since whatever is not SURFACE_WATER is worded as
// shallow water. run_pack_check asks is_water_surface before it calls this.
std::string afloat_refusal(double x, double y, int surface, std::string_view units_word, bool override_hint) {
  return "Requested position (x=" + whole(x) + ", y=" + whole(y) + ") is over " +
         (surface == SURFACE_WATER ? "open water" : "shallow water") + " (surface type " + *surface_name(surface) +
         "). " + std::string(units_word) +
         " cannot be placed there -- the mission would load and the units would do nothing. Options: move the "
         "position onto land (find_land_near will suggest one)" +
         override_tail(override_hint);
}

std::string afloat_allowed_warning(double x, double y, int surface) {
  std::string name = *surface_name(surface);
  // A name such as SHALLOW_WATER is shown as "shallow water".
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c == '_' ? ' ' : static_cast<char>(std::tolower(c)); });
  return position(x, y) + " is " + name +
         ", and this type may be there: DCS lets it swim or float. No slope verdict -- the surface is water. Whether "
         "it can MOVE from here is the sim's answer, not ours.";
}

// Asks the index for one flagged structure per unit, and builds the JSON entries and the warning's
// list in the same loop, so both name the same units in the same order.
std::pair<json, std::vector<std::string>> unit_structures(const std::string& theater_name,
                                                          const std::vector<PlacedUnit>& units) {
  std::shared_ptr<const StructureIndex> index;
  try {
    index = get_structure_index(theater_name);
  } catch (const TerrainNotInstalled&) {
    return {nullptr, {}};
  }
  if (!index) return {nullptr, {}};
  json entries = json::array();
  std::string items;
  for (const auto& [unit, x, y] : units) {
    auto found = index->nearest_flagging(x, y, STRUCTURE_ALLOWANCE_M, STRUCTURE_UNMEASURED_M);
    if (!found) continue;
    // The record keeps 0.1 m and the sentence rounds that figure again: 12.34 m is recorded as
    // 12.3 and written as 12 m.
    const double d = pyfmt::round(found->distance_m, 1);
    // reach_m starts as null so that the key is present even when the structure was never
    // measured.
    json entry = {{"unit", unit}, {"type", found->type}, {"distance_m", d}, {"reach_m", nullptr}};
    if (!items.empty()) items += ", ";
    // The bracket opened here is closed by whichever branch follows, so both branches must end
    // with one.
    items += unit + " (" + whole(d) + " m from a " + found->type;
    if (found->reach_m) {
      const double r = pyfmt::round(*found->reach_m, 1);
      entry["reach_m"] = r;
      items += ", which reaches about " + whole(r) + " m from its centre)";
    } else {
      items += ", whose size was not measured)";
    }
    entries.push_back(std::move(entry));
  }
  // An empty array means the units were looked up and none was flagged; the null returned above
  // means there was nothing to look them up in.
  if (entries.empty()) return {entries, {}};
  return {entries,
          {std::to_string(entries.size()) + " of " + std::to_string(units.size()) +
           " units stand in, against or on a map structure: " + items +
           ". ED's own missions often place units inside shelters and revetments like this on purpose; it is "
           "reported so the choice is yours. To move them, use find_clear_spot; to remove the scenery at mission "
           "start instead, use clear_scene_objects_in_zone."}};
}

// Steps outward from the point in whole cells and adds up the counts of the samples no farther
// away than the footprint. A footprint of 0 or less reads the centre cell alone.
json scenery_footprint_survey(const std::string& theater_name, double x, double y, double footprint_m) {
  std::shared_ptr<const SceneryGrid> grid;
  try {
    grid = get_scenery_grid(theater_name);
  } catch (const TerrainNotInstalled&) {
    return nullptr;
  }
  if (!grid) return nullptr;
  // The centre is tested before the footprint, so a point off the grid gives null even when the
  // footprint is not a finite number.
  const std::optional<int> centre = grid->structure_count(x, y);
  if (!centre) return nullptr;
  if (!std::isfinite(footprint_m))
    throw TerrainValueError("footprint_m must be a finite number, got " + pyfmt::repr(footprint_m));
  const double res = grid->resolution_m;
  const double reach = std::max(footprint_m, 0.0);
  // Rounded up so that no cell within reach is missed; the distance test in the loop drops the
  // surplus. With 100 m cells and a 250 m footprint r is 3, yet offset (3, 0) at 300 m is not
  // counted.
  const auto r = footprint_m == 0 ? std::int64_t{0} : static_cast<std::int64_t>(std::ceil(reach / res));
  // Offsets whose sample point lies beyond the grid read nothing; the walk starts and ends at the grid's edges.
  auto span = [r, res](double at, double lo, double hi) {
    // Without this limit a huge footprint would walk offsets far beyond the map. For a point at
    // 150 on a grid from 0 to 1000 with 100 m cells and r = 50, leaving the tolerance out, the
    // walk runs from -3 to 10 instead of -50 to 50. The extra step at each end allows for
    // rounding, and structure_count settles which samples are really on the grid.
    const double first = std::max(static_cast<double>(-r), std::floor((lo - EDGE_TOLERANCE_M - at) / res) - 1);
    const double last = std::min(static_cast<double>(r), std::ceil((hi + EDGE_TOLERANCE_M - at) / res) + 1);
    return std::make_pair(static_cast<std::int64_t>(first), static_cast<std::int64_t>(last));
  };
  const auto [dx0, dx1] = span(x, grid->xmin, static_cast<double>(grid->xmax));
  const auto [dy0, dy1] = span(y, grid->ymin, static_cast<double>(grid->ymax));
  std::int64_t total = 0, occupied = 0, sampled = 0;
  std::optional<double> nearest;
  for (std::int64_t dx = dx0; dx <= dx1; ++dx) {
    for (std::int64_t dy = dy0; dy <= dy1; ++dy) {
      // Keeps the samples to a circle: with 100 m cells and a 250 m footprint, offset (2, 1) at
      // 223.6 m is counted and (2, 2) at 282.8 m is not.
      const double d = std::hypot(static_cast<double>(dx), static_cast<double>(dy)) * res;
      if (d > reach) continue;
      const std::optional<int> n = grid->structure_count(x + dx * res, y + dy * res);
      // A sample off the grid is left out of cells_sampled too, so that figure shows how much of
      // the footprint had data.
      if (!n) continue;
      ++sampled;
      if (*n > 0) {
        total += *n;
        ++occupied;
        // This is the distance to a sample point, not to a building, so it moves in cell steps and
        // is 0 when the centre cell itself holds structures.
        if (!nearest || d < *nearest) nearest = d;
      }
    }
  }
  return {{"center_cell_structures", *centre},
          {"structures_in_footprint", total},
          {"occupied_cells", occupied},
          {"cells_sampled", sampled},
          {"nearest_structure_m", nearest ? json(pyfmt::round(*nearest, 1)) : json(nullptr)},
          {"footprint_m", pyfmt::round(footprint_m, 1)},
          {"radius_cells", r}};
}

// Only the centre cell decides whether there is a warning. The footprint can add figures to it but
// never raises one by itself, so structures in neighbouring cells alone give an empty result.
std::vector<std::string> _scenery_obstruction_warnings(const std::string& theater_name, double x, double y,
                                                       double footprint_m, bool older_pack_note) {
  std::shared_ptr<const SceneryGrid> grid;
  try {
    grid = get_scenery_grid(theater_name);
  } catch (const TerrainNotInstalled&) {
    return {};
  }
  if (!grid) return {};
  const std::optional<int> count = grid->structure_count(x, y);
  if (!count || *count == 0) return {};
  const std::string n = std::to_string(*count);
  const std::string detail =
      scenery_level(*count) == "heavy"
          ? "is in a built-up area (" + n +
                " map structures within 100 m). Ground units here will be among buildings, and vehicles may "
                "struggle to manoeuvre or find line of sight."
          : "has " + n +
                " map structure(s) within 100 m -- typically a hangar, shelter or adjacent building. This is normal "
                "at airfields and is often exactly where a unit belongs; it is reported so the choice is yours, not "
                "because anything is wrong.";
  std::string figures;
  // The survey fetches the grid again and can return null, hence the test below. The keys read
  // from it must match those scenery_footprint_survey writes.
  const json survey = scenery_footprint_survey(theater_name, x, y, footprint_m);
  // The footprint sentence is added only when it says more than the centre cell did: the walk must
  // have gone past that cell and found further structures.
  if (!survey.is_null() && survey["radius_cells"].get<std::int64_t>() != 0 &&
      survey["structures_in_footprint"].get<std::int64_t>() > survey["center_cell_structures"].get<std::int64_t>())
    figures = " Across the whole " + whole(survey["footprint_m"].get<double>()) + " m footprint there are " +
              std::to_string(survey["structures_in_footprint"].get<std::int64_t>()) + " map structures in " +
              std::to_string(survey["occupied_cells"].get<std::int64_t>()) + " cells.";
  std::string warning = position(x, y) + " " + detail + figures +
                        " To move it, use find_clear_spot; to remove the scenery at mission start instead, use "
                        "clear_scene_objects_in_zone.";
  if (older_pack_note) warning += " " + std::string(OLDER_PACK_NOTE);
  return {warning};
}

// Meant to be called once per block, when the units have their final positions: it replaces
// `structures` but appends to `warnings`, so a second call would repeat the warning.
void add_unit_structures(json& block, const std::string& theater_name, const std::vector<PlacedUnit>& units) {
  if (block.is_null()) return;
  auto [structures, warnings] = unit_structures(theater_name, units);
  // Works on a copy of the warnings already there, so the earlier ones keep their place ahead of
  // the structure warning; a missing or non-array value starts a new list.
  json all = block.contains("warnings") && block["warnings"].is_array() ? block["warnings"] : json::array();
  for (std::string& w : warnings) all.push_back(std::move(w));
  block["structures"] = std::move(structures);
  block["warnings"] = std::move(all);
}

// Compares the centre's elevation with eight points on a circle whose radius is footprint_m, and
// takes the steepest rise or fall as the slope. Water gives a warning here, not a refusal;
// run_pack_check decides what water means for the placement.
json check_slope(const std::string& theater_name, double center_x, double center_y, double footprint_m,
                 double slope_threshold_deg) {
  // Written as a negated comparison so that NaN is refused as well; footprint_m is the divisor of
  // the slope below.
  if (!(footprint_m > 0)) throw TerrainValueError("footprint_m must be > 0, got " + pyfmt::repr(footprint_m));
  auto grid = get_grid(theater_name);
  const double e0 = grid->get_elevation(center_x, center_y);
  const int s0 = grid->get_surface_type(center_x, center_y);
  std::vector<std::string> warnings;
  const std::string centre = "Center position (x=" + whole(center_x) + ", y=" + whole(center_y) + ")";
  // run_pack_check finds this warning by the words "Ground units cannot be placed here" and drops
  // it for types allowed on water, so the two texts must change together.
  if (s0 == SURFACE_WATER)
    warnings.push_back(centre + " is over open water (surface type WATER). Ground units cannot be placed here.");
  else if (s0 == SURFACE_SHALLOW_WATER)
    warnings.push_back(centre + " is over shallow water (surface type SHALLOW_WATER).");
  json samples = json::array();
  double max_delta = 0;
  for (int b : COMPASS_BEARINGS) {
    const double theta = b * DEGREE;
    // Bearing 0 points along +x and 90 along +y.
    const double px = center_x + footprint_m * std::cos(theta), py = center_y + footprint_m * std::sin(theta);
    double e;
    try {
      e = grid->get_elevation(px, py);
    } catch (const OutOfGridError&) {
      // Standing in the centre's elevation makes the difference 0, so a point off the grid can't
      // steepen the slope; the warning tells the reader that this side went unmeasured.
      e = e0;
      warnings.push_back("Perimeter point at bearing " + std::to_string(b) + "deg (x=" + whole(px) +
                         ", y=" + whole(py) +
                         ") is outside the terrain data grid -- slope at this bearing could not be measured.");
    }
    max_delta = std::max(max_delta, std::abs(e - e0));
    samples.push_back({{"bearing_deg", b}, {"elevation_m", e}, {"delta_from_center_m", e - e0}});
  }
  // A 10 m difference over a 100 m footprint gives atan(0.1), about 5.71 degrees. The verdict
  // compares the unrounded angle, so 10.004 fails a threshold of 10 although slope_deg shows 10.0.
  const double slope = std::atan(max_delta / footprint_m) / DEGREE;
  return {{"verdict", slope <= slope_threshold_deg ? "pass" : "fail"},
          {"slope_deg", pyfmt::round(slope, 2)},
          {"max_delta_m", pyfmt::round(max_delta, 2)},
          {"center_elevation_m", pyfmt::round(e0, 2)},
          {"center_surface_type", s0},
          {"center_surface_name", shown_surface_name(s0)},
          {"footprint_m", footprint_m},
          {"threshold_deg", slope_threshold_deg},
          {"samples", samples},
          {"warnings", warnings_json(warnings)}};
}

CheckOutcome run_pack_check(const std::string& theater_name, double x, double y, double footprint_m,
                            double slope_threshold_deg, bool allow_water, std::string_view units_word,
                            bool override_hint, bool scenery_warning, bool older_pack_note) {
  std::vector<std::string> w;
  // Collected before the slope check so that a skipped slope check can still report the scenery. A
  // refusal throws and these warnings go with it.
  if (scenery_warning) w = _scenery_obstruction_warnings(theater_name, x, y, footprint_m, older_pack_note);
  // Puts the reason for the skip first and the scenery warnings after it, with a null record.
  auto skipped = [&w](std::string why) {
    CheckOutcome out{nullptr, {std::move(why)}};
    out.warnings.insert(out.warnings.end(), w.begin(), w.end());
    return out;
  };
  json record;
  try {
    record = check_slope(theater_name, x, y, footprint_m, slope_threshold_deg);
  } catch (const TerrainNotInstalled& e) {
    return skipped(not_installed_skip(theater_name, e));
  } catch (const OutOfGridError&) {
    return skipped(off_grid_skip(theater_name, x, y, "slope"));
  } catch (const DamagedGridFile& e) {
    return skipped(damaged_skip(theater_name, e, "slope"));
  }
  const int s = record["center_surface_type"].get<int>();
  // On water the slope says nothing about an allowed type, so a failed verdict is overwritten with
  // a pass and the angle is cleared.
  if (is_water_surface(s) && allow_water) {
    json kept = json::array();
    // Only the open-water warning carries this phrase; the shallow-water and perimeter warnings
    // are kept.
    for (const json& text : record["warnings"])
      if (text.get<std::string>().find("Ground units cannot be placed here") == std::string::npos)
        kept.push_back(text);
    kept.push_back(afloat_allowed_warning(x, y, s));
    record["verdict"] = "pass";
    record["slope_deg"] = nullptr;
    record["warnings"] = std::move(kept);
    return {record, w};
  }
  // Water is tested before the slope, so a point that fails both is refused for the water.
  if (is_water_surface(s)) throw TerrainValueError(afloat_refusal(x, y, s, units_word, override_hint));
  if (record["verdict"] == "fail")
    throw TerrainValueError(
        "Terrain slope at requested position is " + fixed(record["slope_deg"].get<double>(), 1) +
        "\u00b0, exceeding threshold " + whole(slope_threshold_deg) + "\u00b0. Max elevation delta " +
        fixed(record["max_delta_m"].get<double>(), 1) + "m over " + whole(footprint_m) + "m footprint. " +
        (override_hint ? "Options: move position to flatter terrain, raise slope_threshold_deg, or pass "
                         "terrain_check=false to override."
                       : "Move the position to flatter terrain."));
  return {record, w};
}

CheckOutcome run_water_check(const std::string& theater_name, double x, double y, std::string_view label,
                             bool override_hint) {
  std::optional<int> s;
  try {
    s = classify_xy(theater_name, x, y);
  } catch (const TerrainNotInstalled& e) {
    return {nullptr, {not_installed_skip(theater_name, e)}};
  } catch (const DamagedGridFile& e) {
    return {nullptr, {damaged_skip(theater_name, e, "water")}};
  } catch (const TerrainValueError&) {
    // Treated like a point without a surface, so it ends in the off-grid skip below.
    s.reset();
  }
  if (!s) return {nullptr, {off_grid_skip(theater_name, x, y, "water")}};
  const std::string name = shown_surface_name(*s);
  // The refusal is thrown outside the try block; inside it, the TerrainValueError handler would
  // turn it into a skip.
  if (!is_water_surface(s)) throw TerrainValueError(ashore_refusal(x, y, name, label, override_hint));
  return {{{"verdict", "pass"}, {"surface", name}, {"warnings", json::array()}}, {}};
}

CheckOutcome check_hulls_on_water(const std::string& theater_name, const std::vector<PlacedUnit>& positions,
                                  std::string_view label, const HullCheck& check) {
  CheckOutcome out{nullptr, {}};
  for (const auto& [name, x, y] : positions) {
    const std::string hull = std::string(label) + " (" + name + ")";
    CheckOutcome one = check ? check(x, y, hull) : run_water_check(theater_name, x, y, hull);
    // A reason shared by all hulls, such as a map that is not installed, is listed once, while
    // off-grid reasons differ by position and are each kept.
    for (std::string& w : one.warnings)
      if (std::find(out.warnings.begin(), out.warnings.end(), w) == out.warnings.end())
        out.warnings.push_back(std::move(w));
    // Skipped hulls leave the record null, so the first hull that was really checked fills it.
    if (out.record.is_null()) out.record = std::move(one.record);
  }
  return out;
}

json placement_terrain_block(const std::string& theater_name, double x, double y, double footprint_m,
                             double slope_threshold_deg, bool allow_water, bool per_unit_structures,
                             std::string_view units_word) {
  bool per_unit = false;
  if (per_unit_structures) {
    try {
      // Only the index's presence matters here; the units are checked later by
      // add_unit_structures.
      per_unit = get_structure_index(theater_name) != nullptr;
    } catch (const TerrainNotInstalled&) {
      per_unit = false;
    }
  }
  // The centre-cell warning is left out when the per-unit check will replace it. When that check
  // was asked for but the map has no structure index, the warning stays and carries the older-pack
  // note.
  CheckOutcome checked = run_pack_check(theater_name, x, y, footprint_m, slope_threshold_deg, allow_water,
                                           units_word, true, !per_unit, per_unit_structures && !per_unit);
  // Runs after the pack check, so a refused placement never reaches it, while a skipped one still
  // reports its scenery.
  json scenery = scenery_footprint_survey(theater_name, x, y, footprint_m);
  if (checked.record.is_null())
    return {{"verdict", "skipped"},
            {"slope_deg", nullptr},
            {"center_surface_name", nullptr},
            {"scenery", scenery},
            {"warnings", warnings_json(checked.warnings)}};
  // The slope record's own warnings come first, then the scenery ones.
  json warnings = checked.record["warnings"];
  for (const std::string& w : checked.warnings) warnings.push_back(w);
  return {{"verdict", checked.record["verdict"]},
          {"slope_deg", checked.record["slope_deg"]},
          {"center_surface_name", checked.record["center_surface_name"]},
          {"scenery", scenery},
          {"warnings", warnings}};
}

}  // namespace wendral::terrain_data
