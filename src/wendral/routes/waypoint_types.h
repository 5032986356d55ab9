// A flight's waypoint types and the actions they stand for, as the Mission Editor stores them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "wendral/mission/groups/flight_start.h"

namespace wendral::waypoint_types {

// The waypoint type names a caller may give and the stored action each one stands for, in table order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 16> _TYPE_TO_ACTION = {{
    {"Turning Point", "Turning Point"},
    {"Fly Over Point", "Fly Over Point"},
    {"TakeOffParking", "From Parking Area"},
    {"TakeOffParkingHot", "From Parking Area Hot"},
    {"TakeOff", "From Runway"},
    {"From Parking Area", "From Parking Area"},
    {"From Parking Area Hot", "From Parking Area Hot"},
    {"From Runway", "From Runway"},
    {"Land", "Landing"},
    {"Landing", "Landing"},
    {"LandingReFuAr", "LandingReFuAr"},
    {"On Road", "On Road"},
    {"Off Road", "Off Road"},
    {"On Railroads", "On Railroads"},
    {"TakeOffGround", "From Ground Area"},
    {"TakeOffGroundHot", "From Ground Area Hot"},
}};

// The action of a type name, looked up exactly; none for a name the table lacks.
std::optional<std::string> action_of_type(std::string_view type);
// The start actions are the flight's start reader's.
using flight_start::is_ground_start_action;
using flight_start::is_parking_start_action;
using flight_start::is_takeoff_action;
bool is_landing_action(std::string_view action);
// A take-off or a landing: a waypoint held to its airfield, deck or pad.
bool is_anchor_action(std::string_view action);

}  // namespace wendral::waypoint_types
