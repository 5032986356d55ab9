// The stored forms the dedicated builders share: a plain task, and a command wrapped as the editor wraps it.
#pragma once

#include <utility>

#include <nlohmann/json.hpp>

#include "wendral/tasks/task_door.h"

namespace wendral::task_builders {

inline task_door::BuiltTask plain(const char* id, nlohmann::ordered_json params) {
  return task_door::BuiltTask{nlohmann::ordered_json{{"id", id}, {"params", std::move(params)}}};
}

inline task_door::BuiltTask command(const char* id, nlohmann::ordered_json params) {
  return plain("WrappedAction", nlohmann::ordered_json{{"action", {{"id", id}, {"params", std::move(params)}}}});
}

}  // namespace wendral::task_builders
