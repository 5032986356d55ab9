// The dedicated builders through the task door, on the fixture mission's F-16 flight (three BARO
// waypoints at 1000 m): the stored form each writes, its defaults and notes, and its refusals in order.
#include <gtest/gtest.h>

#include "door_env.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tasks/task_door.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/panel_waypoints.h"

namespace {

using namespace tasks_test;
namespace td = wendral::task_door;
namespace tb = wendral::task_builders;
namespace wr = wendral::panel_waypoints;
namespace pk = wendral::param_kinds;
namespace ea = wendral::ed_actions;

// The expected pattern_source texts when the caller names no pattern: this one goes with
// Race-Track, the next with Circle. A pattern the caller gave is reported as "caller" instead.
const std::string FOLLOWS = "ED's default: a waypoint follows this one";
const std::string LAST = "ED's default: nothing follows this waypoint, so a race-track has no second end";

class Builders : public tasks_test::RegisteredBuilders {
 protected:
  // Made anew for each test, since gtest builds a fixture object per test. Changes a test makes to
  // it do not carry over.
  std::unique_ptr<kestrix::Mission> m = door_test::mission();
  pk::RefusedWasScope verb{"added"};
};

TEST_F(Builders, EverySpellingIsItsOwnAndFoldsTheWayTheDoorDoes) {
  // One set for all rows, so a spelling listed twice is caught whether the repeat is within one
  // builder or between two, where one type name would lead to two builders.
  std::set<std::string_view> seen;
  for (const auto& row : tb::BUILDERS())
    for (auto s : row.spellings) {
      EXPECT_TRUE(seen.insert(s).second) << s;
      // A listed spelling must already be in folded form. One with a capital or an underscore
      // would never equal the folded name of a caller's type.
      EXPECT_EQ(td::_normalised_type(s), s);
    }
  // Folding drops case, spaces, underscores and hyphens, so these differently punctuated names
  // come down to plain lower-case letters.
  EXPECT_EQ(td::_normalised_type("Engage_Targets In Zn"), "engagetargetsinzn");
  EXPECT_EQ(td::_normalised_type("Attack-Group"), "attackgroup");
  // The door and the task kinds fold names with two separate functions. They have to agree, or a
  // type accepted by one would be unknown to the other.
  EXPECT_EQ(td::_normalised_type("Fire_At-Point"), wendral::task_kinds::_norm("Fire_At-Point"));
}

TEST_F(Builders, OrbitStoredFormDefaultsAndNotes) {
  const double top = wendral::ed_export_data::MAX_SPEED_KMH().at("F-16C_50");
  // Half the airframe's top speed, with the top capped at 1000 km/h, turned into m/s. For a top of
  // 1000 km/h or more that is 1000 / 2 / 3.6, about 138.9 m/s.
  const double default_ms = std::min(top, 1000.0) / 2 / 3.6;
  struct Case {
    const char* type;
    json params;
    // Whether a waypoint follows this one; empty when the caller does not know. It chooses the
    // default pattern and decides the warning for a race-track on a last waypoint.
    std::optional<bool> follows;
    bool on_route;
    json stored;
    std::string source;
    bool warned;
  };
  // Altitude 0 counts as given: it is stored and marks altitudeEdited, where an omitted one takes
  // the waypoint's 1000 m and leaves no mark. The warning comes only when a race-track is asked
  // for and it is known that nothing follows; with that unknown, as in the fourth row, there is
  // none. A speed of 500 km/h is stored as 500 / 3.6 m/s.
  const std::vector<Case> cases = {
      {"Orbit", json::object(), true, true,
       {{"altitude", 1000.0}, {"pattern", "Race-Track"}, {"speed", default_ms}}, FOLLOWS, false},
      {"ORBIT", json::object(), false, true,
       {{"altitude", 1000.0}, {"pattern", "Circle"}, {"speed", default_ms}}, LAST, false},
      {"or_bit", {{"pattern", "race_track"}}, false, true,
       {{"altitude", 1000.0}, {"pattern", "Race-Track"}, {"speed", default_ms}}, "caller", true},
      {"Orbit", {{"pattern", "RACE TRACK"}}, std::nullopt, true,
       {{"altitude", 1000.0}, {"pattern", "Race-Track"}, {"speed", default_ms}}, "caller", false},
      {"Orbit", {{"pattern", "anchored"}, {"speed_kmh", 500}, {"altitude_m", 0}}, true, true,
       {{"altitude", 0}, {"pattern", "Anchored"}, {"speed", 500 / 3.6}, {"speedEdited", true}, {"altitudeEdited", true}},
       "caller", false},
      // Outside any route: the fallback altitude and speed, no note.
      {"Orbit", {{"pattern", "Circle"}}, true, false,
       {{"altitude", 4000.0}, {"pattern", "Circle"}, {"speed", 600 / 3.6}}, "caller", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump() + " " + c.type);
    // Declared inside the loop so that the scope ends with its row. A scope that lived longer
    // would put the off-route row on waypoint 2 as well.
    std::optional<wr::ActionsWaypointScope> at;
    if (c.on_route) at.emplace(2);
    // The off-route row gets neither mission nor group, so there is no waypoint altitude and no
    // airframe speed to draw on, and the fixed fallbacks must appear.
    td::BuiltTask t = c.on_route ? td::_build_task(c.type, c.params, m.get(), json(1), c.follows)
                                 : td::_build_task(c.type, c.params, nullptr, std::nullopt, c.follows);
    // The extra parentheses are needed: the preprocessor splits macro arguments at commas inside
    // braces, so a bare braced json would reach EXPECT_EQ as several arguments.
    EXPECT_EQ(t.task, (json{{"id", "Orbit"}, {"params", c.stored}}));
    EXPECT_EQ(t.pattern_source, c.source);
    EXPECT_EQ(t.pattern_warning.has_value(), c.warned);
    EXPECT_FALSE(t.altitude_warning);
  }
}

// The numbers are judged before the pattern: with 'oval' and an altitude of -1 together, the
// altitude is refused. A later builder change that reads the pattern first would alter which
// message the caller sees.
TEST_F(Builders, OrbitRefusalsInTheirOrder) {
  wr::ActionsWaypointScope at(2);
  // Kept whole because it names the three accepted patterns and the rule for omitting one. The
  // first row holds the builder to all of it.
  const std::string oval =
      "Unknown orbit pattern 'oval'. DCS offers exactly three: 'Race-Track', 'Circle', 'Anchored'. Omit `pattern` "
      "to let the editor's own rule choose -- Race-Track when a waypoint follows this one, Circle when none does.";
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"pattern", "oval"}}, oval},
      {{{"pattern", "oval"}, {"altitude_m", -1}}, "altitude_m must be 0"},
      {{{"pattern", "oval"}, {"speed_kmh", 150}}, "speed_kmh"},
      {{{"altitude_m", "high"}}, "altitude_m"},
      {{{"expend", "All"}}, "Orbit does not support ['expend']"},
  };
  for (const auto& [params, start] : cases) {
    std::string got = refusal([&] { td::_build_task("Orbit", params, m.get(), json(1), true); });
    EXPECT_EQ(got.substr(0, start.size()), start) << params.dump() << "\n" << got;
  }
  // A refused read names only what the builder read.
  EXPECT_NE(refusal([&] { td::_build_task("Orbit", {{"expend", "All"}}, m.get(), json(1), true); })
                .find("Parameters it read: ['altitude_m', 'pattern', 'speed_kmh']."),
            std::string::npos);
}

