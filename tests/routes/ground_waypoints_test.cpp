// Ground and ship waypoints: the ground altitude, the first leg's speed, and the water and land advisories.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "wendral/mission/open/sessions.h"
#include "../support/terrain_pack.h"
#include "wendral/placement/ground_height.h"
#include "wendral/tools/routes/route_internal.h"

namespace {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace route = wendral::tools::route;
using json = nlohmann::ordered_json;

// Builds the smallest waypoint the ground rules read: it lies on the x axis, its speed is in m/s
// and its altitude starts at 0. It has no type or action key, so a test about those adds them
// itself.
TableRef wp(double x, double speed) {
  TableRef t = Table::make();
  t->set("x", Value(x));
  t->set("y", Value(0.0));
  t->set("speed", Value(speed));
  t->set("alt", Value(0.0));
  return t;
}

// The height stands in for real terrain through a scoped source, so the same call can be made with
// and without ground data. The json returned is the advisory, and null means there was nothing to
// tell the caller.
TEST(GroundWaypoints, AltitudeIsTheGroundAndAnAskedOneIsAdvised) {
  wendral::SessionManager pool;
  kestrix::Mission& m = *pool.new_mission("Caucasus").mission;
  TableRef pt = wp(100, 0);
  {
    // A height of 0.4 m lies between whole metres, so the expected 0 shows that the raw terrain
    // value is not what gets stored.
    wendral::flight_common::ScopedHeightSource flat(
        [](const std::string&, double, double) -> std::optional<double> { return 0.4; });
    json a = route::_ground_wp_altitude(m, *pt, "ship", 50.0, 3);
    EXPECT_EQ(*kestrix::as_number(pt->find("alt")), 0);
    EXPECT_EQ(a["message"], "waypoint 3 was given altitude_m 50 m; it is written at 0 m, the ground height there, as "
                            "the Mission Editor writes every ship waypoint. Nothing needs doing.");
    EXPECT_TRUE(route::_ground_wp_altitude(m, *pt, "vehicle", 0.0, 3).is_null()) << "asked at the ground height";
    // Starts from 900 because no rule here would produce that number, so a flight's waypoint that
    // was written to would show.
    pt->set("alt", Value(900.0));
    EXPECT_TRUE(route::_ground_wp_altitude(m, *pt, "plane", 50.0, 3).is_null());
    EXPECT_EQ(*kestrix::as_number(pt->find("alt")), 900) << "a flight's waypoint is not touched";
  }
  // Without terrain data the altitude stays and nothing is advised.
  EXPECT_TRUE(route::_ground_wp_altitude(m, *pt, "ship", 50.0, 3).is_null());
  EXPECT_EQ(*kestrix::as_number(pt->find("alt")), 900);
}

// A leg that starts from standstill takes the category's own speed, 20 km/h for a vehicle and
// 13.88888 m/s for a ship. This holds at index 1 only: the last row asks for index 3 after a
// stopped waypoint and gets 0 back, the previous speed.
TEST(GroundWaypoints, FirstLegSpeedAfterAStoppedStart) {
  struct Case {
    const char* cat;
    double previous_ms;
    std::int64_t index;
    double speed_ms, note_kmh;
  };
  for (const Case& c : {Case{"vehicle", 0, 1, 20 / 3.6, 20.0}, Case{"ship", 0, 1, 13.88888, 50.0},
                        Case{"vehicle", 10, 1, 10, 36.0}, Case{"vehicle", 0, 3, 0, 0.0}}) {
    SCOPED_TRACE(std::string(c.cat) + " " + std::to_string(c.index));
    const double s = route::editor_ground_waypoint_speed(*wp(0, c.previous_ms), c.index, c.cat);
    // Exact comparison is meant: the ship's speed is the literal 13.88888, not 50 / 3.6. The note
    // rounds it for reading, since 13.88888 * 3.6 = 49.999968 is told as 50.
    EXPECT_EQ(s, c.speed_ms);
    json note = route::_ground_speed_note(s, c.index);
    EXPECT_EQ(note["speed_kmh"], c.note_kmh);
    EXPECT_EQ(note["taken_from"], c.index == 1 ? "the Mission Editor's first leg after a stopped start"
                                               : "the previous waypoint, as the Mission Editor");
  }
}

// Runs the same two points first over a small terrain grid and then with no grid, where the answer
// comes from another source and says so in its text. Ships are warned about land and vehicles
// about water.
TEST(GroundWaypoints, WaterAndLandAdvisories) {
  wendral::SessionManager pool;
  kestrix::Mission& m = *pool.new_mission("Caucasus").mission;
  std::vector<TableRef> points = {wp(0, 0), wp(100, 0)};
  {
    // Two cells along x: shallow water, then a road.
    test_support::TerrainStore store;
    test_support::TerrainHeader h;
    h.grid_w = 1;
    // The rows of the grid run along x, so height 2 and width 1 put one cell under each of the
    // points at x 0 and x 100.
    h.grid_h = 2;
    h.resolution_m = 100;
    h.theater = m.terrain->name();
    store.put(m.terrain->name() + ".dat", test_support::grid_file(h, std::vector<int>{0, 0},
                                                                  std::vector<int>{2, 4}));
    json vehicle = route::_ground_water_warnings(m, "vehicle", {points[0]}, 4, true);
    ASSERT_EQ(vehicle.size(), 1u);
    EXPECT_EQ(vehicle[0].get<std::string>().substr(0, 46), "the new waypoint is over water (SHALLOW_WATER)");
    // The number passed is the index of the first point. Counting from 5, the point at x 0 is
    // waypoint 5, on water and fine for a ship, and the road at x 100 is waypoint 6.
    json ship = route::_ground_water_warnings(m, "ship", points, 5);
    ASSERT_EQ(ship.size(), 1u) << ship.dump();
    EXPECT_EQ(ship[0].get<std::string>().substr(0, 31), "waypoint 6 is on land (ROAD) at");
    EXPECT_TRUE(route::_ground_water_warnings(m, "plane", points).empty());
  }
  // Without a grid the map's shipped shoreline answers: the map's origin is dry land.
  test_support::TerrainStore empty;
  json ship = route::_ground_water_warnings(m, "ship", points);
  ASSERT_EQ(ship.size(), 2u) << ship.dump();
  EXPECT_EQ(ship[0].get<std::string>().substr(0, 63), "waypoint 0 is on land (LAND, by the map's shipped shoreline) at");
  EXPECT_TRUE(route::_ground_water_warnings(m, "vehicle", points).empty());
}

// With no type asked for, a vehicle's new point copies the action of the route's last point. The
// two stored points differ on purpose, so 'On Road' can only have come from the second. A type the
// caller named wins, and a ship's point is left as built.
TEST(GroundWaypoints, AVehicleKeepsTheRoutesAction) {
  auto typed = [](const char* type, const char* action) {
    TableRef t = wp(0, 0);
    t->set("type", Value(type));
    t->set("action", Value(action));
    return t;
  };
  std::vector<TableRef> route = {typed("Turning Point", "Off Road"), typed("On Road", "On Road")};
  TableRef fresh = typed("Turning Point", "Turning Point");
  route::_inherit_ground_action(route, "vehicle", *fresh, std::nullopt);
  EXPECT_EQ(*fresh->find("action")->if_text(), "On Road");
  TableRef asked = typed("Off Road", "Off Road");
  route::_inherit_ground_action(route, "vehicle", *asked, std::string("Off Road"));
  EXPECT_EQ(*asked->find("action")->if_text(), "Off Road");
  TableRef ship = typed("Turning Point", "Turning Point");
  route::_inherit_ground_action(route, "ship", *ship, std::nullopt);
  EXPECT_EQ(*ship->find("action")->if_text(), "Turning Point");
}

}  // namespace
