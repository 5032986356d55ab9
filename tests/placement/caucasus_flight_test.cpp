// A flight placed at an airfield of an editor-saved Caucasus mission, as the flight tools will place it:
// type, airfield and claim, waypoint 0 with the editor's height and speed, the first leg's values, the response.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/test_env.h"
#include "kestrix/lua_table.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/placement/airbase_claim.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/ground_height.h"
#include "wendral/placement/new_waypoint.h"
#include "wendral/tools/flights/flight_common.h"

namespace {

using namespace wendral::flight_common;

TEST(CaucasusFlight, PlacedAtAnAirfieldAsTheEditorPlacesIt) {
  const std::string shared = WENDRAL_SHARED_FIXTURES;
  const std::string miz = shared + "/miz/Draw_tool_test.miz";
  const std::string install = shared + "/dcs-install";
  // The mission and the install tree both come from the shared fixtures; where either is missing
  // the test is skipped, not failed.
  if (!std::filesystem::exists(miz) || !std::filesystem::is_directory(install + "/CoreMods/aircraft"))
    GTEST_SKIP() << "no shared fixtures";
  test_support::ScopedEnv env;
  test_support::TempDir app;
  env.set("DCS_INSTALL_PATH", install);
  env.set("DCS_SAVED_GAMES", std::nullopt);
  // The home folders point at a temporary directory, so the machine's own settings stay out of the
  // values expected below.
  env.set("LOCALAPPDATA", app.str());
  env.set("HOME", app.str());
  wendral::dcs_paths::install_changed();
  wendral::aircraft_registry::register_types();

  wendral::SessionManager pool;
  kestrix::Mission& m = *pool.open(miz).mission;
  ASSERT_EQ(m.terrain->type().class_name, "Caucasus");
  const kestrix::FlyingTypeRef type = _resolve_aircraft_type("A-10A");
  kestrix::Airport* airport = _resolve_airport(m, m.terrain->airport_list().front()->id);
  ASSERT_TRUE(airport);
  // Made neutral whatever the saved mission says, so that a plan for blue has a side to change;
  // the ASSERT on the claim relies on it.
  airport->set_coalition("neutral");
  const auto claim = plan_airfield_claim(m, airport, "blue");
  ASSERT_TRUE(claim);

  // auto copies the handle that if_table points at, so the group's table outlives the temporary
  // root that loads returns.
  auto flight_node = *kestrix::loads(
                          "g = {groupId = 901, name = 'Hog', task = 'CAS', units = {{unitId = 9011, name = 'Hog-1', "
                          "type = 'A-10A', skill = 'High'}}, route = {points = {{type = 'TakeOffParking', action = "
                          "'From Parking Area'}}}}")
                          ->find("g")
                          ->if_table();
  const kestrix::Group flight(flight_node);
  // A reference into the flight's own route: what is written to wp0 here is also what the later
  // calls find through the flight.
  kestrix::Table& wp0 = *wendral::route_points::of(flight).front();
  wp0.set("x", airport->position.x);
  wp0.set("y", airport->position.y);
  wp0.set("airdromeId", airport->id);

  ScopedHeightSource terrain([](const std::string& theatre, double, double) -> std::optional<double> {
    // Only the Caucasus gets a height, so the 45.0 below also shows that the mission's own theatre
    // name reached the source.
    if (theatre != "Caucasus") return std::nullopt;
    return 44.6;
  });
  attract_waypoint0(m, wp0, type->helicopter ? "helicopter" : "plane");
  // The source's 44.6 m is stored as a whole metre, 45.0.
  EXPECT_EQ(*wp0.find("alt"), kestrix::Value(45.0));
  EXPECT_EQ(*wp0.find("alt_type"), kestrix::Value("BARO"));
  // Waypoint speeds are stored in m/s: 500 km/h is 138.9.
  EXPECT_EQ(*wp0.find("speed"), kestrix::Value(500 / 3.6));

  // The first leg after the take-off: the editor's cruise speed from the installed declaration (125 m/s,
  // shown in the editor's knots), at 2000 m.
  const NewWaypoint leg = editor_new_waypoint(m, flight, "plane", wp0, 1, airport->position.x + 20000,
                                              airport->position.y);
  // 125 m/s is 243.2 knots at 1.85 km each, rounded to 240; 240 x 1.85 is 444 km/h, where the
  // unrounded speed would be 450.
  EXPECT_NEAR(leg.speed_kmh, 240 / (3.6 / 1.85) * 3.6, 1e-9);
  EXPECT_EQ(leg.alt, 2000.0);
  EXPECT_EQ(leg.alt_type, "BARO");

  EXPECT_EQ(write_airfield_claim(m, claim), claim);
  // The side was asked for as "blue" and is read back in capitals.
  EXPECT_EQ(airport->coalition, "BLUE");
  const json response = _flight_summary(flight, "ground", m, std::nullopt, std::nullopt, claim);
  EXPECT_EQ(response["airbase_claimed"]["airdrome_id"], airport->id);
  EXPECT_EQ(response["waypoints_added"], 1);
  EXPECT_TRUE(response["speed_advisories"].empty());
  wendral::dcs_paths::install_changed();
}

}  // namespace
