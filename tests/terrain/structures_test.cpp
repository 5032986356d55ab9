// The structures file: its faults, co-registration and cache, and the two proximity queries.
#include <gtest/gtest.h>

#include <cmath>

#include "packs.h"
#include "wendral/terrain/structure_index.h"

namespace {

using namespace terrain_test;
using test_support::PlacedStructure;
using test_support::StructuresSpec;
using test_support::StructureType;
namespace td = wendral::terrain_data;

// The map: a 10 x 10 grid of 100 m cells from the origin.
const TerrainHeader MAP = header(10, 10);

// The third member of a PlacedStructure is an index into this type table: 0 shed, 1 unmeasured, 2
// hangar, 3 depot. The order matters, since the cases below refer to types by number. NAN marks a
// type whose reach was not measured.
StructuresSpec spec(std::vector<PlacedStructure> structures = {}) {
  StructuresSpec s;
  s.types = {{12.0f, "shed"}, {NAN, "unmeasured"}, {150.0f, "hangar"}, {40.0f, "depot"}};
  s.structures = std::move(structures);
  return s;
}

// The grid goes in first because a structures file is checked against it when opened. Tests that
// want a valid index go through open(), and those about faults write their bytes into the store
// themselves.
class Structures : public ::testing::Test {
 protected:
  TerrainStore store;
  void SetUp() override { store.put("Caucasus.dat", flat_land(MAP)); }
  std::shared_ptr<const td::StructureIndex> open(const StructuresSpec& s, TerrainHeader h = MAP) {
    store.put("Caucasus_structures.dat", test_support::structures_file(h, s));
    // The index is kept once opened, so a test that calls open() several times would otherwise go
    // on querying its first file.
    store.restart();
    return td::get_structure_index("Caucasus");
  }
};

// A file has to pass its magic, format version, co-registration and bucket size before its tables
// are measured against its length.
TEST_F(Structures, FaultsAreRefusedInTheirOrder) {
  const std::string path = (store.path() / "Caucasus_structures.dat").string();
  const std::string good = test_support::structures_file(MAP, spec({{50, 50, 0}}));
  TerrainHeader v3 = MAP, syria = MAP;
  v3.version = 3;
  v3.xmin = 5;
  v3.resolution_m = 50;
  syria.theater = "Syria";
  std::string version1 = good;
  // Byte 10 is the first after the ten-character magic; writing 1 there turns the format version
  // from 2 to 1.
  version1[10] = 1;
  StructuresSpec no_bucket = spec();
  no_bucket.bucket_m = 0;
  struct Case {
    std::string bytes, text;
  };
  // A cut at 95 bytes falls inside the header and is reported with the magic message even though
  // the magic is right. A cut at 100 gets past the header and stops in the type table. Dropping
  // just the last byte damages the record of the one structure in good.
  const Case cases[] = {
      {"", "Bad structures file " + path + ": magic b''"},
      {good.substr(0, 95), "Bad structures file " + path + ": magic b'DCSSTRUCTS'"},
      {test_support::scenery_file(MAP, [](auto, auto) { return 0; }) + std::string(40, '\0'),
       "Bad structures file " + path + ": magic b'DCSSCENERY'"},
      {version1, "Structures file Caucasus_structures.dat is format version 1; this reads version 2. Re-generate it."},
      {test_support::structures_file(v3, spec()),
       "Structures file Caucasus_structures.dat is not co-registered with the Caucasus terrain .dat: xmin: "
       "structures=5 terrain=0; res: structures=50 terrain=100. Re-generate it from a harvest against this terrain "
       ".dat."},
      {test_support::structures_file(syria, spec()),
       "Structures file Caucasus_structures.dat is not co-registered with the Caucasus terrain .dat: theater: "
       "structures='Syria' terrain='Caucasus'. Re-generate it from a harvest against this terrain .dat."},
      {test_support::structures_file(MAP, no_bucket),
       "Structures file " + path + " is damaged: its bucket size is 0 m."},
      {good.substr(0, good.size() - 1),
       "Structures file " + path + " is damaged: it ends inside its structure records."},
      {good.substr(0, 100), "Structures file " + path + " is damaged: it ends inside its type table."},
  };
  for (const Case& c : cases) {
    // A refused file is not remembered, so the next case is read without a restart.
    store.put("Caucasus_structures.dat", c.bytes);
    EXPECT_EQ(thrown([] { td::get_structure_index("Caucasus"); }), c.text);
  }
  // A table that claims more buckets than the file could hold.
  std::string claims = test_support::structures_file(MAP, spec());
  // Read as little-endian 32-bit numbers, the eight bytes are 65536 and 65536, which makes 2^32
  // buckets. That product wraps to 0 in 32 bits, so the size check has to be done in a wider type.
  // The explicit length 8 keeps the zero bytes in the string.
  claims.replace(68, 8, std::string("\0\0\1\0\0\0\1\0", 8));
  store.put("Caucasus_structures.dat", claims);
  EXPECT_EQ(thrown([] { td::get_structure_index("Caucasus"); }),
            "Structures file " + path + " is damaged: it ends inside its bucket offset table.");
}

TEST_F(Structures, AbsentIsRememberedAndTheGridIsOpenedFirst) {
  EXPECT_EQ(td::get_structure_index("Caucasus"), nullptr);
  store.put("Caucasus_structures.dat", test_support::structures_file(MAP, spec()));
  EXPECT_EQ(td::get_structure_index("Caucasus"), nullptr) << "seen only after a restart";
  // The second store becomes the one that is read and begins with nothing remembered. It has no
  // grid yet, so the structures file alone gives an exception, and that failure is not kept once
  // the grid is added.
  TerrainStore other;
  other.put("Caucasus_structures.dat", test_support::structures_file(MAP, spec()));
  EXPECT_THROW(td::get_structure_index("Caucasus"), td::TerrainNotInstalled);
  other.put("Caucasus.dat", flat_land(MAP));
  EXPECT_NE(td::get_structure_index("Caucasus"), nullptr);
}

// A byte that is not valid UTF-8 becomes U+FFFD, the three bytes ef bf bd, instead of failing the
// open. An unmeasured reach shows as nullopt in reach but stays NaN in the plain array.
TEST_F(Structures, TypesDecodeWithReplacementAndUnmeasuredReach) {
  StructuresSpec s = spec();
  s.types.push_back({3.5f, "bad\xff"});
  auto index = open(s);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->types[4], "bad\xef\xbf\xbd");
  EXPECT_EQ(index->reach[1], std::nullopt);
  EXPECT_EQ(index->reach[4], 3.5);
  EXPECT_TRUE(std::isnan(index->_reach_array()[1]));
}

