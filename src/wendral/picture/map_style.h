// The pictures' style: the colours (the map's as its legend names them), the sizes and the fonts of the map
// picture and of the kneeboard card, and the halo under the map's text.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include <cairo.h>
#include <pango/pangocairo.h>

namespace wendral::picture {

struct Colour {
  double r, g, b;
  std::string hex() const;
};

// ---- the map's colours ---------------------------------------------------------------------------------

inline constexpr Colour BLUE{0x1f / 255.0, 0x5f / 255.0, 0xd0 / 255.0};
inline constexpr Colour RED{0xd0 / 255.0, 0x28 / 255.0, 0x28 / 255.0};
inline constexpr Colour NEUTRAL{0x70 / 255.0, 0x70 / 255.0, 0x70 / 255.0};
inline constexpr Colour LAND{0xee / 255.0, 0xe8 / 255.0, 0xd5 / 255.0};
inline constexpr Colour WATER{0xa6 / 255.0, 0xc8 / 255.0, 0xe4 / 255.0};
inline constexpr Colour SHORE{0x6e / 255.0, 0x8c / 255.0, 0xa8 / 255.0};
inline constexpr Colour ZONE{0xe0 / 255.0, 0x7b / 255.0, 0x00 / 255.0};
inline constexpr Colour AIRFIELD{0x4a / 255.0, 0x4a / 255.0, 0x4a / 255.0};
inline constexpr Colour RUNWAY{0x26 / 255.0, 0x26 / 255.0, 0x26 / 255.0};
inline constexpr Colour GRID{0x5a / 255.0, 0x6e / 255.0, 0x84 / 255.0};
inline constexpr Colour INK{0x1a / 255.0, 0x1a / 255.0, 0x1a / 255.0};
inline constexpr Colour WHITE{1, 1, 1};
// A symbol's dark edge.
inline constexpr Colour OUTLINE{0.1, 0.1, 0.1};
// A unit's symbol in the legend, which stands for every side.
inline constexpr Colour LEGEND_SYMBOL{0.85, 0.85, 0.85};
// The scale bar's, the north arrow's and the legend's boxes: white over the map, edged in dark grey.
inline constexpr double BOX_FILL_ALPHA = 0.82;
inline constexpr Colour BOX_EDGE{0.2, 0.2, 0.2};
inline constexpr double BOX_EDGE_ALPHA = 0.8;
// The white halo under a label, so that it reads on any ground.
inline constexpr double HALO_ALPHA = 0.85;
inline constexpr double HALO_PX = 3;
// The thin line from a label placed further out to its object, in the label's colour.
inline constexpr double LEADER_ALPHA = 0.6;
inline constexpr double LEADER_PX = 0.8;

// The colour of a side: "blue", "red", else neutral.
const Colour& side_colour(std::string_view side);

void set_colour(cairo_t* cr, const Colour& c, double alpha = 1);

// ---- the map's sizes -----------------------------------------------------------------------------------

// Symbols' and lines' size for the picture's size: 1 at 900 px on its shorter side, from 0.9 to 1.8.
inline double picture_scale(int width, int height) {
  return std::clamp(std::min(width, height) / 900.0, 0.9, 1.8);
}
// A unit's symbol's half size, and a line's width, at a scale.
inline double symbol_px(double scale) { return 5.5 * scale; }
inline double line_px(double width, double scale) { return std::max(1.0, width * scale); }

// ---- fonts ---------------------------------------------------------------------------------------------

// DejaVu Sans, bold or not, at a size in pixels.
struct Font {
  bool bold;
  double px;
};
// A new Pango description of the font, for the caller to free.
PangoFontDescription* font_description(const Font& font);

// The map's labels and the text in its boxes.
inline Font label_font(double scale, bool bold = false) { return {bold, std::clamp(10.5 * scale, 9.0, 16.0)}; }
// The grid lines' names.
inline Font grid_font(double scale) { return {false, std::clamp(10 * scale, 9.0, 15.0)}; }
// The north arrow's "N".
inline Font north_font(double scale) { return {true, std::clamp(11 * scale, 9.0, 17.0)}; }
// A drawing's text box, from its stored font size.
inline Font text_box_font(double font_size, double scale) {
  return {false, std::clamp(font_size * scale * 0.8, 8.0, 48.0)};
}

// ---- the kneeboard card --------------------------------------------------------------------------------

namespace card {

inline constexpr Colour INK{0.08, 0.08, 0.10};
// A section's title bar, its title in white.
inline constexpr Colour BAR{0.16, 0.24, 0.38};
// The column heads' row, every other row's stripe, and the rules under the rows and the footer's text.
inline constexpr Colour HEAD{0.86, 0.89, 0.94};
inline constexpr Colour STRIPE{0.95, 0.96, 0.98};
inline constexpr Colour RULE{0.70, 0.73, 0.78};

inline constexpr double MARGIN = 22;
inline constexpr double PAD = 4;
inline constexpr double SECTION_GAP = 10;
inline constexpr double FOOTER = 22;
// The room the last page keeps for the note on the rows it leaves out.
inline constexpr double REST_NOTE_H = 40;
// Below this a column's text wraps rather than narrowing further.
inline constexpr double MIN_COLUMN_W = 28;

inline constexpr Font TITLE_FONT{true, 24};
inline constexpr Font SUBTITLE_FONT{false, 15};
inline constexpr Font BAR_FONT{true, 15};
inline constexpr Font HEAD_FONT{true, 13};
inline constexpr Font CELL_FONT{false, 13};
// A label and value section's labels, and the note on the rows left out.
inline constexpr Font LABEL_FONT{true, 13};

}  // namespace card

}  // namespace wendral::picture
