// The trigger rule builders on a small mission, with the shared game install's trigger definitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>

#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "wendral/boundary/trigger_kinds.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/trigger_rules.h"
#include "kestrix/terrain.h"
#include "../support/test_env.h"

namespace fs = std::filesystem;
using kestrix::Key;
using kestrix::Value;
using nlohmann::ordered_json;
using namespace wendral;
namespace tr = wendral::trigger_rules;

namespace {

// The copy of the game's files that the tests share. The fixture below makes it the DCS install
// for the builders.
const fs::path INSTALL = fs::path(WENDRAL_SHARED_FIXTURES) / "dcs-install";

// Asks for the one file that holds the trigger rule definitions, since a folder without it would
// be of no use to the builders.
bool have_install() { return fs::exists(INSTALL / "MissionEditor/modules/me_trigrules.lua"); }

// Two countries, a plane group with a triggered action, a vehicle group, a FARP static and two zones.
std::unique_ptr<kestrix::Mission> small_mission() {
  // The names are chosen to collide. Two units are called "Tank-1" (12 in blue, 16 in red), and
  // unit 13 is called "12", which shows whether a text of digits is taken as a name or as an id.
  // Only group 5 has triggered actions, two of them. Of the statics, 14 is a FARP and 15 a
  // warehouse, so just one of them passes as a heliport.
  auto m = std::make_unique<kestrix::Mission>();
  // The text is parsed as a Lua file, so the result is a table of its globals, and the mission is
  // the value under "mission". The outer star takes the table itself out of the pointer if_table
  // returns. Neither step is checked, as the text is fixed.
  m->mission = *kestrix::loads(R"(mission = {
    coalition = {
      blue = { country = { [1] = { id = 2, name = "USA",
        plane = { group = { [1] = { groupId = 5, name = "Viper", tasks = { [1] = {}, [2] = {} },
          units = { [1] = { unitId = 11, name = "Viper-1", type = "F-16C_50" } } } } },
        vehicle = { group = { [1] = { groupId = 6, name = "Tanks",
          units = { [1] = { unitId = 12, name = "Tank-1", type = "M-1 Abrams" },
                    [2] = { unitId = 13, name = "12", type = "M-1 Abrams" } } } } },
        static = { group = { [1] = { groupId = 7, name = "Pad",
          units = { [1] = { unitId = 14, name = "FARP-1", type = "FARP" } } },
          [2] = { groupId = 8, name = "Depot", units = { [1] = { unitId = 15, name = "Depot-1", type = "Warehouse" } } } } },
      } } },
      red = { country = { [1] = { id = 0, name = "Russia",
        vehicle = { group = { [1] = { groupId = 9, name = "Enemy",
          units = { [1] = { unitId = 16, name = "Tank-1", type = "T-72B" } } } } } } } },
    },
    triggers = { zones = {
      [1] = { zoneId = 3, name = "Alpha", x = 0, y = 0, radius = 500 },
      [2] = { zoneId = 4, name = "Bravo", x = 0, y = 0, radius = 500 },
    } },
    trigrules = {},
    maxDictId = 12,
  })")->find(Key("mission"))->if_table();
  // The archive keeps its own counter beside the mission's maxDictId, and both start at 12. The
  // first text minted therefore gets number 13.
  m->archive.max_dict_id = 12;
  // An empty second language beside DEFAULT, so a test can see that a new text reaches each
  // language and that a refusal takes it out of each.
  m->archive.dictionaries.set("RU", kestrix::Table::make());
  return m;
}

// Turns a stored table into JSON, so a test can compare whole tables and print them. The result is
// a copy: a snapshot taken this way does not change when the mission does.
ordered_json as_json(const kestrix::TableRef& t) { return kestrix::as_json(Value(t)); }

// Gives each test a fresh mission and the shared install. The helpers start from an empty rule,
// run one request list against that mission and either hand back the filled rule or let the
// refusal pass.
struct TriggerBuilders : ::testing::Test {
  void SetUp() override {
    // Skipping here keeps the test body from running at all, so no test meets the null mission
    // that an early return leaves.
    if (!have_install()) GTEST_SKIP() << "no shared install";
    // Set before a builder runs, because the trigger definitions come from the install this
    // variable names.
    env.set("DCS_INSTALL_PATH", INSTALL.string());
    m = small_mission();
  }
  test_support::ScopedEnv env;
  // One mission serves the whole of a test, so its cases see what earlier cases left in it, such
  // as minted texts.
  std::unique_ptr<kestrix::Mission> m;

  // The rule is returned by value after apply_conditions has filled it. If a condition is refused
  // the exception leaves first, and the half-filled rule is gone with it.
  tr::Rule conditions(const ordered_json& list) {
    tr::Rule r("triggerOnce");
    tr::apply_conditions(r, list, *m);
    return r;
  }
  tr::Rule actions(const ordered_json& list) {
    tr::Rule r("triggerOnce");
    tr::apply_actions(r, list, *m);
    return r;
  }
  // Gives back the text of a Refusal. Another kind of exception is not caught and fails the test
  // by itself, so a crash in a builder cannot pass for a refusal.
  std::string refusal_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const Refusal& e) {
      return e.what();
    }
    // Returned when nothing was thrown. No expected text starts like this, so a request that is
    // wrongly accepted fails with a clear message.
    return "(no refusal)";
  }
};

}  // namespace

// The type is given as "time_after" and the entry gets the editor's predicate "c_time_after":
// snake case and the type's own spelling lead to the same builder.
TEST_F(TriggerBuilders, TimeAfterTakesTheSecondsAndTheEditorsFields) {
  tr::Rule r = conditions(ordered_json::parse(R"([{"type": "time_after", "params": {"seconds": 90.0}}])"));
  ASSERT_EQ(r.rules.size(), 1u);
  EXPECT_EQ(as_json(r.rules[0])["predicate"], "c_time_after");
  EXPECT_EQ(as_json(r.rules[0])["seconds"], 90);
}

