// The editor's temperature range and start-time flag, and the default roster read from an installation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "wendral/install/ed_countries.h"
#include "wendral/install/ed_default_coalitions.h"
#include "wendral/mission/settings/editor_start_time.h"
#include "wendral/mission/settings/editor_temperature.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/open/sessions.h"

namespace fs = std::filesystem;
using namespace wendral;

namespace {

// A blank mission on the named map (on no map for a name no map answers to) at a date and temperature.
kestrix::Mission on(const char* map, int month, int day, kestrix::Value temperature) {
  // The mission is copied from a fresh blank one, so changes made by one test do not reach
  // another.
  kestrix::Mission m = *model_rules::new_mission();
  try {
    m.terrain = kestrix::make_terrain(_resolve_terrain(map));
  } catch (const BadValue&) {
  }
  m.mission->find("date")->table()->set("Month", month);
  m.mission->find("date")->table()->set("Day", day);
  // Written straight into the table without clamping, which lets a test start from a value outside
  // the range, such as 55 in June.
  m.mission->find("weather")->table()->find("season")->table()->set("temperature", temperature);
  return m;
}

// The neighbouring dates pin the edges of a step: Kola changes between 14 and 15 November, and
// Caucasus between 28 February and 1 March. No year is passed, so 29 February must be accepted as
// it is.
TEST(EditorTemperature, RangeIsTheStepInForceOnTheDay) {
  struct Case {
    const char* map;
    int month, day;
    double low, high;
  } cases[] = {
      {"Caucasus", 6, 21, 8.4, 50.0},  {"Caucasus", 2, 28, -12.4, 10.4}, {"Caucasus", 3, 1, -3.1, 23.2},
      {"Kola", 11, 14, -8.0, 18.0},    {"Kola", 11, 15, -31.0, 10.0},    {"Nevada", 8, 3, -1.3, 50.0},
      {"Germany", 7, 1, 0.0, 40.0},    {"SinaiMap", 2, 29, -5.0, 20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.map) + " " + std::to_string(c.month) + "/" + std::to_string(c.day));
    auto r = editor_temperature::_range_for(c.map, c.month, c.day);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, c.low);
    EXPECT_EQ(r->second, c.high);
  }
  // A map without a table gives an empty result, not a default range.
  EXPECT_FALSE(editor_temperature::_range_for("Moon", 1, 1));
}

TEST(EditorTemperature, TypedValuesRoundToTenthsHalfUpAndStayInRange) {
  kestrix::Mission june = on("Caucasus", 6, 21, 20);
  // Halves go towards the warmer side: 12.25 becomes 12.3 here, and below zero -12.25 becomes
  // -12.2, not -12.3.
  EXPECT_EQ(editor_temperature::as_typed(june, 12.25).first, 12.3);
  EXPECT_EQ(editor_temperature::as_typed(june, 60).first, 50.0);
  EXPECT_EQ(editor_temperature::as_typed(june, 5).first, 8.4);
  // With no map there is no range to clamp to, so the calls below show the rounding alone.
  kestrix::Mission nowhere = on("Moon", 6, 21, 20);
  EXPECT_EQ(editor_temperature::as_typed(nowhere, -12.25).first, -12.2);
  EXPECT_EQ(editor_temperature::as_typed(nowhere, 12.24).first, 12.2);
  EXPECT_FALSE(editor_temperature::as_typed(nowhere, 12.26).second);
}

TEST(EditorTemperature, ReclampMovesOnlyWhatIsOutsideTheRange) {
  kestrix::Mission inside = on("Caucasus", 6, 21, 20);
  EXPECT_FALSE(editor_temperature::reclamp(inside));
  // The 20 was stored as an integer. Finding it still one shows that a value inside the range is
  // not written back as a real.
  EXPECT_TRUE(inside.mission->find("weather")->table()->find("season")->table()->find("temperature")->is_integer());
  kestrix::Mission hot = on("Caucasus", 6, 21, 55);
  auto moved = editor_temperature::reclamp(hot);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved->old_value.if_integer(), 55);
  EXPECT_EQ(moved->new_value, 50.0);
  // The 20 that is fine in June lies above the January limit, so it comes down to 10.4.
  kestrix::Mission january = on("Caucasus", 1, 10, 20);
  ASSERT_TRUE(editor_temperature::reclamp(january));
  EXPECT_EQ(*january.mission->find("weather")->table()->find("season")->table()->find("temperature")->if_real(), 10.4);
}

