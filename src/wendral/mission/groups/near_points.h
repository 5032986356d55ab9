// Points on the map found near a place through a grid of square cells as wide as the distance asked, so that a
// search looks at the points of the nine cells round the place instead of at every point.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wendral::near_points {

class Grid {
 public:
  // A grid whose cells are about `within` metres wide (more than 0).
  explicit Grid(double within) : cell_m_(within * (1 + 1e-6)) {}

  // Adds point `id` at (x, y). A point with a coordinate that is not finite is never near anything, and is left out.
  void add(std::size_t id, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const auto [cx, cy] = cell(x, y);
    cells_[key(cx, cy)].push_back(id);
  }

  // Takes point `id`, added at (x, y), out again.
  void remove(std::size_t id, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const auto [cx, cy] = cell(x, y);
    const auto it = cells_.find(key(cx, cy));
    if (it == cells_.end()) return;
    std::vector<std::size_t>& ids = it->second;
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  }

  // Calls `each(id)` for every point added in the nine cells round (x, y), in the order they were added cell by
  // cell: every point less than `within` from (x, y) among them, and some further away, which the caller measures.
  template <typename Each>
  void around(double x, double y, Each each) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const auto [cx, cy] = cell(x, y);
    for (std::int64_t i = cx - 1; i <= cx + 1; ++i)
      for (std::int64_t j = cy - 1; j <= cy + 1; ++j) {
        const auto it = cells_.find(key(i, j));
        if (it != cells_.end())
          for (std::size_t id : it->second) each(id);
      }
  }

 private:
  // Cells past this many from the origin are one cell: points there are all looked at together, which is still
  // every near point, only more of the far ones.
  static constexpr double EDGE = 1 << 30;

  std::pair<std::int64_t, std::int64_t> cell(double x, double y) const {
    auto at = [&](double v) { return static_cast<std::int64_t>(std::clamp(std::floor(v / cell_m_), -EDGE, EDGE)); };
    return {at(x), at(y)};
  }
  static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(cx + (1LL << 31)) << 32) ^ static_cast<std::uint64_t>(cy + (1LL << 31));
  }

  double cell_m_;  // a little wider than asked, so that no near point is missed by a rounding of its distance
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

// The pairs (i, j), i < j, in order, of `items` (each with `x` and `y`) less than `within` metres apart over the
// ground for which `counts(a, b)` holds. With `of`, only the pairs one of whose items it names.
template <typename Item, typename Counts>
std::vector<std::pair<std::size_t, std::size_t>> close_pairs(const std::vector<Item>& items, double within,
                                                             Counts counts,
                                                             const std::vector<std::size_t>* of = nullptr) {
  Grid grid(within);
  for (std::size_t i = 0; i < items.size(); ++i) grid.add(i, items[i].x, items[i].y);
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  auto from = [&](std::size_t i) {
    const Item& a = items[i];
    grid.around(a.x, a.y, [&](std::size_t j) {
      if (j == i || (!of && j < i)) return;
      const Item& b = items[j];
      if (std::hypot(a.x - b.x, a.y - b.y) < within && counts(a, b)) pairs.emplace_back(std::min(i, j), std::max(i, j));
    });
  };
  if (of) {
    for (std::size_t i : *of) from(i);
  } else {
    for (std::size_t i = 0; i < items.size(); ++i) from(i);
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

}  // namespace wendral::near_points
