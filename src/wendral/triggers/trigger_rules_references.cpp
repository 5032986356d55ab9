// The readers of what a trigger request names in the mission: the build scope, groups, units, zones, sides,
// countries, airfields, helipads, cargo, tasks, resource keys, pictures, colours, winners and weapon types.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "kestrix/terrain.h"
#include "wendral/boundary/trigger_kinds.h"
#include "wendral/install/ed_countries.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/static_shape.h"
#include "wendral/text/value_text.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/triggers/trigger_rules_internal.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::trigger_rules {

// Resolves what a trigger request names, such as groups, units, zones, countries or resource keys,
// to the ids and texts an entry stores. A reader takes the parameter, checks its form and looks it
// up, and a lookup that fails ends in a refusal, often with the valid choices or the tool that
// lists them. While a BuildScope is open on the same mission, gid and resolve_unit use the ids and
// names it collected at the start; the other readers look at the mission itself. The pointer here
// is the one piece of shared state, set by the scope's constructor and cleared by its destructor.
BuildScope::Held*& open_scope() {
  static BuildScope::Held* held = nullptr;
  return held;
}

namespace {

// The open scope's references when it was opened on `m`.
const BuildScope::Held* references_of(const kestrix::Mission& m) {
  // Missions are told apart by address, so an equal copy of the mission is not served from the
  // scope and gets a walk of its own.
  const BuildScope::Held* held = open_scope();
  return held && held->mission == &m ? held : nullptr;
}

// ---- references ----

std::vector<naming::GroupRecord> groups_of(const kestrix::Mission& m) { return naming::all_groups(m); }

}  // namespace

// Walks the mission once so that later lookups need no walk. Groups or units added after this
// point are not seen by gid and resolve_unit until the scope closes.
BuildScope::BuildScope(const kestrix::Mission& m) : held_(std::make_unique<Held>()) {
  held_->mission = &m;
  for (const auto& g : groups_of(m)) {
    if (auto id = g.group.id()) held_->group_ids.insert(*id);
    for (const kestrix::Unit& u : g.group.units()) {
      const auto id = u.id();
      // A unit without an id is skipped before its name is read, so its name cannot hide a later
      // unit of that name that has one.
      if (!id) continue;
      held_->unit_ids.insert(*id);
      // emplace keeps the first entry: with two units named "A" and ids 7 and 9, in that order,
      // "A" stays 7, as the walk in resolve_unit would find.
      if (auto name = u.name()) held_->unit_by_name.emplace(*name, *id);
    }
  }
  // The scope still opens without definitions. Whoever needs them then reads them again and meets
  // the failure there.
  try {
    held_->definitions = ed_triggers::definitions();
  } catch (const ed_triggers::DefinitionsUnavailable&) {
  }
  // Comes last, so that an exception during the walk does not leave the pointer on a half-built
  // object.
  open_scope() = held_.get();
}

// Runs before held_ is freed, so the pointer does not outlive what it points to.
BuildScope::~BuildScope() { open_scope() = nullptr; }

std::int64_t gid(const kestrix::Mission& m, ParamReads& p, const std::string& label) {
  std::optional<json> v = p.get("group_id");
  // 'group' is read only when 'group_id' is absent or null, and messages speak of group_id in both
  // cases.
  if (!v || v->is_null()) v = p.get("group");
  if (!v || v->is_null()) refuse(label + " requires 'group_id' param.");
  Kind k = group_id_kind();
  // Kinds that came with the request take the place of the general group kind when they have a row
  // for group_id.
  if (p.kinds)
    if (auto it = p.kinds->find("group_id"); it != p.kinds->end()) k = it->second;
  const std::int64_t n = param_kinds::check(label + ": group_id", *v, k, "").get<std::int64_t>();
  if (const BuildScope::Held* held = references_of(m)) {
    // A miss in the held ids goes straight to the refusal without a walk, since the scope has
    // already seen every group.
    if (held->group_ids.count(n)) return n;
  } else {
    for (const auto& g : groups_of(m))
      if (g.group.id() == n) return n;
  }
  refuse(label + ": group_id " + std::to_string(n) + " not found in this mission. Use list_groups to find group ids.");
}

