// The one door through which every waypoint task, enroute task, command, option and triggered action is
// built: a dedicated builder where one is registered, else the editor's own template after its panel
// rules, else a refusal listing the editor's actions. A parameter no step read is refused. The door
// returns a detached task and never changes the mission.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/tasks/task_lookups.h"

namespace wendral::task_door {

using json = nlohmann::ordered_json;
using XY = std::pair<double, double>;

// A built task in the file's form, with the notes the build left for the reply.
struct BuiltTask {
  json task;
  std::optional<std::string> altitude_warning;
  // Set on a beacon bound to no unit.
  std::optional<std::string> inert_unit_warning;
  // Orbit: why the stored pattern was chosen, and a race-track written where the editor offers none.
  std::optional<std::string> pattern_source;
  std::optional<std::string> pattern_warning;
  // Link 4: the frequency was cut to the tenths the editor's box holds.
  std::optional<std::string> rounded_warning;
  // A script whose Lua was not compile-checked, and why.
  std::optional<std::string> lua_not_checked;
};

// What a dedicated builder is given: the caller's task type and the read record every value comes through.
struct BuilderCall {
  std::string_view task_type;
  task_lookups::TaskReads& params;
  const kestrix::Mission* mission;
  std::optional<json> group_id;
  std::optional<bool> has_following_waypoint;
  std::optional<XY> waypoint_xy;
};
using Builder = std::function<BuiltTask(const BuilderCall&)>;

// Registers the dedicated builder of a task type under its spelling (compared folded: lower case, only a-z and
// 0-9 kept); a later registration of the same spelling replaces the earlier.
void register_builder(std::string_view spelling, Builder builder);
void unregister_builder(std::string_view spelling);
// A task type as the builders, the kind table and the action index compare it: lower case, only a-z and 0-9.
std::string _normalised_type(std::string_view task_type);

// The dedicated builder's task, or nothing when none handles the task type.
std::optional<BuiltTask> _refinement(std::string_view task_type, task_lookups::TaskReads& params,
                                     const kestrix::Mission* mission, const std::optional<json>& group_id,
                                     std::optional<bool> has_following_waypoint, std::optional<XY> waypoint_xy);

BuiltTask _construct_task(std::string_view task_type, task_lookups::TaskReads& params,
                          const kestrix::Mission* mission = nullptr, const std::optional<json>& group_id = std::nullopt,
                          std::optional<bool> has_following_waypoint = std::nullopt,
                          std::optional<XY> waypoint_xy = std::nullopt, std::optional<double> waypoint_alt = std::nullopt);

BuiltTask _build_task(std::string_view task_type, const json& params, const kestrix::Mission* mission = nullptr,
                      const std::optional<json>& group_id = std::nullopt,
                      std::optional<bool> has_following_waypoint = std::nullopt,
                      std::optional<XY> waypoint_xy = std::nullopt, std::optional<double> waypoint_alt = std::nullopt);

}  // namespace wendral::task_door
