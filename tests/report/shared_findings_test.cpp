// validate and mission_report agree on one file: each finding both make is named by both, the report as an issue
// of its check, validate with the same message among its errors or its warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "wendral/gamedata/ed_airfield_data.h"

namespace {

using namespace write_test;

// A Caucasus mission holding one of each fault both tools name: a landing at no airfield ('Lost', an F-16C), a
// B-52H landing on the carrier ('Buff'), a flight following its own group ('Self'), a frigate at Tbilisi, a tank
// 250 km past the map's northern edge, a visibility past set_weather's range, a KC-130 on the carrier's TACAN
// channel within radio horizon, a second KC-130 'Arco' on its TACAN channel and an E-3A 'Magic' on Arco's radio
// frequency, boom receivers beside drogue tankers only, a second vehicle group 'Twin' on the
// tank's group id, a flight 'Shadow' starting in the air on the point of 'Lost' and a frigate 'Moored' on the
// carrier's point; 'Twin' shares the tank's unit id too. A flight 'Ramp' parks two aircraft on one stand of the
// neutral Anapa and a third 3 m from one of them, 'Deck' two on one deck stand of the carrier, 'Hover' two
// helicopters on the single pad 'Pad', whose truck 'Supply' stands 300 m off; 'Radio' is a Client group on 1 MHz;
// 'Tight' is a vehicle group whose locked arrival its locked legs make unreachable, and most other routes lack an
// arrival-time lock. Its triggers hold one without conditions, one 'Gone' naming a group, a group to switch on and
// a sound that the mission lacks, and one 'Tail' ending its conditions with OR; its blue goal names a unit it
// lacks and its red goal holds an OR rule; one 'Ruin' was compiled with its scenery destruction's arguments reversed; its zone 'Drift' is attached to a unit it lacks, two zones share the
// name 'Twice' and two the id 3. Switzerland holds a group on the neutral side, the carrier's warehouse lists an
// aircraft no game ships, and 'Twin' holds a heading that is not finite.
std::string every_fault() {
  const auto& b = (*wendral::ed_airfield_data::theatre_data("Caucasus"))["bounds"];
  const double north = std::max(b[0].get<double>(), b[2].get<double>()) + 250000;
  auto wp = [](double x, double y, const std::string& extra = "") {
    return "{ x = " + std::to_string(x) + ", y = " + std::to_string(y) +
           ", alt = 3000, alt_type = 'BARO', speed = 200, ETA = 0, ETA_locked = false, speed_locked = true, " +
           (extra.empty() ? "type = 'Turning Point', action = 'Turning Point'" : extra) + " }, ";
  };
  auto group = [](int id, const char* name, const char* type, double x, double y, const std::string& points) {
    const std::string at = "x = " + std::to_string(x) + ", y = " + std::to_string(y);
    return "{ groupId = " + std::to_string(id) + ", name = '" + name + "', " + at + ", route = { points = { " +
           points + " } }, units = { { unitId = " + std::to_string(id * 10) + ", name = '" + name + "-1', type = '" +
           type + "', skill = 'High', " + at + ", alt = 3000, speed = 200, heading = 0 } } }, ";
  };
  const std::string beacon = "task = { id = 'ComboTask', params = { tasks = { { id = 'WrappedAction', number = 1, "
                             "auto = false, enabled = true, params = { action = { id = 'ActivateBeacon', params = { "
                             "type = 4, channel = 1, modeChannel = 'X', callsign = 'TKR', unitId = 100 } } } } } } }, "
                             "type = 'Turning Point', action = 'Turning Point'";
  const std::string follow_self = "task = { id = 'ComboTask', params = { tasks = { { id = 'Follow', number = 1, auto = "
                                  "false, enabled = true, params = { groupId = 3 } } } } }, type = 'Turning Point', "
                                  "action = 'Turning Point'";
  // A flight of `units` (Lua unit tables) whose waypoint 0 is `start`, with a second waypoint in the air.
  auto flight = [&](int id, const char* name, const std::string& start, const std::string& units,
                    const std::string& extra = "") {
    return "{ groupId = " + std::to_string(id) + ", name = '" + name + "', " + extra + "route = { points = { " + start +
           wp(-200000, 500000) + " } }, units = { " + units + " } }, ";
  };
  auto unit = [](int id, const char* name, const char* type, double x, double y, const std::string& extra = "") {
    return "{ unitId = " + std::to_string(id) + ", name = '" + name + "', type = '" + type + "', skill = 'High', x = " +
           std::to_string(x) + ", y = " + std::to_string(y) + ", alt = 0, heading = 0, " + extra + " }, ";
  };
  auto parked = [](double x, double y, const std::string& at) {
    return "{ x = " + std::to_string(x) + ", y = " + std::to_string(y) +
           ", alt = 0, alt_type = 'BARO', speed = 0, ETA = 0, ETA_locked = true, speed_locked = true, type = "
           "'TakeOffParking', action = 'From Parking Area', " + at + " }, ";
  };
  const std::string landing = "type = 'Land', action = 'Landing'";
  const std::string on_carrier = "type = 'Land', action = 'Landing', linkUnit = 100, helipadId = 100";
  return "{ { id = 2, name = 'USA', ship = { group = { " +
         group(10, "Carrier", "CVN_72", -50000, 0, wp(-50000, 0, beacon) + wp(-50000, 20000)) +
         group(11, "Stuck", "PERRY", -315671, 896629, wp(-315671, 896629)) +
         group(13, "Moored", "PERRY", -50000, 0, wp(-50000, 0)) +
         " } }, vehicle = { group = { " + group(12, "Astray", "M-1 Abrams", north, 0, wp(north, 0)) +
         group(12, "Twin", "M-1 Abrams", 0, 0, wp(0, 0)) +
         group(14, "Supply", "M 818", -300300, 880000, wp(-300300, 880000)) +
         group(15, "Tight", "M-1 Abrams", -310000, 890000,
               "{ x = -310000, y = 890000, ETA = 0, ETA_locked = true, speed_locked = true, speed = 10 }, "
               "{ x = -303500, y = 890000, ETA = 650, ETA_locked = false, speed_locked = true, speed = 10 }, "
               "{ x = -303400, y = 890000, ETA = 660, ETA_locked = false, speed_locked = false, speed = 10 }, "
               "{ x = -303300, y = 890000, ETA = 600, ETA_locked = true, speed_locked = true, speed = 10 }, ") +
         " } }, plane = { group = { " + group(1, "Lost", "F-16C_50", -60000, 0, wp(-60000, 0) + wp(-70000, 0, landing)) +
         group(2, "Buff", "B-52H", -80000, 0, wp(-80000, 0) + wp(-50000, 0, on_carrier)) +
         group(3, "Self", "F-16C_50", -90000, 0, wp(-90000, 0, follow_self) + wp(-95000, 0)) +
         group(5, "Shadow", "F-16C_50", -60000, 0, wp(-60000, 0) + wp(-65000, 0)) +
         group(4, "Texaco", "KC130", -50000, 100000, wp(-50000, 100000, beacon) + wp(-50000, 110000)) +
         flight(16, "Arco", wp(-50000, 150000, beacon), unit(160, "Arco-1", "KC130", -50000, 150000), "frequency = 251, ") +
         flight(17, "Magic", wp(-50000, 200000), unit(170, "Magic-1", "E-3A", -50000, 200000), "frequency = 251, ") +
         flight(6, "Ramp", parked(0, 0, "airdromeId = 12"),
                unit(60, "Ramp-1", "F-16C_50", 0, 0, "parking = 5") + unit(61, "Ramp-2", "F-16C_50", 200, 0, "parking = 5") +
                    unit(62, "Ramp-3", "F-16C_50", 3, 0, "parking = 6")) +
         flight(7, "Radio", wp(-100000, 50000),
                "{ unitId = 70, name = 'Radio-1', type = 'F-16C_50', skill = 'Client', x = -100000, y = 50000, alt = "
                "3000, heading = 0 }, ",
                "frequency = 1, ") +
         flight(8, "Deck", parked(-50000, 0, "linkUnit = 100, helipadId = 100"),
                unit(80, "Deck-1", "FA-18C_hornet", -50000, 0, "parking = 1") +
                    unit(81, "Deck-2", "FA-18C_hornet", -50000, 0, "parking_id = '1'")) +
         " } }, helicopter = { group = { " +
         flight(9, "Hover", parked(-300000, 880000, "linkUnit = 90, helipadId = 90"),
                unit(91, "Hover-1", "UH-1H", -300000, 880000) + unit(92, "Hover-2", "UH-1H", -300000, 880000)) +
         " } }, static = { group = { { groupId = 20, name = 'Pad', units = { " +
         unit(90, "Pad-1", "SINGLE_HELIPAD", -300000, 880000, "category = 'Heliports'") + " } }, } } } }";
}

// No install and an empty terrain store, for as long as it lives.
struct NoInstall {
  NoInstall() {
    env.set("DCS_INSTALL_PATH", install.str());
    env.set("WENDRAL_DATA_DIR", store.str());
  }
  dcs_test::ScopedEnv env;
  dcs_test::TempDir install, store;
};

TEST(SharedFindings, ValidateAndTheReportNameEachFindingOfOneFileAlike) {
  const NoInstall none;
  Server s;
  wendral::Session& session = s.pool().new_mission("Caucasus");
  kestrix::TableRef countries = kestrix::loads("c = " + every_fault());
  session.mission->mission->find("coalition")->table()->find("blue")->table()->set("country", *countries->find("c"));
  kestrix::TableRef weather = kestrix::loads("w = { distance = 900000 }");
  session.mission->mission->find("weather")->table()->set("visibility", *weather->find("w"));
  kestrix::TableRef triggers = kestrix::loads(
      "t = { { predicate = 'triggerOnce', comment = 'Loose', rules = {}, actions = { { predicate = 'a_set_flag', "
      "flag = 1 } } }, { predicate = 'triggerOnce', comment = 'Gone', rules = { { predicate = 'c_group_dead', group = "
      "404 } }, actions = { { predicate = 'a_group_on', group = 405 }, { predicate = 'a_out_sound', file = "
      "'ResKey_Missing' } } } } "
      "g = { { side = 'BLUE', score = 10, rules = { { predicate = 'c_unit_dead', unit = 406 } } }, { side = 'RED', "
      "score = 10, rules = { { predicate = 'c_flag_is_true', flag = 1 }, { predicate = 'or' }, { predicate = "
      "'c_flag_is_true', flag = 2 } } } } "
      "z = { { zoneId = 1, name = 'Drift', x = 0, y = 0, radius = 100, linkUnit = 407 }, { zoneId = 2, name = 'Twice', "
      "x = 0, y = 0, radius = 100 }, { zoneId = 3, name = 'Twice', x = 0, y = 0, radius = 100 }, { zoneId = 3, name = "
      "'Third', x = 0, y = 0, radius = 100 } } "
      "n = { { id = 7, name = 'Switzerland', vehicle = { group = { { groupId = 30, name = 'Neutral', units = { { unitId "
      "= 300, name = 'Neutral-1', type = 'M 818', x = -300000, y = 881000 } } } } } } } "
      "tail = { predicate = 'triggerOnce', comment = 'Tail', rules = { { predicate = 'c_flag_is_true', flag = 1 }, { "
      "predicate = 'or' } }, actions = { { predicate = 'a_set_flag', flag = 2 } } } "
      "ruin = { predicate = 'triggerOnce', comment = 'Ruin', rules = { { predicate = 'c_flag_is_true', flag = 1 } }, "
      "actions = { { predicate = 'a_scenery_destruction_zone', zone = 2, destruction_level = 100 } } } "
      "w = { aircrafts = { planes = { Nope = { initialAmount = 1 } } } }");
  triggers->find("t")->table()->set(std::int64_t{3}, *triggers->find("tail"));
  // Its file compiled the destruction with its two arguments the wrong way round.
  triggers->find("ruin")->table()->meta().data["file_actions"] = "a_scenery_destruction_zone(100, 2)";
  triggers->find("t")->table()->set(std::int64_t{4}, *triggers->find("ruin"));
  session.mission->mission->set("trigrules", *triggers->find("t"));
  session.mission->mission->find("coalition")->table()->find("neutrals")->table()->set("country", *triggers->find("n"));
  session.mission->warehouses->find("warehouses")->table()->set(std::int64_t{100}, *triggers->find("w"));
  kestrix::Table& twin = *kestrix::child_table(
      kestrix::child_table(session.mission->mission.get(), "coalition"), "blue")->find("country")->table()->find(
      std::int64_t{1})->table()->find("vehicle")->table()->find("group")->table()->find(std::int64_t{2})->table()->find(
      "units")->table()->find(std::int64_t{1})->table();
  twin.set("psi", kestrix::Value(std::numeric_limits<double>::infinity()));
  session.mission->mission->set("goals", *triggers->find("g"));
  session.mission->mission->find("triggers")->table()->set("zones", *triggers->find("z"));
  const Call report = s.call("mission_report", {{"mission_id", session.session_id}});
  const Call validate = s.call("validate", {{"mission_id", session.session_id}});
  ASSERT_FALSE(report.refused) << report.text;
  ASSERT_FALSE(validate.refused) << validate.text;
  struct Case {
    const char* check;
    const char* in;  // validate's list that names it
    const char* about = nullptr;  // a text each sentence of either tool on this finding holds, where validate
                                  // made the finding apart: validate names it by the report's sentences alone
    const char* own = nullptr;    // a text each of validate's own sentences on this finding holds, where validate
                                  // writes the finding in its own words: one sentence per record of the report that
                                  // holds `about`
    // A row whose `in` is null is a note of the report that validate leaves out; `about` then picks the report's
    // records of the row among those of its check. The report's severity is the row's: an error where validate
    // names it among its errors, a warning among its warnings, else info.
  } cases[] = {
      {"route_missing_airdrome", "errors"}, {"deck_kind_mismatch", "warnings"},
      {"follow_tasks", "warnings"},         {"terrain_ship_on_land", "warnings"},
      {"off_map", "warnings"},              {"typed_range", "warnings"},
      {"beacon_channel_shared", "warnings"}, {"refuel_type_mismatch", "warnings"},
      {"tanker_comms_collision", "warnings", "Assign each a distinct TACAN channel"},
      {"tanker_comms_collision", nullptr, "share the same primary radio frequency"},
      {"duplicate_group_id", "errors", "Duplicate group id"},
      {"trigger_no_conditions", "warnings", "has no conditions"},
      {"shared_air_point", "warnings", "start in the air"},
      {"shared_ship_point", "warnings", "spawns the two ships"},
      {"trigger_condition_ref", "errors", "'c_group_dead'", "(c_group_dead) names group 404, which is not in the mission"},
      {"trigger_action_ref", "errors", "'a_group_on'", "(a_group_on) names group 405, which is not in the mission"},
      {"trigger_resource_ref", "errors", "'a_out_sound'", "(a_out_sound) names resource 'ResKey_Missing', which is not in"},
      {"goal_condition_ref", "errors", "'c_unit_dead'", "(c_unit_dead) names unit 406, which is not in the mission"},
      {"trigger_action_ref", "errors", "compiled with its arguments reversed", "compiled with its arguments reversed"},
      {"dangling_reference", "warnings", "is attached to unit 407"},
      {"duplicate_unit_id", "errors", "Duplicate unit id"},
      {"non_finite_number", "errors", "not finite"},
      {"shared_parking_stand", "errors", "Parking stand"},
      {"parked_too_close", "warnings", "are parked 3.0 m apart"},
      {"shared_deck_stand", "errors", "Deck stand"},
      {"farp_pads_overbooked", "errors", "parked on it and has 1 pad"},
      {"client_frequency_invalid", "errors", "outside the bands"},
      {"trigger_trailing_or", "warnings", "ends its conditions with OR"},
      {"goal_or_rule", "warnings", "holds an OR rule"},
      {"zone_name_shared", "warnings", "share the name"},
      {"duplicate_zone_id", "errors", "Duplicate zone id"},
      {"farp_service_out_of_range", "warnings", "within reach"},
      {"warehouse_entry_unloaded", "warnings", "with no wsType"},
      {"neutral_country_groups", "warnings", "neutral countries cannot own units"},
      {"neutral_airfield_start", "warnings", "flight starts there"},
      {"wp_lock_invalid", "errors", "no ETA-locked waypoint"},
      {"wp_anchor_unreachable", "errors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    std::vector<std::string> reported;
    const std::string severity = !c.in ? "info" : std::string(c.in) == "errors" ? "error" : "warning";
    for (const json& i : report.reply["issues"])
      if (i["check"] == c.check && (!c.about || i["message"].get<std::string>().find(c.about) != std::string::npos)) {
        reported.push_back(i["message"]);
        EXPECT_EQ(i["severity"], severity) << i.dump();
      }
    EXPECT_FALSE(reported.empty()) << report.reply["issues"].dump(1);
    if (!c.in) {
      for (const char* list : {"errors", "warnings"})
        for (const std::string& m : validate.reply[list].get<std::vector<std::string>>())
          EXPECT_EQ(m.find(c.about), std::string::npos) << m;
      continue;
    }
    const std::vector<std::string> named = validate.reply[c.in];
    if (c.own) {
      const auto own = std::count_if(named.begin(), named.end(),
                                     [&](const std::string& m) { return m.find(c.own) != std::string::npos; });
      EXPECT_EQ(static_cast<std::size_t>(own), reported.size()) << validate.reply.dump(1);
      continue;
    }
    for (const std::string& m : reported)
      EXPECT_NE(std::find(named.begin(), named.end(), m), named.end()) << m << "\n" << validate.reply.dump(1);
    if (!c.about) continue;
    std::vector<std::string> about;
    for (const char* list : {"errors", "warnings"})
      for (const std::string& m : validate.reply[list].get<std::vector<std::string>>())
        if (m.find(c.about) != std::string::npos) about.push_back(m);
    EXPECT_EQ(about, reported) << validate.reply.dump(1);
  }
  EXPECT_FALSE(validate.reply["ok"].get<bool>());
}

// A comment past the 1,000 characters the tools take is named once by each tool, a goal's as a trigger's.
TEST(SharedFindings, ACommentPastTheToolsLimitIsNamedOnce) {
  const NoInstall none;
  Server s;
  wendral::Session& session = s.pool().new_mission("Caucasus");
  const std::string comment(1001, 'c');
  const kestrix::TableRef rules = kestrix::loads(
      "g = { { side = 'BLUE', score = 10, comment = '" + comment + "', rules = { { predicate = 'c_flag_is_true', flag "
      "= 1 } } } } t = { { predicate = 'triggerOnce', comment = '" + comment + "', rules = { { predicate = "
      "'c_flag_is_true', flag = 1 } }, actions = { { predicate = 'a_set_flag', flag = 2 } } } }");
  session.mission->mission->set("goals", *rules->find("g"));
  session.mission->mission->set("trigrules", *rules->find("t"));
  const Call report = s.call("mission_report", {{"mission_id", session.session_id}});
  const Call validate = s.call("validate", {{"mission_id", session.session_id}});
  ASSERT_FALSE(report.refused) << report.text;
  ASSERT_FALSE(validate.refused) << validate.text;
  const auto naming = [](const json& messages, const char* owner) {
    return std::count_if(messages.begin(), messages.end(), [owner](const json& m) {
      const std::string text = m.is_object() ? m["message"].get<std::string>() : m.get<std::string>();
      return text.find("1001") != std::string::npos && text.find(owner) != std::string::npos;
    });
  };
  for (const char* owner : {"goal", "trigger"}) {
    SCOPED_TRACE(owner);
    EXPECT_EQ(naming(validate.reply["warnings"], owner), 1) << validate.reply["warnings"].dump(1);
    EXPECT_EQ(naming(report.reply["issues"], owner), 1) << report.reply["issues"].dump(1);
  }
}

// The editor-saved missions of the shared fixtures.
fs::path editor_files() { return fs::path(WENDRAL_SHARED_FIXTURES) / "miz"; }

// Opens each editor-saved mission in `s` and gives `each` its mission id, under the file's name; how many there were.
std::size_t each_editor_file(Server& s, const std::function<void(const std::string&)>& each) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(editor_files())) {
    if (entry.path().extension() != ".miz") continue;
    SCOPED_TRACE(entry.path().filename().string());
    each(s.pool().open(entry.path().string()).session_id);
    ++files;
  }
  return files;
}

