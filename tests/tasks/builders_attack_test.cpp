// The attack, engage and fire-at-point builders: the stored form each writes for its parameters, its refusals
// in their order, and, on the missions the editor saved, the engage-targets tasks it wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "door_env.h"
#include "kestrix/value_json.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/tasks/builder_forms.h"
#include "wendral/tasks/builders_attack.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tasks/task_door.h"
#include "wendral/tasks/task_kinds.h"

namespace {

using namespace tasks_test;
namespace td = wendral::task_door;
namespace tb = wendral::task_builders;
namespace tl = wendral::task_lookups;
namespace pk = wendral::param_kinds;

// Checks the attack task builders along two routes. The `built` helper calls a builder directly
// through `_refinement`, so the results show its raw form, while the refusal and completion tests
// go through `_build_task`, which also runs the door's own checks and finishing steps. Expected
// tasks come from small form functions that spell out the whole stored table, so a missing or
// extra key fails a comparison just as a wrong value does. Two tests switch to the real install
// for editor ranges and weapon choices, and the last rebuilds tasks read from saved missions.
// `AUTO` is the weapon the expected forms hold when a case names none.
const std::int64_t AUTO = tb::AUTO_WEAPON;

// Fixture for the tests in this file. GoogleTest constructs it anew for each test, so no test sees
// another's mission.
class AttackBuilders : public tasks_test::RegisteredBuilders {
 protected:
  // The target ids in the cases refer to this mission: groups 2 and 3 and unit 21 resolve in it,
  // while group 99 and unit 999 do not and serve as the unknown ids.
  std::unique_ptr<kestrix::Mission> m = door_test::mission();
  // Held as a member so that it lasts for the whole test. Its word matches the "Nothing was
  // added." ending that the full refusal texts expect.
  pk::RefusedWasScope verb{"added"};

