// The task kind table: each kind's edges as one table of cases, the table's shape, and its accessors.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "tasks_env.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/tasks/task_kinds.h"

namespace {

using namespace tasks_test;
namespace tk = wendral::task_kinds;
namespace pk = wendral::param_kinds;

// One row of the table. A row with four values expects acceptance; a fifth value turns it into an
// expected refusal. Refusing rows put nullptr in `expect` just to reach the last field, and that
// nullptr is not compared with anything.
struct Case {
  const char* action;
  const char* name;
  json value;
  json expect;               // the value the check returns, when it accepts
  // Matched as a part of the sentence, so a row may quote the telling piece alone. The default ""
  // is what marks an accepting row, so a refusing row must give some text here.
  const char* refused = "";  // the refusal sentence, when it refuses
};

// Expected sentences end with the closing sentence of an added task.
const std::vector<Case>& cases() {
  // Built once, on the first call, and shared after that. The way a number is written matters:
  // `2.0, 2` says that a real goes in and an integer must come out, while `1000.5, 1000.5` says
  // that the value passes unchanged. The same parameter name may have different edges under
  // different actions: priority 256 is refused for ENGAGE_TARGETS, yet CAP takes 1000. Case is not
  // treated alike either: "fm" becomes "FM" and "half" becomes "Half", but the band "x" is
  // refused.
  static const std::vector<Case> c = {
      // Shared kinds.
      {"BOMBING", "direction", 0, 0},
      {"BOMBING", "direction", 359, 359},
      {"BOMBING", "direction", 360, nullptr,
       "direction must be from 0 to 359 degrees, the Mission Editor's range for it, not 360. Nothing was added."},
      {"BOMBING", "direction", -1, nullptr, "direction must be from 0 to 359 degrees"},
      {"BOMBING", "direction", 359.5, nullptr, "not 359.5."},
      {"BOMBING", "altitude_m", 0, 0},
      {"BOMBING", "altitude_m", -0.5, nullptr,
       "altitude_m must be 0 or more, the Mission Editor's range for it, not -0.5. Nothing was added."},
      {"BOMBING", "attack_qty", 0, nullptr,
       "attack_qty must be 1 or more -- the Mission Editor's attack quantity starts at 1 -- not 0. Nothing was added."},
      {"BOMBING", "attack_qty", 1.5, nullptr, "attack_qty must be a whole number, not 1.5. Nothing was added."},
      {"BOMBING", "attack_qty", "2", nullptr, "attack_qty must be a number, not '2'. Nothing was added."},
      {"BOMBING", "attack_qty", 2.0, 2},
      {"FOLLOW", "ahead_m", -400000, -400000},
      {"FOLLOW", "ahead_m", 40000, 40000},
      {"FOLLOW", "up_m", 40000.5, nullptr, "up_m must be from -400000 to 40000 m, the Mission Editor's range"},
      {"FOLLOW", "right_m", -400000.5, nullptr, "right_m must be from -400000 to 40000 m"},
      {"SET_FREQUENCY", "power", 0.1, 0.1},
      {"SET_FREQUENCY", "power", 10000, 10000},
      {"SET_FREQUENCY", "power", 0, nullptr, "power must be from 0.1 to 10000 W, the Mission Editor's range for it"},
      {"SET_FREQUENCY", "power", 10000.5, nullptr, "not 10000.5."},
      {"SET_FREQUENCY", "modulation", "fm", "FM"},
      {"SET_FREQUENCY", "modulation", "Fm", "FM"},
      {"SET_FREQUENCY", "modulation", "  am ", "AM"},
      {"SET_FREQUENCY", "modulation", 1, nullptr,
       "modulation must be one of 'AM', 'FM', the Mission Editor's list for it, not 1. Nothing was added."},
      {"BOMBING", "expend", "Sometimes", "Sometimes"},
      {"ATTACK_GROUP", "group_id", 12, 12},
      {"ATTACK_GROUP", "group_id", 12.0, 12},
      {"ATTACK_GROUP", "group_id", 12.5, nullptr, "group_id must be a whole number, not 12.5."},
      {"ATTACK_GROUP", "group_id", true, nullptr, "group_id must be a number, not true."},
      {"ATTACK_GROUP", "group_id", "12", nullptr, "group_id must be a number, not '12'."},
      {"ENGAGE_UNIT", "unit_id", 12.0, 12},
      {"CARGO_TRANSPORTATION", "zone_id", 12.5, nullptr, "zone_id must be a whole number"},
      // Tasks and en-route tasks.
      {"ORBIT", "altitude_m", -1, nullptr, "altitude_m must be 0 or more"},
      {"ORBIT", "speed_kmh", -50, -50},
      {"ORBIT", "pattern", "race-track", "race-track"},
      {"ORBIT", "pattern", 7, 7},
      {"ENGAGE_TARGETS", "priority", 256, nullptr,
       "priority must be 0 to 255, as the Mission Editor's priority box takes it -- not 256. Nothing was added."},
      {"ENGAGE_TARGETS", "priority", -1, nullptr, "priority must be 0 to 255, as the Mission Editor's priority box"},
      {"ENGAGE_TARGETS", "priority", 2.0, 2},
      {"ENGAGE_TARGETS", "priority", 2.5, nullptr, "priority must be a whole number"},
      {"FAC_ENGAGE_GROUP", "priority", 256, nullptr,
       "priority must be from 0 to 255, the Mission Editor's range for it, not 256."},
      {"ControlledTask", "start_probability", 100, 100},
      {"ControlledTask", "start_probability", 101, nullptr, "start_probability must be from 0 to 100"},
      {"ControlledTask", "start_if_flag", "5", "5"},
      {"ControlledTask", "start_if_flag", 5, "5"},
      {"ControlledTask", "stop_if_flag", 5.5, nullptr, "stop_if_flag must be a flag's name or whole number, not 5.5."},
      {"ControlledTask", "start_if_flag", true, nullptr, "start_if_flag must be a flag's name or number, not true."},
      {"ControlledTask", "stop_after_s", -30, -30},
      {"STRAFING", "weapon_type", 30720, 30720},
      {"STRAFING", "weapon_type", 30720.0, 30720},
      {"STRAFING", "weapon_type", "30720", nullptr, "weapon_type must be a number, not '30720'."},
      {"STRAFING", "weapon_type", 14, nullptr,
       "weapon_type must be one of 805337088, 805306368, 30720, 4096, 2048, 8192, 16384, the Mission Editor's list for "
       "it, not 14."},
      {"EMBARK_TO_TRANSPORT", "zone_radius", 0, nullptr, "zone_radius must be from 0.001 to 2000 m"},
      {"EMBARK_TO_TRANSPORT", "zone_radius", 0.001, 0.001},
      {"EMBARK_TO_TRANSPORT", "zone_radius", 2000, 2000},
      {"EMBARKING", "duration", 86403660, 86403660},
      {"EMBARKING", "duration", 86403661, nullptr, "duration must be from 0 to 86403660 s"},
      {"LAND", "duration", 86403661, nullptr, "duration must be from 0 to 86403660 s"},
      {"ESCORT", "max_engage_distance_m", 1000.5, nullptr, "max_engage_distance_m must be a whole number"},
      {"ENGAGE_TARGETS", "max_distance_m", 1000.5, 1000.5},
      {"BOMBING_RUNWAY", "airport_id", 12, 12},
      {"BOMBING_RUNWAY", "airport_id", "12", nullptr, "airport_id must be a number"},
      // Commands.
      {"GO_TO_WAYPOINT", "to_index", 0, nullptr, "to_index must be 1 or more"},
      {"GO_TO_WAYPOINT", "from_index", -3, -3},
      {"GO_TO_WAYPOINT", "to_index", 2.0, 2},
      {"GO_TO_WAYPOINT", "waypoint_index", 0, nullptr, "waypoint_index must be 1 or more"},
      {"SCRIPT", "code", "a = 1", "a = 1"},
      {"SCRIPT", "script", 5, nullptr, "script must be text, not 5."},
      {"EPLRS", "group_id", 99, 99},
      {"EPLRS", "group_id", 100, nullptr, "group_id must be from 0 to 99"},
      {"TRANSMIT_MESSAGE", "duration_s", 0, nullptr, "duration_s must be from 1 to 3600 s"},
      {"TRANSMIT_MESSAGE", "duration_s", 3600, 3600},
      {"TRANSMIT_MESSAGE", "loop", "true", nullptr, "loop must be true or false, not 'true'."},
      {"TRANSMIT_MESSAGE", "loop", 1, nullptr, "loop must be true or false, not 1."},
      {"SMOKE_ON_OFF", "value", false, false},
      {"SMOKE_ON_OFF", "value", 0, nullptr, "value must be true or false"},
      // Beacons and template-built actions.
      {"ACTIVATE_TACAN", "channel", 1, 1},
      {"ACTIVATE_TACAN", "channel", 126, 126},
      {"ACTIVATE_TACAN", "channel", 127, nullptr, "channel must be from 1 to 126, the Mission Editor's range"},
      {"ACTIVATE_TACAN", "channel", 42.0, 42},
      {"ACTIVATE_TACAN", "channel", 42.5, nullptr, "channel must be a whole number"},
      {"ACTIVATE_TACAN", "band", "Y", "Y"},
      {"ACTIVATE_TACAN", "band", "x", nullptr, "band must be one of 'X', 'Y', the Mission Editor's list for it"},
      {"ACTIVATE_TACAN", "band", "", nullptr, "band must be one of 'X', 'Y'"},
      {"ACTIVATE_ICLS", "channel", 21, nullptr, "channel must be from 1 to 20"},
      {"ACTIVATE_RSBN", "channel", 40, 40},
      {"ACTIVATE_RSBN", "channel", 41, nullptr, "channel must be from 1 to 40"},
      {"ACTIVATE_LINK4", "frequency_mhz", 225.0, 225.0},
      {"ACTIVATE_LINK4", "frequency", 399.9, 399.9},
      {"ACTIVATE_LINK4", "frequency_mhz", 399.95, nullptr,
       "frequency_mhz must be from 225.0 to 399.9 MHz, the range of the Mission Editor's Link 4 box, not 399.95."},
      {"ACTIVATE_JAMMER", "gpsSpoofing", 2, 2},
      {"ACTIVATE_JAMMER", "gpsSpoofing", 3, nullptr, "gpsSpoofing must be one of 0, 1, 2"},
      {"ACTIVATE_JAMMER", "gpsSpoofing", true, nullptr,
       "gpsSpoofing must be one of 0, 1, 2, the Mission Editor's list for it, not true."},
      {"ACTIVATE_JAMMER", "jammingStart", 12000, 12000},
      {"ACTIVATE_JAMMER", "jammingEnd", 12000.5, nullptr, "jammingEnd must be from 0 to 12000"},
      {"ACTIVATE_GCI", "radius", -7.5, -7.5},
      {"ACTIVATE_GCI", "x", "1", nullptr, "x must be a number"},
      {"BARCAP", "pattern", "Race-Track", "Race-Track"},
      {"BARCAP", "pattern", "circle", nullptr,
       "pattern must be one of 'Circle', 'Race-Track', the Mission Editor's list for it, not 'circle'."},
      {"TOSS_ATTACK", "expend", "half", "Half"},
      {"TOSS_ATTACK", "expend", "Most", nullptr,
       "expend must be one of 'Auto', 'One', 'Two', 'Four', 'Quarter', 'Half', 'All'"},
      {"TOSS_ATTACK", "attackType", "toss", nullptr, "attackType must be one of 'Toss'"},
      {"TOSS_ATTACK", "desiredAngle", 76, nullptr, "desiredAngle must be from 15 to 75 degrees"},
      {"TOSS_ATTACK", "timing", 1000, 1000},
      {"TOSS_ATTACK", "timing", 1001, nullptr, "timing must be from 0 to 1000 ms"},
      {"TOSS_ATTACK", "attackQty", 0, nullptr, "attackQty must be 1 or more, the Mission Editor's range for it"},
      {"GROUND_ESCORT", "engagementDistMax", 499, nullptr, "engagementDistMax must be from 500 to 2500 m"},
      {"GROUND_ESCORT", "engagementDistMax", 2500, 2500},
      {"GROUND_ESCORT", "targetTypes", "Air", nullptr, "targetTypes must be a list of target types, not 'Air'."},
      {"GROUND_ESCORT", "targetTypes", json::array({"Air", "Tanks"}), json::array({"Air", "Tanks"})},
      {"GROUND_ESCORT", "targetTypes", json::array({"Tank"}), nullptr,
       "targetTypes: 'Tank' is not a target type the Mission Editor offers."},
      {"SET_CALLSIGN", "number", 10, nullptr, "number must be from 1 to 9"},
      {"EWR", "callsign", 123, 123},
      {"SWITCH_ITEM", "actionIndex", 0, nullptr, "actionIndex must be 1 or more"},
      {"LOADING_SHIP", "cargo", 50.5, 50.5},
      {"LOADING_SHIP", "cargo", 100.5, nullptr, "cargo must be from 0 to 100"},
      {"PARATROOPERS_DROP", "groupsOnBoard", json::object({{"a", 1}}), json::object({{"a", 1}})},
      {"CAP", "priority", 1000, 1000},
      {"CAP", "priority", -5, -5},
      {"CAP", "priority", 2.5, nullptr, "priority must be a whole number"},
  };
  return c;
}

class Kinds : public Installed {};

// Runs the whole table through the same two calls a parameter goes through: `_kind` finds the
// record for the action and name, then `check` judges the value against it. A new edge needs a new
// row and no new code.
TEST_F(Kinds, EveryCaseIsHeldToItsKind) {
  for (const Case& c : cases()) {
    // All rows share the assertions below, so the trace is what tells which row failed, for
    // example "BOMBING direction 360".
    SCOPED_TRACE(std::string(c.action) + " " + c.name + " " + c.value.dump());
    // The pair must exist in the table, since `_kind` throws NotInTable for a name the action
    // lacks. A misspelled row therefore ends the loop at that point instead of being skipped.
    const pk::Kind& kind = tk::_kind(c.action, c.name);
    // Looks at the first character: "" begins with its terminator, which is zero, so the row
    // counts as accepting.
    if (*c.refused) {
      std::string text = refusal([&] { pk::check(c.name, c.value, kind); });
      // If the value is accepted by mistake, there is no sentence to search. The search for a
      // non-empty piece then finds nothing and the row fails, so acceptance cannot pass for a
      // refusal.
      EXPECT_NE(text.find(c.refused), std::string::npos) << text;
    } else {
      // The returned value is what counts, not the one passed in, because `check` may rewrite it:
      // "  am " comes back as "AM", and the flag 5 comes back as the text "5".
      json got = pk::check(c.name, c.value, kind);
      EXPECT_EQ(got, c.expect);
      // Needed beside the equality above, because json compares numbers by value across types: 12
      // equals 12.0. Without this line a group_id of 12.0 handed back as a real would pass, though
      // the row demands the integer 12.
      EXPECT_EQ(got.type(), c.expect.type());
    }
  }
}

// Option kinds are reached by option name through `option_value_kind`, not through `_kind`, so the
// rows of `cases()` do not cover this one.
TEST_F(Kinds, OutOfAmmoMasksAreTwentyFiveStrictChoices) {
  // The result is a pointer and is null for an option without a kind of its own, as ROE shows in
  // TableShape. The dereference relies on this option having one.
  const pk::Kind& k = *tk::option_value_kind("RTB_ON_OUT_OF_AMMO");
  ASSERT_EQ(k.choices.size(), 25u);
  // A real with a whole value matches an integer choice. Only the value is compared here, so this
  // line does not pin the type that comes back.
  EXPECT_EQ(pk::check("value", 2048.0, k), 2048);
  // This choice is 2 to the 32nd power, one more than a 32-bit unsigned integer can hold. A check
  // that narrowed the value to 32 bits would turn it into 0, which is also a choice, and the
  // mix-up would show here.
  EXPECT_EQ(pk::check("value", 4294967296LL, k), 4294967296LL);
  EXPECT_EQ(pk::check("value", 0, k), 0);
  // 3 is a whole number and would be a valid combination of bits, but the masks are a closed list
  // and not free flags. The sentence must list the choices in the order of the table, so
  // reordering them breaks this expectation.
  std::string text = refusal([&] { pk::check("value", 3, k); });
  EXPECT_NE(text.find("value must be one of 0, 4294967295, 805339120, 805306368, 30720, 2048, 16384, 2032, 240, 768, "
                      "1024, 4294967296, 268402702, 14, 268402688, 4161536, 131072, 1835008, 32768, 65536, 2097152, "
                      "264241152, 4194304, 8388608, 16777216, the Mission Editor's list for it, not 3."),
            std::string::npos)
      << text;
  // These three values fail for different reasons, and each must get its own sentence: a fraction
  // is told about whole numbers, a boolean gets the list of choices, and text is told that a
  // number is needed. Elsewhere a boolean may get the number sentence, as `group_id` does in the
  // table above.
  EXPECT_NE(refusal([&] { pk::check("value", 1.5, k); }).find("whole number"), std::string::npos);
  EXPECT_NE(refusal([&] { pk::check("value", true, k); }).find("the Mission Editor's list for it, not true"), std::string::npos);
  EXPECT_NE(refusal([&] { pk::check("value", "2048", k); }).find("must be a number, not '2048'"), std::string::npos);
  // A class's mask is the union of the classes below it.
  const auto& m = tk::AMMO_MASKS();
  // With the numbers of the refusal sentence above, counted from 0: 805306368 | 2032 | 30720 =
  // 805339120. The indexes are positions, so inserting a mask in the middle shifts the ones after
  // it and these four lines must follow.
  EXPECT_EQ(m[2], m[3] | m[7] | m[4]);            // unguided: cannon, bombs, rockets
  // In numbers, 14 | 268402688 = 268402702.
  EXPECT_EQ(m[12], m[13] | m[14]);                // guided: guided bombs and missiles
  // In numbers, 4161536 | 264241152 = 268402688, which is itself one of the two parts in the line
  // before.
  EXPECT_EQ(m[14], m[15] | m[21]);                // missiles: ASM and AAM
  // 4294967295 fills the low 32 bits, and the next number, 4294967296, has a single bit above
  // them. The two masks share no bit, so the first does not include the second.
  EXPECT_EQ(m[1] + 1, m[11]);                     // all and torpedoes are two choices
}

// Each triple holds an action and two names that its table accepts for the same setting. Giving
// both is refused even when the values agree, so there is never a question of which one wins.
TEST_F(Kinds, ATwoNamedSettingIsRefusedGivenTwice) {
  for (auto [action, a, b] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"GO_TO_WAYPOINT", "to_index", "waypoint_index"},
           {"SCRIPT", "script", "lua"},
           {"SCRIPT", "code", "text"},
           {"ACTIVATE_TACAN", "tacan_channel", "channel"},
           {"ACTIVATE_TACAN", "tacan_callsign", "callsign"},
           {"ACTIVATE_LINK4", "frequency_mhz", "frequency"}}) {
    SCOPED_TRACE(std::string(action) + " " + a + " " + b);
    // Held by value on purpose: `for_action` returns a temporary, which is gone after this
    // statement, while the lambda below still needs the table and its address.
    pk::ParamTable table = tk::for_action(std::string(action))->table();
    // Both names carry the same number, which shows that equal values do not excuse the
    // repetition. For SCRIPT, 300.0 is not even text, yet the expected sentence is about the two
    // names and not about the type.
    json params = {{a, 300.0}, {b, 300.0}};
    // The second name of the triple is the one being judged, with its own entry from the table.
    // The whole of `params` goes along because the clash can be seen only by looking for the other
    // name there.
    std::string text = refusal([&] { pk::refuse_alias(b, table.at(b), params, &table); });
    EXPECT_NE(text.find("are two names for one setting; give it once. Nothing was added."), std::string::npos)
        << text;
  }
}

