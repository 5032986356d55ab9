/*
 * Fills in and checks the speed, altitude and pattern of Orbit, Barcap and Toss attack parameters
 * before they are written to a mission. Values come from three places: the caller's parameters,
 * the waypoint context returned by panel_waypoints, and the top speed table keyed by unit type.
 * The Barcap functions return a changed copy or throw, and leave the caller's parameters as they
 * were. Speeds in the editor's parameters are in m/s, while the table and the orbit default are in
 * km/h, so the unit must be tracked through each call.
 */
#include "wendral/tasks/speed_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "wendral/boundary/param_kinds.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/placement/ground_height.h"
#include "wendral/tasks/ed_actions.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/panel_waypoints.h"

namespace wendral::speed_panels {

namespace ea = ed_actions;
namespace pk = param_kinds;
namespace tl = task_lookups;
namespace wr = panel_waypoints;

namespace {

// One km/h in m/s (1 / 3.6): 720 km/h becomes 200 m/s.
constexpr double TO_MS = 0.2777777777777778;

// Maps a caller's spelling to the editor's key. A name that is not listed comes back unchanged, so
// the editor's own keys can be looked up the same way.
std::string editor_key(const std::vector<std::pair<std::string, std::string>>& accepted, const std::string& name) {
  for (const auto& [n, k] : accepted)
    if (n == name) return k;
  return name;
}

// A null value counts as not given. The scan goes on past it, because another spelling of the same
// key may hold a real value.
bool given(const json& params, const std::vector<std::pair<std::string, std::string>>& accepted,
           std::string_view key) {
  for (const auto& [n, v] : params.items())
    if (editor_key(accepted, n) == key && !v.is_null()) return true;
  return false;
}

// Zero covers a missing group id, an unknown group and an empty route; both callers then leave the
// pattern alone.
std::size_t route_count(const kestrix::Mission* mission, const std::optional<json>& group_id) {
  if (!group_id) return 0;
  auto g = tl::_group_or_none(mission, *group_id);
  return g ? route_points::of(g->group).size() : 0;
}

}  // namespace

void _barcap_pattern(std::string_view action_id, const json& params, const kestrix::Mission* mission,
                     const std::optional<json>& group_id) {
  if (action_id != "BARCAP" || !params.is_object() || params.value("pattern", json()) != "Race-Track") return;
  const wr::ActionsWaypoint own = wr::actions_waypoint();
  // Without a waypoint number or a mission, nothing shows that this waypoint is the last, so the
  // pattern passes.
  if (!own.context || !own.number || !mission) return;
  std::size_t n = route_count(mission, group_id);
  // The number counts from 1. On a route of 4 points, number 3 passes and number 4 is refused,
  // reported as waypoint_index 3.
  if (n == 0 || static_cast<std::size_t>(*own.number) < n) return;
  pk::Kind circle = pk::make_kind(pk::LIST);
  circle.choices = {"Circle"};
  throw tl::NotEDsValue(
      "pattern 'Race-Track' is not offered here: the Mission Editor offers it only when another waypoint follows "
      "this one, and waypoint_index " +
          std::to_string(*own.number - 1) + " is the last of this route. It offers 'Circle'. " + pk::nothing_was(),
      "pattern", json("Race-Track"), circle, json("Circle"));
}

// Adds what the panel would fill in for a Barcap. Tests read `params` while writes go to `copy`,
// so a default added here is never mistaken for a value the caller gave.
json _barcap_panel_defaults(std::string_view action_id, const json& params, const kestrix::Mission* mission,
                            const std::optional<json>& group_id, std::vector<std::string>* notes) {
  if (action_id != "BARCAP") return params;
  const auto accepted = ea::accepted_params(action_id);
  json copy = params;
  // The edited marks go with the caller's own values. A default speed or altitude added below gets
  // no mark, and a mark the caller passed is kept.
  if (given(params, accepted, "speed") && !given(params, accepted, "speedEdited")) copy["speedEdited"] = true;
  if (given(params, accepted, "altitude") && !given(params, accepted, "altitudeEdited")) copy["altitudeEdited"] = true;
  const wr::ActionsWaypoint own = wr::actions_waypoint();
  if (own.context) {
    // No fallback is passed, so an unknown airframe leaves speed out. A top speed of 900 km/h
    // gives 450 km/h, stored as 125 m/s.
    if (!given(params, accepted, "speed"))
      if (auto kmh = _orbit_default_kmh(mission, group_id, std::nullopt)) copy["speed"] = *kmh / 3.6;
    if (!given(params, accepted, "altitude")) {
      auto [alt, unknown] = _panel_altitude(mission, group_id);
      if (alt) copy["altitude"] = *alt;
      else if (unknown && notes) notes->push_back(_ground_unknown_note(*unknown, std::nullopt, "altitude"));
    }
  }
  if (!given(params, accepted, "pattern")) {
    // A context without a number takes Race-Track without looking at the route.
    if (own.context && !own.number) {
      copy["pattern"] = "Race-Track";
    } else if (own.context && mission && group_id) {
      std::size_t n = route_count(mission, group_id);
      // On a route of 3 points, number 2 gets Race-Track and number 3 gets Circle. An empty or
      // unknown route writes no pattern.
      if (n >= 1) copy["pattern"] = static_cast<std::size_t>(*own.number) < n ? "Race-Track" : "Circle";
    }
  }
  return copy;
}

// Holds the m/s speed of a Barcap or Toss attack to the airframe's range. The result goes back
// under the spelling the caller used, not under the editor's key.
json _ed_table_speeds(std::string_view action_id, const json& params, const kestrix::Mission* mission,
                      const std::optional<json>& group_id) {
  if (action_id != "BARCAP" && action_id != "TOSS_ATTACK") return params;
  const auto accepted = ea::accepted_params(action_id);
  json copy = params;
  for (const auto& [n, v] : params.items())
    if (editor_key(accepted, n) == "speed" && !v.is_null())
      copy[n] = _airframe_speed(n, v, mission, group_id, false, action_id == "TOSS_ATTACK");
  return copy;
}

// Half the top speed of the group's first unit, with that top speed capped at 1000 km/h: 800 gives
// 400, and 1400 gives 500. Every missing piece on the way returns `fallback`.
std::optional<double> _orbit_default_kmh(const kestrix::Mission* mission, const std::optional<json>& group_id,
                                         std::optional<double> fallback) {
  if (!mission || !group_id) return fallback;
  auto g = tl::_group_or_none(mission, *group_id);
  if (!g) return fallback;
  auto units = g->group.units();
  if (units.empty()) return fallback;
  const auto& table = ed_export_data::MAX_SPEED_KMH();
  auto it = table.find(tl::unit_type(units.front()));
  if (it == table.end()) return fallback;
  return std::min(it->second, 1000.0) / 2;
}

// The mark is removed rather than set to false when the value was not given; erasing an absent key
// does nothing.
void _speed_edited_only_when_given(json& params, bool given_, const std::string& mark) {
  if (given_) params[mark] = true;
  else params.erase(mark);
}

// At most one half of the pair is set. Both are empty when there is no context, group, matching
// route point or stored altitude.
std::pair<std::optional<double>, std::optional<std::int64_t>> _panel_altitude(const kestrix::Mission* mission,
                                                                              const std::optional<json>& group_id) {
  const wr::ActionsWaypoint own = wr::actions_waypoint();
  if (!own.context || !mission || !group_id) return {std::nullopt, std::nullopt};
  auto g = tl::_group_or_none(mission, *group_id);
  std::vector<kestrix::TableRef> points = g ? route_points::of(g->group) : std::vector<kestrix::TableRef>{};
  // A context without a number reads the first route point. The range test below must stay ahead
  // of the points[number - 1] access.
  std::int64_t number = own.number.value_or(1);
  if (number < 1 || number > static_cast<std::int64_t>(points.size())) return {std::nullopt, std::nullopt};
  const kestrix::Table& point = *points[number - 1];
  std::optional<double> alt = kestrix::as_number(point.find("alt"));
  if (!alt) return {std::nullopt, std::nullopt};
  // A missing, empty or non-text alt_type counts as BARO.
  std::string type = "BARO";
  if (const kestrix::Value* t = point.find("alt_type"); t && t->is_text() && !t->if_text()->empty()) {
    type = *t->if_text();
    // The cast to unsigned char matters: toupper is undefined for negative char values.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::toupper(c); });
  }
  if (type != "RADIO") return {*alt, std::nullopt};
  std::optional<double> x = kestrix::as_number(point.find("x")), y = kestrix::as_number(point.find("y"));
  std::optional<double> ground;
  // The ground lookup may resolve the mission's terrain on first use; it changes nothing of the mission's content.
  if (x && y) ground = flight_common::editor_ground_height(const_cast<kestrix::Mission&>(*mission), *x, *y);
  // A point without x or y ends here too. The index is turned back to counting from 0 for the
  // note.
  if (!ground) return {std::nullopt, number - 1};
  // A RADIO altitude is height above ground: 500 m over ground at 320 m gives 820 m.
  return {*alt + *ground, std::nullopt};
}

// `written` is the altitude the caller stored instead: Orbit passes its fallback, Barcap passes
// nothing because it leaves the altitude out.
std::string _ground_unknown_note(std::int64_t waypoint_index, std::optional<double> written, std::string_view param) {
  std::string what = written ? "altitude " + std::to_string(static_cast<long long>(std::llround(*written))) +
                                   " m was written"
                             : std::string("no altitude was written");
  return "The Mission Editor sets this action's altitude from waypoint " + std::to_string(waypoint_index) +
         "'s, adding the ground there when it is RADIO; this server does not know the ground height there, so " +
         what + ". Pass " + std::string(param) + " to set one.";
}

// For message text; the range test uses unrounded limits. 55.5556 prints as 55.56 and 200 as 200,
// since %g drops trailing zeros and keeps six significant digits.
std::string _fmt_speed(double x) {
  double r = std::round(x * 100) / 100;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", r);
  return buf;
}

json _airframe_speed(std::string_view name, const json& value, const kestrix::Mission* mission,
                     const std::optional<json>& group_id, bool kmh, bool toss) {
  if (!mission || !group_id || value.is_null()) return value;
  auto g = tl::_group_or_none(mission, *group_id);
  if (!g) return value;
  auto units = g->group.units();
  if (units.empty()) return value;
  const bool plane = tl::_group_category(*g) == "plane";
  const double scale = kmh ? 1.0 : TO_MS;
  const std::string label = kmh ? " km/h" : " m/s";
  std::vector<std::string> types;
  // A toss is limited by the slowest aircraft in the group, so it needs all the types; otherwise
  // the first unit stands for the group.
  for (const auto& u : units) {
    types.push_back(tl::unit_type(u));
    if (!toss) break;
  }
  const auto& table = ed_export_data::MAX_SPEED_KMH();
  std::optional<double> top;
  bool all_known = !types.empty();
  double least = 0;
  for (size_t i = 0; i < types.size(); ++i) {
    auto it = table.find(types[i]);
    if (it == table.end()) {
      // One type absent from the table removes the upper limit for the whole group.
      all_known = false;
      break;
    }
    least = i == 0 ? it->second : std::min(least, it->second);
  }
  if (all_known) top = least * scale;
  double floor_kmh = plane ? _PLANE_MIN_KMH : 0.0;
  // Keeps a slow plane's own default inside its range: a top speed of 300 km/h defaults to 150, so
  // the floor drops from 200 to 150.
  if (plane && !toss)
    if (auto d = _orbit_default_kmh(mission, group_id, std::nullopt)) floor_kmh = std::min(floor_kmh, *d);
  std::optional<double> low;
  // A toss has no lower limit, so with an unknown type there is no range left and the value
  // returns unchecked.
  if (!toss) low = floor_kmh * scale;
  if (!low && !top) return value;
  std::string who;
  if (top) {
    bool same = std::all_of(types.begin(), types.end(), [&](const std::string& t) { return t == types.front(); });
    who = same ? "the " + types.front() : "this group's aircraft";
  } else {
    who = plane ? "a plane" : "it";
  }
  const std::string whose = "the Mission Editor's range for " + who;
  std::string sentence;
  // The braces stay in the text as placeholders; the limits, unit and airframe are filled in here.
  if (low && top)
    sentence = "{name} must be from " + _fmt_speed(*low) + " to " + _fmt_speed(*top) + label + ", " + whose +
               ", not {value!r}. {end}";
  else if (low)
    sentence = "{name} must be " + _fmt_speed(*low) + label + " or more, " + whose + ", not {value!r}. {end}";
  else
    sentence = "{name} must be " + _fmt_speed(*top) + label + " or less, " + whose + ", not {value!r}. {end}";
  pk::Kind kind = pk::make_kind(pk::NUMBER, low ? std::optional<json>(*low) : std::nullopt,
                                top ? std::optional<json>(*top) : std::nullopt);
  kind.sentence = sentence;
  try {
    return pk::check(name, value, kind);
  } catch (const pk::WrongKind& e) {
    // A value that is not a number keeps its original error. A number out of range is rethrown
    // with the nearest limit: for 200 to 900 km/h, 950 offers 900 and 150 offers 200.
    if (!pk::is_number(value)) throw;
    double v = value.get<double>();
    json stand_in = (top && v > *top) ? json(*top) : json(low.value_or(0));
    throw tl::NotEDsValue(e.what(), std::string(name), value, kind, stand_in);
  }
}

}  // namespace wendral::speed_panels
