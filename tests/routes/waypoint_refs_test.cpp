// Waypoint numbers in tasks after an insert or a removal, the stale references named, and group removal.
#include <gtest/gtest.h>

#include <string>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "kestrix/value_json.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/waypoint_refs.h"

namespace {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace wr = wendral::waypoint_refs;
namespace re = wendral::route_eta;

// The body has to be a table constructor. Prefixing "v = " turns it into an assignment that the
// loader can run, and the table is then taken back out of the loaded variables. Neither lookup is
// checked.
TableRef read(const std::string& body) {
  TableRef vars = kestrix::loads("v = " + body);
  return *vars->find("v")->if_table();
}

// Wraps an Orbit in a conditional task whose one stop condition is lastWaypoint. Once that is
// cleared no condition is left, which the unwrapping test relies on. The number is spliced in as
// Lua text.
std::string stop(const std::string& n) {
  return "{ id = 'ControlledTask', number = 1, auto = false, enabled = true, params = { task = { id = 'Orbit', "
         "params = {} }, stopCondition = { lastWaypoint = " + n + " } } }";
}
std::string stop(int n) { return stop(std::to_string(n)); }
// Both ends are passed as text and pasted into the Lua source. This is the bare action, so a test
// that needs it inside a conditional task wraps it itself.
std::string sw(const std::string& from, const std::string& to) {
  return "{ id = 'WrappedAction', number = 1, auto = false, enabled = true, params = { action = { id = "
         "'SwitchWaypoint', params = { fromWaypointIndex = " + from + ", goToWaypointIndex = " + to + " } } } }";
}
std::string wp(const std::string& tasks = "") {
  return "{ x = 0, y = 0, ETA = 0, task = { id = 'ComboTask', params = { tasks = { " + tasks + " } } } }";
}
// A group whose route has `n` waypoints, the first holding `tasks`.
TableRef route_of(int n, const std::string& tasks) {
  std::string pts = wp(tasks);
  // The other waypoints get empty task lists, so they only add length and every record must point
  // back to the first waypoint.
  for (int i = 1; i < n; ++i) pts += ", " + wp();
  return read("{ groupId = 9, name = 'G', route = { points = { " + pts + " } } }");
}

// Both indices count from 0, unlike the waypoint numbers inside the tasks. Nothing is checked, so
// the waypoint, the task and its params table must exist. The reference points into the group, so
// the group has to outlive it.
Table& task_params(const Table& group, std::size_t wi, std::size_t k) {
  return *wr::waypoint_tasks(*wendral::route_points::of(group)[wi])[k]->find("params")->table();
}

TEST(WaypointRefs, TheShiftTable) {
  struct Case {
    const char* what;
    // The renumbering runs on a route that has already changed, so a removal from five waypoints
    // is set up with 4 and an insert into five with 6.
    int route_len;  // the new route's length
    std::string task;
    std::int64_t at;
    bool removed;
    // A stop holds plain numbers here and a switch holds a from and to pair. A null in the last
    // place means the reference or the whole task is gone.
    nlohmann::ordered_json records;  // field, was, now of each record
  };
  using J = nlohmann::ordered_json;
  // Stops and switches shift differently on a removal. With 3 removed, a stop moves down only if
  // it is above 3, so 3 stays and now means the old 4, while a switch end equal to 3 moves down
  // too, giving 2. A stop left past the end of the shortened route is cleared. An insert at 2
  // raises every number from 2 up in both kinds.
  const Case cases[] = {
      {"removal of 3: a stop at 2 stays", 4, stop(2), 3, true, J::array()},
      {"removal of 3: a stop at 3 stays (it names the old 4)", 4, stop(3), 3, true, J::array()},
      {"removal of 3: a stop at 5 becomes 4", 4, stop(5), 3, true, J::array({{"stop at waypoint", 5, 4}})},
      {"removal of 3: a switch 5 to 3 becomes 4 to 2", 4, sw("5", "3"), 3, true,
       J::array({{"from / to", {5, 3}, {4, 2}}})},
      {"removal of the last (5 of 5): its stop is cleared", 4, stop(5), 5, true,
       J::array({{"stop at waypoint", 5, nullptr}})},
      {"insert at 2: a stop at 1 stays", 6, stop(1), 2, false, J::array()},
      {"insert at 2: a stop at 2 becomes 3", 6, stop(2), 2, false, J::array({{"stop at waypoint", 2, 3}})},
      {"insert at 2: a switch 4 to 1 becomes 5 to 1", 6, sw("4", "1"), 2, false,
       J::array({{"from / to", {4, 1}, {5, 1}}})},
      {"removal of 3: a switch 3 to 2 goes to itself and is dropped", 4, sw("3", "2"), 3, true,
       J::array({{"from / to", {3, 2}, {2, 2}}, {"removed", {3, 2}, nullptr}})},
      {"a switch 4 to 4 untouched by the shift is dropped all the same", 6, sw("4", "4"), 5, false,
       J::array({{"removed", {4, 4}, nullptr}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableRef g = route_of(c.route_len, c.task);
    nlohmann::ordered_json got = wr::renumber(*g, c.at, c.removed);
    // This has to be fatal, because the loop below indexes both lists by the same position and a
    // missing record would be read out of range.
    ASSERT_EQ(got.size(), c.records.size()) << got.dump();
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i]["field"], c.records[i][0]);
      EXPECT_EQ(got[i]["was"], c.records[i][1]);
      EXPECT_EQ(got[i]["now"], c.records[i][2]);
      // The index of the waypoint holding the task counts from 0, while the was and now values
      // count from 1.
      EXPECT_EQ(got[i]["waypoint_index"], 0);
    }
  }
}

TEST(WaypointRefs, RenumberUnwrapsRenumbersAndKeepsUnshiftedForms) {
  {
    SCOPED_TRACE("a conditional task left without conditions becomes the task it carried");
    TableRef g = route_of(4, stop(5) + ", " + stop(2));
    // The route already has 4 waypoints, so the stop at 5 is past the end and loses its only
    // condition. The stop at 2 is untouched and keeps its wrapper.
    wr::renumber(*g, 5, true);
    auto tasks = wr::waypoint_tasks(*wendral::route_points::of(*g)[0]);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(*tasks[0]->find("id")->if_text(), "Orbit");
    // The Orbit in the fixture has no enabled flag of its own, so this value must have been
    // carried over from the wrapper.
    EXPECT_EQ(*tasks[0]->find("enabled"), Value(true));
    // Both tasks were written with number 1, so the 2 shows that tasks are numbered again by
    // position.
    EXPECT_EQ(*tasks[1]->find("number"), Value(std::int64_t{2}));
  }
  {
    SCOPED_TRACE("a stop that also stops after a time keeps its stopCondition");
    TableRef g = read("{ route = { points = { " +
                      wp("{ id = 'ControlledTask', params = { task = { id = 'Orbit' }, stopCondition = { "
                         "lastWaypoint = 2, time = 600 } } }") +
                      " } } }");
    // One waypoint is left, so lastWaypoint 2 is cleared. The time condition remains, which is why
    // the conditional task must not be unwrapped.
    wr::renumber(*g, 2, true);
    const Table& p = task_params(*g, 0, 0);
    EXPECT_FALSE(p.find("stopCondition")->table()->contains("lastWaypoint"));
    EXPECT_TRUE(p.find("stopCondition")->table()->contains("time"));
  }
  {
    SCOPED_TRACE("tasks numbered 1, 3, 7 come back 1, 2, 3; an unshifted 4.0 stays a real");
    TableRef g = read("{ route = { points = { " +
                      wp("{ id = 'A', number = 1 }, { id = 'B', number = 3 }, { id = 'ControlledTask', number = 7, "
                         "params = { task = { id = 'Orbit' }, stopCondition = { lastWaypoint = 4 } } }") +
                      ", " + wp() + " } } }");
    // Set in code as a double so that the value is certain to start out as a real.
    task_params(*g, 0, 2).find("stopCondition")->table()->set("lastWaypoint", Value(4.0));
    // Task numbers change from 1, 3, 7 to 1, 2, 3 without a record, since records are for waypoint
    // references. The 4 is below the insert at 5 and stays, even though this route has just two
    // waypoints.
    EXPECT_TRUE(wr::renumber(*g, 5, false).empty());
    auto tasks = wr::waypoint_tasks(*wendral::route_points::of(*g)[0]);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(*tasks[k]->find("number"), Value(static_cast<std::int64_t>(k + 1)));
    EXPECT_TRUE(task_params(*g, 0, 2).find("stopCondition")->table()->find("lastWaypoint")->is_real());
  }
}

TEST(WaypointRefs, StaleReferencesAreNamedNotCorrected) {
  // References to group 9 are placed where the messages below look for them: in its triggered
  // actions, inside a conditional task on its second waypoint, and in another group's Escort.
  TableRef m = read(
      "{ coalition = { blue = { country = { { plane = { group = {"
      "{ groupId = 9, name = 'G', tasks = { " + sw("5", "6") + " }, route = { points = { " + wp() + ", " +
      wp("{ id = 'ControlledTask', params = { task = " + sw("2", "4") + " } }") + " } } },"
      "{ groupId = 10, name = \"O'Neil\", route = { points = { " +
      wp("{ id = 'ControlledTask', params = { task = { id = 'Escort', params = { groupId = 9, lastWptIndex = 4 } } } }") +
      " } } } } } } } } } }");
  Table* g = nullptr;
  // The callback receives each group by reference, so the saved pointer leads into the mission and
  // holds only while that table lives. Every group in the fixture needs a whole groupId, because
  // the result is dereferenced at once.
  re::_moving_groups(*m, [&](std::string_view, Table& t) {
    if (*kestrix::whole_number(t.find("groupId")) == 9) g = &t;
  });
  ASSERT_TRUE(g);
  auto s = wr::stale_references(*m, *g, 3);
  ASSERT_EQ(s.size(), 3u);
  // The switch runs from 2 to 4, but 2 is below the change at 3, so only 4 is named. The task's
  // own waypoint counts from 0 and the named one from 1.
  EXPECT_EQ(s[0], "a SwitchWaypoint inside a conditional task on waypoint 1 names waypoint 4 (1-based), which is now "
                  "a different waypoint. The Mission Editor does not renumber it either; check it with get_route.");
  EXPECT_EQ(s[1], "a SwitchWaypoint in the group's triggered actions names waypoint 5, 6 (1-based), which is now a "
                  "different waypoint. The Mission Editor does not renumber it either.");
  // The Escort belongs to another group and is found through its groupId of 9. Such references
  // come after the group's own.
  EXPECT_EQ(s[2], "\"O'Neil\"'s Escort task on its waypoint 0 follows this group to its waypoint 4 (1-based), which "
                  "is now a different waypoint. The Mission Editor does not renumber it either.");
  // The highest number in the fixture is 6, so a change at 7 leaves nothing stale.
  EXPECT_EQ(wr::stale_references(*m, *g, 7).size(), 0u);
}

TEST(WaypointRefs, GroupRemovalFromTasks) {
  // Group 9 is listed twice in one embarking list and once under each of two units in the
  // distribution. The tanker task naming group 8 is a control and must yield no record, as must
  // the embarking list without a 9.
  TableRef m = read(
      "{ coalition = { blue = { country = { { helicopter = { group = {"
      "{ groupId = 20, name = 'Lift', units = { { unitId = 201 }, { unitId = 202 } }, route = { points = { " +
      wp("{ id = 'Embarking', params = { groupsForEmbarking = { [118] = 118, [116] = 116, [117] = 117 } } },"
         "{ id = 'Disembarking', params = { groupsForEmbarking = { 5, 9, 9 }, distribution = { [201] = { 9, 5 }, "
         "[202] = { [1] = 9, [2] = 4, [3] = 5 } } } }") +
      " } } } } }, vehicle = { group = { { groupId = 9, name = 'Troops', units = { { unitId = 901 } }, tasks = { "
      "{ id = 'AttachTrailer', params = { unitIdTrailer = 777 } } }, route = { points = { " + wp() +
      " } } } } }, ship = { group = { { groupId = 30, name = 'Tanker', route = { points = { " +
      wp("{ id = 'RecoveryTanker', params = { groupId = 9 } }, { id = 'RecoveryTanker', params = { groupId = 8 } }") +
      " } } } } } } } } } }");
  Table* troops = nullptr;
  re::_moving_groups(*m, [&](std::string_view, Table& t) {
    if (*kestrix::whole_number(t.find("groupId")) == 9) troops = &t;
  });
  ASSERT_TRUE(troops);
  auto records = wr::remove_group_from_tasks(*m, *troops);
  std::vector<std::string> fields;
  // Joining group and field lets one comparison check which records exist and their order, which
  // follows the groups through the mission.
  for (auto& r : records) fields.push_back(r["group"].get<std::string>() + "/" + r["field"].get<std::string>());
  // Distribution appears twice because units 201 and 202 each have their own list. The doubled 9
  // in groupsForEmbarking still gives a single record.
  EXPECT_EQ(fields, (std::vector<std::string>{"Lift/groupsForEmbarking", "Lift/distribution", "Lift/distribution",
                                              "Troops/unitIdTrailer", "Tanker/groupId"}));
  EXPECT_EQ(records[0]["where"], "waypoint 0");
  EXPECT_EQ(records[3]["where"], "triggered actions");
  Table* lift = nullptr;
  re::_moving_groups(*m, [&](std::string_view, Table& t) {
    if (*kestrix::whole_number(t.find("groupId")) == 20) lift = &t;
  });
  // A table keyed by ids becomes the list of its values in key order; a doubled id loses one entry.
  EXPECT_EQ(kestrix::as_json(*task_params(*lift, 0, 0).find("groupsForEmbarking")),
            nlohmann::ordered_json({{"1", 116}, {"2", 117}, {"3", 118}}));
  // The list 5, 9, 9 loses one 9 and closes up, so the other 9 is still there under key 2.
  EXPECT_EQ(kestrix::as_json(*task_params(*lift, 0, 1).find("groupsForEmbarking")),
            nlohmann::ordered_json({{"1", 5}, {"2", 9}}));
  // The distribution entry keyed 1 of three goes without the others being renumbered.
  const Table& d = *task_params(*lift, 0, 1).find("distribution")->table()->find(202)->table();
  EXPECT_FALSE(d.contains(1));
  EXPECT_TRUE(d.contains(2) && d.contains(3));
}

}  // namespace
