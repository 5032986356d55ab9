#include "wendral/tools/routes/task_edit.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "kestrix/value_json.h"
#include "wendral/boundary/null_params.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/boundary/param_reads.h"
#include "wendral/mission/groups/tacan_beacons.h"
#include "wendral/routes/route_eta.h"
#include "wendral/tasks/panel_waypoints.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_panels.h"
#include "wendral/tasks/task_resolvers.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/routes/route_tasks.h"
#include "wendral/tools/routes/task_carry.h"
#include "wendral/tools/routes/task_listing.h"
#include "wendral/tools/routes/task_refusals.h"

namespace wendral::tools::task_edit {

namespace pk = param_kinds;
namespace tc = task_carry;
namespace td = task_door;
namespace tl = task_lookups;
using json = nlohmann::ordered_json;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

struct EditRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// A literal form: text quoted, booleans True and False, null None, 2 and 2.0 apart.
std::string literal(const json& v) {
  if (tl::is_held_target(v)) return "<held target>";
  return pyfmt::repr(v);
}

// The tree value of the edited task: every part identical to the file's keeps the file's own value (its keys'
// kinds, integer or text, and the order of its entries); the rest is written from the edit.
Value graft(const Value* orig, const json& now) {
  if (orig && tc::_identical(kestrix::as_json(*orig), now)) return orig->clone();
  const Table* ot = orig ? orig->table() : nullptr;
  if (!ot || !(now.is_object() || now.is_array())) return kestrix::value_of_json_numbered(now);
  TableRef t = Table::make();
  if (now.is_array()) {
    for (std::size_t i = 0; i < now.size(); ++i)
      t->push_back(graft(i < ot->size() ? &ot->entry_at(i).value : nullptr, now[i]));
  } else {
    // The file's keys first, in the file's order, then the keys the edit added.
    std::set<std::string> placed;
    for (const kestrix::Entry& e : *ot) {
      const std::string text = e.key.text_form();
      if (now.contains(text) && placed.insert(text).second) t->set(e.key, graft(&e.value, now[text]));
    }
    for (auto it = now.begin(); it != now.end(); ++it)
      if (placed.insert(it.key()).second) t->set(kestrix::numbered_key(it.key()), graft(nullptr, it.value()));
  }
  t->meta() = ot->meta();
  return Value(t);
}

const json& arg(const json& p, const char* key) {
  static const json none;
  return p.contains(key) ? p[key] : none;
}

}  // namespace

namespace {

// A number the rebuild gives back with the stored value, to the round-off of a unit's conversion (a speed
// named in km/h by the file's own m/s), is kept as the file holds it.
void keep_stored_numbers(const json& stored, json& now) {
  if (!stored.is_object() || !now.is_object()) return;
  for (auto it = now.begin(); it != now.end(); ++it) {
    if (!stored.contains(it.key())) continue;
    const json& was = stored[it.key()];
    json& value = it.value();
    if (value.is_object()) {
      keep_stored_numbers(was, value);
    } else if (value.is_number() && was.is_number() && !value.is_boolean() && value != was) {
      const double a = value.get<double>(), b = was.get<double>();
      if (std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b))) value = was;
    }
  }
}

// The parameters of the TACAN beacon the task is, else null.
json* beacon_of(json& task) {
  if (task.value("id", json()) != "WrappedAction" || !task.contains("params") || !task["params"].is_object() ||
      !task["params"].contains("action") || !task["params"]["action"].is_object() ||
      task["params"]["action"].value("id", json()) != "ActivateBeacon")
    return nullptr;
  return tc::_leaf_dict(task);
}

// The parameters of a TACAN beacon the task of a ship group holds, else null: the group's category decides, so the
// beacon older editor files hold on a carrier (no unitId, no AA) is a ship's beacon too.
json* ship_beacon(const std::string& category, json& task) { return category == "ship" ? beacon_of(task) : nullptr; }

