// create_farp and the FARP rules beneath it: the pad and mat geometry, the mat relief over synthetic ground, the
// support ring and names, the pad numbers and overbooking, the service range rule, the radio against text
// frequencies, and a build that fails partway (CJTF moved included) leaving the mission and its mark as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../support/closed_refusal.h"
#include "../support/terrain_pack.h"
#include "../support/test_env.h"
#include "../write/support.h"
#include "support.h"
#include "kestrix/lua_table.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/gamedata/farp_services.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/mission/groups/farp_pads.h"
#include "wendral/mission/groups/farps.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/open/validate.h"
#include "wendral/placement/heliport_radio.h"
#include "wendral/placement/pads.h"
#include "wendral/tools/sites/templates_farp.h"

namespace {

using namespace write_test;
namespace tg = wendral::tools::templates;
namespace fs_ = wendral::farp_services;

using templates_test::Surroundings;

using templates_test::caucasus;

// Tests FARP creation from the bottom up: pure geometry first, then whole builds through the
// server's tools, then the pad, service and radio rules on missions written as Lua text. The build
// tests call a tool, read its reply, and then look into the session's mission to see what was
// really written. Refusals are checked by comparing the saved state before and after the call, so
// that state has to be taken after any preparation the test does itself. Points use x as north and
// y as east, and the small helpers below turn them into bearings and distances.
json farp(const std::string& id, const std::string& coalition, const std::string& country, const std::string& name,
          const std::string& type = "SingleHeliPad") {
  // The position is the same for each FARP built from this helper, and the terrain check is off,
  // so a test that wants real ground must set both itself.
  return {{"mission_id", id}, {"coalition", coalition}, {"country", country}, {"name", name},
          {"position", {{"x", -10000.0}, {"y", 300000.0}}}, {"farp_type", type}, {"terrain_check", false}};
}

using templates_test::group_named;

// The key must hold a number, since the optional is dereferenced without a check.
double num(const kestrix::Table& t, const char* key) { return *kestrix::as_number(t.find(key)); }

// Bearing (degrees from north) and distance of a table's point from (cx, cy).
std::pair<double, double> polar(const kestrix::Table& t, double cx, double cy) {
  const double dx = num(t, "x") - cx, dy = num(t, "y") - cy;
  // With x north and y east, atan2(dy, dx) gives 0 for north and 90 for east. West comes out
  // negative: dx 0 and dy -70 give -90, which the next step turns into 270.
  double b = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
  if (b < 0) b += 360.0;
  return {b, std::hypot(dx, dy)};
}

void expect_points(const std::vector<tg::XY>& got, const std::vector<tg::XY>& want, const std::string& what) {
  // A failed ASSERT leaves this helper but not the test that called it. It has to stand before the
  // loop, which indexes both vectors by the length of the first.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << what << " " << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << what << " " << i;
  }
}

TEST(FarpGeometry, PadsMatTrucksAndStaticsTurnWithTheHeading) {
  expect_points(tg::farp_pad_positions("FARP", 0, 0, 0), {{62, 4}, {-18, 4}, {22, 62}, {-58, 62}}, "pads at 0");
  // A quarter turn maps (x, y) to (-y, x), so the pad at (62, 4) moves to (-4, 62). The order of
  // the pads must stay the same, as the points are compared one by one.
  expect_points(tg::farp_pad_positions("FARP", 0, 0, 90), {{-4, 62}, {-4, -18}, {-62, 22}, {-62, -58}}, "pads at 90");
  expect_points(tg::farp_mat_corners("FARP", 0, 0, 0),
                {{-129.5, -129.5}, {-129.5, 129.5}, {129.5, -129.5}, {129.5, 129.5}}, "corners");
  for (const char* other : {"SingleHeliPad", "InvisibleFARP"}) {
    // These types have one pad at the FARP's own centre, so the heading of 123 must not move it,
    // and they have no mat.
    expect_points(tg::farp_pad_positions(other, 5, 7, 123), {{5, 7}}, other);
    EXPECT_TRUE(tg::farp_mat_corners(other, 5, 7, 123).empty()) << other;
  }
  const tg::FarpLayout blue = tg::_farp_4pad_layout(0, 0, 0, "BLUE");
  // The trucks stand in a row at y -137, 7.5 m beyond the mat's edge at -129.5, spread evenly from
  // x -40 to 40. Three trucks are 40 m apart; red's four are 80/3 m apart. The side is given as
  // BLUE and as red, so its case must not matter.
  expect_points(blue.vehicle_points, {{-40, -137}, {0, -137}, {40, -137}}, "blue trucks");
  const tg::FarpLayout red = tg::_farp_4pad_layout(0, 0, 0, "red");
  expect_points(red.vehicle_points, {{-40, -137}, {-40 + 80.0 / 3, -137}, {40 - 80.0 / 3, -137}, {40, -137}}, "red");
  // One truck has no spacing to divide by, and it goes to the middle of the row.
  expect_points(tg::_farp_4pad_truck_points(0, 0, 0, 1), {{0, -137}}, "one truck");
  struct Case {
    double heading;
    std::size_t n;
    std::vector<double> bearings;
  };
  // At heading 0 the statics fan from 220 to 320 degrees, four of them 100/3 apart. The heading is
  // added and wrapped: 220 + 350 = 570, which becomes 210. A lone static takes the start of the
  // fan, 220 + 90 = 310, not its middle as a lone truck does.
  for (const Case& c : std::vector<Case>{{0, 4, {220, 220 + 100.0 / 3, 320 - 100.0 / 3, 320}},
                                         {350, 4, {210, 210 + 100.0 / 3, 310 - 100.0 / 3, 310}},
                                         {90, 1, {310}}}) {
    const std::vector<double> got = tg::_farp_4pad_static_bearings(c.heading, c.n);
    ASSERT_EQ(got.size(), c.bearings.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.bearings[i], 1e-9) << c.heading << " " << i;
  }
  EXPECT_EQ(blue.static_bearings.size(), 4u);
  EXPECT_EQ(blue.static_radius, 80.0);
}

