/*
 * Applies the Mission Editor's panel rules to task parameters and to built tasks. One group of
 * functions takes the caller's parameters, compares them under the editor's own keys, and returns
 * them either unchanged or as a copy with defaults added. Another edits a task's JSON in place,
 * following params and, for wrapped actions, params.action.params. Values the panel would not
 * offer are refused by throwing, and targets marked as held pass the checks untouched. Most steps
 * need a mission, and many also the owning group, and do nothing without them; the message step
 * also adds entries to the mission's archive.
 */
#include "wendral/tasks/task_panels.h"

#include <algorithm>

#include "kestrix/value_json.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/gamedata/target_types.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/tasks/ed_actions.h"
#include "wendral/tasks/ed_weapon_defaults.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/panel_waypoints.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::task_panels {

namespace ea = ed_actions;
namespace pk = param_kinds;
namespace tl = task_lookups;

namespace {

// The editor's key a caller's name fills (the name itself when the action does not accept it).
std::string editor_key(const std::vector<std::pair<std::string, std::string>>& accepted, const std::string& name) {
  // Falling back to the name itself lets callers compare against an editor key without first
  // asking whether the name is accepted. Where that difference matters, accepts is asked as well.
  for (const auto& [n, k] : accepted)
    if (n == name) return k;
  return name;
}

bool accepts(const std::vector<std::pair<std::string, std::string>>& accepted, const std::string& name) {
  for (const auto& [n, k] : accepted)
    if (n == name) return true;
  return false;
}

// Whether some name of the map fills `key` with a non-null value.
bool given_key(const json& params, const std::vector<std::pair<std::string, std::string>>& accepted,
               std::string_view key) {
  for (const auto& [n, v] : params.items())
    if (editor_key(accepted, n) == key && !v.is_null()) return true;
  return false;
}

// Null, false, 0, -1 and empty text count as no target; the text "0", arrays and objects do not. A
// held target is a marked 0, so callers test is_held_target separately instead of relying on this
// answer.
bool empty_target(const json& v) {
  if (v.is_null()) return true;
  if (v.is_boolean()) return !v.get<bool>();
  if (v.is_number()) {
    double d = v.get<double>();
    return d == 0 || d == -1;
  }
  if (v.is_string()) return v.get<std::string>().empty();
  return false;
}

void refuse_unknown_reference(std::string_view name, const std::string& key, const json& value,
                              const std::string& kind) {
  throw tl::TaskRefusal(std::string(name) + ": " + ea::_snake(key) + " = " + pyfmt::repr(value) + " is not a " +
                        kind + " in this mission. Nothing was written.");
}

}  // namespace

// ---- Targets and references ----

bool _reference_exists(const kestrix::Mission& mission, std::string_view kind, const json& value) {
  // An id that whole_form cannot read exists nowhere, so it is reported as missing rather than
  // raising an error of its own. Group and unit lookups include statics. A kind other than group,
  // unit or zone answers false, which makes the callers refuse the value.
  auto id = tl::whole_form(value);
  if (!id) return false;
  if (kind == "group") return tl::_group_or_none(&mission, *id).has_value();
  if (kind == "unit") return tl::unit_anywhere(mission, *id).has_value();
  if (kind == "zone") {
    for (const kestrix::TableRef& z : trigger_section::zones(mission))
      if (kestrix::whole_number(z->find("zoneId")) == *id) return true;
    return false;
  }
  return false;
}

// The kind shown in brackets comes from refs, so a key listed in targets should have its pair
// there too.
std::string _missing_target_message(std::string_view name, const std::vector<std::string>& targets,
                                    const std::vector<std::pair<std::string, std::string>>& refs) {
  std::string out = std::string(name) +
                    " needs a target, and none was given. In the Mission Editor this action picks one when it is "
                    "added; without it, DCS loads the action and it does nothing. Pass one of: ";
  for (size_t i = 0; i < targets.size(); ++i) {
    std::string what;
    for (const auto& [k, kind] : refs)
      if (k == targets[i]) what = kind;
    out += (i ? ", " : "") + ea::_snake(targets[i]) + " (a " + what + ")";
  }
  return out + ". Nothing was written.";
}

void _template_position(std::string_view action_id, const json& params, const kestrix::Mission* mission) {
  if (!mission) return;
  const auto accepted = ea::accepted_params(action_id);
  std::optional<double> x, y;
  for (const auto& [n, v] : params.items()) {
    // Names are translated first, so a coordinate is found under whichever accepted spelling the
    // caller used. A value that is not a number is passed over as if it were absent.
    const std::string key = editor_key(accepted, n);
    if (key == "x" && v.is_number()) x = v.get<double>();
    if (key == "y" && v.is_number()) y = v.get<double>();
  }
  // One coordinate is enough to start the check, and the other then counts as 0: x = 5000 alone is
  // tested as (5000, 0). Without a known map for the mission nothing is tested. The cast is needed
  // because the map lookup takes a mutable mission, while this function promises a const one.
  if (!x && !y) return;
  if (kestrix::Terrain* map = mission_map_or_null(const_cast<kestrix::Mission&>(*mission)))
    coords::require_on_globe(*map, x.value_or(0), y.value_or(0));
}

