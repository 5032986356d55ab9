// Reads what a map picture shows from the mission, once per picture.
#include "wendral/picture/map_scene.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "kestrix/drawings.h"
#include "kestrix/table_text.h"
#include "wendral/mission/groups/farps.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/picture/threat_ranges.h"
#include "wendral/placement/flight.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/tree_clear.h"
#include "wendral/triggers/zone_lookup.h"
#include "wendral/triggers/zones.h"

namespace wendral::picture {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

void MapBox::add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  if (empty) {
    x_min = x_max = x;
    y_min = y_max = y;
    empty = false;
    return;
  }
  x_min = std::min(x_min, x);
  x_max = std::max(x_max, x);
  y_min = std::min(y_min, y);
  y_max = std::max(y_max, y);
}

void MapBox::add_circle(double x, double y, double r) {
  add(x - r, y - r);
  add(x + r, y + r);
}

MapBox MapBox::framed(double at_least) const {
  MapBox b = *this;
  const double dx = x_max - x_min, dy = y_max - y_min;
  b.x_min -= dx / 10;
  b.x_max += dx / 10;
  b.y_min -= dy / 10;
  b.y_max += dy / 10;
  auto grow = [at_least](double& lo, double& hi) {
    if (hi - lo >= at_least) return;
    const double mid = (lo + hi) / 2;
    lo = mid - at_least / 2;
    hi = mid + at_least / 2;
  };
  grow(b.x_min, b.x_max);
  grow(b.y_min, b.y_max);
  return b;
}

namespace {

std::optional<double> number(const Table& t, const char* key) { return kestrix::as_number(t.find(key)); }

std::string text(const Table& t, const char* key) { return kestrix::text_field(t, key).value_or(""); }

// A zone's stored colour {r, g, b, a}, each from 0 to 1; the editor's default where it stores none.
std::array<double, 4> zone_colour(const Table& zone) {
  const Table* stored = kestrix::child_table(&zone, "color");
  const TableRef fallback = stored ? nullptr : zones::default_color();
  const Table& c = stored ? *stored : *fallback;
  std::array<double, 4> out{1, 1, 1, 0.15};
  for (int i = 0; i < 4; ++i)
    if (auto v = kestrix::as_number(c.find(kestrix::Key(static_cast<std::int64_t>(i + 1)))))
      out[i] = std::clamp(*v, 0.0, 1.0);
  return out;
}

bool names_orbit(const Table& task) {
  if (text(task, "id") == "Orbit") return true;
  const Table* params = kestrix::child_table(&task, "params");
  const Table* inner = params ? kestrix::child_table(params, "task") : nullptr;
  return inner && text(*inner, "id") == "Orbit";
}

bool has_orbit(const Table& point) {
  const Table* task = kestrix::child_table(&point, "task");
  const Table* params = task ? kestrix::child_table(task, "params") : nullptr;
  const Table* tasks = params ? kestrix::child_table(params, "tasks") : nullptr;
  if (!tasks) return false;
  for (const auto& e : *tasks)
    if (const Table* t = e.value.table(); t && names_orbit(*t)) return true;
  return false;
}

// `places`, where given, puts the route's waypoints of those indexes there.
SceneGroup read_group(const naming::GroupRecord& record, const std::map<int, std::pair<double, double>>* places = nullptr) {
  SceneGroup g;
  g.side = record.side.value_or("");
  g.category = record.category;
  g.kind = record.category;
  g.id = record.group.id().value_or(0);
  g.name = record.group.name().value_or("");
  g.late_activation = record.group.late_activation();
  bool sam = false, ewr = false, farp = false;
  for (const kestrix::Unit& u : record.group.units()) {
    auto pos = u.position();
    if (!pos) continue;
    SceneUnit unit;
    unit.x = pos->first;
    unit.y = pos->second;
    unit.heading = number(*u.node(), "heading").value_or(0);
    unit.type = text(*u.node(), "type");
    if (record.category == "static" && text(*u.node(), "category") == farps::PAD_STATIC_CATEGORY) farp = true;
    if (record.category == "vehicle" || record.category == "ship") {
      if (auto threat = threat_type(unit.type)) {
        if (threat->kind == "SAM") sam = true;
        if (threat->kind == "EWR") ewr = true;
        // A vehicle of the air defence is drawn as what it is (a site's launcher or radar, its guns), whatever its
        // group is.
        if (record.category == "vehicle")
          unit.kind = threat->kind == "SAM" ? "sam" : threat->kind == "EWR" ? "ewr" : threat->kind == "AAA" ? "aaa" : "";
        if (record.category == "vehicle" && threat->kind == "SAM" && threat->threat_range_m > g.threat_range_m) {
          g.threat_range_m = threat->threat_range_m;
          g.threat_x = unit.x;
          g.threat_y = unit.y;
        }
      }
    }
    g.units.push_back(std::move(unit));
  }
  if (record.category == "vehicle") g.kind = sam ? "sam" : ewr ? "ewr" : "vehicle";
  if (farp) g.kind = "farp";
  // Any other vehicle is a vehicle (a site's lorry too); a unit of another category takes its group's symbol.
  for (SceneUnit& unit : g.units)
    if (unit.kind.empty()) unit.kind = record.category == "vehicle" ? "vehicle" : g.kind;
  if (record.category != "static") {
    const std::vector<TableRef> points = route_points::of(record.group);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Table& p = *points[i];
      auto x = number(p, "x"), y = number(p, "y");
      if (places)
        if (const auto it = places->find(static_cast<int>(i)); it != places->end()) std::tie(x, y) = it->second;
      if (!x || !y) continue;
      SceneWaypoint w;
      w.x = *x;
      w.y = *y;
      w.type = text(p, "type");
      const std::string action = flight_start::action_of_waypoint(p);
      w.take_off = flight_start::starts_on_ground(action);
      w.landing = flight_start::is_landing_action(action);
      w.orbit = has_orbit(p);
      g.route.push_back(std::move(w));
    }
  }
  return g;
}

