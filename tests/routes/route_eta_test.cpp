// Arrival times, the save-time recompute of changed routes and the route-validity rules.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/route_rules.h"

namespace {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace re = wendral::route_eta;
namespace rr = wendral::route_rules;

// A group read from Lua text: `g = { start_time = ..., route = { points = { ... } } }`.
TableRef group(const std::string& body) {
  // Parses the text as an assignment and hands back the table it made. The reference returned
  // keeps that table usable once the surrounding variables are gone.
  TableRef vars = kestrix::loads("g = " + body);
  return *vars->find("g")->if_table();
}

// The key has to be there and hold a number, since the optional is dereferenced unchecked. Tests
// that may meet an absent ETA or speed read the value with find instead.
double num(const Table& wp, const char* key) { return *kestrix::as_number(wp.find(key)); }

// The derived-speed route of the worked examples, with waypoint 3's fixed time and two locks open.
std::string derived(double t3, bool wp2_locked = false, bool wp3_locked = true) {
  // The legs are 1000, 3000 and 1000 m long, flown at 100, 50 and 20 m/s, so they take 10, 60 and
  // 50 s when nothing is solved. Waypoints 0 and 3 are the time anchors, and t3 decides how much
  // time is left for whichever speeds are unlocked between them.
  return "{ start_time = 0, route = { points = {"
         "{ x = 0, y = 0, speed = 100, ETA = 0, ETA_locked = true, speed_locked = true },"
         "{ x = 1000, y = 0, speed = 100, ETA = 0, ETA_locked = false, speed_locked = true },"
         "{ x = 1000, y = 3000, speed = 50, ETA = 0, ETA_locked = false, speed_locked = " +
         std::string(wp2_locked ? "true" : "false") +
         " },"
         "{ x = 1000, y = 4000, speed = 20, ETA = " +
         std::to_string(t3) + ", ETA_locked = true, speed_locked = " + (wp3_locked ? "true" : "false") +
         " } } } }";
}

// Times start from start_time, not from waypoint 0's stored ETA. The first leg is 500 m at 50 m/s,
// 10 s, giving 110. The next is 600 m at speed 0, which counts as 0.01 m/s and takes 60000 s,
// giving 60110. The last leg has no length and adds nothing. All four stored times differ from
// these, hence the count of 4.
TEST(RouteEta, PlainAccumulationAndTheZeroSpeedRule) {
  TableRef g = group(
      "{ start_time = 100, route = { points = {"
      "{ x = 0, y = 0, speed = 0, ETA = 0, ETA_locked = true },"
      "{ x = 300, y = 400, speed = 50, ETA = 0 },"
      "{ x = 300, y = 1000, speed = 0, ETA = 0 },"
      "{ x = 300, y = 1000, speed = 20, ETA = 0 } } } }");
  EXPECT_EQ(re::recompute_group_etas(*g), 4);
  auto pts = wendral::route_points::of(*g);
  EXPECT_EQ(num(*pts[0], "ETA"), 100);
  EXPECT_EQ(num(*pts[1], "ETA"), 110);
  EXPECT_DOUBLE_EQ(num(*pts[2], "ETA"), 60110);
  EXPECT_DOUBLE_EQ(num(*pts[3], "ETA"), 60110);
  // A second run on unchanged inputs writes nothing.
  EXPECT_EQ(re::recompute_group_etas(*g), 0);
}

TEST(RouteEta, DerivedSpeedBetweenAnchors) {
  struct Case {
    const char* what;
    double t3;
    bool wp2_locked, wp3_locked;
    // The number of stored values the call changed, speeds as well as times. The first row writes
    // two times and one speed. The rows that fall back to plain accumulation write two times and
    // keep speed 50.
    std::int64_t count;
    double eta1, speed2, eta2, speed3;
  };
  // Row by row: t3 = 40 leaves 40 - 60 = -20 s, so 3000 / -20 = -150 m/s and waypoint 2 at 10 - 20
  // = -10. With t3 = 60 nothing is left to divide by, so the stored speeds are used. In the last
  // row two legs are unlocked, and 4000 m in 110 - 10 = 100 s gives both 40 m/s, with waypoint 2
  // at 10 + 75 = 85.
  const Case cases[] = {
      {"solved 62.5: the stored speed rounds up, the time uses 62.5", 108, false, true, 3, 10, 63, 58, 20},
      {"negative available time: a negative speed, a time before its predecessor", 40, false, true, 3, 10, -150,
       -10, 20},
      {"every speed locked: accumulated plainly", 108, true, true, 2, 10, 50, 70, 20},
      {"available exactly 0: accumulated plainly", 60, false, true, 2, 10, 50, 70, 20},
      {"the right anchor's speed unlocked too", 110, false, false, 4, 10, 40, 85, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableRef g = group(derived(c.t3, c.wp2_locked, c.wp3_locked));
    EXPECT_EQ(re::recompute_group_etas(*g), c.count);
    auto pts = wendral::route_points::of(*g);
    EXPECT_DOUBLE_EQ(num(*pts[1], "ETA"), c.eta1);
    EXPECT_DOUBLE_EQ(num(*pts[2], "speed"), c.speed2);
    EXPECT_DOUBLE_EQ(num(*pts[2], "ETA"), c.eta2);
    // The anchor's time is an input and must come out as given, even in the rows where the
    // accumulated legs would end at another time.
    EXPECT_DOUBLE_EQ(num(*pts[3], "ETA"), c.t3);
    EXPECT_DOUBLE_EQ(num(*pts[3], "speed"), c.speed3);
  }
}

TEST(RouteEta, AdjacentAnchorsTinySolutionsAndTheLastStretch) {
  {
    // With no waypoint between the anchors, the right anchor's own leg is what gets solved: 600 m
    // in 100 s is 6 m/s, and its fixed time stays.
    SCOPED_TRACE("two adjacent anchors, the right one's speed unlocked");
    TableRef g = group("{ start_time = 0, route = { points = { { x = 0, y = 0, speed = 0, ETA = 0 },"
                       "{ x = 600, y = 0, speed = 1, ETA = 100, ETA_locked = true, speed_locked = false } } } }");
    re::recompute_group_etas(*g);
    auto pts = wendral::route_points::of(*g);
    EXPECT_EQ(num(*pts[1], "speed"), 6);
    EXPECT_EQ(num(*pts[1], "ETA"), 100);
  }
  {
    // The leg solves to 40 m / 100 s = 0.4 m/s. Had the time been worked out from the stored 0,
    // the zero-speed rule would have given 4000 s instead of 100.
    SCOPED_TRACE("a solved speed below 0.5 is stored as 0 while the time uses 0.4");
    TableRef g = group("{ start_time = 0, route = { points = { { x = 0, y = 0, speed = 0, ETA = 0 },"
                       "{ x = 40, y = 0, speed = 5, ETA = 0, speed_locked = false },"
                       "{ x = 40, y = 0, speed = 5, ETA = 100, ETA_locked = true } } } }");
    re::recompute_group_etas(*g);
    auto pts = wendral::route_points::of(*g);
    EXPECT_EQ(num(*pts[1], "speed"), 0);
    EXPECT_DOUBLE_EQ(num(*pts[1], "ETA"), 100);
  }
  {
    // Solving needs an anchor on both sides. Past waypoint 1 there is none to the right, so the
    // legs add 1000 / 100 = 10 s and 500 / 50 = 10 s to its fixed 500. Waypoint 0's lock does not
    // protect its stored 7, because the start time is its time.
    SCOPED_TRACE("after the last anchor an unlocked speed is used as stored; waypoint 0 takes start_time");
    TableRef g = group("{ start_time = 0, route = { points = { { x = 0, y = 0, speed = 0, ETA = 7, ETA_locked = true },"
                       "{ x = 1000, y = 0, speed = 10, ETA = 500, ETA_locked = true },"
                       "{ x = 2000, y = 0, speed = 100, ETA = 0 },"
                       "{ x = 2500, y = 0, speed = 50, ETA = 0, speed_locked = false } } } }");
    re::recompute_group_etas(*g);
    auto pts = wendral::route_points::of(*g);
    EXPECT_EQ(num(*pts[0], "ETA"), 0);
    EXPECT_EQ(num(*pts[1], "ETA"), 500);
    EXPECT_EQ(num(*pts[2], "ETA"), 510);
    EXPECT_EQ(num(*pts[3], "ETA"), 520);
  }
}

// A route that cannot be timed is skipped whole. In the third body the first point could be read,
// but one unreadable speed is enough to leave every value as it is, the text 'fast' and the stored
// ETA 3 included.
TEST(RouteEta, UntimedAndUnreadableRoutesAreLeftAlone) {
  const char* bodies[] = {
      "{ route = { points = { { x = 0, y = 0, speed = 0 } } } }",  // a static group's point: no ETA
      "{ start_time = 5 }",                                          // no route
      "{ start_time = 5, route = { points = { { x = 0, y = 0, ETA = 0 },"
      "{ x = 10, y = 0, speed = 'fast', ETA = 3 } } } }",  // a speed that is no number
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    TableRef g = group(body);
    TableRef before = g->clone();
    EXPECT_EQ(re::recompute_group_etas(*g), 0);
    EXPECT_TRUE(*g == *before);
  }
}

// A mission table of one blue country holding the given plane groups.
TableRef mission_with(const std::string& groups) {
  // The nesting follows a mission file down to the country's plane groups, which is what the
  // save's recompute walks. Several groups may be given in one string, separated by commas.
  TableRef vars = kestrix::loads("m = { coalition = { blue = { country = { { id = 2, plane = { group = { " + groups +
                                 " } } } } } } }");
  return *vars->find("m")->if_table();
}

// On a save each group is compared with the group of the same id in the source table, and it is
// timed again only if something that decides its times differs. The stored 999 is far from the
// true 1000 / 12 = 83.3 s, so it shows whether a recompute took place.
TEST(RouteEta, SaveRecomputesOnlyChangedRoutes) {
  const std::string g1 =
      "{ groupId = 1, start_time = 0, route = { points = { { x = 0, y = 0, speed = 100, ETA = 0, ETA_locked = true },"
      "{ x = 1000, y = 0, speed = 12, ETA = 999 } } } }";
  // The same route written another way: reals for integers, a numeric string for the speed, and
  // the lock values an absent key stands for spelled out. None of these may count as an edit, or
  // every save would disturb times nobody touched.
  const std::string g1_as_reals =
      "{ groupId = 1, start_time = 0.0, route = { points = { { x = 0, y = 0, speed = 100.0, ETA = 0, ETA_locked = true,"
      " speed_locked = true, alt = 500 }, { x = 1000.0, y = 0, speed = '12', ETA = 999, ETA_locked = false } } } }";
  TableRef source = mission_with(g1);
  {
    SCOPED_TRACE("an unchanged route keeps its stale time; 12, 12.0 and '12' are equal; altitude is no input");
    TableRef m = mission_with(g1_as_reals);
    EXPECT_EQ(re::recompute_changed_etas(*m, source.get()), 0);
  }
  {
    SCOPED_TRACE("a written unlocked time counts as a change and is replaced");
    TableRef mm = mission_with(g1);
    int seen = 0;
    // The visitor gets the live tables, so setting a value inside it edits the mission. The
    // counter shows that the group was visited at all, without which the checks below would say
    // nothing about the edit.
    re::_moving_groups(*mm, [&](std::string_view, Table& g) {
      wendral::route_points::of(g)[1]->set("ETA", Value(5.0));
      ++seen;
    });
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(re::recompute_changed_etas(*mm, source.get()), 1);
    // The replacement is the worked-out 83.3 s. Neither the 5 that was written nor the file's
    // stale 999 comes back.
    re::_moving_groups(*mm, [&](std::string_view, Table& g) { EXPECT_DOUBLE_EQ(num(*wendral::route_points::of(g)[1], "ETA"), 1000.0 / 12); });
  }
  {
    SCOPED_TRACE("waypoint 0's time lock, whose time is the start time either way, is no input");
    TableRef m = mission_with(g1);
    re::_moving_groups(*m, [&](std::string_view, Table& g) {
      wendral::route_points::of(g)[0]->set("ETA_locked", Value(false));
    });
    EXPECT_EQ(re::recompute_changed_etas(*m, source.get()), 0);
  }
  {
    SCOPED_TRACE("a group the file lacks, and any group without a source table, is recomputed");
    TableRef m = mission_with("{ groupId = 7, start_time = 0, route = { points = { { x = 0, y = 0, ETA = 0, "
                              "ETA_locked = true }, { x = 10, y = 0, speed = 1, ETA = 0 } } } }");
    EXPECT_EQ(re::recompute_changed_etas(*m, source.get()), 1);
    TableRef n = mission_with(g1);
    // A null source stands for a mission with no file behind it. The same g1 that was left alone
    // against its source is timed here.
    EXPECT_EQ(re::recompute_changed_etas(*n, nullptr), 1);
  }
}

// A tool's re-timing: a route whose inputs are as they were keeps its stored times digit for digit (the stale 999
// and the 14-digit time alike); a changed one is recomputed, each point that held another time named once, a
// time equal within rounding kept as stored, and the points listed up to the bound with their count.
TEST(RouteEta, RetimedKeepsTimesWhereNothingChangedAndNamesTheRest) {
  // Worked out afresh, waypoint 1 is 5000 m at 10 m/s, 500 s, and waypoint 2 another 1000 m, 600
  // s. The stored 500.00000000001 is right within rounding and the 999 is not, so the rows can
  // tell a kept time from a recomputed one.
  const std::string route =
      "{ groupId = 4, start_time = 0, route = { points = { { x = 0, y = 0, speed = 10, ETA = 0, ETA_locked = true },"
      "{ x = 3000, y = 4000, speed = 10, ETA = 500.00000000001 }, { x = 3000, y = 5000, speed = 10, ETA = 999 } } } }";
  struct Case {
    const char* what;
    std::function<void(Table&)> edit;
    std::vector<double> times;
    std::string reply;
  };
  // In the first row the 1 written over the last time is put back to 999, since no input changed.
  // In the second, 1000 m at 20 m/s gives 550 and a change of 449, while waypoint 1 keeps its long
  // decimal. In the third every time moves by the new start, and the largest change is 999 - 610 =
  // 389.
  const Case cases[] = {
      {"nothing that times it changed (a time written aside)", [](Table& g) {
         wendral::route_points::of(g)[2]->set("ETA", Value(1.0));
       }, {0, 500.00000000001, 999}, R"({"count":0,"largest_change_s":0.0,"points":[]})"},
      {"the last speed changed", [](Table& g) { wendral::route_points::of(g)[2]->set("speed", Value(20.0)); },
       {0, 500.00000000001, 550}, R"({"count":1,"largest_change_s":449.0,"points":[{"group_id":4,"index":2,"old":999.0,"new":550.0}]})"},
      {"the start later", [](Table& g) { g.set("start_time", Value(10.0)); },
       {10, 510, 610}, R"({"count":3,"largest_change_s":389.0,"points":[{"group_id":4,"index":0,"old":0.0,"new":10.0},{"group_id":4,"index":1,"old":500.00000000001,"new":510.0},{"group_id":4,"index":2,"old":999.0,"new":610.0}]})"},
  };
  // The route before read whole, or from a copy of the group made before the edit as far as needed.
  for (const bool from_copy : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (from_copy ? ", from a copy" : ""));
      TableRef g = group(route);
      const TableRef copy = g->clone();
      // Either form has to be taken before the edit, because retime compares what it recorded with
      // the edited group. The copy form is given the live points and the untouched clone, and must
      // lead to the same reply as reading the whole route up front.
      const re::TimesBefore before =
          from_copy ? re::times_before_copy(wendral::route_points::of(*g), *copy) : re::times_before(*g);
      c.edit(*g);
      re::Retimed retimed;
      retimed.retime(*g, before);
      std::vector<double> now;
      for (const TableRef& wp : wendral::route_points::of(*g)) now.push_back(num(*wp, "ETA"));
      EXPECT_EQ(now, c.times);
      EXPECT_EQ(retimed.reply().dump(), c.reply);
    }
  // A long route re-timed lists the first RETIMED_LISTED points and counts them all.
  std::string points = "{ x = 0, y = 0, speed = 10, ETA = 0, ETA_locked = true }";
  // Sixty more points at 100 m and 10 m/s are 10 s apart, so the last one arrives at 600 s after
  // having held 0.
  for (int i = 1; i <= 60; ++i) points += ", { x = " + std::to_string(100 * i) + ", y = 0, speed = 10, ETA = 0 }";
  TableRef g = group("{ groupId = 5, start_time = 0, route = { points = { " + points + " } } }");
  re::Retimed retimed;
  // The route before differs only in its start time, 1 against 0, which is enough to count as
  // changed. Waypoint 0 already holds 0 and is not counted, hence 60 and not 61.
  retimed.retime(*g, re::times_before(*group("{ groupId = 5, start_time = 1, route = { points = { " + points + " } } }")));
  const auto reply = retimed.reply();
  EXPECT_EQ(reply["count"], 60);
  EXPECT_EQ(reply["points"].size(), re::RETIMED_LISTED);
  EXPECT_EQ(reply["largest_change_s"], 600.0);
}

// Every editor-saved fixture mission saved without a route edit keeps every ETA and speed.
TEST(RouteEta, FixtureMissionsKeepTheirTimesThroughASave) {
  const std::filesystem::path dir = std::filesystem::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no shared fixtures";
  // Both installs come before the first mission is opened, so that the save below runs with the
  // model's rules and the arrival-time recompute in place.
  wendral::model_rules::install();
  re::install();
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".miz") continue;
    SCOPED_TRACE(entry.path().filename().string());
    wendral::SessionManager pool;
    std::shared_ptr<kestrix::Mission> mission;
    // A fixture that cannot be opened is passed over, since other tests may keep broken files
    // there. The check on the count after the loop keeps this from hiding that none was read.
    try {
      mission = pool.open(entry.path().string()).mission;
    } catch (const std::exception&) {
      continue;
    }
    // Without a source table every route would count as changed and be timed again, and the
    // comparison would then test the arithmetic and not the rule that unedited routes are kept.
    ASSERT_TRUE(mission->bookkeeping.source_mission);
    TableRef saved = wendral::model_rules::mission_table(*mission);
    std::vector<Value> before, after;
    re::_moving_groups(*mission->mission, [&](std::string_view, Table& g) {
      for (auto& wp : wendral::route_points::of(g)) {
        // A missing key is recorded as an empty value, not skipped. This keeps both lists in step,
        // and an ETA or speed that the save added or removed shows up as a difference.
        before.push_back(wp->find("ETA") ? *wp->find("ETA") : Value());
        before.push_back(wp->find("speed") ? *wp->find("speed") : Value());
      }
    });
    re::_moving_groups(*saved, [&](std::string_view, Table& g) {
      for (auto& wp : wendral::route_points::of(g)) {
        after.push_back(wp->find("ETA") ? *wp->find("ETA") : Value());
        after.push_back(wp->find("speed") ? *wp->find("speed") : Value());
      }
    });
    EXPECT_TRUE(before == after);
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

// ---- validity rules ----

std::vector<rr::RulePoint> pts(const std::string& points_body) {
  // Goes through the same conversion the tools use, so a test states its route as stored Lua and
  // the locks left out take the values the rules give to absent keys.
  return rr::rule_points(wendral::route_points::of(*group("{ route = { points = { " + points_body + " } } }")));
}

TEST(RouteRules, FaultsInTheirOrder) {
  {
    // Waypoint 1's unlocked speed would be a fault of its own in a route with anchors. With no
    // anchor at all the first rule is reported alone, as no other lock can be judged until there
    // is one.
    SCOPED_TRACE("no anchor: rule 1 alone, waypoint 1 not reported");
    auto f = rr::route_faults(pts("{ x = 0, y = 0, ETA_locked = false }, { x = 1, y = 0, ETA_locked = false, "
                                  "speed_locked = false }, { x = 2, y = 0, ETA_locked = false }"),
                              "L");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].code, rr::LOCK_INVALID);
    EXPECT_EQ(f[0].message,
              "L route has no ETA-locked waypoint. The DCS Mission Editor will reject the save with \"Route has no "
              "waypoints with locked time!\". At least one waypoint must have ETA_locked=true.");
  }
  {
    // Waypoint 0 has an unlocked speed and no anchor before it, which is the first fault.
    // Waypoints 1 and 4 are anchors, and the speeds of 2, 3 and 4 are locked because the key is
    // absent. The range named ends at 4, since the leg into the right anchor counts as well.
    SCOPED_TRACE("rule 2 for waypoint 0 (nothing before it) and rule 3 with its editor sentence");
    auto f = rr::route_faults(pts("{ x = 0, y = 0, ETA_locked = false, speed_locked = false },"
                                  "{ x = 0, y = 0, ETA_locked = true, speed = 1 }, { x = 1, y = 0, ETA_locked = false },"
                                  "{ x = 2, y = 0, ETA_locked = false }, { x = 3, y = 0, ETA_locked = true, speed = 1 }"),
                              "L");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].message.substr(0, 14), "L waypoint 0 h");
    EXPECT_EQ(f[1].message,
              "L waypoints 2-4 all have speed_locked=true and sit between two ETA-locked waypoints (1 and 4). Two "
              "locked times fix the duration and leave the editor nothing to solve for, so the DCS Mission Editor "
              "rejects the save with \"All waypoints (2-4) have locked speed and surrounded by waypoints 1 and 4 "
              "with locked time!\". Unlock the speed on at least one waypoint between them, or remove one of the "
              "time anchors.");
  }
  {
    // Waypoint 2 lies exactly on waypoint 1, so changing its speed cannot absorb any time. The
    // remaining legs are locked, and the route is as unsolvable as if waypoint 2 were locked too.
    SCOPED_TRACE("an unlocked leg of zero length solves nothing: rule 3");
    auto f = rr::route_faults(pts("{ x = 0, y = 0, ETA = 0, ETA_locked = true }, { x = 5, y = 0, speed = 1 },"
                                  "{ x = 5, y = 0, speed_locked = false }, { x = 9, y = 0, ETA = 50, ETA_locked = true, "
                                  "speed = 1 }"));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].code, rr::LOCK_INVALID);
  }
}

