// The placement checks: slope, water under ground units, dry land under hulls, structures under units and
// footprints, and the terrain block.
#include <gtest/gtest.h>

#include <cmath>

#include "packs.h"
#include "wendral/terrain/placement_checks.h"

namespace {

using namespace terrain_test;
using test_support::PlacedStructure;
namespace td = wendral::terrain_data;
using json = nlohmann::ordered_json;

using MapValue = std::function<int(double x, double y)>;

// A 20 x 20 grid of res-metre cells from the origin, valued by each cell centre's map x and y.
struct Map {
  // Holds the pack files that the checks read, so a Map has to stay alive for as long as a test
  // calls them. The checks are given just the map's name.
  TerrainStore store;
  // Kept after the grid is written so that the scenery and structures files are made from the same
  // header and describe the same cells.
  TerrainHeader h;
  // Cell centres lie on multiples of the resolution, starting at 0: with 100 m cells, index 5 is
  // at 500 and the last centre, index 19, at 1900. The value functions can therefore compare
  // coordinates for exact equality.
  explicit Map(const MapValue& elev, const MapValue& surf, std::uint16_t res = 100) : h(header(20, 20, 0, 0, res)) {
    store.put("Caucasus.dat",
              test_support::grid_file(
                  h, [&](std::uint32_t ix, std::uint32_t iy) { return elev(ix * double(res), iy * double(res)); },
                  [&](std::uint32_t ix, std::uint32_t iy) { return surf(ix * double(res), iy * double(res)); }));
  }
  // Written by a separate call, so a test can also run without scenery counts.
  void scenery(const MapValue& count) const {
    store.put("Caucasus_scenery.dat", test_support::scenery_file(h, [&](std::uint32_t ix, std::uint32_t iy) {
                return count(ix * double(h.resolution_m), iy * double(h.resolution_m));
              }));
  }
  void structures(std::vector<PlacedStructure> placed) const {
    test_support::StructuresSpec s;
    s.nbx = s.nby = 20;
    // A structure refers to its type by index: 0 is a shed that reaches 12 m from its centre, 1 a
    // tower whose size is NAN, meaning not measured.
    s.types = {{12.0f, "shed"}, {NAN, "tower"}};
    s.structures = std::move(placed);
    store.put("Caucasus_structures.dat", test_support::structures_file(h, s));
  }
};

MapValue flat(int e = 100) {
  // The height is captured by value because the returned function outlives this call.
  return [e](double, double) { return e; };
}
MapValue land() {
  return [](double, double) { return 1; };
}
// Water from y 1500 east, shallow water in the column at y 1400, a road along x 1000, an unknown code at (500, 500).
MapValue coast() {
  // The order of the tests decides where areas cross: the road along x 1000 stops short of the
  // shallows, because y 1400 and the water are tested before it. Codes are 1 land, 2 shallow
  // water, 3 water and 4 road.
  return [](double x, double y) { return y >= 1500 ? 3 : y == 1400 ? 2 : x == 1000 ? 4 : x == 500 && y == 500 ? 9 : 1; };
}

TEST(CheckSlope, TheLargestPerimeterDifferenceGivesTheSlope) {
  Map level(flat(), land());
  json rec = td::check_slope("Caucasus", 1000, 1000, 45);
  EXPECT_EQ(rec["verdict"], "pass");
  EXPECT_EQ(rec["slope_deg"], 0.0);
  EXPECT_EQ(rec["center_elevation_m"], 100.0);
  EXPECT_EQ(rec["center_surface_name"], "LAND");
  // Eight samples, 45 degrees apart starting from north, so index 2 is bearing 90 and index 4 is
  // bearing 180.
  EXPECT_EQ(rec["samples"].size(), 8u);
  EXPECT_EQ(rec["samples"][2], json({{"bearing_deg", 90}, {"elevation_m", 100.0}, {"delta_from_center_m", 0.0}}));
  EXPECT_EQ(rec["warnings"], json::array());
  std::vector<std::string> keys;
  for (auto& [k, v] : rec.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"verdict", "slope_deg", "max_delta_m", "center_elevation_m",
                                            "center_surface_type", "center_surface_name", "footprint_m",
                                            "threshold_deg", "samples", "warnings"}));
  // Zero and negative footprints are refused. The message prints the number as a real, so -5 reads
  // -5.0.
  EXPECT_EQ(thrown([] { td::check_slope("Caucasus", 1000, 1000, 0.0); }), "footprint_m must be > 0, got 0.0");
  EXPECT_EQ(thrown([] { td::check_slope("Caucasus", 1000, 1000, -5); }), "footprint_m must be > 0, got -5.0");
}

