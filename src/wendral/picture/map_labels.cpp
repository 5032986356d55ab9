// The map's labels placed where they overlap nothing: beside their object, else further out with a thin line to
// it; the grid lines' names at their own places.
#include <set>
#include <tuple>

#include "wendral/picture/map_paint.h"

namespace wendral::picture::paint {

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
  for (const LabelWish& w : wishes) {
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
        set_colour(cr, w.colour, LEADER_ALPHA);
        cairo_set_line_width(cr, LEADER_PX);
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
