// The rules the carry of an edit reads stored values by: the stored fields a builder takes under its own
// names, the caller's file names, the switches, the comparison by kind, the beacon's TACAN system and the
// report of fields changed unasked.
#include <gtest/gtest.h>

#include "../tasks/tasks_env.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tools/routes/task_carry.h"

namespace {

using json = nlohmann::ordered_json;
namespace tc = wendral::tools::task_carry;

// Each case lists stored fields and how they should split: `params` for those that read as a
// builder's parameter, `untranslated` for those whose value has the wrong kind or range. Fields in
// neither place are left alone without a report. So x=100 with y=200.5 gives a position, x=100
// with y="200" is reported with a zero position to stand in, and x by itself gives nothing at all.
TEST(CarryRules, StoredFieldsReadAsTheBuildersParameters) {
  struct Case {
    json old;
    json params;                 // the translated parameters
    // The stored keys are joined by commas, and "none" stands for an entry without a substitute.
    // The list is compared in order, so `pos` must report ahead_m, up_m and right_m in that
    // sequence.
    std::vector<std::string> untranslated;  // "keys>name=substitute"
  };
  // The expected text for an unreadable unit or cargo id is built from the library's own held
  // target, so those cases follow its value. It has to exist before the table, which concatenates
  // it.
  auto held = wendral::task_lookups::held_target().dump();
  const std::vector<Case> cases = {
      {{{"x", 100}, {"y", 200.5}}, {{"position", {{"xy", {{"x", 100}, {"y", 200.5}}}}}}, {}},
      {{{"x", 100}, {"y", "200"}}, json::object(), {"x,y>position={\"xy\":{\"x\":0,\"y\":0}}"}},
      {{{"x", 100}}, json::object(), {}},
      {{{"direction", 3.141592653589793}}, {{"direction", 180.0}}, {}},
      {{{"direction", 1.0}, {"directionEnabled", false}}, json::object(), {}},
      {{{"direction", "north"}, {"directionEnabled", true}}, json::object(), {"direction>direction=0"}},
      {{{"modulation", 1.0}}, {{"modulation", "FM"}}, {}},
      {{{"modulation", 0}}, {{"modulation", "AM"}}, {}},
      {{{"modulation", true}}, json::object(), {"modulation>modulation=\"AM\""}},
      {{{"frequency", 251000000}}, {{"frequency_mhz", 251.0}}, {}},
      {{{"frequency", "124"}}, json::object(), {"frequency>frequency_mhz=none"}},
      {{{"callname", 3}}, {{"callsign", 3}}, {}},
      {{{"callname", 3.0}}, json::object(), {"callname>callsign=none"}},
      {{{"callname", true}}, json::object(), {"callname>callsign=none"}},
      {{{"pos", {{"x", -200}, {"y", -100}, {"z", -500}}}}, {{"ahead_m", -200}, {"up_m", -100}, {"right_m", -500}}, {}},
      {{{"pos", {{"x", "a"}, {"y", 1}, {"z", 1}}}}, json::object(), {"pos>ahead_m=0", "pos>up_m=0", "pos>right_m=0"}},
      {{{"pos", nullptr}}, json::object(), {}},
      {{{"groupsForEmbarking", {{"2", 7}, {"1", 5}}}}, {{"group_ids", {5, 7}}}, {}},
      {{{"groupsForEmbarking", json::object()}}, json::object(), {}},
      {{{"distribution", {{"1", {{"1", 11}}}}}, {"distributionFlag", 1}}, json::object(), {}},
      {{{"distribution", {{"1", {{"2", 12}, {"1", 11}}}, {"2", 3}}}, {"distributionFlag", true}},
       {{"distribution", {{"1", {11, 12}}}}}, {}},
      {{{"targetTypes", json::array()}}, json::object(), {}},
      {{{"targetTypes", {{"2", "Tanks"}, {"1", "Air"}}}}, {{"target_types", {"Air", "Tanks"}}}, {}},
      {{{"selectedUnit", 12}}, json::object(), {}},
      {{{"selectedUnit", "12"}, {"concretteUnitChecked", true}}, json::object(),
       {"selectedUnit,concretteUnitChecked>unit_id=" + held}},
      {{{"unitId", 7}, {"groupId", 2}}, json::object(), {}},
      {{{"unitId", 7}, {"groupId", 2}, {"unitIdTransport", nullptr}}, {{"cargo_id", 7}}, {}},
      {{{"unitId", "7"}, {"unitIdTransport", 3}}, json::object(), {"unitId,groupId>cargo_id=" + held}},
      {{{"formationType", 16}}, {{"formation_type", "JAVELIN_DOWN"}}, {}},
      {{{"formationType", 17}}, json::object(), {"formationType>formation_type=none"}},
      {{{"name", 5}, {"value", "wall"}}, json::object(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old.dump());
    tc::Translations t = tc::_stored_translations(c.old);
    EXPECT_TRUE(tc::_identical(t.params, c.params)) << t.params.dump();
    // Flattens each untranslated entry to the table's one-line form, so a mismatch prints as
    // readable text.
    std::vector<std::string> got;
    for (const auto& u : t.untranslated) {
      std::string keys;
      for (const auto& k : u.keys) keys += (keys.empty() ? "" : ",") + k;
      got.push_back(keys + ">" + u.name + "=" + (u.substitute ? u.substitute->dump() : "none"));
    }
    EXPECT_EQ(got, c.untranslated);
  }
}

// A parameter given under its stored spelling is moved to the builder's name, with its unit
// converted where the two differ: speed=200 becomes speed_kmh=720.0, a factor of 3.6. A key that
// is already a known name keeps its value, so direction=90 stays 90. AttackQty is still
// recognised, but ATTACKQTY and attackQuantity pass through unchanged.
TEST(CarryRules, TheCallersFileNames) {
  // Holds both zone_radius and radius_m, so the zoneRadius case also shows which of the two is
  // chosen.
  const tc::Names known = {"attack_qty", "group_attack", "speed_kmh", "zone_radius", "radius_m", "direction",
                           "altitude_m"};
  struct Case {
    json params;
    // The stored params decide whether a switch sent by itself agrees with the task.
    // attackQtyLimit=true is dropped quietly when attackQty=2 is stored with no switch beside it,
    // but refused when the stored switch is false.
    json old;
    json result;         // when it is taken
    // Empty for a case that is taken. A refused case has a null `result`, which is not compared.
    std::string refusal;  // when it is refused
  };
  const std::vector<Case> cases = {
      {{{"attackQty", 3}, {"groupAttack", true}}, json::object(), {{"attack_qty", 3}, {"group_attack", true}}, ""},
      {{{"speed", 200}}, json::object(), {{"speed_kmh", 720.0}}, ""},
      {{{"zoneRadius", 5000}}, json::object(), {{"zone_radius", 5000}}, ""},
      {{{"attackQty", 2}, {"attack_qty", 2.0}}, json::object(), {{"attack_qty", 2}}, ""},
      {{{"direction", 90}}, json::object(), {{"direction", 90}}, ""},
      {{{"AttackQty", 2}}, json::object(), {{"attack_qty", 2}}, ""},
      {{{"ATTACKQTY", 2}}, json::object(), {{"ATTACKQTY", 2}}, ""},
      {{{"attackQuantity", 2}}, json::object(), {{"attackQuantity", 2}}, ""},
      {{{"attackQty", "5"}}, json::object(), {{"attack_qty", "5"}}, ""},
      {{{"attackQtyLimit", true}, {"attackQty", 2}}, json::object(), {{"attack_qty", 2}}, ""},
      {{{"attackQtyLimit", true}}, {{"attackQty", 2}}, json::object(), ""},
      {{{"attackQty", 2}, {"attack_qty", 3}}, json::object(), nullptr,
       "attackQty=2 and attack_qty=3 are the same setting with two values. Nothing was changed."},
      {{{"attackQtyLimit", true}}, {{"attackQty", 2}, {"attackQtyLimit", false}}, nullptr,
       "attackQtyLimit is not set on its own: it is on when attack_qty has a value. attackQtyLimit=true contradicts "
       "the rest of this edit, so nothing was changed. To set it, name attack_qty and leave attackQtyLimit out; to "
       "turn it off, name attackQtyLimit=false and leave attack_qty out."},
      {{{"altitudeEnabled", false}, {"altitude_m", 3000}}, json::object(), nullptr,
       "altitudeEnabled is not set on its own: it is on when altitude_m has a value. altitudeEnabled=false "
       "contradicts the rest of this edit, so nothing was changed. To set it, name altitude_m and leave "
       "altitudeEnabled out; to turn it off, name altitudeEnabled=false and leave altitude_m out."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    json got;
    std::string text = tasks_test::refusal([&] { got = tc::_callers_stored_names(c.params, known, c.old); });
    EXPECT_EQ(text, c.refusal);
    if (c.refusal.empty()) {
      EXPECT_TRUE(tc::_identical(got, c.result)) << got.dump();
    }
  }
}

// Tells two lists apart: `off` holds switches this edit turns off, `kept_off` holds switches
// stored as false that the edit does not touch. Only a real false turns one off: 0 stays in the
// parameters, as does a false that comes with a value for the same setting, or one for a switch
// the task lacks.
TEST(CarryRules, SwitchesTurnedOffAndKeptOff) {
  // One switch is on and the other is off although its value, attackQty=2, is stored. Naming
  // either attack_qty or attackQtyLimit takes the second one out of `kept_off`.
  const json attack = {{"id", "AttackGroup"},
                       {"params", {{"altitude", 2000}, {"altitudeEnabled", true}, {"attackQty", 2},
                                   {"attackQtyLimit", false}, {"weaponType", 1}}}};
  struct Case {
    json params;
    std::vector<std::string> off, kept_off;
    json left;
  };
  const std::vector<Case> cases = {
      {{{"altitudeEnabled", false}}, {"altitudeEnabled"}, {"attackQtyLimit"}, json::object()},
      {{{"altitudeEnabled", false}, {"altitude_m", 100}}, {}, {"attackQtyLimit"},
       {{"altitudeEnabled", false}, {"altitude_m", 100}}},
      {{{"altitudeEnabled", 0}}, {}, {"attackQtyLimit"}, {{"altitudeEnabled", 0}}},
      {{{"weapon_type", 2}}, {}, {"attackQtyLimit"}, {{"weapon_type", 2}}},
      {{{"attack_qty", 3}}, {}, {}, {{"attack_qty", 3}}},
      {{{"attackQtyLimit", true}}, {}, {}, {{"attackQtyLimit", true}}},
      {{{"directionEnabled", false}}, {}, {"attackQtyLimit"}, {{"directionEnabled", false}}},  // the task has none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto [left, off] = tc::_switches_turned_off(attack, c.params);
    EXPECT_EQ(off, c.off);
    EXPECT_TRUE(tc::_identical(left, c.left)) << left.dump();
    // Asked with what the first call left over, not with the full parameters, so a switch already
    // taken out as turned off is not seen here.
    EXPECT_EQ(tc::_switches_kept_off(attack, left), c.kept_off);
  }
  // In a wrapped task a switch goes to the level it belongs to: attackQtyLimit into the inner
  // task's params, maxDistEnabled into the wrapper's own, even though neither level held it
  // before.
  json ct = {{"id", "ControlledTask"}, {"params", {{"task", attack}}}};
  tc::_set_switch(ct, "attackQtyLimit", false);
  EXPECT_EQ(ct["params"]["task"]["params"]["attackQtyLimit"], false);
  tc::_set_switch(ct, "maxDistEnabled", false);
  EXPECT_EQ(ct["params"]["maxDistEnabled"], false);
}

TEST(CarryRules, PutBackAndTheChangeReportCompareByKind) {
  const json old = {{"a", true}, {"b", 2}, {"c", {{"x", 1}, {"y", 2}}}, {"d", "kept"}, {"held", "5"}};
  json now = {{"a", 1}, {"b", 2.0}, {"c", {{"y", 2}, {"x", 1}}}, {"d", "edited"}, {"held", 0}, {"new", 1}};
  // A copy, because _put_back_level changes `now` in place and the rebuild must still be
  // comparable with `control` as it was before that.
  const json raw = now;
  json control = now;
  control["new"] = 2;  // the edit itself made this one differ
  control["held"] = 9;
  // a (true against 1) and b (2 against 2.0) go back because their kind changed; c differs only in
  // key order and stays. d is named by the edit, so it keeps "edited". new differs between `raw`
  // and `control`, so it counts as the edit's doing and stays. held differs there too, but its
  // place in the last argument has it put back regardless.
  auto back = tc::_put_back_level(old, now, [](const std::string& k) { return k == "d"; }, &raw, &control, {"held"});
  EXPECT_EQ(back, (std::vector<std::string>{"a", "b", "held"}));
  EXPECT_TRUE(tc::_identical(now, json{{"a", true}, {"b", 2}, {"c", {{"y", 2}, {"x", 1}}}, {"d", "edited"},
                                       {"held", "5"}, {"new", 1}}))
      << now.dump();
  // Without a control rebuild nothing counts as the edit's doing.
  json again = {{"a", true}, {"new", 1}};
  // With a null control, the added field new is removed, where the call above kept it.
  tc::_put_back_level(json{{"a", true}}, again, [](const std::string&) { return false; }, &raw, nullptr);
  EXPECT_TRUE(tc::_identical(again, json{{"a", true}}));

  const json before = {{"id", "Orbit"}, {"params", {{"a", 1}, {"b", 2}, {"n", nullptr}, {"speed", 100}}}};
  const json after = {{"id", "Orbit"}, {"params", {{"a", true}, {"b", 2.0}, {"speed", 150.0}, {"speedEdited", true},
                                                   {"z", 1}}}};
  // speed_kmh=540 is 150 m/s, so the edit accounts for speed, and speedEdited goes with it;
  // neither is reported. The absent side of an added or removed field reads as null, so n, which
  // was null and is now gone, shows null on both sides.
  json report = tc::_changed_without_being_asked(before, after, json{{"speed_kmh", 540}});
  // The json library's == takes 2 and 2.0 as equal, so it is the presence of b in the list that
  // shows the change of kind was noticed.
  EXPECT_EQ(report, json::parse(R"([{"field":"a","was":1,"now":true},{"field":"b","was":2,"now":2.0},
                                   {"field":"n","was":null,"now":null},{"field":"z","was":null,"now":1}])"));
}

// Matching here is looser than the renaming of a caller's keys: ATTACKQTY does name attackQty.
// Some fields also answer to a parameter spelled quite differently, as frequency does to
// tacan_channel, and an Edited flag follows the field it belongs to.
TEST(CarryRules, NamesThatNameAStoredField) {
  struct Case {
    const char* key;
    // An array of parameter names; an empty one and null both name nothing.
    json names;
    bool named;
  };
  const std::vector<Case> cases = {
      {"attackQty", {"attack_qty"}, true},         {"attackQty", {"ATTACKQTY"}, true},
      {"altitude", {"altitude_m"}, true},          {"zoneRadius", {"radius_m"}, true},
      {"frequency", {"tacan_channel"}, true},      {"frequency", {"callsign"}, false},
      {"lastWptIndexFlag", {"Last_Waypoint"}, true}, {"lastWptIndexFlag", {"lastWaypoint"}, false},
      {"altitudeEdited", {"altitude"}, true},      {"speedEdited", {"altitude"}, false},
      {"weaponType", {"group_id"}, true},          {"system", {"band"}, true},
      {"callsign", json::array(), false}, {"callsign", nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(tc::_field_named(c.key, c.names), c.named) << c.key << " " << c.names.dump();
  EXPECT_EQ(tc::_norm("attack_qty_limit"), "attackqtylimit");
  // The ending _s is not dropped as a unit, only its underscore goes, while _mhz and _hz come out
  // the same.
  EXPECT_EQ(tc::_norm("duration_s"), "durations");
  EXPECT_EQ(tc::_norm("frequency_mhz"), tc::_norm("frequency_hz"));
}

// The cases move a system within the pairs 4 and 5, 13 and 14, 18 and 19, the first of each for X
// and the second for Y. 13 going from Y to X is already the X member and stays. 3 and 7 have no
// partner here and stay as well, and so does the system when the new band is missing or is Z.
// Bands match in either case, so "y" moves 18 to 19.
TEST(CarryRules, TheBeaconKeepsItsSystemFamily) {
  struct Case {
    json system;
    const char* stored;  // the stored band; nullptr: none, read as X
    const char* band;    // nullptr: the rebuilt beacon has no band
    json expected;
  };
  // Only a change of band moves the system in its family; a beacon left on its band keeps the stored system, as
  // the editor's own tankers hold system 4 on band Y.
  const std::vector<Case> cases = {{4, nullptr, "Y", 5}, {5, "Y", "X", 4},   {13, "Y", "X", 13}, {14, "Y", "X", 13},
                                   {3, nullptr, "Y", 3}, {18, "X", "y", 19}, {7, nullptr, "Y", 7}, {4, nullptr, nullptr, 4},
                                   {4, "X", "Z", 4},     {4, "Y", "Y", 4},   {4, "y", "Y", 4},   {5, nullptr, "X", 5},
                                   {14, "X", nullptr, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system.dump() + (c.stored ? c.stored : "-") + (c.band ? c.band : "-"));
    json before = {{"id", "WrappedAction"}, {"params", {{"action", {{"id", "ActivateBeacon"}, {"params", {{"system", c.system}}}}}}}};
    if (c.stored) before["params"]["action"]["params"]["modeChannel"] = c.stored;
    // The rebuilt beacon starts with system 18, which no case expects, so a call that left it
    // untouched would fail every one of them.
    json rebuilt = {{"id", "WrappedAction"}, {"params", {{"action", {{"id", "ActivateBeacon"}, {"params", {{"system", 18}}}}}}}};
    if (c.band) rebuilt["params"]["action"]["params"]["modeChannel"] = c.band;
    tc::_keep_beacon_system(before, rebuilt);
    EXPECT_EQ(rebuilt["params"]["action"]["params"]["system"], c.expected);
  }
}

}  // namespace
