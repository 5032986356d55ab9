// The route tools on a small Caucasus mission: insertion positions, a start re-established after a type
// change, parking all or none, modify_waypoint's refusal order, the undo of a failed step, a deck or pad take-off's
// or landing's altitude in BARO, the units that go where waypoint 0 is put, an air start set over ground higher
// than the editor's start altitude, and a new waypoint's filled-in altitude converted to the reference asked.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <set>

#include "../support/closed_refusal.h"
#include "../dcs/dcs_env.h"
#include "../support/terrain_pack.h"
#include "../write/support.h"
#include "../write/route_as_read.h"
#include "kestrix/lua_table.h"
#include "kestrix/table_text.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/placement/ground_height.h"
#include "wendral/placement/rounding.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/groups/write.h"

namespace {

using namespace write_test;

// A Caucasus mission holding one blue two-ship F-16 flight (group 1, at x 0, y 0) whose route is `points` (Lua
// text, the word AIRDROME standing for the map's first airfield), its units at x 5000 and 5040, with that airfield
// given `fitting` stands an F-16 fits and two it does not; or a pair of another `category` and unit `type`.
struct Mission {
  // The members are destroyed in reverse order, so the server goes first, then the temporary
  // directory and last the environment that named it.
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  Server s;
  std::string id;
  std::int64_t airdrome = 0;
  // Leaves a mission that looks freshly opened, with one group the tests address by default.
  // `fitting` decides whether the pair can be parked: 2 is enough for both, 1 forces the
  // all-or-none refusal. The category and type are given together and have to match, as the text
  // is not checked here.
  Mission(const std::string& points, int fitting, const std::string& unit_extra = "",
          const std::string& category = "plane", const std::string& type = "F-16C_50") {
    // Pointing the install path at an empty directory keeps terrain files on the machine out of
    // the results. Tests that need ground heights bring a height source or a small pack of their
    // own. It has to be set before the mission is made.
    env.set("DCS_INSTALL_PATH", dir.str());
    wendral::Session& session = s.pool().new_mission("Caucasus");
    id = session.session_id;
    kestrix::Mission& m = *session.mission;
    kestrix::Airport& a = *m.terrain->airport_list().front();
    airdrome = a.id;
    a.parking_slots.clear();
    // With `fitting` 2 this makes stands 1 and 2 for aeroplanes and 3 and 4 for helicopters. The
    // two unsuitable ones are there so that a search which merely counted free stands would find
    // room where an F-16 has none.
    for (int i = 1; i <= fitting + 2; ++i) {
      kestrix::ParkingSlot stand;
      stand.crossroad_idx = i;
      // The name has two digits, '01', while the index is a plain number. An airfield start writes
      // this name into parking_id, which is what the parking checks compare.
      stand.slot_name = "0" + std::to_string(i);
      stand.position = m.terrain->point(a.position.x + 100.0 * i, a.position.y);
      stand.airplanes = i <= fitting;  // the others take helicopters only
      stand.helicopter = i > fitting;
      stand.width = stand.length = 40;
      a.parking_slots.push_back(stand);
    }
    // The units stand 5 km away from the group and its waypoint 0 at the origin. This lets a test
    // tell three outcomes apart: units left alone at 5000, units shifted by the waypoint's move,
    // and a flight laid out anew at the waypoint.
    std::string text = "{ { id = 2, name = 'USA', " + category + " = { group = { { groupId = 1, name = 'Hawk', "
                       "start_time = 0, x = 0, y = 0, route = { points = { " + points + " } }, units = { "
                       "{ unitId = 1, name = 'Hawk-1', type = '" + type + "', x = 5000, y = 0, skill = 'High' " +
                       unit_extra + " }, { unitId = 2, name = 'Hawk-2', type = '" + type + "', x = 5040, y = 0, "
                       "skill = 'High' " + unit_extra + " } } } } } } }";
    // Runs until the word is gone, so several points may refer to the airfield. The replacement is
    // digits and cannot contain the word again, which is why the loop ends.
    for (std::size_t at; (at = text.find("AIRDROME")) != std::string::npos;) text.replace(at, 8, std::to_string(airdrome));
    kestrix::TableRef t = kestrix::loads("c = " + text);
    m.mission->find("coalition")->table()->find("blue")->table()->set("country", *t->find("c"));
    // Building the fixture is not an edit under test. With the flag cleared, a refused call can be
    // checked for leaving the session as not modified.
    session.dirty = false;
  }
  // Adds the mission id to whatever the test passes and assumes group 1 unless another group is
  // named. A refusal comes back in the result and is not thrown, so callers look at `refused`
  // before they read the reply.
  Call call(const std::string& tool, json args) {
    args["mission_id"] = id;
    if (!args.contains("group_id")) args["group_id"] = 1;
    return s.call(tool, args);
  }
  // Looks the group up again on each use and returns the live table. A tool may replace the whole
  // route, so points fetched before a call should not be taken as the points after it.
  kestrix::Table& group() { return *wendral::tools::write::_find_group(*s.session(id).mission, 1).group.node(); }
  std::vector<kestrix::TableRef> points() { return wendral::route_points::of(group()); }
  // An absent key and an empty text both give "". Where that difference matters, as for an empty
  // name or a removed airfield, the tests ask the table with contains.
  std::string text(std::size_t wp, const char* key) {
    const kestrix::Value* v = points()[wp]->find(key);
    return v && v->if_text() ? *v->if_text() : "";
  }
  // Puts unit i on stand i.
  void park() {
    // Writes both keys that hold a stand, the number in parking and the two-digit name in
    // parking_id. It does not touch waypoint 0, so it suits routes that start from parking.
    auto units = wendral::tools::write::_find_group(*s.session(id).mission, 1).group.units();
    for (std::size_t i = 0; i < units.size(); ++i) {
      units[i].node()->set("parking", kestrix::Value(std::to_string(i + 1)));
      units[i].node()->set("parking_id", kestrix::Value("0" + std::to_string(i + 1)));
    }
  }
  // Gives one entry per unit in order, with '-' for a unit that holds no stand, so released stands
  // and allotted ones can be compared in one list.
  std::vector<std::string> parking() {
    std::vector<std::string> out;
    for (const auto& u : wendral::tools::write::_find_group(*s.session(id).mission, 1).group.units()) {
      const kestrix::Value* v = u.node()->find("parking_id");
      out.push_back(v && v->if_text() ? *v->if_text() : "-");
    }
    return out;
  }
};

const std::string AIR = "{ x = 0, y = 0, alt = 2000, type = 'Turning Point', action = 'Turning Point', speed = 200, "
                        "ETA = 0, ETA_locked = true, speed_locked = true }";
// Holds the same 200 m/s and 2000 m as AIR but with its time unlocked, so a route of AIR and these
// has one anchor. Its ETA of 0 is stale, which is of no matter until a test looks at times.
std::string tp(int x) {
  return "{ x = " + std::to_string(x) + ", y = 0, alt = 2000, type = 'Turning Point', action = 'Turning Point', speed = "
         "200, ETA = 0, ETA_locked = false, speed_locked = true }";
}
// Placed at the origin and not at the airfield, so a tool that snaps a landing onto the field
// visibly moves it.
std::string land(const std::string& type = "Land", const std::string& action = "Landing") {
  return "{ x = 0, y = 0, alt = 0, type = '" + type + "', action = '" + action + "', speed = 150, ETA = 0, "
         "ETA_locked = false, speed_locked = true, airdromeId = AIRDROME }";
}
// AIR, then turning points 20 and 40 km east holding the times the editor works out (100 and 200 s at 200 m/s).
const std::string TIMED = AIR + ", " + [] {
  std::string out;
  for (int k : {1, 2})
    out += std::string(k == 1 ? "" : ", ") + "{ x = " + std::to_string(20000 * k) + ", y = 0, alt = 2000, type = "
           "'Turning Point', action = 'Turning Point', speed = 200, ETA = " + std::to_string(100 * k) +
           ", ETA_locked = false, speed_locked = true }";
  return out;
}();
// A landing at the airfield stored by its type alone, with no action.
const std::string LAND_BY_TYPE = "{ x = 0, y = 0, alt = 0, type = 'Land', speed = 150, ETA = 0, ETA_locked = false, "
                                 "speed_locked = true, airdromeId = AIRDROME }";
// The parking start carries one task marked auto, the datalink that the editor adds on its own.
// Tasks marked this way survive a replaced route, and the tests use it to check that.
const std::string PARKED = "{ x = 0, y = 0, alt = 0, type = 'TakeOffParking', action = 'From Parking Area', speed = "
                           "138, ETA = 0, ETA_locked = true, speed_locked = true, airdromeId = AIRDROME, task = { id = "
                           "'ComboTask', params = { tasks = { { id = 'WrappedAction', number = 1, auto = true, enabled "
                           "= true, params = { action = { id = 'EPLRS', params = { value = true } } } } } } } }";

// A negative index counts back from the end and is clamped at 0: -1 on three points is 2, before
// the last, and -5 is 0. An index past the end appends. With none given the point is appended,
// unless the route ends in a landing, in which case it goes before it. Whatever resolves to 0 is
// refused.
TEST(RouteTools, WhereAddWaypointInserts) {
  struct Case {
    const char* what;
    std::string route;
    std::optional<int> index;
    int inserted_at;  // -1: refused with the index=0 sentence
  };
  const Case cases[] = {
      {"[take-off, landing] without an index: before the landing", AIR + ", " + land(), std::nullopt, 1},
      {"-1 on three points: before the last", AIR + ", " + tp(1000) + ", " + tp(2000), -1, 2},
      {"-1 on one point reaches waypoint 0", AIR, -1, -1},
      {"-5 on three points reaches back to 0", AIR + ", " + tp(1000) + ", " + tp(2000), -5, -1},
      {"9 on three points appends", AIR + ", " + tp(1000) + ", " + tp(2000), 9, 3},
      {"no index before a terminal refuel-and-rearm landing", AIR + ", " + land("LandingReFuAr", "LandingReFuAr"),
       std::nullopt, 1},
      {"no index before a landing stored by its type alone", AIR + ", " + LAND_BY_TYPE, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(c.route, 2);
    json args = {{"position", {{"x", 500.0}, {"y", 500.0}}}, {"speed_kmh", 500}, {"altitude_m", 3000}};
    if (c.index) args["index"] = *c.index;
    const std::size_t before = m.points().size();
    Call r = m.call("add_waypoint", args);
    if (c.inserted_at < 0) {
      ASSERT_TRUE(r.refused);
      // rfind with position 0 matches only at the beginning, so this asks whether the text starts
      // with the phrase. The same idiom is used for the refusals throughout.
      EXPECT_EQ(r.text.rfind("index=0 would insert a waypoint BEFORE the group's spawn", 0), 0u) << r.text;
      EXPECT_EQ(m.points().size(), before);
      // A refusal must not mark the mission as modified either, or the user would be asked to save
      // something that did not change.
      EXPECT_FALSE(m.s.session(m.id).dirty);
      continue;
    }
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["inserted_at"], c.inserted_at);
    EXPECT_EQ(r.reply["route_length"], before + 1);
  }
}

// Waypoint 0 of a vehicle or ship group is where its units stand, not an aircraft's start on stands: index 0 is
// refused in the ground and ship sentence, and the mission stays as it was.
TEST(RouteTools, IndexZeroOfAGroundOrShipRouteIsRefusedInItsOwnSentence) {
  // The whole sentence is compared, since it has to speak of units standing round the spawn and
  // must not mention stands or take-offs, which these groups lack.
  const std::string sentence =
      "index=0 would insert a waypoint BEFORE the group's spawn, and nothing was changed. Waypoint 0 is not a route "
      "point -- it is where the group comes into existence, and its units stand round it. Inserting before it leaves "
      "the units standing at the old place while the route starts at the new one. The Mission Editor has no such "
      "operation either. Use index=1 to put a waypoint immediately after the spawn, or move_group (or "
      "modify_waypoint on waypoint 0) to change where the group starts.";
  const std::string ground = "{ x = 0, y = 0, alt = 0, type = 'Turning Point', action = 'Off Road', speed = 5, ETA = 0, "
                             "ETA_locked = true, speed_locked = true }, { x = 2000, y = 0, alt = 0, type = 'Turning "
                             "Point', action = 'Off Road', speed = 5, ETA = 0, ETA_locked = false, speed_locked = true }";
  for (const auto& [category, type] : {std::pair{"vehicle", "M 818"}, {"ship", "CVN_71"}}) {
    SCOPED_TRACE(category);
    Mission m(ground, 0, "", category, type);
    // The state is taken as one text before the call and compared with the same text after it, so
    // a change anywhere in it is caught and not just one in the route.
    const std::string before = saved_state(m.s.session(m.id));
    Call r = m.call("add_waypoint", {{"position", {{"x", 500.0}, {"y", 500.0}}}, {"index", 0}});
    ASSERT_TRUE(r.refused) << r.reply.dump();
    EXPECT_EQ(r.text, sentence);
    EXPECT_EQ(saved_state(m.s.session(m.id)), before);
  }
}

// Index 2 on a two-point route is the end, so the caller has asked outright for a point after the
// landing. The landing is then no longer the end of the flight: it becomes a turning point, loses
// its airfield, and the reply's first warning says so.
TEST(RouteTools, AppendingAfterALandingLiftsIt) {
  Mission m(AIR + ", " + land(), 2);
  Call r = m.call("add_waypoint", {{"position", {{"x", 9000.0}, {"y", 0.0}}}, {"index", 2}, {"speed_kmh", 500},
                                   {"altitude_m", 3000}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["warnings"][0]["code"], "waypoint_left_the_ground");
  EXPECT_EQ(m.text(1, "type"), "Turning Point");
  EXPECT_FALSE(m.points()[1]->contains("airdromeId"));
}

// Waypoint 0's type decides where the flight comes into being, so changing it also settles its
// airfield and its units' stands. Stands are kept between the two kinds of parking, released for a
// runway or air start, and found anew when a runway start becomes a parking start.
TEST(RouteTools, WaypointZeroRetypedReestablishesTheStart) {
  struct Case {
    const char* what;
    std::string start_type, start_action, new_type;
    std::vector<std::string> parking_after;
    // Compared as a list, so the order counts: a lift off the ground is told before the relinked
    // start, and the neutral airfield comes last.
    std::vector<std::string> codes;  // warnings' codes; the fixture's airfield is neutral, so a start left there is named
    bool keeps_airfield;
  };
  const Case cases[] = {
      {"cold to hot parking: stands and airfield stay", "TakeOffParking", "From Parking Area", "TakeOffParkingHot",
       {"01", "02"}, {"flights_at_neutral_airfield"}, true},
      {"parking to runway: stands released", "TakeOffParking", "From Parking Area", "TakeOff", {"-", "-"},
       {"spawn_relinked", "flights_at_neutral_airfield"}, true},
      {"parking to a turning point: lifted, airfield and stands cleared", "TakeOffParking", "From Parking Area",
       "Turning Point", {"-", "-"}, {"waypoint_left_the_ground", "spawn_relinked"}, false},
      {"runway to parking: fresh stands", "TakeOff", "From Runway", "TakeOffParking", {"01", "02"},
       {"spawn_relinked", "flights_at_neutral_airfield"}, true},
      {"runway to a turning point: lifted, the runway start left is told", "TakeOff", "From Runway", "Turning Point",
       {"-", "-"}, {"waypoint_left_the_ground", "spawn_relinked"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool parked = c.start_action == "From Parking Area";
    std::string start = "{ x = 0, y = 0, alt = 0, type = '" + c.start_type + "', action = '" + c.start_action +
                        "', speed = 138, ETA = 0, ETA_locked = true, speed_locked = true, airdromeId = AIRDROME }";
    Mission m(start + ", " + tp(20000), 2);
    // Only a start from parking holds stands beforehand. Parking the runway rows as well would
    // make 'fresh stands' impossible to tell from stands that were simply left.
    if (parked) m.park();
    Call r = m.call("modify_waypoint", {{"waypoint_index", 0}, {"type", c.new_type}});
    ASSERT_FALSE(r.refused) << r.text;
    std::vector<std::string> codes;
    for (const auto& w : r.reply["warnings"]) codes.push_back(w["code"]);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(m.parking(), c.parking_after);
    EXPECT_EQ(m.points()[0]->contains("airdromeId"), c.keeps_airfield);
    // The reply lists what the caller asked to change. The action, airfield and stands that
    // followed from it are told by the warnings instead.
    EXPECT_EQ(r.reply["updated"], json::array({"type"}));
  }
}

// One stand fits and the flight has two aircraft, so no partial parking is allowed. The steps
// before the search for stands have already altered the waypoint by then, and the test holds that
// all of it is rolled back.
TEST(RouteTools, ParkingIsAllOrNoneAndAFailedRetypeIsUndone) {
  const std::string runway = "{ x = 0, y = 0, alt = 0, type = 'TakeOff', action = 'From Runway', speed = 138, ETA = "
                             "0, ETA_locked = true, speed_locked = true, airdromeId = AIRDROME }";
  Mission m(runway + ", " + tp(20000), 1);
  kestrix::TableRef before = m.group().clone();
  // The altitude is given along with the type so that the rollback has a second value to restore.
  // The clone taken before it includes the units.
  Call r = m.call("modify_waypoint", {{"waypoint_index", 0}, {"type", "TakeOffParking"}, {"altitude_m", 300}});
  ASSERT_TRUE(r.refused);
  EXPECT_NE(r.text.find("has too few free parking stands that fit 2 x F-16C_50, so waypoint 0 cannot become a "
                        "parking start. Nothing was changed. Use a runway start, or an airfield with room"),
            std::string::npos)
      << r.text;
  EXPECT_TRUE(m.group() == *before) << "the waypoint, its type and the units are as before";
  EXPECT_FALSE(m.s.session(m.id).dirty);

  // A start moved to an airfield with too few stands: refused, and the flight is where it was.
  std::int64_t other = 0;
  for (const auto& a : m.s.session(m.id).mission->terrain->airport_list())
    if (a->id != m.airdrome) other = a->id;
  // Any other airfield will do, as it only has to differ from the one with a single stand. The
  // flight's start is stored there by hand, and the call then tries to bring it to the crowded
  // field.
  m.points()[0]->set("airdromeId", kestrix::Value(other));
  kestrix::TableRef elsewhere = m.group().clone();
  Call moved = m.call("modify_waypoint", {{"waypoint_index", 0}, {"type", "TakeOffParking"},
                                          {"airdrome_id", m.airdrome}});
  ASSERT_TRUE(moved.refused);
  EXPECT_NE(moved.text.find(", so 'Hawk' cannot start there. Nothing was changed."), std::string::npos) << moved.text;
  EXPECT_TRUE(m.group() == *elsewhere);

  // The same through set_route: the old route comes back, tasks and all.
  Mission p(PARKED + ", " + tp(20000), 1, ", parking = '1', parking_id = '01'");
  // The first call has to succeed, because it makes the route the second call must preserve: a
  // runway start and one more point.
  Call s = p.call("set_route", {{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}},
                                                            {"type", "TakeOff"},
                                                            {"airdrome_id", p.airdrome}},
                                                           {{"position", {{"x", 9000.0}, {"y", 0.0}}}}})}});
  ASSERT_FALSE(s.refused) << s.text;  // a runway start needs no stand
  Call back = p.call("set_route", {{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}},
                                                               {"type", "TakeOffParking"},
                                                               {"airdrome_id", p.airdrome}}})}});
  ASSERT_TRUE(back.refused);
  // The refused route had a single point of another type. Finding a runway start and two points
  // shows that the earlier route was restored and not partly overwritten.
  EXPECT_EQ(p.text(0, "type"), "TakeOff");
  EXPECT_EQ(p.points().size(), 2u);
}

// The waypoints given carry no tasks, so what is found at waypoint 0 afterwards was carried over
// from the old route. The flight also keeps its stands, since it starts from parking at the same
// airfield as before.
TEST(RouteTools, SetRouteKeepsWaypointZerosAutomaticTasks) {
  Mission m(PARKED + ", " + tp(20000), 2);
  m.park();
  Call r = m.call("set_route", {{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}},
                                                            {"type", "TakeOffParking"},
                                                            {"airdrome_id", m.airdrome}},
                                                           {{"position", {{"x", 30000.0}, {"y", 0.0}}},
                                                            {"speed_kmh", 700}}})}});
  ASSERT_FALSE(r.refused) << r.text;
  // False means the tool did not have to lock a time by itself for the route to have an anchor.
  EXPECT_EQ(r.reply["eta_auto_locked"], false);
  // Lua lists appear in replies as objects keyed by text from '1', so the first task is under "1"
  // and not under 0.
  EXPECT_EQ(r.reply["route"][0]["task"]["params"]["tasks"]["1"]["params"]["action"]["id"], "EPLRS");
  bool noted = false;
  for (const auto& w : r.reply["warnings"]) noted = noted || w.value("code", "") == "automatic_tasks_kept";
  EXPECT_TRUE(noted);
  EXPECT_EQ(m.parking(), (std::vector<std::string>{"01", "02"}));
}

// An air start given a parking type takes the stands, and its waypoint 0 follows the lead's stand.
// The start's own values are filled in on the way, so the caller's speed has to be put back
// afterwards, or the editor's would win.
TEST(RouteTools, SetRouteParksAnAirStartAndTheCallersSpeedWins) {
  Mission m(AIR + ", " + tp(20000), 2);
  Call r = m.call("set_route", {{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}},
                                                            {"type", "TakeOffParking"},
                                                            {"airdrome_id", m.airdrome},
                                                            {"speed_kmh", 300}},
                                                           {{"position", {{"x", 30000.0}, {"y", 0.0}}}}})}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(m.parking(), (std::vector<std::string>{"01", "02"}));
  const json& wp0 = r.reply["route"][0];
  // 300 km/h is 83.33 m/s. The tool stores speeds rounded to 13 decimals, so the expectation is
  // rounded the same way and not compared with the bare quotient.
  EXPECT_DOUBLE_EQ(wp0["speed"].get<double>(), wendral::pyfmt::round(300 / 3.6, 13));
  auto lead = wendral::tools::write::_find_group(*m.s.session(m.id).mission, 1).group.units()[0].position();
  // The caller gave x 0, yet the waypoint is found where the lead aircraft now stands. The
  // position given for a parking start is thereby overruled by the stand.
  EXPECT_EQ(wp0["x"].get<double>(), lead->first);
  EXPECT_EQ(r.reply["eta_auto_locked"], false);
  EXPECT_EQ(r.reply["warnings"][0]["code"], "spawn_relinked");
}