namespace {

// A value every parameter of every type takes on the small mission, by name (the kind decides where one
// name means two things).
ordered_json good_value(const std::string& type, const std::string& name, const param_kinds::Kind& kind) {
  // BombInZone takes a list whose second number is 5 and whose third is one of the editor's bomb
  // types, here 37. The other types that have a parameter of this name get a list with 4 and 7 in
  // those places.
  if (name == "type_dict") return type == "BombInZone" ? ordered_json::array({4, 5, 37, 1}) : ordered_json::array({4, 4, 7, 1});
  if (name == "resource_key") return "ResKey_Action_5";
  // Tested before the table below, so a text parameter gets a text that contains its own name even
  // where the table has a value for that name.
  if (kind.kind == "text") return "text of " + name;
  // The ids belong to small_mission: group 5 is the one with triggered actions, so task_index 2
  // exists, 14 is the FARP, and zones 3 and 4 are Alpha and Bravo. Values within a pair agree with
  // each other, such as min_speed -1 with max_speed 1. Ids and names are mixed on purpose of
  // coverage: unit_id is a name and unit is a number.
  static const std::map<std::string, ordered_json> values = {
      {"seconds", 5}, {"flag", 7}, {"flag2", "other"}, {"value", 2}, {"group_id", 5}, {"group", 5},
      {"unit_id", "Viper-1"}, {"unit", 12}, {"unit_name", "Tank-1"}, {"zone_unit_id", 12}, {"zone_unit", "Viper-1"},
      {"zone_unit_name", "Viper-1"}, {"zone_id", "Alpha"}, {"zone", 4}, {"coalitionlist", "Blue"},
      {"coalition", "red"}, {"unit_type", "plane"}, {"percent", 50}, {"altitude", 100}, {"speed", 50},
      {"min_speed", -1}, {"max_speed", 1}, {"min_bank", -10}, {"max_bank", 10}, {"min_pitch", -5}, {"max_pitch", 5},
      {"min_heading", 10}, {"max_heading", 20}, {"count", 2}, {"color", 1}, {"cargo_id", 12}, {"airdrome_id", 22},
      {"helipad_id", 14}, {"score", 40}, {"scores", 30}, {"argument", 10}, {"min_value", 0}, {"max_value", 1},
      {"indicator_id", 1}, {"highlight_id", 2}, {"task_index", 2}, {"country", 2}, {"winner", "Blue"},
      {"resource_key", "ResKey_Action_5"}, {"marker_id", 5}, {"readonly", true}, {"clearview", true},
      {"start_delay", 1}, {"bearing", 90}, {"volume", 10}, {"cargo_mass", 10}, {"destruction_level", 10},
      {"meters", -10}, {"horz_alignment", "LEFT"}, {"vert_alignment", "top"}, {"size", 50},
      {"size_units", "window"}, {"size_of_box", 0.5}, {"in_cockpit_position_x", 0.5},
      {"in_cockpit_position_y", 0.5}, {"in_cockpit_position_z", 0.5}, {"size_of_box_x", 0.5},
      {"size_of_box_y", 0.5}, {"size_of_box_z", 0.5}, {"frequency_mhz", 251.5}, {"modulation", "fm"},
      {"power", 10}, {"loop", true}, {"mic_effects", true}, {"squelch_effects", true}};
  // These two come before the lookup, because the table's value for the same name is meant for the
  // other types: "Blue" for coalitionlist and "Alpha" for zone_id.
  if (type == "MarkToCoalition" && name == "coalitionlist") return "neutral";
  if (type == "RadioTransmission" && name == "zone_id") return 3;
  auto it = values.find(name);
  // A name that is not in the table becomes "?" and the name. A builder that refuses it then shows
  // in its message which parameter still needs a value here.
  return it == values.end() ? ordered_json("?" + name) : it->second;
}

}  // namespace

