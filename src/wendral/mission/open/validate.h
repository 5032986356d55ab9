// The checks of the validate tool: what would stop the mission loading, spawning or saving as meant.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mcp/json.h"
#include "wendral/mission/open/sessions.h"

namespace wendral {

// Some of the mission report's checks, which validate also runs: each gives its finding records
// (severity, check, message, ...). An unset check is not run.
struct ReportChecks {
  using Check = std::function<std::vector<mcp::json>(const kestrix::Mission&)>;
  Check refuel_compat;  // the refuelling and support-radio findings
  Check off_map;        // groups far outside the map's area
  Check typed_ranges;   // values past the typed tools' ranges, and fog beside dust
  Check shoreline_sides;  // without a terrain pack, ships on land and ground units at sea by the shoreline
  Check beacon_channels;  // two TACAN beacons on one channel and band within each other's radio horizon
  Check route_surface;    // ships' waypoints and legs on land, ground groups' over water (its warnings only)
};

// Whether a refuelling finding's message goes into validate's warnings: the type mismatches, the unknown
// systems and the TACAN collisions, not the radio-frequency collisions.
bool _refuel_finding_reaches_validate(const mcp::json& finding);

// Validate's warning on aircraft that DCS spawns on one point: one sentence per pair of aircraft starting in the air
// less than 5 m apart over the ground and less than 50 m apart in altitude, which the editor never places. With a
// `group`, only the pairs one of whose aircraft is of that group, for a writing tool's reply on what it placed.
std::vector<std::string> shared_air_point_sentences(const kestrix::Mission& mission, const kestrix::Table* group);

// The validate result for a mission: the id, trigger, goal and zone checks over its table.
mcp::json validate_mission(const kestrix::Mission& mission, const ReportChecks& report = {});
// The validate result for one open session: ok, warnings, errors, group_count, unit_count, farp_services.
mcp::json validate_session(Session& session, const ReportChecks& report = {});

}  // namespace wendral