json _panel_targets(std::string_view action_id, const json& params, const kestrix::Mission* mission) {
  const auto allowed = ea::accepted_params(action_id);
  json given = json::object();
  // Names the action does not accept are dropped from this working copy but stay in the returned
  // parameters. If two spellings fill the same key, the later one wins.
  for (const auto& [n, v] : params.items())
    if (accepts(allowed, n)) given[editor_key(allowed, n)] = v;
  const auto refs = ea::reference_fields(action_id);
  const std::string name = ea::canonical_name(action_id);
  const auto targets = ea::target_fields(action_id);
  // One non-null target field is enough. This test comes before the mission test, so a missing
  // target is refused even when there is no mission to look in. A 0 passes as given at this point;
  // _refined_targets judges the built task more strictly.
  if (!targets.empty() && std::none_of(targets.begin(), targets.end(), [&](const std::string& k) {
        return given.contains(k) && !given[k].is_null();
      }))
    throw tl::TaskRefusal(_missing_target_message(name, targets, refs));
  if (!mission) return params;
  for (const auto& [key, kind] : refs) {
    if (!given.contains(key)) continue;
    const json& v = given[key];
    if (v.is_null() || tl::is_held_target(v)) continue;
    // For unloading, _ALL_GROUP stands for the whole group rather than a unit id, so looking it up
    // as a unit would wrongly refuse it.
    if (action_id == "EXTERNAL_CARGO_UNLOAD" && key == "unitIdTransport" && tl::_same_id(v, _ALL_GROUP)) continue;
    if (!_reference_exists(*mission, kind, v)) refuse_unknown_reference(name, key, v, kind);
  }
  // A group to escort with no last waypoint, or a null one, takes the cutoff worked out from the
  // escorted group's route. If that group is not found or has no route points, the parameters go
  // back unchanged. _ground_escort_no_group handles the opposite case, where no group is given.
  if (action_id == "GROUND_ESCORT" && given.contains("groupId") && !given["groupId"].is_null() &&
      (!given.contains("lastWptIndex") || given["lastWptIndex"].is_null())) {
    auto lead = tl::_group_or_none(mission, given["groupId"]);
    if (lead && !route_points::of(lead->group).empty()) {
      json copy = params;
      // The cutoff is worked out in an empty object and then copied over, so the caller's other
      // parameters cannot be changed by it. The index is copied only when one was set; the flag is
      // copied in either case.
      json filled = json::object();
      panel_waypoints::_eds_cutoff(filled, lead);
      copy["lastWptIndexFlag"] = filled["lastWptIndexFlag"];
      if (filled.contains("lastWptIndex")) copy["lastWptIndex"] = filled["lastWptIndex"];
      return copy;
    }
  }
  return params;
}

// For actions that may go without a target, a reference holding null, false or 0 is removed, so
// the task carries no key at all instead of an empty id. Values such as -1 or text stay.
void _no_target_written(std::string_view action_id, json& inner) {
  if (!ea::NO_TARGET_NEEDED().count(std::string(action_id)) || !inner.is_object()) return;
  for (const auto& [key, kind] : ea::reference_fields(action_id)) {
    if (!inner.contains(key)) continue;
    const json& v = inner[key];
    // This test must come before the zero test, since a held target is itself a 0 and would be
    // erased.
    if (tl::is_held_target(v)) continue;
    if (v.is_null() || (v.is_boolean() && !v.get<bool>()) || (v.is_number() && v.get<double>() == 0))
      inner.erase(key);
  }
}

// Finds the object that holds a task's own fields: the action's params for a WrappedAction,
// otherwise the task's params. The pointer leads into task, so it must not be used after that part
// of the task is replaced. Null means the task has no params object.
json* _rebuilt_leaf(json& task) {
  if (!task.is_object() || !task.contains("params") || !task["params"].is_object()) return nullptr;
  json& params = task["params"];
  if (task.value("id", json()) == "WrappedAction" && params.contains("action") && params["action"].is_object()) {
    json& action = params["action"];
    // A wrapped action without usable params gets an empty object, so the caller has somewhere to
    // write.
    if (!action.contains("params") || !action["params"].is_object()) action["params"] = json::object();
    return &action["params"];
  }
  return &params;
}

