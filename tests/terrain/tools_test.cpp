// The terrain query tools through the server, on a small pack laid on the real Caucasus frame near Kutaisi.
#include <gtest/gtest.h>

#include <numbers>

#include "../write/support.h"
#include "packs.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/tools/terrain/terrain.h"

namespace {

using namespace terrain_test;
using json = nlohmann::ordered_json;
using write_test::Call;
using write_test::Server;
namespace tt = wendral::tools::terrain;

// 40 x 40 cells of 100 m round Kutaisi: land at 100 m, a 400 m ridge over cells (20, 14) to (20, 16), a road along row 10,
// a runway cell at (25, 5), shallow water in column 29 and open water from column 30 east.
class TerrainTools : public ::testing::Test {
 protected:
  TerrainStore store;
  Server server;
  // Positions are built with the terrain instance that the tools' own resolver returns, so the
  // test and the tools share one projection.
  std::shared_ptr<kestrix::Terrain> caucasus = tt::_resolve_terrain_instance("Caucasus");
  std::int32_t xmin = 0, ymin = 0;

  void SetUp() override {
    const kestrix::Point p = kestrix::Point::from_latlng({42.18, 42.48}, caucasus->projection());
    // The projected point is rounded to a whole 100 m and moved back by 20 cells, which puts
    // Kutaisi within 50 m on each axis of the centre of cell (20, 20). For example, 12345.6 rounds
    // to 12300 and gives an origin of 10300.
    xmin = static_cast<std::int32_t>(std::round(p.x / 100) * 100) - 2000;
    ymin = static_cast<std::int32_t>(std::round(p.y / 100) * 100) - 2000;
    store.put("Caucasus.dat",
              test_support::grid_file(
                  header(40, 40, xmin, ymin),
                  [](std::uint32_t ix, std::uint32_t iy) { return ix == 20 && iy >= 14 && iy <= 16 ? 400 : 100; },
                  [](std::uint32_t ix, std::uint32_t iy) {
                    // Water is tested before the road, so row 10 is road in columns 0 to 28 and
                    // water from there on. ix counts rows northward and iy counts columns
                    // eastward.
                    if (iy >= 30) return 3;
                    if (iy == 29) return 2;
                    if (ix == 25 && iy == 5) return 5;
                    return ix == 10 ? 4 : 1;
                  }));
  }
  // The position of cell (ix, iy)'s centre, moved by dx, dy metres.
  json at(double ix, double iy, double dx = 0, double dy = 0) const {
    // The position goes through the inverse projection and the tool projects it back, so distances
    // in the replies are compared with a small tolerance.
    const kestrix::LatLng ll =
        wendral::coords::latlng_of(caucasus->point(xmin + 100 * ix + dx, ymin + 100 * iy + dy));
    return {{"lat", ll.lat}, {"lon", ll.lng}};
  }
  Call call(const std::string& tool, json args) { return server.call(tool, std::move(args)); }
};

// Clients see the tools in the listed order, so the block is checked for sequence and for its
// place after the raw Lua tools, in both modes.
TEST(TerrainToolRegistration, TheTwelveToolsInOrderInEveryMode) {
  const std::vector<std::string> twelve = {"is_water", "is_water_batch", "find_land_near", "find_road_near",
                                           "sample_terrain", "sample_terrain_batch", "terrain_profile", "check_los",
                                           "viewshed", "terrain_stats", "scenery_obstruction", "find_clear_spot"};
  for (bool read_only : {false, true}) {
    wendral::App app = wendral::build_server(read_only);
    json listed = app.server->handle({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}})["result"]["tools"];
    std::vector<std::string> names;
    for (const json& tool : listed) names.push_back(tool["name"]);
    auto first = std::find(names.begin(), names.end(), "is_water");
    ASSERT_NE(first, names.end());
    // Taking twelve names from is_water onward also proves that no other tool is registered
    // between them.
    EXPECT_EQ(std::vector<std::string>(first, first + 12), twelve) << read_only;
    // The tool just before the block depends on the mode: the Lua setter is listed last in its
    // group when writing is allowed, and the getter when it is not.
    EXPECT_EQ(*(first - 1), read_only ? "get_raw_lua" : "set_raw_lua");
    for (const json& tool : listed) {
      const json& props = tool["inputSchema"]["properties"];
      // A tool may leave out the required list altogether, so an empty array stands in for it.
      const json required = tool["inputSchema"].value("required", json::array());
      auto is_required = [&](const char* p) { return std::find(required.begin(), required.end(), p) != required.end(); };
      if (tool["name"] == "check_los") {
        std::vector<std::string> keys;
        for (auto& [k, v] : props.items()) keys.push_back(k);
        // The ordered JSON type keeps the keys as they were inserted, so this pins the order of
        // the parameters and not just their names.
        EXPECT_EQ(keys, (std::vector<std::string>{"observer", "target", "theater", "observer_height_m",
                                                  "observer_height_ref", "target_height_m", "target_height_ref",
                                                  "k_factor", "step_m"}));
        EXPECT_EQ(props["k_factor"]["default"], 4.0 / 3.0);
      }
      // The water query can answer from shipped data without a map name, so its theater is
      // optional; sampling reads a pack's grid and needs to know which one.
      if (tool["name"] == "is_water") {
        EXPECT_FALSE(is_required("theater"));
      }
      if (tool["name"] == "sample_terrain") {
        EXPECT_TRUE(is_required("theater"));
      }
      if (tool["name"] == "viewshed") {
        EXPECT_EQ(props["n_azimuths"]["default"], 72);
      }
    }
  }
}

