// Arrival times of a route as the Mission Editor computes them, and the save-time recompute of changed routes.
#include "wendral/routes/route_eta.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/text/log.h"

namespace wendral::route_eta {
namespace {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// The route categories with timed routes, in walking order.
constexpr std::array<std::string_view, 4> ROUTE_CATEGORIES = {"plane", "helicopter", "ship", "vehicle"};

// A text holding a number (blanks around it allowed), as a number; none otherwise.
std::optional<double> text_number(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string::npos) return std::nullopt;
  std::size_t e = s.find_last_not_of(" \t\n\r\f\v");
  std::string core = s.substr(b, e - b + 1);
  if (core.size() > 1 && core[0] == '0' && (core[1] == 'x' || core[1] == 'X')) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(core.c_str(), &end);
  if (end != core.c_str() + core.size()) return std::nullopt;
  return d;
}

// One waypoint's timing inputs as numbers.
struct Leg {
  Table* wp;
  double x, y, speed, eta;
  bool speed_locked, eta_locked;
};

bool flag(const Table& t, const char* key, bool when_absent) {
  const Value* v = t.find(key);
  if (!v) return when_absent;
  return !kestrix::empty_or_false(v);
}

class Route {
 public:
  std::vector<Leg> legs;
  std::int64_t count = 0;

  double length(std::size_t i) const {
    return std::hypot(legs[i].x - legs[i - 1].x, legs[i].y - legs[i - 1].y);
  }
  double ed_speed(std::size_t i) const {
    return legs[i].speed == 0 ? _ZERO_SPEED_SUBSTITUTE_MS : legs[i].speed;
  }
  double time(std::size_t i) const { return length(i) / ed_speed(i); }

  // A stored time that the computed one equals within rounding (a billionth of it) stays as stored, digit for digit:
  // the editor's file holds its times to fourteen digits.
  void write_eta(std::size_t i, double t) {
    if (legs[i].eta == t || (std::isfinite(t) && std::fabs(legs[i].eta - t) <= 1e-9 * std::max(1.0, std::fabs(t))))
      return;
    legs[i].wp->set("ETA", Value(t));
    legs[i].eta = t;
    ++count;
  }
  void write_speed(std::size_t i, double s) {
    if (legs[i].speed == s) return;
    legs[i].wp->set("speed", Value(s));
    legs[i].speed = s;
    ++count;
  }

  void accumulate(std::size_t lo, std::size_t hi) {
    double t = legs[lo].eta;
    for (std::size_t i = lo + 1; i <= hi; ++i) {
      t += time(i);
      write_eta(i, t);
    }
  }

  void solve_segment(std::size_t lo, std::size_t hi) {
    const double left = legs[lo].eta, right = legs[hi].eta;
    double ete = 0, distance = 0;
    for (std::size_t i = lo + 1; i <= hi; ++i) {
      if (legs[i].speed_locked)
        ete += time(i);
      else
        distance += length(i);
    }
    const double available = (right - left) - ete;
    const double solved = distance / available;
    const double rounded = std::floor(solved + 0.5);
    if (distance <= 0 || available == 0 || !std::isfinite(rounded)) {
      if (distance > 0 && available != 0)
        log::warning("wendral.route_eta", "a derived speed between waypoints {} and {} is not finite; the stretch "
                     "is accumulated from its stored speeds", lo, hi);
      if (hi > lo + 1) accumulate(lo, hi - 1);
      return;
    }
    double t = left;
    for (std::size_t i = lo + 1; i < hi; ++i) {
      if (legs[i].speed_locked) {
        t += time(i);
      } else {
        t += length(i) / solved;
        write_speed(i, rounded);
      }
      write_eta(i, t);
    }
    if (!legs[hi].speed_locked) write_speed(hi, rounded);
  }
};

}  // namespace

std::optional<double> read_number(const Value* v) {
  if (!v || kestrix::empty_or_false(v)) return 0.0;
  std::optional<double> d;
  if (v->is_boolean()) d = 1.0;
  else if (auto i = v->if_integer()) d = static_cast<double>(*i);
  else if (auto r = v->if_real()) d = *r;
  else if (auto s = v->if_text()) d = text_number(*s);
  if (d && !std::isfinite(*d)) return std::nullopt;
  return d;
}