// A name wins over an id: when both are given, the id is neither checked nor compared. After the
// nulls are dropped and a text id has been moved to `name`, exactly one of the two is in use.
std::int64_t resolve_unit(const kestrix::Mission& m, std::optional<json> name, std::optional<json> idslot,
                          const std::string& label, const std::string& name_key, const std::string& id_key) {
  if (name && name->is_null()) name.reset();
  if (idslot && idslot->is_null()) idslot.reset();
  if (!name && !idslot)
    refuse(label + " requires '" + name_key + "' param (or '" + id_key + "', resolved to the unit's id).");
  if (!name && idslot->is_string()) {
    name = idslot;
    idslot.reset();
  }
  std::optional<std::int64_t> id;
  // The id is set just when there is no name, and the lookups and the last refusal rely on that
  // when they read it.
  if (!name) id = param_kinds::check(label + ": " + id_key, *idslot, unit_id_kind(), "").get<std::int64_t>();
  if (const BuildScope::Held* held = references_of(m)) {
    if (!name && held->unit_ids.count(*id)) return *id;
    // A name that is not text, such as 5, matches nothing and ends in the "no unit named" refusal.
    if (name && name->is_string())
      if (auto it = held->unit_by_name.find(name->get<std::string>()); it != held->unit_by_name.end()) return it->second;
  } else {
    for (const auto& g : groups_of(m))
      for (const kestrix::Unit& u : g.group.units()) {
        if (name) {
          // The unit must also have an id, which gives the walk the same answer as the held names.
          if (name->is_string() && u.name() == name->get<std::string>() && u.id()) return *u.id();
        } else if (u.id() == id) {
          return *id;
        }
      }
  }
  if (name)
    refuse(label + ": no unit named " + lit(*name) + " in this mission. Use list_groups to find unit names and ids.");
  refuse(label + ": " + id_key + " " + std::to_string(*id) +
         " not found in this mission. Use list_groups to find valid unit ids, or pass '" + name_key + "' directly.");
}

// The prefix serves entries that name more than one unit: with "x_" the keys become x_unit_name,
// x_unit_id and x_unit. The short key is a second place for the id, and text in it is taken as a
// name.
std::int64_t unit_ref(const kestrix::Mission& m, ParamReads& p, const std::string& label,
                      const std::string& prefix) {
  const std::string name_key = prefix + "unit_name", id_key = prefix + "unit_id", short_key = prefix + "unit";
  std::optional<json> name = p.get(name_key);
  std::optional<json> idv = p.get(id_key);
  if (!idv || idv->is_null()) idv = p.get(short_key);
  return resolve_unit(m, name, idv, label, name_key, id_key);
}

std::int64_t zid(const kestrix::Mission& m, ParamReads& p, const std::string& label) {
  const std::optional<json> v = p.get("zone_id");
  // 'zone' is looked for only to explain the refusal; its value is not used.
  if (!v || v->is_null() || blank_text(*v))
    refuse(label + " requires 'zone_id' param." +
           (p.plain().contains("zone") ? " It does not take 'zone': give the zone's name or its id as zone_id." : ""));
  return resolve_zone_id(m, *v, label);
}

// ---- coalitions, categories, countries ----

namespace {

// Counts null, "", false, 0 and empty lists or maps as no value. Text of spaces is not empty here.
bool empty_value(const std::optional<json>& v) {
  if (!v || v->is_null()) return true;
  if (v->is_string()) return v->get<std::string>().empty();
  if (v->is_boolean()) return !v->get<bool>();
  if (v->is_number()) return v->get<double>() == 0;
  if (v->is_array() || v->is_object()) return v->empty();
  return false;
}

}  // namespace