TEST(EditorStartTime, FlagFollowsTheFileAndIsWrittenOnlyWhenRecorded) {
  // A missing flag counts as true. Zero and the empty string count as false here, although Lua
  // itself treats both as true.
  const std::pair<kestrix::Value, bool> stored[] = {
      {kestrix::Value(), true}, {false, false}, {true, true}, {0, false}, {"", false}, {"x", true}};
  for (const auto& [value, expected] : stored) {
    auto file = kestrix::Table::make();
    auto weather = kestrix::Table::make();
    weather->set("qnh", 760);
    // For the nil case the key is left out altogether, as in a file that never had it.
    if (!value.is_nil()) weather->set("modifiedTime", value);
    file->set("weather", weather);
    kestrix::Mission m;
    editor_start_time::remember_file_flag(m, file.get());
    EXPECT_EQ(editor_start_time::modified_time(m), expected);
    auto out = file->clone();
    // Whatever type was stored, a boolean is written: "x" comes back as true and 0 as false.
    editor_start_time::write(m, *out);
    EXPECT_EQ(*out->find("weather")->table()->find("modifiedTime")->if_boolean(), expected);
  }
  // The flag was never remembered for this mission, so writing must leave the weather table empty.
  kestrix::Mission unrecorded;
  auto out = kestrix::Table::make();
  out->set("weather", kestrix::Table::make());
  editor_start_time::write(unrecorded, *out);
  EXPECT_TRUE(out->find("weather")->table()->empty());
  EXPECT_EQ(editor_start_time::DEFAULT_TIME_BY_MONTH().at(11), 36000);
  EXPECT_EQ(editor_start_time::DEFAULT_TIME_BY_MONTH().at(6), 28800);
}

TEST(DefaultRoster, MergeKeepsTheEditorsSideOrder) {
  ed_default_coalitions::SideLists defaults = {{"blue", {2, 4, 2}}, {"red", {0, 4, 99}}, {"neutrals", {7}}};
  ed_default_coalitions::SideLists user = {{"blue", {0}}, {"red", {0}}, {"neutrals", {}}};
  // The last argument lists the countries that exist. The doubled 2 is kept once, and 4 goes to
  // blue, which comes before red. The user's lists put 0 in both and blue wins again, also over
  // the default red. 99 does not exist and is dropped, and 5, which no list names, goes to the
  // neutrals.
  auto merged = ed_default_coalitions::merge(defaults, user, {0, 2, 4, 5, 7});
  EXPECT_EQ(merged["blue"], (std::vector<std::int64_t>{2, 4, 0}));
  EXPECT_EQ(merged["red"], (std::vector<std::int64_t>{}));
  EXPECT_EQ(merged["neutrals"], (std::vector<std::int64_t>{7, 5}));
  // Numbers are taken with or without a list position and 4.0 counts as 4, while the text entry is
  // skipped.
  auto parsed = ed_default_coalitions::parse("coalitions = { blue = { 2, 4.0, 'x', [9] = 3 } }");
  EXPECT_EQ(parsed["blue"], (std::vector<std::int64_t>{2, 4, 3}));
  EXPECT_THROW(ed_default_coalitions::parse("x = 1"), std::runtime_error);
}

TEST(DefaultRoster, CountryCallsTakeIdsInFileOrder) {
  // Ids count from 0, and next uses one up without adding a country, so the third entry gets 3.
  // Calls in line or block comments must not count, yet the dashes inside the quoted "B--eta" do
  // not start a comment.
  auto list = ed_countries::parse(
      "country:add('A', _(\"Alpha\"), \"Alpha\", \"A\")\n-- country:add('Z', _(\"Zed\"), \"Zed\", \"Z\")\n"
      "country:add('B', _(\"B--eta\"), \"Beta\", \"B\")\ncountry:next()\n--[==[ country:next() ]==]\n"
      "country:add('C', _(\"Gamma\"), \"G\", \"C\")");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].display, "B--eta");
  EXPECT_EQ(list[2].id, 3);
  EXPECT_EQ(list[2].name, "G");
}

TEST(DefaultRoster, AnInstallationGivesEveryCountryASide) {
  fs::path install = fs::path(WENDRAL_SHARED_FIXTURES) / "dcs-install";
  if (!fs::is_directory(install)) GTEST_SKIP() << "no shared installation";
  ::setenv("DCS_INSTALL_PATH", install.c_str(), 1);
  ::setenv("DCS_USER_DEFAULT_COALITIONS_FILE", "", 1);
  // Both reads must happen while the environment variables are set, since they are removed again
  // before the checks.
  auto r = ed_default_coalitions::roster();
  auto countries = ed_countries::countries();
  ::unsetenv("DCS_INSTALL_PATH");
  ::unsetenv("DCS_USER_DEFAULT_COALITIONS_FILE");
  EXPECT_EQ(r.ed, "install");
  // The totals match only if no country is left out or placed on two sides.
  EXPECT_EQ(r.blue.size() + r.red.size() + r.neutrals.size(), countries.size());
  // Guards against the sum above passing because both counts are zero.
  EXPECT_GT(countries.size(), 50u);
  EXPECT_EQ(r.red.front(), 0);
}

}  // namespace
