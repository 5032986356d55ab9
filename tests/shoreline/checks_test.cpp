// The land and water checks without a terrain pack read the map's shipped shoreline: is_water, the ship and
// vehicle builders, move_group and validate, over one table of Caucasus points; and every ship and ground unit
// of the shared editor-saved missions reads on its own side of it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "../dcs/dcs_env.h"
#include "../support/editor_files.h"
#include "../write/support.h"
#include "kestrix/mission.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/gamedata/ed_vehicles.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/placement/paste.h"
#include "wendral/terrain/terrain_data.h"

namespace {

using namespace write_test;
namespace tc = wendral::terrain_checks;

// No game install and an empty terrain store: no pack answers anywhere.
struct NoPack {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir install, store;
  NoPack() {
    env.set("DCS_INSTALL_PATH", install.str());
    env.set("WENDRAL_DATA_DIR", store.str());
  }
};

enum class Side { water, land, near_shore };

struct Place {
  const char* where;
  double x, y;
  Side side;
};

// Caucasus map metres. The airfields' points are their reference points in the shipped airfield table.
const Place PLACES[] = {
    {"the open Black Sea", -250000, 300000, Side::water},
    {"far inland, at Tbilisi", -315671, 896629, Side::land},
    {"900 m off Batumi's shore", -355810, 615000, Side::water},
    {"1.3 km inland of Batumi's shore", -355810, 617400, Side::land},
    {"150 m off Batumi's shore", -355810, 615800, Side::near_shore},
    {"Batumi's airfield", -355810.7, 617386.2, Side::land},
    {"Gudauta's airfield", -196710.1, 516451.7, Side::land},
    {"Sochi-Adler's airfield", -164496.5, 462218.9, Side::land},
    // Within the sea shore's stated accuracy (500 m), where Batumi's port and piers stand out of the data.
    {"380 m off Batumi's shore", -355810, 615550, Side::near_shore},
    // Within an inland sea's shore's accuracy (8 km): the Caspian's, where the editor's files stand infantry 6 km out.
    {"6.1 km off the Caspian's shore", 19665, 995824, Side::near_shore},
    // A lake the area holds whole keeps the sea's band: dry land 509 m from one of Crimea's salt lakes.
    {"Crimea, 509 m from a salt lake", -8000, -49000, Side::land},
};

std::string caucasus(Server& s) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  session.dirty = false;
  return session.session_id;
}

json at(const Place& p) { return {{"x", p.x}, {"y", p.y}}; }

json ships(const std::string& id, const Place& p, const char* type = "CVN_72") {
  return {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"}, {"ship_type", type},
          {"name", "Fleet"},  {"position", at(p)}};
}

json vehicles(const std::string& id, const Place& p, const char* type = "M-1 Abrams") {
  return {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"}, {"vehicle_type", type},
          {"name", "Armor"},  {"position", at(p)}};
}

json with_name(json args, const char* name) {
  args["name"] = name;
  return args;
}

bool mentions_shore(const json& reply) { return reply.dump().find("m from the shoreline; within ") != std::string::npos; }

TEST(ShorelineChecks, IsWaterReadsTheShorelineWithoutAPack) {
  NoPack no_pack;
  Server s;
  const std::string id = caucasus(s);
  const kestrix::Terrain& terrain = *s.session(id).mission->terrain;
  for (const Place& p : PLACES) {
    if (p.side == Side::near_shore) continue;
    const kestrix::LatLng ll = wendral::coords::latlng_of(terrain.point(p.x, p.y));
    for (const json& theater : {json("Caucasus"), json(nullptr)}) {
      json args = {{"position", {{"lat", ll.lat}, {"lon", ll.lng}}}};
      if (!theater.is_null()) args["theater"] = theater;
      const Call r = s.call("is_water", args);
      ASSERT_FALSE(r.refused) << p.where << ": " << r.text;
      EXPECT_EQ(r.reply["is_water"], p.side == Side::water) << p.where << " " << r.reply.dump();
      EXPECT_EQ(r.reply["source"], "shoreline") << p.where;
    }
  }
  // find_land_near from 900 m off Batumi finds land within a couple of kilometres, clear of the shore's band.
  const kestrix::LatLng off = wendral::coords::latlng_of(terrain.point(-355810, 615000));
  const Call near = s.call("find_land_near",
                           {{"lat", off.lat}, {"lon", off.lng}, {"max_radius_m", 3000}, {"theater", "Caucasus"}});
  ASSERT_FALSE(near.refused) << near.text;
  EXPECT_EQ(near.reply["found"], true);
  EXPECT_EQ(near.reply["source"], "shoreline");
  EXPECT_LT(near.reply["distance_m"].get<double>(), 2000.0);
}

