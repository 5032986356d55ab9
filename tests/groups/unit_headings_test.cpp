// A group's units facing along its route at save: the bearing of the first leg for a group a tool built or whose
// route or units a tool changed, the units' own headings for a ground start, a manual heading, a one-point route
// and an opened group no tool touched; and the warning of a tool whose unit heading the save replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/placement/ground_height.h"

namespace {

namespace ed = wendral::editor_defaults;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using wendral::model_rules::SaveContext;

TableRef lua(const std::string& text) { return *kestrix::loads("t = " + text)->find("t")->if_table(); }

// A mission table with one group (id 7) of the category under blue / USA.
std::string mission_text(const std::string& category, const std::string& group) {
  return "{ coalition = { blue = { country = { [1] = { id = 2, " + category + " = { group = { [1] = { groupId = 7, " +
         group + " } } } } } } } }";
}

// Two units facing 0.3 rad, one holding psi as an aircraft does, and the route given.
std::string group_text(const std::string& points, const std::string& extra = "") {
  return "units = { [1] = { unitId = 1, type = 'T', x = 0, y = 0, heading = 0.3, psi = -0.3 }, "
         "[2] = { unitId = 2, type = 'T', x = 40, y = 0, heading = 0.3 } }, route = { points = " +
         points + " }" + extra;
}

// Waypoint 0 at the origin, waypoint 1 1 km away along (dx, dy), waypoint 0 of the type and action given.
std::string leg(double dx, double dy, const std::string& type = "Turning Point", const std::string& action = "Off Road") {
  return "{ [1] = { x = 0, y = 0, type = '" + type + "', action = '" + action + "' }, [2] = { x = " +
         std::to_string(dx) + ", y = " + std::to_string(dy) + ", type = 'Turning Point', action = '" + action + "' } }";
}

Table& group_of(Table& mission, const std::string& category) {
  return *mission.find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)->table()
              ->find(category)->table()->find("group")->table()->find(1)->table();
}

struct Saved {
  std::vector<double> heading;
  std::vector<std::optional<double>> psi;
};

// The units' heading and psi after the step, on a new mission or on one opened from `file` (a mission text).
Saved saved(const std::string& category, const std::string& group, const std::optional<std::string>& file = {}) {
  kestrix::Mission m;
  m.opened = file.has_value();
  if (file) m.bookkeeping.source_mission = lua(*file);
  TableRef table = lua(mission_text(category, group));
  SaveContext ctx{m, *table};
  ed::unit_headings(ctx);
  Saved out;
  for (const auto& u : *group_of(*table, category).find("units")->table()) {
    out.heading.push_back(*kestrix::as_number(u.value.table()->find("heading")));
    out.psi.push_back(kestrix::as_number(u.value.table()->find("psi")));
  }
  return out;
}

const double EAST = 1.5707963267949, SOUTH = 3.1415926535898, OWN = 0.3;

