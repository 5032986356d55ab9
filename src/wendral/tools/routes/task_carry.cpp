// The carry of an edit: the stored values a rebuild is given and those held out of it.
#include "wendral/tools/routes/task_carry.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "wendral/tasks/ed_actions.h"
#include "wendral/tasks/ed_formations.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_resolvers.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/routes/task_listing.h"

namespace wendral::tools::task_carry {

namespace pk = param_kinds;
namespace tl = task_lookups;
namespace td = task_door;

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes outside ASCII.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An integer and never a boolean.
bool is_integer(const json& v) { return v.is_number_integer(); }

// The merge is one level deep: a key in top replaces the whole value in base, nested objects
// included. A base or top that is not an object counts as empty, so the result is an object in
// every case.
json overlay(const json& base, const json& top) {
  json out = base.is_object() ? base : json::object();
  if (top.is_object())
    for (auto it = top.begin(); it != top.end(); ++it) out[it.key()] = it.value();
  return out;
}

// The values of a numbered table (an array, or an object keyed 1..n) in ascending order of their keys.
std::vector<json> numbered_values(const json& v) {
  std::vector<json> out;
  if (v.is_array()) {
    for (const auto& e : v) out.push_back(e);
    return out;
  }
  if (!v.is_object()) return out;
  // Keys are compared as numbers, so "10" comes after "2". Keys that are not whole numbers follow
  // at the end: {"10": a, "2": b, "x": c} gives b, a, c.
  std::vector<std::pair<long long, json>> keyed;
  std::vector<std::pair<std::string, json>> other;
  for (auto it = v.begin(); it != v.end(); ++it) {
    try {
      std::size_t used = 0;
      long long k = std::stoll(it.key(), &used);
      // std::stoll stops at the first character it can't use, so "3a" would pass as 3 without this
      // length test. A key with no digits or one out of range throws and also lands in other.
      if (used == it.key().size()) {
        keyed.emplace_back(k, it.value());
        continue;
      }
    } catch (...) {
    }
    other.emplace_back(it.key(), it.value());
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [k, e] : keyed) out.push_back(e);
  for (auto& [k, e] : other) out.push_back(e);
  return out;
}

// The pointer leads into the caller's table and is good for as long as that table lives. A null
// table is accepted and simply has no kinds.
const pk::Kind* kind_in(const pk::ParamTable* kinds, const std::string& name) {
  if (!kinds) return nullptr;
  auto it = kinds->find(name);
  return it == kinds->end() ? nullptr : &it->second;
}

std::map<std::string, std::string> switch_of() {
  std::map<std::string, std::string> out;
  for (const auto& [value, sw] : _SWITCHED_BY()) out[sw] = value;
  return out;
}

// Returning an address is possible because _SWITCHED_BY hands out a static table, whose strings
// outlive the call.
const std::string* switch_for_value(const std::string& key) {
  for (const auto& [value, sw] : _SWITCHED_BY())
    if (value == key) return &sw;
  return nullptr;
}

}  // namespace

// ---- Names ----

std::string _norm(std::string_view name) {
  // At most one unit suffix is cut, then the underscores go, so "Max_Speed_KMH" becomes
  // "maxspeed". The cut has to come first, since the suffixes are recognised by their underscore.
  std::string s = lower(name);
  for (std::string_view suffix : {"_kmh", "_mhz", "_hz", "_m"})
    if (ends_with(s, suffix)) {
      s.resize(s.size() - suffix.size());
      break;
    }
  std::string out;
  for (char c : s)
    if (c != '_') out += c;
  return out;
}

std::string _snake(std::string_view key) { return task_kinds::_snake(key); }

// Finds the settings of a task wherever they sit. For a WrappedAction they are the params of the
// inner action, for other tasks the task's own params. Missing, empty or non-object params give an
// empty object, so callers can call contains on the result without a type test.
json _task_leaves(const json& task_dict) {
  if (!task_dict.is_object()) return json::object();
  json params = task_dict.contains("params") ? task_dict["params"] : json();
  if (params.is_null() || (params.is_object() && params.empty()) || (params.is_array() && params.empty()))
    return json::object();
  if (!params.is_object()) return json::object();
  if (task_dict.value("id", json()) == "WrappedAction" && params.contains("action") && params["action"].is_object()) {
    const json& action = params["action"];
    json inner = action.contains("params") ? action["params"] : json();
    if (inner.is_object()) return inner;
    return json::object();
  }
  return params;
}

// Lists each name under which a builder might read one stored value. The result is a set of
// guesses, so callers must filter it by what the builder reads or knows. When the key has an entry
// in the alias table, the names come from there and the key itself is not added.
json _carry_candidates(const std::string& key, const json& value) {
  std::vector<std::string> names;
  bool aliased = false;
  for (const auto& [stored, builder] : ed_actions::_STORED_KEY_ALIASES())
    if (stored == key) {
      names = builder;
      aliased = true;
      break;
    }
  if (!aliased) {
    names.push_back(key);
    std::string snake = _snake(key);
    if (snake != key) names.push_back(snake);
  }
  const bool number = value.is_number();
  json out = json::object();
  for (const std::string& n : names) {
    out[n] = value;
    // Unit names are tried for numbers alone, and a name that already ends in a unit gets no
    // second one.
    if (!number) continue;
    bool has_unit = false;
    for (std::string_view suffix : {"_s", "_m", "_kmh", "_mhz", "_hz", "_deg"}) has_unit = has_unit || ends_with(n, suffix);
    if (has_unit) continue;
    out[n + "_m"] = value;
    // The stored speed is taken as metres per second. Without an alias entry, speed=200 gives
    // speed=200, speed_m=200 and speed_kmh=720.
    if (lower(n).find("speed") != std::string::npos) out[n + "_kmh"] = value.get<double>() * 3.6;
  }
  return out;
}

