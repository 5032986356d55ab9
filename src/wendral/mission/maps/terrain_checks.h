// The terrain checks the group builders call (surface, water, slope, structures), over the map's terrain pack.
// Where the pack holds no answer (none installed, a point off its grid) the land and water checks read the map's
// shipped shoreline instead; the slope and structure checks then answer "skipped".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wendral/terrain/placement_checks.h"
#include "wendral/terrain/terrain_grid.h"

namespace wendral::shoreline {
class Shoreline;
}

namespace wendral::terrain_checks {

using json = nlohmann::ordered_json;

// A placement refused by the terrain: a slope too steep, water under ground units, dry land under a hull.
using TerrainRefusal = terrain_data::TerrainValueError;
using TerrainGrid = terrain_data::TerrainGrid;
using Checked = terrain_data::CheckOutcome;

using terrain_data::add_unit_structures;
using terrain_data::is_water_surface;
using terrain_data::unit_structures;

// Within the shipped shoreline's own accuracy of its shore a point's side is not told: the call is taken with a
// warning. A sea's shore comes from the World Vector Shoreline, which holds 90% of its shore features within
// 500 m of their true place (2 mm at its 1:250,000 scale). An inland sea's (a lake wider than the theatre's area,
// the Caspian) comes from the CIA World Data Bank II, digitised from maps of 1:1,000,000 to 1:4,000,000, whose
// 2 mm is 8 km at the coarsest; its flat shores move by kilometres as its level rises and falls. A lake the area
// holds whole keeps the sea's band, so that the checks between small lakes stay as they were.
inline constexpr double SEA_SHORE_MARGIN_M = 500.0;
inline constexpr double LAKE_SHORE_MARGIN_M = 8000.0;
// The shoreline predates the land reclaimed from the sea since (Dubai's islands reach 5.5 km out, ports and airports
// some kilometres): a refusal of units on the shoreline's water within this much of its shore says so.
inline constexpr double RECLAIMED_LAND_M = 10000.0;

// What the shipped shoreline says of a point: water or land, and the distance to its shore when within the
// margin of that shore's kind (and that margin). Nothing for a map without a shipped shoreline or a point
// outside its area.
struct ShoreReading {
  bool water = false;
  std::optional<double> shore_m;
  bool lake = false;  // that shore is an inland sea's
  double margin_m() const { return lake ? LAKE_SHORE_MARGIN_M : SEA_SHORE_MARGIN_M; }
};
std::optional<ShoreReading> read_shoreline(const std::string& map, double x, double y);
// The warning of a point within the margin of the shoreline.
std::string near_shore_warning(double x, double y, const ShoreReading& reading);

// The sources of a land-or-water answer, by the names the terrain tools report: the terrain pack's grid (the
// game's own surface, which has no band of doubt) and the shipped shoreline.
inline constexpr const char* SOURCE_PACK = "dat";
inline constexpr const char* SOURCE_SHORELINE = "shoreline";

// The one answer to "land or water?" at a point of a map: the point's side, the source that told it, and, from
// the shoreline, the distance to the shore when the point lies within that shore's accuracy (near_shore).
struct WaterReading : ShoreReading {
  const char* source = SOURCE_SHORELINE;
  bool near_shore() const { return shore_m.has_value(); }
};

// The one reader that decides land or water on a map, for every tool that places, moves or draws by it: its
// pack's grid and shipped shoreline found once, for many points.
class MapWater {
 public:
  explicit MapWater(const std::string& map);
  // The pack's grid where it holds the point, else the shoreline's reading; nothing where neither has the point.
  std::optional<WaterReading> read(double x, double y) const;
  // read's side, or nothing within the shore's band too (when near_shore receives its warning).
  std::optional<bool> at(double x, double y, std::vector<std::string>* near_shore = nullptr) const;
  // The pack's grid alone: nothing where no pack holds the point.
  std::optional<bool> pack_at(double x, double y) const;
  // The pack's surface code at the point, nothing where no pack holds it.
  std::optional<int> pack_surface(double x, double y) const;
  // pack_at at each point (x, ys[k]), read as one row.
  std::vector<std::optional<bool>> pack_row(double x, const std::vector<double>& ys) const;
  bool has_pack() const { return grid_ != nullptr; }
  // The map's shipped shoreline, or null where none is shipped.
  const shoreline::Shoreline* shoreline() const { return line_; }
  // No grid file stands in the store for the map (grid_missing): the pack's checks refuse nothing there.
  bool pack_missing() const { return missing_; }

 private:
  std::shared_ptr<const TerrainGrid> grid_;
  bool missing_ = false;
  const shoreline::Shoreline* line_;
};

// The note of a unit of a type that may stand on water taken on water at a point, as the builders give it (the
// pack's surface, else the shoreline's water): nothing on land, within the shore's band or where nothing tells.
std::optional<std::string> may_swim_note(const MapWater& water, double x, double y);

// The pack's checks (see placement_checks.h) and, where the pack holds no answer, the shoreline's: a hull on
// land or ground units on water refused with the pack's sentence, a point near the shore taken with a warning.
Checked run_terrain_check(const std::string& map, double x, double y, double footprint_m,
                          double slope_threshold_deg = 10.0, bool allow_water = false,
                          std::string_view units_word = "Ground units", bool override_hint = true,
                          bool scenery_warning = true, bool older_pack_note = false);
Checked run_water_check(const std::string& map, double x, double y, std::string_view label = "Ships",
                        bool override_hint = true);
// The refusals of run_terrain_check and run_water_check at a point, for a check that keeps nothing else of them,
// through `water`, the map's reader found once: where no grid file stands in the store the pack's part, which
// refuses nothing then, is not asked and the shoreline is read through `water`.
void refuse_ground_unit_at(const MapWater& water, const std::string& map, double x, double y, double footprint_m,
                           double slope_threshold_deg, bool allow_water, std::string_view units_word,
                           bool override_hint);
void refuse_hull_at(const MapWater& water, const std::string& map, double x, double y, std::string_view label,
                    bool override_hint);
Checked check_hulls_on_water(const std::string& map, const std::vector<terrain_data::PlacedUnit>& positions,
                             std::string_view label = "Ships");
// The pack's placement block (placement_checks.h); where its checks are skipped, the shoreline's check of the point,
// with `land_water` beside the verdict: what the shoreline found ("pass", or "near_shore" within its band), and
// from what ("shoreline").
json placement_terrain_block(const std::string& map, double x, double y, double footprint_m,
                             double slope_threshold_deg, bool allow_water = false, bool per_unit_structures = false,
                             std::string_view units_word = "Ground units");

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
