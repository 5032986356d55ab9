// Tests of set_raw_lua held to the typed tools' rules for the fields they write, and of validate naming a value a
// file holds past them: each refusal leaves the whole mission as it was.
#include <gtest/gtest.h>

#include "../support/test_env.h"
#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "support.h"
#include "wendral/tools/raw/raw.h"

namespace {

using namespace read_test;

// A small mission with a weather table, enforced options, ground control roles and one goal.
struct TypedFixture {
  Server server;
  // The tests keep this pointer beside the session id, so they can put values straight into the
  // mission's table as if a file had held them, then call tools on the same mission through the
  // id.
  std::shared_ptr<kestrix::Mission> mission = small_mission();
  std::string id;
  test_support::ScopedEnv env;
  // With `conditions`, the installed editor's conditions (for the fields of a goal's rules) and a goal rule.
  explicit TypedFixture(bool conditions = false) {
    if (conditions) env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/trigger-install");
    // The source is set through a free function, not on the server or the session, so it outlives
    // this object unless the destructor clears it. The two names are the predicates used by the
    // rules in these tests: c_flag_is_true for the rule in place and c_unit_alive for a rule
    // missing its unit.
    wendral::tools::raw::set_condition_names_source(
        [] { return std::set<std::string>{"c_flag_is_true", "c_unit_alive"}; });
    mission->terrain = wendral::model_rules::resolve_terrain("Caucasus");  // the temperature's range is the map's
    add_group(*mission, "blue", "USA", "plane", 11, "Viper flight", {{11, -300000, 600000}});
    // Parsing gives a table of the assigned names, from which sections are picked by name. Several
    // keys are left out on purpose, such as the observer role, clouds.iprecptns, fog and fog2, so
    // tests that write those also cover a key the mission does not hold yet.
    auto vars = kestrix::loads(R"(
      weather = {clouds = {density = 3, thickness = 200, base = 300}, enable_fog = false,
                 halo = {preset = "off"}, visibility = {distance = 80000}, season = {temperature = 20},
                 wind = {atGround = {speed = 0, dir = 0}, at2000 = {speed = 0, dir = 0}, at8000 = {speed = 0, dir = 0}}}
      forcedOptions = {labels = 0, optionsView = "optview_all"}
      groundControl = {isPilotControlVehicles = false,
                       roles = {artillery_commander = {blue = 0, red = 0, neutrals = 0},
                                instructor = {blue = 1, red = 0, neutrals = 0}}}
      goals = {[1] = {side = "BLUE", score = 100, predicate = "score", comment = "win",
                      rules = {}}}
    )");
    // Replaces the empty rules with one complete rule, so goals[1].rules[1].flag starts as 1 and a
    // test can blank it or change it. The parser takes assignments, hence the throwaway name r,
    // which is looked up again at once.
    if (conditions)
      vars->find("goals")->table()->find(1)->table()->set("rules", *kestrix::loads(
          "r = {[1] = {predicate = 'c_flag_is_true', flag = 1}}")->find("r"));
    // The result of find is dereferenced unchecked, so a name in this list must also be assigned
    // in the Lua text above.
    for (const char* k : {"weather", "forcedOptions", "groundControl", "goals"}) mission->mission->set(k, *vars->find(k));
    id = server.add(mission);
    // Cleared once the setup is done, so that a true value seen later can only come from a call
    // the test itself makes.
    server.session(id).dirty = false;
  }
  ~TypedFixture() { wendral::tools::raw::set_condition_names_source(nullptr); }