// Each pair is a value key and the switch that says whether the value applies. The table is static
// because switch_for_value returns pointers into it.
const std::vector<std::pair<std::string, std::string>>& _SWITCHED_BY() {
  static const std::vector<std::pair<std::string, std::string>> t = {
      {"direction", "directionEnabled"},   {"altitude", "altitudeEnabled"},  {"attackQty", "attackQtyLimit"},
      {"expendQty", "expendQtyEnabled"},   {"duration", "durationFlag"},     {"distribution", "distributionFlag"},
      {"lastWptIndex", "lastWptIndexFlag"}, {"maxDist", "maxDistEnabled"}};
  return t;
}

// Rewrites the caller's names to those the builder knows and checks the switches against the
// values they belong to. It throws TaskRefusal when two names give one setting different values,
// or when a switch disagrees with its value.
json _callers_stored_names(const json& params, const Names& known, const json& old) {
  const auto switches = switch_of();
  json result = json::object();
  std::vector<std::pair<std::string, json>> aside;
  if (params.is_object())
    for (auto it = params.begin(); it != params.end(); ++it) {
      const std::string& k = it.key();
      const json& v = it.value();
      if (known.count(k)) {
        // An earlier name may already have been mapped to this one. Keeping that entry loses
        // nothing, because the conflict test below has compared it with the caller's value for k.
        if (!result.contains(k)) result[k] = v;
        continue;
      }
      // Switches wait until the other names are mapped, since their check asks whether the
      // finished result holds the value.
      if (switches.count(k)) {
        aside.emplace_back(k, v);
        continue;
      }
      std::vector<std::pair<std::string, json>> cands;
      json all = _carry_candidates(k, v);
      for (auto c = all.begin(); c != all.end(); ++c)
        if (known.count(c.key())) cands.emplace_back(c.key(), c.value());
      // A name with no known counterpart stays in the result as the caller wrote it.
      if (cands.empty()) {
        result[k] = v;
        continue;
      }
      // Names without a metre or km/h suffix win, then alphabetical order decides. If speed_kmh
      // and speed_m are the known candidates for speed, speed_kmh is chosen, with the converted
      // value.
      auto last = [](const std::string& n) { return ends_with(n, "_m") || ends_with(n, "_kmh"); };
      std::stable_sort(cands.begin(), cands.end(), [&](const auto& a, const auto& b) {
        if (last(a.first) != last(b.first)) return !last(a.first);
        return a.first < b.first;
      });
      // The comparison uses the converted value: speed=100 mapped to speed_kmh stands for 360, so
      // a speed_kmh=400 in the same edit is refused.
      const auto& [chosen, value] = cands.front();
      if (params.contains(chosen) && !pk::same(params[chosen], value))
        throw tl::TaskRefusal(k + "=" + pyfmt::repr(v) + " and " + chosen + "=" + pyfmt::repr(params[chosen]) +
                              " are the same setting with two values. Nothing was changed.");
      result[chosen] = value;
    }
  for (const auto& [sw, flag] : aside) {
    const std::string& value_key = switches.at(sw);
    std::vector<std::string> value_names = {value_key};
    // The 0 is a dummy; only the names are used here. It has to be a number, or the names with
    // unit suffixes would not be produced.
    json cands = _carry_candidates(value_key, 0);
    for (auto c = cands.begin(); c != cands.end(); ++c)
      if (known.count(c.key())) value_names.push_back(c.key());
    bool on = false;
    for (const auto& n : value_names) on = on || result.contains(n);
    // With no value in the edit, the stored task decides: a stored value counts as on unless its
    // switch is stored as false. A missing switch therefore means on.
    if (!on && old.is_object() && old.contains(value_key))
      on = !(old.contains(sw) && old[sw].is_boolean() && !old[sw].get<bool>());
    // The flag is read by truthiness: null, false, 0, an empty string and an empty container mean
    // off, anything else on.
    const bool given = !(flag.is_null() || (flag.is_boolean() && !flag.get<bool>()) ||
                         (flag.is_number() && flag.get<double>() == 0) || (flag.is_string() && flag.get<std::string>().empty()) ||
                         ((flag.is_object() || flag.is_array()) && flag.empty()));
    // A switch that agrees with its value is dropped here without an error and does not appear in
    // the result. altitudeEnabled=true passes beside an altitude, but is refused if neither the
    // edit nor the stored task has one.
    if (given == on) continue;
    std::vector<std::string> shown;
    for (const auto& n : value_names)
      if (known.count(n)) shown.push_back(n);
    std::sort(shown.begin(), shown.end());
    const std::string name = shown.empty() ? value_key : shown.front();
    throw tl::TaskRefusal(sw + " is not set on its own: it is on when " + name + " has a value. " + sw + "=" +
                          pyfmt::repr(flag) + " contradicts the rest of this edit, so nothing was changed. To set it, name " +
                          name + " and leave " + sw + " out; to turn it off, name " + sw + "=false and leave " + name +
                          " out.");
  }
  return result;
}

// ---- Stored-field translation ----