TEST(FarpGeometry, TheMatReliefIsReportedAndWarnedAboveThreeMetres) {
  struct Case {
    double span;
    double reported;
    bool warns;
  };
  // The warning goes by the rounded figure, not the raw one: 3.04 m is reported as 3.0 and stays
  // quiet, while 3.06 m is reported as 3.1 and warns.
  for (const Case& c : std::vector<Case>{{3.0, 3.0, false}, {3.04, 3.0, false}, {3.06, 3.1, true}}) {
    // Ground rising evenly northward across the mat: its range is the span.
    json block = {{"verdict", "pass"}, {"warnings", json::array()}};
    // The height is 100 m at the southern edge, x -129.5, and 100 m plus the span at the northern
    // edge, x 129.5, because the mat is 259 m long.
    tg::_mat_relief_from([&](double x, double) { return 100.0 + (x + 129.5) * c.span / 259.0; }, 0, 0, 0, block);
    EXPECT_DOUBLE_EQ(block["mat_height_range_m"].get<double>(), c.reported) << c.span;
    EXPECT_EQ(block["warnings"].size(), c.warns ? 1u : 0u) << c.span;
    if (c.warns) {
      EXPECT_NE(block["warnings"][0].get<std::string>().find("varies by 3.1 m."), std::string::npos);
      EXPECT_NE(block["warnings"][0].get<std::string>().find("varies by 3 m or less."), std::string::npos);
    }
  }
  // A read off the grid adds nothing.
  json block = {{"verdict", "pass"}};
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // void. The relief code has to swallow this exception and leave the block without a range,
  // rather than fail the build.
  tg::_mat_relief_from([](double, double) -> double { throw std::out_of_range("off the grid"); }, 0, 0, 0, block);
  EXPECT_FALSE(block.contains("mat_height_range_m"));
}

TEST(CreateFarp, TheSupportRingNamesAndHeadingsForEachSide) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  const Call blue = s.call("create_farp", farp(id, "BLUE", "USA", "Alpha"));
  ASSERT_FALSE(blue.refused) << blue.text;
  std::vector<std::string> keys;
  for (auto& [k, v] : blue.reply.items()) keys.push_back(k);
  // The comparison covers the order of the reply's keys as well as their names, so a field added
  // or moved in the reply must be changed here too.
  EXPECT_EQ(keys, (std::vector<std::string>{"radio", "group_id", "farp_unit_id", "name", "type", "coalition", "heading",
                                            "frequency_mhz", "warehouse", "support_group_id", "support_country",
                                            "support_country_note", "support_vehicles", "statics", "unit_count", "lat",
                                            "lon", "tree_clear"}));
  EXPECT_EQ(blue.reply["coalition"], "blue");
  // The 8 units are the pad, the three support vehicles and the four statics checked below.
  EXPECT_EQ(blue.reply["unit_count"], 8);
  EXPECT_EQ(blue.reply["radio"]["note"], "frequency 127.5 MHz AM and callsign 1 assigned automatically, unique in this "
                                         "mission -- tell me if you want specific values.");
  EXPECT_TRUE(s.session(id).dirty);
  const kestrix::Table& support = group_named(s, id, "Alpha Support");
  std::vector<std::string> names, types;
  std::vector<std::pair<double, double>> where;
  for (const kestrix::Entry& e : *support.find("units")->table()) {
    const kestrix::Table& u = *e.value.table();
    names.push_back(*u.find("name")->if_text());
    types.push_back(*u.find("type")->if_text());
    where.push_back(polar(u, -10000.0, 300000.0));
    // The mission holds headings in radians, while polar gives degrees, and a vehicle's heading
    // must equal its bearing from the pad.
    EXPECT_NEAR(num(u, "heading"), where.back().first * std::numbers::pi / 180.0, 1e-9) << "faces outward";
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha Support refuel", "Alpha Support rearm, power, repair",
                                             "Alpha Support ATC/comms"}));
  EXPECT_EQ(types, (std::vector<std::string>{"M978 HEMTT Tanker", "M 818", "M1043 HMMWV Armament"}));
  for (std::size_t i = 0; i < 3; ++i) {
    // The first vehicle stands due north, where a rounding error can put its bearing just under
    // 360 instead of at 0. Taking 360 off keeps it comparable with 0.
    const double b = where[i].first > 359.0 ? where[i].first - 360.0 : where[i].first;
    // Three vehicles share the circle at 120 degree steps, 70 m from the pad.
    EXPECT_NEAR(b, 120.0 * double(i), 1e-6);
    EXPECT_NEAR(where[i].second, 70.0, 1e-6);
  }
  struct Static {
    const char* name;
    double bearing, heading;
  };
  // The digits at the end of a name are the vehicle's index and the static's index within that
  // vehicle's group. Tent 11 is thus the second static of the second vehicle: its bearing is 120 +
  // 2 * 6 = 132. The statics face along their vehicle's bearing, 120 here, and not along their
  // own.
  for (const Static& st : std::vector<Static>{{"Alpha FARP Fuel Depot 00", 6, 0},
                                              {"Alpha FARP Ammo Dump Coating 10", 126, 120},
                                              {"Alpha FARP Tent 11", 132, 120},
                                              {"Alpha FARP CP Blindage 20", 246, 240}}) {
    const kestrix::Table& u = *group_named(s, id, st.name).find("units")->table()->value_at(0).table();
    const auto [b, d] = polar(u, -10000.0, 300000.0);
    EXPECT_NEAR(b, st.bearing, 1e-6) << st.name;
    EXPECT_NEAR(d, 95.0, 1e-6) << st.name;
    EXPECT_NEAR(num(u, "heading"), st.heading * std::numbers::pi / 180.0, 1e-9) << st.name;
    EXPECT_EQ(*u.find("name")->if_text(), st.name);
  }
  // The record lists the support group and the statics, sorted, never the pad.
  std::vector<std::int64_t> recorded = wendral::farps::farp_set(*s.session(id).mission, blue.reply["group_id"]);
  std::vector<std::int64_t> expected{blue.reply["support_group_id"].get<std::int64_t>()};
  for (const json& st : blue.reply["statics"]) expected.push_back(st["group_id"]);
  // The reply lists ids in its own order, so they are sorted to match the record before the two
  // vectors are compared whole.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(recorded, expected);

  json red_args = farp(id, "red", "Russia", "Bravo");
  // A full turn has to be stored and reported as 0.
  red_args["heading"] = 360;
  const Call red = s.call("create_farp", red_args);
  ASSERT_FALSE(red.refused) << red.text;
  // Red brings four vehicles where blue brings three, which makes one unit more.
  EXPECT_EQ(red.reply["unit_count"], 9);
  EXPECT_EQ(red.reply["heading"], 0);
  // Alpha already holds 127.5 MHz, so the automatic choice moves on to the next 0.05 step.
  EXPECT_EQ(red.reply["frequency_mhz"], 127.55);
  const kestrix::Table& cp = *group_named(s, id, "Bravo FARP CP Blindage 30").find("units")->table()->value_at(0).table();
  // With four vehicles the step is 90 degrees, so the first static of the fourth stands at 270 + 6
  // = 276.
  EXPECT_NEAR(polar(cp, -10000.0, 300000.0).first, 276.0, 1e-6);
  // Its services are all in reach: validate has nothing to say of either FARP.
  const Call v = s.call("validate", {{"mission_id", id}});
  // The vehicles stand at 70 m and the statics at 95 m, inside the 150 m service radius. Both
  // FARPs are on the same spot, so this also shows that the two sides' units do not disturb each
  // other's findings.
  EXPECT_EQ(v.reply["farp_services"], json::array());
  EXPECT_EQ(v.reply["errors"], json::array());
}

