// The shipped vehicle facts, decoded on first use.
#include "wendral/gamedata/ed_vehicles_data.h"

namespace wendral::ed_vehicles_data {

// Decodes the vehicle facts and the list of unshipped types into function-local statics on first
// use. VEHICLES is returned mutable, so added rows are seen by later callers, while
// TYPES_NOT_SHIPPED is read-only.
snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

std::map<std::string, Vehicle>& VEHICLES() {
  static std::map<std::string, Vehicle> table = [] {
    std::map<std::string, Vehicle> t;
    for (auto& [k, v] : snapshot::literal(MODULE, "VEHICLES").items()) {
      // Both flags are required: at() throws when either is missing. The category is optional, and
      // an absent or non-text one leaves nullopt.
      Vehicle row{v.at("player_can_drive").get<bool>(), v.at("may_stand_on_water").get<bool>(), std::nullopt};
      if (auto c = v.find("category"); c != v.end() && c->is_string()) row.category = c->get<std::string>();
      t.emplace(k, std::move(row));
    }
    return t;
  }();
  return table;
}

const std::vector<std::string>& TYPES_NOT_SHIPPED() {
  static const auto list = snapshot::literal(MODULE, "TYPES_NOT_SHIPPED").get<std::vector<std::string>>();
  return list;
}

}  // namespace wendral::ed_vehicles_data
