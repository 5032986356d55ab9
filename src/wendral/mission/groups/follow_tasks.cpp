// The one reader of a flight's follow tasks.
#include "wendral/mission/groups/follow_tasks.h"

#include "kestrix/table_text.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/text/pyfmt.h"

namespace wendral::follow_tasks {

using kestrix::child_table;

std::optional<FollowTask> of_task(const kestrix::Table& task) {
  // The box is read from the outer table before any unwrapping, so for a ControlledTask its own
  // `enabled` decides, not one stored on the task inside it.
  const bool enabled = !task.find("enabled") || !kestrix::empty_or_false(task.find("enabled"));
  const kestrix::Table* inner = &task;
  if (kestrix::text_field(task, "id") == std::optional<std::string>("ControlledTask"))
    inner = child_table(child_table(&task, "params"), "task");
  // A ControlledTask whose `params` or inner `task` is missing leaves nothing to read here.
  if (!inner) return std::nullopt;
  const std::string id = kestrix::text_field(*inner, "id").value_or("");
  if (id != "Follow" && id != "Escort" && id != "FollowBigFormation") return std::nullopt;
  const kestrix::Table* params = child_table(inner, "params");
  const std::optional<std::int64_t> group = kestrix::whole_number(params ? params->find("groupId") : nullptr);
  // Only FollowBigFormation is dropped for lack of a group. A Follow or Escort without a whole
  // `groupId` is still a follow task and is reported with group 0.
  if (id == "FollowBigFormation" && (!group || *group == 0)) return std::nullopt;
  return FollowTask{id, group.value_or(0), enabled};
}

std::vector<FollowTask> of_waypoint(const kestrix::Table& wp) {
  std::vector<FollowTask> out;
  const kestrix::Table* params = child_table(child_table(&wp, "task"), "params");
  for (const kestrix::Value& v : kestrix::_lua_list(params ? params->find("tasks") : nullptr))
    if (const kestrix::Table* task = v.table())
      if (std::optional<FollowTask> follow = of_task(*task)) out.push_back(*follow);
  return out;
}

std::vector<std::string> ids(const std::vector<FollowTask>& tasks) {
  std::vector<std::string> out;
  for (const FollowTask& t : tasks) out.push_back(t.id);
  return out;
}

std::string tasks_named(const std::vector<FollowTask>& tasks) {
  return "its " + pyfmt::quoted_list(ids(tasks)) + (tasks.size() == 1 ? " task" : " tasks");
}

std::string aircraft_named(const kestrix::Mission& mission, std::int64_t unit_id) {
  const std::optional<naming::UnitRecord> with = naming::_find_unit(mission, unit_id);
  if (!with) return "unit " + std::to_string(unit_id);
  return pyfmt::repr(with->unit.name().value_or("")) + " (group " + pyfmt::repr(with->group.name().value_or("")) + ")";
}

// Each waypoint's tasks feed two separate tests: the own-group test looks at every follow task,
// while the count of two or more takes the enabled ones alone. An enabled Follow, an enabled
// Escort and a disabled Follow on one waypoint therefore count as 2.
std::vector<std::string> warnings(const kestrix::Mission& mission) {
  std::vector<std::string> out;
  for (const naming::GroupRecord& rec : naming::all_groups(mission)) {
    if (rec.category != "plane" && rec.category != "helicopter") continue;
    const std::string flight = pyfmt::repr(rec.group.name().value_or("")) + " (group " +
                               std::to_string(rec.group.id().value_or(0)) + ")";
    std::int64_t index = 0;
    for (const kestrix::Value& v : route_points::kept_at_their_waypoint_numbers(*rec.group.node())) {
      const kestrix::Table* wp = v.table();
      // Counted before the skip below, so an entry that is no table still uses up its number and
      // the waypoints after it keep theirs in the sentences.
      const std::int64_t at = index++;
      if (!wp) continue;
      std::vector<FollowTask> on;
      for (const FollowTask& t : of_waypoint(*wp)) {
        if (t.enabled) on.push_back(t);
        // A group without an id matches nothing, so a task read as group 0 is not taken for its
        // own. The test stands outside the `enabled` one: a disabled task naming its own group is
        // reported too.
        if (rec.group.id() && t.group_id == *rec.group.id())
          out.push_back(flight + "'s waypoint " + std::to_string(at) + " holds a follow task of its own group (" +
                        pyfmt::repr(t.id) + "): a flight cannot fly in formation with itself. remove_task takes it "
                        "off; add_task gives it the group it is to fly with.");
      }
      // Runs once the waypoint's whole task list is read, so a waypoint gives one sentence however
      // many tasks clash.
      if (on.size() > 1)
        out.push_back(flight + "'s waypoint " + std::to_string(at) + " holds " + std::to_string(on.size()) +
                      " follow tasks (" + pyfmt::quoted_list(ids(on)) +
                      "): a flight flies in formation with one group at a time. remove_task takes off the ones it "
                      "is not to fly.");
    }
  }
  return out;
}

}  // namespace wendral::follow_tasks