TEST(CreateFarp, AFailedBuildLeavesTheMissionAndItsMarkAsTheyWere) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  // Georgia does not field the M978, so the support goes under CJTF Blue, moved back from neutral first.
  const Call moved = s.call("set_country_coalition", {{"mission_id", id}, {"country", "CJTF Blue"}, {"coalition", "neutral"}});
  ASSERT_FALSE(moved.refused) << moved.text;
  // The move above is preparation, so its mark is cleared and the builds below start from an
  // unmarked session.
  s.session(id).dirty = false;
  // The named steps lie at different depths of the build, so a failure at a later one leaves more
  // to undo. A step whose name no longer matches one in the build would raise no fault, and the
  // refusal check below would then fail.
  for (const char* step : {"pad", "warehouse", "support", "tree_clear"}) {
    const std::string before = saved_state(s.session(id));
    tg::_set_farp_build_fault_for_tests([step](const std::string& at) {
      if (at == step) throw std::runtime_error("injected");
    });
    const Call r = s.call("create_farp", farp(id, "blue", "Georgia", "Delta", "FARP"));
    // The hook outlives the call, so it is taken off at once; left in place it would break the
    // builds that follow.
    tg::_set_farp_build_fault_for_tests(nullptr);
    EXPECT_TRUE(r.refused) << step;
    EXPECT_EQ(saved_state(s.session(id)), before) << step;
  }
  // The same request now succeeds under the same name, which a group left over from the failed
  // attempts could have blocked.
  const Call r = s.call("create_farp", farp(id, "blue", "Georgia", "Delta", "FARP"));
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["support_country"], "CJTF Blue");
  EXPECT_EQ(r.reply["support_country_note"]["pad_country"], "Georgia");
  EXPECT_EQ(r.reply["support_country_note"]["cjtf_moved_from_neutral"], true);
  const std::string why = r.reply["support_country_note"]["why"];
  // The 26 characters end inside the type name, at M97, so the wording after it is left open here.
  EXPECT_EQ(why.substr(0, 26), "Georgia does not field M97") << why;
  EXPECT_NE(why.find("'s. CJTF Blue was on the neutral side and was moved to blue, where the Mission Editor puts it in a "
                     "new mission."),
            std::string::npos)
      << why;
  // The pad and the statics stay Georgia's.
  std::map<std::string, std::string> country_of;
  // An unnamed group goes under the empty key, which no check below asks for.
  for (const auto& rec : wendral::naming::all_groups(*s.session(id).mission))
    country_of[rec.group.name().value_or("")] = *rec.country.node()->find("name")->if_text();
  EXPECT_EQ(country_of["Delta"], "Georgia");
  EXPECT_EQ(country_of["Delta FARP Tent 11"], "Georgia");
  EXPECT_EQ(country_of["Delta Support"], "CJTF Blue");
  // A support unit's name already taken by another unit is refused before anything is built.
  kestrix::Table& tanker = *group_named(s, id, "Delta Support").find("units")->table()->value_at(0).table();
  tanker.set("name", kestrix::Value("Zulu Support refuel"));
  // The state is taken after the rename, as the rename itself changes the mission.
  const std::string held = saved_state(s.session(id));
  const Call taken = s.call("create_farp", farp(id, "blue", "USA", "Zulu"));
  ASSERT_TRUE(taken.refused);
  EXPECT_NE(taken.text.find("'Zulu Support refuel'"), std::string::npos) << taken.text;
  EXPECT_EQ(saved_state(s.session(id)), held);
  // A callsign out of range is refused before CJTF can move.
  const std::string before = saved_state(s.session(id));
  json bad = farp(id, "red", "Russia", "Echo");
  // 11 is the first value above the range of ten callsigns.
  bad["callsign_id"] = 11;
  const Call refused = s.call("create_farp", bad);
  EXPECT_EQ(refused.text, test_support::closed("callsign_id must be 1-10; got 11. DCS offers exactly ten heliport callsigns."));
  EXPECT_EQ(saved_state(s.session(id)), before);
}

TEST(CreateFarp, WithoutTheGamesTriggerDefinitionsNothingIsBuilt) {
  test_support::ScopedEnv env;
  // The path must not exist, so that no trigger definitions can be read from an install. The
  // install notice follows the change here and again after the restore, so later tests do not keep
  // this state.
  env.set("DCS_INSTALL_PATH", "/nonexistent/wendral-no-install");
  env.set("WENDRAL_MOD_EXPORT", "off");
  wendral::dcs_paths::install_changed();
  {
    // The inner block ends the server before the environment is put back.
    Server s;
    const std::string id = caucasus(s);
    const std::string before = saved_state(s.session(id));
    const Call r = s.call("create_farp", farp(id, "blue", "USA", "Alpha"));
    // The ASSERT ends the test if the build went through, since the text below would then not be a
    // refusal.
    ASSERT_TRUE(r.refused);
    EXPECT_NE(r.text.find("trigger definitions"), std::string::npos) << r.text;
    EXPECT_EQ(saved_state(s.session(id)), before);
  }
  env.restore();
  wendral::dcs_paths::install_changed();
}

// A terrain pack of 10 m cells over x -2000..8000, y -2005..5995: water where y > 1100, a slope rising 0.5 m per
// metre north of x = 5000, flat elsewhere.
struct WithGrid {
  // The store is a member, so the pack lasts as long as this object does.
  test_support::TerrainStore store;
  WithGrid() {
    test_support::TerrainHeader h;
    // 1001 rows of 10 m from -2000 end at 8000, and 801 columns from -2005 end at 5995.
    h.grid_h = 1001;
    h.grid_w = 801;
    h.xmin = -2000;
    h.ymin = -2005;
    h.resolution_m = 10;
    // The unsigned indices are cast to int before the arithmetic, because south of x 5000 the
    // difference is negative and would wrap. At x 6000 the height is (6000 - 5000) / 2 = 500 m.
    // Across y, the cell at 1095 is still land and the one at 1105 is water.
    store.put("Caucasus.dat", test_support::grid_file(
                                  h, [&](std::uint32_t ix, std::uint32_t) { return std::max(0, (-2000 + 10 * int(ix) - 5000) / 2); },
                                  [&](std::uint32_t, std::uint32_t iy) { return -2005 + 10 * int(iy) > 1100 ? 3 : 1; }));
  }
};

