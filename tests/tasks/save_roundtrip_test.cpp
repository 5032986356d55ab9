// customFormations through the real save: an opened editor file whose vehicle group takes a template the
// file embeds keeps that template, and the embedded template nothing uses is dropped.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/test_env.h"
#include "kestrix/lua_table.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/tasks/custom_formations.h"
#include "wendral/triggers/trigger_section.h"

namespace {

namespace fs = std::filesystem;
using kestrix::Table;
using kestrix::Value;

// Walks side, country, vehicle group and route down to the first waypoint found. The pointer must
// lead into the mission's own tables and not to a copy, since the caller writes through it and
// expects the change in the saved file.
Table* first_vehicle_waypoint(Table& mission) {
  Table* coalition = mission.find("coalition")->table();
  for (const kestrix::Entry& side : *coalition) {
    const Value* countries = side.value.table() ? side.value.table()->find("country") : nullptr;
    for (const Value& country : wendral::custom_formations::_ordered(countries)) {
      const Value* vehicle = country.table()->find("vehicle");
      if (!vehicle) continue;
      for (const Value& group : wendral::custom_formations::_ordered(vehicle->table()->find("group"))) {
        const Value* points = group.table()->find("route")->table()->find("points");
        // A group with no waypoints is passed over and the search goes on. Nullptr comes back only
        // when no vehicle group has one.
        auto ps = wendral::custom_formations::_ordered(points);
        if (!ps.empty()) return ps.front().table();
      }
    }
  }
  return nullptr;
}

TEST(SaveRoundTrip, CustomFormationsKeepWhatIsUsed) {
  const fs::path source = fs::path(WENDRAL_SHARED_FIXTURES) / "miz" / "Forestry_Operations.miz";
  if (!fs::is_regular_file(source)) GTEST_SKIP() << "no shared missions";
  // The three parts are installed before the first open, so that opening and saving both run with
  // them in place.
  wendral::model_rules::install();
  wendral::trigger_section::install();
  wendral::custom_formations::install();
  test_support::TempDir tmp;
  const fs::path work = fs::path(tmp.dir("work")) / "forestry.miz";
  fs::copy_file(source, work);
  // A copy can inherit the read-only mode of its source, so the owner's write permission is set
  // explicitly. The work is done on the copy to leave the shared fixture unchanged.
  fs::permissions(work, fs::perms::owner_read | fs::perms::owner_write);
  wendral::SessionManager pool;
  wendral::Session& s = pool.open(work.string());
  Table* waypoint = first_vehicle_waypoint(*s.mission->mission);
  ASSERT_TRUE(waypoint);
  waypoint->set("formation_template", Value("Embedded"));
  // The file as opened embeds two templates.
  s.mission->bookkeeping.source_mission->set(
      "customFormations",
      Value(kestrix::loads(R"(f = { [1] = { name = "Unused", positions = { [1] = { x = 0, y = 0 } } },
                                   [2] = { name = "Embedded", positions = { [1] = { x = 5, y = -5, heading = 1.5 } } } })")
                ->find("f")
                ->table()
                ->clone()));
  const fs::path out = fs::path(tmp.dir("out")) / "saved.miz";
  pool.save(s.session_id, out.string());
  wendral::Session& back = pool.open(out.string());
  const Value* forms = back.mission->bookkeeping.source_mission->find("customFormations");
  ASSERT_TRUE(forms && forms->table());
  // Embedded was entry 2 in the opened file and is now entry 1: the list is built anew from the
  // names in use, so the numbers have no gap where Unused was dropped.
  EXPECT_EQ(kestrix::dumps(*forms), "{[1]={[\"name\"]=\"Embedded\",[\"positions\"]={[1]={[\"heading\"]=1.5,[\"x\"]=5,[\"y\"]=-5}}}}");
  // Once nothing uses it, the next save writes no customFormations at all.
  first_vehicle_waypoint(*back.mission->mission)->set("formation_template", Value(""));
  const fs::path again = fs::path(tmp.dir("again")) / "again.miz";
  pool.save(back.session_id, again.string());
  // An empty formation_template does not count as a name. With the waypoint cleared no name is
  // left, and the save removes the key, though the file it was opened from still had it.
  EXPECT_FALSE(pool.open(again.string()).mission->bookkeeping.source_mission->contains("customFormations"));
}

}  // namespace
