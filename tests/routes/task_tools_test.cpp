// The waypoint task tools on a small Caucasus mission: the addressing rule and its refusals, adding with the
// one-Orbit rule, triggered actions, removal with renumbering, switching, and the editor's offer check against
// the shared game install.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/value_json.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/tasks/ed_actions.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tools/groups/write.h"

namespace {

using namespace write_test;

// Tests that need the editor's real action table use this directory. They are skipped when
// real_install() does not find the table file in it.
const std::string REAL = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";
bool real_install() { return std::filesystem::is_regular_file(REAL + "/MissionEditor/modules/me_action_db.lua"); }

// An empty list still gets its ComboTask wrapper, unlike the depot's point, which has no task at
// all. Both must lead to the same "has no tasks" refusal.
json point(double x, json tasks = json::array(), double alt = 2000) {
  return json{{"x", x}, {"y", 0}, {"alt", alt}, {"alt_type", "BARO"}, {"type", "Turning Point"},
              {"action", "Turning Point"}, {"speed", 200}, {"task", {{"id", "ComboTask"}, {"params", {{"tasks", tasks}}}}}};
}
// Each key in extra replaces the default whole, so a params given there takes the place of the
// empty object. The number stays 1 unless overridden, wherever the task ends up in its list, and
// the removal test can therefore tell renumbering from numbers that were already right.
json stored(const char* id, json extra = json::object()) {
  json t = {{"id", id}, {"number", 1}, {"auto", false}, {"enabled", true}, {"params", json::object()}};
  for (auto& [k, v] : extra.items()) t[k] = v;
  return t;
}
// No enabled field is written. TaskSwitching relies on that to check that a task without the field
// counts as enabled.
json wrapped(const char* id, json params, bool is_auto = false) {
  return json{{"id", "WrappedAction"}, {"number", 1}, {"auto", is_auto},
              {"params", {{"action", {{"id", id}, {"params", params}}}}}};
}
// The name is derived from the id, and warning texts expected further down quote it, such as unit
// 61 ('U61').
json unit(int id, const char* type) {
  return json{{"unitId", id}, {"type", type}, {"name", "U" + std::to_string(id)}, {"x", 0}, {"y", 0}};
}
// The route is written even when points is empty, which gives the convoy its empty route. A group
// with no route at all, like the tower, has to be built by hand.
json group(int id, const char* name, const char* task, json units, json points, json triggered = json::array()) {
  return json{{"groupId", id}, {"name", name}, {"task", task}, {"x", 0}, {"y", 0}, {"units", units},
              {"route", {{"points", points}}}, {"tasks", triggered}};
}

// Group 1: a two-ship F-16 CAP flight with three waypoints; waypoint 1 holds EngageTargets (auto), an option
// and a command; three triggered actions. Group 2: an Apache CAS flight. Group 3: a convoy with an empty
// route. Group 4: a static object with a point; group 5: a static object without a route. Group 6: a carrier.
// Group 7: a Russian Su-25T whose group task is AFAC.
struct Mission {
  // Declared first and so destroyed last: the scoped environment outlives the temporary directory
  // and the server.
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  Server s;
  std::string id;
  // With installed false the path names the fresh temporary directory, where no action table is
  // found. Tests that pass false therefore also show which checks need no table.
  explicit Mission(bool installed) {
    env.set("DCS_INSTALL_PATH", installed ? REAL : dir.str());
    // The cache is cleared after the path is set, so a table read for an earlier Mission does not
    // answer for this one.
    wendral::ed_actions::clear_cache();
    wendral::task_builders::install();
    wendral::Session& session = s.pool().new_mission("Caucasus");
    id = session.session_id;
    // Seen through task_index these are 0, 1 and 2. kListing, the removal test and every test that
    // adds to waypoint 1 depend on this order and on the count of three.
    json viper_wp1 = json::array({stored("EngageTargets", {{"auto", true}}),
                                  wrapped("Option", {{"name", 0}, {"value", 2}}), wrapped("EPLRS", {{"value", true}})});
    // Unit 11 is the lead and unit 12 the wingman. The beacon test needs both, since a beacon
    // naming no unit is counted as the lead's.
    json viper = group(1, "Viper", "CAP", json::array({unit(11, "F-16C_50"), unit(12, "F-16C_50")}),
                       json::array({point(0), point(10000, viper_wp1), point(20000)}),
                       json::array({wrapped("SetInvisible", {{"value", true}}),
                                    wrapped("SetImmortal", {{"value", true}}),
                                    wrapped("SetUnlimitedFuel", {{"value", true}})}));
    json apache = group(2, "Apache", "CAS", json::array({unit(21, "AH-64D_BLK_II")}),
                        json::array({point(0, json::array(), 300), point(5000, json::array(), 300)}));
    json convoy = group(3, "Convoy", "Ground Nothing", json::array({unit(31, "M-113")}), json::array());
    json depot = json{{"groupId", 4}, {"name", "Depot"}, {"units", json::array({unit(41, "Warehouse")})},
                      {"route", {{"points", json::array({{{"x", 0}, {"y", 0}}})}}}};
    json carrier = group(6, "Carrier", "Ground Nothing", json::array({unit(61, "CVN_71")}),
                         json::array({point(0, json::array(), 0)}));
    json tower = json{{"groupId", 5}, {"name", "Tower"}, {"units", json::array({unit(51, "Comms tower M")})}};
    // The key a group sits under is its category, and refusals quote it: the Apache is reported as
    // a helicopter group and the carrier as a ship group. Moving a group changes the expected
    // texts.
    json countries = json::array({{{"id", 2},
                                   {"name", "USA"},
                                   {"plane", {{"group", json::array({viper})}}},
                                   {"helicopter", {{"group", json::array({apache})}}},
                                   {"vehicle", {{"group", json::array({convoy})}}},
                                   {"ship", {{"group", json::array({carrier})}}},
                                   {"static", {{"group", json::array({depot, tower})}}}}});
    // It is placed under Russia because the FAC case expects the refusal about a country that is
    // not western.
    json frogfoot = group(7, "Frogfoot", "AFAC", json::array({unit(71, "Su-25T")}), json::array({point(0)}));
    json red = json::array({{{"id", 0}, {"name", "Russia"}, {"plane", {{"group", json::array({frogfoot})}}}}});
    kestrix::Mission& m = *session.mission;
    // The whole country list is replaced for each side, so the groups built above are the ones
    // blue and red hold.
    m.mission->find("coalition")->table()->find("blue")->table()->set("country", kestrix::value_of_json(countries));
    m.mission->find("coalition")->table()->find("red")->table()->set("country", kestrix::value_of_json(red));
    // Building the mission must not count as a change: tests read a raised flag as the effect of
    // the tool they called, and TaskOffer expects it still lowered after its refusals.
    session.dirty = false;
  }
  // This body runs before the members are destroyed. It unsets the path first and then clears the
  // cache, so the next test does not start with this mission's action table.
  ~Mission() {
    env.set("DCS_INSTALL_PATH", std::nullopt);
    wendral::ed_actions::clear_cache();
  }
  // The defaults fill in only what is absent, so a case can name an unknown session or another
  // group. Tools that take no group, such as validate and add_resource, are called through s
  // directly because this would add a group_id.
  Call call(const std::string& tool, json args) {
    if (!args.contains("mission_id")) args["mission_id"] = id;
    if (!args.contains("group_id")) args["group_id"] = 1;
    return s.call(tool, args);
  }
  // The reference leads into the live mission, so writing through it changes what the next tool
  // call sees. The session is looked up by the current id on every call, so after a reopen the id
  // must be updated first.
  kestrix::Table& group_table(std::int64_t gid) {
    return *wendral::tools::write::_find_group(*s.session(id).mission, gid).group.node();
  }
  // The stored tasks of a waypoint of group 1, as JSON.
  json tasks(std::size_t wp) {
    // The index counts from 0, and at() throws when the route has no such waypoint.
    std::vector<kestrix::TableRef> points = wendral::route_points::of(group_table(1));
    json out = json::array();
    for (const auto& t : wendral::waypoint_refs::waypoint_tasks(*points.at(wp)))
      out.push_back(kestrix::as_json(kestrix::Value(t)));
    return out;
  }
  // Two equal strings are what the tests take as proof that a refusal changed nothing. The text
  // covers the dictionary too, as the subtitle check in the message test shows.
  std::string state() { return saved_state(s.session(id)); }
};

// Tasks are listed by their stored id, so the option and the command both appear as WrappedAction.
// The digit at offset 11 is the refused index, which the negative case replaces with -1; rewording
// the start of the text moves that offset.
const char* kListing =
    "task_index 3 is out of range for waypoint 1, which has 3 tasks: 0=EngageTargets, 1=WrappedAction, "
    "2=WrappedAction. Use get_route and read the `index` field of the waypoint's `tasks` list.";

// Both tools must refuse a bad address in the same words, differing only in the closing sentence.
// All ten cases run for each tool on one mission, which works only because no refusal may alter
// it.
TEST(TaskAddressing, EveryRefusalOfTheRuleLeavesTheMissionAlone) {
  struct Case {
    const char* what;
    json args;
    std::string refusal;
  };
  const Case cases[] = {
      {"an unknown session", {{"mission_id", "nosuch"}, {"waypoint_index", 0}, {"task_index", 0}},
       "mission_id 'nosuch' is not an open mission: open_miz or new_miz opens one, and list_sessions lists those "
       "open."},
      {"an unknown group", {{"group_id", 99}, {"waypoint_index", 0}, {"task_index", 0}},
       "group_id 99 is not a group in this mission; list_groups lists them."},
      {"an empty route", {{"group_id", 3}, {"waypoint_index", 0}, {"task_index", 0}}, "Group 3 has no waypoints"},
      {"a static without a route", {{"group_id", 5}, {"waypoint_index", 0}, {"task_index", 0}},
       "Group 5 has no waypoints"},
      {"a negative waypoint", {{"waypoint_index", -1}, {"task_index", 0}},
       "waypoint_index -1 out of range (group has 3 waypoints, indices 0-2)"},
      {"a waypoint past the end", {{"waypoint_index", 3}, {"task_index", 0}},
       "waypoint_index 3 out of range (group has 3 waypoints, indices 0-2)"},
      {"a waypoint without tasks", {{"waypoint_index", 2}, {"task_index", 0}}, "Waypoint 2 of group 1 has no tasks."},
      {"a static's point", {{"group_id", 4}, {"waypoint_index", 0}, {"task_index", 0}},
       "Waypoint 0 of group 4 has no tasks."},
      {"a task past the end", {{"waypoint_index", 1}, {"task_index", 3}}, kListing},
      {"a negative task", {{"waypoint_index", 1}, {"task_index", -1}},
       std::string(kListing).replace(11, 1, "-1")},
  };
  Mission m(false);
  const std::string before = m.state();
  for (const char* tool : {"remove_task", "set_task_enabled"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tool) + ": " + c.what);
      json args = c.args;
      // The cases hold only the address, which the two tools share; the switch value is added for
      // the one tool that takes it.
      if (std::string(tool) == "set_task_enabled") args["enabled"] = false;
      Call r = m.call(tool, args);
      ASSERT_TRUE(r.refused) << r.text;
      // Every refusal closes with the tool's own sentence.
      const std::string closing = std::string(tool) == "remove_task" ? " Nothing was removed." : " Nothing was changed.";
      // A refusal without a full stop gets one before the closing sentence: "Group 3 has no
      // waypoints" becomes "Group 3 has no waypoints. Nothing was removed."
      EXPECT_EQ(r.text, c.refusal + (c.refusal.back() == '.' ? "" : ".") + closing);
      EXPECT_EQ(m.state(), before);
    }
}