TEST(CheckSlope, FortyFiveDegreesPassesFortyFiveAndTenPointZeroZeroFourFailsTen) {
  {
    // The ground rises one metre per metre north. Samples are taken a full footprint away from the
    // centre, so the northern one is 50 m higher and the slope is atan(50 / 50) = 45 degrees.
    // Equal to the threshold still passes. The inner block ends this map before the next grid is
    // written.
    Map steep([](double x, double) { return int(x); }, land(), 50);
    json rec = td::check_slope("Caucasus", 500, 500, 50, 45);
    EXPECT_EQ(rec["slope_deg"], 45.0);
    EXPECT_EQ(rec["max_delta_m"], 50.0);
    EXPECT_EQ(rec["verdict"], "pass");
  }
  // 1764 m a row of 10 km: a slope of 10.0036 degrees.
  TerrainStore store;
  // The two rows around the point are 10 km apart, so the height is interpolated: 1764 * 50 /
  // 10000 = 8.82 m of rise over 50 m, a slope barely above 10 degrees.
  store.put("Caucasus.dat", test_support::grid_file(header(3, 3, 0, 0, 10000),
                                                    [](std::uint32_t ix, auto) { return 1764 * int(ix); },
                                                    [](auto, auto) { return 1; }));
  json rec = td::check_slope("Caucasus", 10000, 10000, 50, 10);
  // The reported slope is rounded but the verdict is not taken from it: the record shows 10.0 and
  // still fails a threshold of 10. This is why the refusal can say that 10.0 exceeds 10.
  EXPECT_EQ(rec["slope_deg"], 10.0);
  EXPECT_EQ(rec["verdict"], "fail");
  const std::string text = "Terrain slope at requested position is 10.0\u00b0, exceeding threshold 10\u00b0. Max "
                           "elevation delta 8.8m over 50m footprint. ";
  EXPECT_EQ(thrown([] { td::run_pack_check("Caucasus", 10000, 10000, 50, 10); }),
            text + "Options: move position to flatter terrain, raise slope_threshold_deg, or pass "
                   "terrain_check=false to override.");
  // With the last argument false the sentence leaves out the advice to change slope_threshold_deg
  // or terrain_check, for callers that do not offer those arguments.
  EXPECT_EQ(thrown([] { td::run_pack_check("Caucasus", 10000, 10000, 50, 10, false, "Ground units", false); }),
            text + "Move the position to flatter terrain.");
  EXPECT_EQ(td::run_pack_check("Caucasus", 10000, 10000, 50, 10.01).record["verdict"], "pass");
}

TEST(CheckSlope, PointsOffTheGridAreMeasuredLevelOrSkipTheCheck) {
  Map hill([](double x, double) { return x >= 100 ? 200 : 100; }, land());
  // The southern sample falls at x = 36 - 50 = -14, outside the grid. It counts as level with the
  // centre and is named in a warning, while the other bearings are still measured.
  json rec = td::check_slope("Caucasus", 36, 500, 50);
  // The elevation is compared with itself, so only the bearing and the zero difference are pinned.
  EXPECT_EQ(rec["samples"][4], json({{"bearing_deg", 180}, {"elevation_m", rec["samples"][4]["elevation_m"]},
                                     {"delta_from_center_m", 0.0}}));
  EXPECT_EQ(rec["warnings"], json({"Perimeter point at bearing 180deg (x=-14, y=500) is outside the terrain data "
                                   "grid -- slope at this bearing could not be measured."}));
  // Half a metre outside is still taken as the edge row, whose height is 100; two metres outside
  // is not.
  EXPECT_EQ(td::check_slope("Caucasus", -0.5, 500, 10)["center_elevation_m"], 100.0) << "moved onto the edge";
  EXPECT_THROW(td::check_slope("Caucasus", -2, 500, 10), td::OutOfGridError);
  // check_slope throws for the same point, while run_pack_check turns that into a null record and
  // a warning, so a placement off the grid is not refused by this check.
  td::CheckOutcome off = td::run_pack_check("Caucasus", -2, 500, 10);
  EXPECT_TRUE(off.record.is_null());
  EXPECT_EQ(off.warnings,
            std::vector<std::string>{"Position (x=-2, y=500) is outside the Caucasus terrain data grid; slope check "
                                     "skipped."});
}