// Uses the numbers of the derived-speed route: the locked legs take 60 s in all. With t3 = 108
// there are 48 s left and no fault, with 60 nothing is left and with 40 it is -20 s. The last two
// are told in different sentences, because one has no speed and the other a negative one.
TEST(RouteRules, Reachability) {
  struct Case {
    double t3;
    bool fault;
  };
  for (Case c : {Case{108, false}, Case{60, true}, Case{40, true}}) {
    SCOPED_TRACE(c.t3);
    TableRef g = group(derived(c.t3));
    auto f = rr::route_faults(rr::rule_points(wendral::route_points::of(*g)), "L");
    ASSERT_EQ(f.size(), c.fault ? 1u : 0u);
    if (c.t3 == 40) {
      EXPECT_EQ(f[0].message,
                "L waypoint 3 has a locked arrival time the route cannot reach. The waypoints between 0 and 3 whose "
                "speed is LOCKED already take 60.0s, and the two locked times are only 40.0s apart, leaving -20.0s "
                "for 3000m of flying. DCS solves it anyway and writes a NEGATIVE speed and an arrival time earlier "
                "than the previous waypoint's. Move the locked time later, or unlock the speed on a waypoint that is "
                "currently locked.");
    }
    // Exactly no time left: no speed at all, not a negative one.
    if (c.t3 == 60) {
      EXPECT_EQ(f[0].message,
                "L waypoint 3 has a locked arrival time the route cannot reach. The waypoints between 0 and 3 whose "
                "speed is LOCKED already take 60.0s, and the two locked times are only 60.0s apart, leaving 0.0s "
                "for 3000m of flying. No speed covers that distance in no time, so DCS has no speed to write. Move "
                "the locked time later, or unlock the speed on a waypoint that is currently locked.");
    }
    // Reachability is left out unless asked.
    auto route = rr::rule_points(wendral::route_points::of(*g));
    // Runs for all three times, the unreachable ones included, so it also shows that the default
    // check accepts them. The third argument of the call below is what turns reachability on.
    EXPECT_NO_THROW(rr::refuse_if_invalid(route, "This change"));
    if (c.fault) {
      try {
        rr::refuse_if_invalid(route, "This route", true);
        // Reached only if nothing was thrown. Without it a refusal that stopped happening would
        // pass silently.
        ADD_FAILURE() << "not refused";
      } catch (const rr::RouteRefusal& e) {
        const std::string lead =
            "This route would leave this group with a route the DCS Mission Editor refuses to save. Nothing "
            "was changed.\n  The resulting route: waypoint 3";
        EXPECT_EQ(std::string(e.what()).substr(0, lead.size()), lead);
      }
    }
  }
}