std::string coa(ParamReads& p, const std::string& label, bool offline) {
  std::optional<json> v = p.get("coalitionlist");
  // An empty coalitionlist gives way to coalition, so 0 does not mean neutral here as it does in
  // coa_id.
  if (empty_value(v)) v = p.get("coalition");
  if (!v || v->is_null()) refuse(label + " requires 'coalitionlist' param.");
  const std::string key = lower(str_of(*v));
  static const std::map<std::string, std::string> names = {
      {"red", "red"}, {"blue", "blue"}, {"neutral", "neutrals"}, {"neutrals", "neutrals"}};
  if (auto it = names.find(key); it != names.end()) return it->second;
  // 'offline' passes only where the caller allows it; elsewhere it meets the same refusal as an
  // unknown side.
  if (offline && key == "offline") return "offline";
  refuse(label + ": coalitionlist must be 'red', 'blue', 'neutral'" + (offline ? " or 'offline'" : "") +
         ", as the Mission Editor offers; got " + lit(*v) + ".");
}

std::int64_t coa_id(ParamReads& p, const std::string& label) {
  std::optional<json> v = p.get("coalitionlist");
  if (!v || v->is_null()) v = p.get("coalition");
  if (!v || v->is_null()) refuse(label + " requires 'coalitionlist' param.");
  // Whole numbers 0 to 2 are returned as they are, and 3 goes to the refusal. Digits sent as text,
  // such as "1", are looked up as a name and refused.
  if (is_whole_number(*v)) {
    const auto n = v->get<std::int64_t>();
    if (n >= 0 && n <= 2) return n;
  } else {
    const std::string key = lower(str_of(*v));
    static const std::map<std::string, std::int64_t> ids = {{"neutral", 0}, {"neutrals", 0}, {"red", 1}, {"blue", 2}};
    if (auto it = ids.find(key); it != ids.end()) return it->second;
  }
  refuse(label + ": coalitionlist must be 'red', 'blue' or 'neutral', as the Mission Editor offers; got " + lit(*v) +
         ".");
}

std::string unit_type(ParamReads& p, const std::string& label) {
  // Without the parameter the result is 'ALL'. The map also takes everyday words, so "Ship"
  // becomes NAVAL and "vehicle" becomes GROUND.
  const json v = plain(p, "unit_type", "ALL");
  static const std::map<std::string, std::string> names = {
      {"all", "ALL"},       {"airplane", "AIRPLANE"}, {"helicopter", "HELICOPTER"}, {"naval", "NAVAL"},
      {"ground", "GROUND"}, {"plane", "AIRPLANE"},    {"vehicle", "GROUND"},        {"ship", "NAVAL"}};
  if (v.is_string())
    if (auto it = names.find(lower(v.get<std::string>())); it != names.end()) return it->second;
  refuse(label + ": unit_type must be 'ALL', 'AIRPLANE', 'HELICOPTER', 'NAVAL' or 'GROUND', as the Mission Editor "
                 "offers; got " +
         lit(v) + ".");
}

std::string coalition_target(ParamReads& p, const std::string& label, const std::optional<std::string>& editor_default,
                             bool validate) {
  std::optional<json> v = p.get("coalition");
  // Here coalition is read first and coalitionlist second, the reverse of coa.
  if (empty_value(v)) v = p.get("coalitionlist");
  if (!v || v->is_null() || blank_text(*v)) {
    if (editor_default) return *editor_default;
    refuse(label + " requires 'coalition' param.");
  }
  const std::string key = lower(str_of(*v));
  static const std::map<std::string, std::string> names = {
      {"blue", "blue"}, {"red", "red"}, {"neutral", "neutrals"}, {"neutrals", "neutrals"}};
  const auto it = names.find(key);
  if (validate && it == names.end())
    refuse(label + ": coalition must be 'blue', 'red' or 'neutral'; got " + lit(key) + ".");
  // Without `validate` the editor's default is also accepted when written out: with the default
  // "all", "ALL" is lowered and matches. The comparison is with the lowered text, so only a
  // default in lower case can match.
  if (!validate && it == names.end() && !(editor_default && key == *editor_default))
    refuse(label + ": coalition must be 'all', 'blue', 'red' or 'neutral'; got " + lit(key) + ".");
  return it != names.end() ? it->second : key;
}

