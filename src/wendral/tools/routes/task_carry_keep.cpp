// After an edit's rebuild: the editor's marks, weapon and beacon system, the put-back of every field the
// edit does not name, and the report of what changed unasked.
#include <algorithm>
#include <cctype>

#include "wendral/tasks/ed_actions.h"
#include "wendral/tasks/ed_weapon_defaults.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_panels.h"
#include "wendral/tools/routes/task_carry.h"
#include "wendral/tools/routes/task_listing.h"

namespace wendral::tools::task_carry {

namespace tl = task_lookups;
namespace td = task_door;

namespace {

// The cast to unsigned char matters because tolower is undefined for negative values, which a
// plain char holding a byte above 127 can be.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An object gives its keys and an array gives its string entries, with other entries skipped.
// Anything else, null included, gives the empty set, which the callers read as an edit that names
// nothing.
Names names_of(const json& named) {
  Names out;
  if (named.is_object())
    for (auto it = named.begin(); it != named.end(); ++it) out.insert(it.key());
  else if (named.is_array())
    for (const auto& n : named)
      if (n.is_string()) out.insert(n.get<std::string>());
  return out;
}

// A null result means the key is absent, which differs from a key that holds JSON null. The
// contains test must come first, since operator[] on a const json may not be used with a missing
// key. The pointer leads into the level itself, so adding or erasing keys there can leave it
// dangling.
const json* find(const json* level, const std::string& key) {
  if (!level || !level->is_object() || !level->contains(key)) return nullptr;
  return &(*level)[key];
}

json* rebuilt_leaf(json& task) { return task_panels::_rebuilt_leaf(task); }

// A deep copy of the stored value: the json model copies by value.
json copy_of(const json& v) { return v; }

// Maps a stored key to the parameters its value is derived from, so that naming one of them counts
// as naming the key. An edit naming tacan_channel thereby names frequency, channel, modeChannel
// and system. The right-hand names are matched against lower-cased names with units and
// underscores left in, so they must be written in lower case and each unit spelling needs its own
// entry.
const std::vector<std::pair<std::string, std::vector<std::string>>>& _DERIVED_FROM() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> t = {
      {"frequency", {"aa", "band", "channel", "frequency", "frequency_hz", "frequency_mhz", "tacan_channel"}},
      {"channel", {"tacan_channel"}},
      {"modeChannel", {"band", "tacan_channel"}},
      {"system", {"aa", "band", "channel", "tacan_channel"}},
      {"callsign", {"tacan_callsign"}},
      {"directionEnabled", {"direction"}},
      {"engagementDistMax", {"max_engage_distance_m"}},
      {"formationIndex", {"formation"}},
      {"lastWptIndexFlag", {"last_waypoint"}},
      {"lastWptIndexFlagChangedManually", {"last_waypoint", "lastwptindexflag"}},
      {"maxDistEnabled", {"max_distance_m"}},
      {"condition", {"start_after_s", "start_flag_value", "start_if_flag", "start_if_lua", "start_probability"}},
      {"stopCondition", {"stop_after_duration_s", "stop_after_s", "stop_flag_value", "stop_if_flag", "stop_if_lua"}},
      {"task", {"inner_params", "inner_task_type"}},
      {"variantIndex", {"formation"}},
      {"zInverse", {"formation"}},
      {"altitudeEnabled", {"altitude_m"}},
      {"speedEdited", {"speed", "speed_kmh"}},
      {"attackQtyLimit", {"attack_qty"}},
      {"expendQtyEnabled", {"rounds"}},
      {"durationFlag", {"duration", "duration_s"}},
      {"distributionFlag", {"distribution"}},
      {"x", {"position", "zone_id"}},
      {"y", {"position", "zone_id"}},
      {"unitId", {"cargo_id"}},
      {"groupId", {"cargo_id"}},
      {"pos", {"ahead_m", "right_m", "up_m"}},
      {"groupsForEmbarking", {"group_ids"}},
      {"targetTypes", {"target_types", "value"}},
      {"noTargetTypes", {"target_types", "targettypes", "value"}},
      {"value", {"formation", "target_types", "targettypes"}},
      {"groupName", {"group_id"}},
      {"callname", {"callsign"}},
      {"useDatalink", {"datalink"}},
      {"selectedUnit", {"unit_id"}},
      {"concretteUnitChecked", {"selected_type", "unit_id"}},
      {"weaponType", {"group_id", "unit_id"}},
  };
  return t;
}

}  // namespace