TEST_F(TerrainTools, SamplesReadTheGridOrSayWhyNot) {
  // The theater name is trimmed and matched without regard to case.
  Call land = call("sample_terrain", {{"position", at(20, 20)}, {"theater", " caucasus "}});
  ASSERT_FALSE(land.refused) << land.text;
  std::vector<std::string> keys;
  for (auto& [k, v] : land.reply.items()) keys.push_back(k);
  // The order of the reply's keys is part of the check.
  EXPECT_EQ(keys, (std::vector<std::string>{"available", "surface_code", "surface_type", "elevation_m", "is_water",
                                            "x_m", "y_m", "source"}));
  EXPECT_EQ(land.reply["surface_type"], "LAND");
  EXPECT_EQ(land.reply["elevation_m"], 100.0);
  EXPECT_NEAR(land.reply["x_m"].get<double>(), xmin + 2000, 0.01);
  struct Case {
    json position;
    std::string theater;
    json expected;
  };
  // A query that cannot be answered is not refused: the reply carries available false and a
  // reason. 4100 m east of column 20 is column 61, beyond the last one, 39. Half a metre past the
  // centre of row 39 is still on the grid. The short name pg resolves to PersianGulf before the
  // pack is looked up.
  const Case cases[] = {
      {at(20, 29), "Caucasus", {{"surface_code", 2}, {"surface_type", "SHALLOW_WATER"}, {"is_water", true}}},
      {at(20, 20, 0, 4100), "Caucasus", {{"available", false}, {"reason", "point outside terrain grid"}}},
      {at(39, 20, 0.5), "Caucasus", {{"available", true}}},
      {at(20, 20), "Atlantis",
       {{"available", false},
        {"reason", "unknown theater 'Atlantis' (the DCS mission library has no terrain class of that name)"}}},
      {at(20, 20), "pg", {{"available", false}, {"reason", "PersianGulf not installed"}}},
  };
  for (const Case& c : cases) {
    Call r = call("sample_terrain", {{"position", c.position}, {"theater", c.theater}});
    ASSERT_FALSE(r.refused) << r.text;
    // Only the keys named in the case are compared, so each row states just what matters to it.
    for (auto& [k, v] : c.expected.items()) EXPECT_EQ(r.reply[k], v) << c.theater << " " << k;
  }
  // 501 is one point over the limit, and the whole batch is refused before any result is given.
  json many = json::array();
  for (int i = 0; i < 501; ++i) many.push_back(at(20, 20));
  Call over = call("sample_terrain_batch", {{"points", many}, {"theater", "Caucasus"}});
  EXPECT_TRUE(over.refused);
  EXPECT_EQ(over.text, "Maximum 500 points per batch call.");
  // A point off the grid does not spoil its batch: the results keep the order of the points, and
  // each has its own available flag.
  Call mixed = call("sample_terrain_batch", {{"points", {at(20, 20, 0, 9000), at(20, 20)}}, {"theater", "Caucasus"}});
  EXPECT_EQ(mixed.reply["results"][0]["available"], false);
  EXPECT_EQ(mixed.reply["results"][1]["available"], true);
  // These tools take lat and lon; a position in map metres is refused, not read as degrees.
  Call xy = call("sample_terrain", {{"position", {{"x", 1.0}, {"y", 2.0}}}, {"theater", "Caucasus"}});
  EXPECT_TRUE(xy.refused);
}

