// The trigger zones of a mission as records, and the lookup of one by id with its containment test: the one
// reader the geometry tools and the task builders share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "wendral/text/errors.h"

namespace wendral::zones {

using Corner = std::pair<double, double>;  // map x, y

// One trigger zone as the mission file stores it, with the keys the lookup reads.
struct ZoneRecord {
  nlohmann::ordered_json zone_id;   // the zone's `zoneId` as stored (a number), or null when absent
  std::optional<std::string> name;
  std::optional<double> radius;
  std::optional<double> type;       // absent in older files
  double x = 0, y = 0;              // the centre
  std::vector<Corner> verticies;    // the corners, already in key order 1, 2, 3, 4 (none on a circle)
  bool hidden = false;              // hidden on the map: set only by a stored true
  std::optional<std::int64_t> link_unit;  // the unit the zone moves with (`linkUnit`, a whole number), if any
  const kestrix::Table* table = nullptr;  // the zone's table in the mission read (none for a record made by hand)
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
const ZoneRecord& find_zone(const std::vector<ZoneRecord>& zones, std::int64_t id);
// That zone with its centre as a point of the map.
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

}  // namespace wendral::zones
