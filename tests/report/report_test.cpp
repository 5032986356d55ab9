// The mission report over small hand-made missions: the reference texts, the condition, action and rule lines,
// each check's records, the verdict, the counts and the two report checks validate runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/mission/open/validate.h"
#include "wendral/placement/route_speed.h"
#include "wendral/tools/report/report.h"
#include "wendral/triggers/rule_refs.h"

namespace {

namespace rp = wendral::tools::report;
using kestrix::Value;
using json = nlohmann::ordered_json;

// A mission on Caucasus whose table holds the given Lua fields.
kestrix::Mission mission_of(const std::string& fields) {
  // The fields are pasted between the braces of a Lua table, so a fragment may end with a comma
  // and an empty string gives an empty mission. Nothing here checks that the text parsed: the
  // result of find is followed at once, so a malformed fragment breaks the helper rather than
  // failing an expectation.
  kestrix::Mission m;
  // The clone gives the mission a table of its own, apart from the one the loader built, so a test
  // can change it afterwards.
  m.mission = kestrix::loads("mission = { " + fields + " }")->find("mission")->table()->clone();
  m.terrain = kestrix::make_terrain(wendral::_resolve_terrain("Caucasus"));
  return m;
}

// One country of a side holding the given category's groups.
std::string side(const char* side, const char* category, const std::string& groups, const std::string& beside = "") {
  // The extra categories go in front of the named one inside the same country, so that text must
  // end with its own comma. The groups may end with a comma too, since Lua allows one before a
  // closing brace. The country id is 2 for whichever side is asked for, so two sides in one
  // mission share it.
  return std::string(side) + " = { country = { { id = 2, " + beside + category + " = { group = { " + groups +
         " } } } } }";
}
// The trailing comma lets a caller append further mission fields, such as zones or trigger rules,
// straight after the coalition text.
std::string coalitions(const std::string& sides) { return "coalition = { " + sides + " }, "; }

// Reads one Lua expression by giving it a name and looking that name up. The expression must be
// valid Lua, because the lookup's result is dereferenced unchecked.
Value val(const std::string& lua) { return *kestrix::loads("v = " + lua)->find("v"); }

// The report's records of what the rules name that the mission lacks.
rp::Issues rule_ref_issues(const kestrix::Mission& m) { return rp::_rule_ref_issues(m, wendral::rule_refs::missing(m)); }

// Keeps the order and the repeats of the records, so comparing against a list tests which checks
// fired, how often and in what sequence.
std::vector<std::string> checks(const rp::Issues& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i["check"].get<std::string>());
  return out;
}
// Like checks, but for the full wording. Tests use it where the text has to say which reference
// was meant, as two records of one check would look alike by name.
std::vector<std::string> messages(const rp::Issues& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i["message"].get<std::string>());
  return out;
}

// Group 12 "Tank-1" with unit 7 "Lead-1"; zone 5 "Alpha" and a zone 6 without a name.
const std::string HELD = coalitions(side("blue", "vehicle",
                                         "{ groupId = 12, name = 'Tank-1', units = { { unitId = 7, name = 'Lead-1' } } }")) +
                         "triggers = { zones = { { zoneId = 5, name = 'Alpha' }, { zoneId = 6, name = '' } } }, ";

// A stored reference becomes text in three ways: a held id gains its quoted name, an id not held
// is marked MISSING, and an absent or empty one reads null. Whole-number text counts as the
// number, with spaces around it ignored for the unit, and 12.9 is cut to 12, not rounded to 13.
// Zone 6 exists but has an empty name, and it reads as MISSING just like zone 7.
TEST(ReportText, ReferenceTexts) {
  auto m = mission_of(HELD);
  auto idx = rp::_build_indices(m);
  // The function pointer lets one table cover the group, unit and zone forms. The stored column
  // holds Lua source, so the two-quote entry is an empty Lua string and differs from the empty C++
  // string, which means no value at all.
  struct Case {
    std::string (*fn)(const rp::Indices&, const Value*);
    std::string stored;  // Lua, or "" for an absent value
    std::string text;
  } cases[] = {
      {rp::_rg, "'12'", "group 12 \"Tank-1\""},
      {rp::_rg, "12.9", "group 12 \"Tank-1\""},
      {rp::_rg, "0", "group 0 (MISSING)"},
      {rp::_rg, "''", "group(null)"},
      {rp::_rg, "", "group(null)"},
      {rp::_ru_id, "' 7 '", "unit 7 \"Lead-1\""},
      {rp::_ru_id, "'-3'", "unit -3 (MISSING)"},
      {rp::_ru_id, "'Pilot #1'", "unit \"Pilot #1\" (a NAME -- DCS reads a unit id here)"},
      {rp::_ru_id, "'   '", "unit \"   \" (a NAME -- DCS reads a unit id here)"},
      {rp::_rz_id, "", "zone(null)"},
      {rp::_rz_id, "5", "zone 5 \"Alpha\""},
      {rp::_rz_id, "6", "zone 6 (MISSING)"},
      {rp::_rz_id, "7", "zone 7 (MISSING)"},
  };
  for (const Case& c : cases) {
    // The value lives in a local because the function takes a pointer to it. An absent reference
    // is passed as a null pointer, not as a pointer to a nil value.
    Value v = c.stored.empty() ? Value() : val(c.stored);
    EXPECT_EQ(c.fn(idx, c.stored.empty() ? nullptr : &v), c.text) << c.stored;
  }
  // These texts raise an error instead of being described. For a group, blank or name text throws,
  // although the empty string reads as null. For a unit, a name is described as such, but '--5'
  // throws while '-3' above passes as a number.
  Value blank = val("'  '"), name = val("'Tank-1'"), dashes = val("'--5'");
  EXPECT_THROW(rp::_rg(idx, &blank), std::runtime_error);
  EXPECT_THROW(rp::_rg(idx, &name), std::runtime_error);
  EXPECT_THROW(rp::_ru_id(idx, &dashes), std::runtime_error);
}

