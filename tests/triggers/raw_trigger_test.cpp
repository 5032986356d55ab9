// The raw tools' trigger pieces: a read names the entries the installed editor does not define, a goals
// write is refused for an entry that cannot be compiled, and a changed goal is checked against the
// installed game's own conditions.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "wendral/mission/settings/mission_options.h"
#include "wendral/triggers/trigger_section.h"
#include "../read/support.h"
#include "../support/test_env.h"

using namespace read_test;
using kestrix::Value;

namespace {

// The definitions read from this folder have neither c_from_a_mod nor a_from_a_mod, which is what
// makes the MODDED entries undefined in the tests below.
const std::string VOCABULARY = std::string(WENDRAL_TEST_FIXTURES) + "/trigger-install";
// This folder may be absent, so the tests that use it first look for me_trigrules.lua and skip
// without it.
const std::string SHARED_INSTALL = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";

// A mission opened with the given trigger keys.
std::shared_ptr<kestrix::Mission> opened(const std::string& keys) {
  // The keys are laid over the small mission, which leaves sections such as weather in place for
  // the tests to read. They must be set before load runs, because load pairs the trigger entries
  // with the compiled strings it finds in the table.
  auto m = small_mission();
  auto vars = kestrix::loads(keys);
  for (const auto& e : *vars) m->mission->set(e.key, e.value);
  wendral::model_rules::LoadReport report;
  wendral::trigger_section::load(*m, report);
  return m;
}

// Three entries are undefined here, and they differ in what the file holds for them. The first
// trigger's condition has no string in trig.conditions, the second trigger's action has one at
// trig.actions[2], and the goal's rule has none because there is no result table. A read can show
// the second from the file, while the other two have nothing to show.
const char* const MODDED = R"lua(
  trigrules = {
    [1] = {predicate = "triggerOnce", comment = "needs a mod", rules = {[1] = {predicate = "c_from_a_mod"}}, actions = {}},
    [2] = {predicate = "triggerOnce", comment = "", rules = {}, actions = {[1] = {predicate = "a_from_a_mod"}}},
  }
  trig = {conditions = {[2] = "return(true)"}, actions = {[1] = " mission.trig.func[1]=nil;", [2] = "a_from_a_mod(); mission.trig.func[2]=nil;"}}
  goals = {[1] = {side = "BLUE", score = 5, rules = {[1] = {predicate = "c_from_a_mod"}}}}
)lua";

}  // namespace

