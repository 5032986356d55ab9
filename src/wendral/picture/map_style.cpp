// The pictures' colours as text and as Cairo's source, and their fonts as Pango's descriptions.
#include "wendral/picture/map_style.h"

#include <cmath>
#include <cstdio>

namespace wendral::picture {

std::string Colour::hex() const {
  // Room for `#`, six hex digits and the terminating null, which suffices while each channel lies
  // from 0 to 1: BLUE's r, 0x1f / 255.0, rounds back to 31 and prints as `1f`.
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

void use_line(cairo_t* cr, const LineStyle& line, double scale, const Colour* own) {
  // `own` may be null only when the style has its own colour.
  set_colour(cr, line.colour ? *line.colour : *own, line.alpha);
  // The extra is added unscaled: at scale 1.5 ZONE_UNDERLINE is 2 * 1.5 + 2 = 5 px wide under
  // ZONE_LINE's 3.
  cairo_set_line_width(cr, (line.fixed ? line.width : line_px(line.width, scale)) + line.extra_px);
  use_dash(cr, line.dash, line.dashes, scale);
}

void use_dash(cairo_t* cr, const std::array<double, 4>& dash, int dashes, double scale) {
  double at_scale[4];
  for (int i = 0; i < dashes; ++i) at_scale[i] = dash[i] * scale;
  // A count of zero clears the dash left by an earlier line.
  cairo_set_dash(cr, dashes ? at_scale : nullptr, dashes, 0);
}

void use_fill(cairo_t* cr, const FillStyle& fill, const Colour* own) {
  set_colour(cr, fill.colour ? *fill.colour : *own, fill.alpha);
}

PangoFontDescription* font_description(const Font& font) {
  PangoFontDescription* d = pango_font_description_from_string(font.bold ? "DejaVu Sans Bold" : "DejaVu Sans");
  // An absolute size keeps `px` in pixels whatever the font resolution.
  pango_font_description_set_absolute_size(d, font.px * PANGO_SCALE);
  return d;
}

}  // namespace wendral::picture
