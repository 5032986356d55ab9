// The group builders' view of the terrain checks: the pack's answer first, then the shipped shoreline's.
#include "wendral/mission/maps/terrain_checks.h"

#include <algorithm>
#include <cmath>

#include "wendral/mission/maps/shoreline.h"
#include "wendral/text/pyfmt.h"

namespace wendral::terrain_checks {
namespace {

// The surface shown for a point the shoreline reads.
constexpr const char* SHORE_LAND = "LAND";

// The pack's own water-or-land answer, or nothing where it holds none.
std::optional<bool> pack_water(const TerrainGrid* grid, double x, double y) {
  // A null grid stands for a map with no pack as well as one whose grid could not be read: both
  // give no answer, so that the caller can turn to the shoreline.
  if (!grid) return std::nullopt;
  try {
    if (!grid->contains(x, y)) return std::nullopt;
    return is_water_surface(grid->get_surface_type(x, y));
  } catch (const std::exception&) {
    // A failed read counts as no answer, never as land: a false here would stop MapWater::read
    // from asking the shoreline.
    return std::nullopt;
  }
}

// The shoreline's refusal of units on water at a point of the map's shoreline `line`: the pack's sentence, and
// within RECLAIMED_LAND_M of the shore what the shoreline cannot know.
std::string afloat_by_shoreline(const shoreline::Shoreline* line, double x, double y, std::string_view units_word,
                                bool override_hint) {
  const std::string refusal =
      terrain_data::afloat_refusal(x, y, terrain_data::SURFACE_WATER, units_word, override_hint);
  // This search reaches 10,000 m, further than the margins that make a point doubtful. A point
  // 3,000 m off a sea's shore is past the 500 m margin and so refused, but its refusal carries the
  // sentence on reclaimed land; at 12,000 m from any shore it gets the plain refusal.
  const std::optional<double> shore = line ? line->distance_to_shore(x, y, RECLAIMED_LAND_M) : std::nullopt;
  if (!shore) return refusal;
  return refusal + " It lies " + pyfmt::format_f(*shore, 0) +
         " m from the shore of the map's shipped shoreline, and the shoreline predates land reclaimed since "
         "(artificial islands, new ports)" +
         (override_hint ? ": where the game's map holds land there, pass terrain_check=false to place it anyway."
                        : ".");
}

// The shoreline's part of a ground placement the pack left unchecked, from the shoreline's `reading` of the point
// on the map's shoreline `line`: refuses units on water (unless the type may be there), warns near the shore.
void shoreline_ground_check(const shoreline::Shoreline* line, const std::optional<ShoreReading>& reading, double x,
                            double y, bool allow_water, std::string_view units_word, bool override_hint,
                            std::vector<std::string>& warnings) {
  // With no shoreline, or a point outside its area, the placement goes through without refusal or
  // warning.
  if (!reading) return;
  // The distance is tested before the side, because this near the shore the side is not to be
  // relied on: a point read as water 300 m from a sea's shore is taken with a warning even when
  // allow_water is false.
  if (reading->shore_m) {
    warnings.push_back(near_shore_warning(x, y, *reading));
    return;
  }
  if (!reading->water) return;
  if (!allow_water) throw TerrainRefusal(afloat_by_shoreline(line, x, y, units_word, override_hint));
  warnings.push_back(terrain_data::afloat_allowed_warning(x, y, terrain_data::SURFACE_WATER));
}

// The shoreline's part of a hull's placement the pack left unchecked (`out`), from the shoreline's `reading`.
Checked shoreline_water_check(const std::optional<ShoreReading>& reading, double x, double y, std::string_view label,
                              bool override_hint, Checked out) {
  if (!reading) return out;
  // The record stays null here, so the hull is taken without being reported as a pass.
  if (reading->shore_m) return {nullptr, {near_shore_warning(x, y, *reading)}};
  if (!reading->water) throw TerrainRefusal(terrain_data::ashore_refusal(x, y, SHORE_LAND, label, override_hint));
  return {{{"verdict", "pass"}, {"surface", "WATER"}, {"source", "shoreline"}, {"warnings", json::array()}}, {}};
}

// The shoreline's reading through `water` of a map whose pack is missing (so `water` reads no pack).
std::optional<ShoreReading> shore_of(const MapWater& water, double x, double y) {
  // The pack must be missing: a reading from the pack would come through the cast below without
  // its source and be taken for the shoreline's.
  const auto reading = water.read(x, y);
  if (!reading) return std::nullopt;
  return static_cast<const ShoreReading&>(*reading);
}

// read_shoreline of the map's shoreline `line` (none: nothing).
std::optional<ShoreReading> reading_of(const shoreline::Shoreline* line, double x, double y) {
  if (!line) return std::nullopt;
  const auto water = line->is_water(x, y);
  if (!water) return std::nullopt;
  ShoreReading reading{*water, std::nullopt};
  // The kind of shore decides the band. At 3,000 m from a sea's shore nothing is found and shore_m
  // stays empty, so the side stands; at 3,000 m from an inland sea's, shore_m is 3,000 and lake is
  // true, so the point is in doubt.
  if (const auto shore = line->shore_within(x, y, SEA_SHORE_MARGIN_M, LAKE_SHORE_MARGIN_M)) {
    reading.shore_m = shore->distance_m;
    reading.lake = shore->lake;
  }
  return reading;
}

}  // namespace

// Only a Refusal becomes null; an exception of another type goes on to the caller.
std::shared_ptr<const TerrainGrid> get_grid(const std::string& map) {
  try {
    return terrain_data::get_grid(map);
  } catch (const Refusal&) {
    return nullptr;
  }
}

std::optional<Slope> check_slope(const std::string& map, double x, double y, double footprint_m,
                                 double threshold_deg) {
  try {
    const json record = terrain_data::check_slope(map, x, y, footprint_m, threshold_deg);
    return Slope{record["slope_deg"].get<double>(), record["max_delta_m"].get<double>(),
                 record["verdict"].get<std::string>()};
  } catch (const terrain_data::TerrainNotInstalled&) {
    return std::nullopt;
  } catch (const terrain_data::TerrainValueError&) {
    return std::nullopt;
  }
}

std::optional<ShoreReading> read_shoreline(const std::string& map, double x, double y) {
  return reading_of(shoreline::of(map), x, y);
}

// Call it only for a reading whose shore_m is set; without one the text would give a distance of 0
// m. The margin it quotes follows the reading's lake flag, 500 m or 8,000 m.
std::string near_shore_warning(double x, double y, const ShoreReading& reading) {
  return "Position (x=" + pyfmt::format_f(x, 0) + ", y=" + pyfmt::format_f(y, 0) + ") is " +
         pyfmt::format_f(reading.shore_m.value_or(0), 0) + " m from the shoreline; within " +
         pyfmt::format_f(reading.margin_m(), 0) + " m of " + (reading.lake ? "an inland sea's" : "the") +
         " shore the shipped shoreline cannot tell land from water, so it was placed as asked: check it on the "
         "Mission Editor's map, or install the map's terrain pack.";
}

MapWater::MapWater(const std::string& map)
    : missing_(terrain_data::grid_missing(map)), line_(shoreline::of(map)) {
  // A grid file that is there but cannot be read leaves grid_ null while missing_ is false.
  // has_pack and pack_missing are therefore not opposites, and such a map still goes through the
  // pack's checks in refuse_ground_unit_at and refuse_hull_at.
  if (!missing_) grid_ = get_grid(map);
}

std::optional<WaterReading> MapWater::read(double x, double y) const {
  // The condition tests that there is an answer, not what it is: land (false) from the pack is
  // returned too and the shoreline is not asked.
  if (const auto answer = pack_water(grid_.get(), x, y)) {
    WaterReading pack;
    pack.water = *answer;
    // shore_m is left empty, so near_shore() is false for every pack answer.
    pack.source = SOURCE_PACK;
    return pack;
  }
  const auto reading = reading_of(line_, x, y);
  if (!reading) return std::nullopt;
  WaterReading shore;
  // Only the ShoreReading part is assigned; source keeps its default, SOURCE_SHORELINE.
  static_cast<ShoreReading&>(shore) = *reading;
  return shore;
}

std::optional<bool> MapWater::at(double x, double y, std::vector<std::string>* near_shore) const {
  const auto reading = read(x, y);
  if (!reading) return std::nullopt;
  if (reading->near_shore()) {
    if (near_shore) near_shore->push_back(near_shore_warning(x, y, *reading));
    // The caller gets the same empty result as for a point nothing covers; only the warning added
    // to near_shore tells the two apart.
    return std::nullopt;
  }
  return reading->water;
}

std::optional<bool> MapWater::pack_at(double x, double y) const { return pack_water(grid_.get(), x, y); }

std::optional<int> MapWater::pack_surface(double x, double y) const {
  if (!grid_) return std::nullopt;
  try {
    if (!grid_->contains(x, y)) return std::nullopt;
    return grid_->get_surface_type(x, y);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> may_swim_note(const MapWater& water, double x, double y) {
  const auto reading = water.read(x, y);
  if (!reading || reading->near_shore() || !reading->water) return std::nullopt;
  // The reading holds only the side, so the surface code is fetched from the pack again; where the
  // shoreline gave the answer there is none, and plain water stands in.
  return terrain_data::afloat_allowed_warning(x, y, water.pack_surface(x, y).value_or(terrain_data::SURFACE_WATER));
}

std::vector<std::optional<bool>> MapWater::pack_row(double x, const std::vector<double>& ys) const {
  // Every return gives one entry per y, empty until the grid answers it.
  std::vector<std::optional<bool>> out(ys.size());
  if (!grid_) return out;
  std::vector<int> codes(ys.size());
  try {
    grid_->surface_row(x, ys.data(), ys.size(), codes.data());
  } catch (const std::exception&) {
    // The row is read in one call, so a failure leaves all its points unanswered.
    return out;
  }
  // A negative code marks a point without an answer: codes of water, -1, land give true, empty,
  // false.
  for (std::size_t k = 0; k < ys.size(); ++k)
    if (codes[k] >= 0) out[k] = is_water_surface(codes[k]);
  return out;
}

Checked run_terrain_check(const std::string& map, double x, double y, double footprint_m, double slope_threshold_deg,
                          bool allow_water, std::string_view units_word, bool override_hint, bool scenery_warning,
                          bool older_pack_note) {
  Checked out = terrain_data::run_pack_check(map, x, y, footprint_m, slope_threshold_deg, allow_water, units_word,
                                                override_hint, scenery_warning, older_pack_note);
  // A null record means the pack left the point unchecked. The shoreline then adds only warnings
  // or throws; the record stays null, unlike in run_water_check, where open water yields a "pass"
  // record.
  if (out.record.is_null())
    shoreline_ground_check(shoreline::of(map), read_shoreline(map, x, y), x, y, allow_water, units_word,
                           override_hint, out.warnings);
  return out;
}

Checked run_water_check(const std::string& map, double x, double y, std::string_view label, bool override_hint) {
  Checked out = terrain_data::run_water_check(map, x, y, label, override_hint);
  if (!out.record.is_null()) return out;
  return shoreline_water_check(read_shoreline(map, x, y), x, y, label, override_hint, std::move(out));
}

void refuse_ground_unit_at(const MapWater& water, const std::string& map, double x, double y, double footprint_m,
                           double slope_threshold_deg, bool allow_water, std::string_view units_word,
                           bool override_hint) {
  if (!water.pack_missing()) {
    // The outcome is dropped: a refusal reaches the caller as an exception, and warnings are lost.
    run_terrain_check(map, x, y, footprint_m, slope_threshold_deg, allow_water, units_word, override_hint);
    return;
  }
  std::vector<std::string> warnings;
  shoreline_ground_check(water.shoreline(), shore_of(water, x, y), x, y, allow_water, units_word, override_hint,
                         warnings);
}

void refuse_hull_at(const MapWater& water, const std::string& map, double x, double y, std::string_view label,
                    bool override_hint) {
  if (!water.pack_missing()) {
    run_water_check(map, x, y, label, override_hint);
    return;
  }
  shoreline_water_check(shore_of(water, x, y), x, y, label, override_hint, {});
}

Checked check_hulls_on_water(const std::string& map, const std::vector<terrain_data::PlacedUnit>& positions,
                             std::string_view label) {
  // Each hull the pack's check asks about goes through this file's run_water_check, and so gets
  // the shoreline's answer where the pack has none.
  return terrain_data::check_hulls_on_water(
      map, positions, label, [&map](double x, double y, std::string_view hull) { return run_water_check(map, x, y, hull); });
}

json placement_terrain_block(const std::string& map, double x, double y, double footprint_m,
                             double slope_threshold_deg, bool allow_water, bool per_unit_structures,
                             std::string_view units_word) {
  json block = terrain_data::placement_terrain_block(map, x, y, footprint_m, slope_threshold_deg, allow_water,
                                                     per_unit_structures, units_word);
  // A block without a verdict is also returned as it is.
  if (block.value("verdict", json()) != "skipped") return block;
  std::vector<std::string> warnings;
  const std::optional<ShoreReading> reading = read_shoreline(map, x, y);
  // This can throw, in which case the caller gets no block at all.
  shoreline_ground_check(shoreline::of(map), reading, x, y, allow_water, units_word, true, warnings);
  for (std::string& w : warnings) block["warnings"].push_back(std::move(w));
  // The pack's checks were skipped; the land-or-water check ran, by the shipped shoreline.
  if (reading)
    block["land_water"] = {{"verdict", reading->shore_m ? "near_shore" : "pass"}, {"source", SOURCE_SHORELINE}};
  return block;
}

}  // namespace wendral::terrain_checks