TEST(TaskAddressing, AddingRefusesTheRouteAndTheStaticBeforeBuilding) {
  struct Case {
    const char* tool;
    json args;
    std::string refusal;
  };
  const Case cases[] = {
      {"add_task", {{"group_id", 3}, {"waypoint_index", 0}}, "Group 3 has no waypoints"},
      {"add_task", {{"group_id", 5}, {"waypoint_index", 0}}, "Group 5 has no waypoints"},
      {"add_task", {{"waypoint_index", -1}}, "waypoint_index -1 out of range (group has 3 waypoints, indices 0-2)"},
      {"add_task", {{"waypoint_index", 3}}, "waypoint_index 3 out of range (group has 3 waypoints, indices 0-2)"},
      {"add_task", {{"group_id", 4}, {"waypoint_index", 0}},
       "Waypoint 0 of group 4 is a StaticPoint and does not support tasks."},
      {"add_triggered_action", {{"group_id", 4}},
       "Group 4 (category=static) does not support triggered actions. Only flying, vehicle, and ship groups have a "
       "group-level task list; static objects do not."},
  };
  // Without an install an Orbit at a good address is refused for want of the action table, as
  // TaskOffer checks. Getting the address refusal here shows that the address is judged first.
  Mission m(false);
  const std::string before = m.state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    json args = c.args;
    args["task_type"] = "Orbit";
    Call r = m.call(c.tool, args);
    ASSERT_TRUE(r.refused) << r.text;
    EXPECT_EQ(r.text, c.refusal + (c.refusal.back() == '.' ? "" : ".") + " Nothing was added.");
    EXPECT_EQ(m.state(), before);
  }
}