TEST(RawTriggerPieces, AReadNamesTheEntriesTheEditorDoesNotDefine) {
  wendral::trigger_section::install();
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", VOCABULARY);
  Server server;
  const std::string id = server.add(opened(MODDED));
  // When there is something to warn of, the reply is an object with value and warnings; otherwise
  // it is the bare value.
  json trig = server.call("get_raw_lua", {{"session_id", id}, {"path", "trig"}});
  ASSERT_TRUE(trig.contains("warnings")) << trig.dump();
  // With no definition and no string in the file, the condition is left out of the read, so key 1
  // is absent and not empty.
  EXPECT_FALSE(trig["value"]["conditions"].contains("1"));
  EXPECT_EQ(trig["value"]["actions"]["2"], "a_from_a_mod(); mission.trig.func[2]=nil;");
  // The warnings about single entries come first and those about triggers left empty come last, so
  // indexes 3 and 4 belong to the two triggers.
  ASSERT_EQ(trig["warnings"].size(), 5u) << trig["warnings"].dump(1);
  // What the save removes besides, each trigger left with no action, is named too.
  EXPECT_EQ(trig["warnings"][3],
            "Trigger 0 ('needs a mod') is left with no actions by those removals, so the Mission Editor removes the "
            "trigger when it saves the file.");
  EXPECT_EQ(trig["warnings"][4],
            "Trigger 1 ('') is left with no actions by those removals, so the Mission Editor removes the trigger when "
            "it saves the file.");
  // Messages count triggers from 0 and paths count from 1: Trigger 0 is trigrules[1], and its
  // string would be trig.conditions[1].
  EXPECT_EQ(trig["warnings"][0],
            "Trigger 0 ('needs a mod'): its c_from_a_mod condition is not one this DCS's Mission Editor defines. The "
            "Mission Editor removes it when it saves the file. trig.conditions[1] is not in this read: the file has no "
            "compiled string for it.");
  EXPECT_EQ(trig["warnings"][1],
            "Trigger 1 (''): its a_from_a_mod action is not one this DCS's Mission Editor defines. The Mission Editor "
            "removes it when it saves the file. trig.actions[2] is the file's own compiled string.");
  // Under any other key the value comes plainly.
  json weather = server.call("get_raw_lua", {{"session_id", id}, {"path", "weather"}});
  // Finding clouds at the top level below shows that the section was not wrapped in a value key.
  EXPECT_FALSE(weather.contains("warnings"));
  EXPECT_TRUE(weather.contains("clouds"));

  // A goals write compiles every goal, and this one cannot be: refused, naming the entries.
  EXPECT_EQ(server.refusal("set_raw_lua", {{"session_id", id}, {"path", "goals[1].comment"}, {"value", "x"}}),
            "set_raw_lua did not write 'goals[1].comment': a write under goals compiles every trigger and goal, and "
            "these 2 entries cannot be compiled. Trigger 0 ('needs a mod'): its c_from_a_mod condition is not one this "
            "DCS's Mission Editor defines, and the file has no compiled Lua for it. The Mission Editor removes it when it "
            "saves the file. Goal 0 (blue): its c_from_a_mod rule is not one this DCS's Mission Editor defines, and the "
            "file has no compiled Lua for it. The Mission Editor removes it when it saves the file. Nothing was changed.");
  // The refusal names two entries and not three: a_from_a_mod has its own string at
  // trig.actions[2], so it does not stand in the way of the write. A refused write must also leave
  // the session without unsaved changes.
  EXPECT_FALSE(server.session(id).dirty);
  // A write to another section is made as on any other file.
  EXPECT_FALSE(server.call("set_raw_lua", {{"session_id", id}, {"path", "weather.enable_fog"}, {"value", true}})
                   .contains("warning"));
}

TEST(RawTriggerPieces, AChangedGoalIsCheckedAgainstTheInstalledConditions) {
  if (!std::filesystem::exists(SHARED_INSTALL + "/MissionEditor/modules/me_trigrules.lua")) GTEST_SKIP() << "no shared install";
  wendral::trigger_section::install();
  const std::string goal = R"lua(goals = {[1] = {side = "RED", score = 10, rules = {}, comment = "hold"}})lua";
  // JSON object keys are text, so the first place of the Lua list is written "1" here. The
  // compiled condition read back further down shows that it was taken as the goal's first rule.
  const json rules = json::parse(R"({"1": {"predicate": "c_flag_is_true", "flag": "1"}})");
  {
    // The block ends this server and environment before the second half points DCS_INSTALL_PATH at
    // an empty folder.
    test_support::ScopedEnv env;
    env.set("DCS_INSTALL_PATH", SHARED_INSTALL);
    Server server;
    // The pointer is kept beside the server's session so that the test can look into the mission
    // tree after the write.
    auto m = opened(goal);
    const std::string id = server.add(m);
    EXPECT_FALSE(server.call("set_raw_lua", {{"session_id", id}, {"path", "goals[1].rules"}, {"value", rules}}).contains("warning"));
    // The goal is looked up after the write, to see it as the write left it. entry_at counts from
    // 0, so this is the entry the path calls goals[1].
    const kestrix::Table& now = *m->mission->find("goals")->table()->entry_at(0).value.table();
    // The mark says that strings from the file no longer stand for this goal, so the next build
    // must compile it.
    EXPECT_TRUE(wendral::trigger_section::touched(now));
    // The mission was given no result key, so what is read here comes from the compile. The side
    // RED selects result.red, and the goal's key 1 becomes the key of the string.
    json result = server.call("get_raw_lua", {{"session_id", id}, {"path", "result.red.conditions"}});
    // The flag was given as the text "1", so the compiled call carries it in quotes.
    EXPECT_EQ(result["1"], "return(c_flag_is_true(\"1\") )");
    // A score the game could not write is refused with its sentence.
    EXPECT_EQ(server.refusal("set_raw_lua", {{"session_id", id}, {"path", "goals[1].score"}, {"value", "ten"}}).substr(0, 150),
              std::string("set_raw_lua did not write 'goals[1].score': kestrix rejected the resulting 'goals' section on "
                          "reload: ValueError: goals[1].score must be a number; got 'ten'. The section is unchanged.")
                  .substr(0, 150));
  }
  // An empty folder stands for a missing installation: the variable is set, but there are no
  // editor files to read.
  test_support::TempDir nothing;
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", nothing.str());
  Server server;
  const std::string id = server.add(opened(goal));
  // The new rules have no string in the file, so the write has to compile them and cannot without
  // definitions.
  const std::string refused = server.refusal("set_raw_lua", {{"session_id", id}, {"path", "goals[1].rules"}, {"value", rules}});
  // rfind with position 0 matches at the start alone, so this is a test for the prefix; the
  // wording after the kind of error is left open.
  EXPECT_EQ(refused.rfind("set_raw_lua did not write 'goals[1].rules': kestrix rejected the resulting 'goals' section on "
                          "reload: DefinitionsUnavailable: ",
                          0),
            0u)
      << refused;
  // The failed compile must not leave the new rules behind as an unsaved change.
  EXPECT_FALSE(server.session(id).dirty);
}

