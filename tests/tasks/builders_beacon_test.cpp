// The TACAN beacon command through the task door: how its channel and band are read, the unit it is bound
// to with the editor's fill from that unit, and its refusals in their order.
#include <gtest/gtest.h>

#include "door_env.h"
#include "wendral/tasks/builders_beacon.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tasks/task_door.h"

namespace {

using namespace tasks_test;
using door_test::group;
using door_test::point;
using door_test::unit;
using door_test::wrapped;
namespace td = wendral::task_door;
namespace tb = wendral::task_builders;
namespace pk = wendral::param_kinds;

// One emitter of each kind the editor's fill tells apart: a Harrier (full TACAN, no tanker), a KC-135
// (tanker), a carrier, a ground beacon and an F-16 (no full TACAN).
std::unique_ptr<kestrix::Mission> emitters() {
  // Ids follow id * 10 + 1 and id * 10 + 2, so group 3 holds units 31 and 32, and the expected
  // unit ids below are read off this rule. The first unit is the one bound when a case names none.
  auto one = [](int id, const char* type) {
    return group(id, type, json::array({unit(id * 10 + 1, type), unit(id * 10 + 2, type)}), json::array({point(0, 0)}));
  };
  // Group 99 and unit 999 stand for absent ids in the fill cases, so nothing added here may take
  // either number.
  json m = {{"coalition",
             {{"blue",
               {{"country", json::array({{{"id", 2},
                                          {"name", "USA"},
                                          {"plane", {{"group", json::array({one(1, "AV8BNA"), one(2, "KC-135"),
                                                                            one(5, "F-16C_50")})}}},
                                          {"ship", {{"group", json::array({one(3, "CVN_71")})}}},
                                          {"vehicle", {{"group", json::array({one(4, "TACAN_beacon")})}}}}})}}}}}};
  auto out = std::make_unique<kestrix::Mission>();
  // The root of m is a JSON object, which is what gives if_table a table to dereference.
  out->mission = *kestrix::value_of_json(m).if_table();
  return out;
}

// The whole stored task is built, so an extra or missing key fails a comparison too. The frequency
// is handed in as a literal, which keeps the check independent of the builder's arithmetic: 42Y is
// 1087 + 42 = 1129 MHz, 100Y is 961 + 100 = 1061 MHz. The two defaults are what is stored when the
// parameters name no callsign or bearing.
json beacon(int channel, const char* band, std::int64_t unit_id, bool aa, int system, std::int64_t hz,
            const char* callsign = "TKR", bool bearing = true) {
  return wrapped("ActivateBeacon", {{"type", 4},
                                    {"frequency", hz},
                                    {"callsign", callsign},
                                    {"channel", channel},
                                    {"unitId", unit_id},
                                    {"modeChannel", band},
                                    {"bearing", bearing},
                                    {"system", system},
                                    {"AA", aa}});
}

class BeaconBuilder : public tasks_test::RegisteredBuilders {
 protected:
  // Each test gets its own fixture and so a fresh mission. The door is lent the raw pointer, and
  // ownership stays here.
  std::unique_ptr<kestrix::Mission> m = emitters();
  // Held for the whole test, this sets the verb that closes a refusal: "Nothing was added."
  pk::RefusedWasScope verb{"added"};
};

// The text form is forgiving: " 42 y " loses its spaces and its letter is raised to Y, and "042X"
// reads as 42. With channel, an absent band means X, and 100.0 passes as a whole number.
TEST_F(BeaconBuilder, ChannelBandCallsignAndBearingAsRead) {
  // On the Harrier flight's lead, whose fill keeps what the builder wrote.
  const std::vector<std::tuple<const char*, json, json>> cases = {
      {"ActivateBeacon", {{"tacan_channel", "42Y"}}, beacon(42, "Y", 11, true, 4, 1129000000)},
      {"tacan", {{"tacan_channel", " 42 y "}}, beacon(42, "Y", 11, true, 4, 1129000000)},
      {"Beacon", {{"tacan_channel", "042X"}}, beacon(42, "X", 11, true, 4, 1129000000)},
      {"TACAN", {{"channel", 42}}, beacon(42, "X", 11, true, 4, 1129000000)},
      {"TACAN", {{"channel", 100.0}, {"band", "Y"}}, beacon(100, "Y", 11, true, 4, 1061000000)},
      {"TACAN", {{"tacan_channel", "126X"}, {"tacan_callsign", "shell"}, {"bearing", false}},
       beacon(126, "X", 11, true, 4, 1087000000, "shell", false)},
      {"TACAN", {{"tacan_channel", "1X"}, {"callsign", "a long callsign"}, {"unit_id", 12}},
       beacon(1, "X", 12, true, 4, 1088000000, "a long callsign")},
  };
  // The last argument is the flight's group, so the lead is unit 11 unless unit_id names another,
  // as the 12 in the last case does.
  for (const auto& [type, params, stored] : cases)
    EXPECT_EQ(td::_build_task(type, params, m.get(), json(1)).task, stored) << type << params.dump();
}

TEST_F(BeaconBuilder, TheEditorsIdAndEveryNameBuildOneBeacon) {
  // The spellings differ in case and underscores as well as in word, and each must reach the same
  // builder.
  const std::vector<const char*> names = {"ActivateBeacon", "ACTIVATE_TACAN", "activate_tacan", "tacan", "beacon"};
  // The lead is bound when no unit is named.
  const std::vector<std::pair<json, json>> built = {
      {{{"tacan_channel", "42Y"}}, beacon(42, "Y", 11, true, 4, 1129000000)},
      {{{"channel", 42}, {"band", "Y"}}, beacon(42, "Y", 11, true, 4, 1129000000)},
      {{{"tacan_channel", "1X"}, {"callsign", "ABC"}, {"unit_id", 12}}, beacon(1, "X", 12, true, 4, 1088000000, "ABC")},
  };
  // These are fragments looked for anywhere in the refusal. The second starts with a space because
  // the task's name comes before it. It also shows that the stored key unitId is no parameter
  // name; the parameter is unit_id.
  const std::vector<std::pair<json, std::string>> refused = {
      {{{"tacan_channel", "42Y"}, {"channel", 42}}, "tacan_channel and channel are two names for one setting"},
      {{{"channel", 42}, {"unitId", 11}}, " does not support ['unitId'] -- nothing would have written it"},
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    for (const auto& [params, stored] : built)
      EXPECT_EQ(td::_build_task(name, params, m.get(), json(1)).task, stored) << params.dump();
    for (const auto& [params, text] : refused) {
      const std::string why = refusal([&] { td::_build_task(name, params, m.get(), json(1)); });
      EXPECT_NE(why.find(text), std::string::npos) << params.dump() << "\n" << why;
    }
  }
}

TEST_F(BeaconBuilder, FilledFromTheEmittingUnit) {
  // Each case gives the flight's group, the parameters, the full task expected and whether a
  // warning comes with it.
  struct Case {
    int group;
    json params;
    json stored;
    // True where the stored unitId ends up 0. Unit 999 is unknown to the mission but is not 0, so
    // it brings no warning.
    bool inert;
  };
  // The unit decides the default of aa and the system number, and a given aa wins over the fill:
  // the KC-135 on 1X stores aa false, or true when asked. The frequency then follows the final aa.
  // For X channels, 1X is 962 MHz with aa false and 1088 with true, while 73X is the reverse pair,
  // 1160 and 1034. 1Y is 1088 either way.
  const std::vector<Case> cases = {
      {3, {{"tacan_channel", "73X"}}, beacon(73, "X", 31, false, 3, 1160000000), false},
      {1, {{"tacan_channel", "1X"}, {"aa", false}}, beacon(1, "X", 11, false, 3, 962000000), false},
      {2, {{"tacan_channel", "1X"}}, beacon(1, "X", 21, false, 4, 962000000), false},
      {2, {{"tacan_channel", "1X"}, {"aa", true}}, beacon(1, "X", 21, true, 4, 1088000000), false},
      {2, {{"tacan_channel", "1Y"}}, beacon(1, "Y", 21, false, 5, 1088000000), false},
      {5, {{"tacan_channel", "1X"}}, beacon(1, "X", 51, true, 13, 1088000000), false},
      {5, {{"tacan_channel", "1Y"}, {"aa", false}}, beacon(1, "Y", 51, false, 14, 1088000000), false},
      {4, {{"tacan_channel", "5Y"}}, beacon(5, "Y", 41, false, 19, 1092000000), false},
      // Another group's unit is filled as that unit.
      {1, {{"tacan_channel", "73X"}, {"unit_id", 32}}, beacon(73, "X", 32, false, 3, 1160000000), false},
      // Unit 0 is the editor's Nothing: no fill, and a warning; a unit the mission lacks is kept unfilled.
      {3, {{"tacan_channel", "73X"}, {"unit_id", 0}}, beacon(73, "X", 0, true, 4, 1034000000), true},
      {3, {{"tacan_channel", "73X"}, {"unit_id", 999}, {"aa", false}}, beacon(73, "X", 999, false, 3, 1160000000),
       false},
      {99, {{"tacan_channel", "73X"}}, beacon(73, "X", 0, true, 4, 1034000000), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.group) + c.params.dump());
    td::BuiltTask t = td::_build_task("ActivateBeacon", c.params, m.get(), json(c.group));
    EXPECT_EQ(t.task, c.stored);
    // Only presence is checked here; the wording is pinned once, on the detached build below.
    EXPECT_EQ(t.inert_unit_warning.has_value(), c.inert);
  }
  // A detached build binds no unit and fills nothing.
  td::BuiltTask detached = td::_build_task("TACAN", {{"tacan_channel", "73X"}});
  // With neither mission nor group there is no lead to bind, so the result equals the one for
  // unit_id 0.
  EXPECT_EQ(detached.task, beacon(73, "X", 0, true, 4, 1034000000));
  EXPECT_EQ(detached.inert_unit_warning,
            "unit_id 0 is the Mission Editor's \"Nothing\": this beacon is attached to no unit and WILL NOT TRANSMIT. "
            "In DCS's own missions ED never writes 0 -- it names a unit or omits the key entirely. Pass the unit_id "
            "of the emitting aircraft or ship, or omit unit_id to bind the group's lead automatically.");
}