// A flight follows or escorts another group, never its own, in each of the three tasks that fly in formation.
TEST(TaskAdding, AFlightFollowsOrEscortsAnotherGroupNeverItsOwn) {
  Mission m(false);
  const std::string before = m.state();
  // The texts differ in more than the verb: a request for Escort is answered under the name
  // EscortTaskAction. The closing advice is the same for all three and is appended below.
  const std::pair<const char*, const char*> cases[] = {
      {"Follow", "Follow group_id=1 is the flight's own group ('Viper'): a flight cannot follow itself."},
      {"Escort", "EscortTaskAction group_id=1 is the flight's own group ('Viper'): a flight cannot escort itself."},
      {"WWIIFollowBigFormation",
       "WWIIFollowBigFormation group_id=1 is the flight's own group ('Viper'): a flight cannot follow itself."},
  };
  for (const auto& [type, said] : cases) {
    SCOPED_TRACE(type);
    Call r = m.call("add_task", {{"waypoint_index", 0}, {"task_type", type}, {"params", {{"group_id", 1}}}});
    ASSERT_TRUE(r.refused) << r.text;
    EXPECT_EQ(r.text, std::string(said) + " Give the group_id of the flight it is to fly with. Nothing was added.");
    EXPECT_EQ(m.state(), before);
  }
}

// validate names a waypoint holding two follow tasks that are on, and a follow task of the flight's own group (as a
// file may hold them); one follow task, one switched off beside it, or a formation lead's own FollowBigFormation
// naming no group, is nothing to name.
TEST(TaskAdding, ValidateNamesAFlightHoldingTwoFollowTasksOrFollowingItself) {
  // Group 2 is the Apache, a group that exists, so the follow tasks are not also reported as
  // pointing at a missing group.
  const json follow = stored("Follow", {{"params", {{"groupId", 2}}}});
  json off = follow;
  off["enabled"] = false;
  const json big = stored("FollowBigFormation", {{"params", {{"groupId", 2}, {"formationType", 18}}}});
  const json lead = stored("FollowBigFormation", {{"params", {{"formationType", 18}}}});
  const json own = stored("Escort", {{"params", {{"groupId", 1}}}});
  // The follow task sits inside a wrapper here. The warning is expected to count it and to name
  // the inner FollowBigFormation, not ControlledTask.
  const json controlled = {{"id", "ControlledTask"}, {"number", 2}, {"enabled", true}, {"auto", false},
                           {"params", {{"task", big}, {"stopCondition", {{"userFlag", "1"}}}}}};
  const std::string two = "'Viper' (group 1)'s waypoint 0 holds 2 follow tasks (";
  const std::string tail = "): a flight flies in formation with one group at a time. remove_task takes off the ones "
                           "it is not to fly.";
  struct Case {
    const char* what;
    json tasks;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"a Follow beside a FollowBigFormation", json::array({follow, big}),
       {two + "'Follow', 'FollowBigFormation'" + tail}},
      {"a Follow beside a controlled FollowBigFormation", json::array({follow, controlled}),
       {two + "'Follow', 'FollowBigFormation'" + tail}},
      {"one Follow", json::array({follow}), {}},
      {"a Follow beside one switched off", json::array({follow, off}), {}},
      {"a Follow beside a lead's own FollowBigFormation", json::array({follow, lead}), {}},
      {"an Escort of its own group", json::array({own}),
       {"'Viper' (group 1)'s waypoint 0 holds a follow task of its own group ('Escort'): a flight cannot fly in formation "
        "with itself. remove_task takes it off; add_task gives it the group it is to fly with."}},
  };
  // Each case gets its own mission, since the tasks are written straight into waypoint 0. No tool
  // is involved, because add_task refuses a flight following its own group.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(false);
    std::vector<kestrix::TableRef> points = wendral::route_points::of(m.group_table(1));
    points[0]->set("task", kestrix::value_of_json(json{{"id", "ComboTask"}, {"params", {{"tasks", c.tasks}}}}));
    Call r = m.s.call("validate", {{"mission_id", m.id}});
    ASSERT_FALSE(r.refused) << r.text;
    std::vector<std::string> said;
    // Warnings about other things are let through, so the mission need not be free of them. The
    // match is case-sensitive: the texts are caught by lowercase "follow" or "formation", and a
    // rewording has to keep one of these for the cases to see it.
    for (const json& w : r.reply["warnings"])
      if (w.get<std::string>().find("follow") != std::string::npos ||
          w.get<std::string>().find("formation") != std::string::npos)
        said.push_back(w);
    EXPECT_EQ(said, c.said);
  }
}

