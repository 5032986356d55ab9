// The map picture's painter: the layers, each over the one before, the labels they ask for, and what was drawn
// and what left out, for the record.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>

#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/maps/shoreline.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/picture/map_frame.h"
#include "wendral/picture/map_labels.h"
#include "wendral/picture/map_render.h"
#include "wendral/picture/map_scene.h"
#include "wendral/picture/map_style.h"
#include "wendral/picture/map_symbols.h"

namespace wendral::picture::paint {

// The picture as it is drawn: the layers' painters (map_painters) and the boxes' (map_furniture), the labels they
// ask for, and what was drawn and what left out, for the record.
struct Painter {
  cairo_t* cr;
  const Frame& f;
  const Scene& scene;
  const MapRequest& req;
  kestrix::Terrain* map;  // the mission's map, null for one wendral does not know
  const shoreline::Shoreline* shore;  // its shoreline, null where none is shipped or installed
  const terrain_checks::MapWater& water;
  std::set<std::string> layers;
  Labels labels;
  json drawn = json::object();
  std::map<std::string, std::int64_t> left_out;
  std::set<std::string> kinds_drawn;
  std::set<std::string> sides_drawn;  // the sides a symbol or route was drawn for
  double scale = 1;  // symbols' and lines' size for the picture's width
  Stamps stamps;
  // The picture's rows the painter's surface holds, [band_top, band_bottom): a band of them where the picture is
  // drawn in bands, its painters run over the whole frame in each.
  int band_top = 0, band_bottom = 0;
  bool on(std::string_view layer) const { return layers.count(std::string(layer)) > 0; }

  double sym() const { return symbol_px(scale); }
  double line_w(double w) const { return line_px(w, scale); }

  void count(const char* what, std::int64_t n = 1) {
    drawn[what] = (drawn.contains(what) ? drawn[what].get<std::int64_t>() : 0) + n;
  }

  // What was drawn and where, in pixels: counted once the boxes stand (`settle`), as drawn or, wholly under a
  // box, as left out. A unit's mark names its group's index, a group counting as drawn while one of its units is.
  struct Mark {
    std::string kind;
    Rect at;
    std::int64_t n = 1;
    std::int64_t group = -1;
  };
  std::vector<Mark> marks;
  std::vector<Rect> boxes;  // the scale bar's, the north arrow's and the legend's
  std::vector<std::string> legend_entries;  // the legend's rows as it names them
  void mark(std::string kind, Rect at, std::int64_t n = 1, std::int64_t group = -1) {
    marks.push_back({std::move(kind), at, n, group});
  }
  static Rect around(double c, double r, double half) { return {c - half, r - half, c + half, r + half}; }
  void settle();

  // Land, and water where the map's shoreline is known: the covered area painted as water, then the shoreline's
  // rings filled even-odd as land (a lake inside land, an island inside a lake); where the map's terrain pack is
  // installed, its grid's land and water over them, as the land-and-water checks read it.
  void terrain();
  void pack_ground(const terrain_checks::MapWater& water);
  void beyond_shoreline_ground();
  void shoreline_ground(const shoreline::Shoreline* shore);
  void grid();
  void airfields();
  void zones();
  void drawings();
  void threat_rings();

  bool numbered_group(const SceneGroup& g) const {
    return focused() && req.area.group_id == g.id;
  }

  // A picture of one group's route with its waypoints numbered (a flight's kneeboard map) draws that route alone.
  static bool focused(const MapRequest& req) {
    return req.area.kind == Area::Kind::Group && !req.waypoint_numbers.empty();
  }
  bool focused() const { return focused(req); }

  // A waypoint's mark: a triangle for a take-off, a square for a landing, a ring for any other, and a racetrack
  // beside one that orbits; stamped, as the late-activation ring is.
  void waypoint_mark(const std::string& kind, double c, double r, double s, const Colour& side);
  // The mark of a late-activated group's unit: a dashed ring of its side's colour round its symbol.
  void late_ring(double c, double r, double s, const Colour& side);
  void routes();
  void groups();

  // Each side's bullseye in its colour, labelled by its side; where several stand on one point, one symbol whose
  // rings take each side's colour in turn.
  void bullseyes();

  // The picture's room that no box covers, a symbol's room in from its edges: below the north arrow's band and
  // above the legend's and the scale bar's, as the whole mission's frame keeps its objects.
  Rect clear_strip() const;
  // A side's own bullseye beyond that room, in a whole-mission picture: an arrowhead at the room's edge pointing to
  // it, labelled with its true bearing and ground distance from there; counted as drawn and listed in
  // `bullseye_markers`.
  void bullseye_at_edge(const std::string& side, double c, double r);
  json bullseye_markers = json::array();

  // "Blue bullseye"; "Blue and red bullseyes"; "Blue, red and neutral bullseyes".
  static std::string bullseye_label(const std::vector<std::string>& sides);

  // The scale bar, the north arrow and the legend over the layers, and the legend as the record gives it.
  void furniture();
  json legend() const;
};

}  // namespace wendral::picture::paint