namespace {

// The table the waypoint's x and y are read from: its `position` when that is a table, else itself.
const Table& xy_holder(const Table& wp) {
  const Value* p = wp.find("position");
  if (p && p->is_table()) return *p->table();
  return wp;
}

}  // namespace

std::pair<double, double> _xy(const Table& wp) {
  const Table& h = xy_holder(wp);
  return {read_number(h.find("x")).value_or(0.0), read_number(h.find("y")).value_or(0.0)};
}

std::optional<std::pair<double, double>> _position(const Table& wp) {
  const Table& h = xy_holder(wp);
  auto coordinate = [&](const char* key) -> std::optional<double> {
    const Value* v = h.find(key);
    if (!v) return std::nullopt;
    std::optional<double> d;
    if (auto i = v->if_integer()) d = static_cast<double>(*i);
    else if (auto r = v->if_real()) d = *r;
    else if (auto t = v->if_text()) d = text_number(*t);
    if (d && !std::isfinite(*d)) return std::nullopt;
    return d;
  };
  auto x = coordinate("x"), y = coordinate("y");
  if (!x || !y) return std::nullopt;
  return std::make_pair(*x, *y);
}

std::optional<std::pair<double, double>> where_at(const Table& group, double seconds) {
  const TableRef timed = group.clone();
  recompute_group_etas(*timed);
  std::optional<std::pair<double, double>> before;
  double before_s = 0;
  for (const TableRef& wp : route_points::of(*timed)) {
    const auto at = _position(*wp);
    const auto eta = read_number(wp->find("ETA"));
    if (!at || !eta) return std::nullopt;
    if (seconds <= *eta) {
      if (!before || *eta <= before_s) return at;
      const double f = std::max(0.0, (seconds - before_s) / (*eta - before_s));
      return std::make_pair(before->first + f * (at->first - before->first),
                            before->second + f * (at->second - before->second));
    }
    before = at;
    before_s = *eta;
  }
  return before;
}

namespace {

// recompute_group_etas over the group's points, read; `etas`, when given, receives each point's time after it (left
// empty where the route is left as stored).
std::int64_t recompute_points(Table& group, const std::vector<TableRef>& points, std::vector<double>* etas = nullptr) {
  if (points.empty() || !points[0]->contains("ETA")) return 0;
  std::optional<double> origin = read_number(group.find("start_time"));
  Route r;
  const auto name = kestrix::shown_name(group);
  auto skip = [&](std::size_t i, const char* field) {
    log::warning("wendral.route_eta", "group {}: waypoint {} holds a {} that is not a finite number; its route's "
                 "arrival times are left as stored", name ? *name : std::string("?"), i, field);
    return std::int64_t{0};
  };
  if (!origin) return skip(0, "start_time");
  for (std::size_t i = 0; i < points.size(); ++i) {
    Table& wp = *points[i];
    const Table& h = xy_holder(wp);
    auto x = read_number(h.find("x")), y = read_number(h.find("y"));
    auto speed = read_number(wp.find("speed")), eta = read_number(wp.find("ETA"));
    if (!x || !y) return skip(i, "position");
    if (!speed) return skip(i, "speed");
    if (!eta) return skip(i, "ETA");
    r.legs.push_back({&wp, *x, *y, *speed, *eta, flag(wp, "speed_locked", true), flag(wp, "ETA_locked", false)});
  }
  r.write_eta(0, *origin);
  std::vector<std::size_t> anchors = {0};
  for (std::size_t i = 1; i < r.legs.size(); ++i)
    if (r.legs[i].eta_locked) anchors.push_back(i);
  for (std::size_t k = 0; k + 1 < anchors.size(); ++k) r.solve_segment(anchors[k], anchors[k + 1]);
  r.accumulate(anchors.back(), r.legs.size() - 1);
  if (etas)
    for (const Leg& leg : r.legs) etas->push_back(leg.eta);
  return r.count;
}

}  // namespace