// ---- Comparison and naming ----

bool _identical(const json* a, const json* b) {
  if (!a || !b) return !a && !b;
  return _identical(*a, *b);
}

bool _identical(const json& a, const json& b) {
  // The json library's own == finds 5 and 5.0 equal; the family test runs first so that a change
  // from integer to float counts as a change. The offset of 10 keeps the other type numbers clear
  // of the 1 and 2 used for numbers.
  auto family = [](const json& v) {
    if (v.is_number_integer()) return 1;  // signed and unsigned integers are one kind
    if (v.is_number_float()) return 2;
    return 10 + static_cast<int>(v.type());
  };
  if (family(a) != family(b)) return false;
  // The two must also agree on is_held_target, so values that the comparison below would call
  // equal still count as different when just one of them passes it.
  if (tl::is_held_target(a) != tl::is_held_target(b)) return false;
  if (a.is_object()) {
    // Equal sizes plus each key of a being found in b means both hold the same keys. Key order
    // does not count here, whereas == on an ordered_json compares the entries in order.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !_identical(it.value(), b[it.key()])) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!_identical(a[i], b[i])) return false;
    return true;
  }
  // What reaches this point is a pair of values of one kind that are neither objects nor arrays;
  // they are compared exactly, with no tolerance for floats.
  return a == b;
}

// Tries the key's own name, then the stored-key aliases, then the derived-from table, and ends
// with one special case. For the stored key speed, an edit naming speed_kmh matches at the first
// step, because _norm drops the unit and leaves speed.
bool _field_named(const std::string& key, const json& named) {
  const Names given = names_of(named);
  // An edit that names nothing leaves all keys unnamed, so the put-back considers the whole level.
  if (given.empty()) return false;
  Names lowered, norms;
  for (const auto& n : given) {
    lowered.insert(lower(n));
    norms.insert(_norm(n));
  }
  // The snake form is tried beside the raw key because _norm drops a unit only where an underscore
  // precedes it, so the two spellings can normalise differently.
  if (norms.count(_norm(_snake(key))) || norms.count(_norm(key))) return true;
  // Aliases are compared in normalised form, so case, underscores and a unit ending do not matter
  // here, unlike in the derived-from table below.
  for (const auto& [stored, aliases] : ed_actions::_STORED_KEY_ALIASES())
    if (stored == key)
      for (const auto& a : aliases)
        if (norms.count(_norm(a))) return true;
  for (const auto& [stored, by] : _DERIVED_FROM())
    if (stored == key)
      for (const auto& n : by)
        if (lowered.count(n)) return true;
  // Both altitude and altitude_m normalise to altitude, so either one names this mark.
  return key == "altitudeEdited" && norms.count("altitude");
}

// Finds the mapping that holds the task's own settings and returns a pointer into the task, so
// writes through it change the task. A task without a params object gives null, and so does a
// WrappedAction whose action object has no params object. The pointer holds only while the levels
// above it keep their shape.
json* _leaf_dict(json& task) {
  if (!task.is_object() || !task.contains("params") || !task["params"].is_object()) return nullptr;
  json& params = task["params"];
  // The default json() is null, so a task without an id simply fails this comparison. A
  // WrappedAction whose action is missing or not an object falls through to its outer params.
  if (task.value("id", json()) == "WrappedAction" && params.contains("action") && params["action"].is_object()) {
    json& action = params["action"];
    if (action.contains("params") && action["params"].is_object()) return &action["params"];
    return nullptr;
  }
  return &params;
}

