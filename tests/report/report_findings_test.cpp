// The report's terrain checks over written terrain packs, the flight, briefing, support, refuelling and map-bounds
// checks, the verdict and counts of compute_findings, and the report checks validate runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/terrain_pack.h"
#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/mission/open/validate.h"
#include "wendral/tools/report/report.h"
#include "wendral/tools/report/shared_checks.h"

namespace {

namespace rp = wendral::tools::report;
using kestrix::Value;
using json = nlohmann::ordered_json;

// The fields are the inside of a Lua table, so they follow Lua syntax and may end with a comma.
// The table is cloned out of the parsed result, and the terrain is Caucasus whatever the fields
// say.
kestrix::Mission mission_of(const std::string& fields) {
  kestrix::Mission m;
  m.mission = kestrix::loads("mission = { " + fields + " }")->find("mission")->table()->clone();
  m.terrain = kestrix::make_terrain(wendral::_resolve_terrain("Caucasus"));
  return m;
}
std::string country(const std::string& categories) { return "{ id = 2, " + categories + " }"; }
// Ends with a comma so that further mission fields, such as trigrules, can follow directly.
std::string blue(const std::string& categories) {
  return "coalition = { blue = { country = { " + country(categories) + " } } }, ";
}
// The trailing comma lets several categories be joined with +, as in cat("ship", ...) +
// cat("plane", ...).
std::string cat(const char* category, const std::string& groups) {
  return std::string(category) + " = { group = { " + groups + " } }, ";
}
// The unit's id is ten times the group's and its name gets "-1", so group 2 named Wet has unit 20
// named Wet-1. The unit stands on the group's own position, and without points the route is empty.
std::string unit_group(const char* name, int id, double x, double y, const std::string& points = "") {
  return std::string("{ groupId = ") + std::to_string(id) + ", name = '" + name + "', x = " + std::to_string(x) +
         ", y = " + std::to_string(y) + ", units = { { unitId = " + std::to_string(id * 10) + ", name = '" + name +
         "-1', type = 'M-1 Abrams', x = " + std::to_string(x) + ", y = " + std::to_string(y) +
         " } }, route = { points = { " + points + " } } },";
}
// extra is put inside the waypoint's table after the position; it needs no comma of its own.
std::string pt(double x, double y, const std::string& extra = "") {
  return "{ x = " + std::to_string(x) + ", y = " + std::to_string(y) + (extra.empty() ? "" : ", " + extra) + " }, ";
}
std::string plane(const char* name, int id, const char* type, const std::string& points, const char* skill = "High",
                  const std::string& extra = "", const std::string& unit_extra = "") {
  // extra goes among the group's fields and must end with a comma, because the units follow it
  // directly. unit_extra goes into the unit, where payloads are placed. Neither the group nor the
  // unit gets a position, so checks can take one from the route alone.
  return std::string("{ groupId = ") + std::to_string(id) + ", name = '" + name + "', " + extra +
         "units = { { unitId = " + std::to_string(id * 10) + ", name = '" + name + "-1', type = '" + type +
         "', skill = '" + skill + "', " + unit_extra + " } }, route = { points = { " + points + " } } },";
}
// Keeps the order of the findings, so comparing the result with a list checks their order and
// number as well as their names.
std::vector<std::string> checks(const rp::Issues& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i["check"].get<std::string>());
  return out;
}
std::vector<std::string> messages(const rp::Issues& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i["message"].get<std::string>());
  return out;
}

// 0..1000 m both ways, 100 m cells. Columns 0-3 rise 21 m per row (about 11.9 degrees); column 5 is shallow
// water, columns 8 and beyond are water; the rest is flat land.
std::string pack() {
  // Eleven points per side, 100 m apart, cover 0 to 1000 m.
  test_support::TerrainHeader h;
  h.grid_w = h.grid_h = 11;
  // ix follows x and iy follows y. The point (300, 200) is ix 3, iy 2, so its height is 21 x 3 =
  // 63 m, and its slope is atan(21 / 100), about 11.9 degrees.
  return test_support::grid_file(
      h, [](std::uint32_t ix, std::uint32_t iy) { return iy <= 3 ? int(21 * ix) : 0; },
      [](std::uint32_t, std::uint32_t iy) { return iy == 5 ? 2 : iy >= 8 ? 3 : 1; });
}

// Three placed vehicle groups (steep, shallow water, off the grid), a route over water and a Client flight.
std::string terrain_mission() {
  // Waypoint 2 at y = 500 lies in the shallow column and is the one to be reported. The leg from
  // waypoint 3 at y = 300 to waypoint 4 at y = 700 crosses the same column between two dry ends.
  const std::string route = pt(200, 700) + pt(400, 700) + pt(400, 500) + pt(400, 300) + pt(600, 700) + pt(600, 650);
  // Of these six waypoints two should be named. The one at 51 m over ground at 0 m counts and the
  // one at 50 m does not. The landing and the RADIO altitude are passed over at 900 m, and the
  // last stands at 3000 m over 63 m.
  const std::string client = pt(300, 600) + pt(300, 500, "alt = 51") + pt(300, 400, "alt = 50") +
                             pt(300, 450, "alt = 900, type = 'Land'") + pt(300, 460, "alt = 900, alt_type = 'RADIO'") +
                             pt(300, 200, "alt = 3000, name = 'IP'");
  // Steep stands on the slope, Wet in the shallow column and Far beyond the 1000 m grid. Convoy
  // starts on flat land, so its findings come from its route.
  return blue(cat("vehicle", unit_group("Steep", 1, 300, 200) + unit_group("Wet", 2, 300, 500) +
                                 unit_group("Far", 3, 5000, 5000) + unit_group("Convoy", 4, 200, 700, route)) +
              cat("plane", plane("Viper", 5, "F-16C_50", client, "Client")));
}