TEST(UnitHeadings, ABuiltGroupFacesItsFirstLegUnlessItKeepsItsOwn) {
  struct Case {
    const char* what;
    std::string category, group;
    double heading;
  } cases[] = {
      {"a vehicle pair led Off Road due east", "vehicle", group_text(leg(0, 1000)), EAST},
      {"a vehicle pair led due south", "vehicle", group_text(leg(-1000, 0)), SOUTH},
      {"north-east, rounded to 13 decimals", "vehicle", group_text(leg(1000, 1000)), 0.7853981633974},
      {"west of north: a negative bearing", "vehicle", group_text(leg(1000, -1000)), -0.7853981633974},
      {"an air start", "plane", group_text(leg(0, 1000, "Turning Point", "Turning Point")), EAST},
      {"a parking start", "plane", group_text(leg(0, 1000, "TakeOffParking", "From Parking Area")), EAST},
      {"a runway start", "plane", group_text(leg(-1000, 0, "TakeOff", "From Runway")), SOUTH},
      {"a ship", "ship", group_text(leg(0, 1000, "Turning Point", "Turning Point")), EAST},
      {"On Road keeps its own", "vehicle", group_text(leg(0, 1000, "Turning Point", "On Road")), OWN},
      {"From Ground Area keeps its own", "helicopter", group_text(leg(0, 1000, "TakeOffGround", "From Ground Area")), OWN},
      {"From Ground Area Hot keeps its own", "plane", group_text(leg(0, 1000, "Turning Point", "From Ground Area Hot")), OWN},
      {"a ground take-off type keeps its own", "helicopter", group_text(leg(0, 1000, "TakeOffGroundHot", "Turning Point")), OWN},
      {"manualHeading keeps its own", "vehicle", group_text(leg(0, 1000), ", manualHeading = true"), OWN},
      {"manualHeading false faces the leg", "vehicle", group_text(leg(0, 1000), ", manualHeading = false"), EAST},
      {"a one-point route keeps its own", "vehicle", group_text("{ [1] = { x = 0, y = 0, action = 'Off Road' } }"), OWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Saved s = saved(c.category, c.group);
    ASSERT_EQ(s.heading.size(), 2u);
    for (double h : s.heading) EXPECT_EQ(h, c.heading) << "every unit, not only the lead";
    ASSERT_TRUE(s.psi[0].has_value());
    EXPECT_EQ(*s.psi[0], c.heading == OWN ? -OWN : -c.heading) << "psi is the heading turned the other way";
    EXPECT_FALSE(s.psi[1].has_value()) << "a unit without psi gets none";
  }
}

TEST(UnitHeadings, AnOpenedGroupFacesItsLegOnlyOnceAToolChangedItsRouteOrUnits) {
  const std::string file = mission_text("plane", group_text(leg(0, 1000, "Turning Point", "Turning Point")));
  const std::string changed_leg = group_text(leg(-1000, 0, "Turning Point", "Turning Point"));
  struct Case {
    const char* what;
    std::string group;
    double heading;
  } cases[] = {
      {"untouched: the file's headings stay", group_text(leg(0, 1000, "Turning Point", "Turning Point")), OWN},
      {"its route changed", changed_leg, SOUTH},
      {"waypoint 0 retyped", group_text(leg(0, 1000, "TakeOffParking", "Turning Point")), EAST},
      {"a unit moved",
       "units = { [1] = { unitId = 1, type = 'T', x = 0, y = 0, heading = 0.3, psi = -0.3 }, "
       "[2] = { unitId = 2, type = 'T', x = 80, y = 0, heading = 0.3 } }, route = { points = " +
           leg(0, 1000, "Turning Point", "Turning Point") + " }",
       EAST},
      {"a unit of another type",
       "units = { [1] = { unitId = 1, type = 'T', x = 0, y = 0, heading = 0.3, psi = -0.3 }, "
       "[2] = { unitId = 2, type = 'U', x = 40, y = 0, heading = 0.3 } }, route = { points = " +
           leg(0, 1000, "Turning Point", "Turning Point") + " }",
       EAST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Saved s = saved("plane", c.group, file);
    for (double h : s.heading) EXPECT_EQ(h, c.heading);
    EXPECT_EQ(*s.psi[0], -c.heading);
  }
  // A group the file does not hold (a clone, a new group) is one a tool built.
  const std::string other = mission_text("vehicle", group_text(leg(0, 1000, "Turning Point", "Turning Point")));
  EXPECT_EQ(saved("plane", changed_leg, other).heading[0], SOUTH);
  // A unit added changes the group's units.
  const std::string two = group_text(leg(0, 1000, "Turning Point", "Turning Point"));
  const std::string file_of_one = mission_text(
      "plane", "units = { [1] = { unitId = 1, type = 'T', x = 0, y = 0, heading = 0.3, psi = -0.3 } }, route = { points = " +
                   leg(0, 1000, "Turning Point", "Turning Point") + " }");
  EXPECT_EQ(saved("plane", two, file_of_one).heading[1], EAST);
  // An opened mission whose own table could not be read again has nothing to compare with: nothing is turned.
  kestrix::Mission m;
  m.opened = true;
  TableRef table = lua(mission_text("vehicle", group_text(leg(0, 1000))));
  SaveContext ctx{m, *table};
  ed::unit_headings(ctx);
  EXPECT_EQ(*kestrix::as_number(group_of(*table, "vehicle").find("units")->table()->find(1)->table()->find("heading")), OWN);
}

}  // namespace

// A ship a tool turned to face its route turns the statics tied to its units with it, about the unit each stands
// on, so each keeps its place on the deck; a static tied to a unit that keeps its heading, or to no unit, stays.
TEST(UnitHeadings, StaticsOnADeckTurnWithTheShipUnitTheyStandOn) {
  // Ship unit 1 at (1000, 2000) facing north (0), its route due east; a crate 100 m ahead of it on its deck, a
  // crate tied to unit 9 that is no ship's, and one tied to nothing.
  const std::string text =
      "{ coalition = { blue = { country = { [1] = { id = 2, "
      "ship = { group = { [1] = { groupId = 7, units = { [1] = { unitId = 1, type = 'S', x = 1000, y = 2000, "
      "heading = 0 } }, route = { points = { [1] = { x = 1000, y = 2000, type = 'Turning Point', action = 'Turning "
      "Point' }, [2] = { x = 1000, y = 9000, type = 'Turning Point', action = 'Turning Point' } } } } } }, "
      "static = { group = { "
      "[1] = { groupId = 8, heading = 0.25, x = 1100, y = 2000, units = { [1] = { unitId = 2, type = 'C', x = 1100, "
      "y = 2000, heading = 0.25 } }, route = { points = { [1] = { x = 1100, y = 2000, linkUnit = 1, linkOffset = "
      "true } } } }, "
      "[2] = { groupId = 9, heading = 0, x = 50, y = 60, units = { [1] = { unitId = 3, type = 'C', x = 50, y = 60, "
      "heading = 0 } }, route = { points = { [1] = { x = 50, y = 60, linkUnit = 9, linkOffset = true } } } }, "
      "[3] = { groupId = 10, heading = 0, x = 70, y = 80, units = { [1] = { unitId = 4, type = 'C', x = 70, y = 80, "
      "heading = 0 } }, route = { points = { [1] = { x = 70, y = 80 } } } } } } } } } } }";
  kestrix::Mission m;
  TableRef table = lua(text);
  SaveContext ctx{m, *table};
  ed::unit_headings(ctx);
  Table& country = *table->find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)->table();
  Table& statics = *country.find("static")->table()->find("group")->table();
  auto num = [](const Table& t, const char* key) { return *kestrix::as_number(t.find(key)); };
  struct Want {
    const char* what;
    int group;
    double x, y, heading;
  } wants[] = {
      // Turned a quarter east about the ship: 100 m ahead is now 100 m east of it.
      {"the crate on the ship's deck", 1, 1000, 2100, 0.25 + EAST},
      {"a crate tied to a unit that is no ship", 2, 50, 60, 0},
      {"a crate tied to nothing", 3, 70, 80, 0},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.what);
    const Table& g = *statics.find(w.group)->table();
    const Table& unit = *g.find("units")->table()->find(1)->table();
    const Table& point = *g.find("route")->table()->find("points")->table()->find(1)->table();
    for (const Table* t : {&g, &unit, &point}) {
      EXPECT_NEAR(num(*t, "x"), w.x, 1e-6);
      EXPECT_NEAR(num(*t, "y"), w.y, 1e-6);
    }
    EXPECT_NEAR(num(unit, "heading"), w.heading, 1e-9);
    EXPECT_NEAR(num(g, "heading"), w.heading, 1e-9);
  }
}