// ---- Put-back ----

std::vector<std::string> _put_back_level(const json& old, json& now, const std::function<bool(const std::string&)>& is_named,
                                         const json* raw, const json* control, const Names& held) {
  // The keys are collected before the loop because it erases from and inserts into now, which
  // would invalidate iterators over it. Stored keys come first in stored order, then the keys
  // found only in now; the returned list follows the same order.
  std::vector<std::string> keys;
  for (auto it = old.begin(); it != old.end(); ++it) keys.push_back(it.key());
  for (auto it = now.begin(); it != now.end(); ++it)
    if (!old.contains(it.key())) keys.push_back(it.key());
  std::vector<std::string> out;
  for (const auto& key : keys) {
    if (is_named(key)) continue;
    const json* was = find(&old, key);
    const json* is = find(&now, key);
    if (_identical(was, is)) continue;
    // A difference between raw and control at this key is taken as an effect of the edit and left
    // in place. Say the file holds 5 and now and raw hold 7: with 5 in control the 7 stays, but
    // with 7 in control the edit made no difference, so 5 goes back. Held keys skip this test, and
    // so does a call lacking either mapping; their stored value is put back.
    if (!held.count(key) && raw && control && !_identical(find(raw, key), find(control, key))) continue;
    // A key the stored level does not hold is erased rather than set to null, so the level regains
    // its stored shape.
    if (!was)
      now.erase(key);
    else
      now[key] = copy_of(*was);
    // Erased keys are listed as well as restored ones; the caller looks through the list for
    // frequency.
    out.push_back(key);
  }
  return out;
}

namespace {

Names keys_of(const json& map) {
  Names out;
  if (map.is_object())
    for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key());
  return out;
}

}  // namespace

