// The trigger section over a mission tree: what the load pairs, which path a build takes (compiled, or
// the file's own strings without definitions), the self-removal moved to a trigger's place, the reading
// scope, and a section that cannot be read kept as the file holds it.
#include <gtest/gtest.h>

#include <filesystem>

#include "kestrix/lua_table.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/trigger_section.h"
#include "../support/test_env.h"

using namespace wendral;
using namespace wendral::trigger_section;
using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

const std::string VOCABULARY = std::string(WENDRAL_TEST_FIXTURES) + "/trigger-install";

// A mission as opened from a file holding the given mission-table keys.
struct Opened {
  kestrix::Mission mission;
  model_rules::LoadReport report;
  // Calls load directly on a table that holds just the given keys. What load could not read is
  // left in report for the test to look at.
  explicit Opened(const std::string& keys) {
    mission.mission = kestrix::loads(keys);
    load(mission, report);
  }
  // Builds into a clone, so a test can change the mission and build again. The touch marks made on
  // the mission take effect in the clone too. Passing false hands in no definitions, which is not
  // the same as having none: to_tables then looks for the installation itself when an entry needs
  // compiling.
  TableRef build(bool with_definitions) {
    TableRef copy = mission.mission->clone();
    const GroupNames names = group_names_of_table(*copy);
    // The temporary that definitions returns lives until the end of this statement, so the raw
    // pointer stays valid for the whole call.
    to_tables(*copy, with_definitions ? ed_triggers::definitions(VOCABULARY).get() : nullptr, &names);
    return copy;
  }
  // Counts from 0 in the order of the triggers, and gives the live entry in the mission, so
  // changes made through it show in the next build.
  Table& trigger(std::size_t i) { return *triggers(mission)[i]; }
};

// Follows a path such as "trig.actions.2" through the keys "trig", "actions" and the number 2.
// Gives null when a step is missing or when a value before the last part is not a table.
const Value* at(const TableRef& t, const std::string& dotted) {
  const Value* v = nullptr;
  const Table* cur = t.get();
  std::size_t start = 0;
  while (cur) {
    const std::size_t dot = dotted.find('.', start);
    const std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // A part that starts with a digit is looked up as a number key. The cast is needed because
    // isdigit is undefined for negative char values.
    v = std::isdigit(static_cast<unsigned char>(part[0])) ? cur->find(Key(std::stoll(part))) : cur->find(Key(part));
    // Covers both ends of the walk: the last part, where v is the result, and a missing key, where
    // v is null.
    if (dot == std::string::npos || !v) return v;
    cur = v->table();
    start = dot + 1;
  }
  return nullptr;
}

std::string text_at(const TableRef& t, const std::string& dotted) {
  const Value* v = at(t, dotted);
  return v && v->if_text() ? *v->if_text() : "<none>";
}

// Gives "kind: message" for a Refusal and an empty string when f returns normally. Any other
// exception passes through and fails the test.
std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const Refusal& e) {
    return std::string(e.kind()) + ": " + e.what();
  }
  return "";
}

// No installation: the definitions cannot be read.
struct NoInstall {
  // Members are destroyed in reverse order, so the folder outlives the environment setting that
  // names it.
  test_support::TempDir dir;
  test_support::ScopedEnv env;
  NoInstall() { env.set("DCS_INSTALL_PATH", dir.str()); }
};

