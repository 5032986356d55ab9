// What the mission's triggers, goals and zones name by id, and which of those names point at nothing.
#pragma once

#include <cstdint>
#include <functional>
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

// One value of a trigger condition or action, or of a goal rule, that names an object by id.
struct Reference {
  std::string where;  // "Trigger 2 ('comment'), condition 0 (c_unit_in_zone)"
  std::string kind;   // "zone", "group" or "unit"
  std::string test;   // the existence test the value is held to
  kestrix::Value value;
};

// Every such value, in the order of the triggers (conditions, then actions) and then the goals.
std::vector<Reference> rule_references(const kestrix::Table& mission);

// The sentences naming what points at nothing, in this order: waypoints linked to a unit that is not in
// the mission, tasks naming a group or unit that is not in it, zones attached to a missing unit, then the
// trigger and goal rules: the save's own removals when a source for them is in place and can judge, else
// the rules naming a zone, group or unit that is not in the mission.
std::vector<std::string> dangling(const kestrix::Mission& mission);
std::vector<std::string> dangling(const kestrix::Table& mission);
// The sentences the next save's rule repair will list; none (nullopt) when it cannot judge.
using RuleSentences = std::function<std::optional<std::vector<std::string>>(const kestrix::Mission&)>;
RuleSentences set_rule_sentences(RuleSentences source);

// The sentences naming trigger zones that share one zone id: what names the id finds only one of them.
std::vector<std::string> duplicate_zone_ids(const kestrix::Table& mission);

}  // namespace wendral::references