TEST(GroundOnWater, RefusedUnlessTheTypeMayBeThere) {
  Map map(flat(), coast());
  const std::string tail = " Ground units cannot be placed there -- the mission would load and the units would do "
                           "nothing. Options: move the position onto land (find_land_near will suggest one)";
  // Two endings are tested: the full one here offers terrain_check=false, while the call with the
  // last argument false stops after find_land_near. The noun in the sentence also comes from the
  // caller.
  EXPECT_EQ(thrown([] { td::run_pack_check("Caucasus", 600, 1600, 30); }),
            "Requested position (x=600, y=1600) is over open water (surface type WATER)." + tail +
                ", or pass terrain_check=false to override.");
  EXPECT_EQ(thrown([] { td::run_pack_check("Caucasus", 600, 1400, 30, 10, false, "Aircraft", false); }),
            "Requested position (x=600, y=1400) is over shallow water (surface type SHALLOW_WATER). Aircraft cannot "
            "be placed there -- the mission would load and the units would do nothing. Options: move the position "
            "onto land (find_land_near will suggest one).");
  // The sixth argument says the type may be in water. The check then passes with a null slope,
  // since no verdict on the ground is given there.
  td::CheckOutcome swims = td::run_pack_check("Caucasus", 600, 1600, 30, 10, true);
  EXPECT_EQ(swims.record["verdict"], "pass");
  EXPECT_TRUE(swims.record["slope_deg"].is_null());
  EXPECT_EQ(swims.record["warnings"],
            json({"Position (x=600, y=1600) is water, and this type may be there: DCS lets it swim or float. No slope "
                  "verdict -- the surface is water. Whether it can MOVE from here is the sim's answer, not ours."}));
  // Shallow water brings two warnings, the general one about the centre's surface and then the one
  // for a type that may be there; open water brings only the second.
  json shallow = td::run_pack_check("Caucasus", 600, 1400, 30, 10, true).record["warnings"];
  ASSERT_EQ(shallow.size(), 2u);
  EXPECT_EQ(shallow[0], "Center position (x=600, y=1400) is over shallow water (surface type SHALLOW_WATER).");
  EXPECT_EQ(shallow[1].get<std::string>().substr(0, 42), "Position (x=600, y=1400) is shallow water,");
}

TEST(ShipsOnLand, EveryHullIsCheckedAndTheFirstAshoreIsNamed) {
  Map map(flat(), coast());
  const std::string tail = " cannot be placed there -- the mission would load and the editor would draw it, but the "
                           "hull would sit on the ground. Options: move the position onto water, or pass "
                           "terrain_check=false to override.";
  // For a hull, surfaces other than water and shallow water count as dry land. That includes the
  // road here and, below, a code the program has no name for.
  EXPECT_EQ(thrown([] { td::run_water_check("Caucasus", 1000, 300); }),
            "Requested position (x=1000, y=300) is dry land (surface type ROAD). Ships" + tail);
  EXPECT_EQ(thrown([] { td::run_water_check("Caucasus", 500, 500); }),
            "Requested position (x=500, y=500) is dry land (surface type UNKNOWN_9). Ships" + tail);
  // The rule is the reverse of that for ground units: shallow water is refused for them but
  // carries a ship without a warning.
  td::CheckOutcome shallow = td::run_water_check("Caucasus", 300, 1400);
  EXPECT_EQ(shallow.record, json({{"verdict", "pass"}, {"surface", "SHALLOW_WATER"}, {"warnings", json::array()}}));
  EXPECT_EQ(thrown([] {
              // The first hull is afloat, the second ashore and the third off the grid. The
              // refusal names the second alone, so a hull that cannot be checked does not hide one
              // that stands on land.
              td::check_hulls_on_water("Caucasus", {{"Fleet #1", 300, 1600}, {"Fleet #2", 300, 1200}, {"Fleet #3", -50, 0}});
            }),
            "Requested position (x=300, y=1200) is dry land (surface type LAND). Ships (Fleet #2)" + tail);
  // A and C share one point off the grid, and the warning about it is given once. The record comes
  // from B, the hull that could be checked, although it is not the first in the list.
  td::CheckOutcome partly = td::check_hulls_on_water("Caucasus", {{"A", -500, 1600}, {"B", 300, 1700}, {"C", -500, 1600}});
  EXPECT_EQ(partly.record["surface"], "WATER");
  EXPECT_EQ(partly.warnings, std::vector<std::string>{"Position (x=-500, y=1600) is outside the Caucasus terrain data "
                                                      "grid; water check skipped."});
  // With no hulls nothing was checked: the record is null, not a pass.
  td::CheckOutcome none = td::check_hulls_on_water("Caucasus", {});
  EXPECT_TRUE(none.record.is_null());
  EXPECT_TRUE(none.warnings.empty());
}

