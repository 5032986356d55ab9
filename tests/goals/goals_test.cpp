// The scored goal tools through the server's tool calls, on small missions with the goal tests' stand-in
// trigger vocabulary: sides, scores and indexes, per-side renumbering, removal by identity, rules and the save.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/closed_refusal.h"
#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/tools/triggers/goals.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/trigger_section.h"
#include "../support/test_env.h"
#include "../write/support.h"
#include "goals_support.h"

namespace {

using goals_test::GoalServer;
using kestrix::Key;
using kestrix::TableRef;
using kestrix::Value;
using mcp::json;
using namespace wendral;

// Goals red A, blue B, red C in the file's order, and a goal of no side.
const char* const THREE_GOALS = R"lua(
  goals = {
    [1] = {side = "RED", score = 10, predicate = "score", comment = "A", rules = {[1] = {predicate = "c_flag_is_true", flag = "1"}}},
    [2] = {side = "BLUE", score = 20, predicate = "score", comment = "B", rules = {}},
    [3] = {side = "GREEN", score = 5, predicate = "score", comment = "stray", rules = {}},
    [4] = {side = "RED", score = 30, predicate = "score", comment = "C", rules = {}},
  },
  result = {red = {conditions = {[1] = "return(c_flag_is_true(\"1\") )"}}}
)lua";

// Keeps the order of the briefs, so an expected list checks the indexes as well as the membership.
// Each brief must have a comment key holding text: the JSON library requires the key to exist when
// a const object is indexed, and converting another type to a string throws.
std::vector<std::string> comments(const json& briefs) {
  std::vector<std::string> out;
  for (const auto& b : briefs) out.push_back(b["comment"]);
  return out;
}

// THREE_GOALS has two red goals, one blue and none offline, so the three forms of the valid range
// can be checked: 0-1, 0-0 and none. The goal with side GREEN belongs to no valid side and adds to
// none of these counts.
TEST_F(GoalServer, SideScoreAndIndexRefusalsChangeNothing) {
  const std::string id = open(THREE_GOALS);
  struct Case {
    const char* tool;
    json args;
    std::string sentence;
  };
  const std::string side_end = ". Valid values: 'red', 'blue', 'offline'.";
  // Sides are matched in any case but not trimmed: 'RED' is taken and reported as 'red', while '
  // red' is refused. An index of -1 is out of range and does not count from the end. The score
  // sentence closes with "added" or "changed" according to the tool.
  const std::vector<Case> cases = {
      {"add_goal", {{"side", "green"}, {"rules", json::array()}}, "Unknown side 'green'" + side_end},
      {"add_goal", {{"side", " red"}, {"rules", json::array()}}, "Unknown side ' red'" + side_end},
      {"add_goal", {{"side", ""}, {"rules", json::array()}}, "Unknown side ''" + side_end},
      {"add_goal", {{"side", "red"}, {"rules", json::array()}, {"score", 101}},
       "score must be from -100 to 100, the Mission Editor's range for it, not 101. Nothing was added."},
      {"add_goal", {{"side", "red"}, {"rules", json::array()}, {"score", -500}},
       "score must be from -100 to 100, the Mission Editor's range for it, not -500. Nothing was added."},
      {"modify_goal", {{"side", "red"}, {"goal_index", 0}, {"score", 101}},
       "score must be from -100 to 100, the Mission Editor's range for it, not 101. Nothing was changed."},
      {"modify_goal", {{"side", "red"}, {"goal_index", 0}, {"new_side", "neutral"}}, "Unknown side 'neutral'" + side_end},
      {"list_goals", {{"side", "Green"}}, "Unknown side 'Green'" + side_end},
      {"get_goal", {{"side", "offline"}, {"goal_index", 0}},
       "goal_index 0 out of range for side 'offline'. Valid indices: none (side is empty) (0 goals). Use list_goals to "
       "see current goals."},
      {"get_goal", {{"side", "blue"}, {"goal_index", 1}},
       "goal_index 1 out of range for side 'blue'. Valid indices: 0-0 (1 goal). Use list_goals to see current goals."},
      {"delete_goal", {{"side", "RED"}, {"goal_index", -1}},
       "goal_index -1 out of range for side 'red'. Valid indices: 0-1 (2 goals). Use list_goals to see current goals."},
      {"modify_goal", {{"side", "red"}, {"goal_index", 2}, {"comment", "x"}},
       "goal_index 2 out of range for side 'red'. Valid indices: 0-1 (2 goals). Use list_goals to see current goals."},
      // A side is checked before the session is looked up.
      {"get_goal", {{"mission_id", "nope"}, {"side", "green"}, {"goal_index", 0}}, "Unknown side 'green'" + side_end},
  };
  // One snapshot serves the whole loop, so a change made by an earlier row would also fail the
  // later ones.
  const std::string before = state(id);
  for (const Case& c : cases) {
    json args = c.args;
    // The row that names its own mission_id keeps it. It needs an id that opens no session, to
    // show that the side is refused first.
    if (!args.contains("mission_id")) args["mission_id"] = id;
    const auto r = call(c.tool, args);
    EXPECT_TRUE(r.refused) << c.tool << " " << args.dump();
    // The reads' refusals are their own sentences; the writes' end with their closing sentence.
    const bool reads = std::string(c.tool).rfind("list_", 0) == 0 || std::string(c.tool).rfind("get_", 0) == 0;
    // The text is compared whole, so a closing sentence on a read, or a missing one on a write,
    // fails here.
    EXPECT_EQ(r.text, reads ? std::string(c.sentence) : test_support::closed(c.sentence)) << c.tool << " " << args.dump();
    EXPECT_EQ(state(id), before) << c.tool << " " << args.dump();
  }
  // Both ends of the score's range are taken.
  EXPECT_EQ(ok("add_goal", {{"mission_id", id}, {"side", "offline"}, {"rules", json::array()}, {"score", -100}})["score"], -100);
  // The offline side was empty before the line above, so index 0 is the goal just added with -100.
  EXPECT_EQ(ok("modify_goal", {{"mission_id", id}, {"side", "offline"}, {"goal_index", 0}, {"score", 100}})["score"], 100);
}

