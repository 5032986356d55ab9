// Draws the map picture with Cairo (shapes) and Pango (text), written as a PNG by png_writer: the frame, each layer
// over the one before (map_painters), the scale bar, the north arrow and the legend (map_furniture), the labels
// placed where they do not overlap (map_labels); and the record.
#include "wendral/picture/map_render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

#include "mcp/call_context.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/picture/canvas.h"
#include "wendral/picture/map_furniture.h"
#include "wendral/picture/map_painters.h"
#include "wendral/picture/map_text.h"
#include "wendral/picture/png_writer.h"
#include "wendral/picture/workers.h"
#include "wendral/text/pyfmt.h"

namespace wendral::picture {

namespace {

using namespace paint;

// Each layer: its name as the tools take it, its place in the tools' documented list, whether a request naming no
// layers draws it (in a picture, then in a briefing picture), and its painter; in the order they are drawn, each
// over the one before. The labels have no painter: each layer asks for its own, placed last over everything.
struct LayerRow {
  std::string_view name;
  int listed;
  bool by_default;
  bool in_briefing;
  void (Painter::*paint)();
};
constexpr LayerRow LAYER_TABLE[] = {
    {"terrain", 0, true, true, &Painter::terrain},
    {"grid", 7, true, true, &Painter::grid},
    {"airfields", 1, true, true, &Painter::airfields},
    {"zones", 4, true, false, &Painter::zones},
    {"drawings", 5, true, true, &Painter::drawings},
    {"threat_rings", 9, false, false, &Painter::threat_rings},
    {"routes", 3, true, true, &Painter::routes},
    {"groups", 2, true, true, &Painter::groups},
    {"bullseye", 8, true, true, &Painter::bullseyes},
    {"labels", 6, true, true, nullptr},
};
static_assert(std::size(LAYER_TABLE) == LAYER_COUNT);

// The table's rows in the tools' documented order.
std::vector<const LayerRow*> listed_layers() {
  std::vector<const LayerRow*> rows;
  for (const LayerRow& l : LAYER_TABLE) rows.push_back(&l);
  std::sort(rows.begin(), rows.end(), [](const LayerRow* a, const LayerRow* b) { return a->listed < b->listed; });
  return rows;
}

json corner(kestrix::Terrain* map, double x, double y) {
  json c = json::object();
  if (!map) return nullptr;
  try {
    const auto ll = coords::xy_to_latlon(*map, x, y);
    c["lat"] = pyfmt::round(ll.lat, 6);
    c["lon"] = pyfmt::round(ll.lon, 6);
  } catch (const std::exception&) {
    return nullptr;
  }
  return c;
}

}  // namespace

const std::vector<std::string>& layer_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const LayerRow* l : listed_layers()) out.emplace_back(l->name);
    return out;
  }();
  return names;
}

std::vector<std::string> default_layers(bool briefing) {
  std::vector<std::string> out;
  for (const LayerRow* l : listed_layers())
    if (briefing ? l->in_briefing : l->by_default) out.emplace_back(l->name);
  return out;
}