bool layer_shown(const std::string& layer, const std::string& side) {
  if (side == "all") return true;
  std::string l = layer;
  std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
  return l == "common" || l == side;
}

}  // namespace

Scene read_scene(kestrix::Mission& mission, const MapRequest& request) {
  Scene scene;
  const std::string& side = request.coalition;
  const flight_start::UnitIndexScope indexed(mission);
  // The zones that would show where a group the filter leaves out stands (its tree-clearing zone, a zone linked to
  // one of its units), and why: "zones_of_other_sides" or "zones_of_hidden_groups".
  std::map<const Table*, const char*> tied_zones;
  std::map<std::int64_t, const char*> left_out_units;
  auto leave_out = [&](const naming::GroupRecord& record, const char* zones_kind) {
    if (const TableRef zone = tree_clear::_tree_clear_zone_for(mission, *record.group.node()))
      tied_zones.emplace(zone.get(), zones_kind);
    for (const kestrix::Unit& u : record.group.units())
      if (auto id = kestrix::whole_number(u.node()->find("unitId"))) left_out_units.emplace(*id, zones_kind);
  };
  std::set<std::string> sides_with_groups;
  scene.extent = map_area::of(mission);
  for (const naming::GroupRecord& record : naming::all_groups(mission)) {
    // A side the game does not read takes no part in the mission: no picture draws its groups.
    if (!record.side) {
      ++scene.left_out["groups_of_unread_sides"];
      leave_out(record, "zones_of_unread_sides");
      continue;
    }
    const std::string& own = *record.side;
    sides_with_groups.insert(own);
    const bool area_group = request.area.kind == Area::Kind::Group && record.group.id() == request.area.group_id;
    const auto* places = area_group ? &request.waypoint_places : nullptr;
    if (area_group) scene.area_group = read_group(record, places);
    if (side != "all" && own != side) {
      ++scene.left_out["groups_of_other_sides"];
      leave_out(record, "zones_of_other_sides");
      continue;
    }
    // A flight's own kneeboard map (its route numbered as its card numbers it) draws its route, hidden or not: its
    // pilots fly it, and the flag hides it from the other side's map, not from their own kneeboard.
    const bool own_page = area_group && !request.waypoint_numbers.empty();
    if (side != "all" && record.group.hidden() && !own_page) {
      ++scene.left_out["hidden_groups"];
      leave_out(record, "zones_of_hidden_groups");
      if (area_group)
        scene.area_note = "Group " + pyfmt::repr(record.group.name().value_or("")) +
                          " is hidden on the map, and a side's picture never draws a hidden group: the picture "
                          "frames where it stands without drawing it.";
      continue;
    }
    SceneGroup g = read_group(record, places);
    // Each unit off the map is neither framed nor drawn, and is counted.
    if (const std::size_t off = map_area::units_off_map(scene.extent, record.group).size())
      scene.left_out["units_off_map"] += static_cast<std::int64_t>(off);
    // The airfields a flight uses: the one it starts at, as its start reads it, and those it lands at.
    auto use = [&](std::optional<std::int64_t> id) {
      if (id && std::find(scene.used_airfields.begin(), scene.used_airfields.end(), *id) == scene.used_airfields.end())
        scene.used_airfields.push_back(*id);
    };
    if (const auto start = flight_start::of_group(mission, record.category, *record.group.node())) use(start->airdrome);
    const std::vector<TableRef> points = route_points::of(record.group);
    for (std::size_t i = 1; i < points.size(); ++i)
      if (flight_start::is_landing(*points[i])) use(flight_start::landing_place(mission, *points[i]).airdrome);
    scene.groups.push_back(std::move(g));
  }
  for (const zones::ZoneRecord& z : zones::zone_records(mission)) {
    SceneZone zone;
    zone.name = z.name.value_or("");
    zone.colour = zone_colour(*z.table);
    zone.x = z.x;
    zone.y = z.y;
    zone.radius = z.radius.value_or(0);
    if (z.type == zones::_QUAD_ZONE_TYPE) {
      zone.vertices = z.verticies;
      zone.quad = zone.vertices.size() >= 3;
    }
    if (request.area.kind == Area::Kind::Zone && zone.name == request.area.zone_name && !scene.area_zone)
      scene.area_zone = zone;
    if (side != "all") {
      // Under a side's filter: no hidden zone, and no zone tied to a group the filter left out.
      const char* tied = nullptr;
      if (auto it = tied_zones.find(z.table); it != tied_zones.end()) tied = it->second;
      if (z.link_unit)
        if (auto it = left_out_units.find(*z.link_unit); it != left_out_units.end() && !tied) tied = it->second;
      if (z.hidden) tied = "hidden_zones";
      if (tied) {
        ++scene.left_out[tied];
        continue;
      }
    }
    scene.zones.push_back(std::move(zone));
  }
  // The layers as the mission stores them: one it lacks is none, and the picture adds none.
  for (const kestrix::Layer& layer : kestrix::Drawings(mission, nullptr).layers()) {
    const std::string name = layer.name().value_or("");
    const bool shown = layer_shown(name, side);
    for (const kestrix::Drawing& d : layer.objects()) {
      if (!shown) {
        ++scene.left_out["drawings_of_other_layers"];
        continue;
      }
      scene.drawings.push_back({name, d.node()});
    }
  }
  if (kestrix::Terrain* map = mission_map_or_null(mission))
    for (const auto& a : map->airport_list()) scene.airfields.push_back(a.get());
  for (std::string_view s : coalitions::ALL_API) {
    if (side != "all" && side != s) continue;
    auto c = mission.coalition(coalitions::to_model(s));
    if (!c) continue;
    const Value* b = c->bullseye();
    if (!b || !b->table()) continue;
    auto x = number(*b->table(), "x"), y = number(*b->table(), "y");
    if (!x || !y) continue;
    // The editor gives a side it makes a bullseye at the map's origin: a placeholder while the side has no group.
    if (*x == 0 && *y == 0 && !sides_with_groups.count(std::string(s))) continue;
    scene.bullseyes.push_back({std::string(s), {*x, *y}});
  }
  return scene;
}