// Edits built.task in place. When both tasks are ControlledTasks, the two conditions are treated
// first and then the wrapped task, each with its own names and held keys. Any other pair is
// treated as a single level of settings.
void _keep_every_unnamed_field(const json& stored, td::BuiltTask& built, const json& named, const json& raw,
                               const std::optional<json>& control, bool inner_kept, const Carried* carried) {
  json& task = built.task;
  // Without a carry the held sets are empty, so the comparison of raw with control applies to all
  // keys that have both.
  const Names H = carried ? keys_of(carried->held) : Names{};
  const Names IH = carried ? keys_of(carried->inner_held) : Names{};
  const json CH = carried && carried->cond_held ? *carried->cond_held : json::object();
  // _leaf_dict takes a mutable reference, so raw and control are copied here. The copies must
  // outlive the pointers taken into them further down.
  json raw_copy = raw;
  json control_copy = control ? *control : json();
  const json* control_ptr = control ? &control_copy : nullptr;

  if (task.value("id", json()) == "ControlledTask" && stored.value("id", json()) == "ControlledTask") {
    const json sp = stored.contains("params") && stored["params"].is_object() ? stored["params"] : json::object();
    if (!task.contains("params") || !task["params"].is_object()) return;
    json& tp = task["params"];
    const json* rp = find(&raw_copy, "params");
    const json* cp = control_ptr ? find(control_ptr, "params") : nullptr;
    for (const auto& level : {std::make_pair("condition", &_CT_STORED_START()),
                              std::make_pair("stopCondition", &_CT_STORED_STOP())}) {
      const char* const part = level.first;
      const auto* const table = level.second;
      const json old = sp.contains(part) && sp[part].is_object() ? sp[part] : json::object();
      if (tp.contains(part) && tp[part].is_object()) {
        auto is_named = [&](const std::string& key) {
          // A condition key counts as named only through its table's parameter, spelled exactly;
          // _field_named is not used here. A named that is a list rather than a mapping therefore
          // names no condition key.
          for (const auto& [k, param] : *table)
            if (k == key) return named.is_object() && named.contains(param);
          return false;
        };
        const Names held = CH.contains(part) ? keys_of(CH[part]) : Names{};
        _put_back_level(old, tp[part], is_named, rp ? find(rp, part) : nullptr, cp ? find(cp, part) : nullptr, held);
        // If the file had no such condition and the put-back emptied the rebuilt one, the part is
        // removed, so that an empty mapping is not left where the file had nothing.
        if (!sp.contains(part) && tp[part].empty()) tp.erase(part);
      } else if (sp.contains(part)) {
        // The rebuild holds no such condition though the file does. The whole stored part returns
        // unless the edit names one of its parameters, in which case its absence is taken as the
        // edit's result.
        bool any = false;
        for (const auto& [k, param] : *table) any = any || (named.is_object() && named.contains(param));
        if (!any) tp[part] = sp[part];
      }
    }
    // When the edit changes the wrapped task, the old settings do not belong to the new one, so
    // they are put back only when inner_kept is set.
    if (inner_kept && sp.contains("task") && tp.contains("task")) {
      json stored_inner = sp["task"];
      json* old = _leaf_dict(stored_inner);
      json* now = _leaf_dict(tp["task"]);
      if (old && now) {
        // Only names inside inner_params count for the wrapped task; a parameter of the same name
        // at the outer level does not protect a wrapped field.
        const json inner_names = named.is_object() && named.contains("inner_params") && named["inner_params"].is_object()
                                     ? named["inner_params"]
                                     : json::object();
        auto is_named = [&](const std::string& key) { return _field_named(key, inner_names); };
        // These are local copies because _leaf_dict returns pointers into them, which must stay
        // valid through the call below.
        json raw_inner = rp && rp->contains("task") ? (*rp)["task"] : json();
        json control_inner = cp && cp->contains("task") ? (*cp)["task"] : json();
        _put_back_level(*old, *now, is_named, rp ? _leaf_dict(raw_inner) : nullptr,
                        cp ? _leaf_dict(control_inner) : nullptr, IH);
      }
    }
    return;
  }

  // This path also takes a pair in which just one of the two is a ControlledTask. If either side
  // has no settings mapping, nothing is put back.
  json stored_copy = stored;
  json* old = _leaf_dict(stored_copy);
  json* now = rebuilt_leaf(task);
  if (!old || !now) return;
  auto is_named = [&](const std::string& key) { return _field_named(key, named); };
  json control_leaf_src = control_copy;
  std::vector<std::string> back = _put_back_level(*old, *now, is_named, _leaf_dict(raw_copy),
                                                  control_ptr ? _leaf_dict(control_leaf_src) : nullptr, H);
  // Once the frequency has been put back, the task no longer holds the one the door built, so the
  // rounding warning from that build is dropped.
  if (std::find(back.begin(), back.end(), "frequency") != back.end() && built.rounded_warning &&
      !built.rounded_warning->empty())
    built.rounded_warning.reset();
}

// ---- Editor marks, weapon and beacon ----

void _keep_files_editor_marks(const json& before, json& rebuilt, const json& asked) {
  // Sets an edited mark when the edit names its value but not the mark itself. On an Orbit, an
  // edit naming speed_kmh normalises to speed and sets speedEdited to true; if the edit also names
  // speedEdited, the rebuilt value of the mark is left alone.
  json* leaf = rebuilt_leaf(rebuilt);
  if (!leaf || !before.is_object()) return;
  static const Names panel_ids = {"Orbit", "Barcap", "RecoveryTanker"};
  const json id = before.value("id", json());
  const bool panel = id.is_string() && panel_ids.count(id.get<std::string>());
  const json old = _task_leaves(before);
  Names named;
  for (const auto& n : names_of(asked)) named.insert(_norm(n));
  for (const auto& [value, mark] : {std::make_pair("speed", "speedEdited"), std::make_pair("altitude", "altitudeEdited")}) {
    if (!named.count(value) || named.count(lower(mark))) continue;
    // Tasks outside the three panel ids get just the altitude mark, and only if the file already
    // holds that key, whatever its value there.
    if (panel || (std::string(mark) == "altitudeEdited" && old.contains("altitudeEdited"))) (*leaf)[mark] = true;
  }
}