// A new ship is named as the editor names every new unit, the group's name, a hyphen and a number, by add_ship_group
// and add_unit_to_group alike, and the refusal of a hull ashore names it so.
TEST(ShorelineChecks, ANewShipIsNamedOneWayByEveryToolAndItsRefusal) {
  NoPack no_pack;
  Server s;
  const std::string id = caucasus(s);
  const Place& sea = PLACES[0];
  const Place& land = PLACES[1];
  json two = ships(id, land);
  two["name"] = "Sh";
  two["count"] = 2;
  const std::string before = saved_state(s.session(id));
  const Call ashore = s.call("add_ship_group", two);
  ASSERT_TRUE(ashore.refused) << ashore.reply.dump();
  EXPECT_NE(ashore.text.find("Ships (Sh-1) cannot be placed there"), std::string::npos) << ashore.text;
  EXPECT_EQ(saved_state(s.session(id)), before);
  two["position"] = at(sea);
  two["count"] = 1;
  const Call made = s.call("add_ship_group", two);
  ASSERT_FALSE(made.refused) << made.text;
  EXPECT_EQ(made.reply["unit_names"], json::array({"Sh-1"}));
  const json add = {{"mission_id", id}, {"group_id", made.reply["group_id"]}, {"position", at(land)}};
  const std::string held = saved_state(s.session(id));
  const Call added_ashore = s.call("add_unit_to_group", add);
  ASSERT_TRUE(added_ashore.refused) << added_ashore.reply.dump();
  EXPECT_NE(added_ashore.text.find("Ships (Sh-2) cannot be placed there"), std::string::npos) << added_ashore.text;
  EXPECT_EQ(saved_state(s.session(id)), held);
  json afloat = add;
  afloat.erase("position");
  const Call added = s.call("add_unit_to_group", afloat);
  ASSERT_FALSE(added.refused) << added.text;
  EXPECT_EQ(added.reply["added_unit_names"], json::array({"Sh-2"}));
}

TEST(ShorelineChecks, BuildersRefuseTheWrongSideWarnNearTheShoreAndPlaceWhenTold) {
  NoPack no_pack;
  for (const Place& p : PLACES) {
    for (const bool ship : {true, false}) {
      Server s;
      const std::string id = caucasus(s);
      const std::string before = saved_state(s.session(id));
      const char* tool = ship ? "add_ship_group" : "add_vehicle_group";
      const json args = ship ? ships(id, p) : vehicles(id, p);
      const Call r = s.call(tool, args);
      const bool wrong_side = ship ? p.side == Side::land : p.side == Side::water;
      const std::string label = std::string(tool) + " at " + p.where;
      if (wrong_side) {
        ASSERT_TRUE(r.refused) << label << ": " << r.reply.dump();
        EXPECT_NE(r.text.find(ship ? "is dry land (surface type LAND). Ships (Fleet-1) cannot be placed there"
                                   : "is over open water (surface type WATER). Ground units cannot be placed there"),
                  std::string::npos)
            << label << ": " << r.text;
        EXPECT_NE(r.text.find("pass terrain_check=false"), std::string::npos) << r.text;
        EXPECT_EQ(saved_state(s.session(id)), before) << label;
        json forced = args;
        forced["terrain_check"] = false;
        const Call placed = s.call(tool, forced);
        EXPECT_FALSE(placed.refused) << label << " with terrain_check false: " << placed.text;
        continue;
      }
      ASSERT_FALSE(r.refused) << label << ": " << r.text;
      EXPECT_EQ(mentions_shore(r.reply), p.side == Side::near_shore) << label << ": " << r.reply.dump();
    }
  }
}

