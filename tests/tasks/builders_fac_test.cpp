// The forward air controller's three tasks: the radio and marking each stores with the editor's defaults,
// the target and marked point of the directed attacks, and the refusals in the order the checks run.
#include <gtest/gtest.h>

#include "builder_call_env.h"

namespace {

using namespace builder_call;
using tasks_test::refusal;
namespace tl = wendral::task_lookups;

// Adds nothing to the shared fixture; it gives these tests their own suite name, while the mission
// m and helpers such as use() come from the base.
class FacBuilders : public Builders {};

// Keyed by the stored task id, with the action-kind name that built() takes beside the type as the
// value.
const std::map<std::string, const char*> KINDS = {
    {"FAC", "FAC"}, {"FAC_EngageGroup", "FAC_ENGAGE_GROUP"}, {"FAC_AttackGroup", "FAC_ATTACK_GROUP"}};
// Works on the normalised spelling, so "FAC Engage" becomes "facengage" and matches the prefix
// test. Any spelling that is neither "fac" nor begins with "facengage" falls through to the attack
// kind, so a row for a fourth task needs its own branch here. The returned pointers are to
// literals and outlive t.
const char* kinds_of(std::string_view type) {
  const std::string t = td::_normalised_type(type);
  return KINDS.at(t == "fac" ? "FAC" : t.rfind("facengage", 0) == 0 ? "FAC_EngageGroup" : "FAC_AttackGroup");
}

// The radio and marking every FAC task ends with.
json radio(json frequency, json designation = "Auto", int modulation = 0, bool datalink = true, int callname = 1,
           int number = 1) {
  // The frequency has no default because the tasks differ: 133000000 for FAC and FAC_EngageGroup,
  // 131000000 for FAC_AttackGroup. It is in hertz, while callers give megahertz, so 251.5 is
  // expected as 251500000.
  return json{{"designation", designation}, {"frequency", frequency}, {"modulation", modulation},
              {"datalink", datalink},       {"callname", callname},   {"number", number}};
}

// Head is a copy, so the caller's object is untouched. A key present in both would take the tail's
// value; the target fields and radio fields used here share none.
json joined(json head, const json& tail) {
  for (const auto& [k, v] : tail.items()) head[k] = v;
  return head;
}

// The weaponType expected when a row names no weapon_type. The number does not fit in 32 bits,
// hence the 64-bit type.
constexpr std::int64_t AUTO = 9663676414;

// Builds each row and compares the complete task, so a field too many fails as surely as a missing
// one. The rows also vary the spelling of type, callsign and designation to show that the stored
// form is the same whatever the caller typed.
TEST_F(FacBuilders, StoredFormsWithTheEditorsDefaults) {
  struct Case {
    const char* type;
    json params;
    // False hands the builder a null mission, which turns the lookups of target and controller
    // off.
    bool on_mission;
    int controller;
    const char* id;
    json stored;
  };
  // Callsigns end as their index: " pointer " is trimmed and matched without regard to case to
  // give 4, "BADGER" gives 19, and the number 7 stays 7.
  const std::vector<Case> cases = {
      {"FAC", json::object(), true, 2, "FAC", radio(133000000)},
      {"fac", {{"frequency_mhz", 251}, {"modulation", "fm"}}, true, 3, "FAC", radio(251000000, "Auto", 1)},
      {"FAC", {{"callsign", " pointer "}, {"number", 3}, {"designation", "ir pointer"}, {"frequency_mhz", 251.5}},
       true, 1, "FAC", radio(251500000.0, "IR-Pointer", 0, true, 4, 3)},
      {"FAC", {{"callsign", 7}, {"designation", "laser"}}, false, 1, "FAC", radio(133000000, "Laser", 0, true, 7)},
      {"FAC_EngageGroup", {{"group_id", 3}}, true, 1, "FAC_EngageGroup",
       joined({{"groupId", 3}, {"visible", false}, {"priority", 0}, {"weaponType", AUTO}}, radio(133000000))},
      {"FAC Engage", {{"group_id", 3}, {"priority", 2}, {"visible", true}, {"weapon_type", 2032}, {"callsign", "BADGER"}},
       true, 2, "FAC_EngageGroup",
       joined({{"groupId", 3}, {"visible", true}, {"priority", 2}, {"weaponType", 2032}},
              radio(133000000, "Auto", 0, true, 19))},
      {"FAC_AttackGroup", {{"group_id", 3}}, true, 1, "FAC_AttackGroup",
       joined({{"groupId", 3}, {"weaponType", AUTO}}, radio(131000000))},
      {"facattack", {{"group_id", 3}, {"position", {{"x", 100}, {"y", -50.5}}}, {"datalink", false}, {"designation", "No"}},
       true, 2, "FAC_AttackGroup",
       joined({{"groupId", 3}, {"x", 100}, {"y", -50.5}, {"weaponType", AUTO}}, radio(131000000, "No", 0, false))},
      // Without a mission neither the target nor the controller is looked up.
      {"FAC_Attack_Group", {{"group_id", 99}, {"position", {{"xy", {{"x", 1}, {"y", 2}}}}}}, false, 7, "FAC_AttackGroup",
       joined({{"groupId", 99}, {"x", 1}, {"y", 2}, {"weaponType", AUTO}}, radio(131000000))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params.dump());
    td::BuiltTask t = built(c.type, kinds_of(c.type), c.params, c.on_mission ? m.get() : nullptr, json(c.controller));
    EXPECT_EQ(t.task, (json{{"id", c.id}, {"params", c.stored}}));
  }
  // A stored target being rebuilt is kept as the file holds it, unlooked.
  tl::TaskReads reads(json{{"group_id", tl::held_target()}});
  // Calls the refinement step directly with a prepared record, because the held target is an
  // internal marker and not something a caller would type.
  auto t = td::_refinement("FAC_AttackGroup", reads, m.get(), json(1), std::nullopt, std::nullopt);
  // Stops the test here on an empty result, since the next line dereferences it.
  ASSERT_TRUE(t);
  EXPECT_EQ(t->task["params"]["groupId"], tl::held_target());
}

// Several rows carry two faults at once, and the expected text tells which check ran first. With
// controller 7 and callsign "Viper" the ship group is reported, not the callsign; with target 42
// and controller 7 the target is reported.
TEST_F(FacBuilders, RefusalsInTheirOrder) {
  const std::string controller =
      "FAC tasks apply only to aircraft (plane/helicopter AFAC) or ground vehicles (JTAC); group ";
  struct Case {
    const char* type;
    json params;
    int controller;
    std::string start;  // the refusal's opening, or the whole sentence
  };
  // Where the start is a bare parameter name, such as "priority" for 256, the row pins which
  // parameter is blamed and leaves the wording free. The unsupported-key rows come first; datalink
  // is refused for FAC_EngageGroup though FAC_AttackGroup takes it.
  const std::vector<Case> cases = {
      {"FAC", {{"group_id", 1}}, 1, "FAC does not support ['group_id']. Supported params: ['callsign', 'designation', "
                                    "'frequency_mhz', 'modulation', 'number']."},
      {"FAC_AttackGroup", {{"visible", true}}, 1, "FACAttackGroup does not support ['visible']"},
      {"FAC_AttackGroup", {{"priority", 1}}, 1, "FACAttackGroup does not support ['priority']"},
      {"FAC_EngageGroup", {{"datalink", true}}, 1, "FACEngageGroup does not support ['datalink']"},
      // The controller is refused before its radio is read.
      {"FAC", {{"callsign", "Viper"}}, 7, controller + "7 is a ship group."},
      {"FAC_EngageGroup", {{"group_id", 3}, {"callsign", 0}}, 4, controller + "4 is a static group."},
      {"FAC", json::object(), 99, "group_id 99 is not a group in this mission; list_groups lists them."},
      // The target is checked before the controller.
      {"FAC_EngageGroup", {{"group_id", 42}}, 7,
       "Target group_id=42 does not exist in this mission. Use list_groups to find valid ids."},
      {"FAC_AttackGroup", {{"group_id", 1.5}}, 1, "group_id"},
      {"FAC", {{"callsign", "7"}}, 1, "callsign must be a name or a number, not '7'. Nothing was added."},
      {"FAC", {{"callsign", "+7"}}, 1, "callsign must be a name or a number, not '+7'. Nothing was added."},
      {"FAC", {{"callsign", 20}}, 1,
       "Unknown FAC callsign 20. Provide a name or a 1..19 index. Valid: 1=Axeman, 2=Darknight, 3=Warrior, "
       "4=Pointer, 5=Eyeball, 6=Moonbeam, 7=Whiplash, 8=Finger, 9=Pinpoint, 10=Ferret, 11=Shaba, 12=Playboy, "
       "13=Hammer, 14=Jaguar, 15=Deathstar, 16=Anvil, 17=Firefly, 18=Mantis, 19=Badger."},
      {"FAC", {{"callsign", "Viper"}}, 1, "Unknown FAC callsign 'Viper'."},
      {"FAC", {{"designation", "WP+Laser"}}, 1,
       "Unknown FAC designation 'WP+Laser'. Valid: No, Auto, WP, IRPointer, Laser (case/spacing-insensitive; "
       "'IR-Pointer' and 'IRPointer' both work)."},
      {"FAC", {{"number", 10}}, 1, "number"},
      {"FAC", {{"modulation", "SSB"}}, 1, "modulation"},
      {"FAC_EngageGroup", {{"group_id", 3}, {"priority", 256}}, 1, "priority"},
      {"FAC_EngageGroup", {{"group_id", 3}, {"visible", "yes"}}, 1, "visible"},
      {"FAC_EngageGroup", {{"group_id", 3}, {"weapon_type", -1}}, 1, "weapon_type"},
      {"FAC_AttackGroup", {{"group_id", 3}, {"position", "Batumi"}, {"datalink", 1}}, 1, "position must be a position -- "},
      {"FAC_AttackGroup", {{"group_id", 3}, {"position", {{"x", true}, {"y", 1}}}}, 1, "position.x must be a number, not true."},
      {"FAC_AttackGroup", {{"group_id", 3}, {"datalink", 1}}, 1, "datalink"},
  };
  for (const auto& c : cases) {
    std::string got = refusal([&] { built(c.type, kinds_of(c.type), c.params, m.get(), json(c.controller)); });
    // Only the opening is compared. If nothing was refused, got is empty and the comparison fails,
    // because no expected start is empty.
    EXPECT_EQ(got.substr(0, c.start.size()), c.start) << c.type << " " << c.params.dump() << "\n" << got;
  }
}

}  // namespace

