// Trigger zones: lookup by id among plain zone records, and containment for circles and four-point zones.
#include <gtest/gtest.h>

#include "kestrix/terrain.h"
#include "wendral/terrain_registry.h"
#include "wendral/tools/geometry.h"

namespace geo = wendral::tools::geometry;
using json = nlohmann::ordered_json;

namespace {

struct QuadCase {
  const char* what;
  double x, y;
  bool inside;
};

TEST(Zones, ConvexQuadWithEdgesCornersAndTolerance) {
  const std::vector<geo::Corner> square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  const std::vector<QuadCase> cases = {
      {"centre", 5, 5, true},           {"on an edge", 0, 5, true},       {"on a corner", 10, 10, true},
      {"within tolerance", -9e-7, 5, true}, {"beyond tolerance", -2e-6, 5, false}, {"outside", 11, 5, false},
      {"level with a corner, left", 5, 0, true}, {"level with a corner, outside", -1, 0, false},
      {"level with a corner, right", 11, 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(geo::inside_quad(c.x, c.y, square), c.inside);
  }
  EXPECT_FALSE(geo::inside_quad(0, 0, {}));
}

TEST(Zones, ConcaveQuadHasANotch) {
  // An arrowhead: the corner (5, 4) pushed in towards the far corner (5, 10).
  const std::vector<geo::Corner> dart = {{0, 0}, {5, 10}, {10, 0}, {5, 4}};
  const std::vector<QuadCase> cases = {
      {"in the notch", 5, 2, false}, {"left arm", 2, 3, true},          {"right arm", 8, 3, true},
      {"tip", 5, 9, true},           {"on the pushed-in corner", 5, 4, true}, {"level with the tip, beyond", 5, 11, false},
      // A ray through the pushed-in corner must not flip twice.
      {"level with the inner corner, left of the dart", 1, 4, false}, {"level with the inner corner, in an arm", 3, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(geo::inside_quad(c.x, c.y, dart), c.inside);
  }
}

TEST(Zones, ResolveFindsTheFirstMatchAndRefusesAnUnknownId) {
  auto map = kestrix::make_terrain(wendral::terrain_registry::terrain_class("Caucasus"));
  std::vector<geo::ZoneRecord> zones(4);
  zones[0].zone_id = 5;
  zones[0].name = "circle";
  zones[0].radius = 100;
  zones[0].x = 1000;
  zones[0].y = 2000;
  zones[1].zone_id = 1.0;
  zones[1].name = "quad";
  zones[1].type = 2;
  zones[1].verticies = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  zones[2].zone_id = 2;
  zones[3].zone_id = 1;
  zones[3].name = "second with id 1";

  auto circle = geo::resolve_zone(zones, 5, *map);
  EXPECT_EQ(circle.type, 0);  // no type: a circle
  EXPECT_EQ(circle.position.x, 1000);
  EXPECT_TRUE(geo::inside_zone(circle, 1100, 2000));   // on the circle
  EXPECT_FALSE(geo::inside_zone(circle, 1100.001, 2000));
  EXPECT_TRUE(circle.position.projection);             // a point of the mission's map

  auto quad = geo::resolve_zone(zones, 1, *map);
  EXPECT_EQ(quad.name, "quad");  // 1.0 equals 1; the first in file order wins
  EXPECT_EQ(quad.type, 2);
  EXPECT_TRUE(geo::inside_zone(quad, 10, 10));
  EXPECT_FALSE(geo::inside_zone(quad, 11, 10));

  try {
    geo::resolve_zone(zones, 7, *map);
    FAIL();
  } catch (const geo::ZoneNotFound& e) {
    EXPECT_EQ(std::string(e.what()),
              "Zone id 7 not found in mission. Available zone ids: [1.0, 1, 2, 5]. Use list_zones(session_id) to inspect zones.");
  }
  try {
    geo::resolve_zone({}, 7, *map);
    FAIL();
  } catch (const geo::ZoneNotFound& e) {
    EXPECT_EQ(std::string(e.what()),
              "Zone id 7 not found in mission. Available zone ids: []. Use list_zones(session_id) to inspect zones.");
  }
}

}  // namespace