// Every type of the kind table builds from each of its parameter names: all primary names at once, then each
// second name in place of its primary. A name the builder never reads, a read the table does not list, or a
// type only one side knows fails here.
TEST_F(TriggerBuilders, EveryTypeBuildsFromEveryParameterName) {
  // airdrome_id is looked up among the airports of the mission's terrain, which small_mission
  // leaves unset.
  m->terrain = kestrix::make_terrain(_resolve_terrain("Caucasus"));
  // Checks the assumption behind airdrome_id 22 first, so a changed airport list fails here and
  // not as a puzzling refusal from a builder.
  ASSERT_TRUE(m->terrain && m->terrain->airport_by_id(22));
  // A resource key has to be in the mission's resource pool, so the key that good_value hands out
  // is registered before a case is built.
  m->archive.resources.find("DEFAULT")->get()->set(Key("ResKey_Action_5"), Value("a.ogg"));
  for (const char* kind : {"conditions", "actions"}) {
    // This flag hides the fixture's helper of the same name, so the loop calls apply_conditions
    // and apply_actions directly.
    const bool conditions = std::string(kind) == "conditions";
    const auto& table = conditions ? trigger_kinds::CONDITIONS() : trigger_kinds::ACTIONS();
    std::vector<std::string> names;
    for (const auto& row : table) names.push_back(row.name);
    // Copies that can be sorted. The kind table and the builders may list their types in different
    // orders, and the comparison is about the set of names.
    std::vector<std::string> built = conditions ? tr::CONDITION_TYPES() : tr::ACTION_TYPES();
    std::sort(names.begin(), names.end());
    std::sort(built.begin(), built.end());
    EXPECT_EQ(names, built) << kind;
    // Fixed counts, which catch a type that was added to or lost from both sides at once, since
    // the comparison above would still agree.
    EXPECT_EQ(built.size(), conditions ? 58u : 63u);
    for (const auto& row : table) {
      ordered_json primary = ordered_json::object();
      std::vector<std::pair<std::string, std::string>> seconds;  // second name, its primary
      for (const auto& [name, k] : row.rows) {
        // Second names stay out of the primary request, because giving both names of one setting
        // is itself refused.
        if (k.alias_of) seconds.emplace_back(name, *k.alias_of);
        else primary[name] = good_value(row.name, name, k);
      }
      // Replaces the whole object, so the script is the single parameter of DoScript's primary
      // case. A braced list of name and value pairs becomes a JSON object, hence the double
      // braces.
      if (row.name == "DoScript") primary = {{"script", "a = 1"}};
      // The first case uses the primary names, and one more follows for each second name. A type
      // with two second names is therefore built three times.
      std::vector<ordered_json> cases = {primary};
      for (const auto& [second, first] : seconds) {
        // Starts again from the primary request, so a case differs from it in one name and a
        // failure points at that name.
        ordered_json c = primary;
        c.erase(first);
        // The kind is looked up under the second name itself, as the two names of a setting can
        // expect different values, for example an id and a name.
        c[second] = good_value(row.name, second, row.table.at(second));
        cases.push_back(c);
      }
      for (const ordered_json& params : cases) {
        // The builders take a list of entries. A list of one keeps a failure tied to the type
        // shown in the trace.
        const ordered_json list = ordered_json::array({{{"type", row.name}, {"params", params}}});
        SCOPED_TRACE(row.name + " " + params.dump());
        tr::Rule r("triggerOnce");
        try {
          if (conditions) tr::apply_conditions(r, list, *m);
          else tr::apply_actions(r, list, *m);
        } catch (const std::exception& e) {
          // Reports the failure and goes on, so one broken type does not hide the results of those
          // after it.
          ADD_FAILURE() << e.what();
          continue;
        }
        // From here to the end of the case this name means the built entries and hides the sorted
        // type names above.
        const auto& built = conditions ? r.rules : r.actions;
        ASSERT_EQ(built.size(), 1u);
        // Reads the type back from the stored entry, which shows that the entry has the predicate
        // and fields by which its type is recognised.
        const std::string back = tr::construct(*built[0]);
        // Both are stored as a coalition message with the side filled in. The stored entry does
        // not show which type was asked for, so reading it back gives MessageToCoalition.
        if (row.name == "MessageToBlue" || row.name == "MessageToRed") EXPECT_EQ(back, "MessageToCoalition");
        else EXPECT_EQ(back, row.name);
      }
    }
  }
  // The accepted names of every action are the kind table's names of that type, aliases included.
  for (const auto& row : trigger_kinds::ACTIONS()) {
    // Parameters are found by token and not by type name, so the name goes through token_of first.
    const tr::ActionParams* ap = tr::action_params(tr::token_of(row.name));
    ASSERT_TRUE(ap) << row.name;
    // A set, so the comparison covers which names are accepted and leaves their order aside.
    std::set<std::string> names;
    for (const auto& [name, k] : row.rows) names.insert(name);
    EXPECT_EQ(ap->all_names(), names) << row.name;
  }
  // A second token for a type must lead to the same parameters as the type's own token, or a
  // request would be checked differently depending on how its type is spelled.
  for (const auto& [token, type] : trigger_kinds::ALIASES("actions")) {
    ASSERT_TRUE(tr::action_params(token)) << token;
    EXPECT_EQ(*tr::action_params(token), *tr::action_params(tr::token_of(type))) << token;
  }
  // There are more entries than the 63 action types, because the parameters are stored by token
  // and second tokens count as well.
  EXPECT_EQ(tr::ACTION_PARAMS().size(), 81u);
  // 121 is 58 + 63, the two type counts checked above.
  EXPECT_EQ(tr::PREDICATE_TYPES().size(), 121u);
}

namespace {

// One refused request. The text is compared as a beginning, so a long sentence can be cut off
// where the part that matters ends.
struct Refused {
  const char* kind;  // "conditions" or "actions"
  const char* list;  // the request list as JSON
  const char* text;  // the start of the refusal
};

}  // namespace