TEST(CreateFarp, TheTerrainRefusesASteepOrWetSiteAndMeasuresTheMat) {
  Surroundings env;
  // The grid is made before the server and, as locals are destroyed in reverse order, it also
  // outlasts it.
  WithGrid grid;
  Server s;
  const std::string id = caucasus(s);
  auto at_point = [&](double x, double y, const std::string& type) {
    json a = farp(id, "blue", "USA", "Pad", type);
    // The shared arguments switch the terrain check off; without this line no site here would be
    // refused.
    a["terrain_check"] = true;
    a["position"] = {{"x", x}, {"y", y}};
    return a;
  };
  const std::string before = saved_state(s.session(id));
  // At x 6000 the ground climbs 0.5 m per metre, about 27 degrees, and y 0 is land, so the slope
  // alone is at fault.
  Call r = s.call("create_farp", at_point(6000, 0, "SingleHeliPad"));
  ASSERT_TRUE(r.refused);
  EXPECT_NE(r.text.find("slope"), std::string::npos) << r.text;
  // This site is flat, as x is far south of 5000, but y 1500 lies in the water, so the refusal
  // must name that instead.
  r = s.call("create_farp", at_point(0, 1500, "FARP"));
  ASSERT_TRUE(r.refused);
  EXPECT_NE(r.text.find("water"), std::string::npos) << r.text;
  EXPECT_EQ(saved_state(s.session(id)), before);
  // On flat ground the mat does not vary; across the foot of the slope it does, and the reply warns.
  r = s.call("create_farp", at_point(0, 0, "FARP"));
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["terrain"]["mat_height_range_m"], 0.0);
  // The mat reaches from x 4820.5 to 5079.5, so its northern edge lies 79.5 m up the slope, nearly
  // 40 m above the flat part.
  json steep = at_point(4950, 0, "FARP");
  steep["name"] = "Foot";
  // The limit is raised to 89 degrees so that the slope check lets the site through and the mat
  // warning can be seen.
  steep["slope_threshold_deg"] = 89;
  r = s.call("create_farp", steep);
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_GT(r.reply["terrain"]["mat_height_range_m"].get<double>(), 3.0);
  EXPECT_NE(r.reply["terrain"]["warnings"].dump().find("The ground under this FARP's mat varies by"), std::string::npos);
  // A single pad has no mat.
  json single = at_point(0, -1000, "SingleHeliPad");
  single["name"] = "Single";
  r = s.call("create_farp", single);
  ASSERT_FALSE(r.refused) << r.text;
  // The key is left out altogether rather than set to 0, so a reader can tell a missing mat from a
  // level one.
  EXPECT_FALSE(r.reply["terrain"].contains("mat_height_range_m"));
}

// ---- pads ----

kestrix::Mission parked(const char* type, const std::string& units, const char* action = "From Parking Area") {
  // Builds a mission with a blue helicopter group and a red one, both linked to unit 50, the
  // static named Pad. The caller chooses the pad's type, the blue units and the start action, and
  // that action applies to both groups. The red aircraft names pad 4.
  kestrix::Mission m;
  m.mission = *kestrix::loads(std::string("m = { coalition = { blue = { country = { { id = 2, helicopter = { group = "
                                          "{ { groupId = 1, route = { points = { { action = '") +
                              action + "', linkUnit = 50 } } }, units = { " + units +
                              " } } } }, static = { group = { { groupId = 2, name = 'Pad', units = { { unitId = 50, "
                              "type = '" + type + "', x = 7, y = 8 } } } } } } } }, red = { country = { { id = 0, "
                              "helicopter = { group = { { groupId = 3, route = { points = { { action = '" + action +
                              "', linkUnit = 50 } } }, units = { { parking_id = '4' } } } } } } } } } }")
                  ->find("m")
                  ->if_table();
  return m;
}

TEST(FarpPads, PadNumbersFreePadsAndOverbookedFarps) {
  struct Case {
    const char* type;
    std::string blue;  // the blue flight's units; a red helicopter always sits on pad 4
    std::int64_t count;
    std::vector<std::int64_t> pads;  // empty: refused with `text`
    const char* text;
  };
  // In the first case blue names pads 1 and 3 and red names 4, so one aircraft gets pad 2 and two
  // are refused. In the blanks case ' 2 ' is read as 2 ahead of parking 7, and the unnumbered
  // aircraft takes pad 1, which leaves 3. In the next, 'x' is no number, so parking 1.9 is cut to
  // 1, and pads 2 and 3 are free.
  const Case cases[] = {
      {"FARP", "{ parking_id = '1' }, { parking = 3 }", 1, {2}, ""},
      {"FARP", "{ parking_id = '1' }, { parking = 3 }", 2, {},
       "'Pad' has 4 pads and 3 are taken, so 1 more aircraft fits; 2 were asked for. Nothing was built. DCS parks one "
       "aircraft per pad, and a Client slot left without one cannot be flown."},
      // parking_id first; text of a number with blanks; a real cut; an unnumbered aircraft holds the lowest pad
      // no aircraft names.
      {"FARP", "{ parking_id = ' 2 ', parking = 7 }, { }", 1, {3}, ""},
      {"FARP", "{ parking_id = 'x', parking = 1.9 }", 2, {2, 3}, ""},
      // A number off the FARP takes none of its pads.
      {"FARP", "{ parking_id = '5' }", 3, {1, 2, 3}, ""},
      // The red aircraft's pad 4 is off a single pad: it takes none.
      {"FARP_SINGLE_01", "", 2, {}, "'Pad' has 1 pad and 0 are taken, so 1 more aircraft fits; 2 were asked for. "
                                    "Nothing was built. DCS parks one aircraft per pad, and a Client slot left without "
                                    "one cannot be flown."},
  };
  for (const Case& c : cases) {
    kestrix::Mission m = parked(c.type, c.blue);
    // Positions in the path are Lua's, counted from 1.
    const kestrix::Table& pad = *at(m.mission, {"coalition", "blue", "country", 1, "static", "group", 1, "units", 1})->table();
    std::string text;
    std::optional<std::vector<std::int64_t>> got;
    try {
      // The last argument is the caller's own sentence, which the refusal sets into the middle of
      // its text.
      got = wendral::farp_pads::free_pads(m, pad, "Pad", c.count, "Nothing was built.");
    } catch (const wendral::farp_pads::PadsRefusal& e) {
      text = e.what();
    }
    // The text stays empty when nothing is thrown, so this line also checks that the accepted
    // cases were not refused.
    EXPECT_EQ(text, c.text) << c.type << " " << c.blue;
    if (!c.pads.empty()) {
      EXPECT_EQ(got, c.pads) << c.type << " " << c.blue;
    }
  }
  // A ground start parks nothing; a ship is not counted.
  kestrix::Mission ground = parked("SINGLE_HELIPAD", "{ }", "From Ground Area");
  const kestrix::Table& pad = *at(ground.mission, {"coalition", "blue", "country", 1, "static", "group", 1, "units", 1})->table();
  // Both groups link to the pad, but their action is a ground start, so pad 1 is still free.
  EXPECT_EQ(wendral::farp_pads::free_pads(ground, pad, "Pad", 1, "."), (std::vector<std::int64_t>{1}));
  EXPECT_TRUE(wendral::farp_pads::overbooked(ground).empty());
  kestrix::Mission ship = parked("CVN_71", "{ }, { }, { }");
  const kestrix::Table& deck = *at(ship.mission, {"coalition", "blue", "country", 1, "static", "group", 1, "units", 1})->table();
  // A ship gives nullopt instead of a list or a refusal, even for 9 aircraft, so callers have to
  // handle an answer without pad numbers.
  EXPECT_EQ(wendral::farp_pads::free_pads(ship, deck, "Pad", 9, "."), std::nullopt);
  EXPECT_TRUE(wendral::farp_pads::overbooked(ship).empty());
  // Overbooked: four blue aircraft and the red one on a 4-pad FARP; a single pad holding two.
  EXPECT_EQ(wendral::farp_pads::overbooked(parked("FARP", "{ }, { }, { }, { }")),
            (std::vector<std::string>{"'Pad' holds 5 aircraft parked on it and has 4 pads. DCS parks one aircraft per "
                                      "pad, and a Client slot left without one cannot be flown."}));
  // Three blue aircraft and the red one fill the four pads exactly, which is allowed.
  EXPECT_TRUE(wendral::farp_pads::overbooked(parked("FARP", "{ }, { }, { }")).empty());
  // validate reports it as an error.
  const json v = wendral::validate_mission(parked("FARP", "{ }, { }, { }, { }"));
  EXPECT_EQ(v["ok"], false);
  EXPECT_EQ(v["errors"], json({"'Pad' holds 5 aircraft parked on it and has 4 pads. DCS parks one aircraft per pad, and a "
                               "Client slot left without one cannot be flown."}));
  // Here the red aircraft counts although its pad 4 does not exist on a single pad. This check
  // counts the aircraft parked on the FARP, while the search for free pads goes by pad numbers.
  EXPECT_EQ(wendral::farp_pads::overbooked(parked("SINGLE_HELIPAD", "{ }")),
            (std::vector<std::string>{"'Pad' holds 2 aircraft parked on it and has 1 pad. DCS parks one aircraft per "
                                      "pad, and a Client slot left without one cannot be flown."}));
}

