// A route's side of the shore without a terrain pack: set_route moves a ground or ship group with its waypoint 0
// only where move_group would; a later waypoint on the wrong side and a ship's leg across land, or a vehicle's
// across water, are warned of by the route tools, validate and mission_report, read by the shipped shoreline; and no
// leg of the shared editor-saved missions is warned of.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "../dcs/dcs_env.h"
#include "../support/editor_files.h"
#include "../write/support.h"
#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/tools/report/report.h"

namespace {

using namespace write_test;

// No game install and an empty terrain store: no pack answers anywhere.
struct NoPack {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir install, store;
  NoPack() {
    env.set("DCS_INSTALL_PATH", install.str());
    env.set("WENDRAL_DATA_DIR", store.str());
  }
};

// Caucasus points, map metres or latitude and longitude. Batumi's shore runs near y = 616,100 at x = -355,810.
const json OPEN_SEA = {{"x", -250000}, {"y", 300000}};
const json INLAND_BATUMI = {{"x", -355810}, {"y", 617400}};  // 1.3 km inland
const json TWO_KM_INLAND = {{"x", -355810}, {"y", 618100}};
const json THIRTY_KM_INLAND = {{"x", -355810}, {"y", 646100}};
const json TBILISI = {{"x", -315671}, {"y", 896629}};
const json OFF_THE_BEACH = {{"lat", 41.75}, {"lon", 41.7325}};  // 1 km off the beach north of Batumi
const json OFF_BATUMI = {{"x", -355810}, {"y", 615000}};       // 900 m off the shore
const json SEA_OF_AZOV = {{"lat", 46.2}, {"lon", 37.5}};
const json BLACK_SEA_OFF_TAMAN = {{"lat", 44.3}, {"lon", 37.3}};

struct Mission {
  NoPack no_pack;
  Server s;
  std::string id;
  Mission() {
    wendral::Session& session = s.pool().new_mission("Caucasus");
    session.dirty = false;
    id = session.session_id;
  }
  std::int64_t group(const char* tool, const char* type, const char* name, const json& at) {
    const bool ship = std::string(tool) == "add_ship_group";
    const Call r = s.call(tool, {{"mission_id", id},
                                 {"coalition", "blue"},
                                 {"country", "USA"},
                                 {ship ? "ship_type" : "vehicle_type", type},
                                 {"name", name},
                                 {"position", at}});
    EXPECT_FALSE(r.refused) << name << ": " << r.text;
    return r.reply.value("group_id", std::int64_t{0});
  }
  std::int64_t ships(const json& at, const char* name = "Fleet") { return group("add_ship_group", "CVN_72", name, at); }
  std::int64_t tanks(const json& at, const char* name = "Armor", const char* type = "M-1 Abrams") {
    return group("add_vehicle_group", type, name, at);
  }
  Call route(std::int64_t group, const std::vector<json>& positions, std::optional<bool> terrain_check = {}) {
    json points = json::array();
    for (const json& p : positions) points.push_back({{"position", p}});
    json args = {{"mission_id", id}, {"group_id", group}, {"waypoints", points}};
    if (terrain_check) args["terrain_check"] = *terrain_check;
    return s.call("set_route", args);
  }
  json validate_warnings() { return s.call("validate", {{"mission_id", id}}).reply["warnings"]; }
  std::string report() { return s.call("mission_report", {{"mission_id", id}}).reply.dump(); }
};

bool holds(const json& list, const std::string& words) {
  for (const json& w : list)
    if (w.dump().find(words) != std::string::npos) return true;
  return false;
}

// The map point a group's first unit stands at.
std::pair<double, double> first_unit(Mission& m, std::int64_t group_id) {
  const auto rec = wendral::naming::_find_group(*m.s.session(m.id).mission, group_id);
  return rec.group.units().front().position().value_or(std::make_pair(0.0, 0.0));
}

TEST(RouteSides, SetRouteMovesAGroupWithItsWaypoint0OnlyWhereMoveGroupWould) {
  struct Case {
    const char* what;
    bool ship;
    json from, to;
    bool refused;
    const char* type = nullptr;
  } cases[] = {
      {"tanks 1 km off the beach north of Batumi", false, INLAND_BATUMI, OFF_THE_BEACH, true},
      {"tanks into the open sea", false, TBILISI, OPEN_SEA, true},
      {"a carrier 2 km inland", true, OPEN_SEA, TWO_KM_INLAND, true},
      {"tanks to Tbilisi", false, INLAND_BATUMI, TBILISI, false},
      {"a carrier 900 m off Batumi", true, OPEN_SEA, OFF_BATUMI, false},
      {"an amphibious type into the open sea", false, OFF_BATUMI, OPEN_SEA, false, "AAV7"},
  };
  for (const Case& c : cases) {
    for (const bool by_route : {false, true}) {
      Mission m;
      const std::int64_t g = c.ship ? m.ships(c.from) : c.type ? m.tanks(c.from, "Armor", c.type) : m.tanks(c.from);
      m.s.session(m.id).dirty = false;
      const std::string before = saved_state(m.s.session(m.id));
      const std::string what = std::string(c.what) + (by_route ? " by set_route" : " by move_group");
      const Call r = by_route ? m.route(g, {c.to})
                              : m.s.call("move_group", {{"mission_id", m.id}, {"group_id", g}, {"position", c.to}});
      EXPECT_EQ(r.refused, c.refused) << what << ": " << r.text << r.reply.dump();
      if (!c.refused) continue;
      EXPECT_TRUE(saved_state(m.s.session(m.id)) == before) << what;
      EXPECT_FALSE(m.s.session(m.id).dirty) << what;
      EXPECT_NE(r.text.find("cannot be placed there"), std::string::npos) << what << ": " << r.text;
      if (!by_route) continue;
      EXPECT_NE(r.text.find("pass terrain_check=false to override"), std::string::npos) << r.text;
      EXPECT_EQ(r.text.substr(r.text.size() - 20), "Nothing was changed.") << r.text;
    }
  }
}

TEST(RouteSides, SetRouteWithoutTheTerrainCheckMovesTheUnitsAndWarns) {
  Mission m;
  const std::int64_t armor = m.tanks(INLAND_BATUMI);
  const Call r = m.route(armor, {OPEN_SEA}, false);
  ASSERT_FALSE(r.refused) << r.text;
  const auto [x, y] = first_unit(m, armor);
  EXPECT_NEAR(x, -250000, 1);
  EXPECT_NEAR(y, 300000, 1);
  EXPECT_TRUE(holds(r.reply["warnings"], "waypoint 0 is over water (WATER, by the map's shipped shoreline)"))
      << r.reply["warnings"].dump(1);
}

// A later waypoint on the wrong side stays a warning, in the reply and in validate and mission_report.
TEST(RouteSides, ALaterWaypointOnTheWrongSideIsWarnedOfEverywhere) {
  Mission m;
  const std::int64_t fleet = m.ships(OPEN_SEA);
  const std::int64_t carrier = m.ships(OFF_BATUMI, "Carrier");
  const std::int64_t armor = m.tanks(INLAND_BATUMI);
  const Call ship_route = m.route(fleet, {OPEN_SEA, TWO_KM_INLAND});
  const Call carrier_next = m.s.call("add_waypoint", {{"mission_id", m.id}, {"group_id", carrier},
                                                     {"position", THIRTY_KM_INLAND}});
  const Call tank_route = m.route(armor, {INLAND_BATUMI, OFF_THE_BEACH});
  // A column led by an AAV7, which may swim, whose second vehicle is an M-1 Abrams, which may not: it is no group
  // that may swim, whatever its lead.
  const Call mixed = m.s.call("add_vehicle_group", {{"mission_id", m.id}, {"coalition", "blue"}, {"country", "USA"},
                                                    {"vehicle_type", "AAV7"}, {"name", "Mixed"}, {"count", 2},
                                                    {"position", TWO_KM_INLAND}});
  ASSERT_FALSE(mixed.refused) << mixed.text;
  const std::int64_t column = mixed.reply["group_id"];
  wendral::naming::_find_group(*m.s.session(m.id).mission, column).group.units()[1].node()->set("type",
                                                                                                 kestrix::Value("M-1 Abrams"));
  const Call mixed_route = m.route(column, {TWO_KM_INLAND, OFF_THE_BEACH});
  struct Case {
    const char* what;
    const Call& reply;
    std::string reply_says, validate_says;
  } cases[] = {
      {"a ship's waypoint 1 2 km inland", ship_route,
       "waypoint 1 is on land (LAND, by the map's shipped shoreline) at ",
       "ship group 'Fleet' (id " + std::to_string(fleet) + "): waypoint 1 is on land (LAND, by the map's shipped "
       "shoreline)"},
      {"a carrier's next point 30 km inland", carrier_next,
       "the new waypoint is on land (LAND, by the map's shipped shoreline) at ",
       "ship group 'Carrier' (id " + std::to_string(carrier) + "): waypoint 1 is on land"},
      {"a tank's waypoint 1 off the beach", tank_route,
       "waypoint 1 is over water (WATER, by the map's shipped shoreline) at ",
       "ground group 'Armor' (id " + std::to_string(armor) + "): waypoint 1 is over water (WATER, by the map's "
       "shipped shoreline)"},
      {"an M-1 Abrams led by an AAV7 sent off the beach", mixed_route,
       "waypoint 1 is over water (WATER, by the map's shipped shoreline) at ",
       "ground group 'Mixed' (id " + std::to_string(column) + "): waypoint 1 is over water (WATER, by the map's "
       "shipped shoreline)"},
  };
  const json validated = m.validate_warnings();
  const std::string reported = m.report();
  for (const Case& c : cases) {
    ASSERT_FALSE(c.reply.refused) << c.what << ": " << c.reply.text;
    EXPECT_TRUE(holds(c.reply.reply["warnings"], c.reply_says)) << c.what << ": " << c.reply.reply["warnings"].dump(1);
    EXPECT_TRUE(holds(validated, c.validate_says)) << c.what << ": " << validated.dump(1);
    EXPECT_NE(reported.find(c.validate_says), std::string::npos) << c.what;
  }
}

TEST(RouteSides, AShipLegAcrossLandIsWarnedOfAndOneOverWaterIsNot) {
  Mission m;
  const std::int64_t azov = m.ships(SEA_OF_AZOV, "Azov");
  const std::int64_t coast = m.ships(OFF_BATUMI, "Coast");
  const Call across = m.route(azov, {SEA_OF_AZOV, BLACK_SEA_OFF_TAMAN});
  // Along Batumi's coast 900 m out, then out to sea.
  const Call along = m.route(coast, {OFF_BATUMI, json{{"x", -345810}, {"y", 615000}}, OPEN_SEA});
  ASSERT_FALSE(across.refused || along.refused) << across.text << along.text;
  EXPECT_TRUE(holds(across.reply["warnings"], "route leg WP 0->WP 1 crosses land near "))
      << across.reply["warnings"].dump(1);
  EXPECT_TRUE(holds(across.reply["warnings"], "runs aground there")) << across.reply["warnings"].dump(1);
  EXPECT_FALSE(holds(along.reply["warnings"], "crosses land")) << along.reply["warnings"].dump(1);
  EXPECT_TRUE(holds(across.reply["warnings"], "more than the 500 m the shore's place may be off by"));
  // From the Caspian the band is an inland sea's shore's.
  const std::int64_t caspian = m.ships(json{{"lat", 43.0}, {"lon", 48.5}}, "Caspian");
  const Call west = m.route(caspian, {json{{"lat", 43.0}, {"lon", 48.5}}, json{{"lat", 43.0}, {"lon", 39.0}}});
  EXPECT_TRUE(holds(west.reply["warnings"], "more than the 8000 m the shore's place may be off by"))
      << west.reply["warnings"].dump(1);
  const json validated = m.validate_warnings();
  EXPECT_TRUE(holds(validated, "ship group 'Azov' (id " + std::to_string(azov) + "): route leg WP 0->WP 1 crosses "
                               "land near "))
      << validated.dump(1);
  EXPECT_FALSE(holds(validated, "'Coast'")) << validated.dump(1);
  EXPECT_NE(m.report().find("route_land_leg"), std::string::npos);
}

// A leg that ends on a waypoint on the wrong side (a ship's 30 km inland, a vehicle's at sea) is warned of once, by
// that waypoint's own sentence: set_route's and validate's whole warning lists hold no "route leg ... crosses" beside it.
TEST(RouteSides, ALegEndingOnTheWrongSideIsWarnedOfOnceByItsWaypoint) {
  struct Case {
    const char* what;
    bool ship;
    json from, to;
    std::vector<std::string> reply, validated;  // each warning's opening
  } cases[] = {
      {"a ship's leg from the open sea to 30 km inland", true, OPEN_SEA, THIRTY_KM_INLAND,
       {"waypoint 1 is on land (LAND, by the map's shipped shoreline) at ", "turned_at_save"},
       {"ship group 'Fleet' (id 1): waypoint 1 is on land (LAND, by the map's shipped shoreline)"}},
      {"a vehicle's leg from 2 km inland to the open sea", false, TWO_KM_INLAND, OPEN_SEA,
       {"waypoint 1 is over water (WATER, by the map's shipped shoreline) at "},
       {"ground group 'Armor' (id 1): waypoint 1 is over water (WATER, by the map's shipped shoreline)"}},
  };
  auto openings = [](const json& list, const std::vector<std::string>& expected) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // A record is shown by its code.
      const std::string said = list[i].is_string() ? list[i].get<std::string>() : list[i].value("code", list[i].dump());
      const std::string& head = i < expected.size() ? expected[i] : said;
      out.push_back(said.rfind(head, 0) == 0 ? head : said);
    }
    return out;
  };
  for (const Case& c : cases) {
    Mission m;
    const std::int64_t g = c.ship ? m.ships(c.from) : m.tanks(c.from);
    const Call r = m.route(g, {c.from, c.to});
    ASSERT_FALSE(r.refused) << c.what << ": " << r.text;
    EXPECT_EQ(openings(r.reply["warnings"], c.reply), c.reply) << c.what << ": " << r.reply["warnings"].dump(1);
    const json validated = m.validate_warnings();
    EXPECT_EQ(openings(validated, c.validated), c.validated) << c.what << ": " << validated.dump(1);
  }
}

