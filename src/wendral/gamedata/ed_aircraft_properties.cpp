// The aircraft property lists, read from their data file on first use.
#include "wendral/gamedata/ed_aircraft_properties.h"

namespace wendral::ed_aircraft_properties {

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

const nlohmann::ordered_json& TYPES() { return snapshot::literal(MODULE, "TYPES"); }

const nlohmann::ordered_json& entries_for(std::string_view type_id) {
  static const nlohmann::ordered_json none = nlohmann::ordered_json::array();
  // The type's own row, read alone until something reads the table whole.
  const nlohmann::ordered_json* row = snapshot::literal_member(MODULE, "TYPES", type_id);
  return row ? *row : none;
}

}  // namespace wendral::ed_aircraft_properties
