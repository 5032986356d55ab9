// What the dedicated builders share: the stored forms of a plain task and of a command wrapped as the editor
// wraps it, and the task's map point.
#pragma once

#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "wendral/mission/coords.h"
#include "wendral/tasks/task_door.h"

namespace wendral::task_builders {

// A plain task: its game id and its own parameters.
inline task_door::BuiltTask plain(const char* id, nlohmann::ordered_json params) {
  return task_door::BuiltTask{nlohmann::ordered_json{{"id", id}, {"params", std::move(params)}}};
}

inline task_door::BuiltTask command(const char* id, nlohmann::ordered_json params) {
  return plain("WrappedAction", nlohmann::ordered_json{{"action", {{"id", id}, {"params", std::move(params)}}}});
}

// The task's `position` in map metres. A build without a mission has no map: an x/y point is taken as it is,
// and a latitude and longitude is refused.
coords::XY task_point(const task_door::BuilderCall& call, std::string_view task_name);

}  // namespace wendral::task_builders
