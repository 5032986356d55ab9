// The template of a vehicle's custom formation point, as set_route, add_waypoint and modify_waypoint write it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrix/value.h"

namespace wendral::tools::route {

// The formation_template a waypoint whose action becomes `action` is written with: the template `given`, else the
// one it holds (`held`) when it stays a custom formation, else none (""). A template given for another action
// (`type_shown`, as the caller named it) is refused, and so is a 'Custom' point left with no template; `which`
// names the waypoint ("waypoints[2]", "waypoint 3"). An empty template given is no template.
std::string formation_template_for(std::string_view action, std::string_view type_shown,
                                   const std::optional<std::string>& given, const std::optional<std::string>& held,
                                   const std::string& which);

// A vehicle's turning point that repeats the custom formation of the waypoint `before` it takes that formation's
// template with it; any other point is left as it is.
void repeat_custom_template(kestrix::Table& wp, const kestrix::Table* before);

}  // namespace wendral::tools::route
