/*
 * Sets the font, width, wrapping, height and ellipsis afresh on each call before measuring, so
 * that the limits of a wrapped text never carry over to the next text set on the same layout.
 */
#include "wendral/picture/text_layout.h"

namespace wendral::picture {

std::pair<double, double> TextLayout::set(std::string_view text, const PangoFontDescription* font,
                                          std::optional<Wrap> wrap) {
  pango_layout_set_font_description(layout_, font);
  pango_layout_set_width(layout_, wrap ? static_cast<int>(wrap->width * PANGO_SCALE) : -1);
  pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
  // Pango reads a negative height as a number of lines in each paragraph and a positive one as
  // Pango units, so 3 lines go in as -3.
  pango_layout_set_height(layout_, wrap ? -wrap->lines : -1);
  pango_layout_set_ellipsize(layout_, wrap ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
  pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout_, &w, &h);
  return {static_cast<double>(w), static_cast<double>(h)};
}

}  // namespace wendral::picture