TEST(ReportTerrain, PlacementRouteWaterAndHumanAltitudeOverAWrittenPack) {
  test_support::TerrainStore store;
  store.put("Caucasus.dat", pack());
  auto m = mission_of(terrain_mission());
  auto placed = rp::_check_terrain_placement(m, 10.0);
  ASSERT_EQ(checks(placed), (std::vector<std::string>{"terrain_steep", "terrain_oob"}));
  // The comparison of dumped text fixes the order of the members too, since ordered_json keeps the
  // order in which they were added.
  EXPECT_EQ(placed[0].dump(), json({{"severity", "warning"},
                                    {"check", "terrain_steep"},
                                    {"message", "Vehicle group \"Steep\" at (300, 200): slope 11.9 deg exceeds "
                                                "threshold 10.0 deg"},
                                    {"x", 300.0},
                                    {"y", 200.0},
                                    {"group_name", "Steep"}})
                                  .dump());
  EXPECT_EQ(placed[1]["message"],
            "Vehicle group \"Far\" at (5000, 5000): position is outside the terrain data grid for 'Caucasus'");
  // At 15 degrees the slope of 11.9 passes. The group off the grid is still reported, because that
  // does not depend on the threshold.
  EXPECT_EQ(checks(rp::_check_terrain_placement(m, 15.0)), (std::vector<std::string>{"terrain_oob"}));
  // The unit in shallow water is named by the check of every unit's side, which validate runs too.
  EXPECT_EQ(messages(rp::_check_unit_sides(m)),
            (std::vector<std::string>{"Ground unit \"Wet-1\" of group \"Wet\" at (300, 500) stands on water by the "
                                      "map's terrain pack (SHALLOW_WATER): move it onto land (find_land_near will "
                                      "suggest a point)."}));

  // The leg WP 3->WP 4 crosses 100 m of shallow water, within the shore's band: bridges and fords take it.
  auto water = rp::_check_route_surface(m);
  ASSERT_EQ(checks(water), (std::vector<std::string>{"route_water_waypoint"}));
  EXPECT_EQ(water[0]["message"], "ground group 'Convoy' (id 4): waypoint 2 is over water (SHALLOW_WATER)");

  auto human = rp::_check_human_route_altitude(m);
  ASSERT_EQ(human.size(), 1u);
  EXPECT_NE(human[0]["message"].get<std::string>().find(
                "and 2 of its waypoints sit above the terrain: 1 at 51 m over 0 m ground; 5 (IP) at 3000 m over 63 m "
                "ground. For a human pilot"),
            std::string::npos)
      << human[0]["message"];
  // The flight gets one record of three members for all its waypoints, without the position and
  // group name that the placement records carry.
  EXPECT_EQ(human[0].size(), 3u);
}

// Every unit's side, pack or not: each ship on land, each ground unit at sea but a type that may swim, each
// aircraft of a flight held off water by its ground start (a helicopter's, a VTOL type's, an all-Client flight's)
// on water, whichever unit of its group it is; an AI aeroplane's ground start and a helicopter's start on stands
// are not held. Without a pack the shipped shoreline reads them, with one the pack where it holds the point.
TEST(ReportTerrain, EveryUnitsSideIsReadWithAndWithoutAPack) {
  const double sea_x = -250000, sea_y = 300000, land_x = -315671, land_y = 896629;  // the Black Sea, Tbilisi
  const std::string sea = "x = " + std::to_string(sea_x) + ", y = " + std::to_string(sea_y);
  const std::string land = "x = " + std::to_string(land_x) + ", y = " + std::to_string(land_y);
  // The unit and the first waypoint are both at sea in each flight, so the category, type, skill
  // and start action alone decide whether it is named.
  auto flight = [&](const char* category, const char* name, int id, const char* type, const char* skill,
                    const char* action) {
    return cat(category, std::string("{ groupId = ") + std::to_string(id) + ", name = '" + name + "', units = { " +
                             "{ unitId = " + std::to_string(id * 10) + ", name = '" + name + "-1', type = '" + type +
                             "', skill = '" + skill + "', " + sea + " } }, route = { points = { { " + sea +
                             ", action = '" + action + "' } } } },");
  };
  // Two units with positions of their own, in a group that has neither a position nor a route. The
  // side must be read from each unit, whether the misplaced one is first or second.
  auto ground = [&](const char* category, const char* name, int id, const char* type, const std::string& first,
                    const std::string& second) {
    return cat(category, std::string("{ groupId = ") + std::to_string(id) + ", name = '" + name + "', units = { " +
                             "{ unitId = " + std::to_string(id * 10) + ", name = '" + name + "-1', type = '" + type +
                             "', " + first + " }, { unitId = " + std::to_string(id * 10 + 1) + ", name = '" + name +
                             "-2', type = '" + type + "', " + second + " } } },");
  };
  struct Case {
    const char* what;
    std::string groups;
    std::vector<std::string> named;  // the units named, in order
  } cases[] = {
      {"a tank column whose second tank is at sea", ground("vehicle", "Armor", 1, "M-1 Abrams", land, sea),
       {"Armor-2"}},
      {"an AAV7 pair at sea, a type that may swim", ground("vehicle", "Amphibians", 1, "AAV7", sea, sea), {}},
      {"a frigate pair whose first is inland", ground("ship", "Fleet", 1, "PERRY", land, sea), {"Fleet-1"}},
      {"a UH-1H starting from the ground at sea", flight("helicopter", "Huey", 1, "UH-1H", "High", "From Ground Area"),
       {"Huey-1"}},
      {"a UH-1H starting hot from the ground at sea",
       flight("helicopter", "Huey", 1, "UH-1H", "High", "From Ground Area Hot"), {"Huey-1"}},
      {"a Harrier (VTOL) starting from the ground at sea",
       flight("plane", "Jump", 1, "AV8BNA", "High", "From Ground Area"), {"Jump-1"}},
      {"a Client Hornet starting from the ground at sea",
       flight("plane", "Slot", 1, "FA-18C_hornet", "Client", "From Ground Area"), {"Slot-1"}},
      {"an AI Hornet starting from the ground at sea",
       flight("plane", "Drone", 1, "FA-18C_hornet", "High", "From Ground Area"), {}},
      {"a UH-1H on a stand, its point at sea", flight("helicopter", "Huey", 1, "UH-1H", "High", "From Parking Area"), {}},
      {"a UH-1H in the air at sea", flight("helicopter", "Huey", 1, "UH-1H", "High", "Turning Point"), {}},
  };
  // Both passes share one table of expected names: the shoreline and the pack have to agree on
  // these two points.
  for (const bool with_pack : {false, true}) {
    // Made anew for each pass, so the first runs without any pack in its store.
    test_support::TerrainStore store;
    if (with_pack) {
      // 60 km cells over both points: water in the columns of the Black Sea point, land east of them.
      test_support::TerrainHeader h = test_support::header_over(land_x, sea_y, sea_x, land_y, 60000);
      // The two points are about 597 km apart in y, close to ten columns of 60 km. Water in the
      // columns below 4 therefore covers the Black Sea point and leaves Tbilisi on land.
      store.put("Caucasus.dat", test_support::grid_file(h, [](auto, auto) { return 0; },
                                                        [](auto, std::uint32_t iy) { return iy < 4 ? 3 : 1; }));
    }
    for (const Case& c : cases) {
      std::vector<std::string> named;
      for (const json& f : rp::_check_unit_sides(mission_of(blue(c.groups)))) {
        const std::string message = f["message"].get<std::string>();
        // The unit's name is the first quoted text of the message: Ground unit "Armor-2" of group
        // "Armor" gives Armor-2.
        const std::size_t open = message.find('"');
        named.push_back(message.substr(open + 1, message.find('"', open + 1) - open - 1));
        // The wording tells which source answered, so a pass that read the wrong one fails even
        // when the right units are named.
        EXPECT_NE(message.find(with_pack ? "by the map's terrain pack ("
                                         : "by the map's shipped shoreline (no terrain pack is installed)"),
                  std::string::npos)
            << c.what << ": " << message;
      }
      EXPECT_EQ(named, c.named) << c.what << (with_pack ? ", with a pack" : ", without a pack");
    }
  }
}

