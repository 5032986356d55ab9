// The game's country list: reading db_countries.lua, the shipped fallback and its reasons, and lookups.
#include <gtest/gtest.h>

#include "env.h"
#include "wendral/install/ed_countries.h"

namespace {

using namespace wendral;
using countries_test::fixture;
using json = nlohmann::ordered_json;

// With no installation to discover, calls that pass no root use the shipped list, which makes the
// expected values the same on each machine.
class Countries : public countries_test::BareMachine {};

TEST(CountriesParse, IndexesFollowCallsNotComments) {
  std::string text =
      "country:add('A', _(\"A\"), \"A\", \"AA\")\ncountry:add('B', _(\"B\"), \"B\", \"BB\")\ncountry:next()\n"
      "country:add('C', _(\"C\"), \"C\", \"CC\")";
  // Ids are not written in the Lua text but counted: A takes 0, B takes 1, country:next() uses up
  // 2 without adding a row, and C gets 3.
  auto list = ed_countries::parse(text);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, 0);
  EXPECT_EQ(list[1].id, 1);
  EXPECT_EQ(list[2].id, 3);
  EXPECT_EQ(list[2].short_name.value_or(""), "CC");

  // The fixture holds a line comment, a long comment, "--" inside a name and inside escaped-quote
  // strings, a double-quoted key (no match, no index) and blanks inside the translation call.
  auto file = ed_countries::countries(fixture("countries/install"));
  std::vector<std::pair<std::int64_t, std::string>> got;
  for (auto& c : file) got.emplace_back(c.id, c.name);
  // Id 2 is absent because the counter moved past it, so an id cannot be used as an index into
  // this list.
  EXPECT_EQ(got, (std::vector<std::pair<std::int64_t, std::string>>{
                     {0, "Alpha"}, {1, "Bravo"}, {3, "Echo"}, {4, "Foxtrot"}, {5, "JTF Blue"}, {6, "Last"}}));
  EXPECT_EQ(file[1].display, "Bravo -- the second");
  EXPECT_EQ(file[0].key.value_or(""), "ALPHA");
  EXPECT_EQ(file[5].display, "Last");
}

TEST(CountriesParse, StripCommentsKeepsStringsAndLineBreaks) {
  // A long comment ends only at a bracket with the same number of equals signs. If none follows,
  // or the opener is malformed, the dashes start a line comment: the rest of that line goes and
  // its line break stays. Inside a string, dashes are text, and a backslash keeps the next quote
  // from closing it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a -- c\nb", "a \nb"},
      {"a --[[ x\ny ]] b", "a  b"},
      {"a --[=[ x ]] ]=] b", "a  b"},
      {"a --[==[ x ]=] ]==]b", "a b"},
      {"a --[[ never closed\nb", "a \nb"},
      {"a --[=[ closed at the wrong level ]]\nb", "a \nb"},
      {"a --[= not long\nb", "a \nb"},
      {"'x\\' -- y' z -- w", "'x\\' -- y' z "},
      {"\"open -- to end", "\"open -- to end"},
      {"'ends in a backslash\\", "'ends in a backslash\\"},
      {"\"a\\\\\" -- b\n", "\"a\\\\\" \n"},
      {"\"--[[ in a string ]]\" x", "\"--[[ in a string ]]\" x"},
      {"'it\\'s' --[[ 'quote' ]] \"q\"", "'it\\'s'  \"q\""},
      {"x = 1 - -2 -- last line", "x = 1 - -2 "},
      {"tail -", "tail -"},
      {"--", ""},
      {"a\n--[[]]b", "a\nb"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ed_countries::strip_comments(text), want) << text;
}

TEST(CountriesParse, CallsAfterCommentsAndNearMisses) {
  // The second line adds no row and moves no index: its first call is commented out, the key "Q"
  // is in double quotes, and neither nextx nor "next ()" with a blank counts as a call. So B takes
  // 1, the real country:next() skips 2, and C gets 3.
  std::string text =
      "country:add('A', _(\"A\"), \"A\", \"AA\") -- country:add('Z', _(\"Z\"), \"Z\", \"ZZ\")\n"
      "--[==[ country:next() ]==] country:add(\"Q\", _(\"Q\"), \"Q\", \"QQ\") country:nextx country:next ()\n"
      "country:country:add( 'B' ,_( \"B b\" ) ,\n \"B\", \"\")country:next()country:add('C', _(\"C\"), \"C\", \"CC\")";
  auto list = ed_countries::parse(text);
  std::vector<std::tuple<std::int64_t, std::string, std::string, std::string>> got;
  // The "?" tells a missing field from an empty one: B's short name is present but empty and must
  // come back as "".
  for (auto& c : list) got.emplace_back(c.id, c.key.value_or("?"), c.display, c.short_name.value_or("?"));
  EXPECT_EQ(got, (std::vector<std::tuple<std::int64_t, std::string, std::string, std::string>>{
                     {0, "A", "A", "AA"}, {1, "B", "B b", ""}, {3, "C", "C", "CC"}}));
}

TEST_F(Countries, ShippedListWithoutAnInstall) {
  auto list = ed_countries::countries();
  ASSERT_FALSE(list.empty());
  // Strictly rising ids also rule out duplicates.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].id, list[i].id);
  for (auto& c : list) {
    EXPECT_NE(c.id, 14);
    // Shipped rows carry no key or short name, unlike rows parsed from the game's file, so callers
    // must allow for both being absent.
    EXPECT_FALSE(c.key);
    EXPECT_FALSE(c.short_name);
  }
  auto un = ed_countries::by_id(82);
  ASSERT_TRUE(un);
  EXPECT_EQ(un->name, "UN");
  EXPECT_EQ(un->display, "United Nations Peacekeepers");
  auto s = ed_countries::source();
  EXPECT_EQ(s.to_json(), (json{{"source", "shipped"}, {"reason", "no_install"}, {"count", list.size()}, {"note", nullptr}}));
}

