// Answers from the shared vehicle facts table, community-mod rows included.
#include "wendral/gamedata/ed_vehicles.h"

#include <string>

#include "wendral/gamedata/ed_vehicles_data.h"

namespace wendral::ed_vehicles {

bool player_can_drive(std::string_view type_id) {
  auto& t = ed_vehicles_data::VEHICLES();
  auto it = t.find(std::string(type_id));
  return it != t.end() && it->second.player_can_drive;
}

bool may_stand_on_water(std::string_view type_id) {
  auto& t = ed_vehicles_data::VEHICLES();
  auto it = t.find(std::string(type_id));
  return it != t.end() && it->second.may_stand_on_water;
}

}  // namespace wendral::ed_vehicles
