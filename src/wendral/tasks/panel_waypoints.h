// The waypoint numbers the editor's action panels hold: the LAST WPT box of the following tasks, the
// waypoint an action is issued from and the waypoint it goes to, with the per-call waypoint the action
// being built sits on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::panel_waypoints {

using json = nlohmann::ordered_json;

// The waypoint the action being built sits on: no route context (the default), a triggered action
// (context, no number) or the 1-based waypoint number.
struct ActionsWaypoint {
  bool context = false;
  std::optional<std::int64_t> number;
};
const ActionsWaypoint& actions_waypoint();

// Sets the action's waypoint for the life of the scope (nothing: a triggered action), restoring the
// earlier value on every way out.
class ActionsWaypointScope {
 public:
  explicit ActionsWaypointScope(std::optional<std::int64_t> number);
  ~ActionsWaypointScope();
  ActionsWaypointScope(const ActionsWaypointScope&) = delete;
  ActionsWaypointScope& operator=(const ActionsWaypointScope&) = delete;

 private:
  ActionsWaypoint previous_;
};

// LAST WPT as the editor sets it when the followed group is chosen, or the caller's last waypoint.
void _eds_cutoff(json& params, const std::optional<naming::GroupRecord>& lead,
                 const std::optional<json>& given = std::nullopt);
json _last_waypoint_of(const json& value, const std::optional<naming::GroupRecord>& lead);
json _last_waypoint(const json& value, const kestrix::Mission* mission, const std::optional<json>& gid);
// A waypoint of the group's own route.
json _route_waypoint(std::string_view name, const json& value, const kestrix::Mission* mission,
                     const std::optional<json>& group_id);
// The waypoint an action is issued from: the number to write, or nothing (leave the field out).
std::optional<json> _from_own_waypoint(std::string_view name, const std::optional<json>& value);
// SwitchWaypoint's target when none is given.
std::int64_t _switch_to_default(const ActionsWaypoint& own, const kestrix::Mission* mission,
                                const std::optional<json>& group_id);

}  // namespace wendral::panel_waypoints