// A save writes a formation lead's own FollowBigFormation, stored with no group, as naming group 0: validate says
// of it what it says of the lead without it, neither a follow task nor a group missing from the mission.
TEST(TaskAdding, ValidateTakesALeadsOwnFollowBigFormationOfGroupZeroAsNoFault) {
  const json follow = stored("Follow", {{"params", {{"groupId", 2}}}});
  const json lead = stored("FollowBigFormation", {{"params", {{"groupId", 0}, {"formationType", 18}}}});
  const json controlled = {{"id", "ControlledTask"}, {"number", 2}, {"enabled", true}, {"auto", false},
                           {"params", {{"task", lead}, {"stopCondition", {{"userFlag", "1"}}}}}};
  struct Case {
    const char* what;
    json tasks;
    json without;  // the same waypoint without the lead's own task
  };
  const std::vector<Case> cases = {
      {"the lead's own task alone", json::array({lead}), json::array()},
      {"beside a Follow", json::array({follow, lead}), json::array({follow})},
      {"under a ControlledTask", json::array({controlled}), json::array()},
  };
  // Each call builds a fresh mission, so two results differ only through the tasks given. The
  // complete warning list is compared, unfiltered and in order.
  auto warnings = [](const json& tasks) {
    Mission m(false);
    std::vector<kestrix::TableRef> points = wendral::route_points::of(m.group_table(1));
    points[0]->set("task", kestrix::value_of_json(json{{"id", "ComboTask"}, {"params", {{"tasks", tasks}}}}));
    Call r = m.s.call("validate", {{"mission_id", m.id}});
    // A non-fatal check is needed here, since gtest's ASSERT macros return without a value and
    // this lambda returns the warnings.
    EXPECT_FALSE(r.refused) << r.text;
    return r.reply["warnings"];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(warnings(c.tasks), warnings(c.without));
  }
}

// No install is needed to remove a task. The waypoint holds EngageTargets, Option and EPLRS at 0,
// 1 and 2; once index 0 is gone, Option answers to 0 and EPLRS to 1, which is the shift the reply
// warns about.
TEST(TaskRemoval, TheRestMovesUpAndIsRenumbered) {
  Mission m(false);
  Call r = m.call("remove_task", {{"waypoint_index", 1}, {"task_index", 0}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["removed_task_index"], 0);
  EXPECT_EQ(r.reply["removed"]["id"], "EngageTargets");
  EXPECT_EQ(r.reply["was_auto"], true);
  EXPECT_EQ(r.reply["task_count"], 2);
  // The removed EngageTargets names no file, so the list is present but empty.
  EXPECT_EQ(r.reply["files_removed"], json::array());
  EXPECT_EQ(r.reply["note"].get<std::string>().rfind("Durable in the saved file.", 0), 0u);
  EXPECT_EQ(r.reply["indices_shifted"],
            "task_index 0 and every index above it now refer to a different task. Re-read get_route before the "
            "next call that addresses one.");
  EXPECT_TRUE(m.s.session(m.id).dirty);

  // The saved file holds the two that were left, numbered 1 and 2 in their new order.
  std::string again = m.s.save_and_reopen(m.id);
  // Reopening gives the mission a new id, and tasks() looks the session up by it, so the id has to
  // be replaced before reading back.
  m.id = again;
  json left = m.tasks(1);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]["params"]["action"]["id"], "Option");
  EXPECT_EQ(left[0]["number"], 1);
  EXPECT_EQ(left[1]["params"]["action"]["id"], "EPLRS");
  // This task was stored with number 1, so the 2 can only come from renumbering.
  EXPECT_EQ(left[1]["number"], 2);

  // Emptying the waypoint leaves it with the no-tasks refusal.
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(m.call("remove_task", {{"waypoint_index", 1}, {"task_index", 0}}).refused);
  // The loop above could use index 0 both times because the task left over moved up after the
  // first removal.
  EXPECT_EQ(m.call("remove_task", {{"waypoint_index", 1}, {"task_index", 0}}).text,
            "Waypoint 1 of group 1 has no tasks. Nothing was removed.");
}

