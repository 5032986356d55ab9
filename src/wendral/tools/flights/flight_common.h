// The flight rules that need a tool family's lookups: the own-side pad check by group id, and the answer of
// every task flight tool (what was made and what was applied on the caller's behalf).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"

namespace wendral::flight_common {

using json = nlohmann::ordered_json;

// Refuses a pad group of another side than the flight's; a group id the mission does not hold is
// NotInMission. `verb` is "start from" or "land on", `nothing` the calling tool's closing sentence.
void refuse_other_sides_pad(const kestrix::Mission& mission, std::int64_t pad_group_id,
                            std::string_view flight_coalition, std::string_view verb, std::string_view nothing);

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
