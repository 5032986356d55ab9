// Air starts kept apart: the one rule every tool placing a flight in the air follows.
#include "wendral/placement/air_starts.h"

#include <cmath>
#include <optional>
#include <string>

#include "kestrix/table_text.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::air_starts {

using kestrix::Table;

bool starts_in_the_air(const kestrix::Mission& mission, std::string_view category, const Table& group) {
  const std::optional<flight_start::Start> start = flight_start::of_group(mission, category, group);
  return start && start->in_the_air();
}

Step clear_step(const kestrix::Mission& mission, const std::vector<std::pair<double, double>>& places, double alt,
                double step_m, const Table* self) {
  return Clearance(mission).step(places, alt, step_m, self);
}

Clearance::Clearance(const kestrix::Mission& mission) : mission_(mission), grid_(AIR_CLEARANCE_M) { read(); }

void Clearance::read() {
  aircraft_.clear();
  of_group_.clear();
  grid_ = near_points::Grid(AIR_CLEARANCE_M);
  const flight_start::UnitIndexScope indexed(mission_);
  for (const naming::GroupRecord& g : naming::all_groups(mission_)) {
    if (!starts_in_the_air(mission_, g.category, *g.group.node())) continue;
    for (const kestrix::Unit& u : g.group.units()) {
      const auto x = kestrix::as_number(u.node()->find("x")), y = kestrix::as_number(u.node()->find("y"));
      if (!x || !y) continue;
      of_group_[g.group.node().get()].push_back(aircraft_.size());
      grid_.add(aircraft_.size(), *x, *y);
      aircraft_.push_back({*x, *y, kestrix::as_number(u.node()->find("alt")).value_or(0.0), g.group.name().value_or(""),
                           g.group.node().get()});
    }
  }
}

void Clearance::renew(const kestrix::Group& group, std::string_view category) {
  // The group's aircraft as they stand now, if it starts in the air.
  struct Place {
    double x, y, alt;
  };
  std::vector<Place> now;
  if (starts_in_the_air(mission_, category, *group.node()))
    for (const kestrix::Unit& u : group.units()) {
      const auto x = kestrix::as_number(u.node()->find("x")), y = kestrix::as_number(u.node()->find("y"));
      if (x && y) now.push_back({*x, *y, kestrix::as_number(u.node()->find("alt")).value_or(0.0)});
    }
  const std::string name = group.name().value_or("");
  const auto it = of_group_.find(group.node().get());
  const std::vector<std::size_t> none;
  const std::vector<std::size_t>& slots = it == of_group_.end() ? none : it->second;
  // Another number of aircraft moves the others in the mission's order: read afresh.
  if (slots.size() != now.size()) return read();
  for (std::size_t k = 0; k < slots.size(); ++k) {
    Aircraft& a = aircraft_[slots[k]];
    grid_.remove(slots[k], a.x, a.y);
    a.x = now[k].x;
    a.y = now[k].y;
    a.alt = now[k].alt;
    a.flight = name;
    grid_.add(slots[k], a.x, a.y);
  }
}

Step Clearance::step(const std::vector<std::pair<double, double>>& places, double alt, double step_m,
                     const Table* self) const {
  const auto own = of_group_.find(self);
  const std::size_t others = aircraft_.size() - (own == of_group_.end() ? 0 : own->second.size());
  // The first aircraft in the mission's order standing in the way of the first place that has one.
  auto in_the_way = [&](double dy) -> const Aircraft* {
    for (const auto& place : places) {
      // Named copies: a lambda may not capture a structured binding (clang 14 refuses it).
      const double x = place.first, y = place.second;
      std::optional<std::size_t> first;
      grid_.around(x, y + dy, [&](std::size_t id) {
        const Aircraft& a = aircraft_[id];
        if (a.group == self || (first && *first < id)) return;
        if (std::hypot(a.x - x, a.y - y - dy) < AIR_CLEARANCE_M && std::fabs(a.alt - alt) < AIR_CLEARANCE_ALT_M)
          first = id;
      });
      if (first) return &aircraft_[*first];
    }
    return nullptr;
  };
  Step step;
  // Each step passes at least one aircraft, so the walk ends within as many steps as there are aircraft.
  for (std::size_t i = 0; i <= others; ++i) {
    const Aircraft* a = in_the_way(step.dy);
    if (!a) break;
    step.beside = a->flight;
    step.dy += step_m;
  }
  return step;
}

}  // namespace wendral::air_starts
