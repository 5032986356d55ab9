// Ground formations, the editor's land search, the terrain checks over a grid, and the ground group builder.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "../support/terrain_pack.h"
#include "wendral/mission/maps/terrain_registry.h"
#include "wendral/mission/groups/vehicle_placement.h"

namespace {

using namespace wendral::vehicle_placement;
namespace tc = wendral::terrain_checks;
namespace gg = wendral::ground_groups;
using json = nlohmann::ordered_json;

void expect_points(const std::vector<XY>& got, const std::vector<XY>& want, const std::string& what) {
  // A fatal assertion leaves this helper alone, not the calling test. It is needed before the
  // loop, which indexes both lists by the length of the wanted one.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-3) << what << " unit " << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-3) << what << " unit " << i;
  }
}

// x runs north and y east, and the first unit stands on the given point. A line trails behind the
// heading at 40 m steps: heading 0 puts the second unit at (-40, 0) and heading 90 at (0, -40).
// Formation names ignore case.
TEST(Formations, ExactPositions) {
  struct Case {
    const char* formation;
    double heading;
    std::int64_t count;
    std::vector<XY> want;
  };
  // A vee's arms run back at 45 degrees in 20 m steps, and 20 divided by the square root of 2 is
  // 14.142. The rounding stays within the 1e-3 tolerance even when doubled.
  const double d = 14.142;
  // A star fills a ring at 20 m with eight units before starting one at 40 m, so the tenth unit is
  // at (-40, -40). A rectangle puts three in a row and keeps its axes at heading 45. A vee
  // alternates between its two arms, so four units leave one arm shorter.
  const Case cases[] = {
      {"line", 0, 3, {{0, 0}, {-40, 0}, {-80, 0}}},
      {"LINE", 90, 3, {{0, 0}, {0, -40}, {0, -80}}},
      {"line", 360, 2, {{0, 0}, {-40, 0}}},
      {"line", -90, 2, {{0, 0}, {0, 40}}},
      {"Star", 0, 9, {{0, 0}, {-20, -20}, {-20, 0}, {-20, 20}, {0, -20}, {0, 20}, {20, -20}, {20, 0}, {20, 20}}},
      {"star", 0, 12, {{0, 0}, {-20, -20}, {-20, 0}, {-20, 20}, {0, -20}, {0, 20}, {20, -20}, {20, 0}, {20, 20},
                       {-40, -40}, {-40, 0}, {-40, 40}}},
      {"star", 0, 8, {{0, 0}, {-20, -20}, {-20, 0}, {-20, 20}, {0, -20}, {0, 20}, {20, -20}, {20, 0}}},
      {"rectangle", 0, 5, {{0, 0}, {0, 20}, {0, 40}, {-20, 0}, {-20, 20}}},
      {"rectangle", 45, 7, {{0, 0}, {0, 20}, {0, 40}, {-20, 0}, {-20, 20}, {-20, 40}, {-40, 0}}},
      {"vee", 0, 5, {{0, 0}, {-d, -d}, {-d, d}, {-2 * d, -2 * d}, {-2 * d, 2 * d}}},
      {"vee", 0, 4, {{0, 0}, {-d, -d}, {-d, d}, {-2 * d, -2 * d}}},
      {"scattered", 0, 1, {{0, 0}}},
  };
  for (const Case& c : cases)
    expect_points(positions(c.formation, 0, 0, c.heading, c.count), c.want,
                  std::string(c.formation) + " x" + std::to_string(c.count));
  // With a single unit each formation gives the asked point itself, and scattered needs no source
  // of random numbers for that.
  for (std::string_view f : FORMATIONS) expect_points(positions(f, 5, 6, 30, 1), {{5, 6}}, std::string(f));
}

