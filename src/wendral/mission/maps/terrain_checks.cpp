// The group builders' view of the terrain checks.
#include "wendral/mission/maps/terrain_checks.h"

namespace wendral::terrain_checks {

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

}  // namespace wendral::terrain_checks