// Each case is matched as an opening, so the short entries pin only the part that names the fault.
TEST_F(BeaconBuilder, RefusalsInTheirOrder) {
  const std::string added = " Nothing was added.";
  // Renders the sentence for a text that does not parse. The argument carries its own quotes, so
  // an absent tacan_channel shows as ''.
  auto got = [](const char* text) {
    return "ActivateBeacon requires tacan_channel like '42Y' (channel number + X/Y band); got " + std::string(text) +
           ".";
  };
  // Form is judged before range: "42Z" fails as text, while "127Y" parses and then fails the 1 to
  // 126 bound. The number 42 is refused as '42' because it has no band letter. A band given beside
  // channel must match in case, unlike the letter inside tacan_channel.
  const std::vector<std::pair<json, std::string>> cases = {
      {json::object(), got("''")},
      {{{"tacan_channel", "42"}}, got("'42'")},
      {{{"tacan_channel", "42Z"}}, got("'42Z'")},
      {{{"tacan_channel", 42}}, got("'42'")},
      {{{"tacan_channel", "4 2Y"}}, got("'4 2Y'")},
      {{{"tacan_channel", "0X"}}, "tacan_channel must be from 1 to 126, the Mission Editor's range for it, not 0." + added},
      {{{"tacan_channel", "127Y"}}, "tacan_channel must be from 1 to 126, the Mission Editor's range for it, not 127." + added},
      {{{"tacan_channel", "42Y"}, {"band", "Y"}},
       "band goes with channel, not with tacan_channel, whose letter is the band ('42Y'). Give tacan_channel, or "
       "channel and band." + added},
      {{{"channel", 42}, {"band", "x"}}, "band must be one of 'X', 'Y', the Mission Editor's list for it, not 'x'." + added},
      {{{"channel", 127}}, "channel must be from 1 to 126"},
      {{{"channel", 4.5}}, "channel must be a whole number"},
      {{{"tacan_channel", "42Y"}, {"channel", 42}}, "tacan_channel and channel are two names for one setting"},
      {{{"tacan_channel", "42Y"}, {"tacan_callsign", "A"}, {"callsign", "B"}},
       "tacan_callsign and callsign are two names for one setting"},
      {{{"tacan_channel", "42Y"}, {"bearing", "yes"}}, "bearing must be true or false, not 'yes'." + added},
      {{{"tacan_channel", "42Y"}, {"aa", 1}}, "aa must be true or false, not 1." + added},
      {{{"tacan_channel", "42Y"}, {"unit_id", "lead"}}, "unit_id"},
      // The channel is read first: the first fault met is the one reported.
      {{{"tacan_channel", "42"}, {"bearing", "yes"}}, got("'42'")},
      {{{"tacan_channel", "42Y"}, {"system", 3}, {"frequency", 1}}, "TACAN does not support ['frequency', 'system']"},
  };
  for (const auto& [params, start] : cases) {
    std::string text = refusal([&] { td::_build_task("TACAN", params, m.get(), json(1)); });
    // Cutting the refusal to the expected length compares the opening alone, and a shorter refusal
    // simply fails to match.
    EXPECT_EQ(text.substr(0, start.size()), start) << params.dump() << "\n" << text;
  }
  // This inner scope takes over from the fixture's "added" for the rest of the test.
  pk::RefusedWasScope changed{"changed"};
  const std::string band_with_text =
      refusal([&] { td::_build_task("TACAN", {{"tacan_channel", "42Y"}, {"band", "X"}}, m.get(), json(1)); });
  // "Nothing was changed." is exactly 20 characters long, so the tail is compared whole.
  EXPECT_EQ(band_with_text.substr(band_with_text.size() - 20), "Nothing was changed.");
}

TEST_F(BeaconBuilder, BandBesideTheTextFormDuringAProbeAndWithoutAKindTable) {
  // A probe offers stored values under several names: the band beside the text form is not refused then.
  wendral::task_lookups::TaskReads probe(json{{"tacan_channel", "42Y"}, {"band", "Y"}});
  // Must be set before the build, since the same pair of parameters is refused in an ordinary
  // read.
  probe.speculative = true;
  // _construct_task takes the reads object itself, which is how the speculative flag gets to the
  // builder.
  EXPECT_EQ(td::_construct_task("TACAN", probe, m.get(), json(1)).task, beacon(42, "Y", 11, true, 4, 1129000000));
  // Read with no kind table, the builder holds the band itself, in its exact case.
  wendral::task_lookups::TaskReads bare(json{{"channel", 42}, {"band", "x"}});
  // The builder is called directly, past the door, so that its own band check is the one that
  // answers.
  td::BuilderCall call{"TACAN", bare, m.get(), json(1), std::nullopt, std::nullopt};
  // The wording differs from the kind table's "band must be one of", which shows which check
  // refused.
  EXPECT_EQ(refusal([&] { tb::activate_beacon(call); }), "TACAN band must be 'X' or 'Y'; got 'x'.");
}

}  // namespace
