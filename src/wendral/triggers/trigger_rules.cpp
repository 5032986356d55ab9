// The condition and action builders of the trigger and goal tools, with everything they share.
#include "wendral/triggers/trigger_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "kestrix/terrain.h"
#include "kestrix/value_json.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/boundary/trigger_kinds.h"
#include "wendral/install/ed_countries.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/static_shape.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::trigger_rules {

// What the open build scope read when it opened: every group id and unit id of its mission, each unit name with
// the id of the first unit in walk order that holds it and an id, and the editor's trigger definitions.
struct BuildScope::Held {
  const kestrix::Mission* mission;
  std::unordered_set<std::int64_t> group_ids, unit_ids;
  std::unordered_map<std::string, std::int64_t> unit_by_name;
  ed_triggers::DefinitionsRef definitions;  // none when they could not be read then
};

namespace {

BuildScope::Held*& open_scope() {
  static BuildScope::Held* held = nullptr;
  return held;
}

// The open scope's references when it was opened on `m`.
const BuildScope::Held* references_of(const kestrix::Mission& m) {
  const BuildScope::Held* held = open_scope();
  return held && held->mission == &m ? held : nullptr;
}

}  // namespace

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using param_kinds::Kind;

namespace {

[[noreturn]] void refuse(const std::string& text) { throw RuleRefusal(text); }

std::string lit(const json& v) { return pyfmt::repr(v); }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\n\r\f\v");
  return s.substr(b, e - b + 1);
}

bool blank_text(const json& v) { return v.is_string() && trimmed(v.get<std::string>()).empty(); }

bool is_whole_number(const json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

// Text of a value as Python's str() writes it: text itself, numbers as written, True/False, None.
std::string str_of(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return lit(v);
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(sep) : std::string()) + parts[i];
  return out;
}

Value to_value(const json& v) { return kestrix::value_of_json(v); }

// ---- entries under construction ----

struct Seed {
  std::string label, key;
};

struct Slot {
  std::string key;
  Value value;
  std::optional<Seed> seed;
};

using Fields = std::vector<Slot>;

void put(Fields& f, const std::string& key, Value v) { f.push_back(Slot{key, std::move(v), std::nullopt}); }

const std::vector<std::pair<std::string, std::string>>& dictionary_fields() {
  static const std::vector<std::pair<std::string, std::string>> t = {
      {"text", "ActionText"}, {"comment", "ActionComment"}, {"radiotext", "ActionRadioText"}};
  return t;
}

const std::string* dictionary_label(std::string_view field) {
  for (const auto& [f, label] : dictionary_fields())
    if (f == field) return &label;
  return nullptr;
}

bool empty_default(const ed_triggers::EValue& d) {
  if (d.is_nil() || d.if_fn()) return true;
  if (auto s = d.if_text()) return s->empty();
  if (const ed_triggers::ETable* t = d.table()) {
    for (const auto& [k, v] : t->entries)
      if (!(v.is_nil() || (v.if_text() && v.if_text()->empty()))) return false;
    return true;
  }
  return false;
}

Value seed_value(const Seed& seed, const ed_triggers::FieldDefinition* field) {
  if (!field || empty_default(field->default_value)) refuse(seed.label + " requires '" + seed.key + "' param.");
  return ed_triggers::value_of_default(field->default_value);
}

TableRef complete(std::string_view kind, const std::string& predicate, Fields fields, kestrix::Mission* m) {
  // The definitions do not depend on the mission: an open scope's serve whatever mission it was opened on.
  const BuildScope::Held* held = open_scope();
  const ed_triggers::DefinitionsRef defs =
      held && held->definitions ? held->definitions : ed_triggers::definitions();
  const ed_triggers::KindMap& km = kind == "conditions" ? defs->conditions : defs->actions;
  const ed_triggers::PredicateDefinition* pred = km.find(predicate);
  if (!pred)
    refuse(lit(predicate) + " is not a trigger " + std::string(kind.substr(0, kind.size() - 1)) +
           " this DCS install's Mission Editor defines.");
  auto field_of = [&](const std::string& id) -> const ed_triggers::FieldDefinition* {
    for (const auto& f : pred->fields)
      if (f.id && *f.id == id) return &f;
    return nullptr;
  };
  for (Slot& s : fields)
    if (s.seed) {
      s.value = seed_value(*s.seed, field_of(s.key));
      s.seed.reset();
    }
  TableRef entry = Table::make();
  entry->set(Key("predicate"), Value(predicate));
  for (const Slot& s : fields) entry->set(Key(s.key), s.value);
  for (const auto& f : pred->fields) {
    if (!f.id || entry->contains(Key(*f.id))) continue;
    const std::string& id = *f.id;
    const bool text_widget = f.type && (*f.type == "medit" || *f.type == "edit" || *f.type == "text");
    if (m && dictionary_label(id) && predicate != "a_do_script" && text_widget) {
      const auto [a, b] = dict_text(*m, id, std::nullopt);
      entry->set(Key(id), Value(a));
      entry->set(Key("KeyDict_" + id), Value(b));
    } else if (!f.default_value.is_nil() && !f.default_value.if_fn()) {
      entry->set(Key(id), ed_triggers::value_of_default(f.default_value));
    }
  }
  return entry;
}

TableRef make_c(const std::string& predicate, Fields fields) {
  return complete("conditions", predicate, std::move(fields), nullptr);
}

TableRef make_a(kestrix::Mission& m, const std::string& predicate, Fields fields) {
  return complete("actions", predicate, std::move(fields), &m);
}

// ---- kinds ----

Kind yes_no_kind() {
  Kind k = param_kinds::make_kind(param_kinds::BOOLEAN);
  k.kind_sentence = "{name} takes true or false; got {value!r}.";
  return k;
}

Kind unit_id_kind() {
  Kind k = param_kinds::make_kind(param_kinds::ID);
  k.ref = "unit";
  k.kind_sentence = "{name} must be a unit's whole-number id, or its name; got {value!r}.";
  return k;
}

Kind group_id_kind() {
  Kind k = param_kinds::make_kind(param_kinds::ID);
  k.ref = "group";
  k.kind_sentence = "{name} must be a group's integer id; got {value!r}. Use list_groups.";
  return k;
}

const trigger_kinds::TypeKinds* row_of(std::string_view kind, const std::string& type) {
  for (const auto& t : kind == "conditions" ? trigger_kinds::CONDITIONS() : trigger_kinds::ACTIONS())
    if (t.name == type) return &t;
  return nullptr;
}

// A list kind of a type's row with its builder mark cleared, so that the check holds a value to its list.
Kind list_kind(std::string_view kind, const std::string& type, const std::string& param) {
  const trigger_kinds::TypeKinds* row = row_of(kind, type);
  if (!row) throw param_kinds::NotInTable(type, param);
  auto it = row->table.find(param);
  if (it == row->table.end()) throw param_kinds::NotInTable(type, param);
  Kind k = it->second;
  k.by_builder.clear();
  return k;
}

// ---- reading parameters ----

json req(ParamReads& p, const std::string& key, const std::string& label) {
  const std::optional<json> v = p.get(key);
  if (!v || v->is_null()) refuse(label + " requires '" + key + "' param.");
  if (blank_text(*v) || ((v->is_array() || v->is_object()) && v->empty()))
    refuse(label + " requires '" + key + "' param, and it is empty.");
  return *v;
}

json plain(ParamReads& p, const std::string& key, json fallback) {
  const std::optional<json> v = p.get(key);
  return v && !v->is_null() ? *v : fallback;
}

void seeded(Fields& f, const std::string& field, ParamReads& p, const std::string& key, const std::string& label) {
  const std::optional<json> v = p.get(key);
  if (!v || v->is_null()) {
    f.push_back(Slot{field, Value(), Seed{label, key}});
    return;
  }
  put(f, field, to_value(req(p, key, label)));
}

// ---- references ----

std::vector<naming::GroupRecord> groups_of(const kestrix::Mission& m) { return naming::all_groups(m); }

}  // namespace

BuildScope::BuildScope(const kestrix::Mission& m) : held_(std::make_unique<Held>()) {
  held_->mission = &m;
  for (const auto& g : groups_of(m)) {
    if (auto id = g.group.id()) held_->group_ids.insert(*id);
    for (const kestrix::Unit& u : g.group.units()) {
      const auto id = u.id();
      if (!id) continue;
      held_->unit_ids.insert(*id);
      if (auto name = u.name()) held_->unit_by_name.emplace(*name, *id);
    }
  }
  try {
    held_->definitions = ed_triggers::definitions();
  } catch (const ed_triggers::DefinitionsUnavailable&) {
  }
  open_scope() = held_.get();
}

BuildScope::~BuildScope() { open_scope() = nullptr; }