std::int64_t recompute_group_etas(Table& group) { return recompute_points(group, route_points::of(group)); }

void _moving_groups(const Table& mission_table,
                    const std::function<void(std::string_view category, Table& group)>& visit) {
  const Value* sides = mission_table.find("coalition");
  if (!sides || !sides->is_table()) return;
  for (const kestrix::Entry& side : *sides->table()) {
    const Table* s = side.value.table();
    if (!s) continue;
    const Value* countries = s->find("country");
    if (!countries || !countries->is_table()) continue;
    for (const kestrix::Entry& c : *countries->table()) {
      const Table* country = c.value.table();
      if (!country) continue;
      for (std::string_view cat : ROUTE_CATEGORIES) {
        const Value* holder = country->find(cat);
        if (!holder || !holder->is_table()) continue;
        const Value* groups = holder->table()->find("group");
        if (!groups || !groups->is_table()) continue;
        for (const kestrix::Entry& g : *groups->table())
          if (Table* group = g.value.table()) visit(cat, *group);
      }
    }
  }
}

std::int64_t recompute_mission_etas(Table& mission_table) {
  std::int64_t total = 0;
  _moving_groups(mission_table, [&](std::string_view, Table& group) { total += recompute_group_etas(group); });
  return total;
}

namespace {

Input num(const Value* v) {
  Input in;
  if (!v || kestrix::empty_or_false(v)) return in;
  if (v->is_boolean()) in.d = 1.0;
  else if (auto i = v->if_integer()) in.d = static_cast<double>(*i);
  else if (auto r = v->if_real()) in.d = *r;
  else if (auto t = v->if_text(); t && text_number(*t)) in.d = *text_number(*t);
  else {
    in.numeric = false;
    in.raw = *v;
  }
  return in;
}

// The file's groups of one category by groupId; a later group of the same id replaces an earlier one.
std::unordered_map<std::int64_t, const Table*> file_groups(const Table& source, std::string_view cat) {
  std::unordered_map<std::int64_t, const Table*> out;
  const Value* sides = source.find("coalition");
  if (!sides || !sides->is_table()) return out;
  for (const kestrix::Entry& side : *sides->table()) {
    const Table* s = side.value.table();
    const Value* countries = s ? s->find("country") : nullptr;
    if (!countries || !countries->is_table()) continue;
    for (const kestrix::Entry& c : *countries->table()) {
      const Table* country = c.value.table();
      const Value* holder = country ? country->find(cat) : nullptr;
      const Value* groups = holder && holder->is_table() ? holder->table()->find("group") : nullptr;
      if (!groups || !groups->is_table()) continue;
      for (const kestrix::Entry& g : *groups->table()) {
        const Table* group = g.value.table();
        if (!group) continue;
        if (auto id = kestrix::whole_number(group->find("groupId"))) out[*id] = group;
      }
    }
  }
  return out;
}

}  // namespace

namespace {

// One waypoint's timing inputs, as route_inputs reads them (`first`: waypoint 0).
WaypointInputs point_inputs(const Table& wp, bool first, bool unlocked_times, const Value* eta) {
  const Table& h = xy_holder(wp);
  const bool locked = !first && flag(wp, "ETA_locked", false);
  return {num(h.find("x")), num(h.find("y")), num(wp.find("speed")), flag(wp, "speed_locked", true),
          locked, unlocked_times || locked ? num(eta) : Input{}};
}

// The point of the route before an edit each point of the route after it stands for, found for the points in
// order: a point the edit kept stands for itself (wherever it now stands); with `by_index`, a point that was not there
// before stands for the point that stood at its index, unless that point is elsewhere now. The points are walked
// beside the route before, a point removed or added stepped over; anything else is looked up (a route may hold
// 100,000 points).
class PlacesBefore {
 public:
  PlacesBefore(const TimesBefore& before, const std::vector<TableRef>& now) : before_(before), now_(now) {}
  std::optional<std::size_t> held_by(std::size_t i) {
    const auto& times = before_.times;
    const Table* p = now_[i].get();
    if (!looked_up_) {
      if (next_ < times.size() && times[next_].first == p) return next_++;
      if (next_ + 1 < times.size() && times[next_ + 1].first == p) {
        next_ += 2;
        return next_ - 1;
      }
      // A point added before the one that stood at this index: it stands for none.
      if (next_ == i && i + 1 < now_.size() && next_ < times.size() && now_[i + 1].get() == times[next_].first)
        return std::nullopt;
      look_up();
    }
    if (const auto it = was_at_.find(p); it != was_at_.end()) return it->second;
    if (!before_.by_index || i >= times.size()) return std::nullopt;
    if (now_held_.count(times[i].first)) return std::nullopt;
    return i;
  }

