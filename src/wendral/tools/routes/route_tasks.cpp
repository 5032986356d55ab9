// The task tools and the rule by which a task on a waypoint is addressed.
#include "wendral/tools/routes/route_tasks.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "mcp/types.h"
#include "wendral/tasks/offer_check.h"
#include "wendral/boundary/null_params.h"
#include "wendral/boundary/tool_kinds.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/tasks/panel_waypoints.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/task_panels.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/report/report.h"
#include "wendral/tools/resources/resources.h"
#include "wendral/tools/routes/route_internal.h"
#include "wendral/tools/routes/task_edit.h"
#include "wendral/tools/routes/task_refusals.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::tools::route_tasks {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using route::RouteRefusal;

namespace {

std::string num(std::int64_t n) { return std::to_string(n); }

// A stored flag read as the file means it: absent is `absent`, anything else by its truth.
bool flag(const Table& t, const char* key, bool absent) {
  // A missing key alone takes the default; a key that is present is judged by its value. An
  // "enabled" stored as false therefore reads as off even though callers pass true for the absent
  // case.
  const Value* v = t.find(key);
  if (!v) return absent;
  return !kestrix::empty_or_false(v);
}

// A stored id as a listing shows it: its text, "?" when it has none.
std::string shown_id(const Table& t) {
  const Value* v = t.find("id");
  if (!v || v->is_nil()) return "?";
  if (auto s = v->if_text()) return *s;
  // An id that is not text is shown as its JSON, so the listing in a refusal still has an entry
  // for that index.
  return kestrix::as_json(*v).dump();
}

// The waypoint's task list table, or null when the point has none (a static group's point, or a point
// whose task container was never written).
TableRef task_list_of(const Table& wp) {
  // Each level is tested for being a table before the next key is looked up, so a point with no
  // "task", no "params" or a value of another kind there gives null. The table returned is the
  // mission's own: remove_task renumbers the waypoint through it.
  const Value* task = wp.find("task");
  const Value* params = task && task->table() ? task->table()->find("params") : nullptr;
  const Value* tasks = params && params->table() ? params->table()->find("tasks") : nullptr;
  if (!tasks || !tasks->if_table()) return nullptr;
  return *tasks->if_table();
}

// The waypoint's task list, made (as the editor writes an empty one) when the point has none yet.
Table& own_task_list(Table& wp) {
  // Just the outer container is made here, with its id; the list inside it is left to tasks_of.
  // add_task calls this after the offer check and the Orbit check, so an action those refuse does
  // not leave an empty container on the waypoint.
  if (!wp.contains("task")) {
    TableRef container = Table::make();
    container->set("id", Value("ComboTask"));
    wp.set("task", Value(container));
  }
  return ground_groups::tasks_of(wp);
}

// Rewrites an ordered list table as 1..n, each task numbered by its place.
void write_numbered(Table& list, const std::vector<TableRef>& tasks) {
  // The keys are gathered before anything is erased, because erasing entries while walking the
  // same table would disturb the walk. Keys that are not integers are not collected and stay in
  // the list.
  std::vector<kestrix::Key> keys;
  for (const auto& e : list)
    if (e.key.is_integer()) keys.push_back(e.key);
  // The old places are cleared before the new ones are written. When one of four tasks goes,
  // places 1 to 3 are filled again, and without this step key 4 would still hold the old last
  // task, which would then be listed twice.
  for (const auto& k : keys) list.erase(k);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    // The task's own table is changed in place, so its "number" and its key in the list agree: the
    // first task in the vector gets 1 for both, the second gets 2.
    tasks[i]->set("number", Value(static_cast<std::int64_t>(i + 1)));
    list.set(static_cast<std::int64_t>(i + 1), Value(tasks[i]));
  }
}

// The route checks every waypoint-addressing task tool makes first.
std::vector<TableRef> route_of(const naming::GroupRecord& rec, std::int64_t group_id, std::int64_t waypoint_index) {
  // An empty route is refused first, since the range message below would have no valid index to
  // name.
  std::vector<TableRef> points = route_points::of(*rec.group.node());
  if (points.empty()) throw RouteRefusal("Group " + num(group_id) + " has no waypoints");
  // The count is made signed so that a negative index compares as negative. With three waypoints 0
  // to 2 pass, while -1 and 3 are refused with "indices 0-2". Callers cast the index to an
  // unsigned type and subscript with it straight away, relying on this check.
  const auto n = static_cast<std::int64_t>(points.size());
  if (waypoint_index < 0 || waypoint_index >= n)
    throw RouteRefusal("waypoint_index " + num(waypoint_index) + " out of range (group has " + num(n) +
                       " waypoints, indices 0-" + num(n - 1) + ")");
  return points;
}

}  // namespace

// ---- Addressing ------------------------------------------------------------------------------------------

