// The map's labels placed where they overlap nothing, and the rectangles they keep off.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <cairo.h>

#include "wendral/picture/map_frame.h"
#include "wendral/picture/map_render.h"
#include "wendral/picture/map_style.h"
#include "wendral/picture/map_text.h"

namespace wendral::picture::paint {

struct Rect {
  double x0, y0, x1, y1;
  bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The rectangles labels keep off, each filed under the cells of a coarse pixel grid it covers, so that a label is
// measured against those of its own cells instead of against every one. Two rectangles that overlap share a cell:
// the cells past the grid's edges, which lie past any picture's, are the edge cells. Each other cell also marks its
// pixels wholly under a rectangle and those a rectangle reaches into, so that a rectangle over a marked pixel of the
// first kind overlaps one, and one over none of the second overlaps none, whatever the cell holds: only a rectangle
// that meets a crowd at its pixels' edges is measured against the cell's rectangles one by one.
struct Taken {
  static constexpr double CELL_PX = 64;
  static constexpr double FIRST = -1, LAST = 2 * MAX_WIDTH_PX / CELL_PX;
  struct Cell {
    std::vector<std::size_t> rects;
    // Row r's bit c: the cell's pixel (c, r) wholly under a rectangle; reached into by one (or on its edge).
    std::uint64_t under[64] = {}, reached[64] = {};
  };
  std::vector<Rect> rects;
  std::unordered_map<std::uint64_t, Cell> cells;
  // How many rectangles a question measured one by one, over all questions.
  mutable std::size_t measured = 0;

  static std::int64_t cell(double v) { return static_cast<std::int64_t>(std::clamp(std::floor(v / CELL_PX), FIRST, LAST)); }
  static std::uint64_t key(std::int64_t c, std::int64_t r) {
    return (static_cast<std::uint64_t>(c + (1LL << 31)) << 32) ^ static_cast<std::uint64_t>(r + (1LL << 31));
  }
  // Calls `each(c, r)` for every cell `rect` covers, until it answers true; none for a rectangle with a coordinate
  // that is no number, which overlaps nothing.
  template <typename Each>
  static bool any_cell(const Rect& rect, Each each) {
    if (std::isnan(rect.x0) || std::isnan(rect.y0) || std::isnan(rect.x1) || std::isnan(rect.y1)) return false;
    for (std::int64_t c = cell(rect.x0); c <= cell(rect.x1); ++c)
      for (std::int64_t r = cell(rect.y0); r <= cell(rect.y1); ++r)
        if (each(c, r)) return true;
    return false;
  }
  void push_back(const Rect& rect);
  bool overlapping(const Rect& rect) const;
};

struct LabelWish {
  int priority;  // lower first
  std::string text;
  double c, r;   // the object's pixel
  double gap;    // how far from the object the label stands
  Colour colour;
  bool bold;
};

struct Labels {
  Taken taken;  // symbols and boxes labels keep off
  std::vector<LabelWish> wishes;
  std::int64_t placed = 0, left_out = 0;
  // Names at a place of their own (a grid line's, at the picture's edge), drawn once the boxes and symbols are: one
  // that would stand on a box or a symbol is left out.
  struct Fixed {
    std::string text;
    double x, y;
    Colour colour;
  };
  std::vector<Fixed> fixed;
  std::int64_t fixed_left_out = 0;
  void reserve(double c, double r, double half) { taken.push_back({c - half, r - half, c + half, r + half}); }
  void wish(LabelWish w) { wishes.push_back(std::move(w)); }
  void place_fixed(cairo_t* cr, Text& t);
  void place(cairo_t* cr, Text& normal, Text& bold, const Frame& f);
};

}  // namespace wendral::picture::paint
