// The planar geometry tools driven through the assembled server, on missions held in the session pool.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "kestrix/mission.h"
#include "mcp/server.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/server/server.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/mission/maps/terrain_registry.h"
#include "wendral/tools/terrain/geometry.h"

namespace geo = wendral::tools::geometry;
using json = nlohmann::ordered_json;
using kestrix::Table;
using kestrix::TableRef;

namespace {

// Builds a trigger zone table in the shape the tools read from a mission. Type 0 is a circle and
// type 2 a four-point zone; corners are stored only when given, so a circle has no "verticies"
// entry at all. The corners keep the order they are passed in, which decides the outline.
TableRef zone(std::int64_t id, const char* name, double x, double y, double radius, int type,
              std::vector<geo::Corner> corners = {}) {
  TableRef z = Table::make();
  z->set("zoneId", id);
  z->set("name", name);
  z->set("x", x);
  z->set("y", y);
  z->set("radius", radius);
  z->set("type", type);
  if (!corners.empty()) {
    TableRef v = Table::make();
    for (auto [cx, cy] : corners) {
      TableRef c = Table::make();
      c->set("x", cx);
      c->set("y", cy);
      v->push_back(c);
    }
    z->set("verticies", v);
  }
  return z;
}

// A server with one open Caucasus mission holding a circle (id 3) and a concave four-point zone (id 8).
class GeometryTools : public ::testing::Test {
 protected:
  // Runs before each test, so every test gets its own server, pool and mission, and a change made
  // in one can't reach another.
  void SetUp() override {
    app_ = wendral::build_server();
    auto mission = std::make_shared<kestrix::Mission>();
    mission->theatre = "Caucasus";
    mission->terrain = kestrix::make_terrain(wendral::terrain_registry::terrain_class("Caucasus"));
    TableRef zones = Table::make();
    // The dart is stored before the circle although its id is higher, so a list of ids reading [3,
    // 8] shows sorting and not storage order. Its own x, y is deliberately apart from the mean of
    // its corners, (-7750, 10000), and its radius of 77 must never be reported.
    zones->push_back(zone(8, "dart", -9000, 9000, 77, 2, {{-10000, 0}, {-5000, 10000}, {-10000, 20000}, {-6000, 10000}}));
    zones->push_back(zone(3, "circle", -1000, 2000, 500, 0));
    TableRef triggers = Table::make();
    triggers->set("zones", zones);
    mission->mission->set("triggers", triggers);
    wendral::Session s;
    s.session_id = "abcd0001";
    s.mission = mission;
    // The session is moved into the pool, so the test keeps the address of the pool's own object;
    // the local s must not be used after this.
    session_ = &app_.pool->add(std::move(s));
  }

  // The tool's result object; fails the test on a tool error.
  json call(const std::string& tool, json args) {
    // The arguments are taken by value, so adding the mission id leaves the caller's object as it
    // was and the same arguments can go to several tools. A refusal is thrown as ToolError and so
    // fails the test by itself.
    args["mission_id"] = "abcd0001";
    auto result = app_.server->call_tool()(tool, args);
    EXPECT_FALSE(result.is_error);
    return json::parse(result.content.at(0)["text"].get<std::string>());
  }
  // The error text of a call that must be refused.
  std::string refusal(const std::string& tool, json args, const char* session = "abcd0001") {
    // The session can be replaced by an id that isn't open, which lets a test show whether an
    // argument check runs before the session lookup. A call that answers is recorded as a failure
    // and gives an empty text.
    args["mission_id"] = session;
    try {
      auto result = app_.server->call_tool()(tool, args);
      ADD_FAILURE() << tool << " answered " << result.content.dump();
    } catch (const mcp::ToolError& e) {
      return e.what();
    }
    return {};
  }
  static json xy(double x, double y) { return {{"x", x}, {"y", y}}; }