TEST_F(TerrainTools, WaterFromTheGridOrTheCoarsePath) {
  struct Case {
    json position;
    json theater;
    json expected;
  };
  // The source tells which data answered: dat is the pack's grid, shoreline the map's shipped
  // outline, gshhg the coastline raster. The grid comes first, then the outline, then the raster.
  // Null and an empty string both mean that no theater was named.
  const Case cases[] = {
      {at(20, 35), "Caucasus", {{"is_water", true}, {"source", "dat"}, {"near_shore", false}}},
      {at(20, 20), "Caucasus", {{"is_water", false}, {"source", "dat"}, {"near_shore", false}}},
      // Off the pack's grid, and without a theater inside a theatre's area, the shipped shoreline answers.
      {at(20, 20, 0, 9000), "Caucasus", {{"is_water", false}, {"source", "shoreline"}, {"near_shore", false}}},
      {{{"lat", 43.0}, {"lon", 35.0}}, nullptr, {{"is_water", true}, {"source", "shoreline"}, {"near_shore", false}}},
      {{{"lat", 41.0}, {"lon", 51.0}}, "", {{"is_water", true}, {"source", "gshhg"}}},
      {{{"lat", 41.7}, {"lon", 44.8}}, nullptr, {{"is_water", false}, {"source", "shoreline"}, {"near_shore", false}}},
      // Syria has no pack but a shipped shoreline; this Caucasus point lies outside it, where the raster answers.
      {at(20, 20), "syria", {{"is_water", false}, {"source", "gshhg"}}},
  };
  for (const Case& c : cases) {
    Call r = call("is_water", {{"position", c.position}, {"theater", c.theater}});
    ASSERT_FALSE(r.refused) << r.text;
    // The whole reply is compared, so this also proves that an answer from the raster has no
    // near_shore key.
    EXPECT_EQ(r.reply, c.expected) << c.position.dump();
  }
  Call batch = call("is_water_batch", {{"points", {at(20, 35), at(20, 20, 0, 9000)}}, {"theater", "Caucasus"}});
  EXPECT_EQ(batch.reply, json({{"results", {{{"is_water", true}, {"source", "dat"}, {"near_shore", false}}, {{"is_water", false}, {"source", "shoreline"}, {"near_shore", false}}}}}));
  // A pack that is installed but damaged is named as such, not passed over for the shoreline.
  store.put("Caucasus.dat", "DCSTERRAIN");
  // The good grid has been read by now and no restart follows the new bytes, so the tools have to
  // notice the replaced file. It holds the ten magic characters alone, which gets the refusal
  // about its length.
  for (const char* tool : {"is_water", "is_water_batch", "find_land_near"}) {
    const std::string name = tool;
    // The three tools take their point differently: as a list, as a position object, or as bare
    // lat and lon.
    json args = name == "is_water_batch" ? json{{"points", {at(20, 35)}}}
                : name == "is_water"     ? json{{"position", at(20, 35)}}
                                         : json{{"lat", at(20, 35)["lat"]}, {"lon", at(20, 35)["lon"]}};
    args["theater"] = "Caucasus";
    Call damaged = call(tool, args);
    EXPECT_TRUE(damaged.refused) << tool << ": " << damaged.text;
    EXPECT_NE(damaged.text.find("File too short for header"), std::string::npos) << tool << ": " << damaged.text;
  }
  // The arguments are latitude, longitude and the corners as pairs in that order. With the south
  // edge in and the north edge out, a point on the line between two stacked squares belongs to
  // just one of them.
  EXPECT_TRUE(tt::_point_in_polygon(1, 1, {{0, 0}, {0, 2}, {2, 2}, {2, 0}}));
  EXPECT_TRUE(tt::_point_in_polygon(0, 1, {{0, 0}, {0, 2}, {2, 2}, {2, 0}})) << "the southern edge is inside";
  EXPECT_FALSE(tt::_point_in_polygon(2, 1, {{0, 0}, {0, 2}, {2, 2}, {2, 0}})) << "the northern edge is outside";
}

