// The references the trigger and goal rules hold, and validate's sentences on those that name nothing.
#include "wendral/triggers/rule_refs.h"

#include <array>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "kestrix/table_text.h"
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

// The predicates whose panel stores an object under a field: a group, unit or zone id, a cargo's unit id.
const Set COND_GROUP = {"c_all_of_group_in_zone", "c_all_of_group_out_zone", "c_group_alive", "c_group_dead",
                        "c_group_life_less", "c_part_of_group_in_zone", "c_part_of_group_out_zone"};
const Set COND_UNIT = {"c_unit_alive", "c_unit_altitude_higher", "c_unit_altitude_higher_AGL",
                       "c_unit_altitude_lower", "c_unit_altitude_lower_AGL", "c_unit_bank", "c_unit_damaged",
                       "c_unit_dead", "c_unit_heading", "c_unit_in_zone", "c_unit_in_zone_unit",
                       "c_unit_life_less", "c_unit_out_zone", "c_unit_out_zone_unit", "c_unit_pitch",
                       "c_unit_speed_higher", "c_unit_speed_lower", "c_unit_vertical_speed"};
const Set COND_ZONE = {"c_all_of_coalition_in_zone", "c_all_of_coalition_out_zone", "c_all_of_group_in_zone",
                       "c_all_of_group_out_zone", "c_bomb_in_zone", "c_cargo_unhooked_in_zone", "c_dead_zone",
                       "c_missile_in_zone", "c_part_of_coalition_in_zone", "c_part_of_coalition_out_zone",
                       "c_part_of_group_in_zone", "c_part_of_group_out_zone", "c_signal_flare_in_zone",
                       "c_unit_in_zone", "c_unit_out_zone"};
const Set COND_ZONE_UNIT = {"c_unit_in_zone_unit", "c_unit_out_zone_unit"};
const Set COND_CARGO = {"c_cargo_unhooked_in_zone"};
const Set ACT_GROUP = {"a_activate_group", "a_add_radio_item_for_group", "a_deactivate_group", "a_fall_in_template",
                       "a_group_off", "a_group_on", "a_group_resume", "a_group_stop", "a_mark_to_group",
                       "a_out_picture_g", "a_out_sound_g", "a_out_text_delay_g", "a_remove_radio_item_for_group"};
const Set ACT_UNIT = {"a_explosion_marker_unit", "a_explosion_unit", "a_out_picture_u", "a_out_sound_u",
                      "a_out_text_delay_u", "a_signal_flare_unit", "a_unit_emission_off", "a_unit_emission_on",
                      "a_unit_off", "a_unit_on"};
const Set ACT_ZONE = {"a_explosion", "a_explosion_marker", "a_illumination_bomb", "a_mark_to_all",
                      "a_mark_to_coalition", "a_mark_to_group", "a_radio_transmission", "a_remove_scene_objects",
                      "a_scenery_destruction_zone", "a_signal_flare", "a_zone_increment_resize"};
// A cargo condition's texts for any cargo of a side, which name no unit.
const Set CARGO_WILDCARDS = {"ANY_RED", "ANY_BLUE", "ANY_NEUTRAL"};
const Set RESOURCE_ACT = {"a_do_script_file", "a_out_picture", "a_out_picture_c", "a_out_picture_g",
                          "a_out_picture_s", "a_out_picture_u", "a_out_sound", "a_out_sound_c", "a_out_sound_g",
                          "a_out_sound_s", "a_out_sound_u", "a_radio_transmission"};
const Set NONE;
// The fields any rule is read by, whatever its predicate: a number there is taken for what it names.
constexpr std::pair<const char*, Kind> ANY_RULE[] = {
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

  void condition(const Table& rule) {
    const std::string_view p = where.predicate;
    if (COND_GROUP.count(p)) id(Kind::Group, rule.find("group"));
    if (COND_UNIT.count(p)) id(Kind::Unit, rule.find("unit"));
    if (COND_ZONE.count(p)) id(Kind::Zone, rule.find("zone"));
    if (COND_ZONE_UNIT.count(p)) id(Kind::Unit, rule.find("zoneunit"));
    if (const Value* cargo = rule.find("cargo"); COND_CARGO.count(p) && !(cargo && cargo->if_text() &&
                                                                           CARGO_WILDCARDS.count(*cargo->if_text())))
      id(Kind::Unit, cargo);
    any_rule(rule, {&COND_ZONE, &COND_GROUP, &COND_UNIT, &COND_ZONE_UNIT});
  }

  void action(const Table& rule) {
    const std::string_view p = where.predicate;
    if (ACT_GROUP.count(p)) id(Kind::Group, rule.find("group"));
    if (p == "a_ai_task" || p == "a_set_ai_task") {
      const Value* pair = rule.find(p == "a_ai_task" ? "ai_task" : "set_ai_task");
      if (const Table* t = pair ? pair->table() : nullptr) id(Kind::Group, t->find(std::int64_t{1}));
    }
    if (ACT_UNIT.count(p)) by_id_or_name(Kind::Unit, Kind::UnitByName, rule.find("unit"));
    if (ACT_ZONE.count(p)) {
      const Value* zone = rule.find("zone");
      const bool none = !zone || zone->is_nil() || (zone->is_number() && *kestrix::as_number(zone) == 0) ||
                        (zone->if_text() && (zone->if_text()->empty() || *zone->if_text() == "0"));
      if (p == "a_radio_transmission" && none) add(Kind::NoZone, zone, true);
      else by_id_or_name(Kind::Zone, Kind::ZoneByName, zone);
    }
    if (RESOURCE_ACT.count(p)) {
      const Value* file = rule.find("file");
      const std::string key = text_of(file);
      if (!key.empty()) add(Kind::Resource, file, !held.resources.count(key));
    }
    any_rule(rule, {&ACT_ZONE, &ACT_GROUP, &ACT_UNIT, &NONE});
  }

  // A field holding a name where DCS reads an id is named as such (a blank one names nothing); else an id.
  void by_id_or_name(Kind kind, Kind by_name, const Value* v) {
    if (v && v->if_text() && references::stored_as_name(v)) {
      if (!pystr::strip_ascii(*v->if_text()).empty()) add(by_name, v, true);
      return;
    }
    id(kind, v);
  }

  // The numbers under the fields any rule is read by, where the predicate's panel does not store that field.
  // `panels` are the predicates whose panel stores each of those fields, in their order.
  void any_rule(const Table& rule, const std::array<const Set*, 4>& panels) {
    for (std::size_t i = 0; i < panels.size(); ++i) {
      const auto& [key, kind] = ANY_RULE[i];
      const Value* v = rule.find(key);
      if (v && v->is_number() && !panels[i]->count(where.predicate)) add(kind, v, lacks(held.of(kind), *v));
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
    RuleReader reader{held, out, where};
    if (action) reader.action(*rule);
    else reader.condition(*rule);
  }
}

std::string shown(const Value& v) {
  if (auto s = v.if_text()) return pyfmt::repr(*s);
  if (auto i = v.if_integer()) return std::to_string(*i);
  if (auto d = v.if_real()) return pyfmt::repr(*d);
  return "?";
}

std::string place(const Held& r) {
  if (r.goal) return "Goal " + std::to_string(r.index) + " (" + r.side + "), rule " + std::to_string(r.rule_index) +
                     " (" + r.predicate + ")";
  return "Trigger " + std::to_string(r.index) + " (" +
         pyfmt::repr(kestrix::text_field(r.holder, "comment").value_or("")) + "), " +
         (r.action ? "action " : "condition ") + std::to_string(r.rule_index) + " (" + r.predicate + ")";
}

}  // namespace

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
