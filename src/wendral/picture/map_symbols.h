// The units' symbols by kind, and the marks that recur, each drawn once and laid at each place.
#pragma once

#include <cmath>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include <cairo.h>

#include "wendral/picture/map_style.h"

namespace wendral::picture::paint {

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
// small surface and laid at each place's whole pixel: a mark is stroked once however many places it stands at.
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

}  // namespace wendral::picture::paint