// With no theater named, a theatre's shipped shoreline answers inside its area and the shipped coastline raster
// elsewhere: open seas and lakes are water (the Caspian's middle, Ladoga, the Great Salt Lake, Lake Geneva), dry
// land is land (Mangyshlak, which juts into the Caspian).
TEST_F(TerrainTools, TheCoarsePathKnowsTheSeasOfTheWholeEarth) {
  struct Case {
    const char* where;
    double lat, lon;
    bool water;
    const char* source;
  };
  // Longitude 180.0 and latitude -89.99 put the lookup at the edges of the raster, where an index
  // one too high would fall outside it. The source column also pins which points lie in a map's
  // own area.
  const Case cases[] = {
      {"mid-Atlantic", 30.0, -40.0, true, "gshhg"},
      {"Persian Gulf", 26.5, 52.5, true, "shoreline"},
      {"Mediterranean", 35.0, 18.0, true, "gshhg"},
      {"Pacific by the date line", -10.0, 180.0, true, "gshhg"},
      {"Black Sea off Batumi", 41.65, 41.45, true, "shoreline"},
      {"Sea of Azov", 46.0, 36.8, true, "shoreline"},
      {"Lake Geneva", 46.45, 6.55, true, "gshhg"},
      {"the Caspian's middle, west", 42.5, 49.5, true, "gshhg"},
      {"the Caspian's middle, east", 42.5, 50.5, true, "gshhg"},
      {"Mangyshlak", 43.5, 52.5, false, "gshhg"},
      {"Lake Ladoga", 60.8, 31.5, true, "gshhg"},
      {"the Great Salt Lake", 41.1, -112.5, true, "gshhg"},
      {"Tbilisi", 41.72, 44.79, false, "shoreline"},
      {"Kutaisi", 42.27, 42.70, false, "shoreline"},
      {"Sahara", 23.0, 10.0, false, "gshhg"},
      {"Antarctic plateau", -89.99, 0.0, false, "gshhg"},
      {"Las Vegas", 36.17, -115.14, false, "shoreline"},
  };
  for (const Case& c : cases) {
    // No theater is sent, so the tool has to choose the data from the position alone.
    Call r = call("is_water", {{"position", {{"lat", c.lat}, {"lon", c.lon}}}});
    ASSERT_FALSE(r.refused) << r.text;
    json expected = {{"is_water", c.water}, {"source", c.source}};
    // The map's own data says whether the point lies within its accuracy of the shore; the coarse path cannot.
    if (c.source == std::string("shoreline")) expected["near_shore"] = false;
    EXPECT_EQ(r.reply, expected) << c.where;
  }
  // The two searches start at the same point and differ in radius only. The second has to report
  // more than 20000 m, or the first would have found that land too.
  Call gulf = call("find_land_near", {{"lat", 26.5}, {"lon", 52.5}, {"max_radius_m", 20000}});
  ASSERT_FALSE(gulf.refused) << gulf.text;
  EXPECT_EQ(gulf.reply["found"], false) << "the middle of the Gulf is tens of kilometres from any shore";
  Call coast = call("find_land_near", {{"lat", 26.5}, {"lon", 52.5}, {"max_radius_m", 100000}});
  EXPECT_EQ(coast.reply["found"], true);
  EXPECT_GT(coast.reply["distance_m"].get<double>(), 20000);
}