TEST(ReportTerrain, MissingAndDamagedGridsSayOnceWhy) {
  test_support::TerrainStore store;
  auto m = mission_of(terrain_mission());
  auto missing = rp::_check_terrain_placement(m, 10.0);
  // One message stands for the whole mission, although it has four vehicle groups whose slope
  // could not be checked.
  EXPECT_EQ(messages(missing),
            (std::vector<std::string>{
                "Terrain data for Caucasus is not installed. Land and water are checked from the map's shipped "
                "shoreline; elevation, slope and line-of-sight checks need the terrain pack and are skipped. To fix: "
                "run \"tools/make_terrain_pack "
                "Caucasus\" in wendral's project folder, which makes an approximate pack from public data (\"wendral "
                "terrain install Caucasus\" downloads one only from a terrain service, and no service address is set "
                "in WENDRAL_SERVICE_URL); the running server uses the pack as soon as it is installed, without a "
                "restart."}));
  // The route check reads the map's shipped shoreline instead, which holds the fixture's corner of the map dry.
  EXPECT_TRUE(rp::_check_route_surface(m).empty());
  // Height above ground needs elevation, which the shoreline does not hold, so this check stays
  // silent and leaves the explanation to the placement check.
  EXPECT_TRUE(rp::_check_human_route_altitude(m).empty());

  store.put("Caucasus.dat", "NOTTERRAIN and far too short");
  store.restart();
  auto damaged = rp::_check_terrain_placement(m, 10.0);
  // A damaged pack is reported under the same check name as a missing one; the message tells them
  // apart.
  ASSERT_EQ(checks(damaged), (std::vector<std::string>{"terrain_data_missing"})) << "one record, not one per group";
  EXPECT_NE(damaged[0]["message"].get<std::string>().find("cannot be read ("), std::string::npos);
  EXPECT_TRUE(rp::_check_route_surface(m).empty()) << "the shipped shoreline answers for a damaged pack too";
  EXPECT_TRUE(rp::_check_human_route_altitude(m).empty());

  // Without vehicle groups that stand or move, nothing is said, installed or not.
  auto bare = mission_of(blue(cat("vehicle", "{ groupId = 1, name = 'E', units = {} },")));
  EXPECT_TRUE(rp::_check_terrain_placement(bare, 10.0).empty());
  EXPECT_TRUE(rp::_check_route_surface(bare).empty());
}

// 100 m cells over 0..4000 m both ways: water in the columns 10 to 15 (600 m wide) and 25 to 28 (400 m), land
// elsewhere.
std::string wide_pack() {
  test_support::TerrainHeader h;
  h.grid_w = h.grid_h = 41;
  // The heights are flat, so surface alone decides. With 100 m columns, columns 10 to 15 are six
  // samples of a leg along y, or 600 m, and columns 25 to 28 are four, or 400 m.
  return test_support::grid_file(
      h, [](std::uint32_t, std::uint32_t) { return 0; },
      [](std::uint32_t, std::uint32_t iy) { return (iy >= 10 && iy <= 15) || (iy >= 25 && iy <= 28) ? 3 : 1; });
}

// A leg is warned of where it crosses water for longer than the shore's band (500 m), at its first water sample.
TEST(ReportTerrain, LegSampling) {
  test_support::TerrainStore store;
  store.put("Caucasus.dat", wide_pack());
  struct Case {
    // first_y is read only where a record is expected, so the cases with no legs leave it at 0.
    const char* what;
    std::string route;
    std::size_t legs;
    double first_y = 0;
  } cases[] = {
      {"a leg across 600 m of water", pt(300, 500) + pt(300, 2000), 1, 1000},
      {"a leg across 400 m of water, within the band", pt(300, 2200) + pt(300, 3200), 0},
      {"a leg from a waypoint in water is not sampled", pt(300, 1200) + pt(300, 3500), 0},
      {"a leg crossing both gives one record, at the wide water", pt(300, 3500) + pt(300, 500), 1, 1500},
      {"a leg off the road into one on the road is driven by the road", pt(300, 500) + pt(300, 2000, "action = 'On Road'"),
       0},
  };
  for (const Case& c : cases) {
    auto m = mission_of(blue(cat("vehicle", unit_group("C", 1, 300, 300, c.route))));
    auto found = rp::_check_route_surface(m);
    // The size counts all records of the route check, not just those for legs. The case that
    // starts at y = 1200 therefore also shows that a first waypoint in water gets no record here.
    ASSERT_EQ(found.size(), c.legs) << c.what << (found.empty() ? "" : found[0].dump());
    if (!c.legs) continue;
    EXPECT_EQ(found[0]["check"], "route_water_leg") << c.what;
    // The position is the first water sample in the direction of travel. Driving from y = 3500
    // down to 500, the narrow water is within the band and the wide water is met at 1500, not at
    // 1000.
    EXPECT_EQ(found[0]["y"], c.first_y) << c.what;
    EXPECT_EQ(found[0]["message"].get<std::string>().rfind("ground group 'C' (id 1): route leg WP 0->WP 1 crosses "
                                                           "water near ", 0),
              0u)
        << found[0]["message"];
    EXPECT_NE(found[0]["message"].get<std::string>().find(" for about 600 m, more than the 500 m"), std::string::npos)
        << found[0]["message"];
  }
}

