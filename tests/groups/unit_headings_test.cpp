// A group's units facing along its route at save: the bearing of the first leg for a group a tool built or whose
// route or units a tool changed, the units' own headings for a ground start, a manual heading, a one-point route
// and an opened group no tool touched.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/groups/editor_defaults.h"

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
