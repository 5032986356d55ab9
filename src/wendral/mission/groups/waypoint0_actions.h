// Waypoint 0's automatic actions of a new group as the Mission Editor writes them: layer 3 (what the editor puts
// there by itself for the category and group task), checked against layer 2 (what the group task permits) and the
// unit's or country's gate, each entry built in its stored form; nothing left off goes unreported.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"

namespace wendral::waypoint0_actions {

using json = nlohmann::ordered_json;

// One layer-3 entry built as the waypoint task the editor writes (a mission-file task table), or null. A TACAN
// beacon takes the editor's beacon rules (tacan_beacons) for the group's category and the unit's type.
kestrix::TableRef _me_action(const json& entry, std::string_view category = "plane",
                             const std::optional<std::string>& unit_type = std::nullopt);
// Whether the airframe (or, for the FAC actions, the country) may carry the action; none: not gated.
std::optional<bool> _airframe_can(std::string_view action_id, std::string_view type_id, std::string_view country);

struct Waypoint0Lists {
  json attached = json::array();
  json rejected = json::array();
  json dropped = json::array();
  json unbuildable = json::array();
  json table_used = nullptr;
  std::vector<std::string> warnings;
  // Set when the editor's automatic actions could not be read: the warning the group builders give.
  std::optional<std::string> unread;
};
// Writes on waypoint 0 the editor's automatic actions of the group task, each checked against the permitted
// actions and the airframe; every entry left off is in one of the lists.
Waypoint0Lists _build_waypoint0(kestrix::Table& group, const std::string& type_id, std::string_view category,
                                std::string_view group_task, std::string_view country,
                                kestrix::Mission* mission = nullptr);

}  // namespace wendral::waypoint0_actions