  // Each case through the whole door, for the F-16 flight of the fixture mission.
  template <typename Cases>
  void expect_refusals(const Cases& cases) {
    // `Cases` can be any list whose elements have `type`, `params`, `start` and `whole`. The group
    // id passed is always 1, so refusals that depend on the category of the tasked group are not
    // covered by this helper.
    for (const auto& c : cases) {
      // A task that is built without complaint gives an empty text, which matches no case here
      // because each one expects a non-empty `start`.
      std::string got = refusal([&] { td::_build_task(c.type, c.params, m.get(), json(1)); });
      // A case with `whole` set pins the complete text, and the others pin only how it begins.
      // When the refusal is shorter than `start`, `substr` returns what there is and the
      // comparison fails normally. The full text is streamed in that branch because the truncated
      // one hides the rest of the message.
      if (c.whole)
        EXPECT_EQ(got, c.start) << c.type << " " << c.params.dump();
      else
        EXPECT_EQ(got.substr(0, c.start.size()), c.start) << c.type << " " << c.params.dump() << "\n" << got;
    }
  }
};

// What the builder alone hands back (before the door completes the task), with every parameter read.
json built(const char* type, const json& params, const kestrix::Mission* mission = nullptr,
           std::optional<json> group_id = std::nullopt) {
  // The builder marks parameters as read on this record, so the same object has to serve for both
  // the build and the unread check after it.
  tl::TaskReads reads(params);
  // The kind row must be attached before the builder runs, since the builder reads its parameters
  // through this record. A type without a row is still passed on, with nothing attached.
  if (auto table = wendral::task_kinds::for_task(type)) reads.attach(std::move(*table), type);
  std::optional<td::BuiltTask> t = td::_refinement(type, reads, mission, group_id, std::nullopt, std::nullopt);
  // `ADD_FAILURE` is used because GoogleTest's fatal macros return without a value and cannot
  // stand in a function returning json. The null json handed back lets the caller carry on to its
  // own comparison.
  if (!t) {
    ADD_FAILURE() << type << " has no builder";
    return json();
  }
  // Catches a builder that silently ignores a parameter it was given. `front()` is evaluated only
  // when the assertion fails, which is exactly when the list has an element, so the passing case
  // never touches an empty vector.
  EXPECT_TRUE(reads.unread().empty()) << type << " left unread: " << reads.unread().front();
  return t->task;
}

// `params` is taken by value and moved into the task, so callers can hand over a temporary without
// another copy.
json task(const char* id, json params) { return json{{"id", id}, {"params", std::move(params)}}; }

// The optional altitude sets two fields at once. No altitude gives `altitudeEnabled` false with
// `altitude` 0, whereas an altitude of 0 gives `altitudeEnabled` true with the same 0, so only the
// switch tells "not given" from "given as sea level". `attackQty` is 1 here even though its limit
// is off.
json attack_group(json gid, bool group_attack, std::optional<json> altitude, json weapon = AUTO) {
  return task("AttackGroup", {{"groupId", gid}, {"weaponType", weapon}, {"groupAttack", group_attack},
                              {"attackQtyLimit", false}, {"attackQty", 1}, {"altitudeEnabled", altitude.has_value()},
                              {"altitude", altitude.value_or(0)}, {"directionEnabled", false}, {"direction", 0},
                              {"expend", "Auto"}});
}

// Differs from the attack form in small ways that the whole-table comparison depends on:
// `attackQty` is 0 rather than 1, there is a `priority` of 1, and neither `altitude` nor `expend`
// is present.
json engage_unit(json uid, bool visible) {
  return task("EngageUnit", {{"unitId", uid}, {"visible", visible}, {"groupAttack", false}, {"priority", 1},
                             {"weaponType", AUTO}, {"directionEnabled", false}, {"direction", 0},
                             {"altitudeEnabled", false}, {"attackQtyLimit", false}, {"attackQty", 0}});
}

// `given` is separate from `rounds` because the default also stores a number: without a rounds
// parameter the task holds `expendQty` 1 with `expendQtyEnabled` false, and with 20 rounds it
// holds 20 and true. The counter-battery key is left out here and added by the tests that expect
// it.
json fire_at(double x, double y, json rounds, bool given, json radius, json weapon = AUTO) {
  return task("FireAtPoint", {{"x", x}, {"y", y}, {"expendQty", rounds}, {"expendQtyEnabled", given},
                              {"zoneRadius", radius}, {"templateId", ""}, {"weaponType", weapon}, {"alt_type", 1}});
}

// Works on its own copy of `t`, so a shared form such as `plain` or `guns` can be varied
// repeatedly without changing. The key is added when absent and overwritten when present.
json with(json t, const char* key, json value) {
  t["params"][key] = std::move(value);
  return t;
}

// Each case fixes the complete output for one set of parameters. The types are written in several
// ways, such as `Attack_Grp`, `attackgroup` and `Engage Grp`, and each must come back under its
// one stored id.
TEST_F(AttackBuilders, StoredFormsWithTheEditorsDefaults) {
  const json all = json::array({"All"});
  struct Case {
    const char* type;
    json params;
    bool on_mission;  // the fixture mission, for the F-16 flight (group 1)
    json stored;
  };
  // The engage-targets cases separate three distances: none given leaves `maxDist` out, 0 stores
  // `maxDist` 0 with the switch off, and 15000 stores the figure with the switch on. Target types
  // are trimmed and put in their stored case, so "air" and " NAVAL " become "Air" and "Naval",
  // joined as "Air;Naval" in `value`; an empty list counts as "All". A zone without a radius gets
  // 5000, and its position may be flat or wrapped in `xy`.
  const std::vector<Case> cases = {
      {"AttackGroup", json::object(), true, attack_group(0, false, std::nullopt)},
      {"Attack_Grp", {{"group_id", 2.0}, {"group_attack", true}, {"altitude_m", 0}}, true, attack_group(2, true, 0)},
      {"attackgroup", {{"group_id", 3}, {"altitude_m", 2500.5}, {"weapon_type", 1069547520}}, true,
       attack_group(3, false, 2500.5, 1069547520)},
      {"EngageGroup", json::object(), false,
       task("EngageGroup", {{"groupId", 0}, {"visible", false}, {"priority", 1}, {"weaponType", AUTO}})},
      // The builder looks no group up: the door checks the reference afterwards.
      {"Engage Grp", {{"group_id", 99}, {"visible", true}}, true,
       task("EngageGroup", {{"groupId", 99}, {"visible", true}, {"priority", 1}, {"weaponType", AUTO}})},
      {"EngageTargets", json::object(), false,
       task("EngageTargets", {{"targetTypes", all}, {"value", "All"}, {"maxDistEnabled", false}, {"priority", 0}})},
      {"EngageTargets", {{"target_types", json::array({"air", " NAVAL "})}, {"max_distance_m", 15000}, {"priority", 3}},
       false,
       task("EngageTargets", {{"targetTypes", json::array({"Air", "Naval"})}, {"value", "Air;Naval"},
                              {"maxDistEnabled", true}, {"maxDist", 15000}, {"priority", 3}})},
      {"Engage_Targets", {{"target_types", json::array()}, {"max_distance_m", 0}}, false,
       task("EngageTargets", {{"targetTypes", all}, {"value", "All"}, {"maxDistEnabled", false}, {"maxDist", 0},
                              {"priority", 0}})},
      {"EngageUnit", json::object(), true, engage_unit(0, false)},
      {"ENGAGEUNIT", {{"unit_id", 21}, {"visible", true}}, true, engage_unit(21, true)},
      {"EngageUnit", {{"unit_id", 999}}, false, engage_unit(999, false)},
      {"EngageTargetsInZone", {{"position", {{"x", 100}, {"y", -200}}}}, false,
       task("EngageTargetsInZone", {{"targetTypes", all}, {"value", "All"}, {"priority", 0}, {"x", 100}, {"y", -200},
                                    {"zoneRadius", 5000}})},
      {"Engage_Targets_In_Zn",
       {{"position", {{"xy", {{"x", 1.5}, {"y", 2}}}}}, {"radius_m", 1500.5},
        {"target_types", json::array({"fighters", "Ground Units"})}},
       true,
       task("EngageTargetsInZone", {{"targetTypes", json::array({"Fighters", "Ground Units"})},
                                    {"value", "Fighters;Ground Units"}, {"priority", 0}, {"x", 1.5}, {"y", 2},
                                    {"zoneRadius", 1500.5}})},
      {"FireAtPoint", {{"position", {{"x", 10}, {"y", 20}}}}, false, fire_at(10, 20, 1, false, 0)},
      // A plane group holds no counter-battery radius; the convoy (a vehicle group) holds 0.
      {"FireAt", {{"position", {{"x", 10}, {"y", 20}}}, {"rounds", 20}, {"radius_m", 150}}, true,
       fire_at(10, 20, 20, true, 150)},
      {"fire_at_point", {{"position", {{"x", 10}, {"y", 20}}}, {"rounds", 5.0}, {"radius_m", 0.5},
                         {"weapon_type", 52613349374}},
       true, fire_at(10, 20, 5, true, 0.5, 52613349374)},
  };
  // Comparing json numbers treats 2.0 and 2 as equal, so this loop cannot tell whether an id or a
  // count was stored as a whole number. The separate `rounds` check after it covers that for
  // `expendQty`.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params.dump());
    // Without a mission the builder has nothing to look a target up in, which is why unit 999 is
    // stored as given here, while the refusal test passes the mission and expects the same id to
    // be turned down.
    const json got = c.on_mission ? built(c.type, c.params, m.get(), json(1)) : built(c.type, c.params);
    EXPECT_EQ(got, c.stored);
  }
  // The rounds read as a whole number.
  EXPECT_TRUE(built("FireAtPoint", {{"position", {{"x", 0}, {"y", 0}}}, {"rounds", 5.0}})["params"]["expendQty"]
                  .is_number_integer());
  // A stored target being rebuilt is kept as the file holds it, unlooked.
  for (const auto& [type, key, stored] : {std::tuple{"AttackGroup", "group_id", "groupId"},
                                          std::tuple{"EngageUnit", "unit_id", "unitId"}}) {
    SCOPED_TRACE(type);
    json got;
    // A refusal is thrown, so a builder that tried to look the held marker up as an id would be
    // reported here. Assigning inside the macro keeps the built task for the check on the next
    // line.
    EXPECT_NO_THROW(got = built(type, {{key, tl::held_target()}}, m.get(), json(1)));
    EXPECT_TRUE(tl::is_held_target(got["params"][stored]));
  }
}

