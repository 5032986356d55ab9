// The diagnostic overlay's passes over small hand-made missions: group markers, routes, trigger zones and the
// trigger summary, problem markers and their clusters, and the conventions they share.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kestrix/drawings.h"
#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/tools/report/diag_build.h"
#include "wendral/tools/report/report.h"

namespace {

namespace db = wendral::tools::diag_build;
namespace rp = wendral::tools::report;
using kestrix::Table;
using kestrix::Value;
using json = nlohmann::ordered_json;

// Stored numbers a file can hold but Lua text cannot write: 424242 becomes nan, 434343 infinity.
void poison(Table& t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    Value& v = t.value_at(i);
    // Tables are entered at any depth, so a marker number inside a unit, a waypoint or a zone is
    // reached too. Values are changed in place.
    if (Table* sub = v.table()) poison(*sub);
    else if (auto n = kestrix::as_number(&v); n && *n == 424242) v = Value(std::nan(""));
    else if (n && *n == 434343) v = Value(INFINITY);
  }
}

// A mission on Caucasus whose table holds the given Lua fields.
kestrix::Mission mission_of(const std::string& fields) {
  kestrix::Mission m;
  // The clone gives the mission a tree of its own, as the parsed result is a temporary that ends
  // with this statement. Callers may end `fields` with a comma or leave it empty: Lua accepts both
  // inside a table.
  m.mission = kestrix::loads("mission = { " + fields + " }")->find("mission")->table()->clone();
  poison(*m.mission);
  m.terrain = kestrix::make_terrain(wendral::_resolve_terrain("Caucasus"));
  return m;
}

// One drawing as the tests read it.
struct Seen {
  // The numbers start as NaN, which equals nothing, so a check on a position or radius the drawing
  // lacks fails instead of matching a default of 0.
  std::string name, kind, text, color, fill;
  double x = NAN, y = NAN, radius = NAN;
  std::int64_t size = 0;  // font size or line thickness
};

// NaN when the field is absent or is not a number.
double num(const Table& t, const char* key) {
  auto v = kestrix::as_number(t.find(key));
  return v ? *v : NAN;
}
// Absent fields and fields that are not text both read as "", so a check against "" cannot tell
// them from an empty text.
std::string txt(const Table& t, const char* key) {
  const Value* v = t.find(key);
  return v && v->if_text() ? *v->if_text() : "";
}

