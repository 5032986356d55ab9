// Damaged files of the three formats: each is opened or refused with a refusal, and every query of what opens
// stays inside the file; a file cut short while it is open is refused, never a fault that ends the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "packs.h"

namespace {

using namespace terrain_test;

// Flips, truncates or overwrites with extreme values a few bytes of a valid file.
std::string damaged(std::string s, std::mt19937& rng) {
  std::uniform_int_distribution<int> what(0, 3);
  const int faults = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < faults && !s.empty(); ++k) {
    const std::size_t at = rng() % s.size();
    switch (what(rng)) {
      case 0: s[at] = static_cast<char>(rng()); break;
      case 1: s.resize(at); break;
      case 2: s[at] = '\xff'; break;
      default: s[at] = '\0'; break;
    }
  }
  return s;
}

TEST(DamagedFiles, AreRefusedOrReadWithinTheirBounds) {
  const TerrainHeader h = header(6, 5, -200, 300);
  test_support::StructuresSpec spec;
  spec.nbx = spec.nby = 3;
  spec.bucket_m = 200;
  spec.origin_x = -200;
  spec.origin_y = 300;
  spec.types = {{12.0f, "shed"}, {90.0f, "hangar"}};
  spec.structures = {{-100, 400, 0}, {100, 500, 1}, {150, 700, 0}};
  const std::string grid = test_support::grid_file(h, [](auto ix, auto iy) { return int(ix * 7 + iy); },
                                                   [](auto, auto iy) { return int(iy % 4); });
  const std::string scenery = test_support::scenery_file(h, [](auto ix, auto) { return int(ix); });
  const std::string structures = test_support::structures_file(h, spec);
  std::mt19937 rng(20261219);
  TerrainStore store;
  int opened = 0;
  for (int round = 0; round < 600; ++round) {
    const int target = round % 3;
    store.put("Caucasus.dat", target == 0 ? damaged(grid, rng) : grid);
    store.put("Caucasus_scenery.dat", target == 1 ? damaged(scenery, rng) : scenery);
    store.put("Caucasus_structures.dat", target == 2 ? damaged(structures, rng) : structures);
    store.restart();
    try {
      test_support::query_every_reader("Caucasus");
      ++opened;
    } catch (const wendral::Refusal&) {
    }
  }
  EXPECT_GT(opened, 0);
  EXPECT_LT(opened, 600);
}

// A 2-row pack whose files are cut short after a query, as copying another file over one does first. What was
// read before is refused naming the file (the mapped pages are gone: reading them faults), the next request
// reads the file anew and refuses it as it now is, and the file written whole again is read again.
TEST(DamagedFiles, AFileCutShortWhileOpenIsRefusedNamingIt) {
  namespace td = wendral::terrain_data;
  const TerrainHeader h = header(3, 2);
  test_support::StructuresSpec spec;
  spec.nbx = spec.nby = 1;
  spec.types = {{12.0f, "shed"}};
  spec.structures = {{50, 50, 0}};
  const std::string grid = flat_land(h, 120);
  const std::string scenery = test_support::scenery_file(h, [](auto, auto) { return 2; });
  const std::string structures = test_support::structures_file(h, spec);
  struct Case {
    const char* file;
    std::function<void()> query;  // through the reader read before the cut
    std::function<void()> again;  // through the cache
    const char* now;              // what the file is refused as, read anew
    std::size_t size;             // its size before the cut
  };
  TerrainStore store;
  std::shared_ptr<const td::TerrainGrid> held_grid;
  std::shared_ptr<const td::SceneryGrid> held_scenery;
  std::shared_ptr<const td::StructureIndex> held_index;
  const Case cases[] = {
      {"Caucasus.dat", [&] { held_grid->get_elevation(50, 100); }, [] { td::get_grid("Caucasus")->get_elevation(50, 100); },
       "File too short for header", grid.size()},
      {"Caucasus_scenery.dat", [&] { held_scenery->structure_count(50, 100); },
       [] { td::get_scenery_grid("Caucasus")->structure_count(50, 100); }, "Scenery file too short for header",
       scenery.size()},
      {"Caucasus_structures.dat", [&] { held_index->near(50, 50, 100); },
       [] { td::get_structure_index("Caucasus")->near(50, 50, 100); }, "Bad structures file",
       structures.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    store.put("Caucasus.dat", grid);
    store.put("Caucasus_scenery.dat", scenery);
    store.put("Caucasus_structures.dat", structures);
    store.restart();
    held_grid = td::get_grid("Caucasus");
    held_scenery = td::get_scenery_grid("Caucasus");
    held_index = td::get_structure_index("Caucasus");
    EXPECT_EQ(held_grid->get_elevation(50, 100), 120);
    EXPECT_EQ(held_scenery->structure_count(50, 100), 2);
    EXPECT_EQ(held_index->near(50, 50, 100).size(), 1u);
    const std::string path = (store.path() / c.file).string();
    std::filesystem::resize_file(path, 0);
    const std::string cut = "The terrain file " + path + " was cut short while the server had it open (" +
                            std::to_string(c.size) + " bytes when it was opened): another program is writing it, or "
                            "it was damaged. It is read again at the next request.";
    EXPECT_EQ(thrown(c.query), cut);
    EXPECT_EQ(thrown(c.query), cut) << "the reader read before stays refused";
    const std::string anew = thrown(c.again);
    EXPECT_NE(anew.find(c.now), std::string::npos) << anew;
    EXPECT_NE(anew.find(path), std::string::npos) << anew;
  }
  // Written anew, with another height and another row: read anew.
  store.put("Caucasus.dat", flat_land(header(3, 3), 300));
  EXPECT_EQ(td::get_grid("Caucasus")->get_elevation(50, 100), 300);
}

}  // namespace