TEST(ReportText, TruncAiPairAndDictionaryTexts) {
  // The default limit is 60 characters and includes the dots: 60 pass unchanged, while 61 become
  // 57 plus three dots, which is 60 again.
  EXPECT_EQ(rp::_trunc(std::string(60, 'a')), std::string(60, 'a'));
  EXPECT_EQ(rp::_trunc(std::string(61, 'a')), std::string(57, 'a') + "...");
  // With a limit of 4, one character stays in front of the three dots. Cutting by bytes could
  // split a two-byte letter and leave invalid UTF-8 in the report.
  EXPECT_EQ(rp::_trunc("ééééé", 4), "é...") << "characters, not bytes";
  auto m = mission_of("");
  auto dict = kestrix::Table::make();
  dict->set("DictKey_1", Value(std::string(100, 'x')));
  dict->set("DictKey_2", Value("Hello"));
  m.archive.dictionaries["DEFAULT"] = dict;
  // The third key has the form of a dictionary key but is not in the dictionary, so it resolves to
  // empty text rather than showing the raw key. A number is printed as it is, and the long entry
  // under the first key is cut to the 60-character default.
  Value k1 = val("'DictKey_1'"), k2 = val("'DictKey_2'"), k3 = val("'DictKey_9'"), n = val("12");
  EXPECT_EQ(rp::_resolve_text(m, &k1), std::string(57, 'x') + "...");
  EXPECT_EQ(rp::_resolve_text(m, &k2), "Hello");
  EXPECT_EQ(rp::_resolve_text(m, &k3), "");
  EXPECT_EQ(rp::_resolve_text(m, &n), "12");
  EXPECT_EQ(rp::_resolve_text(m, nullptr), "");
  // A table with only its first slot filled still gives two entries, the second nil, so both can
  // be indexed. A value that is no table gives an empty list, so the size must be checked before
  // indexing.
  Value only1 = val("{ [1] = 5 }"), text = val("'x'");
  auto p = rp::_ai_pair(&only1);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], Value(5));
  EXPECT_TRUE(p[1].is_nil());
  EXPECT_TRUE(rp::_ai_pair(&text).empty());
}

TEST(ReportText, ConditionLines) {
  auto m = mission_of(HELD);
  auto idx = rp::_build_indices(m);
  // An absent flag or percent shows as a question mark, while a stored 0 is printed as 0. Where
  // both scores and score are present, scores is used. A predicate without a known text is printed
  // by its own name, and a record without any predicate is printed whole. The 'or' record prints
  // OR and drops its other fields.
  const std::pair<const char*, const char*> cases[] = {
      {"{ predicate = 'c_flag_is_true' }", "flag(?) is true"},
      {"{ predicate = 'c_group_dead' }", "group(null) dead"},
      {"{ predicate = 'c_unit_in_zone', unit = 7, zone = 9 }", "unit 7 \"Lead-1\" in zone 9 (MISSING)"},
      {"{ predicate = 'c_unit_alive', unit = 'Lead-1' }", "unit \"Lead-1\" (a NAME -- DCS reads a unit id here) alive"},
      {"{ predicate = 'c_random_less', percent = 0 }", "random(0%)"},
      {"{ predicate = 'c_random_less' }", "random(?%)"},
      {"{ predicate = 'c_player_score_more', scores = 5, score = 6 }", "player score > 5"},
      {"{ predicate = 'c_unit_altitude_more', unit = 7, altitude = 1000 }", "unit 7 \"Lead-1\" altitude > 1000m"},
      {"{ predicate = 'c_unit_altitude_lower', unit = 7, altitude = 1000 }", "unit 7 \"Lead-1\" altitude < 1000m"},
      {"{ predicate = 'c_indication_txt_equal_to', indicator_id = 3, element_value = 'ON' }",
       "cockpit indicator 3 == 'ON'"},
      {"{ predicate = 'c_no_such' }", "c_no_such"},
      {"{}", "{}"},
      {"{ flag = 3 }", "{'flag': 3}"},
      {"{ predicate = 'or', flag = 1 }", "OR"},
  };
  for (const auto& [lua, line] : cases) EXPECT_EQ(rp::_decode_condition(val(lua), m, idx), line) << lua;
  // The altitude is set directly as a C++ double so the test does not depend on how the Lua loader
  // reads a number such as 1000.0. The integer case above prints 1000m and this one 1000.0m, so
  // the stored number type shows in the text.
  Value real = val("{ predicate = 'c_unit_altitude_lower', unit = 7 }");
  real.table()->set("altitude", Value(1000.0));
  EXPECT_EQ(rp::_decode_condition(real, m, idx), "unit 7 \"Lead-1\" altitude < 1000.0m") << "a stored real keeps its point";
  // A group given by name raises an error here, whereas a unit given by name is described in the
  // line. The error comes out of the condition decoder unhandled, as it does for a condition that
  // is no table.
  EXPECT_THROW(rp::_decode_condition(val("{ predicate = 'c_group_dead', group = 'Tank-1' }"), m, idx),
               std::runtime_error);
  EXPECT_THROW(rp::_decode_condition(val("5"), m, idx), std::runtime_error);
}