TEST(NoTerrain, ChecksAreSkippedWithTheMissingPackSentence) {
  TerrainStore empty;
  // Taken from the function itself, so this test does not pin the wording, only that the checks
  // pass the same sentence on.
  const std::string missing = *td::terrain_data_message("Caucasus");
  EXPECT_EQ(td::placement_terrain_block("Caucasus", 0, 0, 45, 10),
            json({{"verdict", "skipped"}, {"slope_deg", nullptr}, {"center_surface_name", nullptr},
                  {"scenery", nullptr}, {"warnings", {missing}}}));
  // Two hulls over a missing pack still give a single warning.
  td::CheckOutcome hulls = td::check_hulls_on_water("Caucasus", {{"A", 0, 0}, {"B", 10, 10}});
  EXPECT_TRUE(hulls.record.is_null());
  EXPECT_EQ(hulls.warnings, std::vector<std::string>{missing});
  // Null means that the structures could not be looked up; an empty list would mean that none was
  // found near the units. No warning is added for it here.
  auto [structures, warnings] = td::unit_structures("Caucasus", {{"A", 0, 0}});
  EXPECT_TRUE(structures.is_null());
  EXPECT_TRUE(warnings.empty());
  // A damaged grid file still skips, and says which file and why.
  empty.put("Caucasus.dat", "DCSTERRAIN");
  // The ten bytes are too few for a header. The failed read becomes a warning in a skipped block
  // and does not reach the caller as an exception; the water check below does the same with its
  // own ending.
  EXPECT_EQ(td::placement_terrain_block("Caucasus", 0, 0, 45, 10)["warnings"],
            json({"The Caucasus terrain data grid could not be read (File too short for header: " +
                  (empty.path() / "Caucasus.dat").string() + "); slope check skipped."}));
  EXPECT_EQ(td::run_water_check("Caucasus", 0, 0).warnings,
            std::vector<std::string>{"The Caucasus terrain data grid could not be read (File too short for header: " +
                                     (empty.path() / "Caucasus.dat").string() + "); water check skipped."});
}

TEST(TerrainBlock, FlatLandPassesAndAPointOffTheGridSkips) {
  Map map(flat(), coast());
  map.scenery([](double, double) { return 0; });
  json block = td::placement_terrain_block("Caucasus", 700, 700, 45, 10);
  std::vector<std::string> keys;
  for (auto& [k, v] : block.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"verdict", "slope_deg", "center_surface_name", "scenery", "warnings"}));
  EXPECT_EQ(block["verdict"], "pass");
  EXPECT_EQ(block["slope_deg"], 0.0);
  EXPECT_EQ(block["center_surface_name"], "LAND");
  // With 100 m cells a footprint of 45 m takes in no neighbouring centre, so just the cell under
  // the point is counted.
  EXPECT_EQ(block["scenery"]["cells_sampled"], 1);
  // The last column is at y 1900, so 4000 is well outside. The scenery is null along with the
  // slope.
  json off = td::placement_terrain_block("Caucasus", 700, 4000, 45, 10);
  EXPECT_EQ(off["verdict"], "skipped");
  EXPECT_TRUE(off["scenery"].is_null());
  EXPECT_EQ(off["warnings"], json({"Position (x=700, y=4000) is outside the Caucasus terrain data grid; slope check "
                                   "skipped."}));
  // The last argument lets the type be in water. Without it the same point makes the block throw,
  // as the final check shows: a refusal is not turned into a skipped verdict.
  json wet = td::placement_terrain_block("Caucasus", 700, 1700, 45, 10, true);
  EXPECT_EQ(wet["center_surface_name"], "WATER");
  EXPECT_TRUE(wet["slope_deg"].is_null());
  EXPECT_THROW(td::placement_terrain_block("Caucasus", 700, 1700, 45, 10), td::TerrainValueError);
}