namespace {

// Through the whole door on the game's own action table: the caller's weapon stands after the editor's fill,
// and an unknown target is refused whichever spelling names the task.
TEST_F(FacBuilders, TheDoorFinishesThemOnTheRealInstall) {
  if (!tasks_test::real_install_present()) GTEST_SKIP() << "no real install";
  // The tables must be switched before the first build below, which reads the action table through
  // the door.
  use(tasks_test::REAL);
  for (const char* type : {"FAC_AttackGroup", "FACAttack", "FACEngage"}) {
    SCOPED_TRACE(type);
    const json full = td::_build_task(type, {{"group_id", 3}}, m.get(), json(1)).task;
    EXPECT_EQ(full["params"]["groupId"], 3);
    // Naming 2032 must survive the fill that follows the builder; a fill that overwrote named
    // fields would fail here.
    EXPECT_EQ(td::_build_task(type, {{"group_id", 3}, {"weapon_type", 2032}}, m.get(), json(1)).task["params"]["weaponType"],
              2032);
    // Checks only that there is a refusal, since refusal() gives an empty string when the call
    // goes through.
    EXPECT_NE(refusal([&] { td::_build_task(type, {{"group_id", 42}}, m.get(), json(1)); }), "");
  }
  // For plain FAC the door must give the same result as the builder alone gives for controller 2
  // in the first table row.
  EXPECT_EQ(td::_build_task("FAC", json::object(), m.get(), json(2)).task, (json{{"id", "FAC"}, {"params", radio(133000000)}}));
}

}  // namespace