TEST_F(Builders, ControlledTaskWrapsTheInnerBuildWithItsConditions) {
  wr::ActionsWaypointScope at(3);  // the last waypoint: the inner Orbit still defaults to a race-track
  // The outer parameters become two separate tables: start_ ones go to "condition", stop_ ones to
  // "stopCondition". The inner parameters travel in their own object, so the altitude of 6000
  // reaches only the Orbit.
  td::BuiltTask t = td::_build_task(
      "Controlled_Task",
      {{"inner_task_type", "Orbit"}, {"inner_params", {{"altitude_m", 6000}}}, {"start_probability", 100},
       {"stop_if_flag", "7"}},
      m.get(), json(1), false);
  const json& p = t.task["params"];
  EXPECT_EQ(t.task["id"], "ControlledTask");
  EXPECT_EQ(p["task"]["id"], "Orbit");
  EXPECT_EQ(p["task"]["params"]["altitude"], 6000);
  // The outer call says that nothing follows, which gives a plain Orbit a Circle. Inside the
  // wrapper the result is a Race-Track, so the flag does not reach the inner build.
  EXPECT_EQ(p["task"]["params"]["pattern"], "Race-Track");
  EXPECT_EQ(p["condition"], (json{{"probability", 100}}));
  // Only the flag's name was given; the value true is filled in by the builder.
  EXPECT_EQ(p["stopCondition"], (json{{"userFlag", "7"}, {"userFlagValue", true}}));
  // A race-track named by the caller on a last waypoint is warned about, but this one was a
  // default, and no warning may come up from the inner build.
  EXPECT_FALSE(t.pattern_warning);
}

