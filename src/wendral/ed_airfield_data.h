// The built-in per-map records: for each map its catalogue name, theatre string, library class and new-mission defaults.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "mcp/json.h"

namespace wendral::ed_airfield_data {

// The game's default mission date as year, month, day.
inline constexpr std::array<int, 3> EDITOR_DEFAULT_DATE = {2016, 6, 21};

// The catalogue names of every map that has a record, in the catalogue's order.
const std::vector<std::string>& theatres();

// The map's record, matched without regard to case against each catalogue name, then each library
// class name; nothing when no map matches.
std::optional<mcp::json> theatre_data(const std::string& name);

}  // namespace wendral::ed_airfield_data