namespace {

// Blue's groups: a Hummer pair led Off Road due east, one with a route of one point, one with manualHeading true,
// one led On Road, an F-16 two-ship in the air whose route leads due south and a frigate sailing north; every unit
// at heading 0.
using write_test::json;

const char* kTurned = R"({ { id = 2, name = 'USA',
  vehicle = { group = {
    { groupId = 1, name = 'Pair', x = 1000, y = 0, route = { points = {
        { x = 1000, y = 0, alt = 100, type = 'Turning Point', action = 'Off Road' },
        { x = 1000, y = 5000, alt = 100, type = 'Turning Point', action = 'Off Road' } } },
      units = { { unitId = 1, name = 'Pair-1', type = 'Hummer', x = 1000, y = 0, heading = 0 },
                { unitId = 2, name = 'Pair-2', type = 'Hummer', x = 1040, y = 0, heading = 0 } } },
    { groupId = 2, name = 'Alone', x = 3000, y = 0, route = { points = {
        { x = 3000, y = 0, alt = 100, type = 'Turning Point', action = 'Off Road' } } },
      units = { { unitId = 3, name = 'Alone-1', type = 'Hummer', x = 3000, y = 0, heading = 0 },
                { unitId = 4, name = 'Alone-2', type = 'Hummer', x = 3040, y = 0, heading = 0 } } },
    { groupId = 3, name = 'Manual', x = 5000, y = 0, manualHeading = true, route = { points = {
        { x = 5000, y = 0, alt = 100, type = 'Turning Point', action = 'Off Road' },
        { x = 5000, y = 5000, alt = 100, type = 'Turning Point', action = 'Off Road' } } },
      units = { { unitId = 5, name = 'Manual-1', type = 'Hummer', x = 5000, y = 0, heading = 0 },
                { unitId = 6, name = 'Manual-2', type = 'Hummer', x = 5040, y = 0, heading = 0 } } },
    { groupId = 4, name = 'Road', x = 7000, y = 0, route = { points = {
        { x = 7000, y = 0, alt = 100, type = 'On Road', action = 'On Road' },
        { x = 7000, y = 5000, alt = 100, type = 'On Road', action = 'On Road' } } },
      units = { { unitId = 7, name = 'Road-1', type = 'Hummer', x = 7000, y = 0, heading = 0 },
                { unitId = 8, name = 'Road-2', type = 'Hummer', x = 7040, y = 0, heading = 0 } } } } },
  plane = { group = {
    { groupId = 5, name = 'Viper', x = 1000, y = 20000, route = { points = {
        { x = 1000, y = 20000, alt = 2000, alt_type = 'BARO', speed = 200, type = 'Turning Point', action = 'Turning Point' },
        { x = -9000, y = 20000, alt = 2000, alt_type = 'BARO', speed = 200, type = 'Turning Point', action = 'Turning Point' } } },
      units = {
        { unitId = 9, name = 'Viper-1', type = 'F-16C_50', x = 1000, y = 20000, alt = 2000, heading = 0, psi = 0,
          skill = 'High', callsign = { 1, 1, 1, name = 'Enfield11' }, onboard_num = '010' },
        { unitId = 10, name = 'Viper-2', type = 'F-16C_50', x = 1000, y = 20040, alt = 2000, heading = 0, psi = 0,
          skill = 'High', callsign = { 1, 1, 2, name = 'Enfield12' }, onboard_num = '011' } } } } },
  ship = { group = {
    { groupId = 6, name = 'Frigate', x = -50000, y = 0, route = { points = {
        { x = -50000, y = 0, alt = 0, type = 'Turning Point', action = 'Turning Point' },
        { x = -40000, y = 0, alt = 0, type = 'Turning Point', action = 'Turning Point' } } },
      units = { { unitId = 11, name = 'Frigate-1', type = 'PERRY', x = -50000, y = 0, heading = 0 } } } } } } })";