  // Turns the whole mission table into JSON, so two snapshots compare by content. Taken before and
  // after a refused call, they show that no part of the mission moved, not just the field the call
  // named.
  json table() { return kestrix::as_json(Value(wendral::model_rules::mission_table(*mission))); }
  // For writes expected to go through: hands back the tool's reply, where the tests look for a
  // "warning" key. Its counterpart refuse sends the same arguments but expects the call to be
  // turned down and returns the refusal's text.
  json set(const std::string& path, json value) {
    return server.call("set_raw_lua", {{"session_id", id}, {"path", path}, {"value", std::move(value)}});
  }
  std::string refuse(const std::string& path, json value) {
    return server.refusal("set_raw_lua", {{"session_id", id}, {"path", path}, {"value", std::move(value)}});
  }
  // Runs validate afresh on the current table, so a test must make its direct changes before it
  // calls this.
  json warnings() { return server.call("validate", {{"session_id", id}})["warnings"]; }
};

// Matches a whole warning, word for word. Use it where the full sentence is known, and names()
// where only the path matters.
bool holds(const json& list, const std::string& text) {
  return std::find(list.begin(), list.end(), json(text)) != list.end();
}

// Whether any warning names the path.
bool names(const json& warnings, const std::string& path) {
  // The space added to the path ends it, so "goals[1]" does not match a warning about
  // "goals[1].extra". It also means a warning that puts a colon after the path, as the
  // forcedOptions ones do, is not found here; those are checked by their text instead.
  return std::any_of(warnings.begin(), warnings.end(), [&](const json& w) {
    return w.is_string() && w.get<std::string>().rfind(path + " ", 0) == 0;
  });
}

// Each wind level's speed is held to the speed's range and its direction to the direction's, each level alike; a
// direction the editor writes a hair off a whole degree is its own.
TEST(SetRawLua, EachWindLevelsSpeedAndDirectionAreHeldToTheirOwnRanges) {
  TypedFixture f;
  // The direction cases bracket the tolerance. 358.99996309649998 is about 0.00004 short of 359
  // and is written, while 358.9998 is 0.0002 short and is refused as not whole. For speed there is
  // no such rule: 12.5 is written, and only the ends 0 and 50 bound it.
  struct Case {
    std::string field;  // "speed" or "dir"
    json value;
    std::string refusal;  // after the path; empty: written
  } cases[] = {
      {"speed", 51, " must be from 0 to 50 m/s, the Mission Editor's range for it, not 51. Nothing was changed."},
      {"speed", 300, " must be from 0 to 50 m/s, the Mission Editor's range for it, not 300. Nothing was changed."},
      {"speed", 50, ""},
      {"speed", 12.5, ""},
      {"dir", 361, " must be from 0 to 360 degrees, the Mission Editor's range for it, not 361. Nothing was changed."},
      {"dir", 358.5, " must be a whole number, not 358.5. Nothing was changed."},
      {"dir", 358.9998, " must be a whole number, not 358.9998. Nothing was changed."},
      {"dir", -1, " must be from 0 to 360 degrees, the Mission Editor's range for it, not -1. Nothing was changed."},
      {"dir", 360, ""},
      {"dir", 358.99996309649998, ""},
      {"dir", 247.99997450677, ""},
      {"dir", 0.00003, ""},
  };
  // Runs the twelve cases at all three levels, 36 in total, on one mission. A rule tied to a
  // single level's path would fail at the other two.
  for (const char* level : {"atGround", "at2000", "at8000"})
    for (const Case& c : cases) {
      const std::string path = std::string("weather.wind.") + level + "." + c.field;
      SCOPED_TRACE(path + " " + c.value.dump());
      // Taken anew for each case, because the accepted writes before it have already changed the
      // mission.
      const json before = f.table();
      if (c.refusal.empty()) {
        EXPECT_FALSE(f.set(path, c.value).contains("warning"));
        // Reads the value back to show it was stored as given: 358.99996309649998 must not come
        // back rounded to 359.
        EXPECT_EQ(f.server.call("get_raw_lua", {{"session_id", f.id}, {"path", path}}), c.value);
        continue;
      }
      // An earlier accepted write may have marked the session as changed. Clearing the mark here
      // makes the check after the refusal speak for this call alone.
      f.server.session(f.id).dirty = false;
      EXPECT_EQ(f.refuse(path, c.value), path + c.refusal);
      EXPECT_EQ(f.table(), before);
      EXPECT_FALSE(f.server.session(f.id).dirty);
    }
}

// validate names a direction a file holds further off a whole degree than the editor writes, or outside 0-360,
// and says nothing of the editor's own.
TEST(Validate, NamesAWindDirectionOffAWholeDegreeOrOutsideItsRange) {
  // The tolerance also applies at the ends of the range: 360.00002 is past 360 by a hair and is
  // not named, while 361 and -0.5 are. 358.9 lies inside the range but a tenth off a whole degree,
  // so it is named.
  struct Case {
    json dir;
    bool named;
  } cases[] = {{358.99996309649998, false}, {147.99998478629999, false}, {360, false}, {0, false},
               {358.9, true},               {361, true},                 {-0.5, true}, {360.00002, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir.dump());
    // A new mission for each case, so the direction under test is the only value changed from the
    // fixture's own.
    TypedFixture f;
    kestrix::Table& wind = *f.mission->mission->find("weather")->table()->find("wind")->table();
    // Set directly on the table, because set_raw_lua would refuse several of these values. This
    // stands for a file that already holds them.
    wind.find("at2000")->table()->set("dir", kestrix::value_of_json(c.dir));
    EXPECT_EQ(names(f.warnings(), "weather.wind.at2000.dir"), c.named) << f.warnings().dump(1);
  }
}


// A raw write is held to the typed tools' rules for the same field, in their sentences: the mission options as
// set_mission_options stores them, the weather's cloud preset and its temperature within the range set_weather
// clamps to, the ground control roles' counts, the keys a goal holds and its rules' fields as add_goal writes them.
TEST(SetRawLua, AWriteIsHeldToTheTypedToolsRules) {
  // The conditions are needed here for the goals[1].rules cases: without them the goal has no rule
  // whose flag could be blanked, and the environment does not point at the test install.
  TypedFixture f(true);
  const std::string end = " Nothing was changed.";
  struct Case {
    std::string path;
    json value;
    std::string refusal;  // the whole refusal, or its beginning when it ends with "..."
  } cases[] = {
      {"forcedOptions.labels", 99, "forcedOptions.labels: labels is one of 'FULL', 'ABBREVIATED', 'SYMBOL ONLY', 'DOT "
                                   "NEUTRAL', 'NO LABELS'. 99 is not one of them." + end},
      {"forcedOptions.civTraffic", "LOW", "forcedOptions.civTraffic: set_mission_options stores 'LOW' as 'low', which "
                                          "the game reads; write that." + end},
      {"forcedOptions.civTraffic", "x", "forcedOptions.civTraffic: civ_traffic is one of 'OFF', 'LOW', 'MEDIUM', "
                                        "'HIGH'. 'x' is not one of them." + end},
      {"forcedOptions.birds", 1e308, "forcedOptions.birds: birds is a whole number from 0 to 1000. 1e+308 is not one." +
                                         end},
      {"forcedOptions.birds", 15, "forcedOptions.birds: birds is 0 to 1000 in steps of 10, as the Mission Editor's "
                                  "slider moves. 15 is not one of those." + end},
      {"weather.clouds.preset", "NoSuch", "weather.clouds.preset: 'NoSuch' is not one of DCS's cloud presets. The "
                                          "presets are: 'Preset1', 'Preset2',..."},
      {"weather.season.temperature", 1000, "weather.season.temperature must be from ..."},
      {"groundControl.roles.instructor.blue", -5, "groundControl.roles.instructor.blue must be a whole number of slots "
                                                  "from 0 to 100, not -5." + end},
      {"groundControl.roles.instructor.blue", 1e308, "groundControl.roles.instructor.blue must be a whole number of "
                                                     "slots from 0 to 100, not 1e+308." + end},
      {"groundControl.roles.observer", json{{"red", 1.5}}, "groundControl.roles.observer.red must be a whole number of "
                                                           "slots from 0 to 100, not 1.5." + end},
      {"groundControl.roles.artillery_commander.neutrals", -1, "groundControl.roles.artillery_commander.neutrals must "
                                                               "be a whole number of slots from 0 to 100, not -1." + end},
      {"goals[1].extra", std::string(1 << 20, 'x'), "goals[1].extra is no key a goal holds: a goal holds side, score, "
                                                    "predicate, comment, rules, as the goal tools and the Mission Editor "
                                                    "write them." + end},
      {"goals[1]", json{{"side", "BLUE"}, {"score", 10}, {"rules", json::array()}, {"note", 1}},
       "goals[1].note is no key a goal holds: a goal holds side, score, predicate, comment, rules, as the goal tools "
       "and the Mission Editor write them." + end},
      {"goals[1].rules[1]", json{{"predicate", "c_unit_alive"}}, "goals[1].rules[1] is a c_unit_alive rule without its "
                                                                 "unit, which add_goal refuses: give it one." + end},
      {"goals[1].rules[1].flag", "", "goals[1].rules[1] is a c_flag_is_true rule without its flag, which add_goal "
                                     "refuses: give it one." + end},
  };
  // One snapshot serves the whole loop, since no case in it is meant to write. A refusal that
  // changed something would show up at its own case and at the ones after it.
  const json before = f.table();
  for (const Case& c : cases) {
    // The trace is cut to 60 characters because one case sends a value of 1 MiB, which would
    // otherwise fill the output of a failure.
    SCOPED_TRACE(c.path + " " + c.value.dump().substr(0, 60));
    const std::string refusal = f.refuse(c.path, c.value);
    // A case ending in "..." drops those three characters and compares the rest as a beginning. So
    // the temperature case checks only "weather.season.temperature must be from ", leaving the
    // map's own limits out of the test, and the preset case need not spell out the whole list.
    if (c.refusal.ends_with("..."))
      EXPECT_EQ(refusal.rfind(c.refusal.substr(0, c.refusal.size() - 3), 0), 0u) << refusal;
    else
      EXPECT_EQ(refusal, c.refusal);
    // Not redundant with the comparison above: for the cases given only by their beginning, this
    // is what checks that the message closes by saying nothing was changed.
    EXPECT_TRUE(refusal.ends_with(end)) << refusal;
    EXPECT_EQ(f.table(), before);
    EXPECT_FALSE(f.server.session(f.id).dirty);
  }
  // What the typed tools write, and the shapes the editor's files hold, are written.
  const std::pair<std::string, json> written[] = {
      {"forcedOptions.labels", 2},          {"forcedOptions.labels", false},   {"forcedOptions.civTraffic", "low"},
      {"forcedOptions.birds", 20},          {"forcedOptions.immortal", true},  {"weather.clouds.preset", "Preset3"},
      {"weather.season.temperature", 30},   {"weather.season.temperature", 12.3},
      {"groundControl.roles.instructor.blue", 2}, {"groundControl.roles.observer", json{{"red", 1}, {"blue", 0}}},
      {"groundControl.roles.instructor.name", "GAME MASTER"},
      {"goals[1].comment", "won"},          {"goals[1].rules[1].flag", 5},     {"goals[1].rules[1].flag", "alpha"},
  };
  // These run after the refusals, so the single snapshot above stays valid. They build on one
  // another in the same mission: the flag goes from 1 to 5 and then to "alpha". Labels is accepted
  // both as a number and as false, a role may leave out a side, and a role's name is not held to
  // the rule for slot counts.
  for (const auto& [path, value] : written) {
    SCOPED_TRACE(path + " " + value.dump());
    EXPECT_FALSE(f.set(path, value).contains("warning"));
  }
}

// A zone of the triggers section, as the zone tools write one.
void add_zone(kestrix::Mission& m) {
  // Zone 1 sits at index 1 and starts with heading 0 and zoneId 1, both inside their limits, so a
  // test that breaks one field gets a message about that field only.
  auto zones = kestrix::loads(R"(zones = {[1] = {zoneId = 1, name = "Zone A", x = -281000, y = 641000, radius = 500,
      heading = 0, hidden = false, color = {[1] = 1, [2] = 1, [3] = 1, [4] = 0.15}, properties = {}, type = 0}})");
  // Wraps the zones in a new table that becomes the whole triggers section, replacing one the
  // mission already had. Call it before changing anything else under triggers.
  auto triggers = Table::make();
  triggers->set("zones", *zones->find("zones"));
  m.mission->set("triggers", Value(triggers));
}

