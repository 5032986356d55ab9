// Air starts kept apart: the one rule every tool placing a flight in the air follows.
#include "wendral/placement/air_starts.h"

#include <cmath>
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
  struct Aircraft {
    double x, y, alt;
    std::string flight;
  };
  std::vector<Aircraft> others;
  const flight_start::UnitIndexScope indexed(mission);
  for (const naming::GroupRecord& g : naming::all_groups(mission)) {
    if (g.group.node().get() == self || !starts_in_the_air(mission, g.category, *g.group.node())) continue;
    for (const kestrix::Unit& u : g.group.units()) {
      const auto x = kestrix::as_number(u.node()->find("x")), y = kestrix::as_number(u.node()->find("y"));
      if (x && y)
        others.push_back({*x, *y, kestrix::as_number(u.node()->find("alt")).value_or(0.0), g.group.name().value_or("")});
    }
  }
  auto in_the_way = [&](double dy) -> const Aircraft* {
    for (const auto& [x, y] : places)
      for (const Aircraft& a : others)
        if (std::hypot(a.x - x, a.y - y - dy) < AIR_CLEARANCE_M && std::fabs(a.alt - alt) < AIR_CLEARANCE_ALT_M)
          return &a;
    return nullptr;
  };
  Step step;
  // Each step passes at least one aircraft, so the walk ends within as many steps as there are aircraft.
  for (std::size_t i = 0; i <= others.size(); ++i) {
    const Aircraft* a = in_the_way(step.dy);
    if (!a) break;
    step.beside = a->flight;
    step.dy += step_m;
  }
  return step;
}

}  // namespace wendral::air_starts
