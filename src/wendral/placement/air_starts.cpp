// Air starts kept apart: the one rule every tool placing a flight in the air follows.
#include "wendral/placement/air_starts.h"

#include <cmath>
#include <set>
#include <string>

#include "kestrix/table_text.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::air_starts {

using kestrix::Table;

bool starts_in_the_air(const Table& group) {
  static const std::set<std::string> on_the_ground = {"From Parking Area", "From Parking Area Hot", "From Runway",
                                                      "From Ground Area", "From Ground Area Hot"};
  const Table* points = kestrix::child_table(kestrix::child_table(&group, "route"), "points");
  const kestrix::Value* first = points ? points->find(1) : nullptr;
  if (!first || !first->table()) return false;
  return !on_the_ground.count(kestrix::text_field(*first->table(), "action").value_or(""));
}

Step clear_step(const kestrix::Mission& mission, const std::vector<std::pair<double, double>>& places, double alt,
                double step_m, const Table* self) {
  struct Aircraft {
    double x, y, alt;
    std::string flight;
  };
  std::vector<Aircraft> others;
  for (const naming::GroupRecord& g : naming::all_groups(mission)) {
    if ((g.category != "plane" && g.category != "helicopter") || g.group.node().get() == self) continue;
    if (!starts_in_the_air(*g.group.node())) continue;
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