void _keep_wpt_flag_manual(json* leaf, const json& before_leaf, const std::vector<std::string>& off,
                           const std::vector<std::string>& kept_off) {
  if (!leaf || !leaf->is_object()) return;
  auto in = [](const std::vector<std::string>& l, const char* k) { return std::find(l.begin(), l.end(), k) != l.end(); };
  // A switch turned off by this edit resets the manual mark to false. One that merely stays off
  // takes the mark the file holds, and if the file has none, the rebuilt leaf is left as it is.
  // Where both lists hold the switch, turning off wins.
  if (in(off, "lastWptIndexFlag"))
    (*leaf)["lastWptIndexFlagChangedManually"] = false;
  else if (in(kept_off, "lastWptIndexFlag") && before_leaf.is_object() &&
           before_leaf.contains("lastWptIndexFlagChangedManually"))
    (*leaf)["lastWptIndexFlagChangedManually"] = before_leaf["lastWptIndexFlagChangedManually"];
}

void _keep_eds_weapon(const std::string& task_type, const json& before, json& rebuilt, const json& params,
                      const kestrix::Mission* mission, const std::optional<json>& group_id) {
  // An edit that names the weapon in either spelling decides it, so the stored weapon is not
  // considered.
  if (params.is_object() && (params.contains("weapon_type") || params.contains("weaponType"))) return;
  const json old = _task_leaves(before);
  if (!old.contains("weaponType") || old["weaponType"].is_null()) return;
  const json was = old["weaponType"];
  if (!rebuilt.contains("params") || !rebuilt["params"].is_object()) return;
  json& inner = rebuilt["params"];
  // The stored weapon may replace a rebuilt one, but it is not added to a task built without that
  // key.
  if (!inner.contains("weaponType")) return;
  std::optional<std::vector<std::int64_t>> offered;
  std::optional<naming::GroupRecord> group;
  if (mission && group_id) group = tl::_group_or_none(mission, *group_id);
  std::optional<std::string> action_id;
  // A type that resolve rejects leaves action_id empty. That is not an error here: no offered list
  // is made, and the stored weapon is kept.
  try {
    action_id = ed_actions::resolve(task_type);
  } catch (const std::exception&) {
  }
  // The target category is read from the rebuilt params, so the list fits the target after the
  // edit. A group is found only when mission is non-null, which the dereference below relies on.
  if (group && action_id)
    offered = ed_weapon_defaults::offered_weapons(*action_id, tl::_group_category(*group), tl::group_task(group->group),
                                                  task_panels::_target_category(*mission, inner));
  bool listed = false;
  if (offered && was.is_number_integer())
    listed = std::find(offered->begin(), offered->end(), was.get<std::int64_t>()) != offered->end();
  // The stored weapon returns when no list could be made or when the list contains it. With a list
  // at hand, a stored weapon outside it, or one that is not an integer, gives way to the rebuilt
  // weapon.
  if (!offered || listed) inner["weaponType"] = was;
}

