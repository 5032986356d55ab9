// What the mission's triggers, goals and zones name by id, and which of those names point at nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/value.h"

namespace wendral::references {

// What the mission holds, gathered once for a pass: the ids of every group and unit of every country of
// every side (static groups included) and the zone ids of the trigger section.
struct Present {
  explicit Present(const kestrix::Table& mission);
  // Whether `value` names something the mission holds by the named existence test ("isGroupExists",
  // "isUnitExists", "isZoneExists"); any other test passes.
  bool exists(std::string_view test, const kestrix::Value& value) const;

  std::set<std::int64_t> groups, units, zones;
};

// A stored reference that names nothing: absent, nil or the empty text a panel leaves.
bool absent_ref(const kestrix::Value* v);
// A stored reference read as a whole number: a number cut toward zero, a text of decimal digits with blanks around
// and one sign; none for anything else.
std::optional<std::int64_t> read_id(const kestrix::Value* v);
// A text that, blanks and leading minus signs set aside, is no run of digits: a name where an id belongs.
bool stored_as_name(const kestrix::Value* v);

// The sentences naming what the mission's groups and zones point at that is not in it, in this order: waypoints
// linked to a unit that is not in the mission, tasks naming a group or unit that is not in it, zones attached to a
// missing unit. The save keeps each of them, as the Mission Editor's save keeps them. (What trigger and goal rules
// name is read by the triggers' own reader.)
std::vector<std::string> dangling(const kestrix::Mission& mission);
// The zones attached to a unit that is not in the mission.
std::vector<std::string> attached_zone_sentences(const kestrix::Table& mission);

// The sentences naming trigger zones that share one zone id: what names the id finds only one of them.
std::vector<std::string> duplicate_zone_ids(const kestrix::Table& mission);

}  // namespace wendral::references
