// Two ships put on one point: each tool that places a ship says so in its reply as a warning record, with
// validate's own sentence, and only of the pairs it made.
#include <gtest/gtest.h>

#include "blue_mission.h"
#include "wendral/tools/groups/write.h"

namespace {

using namespace write_test;

// A Caucasus mission holding the carriers 'Alpha' (group 1, unit 'Alpha-1' at x -300000, y 300000) and 'Bravo'
// (group 2, unit 'Bravo-1' 20 km east of it), each with a second waypoint 30 km on.
struct TwoCarriers : groups_test::BlueMission {
  // bravo_y is pasted into the Lua text as it stands, so it must be written as a number. Since y
  // grows eastward, the default 320000 puts Bravo 20000 m east of Alpha.
  explicit TwoCarriers(const std::string& bravo_y = "320000") : BlueMission(countries(bravo_y)) {}
  static std::string countries(const std::string& bravo_y) {
    // One number serves as both group id and unit id, so a test can address Bravo as group 2. The
    // group, its unit and its first waypoint share one position. The second waypoint lies at x
    // -330000, away from either ship's start.
    auto ship = [](int group, const std::string& name, const std::string& y) {
      return "{ groupId = " + std::to_string(group) + ", name = '" + name + "', x = -300000, y = " + y +
             ", route = { points = { { x = -300000, y = " + y +
             ", alt = 0, type = 'Turning Point', action = 'Turning Point', speed = 0, ETA = 0, ETA_locked = true, "
             "speed_locked = true }, { x = -330000, y = " + y +
             ", alt = 0, type = 'Turning Point', action = 'Turning Point', speed = 10, ETA = 0, ETA_locked = false, "
             "speed_locked = true } } }, units = { { unitId = " + std::to_string(group) + ", name = '" + name +
             "-1', type = 'CVN_71', skill = 'High', x = -300000, y = " + y + ", heading = 0 } } }";
    };
    return "{ { id = 2, name = 'USA', ship = { group = { " + ship(1, "Alpha", "300000") +
           ", " + ship(2, "Bravo", bravo_y) + " } } } }";
  }
};

// The messages of a reply's warning records of the code "shared_ship_point".
std::vector<std::string> shared_ship_points(const Call& c) {
  // The is_object() test has to come before value(), which throws on a JSON string, so plain-text
  // warnings in the same array are passed over. A reply without a warnings key gives an empty
  // list.
  std::vector<std::string> out;
  for (const json& w : c.reply.value("warnings", json::array()))
    if (w.is_object() && w.value("code", "") == "shared_ship_point") out.push_back(w.value("message", ""));
  return out;
}

// Each case is checked twice: the tool's own reply must carry the warning, and a validate call
// afterwards must say the same of the resulting mission. The cases come in pairs, one exactly on
// Alpha and one 12 m beside it, so a tool that warned of any nearby ship would fail.
TEST(ShipPoint, ACarrierPutOnAnothersPointIsNamedByTheToolThatPutItThere) {
  const json on_alpha = {{"x", -300000.0}, {"y", 300000.0}};
  // 12 m lies beyond the limit that the validate test below brackets between 9 m and 11 m.
  const json beside_alpha = {{"x", -300000.0}, {"y", 300012.0}};  // just past one point
  // Only the first waypoint varies. The second is 30 km from Alpha on both axes, so a warning can
  // come only from where the route starts.
  auto route = [](const json& at) {
    return json::array({{{"position", at}, {"type", "Turning Point"}},
                        {{"position", {{"x", -330000.0}, {"y", 330000.0}}}}});
  };
  const json new_carrier = {{"coalition", "blue"}, {"country", "USA"}, {"ship_type", "CVN_71"},
                            {"name", "Charlie"}, {"terrain_check", false}};
  struct Case {
    const char* label;
    std::string tool;
    json args;
    bool empty_first;  // Bravo's route emptied before the call
    // The text is spliced into the expected sentence after Alpha's name. Null means that neither
    // the tool nor validate may speak of a shared point.
    const char* placed;  // the ship the warning names beside 'Alpha-1', or none
  };
  // Takes the arguments by value, so the shared new_carrier is left unchanged for the next case.
  auto with = [](json a, const char* key, const json& v) {
    a[key] = v;
    return a;
  };
  const std::vector<Case> cases = {
      {"add_ship_group on Alpha", "add_ship_group", with(new_carrier, "position", on_alpha), false, "'Charlie-1' ('Charlie')"},
      {"add_ship_group beside Alpha", "add_ship_group", with(new_carrier, "position", beside_alpha), false, nullptr},
      {"move_group onto Alpha", "move_group", {{"group_id", 2}, {"position", on_alpha}}, false, "'Bravo-1' ('Bravo')"},
      {"move_group beside Alpha", "move_group", {{"group_id", 2}, {"position", beside_alpha}}, false, nullptr},
      {"clone_group onto Alpha", "clone_group", {{"group_id", 2}, {"new_name", "Charlie"}, {"offset_position", on_alpha}},
       false, "'Charlie-1' ('Charlie')"},
      {"clone_group beside Alpha", "clone_group",
       {{"group_id", 2}, {"new_name", "Charlie"}, {"offset_position", beside_alpha}}, false, nullptr},
      {"add_unit_to_group onto Alpha", "add_unit_to_group",
       {{"group_id", 2}, {"position", on_alpha}, {"name", "Bravo-2"}, {"terrain_check", false}}, false,
       "'Bravo-2' ('Bravo')"},
      {"add_unit_to_group beside Alpha", "add_unit_to_group",
       {{"group_id", 2}, {"position", beside_alpha}, {"name", "Bravo-2"}, {"terrain_check", false}}, false, nullptr},
      {"set_route starting on Alpha", "set_route", {{"group_id", 2}, {"waypoints", route(on_alpha)}}, false,
       "'Bravo-1' ('Bravo')"},
      {"set_route starting beside Alpha", "set_route", {{"group_id", 2}, {"waypoints", route(beside_alpha)}}, false,
       nullptr},
      {"add_waypoint on an emptied route, on Alpha", "add_waypoint", {{"group_id", 2}, {"position", on_alpha}}, true,
       "'Bravo-1' ('Bravo')"},
      {"add_waypoint on an emptied route, beside Alpha", "add_waypoint", {{"group_id", 2}, {"position", beside_alpha}},
       true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TwoCarriers m;
    // Edits the mission's own table before the tool runs. With no waypoint left, the one that
    // add_waypoint adds becomes the first, and the expected 0.0 m shows that the ship is then
    // counted as standing there.
    if (c.empty_first)
      wendral::tools::write::_find_group(*m.s.session(m.id).mission, 2)
          .group.node()->find("route")->table()->set("points", kestrix::Value(kestrix::Table::make()));
    Call r = m.call(c.tool, c.args);
    ASSERT_FALSE(r.refused) << r.text;
    // The records are taken from the tool's reply before validate is called, so the two sources
    // stay separate.
    const std::vector<std::string> said = shared_ship_points(r);
    Call v = m.call("validate", json::object());
    if (!c.placed) {
      EXPECT_EQ(said, std::vector<std::string>{}) << r.text;
      // The mission itself must be free of the pair too. Otherwise a tool that placed the ship on
      // Alpha and stayed silent would pass.
      EXPECT_EQ(v.text.find("spawns the two ships into each other"), std::string::npos) << v.text;
      continue;
    }
    // Alpha, already in place, comes first and the ship just placed second, in the reply and in
    // validate alike.
    const std::string sentence = "'Alpha-1' ('Alpha') and " + std::string(c.placed) +
                                 " stand 0.0 m apart: DCS spawns the two ships into each other. Give each ship its "
                                 "own place: move_group moves a ship group with its waypoint 0.";
    // Comparing the whole list demands exactly one record: a repeated warning, or one about
    // another pair, fails as well.
    EXPECT_EQ(said, std::vector<std::string>{sentence}) << r.text;
    // validate says the same of the mission.
    EXPECT_NE(v.text.find(sentence), std::string::npos) << v.text;
  }
}

// 9 m is named and 11 m is not, which pins the limit between the two. Here the ships stand close
// from the start, so validate is tested without any placing tool.
TEST(ShipPoint, ValidateNamesEachPairOfShipsOnOnePointAndNoneApart) {
  struct Case {
    const char* label;
    const char* bravo_y;
    bool named;
  };
  for (const Case& c : {Case{"on Alpha's point", "300000", true}, Case{"9 m from it", "300009", true},
                        Case{"11 m from it", "300011", false}, Case{"20 km away", "320000", false}}) {
    SCOPED_TRACE(c.label);
    TwoCarriers m(c.bravo_y);
    Call v = m.call("validate", json::object());
    ASSERT_FALSE(v.refused) << v.text;
    std::vector<std::string> named;
    // In validate's reply the warnings are plain strings, unlike the records a placing tool
    // returns, so they are read with get<std::string>() and picked out by a phrase of the
    // sentence.
    for (const json& w : v.reply["warnings"])
      if (w.get<std::string>().find("spawns the two ships into each other") != std::string::npos)
        named.push_back(w.get<std::string>());
    // The distance is printed with one decimal: 300009 - 300000 gives "9.0". For the two cases
    // that expect no warning this value goes unused.
    const std::string apart = std::string(c.bravo_y) == "300009" ? "9.0" : "0.0";
    EXPECT_EQ(named, c.named ? std::vector<std::string>{"'Alpha-1' ('Alpha') and 'Bravo-1' ('Bravo') stand " + apart +
                                                        " m apart: DCS spawns the two ships into each other. Give "
                                                        "each ship its own place: move_group moves a ship group with "
                                                        "its waypoint 0."}
                             : std::vector<std::string>{})
        << v.text;
  }
}

}  // namespace
