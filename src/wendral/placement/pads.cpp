/*
 * Decides which unit of a group a flight can take off from or land on, and supplies the altitude,
 * speed and position of that waypoint. resolve_pad_unit measures the units with pad_capacity, then
 * either checks the unit the caller named or accepts the group's single capable one. In other
 * cases it throws a PadRefusal that lists units by id and type, so the caller can correct the
 * request. The table it returns is the chosen unit's own node, from which pad_waypoint_values can
 * read x and y. No state is kept between calls.
 */
#include "wendral/placement/pads.h"

#include <stdexcept>
#include <vector>

#include "wendral/gamedata/ed_ship_parking_data.h"
#include "wendral/placement/flight.h"
#include "wendral/text/pyfmt.h"

namespace wendral::pads {

namespace {

std::string type_of(const kestrix::Unit& u) { return flight_common::text_field(*u.node(), "type").value_or(""); }

// A unit without an id is shown as 0, whereas group_label shows a missing group id as "?".
std::string unit_id_text(const kestrix::Unit& u) { return std::to_string(u.id().value_or(0)); }

// "1 (CVN_71), 3 (PERRY)"; with capacities "3 (PERRY, capacity 2)".
std::string listing(const std::vector<kestrix::Unit>& units, bool helicopter, std::optional<std::string_view> category,
                    bool with_capacity) {
  std::string out;
  for (const kestrix::Unit& u : units) {
    out += (out.empty() ? "" : ", ") + unit_id_text(u) + " (" + type_of(u);
    if (with_capacity) out += ", capacity " + std::to_string(pad_capacity(u, helicopter, category));
    out += ")";
  }
  return out;
}

std::string group_label(const kestrix::Group& g) {
  const std::optional<std::int64_t> id = g.id();
  return (id ? std::to_string(*id) : std::string("?")) + " (" + pyfmt::repr(g.name().value_or("?")) + ")";
}

}  // namespace

// A unit found in the deck data is treated as a ship even when no category is given. A static
// counts as one place for helicopters and planes alike if its category field is
// PAD_STATIC_CATEGORY, and as none otherwise.
std::int64_t pad_capacity(const kestrix::Unit& unit, bool helicopter, std::optional<std::string_view> category) {
  const std::string type = type_of(unit);
  const std::optional<ed_ship_parking_data::DeckCapacity> deck = ed_ship_parking_data::deck_capacity(type);
  // An empty category compares unequal to "ship", so the deck data alone decides then. A declared
  // ship without deck data throws a runtime_error and not a PadRefusal, because the caller's
  // argument is not to blame.
  if (category == std::optional<std::string_view>("ship") || deck) {
    if (!deck)
      throw std::runtime_error("wendral cannot look up the ship type " + pyfmt::repr(type) +
                               ", so it cannot tell whether anything can land on it. This is a bug in wendral (or a "
                               "DCS update adding a ship kestrix has not caught up with), not a bad argument.");
    return helicopter ? deck->helicopter_num : deck->plane_num;
  }
  // A missing category field compares unequal to the constant and gives 0.
  return flight_common::text_field(*unit.node(), "category") == PAD_STATIC_CATEGORY ? 1 : 0;
}

kestrix::TableRef resolve_pad_unit(const kestrix::Group& group, bool helicopter, std::optional<std::int64_t> pad_unit_id,
                                   std::optional<std::string_view> category, std::string_view nothing) {
  const std::vector<kestrix::Unit> units = group.units();
  const std::string kind = helicopter ? "helicopter" : "plane";
  const std::string closing = nothing.empty() ? std::string() : " " + std::string(nothing);
  // Collected before the named unit is looked at, because the refusal of a unit without capacity
  // lists the capable ones as alternatives.
  std::vector<kestrix::Unit> capable;
  for (const kestrix::Unit& u : units)
    if (pad_capacity(u, helicopter, category) > 0) capable.push_back(u);
  if (pad_unit_id) {
    for (const kestrix::Unit& u : units) {
      // Both sides are optionals and pad_unit_id holds a value here, so a unit without an id
      // cannot match.
      if (u.id() != pad_unit_id) continue;
      if (pad_capacity(u, helicopter, category) > 0) return u.node();
      throw PadRefusal("Unit " + std::to_string(*pad_unit_id) + " (" + type_of(u) + ") has no " + kind +
                       " capacity, so nothing can land on it. Pad-capable units in this group: " +
                       (capable.empty() ? std::string("none") : listing(capable, helicopter, category, false)) + "." +
                       closing);
    }
    throw PadRefusal("pad_unit_id " + std::to_string(*pad_unit_id) + " is not a unit of group " + group_label(group) +
                     ". Its units are: " + listing(units, helicopter, category, false) + "." + closing);
  }
  // Without a named unit, the choice is made for the caller only when there is nothing to choose
  // between.
  if (capable.size() == 1) return capable.front().node();
  if (capable.empty())
    throw PadRefusal("Group " + group_label(group) + " has no unit a " + kind + " can take off from or land on. It contains: " +
                     (units.empty() ? std::string("no units") : listing(units, helicopter, category, false)) +
                     ". A ship needs a non-zero " + (helicopter ? "helicopter_num" : "plane_num") +
                     "; note that escorts commonly take helicopters but no planes." + closing);
  // Two or more candidates remain here, and their capacities are listed to help the caller pick
  // one.
  throw PadRefusal("Group " + group_label(group) + " has " + std::to_string(capable.size()) + " units a " + kind +
                   " could land on, and picking one for you is how a flight recovers on the wrong deck. Name one with "
                   "pad_unit_id: " +
                   listing(capable, helicopter, category, true) + "." + closing);
}

// A static pad lies at the terrain height, or 0.0 when that is unknown. A ship's deck uses the
// fixed SHIP_PAD_ALT_M and ignores the terrain height passed in. A coordinate missing from the
// unit reads as 0.0.
PadWaypoint pad_waypoint_values(const kestrix::Table& pad_unit, bool is_static, std::optional<double> terrain_height_m) {
  auto coord = [&](const char* key) { return flight_common::number_field(pad_unit, key).value_or(0.0); };
  if (is_static) return {terrain_height_m.value_or(0.0), STATIC_PAD_SPEED_MS, coord("x"), coord("y")};
  return {SHIP_PAD_ALT_M, SHIP_PAD_SPEED_MS, coord("x"), coord("y")};
}

}  // namespace wendral::pads