TEST(ShorelineChecks, ATypeThatMayStandOnWaterIsNeverRefusedAtSea) {
  NoPack no_pack;
  ASSERT_TRUE(wendral::ed_vehicles::may_stand_on_water("AAV7"));
  Server s;
  const std::string id = caucasus(s);
  const Call r = s.call("add_vehicle_group", vehicles(id, PLACES[0], "AAV7"));
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_NE(r.reply.dump().find("this type may be there"), std::string::npos) << r.reply.dump();
  // Moved or cloned with an offset to another point at sea, it is taken there too.
  const Call moved = s.call("move_group", {{"mission_id", id}, {"group_id", r.reply["group_id"]}, {"position", at(PLACES[2])}});
  EXPECT_FALSE(moved.refused) << moved.text;
  const Call cloned = s.call("clone_group", {{"mission_id", id}, {"group_id", r.reply["group_id"]},
                                             {"offset_position", at(PLACES[0])}});
  EXPECT_FALSE(cloned.refused) << cloned.text;
}

// A type that may stand on water is one rule in every tool: placed on water (off Batumi, on Lake Sevan) it is taken
// with the note that it may swim by every tool that places it, and neither a waypoint nor a leg of its route over
// water is warned of, by set_route (waypoint 0 where it stands included), add_waypoint, validate or mission_report.
TEST(ShorelineChecks, ATypeThatMayStandOnWaterIsTakenWithItsNoteAndWarnedOfByNone) {
  NoPack no_pack;
  const Place sevan{"Lake Sevan", -465184, 955644, Side::water}, sevan_on{"Lake Sevan, 2 km on", -463184, 955644,
                                                                          Side::water};
  for (const bool lake : {false, true}) {
    const Place& p = lake ? sevan : PLACES[2];
    SCOPED_TRACE(p.where);
    Server s;
    const std::string id = caucasus(s);
    const Call built = s.call("add_vehicle_group", vehicles(id, PLACES[1], "AAV7"));
    ASSERT_FALSE(built.refused) << built.text;
    const json group = built.reply["group_id"];
    json swimmers = vehicles(id, p, "AAV7");
    swimmers["name"] = "Swimmers";
    auto notes = [](const Call& r) { return r.reply.dump().find("this type may be there") != std::string::npos; };
    auto over_water = [](const std::string& said) {
      return said.find("over water") != std::string::npos || said.find("crosses water") != std::string::npos;
    };
    struct Step {
      const char* tool;
      json args;
      bool noted;  // a unit is placed on the water
    } steps[] = {
        {"add_vehicle_group", swimmers, true},
        {"move_group", {{"mission_id", id}, {"group_id", group}, {"position", at(p)}}, true},
        {"add_unit_to_group", {{"mission_id", id}, {"group_id", group}, {"position", at(p)}}, true},
        {"clone_group", {{"mission_id", id}, {"group_id", group}, {"offset_position", at(p)}}, true},
        {"set_route",
         {{"mission_id", id},
          {"group_id", group},
          {"waypoints", json::array({{{"position", at(p)}}, {{"position", at(lake ? sevan_on : PLACES[0])}}})}},
         false},
        {"add_waypoint", {{"mission_id", id}, {"group_id", group}, {"position", at(lake ? sevan : PLACES[2])}},
         false},
    };
    for (const Step& step : steps) {
      const Call r = s.call(step.tool, step.args);
      ASSERT_FALSE(r.refused) << step.tool << ": " << r.text;
      EXPECT_EQ(notes(r), step.noted) << step.tool << ": " << r.reply.dump();
      EXPECT_FALSE(over_water(r.reply.dump())) << step.tool << ": " << r.reply.dump();
    }
    const Call v = s.call("validate", {{"mission_id", id}});
    for (const json& w : v.reply["warnings"]) EXPECT_FALSE(over_water(w.get<std::string>())) << "validate: " << w;
    const Call report = s.call("mission_report", {{"mission_id", id}});
    for (const json& f : report.reply["issues"])
      EXPECT_FALSE(over_water(f["message"].get<std::string>()) ||
                   f["message"].get<std::string>().find("stands on water") != std::string::npos)
          << "mission_report: " << f;
  }
}

