// Tests of set_start_time and set_weather through the server: the editor's rules, refusals and the save.
#include <gtest/gtest.h>

#include "../dcs/dcs_env.h"
#include "support.h"
#include "wendral/editor_start_time.h"
#include "wendral/editor_temperature.h"
#include "wendral/pyfmt.h"

namespace {

using namespace write_test;

// A new Caucasus mission starting on the given date at 12:34:56, with the start-time flag as given.
std::string mission_at(Server& s, int year, int month, int day, bool hand_set) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  kestrix::Mission& m = *session.mission;
  auto date = kestrix::Table::make();
  date->set("Day", kestrix::Value(day));
  date->set("Year", kestrix::Value(year));
  date->set("Month", kestrix::Value(month));
  m.mission->set("date", kestrix::Value(date));
  m.mission->set("start_time", kestrix::Value(12 * 3600 + 34 * 60 + 56));
  wendral::editor_start_time::set_modified_time(m, hand_set);
  session.dirty = false;
  return session.session_id;
}

TEST(SetStartTime, ResolvesTheStartAsTheEditorsDatePanelDoes) {
  struct Case {
    json args;
    bool hand_set;
    const char* start;
    const char* note;  // the first note's time, or empty for none
  };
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
    json args = c.args;
    args["mission_id"] = id;
    Call r = s.call("set_start_time", args);
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["start_time"], c.start) << c.args.dump();
    bool time_asked = c.args.contains("hour") || c.args.contains("minute") || c.args.contains("second");
    EXPECT_EQ(wendral::editor_start_time::modified_time(*s.session(id).mission), c.hand_set || time_asked);
    std::string first = r.reply.contains("notes") ? r.reply["notes"][0].get<std::string>() : "";
    if (*c.note)
      EXPECT_EQ(first, std::string("The start time moved to ") + c.note +
                           " because the month changed and the time had not been set -- as the Mission Editor does "
                           "(10:00 October-April, 08:00 May-September). Pass hour to set another.");
    else
      EXPECT_EQ(first.rfind("The start time moved", 0), std::string::npos) << first;
    EXPECT_TRUE(s.session(id).dirty);
  }
}

TEST(SetStartTime, TheDayFollowsTheMonthsEnd) {
  for (auto [year, expected] : {std::pair{2024, "2024-02-29T12:34:56"}, std::pair{2023, "2023-02-28T12:34:56"}}) {
    Server s;
    std::string id = mission_at(s, 2024, 1, 31, true);
    Call r = s.call("set_start_time", {{"mission_id", id}, {"month", 2}, {"year", year}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["start_time"], expected);
  }
}

TEST(SetStartTime, RefusalsChangeNothing) {
  struct Case {
    json args;
    const char* contains;
  };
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
    EXPECT_FALSE(wendral::editor_start_time::modified_time(m));
    EXPECT_EQ(m.start_time().time->month, 6);
    EXPECT_EQ(m.start_time().time->hour, 12);
  }
}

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
  EXPECT_EQ((std::vector<int>{t->year, t->month, t->day, t->hour, t->minute}), (std::vector<int>{2020, 1, 2, 5, 0}));
}

const kestrix::Value* weather(Server& s, const std::string& id, std::initializer_list<kestrix::Key> path) {
  std::vector<kestrix::Key> full = {"weather"};
  full.insert(full.end(), path.begin(), path.end());
  const kestrix::Value* v = s.session(id).mission->mission->find("weather");
  for (std::size_t i = 1; i < full.size() && v; ++i) v = v->table() ? v->table()->find(full[i]) : nullptr;
  return v;
}

double number(const kestrix::Value* v) { return v->if_integer() ? double(*v->if_integer()) : *v->if_real(); }

