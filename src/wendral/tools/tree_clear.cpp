// Tree-clearing zones found by their group's name.
#include "wendral/tools/tree_clear.h"

#include <algorithm>
#include <string>
#include <vector>

#include "wendral/triggers/group_removal.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::tree_clear {

using kestrix::TableRef;
using kestrix::Value;

// Walks the zones in the mission's order and stops at the first match; the exact name gets no
// preference over a "#" name that stands earlier.
TableRef _tree_clear_zone_for(const kestrix::Mission& mission, std::string_view group_name) {
  const std::string base = std::string(TREE_CLEAR_ZONE_PREFIX) + std::string(group_name);
  for (const TableRef& zone : trigger_section::zones(mission)) {
    const Value* name = zone->find("name");
    // Zones without a text name are passed over, so a caller may read the name of a returned zone
    // without checking it again.
    if (!name || !name->if_text()) continue;
    const std::string& n = *name->if_text();
    // For the group "Alpha" this accepts "treeclear_Alpha" and "treeclear_Alpha#2" but not
    // "treeclear_Alpha2", which belongs to another group.
    if (n == base || n.rfind(base + "#", 0) == 0) return zone;
  }
  return nullptr;
}

mcp::json _move_tree_clear(kestrix::Mission& mission, std::string_view group_name, double dx, double dy) {
  TableRef zone = _tree_clear_zone_for(mission, group_name);
  if (!zone) return nullptr;
  // A missing or non-numeric coordinate counts as 0, so the zone then lands on the offset itself.
  zone->set("x", Value(kestrix::as_number(zone->find("x")).value_or(0.0) + dx));
  zone->set("y", Value(kestrix::as_number(zone->find("y")).value_or(0.0) + dy));
  const auto id = kestrix::whole_number(zone->find("zoneId"));
  return {{"zone_id", id ? mcp::json(*id) : mcp::json(nullptr)}, {"zone_name", *zone->find("name")->if_text()}};
}

namespace {

using json = mcp::json;
using kestrix::Key;
using kestrix::Table;

std::string text_at(const Table& t, const char* key) {
  const Value* v = t.find(key);
  return v && v->if_text() ? *v->if_text() : std::string();
}

std::vector<Value> ordered_rules(const Table& entry, const char* key) { return kestrix::_lua_list(entry.find(key)); }

std::string predicate_of(const Value& rule) { return rule.table() ? text_at(*rule.table(), "predicate") : ""; }

// Keys run from 1 without gaps: when the second of three actions goes, the two left become 1 and
// 2.
TableRef numbered(const std::vector<Value>& entries) {
  TableRef t = Table::make();
  std::int64_t i = 0;
  for (const Value& e : entries) t->set(Key(++i), e);
  return t;
}

}  // namespace


json remove_clear_action(kestrix::Mission& m, std::int64_t zone_id) {
  std::vector<TableRef> triggers = trigger_section::triggers(m);
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    Table& t = *triggers[i];
    if (text_at(t, "predicate") != "triggerStart" || !ordered_rules(t, "rules").empty()) continue;
    const std::vector<Value> actions = ordered_rules(t, "actions");
    // The emptiness test is needed because all_of is true for an empty list. Passing this check
    // also proves that each action is a table, which the zone comparison below relies on.
    if (actions.empty() || !std::all_of(actions.begin(), actions.end(), [](const Value& a) {
          return predicate_of(a) == "a_remove_scene_objects";
        }))
      continue;
    std::vector<Value> kept;
    for (const Value& a : actions)
      if (kestrix::whole_number(a.table()->find("zone")) != zone_id) kept.push_back(a);
    // Nothing was taken out, so this trigger clears other zones only and the search goes on.
    if (kept.size() == actions.size()) continue;
    // Other zones still depend on this trigger, so it stays in its place and no index changes.
    if (!kept.empty()) {
      t.set("actions", Value(numbered(kept)));
      trigger_section::mark_actions_touched(t);
      return {{"trigger_index", i}, {"trigger_removed", false}, {"renumbered", false}};
    }
    // Worked out before the erase shortens the list: of five triggers, removing index 4 moves
    // nothing, while removing index 2 shifts the two after it.
    const bool renumbered = i + 1 < triggers.size();
    triggers.erase(triggers.begin() + static_cast<std::ptrdiff_t>(i));
    group_removal::store_triggers(m, triggers);
    return {{"trigger_index", i}, {"trigger_removed", true}, {"renumbered", renumbered}};
  }
  return nullptr;
}

std::pair<json, bool> _remove_tree_clear_for(kestrix::Mission& m, std::string_view group_name) {
  TableRef zone = _tree_clear_zone_for(m, group_name);
  if (!zone) return {nullptr, false};
  const Value* zid = zone->find("zoneId");
  const auto id = kestrix::whole_number(zid);
  // Without a whole-number zoneId no action can be matched, so only the zone goes and
  // trigger_index stays null.
  const json action = id ? remove_clear_action(m, *id) : json(nullptr);
  Value* zones_v = m.mission->find("triggers");
  if (Table* tr = zones_v ? zones_v->table() : nullptr)
    if (Value* zl = tr->find("zones"); zl && zl->table()) {
      std::vector<Value> kept;
      // Compares the table itself rather than the name, so a second zone of the same name
      // survives.
      for (const Value& z : kestrix::_lua_list(zl))
        if (z.table() != zone.get()) kept.push_back(z);
      // Emptied before refilling; otherwise going from three zones to two would leave the old key
      // 3 behind.
      zl->table()->clear();
      std::int64_t i = 0;
      for (const Value& z : kept) zl->table()->set(Key(++i), z);
    }
  const Value* name = zone->find("name");
  json record = {{"zone_id", id ? json(*id) : json(nullptr)},
                 {"zone_name", name && name->if_text() ? json(*name->if_text()) : json(nullptr)},
                 {"trigger_index", action.is_null() ? json(nullptr) : action["trigger_index"]},
                 {"trigger_removed", !action.is_null() && action["trigger_removed"].get<bool>()}};
  return {record, !action.is_null() && action["renumbered"].get<bool>()};
}

}  // namespace wendral::tree_clear