std::vector<std::pair<double, double>> drawing_points(const Table& drawing) {
  std::vector<std::pair<double, double>> out;
  auto x = number(drawing, "mapX"), y = number(drawing, "mapY");
  const Table* points = kestrix::child_table(&drawing, "points");
  if (!x || !y || !points) return out;
  const double turn =
      text(drawing, "polygonMode") == "arrow" ? number(drawing, "angle").value_or(0) * M_PI / 180 : 0;
  const double c = std::cos(turn), s = std::sin(turn);
  for (const auto& e : *points)
    if (const Table* p = e.value.table()) {
      auto px = number(*p, "x"), py = number(*p, "y");
      if (px && py) out.emplace_back(*x + *px * c - *py * s, *y + *px * s + *py * c);
    }
  return out;
}

MapBox group_box(const SceneGroup& group) {
  MapBox b;
  for (const SceneUnit& u : group.units) b.add(u.x, u.y);
  for (const SceneWaypoint& w : group.route) b.add(w.x, w.y);
  return b;
}

namespace {

// The box grows only by points on the map: an object beyond the map's area is left out of the frame.
void add(const Scene& scene, MapBox& b, double x, double y) {
  if (scene.on_map(x, y)) b.add(x, y);
}

void add_circle(const Scene& scene, MapBox& b, double x, double y, double r) {
  if (scene.on_map(x - r, y - r) && scene.on_map(x + r, y + r)) b.add_circle(x, y, r);
}

void add_group(const Scene& scene, MapBox& b, const SceneGroup& g) {
  for (const SceneUnit& u : g.units) add(scene, b, u.x, u.y);
  for (const SceneWaypoint& w : g.route) add(scene, b, w.x, w.y);
}

void add_drawing(const Scene& scene, MapBox& b, const Table& d) {
  auto x = number(d, "mapX"), y = number(d, "mapY");
  if (!x || !y) return;
  add(scene, b, *x, *y);
  for (const auto& [px, py] : drawing_points(d)) add(scene, b, px, py);
  double r = std::max({number(d, "radius").value_or(0), number(d, "r1").value_or(0), number(d, "r2").value_or(0),
                       number(d, "width").value_or(0) / 2, number(d, "height").value_or(0) / 2});
  if (r > 0) add_circle(scene, b, *x, *y, r);
}

void add_zone(const Scene& scene, MapBox& b, const SceneZone& z) {
  if (z.quad) {
    for (const auto& [x, y] : z.vertices) add(scene, b, x, y);
  } else {
    add_circle(scene, b, z.x, z.y, z.radius);
  }
}

}  // namespace