// ---- the service rule ----

TEST(FarpServices, WhatAPadNoLongerProvidesAndWho) {
  using P = fs_::Pad;
  using U = fs_::Unit;
  // Flattens the findings to "farp:service" strings, so that a case can state its whole result,
  // order included, in one line.
  auto services = [](const json& findings) {
    std::vector<std::string> out;
    for (const json& f : findings) out.push_back(f["farp"].get<std::string>() + ":" + f["service"].get<std::string>());
    return out;
  };
  struct Case {
    const char* what;
    std::vector<P> pads;
    std::vector<U> units;
    std::vector<std::string> found;
  };
  // A service is reported missing when a unit that could give it belongs to the pad, within 500 m,
  // but none stands closer than 150 m. So 150 is already too far to serve, while 500 still
  // belongs. A pad with no such unit near it gets no finding, since a FARP may go without a
  // service. In the case with two pads, the tanker at 100 m serves both, so the second tanker, 300
  // m from A, causes no finding.
  const std::vector<Case> cases = {
      {"a tanker at exactly 150 m does not serve", {{"A", "blue", 0, 0}}, {{"T", "blue", "M978 HEMTT Tanker", 150, 0}}, {"A:refuel"}},
      {"just inside serves", {{"A", "blue", 0, 0}}, {{"T", "blue", "M978 HEMTT Tanker", 149.9, 0}}, {}},
      {"500 m belongs", {{"A", "blue", 0, 0}}, {{"T", "blue", "M978 HEMTT Tanker", 500, 0}}, {"A:refuel"}},
      {"beyond 500 m belongs to none", {{"A", "blue", 0, 0}}, {{"T", "blue", "M978 HEMTT Tanker", 500.01, 0}}, {}},
      {"a depot in reach gives fuel", {{"A", "blue", 0, 0}},
       {{"T", "blue", "M978 HEMTT Tanker", 200, 0}, {"D", "blue", "FARP Fuel Depot", 100, 0}}, {}},
      {"one M 818 at 300 m", {{"A", "blue", 0, 0}}, {{"M", "blue", "M 818", 300, 0}}, {"A:rearm", "A:power", "A:repair"}},
      {"a tie goes to the first pad", {{"A", "blue", 0, 0}, {"B", "blue", 0, 400}},
       {{"T", "blue", "M978 HEMTT Tanker", 0, 200}}, {"A:refuel"}},
      {"a truck near two pads serves both", {{"A", "blue", 0, 0}, {"B", "blue", 0, 200}},
       {{"T", "blue", "M978 HEMTT Tanker", 0, 100}, {"F", "blue", "M978 HEMTT Tanker", 0, -300}}, {}},
      {"the other side never serves", {{"R", "red", 0, 0}}, {{"T", "blue", "M978 HEMTT Tanker", 10, 0}}, {}},
      {"neutral is ignored", {{"N", "neutral", 0, 0}}, {{"T", "neutral", "M978 HEMTT Tanker", 300, 0}}, {}},
      {"a capitalised side is dropped", {{"A", "Blue", 0, 0}}, {{"T", "Blue", "M978 HEMTT Tanker", 300, 0}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(services(fs_::findings_from_records(c.pads, c.units)), c.found) << c.what;
  // Two stranded tankers nearest first, a name with a quote in double quotes.
  const json f = fs_::findings_from_records({{"North's Pad", "blue", 0, 0}},
                                            {{"Fuel 2", "blue", "M978 HEMTT Tanker", 300.5, 0},
                                             {"Fuel 1", "blue", "M978 HEMTT Tanker", 266.3, 0}});
  ASSERT_EQ(f.size(), 1u);
  // 266.3 is reported as 266 and 300.5 as 300, not 301.
  EXPECT_EQ(f[0]["units"], json::parse(R"([{"name":"Fuel 1","type":"M978 HEMTT Tanker","distance_m":266},
                                           {"name":"Fuel 2","type":"M978 HEMTT Tanker","distance_m":300}])"));
  EXPECT_EQ(f[0]["message"],
            "FARP \"North's Pad\" (blue) does not provide refuel within reach: M978 HEMTT Tanker 'Fuel 1' at 266 m, "
            "M978 HEMTT Tanker 'Fuel 2' at 300 m from the pad, outside the 150 m radius DCS serves from. If that is "
            "meant to serve this FARP, move it inside 150 m; if not, a FARP without refuel is a valid choice and "
            "nothing needs doing.");
  // Every roster vehicle and role static provides a service of its side; a pad with all of them in reach lacks none.
  for (const char* side : {"blue", "red"}) {
    std::vector<U> all;
    for (const fs_::SupportRow& row : fs_::_FARP_SUPPORT(side)) {
      EXPECT_TRUE(fs_::_service_types(side).count(row.vehicle)) << side << " " << row.vehicle;
      // At 300 m a unit belongs to the pad but is too far to serve it. With the whole roster out
      // there, each service that it covers turns up as lost, which is how the five names below are
      // proved to be covered.
      all.push_back({row.vehicle, side, row.vehicle, 300, 0});
      for (const std::string& st : row.statics) {
        EXPECT_TRUE(fs_::_service_types(side).count(st)) << side << " " << st;
        all.push_back({st, side, st, 300, 0});
      }
    }
    std::vector<std::string> lost = services(fs_::findings_from_records({{"A", side, 0, 0}}, all));
    EXPECT_EQ(lost, (std::vector<std::string>{"A:ATC", "A:rearm", "A:refuel", "A:power", "A:repair"})) << side;
  }
  // These sizes pin the type tables of both sides, so adding a type to either means changing its
  // count here.
  EXPECT_EQ(fs_::_service_types("blue").size(), 8u);
  EXPECT_EQ(fs_::_service_types("red").size(), 22u);
}

// ---- radio ----

TEST(FarpRadio, FrequenciesHeldAsTextAreTakenAsTheirNumbers) {
  kestrix::Mission m;
  m.mission = *kestrix::loads(
                   "m = { coalition = { blue = { country = { { id = 2, static = { group = { "
                   "{ groupId = 1, units = { { type = 'FARP', heliport_frequency = '127.5', heliport_callsign_id = 1 } } }, "
                   "{ groupId = 2, units = { { type = 'FARP', heliport_frequency = ' 127.55 ', heliport_callsign_id = 2 } } }, "
                   "{ groupId = 3, units = { { type = 'FARP', heliport_frequency = 'none', heliport_callsign_id = 3 } } } "
                   "} } } } } } }")
                   ->find("m")
                   ->if_table();
  // '127.5' and the blank-padded ' 127.55 ' count as 127500 and 127550 kHz, while 'none' is no
  // number and takes nothing.
  EXPECT_EQ(wendral::heliport_radio::used_frequencies_khz(m), (std::set<std::int64_t>{127500, 127550}));
  const wendral::heliport_radio::Radio r = wendral::heliport_radio::assign_radio(m, std::nullopt, std::nullopt);
  EXPECT_EQ(r.frequency_mhz, 127.6);
  // The third FARP has no usable frequency, yet its callsign 3 is taken, so the next free one is
  // 4.
  EXPECT_EQ(r.callsign_id, 4);
  const wendral::heliport_radio::Radio pinned = wendral::heliport_radio::assign_radio(m, 127.5, 2.0);
  // The frequency and the callsign are both in use, and each brings a warning of its own.
  EXPECT_EQ(pinned.warnings.size(), 2u);
  // The file keeps its text.
  EXPECT_EQ(*at(m.mission, {"coalition", "blue", "country", 1, "static", "group", 1, "units", 1, "heliport_frequency"})->if_text(),
            "127.5");
}

}  // namespace

namespace {

// A mission whose blue statics carry the given heliport radio fields (Lua text, e.g. "heliport_frequency = 127.5").
kestrix::Mission heliports(const std::vector<std::string>& radios) {
  // The comma after the last group is legal in Lua, and with no radios the group table is simply
  // empty.
  std::string groups;
  int id = 1;
  for (const std::string& r : radios)
    groups += "{ groupId = " + std::to_string(id++) + ", units = { { type = 'FARP', " + r + " } } }, ";
  kestrix::Mission m;
  m.mission = *kestrix::loads("m = { coalition = { blue = { country = { { id = 2, static = { group = { " + groups +
                              "} } } } } } }")
                   ->find("m")
                   ->if_table();
  return m;
}

// The automatic choice keeps clear of every radio of the mission: a ship's own (in Hz on its unit) and a flight's group
// frequency as much as another heliport's.
TEST(FarpRadio, TheAutomaticChoiceKeepsClearOfEveryRadioOfTheMission) {
  struct Case {
    const char* what;
    std::string groups;  // Lua text of the blue country's groups
    double frequency;
  };
  // The ship's frequency is in Hz, so 127500000 is the same channel as a heliport's 127.5 MHz.
  // Without the conversion the two would not be seen to clash.
  const std::string carrier = "ship = { group = { { groupId = 1, units = { { type = 'CVN_71', frequency = 127500000 "
                              "} } } } }";
  // The second case takes the first three steps, one by each kind of holder: 127.5 by the ship,
  // 127.55 by the flight and 127.6 by the FARP, whose value is text. The choice must therefore be
  // 127.65.
  const std::vector<Case> cases = {
      {"a carrier on 127.5 MHz", carrier, 127.55},
      {"a carrier, a flight on 127.55 MHz and a FARP on 127.6 MHz",
       carrier + ", plane = { group = { { groupId = 2, frequency = 127.55, units = { { type = 'FA-18C_hornet' } } } } "
                 "}, static = { group = { { groupId = 3, units = { { type = 'FARP', heliport_frequency = '127.6' } } } "
                 "} }",
       127.65},
      {"a helicopter flight on 127.5 MHz", "helicopter = { group = { { groupId = 4, frequency = 127.5, units = { { "
                                           "type = 'UH-1H' } } } } }",
       127.55},
      {"a ship holding no frequency takes none", "ship = { group = { { groupId = 1, units = { { type = 'PERRY' } } } } }",
       127.5},
  };
  for (const Case& c : cases) {
    kestrix::Mission m;
    m.mission = *kestrix::loads("m = { coalition = { blue = { country = { { id = 2, " + c.groups + " } } } } }")
                     ->find("m")
                     ->if_table();
    // The doubles are compared exactly, so the choice must equal the literal 127.55 and carry no
    // residue from repeated adding.
    EXPECT_EQ(wendral::heliport_radio::assign_radio(m, std::nullopt, std::nullopt).frequency_mhz, c.frequency)
        << c.what;
  }
}

TEST(FarpRadio, TheAutomaticChoiceAndThePinnedValues) {
  namespace hr = wendral::heliport_radio;
  struct Case {
    const char* what;
    std::vector<std::string> radios;
    double frequency;
    std::int64_t callsign;
  };
  // The ten FARPs use callsigns 1 to 10 on 128.0 to 137.0 MHz, so the callsigns run out while
  // 127.5 stays free.
  std::vector<std::string> ten;
  for (int c = 1; c <= 10; ++c)
    ten.push_back("heliport_frequency = " + std::to_string(127 + c) + ".0, heliport_callsign_id = " + std::to_string(c));
  // The search takes the lowest free step, so 127.5 and 127.6 in use give 127.55. A frequency of
  // 127.52 lies between steps and leaves 127.5 open. With the callsigns used up, the answer falls
  // back to 1.
  const std::vector<Case> cases = {
      {"none", {}, 127.5, 1},
      {"two in use", {"heliport_frequency = 127.5, heliport_callsign_id = 1", "heliport_frequency = 127.55, heliport_callsign_id = 2"}, 127.6, 3},
      {"a gap below", {"heliport_frequency = 127.5", "heliport_frequency = 127.6"}, 127.55, 1},
      {"off the grid blocks nothing", {"heliport_frequency = 127.52"}, 127.5, 1},
      {"modulation is not compared", {"heliport_frequency = 127.5, heliport_modulation = 1"}, 127.55, 1},
      {"zero takes nothing", {"heliport_frequency = 0, heliport_callsign_id = 0"}, 127.5, 1},
      {"all ten callsigns", ten, 127.5, 1},
  };
  for (const Case& c : cases) {
    const hr::Radio r = hr::assign_radio(heliports(c.radios), std::nullopt, std::nullopt);
    EXPECT_EQ(r.frequency_mhz, c.frequency) << c.what;
    EXPECT_EQ(r.callsign_id, c.callsign) << c.what;
  }
  const kestrix::Mission full = heliports(ten);
  const hr::Radio shared = hr::assign_radio(full, std::nullopt, std::nullopt);
  // A shared callsign is not listed as assigned, and the note leaves it out as well, since it is
  // not unique.
  EXPECT_EQ(shared.assigned, (std::vector<std::string>{"frequency_mhz"}));
  EXPECT_EQ(shared.note, "frequency 127.5 MHz AM assigned automatically, unique in this mission -- tell me if you want "
                         "specific values.");
  ASSERT_EQ(shared.warnings.size(), 1u);
  EXPECT_EQ(shared.warnings[0], "All 10 DCS heliport callsigns are in use in this mission, so this FARP shares callsign 1. "
                                "Its FREQUENCY is still unique -- frequencies do not run out, only callsigns do. Pass "
                                "callsign_id explicitly to choose which one it duplicates.");
  // The last argument set to false drops the sentence about passing callsign_id; the rest of the
  // warning is the same.
  EXPECT_EQ(hr::assign_radio(full, std::nullopt, std::nullopt, false).warnings[0],
            "All 10 DCS heliport callsigns are in use in this mission, so this FARP shares callsign 1. Its FREQUENCY is "
            "still unique -- frequencies do not run out, only callsigns do.");
  // Pinned values are kept as given, a taken one with its warning; 1 and 10 are the ends.
  const kestrix::Mission one = heliports({"heliport_frequency = 127.5, heliport_callsign_id = 3"});
  // 127.5004 MHz is 127500.4 kHz and counts as 127500, so it clashes with the FARP on 127.5. The
  // value returned is still the one that was pinned, not the rounded one.
  const hr::Radio pinned = hr::assign_radio(one, 127.5004, 3.0);
  EXPECT_EQ(pinned.frequency_mhz, 127.5004);
  EXPECT_TRUE(pinned.assigned.empty());
  EXPECT_EQ(pinned.note, std::nullopt);
  EXPECT_EQ(pinned.warnings, (std::vector<std::string>{
                                 "frequency 127.5004 MHz is already used by another FARP in this mission. Allowed -- the "
                                 "Mission Editor gives every FARP the same one -- but they will share a channel.",
                                 "callsign_id 3 is already used by another FARP in this mission. Allowed -- the Mission "
                                 "Editor gives every FARP the same one -- but the two will be indistinguishable on the "
                                 "radio."}));
  EXPECT_EQ(hr::assign_radio(one, 127.0, 10.0).callsign_id, 10);
  // The callsign is pinned and free, so the note speaks of the frequency alone.
  EXPECT_EQ(hr::assign_radio(one, std::nullopt, 1.0).note,
            "frequency 127.55 MHz AM assigned automatically, unique in this mission -- tell me if you want specific "
            "values.");
  // 0 and 11 lie just outside the ends. They are refused, whereas a callsign already in use brings
  // only a warning.
  for (double bad : {0.0, 11.0}) EXPECT_THROW(hr::assign_radio(one, std::nullopt, bad), hr::RadioRefusal) << bad;
}

}  // namespace

namespace {

// The editor file with six FARPs: one full 4-pad FARP, and a carrier group with its escorts.
TEST(FarpPads, AnEditorFilesFullFarpAndItsCarrierGroup) {
  SKIP_WITHOUT_FIXTURE("SierraHotel_Training_Mission_04.miz");
  Server s;
  const std::string id = s.open("SierraHotel_Training_Mission_04.miz");
  // The reference points into the session's mission, so the server has to stay alive for the whole
  // test.
  const kestrix::Mission& m = *s.session(id).mission;
  std::optional<kestrix::Unit> pad;
  std::string pad_name;
  std::optional<kestrix::Group> carrier;
  for (const auto& rec : wendral::naming::all_groups(m))
    for (const kestrix::Unit& u : rec.group.units()) {
      // The pad is found by its unit id and the carrier group by the type of one of its ships; the
      // group is kept, as the deck is resolved from it later.
      if (u.id() == 129) pad = u, pad_name = rec.group.name().value_or("");
      const kestrix::Value* t = u.node()->find("type");
      if (t && t->if_text() && *t->if_text() == "VINSON") carrier = rec.group;
    }
  // Both are dereferenced below, so the test stops here if the file did not give them.
  ASSERT_TRUE(pad && carrier);
  EXPECT_EQ(wendral::farp_pads::parked_on(m, 129).size(), 4u);
  try {
    wendral::farp_pads::free_pads(m, *pad->node(), pad_name, 1, "Nothing was built.");
    // Reached when nothing was thrown, which would otherwise let the test pass without a check.
    ADD_FAILURE() << "a full FARP took one more";
  } catch (const wendral::farp_pads::PadsRefusal& e) {
    EXPECT_NE(std::string(e.what()).find(" has 4 pads and 4 are taken, so 0 more aircraft fit; 1 was asked for."),
              std::string::npos)
        << e.what();
  }
  // Four aircraft on four pads are full but not overbooked.
  EXPECT_TRUE(wendral::farp_pads::overbooked(m).empty());
  // With the flag false, the carrier is picked out of the group without being named. With it true,
  // as for a helicopter, the same call refuses, because the group has other ships a helicopter
  // could land on, and the choice is left to the caller.
  const kestrix::TableRef deck = wendral::pads::resolve_pad_unit(*carrier, false, std::nullopt, "ship");
  EXPECT_EQ(*deck->find("type")->if_text(), "VINSON");
  try {
    wendral::pads::resolve_pad_unit(*carrier, true, std::nullopt, "ship");
    ADD_FAILURE() << "a helicopter picked a deck by itself";
  } catch (const wendral::pads::PadRefusal& e) {
    EXPECT_NE(std::string(e.what()).find("units a helicopter could land on"), std::string::npos) << e.what();
  }
}

}  // namespace

namespace {

// A four-pad FARP holding a file's pair of helicopters parked with no pad number, as older files hold them, and an
// air-start pair to bring onto it.
const char* kPadless = R"({ { id = 2, name = 'USA',
  helicopter = { group = {
    { groupId = 1, name = 'Old', route = { points = {
        { x = -10000, y = 300000, alt = 0, linkUnit = 50, helipadId = 50, action = 'From Parking Area', type = 'TakeOffParking' },
        { x = -15000, y = 300000, alt = 500, action = 'Turning Point', type = 'Turning Point' } } },
      units = {
        { unitId = 1, name = 'Old-1', type = 'UH-1H', x = -10000, y = 300000, skill = 'High' },
        { unitId = 2, name = 'Old-2', type = 'UH-1H', x = -10000, y = 300000, skill = 'High' } } },
    { groupId = 2, name = 'Lift', route = { points = {
        { x = -30000, y = 300000, alt = 500, speed = 50, action = 'Turning Point', type = 'Turning Point' },
        { x = -35000, y = 300000, alt = 500, speed = 50, action = 'Turning Point', type = 'Turning Point' } } },
      units = {
        { unitId = 3, name = 'Lift-1', type = 'UH-1H', x = -30000, y = 300000, alt = 500, skill = 'High' },
        { unitId = 4, name = 'Lift-2', type = 'UH-1H', x = -30040, y = 300000, alt = 500, skill = 'High' } } } } },
  static = { group = {
    { groupId = 5, name = 'Forward', heading = 0, route = { points = { { x = -10000, y = 300000 } } },
      units = { { unitId = 50, name = 'Forward', type = 'FARP', category = 'Heliports', x = -10000, y = 300000,
                  heading = 0 } } } } } } })";

