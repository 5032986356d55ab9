// The shipped vehicle types the unit catalogue lacks.
#include "wendral/mission/groups/vehicle_registry.h"

#include <algorithm>
#include <cctype>

#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/gamedata/ed_vehicles_data.h"

namespace wendral::vehicle_registry {

std::string class_name(std::string_view type_id) {
  std::string out = "_ED_";
  // The cast to unsigned char keeps std::isalnum defined for bytes above 127. "T-72 B" becomes
  // "_ED_T_72_B", so ids that differ only in punctuation share one name.
  for (char c : type_id) out += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
  return out;
}

std::string display_name(std::string_view type_id) {
  // An entry whose name is empty counts as unnamed, so callers get the type id rather than a
  // blank.
  auto it = ed_unit_gates::UNITS().find(type_id);
  return it == ed_unit_gates::UNITS().end() || it->second.name.empty() ? std::string(type_id) : it->second.name;
}

bool eplrs(std::string_view type_id) { return ed_unit_gates::has_flag(type_id, "EPLRS").value_or(false); }

std::vector<std::string> register_types() {
  std::vector<std::string> added;
  const auto& not_shipped = ed_vehicles_data::TYPES_NOT_SHIPPED();
  auto& catalogue = ed_unit_types::TYPES();
  for (const auto& [id, facts] : ed_vehicles_data::VEHICLES()) {  // a std::map: ascending by code
    (void)facts;
    if (std::find(not_shipped.begin(), not_shipped.end(), id) != not_shipped.end()) continue;
    // An id already present keeps its category. Without this test emplace would still change
    // nothing, but the id would be reported as added, and a second call would no longer answer an
    // empty list.
    if (catalogue.count(id)) continue;
    catalogue.emplace(id, "vehicle");
    added.push_back(id);
  }
  return added;
}

}  // namespace wendral::vehicle_registry
