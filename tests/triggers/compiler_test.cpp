// The trigger compiler over a small stand-in vocabulary: value forms, one entry to its call, the
// condition and action strings, the self-removal, the dispatch scaffolding and the goal scoring.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrix/lua_table.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/ed_triggers.h"

using namespace wendral::ed_triggers;
using kestrix::Key;
using kestrix::Value;

namespace {

// The fixture folder comes in as a macro from the build, so the tests do not depend on the working
// directory.
const std::string VOCABULARY = std::string(WENDRAL_TEST_FIXTURES) + "/trigger-install";

// The reader caches by installation path, so repeated calls share one read of the fixture files.
// The reference stays good as long as that cached entry does.
const TriggerDefinitions& defs() { return *definitions(VOCABULARY); }

// Parses the text as the right side of an assignment and copies the value out before the parsed
// temporary ends with the statement. The text must be valid Lua data, since neither step is
// checked here.
Value lua(const std::string& text) { return *kestrix::loads("v = " + text)->find("v"); }

// Gives "kind: message" for a Refusal and an empty string when f returns normally. Another
// exception type is not caught, so it fails the test instead of passing for a refusal.
std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const wendral::Refusal& e) {
    return std::string(e.kind()) + ": " + e.what();
  }
  return "";
}

}  // namespace

TEST(TriggerValues, LuaFormsOfValues) {
  // The two forms differ for text and nil. As a call argument a text is quoted and escaped, and
  // nil becomes nothing at all, where tostring gives the bare text and "nil". Numbers and booleans
  // read the same in both.
  struct Case {
    Value value;
    const char* tostring;
    const char* as_argument;
  } cases[] = {
      {Value(true), "true", "true"},
      {Value(false), "false", "false"},
      {Value(std::int64_t{123456789012345678}), "123456789012345678", "123456789012345678"},
      {Value(-7), "-7", "-7"},
      {Value(0.1), "0.1", "0.1"},
      {Value(2.5e-05), "2.5e-05", "2.5e-05"},
      {Value(1e15), "1e+15", "1e+15"},
      {Value(123456.789), "123456.789", "123456.789"},
      {Value(1.0 / 3), "0.33333333333333", "0.33333333333333"},
      {Value(std::numeric_limits<double>::infinity()), "inf", "inf"},
      {Value(-std::numeric_limits<double>::infinity()), "-inf", "-inf"},
      {Value("a\"b"), "a\"b", "\"a\\\"b\""},
      {Value(), "nil", ""},
  };
  // Reals are written with up to 14 significant digits, so 1.0 / 3 stops after fourteen 3s and
  // 1e15 turns to exponent form. Integers skip that format: the 18-digit case keeps all its
  // digits, which a double could not hold exactly.
  for (const Case& c : cases) {
    EXPECT_EQ(_lua_tostring(c.value), c.tostring);
    EXPECT_EQ(_value_to_string(c.value), c.as_argument);
  }
  // string.format("%q"): quote, backslash, line ends and NUL escaped, everything else kept.
  struct Q {
    // These are std::string and not const char* because one case has a NUL inside. It is built
    // with the explicit length 5 (n, u, l, NUL, x); without that the text would end at "nul".
    std::string text, want;
  } qs[] = {
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"line\nnext", "\"line\\\nnext\""},
      {"cr\r", "\"cr\\r\""},
      {std::string("nul\0x", 5), "\"nul\\000x\""},
      {"tab\tbell\a", "\"tab\tbell\a\""},
      {"Überflug", "\"Überflug\""},
  };
  // A line feed becomes a backslash followed by the real line feed, while a carriage return
  // becomes the two characters \r and NUL becomes \000. Tab, bell and UTF-8 bytes pass through
  // unchanged.
  for (const Q& q : qs) EXPECT_EQ(_lua_q(q.text), q.want) << q.text;
}