 private:
  void look_up() {
    looked_up_ = true;
    for (std::size_t k = 0; k < before_.times.size(); ++k) was_at_.try_emplace(before_.times[k].first, k);
    for (const TableRef& t : now_) now_held_.insert(t.get());
  }
  const TimesBefore& before_;
  const std::vector<TableRef>& now_;
  std::size_t next_ = 0;
  bool looked_up_ = false;
  std::unordered_map<const Table*, std::size_t> was_at_;
  std::unordered_set<const Table*> now_held_;
};

// Whether two points hold the same entries in the same order, their nested tables aside but for their position:
// then nothing that times them differs (read in one sweep of each, where point_inputs looks each input up).
bool same_entries(const Table& a, const Table& b) {
  if (a.size() != b.size()) return false;
  for (auto ea = a.begin(), eb = b.begin(); ea != a.end(); ++ea, ++eb) {
    if (!(ea->key == eb->key)) return false;
    const bool nested = ea->value.is_table() && eb->value.is_table();
    if (nested ? ea->key == kestrix::Key("position") && !(ea->value == eb->value) : !(ea->value == eb->value))
      return false;
  }
  return true;
}

// What point `i` of the route before held: its inputs, and its time (none for no time).
WaypointInputs inputs_before(const TimesBefore& before, std::size_t i) {
  if (before.as_was.empty()) return before.inputs.points[i];
  const Table& wp = *before.as_was[i];
  return point_inputs(wp, i == 0, false, wp.find("ETA"));
}
const Value* time_before(const TimesBefore& before, std::size_t i) {
  const Value* held = before.as_was.empty() ? &before.times[i].second : before.as_was[i]->find("ETA");
  return held && !held->is_nil() ? held : nullptr;
}

}  // namespace

// The held tree and the opened file's table hold a route in the same form, so one reader serves both sides.
RouteInputs route_inputs(const Table& group, bool unlocked_times) {
  RouteInputs in;
  in.start = num(group.find("start_time"));
  for (const TableRef& wp : route_points::of(group))
    in.points.push_back(point_inputs(*wp, in.points.empty(), unlocked_times, wp->find("ETA")));
  return in;
}

TimesBefore times_before(const Table& group) {
  TimesBefore out;
  out.inputs.start = num(group.find("start_time"));
  // One visit of each point reads what times it and its time.
  const std::vector<TableRef> points = route_points::of(group);
  out.inputs.points.reserve(points.size());
  out.times.reserve(points.size());
  for (const TableRef& wp : points) {
    const Value* eta = wp->find("ETA");
    out.inputs.points.push_back(point_inputs(*wp, out.times.empty(), false, eta));
    out.times.emplace_back(wp.get(), eta ? *eta : Value());
  }
  return out;
}

TimesBefore times_before_length_change(const Table& group) {
  TimesBefore out;
  out.inputs_read = false;
  const std::vector<TableRef> points = route_points::of(group);
  out.times.reserve(points.size());
  for (const TableRef& wp : points) {
    const Value* eta = wp->find("ETA");
    out.times.emplace_back(wp.get(), eta ? *eta : Value());
  }
  return out;
}