// What a request gets wrong, and the one sentence that says so; nothing is added to the rule.
TEST_F(TriggerBuilders, BadRequestsAreRefusedInTheirOwnWords) {
  // Several requests have two faults, and the expected sentence fixes which is reported first.
  // SoundToCoalition names the unknown 'volume' and not the missing key 'k', so parameter names
  // are checked before values. AddRadioItemForGroup asks for 'radiotext' although group 99 does
  // not exist either. UnitInMovingZone reports zone_unit_id 999 before unit_id 998. Moving a check
  // in a builder changes these answers.
  const std::vector<Refused> cases = {
      {"conditions", R"([{"type": "Time After", "params": {}}])", "Unknown condition type 'Time After'. Supported: TimeAfter, TimeBefore,"},
      {"actions", R"([{"type": "Smoke", "params": {}}])", "Unknown action type 'Smoke'. Supported: CockpitHighlight, CockpitHighlightPosition, CockpitRemoveHighlight, MessageToAll,"},
      {"actions", R"([{"type": "MessageToAll", "text": "hi", "params": {}}])", "action 'MessageToAll': unrecognised key ['text'] beside 'type' and 'params'."},
      {"conditions", R"([5])", "Unknown condition type ''. Supported: TimeAfter,"},
      {"conditions", R"([{"params": {}}])", "conditions[0].type must be text, the condition's type, not null."},
      {"conditions", R"([{"type": 5}])", "conditions[0].type must be text, the condition's type, not 5."},
      {"actions", R"([{"type": "SetFlag", "params": [1]}])", "actions[0].params must be an object of the action's parameters, not [1]."},
      {"conditions", R"([{"type": "TimeAfter", "params": {"secs": 5}}])", "TimeAfter: unrecognised parameter 'secs'. Parameters it read: seconds."},
      {"conditions", R"([{"type": "Or", "params": {"x": 1}}])", "Or: unrecognised parameter 'x'. It takes no parameters."},
      {"conditions", R"([{"type": "time_after", "params": {"seconds": 0}}])", "TimeAfter: seconds must be"},
      {"actions", R"([{"type": "SoundToCoalition", "params": {"resource_key": "k", "coalition": "red", "volume": 1}}])", "SoundToCoalition: unrecognised parameter 'volume'. Valid parameters: resource_key (required), coalitionlist | coalition (required, one of), start_delay."},
      {"conditions", R"([{"type": "GroupDead", "params": {}}])", "GroupDead requires 'group_id' param."},
      {"conditions", R"([{"type": "GroupDead", "params": {"group_id": 5, "group": 5}}])", "GroupDead: group_id and group are two names for one setting; give it once."},
      {"conditions", R"([{"type": "GroupDead", "params": {"group_id": "5"}}])", "GroupDead: group_id must be a group's integer id; got '5'. Use list_groups."},
      {"conditions", R"([{"type": "GroupDead", "params": {"group_id": 99}}])", "GroupDead: group_id 99 not found in this mission. Use list_groups to find group ids."},
      {"conditions", R"([{"type": "UnitDead", "params": {"unit_id": "tank-1"}}])", "UnitDead: no unit named 'tank-1' in this mission."},
      {"conditions", R"([{"type": "UnitDead", "params": {"unit_id": 2.5}}])", "UnitDead: unit_id must be a unit's whole-number id, or its name; got 2.5."},
      {"conditions", R"([{"type": "UnitInMovingZone", "params": {"zone_unit_id": 999, "unit_id": 998, "zone_id": 3}}])", "UnitInMovingZone: zone_unit_id 999 not found in this mission. Use list_groups to find valid unit ids, or pass 'zone_unit_name' directly."},
      {"conditions", R"([{"type": "UnitInZone", "params": {"unit_id": 11, "zone": "Alpha"}}])", "UnitInZone requires 'zone_id' param. It does not take 'zone': give the zone's name or its id as zone_id."},
      {"conditions", R"([{"type": "PartOfGroupInZone", "params": {"group_id": 6, "zone": 3}}])", "PartOfGroupInZone requires 'zone_id' param. It does not take 'zone': give the zone's name or its id as zone_id."},
      {"conditions", R"([{"type": "UnitInZone", "params": {"unit_id": 11, "zone_id": "3"}}])", "UnitInZone: zone '3' not found in mission. Available zone names: ['Alpha', 'Bravo']. Use list_zones."},
      {"actions", R"([{"type": "Explosion", "params": {"zone": 3.0}}])", "Explosion: 'zone' must be a zone name (a string) or an integer zoneId, got number."},
      {"actions", R"([{"type": "Explosion", "params": {"zone": true}}])", "Explosion: 'zone' must be a zone name or integer id, not a boolean."},
      {"actions", R"([{"type": "Explosion", "params": {"zone": [3]}}])", "Explosion: 'zone' must be a zone name (a string) or an integer zoneId, got array."},
      {"actions", R"([{"type": "Explosion", "params": {"zone": 9}}])", "Explosion: zone id 9 not found in mission. Available zone ids: [3, 4]. Use list_zones."},
      {"conditions", R"([{"type": "AllOfCoalitionInZone", "params": {"coalitionlist": "offline", "zone_id": 3}}])", "AllOfCoalitionInZone: coalitionlist must be 'red', 'blue', 'neutral', as the Mission Editor offers; got 'offline'."},
      {"conditions", R"([{"type": "AllOfCoalitionInZone", "params": {"coalitionlist": "red", "zone_id": 3, "unit_type": "tank"}}])", "AllOfCoalitionInZone: unit_type must be 'ALL', 'AIRPLANE', 'HELICOPTER', 'NAVAL' or 'GROUND'"},
      {"conditions", R"([{"type": "CoalitionHasHelipad", "params": {"coalitionlist": "1", "helipad_id": 14}}])", "CoalitionHasHelipad: coalitionlist must be 'red', 'blue' or 'neutral', as the Mission Editor offers; got '1'."},
      {"conditions", R"([{"type": "CoalitionHasHelipad", "params": {"coalitionlist": 1, "helipad_id": 15}}])", "CoalitionHasHelipad: helipad_id 15 is not a heliport in this mission."},
      {"conditions", R"([{"type": "CargoUnhookedInZone", "params": {"cargo_id": "12", "zone_id": 3}}])", "CargoUnhookedInZone: cargo_id must be a number, not '12'."},
      {"conditions", R"([{"type": "CargoUnhookedInZone", "params": {"cargo_id": "any_blue", "zone_id": 3}}])", "CargoUnhookedInZone: cargo_id 'any_blue' is not a unit in this mission"},
      // This install's editor checks the cargo as a unit, so its save would drop a side's cargo.
      {"conditions", R"([{"type": "CargoUnhookedInZone", "params": {"cargo_id": "ANY_BLUE", "zone_id": 3}}])", "CargoUnhookedInZone: cargo_id 'ANY_BLUE' stands for any cargo of a side, which this DCS install's Mission Editor does not offer: it checks the condition's cargo as a unit (isUnitExists)"},
      {"conditions", R"([{"type": "BombInZone", "params": {"type_dict": [4, 4, 7, 123], "zone_id": 3}}])", "BombInZone: type_dict must be one of the Mission Editor's bomb types: four whole numbers, the second 5 and the third one of 37, 9, 38, 40, 39, 41, 49, 32, 36 -- not [4, 4, 7, 123]."},
      {"actions", R"([{"type": "AITaskPush", "params": {"group_id": 5, "task_index": 3}}])", "AITaskPush: task_index 3 is not one of group 5's triggered actions (it has 2, numbered 1 to 2)."},
      {"actions", R"([{"type": "AITaskSet", "params": {"group_id": 6, "task_index": 1}}])", "AITaskSet: task_index 1 is not one of group 6's triggered actions (it has none)."},
      {"actions", R"([{"type": "MessageToCoalition", "params": {"coalition": "all"}}])", "MessageToCoalition: coalition must be 'blue', 'red' or 'neutral'; got 'all'."},
      {"actions", R"([{"type": "AddRadioItemForCoalition", "params": {"coalition": "both", "radiotext": "x"}}])", "AddRadioItemForCoalition: coalition must be 'all', 'blue', 'red' or 'neutral'; got 'both'."},
      {"actions", R"([{"type": "MessageToCountry", "params": {"country": "2"}}])", "MessageToCountry: country takes a country's id as a number, or its name -- not '2'."},
      {"actions", R"([{"type": "MessageToCountry", "params": {"country": 999}}])", "MessageToCountry: country id 999 not found in the DCS country list."},
      {"actions", R"([{"type": "MessageToAll", "params": {"clearview": "false"}}])", "MessageToAll: clearview takes true or false; got 'false'."},
      {"actions", R"([{"type": "DoScript", "params": {"script": ""}}])", "DoScript action requires a non-empty 'script' param."},
      {"actions", R"([{"type": "SoundToAll", "params": {"resource_key": "ResKey_Action_9"}}])", "SoundToAll: resource key 'ResKey_Action_9' not found in the mission resource pool. Register it with add_resource first. Available keys: []."},
      {"actions", R"([{"type": "PictureToAll", "params": {"resource_key": ""}}])", "PictureToAll action requires a 'resource_key' param"},
      {"actions", R"([{"type": "SignalFlare", "params": {"zone": 3, "color": 4}}])", "SignalFlare: color must be one of '0', '1', '2', '3'"},
      {"actions", R"([{"type": "EndMission", "params": {"winner": "green"}}])", "EndMission: winner must be one of"},
      {"actions", R"([{"type": "RadioTransmission", "params": {"resource_key": "k", "zone_id": 3, "squelch_effects": false}}])", "RadioTransmission: squelch_effects=false cannot be written."},
      {"actions", R"([{"type": "RadioTransmission", "params": {"resource_key": "k", "zone_id": 0}}])", "RadioTransmission requires 'zone_id': the trigger zone the transmitter stands in"},
      {"actions", R"([{"type": "RadioTransmission", "params": {"resource_key": "k", "zone_id": 3, "modulation": 1}}])", "RadioTransmission: modulation must be 'AM' or 'FM'; got 1."},
      {"actions", R"([{"type": "SceneryDestructionZone", "params": {"destruction_level": 150}}])", "SceneryDestructionZone: destruction_level must be"},
      {"actions", R"([{"type": "AddRadioItemForGroup", "params": {"group_id": 99}}])", "AddRadioItemForGroup requires 'radiotext' param."},
      {"actions", R"([{"type": "CockpitHighlight", "params": {"element_name": "  "}}])", "CockpitHighlight requires 'element_name' param, and it is empty."},
  };
  // The cases share one mission, so a refusal that left something behind could change the answer
  // of a later case.
  for (const Refused& c : cases) {
    // Parsed outside the lambda, so a mistake in the JSON text of a case is not mixed up with the
    // builder's answer.
    const ordered_json list = ordered_json::parse(c.list);
    const std::string text = refusal_of([&] {
      if (std::string(c.kind) == "conditions") conditions(list);
      else actions(list);
    });
    // The message shows the request and the text received, since the loop gives no other hint
    // which case failed.
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << c.list << "\n  got: " << text;
  }
}