namespace paint {

namespace {

// What a band's painter leaves for the record, the same in every band: its painters' decisions read no pixel.
struct BandRecord {
  json legend, drawn, bullseye_markers;
  std::map<std::string, std::int64_t> left_out;
  PngBlock rows;  // the band's rows compressed for the PNG
};

// The picture's rows [top, bottom) drawn into them (`rows`, the band's first row, `stride` bytes a row), every
// layer's painter run over the whole frame with the band's surface showing those rows alone; then compressed as
// the band's block of the PNG (the last band's ending its stream). A band Cairo could not draw is refused: no
// part of a picture is given for the whole.
BandRecord draw_band(const Scene& scene, const MapRequest& request, const std::set<std::string>& layers,
                     const Frame& f, kestrix::Terrain* map, const shoreline::Shoreline* shore,
                     const terrain_checks::MapWater& water, unsigned char* rows, int stride, int top, int bottom,
                     bool last) {
  BandRecord out;
  {
    const Canvas band(rows, CAIRO_FORMAT_RGB24, f.width, bottom - top, stride);
    cairo_surface_set_device_offset(band.surface, 0, -top);
    cairo_t* cr = band.cr;
    // A projection of the band's own: PROJ's objects are each for one thread at a time.
    std::optional<kestrix::Terrain> own;
    if (map)
      own.emplace(map->type_ptr(), map->name(), std::make_shared<const kestrix::Projection>(map->projection()->params()),
                  map->bounds(), map->utc_offset());
    Painter p{cr, f, scene, request, own ? &*own : nullptr, shore, water};
    p.layers = layers;
    p.scale = picture_scale(f.width, f.height);
    p.left_out = scene.left_out;
    p.band_top = top;
    p.band_bottom = bottom;

    // Land and water below everything; without the terrain layer the ground stays white.
    if (!p.on("terrain")) {
      set_colour(cr, WHITE);
      cairo_paint(cr);
    }
    // Each layer a part of the first half of the band's step (the labels' placing is the second), and a place where
    // a cancelled call stops.
    const double parts = static_cast<double>(std::size(LAYER_TABLE));
    double part = 0;
    for (const LayerRow& l : LAYER_TABLE) {
      mcp::checkpoint();
      mcp::report_progress_within(0.5 * part++ / parts);
      if (l.paint && p.on(l.name)) (p.*l.paint)();
    }
    mcp::checkpoint();
    {
      Text label(cr, label_font(p.scale));
      Text bold(cr, label_font(p.scale, true));
      p.furniture();
      for (const Rect& b : p.boxes) p.labels.taken.push_back(b);
      p.settle();
      Text grid_names(cr, grid_font(p.scale));
      p.labels.place_fixed(cr, grid_names);
      p.labels.place(cr, label, bold, f);
    }
    if (p.labels.placed) p.count("labels", p.labels.placed);
    if (p.labels.left_out) p.left_out["labels_overlapping"] += p.labels.left_out;
    if (p.labels.fixed_left_out) p.left_out["grid_labels_overlapping"] += p.labels.fixed_left_out;
    if (const cairo_status_t status = band.status(); status != CAIRO_STATUS_SUCCESS)
      throw MapRefusal("The picture could not be drawn: Cairo answered " +
                       pyfmt::repr(cairo_status_to_string(status)) + " drawing its rows " + std::to_string(top) +
                       " to " + std::to_string(bottom - 1) + ", so no part of it is given.");
    out.legend = p.legend();
    out.drawn = p.drawn;
    out.bullseye_markers = p.bullseye_markers;
    out.left_out = p.left_out;
  }
  out.rows = compress_rows(rows, f.width, bottom - top, stride, last);
  return out;
}

// The rows where the bands meet, top to bottom (0 first, the height last): each band as much of the drawing's work
// as another, a row's ground counting as much as the units and waypoints drawn in it, the picture's ground in all
// as much as all its units and waypoints (where they crowd, the labels' and symbols' work does). What is not drawn
// moves no cut, so that one picture is one file whatever else the mission holds.
std::vector<int> band_cuts(const Scene& scene, const MapRequest& request, const std::set<std::string>& layers,
                           const Frame& f, std::size_t bands) {
  std::vector<double> weight(static_cast<std::size_t>(f.height), 1.0);
  std::vector<int> rows;
  auto add = [&](double x) {
    if (const double r = f.row(x); r >= 0 && r < f.height) rows.push_back(static_cast<int>(r));
  };
  for (const SceneGroup& g : scene.groups) {
    if (layers.count("groups"))
      for (const SceneUnit& u : g.units) add(u.x);
    if (layers.count("routes") && (!Painter::focused(request) || g.id == request.area.group_id))
      for (const SceneWaypoint& w : g.route) add(w.x);
  }
  for (int r : rows) weight[r] += static_cast<double>(f.height) / rows.size();
  double total = 0;
  for (double w : weight) total += w;
  std::vector<int> cuts{0};
  double sum = 0;
  for (int r = 0; r < f.height && cuts.size() < bands; ++r) {
    sum += weight[r];
    if (sum >= total * cuts.size() / bands) cuts.push_back(r + 1);
  }
  while (cuts.size() <= bands) cuts.push_back(f.height);
  cuts.back() = f.height;
  return cuts;
}

// Whether a picture drew nothing the mission holds: no unit, route, waypoint, zone, drawing, threat ring or bullseye.
bool shows_nothing_of_the_mission(const json& drawn) {
  for (const char* kind : {"units", "routes", "waypoints", "zones", "drawings", "threat_rings", "bullseyes"})
    if (drawn.value(kind, std::int64_t{0}) > 0) return false;
  return true;
}

// The whole mission's frame, clear of the boxes: a side's picture keeps its bullseye clear of them too where the
// frame holds it (one beyond the frame is pointed to from its edge).
Frame mission_frame(kestrix::Mission& mission, const Scene& scene, const MapRequest& request, MapBox box,
                    const std::set<std::string>& layers) {
  MapBox objects = mission_box(mission, scene);
  const std::size_t rows = legend_rows_ahead(scene, layers).size();
  Frame f = clear_of_boxes(box, objects, request.width_px, request.page_height_px, rows);
  if (request.coalition == "all" || !layers.count("bullseye")) return f;
  // A bullseye the frame holds at its edge is given room there for its whole symbol, as the strip the painter
  // keeps clear of the edges wants (1.5 symbols), with room to spare for the frame's growing.
  bool held = false;
  const double room_m = 3 * symbol_px(picture_scale(f.width, f.height)) * f.mpp;
  for (const auto& [side, xy] : scene.bullseyes)
    if (f.holds(xy.first, xy.second)) {
      objects.add(xy.first, xy.second);
      box.add_circle(xy.first, xy.second, room_m);
      held = true;
    }
  return held ? clear_of_boxes(box, objects, request.width_px, request.page_height_px, rows) : f;
}

}  // namespace

MapPicture draw_map_in_bands(kestrix::Mission& mission, const MapRequest& request, std::size_t most_bands,
                               std::vector<json>* band_records) {
  const Scene scene = read_scene(mission, request);
  // Reading the scene, each band and the file are the call's steps, and places where a cancelled call stops.
  mcp::checkpoint();
  const MapBox box = area_box(mission, scene, request);
  const std::set<std::string> layers(request.layers.begin(), request.layers.end());
  const Frame f = request.area.kind == Area::Kind::Mission ? mission_frame(mission, scene, request, box, layers)
                                                           : fit(box, request.width_px, request.page_height_px);
  kestrix::Terrain* map = mission_map_or_null(mission);
  const shoreline::Shoreline* shore = shoreline::of(map_area::map_name(mission));
  const terrain_checks::MapWater water(map_area::map_name(mission));

  // The picture's pixels, drawn in horizontal bands side by side, each band's painters writing its own rows.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, f.width);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * f.height);
  unsigned char* data = pixels.data();
  const std::size_t bands = std::clamp<std::size_t>(static_cast<std::size_t>(f.height) / BAND_ROWS, 1, most_bands);
  std::vector<BandRecord> done(bands);
  const std::vector<int> cuts = band_cuts(scene, request, layers, f, bands);
  const double steps = static_cast<double>(bands + 2);
  mcp::report_progress(1, steps, "drawing the map");
  std::atomic<std::size_t> drawn{0};
  workers::run_each(bands, [&](std::size_t k) {
    mcp::checkpoint();
    const int top = cuts[k], bottom = cuts[k + 1];
    done[k] = draw_band(scene, request, layers, f, map, shore, water,
                        data + static_cast<std::ptrdiff_t>(top) * stride, stride, top, bottom, k + 1 == bands);
    mcp::report_progress(static_cast<double>(1 + ++drawn), steps, "drawing the map");
  });
  mcp::checkpoint();
  const BandRecord& p = done.front();
  if (band_records)
    for (const BandRecord& b : done) {
      json own = json::object();
      own["legend"] = b.legend;
      own["drawn"] = b.drawn;
      json left = json::object();
      for (const auto& [k, n] : b.left_out) left[k] = n;
      own["left_out"] = left;
      band_records->push_back(std::move(own));
    }

  MapPicture out;
  std::vector<PngBlock> blocks;
  for (BandRecord& b : done) blocks.push_back(std::move(b.rows));
  out.png = png_of_blocks(f.width, f.height, blocks);
  out.width_px = f.width;
  out.height_px = f.height;

  json& rec = out.record;
  rec["width_px"] = f.width;
  rec["height_px"] = f.height;
  rec["metres_per_px"] = f.mpp;
  json bounds = json::object();
  bounds["x_min"] = f.x_min;
  bounds["x_max"] = f.x_max;
  bounds["y_min"] = f.y_min;
  bounds["y_max"] = f.y_max;
  rec["bounds"] = bounds;
  json corners = json::object();
  corners["north_west"] = corner(map, f.x_max, f.y_min);
  corners["north_east"] = corner(map, f.x_max, f.y_max);
  corners["south_west"] = corner(map, f.x_min, f.y_min);
  corners["south_east"] = corner(map, f.x_min, f.y_max);
  rec["corners"] = corners;
  rec["up"] = "grid north (the map's x); the north arrow shows true north";
  rec["coalition"] = request.coalition;
  rec["layers"] = request.layers;
  if (!scene.area_note.empty()) rec["area_note"] = scene.area_note;
  else if (shows_nothing_of_the_mission(p.drawn))
    rec["area_note"] = "Nothing of the mission that this picture shows stands in its area (no group, route, zone, "
                       "drawing or bullseye): the picture shows the map alone.";
  rec["legend"] = p.legend;
  rec["drawn"] = p.drawn;
  if (!p.bullseye_markers.empty()) rec["bullseye_markers"] = p.bullseye_markers;
  json left = json::object();
  for (const auto& [k, n] : p.left_out) left[k] = n;
  rec["left_out"] = left;
  json coast = json::object();
  coast["available"] = shore != nullptr;
  coast["terrain_pack"] = water.has_pack();
  if (shore) {
    coast["map"] = shore->theatre();
    coast["source"] = shore->source();
  } else {
    coast["source"] = nullptr;
    coast["note"] = "No shoreline is shipped or installed for the map " + map_area::map_name(mission) +
                    ", so the picture draws no coastline and all ground as land.";
  }
  rec["coastline"] = coast;
  return out;
}

}  // namespace paint

MapPicture draw_map(kestrix::Mission& mission, const MapRequest& request) {
  return paint::draw_map_in_bands(mission, request, workers::width());
}

}  // namespace wendral::picture

namespace wendral::picture {

json image_block(const MapPicture& picture) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(picture.png.data()), picture.png.size());
  json block = json::object();
  block["type"] = "image";
  block["data"] = std::string(text);
  block["mimeType"] = "image/png";
  g_free(text);
  return block;
}

}  // namespace wendral::picture

