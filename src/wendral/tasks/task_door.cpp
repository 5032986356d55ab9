/*
 * Turns a task type and its JSON parameters into one detached task or a thrown refusal.
 * _build_task wraps the parameters in a read record and hands it to _construct_task, which tries
 * the registered builders first and the editor's template second. Both paths work through that one
 * record, so _build_task can ask it afterwards which parameters nobody used. Builders must be
 * registered before a build, or the type takes the template path.
 */
#include "wendral/tasks/task_door.h"

#include <algorithm>
#include <map>

#include "wendral/boundary/param_kinds.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/tasks/ed_actions.h"
#include "wendral/tasks/speed_panels.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/task_panels.h"

namespace wendral::task_door {

namespace ea = ed_actions;
namespace pk = param_kinds;
namespace tl = task_lookups;
namespace tp = task_panels;

namespace {

// Made on first use, so a registration that runs during static initialisation still finds a
// constructed map.
std::map<std::string, Builder>& builders() {
  static std::map<std::string, Builder> table;
  return table;
}

// Registering, removing and looking up all fold here, so "Set_Frequency" and "set frequency" reach
// the same key, "setfrequency".
std::string folded(std::string_view spelling) { return _normalised_type(spelling); }

}  // namespace

// The one folding of task-type names, shared with the kind table and the editor's action index.
std::string _normalised_type(std::string_view task_type) { return task_kinds::_norm(task_type); }

void register_builder(std::string_view spelling, Builder builder) {
  builders()[folded(spelling)] = std::move(builder);
}

void unregister_builder(std::string_view spelling) { builders().erase(folded(spelling)); }

std::optional<BuiltTask> _refinement(std::string_view task_type, tl::TaskReads& params,
                                     const kestrix::Mission* mission, const std::optional<json>& group_id,
                                     std::optional<bool> has_following_waypoint, std::optional<XY> waypoint_xy) {
  auto it = builders().find(folded(task_type));
  if (it == builders().end()) return std::nullopt;
  // The record goes in by reference, so what the builder reads is marked in the caller's own
  // record. The call also holds a view of the task type, so a builder must not keep it after
  // returning.
  return it->second(BuilderCall{task_type, params, mission, group_id, has_following_waypoint, waypoint_xy});
}

BuiltTask _construct_task(std::string_view task_type, tl::TaskReads& params, const kestrix::Mission* mission,
                          const std::optional<json>& group_id, std::optional<bool> has_following_waypoint,
                          std::optional<XY> waypoint_xy, std::optional<double> waypoint_alt) {
  // A record that already has kinds keeps them. A type without a row goes on with none attached.
  if (!params.kinds)
    if (auto table = task_kinds::for_task(task_type)) params.attach(std::move(*table), std::string(task_type));

  if (auto built = _refinement(task_type, params, mission, group_id, has_following_waypoint, waypoint_xy)) {
    // These steps change the built task in place, and the notes the builder left stay beside it.
    // waypoint_alt is used only here, as builders are not given it.
    tp::_refined_targets(task_type, built->task, mission);
    tp::_eds_attack_fields(task_type, built->task, params, mission, group_id, waypoint_alt);
    tp::_eds_target_types(built->task, mission, group_id);
    return std::move(*built);
  }

  // Asked before the name is resolved, so a retired type gets its own message and not the one for
  // an unknown action.
  if (auto retired = ea::retired_message(task_type)) throw tl::TaskRefusal(*retired);
  std::optional<std::string> action_id = ea::resolve(task_type);
  if (!action_id) {
    // Without the editor's table no action can be checked: the install refusal says what to set.
    dcs_task_filter::require_db();
    throw ea::UnknownAction(ea::unknown_action_message(task_type));
  }

  // Stays empty unless there is a mission and the group is found in it; the template is then built
  // without a category.
  std::optional<std::string> category;
  if (mission && group_id)
    if (auto g = tl::_group_or_none(mission, *group_id)) category = tl::_group_category(*g);

  const task_kinds::KindMap* kinds = params.kind_map();

  json map = json::object();
  // A speculative build copies just the names the action accepts and records them with their
  // editor names: with "speed" accepted, {speed, foo} gives a map of speed alone. Otherwise the
  // whole set goes on and the record is marked read as a whole.
  if (params.speculative) {
    const auto accepted = ea::accepted_params(*action_id);
    std::set<std::string> names;
    json ed_names = json::object();
    for (const auto& [n, k] : accepted) {
      names.insert(n);
      ed_names[n] = k;
    }
    params.supported = names;
    params.ed_names = ed_names;
    for (const auto& [k, v] : params.plain().items())
      if (names.count(k)) map[k] = v;
  } else {
    params.read_all = true;
    map = params.plain();
  }

  // Checks the caller's values before the panel rules run; what those rules add does not pass
  // through this call.
  map = ea::check_kinds(*action_id, map, kinds);

  // The panel rules, in the editor's order; each returns the map unchanged where the action is not its business.
  std::vector<std::string> notes;
  speed_panels::_barcap_pattern(*action_id, map, mission, group_id);
  map = speed_panels::_ed_table_speeds(*action_id, map, mission, group_id);
  map = speed_panels::_barcap_panel_defaults(*action_id, map, mission, group_id, &notes);
  map = tp::_ground_escort_no_group(*action_id, map);
  map = tp::_transport_unit(*action_id, map, mission, group_id);
  map = tp::_with_make_params(*action_id, json(map), mission, group_id);
  map = tp::_tow_panel(*action_id, map, mission, group_id, waypoint_xy);
  map = tp::_panel_targets(*action_id, map, mission);
  tp::_template_position(*action_id, map, mission);

  BuiltTask out{ea::build(*action_id, map, category), std::nullopt};
  // Only the barcap defaults step can leave a note, and just the first is carried to the reply.
  if (!notes.empty()) out.altitude_warning = notes.front();
  if (json* leaf = tp::_rebuilt_leaf(out.task)) tp::_no_target_written(*action_id, *leaf);
  tp::_eds_attack_fields(task_type, out.task, map, mission, group_id, waypoint_alt);
  return out;
}

// Parameters that are not an object count as none. The unread check has to follow the build, since
// only then is the record complete; a leftover name discards the finished task and throws.
BuiltTask _build_task(std::string_view task_type, const json& params, const kestrix::Mission* mission,
                      const std::optional<json>& group_id, std::optional<bool> has_following_waypoint,
                      std::optional<XY> waypoint_xy, std::optional<double> waypoint_alt) {
  tl::TaskReads record(params.is_object() ? params : json::object());
  BuiltTask task =
      _construct_task(task_type, record, mission, group_id, has_following_waypoint, waypoint_xy, waypoint_alt);
  std::vector<std::string> unread = record.unread();
  if (unread.empty()) return task;
  std::string text = std::string(task_type) + " does not support " + tl::quoted_list(unread) +
                     " -- nothing would have written " + (unread.size() == 1 ? "it" : "them") +
                     ", so the task was not " + pk::refused_was() + ". ";
  if (!record.read.empty()) {
    std::vector<std::string> read(record.read.begin(), record.read.end());
    text += "Parameters it read: " + tl::quoted_list(read) + ".";
  } else {
    text += "It takes no parameters.";
  }
  throw tl::TaskRefusal(text + ea::editor_has_no(task_type, unread));
}

}  // namespace wendral::task_door