// A move's land and water check reads each unit through the map's reader found once, and asks no pack where the store
// holds no grid file: its refusals are the per-point checks' own, at every place of the table and a point off the
// shoreline's area, for hulls and for ground units that may or may not stand on water, with an empty store and with
// a damaged grid file in it.
TEST(ShorelineChecks, TheMovesCheckThroughOneReaderRefusesAsThePerPointChecks) {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir install, empty, damaged;
  env.set("DCS_INSTALL_PATH", install.str());
  std::ofstream(damaged.path() / "Caucasus.dat") << "not a grid";
  std::vector<Place> places(std::begin(PLACES), std::end(PLACES));
  places.push_back({"far off the map", -3000000, -3000000, Side::water});
  auto refusal = [](const std::function<void()>& check) -> std::string {
    try {
      check();
    } catch (const tc::TerrainRefusal& e) {
      return e.what();
    }
    return "";
  };
  const std::string map = "Caucasus";
  for (const auto& [store, missing] : {std::pair{&empty, true}, std::pair{&damaged, false}}) {
    SCOPED_TRACE(missing ? "an empty store" : "a damaged grid file");
    env.set("WENDRAL_DATA_DIR", store->str());
    wendral::terrain_data::_reset_for_tests(store->path());
    const tc::MapWater water(map);
    EXPECT_EQ(water.pack_missing(), missing);
    int refused = 0;
    for (const Place& p : places) {
      SCOPED_TRACE(p.where);
      for (bool hint : {true, false}) {
        const std::string hull = refusal([&] { tc::run_water_check(map, p.x, p.y, "Fleet-1", hint); });
        EXPECT_EQ(refusal([&] { tc::refuse_hull_at(water, map, p.x, p.y, "Fleet-1", hint); }), hull);
        refused += !hull.empty();
        for (bool swims : {false, true}) {
          const std::string ground =
              refusal([&] { tc::run_terrain_check(map, p.x, p.y, 30.0, 90.0, swims, "Ground units", hint); });
          EXPECT_EQ(refusal([&] {
                      tc::refuse_ground_unit_at(water, map, p.x, p.y, 30.0, 90.0, swims, "Ground units", hint);
                    }),
                    ground);
          refused += !ground.empty();
        }
      }
    }
    // Hulls on land and ground units at sea, each with and without the hint.
    EXPECT_EQ(refused, 2 * 6 + 2 * 2);
  }
  wendral::terrain_data::_reset_for_tests();
}