// The rows pin the order of the checks: a missing type, a wrapper within a wrapper, the shape of
// inner_params, an unknown type, the inner task's own refusal, and then the lack of any condition.
// The row with pattern 'oval' has no condition either, yet the inner fault is the one told.
TEST_F(Builders, ControlledTaskRefusalsInTheirOrder) {
  const std::string requires_ = "ControlledTask requires an 'inner_task_type' (the task to wrap).";
  const std::string nested =
      "ControlledTask cannot wrap another ControlledTask. Wrap a concrete task (e.g. Orbit, AttackGroup, Land).";
  const std::string none =
      "ControlledTask needs at least one start/stop condition (start_after_s, start_if_flag, start_probability, "
      "start_if_lua, stop_after_s, stop_after_duration_s, stop_if_flag, stop_if_lua). With none it is just the "
      "inner task -- add that directly.";
  // Only the opening is fixed here, since the list after it depends on the supported names. The
  // end of the message and one name from the list are checked separately below.
  const std::string foo = "inner_task_type 'Foo' is not a task type. Supported: ";
  const std::vector<std::pair<json, std::string>> cases = {
      {json::object(), requires_},
      {{{"inner_task_type", ""}, {"start_probability", 50}}, requires_},
      {{{"inner_task_type", "Controlled_Task"}}, nested},
      {{{"inner_task_type", "CONTROLLEDTASK"}}, nested},
      {{{"inner_task_type", "Orbit"}, {"inner_params", json::array({1})}},
       "inner_params must be the wrapped task's parameters, given as an object (for example {\"altitude_m\": 6000}), "
       "not [1]. Nothing was added."},
      {{{"inner_task_type", "Foo"}, {"start_flag_value", 2}}, foo},
      {{{"inner_task_type", "Orbit"}, {"inner_params", {{"pattern", "oval"}}}}, "Unknown orbit pattern 'oval'."},
      {{{"inner_task_type", "Orbit"}, {"inner_params", {{"expend", "All"}}}, {"start_probability", 50}},
       "Orbit does not support ['expend']"},
      {{{"inner_task_type", "Orbit"}}, none},
      {{{"inner_task_type", "Orbit"}, {"altitude_m", 100}}, "ControlledTask"},
  };
  for (const auto& [params, start] : cases) {
    std::string got = refusal([&] { td::_build_task("ControlledTask", params, m.get(), json(1), true); });
    EXPECT_EQ(got.substr(0, start.size()), start) << params.dump() << "\n" << got;
  }
  std::string got = refusal([&] { td::_build_task("ControlledTask", {{"inner_task_type", "Foo"}}, m.get(), json(1)); });
  // 18 is the length of "Nothing was added.", so this compares the message's last sentence.
  EXPECT_EQ(got.substr(got.size() - 18), "Nothing was added.");
  EXPECT_NE(got.find(ea::supported_names().front()), std::string::npos);
  // The row above matches only "ControlledTask", which the no-condition message also begins with.
  // That message never mentions altitude_m, so finding it proves the stray outer key is what was
  // refused.
  EXPECT_NE(refusal([&] { td::_build_task("ControlledTask", {{"inner_task_type", "Orbit"}, {"altitude_m", 1}}); })
                .find("altitude_m"),
            std::string::npos);
  // A type that is not text must give a refusal that shows the value, not fail in the name
  // folding.
  EXPECT_NE(refusal([&] { td::_build_task("ControlledTask", {{"inner_task_type", 5}}); }).find("5"), std::string::npos);
}

TEST_F(Builders, RouteAndSwitchCommandsStoredForms) {
  // Builds the form in which a command is stored: an action with its own id and params, held
  // inside a WrappedAction. GoToWaypoint and Hold are tasks in their own right and are written out
  // without it.
  auto cmd = [](const char* id, json p) {
    return json{{"id", "WrappedAction"}, {"params", {{"action", {{"id", id}, {"params", p}}}}}};
  };
  struct Case {
    const char* type;
    json params;
    int context;  // the action's waypoint; 0 triggered, -1 outside any route
    json stored;
  };
  // The default target of a switch is the next waypoint, going round at the end: from 2 it is 3,
  // from 3, the last, it is 1. A triggered action stands on no waypoint, so it stores no
  // fromWaypointIndex and aims at 1. Outside any route the switch is written as 1 to 2.
  const std::vector<Case> cases = {
      {"Hold", json::object(), 1, {{"id", "Hold"}, {"params", {{"templateId", ""}}}}},
      {"GoToWP", {{"to_index", 3}}, 2, {{"id", "GoToWaypoint"}, {"params", {{"fromWaypointIndex", 2}, {"nWaypointIndx", 3}}}}},
      {"GoToWaypoint", {{"waypoint_index", 1}}, 0, {{"id", "GoToWaypoint"}, {"params", {{"nWaypointIndx", 1}}}}},
      {"smoke", json::object(), 1, cmd("SMOKE_ON_OFF", {{"value", true}})},
      {"Smoke_Command", {{"value", false}}, 1, cmd("SMOKE_ON_OFF", {{"value", false}})},
      {"UnlimitedFuel", json::object(), 0, cmd("SetUnlimitedFuel", {{"value", true}})},
      {"SwitchWP", json::object(), 2, cmd("SwitchWaypoint", {{"goToWaypointIndex", 3}, {"fromWaypointIndex", 2}})},
      {"SwitchWaypoint", json::object(), 3, cmd("SwitchWaypoint", {{"goToWaypointIndex", 1}, {"fromWaypointIndex", 3}})},
      {"SwitchWaypoint", json::object(), 0, cmd("SwitchWaypoint", {{"goToWaypointIndex", 1}})},
      {"SwitchWaypoint", json::object(), -1, cmd("SwitchWaypoint", {{"goToWaypointIndex", 2}, {"fromWaypointIndex", 1}})},
      {"SwitchWaypoint", {{"to_waypoint", 1}}, 2, cmd("SwitchWaypoint", {{"goToWaypointIndex", 1}, {"fromWaypointIndex", 2}})},
      {"Start", json::object(), 0, cmd("Start", json::object())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params.dump() + " at " + std::to_string(c.context));
    std::optional<wr::ActionsWaypointScope> at;
    // Three situations come from one number: 2 opens a scope at waypoint 2, 0 opens a scope
    // holding no waypoint, and -1 opens no scope at all. The last two give different stored forms
    // for SwitchWaypoint, so they must not be merged.
    if (c.context >= 0) at.emplace(c.context ? std::optional<std::int64_t>(c.context) : std::nullopt);
    EXPECT_EQ(td::_build_task(c.type, c.params, m.get(), json(1)).task, c.stored);
  }
  // Without a mission GoToWaypoint needs no target.
  EXPECT_EQ(td::_build_task("GoToWaypoint", json::object()).task, (json{{"id", "GoToWaypoint"}, {"params", json::object()}}));
}

