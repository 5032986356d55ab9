// What the dedicated builders share: the stored forms of a plain task and of a command wrapped as the editor
// wraps it, the group a task names by its id, and the task's map point.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "wendral/mission/maps/coords.h"
#include "wendral/tasks/task_door.h"
#include "wendral/tasks/task_lookups.h"

namespace wendral::task_builders {

// The weapon class the task holds until the caller's weapon or the editor's own choice replaces it.
inline constexpr std::int64_t AUTO_WEAPON = 9663676414;

// A plain task: its game id and its own parameters.
inline task_door::BuiltTask plain(const char* id, nlohmann::ordered_json params) {
  return task_door::BuiltTask{nlohmann::ordered_json{{"id", id}, {"params", std::move(params)}}};
}

inline task_door::BuiltTask command(const char* id, nlohmann::ordered_json params) {
  return plain("WrappedAction", nlohmann::ordered_json{{"action", {{"id", id}, {"params", std::move(params)}}}});
}

// The id of the group a task names by `group_id`: 0 when not given, a held stored target as it is, else
// a whole number, which must be a group of the mission when there is one (0 and a held target pass).
inline nlohmann::ordered_json named_group(task_lookups::TaskReads& params, const kestrix::Mission* mission) {
  nlohmann::ordered_json given = *params.get("group_id", nlohmann::ordered_json(0));
  if (task_lookups::is_held_target(given)) return given;
  nlohmann::ordered_json id = task_lookups::_as_number(given, "group_id", true);
  if (mission) task_lookups::_validate_attack_target_group(*mission, id.get<std::int64_t>());
  return id;
}

// The id to look a named group up by: nothing for 0 and for a held stored target.
inline std::optional<std::int64_t> looked_up(const nlohmann::ordered_json& id) {
  if (task_lookups::is_held_target(id) || !id.is_number_integer() || id.get<std::int64_t>() == 0) return std::nullopt;
  return id.get<std::int64_t>();
}

// The task's `position` in map metres. A build without a mission has no map: an x/y point is taken as it is,
// and a latitude and longitude is refused.
coords::XY task_point(const task_door::BuilderCall& call, std::string_view task_name);

}  // namespace wendral::task_builders
