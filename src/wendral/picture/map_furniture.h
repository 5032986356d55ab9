// The boxes over the map (the scale bar, the north arrow and the legend): their measures, the legend's rows, and
// the whole mission's frame kept clear of them.
#pragma once

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <cairo.h>

#include "wendral/picture/map_frame.h"
#include "wendral/picture/map_scene.h"
#include "wendral/picture/map_text.h"

namespace wendral::picture::paint {

// The measures of the scale bar's, the north arrow's and the legend's boxes at a scale.
struct BoxSizes {
  double scale, pad, line, row, arrow;
  BoxSizes(cairo_t* cr, double s) : scale(s), pad(6 * s), arrow(16 * s) {
    Text text(cr, label_font(s));
    line = text.size("0 km").second;
    row = std::max(line, 12 * s) + 3 * s;
  }
  double scale_bar_h() const { return line + 12 * scale + 2 * pad; }
  double legend_h(std::size_t rows) const { return rows ? 2 * pad + row * rows : 0; }
  // How far the north arrow's box reaches down from the picture's top, and the legend's or the scale bar's up
  // from its bottom.
  double top_band() const { return 2 * arrow + 2.5 * pad + line; }
  double bottom_band(std::size_t rows) const { return std::max(scale_bar_h(), legend_h(rows)) + pad; }
};

// The whole mission's frame grown, where it must be, until every object stands clear of the boxes: below the
// north arrow's and above the legend's and the scale bar's, with a symbol's room to spare.
Frame clear_of_boxes(MapBox box, const MapBox& objects, int width, std::optional<int> page, std::size_t rows);

// The legend's rows: the sides shown, then the kinds of symbol drawn ("airfield" and "zone" among them).
using LegendRow = std::pair<std::string, std::string>;  // label, symbol kind (or "side:<side>")
// The legend's rows a picture of the whole scene can need, asked before it is drawn to keep room for the boxes:
// every side and kind the scene holds on the layers asked.
std::vector<LegendRow> legend_rows_ahead(const Scene& scene, const std::set<std::string>& layers);

}  // namespace wendral::picture::paint
