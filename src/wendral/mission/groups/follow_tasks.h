// A flight's follow tasks: the Follow, Escort and FollowBigFormation tasks by which it flies in formation with
// another group, read in one place for the route tools, the task tools and validate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/mission.h"

namespace wendral::follow_tasks {

struct FollowTask {
  std::string id;          // "Follow", "Escort" or "FollowBigFormation"
  std::int64_t group_id;   // the group flown with
  bool enabled;            // the task's enabled box (a task without one is enabled)
};

// The follow task a waypoint's task is (one inside a ControlledTask read as its own), or none. A
// FollowBigFormation naming no group (or group 0) is a formation lead's own and is no follow task.
std::optional<FollowTask> of_task(const kestrix::Table& task);

// The follow tasks of waypoint `wp`, in its task list's order (one inside a ControlledTask counted as its own).
// A FollowBigFormation naming no group (or group 0) is a formation lead's own and is no follow task.
std::vector<FollowTask> of_waypoint(const kestrix::Table& wp);

// The task ids of those tasks, in order, as a sentence names them.
std::vector<std::string> ids(const std::vector<FollowTask>& tasks);

// The follow tasks' ids as a sentence names them: "its 'Follow' task" or "its 'FollowBigFormation', 'Follow' tasks".
std::string tasks_named(const std::vector<FollowTask>& tasks);
// The aircraft a follower flies with as a sentence names it: "'Lead-1' (group 'Lead')", or "unit 50" for a unit the
// mission does not hold.
std::string aircraft_named(const kestrix::Mission& mission, std::int64_t unit_id);

// validate's sentences: each flight whose waypoint holds two or more enabled follow tasks (the game flies one), and
// each follow task naming the flight's own group.
std::vector<std::string> warnings(const kestrix::Mission& mission);

}  // namespace wendral::follow_tasks
