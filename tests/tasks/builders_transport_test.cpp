// The helicopter lift builders through the task door, on a small mission: a Huey flight (group 10, units 57
// and 58), two infantry groups (12, 15), a plane flight (1), a cargo static (20) and two trigger zones.
#include <gtest/gtest.h>

#include <cmath>

#include "door_env.h"
#include "wendral/tasks/builders_transport.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tasks/task_door.h"

namespace {

using namespace tasks_test;
namespace td = wendral::task_door;
namespace tb = wendral::task_builders;
namespace pk = wendral::param_kinds;
using door_test::group;
using door_test::point;
using door_test::unit;

// Builds each helicopter lift task from request params and compares the whole stored task, or the
// whole refusal sentence, with what is written out here. The fixture owns one small mission per
// test. Its `built` helper sends a type, params and an optional group id through the door, and
// `expect_golden` repeats a table of cases on the small action table and then on the shared
// install. Which install answers is state picked by `use`, so that call has to come before any
// build. The last two tests cover failures: one pins refusals where several faults compete, the
// other covers value kinds that need the real install.
const std::string POSITION_NEEDED =
    " requires a 'position' target param ({lat_lon: {lat, lon}}, {xy: {x, y}}, or flat {lat, lon} or {x, y}).";

// Builds the mission the other tests look ids up in, so its ids are shared with every table below.
// Changing one means changing the expected tasks and refusal texts too: the group 10 units give
// "57" in the troop tables, and the two zones give "[3, 7]" in the zone refusal.
std::unique_ptr<kestrix::Mission> lift_mission() {
  json huey = group(10, "Huey", json::array({unit(57, "UH-1H"), unit(58, "UH-1H")}), json::array({point(0, 0)}),
                    "Transport");
  // A helicopter group with no units passes the kind check yet has no first unit, which is how the
  // empty distribution and the transport of 0 are reached with a mission present.
  json empty_heli = group(11, "Empty", json::array(), json::array({point(0, 0)}), "Transport");
  json viper = group(1, "Viper", json::array({unit(2, "F-16C_50")}), json::array({point(0, 0)}));
  json alpha = group(12, "Alpha", json::array({unit(121, "Soldier M4")}), json::array({point(0, 0)}), "Ground Nothing");
  json bravo = group(15, "Bravo", json::array({unit(151, "Soldier M4")}), json::array({point(0, 0)}), "Ground Nothing");
  // The group and its only unit share id 20, matching the stored form, where a single `cargo_id`
  // fills both `groupId` and `unitId`.
  json crate = json{{"groupId", 20}, {"name", "Crate"}, {"units", json::array({unit(20, "uh1h_cargo")})}};
  // The key a group sits under decides the kind named in refusals: group 12 is "a vehicle group"
  // although its unit is a soldier, and 20 counts as static. The zones are listed 7 then 3 on
  // purpose, since the refusal must show them sorted.
  json m = {
      {"coalition",
       {{"blue",
         {{"country",
           json::array({{{"id", 2},
                         {"name", "USA"},
                         {"plane", {{"group", json::array({viper})}}},
                         {"helicopter", {{"group", json::array({huey, empty_heli})}}},
                         {"vehicle", {{"group", json::array({alpha, bravo})}}},
                         {"static", {{"group", json::array({crate})}}}}})}}}}},
      {"triggers",
       {{"zones", json::array({{{"zoneId", 7}, {"name", "LZ"}, {"x", -1500.5}, {"y", 2200}, {"radius", 300}},
                               {{"zoneId", 3}, {"name", "FOB"}, {"x", 10}, {"y", 20}, {"radius", 100}}})}}},
  };
  auto out = std::make_unique<kestrix::Mission>();
  // `m` is an object literal, so it converts to a table and the dereference needs no check.
  out->mission = *kestrix::value_of_json(m).if_table();
  return out;
}

// Whole numbers here, while the expected tasks say 100.0 and -200.0; json equality compares
// numbers by value, so the two match and these tests do not tell an integer from a float.
const json AT = {{"x", 100}, {"y", -200}};

// One build that must succeed. `type` is the spelling sent in, which may differ in case,
// underscores or spaces from the id expected back.
struct Golden {
  const char* type;
  json params;
  // Empty means a detached build: no mission and no group are passed, so ids in the params cannot
  // be looked up.
  std::optional<int> gid;
  json stored;  // the task's params
};

// Shared setup for all the tests; gtest constructs it anew for each one, so a build in one test
// cannot affect the mission seen by another.
class TransportBuilders : public tasks_test::RegisteredBuilders {
 protected:
  // The stored task of a build for group `gid` (none: a detached build without a mission).
  json built(const char* type, const json& params, std::optional<int> gid) {
    // Tests whether an id is present, not its value, so a group id of 0 would still go in with the
    // mission. The mission is lent as a raw pointer and stays owned by the fixture.
    return gid ? td::_build_task(type, params, m.get(), json(*gid)).task
               : td::_build_task(type, params, nullptr, std::nullopt).task;
  }
  // Each case on the small action table, then again on the shared install where the door's own steps after
  // the build see the editor's panels.
  void expect_golden(const char* id, const std::vector<Golden>& cases, bool on_real_install = true) {
    // `on_real_install` is false for a table whose expected tasks hold only on the small action
    // table. Without the shared install the second pass is skipped silently and the test can still
    // pass on the first.
    for (const std::string& install : {FIXTURE, REAL}) {
      if (install == REAL && (!on_real_install || !real_install_present())) continue;
      use(install);
      for (const auto& c : cases) {
        SCOPED_TRACE(install + ": " + c.type + " " + c.params.dump());
        // Compares the complete task, so an extra, missing or misspelt param fails as surely as a
        // wrong value. `id` is the canonical name whatever spelling the case used.
        EXPECT_EQ(built(c.type, c.params, c.gid), (json{{"id", id}, {"params", c.stored}}));
      }
    }
  }
  std::unique_ptr<kestrix::Mission> m = lift_mission();
  // Lives as long as the fixture, so it is in force during every build; the refusals below expect
  // its verb in "Nothing was added."
  pk::RefusedWasScope verb{"added"};
};

// `durationFlag` follows whether a duration was given, not its size: none stores 300 with false,
// while 0 stores 0 with true. `distributionFlag` is true only for a distribution with entries; an
// empty map leaves it false but still switches the troops from the list [12, 15] to the keyed form
// {"12": 12, "15": 15}. The key " 58 " must come back trimmed as "58".
TEST_F(TransportBuilders, EmbarkingStoresTheEditorsTroopTables) {
  const json troops = json::array({12, 15});
  auto stored = [&](json duration, bool flag, json groups, bool dflag, json distribution, bool on_start) {
    return json{{"x", 100.0}, {"y", -200.0},         {"duration", duration},         {"durationFlag", flag},
                {"groupsForEmbarking", groups},     {"distributionFlag", dflag}, {"distribution", distribution},
                {"onStartMission", on_start}};
  };
  const std::vector<Golden> cases = {
      // Automatic: the troops keyed 1, 2 ... and all given to the flight's first unit.
      {"Embarking", {{"position", AT}, {"group_ids", troops}}, 10,
       stored(300, false, troops, false, {{"57", troops}}, false)},
      {"EMBARKING", {{"position", AT}, {"group_ids", troops}, {"duration", 0}, {"on_start", true}}, 10,
       stored(0, true, troops, false, {{"57", troops}}, true)},
      {"embarking", {{"position", AT}, {"group_ids", {15}}, {"duration", 600}}, 10,
       stored(600, true, json::array({15}), false, {{"57", {15}}}, false)},
      // Manual, keys as JSON carries them: everything keyed by the group ids.
      {"Embarking", {{"position", AT}, {"group_ids", troops}, {"distribution", {{"57", {12}}, {" 58 ", {15}}}}}, 10,
       stored(300, false, {{"12", 12}, {"15", 15}}, true, {{"57", {{"12", 12}}}, {"58", {{"15", 15}}}}, false)},
      {"Embarking", {{"position", AT}, {"group_ids", troops}, {"distribution", json::object()}}, 10,
       stored(300, false, {{"12", 12}, {"15", 15}}, false, json::object(), false)},
      // No unit to give the troops to: a flight without units, and a build without a mission.
      {"Embarking", {{"position", AT}, {"group_ids", troops}}, 11,
       stored(300, false, troops, false, json::object(), false)},
      {"Embarking", {{"position", AT}, {"group_ids", {0, 99}}}, std::nullopt,
       stored(300, false, json::array({0, 99}), false, json::object(), false)},
  };
  expect_golden("Embarking", cases);
}

// A missing list and an empty one both store an empty array, unlike Embarking, which refuses them.
// The order given is kept: [15, 12] is not sorted.
TEST_F(TransportBuilders, DisembarkingKeysTheTroopsByTheirPlace) {
  const std::vector<Golden> cases = {
      {"Disembarking", {{"position", AT}}, 10, {{"x", 100.0}, {"y", -200.0}, {"groupsForEmbarking", json::array()}}},
      {"dis_embarking", {{"position", AT}, {"group_ids", json::array()}}, 10,
       {{"x", 100.0}, {"y", -200.0}, {"groupsForEmbarking", json::array()}}},
      {"Disembarking", {{"position", AT}, {"group_ids", {15, 12}}}, 10,
       {{"x", 100.0}, {"y", -200.0}, {"groupsForEmbarking", {15, 12}}}},
  };
  expect_golden("Disembarking", cases);
}

// The task has two exclusive forms. The unit form stores `selectedUnit` with its checked flag, and
// a `unit_id` of -1 means the same as leaving it out: -1 and false. The type form stores
// `selectedType` in place of both. Either way the radius is 200 unless given.
TEST_F(TransportBuilders, EmbarkToTransportUnitAndTypeForms) {
  // The key spelling `concretteUnitChecked` is part of the comparison and must stay as it is.
  auto unit_form = [](json radius, bool checked, json unit) {
    return json{{"x", 100.0}, {"y", -200.0}, {"zoneRadius", radius}, {"concretteUnitChecked", checked},
                {"selectedUnit", unit}};
  };
  const std::vector<Golden> cases = {
      {"EmbarkToTransport", {{"position", AT}}, 12, unit_form(200, false, -1)},
      {"embark", {{"position", AT}, {"unit_id", -1}}, 12, unit_form(200, false, -1)},
      {"Embark_To_Transport", {{"position", AT}, {"unit_id", 58}, {"zone_radius", 150.5}}, 12, unit_form(150.5, true, 58)},
      {"embark to transport", {{"position", AT}, {"selected_type", "ALL"}}, 12,
       {{"x", 100.0}, {"y", -200.0}, {"zoneRadius", 200}, {"selectedType", "ALL"}}},
      // Detached: no unit is looked up, any group is accepted.
      {"Embark", {{"position", AT}, {"unit_id", 4242}}, std::nullopt, unit_form(200, true, 4242)},
  };
  expect_golden("EmbarkToTransport", cases);
}

// A null duration counts as absent, so it stores 300 with the flag false, while 0 is a real value
// and sets the flag. The direction goes in as degrees and is stored in radians: 90 becomes pi / 2,
// next to a `directionEnabled` that appears only when a direction is given.
TEST_F(TransportBuilders, LandStoresTheTimeOnTheGroundAndTheCourse) {
  const std::vector<Golden> cases = {
      {"Land", {{"position", AT}}, 10, {{"x", 100.0}, {"y", -200.0}, {"duration", 300}, {"durationFlag", false}}},
      {"LAND", {{"position", AT}, {"duration", nullptr}}, 10,
       {{"x", 100.0}, {"y", -200.0}, {"duration", 300}, {"durationFlag", false}}},
      {"land", {{"position", AT}, {"duration", 0}}, 10,
       {{"x", 100.0}, {"y", -200.0}, {"duration", 0}, {"durationFlag", true}}},
      {"Land", {{"position", AT}, {"duration", 90}, {"direction", 90}}, 10,
       {{"x", 100.0}, {"y", -200.0}, {"duration", 90}, {"durationFlag", true}, {"directionEnabled", true},
        {"direction", M_PI / 2}}},
  };
  expect_golden("Land", cases);
}

// The transport is the group's first unit, 57 for group 10, or 0 where there is none. With a
// mission, `zone_id` 7 also copies the zone's x and y into the task; a null `zone_id` adds
// nothing.
TEST_F(TransportBuilders, CargoTransportationTakesItsCargoTransportAndZone) {
  const std::vector<Golden> cases = {
      {"CargoTransportation", json::object(), 10, {{"groupId", 0}, {"unitId", 0}, {"unitIdTransport", 57}}},
      {"cargotransport", {{"cargo_id", 20}}, 10, {{"groupId", 20}, {"unitId", 20}, {"unitIdTransport", 57}}},
      {"Cargo_Transportation", {{"cargo_id", 20}, {"zone_id", 7}}, 10,
       {{"groupId", 20}, {"unitId", 20}, {"unitIdTransport", 57}, {"x", -1500.5}, {"y", 2200}, {"zoneId", 7}}},
      {"CargoTransportation", {{"zone_id", nullptr}}, 11, {{"groupId", 0}, {"unitId", 0}, {"unitIdTransport", 0}}},
      // Detached: nothing to look up, so the zone stores its id alone.
      {"CargoTransportation", {{"cargo_id", 5}, {"zone_id", 3}}, std::nullopt,
       {{"groupId", 5}, {"unitId", 5}, {"unitIdTransport", 0}, {"zoneId", 3}}},
  };
  // Kept to the small action table because the tasks above contain zeros, which the real install's
  // panel removes.
  expect_golden("CargoTransportation", cases, false);
  // With the editor's panel the door then drops a cargo or transport of 0, as the editor writes its NOTHING.
  if (!real_install_present()) return;
  // The same requests with the zeros gone: the empty request on group 10 keeps only transport 57,
  // and the detached one loses its transport of 0 but keeps cargo 5. The case without any zero is
  // stored unchanged.
  const std::vector<Golden> panel = {
      {"CargoTransportation", json::object(), 10, {{"unitIdTransport", 57}}},
      {"Cargo_Transportation", {{"cargo_id", 20}, {"zone_id", 7}}, 10,
       {{"groupId", 20}, {"unitId", 20}, {"unitIdTransport", 57}, {"x", -1500.5}, {"y", 2200}, {"zoneId", 7}}},
      {"CargoTransportation", {{"cargo_id", 5}, {"zone_id", 3}}, std::nullopt, {{"groupId", 5}, {"unitId", 5}, {"zoneId", 3}}},
  };
  use(REAL);
  for (const auto& c : panel) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params.dump());
    EXPECT_EQ(built(c.type, c.params, c.gid), (json{{"id", "CargoTransportation"}, {"params", c.stored}}));
  }
}

