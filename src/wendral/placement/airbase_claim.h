// Which side's ground a flight may use: a neutral airfield is claimed for the flight's side, and a flight
// starts from or lands on only its own side's ship or FARP.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kestrix/terrain.h"

namespace wendral::flight_common {

// The claim a flight of `coalition` (any written form) makes on an airfield: {airdrome_id, name,
// previous_coalition "neutral", coalition}, or none (no airfield, already the flight's side, the other side's).
std::optional<nlohmann::ordered_json> _plan_airbase_claim(const kestrix::Airport* airport, std::string_view coalition);

// Gives the airfield the planned side and checks that it took; the claim back, or none for no claim.
// A side the airfield refuses or does not read back is a fault of the system (std::logic_error).
std::optional<nlohmann::ordered_json> _apply_airbase_claim(kestrix::Airport& airport,
                                                           const std::optional<nlohmann::ordered_json>& claim);

// Refuses a pad group (found by the caller: its side in any written form, its name and id) of another
// side than the flight's; `verb` is "start from" or "land on", `nothing` the calling tool's closing sentence.
void refuse_other_sides_pad(std::string_view pad_side, std::string_view pad_name, std::int64_t pad_group_id,
                            std::string_view flight_coalition, std::string_view verb, std::string_view nothing);

}  // namespace wendral::flight_common
