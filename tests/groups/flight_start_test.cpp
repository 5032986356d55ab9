// How a flight starts, read from its waypoint 0: one table of waypoint-0 shapes run through the reader and through
// every tool that asks how a flight starts, each tool's answer the one the start's kind gives.
#include <gtest/gtest.h>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/picture/map_scene.h"
#include "wendral/routes/route_eta.h"
#include "wendral/tools/groups/write.h"
#include "wendral/tools/resources/flight_card.h"
#include "wendral/tools/routes/route_internal.h"

namespace {

using namespace write_test;
using wendral::flight_start::Kind;

// A Caucasus mission holding the helicopter pair 'Hawk' (group 1, UH-1H, units 1 and 2) whose waypoint 0 is `wp0`
// (Lua text; AIRDROME stands for the map's first airfield, STAND1 and STAND2 for the map x of its stands 1 and 2,
// AY for their map y) followed by a turning point, its units given `unit1` and `unit2` (their x, y and stand
// fields); beside it the plane 'Lead' (unit 70, in the air), the carrier 'Boat' (unit 60) and the FARP 'Pad'
// (unit 50). The airfield has six stands that take helicopters.
struct Shape {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  Server s;
  std::string id;
  std::int64_t airdrome = 0;
  Shape(std::string wp0, std::string unit1, std::string unit2) {
    env.set("DCS_INSTALL_PATH", dir.str());
    wendral::Session& session = s.pool().new_mission("Caucasus");
    id = session.session_id;
    kestrix::Mission& m = *session.mission;
    kestrix::Airport& a = *m.terrain->airport_list().front();
    airdrome = a.id;
    a.parking_slots.clear();
    for (int i = 1; i <= 6; ++i) {
      kestrix::ParkingSlot stand;
      stand.crossroad_idx = i;
      stand.slot_name = "0" + std::to_string(i);
      stand.position = m.terrain->point(a.position.x + 100.0 * i, a.position.y);
      stand.airplanes = stand.helicopter = true;
      stand.width = stand.length = 40;
      a.parking_slots.push_back(stand);
    }
    std::string text =
        "{ { id = 2, name = 'USA', "
        "helicopter = { group = { { groupId = 1, name = 'Hawk', start_time = 0, x = 0, y = 0, route = { points = { " +
        wp0 +
        ", { x = 20000, y = 20000, alt = 500, type = 'Turning Point', action = 'Turning Point', speed = 50, "
        "ETA = 0, ETA_locked = false, speed_locked = true } } }, units = { "
        "{ unitId = 1, name = 'Hawk-1', type = 'UH-1H', skill = 'High', alt = 500, " + unit1 + " }, "
        "{ unitId = 2, name = 'Hawk-2', type = 'UH-1H', skill = 'High', alt = 500, " + unit2 + " } } } } }, "
        "plane = { group = { { groupId = 2, name = 'Lead', start_time = 0, x = 0, y = 20000, route = { points = { "
        "{ x = 0, y = 20000, alt = 3000, type = 'Turning Point', action = 'Turning Point', speed = 200, ETA = 0, "
        "ETA_locked = true, speed_locked = true } } }, units = { { unitId = 70, name = 'Lead-1', type = 'F-16C_50', "
        "skill = 'High', x = 0, y = 20000, alt = 3000 } } } } }, "
        "ship = { group = { { groupId = 3, name = 'Boat', start_time = 0, x = -50000, y = 0, route = { points = { "
        "{ x = -50000, y = 0, alt = 0, type = 'Turning Point', action = 'Turning Point', speed = 0, ETA = 0, "
        "ETA_locked = true, speed_locked = true } } }, units = { { unitId = 60, name = 'Boat-1', type = 'CVN_71', "
        "skill = 'High', x = -50000, y = 0 } } } } }, "
        "static = { group = { { groupId = 4, name = 'Pad', x = 30000, y = 30000, units = { { unitId = 50, "
        "name = 'Pad-1', type = 'FARP', category = 'Heliports', x = 30000, y = 30000 } } } } } } }";
    auto put = [&](const std::string& word, const std::string& value) {
      for (std::size_t at; (at = text.find(word)) != std::string::npos;) text.replace(at, word.size(), value);
    };
    put("AIRDROME", std::to_string(airdrome));
    put("STAND1", std::to_string(a.position.x + 100.0));
    put("STAND2", std::to_string(a.position.x + 200.0));
    put("AY", std::to_string(a.position.y));
    put("AX", std::to_string(a.position.x));
    kestrix::TableRef t = kestrix::loads("c = " + text);
    m.mission->find("coalition")->table()->find("blue")->table()->set("country", *t->find("c"));
    session.dirty = false;
  }
  kestrix::Mission& mission() { return *s.session(id).mission; }
  Call call(const std::string& tool, json args) {
    args["mission_id"] = id;
    return s.call(tool, args);
  }
  const kestrix::Table& hawk() { return *wendral::tools::write::_find_group(mission(), 1).group.node(); }
  Kind kind() { return wendral::flight_start::of_group(mission(), "helicopter", hawk())->kind; }
  // What 'Hawk' starts on: waypoint 0's airfield and link, and each aircraft's stand fields and place.
  json held() {
    json out = json::array();
    const kestrix::Table& wp0 = *wendral::route_points::of(hawk()).front();
    for (const char* key : {"airdromeId", "linkUnit"})
      out.push_back(wp0.find(key) ? kestrix::as_json(*wp0.find(key)) : json(nullptr));
    for (const auto& u : wendral::tools::write::_find_group(mission(), 1).group.units())
      for (const char* key : {"parking", "parking_id", "x", "y"})
        out.push_back(u.node()->find(key) ? kestrix::as_json(*u.node()->find(key)) : json(nullptr));
    return out;
  }
  // 'Hawk' left with no route points, its aircraft where they stand.
  void empty_route() {
    wendral::tools::write::_find_group(mission(), 1).group.node()->find("route")->table()->set(
        "points", kestrix::Value(kestrix::Table::make()));
  }
};

struct Row {
  const char* what;
  std::string wp0, unit1, unit2;
  Kind kind;
  bool stray_link = false;  // waypoint 0 names a unit that starts no flight of its kind: set_route drops it
  bool lacks_airfield = false;  // a take-off naming no airfield: the route tools refuse it given back
};

const std::string PARKED_UNITS[2] = {"x = STAND1, y = AY, parking = '1', parking_id = '01'",
                                     "x = STAND2, y = AY, parking = '2', parking_id = '02'"};
std::string start(const std::string& type, const std::string& action, const std::string& x, const std::string& y,
                  const std::string& extra) {
  return "{ x = " + x + ", y = " + y + ", alt = 0, alt_type = 'BARO', type = '" + type + "', action = '" + action +
         "', speed = 0, ETA = 0, ETA_locked = true, speed_locked = true" + extra + " }";
}

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"in the air", start("Turning Point", "Turning Point", "0", "0", ", alt = 500"), "x = 0, y = 0",
       "x = 40, y = 40", Kind::Air},
      {"following an aircraft", start("Turning Point", "Turning Point", "0", "0", ", alt = 500, linkUnit = 70"),
       "x = 0, y = 0", "x = 40, y = 40", Kind::Follower},
      {"on the ground", start("TakeOffGround", "From Ground Area", "0", "0", ""), "x = 0, y = 0", "x = 40, y = 40",
       Kind::Ground},
      {"parked cold", start("TakeOffParking", "From Parking Area", "STAND1", "AY", ", airdromeId = AIRDROME"),
       PARKED_UNITS[0], PARKED_UNITS[1], Kind::ParkedCold},
      {"parked hot", start("TakeOffParkingHot", "From Parking Area Hot", "STAND1", "AY", ", airdromeId = AIRDROME"),
       PARKED_UNITS[0], PARKED_UNITS[1], Kind::ParkedHot},
      {"on the runway", start("TakeOff", "From Runway", "AX", "AY", ", airdromeId = AIRDROME"), "x = AX, y = AY",
       "x = AX, y = AY", Kind::Runway},
      {"on a deck", start("TakeOffParking", "From Parking Area", "-50000", "0", ", linkUnit = 60, helipadId = 60"),
       "x = -50000, y = 0", "x = -50010, y = 0", Kind::Deck},
      {"on a pad", start("TakeOffParking", "From Parking Area", "30000", "30000", ", linkUnit = 50, helipadId = 50"),
       "x = 30000, y = 30000, parking = '1', parking_id = '1'", "x = 30000, y = 30000, parking = '2', parking_id = '2'",
       Kind::Pad},
      {"helipadId 0 at an airfield",
       start("TakeOffParking", "From Parking Area", "STAND1", "AY", ", airdromeId = AIRDROME, helipadId = 0"),
       PARKED_UNITS[0], PARKED_UNITS[1], Kind::ParkedCold},
      {"a take-off linked to an aircraft",
       start("TakeOff", "From Runway", "AX", "AY", ", airdromeId = AIRDROME, linkUnit = 70"), "x = AX, y = AY",
       "x = AX, y = AY", Kind::Runway},
      {"a link naming no unit", start("TakeOff", "From Runway", "AX", "AY", ", airdromeId = AIRDROME, linkUnit = 99"),
       "x = AX, y = AY", "x = AX, y = AY", Kind::Runway},
      {"in the air, linked to a ship", start("Turning Point", "Turning Point", "0", "0", ", alt = 500, linkUnit = 60"),
       "x = 0, y = 0", "x = 40, y = 40", Kind::Air, true},
      {"a take-off naming no airfield", start("TakeOff", "From Runway", "0", "0", ", alt = 2000"), "x = 0, y = 0",
       "x = 40, y = 40", Kind::Air, false, true},
      {"on a deck, with a type and no action",
       "{ x = -50000, y = 0, alt = 0, alt_type = 'BARO', type = 'TakeOffParking', speed = 0, ETA = 0, "
       "ETA_locked = true, speed_locked = true, linkUnit = 60, helipadId = 60 }",
       "x = -50000, y = 0", "x = -50010, y = 0", Kind::Deck},
      {"in the air, with a type and no action",
       "{ x = 0, y = 0, alt = 500, alt_type = 'BARO', type = 'Turning Point', speed = 50, ETA = 0, "
       "ETA_locked = true, speed_locked = true }",
       "x = 0, y = 0", "x = 40, y = 40", Kind::Air},
      {"linkUnit 0 at an airfield",
       start("TakeOff", "From Runway", "AX", "AY", ", airdromeId = AIRDROME, linkUnit = 0, helipadId = 0"),
       "x = AX, y = AY", "x = AX, y = AY", Kind::Runway},
  };
  return table;
}