// Every tool that changes a route, or moves a group with its route, warns of the legs it leaves on the wrong side:
// remove_waypoint of a ship's last turn round Kerch, move_group of a ship to Lake Sevan keeping its route,
// clone_group with an offset of a column's route across the Kerch strait, and modify_waypoint taking that route off
// the road; and a leg crossing in more than one piece is named with its whole run.
TEST(RouteSides, EveryRouteChangeWarnsOfTheLegsItLeaves) {
  const json kerch = {{"lat", 45.35}, {"lon", 36.45}}, north_of_kerch = {{"lat", 45.36}, {"lon", 36.45}},
             taman = {{"lat", 45.21}, {"lon", 36.72}}, sevan = {{"x", -465184}, {"y", 955644}};
  // A column at Kerch routed across the strait to Taman, its waypoint 0 of `first` type and its waypoint 1 off road.
  auto column = [&](Mission& m, const char* first) {
    const std::int64_t g = m.tanks(kerch);
    const json points = json::array({{{"position", kerch}, {"type", first}}, {{"position", taman}, {"type", "Off Road"}}});
    EXPECT_FALSE(m.s.call("set_route", {{"mission_id", m.id}, {"group_id", g}, {"waypoints", points}}).refused);
    return g;
  };
  struct Case {
    const char* what;
    std::function<Call(Mission&)> run;
    const char* says;
  } cases[] = {
      {"remove_waypoint of a ship's turn round Kerch",
       [&](Mission& m) {
         const std::int64_t g = m.ships(SEA_OF_AZOV, "Azov");
         EXPECT_FALSE(m.route(g, {SEA_OF_AZOV, OPEN_SEA, BLACK_SEA_OFF_TAMAN}, false).refused);
         return m.s.call("remove_waypoint", {{"mission_id", m.id}, {"group_id", g}, {"waypoint_index", 1}});
       },
       "route leg WP 0->WP 1 crosses land near "},
      {"move_group of a ship to Lake Sevan, keeping its route",
       [&](Mission& m) {
         const std::int64_t g = m.ships(OPEN_SEA, "Fleet");
         EXPECT_FALSE(m.route(g, {OPEN_SEA, json{{"x", -240000}, {"y", 300000}}}).refused);
         return m.s.call("move_group", {{"mission_id", m.id}, {"group_id", g}, {"position", sevan}});
       },
       "route leg WP 0->WP 1 crosses land near "},
      {"clone_group with an offset of a column's route across the strait",
       [&](Mission& m) {
         const std::int64_t g = column(m, "Off Road");
         return m.s.call("clone_group", {{"mission_id", m.id}, {"group_id", g}, {"offset_position", north_of_kerch}});
       },
       "route leg WP 0->WP 1 crosses water near "},
      {"modify_waypoint taking the column's route across the strait off the road",
       [&](Mission& m) {
         const std::int64_t g = column(m, "On Road");
         return m.s.call("modify_waypoint", {{"mission_id", m.id}, {"group_id", g}, {"waypoint_index", 0},
                                             {"type", "Off Road"}});
       },
       "route leg WP 0->WP 1 crosses water near "},
  };
  for (const Case& c : cases) {
    Mission m;
    const Call r = c.run(m);
    ASSERT_FALSE(r.refused) << c.what << ": " << r.text;
    EXPECT_TRUE(holds(r.reply["warnings"], c.says)) << c.what << ": " << r.reply["warnings"].dump(1);
    EXPECT_TRUE(holds(m.validate_warnings(), c.says)) << c.what;
  }
}