// What the builders store for what a request gives or leaves out.
TEST_F(TriggerBuilders, StoredValuesFollowTheEditor) {
  // One request entry and the part of the stored entry it must lead to. Fields that are not named
  // in the stored text are not compared.
  struct Case {
    const char* kind;
    const char* entry;
    const char* stored;  // fields the built entry holds, besides what completion adds
  };
  // Read each pair as request and result. unit_id "12" is stored as 13, because a text is a name
  // first and unit 13 is called "12". The name "Tank-1" gives 12, the first of the two units with
  // that name. "Bravo" becomes zone 4, and flag 5 becomes the text "5". A side is stored as text
  // in most fields, "neutral" as "neutrals", but for CoalitionHasHelipad "Blue" becomes the number
  // 2. Requests with missing parameters show the defaults, such as 10 percent for Random.
  const std::vector<Case> cases = {
      {"conditions", R"({"type": "GroupInZone", "params": {"group": 5.0, "zone_id": "Bravo"}})", R"({"predicate": "c_part_of_group_in_zone", "group": 5, "zone": 4})"},
      {"conditions", R"({"type": "UnitDead", "params": {"unit_id": "12"}})", R"({"unit": 13})"},
      {"conditions", R"({"type": "UnitDead", "params": {"unit_name": "Tank-1"}})", R"({"unit": 12})"},
      {"conditions", R"({"type": "UnitDead", "params": {"unit": "FARP-1"}})", R"({"unit": 14})"},
      {"conditions", R"({"type": "UnitInMovingZone", "params": {"zone_unit_name": "Viper-1", "unit": 12, "zone_id": 3}})", R"({"unit": 12, "zone": 3, "zoneunit": 11})"},
      {"conditions", R"({"type": "AllOfCoalitionInZone", "params": {"coalitionlist": "NEUTRAL", "zone_id": 3, "unit_type": "vehicle"}})", R"({"coalitionlist": "neutrals", "zone": 3, "unitType": "GROUND"})"},
      {"conditions", R"({"type": "AllOfCoalitionInZone", "params": {"coalition": "Blue", "zone_id": 3}})", R"({"coalitionlist": "blue", "unitType": "ALL"})"},
      {"conditions", R"({"type": "FlagIsTrue", "params": {"flag": 5}})", R"({"flag": "5"})"},
      {"conditions", R"({"type": "UnitAltitudeHigherAGL", "params": {"unit_id": 11}})", R"({"altitude": 1})"},
      {"conditions", R"({"type": "UnitHeadingWithin", "params": {"unit_id": 11}})", R"({"max_unit_heading": 360})"},
      {"conditions", R"({"type": "BombInZone", "params": {"zone_id": 3}})", R"({"typebomb": {}, "numbombs": 1, "zone": 3})"},
      {"conditions", R"({"type": "BombInZone", "params": {"zone_id": 3, "type_dict": {"1": 4, "2": 5, "3": 37.0, "4": 123}}})", R"({"typebomb": {"1": 4, "2": 5, "3": 37, "4": 123}})"},
      {"conditions", R"({"type": "SignalFlareInZone", "params": {"zone_id": 3, "color": 2}})", R"({"flare_color": "2", "numflares": 1})"},
      {"conditions", R"({"type": "CargoUnhookedInZone", "params": {"cargo_id": 14.0, "zone_id": 3}})", R"({"cargo": 14})"},
      {"conditions", R"({"type": "CoalitionHasHelipad", "params": {"coalition": "Blue", "helipad_id": 14.0}})", R"({"coalitionlist": 2, "helipadlist": 14})"},
      {"conditions", R"({"type": "MissionScoreHigher", "params": {"coalitionlist": "offline"}})", R"({"coalitionlist": "offline", "score": 50})"},
      {"conditions", R"({"type": "PlayerScoreMore", "params": {"score": 30}})", R"({"scores": 30})"},
      {"conditions", R"({"type": "Random", "params": null})", R"({"percent": 10})"},
      {"conditions", R"({"type": "FlagEquals", "params": {}})", R"({"predicate": "c_flag_equals", "flag": "1", "value": 10})"},
      {"conditions", R"({"type": "FlagEquals", "params": {"flag": "go", "value": 0}})", R"({"flag": "go", "value": 0})"},
      {"actions", R"({"type": "message_to_blue_coalition", "params": {}})", R"({"predicate": "a_out_text_delay_s", "coalitionlist": "blue", "seconds": 10, "clearview": false, "start_delay": 0})"},
      {"actions", R"({"type": "SetFlag", "params": {}})", R"({"flag": "1"})"},
      {"actions", R"({"type": "IncreaseFlag", "params": {}})", R"({"flag": "1", "value": 10})"},
      {"actions", R"({"type": "SetFlagRandom", "params": {"min_value": 50, "max_value": 10}})", R"({"min_value": 50, "max_value": 10})"},
      {"actions", R"({"type": "lua", "params": {"code": "x = 1"}})", R"({"predicate": "a_do_script", "text": "x = 1"})"},
      {"actions", R"({"type": "MarkToAll", "params": {"zone_id": "Alpha"}})", R"({"value": 10, "zone": 3, "readonly": false})"},
      {"actions", R"({"type": "MarkToCoalition", "params": {"zone_id": 3, "coalition": "Neutral"}})", R"({"coalitionlist": "neutrals"})"},
      {"actions", R"({"type": "AddRadioItemForCoalition", "params": {"radiotext": "x", "coalition": "ALL"}})", R"({"coalitionlist": "all", "flag": "1", "value": 1})"},
      {"actions", R"({"type": "EndMission", "params": {"winner": "NEUTRAL"}})", R"({"winner": "neutrals", "start_delay": 0})"},
      {"actions", R"({"type": "AITaskPush", "params": {"group_id": 5, "task_index": 2.0}})", R"({"ai_task": {"1": 5, "2": 2}})"},
      {"actions", R"({"type": "MessageToCountry", "params": {"country": 2}})", R"({"countrylist": 2})"},
      {"actions", R"({"type": "SignalFlare", "params": {"zone": "Alpha", "bearing": 90.0}})", R"({"zone": 3, "altitude": 1, "color": "0", "bearing": "90"})"},
      {"actions", R"({"type": "ExplodeWPMarker", "params": {"zone": 3, "color": "4"}})", R"({"color": "4", "name": ""})"},
      {"actions", R"({"type": "ExplodeUnit", "params": {"unit_name": "Viper-1"}})", R"({"unit": 11, "volume": 1000})"},
      {"actions", R"({"type": "ZoneIncrementResize", "params": {"zone": 3}})", R"({"meters": 1000})"},
      {"actions", R"({"type": "CockpitHighlightPosition", "params": {"highlight_id": 2}})", R"({"highlight_id": 2, "in_cockpit_position_x": 1, "in_cockpit_position_y": 0, "in_cockpit_position_z": 0, "size_of_box_x": 0.1, "size_of_box_y": 0.1, "size_of_box_z": 0.1})"},
      {"actions", R"({"type": "RadioTransmission", "params": {"resource_key": "ResKey_Action_5", "zone_id": "Alpha", "modulation": "fm ", "frequency_mhz": 251.0}})", R"({"file": "ResKey_Action_5", "zone": 3, "modulation": false, "loop": false, "frequency": 251, "power": 100, "name": "", "start_delay": 0})"},
      {"actions", R"({"type": "PictureToAll", "params": {"resource_key": "ResKey_Action_5", "horz_alignment": "RIGHT", "size_units": "window"}})", R"({"seconds": 10, "clearview": false, "start_delay": 0, "horzAlignment": "2", "vertAlignment": "1", "size": 100, "size_units": "1"})"},
  };
  // RadioTransmission and PictureToAll refer to this key and would be refused without it.
  m->archive.resources.find("DEFAULT")->get()->set(Key("ResKey_Action_5"), Value("a.ogg"));
  for (const Case& c : cases) {
    const ordered_json list = ordered_json::array({ordered_json::parse(c.entry)});
    tr::Rule r("triggerOnce");
    try {
      if (std::string(c.kind) == "conditions") tr::apply_conditions(r, list, *m);
      else tr::apply_actions(r, list, *m);
    } catch (const std::exception& e) {
      // A refused case is reported with its request and the loop goes on, as there is no entry to
      // compare.
      ADD_FAILURE() << c.entry << ": " << e.what();
      continue;
    }
    // at throws if the builder accepted the request and added nothing, so an empty rule cannot
    // slip through.
    const ordered_json got = as_json((std::string(c.kind) == "conditions" ? r.rules : r.actions).at(0));
    const ordered_json stored = ordered_json::parse(c.stored);
    // A field missing from the entry reads as null and so differs from the expected value. JSON
    // numbers compare by value, so 37 and 37.0 count as equal here.
    for (const auto& [k, v] : stored.items())
      EXPECT_EQ(got.value(k, ordered_json()), v) << c.entry << " field " << k << " in " << got.dump();
  }
}