// Pins size, order and sharing of records. Adding an action, a parameter or a spelling is expected
// to fail here until the counts and lists are brought up to date.
TEST_F(Kinds, TableShape) {
  const auto& t = tk::TASKS();
  // An ASSERT, because the lines below index the table at 81 and must not run on a shorter one.
  ASSERT_EQ(t.size(), 86u);
  // The table is a sequence of pairs, so the container itself would accept the same key twice. The
  // set drops repeats: 86 rows and 86 distinct keys together mean that no key is doubled.
  std::set<std::string> keys;
  for (const auto& [k, m] : t) keys.insert(k);
  EXPECT_EQ(keys.size(), 86u);
  EXPECT_EQ(t.front().first, "ControlledTask");
  // Rows 81 to 85 are the last five, running from ANTI_SHIP to SEAD, so the first and last of that
  // closing block are pinned by position.
  EXPECT_EQ(t[81].first, "ANTI_SHIP");
  EXPECT_EQ(t.back().first, "SEAD");
  EXPECT_EQ(tk::task_entry("FAC")->names(),
            (std::vector<std::string>{"callsign", "number", "designation", "frequency_mhz", "modulation"}));
  // The first five names are those of FAC in the same order, followed by four that concern the
  // group to engage. The comparison covers order as well as content.
  EXPECT_EQ(tk::task_entry("FAC_ENGAGE_GROUP")->names(),
            (std::vector<std::string>{"callsign", "number", "designation", "frequency_mhz", "modulation", "group_id",
                                      "weapon_type", "visible", "priority"}));
  EXPECT_EQ(tk::task_entry("HOLD")->names(), std::vector<std::string>{"template_id"});
  // Shared kinds are one record wherever they stand; the five en-route entries hold records of their own.
  EXPECT_EQ(tk::task_entry("BOMBING")->ref("weapon_type"), tk::task_entry("TOSS_ATTACK")->ref("weaponType"));
  // `ref` gives the record itself, so the comparison is about identity: FAC and SET_FREQUENCY use
  // one modulation record, and a change to it reaches both.
  EXPECT_EQ(tk::task_entry("FAC")->ref("modulation"), tk::task_entry("SET_FREQUENCY")->ref("modulation"));
  // Here the records must differ, whether or not their contents agree, so that the priority of CAP
  // can change without touching that of CAS.
  EXPECT_NE(tk::task_entry("CAP")->ref("priority"), tk::task_entry("CAS")->ref("priority"));
  EXPECT_NE(tk::task_entry("SMOKE_ON_OFF")->ref("value"), tk::task_entry("IMMORTAL")->ref("value"));
  // The same identity test for options: the first pair shares one record, while the next pair has
  // two.
  EXPECT_EQ(tk::option_value_kind("DISPERSE_ON_ATTACK"), tk::option_value_kind("ALT_RESTRICTION_MAX"));
  EXPECT_NE(tk::option_value_kind("DISENGAGE_AND_RTB"), tk::option_value_kind("AIRCRAFT_INTERCEPT_RANGE"));
  // Null means that the table has nothing of its own for this option, not that the option is
  // unknown. `for_action` still answers for ROE with the generic value, as a later test shows.
  EXPECT_EQ(tk::option_value_kind("ROE"), nullptr);
  // Every spelling names a key of the table or one of the seventeen option targets.
  ASSERT_EQ(tk::SPELLINGS().size(), 53u);
  std::set<std::string> option_targets;
  for (const auto& [spelling, id] : tk::SPELLINGS()) {
    // A key must already be in folded form, because names are folded before they are looked up
    // here. A key such as "Go To WP" could never be matched.
    EXPECT_EQ(tk::_norm(spelling), spelling);
    // An id without a row in the table is taken for an option. The set counts each target once,
    // however many spellings lead to it.
    if (!tk::task_entry(id)) option_targets.insert(id);
  }
  EXPECT_EQ(option_targets.size(), 17u);
  // The action exists but the name does not: HOLD holds only `template_id`. A wrong name is
  // reported by an exception and not by an empty kind.
  EXPECT_THROW(tk::_kind("HOLD", "duration"), pk::NotInTable);
  EXPECT_EQ(tk::_kind("FOLLOW", "last_waypoint").kind, pk::WHOLE);
  EXPECT_EQ(tk::_kind("EMBARK_TO_TRANSPORT", "selected_type").kind, pk::TEXT);
}

