// The planar geometry tools on a mission's map, with the trigger-zone lookup and containment they use.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "mcp/server.h"
#include "wendral/text/errors.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/triggers/zone_lookup.h"

namespace wendral::tools::geometry {

using Corner = std::pair<double, double>;  // map x, y

// The trigger-zone records and their lookup by id (the triggers room's zone lookup).
using zones::ZoneRecord;
using zones::ResolvedZone;
using zones::ZoneNotFound;
using zones::resolve_zone;
using zones::inside_quad;
using zones::inside_zone;
using zones::zone_records;

// A validated Position (its `lat_lon` or `xy` member set) as a point of the mission's map.
kestrix::Point to_point(kestrix::Mission& mission, const nlohmann::ordered_json& position);
// The point record of a point worked out on the mission's map: lat, lon (longitude within -180..180), x, y.
// Refuses a point with no place on the globe (coords::off_globe).
nlohmann::ordered_json pt_dict(kestrix::Mission& mission, const kestrix::Point& point);

// The draws of random_point_within: a whole bearing in degrees (0 to 359), then a fraction in [0, 1).
struct RandomDraws {
  std::function<int()> bearing_deg;
  std::function<double()> fraction;
};
// The draws in use: the process's pseudo-random generator, seeded from the system's entropy source.
RandomDraws& random_draws();
// Puts other draws in place for the life of the guard (tests fix the random point through it).
class ScopedRandomDraws {
 public:
  explicit ScopedRandomDraws(RandomDraws draws);
  ~ScopedRandomDraws();
  ScopedRandomDraws(const ScopedRandomDraws&) = delete;
  ScopedRandomDraws& operator=(const ScopedRandomDraws&) = delete;

 private:
  RandomDraws saved_;
};

// A refusal of a tool's own argument check (a negative distance, a range the wrong way round, too many points).
struct GeometryRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// Registers point_from_heading, distance_between, heading_between, midpoint, lerp_point,
// random_point_within, point_in_zone, points_in_zone and bearing_distance_from, in this order.
void register_(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::geometry