// Without a pack a builder's terrain block keeps the pack's verdict, "skipped", and says beside it what the shipped
// shoreline's check of land and water found: an SA-10 site and a tank column inland, and within the shore's band.
TEST(ShorelineChecks, ASkippedTerrainBlockSaysTheShorelineCheckedLandAndWater) {
  NoPack no_pack;
  // The trigger definitions an air-defence site's tree clearing is wired with.
  dcs_test::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/zones-install");
  Server s;
  const std::string id = caucasus(s);
  struct Case {
    const char* tool;
    const Place& at;
    const char* verdict;
  } cases[] = {
      {"create_sa10_site", PLACES[1], "pass"},
      {"add_vehicle_group", PLACES[1], "pass"},
      {"add_vehicle_group", PLACES[8], "near_shore"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "Site " + std::to_string(++n);
    const json args = std::string(c.tool) == "add_vehicle_group"
                          ? with_name(vehicles(id, c.at), name.c_str())
                          : json{{"mission_id", id}, {"coalition", "red"}, {"country", "Russia"}, {"name", name},
                                 {"position", at(c.at)}};
    const Call r = s.call(c.tool, args);
    ASSERT_FALSE(r.refused) << c.tool << " at " << c.at.where << ": " << r.text;
    EXPECT_EQ(r.reply["terrain"]["verdict"], "skipped") << c.tool;
    EXPECT_EQ(r.reply["terrain"].value("land_water", json()),
              json({{"verdict", c.verdict}, {"source", "shoreline"}}))
        << c.tool << " at " << c.at.where << ": " << r.reply["terrain"].dump();
  }
}

TEST(ShorelineChecks, MoveGroupRefusesTheWrongSideAndChangesNothing) {
  NoPack no_pack;
  Server s;
  const std::string id = caucasus(s);
  const Call fleet = s.call("add_ship_group", ships(id, PLACES[0]));
  const Call armor = s.call("add_vehicle_group", vehicles(id, PLACES[1]));
  ASSERT_FALSE(fleet.refused || armor.refused) << fleet.text << armor.text;
  s.session(id).dirty = false;
  const std::string before = saved_state(s.session(id));
  struct Move {
    const Call& group;
    const Place& to;
    bool refused;
  } moves[] = {
      {fleet, PLACES[1], true},   // a carrier to Tbilisi
      {fleet, PLACES[5], true},   // onto Batumi's airfield
      {armor, PLACES[0], true},   // tanks into the open sea
      {armor, PLACES[2], true},   // tanks 900 m off Batumi
  };
  for (const Move& m : moves) {
    const Call r = s.call("move_group", {{"mission_id", id}, {"group_id", m.group.reply["group_id"]}, {"position", at(m.to)}});
    EXPECT_EQ(r.refused, m.refused) << m.to.where << ": " << r.text;
    EXPECT_NE(r.text.find("cannot be placed there"), std::string::npos) << r.text;
    EXPECT_EQ(saved_state(s.session(id)), before) << m.to.where;
  }
  // The right side moves.
  EXPECT_FALSE(s.call("move_group", {{"mission_id", id}, {"group_id", armor.reply["group_id"]}, {"position", at(PLACES[6])}}).refused);
  EXPECT_FALSE(s.call("move_group", {{"mission_id", id}, {"group_id", fleet.reply["group_id"]}, {"position", at(PLACES[2])}}).refused);
}

// The Persian Gulf's wrong sides stay refused with the sea shore's band: a carrier at Shiraz, 190 km inland, an SA-10
// site in the Strait of Hormuz, and a carrier group moved from the strait to Shiraz.

TEST(ShorelineChecks, TheGulfsWrongSidesStayRefused) {
  NoPack no_pack;
  Server s;
  wendral::Session& session = s.pool().new_mission("PersianGulf");
  session.dirty = false;
  const std::string id = session.session_id;
  const Place shiraz{"Shiraz", 381004, -351745, Side::land}, hormuz{"the Strait of Hormuz", 44096, 1062, Side::water};
  const Call fleet = s.call("add_ship_group", ships(id, hormuz));
  ASSERT_FALSE(fleet.refused) << fleet.text;
  EXPECT_FALSE(mentions_shore(fleet.reply)) << fleet.reply.dump();
  s.session(id).dirty = false;
  const std::string before = saved_state(s.session(id));
  struct Case {
    const char* what;
    const char* tool;
    json args;
  } cases[] = {
      {"a carrier at Shiraz", "add_ship_group", with_name(ships(id, shiraz), "Carrier")},
      {"an SA-10 site in the strait", "create_sa10_site",
       {{"mission_id", id}, {"coalition", "red"}, {"country", "Iran"}, {"name", "Strait SAM"}, {"position", at(hormuz)}}},
      {"the carrier group moved to Shiraz", "move_group",
       {{"mission_id", id}, {"group_id", fleet.reply["group_id"]}, {"position", at(shiraz)}}},
  };
  for (const Case& c : cases) {
    const Call r = s.call(c.tool, c.args);
    EXPECT_TRUE(r.refused) << c.what << ": " << r.reply.dump();
    EXPECT_NE(r.text.find("cannot be placed there"), std::string::npos) << c.what << ": " << r.text;
    EXPECT_EQ(saved_state(s.session(id)), before) << c.what;
  }
}

// Land reclaimed from the sea since the shoreline was drawn (the Palm Jumeirah's fronds, 2.7 km out) reads as
// water: a refusal there says the shoreline predates it, and names terrain_check=false where the tool takes it;
// one in the open Gulf, 60 km from any shore, does not.
TEST(ShorelineChecks, AWaterRefusalNearTheShoreSaysTheShorelinePredatesReclaimedLand) {
  NoPack no_pack;
  Server s;
  wendral::Session& session = s.pool().new_mission("PersianGulf");
  const std::string id = session.session_id;
  const json palm = {{"lat", 25.1235}, {"lon", 55.133}}, gulf = {{"lat", 26.0}, {"lon", 53.0}};
  const Call tanks = s.call("add_vehicle_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                                  {"vehicle_type", "M-1 Abrams"}, {"name", "Armor"},
                                                  {"position", {{"x", 381004}, {"y", -351745}}}});
  ASSERT_FALSE(tanks.refused) << tanks.text;
  const std::string reclaimed = "the shoreline predates land reclaimed since";
  const std::string anyway = "pass terrain_check=false to place it anyway";
  struct Case {
    const char* what;
    const char* tool;
    json args;
    bool near;
    bool hint;
  } cases[] = {
      {"a building on the Palm", "add_static",
       {{"country", "USA"}, {"static_type", ".Command Center"}, {"position", palm}}, true, true},
      {"a tank column on the Palm", "add_vehicle_group",
       {{"coalition", "blue"}, {"country", "USA"}, {"vehicle_type", "M-1 Abrams"}, {"name", "Palm"},
        {"position", palm}},
       true, true},
      {"the tank column moved onto the Palm", "move_group", {{"group_id", tanks.reply["group_id"]}, {"position", palm}},
       true, true},
      {"the tank column copied onto the Palm", "clone_group",
       {{"group_id", tanks.reply["group_id"]}, {"offset_position", palm}}, true, true},
      {"a building in the open Gulf", "add_static",
       {{"country", "USA"}, {"static_type", ".Command Center"}, {"position", gulf}}, false, true},
  };
  for (Case& c : cases) {
    s.session(id).dirty = false;
    const std::string before = saved_state(s.session(id));
    c.args["mission_id"] = id;
    const Call r = s.call(c.tool, c.args);
    ASSERT_TRUE(r.refused) << c.what << ": " << r.reply.dump();
    EXPECT_NE(r.text.find("is over open water (surface type WATER)"), std::string::npos) << c.what << ": " << r.text;
    EXPECT_EQ(r.text.find(reclaimed) != std::string::npos, c.near) << c.what << ": " << r.text;
    EXPECT_EQ(r.text.find(anyway) != std::string::npos, c.near && c.hint) << c.what << ": " << r.text;
    EXPECT_EQ(r.text.find("terrain_check=false") != std::string::npos, c.hint) << c.what << ": " << r.text;
    EXPECT_EQ(saved_state(s.session(id)), before) << c.what;
  }
}