// Reads the Author layer in its stored order, which is the order of drawing, so tests can address
// drawings by index. No layer gives an empty list.
std::vector<Seen> author(kestrix::Mission& m) {
  std::vector<Seen> out;
  auto layer = kestrix::Drawings(m, nullptr).get_layer_by_name("Author");
  if (!layer) return out;
  for (const kestrix::Drawing& d : layer->objects()) {
    const Table& t = *d.node();
    Seen s;
    s.name = txt(t, "name");
    s.kind = std::string(kestrix::kind_name(*d.kind()));
    s.text = txt(t, "text");
    s.color = txt(t, "colorString");
    s.fill = txt(t, "fillColorString");
    s.x = num(t, "mapX");
    s.y = num(t, "mapY");
    s.radius = num(t, "radius");
    // A text box keeps its size in fontSize, the other kinds in thickness; one field serves both,
    // so `kind` tells which is meant.
    s.size = static_cast<std::int64_t>(s.kind == "TextBox" ? num(t, "fontSize") : num(t, "thickness"));
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> names(const std::vector<Seen>& v) {
  std::vector<std::string> out;
  for (const Seen& s : v) out.push_back(s.name);
  return out;
}

const std::string FIFTY = "Fifty-character-group-name-0123456789abcdefghijklm";  // 50 code points
const std::string CYRILLIC = "Зона высадки десанта номер один у деревни Красное Поле";  // > 40 code points

// Coalition names match in any letter case, and whatever is neither blue nor red falls back to
// grey. _rel() takes the origin first: from (10, 20) to (110, -30) is (100, -50).
TEST(DiagConventions, ColoursOffsetsAndCuts) {
  EXPECT_EQ(db::_coa_colors("BLUE").first.text(), db::_C_BLUE_SOLID.text());
  EXPECT_EQ(db::_coa_colors("Blue").second.text(), db::_C_BLUE_FILL.text());
  EXPECT_EQ(db::_coa_colors("red").first.text(), db::_C_RED_SOLID.text());
  for (const char* other : {"neutrals", "", "purple"})
    EXPECT_EQ(db::_coa_colors(other).first.text(), db::_C_GREY_SOLID.text());
  auto o = db::_rel({10, 20}, {10, 20});
  EXPECT_EQ(o.x, 0);
  EXPECT_EQ(o.y, 0);
  o = db::_rel({10, 20}, {110, -30});
  EXPECT_EQ(o.x, 100);
  EXPECT_EQ(o.y, -50);
  // The tests below rely on this length to show names cut at 40 and 30.
  ASSERT_EQ(FIFTY.size(), 50u);
  EXPECT_EQ(db::_cut(FIFTY, 40), FIFTY.substr(0, 40));
  // Cuts count code points, not bytes: these two letters take four bytes in UTF-8, and a cut at
  // two bytes would leave one letter.
  EXPECT_EQ(db::_cut("Зона", 2), "Зо");
  EXPECT_EQ(db::_cut(CYRILLIC, 40), "Зона высадки десанта номер один у деревн");
  EXPECT_EQ(db::_cut("ab", 40), "ab");
}

// Blue: a plane group of four named with 50 characters, a unitless vehicle group with its own position, a
// group with neither, a group whose first unit has x alone; red: a ship; neutrals: a static of one object.
const std::string GROUPS =
    "coalition = { blue = { country = { { id = 2, "
    "plane = { group = { { groupId = 1, name = '" + FIFTY + "', x = 1, y = 1, units = { "
    "{ unitId = 1, x = 100, y = 200 }, { unitId = 2, x = 900, y = 900 }, { unitId = 3, x = 0, y = 0 }, "
    "{ unitId = 4, x = 0, y = 0 } } } } }, "
    "vehicle = { group = { { groupId = 2, name = 'Depot', x = 500, y = 600 }, "
    "{ groupId = 3, name = 'Nowhere', units = {} }, "
    "{ groupId = 4, name = 'HalfUnit', x = 5, y = 5, units = { { unitId = 5, x = 7 } } }, "
    "{ groupId = 5, name = 'NaN', units = { { unitId = 6, x = 424242, y = 1 } } } } } } } }, "
    "red = { country = { { id = 0, ship = { group = { { groupId = 6, name = 'Kuznetsov', units = { "
    "{ unitId = 7, x = -10, y = -20 } } } } } } } }, "
    "neutrals = { country = { { id = 7, static = { group = { { groupId = 7, name = 'Tower', units = { "
    "{ unitId = 8, x = 3, y = 4 } } } } } } } } }, ";

// Seven groups go in and four are drawn, with a marker and a label each. A group's place is that
// of its first unit; its own x and y serve only when it has no units, as for Depot. HalfUnit is
// skipped although the group itself has a position, because its first unit lacks y. Nowhere has no
// position at all, and the x of NaN's unit is not a number.
TEST(DiagGroups, MarkersLabelsAndSkips) {
  auto m = mission_of(GROUPS);
  db::_Counter counter;
  db::_draw_groups(m, counter);
  auto seen = author(m);
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(counter.n, 8);
  // Drawing names carry 40 characters of the group's name, the visible label only 30.
  const std::string forty = FIFTY.substr(0, 40), thirty = FIFTY.substr(0, 30);
  EXPECT_EQ(names(seen), (std::vector<std::string>{"GRP:" + forty, "GRP_LBL:" + forty, "GRP:Depot",
                                                   "GRP_LBL:Depot", "GRP:Kuznetsov", "GRP_LBL:Kuznetsov", "GRP:Tower",
                                                   "GRP_LBL:Tower"}));
  // The marker sits on the first unit; the label 450 m east.
  EXPECT_EQ(seen[0].kind, "Circle");
  EXPECT_EQ(seen[0].x, 100);
  EXPECT_EQ(seen[0].y, 200);
  EXPECT_EQ(seen[0].radius, 300);
  EXPECT_EQ(seen[0].size, 4);
  EXPECT_EQ(seen[0].color, db::_C_BLUE_SOLID.text());
  EXPECT_EQ(seen[0].fill, db::_C_BLUE_FILL.text());
  EXPECT_EQ(seen[1].kind, "TextBox");
  EXPECT_EQ(seen[1].x, 100);
  EXPECT_EQ(seen[1].y, 650);
  // The label shows the first three letters of the category and of the coalition, then the number
  // of units; Depot, without any, still gets x0.
  EXPECT_EQ(seen[1].text, thirty + " (pla,blu,x4)");
  EXPECT_EQ(seen[1].size, 22);
  EXPECT_EQ(seen[1].color, db::_C_TEXT.text());
  EXPECT_EQ(seen[1].fill, "0xffffff32");
  EXPECT_EQ(seen[3].text, "Depot (veh,blu,x0)");
  EXPECT_EQ(seen[2].x, 500);
  EXPECT_EQ(seen[4].color, db::_C_RED_SOLID.text());
  EXPECT_EQ(seen[5].text, "Kuznetsov (shi,red,x1)");
  EXPECT_EQ(seen[6].color, db::_C_GREY_SOLID.text());
  EXPECT_EQ(seen[7].text, "Tower (sta,neu,x1)");
}

// Gap has six waypoints, of which 1 has no position and 4 an infinite y; both are passed over, but
// the others keep their own numbers 0, 2, 3 and 5. HalfRoute has two waypoints and one usable, so
// it gets a marker and no line. One, with a single waypoint, and the static group get nothing.
TEST(DiagRoutes, LinesWaypointsAndLabels) {
  const std::string long_action = "Fly Over Point And Keep Going";  // more than 18 characters
  auto m = mission_of(
      "coalition = { blue = { country = { { id = 2, "
      "plane = { group = { "
      "{ groupId = 1, name = 'Gap', route = { points = { "
      "{ x = 0, y = 0, action = 'Turning Point', alt = 2.5 }, { action = 'Turning Point' }, "
      "{ x = 1000, y = 0, action = '', alt = 1500 }, "
      "{ x = 1000, y = 1000, action = '" + long_action + "', alt = 2000.4 }, { x = 0, y = 434343, alt = 0 }, "
      "{ x = 5, y = 5, alt = 0 } } } }, "
      "{ groupId = 2, name = 'One', route = { points = { { x = 0, y = 0 } } } }, "
      "{ groupId = 3, name = 'None' } } }, "
      "vehicle = { group = { { groupId = 4, name = 'HalfRoute', route = { points = { { x = 1, y = 2, alt = 3.5 }, "
      "{ y = 9 } } } } } }, "
      "static = { group = { { groupId = 5, name = 'Static', route = { points = { { x = 0, y = 0 }, "
      "{ x = 1, y = 1 } } } } } } } } } }, ");
  db::_Counter counter;
  db::_draw_routes(m, counter);
  auto seen = author(m);
  EXPECT_EQ(counter.n, static_cast<std::int64_t>(seen.size()));
  EXPECT_EQ(names(seen), (std::vector<std::string>{"ROUTE:Gap", "WP:Gap.0", "WP_LBL:Gap.0", "WP:Gap.2", "WP_LBL:Gap.2",
                                                   "WP:Gap.3", "WP_LBL:Gap.3", "WP:Gap.5", "WP_LBL:Gap.5",
                                                   "WP:HalfRoute.0", "WP_LBL:HalfRoute.0"}));
  std::vector<std::string> labels;
  for (const Seen& s : seen)
    if (s.kind == "TextBox") labels.push_back(s.text);
  // Altitudes are rounded to whole metres with halves going to the even number: 2.5 becomes 2 and
  // 3.5 becomes 4. An absent or empty action is left out of the label, and a long one is cut to 18
  // characters.
  EXPECT_EQ(labels, (std::vector<std::string>{"WP0 Turning Point 2m", "WP2 1500m",
                                              "WP3 " + long_action.substr(0, 18) + " 2000m", "WP5 0m", "WP0 4m"}));
  // The line runs through 0, 2, 3 and 5 as offsets from the first, starting at the first's own (0, 0).
  auto layer = kestrix::Drawings(m, nullptr).get_layer_by_name("Author");
  auto pts = layer->objects().front().points();
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts[0].x, 0);
  EXPECT_EQ(pts[0].y, 0);
  EXPECT_EQ(pts[1].x, 1000);
  EXPECT_EQ(pts[2].y, 1000);
  EXPECT_EQ(pts[3].x, 5);
  EXPECT_EQ(seen[0].size, 3);
  EXPECT_EQ(seen[1].radius, 120);
  // The label stands 180 m east of its waypoint, which is at y = 0.
  EXPECT_EQ(seen[2].y, 180);
  EXPECT_EQ(seen[2].size, 18);
}

// A route line starts at waypoint 0, as every line the editor draws starts at its own origin: the group's first leg
// is drawn, and a route of two waypoints is a line of two points.
TEST(DiagRoutes, EveryLineStartsAtWaypointZero) {
  // In the first case the second point is (1100 - 100, -300 - 200) = (1000, -500). In the third,
  // waypoint 0 has no position, so offsets count from the next one and 600 - 100 gives 500.
  struct Case {
    const char* what;
    const char* points;
    std::vector<std::pair<double, double>> line;  // the line's points, offsets from waypoint 0
  } cases[] = {
      {"two waypoints", "{ x = 100, y = 200 }, { x = 1100, y = -300 }", {{0, 0}, {1000, -500}}},
      {"three waypoints", "{ x = 100, y = 200 }, { x = 100, y = 1200 }, { x = -900, y = 1200 }",
       {{0, 0}, {0, 1000}, {-1000, 1000}}},
      {"waypoint 0 without a position: the line starts at the first that has one",
       "{ action = 'Turning Point' }, { x = 100, y = 200 }, { x = 600, y = 200 }", {{0, 0}, {500, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = mission_of(std::string("coalition = { blue = { country = { { id = 2, ship = { group = { { groupId = 1, "
                                    "name = 'Route', route = { points = { ") +
                        c.points + " } } } } } } } } }, ");
    db::_Counter counter;
    db::_draw_routes(m, counter);
    auto layer = kestrix::Drawings(m, nullptr).get_layer_by_name("Author");
    ASSERT_TRUE(layer);
    const kestrix::Drawing line = layer->objects().front();
    EXPECT_EQ(txt(*line.node(), "name"), "ROUTE:Route");
    // The first usable waypoint is (100, 200) in all three cases, so the line's anchor is the same
    // for each.
    EXPECT_EQ(num(*line.node(), "mapX"), 100);
    EXPECT_EQ(num(*line.node(), "mapY"), 200);
    std::vector<std::pair<double, double>> got;
    for (const auto& p : line.points()) got.emplace_back(p.x, p.y);
    EXPECT_EQ(got, c.line);
  }
}

// Five zones are given and four are drawn, two drawings each, and the summary makes nine. NoY has
// no y and is skipped. The list of notes starts with an entry already in it, to show that the pass
// appends to it.
TEST(DiagTriggers, ZonesSummaryAndNote) {
  const std::string many = "a = 1 and b = 2 and c = 3 and d = 4 and e = 5 and f = 6 and g = 7 and h = 8 and i = 9 "
                           "and j = 10";
  auto m = mission_of(
      "triggers = { zones = { { zoneId = 1, name = 'NoY', x = 1, radius = 50 }, "
      "{ zoneId = 2, name = '" + CYRILLIC + "', x = 100, y = 200, radius = 0 }, "
      "{ zoneId = 3, x = 0, y = 0 }, { zoneId = 4, name = 'Inf', x = 10, y = 10, radius = 434343 }, "
      "{ zoneId = 5, name = 'Small', x = 1, y = 1, radius = 300 } } }, "
      "trigrules = { { predicate = 'triggerOnce', rules = {}, actions = { { predicate = 'a_set_flag', flag = 1 } } }, "
      "{ predicate = 'triggerOnce', rules = { 7 }, actions = {} }, "
      "{ predicate = 'triggerStart', comment = '" + many + "', rules = {}, actions = {} } }, ");
  db::_Counter counter;
  std::vector<std::string> notes = {"earlier"};
  db::_draw_triggers(m, rp::MissionFindings{}, notes, counter);
  auto seen = author(m);
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(counter.n, 9);
  const std::string forty = db::_cut(CYRILLIC, 40);
  EXPECT_EQ(names(seen), (std::vector<std::string>{"ZONE:" + forty, "ZONE_LBL:" + forty, "ZONE:", "ZONE_LBL:",
                                                   "ZONE:Inf", "ZONE_LBL:Inf", "ZONE:Small", "ZONE_LBL:Small",
                                                   "TRIG_SUMMARY"}));
  // A radius of 0 counts as none and is drawn as 1000, like an absent one.
  EXPECT_EQ(seen[0].radius, 1000);
  EXPECT_EQ(seen[0].color, db::_C_CYAN_SOLID.text());
  EXPECT_EQ(seen[0].fill, "0x50c8f028");
  EXPECT_EQ(seen[1].text, forty);
  // The label stands 250 m beyond the eastern edge of the circle as drawn, so the substituted
  // radius of 1000 counts and not the stored 0.
  EXPECT_EQ(seen[1].y, 200 + 1250);
  EXPECT_EQ(seen[1].size, 26);
  EXPECT_EQ(seen[3].text, "");
  EXPECT_EQ(seen[4].radius, 1000);  // an infinite radius counts as none
  EXPECT_EQ(seen[7].y, 1 + 300 + 250);
  // The summary: 5000 m west of the first zone drawn, one line per trigger, the failing one in place.
  const Seen& summary = seen.back();
  EXPECT_EQ(summary.x, 100);
  EXPECT_EQ(summary.y, 200 - 5000);
  EXPECT_EQ(summary.size, 18);
  std::vector<std::string> lines;
  // Splits at line breaks and keeps the last piece, which has none after it. For "ab\ncd" the
  // pieces start at 0 and 3; then `a` becomes 6, past the size of 5, and the loop ends. A trailing
  // break would show as an extra empty line.
  for (std::size_t a = 0, b; a <= summary.text.size(); a = b + 1) {
    b = summary.text.find('\n', a);
    if (b == std::string::npos) b = summary.text.size();
    lines.push_back(summary.text.substr(a, b - a));
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("T0: ONCE: WHEN (always) THEN ", 0), 0u) << lines[0];
  // The rule of this trigger is the number 7 where a table belongs. The error takes that trigger's
  // line, and the triggers after it are still decoded.
  EXPECT_EQ(lines[1].rfind("T1: (decode error: ", 0), 0u) << lines[1];
  // The limit of 90 applies to the decoded text alone; the "T2: " before it is not counted.
  EXPECT_EQ(lines[2], "T2: " + db::_cut("[" + many + "] START: WHEN (always) THEN (no actions)", 90));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1],
            "Triggers -- drew 4 trigger zone(s). Trigger-to-group/unit relationship lines not drawn (legibility). A "
            "text summary block lists all 3 trigger(s) with decoded conditions and actions.");

  // No zone that can be drawn: the summary at the origin; no trigger: no summary, the note still said.
  auto bare = mission_of(
      "triggers = { zones = { { name = 'X', y = 3 } } }, trigrules = { { predicate = 'triggerOnce' } }, ");
  db::_Counter c2;
  std::vector<std::string> n2;
  db::_draw_triggers(bare, rp::MissionFindings{}, n2, c2);
  auto s2 = author(bare);
  ASSERT_EQ(s2.size(), 1u);
  // The 5000 m shift to the west applies only when there is a zone to stand beside.
  EXPECT_EQ(s2[0].x, 0);
  EXPECT_EQ(s2[0].y, 0);
  auto empty = mission_of("");
  db::_Counter c3;
  std::vector<std::string> n3;
  db::_draw_triggers(empty, rp::MissionFindings{}, n3, c3);
  EXPECT_EQ(c3.n, 0);
  EXPECT_EQ(n3.at(0).find("drew 0 trigger zone(s)") != std::string::npos &&
                n3.at(0).find("lists all 0 trigger(s)") != std::string::npos,
            true);
}

// The default message holds no slope figure, so a label made from it stays without one.
json issue(const char* severity, const char* check, double x, double y, const std::string& message = "m") {
  return json{{"severity", severity}, {"check", check}, {"message", message}, {"x", x}, {"y", y}};
}

// An issue exactly 1000 m away joins, one at 1000.1 does not. With 0, 1700 and 950, the last joins
// the cluster at 0 although 1700 is nearer: the first cluster within reach takes it, giving 950 /
// 2 = 475. With 0, 1000 and 1900, the last is 900 from a member but 1400 from the centroid 500,
// and starts its own.
TEST(DiagProblems, ClustersByProximity) {
  struct Case {
    std::vector<double> xs;
    std::vector<std::pair<double, std::size_t>> clusters;  // centroid x, members
  } cases[] = {
      {{0, 1000.0}, {{500, 2}}},
      {{0, 1000.1}, {{0, 1}, {1000.1, 1}}},
      {{0, 1700, 950}, {{475, 2}, {1700, 1}}},
      {{0, 1000, 1900}, {{500, 2}, {1900, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<json> issues;
    for (double x : c.xs) issues.push_back(issue("warning", "k", x, 0));
    std::vector<db::Positioned> positioned;
    // Holds pointers into `issues`, so it is filled in a second loop once that vector has stopped
    // growing; growth would move the elements.
    for (std::size_t k = 0; k < issues.size(); ++k) positioned.emplace_back(&issues[k], c.xs[k], 0.0);
    auto got = db::_cluster_by_proximity(positioned);
    ASSERT_EQ(got.size(), c.clusters.size()) << c.xs.back();
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_DOUBLE_EQ(got[k].x, c.clusters[k].first);
      EXPECT_EQ(got[k].issues.size(), c.clusters[k].second);
    }
  }
}

TEST(DiagProblems, MarkersLabelsColoursAndTheNote) {
  // Group "Armor" (id 9) at its first unit (300, 400); a second group with id 9 later at (7000, 7000).
  auto m = mission_of(
      "coalition = { blue = { country = { { id = 2, vehicle = { group = { "
      "{ groupId = 9, name = 'Armor', units = { { unitId = 1, x = 300, y = 400 } } } } } } } }, "
      "red = { country = { { id = 0, vehicle = { group = { "
      "{ groupId = 9, name = 'Copy', units = { { unitId = 2, x = 7000, y = 7000 } } } } } } } } }, ");
  rp::MissionFindings f;
  const std::string long_check = "a_check_code_that_is_longer_than_thirty_characters";
  // Clusters are formed within one check: the issue with the long code lies at (0, 0), 100 m from
  // the centroid of the slopes, and still gets a marker of its own. Checks are drawn in order of
  // first appearance, so the slope at (9000, 9000) comes second although it is listed late.
  f.issues = {
      issue("warning", "terrain_steep", 0, 0, "slope 12.3 deg at the spot"),
      issue("error", "terrain_steep", 100, 0, "slope 40 deg"),
      issue("info", "terrain_steep", 200, 0),
      json{{"severity", "info"}, {"check", "flight_empty_pylons"}, {"message", "x"}, {"group_name", "Armor"}},
      json{{"severity", "error"}, {"check", "duplicate_group_id"}, {"message", "dup"}, {"group_id", 9}},
      json{{"severity", "info"}, {"check", "flight_empty_pylons"}, {"message", "own"}, {"x", 5000.0}, {"y", 5000.0},
           {"group_name", "Armor"}},
      json{{"check", long_check}, {"message", "no severity"}, {"x", 0}, {"y", 0}},
      issue("warning", "terrain_steep", 9000, 9000, "no number here"),
      json{{"severity", "info"}, {"check", "mission_no_briefing"}, {"message", std::string(120, 'b')}},
      json{{"severity", "error"}, {"check", "trigger_action_ref"}, {"message", "bad"}, {"group_name", ""}},
      json{{"severity", "info"}, {"check", "flight_no_tasking"}, {"message", "gone"}, {"group_name", "Ghost"},
           {"group_id", nullptr}},
  };
  db::_Counter counter;
  std::vector<std::string> notes;
  db::_draw_problems(m, f, notes, counter);
  auto seen = author(m);
  EXPECT_EQ(counter.n, static_cast<std::int64_t>(seen.size()));
  const std::string cut = long_check.substr(0, 30);
  EXPECT_EQ(names(seen),
            (std::vector<std::string>{"PROB:terrain_steep", "PROB_LBL:terrain_steep", "PROB:terrain_steep",
                                      "PROB_LBL:terrain_steep", "PROB:flight_empty_pylons",
                                      "PROB_LBL:flight_empty_pylons", "PROB:flight_empty_pylons",
                                      "PROB_LBL:flight_empty_pylons", "PROB:duplicate_group_id",
                                      "PROB_LBL:duplicate_group_id", "PROB:" + cut, "PROB_LBL:" + cut}));
  // Three slopes in one red cluster at their centroid, labelled from the first; a lone one amber, "SLOPE".
  EXPECT_EQ(seen[0].kind, "Rectangle");
  // The centroid of 0, 100 and 200. The colour follows the worst severity among the three, so the
  // one error turns the marker red.
  EXPECT_EQ(seen[0].x, 100);
  EXPECT_EQ(seen[0].color, db::_C_RED_SOLID.text());
  EXPECT_EQ(seen[0].fill, db::_C_RED_FILL.text());
  EXPECT_EQ(seen[0].size, 6);
  // The figure comes from the first issue of the cluster, not from the worst, whose slope is 40.
  // The count is added only when there is more than one, as the lone slope's label shows.
  EXPECT_EQ(seen[1].text, "SLOPE 12.3d x3");
  EXPECT_EQ(seen[1].y, 800);
  EXPECT_EQ(seen[1].size, 24);
  EXPECT_EQ(seen[3].text, "SLOPE");
  EXPECT_EQ(seen[2].color, db::_C_AMBER_SOLID.text());
  // Placed by the group's name, by its own x and y, and the duplicate id at the last group bearing it.
  EXPECT_EQ(seen[4].x, 300);
  EXPECT_EQ(seen[4].y, 400);
  EXPECT_EQ(seen[5].text, "FLIGHT_EMPTY_PYLONS");
  // This issue names Armor as well, but its own x and y come before the group's position.
  EXPECT_EQ(seen[6].x, 5000);
  EXPECT_EQ(seen[8].x, 7000);
  EXPECT_EQ(seen[8].color, db::_C_RED_SOLID.text());
  EXPECT_EQ(seen[9].text, "DUP GROUP ID");
  EXPECT_EQ(seen[10].color, db::_C_AMBER_SOLID.text());  // no severity counts as a warning
  auto layer = kestrix::Drawings(m, nullptr).get_layer_by_name("Author");
  const Table& marker = *layer->objects().front().node();
  EXPECT_EQ(num(marker, "width"), 700);
  EXPECT_EQ(num(marker, "height"), 700);
  // A square turned by 45 degrees, so it shows as a diamond.
  EXPECT_EQ(num(marker, "angle"), 45);
  ASSERT_EQ(notes.size(), 1u);
  // An empty group name, or a name no group bears together with a null id, gives no position, just
  // like an issue without any reference. Messages are cut to 100 characters here.
  EXPECT_EQ(notes[0], "Problems -- 3 issue(s) have no map position and were NOT drawn; they appear here instead: "
                      "(mission_no_briefing) " + std::string(100, 'b') + "; (trigger_action_ref) bad; "
                      "(flight_no_tasking) gone");

  // No issues: nothing drawn, no note.
  auto quiet = mission_of("");
  db::_Counter c2;
  std::vector<std::string> n2;
  db::_draw_problems(quiet, rp::MissionFindings{}, n2, c2);
  EXPECT_EQ(c2.n, 0);
  EXPECT_TRUE(n2.empty());
}

// A severity the ranking does not know counts as low as info, unlike an absent one, which the
// problem markers above treat as a warning.
TEST(DiagProblems, SeverityRanksAndShortLabels) {
  EXPECT_EQ(db::_severity_rank("error"), 2);
  EXPECT_EQ(db::_severity_rank("warning"), 1);
  EXPECT_EQ(db::_severity_rank("info"), 0);
  EXPECT_EQ(db::_severity_rank("fatal"), 0);
  // Some checks have wording of their own, such as EMPTY MISSION with a space; the rest show their
  // code in capitals with the underscores kept. A slope without a usable figure is just SLOPE, and
  // an issue without a check gives an empty label.
  const std::pair<json, std::string> cases[] = {
      {json{{"check", "terrain_steep"}, {"message", "ground slope 7.25 deg, more"}}, "SLOPE 7.25d"},
      {json{{"check", "terrain_steep"}, {"message", "Slope 7 deg"}}, "SLOPE"},
      {json{{"check", "terrain_steep"}}, "SLOPE"},
      {json{{"check", "empty_mission"}}, "EMPTY MISSION"},
      {json{{"check", "route_water_leg"}}, "ROUTE_WATER_LEG"},
      {json::object(), ""},
  };
  for (const auto& [i, label] : cases) EXPECT_EQ(db::_issue_short_label(i), label) << i.dump();
}

TEST(DiagLayer, AnAuthorLayerIsAddedWhereTheFileHasNone) {
  // Drawings listing only a Red layer with one drawing: the Author layer joins after it, Red untouched.
  auto m = mission_of("drawings = { options = {}, layers = { { visible = true, name = 'Red', objects = { "
                      "{ name = 'keep', primitiveType = 'TextBox', mapX = 1, mapY = 2 } } } } }, ");
  // Cloned before the call, so that the comparison below is with the layer as it was and not with
  // the same table. Lua lists count from 1, so Red is entry 1.
  const Value red_before = m.mission->find("drawings")->table()->find("layers")->table()->find(1)->clone();
  kestrix::Layer a = db::_author_layer(m);
  EXPECT_EQ(a.name(), "Author");
  EXPECT_EQ(a.size(), 0u);
  const Table* layers = m.mission->find("drawings")->table()->find("layers")->table();
  ASSERT_EQ(layers->size(), 2u);
  EXPECT_EQ(*layers->find(1), red_before);
  // The same node, not just an equal one: a second call must not add another Author layer, or the
  // passes would draw into different ones.
  EXPECT_EQ(db::_author_layer(m).node(), a.node());  // found, not added, the second time
  // No drawings at all: the editor's five layers.
  auto bare = mission_of("");
  db::_author_layer(bare);
  EXPECT_EQ(kestrix::Drawings(bare, nullptr).layers().size(), 5u);
}

}  // namespace