// Recognises text that is a whole number in disguise. " 12 ", "+5" and "--7" count; "", "-" and
// "1.5" do not.
bool digit_text(const json& v) {
  if (!v.is_string()) return false;
  std::string s = trimmed(v.get<std::string>());
  std::size_t i = 0;
  while (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

std::int64_t country_ref(ParamReads& p, const std::string& key, const std::string& label) {
  const json v = req(p, key, label);
  // Checked before the name lookup so that "2" gets a message about its form instead of being
  // reported as an unknown country.
  if (digit_text(v))
    refuse(label + ": " + key + " takes a country's id as a number, or its name -- not " + lit(v) + ".");
  if (is_whole_number(v)) {
    const auto n = v.get<std::int64_t>();
    if (ed_countries::by_id(n)) return n;
    refuse(label + ": country id " + std::to_string(n) + " not found in the DCS country list.");
  }
  if (auto c = ed_countries::by_name(str_of(v))) return c->id;
  refuse(label + ": country " + lit(v) + " not found in the DCS country list.");
}

// ---- airfields, helipads, cargo, tasks, templates ----

namespace {

// Text never gives a number here. Digits go to number_not_text for its refusal, and other text
// gives none, which leaves the caller to refuse.
std::optional<std::int64_t> number_or_none(const json& v, const std::string& field, const std::string& label) {
  if (v.is_string()) {
    number_not_text(v, field, label);
    return std::nullopt;
  }
  return an_id_or_none(v, field, label);
}

}  // namespace

json ai_task_ref(const kestrix::Mission& m, std::int64_t group, const json& task_index, const std::string& label) {
  const auto index = number_or_none(task_index, "task_index", label);
  // Stays 0 when the group is missing or has no tasks table, and then no index can pass.
  std::int64_t count = 0;
  for (const auto& g : groups_of(m))
    if (g.group.id() == group) {
      const Value* tasks = g.group.node()->find(Key("tasks"));
      if (tasks && tasks->is_table()) count = static_cast<std::int64_t>(kestrix::_lua_list(tasks).size());
      break;
    }
  // The index counts from 1. For group 12 with three tasks, 3 gives [12, 3], while 0 and 4 are
  // refused.
  if (index && *index >= 1 && *index <= count) return json::array({group, *index});
  const std::string clause = count ? "it has " + std::to_string(count) + ", numbered 1 to " + std::to_string(count)
                                   : std::string("it has none");
  refuse(label + ": task_index " + lit(task_index) + " is not one of group " + std::to_string(group) +
         "'s triggered actions (" + clause +
         "). DCS's Mission Editor deletes an action whose task the group does not have. add_triggered_action adds "
         "one and returns its task_index.");
}

namespace {

// The existence test the installed Mission Editor gives a field of a predicate, or none.
std::optional<std::string> installed_test(std::string_view kind, const std::string& predicate, const std::string& id) {
  ed_triggers::DefinitionsRef defs;
  try {
    defs = ed_triggers::definitions();
  } catch (const ed_triggers::DefinitionsUnavailable&) {
    // None means there is no test to apply, so cargo_ref accepts a side's cargo when the
    // definitions cannot be read.
    return std::nullopt;
  }
  const ed_triggers::PredicateDefinition* pred = (kind == "conditions" ? defs->conditions : defs->actions).find(predicate);
  if (pred)
    for (const ed_triggers::FieldDefinition& f : pred->fields)
      if (f.id && *f.id == id) return f.exists;
  return std::nullopt;
}

}  // namespace

Value cargo_ref(const kestrix::Mission& m, const json& v, const std::string& label) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    // Compared exactly, so "any_red" is treated as ordinary text and refused further down.
    if (s == "ANY_RED" || s == "ANY_BLUE" || s == "ANY_NEUTRAL") {
      // A side's cargo names no unit: it is kept only where the installed editor's test for the field knows it,
      // as the save's repair judges the condition by that same test.
      const Value any(s);
      const auto test = installed_test("conditions", "c_cargo_unhooked_in_zone", "cargo");
      if (test && !group_removal::Present(m).exists(*test, &any))
        refuse(label + ": cargo_id " + lit(v) +
               " stands for any cargo of a side, which this DCS install's Mission Editor does not offer: it checks "
               "the condition's cargo as a unit (" + *test +
               "), so its save, as save_miz, would remove the condition. Give a cargo's unit id; list_groups lists "
               "them (a cargo is a static).");
      return any;
    }
  }
  // Any other value must be the id of a unit in the mission. The id is stored as a whole number,
  // not as the JSON value that was sent.
  if (const auto n = number_or_none(v, "cargo_id", label))
    for (const auto& g : groups_of(m))
      for (const kestrix::Unit& u : g.group.units())
        if (u.id() == *n) return Value(*n);
  refuse(label + ": cargo_id " + lit(v) +
         " is not a unit in this mission, nor ANY_RED, ANY_BLUE or ANY_NEUTRAL. Use list_groups to find unit ids "
         "(a cargo is a static).");
}