TEST_F(TerrainTools, NearestLandAndRoad) {
  json start = at(20, 33);
  // The start is in column 33 and the nearest land in column 28, five cells or 500 m west, since
  // the shallow column 29 counts as water. The 30 m tolerance leaves room for the spacing of the
  // search's samples.
  Call land = call("find_land_near", {{"lat", start["lat"]}, {"lon", start["lon"]}, {"theater", "Caucasus"}});
  ASSERT_FALSE(land.refused) << land.text;
  EXPECT_EQ(land.reply["found"], true);
  EXPECT_EQ(land.reply["source"], "dat");
  EXPECT_NEAR(land.reply["distance_m"].get<double>(), 500, 30);
  // 100 m reaches no further than column 32. When nothing is found the reply gives back the start
  // with distance 0.0, so found has to be read before the distance.
  Call none = call("find_land_near", {{"lat", start["lat"]}, {"lon", start["lon"]}, {"max_radius_m", 100},
                                      {"theater", "Caucasus"}});
  EXPECT_EQ(none.reply, json({{"found", false}, {"lat", start["lat"]}, {"lon", start["lon"]}, {"distance_m", 0.0},
                              {"source", "dat"}}));
  // 100000 m is the largest radius allowed, and a larger one is refused, not cut down to it.
  Call far = call("find_land_near", {{"lat", 0.0}, {"lon", 0.0}, {"max_radius_m", 150000}});
  EXPECT_TRUE(far.refused);
  EXPECT_EQ(far.text, "find_land_near: max_radius_m must be more than 0 and at most 100000 m; got 150000.0.");
  // The start is itself dry land, yet the answer is on the first ring, 250 m out. The step north
  // uses 111111 m to a degree and the distance about 111195, so 250 m is reported as 250.2.
  Call north = call("find_land_near", {{"lat", 41.7}, {"lon", 44.8}});
  EXPECT_NEAR(north.reply["distance_m"].get<double>(), 250.2, 0.1) << "the first ring's northern sample";

  // Row 10 lies 200 m south of the start. Within 1000 m it can be reached 979 m to each side, nine
  // columns, which would be columns -4 to 14; the grid begins at 0, so 15 cells remain.
  Call road = call("find_road_near", {{"position", at(12, 5)}, {"theater", "Caucasus"}, {"max_radius_m", 1000}});
  ASSERT_FALSE(road.refused) << road.text;
  EXPECT_EQ(road.reply["found"], true);
  EXPECT_NEAR(road.reply["distance_m"].get<double>(), 200.0, 0.1);
  EXPECT_EQ(road.reply["road_cells_within_radius"], 15) << "cut at the grid's west edge";
  // The start is on the road, so the count is its own cell and one neighbour on each side. The
  // extra half metre keeps those neighbours, 100 m off, inside despite rounding in the projection.
  Call tie = call("find_road_near", {{"position", at(10, 5)}, {"theater", "Caucasus"}, {"max_radius_m", 100.5}});
  EXPECT_EQ(tie.reply["road_cells_within_radius"], 3);
  EXPECT_NEAR(tie.reply["distance_m"].get<double>(), 0.0, 0.1);
  // A runway cell is not a road cell, even directly under the point. The reply for nothing found
  // has no distance_m.
  Call runway = call("find_road_near", {{"position", at(25, 5)}, {"theater", "Caucasus"}, {"max_radius_m", 150}});
  EXPECT_EQ(runway.reply, json({{"available", true}, {"found", false}, {"cell_m", 100.0}, {"searched_radius_m", 150.0},
                                {"road_cells_within_radius", 0}}));
  EXPECT_TRUE(call("find_road_near", {{"position", at(12, 5)}, {"theater", "Caucasus"}, {"max_radius_m", 50000.5}}).refused);
  // A start off the grid gives a reason in an ordinary reply, whereas a radius that is too large
  // is refused.
  EXPECT_EQ(call("find_road_near", {{"position", at(12, 5, 0, 9000)}, {"theater", "Caucasus"}}).reply["reason"],
            "point outside terrain grid");
}