// The table's numbers keep the JSON type they were written with: a whole number stays a signed integer (a reply
// echoing a bound or a choice keeps its type) and a real written as 225.0 stays a real.
TEST_F(Kinds, TheTablesNumbersKeepTheirType) {
  // Counts what the loop has really looked at, so that the type check cannot pass merely because
  // there was nothing to check.
  std::size_t numbers = 0;
  for (const auto& [key, m] : tk::TASKS())
    for (const auto& [name, k] : m.items) {
      // A copy of the choices, to which the bounds are added when they are present, so one loop
      // covers the three places where a kind can hold numbers.
      std::vector<json> values = k->choices;
      if (k->lo) values.push_back(*k->lo);
      if (k->hi) values.push_back(*k->hi);
      for (const json& v : values)
        if (v.is_number()) {
          ++numbers;
          // json keeps signed and unsigned integers as separate types, and the type test in
          // `EveryCaseIsHeldToItsKind` would tell them apart. Choices may also be text, hence the
          // `is_number` test before this.
          EXPECT_FALSE(v.is_number_unsigned()) << key << " " << name << " " << v.dump();
        }
    }
  // A loose floor, not an exact count, so ordinary additions to the table do not disturb it.
  EXPECT_GT(numbers, 100u);
  // Bounds are compared as dumped text because text shows the type: the real 225.0 dumps as
  // "225.0" and the integer 2000 as "2000". Comparing values would let 225 pass for 225.0. One
  // kind may mix the two, as `zone_radius` does with 0.001 and 2000.
  for (auto [action, name, lo, hi] : std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
           {"ACTIVATE_LINK4", "frequency_mhz", "225.0", "399.9"},
           {"EMBARK_TO_TRANSPORT", "zone_radius", "0.001", "2000"},
           {"STRAFING", "length_m", "0", "200"}}) {
    const pk::Kind& k = tk::_kind(action, name);
    EXPECT_EQ(k.lo->dump(), lo) << action;
    EXPECT_EQ(k.hi->dump(), hi) << action;
  }
  EXPECT_EQ(tk::_kind("STRAFING", "weapon_type").choices.front().type(), json::value_t::number_integer);
  // Compares element by element, so the order of the list counts too. It is the order in which a
  // refusal names the choices.
  EXPECT_EQ(tk::_kind("TOSS_ATTACK", "expend").choices, std::vector<json>(tk::_EXPEND().begin(), tk::_EXPEND().end()));
}