TEST(ReportTerrain, ALongLegIsSampledAtMostThreeHundredTimes) {
  // A 60 km leg along x is sampled every 200 m: 600 m of water from 59,100 m is first met at 59,200 m, in three
  // samples (600 m); 300 m of it from 59,100 m, in one (200 m), is within the band.
  for (const auto& [rows, found] : {std::pair<std::uint32_t, std::size_t>{6, 1}, {3, 0}}) {
    // A new store for each width, so the second grid is not read against the first one's data.
    test_support::TerrainStore store;
    test_support::TerrainHeader h;
    // grid_h counts the points along x: 601 of them at 100 m reach 60,000 m. Three along y are
    // enough to hold the leg at y = 100.
    h.grid_w = 3;
    h.grid_h = 601;
    const std::uint32_t wet = rows;
    // Six wet rows from 591 cover x = 59,100 to 59,600, which the 200 m steps meet at 59,200,
    // 59,400 and 59,600. Three rows end at 59,300 and are met once.
    store.put("Caucasus.dat", test_support::grid_file(
                                  h, [](std::uint32_t, std::uint32_t) { return 0; },
                                  [wet](std::uint32_t ix, std::uint32_t) { return ix >= 591 && ix < 591 + wet ? 3 : 1; }));
    auto m = mission_of(blue(cat("vehicle", unit_group("C", 1, 0, 100, pt(0, 100) + pt(60000, 100)))));
    auto legs = rp::_check_route_surface(m);
    ASSERT_EQ(legs.size(), found) << rows;
    if (found) {
      EXPECT_EQ(legs[0]["x"], 59200.0);
    }
  }
}

// A flight with an attack anywhere it can hold one has objective tasking: on a waypoint, wrapped in a conditional
// task, or among the group's triggered actions; an escort and a forward air controller's tasks engage too. An Orbit
// alone, or wrapped, is none, except for a flight whose group task is Transport, which carries and engages nothing.
TEST(ReportChecks, AttackTaskingIsFoundWhereverTheGroupHoldsIt) {
  const std::string turn = "{ action = 'Turning Point' }, ";
  // Loads a pylon, so that flight_empty_pylons does not join the findings compared here.
  const std::string tank = "payload = { pylons = { [1] = { CLSID = 'tank' } } }";
  // Puts the task inside the ComboTask's task list, where a waypoint keeps its tasks.
  const auto on_waypoint = [&](const std::string& task) {
    return "{ action = 'Turning Point', task = { id = 'ComboTask', params = { tasks = { " + task + " } } } }, ";
  };
  // A ControlledTask holds its single task under params.task instead of in a list, so a search has
  // to step into it separately.
  const auto wrapped = [](const std::string& task) {
    return "{ id = 'ControlledTask', params = { task = " + task + ", condition = { probability = 50 } } }";
  };
  struct Case {
    const char* what;
    std::string route;
    std::string triggered;  // the group's own tasks
    // True where the finding is expected, that is, where no objective tasking should be
    // recognised. The attack cases are therefore false.
    bool found;
    std::string group_task = "";
  } cases[] = {
      {"CarpetBombing", turn + on_waypoint("{ id = 'CarpetBombing' }"), "", false},
      {"AttackMapObject", turn + on_waypoint("{ id = 'AttackMapObject' }"), "", false},
      {"EngageTargetsInZone", turn + on_waypoint("{ id = 'EngageTargetsInZone' }"), "", false},
      {"EngageUnit", turn + on_waypoint("{ id = 'EngageUnit' }"), "", false},
      {"a wrapped attack", turn + on_waypoint(wrapped("{ id = 'AttackGroup' }")), "", false},
      {"a triggered attack", turn + turn, "{ { id = 'Bombing' } }", false},
      {"a triggered wrapped attack", turn + turn, "{ " + wrapped("{ id = 'CarpetBombing' }") + " }", false},
      {"an escort", turn + on_waypoint("{ id = 'Escort' }"), "", false},
      {"a FAC", turn + on_waypoint("{ id = 'FAC' }"), "", false},
      {"a FAC's attack of a group", turn + on_waypoint("{ id = 'FAC_AttackGroup' }"), "", false},
      {"a FAC's engagement of a group", turn + on_waypoint(wrapped("{ id = 'FAC_EngageGroup' }")), "", false},
      {"a transport's orbit", turn + on_waypoint("{ id = 'Orbit' }"), "", false, "Transport"},
      {"a CAS flight's orbit", turn + on_waypoint("{ id = 'Orbit' }"), "", true, "CAS"},
      {"an orbit", turn + on_waypoint("{ id = 'Orbit' }"), "", true},
      {"a wrapped orbit", turn + on_waypoint(wrapped("{ id = 'Orbit' }")), "{ " + wrapped("{ id = 'Orbit' }") + " }",
       true},
  };
  for (const Case& c : cases) {
    // These pieces become fields of the group and each ends with a comma, as plane() needs. An
    // empty string leaves the field out altogether.
    std::string extra = c.triggered.empty() ? "" : "tasks = " + c.triggered + ", ";
    if (!c.group_task.empty()) extra += "task = '" + c.group_task + "', ";
    const auto found = checks(rp::_check_flight_completeness(
        mission_of(blue(cat("plane", plane("Fortress Box", 1, "B-17G", c.route, "High", extra, tank))))));
    EXPECT_EQ(found, c.found ? std::vector<std::string>{"flight_no_objective_tasking"} : std::vector<std::string>{})
        << c.what;
  }
}