std::int64_t airdrome_ref(const kestrix::Mission& m, const json& v, const std::string& label) {
  // The number must belong to an airfield of the mission's map; none and an unknown id share one
  // refusal.
  if (const auto n = number_or_none(v, "airdrome_id", label))
    if (airport_of(m, *n)) return *n;
  refuse(label + ": airdrome_id " + lit(v) + " is not an airfield on this map. Use list_airfields to find airfield ids.");
}

// Three things must hold together: the group is static, the unit has the id, and its type is one
// static_shape knows as a heliport. A unit that fails the type test does not end the search.
std::int64_t helipad_ref(const kestrix::Mission& m, const json& v, const std::string& label) {
  if (const auto n = number_or_none(v, "helipad_id", label))
    for (const auto& g : groups_of(m)) {
      if (g.category != "static") continue;
      for (const kestrix::Unit& u : g.group.units()) {
        if (u.id() != *n) continue;
        const Value* type = u.node()->find(Key("type"));
        if (type && type->if_text() && static_shape::is_ed_heliport(*type->if_text())) return *n;
      }
    }
  refuse(label + ": helipad_id " + lit(v) +
         " is not a heliport in this mission. Use list_groups to find a FARP's or helipad's unit id.");
}

// ---- resource keys, pictures, colours, winner, weapon types ----

std::string res_key(const kestrix::Mission& m, ParamReads& p, const std::string& label) {
  const std::optional<json> v = p.get("resource_key");
  if (!v || v->is_null() || (v->is_string() && v->get<std::string>().empty()))
    refuse(label +
           " action requires a 'resource_key' param (e.g. 'ResKey_Action_5'). Register the file with add_resource "
           "first.");
  std::vector<std::string> keys = m.archive.resource_keys();
  const std::string key = str_of(*v);
  // The value must be text already: the number 5 is not matched with a key "5", although both read
  // the same after str_of.
  if (v->is_string() && std::find(keys.begin(), keys.end(), key) != keys.end()) return key;
  // Sorted for the message alone, so that the list reads the same whatever order the archive
  // gives.
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> shown;
  for (const auto& k : keys) shown.push_back(lit(k));
  refuse(label + ": resource key " + lit(*v) +
         " not found in the mission resource pool. Register it with add_resource first. Available keys: [" +
         join(shown, ", ") + "].");
}

