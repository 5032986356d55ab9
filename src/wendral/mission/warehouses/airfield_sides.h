// An airfield's side, read and written in one place, and the flights starting at an airfield.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"

namespace wendral::warehouses {

// The airfield's side as the mission holds it, in the stored form ("BLUE", "neutral", ...): its warehouse entry's
// side, else the map's airfield's. set_airbase_coalition, set_warehouse_properties and a flight's claim all write
// both, so every reader sees the side the save writes.
std::string airfield_side(const kestrix::Mission& m, const kestrix::Airport& airport);

// Whether the airfield is neutral as the mission holds it (a side no reader knows is not).
bool neutral(const kestrix::Mission& m, const kestrix::Airport& airport);

// Gives the airfield `side` (any written form) on the map's airfield and in its warehouse entry (made when the
// file has none); false, with nothing changed, when the map's airfield does not take it.
bool set_airfield_side(kestrix::Mission& m, kestrix::Airport& airport, std::string_view side);

// The flights starting at the airfield (a parking or runway start there, on no ship or FARP), each named
// "'F1' (group 3)", in the mission's group order.
std::vector<std::string> flights_starting_at(const kestrix::Mission& m, const kestrix::Airport& airport);

// The warning flights_at_neutral_airfield: the neutral airfield has the flights `named` starting there (the
// flights_starting_at names); `made_neutral` for the tool that just made it neutral, which moves no aircraft.
// Null when none is named.
nlohmann::ordered_json neutral_airfield_warning(const kestrix::Airport& airport, const std::vector<std::string>& named,
                                               bool made_neutral);

// The warning flights_at_neutral_airfield naming the one flight (a group of `category`) when it starts at a neutral
// airfield; else null.
nlohmann::ordered_json neutral_start_warning(const kestrix::Mission& m, std::string_view category,
                                             const kestrix::Group& flight);

// Every airfield of the map that is neutral with flights starting there, one warning text each.
std::vector<std::string> neutral_airfield_starts(const kestrix::Mission& m);

}  // namespace wendral::warehouses
