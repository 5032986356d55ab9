// Crafted files where the readers look (a FIFO, a link to /dev/zero, a sparse file past the size limit, JSON
// nested far too deep, a file cut short, values of the wrong kind), one table per reader, each written into a
// temporary install or store. Every case is answered at once with its sentence; a hang fails by the runner's
// time-out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../support/terrain_pack.h"
#include "../support/test_env.h"
#include "mcp/json_reader.h"
#include "mcp/limits.h"
#include "wendral/install/dcs_beacons.h"
#include "wendral/install/ed_radio_beacons.h"
#include "wendral/mission/mods/mod_support.h"
#include "wendral/mission/maps/terrain_packs.h"
#include "wendral/terrain/mapped_file.h"
#include "wendral/terrain/terrain_data.h"
#include "wendral/terrain/terrain_grid.h"
#include "wendral/text/bounded_file.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/ed_errors.h"

namespace {

namespace fs = std::filesystem;
namespace bf = wendral::bounded_file;
using test_support::ScopedEnv;
using test_support::TempDir;

enum class Craft { Fifo, DevZero, Sparse, Folder };

// Puts the crafted file at `path` (its folder made); a sparse file is `size` bytes that take no room.
void craft(const fs::path& path, Craft kind, std::uint64_t size = 0) {
  fs::create_directories(path.parent_path());
  std::error_code ec;
  fs::remove(path, ec);
  switch (kind) {
    case Craft::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Craft::DevZero:
      fs::create_symlink("/dev/zero", path);
      break;
    case Craft::Sparse: {
      std::ofstream(path, std::ios::binary).put('x');
      fs::resize_file(path, size);
      break;
    }
    case Craft::Folder:
      fs::create_directories(path);
      break;
  }
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string deep_json(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(BoundedFile, OnlyRegularFilesWithinTheLimitAreRead) {
  TempDir tmp;
  const fs::path target = tmp / "real.lua";
  std::ofstream(target, std::ios::binary) << "x = 1";
  fs::create_symlink(target, tmp / "link.lua");
  const std::string p = (tmp / "crafted.lua").string();
  const struct {
    const char* what;
    std::function<void()> make;
    std::string sentence;
  } cases[] = {
      {"a FIFO", [&] { craft(p, Craft::Fifo); }, "The file '" + p + "' is a FIFO, not a regular file, so it is not read."},
      {"a link to /dev/zero", [&] { craft(p, Craft::DevZero); },
       "The file '" + p + "' is a character device, not a regular file, so it is not read."},
      {"a folder", [&] { craft(p, Craft::Folder); }, "The file '" + p + "' is a folder, not a regular file, so it is not read."},
      {"a sparse file past the limit", [&] { craft(p, Craft::Sparse, 1025); },
       "The file '" + p + "' holds 1025 bytes or more, past the limit of 1024 bytes for test tables, so it is not read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(p);
    c.make();
    try {
      bf::read(p, 1024, "test tables");
      ADD_FAILURE() << "read";
    } catch (const bf::Refused& e) {
      EXPECT_EQ(std::string(e.what()), c.sentence);
    }
    EXPECT_EQ(bf::refusal(p, 1024, "test tables"), c.sentence);
  }
  // A link to a regular file is followed; a file at the limit is read whole.
  EXPECT_EQ(bf::read((tmp / "link.lua").string(), 5, "test tables"), "x = 1");
  EXPECT_THROW(bf::read((tmp / "missing.lua").string(), 5, "test tables"), std::system_error);
}

// The editor's trigger tables: each crafted me_predicates.lua makes the definitions unavailable, by name.
TEST(CraftedInstall, TriggerDefinitionsRefuseEveryCraftedTable) {
  const struct {
    Craft kind;
    std::uint64_t size;
    const char* part;
  } cases[] = {{Craft::Fifo, 0, "is a FIFO, not a regular file"},
               {Craft::DevZero, 0, "is a character device, not a regular file"},
               {Craft::Sparse, bf::kMaxLuaTableBytes + 1, "past the limit of 67108864 bytes for the game's Lua tables"}};
  for (const auto& c : cases) {
    TempDir tmp;
    const std::string root = tmp.install("DCS");
    const fs::path modules = fs::path(root) / "MissionEditor" / "modules";
    fs::create_directories(modules);
    std::ofstream(modules / "me_trigrules.lua") << "actionsDescr = {}\ntriggersDescr = {}\n";
    craft(modules / "me_predicates.lua", c.kind, c.size);
    SCOPED_TRACE(c.part);
    try {
      wendral::ed_triggers::_definitions_for(root);
      ADD_FAILURE() << "read";
    } catch (const wendral::ed_triggers::DefinitionsUnavailable& e) {
      EXPECT_TRUE(holds(e.what(), "me_predicates.lua")) << e.what();
      EXPECT_TRUE(holds(e.what(), c.part)) << e.what();
    }
  }
}

// The map's Beacons.lua: a file cut short is unreadable (never the beacons before the cut), and the crafted
// files are reasons naming the file and what it broke.
TEST(CraftedInstall, BeaconTablesCutShortOrCraftedAreUnreadable) {
  const std::string six =
      "beacons = {\n"
      "{ type = BEACON_TYPE_TACAN; callsign = 'A'; frequency = 1092000000; channel = 1; },\n"
      "{ type = BEACON_TYPE_TACAN; callsign = 'B'; frequency = 1092000000; channel = 2; },\n"
      "{ type = BEACON_TYPE_TACAN; callsign = 'C'; frequency = 1092000000; channel = 3; },\n"
      "{ type = BEACON_TYPE_TACAN; callsign = 'D'; frequency = 1092000000; channel = 4; },\n"
      "{ type = BEACON_TYPE_TACAN; callsign = 'E'; frequency = 1092000000; channel = 5; },\n"
      "{ type = BEACON_TYPE_TACAN; callsign = 'F'; frequency = 1092000000; channel = 6; },\n"
      "}\n";
  const std::string cut = six.substr(0, six.find("{ type = BEACON_TYPE_TACAN; callsign = 'E'"));
  const struct {
    const char* what;
    std::optional<std::string> text;
    Craft kind;
    std::string part;
  } cases[] = {
      {"cut after four beacons", cut, Craft::Fifo, "does not read to its end (1 table is left open at the end)"},
      {"a string left open", six.substr(0, six.find("'F'") + 2), Craft::Fifo, "does not read to its end (a string is not closed)"},
      {"a FIFO", std::nullopt, Craft::Fifo, "is a FIFO, not a regular file"},
      {"a link to /dev/zero", std::nullopt, Craft::DevZero, "is a character device, not a regular file"},
      {"a sparse file", std::nullopt, Craft::Sparse, "past the limit of 67108864 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    ScopedEnv env;
    const std::string root = tmp.install("dcs");
    const fs::path file = fs::path(root) / "Mods" / "terrains" / "Syria" / "Beacons.lua";
    if (c.text) tmp.file("dcs/Mods/terrains/Syria/Beacons.lua", *c.text);
    else craft(file, c.kind, bf::kMaxLuaTableBytes + 1);
    env.set("LOCALAPPDATA", tmp.dir("localappdata"));
    env.set("USERPROFILE", tmp.dir("home"));
    env.set("DCS_INSTALL_PATH", root);
    const wendral::dcs_beacons::Listing l = wendral::dcs_beacons::tacan_beacons("Syria");
    EXPECT_FALSE(l.available);
    EXPECT_TRUE(l.beacons.empty());
    EXPECT_TRUE(holds(l.reason.value_or(""), file.string())) << l.reason.value_or("");
    EXPECT_TRUE(holds(l.reason.value_or(""), c.part)) << l.reason.value_or("");
    if (c.text) {
      EXPECT_THROW(wendral::ed_radio_beacons::read_tacan(file.parent_path().string()),
                   wendral::ed_radio_beacons::LayoutChanged);
    }
  }
  // The whole file reads.
  EXPECT_EQ(wendral::ed_radio_beacons::unfinished(six), std::nullopt);
  EXPECT_EQ(wendral::ed_radio_beacons::unfinished("t = { [[ } ]], --[==[ { ]==] 'a}' } -- {\n"), std::nullopt);
  EXPECT_EQ(wendral::ed_radio_beacons::unfinished("t = { } }"), "a table closes that was never opened");
}

// The search for Radio.lua below a map's folder does not follow a link back to a folder it is in.
TEST(CraftedInstall, AFolderSearchSkipsLinksBackUpThePath) {
  TempDir tmp;
  const fs::path map = tmp / "Mods" / "terrains" / "Loop";
  fs::create_directories(map / "sub");
  fs::create_directory_symlink(".", map / "here");
  fs::create_directory_symlink(".", map / "again");
  fs::create_directory_symlink("..", map / "sub" / "up");
  EXPECT_EQ(wendral::ed_radio_beacons::find(map.string(), "Radio.lua"), std::nullopt);
  std::ofstream(map / "sub" / "Radio.lua") << "";
  const auto found = wendral::ed_radio_beacons::find(map.string(), "Radio.lua");
  ASSERT_TRUE(found);
  EXPECT_TRUE(fs::equivalent(*found, map / "sub" / "Radio.lua")) << *found;
}

// The terrain store's grid: crafted files and a grid naming another map are refused by name.
TEST(CraftedStore, GridFilesCraftedOrOfAnotherMapAreRefused) {
  namespace td = wendral::terrain_data;
  test_support::TerrainHeader other;
  other.theater = "Syria";
  const struct {
    const char* what;
    std::optional<std::string> bytes;
    Craft kind;
    std::string part;
  } cases[] = {
      {"a FIFO", std::nullopt, Craft::Fifo, "it is a FIFO, not a regular file."},
      {"a link to /dev/zero", std::nullopt, Craft::DevZero, "it is a character device, not a regular file."},
      {"a sparse file past the limit", std::nullopt, Craft::Sparse,
       "past the limit of " + std::to_string(td::kMaxTerrainFileBytes) + " bytes for terrain store files."},
      {"another map's grid", test_support::grid_file(other, std::vector<int>(9, 1), std::vector<int>(9, 1)), Craft::Fifo,
       "names the map 'Syria' in its header, not 'Caucasus', so it is not read as Caucasus's terrain."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TerrainStore store;
    const fs::path file = store.path() / "Caucasus.dat";
    if (c.bytes) store.put("Caucasus.dat", *c.bytes);
    else craft(file, c.kind, td::kMaxTerrainFileBytes + 1);
    try {
      wendral::terrain_data::TerrainGrid grid("Caucasus");
      ADD_FAILURE() << "read";
    } catch (const std::exception& e) {
      EXPECT_TRUE(holds(e.what(), file.string())) << e.what();
      EXPECT_TRUE(holds(e.what(), c.part)) << e.what();
    }
  }
}

// JSON from outside: past the nesting limit it is refused before it is parsed.
TEST(CraftedJson, NestingPastTheLimitIsRefusedByEveryReader) {
  EXPECT_TRUE(mcp::within_nesting_limit(deep_json(mcp::kMaxJsonNesting)));
  EXPECT_FALSE(mcp::within_nesting_limit(deep_json(mcp::kMaxJsonNesting + 1)));
  EXPECT_TRUE(mcp::within_nesting_limit("[\"" + std::string(100000, '[') + "\"]"));  // brackets inside a text
  EXPECT_TRUE(mcp::within_nesting_limit("[\"\\\"[[[\"]"));

  // The catalogue reply and a pack record.
  const std::string deep = "{\"terrains\": " + deep_json(100000) + "}";
  try {
    wendral::terrain_packs::decode_catalogue(deep);
    ADD_FAILURE() << "decoded";
  } catch (const wendral::terrain_packs::DecodingError& e) {
    EXPECT_EQ(std::string(e.what()), "the catalogue reply nests deeper than 512 levels");
  }
  {
    test_support::TerrainStore store;
    store.put("Caucasus.pack.json", "{\"sha256\": \"ab\", \"x\": " + deep_json(100000) + "}");
    EXPECT_EQ(wendral::terrain_packs::read_record("Caucasus"), std::nullopt);
  }

  // A mod export: deep nesting, a FIFO and a link to /dev/zero are each an export error naming what broke.
  TempDir tmp;
  const fs::path p = tmp / "export.json";
  const struct {
    const char* what;
    std::function<void()> make;
    std::string part;
  } cases[] = {
      {"deep", [&] { std::ofstream(p) << "{\"a\": " << deep_json(50000) << "}"; }, "nests deeper than 512 levels"},
      {"FIFO", [&] { craft(p, Craft::Fifo); }, "is a FIFO, not a regular file"},
      {"/dev/zero", [&] { craft(p, Craft::DevZero); }, "is a character device, not a regular file"},
      {"sparse", [&] { craft(p, Craft::Sparse, bf::kMaxJsonFileBytes + 1); }, "past the limit of 67108864 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(p);
    c.make();
    try {
      wendral::mod_support::read_export(p.string());
      ADD_FAILURE() << "read";
    } catch (const wendral::mod_support::ExportError& e) {
      EXPECT_TRUE(holds(e.what(), c.part)) << e.what();
    }
  }
}

}  // namespace