// A leg that crosses land in several pieces is named with the first longer than the shore's band and its whole run,
// every piece counted, a first one shorter than the band too: the carrier's legs across the Musandam peninsula.
TEST(RouteSides, ALegCrossingInPiecesIsNamedWithItsWholeRun) {
  struct Case {
    const char* what;
    json from, to;
    const char* says;
  } cases[] = {
      // 2.9 km of its first piece, 7.3 km of land in all read clear of the shore's band.
      {"its first piece the longest", {{"lat", 26.30}, {"lon", 56.55}}, {{"lat", 26.20}, {"lon", 56.05}},
       "route leg WP 0->WP 1 crosses land near 26.27051/56.40157 for about 2898 m, more than the 500 m the shore's "
       "place may be off by, and for about 7331 m in all, in 3 pieces: a ship sails straight"},
      // A first piece of 220 m, inside the band, then one of 880 m.
      {"its first piece shorter than the band", {{"lat", 26.02}, {"lon", 56.55}}, {{"lat", 26.41}, {"lon", 56.05}},
       "route leg WP 0->WP 1 crosses land near 26.20353/56.31541 for about 880 m, more than the 500 m the shore's "
       "place may be off by, and for about 1101 m in all, in 2 pieces: a ship sails straight"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoPack no_pack;
    Server s;
    wendral::Session& session = s.pool().new_mission("PersianGulf");
    const std::string id = session.session_id;
    const Call fleet = s.call("add_ship_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                                 {"ship_type", "CVN_72"}, {"name", "Carrier"}, {"position", c.from}});
    ASSERT_FALSE(fleet.refused) << fleet.text;
    const Call r = s.call("set_route", {{"mission_id", id}, {"group_id", fleet.reply["group_id"]},
                                        {"waypoints", json::array({{{"position", c.from}}, {{"position", c.to}}})}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_TRUE(holds(r.reply["warnings"], c.says)) << r.reply["warnings"].dump(1);
  }
}

// Every ship leg and every vehicle leg off the road of the shared editor-saved missions, read by the shipped
// shoreline: none is warned of.
TEST(RouteSides, NoLegOfTheEditorSavedMissionsIsWarnedOf) {
  const fs::path folder = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared fixtures";
  NoPack no_pack;
  Server s;
  std::size_t ship_groups = 0, ship_legs = 0, vehicle_legs = 0;
  std::vector<std::string> warned;
  test_support::each_editor_file(s, folder, [&](const std::string& file, const std::string& id) {
    const kestrix::Mission& m = *s.session(id).mission;
    for (std::string_view side : kestrix::SIDES) {
      auto c = m.coalition(side);
      if (!c) continue;
      for (const kestrix::Country& country : c->countries()) {
        for (const kestrix::Group& g : country.groups("ship")) {
          ++ship_groups;
          const auto points = wendral::route_points::of(*g.node());
          if (points.size() > 1) ship_legs += points.size() - 1;
        }
        for (const kestrix::Group& g : country.groups("vehicle")) {
          const auto points = wendral::route_points::of(*g.node());
          for (std::size_t i = 0; i + 1 < points.size(); ++i)
            if (kestrix::text_field(*points[i], "action") != "On Road" &&
                kestrix::text_field(*points[i + 1], "action") != "On Road")
              ++vehicle_legs;
        }
      }
    }
    for (const json& f : wendral::tools::report::_check_route_surface(m))
      if (f.value("severity", "") == "warning")
        warned.push_back(file + ": " + f.value("message", ""));
  });
  std::cout << ship_groups << " ship groups, " << ship_legs << " ship legs, " << vehicle_legs
            << " vehicle legs off the road\n";
  std::string listed;
  for (const std::string& w : warned) listed += "\n  " + w;
  EXPECT_TRUE(warned.empty()) << "warned of:" << listed;
}

}  // namespace
