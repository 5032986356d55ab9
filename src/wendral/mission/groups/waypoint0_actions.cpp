// The editor's automatic actions on waypoint 0 of a new group, each checked against the permitted actions and
// the unit's capability, and built in the form the mission file stores.
#include "wendral/mission/groups/waypoint0_actions.h"

#include <algorithm>
#include <map>
#include <set>

#include "kestrix/value_json.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/groups/tacan_beacons.h"
#include "wendral/text/pyfmt.h"

namespace wendral::waypoint0_actions {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

std::string q(std::string_view s) { return pyfmt::repr(std::string(s)); }

// Null when the group has no points or the first one is not a table; _build_waypoint0 then returns
// before it attaches anything.
Table* waypoint0_of(Table& group) {
  Table& points = ground_groups::points_of(group);
  return points.empty() ? nullptr : points.value_at(0).table();
}

// _airframe_can refuses the three FAC actions to these countries. The lookup is exact and
// case-sensitive, so a spelling that is not listed here passes.
const std::set<std::string>& NON_WESTERN_COUNTRIES() {
  static const std::set<std::string> names = {"Abkhazia", "Belarus", "China",   "GDR",  "Insurgents",
                                              "Russia",   "South Ossetia", "Ukraine", "USSR", "Yugoslavia"};
  return names;
}

// Wording for the refusal reason only; GATE_FLAGS decides whether a unit passes. An action missing
// here is named by its own id, as in "has no ACTIVATE_ICLS".
const std::map<std::string, std::string>& GATE_HARDWARE() {
  static const std::map<std::string, std::string> table = {{"ACTIVATE_TACAN", "TACAN"}, {"EPLRS", "EPLRS"}};
  return table;
}

// The capability flag each gated action needs of the unit type.
const std::map<std::string, std::string>& GATE_FLAGS() {
  static const std::map<std::string, std::string> table = {
      {"EPLRS", "EPLRS"}, {"ACTIVATE_TACAN", "TACAN"}, {"ACTIVATE_ICLS", "ICLS"}};
  return table;
}

// Turns an entry's kind into the key of the matching list under layer 2's "action_ids". Null, for
// a kind that is no string or not one of these four, makes _build_waypoint0 skip the
// permitted-actions check for that entry.
const char* list_name(const json& kind) {
  if (!kind.is_string()) return nullptr;
  const std::string k = kind.get<std::string>();
  if (k == "TASK") return "task";
  if (k == "ENROUTE_TASK") return "enroute_task";
  if (k == "COMMAND") return "command";
  if (k == "OPTION") return "option";
  return nullptr;
}

// The result is always a table: null, a non-object or an empty object gives an empty one. The
// clone is what outlives the local value.
TableRef params_table(const json& params) {
  if (params.is_object() && !params.empty()) {
    Value v = kestrix::value_of_json(params);
    if (v.table()) return v.table()->clone();
  }
  return Table::make();
}

// The common shell of every task built here. "auto" and "number" are only starting values, since
// _build_waypoint0 overwrites both when it appends the task.
TableRef task_table(const std::string& id, TableRef params) {
  TableRef t = Table::make();
  t->set("enabled", Value(true));
  t->set("auto", Value(false));
  t->set("id", Value(id));
  t->set("number", Value(std::int64_t{1}));
  t->set("params", Value(std::move(params)));
  return t;
}

// Nests the action one level deeper than a plain task: the outer id is "WrappedAction", and the
// real id and parameters sit under params.action.
TableRef wrapped(const std::string& action_id, TableRef params) {
  TableRef action = Table::make();
  action->set("id", Value(action_id));
  action->set("params", Value(std::move(params)));
  TableRef outer = Table::make();
  outer->set("action", Value(action));
  return task_table("WrappedAction", outer);
}

}  // namespace

// The order of cases matters: Option and EPLRS are recognised by task id whatever their kind, then
// other commands are wrapped, and what remains becomes a plain task. A null result is reported by
// _build_waypoint0 as unbuildable.
TableRef _me_action(const json& entry, std::string_view category, const std::optional<std::string>& unit_type) {
  const std::string task_id = entry.contains("task_id") && entry["task_id"].is_string()
                                  ? entry["task_id"].get<std::string>()
                                  : std::string();
  const json params = entry.contains("params") && entry["params"].is_object() ? entry["params"] : json::object();
  const std::string kind = entry.contains("kind") && entry["kind"].is_string() ? entry["kind"].get<std::string>() : "";
  if (task_id == "Option") {
    json copy = params;
    // A "value" inside the params wins over the entry's own; the entry's value only fills a gap,
    // and a null one is ignored. An option without a name cannot be built.
    if (entry.contains("value") && !entry["value"].is_null() && !copy.contains("value")) copy["value"] = entry["value"];
    if (!copy.contains("name")) return nullptr;
    return wrapped("Option", params_table(copy));
  }
  // The entry's own params are not used. The groupId is a fixed 1 at this point, and
  // _build_waypoint0 calls _fix_eplrs_group_id once the tasks are attached, if it was given a
  // mission.
  if (task_id == "EPLRS") return wrapped("EPLRS", params_table({{"value", true}, {"groupId", 1}}));
  if (kind == "COMMAND" && !task_id.empty()) {
    json copy = params;
    if (task_id == "ActivateBeacon") copy = tacan_beacons::_tacan_beacon_params(copy, category, unit_type);
    return wrapped(task_id, params_table(copy));
  }
  if (task_id.empty()) return nullptr;
  TableRef t = task_table(task_id, params_table(params));
  // Only plain tasks carry a key; the wrapped forms above return before this.
  if (entry.contains("key") && entry["key"].is_string() && !entry["key"].get<std::string>().empty())
    t->set("key", Value(entry["key"].get<std::string>()));
  return t;
}

