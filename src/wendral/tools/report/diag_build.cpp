// The diagnostic build: the overlay conventions, the four overlay passes and the build_diagnostic_miz tool.
#include "wendral/tools/report/diag_build.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_map>

#include <unicode/utf8.h>

#include "wendral/install/dcs_paths.h"
#include "wendral/install/platform.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/open/replace_check.h"
#include "wendral/text/bounded_file.h"
#include "wendral/text/file_digest.h"
#include "wendral/text/log.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"
#include "wendral/text/value_text.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/report/diag_copies.h"
#include "wendral/triggers/trigger_section.h"

namespace fs = std::filesystem;

namespace wendral::tools::diag_build {

namespace {

using kestrix::Layer;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using report::Issue;
using Point = std::pair<double, double>;

// Writes a copy of an open mission with diagnostic drawings on its Author layer, so that no
// drawing reaches the source. The build settles and checks the output path, computes the findings
// on the source, saves the source to a temporary file and opens that file as a second session. The
// group, route, problem and trigger passes then draw on that session, which is saved to the output
// path. The passes share one counter of drawings, and the last two also add to a list of notes.
// The temporary session and file are removed on the way out, after a failure too.
constexpr const char* FONT = "DejaVuLGCSansCondensed.ttf";
constexpr std::int64_t BORDER = 2;
constexpr const char* SOLID = "solid";
// The trigger summary's name.
constexpr const char* SUMMARY_NAME = "TRIG_SUMMARY";
// The name prefixes of the overlay's markers: groups, routes, waypoints, problems and zones.
constexpr const char* GROUP_PREFIX = "GRP:";
// The labels beside the markers use prefixes of their own (GRP_LBL:, WP_LBL:, PROB_LBL:,
// ZONE_LBL:), written out where each label is drawn. The tool's description names both sets, so a
// changed prefix must be changed there as well.
constexpr const char* ROUTE_PREFIX = "ROUTE:";
constexpr const char* WAYPOINT_PREFIX = "WP:";
constexpr const char* PROBLEM_PREFIX = "PROB:";
constexpr const char* ZONE_PREFIX = "ZONE:";

// The function-local static gives the setter and before_pass one shared hook, created empty on
// first use.
std::function<void(std::string_view)>& pass_hook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

// An exception from the hook leaves the build before the named pass draws and before the output is
// saved, and the temporary file and session are still cleaned up.
void before_pass(std::string_view pass) {
  if (pass_hook()) pass_hook()(pass);
}

// A stored coordinate or size: a finite number, else nothing (absent, nil, no number, nan or infinite).
std::optional<double> finite(const Value* v) {
  auto n = kestrix::as_number(v);
  if (n && std::isfinite(*n)) return n;
  return std::nullopt;
}

// A table's (x, y) when both are finite numbers.
std::optional<Point> xy_of(const Table& t) {
  auto x = finite(t.find("x")), y = finite(t.find("y"));
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

// One finite coordinate is enough here, while xy_of needs both. A first unit with x = 100 and no y
// is therefore still the one group_point chooses, and the group then has no point; its own
// position is not tried.
bool has_position(const Table& t) { return finite(t.find("x")) || finite(t.find("y")); }

std::string group_name(const kestrix::Group& g) { return g.name().value_or(report::plain(g.node()->find("name"))); }

// A group's point: its first unit's when that unit has a position, else the group's own; none when the
// position chosen lacks x or y.
std::optional<Point> group_point(const kestrix::Group& g) {
  const auto units = g.units();
  const Table* at = nullptr;
  if (!units.empty() && has_position(*units.front().node())) at = units.front().node().get();
  else if (has_position(*g.node())) at = g.node().get();
  if (!at) return std::nullopt;
  return xy_of(*at);
}

using report::each_group;

// A stored value as text: a text as it is, nothing for absent or nil, anything else in its printed form.
std::string text_of(const Value* v) {
  if (!v || v->is_nil()) return "";
  return report::plain(v);
}

// Python's "{:.0f}": rounded half to even, no decimal point.
std::string whole_text(double v) {
  // The largest finite double prints as 309 digits, so 512 bytes hold any finite value with its
  // sign and terminator.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.0f", pyfmt::round(v));
  return buf;
}

// Adds one label and counts it as a drawing of its own. Every text on the overlay goes through
// here, which keeps font, colours and border the same across the passes.
void text_box(Layer& layer, const kestrix::Mission& m, double x, double y, const std::string& text,
              std::int64_t font_size, const std::string& name, _Counter& counter) {
  kestrix::Drawing d = layer.add_text_box(_pt(m, x, y), text, _C_TEXT, _C_WHITE_BG, font_size, FONT, BORDER, 0);
  d.set_name(name);
  counter.inc();
}

// Keyed by the check's identifier as the findings spell it. A check without an entry is still
// labelled, by its own name in capitals, so a new check needs an entry only for a shorter wording.
const std::map<std::string, std::string, std::less<>>& issue_labels() {
  static const std::map<std::string, std::string, std::less<>> labels = {
      {"terrain_steep", "SLOPE"},
      {"terrain_water", "OVER WATER"},
      {"terrain_oob", "TERRAIN OOB"},
      {"terrain_data_missing", "NO TERRAIN DATA"},
      {"route_no_waypoints", "NO WAYPOINTS"},
      {"route_single_waypoint", "1 WAYPOINT"},
      {"route_missing_airdrome", "NO AIRDROME ID"},
      {"duplicate_group_id", "DUP GROUP ID"},
      {"trigger_condition_ref", "BAD TRIG COND"},
      {"trigger_action_ref", "BAD TRIG ACT"},
      {"trigger_resource_ref", "BAD TRIG RES"},
      {"trigger_no_conditions", "TRIG NO COND"},
      {"goal_condition_ref", "BAD GOAL COND"},
      {"ai_only_mission", "AI-ONLY"},
      {"empty_mission", "EMPTY MISSION"},
  };
  return labels;
}

// An issue's text field, `fallback` when absent or null.
std::string issue_text(const Issue& issue, const char* key, const char* fallback) {
  auto it = issue.find(key);
  if (it == issue.end() || it->is_null()) return fallback;
  return value_text::of_json(*it);
}

// A number stored as text, or one that is not finite, counts as absent, so the caller goes on to
// the position of the issue's group.
std::optional<double> issue_number(const Issue& issue, const char* key) {
  auto it = issue.find(key);
  if (it == issue.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

// An empty function turns the hook off again.
void set_pass_hook_for_tests(std::function<void(std::string_view)> hook) { pass_hook() = std::move(hook); }

// ---- the conventions

std::pair<Rgba, Rgba> _coa_colors(std::string_view coalition) {
  // Case does not matter. Whatever is neither blue nor red takes the grey pair, neutral included.
  const std::string c = pystr::lower(coalition);
  if (c == "blue") return {_C_BLUE_SOLID, _C_BLUE_FILL};
  if (c == "red") return {_C_RED_SOLID, _C_RED_FILL};
  return {_C_GREY_SOLID, _C_GREY_FILL};
}

MapXY _pt(const kestrix::Mission&, double x, double y) { return {x, y}; }

// The anchor is subtracted: from anchor (100, 200) the point (130, 180) becomes (30, -20).
MapXY _rel(MapXY anchor, MapXY pt) { return {pt.x - anchor.x, pt.y - anchor.y}; }

// Each pass calls this for itself. Once one call has added the layer, later calls find it by name,
// so the mission does not gain a second one.
Layer _author_layer(kestrix::Mission& m) {
  kestrix::Drawings drawings = model_rules::drawings_of(m);
  drawings.attach();
  if (auto layer = drawings.get_layer_by_name(_DRAWING_LAYER)) return *layer;
  // The file's drawings list no Author layer: the editor's empty one joins them last.
  TableRef defaults = model_rules::new_mission_drawings();
  // The defaults are put into a throwaway mission so that the usual lookup by name can pick the
  // Author layer out of them.
  kestrix::Mission blank;
  blank.mission->set("drawings", defaults);
  auto fresh = kestrix::Drawings(blank, nullptr).get_layer_by_name(_DRAWING_LAYER);
  if (!fresh) throw std::logic_error("the new mission's drawings hold no Author layer");
  // The clone keeps the mission's layer separate from the defaults it is taken from.
  TableRef layer = fresh->node()->clone();
  Table* layers = kestrix::child_table(kestrix::child_table(m.mission.get(), "drawings"), "layers");
  if (!layers) throw std::logic_error("the mission's drawings hold no layer list after attaching them");
  // The list and the returned Layer get the same table reference, so that what a pass adds through
  // the Layer ends up in the mission.
  layers->push_back(Value(layer));
  return Layer(layer);
}

// Counts code points, not bytes, so a multi-byte character is never split: cutting "éa" to 1 keeps
// both bytes of "é". A text shorter than n comes back whole.
std::string _cut(std::string_view text, std::size_t n) {
  std::int32_t at = 0;
  const auto size = static_cast<std::int32_t>(text.size());
  for (std::size_t k = 0; k < n && at < size; ++k) U8_FWD_1(text.data(), at, size);
  return std::string(text.substr(0, static_cast<std::size_t>(at)));
}

// ---- group markers

void _draw_groups(kestrix::Mission& m, _Counter& counter) {
  Layer layer = _author_layer(m);
  each_group(m, [&](std::string_view side, std::string_view word, const kestrix::Group& g) {
    auto p = group_point(g);
    // A group without a usable point gets neither marker nor label, and nothing is counted or
    // noted for it.
    if (!p) return;
    const auto [outline, fill] = _coa_colors(side);
    const std::string name = group_name(g);
    const auto [x, y] = *p;
    kestrix::Drawing circle = layer.add_circle(_pt(m, x, y), 300, outline, fill, 4, SOLID);
    circle.set_name(std::string(GROUP_PREFIX) + _cut(name, 40));
    counter.inc();
    // A blue plane group "Alpha" of four units reads "Alpha (pla,blu,x4)".
    const std::string label = _cut(name, 30) + " (" + _cut(word, 3) + "," + _cut(side, 3) + ",x" +
                              std::to_string(g.units().size()) + ")";
    // The circle's radius is 300, so an offset of 450 puts the label's position 150 beyond its
    // edge.
    text_box(layer, m, x, y + 450, label, 22, "GRP_LBL:" + _cut(name, 40), counter);
  });
}

// ---- routes

void _draw_routes(kestrix::Mission& m, _Counter& counter) {
  Layer layer = _author_layer(m);
  each_group(m, [&](std::string_view side, std::string_view word, const kestrix::Group& g) {
    // Static groups already have their marker from the group pass and get no route drawings.
    if (word == "static") return;
    const Table* route = kestrix::child_table(g.node().get(), "route");
    const Value* stored = route ? route->find("points") : nullptr;
    const std::vector<Value> points = kestrix::_lua_list(stored);
    // This counts stored entries, with or without a position. A group with a single waypoint gets
    // no line and no waypoint marker either.
    if (points.size() < 2) return;
    const auto [outline, fill] = _coa_colors(side);
    const std::string name = group_name(g);
    std::vector<std::optional<Point>> at;
    // This list runs parallel to the stored points, with an empty slot for an entry that is no
    // table or lacks a finite x or y. The empty slots keep index i on the same waypoint in both
    // lists.
    for (const Value& wp : points) at.push_back(wp.table() ? xy_of(*wp.table()) : std::nullopt);
    std::vector<MapXY> line;
    for (const auto& p : at)
      if (p) line.push_back(_pt(m, p->first, p->second));
    // Positions may be missing, so two stored points can leave fewer than two to join. The line is
    // then left out, but a waypoint that has a position is still marked below.
    if (line.size() >= 2) {
      // The line starts at the anchor's own (0, 0), as every line the editor draws does, so that it holds the
      // route's first leg.
      std::vector<MapXY> offsets = {{0, 0}};
      // Begins at 1 because the (0, 0) above already stands for the first point. A line through
      // (1000, 2000) and (1500, 1800) gets the offsets (0, 0) and (500, -200).
      for (std::size_t k = 1; k < line.size(); ++k) offsets.push_back(_rel(line.front(), line[k]));
      kestrix::Drawing d = layer.add_line_segments(line.front(), offsets, outline, 3, SOLID, false);
      d.set_name(std::string(ROUTE_PREFIX) + _cut(name, 40));
      counter.inc();
    }
    const std::string short_name = _cut(name, 30);
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Skipping here instead of renumbering keeps the stored index in names and labels. If the
      // second of three waypoints has no position, the line joins the first to the third and the
      // markers are WP0 and WP2.
      if (!at[i]) continue;
      const auto [x, y] = *at[i];
      const std::string index = std::to_string(i);
      kestrix::Drawing circle = layer.add_circle(_pt(m, x, y), 120, outline, fill, 2, SOLID);
      circle.set_name(std::string(WAYPOINT_PREFIX) + short_name + "." + index);
      counter.inc();
      // The dereference relies on the test above: a slot is filled only when the entry is a table.
      const Table& wp = *points[i].table();
      std::string label = "WP" + index;
      const std::string action = text_of(wp.find("action"));
      if (!action.empty()) label += " " + _cut(action, 18);
      // Action and altitude are each left out when absent. Index 1 with action "Turning Point" and
      // altitude 2000 reads "WP1 Turning Point 2000m", and a waypoint with neither is plain "WP1".
      if (auto alt = finite(wp.find("alt"))) label += " " + whole_text(*alt) + "m";
      text_box(layer, m, x, y + 180, label, 18, "WP_LBL:" + short_name + "." + index, counter);
    }
  });
}

// ---- problems

int _severity_rank(std::string_view severity) {
  // Only the order of the ranks matters, for picking the worst severity of a cluster. An unknown
  // word ranks below a warning.
  if (severity == "error") return 2;
  if (severity == "warning") return 1;
  return 0;
}

// A message holding "slope 12.5 deg" gives "SLOPE 12.5d", and a steep-terrain message without that
// wording falls back to "SLOPE". A check missing from the table, such as "foo_bar", becomes
// "FOO_BAR".
std::string _issue_short_label(const Issue& issue) {
  const std::string check = issue_text(issue, "check", "");
  auto hit = issue_labels().find(check);
  const std::string base = hit != issue_labels().end() ? hit->second : pystr::upper(check);
  if (check != "terrain_steep") return base;
  // The pattern depends on the wording of the finding's message, so a change to that text drops
  // the number from the label without any error.
  static const Regex slope(R"(slope ([\d.]+) deg)");
  const std::string message = issue_text(issue, "message", "");
  if (auto found = slope.find(message)) return "SLOPE " + std::string(*found->group(message, 1)) + "d";
  return base;
}

// Greedy and dependent on order: each issue joins the first cluster whose current mean point lies
// within the threshold, else it starts a new one. The mean moves as members join. With threshold
// T, points at 0 and T on one axis join with their mean at T/2, and a third at 1.4T then joins
// too, being 0.9T from that mean though 1.4T from the first point.
std::vector<Cluster> _cluster_by_proximity(const std::vector<Positioned>& positioned) {
  std::vector<Cluster> clusters;
  std::vector<std::vector<Point>> members;
  for (const auto& [issue, ix, iy] : positioned) {
    bool joined = false;
    for (std::size_t c = 0; c < clusters.size() && !joined; ++c) {
      double sx = 0, sy = 0;
      for (const auto& [mx, my] : members[c]) sx += mx, sy += my;
      const double cx = sx / members[c].size(), cy = sy / members[c].size();
      if (std::sqrt((ix - cx) * (ix - cx) + (iy - cy) * (iy - cy)) <= _CLUSTER_THRESHOLD_M) {
        clusters[c].issues.push_back(issue);
        members[c].emplace_back(ix, iy);
        joined = true;
      }
    }
    if (!joined) {
      // The two zeros are placeholders until the last loop sets the centre. Clusters and members
      // grow together, so index c means the same cluster in both.
      clusters.push_back(Cluster{{issue}, 0, 0});
      members.push_back({{ix, iy}});
    }
  }
  // Centres are set once membership is final. Each cluster began with one member, so the division
  // is never by zero.
  for (std::size_t c = 0; c < clusters.size(); ++c) {
    double sx = 0, sy = 0;
    for (const auto& [mx, my] : members[c]) sx += mx, sy += my;
    clusters[c].x = sx / members[c].size();
    clusters[c].y = sy / members[c].size();
  }
  return clusters;
}

void _draw_problems(kestrix::Mission& m, const report::MissionFindings& findings, std::vector<std::string>& notes,
                    _Counter& counter) {
  Layer layer = _author_layer(m);
  // Fallback positions for issues that carry none of their own. When groups share a name or an id,
  // the one walked last overwrites the others, so the issue is drawn at that group.
  std::unordered_map<std::string, Point> gname_pos;
  std::unordered_map<std::int64_t, Point> gid_pos;
  each_group(m, [&](std::string_view, std::string_view, const kestrix::Group& g) {
    auto p = group_point(g);
    if (!p) return;
    gname_pos[group_name(g)] = *p;
    if (auto id = g.id()) gid_pos[*id] = *p;
  });

  // A list of pairs instead of a map keeps the checks in the order they first appear in the
  // findings, and the markers are drawn in that order.
  std::vector<std::pair<std::string, std::vector<Positioned>>> by_check;
  std::vector<std::string> drawn_no_pos;
  for (const Issue& issue : findings.issues) {
    const std::string check = issue_text(issue, "check", "unknown");
    std::optional<Point> at;
    // The issue's own x and y come first and count only as a pair. Then the named group's point is
    // tried, then the point of the group with its id.
    if (auto x = issue_number(issue, "x")) {
      if (auto y = issue_number(issue, "y")) at = Point{*x, *y};
    }
    if (!at) {
      const std::string gname = issue_text(issue, "group_name", "");
      // The test for an empty name keeps an issue that names no group from matching a group that
      // was itself stored under an empty name.
      if (auto hit = gname_pos.find(gname); !gname.empty() && hit != gname_pos.end()) at = hit->second;
    }
    if (!at) {
      auto gid = issue.find("group_id");
      if (gid != issue.end() && gid->is_number_integer())
        if (auto hit = gid_pos.find(gid->get<std::int64_t>()); hit != gid_pos.end()) at = hit->second;
    }
    if (!at) {
      // An issue that cannot be placed is kept as text for the note at the end of the pass, its
      // message cut to 100 characters.
      drawn_no_pos.push_back("(" + check + ") " + _cut(issue_text(issue, "message", ""), 100));
      continue;
    }
    auto list = std::find_if(by_check.begin(), by_check.end(), [&](const auto& e) { return e.first == check; });
    if (list == by_check.end()) list = by_check.insert(by_check.end(), {check, {}});
    // Stores a pointer into the findings' own list, so the findings must stay unchanged and alive
    // until the markers are drawn.
    list->second.emplace_back(&issue, at->first, at->second);
  }

  for (const auto& [check, positioned] : by_check) {
    const std::string name = _cut(check, 30);
    for (const Cluster& cluster : _cluster_by_proximity(positioned)) {
      // One marker stands for the whole cluster and takes its worst severity: two warnings and an
      // error make it red. An issue without a severity counts as a warning here, and whatever is
      // not exactly "error" is drawn in amber.
      std::string severity = issue_text(*cluster.issues.front(), "severity", "warning");
      for (const Issue* i : cluster.issues) {
        const std::string s = issue_text(*i, "severity", "warning");
        if (_severity_rank(s) > _severity_rank(severity)) severity = s;
      }
      const bool error = severity == "error";
      kestrix::Drawing marker = layer.add_rectangle(_pt(m, cluster.x, cluster.y), 700, 700,
                                                    error ? _C_RED_SOLID : _C_AMBER_SOLID,
                                                    error ? _C_RED_FILL : _C_AMBER_FILL, 6, SOLID, 45.0);
      marker.set_name(std::string(PROBLEM_PREFIX) + name);
      counter.inc();
      // The wording comes from the cluster's first issue and only the count covers the rest. In
      // "SLOPE 12.5d x3" the 12.5 is the first issue's slope, not necessarily the steepest.
      std::string label = _issue_short_label(*cluster.issues.front());
      if (cluster.issues.size() > 1) label += " x" + std::to_string(cluster.issues.size());
      text_box(layer, m, cluster.x, cluster.y + 800, label, 24, "PROB_LBL:" + name, counter);
    }
  }

  if (!drawn_no_pos.empty()) {
    std::string joined;
    for (std::size_t k = 0; k < drawn_no_pos.size(); ++k) joined += (k ? "; " : "") + drawn_no_pos[k];
    notes.push_back("Problems -- " + std::to_string(drawn_no_pos.size()) +
                    " issue(s) have no map position and were NOT drawn; they appear here instead: " + joined);
  }
}

// ---- trigger zones and the trigger summary

void _draw_triggers(kestrix::Mission& m, const report::MissionFindings&, std::vector<std::string>& notes,
                    _Counter& counter) {
  Layer layer = _author_layer(m);
  std::int64_t zone_count = 0;
  std::optional<Point> summary_anchor;
  for (const TableRef& zone : trigger_section::zones(m)) {
    auto centre = xy_of(*zone);
    // A zone without a finite centre is skipped, so it is missing from the count in the note and
    // cannot anchor the summary.
    if (!centre) continue;
    const auto [x, y] = *centre;
    auto stored = finite(zone->find("radius"));
    // A radius that is absent, not finite or zero is drawn as 1000, so that the zone still shows.
    // The zone's stored radius is left as it is.
    const double radius = stored && *stored != 0 ? *stored : 1000.0;
    const std::string name = _cut(text_of(zone->find("name")), 40);
    kestrix::Drawing circle = layer.add_circle(_pt(m, x, y), radius, _C_CYAN_SOLID, _C_CYAN_FILL, 4, SOLID);
    circle.set_name(std::string(ZONE_PREFIX) + name);
    counter.inc();
    // The label moves out with the radius: at radius 1000 it sits 1250 from the centre, 250 beyond
    // the edge.
    text_box(layer, m, x, y + radius + 250, name, 26, "ZONE_LBL:" + name, counter);
    ++zone_count;
    if (!summary_anchor) summary_anchor = centre;
  }

  // Built once and passed to each decode below.
  const report::Indices idx = report::_build_indices(m);
  std::vector<std::string> trigger_lines;
  const auto triggers = trigger_section::triggers(m);
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    std::string decoded;
    // The catch is inside the loop so that a rule that cannot be decoded costs only its own line,
    // which then carries the error text, and the other triggers are still listed.
    try {
      decoded = report::_decode_rule(Value(triggers[i]), m, idx);
    } catch (const std::exception& e) {
      decoded = std::string("(decode error: ") + e.what() + ")";
    }
    // Numbers are positions in the trigger list counted from 0, and each decoded rule is cut to 90
    // characters.
    trigger_lines.push_back("T" + std::to_string(i) + ": " + _cut(decoded, 90));
  }
  if (!trigger_lines.empty()) {
    // The summary sits 5000 lower in y than the first zone drawn: a zone at (2000, 8000) puts it
    // at (2000, 3000). With no zone drawn it goes to the map's origin.
    const Point at = summary_anchor ? Point{summary_anchor->first, summary_anchor->second - 5000} : Point{0.0, 0.0};
    std::string text;
    for (std::size_t k = 0; k < trigger_lines.size(); ++k) text += (k ? "\n" : "") + trigger_lines[k];
    text_box(layer, m, at.first, at.second, text, 18, SUMMARY_NAME, counter);
  }
  // This note is added on every run, with zero counts when the mission has no zones or triggers.
  notes.push_back("Triggers -- drew " + std::to_string(zone_count) +
                  " trigger zone(s). Trigger-to-group/unit relationship lines not drawn (legibility). A text summary "
                  "block lists all " +
                  std::to_string(trigger_lines.size()) + " trigger(s) with decoded conditions and actions.");
}

// ---- the copy and the tool

std::string _save_mission_to_temp(kestrix::Mission& m, std::optional<std::string>* created) {
  // Writes the mission to a new uniquely named file and returns its path. An unusable temporary
  // folder and a file that cannot be created both end in an OsFailure.
  fs::path folder;
  try {
    folder = fs::temp_directory_path();
  } catch (const fs::filesystem_error& e) {
    // The folder the library looked for: the first of the usual variables that is set, else /tmp.
    std::string named = "/tmp";
    for (const char* var : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
      if (const char* v = std::getenv(var); v && *v) {
        named = v;
        break;
      }
    const std::string reason = e.code().message();
    throw OsFailure("The system's temporary folder cannot be used: " + reason + ": " + pyfmt::repr(named), reason);
  }
  std::string pattern = platform::utf8_text(folder / ".dcs_diag_tmp.XXXXXX.miz");
  // The call replaces the six X's in place, so pattern holds the real path afterwards. The 4 is
  // the length of ".miz", which has to follow the X's directly.
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) {
    const int err = errno;
    throw OsFailure(std::string(std::strerror(err)) + ": " + pyfmt::repr(pattern), std::strerror(err));
  }
  ::close(fd);
  // Reported before the save, so that the caller can remove the file even when the save throws.
  if (created) *created = pattern;
  // The model's save writes the file and notes what it wrote on the mission; the source keeps its notes.
  const std::string filename = m.filename;
  auto changes = m.bookkeeping.save_changes;
  auto preserved = m.bookkeeping.preserved;
  // A destructor puts the values back so that a save that throws restores them too. It is declared
  // after the saved copies it refers to, and is therefore destroyed before them.
  struct Restore {
    kestrix::Mission& m;
    const std::string& filename;
    decltype(changes)& c;
    decltype(preserved)& p;
    ~Restore() {
      m.filename = filename;
      m.bookkeeping.save_changes = std::move(c);
      m.bookkeeping.preserved = std::move(p);
    }
  } restore{m, filename, changes, preserved};
  model_rules::save(m, pattern);
  return pattern;
}

namespace {

// Sent to clients as the tool's description. It spells out name prefixes, colours, the replacement
// rule and the result's fields, so a change to any of these in the code needs the same change
// here.
constexpr const char* kDescription =
    "Build a companion _diag.miz with an F10 diagnostic overlay.\n\n"
    "Reads the open source mission, runs the mission report's findings analysis and writes a separate .miz with "
    "diagnostic drawings on the F10 map. The source mission is not modified.\n\n"
    "All drawings go on the standard Author layer: the game supports exactly five layer names (Red, Blue, Neutral, "
    "Common, Author), and custom-named layers make the Mission Editor crash on load.\n\n"
    "A drawing's category shows in its name prefix and colour: \"GRP:\" and \"GRP_LBL:\" group markers, coloured "
    "by coalition; \"ROUTE:\", \"WP:\" and \"WP_LBL:\" route lines and waypoint markers; \"PROB:\" and "
    "\"PROB_LBL:\" issue markers, red for errors and amber for warnings; \"ZONE:\", \"ZONE_LBL:\" and "
    "\"TRIG_SUMMARY\" trigger zones and the text summary.\n\n"
    "output_path: where to write the copy. When omitted, it is derived from the source path: the source's folder "
    "and base name with _diag before the .miz suffix. A bare file name goes to the DCS Missions folder; "
    "%USERPROFILE% and other variables are expanded; the response names the folder written to. Required when the "
    "source mission has never been saved. A file already there is replaced only when it is an earlier diagnostic "
    "copy exactly as the server wrote it (the server keeps the SHA-256 of every copy it writes in the user's data "
    "folder), and replaced_existing_file then names it; any other file, a copy edited since included, is "
    "refused.\n\n"
    "Issues without a map position are not drawn but appear in the returned notes, so that they are not silently "
    "lost.\n\n"
    "Returns output_path, source_path (null when the mission was never saved), drawing_layer, drawing_count, "
    "findings_summary (with verdict, error_count, warning_count) and notes (a list of informational texts).";

// A failed lookup counts as no folder, so that a call with an absolute output path can still go
// ahead.
std::optional<std::string> missions_dir() {
  try {
    return dcs_paths::find_missions_dir();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The output derived from the source: its folder and base name, "_diag", then its own suffix.
std::string derived_output(const std::string& source) {
  // A source "/a/b/op.miz" gives "/a/b/op_diag.miz".
  const fs::path p = platform::fs_path(source);
  return platform::utf8_text(p.parent_path() / (platform::utf8_text(p.stem()) + "_diag" +
                                                platform::utf8_text(p.extension())));
}

// Refuses an output path holding anything but a copy this server wrote, as it wrote it: only such a file is
// replaced, since replacing it loses nothing of the user's. A file is known by its bytes alone, never by what
// it holds, so a mission of the user's that looks like a copy, or a copy edited since, is never replaced.
void refuse_other_file(const std::string& resolved) {
  const fs::path at = platform::fs_path(resolved);
  std::error_code ec;
  // The link itself is examined, not its target, so a dangling link counts as something already
  // there. The stat below follows the link, fails and leads to a refusal.
  if (!fs::exists(fs::symlink_status(at, ec))) return;
  const std::string keep = "The copy replaces only an earlier diagnostic copy, as the server wrote it. Choose another "
                           "output_path, or move that file away first. Nothing was written.";
  struct stat st {};
  if (::stat(resolved.c_str(), &st) != 0) {
    const int err = errno;
    throw BadValue("output_path names " + resolved + ", which is already there and cannot be examined (" +
                   std::strerror(err) + "), so it is not replaced. " + keep);
  }
  // Tested before the digest, so that a folder, pipe or device at the path is never opened to be
  // read.
  if (!S_ISREG(st.st_mode))
    throw BadValue("output_path names " + resolved + ", which is already there and is " +
                   bounded_file::type_word(st.st_mode) + ", not a diagnostic copy, so it is not replaced. " + keep);
  const file_digest::Digest digest = file_digest::of_file(at);
  if (!digest)
    throw BadValue("output_path names " + resolved + ", which is already there and cannot be read (" + digest.error +
                   "), so it is not replaced. " + keep);
  if (!diag_copies::known(digest.hex()))
    throw BadValue("output_path names " + resolved + ", which is already there and is not a diagnostic copy as this "
                   "server wrote it (its bytes are those of no copy it has written: a file of the user's, or a copy "
                   "changed since), so it is not replaced. " + keep);
}

// Notes the copy just written at `written` as one of the server's own, by the digest of the bytes the save wrote
// (read from its file before the file was put at the path, never from what the path holds since, which may be
// another writer's file); a copy the record cannot take stays written, and only a later build over it is refused.
void remember_copy(const std::string& written, const file_digest::Digest& digest) {
  // A digest that could not be taken and a record that could not be written end in the same
  // warning. Neither fails the build, since the copy is already in place.
  std::string failure = digest.error;
  if (digest) {
    try {
      diag_copies::remember(digest.hex());
      return;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  log::warning("wendral", "build_diagnostic_miz: the copy {} is not recorded as the server's own, so a later build "
               "will not replace it: {}", written, failure);
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  const fs::path pa = platform::fs_path(a), pb = platform::fs_path(b);
  // When both paths exist the file system decides, which also recognises one file reached through
  // a link or under a second name.
  if (fs::exists(pa, ec) && fs::exists(pb, ec)) {
    const bool same = fs::equivalent(pa, pb, ec);
    if (!ec) return same;
  }
  // An output path usually does not exist yet, so the comparison falls back to the paths with
  // links resolved as far as they exist and dots removed.
  return fs::weakly_canonical(pa, ec).lexically_normal() == fs::weakly_canonical(pb, ec).lexically_normal();
}

}  // namespace

mcp::json build_diagnostic_miz(SessionManager& pool, mcp::json& p) {
  const std::string session_id = p.at("session_id").get<std::string>();
  const mcp::json& output_arg = p["output_path"];
  log::info("wendral", "build_diagnostic_miz: session={} output={}", session_id,
            output_arg.is_string() ? output_arg.get<std::string>() : std::string("None"));
  Session& source = pool.get(session_id);
  const std::optional<std::string> source_path = source.source_path;

  std::string given;
  // A null output_path asks for a name beside the source, which a mission that was never saved
  // cannot supply.
  if (output_arg.is_null()) {
    if (!source_path)
      throw BadValue("Source mission has no file path (never saved). Provide an explicit output_path to "
                     "build_diagnostic_miz.");
    given = derived_output(*source_path);
  } else {
    given = output_arg.get<std::string>();
  }
  // Has to come before the path checks: a C call such as stat stops reading at the NUL and would
  // examine a different, shorter path.
  if (given.find('\0') != std::string::npos)
    throw BadValue("output_path must not hold a NUL character, which no file name can. Nothing was written.");
  const std::optional<std::string> missions = missions_dir();
  // With two profiles and none chosen, a relative path has no Missions folder to go in: the user is asked which.
  if (!missions && !dcs_paths::is_absolute(dcs_paths::expand(given)))
    if (auto choose = dcs_paths::saved_games_choice_sentence())
      throw BadValue("output_path " + pyfmt::quoted_given(given) +
                     " is relative, and a relative path is taken inside the DCS Missions folder. " + *choose +
                     " Nothing was written.");
  const std::string resolved = dcs_paths::resolve_user_path(given, missions);
  if (source_path && same_file(resolved, *source_path))
    throw BadValue("output_path is the source mission's own file, " + resolved +
                   "; the diagnostic copy is never written over it. Nothing was written.");
  // Refuses early, before folders are created and the copy is built. The save repeats the same
  // check, because the path may be taken in the meantime.
  refuse_other_file(resolved);

  const fs::path folder = platform::fs_path(resolved).parent_path();
  std::error_code ec;
  // A folder that already exists is no error. Folders created here stay even when a later step
  // fails.
  fs::create_directories(folder, ec);
  if (ec) {
    const std::string reason = ec.message();
    throw OsFailure(reason + ": " + pyfmt::repr(platform::utf8_text(folder)), reason);
  }

  // Computed on the source before the copy exists, so the overlay's own drawings cannot appear
  // among the findings.
  const report::MissionFindings findings = report::compute_findings(*source.mission);
  std::vector<std::string> notes;
  _Counter counter;

  // Runs on every exit from here on, a thrown error included. The session is closed before the
  // file it was opened from is removed, and each step is skipped if its part was never created.
  struct Cleanup {
    SessionManager& pool;
    std::optional<std::string> temp_file, temp_session;
    ~Cleanup() {
      if (temp_session) pool.close(*temp_session);
      if (temp_file) {
        std::error_code ignored;
        fs::remove(platform::fs_path(*temp_file), ignored);
      }
    }
  } cleanup{pool, std::nullopt, std::nullopt};

  // The path arrives through the pointer and not the return value, so that cleanup knows the file
  // even if this call throws.
  _save_mission_to_temp(*source.mission, &cleanup.temp_file);
  Session& copy = pool.open(*cleanup.temp_file);
  // Noted straight after opening, so that an error in any of the passes still closes the session.
  cleanup.temp_session = copy.session_id;
  kestrix::Mission& m = *copy.mission;
  before_pass("groups");
  _draw_groups(m, counter);
  before_pass("routes");
  _draw_routes(m, counter);
  before_pass("problems");
  _draw_problems(m, findings, notes, counter);
  before_pass("triggers");
  _draw_triggers(m, findings, notes, counter);
  // What is at the path is looked at again by the save, under the lock another server's save there takes: a
  // mission saved there while the copy was built is not replaced. The bytes recorded as the copy are those of
  // the file the save wrote, read under that lock before the file is put at the path.
  std::string written;
  file_digest::Digest wrote;
  {
    // The block limits both callbacks to this one save. The first repeats the refusal, and the
    // second takes the digest that remember_copy records afterwards.
    ReplaceCheck only_copies([&resolved] { refuse_other_file(resolved); },
                             [&wrote](const std::string& file) { wrote = file_digest::of_file(platform::fs_path(file)); });
    written = pool.save(copy.session_id, resolved);
  }
  const mcp::json replaced = copy.replaced_on_save;
  remember_copy(written, wrote);

  std::int64_t errors = 0, warnings = 0;
  for (const Issue& i : findings.issues) {
    // Each comparison adds 0 or 1. An issue without a severity counts as neither here, although
    // its marker is drawn as a warning.
    const std::string s = issue_text(i, "severity", "");
    errors += s == "error";
    warnings += s == "warning";
  }
  mcp::json out = mcp::json::object();
  out["output_path"] = written;
  const mcp::json provenance = dcs_paths::describe_resolution(given, resolved).to_json();
  // The path details are merged into the result's top level. Fields set below this loop would
  // overwrite a detail of the same name.
  for (auto it = provenance.begin(); it != provenance.end(); ++it) out[it.key()] = it.value();
  out["source_path"] = source_path ? mcp::json(*source_path) : mcp::json(nullptr);
  out["drawing_layer"] = std::string(_DRAWING_LAYER);
  // Counts drawings, labels included, not objects of the mission: one group with a position adds 2
  // in the group pass, its circle and its text.
  out["drawing_count"] = counter.n;
  mcp::json summary = mcp::json::object();
  summary["verdict"] = findings.verdict;
  summary["error_count"] = errors;
  summary["warning_count"] = warnings;
  out["findings_summary"] = std::move(summary);
  out["notes"] = notes;
  // An earlier copy the build wrote over: what it was, as save_miz names a file it replaces.
  if (!replaced.is_null()) out["replaced_existing_file"] = replaced;
  return out;
}

void register_(mcp::Server& server, SessionManager& sessions) {
  namespace t = mcp::types;
  // Only output_path is listed because add_pool_tool puts session_id in front. Its null default is
  // what makes the build derive the path.
  add_pool_tool(server, sessions, "build_diagnostic_miz", kDescription,
                {mcp::with_default("output_path", t::optional(t::text()), nullptr)}, build_diagnostic_miz);
}

}  // namespace wendral::tools::diag_build
