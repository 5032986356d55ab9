// Trigger-zone lookup over plain zone records and point-in-zone containment.
#include "wendral/tools/geometry.h"

#include <algorithm>
#include <cmath>

#include "wendral/pyfmt.h"

namespace wendral::tools::geometry {

// Finds a trigger zone by id and tests whether a map point lies in one. The lookup takes the first
// matching record in file order and resolves its centre on the map, or throws with the numeric ids
// sorted. The resolved zone then goes to the containment test, which picks corners or radius by
// type.
ResolvedZone resolve_zone(const std::vector<ZoneRecord>& zones, std::int64_t id, const kestrix::Terrain& terrain) {
  for (const auto& z : zones) {
    if (!z.zone_id.is_number() || z.zone_id.get<double>() != double(id)) continue;
    ResolvedZone r;
    r.id = id;
    r.name = z.name;
    r.radius = z.radius;
    r.type = (z.type && std::isfinite(*z.type)) ? int(std::trunc(*z.type)) : 0;
    r.vertices = z.verticies;
    r.position = terrain.point(z.x, z.y);
    return r;
  }
  std::vector<const nlohmann::ordered_json*> ids;
  for (const auto& z : zones) {
    if (z.zone_id.is_number()) ids.push_back(&z.zone_id);
  }
  std::stable_sort(ids.begin(), ids.end(), [](const nlohmann::ordered_json* a, const nlohmann::ordered_json* b) {
    return a->get<double>() < b->get<double>();
  });
  std::string listed;
  for (auto* v : ids) listed += (listed.empty() ? "" : ", ") + pyfmt::repr(*v);
  throw ZoneNotFound("Zone id " + std::to_string(id) + " not found in mission. Available zone ids: [" + listed +
                     "]. Use list_zones(session_id) to inspect zones.");
}

bool inside_quad(double x, double y, const std::vector<Corner>& corners) {
  constexpr double eps = 1e-06;
  bool inside = false;
  const std::size_t n = corners.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto [x1, y1] = corners[i];
    const auto [x2, y2] = corners[(i + 1) % n];
    const double cross = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
    // Dividing the cross product by the edge length gives the distance from the line, so the bound
    // grows with the edge. The box check keeps points beyond the edge's ends out.
    if (std::fabs(cross) <= eps * std::max(1.0, std::fabs(x2 - x1) + std::fabs(y2 - y1)) &&
        std::min(x1, x2) - eps <= x && x <= std::max(x1, x2) + eps && std::min(y1, y2) - eps <= y &&
        y <= std::max(y1, y2) + eps) {
      return true;
    }
    // A corner at exactly y counts as not above, so a ray through it is not counted twice. Level
    // edges fail here, which keeps the division below off zero.
    if ((y1 > y) != (y2 > y)) {
      const double cross_x = x1 + (y - y1) * (x2 - x1) / (y2 - y1);
      if (x < cross_x) inside = !inside;
    }
  }
  return inside;
}

bool inside_zone(const ResolvedZone& zone, double x, double y) {
  if (zone.type == 2) return inside_quad(x, y, zone.vertices);
  const double r = zone.radius.value_or(0);
  return std::hypot(x - zone.position.x, y - zone.position.y) <= r;
}

}  // namespace wendral::tools::geometry
