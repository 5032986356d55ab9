// Every refusal of the mission-wide writing tools leaves the whole saved mission as it was.
#include <gtest/gtest.h>

#include <functional>

#include "../dcs/dcs_env.h"
#include "support.h"

namespace {

using namespace write_test;

// A new Caucasus mission, saved state clean, shaped by `prepare`.
std::string prepared(Server& s, const std::function<void(Server&, const std::string&)>& prepare) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  if (prepare) prepare(s, session.session_id);
  session.dirty = false;
  return session.session_id;
}

void with_fog(Server& s, const std::string& id) {
  ASSERT_FALSE(s.call("set_weather", {{"mission_id", id}, {"fog", true}}).refused);
}

void without_weather(Server& s, const std::string& id) { s.session(id).mission->mission->erase("weather"); }

TEST(Refusals, LeaveTheWholeSavedMissionAsItWas) {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir no_install;
  env.set("DCS_INSTALL_PATH", no_install.str());
  struct Case {
    const char* tool;
    json args;
    std::function<void(Server&, const std::string&)> prepare;
    const char* contains;
  };
  // Each refused argument comes with a valid one the tool would write, so that a check made after a write
  // shows as a changed mission.
  const Case cases[] = {
      {"set_weather", {{"dust", true}, {"visibility_m", 5000}}, with_fog,
       "Dust cannot be switched on while the mission has fog"},
      {"set_weather", {{"dust", true}, {"fog", true}, {"visibility_m", 5000}}, nullptr,
       "Dust cannot be switched on while the mission has fog"},
      {"set_weather", {{"dust", true}, {"fog_visibility_m", 500}, {"visibility_m", 5000}}, with_fog,
       "Nothing was changed."},
      {"set_weather", {{"preset", "Summer. Rain"}, {"fog", true}, {"visibility_m", 5000}}, nullptr, "weather"},
      {"set_weather", {{"preset", "Summer. Rain"}, {"visibility_m", 900}}, without_weather, "weather"},
      {"set_weather", {{"visibility_m", 79}, {"wind_ground_speed_ms", 5}}, nullptr, "visibility_m"},
      {"set_weather", {{"wind_2000_speed_ms", 50.5}, {"visibility_m", 5000}}, nullptr, "wind_2000_speed_ms"},
      {"set_weather", {{"dust_density", 299}, {"visibility_m", 5000}}, nullptr, "dust_density"},
      {"set_start_time", {{"day", 31}, {"month", 4}, {"hour", 9}}, nullptr, "day 31 is out of range for the month"},
      {"set_start_time", {{"day", 30}, {"month", 2}, {"year", 2024}}, nullptr, "day 30 is out of range for the month"},
      {"set_start_time", {{"minute", 60}, {"hour", 9}}, nullptr, "minute"},
      {"set_start_time", {{"year", 0}, {"hour", 9}}, nullptr, "year"},
      {"set_airbase_coalition", {{"airdrome_id", 12}, {"coalition", "green"}}, nullptr, "Unknown coalition 'green'"},
      {"set_airbase_coalition", {{"airdrome_id", 1}, {"coalition", "red"}}, nullptr, "No airbase with airdrome_id 1 on"},
      {"set_country_coalition", {{"country", "USA"}, {"coalition", "purple"}}, nullptr, "Unknown coalition 'purple'"},
      {"set_country_coalition", {{"country", "Atlantis"}, {"coalition", "red"}}, nullptr,
       "Country 'Atlantis' is not a DCS country."},
  };
  for (const Case& c : cases) {
    Server s;
    std::string id = prepared(s, c.prepare);
    const std::string before = saved_state(s.session(id));
    json args = c.args;
    args["mission_id"] = id;
    Call r = s.call(c.tool, args);
    ASSERT_TRUE(r.refused) << c.tool << " " << c.args.dump() << ": " << r.text;
    EXPECT_NE(r.text.find(c.contains), std::string::npos) << r.text;
    EXPECT_EQ(saved_state(s.session(id)), before) << c.tool << " " << c.args.dump();
  }
}

TEST(Refusals, AClosedSessionIsNamedByEveryTool) {
  Server s;
  for (const char* tool : {"set_briefing", "set_start_time", "set_weather"}) {
    Call r = s.call(tool, {{"mission_id", "nope"}});
    ASSERT_TRUE(r.refused) << tool;
    EXPECT_EQ(r.text, "mission_id 'nope' is not an open mission: open_miz or new_miz opens one, and list_sessions "
                      "lists those open.");
  }
}

}  // namespace