// The request, read before anything changes: the addressed task's parameters as the call names them, nulls taken out
// (a null names nothing), its enabled state, and what it names.
struct Request {
  std::int64_t group_id = 0, waypoint_index = 0, task_index = 0;
  json enabled, asked, params, named;
  std::vector<std::string> nulls;
};

// Steps 3-4: the request for the stored task of type `task_type`; refused when it asks to change nothing.
Request read_request(const json& p, const std::string& task_type) {
  Request rq;
  rq.group_id = p["group_id"].get<std::int64_t>();
  rq.waypoint_index = p["waypoint_index"].get<std::int64_t>();
  rq.task_index = p["task_index"].get<std::int64_t>();
  rq.enabled = arg(p, "enabled");
  rq.asked = arg(p, "params");
  null_params::Stripped stripped = null_params::strip_nulls_in_task(rq.asked, task_type == "ControlledTask");
  rq.params = stripped.kept;
  rq.nulls = stripped.dropped;
  if (!rq.nulls.empty() && rq.params.is_object() && rq.params.empty()) rq.params = nullptr;
  rq.named = rq.params.is_object() ? rq.params : json::object();
  if (rq.params.is_null() && rq.enabled.is_null()) {
    std::string text = "modify_task needs params, enabled, or both -- it was asked to change nothing.";
    if (!rq.nulls.empty()) {
      std::string list;
      for (const auto& n : rq.nulls) list += (list.empty() ? "" : ", ") + n;
      text += " Every parameter it was given was null (" + list +
              "), and a null means 'not named': it leaves that value as it is. To turn a setting off, name its "
              "switch false (e.g. altitudeEnabled=false).";
    }
    throw EditRefusal(text);
  }
  return rq;
}

// The task as the edit makes it, not yet written, and the fields it changed that the call did not name.
struct Edited {
  td::BuiltTask built;
  json unasked = json::array();
};

