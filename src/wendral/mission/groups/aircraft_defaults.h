// The editor's per-unit aircraft defaults: property default rules, random property draws and datalink tables.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/value.h"

namespace wendral::aircraft_defaults {

// A property name to every aircraft unit's current non-empty value of it across the mission.
using MissionValues = std::function<std::vector<kestrix::Value>(const std::string& prop)>;

// ---- Property default rules (the editor's getDefault functions). A unit is a mission-file unit
// table: `type`, `unitId`, `callsign` (a number, or a table whose `name` is the whole callsign) and
// `AddPropAircraft`.

// The properties that have a rule for a type, in the type's order; empty for other types and none.
std::vector<std::string> property_rules(std::optional<std::string_view> unit_type);

// What the rule of `prop` gives this unit (always text), or nothing for a property without a rule.
std::optional<std::string> default_value(std::string_view prop, const kestrix::Table& unit, std::int64_t index,
                                         std::int64_t group_id, const MissionValues& mission_values);

// Sets every property with a rule on the unit's AddPropAircraft (none set when the unit has no
// such table); returns the ids set, in order.
std::vector<std::string> apply_defaults(kestrix::Table& unit, std::int64_t index, std::int64_t group_id,
                                        const MissionValues& mission_values);

// The rules themselves.
std::string callsign_label(const kestrix::Value& callsign);
std::string callsign_number(const kestrix::Value& callsign);
std::string stn_link16(std::int64_t unit_id);
std::string stn_hornet_ai(std::int64_t unit_id);
std::string sadl_tn(std::int64_t index, std::int64_t group_id);
std::string longbow_id(const std::vector<kestrix::Value>& values);

// The 126 Longbow id candidates, in order.
const std::vector<std::string>& LONGBOW_IDS();

// ---- Random property defaults.

// Where drawn_default takes a whole number from low to high, both included.
using RandomSource = std::function<std::int64_t(std::int64_t low, std::int64_t high)>;
// Installs a source and returns the previous one (the process's seeded generator by default).
RandomSource set_random_source(RandomSource source);

// The value drawn for (type, property) the first time it is asked for; the same number for the
// rest of the process, whatever range a later call gives.
std::int64_t drawn_default(std::string_view unit_type, std::string_view prop, std::int64_t low, std::int64_t high);

// ---- Datalink networks.

// Aircraft type to the name of its datalink descriptor.
const std::map<std::string, std::string, std::less<>>& DATALINK_KEY();

// The unit tables of a group table, in group order: whole-number keys ascending, then the rest by text.
std::vector<kestrix::TableRef> ordered_units(const kestrix::Table& group);

// A new datalinks table for the unit at 1-based `index` of a group with these unit ids, or
// nullptr for a type without a datalink. `index` must lie within the ids.
kestrix::TableRef default_datalinks(std::string_view unit_type, std::int64_t index,
                                    const std::vector<kestrix::Value>& unit_ids);

// Rebuilds, in place, the network of every unit of a pasted group from the group's own units.
void rebuild_datalinks(kestrix::Table& group);

// Enters an added unit (its type, id and 1-based position) into one flight-mate's datalinks table; a mate already
// listing the unit is left unchanged.
void add_member(kestrix::Table* datalinks, std::string_view unit_type, const kestrix::Value& new_id, std::int64_t index);

// The mission-wide values function over a mission's tree (its root table); reads it at every call.
MissionValues mission_values_for(kestrix::TableRef mission);
// The same over a mission and the units of a group built apart from it, those in `placed` (held by reference and
// read at every call, so that each unit given its values counts for the units after it).
MissionValues mission_values_with(kestrix::TableRef mission, const std::vector<const kestrix::Table*>& placed);

}  // namespace wendral::aircraft_defaults
