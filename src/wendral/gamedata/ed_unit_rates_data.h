// The Rate the Mission Editor writes on a static object, and the shape names of static object types.
#pragma once

#include <map>
#include <string>

#include "kestrix/value.h"
#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_unit_rates_data {

inline constexpr const char* MODULE = "ed_unit_rates_data";

snapshot::Stamps stamps();

// Unit type id to its Rate as the game holds it: a whole number, a real, or text kept as text.
const std::map<std::string, kestrix::Value>& RATES();
// Static object type id to its Rate.
const std::map<std::string, std::int64_t>& STATIC_OBJECT_RATES();
// Static object type id to its shape name.
const std::map<std::string, std::string>& STATIC_OBJECT_SHAPES();

}  // namespace wendral::ed_unit_rates_data