TEST_F(Kinds, NamesFoldAndSnake) {
  // Case, spaces, underscores and hyphens vanish, which brings the three ways of writing the first
  // name to one key. The two bytes of the accented letter are dropped as well, not replaced by a
  // plain "i", so "orbt" is the right result. Empty text stays empty.
  for (auto [in, out] : std::vector<std::pair<const char*, const char*>>{
           {"Fire At Point", "fireatpoint"}, {"fire_at_point", "fireatpoint"}, {"FIRE-AT-POINT", "fireatpoint"},
           {"Orb\xc3\xadt", "orbt"}, {"", ""}})
    EXPECT_EQ(tk::_norm(in), out);
  // An underscore goes in only where a capital follows a small letter or a digit: "x2Y" gives
  // "x2_y". A run of capitals stays together, so "unitIdABC" gives "unit_id_abc" and "ABCd" gives
  // "abcd". A name already in snake form comes back unchanged.
  for (auto [in, out] : std::vector<std::pair<const char*, const char*>>{
           {"unitIdTractor", "unit_id_tractor"},
           {"lastWptIndexFlagChangedManually", "last_wpt_index_flag_changed_manually"},
           {"groupId", "group_id"},
           {"to_index", "to_index"},
           {"ABCd", "abcd"},
           {"x2Y", "x2_y"},
           {"unitIdABC", "unit_id_abc"}})
    EXPECT_EQ(tk::_snake(in), out);
}