TEST(ReportText, ActionLines) {
  auto m = mission_of(HELD);
  auto dict = kestrix::Table::make();
  dict->set("DictKey_1", Value("Hello"));
  m.archive.dictionaries["DEFAULT"] = dict;
  auto idx = rp::_build_indices(m);
  // One character over the limit for script text, which is 40 rather than the usual 60: the 41
  // letters become 37 plus three dots.
  const std::string script41(41, 's');
  // Quoted text is shown with its escapes: an apostrophe switches the outer quotes to double ones,
  // and a line break prints as a backslash and an n. Left-out values get defaults, such as 0-100
  // for the random range, 1 for the flag step and 1 for the radio item's flag. Picture seconds are
  // the exception: absent they are omitted, but a stored 0 prints as 0s. Radio zone 0 means no
  // zone, while 9 is a zone the mission lacks.
  const std::pair<std::string, std::string> cases[] = {
      {"{ predicate = 'a_out_text_delay', text = 'DictKey_1' }", "MessageToAll: 'Hello'"},
      {"{ predicate = 'a_out_text_delay', text = 'DictKey_2' }", "MessageToAll: ''"},
      {"{ predicate = 'a_out_text_delay' }", "MessageToAll: ''"},
      {"{ predicate = 'a_out_text_delay', text = \"it's\" }", "MessageToAll: \"it's\""},
      {"{ predicate = 'a_do_script', text = '" + script41 + "' }", "DoScript: '" + std::string(37, 's') + "...'"},
      {"{ predicate = 'a_do_script', text = 'a\\nb' }", "DoScript: 'a\\nb'"},
      {"{ predicate = 'a_set_flag_random', flag = 7 }", "SetFlagRandom(7, [0-100])"},
      {"{ predicate = 'a_inc_flag', flag = 7 }", "IncreaseFlag(7, +1)"},
      {"{ predicate = 'a_dec_flag', flag = 7, value = 5 }", "DecreaseFlag(7, -5)"},
      {"{ predicate = 'a_out_picture', file = 'ResKey_1', seconds = 10 }", "PictureToAll(file=ResKey_1, 10s)"},
      {"{ predicate = 'a_out_picture', file = 'ResKey_1' }", "PictureToAll(file=ResKey_1)"},
      {"{ predicate = 'a_out_picture', file = 'ResKey_1', seconds = 0 }", "PictureToAll(file=ResKey_1, 0s)"},
      {"{ predicate = 'a_radio_transmission', file = 'F', zone = 0 }", "RadioTransmission(file=F, zone=(none -- not heard))"},
      {"{ predicate = 'a_radio_transmission', file = 'F', zone = 9 }", "RadioTransmission(file=F, zone=zone 9 (MISSING))"},
      {"{ predicate = 'a_ai_task', ai_task = { [1] = 12, [2] = 3 } }", "AITaskPush(group 12 \"Tank-1\")"},
      {"{ predicate = 'a_ai_task' }", "AITaskPush(group(null))"},
      {"{ predicate = 'a_add_radio_item', radiotext = 'Go' }", "AddRadioItem('Go', flag=1)"},
      {"{ predicate = 'a_end_mission', winner = 'blue' }", "EndMission(winner='blue')"},
      {"{ predicate = 'a_end_mission' }", "EndMission(winner='?')"},
      {"{ predicate = 'a_new_thing' }", "a_new_thing"},
  };
  for (const auto& [lua, line] : cases) EXPECT_EQ(rp::_decode_action(val(lua), m, idx), line) << lua;
}