Translations _stored_translations(const json& old) {
  // Turns stored fields into builder parameters where name, unit or shape differ. Along with each
  // parameter go the stored keys it came from, which is how a later step can withdraw every
  // parameter built on a key that must be held. Fields present but unusable go to untranslated,
  // some with a substitute value.
  Translations out;
  if (!old.is_object()) return out;
  auto record = [&](const std::string& name, json value, Names keys) {
    out.params[name] = std::move(value);
    out.sources[name] = std::move(keys);
  };
  auto has = [&](const char* k) { return old.contains(k); };
  // A missing key reads as null through at, so the type tests below just fail. The null needs a
  // named object because at returns a reference, and old[k] on a const object requires the key to
  // exist.
  const json none;
  auto at = [&](const char* k) -> const json& { return old.contains(k) ? old[k] : none; };

  // 1. A point.
  if (has("x") && has("y")) {
    // Both coordinates must be numbers, as they form one parameter. If either is not, the pair is
    // treated as untranslated and a point at 0, 0 is offered in its place.
    if (at("x").is_number() && at("y").is_number())
      record("position", json{{"xy", {{"x", at("x")}, {"y", at("y")}}}}, {"x", "y"});
    else
      out.untranslated.push_back({{"x", "y"}, "position", json{{"xy", {{"x", 0}, {"y", 0}}}}});
  }
  // 2. A direction in radians, unless its switch is off.
  if (has("direction") && !(at("directionEnabled").is_boolean() && !at("directionEnabled").get<bool>())) {
    // Radians become degrees: a stored pi/2 is recorded as 90.
    if (at("direction").is_number())
      record("direction", at("direction").get<double>() * 180.0 / M_PI, {"direction"});
    else
      out.untranslated.push_back({{"direction"}, "direction", json(0)});
  }
  // 3. Modulation.
  if (has("modulation")) {
    const json& m = at("modulation");
    if (pk::same(m, 0) || pk::same(m, 1))
      record("modulation", pk::same(m, 1) ? "FM" : "AM", {"modulation"});
    else
      out.untranslated.push_back({{"modulation"}, "modulation", json("AM")});
  }
  // 4. A frequency in hertz.
  if (has("frequency")) {
    // Hertz become megahertz, so 251000000 is recorded as 251. There is no substitute for an
    // unusable frequency, so the field is held and the builder gets no frequency_mhz from it.
    if (at("frequency").is_number())
      record("frequency_mhz", at("frequency").get<double>() / 1000000.0, {"frequency"});
    else
      out.untranslated.push_back({{"frequency"}, "frequency_mhz", std::nullopt});
  }
  // 5. A callsign number.
  if (has("callname")) {
    if (is_integer(at("callname")))
      record("callsign", at("callname"), {"callname"});
    else
      out.untranslated.push_back({{"callname"}, "callsign", std::nullopt});
  }
  // 6. An offset.
  if (has("pos") && !at("pos").is_null()) {
    const json& p = at("pos");
    // The offset is taken whole or not at all. Its axes map x to ahead, y to up and z to right,
    // and all three parameters name "pos" as their source, so withdrawing one withdraws the
    // others.
    if (p.is_object() && p.contains("x") && p.contains("y") && p.contains("z") && p["x"].is_number() &&
        p["y"].is_number() && p["z"].is_number()) {
      record("ahead_m", p["x"], {"pos"});
      record("up_m", p["y"], {"pos"});
      record("right_m", p["z"], {"pos"});
    } else {
      for (const char* n : {"ahead_m", "up_m", "right_m"}) out.untranslated.push_back({{"pos"}, n, json(0)});
    }
  }
  // 7. Groups for embarking.
  if (has("groupsForEmbarking") && (at("groupsForEmbarking").is_object() || at("groupsForEmbarking").is_array()) &&
      !at("groupsForEmbarking").empty())
    record("group_ids", json(numbered_values(at("groupsForEmbarking"))), {"groupsForEmbarking"});
  // 8. Distribution.
  if (has("distribution") && at("distributionFlag").is_boolean() && at("distributionFlag").get<bool>() &&
      at("distribution").is_object()) {
    // Each entry that is a table becomes a plain list in numeric key order; entries of another
    // type are left out.
    json d = json::object();
    for (auto it = at("distribution").begin(); it != at("distribution").end(); ++it)
      if (it.value().is_object() || it.value().is_array()) d[it.key()] = json(numbered_values(it.value()));
    record("distribution", d, {"distribution", "distributionFlag"});
  }
  // 9. Target types.
  if (has("targetTypes") && (at("targetTypes").is_object() || at("targetTypes").is_array()) &&
      !at("targetTypes").empty())
    record("target_types", json(numbered_values(at("targetTypes"))), {"targetTypes"});
  // 10. A chosen unit.
  if (at("concretteUnitChecked").is_boolean() && at("concretteUnitChecked").get<bool>() && has("selectedUnit")) {
    if (is_integer(at("selectedUnit")))
      record("unit_id", at("selectedUnit"), {"selectedUnit", "concretteUnitChecked"});
    else
      out.untranslated.push_back({{"selectedUnit", "concretteUnitChecked"}, "unit_id", tl::held_target()});
  }
  // 11. The cargo of a transport action.
  if (has("unitIdTransport") && has("unitId")) {
    // groupId is listed as a source even when the stored task lacks it. That does no harm, since
    // hold skips keys that are not in the stored fields.
    if (is_integer(at("unitId")))
      record("cargo_id", at("unitId"), {"unitId", "groupId"});
    else
      out.untranslated.push_back({{"unitId", "groupId"}, "cargo_id", tl::held_target()});
  }
  // 12. A big formation's type.
  if (has("formationType")) {
    // Numbers outside this list leave name null, and the field then counts as untranslated.
    static const std::vector<std::pair<std::int64_t, const char*>> members = {
        {15, "COMBAT_BOX"}, {16, "JAVELIN_DOWN"}, {18, "COMBAT_BOX_FOR_OPEN_FORMATION"}};
    const char* name = nullptr;
    if (is_integer(at("formationType")))
      for (const auto& [n, member] : members)
        if (at("formationType").get<std::int64_t>() == n) name = member;
    if (name)
      record("formation_type", name, {"formationType"});
    else
      out.untranslated.push_back({{"formationType"}, "formation_type", std::nullopt});
  }
  // 13. A Formation option's packed value.
  if (pk::same(at("name"), 5) && at("name").is_number() && has("value")) {
    json value = at("value");
    if (has("formationIndex")) {
      // The first category whose table contains the index is used, and the search ends there. Its
      // loaded value replaces the stored one unless it is missing or zero. If name_of then finds
      // no name, no formation is recorded.
      for (const auto& [category, table] : ed_formations::KNOWN()) {
        if (!is_integer(at("formationIndex")) || !table.count(at("formationIndex").get<std::int64_t>())) continue;
        auto loaded = ed_formations::loaded_value(category, old);
        if (loaded && *loaded != 0) value = *loaded;
        break;
      }
    }
    if (auto name = ed_formations::name_of(value)) record("formation", *name, {"value"});
  }
  return out;
}