TEST_F(Builders, RouteAndSwitchCommandRefusals) {
  struct Case {
    const char* type;
    json params;
    int context;
    std::string start;
  };
  // The flight has three waypoints, so 7 and 9 lie beyond its route. from_index is refused both on
  // a waypoint and in a triggered action, as the builder takes the origin from the scope and not
  // from the caller.
  const std::vector<Case> cases = {
      {"GoToWaypoint", json::object(), 2,
       "GoToWaypoint needs a target, and none was given. In the Mission Editor this action picks one when it is "
       "added; without it, DCS loads the action and it does nothing. Pass one of: to_index (a waypoint number). "
       "Nothing was written."},
      {"GoToWaypoint", {{"to_index", 7}}, 2, "to_index"},
      {"GoToWaypoint", {{"to_index", 2}, {"from_index", 1}}, 2, "from_index"},
      {"GoToWaypoint", {{"to_index", 2}, {"from_index", 1}}, 0, "from_index"},
      {"GoToWaypoint", {{"to_index", 2}, {"speed", 1}}, 2, "GoToWaypoint does not support ['speed']"},
      {"Smoke", {{"colour", "red"}, {"value", "yes"}}, 1, "SmokeCommand"},
      {"Smoke", {{"value", "yes"}}, 1, "value"},
      {"SwitchWaypoint", {{"to_waypoint", 9}}, 1, "to_waypoint"},
      {"SwitchWaypoint", {{"go", 1}}, 1, "SwitchWaypoint"},
      {"StartCommand", {{"now", true}}, 0, "StartCommand"},
  };
  for (const auto& c : cases) {
    std::optional<wr::ActionsWaypointScope> at;
    if (c.context >= 0) at.emplace(c.context ? std::optional<std::int64_t>(c.context) : std::nullopt);
    std::string got = refusal([&] { td::_build_task(c.type, c.params, m.get(), json(1)); });
    EXPECT_EQ(got.substr(0, c.start.size()), c.start) << c.type << " " << c.params.dump() << "\n" << got;
  }
  // The unsupported key is refused before the value is looked at.
  wr::ActionsWaypointScope at(1);
  // The row above matches only "SmokeCommand", which does not say what was wrong. Finding "colour"
  // shows that the unknown key was reported and not the bad value.
  EXPECT_NE(refusal([&] { td::_build_task("Smoke", {{"colour", "red"}, {"value", "yes"}}, m.get(), json(1)); })
                .find("colour"),
            std::string::npos);
}

// The stored form of an option: its number under "name", next to the value, in an Option action.
// The value is json because options hold numbers, booleans and text.
json option(int name, json value) {
  return json{{"id", "WrappedAction"},
              {"params", {{"action", {{"id", "Option"}, {"params", {{"name", name}, {"value", value}}}}}}}};
}

