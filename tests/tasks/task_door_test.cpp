// The task construction door against the small action database: the order in which it consults the
// dedicated builders, the retired names and the editor's table, and the refusal of parameters nothing read.
#include <gtest/gtest.h>

#include "door_env.h"
#include "wendral/tasks/task_door.h"
#include "wendral/tasks/task_panels.h"

namespace {

using namespace tasks_test;
namespace td = wendral::task_door;
namespace tl = wendral::task_lookups;
namespace ea = wendral::ed_actions;
namespace pk = wendral::param_kinds;

class Door : public Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    // A builder that reads `a` and asks after `asked`; one that reads nothing; a short spelling only a
    // builder knows; a wrapper that builds its inner task through the door again.
    td::register_builder("ReadsA", [](const td::BuilderCall& c) {
      c.params.get("a");
      c.params.contains("asked");
      return td::BuiltTask{json{{"id", "ReadsA"}, {"params", json::object()}}, std::nullopt};
    });
    td::register_builder("Silent", [](const td::BuilderCall&) {
      return td::BuiltTask{json{{"id", "Silent"}, {"params", json::object()}}, std::nullopt};
    });
    td::register_builder("icls", [](const td::BuilderCall&) {
      return td::BuiltTask{json{{"id", "WrappedAction"}, {"params", {{"action", {{"id", "ActivateICLS"}}}}}},
                           std::nullopt};
    });
    td::register_builder("Wrapper", [](const td::BuilderCall& c) {
      std::string inner = c.params.get("task").value_or(json("")).get<std::string>();
      json inner_params = c.params.get("params").value_or(json::object());
      td::BuiltTask built = td::_build_task(inner, inner_params, c.mission, c.group_id);
      return td::BuiltTask{json{{"id", "ControlledTask"}, {"params", {{"task", built.task}}}}, std::nullopt};
    });
  }
  void TearDown() override {
    for (const char* s : {"ReadsA", "Silent", "icls", "Wrapper"}) td::unregister_builder(s);
    Installed::TearDown();
  }
};

