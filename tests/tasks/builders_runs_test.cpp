// The air-to-ground run builders through the task door: the stored form of each run with its defaults,
// the aim point of a carpet, the checks against the mission, and the refusals in the order they are met.
#include <gtest/gtest.h>

#include <cmath>

#include "door_env.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/tasks/builders_runs.h"
#include "wendral/tasks/panel_waypoints.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tasks/task_door.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/task_lookups.h"

namespace {

using namespace tasks_test;
namespace td = wendral::task_door;
namespace tb = wendral::task_builders;
namespace tl = wendral::task_lookups;
namespace wr = wendral::panel_waypoints;
namespace pk = wendral::param_kinds;

// What the builders store when the caller names no weapon. The door may replace it afterwards, as
// the last test shows for BombingRunway.
constexpr std::int64_t AUTO = 9663676414;
// One coordinate is fractional and the other whole, so both number forms pass through the position
// reader. Rows give it either bare or wrapped in "xy".
const json AT = {{"x", 100.5}, {"y", -200}};

// Each test gets a new fixture object, so tests may set the theatre or replace the mission's
// contents without disturbing one another.
class RunBuilders : public tasks_test::RegisteredBuilders {
 protected:
  std::unique_ptr<kestrix::Mission> m = door_test::mission();
  // Sets the verb that closes refusals, as in "Nothing was added.". As a member it stays in force
  // for the whole test body, unless a test opens an inner scope with another verb.
  pk::RefusedWasScope verb{"added"};
};

// The build through the door with the type's row of the kind table attached, as the game's action table
// attaches it (the small fixture table lists none of these actions).
td::BuiltTask build(std::string_view type, const json& params, const kestrix::Mission* mission = nullptr,
                    const std::optional<json>& group = std::nullopt, std::optional<td::XY> waypoint = std::nullopt) {
  // Keyed by the normalised type, so case, spaces and underscores in a row's spelling do not
  // matter, but short forms such as "bombrunway" need entries of their own. A type that is not
  // listed makes at() throw std::out_of_range, so a new run must be added here before a test can
  // build it.
  static const std::map<std::string, std::string> rows = {
      {"bombing", "BOMBING"},          {"attackunit", "ATTACK_UNIT"},        {"attackmapobject", "ATTACK_MAP_OBJECT"},
      {"attackmapobj", "ATTACK_MAP_OBJECT"}, {"strafing", "STRAFING"},       {"carpetbombing", "CARPET_BOMBING"},
      {"carpetbomb", "CARPET_BOMBING"}, {"bombingrunway", "BOMBING_RUNWAY"}, {"bombrunway", "BOMBING_RUNWAY"}};
  tl::TaskReads record(params);
  // The kind row has to be on the record before construction starts, because the builder receives
  // the record and no separate kind. The caller's own spelling goes with it.
  record.attach(*wendral::task_kinds::for_action(rows.at(td::_normalised_type(type))), std::string(type));
  td::BuiltTask out = td::_construct_task(type, record, mission, group, std::nullopt, waypoint);
  // A builder that accepts a parameter but never reads it fails here, even if the stored form
  // happens to look right. A refused build leaves by exception before this line.
  EXPECT_EQ(record.unread(), std::vector<std::string>());
  return out;
}

// Key order is the writer's business: compare the content only.
nlohmann::json content(const json& v) { return nlohmann::json::parse(v.dump()); }

// Wraps stored fields in the id and params envelope that the builders return.
json task(const char* id, json params) { return json{{"id", id}, {"params", std::move(params)}}; }

// A run without an attack-quantity switch, as built from the given target fields and these settings.
json switchless(json p, const json& over = json::object(), bool altitude = true) {
  // The layers go on in order, target fields, then defaults, then the row's own settings, and
  // update() lets the later one win. Here attackQtyLimit stays false whatever attackQty is, unless
  // a row overrides it.
  p.update(json{{"weaponType", AUTO},     {"expend", "Auto"},         {"attackQty", 1},
                {"attackQtyLimit", false}, {"groupAttack", false},      {"directionEnabled", false},
                {"direction", 0}});
  // Strafing rows pass false, because that run stores neither altitude field.
  if (altitude) p.update(json{{"altitudeEnabled", false}, {"altitude", 0}});
  // Must come last: applied earlier, a row's {"altitude", 1500} would be overwritten by the
  // default 0.
  p.update(over);
  return p;
}

// Checks the full stored form of each run without a mission, so ids such as unit 21 or airfield 22
// are stored as given and not looked up.
TEST_F(RunBuilders, StoredFormsWithTheirDefaults) {
  const json xy = {{"x", 100.5}, {"y", -200}};
  struct Case {
    const char* type;
    json params;
    json stored;
  };
  // Courses go in as degrees and are stored in radians: 90 becomes pi/2, 180 pi and 45 pi/4. Being
  // named is what turns a switch on, not the value: bomb_runway with direction 0 and altitude_m 0
  // stores the default zeros but both switches true. For AttackUnit and AttackMapObject
  // attackQtyLimit follows the number, false at 1 and true at 2 or 1000.
  const std::vector<Case> cases = {
      {"Bombing", {{"position", AT}}, task("Bombing", switchless(xy))},
      {"BOMBING",
       {{"position", {{"xy", AT}}},
        {"direction", 90},
        {"altitude_m", 1500},
        {"expend", " half "},
        {"attack_qty", 2},
        {"group_attack", true},
        {"weapon_type", 2032}},
       task("Bombing", switchless(xy, {{"direction", M_PI / 2}, {"directionEnabled", true}, {"altitude", 1500},
                                       {"altitudeEnabled", true}, {"expend", "Half"}, {"attackQty", 2},
                                       {"groupAttack", true}, {"weaponType", 2032}}))},
      // More than one attack: still no switch, as the panel writes it.
      {"Bombing", {{"position", AT}, {"attack_qty", 3}}, task("Bombing", switchless(xy, {{"attackQty", 3}}))},
      {"Attack_Unit", json::object(),
       task("AttackUnit", {{"unitId", 0}, {"weaponType", AUTO}, {"groupAttack", false}, {"attackQtyLimit", false},
                           {"attackQty", 1}, {"altitudeEnabled", false}, {"directionEnabled", false},
                           {"expend", "Auto"}})},
      {"attackunit",
       {{"unit_id", 21}, {"attack_qty", 2}, {"direction", 180}, {"altitude_m", 3000.5}, {"expend", "Two"}},
       task("AttackUnit", {{"unitId", 21}, {"weaponType", AUTO}, {"groupAttack", false}, {"attackQtyLimit", true},
                           {"attackQty", 2}, {"altitudeEnabled", true}, {"altitude", 3000.5},
                           {"directionEnabled", true}, {"direction", M_PI}, {"expend", "Two"}})},
      {"AttackMapObj", {{"position", AT}},
       task("AttackMapObject",
            {{"x", 100.5}, {"y", -200}, {"weaponType", AUTO}, {"groupAttack", false}, {"attackQtyLimit", false},
             {"attackQty", 1}})},
      // Without an expend the number of attacks goes to the box's top.
      {"Attack Map Object", {{"position", AT}, {"attack_qty", 1000}, {"group_attack", true}, {"weapon_type", 14}},
       task("AttackMapObject",
            {{"x", 100.5}, {"y", -200}, {"weaponType", 14}, {"groupAttack", true}, {"attackQtyLimit", true},
             {"attackQty", 1000}})},
      {"Strafing", {{"position", AT}}, task("Strafing", switchless(xy, {{"length", 0}}, false))},
      {"strafing",
       {{"position", AT}, {"weapon_type", 805337088}, {"length_m", 150.0}, {"direction", 45}, {"attack_qty", 5},
        {"expend", "One"}},
       task("Strafing", switchless(xy,
                                   {{"length", 150}, {"weaponType", 805337088}, {"direction", M_PI / 4},
                                    {"directionEnabled", true}, {"attackQty", 5}, {"expend", "One"}},
                                   false))},
      {"CarpetBombing", {{"position", AT}},
       task("CarpetBombing", {{"x", 100.5}, {"y", -200}, {"altitude", 2000}, {"altitudeEnabled", false},
                              {"attackQty", 1}, {"attackQtyLimit", false}, {"attackType", "Carpet"},
                              {"carpetLength", 500}, {"expend", "Auto"}, {"groupAttack", false},
                              {"weaponType", AUTO}})},
      // An explicit 2000 is the editor's own altitude: the switch stays off; a fraction of a carpet stays.
      {"Carpet_Bomb", {{"position", AT}, {"altitude_m", 2000}, {"carpet_length_m", 750.5}, {"expend", "ALL"},
                       {"weapon_type", 240}},
       task("CarpetBombing", {{"x", 100.5}, {"y", -200}, {"altitude", 2000}, {"altitudeEnabled", false},
                              {"attackQty", 1}, {"attackQtyLimit", false}, {"attackType", "Carpet"},
                              {"carpetLength", 750.5}, {"expend", "All"}, {"groupAttack", false},
                              {"weaponType", 240}})},
      {"BombingRunway", {{"airport_id", 22}}, task("BombingRunway", switchless({{"runwayId", 22}}))},
      {"bomb_runway", {{"airport_id", 22.0}, {"direction", 0}, {"altitude_m", 0}, {"group_attack", false}},
       task("BombingRunway",
            switchless({{"runwayId", 22}}, {{"directionEnabled", true}, {"altitudeEnabled", true}}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params.dump());
    td::BuiltTask t = build(c.type, c.params);
    // Both sides are dumped and parsed again to drop key order. Numbers compare by value, so 150
    // and 150.0 count as equal here; the next test checks the number type.
    EXPECT_EQ(content(t.task), content(c.stored));
    // No row may raise an altitude warning, including those that name an altitude.
    EXPECT_FALSE(t.altitude_warning);
  }
}

// Covers what the table above cannot see: JSON equality ignores whether a number is an integer or
// a float, yet the two are written differently.
TEST_F(RunBuilders, WholeNumbersAndCoursesKeepTheirForm) {
  const json strafe = build("Strafing", {{"position", AT}, {"length_m", 150.0}}).task;
  // The caller gave 150.0, a float with no fraction, and it must be stored as the integer 150.
  EXPECT_TRUE(strafe["params"]["length"].is_number_integer());
  const json runway = build("BombingRunway", {{"airport_id", 22.0}, {"attack_qty", 2.0}}).task;
  EXPECT_TRUE(runway["params"]["runwayId"].is_number_integer());
  EXPECT_TRUE(runway["params"]["attackQty"].is_number_integer());
  // Compared as an exact double, so converting 90 degrees by a route that rounds differently would
  // fail.
  EXPECT_EQ(build("Bombing", {{"position", AT}, {"direction", 90}}).task["params"]["direction"].get<double>(),
            1.5707963267948966);
  // A course not given is no course on AttackUnit, and a zero course on Bombing.
  const json unit = build("AttackUnit", json::object()).task["params"];
  // The key itself must be absent; a stored 0 would read as a course due north with the switch
  // off.
  EXPECT_FALSE(unit.contains("direction"));
  EXPECT_FALSE(unit.contains("altitude"));
}

// The aim point comes from the first source available: the caller's position, the waypoint, the
// group lead's place, then a fixed point. The rows remove one source at a time, and each source
// has different coordinates, so the result shows which was used.
TEST_F(RunBuilders, CarpetAimPoint) {
  // The lead stands at 40, -60, a place that no other source in this test gives, so a result taken
  // from elsewhere is noticed.
  json lead = door_test::unit(11, "F-16C_50");
  lead["x"] = 40;
  lead["y"] = -60;
  const json flight = door_test::group(1, "Viper", json::array({lead}), json::array({door_test::point(0, 0)}));
  // Replaces the whole mission tree with one blue country holding group 1 alone, which is why
  // group 99 in the rows below cannot be found. The temporary value lives until the end of the
  // statement, long enough for its table to be assigned.
  m->mission = *kestrix::value_of_json(
                    {{"coalition",
                      {{"blue", {{"country", json::array({{{"id", 2}, {"name", "USA"},
                                                             {"plane", {{"group", json::array({flight})}}}}})}}}}}})
                    .if_table();
  const json here = {{"position", AT}};
  struct Case {
    const char* name;
    json params;
    // Null means the task is built detached from a mission, so group 1 cannot be looked up even
    // though it is named.
    const kestrix::Mission* mission;
    std::optional<json> group;
    std::optional<td::XY> waypoint;
    double x, y;
  };
  // The last two rows expect the same fixed point: a group that is not found and a mission that is
  // not given both end at the fallback, without a refusal.
  const std::vector<Case> cases = {
      {"caller's point over the waypoint", here, m.get(), json(1), td::XY{1000, 2000}, 100.5, -200},
      {"the waypoint's", json::object(), m.get(), json(1), td::XY{1000, 2000}, 1000, 2000},
      {"the group lead's as a triggered action", json::object(), m.get(), json(1), std::nullopt, 40, -60},
      {"no such group", json::object(), m.get(), json(99), std::nullopt, -52946.816024994, -52425.804462374},
      {"detached", json::object(), nullptr, json(1), std::nullopt, -52946.816024994, -52425.804462374},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json p = build("CarpetBombing", c.params, c.mission, c.group, c.waypoint).task["params"];
    // Exact comparison, since the chosen point must pass through unrounded.
    EXPECT_EQ(p["x"].get<double>(), c.x);
    EXPECT_EQ(p["y"].get<double>(), c.y);
  }
}

// With a mission given, targets are looked up: airfields against the theatre's map, units against
// the mission's groups.
TEST_F(RunBuilders, TargetsAreCheckedAgainstTheMission) {
  // Set before the map is asked for, since the airfield list and the projection both depend on the
  // theatre.
  m->theatre = "Caucasus";
  // Takes an id from the map itself, so the test does not rest on a particular airfield number.
  const std::int64_t field = wendral::mission_map(*m).airport_list().front()->id;
  EXPECT_EQ(build("BombingRunway", {{"airport_id", field}}, m.get()).task["params"]["runwayId"], field);
  EXPECT_EQ(build("AttackUnit", {{"unit_id", 21}}, m.get()).task["params"]["unitId"], 21);
  // A latitude and longitude is projected on the mission's own map.
  const auto xy = wendral::coords::position_to_xy(wendral::mission_map(*m), wendral::coords::LatLon{42, 41.8},
                                                  std::nullopt);
  // The expected point comes from the same projection function on the same map, so x and y must
  // match exactly for the four runs that take a position.
  for (const char* type : {"Bombing", "AttackMapObject", "Strafing", "CarpetBombing"}) {
    const json p = build(type, {{"position", {{"lat_lon", {{"lat", 42}, {"lon", 41.8}}}}}}, m.get()).task["params"];
    EXPECT_EQ(p["x"].get<double>(), xy.x) << type;
    EXPECT_EQ(p["y"].get<double>(), xy.y) << type;
  }
  // Unit 0 is nothing to look up; a held target is the file's own and passes unlooked.
  EXPECT_EQ(refusal([&] { build("AttackUnit", {{"unit_id", 0}}, m.get()); }), "");
  // The marker must reach the stored field unchanged; a lookup would have refused it as an unknown
  // unit.
  EXPECT_TRUE(tl::is_held_target(
      build("AttackUnit", {{"unit_id", tl::held_target()}}, m.get()).task["params"]["unitId"]));
  EXPECT_TRUE(tl::is_held_target(
      build("BombingRunway", {{"airport_id", tl::held_target()}}, m.get()).task["params"]["runwayId"]));

  // Common ending of the airfield refusals; the rows put the task name and the id before it.
  const std::string no_field = " is not an airfield in this theater. Use list_airfields to find valid ids.";
  // Zero is treated differently by the two runs: airport_id 0 is refused like any unknown
  // airfield, while unit_id 0 was accepted above.
  const std::vector<std::tuple<const char*, json, std::string>> cases = {
      {"BombingRunway", {{"airport_id", 999}}, "BombingRunway airport_id=999" + no_field},
      {"BombingRunway", {{"airport_id", 0}}, "BombingRunway airport_id=0" + no_field},
      {"AttackUnit", {{"unit_id", 999}},
       "Target unit_id=999 does not exist in this mission. Use list_groups / get_group to find valid unit ids."},
      // A static object is not a unit to attack.
      {"AttackUnit", {{"unit_id", 41}},
       "Target unit_id=41 does not exist in this mission. Use list_groups / get_group to find valid unit ids."},
  };
  // The whole sentence is compared here, not just its start.
  for (const auto& [type, params, text] : cases)
    EXPECT_EQ(refusal([&] { build(type, params, m.get()); }), text) << type << params.dump();
}

// Many rows hold more than one fault, and the text expected is that of the check met first. Moving
// a check in a builder therefore breaks a row even when each refusal still exists.
TEST_F(RunBuilders, RefusalsInTheOrderTheyAreMet) {
  // Names the Bombing panel, so it serves the Bombing rows alone; the Strafing row spells out its
  // own sentence and the runway row checks only the opening.
  const std::string no_switch =
      " setting: the Mission Editor's Bombing panel sets only the number of attacks, and writes attackQtyLimit "
      "false beside it. Name the number as attack_qty. Nothing was added.";
  // This refusal and the one for a missing airport_id end without the "Nothing was added."
  // sentence, and the rows compare them whole.
  const std::string no_position =
      " requires a 'position' target param ({lat_lon: {lat, lon}}, {xy: {x, y}}, or flat {lat, lon} or {x, y}).";
  const std::string no_airport =
      "BombingRunway requires an 'airport_id' target param (use list_airfields to find airfield ids).";
  const std::string expends = "Valid: Auto, One, Two, Four, Quarter, Half, All.";
  struct Case {
    const char* type;
    json params;
    std::string text;  // the whole refusal, or its start when it ends in "..."
  };
  // Taken together the rows fix the order of the settings: on Bombing expend is met before
  // direction and direction before altitude_m, on AttackUnit altitude_m before group_attack, and
  // on Bombing group_attack before attack_qty. The top of attack_qty depends on expend: 2 with
  // Half, 4 with Quarter, 1000 when none is given, so 3 with Half is refused though 3 alone is
  // accepted.
  const std::vector<Case> cases = {
      // The switch first, even beside a valid number and an unknown key.
      {"Bombing", {{"position", AT}, {"attackQtyLimit", true}, {"attack_qty", 1}}, "Bombing has no attackQtyLimit" + no_switch},
      {"Bombing", {{"attack_qty_limit", true}, {"colour", 1}}, "Bombing has no attack_qty_limit" + no_switch},
      {"strafing", {{"ATTACKQTYLIMIT", false}},
       "Strafing has no ATTACKQTYLIMIT setting: the Mission Editor's Strafing panel sets only the number of attacks, "
       "and writes attackQtyLimit false beside it. Name the number as attack_qty. Nothing was added."},
      {"Bomb_Runway", {{"attackQtyLimit", true}}, "BombingRunway has no attackQtyLimit..."},
      // The panels with the switch refuse it as a key they do not take.
      {"AttackUnit", {{"attackQtyLimit", true}}, "AttackUnit does not support ['attackQtyLimit']. Supported params: "
       "['altitude_m', 'attack_qty', 'direction', 'expend', 'group_attack', 'unit_id', 'weapon_type']...."},
      {"AttackMapObject", {{"position", AT}, {"expend", "All"}, {"direction", 400}},
       "AttackMapObject does not support ['direction', 'expend']...."},
      {"CarpetBombing", {{"attack_qty", 2}}, "CarpetBombing does not support ['attack_qty']...."},
      {"Strafing", {{"altitude_m", "high"}}, "Strafing does not support ['altitude_m']...."},
      // Then the target, then the settings in the panel's order.
      {"Bombing", {{"direction", 360}}, "Bombing" + no_position},
      {"AttackMapObject", json::object(), "AttackMapObject" + no_position},
      {"Strafing", {{"position", {{"x", true}, {"y", 0}}}}, "position.x must be a number, not true. Nothing was added."},
      {"BombingRunway", {{"expend", "Most"}, {"weapon_type", "x"}}, no_airport},
      {"BombingRunway", {{"airport_id", "Batumi"}}, "airport_id..."},
      {"Bombing", {{"position", AT}, {"direction", 360}, {"expend", "Most"}},
       "Unknown expend 'Most'. " + expends},
      {"Bombing", {{"position", AT}, {"direction", 360}, {"altitude_m", -1}},
       "direction must be from 0 to 359 degrees, the Mission Editor's range for it, not 360. Nothing was added."},
      {"AttackUnit", {{"expend", 2}}, "Unknown expend 2. " + expends},
      {"AttackUnit", {{"altitude_m", -1}, {"group_attack", "yes"}}, "altitude_m must be 0..."},
      {"Bombing", {{"position", AT}, {"group_attack", "yes"}, {"attack_qty", 0}}, "group_attack..."},
      {"Bombing", {{"position", AT}, {"expend", "Half"}, {"attack_qty", 3}},
       "attack_qty must be 2 or less, the Mission Editor's range for it with expend Half, not 3. Nothing was added."},
      {"BombingRunway", {{"airport_id", 1}, {"expend", "quarter"}, {"attack_qty", 5}},
       "attack_qty must be 4 or less, the Mission Editor's range for it with expend Quarter, not 5. Nothing was added."},
      {"AttackMapObject", {{"position", AT}, {"attack_qty", 1001}},
       "attack_qty must be 1000 or less, the Mission Editor's range for it, not 1001. Nothing was added."},
      {"AttackUnit", {{"attack_qty", 0}},
       "attack_qty must be 1 or more -- the Mission Editor's attack quantity starts at 1 -- not 0. Nothing was added."},
      {"Strafing", {{"position", AT}, {"attack_qty", 2.5}}, "attack_qty..."},
      {"Strafing", {{"position", AT}, {"length_m", 250}},
       "length_m must be from 0 to 200 m, the Mission Editor's range for it, not 250. Nothing was added."},
      {"Strafing", {{"position", AT}, {"length_m", 150.5}}, "length_m..."},
      {"CarpetBombing", {{"position", AT}, {"carpet_length_m", 3500}},
       "carpet_length_m must be from 0 to 3000 m, the Mission Editor's range for it, not 3500. Nothing was added."},
      // The weapon last; on a carpet before the point.
      {"Strafing", {{"position", AT}, {"weapon_type", 2032}},
       "weapon_type must be one of 805337088, 805306368, 30720, 4096, 2048, 8192, 16384, the Mission Editor's list "
       "for it, not 2032. Nothing was added."},
      {"Bombing", {{"weapon_type", "bombs"}}, "Bombing" + no_position},
      {"CarpetBombing", {{"weapon_type", "bombs"}, {"position", "there"}}, "weapon_type..."},
      {"CarpetBombing", {{"position", "there"}}, "position must be a position -- ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params.dump());
    // Built without a mission, so airport_id 1 is not looked up and the runway row gets as far as
    // its attack_qty.
    const std::string got = refusal([&] { build(c.type, c.params); });
    // The size test must stand first: for a shorter text size() - 3 would wrap round and substr
    // would throw. Texts that end in four dots keep one as the sentence's own full stop, and the
    // other three are the marker.
    const bool prefix = c.text.size() > 3 && c.text.substr(c.text.size() - 3) == "...";
    // The marker is cut from the expected text and the refusal is cut to the same length, so what
    // follows in the message is free.
    if (prefix)
      EXPECT_EQ(got.substr(0, c.text.size() - 3), c.text.substr(0, c.text.size() - 3)) << got;
    else
      EXPECT_EQ(got, c.text);
  }
}

// The verb follows the innermost scope, so the same fault reads differently while a task is being
// changed.
TEST_F(RunBuilders, WhileChangingTheKindRefusalsCloseWithTheirVerb) {
  // Overrides the fixture's "added" until the end of this test.
  pk::RefusedWasScope changing{"changed"};
  EXPECT_EQ(refusal([&] { build("Bombing", {{"position", AT}, {"direction", 360}}); }),
            "direction must be from 0 to 359 degrees, the Mission Editor's range for it, not 360. Nothing was changed.");
  // A missing target has no closing sentence, so the verb does not appear in it at all.
  EXPECT_EQ(refusal([&] { build("BombingRunway", json::object()); }),
            "BombingRunway requires an 'airport_id' target param (use list_airfields to find airfield ids).");
}

// On the real game's tables the door then fills what the caller left to the editor.
TEST_F(RunBuilders, TheEditorsFillsFollowOnTheRealInstall) {
  // Skips rather than fails where the game's own tables are not to be found.
  if (!real_install_present()) GTEST_SKIP() << "no real install";
  // Must precede the builds, which take their fills from the table in use.
  use(REAL);
  m->theatre = "Caucasus";
  const std::int64_t field = wendral::mission_map(*m).airport_list().front()->id;
  // Held as a local until the end of the test, so all the door calls below run inside this
  // waypoint scope.
  wr::ActionsWaypointScope at(2);
  // Goes through the full door and not this file's build(), because the fills are applied after
  // construction.
  const json runway = td::_build_task("BombingRunway", {{"airport_id", field}}, m.get(), json(1)).task["params"];
  // Differs from AUTO, and groupAttack on the next line differs from the builder's false, so both
  // values can only come from the fill.
  EXPECT_EQ(runway["weaponType"], 1073741822);
  EXPECT_EQ(runway["groupAttack"], true);
  EXPECT_EQ(runway["attackQtyLimit"], false);
  // What the caller named stays as named.
  const json named = td::_build_task("BombingRunway", {{"airport_id", field}, {"weapon_type", 2032},
                                                        {"group_attack", false}},
                                     m.get(), json(1))
                         .task["params"];
  EXPECT_EQ(named["weaponType"], 2032);
  // False equals the builder's own default, yet the fill's true must not replace it: what counts
  // is that the caller named the field.
  EXPECT_EQ(named["groupAttack"], false);
  // The panel's altitude is the waypoint's; the altitude switch stays as the branch wrote it.
  const json bomb =
      td::_build_task("Bombing", {{"position", AT}}, m.get(), json(1), std::nullopt, std::nullopt, 1234.0).task["params"];
  // The last argument, 1234.0, supplies the altitude when the caller gives none, in place of the
  // builder's 0.
  EXPECT_EQ(bomb["altitude"], 1234.0);
  EXPECT_EQ(bomb["altitudeEnabled"], false);
  const json given = td::_build_task("Bombing", {{"position", AT}, {"altitude_m", 500}}, m.get(), json(1),
                                     std::nullopt, std::nullopt, 1234.0)
                         .task["params"];
  // The caller's 500 wins over the 1234.0 passed beside it, and naming it also turns the switch
  // on.
  EXPECT_EQ(given["altitude"], 500);
  EXPECT_EQ(given["altitudeEnabled"], true);
}

}  // namespace
