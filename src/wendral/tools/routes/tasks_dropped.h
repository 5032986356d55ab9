// The record naming the tasks a route change takes away with its waypoints: set_route's old route, the waypoint
// remove_waypoint removes.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace wendral::tools::route {

// The `tasks_dropped` warning naming every task of `points` (waypoint indexes from `first`) but those in `kept`:
// its waypoint, its type and, for an option, its name, or for a conditional task what it wraps. Its message is
// `lead`, the tasks by waypoint, then `advice`. Null when no task is dropped.
nlohmann::ordered_json tasks_dropped(const std::vector<kestrix::TableRef>& points, std::size_t first,
                                     const std::set<const kestrix::Table*>& kept, const std::string& lead,
                                     const std::string& advice);

}  // namespace wendral::tools::route
