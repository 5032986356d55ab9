// What the mission's trigger and goal rules name, read once for every reader: validate, mission_report, a group's
// deletion and the raw writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/value.h"

namespace wendral::rule_refs {

// One reference a condition, action or goal rule holds: under each field that the game's trigger definitions give
// its predicate as naming a group, unit or zone (the first of an AI task's pair for its group), and a resource key.
// A field the predicate does not read names nothing, whatever it holds (the editor leaves the fields of a rule's
// earlier predicate in the file); a rule whose predicate the definitions lack (a later game's, a mod's) is read by
// any number under `group`, `unit`, `zone` or `zoneunit`.
struct Held {
  enum class Kind {
    Group,
    Unit,
    Zone,
    Resource,    // a sound, picture or script key
    UnitByName,  // an action's unit field holding a name, where DCS reads an id
    ZoneByName,  // an action's zone field holding a name
    NoZone,      // a radio transmission with no zone
  };
  const kestrix::Table* holder = nullptr;  // the trigger or the goal
  bool goal = false;
  std::size_t index = 0;  // the trigger's index, or the goal's among its side's goals
  std::string side;       // a goal's side, lower case
  bool action = false;
  std::size_t rule_index = 0;  // among the conditions, actions or goal rules, in key order
  const kestrix::Table* rule = nullptr;
  std::string predicate;
  Kind kind = Kind::Group;
  kestrix::Value value;  // nil where the field is absent
  bool missing = false;  // the mission holds nothing it names
};

// Whether a rule (an action where `action`, else a condition or a goal rule) reads `key` as naming an object, as
// `read` reads it.
bool reads_field(const kestrix::Table& rule, bool action, std::string_view key);

// Every reference of every trigger (conditions, then actions) and then every goal, in the file's order. The
// resource keys are the mission's DEFAULT ones; `with_resources` false reads none of them.
std::vector<Held> read(const kestrix::Mission& mission, bool with_resources = true);

// The references among them that name what the mission does not hold.
std::vector<Held> missing(const kestrix::Mission& mission);

// Where a reference stands, as the sentences name it: "Trigger 2 ('comment'), condition 0 (c_unit_in_zone)",
// "Goal 1 (red), rule 0 (c_group_dead)".
std::string place(const Held& ref);

// validate's sentence on one missing reference: "Trigger 2 ('comment'), condition 0 (c_unit_in_zone) names zone 7,
// which is not in the mission."
std::string sentence(const Held& ref);

// validate's sentences on the rules: where the installed game's trigger definitions are readable, a rule the next
// save removes is named by the save's own sentence (an error where the rule names what is not in the mission, else
// a warning), and a rule it keeps by `sentence`; without them, `sentence` for each missing reference.
struct Sentences {
  std::vector<std::string> errors, warnings;
};
Sentences validate_sentences(const kestrix::Mission& mission);
// The same from the missing references already read.
Sentences validate_sentences(const kestrix::Mission& mission, const std::vector<Held>& missing);

// The sentences naming what points at nothing after a raw write: the zones attached to a missing unit, then
// `sentence` for each missing reference (resource keys aside).
std::vector<std::string> dangling(const kestrix::Mission& mission);

}  // namespace wendral::rule_refs
