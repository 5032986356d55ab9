// The aircraft property lists, read from their data file on first use.
#include "wendral/gamedata/ed_aircraft_properties.h"

namespace wendral::ed_aircraft_properties {

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

const nlohmann::ordered_json& TYPES() { return snapshot::literal(MODULE, "TYPES"); }

const nlohmann::ordered_json& entries_for(std::string_view type_id) {
  static const nlohmann::ordered_json none = nlohmann::ordered_json::array();
  const auto& types = TYPES();
  auto it = types.find(std::string(type_id));
  return it == types.end() ? none : *it;
}

}  // namespace wendral::ed_aircraft_properties