// Each flight of the editor's own files takes off and lands at an airfield, ship or pad, so the route errors validate
// now shares with the report name none of them.
TEST(SharedFindings, NoFlightOfTheEditorsFilesLandsAtNoAirfield) {
  if (!fs::is_directory(editor_files())) GTEST_SKIP() << "no shared fixtures at " << editor_files();
  Server s;
  const std::size_t files = each_editor_file(s, [&](const std::string& id) {
    const Call report = s.call("mission_report", {{"mission_id", id}});
    ASSERT_FALSE(report.refused) << report.text;
    for (const json& i : report.reply["issues"])
      EXPECT_FALSE(i["check"].get<std::string>().rfind("route_", 0) == 0 && i["severity"] == "error") << i.dump();
  });
  EXPECT_GT(files, 0u);
}

}  // namespace

namespace {

// On every editor-saved file validate is ok exactly where mission_report holds no error, and each of validate's
// warnings is a finding of the report with the same message.
TEST(SharedFindings, ValidateIsOkOnAnEditorFileExactlyWhereTheReportHoldsNoError) {
  if (!fs::is_directory(editor_files())) GTEST_SKIP() << "no shared fixtures at " << editor_files();
  Server s;
  const std::size_t files = each_editor_file(s, [&](const std::string& id) {
    const Call report = s.call("mission_report", {{"mission_id", id}});
    const Call validate = s.call("validate", {{"mission_id", id}});
    ASSERT_FALSE(report.refused) << report.text;
    ASSERT_FALSE(validate.refused) << validate.text;
    std::vector<std::string> errors, messages;
    for (const json& i : report.reply["issues"]) {
      messages.push_back(i["message"]);
      if (i["severity"] == "error") errors.push_back(i["message"]);
    }
    EXPECT_EQ(validate.reply["ok"].get<bool>(), errors.empty())
        << "validate: " << validate.reply["errors"].dump(1) << "\nreport: " << json(errors).dump(1);
    for (const std::string& w : validate.reply["warnings"].get<std::vector<std::string>>())
      EXPECT_NE(std::find(messages.begin(), messages.end(), w), messages.end()) << w;
  });
  EXPECT_GT(files, 0u);
}

}  // namespace