TEST_F(Countries, SourceReasons) {
  std::string empty_install = tmp.install("empty");
  // The installation is found but has no country file. That gets its own reason, and no note for
  // the user.
  auto missing = ed_countries::source(empty_install);
  EXPECT_EQ(missing.source, "shipped");
  EXPECT_EQ(missing.reason.value_or(""), "file_missing");
  EXPECT_FALSE(missing.note);

  std::string reshaped = tmp.install("reshaped");
  // The file exists but holds no country call, so parsing yields no rows. This is the case that
  // earns a note, and the note must quote this path.
  std::string path = tmp.file("reshaped/Scripts/Database/db_countries.lua", "countries = { 'nothing here' }\n");
  auto unreadable = ed_countries::source(reshaped);
  EXPECT_EQ(unreadable.reason.value_or(""), "file_unreadable");
  EXPECT_EQ(unreadable.count, ed_countries::shipped().size());
  EXPECT_EQ(unreadable.note.value_or(""),
            "DCS's own country list was found at " + path +
                " but could not be read, so wendral is using the list it ships with, taken from DCS 2.9.27.25183. "
                "A country a later DCS update added will be missing until wendral is updated.");

  // Once the game's file is read there is no reason to give, and the count is that of the file's
  // six rows, not of the shipped list.
  auto read = ed_countries::source(fixture("countries/install"));
  EXPECT_EQ(read.to_json(), (json{{"source", "install"}, {"reason", nullptr}, {"count", 6}, {"note", nullptr}}));

  // Discovery through the environment; a variable naming no install counts as none.
  set("DCS_INSTALL_PATH", fixture("countries/install"));
  EXPECT_EQ(ed_countries::source().source, "install");
  // This name comes from the fixture's file, which shows that lookups without a root follow the
  // discovered installation too.
  EXPECT_EQ(ed_countries::dcs_name("joint task force blue"), "JTF Blue");
  set("DCS_INSTALL_PATH", tmp.dir("not-an-install"));
  EXPECT_EQ(ed_countries::source().reason.value_or(""), "no_install");
}

TEST_F(Countries, LookupsByNameAndId) {
  // Names are matched without regard to case or surrounding blanks, by short or long name.
  EXPECT_EQ(ed_countries::by_name("  Un ")->id, 82);
  EXPECT_EQ(ed_countries::by_name("cjtf blue")->id, 80);
  EXPECT_EQ(ed_countries::by_name("UNITED NATIONS PEACEKEEPERS")->name, "UN");
  // 82 is a valid id, but a number is not taken as a name.
  EXPECT_FALSE(ed_countries::by_name(json(82)));
  EXPECT_FALSE(ed_countries::by_name("Atlantis"));

  EXPECT_EQ(ed_countries::by_id(json(82))->name, "UN");
  // Ids may also come as text with blanks around the digits. Text that holds no number, an empty
  // string and null find nothing and do not throw.
  EXPECT_EQ(ed_countries::by_id(json(" 82 "))->name, "UN");
  EXPECT_FALSE(ed_countries::by_id(json("x")));
  EXPECT_FALSE(ed_countries::by_id(json("")));
  EXPECT_FALSE(ed_countries::by_id(14));
  EXPECT_FALSE(ed_countries::by_id(json(nullptr)));

  EXPECT_EQ(ed_countries::dcs_name("Combined Joint Task Forces Red"), "CJTF Red");
  EXPECT_EQ(ed_countries::display_name("cjtf red"), "Combined Joint Task Forces Red");
  // An unknown name is handed back untouched, blanks included, so getting a result does not prove
  // that the country exists.
  EXPECT_EQ(ed_countries::dcs_name(" Atlantis "), " Atlantis ");
  EXPECT_TRUE(ed_countries::ids().count(2));
}

TEST(CountriesRealInstall, EveryCountryResolvesBothWays) {
  std::string root = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";
  // The game's file may not be there, so the test skips itself instead of failing.
  if (!std::filesystem::exists(root + "/Scripts/Database/db_countries.lua")) GTEST_SKIP() << "no real install";
  auto s = ed_countries::source(root);
  ASSERT_EQ(s.source, "install");
  auto list = ed_countries::countries(root);
  ASSERT_GT(list.size(), 80u);
  for (auto& c : list) {
    EXPECT_EQ(ed_countries::by_id(c.id, root)->name, c.name);
    // Display name and short name must each lead back to the same id, which would fail if two
    // countries shared either one.
    EXPECT_EQ(ed_countries::by_name(c.display, root)->id, c.id) << c.display;
    EXPECT_EQ(ed_countries::by_name(c.name, root)->id, c.id) << c.name;
    // The shipped rows agree with the game's file.
    for (auto& shipped : ed_countries::shipped())
      if (shipped.id == c.id) {
        // Names are compared for ids found in both lists, so a country that is only in the game's
        // file does not fail here.
        EXPECT_EQ(shipped.name, c.name) << c.id;
      }
  }
  EXPECT_FALSE(ed_countries::by_id(14, root));
  EXPECT_EQ(ed_countries::by_id(82, root)->name, "UN");
  EXPECT_EQ(ed_countries::by_id(80, root)->display, "Combined Joint Task Forces Blue");
}

}  // namespace