TEST(ReportText, RuleLines) {
  auto m = mission_of(HELD);
  auto idx = rp::_build_indices(m);
  // The bracketed comment is left out when it is 0 or empty, but 7 is shown. Trigger types without
  // a short label print as stored, and a type that is absent prints as a question mark. The
  // conditions stored as [2] then [1] must come out in index order. An 'or' record is joined with
  // AND like its neighbours, so the line lists the records without working out their grouping.
  const std::pair<const char*, const char*> cases[] = {
      {"{ predicate = 'triggerOnce', comment = 'Kill check', rules = { { predicate = 'c_flag_is_true', flag = 5 } }, "
       "actions = { { predicate = 'a_set_flag', flag = 6 } } }",
       "[Kill check] ONCE: WHEN flag(5) is true THEN SetFlag(6)"},
      {"{ predicate = 'triggerStart' }", "START: WHEN (always) THEN (no actions)"},
      {"{ predicate = 'triggerContinious', comment = 0 }", "CONT: WHEN (always) THEN (no actions)"},
      {"{ predicate = 'triggerFront', comment = '' }", "triggerFront: WHEN (always) THEN (no actions)"},
      {"{ comment = 7 }", "[7] ?: WHEN (always) THEN (no actions)"},
      {"{ predicate = 'triggerOnce', rules = { [2] = { predicate = 'c_flag_is_false', flag = 2 }, [1] = { "
       "predicate = 'c_flag_is_true', flag = 1 } }, actions = { { predicate = 'a_set_flag', flag = 1 }, { predicate "
       "= 'a_clear_flag', flag = 2 } } }",
       "ONCE: WHEN flag(1) is true AND flag(2) is false THEN SetFlag(1), ClearFlag(2)"},
      {"{ predicate = 'triggerOnce', rules = { { predicate = 'c_flag_is_true', flag = 1 }, { predicate = 'or' }, { "
       "predicate = 'c_flag_is_true', flag = 2 } } }",
       "ONCE: WHEN flag(1) is true AND OR AND flag(2) is true THEN (no actions)"},
  };
  for (const auto& [lua, line] : cases) EXPECT_EQ(rp::_decode_rule(val(lua), m, idx), line) << lua;
  // A bad reference deep inside an action makes the whole rule throw, so a caller gets no partial
  // line for that trigger.
  EXPECT_THROW(rp::_decode_rule(val("{ actions = { { predicate = 'a_group_on', group = 'x' } } }"), m, idx),
               std::runtime_error);
}

// Each case puts its records into a single trigger and compares the full messages. Unlike the text
// decoders, these checks do not throw on a reference that is no number: a condition's group
// 'Tank-1' is simply reported as MISSING. Group, unit and zone ids are looked up separately, so 7
// is fine as a unit and missing as a zone.
TEST(ReportChecks, TriggerCrossReferences) {
  struct Case {
    const char* what;
    std::string rules, actions;
    std::vector<std::string> found;
    std::string beside = "";  // more of the side's categories
  } cases[] = {
      {"group and zone both missing, the group first", "{ predicate = 'c_part_of_group_in_zone', group = 40, zone = 41 }",
       "",
       {"trigger 0: condition 'c_part_of_group_in_zone' references group 40 (MISSING)",
        "trigger 0: condition 'c_part_of_group_in_zone' references zone 41 (MISSING)"}},
      {"an absent reference is never looked up", "{ predicate = 'c_group_dead' }", "", {}},
      {"a text id is shown as stored", "{ predicate = 'c_unit_alive', unit = ' 12' }", "",
       {"trigger 0: condition 'c_unit_alive' references unit  12 (MISSING)"}},
      {"a text id the mission holds", "{ predicate = 'c_unit_alive', unit = '7' }", "", {}},
      {"a reference that is no whole number counts as missing", "{ predicate = 'c_group_alive', group = 'Tank-1' }", "",
       {"trigger 0: condition 'c_group_alive' references group Tank-1 (MISSING)"}},
      {"a unit by name: A3 only", "", "{ predicate = 'a_unit_on', unit = 'Lead-1' }",
       {"trigger 0: action 'a_unit_on' references unit \"Lead-1\" by NAME; DCS reads this field as a unit id, so the "
        "action finds no unit. Rebuild the action: the trigger tools now store the id."}},
      {"a unit id as text", "", "{ predicate = 'a_unit_on', unit = ' 7 ' }", {}},
      {"a blank unit: nothing", "", "{ predicate = 'a_unit_off', unit = '   ' }", {}},
      {"radio without a zone: A6 and A8", "", "{ predicate = 'a_radio_transmission', zone = 0, file = 'ResKey_9' }",
       {"trigger 0: action 'a_radio_transmission' has no zone. DCS transmits from a zone's position, so no one hears "
        "it; give it a zone (modify_trigger, zone_id).",
        "trigger 0: action 'a_radio_transmission' references resource key 'ResKey_9' (MISSING)"}},
      {"radio on a missing zone: A7", "", "{ predicate = 'a_radio_transmission', zone = 9, file = 'ResKey_1' }",
       {"trigger 0: action 'a_radio_transmission' references zone 9 (MISSING)"}},
      {"radio on a zone by name: A5", "", "{ predicate = 'a_radio_transmission', zone = 'Alpha' }",
       {"trigger 0: action 'a_radio_transmission' references zone \"Alpha\" by NAME; DCS reads this field as a zone "
        "id. Rebuild the action: the trigger tools now store the id."}},
      {"radio on a blank zone: nothing", "", "{ predicate = 'a_radio_transmission', zone = '  ' }", {}},
      {"radio on a zone the mission holds", "", "{ predicate = 'a_radio_transmission', zone = 5, file = 'ResKey_1' }",
       {}},
      {"radio on a unit's id, which is no zone", "", "{ predicate = 'a_radio_transmission', zone = 7, file = 'ResKey_1' }",
       {"trigger 0: action 'a_radio_transmission' references zone 7 (MISSING)"}},
      {"a condition's zone the mission holds", "{ predicate = 'c_unit_in_zone', unit = 7, zone = 5 }", "", {}},
      {"a condition's zone that is a unit's id", "{ predicate = 'c_unit_in_zone', unit = 7, zone = 7 }", "",
       {"trigger 0: condition 'c_unit_in_zone' references zone 7 (MISSING)"}},
      {"an AI task naming a missing group", "", "{ predicate = 'a_ai_task', ai_task = { [1] = 40, [2] = 1 } }",
       {"trigger 0: action 'a_ai_task' references group 40 (MISSING)"}},
      {"an AI task that is no table", "", "{ predicate = 'a_ai_task', ai_task = 3 }", {}},
      {"an empty sound file", "", "{ predicate = 'a_out_sound', file = '' }", {}},
      {"a record that is no table", "5", "7", {}},
  };
  for (const Case& c : cases) {
    // An empty rules or actions text leaves an empty list, so only the other half can produce
    // findings. The trigger sits at Lua index 1, yet the messages call it trigger 0, because they
    // count from zero.
    auto m = mission_of(HELD + "trigrules = { { predicate = 'triggerOnce', rules = { " + c.rules +
                        " }, actions = { " + c.actions + " } } }");
    // Only ResKey_1 is registered, so a case can name it to keep the resource check quiet, or name
    // ResKey_9 to trigger it.
    auto res = kestrix::Table::make();
    res->set("ResKey_1", Value("a.ogg"));
    m.archive.resources["DEFAULT"] = res;
    // Comparing the whole list means an extra record fails the case as surely as an absent one.
    // This matters for a unit given by name, which must give the by-name record alone and not a
    // second one saying MISSING.
    EXPECT_EQ(messages(rule_ref_issues(m)), c.found) << c.what;
  }
}