TEST_F(Structures, NearListsEveryStructureInTheCircleNearestFirst) {
  // Round (200, 200): an unmeasured type 50 m north-east of it, two structures exactly 100 m away on bucket
  // corners (bucket (2, 3) before bucket (3, 2)), one 141 m away.
  auto index = open(spec({{300, 200, 3}, {200, 300, 0}, {100, 100, 0}, {200, 250, 1}}));
  auto near = index->near(200, 200, 100);
  // The circle includes its rim: the two at exactly 100 m count, and the one at (100, 100), 141 m
  // off, does not.
  ASSERT_EQ(near.size(), 3u);
  EXPECT_EQ(near[0].type, "unmeasured");
  EXPECT_EQ(near[0].reach_m, std::nullopt);
  // Equal distances keep bucket order. The depot comes first in the list given to spec, so the
  // order of input does not decide.
  EXPECT_EQ(near[1].type, "shed");
  EXPECT_EQ(near[2].type, "depot");
  EXPECT_EQ(near[1].distance_m, 100.0);
  EXPECT_EQ(near[2].distance_m, 100.0);
  EXPECT_EQ(near[2].reach_m, 40.0);
  // Radius 0 still finds a structure at the very point, while a negative radius finds nothing.
  EXPECT_EQ(index->near(300, 200, 0).size(), 1u);
  EXPECT_TRUE(index->near(300, 200, -1).empty());
  // The circle lies wholly off the map, so the bucket window has to come out empty and not be
  // clamped to the corner bucket.
  EXPECT_TRUE(index->near(-500, -500, 100).empty());
  // A structure on a bucket edge: qx 65535 of bucket 0 is the south edge of bucket 1.
  auto edge = open(spec({{99.99999, 0, 0}}));
  // Positions are stored in 65535ths of a bucket, about 1.5 mm for 100 m. 99.99999 rounds up to
  // the last step and decodes as exactly 100, though the record still sits in bucket 0, so the
  // query has to look there too.
  auto at_edge = edge->near(100, 0, 0.5);
  ASSERT_EQ(at_edge.size(), 1u);
  EXPECT_EQ(at_edge[0].x, 100.0);
  EXPECT_EQ(at_edge[0].distance_m, 0.0);
}

