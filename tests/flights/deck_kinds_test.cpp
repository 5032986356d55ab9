// Which ship decks a plane can use, as the game's unit data names their kinds: one table of deck starts and
// landings run through every tool that puts a plane on a ship, validate's reading of the same shapes, and the
// generated table's telling rows.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <set>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/gamedata/ed_deck_kinds_data.h"
#include "wendral/mission/groups/deck_kinds.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/stands.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/tools/groups/write.h"

namespace {

using namespace write_test;

// A Caucasus mission whose USA (blue) holds the carrier 'Carrier' (group 10, unit 100, CVN_72), the LHA 'Tarawa'
// (group 11, unit 110, LHA_Tarawa) and the frigate 'Frigate' (group 12, unit 120, PERRY); the F-14B 'Tomcat'
// (group 1, unit 1), the B-52H 'Buff' (group 2, unit 2) and 'Odd' (group 5, unit 5, a type the game's data does
// not hold) in the air; the Harrier 'Jump' (group 3, unit 3) parked on the LHA; the Hornet 'Hornet' (group 4,
// unit 4) parked on the carrier, its waypoint 1 a landing there; the SH-60B 'Hawk' (group 6, unit 6) in the air;
// and, as a file may hold it, the F-14B 'Misfit' (group 7, unit 7) parked on the LHA, a deck it cannot use.
struct Decks {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  Server s;
  std::string id;
  Decks() {
    env.set("DCS_INSTALL_PATH", dir.install("dcs"));
    wendral::dcs_task_filter::clear_cache();
    wendral::Session& session = s.pool().new_mission("Caucasus");
    id = session.session_id;
    auto ship = [](int gid, const char* name, const char* type, int x) {
      const std::string at = "x = " + std::to_string(x) + ", y = 0";
      return "{ groupId = " + std::to_string(gid) + ", name = '" + name + "', " + at +
             ", route = { points = { { " + at +
             ", alt = 0, type = 'Turning Point', action = 'Turning Point', speed = 0, ETA = 0, ETA_locked = true, "
             "speed_locked = true } } }, units = { { unitId = " + std::to_string(gid * 10) + ", name = '" + name +
             "-1', type = '" + type + "', skill = 'High', " + at + ", heading = 0 } } }";
    };
    auto flight = [](int gid, const char* name, const char* type, const std::string& wp0, const std::string& wp1) {
      return "{ groupId = " + std::to_string(gid) + ", name = '" + name +
             "', start_time = 0, x = 0, y = 0, route = { points = { " + wp0 + ", " + wp1 + " } }, units = { { unitId = " +
             std::to_string(gid) + ", name = '" + name + "-1', type = '" + type +
             "', skill = 'High', x = 0, y = 0, alt = 3000, speed = 200 } } }";
    };
    const std::string air = "{ x = 0, y = 0, alt = 3000, alt_type = 'BARO', type = 'Turning Point', action = 'Turning "
                            "Point', speed = 200, ETA = 0, ETA_locked = true, speed_locked = true }";
    const std::string next = "{ x = 20000, y = 20000, alt = 3000, alt_type = 'BARO', type = 'Turning Point', action = "
                             "'Turning Point', speed = 200, ETA = 0, ETA_locked = false, speed_locked = true }";
    auto parked_on = [](int unit) {
      return "{ x = 0, y = 0, alt = 0, alt_type = 'BARO', type = 'TakeOffParking', action = 'From Parking Area', "
             "speed = 0, ETA = 0, ETA_locked = true, speed_locked = true, linkUnit = " + std::to_string(unit) +
             ", helipadId = " + std::to_string(unit) + " }";
    };
    const std::string land_on_carrier =
        "{ x = -50000, y = 0, alt = 0, alt_type = 'BARO', type = 'Land', action = 'Landing', speed = 70, ETA = 0, "
        "ETA_locked = false, speed_locked = true, linkUnit = 100, helipadId = 100 }";
    const std::string text =
        "c = { { id = 2, name = 'USA', ship = { group = { " + ship(10, "Carrier", "CVN_72", -50000) + ", " +
        ship(11, "Tarawa", "LHA_Tarawa", -60000) + ", " + ship(12, "Frigate", "PERRY", -70000) +
        " } }, plane = { group = { " + flight(1, "Tomcat", "F-14B", air, next) + ", " +
        flight(2, "Buff", "B-52H", air, next) + ", " + flight(3, "Jump", "AV8BNA", parked_on(110), next) + ", " +
        flight(4, "Hornet", "FA-18C_hornet", parked_on(100), land_on_carrier) + ", " +
        flight(5, "Odd", "Odd_Mod_Jet", air, next) + ", " + flight(7, "Misfit", "F-14B", parked_on(110), next) +
        " } }, helicopter = { group = { " +
        flight(6, "Hawk", "SH-60B", air, next) + " } } } }";
    kestrix::TableRef t = kestrix::loads(text);
    session.mission->mission->find("coalition")->table()->find("blue")->table()->set("country", *t->find("c"));
    session.dirty = false;
  }
  ~Decks() { wendral::dcs_task_filter::clear_cache(); }
  Call call(const std::string& tool, json args) {
    args["mission_id"] = id;
    return s.call(tool, args);
  }
  std::string state() { return saved_state(s.session(id)); }
};

const json NEXT = {{"position", {{"x", 20000.0}, {"y", 20000.0}}}, {"altitude_m", 3000}, {"speed_kmh", 700}};

json flight_on(const char* type, std::int64_t pad_group) {
  return {{"name", "New"},         {"aircraft_type", type}, {"coalition", "blue"},
          {"country", "USA"},      {"airdrome_id", nullptr}, {"pad_group_id", pad_group}};
}
json deck_start(std::int64_t pad_group) {
  return {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", "TakeOffParking"}, {"pad_group_id", pad_group}};
}
json landing_on(std::int64_t pad_group, std::optional<std::int64_t> group = std::nullopt) {
  json out = {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", "Land"}, {"pad_group_id", pad_group}};
  if (group) out["group_id"] = *group;
  return out;
}

TEST(DeckKinds, APlaneGoesOnlyOnADeckOfAKindItTakesThroughEveryTool) {
  struct Row {
    const char* what;
    const char* tool;
    json args;
    // Refused: the sentence's opening and what else it must name; allowed: "" and nothing.
    std::string refusal;
    std::vector<std::string> named;
  };
  const std::string catapult_lha = "'F-14B' cannot take off from unit 110 (LHA_Tarawa) of group 11 ('Tarawa'): the "
                                   "game lets it take off from a deck that is 'AircraftCarrier With Catapult', and "
                                   "the deck of 'LHA_Tarawa' is 'AircraftCarrier' and 'AircraftCarrier With Tramplin'. Ships "
                                   "of this mission with such a deck: unit 100 (CVN_72) of group 10 ('Carrier').";
  const std::vector<Row> rows = {
      {"a flight maker's F-14B on the LHA", "create_untasked_flight", flight_on("F-14B", 11),
       catapult_lha + " Nothing was built.", {}},
      {"a flight maker's B-52H on the carrier", "create_untasked_flight", flight_on("B-52H", 10),
       "'B-52H' cannot take off from unit 100 (CVN_72) of group 10 ('Carrier'): the game lets it take off from no "
       "ship's deck. Nothing was built.", {}},
      {"a flight maker's Harrier on the LHA", "create_untasked_flight", flight_on("AV8BNA", 11), "", {}},
      {"a flight maker's Hornet on the carrier", "create_untasked_flight", flight_on("FA-18C_hornet", 10), "", {}},
      {"a flight maker's helicopter on the frigate keeps the pad rule", "create_untasked_flight",
       flight_on("SH-60B", 12), "", {}},
      {"set_route of the file's F-14B given back its start on the LHA", "set_route",
       {{"group_id", 7}, {"waypoints", json::array({deck_start(11), NEXT})}}, catapult_lha + " Nothing was changed.",
       {}},
      {"set_route of the Hornet given back its start on the carrier", "set_route",
       {{"group_id", 4}, {"waypoints", json::array({deck_start(10), NEXT})}}, "", {}},
      {"clone_group of the file's F-14B on the LHA", "clone_group", {{"group_id", 7}},
       catapult_lha + " Nothing was cloned.", {}},
      {"add_unit_to_group of the file's F-14B on the LHA", "add_unit_to_group", {{"group_id", 7}},
       catapult_lha + " Nothing was added.", {}},
      {"clone_group of the Hornet on its carrier", "clone_group", {{"group_id", 4}}, "", {}},
      {"add_unit_to_group of the Hornet on its carrier", "add_unit_to_group", {{"group_id", 4}}, "", {}},
      {"modify_waypoint moving the file's F-14B to the carrier", "modify_waypoint",
       {{"group_id", 7}, {"waypoint_index", 0}, {"pad_group_id", 10}}, "", {}},
      {"modify_waypoint's F-14B start on the LHA", "modify_waypoint",
       {{"group_id", 1}, {"waypoint_index", 0}, {"type", "TakeOffParking"}, {"pad_group_id", 11}},
       catapult_lha + " Nothing was changed.", {}},
      {"modify_waypoint's B-52H start on the carrier", "modify_waypoint",
       {{"group_id", 2}, {"waypoint_index", 0}, {"type", "TakeOffParking"}, {"pad_group_id", 10}},
       "'B-52H' cannot take off from unit 100 (CVN_72) of group 10 ('Carrier'): the game lets it take off from no "
       "ship's deck. Nothing was changed.", {}},
      {"modify_waypoint's Hornet moved from its carrier to the LHA", "modify_waypoint",
       {{"group_id", 4}, {"waypoint_index", 0}, {"pad_group_id", 11}},
       "'FA-18C_hornet' cannot take off from unit 110 (LHA_Tarawa)", {"'AircraftCarrier With Catapult'",
       "unit 100 (CVN_72) of group 10 ('Carrier')", "Nothing was changed."}},
      {"add_waypoint's F-14B landing on the LHA, which the game lets it", "add_waypoint", landing_on(11, 1), "", {}},
      {"add_waypoint's Hornet landing on the LHA", "add_waypoint", landing_on(11, 4),
       "'FA-18C_hornet' cannot land on unit 110 (LHA_Tarawa) of group 11 ('Tarawa'): the game lets it land on a "
       "deck that is 'AircraftCarrier With Arresting Gear', and the deck of 'LHA_Tarawa' is 'AircraftCarrier' and "
       "'AircraftCarrier With Tramplin'. Ships of this mission with such a deck: unit 100 (CVN_72) of group 10 "
       "('Carrier'). Nothing was changed.", {}},
      {"add_waypoint's B-52H landing on the carrier", "add_waypoint", landing_on(10, 2),
       "'B-52H' cannot land on unit 100 (CVN_72) of group 10 ('Carrier'): the game lets it land on no ship's deck. "
       "Nothing was changed.", {}},
      {"set_route's Hornet landing on the LHA", "set_route",
       {{"group_id", 4}, {"waypoints", json::array({deck_start(10), NEXT, landing_on(11)})}},
       "'FA-18C_hornet' cannot land on unit 110 (LHA_Tarawa)", {"Nothing was changed."}},
      {"modify_waypoint's Hornet landing moved to the LHA", "modify_waypoint",
       {{"group_id", 4}, {"waypoint_index", 1}, {"type", "Land"}, {"pad_group_id", 11}},
       "'FA-18C_hornet' cannot land on unit 110 (LHA_Tarawa)", {"Nothing was changed."}},
      {"add_waypoint's Harrier landing on the LHA", "add_waypoint", landing_on(11, 3), "",
       {}},
      {"add_waypoint's helicopter landing on the frigate keeps the pad rule", "add_waypoint",
       landing_on(12, 6), "", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Decks d;
    const std::string before = d.state();
    Call c = d.call(r.tool, r.args);
    if (r.refusal.empty()) {
      EXPECT_FALSE(c.refused) << c.text;
      continue;
    }
    if (!c.refused) {
      ADD_FAILURE() << "not refused: " << c.text.substr(0, 200);
      continue;
    }
    EXPECT_EQ(c.text.substr(0, r.refusal.size()), r.refusal) << c.text;
    for (const std::string& part : r.named) EXPECT_NE(c.text.find(part), std::string::npos) << part << "\n" << c.text;
    EXPECT_EQ(d.state(), before);
  }
}

TEST(DeckKinds, ATypeTheGamesDataLacksKeepsTheRoomRuleWithAWarning) {
  Decks d;
  Call c = d.call("modify_waypoint", {{"group_id", 5}, {"waypoint_index", 0}, {"type", "TakeOffParking"},
                                      {"pad_group_id", 11}});
  ASSERT_FALSE(c.refused) << c.text;
  EXPECT_NE(c.text.find("'Odd_Mod_Jet' is not in the game's unit data wendral holds"), std::string::npos) << c.text;
}

TEST(DeckKinds, ValidateNamesEachStartAndLandingOnADeckThePlaneCannotUse) {
  Decks d;
  auto named = [&] {
    Call v = d.call("validate", json::object());
    std::vector<std::string> found;
    for (const json& w : v.reply["warnings"])
      if (w.get<std::string>().find("deck it cannot use") != std::string::npos) found.push_back(w);
    return found;
  };
  const std::string misfit = "Group 7 ('Misfit') starts on a deck it cannot use: 'F-14B' cannot take off from unit "
                             "110 (LHA_Tarawa) of group 11 ('Tarawa'): the game lets it take off from a deck that is "
                             "'AircraftCarrier With Catapult', and the deck of 'LHA_Tarawa' is 'AircraftCarrier' and "
                             "'AircraftCarrier With Tramplin'. Ships of this mission with such a deck: unit 100 "
                             "(CVN_72) of group 10 ('Carrier').";
  EXPECT_EQ(named(), std::vector<std::string>{misfit});
  // The Hornet's type becomes the B-52H's, as a raw write may leave it: its start and its landing are named.
  kestrix::Mission& m = *d.s.session(d.id).mission;
  wendral::tools::write::_find_group(m, 4).group.units().front().node()->set("type", kestrix::Value("B-52H"));
  EXPECT_EQ(named(), (std::vector<std::string>{
                       "Group 4 ('Hornet') starts on a deck it cannot use: 'B-52H' cannot take off from unit 100 "
                       "(CVN_72) of group 10 ('Carrier'): the game lets it take off from no ship's deck.",
                       "Group 4 ('Hornet'), waypoint 1, lands on a deck it cannot use: 'B-52H' cannot land on unit 100 "
                       "(CVN_72) of group 10 ('Carrier'): the game lets it land on no ship's deck.", misfit}));
  // A landing to refuel and rearm on the deck is a landing there too, as the route tools read it.
  kestrix::Table& landing = *wendral::route_points::of(wendral::tools::write::_find_group(m, 4).group).back();
  landing.set("action", kestrix::Value("LandingReFuAr"));
  EXPECT_EQ(named().size(), 3u);
}

}  // namespace

namespace {

// Every plane that starts on or lands on a ship's deck in the editor's own files uses a deck of a kind it takes.
TEST(DeckKinds, EveryPlaneOnADeckInTheEditorsFilesUsesADeckOfAKindItTakes) {
  const fs::path folder = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared fixtures at " << folder;
  Server s;
  std::size_t on_decks = 0, files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".miz") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const kestrix::Mission& m = *s.session(s.pool().open(entry.path().string()).session_id).mission;
    std::size_t here = 0;
    for (const wendral::naming::GroupRecord& rec : wendral::naming::all_groups(m)) {
      if (rec.category != "plane") continue;
      const kestrix::Table* route = kestrix::child_table(rec.group.node().get(), "route");
      const auto points = kestrix::_lua_list(route ? route->find("points") : nullptr);
      for (std::size_t i = 0; i < points.size(); ++i) {
        const kestrix::Table* wp = points[i].table();
        if (!wp) continue;
        const auto deck = i == 0 ? wendral::flight_start::read(m, *wp).holder
                          : kestrix::text_field(*wp, "action") == std::optional<std::string>("Landing")
                              ? wendral::flight_start::deck_or_pad_of(m, *wp)
                              : std::nullopt;
        if (deck && deck->ship()) ++here;
      }
    }
    on_decks += here;
    files += here > 0;
    EXPECT_EQ(wendral::deck_kinds::mismatches(m), std::vector<std::string>{});
  }
  // The shared files hold nine: Su-33s, Hornets, Tomcats and Harriers on CV_1143_5, KUZNECOW, CVN_72 and LHA_Tarawa.
  EXPECT_EQ(on_decks, 9u);
  EXPECT_EQ(files, 3u);
}

}  // namespace

namespace {

// The Hornet flight (group 4) on the carrier given aircraft on the deck stands `stands` ("-" for one holding no
// stand field), all at the ship's point; and where `other` is given, a second flight 'Other' (group 8) on the
// carrier whose one aircraft holds that stand. The carrier retyped `ship` where one is given, every aircraft of
// both flights retyped `type`.
void deck_flight(Decks& d, const std::vector<std::string>& stands, const char* other = nullptr,
                 const char* ship = nullptr, const char* type = "FA-18C_hornet") {
  kestrix::Mission& m = *d.s.session(d.id).mission;
  kestrix::Table& hornet = *wendral::tools::write::_find_group(m, 4).group.node();
  std::string units = "u = { ";
  for (std::size_t i = 0; i < stands.size(); ++i) {
    const std::string n = std::to_string(i + 4);
    units += "{ unitId = " + std::to_string(400 + i) + ", name = 'Hornet-" + n + "', type = '" + type +
             "', skill = 'High', x = -50000, y = 0, alt = 0, speed = 0" +
             (stands[i] == "-" ? std::string() : ", parking = '" + stands[i] + "', parking_id = '" + stands[i] + "'") +
             " }, ";
  }
  hornet.set("units", *kestrix::loads(units + "}")->find("u"));
  kestrix::Table& carrier = *wendral::tools::write::_find_group(m, 10).group.units().front().node();
  if (ship) carrier.set("type", kestrix::Value(ship));
  if (!other) return;
  kestrix::TableRef copy = hornet.clone();
  copy->set("groupId", kestrix::Value(std::int64_t{8}));
  copy->set("name", kestrix::Value("Other"));
  copy->set("units", *kestrix::loads(std::string("u = { { unitId = 800, name = 'Other-1', type = '") + type +
                                     "', skill = 'High', x = -50000, y = 0, alt = 0, speed = 0, parking = '" + other +
                                     "', parking_id = '" + other + "' } }")
                          ->find("u"));
  kestrix::Table& usa = *kestrix::_lua_list(m.mission->find("coalition")->table()->find("blue")->table()->find("country"))[0].table();
  usa.find("plane")->table()->find("group")->table()->push_back(kestrix::Value(copy));
}

// Each aircraft of the flight, with its stand fields and place.
json deck_aircraft(Decks& d, std::int64_t group = 4) {
  json out = json::array();
  for (const kestrix::Unit& u : wendral::tools::write::_find_group(*d.s.session(d.id).mission, group).group.units()) {
    json a = json::array();
    for (const char* key : {"parking", "parking_id", "x", "y"})
      a.push_back(u.node()->find(key) ? kestrix::as_json(*u.node()->find(key)) : json(nullptr));
    out.push_back(a);
  }
  return out;
}

// An aircraft added to a flight on a ship's deck takes the lowest stand, up to the ship's number of stands, that no
// aircraft of its own flight holds, at the ship's point, and the reply names it; flights of other groups on the same
// stands are left as they are; a flight holding every stand is refused as a full airfield is. A flight whose
// aircraft hold no stand field keeps its shape.
TEST(DeckStands, AnAircraftAddedOnADeckTakesAStandNoAircraftOfItsFlightHolds) {
  struct Case {
    const char* what;
    std::vector<std::string> stands;
    const char* other;
    std::int64_t count;
    json allocated;  // the reply's allocated_parking
    std::vector<std::string> after;  // every aircraft's stand afterwards ("-": none)
  };
  const Case cases[] = {
      {"stands 1 and 3 held: the next takes 2", {"1", "3"}, nullptr, 1, {2}, {"1", "3", "2"}},
      {"a lead on stand 1: two more take 2 and 3", {"1"}, nullptr, 2, {2, 3}, {"1", "2", "3"}},
      {"another flight on stand 2 is no bar", {"1"}, "2", 1, {2}, {"1", "2"}},
      {"a flight holding no stand field keeps its shape", {"-"}, nullptr, 1, json::array(), {"-", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decks d;
    deck_flight(d, c.stands, c.other);
    const json others = c.other ? deck_aircraft(d, 8) : json();
    Call r = d.call("add_unit_to_group", {{"group_id", 4}, {"count", c.count}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["allocated_parking"], c.allocated);
    const json after = deck_aircraft(d);
    ASSERT_EQ(after.size(), c.after.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      const json stand = c.after[i] == "-" ? json(nullptr) : json(c.after[i]);
      EXPECT_EQ(after[i][0], stand) << i;
      EXPECT_EQ(after[i][1], stand) << i;
      if (i >= c.stands.size() && c.after[i] != "-")
        EXPECT_EQ(json::array({after[i][2], after[i][3]}), json::array({-50000, 0})) << "at the ship's point";
    }
    if (c.other) EXPECT_EQ(deck_aircraft(d, 8), others);
  }
  // KUZNECOW has three stands; a flight of Su-33s on all three takes no fourth aircraft.
  Decks d;
  deck_flight(d, {"1", "2", "3"}, nullptr, "KUZNECOW", "Su-33");
  const std::string before = d.state();
  Call r = d.call("add_unit_to_group", {{"group_id", 4}});
  ASSERT_TRUE(r.refused) << r.text;
  EXPECT_EQ(r.text, "'Carrier-1' (KUZNECOW) has 3 deck stands, one for each aircraft of a flight, so 'Hornet' cannot "
                    "grow from 3 aircraft to 4 there. Nothing was added.");
  EXPECT_EQ(d.state(), before);
}

// validate names two aircraft of one flight on one deck stand, and not two flights sharing one, as the editor's
// files hold them.
TEST(DeckStands, ValidateNamesTwoAircraftOfOneFlightOnOneDeckStand) {
  auto named = [](Decks& d) {
    Call v = d.call("validate", json::object());
    std::vector<std::string> found;
    for (const char* list : {"errors", "warnings"})
      for (const json& w : v.reply[list])
        if (w.get<std::string>().find("stand 1") != std::string::npos) found.push_back(w);
    return found;
  };
  Decks shared;
  deck_flight(shared, {"1", "3"}, "1");
  EXPECT_EQ(named(shared), std::vector<std::string>{});
  Decks twice;
  deck_flight(twice, {"1", "1"});
  EXPECT_EQ(named(twice), std::vector<std::string>{
                              "Deck stand 1 of unit 100 (CVN_72) of group 10 ('Carrier') holds 2 aircraft of 'Hornet' "
                              "at mission start: 'Hornet-4' ('Hornet'), 'Hornet-5' ('Hornet'). DCS spawns them on the "
                              "same spot. Give each aircraft of a flight its own stand, 1 to 4 on a CVN_72."});
}

// A copy of a flight on a deck takes deck stands by the deck rule, each aircraft its own from the first up to the
// ship's number, whatever its source holds (flights of different groups share stands in the editor's files, so its
// source's count for nothing), and its reply names them; a flight whose aircraft hold no stand field keeps that shape.
TEST(DeckStands, ACloneOfADeckFlightTakesStandsByTheDeckRule) {
  struct Case {
    const char* what;
    std::vector<std::string> stands;  // each source aircraft's parking and parking_id, as Lua; "-" for none
    json allocated;
    json after;  // each copy's parking and parking_id
  };
  const std::vector<Case> cases = {
      {"on stands 1 and 3", {"'1'", "'3'"}, {1, 2}, json::parse(R"([["1", "1"], ["2", "2"]])")},
      {"both on stand -1", {"-1", "-1"}, {1, 2}, json::parse(R"([["1", "1"], ["2", "2"]])")},
      {"both on stand 1e9", {"1e9", "1e9"}, {1, 2}, json::parse(R"([["1", "1"], ["2", "2"]])")},
      {"both on stand '4' of the carrier's four", {"'4'", "'4'"}, {1, 2}, json::parse(R"([["1", "1"], ["2", "2"]])")},
      {"holding no stand field", {"-", "-"}, json::array(), json::parse("[[null, null], [null, null]]")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decks d;
    deck_flight(d, {"-", "-"});
    const std::vector<kestrix::Unit> units =
        wendral::tools::write::_find_group(*d.s.session(d.id).mission, 4).group.units();
    for (std::size_t i = 0; i < units.size(); ++i)
      if (c.stands[i] != "-")
        for (const char* key : {"parking", "parking_id"})
          units[i].node()->set(key, *kestrix::loads("v = " + c.stands[i])->find("v"));
    Call r = d.call("clone_group", {{"group_id", 4}});
    ASSERT_FALSE(r.refused) << r.text;
    const std::int64_t made = r.reply["group_id"];
    json stands = json::array();
    for (const json& a : deck_aircraft(d, made)) stands.push_back(json::array({a[0], a[1]}));
    EXPECT_EQ(stands, c.after);
    EXPECT_EQ(r.reply["allocated_parking"], c.allocated);
    EXPECT_FALSE(r.reply.contains("parking")) << "the airfield's record of stands";
    // No deck stand error names the copy.
    Call v = d.call("validate", json::object());
    EXPECT_EQ(v.text.find("aircraft of '" + r.reply["name"].get<std::string>() + "'"), std::string::npos) << v.text;
  }
}

// The first value under `key` anywhere in the reply, depth first; null where none is.
json found_under(const json& reply, const std::string& key) {
  if (reply.is_object() && reply.contains(key)) return reply[key];
  if (reply.is_structured())
    for (const json& v : reply) {
      json got = found_under(v, key);
      if (!got.is_null()) return got;
    }
  return nullptr;
}

// Every tool that puts a flight on a ship's deck gives each aircraft a deck stand of its own, from the first, up to
// the ship's number of stands, and names them under allocated_parking; a flight larger than the deck's stands is
// refused saying how many the deck holds, whether its aircraft hold stand fields or not, and nothing changes.
TEST(DeckStands, EveryToolPutsEachAircraftOfAFlightOnADeckStandOfItsOwn) {
  auto su33s = [](std::vector<std::string> stands) {
    return [stands](Decks& d) { deck_flight(d, stands, nullptr, "CV_1143_5", "Su-33"); };
  };
  auto two_hawks = [](Decks& d) {
    kestrix::Table& hawk = *wendral::tools::write::_find_group(*d.s.session(d.id).mission, 6).group.node();
    hawk.set("units", *kestrix::loads("u = { { unitId = 6, name = 'Hawk-1', type = 'SH-60B', skill = 'High', x = 0, "
                                      "y = 0, alt = 3000, speed = 200 }, { unitId = 61, name = 'Hawk-2', type = "
                                      "'SH-60B', skill = 'High', x = 40, y = 40, alt = 3000, speed = 200 } }")
                              ->find("u"));
  };
  auto with = [](json args, const char* key, json value) {
    args[key] = std::move(value);
    return args;
  };
  const std::string su33_deck = "'Carrier-1' (CV_1143_5) has 3 deck stands, one for each aircraft of a flight, so ";
  struct Row {
    const char* what;
    std::function<void(Decks&)> setup;
    const char* tool;
    json args;
    std::string refusal;  // empty: done
    json allocated;       // the reply's allocated_parking
    std::int64_t group;   // the flight afterwards; 0: the reply's group_id
    std::vector<std::string> after;  // each of its aircraft's stand
  };
  const std::vector<Row> rows = {
      {"a flight maker's two Hornets take stands 1 and 2", nullptr, "create_untasked_flight",
       with(flight_on("FA-18C_hornet", 10), "count", 2), "", {1, 2}, 0, {"1", "2"}},
      {"a flight maker's two helicopters on the frigate's one stand", nullptr, "create_untasked_flight",
       with(flight_on("SH-60B", 12), "count", 2),
       "'Frigate-1' (PERRY) has 1 deck stand, one for each aircraft of a flight, so a flight of 2 cannot start there. "
       "Nothing was built."},
      {"a fourth Su-33 added to three on the three stands", su33s({"1", "2", "3"}), "add_unit_to_group",
       {{"group_id", 4}}, su33_deck + "'Hornet' cannot grow from 3 aircraft to 4 there. Nothing was added."},
      {"a fourth Su-33 added to three holding no stand field", su33s({"-", "-", "-"}), "add_unit_to_group",
       {{"group_id", 4}}, su33_deck + "'Hornet' cannot grow from 3 aircraft to 4 there. Nothing was added."},
      {"a copy of four Su-33 on a deck of three stands", su33s({"1", "2", "3", "-"}), "clone_group",
       {{"group_id", 4}},
       su33_deck + "a copy of 'Hornet', a flight of 4, cannot start there. Nothing was cloned."},
      {"a copy of a flight on stands 1 and 3 takes stands 1 and 2", [](Decks& d) { deck_flight(d, {"1", "3"}); },
       "clone_group", {{"group_id", 4}}, "", {1, 2}, 0, {"1", "2"}},
      {"modify_waypoint puts the Tomcat on the carrier's first stand", nullptr, "modify_waypoint",
       {{"group_id", 1}, {"waypoint_index", 0}, {"type", "TakeOffParking"}, {"pad_group_id", 10}}, "", {1}, 1,
       {"1"}},
      {"modify_waypoint's two helicopters on the frigate's one stand", two_hawks, "modify_waypoint",
       {{"group_id", 6}, {"waypoint_index", 0}, {"type", "TakeOffParking"}, {"pad_group_id", 12}},
       "'Frigate-1' (PERRY) has 1 deck stand, one for each aircraft of a flight, so 'Hawk', a flight of 2, cannot "
       "start there. Nothing was changed."},
      {"set_route of the Hornets given back their deck start", [](Decks& d) { deck_flight(d, {"1", "3"}); },
       "set_route", {{"group_id", 4}, {"waypoints", json::array({deck_start(10), NEXT})}}, "", nullptr, 4,
       {"1", "3"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Decks d;
    if (r.setup) r.setup(d);
    const std::string before = d.state();
    Call c = d.call(r.tool, r.args);
    if (!r.refusal.empty()) {
      EXPECT_TRUE(c.refused) << c.text.substr(0, 300);
      EXPECT_EQ(c.text, r.refusal);
      EXPECT_EQ(d.state(), before);
      continue;
    }
    ASSERT_FALSE(c.refused) << c.text;
    if (!r.allocated.is_null()) {
      EXPECT_EQ(found_under(c.reply, "allocated_parking"), r.allocated) << c.reply.dump();
    }
    const std::int64_t group = r.group ? r.group : c.reply["group_id"].get<std::int64_t>();
    const json aircraft = deck_aircraft(d, group);
    ASSERT_EQ(aircraft.size(), r.after.size());
    for (std::size_t i = 0; i < aircraft.size(); ++i) {
      EXPECT_EQ(aircraft[i][0], r.after[i]) << i;
      EXPECT_EQ(aircraft[i][1], r.after[i]) << i;
    }
  }
}

// A flight that fills a ship's deck, or holds fewer than it has, takes its stands 1 to n whether a flight maker
// makes it, clone_group copies it or add_unit_to_group grows it to n; the replies name them and the aircraft hold
// them. (A flight of one grows by none: the frigate's row is made and copied.)
TEST(DeckStands, AFlightUpToTheDecksStandsTakesStandsOneToNThroughEveryTool) {
  struct Row {
    std::int64_t ship;  // the ship's group
    const char* ship_type;
    const char* type;
    std::int64_t count;
  };
  const Row rows[] = {{10, "CVN_72", "FA-18C_hornet", 4}, {10, "CVN_72", "FA-18C_hornet", 2}, {12, "PERRY", "SH-60B", 1}};
  auto made = [](Decks& d, const Row& r, std::int64_t count) {
    json args = flight_on(r.type, r.ship);
    args["count"] = count;
    return d.call("create_untasked_flight", args);
  };
  // The reply's stands and every aircraft's of `group`.
  auto expect_stands = [](Decks& d, const Call& c, std::int64_t group, const json& allocated, std::int64_t count) {
    ASSERT_FALSE(c.refused) << c.text;
    EXPECT_EQ(found_under(c.reply, "allocated_parking"), allocated) << c.reply.dump();
    const json aircraft = deck_aircraft(d, group);
    ASSERT_EQ(aircraft.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < aircraft.size(); ++i) {
      EXPECT_EQ(aircraft[i][0], std::to_string(i + 1)) << i;
      EXPECT_EQ(aircraft[i][1], std::to_string(i + 1)) << i;
    }
  };
  auto one_to = [](std::int64_t from, std::int64_t n) {
    json out = json::array();
    for (std::int64_t i = from; i <= n; ++i) out.push_back(i);
    return out;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.ship_type) + ", " + r.type + " x " + std::to_string(r.count));
    {
      Decks d;
      const Call c = made(d, r, r.count);
      ASSERT_FALSE(c.refused) << c.text;
      const std::int64_t group = c.reply["group_id"];
      expect_stands(d, c, group, one_to(1, r.count), r.count);
      const Call copy = d.call("clone_group", {{"group_id", group}});
      ASSERT_FALSE(copy.refused) << copy.text;
      expect_stands(d, copy, copy.reply["group_id"], one_to(1, r.count), r.count);
    }
    if (r.count == 1) continue;
    Decks d;
    const Call lead = made(d, r, 1);
    ASSERT_FALSE(lead.refused) << lead.text;
    const std::int64_t group = lead.reply["group_id"];
    const Call grown = d.call("add_unit_to_group", {{"group_id", group}, {"count", r.count - 1}});
    expect_stands(d, grown, group, one_to(2, r.count), r.count);
  }
}

// A flight in the air landing on a deck it cannot use is refused by every tool that writes it, clone_group too.
TEST(DeckKinds, ACopyIsHeldToTheDeckRuleOfItsLanding) {
  const std::string refusal = "'FA-18C_hornet' cannot land on unit 100 (LHA_Tarawa) of group 10 ('Carrier')";
  struct Row {
    const char* tool;
    json args;
    const char* closing;
  };
  const json air = {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"altitude_m", 3000}, {"speed_kmh", 700}};
  const Row rows[] = {
      {"clone_group", {{"group_id", 4}}, "Nothing was cloned."},
      {"add_unit_to_group", {{"group_id", 4}}, "Nothing was added."},
      {"set_route", {{"group_id", 4}, {"waypoints", json::array({air, landing_on(10)})}}, "Nothing was changed."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tool);
    Decks d;
    kestrix::Mission& m = *d.s.session(d.id).mission;
    // The Hornet starts in the air and lands on the carrier, retyped as an LHA.
    kestrix::Table& wp0 = *wendral::route_points::of(wendral::tools::write::_find_group(m, 4).group).front();
    for (const char* key : {"linkUnit", "helipadId"}) wp0.erase(key);
    wp0.set("type", kestrix::Value("Turning Point"));
    wp0.set("action", kestrix::Value("Turning Point"));
    wp0.set("alt", kestrix::Value(3000.0));
    wendral::tools::write::_find_group(m, 10).group.units().front().node()->set("type", kestrix::Value("LHA_Tarawa"));
    const std::string before = d.state();
    Call c = d.call(row.tool, row.args);
    ASSERT_TRUE(c.refused) << c.text.substr(0, 300);
    EXPECT_EQ(c.text.substr(0, refusal.size()), refusal) << c.text;
    EXPECT_NE(c.text.find(row.closing), std::string::npos) << c.text;
    EXPECT_EQ(d.state(), before);
  }
}

}  // namespace

namespace {

// Each editor-saved mission of the shared fixtures, opened on a server of its own: visit(server, its id, the mission).
void each_editor_file(const std::function<void(Server&, const std::string&, kestrix::Mission&)>& visit) {
  for (const auto& entry : fs::directory_iterator(fs::path(WENDRAL_SHARED_FIXTURES) / "miz")) {
    if (entry.path().extension() != ".miz") continue;
    SCOPED_TRACE(entry.path().filename().string());
    Server s;
    const std::string id = s.pool().open(entry.path().string()).session_id;
    visit(s, id, *s.session(id).mission);
  }
}

// On the editor's own files, an aircraft added to each flight on a ship's deck whose aircraft hold stands takes a
// stand no aircraft of its flight holds, or is refused when the flight holds all of them; validate names no two
// aircraft of one flight on one deck stand before or after.
TEST(DeckStands, EachDeckFlightOfTheEditorsFilesTakesAnAircraftOnAStandOfItsOwn) {
  const fs::path folder = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared fixtures at " << folder;
  auto shared_stands = [](Server& s, const std::string& id) {
    json args = {{"mission_id", id}};
    Call v = s.call("validate", args);
    std::size_t n = 0;
    for (const json& e : v.reply["errors"]) n += e.get<std::string>().rfind("Deck stand ", 0) == 0;
    return n;
  };
  std::size_t flights = 0;
  each_editor_file([&](Server& s, const std::string& id, kestrix::Mission& m) {
    EXPECT_EQ(shared_stands(s, id), 0u);
    std::vector<std::int64_t> decks;
    for (const wendral::naming::GroupRecord& rec : wendral::naming::all_groups(m)) {
      const auto start = wendral::flight_start::of_group(m, rec.category, *rec.group.node());
      if (!start || start->kind != wendral::flight_start::Kind::Deck) continue;
      bool stands = false;
      for (const kestrix::Unit& u : rec.group.units()) stands = stands || u.node()->contains("parking");
      if (stands && rec.group.id()) decks.push_back(*rec.group.id());
    }
    for (const std::int64_t gid : decks) {
      SCOPED_TRACE("group " + std::to_string(gid));
      const auto rec = wendral::tools::write::_find_group(m, gid);
      std::set<std::string> held;
      for (const kestrix::Unit& u : rec.group.units())
        if (auto p = kestrix::text_field(*u.node(), "parking")) held.insert(*p);
      Call r = s.call("add_unit_to_group", {{"mission_id", id}, {"group_id", gid}});
      if (r.refused) {
        EXPECT_NE(r.text.find(" deck stand"), std::string::npos) << r.text;
        continue;
      }
      ++flights;
      ASSERT_EQ(r.reply["allocated_parking"].size(), 1u) << r.text;
      const std::string stand = std::to_string(r.reply["allocated_parking"][0].get<std::int64_t>());
      EXPECT_EQ(held.count(stand), 0u) << stand;
      const kestrix::Unit added = wendral::tools::write::_find_group(m, gid).group.units().back();
      EXPECT_EQ(kestrix::text_field(*added.node(), "parking"), stand);
    }
    EXPECT_EQ(shared_stands(s, id), 0u);
  });
  std::cout << "# deck flights given an aircraft on a stand of its own: " << flights << "\n";
}

}  // namespace

namespace {

// On the editor's own files no deck flight holds more aircraft than its ship has stands, and the deck-stand rule
// refuses none of them: each is cloned onto its deck, and takes one more aircraft unless it already holds as many as
// the deck has stands, whether its aircraft hold stand fields or not.
TEST(DeckStands, TheDeckStandRuleRefusesNoFlightOfTheEditorsFiles) {
  const fs::path folder = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared fixtures at " << folder;
  std::size_t flights = 0, cloned = 0, grown = 0, full = 0;
  each_editor_file([&](Server& s, const std::string& id, kestrix::Mission& m) {
    std::vector<std::pair<std::int64_t, std::int64_t>> decks;  // each deck flight's group id and its ship's stands
    for (const wendral::naming::GroupRecord& rec : wendral::naming::all_groups(m)) {
      const auto start = wendral::flight_start::of_group(m, rec.category, *rec.group.node());
      if (!start || start->kind != wendral::flight_start::Kind::Deck || !rec.group.id()) continue;
      const auto stands =
          wendral::stands::deck_stand_count(kestrix::text_field(*start->holder->unit.node(), "type").value_or(""));
      ASSERT_TRUE(stands);
      EXPECT_LE(static_cast<std::int64_t>(rec.group.units().size()), *stands) << rec.group.name().value_or("");
      decks.emplace_back(*rec.group.id(), *stands);
    }
    for (const auto& [gid, stands] : decks) {
      SCOPED_TRACE("group " + std::to_string(gid));
      ++flights;
      const std::int64_t held = static_cast<std::int64_t>(wendral::tools::write::_find_group(m, gid).group.units().size());
      Call copy = s.call("clone_group", {{"mission_id", id}, {"group_id", gid}});
      EXPECT_EQ(copy.text.find(" deck stand"), std::string::npos) << copy.text;
      cloned += !copy.refused;
      Call more = s.call("add_unit_to_group", {{"mission_id", id}, {"group_id", gid}});
      if (held < stands) {
        EXPECT_EQ(more.text.find(" deck stand"), std::string::npos) << more.text;
        grown += !more.refused;
      } else {
        EXPECT_NE(more.text.find(" deck stand"), std::string::npos) << more.text;
        ++full;
      }
    }
  });
  std::cout << "# editor deck flights: " << flights << ", cloned " << cloned << ", given one more aircraft " << grown
            << ", already as many as their deck's stands " << full << "\n";
}

}  // namespace
