// The carry behind an edit of a stored task: which stored values a rebuild is given, under which names,
// which stored values are held out of it and what stands in for them, the switches an edit turns or leaves
// off, and afterwards the put-back of every field the edit does not name and the report of what changed.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/tasks/task_door.h"

namespace wendral::tools::task_carry {

using json = nlohmann::ordered_json;
using Names = std::set<std::string>;

// ---- Names ----

// Lower case, the first of _kmh, _mhz, _hz, _m that ends the name dropped, underscores removed.
std::string _norm(std::string_view name);
std::string _snake(std::string_view key);
// A stored task's own parameters (a wrapped action's one level down), as a new mapping; empty for none.
json _task_leaves(const json& task_dict);
// Every builder name a stored key may stand for, to the value in that name's unit, in order.
json _carry_candidates(const std::string& key, const json& value);
// A switched value's stored key to its switch's stored key, in order.
const std::vector<std::pair<std::string, std::string>>& _SWITCHED_BY();
// The caller's params with the file's names put into the builder's; refuses two values for one setting
// and a switch that contradicts the edit.
json _callers_stored_names(const json& params, const Names& known, const json& old);

// ---- Stored-field translation ----

struct Untranslated {
  std::vector<std::string> keys;
  std::string name;
  std::optional<json> substitute;
};
struct Translations {
  json params = json::object();
  std::map<std::string, Names> sources;
  std::vector<Untranslated> untranslated;
};
Translations _stored_translations(const json& old);

// ---- Carry records and substitutes ----

// The stand-in for a held stored text: the empty text.
json held_text();
// The substitute for a held value of that kind, or none (the field is left out of the build).
std::optional<json> _stand_in(const param_kinds::Kind* kind);

struct Carried {
  json params = json::object();
  json held = json::object();
  json inner_held = json::object();
  std::optional<json> cond_held;  // a ControlledTask's held condition keys, by part
  std::exception_ptr probe_error;  // set on a failed probe
};

struct RouteKw {
  std::optional<bool> has_following_waypoint;
  std::optional<task_door::XY> waypoint_xy;
  std::optional<double> waypoint_alt;
};

Carried _params_keeping_the_rest(const std::string& task_type, const json& task, const json& params,
                                 const kestrix::Mission* mission, const std::optional<json>& group_id);
// Builds through the task door; a failed rebuild of a failed probe refuses with the probe's error.
task_door::BuiltTask _build_rebuild(const std::string& task_type, const Carried& carried,
                                    const kestrix::Mission* mission, const std::optional<json>& group_id,
                                    const RouteKw& kw);
Carried _ed_table_carry(const json& old, const json& params, const json& ed_names, const json& held,
                        const json& stand_ins, const param_kinds::ParamTable* kinds);

// ---- ControlledTask ----

json _inner_params_of(const json& params);
bool _same_task_type(const std::optional<std::string>& a, const std::optional<std::string>& b);
// The stored condition key to the builder parameter, for the start and the stop condition.
const std::vector<std::pair<std::string, std::string>>& _CT_STORED_START();
const std::vector<std::pair<std::string, std::string>>& _CT_STORED_STOP();
// The wrapped type and task of a ControlledTask whose wrapped type the edit keeps.
std::optional<std::pair<std::string, json>> _ct_inner(const json& task, const json& params);
// The wrapped task of a ControlledTask, its params made present; null for anything else.
json* _ct_leaf(json& task);
Carried _controlled_params_keeping_the_rest(const json& task, const json& params, const kestrix::Mission* mission,
                                            const std::optional<json>& group_id);
// The stored task rebuilt with no edit, or none when it cannot be built.
std::optional<json> _control_rebuild(const std::string& task_type, const json& task, const kestrix::Mission* mission,
                                     const std::optional<json>& group_id, const RouteKw& kw);

// ---- Switches ----

std::pair<json, std::vector<std::string>> _switches_turned_off(const json& task, const json& params);
std::vector<std::string> _switches_kept_off(const json& task, const json& params);
void _set_switch(json& task, const std::string& sw, const json& value);
bool _panel_has(const json& task, const std::string& field);

// ---- Put-back ----

// Same value of the same kind all the way down; null pointers stand for a key a level does not hold.
bool _identical(const json* a, const json* b);
bool _identical(const json& a, const json& b);
// Whether an edit naming `named` (a mapping's keys or a list of names) names the stored key.
bool _field_named(const std::string& key, const json& named);
json* _leaf_dict(json& task);
std::vector<std::string> _put_back_level(const json& old, json& now, const std::function<bool(const std::string&)>& is_named,
                                         const json* raw, const json* control, const Names& held = {});
void _keep_every_unnamed_field(const json& stored, task_door::BuiltTask& task, const json& named, const json& raw,
                               const std::optional<json>& control, bool inner_kept, const Carried* carried);

// ---- Editor marks, weapon and beacon ----

void _keep_files_editor_marks(const json& before, json& rebuilt, const json& asked);
void _keep_wpt_flag_manual(json* leaf, const json& before_leaf, const std::vector<std::string>& off,
                           const std::vector<std::string>& kept_off);
void _keep_eds_weapon(const std::string& task_type, const json& before, json& rebuilt, const json& params,
                      const kestrix::Mission* mission, const std::optional<json>& group_id);
void _keep_beacon_system(const json& before, json& rebuilt);

// ---- Change report ----

json _changed_without_being_asked(const json& before, const json& after, const json& params,
                                  const std::string& prefix = "");
json _key_removed(const std::string& task_type, const json& before, const json& after, const json& asked);

}  // namespace wendral::tools::task_carry
