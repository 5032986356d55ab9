// The validate checks over a mission table: duplicate ids, an empty mission, trigger conditions, goal ORs, zone names,
// aircraft starting in the air on one point, parked aircraft sharing a stand or a spot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kestrix/lua_table.h"
#include "mcp/limits.h"
#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/mission/open/validate.h"
#include "wendral/server/server.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/report/shared_checks.h"

namespace {

using json = mcp::json;

// A mission whose table is the given Lua table text.
json run(const std::string& table, bool shared = false) {
  kestrix::Mission m;
  m.mission = kestrix::loads("mission = " + table)->find("mission")->table()->clone();
  return shared ? wendral::validate_mission(m, wendral::tools::report::shared_checks()) : wendral::validate_mission(m);
}

std::string groups(const std::string& blue_planes, const std::string& red_statics = "") {
  return "coalition = { blue = { country = { { id = 2, plane = { group = {" + blue_planes +
         "} } } } }, red = { country = { { id = 0, static = { group = {" + red_statics + "} } } } } }";
}

// A group of the given unit ids, of one waypoint: as the Mission Editor places a flight, which the report's checks
// validate runs take as it is.
std::string group(const char* name, int id, const std::vector<int>& unit_ids) {
  std::string units;
  for (int u : unit_ids) units += "{ unitId = " + std::to_string(u) + " },";
  return "{ name = \"" + std::string(name) + "\", groupId = " + std::to_string(id) +
         ", route = { points = { { x = 0, y = 0 } } }, units = {" + units + "} },";
}

TEST(Validate, GroupAndUnitIds) {
  struct Case {
    const char* what;
    std::string table;
    std::vector<std::string> errors;
    int group_count, unit_count;
  } cases[] = {
      {"distinct ids", "{" + groups(group("A", 1, {1}) + group("B", 2, {2})) + "}", {}, 2, 2},
      {"two groups, one id", "{" + groups(group("A", 1, {1}) + group("B", 1, {2})) + "}",
       {"Duplicate group id 1: \"B\" and \"A\""}, 1, 2},
      {"three groups, one id",
       "{" + groups(group("A", 5, {1}) + group("B", 5, {2}) + group("C", 5, {3})) + "}",
       {"Duplicate group id 5: \"B\" and \"A\"", "Duplicate group id 5: \"C\" and \"A\""}, 1, 3},
      {"a unit id twice in one group", "{" + groups(group("A", 1, {7, 7})) + "}",
       {"Duplicate unit id 7: in groups 'A' and 'A'"}, 1, 1},
      // One sentence per id, however many units hold it: their count and their groups, each once.
      {"a unit id held by 100 units", "{" + groups(group("A", 1, std::vector<int>(60, 7)) + group("B", 2, std::vector<int>(40, 7)) + group("C", 3, {8, 8})) + "}",
       {"Duplicate unit id 7: 100 units hold it, in groups 'A' and 'B'", "Duplicate unit id 8: in groups 'C' and 'C'"}, 3, 2},
      {"in seven groups", "{" + groups(group("A", 1, {7}) + group("B", 2, {7}) + group("C", 3, {7}) + group("D", 4, {7}) +
                                       group("E", 5, {7}) + group("F", 6, {7}) + group("G", 7, {7, 7})) + "}",
       {"Duplicate unit id 7: 8 units hold it, in groups 'A', 'B', 'C', 'D', 'E' and 2 more"}, 7, 1},
      // The unit ids are validate's own walk's, the group ids the report's check's, after them.
      {"statics take part", "{" + groups(group("A", 1, {1}), group("S", 1, {1})) + "}",
       {"Duplicate unit id 1: in groups 'S' and 'A'", "Duplicate group id 1: \"S\" and \"A\""}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json r = run(c.table, true);
    EXPECT_EQ(r["errors"], json(c.errors));
    EXPECT_EQ(r["ok"], c.errors.empty());
    EXPECT_EQ(r["group_count"], c.group_count);
    EXPECT_EQ(r["unit_count"], c.unit_count);
    EXPECT_EQ(r["farp_services"], json::array());
  }
}

TEST(Validate, Warnings) {
  const std::string one_group = groups(group("A", 1, {1})) + ",";
  // A static group: the report's checks validate runs find nothing else in it.
  const std::string one_static = groups("", group("A", 1, {1})) + ",";
  struct Case {
    const char* what;
    std::string table;
    std::vector<std::string> warnings;
    bool shared = false;  // with the report's checks validate runs, as the tool does
  } cases[] = {
      {"no groups", "{}", {"Mission has no groups (empty mission)."}, true},
      {"a start trigger without conditions",
       "{" + one_static + "trigrules = { { predicate = \"triggerStart\" } } }", {}, true},
      {"a once trigger without conditions",
       "{" + one_static + "trigrules = { { predicate = \"triggerOnce\", comment = \"x\", rules = {} } } }",
       {"trigger 0 ('x') has no conditions (type='triggerOnce') -- it fires unconditionally. Add at least one "
        "condition or use trigger_type='start'."}, true},
      {"a trigger with no predicate",
       "{" + one_static + "trigrules = { { rules = { { predicate = \"c_time_after\" } } }, { } } }",
       {"trigger 1 has no conditions (type='') -- it fires unconditionally. Add at least one condition or use "
        "trigger_type='start'."}, true},
      {"conditions ending in OR, start trigger included",
       "{" + one_group +
           "trigrules = { { predicate = \"triggerStart\", comment = \"s\", rules = { [2] = { predicate = \"or\" }, "
           "[1] = { predicate = \"c_flag_is_true\" } } } } }",
       {"Trigger 0 ('s') ends its conditions with OR, which is not valid Lua; the next save_miz removes that OR, as "
        "the Mission Editor's save removes it."}},
      {"an OR before the last condition",
       "{" + one_group +
           "trigrules = { { predicate = \"triggerOnce\", rules = { { predicate = \"or\" }, { predicate = \"c\" } } } } }",
       {}},
      {"goals indexed by side, one warning per goal",
       "{" + one_group +
           "goals = { { side = \"RED\", rules = {} }, { side = \"BLUE\", rules = { { predicate = \"or\" }, "
           "{ predicate = \"c\" }, { predicate = \"or\" } } } } }",
       {"Goal 0 (blue) holds an OR rule, which the Mission Editor's goals panel cannot make: the editor joins a "
        "goal's rules with AND."}},
      {"zones sharing a name",
       "{" + one_group +
           "triggers = { zones = { { name = \"Z\", zoneId = 1 }, { name = \"Y\", zoneId = 2 }, { name = \"Z\", "
           "zoneId = 4 }, { name = \"Z\", zoneId = 9 } } } }",
       {"Trigger zones [1, 4, 9] share the name 'Z': the Mission Editor renames all but the first when it opens the "
        "file, so what finds a zone by that name finds only one."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json r = run(c.table, c.shared);
    EXPECT_EQ(r["warnings"], json(c.warnings));
    EXPECT_EQ(r["ok"], true) << "warnings alone leave ok true";
  }
}

TEST(Validate, WarehouseWarningsComeBeforeTheDanglingReferences) {
  kestrix::Mission m;
  m.mission = kestrix::loads("mission = {" + groups(group("A", 1, {1})) +
                             ", triggers = { zones = { { name = \"Z\", zoneId = 1, linkUnit = 99 } } } }")
                  ->find("mission")->table()->clone();
  m.warehouses = kestrix::loads("w = { warehouses = { [5] = { aircrafts = { planes = { [\"Nope\"] = { "
                                "initialAmount = 1 } } } } } }")
                     ->find("w")->table()->clone();
  json r = wendral::validate_mission(m, wendral::tools::report::shared_checks());
  EXPECT_EQ(r["warnings"],
            json({"The warehouse at unit 5 lists aircrafts['planes']['Nope'] with no wsType, and it is not an aircraft "
                  "DCS ships. DCS does not load an entry without a wsType, so this aircraft is not in the warehouse "
                  "when the mission runs.",
                  "Trigger zone 'Z' is attached to unit 99, which is not in the mission."}));
}

}  // namespace

namespace {

// A flight of the given units (name, stand) starting as `action` from airfield 12, or linked to a unit.
std::string flight(const char* name, int id, const char* action, const std::vector<std::pair<const char*, const char*>>& units,
                   const char* link = nullptr) {
  std::string us;
  int uid = id * 10;
  for (const auto& [unit, stand] : units)
    us += "{ name = \"" + std::string(unit) + "\", unitId = " + std::to_string(++uid) + ", parking_id = \"" + stand +
          "\" },";
  std::string base = link ? std::string("linkUnit = ") + link : "airdromeId = 12";
  return "{ name = \"" + std::string(name) + "\", groupId = " + std::to_string(id) +
         ", route = { points = { { action = \"" + action + "\", " + base + " } } }, units = {" + us + "} },";
}

std::string with_ship(const std::string& planes) {
  return "{ coalition = { blue = { country = { { id = 2, plane = { group = {" + planes +
         "} }, ship = { group = { { name = \"CV\", groupId = 99, units = { { name = \"CVN\", unitId = 900 } } } } }, "
         "static = { group = { { name = \"FARP\", groupId = 98, units = { { name = \"FARP-1\", type = \"FARP\", "
         "unitId = 55 } } } } } } } } } }";
}

TEST(Validate, SharedParkingStands) {
  const char* cold = "From Parking Area";
  const char* runway = "From Runway";
  struct Case {
    const char* what;
    std::string table;
    std::vector<std::string> errors;
  } cases[] = {
      {"two flights on one stand of an airfield the map does not know",
       with_ship(flight("A", 1, cold, {{"A-1", "12"}}) + flight("B", 2, "From Parking Area Hot", {{"B-1", "12"}})),
       {"Parking stand 12 at airfield 12 holds 2 aircraft at mission start: 'A-1' ('A'), 'B-1' ('B'). DCS spawns "
        "them on the same spot. Give each its own stand (list_parking_spots shows the free ones)."}},
      {"one of them from the runway", with_ship(flight("A", 1, cold, {{"A-1", "12"}}) + flight("B", 2, runway, {{"B-1", "12"}})),
       {}},
      {"two units of one flight", with_ship(flight("A", 1, cold, {{"A-1", "3"}, {"A-2", "3"}})),
       {"Parking stand 3 at airfield 12 holds 2 aircraft at mission start: 'A-1' ('A'), 'A-2' ('A'). DCS spawns "
        "them on the same spot. Give each its own stand (list_parking_spots shows the free ones)."}},
      // The editor gives each aircraft of a flight its own deck stand and lets flights share one.
      {"two units of one flight on one deck stand",
       with_ship(flight("A", 1, cold, {{"A-1", "1"}, {"A-2", "1"}}, "900") + flight("B", 2, cold, {{"B-1", "1"}}, "900")),
       {"Deck stand 1 of unit 900 of group 99 ('CV') holds 2 aircraft of 'A' at mission start: 'A-1' ('A'), 'A-2' "
        "('A'). DCS spawns them on the same spot. Give each aircraft of a flight its own stand."}},
      {"two flights on one deck stand are not checked",
       with_ship(flight("A", 1, cold, {{"A-1", "1"}, {"A-2", "2"}}, "900") + flight("B", 2, cold, {{"B-1", "1"}}, "900")),
       {}},
      {"two flights on pad 1 of one FARP",
       with_ship(flight("A", 1, cold, {{"A-1", "1"}}, "55") + flight("B", 2, cold, {{"B-1", "1"}}, "55")),
       {"Parking stand 1 at the pad of unit 55 holds 2 aircraft at mission start: 'A-1' ('A'), 'B-1' ('B'). DCS "
        "spawns them on the same spot. Give each its own stand (list_parking_spots shows the free ones)."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json r = run(c.table);
    EXPECT_EQ(r["errors"], json(c.errors));
  }
}

}  // namespace

namespace {

TEST(Validate, SharedStandNamesTheAirfieldTheMapKnows) {
  kestrix::Mission m;
  m.mission = kestrix::loads("mission = " + with_ship(flight("A", 1, "From Parking Area", {{"A-1", "12"}}) +
                                                      flight("B", 2, "From Parking Area", {{"B-1", "12"}})))
                  ->find("mission")
                  ->table()
                  ->clone();
  m.terrain = kestrix::make_terrain(wendral::_resolve_terrain("Caucasus"));
  json r = wendral::validate_mission(m);
  ASSERT_EQ(r["errors"].size(), 1u);
  EXPECT_EQ(r["errors"][0].get<std::string>().substr(0, 42), "Parking stand 12 at Anapa-Vityazevo holds ");
}

}  // namespace

namespace {

// A flight of aircraft starting in the air (or as `action` says), each unit given as name, x, y and altitude.
std::string air_flight(const char* name, int id, const std::vector<std::tuple<const char*, double, double, double>>& units,
                       const char* action = "Turning Point", const std::string& fields = "") {
  std::string us;
  int uid = id * 10;
  for (const auto& [unit, x, y, alt] : units)
    us += "{ name = \"" + std::string(unit) + "\", unitId = " + std::to_string(++uid) + ", x = " + std::to_string(x) +
          ", y = " + std::to_string(y) + ", alt = " + std::to_string(alt) + " },";
  return "{ name = \"" + std::string(name) + "\", groupId = " + std::to_string(id) +
         ", route = { points = { { action = \"" + action + "\", x = 0, y = 0, alt = 2000" + fields + " } } }, units = {" + us + "} },";
}

std::string on_one_point(const char* a, const char* b, const char* apart, const char* climb) {
  return std::string(a) + " and " + b + " start in the air " + apart + " m apart, " + climb +
         " m apart in altitude: DCS spawns them on one point. Give each aircraft its own place: move_group moves a "
         "flight that starts in the air, and set_route or modify_waypoint on its waypoint 0 lays its aircraft out "
         "afresh there.";
}

// The sentence of a stack of more than two aircraft in the air: its size, its flights and its first aircraft.
std::string stacked(const char* size, const char* named) {
  return std::string(size) + " start in the air, each within 5 m of the first of them and 50 m of its altitude: " +
         named +
         ". DCS spawns them on one point. Give each aircraft its own place: move_group moves a flight that starts in "
         "the air, and set_route or modify_waypoint on its waypoint 0 lays its aircraft out afresh there.";
}

// The sentence of stacks tied each to another into a line: its size, its flights, its length and first aircraft.
std::string lined(const std::string& size, const std::string& length, const std::string& named) {
  return size + " start in the air along a line " + length + " long, each within 5 m of another of them and 50 m of "
         "its altitude: " + named + ". DCS spawns aircraft that close into each other. Give each aircraft its own "
         "place: move_group moves a flight that starts in the air, and set_route or modify_waypoint on its waypoint 0 "
         "lays its aircraft out afresh there.";
}

// `count` flights of one aircraft each, 'S0' to 'S<count-1>', every one at (x, 0) at 3,000 m.
std::string stack_of(int count, double x, int first_id) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const std::string name = "S" + std::to_string(first_id + i);
    out += air_flight(name.c_str(), first_id + i, {{(name + "-1").c_str(), x, 0, 3000}});
  }
  return out;
}

TEST(Validate, AirStartAircraftOnOnePoint) {
  struct Case {
    const char* what;
    std::string planes;
    std::vector<std::string> warnings;
  } cases[] = {
      {"two flights' leads on one point",
       air_flight("A", 1, {{"A-1", 100, 200, 2000}, {"A-2", 60, 240, 2000}}) +
           air_flight("B", 2, {{"B-1", 100, 200, 2000}}),
       {on_one_point("'A-1' ('A')", "'B-1' ('B')", "0.0", "0")}},
      {"just inside both tolerances", air_flight("A", 1, {{"A-1", 0, 0, 1000}, {"A-2", 3, 3.9, 1049}}),
       {on_one_point("'A-1' ('A')", "'A-2' ('A')", "4.9", "49")}},
      {"5 m apart", air_flight("A", 1, {{"A-1", 0, 0, 1000}, {"A-2", 3, 4, 1000}}), {}},
      // The sweep along x passes over an aircraft far off in y that lies between the two, in x and in the file.
      {"2 m apart with a third between them",
       air_flight("A", 1, {{"A-1", 0, 0, 1000}}) + air_flight("B", 2, {{"B-1", 1, 300, 1000}}) +
           air_flight("C", 3, {{"C-1", 2, 0, 1000}}),
       {on_one_point("'A-1' ('A')", "'C-1' ('C')", "2.0", "0")}},
      // The pair first and last in the file with a far aircraft between them: the sweep meets the pair only in
      // the order along x, not in the file's.
      {"2 m apart, first and last in the file, a far one between",
       air_flight("A", 1, {{"A-1", 0, 0, 1000}}) + air_flight("B", 2, {{"B-1", 1000, 0, 1000}}) +
           air_flight("C", 3, {{"C-1", 2, 0, 1000}}),
       {on_one_point("'A-1' ('A')", "'C-1' ('C')", "2.0", "0")}},
      {"50 m apart in altitude", air_flight("A", 1, {{"A-1", 0, 0, 1000}, {"A-2", 0, 0, 1050}}), {}},
      {"three on one point, one sentence for the stack",
       air_flight("A", 1, {{"A-1", 7, 7, 500}, {"A-2", 7, 7, 500}, {"A-3", 7, 8, 520}}),
       {stacked("3 aircraft of 1 flight", "'A-1' ('A'), 'A-2' ('A') and 'A-3' ('A')")}},
      // Each is within reach of the next, the two ends 8 m and 80 m apart: A and B are a stack, C one of its own
      // tied to it by B, so the three are a line, not one point.
      {"a chain of three, its ends apart, is a line",
       air_flight("A", 1, {{"A-1", 0, 0, 1000}}) + air_flight("B", 2, {{"B-1", 4, 0, 1040}}) +
           air_flight("C", 3, {{"C-1", 8, 0, 1080}}),
       {lined("3 aircraft of 3 flights", "80 m", "'A-1' ('A'), 'B-1' ('B') and 'C-1' ('C')")}},
      // B and C are each within reach of A, the first, and 9 m apart: one stack.
      {"two within reach of the first on either side are its stack",
       air_flight("A", 1, {{"A-1", 0, 0, 1000}}) + air_flight("B", 2, {{"B-1", 4.5, 0, 1000}}) +
           air_flight("C", 3, {{"C-1", -4.5, 0, 1000}}),
       {stacked("3 aircraft of 3 flights", "'A-1' ('A'), 'B-1' ('B') and 'C-1' ('C')")}},
      {"seven aircraft 4 m apart are a line",
       air_flight("L", 1, {{"L-1", 0, 0, 1000}, {"L-2", 4, 0, 1000}, {"L-3", 8, 0, 1000}, {"L-4", 12, 0, 1000},
                           {"L-5", 16, 0, 1000}, {"L-6", 20, 0, 1000}, {"L-7", 24, 0, 1000}}),
       {lined("7 aircraft of 1 flight", "24 m",
              "'L-1' ('L'), 'L-2' ('L'), 'L-3' ('L'), 'L-4' ('L'), 'L-5' ('L') and 2 more")}},
      {"eight flights on one point, the first five named",
       stack_of(8, 100, 10),
       {stacked("8 aircraft of 8 flights",
                "'S10-1' ('S10'), 'S11-1' ('S11'), 'S12-1' ('S12'), 'S13-1' ('S13'), 'S14-1' ('S14') and 3 more")}},
      // The second stack's first aircraft is the first in the file: the sentences follow the file.
      {"two stacks and a pair, a sentence each",
       air_flight("P", 1, {{"P-1", 5000, 0, 3000}}) + stack_of(3, 0, 10) + stack_of(4, 5000, 20) +
           air_flight("Q", 2, {{"Q-1", -9000, 0, 3000}, {"Q-2", -9000, 1, 3000}}),
       {stacked("5 aircraft of 5 flights", "'P-1' ('P'), 'S20-1' ('S20'), 'S21-1' ('S21'), 'S22-1' ('S22') and 'S23-1' ('S23')"),
        stacked("3 aircraft of 3 flights", "'S10-1' ('S10'), 'S11-1' ('S11') and 'S12-1' ('S12')"),
        on_one_point("'Q-1' ('Q')", "'Q-2' ('Q')", "1.0", "0")}},
      {"runway and ground starts are not in the air",
       air_flight("A", 1, {{"A-1", 0, 0, 0}, {"A-2", 0, 0, 0}}, "From Runway", ", airdromeId = 12") +
           air_flight("B", 2, {{"B-1", 0, 0, 0}}, "From Ground Area") +
           air_flight("C", 3, {{"C-1", 0, 0, 0}}, "From Parking Area Hot", ", airdromeId = 12"),
       {}},
      {"take-offs naming no airfield, deck or pad start where they stand, in the air",
       air_flight("A", 1, {{"A-1", 0, 0, 0}}, "From Runway") +
           air_flight("B", 2, {{"B-1", 0, 0, 0}}, "From Parking Area Hot", ", airdromeId = 0"),
       {on_one_point("'A-1' ('A')", "'B-1' ('B')", "0.0", "0")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The route check names the start at airfield 0 too; of the points in the air only warnings are given.
    json r = run("{" + groups(c.planes) + "}", true);
    auto in_the_air = [](const json& said) {
      json out = json::array();
      for (const json& m : said)
        if (m.get<std::string>().find("start in the air") != std::string::npos) out.push_back(m);
      return out;
    };
    EXPECT_EQ(in_the_air(r["warnings"]), json(c.warnings));
    EXPECT_EQ(in_the_air(r["errors"]), json::array());
  }
}

// The sentences of a mission's aircraft starting in the air (validate's warnings), `blue` the blue planes and
// `unread` planes of the USA under a coalition key the game does not read.
std::vector<std::string> air_sentences(const std::string& blue, const std::string& unread = "") {
  const std::string other = unread.empty() ? std::string()
                                           : ", locald = { country = { { id = 2, plane = { group = {" + unread +
                                                 "} } } } }";
  json r = run("{ coalition = { blue = { country = { { id = 2, plane = { group = {" + blue + "} } } } }" + other +
                   " } }",
               true);
  std::vector<std::string> out;
  for (const json& w : r["warnings"])
    if (w.get<std::string>().find("start in the air") != std::string::npos) out.push_back(w);
  return out;
}

// 10,001 aircraft of 5,001 flights, each 4 m from the next along 40 km: one line, never one point.
TEST(Validate, ALineOfAircraftEachNearTheNextIsOneSentenceNamingItsLength) {
  std::string planes = air_flight("F0", 1, {{"F0-1", 0, 0, 3000}});
  for (int f = 1; f <= 5000; ++f) {
    const std::string name = "F" + std::to_string(f), a = name + "-1", b = name + "-2";
    planes += air_flight(name.c_str(), f + 1, {{a.c_str(), 8.0 * f - 4, 0, 3000}, {b.c_str(), 8.0 * f, 0, 3000}});
  }
  EXPECT_EQ(air_sentences(planes),
            std::vector<std::string>{lined("10001 aircraft of 5001 flights", "40.0 km",
                                           "'F0-1' ('F0'), 'F1-1' ('F1'), 'F1-2' ('F1'), 'F2-1' ('F2'), 'F2-2' ('F2') "
                                           "and 9996 more")});
}

// A flight under a coalition key the game does not read takes no part in the mission: it stands on no point with a
// flight of a side.
TEST(Validate, AFlightUnderAKeyTheGameDoesNotReadSharesNoPointInTheAir) {
  const std::string air = air_flight("Air", 1, {{"Air-1", 0, 0, 3000}});
  EXPECT_EQ(air_sentences(air, air_flight("Hidden", 2, {{"Hidden-1", 0, 0, 3000}})), std::vector<std::string>{});
  EXPECT_EQ(air_sentences(air + air_flight("Bravo", 2, {{"Bravo-1", 0, 0, 3000}})),
            std::vector<std::string>{on_one_point("'Air-1' ('Air')", "'Bravo-1' ('Bravo')", "0.0", "0")});
}

// Two helicopters starting hot on the ground at one point are on the ground, not in the air.
TEST(Validate, AHotGroundStartIsNotInTheAir) {
  json r = run("{ coalition = { blue = { country = { { id = 2, helicopter = { group = {" +
                   air_flight("Hueys", 1, {{"Huey-1", 0, 0, 0}, {"Huey-2", 0, 0, 0}}, "From Ground Area Hot") +
                   "} } } } } } }",
               true);
  EXPECT_EQ(r["warnings"], json::array());
}

}  // namespace

namespace {

// A flight parked at airfield `airdrome` (or linked to unit `link`), each unit given as name, `parking_id`, x, y.
std::string parked_flight(const char* name, int id, int airdrome,
                          const std::vector<std::tuple<const char*, const char*, double, double>>& units,
                          const char* link = nullptr) {
  std::string us;
  int uid = id * 10;
  for (const auto& [unit, stand, x, y] : units)
    us += "{ name = \"" + std::string(unit) + "\", unitId = " + std::to_string(++uid) + ", parking_id = \"" + stand +
          "\", x = " + wendral::pyfmt::repr(x) + ", y = " + wendral::pyfmt::repr(y) + " },";
  const std::string base = link ? std::string("linkUnit = ") + link : "airdromeId = " + std::to_string(airdrome);
  return "{ name = \"" + std::string(name) + "\", groupId = " + std::to_string(id) +
         ", route = { points = { { action = \"From Parking Area\", " + base + " } } }, units = {" + us + "} },";
}

json validate_on(const char* map, const std::string& planes, const std::string& statics = "") {
  kestrix::Mission m;
  m.mission = kestrix::loads("mission = {" + groups(planes, statics) + "}")->find("mission")->table()->clone();
  if (map) m.terrain = kestrix::make_terrain(wendral::_resolve_terrain(map));
  return wendral::validate_mission(m);
}

std::string parked_close(const char* a, const char* b, const char* apart, const char* where, const char* stands) {
  return std::string(a) + " and " + b + " are parked " + apart + " m apart at " + where + ", given stands " + stands +
         ": the Mission Editor parks no two aircraft within 10 m of each other, and DCS may spawn them into each "
         "other. Give each its own stand (list_parking_spots shows the free ones).";
}

// Two aircraft parked at one airfield within 10 m of each other are named whatever stands their fields give; on one
// stand they are the shared stand's error alone.
TEST(Validate, ParkedAircraftWithin10mOfEachOther) {
  struct Case {
    const char* what;
    std::string planes;
    std::vector<std::string> warnings;
    std::size_t errors;
    std::string statics;
  } cases[] = {
      {"on one point, given stands 24 and 78",
       parked_flight("A", 1, 12, {{"A-1", "24", 500, 500}}) + parked_flight("B", 2, 12, {{"B-1", "78", 500, 500}}),
       {parked_close("'A-1' ('A')", "'B-1' ('B')", "0.0", "airfield 12", "24 and 78")}, 0},
      {"9.9 m apart in one flight", parked_flight("A", 1, 12, {{"A-1", "1", 0, 0}, {"A-2", "2", 6, 7.9}}),
       {parked_close("'A-1' ('A')", "'A-2' ('A')", "9.9", "airfield 12", "1 and 2")}, 0},
      {"10 m apart", parked_flight("A", 1, 12, {{"A-1", "1", 0, 0}, {"A-2", "2", 6, 8}}), {}, 0},
      {"2 m apart with a third between them",
       parked_flight("A", 1, 12, {{"A-1", "1", 0, 0}, {"A-2", "2", 1, 300}, {"A-3", "3", 2, 0}}),
       {parked_close("'A-1' ('A')", "'A-3' ('A')", "2.0", "airfield 12", "1 and 3")}, 0},
      {"2 m apart, first and last in the file, a far one between",
       parked_flight("A", 1, 12, {{"A-1", "1", 0, 0}}) + parked_flight("B", 2, 12, {{"B-1", "2", 1000, 0}}) +
           parked_flight("C", 3, 12, {{"C-1", "3", 2, 0}}),
       {parked_close("'A-1' ('A')", "'C-1' ('C')", "2.0", "airfield 12", "1 and 3")}, 0},
      {"on one point and one stand: the shared stand's error",
       parked_flight("A", 1, 12, {{"A-1", "5", 0, 0}}) + parked_flight("B", 2, 12, {{"B-1", "5", 0, 0}}), {}, 1},
      {"on one point of two airfields",
       parked_flight("A", 1, 12, {{"A-1", "1", 0, 0}}) + parked_flight("B", 2, 13, {{"B-1", "2", 0, 0}}), {}, 0},
      {"on one point of a FARP's pads",
       parked_flight("A", 1, 12, {{"A-1", "1", 0, 0}}, "55") + parked_flight("B", 2, 12, {{"B-1", "2", 0, 0}}, "55"),
       {}, 0, "{ name = \"Pad\", groupId = 90, units = { { name = \"Pad\", unitId = 55, type = \"FARP\" } } },"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json r = validate_on(nullptr, c.planes, c.statics);
    EXPECT_EQ(r["warnings"], json(c.warnings));
    EXPECT_EQ(r["errors"].size(), c.errors) << r["errors"].dump();
  }
}

// Tiyas holds two stands named "38": two aircraft on them, or each far beyond its own, hold two stands, each the
// stand of that name nearest it.
TEST(Validate, TwoStandsOfOneNameAreTwoStands) {
  const double first_x = -60375.8515625, first_y = 158510.484375, second_x = -60043.57421875, second_y = 158768.875;
  const double ux = (second_x - first_x) / std::hypot(second_x - first_x, second_y - first_y);
  const double uy = (second_y - first_y) / std::hypot(second_x - first_x, second_y - first_y);
  struct Case {
    const char* what;
    double ax, ay, bx, by;
    bool shared;
  } cases[] = {
      {"on the two stands", first_x, first_y, second_x, second_y, false},
      {"1 km beyond each", first_x - 1000 * ux, first_y - 1000 * uy, second_x + 1000 * ux, second_y + 1000 * uy, false},
      {"both nearer the first", first_x, first_y, first_x - 1000 * ux, first_y - 1000 * uy, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json r = validate_on("Syria", parked_flight("A", 1, 39, {{"A-1", "38", c.ax, c.ay}}) +
                                      parked_flight("B", 2, 39, {{"B-1", "38", c.bx, c.by}}));
    json errors = json::array();
    if (c.shared)
      errors.push_back("Parking stand 38 at Tiyas holds 2 aircraft at mission start: 'A-1' ('A'), 'B-1' ('B'). DCS "
                       "spawns them on the same spot. Give each its own stand (list_parking_spots shows the free ones).");
    EXPECT_EQ(r["errors"], errors);
  }
}

// An aircraft standing 10-15 m from a stand, as older files' aircraft do, holds it against new aircraft but
// spawns on the stand its field names, so a file whose fields give each aircraft its own stand has no shared
// stand; within 10 m of a stand it spawns on that one, whatever its field names.
TEST(Validate, AnAircraftStandingOffItsStandSpawnsOnTheStandItsFieldNames) {
  auto terrain = kestrix::make_terrain(wendral::_resolve_terrain("Caucasus"));
  const kestrix::Airport* field = terrain->airport_by_id(12);
  ASSERT_NE(field, nullptr);
  const std::vector<kestrix::ParkingSlot>& slots = field->parking_slots;
  // A stand and a point 12 m from it, farther than 15 m from every other stand.
  std::optional<std::pair<std::size_t, std::pair<double, double>>> off;
  for (std::size_t i = 0; i < slots.size() && !off; ++i)
    for (int k = 0; k < 16 && !off; ++k) {
      const double x = slots[i].position.x + 12 * std::cos(k * M_PI / 8), y = slots[i].position.y + 12 * std::sin(k * M_PI / 8);
      bool clear = true;
      for (std::size_t j = 0; j < slots.size(); ++j)
        if (j != i && std::hypot(slots[j].position.x - x, slots[j].position.y - y) <= 15) clear = false;
      if (clear) off = std::make_pair(i, std::make_pair(x, y));
    }
  ASSERT_TRUE(off);
  const kestrix::ParkingSlot& near = slots[off->first];
  const kestrix::ParkingSlot& other = slots[off->first == 0 ? 1 : 0];
  const auto [x, y] = off->second;
  const double x9 = near.position.x + (x - near.position.x) * 0.75, y9 = near.position.y + (y - near.position.y) * 0.75;
  // 'B-1' stands far off every stand, its field naming the stand 'A-1' stands 12 m from.
  const std::string far_b = parked_flight("B", 2, 12, {{"B-1", near.slot_name.c_str(), x + 5000, y + 5000}});
  struct Case {
    const char* what;
    double ax, ay;
    std::size_t errors;
  } cases[] = {
      {"12 m from the stand", x, y, 0},
      {"9 m from the stand", x9, y9, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json r = validate_on("Caucasus", parked_flight("A", 1, 12, {{"A-1", other.slot_name.c_str(), c.ax, c.ay}}) + far_b);
    EXPECT_EQ(r["errors"].size(), c.errors) << r["errors"].dump();
  }
}

// Each aircraft parked at an airfield on a stand that does not take its kind (by its type, else its group's list) is
// named, one sentence per flight and kind, on the stand it spawns on; validate and mission_report name it alike.
TEST(Validate, AnAircraftOnAStandItsKindMayNotUse) {
  // Kandahar Heliport's stands 1 and 2 take helicopters alone; a stand of Anapa-Vityazevo takes aeroplanes alone.
  auto afghanistan = kestrix::make_terrain(wendral::_resolve_terrain("Afghanistan"));
  auto caucasus = kestrix::make_terrain(wendral::_resolve_terrain("Caucasus"));
  const kestrix::Airport* heliport = afghanistan->airport_by_id(15);
  const kestrix::Airport* anapa = caucasus->airport_by_id(12);
  ASSERT_TRUE(heliport && anapa);
  auto numbered = [](const kestrix::Airport& a, std::int64_t n) -> const kestrix::ParkingSlot& {
    return *std::find_if(a.parking_slots.begin(), a.parking_slots.end(),
                         [&](const kestrix::ParkingSlot& s) { return s.crossroad_idx == n; });
  };
  const kestrix::ParkingSlot &h1 = numbered(*heliport, 1), &h2 = numbered(*heliport, 2);
  ASSERT_TRUE(!h1.airplanes && !h2.airplanes && h1.helicopter && h2.helicopter);
  const kestrix::ParkingSlot* planes_only = nullptr;
  const kestrix::ParkingSlot* both = nullptr;
  for (const kestrix::ParkingSlot& st : anapa->parking_slots) {
    if (st.airplanes && !st.helicopter && !planes_only) planes_only = &st;
    if (st.airplanes && st.helicopter && !both) both = &st;
  }
  ASSERT_TRUE(planes_only && both);
  // A flight of the given list parked at `airdrome`, each unit given as name, type and the stand it stands on.
  auto flight = [](const char* name, int id, int airdrome,
                   const std::vector<std::tuple<const char*, const char*, const kestrix::ParkingSlot*>>& units) {
    std::string us;
    int uid = id * 10;
    for (const auto& [unit, type, stand] : units)
      us += "{ name = '" + std::string(unit) + "', unitId = " + std::to_string(++uid) + ", type = '" + type +
            "', parking = " + std::to_string(stand->crossroad_idx) + ", parking_id = '" + stand->slot_name +
            "', x = " + wendral::pyfmt::repr(stand->position.x) + ", y = " + wendral::pyfmt::repr(stand->position.y) + " },";
    return "{ name = '" + std::string(name) + "', groupId = " + std::to_string(id) +
           ", route = { points = { { action = 'From Parking Area', type = 'TakeOffParking', airdromeId = " +
           std::to_string(airdrome) + " } } }, units = {" + us + "} },";
  };
  auto stand = [](const kestrix::ParkingSlot& st) {
    return "stand " + std::to_string(st.crossroad_idx) + " (" + st.slot_name + ")";
  };
  struct Case {
    const char* what;
    const char* map;
    std::string planes, helicopters;
    std::vector<std::string> warnings;
  } cases[] = {
      {"an aeroplane on a helicopter stand", "Afghanistan", flight("Hog", 1, 15, {{"Hog-1", "A-10C_2", &h1}}), "",
       {"Group 'Hog' is parked at " + heliport->name + " on a stand that does not accept aeroplanes: 'Hog-1' "
        "(A-10C_2) on " + stand(h1) + ". DCS spawns it there all the same, where the Mission Editor parks aeroplanes "
        "only on stands that take them. Give it one (list_parking_spots gives each stand's airplanes and helicopter)."}},
      {"two of one flight", "Afghanistan",
       flight("Hog", 1, 15, {{"Hog-1", "A-10C_2", &h1}, {"Hog-2", "A-10C_2", &h2}}), "",
       {"Group 'Hog' is parked at " + heliport->name + " on stands that do not accept aeroplanes: 'Hog-1' (A-10C_2) "
        "on " + stand(h1) + " and 'Hog-2' (A-10C_2) on " + stand(h2) + ". DCS spawns them there all the same, where "
        "the Mission Editor parks aeroplanes only on stands that take them. Give each one (list_parking_spots gives "
        "each stand's airplanes and helicopter)."}},
      {"a helicopter on an aeroplane stand, a type of no catalogue by its list", "Caucasus", "",
       flight("Huey", 2, 12, {{"Huey-1", "UH-1H", planes_only}, {"Mod-1", "Some_Mod_Heli", planes_only}}),
       {"Group 'Huey' is parked at " + anapa->name + " on stands that do not accept helicopters: 'Huey-1' (UH-1H) on " +
        stand(*planes_only) + " and 'Mod-1' (Some_Mod_Heli) on " + stand(*planes_only) + ". DCS spawns them there all "
        "the same, where the Mission Editor parks helicopters only on stands that take them. Give each one "
        "(list_parking_spots gives each stand's airplanes and helicopter)."}},
      {"each on a stand of its kind", "Caucasus", flight("Hog", 1, 12, {{"Hog-1", "A-10C_2", planes_only}}),
       flight("Huey", 2, 12, {{"Huey-1", "UH-1H", both}}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wendral::App app = wendral::build_server(false);
    wendral::Session& session = app.pool->new_mission(c.map);
    kestrix::TableRef countries = kestrix::loads("c = { { id = 2, name = 'USA', plane = { group = {" + c.planes +
                                                 "} }, helicopter = { group = {" + c.helicopters + "} } } }");
    session.mission->mission->find("coalition")->table()->find("blue")->table()->set("country", *countries->find("c"));
    std::vector<std::string> validated, reported;
    const json validated_reply = wendral::validate_session(session);
    for (const json& w : validated_reply["warnings"])
      if (w.get<std::string>().find("not accept") != std::string::npos) validated.push_back(w);
    const json call = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                       {"params", {{"name", "mission_report"}, {"arguments", {{"mission_id", session.session_id}}}}}};
    const json report = json::parse(app.server->handle(call)["result"]["content"][0]["text"].get<std::string>());
    for (const json& i : report["issues"])
      if (i["check"] == "stand_of_other_kind") {
        EXPECT_EQ(i["severity"], "warning");
        reported.push_back(i["message"]);
      }
    EXPECT_EQ(validated, c.warnings);
    EXPECT_EQ(reported, c.warnings);
  }
}

}  // namespace

namespace {

// validate through the server, of a mission whose findings are past the bound a reply may hold: 20,000 flights of
// two aircraft on one point, each pair's two units sharing an id (an error and a warning each). The reply answers
// with the first errors, then the first warnings, that fit, in the order validate gives them, and their counts.
TEST(Validate, AReplyPastTheBoundShowsTheFirstErrorsThenTheFirstWarnings) {
  wendral::App app = wendral::build_server(false);
  wendral::Session& session = app.pool->new_mission("Caucasus");
  std::string planes;
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "F" + std::to_string(i), x = std::to_string(i * 1000);
    planes += "{ name = '" + name + "', groupId = " + std::to_string(i + 1) +
              ", route = { points = { { action = 'Turning Point', x = " + x + ", y = 0, alt = 2000 } } }, units = {"
              " { name = '" + name + "-1', unitId = " + std::to_string(i + 1) + ", x = " + x + ", y = 0, alt = 2000 },"
              " { name = '" + name + "-2', unitId = " + std::to_string(i + 1) + ", x = " + x + ", y = 0, alt = 2000 } } },";
  }
  session.mission->mission->set(
      "coalition", *kestrix::loads("v = { blue = { country = { { id = 2, plane = { group = {" + planes + "} } } } } }")->find("v"));
  const json whole = wendral::validate_session(session, wendral::tools::report::shared_checks());
  const std::size_t errors = whole["errors"].size(), warnings = whole["warnings"].size();
  ASSERT_GE(errors, 20000u);
  ASSERT_GE(warnings, 20000u);
  const json call = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                     {"params", {{"name", "validate"}, {"arguments", {{"session_id", session.session_id}}}}}};
  const std::string text = app.server->handle_text(call.dump());
  EXPECT_LE(text.size(), mcp::kMaxReplyBytes);
  const json result = json::parse(text)["result"];
  ASSERT_EQ(result.value("isError", false), false) << text.substr(0, 500);
  const json& shown = result["structuredContent"];
  std::vector<std::string> keys;
  for (auto it = shown.begin(); it != shown.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "warnings", "errors", "notes", "group_count", "unit_count",
                                            "farp_services", "truncated"}));
  EXPECT_EQ(shown["ok"], false);
  const std::size_t shown_errors = shown["errors"].size(), shown_warnings = shown["warnings"].size();
  EXPECT_GT(shown_errors, 0u);
  for (std::size_t i = 0; i < shown_errors; ++i) ASSERT_EQ(shown["errors"][i], whole["errors"][i]) << i;
  for (std::size_t i = 0; i < shown_warnings; ++i) ASSERT_EQ(shown["warnings"][i], whole["warnings"][i]) << i;
  if (shown_warnings > 0) {
    EXPECT_EQ(shown_errors, errors);
  }
  EXPECT_EQ(shown["truncated"]["count"], errors + warnings);
  EXPECT_EQ(shown["truncated"]["returned"], shown_errors + shown_warnings);
  EXPECT_EQ(shown["truncated"]["note"].get<std::string>().rfind("validate lists " + std::to_string(errors) +
                                                                  " errors, " + std::to_string(warnings) + " warnings, 0 notes and 0 farp_services",
                                                              0),
            0u);
}

}  // namespace

namespace {

// A new Caucasus mission of the server holding `entries` warehouse entries of unit ids no unit has, and `flights`
// flights of one aircraft each.
wendral::Session& with_entries_of_no_unit(wendral::App& app, int entries, int flights) {
  wendral::Session& session = app.pool->new_mission("Caucasus");
  std::string held;
  for (int i = 0; i < entries; ++i)
    held += "[" + std::to_string(100000 + i) + "] = { coalition = 'blue', unlimitedMunitions = true },";
  session.mission->warehouses = kestrix::loads("w = { warehouses = {" + held + "}, airports = {} }")->find("w")->table()->clone();
  std::string planes;
  for (int i = 0; i < flights; ++i) {
    const std::string name = "F" + std::to_string(i), x = std::to_string(i * 1000);
    planes += "{ name = '" + name + "', groupId = " + std::to_string(i + 1) +
              ", route = { points = { { action = 'Turning Point', x = " + x + ", y = 0, alt = 2000 } } }, units = {"
              " { name = '" + name + "-1', unitId = " + std::to_string(i + 1) + ", x = " + x + ", y = 0, alt = 2000 } } },";
  }
  session.mission->mission->set(
      "coalition", *kestrix::loads("v = { blue = { country = { { id = 2, plane = { group = {" + planes + "} } } } } }")->find("v"));
  return session;
}

json call_text(wendral::App& app, const std::string& tool, json arguments, std::size_t& size) {
  const json call = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                     {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
  const std::string text = app.server->handle_text(call.dump());
  size = text.size();
  return json::parse(text)["result"];
}

}  // namespace

// Notes past the bound are cut as the errors and warnings are, after them, and counted with them: validate answers
// whatever the mission holds.
TEST(Validate, AReplyPastTheBoundCutsTheNotesAfterTheErrorsAndWarnings) {
  wendral::App app = wendral::build_server(false);
  wendral::Session& session = with_entries_of_no_unit(app, 20000, 0);
  const json whole = wendral::validate_session(session, wendral::tools::report::shared_checks());
  ASSERT_EQ(whole["notes"].size(), 20000u);
  std::size_t size = 0;
  const json result = call_text(app, "validate", {{"session_id", session.session_id}}, size);
  EXPECT_LE(size, mcp::kMaxReplyBytes);
  ASSERT_EQ(result.value("isError", false), false) << result.dump().substr(0, 500);
  const json& shown = result["structuredContent"];
  EXPECT_EQ(shown["ok"], true);
  const std::size_t notes = shown["notes"].size();
  EXPECT_GT(notes, 1000u);
  EXPECT_LT(notes, 20000u);
  for (std::size_t i = 0; i < notes; ++i) ASSERT_EQ(shown["notes"][i], whole["notes"][i]) << i;
  const std::size_t warnings = whole["warnings"].size(), errors = whole["errors"].size();
  EXPECT_EQ(shown["warnings"], whole["warnings"]);
  EXPECT_EQ(shown["truncated"]["count"], errors + warnings + 20000);
  EXPECT_EQ(shown["truncated"]["returned"], errors + warnings + notes);
  EXPECT_EQ(shown["truncated"]["note"],
            "validate lists " + std::to_string(errors) + " errors, " + std::to_string(warnings) +
                " warnings, 20000 notes and 0 farp_services, and only the first " + std::to_string(errors) +
                " errors, " + std::to_string(warnings) + " warnings, " + std::to_string(notes) +
                " notes and 0 farp_services fit in the 4 MiB a reply may hold. It takes no filter, so the rest cannot "
                "be listed by it.");
}

// mission_report's full form cuts every list it answers, the issues first: no one list past the bound alone makes it
// refuse.
TEST(Validate, AReportPastTheBoundCutsEachOfItsLists) {
  wendral::App app = wendral::build_server(false);
  wendral::Session& session = with_entries_of_no_unit(app, 20000, 30000);
  std::size_t size = 0;
  const json result = call_text(app, "mission_report", {{"session_id", session.session_id}, {"detail", "full"}}, size);
  EXPECT_LE(size, mcp::kMaxReplyBytes);
  ASSERT_EQ(result.value("isError", false), false) << result.dump().substr(0, 500);
  const json& shown = result["structuredContent"];
  std::vector<std::string> keys;
  for (auto it = shown.begin(); it != shown.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"verdict", "theater", "detail", "issues", "stats", "triggers", "groups",
                                            "goals", "truncated"}));
  const std::size_t issues = shown["issues"].size(), groups = shown["groups"].size();
  // The issues come first: no group is shown before every issue is.
  EXPECT_GT(issues, 1000u);
  EXPECT_EQ(groups, 0u);
  EXPECT_EQ(shown["stats"]["group_count"], 30000);
  EXPECT_GT(shown["truncated"]["count"].get<std::size_t>(), 50000u);
  EXPECT_EQ(shown["truncated"]["returned"], issues);
  EXPECT_EQ(shown["truncated"]["note"].get<std::string>().rfind("mission_report lists ", 0), 0u);
  // The summary form holds no group list: its issues alone are cut.
  const json summary = call_text(app, "mission_report", {{"session_id", session.session_id}}, size);
  EXPECT_LE(size, mcp::kMaxReplyBytes);
  ASSERT_EQ(summary.value("isError", false), false);
  EXPECT_FALSE(summary["structuredContent"].contains("groups"));
  EXPECT_LT(summary["structuredContent"]["issues"].size(), 20000u);
}

namespace {

// The notes of validate on a new Caucasus mission whose warehouses member is the given Lua table text, but those of
// entries of no unit.
std::vector<std::string> loop_notes(const std::string& member) {
  wendral::App app = wendral::build_server(false);
  wendral::Session& session = app.pool->new_mission("Caucasus");
  session.mission->warehouses = kestrix::loads("w = " + member)->find("w")->table()->clone();
  std::vector<std::string> out;
  const json result = wendral::validate_session(session, wendral::tools::report::shared_checks());
  for (const json& n : result["notes"])
    if (n.get<std::string>().find("one of no unit") == std::string::npos) out.push_back(n);
  return out;
}

// A unit warehouse entry supplied by the given places ("warehouses" or "airports", id).
std::string supplied(int id, const std::vector<std::pair<const char*, int>>& by) {
  std::string links;
  for (const auto& [type, of] : by) links += "{ Id = " + std::to_string(of) + ", type = '" + type + "' },";
  return "[" + std::to_string(id) + "] = { coalition = 'blue', suppliers = {" + links + "} },";
}

}  // namespace

// A loop of supplier links of any length is noted once, its warehouses named in the member's order; a chain that
// ends is not.
TEST(Validate, ALoopOfSuppliersIsNotedOnce) {
  std::string hundred;
  for (int i = 1; i <= 100; ++i) hundred += supplied(i, {{"warehouses", i % 100 + 1}});
  const std::string tail = " It is kept as the file holds it; remove_warehouse_supplier takes a link of it out.";
  struct Case {
    const char* what;
    std::string member;
    std::vector<std::string> notes;
  } cases[] = {
      {"a chain", "{ warehouses = {" + supplied(1, {{"warehouses", 2}}) + supplied(2, {{"warehouses", 3}}) +
                      supplied(3, {}) + "}, airports = {} }",
       {}},
      {"two that supply each other", "{ warehouses = {" + supplied(1, {{"warehouses", 2}}) +
                                         supplied(2, {{"warehouses", 1}}) + "}, airports = {} }",
       {"2 warehouses supply each other in a loop, the suppliers of each leading back to it: unit_id 1 ('unit_1') and "
        "unit_id 2 ('unit_2')." + tail}},
      {"a closed loop of 100", "{ warehouses = {" + hundred + "}, airports = {} }",
       {"100 warehouses supply each other in a loop, the suppliers of each leading back to it: unit_id 1 ('unit_1'), "
        "unit_id 2 ('unit_2'), unit_id 3 ('unit_3'), unit_id 4 ('unit_4'), unit_id 5 ('unit_5') and 95 more." + tail}},
      {"one its own supplier", "{ warehouses = {" + supplied(5, {{"warehouses", 5}}) + "}, airports = {} }",
       {"The warehouse of unit_id 5 ('unit_5') is its own supplier. It is kept as the file holds it; "
        "remove_warehouse_supplier takes the link out."}},
      {"an airfield and a unit, and a loop apart",
       "{ warehouses = {" + supplied(7, {{"airports", 12}}) + supplied(8, {{"warehouses", 9}}) +
           supplied(9, {{"warehouses", 8}, {"airports", 12}}) +
           "}, airports = { [12] = { coalition = 'blue', suppliers = { { Id = 7, type = 'warehouses' } } } } }",
       {"2 warehouses supply each other in a loop, the suppliers of each leading back to it: airdrome_id 12 ('Anapa-Vityazevo') "
        "and unit_id 7 ('unit_7')." + tail,
        "2 warehouses supply each other in a loop, the suppliers of each leading back to it: unit_id 8 ('unit_8') and "
        "unit_id 9 ('unit_9')." + tail}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(loop_notes(c.member), c.notes);
  }
}