  // Owns the server and the pool; session_ points into that pool and is valid only while app_
  // lives.
  wendral::App app_;
  wendral::Session* session_ = nullptr;
};

// The tools only read or compute, so a read-only server must offer them too, and in the same
// order.
TEST_F(GeometryTools, NineToolsInOrderInBothModes) {
  const std::vector<std::string> want = {"point_from_heading", "distance_between", "heading_between",
                                         "midpoint",           "lerp_point",       "random_point_within",
                                         "point_in_zone",      "points_in_zone",   "bearing_distance_from"};
  for (bool read_only : {false, true}) {
    wendral::App app = wendral::build_server(read_only);
    std::vector<std::string> names;
    for (auto& t : app.server->tools()) names.push_back(t->name);
    // Finds the first tool and compares the run that starts there, so other tools may be
    // registered before or after but none in between.
    auto at = std::find(names.begin(), names.end(), want.front());
    ASSERT_NE(at, names.end());
    EXPECT_EQ(std::vector<std::string>(at, at + want.size()), want);
    for (auto& t : app.server->tools())
      if (std::find(want.begin(), want.end(), t->name) != want.end()) {
        // Distances here are planar, and each description has to tell the caller so.
        EXPECT_NE(t->description.find("not great-circle"), std::string::npos) << t->name;
      }
  }
}

// Every tool's result: its keys in order, the kind of each value, and the numbers unrounded.
TEST_F(GeometryTools, EveryResultHasItsFieldsInOrder) {
  // The long fractions are there so that rounding anywhere in a tool would change a compared
  // number.
  const json a = xy(-1000.123456789, 2000.987654321), b = xy(1234.5678901, -987.654321);
  struct Case {
    const char* tool;
    json args;
    std::vector<std::string> keys;
  };
  // Each row gives the least a caller may send and the full key list expected back.
  // random_point_within is sent no minimum yet must report one. The two zone tools use different
  // zones, so zone_radius_m is seen once as a number, for the circle, and once as null, for the
  // dart.
  const std::vector<Case> cases = {
      {"point_from_heading", {{"origin", a}, {"heading_deg", 33.3}, {"distance_m", 1234.5}},
       {"lat", "lon", "x", "y", "origin", "heading_deg", "distance_m"}},
      {"distance_between", {{"point_a", a}, {"point_b", b}},
       {"distance_m", "distance_km", "distance_nm", "point_a", "point_b"}},
      {"heading_between", {{"from_point", a}, {"to_point", b}},
       {"heading_deg", "reciprocal_deg", "from_point", "to_point"}},
      {"midpoint", {{"point_a", a}, {"point_b", b}}, {"lat", "lon", "x", "y", "point_a", "point_b"}},
      {"lerp_point", {{"point_a", a}, {"point_b", b}, {"t", 0.3}}, {"lat", "lon", "x", "y", "t", "point_a", "point_b"}},
      {"random_point_within", {{"origin", a}, {"max_distance_m", 10}},
       {"lat", "lon", "x", "y", "origin", "max_distance_m", "min_distance_m"}},
      {"point_in_zone", {{"point", a}, {"zone_id", 3}},
       {"inside", "distance_to_center_m", "zone_id", "zone_name", "zone_radius_m", "zone_kind", "point"}},
      {"points_in_zone", {{"points", json::array({a, b})}, {"zone_id", 8}},
       {"zone_id", "zone_name", "zone_radius_m", "zone_kind", "results", "all_inside", "any_inside", "inside_count"}},
      {"bearing_distance_from", {{"from_point", a}, {"to_point", b}},
       {"heading_deg", "reciprocal_deg", "distance_m", "distance_km", "distance_nm", "from_point", "to_point"}},
  };
  // Keys sorted by the kind of value they must hold; a key in none of these sets and not named in
  // the chain below must be a float. That catches a whole number passed through as sent, such as
  // max_distance_m given as 10.
  const std::set<std::string> flags = {"inside", "all_inside", "any_inside"};
  const std::set<std::string> whole = {"zone_id", "inside_count"};
  const std::set<std::string> echoes = {"origin", "point", "point_a", "point_b", "from_point", "to_point"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    json r = call(c.tool, c.args);
    std::vector<std::string> keys;
    // ordered_json keeps insertion order, so the collected keys show the order in which the tool
    // wrote them.
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, c.keys);
    for (auto it = r.begin(); it != r.end(); ++it) {
      SCOPED_TRACE(it.key());
      if (flags.count(it.key())) EXPECT_TRUE(it->is_boolean());
      else if (whole.count(it.key())) EXPECT_TRUE(it->is_number_integer());
      else if (echoes.count(it.key())) {
        // The points were sent as x and y, yet an echo holds just lat and lon.
        EXPECT_EQ(it->size(), 2u);
        EXPECT_TRUE((*it)["lat"].is_number_float() && (*it)["lon"].is_number_float());
      } else if (it.key() == "zone_name" || it.key() == "zone_kind") EXPECT_TRUE(it->is_string());
      else if (it.key() == "results") EXPECT_TRUE(it->is_array());
      else if (it.key() == "zone_radius_m") EXPECT_TRUE(it->is_null() || it->is_number_float());
      else EXPECT_TRUE(it->is_number_float());
    }
  }
  // Nothing is rounded: the distance is the full hypot of the differences, the echo the full inverse.
  json d = call("distance_between", {{"point_a", a}, {"point_b", b}});
  // An exact comparison, with the differences taken as to minus from; a tolerance here would let a
  // rounded result pass.
  EXPECT_EQ(d["distance_m"].get<double>(), std::hypot(1234.5678901 - -1000.123456789, -987.654321 - 2000.987654321));
  auto ll = wendral::coords::xy_to_latlon(*session_->mission->terrain, -1000.123456789, 2000.987654321);
  EXPECT_EQ(d["point_a"]["lat"].get<double>(), ll.lat);
  EXPECT_EQ(d["point_a"]["lon"].get<double>(), ll.lon);
  json m = call("midpoint", {{"point_a", a}, {"point_b", b}});
  EXPECT_EQ(m["x"].get<double>(), (-1000.123456789 + 1234.5678901) / 2);
  json p = call("point_from_heading", {{"origin", a}, {"heading_deg", 33.3}, {"distance_m", 1234.5}});
  // On this map x grows to the north and y to the east, so the cosine of the heading goes to x and
  // the sine to y, the reverse of the usual mathematical layout.
  const double r = 33.3 * M_PI / 180;
  EXPECT_EQ(p["x"].get<double>(), -1000.123456789 + std::cos(r) * 1234.5);
  EXPECT_EQ(p["y"].get<double>(), 2000.987654321 + std::sin(r) * 1234.5);
}

