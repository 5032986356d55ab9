// The game's shipped vehicle types that the unit catalogue lacks, filed into it at start-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wendral::vehicle_registry {

// "_ED_" and the type id with every character that is no letter, digit or underscore made an underscore.
std::string class_name(std::string_view type_id);
// The display name of a vehicle type (the type id when the unit capability table names none).
std::string display_name(std::string_view type_id);
// Whether the unit capability table gives the type EPLRS (false for a type it does not list).
bool eplrs(std::string_view type_id);

// Files every shipped vehicle type the catalogue lacks (community types left out) as a vehicle; answers the ids
// it added, ascending. A second call adds nothing.
std::vector<std::string> register_types();

}  // namespace wendral::vehicle_registry
