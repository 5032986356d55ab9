// The frame's furniture: the scale bar, the north arrow and the legend, their boxes' room kept clear round the
// whole mission, and the count of what they leave showing.
#include <cstdio>

#include "wendral/mission/maps/coords.h"
#include "wendral/picture/canvas.h"
#include "wendral/picture/map_furniture.h"
#include "wendral/picture/map_painters.h"
#include "wendral/picture/map_symbols.h"
#include "wendral/text/pyfmt.h"

namespace wendral::picture::paint {

// Growing the box raises the metres per pixel, so the same band of pixels then covers more metres
// and one round may fall short. Each round measures again and widens the box, which never shrinks;
// after eight rounds the last fit is returned as it stands.
Frame clear_of_boxes(MapBox box, const MapBox& objects, int width, std::optional<int> page, std::size_t rows) {
  // Nothing is drawn here: measuring text needs a cairo context, and one pixel is enough for that.
  const Canvas scratch(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = scratch.cr;
  Frame f = fit(box, width, page);
  for (int i = 0; i < 8; ++i) {
    // Measured anew in each round, since the height can follow the box and the scale comes from
    // width and height.
    const BoxSizes sizes(cr, picture_scale(f.width, f.height));
    const double room = 1.5 * symbol_px(sizes.scale);
    const double top = sizes.top_band() + room, bottom = sizes.bottom_band(rows) + room;
    // Half a pixel short still counts as clear: 99.6 rows pass for a band of 100, so rounding
    // forces no further round.
    if (f.row(objects.x_max) >= top - 0.5 && f.height - f.row(objects.x_min) >= bottom - 0.5) break;
    // The band's pixels become metres at the present scale: 100 pixels at 10 m a pixel ask for
    // 1000 m above the northernmost object.
    box.x_max = std::max(box.x_max, objects.x_max + top * f.mpp);
    box.x_min = std::min(box.x_min, objects.x_min - bottom * f.mpp);
    f = fit(box, width, page);
  }
  return f;
}

// Has to run after `furniture`, which fills `boxes`; with none there, every mark would count as
// drawn.
void Painter::settle() {
  std::map<std::int64_t, bool> groups;  // index: whether one of its units shows
  for (const Mark& m : marks) {
    // A mark is hidden just when a single box holds it whole; one that sticks out at any side
    // counts as drawn.
    const bool under = std::any_of(boxes.begin(), boxes.end(), [&](const Rect& b) {
      return m.at.x0 >= b.x0 && m.at.x1 <= b.x1 && m.at.y0 >= b.y0 && m.at.y1 <= b.y1;
    });
    if (under)
      left_out[m.kind + "_under_boxes"] += m.n;
    else
      count(m.kind.c_str(), m.n);
    // A group starts as hidden and stays shown once a unit shows: with two units of three under
    // the legend it still counts as drawn. Marks with group -1 belong to no group.
    if (m.group >= 0) groups[m.group] = groups[m.group] || !under;
  }
  for (const auto& [g, shows] : groups) shows ? count("groups") : void(++left_out["groups_under_boxes"]);
}

// ---- the legend's rows --------------------------------------------------------------------------------

namespace {

// The legend's marks that are no unit's symbol, in its order after the units' symbols: each kind, its row's
// label and the sample the row shows, centred on (cx, cy) at half size s.
struct LegendMark {
  std::string_view kind;
  std::string_view legend;
  void (*sample)(Painter& p, double cx, double cy, double s);
};

// The array's order is the order of the rows. A kind found neither here nor in `unit_symbols` gets
// no row, so a new mark needs an entry in one of them.
const LegendMark LEGEND_MARKS[] = {
    {"late_activation", "Late activation",
     [](Painter& p, double cx, double cy, double s) { p.late_ring(cx, cy, s * 0.75, NEUTRAL); }},
    {"airfield", "Airfield",
     [](Painter& p, double cx, double cy, double s) {
       cairo_t* cr = p.cr;
       cairo_new_path(cr);
       cairo_arc(cr, cx, cy, s * 1.2, 0, 2 * M_PI);
       use_line(cr, LEGEND_AIRFIELD_RING, p.scale);
       cairo_stroke(cr);
       // Pixel rows grow downwards, so the bar climbs from lower left to upper right.
       cairo_move_to(cr, cx - s * 2, cy + s);
       cairo_line_to(cr, cx + s * 2, cy - s);
       use_line(cr, LEGEND_RUNWAY_BAR, p.scale);
       cairo_stroke(cr);
     }},
    {"take_off", "Take-off",
     [](Painter& p, double cx, double cy, double s) { p.waypoint_mark("take_off", cx, cy, s, NEUTRAL); }},
    {"landing", "Landing",
     [](Painter& p, double cx, double cy, double s) { p.waypoint_mark("landing", cx, cy, s, NEUTRAL); }},
    {"orbit", "Orbit", [](Painter& p, double cx, double cy, double s) { p.waypoint_mark("orbit", cx, cy, s, NEUTRAL); }},
    {"threat_ring", "Threat ring",
     [](Painter& p, double cx, double cy, double s) {
       cairo_t* cr = p.cr;
       cairo_new_path(cr);
       cairo_arc(cr, cx, cy, s * 1.3, 0, 2 * M_PI);
       use_fill(cr, LEGEND_THREAT_RING_FILL);
       cairo_fill_preserve(cr);
       use_line(cr, LEGEND_THREAT_RING_LINE, p.scale);
       cairo_stroke(cr);
       // A dash stays set on the cairo context until changed, so it is cleared before the next row
       // strokes.
       cairo_set_dash(cr, nullptr, 0, 0);
     }},
    {"zone", "Trigger zone",
     [](Painter& p, double cx, double cy, double s) {
       // Each zone is drawn in its own colour: the row shows the editor's default, white on its dark edge.
       cairo_t* cr = p.cr;
       cairo_new_path(cr);
       cairo_arc(cr, cx, cy, s * 1.2, 0, 2 * M_PI);
       use_line(cr, LEGEND_ZONE_UNDERLINE, p.scale);
       // The path is kept so that the second line runs over the same circle, on top of the edge.
       cairo_stroke_preserve(cr);
       use_line(cr, LEGEND_ZONE_LINE, p.scale);
       cairo_stroke(cr);
     }},
};

const LegendMark* legend_mark(std::string_view kind) {
  for (const LegendMark& m : LEGEND_MARKS)
    if (m.kind == kind) return &m;
  return nullptr;
}

// The legend's rows: the sides shown, then the kinds of symbol drawn ("airfield" and "zone" among them).
std::vector<LegendRow> legend_rows(const std::set<std::string>& sides, const std::set<std::string>& kinds) {
  std::vector<LegendRow> rows;
  // The sides come in this order, whatever the set's own. The "side:" prefix tells `furniture` to
  // draw a colour swatch instead of a symbol.
  for (const auto& [s, name] : {std::pair{"blue", "Blue"}, {"red", "Red"}, {"neutral", "Neutral"}})
    if (sides.count(s)) rows.push_back({name, "side:" + std::string(s)});
  for (const UnitSymbol& u : unit_symbols())
    if (kinds.count(std::string(u.kind))) rows.push_back({std::string(u.legend), std::string(u.kind)});
  for (const LegendMark& m : LEGEND_MARKS)
    if (kinds.count(std::string(m.kind))) rows.push_back({std::string(m.legend), std::string(m.kind)});
  return rows;
}

}  // namespace

// Goes by the scene alone, not by what falls inside a frame, so it can name more rows than the
// drawn legend has.
std::vector<LegendRow> legend_rows_ahead(const Scene& scene, const std::set<std::string>& layers) {
  std::set<std::string> sides, kinds;
  for (const SceneGroup& g : scene.groups) {
    if (layers.count("groups") && !g.units.empty()) {
      sides.insert(g.side);
      for (const SceneUnit& u : g.units) kinds.insert(u.kind);
      if (g.late_activation) kinds.insert("late_activation");
    }
    // A route of one point has no line to show, so it adds no side, though its waypoint's kind
    // still counts below.
    if (layers.count("routes") && g.route.size() > 1) sides.insert(g.side);
    if (layers.count("routes"))
      for (const SceneWaypoint& w : g.route) {
        if (w.take_off) kinds.insert("take_off");
        if (w.landing) kinds.insert("landing");
        if (w.orbit) kinds.insert("orbit");
      }
    if (layers.count("threat_rings") && g.kind == "sam" && g.threat_range_m > 0) kinds.insert("threat_ring");
  }
  if (layers.count("airfields") && !scene.airfields.empty()) kinds.insert("airfield");
  if (layers.count("zones") && !scene.zones.empty()) kinds.insert("zone");
  if (layers.count("bullseye") && !scene.bullseyes.empty()) kinds.insert("bullseye");
  return legend_rows(sides, kinds);
}

// ---- scale bar, north arrow, legend -------------------------------------------------------------------

namespace {

void box(cairo_t* cr, double x, double y, double w, double h) {
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, w, h);
  use_fill(cr, BOX_FILL);
  cairo_fill_preserve(cr);
  use_line(cr, BOX_LINE, 1);
  cairo_stroke(cr);
}

}  // namespace

// Has to run after the layers, whose painters fill `sides_drawn` and `kinds_drawn`, and before
// `settle`, which reads `boxes`. It appends to `boxes` and `legend_entries`, so a second call
// would enter them twice.
void Painter::furniture() {
  const BoxSizes sizes(cr, scale);
  Text text(cr, label_font(scale));
  Text bold(cr, north_font(scale));
  const double pad = sizes.pad, lh = sizes.line;
  // The scale bar: 1, 2 or 5 times a power of ten metres, the longest no longer than a fifth of the width.
  const double most = f.mpp * f.width / 5.0, ten = std::pow(10.0, std::floor(std::log10(most)));
  // At 40 m a pixel and 1000 pixels across, the limit is 8000 m and `ten` is 1000. Both 2000 and
  // 5000 fit, and the later wins: a bar of 125 pixels labelled "5 km (2.7 nm)".
  double metres = ten;
  for (double k : {2.0, 5.0})
    if (k * ten <= most) metres = k * ten;
  const double bar = metres / f.mpp;
  char label[64];
  if (metres >= 1000)
    std::snprintf(label, sizeof label, "%g km (%.1f nm)", metres / 1000, metres / 1852);
  else
    std::snprintf(label, sizeof label, "%g m", metres);
  const double lw = text.size(label).first;
  const double bw = std::max(bar, lw) + 2 * pad, bh = sizes.scale_bar_h();
  const double bx = f.width - bw - pad, by = f.height - bh - pad;
  box(cr, bx, by, bw, bh);
  boxes.push_back({bx, by, bx + bw, by + bh});
  const double y0 = by + pad + lh + 4 * scale;
  cairo_new_path(cr);
  // The left half is filled and the whole length then outlined, so the bar also marks half its
  // distance.
  cairo_rectangle(cr, bx + pad, y0, bar / 2, 5 * scale);
  set_colour(cr, INK);
  cairo_fill(cr);
  cairo_rectangle(cr, bx + pad, y0, bar, 5 * scale);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  text.draw(cr, label, bx + pad, by + pad, INK, false);
  drawn["scale_bar_m"] = metres;

  // The north arrow, top right: true north, from the map's projection at the picture's centre.
  double north = 0;  // radians clockwise from the picture's up
  // With no map, or where the projection throws, `north` stays 0 and the arrow points straight up.
  if (map) {
    try {
      const double cx = (f.x_min + f.x_max) / 2, cy = (f.y_min + f.y_max) / 2;
      const auto ll = coords::xy_to_latlon(*map, cx, cy);
      auto [nx, ny] = map->projection()->to_xy({ll.lat + 0.05, ll.lon});
      // Map x runs up and y to the right, so y goes first to give a clockwise angle: a step of 100
      // in x and 1 in y is 0.01 radians, recorded as 0.57 degrees.
      north = std::atan2(ny - cy, nx - cx);
    } catch (const std::exception&) {
    }
  }
  // The box's lower edge, ay + a + pad / 2, works out at 2 * a + 2.5 * pad + lh, the value of
  // `BoxSizes::top_band`. Change the two together, or `clear_of_boxes` keeps the wrong room.
  const double a = sizes.arrow, ax = f.width - a - 2 * pad, ay = a + 2 * pad + lh;
  box(cr, ax - a - pad / 2, ay - a - lh - pad, 2 * a + pad, 2 * a + lh + 1.5 * pad);
  boxes.push_back({ax - a - pad / 2, ay - a - lh - pad, ax + a + pad / 2, ay + a + pad / 2});
  cairo_save(cr);
  cairo_translate(cr, ax, ay);
  // With y running down, cairo turns positive angles clockwise, the same sense as `north`.
  cairo_rotate(cr, north);
  cairo_new_path(cr);
  cairo_move_to(cr, 0, -a);
  cairo_line_to(cr, a * 0.45, a * 0.7);
  cairo_line_to(cr, 0, a * 0.35);
  cairo_line_to(cr, -a * 0.45, a * 0.7);
  cairo_close_path(cr);
  set_colour(cr, INK);
  cairo_fill(cr);
  cairo_restore(cr);
  // Drawn after the restore, so the letter stays upright however the arrow turns.
  auto [nw, nh] = bold.size("N");
  bold.draw(cr, "N", ax - nw / 2, ay - a - nh - 1, INK, false);
  drawn["true_north_deg"] = pyfmt::round(north * 180 / M_PI, 2);

  // The legend, bottom left: the sides shown and the symbols drawn.
  const std::vector<LegendRow> rows = legend_rows(sides_drawn, kinds_drawn);
  for (const auto& [name, k] : rows) legend_entries.push_back(name);
  // Without rows there is no box, as `legend_h` gives 0 for none. Anything added below this line
  // would be skipped then too.
  if (rows.empty()) return;
  const double rh = sizes.row;
  double tw = 0;
  for (const auto& [name, k] : rows) tw = std::max(tw, text.size(name).first);
  // The 18 * scale is the samples' column, with the widest label beside it.
  const double gw = 2 * pad + 18 * scale + tw, gh = sizes.legend_h(rows.size());
  const double gx = pad, gy = f.height - gh - pad;
  box(cr, gx, gy, gw, gh);
  boxes.push_back({gx, gy, gx + gw, gy + gh});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [name, k] = rows[i];
    // Samples are centred 7 * scale into their column. The runway bar reaches 9 * scale each way,
    // so it starts 2 * scale inside the padding and ends 2 * scale before the label.
    const double cy = gy + pad + rh * i + rh / 2, cx = gx + pad + 7 * scale;
    const double s = 4.5 * scale;
    if (k.rfind("side:", 0) == 0) {
      cairo_new_path(cr);
      cairo_rectangle(cr, cx - s * 1.2, cy - s, s * 2.4, s * 2);
      set_colour(cr, side_colour(k.substr(5)));
      cairo_fill(cr);
    } else if (const LegendMark* m = legend_mark(k)) {
      m->sample(*this, cx, cy, s);
    } else {
      // What is neither a side nor in LEGEND_MARKS came from `unit_symbols`; it is drawn at
      // heading 0 in a colour of the legend's own, as it stands for every side.
      draw_symbol(cr, k, cx, cy, s, 0, LEGEND_SYMBOL);
    }
    text.draw(cr, name, gx + pad + 18 * scale, cy - lh / 2, INK, false);
  }
}