// Texts are minted in every language in reading order; a refusal takes back every key and the counter.
TEST_F(TriggerBuilders, TextsAreMintedAndTakenBackOnARefusal) {
  // Snapshots of the places a minted text touches: both dictionaries and the mission, which has
  // its own maxDictId. They are taken before the first request so that the state after the refusal
  // can be compared with them.
  const auto before_default = as_json(*m->archive.dictionaries.find("DEFAULT"));
  const auto before_ru = as_json(*m->archive.dictionaries.find("RU"));
  const auto before_mission = as_json(m->mission);
  // The first two entries can be built and mint three texts. The third fails on group 99, so at
  // that point there is something to take back.
  const ordered_json refused = ordered_json::parse(R"([
      {"type": "MessageToAll", "params": {"text": "Hello"}},
      {"type": "MarkToAll", "params": {"zone_id": 3, "text": "T", "comment": "C"}},
      {"type": "MessageToGroup", "params": {"group_id": 99, "text": "never"}}])");
  // The guard has to let the refusal travel on after it has cleaned up: refusal_of, outside it,
  // receives the text checked below.
  const std::string text = refusal_of([&] {
    tr::no_text_left_on_refusal(*m, [&] { actions(refused); });
  });
  EXPECT_EQ(text, "MessageToGroup: group_id 99 not found in this mission. Use list_groups to find group ids.");
  // The counter is back at 12 although three numbers had been used, so the next text gets 13 again
  // and no gap is left.
  EXPECT_EQ(m->archive.max_dict_id, 12);
  EXPECT_EQ(as_json(*m->archive.dictionaries.find("DEFAULT")), before_default);
  EXPECT_EQ(as_json(*m->archive.dictionaries.find("RU")), before_ru);
  EXPECT_EQ(as_json(m->mission), before_mission);

  // The same two good entries on the restored mission. Their numbers are exact because the refused
  // attempt left the counter where it was.
  tr::Rule r("triggerOnce");
  tr::no_text_left_on_refusal(*m, [&] { tr::apply_actions(r, ordered_json::array({refused[0], refused[1]}), *m); });
  const ordered_json first = as_json(r.actions[0]), mark = as_json(r.actions[1]);
  // 12 + 1 = 13. The entry stores the key and not the words, and repeats the key in KeyDict_text.
  EXPECT_EQ(first["text"], "DictKey_ActionText_13");
  EXPECT_EQ(first["KeyDict_text"], "DictKey_ActionText_13");
  // MarkToAll mints its text before its comment, hence 14 and then 15.
  EXPECT_EQ(mark["text"], "DictKey_ActionText_14");
  EXPECT_EQ(mark["comment"], "DictKey_ActionComment_15");
  EXPECT_EQ(m->archive.max_dict_id, 15);
  // The words are entered under the same key in both languages, so a key never lacks its text in
  // RU.
  for (const char* lang : {"DEFAULT", "RU"}) {
    // The result is tested for null before it is read, so a language without the key fails the
    // check and does not crash the test.
    const Value* held = m->archive.dictionaries.find(lang)->get()->find(Key("DictKey_ActionText_13"));
    EXPECT_TRUE(held && held->if_text() && *held->if_text() == "Hello") << lang;
  }
  // A language that appeared inside a refused block is gone afterwards.
  refusal_of([&] {
    // Adds a language and then throws by hand, so the guard is tested apart from the builders. It
    // must undo new languages as well as new keys.
    tr::no_text_left_on_refusal(*m, [&] {
      m->archive.dictionaries.set("DE", kestrix::Table::make());
      throw tr::RuleRefusal("refused");
    });
  });
  EXPECT_FALSE(m->archive.dictionaries.contains("DE"));
  // Still 15 and not 12: the guard goes back to the state at the start of its own block, so texts
  // of an earlier successful block stay.
  EXPECT_EQ(m->archive.max_dict_id, 15);
}

