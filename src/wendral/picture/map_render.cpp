// Draws the map picture with Cairo (shapes) and Pango (text), written as a PNG by png_writer: the frame, each layer
// over the one before, the labels placed where they do not overlap, the scale bar, the north arrow and the legend;
// and the record.
#include "wendral/picture/map_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>
#include <unordered_map>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <GeographicLib/Geodesic.hpp>

#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/shoreline.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/picture/map_scene.h"
#include "wendral/picture/map_style.h"
#include "wendral/picture/png_writer.h"
#include "wendral/text/pyfmt.h"

namespace wendral::picture {

namespace {

using kestrix::Table;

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
Frame fit(const MapBox& b, int width, std::optional<int> page_height) {
  Frame f;
  const double dx = std::max(b.x_max - b.x_min, 1.0), dy = std::max(b.y_max - b.y_min, 1.0);
  f.width = width;
  if (page_height) {
    f.height = *page_height;
    f.mpp = std::max(dy / width, dx / *page_height);
  } else {
    f.mpp = std::max(dy / width, dx / MAX_HEIGHT_PX);
    const double rows = std::ceil(dx / f.mpp - 1e-9);
    f.height = std::isfinite(rows) ? static_cast<int>(std::clamp(rows, 1.0, double(MAX_HEIGHT_PX))) : 1;
  }
  const double cx = (b.x_min + b.x_max) / 2, cy = (b.y_min + b.y_max) / 2;
  f.y_min = cy - f.width * f.mpp / 2;
  f.y_max = cy + f.width * f.mpp / 2;
  f.x_min = cx - f.height * f.mpp / 2;
  f.x_max = cx + f.height * f.mpp / 2;
  return f;
}

// ---- colours ------------------------------------------------------------------------------------------

// A drawing's colour as the file stores it: "0xrrggbbaa".
std::optional<std::array<double, 4>> drawing_colour(const Table& d, const char* key) {
  const kestrix::Value* v = d.find(key);
  if (!v || !v->is_text()) return std::nullopt;
  std::string s = *v->if_text();
  if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) s = s.substr(2);
  if (s.size() != 8 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
  std::array<double, 4> out{};
  for (int i = 0; i < 4; ++i) out[i] = std::stoi(s.substr(i * 2, 2), nullptr, 16) / 255.0;
  return out;
}

// ---- text ---------------------------------------------------------------------------------------------

struct Text {
  PangoLayout* layout = nullptr;
  PangoFontDescription* font = nullptr;
  Text(cairo_t* cr, const Font& f) {
    layout = pango_cairo_create_layout(cr);
    font = font_description(f);
    pango_layout_set_font_description(layout, font);
  }
  ~Text() {
    g_object_unref(layout);
    pango_font_description_free(font);
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  std::pair<double, double> size(const std::string& s) {
    pango_layout_set_text(layout, s.c_str(), static_cast<int>(s.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return {w, h};
  }
  // The text with its top left at (x, y), over a white halo so that it reads on any ground.
  void draw(cairo_t* cr, const std::string& s, double x, double y, const Colour& colour, bool halo = true) {
    pango_layout_set_text(layout, s.c_str(), static_cast<int>(s.size()));
    cairo_save(cr);
    cairo_move_to(cr, x, y);
    if (halo) {
      pango_cairo_layout_path(cr, layout);
      set_colour(cr, WHITE, HALO_ALPHA);
      cairo_set_line_width(cr, HALO_PX);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(cr);
      cairo_move_to(cr, x, y);
    }
    set_colour(cr, colour);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
  }
};

// ---- labels that do not overlap -----------------------------------------------------------------------

struct Rect {
  double x0, y0, x1, y1;
  bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The rectangles labels keep off, each filed under the cells of a coarse pixel grid it covers, so that a label is
// measured against those of its own cells instead of against every one. Two rectangles that overlap share a cell:
// the cells past the grid's edges, which lie past any picture's, are the edge cells.
struct Taken {
  static constexpr double CELL_PX = 64;
  static constexpr double FIRST = -1, LAST = 2 * MAX_WIDTH_PX / CELL_PX;
  std::vector<Rect> rects;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells;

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
  void push_back(const Rect& rect) {
    any_cell(rect, [&](std::int64_t c, std::int64_t r) {
      cells[key(c, r)].push_back(rects.size());
      return false;
    });
    rects.push_back(rect);
  }
  bool overlapping(const Rect& rect) const {
    return any_cell(rect, [&](std::int64_t c, std::int64_t r) {
      const auto it = cells.find(key(c, r));
      return it != cells.end() &&
             std::any_of(it->second.begin(), it->second.end(), [&](std::size_t i) { return rect.overlaps(rects[i]); });
    });
  }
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
  void place_fixed(cairo_t* cr, Text& t) {
    for (const Fixed& n : fixed) {
      auto [tw, th] = t.size(n.text);
      const Rect r{n.x - 1, n.y, n.x + tw + 1, n.y + th};
      if (taken.overlapping(r)) {
        ++fixed_left_out;
        continue;
      }
      t.draw(cr, n.text, n.x, n.y, n.colour);
      taken.push_back(r);
    }
  }
  void place(cairo_t* cr, Text& normal, Text& bold, const Frame& f) {
    std::stable_sort(wishes.begin(), wishes.end(),
                     [](const LabelWish& a, const LabelWish& b) { return a.priority < b.priority; });
    std::set<std::tuple<std::string, long, long>> asked;
    for (const LabelWish& w : wishes) {
      // The same text for the same pixel (waypoints of flights flying one route) is one label.
      if (!asked.insert({w.text, std::lround(w.c), std::lround(w.r)}).second) continue;
      Text& t = w.bold ? bold : normal;
      const auto size = t.size(w.text);
      const double tw = size.first, th = size.second, g = w.gap;
      // Right, left, above, below, then the four corners.
      const std::pair<double, double> spots[] = {{w.c + g, w.r - th / 2},          {w.c - g - tw, w.r - th / 2},
                                                 {w.c - tw / 2, w.r - g - th},     {w.c - tw / 2, w.r + g},
                                                 {w.c + g, w.r - g - th},          {w.c - g - tw, w.r - g - th},
                                                 {w.c + g, w.r + g},               {w.c - g - tw, w.r + g}};
      auto free = [&](double x, double y) {
        const Rect r{x - 1, y, x + tw + 1, y + th};
        if (r.x0 < 0 || r.y0 < 0 || r.x1 > f.width || r.y1 > f.height) return false;
        return !taken.overlapping(r);
      };
      auto put = [&](double x, double y) {
        t.draw(cr, w.text, x, y, w.colour);
        taken.push_back({x - 1, y, x + tw + 1, y + th});
        ++placed;
      };
      bool done = false;
      for (const auto& [x, y] : spots)
        if (free(x, y)) {
          put(x, y);
          done = true;
          break;
        }
      // Further out, in sixteen directions at a growing distance, with a line from the object to the label: a name
      // up to a sixth of the picture away, a waypoint's number (priority 0) only five gaps, so that it still reads
      // as its waypoint's among others.
      const double reach = w.priority == 0 ? 5 * g : std::min(f.width, f.height) / 6.0;
      for (double k = 2; !done && k * g <= reach; k = std::ceil(k * 1.4)) {
        for (int i = 0; i < 16 && !done; ++i) {
          const double a = i * M_PI / 8, dx = std::cos(a) * k * g, dy = std::sin(a) * k * g;
          const double x = dx > 0.3 * k * g ? w.c + dx : dx < -0.3 * k * g ? w.c + dx - tw : w.c + dx - tw / 2;
          const double y = dy > 0.3 * k * g ? w.r + dy : dy < -0.3 * k * g ? w.r + dy - th : w.r + dy - th / 2;
          if (!free(x, y)) continue;
          cairo_save(cr);
          cairo_new_path(cr);
          cairo_move_to(cr, w.c + dx / k, w.r + dy / k);
          cairo_line_to(cr, std::clamp(w.c, x, x + tw), std::clamp(w.r, y, y + th));
          set_colour(cr, w.colour, LEADER_ALPHA);
          cairo_set_line_width(cr, LEADER_PX);
          cairo_stroke(cr);
          cairo_restore(cr);
          put(x, y);
          done = true;
        }
      }
      if (!done) ++left_out;
    }
  }
};

// ---- symbols ------------------------------------------------------------------------------------------

void outline(cairo_t* cr, double width) {
  set_colour(cr, OUTLINE);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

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

const UnitSymbol UNIT_SYMBOLS[] = {
    {"plane", "Plane", true,
     [](cairo_t* cr, double s) {
       // An arrowhead.
       cairo_move_to(cr, 0, -s * 1.2);
       cairo_line_to(cr, s, s * 0.8);
       cairo_line_to(cr, 0, s * 0.35);
       cairo_line_to(cr, -s, s * 0.8);
       cairo_close_path(cr);
     },
     nullptr, OUTLINE},
    {"helicopter", "Helicopter", false, [](cairo_t* cr, double s) { cairo_arc(cr, 0, 0, s * 0.8, 0, 2 * M_PI); },
     [](cairo_t* cr, double s) {
       // The rotor: two bars beside the body.
       cairo_move_to(cr, -s * 1.5, -s * 0.9);
       cairo_line_to(cr, -s * 0.5, -s * 0.9);
       cairo_move_to(cr, s * 0.5, -s * 0.9);
       cairo_line_to(cr, s * 1.5, -s * 0.9);
     },
     OUTLINE},
    {"vehicle", "Ground vehicle", false,
     [](cairo_t* cr, double s) { cairo_rectangle(cr, -s, -s * 0.65, 2 * s, 1.3 * s); }, nullptr, OUTLINE},
    {"sam", "SAM site", false,
     [](cairo_t* cr, double s) {
       cairo_move_to(cr, 0, -s * 1.2);
       cairo_line_to(cr, s * 1.2, 0);
       cairo_line_to(cr, 0, s * 1.2);
       cairo_line_to(cr, -s * 1.2, 0);
       cairo_close_path(cr);
     },
     nullptr, OUTLINE},
    {"ewr", "Early-warning radar", false, [](cairo_t* cr, double s) { cairo_arc(cr, 0, 0, s * 0.75, 0, 2 * M_PI); },
     [](cairo_t* cr, double s) {
       // The radar's dish: an arc over the body.
       cairo_arc(cr, 0, 0, s * 1.3, M_PI * 1.15, M_PI * 1.85);
     },
     OUTLINE},
    {"ship", "Ship", true,
     [](cairo_t* cr, double s) {
       cairo_move_to(cr, 0, -s * 1.4);
       cairo_curve_to(cr, s * 0.8, -s * 0.6, s * 0.8, s * 0.6, s * 0.5, s * 1.1);
       cairo_line_to(cr, -s * 0.5, s * 1.1);
       cairo_curve_to(cr, -s * 0.8, s * 0.6, -s * 0.8, -s * 0.6, 0, -s * 1.4);
       cairo_close_path(cr);
     },
     nullptr, OUTLINE},
    {"static", "Static object", false,
     [](cairo_t* cr, double s) { cairo_rectangle(cr, -s * 0.7, -s * 0.7, 1.4 * s, 1.4 * s); }, nullptr, OUTLINE},
    {"farp", "FARP", false, [](cairo_t* cr, double s) { cairo_arc(cr, 0, 0, s, 0, 2 * M_PI); },
     [](cairo_t* cr, double s) {
       // An H.
       cairo_move_to(cr, -s * 0.45, -s * 0.55);
       cairo_line_to(cr, -s * 0.45, s * 0.55);
       cairo_move_to(cr, s * 0.45, -s * 0.55);
       cairo_line_to(cr, s * 0.45, s * 0.55);
       cairo_move_to(cr, -s * 0.45, 0);
       cairo_line_to(cr, s * 0.45, 0);
     },
     WHITE},
};

// The symbol of a kind; a kind of no symbol of its own is drawn as a static object.
const UnitSymbol& unit_symbol(std::string_view kind) {
  for (const UnitSymbol& u : UNIT_SYMBOLS)
    if (u.kind == kind) return u;
  return unit_symbol("static");
}

// A unit's symbol for its kind, centred on its pixel, filled with its side's colour there.
void draw_symbol(cairo_t* cr, const std::string& kind, double c, double r, double s, double heading,
                 const Colour& fill) {
  const UnitSymbol& u = unit_symbol(kind);
  cairo_save(cr);
  cairo_translate(cr, c, r);
  cairo_new_path(cr);
  if (u.turns) cairo_rotate(cr, heading);
  u.body(cr, s);
  set_colour(cr, fill);
  cairo_fill_preserve(cr);
  outline(cr, std::max(1.0, s / 6));
  if (u.mark) {
    u.mark(cr, s);
    set_colour(cr, u.mark_colour);
    cairo_set_line_width(cr, std::max(1.5, s / 4));
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// The mark of a late-activated group's unit: a dashed ring of its side's colour round its symbol.
void late_ring(cairo_t* cr, double c, double r, double s, const Colour& side) {
  cairo_new_path(cr);
  cairo_arc(cr, c, r, s * 2, 0, 2 * M_PI);
  set_colour(cr, side);
  cairo_set_line_width(cr, std::max(1.5, s / 3.5));
  const double dash[] = {s * 0.8, s * 0.55};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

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
Frame clear_of_boxes(MapBox box, const MapBox& objects, int width, std::optional<int> page, std::size_t rows) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  Frame f = fit(box, width, page);
  for (int i = 0; i < 8; ++i) {
    const BoxSizes sizes(cr, picture_scale(f.width, f.height));
    const double room = 1.5 * symbol_px(sizes.scale);
    const double top = sizes.top_band() + room, bottom = sizes.bottom_band(rows) + room;
    if (f.row(objects.x_max) >= top - 0.5 && f.height - f.row(objects.x_min) >= bottom - 0.5) break;
    box.x_max = std::max(box.x_max, objects.x_max + top * f.mpp);
    box.x_min = std::min(box.x_min, objects.x_min - bottom * f.mpp);
    f = fit(box, width, page);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return f;
}

// ---- the layers ---------------------------------------------------------------------------------------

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
  bool marked(const std::string& kind) const {
    return std::any_of(marks.begin(), marks.end(), [&](const Mark& m) { return m.kind == kind; });
  }
  void settle() {
    std::map<std::int64_t, bool> groups;  // index: whether one of its units shows
    for (const Mark& m : marks) {
      const bool under = std::any_of(boxes.begin(), boxes.end(), [&](const Rect& b) {
        return m.at.x0 >= b.x0 && m.at.x1 <= b.x1 && m.at.y0 >= b.y0 && m.at.y1 <= b.y1;
      });
      if (under)
        left_out[m.kind + "_under_boxes"] += m.n;
      else
        count(m.kind.c_str(), m.n);
      if (m.group >= 0) groups[m.group] = groups[m.group] || !under;
    }
    for (const auto& [g, shows] : groups) shows ? count("groups") : void(++left_out["groups_under_boxes"]);
  }

  // Land, and water where the map's shoreline is known: the covered area painted as water, then the shoreline's
  // rings filled even-odd as land (a lake inside land, an island inside a lake); where the map's terrain pack is
  // installed, its grid's land and water over them, as the land-and-water checks read it.
  void terrain() {
    shoreline_ground(shore);
    if (water.has_pack()) pack_ground(water);
  }

  void pack_ground(const terrain_checks::MapWater& water) {
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, f.width, f.height);
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    auto argb = [](const Colour& c) {
      return 0xff000000u | static_cast<std::uint32_t>(std::lround(c.r * 255)) << 16 |
             static_cast<std::uint32_t>(std::lround(c.g * 255)) << 8 | static_cast<std::uint32_t>(std::lround(c.b * 255));
    };
    const std::uint32_t land = argb(LAND), sea = argb(WATER);
    for (int r = 0; r < f.height; ++r) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(r) * stride);
      const double x = f.x_max - (r + 0.5) * f.mpp;
      for (int c = 0; c < f.width; ++c) {
        const std::optional<bool> wet = water.pack_at(x, f.y_min + (c + 0.5) * f.mpp);
        row[c] = !wet ? 0u : *wet ? sea : land;
      }
    }
    cairo_surface_mark_dirty(img);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(img);
  }

  void shoreline_ground(const shoreline::Shoreline* shore) {
    set_colour(cr, LAND);
    cairo_paint(cr);
    if (!shore) return;
    cairo_save(cr);
    cairo_new_path(cr);
    const double c0 = f.col(shore->y_min()), c1 = f.col(shore->y_max());
    const double r0 = f.row(shore->x_max()), r1 = f.row(shore->x_min());
    cairo_rectangle(cr, c0, r0, c1 - c0, r1 - r0);
    cairo_clip(cr);
    set_colour(cr, WATER);
    cairo_paint(cr);
    cairo_new_path(cr);
    for (const shoreline::Ring& ring : shore->rings()) {
      // A ring wholly beside the picture changes none of its pixels' sides: left out of the path. A ring round
      // the picture (land holding it all) stays.
      MapBox b;
      for (const shoreline::Point& p : ring.points) b.add(p.x, p.y);
      if (b.x_max < f.x_min || b.x_min > f.x_max || b.y_max < f.y_min || b.y_min > f.y_max) continue;
      // Points closer than half a pixel to the last one drawn add nothing to the picture.
      bool first = true;
      double last_c = 0, last_r = 0;
      for (const shoreline::Point& p : ring.points) {
        const double c = f.col(p.y), r = f.row(p.x);
        if (!first && std::fabs(c - last_c) + std::fabs(r - last_r) < 0.5) continue;
        first ? cairo_move_to(cr, c, r) : cairo_line_to(cr, c, r);
        first = false;
        last_c = c, last_r = r;
      }
      cairo_close_path(cr);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    set_colour(cr, LAND);
    cairo_fill_preserve(cr);
    set_colour(cr, SHORE);
    cairo_set_line_width(cr, line_w(0.8));
    cairo_stroke(cr);
    cairo_restore(cr);
  }

  void grid() {
    if (!map) return;
    // The latitudes and longitudes the picture spans, from its edges.
    double lat0 = 90, lat1 = -90, lon0 = 180, lon1 = -180;
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j <= 8; ++j) {
        const double x = f.x_min + (f.x_max - f.x_min) * i / 8, y = f.y_min + (f.y_max - f.y_min) * j / 8;
        try {
          auto ll = coords::xy_to_latlon(*map, x, y);
          lat0 = std::min(lat0, ll.lat), lat1 = std::max(lat1, ll.lat);
          lon0 = std::min(lon0, ll.lon), lon1 = std::max(lon1, ll.lon);
        } catch (const std::exception&) {
        }
      }
    if (lat0 > lat1 || lon0 > lon1) return;
    // A step in minutes that gives three to eight lines across the narrower span.
    static const double steps[] = {1, 2, 5, 10, 15, 20, 30, 60, 120, 300, 600};
    const double span = std::max(lat1 - lat0, lon1 - lon0) * 60;
    double step = steps[std::size(steps) - 1];
    for (double s : steps)
      if (span / s <= 7) {
        step = s;
        break;
      }
    Text text(cr, grid_font(scale));
    auto name = [step](double deg, bool lat) {
      const double a = std::fabs(deg);
      int d = static_cast<int>(std::floor(a + 1e-9));
      int m = static_cast<int>(std::lround((a - d) * 60));
      if (m == 60) ++d, m = 0;
      char buf[32];
      if (step >= 60 && m == 0)
        std::snprintf(buf, sizeof buf, "%d°%s", d, lat ? (deg < 0 ? "S" : "N") : (deg < 0 ? "W" : "E"));
      else
        std::snprintf(buf, sizeof buf, "%d°%02d′%s", d, m, lat ? (deg < 0 ? "S" : "N") : (deg < 0 ? "W" : "E"));
      return std::string(buf);
    };
    const auto& proj = *map->projection();
    auto line = [&](bool lat, double value) {
      const double from = lat ? lon0 : lat0, to = lat ? lon1 : lat1;
      cairo_new_path(cr);
      bool started = false;
      double first_r = 0;
      for (int k = 0; k <= 32; ++k) {
        const double t = from + (to - from) * k / 32;
        try {
          auto [x, y] = proj.to_xy(lat ? kestrix::LatLng{value, t} : kestrix::LatLng{t, value});
          const double c = f.col(y), r = f.row(x);
          if (!started) first_r = r;
          started ? cairo_line_to(cr, c, r) : cairo_move_to(cr, c, r);
          started = true;
        } catch (const std::exception&) {
        }
      }
      if (!started) return;
      set_colour(cr, GRID, 0.7);
      cairo_set_line_width(cr, line_w(0.8));
      cairo_stroke(cr);
      count("grid_lines");
      // The line's name at the picture's left edge (a latitude) or top edge (a longitude).
      const std::string label = name(value, lat);
      auto [tw, th] = text.size(label);
      if (lat) {
        const double r = first_r - th - 1;
        if (r > 0 && r < f.height - th) labels.fixed.push_back({label, 3, r, GRID});
      } else {
        // Where the meridian crosses the top edge.
        try {
          auto [x0, y0] = proj.to_xy(kestrix::LatLng{lat1, value});
          auto [x1, y1] = proj.to_xy(kestrix::LatLng{lat0, value});
          const double c0 = f.col(y0), r0 = f.row(x0), c1 = f.col(y1), r1 = f.row(x1);
          const double t = r1 != r0 ? (0 - r0) / (r1 - r0) : 0;
          const double c = c0 + (c1 - c0) * t + 3;
          if (c > 0 && c < f.width - tw) labels.fixed.push_back({label, c, 2, GRID});
        } catch (const std::exception&) {
        }
      }
    };
    const double d = step / 60;
    for (double v = std::ceil(lat0 / d) * d; v <= lat1; v += d) line(true, v);
    for (double v = std::ceil(lon0 / d) * d; v <= lon1; v += d) line(false, v);
  }

  void airfields() {
    const double s = sym();
    for (const kestrix::Airport* a : scene.airfields) {
      const double c = f.col(a->position.y), r = f.row(a->position.x);
      if (!f.holds_px(c, r, s)) continue;
      // Each runway heading once, as a bar through the reference point.
      std::set<int> headings;
      for (const kestrix::Runway& rw : a->runways) headings.insert(((rw.heading() % 180) + 180) % 180);
      const double half = std::max(3.0 * s, 1200.0 / f.mpp);
      cairo_new_path(cr);
      cairo_arc(cr, c, r, s * 1.3, 0, 2 * M_PI);
      set_colour(cr, AIRFIELD);
      cairo_set_line_width(cr, line_w(1.5));
      cairo_stroke(cr);
      for (int h : headings) {
        const double t = h * M_PI / 180;
        cairo_move_to(cr, c - std::sin(t) * half, r + std::cos(t) * half);
        cairo_line_to(cr, c + std::sin(t) * half, r - std::cos(t) * half);
        set_colour(cr, RUNWAY);
        cairo_set_line_width(cr, line_w(3));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_stroke(cr);
      }
      mark("airfields", around(c, r, s * 1.3));
      if (!a->runways.empty()) mark("runways", around(c, r, s * 1.3), static_cast<std::int64_t>(headings.size()));
      kinds_drawn.insert("airfield");
      labels.reserve(c, r, s * 1.3);
      if (on("labels")) labels.wish({2, a->name, c, r, s * 1.6, AIRFIELD, false});
    }
  }

  void zones() {
    for (const SceneZone& z : scene.zones) {
      const bool on_map = z.quad ? std::all_of(z.vertices.begin(), z.vertices.end(),
                                               [&](const auto& v) { return scene.on_map(v.first, v.second); })
                                 : scene.on_map(z.x - z.radius, z.y - z.radius) &&
                                       scene.on_map(z.x + z.radius, z.y + z.radius);
      if (!on_map) {
        ++left_out["zones_outside_area"];
        continue;
      }
      cairo_new_path(cr);
      double c = f.col(z.y), r = f.row(z.x);
      if (z.quad) {
        double xs = 0, ys = 0;
        for (std::size_t i = 0; i < z.vertices.size(); ++i) {
          const auto& [x, y] = z.vertices[i];
          i ? cairo_line_to(cr, f.col(y), f.row(x)) : cairo_move_to(cr, f.col(y), f.row(x));
          xs += x, ys += y;
        }
        cairo_close_path(cr);
        c = f.col(ys / z.vertices.size()), r = f.row(xs / z.vertices.size());
        MapBox b;
        for (const auto& [x, y] : z.vertices) b.add(x, y);
        if (!f.meets(b)) {
          cairo_new_path(cr);
          ++left_out["zones_outside_area"];
          continue;
        }
      } else {
        if (!f.holds(z.x, z.y, z.radius)) {
          ++left_out["zones_outside_area"];
          continue;
        }
        cairo_arc(cr, c, r, std::max(z.radius / f.mpp, 2.0), 0, 2 * M_PI);
      }
      // In the zone's own colour. A fill, at its stored opacity, only for a zone small beside the picture, so that
      // zones larger than the area do not tint it; a dark edge under the line, so that a light zone shows on land.
      const Colour colour{z.colour[0], z.colour[1], z.colour[2]};
      double extent = z.radius;
      for (const auto& [x, y] : z.vertices) extent = std::max(extent, std::hypot(x - z.x, y - z.y));
      if (extent / f.mpp <= std::max(f.width, f.height) / 4.0) {
        set_colour(cr, colour, z.colour[3]);
        cairo_fill_preserve(cr);
      }
      set_colour(cr, INK, 0.55);
      cairo_set_line_width(cr, line_w(2) + 2);
      cairo_stroke_preserve(cr);
      set_colour(cr, colour);
      cairo_set_line_width(cr, line_w(2));
      double x0, y0, x1, y1;
      cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
      cairo_stroke(cr);
      mark("zones", {x0, y0, x1, y1});
      kinds_drawn.insert("zone");
      // Its name in its colour, or in ink where that colour is too light to read on the land.
      const bool light = 0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b > 0.6;
      if (on("labels") && !z.name.empty()) labels.wish({3, z.name, c, r, 2, light ? INK : colour, false});
    }
  }

  void drawings();

  void threat_rings() {
    for (const SceneGroup& g : scene.groups) {
      if (g.threat_range_m <= 0 || g.kind != "sam") continue;
      if (!f.holds(g.threat_x, g.threat_y, g.threat_range_m)) continue;
      // A ring round the whole picture has no edge in it: its tint would only change the ground's colour.
      bool around = true;
      for (double x : {f.x_min, f.x_max})
        for (double y : {f.y_min, f.y_max})
          around = around && std::hypot(x - g.threat_x, y - g.threat_y) < g.threat_range_m;
      if (around) {
        ++left_out["threat_rings_around_area"];
        continue;
      }
      cairo_new_path(cr);
      bool geodesic = false;
      if (map) {
        // The ring as the ground distance it is: points a geodesic's length from the unit, every 5 degrees.
        try {
          const auto centre = coords::xy_to_latlon(*map, g.threat_x, g.threat_y);
          const auto& geod = GeographicLib::Geodesic::WGS84();
          for (int a = 0; a <= 360; a += 5) {
            double lat = 0, lon = 0;
            geod.Direct(centre.lat, centre.lon, a, g.threat_range_m, lat, lon);
            auto [x, y] = map->projection()->to_xy({lat, lon});
            a ? cairo_line_to(cr, f.col(y), f.row(x)) : cairo_move_to(cr, f.col(y), f.row(x));
          }
          cairo_close_path(cr);
          geodesic = true;
        } catch (const std::exception&) {
          cairo_new_path(cr);
        }
      }
      if (!geodesic)
        cairo_arc(cr, f.col(g.threat_y), f.row(g.threat_x), g.threat_range_m / f.mpp, 0, 2 * M_PI);
      const Colour& side = side_colour(g.side);
      set_colour(cr, side, 0.07);
      cairo_fill_preserve(cr);
      set_colour(cr, side, 0.9);
      const double dash[] = {8 * scale, 5 * scale};
      cairo_set_dash(cr, dash, 2, 0);
      cairo_set_line_width(cr, line_w(1.6));
      double x0, y0, x1, y1;
      cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
      mark("threat_rings", {x0, y0, x1, y1});
      kinds_drawn.insert("threat_ring");
    }
  }

  bool numbered_group(const SceneGroup& g) const {
    return focused() && req.area.group_id == g.id;
  }

  // A picture of one group's route with its waypoints numbered (a flight's kneeboard map) draws that route alone.
  bool focused() const { return req.area.kind == Area::Kind::Group && !req.waypoint_numbers.empty(); }

  // A waypoint's mark: a triangle for a take-off, a square for a landing, a ring for any other, and a racetrack
  // beside one that orbits.
  void waypoint_mark(const std::string& kind, double c, double r, double s, const Colour& side) {
    cairo_new_path(cr);
    if (kind == "orbit") {
      const double a = s * 1.6;
      cairo_arc(cr, c - a * 0.5, r, a * 0.6, M_PI / 2, 3 * M_PI / 2);
      cairo_arc(cr, c + a * 0.5, r, a * 0.6, 3 * M_PI / 2, M_PI / 2);
      cairo_close_path(cr);
      set_colour(cr, side);
      cairo_set_line_width(cr, line_w(1.2));
      cairo_stroke(cr);
      return;
    }
    if (kind == "take_off") {
      cairo_move_to(cr, c, r - s * 1.3);
      cairo_line_to(cr, c + s * 1.1, r + s * 0.7);
      cairo_line_to(cr, c - s * 1.1, r + s * 0.7);
      cairo_close_path(cr);
    } else if (kind == "landing") {
      cairo_rectangle(cr, c - s, r - s, 2 * s, 2 * s);
    } else {
      cairo_arc(cr, c, r, s * 0.55, 0, 2 * M_PI);
    }
    set_colour(cr, WHITE);
    cairo_fill_preserve(cr);
    set_colour(cr, side);
    cairo_set_line_width(cr, line_w(1.5));
    cairo_stroke(cr);
  }

  void routes() {
    const double s = sym();
    for (const SceneGroup& g : scene.groups) {
      if (g.route.empty()) continue;  // a static has none
      if (focused() && g.id != req.area.group_id) continue;
      const Colour& side = side_colour(g.side);
      bool any = false;
      int points = 0;
      cairo_new_path(cr);
      for (const SceneWaypoint& w : g.route) {
        if (!scene.on_map(w.x, w.y)) continue;
        const double c = f.col(w.y), r = f.row(w.x);
        cairo_line_to(cr, c, r);
        ++points;
        if (f.holds_px(c, r)) any = true;
      }
      if (!any) {
        MapBox b = group_box(g);
        any = !(b.x_max < f.x_min || b.x_min > f.x_max || b.y_max < f.y_min || b.y_min > f.y_max);
      }
      if (!any) {
        cairo_new_path(cr);
        continue;
      }
      if (points > 1) {
        set_colour(cr, side);
        cairo_set_line_width(cr, line_w(2));
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        double x0, y0, x1, y1;
        cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
        cairo_stroke(cr);
        mark("routes", {x0, y0, x1, y1});
        sides_drawn.insert(g.side);
      }
      cairo_new_path(cr);
      for (std::size_t i = 0; i < g.route.size(); ++i) {
        const SceneWaypoint& w = g.route[i];
        if (!scene.on_map(w.x, w.y)) {
          ++left_out["waypoints_off_map"];
          continue;
        }
        const double c = f.col(w.y), r = f.row(w.x);
        if (!f.holds_px(c, r)) continue;
        const char* kind = w.take_off ? "take_off" : w.landing ? "landing" : "waypoint";
        waypoint_mark(kind, c, r, s, side);
        if (w.take_off || w.landing) kinds_drawn.insert(kind);
        if (w.orbit) {
          waypoint_mark("orbit", c, r, s, side);
          kinds_drawn.insert("orbit");
        }
        mark("waypoints", around(c, r, 0));
        int number = static_cast<int>(i);
        if (numbered_group(g)) {
          auto it = req.waypoint_numbers.find(static_cast<int>(i));
          if (it != req.waypoint_numbers.end()) number = it->second;
        }
        // Clear of the unit or airfield symbol a waypoint often stands on (reserved to s * 1.3 about it).
        labels.wish({0, std::to_string(number), c, r, s * 1.5, side, true});
      }
    }
  }

  void groups() {
    const double s = sym();
    for (std::size_t i = 0; i < scene.groups.size(); ++i) {
      const SceneGroup& g = scene.groups[i];
      const Colour& side = side_colour(g.side);
      bool any = false;
      for (const SceneUnit& u : g.units) {
        const double c = f.col(u.y), r = f.row(u.x);
        if (!f.holds_px(c, r, s)) continue;
        if (g.late_activation) late_ring(cr, c, r, s, side);
        draw_symbol(cr, g.kind, c, r, s, u.heading, side);
        labels.reserve(c, r, s * (g.late_activation ? 2.2 : 1.2));
        mark("units", around(c, r, 0), 1, static_cast<std::int64_t>(i));
        any = true;
      }
      if (!any) {
        if (!g.units.empty()) ++left_out["groups_outside_area"];
        continue;
      }
      if (g.late_activation) count("late_activation_groups");
      if (g.late_activation) kinds_drawn.insert("late_activation");
      kinds_drawn.insert(g.kind);
      sides_drawn.insert(g.side);
      const SceneUnit& lead = g.units.front();
      if (on("labels") && !g.name.empty())
        labels.wish({1, g.name, f.col(lead.y), f.row(lead.x), s * (g.late_activation ? 2.4 : 1.5), side, true});
    }
  }

  // Each side's bullseye in its colour, labelled by its side; where several stand on one point, one symbol whose
  // rings take each side's colour in turn.
  void bullseyes() {
    const double s = sym();
    std::vector<std::pair<std::vector<std::string>, std::pair<double, double>>> points;  // sides, pixel
    for (const auto& [side, xy] : scene.bullseyes) {
      const double c = f.col(xy.second), r = f.row(xy.first);
      if (!f.holds_px(c, r)) {
        ++left_out["bullseyes_outside_area"];
        continue;
      }
      auto same = std::find_if(points.begin(), points.end(), [&](const auto& p) {
        return std::hypot(p.second.first - c, p.second.second - r) < s * 0.6;
      });
      if (same == points.end())
        points.push_back({{side}, {c, r}});
      else
        same->first.push_back(side);
    }
    for (const auto& [sides, px] : points) {
      const auto [c, r] = px;
      const double rings[] = {2.2, 1.4, 0.6};
      for (std::size_t i = 0; i < std::size(rings); ++i) {
        cairo_new_path(cr);
        cairo_arc(cr, c, r, s * rings[i], 0, 2 * M_PI);
        set_colour(cr, side_colour(sides[i % sides.size()]));
        cairo_set_line_width(cr, line_w(1.5));
        cairo_stroke(cr);
      }
      cairo_move_to(cr, c - s * 2.8, r);
      cairo_line_to(cr, c + s * 2.8, r);
      cairo_move_to(cr, c, r - s * 2.8);
      cairo_line_to(cr, c, r + s * 2.8);
      set_colour(cr, side_colour(sides.front()));
      cairo_set_line_width(cr, line_w(1));
      cairo_stroke(cr);
      labels.reserve(c, r, s * 2.2);
      mark("bullseyes", around(c, r, 0), static_cast<std::int64_t>(sides.size()));
      kinds_drawn.insert("bullseye");
      if (on("labels"))
        labels.wish({1, bullseye_label(sides), c, r, s * 2.4, sides.size() == 1 ? side_colour(sides[0]) : INK,
                     false});
    }
  }

  // "Blue bullseye"; "Blue and red bullseyes"; "Blue, red and neutral bullseyes".
  static std::string bullseye_label(const std::vector<std::string>& sides) {
    std::string out;
    for (std::size_t i = 0; i < sides.size(); ++i) {
      if (i) out += i + 1 == sides.size() ? " and " : ", ";
      out += sides[i];
    }
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out + (sides.size() == 1 ? " bullseye" : " bullseyes");
  }

  void furniture();
  json legend() const;
};

// ---- the mission's drawings ---------------------------------------------------------------------------

void dash_for(cairo_t* cr, const std::string& style, double scale) {
  if (style.empty() || style == "solid") {
    cairo_set_dash(cr, nullptr, 0, 0);
  } else if (style == "dot") {
    const double d[] = {2 * scale, 4 * scale};
    cairo_set_dash(cr, d, 2, 0);
  } else if (style == "dash") {
    const double d[] = {10 * scale, 6 * scale};
    cairo_set_dash(cr, d, 2, 0);
  } else if (style == "dot2" || style == "dotdash" || style == "dashdot") {
    const double d[] = {10 * scale, 4 * scale, 2 * scale, 4 * scale};
    cairo_set_dash(cr, d, 4, 0);
  } else {
    const double d[] = {12 * scale, 4 * scale};
    cairo_set_dash(cr, d, 2, 0);
  }
}

void Painter::drawings() {
  for (const SceneDrawing& sd : scene.drawings) {
    const Table& d = *sd.node;
    auto num = [&](const char* k) { return kestrix::as_number(d.find(k)); };
    auto txt = [&](const char* k) {
      const kestrix::Value* v = d.find(k);
      return v && v->is_text() ? *v->if_text() : std::string();
    };
    auto mx = num("mapX"), my = num("mapY");
    if (!mx || !my) continue;
    const std::string type = txt("primitiveType"), mode = txt("polygonMode");
    const auto colour = drawing_colour(d, "colorString").value_or(std::array<double, 4>{0, 0, 0, 1});
    const auto fill = drawing_colour(d, "fillColorString");
    const std::vector<std::pair<double, double>> pts = drawing_points(d);
    // The drawing's extent on the map: its point, its points and the round its shape turns within.
    MapBox extent;
    extent.add(*mx, *my);
    for (const auto& [x, y] : pts) extent.add(x, y);
    const double round = std::max({num("radius").value_or(0), num("r1").value_or(0), num("r2").value_or(0),
                                   std::hypot(num("width").value_or(0), num("height").value_or(0)) / 2});
    if (round > 0) extent.add_circle(*mx, *my, round);
    // On the map: its point and the round about it (a point or radius a file holds as infinite is not), and each
    // of its points.
    const bool on_map =
        scene.on_map(*mx - round, *my - round) && scene.on_map(*mx + round, *my + round) &&
        std::all_of(pts.begin(), pts.end(), [&](const auto& p) { return scene.on_map(p.first, p.second); });
    // Whether the extent, grown by `px` pixels (a text's or a symbol's own size), reaches into the picture.
    auto seen = [&](double px) {
      return on_map && f.col(extent.y_max) >= -px && f.col(extent.y_min) <= f.width + px &&
             f.row(extent.x_min) >= -px && f.row(extent.x_max) <= f.height + px;
    };
    auto outside = [&] {
      ++left_out["drawings_outside_area"];
    };
    if (!seen(std::max(sym(), 4.0 * scale))) {
      outside();
      continue;
    }
    const double c = f.col(*my), r = f.row(*mx);
    const double angle = num("angle").value_or(0) * M_PI / 180;
    cairo_save(cr);
    cairo_new_path(cr);
    bool closed = true;
    if (type == "TextBox") {
      const std::string body = txt("text");
      Text t(cr, text_box_font(num("fontSize").value_or(16), scale));
      auto [tw, th] = t.size(body);
      const double diagonal = std::hypot(tw + 6, th + 4);
      if (!seen(diagonal)) {
        cairo_restore(cr);
        outside();
        continue;
      }
      cairo_translate(cr, c, r);
      cairo_rotate(cr, angle);
      if (fill && (*fill)[3] > 0) {
        cairo_rectangle(cr, -3, -2, tw + 6, th + 4);
        cairo_set_source_rgba(cr, (*fill)[0], (*fill)[1], (*fill)[2], (*fill)[3]);
        cairo_fill(cr);
      }
      t.draw(cr, body, 0, 0, Colour{colour[0], colour[1], colour[2]}, false);
      cairo_restore(cr);
      mark("drawings", around(c, r, diagonal));
      continue;
    }
    if (type == "Icon") {
      const double s = sym();
      cairo_arc(cr, c, r, s, 0, 2 * M_PI);
      cairo_set_source_rgba(cr, colour[0], colour[1], colour[2], std::max(colour[3], 0.6));
      cairo_fill_preserve(cr);
      outline(cr, 1);
      cairo_move_to(cr, c - s * 0.5, r);
      cairo_line_to(cr, c + s * 0.5, r);
      cairo_move_to(cr, c, r - s * 0.5);
      cairo_line_to(cr, c, r + s * 0.5);
      set_colour(cr, WHITE);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      cairo_restore(cr);
      labels.reserve(c, r, s);
      const std::string name = txt("name");
      if (on("labels") && !name.empty()) labels.wish({4, name, c, r, s * 1.4, INK, false});
      mark("drawings", around(c, r, s));
      continue;
    }
    if (type == "Polygon" && mode == "circle") {
      cairo_arc(cr, c, r, num("radius").value_or(0) / f.mpp, 0, 2 * M_PI);
    } else if (type == "Polygon" && (mode == "oval" || mode == "rect")) {
      cairo_translate(cr, c, r);
      cairo_rotate(cr, angle);
      if (mode == "oval") {
        const double a = num("r2").value_or(0) / f.mpp, b = num("r1").value_or(0) / f.mpp;
        if (a > 0 && b > 0) {
          cairo_scale(cr, a, b);
          cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
          cairo_identity_matrix(cr);
        }
      } else {
        const double w = num("width").value_or(0) / f.mpp, h = num("height").value_or(0) / f.mpp;
        cairo_rectangle(cr, -w / 2, -h / 2, w, h);
        cairo_identity_matrix(cr);
      }
    } else {
      for (std::size_t i = 0; i < pts.size(); ++i)
        i ? cairo_line_to(cr, f.col(pts[i].second), f.row(pts[i].first))
          : cairo_move_to(cr, f.col(pts[i].second), f.row(pts[i].first));
      closed = type == "Polygon" || (type == "Line" && d.find("closed") && d.find("closed")->if_boolean() &&
                                     *d.find("closed")->if_boolean());
      if (closed) cairo_close_path(cr);
    }
    if (closed && fill && (*fill)[3] > 0) {
      cairo_set_source_rgba(cr, (*fill)[0], (*fill)[1], (*fill)[2], (*fill)[3]);
      cairo_fill_preserve(cr);
    }
    cairo_set_source_rgba(cr, colour[0], colour[1], colour[2], colour[3]);
    cairo_set_line_width(cr, std::clamp(num("thickness").value_or(4) / 2.5, 1.0, 8.0) * scale);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    dash_for(cr, txt("style"), scale);
    double x0, y0, x1, y1;
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    cairo_stroke(cr);
    cairo_restore(cr);
    mark("drawings", {x0, y0, x1, y1});
  }
}

// ---- the legend's rows --------------------------------------------------------------------------------

// The legend's marks that are no unit's symbol, in its order after the units' symbols: each kind, its row's
// label and the sample the row shows, centred on (cx, cy) at half size s.
struct LegendMark {
  std::string_view kind;
  std::string_view legend;
  void (*sample)(Painter& p, double cx, double cy, double s);
};

const LegendMark LEGEND_MARKS[] = {
    {"late_activation", "Late activation",
     [](Painter& p, double cx, double cy, double s) { late_ring(p.cr, cx, cy, s * 0.75, NEUTRAL); }},
    {"airfield", "Airfield",
     [](Painter& p, double cx, double cy, double s) {
       cairo_t* cr = p.cr;
       cairo_new_path(cr);
       cairo_arc(cr, cx, cy, s * 1.2, 0, 2 * M_PI);
       set_colour(cr, AIRFIELD);
       cairo_set_line_width(cr, 1.5);
       cairo_stroke(cr);
       cairo_move_to(cr, cx - s * 2, cy + s);
       cairo_line_to(cr, cx + s * 2, cy - s);
       set_colour(cr, RUNWAY);
       cairo_set_line_width(cr, 2.5);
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
       set_colour(cr, NEUTRAL, 0.15);
       cairo_fill_preserve(cr);
       set_colour(cr, NEUTRAL);
       const double dash[] = {3 * p.scale, 2 * p.scale};
       cairo_set_dash(cr, dash, 2, 0);
       cairo_set_line_width(cr, 1.5);
       cairo_stroke(cr);
       cairo_set_dash(cr, nullptr, 0, 0);
     }},
    {"zone", "Trigger zone",
     [](Painter& p, double cx, double cy, double s) {
       // Each zone is drawn in its own colour: the row shows the editor's default, white on its dark edge.
       cairo_t* cr = p.cr;
       cairo_new_path(cr);
       cairo_arc(cr, cx, cy, s * 1.2, 0, 2 * M_PI);
       set_colour(cr, INK, 0.55);
       cairo_set_line_width(cr, 4);
       cairo_stroke_preserve(cr);
       set_colour(cr, WHITE);
       cairo_set_line_width(cr, 2);
       cairo_stroke(cr);
     }},
};

const LegendMark* legend_mark(std::string_view kind) {
  for (const LegendMark& m : LEGEND_MARKS)
    if (m.kind == kind) return &m;
  return nullptr;
}

// The legend's rows: the sides shown, then the kinds of symbol drawn ("airfield" and "zone" among them).
using LegendRow = std::pair<std::string, std::string>;  // label, symbol kind (or "side:<side>")
std::vector<LegendRow> legend_rows(const std::set<std::string>& sides, const std::set<std::string>& kinds) {
  std::vector<LegendRow> rows;
  for (const auto& [s, name] : {std::pair{"blue", "Blue"}, {"red", "Red"}, {"neutral", "Neutral"}})
    if (sides.count(s)) rows.push_back({name, "side:" + std::string(s)});
  for (const UnitSymbol& u : UNIT_SYMBOLS)
    if (kinds.count(std::string(u.kind))) rows.push_back({std::string(u.legend), std::string(u.kind)});
  for (const LegendMark& m : LEGEND_MARKS)
    if (kinds.count(std::string(m.kind))) rows.push_back({std::string(m.legend), std::string(m.kind)});
  return rows;
}

// The legend's rows a picture of the whole scene can need, asked before it is drawn to keep room for the boxes:
// every side and kind the scene holds on the layers asked.
std::vector<LegendRow> legend_rows_ahead(const Scene& scene, const std::set<std::string>& layers) {
  std::set<std::string> sides, kinds;
  for (const SceneGroup& g : scene.groups) {
    if (layers.count("groups") && !g.units.empty()) {
      sides.insert(g.side);
      kinds.insert(g.kind);
      if (g.late_activation) kinds.insert("late_activation");
    }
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
  return legend_rows(sides, kinds);
}

// ---- scale bar, north arrow, legend -------------------------------------------------------------------

void box(cairo_t* cr, double x, double y, double w, double h) {
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, w, h);
  set_colour(cr, WHITE, BOX_FILL_ALPHA);
  cairo_fill_preserve(cr);
  set_colour(cr, BOX_EDGE, BOX_EDGE_ALPHA);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void Painter::furniture() {
  const BoxSizes sizes(cr, scale);
  Text text(cr, label_font(scale));
  Text bold(cr, north_font(scale));
  const double pad = sizes.pad, lh = sizes.line;
  // The scale bar: 1, 2 or 5 times a power of ten metres, the longest no longer than a fifth of the width.
  const double most = f.mpp * f.width / 5.0, ten = std::pow(10.0, std::floor(std::log10(most)));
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
  if (map) {
    try {
      const double cx = (f.x_min + f.x_max) / 2, cy = (f.y_min + f.y_max) / 2;
      const auto ll = coords::xy_to_latlon(*map, cx, cy);
      auto [nx, ny] = map->projection()->to_xy({ll.lat + 0.05, ll.lon});
      north = std::atan2(ny - cy, nx - cx);
    } catch (const std::exception&) {
    }
  }
  const double a = sizes.arrow, ax = f.width - a - 2 * pad, ay = a + 2 * pad + lh;
  box(cr, ax - a - pad / 2, ay - a - lh - pad, 2 * a + pad, 2 * a + lh + 1.5 * pad);
  boxes.push_back({ax - a - pad / 2, ay - a - lh - pad, ax + a + pad / 2, ay + a + pad / 2});
  cairo_save(cr);
  cairo_translate(cr, ax, ay);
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
  auto [nw, nh] = bold.size("N");
  bold.draw(cr, "N", ax - nw / 2, ay - a - nh - 1, INK, false);
  drawn["true_north_deg"] = pyfmt::round(north * 180 / M_PI, 2);

  // The legend, bottom left: the sides shown and the symbols drawn.
  const std::vector<LegendRow> rows = legend_rows(sides_drawn, kinds_drawn);
  for (const auto& [name, k] : rows) legend_entries.push_back(name);
  if (rows.empty()) return;
  const double rh = sizes.row;
  double tw = 0;
  for (const auto& [name, k] : rows) tw = std::max(tw, text.size(name).first);
  const double gw = 2 * pad + 18 * scale + tw, gh = sizes.legend_h(rows.size());
  const double gx = pad, gy = f.height - gh - pad;
  box(cr, gx, gy, gw, gh);
  boxes.push_back({gx, gy, gx + gw, gy + gh});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [name, k] = rows[i];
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
      draw_symbol(cr, k, cx, cy, s, 0, LEGEND_SYMBOL);
    }
    text.draw(cr, name, gx + pad + 18 * scale, cy - lh / 2, INK, false);
  }
}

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
  for (const UnitSymbol& u : UNIT_SYMBOLS) symbols[std::string(u.kind)] = "the side's colour";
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

// ---- the layers in their order ---------------------------------------------------------------------------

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

MapPicture render_map(kestrix::Mission& mission, const MapRequest& request) {
  const Scene scene = read_scene(mission, request);
  const MapBox box = area_box(mission, scene, request);
  const std::set<std::string> layers(request.layers.begin(), request.layers.end());
  const Frame f = request.area.kind == Area::Kind::Mission
                      ? clear_of_boxes(box, mission_box(mission, scene), request.width_px, request.page_height_px,
                                       legend_rows_ahead(scene, layers).size())
                      : fit(box, request.width_px, request.page_height_px);
  kestrix::Terrain* map = mission_map_or_null(mission);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, f.width, f.height);
  cairo_t* cr = cairo_create(surface);
  const shoreline::Shoreline* shore = shoreline::of(map_area::map_name(mission));
  const terrain_checks::MapWater water(map_area::map_name(mission));
  Painter p{cr, f, scene, request, map, shore, water};
  p.layers = layers;
  p.scale = picture_scale(f.width, f.height);
  p.left_out = scene.left_out;

  // Land and water below everything; without the terrain layer the ground stays white.
  if (!p.on("terrain")) {
    set_colour(cr, WHITE);
    cairo_paint(cr);
  }
  for (const LayerRow& l : LAYER_TABLE)
    if (l.paint && p.on(l.name)) (p.*l.paint)();
  Text label(cr, label_font(p.scale));
  Text bold(cr, label_font(p.scale, true));
  p.furniture();
  for (const Rect& b : p.boxes) p.labels.taken.push_back(b);
  p.settle();
  Text grid_names(cr, grid_font(p.scale));
  p.labels.place_fixed(cr, grid_names);
  p.labels.place(cr, label, bold, f);
  if (p.labels.placed) p.count("labels", p.labels.placed);
  if (p.labels.left_out) p.left_out["labels_overlapping"] += p.labels.left_out;
  if (p.labels.fixed_left_out) p.left_out["grid_labels_overlapping"] += p.labels.fixed_left_out;

  cairo_destroy(cr);
  MapPicture out;
  out.png = write_png(surface);
  cairo_surface_destroy(surface);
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
  rec["legend"] = p.legend();
  rec["drawn"] = p.drawn;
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
