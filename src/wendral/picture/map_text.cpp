#include "wendral/picture/map_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wendral::picture::paint {

void grow_halo(const unsigned char* glyphs, unsigned char* out, int width, int height, int stride, double radius) {
  // The offsets an edge within reach can grow over, each with how far the radius reaches past it (in 255ths).
  struct Reach {
    int dc, dr, spare;
  };
  std::vector<Reach> reaches;
  const int span = static_cast<int>(std::ceil(radius + 1));
  for (int dr = -span; dr <= span; ++dr)
    for (int dc = -span; dc <= span; ++dc)
      if (const double d = std::hypot(dc, dr); d < radius + 1)
        reaches.push_back({dc, dr, static_cast<int>(std::lround((radius - d) * 255))});
  std::fill(out, out + static_cast<std::ptrdiff_t>(height) * stride, 0);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const int g = glyphs[r * stride + c];
      if (g == 0) continue;
      for (const Reach& k : reaches) {
        const int cc = c + k.dc, rr = r + k.dr;
        if (cc < 0 || rr < 0 || cc >= width || rr >= height) continue;
        const int covered = std::clamp(g + k.spare, 0, 255);
        unsigned char& o = out[rr * stride + cc];
        if (covered > o) o = static_cast<unsigned char>(covered);
      }
    }
}

// How far short of the glyphs' outline stroked at the halo's width the grown mask falls, measured: an edge pixel's
// coverage read as a distance falls short at the glyphs' corners and slanted edges.
constexpr double HALO_GROW_SHORTFALL = 0.1;

const Text::Halo& Text::halo_of(const std::string& s) {
  if (const auto it = halos.find(s); it != halos.end()) return it->second;
  PangoRectangle ink, box;
  pango_layout_get_pixel_extents(layout, &ink, &box);
  const int x0 = std::min({0, ink.x, box.x}) - HALO_PAD, y0 = std::min({0, ink.y, box.y}) - HALO_PAD;
  const int x1 = std::max(ink.x + ink.width, box.x + box.width) + HALO_PAD;
  const int y1 = std::max(ink.y + ink.height, box.y + box.height) + HALO_PAD;
  // The glyphs as Cairo draws them (from the glyph masks it keeps), grown by half the halo's width.
  cairo_surface_t* glyphs = cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0, y1 - y0);
  cairo_t* m = cairo_create(glyphs);
  cairo_move_to(m, -x0, -y0);
  pango_cairo_show_layout(m, layout);
  cairo_destroy(m);
  cairo_surface_flush(glyphs);
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0, y1 - y0);
  grow_halo(cairo_image_surface_get_data(glyphs), cairo_image_surface_get_data(mask), x1 - x0, y1 - y0,
            cairo_image_surface_get_stride(mask), HALO_PX / 2 + HALO_GROW_SHORTFALL);
  cairo_surface_mark_dirty(mask);
  cairo_surface_destroy(glyphs);
  return halos.emplace(s, Halo{mask, x0, y0}).first->second;
}

}  // namespace wendral::picture::paint