// Steps 5-15: the addressed task `a` (stored as `stored`, its JSON-safe form `before`) rebuilt from the request, with
// every field the request does not name kept, or refused before anything changes.
Edited edit_task(route_tasks::AddressedTask& a, const json& before, const json& stored, const std::string& task_type,
                 const Request& rq) {
  kestrix::Mission* mission = a.session.mission.get();
  const std::int64_t group_id = rq.group_id, waypoint_index = rq.waypoint_index;
  json params = rq.params;
  const json& named = rq.named;
  // 5.
  const auto ct = tc::_ct_inner(stored, params.is_object() ? params : json::object());
  json in_before = json::object();
  if (ct && before.contains("params") && before["params"].is_object() && before["params"].contains("task") &&
      before["params"]["task"].is_object())
    in_before = before["params"]["task"];

  std::vector<std::string> off, in_off, kept_off, in_kept_off;
  std::optional<tc::Carried> carried;
  std::optional<td::BuiltTask> rebuilt;
  json raw;
  std::optional<json> control;
  {
    // 6.
    pk::RefusedWasScope refused_was("changed");
    panel_waypoints::ActionsWaypointScope on_waypoint(waypoint_index + 1);

    // 7.
    if (params.is_object() && !params.empty()) {
      if (params.contains("inner_params")) tc::_inner_params_of(params);
      task_resolvers::_refuse_attack_qty_switch(task_type, ParamReads(params));
      std::tie(params, off) = tc::_switches_turned_off(stored, params);
      if (ct && params.contains("inner_params") && params["inner_params"].is_object()) {
        task_resolvers::_refuse_attack_qty_switch(ct->first, ParamReads(params["inner_params"]));
        auto [inner, inner_off] = tc::_switches_turned_off(ct->second, params["inner_params"]);
        in_off = inner_off;
        json again = json::object();
        for (auto it = params.begin(); it != params.end(); ++it)
          if (it.key() != "inner_params") again[it.key()] = it.value();
        if (!inner.empty()) again["inner_params"] = inner;
        params = again;
      }
      if (params.empty()) params = nullptr;
    }

    // 8.
    if (!params.is_null()) {
      kept_off = tc::_switches_kept_off(stored, params);
      if (ct)
        in_kept_off = tc::_switches_kept_off(
            ct->second, params.contains("inner_params") ? params["inner_params"] : json::object());
      carried = tc::_params_keeping_the_rest(task_type, stored, params, mission, json(group_id));
      tc::RouteKw kw;
      std::vector<TableRef> points = route_points::of(*a.group.group.node());
      kw.has_following_waypoint = waypoint_index + 1 < static_cast<std::int64_t>(points.size());
      std::optional<double> x = kestrix::as_number(a.waypoint->find("x")), y = kestrix::as_number(a.waypoint->find("y"));
      if (x && y) kw.waypoint_xy = td::XY{*x, *y};
      kw.waypoint_alt = kestrix::as_number(a.waypoint->find("alt"));
      rebuilt = tc::_build_rebuild(task_type, *carried, mission, json(group_id), kw);
      raw = rebuilt->task;
      control = tc::_control_rebuild(task_type, stored, mission, json(group_id), kw);
    }
    // 9. The scopes end here, on every way out.
  }

  // 10.
  Edited out;
  td::BuiltTask& edited = out.built;
  edited.task = stored;
  const json ip = params.is_object() && params.contains("inner_params") && params["inner_params"].is_object()
                      ? params["inner_params"]
                      : json::object();
  if (rebuilt) {
    edited = std::move(*rebuilt);
    json& t = edited.task;
    t["auto"] = stored.contains("auto") && stored["auto"].is_boolean() ? stored["auto"] : json(false);
    if (stored.contains("number") && stored["number"].is_number() && stored["number"].get<double>() != 0)
      t["number"] = stored["number"];
    t["enabled"] = stored.contains("enabled") && stored["enabled"].is_boolean() ? stored["enabled"] : json(true);
    if (stored.contains("name")) t["name"] = stored["name"];
    tc::_keep_beacon_system(before, t);
    tc::_keep_eds_weapon(task_type, before, t, params, mission, json(group_id));
    tc::_keep_files_editor_marks(before, t, params);
    if (ct)
      if (json* view = tc::_ct_leaf(t)) {
        tc::_keep_eds_weapon(ct->first, in_before, *view, ip, mission, json(group_id));
        tc::_keep_files_editor_marks(in_before, *view, ip);
      }
  }
  json& task = edited.task;

  // 11.-12.
  for (const auto* list : {&off, &kept_off})
    for (const auto& sw : *list) tc::_set_switch(task, sw, false);
  tc::_keep_wpt_flag_manual(task.contains("params") && task["params"].is_object() ? &task["params"] : nullptr,
                            tc::_task_leaves(before), off, kept_off);
  if (ct)
    if (json* view = tc::_ct_leaf(task)) {
      json& vp = (*view)["params"];
      if (vp.is_object()) {
        for (const auto* list : {&in_off, &in_kept_off})
          for (const auto& sw : *list) vp[sw] = false;
        tc::_keep_wpt_flag_manual(&vp, tc::_task_leaves(in_before), in_off, in_kept_off);
      }
    }

  // 13.-14.
  if (rebuilt) {
    tc::_keep_every_unnamed_field(stored, edited, named, raw, control, ct.has_value(), &*carried);
    // A ship's beacon takes the system, air-to-air flag and frequency the beacon rules give it, as add_task writes
    // them: a carrier's beacon in older editor files holds its template's, which an edit does not keep.
    if (json* leaf = ship_beacon(a.group.category, task)) {
      if (json* built = tc::_leaf_dict(raw))
        for (const char* key : {"system", "AA", "frequency"}) {
          if (built->contains(key))
            (*leaf)[key] = (*built)[key];
          else
            leaf->erase(key);
        }
    } else if (json* leaf = beacon_of(task)) {
      // Any other beacon keeps the air-to-air flag and system the file stores unless the edit names the flag or
      // the band; its frequency is the one its flag, band and channel give once any of them changed.
      const json was = tc::_task_leaves(before);
      auto changed = [&](const char* key) {
        return !tc::_identical(was.contains(key) ? &was[key] : nullptr, leaf->contains(key) ? &(*leaf)[key] : nullptr);
      };
      if (changed("AA") || changed("modeChannel") || changed("channel"))
        (*leaf)["frequency"] = tacan_beacons::stored_frequency_hz(*leaf);
    }
    if (stored.contains("params")) keep_stored_numbers(stored["params"], task["params"]);
    std::set<std::string> leave;
    for (const char* f : {"file", "subtitle"})
      if (!tc::_field_named(f, named)) leave.insert(f);
    task_panels::_subtitle_to_dictionary(mission, task, leave);
  }

  // A carried last waypoint answers to the lead the edit names: kept when that lead's route has it, else
  // refused as add_task refuses it.
  if (rebuilt && named.contains("group_id") && !named.contains("last_waypoint")) {
    static const std::set<std::string> followers = {"Follow", "Escort", "RecoveryTanker"};
    const json id = task.value("id", json());
    json* leaf = task.contains("params") && task["params"].is_object() ? &task["params"] : nullptr;
    if (leaf && id.is_string() && followers.count(id.get<std::string>()) &&
        leaf->value("lastWptIndexFlag", json(false)) == json(true) && leaf->contains("lastWptIndex") &&
        leaf->contains("groupId")) {
      pk::RefusedWasScope refused_was("changed");
      panel_waypoints::_last_waypoint((*leaf)["lastWptIndex"], mission, (*leaf)["groupId"]);
    }
  }

  // 15.
  json& unasked = out.unasked;
  if (rebuilt || !off.empty() || !in_off.empty()) unasked = tc::_changed_without_being_asked(before, task, named);
  // No edit names a beacon's system itself: a ship's is the one the beacon rules give a ship, whichever channel or
  // band the edit names, any other's moves in its family with the band, so a change of it is named with the fields
  // the edit did not name.
  if (rebuilt)
    if (json* leaf = beacon_of(task)) {
      const json was = tc::_task_leaves(before);
      const json now = leaf->value("system", json());
      const json old = was.value("system", json());
      const bool listed =
          std::any_of(unasked.begin(), unasked.end(), [](const json& e) { return e["field"] == "system"; });
      if (!listed && !tc::_identical(old, now)) {
        unasked.push_back(json{{"field", "system"}, {"was", old}, {"now", now}});
        std::sort(unasked.begin(), unasked.end(), [](const json& x, const json& y) {
          return x["field"].get<std::string>() < y["field"].get<std::string>();
        });
      }
    }
  return out;
}

