// The generated aircraft table: one record per aircraft type the game ships, unpacked on first use.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_aircraft_types {

inline constexpr const char* MODULE = "ed_aircraft_types";

snapshot::Stamps stamps();

// The records, sorted by id in character-code order, each with the 26 record keys in order. A
// shipped row holds the fields this build's sources give; a field it lacks reads as null (false
// for a flag, an empty list for a list, the id's own livery form for livery_name).
const std::vector<nlohmann::ordered_json>& TYPES();

// The shipped rows' texts, unparsed and in order, while the table has not been unpacked whole; null once it has.
const std::vector<std::string_view>* row_texts();

// The record of one row's text, as TYPES() gives that row.
nlohmann::ordered_json record_of_text(std::string_view row);

// The record of a type id, or nullptr for a type the table does not hold.
const nlohmann::ordered_json* find(std::string_view type_id);

// The ids of the records whose id is a text, in the table's order (an id as often as rows repeat it).
std::vector<std::string> ids();

// One field of a type id's record as find() gives it, or nothing for a type the table does not hold. While the
// table has not been unpacked whole, only that member of the id's row is read.
std::optional<nlohmann::ordered_json> field(std::string_view type_id, std::string_view key);

// Several fields of a type id's record, as field() gives each, in the keys' order; the row is read once.
std::optional<std::vector<nlohmann::ordered_json>> fields(std::string_view type_id,
                                                         std::initializer_list<std::string_view> keys);

// The sentence for a type the table does not hold: it is not in the shipped data, which says
// nothing of whether the type exists.
std::string missing_note(std::string_view type_id);

}  // namespace wendral::ed_aircraft_types