// The stored action is compared with the trigger's compiled text. With zone 5 and level 100, the
// text (100, 5) is reported as reversed. If (5, 100) also appears, nothing is reported, and when
// zone and level are both 5 the two orders look the same and cannot be told apart.
TEST(ReportChecks, ReversedSceneryDestruction) {
  struct Case {
    const char* what;
    const char* action;
    const char* compiled;
    bool found;
  } cases[] = {
      {"reversed", "zone = 5, destruction_level = 100", "a_scenery_destruction_zone(100, 5)", true},
      {"both forms in the text", "zone = 5, destruction_level = 100",
       "a_scenery_destruction_zone(100, 5); a_scenery_destruction_zone(5, 100)", false},
      {"zone equals level", "zone = 5, destruction_level = 5", "a_scenery_destruction_zone(5, 5)", false},
      {"no compiled text", "zone = 5, destruction_level = 100", nullptr, false},
  };
  for (const Case& c : cases) {
    auto m = mission_of(HELD + "trigrules = { { predicate = 'triggerOnce', rules = { { predicate = 'c_flag_is_true', "
                               "flag = 1 } }, actions = { { predicate = 'a_scenery_destruction_zone', " +
                        c.action + " } } } }");
    // The compiled text is not a field of the rule but sits in the metadata of its table under
    // file_actions. It has to be set on the table inside the mission, after loading, and a null
    // entry leaves the metadata untouched.
    if (c.compiled) kestrix::_lua_list(m.mission->find("trigrules"))[0].table()->meta().data["file_actions"] = c.compiled;
    auto found = rule_ref_issues(m);
    // This stops the test on a wrong count, because the next lines index the first record, which
    // would be invalid on an empty list.
    ASSERT_EQ(found.size(), c.found ? 1u : 0u) << c.what;
    if (c.found) {
      EXPECT_NE(found[0]["message"].get<std::string>().find("destruction level 100 where DCS reads the zone"),
                std::string::npos);
      EXPECT_EQ(found[0]["message"].get<std::string>().find("0.9.4"), std::string::npos) << "no release history";
    }
  }
}

TEST(ReportChecks, GoalReferencesAndTriggersWithoutConditions) {
  // Goals are numbered within their own side: the RED goal is not counted, so the fourth goal in
  // the list is blue[2]. Its last condition names no group, which gives no record. The triggers
  // mix types, an empty rules list, an absent one and one holding a bare number.
  auto m = mission_of(HELD +
                      "goals = { { side = 'RED', rules = {} }, { side = 'BLUE', rules = {} }, { side = 'BLUE', rules = "
                      "{} }, { side = 'BLUE', rules = { { predicate = 'c_unit_dead', unit = 99 }, { predicate = "
                      "'c_all_of_group_in_zone', group = 40, zone = 41 }, { predicate = 'c_group_dead' } } } }, "
                      "trigrules = { { predicate = 'triggerOnce' }, { predicate = 'triggerStart' }, { predicate = "
                      "'triggerOnce', comment = 'Patrol', rules = {} }, { predicate = 'triggerOnce', rules = { 5 } }, "
                      "{ comment = \"Bob's\" } }");
  EXPECT_EQ(messages(rule_ref_issues(m)),
            (std::vector<std::string>{"goal blue[2]: condition 'c_unit_dead' references unit 99 (MISSING)",
                                      "goal blue[2]: condition 'c_all_of_group_in_zone' references group 40 (MISSING)",
                                      "goal blue[2]: condition 'c_all_of_group_in_zone' references zone 41 (MISSING)"}));
  const std::string tail = " -- it fires unconditionally. Add at least one condition or use trigger_type='start'.";
  // Trigger 1 is a start trigger and may have no conditions. Trigger 3 holds only the number 5,
  // yet its list is not empty, so it counts as having one. An absent rules field and an empty list
  // are treated alike. Trigger 4 has no predicate and is still reported, with an empty type.
  EXPECT_EQ(messages(rp::_check_trigger_sanity(m)),
            (std::vector<std::string>{"trigger 0 has no conditions (type='triggerOnce')" + tail,
                                      "trigger 2 ('Patrol') has no conditions (type='triggerOnce')" + tail,
                                      "trigger 4 (\"Bob's\") has no conditions (type='')" + tail}));
}

