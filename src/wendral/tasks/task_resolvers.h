// The resolvers the task builders read their parameters through: a task's map position, and the checks
// of its other parameters against the mission and the editor's ranges.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/boundary/param_reads.h"
#include "wendral/mission/coords.h"

namespace wendral::task_resolvers {

using json = nlohmann::ordered_json;

// The position as a validated record in its nested form, or a WrongKind naming each fault by the
// caller's own path (position.lat, position.xy.x).
json _strict_task_position(const json& value, std::string_view name);
// The task's `position` in map metres; a plain refusal naming the task when none is given.
coords::XY _task_position_vec2(kestrix::Mission& mission, ParamReads& params, std::string_view task_name);

}  // namespace wendral::task_resolvers