TEST(ReportChecks, FlightCompletenessAndBriefing) {
  const std::string park = "{ action = 'From Parking Area', airdromeId = 1 }, ";
  const std::string land = "{ action = 'Landing', airdromeId = 1 }, ";
  const std::string turn = "{ action = 'Turning Point' }, ";
  const std::string tank = "payload = { pylons = { [1] = { CLSID = 'tank' } } }";
  // An attack task on the take-off waypoint itself, to show that the first waypoint is searched
  // too.
  const std::string engage = "{ action = 'From Runway', airdromeId = 1, task = { params = { tasks = { { id = "
                             "'EngageTargets' } } } } }, ";
  // Together the cases mark where the tasking check applies. One turning point, or a take-off and
  // a landing, is too little route to ask for a task; two turning points, or a ground-area start
  // and one turning point, are enough.
  struct Case {
    const char* what;
    std::string group;
    std::vector<std::string> found;
  } cases[] = {
      {"a listed tanker is exempt", plane("T", 1, "KC135MPRS", park + turn + turn), {}},
      {"a fuel tank counts as loaded", plane("A", 1, "F-16C_50", turn, "High", "", tank), {}},
      {"a Client with empty pylons", plane("A", 1, "F-16C_50", turn + turn, "Client"), {"flight_empty_pylons"}},
      {"take-off and landing only", plane("A", 1, "F-16C_50", park + land, "High", "", tank), {}},
      {"a combat task on the take-off", plane("A", 1, "F-16C_50", engage + turn + turn, "High", "", tank), {}},
      {"a ground-area start counts as intermediate",
       plane("A", 1, "F-16C_50", "{ action = 'From Ground Area' }, " + turn, "High", "", tank),
       {"flight_no_objective_tasking"}},
      {"both", plane("A", 1, "F-16C_50", turn + turn), {"flight_empty_pylons", "flight_no_objective_tasking"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checks(rp::_check_flight_completeness(mission_of(blue(cat("plane", c.group))))), c.found) << c.what;
  auto m = mission_of("");
  // Spaces, line breaks and tabs alone count as no briefing.
  m.archive.set_briefing_text("descriptionText", " \n\t");
  EXPECT_EQ(checks(rp::_check_mission_briefing(m)), (std::vector<std::string>{"mission_no_briefing"}));
  m.archive.set_briefing_text("descriptionText", "Go.");
  EXPECT_TRUE(rp::_check_mission_briefing(m).empty());
}

// A support group: its type, group frequency, triggered actions and route tasks.
std::string support(const char* name, int id, const char* type, const std::string& extra,
                    const std::string& wp_tasks = "") {
  // The tasks sit on the second of two waypoints, so a reader that stops at the first one finds no
  // beacon or frequency.
  return plane(name, id, type, "{ x = 0, y = 0 }, { x = 1, y = 1, task = { params = { tasks = { " + wp_tasks + " } } } }, ",
               "High", extra);
}
// The command is nested two levels down, as params.action of a WrappedAction. Its trailing comma
// lets several commands follow each other in one task list.
std::string command(const char* id, const std::string& params) {
  return std::string("{ id = 'WrappedAction', params = { action = { id = '") + id + "', params = { " + params +
         " } } } }, ";
}

TEST(ReportSupport, FrequencyTacanAndRole) {
  // The mission is returned along with the group so that it lives as long as the group is in use.
  // The callers take .second within the same expression, before the pair is destroyed.
  auto group_of = [](const std::string& g) {
    auto m = std::make_shared<kestrix::Mission>(mission_of(blue(cat("plane", g))));
    return std::make_pair(m, m->coalition("blue")->countries()[0].groups("plane")[0]);
  };
  struct Case {
    const char* what;
    std::string group;
    // In MHz. SetFrequency gives hertz, so 127500000 becomes 127.5, while the group's own
    // frequency is already in MHz. The second case also passes over a SetFrequency without a value
    // and takes the next.
    std::optional<double> mhz;
  } freq[] = {
      {"the triggered action outranks the route",
       support("T", 1, "KC130", "frequency = 251, tasks = { " + command("SetFrequency", "frequency = 251000000") + " }, ",
               command("SetFrequency", "frequency = 260000000")),
       251.0},
      {"the route outranks the group", support("T", 1, "KC130", "frequency = 251, ",
                                               command("SetFrequency", "") + command("SetFrequency", "frequency = 127500000")),
       127.5},
      {"the group's own", support("T", 1, "KC130", "frequency = 251, "), 251.0},
      {"a frequency text that is no number is passed over", support("T", 1, "KC130", "frequency = 'abc', "),
       std::nullopt},
      {"none", support("T", 1, "KC130", ""), std::nullopt},
  };
  // Exact comparison of doubles is sound here, because 251 and 127.5 have exact binary forms.
  for (const Case& c : freq) EXPECT_EQ(rp::_get_support_freq_mhz(group_of(c.group).second), c.mhz) << c.what;
  using Tacan = std::optional<std::pair<std::int64_t, std::string>>;
  // The first beacon on the route wins over the second, and a missing modeChannel is read as X.
  EXPECT_EQ(rp::_get_support_tacan(group_of(support("T", 1, "KC130", "", command("ActivateBeacon", "channel = 40") +
                                                                        command("ActivateBeacon", "channel = 50")))
                                        .second),
            Tacan(std::make_pair(40, "X")));
  EXPECT_EQ(rp::_get_support_tacan(
                group_of(support("T", 1, "KC130", "", command("ActivateBeacon", "channel = 40, modeChannel = 'Y'"))).second),
            Tacan(std::make_pair(40, "Y")));
  // A beacon among the triggered actions is not read, although a frequency set there is.
  EXPECT_EQ(rp::_get_support_tacan(
                group_of(support("T", 1, "KC130", "tasks = { " + command("ActivateBeacon", "channel = 40") + " }, ")).second),
            Tacan());
  // Neither an empty type nor an unknown one gets a role, and neither raises an error.
  EXPECT_EQ(rp::_support_role_via_task(std::string_view("")), std::nullopt);
  EXPECT_EQ(rp::_support_role_via_task(std::string_view("NoSuchType")), std::nullopt);
}

TEST(ReportSupport, RefuellingAndCollisionsReachValidateAsTheyShould) {
  // The expected findings rest on these two entries of the unit data. If the data changes, the
  // test stops here instead of failing later on a message.
  ASSERT_EQ(wendral::ed_unit_gates::refuel_system("F-16C_50"), "boom");
  ASSERT_EQ(wendral::ed_unit_gates::refuel_system("FA-18C_hornet"), "basket");
  const std::string beacon = command("ActivateBeacon", "channel = 1, modeChannel = 'X'");
  // The KC130 is the only tanker, and the message expected below says there is no boom tanker.
  // Magic and the two Vipers need a boom, while the Hornet uses a basket and is not named. Texaco
  // and Magic share both a frequency and a TACAN channel, so one collision of each kind is due.
  auto m = mission_of(blue(cat("plane", support("Texaco", 1, "KC130", "frequency = 251, ", beacon) +
                                            support("Magic", 2, "E-3A", "frequency = 251, ", beacon) +
                                            plane("Viper", 3, "F-16C_50", "") + plane("Viper2", 4, "F-16C_50", "") +
                                            plane("Hornet", 5, "FA-18C_hornet", ""))));
  auto found = rp::_check_refuel_compat(m);
  ASSERT_EQ(checks(found), (std::vector<std::string>{"refuel_type_mismatch", "tanker_comms_collision",
                                                     "tanker_comms_collision"}));
  EXPECT_EQ(found[0]["message"], "Mission has no boom tanker but contains boom-receptacle aircraft: \"Magic\", \"Viper\", "
                                 "\"Viper2\". If they are meant to refuel, they need a boom tanker (a KC-135 or "
                                 "KC135MPRS).");
  EXPECT_EQ(found[1]["message"], "Support aircraft \"Texaco\" and \"Magic\" share the same primary radio frequency "
                                 "251.000 MHz. Assign each a distinct frequency so crews can tune them separately.");
  // Both names are in the message, but group_name holds the later group of the pair.
  EXPECT_EQ(found[1]["group_name"], "Magic");
  EXPECT_EQ(found[2]["message"], "Support aircraft \"Texaco\" and \"Magic\" share TACAN channel 1X. Assign each a "
                                 "distinct TACAN channel so aircrew can navigate to the correct asset.");
  // shared_checks() hands validate a selection of the report's checks. The refuelling mismatch and
  // the TACAN collision come through with the same text; the radio collision stays in the report.
  auto v = wendral::validate_mission(m, rp::shared_checks());
  std::vector<std::string> warnings = v["warnings"];
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), found[0]["message"]), warnings.end());
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), found[2]["message"]), warnings.end()) << "TACAN reaches it";
  EXPECT_EQ(std::find(warnings.begin(), warnings.end(), found[1]["message"]), warnings.end()) << "radio does not";

  // A KC135MPRS serves both kinds; no tanker at all means no mismatch.
  EXPECT_TRUE(rp::_check_refuel_compat(mission_of(blue(cat("plane", support("T", 1, "KC135MPRS", "") +
                                                                         plane("V", 3, "F-16C_50", "") +
                                                                         plane("H", 5, "FA-18C_hornet", "")))))
                  .empty());
  EXPECT_TRUE(rp::_check_refuel_compat(mission_of(blue(cat("plane", plane("V", 3, "F-16C_50", ""))))).empty());
}

