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

#include "wendral/picture/map_paint.h"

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

}  // namespace