// Step 16 and the reply: the edited task written over the addressed one, its enabled state as the request gives it.
json write_and_reply(route_tasks::AddressedTask& a, const json& before, const std::string& task_type,
                     const Request& rq, Edited& edit) {
  json& task = edit.built.task;
  const json& unasked = edit.unasked;
  // 16.
  if (!rq.enabled.is_null()) task["enabled"] = rq.enabled;
  {
    Value orig(a.task);
    Value written = graft(&orig, task);
    kestrix::Metadata meta = a.task->meta();
    *a.task = *written.table();
    a.task->meta() = meta;
  }
  a.session.dirty = true;
  const json after = task_listing::_jsonsafe_task_dict(*a.task);

  json out = json::object();
  out["group_id"] = rq.group_id;
  out["waypoint_index"] = rq.waypoint_index;
  out["task_index"] = rq.task_index;
  out["task_type"] = task_type;
  out["auto"] = after.contains("auto") && after["auto"].is_boolean() ? after["auto"] : json(false);
  out["before"] = before;
  out["after"] = after;
  json key_report = tc::_key_removed(task_type, before, after, rq.asked.is_object() ? rq.asked : json::object());
  for (auto it = key_report.begin(); it != key_report.end(); ++it) out[it.key()] = it.value();
  if (!rq.nulls.empty()) out["null_params_ignored"] = rq.nulls;
  out["note"] = std::string(route_tasks::_REGEN_NOTE);
  json warnings = route_tasks::_task_warnings(edit.built);
  if (!unasked.empty()) {
    std::string message = "These fields changed although this call did not name them -- check them: ";
    for (std::size_t i = 0; i < unasked.size(); ++i)
      message += (i ? ", " : "") + unasked[i]["field"].get<std::string>() + " " + literal(unasked[i]["was"]) + " -> " +
                 literal(unasked[i]["now"]);
    warnings.push_back(json{{"check", "changed_without_being_asked"}, {"message", message}, {"fields", unasked}});
  }
  if (auto beside = route_tasks::_beacon_beside_another(a.group, rq.waypoint_index, rq.task_index))
    warnings.push_back(*beside);
  out["warnings"] = warnings;
  return out;
}

}  // namespace

