// What triggers, goals and zones name by id: the sentences for each that points at nothing after a raw write,
// duplicate zone ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrix/lua_table.h"
#include "wendral/mission/open/references.h"
#include "wendral/triggers/rule_refs.h"

namespace {

using namespace wendral::references;

kestrix::TableRef mission_of(const std::string& body) {
  return *kestrix::loads("mission = { " + body + " }")->find("mission")->if_table();
}

// Group 10 with units 100 and 101 on blue, a static group 20 with unit 200 on red, zones 5 and 6.
const std::string HELD =
    "coalition = { blue = { country = { { id = 2, plane = { group = { { groupId = 10, units = { { unitId = 100 }, "
    "{ unitId = 101 } } } } } } } }, red = { country = { { id = 0, static = { group = { { groupId = 20, units = { "
    "{ unitId = 200 } } } } } } } } }, triggers = { zones = { { zoneId = 5, name = 'A' }, { zoneId = 6, name = 'B' "
    "} } }, ";

TEST(References, DanglingSentencesOverTriggersGoalsAndZones) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> sentences;
  };
  const std::vector<Case> cases = {
      {"everything named is held", HELD + "trigrules = { { comment = 'c', rules = { { predicate = 'c_unit_in_zone', "
                                          "unit = 101, zone = 6 } }, actions = { { predicate = 'a_x', group = 20 } } } }",
       {}},
      {"unset fields name nothing", HELD + "trigrules = { { rules = { { predicate = 'c_x', zone = '', group = '' } } } }",
       {}},
      {"a condition, an action and a goal rule",
       HELD + "trigrules = { { comment = 'first', rules = { { predicate = 'c_unit_in_zone', unit = 100, zone = 7 } }, "
              "actions = { { predicate = 'a_x', group = 11 }, { predicate = 'a_y', zoneunit = 300 } } } }, goals = { "
              "{ side = 'OFFLINE', rules = {} }, { side = 'BLUE', rules = { { predicate = 'c_unit_dead', unit = 1.0 } } "
              "} }",
       {"Trigger 0 ('first'), condition 0 (c_unit_in_zone) names zone 7, which is not in the mission.",
        "Trigger 0 ('first'), action 0 (a_x) names group 11, which is not in the mission.",
        "Trigger 0 ('first'), action 1 (a_y) names unit 300, which is not in the mission.",
        "Goal 0 (blue), rule 0 (c_unit_dead) names unit 1, which is not in the mission."}},
      {"a zone attached to a unit that is gone, before the rules",
       "triggers = { zones = { { zoneId = 1, name = 'Moving', linkUnit = 77 }, { zoneId = 2, name = 'Kept' } } }, "
       "trigrules = { { rules = { { predicate = 'c_x', zone = 3 } } } }",
       {"Trigger zone 'Moving' is attached to unit 77, which is not in the mission.",
        "Trigger 0 (''), condition 0 (c_x) names zone 3, which is not in the mission."}},
      {"the fields only a predicate's panel stores: a zone's unit, a cargo (not a side's wildcard), a unit by name, "
       "no zone",
       HELD + "trigrules = { { comment = 'panels', rules = { { predicate = 'c_unit_in_zone_unit', unit = 100, zone = "
              "5, zoneunit = 301 }, { predicate = 'c_cargo_unhooked_in_zone', cargo = '302', zone = 6 }, "
              "{ predicate = 'c_cargo_unhooked_in_zone', cargo = 'ANY_RED', zone = 5 } }, actions = "
              "{ { predicate = 'a_unit_on', unit = 'Pilot' }, "
              "{ predicate = 'a_radio_transmission', zone = 0, file = 'ResKey_1' }, { predicate = 'a_out_text_delay', "
              "text = 'x', unit = '' } } } }",
       {"Trigger 0 ('panels'), condition 0 (c_unit_in_zone_unit) names unit 301, which is not in the mission.",
        "Trigger 0 ('panels'), condition 1 (c_cargo_unhooked_in_zone) names unit '302', which is not in the mission.",
        "Trigger 0 ('panels'), action 0 (a_unit_on) names unit 'Pilot' by its name, where DCS reads a unit id, so it "
        "finds no unit.",
        "Trigger 0 ('panels'), action 1 (a_radio_transmission) names no zone: DCS transmits from a zone's position, "
        "so no one hears it."}},
      {"the fields a rule's earlier predicate left in it name nothing; those its predicate reads name what they hold",
       HELD + "trigrules = { { comment = 'left', rules = { { predicate = 'c_flag_equals', flag = '1', value = 1, zone = "
              "153, group = 3, airdromelist = 12 } }, actions = { { predicate = 'a_do_script_file', file = '', unit = "
              "999 }, { predicate = 'a_out_picture_g', group = 11, file = '' }, { predicate = 'a_mark_to_group', group "
              "= 10, zone = 99, text = 'x' }, { predicate = 'a_set_flag', flag = '2', zoneunit = 301 } } } }, goals = "
              "{ { side = 'RED', rules = { { predicate = 'c_time_after', seconds = 10, unit = 404 } } } }",
       {"Trigger 0 ('left'), action 1 (a_out_picture_g) names group 11, which is not in the mission.",
        "Trigger 0 ('left'), action 2 (a_mark_to_group) names zone 99, which is not in the mission."}},
  };
  for (const Case& c : cases) {
    kestrix::Mission m;
    m.mission = mission_of(c.body);
    EXPECT_EQ(wendral::rule_refs::dangling(m), c.sentences) << c.what;
  }
}

TEST(References, PresentAnswersEachExistenceTest) {
  auto m = mission_of(HELD);
  Present present(*m);
  struct Case {
    const char* test;
    kestrix::Value value;
    bool exists;
  };
  for (const Case& c : {Case{"isGroupExists", kestrix::Value(20), true}, Case{"isGroupExists", kestrix::Value(100), false},
                        Case{"isUnitExists", kestrix::Value(200.0), true}, Case{"isUnitExists", kestrix::Value(20), false},
                        Case{"isZoneExists", kestrix::Value(6), true}, Case{"isZoneExists", kestrix::Value("A"), false},
                        Case{"isSomethingElse", kestrix::Value(), true}})
    EXPECT_EQ(present.exists(c.test, c.value), c.exists) << c.test;
}

TEST(References, DuplicateZoneIds) {
  struct Case {
    std::string zones;
    std::vector<std::string> sentences;
  };
  const std::vector<Case> cases = {
      {"{ zoneId = 1, name = 'A' }, { zoneId = 2, name = 'B' }", {}},
      {"{ zoneId = 168, name = 'A' }, { zoneId = 2, name = 'B' }, { zoneId = 168.0, name = 'C' }, { zoneId = 168 }",
       {"Duplicate zone id 168: 'A', 'C' and null. What names the zone by its id finds only one of them; give each "
        "zone its own id."}},
      {"{ zoneId = 3, name = 'A' }, { zoneId = 3, name = \"B's\" }",
       {"Duplicate zone id 3: 'A' and \"B's\". What names the zone by its id finds only one of them; give each zone "
        "its own id."}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(duplicate_zone_ids(*mission_of("triggers = { zones = { " + c.zones + " } }")), c.sentences) << c.zones;
}

}  // namespace