void _refined_targets(std::string_view task_type, json& task, const kestrix::Mission* mission) {
  static const std::set<std::string> emitters = {"ACTIVATE_TACAN", "ACTIVATE_ICLS", "ACTIVATE_ACLS",
                                                 "ACTIVATE_LINK4"};
  // The builders' own short spellings (WWIIFollow, FACAttack) name the same actions as the editor's.
  auto id = task_kinds::action_of(task_type);
  // These four actions leave before any step, so their references are neither removed nor checked
  // here.
  if (!id || emitters.count(*id)) return;
  const auto targets = ea::target_fields(*id);
  const auto refs = ea::reference_fields(*id);
  if (targets.empty() && refs.empty()) return;
  if (!task.is_object() || !task.contains("params") || !task["params"].is_object()) return;
  json* inner = &task["params"];
  // A wrapped action keeps its fields one level deeper. An empty action, or one without params,
  // has nothing to check and is left as it is.
  if (inner->contains("action")) {
    json& action = (*inner)["action"];
    if (!action.is_object() || action.empty() || !action.contains("params")) return;
    inner = &action["params"];
  }
  if (!inner->is_object()) return;
  const std::string name = ea::canonical_name(*id);
  // Empty references are removed before the mission test, so this cleaning happens without a
  // mission too, while the checks below need one.
  _no_target_written(*id, *inner);
  if (!mission) return;
  // Stricter than _panel_targets: 0, -1, false and empty text do not count as a target in the
  // built task, but a held 0 does.
  if (!targets.empty() && std::none_of(targets.begin(), targets.end(), [&](const std::string& k) {
        return inner->contains(k) && (tl::is_held_target((*inner)[k]) || !empty_target((*inner)[k]));
      }))
    throw tl::TaskRefusal(_missing_target_message(name, targets, refs));
  for (const auto& [key, kind] : refs) {
    if (!inner->contains(key)) continue;
    const json& v = (*inner)[key];
    // Empty values are skipped rather than looked up. That also lets through the -1 that means the
    // whole group when cargo is unloaded.
    if (empty_target(v) || tl::is_held_target(v)) continue;
    if (!_reference_exists(*mission, kind, v)) refuse_unknown_reference(name, key, v, kind);
  }
}

// ---- makeParams ----

std::set<std::int64_t> _others_using(const kestrix::Mission& mission, const kestrix::Group& group,
                                     std::string_view action, bool vehicles_only) {
  // Gathers the channels that the given action already uses on the routes of other groups, so
  // _make_params can propose a free one.
  std::set<std::int64_t> taken;
  for (auto& g : naming::all_groups(mission)) {
    // Groups are compared by their node, not by id or name. Leaving the group itself out means its
    // own present channel still counts as free for it.
    if (g.group.node() == group.node()) continue;
    if (vehicles_only && g.category != "vehicle") continue;
    for (const kestrix::TableRef& point : route_points::of(g.group)) {
      json p = kestrix::as_json(kestrix::Value(point));
      // The list is taken from the point's task.params.tasks when those levels are objects, and
      // otherwise from tasks on the point itself.
      json tasks = p.contains("task") && p["task"].is_object() && p["task"].contains("params") &&
                           p["task"]["params"].is_object()
                       ? p["task"]["params"].value("tasks", json())
                       : p.value("tasks", json());
      // A list may arrive as an object with its positions as keys. Only the values are kept, and
      // their order does not matter because the result is a set.
      if (tasks.is_object()) {
        json list = json::array();
        for (auto& [k, v] : tasks.items()) list.push_back(v);
        tasks = list;
      }
      if (!tasks.is_array()) continue;
      for (const json& t : tasks) {
        if (!t.is_object()) continue;
        json params = t.value("params", json::object());
        if (!params.is_object()) continue;
        json act = params.value("action", json::object());
        if (!act.is_object() || act.value("id", json()) != action) continue;
        json ap = act.value("params", json::object());
        if (!ap.is_object() || !ap.contains("channel") || ap["channel"].is_null()) continue;
        // The channel must be stored as a number: 12 and 12.0 both give 12, while the text "12" is
        // ignored although whole_form could read it.
        if (auto n = tl::whole_form(ap["channel"]); n && ap["channel"].is_number()) taken.insert(*n);
      }
    }
  }
  return taken;
}

json _make_params(std::string_view action_id, const kestrix::Mission& mission, const kestrix::Group& group,
                  const kestrix::Country* country) {
  // Gives the lowest channel not taken, so {1, 2, 4} yields 3. When all channels from 1 to top are
  // taken it gives top, which means the result is not guaranteed to be unused.
  auto first_free = [](const std::set<std::int64_t>& taken, std::int64_t top) {
    for (std::int64_t c = 1; c <= top; ++c)
      if (!taken.count(c)) return c;
    return top;
  };
  if (action_id == "SET_CALLSIGN") {
    // Without a country, or with one that has no id, the callsign falls to the named form below.
    // Only a country listed as non-western gets the numeric callsign with callnameFlag off.
    std::optional<std::int64_t> cid = country ? country->id() : std::nullopt;
    if (cid && naming::NON_WESTERN_COUNTRY_IDS().count(*cid)) return json{{"callnameFlag", false}, {"callsign", 500}};
    return json{{"callnameFlag", true}, {"callname", 1}, {"number", 1}};
  }
  // Channels of groups of every category count here, with 40 as the highest. ACTIVATE_GCI below
  // counts vehicle groups only and stops at 20.
  if (action_id == "ACTIVATE_RSBN")
    return json{{"channel", first_free(_others_using(mission, group, "ActivateRSBN", false), 40)},
                {"callsign", "TKR"}};
  if (action_id == "ACTIVATE_GCI") {
    std::optional<std::int64_t> gci;
    // The loop does not stop at the first match, so with several fitting units the last one in the
    // group is used. If none fits, unitId is left out altogether.
    for (const kestrix::Unit& u : group.units())
      if (ed_unit_gates::has_attribute(tl::unit_type(u), "GCI") == true) gci = u.id();
    json out{{"channel", first_free(_others_using(mission, group, "ActivateGCI", true), 20)},
             {"radius", _GCI_RADIUS_M},
             {"x", 0},
             {"y", 0}};
    if (gci) out["unitId"] = *gci;
    return out;
  }
  // An empty object tells _with_make_params that this action has no defaults to add.
  return json::object();
}