AddressedTask _addressed_task(SessionManager& pool, const std::string& session_id, std::int64_t group_id,
                              std::int64_t waypoint_index, std::int64_t task_index) {
  // The lookups run from the outside in: session, group, waypoint, then task. The first that fails
  // ends the call, so a wrong waypoint_index is reported before the task_index is looked at.
  Session& session = pool.get(session_id);
  naming::GroupRecord rec = naming::_find_group(*session.mission, group_id);
  std::vector<TableRef> points = route_of(rec, group_id, waypoint_index);
  TableRef wp = points[static_cast<std::size_t>(waypoint_index)];
  // A static group is treated as having no list, so it gets the same "has no tasks" refusal as a
  // waypoint whose list is missing or empty.
  TableRef list = rec.category == "static" ? nullptr : task_list_of(*wp);
  std::vector<TableRef> tasks = list ? waypoint_refs::waypoint_tasks(*wp) : std::vector<TableRef>{};
  if (tasks.empty())
    throw RouteRefusal("Waypoint " + num(waypoint_index) + " of group " + num(group_id) + " has no tasks.");
  // task_index is the 0-based place in the order waypoint_tasks gives, not the key in the stored
  // table. add_task and remove_task count through the same function, which keeps the indices of
  // the tools in step.
  const auto m = static_cast<std::int64_t>(tasks.size());
  if (task_index < 0 || task_index >= m) {
    // The refusal lists what is there, so the caller can pick the right index. For two tasks it
    // reads like "0=Orbit, 1=WrappedAction", with the stored ids.
    std::string listing;
    for (std::int64_t i = 0; i < m; ++i)
      listing += (i ? ", " : "") + num(i) + "=" + shown_id(*tasks[static_cast<std::size_t>(i)]);
    throw RouteRefusal("task_index " + num(task_index) + " is out of range for waypoint " + num(waypoint_index) +
                       ", which has " + num(m) + " tasks: " + listing +
                       ". Use get_route and read the `index` field of the waypoint's `tasks` list.");
  }
  // The waypoint, list and task handed back are the mission's own tables, so a caller's write to
  // one of them is already the edit. The caller must then mark the session dirty itself.
  return AddressedTask{session, std::move(rec), wp, list, tasks[static_cast<std::size_t>(task_index)]};
}

// ---- Warnings -------------------------------------------------------------------------------------------

json _task_warnings(const task_door::BuiltTask& task_obj) {
  // The reply is an array even when there is nothing to warn of, so callers can append to it, as
  // add_task does with the beacon warning.
  json out = json::array();
  auto add = [&](const char* check, const std::optional<std::string>& mark) {
    // A mark that is present but empty counts as no warning; otherwise the reply would carry an
    // entry with a blank message.
    if (mark && !mark->empty()) out.push_back(json{{"check", check}, {"message", *mark}});
  };
  add("beacon_unit_not_set", task_obj.inert_unit_warning);
  add("orbit_pattern_not_offered_here", task_obj.pattern_warning);
  add("lua_not_checked", task_obj.lua_not_checked);
  add("frequency_rounded", task_obj.rounded_warning);
  add("altitude_ground_not_known", task_obj.altitude_warning);
  return out;
}

// Tells when the task at task_index is a TACAN beacon for a unit that has another TACAN beacon on
// the same waypoint. The beacons are read back from the group, so the task has to be stored before
// this is called; add_task does so after its list is written.
std::optional<json> _beacon_beside_another(const naming::GroupRecord& rec, std::int64_t waypoint_index,
                                           std::int64_t task_index) {
  const std::vector<report::Beacon> beacons = report::_beacons(rec.group);
  // Both the kind and the waypoint must match. A beacon whose waypoint is not set compares unequal
  // to the index, so it is left out.
  auto at = [&](const report::Beacon& b) {
    return b.kind == "TACAN" && b.waypoint == std::optional<std::size_t>(static_cast<std::size_t>(waypoint_index));
  };
  // No match means the task is not a TACAN beacon (an ordinary attack task, for instance), and
  // then there is nothing to compare.
  const auto self = std::find_if(beacons.begin(), beacons.end(), [&](const report::Beacon& b) {
    return at(b) && static_cast<std::int64_t>(b.task_index) == task_index;
  });
  if (self == beacons.end()) return std::nullopt;
  // Beacons are compared by the unit they belong to. Where that unit is not known or is 0 no
  // comparison is made, since two beacons without a unit would otherwise appear to share one.
  const std::optional<std::int64_t> unit = report::_beacon_unit(rec.group, *self);
  if (!unit || *unit == 0) return std::nullopt;
  // The beacon asked about is listed along with its neighbours, so a list of one means it stands
  // alone. With beacons at tasks 1 and 4 for the same unit, the message gives task 1 first, then
  // task 4 marked "(this one)" if 4 was asked about. The mark compares addresses, which works
  // because both refer to elements of the same vector.
  std::vector<std::string> listed;
  for (const report::Beacon& b : beacons)
    if (at(b) && report::_beacon_unit(rec.group, b) == unit)
      listed.push_back("task " + num(static_cast<std::int64_t>(b.task_index)) + ", " + report::_tacan_text(b) +
                       (&b == &*self ? " (this one)" : ""));
  if (listed.size() < 2) return std::nullopt;
  // The unit's id is always given; the name is added when a unit of the group has that id and a
  // name.
  std::string named = "unit " + num(*unit);
  for (const kestrix::Unit& u : rec.group.units())
    if (u.id() == unit && u.name()) named += " (" + pyfmt::repr(*u.name()) + ")";
  std::string order;
  for (std::size_t i = 0; i < listed.size(); ++i) order += (i ? "; then " : "") + listed[i];
  return json{{"check", "beacon_beside_another"},
              {"message", "Waypoint " + num(waypoint_index) + " of group " + num(rec.group.id().value_or(0)) + " holds " +
                              num(static_cast<std::int64_t>(listed.size())) + " TACAN beacons for " + named +
                              ", which the waypoint runs in this order: " + order +
                              ". A pilot reading the kneeboard card cannot tell which one is in force: to give the unit "
                              "one beacon here, edit the one to keep with modify_task and take the other off with "
                              "remove_task."}};
}

