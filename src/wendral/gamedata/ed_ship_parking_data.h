// The parking places of the ship types that have any (a ship with parking carries a warehouse), and every
// ship type's deck capacity for planes and helicopters and its hull length.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_ship_parking_data {

inline constexpr const char* MODULE = "ed_ship_parking_data";

snapshot::Stamps stamps();

// The ship type's parking places; 0 for a type without any or one the table does not hold.
std::int64_t parking(std::string_view type_id);

// How many planes and how many helicopters a ship type can take.
struct DeckCapacity {
  std::int64_t plane_num = 0;
  std::int64_t helicopter_num = 0;
};
// The ship type's deck capacity; nothing for a type the table does not hold.
std::optional<DeckCapacity> deck_capacity(std::string_view type_id);

// The ship type's hull length in metres; nothing for a type the table does not hold.
std::optional<double> hull_length_m(std::string_view type_id);

}  // namespace wendral::ed_ship_parking_data