// The three triggers cover the three endings of an action string: removal from func, none for the
// continuous trigger, and removal from events["dead"]. Goal strings sit under their side but are
// keyed by the goal's place among all goals, so blue has 2 and 3 and no 1. "return(file2)" and
// "return(file3)" cannot come from compiling these rules, so meeting them in a result shows that
// the file's string was used.
const char* const THREE = R"lua(
  coalition = {blue = {country = {[1] = {id = 2, name = "USA", plane = {group = {
    [1] = {groupId = 1, name = "Viper"}, [2] = {groupId = 2, name = "Eagle"}}}}}}}
  trigrules = {
    [1] = {predicate = "triggerOnce", comment = "first", eventlist = "", rules = {}, actions = {[1] = {predicate = "a_set_flag", flag = 1}}},
    [2] = {predicate = "triggerContinious", comment = "second", rules = {[1] = {predicate = "c_time_after", seconds = 5}}, actions = {}},
    [3] = {predicate = "triggerOnce", comment = "third", eventlist = "dead", rules = {}, actions = {[1] = {predicate = "a_set_flag", flag = 3}}},
  }
  trig = {
    conditions = {[1] = "return(true)", [2] = "return(c_time_after(5) )", [3] = "return(true)"},
    actions = {[1] = "a_set_flag(1); mission.trig.func[1]=nil;", [2] = "", [3] = "a_set_flag(3); mission.trig.events[\"dead\"][3]=nil;"},
    custom = {}, customStartup = {},
  }
  goals = {[1] = {side = "RED", score = 10, rules = {[1] = {predicate = "c_flag_is_true", flag = 1}}},
           [2] = {side = "Blue", score = 20, rules = {[1] = {predicate = "c_flag_is_true", flag = 2}}},
           [3] = {side = "BLUE", score = 30, rules = {}}}
  result = {red = {conditions = {[1] = "return(c_flag_is_true(1) )"}}, blue = {conditions = {[2] = "return(file2)", [3] = "return(file3)"}}}
)lua";

}  // namespace

TEST(TriggerSectionLoad, PairsEntriesWithTheFilesStringsByPlace) {
  Opened keyed(R"lua(
    trigrules = {[1] = {predicate = "triggerOnce"}, [2] = {predicate = "triggerOnce"}, [10] = {predicate = "triggerStart"}}
    trig = {conditions = {[1] = "c1", [2] = "c2", [3] = "c3"}, actions = {[1] = "a1", [2] = "a2"}}
  )lua");
  // The third trigger has the key 10 but is paired with string 3: its place in the order counts,
  // not its key.
  EXPECT_EQ(file_conditions(keyed.trigger(2)), "c3");
  // There is no third action string, so the trigger is left without one and does not borrow
  // another's.
  EXPECT_FALSE(file_actions(keyed.trigger(2)));
  EXPECT_EQ(file_predicate(keyed.trigger(2)), "triggerStart");

  Opened three(THREE);
  auto goals = goals_by_side_index(three.mission);
  ASSERT_EQ(goals.size(), 3u);
  // The goal at index 1 has the key 2, and its string is found as result.blue.conditions[2].
  EXPECT_EQ(file_conditions(*goals[1].first), "return(file2)");
  EXPECT_EQ(file_conditions(*goals[2].first), "return(file3)");
  // The file writes "Blue"; the side is compared in lower case, so this goal and the "BLUE" one
  // belong together.
  EXPECT_EQ(goal_side(*goals[1].first), "blue");
  // The second number is the goal's index within its own side: red 0, then blue 0 and blue 1.
  EXPECT_EQ((std::vector<std::int64_t>{goals[0].second, goals[1].second, goals[2].second}), (std::vector<std::int64_t>{0, 0, 1}));
  EXPECT_EQ(side_goals(three.mission, "blue").size(), 2u);

  // Touch marks: conditions alone keep the action string, and the other way round.
  Table& first = three.trigger(0);
  mark_conditions_touched(first);
  // touched stands for the entry as a whole, so marking just the conditions does not set it.
  EXPECT_FALSE(touched(first));
  EXPECT_FALSE(file_conditions(first));
  EXPECT_EQ(file_actions(first), "a_set_flag(1); mission.trig.func[1]=nil;");
  mark_touched(three.trigger(1));
  // The file's action string here was the empty text, which still counts as a string. After the
  // mark there is no string at all.
  EXPECT_FALSE(file_actions(three.trigger(1)));
}