// A raw write of a field no typed tool writes, or writes within a limit of its own, is held to that limit, else to the
// range the Mission Editor's own files and weather presets hold: the writes past them refused, whole mission kept, the
// ends of each range written.
TEST(SetRawLua, AWriteIsHeldToTheTypedToolsLimitsAndTheEditorsRanges) {
  TypedFixture f;
  add_zone(*f.mission);
  // The fixture's weather has no fog table, so one is put in for the fog.thickness and
  // fog.visibility cases to write into.
  f.mission->mission->find("weather")->table()->set(
      "fog", *kestrix::loads("f = {thickness = 0, visibility = 0}")->find("f"));
  const std::string end = " Nothing was changed.";
  // The range is passed with its unit, if it has one, so "0 to 10" and "0 to 2000 m" share the
  // sentence. The numbers are compared as text, which is why 1e308 is expected as "1e+308".
  const auto editors = [&](const std::string& range, const std::string& value) {
    return " must be from " + range + ", the range the Mission Editor's saved missions hold, not " + value + "." + end;
  };
  // The choices the editor writes as whole numbers.
  const auto precipitation = [&](const std::string& value) {
    // These fields take a choice, not a range, so a number between two choices is refused too: 2.5
    // lies within 0 to 4 but is not one of the five kinds.
    return " must be one of 0, 1, 2, 3 or 4, the precipitation kinds the Mission Editor writes, not " + value + "." + end;
  };
  const auto atmosphere = [&](const std::string& value) {
    return " must be one of 0 or 1, the atmosphere types the Mission Editor writes, not " + value + "." + end;
  };
  // The limit is one full turn either way, 2 pi being about 6.28319. So -7 is refused, while 6.28
  // and -3.0890095919789 are written although one is nearly a full turn and the other negative.
  const std::string turn = " must be a finite angle within one turn, from -6.28319 to 6.28319 radians as the file "
                           "stores it, not ";
  // Most limits are tested as a pair around the edge: a comment of 1001 characters is refused and
  // one of 1000 written, fog visibility 100001 refused and 100000 written. A limit that is off by
  // one fails one of the two.
  struct Case {
    std::string path;
    json value;
    std::string refusal;  // after the path; empty: written
  } cases[] = {
      {"goals[1].comment", std::string(1001, 'c'),
       ": A comment may hold at most 1000 characters, and this one holds 1001." + end},
      {"goals[1].comment", std::string(1000, 'c'), ""},
      {"weather.clouds.density", 11, editors("0 to 10", "11")},
      {"weather.clouds.density", -1, editors("0 to 10", "-1")},
      {"weather.clouds.density", 1e308, editors("0 to 10", "1e+308")},
      {"weather.clouds.density", 10, ""},
      {"weather.clouds.iprecptns", -1, precipitation("-1")},
      {"weather.clouds.iprecptns", 1e308, precipitation("1e+308")},
      {"weather.clouds.iprecptns", 2.5, precipitation("2.5")},
      {"weather.clouds.iprecptns", 4, ""},
      {"weather.atmosphere_type", -1, atmosphere("-1")},
      {"weather.atmosphere_type", 1e308, atmosphere("1e+308")},
      {"weather.atmosphere_type", 0.5, atmosphere("0.5")},
      {"weather.atmosphere_type", 1, ""},
      {"weather.type_weather", 1.5, " must be one of 0, 1 or 2, the weather types the Mission Editor writes, not 1.5." + end},
      {"weather.type_weather", 2, ""},
      {"weather.groundTurbulence", -1, editors("0 to 60", "-1")},
      {"weather.groundTurbulence", 1e308, editors("0 to 60", "1e+308")},
      {"weather.groundTurbulence", 60, ""},
      {"weather.clouds.thickness", 1e308, editors("0 to 2000 m", "1e+308")},
      {"weather.clouds.thickness", 2000, ""},
      {"weather.fog.thickness", 1e308, editors("0 to 1000 m", "1e+308")},
      {"weather.fog.thickness", 1000, ""},
      {"weather.fog.visibility", 100001,
       " must be from 0 to 100000 m, the Mission Editor's range for it, not 100001." + end},
      {"weather.fog.visibility", 100000, ""},
      {"triggers.zones[1].heading", 1e308, turn + "1e+308." + end},
      {"triggers.zones[1].heading", -7, turn + "-7." + end},
      {"triggers.zones[1].heading", 6.28, ""},
      {"triggers.zones[1].heading", -3.0890095919789, ""},
      {"triggers.zones[1].zoneId", -1, " must be a whole number of 1 or more, as the zone tools number zones, not -1." +
                                           end},
      {"triggers.zones[1].zoneId", 0, " must be a whole number of 1 or more, as the zone tools number zones, not 0." +
                                          end},
      {"triggers.zones[1].zoneId", 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.value.dump().substr(0, 40));
    // Must be inside the loop: the accepted cases change the mission, so a snapshot taken once
    // before it would no longer match.
    const json before = f.table();
    f.server.session(f.id).dirty = false;
    if (c.refusal.empty()) {
      EXPECT_FALSE(f.set(c.path, c.value).contains("warning"));
      EXPECT_EQ(f.server.call("get_raw_lua", {{"session_id", f.id}, {"path", c.path}}), c.value);
      continue;
    }
    // The tables hold only what follows the path, so the path is put in front here. This also
    // checks that the message names the field by the same path the caller gave.
    EXPECT_EQ(f.refuse(c.path, c.value), c.path + c.refusal);
    EXPECT_EQ(f.table(), before);
    EXPECT_FALSE(f.server.session(f.id).dirty);
  }
  // Each of the twelve ground control counts (four roles, three sides) is held to 0-100 slots (the files hold 0-8).
  for (const char* role : {"artillery_commander", "instructor", "observer", "forward_observer"})
    for (const char* side : {"red", "blue", "neutrals"}) {
      // The fixture has no observer or forward_observer role, so for those two the path leads
      // through a role table that is not there at first. The limit must hold then as well, and the
      // accepted write must still go in.
      const std::string path = std::string("groundControl.roles.") + role + "." + side;
      SCOPED_TRACE(path);
      const json before = f.table();
      EXPECT_EQ(f.refuse(path, 99999), path + " must be a whole number of slots from 0 to 100, not 99999." + end);
      EXPECT_EQ(f.table(), before);
      // Writes the top of the range on the path just refused, so each count is tested on both
      // sides of its limit. It comes after the comparison with the snapshot, which it would upset.
      EXPECT_FALSE(f.set(path, 100).contains("warning"));
    }
}

