// The terrain checks of a placement: the slope round its footprint, water under ground units, dry land under a
// hull, map structures under its units and footprint, and the one terrain block every ground placement reports.
// A check that cannot run (no pack for the map, a point off the grid) is skipped with a warning saying why.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/terrain/terrain_data.h"

namespace wendral::terrain_data {

using json = nlohmann::ordered_json;

// A unit of a placement: its name as reported, and its map x and y.
using PlacedUnit = std::tuple<std::string, double, double>;

inline constexpr std::string_view OLDER_PACK_NOTE =
    "(This map's terrain pack predates per-unit structure data, so this checks 100 m cells only; reinstall it in "
    "the Terrain Manager for the per-unit check.)";

// The units standing in, against or on a map structure: null without the map's structures file (or terrain
// data), else one entry per flagged unit; and the one warning naming them (none when no unit is flagged).
std::pair<json, std::vector<std::string>> unit_structures(const std::string& theater_name,
                                                          const std::vector<PlacedUnit>& units);
// The structure counts of every cell the footprint covers; null without terrain data or a scenery sidecar, or
// when the centre is off the grid.
json scenery_footprint_survey(const std::string& theater_name, double x, double y, double footprint_m);
// The centre-cell obstruction warning: empty, or one warning when the centre cell holds structures.
std::vector<std::string> _scenery_obstruction_warnings(const std::string& theater_name, double x, double y,
                                                       double footprint_m = 0.0, bool older_pack_note = false);
// Adds the per-unit structure check (`structures` and its warning) to a terrain block; a null block stays null.
void add_unit_structures(json& block, const std::string& theater_name, const std::vector<PlacedUnit>& units);

// The nine-point slope record round a centre. Refuses a footprint of 0 or less; the grid's errors (not
// installed, a damaged file, a centre off the grid) pass on.
json check_slope(const std::string& theater_name, double center_x, double center_y, double footprint_m,
                 double slope_threshold_deg = 10.0);

// The checks' sentences: a hull on dry land (the surface's shown name), ground units over water (a surface code),
// and a type that may swim or float standing on water.
std::string ashore_refusal(double x, double y, const std::string& surface, std::string_view label, bool override_hint);
std::string afloat_refusal(double x, double y, int surface, std::string_view units_word, bool override_hint);
std::string afloat_allowed_warning(double x, double y, int surface);

// A check's record (null when the check was skipped) and its warnings.
struct CheckOutcome {
  json record;
  std::vector<std::string> warnings;
};
// Ground placement: refuses a centre on water (unless the type may be there) and a slope over the threshold.
CheckOutcome run_pack_check(const std::string& theater_name, double x, double y, double footprint_m,
                            double slope_threshold_deg = 10.0, bool allow_water = false,
                            std::string_view units_word = "Ground units", bool override_hint = true,
                            bool scenery_warning = true, bool older_pack_note = false);
// Ship placement: refuses a point on dry land.
CheckOutcome run_water_check(const std::string& theater_name, double x, double y, std::string_view label = "Ships",
                             bool override_hint = true);
// The water check of every hull under the label "<label> (<hull name>)": refuses at the first hull ashore;
// else the first hull's pass record (null when every hull was skipped) and each distinct warning once.
// Each hull is checked by `check` when given (its position and label), else by run_water_check.
using HullCheck = std::function<CheckOutcome(double x, double y, std::string_view label)>;
CheckOutcome check_hulls_on_water(const std::string& theater_name, const std::vector<PlacedUnit>& positions,
                                  std::string_view label = "Ships", const HullCheck& check = {});

// The terrain block {verdict, slope_deg, center_surface_name, scenery, warnings}: "pass" or "skipped"; a slope or
// surface that fails is refused instead, water naming what was refused as `units_word`. With per_unit_structures
// the caller completes it with add_unit_structures once its units exist.
json placement_terrain_block(const std::string& theater_name, double x, double y, double footprint_m,
                             double slope_threshold_deg, bool allow_water = false, bool per_unit_structures = false,
                             std::string_view units_word = "Ground units");

}  // namespace wendral::terrain_data