// Two beacons on one TACAN channel and band are named where each stands within the other's radio horizon, 4.12 km x
// (sqrt(h1) + sqrt(h2)) with the heights in metres above the sea: a ship at 0 m, an aircraft at its route's highest
// altitude. Two support aircraft sharing a channel are left to the support check, which names them wherever they are.
TEST(ReportSupport, BeaconsSharingAChannelWithinRadioHorizon) {
  // A 6,000 m tanker sees a ship's beacon out to 4.12 x sqrt(6000) = 319 km.
  auto carrier = [](const char* beacon) {
    // The ship sails from y = 0 to y = 20,000 m at sea level. Distances to a tanker further along
    // y are therefore measured from 20,000 m, not from where the ship starts.
    return std::string("{ groupId = 1, name = 'Carrier', units = { { unitId = 10, name = 'Carrier-1', type = "
                       "'CVN_71', x = 0, y = 0 } }, route = { points = { { x = 0, y = 0, alt = 0, task = { params = "
                       "{ tasks = { ") +
           beacon + " } } } }, { x = 0, y = 20000, alt = 0 } } } },";
  };
  auto tanker = [](const char* name, int id, double y, const char* beacon) {
    // The tanker flies from y to y + 10,000 m and climbs from 2000 m to 6000 m. Its near end is at
    // 2000 m, yet the horizon is worked out from 6000 m, the highest altitude of the route.
    return std::string("{ groupId = ") + std::to_string(id) + ", name = '" + name + "', units = { { unitId = " +
           std::to_string(id * 10) + ", name = '" + name + "-1', type = 'KC130', x = 0, y = " + std::to_string(y) +
           " } }, route = { points = { { x = 0, y = " + std::to_string(y) + ", alt = 2000, task = { params = { tasks "
           "= { " + beacon + " } } } }, { x = 0, y = " + std::to_string(y + 10000) + ", alt = 6000 } } } },";
  };
  const std::string tkr = command("ActivateBeacon", "type = 4, channel = 1, modeChannel = 'X', callsign = 'TKR', "
                                                    "unitId = 10"),
                    x1 = command("ActivateBeacon", "channel = 1, modeChannel = 'X'"),
                    y1 = command("ActivateBeacon", "channel = 1, modeChannel = 'Y'"),
                    x2 = command("ActivateBeacon", "channel = 2, modeChannel = 'X'");
  // With a tanker starting at y = 320,000 m the gap is 320 - 20 = 300 km, inside the 319 km
  // horizon. At 350,000 m it is 330 km and nothing is said.
  struct Case {
    const char* what;
    std::string planes;
    std::vector<std::string> named;
  } cases[] = {
      {"300 km from the ship's nearest point, within the horizon", tanker("Texaco", 2, 320000, x1.c_str()),
       {"Beacons \"Texaco\" and \"Carrier\" share TACAN channel 1X and come within 300 km of each other, inside "
        "their radio horizon of 319 km (\"Texaco\" at 6000 m, \"Carrier\" at sea level): a pilot tuning 1X may "
        "read either. Give one of them another channel or band."}},
      {"330 km away, past the horizon", tanker("Texaco", 2, 350000, x1.c_str()), {}},
      {"another band", tanker("Texaco", 2, 100000, y1.c_str()), {}},
      {"another channel", tanker("Texaco", 2, 100000, x2.c_str()), {}},
      {"two tankers beside the ship: the ship's pairs only", tanker("Texaco", 2, 100000, x1.c_str()) +
           tanker("Arco", 3, 120000, x1.c_str()),
       {"Beacons \"Texaco\" and \"Carrier\" share TACAN channel 1X and come within 80 km of each other, inside "
        "their radio horizon of 319 km (\"Texaco\" at 6000 m, \"Carrier\" at sea level): a pilot tuning 1X may "
        "read either. Give one of them another channel or band.",
        "Beacons \"Arco\" and \"Carrier\" share TACAN channel 1X and come within 100 km of each other, inside "
        "their radio horizon of 319 km (\"Arco\" at 6000 m, \"Carrier\" at sea level): a pilot tuning 1X may read "
        "either. Give one of them another channel or band."}},
  };
  // In the last case Texaco and Arco share the channel with each other as well. Just their pairs
  // with the ship are expected, because two support aircraft belong to the support check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = mission_of(blue(cat("ship", carrier(tkr.c_str())) + cat("plane", c.planes)));
    const rp::Issues found = rp::_check_beacon_channels(m);
    EXPECT_EQ(messages(found), c.named);
    for (const json& f : found) EXPECT_EQ(f["check"], "beacon_channel_shared");
    // Each message must also reach the warnings of validate, word for word.
    auto v = wendral::validate_mission(m, rp::shared_checks());
    std::vector<std::string> warnings = v["warnings"];
    for (const std::string& n : c.named)
      EXPECT_NE(std::find(warnings.begin(), warnings.end(), n), warnings.end()) << n;
  }
}

