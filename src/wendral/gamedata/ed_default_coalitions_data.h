// The shipped copy of the game's default coalitions file: the blue, red and neutral country ids.
#pragma once

#include <cstdint>
#include <vector>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_default_coalitions_data {

inline constexpr const char* MODULE = "ed_default_coalitions_data";

snapshot::Stamps stamps();

const std::vector<std::int64_t>& BLUE();
const std::vector<std::int64_t>& RED();
const std::vector<std::int64_t>& NEUTRALS();

}  // namespace wendral::ed_default_coalitions_data
