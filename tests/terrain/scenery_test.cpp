// The scenery sidecar: its faults and co-registration, the cache, the count lookup and the obstruction levels.
#include <gtest/gtest.h>

#include "packs.h"
#include "wendral/terrain/scenery_grid.h"

namespace {

using namespace terrain_test;
namespace td = wendral::terrain_data;

// Fills a sidecar for h with the same count in each cell; the default 0 is enough where only the
// header or the length of the file is under test.
std::string counts(const TerrainHeader& h, int every = 0) {
  return test_support::scenery_file(h, [=](auto, auto) { return every; });
}

// The order of refusal is length, magic, co-registration, then the size of the body. The terrain
// grid has to be in the store because the sidecar's header is compared with that grid's header.
TEST(ScenerySidecar, FaultsAndMismatchesAreRefusedInTheirOrder) {
  TerrainStore store;
  const TerrainHeader h = header(3, 4, 1000, 2000);
  store.put("Caucasus.dat", flat_land(h));
  const std::string path = (store.path() / "Caucasus_scenery.dat").string();
  TerrainHeader wider = h;
  wider.grid_w = 4;
  // ymin stays at 2000, as in h, so the expected text lists the five fields that differ and leaves
  // ymin out.
  TerrainHeader syria = header(5, 6, -7, 2000, 50, "Syria");
  std::string as_terrain = flat_land(h);
  const std::string good = counts(h);
  struct Case {
    std::string bytes, text;
  };
  // A count takes one byte, so a 3 by 4 grid needs 12 bytes after the header; dropping the last
  // byte of good leaves the 11 in the final message.
  const Case cases[] = {
      {good.substr(0, 10), "Scenery file too short for header: " + path},
      {as_terrain, "Bad magic in " + path + ": b'DCSTERRAIN'. Expected b'DCSSCENERY'."},
      {counts(wider),
       "Scenery sidecar Caucasus_scenery.dat is not co-registered with the Caucasus terrain .dat: grid_w: scenery=4 "
       "terrain=3. Re-generate the sidecar from a harvest against this terrain .dat."},
      {counts(syria),
       "Scenery sidecar Caucasus_scenery.dat is not co-registered with the Caucasus terrain .dat: theater: "
       "scenery='Syria' terrain='Caucasus'; grid_w: scenery=5 terrain=3; grid_h: scenery=6 terrain=4; xmin: "
       "scenery=-7 terrain=1000; res: scenery=50 terrain=100. Re-generate the sidecar from a harvest against this "
       "terrain .dat."},
      {good.substr(0, good.size() - 1),
       "Scenery file " + path + " is truncated: its header asks for 12 counts after the header but it holds 11 "
       "bytes."},
  };
  for (const Case& c : cases) {
    // No restart is needed between cases: a refused sidecar is not remembered, so the next call
    // reads the new bytes.
    store.put("Caucasus_scenery.dat", c.bytes);
    EXPECT_EQ(thrown([] { td::get_scenery_grid("Caucasus"); }), c.text);
  }
  try {
    store.put("Caucasus_scenery.dat", counts(wider));
    td::get_scenery_grid("Caucasus");
  } catch (const td::SceneryMismatchError& e) {
    EXPECT_EQ(e.kind(), "SceneryMismatchError");
  }
  // Any version field opens.
  for (std::uint16_t version : {0, 7}) {
    TerrainHeader v = h;
    v.version = version;
    store.put("Caucasus_scenery.dat", counts(v));
    // A sidecar that opened is kept, so without the restart version 7 could be answered by the
    // grid opened for version 0.
    store.restart();
    EXPECT_NE(td::get_scenery_grid("Caucasus"), nullptr);
  }
}

// Two outcomes are treated differently. An absent sidecar is remembered as null until a restart,
// while a sidecar without its terrain grid throws on each call and opens once the grid arrives.
TEST(ScenerySidecar, AbsentIsRememberedAndAMissingGridIsTriedAgain) {
  TerrainStore store;
  const TerrainHeader h = header(3, 3);
  EXPECT_EQ(td::get_scenery_grid("Caucasus"), nullptr);
  store.put("Caucasus_scenery.dat", counts(h, 2));
  EXPECT_EQ(td::get_scenery_grid("Caucasus"), nullptr) << "seen only after a restart";
  store.restart();
  EXPECT_THROW(td::get_scenery_grid("Caucasus"), td::TerrainNotInstalled);
  EXPECT_THROW(td::get_scenery_grid("Caucasus"), td::TerrainNotInstalled);
  store.put("Caucasus.dat", flat_land(h));
  ASSERT_NE(td::get_scenery_grid("Caucasus"), nullptr);
  EXPECT_EQ(td::get_scenery_grid("Caucasus")->structure_count(100, 100), 2);
}

// The header gives width 2 and height 4, and ix runs along x over the height, so the counts 10 to
// 13 sit at x 1000 to 1300.
TEST(ScenerySidecar, CountsComeFromTheNearestCellAndNoneOffTheGrid) {
  TerrainStore store;
  const TerrainHeader h = header(2, 4, 1000, 0);
  store.put("Caucasus.dat", flat_land(h));
  store.put("Caucasus_scenery.dat", test_support::scenery_file(h, [](std::uint32_t ix, auto) { return 10 + ix; }));
  auto g = td::get_scenery_grid("Caucasus");
  struct Case {
    double x;
    std::optional<int> count;
  };
  // The grid accepts points up to a hundredth of a cell, here 1 m, past its outermost cell
  // centres: 999.0 is in and 998.999 is out. Halves round to the even cell: 1050 is 0.5 and gives
  // cell 0, 1150 is 1.5 and gives cell 2.
  for (const Case& c : {Case{999.0, 10}, {998.999, std::nullopt}, {1050, 10}, {1150, 12}, {1300.9, 13},
                        {1301.5, std::nullopt}})
    EXPECT_EQ(g->structure_count(c.x, 0), c.count) << c.x;
  EXPECT_EQ(g->structure_count(1000, -2), std::nullopt);
}

// The steps lie between 0 and 1 and between 4 and 5; 255 is the largest count that one byte holds.
TEST(ObstructionLevels, CountsGradeAndRank) {
  for (auto [count, level] : {std::pair{0, "clear"}, {1, "light"}, {4, "light"}, {5, "heavy"}, {255, "heavy"}})
    EXPECT_EQ(td::scenery_level(count), level) << count;
  // The first argument is the level held, the second the level asked for, and equal levels pass.
  EXPECT_TRUE(td::scenery_level_at_least("light", "clear"));
  EXPECT_TRUE(td::scenery_level_at_least("heavy", "heavy"));
  EXPECT_FALSE(td::scenery_level_at_least("clear", "light"));
}

}  // namespace
