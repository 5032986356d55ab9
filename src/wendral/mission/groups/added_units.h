// The datalink tables of aircraft added to a flight of an opened file, as the Mission Editor's save gives them.
#pragma once

#include "kestrix/mission.h"

namespace wendral::added_units {

// For every aircraft added to a flight (the mission's added-unit records, in order) whose flight-mates carry
// datalink tables, in the mission table about to be written: each mate's network takes the added unit at its
// place in the flight, and the added unit gets the table the editor writes for a unit at that place. Records of
// a unit or flight that is gone are passed over. The mission itself is not changed.
void give_datalinks(const kestrix::Mission& mission, kestrix::Table& mission_table);

}  // namespace wendral::added_units