json _with_make_params(std::string_view action_id, const json& params, const kestrix::Mission* mission,
                       const std::optional<json>& group_id) {
  if (!mission || !group_id) return params;
  auto found = tl::_group_or_none(mission, *group_id);
  if (!found) return params;
  json made = _make_params(action_id, *mission, found->group, &found->country);
  if (made.empty()) return params;
  const auto accepted = ea::accepted_params(action_id);
  std::set<std::string> given;
  // Names are recorded whatever their value, so a parameter given as null also keeps the default
  // from being filled in.
  for (const auto& [n, v] : params.items()) given.insert(editor_key(accepted, n));
  json out = json::object();
  // Defaults go in first and the caller's parameters after them, so the caller wins. SET_CALLSIGN
  // with number = 3 for a western country becomes callnameFlag true, callname 1, number 3.
  for (const auto& [k, v] : made.items())
    if (!given.count(k)) out[k] = v;
  for (const auto& [k, v] : params.items()) out[k] = v;
  return out;
}

// ---- Pickers and boxes ----

json _transport_unit(std::string_view action_id, const json& params, const kestrix::Mission* mission,
                     const std::optional<json>& group_id) {
  const bool unload = action_id == "EXTERNAL_CARGO_UNLOAD";
  if (!(unload || action_id == "EXTERNAL_CARGO_LOAD" || action_id == "CARGO_TRANSPORTATION_PLANE")) return params;
  if (!mission || !group_id) return params;
  auto found = tl::_group_or_none(mission, *group_id);
  if (!found) return params;
  std::vector<std::int64_t> ids;
  for (const kestrix::Unit& u : found->group.units())
    if (auto id = u.id()) ids.push_back(*id);
  // With no unit ids there is nothing to choose from, so even a transport the caller gave is left
  // unjudged.
  if (ids.empty()) return params;
  const auto accepted = ea::accepted_params(action_id);
  bool any = false;
  for (const auto& [n, v] : params.items()) {
    // A null counts as not given, so the default below can still be filled in.
    if (editor_key(accepted, n) != "unitIdTransport" || v.is_null()) continue;
    const json& given = v;
    // Accepted are a held target, the whole group when unloading, and the id of a unit in this
    // group. Since _same_id compares, the text "5" matches unit 5.
    bool ok = tl::is_held_target(v) || (unload && tl::_same_id(v, _ALL_GROUP)) ||
              std::any_of(ids.begin(), ids.end(), [&](std::int64_t id) { return tl::_same_id(given, id); });
    if (!ok) {
      std::string joined;
      // The allowed values go into the sentence and, as data, into the kind the error carries. For
      // unloading with units 5 and 6 both hold -1, 5 and 6.
      pk::Kind kind = pk::make_kind(pk::LIST);
      if (unload) kind.choices.push_back(_ALL_GROUP);
      for (size_t i = 0; i < ids.size(); ++i) {
        joined += (i ? ", " : "") + std::to_string(ids[i]);
        kind.choices.push_back(ids[i]);
      }
      std::string text =
          unload ? n + " must be -1, 'All group', or a unit of this group -- the Mission Editor lists these for it: -1, "
                 : n + " must be a unit of this group -- the Mission Editor lists this group's units for it: ";
      throw pk::WrongKind(text + joined + " -- not " + pyfmt::repr(v) + ". " + pk::nothing_was(), n, v, kind);
    }
    any = true;
  }
  // The plane action is checked like the others but gets no default. Of the other two, unloading
  // falls back to the whole group and loading to the group's first unit that has an id.
  if (any || action_id == "CARGO_TRANSPORTATION_PLANE") return params;
  json copy = params;
  copy["unitIdTransport"] = unload ? _ALL_GROUP : ids.front();
  return copy;
}