// The single-value checks: what passes, in what form, and the sentence of what does not.
TEST(ValueChecks, HoldOneValueToItsKind) {
  // One check on one value. The value is JSON text, so 2 is a number and "2" in quotes is a text.
  // Each check is called with the field name "f" and the label "L", which is where the start of
  // the refusals comes from.
  struct Case {
    const char* check;
    const char* value;
    const char* result;  // the JSON it gives back, or the refusal's text
  };
  // The checks differ in what they let through. an_id refuses true and 2.5, while an_id_or_none
  // answers them with nothing, yet both refuse the text "7". number_not_text refuses a text that
  // reads as a whole number, even with spaces or signs, and lets "1.5" and "Zone 1" pass.
  // trigger_number keeps 251.0 and 251 as they came, while whole_number turns 5.0 into 5.
  const std::vector<Case> cases = {
      {"an_id", "2.0", "2"},
      {"an_id", "\"2\"", "L: f must be a number, not '2'."},
      {"an_id", "\"Zone 1\"", "L: f must be a number, not 'Zone 1'."},
      {"an_id", "2.5", "L: f must be a whole number, not 2.5."},
      {"an_id", "true", "L: f must be a number, not true."},
      {"an_id_or_none", "7", "7"},
      {"an_id_or_none", "true", "null"},
      {"an_id_or_none", "2.5", "null"},
      {"an_id_or_none", "\"7\"", "L: f must be a number, not '7'."},
      {"number_not_text", "\" 24 \"", "L: f must be a number, not ' 24 '."},
      {"number_not_text", "\"-+24\"", "L: f must be a number, not '-+24'."},
      {"number_not_text", "\"1.5\"", "null"},
      {"number_not_text", "\"Zone 1\"", "null"},
      {"number_not_text", "24", "null"},
      {"trigger_number", "251.0", "251.0"},
      {"trigger_number", "251", "251"},
      {"trigger_number", "\"251\"", "L: f must be a number, not '251'."},
      {"trigger_number", "true", "L: f must be a number, not true."},
      {"whole_number", "5.0", "5"},
      {"whole_number", "1.5", "L: f must be a whole number, not 1.5."},
      {"yes_no", "true", "true"},
      {"yes_no", "\"false\"", "L: f takes true or false; got 'false'."},
      {"yes_no", "0", "L: f takes true or false; got 0."},
  };
  for (const Case& c : cases) {
    const ordered_json v = ordered_json::parse(c.value);
    // Holds either the result as JSON text or the sentence of the refusal, so one comparison
    // serves both outcomes.
    std::string got;
    try {
      const std::string check = c.check;
      if (check == "an_id") got = tr::an_id(v, "f", "L").dump();
      else if (check == "an_id_or_none") {
        const auto n = tr::an_id_or_none(v, "f", "L");
        // An id that is absent is written as null, so it can be told from an id and from a
        // refusal.
        got = n ? std::to_string(*n) : "null";
      } else if (check == "number_not_text") {
        // This check returns nothing. Reaching the next line means the value passed, and "null"
        // records that.
        tr::number_not_text(v, "f", "L");
        got = "null";
      } else if (check == "trigger_number") got = tr::trigger_number(v, "f", "L").dump();
      else if (check == "whole_number") got = tr::trigger_number(v, "f", "L", true).dump();
      else got = tr::yes_no(v, "f", "L").dump();
    } catch (const Refusal& e) {
      // A refusal is an expected outcome here and takes the place of the result.
      got = e.what();
    }
    EXPECT_EQ(got, c.result) << c.check << " " << c.value;
  }
  // int_like goes by the JSON type and not by the value, so -3 passes and 5.0 does not, although
  // 5.0 is a whole number. true and "5" fail for the same reason.
  EXPECT_TRUE(tr::int_like(ordered_json(-3)));
  EXPECT_FALSE(tr::int_like(ordered_json(5.0)));
  EXPECT_FALSE(tr::int_like(ordered_json(true)));
  EXPECT_FALSE(tr::int_like(ordered_json("5")));
}

