// The wsType numbers the editor writes on a warehouse's aircraft entry, per aircraft type.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_aircraft_wstypes_data {

inline constexpr const char* MODULE = "ed_aircraft_wstypes_data";

using WsType = std::array<std::int64_t, 4>;

snapshot::Stamps stamps();

// The table as shipped: type id to four whole numbers, ordered by id without regard to case.
const nlohmann::ordered_json& WSTYPES();

// The four numbers of a type, or nothing for a type the table lacks (a mod, an unknown type).
std::optional<WsType> wstype(std::string_view type_id);

}  // namespace wendral::ed_aircraft_wstypes_data
