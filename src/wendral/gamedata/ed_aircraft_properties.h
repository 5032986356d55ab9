// The editor's aircraft property lists: per type, the AddPropAircraft entries it writes on a new aircraft.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_aircraft_properties {

inline constexpr const char* MODULE = "ed_aircraft_properties";

snapshot::Stamps stamps();

// The table as shipped: type id to its list of entries ({id, control, default, player_only,
// max_length, has_get_default} and, on a few, random [low, high]). A type without properties has
// no key.
const nlohmann::ordered_json& TYPES();

// The entries of a type, in the type's order; empty for a type the table lacks.
const nlohmann::ordered_json& entries_for(std::string_view type_id);

}  // namespace wendral::ed_aircraft_properties
