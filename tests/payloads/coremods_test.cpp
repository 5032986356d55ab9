// The installed game's aircraft declarations read as text: a small fixture tree for the edge cases
// and the shared partial install for the real files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "../support/test_env.h"
#include "kestrix/value_json.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/ed_properties.h"
#include "wendral/mission/groups/unit_payload.h"

namespace {

namespace fs = std::filesystem;
namespace ep = wendral::ed_properties;
using json = nlohmann::ordered_json;

json as_json(const std::vector<std::pair<std::string, kestrix::Value>>& pairs) {
  json out = json::object();
  for (const auto& [k, v] : pairs) out[k] = kestrix::as_json(v);
  return out;
}

// The fixture tree copied to a temporary install, with the files that must be written byte by byte.
class CoreModsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("wendral-coremods-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::copy(fs::path(WENDRAL_TEST_FIXTURES) / "coremods", root_, fs::copy_options::recursive);
    fs::create_directories(root_ / "CoreMods/aircraft/Crlf");
    std::ofstream(root_ / "CoreMods/aircraft/Crlf/crlf.lua", std::ios::binary)
        << "-- caf\xe9\r\nlocal t = {\r\n\tName = \"Crlf\",\r\n\tAddPropAircraft = {\r\n"
           "\t\t{ id = \"X\", control = 'spinbox', defValue = 3\r-- a note\r\n\t\t},\r\n\t},\r\n}\r\n";
    locked_ = root_ / "CoreMods/aircraft/Crlf/locked.lua";
    std::ofstream(locked_) << "AddPropAircraft = {} -- \"Crlf\" in a file nobody may read";
    ::chmod(locked_.c_str(), 0);
    env_.set("DCS_INSTALL_PATH", root_.string());
    ep::clear_cache();
  }
  void TearDown() override {
    env_.restore();
    ep::clear_cache();
    ::chmod(locked_.c_str(), 0644);
    fs::remove_all(root_);
  }
  fs::path root_, locked_;
  test_support::ScopedEnv env_;
};

TEST_F(CoreModsTree, TheDeclaredDefaultsAreThoseOfTheAirframesOwnTable) {
  // The file's first AddPropAircraft is Alpha's: Beta's answer must not hold Alpha's "Mode".
  EXPECT_EQ(as_json(ep::declared_defaults("Alpha")), json({{"Mode", 7}}));
  EXPECT_EQ(as_json(ep::declared_defaults("Beta")),
            json({{"OuterBoard", 0}, {"Empty", ""}, {"Single", ""}, {"Minus", -2}, {"Half", 0.5}, {"On", true},
                  {"Off", false}, {"FlareBurstCount", 1}, {"ChaffBurstCount", 0}}));
  // Line ends read as single line feeds: a lone carriage return ends the value before its comment.
  EXPECT_EQ(as_json(ep::declared_defaults("Crlf")), json({{"X", 3}}));
  EXPECT_TRUE(ep::declared_defaults("").empty());
  EXPECT_TRUE(ep::declared_defaults("Nobody").empty());
}

TEST_F(CoreModsTree, FileListsReplaceBadBytesAndPassOverUnreadableFiles) {
  bool found = false;
  for (const ep::LuaFile& f : ep::_lua_files_any())
    if (f.path.find("crlf.lua") != std::string::npos) {
      found = true;
      EXPECT_NE(f.text.find("caf\xef\xbf\xbd\n"), std::string::npos);
      EXPECT_EQ(f.text.find('\r'), std::string::npos);
    }
  EXPECT_TRUE(found);
  std::size_t any = ep::_lua_files_any().size(), declaring = ep::_lua_files().size();
  const bool readable = ::access(locked_.c_str(), R_OK) == 0;  // a superuser reads it anyway
  EXPECT_EQ(any, readable ? 5u : 4u);
  EXPECT_EQ(declaring, readable ? 4u : 3u);  // mentions.lua holds no AddPropAircraft
}

