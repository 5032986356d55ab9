// The task tools: add_task, remove_task, modify_task, set_task_enabled and add_triggered_action, with the
// one rule by which a task on a waypoint is addressed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"
#include "mcp/server.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/tasks/task_door.h"

namespace wendral::tools::route_tasks {

using json = nlohmann::ordered_json;

// How long an edit or a removal of a waypoint action lasts, as remove_task and modify_task say it.
inline constexpr std::string_view _REGEN_NOTE =
    "Durable in the saved file. It is destroyed if the group's TASK, UNIT TYPE, COUNTRY or COALITION is changed in "
    "the Mission Editor, which rebuilds the entire auto-action set for the new task. An action flagged auto stays "
    "flagged after an edit -- the flag is provenance, not a lock, and an edited auto action is rebuilt with the rest.";

// A task on a waypoint found by its address. `tasks` is the waypoint's own task list (`task.params.tasks`),
// not a copy; `task` is the entry at `task_index` of it.
struct AddressedTask {
  Session& session;
  naming::GroupRecord group;
  kestrix::TableRef waypoint;
  kestrix::TableRef tasks;
  kestrix::TableRef task;
};

// The task at (group, 0-based waypoint, 0-based position in the waypoint's full task list), or the first
// refusal of: the session, the group, a group without waypoints, a waypoint out of range, a waypoint
// without tasks (a static group's point counts as one), a task index out of range.
AddressedTask _addressed_task(SessionManager& pool, const std::string& session_id, std::int64_t group_id,
                              std::int64_t waypoint_index, std::int64_t task_index);

// The warnings the build left on a task, as {check, message} entries in their fixed order.
json _task_warnings(const task_door::BuiltTask& task_obj);
// When task `task_index` of the group's waypoint is a TACAN beacon and another beacon of the same unit stands at
// that waypoint: the warning (check "beacon_beside_another") naming the unit's beacons there in the order the
// waypoint runs them. None otherwise.
std::optional<json> _beacon_beside_another(const naming::GroupRecord& rec, std::int64_t waypoint_index,
                                           std::int64_t task_index);

// Registers the five task tools in their order, between set_route and modify_waypoint.
void register_tools(mcp::Server& server, SessionManager& pool);

// The tools, callable without the MCP layer.
json add_task(SessionManager& pool, json& params);
json remove_task(SessionManager& pool, json& params);
json set_task_enabled(SessionManager& pool, json& params);
json add_triggered_action(SessionManager& pool, json& params);

}  // namespace wendral::tools::route_tasks