TEST(TriggerCompiler, ConditionStringsJoinWithAndAndOr) {
  // A, B and OR are Lua source pieces that the cases paste into rule lists. The flag is text and
  // the seconds a number, so both argument forms show up in the results.
  const std::string A = "{predicate = 'c_flag_is_true', flag = 'A'}";
  const std::string B = "{predicate = 'c_time_after', seconds = 5}";
  const std::string OR = "{predicate = 'or'}";
  // Neighbouring conditions are joined with "and" unless an 'or' entry stands between them. A
  // leading 'or' is dropped and two in a row count as one. With no condition to write, the string
  // is return(true), so such a trigger always passes.
  struct Case {
    std::string rules;
    const char* want;
  } cases[] = {
      {"{}", "return(true)"},
      {"{" + OR + "}", "return(true)"},
      {"{" + A + ", " + B + "}", "return(c_flag_is_true(\"A\") and c_time_after(5) )"},
      {"{" + A + ", " + OR + ", " + B + "}", "return(c_flag_is_true(\"A\") or c_time_after(5) )"},
      {"{" + OR + ", " + A + "}", "return(c_flag_is_true(\"A\") )"},
      {"{" + A + ", " + OR + ", " + OR + ", " + B + "}", "return(c_flag_is_true(\"A\") or c_time_after(5) )"},
      {"{" + A + ", " + OR + "}", "return(c_flag_is_true(\"A\") or )"},
      {"{[3] = " + B + ", [1] = " + A + ", [2] = " + OR + "}", "return(c_flag_is_true(\"A\") or c_time_after(5) )"},
  };
  // The last case writes its keys as 3, 1, 2 and still compiles as A or B, because rules are taken
  // by index and not in the order they were written.
  for (const Case& c : cases) {
    // The value needs a name because compile_conditions takes a pointer to it.
    const Value rules = lua(c.rules);
    EXPECT_EQ(compile_conditions(&rules, defs()), c.want) << c.rules;
  }
  // A predicate missing from the vocabulary stops the compile with its name in the message, so no
  // condition string is produced for it.
  const Value unknown = lua("{{predicate = 'c_nowhere'}}");
  EXPECT_EQ(refusal([&] { compile_conditions(&unknown, defs()); }),
            "NotDefined: condition 'c_nowhere' is not in ED's definitions");
  // An entry with no predicate goes down the same path; the message then says null without quotes,
  // which tells it apart from a predicate whose text is 'null'.
  const Value nameless = lua("{{flag = 1}}");
  EXPECT_EQ(refusal([&] { compile_conditions(&nameless, defs()); }), "NotDefined: condition null is not in ED's definitions");
}

