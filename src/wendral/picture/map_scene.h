// What a map picture shows, read from the mission once: the groups with their units and routes, the zones, the
// drawing layers, the airfields and the bullseyes, each with the side it belongs to, filtered by the side the
// picture is made for; and the box in map metres the picture frames.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/picture/map_render.h"

namespace wendral::picture {

struct MapBox {
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  bool empty = true;
  void add(double x, double y);
  void add_circle(double x, double y, double r);
  // A tenth of its size added on each side, then grown about its centre to `at_least` metres across.
  MapBox framed(double at_least) const;
};

struct SceneUnit {
  double x = 0, y = 0;
  double heading = 0;  // radians, clockwise from the map's x
  std::string type;
  std::string kind;  // its symbol: a vehicle's air-defence kind ("sam", "ewr", "aaa") or "vehicle", else its group's
};

struct SceneWaypoint {
  double x = 0, y = 0;
  std::string type;      // the stored `type` ("Turning Point", "TakeOff", "Land", ...)
  bool take_off = false;
  bool landing = false;
  bool orbit = false;
};

struct SceneGroup {
  std::string side;      // "blue", "red", "neutral"
  std::string category;  // "plane", "helicopter", "vehicle", "ship", "static"
  std::string kind;      // the group's symbol: the category, or "sam", "ewr", "farp" (a unit may have its own)
  std::int64_t id = 0;
  std::string name;
  bool late_activation = false;  // the group enters the mission when a trigger activates it
  std::vector<SceneUnit> units;
  std::vector<SceneWaypoint> route;
  // The longest-range unit of a SAM site: where it stands and its range (0: none).
  double threat_x = 0, threat_y = 0, threat_range_m = 0;
};

struct SceneZone {
  std::string name;
  std::array<double, 4> colour{};  // its stored r, g, b and fill opacity, from 0 to 1 (the editor's default when none)
  bool quad = false;
  double x = 0, y = 0, radius = 0;
  std::vector<std::pair<double, double>> vertices;
};

struct SceneDrawing {
  std::string layer;
  kestrix::TableRef node;
};

struct Scene {
  std::vector<SceneGroup> groups;
  std::vector<SceneZone> zones;
  std::vector<SceneDrawing> drawings;
  std::vector<const kestrix::Airport*> airfields;
  std::vector<std::int64_t> used_airfields;  // the airfields a shown flight's route names
  std::vector<std::pair<std::string, std::pair<double, double>>> bullseyes;  // side, x/y
  std::map<std::string, std::int64_t> left_out;  // what the side filter left out, per kind
  // The area's group or zone as it stands, drawn or not; and, when the side's filter leaves the area's group out as
  // hidden, the sentence that says so.
  std::optional<SceneGroup> area_group;
  std::optional<SceneZone> area_zone;
  std::string area_note;
  std::optional<map_area::Area> extent;          // the map's area, where its record gives one
  // Whether a point lies on the map, as map_area::on_map answers for the map's area. Nothing off the map is framed
  // or drawn.
  bool on_map(double x, double y) const;
};

// The mission's groups, zones, drawings, airfields and bullseyes as the request's side sees them.
Scene read_scene(kestrix::Mission& mission, const MapRequest& request);
// A drawing's points on the map: its stored points, which are relative to its map point, an arrow's turned by its
// stored angle (the file holds an arrow's outline along the map's y, east, turned clockwise by `angle`).
std::vector<std::pair<double, double>> drawing_points(const kestrix::Table& drawing);
// The box of a group's units and route; empty for a group with neither.
MapBox group_box(const SceneGroup& group);
// The box of everything the whole mission's picture shows, before it is framed.
MapBox mission_box(kestrix::Mission& mission, const Scene& scene);
// The box the request's area frames, before it is fitted to the picture's shape.
MapBox area_box(kestrix::Mission& mission, const Scene& scene, const MapRequest& request);

}  // namespace wendral::picture
