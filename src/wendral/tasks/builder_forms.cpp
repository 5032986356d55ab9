/*
 * Turns a task's position parameter into map x/y, using the mission's map when there is one and a
 * temporary empty mission when there is none.
 */
#include "wendral/tasks/builder_forms.h"

#include <string>

#include "wendral/mission/open/sessions.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_resolvers.h"

namespace wendral::task_builders {

coords::XY task_point(const task_door::BuilderCall& call, std::string_view task_name) {
  // The map description the mission caches on first use is all the resolver changes.
  if (call.mission)
    return task_resolvers::_task_position_vec2(const_cast<kestrix::Mission&>(*call.mission), call.params, task_name);
  // The resolver needs a mission to work on; this empty one lives only for the call.
  kestrix::Mission detached;
  try {
    return task_resolvers::_task_position_vec2(detached, call.params, task_name);
  } catch (const BadValue&) {
    // Only BadValue is reworded, and only here; with a mission the resolver's own errors reach the
    // caller unchanged.
    throw task_lookups::TaskRefusal(std::string(task_name) +
                                    ": a latitude and longitude need the mission's map, and this task is built "
                                    "without a mission; give the position as {xy: {x, y}}.");
  }
}

}  // namespace wendral::task_builders