// The steps share one mission, and each starts from what the one before left: step two repeats
// step one, and so reports was_enabled false and changed false.
TEST(TaskSwitching, ReportsTheStateBeforeAndAlwaysMarksTheMission) {
  Mission m(false);
  struct Step {
    int task_index;
    bool enabled;
    json task_type;
    bool was_enabled, changed;
  };
  // The auto EngageTargets has an enabled field; the option has none and counts as enabled.
  const Step steps[] = {{0, false, "EngageTargets", true, true},
                        {0, false, "EngageTargets", false, false},
                        {1, true, "WrappedAction", true, false},
                        {1, false, "WrappedAction", true, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.task_index);
    // The flag is lowered before every step, so the check at the end covers that single call,
    // including the two that change nothing.
    m.s.session(m.id).dirty = false;
    Call r = m.call("set_task_enabled", {{"waypoint_index", 1}, {"task_index", s.task_index}, {"enabled", s.enabled}});
    ASSERT_FALSE(r.refused) << r.text;
    // The reply gives the stored id, so the option is reported as WrappedAction and not by its
    // inner action.
    EXPECT_EQ(r.reply["task_type"], s.task_type);
    EXPECT_EQ(r.reply["was_enabled"], s.was_enabled);
    EXPECT_EQ(r.reply["enabled"], s.enabled);
    EXPECT_EQ(r.reply["changed"], s.changed);
    EXPECT_TRUE(m.s.session(m.id).dirty);
  }
  // The option had no enabled field to begin with, so switching it off has to create one. The auto
  // flag of its neighbour must survive being switched.
  EXPECT_EQ(m.tasks(1)[1]["enabled"], false);
  EXPECT_EQ(m.tasks(1)[0]["auto"], true);
}

class WithInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests can construct Mission(true)
    // without checking for the table again.
    if (!real_install()) GTEST_SKIP() << "no shared install";
  }
};

TEST_F(WithInstall, AddingNumbersTasksAndKeepsOneEnabledOrbitPerWaypoint) {
  Mission m(true);
  // On the last waypoint an Orbit takes Circle, and says why.
  Call first = m.call("add_task", {{"waypoint_index", 2}, {"task_type", "Orbit"}});
  ASSERT_FALSE(first.refused) << first.text;
  // Waypoint tasks are addressed from 0 but numbered from 1, so the first task has index 0 and
  // number 1.
  EXPECT_EQ(first.reply["task_index"], 0);
  EXPECT_EQ(first.reply["task_count"], 1);
  EXPECT_EQ(first.reply["added_task"]["id"], "Orbit");
  EXPECT_EQ(first.reply["added_task"]["number"], 1);
  EXPECT_EQ(first.reply["added_task"]["enabled"], true);
  EXPECT_EQ(first.reply["orbit_pattern"],
            json({{"value", "Circle"},
                  {"source", "ED's default: nothing follows this waypoint, so a race-track has no second end"}}));
  // The key is left out when no null was passed; it is not an empty list.
  EXPECT_FALSE(first.reply.contains("null_params_ignored"));
  EXPECT_TRUE(m.s.session(m.id).dirty);

  // A second enabled Orbit is refused and changes nothing; a disabled one is taken, and so is an enabled one
  // where the only Orbit is disabled.
  const std::string before = m.state();
  // The refusal has to name the Orbit in the way and spell out the remove_task call with its exact
  // arguments, so the caller can act on it without another lookup.
  Call second = m.call("add_task", {{"waypoint_index", 2}, {"task_type", "Orbit"}});
  ASSERT_TRUE(second.refused);
  EXPECT_EQ(second.text.rfind("waypoint 2 of group 1 already carries an enabled Orbit task (task_index 0), and "
                              "nothing was added.", 0), 0u) << second.text;
  EXPECT_NE(second.text.find("remove_task(group_id=1, waypoint_index=2, task_index=0) first"), std::string::npos);
  EXPECT_EQ(m.state(), before);
  Call off = m.call("add_task", {{"waypoint_index", 2}, {"task_type", "Orbit"}, {"enabled", false}});
  ASSERT_FALSE(off.refused) << off.text;
  EXPECT_EQ(off.reply["task_index"], 1);
  EXPECT_EQ(off.reply["task_count"], 2);
  EXPECT_EQ(off.reply["enabled"], false);
  EXPECT_EQ(off.reply["added_task"]["enabled"], false);
  ASSERT_FALSE(m.call("set_task_enabled", {{"waypoint_index", 2}, {"task_index", 0}, {"enabled", false}}).refused);
  // A null pattern counts as not given: it is reported as ignored and the default is chosen. On
  // waypoint 0 that default is Race-Track, because a waypoint follows to serve as the second end,
  // whereas the last waypoint got Circle.
  Call on = m.call("add_task", {{"waypoint_index", 0}, {"task_type", "Orbit"}, {"params", {{"pattern", nullptr}}}});
  ASSERT_FALSE(on.refused) << on.text;
  EXPECT_EQ(on.reply["null_params_ignored"], json::array({"pattern"}));
  EXPECT_EQ(on.reply["orbit_pattern"]["value"], "Race-Track");
  EXPECT_EQ(m.tasks(2).size(), 2u);
}