void pic_params(Fields& f, ParamReads& p, const std::string& label) {
  const json h = plain(p, "horz_alignment", "center");
  const json vv = plain(p, "vert_alignment", "center");
  const json su = plain(p, "size_units", "original");
  // The editor's fields take these choices as digits in text, so "Right" is lowered, found and
  // stored as "2".
  static const std::map<std::string, std::string> horz = {{"left", "0"}, {"center", "1"}, {"right", "2"}};
  static const std::map<std::string, std::string> vert = {{"top", "0"}, {"center", "1"}, {"bottom", "2"}};
  static const std::map<std::string, std::string> units = {{"original", "0"}, {"window", "1"}};
  const auto hit = horz.find(lower(str_of(h)));
  if (hit == horz.end()) refuse("horz_alignment must be 'left', 'center', or 'right'; got " + lit(h) + ".");
  const auto vit = vert.find(lower(str_of(vv)));
  if (vit == vert.end()) refuse("vert_alignment must be 'top', 'center', or 'bottom'; got " + lit(vv) + ".");
  const auto uit = units.find(lower(str_of(su)));
  if (uit == units.end()) refuse("size_units must be 'original' or 'window'; got " + lit(su) + ".");
  const json size_v = plain(p, "size", 100);
  // The cast drops the fraction before the range is checked: 50.9 becomes 50, and 0.5 becomes 0
  // and is refused.
  const auto size = static_cast<std::int64_t>(size_v.get<double>());
  if (size < 1 || size > 100) refuse("size must be 1..100; got " + std::to_string(size) + ".");
  const json seconds = plain(p, "seconds", 10);
  // The order of these calls is the order in which complete writes the fields into the entry.
  put(f, "seconds", Value(static_cast<std::int64_t>(seconds.get<double>())));
  put(f, "clearview", to_value(yes_no(plain(p, "clearview", false), "clearview", label)));
  put(f, "start_delay", to_value(plain(p, "start_delay", 0)));
  put(f, "horzAlignment", Value(hit->second));
  put(f, "vertAlignment", Value(vit->second));
  put(f, "size", Value(size));
  put(f, "size_units", Value(uit->second));
}

std::string color(const json& v, const std::string& label, std::string_view kind) {
  // `label` doubles as the type name for the table lookup, so it must be the exact type; one
  // without a color row throws NotInTable.
  const Kind k = list_kind(kind, label, "color");
  if (v.is_number() && !v.is_boolean()) {
    const double d = v.get<double>();
    // Lets a whole number stand for its text: 2 and 2.0 both become "2" and are returned if the
    // list has it. The finite test comes first because infinity also equals its own floor.
    // Anything else goes on to the check.
    if (std::isfinite(d) && std::floor(d) == d) {
      const std::string text = std::to_string(static_cast<std::int64_t>(d));
      for (const json& c : k.choices)
        if (c == text) return text;
    }
  }
  return param_kinds::check(label + ": color", v, k, "").get<std::string>();
}

std::string winner(json v) {
  const Kind k = list_kind("actions", "EndMission", "winner");
  // The singular is an accepted spelling in any case, so " Neutral " becomes "neutrals". Other
  // values reach the check untouched.
  if (v.is_string() && lower(trimmed(v.get<std::string>())) == "neutral") v = "neutrals";
  return param_kinds::check("EndMission: winner", v, k, "").get<std::string>();
}