// The prospective route is worked out on copies, so a tool can judge an edit before it makes it.
// Waypoint 2 gets an ETA of 300 and a time lock, while a new point goes in at 3, between y 3000
// and y 4000. Four points become five and the source group compares equal to its clone.
TEST(RouteRules, ProspectiveRouteLeavesTheSourceAlone) {
  TableRef g = group(derived(108));
  TableRef before = g->clone();
  auto points = wendral::route_points::of(*g);
  TableRef extra = group("{ x = 1000, y = 3500, speed = 10, ETA = 0, ETA_locked = false, speed_locked = true }");
  auto p = rr::_prospective(points, extra.get(), 3, 2, {std::nullopt, 300.0, true, std::nullopt});
  ASSERT_EQ(p.size(), 5u);
  EXPECT_TRUE(p[2].ETA_locked);  // the overrides go to the waypoint that stood at 2
  EXPECT_EQ(*p[2].ETA, 300);
  EXPECT_EQ(p[3].y, 3500);  // the insert
  EXPECT_TRUE(*g == *before);
  // An insert into an empty route yields that one point, which is the case of a group's first
  // waypoint.
  EXPECT_EQ(rr::_prospective({}, extra.get()).size(), 1u);
}

// A speed that cannot be read is reported under the same code as a lock fault and its value is
// quoted, so the user can find it. A point without an ETA is not part of a timed route and raises
// nothing.
TEST(RouteRules, UnreadableStoredValuesAreFaults) {
  auto f = rr::route_faults(pts("{ x = 0, y = 0, ETA = 0, ETA_locked = true }, { x = 5, y = 0, speed = 'x' }"), "L");
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].code, rr::LOCK_INVALID);
  EXPECT_NE(f[0].message.find("speed 'x'"), std::string::npos);
  EXPECT_TRUE(rr::route_faults(pts("{ x = 0, y = 0 }")).empty());  // untimed: a static group's point
}

}  // namespace