// The catalogue's types, as the server's start-up installs them.
const bool types_installed = (wendral::aircraft_registry::register_types(),
                              wendral::dcs_task_filter::set_airframe_lookup(
                                  wendral::dcs_task_filter::airframe_from_type_maps),
                              true);

// A helicopter's start from the ground is held off the water the shipped shoreline draws, as a tank is: move_group,
// clone_group with an offset, add_unit_to_group given a position, set_route moving waypoint 0 (terrain_check true)
// and modify_waypoint retyping its start refuse it there and change nothing; set_route with terrain_check false places it, and validate names it.
TEST(ShorelineChecks, AHelicoptersGroundStartIsHeldOffTheWater) {
  NoPack no_pack;
  Server s;
  const std::string id = caucasus(s);
  const json sea = {{"x", -345000}, {"y", 540000}}, land = {{"x", -315671}, {"y", 896629}};
  const Call huey = s.call("create_transport_flight", {{"mission_id", id}, {"name", "Huey"}, {"aircraft_type", "UH-1H"},
                                                      {"coalition", "blue"}, {"country", "USA"}, {"airdrome_id", 29},
                                                      {"count", 2}});
  ASSERT_FALSE(huey.refused) << huey.text;
  const json group = huey.reply["group_id"];
  auto route_from = [&](const json& at, bool check) {
    return json{{"mission_id", id},
                {"group_id", group},
                {"terrain_check", check},
                {"waypoints", json::array({{{"position", at}, {"type", "TakeOffGround"}},
                                           {{"position", {{"x", -320000}, {"y", 880000}}}, {"altitude_m", 500},
                                            {"speed_kmh", 200}}})}};
  };
  const Call grounded = s.call("set_route", route_from(land, true));
  ASSERT_FALSE(grounded.refused) << grounded.text;
  const Call armor = s.call("add_vehicle_group", vehicles(id, PLACES[1]));
  ASSERT_FALSE(armor.refused) << armor.text;
  struct Case {
    const char* what;
    const char* tool;
    json args;
    const char* units_word;
  } cases[] = {
      {"the flight moved to sea", "move_group", {{"mission_id", id}, {"group_id", group}, {"position", sea}}, "Aircraft"},
      {"the flight cloned to sea", "clone_group",
       {{"mission_id", id}, {"group_id", group}, {"offset_position", sea}}, "Aircraft"},
      {"waypoint 0 of the flight's route at sea", "set_route", route_from(sea, true), "Aircraft"},
      {"an aircraft added to the flight at sea", "add_unit_to_group",
       {{"mission_id", id}, {"group_id", group}, {"position", sea}}, "Aircraft"},
      {"the tanks moved to the same point", "move_group",
       {{"mission_id", id}, {"group_id", armor.reply["group_id"]}, {"position", sea}}, "Ground units"},
  };
  for (const Case& c : cases) {
    s.session(id).dirty = false;
    const std::string before = saved_state(s.session(id));
    const Call r = s.call(c.tool, c.args);
    ASSERT_TRUE(r.refused) << c.what << ": " << r.reply.dump();
    EXPECT_NE(r.text.find("is over open water (surface type WATER). " + std::string(c.units_word) + " cannot be placed there"),
              std::string::npos)
        << c.what << ": " << r.text;
    EXPECT_EQ(saved_state(s.session(id)), before) << c.what;
  }
  // Placed there as asked, its start retyped by modify_waypoint is held off the water too; validate names both
  // aircraft.
  const Call asked = s.call("set_route", route_from(sea, false));
  ASSERT_FALSE(asked.refused) << asked.text;
  {
    s.session(id).dirty = false;
    const std::string before = saved_state(s.session(id));
    const Call hot = s.call("modify_waypoint",
                            {{"mission_id", id}, {"group_id", group}, {"waypoint_index", 0}, {"type", "TakeOffGroundHot"}});
    ASSERT_TRUE(hot.refused) << hot.reply.dump();
    EXPECT_NE(hot.text.find("is over open water (surface type WATER). Aircraft cannot be placed there"), std::string::npos)
        << hot.text;
    EXPECT_EQ(saved_state(s.session(id)), before);
  }
  const Call v = s.call("validate", {{"mission_id", id}});
  std::size_t named = 0;
  for (const json& w : v.reply["warnings"])
    if (w.get<std::string>().rfind("Aircraft \"", 0) == 0 &&
        w.get<std::string>().find("of group \"Huey\"") != std::string::npos &&
        w.get<std::string>().find("stands on water by the map's shipped shoreline") != std::string::npos)
      ++named;
  EXPECT_EQ(named, 2u) << v.reply["warnings"].dump(1);
}

