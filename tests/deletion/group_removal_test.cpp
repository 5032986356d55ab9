// The clean-up after a deletion and the save-time repair, on small hand-made missions and a small vocabulary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/open/references.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/mission/open/validate.h"
#include "wendral/routes/route_eta.h"
#include "wendral/triggers/tree_clear.h"
#include "wendral/mission/groups/farps.h"
#include "wendral/tools/groups/write.h"
#include "wendral/tools/groups/write_delete.h"
#include "wendral/triggers/ed_errors.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/triggers/trigger_section.h"
#include "wendral/tools/report/report.h"
#include "wendral/tools/report/shared_checks.h"
#include "../support/test_env.h"

namespace {

using namespace wendral::group_removal;
using json = nlohmann::ordered_json;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// The same directory serves two routes to the definitions: passed straight to definitions()
// through defs(), or put in DCS_INSTALL_PATH for code that is given no definitions as an argument.
const std::string VOCABULARY = std::string(WENDRAL_TEST_FIXTURES) + "/deletion-install";
// Hands out a reference, so the vocabulary fixture has to load before a test can use it. The case
// of no definitions is tested by passing nullptr to _fix, or by pointing DCS_INSTALL_PATH at a
// directory that does not exist, and not through this helper.
const wendral::ed_triggers::TriggerDefinitions& defs() { return *wendral::ed_triggers::definitions(VOCABULARY); }

// The body is the inside of a Lua table constructor, without its outer braces. It is parsed as the
// value of a global t, and the handle to that table is copied out in the same expression, before
// the parsed chunk goes. Lua allows a comma after the last field, so a body may end in ", " as
// GROUPS does.
TableRef table_of(const std::string& body) { return *kestrix::loads("t = { " + body + " }")->find("t")->if_table(); }

// Sets the mission table and nothing else. Bookkeeping and warehouses keep their defaults, so a
// test that needs a source mission, noted zones or clone records has to add them itself.
kestrix::Mission mission_of(const std::string& body) {
  kestrix::Mission m;
  m.mission = table_of(body);
  return m;
}

// The Lua text of a value, keys written bare and list indexes left out: {x=1,{y=2}}.
std::string compact(std::string s) {
  // Turns ["name"]= into name= for keys made of letters, digits and underscores; a key with
  // another character keeps its brackets and quotes. The second replacement drops numeric keys
  // altogether, so {[1]=5,[3]=12} and {[1]=5,[2]=12} come out alike: text from here shows the
  // order of a list but not a gap in its numbering, nor a table keyed by id.
  s = std::regex_replace(s, std::regex(R"(\[\"(\w+)\"\]=)"), "$1=");
  return std::regex_replace(s, std::regex(R"(\[\d+\]=)"), "");
}
// A null pointer prints as nil, so the result of find() can be passed in unchecked. Expected
// strings depend on the dump's details: keys sorted with capitals first (ETA, ETA_locked, action,
// alt) and a float told from an integer (1010.0 against 0).
std::string lua(const Value* v) { return v ? compact(kestrix::dumps(*v)) : "nil"; }
// Wraps the handle in a Value because dumps works on values; otherwise the text is built as in the
// overload above.
std::string lua(const TableRef& t) { return compact(kestrix::dumps(Value(t))); }

// Blue: vehicle group 7 'Tanks' (unit 70 at 1000, 2000); ship group 8 'Boat' (unit 80); a helicopter group 9
// 'Helo' whose waypoint 0 starts on unit 80 and whose waypoint 1 lands there by pad only.
const std::string GROUPS =
    "coalition = { blue = { country = { { id = 2, "
    "vehicle = { group = { { groupId = 7, name = 'Tanks', units = { { unitId = 70, x = 1000, y = 2000 } } } } }, "
    "ship = { group = { { groupId = 8, name = 'Boat', units = { { unitId = 80, x = 0, y = 0 } } } } }, "
    "helicopter = { group = { { groupId = 9, name = 'Helo', units = { { unitId = 90 } }, route = { points = { "
    "{ type = 'TakeOffParking', action = 'From Parking Area', linkUnit = 80, helipadId = 80, airdromeId = 4, x = 1 }, "
    "{ type = 'Land', action = 'Landing', linkUnit = 70, helipadId = 80 }, "
    "{ type = 'Turning Point', action = 'Turning Point', linkUnit = 70 } } } } } } } } } }, ";

// Every case deletes group 7 and unit 70 from a fresh mission in which both are still present:
// clean_triggers goes by the id sets it is given, not by what the mission lacks. The result is
// checked twice, in the report's counts and in the predicates that remain.
TEST(Deletion, CleanTriggersRemovesWhatNamesTheDeletedAsTheEditorDoes) {
  // The report is read by position: three counts, then the list of warning fragments, then an
  // optional fifth element for the renumbered flag. A case without the fifth element leaves that
  // flag unchecked.
  struct Case {
    const char* what;
    std::string trigrules;
    std::vector<std::string> left;  // each kept trigger's conditions and actions, as predicates
    json report;                    // conditions_removed, actions_removed, triggers_removed sizes, warning heads
  };
  // A and ACT name no object and so must survive; B names the deleted unit and GA the deleted
  // group. OR is a separator standing in the conditions list as an entry of its own, which is why
  // removing a neighbour can leave it at the end.
  const std::string A = "{ predicate = 'c_flag_is_true', flag = 1 }", OR = "{ predicate = 'or' }",
                    B = "{ predicate = 'c_unit_alive', unit = 70 }", ACT = "{ predicate = 'a_set_flag', flag = 2 }",
                    GA = "{ predicate = 'a_activate_group', group = 7 }";
  // Both lists are passed as the inside of a table, entries parted by commas. The comment lands
  // between single quotes, so it must not hold one.
  auto trig = [](const std::string& comment, const std::string& rules, const std::string& actions) {
    return "{ comment = '" + comment + "', predicate = 'triggerOnce', rules = { " + rules + " }, actions = { " +
           actions + " } }";
  };
  // Losing the last condition keeps a trigger, with a warning; losing the last action removes it.
  // The OR cases differ by what followed the OR: [A, OR, B] loses B and keeps [A, OR] with a
  // warning, [A, B, OR] ends as [A] without one, and [OR, B] has no real condition left, so the
  // trigger goes. Renumbered is true when a kept trigger stood after the removed one: with b
  // behind a, b moves from 1 to 0. For Lua, { [1] = 7, [2] = 3 } and { 7, 3 } are equal tables,
  // and an empty ai_task names no group.
  const std::vector<Case> cases = {
      {"the only condition names a deleted unit", trig("a", B, ACT), {"|a_set_flag"}, {1, 0, 0, {"has no conditions left"}}},
      {"the only action names the group, before a kept trigger", trig("a", A, GA) + ", " + trig("b", A, ACT),
       {"c_flag_is_true|a_set_flag"}, {0, 1, 1, json::array(), true}},
      {"the only action names the group, last", trig("b", A, ACT) + ", " + trig("a", A, GA),
       {"c_flag_is_true|a_set_flag"}, {0, 1, 1, json::array(), false}},
      {"[A, OR, B] keeps [A, OR]", trig("a", A + ", " + OR + ", " + B, ACT), {"c_flag_is_true,or|a_set_flag"},
       {1, 0, 0, {"now ends its conditions with OR"}}},
      {"[A, B, OR] keeps [A]", trig("a", A + ", " + B + ", " + OR, ACT), {"c_flag_is_true|a_set_flag"}, {1, 0, 0, json::array()}},
      {"[OR, B] leaves only OR: the trigger goes", trig("a", OR + ", " + B, ACT), {}, {1, 0, 1, json::array()}},
      {"a trigger naming nothing is untouched, even ending in OR", trig("a", A + ", " + OR, ""), {"c_flag_is_true,or|"},
       {0, 0, 0, json::array()}},
      {"a task reference as a map and as a list",
       trig("a", A, "{ predicate = 'a_ai_task', ai_task = { [1] = 7, [2] = 3 } }, { predicate = 'a_ai_task', "
                    "ai_task = { 7, 3 } }, { predicate = 'a_ai_task', ai_task = {} }, " + ACT),
       {"c_flag_is_true|a_ai_task,a_set_flag"}, {0, 2, 0, json::array()}},
      {"a group id under an untested field stays", trig("a", A, "{ predicate = 'a_set_flag', flag = 7, group = 7 }"),
       {"c_flag_is_true|a_set_flag"}, {0, 0, 0, json::array()}},
      {"a picture, sound or message to the deleted group goes, though the editor's save does not test its group",
       trig("a", A, "{ predicate = 'a_out_picture_g', group = 7, file = '' }, { predicate = 'a_out_sound_g', group = "
                    "7, file = '' }, { predicate = 'a_out_text_delay_g', group = 7, text = 'x' }, { predicate = "
                    "'a_mark_to_group', group = 7, zone = 1, text = 'x' }, " + ACT),
       {"c_flag_is_true|a_set_flag"}, {0, 4, 0, json::array()}},
      {"what a rule's earlier predicate left in it names nothing",
       trig("a", "{ predicate = 'c_flag_equals', flag = '1', value = 1, zone = 153, group = 7, airdromelist = 12 }",
            "{ predicate = 'a_do_script_file', file = '', unit = 70 }"),
       {"c_flag_equals|a_do_script_file"}, {0, 0, 0, json::array()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The text joins directly because GROUPS ends in a comma. The mission is rebuilt for each
    // case, since clean_triggers changes it in place.
    kestrix::Mission m = mission_of(GROUPS + "trigrules = { " + c.trigrules + " }");
    // Taken before the clean-up, while the triggers still stand at the positions the report has to
    // give. Taken afterwards, it would hold the shifted positions and lack the removed triggers.
    const IndexOf index = index_of_triggers(m);
    // The sets are the deleted group ids and unit ids. The map gives the last position of each
    // deleted unit, which is needed to turn a zone tied to that unit into one with a place of its
    // own; these cases have no zones, so here it has no effect.
    const json r = clean_triggers(m, {7}, {70}, {{70, {1000.0, 2000.0}}}, index, &defs());
    EXPECT_EQ(r["conditions_removed"].size(), c.report[0]);
    EXPECT_EQ(r["actions_removed"].size(), c.report[1]);
    EXPECT_EQ(r["triggers_removed"].size(), c.report[2]);
    // A fatal check, because the loop below indexes the returned warnings by the expected count.
    ASSERT_EQ(r["warnings"].size(), c.report[3].size());
    // Each warning is matched by a fragment, in order, so the rest of its wording may change
    // without touching these cases.
    for (std::size_t i = 0; i < c.report[3].size(); ++i)
      EXPECT_NE(r["warnings"][i].get<std::string>().find(c.report[3][i].get<std::string>()), std::string::npos);
    if (c.report.size() > 4) {
      EXPECT_EQ(r["renumbered"], c.report[4]);
    }
    // One string per remaining trigger, conditions before the bar and actions after it. A removed
    // trigger adds no entry, so an empty list means that none is left.
    std::vector<std::string> left;
    for (const TableRef& t : wendral::trigger_section::triggers(m)) {
      std::string s;
      for (const char* key : {"rules", "actions"}) {
        std::string part;
        for (const Value& v : kestrix::_lua_list(t->find(key)))
          part += (part.empty() ? "" : ",") + *v.table()->find("predicate")->if_text();
        // The bar comes before the actions even when there are no conditions, because the test is
        // on the key and not just on the text so far. A trigger with no conditions reads
        // "|a_set_flag", and one with no actions reads "c_flag_is_true,or|".
        s += (s.empty() && std::string(key) == "rules" ? "" : "|") + part;
      }
      left.push_back(s);
    }
    EXPECT_EQ(left, c.left);
  }
}

// Covers what the table of cases above leaves out: positions when the list has already changed,
// goals, and zones tied to a deleted unit.
TEST(Deletion, CleanTriggersReportsIndexesFromBeforeTheCallGoalsAndZones) {
  kestrix::Mission m = mission_of(
      GROUPS +
      "triggers = { zones = { { zoneId = 1, name = 'Tied', x = 10, y = -5, heading = 1.5, linkUnit = 70, verticies = { "
      "{ x = 1, y = 1 }, { x = 2, y = 2 } } }, { zoneId = 2, name = 'Other', x = 3, y = 3, linkUnit = 80 } } }, "
      "trigrules = { { comment = 'gone first', rules = {}, actions = { { predicate = 'a_set_flag' } } }, "
      "{ comment = 'x', rules = { { predicate = 'c_flag_is_true' } }, actions = { { predicate = 'a_activate_group', group = 7 } } } }, "
      "goals = { { side = 'RED', rules = { { predicate = 'c_group_dead', group = 7 } } }, "
      "{ side = 'BLUE', rules = { { predicate = 'c_flag_is_true' }, { predicate = 'or' }, { predicate = 'c_group_dead', group = 7 } } } }");
  // Taken while both triggers are in the list, so 'x' is known as trigger 1. The index has to
  // follow the trigger's table and not its place, since the next lines move that table to the
  // front and the report must still say 1.
  const IndexOf index = index_of_triggers(m);
  // An earlier step already took trigger 0 out: the report still says 1.
  Value* list = m.mission->find("trigrules");
  // Lua lists start at 1, so find(2) is the trigger with index 1. The handle is copied out before
  // clear(), which drops the list's own hold on the table.
  TableRef second = *list->table()->find(2)->if_table();
  list->table()->clear();
  // Puts the same table back at the head, so its index by position would now be 0.
  list->table()->set(1, Value(second));
  const json r = clean_triggers(m, {7}, {70}, {{70, {1000.0, 2000.0}}}, index, &defs());
  // The trigger goes because its one action named group 7. Its condition names no object and is
  // not listed as removed.
  EXPECT_EQ(r["triggers_removed"], json::parse(R"([{"trigger_index":1,"comment":"x"}])"));
  // Goals are counted within their side, so both entries say goal_index 0. The side has to be read
  // with the index to tell which goal is meant.
  EXPECT_EQ(r["goal_rules_removed"],
            json::parse(R"([{"goal_index":0,"side":"red","predicate":"c_group_dead"},{"goal_index":0,"side":"blue","predicate":"c_group_dead"}])"));
  // The red goal's only rule went: it stays, and can never score.
  ASSERT_EQ(r["warnings"].size(), 2u);
  // The red goal's warning is compared whole, since it tells the user which tools to use next.
  EXPECT_EQ(r["warnings"][0], "Goal 0 (red) has no rules left, so it can never score. Give it a rule with modify_goal "
                              "or remove it with delete_goal if that is not meant.");
  // The first 42 characters are the sentence up to and including "OR, ". The blue goal had [flag,
  // or, group dead] and is left with [flag, or].
  EXPECT_EQ(r["warnings"][1].get<std::string>().substr(0, 42), "Goal 0 (blue) now ends its rules with OR, ");
  // Both goals remain. A goal without rules is warned about and not removed, unlike a trigger
  // without actions.
  EXPECT_EQ(wendral::trigger_section::goals(m).size(), 2u);
  // Zone 2 hangs on unit 80, which was not deleted, so zone 1 is the one named.
  EXPECT_EQ(r["zones_unlinked"], json::parse(R"([{"zone_id":1,"name":"Tied"}])"));
  const TableRef tied = wendral::trigger_section::zones(m)[0];
  // While a zone is linked, its x and y are offsets from the unit. Unlinking adds the unit's last
  // position: 1000 + 10 = 1010 here, and 2000 - 5 = 1995 for y. Without the sum the zone would
  // jump to the map's origin.
  EXPECT_EQ(lua(tied->find("x")), "1010.0");
  EXPECT_EQ(lua(tied->find("y")), "1995.0");
  // The heading of 1.5 is reset to 0, and the offsets above are added as they stand, not turned by
  // it.
  EXPECT_EQ(lua(tied->find("heading")), "0");
  EXPECT_EQ(tied->find("linkUnit"), nullptr);
  // The corners are offsets from the unit as well and not from the zone's centre: (1, 1) becomes
  // (1001, 2001). Adding the zone's new place instead would give (1011, 1996).
  EXPECT_EQ(lua(tied->find("verticies")), "{{x=1001.0,y=2001.0},{x=1002.0,y=2002.0}}");
  // The other zone keeps its link, since its unit is still there.
  EXPECT_EQ(lua(wendral::trigger_section::zones(m)[1]->find("linkUnit")), "80");
}

// Follows one unlinking through both of its stages: the change to the live mission, then the scrub
// of the table being saved, which relies on what the first stage wrote into the bookkeeping.
TEST(Deletion, WaypointsLinkedToDeletedUnitsBecomeTurningPointsAndStaticsLoseTheirShip) {
  kestrix::Mission m = mission_of(GROUPS +
                                  "trigrules = {}");
  // The opened file stands static group 5 on ship unit 80, static group 6 on two points.
  m.bookkeeping.source_mission = table_of(
      "coalition = { blue = { country = { { static = { group = { { groupId = 5, route = { points = { { linkUnit = 80 } } } }, "
      "{ groupId = 6, route = { points = { { linkUnit = 80 }, { linkUnit = 80 } } } } } } } } } }");
  // A reference into the live mission's first country, so the static groups set below become part
  // of m itself.
  Table& country = *m.mission->find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)->table();
  // Group 5 has one route point, linked to unit 80. Group 6 has no route in the live table,
  // although the source gives it two linked points, and it is expected to stay as it is.
  country.set("static", Value(table_of("group = { { groupId = 5, name = 'Deck', linkOffset = true, route = { points = { { type = '', linkUnit = 80 } } }, "
                                       "units = { { unitId = 50 } } }, "
                                       "{ groupId = 6, name = 'Two', linkOffset = true, units = { { unitId = 60 } } } }")));
  // Unit 80 is still in the mission at this point; the ids passed in decide what is unlinked.
  const json r = unlink_waypoints(m, {80});
  // Waypoint 1 has linkUnit 70 but helipadId 80, so a match on the pad alone is enough. Waypoint 2
  // names neither field with 80 and is missing from the list.
  EXPECT_EQ(r["unlinked_waypoints"], json::parse(R"([{"group_id":9,"name":"Helo","waypoint_index":0,"was_type":"TakeOffParking"},
    {"group_id":9,"name":"Helo","waypoint_index":1,"was_type":"Land"}])"));
  // Group 6 is not reported, which agrees with the check further down that its linkOffset is still
  // true.
  EXPECT_EQ(r["statics_unlinked"], json::parse(R"([{"group_id":5,"name":"Deck"}])"));
  // This set carries the unlinking over to the save: scrub_saved is given a table in which nothing
  // else marks group 5 as unlinked.
  EXPECT_EQ(m.bookkeeping.unlinked_statics, IdSet{5});
  // The whole coalition is dumped once, and each check below looks for a fragment of it. The
  // fragments depend on the sorted keys that dumps writes.
  const std::string route = lua(m.mission->find("coalition"));
  // The take-off waypoint loses linkUnit, helipadId and airdromeId together and keeps its x. The
  // fragment runs from brace to brace, so a field left behind would break the match.
  EXPECT_NE(route.find("{action=\"Turning Point\",type=\"Turning Point\",x=1}"), std::string::npos) << route;
  // The landing waypoint also loses its linkUnit of 70, though that unit stays: once the pad is
  // gone, the whole tie is dropped.
  EXPECT_NE(route.find("{action=\"Turning Point\",type=\"Turning Point\"}"), std::string::npos) << route;
  // The waypoint linked to a unit that stays keeps its link.
  EXPECT_NE(route.find("{action=\"Turning Point\",linkUnit=70,type=\"Turning Point\"}"), std::string::npos) << route;
  // The offset flag is set to false and not erased, and the route point stays with its link taken
  // out.
  EXPECT_NE(route.find("groupId=5,linkOffset=false,name=\"Deck\",route={points={{type=\"\"}}}"), std::string::npos);
  // Group 6 keeps its flag, so its offsets must survive the save as well.
  EXPECT_NE(route.find("groupId=6,linkOffset=true"), std::string::npos);

  // The save then drops the unlinked static's offsets and every link to a removed unit.
  note_removed_units(m, {80, 9});
  // A table of its own in the shape of the one being written. scrub_saved edits this one and takes
  // the removed ids and unlinked statics from m.
  TableRef saved = table_of(
      "coalition = { blue = { country = { { static = { group = { { groupId = 5, units = { { unitId = 50, offsets = { x = 1 } } } }, "
      "{ groupId = 6, units = { { unitId = 60, offsets = { x = 2 }, linksSources = { [1] = 5, [2] = 9, [3] = 12 }, "
      "linksConsumers = { 7 } } } } } }, vehicle = { group = { { groupId = 1, units = { { unitId = 4, linksConsumers = { 9 }, "
      "linksSources = { 5, 6 } } } } } } } } } }");
  scrub_saved(m, *saved);
  const std::string out = lua(saved);
  // Unit 50 belongs to the unlinked static, so its offsets go and just its id is left.
  EXPECT_NE(out.find("{unitId=50}"), std::string::npos) << out;
  // Unit 9 was noted as removed, so sources 5, 9, 12 become 5, 12. Consumer 7 and the offsets
  // stay, because group 6 was never unlinked.
  EXPECT_NE(out.find("{linksConsumers={7},linksSources={5,12},offsets={x=2},unitId=60}"), std::string::npos) << out;
  // When the last entry of a link list goes, the empty list itself stays in the file. The other
  // list names no removed unit and is unchanged.
  EXPECT_NE(out.find("{linksConsumers={},linksSources={5,6},unitId=4}"), std::string::npos) << out;
}

// These links are read from the source mission, while the live mission decides which of their
// owners still count.
TEST(Deletion, FileUnitLinksNameTheLiveUnitsLinkedToADeletedOne) {
  kestrix::Mission m = mission_of(GROUPS);
  // Without a source mission the answer is an empty array, so a caller can loop over it without a
  // check.
  EXPECT_EQ(file_unit_links(m, {80}), json::array());  // a mission not opened from a file
  // The file: unit 70 takes 80 as a source, helicopter 90 as a consumer; 80 itself (deleted) and 33 (not in the
  // mission any more) name it too.
  m.bookkeeping.source_mission = table_of(
      "coalition = { blue = { country = { { helicopter = { group = { { groupId = 9, units = { { unitId = 90, linksConsumers = { 80 } } } } } }, "
      "vehicle = { group = { { groupId = 7, units = { { unitId = 70, linksSources = { [1] = 5, [2] = 80 }, linksConsumers = { 6 } }, "
      "{ unitId = 33, linksSources = { 80 } } } } } }, ship = { group = { { groupId = 8, units = { { unitId = 80, linksSources = { 70 } } } } } } } } } }");
  // Takes the ship group out of the live mission, as a deletion would. Unit 80 then exists in the
  // source alone, as unit 33 does, and neither may be named as an owner of a link.
  Table& ships = *m.mission->find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)->table();
  ships.erase("ship");
  // Each entry names the field that held the link. The comparison includes the order: unit 70
  // comes before 90, although the source text lists the helicopter first.
  EXPECT_EQ(file_unit_links(m, {80}), json::parse(R"([{"unit_id":70,"field":"linksSources"},{"unit_id":90,"field":"linksConsumers"}])"));
}

// Two steps in the order a deletion needs them: first the references that can be taken out of
// tasks are removed, then the ones that remain are put into sentences for the user.
TEST(Deletion, TasksLoseDeletedUnitsAndWhatStaysIsNamed) {
  kestrix::Mission m = mission_of(
      "coalition = { blue = { country = { { plane = { group = { { groupId = 3, name = \"O'Hare\", units = { { unitId = 30 } }, "
      "route = { points = { { task = { params = { tasks = { "
      "{ id = 'WrappedAction', number = 1, params = { action = { id = 'ActivateBeacon', params = { unitId = 80 } } } }, "
      "{ id = 'CargoTransportationPlane', number = 2, params = { unitId = 80, groupId = 8, x = 1 } }, "
      "{ id = 'WrappedAction', number = 3, params = { action = { id = 'ActivateICLS', params = { unitId = 80 } } } }, "
      "{ id = 'Escort', number = 4, params = { groupId = 8 } }, "
      "{ id = 'ControlledTask', number = 5, params = { task = { id = 'AttackUnit', params = { unitId = 80 } } } }, "
      "{ id = 'ControlledTask', number = 6, params = { task = { id = 'WrappedAction', params = { action = { id = "
      "'ActivateBeacon', params = { unitId = 80 } } } } } } } } } } } }, "
      "tasks = { { id = 'AttackGroup', number = 1, params = { groupId = 8 } } } } } } } } } }");
  // A beacon or ICLS action that names the unit is removed whole, while the cargo task loses just
  // its unitId. Tasks wrapped in a ControlledTask are left alone, and so is the Escort, which
  // names a group and not a unit.
  const json changed = remove_units_from_tasks(*m.mission, {80});
  EXPECT_EQ(changed, json::parse(R"([{"group":"O'Hare","where":"waypoint 0","task":"ActivateBeacon","field":"removed"},
    {"group":"O'Hare","where":"waypoint 0","task":"CargoTransportationPlane","field":"unitId"},
    {"group":"O'Hare","where":"waypoint 0","task":"ActivateICLS","field":"removed"}])"));
  // Gives one list for the waypoint's tasks and one for the group's triggered actions.
  const std::vector<TaskList> lists = _task_lists(*m.mission);
  // A fatal check, since the next lines index the result.
  ASSERT_EQ(lists.size(), 2u);
  std::string numbers;
  // A named local, because _lua_list takes the address of a Value and a temporary has none to
  // give.
  const Value first(lists[0].list);
  for (const Value& t : kestrix::_lua_list(&first))
    numbers += lua(t.table()->find("id")) + lua(t.table()->find("number")) + " ";
  // Tasks 1 and 3 were removed, so the remaining 2, 4, 5 and 6 are numbered 1 to 4. Without this
  // the numbers would no longer match the places in the list.
  EXPECT_EQ(numbers, "\"CargoTransportationPlane\"1 \"Escort\"2 \"ControlledTask\"3 \"ControlledTask\"4 ");
  // The map supplies the deleted group's name, which the user knows better than its id; a unit is
  // given by its id. The wrapped AttackUnit is found inside its ControlledTask, whereas the
  // wrapped beacon action and the cargo task give no sentence.
  EXPECT_EQ(references_left(*m.mission, {8}, {80}, {{8, "Boat"}}),
            (std::vector<std::string>{
                "\"O'Hare\" waypoint 0: its Escort task still names the deleted group 'Boat' (id 8). The Mission "
                "Editor leaves it too; change or remove the task.",
                "\"O'Hare\" waypoint 0: its AttackUnit task still names the deleted unit 80. The Mission Editor "
                "leaves it too; change or remove the task.",
                "\"O'Hare\" triggered actions: its AttackGroup task still names the deleted group 'Boat' (id 8). The "
                "Mission Editor leaves it too; change or remove the task."}));
}

// Everything here names an object the mission never had, so no deletion is involved: dangling
// works from the mission alone.
TEST(Deletion, DanglingReferencesNameWaypointsTasksZonesInThatOrder) {
  kestrix::Mission m = mission_of(
      "coalition = { blue = { country = { { helicopter = { group = { { groupId = 3, name = 'Helo', units = { { unitId = 30 } }, "
      "route = { points = { { linkUnit = 99, helipadId = 98 }, { linkUnit = 30 }, { task = { params = { tasks = { "
      "{ id = 'Escort', params = { groupId = 44 } }, "
      "{ id = 'ControlledTask', params = { task = { id = 'AttackGroup', params = { groupId = 45 } } } }, "
      "{ id = 'Embarking', params = { groupsForEmbarking = { 46, 47 }, distribution = { [30] = { 48 } } } }, "
      "{ id = 'WrappedAction', params = { action = { id = 'ActivateICLS', params = { unitId = 49 } } } }, "
      "{ id = 'WrappedAction', params = { action = { id = 'Script', params = { unitId = 49 } } } } } } } } } }, "
      "tasks = { { id = 'AttackUnit', params = { unitId = 50 } } } } } } } } } }, "
      "triggers = { zones = { { zoneId = 1, name = 'Z', linkUnit = 51 }, { zoneId = 2, name = 'Y', linkUnit = 30 } } }");
  // Waypoint 0 has a bad linkUnit and a bad helipadId but gets one sentence, naming the link.
  // Waypoint 1 is linked to unit 30, which exists. For Embarking, both the groupsForEmbarking list
  // and the groups inside distribution are read; the distribution key 30 is a unit that exists.
  // The unitId under the Script action is not reported, since that action does not use the field
  // as a reference.
  const std::vector<std::string> w = wendral::references::dangling(m);
  const std::vector<std::string> want = {
      "'Helo' waypoint 0 is linked to unit 99, which is not in the mission. Give it a place with modify_waypoint, or make it a Turning Point.",
      "'Helo' waypoint 2: its Escort task names group 44, which is not in the mission.",
      "'Helo' waypoint 2: its AttackGroup task names group 45, which is not in the mission.",
      "'Helo' waypoint 2: its Embarking task names group 46, which is not in the mission.",
      "'Helo' waypoint 2: its Embarking task names group 47, which is not in the mission.",
      "'Helo' waypoint 2: its Embarking task names group 48, which is not in the mission.",
      "'Helo' waypoint 2: its ActivateICLS task names unit 49, which is not in the mission.",
      "'Helo' triggered actions: its AttackUnit task names unit 50, which is not in the mission.",
      "Trigger zone 'Z' is attached to unit 51, which is not in the mission."};
  // Comparing the whole list fixes the order and also shows that the existing unit 30 and the
  // Script action add no sentence.
  EXPECT_EQ(w, want);
}

// With the game's trigger definitions readable, a rule the save removes for naming what the mission lacks is an
// error of validate in the save's own sentence and of the report in its record; what else the save removes is a
// warning of both, in one sentence.
TEST(Deletion, ValidateNamesARuleTheSaveRemovesAsTheErrorTheReportHolds) {
  test_support::ScopedEnv env;
  // validate_mission and compute_findings are given no definitions here, unlike clean_triggers, so
  // the vocabulary has to be in place through the environment before they are called.
  env.set("DCS_INSTALL_PATH", VOCABULARY);
  // One trigger with both kinds of fault: a defined condition naming unit 555, which does not
  // exist, and an action the vocabulary does not define. The valid a_set_flag keeps the trigger
  // from losing its last action.
  kestrix::Mission m = mission_of(
      GROUPS + "trigrules = { { comment = 'bad cond', rules = { { predicate = 'c_unit_alive', unit = 555 } }, actions "
               "= { { predicate = 'a_nowhere' }, { predicate = 'a_set_flag' } } } }");
  // Text from before the call, compared right after it: validating describes what a save would
  // remove and must not remove it.
  const std::string before = lua(m.mission);
  const json v = wendral::validate_mission(m, wendral::tools::report::shared_checks());
  EXPECT_EQ(lua(m.mission), before);
  // The whole error list is compared, so the undefined action must not show up among the errors.
  // The braces around the one string make it an array of one.
  EXPECT_EQ(v["errors"], json({"Trigger 0 ('bad cond'): its c_unit_alive condition names a group or unit that is not "
                               "in the mission. The Mission Editor removes it when it saves the file."}));
  // Kept in a variable because validate's warning and the report's message have to be the same
  // sentence, word for word.
  const std::string undefined = "Trigger 0 ('bad cond'): its a_nowhere action is not one this DCS's Mission Editor "
                                "defines. The Mission Editor removes it when it saves the file.";
  // Searched for and not compared as a list, since validate may have other warnings about this
  // small mission.
  EXPECT_NE(std::find(v["warnings"].begin(), v["warnings"].end(), json(undefined)), v["warnings"].end()) << v.dump(1);
  // Filtered to the two checks that concern save-time removal, so other findings on the mission do
  // not disturb the comparison.
  std::vector<std::pair<std::string, std::string>> reported;
  for (const json& i : wendral::tools::report::compute_findings(m).issues)
    if (i["check"] == "trigger_condition_ref" || i["check"] == "trigger_save_removal")
      reported.emplace_back(i["severity"], i["message"]);
  // The missing unit is an error that the report puts in its own words, with the id. The undefined
  // action is a warning that shares validate's sentence.
  EXPECT_EQ(reported, (std::vector<std::pair<std::string, std::string>>{
                          {"error", "trigger 0 ('bad cond'): condition 'c_unit_alive' references unit 555 (MISSING)"},
                          {"warning", undefined}}));
}

// The same faults pass through the warnings, the dry run and the real repair, which must agree.
// The calls run in that order because the last one changes the mission.
TEST(Deletion, SaveRepairListsSixKindsAndTheDryRunAgreesAndChangesNothing) {
  // Trigger 0 has no actions, 1 ends in OR, 2 names missing unit 555, 3 has an undefined action,
  // and 4 asks for triggered action 1 of group 7, which has none. The red goal is empty, and the
  // blue one names missing group 404 before an OR. The text is kept in a variable because a second
  // mission is built from it at the end.
  const std::string body =
      GROUPS +
      "trigrules = { "
      "{ comment = 'no actions', rules = { { predicate = 'c_flag_is_true' } }, actions = {} }, "
      "{ comment = 'trailing', rules = { { predicate = 'c_flag_is_true' }, { predicate = 'or' } }, actions = { { predicate = 'a_set_flag' } } }, "
      "{ comment = 'bad cond', rules = { { predicate = 'c_unit_alive', unit = 555 } }, actions = { { predicate = 'a_set_flag' } } }, "
      "{ comment = \"it's\", rules = { { predicate = 'c_flag_is_true' } }, actions = { { predicate = 'a_nowhere' }, { predicate = 'a_set_flag' } } }, "
      "{ comment = '', rules = { { predicate = 'c_group_dead', group = 7 } }, actions = { { predicate = 'a_ai_task', ai_task = { 7, 1 } } } } }, "
      "goals = { { side = 'RED', rules = {} }, { side = 'BLUE', rules = { { predicate = 'c_group_dead', group = 404 }, { predicate = 'or' } } } }";
  kestrix::Mission m = mission_of(body);
  // Serves both missions built from this body: here it shows that the warnings change nothing, and
  // at the end that a repair without definitions changes nothing either.
  const std::string before = lua(m.mission);
  // Trigger 1's trailing OR is missing from these sentences although the repair below lists it;
  // the goal's trailing OR is present. Trigger 4 gets two sentences, one for its action and one
  // for the trigger that this leaves empty.
  const std::vector<std::string> warnings = save_removal_warnings(m, &defs());
  EXPECT_EQ(lua(m.mission), before);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "Trigger 0 ('no actions') has no actions, so the Mission Editor removes the trigger when it saves the file.",
                          "Trigger 2 ('bad cond'): its c_unit_alive condition names a group or unit that is not in the mission. "
                          "The Mission Editor removes it when it saves the file.",
                          "Trigger 3 (\"it's\"): its a_nowhere action is not one this DCS's Mission Editor defines. The "
                          "Mission Editor removes it when it saves the file.",
                          "Trigger 4 (''): its a_ai_task action names a triggered action its group does not have. The "
                          "Mission Editor removes it when it saves the file.",
                          "Trigger 4 ('') is left with no actions by those removals, so the Mission Editor removes the "
                          "trigger when it saves the file.",
                          "Goal 0 (blue) ends its rules with OR, which is not valid Lua; the next save_miz removes that "
                          "OR, as the Mission Editor's save removes it.",
                          "Goal 0 (blue): its c_group_dead rule names a group or unit that is not in the mission. The "
                          "Mission Editor removes it when it saves the file."}));
  // No notes and no applying: this run must come before the real one, which would leave it nothing
  // to find.
  const Fix dry = _fix(m, nullptr, false, &defs());
  std::vector<std::string> notes;
  // The same call with notes and with the changes applied to m.
  const Fix wet = _fix(m, &notes, true, &defs());
  // Equal entries mean that the indexes in them do not depend on whether earlier removals were
  // really carried out.
  EXPECT_EQ(dry.entries, wet.entries);
  std::vector<std::string> whats;
  // Goal entries have no trigger_index, so they print as -1 and all kinds fit one list of strings.
  for (const json& e : wet.entries) whats.push_back(e["what"].get<std::string>() + " " + e.value("trigger_index", json(-1)).dump());
  // The indexes are those from before the repair: the trailing OR is reported at 1 although
  // trigger 0 is already gone. Trigger 4 appears twice, first for its one action and then for
  // itself.
  EXPECT_EQ(whats, (std::vector<std::string>{"trigger_removed 0", "trigger_trailing_or_removed 1",
                                             "trigger_condition_removed 2", "trigger_action_removed 3",
                                             "trigger_action_removed 4", "trigger_removed 4",
                                             "goal_trailing_or_removed -1", "goal_rule_removed -1"}));
  EXPECT_EQ(wet.entries[0]["message"],
            "Trigger 0 ('no actions') had no actions and was removed, as the Mission Editor removes it. Later triggers' "
            "indexes moved down.");
  // Trigger 2 lost its one condition and stays, now firing without one, so it earns a note beside
  // its entry.
  ASSERT_EQ(notes.size(), 1u);
  // The first 50 characters run up to and including "so "; the advice after that is left free.
  EXPECT_EQ(notes[0].substr(0, 50), "Trigger 2 ('bad cond') has no conditions left, so ");
  // Five triggers less numbers 0 and 4.
  EXPECT_EQ(wendral::trigger_section::triggers(m).size(), 3u);
  // The old trigger 1 now stands first, and its trailing OR is gone.
  EXPECT_EQ(lua(wendral::trigger_section::triggers(m)[0]->find("rules")), "{{predicate=\"c_flag_is_true\"}}");
  // The repaired mission has nothing left to repair.
  EXPECT_TRUE(_fix(m, nullptr, false, &defs()).entries.empty());
  // Without definitions nothing is repaired.
  kestrix::Mission untouched = mission_of(body);
  // With no definitions the repair cannot tell a known predicate from an unknown one, so it must
  // report nothing and, although applying is on, change nothing.
  EXPECT_TRUE(_fix(untouched, nullptr, true, nullptr).entries.empty());
  EXPECT_EQ(lua(untouched.mission), before);
}

