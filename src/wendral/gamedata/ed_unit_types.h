// The game's unit catalogue: every shipped unit type with its kind, and the note for a type it lacks.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_unit_types {

inline constexpr const char* MODULE = "ed_unit_types";

snapshot::Stamps stamps();

// Unit type id to "vehicle", "plane", "ship" or "helicopter"; community-mod support adds rows.
std::map<std::string, std::string>& TYPES();

// The longest type id a request or a mod export may name: four times the longest id of the shipped unit and
// static object catalogues (31 characters today), room enough for a community mod's longer ids while a text of
// kilobytes is never taken for a type.
std::size_t MAX_TYPE_ID_LENGTH();

// Why `type` cannot be a type id (empty, or longer than MAX_TYPE_ID_LENGTH), as a clause naming it `what`
// ("static_type is empty"); none when it can be one.
std::optional<std::string> type_id_fault(std::string_view what, std::string_view type);

// The sentence explaining why a type is not in the shipped catalogue (answers for any text).
std::string missing_note(std::string_view type_id);

}  // namespace wendral::ed_unit_types
