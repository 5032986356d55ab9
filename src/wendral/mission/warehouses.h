// The mission's warehouses member: the unit warehouses a placed static gets.
#pragma once

#include <cstdint>
#include <string_view>

#include "kestrix/mission.h"

namespace wendral::warehouses {

// Gives the unit the editor's default warehouse (everything unlimited, no suppliers) for the side `side`
// ("blue", "red" or "neutrals"), unless the warehouses already hold one for it.
void add_for_placed_unit(kestrix::Mission& mission, std::int64_t unit_id, std::string_view side);

}  // namespace wendral::warehouses