TEST(FootprintSurvey, CellsWithinTheFootprintAreCounted) {
  Map map(flat(), land());
  map.scenery([](double x, double y) { return x == 1100 && y == 1100 ? 2 : 0; });
  struct Case {
    double footprint;
    int radius, sampled;
  };
  // The footprint is used as a radius. radius_cells is footprint / 100 rounded up, and cells whose
  // centres lie within the footprint are counted: 327 m gives 4 and, within 3.27 cells, 37
  // centres. A negative footprint is measured as 0.
  for (const Case& c : {Case{0, 0, 1}, {30, 1, 1}, {50, 1, 1}, {100, 1, 5}, {150, 2, 9}, {200, 2, 13}, {327, 4, 37},
                        {515, 6, 89}, {-5, 0, 1}}) {
    json s = td::scenery_footprint_survey("Caucasus", 1000, 1000, c.footprint);
    EXPECT_EQ(s["radius_cells"], c.radius) << c.footprint;
    EXPECT_EQ(s["cells_sampled"], c.sampled) << c.footprint;
  }
  // The one occupied cell is diagonal to the centre, 141.4 m away, so 150 m reaches it. At 100 m
  // it is out of reach and the nearest distance is null.
  EXPECT_EQ(td::scenery_footprint_survey("Caucasus", 1000, 1000, 150),
            json({{"center_cell_structures", 0}, {"structures_in_footprint", 2}, {"occupied_cells", 1},
                  {"cells_sampled", 9}, {"nearest_structure_m", 141.4}, {"footprint_m", 150.0}, {"radius_cells", 2}}));
  // The footprint is reported as it was given, although the survey measured it as 0.
  EXPECT_EQ(td::scenery_footprint_survey("Caucasus", 1000, 1000, -5)["footprint_m"], -5.0);
  EXPECT_TRUE(td::scenery_footprint_survey("Caucasus", 1000, 1000, 100)["nearest_structure_m"].is_null());
  // On the first row the three cells at x -100 do not exist, leaving 6 of the 9.
  EXPECT_EQ(td::scenery_footprint_survey("Caucasus", 0, 1000, 150)["cells_sampled"], 6) << "first row";
  EXPECT_TRUE(td::scenery_footprint_survey("Caucasus", -50, 1000, 150).is_null());
}

TEST(ObstructionWarnings, OnlyTheCentreCellDecidesAndTheFootprintAddsFigures) {
  Map map(flat(), land());
  map.scenery([](double x, double y) {
    // The first match decides the count. Around (1000, 1000) the cells hold 3, 4 and 3, which
    // gives the 10 structures in 3 cells of the wider survey.
    if (x == 1000 && y == 1000) return 3;
    if (x == 1100 && y == 1000) return 4;
    if (x == 1000 && y == 900) return 3;
    if (x == 500 && y == 500) return 5;
    return x == 300 ? 9 : 0;
  });
  const std::string light = "Position (x=1000, y=1000) has 3 map structure(s) within 100 m -- typically a hangar, "
                            "shelter or adjacent building. This is normal at airfields and is often exactly where a "
                            "unit belongs; it is reported so the choice is yours, not because anything is wrong.";
  const std::string remedy = " To move it, use find_clear_spot; to remove the scenery at mission start instead, use "
                             "clear_scene_objects_in_zone.";
  // A footprint of 30 m covers the centre cell alone, so no figures for the whole footprint are
  // added.
  EXPECT_EQ(td::_scenery_obstruction_warnings("Caucasus", 1000, 1000, 30), std::vector<std::string>{light + remedy});
  EXPECT_EQ(td::_scenery_obstruction_warnings("Caucasus", 1000, 1000, 150),
            std::vector<std::string>{light + " Across the whole 150 m footprint there are 10 map structures in 3 cells." +
                                     remedy});
  // Three structures in the centre cell give the mild wording and five the built-up one.
  EXPECT_EQ(td::_scenery_obstruction_warnings("Caucasus", 500, 500, 30),
            std::vector<std::string>{"Position (x=500, y=500) is in a built-up area (5 map structures within 100 m). "
                                     "Ground units here will be among buildings, and vehicles may struggle to manoeuvre "
                                     "or find line of sight." + remedy});
  // The row at x 300 has 9 structures in each cell and lies 100 m away, well within 500 m, but the
  // centre cell is empty and so nothing is said.
  EXPECT_TRUE(td::_scenery_obstruction_warnings("Caucasus", 400, 800, 500).empty()) << "clear centre, heavy row";
  auto noted = td::_scenery_obstruction_warnings("Caucasus", 1000, 1000, 30, true);
  EXPECT_EQ(noted, std::vector<std::string>{light + remedy + " " + std::string(td::OLDER_PACK_NOTE)});
}

