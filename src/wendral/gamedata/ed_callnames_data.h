// The callsign name lists the Mission Editor offers each country for each aircraft type.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_callnames_data {

inline constexpr const char* MODULE = "ed_callnames_data";

// One callsign name and the number a mission stores for it.
using Callname = std::pair<std::int64_t, std::string>;
using List = std::vector<Callname>;

snapshot::Stamps stamps();

// The callsign lists by position.
const std::vector<List>& LISTS();
// Country id to aircraft type id to a position in LISTS.
const std::map<std::int64_t, std::map<std::string, std::size_t>>& COUNTRIES();
// COUNTRIES()'s position for one country and type, or nothing: reads only that country's row of the table.
std::optional<std::size_t> list_index(std::int64_t country_id, std::string_view type_id);
// LISTS()[position], or nothing past its end: reads only that list of the table.
std::optional<List> list_at(std::size_t position);

}  // namespace wendral::ed_callnames_data
