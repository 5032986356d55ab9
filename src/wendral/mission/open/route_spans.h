// A vehicle group's road path (`route.spans`) at save: the file's path goes back only on the route it was drawn
// for.
#pragma once

#include <vector>

#include "kestrix/mission.h"

namespace wendral::route_spans {

// Whether a route's points are the file's: as many points, each at the same place (within 0.01 m) with the same
// action. Altitude, speed, names and tasks do not count.
bool _same_route(const std::vector<const kestrix::Table*>& file_points,
                 const std::vector<const kestrix::Table*>& points);

// In the mission table being written, empties the road path of every vehicle group whose route is not the route
// the opened file gave that group (a moved, reshaped or cloned route, a group pasted from another mission). An
// untouched route keeps the file's path. Answers how many paths were emptied.
int drop_stale(const kestrix::Mission& mission, kestrix::Table& table);

}  // namespace wendral::route_spans
