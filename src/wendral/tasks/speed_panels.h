// The editor's Speed and Altitude panel (Orbit, Barcap, RecoveryTanker) and the Toss attack's speed box:
// the pattern, default speed and altitude the panel writes, the edited marks, and the airframe's speed range.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"

namespace wendral::speed_panels {

using json = nlohmann::ordered_json;

inline constexpr double _ORBIT_FALLBACK_KMH = 600;
inline constexpr double _RECOVERY_TANKER_FALLBACK_KMH = 800;
inline constexpr double _ORBIT_FALLBACK_ALTITUDE_M = 4000;
inline constexpr double _RECOVERY_TANKER_FALLBACK_ALTITUDE_M = 3000;
inline constexpr double _PLANE_MIN_KMH = 200.0;

// Refuses a Race-Track Barcap on the route's last waypoint.
void _barcap_pattern(std::string_view action_id, const json& params, const kestrix::Mission* mission,
                     const std::optional<json>& group_id);
json _barcap_panel_defaults(std::string_view action_id, const json& params, const kestrix::Mission* mission,
                            const std::optional<json>& group_id, std::vector<std::string>* notes = nullptr);
json _ed_table_speeds(std::string_view action_id, const json& params, const kestrix::Mission* mission,
                      const std::optional<json>& group_id);
std::optional<double> _orbit_default_kmh(const kestrix::Mission* mission, const std::optional<json>& group_id,
                                         std::optional<double> fallback = _ORBIT_FALLBACK_KMH);
void _speed_edited_only_when_given(json& params, bool given, const std::string& mark = "speedEdited");
// (altitude in metres, or nothing; the 0-based waypoint whose ground is not known, or nothing).
std::pair<std::optional<double>, std::optional<std::int64_t>> _panel_altitude(const kestrix::Mission* mission,
                                                                              const std::optional<json>& group_id);
std::string _ground_unknown_note(std::int64_t waypoint_index, std::optional<double> written, std::string_view param);

// A speed held to the range the editor allows the group's airframe (km/h when `kmh`, else m/s).
json _airframe_speed(std::string_view name, const json& value, const kestrix::Mission* mission,
                     const std::optional<json>& group_id, bool kmh, bool toss = false);
std::string _fmt_speed(double x);

}  // namespace wendral::speed_panels
