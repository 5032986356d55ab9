// The weapons the Mission Editor lists in a warehouse, by number and by the name its warehouse dialog gives
// them, in the editor's order. The game's export withholds the fourth number of its weapons, so the table
// holds only the rows whose numbers are known: GAME_COUNT says how many the game lists.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_warehouse_weapons_data {

inline constexpr const char* MODULE = "ed_warehouse_weapons_data";

using WsType = std::array<std::int64_t, 4>;

struct Weapon {
  WsType wstype;
  std::string name;
};

snapshot::Stamps stamps();
std::string DCS_VERSION();

// The rows shipped, in the editor's order.
const std::vector<Weapon>& WEAPONS();
// How many weapons the game itself lists.
std::int64_t GAME_COUNT();

}  // namespace wendral::ed_warehouse_weapons_data