TEST(TriggerSectionLoad, ZoneIdsOnlyGrow) {
  Opened zones(R"lua(triggers = {zones = {[1] = {zoneId = 3, name = "a"}, [2] = {zoneId = 7, name = "b"}, [3] = {zoneId = "9"}}})lua");
  // if_text gives a pointer to the string, so [0] is the whole name and not its first letter.
  EXPECT_EQ(zone(zones.mission, 7)->find("name")->if_text()[0], "b");
  // An id written as text is not taken as a zone id, so "9" is neither found here nor counted for
  // the next new id.
  EXPECT_FALSE(zone(zones.mission, 9));
  // One more than the highest number id, 7.
  EXPECT_EQ(new_zone_id(zones.mission), 8);
  // No zone 8 was added in between, yet 8 is not given out again. Two zones can so be prepared
  // before either is stored without sharing an id.
  EXPECT_EQ(new_zone_id(zones.mission), 9);
  Opened none("x = 1");
  // With no zones the ids start at 1.
  EXPECT_EQ(new_zone_id(none.mission), 1);
}

TEST(TriggerSectionBuild, WithoutDefinitionsTheFilesStringsComeBack) {
  // Any attempt to read the definitions would now be refused, so a build that succeeds has made do
  // with the file's strings.
  NoInstall no_install;
  Opened three(THREE);
  TableRef same = three.build(false);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(text_at(same, "trig.conditions." + std::to_string(n)), text_at(three.mission.mission, "trig.conditions." + std::to_string(n)));
    EXPECT_EQ(text_at(same, "trig.actions." + std::to_string(n)), text_at(three.mission.mission, "trig.actions." + std::to_string(n)));
  }
  // The file has no func table. This line is made from the trigger's place alone and needs no
  // definitions.
  EXPECT_EQ(text_at(same, "trig.func.1"), "if mission.trig.conditions[1]() then mission.trig.actions[1]() end");
  EXPECT_EQ(text_at(same, "result.blue.conditions.2"), "return(file2)");
  // The action comes from the goal's score, 20, and the file held no such string.
  EXPECT_EQ(text_at(same, "result.blue.actions.2"), "a_set_mission_result(20)");
  EXPECT_FALSE(at(same, "result.blue.conditions.3"));  // a goal without rules writes nothing

  // The first trigger deleted: the former third, a triggerOnce now at place 2, removes itself there.
  three.mission.mission->find("trigrules")->table()->erase(Key(1));
  // The remaining keys are 2 and 3, but the places are now 1 and 2, and the strings move to those
  // places.
  TableRef shifted = three.build(false);
  // Just the index in the self-removal changes from 3 to 2. The 3 in a_set_flag is an argument and
  // must stay.
  EXPECT_EQ(text_at(shifted, "trig.actions.2"), "a_set_flag(3); mission.trig.events[\"dead\"][2]=nil;");
  EXPECT_EQ(text_at(shifted, "trig.events.dead.2"), "if mission.trig.conditions[2]() then mission.trig.actions[2]() end");
}

// A section with no trigger and no goal comes out the same with and without the vocabulary, and the
// detected installation's definitions are not read for it; one trigger and they are.
TEST(TriggerSectionBuild, AnEmptySectionIsBuiltWithoutReadingTheDefinitions) {
  test_support::TempDir dir;
  // Reads are counted per folder, and other tests read VOCABULARY. A fresh copy has a count that
  // starts at 0.
  std::filesystem::copy(VOCABULARY, dir / "install", std::filesystem::copy_options::recursive);
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", (dir / "install").string());
  const std::string install = (dir / "install").string();
  // The three cases are lists that are present but empty, an empty trig alone, and no trigger keys
  // at all.
  for (const char* keys : {"trigrules = {}\n goals = {}\n trig = {custom = {[1] = 'x'}}\n triggers = {zones = {}}",
                           "trig = {}", ""}) {
    SCOPED_TRACE(keys);
    Opened empty(keys);
    const TableRef compiled = empty.build(false);
    // The build with definitions on the next line reads VOCABULARY, another folder, so it does not
    // add to this count in later rounds.
    EXPECT_EQ(ed_triggers::reads_of(install), 0u);
    EXPECT_EQ(kestrix::dumps(Value(compiled)), kestrix::dumps(Value(empty.build(true))));
  }
  Opened one(R"lua(trigrules = {[1] = {predicate = "triggerOnce", comment = "a", eventlist = "", rules = {},
    actions = {[1] = {predicate = "a_set_flag", flag = 1}}}})lua");
  // This trigger has no strings from a file, so the build has to compile it and reads the folder
  // that DCS_INSTALL_PATH names.
  one.build(false);
  EXPECT_EQ(ed_triggers::reads_of(install), 1u);
}