// ---- Carry records and substitutes ----

json held_text() { return json(""); }

// Gives a value the builder can be fed while the real one is held. Identifiers and text have their
// own placeholders; the rest is left to the kind, which may offer nothing, and callers must handle
// that.
std::optional<json> _stand_in(const pk::Kind* kind) {
  if (!kind) return std::nullopt;
  if (kind->kind == pk::ID) return tl::held_target();
  if (kind->kind == pk::TEXT) return held_text();
  return pk::stand_in(kind);
}

namespace {

// What one probe build learnt about the builder.
struct ProbeResult {
  bool built = false;
  Names read;
  // When set, the edit goes on with the caller's params alone.
  bool read_all = false;
  // When present, this set takes the place of read as the known names, and a carried value must be
  // in it to be kept.
  std::optional<Names> supported;
  // Maps builder names to stored names. Its presence sends the carry through _ed_table_carry.
  std::optional<json> ed_names;
};

// Holds references to the arguments of _params_keeping_the_rest, so a Probe must not outlive that
// call.
struct Probe {
  const std::string& task_type;
  const json& params;
  const kestrix::Mission* mission;
  const std::optional<json>& group_id;

  // One speculative build from the record (the trial overlaid by the caller's params); rethrows its error.
  ProbeResult build(tl::TaskReads& rec) const {
    // The record is marked speculative before construction starts, and its sets are copied out
    // after the build returns, because they fill up while the builder reads.
    rec.speculative = true;
    td::_construct_task(task_type, rec, mission, group_id, std::nullopt, std::nullopt, std::nullopt);
    ProbeResult r;
    r.built = true;
    r.read = rec.read;
    r.read_all = rec.read_all;
    r.supported = rec.supported;
    r.ed_names = rec.ed_names;
    return r;
  }

  bool builds(const json& trial) const {
    tl::TaskReads rec(overlay(trial, params));
    try {
      build(rec);
      return true;
    } catch (const pk::WrongKind&) {
      // A wrong kind counts as built here. Such an error names its parameter and is dealt with by
      // the main loop on its next pass; this test just asks whether the other failure has gone.
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
};

bool shares(const Names& a, const Names& b) {
  for (const auto& k : a)
    if (b.count(k)) return true;
  return false;
}

}  // namespace

// Works out which stored values an edit must pass along so that a rebuild keeps them. Stored
// fields are gathered under all their possible names, then trial builds run until one succeeds,
// with each value that breaks a build moved to held. The names read by the successful build decide
// which carried values stay.
Carried _params_keeping_the_rest(const std::string& task_type, const json& task, const json& params,
                                 const kestrix::Mission* mission, const std::optional<json>& group_id) {
  const json caller = params.is_object() ? params : json::object();
  // 1. A ControlledTask is carried part by part.
  if (task.value("id", json()) == "ControlledTask" ||
      (task.contains("params") && task["params"].is_object() && task["params"].contains("task") &&
       task_listing::_readable_task_type(task) == "ControlledTask"))
    return _controlled_params_keeping_the_rest(task, caller, mission, group_id);

  // 2.-4.
  const json old = _task_leaves(task);
  std::optional<task_kinds::KindMap> kind_map = task_kinds::for_task(task_type);
  pk::ParamTable kinds_table = kind_map ? kind_map->table() : pk::ParamTable{};
  const pk::ParamTable* kinds = &kinds_table;
  Translations tr = _stored_translations(old);
  json carried = tr.params;
  std::map<std::string, Names> source = tr.sources;
  // held is keyed by stored name and keeps the original values, while stand_ins is keyed by
  // builder name and marks which entries of carried are placeholders.
  json held = json::object();
  json stand_ins = json::object();

  // 5. Plain stored fields.
  for (auto it = old.begin(); it != old.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    if (v.is_object() || v.is_array() || key == "weaponType") continue;
    // A value whose switch is stored as false is not in effect, so it is not offered to the
    // builder as if it were.
    if (const std::string* sw = switch_for_value(key))
      if (old.contains(*sw) && old[*sw].is_boolean() && !old[*sw].get<bool>()) continue;
    json cands = _carry_candidates(key, v);
    // Translations are already in carried and win: a direction converted to degrees is not
    // overwritten by its raw radians. Each added name records its stored key, so all names of one
    // field can be withdrawn together.
    for (auto c = cands.begin(); c != cands.end(); ++c)
      if (!carried.contains(c.key())) {
        carried[c.key()] = c.value();
        source[c.key()].insert(key);
      }
  }

  // 6. Settings the caller named under another name.
  Names named_group;
  // If the caller sets one name of an alias group, old values under the other names must go, or
  // the builder would receive both the new and the old setting.
  for (auto it = caller.begin(); it != caller.end(); ++it)
    for (const auto& n : pk::alias_group(it.key(), kinds)) named_group.insert(n);
  for (const auto& n : named_group)
    if (carried.contains(n) && !caller.contains(n)) carried.erase(n);

  // 7. An alias and its primary both carried: the primary stays.
  const json snapshot = carried;
  for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
    if (!carried.contains(it.key())) continue;
    const pk::Kind* k = kind_in(kinds, it.key());
    if (k && k->alias_of && carried.contains(*k->alias_of)) carried.erase(it.key());
  }