std::string flight(const char* name, int id, const std::string& points, const char* skill = "High",
                   const char* type = "F-16C_50", const std::string& extra = "") {
  // The unit id is ten times the group id, so group 1 holds unit 10, and the unit is named after
  // the group with -1 added. The text ends with a comma so that flights can be joined, and any
  // extra fields must bring their own comma. The default skill makes the flight count as AI.
  return std::string("{ groupId = ") + std::to_string(id) + ", name = '" + name + "', " + extra +
         "units = { { unitId = " + std::to_string(id * 10) + ", name = '" + name + "-1', type = '" + type +
         "', skill = '" + skill + "' } }, route = { points = { " + points + " } } },";
}

// An anchor is a take-off or landing point, and it needs a place: an airfield, or a link to a unit
// the mission holds. The expected lists are in report order, so a lone runway start at airfield 0
// gives the single-waypoint record before the missing-airfield one. The plain parking, landing and
// turning points below are the sound pieces each case varies.
TEST(ReportChecks, RouteStructure) {
  const std::string park = "{ action = 'From Parking Area', airdromeId = 1, x = 10, y = 20 }, ";
  const std::string land = "{ action = 'Landing', airdromeId = 1, x = 30, y = 40 }, ";
  const std::string turn = "{ action = 'Turning Point', x = 50, y = 60 }, ";
  struct Case {
    const char* what;
    std::string groups;
    std::vector<std::string> found;
    std::string beside = "";  // more of the side's categories
  } cases[] = {
      {"no waypoints", flight("A", 1, ""), {"route_no_waypoints"}},
      {"the editor's placement", flight("A", 1, park), {"route_single_waypoint"}},
      {"uncontrolled", flight("A", 1, park, "High", "F-16C_50", "uncontrolled = true, "), {}},
      {"a runway start without an airfield", flight("A", 1, "{ action = 'From Runway', airdromeId = 0 }"),
       {"route_single_waypoint", "route_missing_airdrome"}},
      {"a pad or a ship is an anchor", flight("A", 1, "{ action = 'From Runway', helipadId = 3 }, { action = "
                                                      "'Landing', linkUnit = 4 }, " + turn),
       {}, "ship = { group = { { groupId = 9, units = { { unitId = 3 }, { unitId = 4 } } } } }, "},
      // It starts in the air where it stands, as the start reader reads it: no route from the ground.
      {"a take-off linked to no ship or static is no anchor", flight("A", 1, "{ action = 'From Runway', helipadId = 3 }, "
                                                                             + turn),
       {"route_missing_airdrome"}},
      // A landing too has its place where a take-off's is read.
      {"a landing linked to no ship or static has no place", flight("A", 1, park + turn + "{ action = 'Landing', "
                                                                                     "linkUnit = 4, x = 30, y = 40 }"),
       {"route_missing_airdrome"}},
      {"anchors only", flight("A", 1, park + land), {"flight_no_tasking"}},
      {"no landing", flight("A", 1, park + turn + turn), {"route_no_landing"}},
      {"an air start", flight("A", 1, turn + turn), {}},
      {"a ground-area start then landing", flight("A", 1, "{ action = 'From Ground Area' }, " + land), {}},
      // A landing stored by its type alone is a landing, as its start is read by its type.
      {"a landing stored by its type alone", flight("A", 1, park + "{ type = 'Land', airdromeId = 1, x = 30, y = 40 }"),
       {"flight_no_tasking"}},
      {"a landing by its type at no airfield", flight("A", 1, park + turn + "{ type = 'Land', x = 30, y = 40 }"),
       {"route_missing_airdrome"}},
      // An airfield, ship or pad of 0 names none, as the start reader reads one.
      {"a landing at airfield 0", flight("A", 1, park + turn + "{ action = 'Landing', airdromeId = 0, x = 30, y = 40 }"),
       {"route_missing_airdrome"}},
      {"a landing linked to unit 0", flight("A", 1, park + turn + "{ action = 'Landing', linkUnit = 0, helipadId = 0, "
                                                              "x = 30, y = 40 }"),
       {"route_missing_airdrome"}},
  };
  for (const Case& c : cases) {
    // The extra category supplies the ship units that the pad and ship case links to. Without them
    // the same links would name nothing, and the route would be reported as having no airfield.
    auto m = mission_of(coalitions(side("blue", "plane", c.groups, c.beside)));
    EXPECT_EQ(checks(rp::_check_routes(m)), c.found) << c.what;
  }
  auto ai = mission_of(coalitions(side("blue", "plane", flight("A", 1, park + land))));
  auto rec = rp::_check_routes(ai);
  ASSERT_EQ(rec.size(), 1u);
  // Comparing the dumped text also fixes the order of the keys and the form of the numbers: the
  // waypoint stores 10 and 20 as integers, but the record must carry 10.0 and 20.0. The position
  // is that of the first waypoint, not of the landing at 30, 40.
  EXPECT_EQ(rec[0].dump(),
            json({{"severity", "info"},
                  {"check", "flight_no_tasking"},
                  {"message", "flight group \"A\" (AI flight): route consists only of takeoff/land anchors with no "
                              "intermediate waypoints. AI flight has no en-route tasking; the user's request decides "
                              "whether it needs any."},
                  {"group_name", "A"},
                  {"x", 10.0},
                  {"y", 20.0}})
                .dump());
  auto client = mission_of(coalitions(side("blue", "plane", flight("A", 1, park + land, "Client"))));
  EXPECT_NE(messages(rp::_check_routes(client))[0].find("(player/client flight)"), std::string::npos);
  // The start has an x but no y, and half a position is dropped entirely, so the record must not
  // contain x. The route still counts as take-off and landing only, which is why the tasking
  // record follows the airfield one.
  auto nopos = mission_of(coalitions(side("blue", "plane", flight("A", 1, "{ action = 'From Runway', x = 1 }, " + land))));
  auto missing = rp::_check_routes(nopos);
  ASSERT_EQ(checks(missing), (std::vector<std::string>{"route_missing_airdrome", "flight_no_tasking"}));
  EXPECT_FALSE(missing[0].contains("x"));
  EXPECT_EQ(missing[0]["message"], "flight group \"A\": waypoint 0 (action='From Runway') has no airdrome_id set");
}

