// The pictures' colours as text and as Cairo's source, and their fonts as Pango's descriptions.
#include "wendral/picture/map_style.h"

#include <cmath>
#include <cstdio>

namespace wendral::picture {

std::string Colour::hex() const {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(r * 255)),
                static_cast<int>(std::lround(g * 255)), static_cast<int>(std::lround(b * 255)));
  return buf;
}

const Colour& side_colour(std::string_view side) {
  if (side == "blue") return BLUE;
  if (side == "red") return RED;
  return NEUTRAL;
}

void set_colour(cairo_t* cr, const Colour& c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

PangoFontDescription* font_description(const Font& font) {
  PangoFontDescription* d = pango_font_description_from_string(font.bold ? "DejaVu Sans Bold" : "DejaVu Sans");
  pango_font_description_set_absolute_size(d, font.px * PANGO_SCALE);
  return d;
}

}  // namespace wendral::picture
