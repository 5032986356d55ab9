// Stands under statics: the radius rule, which static takes a stand, and marks that are never undone.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/groups/parking.h"

namespace {

using namespace wendral::parking;
using kestrix::ParkingSlot;

ParkingSlot stand(std::int64_t idx, double x, double y, double width = 30, double length = 20) {
  ParkingSlot s;
  s.crossroad_idx = idx;
  s.slot_name = "S" + std::to_string(idx);
  s.position.x = x;
  s.position.y = y;
  s.width = width;
  s.length = length;
  return s;
}

// A mission whose statics are given as Lua unit tables per coalition, in that order.
kestrix::Mission mission(const std::string& blue_units, const std::string& neutral_units = "") {
  auto side = [](const char* name, const std::string& units) {
    if (units.empty()) return std::string();
    return std::string(name) + " = { country = { { id = 2, name = 'C', static = { group = { { groupId = 1, units = { " +
           units + " } } } } } } }, ";
  };
  kestrix::Mission m;
  kestrix::TableRef env =
      kestrix::loads("mission = { coalition = { " + side("blue", blue_units) + side("neutral", neutral_units) + "} }");
  m.mission = *env->find("mission")->if_table();
  return m;
}

TEST(StaticStands, TheRadiusIsHalfTheLargerSideOr15Metres) {
  struct Case {
    double width, length, radius;
  };
  for (const Case& c : {Case{30, 20, 15}, Case{0, 0, 15}, Case{0, 40, 20}, Case{-3, 0, 15}, Case{12, 8, 6}})
    EXPECT_DOUBLE_EQ(slot_radius_m(stand(1, 0, 0, c.width, c.length)), c.radius) << c.width << "x" << c.length;
}

TEST(StaticStands, AStaticTakesAStandWithinTheRadiusExactly) {
  kestrix::Airport a;
  a.parking_slots = {stand(1, 0, 0), stand(2, 100, 0), stand(3, 200, 0)};
  // 15 m from stand 1 exactly; 15.001 m from stand 2.
  kestrix::Mission m = mission("{ unitId = 7, type = 'Hangar', x = 15, y = 0 }, { unitId = 8, x = 115.001, y = 0 }");
  const std::vector<StaticMark> marks = mark_static_occupied(m, a);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].parking_id, 1);
  EXPECT_EQ(marks[0].slot_name, "S1");
  EXPECT_EQ(marks[0].occupied_by_static_id, 7);
  EXPECT_EQ(marks[0].static_type, "Hangar");
  EXPECT_EQ(a.parking_slots[0].unit_id, 7);
  EXPECT_FALSE(a.parking_slots[1].unit_id);
  EXPECT_TRUE(mark_static_occupied(m, a).empty()) << "a second call marks nothing";
  EXPECT_EQ(a.parking_slots[0].unit_id, 7);
}

TEST(StaticStands, WhichStaticTakesWhichStand) {
  kestrix::Airport a;
  a.parking_slots = {stand(1, 0, 0), stand(2, 20, 0), stand(3, 500, 0), stand(4, 900, 0)};
  a.parking_slots[2].unit_id = 99;  // an aircraft holds stand 3
  // The first static in mission order takes a stand; one static between two stands takes both; a neutral static
  // and one without an id take stands as any other; a unit without a position is passed over.
  kestrix::Mission m = mission("{ unitId = 5, type = 'A', x = 10, y = 0 }, { unitId = 6, type = 'B', x = 1, y = 0 }, "
                               "{ unitId = 9, x = 500, y = 0 }, { unitId = 10, type = 'lost' }",
                               "{ type = 'Crate', x = 900, y = 3 }");
  const std::vector<StaticMark> marks = mark_static_occupied(m, a);
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].occupied_by_static_id, 5);
  EXPECT_EQ(marks[1].occupied_by_static_id, 5);
  EXPECT_EQ(marks[1].parking_id, 2);
  EXPECT_EQ(marks[2].parking_id, 4);
  EXPECT_EQ(marks[2].occupied_by_static_id, 0);
  EXPECT_EQ(marks[2].static_type, "Crate");
  EXPECT_EQ(a.parking_slots[3].unit_id, 0) << "id 0 still holds the stand";
  EXPECT_EQ(a.parking_slots[2].unit_id, 99) << "a held stand is neither changed nor reported";
  EXPECT_EQ(static_positions(m).size(), 4u);
}

TEST(StaticStands, NothingToMarkChangesNothing) {
  kestrix::Airport empty;
  EXPECT_TRUE(mark_static_occupied(mission("{ unitId = 5, x = 0, y = 0 }"), empty).empty());
  kestrix::Airport a;
  a.parking_slots = {stand(1, 0, 0)};
  kestrix::Mission none;
  none.mission = kestrix::Table::make();
  EXPECT_TRUE(mark_static_occupied(none, a).empty());
  EXPECT_FALSE(a.parking_slots[0].unit_id);
}

}  // namespace