// Many cases carry more than one fault, and the expected text shows which is reported first. Land
// on plane group 1 also lacks a position, yet the kind is refused; cargo 404 with zone 404 names
// the cargo; an unknown param wins over a missing position. Moving a check in a builder can
// therefore break these cases even if each check still works.
TEST_F(TransportBuilders, RefusalsInTheirOrder) {
  struct Case {
    const char* type;
    json params;
    int gid;
    std::string text;  // the whole sentence, or its start when it ends with "..."
  };
  const json troops = json::array({12});
  // In these nested braces, {12} becomes a json array and {{"57", 12}} an object. That is why the
  // distribution {12} is refused as "got array", while {{"57", 12}} gets past that check and fails
  // on its value.
  const std::vector<Case> cases = {
      {"Embarking", {{"group_ids", troops}, {"speed", 1}},
       10, "Embarking does not support ['speed']. Supported params: ['distribution', 'duration', 'group_ids', "
           "'on_start', 'position']...."},
      {"Embarking", {{"group_ids", troops}}, 10, "Embarking" + POSITION_NEEDED},
      {"Embarking", {{"position", AT}}, 10, "Embarking requires 'group_ids' (the troop GROUP ids to lift)."},
      {"Embarking", {{"position", AT}, {"group_ids", json::array()}}, 10,
       "Embarking 'group_ids' must be a non-empty list of troop group ids."},
      {"Embarking", {{"position", AT}, {"group_ids", 12}}, 10,
       "Embarking 'group_ids' must be a non-empty list of troop group ids."},
      {"Embarking", {{"position", AT}, {"group_ids", {12, 99}}}, 10,
       "Target group_id=99 does not exist in this mission. Use list_groups to find valid ids."},
      {"Embarking", {{"position", AT}, {"group_ids", troops}, {"distribution", {12}}}, 10,
       "distribution must be a map of {heli_unit_id: [troop_group_ids]}, got array."},
      {"Embarking", {{"position", AT}, {"group_ids", troops}, {"distribution", {{"-5", troops}}}}, 10,
       "distribution's keys must be the heli unit ids, whole numbers, not '-5'. Nothing was added."},
      {"Embarking", {{"position", AT}, {"group_ids", troops}, {"distribution", {{"57", 12}}}}, 10,
       "distribution[57] must be a list of troop group ids, got integer."},
      {"Embarking", {{"position", AT}, {"group_ids", troops}, {"distribution", {{"404", troops}}}}, 10,
       "distribution references heli unit_id=404, which does not exist in this mission."},
      {"Embarking", {{"position", AT}, {"group_ids", troops}}, 99,
       "group_id 99 is not a group in this mission; list_groups lists them."},
      {"Disembarking", {{"position", AT}, {"distribution", json::object()}}, 10,
       "Disembarking does not support ['distribution']. Supported params: ['group_ids', 'position']...."},
      {"Disembarking", json::object(), 10, "Disembarking" + POSITION_NEEDED},
      {"Disembarking", {{"position", AT}, {"group_ids", "12"}}, 10,
       "Disembarking 'group_ids' must be a list of troop group ids."},
      // The group's kind is refused before the position is looked at.
      {"EmbarkToTransport", json::object(), 10,
       "EmbarkToTransport applies only to vehicle groups; group 10 is a helicopter group."},
      {"EmbarkToTransport", {{"position", AT}}, 404,
       "group_id 404 is not a group in this mission; list_groups lists them."},
      {"EmbarkToTransport", {{"selected_type", "ALL"}, {"unit_id", 57}}, 12,
       "EmbarkToTransport: pass either selected_type (airframe type, the ME 'specific transport' form) or unit_id "
       "(a concrete unit), not both."},
      {"EmbarkToTransport", {{"unit_id", 57}}, 12, "EmbarkToTransport" + POSITION_NEEDED},
      {"EmbarkToTransport", {{"position", AT}, {"unit_id", 999}}, 12,
       "Target unit_id=999 does not exist in this mission. Use list_groups / get_group to find valid unit ids."},
      {"EmbarkToTransport", {{"position", AT}, {"selected_type", "F-16C_50"}}, 12,
       "selected_type must be one of 'ALL', 'UH-1H', the Mission Editor's list for it, not 'F-16C_50'. Nothing was "
       "added."},
      {"Land", {{"duration", 10}}, 1, "Land applies only to helicopter groups; group 1 is a plane group."},
      {"Land", json::object(), 12, "Land applies only to helicopter groups; group 12 is a vehicle group."},
      {"Land", {{"duration", 10}}, 10, "Land" + POSITION_NEEDED},
      {"Land", {{"position", AT}, {"course", 10}}, 10,
       "Land does not support ['course']. Supported params: ['direction', 'duration', 'position']...."},
      {"CargoTransportation", {{"cargo_id", 20}}, 12,
       "CargoTransportation applies only to helicopter groups; group 12 is a vehicle group."},
      {"CargoTransportation", {{"cargo_id", 12}}, 10,
       "CargoTransportation cargo_id=12 must be a static cargo object (got category 'vehicle')."},
      {"CargoTransportation", {{"cargo_id", 404}, {"zone_id", 404}}, 10,
       "CargoTransportation cargo_id=404 does not exist in this mission. Use list_groups (category 'static') to "
       "find cargo ids."},
      {"CargoTransportation", {{"cargo_id", 20}, {"zone_id", 8}}, 10,
       "Zone id 8 not found in mission. Available zone ids: [3, 7]. Use list_zones(session_id) to inspect zones."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params.dump() + " on group " + std::to_string(c.gid));
    const std::string got = refusal([&] { built(c.type, c.params, c.gid); });
    // Only the last three dots are the marker. A text ending in "'position']...." is compared up
    // to and including "'position']." so the sentence's own full stop is still checked. The size
    // test keeps the subtraction from wrapping on a short text, and keeps a bare "..." from
    // matching everything.
    const bool start = c.text.size() > 3 && c.text.substr(c.text.size() - 3) == "...";
    if (start)
      EXPECT_EQ(got.substr(0, c.text.size() - 3), c.text.substr(0, c.text.size() - 3)) << got;
    else
      EXPECT_EQ(got, c.text);
  }
  // Without a mission there is no map to place a latitude and longitude on.
  EXPECT_EQ(refusal([&] { built("Land", {{"position", {{"lat", 42.0}, {"lon", 41.0}}}}, std::nullopt); }),
            "Land: a latitude and longitude need the mission's map, and this task is built without a mission; give "
            "the position as {xy: {x, y}}.");
}

