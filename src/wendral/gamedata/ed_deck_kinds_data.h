// The deck kinds of the game's unit data: which kinds of deck each plane type takes off from and lands on, and
// which kinds each ship type's deck is ("AircraftCarrier With Catapult", "HelicopterCarrier", ...).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_deck_kinds_data {

inline constexpr const char* MODULE = "ed_deck_kinds_data";

snapshot::Stamps stamps();

// A plane type's deck kinds, in the game's order; a type listing none takes no deck.
struct PlaneKinds {
  std::vector<std::string> take_off;
  std::vector<std::string> land;
};
// The plane type's kinds; nothing for a type the table does not hold (a helicopter's or a mod's).
std::optional<PlaneKinds> plane(std::string_view type_id);

// The deck kinds a ship type is, in the game's order; none for a ship without a deck or a type the table lacks.
std::vector<std::string> ship(std::string_view type_id);

}  // namespace wendral::ed_deck_kinds_data