TEST_F(Kinds, ActionOfAndForTask) {
  // Different roads lead to an id here: foldings of one name, short spellings such as "Go-To WP",
  // and a longer name such as "EscortTaskAction". The result is the id with its own capitals and
  // underscores, not the folded text.
  for (auto [in, out] : std::vector<std::pair<const char*, const char*>>{{"Controlled Task", "ControlledTask"},
                                                                          {"controlled_task", "ControlledTask"},
                                                                          {"CONTROLLEDTASK", "ControlledTask"},
                                                                          {"Go-To WP", "GO_TO_WAYPOINT"},
                                                                          {"Opt ROE", "ROE"},
                                                                          {"disparseunderfire", "DISPERSE_ON_ATTACK"},
                                                                          {"disperse under fire", "DISPERSE_ON_ATTACK"},
                                                                          {"EscortTaskAction", "ESCORT"},
                                                                          {"fighter sweep", "FIGHTER_SWEEP"}})
    EXPECT_EQ(tk::action_of(in), std::optional<std::string>(out)) << in;
  // An unknown name gives an empty optional and no exception, in both functions, so callers have
  // to test the result before using it.
  EXPECT_EQ(tk::action_of("Foo"), std::nullopt);
  EXPECT_EQ(tk::for_task("Foo"), std::nullopt);
  // Without a readable table only ControlledTask and the spellings still answer the action; the kinds of a
  // type the table holds are its row all the same, under any folding of its name.
  use(tmp.dir("empty"));
  // The same name still has kinds through `for_task` in the list below. The two functions answer
  // different questions, so an empty result from this one does not mean that the type has no
  // kinds.
  EXPECT_EQ(tk::action_of("Escort"), std::nullopt);
  EXPECT_EQ(tk::action_of("gotowp"), std::optional<std::string>("GO_TO_WAYPOINT"));
  // The last two pairs are the telling ones: "ActivateBeacon" folds to "activatebeacon", which is
  // not the folding of ACTIVATE_TACAN, so folding alone cannot find that row.
  for (auto [type, id] : std::vector<std::pair<const char*, const char*>>{{"FireAtPoint", "FIRE_AT_POINT"},
                                                                          {"Fire_At-Point", "FIRE_AT_POINT"},
                                                                          {"Strafing", "STRAFING"},
                                                                          {"EngageTargets", "ENGAGE_TARGETS"},
                                                                          {"Follow", "FOLLOW"},
                                                                          {"Escort", "ESCORT"},
                                                                          {"AttackGroup", "ATTACK_GROUP"},
                                                                          {"WWIIFollowBigFormation", "WW2_BIG_FORMATION"},
                                                                          {"ActivateBeacon", "ACTIVATE_TACAN"}}) {
    auto kinds = tk::for_task(type);
    ASSERT_TRUE(kinds) << type;
    // Compares the names and their order, not the records behind them.
    EXPECT_EQ(kinds->names(), tk::for_action(std::string(id))->names()) << type;
  }
  EXPECT_TRUE(tk::for_action(std::string("ORBIT")).has_value());
  // WIDGET has no row in the table, and its kinds are derived from the editor's seed, which cannot
  // be read here. With the seed in place the same call succeeds, as
  // `DerivedKindsFollowTheSeedAndThePanel` shows.
  EXPECT_EQ(tk::for_action(std::string("WIDGET")), std::nullopt);
}

