// set_route's check of the route it would write, naming get_route's ETA where the caller copied it into the
// waypoints and so made each of them a time anchor.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace wendral::tools::route {

// Refuses, as the editor's route rules do, a route `built` from the waypoint requests `specs` that breaks them;
// where a waypoint after the first was given an ETA, the refusal names get_route's ETA and the waypoints it fixed.
void refuse_route_with_copied_eta(const std::vector<kestrix::TableRef>& built, const nlohmann::ordered_json& specs);

}  // namespace wendral::tools::route
