// The map's repeated marks as a viewer sees them on the drawn surface: a label's white halo round each glyph on
// dark ground, as wide as the glyphs' outline stroked at the halo's width; the marks stamped once and laid at each
// place (a waypoint's ring, triangle, square and racetrack, a late-activated unit's dashed ring) where they
// stand, in their side's colour.
#include <gtest/gtest.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "wendral/picture/map_painters.h"
#include "wendral/picture/map_text.h"

namespace {

using namespace wendral::picture;
using namespace wendral::picture::paint;

struct Canvas {
  cairo_surface_t* s;
  cairo_t* cr;
  Canvas(int w, int h, const Colour& ground) : s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)) {
    cr = cairo_create(s);
    set_colour(cr, ground);
    cairo_paint(cr);
  }
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  int width() const { return cairo_image_surface_get_width(s); }
  int height() const { return cairo_image_surface_get_height(s); }
  // The pixel's red, green and blue.
  std::array<int, 3> at(int c, int r) const {
    cairo_surface_flush(s);
    std::uint32_t px;
    std::memcpy(&px, cairo_image_surface_get_data(s) + r * cairo_image_surface_get_stride(s) + 4 * c, 4);
    return {int(px >> 16 & 0xff), int(px >> 8 & 0xff), int(px & 0xff)};
  }
};

// What a viewer reads of a label on black ground: the glyphs' ink (red well above green), the halo's coverage
// summed over every other pixel (its green, a grey or white where red equals green), and its faults: a pixel
// touching the ink on a side that is not near the halo's white, and a white pixel four pixels from any ink.
struct Reading {
  int ink = 0, bare_beside_ink = 0, far_white = 0;
  double halo = 0;
};
Reading read_label(const Canvas& c) {
  auto ink = [&](int col, int r) {
    if (col < 0 || r < 0 || col >= c.width() || r >= c.height()) return false;
    const auto p = c.at(col, r);
    return p[0] > p[1] + 60;
  };
  Reading out;
  for (int r = 1; r + 1 < c.height(); ++r)
    for (int col = 1; col + 1 < c.width(); ++col) {
      const auto p = c.at(col, r);
      if (ink(col, r)) {
        ++out.ink;
        continue;
      }
      out.halo += p[1] / (255.0 * HALO_ALPHA);
      const bool beside = ink(col - 1, r) || ink(col + 1, r) || ink(col, r - 1) || ink(col, r + 1);
      if (beside && p[1] < 0.6 * 255 * HALO_ALPHA) ++out.bare_beside_ink;
      bool near = false;
      for (int dr = -4; dr <= 4 && !near; ++dr)
        for (int dc = -4; dc <= 4 && !near; ++dc) near = ink(col + dc, r + dr);
      if (!near && p[1] > 8) ++out.far_white;
    }
  return out;
}

