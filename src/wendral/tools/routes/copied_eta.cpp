// set_route's route check, naming get_route's ETA where the caller copied it.
#include "wendral/tools/routes/copied_eta.h"

#include <string>

#include "wendral/routes/route_rules.h"

namespace wendral::tools::route {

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
        std::string(refused.what()) +
        "\nget_route's ETA is the arrival time worked out for each waypoint; given to set_route, ETA fixes that time, "
        "so every waypoint copied with it is a time anchor (" +
        (fixed.find(',') == std::string::npos ? "waypoint " : "waypoints ") + fixed + "). Leave ETA out of the waypoints copied from get_route, and give it only where the time is to be "
        "fixed.");
  }
}

}  // namespace wendral::tools::route