// The texts of a reply's warnings, whether each is a sentence or a record with its message.
std::vector<std::string> warning_texts(const json& reply) {
  std::vector<std::string> out;
  for (const json& w : reply.value("warnings", json::array()))
    out.push_back(w.is_string() ? w.get<std::string>() : w.value("message", std::string()));
  return out;
}

std::string faces_route(const std::string& group, int degrees) {
  return "'" + group + "' moves along a route: the save writes its units facing its route's first leg, bearing " +
         std::to_string(degrees) +
         " degrees, as the Mission Editor saves a group that moves along a route, so the heading set here is not "
         "kept; only a group with manualHeading true or one that starts on the ground keeps its units' own headings.";
}

// A unit heading set by move_group's rotate_to_heading or modify_unit's heading on a group the save turns to face
// its route is told in warnings, with the bearing the save writes; a group that keeps its own headings is not.
TEST(UnitHeadings, AHeadingTheSaveReplacesWithTheFirstLegIsWarned) {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir install;
  env.set("DCS_INSTALL_PATH", install.str());
  wendral::flight_common::ScopedHeightSource ground(
      [](const std::string&, double, double) -> std::optional<double> { return 100.0; });
  const double Q = M_PI / 4, WEST = -1.5707963267949;
  const json pair = {{"group_id", 1}, {"rotate_to_heading", 45}};
  auto moved = [](json args, double x, double y) {
    args["position"] = {{"x", x}, {"y", y}};
    return args;
  };
  struct Case {
    const char* what;
    const char* tool;
    json args;
    std::string group;
    std::optional<int> bearing;  // the degrees the warning names; none when not warned
    std::vector<double> saved;   // each unit's heading as the save writes it
  } cases[] = {
      {"a vehicle pair with a route, moved and rotated", "move_group", moved(pair, 1000, -5000), "Pair", 90, {EAST, EAST}},
      {"rotated to its first leg's own bearing", "move_group",
       {{"group_id", 1}, {"position", {{"x", 1000.0}, {"y", -5000.0}}}, {"rotate_to_heading", 90}}, "Pair", {},
       {EAST, EAST}},
      {"a first leg to the west: told as 270", "move_group", moved(pair, 1000, 10000), "Pair", 270, {WEST, WEST}},
      {"a route of one point", "move_group", moved({{"group_id", 2}, {"rotate_to_heading", 45}}, 3000, 100), "Alone", {},
       {Q, Q}},
      {"manualHeading", "move_group", moved({{"group_id", 3}, {"rotate_to_heading", 45}}, 5000, 100), "Manual", {},
       {Q, Q}},
      {"On Road", "move_group", moved({{"group_id", 4}, {"rotate_to_heading", 45}}, 7000, 100), "Road", {}, {Q, Q}},
      {"an air start with a route, one aircraft turned", "modify_unit", {{"unit_id", 10}, {"heading", 45}}, "Viper", 180,
       {SOUTH, SOUTH}},
      {"a ship with a route", "move_group", moved({{"group_id", 6}, {"rotate_to_heading", 90}}, -100000, -60000),
       "Frigate", 45, {Q}},
      {"modify_unit on a group of one point", "modify_unit", {{"unit_id", 3}, {"heading", 45}}, "Alone", {}, {Q, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_test::Server s;
    wendral::Session& session = s.pool().new_mission("Caucasus");
    session.mission->mission->find("coalition")->table()->find("blue")->table()->set(
        "country", *kestrix::loads("c = " + std::string(kTurned))->find("c"));
    json args = c.args;
    args["mission_id"] = session.session_id;
    const write_test::Call r = s.call(c.tool, args);
    ASSERT_FALSE(r.refused) << r.text;
    const std::vector<std::string> warned = warning_texts(r.reply);
    if (c.bearing)
      EXPECT_NE(std::find(warned.begin(), warned.end(), faces_route(c.group, *c.bearing)), warned.end())
          << r.reply.dump();
    else
      EXPECT_TRUE(std::none_of(warned.begin(), warned.end(),
                               [](const std::string& w) { return w.find("first leg") != std::string::npos; }))
          << r.reply.dump();
    // The save writes what the reply says: the first leg's bearing, or the heading set.
    const TableRef saved = wendral::model_rules::mission_table(*session.mission);
    const Table& country =
        *saved->find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)->table();
    std::vector<double> headings;
    for (const char* category : {"vehicle", "plane", "ship"})
      for (const auto& g : *country.find(category)->table()->find("group")->table()) {
        const Table& group = *g.value.table();
        if (kestrix::text_field(&group, "name") != c.group) continue;
        for (const auto& u : *group.find("units")->table()) {
          const Table& unit = *u.value.table();
          headings.push_back(*kestrix::as_number(unit.find("heading")));
          if (unit.contains("psi")) {
            EXPECT_NEAR(*kestrix::as_number(unit.find("psi")), -headings.back(), 1e-12);
          }
        }
      }
    ASSERT_EQ(headings.size(), c.saved.size());
    for (std::size_t i = 0; i < headings.size(); ++i) EXPECT_NEAR(headings[i], c.saved[i], 1e-12) << "unit " << i + 1;
  }
}

}  // namespace