TEST(RawTriggerPieces, GroupAndOptionReadsDoNotCompileTheTriggers) {
  wendral::trigger_section::install();
  test_support::TempDir nothing;
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", nothing.str());
  Server server;
  auto m = opened(MODDED);
  add_group(*m, "blue", "USA", "plane", 1, "Viper flight", {{11, -300000, 600000}});
  // The mark drops the trigger's file strings. Without it the build could hand those back and
  // would need no definitions, and the refusal below would not come.
  wendral::trigger_section::mark_touched(*wendral::trigger_section::triggers(*m)[0]);
  const std::string id = server.add(m);
  // The whole table cannot be built without the definitions: a touched trigger must be compiled.
  EXPECT_EQ(server.refusal("get_raw_lua", {{"session_id", id}, {"path", "trig"}}).rfind("I need DCS's trigger definitions", 0), 0u);
  // A group and its unit read as ever.
  EXPECT_EQ(server.call("get_group", {{"session_id", id}, {"group_id", 1}})["name"], "Viper flight");
  // Unit 11 was added in group 1 above, and the lookup finds that group although the trigger
  // section cannot be built.
  EXPECT_EQ(server.call("get_unit", {{"session_id", id}, {"unit_id", 11}})["_group_id"], 1);
  // The enforced options are read as a save writes them, without the trigger section.
  m->mission->set("forcedOptions", *kestrix::loads("f = {labels = 0}")->find("f"));
  // Building the whole mission table would be refused here because of the touched trigger, so
  // getting a table back shows that the options are built apart from it.
  EXPECT_TRUE(wendral::mission_options::enforced_table(*m)->find("labels"));
}

