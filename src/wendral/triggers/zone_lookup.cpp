// The trigger-zone records of a mission and their lookup by id.
#include "wendral/triggers/zone_lookup.h"

#include <algorithm>
#include <cmath>

#include "kestrix/value.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/text/pyfmt.h"

namespace wendral::zones {

namespace {

using json = nlohmann::ordered_json;
using kestrix::Value;

// Whole numbers widen to double, so ids above 2^53 can lose their last digits here. An absent
// value, a text or a boolean gives nothing, and the callers choose the fallback.
std::optional<double> number_of(const Value* v) {
  if (!v) return std::nullopt;
  if (auto i = v->if_integer()) return double(*i);
  if (auto r = v->if_real()) return *r;
  return std::nullopt;
}

const Value* member(const kestrix::Table& t, const char* key) { return t.find(key); }

}  // namespace

// The result refers into the caller's vector, so it holds only while that vector lives and is not
// resized.
const ZoneRecord& find_zone(const std::vector<ZoneRecord>& zones, std::int64_t id) {
  // Numeric equality: 3.0 names zone 3; a whole id is compared whole, so ids past 2^53 stay distinct.
  auto names_id = [id](const nlohmann::ordered_json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>() == id;
    // A record whose id is null fails both tests, so it can never be found by id.
    return v.is_number_float() && v.get<double>() == double(id);
  };
  for (const auto& z : zones)
    if (names_id(z.zone_id)) return z;
  // Reached only when no id matched. The list holds pointers into zones, and a stable sort leaves
  // equal ids in file order.
  std::vector<const nlohmann::ordered_json*> ids;
  for (const auto& z : zones) {
    if (z.zone_id.is_number()) ids.push_back(&z.zone_id);
  }
  std::stable_sort(ids.begin(), ids.end(), [](const nlohmann::ordered_json* a, const nlohmann::ordered_json* b) {
    if (a->is_number_integer() && b->is_number_integer()) return a->get<std::int64_t>() < b->get<std::int64_t>();
    return a->get<double>() < b->get<double>();
  });
  std::string listed;
  for (auto* v : ids) listed += (listed.empty() ? "" : ", ") + pyfmt::repr(*v);
  throw ZoneNotFound("Zone id " + std::to_string(id) + " not found in mission. Available zone ids: [" + listed +
                     "]. Use list_zones(session_id) to inspect zones.");
}

ResolvedZone resolve_zone(const std::vector<ZoneRecord>& zones, std::int64_t id, const kestrix::Terrain& terrain) {
  const ZoneRecord& z = find_zone(zones, id);
  ResolvedZone r;
  r.id = id;
  r.name = z.name;
  r.radius = z.radius;
  // A fraction is cut, so 2.7 counts as type 2. An absent, infinite or NaN type becomes 0, because
  // converting a non-finite double to int is undefined.
  r.type = (z.type && std::isfinite(*z.type)) ? int(std::trunc(*z.type)) : 0;
  r.vertices = z.verticies;
  r.position = terrain.point(z.x, z.y);
  return r;
}

bool inside_quad(double x, double y, const std::vector<Corner>& corners) {
  constexpr double eps = 1e-06;
  bool inside = false;
  const std::size_t n = corners.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto [x1, y1] = corners[i];
    const auto [x2, y2] = corners[(i + 1) % n];
    const double cross = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
    // The cross product is the distance from the edge's line times the edge's length, so the
    // tolerance grows with the length. On the edge (0,0)-(100,0) the point (50, 0.0000005) gives
    // 0.00005, under the limit of 0.0001, and counts as inside. The range tests keep out points on
    // the line beyond its ends.
    if (std::fabs(cross) <= eps * std::max(1.0, std::fabs(x2 - x1) + std::fabs(y2 - y1)) &&
        std::min(x1, x2) - eps <= x && x <= std::max(x1, x2) + eps && std::min(y1, y2) - eps <= y &&
        y <= std::max(y1, y2) + eps) {
      return true;
    }
    // An edge counts only when exactly one end lies above y. A corner level with the point is
    // therefore not counted twice, and y2 - y1 below cannot be 0.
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

std::vector<ZoneRecord> zone_records(const kestrix::Mission& mission) {
  std::vector<ZoneRecord> out;
  if (!mission.mission) return out;
  const Value* triggers = mission.mission->find("triggers");
  if (!triggers || !triggers->table()) return out;
  for (const Value& zv : kestrix::_lua_list(triggers->table()->find("zones"))) {
    const kestrix::Table* z = zv.table();
    if (!z) continue;
    ZoneRecord r;
    r.table = z;
    // number_of only proves that the id is a number. A whole id is then stored from the integer
    // itself, since 9007199254740993 would come back from a double as 9007199254740992.
    if (auto id = number_of(member(*z, "zoneId"))) {
      const Value* v = member(*z, "zoneId");
      r.zone_id = v->is_integer() ? json(*v->if_integer()) : json(*id);
    }
    if (auto* name = member(*z, "name"); name && name->if_text()) r.name = *name->if_text();
    r.radius = number_of(member(*z, "radius"));
    r.type = number_of(member(*z, "type"));
    r.x = number_of(member(*z, "x")).value_or(0);
    r.y = number_of(member(*z, "y")).value_or(0);
    const Value* hidden = member(*z, "hidden");
    r.hidden = hidden && hidden->if_boolean() && *hidden->if_boolean();
    r.link_unit = kestrix::whole_number(member(*z, "linkUnit"));
    // An entry that is no table is dropped, so a record can hold fewer corners than the file
    // lists. A missing coordinate reads as 0.
    for (const Value& corner : kestrix::_lua_list(member(*z, "verticies"))) {
      const kestrix::Table* c = corner.table();
      if (!c) continue;
      r.verticies.emplace_back(number_of(member(*c, "x")).value_or(0), number_of(member(*c, "y")).value_or(0));
    }
    out.push_back(std::move(r));
  }
  return out;
}

// The records are a temporary, which is enough because ResolvedZone holds its own copies of the
// name, radius and corners.
ResolvedZone resolve_zone(kestrix::Mission& mission, std::int64_t id) {
  return resolve_zone(zone_records(mission), id, mission_map(mission));
}

}  // namespace wendral::zones
