// The terrain grid file: its header faults, the cache, the bounds rule and the point reads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "packs.h"
#include "wendral/terrain/terrain_grid.h"

namespace {

using namespace terrain_test;
namespace td = wendral::terrain_data;

// A refused file must leave nothing behind: the cases share one store that is not restarted
// between them, so a grid kept from one would answer for the next.
TEST(TerrainGridFile, EachHeaderFaultIsRefusedNamingTheFileAndNothingIsCached) {
  TerrainStore store;
  const std::string path = (store.path() / "Caucasus.dat").string();
  const std::string good = flat_land(header(3, 3));
  // Overwrites bytes in place, so the file keeps its length and the planted fault is the one
  // reported, not a truncation.
  auto with = [&](std::size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  TerrainHeader v2 = header(3, 3);
  v2.version = 2;
  struct Case {
    std::string bytes, text;
  };
  // The explicit length 10 in the third case takes in the literal's closing NUL, which is why the
  // expected text ends in \x00; the apostrophe in the bytes switches the quoting to double quotes.
  // In the last case 3 x 3 samples of 3 bytes make 27, and one byte is cut.
  const Case cases[] = {
      {good.substr(0, 63), "File too short for header: " + path},
      {with(0, "DCSSCENERY"), "Bad magic in " + path + ": b'DCSSCENERY'. Expected b'DCSTERRAIN'."},
      {with(0, std::string("it's\x01\\\n\0\xff", 10)),
       "Bad magic in " + path + ": b\"it's\\x01\\\\\\n\\x00\\xff\\x00\". Expected b'DCSTERRAIN'."},
      {test_support::grid_file(v2, [](auto, auto) { return 0; }, [](auto, auto) { return 1; }),
       "Unsupported format version 2 in " + path + ". Expected 1."},
      {with(14, "Cauc\xe1sus"), "The theater name in the header of " + path + " is not ASCII."},
      {flat_land(header(0, 3)),
       "Terrain grid file " + path + " is damaged: it declares 0 columns, 3 rows and a 100 m resolution; each must "
       "be above 0."},
      {flat_land(header(3, 3, 0, 0, 0)),
       "Terrain grid file " + path + " is damaged: it declares 3 columns, 3 rows and a 0 m resolution; each must "
       "be above 0."},
      {good.substr(0, good.size() - 1),
       "Terrain grid file " + path + " is truncated: its header asks for 3 x 3 samples (27 bytes after the header) "
       "but it holds 26."},
  };
  for (const Case& c : cases) {
    store.put("Caucasus.dat", c.bytes);
    EXPECT_EQ(thrown([] { td::get_grid("Caucasus"); }), c.text);
    // A damaged file is reported every time, never cached.
    EXPECT_EQ(thrown([] { td::get_grid("Caucasus"); }), c.text);
  }
  // Size is checked only as a lower bound, and a good file loads straight after eight refusals of
  // the same name.
  store.put("Caucasus.dat", good + "trailing bytes are ignored");
  EXPECT_EQ(td::get_grid("Caucasus")->grid_w, 3u);
}

TEST(TerrainGridFile, AMissingFileIsNotInstalledUntilItArrives) {
  TerrainStore store;
  // Caught by hand because the type and kind() are checked as well as the text.
  try {
    td::get_grid("Kola");
    FAIL() << "no grid file";
  } catch (const td::TerrainNotInstalled& e) {
    EXPECT_EQ(std::string(e.what()),
              "Terrain data for 'Kola' is not installed (looked for " + (store.path() / "Kola.dat").string() + ").");
    EXPECT_EQ(e.kind(), "FileNotFoundError");
  }
  // A missing file throws here too; classify_xy keeps its empty answer for points off an installed
  // grid.
  EXPECT_THROW(td::classify_xy("Kola", 0, 0), td::TerrainNotInstalled);
  // A name that is no plain file name names no file in the store.
  EXPECT_THROW(td::get_grid("../Kola"), td::TerrainNotInstalled);
  // No restart comes before the next read, so the earlier failure must not have been remembered.
  store.put("Kola.dat", flat_land(header(2, 2, 0, 0, 100, "Kola")));
  EXPECT_EQ(td::get_grid("Kola")->theater_name, "Kola");
  EXPECT_EQ(td::get_grid("Kola"), td::get_grid("Kola")) << "cached";
  EXPECT_THROW(td::get_grid("kola"), td::TerrainNotInstalled) << "the key is the name as passed";
}

// Rows along x from 1000 (100 m apart), columns along y from -500; elevation 10 * row + column, surface by row.
class PointReads : public ::testing::Test {
 protected:
  // Declared before grid, so the fixture lets go of its grid before the store is destroyed.
  TerrainStore store;
  std::shared_ptr<const td::TerrainGrid> grid;
  void SetUp() override {
    // The first argument counts columns (y), the second rows (x): 4 columns by 5 rows.
    TerrainHeader h = header(4, 5, 1000, -500);
    store.put("Caucasus.dat", test_support::grid_file(
                                  h, [](std::uint32_t ix, std::uint32_t iy) { return int(10 * ix + iy) - 12; },
                                  [](std::uint32_t ix, std::uint32_t) { return int(ix) + 1; }));
    grid = td::get_grid("Caucasus");
  }
};

TEST_F(PointReads, TheBoundsRuleMovesPointsWithinAMetreOntoTheEdge) {
  // Edges lie on the last samples, so 5 rows span 4 steps: 1000 + 4 * 100.
  EXPECT_EQ(grid->xmax, 1400);
  EXPECT_EQ(grid->ymax, -200);
  // Exactly one metre outside still counts as inside.
  EXPECT_EQ(grid->get_elevation(999.0, -500), grid->get_elevation(1000, -500));
  EXPECT_EQ(grid->get_elevation(1000, -199.5), -12 + 3.0) << "the last column, never column 0";
  EXPECT_EQ(grid->get_elevation(1400, -500), -12 + 40.0);
  // Halfway between rows 3 and 4: (30 + 40) / 2 = 35.
  EXPECT_DOUBLE_EQ(grid->get_elevation(1350, -500), -12 + 35.0);
  // 1.001 m outside is refused, though the message rounds the position to 999.
  EXPECT_EQ(thrown([&] { grid->get_elevation(998.999, -500); }),
            "Position (x=999, y=-500) is outside the Caucasus terrain data grid (x[1000..1400], y[-500..-200]). The "
            "position may be outside the covered area, or the coordinates may be for a different theater.");
  EXPECT_THROW(grid->get_surface_type(1200, -198.5), td::OutOfGridError);
  EXPECT_THROW(grid->get_elevation(std::nan(""), 0), td::TerrainValueError);
  EXPECT_EQ(td::classify_xy("Caucasus", 6400, 0), std::nullopt);
  EXPECT_EQ(td::classify_xy("Caucasus", std::numeric_limits<double>::infinity(), 0), std::nullopt);
}

TEST_F(PointReads, ElevationIsBilinearAndTheSurfaceComesFromTheNearestSample) {
  EXPECT_EQ(grid->get_elevation(1100, -400), -12 + 11.0);
  EXPECT_EQ(grid->get_elevation(1100, -350), -12 + 11.5);
  // Row 1.25 and column 1.25 give 12.5 + 1.25 = 13.75.
  EXPECT_DOUBLE_EQ(grid->get_elevation(1125, -375), -12 + 13.75);
  // Fractional rows 0.5, 1.5 and 2.5 read rows 0, 2 and 2 (halves to the even row).
  for (auto [x, row] : {std::pair{1050.0, 0}, {1150.0, 2}, {1250.0, 2}, {1149.0, 1}, {999.5, 0}})
    EXPECT_EQ(grid->get_surface_type(x, -500), row + 1) << x;
}

// A row of points read at once answers what each point's own read answers: the nearest sample's surface, a point
// within a metre outside moved onto the edge, and -1 for a point the bounds rule leaves off the grid (past an edge,
// or no number).
TEST(SurfaceRows, EachPointReadsAsItsOwnReadDoes) {
  TerrainStore store;
  const TerrainHeader h = header(4, 5, 1000, -500);
  // The next column changes the code by 1 and the next row by 4, modulo 6, so reading a
  // neighbouring sample by mistake gives a different code.
  store.put("Caucasus.dat", test_support::grid_file(
                                h, [](auto, auto) { return 0; },
                                [](std::uint32_t ix, std::uint32_t iy) { return int(4 * ix + iy) % 6; }));
  const auto grid = td::get_grid("Caucasus");
  std::vector<double> ys;
  // Starts 2 m outside and ends at -202, missing the exact edges and halves, which are added
  // below.
  for (double y = -502; y <= -197; y += 12.5) ys.push_back(y);
  for (double y : {-501.0, -500.0, -199.0, -198.9, -350.0, -349.0})  // the edges and a half between columns
    ys.push_back(y);
  ys.push_back(std::nan(""));
  ys.push_back(std::numeric_limits<double>::infinity());
  // The same edges and halves along x; with x off the grid or NaN, the whole row must be -1.
  for (double x : {998.5, 999.0, 1000.0, 1049.0, 1050.0, 1150.0, 1400.0, 1401.0, 1402.0, std::nan("")}) {
    // 99 is neither a code in this grid nor -1, so an entry left unwritten shows up.
    std::vector<int> row(ys.size(), 99);
    grid->surface_row(x, ys.data(), ys.size(), row.data());
    for (std::size_t k = 0; k < ys.size(); ++k) {
      // contains is asked first because get_surface_type throws off the grid instead of answering
      // -1.
      const int own = grid->contains(x, ys[k]) ? grid->get_surface_type(x, ys[k]) : -1;
      EXPECT_EQ(row[k], own) << "x " << x << ", y " << ys[k];
    }
  }
}

TEST(SurfaceCodes, NamesAndWater) {
  EXPECT_EQ(td::shown_surface_name(2), "SHALLOW_WATER");
  // A code without a name is shown by its number, not refused.
  EXPECT_EQ(td::shown_surface_name(9), "UNKNOWN_9");
  for (int code : {2, 3}) EXPECT_TRUE(td::is_water_surface(code));
  for (int code : {0, 1, 4, 5}) EXPECT_FALSE(td::is_water_surface(code));
  // No surface, as classify_xy answers off the grid, is not water.
  EXPECT_FALSE(td::is_water_surface(std::nullopt));
}

}  // namespace
