// The map picture's text: each text over its white halo, its size laid out and its halo made once.
#pragma once

#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "wendral/picture/map_style.h"
#include "wendral/picture/text_layout.h"

namespace wendral::picture::paint {

struct Text {
  PangoFontDescription* font = nullptr;
  TextLayout laid;
  PangoLayout* layout;  // laid's
  // Each text's halo, made once: a mask over its ink and its box, HALO_PAD pixels round them, whose top left
  // stands at (x, y) from the text's.
  static constexpr int HALO_PAD = 3;
  struct Halo {
    cairo_surface_t* mask;
    int x, y;
  };
  std::unordered_map<std::string, Halo> halos;
  Text(cairo_t* cr, const Font& f) : font(font_description(f)), laid(cr), layout(laid.layout()) {}
  ~Text() {
    for (auto& [s, halo] : halos) cairo_surface_destroy(halo.mask);
    pango_font_description_free(font);
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  // Each text's size in pixels, laid out once (most labels are waypoint numbers that recur).
  std::unordered_map<std::string, std::pair<double, double>> sizes;
  std::pair<double, double> size(const std::string& s) {
    if (const auto it = sizes.find(s); it != sizes.end()) return it->second;
    return sizes.emplace(s, laid.set(s, font)).first->second;
  }
  // The text with its top left at (x, y), over a white halo so that it reads on any ground. Cairo draws the glyphs
  // at the whole pixel nearest their place, and the halo stands there with them: made once for each text (most
  // labels are waypoint numbers that recur), then laid under each label of that text.
  void draw(cairo_t* cr, const std::string& s, double x, double y, const Colour& colour, bool halo = true) {
    // Nothing to draw where the surface shows none of the text's rows (a band of the picture showing others).
    double c0, r0, c1, r1;
    cairo_clip_extents(cr, &c0, &r0, &c1, &r1);
    if (const double h = size(s).second; y + h + 2 * HALO_PAD < r0 || y - 2 * HALO_PAD > r1) return;
    laid.set(s, font);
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

}  // namespace wendral::picture::paint