TEST(ReportChecks, OffMap) {
  const auto* record = wendral::ed_airfield_data::theatre_data("Caucasus");
  ASSERT_TRUE(record && record->contains("bounds"));
  const auto& b = (*record)["bounds"];
  // The bounds are two opposite corners, x before y. Taking the larger x gives the top edge
  // whichever corner comes first.
  const double top = std::max(b[0].get<double>(), b[2].get<double>());
  const double y = (b[1].get<double>() + b[3].get<double>()) / 2;
  const double x = (b[0].get<double>() + b[2].get<double>()) / 2;
  // Swapped has two waypoints too far out but gets one record, for waypoint 1 at 250 km. Edge lies
  // exactly 100 km past the top and is still accepted. Start has its unit in the middle of the map
  // and is judged by its first route point.
  auto m = mission_of(blue(cat("vehicle", unit_group("Swapped", 1, x, y, pt(x, y) + pt(top + 250000, y) +
                                                                             pt(top + 101500, y)) +
                                              unit_group("Edge", 2, top + 100000, y) +
                                              unit_group("Start", 3, x, y, pt(top + 101500, y)))) +
                      "");
  auto found = rp::_check_off_map(m);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]["message"], "Group \"Swapped\" is 250 km outside the map: its waypoint 1 lies beyond the Mission "
                                 "Editor's area for Caucasus, where ED's own missions go no more than 28 km past it. "
                                 "Check its coordinates -- latitude and longitude given the wrong way round put a "
                                 "group far off the map.");
  EXPECT_EQ(found[0]["x"], top + 250000);
  // 101.5 km is printed as 102, and a first route point is called the start rather than waypoint
  // 0.
  EXPECT_NE(found[1]["message"].get<std::string>().find("is 102 km outside the map: its start lies"), std::string::npos);
  auto v = wendral::validate_mission(m, rp::shared_checks());
  // The off-map findings come last among the warnings of validate for this mission, in the order
  // the check gave them.
  EXPECT_EQ(v["warnings"].back(), found[1]["message"]);
}