namespace {

std::int64_t gid(const kestrix::Mission& m, ParamReads& p, const std::string& label) {
  std::optional<json> v = p.get("group_id");
  if (!v || v->is_null()) v = p.get("group");
  if (!v || v->is_null()) refuse(label + " requires 'group_id' param.");
  Kind k = group_id_kind();
  if (p.kinds)
    if (auto it = p.kinds->find("group_id"); it != p.kinds->end()) k = it->second;
  const std::int64_t n = param_kinds::check(label + ": group_id", *v, k, "").get<std::int64_t>();
  if (const BuildScope::Held* held = references_of(m)) {
    if (held->group_ids.count(n)) return n;
  } else {
    for (const auto& g : groups_of(m))
      if (g.group.id() == n) return n;
  }
  refuse(label + ": group_id " + std::to_string(n) + " not found in this mission. Use list_groups to find group ids.");
}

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
  if (!name) id = param_kinds::check(label + ": " + id_key, *idslot, unit_id_kind(), "").get<std::int64_t>();
  if (const BuildScope::Held* held = references_of(m)) {
    if (!name && held->unit_ids.count(*id)) return *id;
    if (name && name->is_string())
      if (auto it = held->unit_by_name.find(name->get<std::string>()); it != held->unit_by_name.end()) return it->second;
  } else {
    for (const auto& g : groups_of(m))
      for (const kestrix::Unit& u : g.group.units()) {
        if (name) {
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

std::int64_t unit_ref(const kestrix::Mission& m, ParamReads& p, const std::string& label,
                      const std::string& prefix = "") {
  const std::string name_key = prefix + "unit_name", id_key = prefix + "unit_id", short_key = prefix + "unit";
  std::optional<json> name = p.get(name_key);
  std::optional<json> idv = p.get(id_key);
  if (!idv || idv->is_null()) idv = p.get(short_key);
  return resolve_unit(m, name, idv, label, name_key, id_key);
}

std::int64_t zid(const kestrix::Mission& m, ParamReads& p, const std::string& label) {
  const std::optional<json> v = p.get("zone_id");
  if (!v || v->is_null() || blank_text(*v)) refuse(label + " requires 'zone_id' param.");
  return resolve_zone_id(m, *v, label);
}

// ---- coalitions, categories, countries ----

bool empty_value(const std::optional<json>& v) {
  if (!v || v->is_null()) return true;
  if (v->is_string()) return v->get<std::string>().empty();
  if (v->is_boolean()) return !v->get<bool>();
  if (v->is_number()) return v->get<double>() == 0;
  if (v->is_array() || v->is_object()) return v->empty();
  return false;
}

std::string coa(ParamReads& p, const std::string& label, bool offline = false) {
  std::optional<json> v = p.get("coalitionlist");
  if (empty_value(v)) v = p.get("coalition");
  if (!v || v->is_null()) refuse(label + " requires 'coalitionlist' param.");
  const std::string key = lower(str_of(*v));
  static const std::map<std::string, std::string> names = {
      {"red", "red"}, {"blue", "blue"}, {"neutral", "neutrals"}, {"neutrals", "neutrals"}};
  if (auto it = names.find(key); it != names.end()) return it->second;
  if (offline && key == "offline") return "offline";
  refuse(label + ": coalitionlist must be 'red', 'blue', 'neutral'" + (offline ? " or 'offline'" : "") +
         ", as the Mission Editor offers; got " + lit(*v) + ".");
}

std::int64_t coa_id(ParamReads& p, const std::string& label) {
  std::optional<json> v = p.get("coalitionlist");
  if (!v || v->is_null()) v = p.get("coalition");
  if (!v || v->is_null()) refuse(label + " requires 'coalitionlist' param.");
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
  if (!validate && it == names.end() && !(editor_default && key == *editor_default))
    refuse(label + ": coalition must be 'all', 'blue', 'red' or 'neutral'; got " + lit(key) + ".");
  return it != names.end() ? it->second : key;
}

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

std::optional<std::int64_t> number_or_none(const json& v, const std::string& field, const std::string& label) {
  if (v.is_string()) {
    number_not_text(v, field, label);
    return std::nullopt;
  }
  return an_id_or_none(v, field, label);
}

json ai_task_ref(const kestrix::Mission& m, std::int64_t group, const json& task_index, const std::string& label) {
  const auto index = number_or_none(task_index, "task_index", label);
  std::int64_t count = 0;
  for (const auto& g : groups_of(m))
    if (g.group.id() == group) {
      const Value* tasks = g.group.node()->find(Key("tasks"));
      if (tasks && tasks->is_table()) count = static_cast<std::int64_t>(kestrix::_lua_list(tasks).size());
      break;
    }
  if (index && *index >= 1 && *index <= count) return json::array({group, *index});
  const std::string clause = count ? "it has " + std::to_string(count) + ", numbered 1 to " + std::to_string(count)
                                   : std::string("it has none");
  refuse(label + ": task_index " + lit(task_index) + " is not one of group " + std::to_string(group) +
         "'s triggered actions (" + clause +
         "). DCS's Mission Editor deletes an action whose task the group does not have. add_triggered_action adds "
         "one and returns its task_index.");
}

// The existence test the installed Mission Editor gives a field of a predicate, or none.
std::optional<std::string> installed_test(std::string_view kind, const std::string& predicate, const std::string& id) {
  ed_triggers::DefinitionsRef defs;
  try {
    defs = ed_triggers::definitions();
  } catch (const ed_triggers::DefinitionsUnavailable&) {
    return std::nullopt;
  }
  const ed_triggers::PredicateDefinition* pred = (kind == "conditions" ? defs->conditions : defs->actions).find(predicate);
  if (pred)
    for (const ed_triggers::FieldDefinition& f : pred->fields)
      if (f.id && *f.id == id) return f.exists;
  return std::nullopt;
}

Value cargo_ref(const kestrix::Mission& m, const json& v, const std::string& label) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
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
  if (const auto n = number_or_none(v, "cargo_id", label))
    for (const auto& g : groups_of(m))
      for (const kestrix::Unit& u : g.group.units())
        if (u.id() == *n) return Value(*n);
  refuse(label + ": cargo_id " + lit(v) +
         " is not a unit in this mission, nor ANY_RED, ANY_BLUE or ANY_NEUTRAL. Use list_groups to find unit ids "
         "(a cargo is a static).");
}

std::int64_t airdrome_ref(const kestrix::Mission& m, const json& v, const std::string& label) {
  if (const auto n = number_or_none(v, "airdrome_id", label))
    if (m.terrain && m.terrain->airport_by_id(*n)) return *n;
  refuse(label + ": airdrome_id " + lit(v) + " is not an airfield on this map. Use list_airfields to find airfield ids.");
}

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
  if (v->is_string() && std::find(keys.begin(), keys.end(), key) != keys.end()) return key;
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
  const auto size = static_cast<std::int64_t>(size_v.get<double>());
  if (size < 1 || size > 100) refuse("size must be 1..100; got " + std::to_string(size) + ".");
  const json seconds = plain(p, "seconds", 10);
  put(f, "seconds", Value(static_cast<std::int64_t>(seconds.get<double>())));
  put(f, "clearview", to_value(yes_no(plain(p, "clearview", false), "clearview", label)));
  put(f, "start_delay", to_value(plain(p, "start_delay", 0)));
  put(f, "horzAlignment", Value(hit->second));
  put(f, "vertAlignment", Value(vit->second));
  put(f, "size", Value(size));
  put(f, "size_units", Value(uit->second));
}

std::string color(const json& v, const std::string& label, std::string_view kind = "actions") {
  const Kind k = list_kind(kind, label, "color");
  if (v.is_number() && !v.is_boolean()) {
    const double d = v.get<double>();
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
  if (v.is_string() && lower(trimmed(v.get<std::string>())) == "neutral") v = "neutrals";
  return param_kinds::check("EndMission: winner", v, k, "").get<std::string>();
}

Value ws_type(const json& v, const std::string& what, const std::string& label) {
  if ((v.is_object() && v.empty()) || (v.is_string() && v.get<std::string>().empty())) return to_value(v);
  const bool bomb = what == "bomb";
  const std::int64_t category = bomb ? 5 : 4;
  const std::vector<std::int64_t> kinds =
      bomb ? std::vector<std::int64_t>{37, 9, 38, 40, 39, 41, 49, 32, 36} : std::vector<std::int64_t>{7, 8, 33, 34, 11, 101};
  std::vector<json> four;
  if (v.is_array() && v.size() == 4) {
    for (const json& x : v) four.push_back(x);
  } else if (v.is_object() && v.size() == 4) {
    std::map<std::int64_t, json> by;
    for (auto it = v.begin(); it != v.end(); ++it)
      if (digit_text(json(it.key())) && trimmed(it.key()).find_first_of("+-") == std::string::npos)
        by[std::stoll(trimmed(it.key()))] = it.value();
    if (by.size() == 4 && by.count(1) && by.count(2) && by.count(3) && by.count(4))
      for (int i = 1; i <= 4; ++i) four.push_back(by[i]);
  }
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
  if (ok && n[1] == category && std::find(kinds.begin(), kinds.end(), n[2]) != kinds.end()) {
    TableRef t = Table::make();
    for (int i = 0; i < 4; ++i) t->set(Key(i + 1), Value(n[i]));
    return Value(t);
  }
  std::vector<std::string> ks;
  for (auto k : kinds) ks.push_back(std::to_string(k));
  throw param_kinds::WrongKind(label + ": type_dict must be one of the Mission Editor's " + what +
                                   " types: four whole numbers, the second " + std::to_string(category) +
                                   " and the third one of " + join(ks, ", ") + " -- not " + lit(v) + ".",
                               "type_dict", v, std::nullopt);
}

// ---- the entry check ----

using Builder = std::function<void(const std::string& type, ParamReads& p)>;

void entries_checked(const json& entries, const std::string& kind, bool track_params, std::string_view param,
                     const Builder& build) {
  if (!entries.is_array()) return;
  const std::string list = param.empty() ? kind + "s" : std::string(param);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const json& entry = entries[i];
    const std::string place = list + "[" + std::to_string(i) + "]";
    if (!entry.is_object()) {
      // Not a {type, params} map: the dispatch finds no type in it and refuses it as such.
      ParamReads none;
      build("", none);
      continue;
    }
    std::vector<std::string> stray;
    for (auto it = entry.begin(); it != entry.end(); ++it)
      if (it.key() != "type" && it.key() != "params") stray.push_back(it.key());
    if (!stray.empty()) {
      std::sort(stray.begin(), stray.end());
      std::vector<std::string> shown;
      for (const auto& s : stray) shown.push_back(lit(s));
      const json type = entry.contains("type") ? entry["type"] : json("");
      refuse(kind + " " + lit(type) + ": unrecognised key" + (stray.size() > 1 ? "s" : "") + " [" + join(shown, ", ") +
             "] beside 'type' and 'params'. Every parameter goes INSIDE 'params' -- a key beside it is never read.");
    }
    const json type = entry.contains("type") ? entry["type"] : json(nullptr);
    if (!type.is_string())
      refuse(place + ".type must be text, the " + kind + "'s type, not " + lit(type) + ".");
    const json params = entry.contains("params") ? entry["params"] : json(nullptr);
    if (!params.is_null() && !params.is_object()) {
      std::string shown = lit(params);
      if (shown.size() > 80) shown = shown.substr(0, 77) + "...";
      refuse(place + ".params must be an object of the " + kind + "'s parameters, not " + shown + ".");
    }
    ParamReads p(params.is_object() ? params : json::object());
    if (const trigger_kinds::TypeKinds* row = trigger_kinds::for_entry(kind + "s", type)) {
      p.kinds = &row->table;
      p.kinds_owner = row->name;
      p.kinds_label = row->name + ": ";
      p.kinds_end = "";
    }
    const std::string type_text = type.get<std::string>();
    build(type_text, p);
    if (track_params) refuse_unread(type_text, p);
  }
}

// ---- the condition dispatch ----

struct Ctx {
  kestrix::Mission& m;
  ParamReads& p;
  const std::string& label;
};

using Branch = std::function<TableRef(Ctx&)>;

struct BranchRow {
  std::vector<std::string> tokens;
  std::string type;
  Branch build;
};

Branch time_branch(const char* predicate, bool with_flag) {
  return [predicate, with_flag](Ctx& c) {
    Fields f;
    if (with_flag) seeded(f, "flag", c.p, "flag", c.label);
    put(f, "seconds", to_value(plain(c.p, "seconds", 10)));
    return make_c(predicate, std::move(f));
  };
}

Branch seeded_branch(const char* predicate, std::vector<std::pair<std::string, std::string>> fields,
                     bool group = false, bool unit = false) {
  return [predicate, fields, group, unit](Ctx& c) {
    Fields f;
    if (group) put(f, "group", Value(gid(c.m, c.p, c.label)));
    if (unit) put(f, "unit", Value(unit_ref(c.m, c.p, c.label)));
    for (const auto& [field, key] : fields) seeded(f, field, c.p, key, c.label);
    return make_c(predicate, std::move(f));
  };
}

Branch group_zone_branch(const char* predicate) {
  return [predicate](Ctx& c) {
    Fields f;
    put(f, "group", Value(gid(c.m, c.p, c.label)));
    put(f, "zone", Value(zid(c.m, c.p, c.label)));
    return make_c(predicate, std::move(f));
  };
}

Branch unit_zone_branch(const char* predicate, bool moving) {
  return [predicate, moving](Ctx& c) {
    Fields f;
    std::optional<std::int64_t> zone_unit;
    if (moving) zone_unit = unit_ref(c.m, c.p, c.label, "zone_");
    put(f, "unit", Value(unit_ref(c.m, c.p, c.label)));
    put(f, "zone", Value(zid(c.m, c.p, c.label)));
    if (moving) put(f, "zoneunit", Value(*zone_unit));
    return make_c(predicate, std::move(f));
  };
}

Branch coalition_zone_branch(const char* predicate) {
  return [predicate](Ctx& c) {
    Fields f;
    put(f, "coalitionlist", Value(coa(c.p, c.label)));
    put(f, "zone", Value(zid(c.m, c.p, c.label)));
    put(f, "unitType", Value(unit_type(c.p, c.label)));
    return make_c(predicate, std::move(f));
  };
}

// The unit state conditions: (field, key, seeded or the plain fallback).
struct Limit {
  std::string field, key;
  std::optional<json> fallback;  // none: seeded
};

Branch unit_state_branch(const char* predicate, std::vector<Limit> limits) {
  return [predicate, limits](Ctx& c) {
    Fields f;
    put(f, "unit", Value(unit_ref(c.m, c.p, c.label)));
    for (const Limit& l : limits) {
      if (l.fallback) put(f, l.field, to_value(plain(c.p, l.key, *l.fallback)));
      else seeded(f, l.field, c.p, l.key, c.label);
    }
    return make_c(predicate, std::move(f));
  };
}

Branch weapon_branch(const char* predicate, const char* type_field, const char* count_field, const char* what) {
  return [=](Ctx& c) {
    Fields f;
    put(f, type_field, ws_type(plain(c.p, "type_dict", json::object()), what, c.label));
    put(f, count_field, to_value(plain(c.p, "count", 1)));
    put(f, "zone", Value(zid(c.m, c.p, c.label)));
    return make_c(predicate, std::move(f));
  };
}

Branch mission_score_branch(const char* predicate) {
  return [predicate](Ctx& c) {
    Fields f;
    put(f, "coalitionlist", Value(coa(c.p, c.label, true)));
    put(f, "score", to_value(plain(c.p, "score", 50)));
    return make_c(predicate, std::move(f));
  };
}

Branch player_score_branch(const char* predicate) {
  return [predicate](Ctx& c) {
    Fields f;
    const std::optional<json> score = c.p.get("score");
    json v = score && !score->is_null() ? *score : plain(c.p, "scores", 100);
    put(f, "scores", to_value(v));
    return make_c(predicate, std::move(f));
  };
}

// A cockpit condition: fields in order, each required text or seeded number.
Branch cockpit_branch(const char* predicate, std::vector<std::tuple<std::string, std::string, bool>> fields) {
  return [predicate, fields](Ctx& c) {
    Fields f;
    for (const auto& [field, key, required] : fields) {
      if (required) put(f, field, to_value(req(c.p, key, c.label)));
      else seeded(f, field, c.p, key, c.label);
    }
    return make_c(predicate, std::move(f));
  };
}

const std::vector<BranchRow>& condition_branches() {
  static const std::vector<BranchRow> rows = [] {
    std::vector<BranchRow> r;
    auto add = [&](std::string type, Branch b, std::vector<std::string> extra = {}) {
      std::vector<std::string> tokens = {token_of(type)};
      for (auto& e : extra) tokens.push_back(e);
      r.push_back(BranchRow{tokens, type, std::move(b)});
    };
    add("TimeAfter", time_branch("c_time_after", false));
    add("TimeBefore", time_branch("c_time_before", false));
    add("TimeSinceFlag", time_branch("c_time_since_flag", true));
    add("FlagIsTrue", seeded_branch("c_flag_is_true", {{"flag", "flag"}}));
    add("FlagIsFalse", seeded_branch("c_flag_is_false", {{"flag", "flag"}}));
    add("FlagEquals", seeded_branch("c_flag_equals", {{"flag", "flag"}, {"value", "value"}}));
    add("FlagIsLess", seeded_branch("c_flag_less", {{"flag", "flag"}, {"value", "value"}}));
    add("FlagIsMore", seeded_branch("c_flag_more", {{"flag", "flag"}, {"value", "value"}}));
    add("FlagEqualsFlag", seeded_branch("c_flag_equals_flag", {{"flag", "flag"}, {"flag2", "flag2"}}));
    add("FlagIsLessThanFlag", seeded_branch("c_flag_less_flag", {{"flag", "flag"}, {"flag2", "flag2"}}));
    add("GroupDead", seeded_branch("c_group_dead", {}, true));
    add("GroupAlive", seeded_branch("c_group_alive", {}, true));
    add("GroupLifeLess", seeded_branch("c_group_life_less", {{"percent", "percent"}}, true));
    add("UnitAlive", seeded_branch("c_unit_alive", {}, false, true));
    add("UnitDead", seeded_branch("c_unit_dead", {}, false, true));
    add("UnitDamaged", seeded_branch("c_unit_damaged", {}, false, true));
    add("UnitLifeLess", seeded_branch("c_unit_life_less", {{"percent", "percent"}}, false, true));
    add("PartOfGroupInZone", group_zone_branch("c_part_of_group_in_zone"), {"groupinzone"});
    add("AllOfGroupInZone", group_zone_branch("c_all_of_group_in_zone"));
    add("AllOfGroupOutsideZone", group_zone_branch("c_all_of_group_out_zone"));
    add("PartOfGroupOutsideZone", group_zone_branch("c_part_of_group_out_zone"));
    add("UnitInZone", unit_zone_branch("c_unit_in_zone", false));
    add("UnitOutsideZone", unit_zone_branch("c_unit_out_zone", false));
    add("UnitInMovingZone", unit_zone_branch("c_unit_in_zone_unit", true));
    add("UnitOutsideMovingZone", unit_zone_branch("c_unit_out_zone_unit", true));
    add("AllOfCoalitionInZone", coalition_zone_branch("c_all_of_coalition_in_zone"));
    add("AllOfCoalitionOutsideZone", coalition_zone_branch("c_all_of_coalition_out_zone"));
    add("PartOfCoalitionInZone", coalition_zone_branch("c_part_of_coalition_in_zone"));
    add("PartOfCoalitionOutsideZone", coalition_zone_branch("c_part_of_coalition_out_zone"));
    add("UnitAltitudeHigher", unit_state_branch("c_unit_altitude_higher", {{"altitude", "altitude", std::nullopt}}));
    add("UnitAltitudeLower", unit_state_branch("c_unit_altitude_lower", {{"altitude", "altitude", std::nullopt}}));
    add("UnitAltitudeHigherAGL", unit_state_branch("c_unit_altitude_higher_AGL", {{"altitude", "altitude", json(1)}}));
    add("UnitAltitudeLowerAGL", unit_state_branch("c_unit_altitude_lower_AGL", {{"altitude", "altitude", json(1)}}));
    add("UnitSpeedHigher", unit_state_branch("c_unit_speed_higher", {{"speedU", "speed", std::nullopt}}));
    add("UnitSpeedLower", unit_state_branch("c_unit_speed_lower", {{"speedU", "speed", std::nullopt}}));
    add("UnitVerticalSpeedWithin",
        unit_state_branch("c_unit_vertical_speed", {{"min_unit_vertical_speed", "min_speed", std::nullopt},
                                                    {"max_unit_vertical_speed", "max_speed", std::nullopt}}));
    add("UnitBankWithin", unit_state_branch("c_unit_bank", {{"min_unit_bank", "min_bank", std::nullopt},
                                                            {"max_unit_bank", "max_bank", std::nullopt}}));
    add("UnitPitchWithin", unit_state_branch("c_unit_pitch", {{"min_unit_pitch", "min_pitch", std::nullopt},
                                                              {"max_unit_pitch", "max_pitch", std::nullopt}}));
    add("UnitHeadingWithin", unit_state_branch("c_unit_heading", {{"min_unit_heading", "min_heading", std::nullopt},
                                                                  {"max_unit_heading", "max_heading", json(360)}}));
    add("BombInZone", weapon_branch("c_bomb_in_zone", "typebomb", "numbombs", "bomb"));
    add("MissileInZone", weapon_branch("c_missile_in_zone", "typemissile", "nummissiles", "missile"));
    add("SignalFlareInZone", [](Ctx& c) {
      Fields f;
      if (const auto col = c.p.get("color"); col && !col->is_null())
        put(f, "flare_color", Value(color(*c.p.get("color"), c.label, "conditions")));
      put(f, "numflares", to_value(plain(c.p, "count", 1)));
      put(f, "zone", Value(zid(c.m, c.p, c.label)));
      return make_c("c_signal_flare_in_zone", std::move(f));
    });
    add("CargoUnhookedInZone", [](Ctx& c) {
      Fields f;
      put(f, "cargo", cargo_ref(c.m, req(c.p, "cargo_id", c.label), c.label));
      put(f, "zone", Value(zid(c.m, c.p, c.label)));
      return make_c("c_cargo_unhooked_in_zone", std::move(f));
    });
    add("CoalitionHasAirdrome", [](Ctx& c) {
      Fields f;
      put(f, "coalitionlist", Value(coa_id(c.p, c.label)));
      put(f, "airdromelist", Value(airdrome_ref(c.m, req(c.p, "airdrome_id", c.label), c.label)));
      return make_c("c_coalition_has_airdrome", std::move(f));
    });
    add("CoalitionHasHelipad", [](Ctx& c) {
      Fields f;
      put(f, "coalitionlist", Value(coa_id(c.p, c.label)));
      put(f, "helipadlist", Value(helipad_ref(c.m, req(c.p, "helipad_id", c.label), c.label)));
      return make_c("c_coalition_has_helipad", std::move(f));
    });
    add("MapObjectIsDead", [](Ctx& c) {
      Fields f;
      put(f, "zone", Value(zid(c.m, c.p, c.label)));
      return make_c("c_dead_zone", std::move(f));
    });
    add("MissionScoreHigher", mission_score_branch("c_mission_score_higher"));
    add("MissionScoreLower", mission_score_branch("c_mission_score_lower"));
    add("PlayerScoreLess", player_score_branch("c_player_score_less"));
    add("PlayerScoreMore", player_score_branch("c_player_score_more"));
    add("Random", [](Ctx& c) {
      Fields f;
      put(f, "percent", to_value(plain(c.p, "percent", 10)));
      return make_c("c_random_less", std::move(f));
    });
    add("Or", [](Ctx&) { return make_c("or", {}); });
    add("ArgumentInRange", cockpit_branch("c_argument_in_range", {{"argument", "argument", false},
                                                                  {"_min", "min_value", false},
                                                                  {"_max", "max_value", false}}));
    add("IndicationTextEqual", cockpit_branch("c_indication_txt_equal_to", {{"indicator_id", "indicator_id", false},
                                                                            {"element_name", "element_name", true},
                                                                            {"element_value", "element_value", true}}));
    add("CockpitHighlightVisible",
        cockpit_branch("c_cockpit_highlight_visible", {{"highlight_id", "highlight_id", false}}));
    add("CockpitParamEqual",
        cockpit_branch("c_cockpit_param_equal_to", {{"cockpit_param", "parameter", true}, {"value_text", "value", true}}));
    add("CockpitParamEqualToAnother", cockpit_branch("c_cockpit_param_is_equal_to_another",
                                                     {{"cockpit_param", "parameter", true},
                                                      {"cockpit_param2", "parameter2", true}}));
    add("CockpitParamInRange", cockpit_branch("c_cockpit_param_in_range", {{"cockpit_param", "parameter", true},
                                                                           {"_min2", "min_value", false},
                                                                           {"_max2", "max_value", false}}));
    return r;
  }();
  return rows;
}

// ---- the action dispatch ----

const std::string FLAG_DEFAULT = "1";

void message_fields(Fields& f, Ctx& c) {
  const std::optional<json> text = c.p.get("text");
  const auto [a, b] = dict_text(c.m, "text",
                                text && !text->is_null() ? std::optional<std::string>(str_of(*text)) : std::nullopt);
  put(f, "text", Value(a));
  put(f, "KeyDict_text", Value(b));
  put(f, "seconds", to_value(plain(c.p, "seconds", 10)));
  put(f, "clearview", to_value(yes_no(plain(c.p, "clearview", false), "clearview", c.label)));
  put(f, "start_delay", to_value(plain(c.p, "start_delay", 0)));
}

void minted(Fields& f, Ctx& c, const std::string& field, const std::optional<json>& value) {
  const auto [a, b] = dict_text(c.m, field,
                                value && !value->is_null() ? std::optional<std::string>(str_of(*value)) : std::nullopt);
  put(f, field, Value(a));
  put(f, "KeyDict_" + field, Value(b));
}

Value flag_of(Ctx& c) { return to_value(plain(c.p, "flag", FLAG_DEFAULT)); }

using Target = std::function<void(Fields&, Ctx&)>;

Target no_target() {
  return [](Fields&, Ctx&) {};
}
Target coa_target() {
  return [](Fields& f, Ctx& c) { put(f, "coalitionlist", Value(coa(c.p, c.label))); };
}
Target country_target() {
  return [](Fields& f, Ctx& c) { put(f, "countrylist", Value(country_ref(c.p, "country", c.label))); };
}
Target group_target() {
  return [](Fields& f, Ctx& c) { put(f, "group", Value(gid(c.m, c.p, c.label))); };
}
Target unit_target() {
  return [](Fields& f, Ctx& c) { put(f, "unit", Value(unit_ref(c.m, c.p, c.label))); };
}

Branch one_field(const char* predicate, Target t) {
  return [predicate, t](Ctx& c) {
    Fields f;
    t(f, c);
    return make_a(c.m, predicate, std::move(f));
  };
}

Branch mark_branch(const char* predicate, int extra) {  // 0 all, 1 coalition, 2 group
  return [predicate, extra](Ctx& c) {
    Fields f;
    std::string side;
    if (extra == 1) side = coalition_target(c.p, c.label, std::nullopt, true);
    seeded(f, "value", c.p, "marker_id", c.label);
    minted(f, c, "text", c.p.get("text"));
    put(f, "zone", Value(zid(c.m, c.p, c.label)));
    if (extra == 1) put(f, "coalitionlist", Value(side));
    if (extra == 2) put(f, "group", Value(gid(c.m, c.p, c.label)));
    put(f, "readonly", to_value(yes_no(plain(c.p, "readonly", false), "readonly", c.label)));
    minted(f, c, "comment", c.p.get("comment"));
    return make_a(c.m, predicate, std::move(f));
  };
}

Branch radio_branch(const char* predicate, int target, bool add) {  // 0 none, 1 coalition, 2 group
  return [predicate, target, add](Ctx& c) {
    Fields f;
    if (target == 1) put(f, "coalitionlist", Value(coalition_target(c.p, c.label, std::string("all"), false)));
    const json text = req(c.p, "radiotext", c.label);
    if (target == 2) put(f, "group", Value(gid(c.m, c.p, c.label)));
    minted(f, c, "radiotext", text);
    if (add) {
      put(f, "flag", flag_of(c));
      put(f, "value", to_value(plain(c.p, "value", 1)));
    }
    return make_a(c.m, predicate, std::move(f));
  };
}

Branch zone_of(const char* predicate, std::function<void(Fields&, Ctx&)> rest) {
  return [predicate, rest](Ctx& c) {
    Fields f;
    put(f, "zone", Value(resolve_zone_id(c.m, req(c.p, "zone", c.label), c.label)));
    rest(f, c);
    return make_a(c.m, predicate, std::move(f));
  };
}

Value bearing_of(Ctx& c) { return Value(str_of(plain(c.p, "bearing", 0))); }

Branch sound_branch(const char* predicate, Target t) {
  return [predicate, t](Ctx& c) {
    Fields f;
    t(f, c);
    put(f, "file", Value(res_key(c.m, c.p, c.label)));
    put(f, "start_delay", to_value(plain(c.p, "start_delay", 0)));
    return make_a(c.m, predicate, std::move(f));
  };
}

Branch picture_branch(const char* predicate, Target t) {
  return [predicate, t](Ctx& c) {
    Fields f;
    t(f, c);
    put(f, "file", Value(res_key(c.m, c.p, c.label)));
    pic_params(f, c.p, c.label);
    return make_a(c.m, predicate, std::move(f));
  };
}

TableRef radio_transmission(Ctx& c) {
  const std::string L = c.label;
  const json mod_given = plain(c.p, "modulation", "AM");
  const std::string mod = mod_given.is_string() ? upper(trimmed(mod_given.get<std::string>())) : std::string();
  if (mod != "AM" && mod != "FM")
    refuse("RadioTransmission: modulation must be 'AM' or 'FM'; got " + lit(mod_given) + ".");
  const json loop = yes_no(plain(c.p, "loop", false), "loop", L);
  std::optional<json> mic = c.p.get("mic_effects");
  if (mic && !mic->is_null()) mic = yes_no(*mic, "mic_effects", L);
  std::optional<json> squelch = c.p.get("squelch_effects");
  if (squelch && !squelch->is_null()) {
    if (squelch->is_boolean() && !squelch->get<bool>())
      refuse("RadioTransmission: squelch_effects=false cannot be written. DCS's Mission Editor compiles a false "
             "value as the field's default, and squelch's default is on, so the transmission would run with squelch "
             "on while the trigger said off. Omit squelch_effects, or pass true.");
    squelch = yes_no(*squelch, "squelch_effects", L);
  }
  json freq = trigger_number(plain(c.p, "frequency_mhz", 124.0), "frequency_mhz", L);
  const std::optional<json> zone = c.p.get("zone_id");
  const bool no_zone = !zone || zone->is_null() || zone->is_boolean() ||
                       (zone->is_number() && zone->get<double>() == 0) || blank_text(*zone);
  if (no_zone)
    refuse("RadioTransmission requires 'zone_id': the trigger zone the transmitter stands in (add_zone places one; "
           "list_zones shows the ids). DCS transmits from that zone's position, so a transmission with no zone is "
           "heard by no one.");
  const std::int64_t zone_id = resolve_zone_id(c.m, *zone, L);
  Fields f;
  put(f, "file", Value(res_key(c.m, c.p, L)));
  put(f, "zone", Value(zone_id));
  put(f, "modulation", Value(mod == "AM"));
  put(f, "loop", to_value(loop));
  if (freq.is_number_float() && std::floor(freq.get<double>()) == freq.get<double>())
    freq = static_cast<std::int64_t>(freq.get<double>());
  put(f, "frequency", to_value(freq));
  put(f, "power", to_value(trigger_number(plain(c.p, "power", 100), "power", L, true)));
  put(f, "name", to_value(plain(c.p, "name", "")));
  put(f, "start_delay", to_value(trigger_number(plain(c.p, "start_delay", 0), "start_delay", L)));
  if (mic && !mic->is_null()) put(f, "mic_effects", to_value(*mic));
  if (squelch && !squelch->is_null()) put(f, "squelch_effects", to_value(*squelch));
  const std::optional<json> subtitle = c.p.get("subtitle");
  if (subtitle && !subtitle->is_null() && !(subtitle->is_string() && subtitle->get<std::string>().empty()))
    minted(f, c, "text", subtitle);
  return make_a(c.m, "a_radio_transmission", std::move(f));
}

const std::vector<BranchRow>& action_branches() {
  static const std::vector<BranchRow> rows = [] {
    std::vector<BranchRow> r;
    auto add = [&](std::string type, Branch b, std::vector<std::string> extra = {}) {
      std::vector<std::string> tokens = {token_of(type)};
      for (auto& e : extra) tokens.push_back(e);
      r.push_back(BranchRow{tokens, type, std::move(b)});
    };
    add("MessageToAll", [](Ctx& c) {
      Fields f;
      message_fields(f, c);
      return make_a(c.m, "a_out_text_delay", std::move(f));
    });
    for (const char* side : {"blue", "red"}) {
      const std::string type = std::string("MessageTo") + (side[0] == 'b' ? "Blue" : "Red");
      add(type,
          [side](Ctx& c) {
            Fields f;
            put(f, "coalitionlist", Value(side));
            message_fields(f, c);
            return make_a(c.m, "a_out_text_delay_s", std::move(f));
          },
          {token_of(type) + "coalition"});
    }
    add("SetFlag", one_field("a_set_flag", [](Fields& f, Ctx& c) { put(f, "flag", flag_of(c)); }));
    add("ClearFlag", one_field("a_clear_flag", [](Fields& f, Ctx& c) { put(f, "flag", flag_of(c)); }));
    auto flag_value = [](json dflt) {
      return [dflt](Fields& f, Ctx& c) {
        put(f, "flag", flag_of(c));
        put(f, "value", to_value(plain(c.p, "value", dflt)));
      };
    };
    add("IncreaseFlag", one_field("a_inc_flag", flag_value(10)));
    add("DecreaseFlag", one_field("a_dec_flag", flag_value(10)));
    add("SetFlagValue", one_field("a_set_flag_value", flag_value(1)));
    add("DoScript",
        [](Ctx& c) {
          std::optional<std::string> script;
          for (const char* k : {"script", "lua", "code", "text"}) {
            const std::optional<json> v = c.p.get(k);
            if (v && !v->is_null() && !(v->is_string() && v->get<std::string>().empty())) {
              script = str_of(*v);
              break;
            }
          }
          if (!script) refuse("DoScript action requires a non-empty 'script' param.");
          Fields f;
          put(f, "text", Value(*script));
          return make_a(c.m, "a_do_script", std::move(f));
        },
        {"script", "lua", "runscript"});
    add("ActivateGroup", one_field("a_activate_group", group_target()));
    add("DeactivateGroup", one_field("a_deactivate_group", group_target()));
    add("Explosion", zone_of("a_explosion", [](Fields& f, Ctx& c) {
          put(f, "altitude", to_value(plain(c.p, "altitude", 1)));
          put(f, "volume", to_value(plain(c.p, "volume", 1000)));
        }));
    add("SetFlagRandom", one_field("a_set_flag_random", [](Fields& f, Ctx& c) {
          put(f, "flag", flag_of(c));
          put(f, "min_value", to_value(plain(c.p, "min_value", 0)));
          put(f, "max_value", to_value(plain(c.p, "max_value", 100)));
        }));
    add("MarkToAll", mark_branch("a_mark_to_all", 0));
    add("MarkToCoalition", mark_branch("a_mark_to_coalition", 1));
    add("MarkToGroup", mark_branch("a_mark_to_group", 2));
    add("AddRadioItem", radio_branch("a_add_radio_item", 0, true));
    add("AddRadioItemForCoalition", radio_branch("a_add_radio_item_for_coalition", 1, true));
    add("AddRadioItemForGroup", radio_branch("a_add_radio_item_for_group", 2, true));
    add("RemoveRadioItem", radio_branch("a_remove_radio_item", 0, false));
    add("RemoveRadioItemForCoalition", radio_branch("a_remove_radio_item_for_coalition", 1, false));
    add("RemoveRadioItemForGroup", radio_branch("a_remove_radio_item_for_group", 2, false));
    add("EndMission", [](Ctx& c) {
      Fields f;
      put(f, "winner", Value(winner(plain(c.p, "winner", ""))));
      minted(f, c, "text", c.p.get("text"));
      put(f, "start_delay", to_value(plain(c.p, "start_delay", 0)));
      return make_a(c.m, "a_end_mission", std::move(f));
    });
    add("LoadMission",
        one_field("a_load_mission", [](Fields& f, Ctx& c) { put(f, "file", to_value(req(c.p, "file", c.label))); }));
    add("GroupAIOff", one_field("a_group_off", group_target()));
    add("GroupAIOn", one_field("a_group_on", group_target()));
    add("GroupStop", one_field("a_group_stop", group_target()));
    add("GroupResume", one_field("a_group_resume", group_target()));
    add("UnitAIOff", one_field("a_unit_off", unit_target()));
    add("UnitAIOn", one_field("a_unit_on", unit_target()));
    add("UnitEmissionOff", one_field("a_unit_emission_off", unit_target()));
    add("UnitEmissionOn", one_field("a_unit_emission_on", unit_target()));
    auto ai_task = [](const char* field) {
      return [field](Fields& f, Ctx& c) {
        const std::int64_t g = gid(c.m, c.p, c.label);
        const json index = req(c.p, "task_index", c.label);
        const json pair = ai_task_ref(c.m, g, index, c.label);
        TableRef t = Table::make();
        t->set(Key(1), Value(pair[0].get<std::int64_t>()));
        t->set(Key(2), Value(pair[1].get<std::int64_t>()));
        put(f, field, Value(t));
      };
    };
    add("AITaskPush", one_field("a_ai_task", ai_task("ai_task")));
    add("AITaskSet", one_field("a_set_ai_task", ai_task("set_ai_task")));
    auto message_to = [](const char* predicate, Target t) {
      return [predicate, t](Ctx& c) {
        Fields f;
        t(f, c);
        message_fields(f, c);
        return make_a(c.m, predicate, std::move(f));
      };
    };
    add("MessageToCoalition", message_to("a_out_text_delay_s", [](Fields& f, Ctx& c) {
          put(f, "coalitionlist", Value(coalition_target(c.p, c.label, std::nullopt, true)));
        }));
    add("MessageToCountry", message_to("a_out_text_delay_c", country_target()));
    add("MessageToGroup", message_to("a_out_text_delay_g", group_target()));
    add("MessageToUnit", message_to("a_out_text_delay_u", unit_target()));
    add("ExplodeUnit", one_field("a_explosion_unit", [](Fields& f, Ctx& c) {
          put(f, "unit", Value(unit_ref(c.m, c.p, c.label)));
          put(f, "volume", to_value(plain(c.p, "volume", 1000)));
        }));
    add("ExplodeWPMarker", zone_of("a_explosion_marker", [](Fields& f, Ctx& c) {
          put(f, "altitude", to_value(plain(c.p, "altitude", 1)));
          put(f, "color", Value(color(plain(c.p, "color", 0), c.label)));
          put(f, "name", to_value(plain(c.p, "name", "")));
        }));
    add("ExplodeWPMarkerOnUnit", one_field("a_explosion_marker_unit", [](Fields& f, Ctx& c) {
          put(f, "unit", Value(unit_ref(c.m, c.p, c.label)));
          put(f, "color", Value(color(plain(c.p, "color", 0), c.label)));
          put(f, "name", to_value(plain(c.p, "name", "")));
        }));
    add("IlluminatingBomb", zone_of("a_illumination_bomb", [](Fields& f, Ctx& c) {
          put(f, "altitude", to_value(plain(c.p, "altitude", 1)));
        }));
    add("SignalFlare", zone_of("a_signal_flare", [](Fields& f, Ctx& c) {
          put(f, "altitude", to_value(plain(c.p, "altitude", 1)));
          put(f, "color", Value(color(plain(c.p, "color", 0), c.label)));
          put(f, "bearing", bearing_of(c));
        }));
    add("SignalFlareOnUnit",
        one_field("a_signal_flare_unit",
                  [](Fields& f, Ctx& c) {
                    put(f, "unit", Value(unit_ref(c.m, c.p, c.label)));
                    put(f, "color", Value(color(plain(c.p, "color", 0), c.label)));
                    put(f, "bearing", bearing_of(c));
                  }),
        {"signalflareunit"});
    add("SetInternalCargo", one_field("a_set_internal_cargo", [](Fields& f, Ctx& c) {
          put(f, "cargo_mass", to_value(plain(c.p, "cargo_mass", 100)));
        }));
    add("FallInTemplate", one_field("a_fall_in_template", [](Fields& f, Ctx& c) {
          put(f, "group", Value(gid(c.m, c.p, c.label)));
          // No template library is read yet: with nothing to check against, a name is taken as given.
          put(f, "template", to_value(req(c.p, "template", c.label)));
        }));
    add("SceneryDestructionZone", [](Ctx& c) {
      const json level = plain(c.p, "destruction_level", 0);
      Fields f;
      put(f, "zone", Value(resolve_zone_id(c.m, req(c.p, "zone", c.label), c.label)));
      put(f, "destruction_level", to_value(level));
      return make_a(c.m, "a_scenery_destruction_zone", std::move(f));
    });
    add("ZoneIncrementResize", zone_of("a_zone_increment_resize", [](Fields& f, Ctx& c) {
          put(f, "meters", to_value(plain(c.p, "meters", 1000)));
        }));
    add("SoundToAll", sound_branch("a_out_sound", no_target()), {"outsound"});
    add("SoundToCoalition", sound_branch("a_out_sound_s", coa_target()), {"outsounds"});
    add("SoundToCountry", sound_branch("a_out_sound_c", country_target()), {"outsoundc"});
    add("SoundToGroup", sound_branch("a_out_sound_g", group_target()), {"outsoundg"});
    add("SoundToUnit", sound_branch("a_out_sound_u", unit_target()), {"outsoundu"});
    add("PictureToAll", picture_branch("a_out_picture", no_target()), {"outpicture"});
    add("PictureToCoalition", picture_branch("a_out_picture_s", coa_target()), {"outpictures"});
    add("PictureToCountry", picture_branch("a_out_picture_c", country_target()), {"outpicturec"});
    add("PictureToGroup", picture_branch("a_out_picture_g", group_target()), {"outpictureg"});
    add("PictureToUnit", picture_branch("a_out_picture_u", unit_target()), {"outpictureu"});
    add("DoScriptFile",
        one_field("a_do_script_file", [](Fields& f, Ctx& c) { put(f, "file", Value(res_key(c.m, c.p, c.label))); }),
        {"scriptfile"});
    add("CockpitHighlight", one_field("a_cockpit_highlight", [](Fields& f, Ctx& c) {
          put(f, "highlight_id", to_value(plain(c.p, "highlight_id", 0)));
          put(f, "element_name", to_value(req(c.p, "element_name", c.label)));
          put(f, "size_of_box", to_value(plain(c.p, "size_of_box", 0)));
        }));
    add("CockpitHighlightPosition", one_field("a_cockpit_highlight_position", [](Fields& f, Ctx& c) {
          put(f, "highlight_id", to_value(plain(c.p, "highlight_id", 0)));
          for (const char* k : {"in_cockpit_position_x", "in_cockpit_position_y", "in_cockpit_position_z"})
            seeded(f, k, c.p, k, c.label);
          for (const char* k : {"size_of_box_x", "size_of_box_y", "size_of_box_z"})
            put(f, k, to_value(plain(c.p, k, 0.1)));
        }));
    add("CockpitRemoveHighlight", one_field("a_cockpit_remove_highlight", [](Fields& f, Ctx& c) {
          put(f, "highlight_id", to_value(plain(c.p, "highlight_id", 0)));
        }));
    add("RadioTransmission", radio_transmission, {"radiotrans"});
    return r;
  }();
  return rows;
}

std::string supported(const std::vector<BranchRow>& rows) {
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.type);
  return join(names, ", ");
}

const BranchRow* branch_for(const std::vector<BranchRow>& rows, const std::string& token) {
  for (const auto& r : rows)
    for (const auto& t : r.tokens)
      if (t == token) return &r;
  return nullptr;
}

}  // namespace