TEST(TriggerSectionBuild, TheSelfRemovalFollowsTheTriggersType) {
  Opened three(THREE);
  Table& first = three.trigger(0);
  struct Case {
    const char* predicate;
    const char* eventlist;
    const char* want;
  } cases[] = {
      {"triggerOnce", "", "a_set_flag(1); mission.trig.func[4]=nil;"},
      {"triggerContinious", "", "a_set_flag(1);"},
      {"triggerOnce", "shot", "a_set_flag(1); mission.trig.events[\"shot\"][4]=nil;"},
  };
  // The same trigger is changed from case to case, while its file string keeps ending in
  // mission.trig.func[1]=nil.
  for (const Case& c : cases) {
    first.set("predicate", Value(c.predicate));
    first.set("eventlist", Value(c.eventlist));
    // The old ending is taken off and a new one is written for the present predicate and event
    // list at place 4. The actions before it stay as they are, and a continuous trigger gets no
    // ending.
    EXPECT_EQ(_renumbered(first, 4), c.want) << c.predicate << " " << c.eventlist;
  }
  // A continuous trigger made a triggerOnce gains the self-removal at its end.
  Table& second = three.trigger(1);
  second.set("predicate", Value("triggerOnce"));
  // The file's string was empty, so the result is the ending alone, with the leading space that an
  // empty action list also has in the files.
  EXPECT_EQ(_renumbered(second, 2), " mission.trig.func[2]=nil;");
}

TEST(TriggerSectionBuild, WithoutDefinitionsOnlyWhatMustBeCompiledRefuses) {
  NoInstall no_install;
  // Here refused says whether a build without definitions must fail after the change. What fails
  // is an entry that has something to compile and no file string to use in its place.
  struct Case {
    const char* what;
    std::function<void(Opened&)> change;
    bool refused;
  } cases[] = {
      {"nothing changed", [](Opened&) {}, false},
      {"a trigger touched", [](Opened& o) { mark_touched(o.trigger(1)); }, true},
      {"a trigger's conditions touched", [](Opened& o) { mark_conditions_touched(o.trigger(1)); }, true},
      // An empty list compiles without the vocabulary.
      {"a trigger's empty conditions touched", [](Opened& o) { mark_conditions_touched(o.trigger(0)); }, false},
      {"an added goal with rules",
       [](Opened& o) {
         // The goal is added after the load, so no string was paired with it, and its rule has to
         // be compiled.
         o.mission.mission->find("goals")->table()->set(Key(4), *kestrix::loads("g = {side = 'RED', score = 1, rules = {[1] = {predicate = 'c_flag_is_true'}}}")->find("g"));
       },
       true},
      {"an added goal without rules",
       [](Opened& o) {
         // Without rules there is no condition string to write, and the result action needs just
         // the score.
         o.mission.mission->find("goals")->table()->set(Key(4), *kestrix::loads("g = {side = 'RED', score = 1, rules = {}}")->find("g"));
       },
       false},
      // A renamed group that no kept string names changes nothing; one that a kept string names refuses,
      // naming the trigger.
      {"a group no trigger names renamed",
       [](Opened& o) { o.mission.mission->find("coalition")->table()->find("blue")->table()->find("country")->table()->find(Key(1))->table()->find("plane")->table()->find("group")->table()->find(Key(2))->table()->set("name", Value("Hornet")); },
       false},
  };
  for (const Case& c : cases) {
    // Each case gets a freshly opened mission, so the changes do not add up.
    Opened three(THREE);
    c.change(three);
    const std::string got = refusal([&] { three.build(false); });
    // The kind at the start is compared, and the message after it is shown when the check fails.
    if (c.refused) EXPECT_EQ(got.rfind("DefinitionsUnavailable: ", 0), 0u) << c.what << ": " << got;
    else EXPECT_EQ(got, "") << c.what;
  }
  // The rule refers to the group by its id 1, but the file's string has the name "Viper" written
  // into it. A rename leaves the rule right and makes the string stale.
  Opened named(R"lua(
    coalition = {blue = {country = {[1] = {id = 2, plane = {group = {[1] = {groupId = 1, name = "Viper"}}}}}}}
    trigrules = {[1] = {predicate = "triggerOnce", comment = "watch", rules = {[1] = {predicate = "c_group_dead", group = 1}}, actions = {}}}
    trig = {conditions = {[1] = "return(c_group_dead(\"Viper\") )"}, actions = {[1] = " mission.trig.func[1]=nil;"}}
  )lua");
  // The new name is set after the load, so it can be told apart from the name the group had when
  // the mission was opened.
  named.mission.mission->find("coalition")->table()->find("blue")->table()->find("country")->table()->find(Key(1))->table()->find("plane")->table()->find("group")->table()->find(Key(1))->table()->set("name", Value("Cobra"));
  // Handing back the kept string would write the old name into the mission, so the build refuses
  // when it cannot compile a new one.
  const std::string got = refusal([&] { named.build(false); });
  EXPECT_NE(got.find("trigger 0 ('watch') names a group that was renamed or deleted since the mission was opened"), std::string::npos) << got;
  // With definitions the same trigger is compiled with the group's new name.
  EXPECT_EQ(text_at(named.build(true), "trig.conditions.1"), "return(c_group_dead(\"Cobra\") )");
}