TEST_F(Builders, OptionsWithoutTheEditorsDeclarationStoreTheFallback) {
  struct Case {
    const char* type;
    json params;
    json stored;
  };
  // How far a value is checked differs by option. ROE keeps 7 and "abc" as given, while Reaction
  // turns 2.7 into 2 and "3" into 3. The out-of-ammo default, 4294967295, does not fit a signed
  // 32-bit integer, so the value needs a wider type all the way to the stored form.
  const std::vector<Case> cases = {
      {"ROE", json::object(), option(0, 0)},
      {"Opt_ROE", {{"value", 7}}, option(0, 7)},
      {"opt roe", {{"value", "abc"}}, option(0, "abc")},
      {"AlarmState", json::object(), option(9, 0)},
      {"RTBBingo", json::object(), option(6, true)},
      {"RestrictAA", json::object(), option(14, true)},
      {"NoAfterburner", {{"value", false}}, option(16, false)},
      {"OptRadarUsing", {{"value", 1}}, option(3, 1)},
      {"RadarUsing", json::object(), option(3, 3)},
      {"ECMUsing", json::object(), option(13, 1)},
      {"AAMissileRange", json::object(), option(18, 3)},
      {"RestrictTargets", {{"value", 2}}, option(28, 2)},
      {"RestrictTargets", {{"value", "AirUnitsOnly"}}, option(28, "AirUnitsOnly")},
      {"ChaffFlare", json::object(), option(4, 2)},
      {"RTBOutOfAmmo", json::object(), option(10, 4294967295)},
      {"RTBOutOfAmmo", {{"value", 14}}, option(10, 14)},
      {"Reaction", {{"value", 2.7}}, option(1, 2)},
      {"OptReact", {{"value", "3"}}, option(1, 3)},
      {"ReactionOnThreat", json::object(), option(1, 0)},
      {"DisperseUnderFire", {{"value", 12.5}}, option(8, 12.5)},
      {"OptDisparseUnderFire", json::object(), option(8, 600)},
      {"InterceptionRange", {{"value", 50}}, option(24, 50)},
      {"InterceptionRange", json::object(), option(24, 100)},
      {"RadioSilence", json::object(), option(7, true)},
      {"Invisible", json::object(), door_test::wrapped("SetInvisible", {{"value", true}})},
      {"SetImmortal", {{"value", false}}, door_test::wrapped("SetImmortal", {{"value", false}})},
      {"Formation", {{"formation", "RotaryWedge"}}, option(5, 524288)},
  };
  // Built without mission or group, so the values come from the builders' own fallbacks and not
  // from the flight.
  for (const auto& c : cases) EXPECT_EQ(td::_build_task(c.type, c.params).task, c.stored) << c.type << c.params.dump();
}

TEST_F(Builders, OptionRefusals) {
  // Types are held strictly where a loose reading would change the meaning: true is not a time in
  // seconds, the text "600" is not a number, and the text "false" is not a boolean. A formation of
  // spaces only counts as empty. 50.5 is refused for the interception range, though 12.5 is a
  // valid disperse time.
  const std::vector<std::tuple<const char*, json, std::string>> cases = {
      {"OptRadarUsing", {{"value", 7}},
       "OptRadarUsing value 7 is invalid. Valid values: 0=NeverUse, 1=UseForAttackOnly, 2=UseForSearchIfRequired, "
       "3=UseForContinuousSearch."},
      {"RTBOutOfAmmo", {{"value", 3}}, "OptRTBOnOutOfAmmo value 3 is invalid. Valid values: "},
      {"Reaction", {{"value", 5}}, "OptReactOnThreat value 5 is invalid."},
      {"DisperseUnderFire", {{"value", true}},
       "OptDisparseUnderFire takes a time in seconds (0 to 250000; the editor's default is 600), not true."},
      {"DisperseUnderFire", {{"value", "600"}},
       "OptDisparseUnderFire takes a time in seconds (0 to 250000; the editor's default is 600), not '600'."},
      {"InterceptionRange", {{"value", 50.5}}, "value"},
      {"RestrictAA", {{"value", "true"}}, "value"},
      {"Invisible", {{"value", "false"}}, "value"},
      {"ROE", {{"formation", "Wedge"}}, "ROE does not support ['formation']"},
      {"Formation", {{"formation", "  "}}, "OptFormation requires a non-empty 'formation' string param. Valid formations: "},
      {"Formation", {{"formation", 3}}, "OptFormation requires a non-empty 'formation' string param."},
      {"Formation", json::object(), "OptFormation requires a non-empty 'formation' string param."},
      {"Formation", {{"formation", "Blob"}}, "Unknown formation 'Blob'."},
  };
  for (const auto& [type, params, start] : cases) {
    std::string got = refusal([&] { td::_build_task(type, params); });
    EXPECT_EQ(got.substr(0, start.size()), start) << type << params.dump() << "\n" << got;
  }
  // The out-of-ammo listing runs in number order.
  std::string ammo = refusal([&] { td::_build_task("RTBOutOfAmmo", {{"value", 3}}); });
  EXPECT_NE(ammo.find("Valid values: 0=NoWeapon, 14=GuidedBombs, 240=IronBombs"), std::string::npos) << ammo;
  // The end of the list is where number order shows: 805339120 comes before 4294967295, while
  // sorting the keys as text would put them the other way round.
  EXPECT_NE(ammo.find("805339120=Unguided, 4294967295=All."), std::string::npos) << ammo;
  // The formation option is for flying groups only.
  EXPECT_EQ(refusal([&] { td::_build_task("Formation", {{"formation", "Wedge"}}, m.get(), json(3)); }),
            "OptFormation applies only to flying groups (plane/helicopter); group 3 is a vehicle group.");
  // The same option is built for group 1, so the refusal above comes from the group's kind and not
  // from the mission being present.
  EXPECT_EQ(td::_build_task("Formation", {{"formation", "RotaryWedge"}}, m.get(), json(1)).task, option(5, 524288));
}