// ---- public pieces ----

std::string token_of(std::string_view type) {
  std::string out;
  for (char c : type)
    if (c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

Rule make_rule(const json& trigger_type, const std::string& comment) {
  static const std::vector<std::pair<std::string, std::string>> types = {
      {"once", "triggerOnce"},          {"triggeronce", "triggerOnce"},           {"continuous", "triggerContinious"},
      {"continious", "triggerContinious"}, {"triggercontinious", "triggerContinious"}, {"start", "triggerStart"},
      {"triggerstart", "triggerStart"}};
  const std::string word = trigger_type.is_string() ? trimmed(lower(trigger_type.get<std::string>())) : "";
  for (const auto& [w, predicate] : types)
    if (trigger_type.is_string() && w == word) return Rule(predicate, comment);
  refuse("Unknown trigger_type " + lit(trigger_type) + ". Use 'once', 'continuous', or 'start'.");
}

TableRef numbered(const std::vector<TableRef>& entries) {
  TableRef t = Table::make();
  std::int64_t i = 0;
  for (const TableRef& e : entries) t->set(Key(++i), Value(e));
  return t;
}

TableRef trigger_entry(const Rule& rule) {
  TableRef t = Table::make();
  t->set(Key("comment"), Value(rule.comment));
  t->set(Key("eventlist"), Value(std::string()));
  t->set(Key("predicate"), Value(rule.predicate));
  t->set(Key("rules"), Value(numbered(rule.rules)));
  t->set(Key("actions"), Value(numbered(rule.actions)));
  return t;
}

void refuse_unread(const std::string& type, const ParamReads& p) {
  const std::vector<std::string> unread = p.unread();
  if (unread.empty()) return;
  std::vector<std::string> shown;
  for (const auto& n : unread) shown.push_back(lit(n));
  std::vector<std::string> read(p.read.begin(), p.read.end());
  std::sort(read.begin(), read.end());
  std::string text = type + ": unrecognised parameter" + (unread.size() > 1 ? "s" : "") + " " + join(shown, ", ") + ". ";
  text += read.empty() ? std::string("It takes no parameters.") : "Parameters it read: " + join(read, ", ") + ".";
  refuse(text);
}

void validate_action_params(const json& action_type, const std::string& token, const json& params) {
  const ActionParams* ap = action_params(token);
  if (!ap) return;
  const std::set<std::string> names = ap->all_names();
  std::vector<std::string> unknown;
  if (params.is_object())
    for (auto it = params.begin(); it != params.end(); ++it)
      if (!names.count(it.key())) unknown.push_back(it.key());
  if (unknown.empty()) return;
  std::sort(unknown.begin(), unknown.end());
  std::vector<std::string> shown;
  for (const auto& n : unknown) shown.push_back(lit(n));
  refuse(str_of(action_type) + ": unrecognised parameter" + (unknown.size() > 1 ? "s" : "") + " " + join(shown, ", ") +
         ". Valid parameters: " + ap->describe() + ".");
}

void apply_conditions(ConditionTarget& rule, const json& conditions, kestrix::Mission& m, std::string_view param) {
  entries_checked(conditions, "condition", true, param, [&](const std::string& type, ParamReads& p) {
    const BranchRow* row = branch_for(condition_branches(), token_of(type));
    if (!row) refuse("Unknown condition type " + lit(type) + ". Supported: " + supported(condition_branches()) + ".");
    Ctx c{m, p, row->type};
    rule.add_condition(row->build(c));
  });
}

void apply_actions(Rule& rule, const json& actions, kestrix::Mission& m, std::string_view param) {
  entries_checked(actions, "action", false, param, [&](const std::string& type, ParamReads& p) {
    const std::string token = token_of(type);
    validate_action_params(type, token, p.plain());
    const BranchRow* row = branch_for(action_branches(), token);
    if (!row) {
      // The cockpit highlights lead the list, as the editor's own action list has them.
      std::vector<std::string> names = {"CockpitHighlight", "CockpitHighlightPosition", "CockpitRemoveHighlight"};
      for (const auto& r : action_branches())
        if (r.type.rfind("Cockpit", 0) != 0) names.push_back(r.type);
      refuse("Unknown action type " + lit(type) + ". Supported: " + join(names, ", ") + ".");
    }
    Ctx c{m, p, row->type};
    rule.add_action(row->build(c));
  });
}

TableRef action_entry(kestrix::Mission& m, const std::string& predicate,
                      const std::vector<std::pair<std::string, Value>>& fields) {
  Fields f;
  for (const auto& [k, v] : fields) put(f, k, v);
  return make_a(m, predicate, std::move(f));
}

const std::vector<std::string>& CONDITION_TYPES() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> out;
    for (const auto& r : condition_branches()) out.push_back(r.type);
    return out;
  }();
  return t;
}