namespace {

// The stored form of a built task: its switches and number first, as the editor writes a task, then the rest.
json stored_form(const json& built, bool enabled, std::int64_t number) {
  // "enabled" and "number" come from the arguments and "auto" and "id" from the built task. A
  // builder that sets no "auto" gets false, so an added task is not taken for one of the editor's
  // automatic ones.
  json out = json::object();
  out["enabled"] = enabled;
  out["auto"] = built.contains("auto") ? built["auto"] : json(false);
  out["id"] = built.contains("id") ? built["id"] : json(nullptr);
  out["number"] = number;
  // Keys already written are skipped, so an "enabled" or "number" in the built task cannot replace
  // the value passed in. Everything else, "params" included, is copied as built.
  for (auto it = built.begin(); it != built.end(); ++it)
    if (!out.contains(it.key())) out[it.key()] = it.value();
  return out;
}

// The next free place at the end of an ordered list table.
std::int64_t next_key(const Table& list) {
  // The highest integer key decides, not the number of entries: keys 1, 2 and 5 give 6, where a
  // count would give 4 and could land on a used place in another list. An empty list gives 1.
  std::int64_t top = 0;
  for (const auto& e : list)
    if (auto i = e.key.if_integer()) top = std::max(top, *i);
  return top + 1;
}

// The key appears in the reply when at least one parameter was dropped, and is otherwise left out
// rather than sent empty.
json with_nulls(json out, const null_params::Stripped& stripped) {
  if (!stripped.dropped.empty()) out["null_params_ignored"] = stripped.dropped;
  return out;
}

// The one-Orbit rule: a second enabled Orbit on a waypoint could never be reached.
void refuse_second_orbit(const std::vector<TableRef>& existing, const json& built, std::int64_t group_id,
                         std::int64_t waypoint_index) {
  // A new Orbit that is switched off passes, because it does not run. The flag is read from the
  // built task, so add_task must write the caller's "enabled" there before calling this.
  if (built.value("id", json()) != "Orbit" || !built.value("enabled", true)) return;
  for (std::size_t i = 0; i < existing.size(); ++i) {
    // A stored Orbit that is switched off does not block a new one. One with no "enabled" key
    // counts as switched on.
    if (kestrix::text_field(*existing[i], "id") != "Orbit" || !flag(*existing[i], "enabled", true)) continue;
    // The index is the 0-based place among the waypoint's tasks, the same one modify_task and
    // remove_task take, so the calls spelled out in the message can be used as they stand.
    const std::string g = num(group_id), w = num(waypoint_index), k = num(static_cast<std::int64_t>(i));
    throw RouteRefusal(
        "waypoint " + w + " of group " + g + " already carries an enabled Orbit task (task_index " + k +
        "), and nothing was added. AN ORBIT NEVER ENDS, so a second one on the same waypoint is unreachable and so "
        "is every waypoint after it -- the aircraft has no way to choose between them. TO CHANGE THE ORBIT THAT IS "
        "THERE: modify_task(group_id=" + g + ", waypoint_index=" + w + ", task_index=" + k +
        ", params=...). TO REPLACE IT: remove_task(group_id=" + g + ", waypoint_index=" + w + ", task_index=" + k +
        ") first, then add the new one. A SECOND ORBIT ON A LATER WAYPOINT IS FINE and is not what this refuses -- "
        "DCS's own missions do it, holding on a race-track and then on a circle further along.");
  }
}

// The stored id is preferred, and the id the caller addressed the group by is used when the group
// has none, so the builder always gets an id.
std::optional<json> own_id(const naming::GroupRecord& rec, std::int64_t given) {
  return json(rec.group.id().value_or(given));
}

}  // namespace

// ---- add_task --------------------------------------------------------------------------------------------

namespace {

// Whether a task type wraps another task in its inner_params (a ControlledTask, under any folding of its name).
bool wraps_a_task(const json& task_type) {
  // A task_type that is missing or not text answers false instead of throwing, because the nulls
  // are stripped before the type is read as a string.
  return task_type.is_string() && task_door::_normalised_type(task_type.get<std::string>()) == "controlledtask";
}

}  // namespace