// validate names a value a file holds past those ranges, and the open keeps it as read.
TEST(Validate, NamesAValueAFileHoldsPastTheEditorsRanges) {
  TypedFixture f;
  add_zone(*f.mission);
  auto& m = *f.mission->mission;
  // The values go in directly, since set_raw_lua would turn them down. Density 11 and the 101
  // slots below are one past their limits of 10 and 100, while 2.5 and 0.5 lie between allowed
  // choices.
  m.find("weather")->table()->find("clouds")->table()->set("density", Value(11));
  m.find("weather")->table()->set("groundTurbulence", Value(1e308));
  m.find("weather")->table()->find("clouds")->table()->set("iprecptns", Value(2.5));
  m.find("weather")->table()->set("atmosphere_type", Value(0.5));
  m.find("triggers")->table()->find("zones")->table()->find(1)->table()->set("heading", Value(1e308));
  m.find("groundControl")->table()->find("roles")->table()->find("instructor")->table()->set("red", Value(101));
  // Asked for once, after all six values are in, so validate has to name them together and not
  // stop at the first it meets.
  const json warnings = f.warnings();
  for (const char* path : {"weather.clouds.density", "weather.groundTurbulence", "weather.clouds.iprecptns",
                           "weather.atmosphere_type", "triggers.zones[1].heading", "groundControl.roles.instructor.red"})
    EXPECT_TRUE(names(warnings, path)) << path << "\n" << warnings.dump(1);
  // The fixture's cloud thickness of 200 is within 0 to 2000, so it must stay unnamed even though
  // its neighbours in the same table are named.
  EXPECT_FALSE(names(warnings, "weather.clouds.thickness")) << warnings.dump(1);
}

