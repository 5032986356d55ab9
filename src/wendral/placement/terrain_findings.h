// What a caller-set altitude of a flying waypoint means against the ground: below it is corrected,
// inside the AI terrain margin is advised, and a human-led flight's waypoint above it is reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/value.h"

namespace wendral::flight_common {

inline constexpr double TERRAIN_CLEARANCE_M = 100.0;
inline constexpr double HUMAN_CLEARANCE_M = 0.0;
inline constexpr double LANDING_CLEARANCE_M = 0.0;
inline constexpr double AI_TERRAIN_MARGIN_M = 305.0;
inline constexpr double AI_TERRAIN_MARGIN_HELICOPTER_M = 152.0;

// True for the waypoint types on which the aircraft is on the ground (take-offs and "Land").
bool on_the_ground_type(std::string_view type);

// The findings: the corrected altitude with its correction record, or an advisory, or nothing.
struct TerrainFindings {
  std::optional<double> corrected_altitude;
  std::optional<nlohmann::ordered_json> correction;
  std::optional<nlohmann::ordered_json> advisory;
};

struct FindingOptions {
  std::optional<double> clearance_m;
  bool advise_margin = true;
  bool landing = false;
  bool human = false;
  // False when the caller named no altitude and the waypoint took the editor's default.
  bool asked = true;
};

TerrainFindings _terrain_findings_at(kestrix::Mission& mission, std::string_view cat, std::int64_t index,
                                     double altitude_m, std::string_view name, double x, double y,
                                     const std::optional<std::string>& wp_type,
                                     const std::optional<std::string>& alt_type, const FindingOptions& options = {});

// For an ordinary flying waypoint `mp` (its x, y, type and alt_type are read); `human` = human_led(flight).
TerrainFindings terrain_altitude_findings(kestrix::Mission& mission, const kestrix::Table& mp, std::string_view cat,
                                          std::int64_t index, std::optional<double> altitude_m,
                                          std::string_view name = "", bool human = false, bool asked = true);
// For a waypoint at which the aircraft lands: no clearance, no margin advice.
TerrainFindings landing_altitude_findings(kestrix::Mission& mission, const kestrix::Table& mp, std::string_view cat,
                                          std::int64_t index, std::optional<double> altitude_m,
                                          std::string_view name = "");

}  // namespace wendral::flight_common
