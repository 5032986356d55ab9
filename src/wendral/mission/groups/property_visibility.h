// A flying unit's aircraft properties as the Mission Editor writes them for its skill: player-only properties
// on human slots alone, the game's declared and drawn defaults, values its default rules derive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/aircraft_types.h"
#include "kestrix/value.h"

namespace wendral::property_visibility {

using json = nlohmann::ordered_json;

inline constexpr const char* RULE =
    "ED's own properties[key].player_only, read at runtime -- the editor writes a player-only property only for a "
    "Client or Player unit";

// Brings the unit's AddPropAircraft to what the editor writes for its skill; answers the visibility report.
// Without a mission (null) no value is derived by the game's default rules.
json apply_property_visibility(kestrix::Table& unit, const kestrix::FlyingType* type,
                               const kestrix::TableRef& mission = nullptr, std::optional<std::int64_t> index = {},
                               std::optional<std::int64_t> group_id = {});

// Adds every property of the unit's type that its table lacks, at the editor's defaults; the keys added, in order.
// Never changes or removes a key the unit holds.
std::vector<std::string> fill_player_only_properties(kestrix::Table& unit, const kestrix::TableRef& mission,
                                                     std::int64_t index, std::int64_t group_id);

// The first `limit` characters (code points) of a text.
std::string cut_to(const std::string& text, std::size_t limit);

}  // namespace wendral::property_visibility
