// The Mission Editor's defaults for new objects and its rules at save, in one place: the builders ask here for
// the fuel, keys, mass, ammunition and waypoint properties the editor gives, and the save pipeline runs the
// group and mission-wide steps below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrix/value.h"
#include "wendral/mission/open/model_rules.h"

namespace wendral::editor_defaults {

// The mark a flight builder sets on a flight group table it built (metadata data key, true): the save writes
// the editor's datalink tables on its units from the group's units as they are then.
inline constexpr const char* EDS_DATALINKS = "eds_datalinks";
// The mark a route tool sets on a waypoint table it built or renamed when the caller gave the empty text as
// its name (metadata data key, true): the save then keeps the empty `name` key.
inline constexpr const char* NAME_KEY = "name_key";
// The mark a route tool sets on a waypoint table it built where the file's waypoint stood, whose `properties` table
// it kept (metadata data key, true): the save writes that table as it stands.
inline constexpr const char* FILE_PROPERTIES = "file_properties";

// The fuel the editor gives a new aircraft of the type, kg: its table's maximum times its ratio (a whole result
// as an integer), else the type's positive maximum, else nothing.
std::optional<kestrix::Value> editor_fuel(std::string_view type_id, const kestrix::Value& fuel_max = kestrix::Value());

// The editor's default mass of a cargo static type, kg, or nothing for a type it does not list.
std::optional<std::int64_t> cargo_mass(std::string_view type_id);
// The model's mass of a cargo static the editor lists no mass for.
inline constexpr std::int64_t CARGO_MASS_UNLISTED = 1000;
// The mass of a new cargo static of the type, kg: the editor's, else CARGO_MASS_UNLISTED.
std::int64_t new_cargo_mass(std::string_view type_id);

// A new copy of the editor's default `ammo` tree of a vehicle type (whole-number keys), or null.
kestrix::TableRef default_ammo(std::string_view vehicle_type);

// The `properties` table the editor gives a new waypoint of an aircraft type, a new copy, or null.
kestrix::TableRef editor_waypoint_properties(std::string_view aircraft_type);
// The `properties` table the save gives a new waypoint of the flight group (its lead's type's), a new copy, or null.
kestrix::TableRef new_waypoint_properties(const kestrix::Table& group);

// Save steps, each on the copy of the mission table being written.
// A flight a tool built takes dynSpawnTemplate false, and DTC {} and uncontrollable false when one of its
// aircraft is flown by a person; a flight read from a file keeps what it stored.
void flight_group_keys(model_rules::SaveContext& ctx);
// Every aircraft of a flight starts with the speed, alt and alt_type of the flight's first route point.
void unit_start_values(model_rules::SaveContext& ctx);
// The units of a flight a flight builder marked take the editor's datalink tables, built from the flight.
void datalinks(model_rules::SaveContext& ctx);
// A new waypoint of a flight takes the editor's properties for the flight's type, or none; one marked
// FILE_PROPERTIES keeps its own.
void waypoint_properties(model_rules::SaveContext& ctx);
// A waypoint a tool built whose name is the empty text is written without a `name` key, unless NAME_KEY marks it.
void waypoint_names(model_rules::SaveContext& ctx);
// A group's x and y are those of its first route point.
void group_position(model_rules::SaveContext& ctx);
// The units of a group with more than one route point face along the route's first leg: heading the bearing from
// waypoint 0 to waypoint 1 (radians, 13 decimals, route_heading) and psi, where a unit holds one, its negative. A
// group with manualHeading true or spawned on the ground (HEADING_KEPT_ACTIONS, or a ground take-off type of a
// flight) keeps its units' own headings, and so does a group of an opened file that no tool built or changed the
// route or units of: the file's own headings stay as it held them.
void unit_headings(model_rules::SaveContext& ctx);

// The heading unit_headings gives every unit of a group of the category that faces along its route: the bearing
// from waypoint 0 to waypoint 1, radians rounded to 13 decimals. Nothing for a group that is no plane, helicopter,
// vehicle or ship group, has no first leg, or keeps its units' own headings (manualHeading true, or spawned on the
// ground).
std::optional<double> route_heading(const kestrix::Table& group, std::string_view category);
// The heading unit_headings writes for every unit of the mission's group: route_heading, unless the group is one of
// an opened file that keeps its units' own headings as the file held them; none when they keep their own.
std::optional<double> saved_route_heading(const kestrix::Mission& mission, const kestrix::Table& group,
                                          std::string_view category);
// The warning of a tool that gave a unit of the group the heading (radians) when the save writes the group's
// units facing its route's first leg instead; nothing when the save keeps that heading.
std::optional<std::string> heading_replaced(const kestrix::Table& group, std::string_view category, double heading);
// An opened mission's groundControl holds a passwords table with the four roles the editor keeps.
void ground_control_passwords(model_rules::SaveContext& ctx);

}  // namespace wendral::editor_defaults
