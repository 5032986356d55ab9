// The new mission's roster: the game's defaults, the user's saved defaults over them, and the fallbacks.
#include <gtest/gtest.h>

#include "env.h"
#include "kestrix/lua_table.h"
#include "wendral/install/ed_countries.h"
#include "wendral/install/ed_default_coalitions.h"
#include "wendral/gamedata/ed_default_coalitions_data.h"

namespace {

using namespace wendral;
using namespace wendral::ed_default_coalitions;
using countries_test::fixture;
using Ids = std::vector<std::int64_t>;

// Adds nothing to BareMachine. The empty class gives the TEST_F cases below, which need tmp and
// set(), the suite name Roster, while the parse and merge tests need no machine at all and use
// plain TEST.
class Roster : public countries_test::BareMachine {};

TEST(RosterParse, KeepsNumbersInFileOrder) {
  // A number is cut towards zero, so 4.0 gives 4 and -1.7 gives -1, not -2. The text and the
  // nested table are skipped, and [9] = 3 lands third because the place in the file counts, not
  // the Lua key.
  auto lists = parse("coalitions = { blue = { 2, 4.0, 'text', [9] = 3 }, red = { -1.7, {} } }");
  EXPECT_EQ(lists["blue"], (Ids{2, 4, 3}));
  EXPECT_EQ(lists["red"], Ids{-1});
  EXPECT_EQ(lists["neutrals"], Ids{});
  // Lua that reads well but holds no coalitions table throws NoCoalitionsTable, also when the name
  // holds a number. Lua that does not parse throws the syntax error instead.
  EXPECT_THROW(parse("other = {}"), NoCoalitionsTable);
  EXPECT_THROW(parse("coalitions = 3"), NoCoalitionsTable);
  EXPECT_THROW(parse("coalitions = {"), kestrix::LuaSyntaxError);
}

TEST(RosterMerge, CasesOfTheEditorsMerge) {
  // These seven ids are the whole world of the cases: in each case the three expected lists
  // together hold 0 to 6 exactly once, so an id may be neither lost nor doubled.
  std::set<std::int64_t> known{0, 1, 2, 3, 4, 5, 6};
  struct Case {
    const char* what;
    SideLists defaults;
    std::optional<SideLists> user;
    Ids blue, red, neutrals;
  };
  std::vector<Case> cases = {
      {"on two sides: first wins; unknown id dropped; repeats once", {{"blue", {2, 2, 9}}, {"red", {2, 0}}}, {},
       {2}, {0}, {1, 3, 4, 5, 6}},
      {"own neutrals first, then the unplaced ascending", {{"blue", {2}}, {"red", {0}}, {"neutrals", {5, 1}}}, {},
       {2}, {0}, {5, 1, 3, 4, 6}},
      {"user moves red to blue: after those that stay blue",
       {{"blue", {2, 3}}, {"red", {0, 4}}},
       SideLists{{"blue", {4}}, {"red", {}}, {"neutrals", {}}},
       {2, 3, 4}, {0}, {1, 5, 6}},
      {"user lists on two sides: the first; unknown id ignored",
       {{"blue", {2}}, {"red", {0}}},
       SideLists{{"blue", {1, 77}}, {"red", {1, 2}}, {"neutrals", {}}},
       {1}, {2, 0}, {3, 4, 5, 6}},
  };
  // The expected orders fit one walk over the default blue, then red, then neutrals, with each id
  // appended to its final side. In the last case 2 is met first, in blue, and moves to red, so red
  // reads 2, 0 although 0 was red from the start.
  for (const Case& c : cases) {
    auto out = merge(c.defaults, c.user, known);
    EXPECT_EQ(out["blue"], c.blue) << c.what;
    EXPECT_EQ(out["red"], c.red) << c.what;
    EXPECT_EQ(out["neutrals"], c.neutrals) << c.what;
  }
}

TEST(RosterShipped, TheGamesDefaultCoalitionsWholeAndInOrder) {
  // Ukraine, Belgium, UK, Germany, Georgia, Denmark, Israel, Spain, Canada, Norway, USA, Turkey, France,
  // The Netherlands, Italy, Australia, Poland, Czech Republic, South Korea, Croatia, Sweden, CJTF Blue.
  const Ids blue = {1, 11, 4, 6, 16, 13, 15, 9, 8, 12, 2, 3, 5, 10, 20, 21, 40, 26, 45, 28, 46, 80};
  // Russia, Abkhazia, South Ossetia, Kazakhstan, Belarus, China, Serbia, Syria, Iran, North Korea, CJTF Red.
  const Ids red = {0, 18, 19, 37, 24, 27, 43, 47, 34, 38, 81};
  EXPECT_EQ(ed_default_coalitions_data::BLUE(), blue);
  EXPECT_EQ(ed_default_coalitions_data::RED(), red);
  EXPECT_EQ(ed_default_coalitions_data::NEUTRALS(), Ids{});
  auto lists = shipped();
  EXPECT_EQ(lists["blue"], blue);
  EXPECT_EQ(lists["red"], red);
  EXPECT_EQ(lists["neutrals"], Ids{});
  lists["blue"].clear();  // a copy: the shipped lists stay whole
  EXPECT_EQ(shipped()["blue"], blue);
}

TEST_F(Roster, ShippedWithoutInstallOrUserFile) {
  auto r = roster();
  EXPECT_EQ(r.blue, ed_default_coalitions_data::BLUE());
  EXPECT_EQ(r.red, ed_default_coalitions_data::RED());
  EXPECT_EQ(r.blue.size(), 22u);
  EXPECT_EQ(r.red.size(), 11u);
  EXPECT_EQ(r.ed, "shipped");
  EXPECT_FALSE(r.user);
  // A set drops repeats. Equality with ids() shows that no country is missing, and the size check
  // after it that none stands on two sides.
  std::set<std::int64_t> all(r.blue.begin(), r.blue.end());
  all.insert(r.red.begin(), r.red.end());
  all.insert(r.neutrals.begin(), r.neutrals.end());
  EXPECT_EQ(all, ed_countries::ids());
  EXPECT_EQ(all.size(), r.blue.size() + r.red.size() + r.neutrals.size());
  EXPECT_TRUE(std::is_sorted(r.neutrals.begin(), r.neutrals.end()));
}

TEST_F(Roster, InstallDefaultsAndTheUserFile) {
  std::string install = fixture("countries/install");
  auto r = roster(install);
  EXPECT_EQ(r.ed, "install");
  EXPECT_EQ(r.blue, (Ids{1, 4}));
  EXPECT_EQ(r.red, (Ids{0}));
  EXPECT_EQ(r.neutrals, (Ids{3, 5, 6}));

  // The profile's file applies when the variable is not set.
  std::string profile = tmp.dir("profile");
  set("DCS_SAVED_GAMES", profile);
  std::string profile_file =
      tmp.file("profile/MissionEditor/default_coalitions.lua", "coalitions = { blue = { 0 }, red = { 5 } }");
  r = roster(install);
  EXPECT_EQ(r.user.value_or(""), profile_file);
  // Country 0 leaves red and joins blue behind 1 and 4, which stay. Country 5 leaves the neutrals
  // and is then alone in red.
  EXPECT_EQ(r.blue, (Ids{1, 4, 0}));
  EXPECT_EQ(r.red, (Ids{5}));
  EXPECT_EQ(r.neutrals, (Ids{3, 6}));

  // The variable decides alone: empty means none, a missing file means none.
  set("DCS_USER_DEFAULT_COALITIONS_FILE", "");
  // The profile's file still exists here, so an empty user shows that a variable set to nothing
  // ends the search and does not fall through to the profile.
  EXPECT_FALSE(roster(install).user);
  set("DCS_USER_DEFAULT_COALITIONS_FILE", tmp.str() + "/no-such-file.lua");
  EXPECT_FALSE(roster(install).user);
  std::string env_file = tmp.file("env.lua", "coalitions = { red = { 1 } }");
  set("DCS_USER_DEFAULT_COALITIONS_FILE", env_file);
  r = roster(install);
  EXPECT_EQ(r.user.value_or(""), env_file);
  // Country 1 moves from blue to red and stands before 0, because the default blue list is walked
  // first.
  EXPECT_EQ(r.blue, (Ids{4}));
  EXPECT_EQ(r.red, (Ids{1, 0}));

  // A user file without a coalitions table is ignored.
  set("DCS_USER_DEFAULT_COALITIONS_FILE", tmp.file("bad.lua", "x = 1"));
  r = roster(install);
  EXPECT_FALSE(r.user);
  // Blue without 0 shows that the profile's file, which would add it, is not tried after the
  // rejected one either.
  EXPECT_EQ(r.blue, (Ids{1, 4}));
}

TEST_F(Roster, ABadInstallFileFallsBackToTheShippedDefaults) {
  std::string install = tmp.install("bad");
  // The brace is never closed, so this is the input on which parse() throws a syntax error.
  // roster() must turn that into the shipped defaults and not let it escape.
  tmp.file("bad/MissionEditor/data/scripts/default_coalitions.lua", "coalitions = {\n");
  auto r = roster(install);
  EXPECT_EQ(r.ed, "shipped");
  EXPECT_EQ(r.blue, ed_default_coalitions_data::BLUE());
}

TEST_F(Roster, RealInstallGivesTheEditorsSides) {
  std::string root = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";
  if (!std::filesystem::exists(root + "/MissionEditor/data/scripts/default_coalitions.lua")) GTEST_SKIP();
  auto r = roster(root);
  EXPECT_EQ(r.ed, "install");
  EXPECT_FALSE(r.user);
  EXPECT_EQ(r.blue, ed_default_coalitions_data::BLUE());
  EXPECT_EQ(r.red, ed_default_coalitions_data::RED());
  std::set<std::int64_t> all(r.neutrals.begin(), r.neutrals.end());
  all.insert(r.blue.begin(), r.blue.end());
  all.insert(r.red.begin(), r.red.end());
  // Compared with the ids for this same install, not with those of ids() without a root.
  EXPECT_EQ(all, ed_countries::ids(root));
}

}  // namespace