TEST_F(TerrainTools, ProfileLineOfSightAndViewshed) {
  // The line runs 36 cells along row 20, which makes 37 samples counting both ends; the tolerance
  // of one allows for rounding of the length.
  Call profile = call("terrain_profile", {{"start", at(20, 2)}, {"end", at(20, 38)}, {"theater", "Caucasus"}});
  ASSERT_FALSE(profile.refused) << profile.text;
  const json& summary = profile.reply["summary"];
  EXPECT_NEAR(profile.reply["native_sample_count"].get<double>(), 37, 1);
  EXPECT_EQ(summary["max_elevation_m"], 400.0);
  // The ridge covers columns 14 to 16 and the first of its equal peaks is reported, 12 cells or
  // 1200 m from the start. The tolerance is about one sample.
  EXPECT_NEAR(summary["max_elevation_at"]["dist_m"].get<double>(), 1200, 110);
  EXPECT_TRUE(summary["crosses_water"]);
  // Shallow and open water lie side by side and are joined into one segment.
  EXPECT_EQ(summary["water_segments"].size(), 1u);
  std::vector<std::string> kinds;
  for (auto& [k, v] : summary["surface_composition"].items()) kinds.push_back(k);
  // The surfaces are not sorted by share: the line crosses about 27 land cells, 1 shallow and 9
  // open.
  EXPECT_EQ(kinds, (std::vector<std::string>{"LAND", "SHALLOW_WATER", "WATER"}));
  Call coarse = call("terrain_profile", {{"start", at(20, 2)}, {"end", at(20, 38)}, {"theater", "Caucasus"},
                                         {"max_samples", 5}});
  EXPECT_EQ(coarse.reply["sample_count"], 5);
  EXPECT_EQ(coarse.reply["coarsened"], true);
  // Five samples leave four gaps over 3600 m, so the reported step is 900 m.
  EXPECT_NEAR(coarse.reply["reported_step_m"].get<double>(), 900, 0.5);

  // The ridge stands 300 m above the ground at both ends and sits halfway along the 2000 m line.
  // The default heights take less than 50 m off that, so more than 250 m of it still blocks the
  // line.
  Call hidden = call("check_los", {{"observer", at(20, 5)}, {"target", at(20, 25)}, {"theater", "Caucasus"}});
  ASSERT_FALSE(hidden.refused) << hidden.text;
  EXPECT_EQ(hidden.reply["clear"], false);
  EXPECT_LT(hidden.reply["min_clearance_m"].get<double>(), -250);
  EXPECT_NEAR(hidden.reply["controlling_point"]["dist_m"].get<double>(), 1000, 110);
  EXPECT_EQ(hidden.reply["controlling_point"]["terrain_elevation_m"], 400.0);
  // From 2000 m up the line falls to ground level at the target and passes the far side of the
  // ridge, 1100 m along, at about 1000 m. The ref is trimmed and its case ignored, and an MSL
  // height equal to the ground is accepted.
  EXPECT_EQ(call("check_los", {{"observer", at(20, 5)}, {"target", at(20, 25)}, {"theater", "Caucasus"},
                               {"observer_height_m", 2000}, {"target_height_ref", " MSL "}, {"target_height_m", 100}})
                .reply["clear"],
            true);
  struct Refused {
    json args;
    std::string text;
  };
  // A height above ground may not be negative, and one above sea level may not lie below the
  // ground under it, which is 100 m here. The type of the list is spelled out because nested
  // braces alone give the loop nothing to deduce.
  for (const Refused& r : std::initializer_list<Refused>{
           {{{"observer_height_ref", "feet"}}, "observer_height_ref must be 'agl' or 'msl', got 'feet'"},
           {{{"target_height_m", -1.0}},
            "target_height_m must be 0 m or more, as a height above the ground must be, not -1.0. Nothing was changed."},
           {{{"observer_height_m", 50.0}, {"observer_height_ref", "msl"}},
            "observer_height_m must be 100 m or more with its ref 'msl', the height of the ground at the observer, not "
            "50.0. Nothing was changed."}}) {
    json args = {{"observer", at(20, 5)}, {"target", at(20, 25)}, {"theater", "Caucasus"}};
    // The faulty values are laid over a set of arguments that works, so nothing else can cause the
    // refusal.
    args.update(r.args);
    Call c = call("check_los", args);
    EXPECT_TRUE(c.refused);
    EXPECT_EQ(c.text, r.text);
  }
  EXPECT_EQ(call("check_los", {{"observer", at(20, 5)}, {"target", at(20, 5, 0, 9000)}, {"theater", "Caucasus"}})
                .reply["reason"],
            "target is outside the terrain data grid");

  // Seven azimuths do not divide 360 evenly. Each angle is worked out from the exact step and then
  // rounded to two decimals: the fifth is 205.71, where four times a rounded 51.43 would give
  // 205.72.
  Call sweep = call("viewshed", {{"center", at(20, 10)}, {"theater", "Caucasus"}, {"target_altitude_m", 200},
                                 {"max_range_m", 1500}, {"n_azimuths", 7}});
  ASSERT_FALSE(sweep.refused) << sweep.text;
  std::vector<double> azimuths;
  for (const json& a : sweep.reply["azimuths"]) azimuths.push_back(a["azimuth_deg"]);
  EXPECT_EQ(azimuths, (std::vector<double>{0.0, 51.43, 102.86, 154.29, 205.71, 257.14, 308.57}));
  EXPECT_EQ(sweep.reply["summary"]["azimuths_total"], 7);
  // The work is estimated before the sweep starts: the default 72 radials of 10^9 samples each are
  // far over the limit of 20 million.
  EXPECT_EQ(call("viewshed", {{"center", at(20, 10)}, {"theater", "Caucasus"}, {"target_altitude_m", 200},
                              {"max_range_m", 1e9}, {"step_m", 1}})
                .text,
            "viewshed: 72 radials of 1000000000.0 m at step_m 1.0 would take more than 20000000 samples; raise step_m "
            "or lower max_range_m or n_azimuths.");
}