// Runs in a fixed order: strip nulls, find the waypoint, build the task, check it, and only then
// store it. A new check that can refuse belongs before the subtitle and list writes, so that a
// refused action is not left half written in the mission.
json add_task(SessionManager& pool, json& p) {
  null_params::Stripped stripped =
      null_params::strip_nulls_in_task(p.value("params", json()), wraps_a_task(p.value("task_type", json())));
  Session& session = pool.get(p["session_id"].get<std::string>());
  kestrix::Mission& mission = *session.mission;
  const std::int64_t group_id = p["group_id"].get<std::int64_t>();
  const std::int64_t waypoint_index = p["waypoint_index"].get<std::int64_t>();
  const std::string task_type = p["task_type"].get<std::string>();
  // A missing flag means switched on, matching the default the tool is registered with.
  const bool enabled = route::opt_bool(p, "enabled").value_or(true);
  naming::GroupRecord rec = naming::_find_group(mission, group_id);
  std::vector<TableRef> points = route_of(rec, group_id, waypoint_index);
  const auto n = static_cast<std::int64_t>(points.size());
  Table& wp = *points[static_cast<std::size_t>(waypoint_index)];
  // This stands after route_of, so a static group addressed with an index out of range is told
  // about the index first.
  if (rec.category == "static")
    throw RouteRefusal("Waypoint " + num(waypoint_index) + " of group " + num(group_id) +
                       " is a StaticPoint and does not support tasks.");

  task_door::BuiltTask built;
  {
    // The scope object is not used by name; it acts by being alive while the task is built, and
    // the braces end it before the offer check. It takes the editor's 1-based number, so
    // waypoint_index 0 becomes 1.
    panel_waypoints::ActionsWaypointScope on_waypoint(waypoint_index + 1);
    auto [x, y] = route_eta::_xy(wp);
    // Parameters that are not an object, such as the default null, become an empty object. The
    // comparison tells the builder whether a waypoint follows: of three waypoints it is true for 0
    // and 1 and false for 2, which is what an Orbit's default pattern turns on. The waypoint's own
    // place and altitude go along for the defaults taken from them.
    built = task_door::_build_task(task_type, stripped.kept.is_object() ? stripped.kept : json::object(), &mission,
                                   own_id(rec, group_id), waypoint_index + 1 < n, task_door::XY{x, y},
                                   kestrix::as_number(wp.find("alt")));
  }
  // Written before the checks because the Orbit rule reads it: with enabled false, a second Orbit
  // may be added.
  built.task["enabled"] = enabled;
  offer_check::_enforce_offer(mission, rec, built.task, waypoint_index);
  refuse_second_orbit(waypoint_refs::waypoint_tasks(wp), built.task, group_id, waypoint_index);
  // Kept until the checks have passed, so that a refused action does not leave its subtitle behind
  // in the mission's dictionary.
  task_panels::_subtitle_to_dictionary(&mission, built.task);

  Table& list = own_task_list(wp);
  // One figure serves three purposes. With two tasks on the waypoint it is 3: the new task's
  // stored number, the task_count of the reply and, less one, the 0-based task_index 2.
  const auto count = static_cast<std::int64_t>(waypoint_refs::waypoint_tasks(wp).size()) + 1;
  Value stored = kestrix::value_of_json_numbered(stored_form(built.task, enabled, count));
  // The key comes from next_key rather than from the count, so an existing entry is not
  // overwritten in a list whose keys have gaps.
  list.set(next_key(list), stored);
  session.dirty = true;

  json out = json::object();
  out["group_id"] = group_id;
  out["waypoint_index"] = waypoint_index;
  out["task_count"] = count;
  out["added_task"] = kestrix::as_json(stored);
  out["task_index"] = count - 1;
  out["enabled"] = enabled;
  out = with_nulls(std::move(out), stripped);
  // Reported when the builder says where the pattern came from, so the caller can tell a default
  // from a value it gave. The value is null if the built parameters hold no pattern.
  if (built.pattern_source && !built.pattern_source->empty()) {
    const json* params = built.task.contains("params") ? &built.task["params"] : nullptr;
    json value = params && params->is_object() && params->contains("pattern") ? (*params)["pattern"] : json(nullptr);
    out["orbit_pattern"] = json{{"value", value}, {"source", *built.pattern_source}};
  }
  out["warnings"] = _task_warnings(built);
  // Needs the task already in the list and its 0-based index, hence its place after the write and
  // the count less one.
  if (auto beside = _beacon_beside_another(rec, waypoint_index, count - 1)) out["warnings"].push_back(*beside);
  return out;
}

// ---- add_triggered_action ----------------------------------------------------------------------------------

