// The game's unit catalogue: every shipped unit type with its kind, and the note for a type it lacks.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_unit_types {

inline constexpr const char* MODULE = "ed_unit_types";

snapshot::Stamps stamps();

// Unit type id to "vehicle", "plane", "ship" or "helicopter"; community-mod support adds rows.
std::map<std::string, std::string>& TYPES();

// The sentence explaining why a type is not in the shipped catalogue (answers for any text).
std::string missing_note(std::string_view type_id);

}  // namespace wendral::ed_unit_types
