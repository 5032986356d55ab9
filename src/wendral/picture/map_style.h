// The pictures' style: the colours (the map's as its legend names them), the sizes and the fonts of the map
// picture and of the kneeboard card, and the halo under the map's text.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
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

// ---- the map's lines and fills ------------------------------------------------------------------------

// A line of the map, one row for each kind of line as the units' symbols are one for each kind: its colour (none:
// the side's or the object's own, given where it is drawn) and opacity, its width in pixels at the picture's scale
// (`line_px`; `fixed`: in pixels as it stands) and the pixels added to it, and its dash at the picture's scale
// (`dashes` of `dash`, on then off; none: solid).
struct LineStyle {
  std::optional<Colour> colour;
  double alpha = 1;
  double width = 1;
  bool fixed = false;
  double extra_px = 0;
  std::array<double, 4> dash{};
  int dashes = 0;
};
// A fill of the map: its colour (none: the side's or the object's own) and opacity.
struct FillStyle {
  std::optional<Colour> colour;
  double alpha = 1;
};

inline constexpr LineStyle GRID_LINE{GRID, 0.7, 0.8};
inline constexpr LineStyle AIRFIELD_RING{AIRFIELD, 1, 1.5};
inline constexpr LineStyle RUNWAY_BAR{RUNWAY, 1, 3};
// A zone's edge in its own colour over a dark line, so that a light zone shows on land.
inline constexpr LineStyle ZONE_UNDERLINE{INK, 0.55, 2, false, 2};
inline constexpr LineStyle ZONE_LINE{std::nullopt, 1, 2};
inline constexpr LineStyle THREAT_RING_LINE{std::nullopt, 0.9, 1.6, false, 0, {8, 5}, 2};
inline constexpr FillStyle THREAT_RING_FILL{std::nullopt, 0.07};
inline constexpr LineStyle ROUTE_LINE{std::nullopt, 1, 2};
// The scale bar's, the north arrow's and the legend's boxes: white over the map, edged in dark grey.
inline constexpr FillStyle BOX_FILL{WHITE, BOX_FILL_ALPHA};
inline constexpr LineStyle BOX_LINE{BOX_EDGE, BOX_EDGE_ALPHA, 1, true};
// The thin line from a label placed further out to its object, in the label's colour.
inline constexpr LineStyle LEADER_LINE{std::nullopt, LEADER_ALPHA, LEADER_PX, true};
// The legend's samples of the lines above.
inline constexpr LineStyle LEGEND_AIRFIELD_RING{AIRFIELD, 1, 1.5, true};
inline constexpr LineStyle LEGEND_RUNWAY_BAR{RUNWAY, 1, 2.5, true};
inline constexpr FillStyle LEGEND_THREAT_RING_FILL{NEUTRAL, 0.15};
inline constexpr LineStyle LEGEND_THREAT_RING_LINE{NEUTRAL, 1, 1.5, true, 0, {3, 2}, 2};
inline constexpr LineStyle LEGEND_ZONE_UNDERLINE{INK, 0.55, 4, true};
inline constexpr LineStyle LEGEND_ZONE_LINE{WHITE, 1, 2, true};

// A drawing's dash by the style its file names, at the picture's scale (solid where it names none or "solid";
// another name a long dash).
struct DrawingDash {
  std::string_view style;
  std::array<double, 4> dash;
  int dashes;
};
inline constexpr DrawingDash DRAWING_DASHES[] = {
    {"", {}, 0},
    {"solid", {}, 0},
    {"dot", {2, 4}, 2},
    {"dash", {10, 6}, 2},
    {"dot2", {10, 4, 2, 4}, 4},
    {"dotdash", {10, 4, 2, 4}, 4},
    {"dashdot", {10, 4, 2, 4}, 4},
};
inline constexpr DrawingDash DRAWING_OTHER_DASH{"", {12, 4}, 2};

// `dashes` of `dash` at `scale` made the dash of `cr` (none: solid).
void use_dash(cairo_t* cr, const std::array<double, 4>& dash, int dashes, double scale);
// The line's colour (or `own`), width and dash made the source and the stroke of `cr` at `scale`.
void use_line(cairo_t* cr, const LineStyle& line, double scale, const Colour* own = nullptr);
// The fill's colour (or `own`) made the source of `cr`.
void use_fill(cairo_t* cr, const FillStyle& fill, const Colour* own = nullptr);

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
