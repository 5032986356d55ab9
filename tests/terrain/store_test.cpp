// The terrain store folder, pack status and the sentence for a map without terrain data.
#include <gtest/gtest.h>

#include "packs.h"
#include "wendral/terrain/terrain_data.h"

namespace {

using namespace terrain_test;
namespace td = wendral::terrain_data;

// An empty variable counts as unset, which is how each step falls through to the next rule.
// WENDRAL_DATA_DIR is used exactly as given, even when relative, while the other two get a fixed
// subfolder appended.
TEST(TerrainStoreFolder, FirstRuleThatApplies) {
  test_support::ScopedEnv env;
  env.set("HOME", "/home/pilot");
  env.set("WENDRAL_DATA_DIR", "rel/store");
  env.set("LOCALAPPDATA", "/local");
  EXPECT_EQ(td::_resolve_data_dir(), "rel/store");
  env.set("WENDRAL_DATA_DIR", "");
  EXPECT_EQ(td::_resolve_data_dir(), "/local/wendral/terrain");
  env.set("LOCALAPPDATA", "");
  EXPECT_EQ(td::_resolve_data_dir(), "/home/pilot/AppData/Local/wendral/terrain");
}

// Kola has two side files but no Kola.dat, so it is not installed. Atlantis.dat holds a single
// byte that is no grid, yet it counts: the status looks for the file and does not open it.
TEST(PackStatus, OnlyTheGridFileCountsAndTheMessageNamesTheRemedy) {
  TerrainStore store;
  store.put("Kola_scenery.dat", "x");
  store.put("Kola.airports.json", "{}");
  store.put("Atlantis.dat", "x");
  EXPECT_FALSE(td::is_pack_installed("Kola"));
  EXPECT_TRUE(td::is_pack_installed("Atlantis"));
  // A name with a path step in it gets a plain false, not an exception.
  EXPECT_FALSE(td::is_pack_installed("../Kola"));
  EXPECT_TRUE(td::is_supported("Caucasus"));
  // Names are matched by exact case here, unlike the theater argument of the query tools.
  EXPECT_FALSE(td::is_supported("caucasus"));
  // With a terrain service to download from, the pack manager's install comes first.
  EXPECT_EQ(td::terrain_data_message("Kola", true),
            "Terrain data for Kola is not installed. Land and water are checked from the map's shipped shoreline; "
            "elevation, slope and line-of-sight checks need the terrain pack and are skipped. To fix: run "
            "\"wendral terrain install Kola\" (or "
            "\"tools/make_terrain_pack Kola\", which makes an approximate pack from public data); the running "
            "server uses the pack as soon as it is installed, without a restart.");
  // Without a terrain service to download from, the pack maker is the remedy, named first.
  EXPECT_EQ(td::terrain_data_message("Kola", false),
            "Terrain data for Kola is not installed. Land and water are checked from the map's shipped shoreline; "
            "elevation, slope and line-of-sight checks need the terrain pack and are skipped. To fix: run "
            "\"tools/make_terrain_pack Kola\" in wendral's project folder, which makes an approximate pack from public "
            "data (\"wendral terrain install Kola\" downloads one only from a terrain service, and no service address "
            "is set in WENDRAL_SERVICE_URL); the running server uses the pack as soon as it is installed, without a "
            "restart.");
  // Until the server says a service address is set, none is.
  EXPECT_EQ(td::terrain_data_message("Kola"), td::terrain_data_message("Kola", false));
  // An unsupported map has no pack to install, so whether a terrain service is set makes no
  // difference to its sentence.
  EXPECT_EQ(td::terrain_data_message("Lemuria", true), td::terrain_data_message("Lemuria"));
  // An installed pack needs no sentence, and this is decided before support is looked at.
  EXPECT_EQ(td::terrain_data_message("Atlantis", false), std::nullopt);
  EXPECT_EQ(td::terrain_data_message("Lemuria"),
            "Lemuria is not supported in this release, so terrain data for it is unavailable. Elevation, water and "
            "line-of-sight checks are unavailable, and slope checks on placement are skipped. Mission editing "
            "otherwise works normally.");
  EXPECT_EQ(td::terrain_data_message("Atlantis"), std::nullopt);
}

// A folder that does not exist must read as an empty store, so the status is false and the message
// is the ordinary one for a pack that is not installed.
TEST(PackStatus, AMissingStoreFolderHoldsNoPacks) {
  td::_reset_for_tests("/nonexistent/wendral-store");
  EXPECT_FALSE(td::is_pack_installed("Caucasus"));
  EXPECT_TRUE(td::terrain_data_message("Caucasus").has_value());
  // The folder override outlives this test, so it is cleared here; otherwise later tests in the
  // same process would look for packs under the nonexistent path.
  td::_reset_for_tests();
}

}  // namespace
