// Two flights put on one point in the air: each tool that places a flight's aircraft in the air (or its copy's)
// says so in its reply, with validate's own sentence, and only of the pairs it made.
#include <gtest/gtest.h>

#include "blue_mission.h"
#include "wendral/tools/groups/write.h"

namespace {

using namespace write_test;

// A Caucasus mission holding the planes 'Alpha' (group 1, unit 'Alpha-1' at x 0, y 0) and 'Bravo' (group 2, unit
// 'Bravo-1' at x 10000, y 0), both in the air at 3,000 m, and the helicopter 'Copter' (group 3) at x 0, y 0 at
// 300 m, below 'Alpha'.
struct TwoFlights : groups_test::BlueMission {
  TwoFlights() : BlueMission(countries()) {}
  static std::string countries() {
    auto flight = [](int group, const std::string& name, const std::string& x, const std::string& type,
                     const std::string& alt) {
      return "{ groupId = " + std::to_string(group) + ", name = '" + name + "', start_time = 0, x = " + x +
             ", y = 0, route = { points = { { x = " + x + ", y = 0, alt = " + alt +
             ", alt_type = 'BARO', type = 'Turning Point', action = 'Turning Point', speed = 200, ETA = 0, "
             "ETA_locked = true, speed_locked = true }, { x = " + x + ", y = 30000, alt = " + alt +
             ", alt_type = 'BARO', type = 'Turning Point', action = 'Turning Point', speed = 200, ETA = 0, "
             "ETA_locked = false, speed_locked = true } } }, units = { { unitId = " + std::to_string(group) +
             ", name = '" + name + "-1', type = '" + type + "', skill = 'High', x = " + x + ", y = 0, alt = " + alt +
             " } } }";
    };
    return "{ { id = 2, name = 'USA', plane = { group = { " +
           flight(1, "Alpha", "0", "F-16C_50", "3000") + ", " +
           flight(2, "Bravo", "10000", "F-16C_50", "3000") + " } }, helicopter = { group = { " +
           flight(3, "Copter", "0", "UH-1H", "300") + " } } } }";
  }
};

// The texts of a reply's warnings, whether sentences or records with a message.
std::vector<std::string> warning_texts(const Call& c) {
  std::vector<std::string> out;
  for (const json& w : c.reply.value("warnings", json::array()))
    out.push_back(w.is_string() ? w.get<std::string>() : w.value("message", ""));
  return out;
}

TEST(AirPoint, TwoFlightsOnOnePointInTheAirAreNamedByTheToolThatPutThemThere) {
  const json onto_alpha = {{"x", 0.0}, {"y", 0.0}};
  const json apart = {{"x", 5000.0}, {"y", 0.0}};
  const json leg = {{"x", 5000.0}, {"y", 40000.0}};
  auto route = [](const json& at) {
    return json::array({{{"position", at}, {"altitude_m", 3000}, {"type", "Turning Point"}},
                        {{"position", {{"x", 5000.0}, {"y", 40000.0}}}, {"altitude_m", 3000}}});
  };
  struct Case {
    const char* label;
    std::string tool;
    json args;
    bool empty_first;  // Bravo's route emptied before the call
    bool shared;       // Bravo ends on Alpha's point
  };
  const std::vector<Case> cases = {
      {"move_group onto the other flight", "move_group", {{"position", onto_alpha}}, false, true},
      {"move_group elsewhere", "move_group", {{"position", apart}}, false, false},
      {"set_route starting on the other flight", "set_route", {{"waypoints", route(onto_alpha)}}, false, true},
      {"set_route starting elsewhere", "set_route", {{"waypoints", route(apart)}}, false, false},
      {"add_waypoint on an emptied route, on the other flight", "add_waypoint",
       {{"position", onto_alpha}, {"altitude_m", 3000}}, true, true},
      {"add_waypoint after waypoint 0", "add_waypoint", {{"position", leg}, {"altitude_m", 3000}}, false, false},
      {"clone_group onto the other flight", "clone_group", {{"offset_position", onto_alpha}}, false, true},
      {"clone_group elsewhere", "clone_group", {{"offset_position", apart}}, false, false},
  };
  // Alpha and the flight put on its point: Bravo, or the copy clone_group made of it.
  auto on_alpha = [](const std::string& unit, const std::string& group) {
    return "'Alpha-1' ('Alpha') and '" + unit + "' ('" + group + "') start in the air 0.0 m apart, 0 m apart in "
           "altitude: DCS spawns them on one point. Give each aircraft its own place: move_group moves a flight that "
           "starts in the air, and set_route or modify_waypoint on its waypoint 0 lays its aircraft out afresh there.";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TwoFlights m;
    if (c.empty_first)
      wendral::tools::write::_find_group(*m.s.session(m.id).mission, 2)
          .group.node()->find("route")->table()->set("points", kestrix::Value(kestrix::Table::make()));
    json args = c.args;
    args["group_id"] = 2;
    Call r = m.call(c.tool, args);
    ASSERT_FALSE(r.refused) << r.text;
    std::string sentence = on_alpha("Bravo-1", "Bravo");
    if (c.tool == "clone_group") {
      const auto copy = wendral::tools::write::_find_group(*m.s.session(m.id).mission, r.reply["group_id"]);
      sentence = on_alpha(copy.group.units().front().name().value_or(""), copy.group.name().value_or(""));
    }
    std::vector<std::string> said;
    for (const std::string& w : warning_texts(r))
      if (w.find(" start in the air ") != std::string::npos) said.push_back(w);
    EXPECT_EQ(said, c.shared ? std::vector<std::string>{sentence} : std::vector<std::string>{}) << r.text;
    // validate says the same of the mission.
    Call v = m.call("validate", json::object());
    EXPECT_EQ(v.text.find(sentence) != std::string::npos, c.shared) << v.text;
  }
}

}  // namespace