TEST_F(Builders, WithoutTheEditorsTableEveryOptionAndTableActionGivesTheInstallRefusal) {
  // Points the install at an empty folder, so the editor's action table cannot be found.
  use(tmp.dir("nothing"));
  // The expected text is taken from the capability check itself, so it stays right when its
  // wording changes, and every builder is held to that one message.
  const std::string install =
      refusal([] { wendral::dcs_paths::require_capability(wendral::dcs_task_filter::ACTION_DB_CAPABILITY); });
  // Without a refusal here the text would be empty, and the loop would then compare against
  // nothing. The assertion ends the test before that can happen.
  ASSERT_NE(install.find("me_action_db.lua"), std::string::npos) << install;
  // Some rows would be faulty even with an install, such as the ROE value "bogus". They must still
  // give the install refusal, so the table is asked for before a value is judged. The last row
  // shows the refusal coming through the wrapper unchanged.
  const std::vector<std::pair<const char*, json>> cases = {
      {"OptROE", {{"value", "bogus"}}},
      {"OptROE", {{"value", "weapon_free"}}},
      {"ROE", json::object()},
      {"AlarmState", {{"value", 2}}},
      {"RestrictAA", json::object()},
      {"OptRadarUsing", {{"value", 1}}},
      {"RTBOutOfAmmo", json::object()},
      {"Reaction", {{"value", 2}}},
      {"DisperseUnderFire", {{"value", 60}}},
      {"InterceptionRange", {{"value", 50}}},
      {"OptRadioUsageContact", json::object()},
      {"Refueling", json::object()},
      {"SwitchAction", json::object()},
      {"ControlledTask", {{"inner_task_type", "Refueling"}, {"start_after_s", 5}}},
  };
  for (const auto& [type, params] : cases) {
    EXPECT_EQ(refusal([&] { td::_build_task(type, params, m.get(), json(1)); }), install) << type << params.dump();
    // Repeated without mission and group, because the need for the editor's table does not depend
    // on them.
    EXPECT_EQ(refusal([&] { td::_build_task(type, params); }), install) << type << params.dump();
  }
  // A command that stores its own value is still built; the tools' offer check asks for the install.
  EXPECT_EQ(td::_build_task("Invisible", json::object()).task, door_test::wrapped("SetInvisible", {{"value", true}}));
}

// As an editor-saved mission holds it: a probable switch back to the first waypoint from the fourth.
TEST_F(Builders, ControlledSwitchWaypointAsTheEditorStoresIt) {
  // The number in the scope is what ends up as fromWaypointIndex, so the inner build still sees
  // the waypoint although it is called through the wrapper.
  wr::ActionsWaypointScope at(4);
  const json stored = {
      {"id", "ControlledTask"},
      {"params",
       {{"task", door_test::wrapped("SwitchWaypoint", {{"goToWaypointIndex", 1}, {"fromWaypointIndex", 4}})},
        {"condition", {{"probability", 100}}}}}};
  EXPECT_EQ(td::_build_task("ControlledTask",
                            {{"inner_task_type", "SwitchWaypoint"}, {"inner_params", {{"to_waypoint", 1}}},
                             {"start_probability", 100}},
                            m.get(), json(3))
                .task,
            stored);
}

TEST_F(Builders, OptionsTakeTheEditorsDeclarationOnTheRealInstall) {
  if (!real_install_present()) GTEST_SKIP() << "no real install";
  // Switched only after the skip check, so a machine without the install never reaches the builds
  // that read from it.
  use(REAL);
  const json defaulted = td::_build_task("ROE", json::object(), m.get(), json(1)).task;
  EXPECT_EQ(defaulted["params"]["action"]["id"], "Option");
  EXPECT_EQ(defaulted["params"]["action"]["params"]["name"], 0);
  // The default comes from the install's own declaration, so only its presence is required. A
  // fixed number would tie the test to one install.
  EXPECT_TRUE(defaulted["params"]["action"]["params"].contains("value"));
  // The label is given in lower case with a space, and still comes out as the number 4.
  EXPECT_EQ(td::_build_task("ROE", {{"value", "weapon hold"}}, m.get(), json(1)).task, option(0, 4));
  // The enumeration is held before the editor is asked.
  EXPECT_EQ(refusal([&] { td::_build_task("RadarUsing", {{"value", 7}}, m.get(), json(1)); }).substr(0, 28),
            "OptRadarUsing value 7 is inv");
}