TEST(ShorelineChecks, ValidateNamesEachShipOnLandAndEachGroundUnitAtSea) {
  NoPack no_pack;
  Server s;
  const std::string id = caucasus(s);
  std::map<std::string, std::string> expected;  // unit name -> check
  for (const Place& p : PLACES) {
    for (const bool ship : {true, false}) {
      json args = ship ? ships(id, p) : vehicles(id, p);
      const std::string name = std::string(ship ? "Fleet " : "Armor ") + p.where;
      args["name"] = name;
      args["terrain_check"] = false;
      const Call r = s.call(ship ? "add_ship_group" : "add_vehicle_group", args);
      ASSERT_FALSE(r.refused) << name << ": " << r.text;
      if (ship && p.side == Side::land) expected[r.reply["unit_names"][0]] = "terrain_ship_on_land";
      if (!ship && p.side == Side::water) expected[r.reply["unit_names"][0]] = "terrain_water";
    }
  }
  const Call v = s.call("validate", {{"mission_id", id}});
  ASSERT_FALSE(v.refused) << v.text;
  std::map<std::string, std::string> named;
  std::size_t shown = 0;
  for (const json& w : v.reply["warnings"]) {
    const std::string message = w.get<std::string>();
    const bool on_land = message.find("stands on land by the map's shipped shoreline") != std::string::npos;
    const bool at_sea = message.find("stands on water by the map's shipped shoreline") != std::string::npos;
    if (!on_land && !at_sea) continue;
    ++shown;
    for (const auto& [unit, _] : expected)
      if (message.find("\"" + unit + "\"") != std::string::npos)
        named[unit] = on_land ? "terrain_ship_on_land" : "terrain_water";
  }
  EXPECT_EQ(named, expected) << v.reply["warnings"].dump(1);
  EXPECT_EQ(shown, expected.size()) << v.reply["warnings"].dump(1);
}

}  // namespace

