// What set_route's replacement does to the actions the old route held.
#include "wendral/tools/routes/action_changes.h"

#include "kestrix/table_text.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/routes/route.h"

namespace wendral::tools::route {

using json = nlohmann::ordered_json;
using kestrix::TableRef;

// The first entry of _TYPE_TO_ACTION with the asked action settles the answer: once it matches,
// each path returns, so a later type with the same action is not tried.
std::optional<std::string> type_keeping(std::string_view action, std::string_view category, bool train,
                                        std::int64_t index) {
  // Trains and On Railroads go only with each other. A train with another action, or On Railroads
  // on a group that is no train, is answered here and does not reach the table.
  if (train || action == "On Railroads")
    return train && action == "On Railroads" ? std::optional<std::string>("On Railroads") : std::nullopt;
  for (const auto& [type, a] : _TYPE_TO_ACTION) {
    if (a != action) continue;
    // A vehicle's turning point repeats the road or formation choice of the waypoint before it.
    if (category == "vehicle" && type == "Turning Point") return std::nullopt;
    // refuse_type_for_group answers by throwing, so a RouteRefusal is read here as no type; other
    // exceptions pass through to the caller.
    try {
      refuse_type_for_group(type, category, index, false);
    } catch (const RouteRefusal&) {
      return std::nullopt;
    }
    return std::string(type);
  }
  return std::nullopt;
}

json actions_changed(const std::vector<TableRef>& old, const std::vector<TableRef>& built, std::string_view category,
                     bool train) {
  json waypoints = json::array();
  std::string said;
  // Only indexes that both routes have are compared: an old route of 5 points and a new one of 3
  // give indexes 0 to 2.
  for (std::size_t i = 0; i < old.size() && i < built.size(); ++i) {
    const auto held = kestrix::text_field(*old[i], "action");
    const std::string written = kestrix::text_field(*built[i], "action").value_or("");
    // A point that held no action has nothing to lose and is skipped, while a new point without
    // one counts as having an empty action.
    if (!held || *held == written) continue;
    const auto keeping = type_keeping(*held, category, train, static_cast<std::int64_t>(i));
    json e = json::object();
    e["waypoint_index"] = i;
    e["action_held"] = *held;
    e["action_written"] = written;
    e["type_keeping"] = keeping ? json(*keeping) : json(nullptr);
    waypoints.push_back(std::move(e));
    said += (said.empty() ? "" : "; ") + ("waypoint " + std::to_string(i) + " held " + pyfmt::repr(*held) +
                                          " and is now " + pyfmt::repr(written) + " (" +
                                          (keeping ? "type " + pyfmt::repr(*keeping) + " keeps it"
                                                   : "no type of set_route keeps " + pyfmt::repr(*held) +
                                                         ", so it is lost") +
                                          ")");
  }
  if (waypoints.empty()) return nullptr;
  // Counted before the move below, after which waypoints can no longer be asked for its size.
  const std::size_t n = waypoints.size();
  json out = json::object();
  out["code"] = "actions_changed";
  out["waypoints"] = std::move(waypoints);
  out["message"] = "set_route wrote " + std::to_string(n) + (n == 1 ? " waypoint" : " waypoints") +
                   " with another action than the old route held at " + (n == 1 ? "its" : "their") + " index: " +
                   said +
                   ". get_route shows a waypoint's stored type ('Turning Point' for a fly-over, road or formation "
                   "point) and its choice under action; set_route builds each point from its type, so give that "
                   "choice as the type where one keeps it.";
  return out;
}

}  // namespace wendral::tools::route