// The key has to be absent, not 0, for any group that is not a ground vehicle group, so the
// expected forms differ by the presence of the key alone.
TEST_F(AttackBuilders, FireAtPointHoldsACounterBatteryRadiusOnGroundVehiclesOnly) {
  using namespace door_test;
  // A mission of its own, holding one vehicle group (3) and one ship group (8), so that two
  // surface categories can be compared with the same parameters.
  json mj = {{"coalition",
              {{"blue",
                {{"country", json::array({{{"id", 2}, {"name", "USA"},
                                           {"vehicle", {{"group", json::array({group(3, "Guns", json::array({unit(31, "M-109")}),
                                                                                     json::array({point(0, 0)}))})}}},
                                           {"ship", {{"group", json::array({group(8, "Navy", json::array({unit(81, "USS_Arleigh_Burke_IIa")}),
                                                                                   json::array({point(0, 0)}))})}}}}})}}}}}};
  kestrix::Mission mission;
  mission.mission = *kestrix::value_of_json(mj).if_table();
  const json params = {{"position", {{"x", 1}, {"y", 2}}}};
  const json plain = fire_at(1, 2, 1, false, 0);
  // Group 3 is recognised both as a number and as the string "3". The remaining rows take the
  // plain form: a ship group, an id the mission lacks (77), no group id, and an id with no mission
  // to find it in. None of these is a refusal, because the group here is the one receiving the
  // task, not its target.
  const std::vector<std::tuple<const kestrix::Mission*, std::optional<json>, json>> cases = {
      {&mission, json(3), with(plain, "counterbattaryRadius", 0)},
      {&mission, json("3"), with(plain, "counterbattaryRadius", 0)},
      {&mission, json(8), plain},
      {&mission, json(77), plain},
      {&mission, std::nullopt, plain},
      {nullptr, json(3), plain},
  };
  // `built` takes the mission as a pointer, so one loop covers both the mission and the null case.
  // The failure text has to test `gid` first, since one row has none to print.
  for (const auto& [where, gid, stored] : cases)
    EXPECT_EQ(built("FireAtPoint", params, where, gid), stored) << (gid ? gid->dump() : "no group");
}

