// Arrival times of a route as the Mission Editor computes them: legs flown at the destination's speed,
// speeds solved between two fixed times; and the save step that recomputes only the changed routes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "kestrix/value.h"
#include "mcp/json.h"

#include "wendral/mission/groups/route_points.h"

namespace wendral::route_eta {

// The speed (m/s) that stands in for a stored speed of exactly zero.
inline constexpr double _ZERO_SPEED_SUBSTITUTE_MS = 0.01;

// A route field read as a number: absent or empty reads 0, a number as itself, a text holding a number as
// that number. None for anything else and for a value that is not finite.
std::optional<double> read_number(const kestrix::Value* v);

// The waypoint's map x and y (its own, or its `position` table's when it has one).
std::pair<double, double> _xy(const kestrix::Table& wp);

// The waypoint's map x and y, read as _xy reads them; none when either is absent or no finite number, where
// _xy reads 0.
std::optional<std::pair<double, double>> _position(const kestrix::Table& wp);

// Recomputes the group's route in place; the number of values written. A route holding a speed or time
// that is not a finite number is left as it is (logged).
std::int64_t recompute_group_etas(kestrix::Table& group);

// Where the group's route puts it `seconds` after the mission's start, its arrival times computed as above on a copy
// (the group is not changed): at its first point until then, along the leg it is on (moving straight at an even
// pace from one point's arrival time to the next's), at its last point after it arrives there. None for a group
// without points, or one whose route's positions or times do not read as numbers.
std::optional<std::pair<double, double>> where_at(const kestrix::Table& group, double seconds);

// Every (category key, group) of a mission table with a timed route: sides, countries, then plane,
// helicopter, ship and vehicle groups, each in order.
void _moving_groups(const kestrix::Table& mission_table,
                    const std::function<void(std::string_view category, kestrix::Table& group)>& visit);

// recompute_group_etas over every moving group; the sum of the counts.
std::int64_t recompute_mission_etas(kestrix::Table& mission_table);

// One route input normalised: a number, or the stored value itself when it reads as none.
struct Input {
  bool numeric = true;
  double d = 0;
  kestrix::Value raw;
  friend bool operator==(const Input& a, const Input& b) {
    if (a.numeric != b.numeric) return false;
    return a.numeric ? a.d == b.d : a.raw == b.raw;
  }
};
struct WaypointInputs {
  Input x, y, speed;
  bool speed_locked, eta_locked;
  Input eta;
  friend bool operator==(const WaypointInputs&, const WaypointInputs&) = default;
};
// The values a group's arrival times are computed from: its start time and each waypoint's place, speed, locks and
// time. Waypoint 0's time lock is left out (its time is the start time either way); with `unlocked_times` false,
// so is every time that is not fixed (waypoint 0's among them), the results of the others.
struct RouteInputs {
  Input start;
  std::vector<WaypointInputs> points;
  friend bool operator==(const RouteInputs&, const RouteInputs&) = default;
};
RouteInputs route_inputs(const kestrix::Table& group, bool unlocked_times = true);

// A group's route as it stood before an edit: what times it, its results aside, and each point's stored time.
// `by_index`: a point the edit made holds the time of the point that stood at its index (see Retimed::retime).
// Read whole by times_before; by times_before_length_change, the times alone; by times_before_copy, from a copy of
// the group made before the edit (`as_was`, its points, held by the copy), read as far as the re-timing needs.
struct TimesBefore {
  RouteInputs inputs;
  std::vector<std::pair<const kestrix::Table*, kestrix::Value>> times;
  bool by_index = true;
  bool inputs_read = true;
  std::vector<const kestrix::Table*> as_was;
};
TimesBefore times_before(const kestrix::Table& group);
// For an edit that adds or removes points, which re-times the route whatever else it changes.
TimesBefore times_before_length_change(const kestrix::Table& group);
// `points`: the group's points before the edit; `copy`: a copy of the group made then, kept until the re-timing.
TimesBefore times_before_copy(const std::vector<kestrix::TableRef>& points, const kestrix::Table& copy);

// The most re-timed points a reply lists; `count` counts them all.
inline constexpr std::size_t RETIMED_LISTED = 50;

// The arrival times one call re-timed, over every group it re-timed, for the reply's `retimed`.
class Retimed {
 public:
  // After an edit of `group` (its route as `before` read it): where nothing that times the route changed, each
  // point keeps the time it held, digit for digit; otherwise the route is recomputed (recompute_group_etas) and
  // each point that held a time before and holds another now is named: a point kept, and with `before.by_index` a
  // point rebuilt at the index of one that is gone. A point stands for a point before where `before.times` names it.
  // `points_now`: the group's points, when the caller holds them.
  void retime(kestrix::Table& group, const TimesBefore& before,
              const std::vector<kestrix::TableRef>* points_now = nullptr);
  // {count, largest_change_s, points: [{group_id, index, old, new}]}, the first RETIMED_LISTED points listed.
  mcp::json reply() const;

 private:
  std::int64_t count_ = 0;
  double largest_ = 0;
  mcp::json points_ = mcp::json::array();
};

// Recomputes the routes whose inputs differ from the same group (category and groupId) of `source`, the
// mission table the file was opened from; every route when there is none.
std::int64_t recompute_changed_etas(kestrix::Table& mission_table, const kestrix::Table* source);

// Puts the recompute into the save pipeline (before its first step), once.
void install();

}  // namespace wendral::route_eta