const std::vector<std::string>& ACTION_TYPES() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> out;
    for (const auto& r : action_branches()) out.push_back(r.type);
    return out;
  }();
  return t;
}

std::pair<std::string, std::string> dict_text(kestrix::Mission& m, const std::string& field,
                                              const std::optional<std::string>& value) {
  const std::string* label = dictionary_label(field);
  const std::string key = m.archive.new_text(label ? *label : field, value.value_or(""));
  return {key, key};
}

bool int_like(const json& v) { return is_whole_number(v); }

json yes_no(const json& value, const std::string& field, const std::string& label) {
  return param_kinds::check(label + ": " + field, value, yes_no_kind(), "");
}

json an_id(const json& v, const std::string& field, const std::string& label) {
  return param_kinds::check(label + ": " + field, v, param_kinds::make_kind(param_kinds::ID), "");
}

std::optional<std::int64_t> an_id_or_none(const json& v, const std::string& field, const std::string& label) {
  try {
    return an_id(v, field, label).get<std::int64_t>();
  } catch (const param_kinds::TextIsNotANumber&) {
    throw;
  } catch (const param_kinds::WrongKind&) {
    return std::nullopt;
  }
}

void number_not_text(const json& v, const std::string& field, const std::string& label) {
  if (digit_text(v)) an_id(v, field, label);
}

