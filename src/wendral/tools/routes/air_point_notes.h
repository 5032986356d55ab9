// The writing tools' word on two flights put on one point in the air, or two ships on one point: validate's
// sentences, as warning records or plain texts.
#pragma once

#include "kestrix/mission.h"
#include "mcp/json.h"

namespace wendral::tools::route {

// Appends to `warnings` one record {code "shared_air_point", message} per stack of aircraft starting in the air on
// one point (validate's sentence) of which one is of `group`: after an edit that placed the group's aircraft.
void warn_shared_air_points(const kestrix::Mission& mission, const kestrix::Table& group, mcp::json& warnings);

// The same sentences as the reply of a tool that moves or copies a flight says them, plain texts under its
// `warnings` (made where the reply holds none): move_group of a flight, clone_group of its copy.
void tell_shared_air_points(const kestrix::Mission& mission, const kestrix::Table& group, mcp::json& reply);

// Appends to `warnings` one record {code "shared_ship_point", message} per pair of ships on one point (validate's
// sentence) of which one is of `group`: after an edit that placed the group's ships.
void warn_shared_ship_points(const kestrix::Mission& mission, const kestrix::Table& group, mcp::json& warnings);

}  // namespace wendral::tools::route