// A zone counts as the group's when two things agree: its name or a note ties it to the group, and
// a trees-only action of the shared "Tree clearing" trigger clears it. Either one alone leaves the
// zone where it is.
TEST(Deletion, TreeClearZoneGoesWithItsActionOnly) {
  // The group 'SAM' (id 9) read from the file; `noted`: group id to zone id, as the tools note the zones they make.
  struct Case {
    const char* what;
    // Both are the inside of a Lua table. The zone and trigger texts are set apart so that a case
    // can name a zone no action clears, or clear a zone that is not listed.
    std::string zones, trigrules;
    // Pairs of group id and zone id. Group 9 is the one being deleted; another id, such as 10,
    // makes the zone someone else's.
    std::vector<std::pair<std::int64_t, std::int64_t>> noted;
    // Null where no zone is expected to go; trigger_index is the place from before the removal.
    json record;
    // True when a removed trigger had another behind it, whose index then moves down by one.
    bool renumbered;
    // Counts after the call, which also show that at most one zone was taken.
    std::size_t triggers_left, zones_left;
  };
  // Opens the actions table and leaves it open, so that a case can append its clear actions and
  // close both braces itself.
  const std::string shared = "comment = 'Tree clearing', predicate = 'triggerStart', rules = {}, actions = { ";
  // A mask of 1 is the trees-only action; the case that passes 0 is the one for a zone that clears
  // more than trees. The trailing comma lets several actions be joined.
  const auto clears = [](int zone, int mask = 1) {
    return "{ predicate = 'a_remove_scene_objects', zone = " + std::to_string(zone) +
           ", objects_mask = " + std::to_string(mask) + " }, ";
  };
  // In the first case both zones fit the name, and the one listed first among the zones is taken
  // although its action comes second. A note outranks the name: with { 9, 4 } zone 4 goes and zone
  // 3 stays. The name must be treeclear_SAM exactly or that plus # and a number, so
  // treeclear_SAM2, treeclear_SA and treeclear_SAM#B all stay.
  const std::vector<Case> cases = {
      {"shared with another site", "{ zoneId = 3, name = 'treeclear_SAM#2' }, { zoneId = 4, name = 'treeclear_SAM' }",
       "{ " + shared + clears(4) + clears(3) + "} }", {},
       json::parse(R"({"zone_id":3,"zone_name":"treeclear_SAM#2","trigger_index":0,"trigger_removed":false})"), false, 1, 1},
      {"the only action of a trigger before another", "{ zoneId = 3, name = 'treeclear_SAM' }",
       "{ " + shared + clears(3) + "} }, { predicate = 'triggerOnce', actions = {} }", {},
       json::parse(R"({"zone_id":3,"zone_name":"treeclear_SAM","trigger_index":0,"trigger_removed":true})"), true, 1, 0},
      // A zone that no trees-only action of the "Tree clearing" trigger holds is not the group's: it stays.
      {"a trigger with another kind of action is not touched, nor its zone", "{ zoneId = 3, name = 'treeclear_SAM' }",
       "{ " + shared + clears(3) + "{ predicate = 'a_set_flag' } } }", {}, nullptr, false, 1, 1},
      {"the user's zone of that name, cleared by a trigger of its own, stays",
       "{ zoneId = 3, name = 'treeclear_SAM' }, { zoneId = 4, name = 'treeclear_SAM#2' }",
       "{ comment = 'clear_trees_only_treeclear_SAM', predicate = 'triggerStart', rules = {}, actions = { " + clears(3) +
           "} }, { " + shared + clears(4) + "} }",
       {}, json::parse(R"({"zone_id":4,"zone_name":"treeclear_SAM#2","trigger_index":1,"trigger_removed":true})"),
       false, 1, 1},
      {"a zone that clears more than trees is not the group's", "{ zoneId = 3, name = 'treeclear_SAM' }",
       "{ " + shared + clears(3, 0) + "} }", {}, nullptr, false, 1, 1},
      {"a zone another group noted is passed over",
       "{ zoneId = 3, name = 'treeclear_SAM' }, { zoneId = 4, name = 'treeclear_SAM#2' }",
       "{ " + shared + clears(3) + clears(4) + "} }", {{10, 3}},
       json::parse(R"({"zone_id":4,"zone_name":"treeclear_SAM#2","trigger_index":0,"trigger_removed":false})"), false, 1, 1},
      {"the zone noted for the group, before any of its name",
       "{ zoneId = 3, name = 'treeclear_SAM' }, { zoneId = 4, name = 'treeclear_SAM#2' }",
       "{ " + shared + clears(3) + clears(4) + "} }", {{9, 4}},
       json::parse(R"({"zone_id":4,"zone_name":"treeclear_SAM#2","trigger_index":0,"trigger_removed":false})"), false, 1, 1},
      {"a noted zone the trigger no longer clears stays", "{ zoneId = 4, name = 'treeclear_SAM#2' }",
       "{ " + shared + clears(5) + "} }", {{9, 4}}, nullptr, false, 1, 1},
      {"another group's zones", "{ zoneId = 3, name = 'treeclear_SAM2' }, { zoneId = 4, name = 'treeclear_SA' }, "
       "{ zoneId = 5, name = 'treeclear_SAM#B' }",
       "{ " + shared + clears(3) + clears(4) + clears(5) + "} }", {}, nullptr, false, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kestrix::Mission m = mission_of("triggers = { zones = { " + c.zones + " } }, trigrules = { " + c.trigrules + " }");
    // Written before the removal, which reads the notes to prefer the group's own zone and to pass
    // over one that belongs to another group.
    for (const auto& [group, zone] : c.noted) wendral::tree_clear::note_tree_clear_zone(m, group, zone);
    // The group stands outside the mission: the removal gets its id and name from this table and
    // does not need to find it among the mission's groups.
    const TableRef group = table_of("groupId = 9, name = 'SAM'");
    const auto [record, renumbered] = wendral::tree_clear::_remove_tree_clear_for(m, *group);
    // For the cases with no match this compares null with null, so an empty object would fail.
    EXPECT_EQ(record, c.record);
    EXPECT_EQ(renumbered, c.renumbered);
    EXPECT_EQ(wendral::trigger_section::triggers(m).size(), c.triggers_left);
    EXPECT_EQ(wendral::trigger_section::zones(m).size(), c.zones_left);
  }
}

}  // namespace

namespace {

// A carrier 'Boat' (group 8, unit 80 at 500, 600) with a static on its deck, a flight starting from it and
// escorting it, a zone on it, a trigger naming it, its tree-clear zone, its warehouse and a clone record.
const std::string CARRIER =
    "coalition = { blue = { country = { { id = 2, "
    "plane = { group = { { groupId = 3, name = 'Hornet', units = { { unitId = 30, x = 500, y = 600 } }, route = { points = { "
    "{ type = 'TakeOffParking', action = 'From Parking Area', linkUnit = 80, helipadId = 80 }, "
    "{ type = 'Turning Point', action = 'Turning Point', task = { params = { tasks = { "
    "{ id = 'Escort', number = 1, params = { groupId = 8 } }, "
    "{ id = 'WrappedAction', number = 2, params = { action = { id = 'ActivateICLS', params = { unitId = 80 } } } }, "
    "{ id = 'WrappedAction', number = 3, params = { action = { id = 'Option' } } } } } } } } } } } }, "
    "ship = { group = { { groupId = 8, name = 'Boat', units = { { unitId = 80, x = 500, y = 600 } } } } }, "
    "static = { group = { { groupId = 5, name = 'Deck', linkOffset = true, route = { points = { { linkUnit = 80 } } }, "
    "units = { { unitId = 50, offsets = { x = 1 } } } } } } } } } }, "
    "triggers = { zones = { { zoneId = 1, name = 'Deckzone', x = 1, y = 2, linkUnit = 80 }, "
    "{ zoneId = 2, name = 'treeclear_Boat', x = 0, y = 0 } } }, "
    "trigrules = { { comment = 'Tree clearing', predicate = 'triggerStart', rules = {}, actions = { "
    "{ predicate = 'a_remove_scene_objects', zone = 2, objects_mask = 1 } } }, "
    "{ comment = 'go', predicate = 'triggerOnce', rules = { { predicate = 'c_flag_is_true', flag = 1 } }, "
    "actions = { { predicate = 'a_activate_group', group = 8 } } }, "
    "{ comment = 'kept', predicate = 'triggerOnce', rules = { { predicate = 'c_unit_alive', unit = 30 } }, "
    "actions = { { predicate = 'a_set_flag', flag = 2 } } } }";

// A session of its own holding the mission table `body`.
wendral::Session session_of(const std::string& body) {
  // The id is the one the tests give as session_id in the tool's arguments. The dirty flag is left
  // at its default, which the refused deletion relies on when it expects false.
  wendral::Session s;
  s.session_id = "s";
  s.mission = std::make_shared<kestrix::Mission>();
  s.mission->mission = table_of(body);
  return s;
}

wendral::Session carrier_session() {
  wendral::Session s = session_of(CARRIER);
  // Parsed a second time and not shared, so that changes to the live mission cannot reach the
  // source it is compared with.
  s.mission->bookkeeping.source_mission = table_of(CARRIER);
  // Unit 80 has a warehouse of its own and supplies that of unit 50. The airport with Id 80 is
  // there because airports and warehouses are numbered apart: it must not be taken for the ship.
  s.mission->warehouses = table_of("warehouses = { [80] = { suppliers = {} }, [50] = { suppliers = { { type = 'warehouses', Id = 80 }, "
                                   "{ type = 'airports', Id = 80 } } } }, airports = {}");
  // Group 8 is a clone in the first record and a source in the second. Deleting it drops the
  // record in which it is the clone and keeps the other.
  s.mission->bookkeeping.clones = json::array({{{"source", 3}, {"clone", 8}}, {{"source", 8}, {"clone", 9}}});
  return s;
}

}  // namespace

// One deletion that reaches every kind of reference in CARRIER, with the reply compared whole, so
// a new or missing field in it fails the test.
TEST(DeleteGroup, ACarrierTakesItsLinksTasksZonesAndTriggersWithIt) {
  wendral::model_rules::install();
  wendral::trigger_section::install();
  install();
  ::setenv("DCS_INSTALL_PATH", VOCABULARY.c_str(), 1);
  // Unit 80 and group 8 differ in number, so a mix-up of unit and group ids would show in the
  // reply.
  wendral::Session s = carrier_session();
  const json r = wendral::tools::write::delete_group(s, {{"session_id", "s"}, {"group_id", 8}});
  // The trigger 'go' is reported at 1 although the tree-clearing trigger at 0 is removed too:
  // indexes are those from before the call. One supplier link goes, the one of type warehouses.
  // The Escort stays and is named in references_left, while the ICLS action, which names the unit,
  // is taken out. The flight's one aircraft started on the deck, so its waypoint 0 becomes an air
  // start.
  EXPECT_EQ(r, json::parse(R"({"deleted_group_id":8,"name":"Boat",
    "tree_clear":{"zone_id":2,"zone_name":"treeclear_Boat","trigger_index":0,"trigger_removed":true},
    "renumbered":true,
    "warehouse":{"warehouses_removed":[80],"supplier_links_removed":1,"dynamic_templates_unlinked":0},
    "removed_with_farp":[],
    "unlinked_waypoints":[{"group_id":3,"name":"Hornet","waypoint_index":0,"was_type":"TakeOffParking"}],
    "statics_unlinked":[{"group_id":5,"name":"Deck"}],"retimed":{"count":0,"largest_change_s":0.0,"points":[]},
    "tasks_changed":[{"group":"Hornet","where":"waypoint 1","task":"ActivateICLS","field":"removed"}],
    "triggers_changed":{"conditions_removed":[],"actions_removed":[{"trigger_index":1,"comment":"go","predicate":"a_activate_group"}],
                        "triggers_removed":[{"trigger_index":1,"comment":"go"}]},
    "goal_rules_removed":[],
    "zones_unlinked":[{"zone_id":1,"name":"Deckzone"}],
    "unit_links_removed":[],
    "references_left":["'Hornet' waypoint 1: its Escort task still names the deleted group 'Boat' (id 8). The Mission Editor leaves it too; change or remove the task."],
    "warnings":["'Hornet' started on the deck of 'Boat', which was deleted, so its waypoint 0 is now a Turning Point where it stood, with the Mission Editor's values for a waypoint in the air: 2000 m BARO at 500 km/h; its 1 aircraft was put there as a flight starting in the air is placed, its stand cleared. To start it on another ship or FARP, or at an airfield, use modify_waypoint on waypoint 0 with type 'TakeOffParking' and pad_group_id or airdrome_id."]})"));
  EXPECT_TRUE(s.dirty);
  // The group's own clone record is gone; the record of what was cloned from it stays, even though
  // the source no longer exists.
  EXPECT_EQ(s.mission->bookkeeping.clones, json::parse(R"([{"source":8,"clone":9}])"));
  const std::vector<TableRef> triggers = wendral::trigger_section::triggers(*s.mission);
  // The tree-clearing trigger lost its one action and so did 'go', which leaves the third.
  ASSERT_EQ(triggers.size(), 1u);
  EXPECT_EQ(lua(triggers[0]->find("comment")), "\"kept\"");
  // The saved table names unit 80 nowhere, and the deck static has no offsets.
  const std::string saved = lua(wendral::model_rules::mission_table(*s.mission));
  ::unsetenv("DCS_INSTALL_PATH");
  // Searches values and not keys, because compact strips numeric keys. The Escort's groupId of 8
  // does not match, as no 0 follows it.
  EXPECT_EQ(saved.find("=80"), std::string::npos) << saved;
  // The live deletion marks the static as unlinked; its offsets must then be missing from the
  // table handed to the save.
  EXPECT_EQ(saved.find("offsets"), std::string::npos) << saved;
  // The flag has to be written as false and not merely left out.
  EXPECT_NE(saved.find("linkOffset=false"), std::string::npos);
}

// Unit ids that meet group ids: group 'One' (1) holds unit 2 and group 'Two' (2) unit 1. Deleting 'Two' removes the
// rules naming group 2 or unit 1, each field read as the kind of object it names; a rule naming unit 2 or group 1
// is the other group's and stays.
TEST(DeleteGroup, UnitIdsThatMeetGroupIdsAreReadByTheirFieldsKind) {
  // The installs and the environment are set once, ahead of the loop, because they hold for the
  // process and not for one session.
  wendral::model_rules::install();
  wendral::trigger_section::install();
  install();
  // Each case puts one rule beside a harmless one and asks whether it goes.
  struct Case {
    const char* what;
    std::string rule;  // a condition where `condition`, else an action beside a kept a_set_flag
    // Picks the list the rule is placed in, and with it the report field and the list that are
    // checked afterwards.
    bool condition;
    bool removed;
  };
  // The ids are crossed on purpose. Deleting group 2 also deletes unit 1, so "unit = 2" carries
  // the deleted group's number yet means group 1's unit and must stay, while "unit = 1" carries
  // the surviving group's number and must go. Comparing numbers without their kind would get both
  // wrong.
  const Case cases[] = {
      {"an emission-off action of unit 2, group 1's", "{ predicate = 'a_unit_emission_off', unit = 2 }", false, false},
      {"an emission-off action of unit 1, the deleted", "{ predicate = 'a_unit_emission_off', unit = 1 }", false, true},
      {"an activation of group 1", "{ predicate = 'a_activate_group', group = 1 }", false, false},
      {"an activation of group 2, the deleted", "{ predicate = 'a_activate_group', group = 2 }", false, true},
      {"unit 2 alive", "{ predicate = 'c_unit_alive', unit = 2 }", true, false},
      {"unit 1 alive", "{ predicate = 'c_unit_alive', unit = 1 }", true, true},
      {"group 1 alive", "{ predicate = 'c_group_alive', group = 1 }", true, false},
  };
  ::setenv("DCS_INSTALL_PATH", VOCABULARY.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // These two name no object, so the trigger keeps at least one condition and one action and is
    // not itself removed.
    const std::string flag = "{ predicate = 'c_flag_is_true', flag = 1 }", set = "{ predicate = 'a_set_flag', flag = 2 }";
    // A new session for each case, since the deletion changes the mission it is given.
    wendral::Session s = session_of(
        "coalition = { blue = { country = { { id = 2, vehicle = { group = { "
        "{ groupId = 1, name = 'One', units = { { unitId = 2, x = 0, y = 0 } } }, "
        "{ groupId = 2, name = 'Two', units = { { unitId = 1, x = 10, y = 0 } } } } } } } } }, "
        "trigrules = { { comment = 'row', predicate = 'triggerOnce', rules = { " + (c.condition ? c.rule + ", " : "") +
        flag + " }, actions = { " + (c.condition ? "" : c.rule + ", ") + set + " } } }");
    const json r = wendral::tools::write::delete_group(s, {{"session_id", "s"}, {"group_id", 2}});
    const json& changed = r["triggers_changed"];
    // The whole reply is printed on failure, because the count alone would not show which rule was
    // taken.
    EXPECT_EQ(changed[c.condition ? "conditions_removed" : "actions_removed"].size(), c.removed ? 1u : 0u) << r.dump();
    const std::vector<TableRef> triggers = wendral::trigger_section::triggers(*s.mission);
    ASSERT_EQ(triggers.size(), 1u);
    // The list began with two entries, the rule under test and its harmless companion, so one is
    // left after a removal and two otherwise.
    EXPECT_EQ(kestrix::_lua_list(triggers[0]->find(c.condition ? "rules" : "actions")).size(), c.removed ? 1u : 2u);
  }
  ::unsetenv("DCS_INSTALL_PATH");
}

// A pad built with its support group and statics takes them with it, and the reply names what went with them
// as it names the pad's own: their triggers, by the indexes from before the call.
TEST(DeleteGroup, APadsGroupsTakeTheirTriggersAndTheReplyNamesThem) {
  wendral::model_rules::install();
  wendral::trigger_section::install();
  install();
  ::setenv("DCS_INSTALL_PATH", VOCABULARY.c_str(), 1);
  // Each of the three groups has a trigger: those of the pad and the trucks act on their group,
  // that of the tent tests its unit. This shows both ways a trigger can fare when its group goes.
  wendral::Session s = session_of(
      "coalition = { blue = { country = { { id = 2, "
      "vehicle = { group = { { groupId = 8, name = 'Support', units = { { unitId = 80, x = 10, y = 0 } } } } }, "
      "static = { group = { { groupId = 7, name = 'Pad', units = { { unitId = 70, type = 'FARP', x = 0, y = 0 } } }, "
      "{ groupId = 9, name = 'Tent', units = { { unitId = 90, type = 'FARP Tent', x = 0, y = 10 } } } } } } } } }, "
      "trigrules = { "
      "{ comment = 'pad', predicate = 'triggerOnce', rules = { { predicate = 'c_flag_is_true', flag = 1 } }, "
      "actions = { { predicate = 'a_activate_group', group = 7 } } }, "
      "{ comment = 'trucks', predicate = 'triggerOnce', rules = { { predicate = 'c_flag_is_true', flag = 1 } }, "
      "actions = { { predicate = 'a_activate_group', group = 8 } } }, "
      "{ comment = 'tent', predicate = 'triggerOnce', rules = { { predicate = 'c_unit_alive', unit = 90 } }, "
      "actions = { { predicate = 'a_set_flag', flag = 2 } } } }");
  // Nothing in the mission table ties the trucks and the tent to the pad; this record does.
  // Without it the deletion would take group 7 alone.
  wendral::farps::record_farp_set(*s.mission, 7, {8, 9});
  const json r = wendral::tools::write::delete_group(s, {{"session_id", "s"}, {"group_id", 7}});
  ::unsetenv("DCS_INSTALL_PATH");
  // The pad itself is not in this list, which holds what went along with it.
  EXPECT_EQ(r["removed_with_farp"], json::parse(R"([{"group_id":8,"name":"Support"},{"group_id":9,"name":"Tent"}])"));
  // The tent's condition is reported at trigger 2, though triggers 0 and 1 are removed in the same
  // call. The clean-up has to treat the three groups as one deletion, or the later indexes would
  // have shifted.
  EXPECT_EQ(r["triggers_changed"], json::parse(R"({
    "conditions_removed":[{"trigger_index":2,"comment":"tent","predicate":"c_unit_alive"}],
    "actions_removed":[{"trigger_index":0,"comment":"pad","predicate":"a_activate_group"},
                       {"trigger_index":1,"comment":"trucks","predicate":"a_activate_group"}],
    "triggers_removed":[{"trigger_index":0,"comment":"pad"},{"trigger_index":1,"comment":"trucks"}]})"));
  const std::vector<TableRef> triggers = wendral::trigger_section::triggers(*s.mission);
  // The tent's trigger lost its one condition but keeps its action, so it stays, while the two
  // that lost their one action are gone.
  ASSERT_EQ(triggers.size(), 1u);
  EXPECT_EQ(lua(triggers[0]->find("comment")), "\"tent\"");
}

// A picture to the deleted group goes and is named, though the editor's save does not test its group; the fields a
// flag condition and a script action kept from their earlier predicates are no references and stay as written, so
// validate finds nothing and the save names nothing the mission lacks but them.
TEST(DeleteGroup, APictureToTheGroupGoesAndWhatEarlierPredicatesLeftStays) {
  wendral::model_rules::install();
  wendral::trigger_section::install();
  install();
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", VOCABULARY);
  // The numbers 7 and 70 stand in two kinds of field: as the true target of a_out_picture_g, and
  // as remains under predicates that do not use them. Just the first may be treated as a
  // reference.
  wendral::Session s = session_of(
      GROUPS + "trigrules = { { comment = 'brief', predicate = 'triggerOnce', rules = { { predicate = 'c_flag_equals', "
               "flag = '1', value = 1, zone = 153, group = 7, airdromelist = 12 } }, actions = { { predicate = "
               "'a_out_picture_g', group = 7, file = '' }, { predicate = 'a_do_script_file', file = '', unit = 70 }, "
               "{ predicate = 'a_set_flag', flag = '2' } } } }");
  const json r = wendral::tools::write::delete_group(s, {{"session_id", "s"}, {"group_id", 7}});
  // The condition is not reported, although its group field still says 7.
  EXPECT_EQ(r["triggers_changed"], json::parse(R"({"conditions_removed":[],
    "actions_removed":[{"trigger_index":0,"comment":"brief","predicate":"a_out_picture_g"}],"triggers_removed":[]})"));
  // The remaining fields are not offered to the user as references either, since nothing reads
  // them.
  EXPECT_EQ(r["references_left"], json::array());
  const json v = wendral::validate_mission(*s.mission, wendral::tools::report::shared_checks());
  // Looks for errors about this trigger alone; the mission may draw others that do not matter
  // here.
  for (const json& e : v["errors"]) EXPECT_EQ(e.get<std::string>().find("Trigger 0"), std::string::npos) << e;
  // The save-time repair uses the same reading of the fields as the deletion, so it finds nothing
  // more to remove.
  EXPECT_EQ(fix_triggers(*s.mission, nullptr), json::array());
  const TableRef saved = wendral::model_rules::mission_table(*s.mission);
  // Compared as a whole to show that the unused fields are written out untouched: group=7 and
  // zone=153 under the flag condition, unit=70 under the script action.
  EXPECT_EQ(lua(saved->find("trigrules")),
            "{{actions={{file=\"\",predicate=\"a_do_script_file\",unit=70},{flag=\"2\",predicate=\"a_set_flag\"}},"
            "comment=\"brief\",predicate=\"triggerOnce\",rules={{airdromelist=12,flag=\"1\",group=7,predicate="
            "\"c_flag_equals\",value=1,zone=153}}}}");
}

TEST(DeleteGroup, WithoutDefinitionsOnlyAGroupTheTriggersNameIsHeldBack) {
  ::setenv("DCS_INSTALL_PATH", "/nonexistent/wendral-no-game", 1);
  wendral::Session s = carrier_session();
  // The text to compare after the refusal, which must come before the first change and not halfway
  // through the deletion.
  const std::string before = lua(s.mission->mission);
  try {
    wendral::tools::write::delete_group(s, {{"session_id", "s"}, {"group_id", 8}});
    // Reached when no exception came. It records a failure without throwing, so it cannot be
    // mistaken for the refusal caught below. An exception of another type is not caught here and
    // fails the test as well.
    ADD_FAILURE() << "deleting the named carrier was not refused";
  } catch (const wendral::ed_triggers::DefinitionsUnavailable& e) {
    // The tools the missing definitions hold back are listed, this one among them.
    const std::string text = e.what();
    // The search for the tool's name starts from this phrase, so a mention of delete_group earlier
    // in the message does not count.
    const std::size_t affects = text.find(" This affects ");
    ASSERT_NE(affects, std::string::npos) << text;
    EXPECT_NE(text.find("delete_group", affects), std::string::npos) << text;
  }
  // The session is used again below for the second deletion, which depends on the refused one
  // having left no trace.
  EXPECT_EQ(lua(s.mission->mission), before);
  // A refused call must not mark the session as changed either.
  EXPECT_FALSE(s.dirty);
  // The deck static is named by no trigger: it goes, with the note.
  const json r = wendral::tools::write::delete_group(s, {{"session_id", "s"}, {"group_id", 5}});
  ::unsetenv("DCS_INSTALL_PATH");
  // One warning, saying that the triggers were not checked; the deletion itself went through.
  ASSERT_EQ(r["warnings"].size(), 1u);
  EXPECT_NE(r["warnings"][0].get<std::string>().find("were not checked against the Mission Editor's vocabulary"),
            std::string::npos);
  // The tree-clearing, 'go' and 'kept' triggers are all still there.
  EXPECT_EQ(wendral::trigger_section::triggers(*s.mission).size(), 3u);
}

namespace {

// A ship 'Boat' (group 8, unit 80 at 500, 600) and a FARP 'Pad' (group 6, unit 60 at 1000, 2000); a plane pair
// 'Hornet' starting on the ship's deck and landing on it again, a helicopter 'Huey' starting on pad 1 of the FARP,
// a plane 'Wing' following the Hornet lead in the air (a link to a unit that is no ship or pad), and a plane
// 'Shadow' flying with the ship from a Turning Point linked to it.
const std::string DECKS =
    "coalition = { blue = { country = { { id = 2, "
    "plane = { group = { { groupId = 3, name = 'Hornet', x = 500, y = 600, start_time = 0, units = { "
    "{ unitId = 30, x = 500, y = 600, alt = 0, speed = 0, parking = '3', parking_id = '3' }, "
    "{ unitId = 31, x = 520, y = 620, alt = 0, speed = 0, parking = '4', parking_id = '4' } }, route = { points = { "
    "{ type = 'TakeOffParking', action = 'From Parking Area', linkUnit = 80, helipadId = 80, x = 500, y = 600, alt = 0, "
    "alt_type = 'BARO', speed = 0, ETA = 0, ETA_locked = true, speed_locked = true }, "
    "{ type = 'Turning Point', action = 'Turning Point', x = 50500, y = 600, alt = 6000, alt_type = 'BARO', speed = 200, "
    "ETA = 0, ETA_locked = false, speed_locked = true }, "
    "{ type = 'Land', action = 'Landing', linkUnit = 80, helipadId = 80, x = 500, y = 600, alt = 0, alt_type = 'BARO', "
    "speed = 60, ETA = 0, ETA_locked = false, speed_locked = true } } } }, "
    "{ groupId = 4, name = 'Wing', units = { { unitId = 40, x = 9000, y = 9000, alt = 3000, speed = 150 } }, route = { points = { "
    "{ type = 'Turning Point', action = 'Turning Point', linkUnit = 30, x = 9000, y = 9000, alt = 3000, alt_type = 'BARO', "
    "speed = 150, ETA = 0, ETA_locked = true, speed_locked = true } } } }, "
    "{ groupId = 5, name = 'Shadow', units = { { unitId = 50, x = 7000, y = 7000, alt = 3000, speed = 150 } }, route = { points = { "
    "{ type = 'Turning Point', action = 'Turning Point', linkUnit = 80, x = 7000, y = 7000, alt = 3000, alt_type = 'BARO', "
    "speed = 150, ETA = 0, ETA_locked = true, speed_locked = true } } } } } }, "
    "helicopter = { group = { { groupId = 9, name = 'Huey', x = 1000, y = 2000, start_time = 0, units = { "
    "{ unitId = 90, x = 1000, y = 2000, alt = 0, speed = 0, parking = '1', parking_id = '1' } }, route = { points = { "
    "{ type = 'TakeOffParking', action = 'From Parking Area', linkUnit = 60, helipadId = 60, x = 1000, y = 2000, alt = 0, "
    "alt_type = 'BARO', speed = 0, ETA = 0, ETA_locked = true, speed_locked = true }, "
    "{ type = 'Turning Point', action = 'Turning Point', x = 11000, y = 2000, alt = 300, alt_type = 'RADIO', speed = 50, "
    "ETA = 0, ETA_locked = false, speed_locked = true } } } } } }, "
    "ship = { group = { { groupId = 8, name = 'Boat', units = { { unitId = 80, x = 500, y = 600 } } } } }, "
    "static = { group = { { groupId = 6, name = 'Pad', units = { { unitId = 60, type = 'FARP', x = 1000, y = 2000 } } } } } "
    "} } } }";

}  // namespace

// A flight whose deck or pad is deleted is left as an air start where it stood, with the values the Mission Editor
// gives a take-off or landing retyped to a turning point, and the reply says so; a plane following a deleted lead
// or flying with a deleted ship from a Turning Point keeps its waypoint as it was, only unlinked, and is not named.
TEST(DeleteGroup, FlightsOnADeletedShipOrFarpAreLiftedIntoTheAirAndTold) {
  // The reply's warnings are compared whole, the mission by fragments, so that a case can also
  // show groups that must not change.
  struct Case {
    const char* what;
    std::int64_t deleted;
    std::vector<std::string> warnings;
    // Fragments in the sorted form of the dump. Most run from brace to brace, so a leftover
    // linkUnit or parking field would break the match.
    std::vector<std::string> found;  // in the mission table after the deletion, written compactly
  };
  // The mission holds metres per second: 500 / 3.6 = 138.89 for a plane and 200 / 3.6 = 55.56 for
  // a helicopter. The digits must be those dumps prints, as they are matched as text.
  const std::string plane_ms = "138.88888888888889", heli_ms = "55.55555555555556";
  // The Hornet's lead stays at (500, 600) and its wingman is placed from the lead, not from its
  // old stand at (520, 620): 500 - 40 = 460 and 600 + 40 = 640. Moved aircraft have their x and y
  // written as floats, the waypoint keeps its integers. The landing's fragment begins at
  // ETA_locked and so leaves its ETA open. Shadow and Wing were in the air already and lose just
  // the link, without a warning.
  const std::vector<Case> cases = {
      {"the ship", 8,
       {"'Hornet' started on the deck of 'Boat', which was deleted, so its waypoint 0 is now a Turning Point where it "
        "stood, with the Mission Editor's values for a waypoint in the air: 2000 m BARO at 500 km/h; its 2 aircraft "
        "were put there as a flight starting in the air is placed, their stands cleared. To start it on another ship "
        "or FARP, or at an airfield, use modify_waypoint on waypoint 0 with type 'TakeOffParking' and pad_group_id or "
        "airdrome_id.",
        "'Hornet' landed on the deck of 'Boat' at waypoint 2; 'Boat' was deleted, so that waypoint is now a Turning "
        "Point where it stood, with the Mission Editor's values for a waypoint in the air: 2000 m BARO at 500 km/h. "
        "To land it on another ship or FARP, or at an airfield, use modify_waypoint on waypoint 2 with type 'Land' and "
        "pad_group_id or airdrome_id."},
       {"{ETA=0,ETA_locked=true,action=\"Turning Point\",alt=2000.0,alt_type=\"BARO\",speed=" + plane_ms +
            ",speed_locked=true,type=\"Turning Point\",x=500,y=600}",
        "ETA_locked=false,action=\"Turning Point\",alt=2000.0,alt_type=\"BARO\",speed=" + plane_ms +
            ",speed_locked=true,type=\"Turning Point\",x=500,y=600}",
        "{alt=2000.0,alt_type=\"BARO\",speed=" + plane_ms + ",unitId=30,x=500.0,y=600.0}",
        "{alt=2000.0,alt_type=\"BARO\",speed=" + plane_ms + ",unitId=31,x=460.0,y=640.0}",
        // The Huey on the FARP is untouched.
        "parking=\"1\",parking_id=\"1\",speed=0,unitId=90",
        // Shadow flew with the ship from the air: it stays there, at its own altitude and speed.
        "{ETA=0,ETA_locked=true,action=\"Turning Point\",alt=3000,alt_type=\"BARO\",speed=150,speed_locked=true,"
        "type=\"Turning Point\",x=7000,y=7000}",
        "{alt=3000,speed=150,unitId=50,x=7000,y=7000}"}},
      {"the FARP", 6,
       {"'Huey' started on 'Pad', which was deleted, so its waypoint 0 is now a Turning Point where it "
        "stood, with the Mission Editor's values for a waypoint in the air: 500 m BARO at 200 km/h; its 1 aircraft "
        "was put there as a flight starting in the air is placed, its stand cleared. To start it on another ship or "
        "FARP, or at an airfield, use modify_waypoint on waypoint 0 with type 'TakeOffParking' and pad_group_id or "
        "airdrome_id."},
       {"{ETA=0,ETA_locked=true,action=\"Turning Point\",alt=500.0,alt_type=\"BARO\",speed=" + heli_ms +
            ",speed_locked=true,type=\"Turning Point\",x=1000,y=2000}",
        "{alt=500.0,alt_type=\"BARO\",speed=" + heli_ms + ",unitId=90,x=1000.0,y=2000.0}",
        // The Hornet on the ship is untouched.
        "parking=\"3\",parking_id=\"3\",speed=0,unitId=30"}},
      // The follower's waypoint was no take-off or landing: it keeps its place, altitude and speed, only unlinked.
      {"the lead a plane follows", 3, {},
       {"{ETA=0,ETA_locked=true,action=\"Turning Point\",alt=3000,alt_type=\"BARO\",speed=150,speed_locked=true,"
        "type=\"Turning Point\",x=9000,y=9000}",
        "{alt=3000,speed=150,unitId=40,x=9000,y=9000}"}},
  };
  wendral::model_rules::install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The three cases delete different groups from the same starting mission, so each needs its
    // own copy.
    wendral::Session s = session_of(DECKS);
    const json r = wendral::tools::write::delete_group(s, {{"session_id", "s"}, {"group_id", c.deleted}});
    // The case of the followed lead has an empty list, which also checks that unlinking Wing is
    // not reported as a lifted flight.
    EXPECT_EQ(r["warnings"], json(c.warnings));
    const std::string after = lua(s.mission->mission);
    for (const std::string& f : c.found) EXPECT_NE(after.find(f), std::string::npos) << f << "\n" << after;
  }
}

namespace {

// A start on unit `link` (a ship or FARP unit at x, y) for a flight of `count` aircraft, its units on the deck or pad.
std::string deck_flight(int id, const char* name, int link, double x, double y, int count) {
  // Unit ids are the group id times ten plus the aircraft's place: flight 2 has unit 20, flight 4
  // has 40 and 41. Group ids 6 and 8 cannot be used for a flight in crowded_decks, as they belong
  // to the pad and the ship, whose units are 60 and 80.
  std::string units;
  // All aircraft of a flight get the same point and differ in their stands, counted from 1. The
  // test can then tell that the spacing in the air comes from the deletion.
  for (int n = 0; n < count; ++n)
    units += "{ unitId = " + std::to_string(id * 10 + n) + ", x = " + std::to_string(x) + ", y = " +
             std::to_string(y) + ", alt = 0, speed = 0, parking = '" + std::to_string(n + 1) + "', parking_id = '" +
             std::to_string(n + 1) + "' }, ";
  // Ends in a comma so that several flights can be joined into one group list. Coordinates pass
  // through std::to_string, which writes 500 as 500.000000.
  return "{ groupId = " + std::to_string(id) + ", name = '" + name + "', start_time = 0, units = { " + units +
         "}, route = { points = { { type = 'TakeOffParking', action = 'From Parking Area', linkUnit = " +
         std::to_string(link) + ", helipadId = " + std::to_string(link) + ", x = " + std::to_string(x) + ", y = " +
         std::to_string(y) + ", alt = 0, alt_type = 'BARO', speed = 0, ETA = 0, ETA_locked = true, speed_locked = true "
         "} } } }, ";
}

// A ship group 'Boat' (group 8) of a carrier (unit 80 at 500, 600) and a second deck (unit 81 at 5000, 5000), with
// flights 'A' (2 aircraft), 'B' and 'D' (2) on the carrier and 'C' on the second deck; and a FARP 'Pad' (group 6,
// unit 60 at 1000, 2000) with two helicopter pairs 'H1' and 'H2' on it.
std::string crowded_decks() {
  // Flight C stands between B and D and on the other deck, so the chain of flights on the carrier
  // is interrupted in the list. D must still be placed from B.
  return "coalition = { blue = { country = { { id = 2, plane = { group = { " + deck_flight(1, "A", 80, 500, 600, 2) +
         deck_flight(2, "B", 80, 500, 600, 1) + deck_flight(3, "C", 81, 5000, 5000, 1) +
         deck_flight(4, "D", 80, 500, 600, 2) + "} }, helicopter = { group = { " +
         deck_flight(5, "H1", 60, 1000, 2000, 2) + deck_flight(7, "H2", 60, 1000, 2000, 2) +
         "} }, ship = { group = { { groupId = 8, name = 'Boat', units = { { unitId = 80, x = 500, y = 600 }, "
         "{ unitId = 81, x = 5000, y = 5000 } } } } }, static = { group = { { groupId = 6, name = 'Pad', units = { "
         "{ unitId = 60, type = 'FARP', x = 1000, y = 2000 } } } } } } } } }";
}

}  // namespace

// Every further flight lifted off the same deleted deck or pad stands 300 m east of the one lifted before it, so
// that no two flights share a point in the air, and the sentence naming it says where it is.
TEST(DeleteGroup, FlightsLiftedOffOneDeckOrPadStandApart) {
  // One flight expected to be lifted; the order of these in a case is the order of the warnings.
  struct Lifted {
    std::int64_t group;
    double x, y;          // where its lead and waypoint 0 are
    std::string where;    // how the sentence naming it says where that is
  };
  struct Case {
    const char* what;
    std::int64_t deleted;
    // Its length is also the number of warnings expected, so a flight left out of the reply or
    // named twice is noticed.
    std::vector<Lifted> lifted;
  };
  // For the first flight off a deck or pad. It ends in "with", which ties the place to the values
  // that follow it in the sentence.
  const std::string stood = "so its waypoint 0 is now a Turning Point where it stood, with";
  // Takes the name of the flight lifted just before from the same unit, which need not be the one
  // before it in the list of warnings.
  auto east_of = [](const char* before) {
    return std::string("so its waypoint 0 is now a Turning Point 300 m east of the lead of '") + before +
           "', the flight lifted off it before it, so that the two do not share a point, with";
  };
  // East is the growing y: on the carrier A stays at 600, B goes to 900 and D to 1200. C is alone
  // on unit 81 and stays where it stood, so the spacing is counted for each deck unit and not for
  // the whole ship group.
  const std::vector<Case> cases = {
      {"the ship, with flights on two of its units", 8,
       {{1, 500, 600, stood}, {2, 500, 900, east_of("A")}, {3, 5000, 5000, stood}, {4, 500, 1200, east_of("B")}}},
      {"the FARP", 6, {{5, 1000, 2000, stood}, {7, 1000, 2300, east_of("H1")}}},
  };
  wendral::model_rules::install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wendral::Session s = session_of(crowded_decks());
    const json r = wendral::tools::write::delete_group(s, {{"session_id", "s"}, {"group_id", c.deleted}});
    // A fatal check, as the loop reads one warning for each expected flight.
    ASSERT_EQ(r["warnings"].size(), c.lifted.size()) << r["warnings"].dump(1);
    for (std::size_t i = 0; i < c.lifted.size(); ++i) {
      const Lifted& l = c.lifted[i];
      SCOPED_TRACE("group " + std::to_string(l.group));
      const std::string said = r["warnings"][i].get<std::string>();
      EXPECT_NE(said.find(l.where), std::string::npos) << said;
      const kestrix::Group g = wendral::tools::write::_find_group(*s.mission, l.group).group;
      // The list of waypoints is a temporary, but the table this refers to belongs to the mission
      // and stays valid.
      const Table& wp0 = *wendral::route_points::of(*g.node())[0];
      EXPECT_EQ(kestrix::as_number(wp0.find("x")), l.x);
      EXPECT_EQ(kestrix::as_number(wp0.find("y")), l.y);
      const std::vector<kestrix::Unit> units = g.units();
      for (std::size_t n = 0; n < units.size(); ++n) {
        // Each aircraft stands 40 m back in x and 40 m on in y from the one before it: for B's
        // single aircraft that is just (500, 900), for A's second (460, 640).
        EXPECT_EQ(units[n].position(), std::make_pair(l.x - 40.0 * double(n), l.y + 40.0 * double(n))) << n;
        // The aircraft must be at the waypoint's new altitude; a unit left at 0 would start on the
        // ground under an air waypoint.
        EXPECT_EQ(kestrix::as_number(units[n].node()->find("alt")), kestrix::as_number(wp0.find("alt")));
      }
    }
    // No two aircraft start on one point, as validate sees it.
    for (const json& w : wendral::validate_mission(*s.mission, wendral::tools::report::shared_checks())["warnings"])
      EXPECT_EQ(w.get<std::string>().find("start in the air"), std::string::npos) << w;
    // The whole sentence of a flight lifted beside another.
    if (c.deleted == 8) {
      // Warning 3 is D's, the one that names B although C's sentence comes between them.
      EXPECT_EQ(r["warnings"][3],
                "'D' started on the deck of 'Boat', which was deleted, so its waypoint 0 is now a Turning Point 300 m "
                "east of the lead of 'B', the flight lifted off it before it, so that the two do not share a point, "
                "with the Mission Editor's values for a waypoint in the air: 2000 m BARO at 500 km/h; its 2 aircraft "
                "were put there as a flight starting in the air is placed, their stands cleared. To start it on "
                "another ship or FARP, or at an airfield, use modify_waypoint on waypoint 0 with type "
                "'TakeOffParking' and pad_group_id or airdrome_id.");
    }
  }
}

// A trigger a deletion leaves with no conditions fires at the mission's start, and with it every flag it writes: the
// deletion's warnings and validate name each goal and each trigger that reads such a flag, and nothing when none does.
TEST(Deletion, AFlagWrittenByATriggerLeftUnconditionalNamesItsReaders) {
  // The goals read flags 10 and 3. Both are present in each case, so whether a goal is named
  // depends on the flag the trigger writes.
  const std::string goals =
      "goals = { { side = 'BLUE', score = 60, rules = { { predicate = 'c_flag_is_true', flag = 10 } } }, "
      "{ side = 'RED', score = 5, rules = { { predicate = 'c_flag_is_true', flag = 3 } } } }, ";
  // The flag is put in without quotes and becomes a number, while a condition may give its flag as
  // text.
  auto trigger = [](const std::string& comment, const std::string& rules, const std::string& flag) {
    return "{ comment = '" + comment + "', predicate = 'triggerOnce', rules = { " + rules +
           " }, actions = { { predicate = 'a_set_flag', flag = " + flag + " } } }, ";
  };
  // Its one condition names group 7, so deleting that group leaves it without conditions and flag
  // 10 is set at the start.
  const std::string strike = trigger("Kill SAM", "{ predicate = 'c_group_dead', group = 7 }", "10");
  struct Case {
    const char* what;
    std::string triggers;
    // The sentence without its subject, because the deletion and validate begin it differently.
    std::string said;  // the sentence naming the readers, or "" for none
  };
  // 'Win' tests flag '10' as text and must match the number 10 that is written. 'Other' reads flag
  // 2 and the red goal flag 3, so neither is named. In the second case the trigger writes flag 4,
  // which nothing reads, and the warning about the missing conditions stands alone.
  const std::vector<Case> cases = {
      {"a goal and a later trigger read the flag, the trigger by its text",
       strike + trigger("Win", "{ predicate = 'c_flag_is_true', flag = '10' }", "11") +
           trigger("Other", "{ predicate = 'c_flag_is_true', flag = 2 }", "12"),
       "writes flag 10 at the mission's start, so goal 0 (blue, 60 points) and trigger 1 ('Win'), which read it, see "
       "the written value from then on: a goal or trigger waiting for that flag completes at the start."},
      {"no goal or trigger reads the flag", trigger("Kill SAM", "{ predicate = 'c_group_dead', group = 7 }", "4"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kestrix::Mission m = mission_of(GROUPS + goals + "trigrules = { " + c.triggers + " }");
    // The index is built as an argument, so it is complete before clean_triggers starts to change
    // the list.
    const json r = clean_triggers(m, {7}, {70}, {{70, {1000.0, 2000.0}}}, index_of_triggers(m), &defs());
    std::vector<std::string> warnings = r["warnings"];
    // One warning for the lost conditions, and a second when the flag has readers. The count is
    // checked first because both are then read by position.
    ASSERT_EQ(warnings.size(), c.said.empty() ? 1u : 2u) << r["warnings"].dump(1);
    EXPECT_NE(warnings[0].find("has no conditions left"), std::string::npos);
    // The deletion's sentence begins with the trigger, since it is a warning of its own.
    if (!c.said.empty()) EXPECT_EQ(warnings[1], "Trigger 0 ('Kill SAM') " + c.said);
    // validate, on the mission as the deletion left it, names the same readers beside the trigger.
    const json v = wendral::validate_mission(m, wendral::tools::report::shared_checks());
    // Here validate sees the mission after the clean-up: the trigger is still of type triggerOnce
    // but has no conditions to wait for.
    const std::string head = "trigger 0 ('Kill SAM') has no conditions (type='triggerOnce') -- it fires "
                             "unconditionally. Add at least one condition or use trigger_type='start'.";
    // validate adds the readers to its existing warning, so the same words follow "It" and not the
    // trigger's name.
    const std::string wanted = c.said.empty() ? head : head + " It " + c.said;
    const std::vector<std::string> named = v["warnings"];
    // Matches one whole warning, so in the case without readers an added sentence about them would
    // fail here.
    EXPECT_NE(std::find(named.begin(), named.end(), wanted), named.end()) << v["warnings"].dump(1);
  }
}