TEST(ReportChecks, OffMapPastEachEdgeAlone) {
  const auto* record = wendral::ed_airfield_data::theatre_data("Caucasus");
  ASSERT_TRUE(record && record->contains("bounds"));
  const auto& b = (*record)["bounds"];
  // x grows to the north and y to the east, so the larger x is the north edge and the smaller y
  // the west edge.
  const double north = std::max(b[0].get<double>(), b[2].get<double>()),
               south = std::min(b[0].get<double>(), b[2].get<double>()),
               west = std::min(b[1].get<double>(), b[3].get<double>()),
               east = std::max(b[1].get<double>(), b[3].get<double>());
  // The middle of the map, used for the coordinate a case does not test, so that each group is
  // past one edge at most.
  const double x = (north + south) / 2, y = (west + east) / 2;
  // One group past one edge only, each 150 km out, one at the largest number, its distance written as the tools'
  // refusals write one, and one on the margin past the east edge (not warned).
  struct Case {
    const char* name;
    double x, y;
    // The distance as the message prints it. 1e308 m is 1e305 km, far too long to write out in
    // digits, so it is expected in exponent form.
    const char* km = "150";
  } cases[] = {{"North", north + 150000, y},
               {"South", south - 150000, y},
               {"West", x, west - 150000},
               {"East", x, east + 150000},
               {"FarNorth", 1e308, y, "1e+305"},
               {"EastMargin", x, east + 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The groups have no route points, so their own position is what the message calls the start.
    auto found = rp::_check_off_map(mission_of(blue(cat("vehicle", unit_group(c.name, 1, c.x, c.y)))));
    if (std::string(c.name) == "EastMargin") {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["message"].get<std::string>().rfind(
                  "Group \"" + std::string(c.name) + "\" is " + c.km + " km outside the map: its start lies", 0),
              0u);
    EXPECT_EQ(found[0]["x"], c.x);
    EXPECT_EQ(found[0]["y"], c.y);
  }
}

TEST(ReportFindings, VerdictOrderAndCounts) {
  auto i = [](const char* sev, const char* check) { return json({{"severity", sev}, {"check", check}, {"message", ""}}); };
  // The highest rank present gives the verdict: empty_mission, then errors, then warnings. Info
  // alone leaves it clean, and the order within the list does not matter, as the warning before
  // the error shows.
  struct Case {
    rp::Issues issues;
    const char* verdict;
  } cases[] = {
      {{}, "clean"},
      {{i("info", "ai_only_mission")}, "clean"},
      {{i("warning", "x"), i("info", "y")}, "warnings"},
      {{i("warning", "x"), i("error", "y")}, "errors"},
      {{i("error", "y"), i("warning", "empty_mission")}, "empty_mission"},
  };
  for (const Case& c : cases) EXPECT_EQ(rp::_verdict(c.issues), c.verdict);

  // No groups: empty_mission even beside a trigger naming a missing group. The checks validate shares come after the
  // report's own.
  auto empty = mission_of("trigrules = { { predicate = 'triggerOnce', rules = { { predicate = 'c_group_dead', group "
                          "= 4 } } } }");
  auto f = rp::compute_findings(empty);
  EXPECT_EQ(f.verdict, "empty_mission");
  // The order is part of the expectation: the briefing check belongs to the report and comes
  // first, the trigger reference follows.
  EXPECT_EQ(checks(f.issues),
            (std::vector<std::string>{"mission_no_briefing", "trigger_condition_ref", "empty_mission"}));
  EXPECT_EQ(f.theater, "Caucasus");

  // Statics only is no empty mission; a repeated id counts once in group_count and twice by category.
  auto statics = mission_of(
      "coalition = { red = { country = { { id = 0, static = { group = { { groupId = 3, name = 'S', units = { { "
      "unitId = 1, name = 'S1' } } }, { groupId = 3, name = 'S2', units = { { unitId = 2, name = 'S1' } } } } } } } "
      "} }, triggers = { zones = { { zoneId = 1, name = 'Z' } } }, goals = { { side = 'RED', rules = {} } }");
  auto s = rp::compute_findings(statics);
  EXPECT_EQ(s.verdict, "errors") << "the duplicate id";
  // Both groups have id 3, so group_count, which counts ids, is 1 while the static category counts
  // 2. The two units have different ids and are both counted, although they share a name.
  EXPECT_EQ(s.stats.dump(), json({{"group_count", 1},
                                  {"unit_count", 2},
                                  {"groups_by_category", {{"plane", 0}, {"helicopter", 0}, {"vehicle", 0}, {"ship", 0}, {"static", 2}}},
                                  {"trigger_count", 0},
                                  {"zone_count", 1},
                                  {"goal_count", 1},
                                  {"resource_count", 0}})
                                .dump());
  // These indexes hold one value per key, so a repeated id or name keeps the last one read: group
  // 3 is S2, and S1 is unit 2.
  EXPECT_EQ(s.gidx.at(3), "S2") << "the later group wins";
  EXPECT_EQ(s.uidx_name.at("S1"), 2) << "the later unit wins";
  EXPECT_EQ(s.zidx_id.at(1), "Z");
}

TEST(ReportFindings, WhatCannotBeReadIsPassedOverAndNothingChanges) {
  // A waypoint without a position, a frequency that is no number, a unit list that is no table.
  auto m = mission_of(blue(cat("plane", support("T", 1, "KC130", "frequency = 'n/a', ") +
                                            support("A", 2, "E-3A", "frequency = {}, ") +
                                            "{ groupId = 3, name = 'Odd', units = 5, route = { points = { { alt = 3 "
                                            "}, 7 } } },") +
                           cat("vehicle", "{ groupId = 4, name = 'V', units = { { unitId = 40, name = 'V1' } }, route "
                                          "= { points = { { speed = 'fast' } } } },")));
  // The mission is written out before the first run and compared with a dump after the second,
  // which would show any field the report had added or changed.
  const auto before = kestrix::dumps(Value(m.mission));
  auto f = rp::compute_findings(m);
  EXPECT_NE(f.verdict, "");
  // A second run must give the same issues in the same order, so the first one may leave nothing
  // behind that affects it.
  EXPECT_EQ(rp::compute_findings(m).issues, f.issues) << "twice equal";
  EXPECT_EQ(kestrix::dumps(Value(m.mission)), before) << "the report changes nothing";
}

TEST(ReportTool, FullDetailRendersEachTriggerAndGoalOnItsOwn) {
  wendral::SessionManager pool;
  wendral::Session session;
  session.session_id = "s1";
  session.mission = std::make_shared<kestrix::Mission>(mission_of(
      blue(cat("plane", plane("A", 1, "F-16C_50", "{ x = 0, y = 0 }, "))) +
      "trigrules = { { predicate = 'triggerOnce', actions = { { predicate = 'a_group_on', group = 'A' } } }, { "
      "predicate = 'triggerStart', comment = 'go' } }, goals = { { side = 'BLUE', score = 50, rules = { { predicate "
      "= 'c_group_dead', group = 'A' }, { predicate = 'c_group_dead', group = 1 } } }, { side = 'RED', rules = {} } }"));
  pool.add(session);
  auto run = [&](json args) { return rp::mission_report(pool, args); };
  // The session holds one flight and no vehicles, so the slope threshold does not matter here.
  auto full = run({{"session_id", "s1"}, {"detail", "full"}, {"slope_threshold_deg", 10.0}});
  // The first trigger names its group as 'A' where a number is needed. The failure becomes that
  // trigger's own text, and the second one is still decoded.
  EXPECT_EQ(full["triggers"].dump(),
            json::array({{{"trigger_index", 0}, {"decoded", "(decode error: invalid literal for int() with base 10: 'A')"}},
                         {{"trigger_index", 1}, {"decoded", "[go] START: WHEN (always) THEN (no actions)"}}})
                .dump());
  // Red goals come before blue ones although the mission lists blue first, and index counts within
  // a side, so both are 0. A missing score is null. The condition with the text 'A' is shown as
  // its raw table, while the one with id 1 is decoded.
  EXPECT_EQ(full["goals"].dump(),
            json::array({{{"side", "red"}, {"index", 0}, {"score", nullptr}, {"conditions", json::array()}},
                         {{"side", "blue"},
                          {"index", 0},
                          {"score", 50},
                          {"conditions", {"{'predicate': 'c_group_dead', 'group': 'A'}", "group 1 \"A\" dead"}}}})
                .dump());
  EXPECT_EQ(full["groups"].dump(),
            json::array({{{"id", 1}, {"name", "A"}, {"category", "plane"}, {"coalition", "blue"}, {"unit_count", 1}}})
                .dump());
  auto summary = run({{"session_id", "s1"}, {"detail", "summary"}, {"slope_threshold_deg", 10.0}});
  std::vector<std::string> keys;
  for (auto it = summary.begin(); it != summary.end(); ++it) keys.push_back(it.key());
  // The summary leaves out triggers, goals and groups, and its keys keep this order. The issues
  // are the same at both levels of detail.
  EXPECT_EQ(keys, (std::vector<std::string>{"verdict", "theater", "detail", "issues", "stats"}));
  EXPECT_EQ(summary["issues"], full["issues"]);
  // Running the report twice must not mark the session as changed.
  EXPECT_FALSE(pool.get("s1").dirty);
  try {
    // Both the session and the detail are invalid. The error expected below is about the detail,
    // so that is checked before the session is looked up.
    run({{"session_id", "nope"}, {"detail", "brief"}, {"slope_threshold_deg", 10.0}});
    // Reached only if the call returns normally, which makes a missing refusal a failure instead
    // of a silent pass.
    ADD_FAILURE() << "not refused";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "detail must be 'summary' or 'full'; got 'brief'. Valid values: 'summary', 'full'.");
  }
}

}  // namespace