// No value the editor's own files hold is past those ranges: validate names none of them on any shared file.
TEST(Validate, NamesNoValueOfTheEditorsFilesPastTheEditorsRanges) {
  const fs::path folder = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  // The folder may be absent where the tests run, and that skips the test instead of failing it.
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared fixtures at " << folder;
  Server s;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".miz") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const json warnings = s.call("validate", {{"session_id", s.open(entry.path())}})["warnings"];
    // These are bare beginnings without the space that names() adds, so "goals[" covers a goal at
    // any index and "weather.fog." both of its fields.
    for (const char* path : {"goals[", "weather.clouds.density", "weather.clouds.iprecptns", "weather.atmosphere_type",
                             "weather.groundTurbulence", "weather.clouds.thickness", "weather.fog.", "triggers.zones[",
                             "groundControl.roles."})
      for (const json& w : warnings)
        EXPECT_NE(w.get<std::string>().rfind(path, 0), 0u) << w;
    ++files;
  }
  // Without this, a folder that exists but holds no .miz file would pass with nothing checked.
  EXPECT_GT(files, 0u);
}

// validate names each such value a file holds, in the same words.
TEST(Validate, NamesAValueAFileHoldsPastTheTypedToolsRules) {
  TypedFixture f(true);
  auto& m = *f.mission->mission;
  m.find("forcedOptions")->table()->set("labels", Value(99));
  m.find("forcedOptions")->table()->set("civTraffic", Value("x"));
  m.find("weather")->table()->find("clouds")->table()->set("preset", Value("NoSuch"));
  m.find("weather")->table()->find("season")->table()->set("temperature", Value(1000));
  m.find("groundControl")->table()->find("roles")->table()->find("instructor")->table()->set("blue", Value(-5));
  m.find("groundControl")->table()->find("roles")->table()->find("instructor")->table()->set("name", Value("GAME MASTER"));
  kestrix::Table& goal = *m.find("goals")->table()->find(1)->table();
  goal.set("extra", Value(1));
  // Added as the second rule, beside the complete first one, so the warning has to point at
  // rules[2] and the first rule must not draw the blame.
  goal.find("rules")->table()->set(2, *kestrix::loads("r = {predicate = 'c_unit_alive'}")->find("r"));
  const json warnings = f.warnings();
  // The sentences are those of the raw write's refusals, but they end by saying who would not
  // write the value where a refusal says nothing was changed. They are matched whole, so rewording
  // a rule means changing it here and in the refusal cases.
  for (const char* message :
       {"forcedOptions.labels: labels is one of 'FULL', 'ABBREVIATED', 'SYMBOL ONLY', 'DOT NEUTRAL', 'NO LABELS'. 99 is "
        "not one of them: set_mission_options would not write it.",
        "forcedOptions.civTraffic: civ_traffic is one of 'OFF', 'LOW', 'MEDIUM', 'HIGH'. 'x' is not one of them: "
        "set_mission_options would not write it.",
        "groundControl.roles.instructor.blue must be a whole number of slots from 0 to 100, not -5: the Mission Editor "
        "would not write it.",
        "goals[1].extra is no key a goal holds: a goal holds side, score, predicate, comment, rules, as the goal tools "
        "and the Mission Editor write them: add_goal would not write it.",
        "goals[1].rules[2] is a c_unit_alive rule without its unit, which add_goal refuses: give it one: add_goal "
        "would not write it."})
    EXPECT_TRUE(holds(warnings, message)) << message << "\n" << warnings.dump(1);
  // Only the path is checked, because the sentence goes on to give a range that depends on the
  // map.
  EXPECT_TRUE(names(warnings, "weather.season.temperature")) << warnings.dump(1);
  EXPECT_FALSE(names(warnings, "groundControl.roles.instructor.name")) << warnings.dump(1);
  // This warning has a colon after the path, which names() does not match, and its text runs on
  // past the sentence, which holds() would not match. So its beginning is compared directly.
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const json& w) {
    return w.get<std::string>().rfind("weather.clouds.preset: 'NoSuch' is not one of DCS's cloud presets.", 0) == 0;
  })) << warnings.dump(1);
}

