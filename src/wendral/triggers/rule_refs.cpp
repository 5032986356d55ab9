// The references the trigger and goal rules hold, and validate's sentences on those that name nothing.
#include "wendral/triggers/rule_refs.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "kestrix/table_text.h"
#include "wendral/gamedata/ed_rule_fields.h"
#include "wendral/mission/open/references.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/text/value_text.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::rule_refs {
namespace {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using Set = std::unordered_set<std::string_view>;
using Kind = Held::Kind;

// A cargo condition's texts for any cargo of a side, which name no unit.
const Set CARGO_WILDCARDS = {"ANY_RED", "ANY_BLUE", "ANY_NEUTRAL"};
const Set RESOURCE_ACT = {"a_do_script_file", "a_out_picture", "a_out_picture_c", "a_out_picture_g",
                          "a_out_picture_s", "a_out_picture_u", "a_out_sound", "a_out_sound_c", "a_out_sound_g",
                          "a_out_sound_s", "a_out_sound_u", "a_radio_transmission"};
// The fields a rule whose predicate the game's definitions lack (a later game's or a mod's) is read by: a number
// there is taken for what it names.
constexpr std::pair<const char*, Kind> UNDEFINED_RULE[] = {
    {"zone", Kind::Zone}, {"group", Kind::Group}, {"unit", Kind::Unit}, {"zoneunit", Kind::Unit}};

// What the mission holds: group, unit and zone ids, and its resource keys.
struct Holdings {
  references::Present ids;
  std::set<std::string> resources;
  const std::set<std::int64_t>& of(Kind kind) const {
    return kind == Kind::Group ? ids.groups : kind == Kind::Unit ? ids.units : ids.zones;
  }
};

std::string text_of(const Value* v) {
  if (!v || v->is_nil()) return "";
  return value_text::printed(*v).value_or("");
}

// A stored id the mission lacks: set (not absent, nil or the empty text) and, read as a whole number, not held.
bool lacks(const std::set<std::int64_t>& ids, const Value& v) {
  if (references::absent_ref(&v)) return false;
  const std::optional<std::int64_t> id = v.is_number() ? kestrix::whole_number(&v) : references::read_id(&v);
  return !id || !ids.count(*id);
}

struct RuleReader {
  const Holdings& held;
  std::vector<Held>& out;
  Held where;  // the rule's place, filled in by the caller

  void add(Kind kind, const Value* v, bool missing) {
    Held h = where;
    h.kind = kind;
    h.value = v ? *v : Value();
    h.missing = missing;
    out.push_back(std::move(h));
  }
  void id(Kind kind, const Value* v) {
    if (v && !references::absent_ref(v)) add(kind, v, lacks(held.of(kind), *v));
  }

  // The fields the predicate's definition reads, each by the kind of object it names; a field the predicate
  // does not read names nothing, whatever it holds.
  void rule(const Table& rule, bool action) {
    const std::vector<ed_rule_fields::Field>* fields = ed_rule_fields::fields(where.predicate, action);
    if (!fields) {
      undefined(rule);
      return;
    }
    using Names = ed_rule_fields::Names;
    for (const ed_rule_fields::Field& f : *fields) {
      if (!f.names) continue;
      const Value* v = rule.find(f.id);
      switch (*f.names) {
        case Names::Group: id(Kind::Group, v); break;
        case Names::Task:  // the group of a (group, triggered action) pair
          if (const Table* t = v ? v->table() : nullptr) id(Kind::Group, t->find(std::int64_t{1}));
          break;
        case Names::Unit:
        case Names::Cargo:
          if (v && v->if_text() && f.id == "cargo" && CARGO_WILDCARDS.count(*v->if_text())) break;
          if (action) by_id_or_name(Kind::Unit, Kind::UnitByName, v);
          else id(Kind::Unit, v);
          break;
        case Names::Zone:
          if (action) action_zone(v);
          else id(Kind::Zone, v);
          break;
        case Names::Template:
        case Names::Drawing: break;
      }
    }
    if (action && RESOURCE_ACT.count(where.predicate)) {
      const Value* file = rule.find("file");
      const std::string key = text_of(file);
      if (!key.empty()) add(Kind::Resource, file, !held.resources.count(key));
    }
  }

  void action_zone(const Value* zone) {
    const bool none = !zone || zone->is_nil() || (zone->is_number() && *kestrix::as_number(zone) == 0) ||
                      (zone->if_text() && (zone->if_text()->empty() || *zone->if_text() == "0"));
    if (where.predicate == "a_radio_transmission" && none) add(Kind::NoZone, zone, true);
    else by_id_or_name(Kind::Zone, Kind::ZoneByName, zone);
  }

  // A field holding a name where DCS reads an id is named as such (a blank one names nothing); else an id.
  void by_id_or_name(Kind kind, Kind by_name, const Value* v) {
    if (v && v->if_text() && references::stored_as_name(v)) {
      if (!pystr::strip_ascii(*v->if_text()).empty()) add(by_name, v, true);
      return;
    }
    id(kind, v);
  }

