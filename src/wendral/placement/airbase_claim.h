// Which side's ground a flight may use: a neutral airfield is claimed for the flight's side, and a flight
// starts from or lands on only its own side's ship or FARP.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::flight_common {

// The claim a flight of `coalition` (any written form) makes on an airfield, planned before anything is built:
// {airdrome_id, name, previous_coalition "neutral", coalition}, or none (no airfield, already the flight's side,
// the other side's). The side is the one the mission holds (warehouses::airfield_side).
std::optional<nlohmann::ordered_json> plan_airfield_claim(const kestrix::Mission& mission,
                                                          const kestrix::Airport* airport, std::string_view coalition);
// The claim a flight of the mission makes, on the side the game reads its group on (naming::GroupRecord::side):
// none for a flight under a coalition key the game does not read, which as the game reads the file is no side's.
std::optional<nlohmann::ordered_json> plan_airfield_claim(const kestrix::Mission& mission,
                                                          const kestrix::Airport* airport,
                                                          const naming::GroupRecord& flight);

// Writes a planned claim, once the flight exists and the tool's last refusal is behind it: the airfield takes the
// flight's side in its warehouse entry and on the map. The claim back; none for no claim, or for an airfield an
// earlier claim of the same call already gave that side. A side the airfield does not take is a fault of the
// system (std::logic_error).
std::optional<nlohmann::ordered_json> write_airfield_claim(kestrix::Mission& mission,
                                                           const std::optional<nlohmann::ordered_json>& claim);

// Refuses a pad group (found by the caller: its side in any written form, its name and id) of another
// side than the flight's; `verb` is "start from" or "land on", `nothing` the calling tool's closing sentence.
void refuse_other_sides_pad(std::string_view pad_side, std::string_view pad_name, std::int64_t pad_group_id,
                            std::string_view flight_coalition, std::string_view verb, std::string_view nothing);

}  // namespace wendral::flight_common
