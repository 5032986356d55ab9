// The route tools' warnings of a route's legs on the wrong side of the shore, which every tool that changes a ship's
// or a vehicle group's route or moves it gives for the legs it leaves.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"

namespace wendral::tools::route {

// The kind whose side of the shore the warnings hold a group's route to: its category, or none ("") for a vehicle
// group that may swim (ground_groups::may_swim), taken on either side, whose waypoints and legs no tool warns of.
std::string_view shore_side_kind(std::string_view cat, const kestrix::Group& group);

// A warning for each leg of `route` from waypoint `first` up to waypoint `last` (the legs that start there) on which
// a ship crosses land, or a vehicle off the road crosses water, for longer than the shore's band (warn only); a leg
// with an end on the wrong side is told of by that waypoint's own warning.
mcp::json leg_warnings(kestrix::Mission& mission, std::string_view cat, const std::vector<kestrix::TableRef>& route,
                       std::size_t first, std::size_t last);
// leg_warnings of every leg of the group's route, held to its shore_side_kind.
mcp::json group_leg_warnings(kestrix::Mission& mission, std::string_view cat, const kestrix::Group& group);

}  // namespace wendral::tools::route