void _keep_beacon_system(const json& before, json& rebuilt) {
  const json old = _task_leaves(before);
  if (!rebuilt.contains("params") || !rebuilt["params"].is_object()) return;
  json& p = rebuilt["params"];
  if (!p.contains("action") || !p["action"].is_object()) return;
  json& action = p["action"];
  if (action.value("id", json()) != "ActivateBeacon" || !action.contains("params") || !action["params"].is_object())
    return;
  json& inner = action["params"];
  // A beacon left on its channel and band keeps the frequency the file holds for it: the file's beacon may
  // hold no AA and a frequency of its own that a rebuild would compute otherwise.
  auto band_of = [](const json& v) {
    // A band that is not a string is compared by its JSON text, and case is ignored, so y and Y
    // are the same band.
    std::string text = v.is_string() ? v.get<std::string>() : v.dump();
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  // Channel and band must be present on both sides and match; AA is compared only when both sides
  // hold it. With the same channel but a band moved from X to Y, the rebuilt frequency stays.
  if (old.contains("frequency") && old.contains("channel") && inner.contains("channel") &&
      param_kinds::same(old["channel"], inner["channel"]) && old.contains("modeChannel") && inner.contains("modeChannel") &&
      band_of(old["modeChannel"]) == band_of(inner["modeChannel"]) &&
      (!old.contains("AA") || !inner.contains("AA") || old["AA"] == inner["AA"]))
    inner["frequency"] = old["frequency"];
  if (!old.contains("system")) return;
  // A missing band counts as X on both sides of the comparison below, so a beacon without the key
  // and one marked X are on the same band.
  const std::string band = inner.contains("modeChannel") ? band_of(inner["modeChannel"]) : "X";
  const json& system = old["system"];
  // Only a change of band moves the system to the other member of its family: a beacon left on its band keeps
  // the system the file stores (the editor's own tankers hold system 4 on band Y).
  if (band == (old.contains("modeChannel") ? band_of(old["modeChannel"]) : "X")) {
    inner["system"] = system;
    return;
  }
  // Each row lists the systems of one family, then the member for band X and the member for band
  // Y. A stored 4 whose band changes from X to Y becomes 5, a stored 5 going from Y to X becomes
  // 4, and 3 stays 3 on either band.
  static const std::vector<std::pair<std::vector<std::int64_t>, std::pair<std::int64_t, std::int64_t>>> rows = {
      {{3}, {3, 3}}, {{4, 5}, {4, 5}}, {{13, 14}, {13, 14}}, {{18, 19}, {18, 19}}};
  if (system.is_number_integer()) {
    const std::int64_t s = system.get<std::int64_t>();
    for (const auto& [members, by_band] : rows)
      if (std::find(members.begin(), members.end(), s) != members.end()) {
        if (band == "X")
          inner["system"] = by_band.first;
        else if (band == "Y")
          inner["system"] = by_band.second;
        else
          inner["system"] = system;
        return;
      }
  }
  // A system outside the rows, or one that is not an integer, is carried over unchanged even
  // though the band moved.
  inner["system"] = system;
}

// ---- Change report ----

namespace {

// An absent key is reported as null, so in the report it looks the same as a key that holds null.
json entry(const std::string& field, const json* was, const json* now) {
  json e = json::object();
  e["field"] = field;
  e["was"] = was ? *was : json(nullptr);
  e["now"] = now ? *now : json(nullptr);
  return e;
}

// The union passes through a set, so the report lists keys in sorted order however the two tasks
// store them.
std::vector<std::string> sorted_keys(const json& a, const json& b) {
  Names all = keys_of(a);
  for (const auto& k : keys_of(b)) all.insert(k);
  return {all.begin(), all.end()};
}

// Reports the two conditions key by key and then the wrapped task. Condition fields appear as the
// part, a dot and the stored key, and are matched to the edit through the same tables as in the
// put-back.
json controlled_changes(const json& before, const json& after, const json& params) {
  json out = json::array();
  const json bp = before.contains("params") && before["params"].is_object() ? before["params"] : json::object();
  const json ap = after.contains("params") && after["params"].is_object() ? after["params"] : json::object();
  for (const auto& [part, table] :
       {std::make_pair("condition", &_CT_STORED_START()), std::make_pair("stopCondition", &_CT_STORED_STOP())}) {
    const json old = bp.contains(part) && bp[part].is_object() ? bp[part] : json::object();
    const json now = ap.contains(part) && ap[part].is_object() ? ap[part] : json::object();
    for (const auto& key : sorted_keys(old, now)) {
      if (_identical(find(&old, key), find(&now, key))) continue;
      bool named = false;
      for (const auto& [k, param] : *table)
        if (k == key && params.is_object() && params.contains(param)) named = true;
      if (!named) out.push_back(entry(std::string(part) + "." + key, find(&old, key), find(&now, key)));
    }
  }
  const json* inner_old = find(&bp, "task");
  const json* inner_new = find(&ap, "task");
  if (inner_old && inner_new && inner_old->is_object() && inner_new->is_object()) {
    auto id_of = [](const json* t) -> std::optional<std::string> {
      if (t->contains("id") && (*t)["id"].is_string()) return (*t)["id"].get<std::string>();
      return std::nullopt;
    };
    // The wrapped tasks are compared field by field only if their type stayed the same. If the
    // edit gives inner_task_type, it must also match the stored task's readable type; otherwise
    // the wrapped task counts as replaced on request and its differences are not reported.
    bool same = _same_task_type(id_of(inner_old), id_of(inner_new));
    if (same && params.is_object() && params.contains("inner_task_type"))
      same = params["inner_task_type"].is_string() &&
             _same_task_type(params["inner_task_type"].get<std::string>(), task_listing::_readable_task_type(*inner_old));
    if (same) {
      const json inner_names = params.is_object() && params.contains("inner_params") && params["inner_params"].is_object()
                                   ? params["inner_params"]
                                   : json::object();
      // The prefix gives fields such as task.params.speed. Being non-empty, it also keeps the call
      // from coming back here when the wrapped task is itself a ControlledTask.
      for (const auto& e : _changed_without_being_asked(*inner_old, *inner_new, inner_names, "task.params."))
        out.push_back(e);
    }
  } else if (!_identical(inner_old, inner_new) &&
             !(params.is_object() && (params.contains("inner_task_type") || params.contains("inner_params")))) {
    // This is reached when a wrapped task is missing or is not an object on at least one side, so
    // there are no fields to compare and the task is reported whole, unless the edit names the
    // wrapped type or its params.
    out.push_back(entry("task", inner_old, inner_new));
  }
  return out;
}

}  // namespace

// Other tasks are compared through their own settings, as _task_leaves gives them, so a change
// outside those, such as in the task's key, is not reported here; _key_removed covers the key.
json _changed_without_being_asked(const json& before, const json& after, const json& params, const std::string& prefix) {
  if (prefix.empty() && before.value("id", json()) == "ControlledTask") return controlled_changes(before, after, params);
  const json old = _task_leaves(before);
  const json now = _task_leaves(after);
  json out = json::array();
  for (const auto& key : sorted_keys(old, now)) {
    if (_identical(find(&old, key), find(&now, key))) continue;
    if (_field_named(key, params)) continue;
    out.push_back(entry(prefix + key, find(&old, key), find(&now, key)));
  }
  return out;
}

json _key_removed(const std::string& task_type, const json& before, const json& after, const json& asked) {
  json out = json::object();
  const json key = before.value("key", json());
  // Null and empty text both count as no key, in the stored task and in the rebuilt one. The
  // result stays an empty object unless an EngageTargets task had a key and lost it.
  const bool missing = key.is_null() || (key.is_string() && key.get<std::string>().empty());
  const json after_key = after.value("key", json());
  const bool after_has = !(after_key.is_null() || (after_key.is_string() && after_key.get<std::string>().empty()));
  if (missing || after_has || task_type != "EngageTargets") return out;
  std::string what = "settings";
  // Names are normalised first, so target_types and targetTypes both make the message speak of
  // targets; other edits leave it at settings.
  for (const auto& n : names_of(asked))
    if (_norm(n) == "targettypes") what = "targets";
  const std::string text = key.is_string() ? key.get<std::string>() : key.dump();
  out["key_removed"] = key;
  out["key_removed_why"] = "'" + text + "' is the Mission Editor's own action, with fixed targets. With its " + what +
                           " edited, the task is the editor's plain Engage Targets action, so the key is removed, as "
                           "the editor removes it when an action is changed. The editor will list the task as Engage "
                           "Targets, not " + text + ".";
  return out;
}

}  // namespace wendral::tools::task_carry
