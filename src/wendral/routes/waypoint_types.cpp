// A flight's waypoint types and their actions.
#include "wendral/routes/waypoint_types.h"

namespace wendral::waypoint_types {

bool is_anchor_action(std::string_view a) { return is_takeoff_action(a) || is_landing_action(a); }

}  // namespace wendral::waypoint_types
