// A group's tree-clearing zone, tied to the group by its name: found and carried with the group.
#pragma once

#include <string_view>

#include "kestrix/mission.h"
#include "mcp/json.h"

namespace wendral::tree_clear {

// The prefix of every automatic tree-clearing zone's name.
inline constexpr std::string_view TREE_CLEAR_ZONE_PREFIX = "treeclear_";

// The first trigger zone named after the group ("treeclear_<name>", or that followed by "#" and anything), or null.
kestrix::TableRef _tree_clear_zone_for(const kestrix::Mission& mission, std::string_view group_name);

// Moves the group's zone by (dx, dy); answers {zone_id, zone_name}, or null when the group has none.
mcp::json _move_tree_clear(kestrix::Mission& mission, std::string_view group_name, double dx, double dy);

}  // namespace wendral::tree_clear
