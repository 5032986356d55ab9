// clone_group and move_group, callable without the MCP layer.
#pragma once

#include <string_view>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::write {

mcp::json clone_group(Session& session, const mcp::json& params);
mcp::json move_group(Session& session, const mcp::json& params);

// Moves with a FARP pad every vehicle and static group of the pad's side standing wholly within the service radius
// of the pad's old centre (cx, cy); answers their {group_id, name} in the order carried. Empty for any other group.
mcp::json _carry_farp_working_set(kestrix::Mission& mission, const kestrix::Group& group, std::string_view category,
                                  double dx, double dy, double cx, double cy);

}  // namespace wendral::tools::write
