// The Mission Editor's rules for fixed arrival times and fixed speeds, and the prospective route they judge.
#include "wendral/routes/route_rules.h"

#include <cmath>

#include <fmt/format.h>

#include "wendral/routes/route_eta.h"
#include "wendral/text/pyfmt.h"

namespace wendral::route_rules {
namespace {

using kestrix::Table;
using kestrix::Value;

// The stored form of a value, for a message.
std::string stored_text(const Value* v) {
  // Text is quoted so that a stored '12x' or an empty '' shows up in the message as text and isn't
  // taken for a number or a gap.
  if (!v) return "nothing";
  if (auto s = v->if_text()) return "'" + *s + "'";
  if (auto r = v->if_real()) return fmt::format("{}", *r);
  if (v->is_table()) return "a table";
  return "a value";
}

// Leg i runs from waypoint i-1 into waypoint i, so i must be at least 1. Points at (0, 0) and (3,
// 4) give a leg of 5 m.
double leg_length(const std::vector<RulePoint>& p, std::size_t i) {
  return std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
}

// The speed of a leg is the one stored on the waypoint it ends at. That speed must be present,
// which route_faults ensures by returning before it gets here when one is not. A speed of 0 is
// replaced by 0.01 m/s, so a leg of 100 m takes 10000 s and the division has no zero divisor.
double leg_time(const std::vector<RulePoint>& p, std::size_t i) {
  const double s = *p[i].speed == 0 ? route_eta::_ZERO_SPEED_SUBSTITUTE_MS : *p[i].speed;
  return leg_length(p, i) / s;
}

}  // namespace

// Turns one stored waypoint into plain values, copied out, so later changes to the result don't
// touch the mission tree.
RulePoint rule_point(const Table& wp) {
  RulePoint p;
  auto [x, y] = route_eta::_xy(wp);
  p.x = x;
  p.y = y;
  p.speed = route_eta::read_number(wp.find("speed"));
  p.ETA = route_eta::read_number(wp.find("ETA"));
  // One value is named per waypoint, and speed comes first: when both are unreadable the message
  // speaks of the speed.
  if (!p.speed) p.bad_value = "speed " + stored_text(wp.find("speed"));
  else if (!p.ETA) p.bad_value = "ETA " + stored_text(wp.find("ETA"));
  const Value* el = wp.find("ETA_locked");
  // Presence alone makes a point timed; a stored ETA_locked=false still counts.
  p.timed = el != nullptr;
  p.ETA_locked = el && !kestrix::empty_or_false(el);
  const Value* sl = wp.find("speed_locked");
  // The two locks default in opposite ways: a missing speed_locked means locked, a missing
  // ETA_locked means not locked.
  p.speed_locked = !sl || !kestrix::empty_or_false(sl);
  return p;
}

// Order and count are kept, so an index into the result is also the waypoint number the messages
// print.
std::vector<RulePoint> rule_points(const std::vector<kestrix::TableRef>& points) {
  std::vector<RulePoint> out;
  for (const auto& wp : points) out.push_back(rule_point(*wp));
  return out;
}

// Checks in stages, each relying on the one before: readable numbers, at least one time anchor,
// then unlocked waypoints, then each pair of neighbouring anchors. The first waypoint alone
// decides whether the route is judged at all; an empty or untimed route has no faults.
std::vector<Fault> route_faults(const std::vector<RulePoint>& p, std::string_view label) {
  std::vector<Fault> faults;
  if (p.empty() || !p[0].timed) return faults;
  // A stored speed or time that is no finite number leaves nothing to compute with: only it is reported.
  for (std::size_t i = 0; i < p.size(); ++i)
    if (!p[i].speed || !p[i].ETA)
      faults.push_back({LOCK_INVALID, fmt::format("{} waypoint {} stores {}, which is not a finite number, so no "
                                                  "arrival time can be computed over it; the route's times stay "
                                                  "as stored until it holds a number.",
                                                  label, i, p[i].bad_value)});
  // The steps below dereference speed and ETA without testing them, so this return has to stay
  // ahead of them.
  if (!faults.empty()) return faults;
  std::vector<std::size_t> anchors;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i].ETA_locked) anchors.push_back(i);
  // Returning here also protects the loop below, which calls front() and back() on the list of
  // anchors.
  if (anchors.empty()) {
    faults.push_back({LOCK_INVALID,
                      fmt::format("{} route has no ETA-locked waypoint. The DCS Mission Editor will reject the save "
                                  "with \"Route has no waypoints with locked time!\". At least one waypoint must "
                                  "have ETA_locked=true.",
                                  label)});
    return faults;
  }
  for (std::size_t wi = 0; wi < p.size(); ++wi) {
    if (p[wi].ETA_locked || p[wi].speed_locked) continue;
    // The first and last anchors are enough to test, since waypoint wi is no anchor itself. With
    // anchors at 0 and 3, an unlocked waypoint 2 passes and an unlocked waypoint 4 is reported.
    const bool bracketed = anchors.front() < wi && anchors.back() > wi;
    if (!bracketed)
      faults.push_back({LOCK_INVALID, fmt::format("{} waypoint {} has both ETA_locked=false and speed_locked=false "
                                                  "and is not bracketed by time-locked waypoints on both sides. The "
                                                  "DCS Mission Editor will reject this mission on save.",
                                                  label, wi)});
  }
  // Written as k + 1 < size because size - 1 would wrap around on an empty list. With a single
  // anchor there is no pair and nothing to solve.
  for (std::size_t k = 0; k + 1 < anchors.size(); ++k) {
    const std::size_t lo = anchors[k], hi = anchors[k + 1];
    double ete = 0, distance = 0;
    // The legs between two anchors are those into lo+1 up to and including hi, so the speed lock
    // of the second anchor counts and that of the first doesn't. Locked legs add up to a time,
    // unlocked ones to a distance whose speed is still open.
    for (std::size_t i = lo + 1; i <= hi; ++i) {
      if (p[i].speed_locked)
        ete += leg_time(p, i);
      else
        distance += leg_length(p, i);
    }
    if (distance <= 0) {
      faults.push_back(
          {LOCK_INVALID,
           fmt::format("{} waypoints {}-{} all have speed_locked=true and sit between two ETA-locked waypoints ({} "
                       "and {}). Two locked times fix the duration and leave the editor nothing to solve for, so "
                       "the DCS Mission Editor rejects the save with \"All waypoints ({}-{}) have locked speed and "
                       "surrounded by waypoints {} and {} with locked time!\". Unlock the speed on at least one "
                       "waypoint between them, or remove one of the time anchors.",
                       label, lo + 1, hi, lo, hi, lo + 1, hi, lo, hi)});
      // Moves on to the next pair, so that one pair doesn't get a reachability fault on top of
      // this one.
      continue;
    }
    const double span = *p[hi].ETA - *p[lo].ETA;
    // What the locked legs leave for the unlocked ones. Anchors at 0 s and 600 s with 400 s of
    // locked legs leave 200 s, which is fine; with 700 s of them, -100 s is left and the pair is
    // reported. Exactly 0 is reported too, with its own closing sentence.
    const double available = span - ete;
    if (available > 0) continue;
    faults.push_back(
        {ANCHOR_UNREACHABLE,
         fmt::format("{} waypoint {} has a locked arrival time the route cannot reach. The waypoints between {} and "
                     "{} whose speed is LOCKED already take {:.1f}s, and the two locked times are only {:.1f}s "
                     "apart, leaving {:.1f}s for {:.0f}m of flying. {} Move the locked time later, "
                     "or unlock the speed on a waypoint that is currently locked.",
                     label, hi, lo, hi, ete, span, available, distance,
                     available < 0 ? "DCS solves it anyway and writes a NEGATIVE speed and an arrival time earlier "
                                     "than the previous waypoint's."
                                   : "No speed covers that distance in no time, so DCS has no speed to write.")});
  }
  return faults;
}

