// The record naming the tasks a route change takes away with its waypoints.
#include "wendral/tools/routes/tasks_dropped.h"

#include "wendral/routes/waypoint_refs.h"
#include "wendral/tasks/controlled_task.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/routes/task_listing.h"

namespace wendral::tools::route {

using json = nlohmann::ordered_json;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// Walks the waypoints in order, pairs each stored task with the summary entry at the same
// position, and skips those in `kept`. What is left is recorded twice: as objects for the `tasks`
// array and as names for the message.
json tasks_dropped(const std::vector<TableRef>& points, std::size_t first, const std::set<const Table*>& kept,
                   const std::string& lead, const std::string& advice) {
  json tasks = json::array();
  std::string said;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::vector<TableRef> stored = waypoint_refs::waypoint_tasks(*points[i]);
    const json summary = task_listing::_task_summary(*points[i]);
    std::vector<std::string> names;
    // Stops at the shorter of the two lists, so `k` is valid in both.
    for (std::size_t k = 0; k < stored.size() && k < summary.size(); ++k) {
      // Matched by table address: an equal copy of a kept task still counts as dropped.
      if (kept.count(stored[k].get())) continue;
      const json& s = summary[k];
      json e = json::object();
      // With `first` 3, points[1] is reported as waypoint 4, here and in the message.
      e["waypoint_index"] = first + i;
      e["task_type"] = s["task_type"];
      const std::string type = s["task_type"].is_string() ? s["task_type"].get<std::string>() : "";
      std::string name = pyfmt::repr(type);
      // An option is told by its name, or by its id when the name is no string.
      if (s.contains("option_id")) {
        e["option_id"] = s["option_id"];
        e["option_name"] = s["option_name"];
        name = "option " + (s["option_name"].is_string() ? pyfmt::repr(s["option_name"].get<std::string>())
                                                         : s["option_id"].dump());
      } else if (type == "ControlledTask") {
        if (const Value inner = controlled_task::wrapped_task(Value(stored[k])); inner.table()) {
          const std::string wrapped = task_listing::_readable_task_type(*inner.table());
          e["wrapped_task_type"] = wrapped;
          name += " (wrapping " + pyfmt::repr(wrapped) + ")";
        }
      }
      tasks.push_back(std::move(e));
      names.push_back(std::move(name));
    }
    // A waypoint that loses nothing adds no "waypoint N:" part, so the "; " separators stay right.
    if (names.empty()) continue;
    said += (said.empty() ? "" : "; ") + ("waypoint " + std::to_string(first + i) + ": ");
    for (std::size_t k = 0; k < names.size(); ++k) said += (k ? ", " : "") + names[k];
  }
  if (tasks.empty()) return nullptr;
  json out = json::object();
  out["code"] = "tasks_dropped";
  out["tasks"] = std::move(tasks);
  out["message"] = lead + said + ". " + advice;
  return out;
}

}  // namespace wendral::tools::route