TEST_F(GeometryTools, PointFromHeadingMovesAlongTheCompass) {
  struct Case {
    double heading, distance, dx, dy, heading_used;
  };
  // Heading 360 is accepted but reported as 0. A distance of 0 stays at the origin and still
  // reports the heading asked for, as the 45 row shows.
  const Case cases[] = {{0, 1000, 1000, 0, 0},  {90, 1000, 0, 1000, 90},    {180, 250, -250, 0, 180},
                        {270, 10, 0, -10, 270}, {360, 1000, 1000, 0, 0},    {45, 0, 0, 0, 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    json r = call("point_from_heading", {{"origin", xy(100, 200)}, {"heading_deg", c.heading}, {"distance_m", c.distance}});
    // A tolerance is needed because the cosine of 90 degrees in floating point isn't quite 0: over
    // 1000 m it leaves about 6e-14 m.
    EXPECT_NEAR(r["x"].get<double>(), 100 + c.dx, 1e-9);
    EXPECT_NEAR(r["y"].get<double>(), 200 + c.dy, 1e-9);
    EXPECT_EQ(r["heading_deg"].get<double>(), c.heading_used);
    EXPECT_EQ(r["distance_m"].get<double>(), c.distance);
    // The reported latitude and longitude must belong to the reported x, y, so they are worked out
    // again from those and compared exactly.
    auto ll = wendral::coords::xy_to_latlon(*session_->mission->terrain, r["x"], r["y"]);
    EXPECT_EQ(r["lat"].get<double>(), ll.lat);
    EXPECT_EQ(r["lon"].get<double>(), ll.lon);
  }
  // With no distance to cover, the answer and the echoed origin are one point, so their
  // coordinates must agree to the last bit.
  json zero = call("point_from_heading", {{"origin", xy(100, 200)}, {"heading_deg", 10}, {"distance_m", 0}});
  EXPECT_EQ(zero["x"].get<double>(), 100);  // exactly the origin
  EXPECT_EQ(zero["origin"], (json{{"lat", zero["lat"]}, {"lon", zero["lon"]}}));
  std::vector<std::string> keys;
  for (auto it = zero.begin(); it != zero.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"lat", "lon", "x", "y", "origin", "heading_deg", "distance_m"}));
  // The boundary holds the heading to the compass range.
  for (double bad : {360.5, -1.0})
    EXPECT_NE(refusal("point_from_heading", {{"origin", xy(0, 0)}, {"heading_deg", bad}, {"distance_m", 1}})
                  .find("compass bearing"),
              std::string::npos);
}