// The trigger type word and the entry a rule becomes.
TEST(RuleRecord, TypeWordsAndTheStoredEntry) {
  // Space around the word and its case do not matter, and the short word becomes the stored
  // predicate.
  EXPECT_EQ(tr::make_rule(ordered_json("  ONCE ")).predicate, "triggerOnce");
  // The misspelt form is the predicate that is stored. It is accepted as it stands, and the
  // correctly spelt word in the next check leads to it too, so the spelling must not be corrected.
  EXPECT_EQ(tr::make_rule(ordered_json("TriggerContinious")).predicate, "triggerContinious");
  EXPECT_EQ(tr::make_rule(ordered_json("continuous")).predicate, "triggerContinious");
  EXPECT_EQ(tr::make_rule(ordered_json("triggerStart")).predicate, "triggerStart");
  // Words outside the three kinds, among them one that merely begins with a valid word, an empty
  // one and one with spaces around it.
  for (const char* bad : {"triggerFront", "once start", "", " Soon "}) {
    try {
      tr::make_rule(ordered_json(bad));
      // Reached only if make_rule accepted the word, which would otherwise pass unnoticed.
      ADD_FAILURE() << bad;
    } catch (const tr::RuleRefusal& e) {
      // The word is quoted as it was given, with its spaces and capitals: " Soon " is not trimmed
      // in the message.
      EXPECT_EQ(std::string(e.what()), "Unknown trigger_type " + pyfmt::repr(std::string(bad)) +
                                           ". Use 'once', 'continuous', or 'start'.");
    }
  }
  // The second argument is the comment. It keeps its spaces, unlike the trigger word, which is
  // trimmed.
  tr::Rule r = tr::make_rule(ordered_json("once"), " kept as given ");
  // Three conditions with different predicates, so the numbering in the finished entry shows
  // whether their order was kept.
  for (const char* p : {"a", "b", "c"}) {
    auto e = kestrix::Table::make();
    e->set(Key("predicate"), Value(p));
    r.add_condition(e);
  }
  const ordered_json entry = as_json(tr::trigger_entry(r));
  EXPECT_EQ(entry["comment"], " kept as given ");
  // Present as empty text even though this rule sets no event.
  EXPECT_EQ(entry["eventlist"], "");
  // Conditions are numbered from 1 in the order they were added, as Lua lists are, and the numbers
  // become text keys in JSON. The first, "a", is therefore under "1" and the third, "c", under
  // "3".
  EXPECT_EQ(entry["rules"]["1"]["predicate"], "a");
  EXPECT_EQ(entry["rules"]["3"]["predicate"], "c");
  // A rule without actions still gets an empty table for them, and turning it into an entry is not
  // refused.
  EXPECT_TRUE(entry["actions"].empty());
  // The required parameters come first and the optional ones follow in alphabetical order. This
  // text is what a refusal of an unknown parameter lists, so a change here changes those
  // sentences.
  EXPECT_EQ(tr::action_params("radiotransmission")->describe(),
            "resource_key (required), zone_id (required), frequency_mhz, loop, mic_effects, modulation, name, power, "
            "squelch_effects, start_delay, subtitle");
  // Two names of one required setting are joined by a bar and marked as one of the two. They stand
  // after the plain required names and before the optional ones.
  EXPECT_EQ(tr::action_params("marktocoalition")->describe(),
            "zone_id (required), coalition | coalitionlist (required, one of), comment, marker_id, readonly, text");
  // A value with no parameters at all gives a sentence and not an empty text, which would leave a
  // refusal that lists them unfinished.
  EXPECT_EQ(tr::ActionParams{}.describe(), "(this action takes no parameters)");
}