  // Rule N and rule H.
  auto named = [&](const std::string& key) {
    if (caller.contains(key)) return true;
    if (!old.contains(key)) return false;
    json cands = _carry_candidates(key, old[key]);
    for (auto c = cands.begin(); c != cands.end(); ++c)
      if (caller.contains(c.key())) return true;
    return false;
  };
  // Moves stored fields out of the build. The original value goes to held together with its
  // switch, so that the pair stays together, and every carried name drawn from the same keys is
  // dropped unless the caller set it.
  auto hold = [&](const Names& keys) {
    for (const auto& key : keys) {
      if (!old.contains(key) || named(key)) continue;
      held[key] = old[key];
      if (const std::string* sw = switch_for_value(key))
        if (old.contains(*sw) && !caller.contains(*sw)) held[*sw] = old[*sw];
    }
    // The names are collected first because erasing during the walk would invalidate the iterator.
    std::vector<std::string> drop;
    for (auto it = carried.begin(); it != carried.end(); ++it)
      if (source.count(it.key()) && shares(source[it.key()], keys) && !caller.contains(it.key()))
        drop.push_back(it.key());
    for (const auto& n : drop) carried.erase(n);
  };

  // 8. Fields that could not be translated.
  for (const Untranslated& u : tr.untranslated) {
    // A field is left alone if the caller set its parameter or any of its stored keys, as the old
    // value is then being replaced.
    if (caller.contains(u.name)) continue;
    bool any_named = false;
    for (const auto& k : u.keys) any_named = any_named || named(k);
    if (any_named) continue;
    Names keys(u.keys.begin(), u.keys.end());
    hold(keys);
    // hold comes first, since it would otherwise remove the substitute along with the other names
    // of these keys.
    if (u.substitute) {
      carried[u.name] = *u.substitute;
      stand_ins[u.name] = *u.substitute;
      source[u.name].insert(keys.begin(), keys.end());
    }
  }

  // 9. The probe.
  Probe probe{task_type, caller, mission, group_id};
  ProbeResult last;
  std::exception_ptr failure;
  while (true) {
    tl::TaskReads rec(overlay(carried, caller));
    try {
      last = probe.build(rec);
      break;
    } catch (const pk::WrongKind& e) {
      // given, when present, is the name under which the value was passed in, which is the one to
      // look up in carried.
      const std::string name = e.given ? *e.given : e.name;
      const Names keys = source.count(name) ? source[name] : Names{};
      if (caller.contains(name) || !carried.contains(name) || stand_ins.contains(name) || keys.empty()) {
        failure = std::current_exception();
        break;
      }
      hold(keys);
      std::optional<json> sub;
      // The error's own substitute comes first, then the kind the builder recorded during this
      // build, then the general table. If none gives a value, the name stays out of carried.
      if (const auto* not_eds = dynamic_cast<const tl::NotEDsValue*>(&e))
        sub = not_eds->stand_in;
      else if (const pk::Kind* k = kind_in(rec.kinds, name))
        sub = _stand_in(k);
      else
        sub = _stand_in(kind_in(kinds, name));
      if (sub) {
        carried[name] = *sub;
        stand_ins[name] = *sub;
        source[name].insert(keys.begin(), keys.end());
      }
    } catch (const std::exception&) {
      // The one carried value behind the failure, tried in the order of the names.
      std::optional<std::tuple<Names, std::string, std::optional<json>>> culprit;
      std::vector<std::string> names;
      for (auto it = carried.begin(); it != carried.end(); ++it)
        if (!caller.contains(it.key())) names.push_back(it.key());
      std::sort(names.begin(), names.end());
      for (const auto& name : names) {
        const Names keys = source.count(name) ? source[name] : Names{};
        if (keys.empty()) continue;
        json rest = json::object();
        // The trial drops all names that share a stored key with the suspect. Caller values and
        // names without a recorded source stay in.
        for (auto it = carried.begin(); it != carried.end(); ++it)
          if (caller.contains(it.key()) || !source.count(it.key()) || !shares(source[it.key()], keys))
            rest[it.key()] = it.value();
        if (probe.builds(rest)) {
          culprit = {{keys, name, std::nullopt}};
          break;
        }
        if (!stand_ins.contains(name)) {
          std::optional<json> sub = _stand_in(kind_in(kinds, name));
          if (sub) {
            json trial = rest;
            trial[name] = *sub;
            if (probe.builds(trial)) {
              culprit = {{keys, name, sub}};
              break;
            }
          }
        }
      }
      if (!culprit) {
        // This is still the error of the full build: the errors caught inside probe.builds were
        // finished there, so the current exception is the outer one again.
        failure = std::current_exception();
        break;
      }
      auto& [keys, name, sub] = *culprit;
      hold(keys);
      // hold clears carried but knows nothing of stand_ins, so earlier placeholders from the same
      // keys are removed here before a new one is set.
      std::vector<std::string> drop;
      for (auto it = stand_ins.begin(); it != stand_ins.end(); ++it)
        if (source.count(it.key()) && shares(source[it.key()], keys)) drop.push_back(it.key());
      for (const auto& n : drop) {
        stand_ins.erase(n);
        carried.erase(n);
      }
      if (sub) {
        carried[name] = *sub;
        stand_ins[name] = *sub;
        source[name].insert(keys.begin(), keys.end());
      }
    }
  }