// Three answers: true, false and none. The FAC test comes first because it depends on the country
// alone and so works without a unit type. None means that no gate applies or the type is unknown,
// and the caller refuses only on an explicit false.
std::optional<bool> _airframe_can(std::string_view action_id, std::string_view type_id, std::string_view country) {
  if (action_id == "FAC" || action_id == "FAC_ENGAGE_GROUP" || action_id == "FAC_ATTACK_GROUP")
    return !NON_WESTERN_COUNTRIES().count(std::string(country));
  auto gate = GATE_FLAGS().find(std::string(action_id));
  if (gate == GATE_FLAGS().end() || type_id.empty()) return std::nullopt;
  // A type the unit table does not carry is never refused.
  return ed_unit_gates::has_flag(type_id, gate->second);
}

// Each layer 3 entry passes the permitted list, then the capability gate, then the builder, and
// the first step to fail decides whether it lands in rejected, dropped or unbuildable. What passes
// is appended to waypoint 0 in layer 3's order. The EPLRS and TACAN steps come after the loop
// because they work on the group with its tasks in place.
Waypoint0Lists _build_waypoint0(Table& group, const std::string& type_id, std::string_view category,
                                std::string_view group_task, std::string_view country, kestrix::Mission* mission) {
  Waypoint0Lists out;
  const json layer3 = dcs_task_filter::auto_actions_for(category, group_task);
  const json layer2 = dcs_task_filter::actions_for(category, group_task);
  Table* wp = waypoint0_of(group);
  if (!wp) return out;
  const bool layer2_ok = layer2.value("available", false);
  if (!layer3.value("available", false)) out.unread = ground_groups::waypoint0_unread_warning(layer3);
  const json actions = layer3.contains("actions") ? layer3["actions"] : json::array();
  for (const json& entry : actions) {
    const std::string action_id = entry.value("action_id", std::string());
    const json kind = entry.contains("kind") ? entry["kind"] : json(nullptr);
    const char* list = list_name(kind);
    // If layer 2 is unavailable or the kind has no list, the entry is not checked here. If layer 2
    // is available but lacks that list, the list counts as empty and the entry is rejected.
    if (layer2_ok && list) {
      const json& ids = layer2.contains("action_ids") ? layer2["action_ids"] : json::object();
      const json permitted = ids.contains(list) ? ids[list] : json::array();
      if (std::find(permitted.begin(), permitted.end(), json(action_id)) == permitted.end()) {
        out.rejected.push_back({{"action_id", action_id},
                                {"kind", kind},
                                {"reason", "not offered in the " + std::string(list) + " list for a " +
                                               std::string(category) + " " + std::string(group_task) + " group"}});
        continue;
      }
    }
    // Comparing with an optional that holds false lets both true and none through; testing the
    // optional for a value would confuse "not gated" with "refused".
    if (_airframe_can(action_id, type_id, country) == std::optional<bool>(false)) {
      std::string reason;
      // A prefix test. No id in GATE_FLAGS starts with FAC, so a refused id that does was refused
      // for its country.
      if (action_id.rfind("FAC", 0) == 0) {
        reason = q(country) + " is not a western country";
      } else {
        auto hw = GATE_HARDWARE().find(action_id);
        reason = q(type_id) + " has no " + (hw != GATE_HARDWARE().end() ? hw->second : action_id);
      }
      out.dropped.push_back({{"action_id", action_id},
                             {"kind", kind},
                             {"reason", reason},
                             {"gate", "ED's own verifyGroupCapability for this action"}});
      continue;
    }
    TableRef task = _me_action(entry, category, type_id.empty() ? std::nullopt : std::optional<std::string>(type_id));
    if (!task) {
      out.unbuildable.push_back({{"action_id", action_id}, {"kind", kind}, {"reason", "no model representation"}});
      continue;
    }
    task->set("auto", Value(true));
    Table& tasks = ground_groups::tasks_of(*wp);
    // The number is taken before the append, so it is one-based and follows the tasks already
    // there: with two present, the new one gets 3.
    task->set("number", Value(static_cast<std::int64_t>(tasks.size()) + 1));
    tasks.push_back(Value(task));
    json rec = {{"action_id", action_id}, {"kind", kind}};
    if (entry.contains("task_id") && !entry["task_id"].is_null()) rec["task_id"] = entry["task_id"];
    rec["from"] = entry.contains("from") ? entry["from"] : json(nullptr);
    out.attached.push_back(rec);
  }
  if (mission)
    if (auto used_up = ground_groups::_fix_eplrs_group_id(*mission, group, category)) {
      json attached = json::array();
      for (json& rec : out.attached)
        if (rec.value("action_id", std::string()) != "EPLRS") attached.push_back(rec);
        else out.dropped.push_back({{"action_id", "EPLRS"}, {"kind", rec["kind"]}, {"reason", *used_up}});
      out.attached = attached;
      out.warnings.push_back(*used_up);
    }
  ground_groups::_bind_tacan_unit_id(group);
  out.table_used = layer3.contains("table_used") ? layer3["table_used"] : json(nullptr);
  return out;
}

}  // namespace wendral::waypoint0_actions