// Gathers every fault that counts into one refusal, each on a line of its own. Without
// include_reachability an unreachable anchor passes silently. The text promises that nothing was
// changed, so call this before writing to the group, for instance on the result of _prospective.
void refuse_if_invalid(const std::vector<RulePoint>& points, std::string_view what, bool include_reachability) {
  std::string text;
  for (const Fault& f : route_faults(points, "The resulting route:"))
    if (include_reachability || f.code == LOCK_INVALID) text += "\n  " + f.message;
  if (text.empty()) return;
  throw RouteRefusal(std::string(what) +
                     " would leave this group with a route the DCS Mission Editor refuses to save. Nothing was "
                     "changed." +
                     text);
}

// Overrides are applied before the insertion, so `index` means the old numbering. With index 2 and
// at 1, the override lands on old waypoint 2, which then stands at 3. The inserted point itself
// gets no overrides.
std::vector<RulePoint> _prospective(const std::vector<kestrix::TableRef>& points, const Table* insert,
                                    std::optional<std::size_t> at, std::optional<std::size_t> index,
                                    const Overrides& o) {
  std::vector<RulePoint> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    RulePoint p = rule_point(*points[i]);
    if (index && *index == i) {
      if (o.speed) p.speed = o.speed;
      if (o.ETA) p.ETA = o.ETA;
      if (o.ETA_locked) p.ETA_locked = *o.ETA_locked;
      if (o.speed_locked) p.speed_locked = *o.speed_locked;
    }
    out.push_back(p);
  }
  if (insert) {
    RulePoint p = rule_point(*insert);
    // A position at or past the end appends instead of running out of range.
    const std::size_t where = at && *at < out.size() ? *at : out.size();
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(where), p);
  }
  return out;
}