TEST(TriggerCompiler, OneEntryToItsCall) {
  // The name holds quotes so that the radio cases also prove the escaping of group names. Group 9
  // is left out of the map on purpose: an id with no name is written as "".
  const GroupNames groups{{1, "Viper \"one\""}};
  // Arguments follow the order of the fields in the definition, not the order in the entry. A
  // field the entry lacks is filled from the definition's default, as with the 10, false and 0 of
  // the delayed text. Frequencies are multiplied by 1000 and written without a fraction: 251 gives
  // 251000 and 251.1 gives 251100.
  struct Case {
    const char* entry;
    const char* want;
  } cases[] = {
      // Text fields go through the dictionary; a missing text falls back to its key, then to the default.
      {"{predicate = 'a_out_text_delay', text = 'DictKey_1', seconds = 5, clearview = true, start_delay = 2}",
       "a_out_text_delay(getValueDictByKey(\"DictKey_1\"), 5, true, 2)"},
      {"{predicate = 'a_out_text_delay', KeyDict_text = 'DictKey_2'}",
       "a_out_text_delay(getValueDictByKey(\"DictKey_2\"), 10, false, 0)"},
      {"{predicate = 'a_out_text_delay'}", "a_out_text_delay(getValueDictByKey(\"\"), 10, false, 0)"},
      // A stored false takes the default; an integer 0 stays.
      {"{predicate = 'a_radio', frequency = 251, modulation = false, group = 1}",
       "a_radio(251000, true, \"Viper \\\"one\\\"\")"},
      {"{predicate = 'a_radio', frequency = 0, group = 9}", "a_radio(0, true, \"\")"},
      {"{predicate = 'a_radio', group = 1}", "a_radio(124500, true, \"Viper \\\"one\\\"\")"},
      {"{predicate = 'a_radio', frequency = 251.1, group = 1}", "a_radio(251100, true, \"Viper \\\"one\\\"\")"},
      // A script is written inline, its line ends escaped; an older file's dictionary script keeps its key.
      {"{predicate = 'a_do_script', text = 'a = 1\\nb = 2'}", "a_do_script(\"a = 1\\\nb = 2\")"},
      {"{predicate = 'a_do_script', text = 'DictKey_7', KeyDict_text = 'DictKey_7'}",
       "a_do_script(getValueDictByKey(\"DictKey_7\"))"},
      // A file field goes through the resource table.
      {"{predicate = 'a_out_sound', file = 'ResKey_3'}", "a_out_sound(getValueResourceByKey(\"ResKey_3\"), 0)"},
      {"{predicate = 'a_out_picture', file = 'ResKey_4', start_delay = 1.5}",
       "a_out_picture(getValueResourceByKey(\"ResKey_4\"), 1.5)"},
      {"{predicate = 'a_end_mission'}", "a_end_mission()"},
      {"{predicate = 'a_set_flag', flag = 12}", "a_set_flag(12)"},
      {"{predicate = 'a_set_flag'}", "a_set_flag(\"1\")"},
      // The serializers the editor names: a task as two arguments, a weapon type as one dotted text, an
      // airfield through the entry's data type.
      {"{predicate = 'a_task', ai_task = {[1] = 3, [2] = 'go'}}", "a_task(3, \"go\")"},
      {"{predicate = 'a_task', ai_task = {[1] = 3}}", "a_task(3, )"},
      {"{predicate = 'a_weapon', weapon = {[4] = 46, [1] = 4, [2] = 4, [3] = 7}}", "a_weapon(\"4.4.7.46\")"},
      {"{predicate = 'a_airfield', airdrome = 12, data = {type = 'airdrome'}}", "a_airfield({airdrome=12})"},
  };
  for (const Case& c : cases) {
    const Value entry = lua(c.entry);
    // The definition is looked up by the entry's own predicate, the same key that starts the
    // expected call.
    const Value pred = *entry.table()->find("predicate");
    const PredicateDefinition* def = defs().actions.find(*pred.if_text());
    // This has to be an ASSERT: the next line dereferences the definition, so going on without one
    // would crash the whole test program.
    ASSERT_TRUE(def) << c.entry;
    EXPECT_EQ(action_to_string(entry, *def, groups), c.want) << c.entry;
  }
  // The 'or' entry is a separator and not a call, so it comes out as its bare name without
  // parentheses. Leaving out the group names is allowed when no field needs them.
  EXPECT_EQ(action_to_string(lua("{predicate = 'or'}"), *defs().conditions.find("or")), "or");
  // What the game's own compile could not write is a refusal with its sentence, never a defect.
  for (const char* entry : {"{predicate = 'a_airfield', airdrome = 12}", "{predicate = 'a_set_flag', flag = {1, 2}}"}) {
    // The first entry lacks the data table whose type the airfield serializer needs; the second
    // gives a table where a flag must be a single value.
    const Value e = lua(entry);
    // "CompileFault:" is 13 characters, so the kind is compared and the wording of the sentence
    // stays free to change.
    EXPECT_EQ(refusal([&] { action_to_string(e, *defs().actions.find(*e.table()->find("predicate")->if_text())); }).substr(0, 13),
              "CompileFault:")
        << entry;
  }
}

