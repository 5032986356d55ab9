// The loadout library: which payload files are read for an airframe, in which order, and what is left out.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/test_env.h"
#include "kestrix/value.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/loadout_library.h"

namespace {

namespace ll = wendral::loadout_library;
namespace fs = std::filesystem;
using test_support::TempDir;

// Creates the folders on the way, so a test only has to name its files to lay out a whole install
// or profile tree.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Writes unitType on a line of its own in the bracketed form, because that line decides which
// airframe a file is read for. The loadouts go in as ready Lua text between the braces of
// payloads.
std::string payload_file(const std::string& type, const std::string& loadouts, const std::string& line_type = "") {
  return "local unitPayloads = {\n\t[\"name\"] = \"x\",\n\t[\"payloads\"] = {" + loadouts + "},\n\t[\"unitType\"] = \"" +
         (line_type.empty() ? type : line_type) + "\",\n}\nreturn unitPayloads\n";
}

// Takes the names in the order the library yields them, so the comparisons below also check the
// reading order.
std::vector<std::string> names(const ll::Library& library) {
  std::vector<std::string> out;
  for (const auto& [name, loadout] : library) out.push_back(name);
  return out;
}

TEST(LoadoutLibrary, ReadsTheFilesOfAnAirframeInFolderOrder) {
  TempDir tmp;
  const fs::path install = tmp.path() / "game", profile = tmp.path() / "profile";
  write(profile / "MissionEditor/UnitPayloads/mine.lua",
        payload_file("Jet", "[1] = { [\"name\"] = \"Shared\", [\"tasks\"] = { [1] = CAP } }"));
  // This Shared has no tasks, unlike the user's, so an empty task table later shows which of the
  // two is in force.
  write(install / "MissionEditor/data/scripts/UnitPayloads/jet.lua",
        payload_file("Jet", "[1] = { [\"name\"] = \"Shared\", [\"tasks\"] = {} }, "
                            "[2] = { [\"name\"] = \"Strike\", [\"tasks\"] = { [1] = CAS, [2] = Unheard } }"));
  // The first line names Jet and the rest cannot be parsed. The file is therefore chosen for Jet
  // and then fails, which a file without that line would not do.
  write(install / "CoreMods/aircraft/JetModule/UnitPayloads/broken.lua", "[\"unitType\"] = \"Jet\"\nlocal x = {{");
  // Valid Lua that sets unitType as a plain name and not in brackets. It is passed over without a
  // failure, so "Hidden" must not turn up.
  write(install / "CoreMods/aircraft/JetModule/UnitPayloads/name-form.lua",
        "local unitPayloads = { unitType = \"Jet\", payloads = { [1] = { name = \"Hidden\" } } }");
  // The commented first line says Jet while the table says Other, so "Elsewhere" comes out for
  // neither airframe.
  write(install / "CoreMods/aircraft/JetModule/UnitPayloads/other.lua",
        "-- [\"unitType\"] = \"Jet\"\n" + payload_file("Other", "[1] = { [\"name\"] = \"Elsewhere\" }"));
  // One loadout without a name costs the whole file: "Lost" has a name and is still missing from
  // the result.
  write(install / "CoreMods/aircraft/JetModule/UnitPayloads/no-name.lua",
        payload_file("Jet", "[1] = { [\"name\"] = \"Lost\" }, [2] = { [\"tasks\"] = {} }"));
  write(profile / "Mods/Aircraft/JetMod/UnitPayloads/mod.lua", payload_file("Jet", "[1] = { [\"name\"] = \"Mod\" }"));

  test_support::ScopedEnv env;
  fs::create_directories(install / "Config");
  env.set("DCS_INSTALL_PATH", install.string());
  env.set("DCS_SAVED_GAMES", profile.string());
  ll::forget();
  // The parse error is printed while the file is being loaded, so the capture has to surround the
  // first load.
  testing::internal::CaptureStderr();
  const ll::Library& jet = ll::load_payloads("Jet");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(names(jet), (std::vector<std::string>{"Shared", "Strike", "Mod"}));
  EXPECT_EQ(ll::loadout_named("Jet", "Shared")->find("tasks")->table()->find(1)->if_integer() ? 11 : 0, 11)
      << "the user's loadout wins, its task named as the id";
  // The bare word CAS is stored as the task id 31. A word that is no known task stays as its text,
  // as "Unheard" does.
  const kestrix::Table& strike_tasks = *ll::loadout_named("Jet", "Strike")->find("tasks")->table();
  EXPECT_TRUE(*strike_tasks.find(1) == kestrix::Value(31));
  EXPECT_TRUE(*strike_tasks.find(2) == kestrix::Value("Unheard"));
  // Compares pointers: the default for a task is the library's own loadout and not a copy. A task
  // that no loadout lists gives null.
  EXPECT_EQ(ll::default_loadout("Jet", 31), ll::loadout_named("Jet", "Strike"));
  EXPECT_EQ(ll::default_loadout("Jet", 99), nullptr);

  // The broken file and the one with a nameless loadout are listed, not fatal.
  const auto& failures = ll::payload_failures();
  ASSERT_EQ(failures.size(), 2u) << "the process's first loads: " << failures.dump(1);
  EXPECT_NE(failures[0]["path"].get<std::string>().find("broken.lua"), std::string::npos);
  EXPECT_EQ(failures[0]["error"].get<std::string>().rfind("LuaSyntaxError: ", 0), 0u);
  EXPECT_NE(err.find("Error parsing lua file '"), std::string::npos) << err;
  EXPECT_EQ(failures[1]["error"], "KeyError: 'name'");

  // An airframe without files gives an empty library and no refusal.
  EXPECT_TRUE(ll::load_payloads("Nobody").empty());
  EXPECT_TRUE(ll::load_payloads("Other").empty()) << "its first unitType line names another airframe";

  // A file saved later is read at the next load, one removed is gone, and a failure is listed once.
  write(profile / "Mods/Aircraft/JetMod/UnitPayloads/late.lua", payload_file("Jet", "[1] = { [\"name\"] = \"Late\" }"));
  // No forget comes before this load, so a load notices new files by itself. "Late" stands before
  // "Mod" because late.lua sorts before mod.lua in the same folder.
  EXPECT_EQ(names(ll::load_payloads("Jet")), (std::vector<std::string>{"Shared", "Strike", "Late", "Mod"}));
  fs::remove(profile / "MissionEditor/UnitPayloads/mine.lua");
  // With mine.lua gone, the Shared of jet.lua is no longer hidden. It is the first loadout of the
  // first file left, so the names stay in the same order.
  EXPECT_EQ(names(ll::load_payloads("Jet")), (std::vector<std::string>{"Shared", "Strike", "Late", "Mod"}));
  EXPECT_EQ(ll::loadout_named("Jet", "Shared")->find("tasks")->table()->size(), 0u) << "the install's now";
  // broken.lua and no-name.lua are still there for the later loads, yet the count stays at two.
  EXPECT_EQ(ll::payload_failures().size(), 2u);
  ll::forget();
}

// ModA and ModB differ only in their UnitPayloads folder, and ModB, which has none, is not listed.
// The profile's folders come in full before anything of an install.
TEST(LoadoutLibrary, PayloadFoldersFollowTheInstall) {
  TempDir tmp;
  const fs::path install = tmp.path() / "game", profile = tmp.path() / "profile";
  fs::create_directories(profile / "Mods/Aircraft/ModA/UnitPayloads");
  fs::create_directories(profile / "Mods/Aircraft/ModB");
  EXPECT_EQ(ll::payload_dirs(install.string(), profile.string()),
            (std::vector<std::string>{(profile / "MissionEditor/UnitPayloads").string(),
                                      (profile / "Mods/Aircraft/ModA/UnitPayloads").string()}))
      << "without CoreMods/aircraft neither the install's folder nor a module's is searched";
  fs::create_directories(install / "CoreMods/aircraft/M1/UnitPayloads");
  fs::create_directories(install / "CoreMods/aircraft/M2");
  // M1 brings the CoreMods/aircraft folder that was missing above, and with it the install's side
  // of the search begins. The profile is empty text here, so the two folders of the first check do
  // not count.
  EXPECT_EQ(ll::payload_dirs(install.string(), "").size(), 2u);
}

TEST(LoadoutLibrary, ReadsARealInstall) {
  const fs::path install = fs::path(WENDRAL_SHARED_FIXTURES) / "dcs-install";
  if (!fs::is_directory(install)) GTEST_SKIP() << "no shared installation";
  TempDir tmp;
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", install.string());
  // Keeps the user's own payload files out. They are read before the install's and could take the
  // first place checked below.
  env.set("DCS_SAVED_GAMES", (tmp.path() / "none").string());
  ll::forget();
  // Failures of earlier tests can still be listed after forget, so the test compares the count
  // before and after the load and does not expect zero.
  const std::size_t failed_before = ll::payload_failures().size();
  const ll::Library& sabre = ll::load_payloads("F-86F Sabre");
  EXPECT_FALSE(sabre.empty());
  EXPECT_EQ(sabre.front().first, "120gal Fuel*2");
  EXPECT_EQ(ll::payload_failures().size(), failed_before) << ll::payload_failures().dump(1);
  ll::forget();
}

}  // namespace