bool has(const Call& c, const std::string& part) { return c.text.find(part) != std::string::npos; }

// A waypoint of get_route's answer as a set_route waypoint: its place, type, altitude, speed, airfield and pad unit.
json spec_of(const json& w) {
  json spec = {{"position", {{"x", w["x"]}, {"y", w["y"]}}},
               {"type", w["type"]},
               {"altitude_m", w["alt"]},
               {"alt_type", w.value("alt_type", "BARO")},
               {"speed_kmh", w["speed"].get<double>() * 3.6}};
  if (w.contains("airdromeId")) spec["airdrome_id"] = w["airdromeId"];
  if (w.contains("helipadId")) spec["pad_unit_id"] = w["helipadId"];
  return spec;
}

TEST(FlightStart, EveryToolReadsOneKindFromWaypointZero) {
  for (const Row& r : rows()) {
    SCOPED_TRACE(r.what);
    const Kind k = r.kind;
    const bool anchored = k == Kind::ParkedCold || k == Kind::ParkedHot || k == Kind::Runway || k == Kind::Deck ||
                          k == Kind::Pad;
    const bool parked = k == Kind::ParkedCold || k == Kind::ParkedHot;
    const bool airfield = parked || k == Kind::Runway;
    {
      Shape m(r.wp0, r.unit1, r.unit2);
      EXPECT_EQ(wendral::flight_start::kind_name(m.kind()), std::string(wendral::flight_start::kind_name(k)));
      // move_group and clone_group with offset_position move only a start that is not anchored.
      Call moved = m.call("move_group", {{"group_id", 1}, {"position", {{"x", 1000.0}, {"y", 1000.0}}}});
      EXPECT_EQ(moved.refused, anchored) << moved.text;
      if (anchored)
        EXPECT_TRUE(has(moved, k == Kind::Deck || k == Kind::Pad ? "starts on a ship or FARP pad"
                           : parked                              ? "starts on parking stands"
                                                                 : "starts on the runway"))
            << moved.text;
    }
    if (anchored) {
      // Where move_group sends a start it does not move, modify_waypoint on waypoint 0 names the new place: an
      // airfield, or for a start from parking a FARP.
      std::vector<json> places = {{{"airdrome_id", 0}}};
      if (k != Kind::Runway) places.push_back({{"pad_group_id", 4}});
      for (json args : places) {
        Shape m(r.wp0, r.unit1, r.unit2);
        if (args.contains("airdrome_id")) args["airdrome_id"] = m.airdrome;
        args["group_id"] = 1;
        args["waypoint_index"] = 0;
        Call sent = m.call("modify_waypoint", args);
        EXPECT_FALSE(sent.refused) << args.dump() << " " << sent.text;
      }
    }
    {
      Shape m(r.wp0, r.unit1, r.unit2);
      Call cloned = m.call("clone_group", {{"group_id", 1}, {"offset_position", {{"x", 1000.0}, {"y", 1000.0}}}});
      EXPECT_EQ(cloned.refused, anchored) << cloned.text;
      Call copy = m.call("clone_group", {{"group_id", 1}});
      EXPECT_FALSE(copy.refused) << copy.text;
      EXPECT_EQ(copy.reply.value("start", std::string("free")),
                k == Kind::Deck || k == Kind::Pad ? "linked" : parked ? "parking" : airfield ? "runway" : "free");
      // A copy of a flight in the air starts in the air at its source's altitude.
      if (k == Kind::Air || k == Kind::Follower) {
        const kestrix::Table& made =
            *wendral::tools::write::_find_group(m.mission(), copy.reply["group_id"].get<std::int64_t>()).group.node();
        EXPECT_EQ(kestrix::as_json(*wendral::route_points::of(made).front()->find("alt")),
                  kestrix::as_json(*wendral::route_points::of(m.hawk()).front()->find("alt")));
      }
      // remove_waypoint's advice on waypoint 0.
      Call removed = m.call("remove_waypoint", {{"group_id", 1}, {"waypoint_index", 0}});
      EXPECT_EQ(has(removed, "use move_group"), !anchored) << removed.text;
    }
    {
      Shape m(r.wp0, r.unit1, r.unit2);
      Call added = m.call("add_unit_to_group", {{"group_id", 1}});
      EXPECT_FALSE(added.refused) << added.text;
      // A parked aircraft names its stand, one added on a FARP its pad.
      EXPECT_EQ(!added.reply["allocated_parking"].empty(), parked || k == Kind::Pad) << added.text;
      // The airfield's stands: stand 01 is held by a parked flight.
      json spots = m.s.server().handle({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                                        {"params", {{"name", "list_parking_spots"},
                                                    {"arguments", {{"mission_id", m.id}, {"airdrome_id", m.airdrome}}}}}});
      EXPECT_EQ(spots["result"]["structuredContent"]["result"][0]["free"], !parked);
      Call report = m.call("mission_report", json::object());
      EXPECT_EQ(has(report, "route_missing_airdrome"), r.lacks_airfield) << report.text;
      // A route that takes off from an airfield, a deck or a pad and never lands is told so.
      EXPECT_EQ(has(report, "ground-start route has no Landing"), anchored) << report.text;
      m.call("set_airbase_coalition", {{"airdrome_id", m.airdrome}, {"coalition", "blue"}});
      Call neutral = m.call("set_airbase_coalition", {{"airdrome_id", m.airdrome}, {"coalition", "neutral"}});
      EXPECT_EQ(has(neutral, "'Hawk' (group 1)"), airfield) << neutral.text;
      // The ship sailed out to sea carries a flight that starts on its deck, and no other.
      const double x0 = *kestrix::as_number(wendral::route_points::of(m.hawk()).front()->find("x"));
      Call sailed = m.call("move_group", {{"group_id", 3}, {"position", {{"x", -100000.0}, {"y", 200000.0}}}});
      EXPECT_FALSE(sailed.refused) << sailed.text;
      EXPECT_EQ(sailed.reply.value("linked_flights", json::array()).dump().find("\"Hawk\"") != std::string::npos,
                k == Kind::Deck)
          << sailed.text;
      EXPECT_EQ(*kestrix::as_number(wendral::route_points::of(m.hawk()).front()->find("x")) != x0,
                k == Kind::Deck);
      Call deleted = m.call("delete_group", {{"group_id", 3}});
      EXPECT_FALSE(deleted.refused) << deleted.text;
      EXPECT_EQ(has(deleted, "'Hawk' started on the deck of"), k == Kind::Deck) << deleted.text;
    }
    {
      // delete_group of the aircraft a start names: a follower flies on in the air; a take-off at an airfield
      // keeps its start, its stands and its airfield, the stray link gone.
      Shape m(r.wp0, r.unit1, r.unit2);
      json before = m.held();
      const bool names_lead = r.wp0.find("linkUnit = 70") != std::string::npos;
      if (names_lead) before[1] = nullptr;
      Call gone = m.call("delete_group", {{"group_id", 2}});
      EXPECT_FALSE(gone.refused) << gone.text;
      EXPECT_EQ(wendral::flight_start::kind_name(m.kind()),
                std::string(wendral::flight_start::kind_name(k == Kind::Follower ? Kind::Air : k)));
      if (k != Kind::Follower) EXPECT_EQ(m.held().dump(), before.dump());
    }
    {
      // Both aircraft on one point: validate names two on one stand or pad, or two on one point in the air.
      Shape m(r.wp0, r.unit1, r.unit1);
      Call v = m.call("validate", json::object());
      const bool on_stand = parked || k == Kind::Pad;
      EXPECT_EQ(has(v, "holds 2 aircraft at mission start"), on_stand) << v.text;
      EXPECT_EQ(has(v, "start in the air"), k == Kind::Air || k == Kind::Follower) << v.text;
      // A link of 0 names no unit, as the start reader reads it; only a unit the mission lacks is named.
      EXPECT_EQ(has(v, "which is not in the mission"), r.wp0.find("linkUnit = 99") != std::string::npos) << v.text;
    }
    {
      // set_route given its route back keeps the start: the stands, the airfield and the link.
      Shape m(r.wp0, r.unit1, r.unit2);
      json before = m.held();
      if (r.stray_link) before[1] = nullptr;
      Call route = m.call("get_route", {{"group_id", 1}});
      ASSERT_FALSE(route.refused) << route.text;
      json specs = json::array();
      for (const json& w : route.reply["waypoints"]) specs.push_back(spec_of(w));
      const std::string was = saved_state(m.s.session(m.id));
      Call sent = m.call("set_route", {{"group_id", 1}, {"waypoints", specs}});
      if (r.lacks_airfield) {
        EXPECT_TRUE(sent.refused && has(sent, "requires airdrome_id")) << sent.text;
        EXPECT_EQ(saved_state(m.s.session(m.id)), was);
      } else {
        EXPECT_FALSE(sent.refused) << sent.text;
        EXPECT_EQ(wendral::flight_start::kind_name(m.kind()), std::string(wendral::flight_start::kind_name(k)));
        EXPECT_EQ(m.held().dump(), before.dump());
      }
    }
    for (const char* tool : {"modify_waypoint", "set_route"}) {
      // Waypoint 0 made a turning point where it stands, by modify_waypoint or by set_route given the route back
      // with that type: a flight that stood on the ground leaves it, its aircraft laid out in the air at waypoint 0;
      // a flight already in the air keeps its aircraft where they stand; only a start from the ground itself is
      // named as one.
      SCOPED_TRACE(tool);
      Shape m(r.wp0, r.unit1, r.unit2);
      Call sent;
      if (std::string(tool) == "modify_waypoint") {
        sent = m.call(tool, {{"group_id", 1}, {"waypoint_index", 0}, {"type", "Turning Point"}, {"altitude_m", 500.0}});
      } else {
        Call route = m.call("get_route", {{"group_id", 1}});
        ASSERT_FALSE(route.refused) << route.text;
        json specs = json::array();
        for (const json& w : route.reply["waypoints"]) specs.push_back(spec_of(w));
        specs[0]["type"] = "Turning Point";
        specs[0]["altitude_m"] = 500.0;
        specs[0].erase("airdrome_id");
        specs[0].erase("pad_unit_id");
        sent = m.call(tool, {{"group_id", 1}, {"waypoints", specs}});
      }
      ASSERT_FALSE(sent.refused) << sent.text;
      const kestrix::Table& wp0 = *wendral::route_points::of(m.hawk()).front();
      const double x = *kestrix::as_number(wp0.find("x")), y = *kestrix::as_number(wp0.find("y"));
      const kestrix::Table& second = *wendral::tools::write::_find_group(m.mission(), 1).group.units()[1].node();
      const bool laid_out = *kestrix::as_number(second.find("x")) == x - 40.0 &&
                            *kestrix::as_number(second.find("y")) == y + 40.0 && !second.contains("parking");
      EXPECT_EQ(laid_out, k != Kind::Air && k != Kind::Follower) << sent.text;
      EXPECT_EQ(has(sent, "no longer a start from the ground"), k == Kind::Ground) << sent.text;
    }
    {
      // add_waypoint after waypoint 0 keeps the start, and fills in the new waypoint as the editor does after it:
      // 2,000 m BARO after a start on the ground, waypoint 0's own altitude after one in the air.
      Shape m(r.wp0, r.unit1, r.unit2);
      const json before = m.held();
      Call added = m.call("add_waypoint", {{"group_id", 1}, {"index", 1}, {"position", {{"x", 10000.0}, {"y", 0.0}}}});
      ASSERT_FALSE(added.refused) << added.text;
      EXPECT_EQ(wendral::flight_start::kind_name(m.kind()), std::string(wendral::flight_start::kind_name(k)));
      EXPECT_EQ(m.held().dump(), before.dump());
      const bool in_the_air = k == Kind::Air || k == Kind::Follower;
      EXPECT_EQ(added.reply["waypoint"]["alt"], in_the_air && !r.lacks_airfield ? 500.0 : 2000.0) << added.text;
      EXPECT_EQ(added.reply["waypoint"]["alt_type"], "BARO") << added.text;
    }
    {
      // add_waypoint given waypoint 0 back, in RADIO, on an emptied route builds the same start (a follower's
      // aircraft, which no request names, aside: it starts in the air), an airfield's take-off in BARO; a deck or
      // pad start it leaves to modify_waypoint and the flight makers, changing nothing.
      Shape m(r.wp0, r.unit1, r.unit2);
      Call route = m.call("get_route", {{"group_id", 1}});
      ASSERT_FALSE(route.refused) << route.text;
      json spec = spec_of(route.reply["waypoints"][0]);
      spec["alt_type"] = "RADIO";
      spec["group_id"] = 1;
      m.empty_route();
      const std::string was = saved_state(m.s.session(m.id));
      Call added = m.call("add_waypoint", spec);
      if (r.lacks_airfield) {
        EXPECT_TRUE(added.refused && has(added, "requires airdrome_id")) << added.text;
        EXPECT_EQ(saved_state(m.s.session(m.id)), was);
      } else if (k == Kind::Deck || k == Kind::Pad) {
        EXPECT_TRUE(added.refused && has(added, "give modify_waypoint waypoint 0")) << added.text;
        EXPECT_EQ(saved_state(m.s.session(m.id)), was);
      } else {
        EXPECT_FALSE(added.refused) << added.text;
        const Kind built = k == Kind::Follower ? Kind::Air : k;
        EXPECT_EQ(wendral::flight_start::kind_name(m.kind()), std::string(wendral::flight_start::kind_name(built)));
        EXPECT_EQ(has(added, "radio_altitude_replaced"), airfield) << added.text;
      }
    }
    {
      // modify_waypoint asking a radio altitude of waypoint 0: a take-off at an airfield or on a deck or pad is
      // written in BARO there.
      Shape m(r.wp0, r.unit1, r.unit2);
      const std::string was = saved_state(m.s.session(m.id));
      Call radio = m.call("modify_waypoint", {{"group_id", 1}, {"waypoint_index", 0}, {"alt_type", "RADIO"}});
      if (r.lacks_airfield) {
        EXPECT_TRUE(radio.refused && has(radio, "requires airdrome_id")) << radio.text;
        EXPECT_EQ(saved_state(m.s.session(m.id)), was);
        continue;
      }
      EXPECT_FALSE(radio.refused) << radio.text;
      EXPECT_EQ(has(radio, "radio_altitude_replaced"), anchored) << radio.text;
    }
  }
}