// One expected refusal. The field names matter because `expect_refusals` is a template that reads
// them by name.
struct Refused {
  const char* type;
  json params;
  std::string start;  // the whole text unless `whole` is false
  bool whole;
};

// Many cases carry a single fault, and those with several pin which one is reported first.
// Reordering the reads in a builder would therefore fail here even if each check still worked.
TEST_F(AttackBuilders, RefusalsInTheirOrder) {
  // A valid position, so that a case can get past the position check and reach the parameter it is
  // really about. Cases that leave it out expect the missing position to be reported ahead of
  // their other faults.
  const json at = {{"x", 0}, {"y", 0}};
  const std::string no_zone =
      "EngageTargetsInZone requires a 'position' target param ({lat_lon: {lat, lon}}, {xy: {x, y}}, or flat {lat, "
      "lon} or {x, y}).";
  // Unsupported parameters are reported together in alphabetical order: `expend`, `direction`,
  // `attack_qty` are listed as `attack_qty`, `direction`, `expend`. The engage-targets cases drop
  // one fault at a time: with distance -1, priority 256 and a bare string for the types the
  // distance is named, and without the distance the priority is. `1LL << 40` needs the long long
  // operand, because shifting a plain int that far is undefined.
  const std::vector<Refused> cases = {
      {"AttackGroup", {{"group_id", 99}}, "Target group_id=99 does not exist in this mission. Use list_groups to find valid ids.", true},
      {"AttackGroup", {{"group_id", 2}, {"group_attack", "yes"}}, "group_attack", false},
      {"AttackGroup", {{"group_id", 2}, {"altitude_m", "high"}}, "altitude_m", false},
      {"AttackGroup", {{"group_id", 2}, {"weapon_type", 1LL << 40}}, "weapon_type", false},
      {"AttackGroup", {{"group_id", 2}, {"expend", "All"}}, "AttackGroup does not support ['expend']", false},
      {"AttackGroup", {{"group_id", 2}, {"attack_qty", 2}}, "AttackGroup does not support ['attack_qty']", false},
      {"EngageGroup", {{"group_id", 2}, {"visible", 1}}, "visible", false},
      {"EngageGroup", {{"group_id", 2}, {"priority", 2}}, "EngageGroup does not support ['priority']", false},
      {"EngageGroup", {{"group_id", 2}, {"weapon_type", 2}}, "EngageGroup does not support ['weapon_type']", false},
      {"EngageTargets", {{"target_types", {{"1", "Air"}}}},
       "target_types must be a list of target-category strings, got object.", true},
      {"EngageTargets", {{"target_types", "Air"}}, "target_types must be a list of target-category strings, got string.", true},
      {"EngageTargets", {{"target_types", 5}}, "target_types must be a list of target-category strings, got integer.", true},
      {"EngageTargets", {{"target_types", json::array({"Air", "Blimps"})}},
       "target_types: 'Blimps' is not a target type. It takes a list of these, in any case: ", false},
      {"EngageTargets", {{"priority", 256}},
       "priority must be 0 to 255, as the Mission Editor's priority box takes it -- not 256. Nothing was added.", true},
      {"EngageTargets", {{"priority", 1.5}}, "priority", false},
      {"EngageTargets", {{"max_distance_m", 600000}}, "max_distance_m", false},
      // The distance is read before the priority, and both before the target types.
      {"EngageTargets", {{"max_distance_m", -1}, {"priority", 256}, {"target_types", "Air"}}, "max_distance_m", false},
      {"EngageTargets", {{"priority", 256}, {"target_types", "Air"}}, "priority", false},
      {"EngageTargets", {{"weapon_type", 2}}, "EngageTargets does not support ['weapon_type']", false},
      {"EngageUnit", {{"unit_id", 999}},
       "Target unit_id=999 does not exist in this mission. Use list_groups / get_group to find valid unit ids.", true},
      {"EngageUnit", {{"unit_id", 31}, {"weapon_type", 2}, {"priority", 1}},
       "EngageUnit does not support ['priority', 'weapon_type']. Supported params: ['unit_id', 'visible'].", false},
      {"EngageUnit", {{"unit_id", 21}, {"visible", "no"}}, "visible", false},
      {"EngageTargetsInZone", {{"radius_m", -5}, {"target_types", 3}}, no_zone, true},
      {"EngageTargetsInZone", {{"position", at}, {"priority", 1}},
       "EngageTargetsInZone does not support ['priority']. Supported params: ['position', 'radius_m', "
       "'target_types'].", false},
      {"EngageTargetsInZone", {{"position", {{"x", true}, {"y", 0}}}},
       "position.x must be a number, not true. Nothing was added.", true},
      {"EngageTargetsInZone", {{"position", at}, {"target_types", {{"1", "Air"}}}},
       "target_types must be a list of target-category strings, got object.", true},
      {"FireAtPoint", {{"position", at}, {"expend", "All"}, {"direction", 90}, {"attack_qty", 2}},
       "FireAtPoint does not support ['attack_qty', 'direction', 'expend']. Supported params: ['position', "
       "'radius_m', 'rounds', 'weapon_type'].", false},
      {"FireAtPoint", {{"rounds", 0}, {"radius_m", 1200}},
       "FireAtPoint requires a 'position' target param ({lat_lon: {lat, lon}}, {xy: {x, y}}, or flat {lat, lon} or "
       "{x, y}).", true},
      {"FireAtPoint", {{"position", at}, {"rounds", 5.5}}, "rounds", false},
      {"FireAtPoint", {{"position", at}, {"weapon_type", 1LL << 40}}, "weapon_type", false},
  };
  expect_refusals(cases);
}

