// The map's labels placed where they overlap nothing: beside their object, else further out with a thin line to
// it; the grid lines' names at their own places.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>
#include <tuple>

#include "wendral/picture/map_labels.h"

#include "mcp/call_context.h"

namespace wendral::picture::paint {

namespace {

bool edge_cell(std::int64_t c, std::int64_t r) {
  return c == Taken::FIRST || c == Taken::LAST || r == Taken::FIRST || r == Taken::LAST;
}

// The bits of cell `c`'s own pixels 0..63 among the picture's pixels [from, to] along one axis; none where it holds
// none of them.
std::uint64_t span_bits(double from, double to, std::int64_t c) {
  const double base = static_cast<double>(c) * Taken::CELL_PX;
  const double lo = std::max(from - base, 0.0), hi = std::min(to - base, Taken::CELL_PX - 1);
  if (!(lo <= hi)) return 0;
  const int a = static_cast<int>(lo), b = static_cast<int>(hi);
  return (b - a == 63 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (b - a + 1)) - 1)) << a;
}

// Calls `each(row)` for cell `c`'s own rows among the picture's rows [from, to], until it answers true.
template <typename Each>
bool any_row(double from, double to, std::int64_t c, Each each) {
  const std::uint64_t rows = span_bits(from, to, c);
  for (int k = 0; k < 64; ++k)
    if ((rows >> k & 1) && each(k)) return true;
  return false;
}

}  // namespace

void Taken::push_back(const Rect& rect) {
  const std::size_t index = rects.size();
  any_cell(rect, [&](std::int64_t c, std::int64_t r) {
    Cell& cell = cells[key(c, r)];
    cell.rects.push_back(index);
    if (edge_cell(c, r)) return false;
    // A pixel wholly under the rectangle spans [i, i + 1] within it; one it reaches into, or stands on the edge
    // of, is a pixel its coordinates' whole parts name.
    const std::uint64_t under = span_bits(std::ceil(rect.x0), std::floor(rect.x1) - 1, c);
    const std::uint64_t reached = span_bits(std::floor(rect.x0), std::floor(rect.x1), c);
    any_row(std::ceil(rect.y0), std::floor(rect.y1) - 1, r, [&](int k) { return cell.under[k] |= under, false; });
    any_row(std::floor(rect.y0), std::floor(rect.y1), r, [&](int k) { return cell.reached[k] |= reached, false; });
    return false;
  });
  rects.push_back(rect);
}

bool Taken::overlapping(const Rect& rect) const {
  // A pixel whose inside the rectangle's reaches, wholly under another rectangle, is one they share; a rectangle
  // overlapping another reaches a pixel that one reaches too. Only the cells where the pixels leave it open are
  // measured rectangle by rectangle.
  std::vector<const Cell*> open;
  const bool under = any_cell(rect, [&](std::int64_t c, std::int64_t r) {
    const auto it = cells.find(key(c, r));
    if (it == cells.end()) return false;
    const Cell& cell = it->second;
    if (edge_cell(c, r)) {
      open.push_back(&cell);
      return false;
    }
    const std::uint64_t inside = span_bits(std::floor(rect.x0), std::ceil(rect.x1) - 1, c);
    if (any_row(std::floor(rect.y0), std::ceil(rect.y1) - 1, r, [&](int k) { return (cell.under[k] & inside) != 0; }))
      return true;
    const std::uint64_t reach = span_bits(std::floor(rect.x0), std::floor(rect.x1), c);
    if (any_row(std::floor(rect.y0), std::floor(rect.y1), r, [&](int k) { return (cell.reached[k] & reach) != 0; }))
      open.push_back(&cell);
    return false;
  });
  if (under) return true;
  for (const Cell* cell : open)
    for (const std::size_t i : cell->rects) {
      ++measured;
      if (rect.overlaps(rects[i])) return true;
    }
  return false;
}

