// The cell window, the path walk, and the line of sight and viewshed radial over a walk.
#include <gtest/gtest.h>

#include <cmath>

#include "packs.h"
#include "wendral/terrain/terrain_lines.h"

namespace {

using namespace terrain_test;
namespace td = wendral::terrain_data;

// A 30 x 30 grid of 100 m cells from the origin: elevation 10 * row + column, surface 1 + column % 5.
class Lines : public ::testing::Test {
 protected:
  TerrainStore store;
  std::shared_ptr<const td::TerrainGrid> grid;
  void SetUp() override {
    store.put("Caucasus.dat", test_support::grid_file(
                                  header(30, 30), [](std::uint32_t ix, std::uint32_t iy) { return int(10 * ix + iy) - 12; },
                                  [](auto, std::uint32_t iy) { return 1 + int(iy % 5); }));
    grid = td::get_grid("Caucasus");
  }
};

TEST_F(Lines, TheWindowSelectsCellCentresInsideTheCircle) {
  struct Case {
    double x, y, radius;
    std::int64_t in_grid, total;
  };
  for (const Case& c : {Case{1000, 1000, 0, 1, 1}, {1050, 1050, 10, 0, 0}, {1000, 1000, 100, 5, 5},
                        {1000, 1000, 150, 9, 9}, {0, 1000, 100, 4, 5}, {-5000, -5000, 300, 0, 29}}) {
    td::CellWindow w = td::read_window(*grid, c.x, c.y, c.radius);
    EXPECT_EQ(w.cells_in_grid, c.in_grid) << c.x << " " << c.radius;
    EXPECT_EQ(w.cells_total, c.total) << c.x << " " << c.radius;
    EXPECT_EQ(w.partial_coverage, c.in_grid != c.total);
    EXPECT_EQ(w.elev.size(), static_cast<std::size_t>(c.in_grid));
  }
  td::CellWindow w = td::read_window(*grid, 1000, 1000, 100);
  EXPECT_EQ(w.cell_x, (std::vector<std::int64_t>{900, 1000, 1000, 1000, 1100}));
  EXPECT_EQ(w.cell_y, (std::vector<std::int64_t>{1000, 900, 1000, 1100, 1000}));
  EXPECT_EQ(w.elev[0], 10 * 9 + 10 - 12.0);
  EXPECT_EQ(w.surf[1], 1 + 9 % 5);
}

TEST_F(Lines, TheWalkSamplesTheSegmentEvenly) {
  struct Case {
    double length, step;
    std::size_t n;
  };
  for (const Case& c : {Case{0, 100, 1}, {50, 100, 2}, {250, 100, 3}, {300, 100, 4}, {1.0, 0.1, 10}}) {
    td::PathWalk w = td::walk_path(*grid, 1000, 1000, 1000 + c.length, 1000, c.step);
    ASSERT_EQ(w.size(), c.n) << c.length;
    EXPECT_EQ(w.dist_m.back(), c.length);
    EXPECT_EQ(w.x_m.back(), 1000 + c.length) << "the end lands on the last sample";
  }
  EXPECT_EQ(td::walk_path(*grid, 0, 0, 250, 0, 100).dist_m, (std::vector<double>{0, 125, 250}));
  EXPECT_EQ(td::py_floordiv(1.0, 0.1), 9.0);
  EXPECT_EQ(thrown([&] { td::walk_path(*grid, 0, 0, 1, 1, 0); }), "step_m must be > 0, got 0.0");
  EXPECT_EQ(thrown([&] { td::walk_path(*grid, 0, 0, 1, 1, -5.0); }), "step_m must be > 0, got -5.0");
}

TEST_F(Lines, SamplesOffTheGridAreMaskedAndEdgeSamplesReadTheEdge) {
  // From 0.5 m beyond the last row, out to 1.5 m beyond it, and back across the grid and out again.
  td::PathWalk w = td::walk_path(*grid, 2900.5, 1000, 2901.5, 1000, 1.0);
  EXPECT_EQ(w.in_bounds, (std::vector<bool>{true, false}));
  EXPECT_EQ(w.elevation_m[0], 10 * 29 + 10 - 12.0);
  EXPECT_TRUE(std::isnan(w.elevation_m[1]));
  EXPECT_EQ(w.surface_code[1], 0);
  EXPECT_EQ(w.x_m[1], 2901.5);
  td::PathWalk across = td::walk_path(*grid, -300, 1000, 3300, 1000, 100);
  ASSERT_EQ(across.size(), 37u);
  for (std::size_t i = 0; i < across.size(); ++i) EXPECT_EQ(across.in_bounds[i], i >= 3 && i <= 32) << i;
  // Halfway between rows 2 and 3 reads row 2, between rows 3 and 4 row 4; columns likewise.
  td::PathWalk mid = td::walk_path(*grid, 1000, 250, 1000, 350, 100);
  EXPECT_EQ(mid.surface_code, (std::vector<std::int16_t>{1 + 2, 1 + 4}));
  EXPECT_EQ(mid.elevation_m[0], grid->get_elevation(1000, 250));
}

td::PathWalk ground(std::vector<double> dist, std::vector<double> elevation, std::vector<bool> in = {}) {
  td::PathWalk w;
  w.dist_m = dist;
  w.elevation_m = elevation;
  w.in_bounds = in.empty() ? std::vector<bool>(dist.size(), true) : in;
  return w;
}

TEST(LineOfSight, TheGroundBetweenTheEyesDecides) {
  td::SightVerdict one = td::line_of_sight(ground({0}, {50}), 0, 0);
  EXPECT_EQ(one.clear, true);
  EXPECT_EQ(one.samples_evaluated, 0);
  EXPECT_EQ(one.min_clearance_m, std::nullopt);
  EXPECT_EQ(td::line_of_sight(ground({0, 100}, {900, 900}), 0, 0).clear, true) << "two samples: no interior";
  // The bulge at mid-path of 20 km: 7.85 m with k = 1, three quarters of it with the default k.
  td::SightVerdict geometric = td::line_of_sight(ground({0, 10000, 20000}, {0, 0, 0}), 0, 0, 1.0);
  EXPECT_NEAR(*geometric.min_clearance_m, -7.848, 0.001);
  EXPECT_NEAR(*td::line_of_sight(ground({0, 10000, 20000}, {0, 0, 0}), 0, 0).min_clearance_m, -5.886, 0.001);
  const double bulge = 10000.0 * 10000.0 / (2.0 * 6371000.0);
  td::SightVerdict touching = td::line_of_sight(ground({0, 10000, 20000}, {0, 100 - bulge, 0}), 100, 100, 1.0);
  EXPECT_EQ(touching.clear, true);
  EXPECT_EQ(touching.min_clearance_m, 0.0);
  td::SightVerdict tie = td::line_of_sight(ground({0, 10, 20, 30}, {5, 5, 5, 5}), 0, 0);
  EXPECT_EQ(tie.clear, false);
  EXPECT_EQ(tie.controlling_index, 1) << "the one nearer the observer";
  td::SightVerdict blind = td::line_of_sight(ground({0, 10, 20, 30}, {0, 500, NAN, 0}, {true, true, false, true}), 0, 0);
  EXPECT_EQ(blind.clear, std::nullopt);
  EXPECT_TRUE(blind.indeterminate);
  EXPECT_EQ(blind.samples_evaluated, 2);
  EXPECT_EQ(thrown([] { td::line_of_sight(ground({0}, {0}), 0, 0, 0); }), "k_factor must be > 0, got 0.0");
  EXPECT_EQ(thrown([] { td::viewshed_radial(ground({0}, {0}), 0, 0, "msl", -1.0); }),
            "k_factor must be > 0, got -1.0");
}

TEST(ViewshedRadial, OneRunningHorizonGivesEverySampleItsVerdict) {
  // A target 10 m above the ground: visible at 1-3, hidden at 4-6 behind the ridge at 3, visible again on the
  // rise from 7 on.
  std::vector<double> d, e;
  for (int i = 0; i <= 9; ++i) d.push_back(100.0 * i);
  e = {0, 0, 0, 60, 0, 0, 0, 150, 170, 190};
  td::RadialResult r = td::viewshed_radial(ground(d, e), 10, 10, "agl", 1e9);
  EXPECT_EQ(r.visible, (std::vector<bool>{true, true, true, false, false, false, true, true, true}));
  EXPECT_EQ(r.visible_segments, (std::vector<std::pair<double, double>>{{0.0, 300.0}, {700.0, 900.0}}));
  EXPECT_TRUE(r.masked);
  EXPECT_EQ(r.max_visible_range_m, 900.0);
  EXPECT_EQ(r.eval_count, 9);
  // A terrain-following target at 0 m is visible where the ground itself is seen.
  td::RadialResult agl = td::viewshed_radial(ground({0, 100, 200, 300}, {0, 50, 10, 200}), 10, 0, "agl", 1e9);
  EXPECT_EQ(agl.visible, (std::vector<bool>{true, false, true}));
  // Off the grid from sample 6: five samples evaluated; from sample 1: none.
  std::vector<bool> in(10, true);
  for (int i = 6; i < 10; ++i) in[i] = false;
  td::RadialResult cut = td::viewshed_radial(ground(d, std::vector<double>(10, 0), in), 10, 50);
  EXPECT_EQ(cut.eval_count, 5);
  EXPECT_EQ(cut.indeterminate_beyond_m, 600.0);
  EXPECT_EQ(cut.first_off_index, 6);
  EXPECT_EQ(cut.visible_segments, (std::vector<std::pair<double, double>>{{0.0, 500.0}}));
  EXPECT_FALSE(cut.masked);
  td::RadialResult none = td::viewshed_radial(ground({0, 123.456}, {0, NAN}, {true, false}), 10, 50);
  EXPECT_EQ(none.eval_count, 0);
  EXPECT_EQ(none.indeterminate_beyond_m, 123.456) << "not rounded";
  EXPECT_EQ(none.max_visible_range_m, 0.0);
  EXPECT_FALSE(none.masked);
  // A fixed target below the ground at the first sample is masked there.
  EXPECT_EQ(td::viewshed_radial(ground({0, 100, 200}, {0, 80, 0}), 100, 50).visible, (std::vector<bool>{false, false}));
}

}  // namespace