// The ranges the kind table holds a type to come with the type's row, which the editor's action table selects.
TEST_F(AttackBuilders, RangeRefusalsOnTheRealInstall) {
  // The ranges come from the editor's own data, so without an install there is nothing to test and
  // the test is skipped, not failed.
  if (!real_install_present()) GTEST_SKIP() << "no real install";
  // Has to come before any task is built, since the cases expect the ranges of this install.
  use(REAL);
  const json at = {{"x", 0}, {"y", 0}};
  // The fire-at-point rows fix the order rounds, radius, weapon. Rounds 0 with radius 1200 names
  // the rounds; radius 1200 with a bad weapon names the radius; once the radius is a valid 0, the
  // weapon is named. Rounds 0 and 101 sit just outside either end of the range 1 to 100.
  const std::vector<Refused> cases = {
      {"EngageTargetsInZone", {{"position", at}, {"radius_m", 500001}}, "radius_m must be", false},
      {"AttackGroup", {{"group_id", 2}, {"altitude_m", -1}}, "altitude_m must be", false},
      {"FireAtPoint", {{"position", at}, {"rounds", 0}, {"radius_m", 1200}},
       "rounds must be from 1 to 100, the Mission Editor's range for it, not 0. Nothing was added.", true},
      {"FireAtPoint", {{"position", at}, {"rounds", 101}}, "rounds must be from 1 to 100", false},
      {"FireAtPoint", {{"position", at}, {"radius_m", 1200}, {"weapon_type", 1LL << 40}},
       "radius_m must be from 0 to 1000 m, the Mission Editor's range for it, not 1200. Nothing was added.", true},
      {"FireAtPoint", {{"position", at}, {"radius_m", 0}, {"weapon_type", 1LL << 40}}, "weapon_type", false},
  };
  expect_refusals(cases);
}