json _selected_transport_type(const kestrix::Mission* mission, const std::optional<json>& group_id, const json& value) {
  // The table's own kind is checked first. Without a mission or a found group that is the only
  // check, since there are no units to build an offer from.
  json text = pk::check("selected_type", value, task_kinds::_kind("EMBARK_TO_TRANSPORT", "selected_type"));
  if (!mission || !group_id) return text;
  auto found = tl::_group_or_none(mission, *group_id);
  if (!found) return text;
  const std::string given = text.get<std::string>();
  if (given != "ALL" && !ed_unit_gates::has_flag(given, "INTERNAL_CARGO")) return text;
  pk::Kind offered = pk::make_kind(pk::LIST);
  offered.choices = {"ALL"};
  offered.ed = "me_action_param_panels.lua";
  // The offer starts with ALL and gains each internal cargo type found among the units of the
  // group's coalition, statics included. A type already listed is passed over, so it appears once
  // however many units share it.
  for (auto& g : naming::all_groups(*mission)) {
    if (g.coalition != found->coalition) continue;
    for (auto& u : g.group.units()) {
      const std::string type = tl::unit_type(u);
      if (std::find(offered.choices.begin(), offered.choices.end(), json(type)) == offered.choices.end() &&
          ed_unit_gates::has_flag(type, "INTERNAL_CARGO") == true)
        offered.choices.push_back(type);
    }
  }
  // A type that can be cargo must therefore also be present on the group's own side; being a valid
  // type somewhere in the game data is not enough.
  return pk::check("selected_type", text, offered);
}

json _ground_escort_no_group(std::string_view action_id, const json& params) {
  if (action_id != "GROUND_ESCORT") return params;
  const auto accepted = ea::accepted_params(action_id);
  // A group given under any accepted spelling ends the work here; a null group counts as none.
  if (given_key(params, accepted, "groupId")) return params;
  bool any = false;
  for (const auto& [n, v] : params.items()) {
    if (editor_key(accepted, n) != "lastWptIndexFlag") continue;
    // Only a real true is refused, and the error carries false as the value to use instead. Other
    // values, null included, count as given and stay untouched.
    if (v.is_boolean() && v.get<bool>()) {
      pk::Kind only = pk::make_kind(pk::LIST);
      only.choices = {false};
      throw tl::NotEDsValue(n +
                                " cannot be true with no group to escort: the Mission Editor turns LAST WPT off when "
                                "the group is NOTHING. Give group_id, or leave " +
                                n + " out. " + pk::nothing_was(),
                            n, true, only, false);
    }
    any = true;
  }
  if (any) return params;
  // With neither a group nor a flag, the flag is written out as false rather than left absent.
  json copy = params;
  copy["lastWptIndexFlag"] = false;
  return copy;
}

std::string _ed_name(std::string_view unit_type) { return ed_unit_gates::name_of(unit_type); }

namespace {

// A type missing from the table has no tags. shares finds nothing in an empty list, so such a unit
// fits no tractor and no trailer.
std::vector<std::string> hitch_tags(const char* table, const std::string& type) {
  const json& t = snapshot::literal("ed_tow_data", table);
  std::vector<std::string> out;
  if (t.is_object() && t.contains(type))
    for (const json& tag : t[type]) out.push_back(tag.get<std::string>());
  return out;
}

bool shares(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::any_of(a.begin(), a.end(), [&](const std::string& x) { return std::find(b.begin(), b.end(), x) != b.end(); });
}

// A missing name shows as empty quotes, and with_id shows a missing id as 0, so building a refusal
// text does not fail on incomplete units.
std::string shown(const kestrix::Unit& u) { return "\u00ab" + u.name().value_or("") + "\u00bb"; }
std::string with_id(const kestrix::Unit& u) { return shown(u) + " (id " + std::to_string(u.id().value_or(0)) + ")"; }
std::string with_type(const kestrix::Unit& u) { return shown(u) + " (" + _ed_name(tl::unit_type(u)) + ")"; }
std::string choices(const std::vector<kestrix::Unit>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) out += (i ? ", " : "") + with_id(units[i]);
  return out;
}

}  // namespace