TEST_F(GeometryTools, InProcessCallersGetTheToolsOwnChecks) {
  // Behind the boundary: a negative heading is normalised, a negative distance refused before the session.
  mcp::Tool* tool = app_.server->find_tool("point_from_heading");
  // Calling fn directly skips the argument handling of call_tool, so the arguments are given in
  // the form the tool itself takes: session_id in place of mission_id, and a point with both
  // lat_lon and xy, the unused one null.
  json params = {{"session_id", "abcd0001"}, {"origin", {{"lat_lon", nullptr}, {"xy", xy(0, 0)}}},
                 {"heading_deg", -90.0}, {"distance_m", 5.0}};
  json r = tool->fn(params);
  EXPECT_EQ(r["heading_deg"].get<double>(), 270);
  // -90 becomes 270, due west, so 5 m along it lowers y by 5.
  EXPECT_NEAR(r["y"].get<double>(), -5, 1e-12);
  params["distance_m"] = -5.0;
  // Both the distance and the session are now bad; getting the distance sentence proves that check
  // comes first.
  params["session_id"] = "not-open";
  try {
    tool->fn(params);
    FAIL();
  } catch (const geo::GeometryRefusal& e) {
    EXPECT_STREQ(e.what(), "distance_m must be >= 0, got -5.0");
  }
}