TEST_F(CoreModsTree, GunBeltsAndForcedPylonsComeFromTheAirframesOwnFile) {
  EXPECT_EQ(ep::ammo_types("Gunship"),
            json({{"names", {"HE - High Explosive", "AP - Armor Piercing", "TP - Target Practice"}}, {"default", 2}}));
  EXPECT_EQ(ep::ammo_types("Beta"), json::object());
  // A type the shipped catalogue does not know takes the installed names, with no default.
  ep::GunBelts belts = ep::gun_belts("Gunship");
  EXPECT_EQ(belts.names.size(), 3u);
  EXPECT_FALSE(belts.default_index);

  const ep::ForcedRules& rules = ep::forced_pylon_rules("Gunship");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].first, "modification");  // not the id of a value listed before the table
  ASSERT_EQ(rules[0].second.size(), 1u);     // the value with no pylons stores nothing
  EXPECT_EQ(rules[0].second[0].first, "Gunship-old");
  kestrix::TableRef props = kestrix::Table::make();
  props->set("modification", kestrix::Value("Gunship-old"));
  props->set("Lights", kestrix::Value(std::int64_t{1}));
  EXPECT_EQ(ep::forced_pylons("Gunship", props.get()),
            (ep::Pylons{{5, "TANK"}, {6, "<CLEAN>"}, {2, "POD"}}));  // the later property wins pylon 5
  props->set("modification", kestrix::Value("Gunship"));
  props->erase("Lights");
  EXPECT_TRUE(ep::forced_pylons("Gunship", props.get()).empty());
  EXPECT_TRUE(ep::forced_pylons("Gunship", nullptr).empty());
}

TEST_F(CoreModsTree, AnInstallChangeDropsWhatWasRead) {
  EXPECT_FALSE(ep::declared_defaults("Alpha").empty());
  env_.set("DCS_INSTALL_PATH", std::nullopt);
  env_.set("LOCALAPPDATA", (root_ / "no-profile").string());
  wendral::dcs_paths::install_changed();
  EXPECT_TRUE(ep::_lua_files().empty());
  EXPECT_TRUE(ep::declared_defaults("Alpha").empty());
}