// The pad numbers of the aircraft on the FARP other than the file's pad-less pair, in the order held.
std::vector<std::int64_t> new_pads(const kestrix::Mission& m) {
  std::vector<std::int64_t> out;
  // Units 1 and 2 are the file's own pair. A new aircraft without a number is listed as -1, so it
  // fails the comparison instead of dropping out of the list.
  for (const auto& [group, unit] : wendral::farp_pads::parked_on(m, 50))
    if (unit.id() != 1 && unit.id() != 2) out.push_back(wendral::farp_pads::_number(*unit.node()).value_or(-1));
  return out;
}

TEST(FarpPads, AnAircraftWithNoPadNumberHoldsTheLowestPadNoAircraftNames) {
  Surroundings surroundings;
  (void)wendral::aircraft_registry::register_types();  // the flight maker's types, as the server's start installs them
  const auto fresh = [](Server& s) {
    const std::string id = caucasus(s);
    kestrix::Table& blue = *at(s.session(id).mission->mission, {"coalition", "blue"})->table();
    // The whole blue country list is replaced, so the aircraft and the FARP come from the text
    // above and unit 50 is the pad they link to.
    blue.set("country", *kestrix::loads(std::string("c = ") + kPadless)->find("c"));
    return id;
  };
  struct Case {
    const char* tool;
    json args;
    std::vector<std::int64_t> pads;
  };
  // The file's pair has no numbers and so holds pads 1 and 2, whichever tool brings in the
  // newcomers. A pair gets 3 and 4, and the one aircraft added to the group gets 3.
  const Case cases[] = {
      {"create_transport_flight", {{"name", "New"}, {"aircraft_type", "UH-1H"}, {"coalition", "blue"}, {"country", "USA"},
                                   {"airdrome_id", nullptr}, {"pad_group_id", 5}, {"count", 2}}, {3, 4}},
      {"add_unit_to_group", {{"group_id", 1}}, {3}},
      {"clone_group", {{"group_id", 1}}, {3, 4}},
      {"modify_waypoint", {{"group_id", 2}, {"waypoint_index", 0}, {"type", "TakeOffParking"}, {"pad_group_id", 5}}, {3, 4}},
  };
  for (const Case& c : cases) {
    // A new server and mission for each tool, so the pads filled by one do not count against the
    // next.
    Server s;
    const std::string id = fresh(s);
    json args = c.args;
    args["mission_id"] = id;
    const Call r = s.call(c.tool, args);
    ASSERT_FALSE(r.refused) << c.tool << ": " << r.text;
    EXPECT_EQ(new_pads(*s.session(id).mission), c.pads) << c.tool;
    const json v = wendral::validate_mission(*s.session(id).mission);
    // At most four aircraft are on the four pads now, so validation must agree with the numbers
    // given out.
    EXPECT_EQ(v["errors"], json::array()) << c.tool;
  }

  // Two pads are left: asked for three, the flight maker refuses and changes nothing.
  Server s;
  const std::string id = fresh(s);
  const std::string before = saved_state(s.session(id));
  const Call three = s.call("create_transport_flight", {{"mission_id", id}, {"name", "New"}, {"aircraft_type", "UH-1H"},
                                                        {"coalition", "blue"}, {"country", "USA"},
                                                        {"airdrome_id", nullptr}, {"pad_group_id", 5}, {"count", 3}});
  ASSERT_TRUE(three.refused);
  // A search from the end, limited to position 0, tests that the text starts with this sentence
  // and leaves the rest open.
  EXPECT_EQ(three.text.rfind("'Forward' has 4 pads and 2 are taken, so 2 more aircraft fit; 3 were asked for. ", 0), 0u)
      << three.text;
  EXPECT_EQ(saved_state(s.session(id)), before);

  // validate counts the pad-less pair with the aircraft that name the pads left: five on four pads is one too many.
  kestrix::Mission& m = *s.session(id).mission;
  kestrix::Table& old = *at(m.mission, {"coalition", "blue", "country", 1, "helicopter", "group", 1, "units"})->table();
  // Pads 3 and 4 come first, which fills the FARP beside the unnumbered pair. The aircraft naming
  // pad 1 is the fifth, and the pair must still be counted although one of the low pads now has a
  // name on it.
  for (int pad : {3, 4, 1}) {
    // The copy is cloned from the first aircraft, so the new ids, names and pads do not change the
    // original.
    kestrix::TableRef u = old.find(1)->table()->clone();
    u->set("unitId", kestrix::Value(std::int64_t{100 + pad}));
    u->set("name", kestrix::Value("Old-" + std::to_string(100 + pad)));
    // The pad is written both as a number and as text, the two fields that the pad reading looks
    // at.
    u->set("parking", kestrix::Value(std::int64_t{pad}));
    u->set("parking_id", kestrix::Value(std::to_string(pad)));
    old.push_back(kestrix::Value(u));
    if (pad == 4) {
      // Two unnumbered aircraft with those on pads 3 and 4 make exactly four, so no error may
      // appear yet.
      EXPECT_EQ(wendral::validate_mission(m)["errors"], json::array());
    }
  }
  EXPECT_EQ(wendral::validate_mission(m)["errors"],
            json::array({"'Forward' holds 5 aircraft parked on it and has 4 pads. DCS parks one aircraft per pad, and "
                         "a Client slot left without one cannot be flown."}));
}

}  // namespace
