// Tests of set_start_time and set_weather through the server: the editor's rules, refusals and the save.
#include <gtest/gtest.h>

#include "../dcs/dcs_env.h"
#include "support.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/mission/settings/editor_start_time.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/settings/editor_temperature.h"
#include "wendral/text/pyfmt.h"

namespace {

using namespace write_test;

// A new Caucasus mission starting on the given date at 12:34:56, with the start-time flag as given.
std::string mission_at(Server& s, int year, int month, int day, bool hand_set) {
  // The session stays in the pool, so the edits made here through these references reach the
  // mission that later tool calls find by the returned id.
  wendral::Session& session = s.pool().new_mission("Caucasus");
  kestrix::Mission& m = *session.mission;
  auto date = kestrix::Table::make();
  date->set("Day", kestrix::Value(day));
  date->set("Year", kestrix::Value(year));
  date->set("Month", kestrix::Value(month));
  m.mission->set("date", kestrix::Value(date));
  // This is the second of the day at `date`: 43200 + 2040 + 56 = 45296. The odd minute and second
  // let a test tell a part of the time that was kept from one that was reset to zero.
  m.mission->set("start_time", kestrix::Value(12 * 3600 + 34 * 60 + 56));
  wendral::editor_start_time::set_modified_time(m, hand_set);
  // Cleared last, after the direct edits, so that a session found unsaved later was marked by the
  // tool call under test and not by this set-up.
  session.dirty = false;
  return session.session_id;
}

// Each case runs on its own server and on a fresh mission at 2024-06-15T12:34:56, so no case sees
// the date or the flag another one left. Four things are compared: the start in the reply, the
// flag, the first note and the unsaved mark.
TEST(SetStartTime, ResolvesTheStartAsTheEditorsDatePanelDoes) {
  struct Case {
    json args;
    bool hand_set;
    const char* start;
    const char* note;  // the first note's time, or empty for none
  };
  // An hour without minute and second zeroes both (06:00:00), while a minute or a second alone
  // replaces just its own part (12:30:56, 12:34:05). A new month moves the time only if the flag
  // is false and no hour is passed. Month 6 is the month already set and the 2023 case keeps it
  // too, so neither moves the time.
  const Case cases[] = {
      {{{"hour", 6}}, false, "2024-06-15T06:00:00", ""},
      {{{"minute", 30}}, false, "2024-06-15T12:30:56", ""},
      {{{"second", 5}}, false, "2024-06-15T12:34:05", ""},
      {{{"month", 8}}, false, "2024-08-15T08:00:00", "08:00"},
      {{{"month", 11}}, false, "2024-11-15T10:00:00", "10:00"},
      {{{"month", 8}}, true, "2024-08-15T12:34:56", ""},
      {{{"month", 8}, {"hour", 14}}, false, "2024-08-15T14:00:00", ""},
      {{{"month", 6}}, false, "2024-06-15T12:34:56", ""},
      {{{"year", 2023}, {"day", 1}}, false, "2023-06-01T12:34:56", ""},
  };
  for (const Case& c : cases) {
    Server s;
    std::string id = mission_at(s, 2024, 6, 15, c.hand_set);
    // A copy, because the mission id is added to it; the case's own arguments stay as they were
    // for the failure messages and for the `contains` checks below.
    json args = c.args;
    args["mission_id"] = id;
    Call r = s.call("set_start_time", args);
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["start_time"], c.start) << c.args.dump();
    // Naming a part of the time counts as setting it by hand, so the flag must then be true. A
    // month alone may move the time yet leaves the flag false: the month 8 case ends at 08:00 and
    // is still open to the next month's move.
    bool time_asked = c.args.contains("hour") || c.args.contains("minute") || c.args.contains("second");
    EXPECT_EQ(wendral::editor_start_time::modified_time(*s.session(id).mission), c.hand_set || time_asked);
    // The reply has no `notes` key when there is nothing to say, so its absence is read as an
    // empty first note.
    std::string first = r.reply.contains("notes") ? r.reply["notes"][0].get<std::string>() : "";
    // A moved time must be told in the first note, word for word. Without a move the first note
    // may be about something else, so only the opening words are ruled out.
    if (*c.note)
      EXPECT_EQ(first, std::string("The start time moved to ") + c.note +
                           " because the month changed and the time had not been set -- as the Mission Editor does "
                           "(10:00 October-April, 08:00 May-September). Pass hour to set another.");
    else
      EXPECT_EQ(first.rfind("The start time moved", 0), std::string::npos) << first;
    // The mark is expected for each case, also for month 6, where the start comes out exactly as
    // it was.
    EXPECT_TRUE(s.session(id).dirty);
  }
}