// The files are listed folder by folder on several threads: the same files, in the same order, as one recursive
// listing sorted by path, at every depth, with a link to a folder not followed and a link to a file read.
TEST_F(CoreModsTree, TheFilesListedSideBySideAreThoseOfOneListing) {
  const fs::path core = root_ / "CoreMods";
  auto put = [](const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "-- " << p.filename().string();
  };
  put(core / "top.lua");
  put(core / "tech/Radar/radar.LUA");
  put(core / "aircraft/loose.lua");
  put(core / "aircraft/notes.txt");
  for (int m = 0; m < 12; ++m)
    for (int d = 0; d < 4; ++d) put(core / "aircraft" / ("M" + std::to_string(m)) / std::string("a/b/c").substr(0, 2 * d) / "f.lua");
  put(core / "aircraft/M-1/x.lua");
  put(core / "aircraft/M.1/x.lua");
  fs::create_directory_symlink(core / "aircraft/M3", core / "aircraft/Linked");
  fs::create_symlink(core / "top.lua", core / "aircraft/M4/linked.lua");
  std::vector<std::string> expected;
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(core, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::error_code fe;
    if (it->is_regular_file(fe) && ext == ".lua" && ::access(it->path().c_str(), R_OK) == 0) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  for (const fs::path& p : found) expected.push_back(p.string());
  std::vector<std::string> listed;
  for (const ep::LuaFile& f : ep::_lua_files_any()) listed.push_back(f.path);
  EXPECT_EQ(listed, expected);
  EXPECT_GT(listed.size(), 50u);
}

TEST(CoreModsScanners, BracesAreCountedWithoutKnowingStrings) {
  const std::string t = "{a{b}c}";
  EXPECT_EQ(ep::_closing_brace(t, 0), 7);
  EXPECT_EQ(ep::_closing_brace(t, 2), 5);
  EXPECT_EQ(ep::_enclosing_brace(t, 4), 2);
  EXPECT_EQ(ep::_enclosing_brace(t, 6), 0);
  EXPECT_EQ(ep::_enclosing_brace(t, 7), -1);
  EXPECT_EQ(ep::_closing_brace("{a", 0), -1);
  EXPECT_EQ(ep::_closing_brace("{\"}\"}", 0), 3);
}

TEST(CoreModsScanners, FilesAreReadInTheOrderOfTheirPaths) {
  // Pairs whose order as text differs from their order part by part, and bytes above ASCII.
  const char* paths[] = {"/i/CoreMods/a/b.lua", "/i/CoreMods/a-b/c.lua", "/i/CoreMods/a.b/c.lua", "/i/CoreMods/a/bc.lua",
                         "/i/CoreMods/a/b/c.lua", "/i/CoreMods/A/b.lua", "/i/CoreMods/\xc3\xa9/x.lua",
                         "/i/CoreMods/z/x.lua", "/i/CoreMods/a b/x.lua", "/i/CoreMods/a/b.lua"};
  for (const char* a : paths)
    for (const char* b : paths) EXPECT_EQ(ep::_path_less(a, b), fs::path(a) < fs::path(b)) << a << " " << b;
  // The listing is put in the same order, from every starting order of a few of them.
  std::vector<fs::path> some(paths, paths + 6), expected = some;
  std::sort(expected.begin(), expected.end());
  std::sort(some.begin(), some.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  do {
    std::vector<fs::path> sorted = some;
    ep::_sort_paths(sorted);
    ASSERT_EQ(sorted, expected);
  } while (std::next_permutation(some.begin(), some.end(),
                                 [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); }));
  std::vector<fs::path> all(std::begin(paths), std::end(paths)), whole = all;
  std::sort(whole.begin(), whole.end());
  ep::_sort_paths(all);
  EXPECT_EQ(all, whole);
}

fs::path shared_install() { return fs::path(WENDRAL_SHARED_FIXTURES) / "dcs-install"; }

TEST(CoreModsInstalled, TheRealFilesGiveTheKa50sForcedPylonsAndTheF16sBelts) {
  if (!fs::exists(shared_install() / "CoreMods/aircraft")) GTEST_SKIP() << "no shared install";
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", shared_install().string());
  ep::clear_cache();
  const json f16 = ep::ammo_types("F-16C_50");
  ASSERT_TRUE(f16.contains("names"));
  EXPECT_EQ(f16["names"].size(), 6u);
  EXPECT_EQ(f16["default"], 5);
  ep::GunBelts shipped = ep::gun_belts("F-16C_50");
  EXPECT_EQ(shipped.names.size(), 6u);
  EXPECT_EQ(shipped.default_index, 5);
  EXPECT_TRUE(ep::gun_belts("F-15C").names.empty());

  // A Ka-50_3 set to its 2011 modification keeps <CLEAN> on pylons 5 and 6 when emptied.
  kestrix::TableRef unit = kestrix::Table::make();
  kestrix::TableRef props = kestrix::Table::make();
  props->set("modification", kestrix::Value("Ka-50"));
  unit->set("AddPropAircraft", kestrix::Value(props));
  kestrix::FlyingType ka50;
  ka50.id = "Ka-50_3";
  ka50.pylons = {1, 2, 3, 4, 5, 6};
  auto forced = wendral::unit_payload::_apply_forced_pylons(*unit, ka50);
  EXPECT_EQ(forced, (ep::Pylons{{5, "<CLEAN>"}, {6, "<CLEAN>"}}));
  EXPECT_EQ(wendral::unit_payload::_coverage_report(*unit, ka50), json({{"filled", {5, 6}}, {"empty", {1, 2, 3, 4}}}));
  props->set("modification", kestrix::Value("Ka-50_3"));
  EXPECT_TRUE(ep::forced_pylons("Ka-50_3", props.get()).empty());
  // Every declaring file is read without a fault; the F-16's own table gives its declared defaults.
  EXPECT_FALSE(ep::_lua_files().empty());
  EXPECT_FALSE(ep::declared_defaults("F-16C_50").empty());
  ep::clear_cache();
}

}  // namespace