// Unlike a waypoint's tasks, the group's triggered actions are addressed from 1. Viper starts with
// three, so the new one has index, count and number 4, and it is found under Lua key 4.
TEST_F(WithInstall, TriggeredActionsAreNumberedFromOne) {
  Mission m(true);
  Call r = m.call("add_triggered_action", {{"task_type", "SetInvisible"}, {"params", {{"value", true}}}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["task_index"], 4);
  EXPECT_EQ(r.reply["task_count"], 4);
  EXPECT_EQ(r.reply["added_task"]["number"], 4);
  EXPECT_EQ(r.reply["warnings"], json::array());
  // The pattern report belongs to Orbit, so other actions do not carry the key.
  EXPECT_FALSE(r.reply.contains("orbit_pattern"));
  const kestrix::Value* fourth = m.group_table(1).find("tasks")->table()->find(4);
  ASSERT_TRUE(fourth && fourth->table());
  EXPECT_EQ(kestrix::as_json(*fourth)["params"]["action"]["id"], "SetInvisible");
}

TEST_F(WithInstall, TheOfferCheckRefusesWhatTheEditorDoesNotOffer) {
  struct Case {
    const char* what;
    json args;
    std::vector<std::string> pieces;  // in order; an empty list: accepted
  };
  // The Apache's Refueling is tried bare and inside a ControlledTask. The second must give the
  // same refusal, naming the inner task, or wrapping would be a way round the check.
  const Case cases[] = {
      {"Orbit is offered to a CAP flight", {{"waypoint_index", 0}, {"task_type", "Orbit"}}, {}},
      {"Refueling is not offered for the Apache's CAS",
       {{"group_id", 2}, {"waypoint_index", 0}, {"task_type", "Refueling"}},
       {"DCS's Mission Editor does not offer 'Refueling' on a helicopter group whose task is 'CAS'.",
        " REFUSED: this server does not write an action the Mission Editor would not offer.",
        " The Mission Editor's TASK list for this group is: "}},
      {"a wrapped task is judged as itself",
       {{"group_id", 2},
        {"waypoint_index", 0},
        {"task_type", "ControlledTask"},
        {"params", {{"inner_task_type", "Refueling"}, {"start_after_s", 60}}}},
       {"DCS's Mission Editor does not offer 'Refueling' on a helicopter group whose task is 'CAS'."}},
      {"the FAC family is the West's",
       {{"group_id", 7}, {"waypoint_index", 0}, {"task_type", "FAC"}},
       {"It is not a western country -- DCS's Mission Editor does not offer this action for this group, and REFUSES "
        "it with that message. (ED's own verifyGroupCapability.)",
        " The Mission Editor's ENROUTE TASK list for this group is: "}},
      {"the switch action is offered to no group",
       {{"waypoint_index", 0}, {"task_type", "SwitchAction"}},
       {"The Mission Editor offers Switch Action to no group", " Nothing was added."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The accepted case changes the mission, so each case starts on a new one.
    Mission m(true);
    const std::string before = m.state();
    Call r = m.call("add_task", c.args);
    if (c.pieces.empty()) {
      EXPECT_FALSE(r.refused) << r.text;
      continue;
    }
    ASSERT_TRUE(r.refused);
    std::size_t from = 0;
    for (const std::string& piece : c.pieces) {
      // The search starts behind the previous piece, which makes the order count. When a piece is
      // not found the position stays where it was, so the later pieces are still looked for and
      // each reports its own failure.
      std::size_t at = r.text.find(piece, from);
      EXPECT_NE(at, std::string::npos) << piece << "\nin: " << r.text;
      if (at != std::string::npos) from = at + piece.size();
    }
    EXPECT_EQ(m.state(), before);
  }
}

// The shared install's table offers the Apache ten PERFORM TASK actions for CAS; the unit gates take away the
// cargo transport and the embarking pair, which an airframe without cargo room cannot take.
TEST_F(WithInstall, TheApachesOfferedTasksLeaveOutWhatItCannotCarry) {
  Mission m(true);
  Call r = m.call("add_task", {{"group_id", 2}, {"waypoint_index", 0}, {"task_type", "Refueling"}});
  ASSERT_TRUE(r.refused);
  // Seven names remain, which is ten less the cargo transport and the two embarking actions. The
  // match includes the start of the list, so an extra name fails it as well as a missing one.
  const std::string tail = " The Mission Editor's TASK list for this group is: AttackGroup, AttackUnit, Follow, "
                           "GroundEscort, Land, NoTask, Orbit. Nothing was added.";
  // The length is checked first because the subtraction below is unsigned and would wrap on a
  // shorter text.
  ASSERT_GE(r.text.size(), tail.size());
  EXPECT_EQ(r.text.substr(r.text.size() - tail.size()), tail) << r.text;
}

TEST_F(WithInstall, TheBuildsWarningsComeInTheirFixedOrder) {
  struct Case {
    const char* what;
    json args;
    json checks;
  };
  // Unit 0 raises the first warning and 336.25, which is not a whole number of tenths, the second.
  // The case with both fixes their order, and unit 61, the carrier itself, raises neither.
  const Case cases[] = {
      {"an ICLS on unit 0, the editor's Nothing",
       {{"task_type", "ActivateICLS"}, {"params", {{"channel", 11}, {"unit_id", 0}}}},
       json::array({"beacon_unit_not_set"})},
      {"a Link 4 finer than a tenth",
       {{"task_type", "ActivateLink4"}, {"params", {{"frequency_mhz", 336.25}, {"unit_id", 61}}}},
       json::array({"frequency_rounded"})},
      {"both", {{"task_type", "ActivateLink4"}, {"params", {{"frequency_mhz", 336.25}, {"unit_id", 0}}}},
       json::array({"beacon_unit_not_set", "frequency_rounded"})},
      {"none", {{"task_type", "ActivateACLS"}, {"params", {{"unit_id", 61}}}}, json::array()},
  };
  // Both tools must give the same warnings for the same build. The arguments differ only in
  // waypoint_index, which a triggered action does not have.
  for (const char* tool : {"add_task", "add_triggered_action"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tool) + ": " + c.what);
      Mission m(true);
      json args = c.args;
      args["group_id"] = 6;
      if (std::string(tool) == "add_task") args["waypoint_index"] = 0;
      Call r = m.call(tool, args);
      ASSERT_FALSE(r.refused) << r.text;
      json checks = json::array();
      for (const json& w : r.reply["warnings"]) {
        checks.push_back(w["check"]);
        // A warning holds check and message and no further field.
        EXPECT_EQ(w.size(), 2u);
        EXPECT_FALSE(w["message"].get<std::string>().empty());
      }
      EXPECT_EQ(checks, c.checks);
    }
}

TEST_F(WithInstall, NullsAreNotNamedAndAreListedWhereTheyStood) {
  Mission m(true);
  Call r = m.call("add_task", {{"waypoint_index", 1},
                               {"task_type", "ControlledTask"},
                               {"params",
                                {{"inner_task_type", "Orbit"},
                                 {"inner_params", {{"pattern", nullptr}, {"altitude_m", 5000}}},
                                 {"start_after_s", nullptr},
                                 {"stop_after_s", 600}}}});
  ASSERT_FALSE(r.refused) << r.text;
  // A null inside inner_params is reported with its path, and after the outer ones. The
  // stop_after_s and altitude_m values were given, so they are not listed.
  EXPECT_EQ(r.reply["null_params_ignored"], json::array({"start_after_s", "inner_params.pattern"}));
  EXPECT_EQ(r.reply["added_task"]["id"], "ControlledTask");
  // Waypoint 1 already held three tasks, at 0 to 2.
  EXPECT_EQ(r.reply["task_index"], 3);
  // A ControlledTask's Orbit is not an Orbit of the waypoint: a bare one is still taken.
  EXPECT_FALSE(m.call("add_task", {{"waypoint_index", 1}, {"task_type", "Orbit"}}).refused);
}

// Every name add_task's parameter reference quotes is a task_type the installed action table takes.
TEST_F(WithInstall, TheReferenceNamesActionsTheTableKnows) {
  Mission m(true);
  // The description is fetched through the protocol's own tools/list request, so the text checked
  // is the one a client receives.
  json listed = m.s.server().handle({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}});
  std::string doc;
  for (const json& t : listed["result"]["tools"])
    if (t["name"] == "add_task") doc = t["description"].get<std::string>();
  ASSERT_FALSE(doc.empty());
  int entries = 0;
  std::size_t from = 0;
  // An entry starts on a line with two spaces and a quote, and its names run up to the " -- "
  // before the explanation. Parameter lines are indented by four spaces and so are not taken for
  // entries.
  for (std::size_t at; (at = doc.find("\n  \"", from)) != std::string::npos; from = at + 1) {
    std::string head = doc.substr(at + 3, doc.find(" -- ", at) - at - 3);
    // One entry may quote several names. The step jumps over the closing quote to the next opening
    // one; stopping at every quote would read the text between two names as a name.
    for (std::size_t q = head.find('"'); q != std::string::npos; q = head.find('"', head.find('"', q + 1) + 1)) {
      std::string name = head.substr(q + 1, head.find('"', q + 1) - q - 1);
      SCOPED_TRACE(name);
      // A name passes if the installed table resolves it or if it is one of the server's own.
      EXPECT_TRUE(wendral::ed_actions::resolve(name) || wendral::ed_actions::is_ours(name));
      ++entries;
    }
  }
  // Without a floor on the count, a change in the layout of the text could leave the loop with no
  // names and the test would still pass.
  EXPECT_GT(entries, 40);
  EXPECT_NE(doc.find("\n    pattern: one of 'Race-Track', 'Circle', 'Anchored'\n"), std::string::npos);
}

// A subtitle reaches the dictionary only once the action is accepted (the carrier is not offered the message);
// the sound file goes with the last message that names it.
TEST_F(WithInstall, MessagesTakeTheirSubtitleInAndTheirFileOut) {
  Mission m(true);
  // Only the four letters that open an Ogg stream are written; the test follows the file by its
  // name and key and plays no sound.
  const std::string sound = (std::filesystem::path(m.dir.str()) / "bandits.ogg").string();
  { std::ofstream(sound) << "OggS"; }
  Call added = m.s.call("add_resource", {{"mission_id", m.id}, {"filepath", sound}});
  ASSERT_FALSE(added.refused) << added.text;
  const json key = added.reply["resource_key"];
  const json message = {{"resource_key", key}, {"subtitle", "Bandits north"}};

  // Taken after the sound was added, so the comparison shows that the refused message left no
  // trace of its own, its subtitle included.
  const std::string before = m.state();
  Call refused = m.call("add_task", {{"group_id", 6}, {"waypoint_index", 0}, {"task_type", "TransmitMessage"},
                                     {"params", message}});
  ASSERT_TRUE(refused.refused);
  EXPECT_NE(refused.text.find("does not offer 'TransmitMessage' on a ship group"), std::string::npos) << refused.text;
  EXPECT_EQ(m.state(), before);

  Call taken = m.call("add_task", {{"waypoint_index", 0}, {"task_type", "TransmitMessage"}, {"params", message}});
  ASSERT_FALSE(taken.refused) << taken.text;
  const json stored_params = taken.reply["added_task"]["params"]["action"]["params"];
  ASSERT_TRUE(stored_params["subtitle"].is_string()) << taken.reply.dump();
  // The task holds a dictionary key in place of the text, so the text itself is looked for in the
  // saved state instead.
  EXPECT_EQ(stored_params["subtitle"].get<std::string>().rfind("DictKey_subtitle_", 0), 0u);
  EXPECT_NE(m.state().find("Bandits north"), std::string::npos);
  const json file = stored_params["file"];

  // A copy of the message on waypoint 1 (as a file could hold it) names the same key: the first removal keeps the
  // file, the second takes it out.
  std::vector<kestrix::TableRef> points = wendral::route_points::of(m.group_table(1));
  // The message is cloned so that waypoint 1 gets a table of its own and not a second reference to
  // the one about to be removed.
  kestrix::TableRef copy = wendral::waypoint_refs::waypoint_tasks(*points[0]).at(0)->clone();
  // Waypoint 1 has three tasks under Lua keys 1 to 3, so the copy goes to key 4, which the tool
  // addresses as task_index 3.
  at(points[1], {"task", "params", "tasks"})->table()->set(4, kestrix::Value(copy));
  Call first = m.call("remove_task", {{"waypoint_index", 0}, {"task_index", 0}});
  ASSERT_FALSE(first.refused) << first.text;
  EXPECT_EQ(first.reply["files_removed"], json::array());
  // A file still named by another message is reported as kept, so the caller learns why it was not
  // removed.
  EXPECT_EQ(first.reply["files_kept"], json::array({file}));
  Call last = m.call("remove_task", {{"waypoint_index", 1}, {"task_index", 3}});
  ASSERT_FALSE(last.refused) << last.text;
  EXPECT_EQ(last.reply["files_removed"], json::array({file}));
  EXPECT_EQ(last.reply["files_kept"], json::array());
}

// With no action table the answer is a refusal that names the table file, not an unchecked add.
TEST(TaskOffer, WithoutAnInstallNeitherATaskNorAnOptionPasses) {
  Mission m(false);
  Call task = m.call("add_task", {{"waypoint_index", 0}, {"task_type", "Orbit"}});
  ASSERT_TRUE(task.refused);
  EXPECT_NE(task.text.find("me_action_db.lua"), std::string::npos) << task.text;
  // An option's value is held to the editor's declaration of it: without the table it is refused in the same words.
  Call option = m.call("add_task", {{"waypoint_index", 0}, {"task_type", "OptRadarUsing"}, {"params", {{"value", 1}}}});
  ASSERT_TRUE(option.refused) << option.reply.dump();
  // The whole text is compared, so the refusal may not mention the task type that was asked for.
  EXPECT_EQ(option.text, task.text);
  EXPECT_FALSE(m.s.session(m.id).dirty);
}

}  // namespace

