// What an edit of a ship did to what it carries, as the save writes it.
#include "wendral/routes/deck_moves.h"

#include <cmath>

#include "kestrix/table_text.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/mission/groups/static_shape.h"
#include "wendral/text/pyfmt.h"
#include "wendral/routes/linked_cargo.h"

namespace wendral::linked_cargo {

using mcp::json;
using kestrix::Table;
using kestrix::Value;

namespace {

// An entry that gives no number counts as 0, so a part without a heading is compared as if it
// faced 0.
double number(const Table& t, const char* key) { return kestrix::as_number(t.find(key)).value_or(0.0); }

// An entry that is no table stays in the list as null, so the points after it keep their positions
// and deck_places can index the list by waypoint number.
std::vector<const Table*> points_of(const kestrix::Group& g) {
  std::vector<const Table*> out;
  const Value* route = g.node()->find("route");
  for (const Value& p : kestrix::_lua_list(route && route->table() ? route->table()->find("points") : nullptr))
    out.push_back(p.table());
  return out;
}

json named(const kestrix::Group& g) { return {{"group_id", g.id().value_or(0)}, {"name", g.name().value_or("")}}; }

// The tolerance is absolute, one millionth of whatever unit is compared, and lists of different
// length always differ.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i] - b[i]) > 1e-6) return false;
  return true;
}

}  // namespace

DeckPlaces deck_places(const kestrix::Mission& mission, const kestrix::Group& ship, std::string_view category,
                       const LinkedCargo* found) {
  DeckPlaces out;
  const std::vector<kestrix::Unit> units = ship.units();
  const std::optional<double> saved = editor_defaults::saved_route_heading(mission, *ship.node(), category);
  // Without a heading from the save, the first unit's stored one stands; a group with no units
  // keeps 0.
  if (!units.empty()) out.heading = saved.value_or(number(*units.front().node(), "heading"));
  // Read with no shift and no heading, so each static's ship_x and ship_y are its unit's present
  // place; the save's turn is applied below.
  out.carried = found ? _linked_cargo_again(*found, units, 0, 0, std::nullopt)
                      : _linked_cargo(mission, category, units, 0, 0, std::nullopt);
  const LinkedCargo& cargo = out.carried;
  for (const TiedStatic& t : cargo.statics) {
    const std::vector<kestrix::Unit> parts = t.group.units();
    if (parts.empty()) continue;
    const Table& part = *parts.front().node();
    double turn = 0;
    // The turn is that of the static's own ship unit, not the group's first: a saved heading of
    // 1.5 over a unit stored at 1.0 turns its statics by 0.5.
    for (const kestrix::Unit& u : units)
      if (u.id() == t.ship_unit && saved) turn = *saved - number(*u.node(), "heading");
    const auto [x, y] = static_shape::turned_about(number(part, "x"), number(part, "y"), t.ship_x, t.ship_y, turn);
    out.statics.push_back({t.group, {x, y, static_shape::below_full_turn(number(part, "heading") + turn)}});
  }
  for (const LinkedFlight& f : cargo.flights) {
    // One flat list: x and y of each linked waypoint, then of the aircraft, then two numbers for
    // each route point. A point added to the route lengthens it, which alone makes the flight
    // differ.
    std::vector<double> at;
    const std::vector<const Table*> points = points_of(f.group);
    for (std::size_t i : f.waypoints)
      if (i < points.size() && points[i]) at.insert(at.end(), {number(*points[i], "x"), number(*points[i], "y")});
    // A linked flight holds at least one waypoint, in rising order, so the front one tells whether
    // waypoint 0 is linked.
    if (f.waypoints.front() == 0)
      for (const kestrix::Unit& u : f.group.units()) at.insert(at.end(), {number(*u.node(), "x"), number(*u.node(), "y")});
    // Its arrival times, which the move recomputes: each point's, and whether it holds one.
    for (const Table* p : points) {
      const std::optional<double> eta = p ? kestrix::as_number(p->find("ETA")) : std::nullopt;
      // The leading 1 or 0 keeps a stored time of 0 apart from no time at all.
      at.insert(at.end(), {eta ? 1.0 : 0.0, eta.value_or(0.0)});
    }
    out.flights.push_back({f.group, at});
  }
  return out;
}

json moved_on_deck(const DeckPlaces& before, const DeckPlaces& after, bool statics) {
  const auto& was = statics ? before.statics : before.flights;
  json out = json::array();
  for (const DeckPlaces::Placed& now : statics ? after.statics : after.flights) {
    // Groups are matched by their node, not by id or name. One that `before` does not hold counts
    // as moved; one that only `before` holds is not reported.
    bool moved = true;
    for (const DeckPlaces::Placed& then : was)
      if (then.group.node() == now.group.node()) moved = !same(then.at, now.at);
    if (moved) out.push_back(named(now.group));
  }
  return out;
}

std::optional<std::string> turned_at_save(const DeckPlaces& before, const DeckPlaces& after,
                                          const kestrix::Group& ship) {
  // The shortest signed turn: from 6.2 to 0.1 radians gives about 0.18, not -6.1.
  const double turn = std::remainder(after.heading - before.heading, 2 * M_PI);
  if (std::fabs(turn) < 1e-9) return std::nullopt;
  std::vector<std::string> statics;
  for (const json& s : moved_on_deck(before, after, true)) statics.push_back(s["name"].get<std::string>());
  // Wrapped after rounding, so 359.7 degrees reads 0 and -90 reads 270.
  const long long bearing = (std::llround(after.heading * 180.0 / M_PI) % 360 + 360) % 360;
  std::string out = pyfmt::repr(ship.name().value_or("")) + " moves along a route: the save turns its units " +
                    pyfmt::format_f(std::fabs(turn) * 180.0 / M_PI, 2) +
                    " degrees to face its first leg, bearing " + std::to_string(bearing) + " degrees";
  if (!statics.empty())
    out += std::string(", and ") + (statics.size() == 1 ? "the static" : "the statics") + " on its deck (" +
           pyfmt::quoted_list(statics) + ") turn with it";
  return out + ".";
}

std::optional<DeckPlaces> ship_deck(const kestrix::Mission& mission, const kestrix::Group& group,
                                    std::string_view category) {
  if (category != "ship") return std::nullopt;
  return deck_places(mission, group, category);
}

json turn_at_save_warning(const kestrix::Mission& mission, const kestrix::Group& ship,
                          const std::optional<DeckPlaces>& before) {
  if (!before) return nullptr;
  // The ship must already hold the edit here: its deck is read now and compared with the numbers
  // `before` took earlier.
  const std::optional<std::string> said =
      turned_at_save(*before, deck_places(mission, ship, "ship", &before->carried), ship);
  if (!said) return nullptr;
  return {{"code", "turned_at_save"}, {"message", *said}};
}

}  // namespace wendral::linked_cargo
