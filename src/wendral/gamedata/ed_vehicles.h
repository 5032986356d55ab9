// What the Mission Editor sets on a ground unit from its vehicle facts: drivable, and allowed on water.
#pragma once

#include <string_view>

namespace wendral::ed_vehicles {

// The type's enablePlayerCanDrive; false for a type the shipped facts do not hold.
bool player_can_drive(std::string_view type_id);
// Whether the type may stand on water; false for a type the shipped facts do not hold.
bool may_stand_on_water(std::string_view type_id);

}  // namespace wendral::ed_vehicles