json add_triggered_action(SessionManager& pool, json& p) {
  null_params::Stripped stripped =
      null_params::strip_nulls_in_task(p.value("params", json()), wraps_a_task(p.value("task_type", json())));
  Session& session = pool.get(p["session_id"].get<std::string>());
  kestrix::Mission& mission = *session.mission;
  const std::int64_t group_id = p["group_id"].get<std::int64_t>();
  const std::string task_type = p["task_type"].get<std::string>();
  naming::GroupRecord rec = naming::_find_group(mission, group_id);
  // Refused before anything is built, since a static group has no list to receive the action.
  if (rec.category == "static")
    throw RouteRefusal("Group " + num(group_id) + " (category=" + rec.category +
                       ") does not support triggered actions. Only flying, vehicle, and ship groups have a "
                       "group-level task list; static objects do not.");

  task_door::BuiltTask built;
  {
    // No waypoint is in force while this task is built, which the empty scope says. The builder is
    // likewise given no following waypoint, place or altitude, so defaults that rest on those are
    // not available here.
    panel_waypoints::ActionsWaypointScope triggered(std::nullopt);
    built = task_door::_build_task(task_type, stripped.kept.is_object() ? stripped.kept : json::object(), &mission,
                                   own_id(rec, group_id));
  }
  // Called without a waypoint index, so the offer is judged for the group standing at no waypoint.
  offer_check::_enforce_offer(mission, rec, built.task);
  task_panels::_subtitle_to_dictionary(&mission, built.task);

  Table& group = *rec.group.node();
  // A group whose "tasks" is missing or not a table gets a fresh one, which makes the lookup on
  // the next line certain to find a table.
  if (!group.find("tasks") || !group.find("tasks")->table()) group.set("tasks", Value(Table::make()));
  Table& list = *group.find("tasks")->table();
  // Unlike add_task, the index returned is 1-based, because that is how a trigger names the
  // action. With two actions already in the group the new one is 3, and task_index, task_count and
  // the stored number all say so.
  const auto index = static_cast<std::int64_t>(waypoint_refs::triggered_actions(group).size()) + 1;
  // This tool takes no "enabled" argument, so the flag comes from the built task and is on where
  // the builder set none.
  Value stored = kestrix::value_of_json_numbered(stored_form(built.task, route::opt_bool(built.task, "enabled").value_or(true),
                                                    index));
  list.set(next_key(list), stored);
  session.dirty = true;

  json out = json::object();
  out["group_id"] = group_id;
  out["task_index"] = index;
  out["task_count"] = index;
  out["added_task"] = kestrix::as_json(stored);
  out = with_nulls(std::move(out), stripped);
  out["warnings"] = _task_warnings(built);
  return out;
}

// ---- remove_task and set_task_enabled ----------------------------------------------------------------------

namespace {

// Shared by remove_task and set_task_enabled, so both refuse a bad address with the same messages.
// The fields are read without a default because the tools register them as required.
AddressedTask address(SessionManager& pool, const json& p) {
  return _addressed_task(pool, p["session_id"].get<std::string>(), p["group_id"].get<std::int64_t>(),
                         p["waypoint_index"].get<std::int64_t>(), p["task_index"].get<std::int64_t>());
}

}  // namespace

json remove_task(SessionManager& pool, json& p) {
  AddressedTask at = address(pool, p);
  const std::int64_t task_index = p["task_index"].get<std::int64_t>();
  // Taken before the list is changed, so the reply shows the action as it was stored, with its old
  // number.
  json removed = kestrix::as_json(Value(at.task));
  const bool was_auto = flag(*at.task, "auto", false);
  // Read through the same function that _addressed_task used, so position task_index is the task
  // found there, and the range check made there keeps the erase within the vector.
  std::vector<TableRef> tasks = waypoint_refs::waypoint_tasks(*at.waypoint);
  tasks.erase(tasks.begin() + task_index);
  // The tasks left close up: with three tasks and index 1 removed, the former third moves to key
  // and number 2 and is addressed as index 1 from now on.
  write_numbered(*at.tasks, tasks);
  // Files are looked at after the task has left the list; done earlier, the task itself would
  // still be found naming its file. The reference in `at` keeps the removed table alive until
  // then.
  resources::RemovalRecord files = resources::drop_files_of_removed_tasks(*at.session.mission, {Value(at.task)});
  at.session.dirty = true;

  json out = json::object();
  out["group_id"] = p["group_id"];
  out["waypoint_index"] = p["waypoint_index"];
  out["removed_task_index"] = task_index;
  out["removed"] = std::move(removed);
  out["was_auto"] = was_auto;
  out["task_count"] = tasks.size();
  out["files_removed"] = files.files_removed;
  out["files_kept"] = files.files_kept;
  out["note"] = _REGEN_NOTE;
  out["indices_shifted"] = "task_index " + num(task_index) +
                           " and every index above it now refer to a different task. Re-read get_route before the "
                           "next call that addresses one.";
  return out;
}

