// The coalition attrition goal: its threshold, the flag scan and pick, its refusals in their order, the set it
// builds, and that a refusal anywhere, inner ones included, leaves the mission as it was.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "../support/closed_refusal.h"
#include "kestrix/value_json.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/tools/triggers/attrition.h"
#include "wendral/tools/triggers/goals.h"
#include "wendral/tools/triggers/trigger.h"
#include "wendral/triggers/trigger_section.h"
#include "goals_support.h"

namespace {

using goals_test::COALITIONS;
using goals_test::GoalServer;
using kestrix::Key;
using kestrix::TableRef;
using kestrix::Value;
using mcp::json;
using namespace wendral;
namespace at = wendral::tools::attrition;

// The threshold is the smallest whole count that reaches the percentage, so a fraction rounds up:
// 33.3% of 10 is 3.33, which gives 4. Working in binary floating point would overshoot on some
// exact cases: 7.0 / 100 * 100 comes out as 7.000000000000001, and rounding that up gives 8 where
// the caller's decimal means 7. The 1e-300 row shows that a positive percentage asks for at least
// one loss, however small it is.
TEST(AttritionThreshold, IsExactOnTheDecimalTheCallerWrote) {
  struct Case {
    // Kept as JSON and not as a double, so that the rows 7.0 and 7 reach the function as the two
    // number kinds a caller can send.
    json percent;
    std::int64_t n, k;
  };
  const std::vector<Case> cases = {
      {100.0, 3, 3}, {50.0, 1, 1},   {0.1, 10, 1},    {7.0, 100, 7}, {7, 100, 7},     {55.0, 100, 55},
      {33.3, 10, 4}, {12.5, 8, 1},   {25.0, 8, 2},    {1.1, 1000, 11}, {0.07, 10000, 7}, {1e-300, 5, 1},
      {99.99, 10000, 9999},          {100, 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(at::_threshold(c.percent, c.n), c.k) << c.percent.dump() << " of " << c.n;
}

// Flags 1, 2 and 4 in triggers, 3 in a goal, 6 compared with itself, 12 as text with blanks, a named flag, and a
// stray flag key in a group death condition.
const char* const FLAGS = R"lua(
  trigrules = {
    [1] = {predicate = "triggerOnce", comment = "a", eventlist = "",
           rules = {[1] = {predicate = "c_flag_is_true", flag = "1"}},
           actions = {[1] = {predicate = "a_set_flag", flag = 2}}},
    [2] = {predicate = "triggerOnce", comment = "b", eventlist = "",
           rules = {[1] = {predicate = "c_flag_equals_flag", flag = "6", flag2 = "6"},
                    [2] = {predicate = "c_group_dead", group = 5, flag = 9}},
           actions = {[1] = {predicate = "a_inc_flag", flag = "4", value = 1},
                      [2] = {predicate = "a_set_flag", flag = "alpha"}}},
  },
  goals = {
    [1] = {side = "RED", score = 1, predicate = "score", comment = "", rules = {[1] = {predicate = "c_flag_is_true", flag = " 12 "}}},
    [2] = {side = "BLUE", score = 1, predicate = "score", comment = "", rules = {[1] = {predicate = "c_flag_more", flag = "3", value = 0}}},
  },
)lua";

// Locations use zero-based indexes, so Lua's trigrules[2] is reported as trigger[1]. Goals are
// numbered within their side: goals[2] is the first blue one and reads blue[0].
TEST_F(GoalServer, FlagScanFindsEveryNumberedFlagAndPicksTheFirstFree) {
  const std::string id = open(FLAGS);
  const kestrix::Mission& m = *session(id).mission;
  const at::FlagLocations found = at::_collect_flag_locations(m);
  std::vector<std::int64_t> keys;
  for (const auto& [k, v] : found) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::int64_t>{1, 2, 3, 4, 6, 12}));
  // The condition compares flag 6 with itself, so it is listed once for flag and once for flag2.
  // Repeats are kept, and the counter_flag refusal in the next test shows both.
  EXPECT_EQ(found.at(6), (std::vector<std::string>{"trigger[1] condition c_flag_equals_flag",
                                                   "trigger[1] condition c_flag_equals_flag"}));
  EXPECT_EQ(found.at(4), (std::vector<std::string>{"trigger[1] action a_inc_flag"}));
  EXPECT_EQ(found.at(3), (std::vector<std::string>{"goal blue[0] rule c_flag_more"}));
  EXPECT_EQ(found.at(12), (std::vector<std::string>{"goal red[0] rule c_flag_is_true"}));
  // 1 to 4 are taken and 5 is the first gap, although higher numbers such as 6 and 12 are in use.
  EXPECT_EQ(at::_auto_pick_flag(m), 5);

