// A vehicle group's road path at save: kept on the route the file drew it for, emptied on any other.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/open/route_spans.h"

namespace {

using kestrix::Table;
using kestrix::TableRef;

// Wraps a table constructor as the chunk "t = ..." and returns the table it builds. The result of
// if_table() is dereferenced unchecked, so text must be a table literal.
TableRef lua(const std::string& text) { return *kestrix::loads("t = " + text)->find("t")->if_table(); }

// One blue vehicle group (id 7) with the given points and a two-segment road path, and a static group beside it.
std::string mission_text(const std::string& points, int group_id = 7) {
  // Only the vehicle group's id follows group_id. Its path starts with two segments, so a count of
  // 2 later means kept and 0 means emptied. The static group has points but no spans, so
  // drop_stale also meets a route without a path.
  return R"({ coalition = { blue = { country = { [1] = { id = 2, vehicle = { group = { [1] = { groupId = )" +
         std::to_string(group_id) + R"(, route = { points = )" + points +
         R"(, spans = { [1] = { [1] = { x = 0, y = 0 } }, [2] = { [1] = { x = 5, y = 5 } } } } } } },
         static = { group = { [1] = { groupId = 8, route = { points = { [1] = { x = 1, y = 1 } } } } } } } } } } })";
}

const std::string kFile = R"({ [1] = { x = 0, y = 0, action = "Off Road", alt = 10 }, [2] = { x = 100.5, y = 200, action = "On Road" } })";

std::size_t spans_after(const std::string& saved_points, int group_id = 7, bool opened = true) {
  kestrix::Mission m;
  m.opened = opened;
  // The source copy is built with the default id 7 and kFile's points, whatever the case saves.
  // With opened false it stays unset, and drop_stale has no file route to compare with.
  if (opened) m.bookkeeping.source_mission = lua(mission_text(kFile));
  TableRef table = lua(mission_text(saved_points, group_id));
  wendral::route_spans::drop_stale(m, *table);
  const Table& route = *table->find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)
                            ->table()->find("vehicle")->table()->find("group")->table()->find(1)->table()
                            ->find("route")->table();
  // The spans table is dereferenced here, so a stale path has to end as an empty table. Removing
  // the key would break this read.
  return route.find("spans")->table()->size();
}

// The position cases bracket the tolerance: moves of 0.004 and 0.009 keep the path, while 100.5 to
// 100.52, a move of 0.02, empties it. The clone case saves the file's exact points under id 70,
// which the source doesn't hold, so equal points alone don't keep a path.
TEST(RouteSpans, TheFilesPathStaysOnlyOnTheFilesRoute) {
  struct Case {
    const char* label;
    std::string points;
    int group_id;
    std::size_t spans;
  } cases[] = {
      {"untouched", kFile, 7, 2},
      {"altitude, speed and names do not count",
       R"({ [1] = { x = 0, y = 0, action = "Off Road", alt = 99, speed = 5 }, [2] = { x = 100.5, y = 200, action = "On Road", name = "B" } })",
       7, 2},
      {"moved less than a centimetre", R"({ [1] = { x = 0.004, y = 0, action = "Off Road" }, [2] = { x = 100.5, y = 200.009, action = "On Road" } })",
       7, 2},
      {"a waypoint moved", R"({ [1] = { x = 0, y = 0, action = "Off Road" }, [2] = { x = 100.52, y = 200, action = "On Road" } })", 7, 0},
      {"a waypoint added",
       R"({ [1] = { x = 0, y = 0, action = "Off Road" }, [2] = { x = 100.5, y = 200, action = "On Road" }, [3] = { x = 9, y = 9, action = "On Road" } })",
       7, 0},
      {"a waypoint removed", R"({ [1] = { x = 0, y = 0, action = "Off Road" } })", 7, 0},
      {"off road now", R"({ [1] = { x = 0, y = 0, action = "Off Road" }, [2] = { x = 100.5, y = 200, action = "Off Road" } })", 7, 0},
      {"an action taken away", R"({ [1] = { x = 0, y = 0, action = "Off Road" }, [2] = { x = 100.5, y = 200 } })", 7, 0},
      {"another group's id (a clone)", kFile, 70, 0},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and the label tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(spans_after(c.points, c.group_id), c.spans) << c.label;
  // A mission made here has no file: a path it holds was drawn for another mission's route.
  EXPECT_EQ(spans_after(kFile, 7, false), 0u);
}

}  // namespace