json trigger_number(const json& v, const std::string& field, const std::string& label, bool whole) {
  return param_kinds::check(label + ": " + field, v,
                            param_kinds::make_kind(whole ? param_kinds::WHOLE : param_kinds::NUMBER), "");
}

std::int64_t resolve_zone_id(const kestrix::Mission& m, const json& zone, const std::string& label) {
  const std::vector<TableRef> zones = trigger_section::zones(m);
  if (zone.is_boolean()) refuse(label + ": 'zone' must be a zone name or integer id, not a bool.");
  if (is_whole_number(zone)) {
    const auto n = zone.get<std::int64_t>();
    std::vector<std::int64_t> ids;
    for (const TableRef& z : zones) {
      const Value* id = z->find(Key("zoneId"));
      if (id && id->if_integer()) {
        if (*id->if_integer() == n) return n;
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
  const std::string type_name = zone.is_number() ? "float" : zone.is_array() ? "list" : zone.is_object() ? "dict" : "NoneType";
  refuse(label + ": 'zone' must be a zone name (str) or integer zoneId, got " + type_name + ".");
}

// ---- tables ----

const std::vector<std::pair<std::string, std::string>>& PREDICATE_TYPES() {
  static const std::vector<std::pair<std::string, std::string>> t = {
      {"c_time_after", "TimeAfter"},
      {"c_time_before", "TimeBefore"},
      {"c_time_since_flag", "TimeSinceFlag"},
      {"c_flag_is_true", "FlagIsTrue"},
      {"c_flag_is_false", "FlagIsFalse"},
      {"c_flag_equals", "FlagEquals"},
      {"c_flag_less", "FlagIsLess"},
      {"c_flag_more", "FlagIsMore"},
      {"c_flag_equals_flag", "FlagEqualsFlag"},
      {"c_flag_less_flag", "FlagIsLessThanFlag"},
      {"c_group_dead", "GroupDead"},
      {"c_group_alive", "GroupAlive"},
      {"c_group_life_less", "GroupLifeLess"},
      {"c_unit_alive", "UnitAlive"},
      {"c_unit_dead", "UnitDead"},
      {"c_unit_damaged", "UnitDamaged"},
      {"c_unit_life_less", "UnitLifeLess"},
      {"c_part_of_group_in_zone", "PartOfGroupInZone"},
      {"c_all_of_group_in_zone", "AllOfGroupInZone"},
      {"c_all_of_group_out_zone", "AllOfGroupOutsideZone"},
      {"c_part_of_group_out_zone", "PartOfGroupOutsideZone"},
      {"c_unit_in_zone", "UnitInZone"},
      {"c_unit_out_zone", "UnitOutsideZone"},
      {"c_unit_in_zone_unit", "UnitInMovingZone"},
      {"c_unit_out_zone_unit", "UnitOutsideMovingZone"},
      {"c_all_of_coalition_in_zone", "AllOfCoalitionInZone"},
      {"c_all_of_coalition_out_zone", "AllOfCoalitionOutsideZone"},
      {"c_part_of_coalition_in_zone", "PartOfCoalitionInZone"},
      {"c_part_of_coalition_out_zone", "PartOfCoalitionOutsideZone"},
      {"c_unit_altitude_higher", "UnitAltitudeHigher"},
      {"c_unit_altitude_lower", "UnitAltitudeLower"},
      {"c_unit_altitude_higher_AGL", "UnitAltitudeHigherAGL"},
      {"c_unit_altitude_lower_AGL", "UnitAltitudeLowerAGL"},
      {"c_unit_speed_higher", "UnitSpeedHigher"},
      {"c_unit_speed_lower", "UnitSpeedLower"},
      {"c_unit_vertical_speed", "UnitVerticalSpeedWithin"},
      {"c_unit_bank", "UnitBankWithin"},
      {"c_unit_pitch", "UnitPitchWithin"},
      {"c_unit_heading", "UnitHeadingWithin"},
      {"c_bomb_in_zone", "BombInZone"},
      {"c_missile_in_zone", "MissileInZone"},
      {"c_signal_flare_in_zone", "SignalFlareInZone"},
      {"c_cargo_unhooked_in_zone", "CargoUnhookedInZone"},
      {"c_coalition_has_airdrome", "CoalitionHasAirdrome"},
      {"c_coalition_has_helipad", "CoalitionHasHelipad"},
      {"c_dead_zone", "MapObjectIsDead"},
      {"c_mission_score_higher", "MissionScoreHigher"},
      {"c_mission_score_lower", "MissionScoreLower"},
      {"c_player_score_less", "PlayerScoreLess"},
      {"c_player_score_more", "PlayerScoreMore"},
      {"c_random_less", "Random"},
      {"or", "Or"},
      {"c_argument_in_range", "ArgumentInRange"},
      {"c_indication_txt_equal_to", "IndicationTextEqual"},
      {"c_cockpit_highlight_visible", "CockpitHighlightVisible"},
      {"c_cockpit_param_equal_to", "CockpitParamEqual"},
      {"c_cockpit_param_is_equal_to_another", "CockpitParamEqualToAnother"},
      {"c_cockpit_param_in_range", "CockpitParamInRange"},
      {"a_out_text_delay", "MessageToAll"},
      {"a_out_text_delay_s", "MessageToCoalition"},
      {"a_out_text_delay_c", "MessageToCountry"},
      {"a_out_text_delay_g", "MessageToGroup"},
      {"a_out_text_delay_u", "MessageToUnit"},
      {"a_set_flag", "SetFlag"},
      {"a_clear_flag", "ClearFlag"},
      {"a_inc_flag", "IncreaseFlag"},
      {"a_dec_flag", "DecreaseFlag"},
      {"a_set_flag_value", "SetFlagValue"},
      {"a_set_flag_random", "SetFlagRandom"},
      {"a_do_script", "DoScript"},
      {"a_do_script_file", "DoScriptFile"},
      {"a_activate_group", "ActivateGroup"},
      {"a_deactivate_group", "DeactivateGroup"},
      {"a_explosion", "Explosion"},
      {"a_mark_to_all", "MarkToAll"},
      {"a_mark_to_coalition", "MarkToCoalition"},
      {"a_mark_to_group", "MarkToGroup"},
      {"a_add_radio_item", "AddRadioItem"},
      {"a_add_radio_item_for_coalition", "AddRadioItemForCoalition"},
      {"a_add_radio_item_for_group", "AddRadioItemForGroup"},
      {"a_remove_radio_item", "RemoveRadioItem"},
      {"a_remove_radio_item_for_coalition", "RemoveRadioItemForCoalition"},
      {"a_remove_radio_item_for_group", "RemoveRadioItemForGroup"},
      {"a_end_mission", "EndMission"},
      {"a_load_mission", "LoadMission"},
      {"a_group_off", "GroupAIOff"},
      {"a_group_on", "GroupAIOn"},
      {"a_group_stop", "GroupStop"},
      {"a_group_resume", "GroupResume"},
      {"a_unit_off", "UnitAIOff"},
      {"a_unit_on", "UnitAIOn"},
      {"a_unit_emission_off", "UnitEmissionOff"},
      {"a_unit_emission_on", "UnitEmissionOn"},
      {"a_ai_task", "AITaskPush"},
      {"a_set_ai_task", "AITaskSet"},
      {"a_explosion_unit", "ExplodeUnit"},
      {"a_explosion_marker", "ExplodeWPMarker"},
      {"a_explosion_marker_unit", "ExplodeWPMarkerOnUnit"},
      {"a_illumination_bomb", "IlluminatingBomb"},
      {"a_signal_flare", "SignalFlare"},
      {"a_signal_flare_unit", "SignalFlareOnUnit"},
      {"a_set_internal_cargo", "SetInternalCargo"},
      {"a_fall_in_template", "FallInTemplate"},
      {"a_scenery_destruction_zone", "SceneryDestructionZone"},
      {"a_zone_increment_resize", "ZoneIncrementResize"},
      {"a_remove_scene_objects", "RemoveSceneObjects"},
      {"a_effect_smoke", "Smoke"},
      {"a_out_sound", "SoundToAll"},
      {"a_out_sound_s", "SoundToCoalition"},
      {"a_out_sound_c", "SoundToCountry"},
      {"a_out_sound_g", "SoundToGroup"},
      {"a_out_sound_u", "SoundToUnit"},
      {"a_out_picture", "PictureToAll"},
      {"a_out_picture_s", "PictureToCoalition"},
      {"a_out_picture_c", "PictureToCountry"},
      {"a_out_picture_g", "PictureToGroup"},
      {"a_out_picture_u", "PictureToUnit"},
      {"a_cockpit_highlight", "CockpitHighlight"},
      {"a_cockpit_highlight_position", "CockpitHighlightPosition"},
      {"a_cockpit_remove_highlight", "CockpitRemoveHighlight"},
      {"a_radio_transmission", "RadioTransmission"},
  };
  return t;
}

std::string construct(const Table& entry) {
  const Value* p = entry.find(Key("predicate"));
  const std::string predicate = p && p->if_text() ? *p->if_text() : std::string();
  for (const auto& [pred, type] : PREDICATE_TYPES())
    if (pred == predicate) return type;
  return predicate;
}

std::set<std::string> ActionParams::all_names() const {
  std::set<std::string> out(required.begin(), required.end());
  out.insert(optional.begin(), optional.end());
  for (const auto& g : one_of) out.insert(g.begin(), g.end());
  return out;
}

std::string ActionParams::describe() const {
  std::vector<std::string> pieces;
  std::vector<std::string> req(required.begin(), required.end());
  std::sort(req.begin(), req.end());
  for (const auto& n : req) pieces.push_back(n + " (required)");
  for (const auto& g : one_of) pieces.push_back(join(g, " | ") + " (required, one of)");
  std::vector<std::string> opt(optional.begin(), optional.end());
  std::sort(opt.begin(), opt.end());
  for (const auto& n : opt) pieces.push_back(n);
  return pieces.empty() ? "(this action takes no parameters)" : join(pieces, ", ");
}

const std::vector<std::pair<std::string, ActionParams>>& ACTION_PARAMS() {
  static const std::vector<std::pair<std::string, ActionParams>> table = [] {
    using V = std::vector<std::string>;
    const V msg = {"clearview", "seconds", "start_delay", "text"};
    const V mark = {"comment", "marker_id", "readonly", "text"};
    const V pic = {"clearview", "horz_alignment", "seconds", "size", "size_units", "start_delay", "vert_alignment"};
    const V group = {"group_id", "group"};
    const V unit = {"unit_name", "unit_id", "unit"};
    const V coa_first = {"coalition", "coalitionlist"};
    const V coalist_first = {"coalitionlist", "coalition"};
    // type, aliases, record
    const std::vector<std::tuple<std::string, V, ActionParams>> rows = {
        {"MessageToAll", {}, {{}, {}, msg}},
        {"MessageToBlue", {"messagetobluecoalition"}, {{}, {}, msg}},
        {"MessageToRed", {"messagetoredcoalition"}, {{}, {}, msg}},
        {"SetFlag", {}, {{}, {}, {"flag"}}},
        {"ClearFlag", {}, {{}, {}, {"flag"}}},
        {"IncreaseFlag", {}, {{}, {}, {"flag", "value"}}},
        {"DecreaseFlag", {}, {{}, {}, {"flag", "value"}}},
        {"SetFlagValue", {}, {{}, {}, {"flag", "value"}}},
        {"DoScript", {"lua", "runscript", "script"}, {{}, {}, {"code", "lua", "script", "text"}}},
        {"ActivateGroup", {}, {{}, {group}, {}}},
        {"DeactivateGroup", {}, {{}, {group}, {}}},
        {"Explosion", {}, {{"zone"}, {}, {"altitude", "volume"}}},
        {"SetFlagRandom", {}, {{}, {}, {"flag", "max_value", "min_value"}}},
        {"MarkToAll", {}, {{"zone_id"}, {}, mark}},
        {"MarkToCoalition", {}, {{"zone_id"}, {coa_first}, mark}},
        {"MarkToGroup", {}, {{"zone_id"}, {group}, mark}},
        {"AddRadioItem", {}, {{"radiotext"}, {}, {"flag", "value"}}},
        {"AddRadioItemForCoalition", {}, {{"radiotext"}, {}, {"coalition", "coalitionlist", "flag", "value"}}},
        {"AddRadioItemForGroup", {}, {{"radiotext"}, {group}, {"flag", "value"}}},
        {"RemoveRadioItem", {}, {{"radiotext"}, {}, {}}},
        {"RemoveRadioItemForCoalition", {}, {{"radiotext"}, {}, {"coalition", "coalitionlist"}}},
        {"RemoveRadioItemForGroup", {}, {{"radiotext"}, {group}, {}}},
        {"EndMission", {}, {{}, {}, {"start_delay", "text", "winner"}}},
        {"LoadMission", {}, {{"file"}, {}, {}}},
        {"GroupAIOff", {}, {{}, {group}, {}}},
        {"GroupAIOn", {}, {{}, {group}, {}}},
        {"GroupStop", {}, {{}, {group}, {}}},
        {"GroupResume", {}, {{}, {group}, {}}},
        {"UnitAIOff", {}, {{}, {unit}, {}}},
        {"UnitAIOn", {}, {{}, {unit}, {}}},
        {"UnitEmissionOff", {}, {{}, {unit}, {}}},
        {"UnitEmissionOn", {}, {{}, {unit}, {}}},
        {"CockpitHighlight", {}, {{"element_name"}, {}, {"highlight_id", "size_of_box"}}},
        {"CockpitHighlightPosition",
         {},
         {{},
          {},
          {"highlight_id", "in_cockpit_position_x", "in_cockpit_position_y", "in_cockpit_position_z", "size_of_box_x",
           "size_of_box_y", "size_of_box_z"}}},
        {"CockpitRemoveHighlight", {}, {{}, {}, {"highlight_id"}}},
        {"AITaskPush", {}, {{"task_index"}, {group}, {}}},
        {"AITaskSet", {}, {{"task_index"}, {group}, {}}},
        {"MessageToCoalition", {}, {{}, {coa_first}, msg}},
        {"MessageToCountry", {}, {{"country"}, {}, msg}},
        {"MessageToGroup", {}, {{}, {group}, msg}},
        {"MessageToUnit", {}, {{}, {unit}, msg}},
        {"ExplodeUnit", {}, {{}, {unit}, {"volume"}}},
        {"ExplodeWPMarker", {}, {{"zone"}, {}, {"altitude", "color", "name"}}},
        {"ExplodeWPMarkerOnUnit", {}, {{}, {unit}, {"color", "name"}}},
        {"IlluminatingBomb", {}, {{"zone"}, {}, {"altitude"}}},
        {"SignalFlare", {}, {{"zone"}, {}, {"altitude", "bearing", "color"}}},
        {"SignalFlareOnUnit", {"signalflareunit"}, {{}, {unit}, {"bearing", "color"}}},
        {"SetInternalCargo", {}, {{}, {}, {"cargo_mass"}}},
        {"FallInTemplate", {}, {{"template"}, {group}, {}}},
        {"SceneryDestructionZone", {}, {{"zone"}, {}, {"destruction_level"}}},
        {"ZoneIncrementResize", {}, {{"zone"}, {}, {"meters"}}},
        {"SoundToAll", {"outsound"}, {{"resource_key"}, {}, {"start_delay"}}},
        {"SoundToCoalition", {"outsounds"}, {{"resource_key"}, {coalist_first}, {"start_delay"}}},
        {"SoundToCountry", {"outsoundc"}, {{"country", "resource_key"}, {}, {"start_delay"}}},
        {"SoundToGroup", {"outsoundg"}, {{"resource_key"}, {group}, {"start_delay"}}},
        {"SoundToUnit", {"outsoundu"}, {{"resource_key"}, {unit}, {"start_delay"}}},
        {"PictureToAll", {"outpicture"}, {{"resource_key"}, {}, pic}},
        {"PictureToCoalition", {"outpictures"}, {{"resource_key"}, {coalist_first}, pic}},
        {"PictureToCountry", {"outpicturec"}, {{"country", "resource_key"}, {}, pic}},
        {"PictureToGroup", {"outpictureg"}, {{"resource_key"}, {group}, pic}},
        {"PictureToUnit", {"outpictureu"}, {{"resource_key"}, {unit}, pic}},
        {"DoScriptFile", {"scriptfile"}, {{"resource_key"}, {}, {}}},
        {"RadioTransmission",
         {"radiotrans"},
         {{"resource_key", "zone_id"},
          {},
          {"frequency_mhz", "loop", "mic_effects", "modulation", "name", "power", "squelch_effects", "start_delay",
           "subtitle"}}},
    };
    std::vector<std::pair<std::string, ActionParams>> out;
    for (const auto& [type, aliases, rec] : rows) {
      out.emplace_back(token_of(type), rec);
      for (const auto& a : aliases) out.emplace_back(a, rec);
    }
    return out;
  }();
  return table;
}

const ActionParams* action_params(std::string_view token) {
  for (const auto& [t, rec] : ACTION_PARAMS())
    if (t == token) return &rec;
  return nullptr;
}

namespace detail {

const kestrix::Mission*& texts_kept_for() {
  static const kestrix::Mission* kept = nullptr;
  return kept;
}

TextSnapshot snapshot_texts(const kestrix::Mission& m) {
  TextSnapshot s;
  s.counter = m.archive.max_dict_id;
  for (const auto& [language, table] : m.archive.dictionaries) {
    std::set<std::string> keys;
    for (const auto& e : *table) keys.insert(e.key.text_form());
    s.held.emplace_back(language, std::move(keys));
  }
  return s;
}

void restore_texts(kestrix::Mission& m, const TextSnapshot& s) {
  std::vector<std::string> languages;
  for (const auto& [language, table] : m.archive.dictionaries) languages.push_back(language);
  for (const std::string& language : languages) {
    const std::set<std::string>* held = nullptr;
    for (const auto& [l, keys] : s.held)
      if (l == language) held = &keys;
    if (!held) {
      m.archive.dictionaries.erase(language);
      continue;
    }
    TableRef& table = *m.archive.dictionaries.find(language);
    std::vector<Key> minted;
    for (const auto& e : *table)
      if (!held->count(e.key.text_form())) minted.push_back(e.key);
    for (const Key& k : minted) table->erase(k);
  }
  m.archive.max_dict_id = s.counter;
}

}  // namespace detail

}  // namespace wendral::trigger_rules