TEST_F(Builders, BeaconCommandsBindTheLeadAndNoteWhatTheyCannotDo) {
  struct Case {
    const char* type;
    json params;
    // Beside the unit and channel this table may hold a name, which is written only when the
    // caller gives one.
    json stored;  // the inner action's params
    bool inert;
    std::optional<std::string> rounded;
  };
  // Without a unit_id the beacon is bound to unit 11, the flight's lead. Link 4 is given in MHz
  // and stored in Hz, cut to tenths: 336.15 becomes 336100000, not 336200000, and is noted. 399.9
  // must come out as exactly 399900000 with no note, so the cut may not lose a tenth that was
  // there. Unit 0 is accepted with a warning, not refused.
  const std::vector<Case> cases = {
      {"ICLS", json::object(), {{"type", 131584}, {"channel", 1}, {"unitId", 11}}, false, std::nullopt},
      {"ActivateICLS", {{"channel", 20}, {"name", "CVN"}, {"unit_id", 12}},
       {{"type", 131584}, {"channel", 20}, {"unitId", 12}, {"name", "CVN"}}, false, std::nullopt},
      {"Link4", json::object(), {{"frequency", 336000000}, {"unitId", 11}}, false, std::nullopt},
      {"Link4", {{"frequency_mhz", 336.15}}, {{"frequency", 336100000}, {"unitId", 11}}, false,
       "frequency_mhz 336.15 was written as 336.1 MHz: the Mission Editor's Link 4 box holds tenths of a MHz and "
       "drops the rest."},
      {"Link4", {{"frequency", 300.5}}, {{"frequency", 300500000}, {"unitId", 11}}, false, std::nullopt},
      {"Link4", {{"frequency_mhz", 399.9}}, {{"frequency", 399900000}, {"unitId", 11}}, false, std::nullopt},
      {"ACLS", {{"unit_id", 0}}, {{"unitId", 0}}, true, std::nullopt},
  };
  // Leads from the spelling used in a row to the action id stored for it. A new row with another
  // spelling needs an entry here, as at() throws for an unknown key.
  const std::map<std::string, std::string> ids = {{"ICLS", "ActivateICLS"}, {"ActivateICLS", "ActivateICLS"},
                                                  {"Link4", "ActivateLink4"}, {"ACLS", "ActivateACLS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + c.params.dump());
    td::BuiltTask t = td::_build_task(c.type, c.params, m.get(), json(1));
    EXPECT_EQ(t.task, door_test::wrapped(ids.at(c.type).c_str(), c.stored));
    EXPECT_EQ(t.inert_unit_warning.has_value(), c.inert);
    // Compares the whole optional, so rows with nullopt also prove that no rounding note is given
    // when nothing was dropped.
    EXPECT_EQ(t.rounded_warning, c.rounded);
  }
  // Switching a beacon off is stored with empty params. A unit_id is refused and not ignored, so a
  // caller cannot believe that one unit was singled out.
  for (const auto& [type, id] : std::vector<std::pair<const char*, const char*>>{
           {"DeactivateTACAN", "DeactivateBeacon"}, {"Deactivate_Link4", "DeactivateLink4"}, {"DeactivateACLS", "DeactivateACLS"}}) {
    EXPECT_EQ(td::_build_task(type, json::object()).task, door_test::wrapped(id, json::object()));
    EXPECT_NE(refusal([&] { td::_build_task(type, {{"unit_id", 1}}); }).find("does not support ['unit_id']"),
              std::string::npos);
  }
  // Values just outside what is accepted: channel 21 after 20, and 400 MHz after 399.9. Giving
  // frequency and frequency_mhz together is refused even though both say 300, since they are two
  // names for one setting.
  const std::vector<std::pair<const char*, json>> refused = {
      {"ICLS", {{"channel", 21}}}, {"ICLS", {{"channel", 2.5}}}, {"Link4", {{"frequency_mhz", 224.9}}},
      {"Link4", {{"frequency_mhz", 400}}}, {"Link4", {{"frequency_mhz", 300}, {"frequency", 300}}},
      {"ACLS", {{"unit_id", "lead"}}}};
  for (const auto& [type, params] : refused)
    EXPECT_NE(refusal([&] { td::_build_task(type, params, m.get(), json(1)); }), "") << type << params.dump();
}

TEST_F(Builders, EplrsTakesTheRouteNumberElseTheSidesLowestFree) {
  using namespace door_test;
  // The number passed is the datalink group number, which is separate from the id of the group
  // that holds the task: group 3 below carries numbers 12 and 13.
  auto eplrs = [](int n) { return wrapped("EPLRS", {{"value", true}, {"groupId", n}}); };
  // Group 1 has no EPLRS of its own and group 2 holds numbers 1 and 2 on two waypoints, so a
  // search that looked only at first waypoints would wrongly offer 2.
  json planes = json::array({group(1, "Own", json::array({unit(11, "F-16C_50")}), json::array({point(0, 0)})),
                             group(2, "Other", json::array({unit(21, "F-16C_50")}),
                                   json::array({point(0, 0, json::array({eplrs(1)})), point(1, 1, json::array({eplrs(2)}))}))});
  json vehicles = json::array({group(3, "Tanks", json::array({unit(31, "M-1 Abrams")}),
                                     json::array({point(0, 0), point(1, 1, json::array({eplrs(12), eplrs(13)}))}))});
  // The mission is put together from json, not taken from the fixture, so that the numbers already
  // in use are exactly those written here.
  json mj = {{"coalition",
              {{"blue", {{"country", json::array({{{"id", 2}, {"name", "USA"}, {"plane", {{"group", planes}}},
                                                   {"vehicle", {{"group", vehicles}}}}})}}}}}};
  kestrix::Mission mission;
  // The pointer from if_table leads into a temporary, which lasts until the end of this statement.
  // The assignment takes the table before it goes, so the pointer must not be kept for later use.
  mission.mission = *kestrix::value_of_json(mj).if_table();
  // Four sources in turn: the lowest number free on the side, the route's own first number (12,
  // not 13), 1 when the group is not found, and the caller's number. In the last row 7 is stored
  // as given, although 3 is the lowest free.
  const std::vector<std::tuple<json, std::optional<int>, int>> cases = {
      {json::object(), 1, 3},   // the planes' side uses 1 and 2
      {json::object(), 3, 12},  // the route's own first EPLRS
      {json::object(), 99, 1},  // no such group
      {{{"group_id", 7}}, 1, 7},
  };
  for (const auto& [params, gid, want] : cases) {
    td::BuiltTask t = gid ? td::_build_task("EPLRS", params, &mission, json(*gid)) : td::_build_task("EPLRS", params);
    EXPECT_EQ(t.task, eplrs(want)) << params.dump() << " group " << gid.value_or(0);
  }
  EXPECT_EQ(td::_build_task("EPLRS", json::object()).task, eplrs(1));
  // 100 lies outside the accepted range and must be refused, not cut down to fit.
  EXPECT_NE(refusal([&] { td::_build_task("EPLRS", {{"group_id", 100}}); }), "");
}

TEST_F(Builders, RadioCommandsStoredForms) {
  using door_test::wrapped;
  // Frequencies are given in MHz and stored in Hz, so 251.5 becomes 251500000. "fm" is stored as
  // modulation 1, and 0 is the default. SetFrequencyForUnit without a unit is still built, simply
  // with no unitId in it.
  const std::vector<std::tuple<const char*, json, json>> cases = {
      {"SetFrequency", json::object(), wrapped("SetFrequency", {{"modulation", 0}, {"frequency", 131000000}, {"power", 10}})},
      {"SetFreq", {{"frequency_mhz", 251.5}, {"modulation", "fm"}, {"power", 5}},
       wrapped("SetFrequency", {{"modulation", 1}, {"frequency", 251500000.0}, {"power", 5}})},
      {"SetFreqForUnit", {{"unit_id", 12}},
       wrapped("SetFrequencyForUnit", {{"modulation", 0}, {"frequency", 131000000}, {"power", 10}, {"unitId", 12}})},
      {"SetFrequencyForUnitCommand", json::object(),
       wrapped("SetFrequencyForUnit", {{"modulation", 0}, {"frequency", 131000000}, {"power", 10}})},
      {"StopTransmit", json::object(), wrapped("StopTransmission", json::object())},
  };
  for (const auto& [type, params, stored] : cases)
    EXPECT_EQ(td::_build_task(type, params, m.get(), json(1)).task, stored) << type << params.dump();
  // Without a mission the unit is not looked up, nor written.
  EXPECT_EQ(td::_build_task("SetFreqForUnit", {{"unit_id", 999}}).task,
            wrapped("SetFrequencyForUnit", {{"modulation", 0}, {"frequency", 131000000}, {"power", 10}}));
  // A stored unit being rebuilt is kept as the file holds it, unlooked.
  {
    // held_target marks a unit that is already stored, in place of a number. The reads object is
    // made by hand and passed to _refinement directly, so that the marker reaches the builder as
    // it is.
    wendral::task_lookups::TaskReads reads(json{{"unit_id", wendral::task_lookups::held_target()}});
    std::optional<td::BuiltTask> t;
    EXPECT_NO_THROW(t = td::_refinement("SetFreqForUnit", reads, m.get(), json(1), std::nullopt, std::nullopt));
    // Stops here when no task came back, since the next line reads through the optional.
    ASSERT_TRUE(t);
    // The marker itself must come out under unitId. Neither a lookup nor a conversion to a number
    // may have replaced it on the way.
    EXPECT_TRUE(wendral::task_lookups::is_held_target(t->task["params"]["action"]["params"]["unitId"]));
  }
  // Unit 999 is refused here and accepted above, the only difference being that a mission is there
  // to look it up in. The row with both an unknown channel and a power of "x" expects the
  // command's own message, so the unsupported key is reported ahead of the bad value.
  const std::vector<std::tuple<const char*, json, std::string>> refused = {
      {"SetFreqForUnit", {{"unit_id", 999}}, "Target unit_id=999 does not exist in this mission."},
      {"SetFreqForUnit", {{"channel", 2}, {"power", "x"}}, "SetFrequencyForUnitCommand"},
      {"SetFreq", {{"power", 0}}, "power"},
      {"SetFreq", {{"modulation", "SSB"}}, "modulation"},
      {"SetFrequency", {{"unit_id", 1}}, "SetFrequency does not support ['unit_id']"},
      {"StopTransmission", {{"now", 1}}, "StopTransmission"},
  };
  for (const auto& [type, params, start] : refused) {
    std::string got = refusal([&] { td::_build_task(type, params, m.get(), json(1)); });
    EXPECT_EQ(got.substr(0, start.size()), start) << type << params.dump() << "\n" << got;
  }
}

}  // namespace
