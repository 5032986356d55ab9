// set_route's arrival times given: one read back from get_route is no time fixed, and the check of the route it
// would write names the waypoints the other ETAs made time anchors.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace wendral::tools::route {

// Takes out of the waypoint requests `specs` each ETA after waypoint 0 equal to the time the old route's waypoint of
// its index (`old`) holds unfixed (ETA_locked false): an arrival time read back, which leaves the waypoint unfixed.
void drop_etas_read_back(nlohmann::ordered_json& specs, const std::vector<kestrix::TableRef>& old);

// Holds each ETA of the waypoint requests `specs` to the argument table's ETA (a time after the mission's start),
// but for one equal to the time the old route's waypoint of its index holds (`old`), fixed or not: the file's own
// value read back, a negative one too. Raises the table's refusal (param_kinds::WrongKind).
void refuse_etas_out_of_range(const nlohmann::ordered_json& specs, const std::vector<kestrix::TableRef>& old);

// Refuses, as the editor's route rules do, a route `built` from the waypoint requests `specs` that breaks them;
// where a waypoint after the first was given an ETA, the refusal names the waypoints those ETAs fixed.
void refuse_route_with_copied_eta(const std::vector<kestrix::TableRef>& built, const nlohmann::ordered_json& specs);

}  // namespace wendral::tools::route
