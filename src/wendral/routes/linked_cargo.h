// What a ship or a FARP pad takes with it when it moves: the flights linked to its units and the statics on its deck.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "wendral/placement/paste.h"
#include "wendral/routes/route_eta.h"

namespace wendral::linked_cargo {

// Moves a table's x and y by (dx, dy).
void shift(kestrix::Table& t, double dx, double dy);
// A group's own position, where the file stores one, goes with its units.
void shift_group(kestrix::Table& group, double dx, double dy);

// A flight tied to a unit of a moved ship or FARP pad: the waypoints that name it, in order (when waypoint 0 is
// one, its aircraft go too).
struct LinkedFlight {
  kestrix::Group group;
  std::vector<std::size_t> waypoints;
};

// A static standing on a unit of a moved ship (on its deck, or on a static there), and how it goes with it: where it
// lands (its own shift, dx and dy), the ship unit's place after the move, and the ship's turn, by which the static
// turns about that place; `ship_unit` is that unit's id.
struct TiedStatic {
  kestrix::Group group;
  double dx, dy;
  double ship_x, ship_y;
  double turn;
  std::int64_t ship_unit = 0;
};

// What a ship or a FARP pad takes with it when its `units` move by (dx, dy), turned to `heading` (radians) when
// given: the flights linked to its units and, for a ship, the statics on its deck and those tied to them, as the
// mission stands (static_ties), found before anything moves.
struct LinkedCargo {
  std::vector<LinkedFlight> flights;
  std::vector<TiedStatic> statics;
};
LinkedCargo _linked_cargo(const kestrix::Mission& mission, std::string_view category,
                          const std::vector<kestrix::Unit>& units, double dx, double dy,
                          std::optional<double> heading);
// _linked_cargo read again from what it found before (`found`, of the same `units`), without a walk of the mission:
// the same flights with the same waypoints, and each of its statics still tied to one of `units` with its place
// read where it now stands. An edit that moves or turns a ship or edits its route ties and unties nothing else, so
// the cargo read again is the cargo found afresh.
LinkedCargo _linked_cargo_again(const LinkedCargo& found, const std::vector<kestrix::Unit>& units, double dx,
                                double dy, std::optional<double> heading);
// The points a carried group would stand on, shifted by (dx, dy): its units and own position (when `units`) and the
// waypoints named by index, each named with the group, for the check that every one has a place on the globe.
void add_landings(std::vector<paste::Landing>& out, const kestrix::Group& g, bool units,
                  const std::vector<std::size_t>& waypoints, double dx, double dy);
// The points the cargo would stand on, for the check that every one has a place on the map's globe.
void _cargo_landings(std::vector<paste::Landing>& out, const LinkedCargo& cargo, double dx, double dy);
// Moves the cargo, each flight's times re-timed into `retimed`; answers the statics' {group_id, name} in order.
mcp::json _carry_linked_cargo(const LinkedCargo& cargo, double dx, double dy, route_eta::Retimed& retimed);
// A static that went with its ship, as the replies name it: {group_id, name}.
mcp::json _static_named(const TiedStatic& t);

}  // namespace wendral::linked_cargo