json _tow_panel(std::string_view action_id, const json& params, const kestrix::Mission* mission,
                const std::optional<json>& group_id, std::optional<std::pair<double, double>> waypoint_xy) {
  const bool attach = action_id == "ATTACH_TRAILER";
  if ((!attach && action_id != "DETACH_TRAILER") || !mission || !group_id) return params;
  auto found = tl::_group_or_none(mission, *group_id);
  if (!found) return params;
  const auto accepted = ea::accepted_params(action_id);
  json given = json::object();
  for (const auto& [n, v] : params.items()) given[editor_key(accepted, n)] = v;
  // Absent and null read the same through this helper, so the tests below treat both as not given.
  auto value = [&](const char* k) { return given.contains(k) ? given[k] : json(); };
  // A held id on either side leaves the whole action as stored, including the defaults that would
  // otherwise be filled in.
  if (tl::is_held_target(value("unitIdTractor")) || tl::is_held_target(value("unitIdTrailer"))) return params;
  json result = params;
  const std::string name = ea::canonical_name(action_id);
  const json& can_tow = snapshot::literal("ed_tow_data", "CAN_TOW");
  std::vector<kestrix::Unit> tractors;
  for (const kestrix::Unit& u : found->group.units())
    if (can_tow.contains(tl::unit_type(u))) tractors.push_back(u);
  // A group with nothing that can tow is not refused here; its parameters return as they came.
  if (tractors.empty()) return params;
  std::optional<kestrix::Unit> tractor;
  // With no tractor named, the group's first unit able to tow is used. A named one must be among
  // those units, otherwise the refusal lists them.
  if (value("unitIdTractor").is_null()) {
    tractor = tractors.front();
    result["unitIdTractor"] = *tractor->id();
  } else {
    for (const kestrix::Unit& u : tractors)
      if (!tractor && tl::_same_id(value("unitIdTractor"), *u.id())) tractor = u;
    if (!tractor)
      throw tl::TaskRefusal("unit_id_tractor = " + pyfmt::repr(value("unitIdTractor")) + " is not a unit of \u00ab" +
                            found->group.name().value_or("") +
                            "\u00bb that can tow; the Mission Editor offers only the group's own: " + choices(tractors) +
                            ". Nothing was written.");
  }
  if (!attach) {
    // A position is filled in only when both coordinates are missing; a single given one is left
    // without its partner. The waypoint's position is preferred. Failing that, the group's own is
    // moved by 100 on each axis, so a group at (2000, 3000) gives (2100, 3100).
    if (value("x").is_null() && value("y").is_null()) {
      if (waypoint_xy) {
        result["x"] = waypoint_xy->first;
        result["y"] = waypoint_xy->second;
      } else {
        auto num = [&](const char* k) { return kestrix::as_number(found->group.node()->find(k)).value_or(0); };
        result["x"] = num("x") + 100;
        result["y"] = num("y") + 100;
      }
    }
    return result;
  }
  // A trailer fits when its type's CAN_BE_TOWED_BY tags share at least one entry with the
  // tractor's CAN_TOW tags. Candidates come from the whole mission, not just this group, but
  // statics are left out.
  const std::vector<std::string> tags = hitch_tags("CAN_TOW", tl::unit_type(*tractor));
  std::vector<kestrix::Unit> fitting;
  const auto units = tl::_non_static_units(*mission);
  for (const kestrix::Unit& u : units)
    if (shares(hitch_tags("CAN_BE_TOWED_BY", tl::unit_type(u)), tags)) fitting.push_back(u);
  // Unlike the tractor, a missing trailer gets no default and is refused. The message lists the
  // fitting units of the mission or, if there are none, the trailer types that would fit.
  if (value("unitIdTrailer").is_null()) {
    std::string where;
    if (!fitting.empty()) {
      where = "in this mission, " + shown(*tractor) + " can tow: " + choices(fitting) + ".";
    } else {
      // The set sorts the names and merges types that share one display name, so the sentence
      // lists a name once.
      std::set<std::string> kinds;
      for (const auto& [type, its] : snapshot::literal("ed_tow_data", "CAN_BE_TOWED_BY").items()) {
        std::vector<std::string> t;
        for (const json& tag : its) t.push_back(tag.get<std::string>());
        if (shares(t, tags)) kinds.insert(_ed_name(type));
      }
      std::string listed;
      for (const std::string& k : kinds) listed += (listed.empty() ? "" : ", ") + k;
      where = "No unit in this mission can be towed by " + with_type(*tractor) +
              (listed.empty() ? "; no trailer type fits this tractor."
                              : "; place one first \u2014 it tows: " + listed + ".");
    }
    throw tl::TaskRefusal(name +
                          " needs a trailer, and none was given. The Mission Editor fills it with the first trailer on "
                          "its list, which may not be the one intended, so it must be named here. Pass "
                          "unit_id_trailer \u2014 " +
                          where + " Nothing was written.");
  }
  std::optional<kestrix::Unit> named;
  for (const kestrix::Unit& u : units)
    if (!named && tl::_same_id(value("unitIdTrailer"), *u.id())) named = u;
  // An id that matches no non-static unit cannot be judged for fit and is not refused at this
  // point.
  if (!named) return result;
  for (const kestrix::Unit& u : fitting)
    if (tl::_same_id(value("unitIdTrailer"), *u.id())) return result;
  throw tl::TaskRefusal(with_type(*named) + " cannot be towed by " + with_type(*tractor) +
                        " \u2014 the Mission Editor does not offer it. " +
                        (fitting.empty() ? std::string("Nothing in this mission fits it.")
                                         : "In this mission it can tow: " + choices(fitting) + ".") +
                        " Nothing was written.");
}

// ---- Attack finishing ----

const std::set<std::string>& _eds_attack_actions() {
  // Built on the first call and kept, since it is consulted for every task that reaches the attack
  // step.
  static const std::set<std::string> ids = [] {
    std::set<std::string> out;
    for (const std::string& a : ed_weapon_defaults::attack_actions()) out.insert(a);
    return out;
  }();
  return ids;
}

