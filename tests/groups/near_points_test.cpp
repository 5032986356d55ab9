// Points near one another found through a grid: every pair closer than the distance, across the cells' edges, and
// none further, as comparing each point with every other finds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "wendral/mission/groups/near_points.h"

namespace {

using wendral::near_points::close_pairs;
using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

struct Point {
  double x, y;
  int side = 0;
};

bool any(const Point&, const Point&) { return true; }

// Every pair compared with every other, in order.
Pairs every_pair(const std::vector<Point>& points, double within, const std::vector<std::size_t>* of) {
  Pairs out;
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      const bool named = !of || std::find(of->begin(), of->end(), i) != of->end() ||
                         std::find(of->begin(), of->end(), j) != of->end();
      // The comparison is strict, so points exactly the distance apart do not pair. It is also
      // false for NaN.
      if (named && std::hypot(points[i].x - points[j].x, points[i].y - points[j].y) < within &&
          points[i].side == points[j].side)
        out.emplace_back(i, j);
    }
  return out;
}

TEST(NearPoints, ThePairsCloserThanTheDistanceAreFoundAcrossTheCellsEdges) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<Point> points;
    Pairs pairs;
  };
  // Each case names its trap. 4.0 and 8.99 are 4.99 apart on either side of the edge at 5, and the
  // points around the origin are about 4.47 apart with coordinates of opposite sign. Infinity
  // minus infinity is NaN, so even two equal infinite places do not pair.
  const std::vector<Case> cases = {
      {"across a cell's edge", {{4.0, 0}, {8.99, 0}}, {{0, 1}}},
      {"exactly the distance apart", {{0, 0}, {5.0, 0}}, {}},
      {"across the origin", {{-2.0, -1.0}, {2.0, 1.0}}, {{0, 1}}},
      {"in the cell beside on the diagonal", {{4.9, 4.9}, {5.1, 5.1}}, {{0, 1}}},
      {"close in x, far in y", {{0, 0}, {0.5, 7.0}}, {}},
      {"on one point, three of them", {{-300000, 600000}, {-300000, 600000}, {-300000, 600000}},
       {{0, 1}, {0, 2}, {1, 2}}},
      {"in the order of the points, not of the places", {{100, 100}, {0, 0}, {101, 100}, {1, 0}},
       {{0, 2}, {1, 3}}},
      {"far past the map, where the cells are one", {{1e300, 0}, {1e300, 1}, {-1e300, 0}}, {{0, 1}}},
      {"a coordinate that is not finite is near nothing", {{inf, 0}, {inf, 0}, {nan, 0}, {0, nan}, {0, 0}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(close_pairs(c.points, 5.0, any), c.pairs) << c.what;
}

TEST(NearPoints, ThePairsFoundAreThoseEveryComparisonFinds) {
  std::mt19937 random(7);
  // Clustered points, some on the cells' edges, of two sides that never pair.
  std::uniform_real_distribution<double> spread(-20.0, 20.0);
  std::uniform_int_distribution<int> cluster(0, 9), side(0, 1), edge(0, 3);
  std::vector<Point> points;
  // The clusters lie 1000 m apart and scatter by 20 m, so close pairs arise inside a cluster.
  // About a quarter of the points have x rounded to a multiple of 5, which puts them on a cell's
  // edge.
  for (int i = 0; i < 600; ++i) {
    const double cx = -300000 + 1000.0 * cluster(random), cy = 600000 + 1000.0 * cluster(random);
    Point p{cx + spread(random), cy + spread(random), side(random)};
    if (edge(random) == 0) p.x = 5.0 * std::round(p.x / 5.0);
    points.push_back(p);
  }
  auto same_side = [](const Point& a, const Point& b) { return a.side == b.side; };
  // Index 17 is listed twice, which must not report its pairs twice, and 599 is the last point.
  const std::vector<std::size_t> some = {3, 17, 17, 250, 599};
  for (const std::vector<std::size_t>* of : {static_cast<const std::vector<std::size_t>*>(nullptr), &some}) {
    const Pairs expected = every_pair(points, 5.0, of);
    // Guards against an empty comparison: two empty lists would be equal and prove nothing.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(close_pairs(points, 5.0, same_side, of), expected) << (of ? "of some" : "of all");
  }
}

TEST(NearPoints, AGridFindsAPointAgainOnlyWhereItWasLastAdded) {
  wendral::near_points::Grid grid(5.0);
  grid.add(0, 0, 0);
  grid.add(1, 100, 100);
  // A point is taken out with the coordinates it was added at, then added again at its new place.
  // Moving it without the removal would leave id 0 to be found near the origin as well.
  grid.remove(0, 0, 0);
  grid.add(0, 102, 100);
  std::vector<std::size_t> near_origin, near_second;
  grid.around(0, 0, [&](std::size_t id) { near_origin.push_back(id); });
  grid.around(100, 100, [&](std::size_t id) { near_second.push_back(id); });
  EXPECT_EQ(near_origin, std::vector<std::size_t>{});
  // Id 1 comes first because it was added there before id 0 was moved in.
  EXPECT_EQ(near_second, (std::vector<std::size_t>{1, 0}));
}

}  // namespace
