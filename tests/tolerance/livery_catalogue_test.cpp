// The livery catalogue: which folders it reads, how a description becomes a livery, and what it leaves out.
#include <gtest/gtest.h>

#include <fstream>

#include "kestrix/zip_archive.h"
#include "../support/test_env.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/livery_catalogue.h"

namespace {

namespace lc = wendral::livery_catalogue;
namespace fs = std::filesystem;
using test_support::TempDir;

// Parent folders come first because an output stream creates none. Binary mode keeps the bytes as
// given, which the code page 1252 description in the scan test depends on. The stream is a
// temporary, so the file is closed before the function returns and a scan can read it at once.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Puts the description at the root of the archive under the name a livery folder would use for it,
// so a zipped livery and an unpacked one carry the same content.
void zipped(const fs::path& p, const std::string& description) {
  fs::create_directories(p.parent_path());
  kestrix::ZipWriter z(p.string());
  z.add_file("description.lua", description);
  z.commit();
}

// Feeds from_lua the text and the path directly, so none of these paths has to exist on disk. The
// id is the last path part in lower case with .zip removed, and the name falls back to that part
// in its own case: "L\\a\\Plain.zip" with empty text gives id "plain" and name "Plain".
TEST(LiveryFile, DescriptionsBecomeLiveries) {
  struct Case {
    const char* what;
    const char* path;
    const char* code;
    std::optional<std::string> id, name;  // id nothing: left out
    // Nothing and 0 are different results. Exactly "default" has no order even when the text sets
    // 5, while a description that sets none gets 0.
    std::optional<std::int64_t> order;
    // Nothing means the description sets no countries. An empty set means it sets an empty table,
    // so the two must not be merged.
    std::optional<std::set<std::string>> countries;
    // Tells the two ways of leaving a livery out apart: a placeholder or a missing separator is
    // dropped silently, while a syntax error or a value of the wrong type is also listed.
    bool failure;
  } cases[] = {
      {"full", "L/f-16c_50/Viper Blue", "name = 'Blue' order = 3 countries = {'USA', 'ISR'}", "viper blue", "Blue", 3,
       std::set<std::string>{"USA", "ISR"}, false},
      {"empty text", "L\\a\\Plain.zip", "", "plain", "Plain", 0, std::nullopt, false},
      {"order as text", "L/a/t", "order = '3'", "t", "t", 3, std::nullopt, false},
      {"order as a real", "L/a/r", "order = 2.7", "r", "r", 2, std::nullopt, false},
      {"order as a text of no whole number", "L/a/w", "order = '2.5'", "w", "w", 0, std::nullopt, false},
      {"default has no order", "L/a/default", "order = 5", "default", "default", std::nullopt, std::nullopt, false},
      {"Default keeps it", "L/a/Default", "order = 5", "default", "Default", 5, std::nullopt, false},
      {"an undefined name reads as empty text", "L/a/u", "name = nowhere", "u", "", 0, std::nullopt, false},
      {"empty countries: valid for none", "L/a/e", "countries = {}", "e", "e", 0, std::set<std::string>{}, false},
      {"placeholder", "L/a/placeholder", "broken {{", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
      {"placeholder zipped", "L/a/placeholder.zip", "x", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
      {"Placeholder is read", "L/a/Placeholder", "", "placeholder", "Placeholder", 0, std::nullopt, false},
      {"missing separator", "L/a/m", "t = { {1}\n{2} }", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
      {"with the separator", "L/a/s", "t = { {1},\n{2} }", "s", "s", 0, std::nullopt, false},
      {"braces only in a string", "L/a/q", "name = '}{' order = = 1", std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, true},
      {"countries as text", "L/a/c", "countries = 'USA'", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
      {"order as a table", "L/a/o", "order = {}", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The failure list outlives a call, so without this reset the size checked below would include
    // the failures of earlier cases.
    lc::reset_livery_failures();
    std::optional<lc::Livery> l = lc::from_lua(c.code, c.path);
    EXPECT_EQ(lc::collect_livery_failures().size(), c.failure ? 1u : 0u);
    // An ASSERT, because the lines below dereference both optionals. Once it holds, a missing
    // livery means a missing id was expected too.
    ASSERT_EQ(l.has_value(), c.id.has_value());
    if (!l) continue;
    EXPECT_EQ(l->id, *c.id);
    EXPECT_EQ(l->name, *c.name);
    EXPECT_EQ(l->order, c.order);
    EXPECT_EQ(l->countries, c.countries);
  }
  // Leaves the shared list empty for whichever test runs next in this process.
  lc::reset_livery_failures();
}

// The list is keyed by path and keeps the first failure. "L/a/bad" fails twice and "L/a/other"
// once, so two entries remain, in the order in which they arose.
TEST(LiveryFile, FailuresNameTheFileAndTheReadersError) {
  lc::reset_livery_failures();
  lc::from_lua("name = ", "L/a/bad");
  lc::from_lua("x = ", "L/a/bad");
  lc::from_lua("countries = 1", "L/a/other");
  auto failures = lc::collect_livery_failures();
  ASSERT_EQ(failures.size(), 2u) << "one entry per path, the first";
  EXPECT_EQ(failures[0]["path"], "L/a/bad");
  // rfind with start position 0 can match at the front alone, so this is a test for a prefix.
  EXPECT_EQ(failures[0]["error"].get<std::string>().rfind("LuaSyntaxError: ", 0), 0u);
  EXPECT_NE(failures[0]["error"].get<std::string>().find("(line 1)"), std::string::npos) << failures[0]["error"];
  // A value of the wrong type is reported as a TypeError. The text itself parses, so there is no
  // line to name as there is for a syntax error.
  EXPECT_EQ(failures[1]["error"], "TypeError: countries is not a table");
  EXPECT_EQ(lc::collect_livery_failures(), failures) << "reading out leaves the list as it was";
  lc::reset_livery_failures();
  EXPECT_TRUE(lc::collect_livery_failures().empty());
}

// Places one livery for the same unit in a module's folder, in Bazar and in the profile, then
// checks that they meet under one key. Keys are the unit folder names in lower case, so "F-16C_50"
// is looked up as "f-16c_50".
TEST(LiveryCatalogue, ScansTheInstallAndProfileFolders) {
  TempDir tmp;
  const fs::path install = tmp.path() / "game", profile = tmp.path() / "profile";
  write(install / "CoreMods/aircraft/F-16C/Liveries/F-16C_50/Blue/description.lua", "name = 'Blue'");
  zipped(install / "Bazar/Liveries/F-16C_50/Grey.zip", "name = 'Grey'");
  // A loose file beside the liveries must become neither a livery nor a failure. The id list and
  // the failure count below would each show it.
  write(install / "Bazar/Liveries/F-16C_50/notes.txt", "not a livery");
  write(install / "Bazar/Liveries/F-16C_50/Broken/description.lua", "name = = 'x'");
  write(profile / "Liveries/F-16C_50/Mine/description.lua", "name = 'Mine'");
  // An empty description still makes a livery, so this one is enough to bring the unit "modjet"
  // into the catalogue.
  write(profile / "Mods/aircraft/ModJet/Liveries/modjet/Red/description.lua", "");
  // The byte E9 would open a three-byte UTF-8 sequence, but a plain "t" follows it, so the text is
  // not valid UTF-8 and the fallback is used. There E9 is é and 80 is the euro sign.
  write(profile / "Liveries/su-25t/Ete/description.lua", "name = '\xE9t\xE9 \x80'");  // code page 1252
  lc::reset_livery_failures();
  lc::Catalogue c = lc::build(install.string(), profile.string());
  std::vector<std::string> ids;
  for (const auto& l : c["f-16c_50"]) ids.push_back(l.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"blue", "grey", "mine"}));
  ASSERT_EQ(c["modjet"].size(), 1u);
  ASSERT_EQ(c["su-25t"].size(), 1u);
  EXPECT_EQ(c["su-25t"][0].name, "\u00e9t\u00e9 \u20ac") << "a text that is no UTF-8 is read in the ANSI code page";
  auto failures = lc::collect_livery_failures();
  // The one failure is Broken. A second one would mean that notes.txt or another of the folders
  // was taken for a bad description.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0]["path"].get<std::string>().find("Broken"), std::string::npos);

  // Without a profile only the install is read.
  EXPECT_FALSE(lc::build(install.string(), "").count("modjet"));
  lc::reset_livery_failures();
}

// Many liveries, some unreadable in each way, read on one thread and on several: the same catalogue, the same
// failures in the same order.
TEST(LiveryCatalogue, ReadingSideBySideGivesWhatOneReadAfterTheOtherGives) {
  TempDir tmp;
  const fs::path install = tmp.path() / "game", profile = tmp.path() / "profile";
  // The order matters, because an id that occurs in several roots counts once, for the first root
  // that holds it.
  const fs::path roots[] = {install / "CoreMods/aircraft/Jet/Liveries", install / "Bazar/Liveries",
                            profile / "Liveries"};
  // Three roots, three units and 40 entries each make 360 entries, enough for several threads to
  // be at work in the same unit.
  for (const fs::path& root : roots)
    for (const char* unit : {"F-16C_50", "su-27", "A-10C"})
      for (int i = 0; i < 40; ++i) {
        const fs::path folder = root / unit / ("L" + std::to_string(i));  // the same ids again in each root
        const std::string n = std::to_string(i);
        // 40 entries over 8 remainders give five of each kind in a unit folder. Remainders 6 and 7
        // share the default branch, so plain good descriptions come ten times.
        switch (i % 8) {
          case 0: write(folder / "description.lua", "name = = " + n); break;          // a syntax error
          case 1: write(folder / "description.lua", "countries = " + n); break;       // a table is wanted
          case 2: write(folder.string() + ".zip", "no archive " + n); break;          // an unreadable archive
          case 3: zipped(folder.string() + ".zip", "name = 'Z" + n + "' order = " + n); break;
          case 4: write(folder / "description.lua", "t = { {1}\n{2} }"); break;      // left out, not listed
          case 5: fs::create_directories(folder); break;                             // no description
          default: write(folder / "description.lua", "name = '" + root.filename().string() + n + "' order = " + n);
        }
      }
  // Empties the failure list before each build, so the pair it returns holds the catalogue and the
  // failures of that run and nothing from the run before.
  auto read = [&](std::size_t threads) {
    lc::reset_livery_failures();
    lc::Catalogue c = lc::build(install.string(), profile.string(), threads);
    return std::make_pair(std::move(c), lc::collect_livery_failures());
  };
  const auto [one, one_failures] = read(1);
  ASSERT_EQ(one.size(), 3u);
  // The kinds that become liveries are remainders 3, 6 and 7, so 3 x 5 = 15. The other two roots
  // repeat the same ids and add nothing.
  ASSERT_EQ(one.at("su-27").size(), 15u) << "three kinds of five each, found first in the first root";
  // Remainders 0, 1 and 2 fail, which is 15 in each unit folder. Failures go by path and not by
  // id, so the three roots count separately: 3 x 3 x 15 = 135.
  EXPECT_EQ(one_failures.size(), 3u * 3u * 15u);
  // 64 threads are more than the 40 entries of one unit folder, so the run where threads outnumber
  // such a folder's work is covered too.
  for (std::size_t threads : {2u, 8u, 64u}) {
    SCOPED_TRACE(threads);
    const auto [many, many_failures] = read(threads);
    // Compares two JSON arrays, so the order of the failures has to match as well as their
    // content.
    EXPECT_EQ(many_failures, one_failures);
    ASSERT_EQ(many.size(), one.size());
    for (const auto& [unit, list] : one) {
      // The sizes must agree before the loop below indexes both lists with the same i.
      ASSERT_EQ(many.at(unit).size(), list.size()) << unit;
      for (std::size_t i = 0; i < list.size(); ++i) {
        // Liveries are paired by position, so a list with the same members in another order fails.
        const lc::Livery &a = list[i], &b = many.at(unit)[i];
        EXPECT_EQ(std::tie(a.id, a.name, a.order, a.countries), std::tie(b.id, b.name, b.order, b.countries));
      }
    }
  }
  lc::reset_livery_failures();
}

// liveries_for keeps the catalogue it has built. A changed environment variable alone does not
// renew it; install_changed does.
TEST(LiveryCatalogue, FollowsTheInstallTheUserStores) {
  TempDir tmp;
  const fs::path one = tmp.path() / "one", two = tmp.path() / "two";
  for (const fs::path& root : {one, two}) fs::create_directories(root / "CoreMods/aircraft");
  write(one / "Bazar/Liveries/a-10c/First/description.lua", "");
  write(two / "Bazar/Liveries/a-10c/Second/description.lua", "");
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", one.string());
  // Points the profile at a folder that does not exist, so liveries of the user running the tests
  // cannot join the counts.
  env.set("DCS_SAVED_GAMES", (tmp.path() / "none").string());
  // Drops a catalogue an earlier test may have left behind, so the first lookup reads the
  // variables just set.
  lc::forget();
  // The folder is "a-10c" and the request "A-10C": the lookup ignores case.
  ASSERT_EQ(lc::liveries_for("A-10C").size(), 1u);
  EXPECT_EQ(lc::liveries_for("A-10C")[0].id, "first");
  env.set("DCS_INSTALL_PATH", two.string());
  EXPECT_EQ(lc::liveries_for("a-10c")[0].id, "first") << "kept until the install path changes";
  wendral::dcs_paths::install_changed();
  EXPECT_EQ(lc::liveries_for("a-10c")[0].id, "second");
  // Without this the kept catalogue would go on describing a temporary folder that is about to go
  // away.
  lc::forget();
}

}  // namespace

namespace {

TEST(LiveryCatalogue, ReadsARealInstall) {
  const fs::path install = fs::path(WENDRAL_SHARED_FIXTURES) / "dcs-install";
  // The shared installation is optional, so a machine without it skips the test and does not fail
  // it.
  if (!fs::is_directory(install)) GTEST_SKIP() << "no shared installation";
  lc::reset_livery_failures();
  lc::Catalogue c = lc::build(install.string(), "");
  EXPECT_FALSE(c.empty());
  // With no failures the list is an empty array and not null, so it is compared with an array.
  EXPECT_EQ(lc::collect_livery_failures(), nlohmann::ordered_json::array()) << "the game's own descriptions read";
  // Checked before the subscript below, which on a map would add a missing unit as an empty list.
  ASSERT_TRUE(c.count("f-86f sabre")) << "the module's Liveries folder, by its unit folder";
  EXPECT_GT(c["f-86f sabre"].size(), 1u);
  lc::reset_livery_failures();
}

}  // namespace
