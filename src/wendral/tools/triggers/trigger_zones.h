// The trigger zone tools and what they share: the zone as the tools return it and the scan of every place
// in the mission that names a zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::trigger {

using mcp::json;

// A position of the wire (any of its four forms) in map metres.
coords::XY position_xy_of(kestrix::Mission& m, const json& position);

// The zone as list_zones gives it: id, name, radius, position, hidden, type, shape, color, properties and,
// for a four-point zone, vertices.
json _zone_to_dict(kestrix::Mission& m, const kestrix::Table& zone);

// Every trigger condition and action, goal condition and (unless `name_only`) CargoTransportation task that
// names the zone: by id (a whole number equal to it) or by name (a text equal to its current name), in scan
// order. A trigger entry's `zone` counts only where its predicate declares that field, when the installed
// Mission Editor's definitions can be read.
json _find_zone_references(const kestrix::Mission& m, std::int64_t zone_id, const std::optional<std::string>& zone_name,
                           bool name_only = false);

// Registers list_zones, add_zone, add_polygon_zone, modify_zone and delete_zone, in this order.
void register_zone_tools(mcp::Server& server, SessionManager& sessions);
// Registers clear_scene_objects_in_zone.
void register_scene_clear_tool(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::trigger