TEST(MapMarks, ALabelsHaloIsWhiteRoundEachGlyphAtTheHalosWidth) {
  for (const std::string text : {"12", "7", "Hawg 1-1", "Wg"}) {
    for (const bool bold : {true, false}) {
      const std::string what = text + (bold ? " bold" : "");
      const Font font = label_font(1.14, bold);
      const double x = 20.3, y = 15.6;
      Canvas drawn(120, 60, Colour{0, 0, 0});
      Text t(drawn.cr, font);
      t.draw(drawn.cr, text, x, y, RED);
      // The same label over its glyphs' outline stroked at the halo's width, where Cairo draws the glyphs.
      Canvas stroked(120, 60, Colour{0, 0, 0});
      PangoLayout* layout = pango_cairo_create_layout(stroked.cr);
      PangoFontDescription* desc = font_description(font);
      pango_layout_set_font_description(layout, desc);
      pango_layout_set_text(layout, text.c_str(), -1);
      cairo_move_to(stroked.cr, std::round(x), std::round(y));
      pango_cairo_layout_path(stroked.cr, layout);
      set_colour(stroked.cr, WHITE, HALO_ALPHA);
      cairo_set_line_width(stroked.cr, HALO_PX);
      cairo_set_line_join(stroked.cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(stroked.cr);
      cairo_move_to(stroked.cr, x, y);
      set_colour(stroked.cr, RED);
      pango_cairo_show_layout(stroked.cr, layout);
      pango_font_description_free(desc);
      g_object_unref(layout);

      const Reading got = read_label(drawn), want = read_label(stroked);
      ASSERT_GT(got.ink, 10) << what;
      EXPECT_EQ(got.ink, want.ink) << what;
      EXPECT_EQ(got.bare_beside_ink, 0) << what;
      EXPECT_EQ(got.far_white, 0) << what;
      EXPECT_NEAR(got.halo / want.halo, 1.0, 0.05) << what << ": " << got.halo << " against " << want.halo;
    }
  }
}


// A painter over a canvas with nothing of a mission to draw: its marks alone.
struct Bare {
  Canvas canvas{240, 90, LAND};
  Frame frame;
  Scene scene;
  MapRequest request;
  wendral::terrain_checks::MapWater water{"Caucasus"};
  Painter painter{canvas.cr, frame, scene, request, nullptr, nullptr, water};
};

// The side's colour (blue over red, weighed by how much) within `reach` of a place: how much, its centre, and
// whether the place itself is white.
struct Blot {
  double n = 0;
  double c = 0, r = 0;
  bool white_centre = false;
};
Blot blot(const Canvas& k, double c0, double r0, int reach) {
  Blot b;
  for (int r = int(r0) - reach; r <= int(r0) + reach; ++r)
    for (int c = int(c0) - reach; c <= int(c0) + reach; ++c) {
      const auto p = k.at(c, r);
      const double w = std::max(0, p[2] - p[0]) / ((BLUE.b - BLUE.r) * 255);
      b.n += w;
      b.c += w * (c + 0.5);
      b.r += w * (r + 0.5);
    }
  if (b.n) b.c /= b.n, b.r /= b.n;
  const auto centre = k.at(int(c0), int(r0));
  b.white_centre = centre[0] > 245 && centre[1] > 245 && centre[2] > 245;
  return b;
}

TEST(MapMarks, EachRepeatedMarkStandsWhereItIsLaidInItsSidesColour) {
  const double s = symbol_px(1.14);
  struct Case {
    const char* kind;
    void (*lay)(Painter& p, double c, double r, double s);
    bool filled_white;  // the mark's inside is white, else the ground shows through
    double ring_px;     // the mark's outline stands about this far from its centre
  } cases[] = {
      {"waypoint", [](Painter& p, double c, double r, double s) { p.waypoint_mark("waypoint", c, r, s, BLUE); }, true,
       0.55},
      {"take_off", [](Painter& p, double c, double r, double s) { p.waypoint_mark("take_off", c, r, s, BLUE); }, true,
       0.715},
      {"landing", [](Painter& p, double c, double r, double s) { p.waypoint_mark("landing", c, r, s, BLUE); }, true,
       1.0},
      {"orbit", [](Painter& p, double c, double r, double s) { p.waypoint_mark("orbit", c, r, s, BLUE); }, false, 1.76},
      {"late activation", [](Painter& p, double c, double r, double s) { p.late_ring(c, r, s, BLUE); }, false, 2.0},
  };
  for (const Case& k : cases) {
    Bare bare;
    // The same mark at three places, each at its own fraction of a pixel.
    const std::pair<double, double> places[] = {{40.3, 44.7}, {120.5, 45.2}, {200.8, 44.4}};
    for (const auto& [c, r] : places) k.lay(bare.painter, c, r, s);
    const int reach = static_cast<int>(std::ceil(s * 2.6));
    double first = -1;
    for (const auto& [c, r] : places) {
      const Blot b = blot(bare.canvas, c, r, reach);
      ASSERT_GT(b.n, 0) << k.kind << " at " << c;
      if (first < 0) first = b.n;
      EXPECT_NEAR(b.n, first, first * 0.15) << k.kind << " at " << c;
      // Centred on its place, within the whole pixel it is laid at.
      EXPECT_NEAR(b.c, c, 0.75) << k.kind << " at " << c;
      EXPECT_NEAR(b.r, r, 0.75) << k.kind << " at " << c;
      EXPECT_EQ(b.white_centre, k.filled_white) << k.kind << " at " << c;
      // Its colour along the outline's distance from the centre (within a pixel), not further out.
      const int ring_c = static_cast<int>(c + k.ring_px * s), row = static_cast<int>(r);
      int on = -255;
      for (int dc = -1; dc <= 1; ++dc) on = std::max(on, bare.canvas.at(ring_c + dc, row)[2] - bare.canvas.at(ring_c + dc, row)[0]);
      EXPECT_GT(on, 60) << k.kind << " at " << c;
      const auto off = bare.canvas.at(static_cast<int>(c + k.ring_px * s + s), row);
      EXPECT_LE(off[2], off[0]) << k.kind << " at " << c;
    }
    // Nothing of it between the places.
    EXPECT_EQ(blot(bare.canvas, 80.5, 45, 8).n, 0) << k.kind;
    EXPECT_EQ(blot(bare.canvas, 160.5, 45, 8).n, 0) << k.kind;
  }
}

}  // namespace
