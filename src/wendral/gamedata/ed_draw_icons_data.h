// The Mission Editor's drawing panel: its icons, colour names, line styles and the icons' older names.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_draw_icons_data {

inline constexpr const char* MODULE = "ed_draw_icons_data";

snapshot::Stamps stamps();

// The panel's icons as (file, editor's name), in the panel's order.
const std::vector<std::pair<std::string, std::string>>& ICONS();
// The colour names with their channels r, g, b, a, in the table's order.
const std::vector<std::pair<std::string, std::array<int, 4>>>& NAMED_COLORS();
// The line style words, in the game's order.
const std::vector<std::string>& LINE_STYLES();
// The older icon names as (name, file), in their order.
const std::vector<std::pair<std::string, std::string>>& OLD_ICON_NAMES();

}  // namespace wendral::ed_draw_icons_data