  // The numbers under the fields a rule of a predicate the definitions lack is read by.
  void undefined(const Table& rule) {
    for (const auto& [key, kind] : UNDEFINED_RULE) {
      const Value* v = rule.find(key);
      if (v && v->is_number()) add(kind, v, lacks(held.of(kind), *v));
    }
  }
};

void read_rules(const Holdings& held, Held where, const Value* list, bool action, std::vector<Held>& out) {
  where.action = action;
  const std::vector<Value> rules = ed_triggers::_ordered(list);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const Table* rule = rules[i].table();
    if (!rule) continue;
    where.rule_index = i;
    where.rule = rule;
    where.predicate = kestrix::text_field(rule, "predicate").value_or("");
    RuleReader{held, out, where}.rule(*rule, action);
  }
}

std::string shown(const Value& v) {
  if (auto s = v.if_text()) return pyfmt::repr(*s);
  if (auto i = v.if_integer()) return std::to_string(*i);
  if (auto d = v.if_real()) return pyfmt::repr(*d);
  return "?";
}


}  // namespace

std::string place(const Held& r) {
  if (r.goal) return "Goal " + std::to_string(r.index) + " (" + r.side + "), rule " + std::to_string(r.rule_index) +
                     " (" + r.predicate + ")";
  return "Trigger " + std::to_string(r.index) + " (" +
         pyfmt::repr(kestrix::text_field(r.holder, "comment").value_or("")) + "), " +
         (r.action ? "action " : "condition ") + std::to_string(r.rule_index) + " (" + r.predicate + ")";
}

bool reads_field(const Table& rule, bool action, std::string_view key) {
  const std::string predicate = kestrix::text_field(rule, "predicate").value_or("");
  if (const std::vector<ed_rule_fields::Field>* fields = ed_rule_fields::fields(predicate, action))
    return std::any_of(fields->begin(), fields->end(), [&](const auto& f) { return f.names && f.id == key; });
  return std::any_of(std::begin(UNDEFINED_RULE), std::end(UNDEFINED_RULE), [&](const auto& f) { return f.first == key; });
}

std::vector<Held> read(const kestrix::Mission& mission, bool with_resources) {
  Holdings held{references::Present(*mission.mission), {}};
  if (with_resources)
    for (std::string& k : mission.archive.resource_keys("DEFAULT")) held.resources.insert(std::move(k));
  std::vector<Held> out;
  const std::vector<TableRef> triggers = trigger_section::triggers(mission);
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    Held where;
    where.holder = triggers[i].get();
    where.index = i;
    read_rules(held, where, triggers[i]->find("rules"), false, out);
    read_rules(held, where, triggers[i]->find("actions"), true, out);
  }
  for (const auto& [goal, gi] : trigger_section::goals_by_side_index(mission)) {
    Held where;
    where.holder = goal.get();
    where.goal = true;
    where.index = static_cast<std::size_t>(gi);
    where.side = trigger_section::goal_side(*goal);
    read_rules(held, where, goal->find("rules"), false, out);
  }
  if (!with_resources) std::erase_if(out, [](const Held& h) { return h.kind == Kind::Resource; });
  return out;
}

std::vector<Held> missing(const kestrix::Mission& mission) {
  std::vector<Held> out = read(mission);
  std::erase_if(out, [](const Held& h) { return !h.missing; });
  return out;
}

std::string sentence(const Held& r) {
  const std::string at = place(r);
  switch (r.kind) {
    case Kind::Group: return at + " names group " + shown(r.value) + ", which is not in the mission.";
    case Kind::Unit: return at + " names unit " + shown(r.value) + ", which is not in the mission.";
    case Kind::Zone: return at + " names zone " + shown(r.value) + ", which is not in the mission.";
    case Kind::Resource: return at + " names resource " + shown(r.value) + ", which is not in the mission.";
    case Kind::UnitByName:
      return at + " names unit " + shown(r.value) + " by its name, where DCS reads a unit id, so it finds no unit.";
    case Kind::ZoneByName:
      return at + " names zone " + shown(r.value) + " by its name, where DCS reads a zone id, so it finds no zone.";
    case Kind::NoZone:
      return at + " names no zone: DCS transmits from a zone's position, so no one hears it.";
  }
  return at;
}

Sentences validate_sentences(const kestrix::Mission& mission) { return validate_sentences(mission, missing(mission)); }

Sentences validate_sentences(const kestrix::Mission& mission, const std::vector<Held>& refs) {
  Sentences out;
  const std::optional<std::vector<group_removal::SaveRemoval>> removals = group_removal::save_removals(mission);
  std::set<const Table*> said;  // the rules the save's own sentence names
  std::unordered_map<const Table*, const group_removal::SaveRemoval*> removal_of;  // the last for each rule
  if (removals)
    for (const group_removal::SaveRemoval& s : *removals) removal_of[s.rule] = &s;
  for (const Held& r : refs) {
    const auto found = removal_of.find(r.rule);
    const group_removal::SaveRemoval* removal = found == removal_of.end() ? nullptr : found->second;
    if (!removal) out.errors.push_back(sentence(r));
    else if (said.insert(r.rule).second) out.errors.push_back(removal->sentence);
  }
  if (removals)
    for (const group_removal::SaveRemoval& s : *removals)
      if (!s.rule || !said.count(s.rule)) out.warnings.push_back(s.sentence);
  return out;
}

std::vector<std::string> dangling(const kestrix::Mission& mission) {
  std::vector<std::string> out = references::attached_zone_sentences(*mission.mission);
  for (const Held& r : read(mission, false))
    if (r.missing) out.push_back(sentence(r));
  return out;
}

}  // namespace wendral::rule_refs