TEST_F(GeometryTools, BearingsReciprocalsAndDistances) {
  struct Case {
    const char* what;
    double bx, by, heading, reciprocal, distance;
  };
  // All rows start from (1000, 0). Due west gives an angle of -90, which must come back as 270.
  // The same point twice has no direction and reads as heading 0, reciprocal 180. The reciprocal
  // in the 3-4-5 row is a filler that isn't compared.
  const Case cases[] = {{"north", 1400, 0, 0, 180, 400},    {"due south", 600, 0, 180, 0, 400},
                        {"due west", 1000, -30, 270, 90, 30}, {"east", 1000, 5, 90, 270, 5},
                        {"same point", 1000, 0, 0, 180, 0},   {"3-4-5", 1003, 4, std::atan2(4, 3) * 180 / M_PI, 0, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json args = {{"from_point", xy(1000, 0)}, {"to_point", xy(c.bx, c.by)}};
    json h = call("heading_between", args);
    json both = call("bearing_distance_from", args);
    json d = call("distance_between", {{"point_a", xy(1000, 0)}, {"point_b", xy(c.bx, c.by)}});
    EXPECT_DOUBLE_EQ(h["heading_deg"].get<double>(), c.heading);
    if (std::string(c.what) != "3-4-5") {
      EXPECT_EQ(h["reciprocal_deg"].get<double>(), c.reciprocal);
    }
    // Covers the 3-4-5 row as well: about 53.13 degrees gives 233.13. The remainder by 360 keeps
    // headings from 180 up in range, so 270 gives 90 and not 450.
    EXPECT_DOUBLE_EQ(h["reciprocal_deg"].get<double>(), std::fmod(c.heading + 180, 360));
    EXPECT_EQ(d["distance_m"].get<double>(), c.distance);
    EXPECT_EQ(d["distance_km"].get<double>(), c.distance / 1000);
    // A nautical mile is 1852 m.
    EXPECT_EQ(d["distance_nm"].get<double>(), c.distance / 1852);
    // The combined tool must agree exactly with the separate ones, so a change to the arithmetic
    // of one has to reach the others.
    EXPECT_EQ(both["heading_deg"], h["heading_deg"]);
    EXPECT_EQ(both["reciprocal_deg"], h["reciprocal_deg"]);
    EXPECT_EQ(both["distance_nm"], d["distance_nm"]);
    EXPECT_EQ(both["to_point"], h["to_point"]);
  }
  // A hair west of north is not folded: it may read 360, whose reciprocal is 180.
  json hair = call("heading_between", {{"from_point", xy(0, 0)}, {"to_point", xy(1e6, -1e-12)}});
  // The angle is about -6e-17 degrees, far too small to survive being added to 360, so the sum is
  // exactly 360. The reciprocal is the remainder of 540 by 360, which is 180.
  EXPECT_EQ(hair["heading_deg"].get<double>(), 360);
  EXPECT_EQ(hair["reciprocal_deg"].get<double>(), 180);
}

TEST_F(GeometryTools, MidpointAndInterpolationAlongTheLine) {
  // Quarters and halves are exact in binary, so the ends and the middle can be compared without a
  // tolerance.
  const json a = xy(-1000.25, 300), b = xy(2000, -900.5);
  auto lerp = [&](double t) { return call("lerp_point", {{"point_a", a}, {"point_b", b}, {"t", t}}); };
  EXPECT_EQ(lerp(0)["x"], a["x"]);
  EXPECT_EQ(lerp(0)["y"], a["y"]);
  EXPECT_EQ(lerp(1)["x"], b["x"]);
  EXPECT_EQ(lerp(1)["y"], b["y"]);
  // t isn't held to 0..1: 2 goes as far again past point_b, to 2b - a = 5000.25, and -1 goes the
  // same way behind point_a, to 2a - b = 1500.5 on y.
  EXPECT_DOUBLE_EQ(lerp(2)["x"].get<double>(), 2 * 2000 + 1000.25);
  EXPECT_DOUBLE_EQ(lerp(-1)["y"].get<double>(), 2 * 300 + 900.5);
  EXPECT_EQ(lerp(0.25)["t"].get<double>(), 0.25);
  json mid = call("midpoint", {{"point_a", a}, {"point_b", b}});
  EXPECT_EQ(mid["x"].get<double>(), (-1000.25 + 2000) / 2);
  // The midpoint is the interpolation at 0.5, and both tools must give the same y, -300.25.
  EXPECT_EQ(mid["y"], lerp(0.5)["y"]);
  EXPECT_EQ(mid["point_b"], lerp(0.5)["point_b"]);
}

TEST_F(GeometryTools, EchoesComeBackThroughTheMapsProjection) {
  const auto& map = *session_->mission->terrain;
  // This point goes from latitude and longitude to x, y and back, so its echo gets a tolerance;
  // point_b is converted once and is compared exactly below.
  json r = call("distance_between", {{"point_a", {{"lat", 41.61}, {"lon", 41.6}}}, {"point_b", xy(-1000, 2000)}});
  EXPECT_NEAR(r["point_a"]["lat"].get<double>(), 41.61, 1e-9);
  EXPECT_NEAR(r["point_a"]["lon"].get<double>(), 41.6, 1e-9);
  auto ll = wendral::coords::xy_to_latlon(map, -1000, 2000);
  EXPECT_EQ(r["point_b"], (json{{"lat", ll.lat}, {"lon", ll.lon}}));
  // A lat/lon input is converted by the mission's own map.
  auto p = wendral::coords::position_to_xy(map, wendral::coords::LatLon{41.61, 41.6}, std::nullopt);
  // The nested lat_lon form is accepted as well as the flat one. The distance is exactly 0 because
  // the tool and the test convert the same position on the same map.
  json d = call("distance_between", {{"point_a", {{"lat_lon", {{"lat", 41.61}, {"lon", 41.6}}}}}, {"point_b", xy(p.x, p.y)}});
  EXPECT_EQ(d["distance_m"].get<double>(), 0);
}

TEST_F(GeometryTools, RefusesPositionsOffTheGlobeAndMissionsNotOpen) {
  // One value out of range at a time, so the refusal has to name the coordinate at fault.
  EXPECT_NE(refusal("midpoint", {{"point_a", {{"lat", 91}, {"lon", 0}}}, {"point_b", xy(0, 0)}}).find("lat"),
            std::string::npos);
  EXPECT_NE(refusal("midpoint", {{"point_a", {{"lat", 0}, {"lon", 180.5}}}, {"point_b", xy(0, 0)}}).find("lon"),
            std::string::npos);
  // x and y have no fixed limits of their own; the point is refused because it has no place on the
  // globe, and the message names the map and both numbers.
  const std::string far = refusal("midpoint", {{"point_a", xy(1e12, 1e12)}, {"point_b", xy(1e12, 1e12)}});
  EXPECT_NE(far.find("cannot be placed on Caucasus: map x 1000000000000.0, y 1000000000000.0 lies off the globe"),
            std::string::npos)
      << far;
  // A bad position or a closed mission is the caller's mistake, so the text must not speak of a
  // defect.
  EXPECT_EQ(far.find("defect"), std::string::npos) << far;
  const std::string closed = refusal("midpoint", {{"point_a", xy(0, 0)}, {"point_b", xy(0, 0)}}, "ffffffff");
  EXPECT_EQ(closed.find("defect"), std::string::npos) << closed;
  EXPECT_NE(closed.find("ffffffff"), std::string::npos) << closed;
}

// An answer is a point of the globe as every point given is: one worked out past it is refused, not answered
// with a latitude/longitude that names another point.
TEST_F(GeometryTools, AnswersWithNoPlaceOnTheGlobeAreRefused) {
  // Fixes the random draws at heading 90 and the full share of the distance, so the random point
  // lands exactly max_distance_m east of its origin.
  geo::ScopedRandomDraws east({[] { return 90; }, [] { return 1.0; }});
  const std::string head = "Error executing tool ";
  const std::string lead = ": The answer would lie where Caucasus has no place for it: map x ";
  const std::string beyond = " lies farther from the map's origin than the globe allows on this map's projection. "
                             "Nothing was changed.";
  const std::string east_west = " lies more than 10000 km east or west of the map's central meridian, past which "
                                "this map's projection gives no latitude/longitude that leads back to the same point. "
                                "Nothing was changed.";
  const json edge = xy(-280000, 9900482);  // a metre inside the map's eastern edge, 10,000 km from its meridian
  struct Case {
    const char* tool;
    json args;
    std::string said;
  };
  // The numbers in each text are where the answer would lie. A step of 1000 m taken 1e5 times from
  // -280000 gives x 99720000; 2 m east of the edge gives y 9900484, and the fixed draws put the
  // random point 5 m east, at 9900487. In the first row 1e308 swallows the starting x, while y
  // stays put because the sine of 0 is 0.
  const std::vector<Case> cases = {
      {"point_from_heading", {{"origin", xy(-280000, 640000)}, {"heading_deg", 0}, {"distance_m", 1e308}},
       "1e+308, y 640000.0" + beyond},
      {"point_from_heading", {{"origin", edge}, {"heading_deg", 90}, {"distance_m", 2}},
       "-280000.0, y 9900484.0" + east_west},
      {"lerp_point", {{"point_a", xy(-280000, 640000)}, {"point_b", xy(-279000, 640000)}, {"t", 1e5}},
       "99720000.0, y 640000.0" + beyond},
      {"random_point_within", {{"origin", edge}, {"max_distance_m", 5}}, "-280000.0, y 9900487.0" + east_west},
  };
  for (const Case& c : cases) {
    // Compares the whole sentence, so a change of wording in the tools has to be made here too.
    SCOPED_TRACE(c.tool);
    EXPECT_EQ(refusal(c.tool, c.args), head + c.tool + lead + c.said);
  }
  // The same tools a step short of the edge answer, and their answer is taken back as the same point.
  json near = call("point_from_heading", {{"origin", edge}, {"heading_deg", 90}, {"distance_m", 0.5}});
  // Sends the answer back once as latitude and longitude and once as x, y; the two must meet
  // within a millimetre, even half a metre from the edge.
  json back = call("distance_between", {{"point_a", {{"lat", near["lat"]}, {"lon", near["lon"]}}},
                                        {"point_b", xy(near["x"], near["y"])}});
  EXPECT_LT(back["distance_m"].get<double>(), 1e-3);
}

TEST_F(GeometryTools, RandomPointUsesTheDrawsInOrder) {
  int calls = 0;
  // Both draws share one counter, and each gives a usable value only in its own turn: the heading
  // first, then the share of the distance. Drawn in the other order, both would be -1.
  geo::ScopedRandomDraws fixed({[&] { return ++calls == 1 ? 90 : -1; }, [&] { return ++calls == 2 ? 0.5 : -1.0; }});
  json r = call("random_point_within", {{"origin", xy(10, 20)}, {"max_distance_m", 4000}, {"min_distance_m", 2000}});
  // One heading and one share, with no drawing again.
  EXPECT_EQ(calls, 2);
  EXPECT_NEAR(r["x"].get<double>(), 10, 1e-9);
  // The share runs from the minimum to the maximum: 2000 + 0.5 * (4000 - 2000) = 3000 m east of y
  // 20.
  EXPECT_DOUBLE_EQ(r["y"].get<double>(), 3020);
  EXPECT_EQ(r["max_distance_m"].get<double>(), 4000);
  EXPECT_EQ(r["min_distance_m"].get<double>(), 2000);
  // Starting the count again lets the same two draws serve a second call.
  calls = 0;
  json dflt = call("random_point_within", {{"origin", xy(10, 20)}, {"max_distance_m", 0}});
  EXPECT_TRUE(dflt["min_distance_m"].is_number_float());
  EXPECT_EQ(dflt["min_distance_m"].get<double>(), 0);
  EXPECT_EQ(dflt["x"].get<double>(), 10);  // a maximum of 0 is the origin itself
  EXPECT_EQ(dflt["y"].get<double>(), 20);
}

TEST_F(GeometryTools, RandomPointStaysInTheRingOnWholeDegrees) {
  bool differed = false;
  json first;
  // Uses the real draws, so the checks are limits that hold for any outcome and not fixed points.
  for (int i = 0; i < 200; ++i) {
    json r = call("random_point_within", {{"origin", xy(0, 0)}, {"max_distance_m", 5000}, {"min_distance_m", 2000}});
    const double x = r["x"], y = r["y"];
    const double d = std::hypot(x, y);
    EXPECT_GE(d, 2000 - 1e-6);
    EXPECT_LT(d, 5000 + 1e-6);
    // Turns the position back into a compass heading from 0 to 360, to show that headings are
    // drawn as whole degrees.
    const double deg = std::fmod(std::atan2(y, x) * 180 / M_PI + 360, 360);
    EXPECT_NEAR(deg, std::round(deg), 1e-6);
    if (i == 0) first = r;
    else differed = differed || r["x"] != first["x"];
  }
  // One different x among the 200 is enough; this catches a draw that gives the same point each
  // time.
  EXPECT_TRUE(differed);
  // Equal limits are allowed and leave a single circle, so only the heading is random.
  json ring = call("random_point_within", {{"origin", xy(0, 0)}, {"max_distance_m", 700}, {"min_distance_m", 700}});
  EXPECT_NEAR(std::hypot(ring["x"].get<double>(), ring["y"].get<double>()), 700, 1e-9);
}

TEST_F(GeometryTools, RandomPointChecksItsRangeFirst) {
  // Checked before the session, so an id that is not open still gets the range sentence.
  EXPECT_EQ(refusal("random_point_within", {{"origin", xy(0, 0)}, {"max_distance_m", 1000}, {"min_distance_m", 3000}},
                    "ffffffff"),
            "Error executing tool random_point_within: min_distance_m (3000.0) must be <= max_distance_m (1000.0)");
  mcp::Tool* tool = app_.server->find_tool("random_point_within");
  // Both distances are negative but in the right order, so the first message shows that the
  // maximum is checked before the minimum.
  json params = {{"session_id", "ffffffff"}, {"origin", {{"lat_lon", nullptr}, {"xy", xy(0, 0)}}},
                 {"max_distance_m", -1.0}, {"min_distance_m", -2.0}};
  // Captures params by reference, so each call sees the latest values. If the tool doesn't refuse,
  // the empty text fails the comparison.
  auto text = [&] {
    try {
      tool->fn(params);
    } catch (const geo::GeometryRefusal& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(text(), "max_distance_m must be >= 0, got -1.0");
  params["max_distance_m"] = 1.0;
  EXPECT_EQ(text(), "min_distance_m must be >= 0, got -2.0");
}

TEST_F(GeometryTools, PointInCircularAndFourPointZones) {
  struct Case {
    const char* what;
    std::int64_t zone;
    double x, y;
    bool inside;
  };
  // Borders count as inside. The circle reaches x -500, so -499.999 is out. At y 5000 the dart
  // spans x -8000 to -7500, which holds -7800 and has -7500 on its edge. At y 10000 it spans only
  // -6000 to -5000, so -7000 falls in the notch though it lies between the outer corners.
  const Case cases[] = {
      {"circle centre", 3, -1000, 2000, true},    {"on the circle", 3, -500, 2000, true},
      {"just outside", 3, -499.999, 2000, false}, {"dart arm", 8, -7800, 5000, true},
      {"dart notch", 8, -7000, 10000, false},     {"dart inner corner", 8, -6000, 10000, true},
      {"on a dart edge", 8, -7500, 5000, true},   {"beyond the tip", 8, -4000, 10000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json r = call("point_in_zone", {{"point", xy(c.x, c.y)}, {"zone_id", c.zone}});
    EXPECT_EQ(r["inside"].get<bool>(), c.inside);
    // The distance is measured to the zone's stored x, y, for the dart too, and not to a centre
    // worked out from its corners.
    const double cx = c.zone == 3 ? -1000 : -9000, cy = c.zone == 3 ? 2000 : 9000;
    EXPECT_EQ(r["distance_to_center_m"].get<double>(), std::hypot(c.x - cx, c.y - cy));
    EXPECT_EQ(r["zone_id"].get<std::int64_t>(), c.zone);
  }
  json quad = call("point_in_zone", {{"point", xy(0, 0)}, {"zone_id", 8}});
  EXPECT_EQ(quad["zone_kind"], "quad");
  // A four-point zone does have a stored radius, 77 here, but it plays no part in the shape, so
  // the tool reports null.
  EXPECT_TRUE(quad["zone_radius_m"].is_null());
  EXPECT_EQ(quad["zone_name"], "dart");
  json circle = call("point_in_zone", {{"point", xy(0, 0)}, {"zone_id", 3}});
  EXPECT_EQ(circle["zone_kind"], "circular");
  EXPECT_EQ(circle["zone_radius_m"].get<double>(), 500);
  std::vector<std::string> keys;
  for (auto it = circle.begin(); it != circle.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"inside", "distance_to_center_m", "zone_id", "zone_name", "zone_radius_m",
                                            "zone_kind", "point"}));
  // Asking about a zone must not mark the mission as changed.
  EXPECT_FALSE(session_->dirty);
  EXPECT_EQ(refusal("point_in_zone", {{"point", xy(0, 0)}, {"zone_id", 4}}),
            "Error executing tool point_in_zone: Zone id 4 not found in mission. Available zone ids: [3, 8]. Use "
            "list_zones(mission_id) to inspect zones.");
}

TEST_F(GeometryTools, PointsInZoneSummariesAndLimits) {
  // The first and third points lie 0 and 400 m from the centre, within the radius of 500; the
  // second is about 2236 m away. That mix makes any_inside true and all_inside false.
  json r = call("points_in_zone",
                {{"points", json::array({xy(-1000, 2000), xy(0, 0), {{"x", -1000}, {"y", 2400}}})}, {"zone_id", 3}});
  EXPECT_EQ(r["results"].size(), 3u);
  // The index counts from 0 and follows the order of the points sent.
  EXPECT_EQ(r["results"][1], (json{{"index", 1}, {"inside", false}, {"distance_to_center_m", std::hypot(1000.0, 2000.0)}}));
  EXPECT_EQ(r["inside_count"], 2);
  EXPECT_FALSE(r["all_inside"].get<bool>());
  EXPECT_TRUE(r["any_inside"].get<bool>());
  EXPECT_EQ(r["zone_kind"], "circular");

  // No points is a valid call: all_inside is true because no point fails it, and any_inside is
  // false.
  json none = call("points_in_zone", {{"points", json::array()}, {"zone_id", 8}});
  EXPECT_EQ(none["results"], json::array());
  EXPECT_TRUE(none["all_inside"].get<bool>());
  EXPECT_FALSE(none["any_inside"].get<bool>());
  EXPECT_EQ(none["inside_count"], 0);
  // The zone is looked up even when there is no point to test, so an unknown id is still refused.
  EXPECT_NE(refusal("points_in_zone", {{"points", json::array()}, {"zone_id", 99}}).find("Available zone ids: [3, 8]"),
            std::string::npos);

  json hundred = json::array();
  // The points run up to 99 m from the centre, all inside the circle, so the count also shows that
  // none was dropped.
  for (int i = 0; i < 100; ++i) hundred.push_back(xy(-1000, 2000 + i));
  EXPECT_EQ(call("points_in_zone", {{"points", hundred}, {"zone_id", 3}})["inside_count"], 100);
  hundred.push_back(xy(0, 0));
  // The limit is checked before the session: the id isn't open, yet the text is about the 101
  // points.
  EXPECT_EQ(refusal("points_in_zone", {{"points", hundred}, {"zone_id", 3}}, "ffffffff"),
            "Error executing tool points_in_zone: points_in_zone accepts at most 100 points per call, got 101. Split "
            "into multiple calls.");
}

// Here the zone and the terrain come from the mission loader and not from tables built by hand.
TEST(GeometryOnAnOpenedMission, ZoneOfAFixtureOnItsOwnMap) {
#ifndef WENDRAL_SHARED_FIXTURES
  GTEST_SKIP() << "no shared fixtures";
#else
  const std::filesystem::path file = std::filesystem::path(WENDRAL_SHARED_FIXTURES) / "miz" / "linked-trigger-zone.miz";
  // The skip also leaves the test, so the loader is never given a file that doesn't exist.
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file;
  wendral::model_rules::LoadReport report;
  wendral::App app = wendral::build_server();
  wendral::Session s;
  s.session_id = "0000beef";
  s.mission = wendral::mission_loader::open(file.string(), report);
  app.pool->add(std::move(s));
  // The zone: id 165, radius 3000 at x 5958.0306712504, y -6150.2252090327; the map is made from the theatre.
  json args = {{"mission_id", "0000beef"}, {"point", {{"x", 5958.0306712504 + 3000}, {"y", -6150.2252090327}}},
               {"zone_id", 165}};
  // The point lies one radius north of the centre, so the zone's border has to count as inside on
  // loaded data too.
  auto result = app.server->call_tool()("point_in_zone", args);
  json r = json::parse(result.content.at(0)["text"].get<std::string>());
  EXPECT_TRUE(r["inside"].get<bool>());
  EXPECT_EQ(r["zone_name"], "New Trigger Zone-1");
  EXPECT_EQ(r["zone_radius_m"].get<double>(), 3000);
  EXPECT_NEAR(r["distance_to_center_m"].get<double>(), 3000, 1e-9);
  EXPECT_EQ(app.pool->get("0000beef").mission->terrain->name(), "Caucasus");
#endif
}

}  // namespace