  // 10. The probe failed.
  if (failure) {
    Carried out;
    out.params = caller;
    out.held = held;
    out.probe_error = failure;
    return out;
  }
  // 11. Built from the editor's template.
  if (last.ed_names) return _ed_table_carry(old, caller, *last.ed_names, held, stand_ins, kinds);
  // 13. The builder took the params wholesale.
  if (last.read_all) {
    Carried out;
    out.params = caller;
    out.held = held;
    return out;
  }
  // 12. and 14.
  const Names known = last.supported ? *last.supported : last.read;
  json given = _callers_stored_names(caller, known, old);
  json keep = json::object();
  // A stored altitude may be carried as both altitude and altitude_m; if the builder read just
  // altitude_m, that one is kept and the other guess falls away. Names in given are skipped, so
  // the caller's value wins.
  for (auto it = carried.begin(); it != carried.end(); ++it)
    if (last.read.count(it.key()) && !given.contains(it.key()) && (!last.supported || last.supported->count(it.key())))
      keep[it.key()] = it.value();
  Carried out;
  out.params = overlay(keep, given);
  out.held = held;
  return out;
}

// Does the real build, this time with the route values from kw. If it fails after a failed probe,
// the probe's error is thrown instead, because that attempt had the stored values too and its
// error is closer to the cause.
td::BuiltTask _build_rebuild(const std::string& task_type, const Carried& carried, const kestrix::Mission* mission,
                             const std::optional<json>& group_id, const RouteKw& kw) {
  try {
    return td::_build_task(task_type, carried.params, mission, group_id, kw.has_following_waypoint, kw.waypoint_xy,
                           kw.waypoint_alt);
  } catch (...) {
    if (carried.probe_error) std::rethrow_exception(carried.probe_error);
    throw;
  }
}

// The carry for builders that work from a table of the editor's names. Stored fields in the table
// are kept under their stored names, those outside it go to held, and the caller's params are laid
// on top under the names they were given.
Carried _ed_table_carry(const json& old, const json& params, const json& ed_names, const json& held_in,
                        const json& stand_ins_in, const pk::ParamTable* kinds) {
  // A name without an entry maps to itself, so callers may use either the builder's name or the
  // stored one.
  auto ed_key = [&](const std::string& name) {
    if (ed_names.is_object() && ed_names.contains(name) && ed_names[name].is_string())
      return ed_names[name].get<std::string>();
    return name;
  };
  Names ed_keys;
  if (ed_names.is_object())
    for (auto it = ed_names.begin(); it != ed_names.end(); ++it)
      if (it.value().is_string()) ed_keys.insert(it.value().get<std::string>());
  // The caller's names are compared in stored form. If the table maps altitude_m to altitude, an
  // edit of altitude_m stops the old altitude from being kept.
  Names named;
  if (params.is_object())
    for (auto it = params.begin(); it != params.end(); ++it) named.insert(ed_key(it.key()));
  json held = held_in.is_object() ? held_in : json::object();
  json stand_ins = stand_ins_in.is_object() ? stand_ins_in : json::object();
  json keep = json::object();
  json extra = json::object();
  if (old.is_object())
    for (auto it = old.begin(); it != old.end(); ++it) {
      const std::string& key = it.key();
      const json& v = it.value();
      if (named.count(key) || held.contains(key)) continue;
      if (!ed_keys.count(key)) {
        extra[key] = v;
        continue;
      }
      const pk::Kind* k = kind_in(kinds, key);
      if (k && !v.is_null()) {
        try {
          pk::check(_snake(key), v, *k);
        } catch (const pk::WrongKind&) {
          held[key] = v;
          if (auto sub = _stand_in(k)) {
            keep[key] = *sub;
            stand_ins[key] = *sub;
          }
          continue;
        }
      }
      keep[key] = v;
    }
  for (auto it = stand_ins.begin(); it != stand_ins.end(); ++it) {
    const std::string key = ed_key(it.key());
    if (!named.count(key) && ed_keys.count(key)) keep[key] = it.value();
  }
  Carried out;
  out.params = overlay(keep, params);
  out.held = overlay(held, extra);
  return out;
}

// ---- ControlledTask ----

json _inner_params_of(const json& params) {
  // A missing or null inner_params means no inner changes. Anything else that is not an object,
  // arrays included, is refused with WrongKind.
  if (!params.is_object() || !params.contains("inner_params") || params["inner_params"].is_null())
    return json::object();
  const json& value = params["inner_params"];
  if (value.is_object()) return value;
  throw pk::WrongKind(
      "inner_params must be the wrapped task's parameters, given as an object (for example {\"altitude_m\": 6000}), "
      "not " + pyfmt::repr(value) + ". " + pk::nothing_was(),
      "inner_params", value, std::nullopt);
}

// Case, spaces and underscores are ignored, so "Engage_Group" equals "engage group". Two missing
// types do not count as equal.
bool _same_task_type(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return false;
  auto folded = [](const std::string& s) {
    std::string out;
    for (char c : s)
      if (c != '_' && c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  return folded(*a) == folded(*b);
}

// Each row pairs a key of the stored condition with the builder's parameter. The stop table below
// is separate because shared keys such as time map to different parameters there.
const std::vector<std::pair<std::string, std::string>>& _CT_STORED_START() {
  static const std::vector<std::pair<std::string, std::string>> t = {{"time", "start_after_s"},
                                                                     {"userFlag", "start_if_flag"},
                                                                     {"userFlagValue", "start_flag_value"},
                                                                     {"probability", "start_probability"},
                                                                     {"condition", "start_if_lua"}};
  return t;
}

const std::vector<std::pair<std::string, std::string>>& _CT_STORED_STOP() {
  static const std::vector<std::pair<std::string, std::string>> t = {{"time", "stop_after_s"},
                                                                     {"duration", "stop_after_duration_s"},
                                                                     {"userFlag", "stop_if_flag"},
                                                                     {"userFlagValue", "stop_flag_value"},
                                                                     {"condition", "stop_if_lua"}};
  return t;
}

namespace {

// The stored wrapped task of a ControlledTask, when it reads as a task.
std::optional<json> stored_inner(const json& task) {
  if (!task.is_object() || !task.contains("params") || !task["params"].is_object()) return std::nullopt;
  const json& p = task["params"];
  if (!p.contains("task") || !p["task"].is_object()) return std::nullopt;
  const json& inner = p["task"];
  if (!inner.contains("id") || !inner["id"].is_string()) return std::nullopt;
  return inner;
}

}  // namespace

// Returns the wrapped task when the edit still concerns it. If the caller names another inner
// type, the stored one is being replaced and there is nothing to return.
std::optional<std::pair<std::string, json>> _ct_inner(const json& task, const json& params) {
  if (task.value("id", json()) != "ControlledTask") return std::nullopt;
  std::optional<json> inner = stored_inner(task);
  if (!inner) return std::nullopt;
  const std::string type = task_listing::_readable_task_type(*inner);
  if (params.is_object() && params.contains("inner_task_type") && params["inner_task_type"].is_string() &&
      !_same_task_type(params["inner_task_type"].get<std::string>(), type))
    return std::nullopt;
  return std::make_pair(type, *inner);
}

// Returns a pointer to the wrapped task inside the given json, not a copy, so writes through it
// change the task. It also adds an empty params object when there is none. The pointer is good
// until the surrounding json is changed or destroyed.
json* _ct_leaf(json& task) {
  if (!task.is_object() || !task.contains("params") || !task["params"].is_object()) return nullptr;
  json& p = task["params"];
  if (!p.contains("task") || !p["task"].is_object()) return nullptr;
  json& inner = p["task"];
  if (!inner.contains("params")) inner["params"] = json::object();
  return &inner;
}

// Carries a ControlledTask in three parts: start condition, stop condition and wrapped task. What
// can't be passed goes to cond_held, under its part and key, or to inner_held, so each value still
// shows where it belongs; held itself stays empty.
Carried _controlled_params_keeping_the_rest(const json& task, const json& params, const kestrix::Mission* mission,
                                            const std::optional<json>& group_id) {
  const json stored = task.value("params", json::object());
  std::optional<task_kinds::KindMap> ct_kinds = task_kinds::for_task("ControlledTask");
  json result = json::object();
  json cond_held = json::object();
  auto part_rows = [&](const char* part, const std::vector<std::pair<std::string, std::string>>& rows) {
    if (!stored.is_object() || !stored.contains(part) || !stored[part].is_object() || stored[part].empty()) return;
    const json& sp = stored[part];
    for (const auto& [key, param] : rows) {
      if (!sp.contains(key)) continue;
      const json& v = sp[key];
      // The stored value needs no check when the caller sets the parameter, since the last loop of
      // this function overwrites it.
      if (params.contains(param)) {
        result[param] = v;
        continue;
      }
      pk::Kind kind;
      if (param == "start_after_s" || param == "stop_after_s")
        kind = task_resolvers::_condition_time_kind(mission);
      else if (param == "stop_after_duration_s")
        kind = task_resolvers::_condition_time_kind(mission, true);
      else if (ct_kinds && ct_kinds->find(param))
        kind = *ct_kinds->find(param);
      bool carried = false;
      try {
        // A value is carried only if the check returns it unchanged. One that the check would
        // alter is held, so the stored form is not lost.
        carried = pk::same(pk::check(param, v, kind), v);
      } catch (const pk::WrongKind&) {
        carried = false;
      }
      if (key == "userFlagValue" && !sp.contains("userFlag")) {
        cond_held[part][key] = v;
        continue;
      }
      if (carried) {
        result[param] = v;
        continue;
      }
      cond_held[part][key] = v;
      if (auto sub = pk::stand_in(&kind)) result[param] = *sub;
    }
  };
  part_rows("condition", _CT_STORED_START());
  part_rows("stopCondition", _CT_STORED_STOP());

  // The wrapped task.
  std::optional<json> inner = stored_inner(task);
  std::optional<std::string> stored_type;
  if (inner) stored_type = task_listing::_readable_task_type(*inner);
  std::optional<std::string> wrapped_type = stored_type;
  if (params.contains("inner_task_type") && params["inner_task_type"].is_string())
    wrapped_type = params["inner_task_type"].get<std::string>();
  if (wrapped_type && !wrapped_type->empty()) result["inner_task_type"] = *wrapped_type;
  const json callers_inner = _inner_params_of(params);
  Carried inner_carry;
  // With the same inner type the stored inner params are merged by a recursive call, which also
  // handles a ControlledTask within another. With a different type they don't apply, and just the
  // caller's inner params are used.
  if (inner && _same_task_type(wrapped_type, stored_type)) {
    inner_carry = _params_keeping_the_rest(*stored_type, *inner, callers_inner, mission, group_id);
    result["inner_params"] = inner_carry.params;
  } else {
    result["inner_params"] = callers_inner;
    inner_carry.params = callers_inner;
  }

  for (auto it = params.begin(); it != params.end(); ++it)
    if (it.key() != "inner_task_type" && it.key() != "inner_params") result[it.key()] = it.value();
  Carried out;
  out.params = result;
  out.probe_error = inner_carry.probe_error;
  out.inner_held = inner_carry.held;
  out.cond_held = cond_held;
  return out;
}

// Rebuilds the stored task with an empty edit, showing what the builder makes of it unchanged. A
// standard exception on the way gives an empty result instead of an error.
std::optional<json> _control_rebuild(const std::string& task_type, const json& task, const kestrix::Mission* mission,
                                     const std::optional<json>& group_id, const RouteKw& kw) {
  try {
    Carried carried = _params_keeping_the_rest(task_type, task, json::object(), mission, group_id);
    return _build_rebuild(task_type, carried, mission, group_id, kw).task;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ---- Switches ----

std::pair<json, std::vector<std::string>> _switches_turned_off(const json& task, const json& params) {
  // Takes switches set to false out of the params and lists them for the caller. Given
  // altitudeEnabled=false and no altitude, the switch is removed from the params and returned in
  // the list.
  const json old = _task_leaves(task);
  const auto switches = switch_of();
  json result = params.is_object() ? params : json::object();
  std::vector<std::string> off;
  if (!params.is_object()) return {result, off};
  for (auto it = params.begin(); it != params.end(); ++it) {
    const std::string& sw = it.key();
    if (!switches.count(sw) || !(it.value().is_boolean() && !it.value().get<bool>())) continue;
    // The switch must exist in the stored task or on the action's panel; otherwise it stays in the
    // params.
    if (!old.contains(sw) && !_panel_has(task, sw)) continue;
    const std::string& value_key = switches.at(sw);
    bool with_value = params.contains(value_key);
    json cands = _carry_candidates(value_key, 0);
    for (auto c = cands.begin(); c != cands.end(); ++c) with_value = with_value || params.contains(c.key());
    // A switch turned off beside a value for it is a contradiction. It stays in the params, where
    // _callers_stored_names can refuse it.
    if (with_value) continue;
    result.erase(sw);
    off.push_back(sw);
  }
  return {result, off};
}

// Lists the switches that are stored as false and that the edit mentions neither by their own name
// nor through their value. Those are the ones that should still be off after the rebuild.
std::vector<std::string> _switches_kept_off(const json& task, const json& params) {
  const json old = _task_leaves(task);
  std::vector<std::string> out;
  for (const auto& [value_key, sw] : _SWITCHED_BY()) {
    if (!(old.contains(sw) && old[sw].is_boolean() && !old[sw].get<bool>())) continue;
    std::vector<std::string> names = {value_key, sw, _snake(sw)};
    json cands = _carry_candidates(value_key, 0);
    for (auto c = cands.begin(); c != cands.end(); ++c) names.push_back(c.key());
    bool given = false;
    if (params.is_object())
      for (const auto& n : names) given = given || params.contains(n);
    if (!given) out.push_back(sw);
  }
  return out;
}

namespace {

// Looks at this level first, then goes into nested objects depth first, and stops at the first
// match. Arrays are not searched.
bool set_in(json& map, const std::string& sw, const json& value) {
  if (map.contains(sw)) {
    map[sw] = value;
    return true;
  }
  for (auto it = map.begin(); it != map.end(); ++it)
    if (it.value().is_object() && set_in(it.value(), sw, value)) return true;
  return false;
}

}  // namespace

void _set_switch(json& task, const std::string& sw, const json& value) {
  if (!task.is_object()) return;
  if (!task.contains("params") || !task["params"].is_object()) task["params"] = json::object();
  json& params = task["params"];
  // If the switch is nowhere in the params yet, it is added at their top level.
  if (!set_in(params, sw, value)) params[sw] = value;
}

// A task whose action can't be resolved, or whose lookup throws a standard exception, counts as
// not having the field.
bool _panel_has(const json& task, const std::string& field) {
  try {
    auto id = ed_actions::resolve(task_listing::_readable_task_type(task));
    if (!id) return false;
    const auto fields = ed_actions::_panel_fields(*id);
    return std::find(fields.begin(), fields.end(), field) != fields.end();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace wendral::tools::task_carry
