// The Mission Editor's rules for fixed arrival times and fixed speeds on a route, one place for the route
// tools (which refuse a request whose result breaks them) and the mission report (which lists the faults).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/value.h"
#include "mcp/json.h"
#include "wendral/text/errors.h"

namespace wendral::route_rules {

inline constexpr const char* LOCK_INVALID = "wp_lock_invalid";
inline constexpr const char* ANCHOR_UNREACHABLE = "wp_anchor_unreachable";

// One waypoint as the rules read it. `speed` and `ETA` are none when the stored value is not a finite
// number (a fault of its own). `timed` is false for a point without an ETA_locked field (a static group's).
struct RulePoint {
  double x = 0, y = 0;
  std::optional<double> speed = 0.0;
  std::optional<double> ETA = 0.0;
  bool ETA_locked = false;
  bool speed_locked = true;
  bool timed = true;
  std::string bad_value;  // the stored text of a value that is not a finite number
};

// A waypoint of the mission tree as the rules read it.
RulePoint rule_point(const kestrix::Table& wp);
std::vector<RulePoint> rule_points(const std::vector<kestrix::TableRef>& points);

struct Fault {
  std::string code;
  std::string message;
};

// The faults of a route, in order: value faults and rule-2 faults in route order, then one per pair of
// consecutive anchors. `label` heads every message.
std::vector<Fault> route_faults(const std::vector<RulePoint>& points, std::string_view label = "this route");

// The refusal of a request whose resulting route breaks a rule.
struct RouteRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// Refuses (RouteRefusal) when the route breaks a rule; the reachability rule only when asked.
void refuse_if_invalid(const std::vector<RulePoint>& points, std::string_view what, bool include_reachability = false);

// Refuses (RouteRefusal), once a group's route has been retimed, a waypoint left with an arrival time or speed
// that is not finite (a speed too small for the length of its leg), naming the waypoint; the caller puts the
// group back.
void refuse_untimed(const kestrix::Table& group);

// The warning of each waypoint of `asked` (the indexes a call gave a speed of 0) whose leg is to be flown or driven
// at that speed: a leg of some length into it, its speed locked (an unlocked one between fixed times is solved). DCS
// times such a leg at route_eta::_ZERO_SPEED_SUBSTITUTE_MS. Each {code, waypoint_index, leg_m, leg_s, message}.
std::vector<mcp::json> zero_speed_legs(const kestrix::Table& group, const std::vector<std::int64_t>& asked);

// The timing fields a pending change overrides on one waypoint (none: keep the waypoint's own).
struct Overrides {
  std::optional<double> speed;
  std::optional<double> ETA;
  std::optional<bool> ETA_locked;
  std::optional<bool> speed_locked;
};

// The route as it would be after one pending change: `insert` placed at `at` (last when none), and the
// overrides applied to the waypoint at `index` of `points` (counted before the insertion). Reads only.
std::vector<RulePoint> _prospective(const std::vector<kestrix::TableRef>& points,
                                    const kestrix::Table* insert = nullptr, std::optional<std::size_t> at = {},
                                    std::optional<std::size_t> index = {}, const Overrides& overrides = {});

}  // namespace wendral::route_rules
