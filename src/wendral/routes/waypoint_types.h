// A flight's waypoint types and the actions they stand for, as the Mission Editor stores them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wendral/mission/groups/flight_start.h"

namespace wendral::waypoint_types {

// The waypoint types and their actions are the start reader's table, which reads a start type's action too.
using flight_start::_TYPE_TO_ACTION;
using flight_start::action_of_type;

// The start actions are the flight's start reader's.
using flight_start::is_ground_start_action;
using flight_start::is_parking_start_action;
using flight_start::is_takeoff_action;
using flight_start::is_landing_action;
// A take-off or a landing: a waypoint held to its airfield, deck or pad.
bool is_anchor_action(std::string_view action);

}  // namespace wendral::waypoint_types
