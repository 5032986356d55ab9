// What each trigger condition and action stores under its fields, as the Mission Editor's trigger definitions give
// it: the kind of object a field names, and whether the editor's save tests that the object is there. Keyed by the
// predicate a rule stores ("c_unit_in_zone", "a_out_picture_g"), for conditions and goal rules apart from actions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_rule_fields {

inline constexpr const char* MODULE = "ed_rule_fields_data";

snapshot::Stamps stamps();

// The kinds of object a field names: a group, a unit, a cargo unit (or a side's wildcard), a trigger zone, a
// group's triggered action (the group id first), a template, a drawing.
enum class Names { Group, Unit, Cargo, Zone, Task, Template, Drawing };

struct Field {
  std::string id;                // the key the rule stores the value under
  std::optional<Names> names;    // nothing: the field names no object
  bool tested = false;           // the editor's save removes the rule when the object is not there
};

// The fields of a predicate, in the definitions' order; null for a predicate the definitions lack. `action` picks
// the actions' table, else the conditions' (which goal rules share).
const std::vector<Field>* fields(std::string_view predicate, bool action);

}  // namespace wendral::ed_rule_fields