Value ws_type(const json& v, const std::string& what, const std::string& label) {
  // An empty map or empty text is passed through as given. An empty list is not, and is refused
  // below.
  if ((v.is_object() && v.empty()) || (v.is_string() && v.get<std::string>().empty())) return to_value(v);
  // Any `what` other than "bomb" takes the second category and list.
  const bool bomb = what == "bomb";
  const std::int64_t category = bomb ? 5 : 4;
  const std::vector<std::int64_t> kinds =
      bomb ? std::vector<std::int64_t>{37, 9, 38, 40, 39, 41, 49, 32, 36} : std::vector<std::int64_t>{7, 8, 33, 34, 11, 101};
  std::vector<json> four;
  if (v.is_array() && v.size() == 4) {
    for (const json& x : v) four.push_back(x);
  } else if (v.is_object() && v.size() == 4) {
    // The map form carries its positions as text keys, "1" to "4". Keys with a sign or other
    // characters are left out, and two keys that trim to one number leave fewer than four, so the
    // value is refused.
    std::map<std::int64_t, json> by;
    for (auto it = v.begin(); it != v.end(); ++it)
      if (digit_text(json(it.key())) && trimmed(it.key()).find_first_of("+-") == std::string::npos)
        by[std::stoll(trimmed(it.key()))] = it.value();
    if (by.size() == 4 && by.count(1) && by.count(2) && by.count(3) && by.count(4))
      for (int i = 1; i <= 4; ++i) four.push_back(by[i]);
  }
  // With neither form recognised `four` is empty, so this is false and the loop has nothing to do.
  bool ok = four.size() == 4;
  std::vector<std::int64_t> n;
  for (const json& x : four) {
    if (!x.is_number() || x.is_boolean()) {
      ok = false;
      break;
    }
    const double d = x.get<double>();
    if (!std::isfinite(d) || std::floor(d) != d) {
      ok = false;
      break;
    }
    n.push_back(static_cast<std::int64_t>(d));
  }
  // `ok` must be tested first: only then does `n` hold four numbers. For a bomb, [4, 5, 9, 12]
  // passes because the second is 5 and 9 is in the list; the first and fourth only need to be
  // whole.
  if (ok && n[1] == category && std::find(kinds.begin(), kinds.end(), n[2]) != kinds.end()) {
    TableRef t = Table::make();
    // Positions shift by one because the table is numbered from 1.
    for (int i = 0; i < 4; ++i) t->set(Key(i + 1), Value(n[i]));
    return Value(t);
  }
  std::vector<std::string> ks;
  for (auto k : kinds) ks.push_back(std::to_string(k));
  // Thrown as WrongKind, not through refuse, so that the parameter name and the value travel with
  // the message.
  throw param_kinds::WrongKind(label + ": type_dict must be one of the Mission Editor's " + what +
                                   " types: four whole numbers, the second " + std::to_string(category) +
                                   " and the third one of " + join(ks, ", ") + " -- not " + lit(v) + ".",
                               "type_dict", v, std::nullopt);
}

// ---- zones ----

std::int64_t resolve_zone_id(const kestrix::Mission& m, const json& zone, const std::string& label) {
  const std::vector<TableRef> zones = trigger_section::zones(m);
  // A boolean gets a refusal of its own before the general one at the end.
  if (zone.is_boolean()) refuse(label + ": 'zone' must be a zone name or integer id, not a boolean.");
  if (is_whole_number(zone)) {
    const auto n = zone.get<std::int64_t>();
    std::vector<std::int64_t> ids;
    for (const TableRef& z : zones) {
      const Value* id = z->find(Key("zoneId"));
      if (id && id->if_integer()) {
        if (*id->if_integer() == n) return n;
        // The ids passed on the way are kept for the refusal, so a miss needs no second walk.
        ids.push_back(*id->if_integer());
      }
    }
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> shown;
    for (auto i : ids) shown.push_back(std::to_string(i));
    refuse(label + ": zone id " + std::to_string(n) + " not found in mission. Available zone ids: [" +
           join(shown, ", ") + "]. Use list_zones.");
  }
  if (zone.is_string()) {
    const std::string name = zone.get<std::string>();
    std::vector<std::string> names;
    for (const TableRef& z : zones) {
      const Value* nm = z->find(Key("name"));
      if (!nm || !nm->if_text()) continue;
      if (*nm->if_text() == name) {
        const Value* id = z->find(Key("zoneId"));
        // The first zone with this exact name and a whole-number id wins. One without such an id
        // is passed over and the search goes on, though its name still appears in the refusal.
        if (id && id->if_integer()) return *id->if_integer();
      }
      names.push_back(*nm->if_text());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> shown;
    for (const auto& n : names) shown.push_back(lit(n));
    refuse(label + ": zone " + lit(zone) + " not found in mission. Available zone names: [" + join(shown, ", ") +
           "]. Use list_zones.");
  }
  // Reached by null, fractions, lists and maps; the message names the kind of value, not the
  // value.
  refuse(label + ": 'zone' must be a zone name (a string) or an integer zoneId, got " + value_text::kind_of(zone) + ".");
}

}  // namespace wendral::trigger_rules
