// The lookups the task door, its panel rules and the task builders share: groups and units found by ids
// given in any form, the refusal of a value the editor's panel would not write, the read record of one
// build, and the small value rules every builder reads with.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/boundary/param_reads.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/text/errors.h"

namespace wendral::task_lookups {

using json = nlohmann::ordered_json;

// A plain refusal of a task build whose text is the sentence.
struct TaskRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// A value the editor's panel would not write in that place, with the value it writes instead
// (`stand_in`; absent: the field is left out).
struct NotEDsValue : param_kinds::WrongKind {
  NotEDsValue(const std::string& message, std::string name, std::optional<json> value,
              std::optional<param_kinds::Kind> kind, std::optional<json> stand_in);
  std::optional<json> stand_in;
  std::string_view kind() const noexcept override { return "_NotEDsValue"; }
};

// A stored target a task edit carries over exactly as the file holds it: a whole 0 marked as held.
json held_target();
bool is_held_target(const json& value);

// The read record of one task build: the caller's parameters with the kind table that owns them.
class TaskReads : public ParamReads {
 public:
  explicit TaskReads(const json& src = json::object()) : ParamReads(src.is_object() ? src : json::object()) {}
  TaskReads(const TaskReads&) = delete;
  TaskReads& operator=(const TaskReads&) = delete;
  // Attaches the table as the record's kinds; the record keeps it alive.
  void attach(task_kinds::KindMap map, std::string owner);
  const task_kinds::KindMap* kind_map() const { return map_ ? &*map_ : nullptr; }

 private:
  std::optional<task_kinds::KindMap> map_;
  param_kinds::ParamTable table_;
};

// ---- Ids in any form ----

// A whole number as is, a real cut toward zero, text of an optionally signed whole number (blanks around
// allowed), true 1 and false 0; nothing for anything else.
std::optional<std::int64_t> whole_form(const json& value);
bool _same_id(const json& a, const json& b);

// The group of that id (statics included), or nothing; never refuses.
std::optional<naming::GroupRecord> _group_or_none(const kestrix::Mission* mission, const json& value);
// "plane", "helicopter", "vehicle", "ship" (or "static") of a found group.
std::string _group_category(const naming::GroupRecord& group);
// The group's task name, or nothing.
std::optional<std::string> group_task(const kestrix::Group& group);
// The unit of that id over every group, statics included, with its group; or nothing.
struct FoundUnit {
  naming::GroupRecord group;
  kestrix::Unit unit;
};
std::optional<FoundUnit> unit_anywhere(const kestrix::Mission& mission, std::int64_t unit_id);
// Every unit of the plane, helicopter, vehicle and ship groups, in mission order.
std::vector<kestrix::Unit> _non_static_units(const kestrix::Mission& mission);
// A unit's type id, or the empty text.
std::string unit_type(const kestrix::Unit& unit);

// ---- Value rules of the builders ----

json _as_number(const json& value, std::string_view name, bool integer = false);
json _as_boolean(const json& value, std::string_view name);
// A bracketed list of quoted names: ['a', 'b'].
std::string quoted_list(const std::vector<std::string>& names);
// A probe records `supported`; otherwise names outside it are refused.
void _reject_unsupported_task_params(ParamReads& params, const std::set<std::string>& supported,
                                     std::string_view task_name);

// ---- Target references ----

void _validate_attack_target_group(const kestrix::Mission& mission, std::int64_t gid);
void _validate_attack_target_unit(const kestrix::Mission& mission, const json& unit_id);

}  // namespace wendral::task_lookups
