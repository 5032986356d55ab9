// Damaged files of the three formats: each is opened or refused with a refusal, and every query of what opens
// stays inside the file.
#include <gtest/gtest.h>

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

}  // namespace