TEST(TriggerCompiler, ActionStringsEndWithTheSelfRemoval) {
  // A triggerOnce ends with a statement that clears its own dispatch entry, so it cannot fire
  // again. The entry sits in func, or in events under the event's name when eventlist is set; an
  // empty eventlist counts as not set. The other type used here stays in place and gets no such
  // ending.
  struct Case {
    const char* trigger;
    std::int64_t idx;
    const char* want;
  } cases[] = {
      {"{predicate = 'triggerOnce', actions = {}}", 4, " mission.trig.func[4]=nil;"},
      {"{predicate = 'triggerOnce', eventlist = 'dead', actions = {}}", 4, " mission.trig.events[\"dead\"][4]=nil;"},
      {"{predicate = 'triggerOnce', eventlist = '', actions = {{predicate = 'a_set_flag', flag = 'x'}}}", 2,
       "a_set_flag(\"x\"); mission.trig.func[2]=nil;"},
      {"{predicate = 'triggerContinious', actions = {[2] = {predicate = 'a_end_mission'}, [1] = {predicate = 'a_set_flag', flag = 1}}}",
       1, "a_set_flag(1);a_end_mission();"},
  };
  // Each action is followed by a semicolon and the removal brings its own leading space. That is
  // why a trigger without actions compiles to a string that starts with a space.
  for (const Case& c : cases) EXPECT_EQ(compile_actions(lua(c.trigger), c.idx, defs()), c.want) << c.trigger;
  // The unknown action is refused by name even though the trigger itself has no predicate.
  EXPECT_EQ(refusal([&] { compile_actions(lua("{actions = {{predicate = 'a_nowhere'}}}"), 1, defs()); }),
            "NotDefined: action 'a_nowhere' is not in ED's definitions");
}

TEST(TriggerCompiler, DispatchScaffoldingByPositionAndType) {
  // The keys 2, 5, 9, 12 and 20 have gaps so that the renumbering shows: the compiled tables use
  // the positions 1 to 5. The third and fourth triggers carry an eventlist, and the fifth has the
  // third's type without one.
  const Value trigrules = lua(
      "{[2] = {predicate = 'triggerOnce', rules = {}, actions = {}}, [5] = {predicate = 'triggerFront', rules = {}, "
      "actions = {}}, [9] = {predicate = 'triggerStart', eventlist = 'dead', rules = {}, actions = {}}, [12] = "
      "{predicate = 'triggerFront', eventlist = 'dead', rules = {}, actions = {}}, [20] = {predicate = 'triggerStart', "
      "rules = {}, actions = {}}}");
  kestrix::TableRef trig = compile_trig(&trigrules, defs());
  // An eventlist decides before the type does: positions 3 and 4 both land in events with the
  // plain call, though one is a triggerStart and the other a triggerFront. Without an event,
  // triggerStart goes to funcStartup and the others to func. The triggerFront at 2 runs its
  // actions when its condition turns true and is armed again once it is false. Since flag[2]
  // starts as true, a condition that already holds at the start does not fire until it has been
  // false once.
  const std::string expected = R"lua(v = {
    ["conditions"] = {
        [1] = "return(true)",
        [2] = "return(true)",
        [3] = "return(true)",
        [4] = "return(true)",
        [5] = "return(true)",
    },
    ["actions"] = {
        [1] = " mission.trig.func[1]=nil;",
        [2] = "",
        [3] = "",
        [4] = "",
        [5] = "",
    },
    ["func"] = {
        [1] = "if mission.trig.conditions[1]() then mission.trig.actions[1]() end",
        [2] = "if mission.trig.conditions[2]() then if not mission.trig.flag[2] then mission.trig.actions[2](); mission.trig.flag[2] = true;end; else mission.trig.flag[2] = false; end;",
    },
    ["funcStartup"] = {
        [5] = "if mission.trig.conditions[5]() then mission.trig.actions[5]() end",
    },
    ["events"] = {
        ["dead"] = {
            [3] = "if mission.trig.conditions[3]() then mission.trig.actions[3]() end",
            [4] = "if mission.trig.conditions[4]() then mission.trig.actions[4]() end",
        },
    },
    ["flag"] = {
        [1] = true,
        [2] = true,
        [3] = true,
        [4] = true,
        [5] = true,
    },
})lua";
  // Whole tables are compared, so an extra entry fails as surely as a missing one. EXPECT_TRUE
  // prints no operands, hence the dump of the actual table.
  EXPECT_TRUE(*kestrix::loads(expected)->find("v") == Value(trig)) << kestrix::dumps(Value(trig), "v", 1);
  // With no triggers the six subtables must still exist, since code that indexes into them would
  // fail on nil.
  const Value none = lua("{}");
  kestrix::TableRef empty = compile_trig(&none, defs());
  for (const char* key : {"conditions", "actions", "func", "funcStartup", "events", "flag"})
    EXPECT_TRUE(empty->find(key)->table()->empty()) << key;
}