// The door completes what the builders leave open, with the editor's action table: the weapon the editor picks
// for a gun firing at a point, a target of 0 left out as the editor writes a task with no target yet, and an
// engage group the mission does not hold refused by the reference check the builder leaves to it.
TEST_F(AttackBuilders, TheDoorCompletesWhatTheBuildersLeaveOpen) {
  // The weapon the door fills in comes from the editor's action table, so this test also needs the
  // real install.
  if (!real_install_present()) GTEST_SKIP() << "no real install";
  use(REAL);
  const json at = {{"x", 1}, {"y", 2}};
  // The expected result for the convoy: the door has put a specific weapon in place of `AUTO`, and
  // the counter-battery radius of 0 is there because group 3 is a vehicle group.
  const json guns = with(fire_at(1, 2, 1, false, 0, 52613349374), "counterbattaryRadius", 0);
  // The builder alone stores a `groupId` of 0 for an attack without a target, as the stored-forms
  // test shows. The door has to remove the key, so the expected form is the builder's with the key
  // erased; a leftover 0 would fail the comparison.
  json no_group = attack_group(0, false, std::nullopt);
  no_group["params"].erase("groupId");
  // The same for a unit target, reached by a different route: the case passes `unit_id` 0
  // explicitly, and that too must count as no target yet.
  json no_unit = engage_unit(0, false);
  no_unit["params"].erase("unitId");
  struct Case {
    const char* type;
    json params;
    int group;  // the group the task is for: 1 the F-16 flight, 3 the convoy
    // Names a field whose value is taken from the result instead of being pinned, or null when the
    // whole task is pinned.
    const char* key;
    std::optional<json> stored;  // none: refused
  };
  // The second row checks that completion fills gaps only: a weapon the caller named stays as
  // given, where the first row has one chosen for it. The last row is the group 99 that the
  // builder accepted in the stored-forms test.
  const std::vector<Case> cases = {
      {"FireAtPoint", {{"position", at}}, 3, nullptr, guns},
      {"FireAtPoint", {{"position", at}, {"weapon_type", 1069547520}}, 3, nullptr,
       with(guns, "weaponType", 1069547520)},
      {"AttackGroup", json::object(), 1, "weaponType", no_group},
      {"EngageUnit", {{"unit_id", 0}}, 1, "weaponType", no_unit},
      {"EngageGroup", {{"group_id", 99}}, 1, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params.dump());
    if (!c.stored) {
      // Only the fact of a refusal is checked, so the wording of the reference check can change
      // without touching this test.
      EXPECT_NE(refusal([&] { td::_build_task(c.type, c.params, m.get(), json(c.group)); }), "");
      continue;
    }
    json got = td::_build_task(c.type, c.params, m.get(), json(c.group)).task;
    // A copy, because the case is const and one field of the expected task may be overwritten
    // before comparing.
    json want = *c.stored;
    // The weapon the editor picks for an air attack with no target is the editor's table's business.
    if (c.key) want["params"][c.key] = got["params"][c.key];
    EXPECT_EQ(got, want);
  }
}

