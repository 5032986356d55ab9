// The warehouse weapon table, read from its data file on first use.
#include "wendral/gamedata/ed_warehouse_weapons_data.h"

namespace wendral::ed_warehouse_weapons_data {

// Turns the stored weapon rows into Weapon structs once and keeps them in stored order; the
// version and the game's count are asked for anew at each call.
snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

std::string DCS_VERSION() { return stamps().dcs_version; }

const std::vector<Weapon>& WEAPONS() {
  static const std::vector<Weapon> rows = [] {
    std::vector<Weapon> out;
    for (const auto& row : snapshot::literal(MODULE, "WEAPONS")) {
      Weapon w;
      // A row is [[n0, n1, n2, n3], name]; at() throws when fewer than four numbers are present.
      for (std::size_t i = 0; i < 4; ++i) w.wstype[i] = row.at(0).at(i).get<std::int64_t>();
      w.name = row.at(1).get<std::string>();
      out.push_back(std::move(w));
    }
    return out;
  }();
  return rows;
}

std::int64_t GAME_COUNT() { return snapshot::literal(MODULE, "GAME_COUNT").get<std::int64_t>(); }

}  // namespace wendral::ed_warehouse_weapons_data