  // Without definitions every flag and flag2 key counts, the stray one too.
  test_support::TempDir empty;
  // The mission is already open, so the second scan differs from the first only by the
  // installation it reads its definitions from.
  env.set("DCS_INSTALL_PATH", empty.str());
  const at::FlagLocations bare = at::_collect_flag_locations(m);
  ASSERT_TRUE(bare.count(9));
  EXPECT_EQ(bare.at(9), (std::vector<std::string>{"trigger[1] condition c_group_dead"}));
}

// Several rows carry two faults, and the sentence expected is that of the check that comes first.
// This pins the order side, count_by, score, then target mode: a score of 500 together with both
// target modes is refused for the score.
TEST_F(GoalServer, AttritionRefusalsComeInTheirOrderAndChangeNothing) {
  // COALITIONS supplies the groups to target and FLAGS supplies the use of flag 6 that the last
  // row collides with. COALITIONS ends without a comma, so one is put between the two.
  const std::string id = open(std::string(COALITIONS) + "," + FLAGS);
  struct Case {
    json args;
    std::string sentence;
  };
  // A request the tool would accept as it stands, so a row built on it is refused only for what
  // the row adds.
  const json explicit_ids = {{"side", "blue"}, {"percent", 50}, {"group_ids", {7}}};
  // Takes base by value, so the overrides go into a copy and explicit_ids serves the next row
  // unchanged.
  auto with = [&](json base, const json& more) {
    for (auto it = more.begin(); it != more.end(); ++it) base[it.key()] = it.value();
    return base;
  };
  const std::string sides = "'red', 'blue', 'offline'";
  // Sides and categories are matched in any case but not trimmed, hence the refusal of ' blue'.
  // Unknown categories and missing ids are reported sorted and without repeats: 99, 5, 99, 98
  // gives [98, 99], since group 5 exists. The empty-match sentence instead echoes the filter as
  // given, with 'ship' twice. An empty target_coalition or an empty group_ids counts as given, so
  // each gets its own sentence and not the one for a missing target.
  const std::vector<Case> cases = {
      {with(explicit_ids, {{"side", "green"}, {"count_by", "Unit"}}), "Unknown side 'green'. Valid scored sides: " + sides + "."},
      {with(explicit_ids, {{"side", " blue"}}), "Unknown side ' blue'. Valid scored sides: " + sides + "."},
      {with(explicit_ids, {{"count_by", "Unit"}, {"score", 500}}), "Unknown count_by 'Unit'. Valid: 'unit', 'group'."},
      {with(explicit_ids, {{"score", 500}, {"target_coalition", "red"}}),
       "score must be from -100 to 100, the Mission Editor's range for it, not 500. Nothing was added."},
      {with(explicit_ids, {{"target_coalition", "red"}}),
       "Set exactly one target mode: target_coalition (enumerate) OR group_ids (explicit), not both."},
      {{{"side", "blue"}, {"percent", 50}},
       "No target groups specified: set target_coalition (enumerate mode) or group_ids (explicit mode)."},
      {with(explicit_ids, {{"categories", {"ship"}}}),
       "categories is an enumerate-mode filter (used with target_coalition); it is not valid with group_ids."},
      {{{"side", "blue"}, {"percent", 50}, {"target_coalition", ""}},
       "Unknown target_coalition ''. Valid: 'red', 'blue', 'neutral'."},
      {{{"side", "blue"}, {"percent", 50}, {"target_coalition", "Red"}, {"categories", {"Tank", "plane", "boat", "tank"}}},
       "Unknown categories ['boat', 'tank']. Valid: 'plane', 'helicopter', 'vehicle', 'ship', 'static'."},
      {{{"side", "blue"}, {"percent", 50}, {"target_coalition", "Neutral"}},
       "No groups match the target filter (coalition='neutral', categories=all); nothing to count."},
      {{{"side", "blue"}, {"percent", 50}, {"target_coalition", "BLUE"}, {"categories", {"Ship", "ship"}}},
       "No groups match the target filter (coalition='blue', categories=['ship', 'ship']); nothing to count."},
      {{{"side", "blue"}, {"percent", 50}, {"group_ids", json::array()}},
       "group_ids must be a non-empty list in explicit mode."},
      {{{"side", "blue"}, {"percent", 50}, {"group_ids", {99, 5, 99, 98}}},
       "Explicit group_id(s) not found in mission: [98, 99]."},
      {{{"side", "blue"}, {"percent", 50}, {"group_ids", {8}}},
       "The target groups contain no units to count. Use count_by='group' for static-only targets."},
      {with(explicit_ids, {{"counter_flag", 6}}),
       "counter_flag 6 is already referenced (trigger[1] condition c_flag_equals_flag; trigger[1] condition "
       "c_flag_equals_flag). Pass a different flag or omit counter_flag to auto-pick an unused one."},
  };
  // Taken once before the loop, so a change left behind by one row would also show in the rows
  // after it.
  const std::string before = state(id);
  for (const Case& c : cases) {
    json args = c.args;
    args["mission_id"] = id;
    EXPECT_EQ(refusal("add_coalition_attrition_goal", args), test_support::closed(c.sentence)) << args.dump();
    EXPECT_EQ(state(id), before) << args.dump();
  }
  // A bad side is refused before the session is looked up.
  EXPECT_EQ(refusal("add_coalition_attrition_goal", with(explicit_ids, {{"mission_id", "nope"}, {"side", "green"}})),
            test_support::closed("Unknown side 'green'. Valid scored sides: " + sides + "."));
  // The tool holds percent itself for an in-process caller.
  json direct = {{"session_id", id},     {"side", "blue"},     {"percent", 0},       {"target_coalition", nullptr},
                 {"categories", nullptr}, {"group_ids", {7}},   {"counter_flag", nullptr}, {"score", 100},
                 {"comment", nullptr},    {"count_by", "unit"}};
  try {
    // This bypasses server.call, so the arguments take the form the tool itself reads: session_id
    // in place of mission_id, and null for each optional value not given. The exception's text is
    // the bare sentence, which is why it is compared without closed().
    at::add_coalition_attrition_goal(server.pool(), direct);
    // Without this line a call that returned normally would let the test pass with no check made.
    ADD_FAILURE() << "percent 0 was taken";
  } catch (const Refusal& e) {
    EXPECT_STREQ(e.what(), "percent must be in (0, 100], got 0.");
  }
}