TEST(ReportChecks, MissionSanity) {
  // An empty argument builds a mission with no coalition table at all, so the empty case also
  // shows that the check copes with that field being absent.
  auto run = [](const std::string& sides) {
    auto m = mission_of(sides.empty() ? "" : coalitions(sides));
    return rp::_check_mission_sanity(m, rp::_build_indices(m));
  };
  EXPECT_EQ(checks(run("")), (std::vector<std::string>{"empty_mission"}));
  // A group with no units is enough for the mission not to be empty, and since nobody can fly in
  // it, it counts as AI only. One Client or Player unit anywhere lifts that finding, as the next
  // two cases show.
  EXPECT_EQ(checks(run(side("blue", "vehicle", "{ groupId = 1, name = 'V', units = {} }"))),
            (std::vector<std::string>{"ai_only_mission"}));
  EXPECT_EQ(checks(run(side("red", "helicopter", flight("H", 1, "") + flight("H2", 2, "", "Client")))),
            (std::vector<std::string>{}));
  // Later groups are each compared with the first holder of the id: B and C both clash with A,
  // giving two records and none for B against C. The Player skill keeps the AI-only finding out of
  // the list.
  auto dup = run(side("blue", "plane",
                      flight("A", 7, "", "Player") + flight("B", 7, "") + flight("C", 7, "")));
  ASSERT_EQ(checks(dup), (std::vector<std::string>{"duplicate_group_id", "duplicate_group_id"}));
  EXPECT_EQ(dup[0]["message"], "Duplicate group id 7: \"B\" and \"A\"");
  EXPECT_EQ(dup[1]["message"], "Duplicate group id 7: \"C\" and \"A\"");
  EXPECT_EQ(dup[0]["group_id"], 7);
}

