// set_route's arrival times given: those read back, and the route check naming the anchors the others made.
#include "wendral/tools/routes/copied_eta.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "wendral/routes/route_eta.h"
#include "wendral/routes/route_rules.h"

namespace wendral::tools::route {

void drop_etas_read_back(nlohmann::ordered_json& specs, const std::vector<kestrix::TableRef>& old) {
  for (std::size_t i = 1; i < specs.size() && i < old.size(); ++i) {
    nlohmann::ordered_json& spec = specs[i];
    if (!spec.is_object() || !spec.contains("ETA") || !spec["ETA"].is_number()) continue;
    if (!kestrix::empty_or_false(old[i]->find("ETA_locked"))) continue;
    const std::optional<double> held = route_eta::read_number(old[i]->find("ETA"));
    const double given = spec["ETA"].get<double>();
    if (held && std::fabs(given - *held) <= 1e-9 * std::max(1.0, std::fabs(*held))) spec.erase("ETA");
  }
}

void refuse_route_with_copied_eta(const std::vector<kestrix::TableRef>& built, const nlohmann::ordered_json& specs) {
  try {
    route_rules::refuse_if_invalid(route_rules::rule_points(built), "This route", true);
  } catch (const route_rules::RouteRefusal& refused) {
    std::string fixed;
    for (std::size_t i = 1; i < specs.size(); ++i)
      if (specs[i].contains("ETA") && !specs[i]["ETA"].is_null())
        fixed += (fixed.empty() ? "" : ", ") + std::to_string(i);
    if (fixed.empty()) throw;
    throw route_rules::RouteRefusal(
        std::string(refused.what()) + "\nThe ETA sent made " +
        (fixed.find(',') == std::string::npos ? "waypoint " : "waypoints ") + fixed +
        " time anchors (ETA_locked=true): set_route fixes the time of a waypoint given an ETA, except an ETA equal to "
        "the time the waypoint of its index holds unfixed (an arrival time read back from get_route), which stays "
        "worked out. Give ETA only where the time is to be fixed.");
  }
}

}  // namespace wendral::tools::route