TEST(TriggerCompiler, GoalScoringPerSide) {
  // The cast makes the temporary an lvalue so that its address can be taken. The temporary is gone
  // after this statement, and from then on the test works with what _ordered returned.
  const auto goals = _ordered(&static_cast<const Value&>(lua(
      "{{side = 'RED', score = 10, rules = {{predicate = 'c_flag_is_true', flag = 1}}}, "
      "{side = 'Blue', score = 20, rules = {{predicate = 'c_nowhere'}}}, "
      "{side = 'RED', score = -40, rules = {{predicate = 'c_time_after', seconds = 3}}}, "
      "{side = 'neutral', score = 5, rules = {{predicate = 'c_time_after'}}}, "
      "{side = 'OFFLINE', score = 1, rules = {}}}")));
  // Goal 2 names an unknown predicate but compiles, because its condition string is supplied here
  // and used as it stands. Goal 3 is in the last argument, so its condition is left out while its
  // action and func are still written.
  kestrix::TableRef result = compile_result(goals, &defs(), {}, {{2, "return(kept)"}}, {3});
  // Goals keep their list position inside their side, so red holds 1 and 3 and blue holds 2. Side
  // names match in any case: 'Blue' lands in blue. The neutral goal and the one with empty rules
  // leave no entry, yet total counts all five goals.
  const std::string expected = R"lua(v = {
    ["offline"] = {["conditions"] = {}, ["actions"] = {}, ["func"] = {}},
    ["blue"] = {
        ["conditions"] = {[2] = "return(kept)"},
        ["actions"] = {[2] = "a_set_mission_result(20)"},
        ["func"] = {[2] = "if mission.result.blue.conditions[2]() then mission.result.blue.actions[2]() end"},
    },
    ["red"] = {
        ["conditions"] = {[1] = "return(c_flag_is_true(1) )"},
        ["actions"] = {[1] = "a_set_mission_result(10)", [3] = "a_set_mission_result(-40)"},
        ["func"] = {
            [1] = "if mission.result.red.conditions[1]() then mission.result.red.actions[1]() end",
            [3] = "if mission.result.red.conditions[3]() then mission.result.red.actions[3]() end",
        },
    },
    ["total"] = 5,
})lua";
  EXPECT_TRUE(*kestrix::loads(expected)->find("v") == Value(result)) << kestrix::dumps(Value(result), "v", 1);
  // A score that is no number is a refusal with its sentence, never a defect.
  const auto bad = _ordered(&static_cast<const Value&>(lua("{{side = 'RED', score = 'x', rules = {{predicate = 'or'}}}}")));
  // A lone 'or' compiles to return(true), so the rules raise no refusal of their own and the fault
  // comes from the score.
  EXPECT_EQ(refusal([&] { compile_result(bad, &defs()); }).substr(0, 13), "CompileFault:");
}