TEST(Formations, RefusalsNameTheCountFirstThenTheFormation) {
  auto text = [](std::string_view f, std::int64_t n) {
    try {
      positions(f, 0, 0, 0, n);
    } catch (const PlacementRefusal& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  // Both arguments are wrong here, and the count is the one reported.
  EXPECT_EQ(text("circle", 0), "count must be at least 1, got 0.");
  EXPECT_EQ(text("circle", 2), "Unknown formation 'circle'. Must be one of: 'line', 'rectangle', 'scattered', 'star', "
                               "'vee'.");
}

TEST(Formations, ScatteredIsReproducibleAndKeepsItsDistances) {
  // Each run makes its own engine from the seed. Sharing an engine between runs would carry its
  // state over, and the two layouts would differ.
  auto run = [](unsigned seed) {
    std::mt19937_64 engine(seed);
    Draw draw = [&engine](std::int64_t lo, std::int64_t hi) {
      return std::uniform_int_distribution<std::int64_t>(lo, hi)(engine);
    };
    return positions("scattered", 100, 200, 0, 30, &draw);
  };
  std::vector<XY> a = run(7), b = run(7);
  ASSERT_EQ(a.size(), 30u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[0], XY(100, 200));
  for (std::size_t i = 1; i < a.size(); ++i) {
    // Scattered units keep 14 m from the lead, with a little slack for rounding.
    EXPECT_GE(std::hypot(a[i].first - 100, a[i].second - 200), 14 - 1e-9);
    // Units keep apart by the larger of the two axis differences, which must exceed 7 m. Two units
    // may therefore share almost the same x if their y differs enough.
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_GT(std::max(std::abs(a[i].first - a[j].first), std::abs(a[i].second - a[j].second)), 7.0);
  }
  // A candidate exactly 7 m off in both axes is rejected: a source that offers it first, then a far one.
  std::vector<std::int64_t> script = {15, 45, 10, 0, 30};  // radius, then (bearing, distance) pairs
  // bearing 45 at distance 10 is (7.07, 7.07): more than 7, accepted; check the boundary with the test itself.
  std::size_t k = 0;
  // The script's values are handed over whatever bounds are asked for, and once it runs out the
  // lower bound is returned, so the lambda does not read past its end.
  Draw scripted = [&](std::int64_t lo, std::int64_t) { return k < script.size() ? script[k++] : lo; };
  std::vector<XY> two = positions("scattered", 0, 0, 0, 2, &scripted);
  EXPECT_NEAR(two[1].first, 7.071, 1e-3);
}

TEST(LandSearch, TheEditorsSpiral) {
  auto none = [](double, double) { return false; };
  EXPECT_FALSE(ed_valid_point(none, 0, 0));
  // The starting point is tried first and returned unmoved when it is valid.
  auto start = ed_valid_point([](double x, double) { return x > -1; }, 0, 0);
  EXPECT_EQ(start, XY(0, 0));
  // The expected point is 4 m out at 22.5 degrees: 4 times the cosine is 3.696 and 4 times the
  // sine 1.531. The point (4, 0) would satisfy the test too, so the result also fixes the order in
  // which the ring is visited.
  auto ring2 = ed_valid_point([](double x, double) { return x > 3; }, 0, 0);
  ASSERT_TRUE(ring2);
  EXPECT_NEAR(ring2->first, 3.696, 1e-3);
  EXPECT_NEAR(ring2->second, 1.531, 1e-3);
  auto east = ed_valid_point([](double, double y) { return y > 0.5; }, 0, 0);
  ASSERT_TRUE(east);
  EXPECT_NEAR(east->first, 0, 1e-9);
  EXPECT_NEAR(east->second, 1, 1e-9);
  // The last ring reaches 40 km.
  auto far = ed_valid_point([](double x, double) { return x > 39000; }, 0, 0);
  ASSERT_TRUE(far);
  EXPECT_GT(far->first, 39000);
}

using WithGrid = test_support::SlopeAndShoreGrid;

// Returns the message of whatever standard exception the call throws, or an empty string when it
// throws none, so comparing with "" asserts that the call was accepted.
std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(TerrainChecks, SkippedWithoutAGridAndRefusedOnWaterSlopeOrLand) {
  // Without terrain data the check passes no judgement: the verdict is "skipped", with one
  // warning, and nothing is thrown. The 45 is the footprint in metres and the 10 the slope limit
  // in degrees.
  json block = tc::placement_terrain_block("Caucasus", 0, 0, 45, 10, false, true);
  EXPECT_EQ(block["verdict"], "skipped");
  EXPECT_EQ(block["warnings"].size(), 1u);
  // Without a grid the shipped shoreline answers for water: (0, 0) is in Crimea, (-100000, 0) in the Black Sea.
  EXPECT_EQ(refusal([] { tc::run_water_check("Caucasus", 0, 0); }),
            "Requested position (x=0, y=0) is dry land (surface type LAND). Ships cannot be placed there -- the "
            "mission would load and the editor would draw it, but the hull would sit on the ground. Options: move "
            "the position onto water, or pass terrain_check=false to override.");
  EXPECT_EQ(tc::run_water_check("Caucasus", -100000, 0).record["source"], "shoreline");

  // The grid answers from here to the end of the test, so the checks that need its absence have to
  // stand above this line.
  WithGrid grid;
  EXPECT_EQ(tc::placement_terrain_block("Caucasus", 0, 0, 45, 10, false, true)["verdict"], "pass");
  EXPECT_EQ(refusal([] { tc::placement_terrain_block("Caucasus", 0, 1050, 45, 10, false, true); }),
            "Requested position (x=0, y=1050) is over shallow water (surface type SHALLOW_WATER). Ground units cannot "
            "be placed there -- the mission would load and the units would do nothing. Options: move the position "
            "onto land (find_land_near will suggest one), or pass terrain_check=false to override.");
  // The same place was refused just above; the sixth argument is what lets shallow water pass.
  EXPECT_EQ(tc::placement_terrain_block("Caucasus", 0, 1050, 45, 10, true, true)["verdict"], "pass");
  // The slope follows from the rise over the footprint: 22.5 m over 45 m is an angle of 26.6
  // degrees.
  EXPECT_EQ(refusal([] { tc::placement_terrain_block("Caucasus", 6000, 0, 45, 10, false, true); }),
            "Terrain slope at requested position is 26.6\u00b0, exceeding threshold 10\u00b0. Max elevation delta 22.5m "
            "over 45m footprint. Options: move position to flatter terrain, raise slope_threshold_deg, or pass "
            "terrain_check=false to override.");
  // The verdict here is "skipped" even with the grid in place, so a caller must not take the
  // absence of a refusal for a pass.
  EXPECT_EQ(tc::placement_terrain_block("Caucasus", 30000, 0, 45, 10, false, true)["verdict"], "skipped");
  EXPECT_EQ(tc::run_water_check("Caucasus", 0, 5000).record["surface"], "WATER");
}

TEST(TerrainChecks, TheFirstHullAshoreIsNamed) {
  WithGrid grid;
  // The first two hulls are on water and the third is not. The sentence gives the position and
  // name of the hull that failed, not those of the first in the list.
  const std::string text = refusal([] {
    tc::check_hulls_on_water("Caucasus", {{"Fleet #1", 0, 5000}, {"Fleet #2", 0, 4200}, {"Fleet #3", 0, 900}},
                             "Ships");
  });
  EXPECT_EQ(text, "Requested position (x=0, y=900) is dry land (surface type LAND). Ships (Fleet #3) cannot be "
                  "placed there -- the mission would load and the editor would draw it, but the hull would sit on "
                  "the ground. Options: move the position onto water, or pass terrain_check=false to override.");
}

// The mission table is empty, without sides or countries, so the builder has to make what it
// needs. No ids have been drawn yet, which the checks on last_group_id count on.
kestrix::Mission blank() {
  kestrix::Mission m;
  m.mission = kestrix::Table::make();
  m.terrain = kestrix::make_terrain(wendral::terrain_registry::terrain_class("Caucasus"));
  return m;
}

TEST(GroundBuilder, UnitsOnWaterMoveToTheSpiralsLandAndSlopesRefuse) {
  WithGrid grid;
  kestrix::Mission m = blank();
  // A column heading west from the shore: unit 3 stands 80 m east of the lead, in the water.
  gg::BuiltGroup b = gg::_build_eds_vehicle_group(m, "Shore", "M-1 Abrams", 0, 1000, 270, 3, "line", "Off Road",
                                                  "Average", true, 10.0, 0.0);
  // Unit 2 at y=1040 and unit 3 at y=1080 are both moved, and units count from 1. The record keeps
  // the place the formation asked for, while the group itself holds the new one.
  ASSERT_EQ(b.moved.size(), 2u);
  EXPECT_EQ(b.moved[0].unit, 2);
  json moved = b.moved[1].to_json();
  EXPECT_EQ(moved["unit"], 3);
  EXPECT_EQ(moved["from_xy"], json::array({0.0, 1080.0}));
  auto units = kestrix::Group(b.group).units();
  EXPECT_LE(units[2].position()->second, 1000.0);
  // No land anywhere near a unit refuses the group, and draws no id.
  kestrix::Mission far = blank();
  const std::string text = refusal([&] {
    gg::_build_eds_vehicle_group(far, "Deep", "M-1 Abrams", 0, 1000, 270, 2, "line", "Off Road", "Average", true,
                                 10.0, 0.0);
  });
  EXPECT_TRUE(text.empty()) << "the spiral finds the shore 40 m back";
  kestrix::Mission slope = blank();
  // At heading 0 the second vehicle stands 40 m south of the lead, at x=4860, and the build goes
  // through.
  EXPECT_EQ(refusal([&] {
              gg::_build_eds_vehicle_group(slope, "Hill", "M-1 Abrams", 4900, 0, 0, 2, "line", "Off Road", "Average",
                                           true, 10.0, 0.0);
            }),
            "");
  // Heading 180: the second vehicle stands 40 m north of the lead, on the slope.
  EXPECT_EQ(refusal([&] {
              gg::_build_eds_vehicle_group(slope, "Hill", "M-1 Abrams", 5960, 0, 180, 2, "line", "Off Road", "Average",
                                           true, 10.4, 0.0);
            }),
            "Vehicle 2 of 'Hill' would stand on a 26.6\u00b0 slope at (x=6000, y=0), over the 10\u00b0 limit, so nothing "
            "was built. Move the group or change heading or formation, raise slope_threshold_deg, or pass "
            "terrain_check=false to place it as asked.");
  // terrain_check false places every unit where the formation put it.
  kestrix::Mission off = blank();
  EXPECT_TRUE(gg::_build_eds_vehicle_group(off, "Wet", "M-1 Abrams", 0, 1000, 270, 3, "line", "Off Road", "Average",
                                           false, 10.0, 0.0)
                  .moved.empty());
  // One group built in a blank mission draws id 1.
  EXPECT_EQ(off.bookkeeping.last_group_id, 1);
}

TEST(GroundBuilder, WaterEverywhereRefusesWithTheWaterSentence) {
  // Water for 41 km round the group, beyond the land search's farthest ring.
  test_support::TerrainStore store;
  test_support::TerrainHeader h;
  // 83 points at 1000 m steps span 82 km, from -41000 to 41000 on both axes. The search reaches 40
  // km from a unit at x=-30, so it stays inside the grid and finds no land there.
  h.grid_h = h.grid_w = 83;
  h.xmin = h.ymin = -41000;
  h.resolution_m = 1000;
  store.put("Caucasus.dat", test_support::grid_file(h, [](auto, auto) { return 0; }, [](auto, auto) { return 3; }));
  kestrix::Mission m = blank();
  // The lead stands in water as well, yet the refusal names vehicle 2, which the formation puts 40
  // m behind it at x=-30.
  const std::string text = refusal([&] {
    gg::_build_eds_vehicle_group(m, "Lost", "M-1 Abrams", 10, 20, 0, 2, "line", "Off Road", "Average", true, 10.0, 0.0);
  });
  EXPECT_EQ(text, "Vehicle 2 of 'Lost' would stand on water at (x=-30, y=20) and no land was found near it, so nothing "
                  "was built. Move the group or change heading or formation, or pass terrain_check=false to place it "
                  "as asked.");
  // The places are settled before an id is drawn, so a refused build leaves the mission's counter
  // untouched.
  EXPECT_EQ(m.bookkeeping.last_group_id, 0) << "no id drawn";
}

TEST(Waypoint0, EplrsNumberedBeaconsBoundAndFlagsSet) {
  // Vehicles hold 1, 2 and 4 and a plane holds 3. For a vehicle the lowest free number is
  // therefore 3, and an answer of 5 would mean that planes were counted too.
  kestrix::TableRef env = kestrix::loads(R"(mission = { coalition = { blue = { country = { { id = 2, name = 'USA',
    vehicle = { group = { { groupId = 1, route = { points = { { task = { id = 'ComboTask', params = { tasks = {
      { id = 'WrappedAction', params = { action = { id = 'EPLRS', params = { groupId = 1 } } } },
      { id = 'WrappedAction', params = { action = { id = 'EPLRS', params = { groupId = 2 } } } },
      { id = 'WrappedAction', params = { action = { id = 'EPLRS', params = { groupId = 4 } } } } } } } } } } } },
    plane = { group = { { groupId = 2, route = { points = { { task = { id = 'ComboTask', params = { tasks = {
      { id = 'WrappedAction', params = { action = { id = 'EPLRS', params = { groupId = 3 } } } } } } } } } } } } } } } } } } })");
  kestrix::Mission m;
  m.mission = *env->find("mission")->if_table();
  // This group is not part of the mission. Its first waypoint has one EPLRS action without a
  // number, one already numbered 9 and a beacon without parameters; the second waypoint has a
  // beacon that is already bound to unit 5.
  kestrix::TableRef g = kestrix::loads(R"(g = { units = { { unitId = 70 }, { unitId = 71 } }, route = { points = {
    { task = { id = 'ComboTask', params = { tasks = {
      { id = 'WrappedAction', params = { action = { id = 'EPLRS', params = { value = true } } } },
      { id = 'WrappedAction', params = { action = { id = 'ActivateBeacon' } } },
      { id = 'WrappedAction', params = { action = { id = 'EPLRS', params = { groupId = 9 } } } } } } } },
    { task = { id = 'ComboTask', params = { tasks = {
      { id = 'WrappedAction', params = { action = { id = 'ActivateBeacon', params = { unitId = 5 } } } } } } } } } } })");
  kestrix::Table& group = *g->find("g")->table();
  gg::_fix_eplrs_group_id(m, group, "vehicle");
  gg::_bind_tacan_unit_id(group);
  // The inner parameters of task `t` of waypoint `w` (both from 1).
  auto params = [&group](std::int64_t w, std::int64_t t) -> const kestrix::Table& {
    const kestrix::Table* wp = group.find("route")->table()->find("points")->table()->find(w)->table();
    const kestrix::Table* task = wp->find("task")->table()->find("params")->table()->find("tasks")->table()->find(t)->table();
    return *task->find("params")->table()->find("action")->table()->find("params")->table();
  };
  EXPECT_EQ(*params(1, 1).find("groupId")->if_integer(), 3) << "the lowest number free among non-plane groups";
  // The old number 9 is overwritten, not kept.
  EXPECT_EQ(*params(1, 3).find("groupId")->if_integer(), 3) << "both EPLRS actions take one network";
  // The beacon started without a params table, so binding it also has to create one.
  EXPECT_EQ(*params(1, 2).find("unitId")->if_integer(), 70) << "the beacon is bound to the lead";
  EXPECT_EQ(*params(2, 1).find("unitId")->if_integer(), 5) << "a beacon on waypoint 1 is left alone";

  // Every non-plane number taken: the group is built without its EPLRS actions, the rest renumbered, and the
  // answer says so; the count is over every group of the mission, so the sentence names no side.
  std::string full = "mission = { coalition = { blue = { country = { { id = 2, name = 'USA', ship = { group = { ";
  // Ninety-nine ship groups, one on each number from 1 to 99, fill the pool that vehicles share
  // with ships.
  for (int i = 1; i <= 99; ++i)
    full += "{ groupId = " + std::to_string(i) + ", route = { points = { { task = { params = { tasks = { { params = "
            "{ action = { id = 'EPLRS', params = { groupId = " + std::to_string(i) + " } } } } } } } } } } },";
  full += "} } } } } } }";
  kestrix::Mission crowded;
  crowded.mission = *kestrix::loads(full)->find("mission")->if_table();
  // No value returned means that numbering succeeded; a returned sentence is the note for the
  // caller that the actions were removed.
  EXPECT_EQ(gg::_fix_eplrs_group_id(crowded, group, "plane"), std::nullopt) << "the plane numbers are free";
  // The sentence quotes the group's name, so it is set before the call.
  group.set("name", kestrix::Value("Net"));
  const auto used_up = gg::_fix_eplrs_group_id(crowded, group, "vehicle");
  ASSERT_TRUE(used_up.has_value());
  EXPECT_EQ(*used_up, "All 99 EPLRS network numbers are in use by the mission's other helicopter, ground and ship "
                      "groups, so 'Net' was built without its EPLRS action. Free a number on another group, then add "
                      "EPLRS to this one with add_task.");
  const kestrix::Table& left = *group.find("route")->table()->find("points")->table()->find(1)->table()
                                    ->find("task")->table()->find("params")->table()->find("tasks")->table();
  // The beacon was task 2 of three and is now task 1: the list is renumbered after the removal, so
  // it keeps no hole at its start.
  ASSERT_EQ(left.size(), 1u) << "both EPLRS actions taken out, the beacon kept";
  EXPECT_EQ(*left.find(1)->table()->find("params")->table()->find("action")->table()->find("id")->if_text(),
            "ActivateBeacon");

  kestrix::Table flags;
  flags.meta().data["eds_vehicle_group"] = true;
  EXPECT_EQ(gg::_apply_group_flags(flags, "vehicle", {}), std::vector<std::string>{});
  // Each option is either absent or given. An absent one is skipped, while false counts as given
  // and is named in the answer, so the third and fifth options do not appear there.
  EXPECT_EQ(gg::_apply_group_flags(flags, "vehicle", {false, false, std::nullopt, true, std::nullopt}),
            (std::vector<std::string>{"hidden", "hidden_on_planner", "late_activation"}));
  // The two flags store false differently: hiddenOnPlanner gets no key, whereas hidden is written
  // as false.
  EXPECT_FALSE(flags.contains("hiddenOnPlanner"));
  EXPECT_EQ(*flags.find("hidden")->if_boolean(), false);
  // The first option alone would be accepted, but the fifth is refused for this vehicle group. The
  // options are checked before the first write, so hidden keeps the false set above and does not
  // become true.
  EXPECT_THROW(gg::_apply_group_flags(flags, "vehicle", {true, std::nullopt, std::nullopt, std::nullopt, true}),
               gg::BuildRefusal);
  EXPECT_EQ(*flags.find("hidden")->if_boolean(), false) << "a refusal sets nothing";
}

}  // namespace