TEST(RawTriggerPieces, AReadOfTheTriggersNamesWhatTheSaveWillRemoveAndWhy) {
  if (!std::filesystem::exists(SHARED_INSTALL + "/MissionEditor/modules/me_trigrules.lua")) GTEST_SKIP() << "no shared install";
  wendral::trigger_section::install();
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", SHARED_INSTALL);
  Server server;
  // The first trigger's one action needs zone 1, while the second trigger names no zone. Taking
  // the zone away must therefore cost the first trigger its action and leave the second out of the
  // warnings.
  const std::string id = server.add(opened(R"lua(
    triggers = {zones = {[1] = {zoneId = 1, name = "Clearing", x = 0, y = 0, radius = 300}}}
    trigrules = {
      [1] = {predicate = "triggerStart", comment = "Tree clearing", rules = {},
             actions = {[1] = {predicate = "a_remove_scene_objects", zone = 1, objects_mask = 1}}},
      [2] = {predicate = "triggerOnce", comment = "Kept", rules = {[1] = {predicate = "c_flag_is_true", flag = "1"}},
             actions = {[1] = {predicate = "a_set_flag", flag = "2"}}},
    }
  )lua"));
  auto read = [&](const std::string& path) { return server.call("get_raw_lua", {{"session_id", id}, {"path", path}}); };
  // With the zone in place the save removes nothing: the value comes plainly.
  const json whole = read("trigrules");
  EXPECT_FALSE(whole.contains("warnings")) << whole.dump();
  EXPECT_EQ(whole["1"]["comment"], "Tree clearing");

  // A null value deletes what the path names. The write goes through although an action still
  // refers to zone 1.
  server.call("set_raw_lua", {{"session_id", id}, {"path", "triggers.zones"}, {"value", nullptr}});
  // The order matters to the comparison: first the action that is removed, then what follows from
  // it, as the trigger had one action and now has 0.
  const std::vector<std::string> removed = {
      "Trigger 0 ('Tree clearing'): its a_remove_scene_objects action names a trigger zone that is not in the mission. "
      "The Mission Editor removes it when it saves the file.",
      "Trigger 0 ('Tree clearing') is left with no actions by those removals, so the Mission Editor removes the trigger "
      "when it saves the file."};
  // Under each of the trigger section's keys the read still shows the entries, with what the save removes.
  for (const char* path : {"trigrules", "trigrules[1].actions", "trig", "trig.actions[2]"}) {
    SCOPED_TRACE(path);
    const json r = read(path);
    // The assertion stops the test before a missing key is indexed, and the trace above names the
    // path that failed.
    ASSERT_TRUE(r.is_object() && r.contains("warnings")) << r.dump();
    EXPECT_EQ(r["warnings"], json(removed));
    EXPECT_EQ(r.size(), 2u);
  }
  // The value is the mission as it stands now, so the action that a save would remove is still in
  // it.
  EXPECT_EQ(read("trigrules")["value"]["1"]["actions"]["1"]["predicate"], "a_remove_scene_objects");
  // Even a plain text value is wrapped once there are warnings.
  EXPECT_EQ(read("trigrules[2].comment")["value"], "Kept");
  // Elsewhere the value comes plainly.
  EXPECT_FALSE(read("weather").contains("warnings"));
  // The equality also rules out a warnings key. The deleted zones come back as an empty table and
  // not as a missing key.
  EXPECT_EQ(read("triggers"), json::parse(R"({"zones": {}})"));
}

TEST(RawTriggerPieces, AWriteThatLeavesAGoalNamingAZoneThatIsGoneSaysSo) {
  wendral::trigger_section::install();
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", VOCABULARY);
  Server server;
  // The zone's place in the list and its id differ: the write below deletes place 2, while the
  // goal's rule refers to the same zone by its id 7.
  const std::string id = server.add(opened(R"lua(
    triggers = {zones = {[1] = {zoneId = 1, name = "A", x = 0, y = 0, radius = 100},
                         [2] = {zoneId = 7, name = "C", x = 20, y = 20, radius = 100}}}
    goals = {[1] = {side = "BLUE", score = 5, comment = "hold C",
                    rules = {[1] = {predicate = "c_part_of_coalition_in_zone", coalitionlist = "red", zone = 7}}}}
  )lua"));
  // The deletion is carried out and answered with a warning, unlike a goals write that cannot be
  // compiled, which is refused.
  const json r = server.call("set_raw_lua", {{"session_id", id}, {"path", "triggers.zones[2]"}, {"value", nullptr}});
  // Goal and rule are counted from 0 in the message, while the zone is given by its zoneId.
  EXPECT_EQ(r["warning"],
            "After this write, this names what is not in the mission: Goal 0 (blue), rule 0 "
            "(c_part_of_coalition_in_zone) names zone 7, which is not in the mission. validate lists them; put back "
            "what they name, or change them.");
  // The reply returns the deleted zone, so a caller has what is needed to put it back.
  EXPECT_EQ(r["old_value"]["name"], "C");
  EXPECT_TRUE(server.session(id).dirty);
}