TEST(ReportChecks, RouteLocksAndAnchors) {
  // All unlocked: one no-anchor fault; a static group's points are never examined.
  auto routes = [](const std::string& points, const std::string& static_points) {
    // The first argument goes to a blue vehicle group and the second to a red static one, so one
    // mission holds a route that is examined beside one that is skipped.
    return mission_of(coalitions(side("blue", "vehicle", "{ groupId = 1, name = 'V', units = {}, route = { points = "
                                                         "{ " + points + " } } }") + ", " +
                                 side("red", "static", "{ groupId = 2, name = 'S', units = {}, route = { points = "
                                                       "{ " + static_points + " } } }")));
  };
  const std::string unlocked = "{ x = 0, y = 0, ETA = 0, ETA_locked = false, speed_locked = true, speed = 100 }, "
                               "{ x = 0, y = 100, ETA = 10, ETA_locked = false, speed_locked = false, speed = 100 }, ";
  // As the unlocked points, but the second has no x. In a vehicle group this would be reported as
  // a waypoint without a position, so its silence in the static group shows that the points there
  // are not read.
  const std::string unplaced = "{ x = 0, y = 0, ETA = 0, ETA_locked = false, speed_locked = true, speed = 100 }, "
                               "{ y = 100, ETA = 10, ETA_locked = false, speed_locked = false, speed = 100 }, ";
  auto m = routes(unlocked, unplaced);
  auto lock = rp::_check_wp_lock_state(m);
  ASSERT_EQ(checks(lock), (std::vector<std::string>{"wp_lock_invalid"}));
  EXPECT_EQ(lock[0]["group_name"], "V");
  EXPECT_EQ(lock[0]["message"].get<std::string>().rfind("group \"V\" route has no ETA-locked waypoint.", 0), 0u);
  // With no ETA-locked waypoint there are no two fixed times to compare, so the reachability check
  // has nothing to report and leaves the fault to the lock check.
  EXPECT_TRUE(rp::_check_anchor_reachable(m).empty());
  // A timed point without a position (none, or a text such as "nan" that is no number) is named once, as an error,
  // and its route is measured by no rule (no finding from the map's origin); every other group's findings stand.
  for (const char* x : {"", "x = 'nan', ", "x = 'NaN', ", "x = '-inf', "}) {
    SCOPED_TRACE(x);
    const std::string point = "{ x = 0, y = 0, ETA = 0, ETA_locked = false, speed_locked = true, speed = 100 }, { " +
                              std::string(x) + "y = 100, ETA = 10, ETA_locked = false, speed_locked = false, speed = 100 }, ";
    auto without = mission_of(coalitions(
        side("blue", "vehicle", "{ groupId = 1, name = 'V', units = {}, route = { points = { " + point + " } } }") +
        ", " + side("red", "vehicle", "{ groupId = 2, name = 'W', units = {}, route = { points = { " + unlocked + " } } }")));
    // Group V has no ETA-locked waypoint either, but the missing position takes its place: it gets
    // the position record alone. Group W has sound positions and still gets its lock record, so
    // one broken route does not hide another group's findings.
    auto said = rp::_check_wp_lock_state(without);
    ASSERT_EQ(checks(said), (std::vector<std::string>{"wp_no_position", "wp_lock_invalid"}));
    EXPECT_EQ(said[0]["severity"], "error");
    EXPECT_EQ(said[0]["group_name"], "V");
    EXPECT_EQ(said[0]["message"], "The group \"V\" (blue vehicle group) holds waypoint 1 with no position (no x and y "
                                  "that are numbers), so the lengths of its route, and the route's timing rules, cannot "
                                  "be measured. Remove the waypoint with remove_waypoint, or give the whole route with "
                                  "set_route.");
    EXPECT_EQ(said[1]["group_name"], "W");
    EXPECT_TRUE(rp::_check_anchor_reachable(without).empty());
  }
  // Anchors 600 s apart with 650 s of locked legs between them and one unlocked waypoint.
  const std::string tight = "{ x = 0, y = 0, ETA = 0, ETA_locked = true, speed_locked = true, speed = 10 }, "
                            "{ x = 6500, y = 0, ETA = 650, ETA_locked = false, speed_locked = true, speed = 10 }, "
                            "{ x = 6600, y = 0, ETA = 660, ETA_locked = false, speed_locked = false, speed = 10 }, "
                            "{ x = 6700, y = 0, ETA = 600, ETA_locked = true, speed_locked = true, speed = 10 }, ";
  auto t = mission_of(coalitions(side("blue", "ship", "{ groupId = 1, name = 'S', units = {}, route = { points = { " +
                                                         tight + " } } }")));
  EXPECT_EQ(checks(rp::_check_anchor_reachable(t)), (std::vector<std::string>{"wp_anchor_unreachable"}));
  // The same route passes the lock check, since it has locked times at both ends and a free
  // waypoint between them. Bad timing and bad locks are therefore reported by separate checks.
  EXPECT_TRUE(rp::_check_wp_lock_state(t).empty());
}

TEST(ReportChecks, DerivedSpeedEnvelope) {
  // The limit is read from the airframe data instead of being written here, so the test follows
  // the data if it changes. The assertion guards the dereference below.
  auto max = wendral::flight_common::airframe_max_kmh("F-16C_50");
  ASSERT_TRUE(max);
  auto run = [](const std::string& wps) {
    return rp::_check_derived_speed_envelope(mission_of(coalitions(side("blue", "plane", flight("A", 1, wps)))));
  };
  // The table gives km/h while waypoints store m/s, hence the division by 3.6; a limit of 1800
  // km/h would be 500 m/s.
  const double at = *max / 3.6;
  char buf[64];
  // Seventeen significant digits bring a double back unchanged through text. With fewer, the speed
  // meant to sit exactly on the limit could be read back slightly above it and be reported.
  std::snprintf(buf, sizeof buf, "%.17g", at);
  const std::string exact = std::string("{ speed_locked = false, speed = ") + buf + " }, ";
  // Half a metre per second is 1.8 km/h over the limit. The buffer is reused, which works because
  // the earlier text has already been copied into its string.
  std::snprintf(buf, sizeof buf, "%.17g", at + 0.5);
  const std::string over = std::string("{ speed_locked = false, speed = ") + buf + " }, ";
  const std::string locked = std::string("{ speed_locked = true, speed = 9999 }, ");
  const std::string unmarked = std::string("{ speed = 9999 }, ");
  // A speed equal to the limit is allowed. The two 9999 speeds are not reported because one is
  // locked and the other has no lock field, and an absent field does not count as unlocked.
  EXPECT_TRUE(run(exact + locked + unmarked).empty());
  // The locked point in front takes index 0, so the two findings must name waypoints 1 and 2. This
  // shows that the numbering follows the route and not the list of unlocked points.
  auto found = run(locked + over + over);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]["group_name"], "A");
  EXPECT_NE(found[0]["message"].get<std::string>().find("group \"A\" waypoint 1 has an unlocked speed"), std::string::npos);
  EXPECT_NE(found[1]["message"].get<std::string>().find("waypoint 2 "), std::string::npos);
  // The speed that was reported for the F-16C_50 passes for a type name with no such airframe, so
  // an unknown type gives no finding rather than an error or a borrowed limit.
  EXPECT_TRUE(rp::_check_derived_speed_envelope(mission_of(coalitions(
                  side("blue", "plane", flight("A", 1, over, "High", "NoSuchJet"))))).empty());
}

}  // namespace