// Changes the flag alone: the task keeps its place, number and parameters, so other task indices
// stay valid, unlike after remove_task.
json set_task_enabled(SessionManager& pool, json& p) {
  AddressedTask at = address(pool, p);
  // Read before the write, for was_enabled and changed. A task without the key counts as on, so
  // switching it on reports changed false although the key is now written out.
  const bool was_enabled = flag(*at.task, "enabled", true);
  const bool enabled = p["enabled"].get<bool>();
  at.task->set("enabled", Value(enabled));
  at.session.dirty = true;

  json out = json::object();
  out["group_id"] = p["group_id"];
  out["waypoint_index"] = p["waypoint_index"];
  out["task_index"] = p["task_index"];
  // The stored id is given as it is, so a command or option shows its wrapper's id rather than the
  // name add_task was called with; a task without an id gives null.
  const Value* id = at.task->find("id");
  out["task_type"] = id ? kestrix::as_json(*id) : json(nullptr);
  out["auto"] = flag(*at.task, "auto", false);
  out["was_enabled"] = was_enabled;
  out["enabled"] = enabled;
  out["changed"] = was_enabled != enabled;
  return out;
}

// ---- Descriptions ------------------------------------------------------------------------------------------

namespace {

// One entry of add_task's parameter reference: the names task_type takes for it, the kind-table row its
// parameters come from (empty: none listed), and what it does.
struct RefEntry {
  const char* names;
  // Must be a string, empty where no parameters are listed, and not a null pointer:
  // parameter_reference reads its first character to tell the two apart.
  const char* kinds;
  const char* what;
};

// Rows appear in the tool's description in this order. Names carry their own quotes, and the last
// text of a row has no full stop because parameter_reference adds it. Names sharing a row share
// one parameter list.
constexpr RefEntry kReference[] = {
    {"\"Orbit\"", "ORBIT",
     "circle or fly a race-track at this waypoint until something ends the task; pattern defaults to Race-Track "
     "when a waypoint follows and Circle on the last one, altitude to the waypoint's, speed to half the smaller of "
     "the first unit's top speed and 1,000 km/h (600 km/h when its top speed is not known)"},
    {"\"ControlledTask\"", "ControlledTask",
     "wraps inner_task_type (built from inner_params exactly as add_task builds it) with start and stop "
     "conditions"},
    {"\"EngageTargets\"", "ENGAGE_TARGETS", "engage any target of the given types within max_distance_m"},
    {"\"EngageTargetsInZone\"", "ENGAGE_TARGETS_IN_ZONE", "engage targets of the given types inside a circle"},
    {"\"EngageGroup\" / \"EngageUnit\"", "", "engage one group (group_id) or one unit (unit_id) en route"},
    {"\"AttackGroup\"", "ATTACK_GROUP", "attack one group"},
    {"\"AttackUnit\"", "ATTACK_UNIT", "attack one unit"},
    {"\"Bombing\"", "BOMBING", "bomb a point"},
    {"\"BombingRunway\"", "BOMBING_RUNWAY", "bomb an airfield's runway"},
    {"\"AttackMapObject\"", "ATTACK_MAP_OBJECT", "attack the map object at a point"},
    {"\"CarpetBombing\"", "CARPET_BOMBING", "lay a carpet of bombs along the attack line"},
    {"\"FireAtPoint\"", "FIRE_AT_POINT", "ground or ship artillery fire at a point"},
    {"\"Escort\" / \"Follow\"", "ESCORT",
     "stay with another flying group (Follow takes the offsets and last_waypoint only)"},
    {"\"RecoveryTanker\"", "RECOVERY_TANKER", "tank over a carrier group"},
    {"\"FAC\" / \"FAC_EngageGroup\" / \"FAC_AttackGroup\"", "FAC_ATTACK_GROUP",
     "forward air control: the FAC's radio, callsign and the group it designates"},
    {"\"Embarking\" / \"Disembarking\"", "EMBARKING", "a transport helicopter picks up or drops ground groups"},
    {"\"EmbarkToTransport\"", "EMBARK_TO_TRANSPORT", "a ground group waits to be picked up"},
    {"\"Land\"", "LAND", "a helicopter lands at a point"},
    {"\"CargoTransportation\"", "CARGO_TRANSPORTATION", "a helicopter carries a cargo object to a zone"},
    {"\"Hold\"", "HOLD", "a ground group or ship holds here"},
    {"\"GoToWaypoint\"", "GO_TO_WAYPOINT",
     "jump to another waypoint of the route; from_index is this waypoint's 1-based number and is taken from it"},
    {"\"SwitchWaypoint\"", "SWITCH_WAYPOINT",
     "the same as a command; to_waypoint defaults to the next waypoint (1 after the last)"},
    {"\"EPLRS\"", "EPLRS", "switch the ground group's EPLRS datalink on"},
    {"\"SetFrequency\"", "SET_FREQUENCY", "retune the group's radio"},
    {"\"SetFrequencyForUnit\"", "SET_FREQUENCYFORUNIT", "retune one unit's radio"},
    {"\"StopTransmission\"", "STOP_TRANSMISSION", "stop a TransmitMessage"},
    {"\"TransmitMessage\"", "TRANSMIT_MESSAGE",
     "play a sound file added with add_resource, with a subtitle written to the mission's dictionary"},
    {"\"RunScript\"", "SCRIPT", "run Lua text; it is compile-checked with the game's own Lua and never run here"},
    {"\"RunScriptFile\"", "SCRIPT_FILE", "run a Lua file added with add_resource"},
    {"\"SmokeCommand\" / \"SetUnlimitedFuelCommand\"", "SMOKE_ON_OFF", "switch smoke or unlimited fuel on or off"},
    {"\"StartCommand\"", "START", "start a group that waits for it (not at a waypoint: a triggered action)"},
    {"\"ActivateBeacon\"", "ACTIVATE_TACAN", "a TACAN beacon on one of the group's units"},
    {"\"ActivateICLS\"", "ACTIVATE_ICLS", "a carrier's ICLS"},
    {"\"ActivateLink4\"", "ACTIVATE_LINK4", "a carrier's Link 4, written to the tenth of a MHz"},
    {"\"ActivateACLS\"", "ACTIVATE_ACLS", "a carrier's ACLS"},
    {"\"DeActivateBeacon\" / \"DeactivateLink4\" / \"DeactivateACLS\"", "", "switch that system off"},
    {"\"OptFormation\"", "FORMATION", "the flight's formation, by the editor's formation name"},
};

// The first case that fits decides: an alias points to the other name and says nothing of its
// range, and a list with choices shows those. The unit is joined without a space, so it has to
// bring its own: a kind "number" from 1 to 10 with unit " m" reads "number, 1 to 10 m".
std::string kind_phrase(const param_kinds::Kind& k) {
  if (k.alias_of) return "another name for " + *k.alias_of;
  std::string s = k.kind;
  if (k.kind == param_kinds::LIST && !k.choices.empty()) return "one of " + param_kinds::listing(k.choices);
  if (k.lo && k.hi) return s + ", " + tool_kinds::shown(*k.lo) + " to " + tool_kinds::shown(*k.hi) + k.unit;
  if (k.lo) return s + ", at least " + tool_kinds::shown(*k.lo) + k.unit;
  if (!k.unit.empty()) return s + ", in" + k.unit;
  return s;
}

// Parameter lines are generated from the kind tables at the time of the call, so a changed range
// or a new parameter shows in the description without an edit here. The names and explanations
// come from kReference and are kept by hand.
std::string parameter_reference() {
  std::string out;
  for (const RefEntry& e : kReference) {
    out += std::string("  ") + e.names + " -- " + e.what + ".\n";
    // An empty table name skips the lookup, and a lookup that finds nothing also leaves the row
    // with its heading line alone.
    if (const task_kinds::KindMap* kinds = *e.kinds ? task_kinds::task_entry(e.kinds) : nullptr)
      for (const auto& [name, kind] : kinds->items) out += "    " + name + ": " + kind_phrase(*kind) + "\n";
  }
  return out;
}

// Built at run time, unlike the constant texts below, because the parameter reference is inserted
// into it. The reply keys named at its end are those add_task sets, so a change to either has to
// be made in both.
std::string add_task_doc() {
  return "Add an action to one waypoint of a group's route: an AI task, an en-route task, a command or an option. "
         "The group performs it when it reaches that waypoint.\n\n"
         "waypoint_index is 0-based, as get_route numbers waypoints. task_type is the action's name (with the game "
         "installed, the list at the end of this description holds every action the Mission Editor offers); "
         "params holds its parameters, under the names below or the editor's own key names. A parameter the action does not read "
         "is refused, and so is a value of the wrong kind or out of the editor's range. An action the Mission "
         "Editor would not offer this group (for its group task, its units or this waypoint) is refused with the "
         "editor's own list for the group. A second enabled Orbit on one waypoint is refused: an orbit never "
         "ends.\n\n"
         "enabled false writes the action switched off: the game loads it and does not run it, and the editor "
         "shows it unticked. An existing action is switched with set_task_enabled.\n\n"
         "A parameter given as null is taken as not given and is listed under null_params_ignored, inside a "
         "ControlledTask's inner_params too (as inner_params.<name>).\n\n"
         "Parameters of the actions with a builder of their own (every other action takes its editor template's "
         "keys):\n" +
         parameter_reference() +
         "\nReturns group_id, waypoint_index, task_count (tasks on the waypoint now), added_task (the action as "
         "it is stored), task_index (its 0-based index, the index get_route, set_task_enabled, remove_task and "
         "modify_task take), enabled, null_params_ignored when some parameter was null, orbit_pattern for an "
         "Orbit ({value, source}: where its pattern came from), and warnings ({check, message} entries, empty "
         "when none). The reply is not the waypoint; get_route shows it.";
}

// This text promises what remove_task does: renumbering, file removal and the reply keys. A caller
// removing several tasks depends on the advice to go from the highest index down, since a removal
// shifts just the indices above it.
constexpr const char* kRemoveTaskDoc =
    "Delete one action from a waypoint outright. It works on the Mission Editor's auto actions too; the editor "
    "accepts their removal, and the removal survives saving and reopening (note says how long: until the group's "
    "task, unit type, country or coalition is changed in the editor). This differs from set_task_enabled with "
    "enabled false, which keeps the action written but switched off.\n\n"
    "task_index is get_route's index: the 0-based position in the waypoint's full task list. The remaining "
    "actions are renumbered as the editor renumbers them, so every task_index above the removed one shifts down "
    "by one: for several removals re-read get_route between calls, or go from the highest index down.\n\n"
    "A ScriptFile's or TransmitMessage's file goes with its action unless something else in the mission names "
    "it.\n\n"
    "Returns group_id, waypoint_index, removed_task_index, removed (the action as it was stored), was_auto, "
    "task_count (tasks left), files_removed and files_kept (resource keys), note and indices_shifted.";

constexpr const char* kSetTaskEnabledDoc =
    "Switch one waypoint action on or off without removing it. A disabled action is still written and loaded by "
    "the game but does not run, and the Mission Editor shows it as an unticked entry.\n\n"
    "What it is for: a group whose task gave it a blanket EngageTargets engages anything in reach; adding an "
    "EngageTargetsInZone alone does not narrow the flight. Disable the blanket EngageTargets with this tool and "
    "add the EngageTargetsInZone with add_task.\n\n"
    "task_index is get_route's index, the 0-based position in the waypoint's full task list (auto actions, "
    "options and disabled actions included). Switching an action to the state it already has is no error and "
    "reports changed false.\n\n"
    "Returns group_id, waypoint_index, task_index, task_type (the stored id: WrappedAction for a command or an "
    "option), auto, was_enabled, enabled and changed.";

// The index described here is 1-based, while the waypoint tools count from 0. The reply keys
// listed match those add_triggered_action sets and have to change with them.
constexpr const char* kAddTriggeredActionDoc =
    "The companion of add_task: add an action to the group's own task list (its triggered actions) rather than "
    "to a waypoint. The action does nothing by itself: it waits until a trigger's AITaskPush or AITaskSet action "
    "names it by the task_index this tool returns (1-based).\n\n"
    "task_type and params are exactly add_task's, with the same parameters, kinds, ranges and defaults, and the "
    "same refusal of an action the Mission Editor would not offer the group (here judged standing at no "
    "waypoint). Natural as triggered actions: commands and options a trigger switches (SetFrequency, "
    "SetInvisible, ROE and the other options, StartCommand) and the beacon family (ActivateBeacon, ActivateICLS, "
    "ActivateLink4, ActivateACLS and their deactivations). Unusual at group level: Orbit, the attacks, Hold and "
    "GoToWaypoint, which belong on a waypoint. Static groups have no such list.\n\n"
    "RunScript's Lua is compile-checked with the game's own Lua and never run; Lua that does not compile is "
    "refused. When that Lua cannot be loaded the action is added with a lua_not_checked warning.\n\n"
    "A parameter given as null is taken as not given and is listed under null_params_ignored (inside a "
    "ControlledTask's inner_params as inner_params.<name>).\n\n"
    "Returns group_id, task_index (the 1-based position a trigger names), task_count (equal to task_index), "
    "added_task (the action as it is stored), null_params_ignored when some parameter was null, and warnings "
    "({check, message} entries, empty when none).";

}  // namespace