// A reply may hold fewer samples than were read, but the summary has to come from the full set,
// and a height has to be judged by the rounded ground elevation that the caller is shown.
TEST_F(TerrainTools, ALongProfileIsCoarsenedAndAnMslEyeIsHeldToTheShownGround) {
  // 1003 rows north of the fixture's origin, 3 columns: 140 m, and 141 m on rows 499 to 501.
  store.put("Caucasus.dat", test_support::grid_file(header(3, 1003, xmin, ymin),
                                                    [](std::uint32_t ix, auto) { return ix >= 499 && ix <= 501 ? 141 : 140; },
                                                    [](auto, auto) { return 1; }));
  // This drops anything remembered about the 40 by 40 pack that SetUp wrote under the same name.
  store.restart();
  Call profile = call("terrain_profile", {{"start", at(0, 1)}, {"end", at(1000, 1)}, {"theater", "Caucasus"}});
  ASSERT_FALSE(profile.reply.is_null()) << profile.text;
  EXPECT_NEAR(profile.reply["native_sample_count"].get<double>(), 1001, 1);
  EXPECT_EQ(profile.reply["sample_count"], 256);
  EXPECT_EQ(profile.reply["coarsened"], true);
  // 256 samples leave 255 gaps over 100000 m, or 392.16 m each.
  EXPECT_NEAR(profile.reply["reported_step_m"].get<double>(), 392.16, 0.01);
  EXPECT_EQ(profile.reply["samples"][0]["dist_m"], 0.0);
  EXPECT_NEAR(profile.reply["samples"][255]["dist_m"].get<double>(), 100000.0, 0.1);
  // The reported samples on either side of the peak lie at about 49804 and 50196 m, in rows 498
  // and 502, so none of them touches rows 499 to 501. The 141 m can therefore only come from the
  // native samples.
  EXPECT_EQ(profile.reply["summary"]["max_elevation_m"], 141.0);
  // The observer stands 12.6 m of the way from a 140 m cell to a 141 m cell, so the interpolated
  // ground is 140.126 m, shown as 140.13. A negative height is refused here for being below that
  // ground, not for its sign.
  Call low = call("check_los", {{"observer", at(498, 1, 12.6)}, {"target", at(0, 1)}, {"theater", "Caucasus"},
                                {"observer_height_m", -2.5}, {"observer_height_ref", "msl"}});
  EXPECT_TRUE(low.refused);
  EXPECT_EQ(low.text, "observer_height_m must be 140.13 m or more with its ref 'msl', the height of the ground at the "
                      "observer, not -2.5. Nothing was changed.");
  // The height named in the refusal must itself be accepted, or the caller could not follow the
  // advice. The eye then sits exactly at the reported ground.
  Call level = call("check_los", {{"observer", at(498, 1, 12.6)}, {"target", at(0, 1)}, {"theater", "Caucasus"},
                                  {"observer_height_m", 140.13}, {"observer_height_ref", "msl"}});
  ASSERT_FALSE(level.refused) << level.text;
  EXPECT_EQ(level.reply["observer"]["eye_msl_m"], level.reply["observer"]["ground_elevation_m"]);
}

TEST_F(TerrainTools, AreaStatisticsAndScenery) {
  // A radius of 150 m takes in the diagonal neighbours at 141 m but not the next cells at 200 m,
  // so a 3 by 3 block is read: rows 9 to 11, columns 27 to 29.
  Call stats = call("terrain_stats", {{"center", at(10, 28)}, {"theater", "Caucasus"}, {"radius_m", 150}});
  ASSERT_FALSE(stats.refused) << stats.text;
  EXPECT_EQ(stats.reply["cells_in_grid"], 9);
  // Column 29 is shallow in three rows, including the road's row. The road keeps two cells, in
  // columns 27 and 28, and land the other four, so the water share is 3/9.
  EXPECT_EQ(stats.reply["surface_composition"], json({{"LAND", 4}, {"SHALLOW_WATER", 3}, {"ROAD", 2}}));
  EXPECT_EQ(stats.reply["water_fraction"], 0.3333);
  EXPECT_EQ(stats.reply["relief_m"], 0.0);
  EXPECT_EQ(call("terrain_stats", {{"center", at(10, 28)}, {"theater", "Caucasus"}, {"radius_m", 100000.5}}).refused, true);

  // This call also makes the store remember that there is no sidecar, which is why the restart
  // after the file is added is needed.
  Call no_scenery = call("scenery_obstruction", {{"position", at(20, 20)}, {"theater", "Caucasus"}});
  EXPECT_EQ(no_scenery.reply["reason"], "no scenery data for Caucasus (scenery sidecar not installed)");
  store.put("Caucasus_scenery.dat", test_support::scenery_file(header(40, 40, xmin, ymin), [](auto ix, auto iy) {
              return ix >= 19 && ix <= 21 && iy >= 19 && iy <= 21 ? 3 : 0;
            }));
  store.restart();
  Call here = call("scenery_obstruction", {{"position", at(20, 20)}, {"theater", "Caucasus"}, {"footprint_m", 100}});
  ASSERT_FALSE(here.refused) << here.text;
  EXPECT_EQ(here.reply["structure_count"], 3);
  EXPECT_EQ(here.reply["level"], "light");
  // The footprint is a radius: 100 m covers the cell and its four direct neighbours, and five
  // cells of three structures make 15. The diagonal cells are 141 m off.
  EXPECT_EQ(here.reply["footprint"]["structures_in_footprint"], 15);
  // With no level given the spot has to be clear. The built block ends 150 m from the centre, so
  // the first ring at 250 m is already free of it.
  Call spot = call("find_clear_spot", {{"position", at(20, 20)}, {"theater", "Caucasus"}});
  EXPECT_EQ(spot.reply["found"], true);
  EXPECT_NEAR(spot.reply["distance_m"].get<double>(), 250.2, 0.5);
  // The start holds 3 structures, which is still light, and it is tried before any ring, so the
  // distance is exactly 0.
  Call light = call("find_clear_spot", {{"position", at(20, 20)}, {"theater", "Caucasus"}, {"max_level", " Light "}});
  EXPECT_EQ(light.reply["distance_m"], 0.0);
  // The footprint widens every candidate: 300 m round it still meets the built cells on the first ring.
  Call wide = call("find_clear_spot", {{"position", at(20, 20)}, {"theater", "Caucasus"}, {"footprint_m", 300}});
  // The nearest built cell centre in any direction is at least 100 m from the start, so a spot
  // with 300 m free round it has to lie more than 400 m away.
  EXPECT_GT(wide.reply["distance_m"].get<double>(), 400);
  Call bad = call("find_clear_spot", {{"position", at(20, 20)}, {"theater", "Caucasus"}, {"max_level", "Medium"}});
  // The refusal quotes the level after trimming and lower-casing, not as it was typed.
  EXPECT_EQ(bad.text, "max_level must be 'clear', 'light', or 'heavy', got 'medium'");
}

}  // namespace