// Several rows carry two mistakes at once, and the sentence that comes back shows which is looked
// at first: index, then type, then airfield. Anyone who moves a check in the tool will see the
// affected row fail. The group must equal its clone after every one of them.
TEST(RouteTools, ModifyWaypointRefusesInItsOrder) {
  struct Case {
    const char* what;
    json args;
    const char* starts;
  };
  // The last two rows rest on times. An ETA on waypoint 1 leaves two anchors with a locked speed
  // between them and nothing to solve. An ETA of 50 on waypoint 2 cannot be met, because the
  // locked 20 km leg before it takes 100 s at 200 m/s.
  const Case cases[] = {
      {"the index before the type", {{"waypoint_index", 5}, {"type", "Warp"}}, "waypoint_index 5 out of range"},
      {"a negative index", {{"waypoint_index", -1}}, "waypoint_index -1 out of range (group has 3 waypoints, 0-2)"},
      {"the type before the airfield", {{"waypoint_index", 1}, {"type", "Warp"}, {"airdrome_id", 9999}},
       "Unknown waypoint type 'Warp'"},
      {"an airfield of no map", {{"waypoint_index", 1}, {"airdrome_id", 9999}}, "airdrome_id 9999 is not an airfield"},
      {"a pad on a turning point", {{"waypoint_index", 1}, {"pad_group_id", 7}}, "pad_group_id and pad_unit_id set"},
      {"a landing given an airfield and a pad before the pad is read",
       {{"waypoint_index", 1}, {"type", "Land"}, {"airdrome_id", "AIRDROME"}, {"pad_group_id", 7}},
       "airdrome_id and pad_group_id both name where the flight lands; give one. Nothing was changed."},
      {"a landing without a place", {{"waypoint_index", 1}, {"type", "Land"}}, "Waypoint type 'Land' is a takeoff"},
      {"radio above its cap", {{"waypoint_index", 1}, {"alt_type", "RADIO"}, {"altitude_m", 1500}},
       "alt_type='RADIO' caps the altitude at 1200 m and 1500 m was given"},
      {"an unlocked speed on waypoint 0 before its ETA", {{"waypoint_index", 0}, {"speed_locked", false}, {"ETA", 5}},
       "waypoint 0's speed cannot be unlocked"},
      {"an ETA on waypoint 0", {{"waypoint_index", 0}, {"ETA", 5}}, "waypoint 0's arrival time IS"},
      {"the lock on its own", {{"waypoint_index", 1}, {"ETA_locked", true}}, "ETA_locked cannot be set on its own"},
      {"a time and its unlock together", {{"waypoint_index", 2}, {"ETA", 900}, {"ETA_locked", false}},
       "ETA makes the waypoint a time anchor and ETA_locked=false"},
      {"unlocking the only anchor", {{"waypoint_index", 0}, {"ETA_locked", false}},
       "waypoint 0 is this route's only ETA-locked waypoint"},
      {"a second anchor with nothing to solve", {{"waypoint_index", 1}, {"ETA", 600}},
       "This change would leave this group with a route"},
      {"an unreachable time on target", {{"waypoint_index", 2}, {"ETA", 50}, {"speed_locked", false}},
       "This change would leave this group with a route"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(AIR + ", " + tp(20000) + ", " + tp(40000), 2);
    kestrix::TableRef before = m.group().clone();
    json args = c.args;
    // The airfield's id is known only once the mission exists, so the row holds a word that is
    // replaced here. Going through value() with a null default lets rows without that key pass.
    if (args.value("airdrome_id", json(nullptr)) == "AIRDROME") args["airdrome_id"] = m.airdrome;
    Call r = m.call("modify_waypoint", args);
    ASSERT_TRUE(r.refused) << r.text;
    EXPECT_EQ(r.text.rfind(c.starts, 0), 0u) << r.text;
    EXPECT_TRUE(m.group() == *before);
  }
}

// A type of megabytes is named by its start: the refusal stays under 4 KiB and the group as it was.
TEST(RouteTools, AnUnknownTypeOfMegabytesIsNamedByItsStart) {
  // 3 << 20 is 3,145,728 characters. A refusal that quoted the type whole would send all of it
  // back to the caller.
  const std::string type(3 << 20, 'W');
  const json calls[][2] = {
      {"modify_waypoint", {{"waypoint_index", 1}, {"type", type}}},
      {"set_route", {{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", type}}})}}},
      {"add_waypoint", {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", type}}},
  };
  for (const auto& [tool, args] : calls) {
    SCOPED_TRACE(tool.get<std::string>());
    Mission m(AIR + ", " + tp(20000), 2);
    // Clones the whole mission and not the group alone, since three different tools are driven
    // here and any of them could leave traces elsewhere.
    kestrix::TableRef before = m.s.session(m.id).mission->mission->clone();
    Call r = m.call(tool.get<std::string>(), args);
    ASSERT_TRUE(r.refused);
    EXPECT_LT(r.text.size(), 4096u);
    EXPECT_EQ(r.text.rfind("Unknown waypoint type 'WWWWW", 0), 0u) << r.text.substr(0, 300);
    EXPECT_TRUE(*m.s.session(m.id).mission->mission == *before);
  }
}

TEST(RouteTools, ADeckStartIsNotRetypedToARunwayStart) {
  Mission m("{ x = 0, y = 0, alt = 0, type = 'TakeOffParking', action = 'From Parking Area', speed = 41, ETA = 0, "
            "ETA_locked = true, speed_locked = true, helipadId = 77, linkUnit = 77 }, " + tp(20000), 2);
  // The carrier the flight starts on.
  kestrix::Table& usa = *kestrix::_lua_list(m.s.session(m.id).mission->mission->find("coalition")->table()->find(
      "blue")->table()->find("country"))[0].table();
  // The start refers to unit 77 by linkUnit and helipadId, so the ship has to exist for the link
  // to be resolved. It is added to the flight's own country.
  usa.set("ship", *kestrix::loads("s = { group = { { groupId = 7, name = 'Boat', route = { points = { { x = 0, y = 0 } "
                                  "} }, units = { { unitId = 77, name = 'Boat-1', type = 'CVN_71', x = 0, y = 0 } } } "
                                  "} }")->find("s"));
  kestrix::TableRef before = m.group().clone();
  // A ship has stands but no runway start, so the plain take-off is refused, whereas the hot
  // variant below is accepted because it changes only the state of the engines.
  Call r = m.call("modify_waypoint", {{"waypoint_index", 0}, {"type", "TakeOff"}});
  ASSERT_TRUE(r.refused);
  EXPECT_EQ(r.text.rfind("a ship or FARP start is from parking, cold or hot", 0), 0u) << r.text;
  EXPECT_TRUE(m.group() == *before);
  Call hot = m.call("modify_waypoint", {{"waypoint_index", 0}, {"type", "TakeOffParkingHot"}});
  ASSERT_FALSE(hot.refused) << hot.text;
  EXPECT_EQ(m.text(0, "action"), "From Parking Area Hot");
  EXPECT_TRUE(m.points()[0]->contains("linkUnit")) << "cold to hot keeps the deck";
}

// Follows one mission through several edits, so each step depends on the one before. A refused
// step in between leaves the route as the next one expects it.
TEST(RouteTools, ModifyWaypointSolvesAndConvertsAltitudes) {
  Mission m(AIR + ", " + tp(20000) + ", " + tp(40000), 2);
  // Fixing the time and unlocking the speed belong in one call: with the speed still locked the
  // new anchor would leave nothing to solve and be refused.
  Call r = m.call("modify_waypoint", {{"waypoint_index", 2}, {"ETA", 200}, {"speed_locked", false}});
  ASSERT_FALSE(r.refused) << r.text;
  // Waypoint 1's leg is locked at 200 m/s (100 s); the 20 km after it take the other 100 s.
  EXPECT_EQ(r.reply["waypoint"]["speed"], 200);
  EXPECT_EQ(r.reply["waypoint"]["ETA"], 200);
  // Without waypoint 2's anchor its unlocked speed has no fixed time after it to be solved
  // against, so the route would not be valid.
  Call u = m.call("modify_waypoint", {{"waypoint_index", 2}, {"ETA_locked", false}});
  ASSERT_TRUE(u.refused) << "waypoint 0 is locked too, but unlocking the time leaves an unlocked speed unbracketed";
  Call n = m.call("modify_waypoint", {{"waypoint_index", 1}, {"name", ""}});
  ASSERT_FALSE(n.refused);
  EXPECT_TRUE(m.points()[1]->contains("name"));
  // Saved, the empty name given is kept as an empty name key; a new waypoint never named has none.
  ASSERT_FALSE(m.call("add_waypoint", {{"position", {{"x", 60000.0}, {"y", 0.0}}}, {"speed_kmh", 500},
                                       {"altitude_m", 3000}, {"name", ""}}).refused);
  ASSERT_FALSE(m.call("add_waypoint", {{"position", {{"x", 70000.0}, {"y", 0.0}}}, {"speed_kmh", 500},
                                       {"altitude_m", 3000}}).refused);
  // Looks at the table as a save would write it and not at the one in memory, because the question
  // is whether the name key reaches the file.
  kestrix::TableRef saved = wendral::model_rules::mission_table(*m.s.session(m.id).mission);
  std::vector<kestrix::TableRef> out;
  wendral::route_eta::_moving_groups(*saved, [&](std::string_view, kestrix::Table& g) { out = wendral::route_points::of(g); });
  // Three waypoints at first and two added. The named one is at 3 and the unnamed at 4, which the
  // next two checks rely on.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_TRUE(out[3]->contains("name"));
  EXPECT_FALSE(out[4]->contains("name"));
}

// A helicopter's start from the ground retyped to a turning point is lifted to the editor's 500 m, or to the ground
// where that is higher, and told, with the way back to the start from the ground.
TEST(RouteTools, AStartFromTheGroundRetypedIsLiftedToTheGroundWhereHigher) {
  // The two heights lie on either side of the editor's 500 m, so each arm of the maximum is taken
  // once: 100 m gives 500 and 800 m gives 800.
  for (const double ground : {100.0, 800.0}) {
    SCOPED_TRACE(std::to_string(ground) + " m ground");
    wendral::flight_common::ScopedHeightSource height([=](const std::string&, double, double) { return ground; });
    // The point's own 30 m RADIO must not survive the lift. The new altitude is written in BARO,
    // so a kept reference would place the helicopter at a different height.
    Mission m("{ x = 5000, y = 0, alt = 30, alt_type = 'RADIO', type = 'TakeOffGround', action = 'From Ground Area', "
              "speed = 0, ETA = 0, ETA_locked = true, speed_locked = true }, " + tp(20000), 2);
    // The flight made a pair of helicopters.
    kestrix::Table& usa = *kestrix::_lua_list(
        m.s.session(m.id).mission->mission->find("coalition")->table()->find("blue")->table()->find("country"))[0]
                               .table();
    // The group is filed again under helicopters and the old key removed, since a start from the
    // ground is refused for a plane. The group table stays the same, so the lookup by id still
    // finds it.
    usa.set("helicopter", *usa.find("plane"));
    usa.erase("plane");
    for (const auto& u : wendral::tools::write::_find_group(*m.s.session(m.id).mission, 1).group.units())
      u.node()->set("type", kestrix::Value("UH-1H"));
    Call r = m.call("modify_waypoint", {{"waypoint_index", 0}, {"type", "Turning Point"}});
    ASSERT_FALSE(r.refused) << r.text;
    const double alt = std::max(ground, 500.0);
    ASSERT_EQ(r.reply["warnings"].size(), 2u) << r.reply["warnings"].dump();
    EXPECT_EQ(r.reply["warnings"][0]["message"],
              "waypoint 0 is no longer a start from the ground, so it was given the Mission Editor's values for a "
              "waypoint in the air: " + wendral::flight_common::whole_text(alt) +
                  " m BARO at 200 km/h. Pass altitude_m or speed_kmh to set others.");
    EXPECT_EQ(r.reply["warnings"][1]["code"], "spawn_relinked");
    EXPECT_EQ(kestrix::as_number(m.points()[0]->find("alt")), alt);
    EXPECT_EQ(m.text(0, "alt_type"), "BARO");
    // The units of a flight that starts in the air carry the altitude too, so they have to follow
    // waypoint 0's new one.
    for (const auto& u : wendral::tools::write::_find_group(*m.s.session(m.id).mission, 1).group.units())
      EXPECT_EQ(kestrix::as_number(u.node()->find("alt")), alt);
  }
}

// alt_type 'RADIO' alone converts the altitude held over the ground there (200 m everywhere here) and writes no
// more than the 1,200 m cap; a capped altitude is reported in altitude_corrections.
TEST(RouteTools, ARadioAltitudeCappedIsReportedAsCorrected) {
  // Over ground at 200 m a BARO altitude loses 200 when it turns into RADIO: 6000 becomes 5800 and
  // 1300 becomes 1100. Anything over 1200 is cut to 1200 and recorded. With altitude_m given, that
  // number is taken as already being in the reference asked, so 1000 stays 1000.
  wendral::flight_common::ScopedHeightSource ground([](const std::string&, double, double) { return 200.0; });
  struct Case {
    double held;  // BARO
    std::optional<double> asked;
    double written;
    std::optional<double> requested;  // the record's, when there is one
  };
  // The 1400 row sits on the edge: it converts to exactly 1200, which the cap allows, so no
  // correction is reported. The row at 1500 converts to 1300 and is.
  const Case cases[] = {
      {6000, std::nullopt, 1200, 5800},
      {1500, std::nullopt, 1200, 1300},
      {1400, std::nullopt, 1200, std::nullopt},
      {1300, std::nullopt, 1100, std::nullopt},
      {6000, 1000, 1000, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.held) + " m BARO");
    Mission m(AIR + ", " + tp(20000), 2);
    m.points()[1]->set("alt", kestrix::Value(c.held));
    json args = {{"waypoint_index", 1}, {"alt_type", "RADIO"}};
    if (c.asked) args["altitude_m"] = *c.asked;
    Call r = m.call("modify_waypoint", args);
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(kestrix::as_number(m.points()[1]->find("alt")), c.written);
    EXPECT_EQ(m.text(1, "alt_type"), "RADIO");
    const json& corrections = r.reply["altitude_corrections"];
    // Where nothing was capped the list is still present and empty, so a caller can go through it
    // without checking for the key.
    if (!c.requested) {
      EXPECT_EQ(corrections, json::array());
      continue;
    }
    ASSERT_EQ(corrections.size(), 1u) << corrections.dump();
    const json& k = corrections[0];
    EXPECT_EQ(k["code"], "radio_altitude_capped");
    EXPECT_EQ(k["waypoint_index"], 1);
    EXPECT_EQ(k["requested_altitude_m"], *c.requested);
    EXPECT_EQ(k["written_altitude_m"], 1200.0);
    EXPECT_EQ(k["terrain_height_m"], 200.0);
    EXPECT_EQ(k["message"],
              "waypoint 1 stood at " + wendral::flight_common::whole_text(c.held) + " m BARO, " +
                  wendral::flight_common::whole_text(*c.requested) +
                  " m above the ground there (200 m), and alt_type='RADIO' caps the altitude at 1200 m: THIS WAS "
                  "CORRECTED and the waypoint is written at 1200 m RADIO, as the Mission Editor's radio-altitude box "
                  "(0-1200 m) holds it. Pass altitude_m with alt_type='BARO' to keep it higher.");
  }
}

}  // namespace

namespace {

// Blue gets a carrier group (an escort first, the carrier second), a FARP and a tank platoon; red a carrier.
void add_pads(Mission& m) {
  // The escort comes first in its group so that taking the first unit as the pad would be wrong.
  // The tanks are there as a group nothing can land on, and the red carrier as a deck of the other
  // side. The flight's own groups are not touched.
  kestrix::Mission& mission = *m.s.session(m.id).mission;
  kestrix::Table& usa = *kestrix::_lua_list(
      mission.mission->find("coalition")->table()->find("blue")->table()->find("country"))[0].table();
  kestrix::TableRef t = kestrix::loads(
      "t = { ship = { group = { { groupId = 10, name = 'CSG', route = { points = { { x = -9000, y = 500 } } }, units = "
      "{ { unitId = 11, name = 'CSG-1', type = 'PERRY', x = -9100, y = 400 }, "
      "{ unitId = 12, name = 'CSG-2', type = 'CVN_71', x = -9000, y = 500 } } } } }, "
      "static = { group = { { groupId = 20, name = 'Pad', route = { points = { { x = 3000, y = 700 } } }, units = { "
      "{ unitId = 21, name = 'Pad-1', type = 'FARP', category = 'Heliports', x = 3000, y = 700 } } } } }, "
      "vehicle = { group = { { groupId = 30, name = 'Tanks', route = { points = { { x = 0, y = 900 } } }, units = { "
      "{ unitId = 31, name = 'Tanks-1', type = 'M-1 Abrams', x = 0, y = 900 } } } } } }");
  // Sets each category on the country whole, so anything a test had put under these names before
  // would be replaced. Call it once, after the fixture is built.
  for (const char* k : {"ship", "static", "vehicle"}) usa.set(k, *t->find("t")->table()->find(k));
  kestrix::TableRef red = kestrix::loads(
      "c = { { id = 0, name = 'Russia', ship = { group = { { groupId = 40, name = 'Kuz', route = { points = { { x = "
      "-20000, y = 0 } } }, units = { { unitId = 41, name = 'Kuz-1', type = 'CVN_71', x = -20000, y = 0 } } } } } } }");
  mission.mission->find("coalition")->table()->find("red")->table()->set("country", *red->find("c"));
}

TEST(RouteTools, ALandingOnADeckOrPadIsSnappedOntoThePadUnitOfItsType) {
  // A Hornet pair: a plane that lands on the carrier's arresting gear.
  Mission m(AIR + ", " + tp(20000), 2, "", "plane", "FA-18C_hornet");
  // The pads have to exist before the first landing is asked for, as the tool looks the group and
  // unit up in the mission.
  add_pads(m);
  const json at = {{"x", 1.0}, {"y", 2.0}};
  Call deck = m.call("add_waypoint", {{"position", at}, {"type", "Land"}, {"pad_group_id", 10}});
  ASSERT_FALSE(deck.refused) << deck.text;
  // With the group alone given, unit 12 is chosen because the PERRY has no capacity for planes.
  // The position 1, 2 that was passed is dropped in favour of the carrier's, and its altitude is
  // sea level without any terrain data being needed.
  EXPECT_EQ(deck.reply["pad"], json::parse(R"({"pad_group_id": 10, "pad_unit_id": 12, "pad_unit_type": "CVN_71",
      "pad_kind": "ship", "snapped_to_pad": true, "altitude_m": 0.0, "altitude_source": "sea level"})"));
  const kestrix::Table& wp = *m.points()[2];
  EXPECT_EQ(kestrix::as_number(wp.find("x")), -9000.0);
  EXPECT_EQ(kestrix::whole_number(wp.find("helipadId")), 12);
  EXPECT_EQ(kestrix::whole_number(wp.find("linkUnit")), 12);
  // The stored number is 500 km/h in m/s, rounded. It applies because the caller gave no speed.
  // The next landing gives 180 km/h and keeps it.
  EXPECT_EQ(kestrix::as_number(wp.find("speed")), 138.88888888889) << "the editor's landing speed for a plane";

  Call paced = m.call("add_waypoint", {{"position", at}, {"type", "Land"}, {"pad_group_id", 20}, {"speed_kmh", 180}});
  ASSERT_FALSE(paced.refused) << paced.text;
  EXPECT_EQ(paced.reply["pad"]["pad_kind"], "static");
  // A FARP stands on land, so without terrain data its height cannot be known. The source text
  // says so instead of passing the 0 off as a measured height.
  EXPECT_EQ(paced.reply["pad"]["altitude_source"],
            "0 -- no terrain data for this theater, so the real ground height is unknown");
  // Inserted before the route's last landing, at 2.
  EXPECT_EQ(kestrix::as_number(m.points()[2]->find("speed")), 180 / 3.6) << "a speed the caller named stays";

  // Taken after the two accepted landings, so it is the state that every refusal below has to
  // preserve.
  kestrix::TableRef before = m.group().clone();
  struct Case {
    json args;
    std::string text;
  };
  // The rows are a group of the wrong kind, a unit of the right group without a deck, and a unit
  // that is not in the group. The last two list the units that could have been meant, and the
  // complete sentence is compared.
  const std::vector<Case> refusals = {
      {{{"position", at}, {"type", "Land"}, {"pad_group_id", 30}},
       "pad_group_id 30 refers to a 'vehicle' group. Only ship groups (carriers and other decks) and static groups "
       "(FARPs, helipads) can be landed on. Nothing was changed."},
      {{{"position", at}, {"type", "Land"}, {"pad_group_id", 10}, {"pad_unit_id", 11}},
       "Unit 11 (PERRY) has no plane capacity, so nothing can land on it. Pad-capable units in this group: 12 "
       "(CVN_71). Nothing was changed."},
      {{{"position", at}, {"type", "Land"}, {"pad_group_id", 10}, {"pad_unit_id", 99}},
       "pad_unit_id 99 is not a unit of group 10 ('CSG'). Its units are: 11 (PERRY), 12 (CVN_71). Nothing was "
       "changed."},
  };
  for (const Case& c : refusals) {
    Call r = m.call("add_waypoint", c.args);
    ASSERT_TRUE(r.refused) << c.args.dump();
    EXPECT_EQ(r.text, c.text);
  }
  Call red = m.call("add_waypoint", {{"position", at}, {"type", "Land"}, {"pad_group_id", 40}});
  ASSERT_TRUE(red.refused);
  EXPECT_NE(red.text.find("land on"), std::string::npos) << red.text;
  EXPECT_TRUE(m.group() == *before) << "a refused landing leaves the route as it was";

  // Retyping a turning point goes through the same placement as adding a landing: the carrier's
  // unit is found from the group, and no airfield is left beside it.
  Call retyped = m.call("modify_waypoint", {{"waypoint_index", 1}, {"type", "Land"}, {"pad_group_id", 10}});
  ASSERT_FALSE(retyped.refused) << retyped.text;
  EXPECT_EQ(retyped.reply["updated"], json::array({"type", "pad_group_id"}));
  EXPECT_EQ(retyped.reply["pad"]["pad_unit_id"], 12);
  EXPECT_FALSE(m.points()[1]->contains("airdromeId"));
}

// One flight is moved from its airfield to a FARP, to the same FARP again and on to a carrier.
// Each move has to release the earlier place fully, so the airfield is gone after the first and
// the stands are allotted anew.
TEST(RouteTools, WaypointZeroMovesOntoAFarpsFreePadsOrADeck) {
  // A Hornet pair: a plane the carrier's catapults launch.
  Mission m(PARKED + ", " + tp(20000), 2, "", "plane", "FA-18C_hornet");
  m.park();
  add_pads(m);
  Call farp = m.call("modify_waypoint", {{"waypoint_index", 0}, {"pad_group_id", 20}});
  ASSERT_FALSE(farp.refused) << farp.text;
  const json& note = farp.reply["warnings"][0];
  EXPECT_EQ(note["code"], "spawn_relinked");
  EXPECT_EQ(note["start"], json::parse(R"({"pad_group_id": 20, "pad_unit_id": 21, "pad_unit_type": "FARP",
      "pads": [1, 2]})"));
  // A pad is named by its plain number, '1', where an airfield's stand is '01'. This is how the
  // check tells the new pads from the stands held before.
  EXPECT_EQ(m.parking(), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(m.points()[0]->contains("airdromeId"));
  EXPECT_EQ(kestrix::whole_number(m.points()[0]->find("linkUnit")), 21);
  EXPECT_TRUE(m.points()[0]->find("task")) << "waypoint 0 keeps its tasks";

  // Asking for the place the flight already has is accepted and answered with a note. No pads are
  // searched, which might otherwise fail because the flight itself occupies them.
  Call again = m.call("modify_waypoint", {{"waypoint_index", 0}, {"pad_group_id", 20}});
  ASSERT_FALSE(again.refused) << again.text;
  EXPECT_EQ(again.reply["warnings"][0], json::parse(R"({"code": "spawn_unchanged",
      "message": "'Hawk' already starts on 'Pad'."})"));

  Call deck = m.call("modify_waypoint", {{"waypoint_index", 0}, {"pad_group_id", 10}});
  ASSERT_FALSE(deck.refused) << deck.text;
  EXPECT_EQ(deck.reply["warnings"][0]["start"], json::parse(R"({"pad_group_id": 10, "pad_unit_id": 12,
      "pad_unit_type": "CVN_71", "allocated_parking": [1, 2]})"));
  EXPECT_EQ(m.parking(), (std::vector<std::string>{"1", "2"})) << "each aircraft on a deck stand of its own";
  Call tanks = m.call("modify_waypoint", {{"waypoint_index", 0}, {"pad_group_id", 30}});
  ASSERT_TRUE(tanks.refused);
  EXPECT_EQ(tanks.text, "pad_group_id 30 is a vehicle group. Nothing was changed. A deck or pad start needs a ship "
                        "group (a carrier) or a static group (a FARP).");
}

}  // namespace

namespace {

// A take-off or landing on a ship's deck or a FARP's pad is written in BARO, as an airfield's is, in every route
// tool: a RADIO reference asked for it, or held by the file's waypoint the call writes, is replaced and named, the
// sentence naming the waypoint, its ship or FARP and what the caller asked or the waypoint held.
// The ground stands 200 m above sea level on land (x > 0, where the FARP is) and at sea level where the ship sails.
TEST(RouteTools, ADeckOrPadTakeOffOrLandingIsWrittenInBaro) {
  // Having the height depend on x lets one fixture hold both places: the FARP at x 3000 gets 200 m
  // and the ship at x -9000 gets 0. A deck landing wrongly given the ground height would show at
  // once.
  wendral::flight_common::ScopedHeightSource ground(
      [](const std::string&, double x, double) { return x > 0 ? 200.0 : 0.0; });
  const json on_pad = {{"x", 1.0}, {"y", 2.0}};
  const json air = {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"altitude_m", 2000}};
  const std::string deck_start =
      "{ x = -9000, y = 500, alt = 0, alt_type = 'BARO', type = 'TakeOffParking', action = 'From Parking Area', "
      "speed = 41, ETA = 0, ETA_locked = true, speed_locked = true, linkUnit = 12, helipadId = 12 }";
  std::string radio_deck_start = deck_start;
  // The six characters include the quotes, so exactly the reference's value is exchanged and the
  // rest of the start stays.
  radio_deck_start.replace(radio_deck_start.find("'BARO'"), 6, "'RADIO'");
  std::string pad_start = deck_start;
  for (auto [from, to] : {std::pair<std::string, std::string>{"x = -9000, y = 500, alt = 0", "x = 3000, y = 700, alt = 200"},
                          {"linkUnit = 12, helipadId = 12", "linkUnit = 21, helipadId = 21"}})
    pad_start.replace(pad_start.find(from), from.size(), to);
  const std::string radio_pad_landing =
      "{ x = 3000, y = 700, alt = 0, alt_type = 'RADIO', type = 'Land', action = 'Landing', speed = 41, ETA = 0, "
      "ETA_locked = false, speed_locked = true, linkUnit = 21, helipadId = 21 }";
  struct Case {
    const char* what;
    std::string route, tool;
    json args;
    std::size_t wp;      // the take-off's or landing's index after the call
    double alt;          // its altitude, BARO
    // False for the row that asks for no reference, where BARO is written without anything having
    // been replaced and so nothing must be reported.
    bool replaced;       // altitude_corrections names a radio altitude replaced there
    // Left empty where the call named no altitude, in which case the record's number is not
    // checked. It holds 20, 30 or 0 where an altitude was given or held.
    std::optional<double> requested = std::nullopt;  // the radio altitude that record names
    std::string said = "";                           // its sentence, where the row checks it
  };
  // The rows pair each tool with a deck or a pad, and a reference that was asked for with one the
  // file already held. The sentence says 'was asked' in the first case and 'held' in the second.
  // The altitude expected is the place's own, 200 on the pad and 0 on the deck, whatever number
  // was passed.
  const std::vector<Case> cases = {
      {"add_waypoint: a pad landing asked in RADIO", AIR + ", " + tp(20000), "add_waypoint",
       {{"position", on_pad}, {"type", "Land"}, {"pad_group_id", 20}, {"alt_type", "RADIO"}}, 2, 200, true},
      {"add_waypoint: a pad landing asked with no reference", AIR + ", " + tp(20000), "add_waypoint",
       {{"position", on_pad}, {"type", "Land"}, {"pad_group_id", 20}}, 2, 200, false},
      {"add_waypoint: a pad landing asked at 20 m RADIO", AIR + ", " + tp(20000), "add_waypoint",
       {{"position", on_pad}, {"type", "Land"}, {"pad_group_id", 20}, {"alt_type", "RADIO"}, {"altitude_m", 20}}, 2,
       200, true, 20.0,
       "waypoint 2, a landing on 'Pad-1' (group 'Pad'), was asked at 20 m RADIO; the Mission Editor writes a FARP's "
       "take-offs and landings in BARO at the ground's height, so THIS WAS CORRECTED and the waypoint is written at "
       "200 m BARO, the ground there."},
      {"modify_waypoint: the file's radio deck start retyped", radio_deck_start + ", " + tp(20000), "modify_waypoint",
       {{"waypoint_index", 0}, {"type", "TakeOffParkingHot"}}, 0, 0, true, 0.0,
       "waypoint 0, a take-off on 'CSG-2' (group 'CSG'), held 0 m RADIO; the Mission Editor writes a ship's take-offs "
       "and landings in BARO at sea level, so THIS WAS CORRECTED and the waypoint is written at 0 m BARO, sea level."},
      {"add_waypoint: a deck landing asked at 20 m RADIO", AIR + ", " + tp(20000), "add_waypoint",
       {{"position", on_pad}, {"type", "Land"}, {"pad_group_id", 10}, {"pad_unit_id", 12}, {"alt_type", "RADIO"},
        {"altitude_m", 20}},
       2, 0,
       true, 20.0},
      {"set_route: a pad landing asked in radio", AIR + ", " + tp(20000), "set_route",
       {{"waypoints",
         json::array({air, {{"position", on_pad}, {"type", "Land"}, {"pad_group_id", 20}, {"alt_type", "radio"}}})}},
       1, 200, true},
      {"modify_waypoint: a turning point made a pad landing in RADIO", AIR + ", " + tp(20000), "modify_waypoint",
       {{"waypoint_index", 1}, {"type", "Land"}, {"pad_group_id", 20}, {"alt_type", "RADIO"}}, 1, 200, true},
      {"modify_waypoint: the file's radio pad landing given an altitude", AIR + ", " + radio_pad_landing,
       "modify_waypoint", {{"waypoint_index", 1}, {"altitude_m", 30}}, 1, 200, true, 30.0},
      {"modify_waypoint: a deck start's waypoint 0 given RADIO", deck_start + ", " + tp(20000), "modify_waypoint",
       {{"waypoint_index", 0}, {"alt_type", "RADIO"}}, 0, 0, true},
      {"modify_waypoint: a pad start's waypoint 0 given RADIO", pad_start + ", " + tp(20000), "modify_waypoint",
       {{"waypoint_index", 0}, {"alt_type", "RADIO"}}, 0, 200, true},
      {"set_route: a deck start given back at 0 m RADIO", deck_start + ", " + tp(20000), "set_route",
       {{"waypoints", json::array({{{"position", {{"x", -9000.0}, {"y", 500.0}}}, {"type", "TakeOffParking"},
                                    {"pad_unit_id", 12}, {"altitude_m", 0}, {"alt_type", "RADIO"}},
                                   {{"position", {{"x", 20000.0}, {"y", 0.0}}}}})}},
       0, 0, true, 0.0},
      {"set_route: a pad start given back in RADIO", pad_start + ", " + tp(20000), "set_route",
       {{"waypoints", json::array({{{"position", {{"x", 3000.0}, {"y", 700.0}}}, {"type", "TakeOffParking"},
                                    {"pad_unit_id", 21}, {"alt_type", "RADIO"}},
                                   {{"position", {{"x", 20000.0}, {"y", 0.0}}}}})}},
       0, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A helicopter is used throughout because the same type can start from and land on both the
    // ship and the FARP, which spares the rows a type of their own.
    Mission m(c.route, 2, "", "helicopter", "UH-1H");
    add_pads(m);
    Call r = m.call(c.tool, c.args);
    ASSERT_FALSE(r.refused) << r.text;
    const kestrix::Table& wp = *m.points().at(c.wp);
    // Checked before the altitude: a waypoint that had lost its link would be an ordinary one, and
    // BARO there would prove nothing.
    EXPECT_TRUE(kestrix::whole_number(wp.find("linkUnit")).has_value()) << "still on its deck or pad";
    EXPECT_EQ(kestrix::as_number(wp.find("alt")), c.alt);
    EXPECT_EQ(m.text(c.wp, "alt_type"), "BARO");
    json replaced = nullptr;
    // Goes through all records and picks out the one about replacement, since other corrections
    // use the same list. The check at the end then holds that no second record describes the same
    // altitude.
    for (const json& k : r.reply["altitude_corrections"])
      if (k["code"] == "radio_altitude_replaced") replaced = k;
    if (!c.replaced) {
      EXPECT_EQ(replaced, nullptr) << r.reply["altitude_corrections"].dump();
      continue;
    }
    ASSERT_NE(replaced, nullptr) << r.text;
    EXPECT_EQ(replaced["waypoint_index"], c.wp);
    EXPECT_EQ(replaced["written_altitude_m"], c.alt);
    if (c.requested) EXPECT_EQ(replaced["requested_altitude_m"], *c.requested);
    if (!c.said.empty()) EXPECT_EQ(replaced["message"], c.said);
    EXPECT_EQ(r.reply["altitude_corrections"].size(), 1u) << "one record of the one altitude written";
  }
}

}  // namespace

namespace {

// Both points drive off road at 5 m/s, and the first is the anchor. The action differs from the
// type here, as it does for vehicles in the editor.
const std::string OFF_ROAD = "{ x = 0, y = 0, alt = 0, type = 'Turning Point', action = 'Off Road', speed = 5, ETA = "
                             "0, ETA_locked = true, speed_locked = true }, { x = 3000, y = 0, alt = 0, type = 'Turning "
                             "Point', action = 'Off Road', speed = 5, ETA = 0, ETA_locked = false, speed_locked = true }";
const std::string SAILING = "{ x = 0, y = 0, alt = 0, type = 'Turning Point', action = 'Turning Point', speed = 10, ETA "
                            "= 0, ETA_locked = true, speed_locked = true }, { x = 9000, y = 0, alt = 0, type = 'Turning "
                            "Point', action = 'Turning Point', speed = 10, ETA = 0, ETA_locked = false, speed_locked = "
                            "true }";
// A parking start at speed 0 and without tasks, for tests that look at where units stand or at
// altitudes and would only be disturbed by the datalink in PARKED.
const std::string PARKED_COLD = "{ x = 0, y = 0, alt = 0, type = 'TakeOffParking', action = 'From Parking Area', speed "
                                "= 0, ETA = 0, ETA_locked = true, speed_locked = true, airdromeId = AIRDROME }";

std::vector<kestrix::Unit> units_of(Mission& m) {
  return wendral::tools::write::_find_group(*m.s.session(m.id).mission, 1).group.units();
}

// A missing key gives -1e9, which no position or altitude here can equal. The comparison then
// fails with a readable number where an unchecked dereference would have no defined result.
double number(const kestrix::Table& t, const char* key) { return kestrix::as_number(t.find(key)).value_or(-1e9); }

// The fixture's units stand at x 5000 and 5040 (y 0) and its group and waypoint 0 at x 0, y 0.
TEST(RouteTools, TheUnitsGoWhereTheirWaypointZeroIsPut) {
  // Two rules are at work. A flight that starts in the air or from open ground is laid out again
  // round its new waypoint 0, while vehicles and ships keep their arrangement and are shifted by
  // as much as the waypoint moved. A waypoint 0 given back in its place moves nobody.
  struct Case {
    const char* what;
    std::string category, type, route;
    const char* tool;
    json wp0;        // the new waypoint 0 (set_route's first spec, or add_waypoint's arguments)
    bool laid_out;   // a flight placed at waypoint 0; otherwise every unit shifted by waypoint 0's move
  };
  const json next = {{"position", {{"x", 90000.0}, {"y", 0.0}}}, {"altitude_m", 3000}, {"speed_kmh", 500}};
  // In the last row the group has no route at all, so there is no old waypoint 0 to measure from.
  // The shift is then taken from the group's own position at the origin, which gives the same 1.4
  // km.
  const std::vector<Case> cases = {
      {"an F-16 air start given waypoint 0 70 km away", "plane", "F-16C_50", AIR + ", " + tp(20000), "set_route",
       {{"position", {{"x", 70000.0}, {"y", 3000.0}}}, {"altitude_m", 6000}, {"speed_kmh", 800}}, true},
      {"a UH-1H pair parked, given a hot ground start 14 km away", "helicopter", "UH-1H",
       PARKED_COLD + ", " + tp(20000), "set_route",
       {{"position", {{"x", 14000.0}, {"y", -2000.0}}}, {"type", "TakeOffGroundHot"}}, true},
      {"a UH-1H air start given a ground start 20 km away", "helicopter", "UH-1H", AIR + ", " + tp(20000),
       "set_route", {{"position", {{"x", -20000.0}, {"y", 500.0}}}, {"type", "TakeOffGround"}}, true},
      {"a Hummer pair given waypoint 0 1.4 km away", "vehicle", "Hummer", OFF_ROAD, "set_route",
       {{"position", {{"x", 1400.0}, {"y", 100.0}}}}, false},
      {"a PERRY pair given waypoint 0 7 km away", "ship", "PERRY", SAILING, "set_route",
       {{"position", {{"x", -7000.0}, {"y", 0.0}}}}, false},
      {"an F-16 air start given waypoint 0 where it stands", "plane", "F-16C_50", AIR + ", " + tp(20000), "set_route",
       {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"altitude_m", 6000}, {"speed_kmh", 800}}, false},
      {"a Hummer pair given waypoint 0 where it stands", "vehicle", "Hummer", OFF_ROAD, "set_route",
       {{"position", {{"x", 0.0}, {"y", 0.0}}}}, false},
      {"a Hummer pair with no route given its first waypoint 1.4 km away", "vehicle", "Hummer", "", "add_waypoint",
       {{"position", {{"x", 1400.0}, {"y", 0.0}}}, {"ETA", 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(c.route, 2, "", c.category, c.type);
    // The stands are handed out beforehand so that the later check, which wants no unit to hold
    // one, has something to prove for this row.
    if (c.route.rfind(PARKED_COLD, 0) == 0) m.park();
    json args = std::string(c.tool) == "set_route" ? json{{"waypoints", json::array({c.wp0, next})}} : c.wp0;
    // The fixture's ships stand on land by the map's shipped shoreline, which no move of theirs here leaves.
    if (c.category == "ship") args["terrain_check"] = false;
    Call r = m.call(c.tool, args);
    ASSERT_FALSE(r.refused) << r.text;
    const kestrix::Table& wp0 = *m.points()[0];
    const double wx = number(wp0, "x"), wy = number(wp0, "y");
    // The group's own position is a copy of waypoint 0's and has to move with it, for every
    // category and also where nothing moved.
    EXPECT_EQ(number(m.group(), "x"), wx);
    EXPECT_EQ(number(m.group(), "y"), wy);
    const std::vector<kestrix::Unit> units = units_of(m);
    ASSERT_EQ(units.size(), 2u);
    for (std::size_t n = 0; n < units.size(); ++n) {
      SCOPED_TRACE("unit " + std::to_string(n + 1));
      const kestrix::Table& u = *units[n].node();
      if (c.laid_out) {
        // The lead stands on the waypoint and the second aircraft 40 m back in x and 40 m on in y.
        // Altitude and speed are copied from waypoint 0, because the units' old values belonged to
        // the start that was replaced.
        EXPECT_EQ(number(u, "x"), wx - 40.0 * static_cast<double>(n));
        EXPECT_EQ(number(u, "y"), wy + 40.0 * static_cast<double>(n));
        EXPECT_EQ(number(u, "alt"), number(wp0, "alt"));
        EXPECT_EQ(number(u, "speed"), number(wp0, "speed"));
      } else {
        // The old waypoint 0 was at the origin, so the shift equals the new coordinates. With x
        // 1400 the two vehicles end at 6400 and 6440, still 40 m apart and still 5 km from the
        // waypoint.
        EXPECT_EQ(number(u, "x"), 5000.0 + 40.0 * static_cast<double>(n) + wx);
        EXPECT_EQ(number(u, "y"), wy);
      }
    }
    EXPECT_EQ(m.parking(), (std::vector<std::string>{"-", "-"}));
    bool told = false;
    for (const auto& w : r.reply["warnings"]) told = told || (w.is_object() && w["code"] == "units_moved_with_waypoint0");
    // The warning has to appear exactly when something moved: a false alarm on an unmoved waypoint
    // fails here as well as a missing one.
    EXPECT_EQ(told, wx != 0.0 || wy != 0.0) << r.reply["warnings"].dump();
  }
}

// The map's globe ends between `on` and `off` along x (along y when `along_y`) from the map's origin.
double globe_edge(const kestrix::Terrain& map, bool along_y) {
  // Bisection between a point on the globe and one 100,000 km out. `on` stays on the globe and
  // `off` beyond it. Halving 80 times brings them closer than two neighbouring doubles, so the
  // result is the last coordinate that still converts.
  double on = 0, off = 1e8;
  auto off_globe = [&](double v) {
    return wendral::coords::off_globe(map, along_y ? 0.0 : v, along_y ? v : 0.0).has_value();
  };
  // The search makes sense only if its far end really is off the globe, so that is confirmed
  // first.
  EXPECT_TRUE(off_globe(off));
  for (int i = 0; i < 80; ++i) {
    const double mid = (on + off) / 2;
    (off_globe(mid) ? off : on) = mid;
  }
  return on;
}

TEST(RouteTools, AUnitThatWouldFallOffTheGlobeIsRefused) {
  struct Case {
    const char* what;
    std::string category, type, route;
    bool along_y;   // the edge east (a flight's wingman is laid out 40 m east) or north (the Hummers' second unit)
    double before;  // waypoint 0 this far before the edge
  };
  // For the F-16s, waypoint 0 is 20 m inside the edge and the wingman 40 m further east, so 20 m
  // beyond it. The Hummers are shifted, so the first comes to 5000 - 5020 = 20 m inside and the
  // second, at 5040, to 20 m outside. In both rows it is 'Hawk-2' that has no place.
  const Case cases[] = {
      {"an F-16's wingman laid out past the edge", "plane", "F-16C_50", AIR + ", " + tp(20000), true, 20.0},
      {"a Hummer shifted past the edge", "vehicle", "Hummer", OFF_ROAD, false, 5020.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(c.route, 2, "", c.category, c.type);
    const kestrix::Terrain& map = *m.s.session(m.id).mission->terrain;
    const double edge = globe_edge(map, c.along_y);
    const json at = c.along_y ? json{{"x", 0.0}, {"y", edge - c.before}} : json{{"x", edge - c.before}, {"y", 0.0}};
    // Confirms that the waypoint itself is allowed. Otherwise a refusal of the waypoint's own
    // position could be taken for the refusal of the unit, which is what is tested.
    ASSERT_FALSE(wendral::coords::off_globe(map, at["x"].get<double>(), at["y"].get<double>()));
    kestrix::TableRef before = m.group().clone();
    Call r = m.call("set_route", {{"waypoints", json::array({{{"position", at}, {"altitude_m", 3000}, {"speed_kmh", 500}},
                                                             {{"position", {{"x", 0.0}, {"y", 0.0}}},
                                                              {"altitude_m", 3000},
                                                              {"speed_kmh", 500}}})}});
    ASSERT_TRUE(r.refused) << r.reply.dump();
    EXPECT_EQ(r.text.rfind("Starting 'Hawk' at that waypoint 0 would put its unit 'Hawk-2' where", 0), 0u) << r.text;
    EXPECT_NE(r.text.find("Nothing was changed."), std::string::npos) << r.text;
    EXPECT_TRUE(m.group() == *before);
    EXPECT_FALSE(m.s.session(m.id).dirty);
  }
}

// A strip of 100 m cells of one surface from x 9800 to 15700 along y -100 to 100, at sea level.
struct Surface {
  test_support::TerrainStore store;
  Surface(const std::string& theater, int surface) {
    // 60 rows by 3 columns are the 180 cells in the two vectors below. The strip is long enough to
    // hold the waypoints at x 10000 and the units, which end at x 15000 and 15040. The cell size
    // is left at the header's default.
    test_support::TerrainHeader h;
    h.theater = theater;
    h.grid_h = 60;
    h.grid_w = 3;
    h.xmin = 9800;
    h.ymin = -100;
    store.put(theater + ".dat", test_support::grid_file(h, std::vector<int>(180, 0), std::vector<int>(180, surface)));
  }
};

TEST(RouteTools, AShipMovedOntoLandOrAVehicleIntoWaterIsWarnedAndStillMoved) {
  struct Case {
    std::string category, type, route;
    int surface;
    const char* says;
  };
  const Case cases[] = {
      {"ship", "PERRY", SAILING, wendral::terrain_data::SURFACE_LAND, " is on land (LAND) at "},
      {"vehicle", "Hummer", OFF_ROAD, wendral::terrain_data::SURFACE_WATER, " is over water ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    Mission m(c.route, 2, "", c.category, c.type);
    // Built after the mission, because the pack has to carry the name of that mission's map to be
    // found for it.
    Surface ground(m.s.session(m.id).mission->terrain->name(), c.surface);
    // Refused as move_group refuses it unless the terrain check is turned off.
    Call r = m.call("set_route", {{"waypoints", json::array({{{"position", {{"x", 10000.0}, {"y", 0.0}}}},
                                                             {{"position", {{"x", 10000.0}, {"y", 90.0}}}}})},
                                  {"terrain_check", false}});
    ASSERT_FALSE(r.refused) << r.text;
    std::vector<std::string> told;
    // The reply mixes plain sentences with coded objects. Only the sentences speak of the surface,
    // and what stands before the phrase is who it is about, so both waypoints and both units must
    // be named, in that order.
    for (const auto& w : r.reply["warnings"])
      if (w.is_string() && w.get<std::string>().find(c.says) != std::string::npos)
        told.push_back(w.get<std::string>().substr(0, w.get<std::string>().find(c.says)));
    EXPECT_EQ(told, (std::vector<std::string>{"waypoint 0", "waypoint 1", "unit 'Hawk-1'", "unit 'Hawk-2'"}))
        << r.reply["warnings"].dump();
    // The second unit was at 5040 and waypoint 0 moved by 10000. With the terrain check off the
    // surface gives a warning and does not hold the move back.
    EXPECT_EQ(number(*units_of(m)[1].node(), "x"), 15040.0) << "the route is replaced and the units moved all the same";
  }
}

TEST(RouteTools, ARunwayStartLeftForAnAirStartIsTold) {
  const std::string runway = "{ x = 0, y = 0, alt = 0, type = 'TakeOff', action = 'From Runway', speed = 138, ETA = "
                             "0, ETA_locked = true, speed_locked = true, airdromeId = AIRDROME }";
  Mission m(runway + ", " + tp(20000), 2);
  const std::string airfield = m.s.session(m.id).mission->terrain->airport_by_id(m.airdrome)->name;
  // Neither waypoint names a type, so both become turning points and the flight starts in the air.
  // That drops the airfield although the caller never mentioned it, and this is why it has to be
  // told.
  Call r = m.call("set_route", {{"waypoints", json::array({{{"position", {{"x", 30000.0}, {"y", 0.0}}}},
                                                           {{"position", {{"x", 60000.0}, {"y", 0.0}}}}})}});
  ASSERT_FALSE(r.refused) << r.text;
  json relinked;
  for (const auto& w : r.reply["warnings"])
    if (w.is_object() && w["code"] == "spawn_relinked") relinked = w;
  ASSERT_FALSE(relinked.is_null()) << r.reply["warnings"].dump();
  // The sentence ends with the call that would undo the change, so it has to carry the id of the
  // airfield that was cleared as well as its name.
  EXPECT_EQ(relinked["message"],
            "waypoint 0 is no longer a runway start at " + airfield +
                ", so its airfield was cleared -- the group now spawns at the waypoint itself, in the air. To start it "
                "on the runway again, give modify_waypoint waypoint 0 with type 'TakeOff' and airdrome_id " +
                std::to_string(m.airdrome) + ".");
  EXPECT_FALSE(m.points()[0]->contains("airdromeId"));
}

// Ground 2,500 m high at one node (x 20000, y 0) of a small pack, 100 m at the others.
struct HighCell {
  test_support::TerrainStore store;
  explicit HighCell(const std::string& theater) {
    test_support::TerrainHeader h;
    h.theater = theater;
    h.grid_w = h.grid_h = 5;
    h.xmin = 19800;
    h.ymin = -200;
    std::vector<int> elev(25, 100);
    // Row 2 and column 2 of the 5 by 5 nodes are x 19800 + 200 = 20000 and y -200 + 200 = 0. The
    // remaining nodes, at 100 m, include the corner the low rows use.
    elev[2 * 5 + 2] = 2500;
    store.put(theater + ".dat", test_support::grid_file(h, elev, std::vector<int>(25, 1)));
  }
};

TEST(RouteTools, AnAirStartGivenNoAltitudeStartsAtTheEditorsHeightOrAboveTheGround) {
  struct Case {
    std::string category, type;
    json at;
    double alt;
  };
  const json high = {{"x", 20000.0}, {"y", 0.0}}, low = {{"x", 19800.0}, {"y", -200.0}};
  // The altitude is the larger of the editor's start height and the ground: 500 m for a helicopter
  // and 2000 m for a plane over the 100 m ground, and 2500 for both on the peak.
  const Case cases[] = {
      {"helicopter", "UH-1H", high, 2500.0},
      {"plane", "F-16C_50", high, 2500.0},
      {"helicopter", "UH-1H", low, 500.0},
      {"plane", "F-16C_50", low, 2000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category + " at " + c.at.dump());
    Mission m(AIR + ", " + tp(40000), 2, "", c.category, c.type);
    HighCell ground(m.s.session(m.id).mission->terrain->name());
    Call r = m.call("set_route", {{"waypoints", json::array({{{"position", c.at}, {"speed_kmh", 300}},
                                                             {{"position", {{"x", 40000.0}, {"y", 0.0}}},
                                                              {"altitude_m", 3000},
                                                              {"speed_kmh", 300}}})}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(number(*m.points()[0], "alt"), c.alt);
    // The height is chosen right at once and not written low and lifted later, so there is no
    // correction to report.
    EXPECT_EQ(r.reply["altitude_corrections"], json::array()) << "the start is not raised: it is above the ground";
    // The aircraft start at the altitude of waypoint 0, so a value raised on the waypoint alone
    // would leave them inside the hill.
    for (const kestrix::Unit& u : units_of(m)) EXPECT_EQ(number(*u.node(), "alt"), c.alt);
  }
}

}  // namespace

namespace {

// A new waypoint given alt_type but no altitude takes the editor's altitude for it (the waypoint before it, the
// editor's 2,000 m after a take-off, or the start's 2,000 m or 500 m) in that altitude's own reference, and is then
// converted over the ground there (200 m everywhere here), as modify_waypoint converts alt_type given alone: a radio
// altitude above the 1,200 m cap is written at the cap and reported. An altitude the caller gave above the cap is
// theirs, and is refused with the mission unchanged.
TEST(RouteTools, AnAltitudeFilledInIsConvertedToTheReferenceAskedAndCapped) {
  // The ground at 200 m is what separates the two references in every row: BARO to RADIO takes 200
  // off and RADIO to BARO adds 200. So 3000 becomes 2800 and is capped, 1000 becomes 800 and
  // stays, and the radio 300 becomes 500 BARO.
  wendral::flight_common::ScopedHeightSource ground([](const std::string&, double, double) { return 200.0; });
  const json far = {{"x", 40000.0}, {"y", 0.0}}, farther = {{"x", 60000.0}, {"y", 0.0}};
  struct Case {
    const char* what;
    std::string category, type, route, tool;
    json args;
    std::size_t wp;                   // the waypoint asked for
    double written;                   // its altitude, in the reference asked
    std::string written_type;
    // This is the altitude above the ground before the cap, such as 2800 or 1800. Rows without it
    // must have no capped record at all.
    std::optional<double> requested;  // the capped record's, when there is one
    const char* refusal = nullptr;
  };
  const std::string high = "{ x = 20000, y = 0, alt = 3000, type = 'Turning Point', action = 'Turning Point', "
                           "speed = 200, ETA = 0, ETA_locked = false, speed_locked = true }";
  const std::string low = "{ x = 20000, y = 0, alt = 1000, type = 'Turning Point', action = 'Turning Point', "
                          "speed = 200, ETA = 0, ETA_locked = false, speed_locked = true }";
  const std::string radio = "{ x = 20000, y = 0, alt = 300, alt_type = 'RADIO', type = 'Turning Point', action = "
                            "'Turning Point', speed = 200, ETA = 0, ETA_locked = false, speed_locked = true }";
  // The rows differ in where the missing altitude comes from: the waypoint before, the 2000 m
  // after a take-off, or the start height of the category. A helicopter's 500 m converts to 300
  // and needs no cap, whereas a plane's 2000 m does. The two rows with a refusal show that a
  // number the caller typed is never cut down silently.
  const Case cases[] = {
      {"add_waypoint after a waypoint at 3000 m BARO", "plane", "F-16C_50", AIR + ", " + high, "add_waypoint",
       {{"position", far}, {"alt_type", "RADIO"}}, 2, 1200, "RADIO", 2800},
      {"add_waypoint after a waypoint at 2000 m BARO, asked in lower case", "plane", "F-16C_50", AIR + ", " + tp(20000),
       "add_waypoint", {{"position", far}, {"alt_type", "radio"}}, 2, 1200, "RADIO", 1800},
      {"add_waypoint after a waypoint at 1000 m BARO", "plane", "F-16C_50",
       AIR + ", " + low, "add_waypoint",
       {{"position", far}, {"alt_type", "RADIO"}}, 2, 800, "RADIO", std::nullopt},
      {"add_waypoint in BARO after a radio altitude", "helicopter", "UH-1H", AIR + ", " + radio, "add_waypoint",
       {{"position", far}, {"alt_type", "BARO"}}, 2, 500, "BARO", std::nullopt},
      {"add_waypoint after a take-off: the editor's 2000 m", "plane", "F-16C_50", PARKED, "add_waypoint",
       {{"position", far}, {"alt_type", "RADIO"}}, 1, 1200, "RADIO", 1800},
      {"add_waypoint given 3000 m RADIO", "plane", "F-16C_50", AIR + ", " + high, "add_waypoint",
       {{"position", far}, {"alt_type", "RADIO"}, {"altitude_m", 3000}}, 2, 0, "", std::nullopt,
       "alt_type='RADIO' caps the altitude at 1200 m and 3000 m was given. Nothing was changed."},
      {"set_route's plane air start at the editor's 2000 m", "plane", "F-16C_50", AIR + ", " + tp(20000), "set_route",
       {{"waypoints", {{{"position", {{"x", 1000.0}, {"y", 0.0}}}, {"alt_type", "RADIO"}}, {{"position", far}}}}},
       0, 1200, "RADIO", 1800},
      {"set_route's helicopter air start at the editor's 500 m", "helicopter", "UH-1H", AIR + ", " + tp(20000),
       "set_route",
       {{"waypoints", {{{"position", {{"x", 1000.0}, {"y", 0.0}}}, {"alt_type", "RADIO"}}, {{"position", far}}}}},
       0, 300, "RADIO", std::nullopt},
      {"set_route's air start given back where it stands at 2000 m", "plane", "F-16C_50", AIR + ", " + tp(20000),
       "set_route",
       {{"waypoints", {{{"position", {{"x", 0.0}, {"y", 0.0}}}, {"alt_type", "RADIO"}}, {{"position", far}}}}},
       0, 1200, "RADIO", 1800},
      {"set_route's later waypoint after 3000 m BARO", "plane", "F-16C_50", AIR, "set_route",
       {{"waypoints", {{{"position", {{"x", 1000.0}, {"y", 0.0}}}, {"altitude_m", 3000}},
                       {{"position", far}, {"alt_type", "RADIO"}}, {{"position", farther}}}}},
       1, 1200, "RADIO", 2800},
      {"set_route's later waypoint after 1000 m BARO", "plane", "F-16C_50", AIR, "set_route",
       {{"waypoints", {{{"position", {{"x", 1000.0}, {"y", 0.0}}}, {"altitude_m", 1000}},
                       {{"position", far}, {"alt_type", "RADIO"}}}}},
       1, 800, "RADIO", std::nullopt},
      {"set_route given 1500 m RADIO", "plane", "F-16C_50", AIR + ", " + tp(20000), "set_route",
       {{"waypoints", {{{"position", {{"x", 1000.0}, {"y", 0.0}}}},
                       {{"position", far}, {"alt_type", "RADIO"}, {"altitude_m", 1500}}}}},
       1, 0, "", std::nullopt, "alt_type='RADIO' caps the altitude at 1200 m and 1500 m was given. Nothing was changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(c.route, 2, "", c.category, c.type);
    const std::string before = saved_state(m.s.session(m.id));
    Call r = m.call(c.tool, c.args);
    if (c.refusal) {
      ASSERT_TRUE(r.refused) << r.text;
      EXPECT_EQ(r.text.rfind(c.refusal, 0), 0u) << r.text;
      EXPECT_EQ(saved_state(m.s.session(m.id)), before);
      continue;
    }
    // Not an ASSERT, so that one refused row is reported and the remaining rows still run. The
    // next line skips the checks that would read a reply that is not there.
    EXPECT_FALSE(r.refused) << r.text;
    if (r.refused) continue;
    EXPECT_EQ(kestrix::as_number(m.points()[c.wp]->find("alt")), c.written);
    EXPECT_EQ(m.text(c.wp, "alt_type"), c.written_type);
    // Gathers the capped records alone, as other corrections may stand beside them, and the size
    // check then also rules out a waypoint being reported twice.
    json capped = json::array();
    for (const json& k : r.reply["altitude_corrections"])
      if (k["code"] == "radio_altitude_capped") capped.push_back(k);
    if (!c.requested) {
      EXPECT_EQ(capped, json::array());
      continue;
    }
    ASSERT_EQ(capped.size(), 1u) << r.reply["altitude_corrections"].dump();
    const json& k = capped[0];
    EXPECT_EQ(k["waypoint_index"], c.wp);
    EXPECT_EQ(k["requested_altitude_m"], *c.requested);
    EXPECT_EQ(k["written_altitude_m"], 1200.0);
    EXPECT_EQ(k["terrain_height_m"], 200.0);
    if (c.tool == "set_route") {
      // The waypoint after a capped one inherits the radio altitude written, as the editor carries it on.
      const std::size_t next = c.wp + 1;
      EXPECT_EQ(kestrix::as_number(m.points()[next]->find("alt")), 1200.0);
      EXPECT_EQ(m.text(next, "alt_type"), "RADIO");
    }
  }
}

// The record of an altitude filled in says where it came from.
TEST(RouteTools, AFilledInRadioAltitudeCappedSaysItWasTheEditors) {
  wendral::flight_common::ScopedHeightSource ground([](const std::string&, double, double) { return 200.0; });
  Mission m(AIR + ", " + tp(20000), 2);
  // Waypoint 1 is at 2000 m, so the new point takes 2000 BARO, which is 1800 above the ground and
  // over the cap. The sentence shows all of these numbers, since the caller gave none of them.
  Call r = m.call("add_waypoint", {{"position", {{"x", 40000.0}, {"y", 0.0}}}, {"alt_type", "RADIO"}});
  ASSERT_FALSE(r.refused) << r.text;
  ASSERT_EQ(r.reply["altitude_corrections"].size(), 1u) << r.reply["altitude_corrections"].dump();
  EXPECT_EQ(r.reply["altitude_corrections"][0]["message"],
            "waypoint 2 was given no altitude_m and took the Mission Editor's 2000 m BARO, 1800 m above the ground "
            "there (200 m), and alt_type='RADIO' caps the altitude at 1200 m: THIS WAS CORRECTED and the waypoint is "
            "written at 1200 m RADIO, as the Mission Editor's radio-altitude box (0-1200 m) holds it. Pass altitude_m "
            "with alt_type='BARO' to keep it higher.");
}

}  // namespace

namespace {

// Hawk flies in formation with 'Lead-1' (unit 50 of the plane group 'Lead') from its waypoint 0, a Turning Point
// linked to that aircraft.
const std::string FOLLOWING = "{ x = 0, y = 0, alt = 3000, alt_type = 'BARO', type = 'Turning Point', action = "
                              "'Turning Point', speed = 150, linkUnit = 50, ETA = 0, ETA_locked = true, speed_locked = "
                              "true }";

// Adds the group 'Lead' of `category` beside Hawk, in Hawk's country's groups of that kind.
void add_lead(Mission& m, const std::string& category = "plane", const std::string& type = "F-16C_50") {
  kestrix::Mission& mission = *m.s.session(m.id).mission;
  // The path uses 1 for the first country because Lua lists count from 1. The category's group
  // list has to exist already, so the lead can join only a kind the fixture's own flight belongs
  // to.
  const kestrix::Value* groups = at(mission.mission, {"coalition", "blue", "country", 1, category, "group"});
  groups->table()->push_back(*kestrix::loads(
      "g = { groupId = 2, name = 'Lead', route = { points = { { x = 100, y = 0, alt = 3000, type = 'Turning Point', "
      "action = 'Turning Point', speed = 150 } } }, units = { { unitId = 50, name = 'Lead-1', type = '" + type +
      "', x = 100, y = 0, alt = 3000, skill = 'High' } } }")->find("g"));
}

}  // namespace

// The link to the lead lives in the same key as the link to a deck, so replacing the route must
// look at the type: a turning point keeps it, any other start loses it. Whether the flight is
// moved makes no difference to the link.
TEST(RouteTools, AFormationFollowerKeepsItsLinkWhileWaypointZeroStaysATurningPoint) {
  struct Case {
    const char* what;
    json wp0;    // set_route's first waypoint
    bool kept;   // waypoint 0 still linked to the lead
    double x, y;  // where Hawk's lead then stands
  };
  // Where waypoint 0 is given back in place the aircraft stay at x 5000. Moved to 10000, 2000 the
  // flight is laid out there, so its lead stands on the waypoint. In the runway row the
  // coordinates are placeholders and are not looked at.
  const std::vector<Case> cases = {
      {"given back where it stands", {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"altitude_m", 3000}, {"speed_kmh", 540}},
       true, 5000, 0},
      {"given no type and moved 10 km",
       {{"position", {{"x", 10000.0}, {"y", 2000.0}}}, {"altitude_m", 4000}, {"speed_kmh", 600}}, true, 10000, 2000},
      {"given a Turning Point and nothing else where it stands",
       {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", "Turning Point"}}, true, 5000, 0},
      {"given a runway start", {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", "TakeOff"}}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(FOLLOWING + ", " + tp(20000), 2);
    add_lead(m);
    json wp0 = c.wp0;
    if (wp0.contains("type") && wp0["type"] == "TakeOff") wp0["airdrome_id"] = m.airdrome;
    Call r = m.call("set_route", {{"waypoints", json::array({wp0, {{"position", {{"x", 30000.0}, {"y", 0.0}}}}})}});
    ASSERT_FALSE(r.refused) << r.text;
    const kestrix::Table& first = *m.points()[0];
    json dropped = json::array();
    // Taken as a list of messages, so the kept rows can demand that it is empty and the runway row
    // that it holds this one sentence and no more.
    for (const json& w : r.reply["warnings"])
      if (w.is_object() && w["code"] == "formation_link_dropped") dropped.push_back(w["message"]);
    if (c.kept) {
      EXPECT_EQ(number(first, "linkUnit"), 50);
      EXPECT_EQ(m.text(0, "type"), "Turning Point");
      EXPECT_EQ(dropped, json::array());
      const std::vector<kestrix::Unit> units = units_of(m);
      EXPECT_EQ(number(*units[0].node(), "x"), c.x);
      EXPECT_EQ(number(*units[0].node(), "y"), c.y);
    } else {
      EXPECT_EQ(first.find("linkUnit"), nullptr);
      // A runway start is tied to its airfield and to nothing else, so the airfield has to be in
      // place once the link is gone.
      EXPECT_EQ(number(first, "airdromeId"), m.airdrome);
      EXPECT_EQ(dropped, json::array({"waypoint 0 is no longer a Turning Point, so its link to 'Lead-1' (group "
                                      "'Lead'), the aircraft 'Hawk' started in formation with (linkUnit), was "
                                      "cleared: a start of another kind holds no such link."}));
    }
  }
}

// A helicopter flying in formation with a helicopter keeps its link as a plane does.
TEST(RouteTools, AHelicopterFollowerKeepsItsLinkToAHelicopterLead) {
  Mission m(FOLLOWING + ", " + tp(20000), 2, "", "helicopter", "UH-1H");
  // The lead goes into the helicopter list and gets a helicopter type, so both flights are of one
  // kind, as the link expects.
  add_lead(m, "helicopter", "UH-1H");
  Call r = m.call("set_route", {{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}}, {"speed_kmh", 150}},
                                                            {{"position", {{"x", 30000.0}, {"y", 0.0}}}}})}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(number(*m.points()[0], "linkUnit"), 50);
  // Stricter than looking for the one code: a follower given back in its place should raise no
  // warning of any kind.
  EXPECT_EQ(r.reply["warnings"], json::array());
}

// A follower's link names an aircraft, not a deck or pad: a start given on waypoint 0 needs its airfield.
TEST(RouteTools, AFormationFollowersWaypointZeroIsNoDeckStart) {
  // A start on a deck may leave out the airfield because linkUnit says where it is. Here linkUnit
  // names an aircraft in flight, so it must not be taken for a deck, and the call is refused for
  // want of an airfield.
  for (const char* type : {"TakeOffParking", "TakeOff"}) {
    SCOPED_TRACE(type);
    Mission m(FOLLOWING + ", " + tp(20000), 2);
    add_lead(m);
    const std::string before = saved_state(m.s.session(m.id));
    Call r = m.call("modify_waypoint", {{"waypoint_index", 0}, {"type", type}});
    ASSERT_TRUE(r.refused) << r.text;
    EXPECT_EQ(r.text, test_support::closed("Waypoint type '" + std::string(type) +
                          "' is a takeoff/landing waypoint and requires airdrome_id (the airfield it departs from or "
                          "lands at). Use list_airfields to find a valid id."));
    EXPECT_EQ(saved_state(m.s.session(m.id)), before);
  }
}

namespace {

// What set_route drops with the old route: an automatic datalink (carried over), a task and an option at
// waypoint 0, an orbit and a wrapped orbit at waypoint 1.
const std::string TASKED =
    "{ x = 0, y = 0, alt = 2000, type = 'Turning Point', action = 'Turning Point', speed = 200, ETA = 0, ETA_locked "
    "= true, speed_locked = true, task = { id = 'ComboTask', params = { tasks = { "
    "{ id = 'WrappedAction', number = 1, auto = true, enabled = true, params = { action = { id = 'EPLRS', params = { "
    "value = true } } } }, "
    "{ id = 'WrappedAction', number = 2, auto = false, enabled = true, params = { action = { id = 'SetImmortal', "
    "params = { value = true } } } }, "
    "{ id = 'WrappedAction', number = 3, auto = false, enabled = true, params = { action = { id = 'Option', params = "
    "{ name = 0, value = 2 } } } } } } } }, "
    "{ x = 20000, y = 0, alt = 2000, type = 'Turning Point', action = 'Turning Point', speed = 200, ETA = 0, "
    "ETA_locked = false, speed_locked = true, task = { id = 'ComboTask', params = { tasks = { "
    "{ id = 'Orbit', number = 1, auto = false, enabled = true, params = { pattern = 'Circle' } }, "
    "{ id = 'ControlledTask', number = 2, auto = false, enabled = true, params = { task = { id = 'Orbit', params = { "
    "pattern = 'Race-Track' } }, stopCondition = { duration = 600 } } } } } } }";

// Each entry has to be an object, because value() throws on a plain sentence. It suits replies
// whose warnings are all coded.
json codes_of(const json& warnings) {
  json out = json::array();
  for (const json& w : warnings) out.push_back(w.value("code", ""));
  return out;
}

// Returns the first warning with that code, or null, so a test can compare with nullptr for 'not
// told'. As in codes_of, a reply that mixes in plain sentences would make value() throw.
json warning(const json& warnings, const std::string& code) {
  for (const json& w : warnings)
    if (w.value("code", "") == code) return w;
  return nullptr;
}

// A waypoint's type changed makes an uncontrolled flight controlled, as the editor does, and says so; a change
// that leaves every type as it was keeps it uncontrolled.
TEST(RouteTools, AWaypointTypeChangeClearsUncontrolled) {
  // The flag is set by hand, as the fixture's flight has none. The rename comes first to show that
  // an ordinary edit leaves the flag alone, and the retype then acts on the same flight. The type
  // is changed at waypoint 1, so the rule is not limited to the start.
  Mission m(AIR + ", " + tp(20000) + ", " + tp(40000), 2);
  m.group().set("uncontrolled", kestrix::Value(true));
  Call renamed = m.call("modify_waypoint", {{"waypoint_index", 1}, {"name", "IP"}});
  ASSERT_FALSE(renamed.refused) << renamed.text;
  EXPECT_TRUE(warning(renamed.reply["warnings"], "uncontrolled_cleared").is_null());
  EXPECT_EQ(*m.group().find("uncontrolled"), kestrix::Value(true));
  Call retyped = m.call("modify_waypoint", {{"waypoint_index", 1}, {"type", "Fly Over Point"}});
  ASSERT_FALSE(retyped.refused) << retyped.text;
  EXPECT_EQ(warning(retyped.reply["warnings"], "uncontrolled_cleared").value("message", ""),
            "the group was uncontrolled; a waypoint type change clears that, as in the Mission Editor.");
  // The key is kept and set to false, not removed.
  EXPECT_EQ(*m.group().find("uncontrolled"), kestrix::Value(false));
}

TEST(RouteTools, SetRouteNamesEveryTaskOfTheOldRouteItDrops) {
  // 720 km/h is the 200 m/s of the old route. No waypoint names a task, so whatever is there
  // afterwards came from the old route.
  const json route = json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}}, {"altitude_m", 2000}, {"speed_kmh", 720}},
                                   {{"position", {{"x", 30000.0}, {"y", 0.0}}}, {"speed_kmh", 720}}});
  Mission m(TASKED + ", " + tp(40000), 2);
  Call r = m.call("set_route", {{"waypoints", route}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_NE(warning(r.reply["warnings"], "automatic_tasks_kept"), nullptr) << "the datalink stays, and says so";
  const json dropped = warning(r.reply["warnings"], "tasks_dropped");
  ASSERT_NE(dropped, nullptr) << r.reply["warnings"].dump();
  // Four of the five old tasks are listed, as the automatic one is kept. A wrapped command is
  // named by the command inside it, an option by its number, and a controlled task by its own name
  // and that of the task it encloses. The bare third waypoint contributes nothing.
  EXPECT_EQ(dropped["tasks"], json::parse(R"([
      {"waypoint_index": 0, "task_type": "SetImmortal"},
      {"waypoint_index": 0, "task_type": "Option", "option_id": 0, "option_name": null},
      {"waypoint_index": 1, "task_type": "Orbit"},
      {"waypoint_index": 1, "task_type": "ControlledTask", "wrapped_task_type": "Orbit"}])"));
  EXPECT_EQ(dropped["message"],
            "set_route replaced the route with its waypoints, and these tasks of the old route were not carried over: "
            "waypoint 0: 'SetImmortal', option 0; waypoint 1: 'Orbit', 'ControlledTask' (wrapping 'Orbit'). add_task "
            "puts a task on the new route. To change one point and keep every other waypoint's tasks, use "
            "modify_waypoint, add_waypoint or remove_waypoint instead.");

  // The new route holds no task of the old one but the datalink: sent again, nothing more is dropped.
  Call again = m.call("set_route", {{"waypoints", route}});
  ASSERT_FALSE(again.refused) << again.text;
  EXPECT_EQ(warning(again.reply["warnings"], "tasks_dropped"), nullptr) << again.reply["warnings"].dump();
  Mission bare(AIR + ", " + tp(40000), 2);
  Call none = bare.call("set_route", {{"waypoints", route}});
  ASSERT_FALSE(none.refused) << none.text;
  // An old route without tasks gives no warning of any code, so the note about dropped tasks is
  // not a standing remark.
  EXPECT_EQ(codes_of(none.reply["warnings"]), json::array());
}

json route_as_read(Mission& m, const std::map<std::size_t, std::string>& types = {}) {
  // Turns the get_route reply into the list set_route expects, as a client would that reads, edits
  // and sends back. `types` overrides the type at the given indexes and leaves the others as read.
  return waypoints_as_read(m.call("get_route", json::object()), types);
}

// A route sent back as read replaces each point's action by its type's, as set_route builds every point; each point
// whose action that changes is named with the type that keeps it, or as lost where no type keeps it. Sent back with
// those types, only what no type keeps is named.
TEST(RouteTools, SetRouteNamesEachWaypointWhoseActionItChanges) {
  // The type and the action disagree on purpose: the file stores a fly-over as a turning point
  // whose action says otherwise. Reading the type alone therefore loses it.
  const std::string fly_over = "{ x = 20000, y = 0, alt = 2000, type = 'Turning Point', action = 'Fly Over Point', "
                               "speed = 200, ETA = 0, ETA_locked = false, speed_locked = true }";
  // Only the point at x 0 has a locked time, so any convoy put together from these has exactly one
  // anchor and can be saved.
  auto ground = [](int x, const char* action) {
    return "{ x = " + std::to_string(x) + ", y = 0, alt = 0, type = 'Turning Point', action = '" + action +
           "', speed = 5, ETA = 0, ETA_locked = " + (x ? "false" : "true") + ", speed_locked = true }";
  };
  const std::string convoy = ground(0, "Off Road") + ", " + ground(3000, "Diamond") + ", " + ground(6000, "Off Road") +
                             ", " + ground(9000, "On Road");
  struct Case {
    const char* what;
    std::string category, type, route;
    std::map<std::size_t, std::string> types;
    json changed;
  };
  // For vehicles a point without a choice of its own repeats the one before. Sent back as read,
  // waypoint 1 falls back to 'Off Road' and waypoint 2 is then right by itself. In the row that
  // keeps 'Diamond', waypoint 2 has to say 'Off Road', or it would drive in the diamond too.
  const Case cases[] = {
      {"a fly-over point sent back as read", "plane", "F-16C_50", AIR + ", " + fly_over + ", " + tp(40000), {},
       json::parse(R"([{"waypoint_index": 1, "action_held": "Fly Over Point", "action_written": "Turning Point",
                        "type_keeping": "Fly Over Point"}])")},
      {"a fly-over point sent back as its type", "plane", "F-16C_50", AIR + ", " + fly_over + ", " + tp(40000),
       {{1, "Fly Over Point"}}, json::array()},
      {"a convoy's formation and road sent back as read", "vehicle", "Hummer", convoy, {},
       json::parse(R"([{"waypoint_index": 1, "action_held": "Diamond", "action_written": "Off Road",
                        "type_keeping": "Diamond"},
                       {"waypoint_index": 3, "action_held": "On Road", "action_written": "Off Road",
                        "type_keeping": "On Road"}])")},
      {"a convoy's road sent back as its type", "vehicle", "Hummer", convoy, {{3, "On Road"}},
       json::parse(R"([{"waypoint_index": 1, "action_held": "Diamond", "action_written": "Off Road",
                        "type_keeping": "Diamond"}])")},
      {"a convoy's formation and road sent back as their types", "vehicle", "Hummer", convoy,
       {{1, "Diamond"}, {2, "Off Road"}, {3, "On Road"}}, json::array()},
      // A vehicle's 'Turning Point' repeats the choice before it, so no type keeps a 'Turning Point' action.
      {"a convoy's turning point sent back as read", "vehicle", "Hummer",
       ground(0, "Off Road") + ", " + ground(3000, "Turning Point"), {},
       json::parse(R"([{"waypoint_index": 1, "action_held": "Turning Point", "action_written": "Off Road",
                        "type_keeping": null}])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(c.route, 2, "", c.category, c.type);
    Call r = m.call("set_route", {{"waypoints", route_as_read(m, c.types)}});
    ASSERT_FALSE(r.refused) << r.text;
    const json named = warning(r.reply["warnings"], "actions_changed");
    if (c.changed.empty()) {
      EXPECT_EQ(named, nullptr) << named.dump();
      continue;
    }
    // The comparison covers all four fields of each entry and their order, so a changed waypoint
    // that went unnamed or one named for nothing would fail.
    ASSERT_NE(named, nullptr) << r.reply["warnings"].dump();
    EXPECT_EQ(named["waypoints"], c.changed);
  }
  Mission m(convoy, 2, "", "vehicle", "Hummer");
  Call r = m.call("set_route", {{"waypoints", route_as_read(m)}});
  // The sentence must explain why reading and sending back was not enough, because get_route shows
  // the stored type as 'Turning Point' and the real choice elsewhere.
  EXPECT_EQ(warning(r.reply["warnings"], "actions_changed")["message"],
            "set_route wrote 2 waypoints with another action than the old route held at their index: waypoint 1 held "
            "'Diamond' and is now 'Off Road' (type 'Diamond' keeps it); waypoint 3 held "
            "'On Road' and is now 'Off Road' (type 'On Road' keeps it). get_route shows a waypoint's stored type "
            "('Turning Point' for a fly-over, road or formation point) and its choice under action; set_route builds "
            "each point from its type, so give that choice as the type where one keeps it.");
}

// A route sent back as get_route reads it keeps, through the save, the properties table (whatever it holds) of each
// point given back at its place; a point of the old route given back elsewhere, or not at all, loses it, and the
// reply names it unless its table is what the editor gives a new point of the type, which the new point takes.
TEST(RouteTools, SetRouteKeepsThePropertiesOfEachPointGivenBackAtItsPlace) {
  // This is the table the editor gives a new A-10C_2 point, a fact the last row rests on. The
  // second table has values of its own and a key no default would contain, so it can come back
  // only by being kept.
  const std::string nav = "properties = { vnav = 1, scale = 0, steer = 2, angle = 0, vangle = 0 }";
  const std::string own = "properties = { vnav = 2, scale = 4, steer = 3, angle = 0, vangle = 0, mark = 'x' }";
  auto with = [](std::string point, const std::string& properties) {
    // Inserts before the last closing brace, which is the point's own. The separating comma is
    // added here, so the text passed must not begin with one.
    return point.insert(point.rfind('}'), ", " + properties + " ");
  };
  struct Case {
    const char* what;
    const char* type;
    std::string properties;
    std::function<void(json&)> change;  // of the route as read
    std::vector<bool> kept;              // per new point: holds the file's table after the save
    json dropped;                        // the waypoints named, or null
  };
  // Moving or leaving out the last point loses its table, and both are named by the old index 2.
  // In the A-10C row the moved point is new as well, but is given an equal table, so nothing was
  // lost and there is nothing to tell.
  const Case cases[] = {
      {"an F-16's navigation settings, sent back as read", "F-16C_50", nav, [](json&) {}, {true, true, true}, nullptr},
      {"a table of any content, sent back as read", "F-16C_50", own, [](json&) {}, {true, true, true}, nullptr},
      {"the last point moved", "F-16C_50", nav, [](json& r) { r[2]["position"]["x"] = 45000; }, {true, true, false},
       json::array({2})},
      {"the last point left out", "F-16C_50", nav, [](json& r) { r.erase(2); }, {true, true}, json::array({2})},
      {"an A-10C's point moved, holding the editor's table", "A-10C_2", nav,
       [](json& r) { r[2]["position"]["x"] = 45000; }, {true, true, true}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(with(AIR, c.properties) + ", " + with(tp(20000), c.properties) + ", " + with(tp(40000), c.properties), 2,
              "", "plane", c.type);
    // Each point was given the same table, so the text of the first serves as the expectation for
    // all. It is taken before the route is replaced.
    const std::string held = kestrix::dumps(*m.points()[0]->find("properties"));
    json route = route_as_read(m);
    c.change(route);
    Call r = m.call("set_route", {{"waypoints", route}});
    ASSERT_FALSE(r.refused) << r.text;
    const json named = warning(r.reply["warnings"], "properties_dropped");
    if (c.dropped.is_null()) {
      EXPECT_EQ(named, nullptr) << named.dump();
    } else {
      ASSERT_NE(named, nullptr) << r.reply["warnings"].dump();
      EXPECT_EQ(named["waypoints"], c.dropped);
    }
    // The check is made on the table a save writes, since that is where the properties have to
    // arrive, whatever the route in memory looks like.
    const kestrix::TableRef saved = wendral::model_rules::mission_table(*m.s.session(m.id).mission);
    const kestrix::Value* points =
        at(saved, {"coalition", "blue", "country", std::int64_t{1}, "plane", "group", std::int64_t{1}, "route", "points"});
    ASSERT_TRUE(points && points->table());
    ASSERT_EQ(points->table()->size(), c.kept.size());
    for (std::size_t i = 0; i < c.kept.size(); ++i) {
      // Shifts by one because the list of expectations counts from 0 and the Lua points from 1. A
      // point without a table is given the text 'none', so it can be compared like the others.
      const kestrix::Value* p = points->table()->find(static_cast<std::int64_t>(i + 1))->table()->find("properties");
      const std::string now = p ? kestrix::dumps(*p) : "none";
      if (c.kept[i]) {
        EXPECT_EQ(now, held) << i;
      } else {
        EXPECT_NE(now, held) << i;
      }
    }
  }
}

// Every flight of the editor's own files, its route sent back as get_route reads it, saves each point with the
// properties table the file held there.
TEST(RouteTools, EveryFlightOfTheEditorsFilesSentBackKeepsItsPointsProperties) {
  const fs::path dir = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared fixtures at " << dir;
  Server s;
  std::size_t sent = 0, points = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".miz") continue;
    SCOPED_TRACE(entry.path().filename().string());
    // The id is enough to reach the session again, so no reference to it is held across the calls
    // that change the mission.
    const std::string id = s.pool().open(entry.path().string()).session_id;
    kestrix::Mission& m = *s.session(id).mission;
    std::vector<std::pair<std::int64_t, kestrix::TableRef>> flights;
    // Collects the flights before any route is sent back, so that the tables being walked are not
    // edited during the walk. A country without planes or helicopters is passed over.
    for (const auto& side : *m.mission->find("coalition")->table())
      for (const auto& country : *side.value.table()->find("country")->table())
        for (const char* category : {"plane", "helicopter"})
          if (const kestrix::Value* groups = at(*country.value.if_table(), {category, "group"}); groups && groups->table())
            for (const auto& g : *groups->table())
              if (auto gid = kestrix::whole_number(g.value.table()->find("groupId")))
                flights.emplace_back(*gid, *g.value.if_table());
    for (const auto& [gid, group] : flights) {
      SCOPED_TRACE(gid);
      // Reads the group as a save would write it. The lambda is called once before and once after
      // the call, so both lists are made the same way and a point that went missing changes the
      // length.
      auto properties = [&] {
        std::vector<std::string> out;
        const kestrix::TableRef saved = wendral::model_rules::saved_group(m, *group);
        if (const kestrix::Value* pts = at(saved, {"route", "points"}); pts && pts->table())
          for (const auto& p : *pts->table()) {
            const kestrix::Value* v = p.value.table()->find("properties");
            out.push_back(v ? kestrix::dumps(*v) : "none");
          }
        return out;
      };
      const std::vector<std::string> held = properties();
      const Call read = s.call("get_route", {{"mission_id", id}, {"group_id", gid}});
      // A flight whose route cannot be read or is refused says nothing about properties and is
      // skipped. The count after the loop makes sure that not all of them were.
      if (read.refused) continue;
      const Call r = s.call("set_route", {{"mission_id", id}, {"group_id", gid}, {"waypoints", waypoints_as_read(read)}});
      if (r.refused) continue;
      ++sent;
      points += held.size();
      EXPECT_EQ(properties(), held);
      EXPECT_EQ(warning(r.reply["warnings"], "properties_dropped"), nullptr) << r.reply["warnings"].dump();
    }
  }
  EXPECT_GT(sent, 0u);
  // Prints how many flights were covered, as the skips above would otherwise make a shrinking
  // coverage invisible.
  std::cout << "[ sent back ] " << sent << " flights, " << points << " points\n";
}

// A landing the file holds off its airfield's reference point, as the editor's own files hold them, sent back as
// read: set_route puts it on that point and says it moved it there, and the landing keeps its properties table, as
// every point given back at its place does. Given somewhere else, the position given is named as not used and the
// old landing's table is not kept.
TEST(RouteTools, SetRouteSaysItMovedALandingGivenBackAtItsPlaceAndKeepsItsProperties) {
  const std::string own = "properties = { vnav = 2, scale = 4, steer = 3, angle = 0, vangle = 0, mark = 'x' }";
  std::string landing = land();
  landing.insert(landing.rfind('}'), ", " + own + " ");
  struct Case {
    const char* what;
    double off;  // how far east of its place the landing is given
    std::string said;
    bool kept;
    json dropped;
  };
  // The landing is stored 200 m and 100 m off the reference point, so it is sqrt(200² + 100²) =
  // 223.6 m away. Given 300 m further east the offsets are 200 and 200, which makes 282.8 m. The
  // first sentence says where the route held it and the second that the caller's position was not
  // used.
  const Case cases[] = {
      {"sent back as read", 0, "was given back where the route held it, 223.6 m from the airfield's reference point; "
       "set_route moved it onto that point, as the Mission Editor puts every landing at an airfield.", true, nullptr},
      {"given 300 m further east", 300, "was put on the airfield's reference point, 282.8 m from the position given, "
       "as the Mission Editor puts every landing at an airfield; that position was not used.", false, json::array({2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(AIR + ", " + tp(20000) + ", " + landing, 2);
    const kestrix::Airport& field = *m.s.session(m.id).mission->terrain->airport_by_id(m.airdrome);
    kestrix::Table& wp = *m.points()[2];
    // The offset has to be set after the mission is built, since the airfield's position is known
    // only from its map. The landing in the Lua text stands at the origin.
    wp.set("x", kestrix::Value(field.position.x + 200));
    wp.set("y", kestrix::Value(field.position.y - 100));
    const std::string held = kestrix::dumps(*wp.find("properties"));
    json route = route_as_read(m);
    // East is y on these maps, so the shift is added to y and x stays as read.
    route[2]["position"]["y"] = route[2]["position"]["y"].get<double>() + c.off;
    Call r = m.call("set_route", {{"waypoints", route}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(kestrix::as_number(m.points()[2]->find("x")), field.position.x);
    const json moved = warning(r.reply["warnings"], "landing_moved");
    ASSERT_NE(moved, nullptr) << r.reply["warnings"].dump();
    EXPECT_EQ(moved["waypoint_index"], 2);
    EXPECT_EQ(moved["message"], "waypoint 2, a landing at " + field.name + ", " + c.said);
    const json dropped = warning(r.reply["warnings"], "properties_dropped");
    // Waypoint 2 is named only where the place differs from the stored one. The kept landing is
    // moved just as far as the rules demand, and that does not count against it.
    EXPECT_EQ(dropped.is_null() ? json(nullptr) : dropped["waypoints"], c.dropped) << r.reply["warnings"].dump();
    const kestrix::TableRef saved = wendral::model_rules::mission_table(*m.s.session(m.id).mission);
    const kestrix::Value* now = at(saved, {"coalition", "blue", "country", std::int64_t{1}, "plane", "group",
                                           std::int64_t{1}, "route", "points", std::int64_t{3}, "properties"});
    EXPECT_EQ(now && c.kept ? kestrix::dumps(*now) : "", c.kept ? held : "");
    if (!c.kept) EXPECT_TRUE(!now || kestrix::dumps(*now) != held);
  }
}

// A start given back as it stands may leave out its airdrome_id but never its position: set_route refuses a waypoint
// without one, changing nothing, and its description says so where it lets the airfield be left out.
TEST(RouteTools, SetRouteTakesNoWaypointWithoutAPosition) {
  Mission m(PARKED + ", " + tp(20000), 2);
  json route = route_as_read(m);
  // Both keys are removed, yet only the missing position is a reason to refuse: the airfield could
  // be taken from the start as it stands.
  route[0].erase("position");
  route[0].erase("airdrome_id");
  const std::string before = write_test::saved_state(m.s.session(m.id));
  Call r = m.call("set_route", {{"waypoints", route}});
  EXPECT_TRUE(r.refused) << r.reply.dump();
  EXPECT_EQ(write_test::saved_state(m.s.session(m.id)), before);
  // Asks the server for its tool list as a client would, so the description checked is the one
  // that is really sent out.
  json listed = m.s.server().handle({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}});
  std::string doc;
  for (const json& t : listed["result"]["tools"])
    if (t["name"] == "set_route") doc = t["description"].get<std::string>();
  EXPECT_NE(doc.find("airdrome_id may then be left out, but not its position"), std::string::npos) << doc;
}

// A vehicle's formation is a waypoint type of its own, as the editor offers it: a route sent back with each
// point's action as its type (a custom formation with its template) comes back as the file held it, and
// add_waypoint and modify_waypoint write a formation point as the editor does. A formation is a vehicle's alone,
// and a template names a custom formation only; each refusal changes nothing.
TEST(RouteTools, VehicleFormationsAreWaypointTypes) {
  // A point as the editor saves it, reached at 5 m/s from x 0.
  auto ground = [](int x, const char* action, const char* extra = "") {
    // The stored time is the distance divided by 5 m/s, so a route built from this is already
    // right and no recompute changes it. That is what allows the later comparison of the complete
    // text.
    return "{ x = " + std::to_string(x) + ", y = 0, alt = 0, alt_type = 'BARO', type = 'Turning Point', action = '" +
           action + "', speed = 5, ETA = " + (x ? std::to_string(x / 5) + ".0" : "0") + ", ETA_locked = " +
           (x ? "false" : "true") + ", speed_locked = true, formation_template = '" + extra +
           "', task = { id = 'ComboTask', params = { tasks = {} } } }";
  };
  const std::string convoy = ground(0, "Off Road") + ", " + ground(3000, "Vee") + ", " +
                             ground(6000, "Custom", "Convoy Box") + ", " + ground(9000, "EchelonR") + ", " +
                             ground(12000, "Rank");
  // Writes every key of every point out as text, so a comparison also finds a key that was added
  // or left out on the way.
  auto points_text = [](Mission& m) {
    json out = json::array();
    for (const auto& p : m.points()) out.push_back(kestrix::dumps(kestrix::Value(p)));
    return out.dump();
  };
  {
    Mission m(convoy, 2, "", "vehicle", "Hummer");
    const std::string held = points_text(m);
    Call read = m.call("get_route", json::object());
    json route = json::array();
    for (const json& wp : read.reply["waypoints"]) {
      // The action is given as the type, which is the advice the changed-action warning gives.
      // Speeds are read in m/s and sent in km/h, and the template goes along only for the custom
      // formation, because any other type with one is refused.
      json spec = {{"position", {{"x", wp["x"]}, {"y", wp["y"]}}}, {"speed_kmh", wp["speed"].get<double>() * 3.6},
                   {"type", wp["action"]}};
      if (wp["action"] == "Custom") spec["formation_template"] = wp["formation_template"];
      route.push_back(std::move(spec));
    }
    Call r = m.call("set_route", {{"waypoints", route}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(warning(r.reply["warnings"], "actions_changed"), nullptr) << r.reply["warnings"].dump();
    // Five points with four formations come back exactly as held, the times and the empty
    // templates of the ordinary formations included.
    EXPECT_EQ(points_text(m), held);
  }
  {
    Mission m(convoy, 2, "", "vehicle", "Hummer");
    // The convoy has five points, so the new one is at index 5. The formation is stored as the
    // action, with the type left at 'Turning Point', the way the editor saves it.
    Call added = m.call("add_waypoint", {{"position", {{"x", 15000.0}, {"y", 0.0}}}, {"type", "Custom"},
                                         {"formation_template", "Wide Box"}});
    ASSERT_FALSE(added.refused) << added.text;
    EXPECT_EQ(m.text(5, "type"), "Turning Point");
    EXPECT_EQ(m.text(5, "action"), "Custom");
    EXPECT_EQ(m.text(5, "formation_template"), "Wide Box");
    Call changed = m.call("modify_waypoint", {{"waypoint_index", 2}, {"type", "Diamond"}});
    ASSERT_FALSE(changed.refused) << changed.text;
    EXPECT_EQ(m.text(2, "type"), "Turning Point");
    EXPECT_EQ(m.text(2, "action"), "Diamond");
    // Waypoint 2 was the custom formation. Its template has to be emptied with the change, as it
    // would otherwise describe a formation the point no longer has.
    EXPECT_EQ(m.text(2, "formation_template"), "");
    Call custom = m.call("modify_waypoint", {{"waypoint_index", 1}, {"type", "Custom"},
                                             {"formation_template", "Narrow Box"}});
    ASSERT_FALSE(custom.refused) << custom.text;
    EXPECT_EQ(m.text(1, "action"), "Custom");
    EXPECT_EQ(m.text(1, "formation_template"), "Narrow Box");
  }
  struct Refused {
    const char* what;
    std::string category, type, tool;
    json args;
    std::string text;
  };
  const std::string plane_route = AIR + ", " + tp(20000);
  // One row for each way a formation can be wrong: the group is a plane's or a ship's, a template
  // is given for a fixed formation, or a custom one has none. The first two answer with the types
  // the group does take.
  const Refused refusals[] = {
      {"a formation for a plane", "plane", "F-16C_50", "modify_waypoint", {{"waypoint_index", 1}, {"type", "Vee"}},
       "'Vee' is a ground waypoint type, and this is a plane group: its waypoints take 'Turning Point', 'Fly Over "
       "Point', 'TakeOffParking', 'TakeOffParkingHot', 'TakeOff', 'Land' or 'LandingReFuAr'. Nothing was changed."},
      {"a formation for a ship", "ship", "PERRY", "add_waypoint",
       {{"position", {{"x", 15000.0}, {"y", 0.0}}}, {"type", "Diamond"}},
       "'Diamond' is a vehicle's formation, and this is a ship group: its waypoints take 'Turning Point', 'On Road' "
       "or 'Off Road'. Nothing was changed."},
      {"a template on a formation that takes none", "vehicle", "Hummer", "modify_waypoint",
       {{"waypoint_index", 1}, {"type", "Vee"}, {"formation_template", "Wide Box"}},
       "formation_template names the template of a 'Custom' formation, and this waypoint's type is 'Vee'. Nothing "
       "was changed."},
      {"a custom formation with no template", "vehicle", "Hummer", "set_route",
       {{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", "Off Road"}},
                                   {{"position", {{"x", 3000.0}, {"y", 0.0}}}, {"type", "Custom"}}})}},
       "waypoints[1] is a 'Custom' formation and names no formation_template (get_route shows a custom point's "
       "template under formation_template). Nothing was changed."},
  };
  for (const Refused& c : refusals) {
    SCOPED_TRACE(c.what);
    // The ship row is given the convoy's route as well. What is stored there does not matter,
    // because the type asked for is refused first.
    Mission m(c.category == "plane" ? plane_route : convoy, 2, "", c.category, c.type);
    const std::string before = saved_state(m.s.session(m.id));
    Call r = m.call(c.tool, c.args);
    ASSERT_TRUE(r.refused) << r.reply.dump();
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(saved_state(m.s.session(m.id)), before);
  }
}

// A route sent back from get_route with its ETAs makes every waypoint a time anchor; the refusal names get_route's
// ETA as the key that did it, and changes nothing. A refusal of a route given no ETA says nothing of it.
// A route given back as get_route reads it, ETA included, is taken and keeps its times: an ETA equal to the time a
// waypoint holds unfixed is a value read back, and the waypoint stays unfixed. An ETA that fixes a time (another
// time) makes the waypoint an anchor; where the anchors leave no route the editor saves, the refusal names the
// waypoints the ETAs sent fixed, and only those.
TEST(RouteTools, SetRouteTakesArrivalTimesReadBackAndNamesTheAnchorsItsEtasMade) {
  // TIMED holds times that agree with its speeds, 100 s for each 20 km. That is needed here: a
  // stale time would change on the first replacement and could not be told from a moved one.
  Mission m(TIMED, 2);
  auto as_read = [&] {
    json route = route_as_read(m);
    Call read = m.call("get_route", json::object());
    // route_as_read gives no ETA of its own, so the times are added from a fresh read to make the
    // route a client would send back complete.
    for (std::size_t i = 0; i < route.size(); ++i) route[i]["ETA"] = read.reply["waypoints"][i]["ETA"];
    return route;
  };
  auto locks = [&] {
    std::vector<std::pair<double, bool>> out;
    // Pairs each time with its lock, since a route may show the right times and still have been
    // turned into a row of anchors.
    for (const auto& wp : m.points())
      out.emplace_back(*kestrix::as_number(wp->find("ETA")), !kestrix::empty_or_false(wp->find("ETA_locked")));
    return out;
  };
  const std::vector<std::pair<double, bool>> held = {{0, true}, {100, false}, {200, false}};
  Call back = m.call("set_route", {{"waypoints", as_read()}});
  ASSERT_FALSE(back.refused) << back.text;
  EXPECT_EQ(back.reply["retimed"]["count"], 0);
  EXPECT_EQ(locks(), held);

  const std::string before = saved_state(m.s.session(m.id));
  struct Row {
    const char* what;
    std::map<std::size_t, double> etas;
    std::string named;
  };
  // The speeds are locked, so a second anchor leaves nothing to solve and is refused. In the first
  // row both times differ from the stored ones and both waypoints are named. In the second,
  // waypoint 1 is sent its own 100, stays unfixed and must not be blamed.
  const Row rows[] = {
      {"every time moved", {{1, 110}, {2, 210}}, "waypoints 1, 2"},
      {"one time moved, the other read back", {{2, 150}}, "waypoint 2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    json route = as_read();
    for (const auto& [i, eta] : row.etas) route[i]["ETA"] = eta;
    Call r = m.call("set_route", {{"waypoints", route}});
    ASSERT_TRUE(r.refused);
    EXPECT_EQ(r.text.rfind("This route would leave this group with a route the DCS Mission Editor refuses", 0), 0u)
        << r.text;
    const std::string said = "\nThe ETA sent made " + row.named + " time anchors (ETA_locked=true): set_route fixes "
                             "the time of a waypoint given an ETA, except an ETA equal to the time the waypoint of its "
                             "index holds unfixed (an arrival time read back from get_route), which stays worked out. "
                             "Give ETA only where the time is to be fixed.";
    // Compares the end of the message, as the reasons before it vary. The min keeps the start of
    // the substring from wrapping round if the refusal is shorter than the sentence expected.
    EXPECT_EQ(r.text.substr(r.text.size() - std::min(r.text.size(), said.size())), said) << r.text;
    EXPECT_EQ(saved_state(m.s.session(m.id)), before);
  }
  // A time fixed where there is a speed to solve is taken beside one read back.
  json route = as_read();
  // The leg to waypoint 2 now has an unlocked speed, so it can take the 250 - 100 = 150 s it is
  // given. Waypoint 1 still sends back its own 100 and remains unfixed.
  route[2]["ETA"] = 250;
  route[2]["speed_locked"] = false;
  Call fixed = m.call("set_route", {{"waypoints", route}});
  ASSERT_FALSE(fixed.refused) << fixed.text;
  EXPECT_EQ(locks(), (std::vector<std::pair<double, bool>>{{0, true}, {100, false}, {250, true}}));

  // No ETA is sent at all here. The route is refused because waypoint 1's speed is unlocked with
  // no anchor after it, so advice about times sent would be misleading.
  json unlocked = route_as_read(m);
  unlocked[1]["speed_locked"] = false;
  unlocked[2]["speed_locked"] = true;
  Call other = m.call("set_route", {{"waypoints", unlocked}});
  ASSERT_TRUE(other.refused);
  EXPECT_EQ(other.text.find("The ETA sent"), std::string::npos) << other.text;
}

// A waypoint stored in RADIO keeps that reference when its altitude is given without alt_type, by modify_waypoint
// and by set_route given it back at its place, and the 1200 m cap holds for it as for alt_type 'RADIO' given: past
// the cap it is refused, unless it is the file's own radio altitude given back, kept with a warning. A waypoint
// given elsewhere is a new one, in BARO.
TEST(RouteTools, AStoredRadioReferenceHoldsItsCapWhetherGivenOrStored) {
  // The stored 2027 m is above the 1200 m cap, as a file may hold it. It must be possible to send
  // it back unchanged, but not to set a new value that high.
  const std::string radio = AIR + ", { x = 20000, y = 0, alt = 2027, alt_type = 'RADIO', type = 'Turning Point', "
                                  "action = 'Turning Point', speed = 200, ETA = 100, ETA_locked = false, "
                                  "speed_locked = true }, " + tp(40000);
  struct Row {
    const char* what;
    const char* tool;
    std::function<json(Mission&)> args;
    std::string refused;  // the refusal's start; empty: taken
    std::string alt_type;
    double alt;
    bool kept_warning;
  };
  auto modify = [](double alt) {
    return [alt](Mission&) { return json{{"waypoint_index", 1}, {"altitude_m", alt}}; };
  };
  // Drops alt_type from every point, so the reference has to come from the stored waypoint. `dx`
  // moves the point, and with any other value than 0 it is a new one with no reference to inherit.
  auto sent_back = [](double alt, double dx) {
    return [alt, dx](Mission& m) {
      json route = route_as_read(m);
      for (json& w : route) w.erase("alt_type");
      route[1]["altitude_m"] = alt;
      route[1]["position"]["x"] = route[1]["position"]["x"].get<double>() + dx;
      return json{{"waypoints", route}};
    };
  };
  const std::string capped_m = "alt_type='RADIO' caps the altitude at 1200 m and 2100 m was given. Nothing was "
                               "changed. Waypoint 1 holds its altitude in RADIO (above the ground) and keeps that "
                               "reference when no alt_type is given.";
  // Each tool is tried above the cap, with the file's own value and below the cap, and they must
  // agree. In the last row the point is 500 m away, so 2027 is read as an ordinary BARO altitude
  // and no cap applies.
  const Row rows[] = {
      {"modify_waypoint past the cap", "modify_waypoint", modify(2100), capped_m, "RADIO", 2027, false},
      {"modify_waypoint with the file's own", "modify_waypoint", modify(2027), "", "RADIO", 2027, true},
      {"modify_waypoint under the cap", "modify_waypoint", modify(800), "", "RADIO", 800, false},
      {"set_route given back as the file holds it", "set_route", sent_back(2027, 0), "", "RADIO", 2027, true},
      {"set_route given back past the cap", "set_route", sent_back(2100, 0), capped_m, "RADIO", 2027, false},
      {"set_route given back under the cap", "set_route", sent_back(800, 0), "", "RADIO", 800, false},
      {"set_route given elsewhere", "set_route", sent_back(2027, 500), "", "BARO", 2027, false},
  };
  // A landing at an airfield held in RADIO is written in BARO at the field, as the editor writes it, by either tool.
  const std::string landing = AIR + ", { x = 0, y = 0, alt = 1500, alt_type = 'RADIO', type = 'Land', action = "
                                    "'Landing', speed = 150, ETA = 0, ETA_locked = false, speed_locked = true, "
                                    "airdromeId = AIRDROME }";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Mission m(radio, 2);
    const std::string before = saved_state(m.s.session(m.id));
    Call r = m.call(row.tool, row.args(m));
    // These two checks come before the branch on purpose: for a refused row the expected values
    // are the stored ones, so they hold that nothing was written.
    EXPECT_EQ(m.text(1, "alt_type"), row.alt_type);
    EXPECT_EQ(*kestrix::as_number(m.points()[1]->find("alt")), row.alt);
    if (!row.refused.empty()) {
      EXPECT_TRUE(r.refused) << r.reply.dump();
      EXPECT_EQ(r.text.rfind(row.refused, 0), 0u) << r.text;
      EXPECT_EQ(saved_state(m.s.session(m.id)), before);
      continue;
    }
    EXPECT_FALSE(r.refused) << r.text;
    if (r.refused) continue;
    bool kept = false;
    // The file's own altitude above the cap is accepted, and this warning is the price: the caller
    // learns that the value lies beyond what the editor's box allows. It has to name waypoint 1.
    for (const json& w : r.reply["warnings"])
      if (w.is_object() && w.value("code", "") == "radio_altitude_kept") kept = w["waypoint_index"] == 1;
    EXPECT_EQ(kept, row.kept_warning) << r.reply["warnings"].dump();
  }
  for (const char* tool : {"modify_waypoint", "set_route"}) {
    SCOPED_TRACE(tool);
    Mission m(landing, 2);
    // 2100 is over the radio cap, but a landing at an airfield never stays in RADIO, so the cap
    // must not be applied to it and the call goes through.
    Call r = m.call(tool, std::string(tool) == "set_route" ? sent_back(2100, 0)(m) : modify(2100)(m));
    EXPECT_FALSE(r.refused) << r.text;
    EXPECT_EQ(m.text(1, "alt_type"), "BARO");
  }
}

// set_route names a point re-timed only where it gives the point back at its place: a new point held no time.
TEST(RouteTools, SetRouteNamesAsReTimedOnlyThePointsItGivesBack) {
  struct Row {
    const char* what;
    std::vector<std::pair<int, int>> places;  // waypoints 1 and 2
    std::string retimed;
  };
  // Moved 5000 m in y, waypoint 1 is sqrt(20000² + 5000²) = 20615.5 m from the start, 103.08 s at
  // 200 m/s. The leg back to waypoint 2 is as long, so that arrives at 206.155 and not at 200. In
  // the first row both are new points and the count is 0, although their times differ from the old
  // ones.
  const Row rows[] = {
      {"every point elsewhere", {{20000, 5000}, {40000, 5000}}, R"({"count":0,"largest_change_s":0.0,"points":[]})"},
      {"waypoint 1 elsewhere, 2 given back", {{20000, 5000}, {40000, 0}},
       R"({"count":1,"largest_change_s":6.155281280883031,"points":[{"group_id":1,"index":2,"old":200.0,"new":206.15528128088303}]})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Mission m(TIMED, 2);
    json route = route_as_read(m);
    // Waypoint 0 is left where it was, so the start, and with it the time everything is counted
    // from, is the same in both rows.
    for (std::size_t i = 1; i < route.size(); ++i)
      route[i]["position"] = {{"x", row.places[i - 1].first}, {"y", row.places[i - 1].second}};
    Call r = m.call("set_route", {{"waypoints", route}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["retimed"].dump(), row.retimed);
  }
}

// remove_waypoint answers the removed tasks' ids as it always has, and names them as set_route names the tasks it
// drops; a waypoint without tasks drops none.
TEST(RouteTools, RemoveWaypointNamesTheTasksItRemoves) {
  // Waypoint 1 of this route has the two orbits, and the one behind it has none. After the first
  // removal the bare point moves up to index 1, so the second call uses the same index for the
  // opposite case.
  Mission m(TASKED + ", " + tp(40000), 2);
  Call r = m.call("remove_waypoint", {{"waypoint_index", 1}});
  ASSERT_FALSE(r.refused) << r.text;
  // The plain list has outer names only, so the wrapped orbit shows as 'ControlledTask'. The
  // warning adds what it encloses.
  EXPECT_EQ(r.reply["removed"]["tasks"], json::parse(R"(["Orbit", "ControlledTask"])"));
  const json dropped = warning(r.reply["warnings"], "tasks_dropped");
  ASSERT_NE(dropped, nullptr) << r.reply["warnings"].dump();
  EXPECT_EQ(dropped["tasks"], json::parse(R"([
      {"waypoint_index": 1, "task_type": "Orbit"},
      {"waypoint_index": 1, "task_type": "ControlledTask", "wrapped_task_type": "Orbit"}])"));
  EXPECT_EQ(dropped["message"],
            "remove_waypoint removed waypoint 1, and with it these tasks: waypoint 1: 'Orbit', 'ControlledTask' "
            "(wrapping 'Orbit'). add_task puts a task on another waypoint.");
  Call bare = m.call("remove_waypoint", {{"waypoint_index", 1}});
  ASSERT_FALSE(bare.refused) << bare.text;
  EXPECT_EQ(bare.reply["removed"]["tasks"], json::array());
  EXPECT_EQ(warning(bare.reply["warnings"], "tasks_dropped"), nullptr) << bare.reply["warnings"].dump();
}

// A landing set_route puts on its airfield's reference point or its pad unit is named with how far it moved;
// a deck or pad landing given its pad unit alone, as get_route shows it (helipadId), lands on that unit.
TEST(RouteTools, SetRouteNamesEachLandingItMovesAndTakesAPadUnitAlone) {
  const json air = {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"altitude_m", 1000}, {"speed_kmh", 200}};
  struct Case {
    const char* what;
    json landing;          // waypoint 1, the position filled in below as an offset from the place landed on
    double dx, dy;         // that offset
    std::optional<double> moved;  // the distance named, none when nothing is said
    std::int64_t helipad = 0;     // the unit landed on, 0 for an airfield
  };
  // The offsets are chosen round half a metre. 0.3 and 0.3 make 0.42 m and 0.3 and 0.4 make
  // exactly 0.5 m, and neither is mentioned. 3 and 4 make 5 m, which is. Differences from rounded
  // coordinates are so kept out of the reply.
  const Case cases[] = {
      {"an airfield landing given 300 m off", {{"type", "Land"}}, 300, 0, 300.0},
      {"an airfield landing given on the reference point", {{"type", "Land"}}, 0, 0, std::nullopt},
      {"an airfield landing given 0.4 m off", {{"type", "Land"}}, 0.3, 0.3, std::nullopt},
      {"an airfield landing given 0.5 m off", {{"type", "Land"}}, 0.3, 0.4, std::nullopt},
      {"an airfield landing given 5 m off", {{"type", "Land"}}, 3, 4, 5.0},
      {"a FARP landing given its pad unit alone", {{"type", "Land"}, {"pad_unit_id", 21}}, 0, 400, 400.0, 21},
      {"a FARP landing given its group and unit", {{"type", "Land"}, {"pad_group_id", 20}, {"pad_unit_id", 21}}, 30,
       40, 50.0, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(AIR + ", " + tp(20000), 2, "", "helicopter", "UH-1H");
    add_pads(m);
    const kestrix::Airport& field = *m.s.session(m.id).mission->terrain->airport_by_id(m.airdrome);
    // The place landed on is the FARP's unit for the pad rows and otherwise the airfield's
    // reference point. The row's offset is added to it, so the distance named can be worked out
    // from the row alone.
    const double x0 = c.helipad ? 3000.0 : field.position.x, y0 = c.helipad ? 700.0 : field.position.y;
    json landing = c.landing;
    landing["position"] = {{"x", x0 + c.dx}, {"y", y0 + c.dy}};
    if (!c.helipad) landing["airdrome_id"] = m.airdrome;
    Call r = m.call("set_route", {{"waypoints", json::array({air, landing})}});
    // Reports the refusal and goes on with the next row, so that one wrong case does not hide the
    // others.
    if (r.refused) {
      ADD_FAILURE() << r.text;
      continue;
    }
    const kestrix::Table& wp = *m.points()[1];
    EXPECT_EQ(kestrix::as_number(wp.find("x")), x0);
    // An absent key is read as 0, the table's mark for an airfield, so the same line holds that an
    // airfield landing has no pad left on it.
    EXPECT_EQ(kestrix::whole_number(wp.find("helipadId")).value_or(0), c.helipad);
    const json moved = warning(r.reply["warnings"], "landing_moved");
    if (!c.moved) {
      EXPECT_EQ(moved, nullptr) << moved.dump();
      continue;
    }
    if (moved == nullptr) {
      ADD_FAILURE() << "no landing_moved warning: " << r.reply["warnings"].dump();
      continue;
    }
    EXPECT_EQ(moved["waypoint_index"], 1);
    EXPECT_EQ(moved["moved_m"], *c.moved);
    if (c.helipad) {
      EXPECT_EQ(moved["pad"]["pad_unit_id"], 21);
      EXPECT_EQ(moved["message"], "waypoint 1, a landing on 'Pad-1' of 'Pad' (group 20), was put on that unit, " +
                                      std::string(*c.moved == 400.0 ? "400.0" : "50.0") +
                                      " m from the position given, as the Mission Editor puts a landing on a deck "
                                      "or pad; that position was not used.");
    } else {
      EXPECT_EQ(moved["airfield"]["airdrome_id"], m.airdrome);
      EXPECT_EQ(moved["message"], "waypoint 1, a landing at " + field.name +
                                      ", was put on the airfield's reference point, " +
                                      std::string(*c.moved == 300.0 ? "300.0" : "5.0") + " m from the position "
                                      "given, as the Mission Editor puts every landing at an airfield; that position "
                                      "was not used.");
    }
  }

  // A pad unit alone that is no ship's or static's is refused, and nothing changes.
  Mission m(AIR + ", " + tp(20000), 2, "", "helicopter", "UH-1H");
  add_pads(m);
  const std::string before = saved_state(m.s.session(m.id));
  // Unit 31 exists but is a tank, and unit 99 does not exist. Both get the same sentence, since
  // neither is a place to land.
  for (const std::int64_t unit : {31, 99}) {
    Call r = m.call("set_route", {{"waypoints", json::array({air, {{"position", {{"x", 3000.0}, {"y", 700.0}}},
                                                                  {"type", "Land"}, {"pad_unit_id", unit}}})}});
    ASSERT_TRUE(r.refused) << unit;
    EXPECT_EQ(r.text, "waypoints[1].pad_unit_id " + std::to_string(unit) +
                          " is not a unit of a ship or static group (a carrier, a FARP or a helipad) in this mission, "
                          "so it names no deck or pad to land on. Nothing was changed. get_route shows a landing's pad "
                          "unit as helipadId; list_groups lists the ships and FARPs.");
    EXPECT_EQ(saved_state(m.s.session(m.id)), before);
  }
}

// A parking start the file holds in RADIO, where its lead stands.
const std::string RADIO_START = "{ x = 5000, y = 0, alt = 120, alt_type = 'RADIO', type = 'TakeOffParking', action = "
                                "'From Parking Area', speed = 0, ETA = 0, ETA_locked = true, speed_locked = true, "
                                "airdromeId = AIRDROME }";

// Calls `tool` on the fixture's flight with `args`, where "AIRDROME" stands for its airfield; a flight whose route
// starts from parking is parked first.
Call call_parked(Mission& m, const std::string& route, const std::string& tool, const json& args) {
  // Looks for the parking action before the first closing brace, so only waypoint 0 counts. For a
  // route without it find returns npos, the largest value, and the flight stays unparked.
  if (route.find("'From Parking Area'") < route.find('}')) m.park();
  std::string text = args.dump();
  // The search includes the quotes, so the replacement turns the text value into a number. The
  // airfield can then be named anywhere in the arguments, also inside a list of waypoints.
  for (std::size_t at; (at = text.find("\"AIRDROME\"")) != std::string::npos;)
    text.replace(at, 10, std::to_string(m.airdrome));
  return m.call(tool, json::parse(text));
}

// Every airfield take-off and landing a route tool builds or edits is written in BARO at the field's height (200 m
// everywhere here); a radio altitude asked, or held by the waypoint the call writes, is replaced and said so. A
// waypoint the call does not write keeps what the file holds.
TEST(RouteTools, AnAirfieldTakeOffOrLandingIsWrittenInBaroAtTheFieldsHeight) {
  // With the field at 200 m, every take-off and landing the call writes has to end at 200,
  // whatever number or reference came in. Other outcomes in the table are telling too: 120 for a
  // start that was not written and 1200 for a turning point, where RADIO is a valid choice and
  // merely capped.
  wendral::flight_common::ScopedHeightSource ground([](const std::string&, double, double) { return 200.0; });
  const std::string radio_land = "{ x = 0, y = 0, alt = 50, alt_type = 'RADIO', type = 'Land', action = 'Landing', "
                                 "speed = 150, ETA = 0, ETA_locked = false, speed_locked = true, airdromeId = AIRDROME }";
  const json far = {{"x", 30000.0}, {"y", 0.0}};
  const json air = {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"altitude_m", 1000}, {"speed_kmh", 500}};
  struct Case {
    const char* what;
    std::string route, tool;
    json args;  // AIRDROME in a value stands for the fixture's airfield
    std::size_t wp;
    double alt;
    const char* alt_type;
    // The replaced record's requested altitude and whether the caller asked for it; no record when `replaced` is false.
    bool replaced;
    std::optional<double> requested = std::nullopt;
    bool asked = true;
  };
  const json land_radio = {{"type", "Land"}, {"airdrome_id", "AIRDROME"}, {"alt_type", "RADIO"}};
  // The rows cover the three tools, starts as well as landings, and a reference that was asked for
  // or held by the file. A rename of waypoint 0 and a start given back as it stands do not write
  // the altitude, so the file's 120 m RADIO stays. The last row has a landing with no action,
  // which must still be known as one by its type.
  const Case cases[] = {
      {"modify_waypoint: a turning point made an airfield landing in RADIO", AIR + ", " + tp(20000), "modify_waypoint",
       {{"waypoint_index", 1}, {"type", "Land"}, {"airdrome_id", "AIRDROME"}, {"alt_type", "RADIO"}}, 1, 200, "BARO",
       true},
      {"add_waypoint: an airfield landing in RADIO", AIR + ", " + tp(20000), "add_waypoint",
       {{"position", far}, {"type", "Land"}, {"airdrome_id", "AIRDROME"}, {"alt_type", "RADIO"}, {"altitude_m", 0}}, 2,
       200, "BARO", true, 0.0},
      {"set_route: an airfield landing in RADIO", AIR, "set_route",
       {{"waypoints", json::array({air, {{"position", far}, {"type", "Land"}, {"airdrome_id", "AIRDROME"},
                                         {"alt_type", "radio"}, {"altitude_m", 300}}})}},
       1, 200, "BARO", true, 300.0},
      {"modify_waypoint: a parking start given RADIO alone", PARKED_COLD + ", " + tp(20000), "modify_waypoint",
       {{"waypoint_index", 0}, {"alt_type", "RADIO"}}, 0, 200, "BARO", true},
      {"modify_waypoint: an air start made a parking start in RADIO", AIR + ", " + tp(20000), "modify_waypoint",
       {{"waypoint_index", 0}, {"type", "TakeOffParking"}, {"airdrome_id", "AIRDROME"}, {"alt_type", "RADIO"},
        {"altitude_m", 0}},
       0, 200, "BARO", true, 0.0},
      {"modify_waypoint: a parking start made a runway start in RADIO", PARKED_COLD + ", " + tp(20000),
       "modify_waypoint", {{"waypoint_index", 0}, {"type", "TakeOff"}, {"alt_type", "RADIO"}}, 0, 200, "BARO", true},
      {"set_route: an air start made a runway start in RADIO", AIR + ", " + tp(20000), "set_route",
       {{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", "TakeOff"},
                                    {"airdrome_id", "AIRDROME"}, {"alt_type", "RADIO"}},
                                   {{"position", far}}})}},
       0, 200, "BARO", true},
      {"set_route: a parking start given back where it stands, in RADIO", PARKED_COLD + ", " + tp(20000), "set_route",
       {{"waypoints", json::array({{{"position", {{"x", 5000.0}, {"y", 0.0}}}, {"type", "TakeOffParking"},
                                    {"alt_type", "RADIO"}},
                                   {{"position", far}}})}},
       0, 200, "BARO", true},
      {"modify_waypoint: the file's radio start retyped", RADIO_START + ", " + tp(20000), "modify_waypoint",
       {{"waypoint_index", 0}, {"type", "TakeOffParkingHot"}}, 0, 200, "BARO", true, 120.0, false},
      {"modify_waypoint: the file's radio landing given an altitude", AIR + ", " + radio_land, "modify_waypoint",
       {{"waypoint_index", 1}, {"altitude_m", 30}}, 1, 200, "BARO", true, 30.0, false},
      {"modify_waypoint: the file's radio start renamed is not written", RADIO_START + ", " + tp(20000),
       "modify_waypoint", {{"waypoint_index", 0}, {"name", "Home"}}, 0, 120, "RADIO", false},
      {"set_route: the file's radio start given back as it stands is kept", RADIO_START + ", " + tp(20000), "set_route",
       {{"waypoints", json::array({{{"position", {{"x", 5000.0}, {"y", 0.0}}}, {"type", "TakeOffParking"}},
                                   {{"position", far}}})}},
       0, 120, "RADIO", false},
      {"add_waypoint: an airfield landing in BARO", AIR + ", " + tp(20000), "add_waypoint",
       {{"position", far}, {"type", "Land"}, {"airdrome_id", "AIRDROME"}, {"alt_type", "BARO"}}, 2, 200, "BARO", false},
      {"add_waypoint: an airfield landing with no altitude type", AIR + ", " + tp(20000), "add_waypoint",
       {{"position", far}, {"type", "Land"}, {"airdrome_id", "AIRDROME"}}, 2, 200, "BARO", false},
      {"modify_waypoint: a landing on a turning point's RADIO is a turning point's", AIR + ", " + tp(20000),
       "modify_waypoint", {{"waypoint_index", 1}, {"alt_type", "RADIO"}}, 1, 1200, "RADIO", false},
      {"modify_waypoint: a landing stored by its type alone given RADIO", AIR + ", " + LAND_BY_TYPE,
       "modify_waypoint", {{"waypoint_index", 1}, {"alt_type", "RADIO"}}, 1, 200, "BARO", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(c.route, 2);
    Call r = call_parked(m, c.route, c.tool, c.args);
    if (r.refused) {
      ADD_FAILURE() << r.text;
      continue;
    }
    EXPECT_EQ(kestrix::as_number(m.points()[c.wp]->find("alt")), c.alt);
    EXPECT_EQ(m.text(c.wp, "alt_type"), c.alt_type);
    const json corrections = r.reply["altitude_corrections"];
    json replaced = nullptr;
    // Picks the record by its code, because a capped altitude would use the same list. Leaving it
    // null means that no replacement was reported.
    for (const json& k : corrections)
      if (k["code"] == "radio_altitude_replaced") replaced = k;
    if (!c.replaced) {
      EXPECT_EQ(replaced, nullptr) << corrections.dump();
      continue;
    }
    if (replaced == nullptr) {
      ADD_FAILURE() << "no radio_altitude_replaced record: " << corrections.dump();
      continue;
    }
    EXPECT_EQ(replaced["waypoint_index"], c.wp);
    // With a reference but no altitude given there is no number to quote, and the field is then
    // null and not 0, which would read as an altitude someone asked for.
    EXPECT_EQ(replaced["requested_altitude_m"], c.requested ? json(*c.requested) : json(nullptr));
    EXPECT_EQ(replaced["written_altitude_m"], 200.0);
    EXPECT_EQ(replaced["terrain_height_m"], 200.0);
    // A value on its way to being replaced could first have been capped at 1200. Reporting that
    // too would describe an altitude that was never stored.
    EXPECT_EQ(corrections.size(), 1u) << "no radio cap is reported beside it: " << corrections.dump();
  }
}

// The sentence names the waypoint and its airfield and what the caller asked or the waypoint held.
TEST(RouteTools, ARadioAltitudeReplacedAtAnAirfieldSaysWhatItWas) {
  wendral::flight_common::ScopedHeightSource ground([](const std::string&, double, double) { return 200.0; });
  struct Case {
    std::string route, tool;
    json args;
    std::string said;  // the sentence from its waypoint to its semicolon, AIRFIELD standing for the airfield's name
  };
  // Three forms of the sentence: asked with a reference alone, asked with a number, and held by
  // the file. The last must not say that the caller asked for it.
  const Case cases[] = {
      {AIR + ", " + tp(20000), "modify_waypoint",
       {{"waypoint_index", 1}, {"type", "Land"}, {"airdrome_id", "AIRDROME"}, {"alt_type", "RADIO"}},
       "waypoint 1, a landing at AIRFIELD, was asked in alt_type='RADIO'"},
      {AIR + ", " + tp(20000), "add_waypoint",
       {{"position", {{"x", 40000.0}, {"y", 0.0}}}, {"type", "Land"}, {"airdrome_id", "AIRDROME"},
        {"alt_type", "RADIO"}, {"altitude_m", 0}},
       "waypoint 2, a landing at AIRFIELD, was asked at 0 m RADIO"},
      {RADIO_START + ", " + tp(20000), "modify_waypoint", {{"waypoint_index", 0}, {"type", "TakeOffParkingHot"}},
       "waypoint 0, a take-off at AIRFIELD, held 120 m RADIO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Mission m(c.route, 2);
    Call r = call_parked(m, c.route, c.tool, c.args);
    ASSERT_FALSE(r.refused) << r.text;
    std::string said = c.said;
    // The name is filled in from the map, so the test does not depend on which airfield happens to
    // be first in its list.
    said.replace(said.find("AIRFIELD"), 8, m.s.session(m.id).mission->terrain->airport_by_id(m.airdrome)->name);
    EXPECT_EQ(r.reply["altitude_corrections"][0]["message"],
              said + "; the Mission Editor writes an airfield's take-offs and landings in BARO at the field's height, "
                     "so THIS WAS CORRECTED and the waypoint is written at 200 m BARO, the ground there.");
  }
}

}  // namespace

namespace {

// Without the map's terrain data an airfield landing asked in RADIO keeps the altitude the landing's placement
// leaves, in BARO, as it does asked in BARO: no radio cap is worked out over a ground height that is not known.
TEST(RouteTools, ARadioLandingAtAnAirfieldWithoutTerrainDataKeepsThePlacementsAltitude) {
  // No height source is set and the install path is empty, so the ground under the field is
  // unknown. The turning point's 2000 m then stays, with BARO as its reference.
  Mission m(AIR + ", " + tp(20000), 2);
  Call r = m.call("modify_waypoint", {{"waypoint_index", 1}, {"type", "Land"}, {"airdrome_id", m.airdrome},
                                      {"alt_type", "RADIO"}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(kestrix::as_number(m.points()[1]->find("alt")), 2000.0);
  EXPECT_EQ(m.text(1, "alt_type"), "BARO");
  ASSERT_EQ(r.reply["altitude_corrections"].size(), 1u) << r.reply["altitude_corrections"].dump();
  const json& k = r.reply["altitude_corrections"][0];
  EXPECT_EQ(k["code"], "radio_altitude_replaced");
  // Null says that the height is unknown. The message gives the same reason in words, where
  // otherwise it would say 'the ground there'.
  EXPECT_EQ(k["terrain_height_m"], nullptr);
  EXPECT_NE(k["message"].get<std::string>().find("written at 2000 m BARO, as the ground height there is not known."),
            std::string::npos)
      << k["message"];
}


// A start built by add_waypoint on an emptied route, by set_route and by modify_waypoint on waypoint 0 follows one
// sequence: the start re-established, the caller's values put back, an airfield's take-off asked in RADIO written
// in BARO at the field's height, and the reply's records of what was written. Each row is one tool's answer.
TEST(RouteTools, EveryRouteToolBuildsAStartInOneSequence) {
  const json far = {{"x", 30000.0}, {"y", 0.0}};
  const json air = {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"altitude_m", 1000}, {"speed_kmh", 500}};
  struct Case {
    const char* what;
    std::string route, tool;
    json args;  // AIRDROME in a value stands for the fixture's airfield
    std::optional<double> ground;  // the terrain's height everywhere; none: no terrain data
    std::size_t wp;                // the waypoint checked
    double alt;                    // its stored altitude, BARO
    std::vector<std::string> codes;  // warnings and altitude corrections the reply names, in any place
    bool unparked = false;           // the aircraft hold no stand afterwards
  };
  // The same request is used for all three tools, with just a position or an index added, so a
  // difference in the outcome can come only from the tool.
  const json parked_radio = {{"type", "TakeOffParking"}, {"airdrome_id", "AIRDROME"}, {"altitude_m", 300},
                             {"alt_type", "RADIO"}};
  json set_parked = parked_radio;
  set_parked["position"] = {{"x", 0.0}, {"y", 0.0}};
  json add_parked = parked_radio;
  add_parked["position"] = {{"x", 0.0}, {"y", 0.0}};
  json modify_parked = parked_radio;
  modify_parked["waypoint_index"] = 0;
  const json land = {{"type", "Land"}, {"airdrome_id", "AIRDROME"}, {"altitude_m", 300}};
  json add_land = land;
  add_land["position"] = far;
  json set_land = land;
  set_land["position"] = far;
  json modify_land = land;
  modify_land["waypoint_index"] = 1;
  // The letters group rows that ask the same thing of different tools: (a) a parking start in
  // RADIO, (b) a landing given 300 m, (c) a flight lifted into the air, (e) the landing's move
  // being named. With terrain known the field's 200 m wins over the 300. Without it the landing
  // keeps 300 and a parking start falls to 0.
  const std::vector<Case> cases = {
      {"(a) add_waypoint parks an emptied route's flight in RADIO", "", "add_waypoint", add_parked, 200.0, 0, 200,
       {"radio_altitude_replaced"}},
      {"(a) set_route parks an air start in RADIO", AIR + ", " + tp(20000), "set_route",
       {{"waypoints", json::array({set_parked, {{"position", far}}})}}, 200.0, 0, 200, {"radio_altitude_replaced"}},
      {"(a) modify_waypoint parks an air start in RADIO", AIR + ", " + tp(20000), "modify_waypoint", modify_parked,
       200.0, 0, 200, {"radio_altitude_replaced"}},
      {"(a) add_waypoint without terrain data", "", "add_waypoint", add_parked, std::nullopt, 0, 0,
       {"radio_altitude_replaced"}},
      {"(b) add_waypoint lands at the field's height", AIR, "add_waypoint", add_land, 200.0, 1, 200, {}},
      {"(b) set_route lands at the field's height", AIR, "set_route", {{"waypoints", json::array({air, set_land})}},
       200.0, 1, 200, {"landing_moved"}},
      {"(b) modify_waypoint lands at the field's height", AIR + ", " + tp(30000), "modify_waypoint", modify_land,
       200.0, 1, 200, {}},
      {"(b) add_waypoint keeps the landing's altitude without terrain data", AIR, "add_waypoint", add_land,
       std::nullopt, 1, 300, {}},
      {"(b) set_route keeps it", AIR, "set_route", {{"waypoints", json::array({air, set_land})}}, std::nullopt, 1, 300,
       {"landing_moved"}},
      {"(b) modify_waypoint keeps it", AIR + ", " + tp(30000), "modify_waypoint", modify_land, std::nullopt, 1, 300,
       {}},
      {"(c) add_waypoint puts a parked flight of an emptied route in the air", "", "add_waypoint",
       {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", "Turning Point"}, {"altitude_m", 2000}, {"speed_kmh", 500}},
       std::nullopt, 0, 2000, {"units_moved_with_waypoint0"}, true},
      {"(e) add_waypoint names the landing it moves", AIR, "add_waypoint", add_land, std::nullopt, 1, 300,
       {"landing_moved"}},
      {"(e) modify_waypoint names the landing it moves", AIR + ", " + tp(30000), "modify_waypoint", modify_land,
       std::nullopt, 1, 300, {"landing_moved"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the mission so that it outlives it. In rows without a height nothing is
    // installed, and the tools find no terrain.
    std::optional<wendral::flight_common::ScopedHeightSource> terrain;
    if (c.ground) terrain.emplace([h = *c.ground](const std::string&, double, double) { return h; });
    Mission m(c.route, 2);
    // These rows have no waypoint 0 to say that the flight is parked, but its aircraft still hold
    // stands. The row that puts it in the air has to release them.
    if (c.route.empty()) m.park();
    json args = c.args;
    // Goes down through objects and lists, since set_route has the airfield inside its waypoints
    // and the other tools have it at the top. The reference to itself is why it is a
    // std::function.
    std::function<void(json&)> airdrome = [&](json& v) {
      if (v.is_string() && v == "AIRDROME") v = m.airdrome;
      if (v.is_structured())
        for (auto& e : v) airdrome(e);
    };
    airdrome(args);
    Call r = m.call(c.tool, args);
    ASSERT_FALSE(r.refused) << r.text;
    const kestrix::Table& wp = *m.points()[c.wp];
    EXPECT_EQ(number(wp, "alt"), c.alt);
    EXPECT_EQ(m.text(c.wp, "alt_type"), "BARO");
    std::set<std::string> named;
    // Warnings and corrections are put into one set, so a row can ask for a code without caring
    // which list carries it. Additional codes are allowed here, unlike in the tests that compare
    // the list itself.
    for (const char* list : {"warnings", "altitude_corrections"})
      for (const json& w : r.reply[list])
        if (w.is_object() && w.contains("code")) named.insert(w["code"].get<std::string>());
    for (const std::string& code : c.codes) EXPECT_TRUE(named.count(code)) << code << " in " << r.text;
    // What a record says was written is what is stored.
    for (const json& k : r.reply["altitude_corrections"])
      if (k.value("waypoint_index", -1) == static_cast<int>(c.wp))
        EXPECT_EQ(k["written_altitude_m"], c.alt) << k.dump();
    if (c.unparked) EXPECT_EQ(m.parking(), (std::vector<std::string>{"-", "-"}));
  }
}

// A formation follower retyped to a start at an airfield by modify_waypoint leaves its lead, and the reply names
// the link dropped and the follow task it still holds, as set_route's does.
TEST(RouteTools, AFollowerRetypedToAnAirfieldStartNamesTheLinkAndTheTaskItKeeps) {
  // The follow task names group 2, the lead's, so it is a real follow. modify_waypoint changes the
  // one point and leaves its tasks in place, which is why the task outlives the link.
  const std::string following =
      "{ x = 0, y = 0, alt = 3000, alt_type = 'BARO', type = 'Turning Point', action = 'Turning Point', speed = 150, "
      "linkUnit = 50, ETA = 0, ETA_locked = true, speed_locked = true, task = { id = 'ComboTask', params = { tasks = "
      "{ { id = 'FollowBigFormation', number = 1, enabled = true, auto = false, params = { groupId = 2 } } } } } }";
  for (const char* type : {"TakeOffParking", "TakeOff"}) {
    SCOPED_TRACE(type);
    Mission m(following + ", " + tp(20000), 2);
    add_lead(m);
    Call r = m.call("modify_waypoint", {{"waypoint_index", 0}, {"type", type}, {"airdrome_id", m.airdrome}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(m.points()[0]->find("linkUnit"), nullptr);
    std::string said;
    for (const json& w : r.reply["warnings"])
      if (w.is_object() && w["code"] == "formation_link_dropped") said = w["message"];
    EXPECT_NE(said.find("its link to 'Lead-1' (group 'Lead')"), std::string::npos) << r.text;
    // The user has to be told about the task as well, because after the change it no longer has
    // the start in formation it was written for.
    EXPECT_NE(said.find("'FollowBigFormation'"), std::string::npos) << r.text;
  }
}

// A follower's link (linkUnit) and its follow tasks are kept or dropped together, and every reply says which: a
// waypoint 0 given back or moved as a Turning Point keeps both; a start of another kind drops the link and names
// every follow task left; a start retyped back to a Turning Point names the follow task it holds with no link; a
// formation lead's own FollowBigFormation, naming no group, is no follow task.
TEST(RouteTools, AFollowersLinkAndFollowTasksAreKeptOrDroppedTogether) {
  // GROUP and FOLLOW are placeholders. The search is case-sensitive, so it does not trip over
  // groupId or 'FollowBigFormation' in the same text. The first task is an automatic option, there
  // to show that a follow task is found when it is not the first.
  const std::string tasks =
      "task = { id = 'ComboTask', params = { tasks = { { id = 'WrappedAction', number = 1, enabled = true, auto = "
      "true, params = { action = { id = 'Option', params = { name = 1, value = 1 } } } }, { id = "
      "'FollowBigFormation', number = 2, enabled = true, auto = false, params = { groupId = GROUP, formationType = "
      "16 } }FOLLOW } } }";
  // A Follow of the lead's group beside the FollowBigFormation, as add_task writes one.
  const std::string follow = ", { id = 'Follow', number = 3, enabled = true, auto = false, params = { groupId = 2, "
                             "pos = { x = -200, y = -200, z = 0 }, lastWptIndexFlag = false, "
                             "lastWptIndexFlagChangedManually = true } }";
  // `group` goes in as Lua text, so 'nil' makes a task with no groupId at all, which is how a lead
  // holds it. A follower is given '2' and the link to unit 50.
  auto waypoint0 = [&](bool linked, const std::string& group, bool followed = false) {
    std::string t = tasks;
    t.replace(t.find("GROUP"), 5, group);
    t.replace(t.find("FOLLOW"), 6, followed ? follow : "");
    return "{ x = 0, y = 0, alt = 3000, alt_type = 'BARO', type = 'Turning Point', action = 'Turning Point', speed = "
           "150, " + std::string(linked ? "linkUnit = 50, " : "") + "ETA = 0, ETA_locked = true, speed_locked = true, " +
           t + " }";
  };
  const std::string follower = waypoint0(true, "2"), lead = waypoint0(false, "nil"),
                    following_twice = waypoint0(true, "2", true);
  const json far = {{"position", {{"x", 30000.0}, {"y", 0.0}}}};
  const json runway = {{"waypoint_index", 0}, {"type", "TakeOff"}, {"airdrome_id", "AIRDROME"}};
  const json turning = {{"waypoint_index", 0}, {"type", "Turning Point"}};
  const std::string dropped =
      "waypoint 0 is no longer a Turning Point, so its link to 'Lead-1' (group 'Lead'), the aircraft 'Hawk' started in "
      "formation with (linkUnit), was cleared: a start of another kind holds no such link.";
  struct Step {
    std::string tool;
    json args;
  };
  struct Case {
    const char* what;
    std::string wp0;
    std::vector<Step> steps;
    bool linked;                               // waypoint 0 is linked to the lead afterwards
    std::vector<std::string> follows;          // the follow tasks waypoint 0 then holds
    std::map<std::string, std::string> notes;  // the last reply's formation notes: code and message
    // Separate from the formation notes, because a task dropped by set_route is told in the
    // general list of dropped tasks.
    bool named_dropped = false;                // tasks_dropped names FollowBigFormation
  };
  const std::string kept_note = "waypoint 0 is still a Turning Point linked (linkUnit) to 'Lead-1' (group 'Lead'), so "
                                "its 'FollowBigFormation' task came over from the old route with that link: a flight "
                                "started in formation keeps both. remove_task takes it off.";
  // set_route builds a new route, so the follow task either comes along with the link or is
  // dropped and named. modify_waypoint keeps the point's tasks and can therefore leave a follow
  // task without its link, which has a note of its own when the point turns back. A lead's task
  // naming no group brings none of these notes.
  const std::vector<Case> cases = {
      {"set_route given waypoint 0 back", follower,
       {{"set_route", {{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", "Turning Point"},
                                                   {"altitude_m", 3000}, {"pad_unit_id", 50}},
                                                  far})}}}},
       true, {"FollowBigFormation"}, {{"formation_kept", kept_note}}},
      {"set_route moving waypoint 0 10 km", follower,
       {{"set_route", {{"waypoints", json::array({{{"position", {{"x", 10000.0}, {"y", 2000.0}}}}, far})}}}}, true,
       {"FollowBigFormation"}, {{"formation_kept", kept_note}}},
      {"set_route given a runway start", follower,
       {{"set_route", {{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", "TakeOff"},
                                                   {"airdrome_id", "AIRDROME"}},
                                                  far})}}}},
       false, {}, {{"formation_link_dropped", dropped}}, true},
      {"modify_waypoint to a runway start", follower, {{"modify_waypoint", runway}}, false, {"FollowBigFormation"},
       {{"formation_link_dropped", dropped + " Waypoint 0 still holds its 'FollowBigFormation' task, which no longer "
                                             "starts it in formation; remove_task takes it off."}}},
      {"a Follow beside it, modify_waypoint to a runway start", following_twice, {{"modify_waypoint", runway}}, false, {"FollowBigFormation", "Follow"},
       {{"formation_link_dropped", dropped + " Waypoint 0 still holds its 'FollowBigFormation', 'Follow' tasks, which "
                                             "no longer start it in formation; remove_task takes them off."}}},
      {"a runway start, then back to a Turning Point", follower,
       {{"modify_waypoint", runway}, {"modify_waypoint", turning}}, false, {"FollowBigFormation"},
       {{"formation_link_missing",
         "waypoint 0 is now a Turning Point holding its 'FollowBigFormation' task, but no link to an aircraft it flies "
         "with (linkUnit): 'Hawk' starts alone where waypoint 0 stands and joins by its task. remove_task takes it "
         "off."}}},
      {"a lead's own FollowBigFormation to a runway start", lead, {{"modify_waypoint", runway}}, false, {}, {}},
      {"a lead's own FollowBigFormation, to a runway start and back", lead,
       {{"modify_waypoint", runway}, {"modify_waypoint", turning}}, false, {}, {}},
      {"a lead's own FollowBigFormation given back", lead,
       {{"set_route", {{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", "Turning Point"}}, far})}}}},
       false, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(c.wp0 + ", " + tp(20000), 2);
    add_lead(m);
    std::function<void(json&)> airdrome = [&](json& v) {
      if (v.is_string() && v == "AIRDROME") v = m.airdrome;
      if (v.is_structured())
        for (auto& e : v) airdrome(e);
    };
    Call r;
    // The steps build on one another in one mission and each must be accepted. Only the last reply
    // is looked at afterwards, so in the rows with two steps the notes are those of the return to
    // a turning point.
    for (const Step& step : c.steps) {
      json args = step.args;
      airdrome(args);
      r = m.call(step.tool, args);
      ASSERT_FALSE(r.refused) << step.tool << ": " << r.text;
    }
    const kestrix::Table& wp0 = *m.points()[0];
    EXPECT_EQ(kestrix::whole_number(wp0.find("linkUnit")), c.linked ? std::optional<std::int64_t>(50) : std::nullopt);
    std::vector<std::string> follows;
    for (const auto& t : wendral::waypoint_refs::waypoint_tasks(wp0)) {
      const std::string id = kestrix::text_field(*t, "id").value_or("");
      const kestrix::Value* params = t->find("params");
      // A task counts as a follow only if it names a group by a whole number. This is the same
      // distinction the tools must make, so the lead's own task does not appear in the list.
      const bool names_group = params && params->table() && kestrix::whole_number(params->table()->find("groupId"));
      if ((id == "Follow" || id == "FollowBigFormation") && names_group) follows.push_back(id);
    }
    EXPECT_EQ(follows, c.follows);
    std::map<std::string, std::string> notes;
    bool named_dropped = false;
    for (const json& w : r.reply["warnings"]) {
      if (!w.is_object()) continue;
      const std::string code = w.value("code", "");
      // Keeps every note about formations, so a row that expects none fails if any of the three
      // codes turns up, and not just the one it was written for.
      if (code.rfind("formation_", 0) == 0) notes[code] = w.value("message", "");
      if (code == "tasks_dropped" && w.dump().find("FollowBigFormation") != std::string::npos) named_dropped = true;
    }
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(named_dropped, c.named_dropped) << r.reply["warnings"].dump();
  }
}

// A pad unit given alone names its one ship or FARP in every route tool; a landing on a FARP sent back with its
// altitude keeps it where no ground height is known, and an altitude written in place of the one given is named.
TEST(RouteTools, APadUnitAloneNamesItsShipOrFarpInEveryRouteTool) {
  const json air = {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"altitude_m", 1000}, {"speed_kmh", 200}};
  struct Case {
    const char* what;
    std::string tool;
    json args;
    double alt;                 // the landing's stored altitude
    bool corrected;             // altitude_corrections names it
    std::size_t wp = 1;         // the landing's index
  };
  // 737 is neither 0 nor any default, so finding it stored means it was kept. No ground height is
  // known in this test, which leaves the tool nothing better to write on the FARP.
  const json farp = {{"type", "Land"}, {"pad_unit_id", 21}, {"altitude_m", 737}, {"position", {{"x", 3000.0}, {"y", 700.0}}}};
  // The deck is at sea level whether there is terrain data or not, so here the 737 has to give
  // way, and this is the one row in which a correction is expected.
  json ship = farp;
  ship["pad_unit_id"] = 12;
  ship["position"] = {{"x", -9000.0}, {"y", 500.0}};
  json modify_farp = farp;
  // modify_waypoint is given the index in place of the position, as the landing is put on the pad
  // in any case.
  modify_farp.erase("position");
  modify_farp["waypoint_index"] = 1;
  const std::vector<Case> cases = {
      {"set_route: a FARP landing keeps its altitude", "set_route", {{"waypoints", json::array({air, farp})}}, 737,
       false},
      {"add_waypoint: a FARP landing keeps its altitude", "add_waypoint", farp, 737, false, 2},
      {"modify_waypoint: a FARP landing keeps its altitude", "modify_waypoint", modify_farp, 737, false},
      {"set_route: a deck landing is written on the deck, and says so", "set_route",
       {{"waypoints", json::array({air, ship})}}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m(AIR + ", " + tp(20000), 2, "", "helicopter", "UH-1H");
    add_pads(m);
    Call r = m.call(c.tool, c.args);
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(number(*m.points()[c.wp], "alt"), c.alt);
    bool named = false;
    for (const json& k : r.reply["altitude_corrections"])
      if (k.value("waypoint_index", -1) == static_cast<int>(c.wp)) named = true;
    EXPECT_EQ(named, c.corrected) << r.text;
  }
  // set_route's refusal of a pad unit alone on a start it cannot keep names what was given.
  Mission m(AIR + ", " + tp(20000), 2, "", "helicopter", "UH-1H");
  add_pads(m);
  const auto before = kestrix::dumps(kestrix::Value(m.s.session(m.id).mission->mission));
  // The flight has an air start, so there is no earlier pad for unit 21 to confirm. set_route
  // takes a pad unit on a start only when the flight already stands there.
  Call r = m.call("set_route", {{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}},
                                                             {"type", "TakeOffParking"}, {"pad_unit_id", 21}},
                                                            {{"position", {{"x", 9000.0}, {"y", 0.0}}}}})}});
  ASSERT_TRUE(r.refused);
  // The caller gave a unit and no group, so the refusal speaks of the unit and adds the group it
  // belongs to.
  EXPECT_EQ(r.text.rfind("waypoints[0].pad_unit_id 21 (a unit of group 20) is only valid on a landing waypoint", 0),
            0u)
      << r.text;
  EXPECT_EQ(kestrix::dumps(kestrix::Value(m.s.session(m.id).mission->mission)), before);
}

}  // namespace

namespace {

// A landing given an airfield and a ship's or pad's unit together is refused by each route tool in one sentence
// naming what was given, changing nothing; a pad_unit_id of 0 (get_route's helipadId at an airfield) names no pad.
TEST(RouteTools, AnAirfieldBesideAPadUnitIsOneRefusalAndAPadUnitOf0NamesNone) {
  const json at = {{"x", 30000.0}, {"y", 0.0}};
  struct Case {
    // The table holds functions because the airfield's id exists only once a mission has been
    // made, and because each one is called twice, with a real pad number and with 0.
    const char* tool;
    std::function<json(std::int64_t airdrome, std::int64_t pad)> args;
    std::string refusal;  // empty: written, landing at the airfield
  };
  auto land_spec = [&](std::int64_t airdrome, std::int64_t pad) {
    return json{{"position", at}, {"type", "Land"}, {"airdrome_id", airdrome}, {"pad_unit_id", pad}};
  };
  const Case cases[] = {
      {"add_waypoint", [&](std::int64_t a, std::int64_t p) { return land_spec(a, p); },
       "airdrome_id and pad_unit_id both name where the flight lands; give one. Nothing was changed."},
      {"set_route",
       [&](std::int64_t a, std::int64_t p) {
         return json{{"waypoints", json::array({{{"position", {{"x", 0.0}, {"y", 0.0}}}, {"altitude_m", 2000}},
                                                land_spec(a, p)})}};
       },
       "waypoints[1]: airdrome_id and pad_unit_id both name where the flight lands; give one. Nothing was changed."},
      {"modify_waypoint",
       [&](std::int64_t a, std::int64_t p) {
         return json{{"waypoint_index", 1}, {"airdrome_id", a}, {"pad_unit_id", p}};
       },
       "airdrome_id and pad_unit_id both name where the flight lands; give one. Nothing was changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    {
      Mission m(AIR + ", " + land(), 2);
      const std::string before = saved_state(m.s.session(m.id));
      // No unit 5 exists in the mission. That the answer is about both places being named, and not
      // about an unknown unit, shows that the conflict is noticed before the unit is looked up.
      Call r = m.call(c.tool, c.args(m.airdrome, 5));
      ASSERT_TRUE(r.refused) << r.reply.dump();
      EXPECT_EQ(r.text, c.refusal);
      EXPECT_EQ(saved_state(m.s.session(m.id)), before);
    }
    {
      Mission m(AIR + ", " + land(), 2);
      // get_route shows 0 for a landing that has no pad, so a client sending the point back will
      // include it. It has to be ignored and must not be stored either.
      Call r = m.call(c.tool, c.args(m.airdrome, 0));
      ASSERT_FALSE(r.refused) << r.text;
      const auto points = m.points();
      EXPECT_EQ(kestrix::whole_number(points[1]->find("airdromeId")), m.airdrome);
      EXPECT_FALSE(points[1]->contains("helipadId"));
    }
  }
}

}  // namespace

namespace {

// A helicopter's start from the ground given by the action the editor writes for it, as get_route shows it, is
// taken as its type by every tool that writes waypoint 0, and saved under the editor's type; a plane given one is
// refused as it is refused the editor's type.
TEST(RouteTools, AStartFromTheGroundIsTakenByTheActionTheEditorWrites) {
  const std::string ground = "{ x = 0, y = 0, alt = 0, type = 'TakeOffGround', action = 'From Ground Area', speed = 0, "
                             "ETA = 0, ETA_locked = true, speed_locked = true }";
  const std::string ground_hot = "{ x = 0, y = 0, alt = 0, type = 'TakeOffGroundHot', action = 'From Ground Area Hot', "
                                 "speed = 0, ETA = 0, ETA_locked = true, speed_locked = true }";
  const json next = {{"position", {{"x", 20000.0}, {"y", 0.0}}}, {"altitude_m", 500}, {"speed_kmh", 200}};
  struct Case {
    const char* tool;
    std::string route;
    const char* action;
    const char* saved_type;
  };
  // The type stored differs from the action given in each row, 'TakeOffGround' against 'From
  // Ground Area'. The rows with an empty route make waypoint 0 with add_waypoint, and the last one
  // turns an air start into a hot start from the ground.
  const Case cases[] = {
      {"set_route", ground + ", " + tp(20000), "From Ground Area", "TakeOffGround"},
      {"set_route", ground_hot + ", " + tp(20000), "From Ground Area Hot", "TakeOffGroundHot"},
      {"add_waypoint", "", "From Ground Area", "TakeOffGround"},
      {"add_waypoint", "", "From Ground Area Hot", "TakeOffGroundHot"},
      {"modify_waypoint", ground + ", " + tp(20000), "From Ground Area", "TakeOffGround"},
      {"modify_waypoint", AIR + ", " + tp(20000), "From Ground Area Hot", "TakeOffGroundHot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " given " + c.action);
    Mission m(c.route, 2, "", "helicopter", "UH-1H");
    const json wp0 = {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", c.action}};
    json args = wp0;
    // Each tool wants the same start in another form: set_route inside a list with a next
    // waypoint, modify_waypoint by index and without a position, and add_waypoint as it is.
    if (std::string(c.tool) == "set_route") args = {{"waypoints", json::array({wp0, next})}};
    if (std::string(c.tool) == "modify_waypoint") args = {{"waypoint_index", 0}, {"type", c.action}};
    Call r = m.call(c.tool, args);
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(m.text(0, "type"), c.saved_type);
    EXPECT_EQ(m.text(0, "action"), c.action);
    // The action was given in the type's place, so it must not be mistaken for an action that the
    // tool changed by itself.
    EXPECT_EQ(warning(r.reply["warnings"], "actions_changed"), nullptr) << r.reply["warnings"].dump();
  }
  Mission m(AIR + ", " + tp(20000), 2);
  const std::string before = saved_state(m.s.session(m.id));
  // The default fixture is a plane. The refusal repeats the action's name as the caller wrote it
  // and not the type it stands for, then lists the starts a plane does have.
  Call r = m.call("modify_waypoint", {{"waypoint_index", 0}, {"type", "From Ground Area"}});
  ASSERT_TRUE(r.refused) << r.text;
  EXPECT_EQ(r.text, "'From Ground Area' is a helicopter's start from the ground, and this is a plane group. Nothing "
                    "was changed. A plane starts with 'TakeOffParking', 'TakeOffParkingHot' or 'TakeOff' at an "
                    "airfield, ship or pad, or in the air with 'Turning Point'.");
  EXPECT_EQ(saved_state(m.s.session(m.id)), before);
}

}  // namespace

namespace {

// A formation follower's waypoint 0 holding `follows` (Lua task text) besides its link to 'Lead-1'.
std::string follower_with(const std::string& follows) {
  // The tasks are given as ready Lua text and may be several, separated by commas, each with its
  // own number. The lead they refer to has to be added to the mission separately.
  return "{ x = 0, y = 0, alt = 3000, alt_type = 'BARO', type = 'Turning Point', action = 'Turning Point', speed = "
         "150, linkUnit = 50, ETA = 0, ETA_locked = true, speed_locked = true, task = { id = 'ComboTask', params = { "
         "tasks = { " + follows + " } } } }";
}
std::string follow_task(const char* id, int number, int group) {
  // The group number decides what the task means to the tests: 2 is the lead, and 1 is the flight
  // itself.
  return "{ id = '" + std::string(id) + "', number = " + std::to_string(number) + ", enabled = true, auto = false, "
         "params = { groupId = " + std::to_string(group) + " } }";
}

// A copy of a follower keeps its link and follow task, and says so; its source's follow of its own group is no
// formation of the copy's.
TEST(RouteTools, ACloneOfAFollowerNamesTheLinkAndTheFollowTaskItKeeps) {
  Mission m(follower_with(follow_task("FollowBigFormation", 1, 2)) + ", " + tp(20000), 2);
  add_lead(m);
  // With no arguments the fixture's own group is copied. The name and the id of the copy come from
  // the reply, as the tool chooses them.
  Call r = m.call("clone_group", json::object());
  ASSERT_FALSE(r.refused) << r.text;
  const kestrix::Table& made = *wendral::tools::write::_find_group(*m.s.session(m.id).mission,
                                                                    r.reply["group_id"].get<std::int64_t>()).group.node();
  const kestrix::Table& wp0 = *wendral::route_points::of(made).front();
  EXPECT_EQ(kestrix::whole_number(wp0.find("linkUnit")), 50);
  const std::string name = r.reply["name"];
  const std::string said = "'" + name + "' is a copy of 'Hawk', which starts in formation: its waypoint 0 keeps the "
                           "link (linkUnit) to 'Lead-1' (group 'Lead') and its 'FollowBigFormation' task, so the copy "
                           "starts in formation with the same aircraft. modify_waypoint on its waypoint 0 gives it a "
                           "start of its own.";
  const json warnings = r.reply.value("warnings", json::array());
  // The warnings of clone_group hold plain sentences, so the whole text is compared as a json
  // string. Counting to exactly 1 also excludes the sentence being repeated, for instance once for
  // each aircraft.
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), json(said)), 1) << warnings.dump();
}

// A follow task naming the flight's own group is no formation: set_route drops it and names it where it carries the
// follower's follow tasks over, and names only the tasks it keeps as kept.
TEST(RouteTools, SetRouteDropsAndNamesAFollowOfTheFlightsOwnGroup) {
  // Two follow tasks sit side by side, one of the lead's group 2 and one of the flight's own group
  // 1. Both name a group, so a test for a group number alone would keep both.
  Mission m(follower_with(follow_task("FollowBigFormation", 1, 2) + ", " + follow_task("Follow", 2, 1)) + ", " +
                tp(20000),
            2);
  add_lead(m);
  const json back = {{"position", {{"x", 0.0}, {"y", 0.0}}}, {"type", "Turning Point"}, {"altitude_m", 3000}};
  Call r = m.call("set_route", {{"waypoints", json::array({back, {{"position", {{"x", 30000.0}, {"y", 0.0}}}}})}});
  ASSERT_FALSE(r.refused) << r.text;
  std::vector<std::string> kept;
  for (const auto& t : wendral::waypoint_refs::waypoint_tasks(*m.points()[0]))
    kept.push_back(kestrix::text_field(*t, "id").value_or(""));
  // Holds that the remaining list has this one task and nothing else, so the flight's follow of
  // itself is gone from the stored route and not merely from the messages.
  EXPECT_EQ(kept, std::vector<std::string>{"FollowBigFormation"});
  const json formation = warning(r.reply["warnings"], "formation_kept");
  ASSERT_NE(formation, nullptr) << r.reply["warnings"].dump();
  // The singular 'task' in the phrase matters: had the tool counted the dropped follow as kept,
  // the sentence would list two tasks.
  EXPECT_NE(formation["message"].get<std::string>().find("its 'FollowBigFormation' task came over"), std::string::npos)
      << formation.dump();
  const json dropped = warning(r.reply["warnings"], "tasks_dropped");
  ASSERT_NE(dropped, nullptr) << r.reply["warnings"].dump();
  EXPECT_EQ(dropped["tasks"], json::parse(R"([{"waypoint_index": 0, "task_type": "Follow"}])")) << dropped.dump();
}

}  // namespace