// The door holds what the builders read to the editor's kinds, which the installed game's action table
// names; these run only where the shared install is present.
TEST_F(TransportBuilders, KindFaultsOnReadOnTheInstalledGame) {
  // Reports the test as skipped rather than passed, since nothing in it can be checked without the
  // install.
  if (!real_install_present()) GTEST_SKIP() << "no shared install";
  use(REAL);
  struct Case {
    const char* type;
    json params;
    int gid;
    const char* name;
  };
  const json troops = json::array({12});
  const std::vector<Case> cases = {
      {"Embarking", {{"position", AT}, {"group_ids", troops}, {"duration", -1}}, 10, "duration"},
      {"Embarking", {{"position", AT}, {"group_ids", troops}, {"duration", 1.5}}, 10, "duration"},
      {"Embarking", {{"position", AT}, {"group_ids", troops}, {"on_start", "yes"}}, 10, "on_start"},
      {"EmbarkToTransport", {{"position", AT}, {"zone_radius", 0}}, 12, "zone_radius"},
      {"EmbarkToTransport", {{"position", AT}, {"zone_radius", 2001}}, 12, "zone_radius"},
      {"Land", {{"position", AT}, {"duration", 86403661}}, 10, "duration"},
      {"Land", {{"position", AT}, {"direction", 360}}, 10, "direction"},
      {"CargoTransportation", {{"cargo_id", "crate"}}, 10, "cargo_id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params.dump());
    const std::string got = refusal([&] { built(c.type, c.params, c.gid); });
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the refusal must open with the param's name. The wording in between is left free, and
    // only the closing sentence is checked next.
    EXPECT_EQ(got.rfind(c.name, 0), 0u) << got;
    EXPECT_TRUE(got.ends_with(" Nothing was added.")) << got;
  }
}

}  // namespace