namespace {

TEST(TerrainToolRoutines, NumbersDisplacementAndDistance) {
  // Whole numbers lose their decimal point, negative zero loses its sign, and very small values
  // take an exponent of two digits.
  for (auto [v, text] : {std::pair{250.0, "250"}, {2.5, "2.5"}, {-0.0, "0"}, {-3.0, "-3"}, {0.00001, "1e-05"}})
    EXPECT_EQ(tt::_m(v), text) << v;
  // The arguments are latitude, longitude, bearing and metres. 111111 m due north is exactly one
  // degree and leaves the longitude alone.
  auto [lat, lon] = tt::_offset_latlon(10, 20, 0, 111111);
  EXPECT_DOUBLE_EQ(lat, 11);
  EXPECT_DOUBLE_EQ(lon, 20);
  const double east_equator = tt::_offset_latlon(0, 0, 90, 1000).second;
  // A degree of longitude at 60 degrees is half as long as at the equator, so the same 1000 m
  // covers twice as many degrees.
  EXPECT_NEAR(tt::_offset_latlon(60, 0, 90, 1000).second, 2 * east_equator, 1e-9);
  // 1000 m is 0.009 degrees, which takes 179.999 to 180.008; less 360 that is -179.992.
  EXPECT_NEAR(tt::_offset_latlon(0, 179.999, 90, 1000).second, -179.992, 1e-3) << "brought back across 180";
  // One degree on a sphere of radius 6371000 m is about 111194.9 m, slightly longer than the
  // degree that the displacement uses.
  EXPECT_NEAR(tt::_haversine_m(0, 0, 0, 1), std::numbers::pi * 6371000 / 180, 1e-6);
  EXPECT_EQ(tt::_haversine_m(42, 41, 42, 41), 0.0);
  // Both spellings give the same shared instance, not two equal ones; an unknown name gives null
  // and does not throw.
  EXPECT_EQ(tt::_resolve_terrain_instance("  Caucasus "), tt::_resolve_terrain_instance("caucasus"));
  EXPECT_EQ(tt::_resolve_terrain_instance("Atlantis"), nullptr);
  // The second argument is a label for the place of the position in the request, and refusals
  // begin with it.
  EXPECT_THROW(tt::_latlon_from_position({{"xy", {{"x", 1}, {"y", 2}}}}, "check_los.target"), tt::TerrainToolRefusal);
  try {
    tt::_latlon_from_position(json::object(), "sample_terrain_batch[3]");
  } catch (const std::exception& e) {
    // The label takes 23 characters, and the colon and space bring it to 25. In a batch this tells
    // the caller which point was at fault.
    EXPECT_EQ(std::string(e.what()).substr(0, 25), "sample_terrain_batch[3]: ");
  }
}

}  // namespace