TEST(SetWeather, FieldsWindsFogAndDustFollowTheEditorsRules) {
  SKIP_WITHOUT_FIXTURE("linked-trigger-zone.miz");
  Server s;
  std::string id = s.open("linked-trigger-zone.miz");
  Call r = s.call("set_weather", {{"mission_id", id}, {"wind_ground_dir", 360}, {"wind_2000_dir", 90},
                                  {"wind_8000_speed_ms", 12.5}, {"visibility_m", 5000}, {"fog", true},
                                  {"fog_visibility_m", 800}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["wind_ground_dir"], 0);
  EXPECT_EQ(r.reply["wind_8000_ms"], 12.5);
  EXPECT_EQ(r.reply["visibility_m"], 5000);
  EXPECT_EQ(r.reply["fog"], true);
  EXPECT_EQ(r.reply["fog_visibility_m"], 800);
  EXPECT_EQ(number(weather(s, id, {"fog", "thickness"})), 200);
  EXPECT_EQ(number(weather(s, id, {"wind", "at2000", "dir"})), 90);

  // Fog already on keeps its values; dust with fog is refused; fog off with dust swaps them.
  Call again = s.call("set_weather", {{"mission_id", id}, {"fog", true}});
  EXPECT_EQ(again.reply["fog_visibility_m"], 800);
  Call both = s.call("set_weather", {{"mission_id", id}, {"dust", true}});
  ASSERT_TRUE(both.refused);
  EXPECT_EQ(both.text,
            "Dust cannot be switched on while the mission has fog -- the Mission Editor does not allow both. Nothing "
            "was changed. Pass fog=false with dust=true to replace the fog with dust.");
  Call swap = s.call("set_weather", {{"mission_id", id}, {"dust", true}, {"fog", false}});
  ASSERT_FALSE(swap.refused) << swap.text;
  EXPECT_EQ(swap.reply["fog"], false);
  EXPECT_EQ(swap.reply["fog_visibility_m"], nullptr);
  EXPECT_EQ(swap.reply["dust"], true);
  EXPECT_EQ(number(weather(s, id, {"dust_density"})), 300);
  s.call("set_weather", {{"mission_id", id}, {"dust_density", 1000}});
  s.call("set_weather", {{"mission_id", id}, {"dust", true}});
  EXPECT_EQ(number(weather(s, id, {"dust_density"})), 1000);
  s.call("set_weather", {{"mission_id", id}, {"dust", false}});
  EXPECT_EQ(number(weather(s, id, {"dust_density"})), 0);

  std::string reopened = s.save_and_reopen(id);
  Call summary = s.call("set_weather", {{"mission_id", reopened}});
  EXPECT_EQ(summary.reply["wind_ground_dir"], 0);
  EXPECT_EQ(summary.reply["visibility_m"], 5000);
  EXPECT_EQ(summary.reply["fog"], false);
  EXPECT_TRUE(s.session(reopened).dirty);  // a call without fields still marks the session unsaved
}

TEST(SetWeather, TheTemperatureIsTakenToATenthAndHeldToTheEditorsRange) {
  SKIP_WITHOUT_FIXTURE("linked-trigger-zone.miz");
  Server s;
  std::string id = s.open("linked-trigger-zone.miz");
  EXPECT_EQ(s.call("set_weather", {{"mission_id", id}, {"temperature_c", 21.04}}).reply["temperature_c"], 21.0);
  auto range = wendral::editor_temperature::editor_range(*s.session(id).mission);
  if (!range) GTEST_SKIP() << "no editor range for this map and date";
  const double high = range->second;
  Call r = s.call("set_weather", {{"mission_id", id}, {"temperature_c", high + 5}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["temperature_c"].get<double>(), high);
  ASSERT_TRUE(r.reply.contains("notes"));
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
    const char* contains;
  };
  const std::string fixture_install = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";
  for (const Case& c : {Case{empty.str(), "MissionEditor/data/scripts/weather"},
                        Case{fixture_install, "does not yet have the reader of the Mission Editor's weather presets"}}) {
    if (!std::filesystem::exists(c.install)) continue;
    env.set("DCS_INSTALL_PATH", c.install);
    Server s;
    std::string id = s.open("linked-trigger-zone.miz");
    Call r = s.call("set_weather", {{"mission_id", id}, {"preset", "Summer. Rain"}, {"visibility_m", 900}});
    ASSERT_TRUE(r.refused);
    EXPECT_NE(r.text.find(c.contains), std::string::npos) << r.text;
    EXPECT_FALSE(s.session(id).dirty);
    EXPECT_NE(number(weather(s, id, {"visibility", "distance"})), 900);
  }
}

}  // namespace