namespace {

// The warnings of a reply naming a beacon beside another of its unit, by their messages.
std::vector<std::string> beside(const Call& r) {
  // Selecting by check name lets a reply carry other warnings without disturbing the test.
  std::vector<std::string> out;
  for (const json& w : r.reply["warnings"])
    if (w["check"] == "beacon_beside_another") out.push_back(w["message"].get<std::string>());
  return out;
}

}  // namespace

// A TACAN beacon put beside another of the same unit at one waypoint (by add_task, or edited by modify_task) is named,
// with the unit's beacons there in the order the waypoint runs them; beacons of other units, or of the same unit at
// other waypoints, are not.
TEST_F(WithInstall, ABeaconBesideAnotherOfItsUnitIsNamedInTheOrderTheWaypointRunsThem) {
  // All steps run on one mission and build on each other, so the task numbers in the expected
  // texts hold only in this order.
  Mission m(true);
  struct Step {
    const char* what;
    const char* tool;
    json args;
    const char* said;  // the listing the warning gives; nullptr: no such warning
  };
  // Leaving unit null omits unit_id altogether. Such a beacon is counted for the group's first
  // unit: 61 for the carrier, 11 for Viper.
  auto tacan = [](std::int64_t group, std::int64_t wp, const char* channel, const char* callsign, json unit = nullptr) {
    json params = {{"tacan_channel", channel}, {"callsign", callsign}};
    if (!unit.is_null()) params["unit_id"] = unit;
    return json{{"group_id", group}, {"waypoint_index", wp}, {"task_type", "ActivateBeacon"}, {"params", params}};
  };
  // At the carrier's waypoint the ICLS takes index 1, so the TACAN pair is 0 and 2 and the ICLS is
  // not listed. Viper's waypoint 1 starts with three tasks, so the wingman's beacon is 3, the
  // lead's 4 and the one without a unit 5. An edit giving only a callsign keeps the channel, hence
  // 1X LIN.
  const Step steps[] = {
      {"the carrier's first beacon", "add_task", tacan(6, 0, "1X", "TKR"), nullptr},
      {"an ICLS beside it", "add_task",
       {{"group_id", 6}, {"waypoint_index", 0}, {"task_type", "ActivateICLS"}, {"params", {{"channel", 11}}}}, nullptr},
      {"a second TACAN of the carrier", "add_task", tacan(6, 0, "71X", "TRU"),
       "holds 2 TACAN beacons for unit 61 ('U61'), which the waypoint runs in this order: task 0, 1X TKR; then task 2, "
       "71X TRU (this one)."},
      {"the first one edited", "modify_task",
       {{"group_id", 6}, {"waypoint_index", 0}, {"task_index", 0}, {"params", {{"callsign", "LIN"}}}},
       "task 0, 1X LIN (this one); then task 2, 71X TRU."},
      {"the ICLS edited", "modify_task",
       {{"group_id", 6}, {"waypoint_index", 0}, {"task_index", 1}, {"params", {{"channel", 12}}}}, nullptr},
      {"a beacon of the wingman", "add_task", tacan(1, 1, "10Y", "VPR", 12), nullptr},
      {"one of the lead beside it", "add_task", tacan(1, 1, "11Y", "VPR", 11), nullptr},
      {"one naming no unit, the lead's", "add_task", tacan(1, 1, "12Y", "VPR"),
       "holds 2 TACAN beacons for unit 11 ('U11'), which the waypoint runs in this order: task 4, 11Y VPR; then task 5, "
       "12Y VPR (this one)."},
      {"the lead's at the next waypoint", "add_task", tacan(1, 2, "13Y", "VPR", 11), nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Call r = m.call(s.tool, s.args);
    ASSERT_FALSE(r.refused) << r.text;
    const std::vector<std::string> said = beside(r);
    if (!s.said) {
      EXPECT_TRUE(said.empty()) << r.reply["warnings"].dump();
      continue;
    }
    // A pair of beacons gives one warning, not one for each of them. "(this one)" marks the task
    // the call added or edited.
    ASSERT_EQ(said.size(), 1u) << r.reply["warnings"].dump();
    EXPECT_NE(said[0].find(s.said), std::string::npos) << said[0];
  }
}
