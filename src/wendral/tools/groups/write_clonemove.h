// clone_group and move_group, callable without the MCP layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/placement/paste.h"
#include "wendral/routes/linked_cargo.h"

namespace wendral::tools::write {

mcp::json clone_group(Session& session, const mcp::json& params);
mcp::json move_group(Session& session, const mcp::json& params);

// A group carried with a moved one, with its category.
struct CarriedGroup {
  std::string category;
  kestrix::Group group;
};

// The working set of a FARP pad: every vehicle and static group of the pad's side standing wholly within the
// service radius of the pad's centre (cx, cy), in the order they are carried. Empty for any other group.
std::vector<CarriedGroup> _farp_working_set(kestrix::Mission& mission, const kestrix::Group& group,
                                            std::string_view category, double cx, double cy);
// Moves a FARP pad's working set by (dx, dy); answers their {group_id, name} in that order.
mcp::json _carry_farp_working_set(const std::vector<CarriedGroup>& working_set, double dx, double dy,
                                  route_eta::Retimed& retimed);

}  // namespace wendral::tools::write
