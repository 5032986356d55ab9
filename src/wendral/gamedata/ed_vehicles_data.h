// The game's ground-vehicle facts the Mission Editor reads when it creates a group.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_vehicles_data {

inline constexpr const char* MODULE = "ed_vehicles_data";

struct Vehicle {
  bool player_can_drive = false;
  bool may_stand_on_water = false;
  std::optional<std::string> category;
};

snapshot::Stamps stamps();

// Vehicle type id to its facts; community-mod support adds rows.
std::map<std::string, Vehicle>& VEHICLES();
// Community type ids the export saw and the shipped catalogue leaves out.
const std::vector<std::string>& TYPES_NOT_SHIPPED();

}  // namespace wendral::ed_vehicles_data
