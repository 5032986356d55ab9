// A group's tree-clearing zone, tied to the group by its name: found and carried with the group.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "kestrix/mission.h"
#include "mcp/json.h"

namespace wendral::tree_clear {

// The prefix of every automatic tree-clearing zone's name.
inline constexpr std::string_view TREE_CLEAR_ZONE_PREFIX = "treeclear_";

// The first trigger zone named after the group ("treeclear_<name>", or that followed by "#" and anything), or null.
kestrix::TableRef _tree_clear_zone_for(const kestrix::Mission& mission, std::string_view group_name);

// Moves the group's zone by (dx, dy); answers {zone_id, zone_name}, or null when the group has none.
mcp::json _move_tree_clear(kestrix::Mission& mission, std::string_view group_name, double dx, double dy);

// Takes the zone's action out of the first clearing trigger holding it (a mission-start trigger without
// conditions whose actions all remove scene objects): {trigger_index, trigger_removed, renumbered}, or null.
mcp::json remove_clear_action(kestrix::Mission& mission, std::int64_t zone_id);

// Removes the group's zone and its clearing action: {zone_id, zone_name, trigger_index, trigger_removed}, or
// null when the group has none; and whether a trigger before others went.
std::pair<mcp::json, bool> _remove_tree_clear_for(kestrix::Mission& mission, std::string_view group_name);

}  // namespace wendral::tree_clear
