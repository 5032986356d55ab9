// The callsign names the Mission Editor offers a country for an aircraft type.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "wendral/gamedata/ed_callnames_data.h"

namespace wendral::ed_callnames {

// A fresh copy of the list for that country and type, in the editor's order; nothing when the
// table has no entry for the country or the country none for the type.
std::optional<ed_callnames_data::List> callnames(std::int64_t country_id, std::string_view type_id);

}  // namespace wendral::ed_callnames