// An index counts only the goals of its own side, in list order. In THREE_GOALS the fourth entry,
// C, is therefore red index 1, and an index is good only until a goal of that side is deleted or
// moved away.
TEST_F(GoalServer, PerSideIndexesFollowDeletionAndMoves) {
  const std::string id = open(THREE_GOALS);
  json all = ok("list_goals", {{"mission_id", id}});
  // Parsing and dumping the expected text removes its layout but keeps its key order, so the
  // comparison covers the order of the sides and fields too. A side without goals is listed with
  // an empty array.
  EXPECT_EQ(all["sides"].dump(),
            json::parse(R"({"red": [{"index": 0, "score": 10, "comment": "A", "rule_count": 1},
                                    {"index": 1, "score": 30, "comment": "C", "rule_count": 0}],
                            "blue": [{"index": 0, "score": 20, "comment": "B", "rule_count": 0}],
                            "offline": []})").dump());
  EXPECT_EQ(all["total_goal_count"], 3);  // the goal of no side is neither shown nor counted
  EXPECT_EQ(ok("get_goal", {{"mission_id", id}, {"side", "Red"}, {"goal_index", 1}})["comment"], "C");
  // With a side given, the reply holds that side alone; the others are left out and not shown
  // empty.
  EXPECT_EQ(ok("list_goals", {{"mission_id", id}, {"side", "BLUE"}})["sides"].dump(),
            R"({"blue":[{"index":0,"score":20,"comment":"B","rule_count":0}]})");

  const json deleted = ok("delete_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 0}});
  // renumbered is true because C moves down from red index 1 to 0. An index obtained before this
  // call would now name another goal or none.
  EXPECT_EQ(deleted.dump(), R"({"deleted_goal_index":0,"deleted_side":"red","deleted_comment":"A","deleted_score":10,)"
                            R"("remaining_in_side":1,"renumbered":true})");
  EXPECT_EQ(ok("get_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 0}})["comment"], "C");
  // B keeps its index, since deleting a red goal shifts red indexes only.
  EXPECT_EQ(ok("get_goal", {{"mission_id", id}, {"side", "blue"}, {"goal_index", 0}})["comment"], "B");

  // Two more blue goals; moving red 0 to blue puts it last in the list, at blue index 2.
  ok("add_goal", {{"mission_id", id}, {"side", "blue"}, {"rules", json::array()}, {"comment", "D"}});
  ok("add_goal", {{"mission_id", id}, {"side", "red"}, {"rules", json::array()}, {"comment", "E"}});
  // Red holds C and E here and blue holds B and D, so red index 0 is C and it arrives behind B and
  // D as blue index 2.
  const json moved = ok("modify_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 0}, {"new_side", "BLUE"}});
  EXPECT_EQ(moved["moved_to_side"], "blue");
  EXPECT_EQ(moved["moved_to_index"], 2);
  // side and goal_index give the place after the move, so a caller can use them as they are in its
  // next call. The moved_to fields repeat them to show that a move took place.
  EXPECT_EQ(moved["goal_index"], 2);
  EXPECT_EQ(moved["side"], "blue");
  auto list = trigger_section::goals(*session(id).mission);
  // Stops the test here if the list is empty, because back() on an empty vector is undefined.
  ASSERT_FALSE(list.empty());
  // The table keeps the side in capitals, as the mission file does, while the replies above give
  // it in lower case.
  EXPECT_EQ(list.back()->find(Key("side"))->if_text()[0], "BLUE");
  EXPECT_EQ(comments(ok("list_goals", {{"mission_id", id}, {"side", "red"}})["sides"]["red"]),
            (std::vector<std::string>{"E"}));

  // A new side equal to the current one, in any case, moves nothing.
  const json same = ok("modify_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 0}, {"new_side", "RED"}});
  // Null, and not the current place, is how the reply says that no move took place.
  EXPECT_TRUE(same["moved_to_side"].is_null());
  EXPECT_TRUE(same["moved_to_index"].is_null());
  // Deleting the last goal of a side renumbers nothing.
  EXPECT_EQ(ok("delete_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 0}})["renumbered"], false);
  // The stray goal stays in the list and is saved.
  const TableRef saved = model_rules::mission_table(*session(id).mission);
  bool stray = false;
  // Walks the table that would be saved, because list_goals does not show a goal of an unknown
  // side and could not reveal its loss.
  for (const Value& g : ed_triggers::_ordered(saved->find(Key("goals"))))
    stray = stray || g.table()->find(Key("comment"))->if_text()[0] == "stray";
  EXPECT_TRUE(stray);
}

// Two goals with the same fields can only be told apart as tables. A removal that searched by
// content would take the first match, index 0, when index 1 was asked for.
TEST_F(GoalServer, EqualGoalsAreRemovedByIdentity) {
  const std::string id = open(R"lua(goals = {
    [1] = {side = "RED", score = 10, predicate = "score", comment = "same", rules = {}},
    [2] = {side = "RED", score = 10, predicate = "score", comment = "same", rules = {}},
  })lua");
  kestrix::Mission& m = *session(id).mission;
  // Refs copied out before the delete still name the same tables afterwards, which lets the test
  // ask which of the two was left.
  const auto before = trigger_section::goals(m);
  ok("delete_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 1}});
  auto after = trigger_section::goals(m);
  ASSERT_EQ(after.size(), 1u);
  // Index 1 was deleted, so the table that was first has to be the one remaining.
  EXPECT_EQ(after[0], before[0]);
  // Moving one of two equal goals moves that one.
  ok("add_goal", {{"mission_id", id}, {"side", "red"}, {"rules", json::array()}, {"score", 10}, {"comment", "same"}});
  const auto two = trigger_section::goals(m);
  ok("modify_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 0}, {"new_side", "offline"}});
  after = trigger_section::goals(m);
  // A moved goal goes to the end of the list, so the two change places: the goal that stayed red
  // is now first and the one sent offline is last.
  EXPECT_EQ(after[0], two[1]);
  EXPECT_EQ(after[1], two[0]);
}

TEST_F(GoalServer, AddedGoalIsStoredAsTheFileHoldsItAndCompiledAtSave) {
  const std::string id = open("");
  // The first rule gives its flag as a number and carries a null parameter, and the second gives
  // its flag as text. One request thus covers both flag forms and the handling of nulls.
  const json added = ok("add_goal", {{"mission_id", id},
                                     {"side", "RED"},
                                     {"rules", json::parse(R"([{"type": "FlagIsTrue", "params": {"flag": 5, "x": null}},
                                                              {"type": "FlagIsMore", "params": {"flag": "7", "value": 2}}])")},
                                     {"score", 40},
                                     {"comment", "Hold"}});
  // The ignored null is reported by its rule's position and its name, rules[0].x, so the caller
  // learns that it had no effect.
  EXPECT_EQ(added.dump(),
            R"({"goal_index":0,"side":"red","score":40,"comment":"Hold","rule_count":2,"null_params_ignored":["rules[0].x"],)"
            R"("rules":[{"predicate":"c_flag_is_true","params_summary":"flag=5"},)"
            R"({"predicate":"c_flag_more","params_summary":"flag=7, value=2"}]})");
  EXPECT_TRUE(session(id).dirty);
  const auto list = trigger_section::goals(*session(id).mission);
  ASSERT_EQ(list.size(), 1u);
  // The stored form differs from the request: the side is in capitals, type names become
  // predicates, rules are keyed from 1, and flag 5 becomes the text "5" while value stays a
  // number. The null parameter x leaves no trace.
  EXPECT_EQ(kestrix::as_json(Value(list[0])).dump(),
            R"({"side":"RED","score":40,"predicate":"score","comment":"Hold","rules":{"1":{"predicate":"c_flag_is_true",)"
            R"("flag":"5"},"2":{"predicate":"c_flag_more","flag":"7","value":2}}})");
  // The goal was built here and brought no compiled condition from a file, so it has to count as
  // touched; the checks below show its rules compiled at save.
  EXPECT_TRUE(trigger_section::touched(*list[0]));
  const TableRef saved = model_rules::mission_table(*session(id).mission);
  const json result = kestrix::as_json(*saved->find(Key("result")));
  EXPECT_EQ(result["red"]["actions"]["1"], "a_set_mission_result(40)") << result.dump();
  EXPECT_NE(result["red"]["conditions"]["1"].get<std::string>().find("c_flag_more"), std::string::npos) << result.dump();

  // An empty rule list makes a placeholder goal with an empty rules table.
  const json empty = ok("add_goal", {{"mission_id", id}, {"side", "offline"}, {"rules", json::array()}});
  // Score and comment were not given and come back as 100 and an empty text. Since no null was
  // dropped, the null_params_ignored field is left out altogether.
  EXPECT_EQ(empty.dump(), R"({"goal_index":0,"side":"offline","score":100,"comment":"","rule_count":0,"rules":[]})");
}

TEST_F(GoalServer, RuleRefusalsComeBeforeAnyChange) {
  const std::string id = open(THREE_GOALS);
  const std::string before = state(id);
  // Both tools answer with exactly this sentence, so it is compared without the closing sentence
  // other write refusals carry.
  const std::string or_sentence =
      "A goal cannot hold Or: the Mission Editor's goals panel offers no OR, and joins a goal's rules with AND. Nothing "
      "was changed. To score on one condition or another, give a trigger the Or and a SetFlag action, and the goal a "
      "FlagIsTrue rule on that flag.";
  // The Or stands between two valid rules, so it is the only thing in this list that can be
  // refused.
  const json with_or = json::parse(R"([{"type": "FlagIsTrue", "params": {"flag": 1}}, {"type": "Or", "params": {}},
                                      {"type": "FlagIsTrue", "params": {"flag": 2}}])");
  EXPECT_EQ(refusal("add_goal", {{"mission_id", id}, {"side", "red"}, {"rules", with_or}}), or_sentence);
  EXPECT_EQ(refusal("modify_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 0}, {"rules", with_or}}),
            or_sentence);
  // An Or before a request the builder refuses gets the builder's refusal.
  const json or_then_bad = json::parse(R"([{"type": "Or", "params": {}}, {"type": "NoSuchThing", "params": {}}])");
  // The builder goes through the whole list before the Or is judged, so the unknown type that
  // follows the Or decides the answer.
  const std::string bad = refusal("add_goal", {{"mission_id", id}, {"side", "red"}, {"rules", or_then_bad}});
  EXPECT_NE(bad.find("Unknown condition type 'NoSuchThing'"), std::string::npos) << bad;
  // A new score with rules the builder refuses changes neither.
  refusal("modify_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 0}, {"score", 1}, {"rules", or_then_bad}});
  // The snapshot covers the score as well: had the last call stored score 1 before building its
  // rules, the two states would differ.
  EXPECT_EQ(state(id), before);
}

// A goal read from a file carries the condition text compiled there. That text stays valid while
// the rules do, so changing other fields must keep it, and replacing the rules must drop it.
TEST_F(GoalServer, ModifyMarksTheGoalTouchedOnlyWhenItReplacesTheRules) {
  const std::string id = open(THREE_GOALS);
  kestrix::Mission& m = *session(id).mission;
  // This ref is held across the calls below, so the checks read the table the tool edits; they
  // depend on modify_goal changing the goal in place and not storing a copy.
  const TableRef a = trigger_section::side_goals(m, "red")[0];
  // The text comes from result.red.conditions[1] in THREE_GOALS. The test stops here without it,
  // because the later checks on keeping and dropping it would mean nothing.
  ASSERT_TRUE(trigger_section::file_conditions(*a));
  // Cleared so that the check after the next call shows the tool setting it.
  session(id).dirty = false;
  const json nothing = ok("modify_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 0}});
  EXPECT_EQ(nothing.dump(), R"({"side":"red","goal_index":0,"score":10,"comment":"A","rule_count":1,)"
                            R"("rules":[{"predicate":"c_flag_is_true","params":{"flag":"1"}}],)"
                            R"("moved_to_side":null,"moved_to_index":null})");
  // A call that names no field to change still marks the session dirty.
  EXPECT_TRUE(session(id).dirty);
  ok("modify_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 0}, {"score", 15}, {"comment", "A2"}});
  // Score and comment are not part of the condition, so the file's compiled text is still right
  // and stays.
  EXPECT_FALSE(trigger_section::touched(*a));
  EXPECT_TRUE(trigger_section::file_conditions(*a));
  EXPECT_EQ(a->find(Key("score"))->if_integer()[0], 15);
  // An empty list is a request to remove the rules, unlike leaving the argument out, which kept
  // the single rule above.
  const json emptied = ok("modify_goal", {{"mission_id", id}, {"side", "red"}, {"goal_index", 0}, {"rules", json::array()}});
  EXPECT_EQ(emptied["rule_count"], 0);
  EXPECT_TRUE(trigger_section::touched(*a));
  // Were the old text kept, the goal would still carry a condition on flag 1 after its rules were
  // gone.
  EXPECT_FALSE(trigger_section::file_conditions(*a));
  // The emptied goal keeps a rules table with nothing in it, the same shape add_goal gives a
  // placeholder, so code reading the goal still finds the key.
  EXPECT_TRUE(a->find(Key("rules"))->is_table());
  EXPECT_TRUE(a->find(Key("rules"))->table()->empty());
}

}  // namespace