// Every engage-targets task the editor saved in the shared missions, built again from the parameters it holds:
// the same target types in the same order and the same priority and distance switch. A distance box that is
// switched off keeps its last figure in the file, which the game ignores; the builder writes none.
TEST_F(AttackBuilders, EngageTargetsAsTheEditorSavedThem) {
  // The folder comes from a macro set by the build, joined as a string before it becomes a path.
  const std::filesystem::path folder = std::string(WENDRAL_SHARED_FIXTURES) + "/miz";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no shared missions";
  // Brings both shapes a Lua list can take as json, an array or an object with numbered keys, to a
  // plain array. The keys are turned into numbers before sorting because as text "10" would come
  // before "2" and the order of the target types would be lost.
  auto as_list = [](const json& v) {
    if (v.is_array()) return v;
    std::vector<std::pair<std::int64_t, json>> items;
    for (const auto& [k, item] : v.items()) items.emplace_back(std::stoll(k), item);
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json out = json::array();
    for (auto& [n, item] : items) out.push_back(item);
    return out;
  };
  std::vector<json> stored;
  // A `std::function` because the lambda has to call itself by name. It searches the entire
  // mission table instead of known paths, so tasks are found at whatever depth they are nested.
  std::function<void(const json&)> walk = [&](const json& v) {
    if (!v.is_structured()) return;
    // `is_object` has to be tested first, as `value` throws on an array. The walk goes on into the
    // children after a match, so a task nested inside another one is collected too.
    if (v.is_object() && v.value("id", json()) == "EngageTargets" && v.contains("params")) stored.push_back(v["params"]);
    for (const auto& [k, item] : v.items()) walk(item);
  };
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".miz") continue;
    wendral::model_rules::LoadReport report;
    auto mission = wendral::mission_loader::open(entry.path().string(), report);
    walk(kestrix::as_json(kestrix::Value(mission->mission)));
  }
  // Without this, a folder with no such tasks would let the loop below run zero times and the test
  // pass having compared nothing.
  ASSERT_FALSE(stored.empty());
  for (const json& saved : stored) {
    SCOPED_TRACE(saved.dump());
    json params = {{"target_types", as_list(saved["targetTypes"])}, {"priority", saved["priority"]}};
    // Passed on only when the switch is on, because a positive distance makes the builder switch
    // it on: a saved 15000 with the switch off would come back enabled and no longer match.
    if (saved.value("maxDistEnabled", false)) params["max_distance_m"] = saved["maxDist"];
    json ours = built("EngageTargets", params)["params"];
    // Goes over the saved keys, so a key that only the builder writes is not looked at. A saved
    // key the builder leaves out reads as null from `ours` and shows up as a mismatch.
    for (const auto& [key, value] : saved.items()) {
      if (key == "maxDist" && !saved.value("maxDistEnabled", false)) continue;
      // Converting both sides to `nlohmann::json`, which keeps object keys sorted, makes the
      // comparison independent of key order. The target types are compared as lists, so their
      // order still counts.
      EXPECT_EQ(nlohmann::json(key == "targetTypes" ? as_list(value) : value), nlohmann::json(ours[key])) << key;
    }
  }
}

}  // namespace