// A group under a coalition key the game does not read is in the mission but on no side: an explicit id naming it
// is refused by where it stands, beside the ids the mission lacks, and the mission is left as it was.
TEST_F(GoalServer, AttritionSaysWhereAGroupOnNoSideStands) {
  // The last brace in COALITIONS closes the coalition table. Replacing it with the locald entry
  // and a new closing brace puts that key beside blue and red, and the comma after red keeps the
  // Lua valid.
  const std::string id = open(std::string(COALITIONS).replace(std::string(COALITIONS).rfind('}'), 1,
                                                              R"lua(locald = { country = { [1] = { id = 2, name = "USA",
      vehicle = { group = { [1] = { groupId = 2, name = "Hidden", units = { [1] = { unitId = 21 } } } } } } } } })lua"));
  const std::string before = state(id);
  struct Case {
    json group_ids;
    std::string sentence;
  };
  const std::string hidden =
      "Group 'Hidden' (group_id 2) stands under the coalition key 'locald', a side DCS does not read (it reads only "
      "blue, red and neutrals): it takes no part in the mission, so no goal can count it.";
  // In the second row group 7 is a good target and goes unmentioned, 99 is missing and 2 is
  // misplaced. Both problems are told in one refusal, the missing ids first.
  const std::vector<Case> cases = {
      {{2}, hidden},
      {{7, 2, 99}, "Explicit group_id(s) not found in mission: [99]. " + hidden},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal("add_coalition_attrition_goal",
                      {{"mission_id", id}, {"side", "red"}, {"percent", 50}, {"group_ids", c.group_ids}}),
              test_support::closed(c.sentence))
        << c.group_ids.dump();
    EXPECT_EQ(state(id), before) << c.group_ids.dump();
  }
}

// Returns the comments in list order, so a position here is the trigger index the tools report.
// Both lookups are dereferenced unchecked: a trigger passed through here must hold a text comment,
// as those in FLAGS and those the tool builds do.
std::vector<std::string> trigger_comments(const kestrix::Mission& m) {
  std::vector<std::string> out;
  for (const TableRef& t : trigger_section::triggers(m)) out.push_back(t->find(Key("comment"))->if_text()[0]);
  return out;
}