std::optional<std::string> _target_category(const kestrix::Mission& mission, const json& inner) {
  json gid = inner.is_object() ? inner.value("groupId", json()) : json();
  json uid = inner.is_object() ? inner.value("unitId", json()) : json();
  std::optional<naming::GroupRecord> target;
  // Null, a numeric 0 and empty text mean the field was not filled; other values count as set.
  auto set = [](const json& v) {
    return !v.is_null() && !(v.is_number() && v.get<double>() == 0) && !(v.is_string() && v.get<std::string>().empty());
  };
  // The group id goes first. When it is set but matches no group, the unit id is not tried and the
  // answer is nothing. A static can be reported through the group id only, because the unit search
  // skips static groups.
  if (set(gid))
    target = tl::_group_or_none(&mission, gid);
  else if (set(uid)) {
    if (auto id = tl::whole_form(uid))
      for (auto& g : naming::all_groups(mission)) {
        if (g.category == "static") continue;
        for (auto& u : g.group.units())
          if (u.id() == *id && !target) target = g;
      }
  }
  if (!target) return std::nullopt;
  return target->category;
}

namespace {

// Replaces what the builder wrote with the editor's defaults, but only for fields the caller did
// not give. holds answers whether the caller gave a name, and it is the one thing in which the two
// public overloads differ. Wrapped actions, and tasks outside the attack set, are left alone.
template <typename Holds>
void attack_fields(std::string_view task_type, json& task, Holds holds, const kestrix::Mission* mission,
                   const std::optional<json>& group_id, std::optional<double> waypoint_alt) {
  if (!mission || !group_id) return;
  auto id = task_kinds::action_of(task_type);
  if (!id || !_eds_attack_actions().count(*id)) return;
  if (!task.is_object() || !task.contains("params") || !task["params"].is_object()) return;
  json& inner = task["params"];
  if (inner.contains("action")) return;
  auto attacker = tl::_group_or_none(mission, *group_id);
  if (!attacker) return;
  auto either = [&](const char* a, const char* b) { return holds(a) || holds(b); };
  // Both spellings are tried, because the caller may have used either one.
  if (!either("weapon_type", "weaponType")) {
    // The action's own seed weapon comes first. Only without one is the default chosen from the
    // attacker's category, its group task and the target's category. weaponType is written even if
    // the builder left it out.
    std::optional<std::int64_t> w = ed_weapon_defaults::seed_weapon(*id);
    if (!w)
      w = ed_weapon_defaults::default_weapon(*id, tl::_group_category(*attacker), tl::group_task(attacker->group),
                                             _target_category(*mission, inner));
    if (w) inner["weaponType"] = *w;
  }
  if (!either("altitude_m", "altitude")) {
    std::optional<double> alt = ed_weapon_defaults::panel_altitude(*id, waypoint_alt);
    // Altitude, like groupAttack below, is changed only where the builder already wrote the field,
    // so neither is added to a task that lacks it.
    if (alt && inner.contains("altitude")) inner["altitude"] = *alt;
  }
  if (!either("group_attack", "groupAttack")) {
    std::optional<json> s = ea::spec(*id);
    json seed = s && s->is_object() ? s->value("params", json::object()) : json::object();
    // The seed value is used only when it is a real boolean; otherwise the builder's value stands.
    if (seed.is_object() && seed.contains("groupAttack") && seed["groupAttack"].is_boolean() &&
        inner.contains("groupAttack"))
      inner["groupAttack"] = seed["groupAttack"];
  }
}

}  // namespace

void _eds_attack_fields(std::string_view task_type, json& task, ParamReads& params, const kestrix::Mission* mission,
                        const std::optional<json>& group_id, std::optional<double> waypoint_alt) {
  // A look, not a read: only the builder's own reading of a name makes the name one it takes.
  attack_fields(task_type, task, [&](const char* k) { return params.plain().contains(k); }, mission, group_id,
                waypoint_alt);
}

// Parameters that are not an object hold no names, so every default that applies is used.
void _eds_attack_fields(std::string_view task_type, json& task, const json& params, const kestrix::Mission* mission,
                        const std::optional<json>& group_id, std::optional<double> waypoint_alt) {
  attack_fields(task_type, task, [&](const char* k) { return params.is_object() && params.contains(k); }, mission,
                group_id, waypoint_alt);
}