TEST(UnitStructures, FlaggedUnitsAreListedInOrderWithOneWarning) {
  Map map(flat(), land());
  // Each entry is x, y and the index of a type: the shed at (300, 300) and the tower at (800,
  // 800).
  map.structures({{300, 300, 0}, {800, 800, 1}});
  auto [none, quiet] = td::unit_structures("Caucasus", {{"A", 1000, 1000}});
  // An empty list and not null: the structures were looked up and none was near.
  EXPECT_EQ(none, json::array());
  EXPECT_TRUE(quiet.empty());
  auto [entries, warnings] =
      td::unit_structures("Caucasus", {{"A", 312.46, 300}, {"B", 1000, 1000}, {"C", 300, 313.46}, {"D", 800, 815}});
  // A is 12.46 m and C 13.46 m from a shed that reaches 12 m. Both are listed, so the test allows
  // some distance beyond the reach. The tower has no measured reach, which becomes null.
  EXPECT_EQ(entries, json({{{"unit", "A"}, {"type", "shed"}, {"distance_m", 12.5}, {"reach_m", 12.0}},
                           {{"unit", "C"}, {"type", "shed"}, {"distance_m", 13.5}, {"reach_m", 12.0}},
                           {{"unit", "D"}, {"type", "tower"}, {"distance_m", 15.0}, {"reach_m", nullptr}}}));
  // The sentence rounds the distance already rounded to a tenth, with halves going to the even
  // number: 12.46 becomes 12.5 and then 12, while 13.46 becomes 13.5 and then 14, though 13.46
  // itself is nearer to 13.
  EXPECT_EQ(warnings,
            std::vector<std::string>{
                "3 of 4 units stand in, against or on a map structure: A (12 m from a shed, which reaches about 12 m "
                "from its centre), C (14 m from a shed, which reaches about 12 m from its centre), D (15 m from a "
                "tower, whose size was not measured). ED's own missions often place units inside shelters and "
                "revetments like this on purpose; it is reported so the choice is yours. To move them, use "
                "find_clear_spot; to remove the scenery at mission start instead, use clear_scene_objects_in_zone."});
  auto [one, single] = td::unit_structures("Caucasus", {{"Solo", 305, 300}});
  EXPECT_EQ(single[0].substr(0, 56), "1 of 1 units stand in, against or on a map structure: So");
}

TEST(PerUnitStructures, TheStructuresFileReplacesTheCentreCellWarning) {
  Map map(flat(), land());
  map.scenery([](double x, double y) { return x == 300 && y == 300 ? 2 : 0; });
  // Without a structures file: the centre-cell warning carries the older-pack note; structures stay null.
  json older = td::placement_terrain_block("Caucasus", 300, 300, 45, 10, false, true);
  ASSERT_EQ(older["warnings"].size(), 1u);
  const std::string note(td::OLDER_PACK_NOTE);
  const std::string w = older["warnings"][0];
  EXPECT_EQ(w.substr(w.size() - note.size()), note);
  // Without a structures file the field is still added, as null, and the warnings are left as they
  // were.
  td::add_unit_structures(older, "Caucasus", {{"A", 300, 300}});
  EXPECT_TRUE(older["structures"].is_null());
  EXPECT_EQ(older["warnings"].size(), 1u);
  json plain = td::placement_terrain_block("Caucasus", 300, 300, 45, 10);
  EXPECT_EQ(plain["warnings"][0].get<std::string>().find("predates"), std::string::npos);
  // With one: no centre-cell warning; the per-unit check completes the block.
  map.structures({{300, 300, 0}});
  // The pack has already been read without the structures file, so the store is restarted for the
  // new file to be seen.
  map.store.restart();
  json block = td::placement_terrain_block("Caucasus", 300, 300, 45, 10, false, true);
  EXPECT_EQ(block["warnings"], json::array());
  // A stands on the shed and is listed with one warning; B is far from it and adds nothing.
  td::add_unit_structures(block, "Caucasus", {{"A", 300, 300}, {"B", 600, 600}});
  EXPECT_EQ(block["structures"].size(), 1u);
  EXPECT_EQ(block["warnings"].size(), 1u);
  std::vector<std::string> keys;
  for (auto& [k, v] : block.items()) keys.push_back(k);
  // The field is appended after those the block already had, which keeps their order in the reply.
  EXPECT_EQ(keys.back(), "structures");
  json null_block;
  // A null block stays null, so the call can be made even where no terrain block was built.
  td::add_unit_structures(null_block, "Caucasus", {{"A", 300, 300}});
  EXPECT_TRUE(null_block.is_null());
}

}  // namespace