// The game reads fog from fog2 when it has a mode, else from the old switch: a fog written without fog2 keeps dust
// out as any other.
TEST(SetRawLua, AFogWrittenWithoutFog2KeepsDustOut) {
  TypedFixture f;
  f.mission->opened = true;
  f.mission->mission->set("version", Value(std::int64_t{23}));
  // The fixture's weather has enable_fog and no fog2, so from here on the old switch alone says
  // that there is fog.
  EXPECT_FALSE(f.set("weather.enable_fog", true).contains("warning"));
  f.server.session(f.id).dirty = false;
  const json before = f.table();
  // The refusal speaks of the two settings together, not of one field, so it does not begin with
  // the path as the range refusals do.
  EXPECT_EQ(f.refuse("weather.enable_dust", true), "Dust cannot be switched on while the mission has fog -- the "
                                                   "Mission Editor does not allow both. Nothing was changed.");
  EXPECT_EQ(f.table(), before);
  EXPECT_FALSE(f.server.session(f.id).dirty);
  // set_weather reads the fog so too.
  EXPECT_EQ(f.server.refusal("set_weather", {{"session_id", f.id}, {"dust", true}}).rfind(
                "Dust cannot be switched on while the mission has fog -- the Mission Editor does not allow both. Nothing "
                "was changed.", 0), 0u);
  EXPECT_EQ(f.table(), before);
  EXPECT_FALSE(f.server.session(f.id).dirty);
  // Put in directly because both tools have just refused it. The fog is still on from the first
  // write, so validate now meets the pair as a file could hold it.
  f.mission->mission->find("weather")->table()->set("enable_dust", Value(true));
  EXPECT_TRUE(holds(f.warnings(), "The weather has both fog and dust switched on -- the Mission Editor does not allow "
                                  "both."));
}

