// The numbers no mission file can hold: where each stands, the unit's first, then the rest of its group's.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kestrix/lua_table.h"
#include "wendral/mission/open/finite_values.h"

namespace {

using wendral::finite_values::non_finite;

TEST(FiniteValues, EachUnitAndEachGroupNamesItsFirstNumberThatIsNotFinite) {
  // 1e999 reads as an infinity; a NaN is put in by hand, as no literal writes one.
  kestrix::TableRef m = *kestrix::loads(
      "mission = { coalition = { blue = { country = { { vehicle = { group = {"
      "  { name = 'Clean', units = { { name = 'Clean-1', x = 1.5, y = 2 } }, route = { points = { { x = 1, y = 2 } } } },"
      "  { name = 'Battery', units = { { name = 'Battery-1', x = 1, heading = -1e999 }, { name = 'Battery-2', x = 1e999, y = 1e999 } },"
      "    route = { points = { { x = 0, y = 0 }, { x = 1, y = 0 } } } } } } } } },"
      "  red = { country = { { static = { group = { { name = 'Depot', units = { { name = 'Depot-1', x = 0 } }, route = { speed = 0 } } } } } } } } }")
                             ->find("mission")
                             ->if_table();
  kestrix::Table* route = kestrix::child_table(kestrix::child_table(m.get(), "coalition"), "red");
  for (const char* key : {"country", "#", "static", "group", "#", "route"})
    route = key[0] == '#' ? route->value_at(0).table() : kestrix::child_table(route, key);
  route->set("speed", kestrix::Value(std::numeric_limits<double>::quiet_NaN()));

  std::vector<std::string> found;
  for (const auto& p : non_finite(*m)) found.push_back(p.described());
  EXPECT_EQ(found, (std::vector<std::string>{"the unit 'Battery-1' of the group 'Battery' holds heading = -inf",
                                             "the unit 'Battery-2' of the group 'Battery' holds x = inf",
                                             "the group 'Depot' holds route.speed = nan"}));
}

}  // namespace
