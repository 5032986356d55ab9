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

namespace wendral::tools::write {

mcp::json clone_group(Session& session, const mcp::json& params);
mcp::json move_group(Session& session, const mcp::json& params);

// The ship unit a static stands on: the linkUnit of its one point, when it has one.
std::optional<std::int64_t> ship_of(const kestrix::Table& static_group);

// A flight tied to a unit of a moved ship or FARP pad: the waypoints that name it, in order (when waypoint 0 is
// one, its aircraft go too).
struct LinkedFlight {
  kestrix::Group group;
  std::vector<std::size_t> waypoints;
};

// A static standing on a unit of a moved ship, and how it goes with it: where it lands (its own shift, dx and dy),
// the ship unit's place after the move, and the ship's turn, by which the static turns about that place.
struct TiedStatic {
  kestrix::Group group;
  double dx, dy;
  double ship_x, ship_y;
  double turn;
};

// What a ship or a FARP pad takes with it when its `units` move by (dx, dy), turned to `heading` (radians) when
// given: the flights linked to its units and, for a ship, the statics on its deck, found before anything moves.
struct LinkedCargo {
  std::vector<LinkedFlight> flights;
  std::vector<TiedStatic> statics;
};
LinkedCargo _linked_cargo(const kestrix::Mission& mission, std::string_view category,
                          const std::vector<kestrix::Unit>& units, double dx, double dy,
                          std::optional<double> heading);
// The points the cargo would stand on, for the check that every one has a place on the map's globe.
void _cargo_landings(std::vector<paste::Landing>& out, const LinkedCargo& cargo, double dx, double dy);
// Moves the cargo; answers the statics' {group_id, name} in order.
mcp::json _carry_linked_cargo(const LinkedCargo& cargo, double dx, double dy);
// Where the group's tree-clearing zone would stand shifted with it by (dx, dy), when it has one.
void _zone_landing(std::vector<paste::Landing>& out, const kestrix::Mission& mission, const kestrix::Group& group,
                   double dx, double dy);
// A static that went with its ship, as the replies name it: {group_id, name}.
mcp::json _static_named(const TiedStatic& t);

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
mcp::json _carry_farp_working_set(const std::vector<CarriedGroup>& working_set, double dx, double dy);

}  // namespace wendral::tools::write