// ---- Registration ----------------------------------------------------------------------------------------

namespace {

using task_refusals::kAdded;
using task_refusals::kChanged;
using task_refusals::kRemoved;

}  // namespace

// The field descriptions are made once and shared, so the same argument has the same name and type
// in each tool registered here. The handlers read these names from the request as literal strings,
// so a renamed field must be renamed there too.
void register_tools(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  const mcp::Field group = mcp::required("group_id", integer());
  const mcp::Field waypoint = mcp::required("waypoint_index", integer());
  const mcp::Field task = mcp::required("task_index", integer());
  const mcp::Field type = mcp::required("task_type", text());
  // May be left out or given as null; both handlers that take it turn a value that is not an
  // object into an empty one.
  const mcp::Field params = mcp::with_default("params", optional(dict()), nullptr);
  // The handler is passed through the `closed` wrapper with the constant for its kind of change:
  // kAdded for the two adding tools, kRemoved for removal and kChanged for switching.
  add_pool_tool(server, pool, "add_task", add_task_doc(),
                {group, waypoint, type, params, mcp::with_default("enabled", boolean(), true)}, &task_refusals::closed<kAdded, add_task>);
  add_pool_tool(server, pool, "remove_task", kRemoveTaskDoc, {group, waypoint, task}, &task_refusals::closed<kRemoved, remove_task>);
  task_edit::register_tools(server, pool);  // modify_task
  add_pool_tool(server, pool, "set_task_enabled", kSetTaskEnabledDoc,
                {group, waypoint, task, mcp::required("enabled", boolean())}, &task_refusals::closed<kChanged, set_task_enabled>);
  // Takes no waypoint and no "enabled" field, as the action goes to the group's own list.
  add_pool_tool(server, pool, "add_triggered_action", kAddTriggeredActionDoc, {group, type, params},
                &task_refusals::closed<kAdded, add_triggered_action>);
}

}  // namespace wendral::tools::route_tasks