bool Scene::on_map(double x, double y) const { return map_area::on_map(extent, x, y); }

MapBox area_box(kestrix::Mission& mission, const Scene& scene, const MapRequest& request) {
  const Area& area = request.area;
  MapBox b;
  switch (area.kind) {
    case Area::Kind::Group:
      // Where the group or zone stands, whether or not the side's picture draws it.
      if (scene.area_group) add_group(scene, b, *scene.area_group);
      return b.empty ? b : b.framed(5000);
    case Area::Kind::Zone:
      if (scene.area_zone) add_zone(scene, b, *scene.area_zone);
      return b.empty ? b : b.framed(5000);
    case Area::Kind::Airdrome:
      for (const kestrix::Airport* a : scene.airfields)
        if (a->id == area.airdrome_id) {
          b.add(a->position.x, a->position.y);
          for (const kestrix::ParkingSlot& s : a->parking_slots) b.add(s.position.x, s.position.y);
        }
      return b.empty ? b : b.framed(8000);
    case Area::Kind::Point:
      b.add_circle(area.x, area.y, area.radius_m);
      return b;
    case Area::Kind::Mission:
      break;
  }
  return mission_box(mission, scene).framed(20000);
}

MapBox mission_box(kestrix::Mission& mission, const Scene& scene) {
  MapBox b;
  for (const SceneGroup& g : scene.groups) add_group(scene, b, g);
  for (const SceneZone& z : scene.zones) add_zone(scene, b, z);
  for (const SceneDrawing& d : scene.drawings) add_drawing(scene, b, *d.node);
  for (const kestrix::Airport* a : scene.airfields)
    if (std::find(scene.used_airfields.begin(), scene.used_airfields.end(), a->id) != scene.used_airfields.end())
      b.add(a->position.x, a->position.y);
  if (b.empty) {
    // Nothing placed yet: the sides' bullseyes, else the middle of the map's area.
    for (const auto& [side, xy] : scene.bullseyes) add(scene, b, xy.first, xy.second);
    if (b.empty)
      if (auto m = map_area::of(mission)) b.add((m->x0 + m->x1) / 2, (m->y0 + m->y1) / 2);
    if (b.empty) b.add(0, 0);
  }
  return b;
}

}  // namespace wendral::picture
