// The datalink tables of aircraft added to a flight of an opened file, as the Mission Editor's save gives them.
#pragma once

#include <cstdint>
#include <string>

#include "kestrix/mission.h"

namespace wendral::added_units {

// For every aircraft added to a flight (the mission's added-unit records, in order) whose flight-mates carry
// datalink tables, in the mission table about to be written: each mate's network takes the added unit at its
// place in the flight, and the added unit gets the table the editor writes for a unit at that place. Records of
// a unit or flight that is gone are passed over. The mission itself is not changed.
void give_datalinks(const kestrix::Mission& mission, kestrix::Table& mission_table);

// The aircraft `unit_id` of the flight, of type `type`, taken into its flight's datalinks as the Mission Editor
// adds a unit: when a flight-mate carries datalink tables, each mate's network lists it at its place in the
// flight (once), and it gets the tables the editor writes for a unit at that place (the first unit alone leads).
// A flight whose other units carry none is left as it is, and so is a flight without that unit.
void join_datalinks(kestrix::Table& flight, std::int64_t unit_id, const std::string& type);

}  // namespace wendral::added_units