// The unit a start is linked to is found in the mission as it stands at each call, however the calls before read it:
// a deck start whose carrier's unit is renumbered and whose FARP takes the carrier's old number starts on the pad.
TEST(FlightStart, ALinkIsReadAsTheMissionHoldsItAtEachCall) {
  using wendral::flight_start::UnitIndexScope;
  Shape m(rows()[6].wp0, rows()[6].unit1, rows()[6].unit2);
  ASSERT_EQ(m.kind(), Kind::Deck);
  {
    const UnitIndexScope outer(m.mission());
    EXPECT_EQ(m.kind(), Kind::Deck);
    const UnitIndexScope inner(m.mission());
    EXPECT_EQ(m.kind(), Kind::Deck);
  }
  // Calls that read every flight's start, then the units renumbered.
  for (const char* tool : {"validate", "mission_report"}) EXPECT_FALSE(m.call(tool, json::object()).refused) << tool;
  namespace write = wendral::tools::write;
  write::_find_group(m.mission(), 3).group.units().front().node()->set("unitId", kestrix::Value(std::int64_t{61}));
  write::_find_group(m.mission(), 4).group.units().front().node()->set("unitId", kestrix::Value(std::int64_t{60}));
  EXPECT_EQ(m.kind(), Kind::Pad);
  {
    const UnitIndexScope indexed(m.mission());
    EXPECT_EQ(m.kind(), Kind::Pad);
  }
  // Deleting the carrier leaves the flight on its pad; deleting the FARP lifts it.
  Call boat = m.call("delete_group", {{"group_id", 3}});
  ASSERT_FALSE(boat.refused) << boat.text;
  EXPECT_FALSE(has(boat, "'Hawk' started on")) << boat.text;
  EXPECT_EQ(m.kind(), Kind::Pad);
  Call pad = m.call("delete_group", {{"group_id", 4}});
  ASSERT_FALSE(pad.refused) << pad.text;
  EXPECT_TRUE(has(pad, "'Hawk' started on")) << pad.text;
  EXPECT_EQ(m.kind(), Kind::Air);
}