namespace {

// A cargo condition's cargo given as one of the three side wildcards stands for any cargo of that side and names no
// unit: neither validate nor mission_report names it as a unit the mission lacks.
TEST(SharedFindings, ACargoSideWildcardNamesNoUnit) {
  const NoInstall none;
  for (const char* wildcard : {"ANY_RED", "ANY_BLUE", "ANY_NEUTRAL"}) {
    SCOPED_TRACE(wildcard);
    Server s;
    wendral::Session& session = s.pool().new_mission("Caucasus");
    kestrix::TableRef t = kestrix::loads(
        std::string("t = { { predicate = 'triggerOnce', comment = 'Hook', rules = { { predicate = "
                    "'c_cargo_unhooked_in_zone', cargo = '") + wildcard +
        "', zone = 1 } }, actions = { { predicate = 'a_set_flag', flag = 1 } } } } "
        "z = { { zoneId = 1, name = 'Drop', x = 0, y = 0, radius = 100 } }");
    session.mission->mission->set("trigrules", *t->find("t"));
    session.mission->mission->find("triggers")->table()->set("zones", *t->find("z"));
    const Call report = s.call("mission_report", {{"mission_id", session.session_id}});
    const Call validate = s.call("validate", {{"mission_id", session.session_id}});
    ASSERT_FALSE(report.refused) << report.text;
    ASSERT_FALSE(validate.refused) << validate.text;
    for (const json& i : report.reply["issues"])
      EXPECT_EQ(i["message"].get<std::string>().find(wildcard), std::string::npos) << i.dump();
    for (const char* list : {"errors", "warnings"})
      for (const std::string& m : validate.reply[list].get<std::vector<std::string>>())
        EXPECT_EQ(m.find(wildcard), std::string::npos) << m;
  }
}

}  // namespace
