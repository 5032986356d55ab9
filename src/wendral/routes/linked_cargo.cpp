// What a ship or a FARP pad takes with it when it moves: the flights linked to its units and the statics on its deck.
#include "wendral/routes/linked_cargo.h"

#include <algorithm>
#include <map>
#include <set>

#include "kestrix/table_text.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/static_shape.h"
#include "wendral/mission/groups/static_ties.h"
#include "wendral/routes/route_eta.h"
#include "wendral/text/pyfmt.h"

namespace wendral::linked_cargo {

using mcp::json;
using kestrix::Table;
using kestrix::Value;
using naming::GroupRecord;

namespace {

std::optional<double> number_at(const Table& t, std::string_view key) { return kestrix::as_number(t.find(key)); }

std::vector<LinkedFlight> linked_flights(const kestrix::Mission& m, const std::set<std::int64_t>& anchors) {
  std::vector<LinkedFlight> out;
  if (anchors.empty()) return out;
  const flight_start::UnitIndexScope indexed(m);
  for (const GroupRecord& r : naming::all_groups(m)) {
    if (r.category != "plane" && r.category != "helicopter") continue;
    LinkedFlight flight{r.group, {}};
    const std::vector<Value> fp = route_points::kept_at_their_waypoint_numbers(*r.group.node());
    for (std::size_t i = 0; i < fp.size(); ++i) {
      const Table* wp = fp[i].table();
      if (!wp) continue;
      // Waypoint 0 goes with the ship or FARP only when the flight starts on it, as the start reader reads it (a
      // turning point linked to a ship starts in the air where it is).
      if (i == 0) {
        // The holder is a unit one of its links names: a start naming no anchor is not read.
        const std::vector<std::int64_t> ids = flight_start::holder_ids(*wp);
        if (std::none_of(ids.begin(), ids.end(), [&](std::int64_t id) { return anchors.count(id) > 0; })) continue;
        const std::optional<flight_start::Holder> holder = flight_start::read(m, *wp).holder;
        if (holder && anchors.count(holder->unit_id)) flight.waypoints.push_back(i);
        continue;
      }
      const std::vector<std::int64_t> ids = flight_start::holder_ids(*wp);
      if (std::any_of(ids.begin(), ids.end(), [&](std::int64_t id) { return anchors.count(id) > 0; }))
        flight.waypoints.push_back(i);
    }
    if (!flight.waypoints.empty()) out.push_back(flight);
  }
  return out;
}

// A static carried by the ship's unit `carrier`: it keeps its place on the deck, turned by the ship's turn (from
// that unit's heading to `heading` when given) about the ship unit, which itself moves by (dx, dy). None where
// `carrier` is no unit of `ship_units`.
std::optional<TiedStatic> tied_to(const kestrix::Group& g, std::int64_t carrier,
                                  const std::vector<kestrix::Unit>& ship_units, double dx, double dy,
                                  std::optional<double> heading) {
  const std::vector<kestrix::Unit> units = g.units();
  if (units.empty()) return std::nullopt;
  for (const kestrix::Unit& ship : ship_units) {
    if (ship.id() != carrier) continue;
    const Table& s = *ship.node();
    const double was = number_at(s, "heading").value_or(0.0);
    const double turn = heading && s.contains("heading") ? *heading - was : 0.0;
    const double sx = number_at(s, "x").value_or(0.0) + dx, sy = number_at(s, "y").value_or(0.0) + dy;
    const double px = number_at(*units.front().node(), "x").value_or(0.0);
    const double py = number_at(*units.front().node(), "y").value_or(0.0);
    // Its place beside the moved ship unit, turned as the ship turns.
    const auto [x, y] = static_shape::turned_about(px + dx, py + dy, sx, sy, turn);
    return TiedStatic{g, x - px, y - py, sx, sy, turn, carrier};
  }
  return std::nullopt;
}

// The statics the ship's units carry as the mission stands, on their decks or tied to a static there, in the
// mission's order.
std::vector<TiedStatic> tied_statics(const kestrix::Mission& m, const std::vector<kestrix::Unit>& ship_units, double dx,
                                     double dy, std::optional<double> heading) {
  std::map<const Table*, std::int64_t> carrier_of;
  for (const static_ties::Tie& t : static_ties::ties(*m.mission))
    if (t.carrier) carrier_of.emplace(t.group.get(), *t.carrier);
  std::vector<TiedStatic> out;
  if (carrier_of.empty()) return out;
  for (const GroupRecord& r : naming::all_groups(m)) {
    if (r.category != "static") continue;
    const auto carrier = carrier_of.find(r.group.node().get());
    if (carrier == carrier_of.end()) continue;
    if (std::optional<TiedStatic> tied = tied_to(r.group, carrier->second, ship_units, dx, dy, heading))
      out.push_back(*tied);
  }
  return out;
}

}  // namespace

void shift(Table& t, double dx, double dy) {
  t.set("x", Value(number_at(t, "x").value_or(0.0) + dx));
  t.set("y", Value(number_at(t, "y").value_or(0.0) + dy));
}

void shift_group(Table& group, double dx, double dy) {
  if (group.contains("x") && group.contains("y")) shift(group, dx, dy);
}

// The points a carried group would stand on, shifted by (dx, dy): its units, its own position and the waypoints
// named by index, each named with the group.
void add_landings(std::vector<paste::Landing>& out, const kestrix::Group& g, bool units,
                  const std::vector<std::size_t>& waypoints, double dx, double dy) {
  const std::string of = " of " + pyfmt::repr(g.name().value_or("")) + ", which goes with it,";
  if (units) {
    for (const kestrix::Unit& u : g.units())
      out.push_back(paste::shifted(*u.node(), "the unit " + pyfmt::repr(u.name().value_or("")) + of, dx, dy));
    if (g.node()->contains("x") && g.node()->contains("y"))
      out.push_back(paste::shifted(*g.node(), "the own position" + of, dx, dy));
  }
  const std::vector<Value> points = route_points::kept_at_their_waypoint_numbers(*g.node());
  for (std::size_t i : waypoints)
    if (i < points.size() && points[i].table())
      out.push_back(paste::shifted(*points[i].table(), "waypoint " + std::to_string(i) + of, dx, dy));
}

LinkedCargo _linked_cargo(const kestrix::Mission& m, std::string_view category,
                          const std::vector<kestrix::Unit>& units, double dx, double dy,
                          std::optional<double> heading) {
  LinkedCargo out;
  if (category != "ship" && category != "static") return out;
  std::set<std::int64_t> anchors;
  for (const kestrix::Unit& u : units)
    if (auto id = u.id()) anchors.insert(*id);
  out.flights = linked_flights(m, anchors);
  if (category == "ship") out.statics = tied_statics(m, units, dx, dy, heading);
  return out;
}

LinkedCargo _linked_cargo_again(const LinkedCargo& found, const std::vector<kestrix::Unit>& units, double dx,
                                double dy, std::optional<double> heading) {
  LinkedCargo out{found.flights, {}};
  for (const TiedStatic& t : found.statics)
    if (std::optional<TiedStatic> tied = tied_to(t.group, t.ship_unit, units, dx, dy, heading))
      out.statics.push_back(*tied);
  return out;
}

void _cargo_landings(std::vector<paste::Landing>& out, const LinkedCargo& cargo, double dx, double dy) {
  for (const LinkedFlight& f : cargo.flights) add_landings(out, f.group, f.waypoints.front() == 0, f.waypoints, dx, dy);
  for (const TiedStatic& t : cargo.statics) add_landings(out, t.group, true, {0}, t.dx, t.dy);
}

json _carry_linked_cargo(const LinkedCargo& cargo, double dx, double dy, route_eta::Retimed& retimed) {
  for (const LinkedFlight& f : cargo.flights) {
    const route_eta::TimesBefore times = route_eta::times_before(*f.group.node());
    const std::vector<Value> fp = route_points::kept_at_their_waypoint_numbers(*f.group.node());
    for (std::size_t i : f.waypoints) shift(*fp[i].table(), dx, dy);
    if (f.waypoints.front() == 0) {
      for (const kestrix::Unit& u : f.group.units()) shift(*u.node(), dx, dy);
      shift_group(*f.group.node(), dx, dy);
    }
    retimed.retime(*f.group.node(), times);
  }
  // A static on the deck goes with its ship and stays tied to it: the game stands it at its offsets there.
  json statics_moved = json::array();
  for (const TiedStatic& t : cargo.statics) {
    for (const kestrix::Unit& u : t.group.units()) shift(*u.node(), dx, dy);
    shift_group(*t.group.node(), dx, dy);
    for (const Value& point : route_points::kept_at_their_waypoint_numbers(*t.group.node()))
      if (Table* pt = point.table()) shift(*pt, dx, dy);
    if (t.turn != 0) static_shape::turn_on_deck(*t.group.node(), t.ship_x, t.ship_y, t.turn);
    statics_moved.push_back(_static_named(t));
  }
  return statics_moved;
}

json _static_named(const TiedStatic& t) {
  return {{"group_id", t.group.id().value_or(0)}, {"name", t.group.name().value_or("")}};
}

}  // namespace wendral::linked_cargo
