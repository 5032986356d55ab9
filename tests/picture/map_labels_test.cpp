// The rectangles the map's labels keep off: a label's try answers as measuring it against every rectangle would,
// and costs as much beside a crowd of thousands as beside a few.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "wendral/picture/map_labels.h"

namespace {

using wendral::picture::paint::Rect;
using wendral::picture::paint::Taken;

// `n` small rectangles at fractional places over the pixels [0, 32) x [0, 32) of one cell, each 2.3 x 1.7 px: the
// same 300 places, so that a crowd of more is the same crowd stacked.
Taken crowd(int n) {
  Taken t;
  for (int k = 0; k < n; ++k) {
    const double x = (k * 7 % 300) / 10.0, y = (k * 13 % 300) / 10.0;
    t.push_back({x, y, x + 2.3, y + 1.7});
  }
  return t;
}

TEST(MapLabels, ALabelsTryCostsTheSameBesideACrowdOfAnySize) {
  struct Ask {
    const char* what;
    Rect rect;
    bool overlaps;
  };
  const Ask asks[] = {
      {"a label in the crowd", {10.4, 12.2, 40.6, 25.9}, true},
      {"a label over the crowd's corner", {28.5, 28.5, 50.5, 40.5}, true},
      {"a label clear of the crowd in its cell", {40.5, 40.2, 62.5, 52.7}, false},
      {"a label in the next cell", {70.5, 10.2, 100.5, 22.7}, false},
  };
  for (const Ask& a : asks) {
    std::size_t measured_few = 0;
    for (const int n : {300, 30000}) {
      const Taken t = crowd(n);
      EXPECT_EQ(t.overlapping(a.rect), a.overlaps) << a.what << ", " << n << " rectangles";
      if (n == 300) measured_few = t.measured;
      else EXPECT_LE(t.measured, std::max<std::size_t>(measured_few, 1)) << a.what << ": measured one by one";
    }
  }
}

TEST(MapLabels, ALabelsTryAnswersAsMeasuringItAgainstEveryRectangle) {
  // Rectangles of every shape the labels and boxes take: fractional and whole-pixel edges, edges meeting, a
  // rectangle of no width or height, past the grid's edges, infinite and with a coordinate that is no number.
  std::mt19937 random(7);
  auto coordinate = [&] {
    const int pick = std::uniform_int_distribution<int>(0, 9)(random);
    if (pick < 5) return std::uniform_real_distribution<double>(-80, 300)(random);
    if (pick < 8) return static_cast<double>(std::uniform_int_distribution<int>(-70, 300)(random));
    return pick == 8 ? 5000.0 : -5000.0;
  };
  auto rect = [&] {
    const double x = coordinate(), y = coordinate();
    const int shape = std::uniform_int_distribution<int>(0, 19)(random);
    if (shape == 0) return Rect{x, y, x, y + 8};
    if (shape == 1) return Rect{x, y, x + 8, y};
    if (shape == 2) return Rect{-std::numeric_limits<double>::infinity(), y, x, y + 3};
    if (shape == 3) return Rect{x, std::nan(""), x + 4, y};
    const double w = std::uniform_int_distribution<int>(0, 3)(random) == 0
                         ? std::floor(std::uniform_real_distribution<double>(1, 40)(random))
                         : std::uniform_real_distribution<double>(0.5, 40)(random);
    return Rect{x, y, x + w, y + std::uniform_real_distribution<double>(0.5, 20)(random)};
  };
  Taken t;
  std::vector<Rect> all;
  int differ = 0, overlapping = 0, clear = 0;
  for (int k = 0; k < 5000; ++k) {
    const Rect r = rect();
    bool any = false;
    for (const Rect& o : all) any = any || r.overlaps(o);
    (any ? overlapping : clear) += 1;
    if (t.overlapping(r) != any) ++differ;
    if (k % 10 == 0) {
      t.push_back(r);
      all.push_back(r);
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(overlapping, 1000);
  EXPECT_GT(clear, 1000);
}

}  // namespace