// Rebuilds the target type fields of two shapes: a task that carries targetTypes itself, and a
// wrapped Option whose value holds the ticked types. Both are reduced to a list of names plus an
// action id, then written by the same code. Other tasks return unchanged.
void _eds_target_types(json& task, const kestrix::Mission* mission, const std::optional<json>& group_id) {
  if (!task.is_object() || !task.contains("params") || !task["params"].is_object()) return;
  json* fields = nullptr;
  std::optional<std::string> action_id;
  std::vector<std::string> ticked;
  auto name_of = [](const json& item) { return item.is_string() ? item.get<std::string>() : pyfmt::repr(item); };
  const std::string id = task.value("id", std::string());
  if ((action_id = target_types::ACTION_BY_TASK_ID(id))) {
    fields = &task["params"];
    // Copied, not referenced, because the same field is overwritten at the end.
    const json stored = fields->value("targetTypes", json());
    if (stored.is_object()) {
      std::vector<std::string> keys;
      for (const auto& [k, v] : stored.items()) keys.push_back(k);
      // Sorting the keys gives the names a fixed order, whatever order the object held them in.
      std::sort(keys.begin(), keys.end());
      for (const std::string& k : keys) ticked.push_back(name_of(stored[k]));
    } else if (stored.is_array()) {
      for (const json& v : stored) ticked.push_back(name_of(v));
    }
  } else if (id == "WrappedAction" && task["params"].contains("action") && task["params"]["action"].is_object() &&
             task["params"]["action"].value("id", json()) == "Option") {
    json& action = task["params"]["action"];
    if (!action.contains("params") || !action["params"].is_object()) return;
    // An option is told apart by the number in its name field. One that is unreadable or unknown
    // to target_types ends the work here.
    auto number = tl::whole_form(action["params"].value("name", json()));
    if (!number || !(action_id = target_types::ACTION_BY_OPTION(*number))) return;
    fields = &action["params"];
    const json stored = fields->value("value", json());
    if (stored.is_array()) {
      for (const json& v : stored) ticked.push_back(name_of(v));
    } else if (!stored.is_null()) {
      ticked.push_back(name_of(stored));
    }
  } else {
    return;
  }
  // Both stay absent without a mission, a group id or a matching group, and the fields are then
  // written without that knowledge.
  std::optional<std::string> category, group_task;
  if (mission && group_id)
    if (auto g = tl::_group_or_none(mission, *group_id)) {
      category = tl::_group_category(*g);
      group_task = tl::group_task(g->group);
    }
  kestrix::TableRef table = kestrix::Table::make();
  target_types::write_into(*table, *action_id, category ? std::optional<std::string_view>(*category) : std::nullopt,
                           group_task ? std::optional<std::string_view>(*group_task) : std::nullopt, ticked);
  const json written = kestrix::as_json(kestrix::Value(table));
  // The two lists are Lua sequences (1, 2, 3 ...): a detached task holds them as JSON lists.
  auto as_list = [](const json& v) {
    if (!v.is_object()) return v.is_array() ? v : json::array();
    // Keys are ordered as numbers, since as text "10" would come before "2" and shuffle the list.
    // Keys that are not whole numbers count as 0 and go to the front.
    std::vector<std::pair<std::int64_t, json>> items;
    for (const auto& [key, item] : v.items()) items.emplace_back(tl::whole_form(json(key)).value_or(0), item);
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json out = json::array();
    for (auto& [n, item] : items) out.push_back(item);
    return out;
  };
  (*fields)["targetTypes"] = as_list(written.value("targetTypes", json()));
  (*fields)["noTargetTypes"] = as_list(written.value("noTargetTypes", json()));
  (*fields)["value"] = written.value("value", json(""));
}

// ---- Message subtitle ----

void _subtitle_to_dictionary(kestrix::Mission* mission, json& task, const std::set<std::string>& leave) {
  // Moves a message's sound file and subtitle into the mission's archive, leaving the returned
  // references in the task. Names in leave are kept exactly as they stand, and actions other than
  // TransmitMessage are not touched.
  if (!mission || !task.is_object() || !task.contains("params") || !task["params"].is_object()) return;
  json& params = task["params"];
  if (!params.contains("action") || !params["action"].is_object()) return;
  json& action = params["action"];
  if (action.value("id", json()) != "TransmitMessage") return;
  if (!action.contains("params") || !action["params"].is_object()) return;
  json& ap = action["params"];
  kestrix::ArchiveStore& store = mission->archive;
  if (!leave.count("file") && ap.contains("file") && ap["file"].is_string()) {
    std::string file = ap["file"].get<std::string>();
    // The search is tied to position 0, so it tests for the prefix alone. A file that already
    // carries it is a resource key and must not be registered again as if it were a file name.
    if (!file.empty() && file.rfind("ResKey_advancedFile_", 0) != 0)
      ap["file"] = store.alias_resource(file, "advancedFile");
  }
  if (leave.count("subtitle")) return;
  if (ap.contains("subtitle") && ap["subtitle"].is_string()) {
    const kestrix::TableRef* dict = store.dictionaries.find(std::string(kestrix::DEFAULT_LANGUAGE));
    // Text that is already a key of the default language's dictionary stays, so a stored subtitle
    // does not gain a second entry.
    if (dict && *dict && (*dict)->contains(ap["subtitle"].get<std::string>())) return;
  }
  std::string text;
  // A missing or null subtitle still gets an entry, with empty text, and a value that is not text
  // is stored in its written form.
  if (ap.contains("subtitle") && !ap["subtitle"].is_null())
    text = ap["subtitle"].is_string() ? ap["subtitle"].get<std::string>() : pyfmt::repr(ap["subtitle"]);
  ap["subtitle"] = store.new_text("subtitle", text);
}

}  // namespace wendral::task_panels