void Labels::place_fixed(cairo_t* cr, Text& t) {
  for (const Fixed& n : fixed) {
    auto [tw, th] = t.size(n.text);
    const Rect r{n.x - 1, n.y, n.x + tw + 1, n.y + th};
    if (taken.overlapping(r)) {
      ++fixed_left_out;
      continue;
    }
    t.draw(cr, n.text, n.x, n.y, n.colour);
    taken.push_back(r);
  }
}

void Labels::place(cairo_t* cr, Text& normal, Text& bold, const Frame& f) {
  std::stable_sort(wishes.begin(), wishes.end(),
                   [](const LabelWish& a, const LabelWish& b) { return a.priority < b.priority; });
  std::set<std::tuple<std::string, long, long>> asked;
  std::size_t tried = 0;
  for (const LabelWish& w : wishes) {
    // A place where a cancelled call stops, and the second half of the band's progress (mcp/call_context.h).
    if ((++tried & 255) == 0) {
      mcp::checkpoint();
      mcp::report_progress_within(0.5 + 0.5 * static_cast<double>(tried) / static_cast<double>(wishes.size()));
    }
    // The same text for the same pixel (waypoints of flights flying one route) is one label.
    if (!asked.insert({w.text, std::lround(w.c), std::lround(w.r)}).second) continue;
    Text& t = w.bold ? bold : normal;
    const auto size = t.size(w.text);
    const double tw = size.first, th = size.second, g = w.gap;
    // Right, left, above, below, then the four corners.
    const std::pair<double, double> spots[] = {{w.c + g, w.r - th / 2},          {w.c - g - tw, w.r - th / 2},
                                               {w.c - tw / 2, w.r - g - th},     {w.c - tw / 2, w.r + g},
                                               {w.c + g, w.r - g - th},          {w.c - g - tw, w.r - g - th},
                                               {w.c + g, w.r + g},               {w.c - g - tw, w.r + g}};
    auto free = [&](double x, double y) {
      const Rect r{x - 1, y, x + tw + 1, y + th};
      if (r.x0 < 0 || r.y0 < 0 || r.x1 > f.width || r.y1 > f.height) return false;
      return !taken.overlapping(r);
    };
    auto put = [&](double x, double y) {
      t.draw(cr, w.text, x, y, w.colour);
      taken.push_back({x - 1, y, x + tw + 1, y + th});
      ++placed;
    };
    bool done = false;
    for (const auto& [x, y] : spots)
      if (free(x, y)) {
        put(x, y);
        done = true;
        break;
      }
    // Further out, in sixteen directions at a growing distance, with a line from the object to the label: a name
    // up to a sixth of the picture away, a waypoint's number (priority 0) only five gaps, so that it still reads
    // as its waypoint's among others.
    const double reach = w.priority == 0 ? 5 * g : std::min(f.width, f.height) / 6.0;
    for (double k = 2; !done && k * g <= reach; k = std::ceil(k * 1.4)) {
      for (int i = 0; i < 16 && !done; ++i) {
        const double a = i * M_PI / 8, dx = std::cos(a) * k * g, dy = std::sin(a) * k * g;
        const double x = dx > 0.3 * k * g ? w.c + dx : dx < -0.3 * k * g ? w.c + dx - tw : w.c + dx - tw / 2;
        const double y = dy > 0.3 * k * g ? w.r + dy : dy < -0.3 * k * g ? w.r + dy - th : w.r + dy - th / 2;
        if (!free(x, y)) continue;
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, w.c + dx / k, w.r + dy / k);
        cairo_line_to(cr, std::clamp(w.c, x, x + tw), std::clamp(w.r, y, y + th));
        use_line(cr, LEADER_LINE, 1, &w.colour);
        cairo_stroke(cr);
        cairo_restore(cr);
        put(x, y);
        done = true;
      }
    }
    if (!done) ++left_out;
  }
}

}  // namespace wendral::picture::paint
