// The parking places of the ship types that have any: a ship with parking carries a warehouse.
#pragma once

#include <cstdint>
#include <string_view>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_ship_parking_data {

inline constexpr const char* MODULE = "ed_ship_parking_data";

snapshot::Stamps stamps();

// The ship type's parking places; 0 for a type without any or one the table does not hold.
std::int64_t parking(std::string_view type_id);

}  // namespace wendral::ed_ship_parking_data