std::vector<mcp::json> zero_speed_legs(const kestrix::Table& group, const std::vector<std::int64_t>& asked) {
  const std::vector<kestrix::TableRef> points = route_points::of(group);
  std::vector<mcp::json> out;
  for (std::int64_t i : asked) {
    // Waypoint 0 has no leg into it, and indexes outside the route are passed over without an
    // error.
    if (i < 1 || i >= static_cast<std::int64_t>(points.size())) continue;
    const RulePoint here = rule_point(*points[static_cast<std::size_t>(i)]);
    const RulePoint before = rule_point(*points[static_cast<std::size_t>(i - 1)]);
    const double length = std::hypot(here.x - before.x, here.y - before.y);
    // A speed that reads as no number also compares unequal to 0.0 and is skipped here.
    if (here.speed != 0.0 || !here.speed_locked || length == 0) continue;
    // A leg of 500 m gives 50000 s, shown as 13.9 hours.
    const double seconds = length / route_eta::_ZERO_SPEED_SUBSTITUTE_MS;
    out.push_back({{"code", "speed_zero_on_leg"},
                   {"waypoint_index", i},
                   {"leg_m", pyfmt::round(length, 1)},
                   {"leg_s", pyfmt::round(seconds, 1)},
                   {"message", fmt::format("waypoint {} was given a speed of 0 on its leg of {} m from waypoint {}: "
                                           "DCS times a leg at 0 as one at {} m/s, so the group takes {} s ({} "
                                           "hours) on it. Written as asked; give speed_kmh above 0 for a leg to be "
                                           "flown or driven.",
                                           i, pyfmt::format_g(pyfmt::round(length, 1), 12), i - 1,
                                           pyfmt::repr(route_eta::_ZERO_SPEED_SUBSTITUTE_MS),
                                           pyfmt::format_g(std::round(seconds), 12),
                                           pyfmt::format_g(pyfmt::round(seconds / 3600, 1), 12))}});
  }
  return out;
}

// Stops at the first value it finds, looking at ETA before speed on each waypoint.
void refuse_untimed(const kestrix::Table& group) {
  const std::vector<kestrix::TableRef> points = route_points::of(group);
  for (std::size_t i = 0; i < points.size(); ++i)
    for (const char* key : {"ETA", "speed"}) {
      const kestrix::Value* v = points[i]->find(key);
      const double* d = v ? v->if_real() : nullptr;
      // Just stored reals can be infinite or NaN; integers, texts and missing fields are passed
      // over.
      if (!d || std::isfinite(*d)) continue;
      std::string leg;
      // The leg explains a bad arrival time, so it is added for ETA alone, and not for waypoint 0,
      // which has no point before it. The factor 3.6 turns m/s into km/h: 10 m/s prints as 36.
      if (i > 0 && std::string_view(key) == "ETA") {
        const auto [x0, y0] = route_eta::_xy(*points[i - 1]);
        const auto [x1, y1] = route_eta::_xy(*points[i]);
        leg = fmt::format(" (its leg of {} m at {} km/h)", pyfmt::repr(std::hypot(x1 - x0, y1 - y0)),
                          pyfmt::repr(route_eta::read_number(points[i]->find("speed")).value_or(0.0) * 3.6));
      }
      throw RouteRefusal(fmt::format("This route cannot be timed: waypoint {} would hold {} = {}{}, a number that "
                                     "is not finite, which no mission file can hold. Give it a speed its leg can be "
                                     "flown at. Nothing was changed.",
                                     i, key, pyfmt::repr(*d), leg));
    }
}

}  // namespace wendral::route_rules