// A measured type flags up to its reach plus the allowance, so 12 + 5 = 17 m for the shed. An
// unmeasured one flags up to a flat 20 m, with no allowance added.
TEST_F(Structures, TheNearestFlaggingStructureWinsByDistance) {
  struct Case {
    const char* what;
    std::vector<PlacedStructure> structures;
    double x, y;
    std::optional<std::string> type;
  };
  // In the case with two structures, the depot is 15 m off with a limit of 45 m and the shed 8 m
  // off with a limit of 17 m. Both flag and the shed wins on distance, although the point lies
  // deeper inside the depot's limit. The hangar reaches 155 m, so 120 m is well inside.
  const Case cases[] = {
      {"a 12 m shed flags at 17 m", {{300, 300, 0}}, 317, 300, "shed"},
      {"but not at 17.01 m", {{300, 300, 0}}, 317.01, 300, std::nullopt},
      {"an unmeasured type flags at 20 m", {{300, 300, 1}}, 300, 320, "unmeasured"},
      {"but not at 20.5 m", {{300, 300, 1}}, 300, 320.5, std::nullopt},
      {"the nearer of two flagging structures", {{300, 285, 3}, {300, 308, 0}}, 300, 300, "shed"},
      {"a far-reaching hangar from the large list", {{250, 300, 2}}, 370, 300, "hangar"},
      {"nothing flags", {{300, 300, 0}}, 600, 600, std::nullopt},
  };
  for (const Case& c : cases) {
    auto index = open(spec(c.structures));
    auto found = index->nearest_flagging(c.x, c.y, td::STRUCTURE_ALLOWANCE_M, td::STRUCTURE_UNMEASURED_M);
    EXPECT_EQ(found ? std::optional<std::string>(found->type) : std::nullopt, c.type) << c.what;
  }
  // Beyond the bucket window, which reaches 65 m: the large list's full-precision point answers.
  auto hangar = open(spec({{250.25, 300, 2}}));
  // The point is 119.75 m from the hangar. A bucket record could not give back 250.25 exactly, so
  // the equality shows which list answered.
  auto from_large = hangar->nearest_flagging(370, 300, 5, 20);
  ASSERT_TRUE(from_large);
  EXPECT_EQ(from_large->x, 250.25);
  EXPECT_EQ(from_large->reach_m, 150.0);
  // At exactly equal distance the large list, read first, wins over an earlier bucket's structure.
  auto tie = open(spec({{300, 400, 2}, {300, 300, 1}}));
  // The unmeasured limit is raised to 60 m here so that the structure at (300, 300) flags at 50 m
  // as well; with the usual 20 m there would be no tie.
  auto tied = tie->nearest_flagging(300, 350, 5, 60);
  ASSERT_TRUE(tied);
  EXPECT_EQ(tied->type, "hangar");
  EXPECT_EQ(tied->distance_m, 50.0);
}

// Opening the file does not check the type numbers; the query that meets the record does. Valid
// numbers for the four types are 0 to 3.
TEST_F(Structures, ADamagedTypeNumberFailsTheQuery) {
  StructuresSpec s = spec({{150, 150, 7}});
  auto index = open(s);
  EXPECT_EQ(thrown([&] { index->near(150, 150, 10); }),
            "Structures file " + (store.path() / "Caucasus_structures.dat").string() +
                " is damaged: a structure has type number 7, beyond its 4 types.");
  EXPECT_THROW(index->nearest_flagging(150, 150, 5, 20), td::TerrainValueError);
}

}  // namespace
