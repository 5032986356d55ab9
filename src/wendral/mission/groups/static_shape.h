// Static groups in the editor's written shape: the group's heading from its first unit, and per unit the
// canCargo, rate, category and shape name the editor writes for the unit's kind of type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kestrix/value.h"

namespace wendral::static_shape {

// The unit database's category of a type, or none when the unit capability table does not list it.
std::optional<std::string> ed_category(std::string_view type_id);
// A heliport in the editor's sense: category Heliport and no point take-off.
bool is_ed_heliport(std::string_view type_id);
// Whether a static of the type has a warehouse (categories Heliport, GrassAirfield, Warehouse).
bool has_ed_warehouse(std::string_view type_id);
// "vehicle", "plane", "helicopter" or "ship" for a type of those tables, else none.
std::optional<std::string> _kind(std::string_view type_id);
// Whether the mission library describes the type as a static object (cargo, fortification, ground object,
// warehouse); the library carries no static object tables, so it describes none.
bool _has_library_static_class(std::string_view type_id);

// The one route point of a static group at map x, y, as the editor writes it.
kestrix::TableRef route_point(double x, double y);
// Sets the group's heading to its first unit's, when that unit has one.
void group_heading_from_unit(kestrix::Table& group);
// (x, y) turned by `turn` radians about (cx, cy), as a ship turning about its unit there turns a place on its deck
// (x points north and y east, headings clockwise).
std::pair<double, double> turned_about(double x, double y, double cx, double cy, double turn);
// An angle in radians brought into 0 to below 2 pi, as the editor stores a heading.
double below_full_turn(double angle);
// A static unit on a ship's deck given a heading of its own: its offsets' angle becomes its turn from the ship's
// heading, so that it faces the ship's heading plus that angle, as the game stands it. A unit without offsets is
// left alone.
void keep_deck_angle(kestrix::Table& unit, double ship_heading);
// A static standing on a ship's deck turned with the ship unit at (cx, cy) by `turn` radians: the group's place,
// its route point's and its units' places about that unit, and the group's and units' headings by the same turn
// (kept from 0 to below 2 pi), so it keeps its place on the deck. A turn of none or of whole turns changes nothing;
// whether the static turned.
bool turn_on_deck(kestrix::Table& group, double cx, double cy, double turn);
// Gives a static group just built the shape the editor writes. Applying it twice changes nothing more.
void as_the_editor_writes(kestrix::Table& group);

}  // namespace wendral::static_shape
