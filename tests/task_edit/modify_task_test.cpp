// modify_task on a small mission against the small action database: a stored task and an edit in, the task's
// own parameters after the edit and the fields reported as changed unasked out; and the refusals that leave
// the task as it was.
#include <gtest/gtest.h>

#include <memory>

#include "../tasks/tasks_env.h"
#include "kestrix/value_json.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/placement/paste.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tools/routes/task_carry.h"
#include "wendral/tools/routes/task_edit.h"

namespace {

using json = nlohmann::ordered_json;
namespace tc = wendral::tools::task_carry;

json wrapped(const char* id, json params) {
  return json{{"id", "WrappedAction"}, {"params", {{"action", {{"id", id}, {"params", params}}}}}};
}
json stored(json task, int number = 2) {
  task["number"] = number;
  task["auto"] = false;
  task["enabled"] = true;
  return task;
}
json orbit(json params) { return json{{"id", "Orbit"}, {"params", params}}; }

// A blue F-16 pair with three waypoints (or, under `category` "ship", an LHA group on the same route); waypoint 0
// holds an EPLRS command and then the task under test.
std::shared_ptr<kestrix::Mission> mission_with(const json& task, const std::string& category = "plane",
                                               const std::string& type = "") {
  auto point = [](double x, json tasks) {
    return json{{"x", x}, {"y", 0}, {"alt", 2000}, {"alt_type", "BARO"}, {"type", "Turning Point"},
                {"task", {{"id", "ComboTask"}, {"params", {{"tasks", tasks}}}}}};
  };
  json eplrs = stored(wrapped("EPLRS", {{"value", true}, {"groupId", 1}}), 1);
  json unit = {{"unitId", 11}, {"type", !type.empty() ? type : category == "ship" ? "LHA_Tarawa" : "F-16C_50"}, {"name", "Viper-1"}, {"x", 0}, {"y", 0}};
  json group = {{"groupId", 1}, {"name", "Viper"}, {"task", "CAP"}, {"x", 0}, {"y", 0}, {"units", json::array({unit})},
                {"route", {{"points", json::array({point(0, json::array({eplrs, task})), point(1000, json::array()),
                                                    point(2000, json::array())})}}}};
  json armor = {{"groupId", 2}, {"name", "Armor"}, {"x", 5000}, {"y", 0},
                {"units", json::array({{{"unitId", 21}, {"type", "T-72B"}, {"name", "Armor-1"}, {"x", 5000}, {"y", 0}}})},
                {"route", {{"points", json::array({point(5000, json::array())})}}}};
  json m = {{"coalition",
             {{"blue", {{"country", json::array({{{"id", 2}, {"name", "USA"}, {category, {{"group", json::array({group})}}}}})}}},
              {"red", {{"country", json::array({{{"id", 0}, {"name", "Russia"}, {"vehicle", {{"group", json::array({armor})}}}}})}}}}}};
  auto out = std::make_shared<kestrix::Mission>();
  out->mission = *kestrix::value_of_json(m).if_table();
  return out;
}

class ModifyTask : public tasks_test::Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    wendral::task_builders::install();
  }
  // Puts the task on waypoint 0 at index 1 and edits it; the reply.
  json edit(const json& task, json params, json enabled = nullptr) {
    wendral::Session s;
    s.session_id = "s";
    s.mission = mission_with(task, category, lead_type);
    pool.close("s");
    session = &pool.add(std::move(s));
    json p = {{"session_id", "s"}, {"group_id", 1}, {"waypoint_index", 0}, {"task_index", 1}};
    if (!params.is_null()) p["params"] = params;
    if (!enabled.is_null()) p["enabled"] = enabled;
    return wendral::tools::task_edit::modify_task(pool, p);
  }
  // The addressed task as the mission now holds it.
  json held_now() {
    auto group = session->mission->mission;
    json m = kestrix::as_json(kestrix::Value(group));
    // Every list is the table the file holds, keyed from 1.
    const json& pt = m["coalition"]["blue"]["country"]["1"][category]["group"]["1"]["route"]["points"]["1"];
    return pt["task"]["params"]["tasks"]["2"];
  }
  wendral::SessionManager pool;
  wendral::Session* session = nullptr;
  std::string category = "plane";  // the tested group's
  std::string lead_type;           // its unit's type; empty: an F-16 or, for a ship, an LHA
};