// A refusal of a raw path stays under 4 KiB: a path of megabytes is named by its start, and the keys or indexes of a
// table of thousands by their count and the nearest few.
TEST(RawPaths, ARefusalNamesALongPathByItsStartAndManyKeysByTheirCountAndTheNearest) {
  TypedFixture f;
  kestrix::Table& weather = *f.mission->mission->find("weather")->table();
  auto zones = Table::make();
  // push_back gives the zones the indexes 1 to 5000 in order, so each index equals the zone's
  // zoneId and [9999] is well past the end.
  for (int i = 1; i <= 5000; ++i) {
    auto zone = Table::make();
    zone->set("zoneId", Value(std::int64_t{i}));
    zone->set("name", Value("zone " + std::to_string(i)));
    zone->set("x", Value(0));
    zone->set("y", Value(0));
    zone->set("radius", Value(100));
    zones->push_back(Value(zone));
  }
  auto triggers = Table::make();
  triggers->set("zones", Value(zones));
  f.mission->mission->set("triggers", Value(triggers));
  auto many_keys = Table::make();
  // The names run from key_0 to key_4999, so key_12x is missing but has close neighbours such as
  // key_12 and key_120 for the refusal to offer.
  for (int i = 0; i < 5000; ++i) many_keys->set("key_" + std::to_string(i), Value(i));
  weather.set("many", Value(many_keys));
  // Taken after the zones and keys are in place. Neither a failed read nor a failed write may
  // change it, so one snapshot serves all the cases.
  const json before = f.table();
  // 3 << 20 is 3,145,728 characters, far above the 4096 allowed for a refusal, so a message that
  // repeated the path whole would fail the size check.
  const std::string long_path = "weather." + std::string(3 << 20, 'p');
  struct Case {
    std::string tool, path, start, end;
  } cases[] = {
      {"get_raw_lua", long_path, "get_raw_lua failed on path 'weather.ppppp", ""},
      {"set_raw_lua", long_path, "set_raw_lua did not write 'weather.ppppp", ""},
      {"get_raw_lua", "triggers.zones[9999]",
       "get_raw_lua failed on path 'triggers.zones[9999]': index [9999] not found in 1-indexed table (available "
       "integer keys: 5000 keys, the nearest of them [4996, 4997, 4998, 4999, 5000]) (failure at triggers.zones). "
       "Hint: valid index range is [1..5000].", ""},
      {"set_raw_lua", "triggers.zones[9999]",
       "set_raw_lua failed on path 'triggers.zones[9999]': index [9999] is not an entry of this list, whose entries "
       "are keyed 1 to 5000 (available integer keys: 5000 keys, the nearest of them [4996, 4997, 4998, 4999, 5000]) "
       "(failure at zones).", ""},
      {"get_raw_lua", "weather.many.key_12x",
       "get_raw_lua failed on path 'weather.many.key_12x': key 'key_12x' not found (available keys at this level: "
       "5000 keys, the nearest of them [\"'key_12'\", \"'key_102'\", \"'key_112'\", \"'key_120'\", \"'key_121'\"]) (failure at "
       "weather.many).", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.path.substr(0, 40));
    // Only set_raw_lua is given a value. The 1 is a plain number, so the refusal comes from the
    // path and not from what is being written.
    const std::string refusal = f.server.refusal(
        c.tool, c.tool == "get_raw_lua" ? json{{"session_id", f.id}, {"path", c.path}}
                                        : json{{"session_id", f.id}, {"path", c.path}, {"value", 1}});
    EXPECT_LT(refusal.size(), 4096u);
    // Only the beginning is compared, since the two long-path cases give just the first few
    // letters of the path. On failure the printed text is cut to 400 characters, in case the
    // refusal did turn out to be megabytes long.
    EXPECT_EQ(refusal.rfind(c.start, 0), 0u) << refusal.substr(0, 400);
    EXPECT_EQ(f.table(), before);
  }
}

}  // namespace
