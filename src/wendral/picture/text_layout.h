// One Pango layout for a picture's texts: each set in a font, on one line or, where asked, wrapped within a width
// over at most some lines and cut with an ellipsis past them. The map's labels and the kneeboard card set their
// texts through it.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include <cairo.h>
#include <pango/pangocairo.h>

namespace wendral::picture {

class TextLayout {
 public:
  explicit TextLayout(cairo_t* cr) : layout_(pango_cairo_create_layout(cr)) {}
  ~TextLayout() { g_object_unref(layout_); }
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // How a text wraps: within `width` pixels, over at most `lines` lines, an ellipsis ending the last.
  struct Wrap {
    double width;
    int lines;
  };
  // The text set in `font`, wrapped as `wrap` asks or on one line; its laid-out size in pixels.
  std::pair<double, double> set(std::string_view text, const PangoFontDescription* font,
                                std::optional<Wrap> wrap = std::nullopt);
  PangoLayout* layout() const { return layout_; }

 private:
  PangoLayout* layout_;
};

}  // namespace wendral::picture