TEST_F(Kinds, ForActionAddsSnakeNamesOptionValuesAndRadioUsage) {
  // An empty id is accepted and gives an empty result, so the optional from `action_of` can be
  // passed on without a test in between.
  EXPECT_EQ(tk::for_action(std::nullopt), std::nullopt);
  EXPECT_EQ(tk::for_action(std::string("NOT_AN_ACTION")), std::nullopt);
  // An editor option the table lacks: only the generic value.
  auto roe = tk::for_action(std::string("ROE"));
  ASSERT_TRUE(roe);
  EXPECT_EQ(roe->names(), std::vector<std::string>{"value"});
  // The very record from `shared()`, not a copy of it.
  EXPECT_EQ(roe->ref("value"), tk::shared().OPTION_VALUE);
  // The formation option takes its formation by name, never a generic value.
  EXPECT_FALSE(tk::for_action(std::string("FORMATION"))->contains("value"));
  // The value of this option is a list of target types, so all of its names lead to that one kind
  // and the generic option value is not used.
  auto kill = tk::for_action(std::string("RADIO_USAGE_KILL"));
  EXPECT_EQ(kill->names(), (std::vector<std::string>{"value", "target_types", "targetTypes"}));
  EXPECT_EQ(kill->ref("value"), kill->ref("targetTypes"));
  EXPECT_EQ(kill->ref("value")->kind, pk::SHAPED);
  auto trailer = tk::for_action(std::string("ATTACH_TRAILER"));
  // The snake name is a second key for the same record, so both spellings are held to the same
  // limits.
  EXPECT_EQ(trailer->ref("unit_id_tractor"), trailer->ref("unitIdTractor"));
  EXPECT_EQ(trailer->ref("on_start_mission"), trailer->ref("onStartMission"));
  // The snake entry is not marked as an alias, although it shares its record with the other
  // spelling.
  EXPECT_FALSE(trailer->find("unit_id_tractor")->alias_of);
  auto cap = tk::for_action(std::string("CAP"));
  // `targetTypes` gains a snake partner, placed after the names of the table. `priority` is
  // already in snake form and gains nothing.
  EXPECT_EQ(cap->names(), (std::vector<std::string>{"priority", "targetTypes", "target_types"}));
  auto unload = tk::for_action(std::string("CARGO_UNLOAD_PLANE"));
  EXPECT_EQ(unload->ref("group_id"), unload->ref("groupId"));
  // The name and the kind are passed separately: the record is found under `unitId`, while the
  // sentence uses the name handed to `check`, here `unit_id`.
  EXPECT_NE(refusal([&] { pk::check("unit_id", "7", *unload->find("unitId")); }).find("must be a number"),
            std::string::npos);
  // A new map each call, holding the same records; the table itself never changes.
  auto a = tk::for_action(std::string("ORBIT"));
  // Writes into the map of this one caller. The two checks below then look for the new name in a
  // fresh map and in the table, where it must not appear.
  a->put("extra", tk::_yes_no());
  auto b = tk::for_action(std::string("ORBIT"));
  EXPECT_FALSE(b->contains("extra"));
  EXPECT_FALSE(tk::task_entry("ORBIT")->contains("extra"));
  // The maps are separate but the records are shared, so adding or removing names is a private
  // matter while changing a record would reach every holder.
  EXPECT_EQ(a->ref("altitude_m"), b->ref("altitude_m"));
}

