// The airframe's maximum, the editor's cruise speed, and the default speed of a new flying waypoint with
// a note that says where it came from and whether a maximum bounded it.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"

namespace wendral::flight_common {

using json = nlohmann::ordered_json;

// The fraction of the airframe maximum used as a default and as the value a too-fast default is lowered to.
inline constexpr double CRUISE_FRACTION_OF_MAX = 0.8;
inline constexpr double CATEGORY_DEFAULT_HELICOPTER_KMH = 200.0;
inline constexpr double CATEGORY_DEFAULT_OTHER_KMH = 600.0;

// True when a speed in km/h is above the airframe's maximum in km/h. A speed stored in m/s and read back
// times 3.6 can come out a hair above the very value it was written from (240 / 3.6 * 3.6 > 240), so a
// difference below a billionth of the maximum is no excess.
bool exceeds_maximum(double speed_kmh, double max_kmh);

// The editor's cruise speed record for the flight's airframe (speed_ms null when its rule gives none), or
// none when it cannot be asked at all.
std::optional<json> ed_cruise_note(const kestrix::Group& flight);
// The editor's cruise speed in km/h, or none (never 0).
std::optional<double> ed_cruise_kmh(const kestrix::Group& flight);
// The game's maximum speed of a type id in km/h, or none; no other value stands in for it.
std::optional<double> airframe_max_kmh(std::string_view type_id);

// The speed (km/h) past which nothing in DCS moves: twice the fastest maximum of the game's airframe table
// (community mods' rows included), or FASTEST_KNOWN_FALLBACK_KMH twice when the table holds none.
inline constexpr double FASTEST_KNOWN_FALLBACK_KMH = 3000.0;
double unreachable_speed_kmh();
// Refuses (PlacementRefusal) a speed given in km/h under `field` (its text as the caller wrote it, `shown`, when
// given in another unit) that no vehicle, ship or aircraft reaches: beyond unreachable_speed_kmh either way. The
// sentence ends "Nothing was changed.". No speed passes.
void refuse_unreachable_speed(std::optional<double> kmh, std::string_view field,
                              std::optional<double> shown = std::nullopt);

// The speed (km/h, unrounded, never absent) for a new flying waypoint the caller gave no speed, and its
// provenance note. A stored speed that is not a finite number is passed over.
std::pair<double, json> default_route_speed_kmh(const kestrix::Group& flight, std::string_view cat,
                                                bool air_start = false);

// The flight response's cruise provenance, relabelled "corrected" when a default was corrected.
std::optional<json> _reconcile_cruise_provenance(const std::optional<json>& cruise, const std::optional<json>& corrections);

// The sentence of a default speed this system lowered to CRUISE_FRACTION_OF_MAX of the maximum.
std::string lowered_default_why(double was_kmh, std::string_view airframe, double max_kmh, std::string_view taken_from,
                                double now_kmh);

}  // namespace wendral::flight_common
