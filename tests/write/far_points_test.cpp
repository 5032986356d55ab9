// Tests of the points a tool takes off the map: each is taken, and named in the tool's reply as validate names it.
#include <gtest/gtest.h>

#include "wendral/mission/maps/map_area.h"
#include "support.h"

namespace {

using namespace write_test;

// A point this far south of the Caucasus area (a negative distance: inside it), halfway across it.
json south_of_area(const kestrix::Mission& m, double km) {
  // The optional is empty when the mission's map has no known area, so the lookup is checked here
  // at its source.
  const std::optional<wendral::map_area::Area> area = wendral::map_area::of(m);
  EXPECT_TRUE(area.has_value());
  // x0 is the edge the distance is measured from, in metres: for km = 150 the point lies at x0 -
  // 150000. Taking y midway between y0 and y1 keeps the other two edges out of the distance the
  // tools report.
  return {{"x", area->x0 - km * 1000.0}, {"y", (area->y0 + area->y1) / 2}};
}

// Counts entries, not occurrences: an entry holding the text twice adds one. A string entry is
// searched as it stands, anything else in its dumped form, where quotes are escaped, so a text
// with quoted names matches string entries. A null list gives 0.
std::size_t naming(const json& list, const std::string& text) {
  std::size_t n = 0;
  for (const json& w : list)
    if ((w.is_string() ? w.get<std::string>() : w.dump()).find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace

// A later waypoint, a zone and a drawing put off the map by more than the margin are taken, each tool's reply naming
// it in the sentence validate then gives; one inside the margin is named by neither.
TEST(FarPoints, APointOffTheMapIsNamedByTheToolThatPutItThereAsValidateNamesIt) {
  // The margin lies between the 50 km case, which is not reported, and the 150 km one, which is.
  struct Case {
    double km;
    bool off;
  } cases[] = {{150, true}, {1900, true}, {5000, true}, {50, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.km);
    // Each distance gets its own server and mission, because the last check counts every off-map
    // warning validate gives.
    Server s;
    wendral::Session& session = s.pool().new_mission("Caucasus");
    const std::string id = session.session_id;
    const kestrix::Mission& m = *session.mission;
    const json far = south_of_area(m, c.km);
    // Both groups start on the map, so that only the waypoint given later can be the point
    // reported.
    const json tanks = s.call("add_vehicle_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                                    {"vehicle_type", "M-1 Abrams"}, {"name", "Tanks"},
                                                    {"position", {{"x", -280000}, {"y", 640000}}},
                                                    {"terrain_check", false}}).reply;
    ASSERT_TRUE(tanks.contains("group_id")) << tanks.dump();
    const json ships = s.call("add_ship_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                                 {"ship_type", "PERRY"}, {"name", "Perry"},
                                                 {"position", {{"x", -300000}, {"y", 500000}}}}).reply;
    ASSERT_TRUE(ships.contains("group_id")) << ships.dump();
    // The cast drops the decimals: std::to_string of the double 150 would give "150.000000", and
    // the sentence says "150 km".
    const std::string km = " is " + std::to_string(static_cast<int>(c.km)) + " km outside the map: ";
    const std::size_t want = c.off ? 1 : 0;

    // Waypoint 0 repeats the group's own position, which leaves waypoint 1 as the far one named.
    Call route = s.call("set_route", {{"mission_id", id}, {"group_id", tanks["group_id"]}, {"terrain_check", false},
                                      {"waypoints", {{{"position", {{"x", -280000}, {"y", 640000}}}},
                                                     {{"position", far}}}}});
    ASSERT_FALSE(route.refused) << route.text;
    EXPECT_EQ(naming(route.reply["warnings"], "Group \"Tanks\"" + km + "its waypoint 1 lies beyond"), want)
        << route.reply["warnings"].dump();
    // The group was made with its first waypoint, so the added one has index 1.
    Call added = s.call("add_waypoint", {{"mission_id", id}, {"group_id", ships["group_id"]}, {"position", far}});
    ASSERT_FALSE(added.refused) << added.text;
    EXPECT_EQ(naming(added.reply["warnings"], "Group \"Perry\"" + km + "its waypoint 1 lies beyond"), want)
        << added.reply["warnings"].dump();
    Call zone = s.call("add_zone", {{"mission_id", id}, {"name", "Far"}, {"position", far}});
    ASSERT_FALSE(zone.refused) << zone.text;
    EXPECT_EQ(naming(zone.reply["warnings"], "Trigger zone \"Far\"" + km + "its centre lies beyond"), want)
        << zone.reply.dump();
    // Only the name is passed, yet the reply must report the unmoved centre again, now under the
    // new name.
    Call moved = s.call("modify_zone", {{"mission_id", id}, {"zone_id", zone.reply["id"]}, {"name", "Farther"}});
    ASSERT_FALSE(moved.refused) << moved.text;
    EXPECT_EQ(naming(moved.reply["warnings"], "Trigger zone \"Farther\"" + km), want) << moved.reply.dump();
    Call drawn = s.call("add_drawing_circle", {{"mission_id", id}, {"layer", "Blue"}, {"name", "Ring"},
                                               {"center", far}, {"radius_m", 10}});
    ASSERT_FALSE(drawn.refused) << drawn.text;
    EXPECT_EQ(naming(drawn.reply["warnings"], "Drawing \"Ring\"" + km + "its anchor lies beyond"), want)
        << drawn.reply.dump();

    // validate says the same of each.
    const json warned = s.call("validate", {{"mission_id", id}}).reply["warnings"];
    // The first zone reply is left out, since validate knows the zone as "Farther". The comparison
    // stops before " lies beyond", for example after "its waypoint 1".
    for (const json& w : {route.reply["warnings"], added.reply["warnings"], moved.reply["warnings"],
                          drawn.reply["warnings"]})
      for (const json& said : w)
        if (said.is_string() && said.get<std::string>().find("outside the map") != std::string::npos)
          EXPECT_EQ(naming(warned, said.get<std::string>().substr(0, said.get<std::string>().find(" lies beyond"))), 1u)
              << said << "\n" << warned.dump(1);
    // Two waypoints, one zone and one drawing make 4 when off the map and 0 at 50 km, so validate
    // may name nothing the tools did not.
    EXPECT_EQ(naming(warned, "outside the map"), 4 * want) << warned.dump(1);
  }
}