TEST_F(Door, RefusalOrderAndTheUnreadSentence) {
  struct Case {
    const char* type;
    json params;
    const char* verb;
    std::string expected;  // "" when the build succeeds
  };
  const std::string retired = *ea::retired_message("DisembarkFromTransport");
  const std::vector<Case> cases = {
      {"ReadsA", json::object(), "added", ""},
      {"Silent", nullptr, "added", ""},
      {"icls", json::object(), "added", ""},
      {"reads_a", {{"a", 1}}, "added", ""},  // builders are found by the folded spelling
      {"Reads-A", json::object(), "added", ""},  // a hyphen folds away like an underscore
      {"ReadsA", {{"a", 1}, {"b", 2}}, "added",
       "ReadsA does not support ['b'] -- nothing would have written it, so the task was not added. "
       "Parameters it read: ['a', 'asked']."},
      {"ReadsA", {{"b", 2}}, "changed",
       "ReadsA does not support ['b'] -- nothing would have written it, so the task was not changed. "
       "Parameters it read: ['a', 'asked']."},
      {"Silent", {{"z", 1}, {"y", 2}}, "added",
       "Silent does not support ['y', 'z'] -- nothing would have written them, so the task was not added. "
       "It takes no parameters."},
      // The inner pass through the door refuses under the inner task's own type.
      {"Wrapper", {{"task", "Silent"}, {"params", {{"q", 1}}}}, "added",
       "Silent does not support ['q'] -- nothing would have written it, so the task was not added. "
       "It takes no parameters."},
      {"DisembarkFromTransport", {{"x", 1}}, "added", retired},
      {"NoSuchThing", json::object(), "added", ea::unknown_action_message("NoSuchThing")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    pk::RefusedWasScope verb(c.verb);
    EXPECT_EQ(refusal([&] { td::_build_task(c.type, c.params); }), c.expected);
  }
}

TEST_F(Door, TemplateRoadAnswersForEveryNameAndProbesLearnTheAcceptedNames) {
  // Built from the editor's template: the accepted names go through, an unknown one is the template
  // build's refusal, not the door's sentence.
  td::BuiltTask built = td::_build_task("Orbit", {{"altitude", 3000}});
  EXPECT_EQ(built.task["id"], "Orbit");
  EXPECT_EQ(built.task["params"]["altitude"], 3000);
  const std::string why = refusal([] { td::_build_task("Orbit", {{"no_such_name", 1}}); });
  EXPECT_NE(why, "");
  EXPECT_EQ(why.find("nothing would have written"), std::string::npos) << why;

  // A probe drops the unknown name silently and records what the action takes.
  tl::TaskReads probe(json{{"altitude", 3000}, {"no_such_name", 1}});
  probe.speculative = true;
  td::BuiltTask probed = td::_construct_task("Orbit", probe);
  EXPECT_EQ(probed.task["params"]["altitude"], 3000);
  ASSERT_TRUE(probe.supported);
  EXPECT_TRUE(probe.supported->count("altitude"));
  EXPECT_FALSE(probe.supported->count("no_such_name"));
  ASSERT_TRUE(probe.ed_names && probe.ed_names->is_object());
  EXPECT_EQ((*probe.ed_names)["pattern"], "pattern");
}

TEST_F(Door, AWrongKindIsRefusedInTheKindsSentence) {
  pk::RefusedWasScope verb("added");
  const std::string why = refusal([] { td::_build_task("EngageTargets", {{"priority", "high"}}); });
  EXPECT_NE(why.find("priority must be"), std::string::npos) << why;
  EXPECT_NE(why.find("'high'"), std::string::npos) << why;
  EXPECT_NE(why.find("Nothing was added."), std::string::npos) << why;
}

TEST_F(Door, TargetRuleAndReferencesOnAFixtureMission) {
  auto m = door_test::mission();
  struct Case {
    json params;
    std::string expected;
  };
  // Escort needs no target (the editor's NOTHING); what it is given must be in the mission.
  const std::vector<Case> cases = {
      {json::object(), ""},
      {{{"group_id", "2"}}, "group_id must be a number, not '2'. Nothing was added."},
      {{{"group_id", 99}}, ea::canonical_name("ESCORT") + ": group_id = 99 is not a group in this mission. "
                                                          "Nothing was written."},
      {{{"group_id", 2}}, ""},
      {{{"groupId", 4}}, ""},  // a static group is a group
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    std::string why = refusal([&] { td::_build_task("Escort", c.params, m.get(), 1); });
    if (c.expected.empty()) EXPECT_EQ(why, "");
    else EXPECT_EQ(why.substr(0, c.expected.size()), c.expected);
  }
  // Without a mission nothing is looked up.
  EXPECT_EQ(refusal([] { td::_build_task("Escort", {{"group_id", 99}}); }), "");
}

TEST_F(Door, SetCallsignTakesTheCountrysFormUnderTheCallersValues) {
  auto m = door_test::mission();
  auto params_of = [](const td::BuiltTask& t) { return t.task["params"]["action"]["params"]; };
  json blue = params_of(td::_build_task("SetCallsign", json::object(), m.get(), 1));
  EXPECT_EQ(blue["callnameFlag"], true);
  EXPECT_EQ(blue["callname"], 1);
  json red = params_of(td::_build_task("SetCallsign", json::object(), m.get(), 2));
  EXPECT_EQ(red["callnameFlag"], false);
  EXPECT_EQ(red["callsign"], 500);
  json own = params_of(td::_build_task("SetCallsign", {{"callname", 4}}, m.get(), 1));
  EXPECT_EQ(own["callname"], 4);
  // The map the caller gave is not changed by the merge.
  json given = {{"callname", 4}};
  wendral::task_panels::_with_make_params("SET_CALLSIGN", given, m.get(), json(1));
  EXPECT_EQ(given, (json{{"callname", 4}}));
}

}  // namespace