json modify_task(SessionManager& pool, json& p) {
  // 1.-2.
  route_tasks::AddressedTask a = route_tasks::_addressed_task(
      pool, p["session_id"].get<std::string>(), p["group_id"].get<std::int64_t>(),
      p["waypoint_index"].get<std::int64_t>(), p["task_index"].get<std::int64_t>());
  const json before = task_listing::_jsonsafe_task_dict(*a.task);
  const json stored = kestrix::as_json(Value(a.task));
  const std::string task_type = task_listing::_readable_task_type(stored);
  const Request rq = read_request(p, task_type);
  Edited edit = edit_task(a, before, stored, task_type, rq);
  return write_and_reply(a, before, task_type, rq, edit);
}

namespace {

constexpr const char* kModifyTaskDoc =
    "Change an existing waypoint task's parameters in place -- above all a tanker's TACAN beacon, which the flight "
    "tools write on channel 1X.\n\n"
    "Editing an auto action (one the Mission Editor generated from the group's task) leaves it flagged auto; the "
    "reply's note says how durable the edit is.\n\n"
    "The task is rebuilt through the same construction add_task uses: the same validation, TACAN unit binding, "
    "warnings and Lua compile check (with the game's own Lua, never run), without the editor's offer check. "
    "params changes only what it names; every other parameter keeps its value, and a value that follows from a "
    "changed one updates with it (a TACAN frequency follows its channel; an attack moved to a new target keeps its "
    "weapon only while the editor offers that weapon against the new target, else it takes the editor's default). "
    "The same holds for a ControlledTask's inner_params. Anything else that changes is named in warnings under "
    "changed_without_being_asked. The task's type cannot change (remove_task and add_task do that).\n\n"
    "The file's names are accepted too (attackQty, groupAttack and the like), with values read as the file holds "
    "them, except where the file's name is also the tool's (direction is read in degrees though the file holds "
    "radians). A switch such as attackQtyLimit or altitudeEnabled follows its value: it is accepted when it agrees "
    "with the rest of the edit and refused when it contradicts it, and named false on its own it turns its setting "
    "off while keeping the stored value (altitudeEnabled=false drops the attack altitude, directionEnabled=false "
    "the attack direction, maxDistEnabled=false an Engage Targets' distance), inside inner_params too. A parameter "
    "given as null is not named: it keeps its value and is listed under null_params_ignored (inside inner_params as "
    "inner_params.<name>); a null never turns a setting off.\n\n"
    "The auto flag, the task's number and its enabled state are kept unless enabled is passed. task_index is "
    "get_route's index field for the waypoint's tasks; indices do not shift. The reply holds the task before and "
    "after.";

}  // namespace

void register_tools(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  auto opt = [](const char* n, mcp::Type t) { return mcp::with_default(n, optional(std::move(t)), nullptr); };
  add_pool_tool(server, pool, "modify_task", kModifyTaskDoc,
                {mcp::required("group_id", integer()), mcp::required("waypoint_index", integer()),
                 mcp::required("task_index", integer()), opt("params", dict()), opt("enabled", boolean())},
                &task_refusals::closed<task_refusals::kChanged, modify_task>);
}

}  // namespace wendral::tools::task_edit
