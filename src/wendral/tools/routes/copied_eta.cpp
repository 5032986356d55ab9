// set_route's arrival times given: those read back, and the route check naming the anchors the others made.
#include "wendral/tools/routes/copied_eta.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "wendral/boundary/tool_kinds.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/route_rules.h"

namespace wendral::tools::route {

namespace {
// Whether the request `spec` (waypoint `i`) gives an ETA equal to the time the old route's waypoint of its index
// holds (`old`): a value read back.
bool eta_read_back(const nlohmann::ordered_json& spec, std::size_t i, const std::vector<kestrix::TableRef>& old) {
  // The tests run in this order because operator[] on a const JSON object needs the key to exist.
  // A null or text ETA counts as not read back, and so does an index past the old route's end.
  if (i == 0 || i >= old.size() || !spec.is_object() || !spec.contains("ETA") || !spec["ETA"].is_number()) return false;
  const std::optional<double> held = route_eta::read_number(old[i]->find("ETA"));
  const double given = spec["ETA"].get<double>();
  // The tolerance is relative above 1 and absolute below it: a held 36000 allows a difference of
  // 3.6e-5, a held 0.5 only 1e-9. A held time that cannot be read as a number never matches.
  return held && std::fabs(given - *held) <= 1e-9 * std::max(1.0, std::fabs(*held));
}
}  // namespace

void drop_etas_read_back(nlohmann::ordered_json& specs, const std::vector<kestrix::TableRef>& old) {
  for (std::size_t i = 1; i < specs.size(); ++i) {
    nlohmann::ordered_json& spec = specs[i];
    if (!eta_read_back(spec, i, old)) continue;
    // An ETA matching a locked waypoint stays in the request, so that waypoint is still given its
    // fixed time.
    if (kestrix::empty_or_false(old[i]->find("ETA_locked"))) spec.erase("ETA");
  }
}

void refuse_etas_out_of_range(const nlohmann::ordered_json& specs, const std::vector<kestrix::TableRef>& old) {
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const nlohmann::ordered_json& spec = specs[i];
    // An ETA that is text is not skipped here, so it reaches the table's check.
    if (!spec.is_object() || !spec.contains("ETA") || spec["ETA"].is_null() || eta_read_back(spec, i, old)) continue;
    (void)tool_kinds::check_arg("waypoints[" + std::to_string(i) + "].ETA", spec["ETA"], tool_kinds::shared("ETA"));
  }
}

void refuse_route_with_copied_eta(const std::vector<kestrix::TableRef>& built, const nlohmann::ordered_json& specs) {
  try {
    route_rules::refuse_if_invalid(route_rules::rule_points(built), "This route", true);
  } catch (const route_rules::RouteRefusal& refused) {
    std::string fixed;
    // Only the presence of an ETA is tested, so drop_etas_read_back has to run on specs first, or
    // times merely read back would be named too. ETAs on waypoints 2 and 4 give "2, 4", whose
    // comma selects the plural below.
    for (std::size_t i = 1; i < specs.size(); ++i)
      if (specs[i].contains("ETA") && !specs[i]["ETA"].is_null())
        fixed += (fixed.empty() ? "" : ", ") + std::to_string(i);
    // With no ETA to name, the first refusal goes on unchanged.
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