TEST(TriggerSectionBuild, WithDefinitionsEveryEntryIsCompiledAgain) {
  // Each entry takes a different way through the build: the first trigger is compiled afresh, the
  // second has an undefined action with a file string, and the third an undefined condition
  // without one. The red goal mixes defined and undefined rules and has a string, while the blue
  // goal has an undefined rule and none.
  Opened older(R"lua(
    trigrules = {
      [1] = {predicate = "triggerOnce", comment = "old", rules = {}, actions = {[1] = {predicate = "a_out_text_delay", text = "DictKey_1", seconds = 5}}},
      [2] = {predicate = "triggerOnce", comment = "modded", rules = {}, actions = {[1] = {predicate = "a_from_a_mod"}}},
      [3] = {predicate = "triggerOnce", comment = "unknown", rules = {[1] = {predicate = "c_from_a_mod"}}, actions = {}},
    }
    trig = {conditions = {[1] = "return(true)", [2] = "return(true)"},
            actions = {[1] = "a_out_text_delay(getValueDictByKey(\"DictKey_1\"), 5, false); mission.trig.func[1]=nil;",
                       [2] = "a_from_a_mod(); mission.trig.func[2]=nil;"}}
    goals = {[1] = {side = "RED", score = 1, rules = {[1] = {predicate = "c_flag_is_true", flag = 1}, [2] = {predicate = "or"}, [3] = {predicate = "c_mod"}}},
             [2] = {side = "BLUE", score = 2, rules = {[1] = {predicate = "c_mod"}}}}
    result = {red = {conditions = {[1] = "return(c_flag_is_true(1) or c_mod() )"}}}
  )lua");
  // An entry the compile cannot write (an airfield without its data type) keeps the file's string.
  Opened faulty(R"lua(
    trigrules = {[1] = {predicate = "triggerContinious", rules = {}, actions = {[1] = {predicate = "a_airfield", airdrome = 3}}}}
    trig = {conditions = {[1] = "return(true)"}, actions = {[1] = "a_airfield({airdrome=3});"}}
  )lua");
  // The compile fails, but the entry is unchanged since the load, so its own string still
  // describes it and is used.
  EXPECT_EQ(text_at(faulty.build(true), "trig.actions.1"), "a_airfield({airdrome=3});");
  // The mark drops the file's string. The compile fault then has nothing to fall back on and comes
  // out of the build.
  mark_actions_touched(faulty.trigger(0));
  EXPECT_EQ(refusal([&] { faulty.build(true); }).substr(0, 13), "CompileFault:");
  // Outside a read, an entry that cannot be compiled and has no string of its own refuses the build.
  EXPECT_EQ(refusal([&] { older.build(true); }), "NotDefined: condition 'c_from_a_mod' is not in ED's definitions");
  std::vector<ReadRecord> records;
  TableRef built;
  {
    // While a Reading is open, an undefined entry is recorded and the build goes on. The records
    // are copied out before the scope ends.
    Reading reading;
    built = older.build(true);
    records = reading.records();
  }
  // A string from the file does not stop the compile: the call gains its last argument, the start
  // delay 0.
  EXPECT_EQ(text_at(built, "trig.actions.1"), "a_out_text_delay(getValueDictByKey(\"DictKey_1\"), 5, false, 0); mission.trig.func[1]=nil;");
  EXPECT_EQ(text_at(built, "trig.actions.2"), "a_from_a_mod(); mission.trig.func[2]=nil;");
  // With neither a definition nor a string the key is left out, and no text is made up for it.
  EXPECT_FALSE(at(built, "trig.conditions.3"));
  // The same trigger's actions are an empty list, which compiles to the self-removal alone.
  EXPECT_EQ(text_at(built, "trig.actions.3"), " mission.trig.func[3]=nil;");
  // All rules of a goal share one string, so the single undefined rule makes the whole string come
  // from the file.
  EXPECT_EQ(text_at(built, "result.red.conditions.1"), "return(c_flag_is_true(1) or c_mod() )");
  EXPECT_FALSE(at(built, "result.blue.conditions.2"));
  // The result action is still written from the score, although the goal's conditions were left
  // out.
  EXPECT_EQ(text_at(built, "result.blue.actions.2"), "a_set_mission_result(2)");
  // Triggers come before goals, and entries that compiled leave no record.
  ASSERT_EQ(records.size(), 4u);
  // Joins the fields into one line. The last one tells whether the file's string was shown or
  // nothing.
  auto shown = [](const ReadRecord& r) {
    return r.kind + " " + std::to_string(r.index) + " " + r.label + " " + r.what + " " + r.predicate.value_or("None") + " " +
           r.table + " " + r.shown;
  };
  EXPECT_EQ(shown(records[0]), "trigger 1 modded action a_from_a_mod trig.actions[2] file");
  EXPECT_EQ(shown(records[1]), "trigger 2 unknown condition c_from_a_mod trig.conditions[3] none");
  EXPECT_EQ(shown(records[2]), "goal 0 red rule c_mod result.red.conditions[1] file");
  // The index counts within the side, so the first blue goal is goal 0, while its string has the
  // goal's key, 2.
  EXPECT_EQ(shown(records[3]), "goal 0 blue rule c_mod result.blue.conditions[2] none");
  const auto warnings = undefined_read_warnings(records);
  EXPECT_EQ(warnings[1],
            "Trigger 2 ('unknown'): its c_from_a_mod condition is not one this DCS's Mission Editor defines. The Mission "
            "Editor removes it when it saves the file. trig.conditions[3] is not in this read: the file has no compiled "
            "string for it.");
  // The sentence compared is exactly 50 characters long, so this checks the end of the warning.
  EXPECT_EQ(warnings[0].substr(warnings[0].size() - 50), "trig.actions[2] is the file's own compiled string.");
  const auto refusals = undefined_write_refusals(records);
  // Four records give two refusals: entries whose own string can be written back do not block a
  // write.
  ASSERT_EQ(refusals.size(), 2u);
  EXPECT_EQ(refusals[1],
            "Goal 0 (blue): its c_mod rule is not one this DCS's Mission Editor defines, and the file has no compiled Lua "
            "for it. The Mission Editor removes it when it saves the file.");
}