TimesBefore times_before_copy(const std::vector<TableRef>& points, const Table& copy) {
  TimesBefore out;
  out.inputs.start = num(copy.find("start_time"));
  // The copy holds its points while it is kept: read without a hold of their own, nothing is left to let go after.
  const std::vector<TableRef> as_was = route_points::of(copy);
  out.as_was.reserve(as_was.size());
  for (const TableRef& wp : as_was) out.as_was.push_back(wp.get());
  out.times.reserve(points.size());
  for (const TableRef& wp : points) out.times.emplace_back(wp.get(), Value());
  return out;
}

void Retimed::retime(Table& group, const TimesBefore& before, const std::vector<TableRef>* points_now) {
  const std::vector<TableRef> read = points_now ? std::vector<TableRef>() : route_points::of(group);
  const std::vector<TableRef>& points = points_now ? *points_now : read;
  // Compared point by point, up to the first that differs; a time written aside is noted on the way.
  bool same = before.inputs_read && points.size() == before.times.size() &&
              num(group.find("start_time")) == before.inputs.start;
  bool times_moved = false;
  for (std::size_t i = 0; same && i < points.size(); ++i) {
    const Value* now = points[i]->find("ETA");
    same = (!before.as_was.empty() && same_entries(*points[i], *before.as_was[i])) ||
           point_inputs(*points[i], i == 0, false, now) == inputs_before(before, i);
    const Value* held = time_before(before, i);
    if (!held ? now != nullptr : !now || !(*now == *held)) times_moved = true;
  }
  if (same) {
    for (std::size_t i = 0; times_moved && i < points.size(); ++i) {
      const Value* held = time_before(before, i);
      const Value* now = points[i]->find("ETA");
      if (!held) {
        if (now) points[i]->erase("ETA");
      } else if (!now || !(*now == *held)) {
        points[i]->set("ETA", *held);
      }
    }
    return;
  }
  std::vector<double> etas;
  recompute_points(group, points, &etas);
  const auto group_id = kestrix::whole_number(group.find("groupId"));
  PlacesBefore places(before, points);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::optional<std::size_t> was = places.held_by(i);
    const Value* held = was ? time_before(before, *was) : nullptr;
    if (!held) continue;
    const std::optional<double> old = read_number(held),
                                now = etas.empty() ? read_number(points[i]->find("ETA")) : etas[i];
    if (!old || !now || *old == *now) continue;
    ++count_;
    largest_ = std::max(largest_, std::fabs(*now - *old));
    if (points_.size() < RETIMED_LISTED)
      points_.push_back({{"group_id", group_id ? mcp::json(*group_id) : mcp::json(nullptr)},
                         {"index", i},
                         {"old", *old},
                         {"new", *now}});
  }
}

mcp::json Retimed::reply() const {
  return {{"count", count_}, {"largest_change_s", largest_}, {"points", points_}};
}

std::int64_t recompute_changed_etas(Table& mission_table, const Table* source) {
  if (!source || source->empty()) return recompute_mission_etas(mission_table);
  std::unordered_map<std::string, std::unordered_map<std::int64_t, const Table*>> by_category;
  std::int64_t total = 0;
  _moving_groups(mission_table, [&](std::string_view cat, Table& group) {
    auto it = by_category.find(std::string(cat));
    if (it == by_category.end()) it = by_category.emplace(std::string(cat), file_groups(*source, cat)).first;
    const Table* file_group = nullptr;
    if (auto id = kestrix::whole_number(group.find("groupId"))) {
      auto f = it->second.find(*id);
      if (f != it->second.end()) file_group = f->second;
    }
    if (file_group && route_inputs(*file_group) == route_inputs(group)) return;
    total += recompute_group_etas(group);
  });
  return total;
}

void install() {
  static bool done = [] {
    model_rules::SavePipeline& save = model_rules::save_pipeline();
    auto step = [](model_rules::SaveContext& ctx) {
      recompute_changed_etas(ctx.table, ctx.mission.bookkeeping.source_mission.get());
    };
    if (save.contains(model_rules::TRIGGER_SECTION_STEP))
      save.add_before(model_rules::TRIGGER_SECTION_STEP, "route_etas", step);
    else
      save.add("route_etas", step);
    return true;
  }();
  (void)done;
}

}  // namespace wendral::route_eta
