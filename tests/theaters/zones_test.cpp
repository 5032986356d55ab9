// Trigger zones: lookup by id among plain zone records, and containment for circles and four-point zones.
#include <gtest/gtest.h>

#include <cmath>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "wendral/mission/maps/terrain_registry.h"
#include "wendral/tools/terrain/geometry.h"

namespace geo = wendral::tools::geometry;
using json = nlohmann::ordered_json;

namespace {

// One probe point with its expected answer, shared by the two tests below; what names the case in
// a failure message.
struct QuadCase {
  const char* what;
  double x, y;
  bool inside;
};

TEST(Zones, ConvexQuadWithEdgesCornersAndTolerance) {
  // The edges are 10 long and straight, so the slack works out at 1e-6 to either side: x = -9e-7
  // still counts as on the left edge, x = -2e-6 does not.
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
  // An empty corner list must answer false, even for a point at the origin.
  EXPECT_FALSE(geo::inside_quad(0, 0, {}));
}

TEST(Zones, ConcaveQuadHasANotch) {
  // An arrowhead: the corner (5, 4) pushed in towards the far corner (5, 10).
  const std::vector<geo::Corner> dart = {{0, 0}, {5, 10}, {10, 0}, {5, 4}};
  // Expected answers follow from where the edges cross the probe's height. At y = 3 the left arm
  // runs from x = 1.5 to 3.75, so 2 is inside; at y = 2 the notch runs from 2.5 to 7.5, so 5 is
  // outside. At y = 4 the outer edges lie at x = 2 and 8, which puts 1 outside and 3 inside.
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
  // A real id on purpose, placed before the integer 1 of the last record: the two compare equal
  // but print differently, so both the lookup order and the refusal text can be checked.
  zones[1].zone_id = 1.0;
  zones[1].name = "quad";
  zones[1].type = 2;
  zones[1].verticies = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  // Never looked up; it is here to appear in the list of available ids.
  zones[2].zone_id = 2;
  zones[3].zone_id = 1;
  zones[3].name = "second with id 1";

  auto circle = geo::resolve_zone(zones, 5, *map);
  EXPECT_EQ(circle.type, 0);  // no type: a circle
  EXPECT_EQ(circle.position.x, 1000);
  EXPECT_TRUE(geo::inside_zone(circle, 1100, 2000));   // on the circle
  // This point is 100.001 from the centre of a circle of radius 100, so a circle gives no slack of
  // even a thousandth.
  EXPECT_FALSE(geo::inside_zone(circle, 1100.001, 2000));
  EXPECT_TRUE(circle.position.projection);             // a point of the mission's map

  auto quad = geo::resolve_zone(zones, 1, *map);
  EXPECT_EQ(quad.name, "quad");  // 1.0 equals 1; the first in file order wins
  EXPECT_EQ(quad.type, 2);
  EXPECT_TRUE(geo::inside_zone(quad, 10, 10));
  EXPECT_FALSE(geo::inside_zone(quad, 11, 10));

  // The throw is caught by hand because its whole text is compared. FAIL() ends the test at once
  // if nothing is thrown.
  try {
    geo::resolve_zone(zones, 7, *map);
    FAIL();
  } catch (const geo::ZoneNotFound& e) {
    // The ids are sorted by value, not listed in file order (5, 1.0, 2, 1). The two equal ones
    // stay in file order, and 1.0 keeps its fraction in the text.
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

namespace {

// Near the edges of a four-point zone: the tolerance is 1e-06 of the larger of 1 and the edge's
// |dx| + |dy|, so a point just off a diagonal edge counts as on it further out than off a straight one.
TEST(Zones, OnEdgeToleranceFollowsTheEdgesDirectionAndSize) {
  // Each edge has |dx| + |dy| = 20 and a length of 14.142. The cross product may reach 20e-6, and
  // dividing by the length gives a distance of 1.414e-6, which is why 1.3e-6 is on the edge and
  // 1.5e-6 is not.
  const std::vector<geo::Corner> diamond = {{0, -10}, {10, 0}, {0, 10}, {-10, 0}};
  const std::vector<geo::Corner> square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  // Here |dx| + |dy| is 0.2, so the floor of 1 applies: 1e-6 / 0.14142 gives a distance of
  // 7.07e-6, between the 7e-6 and 7.2e-6 probed below.
  const std::vector<geo::Corner> tiny = {{0, -0.1}, {0.1, 0}, {0, 0.1}, {-0.1, 0}};  // edges 0.14 m long
  // Moving by d * k in x and -d * k in y shifts a point by exactly d at right angles to the lower
  // right edge, starting from its midpoint (5, -5) or (0.05, -0.05).
  const double k = 1 / std::sqrt(2.0);
  struct Case {
    const char* what;
    const std::vector<geo::Corner>* corners;
    double x, y;
    bool inside;
  };
  // For the two collinear cases the cross product with the left edge is 0 however far up the point
  // lies, so the edge's extent has to decide: 5e-7 past the corner is accepted, 2e-6 is not.
  const std::vector<Case> cases = {
      {"diagonal edge, 1.3e-6 out", &diamond, 5 + 1.3e-6 * k, -5 - 1.3e-6 * k, true},
      {"diagonal edge, 1.5e-6 out", &diamond, 5 + 1.5e-6 * k, -5 - 1.5e-6 * k, false},
      {"straight edge, 1.3e-6 out", &square, -1.3e-6, 5, false},
      {"straight edge, 1e-6 out", &square, -1e-6, 5, true},
      {"collinear just past a corner", &square, 0, 10 + 5e-7, true},
      {"collinear past a corner beyond the box", &square, 0, 10 + 2e-6, false},
      // Below a metre the tolerance stays 1e-06 of the cross product, so it widens as the edge shrinks.
      {"short diagonal edge, 7e-6 out", &tiny, 0.05 + 7e-6 * k, -0.05 - 7e-6 * k, true},
      {"short diagonal edge, 7.2e-6 out", &tiny, 0.05 + 7.2e-6 * k, -0.05 - 7.2e-6 * k, false},
      {"diamond corner", &diamond, 10, 0, true},
      {"level with the diamond's side corners, outside", &diamond, 11, 0, false},
      {"level with the diamond's side corners, inside", &diamond, 9, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(geo::inside_quad(c.x, c.y, *c.corners), c.inside);
  }
}

// The id is a Value so that a test can store an integer or a real. No type, corners, hidden flag
// or linked unit is set; a test that needs one adds it to the returned table.
kestrix::TableRef zone_table(kestrix::Value id, const char* name) {
  kestrix::TableRef z = kestrix::Table::make();
  z->set("zoneId", id);
  z->set("name", name);
  z->set("x", 100.0);
  z->set("y", 200.0);
  z->set("radius", 50);
  return z;
}

// Zones read from a mission's own tree, as a file stores them.
class MissionZones : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so zones set by one test do not reach the next. The
  // terrain is set by hand because no mission file is opened here.
  void SetUp() override {
    mission_.theatre = "Caucasus";
    mission_.terrain = kestrix::make_terrain(wendral::terrain_registry::terrain_class("Caucasus"));
  }
  // The order of the argument becomes the file order. Each call puts a new table under triggers,
  // which lets a loop swap one set of zones for another within the same test.
  void with_zones(const std::vector<kestrix::TableRef>& zones) {
    kestrix::TableRef list = kestrix::Table::make();
    for (const auto& z : zones) list->push_back(z);
    kestrix::TableRef triggers = kestrix::Table::make();
    triggers->set("zones", list);
    mission_.mission->set("triggers", triggers);
  }
  // Gives the refusal's text, or "(found)" when a zone was resolved; that can't equal an expected
  // message, so a wrong match shows up as a readable difference.
  std::string refusal(std::int64_t id) {
    try {
      geo::resolve_zone(mission_, id);
    } catch (const geo::ZoneNotFound& e) {
      return e.what();
    }
    return "(found)";
  }
  kestrix::Mission mission_;
};

TEST_F(MissionZones, CornersInKeyOrderAndCirclesWithoutAType) {
  kestrix::TableRef quad = zone_table(4, "quad");
  quad->set("type", 2);
  kestrix::TableRef corners = kestrix::Table::make();
  // Stored out of order, with coordinates derived from the key (key 3 holds 30, 31), so a corner
  // in the wrong place or with x and y swapped is visible in the result.
  const std::pair<std::int64_t, geo::Corner> stored[] = {{3, {30, 31}}, {1, {10, 11}}, {4, {40, 41}}, {2, {20, 21}}};
  for (const auto& [key, xy] : stored) {
    kestrix::TableRef c = kestrix::Table::make();
    c->set("x", xy.first);
    c->set("y", xy.second);
    corners->set(key, c);
  }
  // The stored key and the record's field are spelled verticies, while the resolved zone has
  // vertices.
  quad->set("verticies", corners);
  kestrix::TableRef untyped = zone_table(6, "untyped");
  kestrix::TableRef zero = zone_table(7, "zero");
  zero->set("type", 0);
  with_zones({quad, untyped, zero});

  auto q = geo::resolve_zone(mission_, 4);
  EXPECT_EQ(q.type, 2);
  EXPECT_EQ(q.vertices, (std::vector<geo::Corner>{{10, 11}, {20, 21}, {30, 31}, {40, 41}}));
  EXPECT_EQ(q.position.x, 100);
  EXPECT_EQ(q.position.y, 200);
  EXPECT_EQ(q.position.projection, mission_.terrain->projection());
  // A missing type and a stored 0 must give the same circle.
  for (std::int64_t id : {6, 7}) {
    SCOPED_TRACE(id);
    auto c = geo::resolve_zone(mission_, id);
    EXPECT_EQ(c.type, 0);
    EXPECT_TRUE(c.vertices.empty());
    EXPECT_EQ(c.radius, 50);
  }
}

TEST_F(MissionZones, FirstOfTwoEqualIdsWinsAndUnknownIdsListTheIdsSorted) {
  // An empty found selects the refusal branch below, so a case fills in either found or listed.
  struct Case {
    std::vector<kestrix::Value> ids;  // in file order
    std::int64_t asked;
    std::string found;                // the name of the zone found: "#" and its place in file order
    std::string listed;               // the ids of the refusal, when nothing is found
  };
  // 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992. Comparing ids as
  // doubles would find the wrong zone and could not order the last pair. Likewise 2.5 must not be
  // cut down to match 2, while 3.0 does match 3.
  const std::vector<Case> cases = {
      {{5, 1, 2}, 7, "", "[1, 2, 5]"},
      {{}, 7, "", "[]"},
      {{5, 1, 2}, 1, "#1", ""},
      {{3, 3}, 3, "#0", ""},
      {{2, 3.0, 3}, 3, "#1", ""},
      {{2.5}, 2, "", "[2.5]"},
      {{std::int64_t(9007199254740993)}, 9007199254740992, "", "[9007199254740993]"},
      {{std::int64_t(9007199254740993)}, 9007199254740993, "#0", ""},
      {{std::int64_t(9007199254740993), std::int64_t(9007199254740992)}, 1, "", "[9007199254740992, 9007199254740993]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    std::vector<kestrix::TableRef> zones;
    // Ids may repeat within a case, so the name carries the position and tells which of two equal
    // zones was found.
    for (std::size_t i = 0; i < c.ids.size(); ++i) zones.push_back(zone_table(c.ids[i], ("#" + std::to_string(i)).c_str()));
    with_zones(zones);
    if (!c.found.empty()) {
      auto z = geo::resolve_zone(mission_, c.asked);
      EXPECT_EQ(z.name, c.found);
      // Also holds where the stored id is the real 3.0.
      EXPECT_EQ(z.id, c.asked);
    } else {
      EXPECT_EQ(refusal(c.asked), "Zone id " + std::to_string(c.asked) + " not found in mission. Available zone ids: " +
                                      c.listed + ". Use list_zones(session_id) to inspect zones.");
    }
  }
  // A mission with no triggers table is refused just like one with an empty zone list, with no
  // other error.
  mission_.mission->erase("triggers");
  EXPECT_EQ(refusal(1), "Zone id 1 not found in mission. Available zone ids: []. Use list_zones(session_id) to inspect zones.");
}

// A zone's map flags as its record reads them: hidden only by a stored true, and the unit it is linked to by a whole
// number (none where it stores none, or no number).
TEST_F(MissionZones, RecordsReadTheHiddenFlagAndTheLinkedUnit) {
  // An empty optional means the key is not stored at all, which is a different input from a stored
  // false or a value of the wrong type.
  struct Case {
    const char* what;
    std::optional<kestrix::Value> hidden, link;
    bool is_hidden;
    std::optional<std::int64_t> linked;
  } cases[] = {
      {"neither stored", std::nullopt, std::nullopt, false, std::nullopt},
      {"hidden, linked to unit 12", kestrix::Value(true), kestrix::Value(12), true, 12},
      {"shown, linked by a whole real", kestrix::Value(false), kestrix::Value(7.0), false, 7},
      {"a hidden flag that is no boolean, a link that is no number", kestrix::Value("true"), kestrix::Value("12"), false,
       std::nullopt},
  };
  std::vector<kestrix::TableRef> zones;
  for (const Case& c : cases) {
    kestrix::TableRef z = zone_table(static_cast<std::int64_t>(zones.size() + 1), c.what);
    if (c.hidden) z->set("hidden", *c.hidden);
    if (c.link) z->set("linkUnit", *c.link);
    zones.push_back(z);
  }
  with_zones(zones);
  const std::vector<geo::ZoneRecord> records = geo::zone_records(mission_);
  // Must stop the test on a mismatch, since the loop below uses one index for records, cases and
  // zones.
  ASSERT_EQ(records.size(), std::size(cases));
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(records[i].hidden, cases[i].is_hidden);
    EXPECT_EQ(records[i].link_unit, cases[i].linked);
    // The record points at the zone's own table in the mission, not at a copy.
    EXPECT_EQ(records[i].table, zones[i].get());
  }
}

}  // namespace