// Where a landing lands, one answer in every tool that asks: the report's finding of a landing with no place, the
// card's arrival field, the editor's rule that writes a landing at a place in BARO, and the airfields the picture
// frames. A deck or pad is a ship or static the mission holds, whatever airfield the landing also names; an airfield
// is a whole number other than 0.
TEST(FlightStart, EveryToolReadsOneLandingPlace) {
  struct Case {
    const char* what;
    std::string links;    // the landing's fields (AIRDROME stands for the map's first airfield)
    std::string arrival;  // the card's arrival field; AIRFIELD stands for that airfield's name
    bool framed = false;  // the picture frames the airfield
  } cases[] = {
      {"an airfield", "airdromeId = AIRDROME", "AIRFIELD", true},
      {"a deck", "linkUnit = 60, helipadId = 60", "Boat-1 (ship)"},
      {"a pad", "linkUnit = 50, helipadId = 50", "Pad-1 (FARP)"},
      {"a deck, naming an airfield too", "linkUnit = 60, helipadId = 60, airdromeId = AIRDROME", "Boat-1 (ship)"},
      {"airfield 0", "airdromeId = 0", ""},
      {"an airfield written as text", "airdromeId = 'AIRDROME'", ""},
      {"a link to a unit the mission does not hold", "linkUnit = 99, helipadId = 99", ""},
      {"a link to an aircraft", "linkUnit = 70", ""},
      {"a link to no unit, at an airfield", "linkUnit = 99, airdromeId = AIRDROME", "AIRFIELD", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shape m(start("TakeOffGround", "From Ground Area", "0", "0", ""), "x = 0, y = 0", "x = 40, y = 40");
    std::string links = c.links;
    const std::string id = std::to_string(m.airdrome);
    for (std::size_t at; (at = links.find("AIRDROME")) != std::string::npos;) links.replace(at, 8, id);
    kestrix::TableRef landing = kestrix::loads(
        "p = { x = 10000, y = 10000, alt = 100, alt_type = 'BARO', type = 'Land', action = 'Landing', speed = 50, "
        "ETA = 0, ETA_locked = false, speed_locked = true, " + links + " }");
    kestrix::Table& points =
        *wendral::tools::write::_find_group(m.mission(), 1).group.node()->find("route")->table()->find("points")->table();
    points.set(std::int64_t{3}, *landing->find("p"));
    const bool placed = !c.arrival.empty();
    std::string arrival = c.arrival == "AIRFIELD" ? m.mission().terrain->airport_list().front()->name : c.arrival;
    if (arrival.empty()) arrival = "landing in the field";

    Call report = m.call("mission_report", json::object());
    EXPECT_EQ(has(report, "waypoint 2 (action='Landing') has no airdrome_id set"), !placed) << report.text;
    EXPECT_EQ(wendral::tools::route::written_in_baro(m.mission(), *points.find(std::int64_t{3})->table(), 2), placed);
    namespace card = wendral::tools::resources::flight_card;
    const auto groups = wendral::naming::all_groups(m.mission());
    const wendral::picture::CardSheet sheet = card::read(m.mission(), wendral::tools::write::_find_group(m.mission(), 1),
                                                         card::UnitSystem::Metric, groups);
    std::string field;
    for (const wendral::picture::CardSection& section : sheet.sections)
      if (section.title == "Departure and arrival") field = section.rows.at(0).at(2);
    EXPECT_EQ(field, arrival);
    const wendral::picture::Scene scene = wendral::picture::read_scene(m.mission(), wendral::picture::MapRequest{});
    EXPECT_EQ(std::count(scene.used_airfields.begin(), scene.used_airfields.end(), m.airdrome), c.framed ? 1 : 0);
  }
}

}  // namespace
