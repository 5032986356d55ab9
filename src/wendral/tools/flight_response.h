// The answer of every task flight tool: what was made and what was applied on the caller's behalf
// (crew, fuel, stores, speeds above the airframe's maximum, an airfield that changed side).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"

namespace wendral::flight_common {

using json = nlohmann::ordered_json;

// The flight response, built once the flight, its route, stores and any airfield claim are in place.
json _flight_summary(const kestrix::Group& fg, std::string_view start_mode, kestrix::Mission& m,
                     const std::optional<std::vector<std::int64_t>>& triggers_added = std::nullopt,
                     const std::optional<json>& extra = std::nullopt,
                     const std::optional<json>& airbase_claimed = std::nullopt);

// The lead's stores by pylon, with the one warning of a flight that carries nothing (unless unarmed by choice).
json _loadout_report(const kestrix::Group& fg, bool deliberately_unarmed = false);

// The lead's fuel and why it carries that much.
json _fuel_report(const kestrix::Group& fg);

}  // namespace wendral::flight_common
