// Disclosure of speeds against the airframe's maximum: a speed is never refused or changed for it,
// only reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"

namespace wendral::flight_common {

using json = nlohmann::ordered_json;

// "speed_above_airframe_maximum": the short form without a waypoint index, the long form with one;
// none when the speed is not above the maximum, there is no maximum, or the speed is not a finite number.
std::optional<json> _speed_over_max_record(const kestrix::Group& flight, double speed_kmh,
                                           std::optional<std::int64_t> waypoint_index = std::nullopt,
                                           std::optional<std::string> waypoint_name = std::nullopt,
                                           std::string_view source = "caller");

// "speed_maximum_not_verifiable" for caller-set speeds on an airframe without a declared maximum, or none.
std::optional<json> _speed_unverifiable_record(const kestrix::Group& flight,
                                               const std::vector<std::int64_t>& waypoint_indexes);

// "speed_maximum_not_held" for caller-set speeds of a group of category "ship" or "vehicle", or none.
std::optional<json> _ground_speed_not_held_record(std::string_view group_category,
                                                  const std::vector<std::int64_t>& waypoint_indexes);

// Every flying waypoint of the finished route above the airframe's maximum (long form, source "route"),
// in route order. A stored speed that is not a finite number is not compared: it gets a
// "speed_not_finite" record saying so.
json _speeds_above_airframe_maximum(const kestrix::Group& flight);

}  // namespace wendral::flight_common