namespace {

using namespace write_test;
namespace tc = wendral::terrain_checks;

// Every ship and every ground unit (but those that may stand on water) of the shared editor-saved missions, read
// by the shipped shoreline: none on the wrong side of it, those within its margin counted apart.
TEST(ShorelineChecks, EveryEditorSavedShipAndGroundUnitReadsOnItsOwnSide) {
  const fs::path folder = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared fixtures";
  NoPack no_pack;
  Server s;
  struct Count {
    std::size_t units = 0, near = 0, outside = 0, wrong = 0;
    std::size_t files = 0;
  };
  std::map<std::string, Count> by_map;
  std::vector<std::string> wrong;
  std::size_t at_fields = 0;
  test_support::each_editor_file(s, folder, [&](const std::string& file, const std::string& id) {
    const kestrix::Mission& m = *s.session(id).mission;
    const std::string map = wendral::map_area::map_name(m);
    Count& count = by_map[map];
    ++count.files;
    for (std::string_view side : kestrix::SIDES) {
      auto c = m.coalition(side);
      if (!c) continue;
      for (const kestrix::Country& country : c->countries())
        for (const char* cat : {"ship", "vehicle"})
          for (const kestrix::Group& g : country.groups(cat))
            for (const kestrix::Unit& u : g.units()) {
              auto pos = u.position();
              const auto type = u.node()->find("type");
              const std::string type_id = type && type->if_text() ? std::string(*type->if_text()) : "";
              if (!pos || (cat == std::string("vehicle") && wendral::ed_vehicles::may_stand_on_water(type_id)))
                continue;
              const auto reading = tc::read_shoreline(map, pos->first, pos->second);
              if (!reading) {
                ++count.outside;
                continue;
              }
              ++count.units;
              if (reading->shore_m) {
                ++count.near;
                continue;
              }
              if (reading->water != (cat == std::string("ship")) && ++count.wrong)
                wrong.push_back(file + ": " + cat + " " + u.name().value_or("") + " (" +
                                type_id + ") at " + std::to_string(pos->first) + ", " + std::to_string(pos->second));
              if (map == "Caucasus" && cat == std::string("vehicle"))
                for (auto [fx, fy] : {std::pair{-355810.7, 617386.2}, {-196710.1, 516451.7}, {-164496.5, 462218.9}})
                  if (std::hypot(pos->first - fx, pos->second - fy) < 3000) ++at_fields;
            }
    }
  });
  for (const auto& [map, c] : by_map)
    std::cout << map << ": " << c.files << " files, " << c.units << " ships and ground units read, " << c.near
              << " within the shore's band, " << c.wrong << " on the wrong side, " << c.outside
              << " outside the shoreline's area\n";
  std::cout << at_fields << " ground units within 3 km of Batumi, Gudauta and Sochi-Adler\n";
  // Any unit on the wrong side is a fault of the shoreline, its reader or the band its accuracy gives.
  std::string listed;
  for (const std::string& w : wrong) listed += "\n  " + w;
  EXPECT_TRUE(wrong.empty()) << "on the wrong side:" << listed;
}

}  // namespace

namespace {

using namespace write_test;

// Every flight of the shared editor-saved missions whose ground start is held off water, moved onto its own spot
// and cloned beside itself without a pack: none is refused for its ground.
TEST(ShorelineChecks, NoEditorSavedGroundStartIsRefusedOnItsOwnSpot) {
  const fs::path folder = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared fixtures";
  NoPack no_pack;
  Server s;
  std::size_t held = 0, moved = 0, cloned = 0;
  std::vector<std::string> refused;
  test_support::each_editor_file(s, folder, [&](const std::string& file, const std::string& id) {
    std::vector<std::pair<std::int64_t, json>> flights;  // group id, lead's point
    const kestrix::Mission& m = *s.session(id).mission;
    for (std::string_view side : kestrix::SIDES) {
      auto c = m.coalition(side);
      if (!c) continue;
      for (const kestrix::Country& country : c->countries())
        for (const char* cat : {"plane", "helicopter"})
          for (const kestrix::Group& g : country.groups(cat)) {
            const auto points = wendral::route_points::of(*g.node());
            const auto units = g.units();
            if (points.empty() || units.empty() || !wendral::paste::ground_start_held(cat, units, points.front().get()))
              continue;
            const auto at = units.front().position();
            const auto gid = kestrix::as_number(g.node()->find("groupId"));
            if (at && gid) flights.push_back({static_cast<std::int64_t>(*gid), {{"x", at->first}, {"y", at->second}}});
          }
    }
    for (const auto& [gid, at] : flights) {
      ++held;
      const Call move = s.call("move_group", {{"mission_id", id}, {"group_id", gid}, {"position", at}});
      const Call clone = s.call("clone_group", {{"mission_id", id}, {"group_id", gid}});
      moved += !move.refused;
      cloned += !clone.refused;
      for (const Call* r : {&move, &clone})
        if (r->refused && r->text.find("cannot be placed there") != std::string::npos)
          refused.push_back(file + ", group " + std::to_string(gid) + ": " + r->text);
    }
  });
  std::cout << held << " held ground starts: " << moved << " moved onto their own spot and " << cloned
            << " cloned beside themselves, " << refused.size() << " refused for their ground\n";
  std::string listed;
  for (const std::string& r : refused) listed += "\n  " + r;
  EXPECT_TRUE(refused.empty()) << listed;
}

}  // namespace