TEST(TriggerSectionLoad, ASectionThatCannotBeReadIsKeptAsTheFileHoldsIt) {
  NoInstall no_install;
  // The text in why must appear in the load's message and tells which part could not be read.
  struct Case {
    const char* keys;
    const char* why;
  } cases[] = {
      {"trigrules = {[1] = 5}", "trigrules[1] is no table"},
      {"trigrules = {[1] = {predicate = 'triggerOnce'}, x = {predicate = 'triggerOnce'}}", "trigrules mixes number and text keys"},
      {"trig = 'text'", "trig is no table"},
      {"goals = {[1] = {side = 'RED', score = 'ten', rules = {[1] = {predicate = 'or'}}}}", "goals[1].score is no number"},
      {"result = {red = {conditions = 3}}", "result.red.conditions is no table"},
  };
  for (const Case& c : cases) {
    Opened bad(c.keys);
    // One faulty part gives one message for the whole section, and the assertion guards the index
    // on the next line.
    ASSERT_EQ(bad.report.status.size(), 1u) << c.keys;
    EXPECT_NE(bad.report.status[0].message.find(c.why), std::string::npos) << bad.report.status[0].message;
    // The build must succeed without an installation, since a section kept as it is has nothing to
    // compile.
    TableRef built = bad.build(false);
    for (const char* key : {"trigrules", "trig", "goals", "result", "triggers"}) {
      const Value* a = bad.mission.mission->find(key);
      const Value* b = built->find(key);
      // A key that the file lacks must not appear in the build, so both sides have it or neither
      // does.
      EXPECT_EQ(a == nullptr, b == nullptr) << c.keys << " " << key;
      if (a && b) {
        EXPECT_TRUE(*a == *b) << c.keys << " " << key;
      }
    }
  }
  // A changed goal cannot be compiled into such a section: the save says so.
  Opened bad("goals = {[1] = {side = 'RED', score = 'ten', rules = {[1] = {predicate = 'or'}}}}");
  // The goal now differs from the file, so keeping the section as it was would lose the change.
  mark_touched(*goals(bad.mission)[0]);
  EXPECT_EQ(refusal([&] { bad.build(false); }).rfind("CompileFault: The mission's trigger section could not be read", 0), 0u);
}

