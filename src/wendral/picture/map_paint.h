// The map picture's drawing as its files share it: the frame (map metres to pixels), text over its halo, the
// labels that keep off each other (map_labels), the units' symbols and the painter of the layers (map_painters),
// and the boxes' measures, the legend's rows and the frame kept clear of the boxes (map_furniture).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/maps/shoreline.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/picture/map_render.h"
#include "wendral/picture/map_scene.h"
#include "wendral/picture/map_style.h"

namespace wendral::picture::paint {

// ---- the frame: map metres to pixels --------------------------------------------------------------

struct Frame {
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0, mpp = 1;
  int width = 0, height = 0;
  double col(double y) const { return (y - y_min) / mpp; }
  double row(double x) const { return (x_max - x) / mpp; }
  bool holds_px(double c, double r, double margin = 0) const {
    return c >= -margin && r >= -margin && c <= width + margin && r <= height + margin;
  }
  bool holds(double x, double y, double margin_m = 0) const {
    return x >= x_min - margin_m && x <= x_max + margin_m && y >= y_min - margin_m && y <= y_max + margin_m;
  }
  bool meets(const MapBox& b) const {
    return !b.empty && b.x_max >= x_min && b.x_min <= x_max && b.y_max >= y_min && b.y_min <= y_max;
  }
};

// The box fitted into the picture: the width as asked and the height following the box's shape (at most
// MAX_HEIGHT_PX), or a fixed page; the box grown about its centre to fill the pixels exactly.
Frame fit(const MapBox& b, int width, std::optional<int> page_height);

// ---- text ---------------------------------------------------------------------------------------------

struct Text {
  PangoLayout* layout = nullptr;
  PangoFontDescription* font = nullptr;
  // Each text's halo, made once: a mask over its ink and its box, HALO_PAD pixels round them, whose top left
  // stands at (x, y) from the text's.
  static constexpr int HALO_PAD = 3;
  struct Halo {
    cairo_surface_t* mask;
    int x, y;
  };
  std::unordered_map<std::string, Halo> halos;
  Text(cairo_t* cr, const Font& f) {
    layout = pango_cairo_create_layout(cr);
    font = font_description(f);
    pango_layout_set_font_description(layout, font);
  }
  ~Text() {
    for (auto& [s, halo] : halos) cairo_surface_destroy(halo.mask);
    g_object_unref(layout);
    pango_font_description_free(font);
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  // Each text's size in pixels, laid out once (most labels are waypoint numbers that recur).
  std::unordered_map<std::string, std::pair<double, double>> sizes;
  std::pair<double, double> size(const std::string& s) {
    if (const auto it = sizes.find(s); it != sizes.end()) return it->second;
    pango_layout_set_text(layout, s.c_str(), static_cast<int>(s.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return sizes.emplace(s, std::pair<double, double>(w, h)).first->second;
  }
  // The text with its top left at (x, y), over a white halo so that it reads on any ground. Cairo draws the glyphs
  // at the whole pixel nearest their place, and the halo stands there with them: made once for each text (most
  // labels are waypoint numbers that recur), then laid under each label of that text.
  void draw(cairo_t* cr, const std::string& s, double x, double y, const Colour& colour, bool halo = true) {
    // Nothing to draw where the surface shows none of the text's rows (a band of the picture showing others).
    double c0, r0, c1, r1;
    cairo_clip_extents(cr, &c0, &r0, &c1, &r1);
    if (const double h = size(s).second; y + h + 2 * HALO_PAD < r0 || y - 2 * HALO_PAD > r1) return;
    pango_layout_set_text(layout, s.c_str(), static_cast<int>(s.size()));
    cairo_save(cr);
    if (halo) {
      const Halo& h = halo_of(s);
      set_colour(cr, WHITE, HALO_ALPHA);
      cairo_mask_surface(cr, h.mask, std::round(x) + h.x, std::round(y) + h.y);
    }
    cairo_move_to(cr, x, y);
    set_colour(cr, colour);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
  }
  // The halo of the layout's text (set to s): its glyphs' own mask grown by half the halo's width (`grow_halo`).
  const Halo& halo_of(const std::string& s);
};

// A glyph mask (A8, `stride` bytes a row) grown by `radius` pixels into `out` (of the same size): each pixel as
// covered as the nearest of the glyphs' edges within reach lets it be, an edge pixel's coverage read as how far
// the edge stands past its centre, so that the grown edge keeps the glyphs' antialiasing.
void grow_halo(const unsigned char* glyphs, unsigned char* out, int width, int height, int stride, double radius);

// ---- labels that do not overlap -----------------------------------------------------------------------

struct Rect {
  double x0, y0, x1, y1;
  bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The rectangles labels keep off, each filed under the cells of a coarse pixel grid it covers, so that a label is
// measured against those of its own cells instead of against every one. Two rectangles that overlap share a cell:
// the cells past the grid's edges, which lie past any picture's, are the edge cells. Each other cell also marks its
// pixels wholly under a rectangle and those a rectangle reaches into, so that a rectangle over a marked pixel of the
// first kind overlaps one, and one over none of the second overlaps none, whatever the cell holds: only a rectangle
// that meets a crowd at its pixels' edges is measured against the cell's rectangles one by one.
struct Taken {
  static constexpr double CELL_PX = 64;
  static constexpr double FIRST = -1, LAST = 2 * MAX_WIDTH_PX / CELL_PX;
  struct Cell {
    std::vector<std::size_t> rects;
    // Row r's bit c: the cell's pixel (c, r) wholly under a rectangle; reached into by one (or on its edge).
    std::uint64_t under[64] = {}, reached[64] = {};
  };
  std::vector<Rect> rects;
  std::unordered_map<std::uint64_t, Cell> cells;
  // How many rectangles a question measured one by one, over all questions.
  mutable std::size_t measured = 0;

  static std::int64_t cell(double v) { return static_cast<std::int64_t>(std::clamp(std::floor(v / CELL_PX), FIRST, LAST)); }
  static std::uint64_t key(std::int64_t c, std::int64_t r) {
    return (static_cast<std::uint64_t>(c + (1LL << 31)) << 32) ^ static_cast<std::uint64_t>(r + (1LL << 31));
  }
  // Calls `each(c, r)` for every cell `rect` covers, until it answers true; none for a rectangle with a coordinate
  // that is no number, which overlaps nothing.
  template <typename Each>
  static bool any_cell(const Rect& rect, Each each) {
    if (std::isnan(rect.x0) || std::isnan(rect.y0) || std::isnan(rect.x1) || std::isnan(rect.y1)) return false;
    for (std::int64_t c = cell(rect.x0); c <= cell(rect.x1); ++c)
      for (std::int64_t r = cell(rect.y0); r <= cell(rect.y1); ++r)
        if (each(c, r)) return true;
    return false;
  }
  void push_back(const Rect& rect);
  bool overlapping(const Rect& rect) const;
};

struct LabelWish {
  int priority;  // lower first
  std::string text;
  double c, r;   // the object's pixel
  double gap;    // how far from the object the label stands
  Colour colour;
  bool bold;
};

struct Labels {
  Taken taken;  // symbols and boxes labels keep off
  std::vector<LabelWish> wishes;
  std::int64_t placed = 0, left_out = 0;
  // Names at a place of their own (a grid line's, at the picture's edge), drawn once the boxes and symbols are: one
  // that would stand on a box or a symbol is left out.
  struct Fixed {
    std::string text;
    double x, y;
    Colour colour;
  };
  std::vector<Fixed> fixed;
  std::int64_t fixed_left_out = 0;
  void reserve(double c, double r, double half) { taken.push_back({c - half, r - half, c + half, r + half}); }
  void wish(LabelWish w) { wishes.push_back(std::move(w)); }
  void place_fixed(cairo_t* cr, Text& t);
  void place(cairo_t* cr, Text& normal, Text& bold, const Frame& f);
};

// ---- symbols ------------------------------------------------------------------------------------------

// A unit's symbol by its kind: the body's path about the unit's pixel at half size `s` (along the unit's heading
// where it turns; map x is up, headings turn clockwise), filled with the side's colour and outlined; then the
// mark over it, if any, stroked in its colour. In the legend's order, each with its row there.
struct UnitSymbol {
  std::string_view kind;
  std::string_view legend;
  bool turns;
  void (*body)(cairo_t* cr, double s);
  void (*mark)(cairo_t* cr, double s);
  Colour mark_colour;
};
std::span<const UnitSymbol> unit_symbols();

// The path drawn so far stroked in a symbol's dark edge.
void outline(cairo_t* cr, double width);
// A unit's symbol for its kind, centred on its pixel, filled with its side's colour there.
void draw_symbol(cairo_t* cr, const std::string& kind, double c, double r, double s, double heading,
                 const Colour& fill);

// Marks that recur at one size and colour (a waypoint's, a late-activated unit's ring), each drawn once into a
// small surface and laid at each place's whole pixel, where a stroke of its own at each place was most of their
// time.
struct Stamps {
  struct Stamp {
    cairo_surface_t* surface;
    int half;  // the mark's centre stands this many pixels right of and below the surface's top left
  };
  std::map<std::tuple<std::string, double, double, double, double>, Stamp> made;  // kind, colour, size
  Stamps() = default;
  Stamps(const Stamps&) = delete;
  Stamps& operator=(const Stamps&) = delete;
  ~Stamps() {
    for (auto& [k, s] : made) cairo_surface_destroy(s.surface);
  }
  // The mark of `kind`, `colour` and `size`, drawn by `draw(cr)` about (0, 0) within `reach` pixels, laid centred on
  // the whole pixel nearest (c, r).
  template <typename Draw>
  void lay(cairo_t* cr, const std::string& kind, const Colour& colour, double size, double c, double r, double reach,
           Draw draw) {
    auto key = std::make_tuple(kind, colour.r, colour.g, colour.b, size);
    auto it = made.find(key);
    if (it == made.end()) {
      const int half = static_cast<int>(std::ceil(reach)) + 1;
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * half, 2 * half);
      cairo_t* m = cairo_create(surface);
      cairo_translate(m, half, half);
      draw(m);
      cairo_destroy(m);
      it = made.emplace(std::move(key), Stamp{surface, half}).first;
    }
    const Stamp& st = it->second;
    cairo_save(cr);
    cairo_set_source_surface(cr, st.surface, std::round(c) - st.half, std::round(r) - st.half);
    cairo_paint(cr);
    cairo_restore(cr);
  }
};

// ---- the boxes' measures ------------------------------------------------------------------------------

// The measures of the scale bar's, the north arrow's and the legend's boxes at a scale.
struct BoxSizes {
  double scale, pad, line, row, arrow;
  BoxSizes(cairo_t* cr, double s) : scale(s), pad(6 * s), arrow(16 * s) {
    Text text(cr, label_font(s));
    line = text.size("0 km").second;
    row = std::max(line, 12 * s) + 3 * s;
  }
  double scale_bar_h() const { return line + 12 * scale + 2 * pad; }
  double legend_h(std::size_t rows) const { return rows ? 2 * pad + row * rows : 0; }
  // How far the north arrow's box reaches down from the picture's top, and the legend's or the scale bar's up
  // from its bottom.
  double top_band() const { return 2 * arrow + 2.5 * pad + line; }
  double bottom_band(std::size_t rows) const { return std::max(scale_bar_h(), legend_h(rows)) + pad; }
};

// The whole mission's frame grown, where it must be, until every object stands clear of the boxes: below the
// north arrow's and above the legend's and the scale bar's, with a symbol's room to spare.
Frame clear_of_boxes(MapBox box, const MapBox& objects, int width, std::optional<int> page, std::size_t rows);

// ---- the layers ---------------------------------------------------------------------------------------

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

  // "Blue bullseye"; "Blue and red bullseyes"; "Blue, red and neutral bullseyes".
  static std::string bullseye_label(const std::vector<std::string>& sides);

  // The scale bar, the north arrow and the legend over the layers, and the legend as the record gives it.
  void furniture();
  json legend() const;
};

// ---- the picture in bands -----------------------------------------------------------------------------

// A band's rows at least: a picture is drawn in horizontal bands side by side, as many as its height holds of these
// up to `most_bands`, each band's surface a view of its rows of the one picture, its painters run over the whole
// frame (their decisions, and so the record, read no pixel). render_map draws in as many bands as the picture
// room's threads run at once.
inline constexpr int BAND_ROWS = 128;
MapPicture render_map_in_bands(kestrix::Mission& mission, const MapRequest& request, std::size_t most_bands);

// ---- the legend's rows --------------------------------------------------------------------------------

// The legend's rows: the sides shown, then the kinds of symbol drawn ("airfield" and "zone" among them).
using LegendRow = std::pair<std::string, std::string>;  // label, symbol kind (or "side:<side>")
// The legend's rows a picture of the whole scene can need, asked before it is drawn to keep room for the boxes:
// every side and kind the scene holds on the layers asked.
std::vector<LegendRow> legend_rows_ahead(const Scene& scene, const std::set<std::string>& layers);

}  // namespace wendral::picture::paint
