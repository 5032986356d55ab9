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
#include "wendral/mission/sessions.h"

namespace wendral::tools::geometry {

using Corner = std::pair<double, double>;  // map x, y

// One trigger zone as the mission file stores it, with the keys geometry reads.
struct ZoneRecord {
  nlohmann::ordered_json zone_id;   // the zone's `zoneId` as stored (a number), or null when absent
  std::optional<std::string> name;
  std::optional<double> radius;
  std::optional<double> type;       // absent in older files
  double x = 0, y = 0;              // the centre
  std::vector<Corner> verticies;    // the corners, already in key order 1, 2, 3, 4 (none on a circle)
};

// A zone found by id, with its centre as a point of the mission's map.
struct ResolvedZone {
  std::int64_t id = 0;
  std::optional<std::string> name;
  std::optional<double> radius;
  int type = 0;                     // 2 for a four-point zone, else a circle
  std::vector<Corner> vertices;
  kestrix::Point position;
};

struct ZoneNotFound : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The first zone in file order whose zoneId equals id (numerically); refuses an id no zone has,
// listing the zones' ids in ascending order.
ResolvedZone resolve_zone(const std::vector<ZoneRecord>& zones, std::int64_t id, const kestrix::Terrain& terrain);

// Even-odd containment with edges and corners counted as inside; false without corners.
bool inside_quad(double x, double y, const std::vector<Corner>& corners);

// Whether a map point lies in a zone: a four-point zone by inside_quad, any other by distance to the
// centre not greater than the radius (a zone without a radius holds only its centre).
bool inside_zone(const ResolvedZone& zone, double x, double y);

// The trigger zones of a mission, as its tree holds them under mission.triggers.zones, in file order.
std::vector<ZoneRecord> zone_records(const kestrix::Mission& mission);
// The zone of a mission by id (the lookup above over the mission's own zones and map).
ResolvedZone resolve_zone(kestrix::Mission& mission, std::int64_t id);

// A validated Position (its `lat_lon` or `xy` member set) as a point of the mission's map.
kestrix::Point to_point(kestrix::Mission& mission, const nlohmann::ordered_json& position);
// The point record: lat, lon (longitude within -180..180), x, y.
nlohmann::ordered_json pt_dict(const kestrix::Point& point);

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