// c_flag_more is a strict comparison, so a goal that should score at k losses has to compare with
// k - 1. Here 30% of 3 units is 0.9, which rounds up to 1, and the rule reads "more than 0".
TEST_F(GoalServer, AttritionBuildsOneTriggerPerTargetAndAGoalAtKMinusOne) {
  const std::string id = open(std::string(COALITIONS) + "," + FLAGS);
  kestrix::Mission& m = *session(id).mission;
  const json r = ok("add_coalition_attrition_goal", {{"mission_id", id}, {"side", "RED"}, {"percent", 30},
                                                     {"target_coalition", "Blue"}, {"categories", {"VEHICLE", "plane"}}});
  // FLAGS already holds one red goal and two triggers, so the new goal is red index 1 and the
  // triggers start at 2. Flag 5 is the automatic pick. The static group 8 is blue as well but
  // falls outside the two categories.
  EXPECT_EQ(r.dump(), R"({"goal_index":1,"side":"red","score":100,"counter_flag":5,"percent":30.0,"count_by":"unit",)"
                      R"("n_target_groups":2,"target_groups":[{"group_id":5,"name":"Viper"},{"group_id":7,"name":"Armor"}],)"
                      R"("trigger_indices":[2,3,4],"n_target_units":3,"threshold_units":1})");
  // A unit without a name is labelled by its id, as unit 41 is. The flag number in brackets tells
  // the triggers of one set from those of another.
  EXPECT_EQ(trigger_comments(m), (std::vector<std::string>{"a", "b", "attrition[5]: Viper-1 dead",
                                                           "attrition[5]: unit 41 dead", "attrition[5]: Tank-2 dead"}));
  const TableRef third = trigger_section::triggers(m)[3];
  EXPECT_EQ(kestrix::as_json(*third->find(Key("rules"))).dump(), R"({"1":{"predicate":"c_unit_dead","unit":41}})");
  // Each death adds 1 to the shared counter, so the flag's value is the number of targets lost.
  // The flag is stored as text although the reply gives it as a number.
  EXPECT_EQ(kestrix::as_json(*third->find(Key("actions"))).dump(),
            R"({"1":{"predicate":"a_inc_flag","flag":"5","value":1}})");
  const json goal = ok("get_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 1}});
  EXPECT_EQ(goal["comment"], "Destroy 30% of Blue coalition (1/3 units)");
  EXPECT_EQ(goal["rules"].dump(), R"([{"predicate":"c_flag_more","params":{"flag":"5","value":0}}])");
  // The save compiles the counting triggers and the goal.
  const json saved = kestrix::as_json(Value(model_rules::mission_table(m)));
  // The compiled tables count from 1, so key 4 is the trigger at index 3, the one for unit 41.
  EXPECT_NE(saved["trig"]["conditions"]["4"].get<std::string>().find("c_unit_dead"), std::string::npos) << saved["trig"].dump();
  // Key 3 is the goal's place in the whole goals list, after the two from FLAGS, and not its red
  // index 1.
  EXPECT_EQ(saved["result"]["red"]["actions"]["3"], "a_set_mission_result(100)") << saved["result"].dump();

  // Explicit ids: repeats dropped, targets in the given order, triggers in the mission's group order; a second
  // set counts on another flag.
  const json again = ok("add_coalition_attrition_goal", {{"mission_id", id}, {"side", "offline"}, {"percent", 100},
                                                         {"group_ids", {13, 7, 13}}, {"comment", ""}});
  // The first set now uses 5 and the file uses 6, so the next free number is 7.
  EXPECT_EQ(again["counter_flag"], 7);
  EXPECT_EQ(again["target_groups"].dump(), R"([{"group_id":13,"name":"SAM"},{"group_id":7,"name":"Armor"}])");
  EXPECT_EQ(again["n_target_groups"], 2);
  EXPECT_EQ(again["threshold_units"], 3);
  EXPECT_EQ(again["trigger_indices"].dump(), "[5,6,7]");
  const auto comments = trigger_comments(m);
  // The five earlier triggers are skipped. Group 7's units come before group 13's although the
  // request named 13 first; only target_groups keeps the caller's order.
  EXPECT_EQ(std::vector<std::string>(comments.begin() + 5, comments.end()),
            (std::vector<std::string>{"attrition[7]: unit 41 dead", "attrition[7]: Tank-2 dead", "attrition[7]: SAM-1 dead"}));
  // An empty comment counts as given and is stored as it is, where the first call, with no
  // comment, got a generated one.
  EXPECT_EQ(ok("get_goal", {{"mission_id", id}, {"side", "offline"}, {"goal_index", 0}})["comment"], "");

  // Counting groups: one group death trigger per target.
  const json groups = ok("add_coalition_attrition_goal", {{"mission_id", id}, {"side", "blue"}, {"percent", 50},
                                                          {"group_ids", {13, 12}}, {"count_by", "group"}, {"counter_flag", -3}});
  // 50% of two groups is one. The reply names its counts after what is counted, so the unit fields
  // are absent here.
  EXPECT_EQ(groups["threshold_groups"], 1);
  EXPECT_FALSE(groups.contains("n_target_units"));
  // A flag the caller chooses may be negative; only its being in use already was refused above.
  EXPECT_EQ(groups["counter_flag"], -3);
  // Two triggers from the file and three from each earlier set fill indexes 0 to 7, so index 8 is
  // the first of this set.
  EXPECT_EQ(kestrix::as_json(*trigger_section::triggers(m)[8]->find(Key("rules"))).dump(),
            R"({"1":{"predicate":"c_group_dead","group":13}})");
  EXPECT_EQ(trigger_comments(m).back(), "attrition[-3]: Fleet dead");
}

TEST_F(GoalServer, AttritionNeedsEveryTriggerTypeItUsesBeforeItAddsOne) {
  // Replaces the vocabulary chosen in SetUp with one that lacks c_flag_more, the condition the
  // goal's own rule needs.
  env.set("DCS_INSTALL_PATH", goals_test::vocabulary("goals-install-no-flag-more"));
  const std::string id = open(COALITIONS);
  const std::string before = state(id);
  // The counting triggers do not use c_flag_more, so a check made only on reaching the goal would
  // come after they had been added. The sentence already ends with "Nothing was added.", so it is
  // compared without closed().
  EXPECT_EQ(refusal("add_coalition_attrition_goal", {{"mission_id", id}, {"side", "blue"}, {"percent", 50},
                                                     {"target_coalition", "red"}}),
            "'c_flag_more' is not a trigger condition this DCS install's Mission Editor defines, and the attrition "
            "goal needs it. Nothing was added.");
  EXPECT_EQ(state(id), before);
}

TEST_F(GoalServer, ASetIsAddedAsOneOrNotAtAll) {
  const std::string id = open(COALITIONS);
  Session& s = session(id);
  // Cleared so that the last check can tell whether the rollback also restores this flag, and not
  // only the mission's content.
  s.dirty = false;
  const std::string before = state(id);
  // Adds a real trigger and a real goal inside _as_one and then fails, so there is something to
  // undo. With true, the second trigger names unit 999, which the mission lacks, and the tool's
  // own Refusal ends the set; with false, the runtime_error is reached.
  const auto partial = [&](bool refusal) {
    at::_as_one(s, [&] {
      json t = {{"session_id", id},
                {"trigger_type", "once"},
                {"conditions", json::parse(R"([{"type": "UnitDead", "params": {"unit_id": 11}}])")},
                {"actions", json::parse(R"([{"type": "IncreaseFlag", "params": {"flag": 1, "value": 1}}])")},
                {"comment", "attrition[1]: Viper-1 dead"}};
      tools::trigger::add_trigger(server.pool(), t);
      json g = {{"session_id", id}, {"side", "blue"}, {"rules", json::array()}, {"score", 100}, {"comment", ""}};
      tools::goals::add_goal(server.pool(), g);
      if (refusal) {
        json bad = t;
        bad["conditions"] = json::parse(R"([{"type": "UnitDead", "params": {"unit_id": 999}}])");
        tools::trigger::add_trigger(server.pool(), bad);
      }
      throw std::runtime_error("fault after the set");
    });
  };
  EXPECT_THROW(partial(true), Refusal);
  EXPECT_EQ(state(id), before);
  // COALITIONS brings no trigrules, so undoing the set has to leave the key absent, not present
  // with an empty table.
  EXPECT_FALSE(s.mission->mission->contains(Key("trigrules")));
  // An exception that is not a refusal must undo the set as well, and must still reach the caller
  // as itself. This run starts from the mission the first rollback restored.
  EXPECT_THROW(partial(false), std::runtime_error);
  EXPECT_EQ(state(id), before);
  EXPECT_FALSE(s.dirty);
}

}  // namespace