// A day carried over from the old date is cut to the new month's last day: 31 January with month 2
// gives the 29th in 2024 and the 28th in 2023, so the year of the same call counts. The flag is
// set by hand here, otherwise the month change would also move 12:34:56 to 10:00.
TEST(SetStartTime, TheDayFollowsTheMonthsEnd) {
  for (auto [year, expected] : {std::pair{2024, "2024-02-29T12:34:56"}, std::pair{2023, "2023-02-28T12:34:56"}}) {
    Server s;
    std::string id = mission_at(s, 2024, 1, 31, true);
    Call r = s.call("set_start_time", {{"mission_id", id}, {"month", 2}, {"year", year}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["start_time"], expected);
  }
}

// A day that is passed in the call is refused when the month lacks it, unlike a carried-over day,
// which is cut. The refusal must come before any part of the call is applied.
TEST(SetStartTime, RefusalsChangeNothing) {
  struct Case {
    json args;
    const char* contains;
  };
  // The first case joins a bad day with a valid month and hour, so a change applied piece by piece
  // would show up as month 4 or hour 9 below. An hour of 1.5 is refused and not cut to 1.
  const Case cases[] = {
      {{{"day", 31}, {"month", 4}, {"hour", 9}}, "day 31 is out of range for the month"},
      {{{"day", 29}, {"month", 2}, {"year", 2023}}, "day 29 is out of range for the month"},
      {{{"hour", 24}}, "hour"},
      {{{"month", 13}}, "month"},
      {{{"hour", 1.5}}, "hour"},
  };
  for (const Case& c : cases) {
    Server s;
    std::string id = mission_at(s, 2024, 6, 15, false);
    json args = c.args;
    args["mission_id"] = id;
    Call r = s.call("set_start_time", args);
    ASSERT_TRUE(r.refused) << c.args.dump();
    EXPECT_NE(r.text.find(c.contains), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("Nothing was changed."), std::string::npos) << r.text;
    const kestrix::Mission& m = *s.session(id).mission;
    EXPECT_FALSE(s.session(id).dirty);
    // The first case names an hour, which would set the flag in an accepted call; a refused one
    // must leave it false.
    EXPECT_FALSE(wendral::editor_start_time::modified_time(m));
    EXPECT_EQ(m.start_time().time->month, 6);
    EXPECT_EQ(m.start_time().time->hour, 12);
  }
}

// Only the hour is given, so the minute is zero in the reply, and it must still be zero in the
// date read back from the saved file.
TEST(SetStartTime, OnAFixtureTheNewStartSurvivesASave) {
  SKIP_WITHOUT_FIXTURE("linked-trigger-zone.miz");
  Server s;
  std::string id = s.open("linked-trigger-zone.miz");
  Call r = s.call("set_start_time", {{"mission_id", id}, {"year", 2020}, {"month", 1}, {"day", 2}, {"hour", 5}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["start_time"], "2020-01-02T05:00:00");
  std::string again = s.save_and_reopen(id);
  auto t = s.session(again).mission->start_time().time;
  ASSERT_TRUE(t);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  // Comparing whole vectors shows the full date and time on a failure.
  EXPECT_EQ((std::vector<int>{t->year, t->month, t->day, t->hour, t->minute}), (std::vector<int>{2020, 1, 2, 5, 0}));
}

// Looks up a value below the mission's weather table, in the live session and not in a saved file.
// The answer is null as soon as a step is missing or a value on the way is not a table.
const kestrix::Value* weather(Server& s, const std::string& id, std::initializer_list<kestrix::Key> path) {
  std::vector<kestrix::Key> full = {"weather"};
  full.insert(full.end(), path.begin(), path.end());
  const kestrix::Value* v = s.session(id).mission->mission->find("weather");
  // Starts at 1 because the first key, "weather", was used for the lookup above. The loop
  // condition ends the walk once `v` is null.
  for (std::size_t i = 1; i < full.size() && v; ++i) v = v->table() ? v->table()->find(full[i]) : nullptr;
  return v;
}

// The tree keeps integers and reals as separate kinds; both become a double here so that 300 and
// 300.0 compare alike. The value must exist and be a number, as nothing here handles another case;
// `number_at` further down does.
double number(const kestrix::Value* v) { return v->if_integer() ? double(*v->if_integer()) : *v->if_real(); }

// The steps share one session and build on each other: the fog of the first call is what the dust
// call runs into, and the dust that replaces it is what the density calls work on. Their order
// must stay.
TEST(SetWeather, FieldsWindsFogAndDustFollowTheEditorsRules) {
  SKIP_WITHOUT_FIXTURE("linked-trigger-zone.miz");
  Server s;
  std::string id = s.open("linked-trigger-zone.miz");
  Call r = s.call("set_weather", {{"mission_id", id}, {"wind_ground_dir", 360}, {"wind_2000_dir", 90},
                                  {"wind_8000_speed_ms", 12.5}, {"visibility_m", 5000}, {"fog", true},
                                  {"fog_visibility_m", 800}});
  ASSERT_FALSE(r.refused) << r.text;
  // A direction of 360 is taken as 0, so the same heading has one stored form.
  EXPECT_EQ(r.reply["wind_ground_dir"], 0);
  EXPECT_EQ(r.reply["wind_8000_ms"], 12.5);
  EXPECT_EQ(r.reply["visibility_m"], 5000);
  EXPECT_EQ(r.reply["fog"], true);
  EXPECT_EQ(r.reply["fog_visibility_m"], 800);
  // No thickness was passed: switching the fog on sets it to 200, even when the visibility is
  // given by the caller.
  EXPECT_EQ(number(weather(s, id, {"fog", "thickness"})), 200);
  EXPECT_EQ(number(weather(s, id, {"wind", "at2000", "dir"})), 90);

  // Fog already on keeps its values; dust with fog is refused; fog off with dust swaps them.
  Call again = s.call("set_weather", {{"mission_id", id}, {"fog", true}});
  // Fog is already on, so the repeated `fog=true` must not bring back the visibility of freshly
  // switched-on fog, which is 100000 in the cases further down.
  EXPECT_EQ(again.reply["fog_visibility_m"], 800);
  Call both = s.call("set_weather", {{"mission_id", id}, {"dust", true}});
  ASSERT_TRUE(both.refused);
  EXPECT_EQ(both.text,
            "Dust cannot be switched on while the mission has fog -- the Mission Editor does not allow both. Nothing "
            "was changed. Pass fog=false with dust=true to replace the fog with dust.");
  // Both switches in one call are accepted in the very state in which dust alone was just refused,
  // so the fog's end must be taken into account before dust and fog are held against each other.
  Call swap = s.call("set_weather", {{"mission_id", id}, {"dust", true}, {"fog", false}});
  ASSERT_FALSE(swap.refused) << swap.text;
  EXPECT_EQ(swap.reply["fog"], false);
  EXPECT_EQ(swap.reply["fog_visibility_m"], nullptr);
  EXPECT_EQ(swap.reply["dust"], true);
  // Dust switched on without a density gets 300. The next two calls set 1000 and pass `dust=true`
  // again, which must keep the 1000; switching it off writes 0.
  EXPECT_EQ(number(weather(s, id, {"dust_density"})), 300);
  s.call("set_weather", {{"mission_id", id}, {"dust_density", 1000}});
  s.call("set_weather", {{"mission_id", id}, {"dust", true}});
  EXPECT_EQ(number(weather(s, id, {"dust_density"})), 1000);
  s.call("set_weather", {{"mission_id", id}, {"dust", false}});
  EXPECT_EQ(number(weather(s, id, {"dust_density"})), 0);

  std::string reopened = s.save_and_reopen(id);
  // With no field but the mission id, the call serves as a way to read the weather summary of the
  // reopened file.
  Call summary = s.call("set_weather", {{"mission_id", reopened}});
  EXPECT_EQ(summary.reply["wind_ground_dir"], 0);
  EXPECT_EQ(summary.reply["visibility_m"], 5000);
  EXPECT_EQ(summary.reply["fog"], false);
  EXPECT_TRUE(s.session(reopened).dirty);  // a call without fields still marks the session unsaved
}

// The first call rounds 21.04 to 21.0. The second goes above the range's upper end and is not
// refused: it succeeds with the upper end itself as the value, and a note says so.
TEST(SetWeather, TheTemperatureIsTakenToATenthAndHeldToTheEditorsRange) {
  SKIP_WITHOUT_FIXTURE("linked-trigger-zone.miz");
  Server s;
  std::string id = s.open("linked-trigger-zone.miz");
  EXPECT_EQ(s.call("set_weather", {{"mission_id", id}, {"temperature_c", 21.04}}).reply["temperature_c"], 21.0);
  auto range = wendral::editor_temperature::editor_range(*s.session(id).mission);
  // The range is optional, as a map and date may have none; the rest of the test needs its upper
  // end, so it is skipped then.
  if (!range) GTEST_SKIP() << "no editor range for this map and date";
  const double high = range->second;
  Call r = s.call("set_weather", {{"mission_id", id}, {"temperature_c", high + 5}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["temperature_c"].get<double>(), high);
  ASSERT_TRUE(r.reply.contains("notes"));
  // `rfind(text, 0)` returning 0 means that the note begins with the text. Just the opening is
  // compared here; the whole note is compared in a later test.
  EXPECT_EQ(r.reply["notes"][0].get<std::string>().rfind("temperature_c " + wendral::pyfmt::format_g(high + 5) +
                                                              " is outside the Mission Editor's range for this map",
                                                          0),
            0u)
      << r.reply["notes"][0];
}

TEST(SetWeather, APresetIsRefusedNamingWhatIsMissing) {
  SKIP_WITHOUT_FIXTURE("linked-trigger-zone.miz");
  dcs_test::ScopedEnv env;
  dcs_test::TempDir empty;
  struct Case {
    std::string install;
    const char* preset;
    const char* contains;
  };
  const std::string fixture_install = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";
  // The first case points at an empty folder and expects the missing scripts folder to be named.
  // The other two use the fixture install: an unknown name is answered with the presets that
  // exist, and "Clear" with the remark about this tool's former own preset.
  for (const Case& c : {Case{empty.str(), "Summer. Rain", "MissionEditor/data/scripts/weather"},
                        Case{fixture_install, "summer. rain",
                             "'summer. rain' is not one of DCS's weather presets. Nothing was changed. The presets "
                             "are: 'DEFAULT WEATHER', 'Autumn, Clear sky', 'Autumn, Heavy rain', "},
                        Case{fixture_install, "Clear", "-- it was one of this tool's own until 0.9.14"}}) {
    // Skips the cases of the fixture install when it is absent, while the case of the empty folder
    // still runs.
    if (!std::filesystem::exists(c.install)) continue;
    env.set("DCS_INSTALL_PATH", c.install);
    // Called after the variable is set and before the server is built and the tool called, so that
    // the new path is in force for this case.
    wendral::dcs_paths::install_changed();
    Server s;
    std::string id = s.open("linked-trigger-zone.miz");
    // The valid visibility travels with the refused preset on purpose: finding 900 in the tree
    // afterwards would mean the call was partly applied.
    Call r = s.call("set_weather", {{"mission_id", id}, {"preset", c.preset}, {"visibility_m", 900}});
    ASSERT_TRUE(r.refused);
    EXPECT_NE(r.text.find(c.contains), std::string::npos) << r.text;
    EXPECT_FALSE(s.session(id).dirty);
    EXPECT_NE(number(weather(s, id, {"visibility", "distance"})), 900);
  }
}

}  // namespace

namespace {

// A new Caucasus mission whose start was never set by hand, its saved state clean.
std::string new_mission(Server& s) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  session.dirty = false;
  return session.session_id;
}

// Unlike `number`, this takes a missing path or a value that is not a number as an empty answer,
// so a comparison fails with a message, and a test can also expect a value to be absent.
std::optional<double> number_at(const kestrix::TableRef& root, std::initializer_list<kestrix::Key> path) {
  const kestrix::Value* v = at(root, path);
  if (!v) return std::nullopt;
  if (auto i = v->if_integer()) return static_cast<double>(*i);
  if (auto d = v->if_real()) return *d;
  return std::nullopt;
}

// The same call is checked against two stored forms. In one, `start_time` is 18429 and `date`
// holds the day; in the other, `start_time` alone carries both, as 3137 * 86400 + 18429 =
// 271055229.
TEST(SetStartTime, WritesTheMapsLocalTimeInTheFormOfTheFilesVersionAndTheSaveKeepsIt) {
  // 2011-06-01 to 2020-01-02 is 3137 days; 05:07:09 is 18429 s.
  const double since_2011 = 3137.0 * 86400 + 18429;
  struct Case {
    const char* fixture;  // empty: a new mission
    bool day_and_second;  // start_time is the second of the day at `date` (else seconds from 1 June 2011)
  };
  for (const Case& c : {Case{"", true}, Case{"linked-trigger-zone.miz", true}, Case{"Forestry_Operations.miz", false}}) {
    // The new mission has an empty fixture name and passes this check; a fixture that is not there
    // drops its own case without skipping the others.
    if (*c.fixture && !std::filesystem::exists(fixture(c.fixture))) continue;
    Server s;
    std::string id = *c.fixture ? s.open(c.fixture) : new_mission(s);
    Call r = s.call("set_start_time", {{"mission_id", id}, {"year", 2020}, {"month", 1}, {"day", 2}, {"hour", 5},
                                       {"minute", 7}, {"second", 9}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["start_time"], "2020-01-02T05:07:09") << c.fixture;
    const kestrix::TableRef& m = s.session(id).mission->mission;
    if (c.day_and_second) {
      EXPECT_EQ(number_at(m, {"start_time"}), 18429.0) << c.fixture;
      EXPECT_EQ(number_at(m, {"date", "Year"}), 2020.0);
      EXPECT_EQ(number_at(m, {"date", "Month"}), 1.0);
      EXPECT_EQ(number_at(m, {"date", "Day"}), 2.0);
    } else {
      EXPECT_EQ(number_at(m, {"start_time"}), since_2011) << c.fixture;
    }
    std::string again = s.save_and_reopen(id);
    // A call without fields reads the start back through the reopened file, so both stored forms
    // must lead to the same text.
    EXPECT_EQ(s.call("set_start_time", {{"mission_id", again}}).reply["start_time"], "2020-01-02T05:07:09")
        << c.fixture;
    // The hour given before the save set the flag, and the flag must come back from the file as
    // true.
    EXPECT_TRUE(wendral::editor_start_time::modified_time(*s.session(again).mission)) << c.fixture;
  }
}

// The refused call names an hour, which would have set the flag had it been applied. After the
// save the flag must read false, so that a month alone still moves the time.
TEST(SetStartTime, AFlagLeftFalseIsSavedAndStillMovesTheTimeAfterReopening) {
  Server s;
  std::string id = new_mission(s);
  Call refused = s.call("set_start_time", {{"mission_id", id}, {"day", 31}, {"month", 4}, {"hour", 9}});
  ASSERT_TRUE(refused.refused);
  std::string again = s.save_and_reopen(id);
  EXPECT_FALSE(wendral::editor_start_time::modified_time(*s.session(again).mission));
  Call r = s.call("set_start_time", {{"mission_id", again}, {"month", 11}});
  ASSERT_FALSE(r.refused) << r.text;
  // The first ten characters are the date, which this test does not fix; the rest is the time,
  // 10:00 for November.
  EXPECT_EQ(r.reply["start_time"].get<std::string>().substr(10), "T10:00:00");
  ASSERT_TRUE(r.reply.contains("notes"));
}

// A flag that is absent from an opened file acts like one set by hand: the month changes and 03:00
// stays, where a flag of false would give 10:00 for November.
TEST(SetStartTime, AnOpenedFileWithoutTheFlagKeepsItsTimeOnAMonthChange) {
  SKIP_WITHOUT_FIXTURE("LUNA.miz");  // no modifiedTime in its weather; starts 2018-09-25T03:00:00
  Server s;
  std::string id = s.open("LUNA.miz");
  Call r = s.call("set_start_time", {{"mission_id", id}, {"month", 11}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["start_time"], "2018-11-25T03:00:00");
  EXPECT_FALSE(r.reply.contains("notes") &&
               r.reply["notes"][0].get<std::string>().rfind("The start time moved", 0) == 0);
}

TEST(SetStartTime, ACallWithoutParametersPullsTheTemperatureIntoTheEditorsRange) {
  Server s;
  std::string id = new_mission(s);
  kestrix::Mission& m = *s.session(id).mission;
  auto range = wendral::editor_temperature::editor_range(m);
  if (!range) GTEST_SKIP() << "no editor range for this map and date";
  // The plain call comes first to show that the new mission's temperature already lies in the
  // range. The note expected further down can then come only from the value written in between.
  Call plain = s.call("set_start_time", {{"mission_id", id}});
  EXPECT_FALSE(plain.reply.contains("notes")) << plain.reply.dump();

  // Written straight into the tree, because `set_weather` would hold 60.5 to the range before it
  // was stored.
  at(m.mission, {"weather", "season"})->table()->set("temperature", kestrix::Value(60.5));
  Call r = s.call("set_start_time", {{"mission_id", id}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["start_time"], plain.reply["start_time"]);
  ASSERT_TRUE(r.reply.contains("notes"));
  ASSERT_EQ(r.reply["notes"].size(), 1u);
  const std::string hi = wendral::pyfmt::format_g(range->second, 6);
  EXPECT_EQ(r.reply["notes"][0], "The temperature was 60.5 C, outside the Mission Editor's range for this map on the "
                                 "new date (" + wendral::pyfmt::format_g(range->first, 6) + " to " + hi +
                                 " C), so it was set to " + hi + " C, as the editor does when the date changes.");
  // The tree must hold the exact end of the range, not the formatted text of the note.
  EXPECT_EQ(number_at(m.mission, {"weather", "season", "temperature"}), range->second);
  EXPECT_TRUE(s.session(id).dirty);
}

TEST(SetWeather, FogSwitchedOnByHandTakesTheEditorsManualFogAndTheSaveKeepsIt) {
  struct Case {
    json args;
    bool fog;
    json shown_visibility;
    double visibility, thickness;  // the weather's fog table afterwards
  };
  // Fog switched on without a visibility gets 100000, and a thickness of 200 either way. In the
  // third case the visibility is stored though fog was not asked for: the thickness stays 0, and
  // the reply shows fog false with a null visibility.
  const Case cases[] = {
      {{{"fog", true}}, true, 100000, 100000, 200},
      {{{"fog", true}, {"fog_visibility_m", 800}}, true, 800, 800, 200},
      {{{"fog_visibility_m", 800}}, false, nullptr, 800, 0},
  };
  for (const Case& c : cases) {
    Server s;
    std::string id = new_mission(s);
    json args = c.args;
    args["mission_id"] = id;
    Call r = s.call("set_weather", args);
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["fog"], c.fog) << c.args.dump();
    EXPECT_EQ(r.reply["fog_visibility_m"], c.shown_visibility) << c.args.dump();
    const kestrix::TableRef& m = s.session(id).mission->mission;
    EXPECT_EQ(number_at(m, {"weather", "fog", "visibility"}), c.visibility);
    EXPECT_EQ(number_at(m, {"weather", "fog", "thickness"}), c.thickness);
    // A mission of version 23 is saved with its fog in the editor's fog2 record.
    const kestrix::TableRef saved = wendral::model_rules::mission_table(*s.session(id).mission);
    // `mission_table` builds the table a save writes, so the record is checked there and not in
    // the live tree. Without fog the mode must be absent, which `number_at` answers as an empty
    // optional.
    EXPECT_EQ(number_at(saved, {"weather", "fog2", "mode"}), c.fog ? std::optional<double>(4) : std::nullopt);
    if (c.fog) {
      EXPECT_EQ(number_at(saved, {"weather", "fog2", "manual", 1, "visibility"}), c.visibility);
      EXPECT_EQ(number_at(saved, {"weather", "fog2", "manual", 1, "thickness"}), c.thickness);
    }
    std::string again = s.save_and_reopen(id);
    Call reread = s.call("set_weather", {{"mission_id", again}});
    EXPECT_EQ(reread.reply["fog"], c.fog) << c.args.dump();
    EXPECT_EQ(reread.reply["fog_visibility_m"], c.shown_visibility) << c.args.dump();
  }
}

// The two directions differ: dust over fog is refused, but fog over dust is accepted, switches the
// dust off by writing density 0 and says so in a note.
TEST(SetWeather, FogSwitchedOnOverDustSwitchesTheDustOff) {
  Server s;
  std::string id = new_mission(s);
  ASSERT_FALSE(s.call("set_weather", {{"mission_id", id}, {"dust", true}, {"dust_density", 2000}}).refused);
  Call r = s.call("set_weather", {{"mission_id", id}, {"fog", true}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["notes"], json::array({"The dust was switched off because the mission now has fog -- the Mission "
                                           "Editor does not allow both."}));
  EXPECT_EQ(r.reply["dust"], false);
  EXPECT_EQ(r.reply["fog"], true);
  EXPECT_EQ(number_at(s.session(id).mission->mission, {"weather", "dust_density"}), 0.0);
}

TEST(SetWeather, SingleFieldsAreHeldAndSurviveASave) {
  Server s;
  std::string id = new_mission(s);
  // Zero is a real value here for the wind speed at 2000 and the direction at 8000, and must not
  // be taken as a missing argument. 360 becomes 0 and 21.26 becomes 21.3.
  Call r = s.call("set_weather", {{"mission_id", id}, {"visibility_m", 12000}, {"wind_ground_speed_ms", 3.5},
                                  {"wind_ground_dir", 360}, {"wind_2000_speed_ms", 0}, {"wind_2000_dir", 270},
                                  {"wind_8000_speed_ms", 50}, {"wind_8000_dir", 0}, {"temperature_c", 21.26},
                                  {"dust", true}});
  ASSERT_FALSE(r.refused) << r.text;
  // These are the reply's keys, which differ from the argument names: `wind_ground_speed_ms` is
  // answered as `wind_ground_ms`. The same list is used again after the save.
  const json expected = {{"visibility_m", 12000}, {"wind_ground_ms", 3.5}, {"wind_ground_dir", 0},
                         {"wind_2000_ms", 0},     {"wind_8000_ms", 50},   {"temperature_c", 21.3}};
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(r.reply[key], value) << key;
  // No note means that no given value was held to a range and nothing else was switched off.
  EXPECT_FALSE(r.reply.contains("notes"));
  EXPECT_EQ(r.reply["dust"], true);
  const kestrix::TableRef& m = s.session(id).mission->mission;
  EXPECT_EQ(number_at(m, {"weather", "dust_density"}), 300.0);
  // The direction at 2000 is not in the list above, so it is read from the tree, here and after
  // reopening.
  EXPECT_EQ(number_at(m, {"weather", "wind", "at2000", "dir"}), 270.0);

  std::string again = s.save_and_reopen(id);
  Call reread = s.call("set_weather", {{"mission_id", again}});
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(reread.reply[key], value) << key;
  EXPECT_EQ(reread.reply["dust"], true);
  EXPECT_EQ(number_at(s.session(again).mission->mission, {"weather", "dust_density"}), 300.0);
  EXPECT_EQ(number_at(s.session(again).mission->mission, {"weather", "wind", "at2000", "dir"}), 270.0);
}

TEST(SetWeather, ATemperatureOutsideTheRangeIsHeldWithTheNote) {
  Server s;
  std::string id = new_mission(s);
  auto range = wendral::editor_temperature::editor_range(*s.session(id).mission);
  if (!range) GTEST_SKIP() << "no editor range for this map and date";
  // One value above the upper end and one below the lower end, in the same session. The range is
  // read once, since neither call changes the map or the date it depends on.
  for (double given : {range->second + 5.25, range->first - 7}) {
    const double held = given > range->second ? range->second : range->first;
    Call r = s.call("set_weather", {{"mission_id", id}, {"temperature_c", given}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["temperature_c"].get<double>(), held);
    using wendral::pyfmt::format_g;
    // The whole array is compared, so this must be the only note. It gives the value asked for,
    // both ends of the range and the end that was taken.
    EXPECT_EQ(r.reply["notes"], json::array({"temperature_c " + format_g(given, 6) +
                                             " is outside the Mission Editor's range for this map on the mission's "
                                             "date, " + format_g(range->first, 6) + " to " +
                                             format_g(range->second, 6) + " C, so it was set to " +
                                             format_g(held, 6) + " C, as the editor's control allows. The range "
                                             "follows the date: set_start_time first for another season."}));
  }
}

}  // namespace