std::vector<std::string> fields_of(const json& reply) {
  std::vector<std::string> out;
  for (const auto& w : reply["warnings"])
    if (w["check"] == "changed_without_being_asked")
      for (const auto& f : w["fields"]) out.push_back(f["field"].get<std::string>());
  return out;
}

TEST_F(ModifyTask, GoldenEdits) {
  struct Case {
    const char* label;
    json task;
    json params;
    json after;  // the task's own parameters after the edit
    std::vector<std::string> unasked;
  };
  const json circle = {{"altitude", 2000}, {"pattern", "Circle"}, {"speed", 150}};
  const std::vector<Case> cases = {
      {"speed by the tool's name sets the editor's mark; the rest as stored",
       orbit(circle), {{"speed_kmh", 720}},
       {{"altitude", 2000}, {"pattern", "Circle"}, {"speed", 200.0}, {"speedEdited", true}}, {}},
      {"the altitude's mark stays as the file holds it when only the speed is named",
       orbit(json{{"altitude", 2000}, {"pattern", "Circle"}, {"speed", 150}, {"altitudeEdited", false}}),
       {{"speed_kmh", 720}},
       {{"altitude", 2000}, {"pattern", "Circle"}, {"speed", 200.0}, {"altitudeEdited", false}, {"speedEdited", true}},
       {}},
      {"speed by the file's name, read in the file's unit",
       orbit(circle), {{"speed", 200}},
       {{"altitude", 2000}, {"pattern", "Circle"}, {"speed", 200.0}, {"speedEdited", true}}, {}},
      {"a stored whole number stays whole, an unknown stored field stays",
       orbit(json{{"altitude", 2000}, {"pattern", "Circle"}, {"speed", 150}, {"custom", {{"a", 1}}}}),
       {{"pattern", "Anchored"}},
       {{"altitude", 2000}, {"pattern", "Anchored"}, {"speed", 150}, {"custom", {{"a", 1}}}}, {}},
      {"a text in a number field is held and comes back exactly",
       orbit(json{{"altitude", "5"}, {"pattern", "Circle"}, {"speed", 150}}), json::object(),
       {{"altitude", "5"}, {"pattern", "Circle"}, {"speed", 150}}, {}},
      {"a text in a number field beside an edit",
       orbit(json{{"altitude", "5"}, {"pattern", "Circle"}, {"speed", 150}}), {{"speed_kmh", 720}},
       {{"altitude", "5"}, {"pattern", "Circle"}, {"speed", 200.0}, {"speedEdited", true}}, {}},
      {"true stored where the rebuild writes a number is put back",
       orbit(json{{"altitude", true}, {"pattern", "Circle"}, {"speed", 150}}), {{"pattern", "Race-Track"}},
       {{"altitude", true}, {"pattern", "Race-Track"}, {"speed", 150}}, {}},
      {"an option's value",
       wrapped("Option", {{"name", 0}, {"value", 2}}), {{"value", 4}}, {{"name", 0}, {"value", 4}}, {}},
      {"a table-built command keeps its stored keys; a stored callname is not a callsign",
       wrapped("SetCallsign", {{"callname", 3}, {"number", 1}}), {{"number", 2}}, {{"callname", 3}, {"number", 2}}, {}},
      {"a stored value of another kind on a table-built command comes back",
       wrapped("SetCallsign", {{"callname", "three"}, {"number", 1}}), {{"number", 2}},
       {{"callname", "three"}, {"number", 2}}, {}},
      {"switches stored off stay off, their values as stored, through an edit of another field",
       json{{"id", "AttackGroup"},
            {"params", {{"groupId", 2}, {"weaponType", 14}, {"groupAttack", false}, {"attackQtyLimit", false},
                        {"attackQty", 2}, {"altitudeEnabled", false}, {"altitude", 3000}, {"directionEnabled", false},
                        {"direction", 1.5}, {"expend", "Auto"}}}},
       {{"group_attack", true}},
       {{"groupId", 2}, {"weaponType", 14}, {"groupAttack", true}, {"attackQtyLimit", false}, {"attackQty", 2},
        {"altitudeEnabled", false}, {"altitude", 3000}, {"directionEnabled", false}, {"direction", 1.5},
        {"expend", "Auto"}},
       {}},
      {"an attack's settings named by the file's names are read as the builder's",
       json{{"id", "AttackGroup"},
            {"params", {{"groupId", 2}, {"weaponType", 14}, {"groupAttack", false}, {"attackQtyLimit", false},
                        {"attackQty", 2}, {"altitudeEnabled", false}, {"altitude", 3000}, {"expend", "Auto"}}}},
       {{"groupAttack", true}, {"altitude", 4000}},
       {{"groupId", 2}, {"weaponType", 14}, {"groupAttack", true}, {"attackQtyLimit", false}, {"attackQty", 2},
        {"altitudeEnabled", true}, {"altitude", 4000}, {"expend", "Auto"}},
       {"altitudeEnabled"}},
      {"a switch named false alone turns its setting off and keeps the value",
       json{{"id", "AttackGroup"},
            {"params", {{"groupId", 2}, {"weaponType", 14}, {"groupAttack", false}, {"attackQtyLimit", true},
                        {"attackQty", 2}, {"altitudeEnabled", true}, {"altitude", 3000}, {"expend", "Auto"}}}},
       {{"attackQtyLimit", false}},
       {{"groupId", 2}, {"weaponType", 14}, {"groupAttack", false}, {"attackQtyLimit", false}, {"attackQty", 2},
        {"altitudeEnabled", true}, {"altitude", 3000}, {"expend", "Auto"}},
       {}},
      {"a Link 4 frequency finer than the box's tenths comes back, and no rounding is reported",
       wrapped("ActivateLink4", {{"frequency", 336050000}, {"unitId", 11}}), {{"name", "Deck"}},
       {{"frequency", 336050000}, {"unitId", 11}, {"name", "Deck"}}, {}},
      {"a target stored as text is held and comes back",
       json{{"id", "Escort"}, {"params", {{"groupId", "2"}, {"engagementDistMax", 60000}, {"lastWptIndexFlag", true}}}},
       {{"max_engage_distance_m", 50000}},
       {{"groupId", "2"}, {"engagementDistMax", 50000}, {"lastWptIndexFlag", true}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    json reply;
    try {
      reply = edit(stored(c.task), c.params);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
      continue;
    }
    const json leaf = tc::_task_leaves(reply["after"]);
    EXPECT_TRUE(tc::_identical(leaf, c.after)) << leaf.dump() << " != " << c.after.dump();
    EXPECT_EQ(fields_of(reply), c.unasked) << reply["warnings"].dump();
    if (c.unasked.empty()) {
      EXPECT_TRUE(reply["warnings"].empty()) << reply["warnings"].dump();
    }
    EXPECT_TRUE(tc::_identical(reply["after"], held_now()));
    EXPECT_EQ(reply["after"]["number"], 2);
    EXPECT_EQ(reply["after"]["auto"], false);
    EXPECT_TRUE(session->dirty);
  }
}

// With the game's own action table the kind of every builder parameter is known, so a stored value of the
// wrong kind that a dedicated builder would refuse is held and substituted.
TEST_F(ModifyTask, WithTheGamesTableAWrongKindUnderADedicatedBuilderIsHeld) {
  if (!tasks_test::real_install_present()) GTEST_SKIP() << "no shared game install";
  use(tasks_test::REAL);
  const json message = stored(wrapped("TransmitMessage", {{"file", 5}, {"loop", false}, {"duration", 10}}));
  json reply = edit(message, {{"duration_s", 20}});
  EXPECT_TRUE(tc::_identical(tc::_task_leaves(reply["after"]), json{{"file", 5}, {"loop", false}, {"duration", 20}}))
      << reply["after"].dump();
  EXPECT_TRUE(fields_of(reply).empty()) << reply["warnings"].dump();
  // The caller's own value of the wrong kind is refused in the caller's name.
  EXPECT_NE(tasks_test::refusal([&] { edit(message, {{"loop", "yes"}}); }).find("loop"), std::string::npos);
  EXPECT_TRUE(tc::_identical(held_now(), message));
}

// The editor's attack fields look at the file's spellings of the weapon, the altitude and the group attack only
// to learn whether the caller gave them; that look must not count as the builder reading them, or an edit that
// names them by the file's names would be taken and silently dropped.
TEST_F(ModifyTask, WithTheGamesTableAnAttacksFileNamesAreReadAsTheBuilders) {
  if (!tasks_test::real_install_present()) GTEST_SKIP() << "no shared game install";
  use(tasks_test::REAL);
  const json attack = stored(json{{"id", "AttackGroup"},
                                  {"params", {{"groupId", 2}, {"weaponType", 14}, {"groupAttack", false},
                                              {"attackQtyLimit", false}, {"attackQty", 2}, {"altitudeEnabled", false},
                                              {"altitude", 3000}, {"directionEnabled", false}, {"direction", 0},
                                              {"expend", "Auto"}}}});
  json reply = edit(attack, {{"groupAttack", true}, {"altitude", 4000}});
  const json leaf = tc::_task_leaves(reply["after"]);
  EXPECT_EQ(leaf["groupAttack"], true) << leaf.dump();
  EXPECT_EQ(leaf["altitude"], 4000) << leaf.dump();
  EXPECT_EQ(leaf["altitudeEnabled"], true) << leaf.dump();
  EXPECT_EQ(leaf["weaponType"], 14) << leaf.dump();
}

TEST_F(ModifyTask, ControlledTaskKeepsItsConditionsAndWrappedFields) {
  json ct = {{"id", "ControlledTask"},
             {"params",
              {{"condition", {{"time", 60}, {"probability", "50"}}},
               {"stopCondition", {{"userFlag", 5}, {"duration", 900}}},
               {"task", orbit(json{{"altitude", 2000}, {"pattern", "Circle"}, {"speed", 150}})}}}};
  json reply = edit(stored(ct), {{"inner_params", {{"speed_kmh", 720}}}});
  const json& p = reply["after"]["params"];
  EXPECT_TRUE(tc::_identical(p["condition"], ct["params"]["condition"])) << p["condition"].dump();
  EXPECT_TRUE(tc::_identical(p["stopCondition"], ct["params"]["stopCondition"])) << p["stopCondition"].dump();
  EXPECT_TRUE(tc::_identical(p["task"]["params"],
                             json{{"altitude", 2000}, {"pattern", "Circle"}, {"speed", 200.0}, {"speedEdited", true}}))
      << p["task"].dump();
  EXPECT_TRUE(fields_of(reply).empty()) << reply["warnings"].dump();

  // A null inside inner_params is not named and is listed with its prefix.
  reply = edit(stored(ct), {{"stop_after_s", 120}, {"inner_params", {{"pattern", nullptr}}}});
  EXPECT_EQ(reply["null_params_ignored"], json::array({"inner_params.pattern"}));
  EXPECT_EQ(reply["after"]["params"]["stopCondition"]["time"], 120);
  EXPECT_EQ(reply["after"]["params"]["stopCondition"]["userFlag"], 5);
  EXPECT_EQ(reply["after"]["params"]["task"]["params"]["pattern"], "Circle");
}

TEST_F(ModifyTask, StoredConditionsComeBackAsTheFileHoldsThem) {
  const json inner = orbit(json{{"altitude", 2000}, {"pattern", "Circle"}, {"speed", 150}});
  struct Case {
    json condition;  // the stored start condition (absent when null)
    json stop;       // the stored stop condition (absent when null)
    json params;
    json after_condition, after_stop;  // null: absent after the edit
  };
  const std::vector<Case> cases = {
      // Out of range, and a number held as text: held, the build given 0.
      {{{"probability", 150}}, nullptr, {{"stop_after_s", 60}}, {{"probability", 150}}, {{"time", 60}}},
      {{{"probability", "50"}, {"time", 30}}, nullptr, {{"inner_params", {{"pattern", "Anchored"}}}},
       {{"probability", "50"}, {"time", 30}}, nullptr},
      // A flag value without its flag is held and not offered.
      {{{"userFlagValue", false}, {"time", 30}}, nullptr, {{"stop_after_s", 60}},
       {{"userFlagValue", false}, {"time", 30}}, {{"time", 60}}},
      // A flag held as a number; the caller's own stop condition replaces the stored one's value.
      {nullptr, {{"userFlag", 5}, {"time", 100}}, {{"stop_after_s", 60}}, nullptr, {{"userFlag", 5}, {"time", 60}}},
      {{{"time", 30}}, {{"userFlag", "5"}, {"userFlagValue", true}}, {{"start_after_s", 45}}, {{"time", 45}},
       {{"userFlag", "5"}, {"userFlagValue", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition.dump() + " / " + c.stop.dump() + " / " + c.params.dump());
    json ct = {{"id", "ControlledTask"}, {"params", {{"task", inner}}}};
    if (!c.condition.is_null()) ct["params"]["condition"] = c.condition;
    if (!c.stop.is_null()) ct["params"]["stopCondition"] = c.stop;
    json reply;
    std::string text = tasks_test::refusal([&] { reply = edit(stored(ct), c.params); });
    ASSERT_EQ(text, "");
    const json& p = reply["after"]["params"];
    for (const auto& [part, expected] : {std::pair<const char*, const json*>{"condition", &c.after_condition},
                                         std::pair<const char*, const json*>{"stopCondition", &c.after_stop}}) {
      if (expected->is_null())
        EXPECT_FALSE(p.contains(part)) << p.dump();
      else
        EXPECT_TRUE(p.contains(part) && tc::_identical(p[part], *expected)) << p.dump();
    }
    EXPECT_TRUE(fields_of(reply).empty()) << reply["warnings"].dump();
  }
}

TEST_F(ModifyTask, RefusalsLeaveTheTaskAsItWas) {
  const json task = stored(orbit(json{{"altitude", 2000}, {"pattern", "Circle"}, {"speed", 150}}));
  const json ct = stored(json{{"id", "ControlledTask"}, {"params", {{"condition", {{"time", 60}}}, {"task", orbit({})}}}});
  struct Case {
    json task;
    json params;
    std::string refusal;  // the whole sentence, or its start when it ends in "..."
  };
  const std::vector<Case> cases = {
      {task, nullptr, "modify_task needs params, enabled, or both -- it was asked to change nothing."},
      {task, {{"speed_kmh", nullptr}, {"pattern", nullptr}},
       "modify_task needs params, enabled, or both -- it was asked to change nothing. Every parameter it was given "
       "was null (speed_kmh, pattern), and a null means 'not named': it leaves that value as it is. To turn a "
       "setting off, name its switch false (e.g. altitudeEnabled=false)."},
      {task, {{"altitude", 3000}, {"altitude_m", 4000}},
       "altitude=3000 and altitude_m=4000 are the same setting with two values. Nothing was changed."},
      {task, {{"bogus", 1}}, "Orbit does not support ['bogus'] -- nothing would have written it, so the task was not changed..."},
      {task, {{"speed_kmh", "fast"}}, "speed_kmh must be a number, not 'fast'..."},
      {ct, {{"inner_params", 5}},
       "inner_params must be the wrapped task's parameters, given as an object (for example {\"altitude_m\": 6000}), "
       "not 5. Nothing was changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    std::string text = tasks_test::refusal([&] { edit(c.task, c.params); });
    if (c.refusal.size() > 3 && c.refusal.substr(c.refusal.size() - 3) == "...")
      EXPECT_EQ(text.substr(0, c.refusal.size() - 3), c.refusal.substr(0, c.refusal.size() - 3)) << text;
    else
      EXPECT_EQ(text, c.refusal);
    EXPECT_TRUE(tc::_identical(held_now(), c.task)) << held_now().dump();
    EXPECT_FALSE(session->dirty);
  }
}

TEST_F(ModifyTask, EnabledAloneAndTheFilesTaskLevelFields) {
  json task = stored(orbit(json{{"altitude", 2000}, {"pattern", "Circle"}, {"speed", 150}}));
  task["name"] = "Racetrack North";
  task["auto"] = true;
  json reply = edit(task, nullptr, false);
  json expected = task;
  expected["enabled"] = false;
  EXPECT_TRUE(tc::_identical(reply["after"], expected)) << reply["after"].dump();
  EXPECT_TRUE(reply["warnings"].empty());

  reply = edit(task, {{"speed_kmh", 720}});
  EXPECT_EQ(reply["after"]["name"], "Racetrack North");
  EXPECT_EQ(reply["after"]["auto"], true);
  EXPECT_EQ(reply["auto"], true);
  EXPECT_EQ(reply["after"]["number"], 2);
}

TEST_F(ModifyTask, AKeyedEngageTargetsLosesItsKeyAndSaysWhy) {
  json task = stored(json{{"id", "EngageTargets"}, {"key", "FighterSweep"},
                          {"params", {{"targetTypes", json::array({"Planes"})}, {"priority", 0}}}});
  json reply = edit(task, {{"priority", 1}});
  EXPECT_FALSE(reply["after"].contains("key"));
  EXPECT_EQ(reply["key_removed"], "FighterSweep");
  EXPECT_NE(reply["key_removed_why"].get<std::string>().find("With its settings edited"), std::string::npos);
  EXPECT_EQ(reply["after"]["params"]["targetTypes"], json({{"1", "Planes"}}));  // the list as the file holds it
  EXPECT_EQ(reply["after"]["params"]["priority"], 1);
}

}  // namespace

// A ship's beacon rebuilt takes the system, air-to-air flag and frequency the beacon rules give a ship, whatever the
// edit names: each of them that changes is named, but the frequency that follows a channel the edit names.
TEST_F(ModifyTask, AShipsBeaconNamesTheSystemItsRulesChanged) {
  category = "ship";
  // A carrier's beacon as older editor files hold it: its template's tanker system, no air-to-air flag.
  const json beacon = stored(wrapped("ActivateBeacon", {{"type", 4}, {"system", 4}, {"channel", 1}, {"modeChannel", "X"},
                                                        {"callsign", "TKR"}, {"frequency", 1088000000}, {"unitId", 11},
                                                        {"bearing", true}}));
  struct Case {
    const char* label;
    json params;
    std::vector<std::string> unasked;
  };
  const std::vector<Case> cases = {
      {"a new channel and callsign", {{"channel", 71}, {"modeChannel", "X"}, {"callsign", "LIN"}}, {"AA", "system"}},
      {"the tool's channel name", {{"tacan_channel", "71X"}}, {"AA", "system"}},
      {"the callsign alone, the frequency of the channel as the rules give it", {{"callsign", "LIN"}},
       {"AA", "frequency", "system"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const json reply = edit(beacon, c.params);
    const json leaf = tc::_task_leaves(reply["after"]);
    EXPECT_EQ(leaf["system"], 3) << leaf.dump();
    EXPECT_EQ(fields_of(reply), c.unasked) << reply["warnings"].dump();
  }
}

// A tanker's stored TACAN beacon through every path that rewrites it: a copy of its group re-binds the unit and
// keeps the rest as stored; modify_task keeps the stored air-to-air flag and system unless the edit names the flag
// or the band, gives the frequency the beacon's own flag, band and channel give, and names every field that
// changes without being named.
namespace {

// The beacons a KC-135's waypoint 0 holds in the editor's files and as this server builds one.
struct Held {
  const char* label;
  json params;
};
const std::vector<Held>& held() {
  static const std::vector<Held> h = {
      {"the editor's, bound to its unit (41Y, air-to-air, system 4)",
       {{"type", 4}, {"AA", true}, {"unitId", 11}, {"system", 4}, {"channel", 41}, {"modeChannel", "Y"},
        {"callsign", "TEX"}, {"bearing", true}, {"frequency", 1128000000}}},
      {"the editor's, bound to no unit (13X, air-to-air, system 4)",
       {{"type", 4}, {"AA", true}, {"callsign", "Texaco"}, {"system", 4}, {"channel", 13}, {"modeChannel", "X"},
        {"bearing", true}, {"frequency", 1100000000}}},
      {"the editor's automatic one, without the air-to-air flag (1X at 1088 MHz)",
       {{"type", 4}, {"frequency", 1088000000}, {"callsign", "TKR"}, {"channel", 1}, {"modeChannel", "X"},
        {"bearing", true}, {"system", 4}}},
      {"the one this server builds (1X, ground-to-air, system 4)",
       {{"type", 4}, {"AA", false}, {"system", 4}, {"channel", 1}, {"modeChannel", "X"}, {"callsign", "TKR"},
        {"frequency", 962000000}, {"unitId", 11}, {"bearing", true}}},
  };
  return h;
}

TEST_F(ModifyTask, ATankersBeaconKeepsTheStoredModeUnlessTheEditAsksAndNamesWhatChanged) {
  lead_type = "KC-135";
  // What each path leaves: per held beacon, the fields that differ from the stored ones, and the fields named as
  // changed without being asked.
  struct Expect {
    json changed;
    std::vector<std::string> unasked;
  };
  struct Row {
    const char* path;
    std::vector<json> params;  // one per held beacon
    std::vector<Expect> expect;
  };
  const std::vector<Row> rows = {
      {"a new channel: the frequency the stored flag and band give it",
       {{{"channel", 20}}, {{"channel", 20}}, {{"channel", 20}}, {{"channel", 20}}},
       {{{{"channel", 20}, {"frequency", 1107000000}}, {}},
        {{{"channel", 20}, {"frequency", 1107000000}}, {}},
        {{{"channel", 20}, {"frequency", 1107000000}}, {}},
        {{{"channel", 20}, {"frequency", 981000000}}, {}}}},
      {"the callsign alone",
       {{{"callsign", "ABC"}}, {{"callsign", "ABC"}}, {{"callsign", "ABC"}}, {{"callsign", "ABC"}}},
       {{{{"callsign", "ABC"}}, {}}, {{{"callsign", "ABC"}}, {}}, {{{"callsign", "ABC"}}, {}},
        {{{"callsign", "ABC"}}, {}}}},
      {"the bearing alone",
       {{{"bearing", false}}, {{"bearing", false}}, {{"bearing", false}}, {{"bearing", false}}},
       {{{{"bearing", false}}, {}}, {{{"bearing", false}}, {}}, {{{"bearing", false}}, {}}, {{{"bearing", false}}, {}}}},
      {"the other band: the system moves in its family and is named",
       {{{"band", "X"}, {"channel", 41}}, {{"band", "Y"}, {"channel", 13}}, {{"band", "Y"}, {"channel", 1}},
        {{"band", "Y"}, {"channel", 1}}},
       {{{{"modeChannel", "X"}}, {}},
        {{{"modeChannel", "Y"}, {"system", 5}}, {"system"}},
        {{{"modeChannel", "Y"}, {"system", 5}}, {"system"}},
        {{{"modeChannel", "Y"}, {"system", 5}, {"frequency", 1088000000}}, {"system"}}}},
      {"the other air-to-air flag: the frequency it gives, the system as stored",
       {{{"aa", false}}, {{"aa", false}}, {{"aa", false}}, {{"aa", true}}},
       {{{{"AA", false}}, {}},
        {{{"AA", false}, {"frequency", 974000000}}, {}},
        {{{"AA", false}, {"frequency", 962000000}}, {}},
        {{{"AA", true}, {"frequency", 1088000000}}, {}}}},
  };
  for (const Row& r : rows)
    for (std::size_t i = 0; i < held().size(); ++i) {
      SCOPED_TRACE(std::string(r.path) + " -- " + held()[i].label);
      const json reply = edit(stored(wrapped("ActivateBeacon", held()[i].params)), r.params[i]);
      json expected = held()[i].params;
      for (auto it = r.expect[i].changed.begin(); it != r.expect[i].changed.end(); ++it) expected[it.key()] = it.value();
      const json after = tc::_task_leaves(reply["after"]);
      EXPECT_TRUE(tc::_identical(after, expected)) << after.dump() << "\nexpected " << expected.dump();
      EXPECT_EQ(fields_of(reply), r.expect[i].unasked) << reply["warnings"].dump();
    }
}

// A copy of the group: the beacon bound to the copy's own unit where it named the source's, every other field as
// stored.
TEST_F(ModifyTask, ACopyOfATankerRebindsItsBeaconsUnitOnly) {
  for (std::size_t i = 0; i < held().size(); ++i) {
    SCOPED_TRACE(held()[i].label);
    std::shared_ptr<kestrix::Mission> m = mission_with(stored(wrapped("ActivateBeacon", held()[i].params)), "plane", "KC-135");
    kestrix::TableRef copy = wendral::naming::_find_group(*m, 1).group.node()->clone();
    const std::int64_t lead = 11, new_lead = 901;
    kestrix::_lua_list(copy->find("units"))[0].table()->set("unitId", kestrix::Value(new_lead));
    wendral::paste::remap_tasks(*m, *copy, "plane", {{lead, new_lead}}, {});
    const kestrix::Table& wp0 = *kestrix::_lua_list(copy->find("route")->table()->find("points"))[0].table();
    const kestrix::Value task = kestrix::_lua_list(wp0.find("task")->table()->find("params")->table()->find("tasks"))[1];
    const json pasted = tc::_task_leaves(kestrix::as_json(kestrix::Value(task.table()->clone())));
    json expected = held()[i].params;
    if (expected.contains("unitId")) expected["unitId"] = new_lead;
    EXPECT_TRUE(tc::_identical(pasted, expected)) << pasted.dump() << "\nexpected " << expected.dump();
  }
}

}  // namespace