// The colours and symbols listed are the same for each picture; "entries" alone tells what this
// one shows, and is empty until `furniture` has run.
json Painter::legend() const {
  json l = json::object();
  json sides = json::object();
  sides["blue"] = BLUE.hex();
  sides["red"] = RED.hex();
  sides["neutral"] = NEUTRAL.hex();
  l["sides"] = sides;
  l["land"] = LAND.hex();
  l["water"] = WATER.hex();
  l["zones"] = "the zone's own stored colour (the editor's default, white, for one that stores none)";
  json symbols = json::object();
  for (const UnitSymbol& u : unit_symbols()) symbols[std::string(u.kind)] = "the side's colour";
  for (const char* k : {"route", "waypoint", "take_off", "landing", "orbit", "threat_ring", "bullseye"})
    symbols[k] = "the side's colour";
  symbols["airfield"] = AIRFIELD.hex();
  symbols["runway"] = RUNWAY.hex();
  symbols["grid"] = GRID.hex();
  symbols["label"] = INK.hex();
  symbols["drawing"] = "the drawing's own colour";
  symbols["late_activation"] = "a dashed ring of the side's colour round each unit";
  l["symbols"] = symbols;
  l["entries"] = legend_entries;
  return l;
}

}  // namespace wendral::picture::paint