TEST_F(Kinds, DerivedKindsFollowTheSeedAndThePanel) {
  // WIDGET is no key of the table: its kinds come from the editor's seed.
  auto w = tk::derived("WIDGET");
  // For an action that the table lacks, this list decides which parameter names are accepted at
  // all.
  EXPECT_EQ(w.names(), (std::vector<std::string>{"altitude", "enabled", "label", "unitIdCarrier", "path"}));
  EXPECT_EQ(w.find("altitude")->kind, pk::NUMBER);
  // A seed shows a value but no range, so a derived number has no lower bound. The kinds written
  // in the table do have them: BOMBING refuses an `altitude_m` of -0.5.
  EXPECT_FALSE(w.find("altitude")->lo);
  EXPECT_EQ(w.find("enabled")->kind, pk::BOOLEAN);
  EXPECT_EQ(w.find("label")->kind, pk::TEXT);
  EXPECT_EQ(w.find("unitIdCarrier")->kind, pk::ID);
  // `ref` here is the field of the kind that says what the id points to; the `ref` called on a
  // table elsewhere in these tests returns the record under a name.
  EXPECT_EQ(w.find("unitIdCarrier")->ref, std::optional<std::string>("unit"));
  EXPECT_EQ(w.find("path")->kind, pk::SHAPED);
  auto widget = tk::for_action(std::string("WIDGET"));
  // `for_action` falls back on the derived kinds and adds snake names to them just as it does for
  // rows of the table.
  EXPECT_EQ(widget->ref("unit_id_carrier"), widget->ref("unitIdCarrier"));
  // EPLRS's groupId is no reference: typed by its seed value; panel keys the seed lacks are shaped or numbers.
  auto e = tk::derived("EPLRS");
  EXPECT_EQ(e.find("groupId")->kind, pk::NUMBER);
  EXPECT_EQ(e.find("value")->kind, pk::BOOLEAN);
  auto esc = tk::derived("ESCORT");
  // The same key as in EPLRS above but a different kind, so the name alone does not decide whether
  // a number is a reference; the action counts too.
  EXPECT_EQ(esc.find("groupId")->kind, pk::ID);
  EXPECT_EQ(esc.find("targetTypes")->kind, pk::SHAPED);
  EXPECT_EQ(esc.find("lastWptIndexFlag")->kind, pk::BOOLEAN);
  auto gci = tk::derived("ACTIVATE_GCI");  // not in this table: panel keys only, x and y numbers
  EXPECT_EQ(gci.find("x")->kind, pk::NUMBER);
  // A panel key with no seed value gives no hint of its type, so it is taken as shaped. The table
  // of kinds is stricter where it has a row: it limits the channel of ACTIVATE_TACAN to 1 to 126.
  EXPECT_EQ(gci.find("channel")->kind, pk::SHAPED);
}

}  // namespace
