// A group's route points, read in one place for every tool that walks a route.
#pragma once

#include <vector>

#include "kestrix/mission.h"
#include "kestrix/value.h"

namespace wendral::route_points {

// The waypoints of a group's `route.points` that are tables, in ascending key order; empty when it has none.
std::vector<kestrix::TableRef> of(const kestrix::Table& group);
std::vector<kestrix::TableRef> of(const kestrix::Group& group);
// The same waypoints as they stand in the group, for a walk that only reads them.
std::vector<const kestrix::Table*> tables_in(const kestrix::Table& group);

// Every value of a group's `route.points`, in ascending key order, tables or not: value i stays waypoint i, so
// the waypoint numbers a linked flight's landings and starts are kept by hold across a move or a copy.
std::vector<kestrix::Value> kept_at_their_waypoint_numbers(const kestrix::Table& group);

}  // namespace wendral::route_points
