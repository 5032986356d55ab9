// The mission's air starts read once for placing several flights in turn: each step is the one a fresh reading of
// the mission gives, once every group moved or retyped since is renewed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/placement/air_starts.h"

namespace {

using wendral::air_starts::Clearance;

// A plane group `name` (id `id`) whose waypoint 0 and aircraft stand at x 0 and each y given, at 2,000 m, in the air.
std::string flight(int id, const std::string& name, const std::vector<int>& ys) {
  std::string units;
  for (std::size_t n = 0; n < ys.size(); ++n)
    units += "{ unitId = " + std::to_string(id * 10 + int(n)) + ", name = '" + name + "-" + std::to_string(n + 1) +
             "', x = 0, y = " + std::to_string(ys[n]) + ", alt = 2000 }, ";
  return "{ groupId = " + std::to_string(id) + ", name = '" + name + "', units = { " + units +
         "}, route = { points = { { x = 0, y = " + std::to_string(ys.front()) +
         ", alt = 2000, type = 'Turning Point', action = 'Turning Point' } } } }, ";
}

// 'Alpha' at y 0, 'Bravo' (two aircraft) at y 300 and 340, 'Charlie' at y 5000: all in the air at 2,000 m.
std::shared_ptr<kestrix::Mission> mission() {
  auto m = std::make_shared<kestrix::Mission>();
  m->mission = kestrix::loads("coalition = { blue = { country = { { id = 2, name = 'USA', plane = { group = { " +
                              flight(1, "Alpha", {0}) + flight(2, "Bravo", {300, 340}) +
                              flight(3, "Charlie", {5000}) + "} } } } } }");
  return m;
}

kestrix::Group group(const kestrix::Mission& m, std::int64_t id) { return wendral::naming::_find_group(m, id).group; }

void set_y(const kestrix::Table& t, double y) { const_cast<kestrix::Table&>(t).set("y", kestrix::Value(y)); }

TEST(AirStarts, AClearanceReadOnceStepsAsAFreshReadingOnceTheMovedGroupsAreRenewed) {
  struct Case {
    const char* what;
    std::function<void(kestrix::Mission&)> change;  // done after the clearance is read, before it is renewed
    std::int64_t renewed;                           // the group renewed; 0 for none
    double dy;
    std::string beside;
  };
  const std::vector<Case> cases = {
      {"as read: past Alpha and both of Bravo", [](kestrix::Mission&) {}, 0, 600, "Bravo"},
      {"Bravo moved on to 5,000 m, beside Charlie",
       [](kestrix::Mission& m) {
         for (const kestrix::Unit& u : group(m, 2).units()) set_y(*u.node(), 5000);
       },
       2, 300, "Alpha"},
      {"Charlie moved onto the point past Bravo",
       [](kestrix::Mission& m) { set_y(*group(m, 3).units().front().node(), 600); }, 3, 900, "Charlie"},
      {"Bravo parked at an airfield, so no longer in the air",
       [](kestrix::Mission& m) {
         kestrix::Table& wp0 = *kestrix::child_table(kestrix::child_table(group(m, 2).node().get(), "route"),
                                                      "points")->find(1)->table();
         wp0.set("type", kestrix::Value("TakeOffParking"));
         wp0.set("action", kestrix::Value("From Parking Area"));
         wp0.set("airdromeId", kestrix::Value(std::int64_t{12}));
       },
       2, 300, "Alpha"},
  };
  const std::vector<std::pair<double, double>> place = {{0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::shared_ptr<kestrix::Mission> m = mission();
    Clearance clearance(*m);
    c.change(*m);
    if (c.renewed) clearance.renew(group(*m, c.renewed), "plane");
    const wendral::air_starts::Step step = clearance.step(place, 2000, 300);
    EXPECT_EQ(step.dy, c.dy);
    EXPECT_EQ(step.beside, c.beside);
    const wendral::air_starts::Step fresh = wendral::air_starts::clear_step(*m, place, 2000, 300);
    EXPECT_EQ(fresh.dy, step.dy);
    EXPECT_EQ(fresh.beside, step.beside);
  }
}

TEST(AirStarts, AClearanceLeavesTheFlightBeingPlacedOut) {
  const std::shared_ptr<kestrix::Mission> m = mission();
  const Clearance clearance(*m);
  const kestrix::Table* alpha = group(*m, 1).node().get();
  // Alpha's own aircraft are not in its way: Bravo is, at 300 and 340.
  const wendral::air_starts::Step step = clearance.step({{0, 0}}, 2000, 300, alpha);
  EXPECT_EQ(step.dy, 0);
  const wendral::air_starts::Step onto_bravo = clearance.step({{0, 300}}, 2000, 300, alpha);
  EXPECT_EQ(onto_bravo.dy, 300);
  EXPECT_EQ(onto_bravo.beside, "Bravo");
}

}  // namespace