TEST(TriggerSectionBuild, ReadingScopesNestAndEndOnFailure) {
  // The condition is undefined and has no file string, so each build inside a scope leaves exactly
  // one record.
  Opened unknown(R"lua(
    trigrules = {[1] = {predicate = "triggerOnce", comment = "x", rules = {[1] = {predicate = "c_from_a_mod"}}, actions = {}}}
  )lua");
  Reading outer;
  {
    Reading inner;
    unknown.build(true);
    // The record goes to the innermost open scope, and the check after the block shows that it is
    // not passed on to the outer one.
    EXPECT_EQ(inner.records().size(), 1u);
  }
  EXPECT_TRUE(outer.records().empty());
  // A build that fails inside a scope leaves it; the records of the next build go to the outer scope.
  try {
    // Leaving the block through the exception destroys this scope, which makes the outer one
    // current again.
    Reading failing;
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {
  }
  // The outer scope is still open, so the undefined condition is recorded here; with no scope open
  // this build would be refused.
  unknown.build(true);
  EXPECT_EQ(outer.records().size(), 1u);
  const Value rules = *kestrix::loads("r = {[1] = 'or', [2] = {predicate = 'c_time_after'}}")->find("r");
  // The bare text 'or' is no rule table and does not count. What counts is an entry whose
  // predicate is 'or'.
  EXPECT_FALSE(_holds_or(&rules));
  const Value with_or = *kestrix::loads("r = {[1] = {predicate = 'c_time_after'}, [2] = {predicate = 'or'}}")->find("r");
  // The match is in the second place, so the search has to go past the first rule.
  EXPECT_TRUE(_holds_or(&with_or));
}
