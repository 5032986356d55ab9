// The clean-up after a group's deletion and the save-time repair of trigger and goal rules.
#include "wendral/triggers/group_removal.h"

#include <algorithm>
#include <functional>

#include "kestrix/drawings.h"
#include "kestrix/table_text.h"
#include "wendral/gamedata/ed_rule_fields.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/mission/groups/static_ties.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/open/references.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/mission/open/validate.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/flag_readers.h"
#include "wendral/triggers/rule_refs.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::group_removal {

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Names of existence tests as the definitions give them in a field's `exists`. _tested_fields uses
// the same names, and Present::exists answers them.
constexpr const char* GROUP_EXISTS = "isGroupExists";
constexpr const char* TASK_EXISTS = "isTaskExists";
constexpr const char* UNIT_EXISTS[] = {"isUnitExists", "isCargoExists"};
// Tasks that stay when their unit is deleted but lose the ids that name it.
constexpr const char* CARGO_PLANE_TASKS[] = {"CargoTransportationPlane", "CargoUnloadPlane"};
// Actions that are taken out whole when the unit they name is deleted.
constexpr const char* UNIT_ACTIONS[] = {"ActivateBeacon", "ActivateICLS", "ActivateLink4"};
// Actions whose `file` must be a resource key of the mission's archive for _valid to keep them.
constexpr const char* SOUND_PICTURE[] = {"a_out_sound",   "a_out_sound_c",   "a_out_sound_s",   "a_out_sound_g",
                                         "a_out_picture", "a_out_picture_c", "a_out_picture_s", "a_out_picture_g"};
// Texts a cargo field may hold in place of a unit id; Present::exists accepts them without looking
// for a unit.
constexpr const char* ANY_CARGO[] = {"ANY_RED", "ANY_BLUE", "ANY_NEUTRAL"};

// Taking the array by reference lets its length be deduced, so a name can be added to a list
// without touching the callers.
template <std::size_t N>
bool one_of(const std::string& s, const char* const (&table)[N]) {
  return std::any_of(std::begin(table), std::end(table), [&](const char* t) { return s == t; });
}

// Accepts null and returns null for an absent key or a value that is no table, so lookups can be
// chained without tests between them. The result refers to the held table, and edits through it
// reach the mission.
TableRef table_at(const Table* t, const Key& key) {
  if (!t) return nullptr;
  const Value* v = t->find(key);
  return v && v->if_table() ? *v->if_table() : nullptr;
}

std::vector<TableRef> tables_of(const Value* v) {
  std::vector<TableRef> out;
  for (const Value& e : kestrix::_lua_list(v))
    if (auto t = e.if_table()) out.push_back(*t);
  return out;
}

// The values of a map (in key order) or the items of a list; nothing for any other value.
std::vector<Value> items_of(const Value* v) {
  std::vector<Value> out;
  if (!v || !v->table()) return out;
  const Table& t = *v->table();
  // Integer keys mean a list, which _lua_list reads. A map with other keys is walked as it stands,
  // so its values are not lost.
  if (t.all_integer_keys()) return kestrix::_lua_list(v);
  for (const kestrix::Entry& e : t) out.push_back(e.value);
  return out;
}

// An absent value, or one that is no whole number, belongs to no set.
bool in(const IdSet& ids, const Value* v) {
  auto n = kestrix::whole_number(v);
  return n && ids.count(*n);
}

std::string name_of(const Table& node) { return kestrix::shown_name(node).value_or(""); }

// Closes the gaps left by removed entries: rules kept from places 1 and 3 are stored under 1 and
// 2.
TableRef numbered(const std::vector<Value>& entries) {
  TableRef t = Table::make();
  std::int64_t i = 0;
  for (const Value& e : entries) t->set(Key(++i), e);
  return t;
}

// The 1-based table of a rule list under `key`, as values in key order.
std::vector<Value> ordered_rules(const Table& entry, const char* key) { return ed_triggers::_ordered(entry.find(key)); }

bool is_pseudo(const Value& rule, const ed_triggers::KindMap& table) {
  const Table* t = rule.table();
  if (!t) return false;
  // A predicate the definitions lack is not pseudo, so keep_trigger counts it as a real condition.
  const ed_triggers::PredicateDefinition* d = table.find(kestrix::text_field(*t, "predicate").value_or(""));
  return d && d->pseudo;
}

// The group id a triggered-action reference names: key 1 of a map, the first item of a list.
std::optional<std::int64_t> task_group(const Value* v) {
  if (!v || !v->table()) return std::nullopt;
  const Table& t = *v->table();
  if (const Value* first = t.find(Key(1))) return kestrix::whole_number(first);
  return std::nullopt;
}

}  // namespace

// ---- walks ----

void each_group(const Table& mission_table,
                const std::function<void(std::string_view, const TableRef&, const TableRef&)>& f) {
  // Walks side, country, category and group list in turn, and steps over a level that is absent or
  // no table. The callback also gets the list that holds the group.
  TableRef sides = table_at(&mission_table, "coalition");
  if (!sides) return;
  for (const kestrix::Entry& side : *sides) {
    const Table* s = side.value.table();
    for (const Value* country : kestrix::_lua_items(s ? s->find("country") : nullptr)) {
      const TableRef* c = country->if_table();
      if (!c) continue;
      for (std::string_view category : kestrix::GROUP_CATEGORIES) {
        TableRef cat = table_at(c->get(), std::string(category));
        TableRef list = table_at(cat.get(), "group");
        if (!list) continue;
        for (const Value* g : kestrix::_lua_items(cat->find("group")))
          if (const TableRef* group = g->if_table()) f(category, *group, list);
      }
    }
  }
}

// Gathers handles first, so a caller can edit groups afterwards without being inside the walk.
std::vector<GroupAt> _groups(const Table& mission_table) {
  std::vector<GroupAt> out;
  each_group(mission_table, [&](std::string_view category, const TableRef& group, const TableRef& list) {
    out.push_back({std::string(category), group, list});
  });
  return out;
}

// Gives the units of the table passed in, so file_unit_links can ask which units of the file still
// live in the mission.
IdSet unit_ids_in(const Table& mission_table) {
  IdSet out;
  for (const GroupAt& g : _groups(mission_table))
    for (const TableRef& u : tables_of(g.group->find("units")))
      if (auto id = kestrix::whole_number(u->find("unitId"))) out.insert(*id);
  return out;
}

IdSet group_ids_in(const Table& mission_table) {
  IdSet out;
  for (const GroupAt& g : _groups(mission_table))
    if (auto id = kestrix::whole_number(g.group->find("groupId"))) out.insert(*id);
  return out;
}

void each_task_list(const Table& mission_table,
                    const std::function<void(const TableRef&, std::optional<std::size_t>, const TableRef&)>& f) {
  // Built once, because these keys are looked up for each waypoint of each group.
  static const Key TASK("task"), PARAMS("params"), TASKS("tasks");
  // The table under each key in turn, or none.
  auto at = [](const Table* t, std::initializer_list<const Key*> keys) -> const TableRef* {
    const TableRef* ref = nullptr;
    // Each step looks in the table found by the one before; a miss makes `t` null, and the steps
    // after it then give null too.
    for (const Key* key : keys) {
      const Value* v = t ? t->find(*key) : nullptr;
      ref = v ? v->if_table() : nullptr;
      t = ref ? ref->get() : nullptr;
    }
    return ref;
  };
  each_group(mission_table, [&](std::string_view, const TableRef& group, const TableRef&) {
    // `i` counts the route's tables from 0, and where_of shows that number to the user.
    const std::vector<const Table*> points = route_points::tables_in(*group);
    for (std::size_t i = 0; i < points.size(); ++i)
      if (const TableRef* tasks = at(points[i], {&TASK, &PARAMS, &TASKS})) f(group, i, *tasks);
    // The group's own task list belongs to no waypoint, so it is passed without an index and
    // where_of calls it "triggered actions".
    if (const TableRef* tasks = at(group.get(), {&TASKS})) f(group, std::nullopt, *tasks);
  });
}

std::string where_of(std::optional<std::size_t> point) {
  return point ? "waypoint " + std::to_string(*point) : "triggered actions";
}

std::vector<TaskList> _task_lists(const Table& mission_table) {
  std::vector<TaskList> out;
  each_task_list(mission_table, [&](const TableRef& owner, std::optional<std::size_t> point, const TableRef& list) {
    out.push_back({owner, where_of(point), list});
  });
  return out;
}

// The view points into the task's own id text, so it must not be used once that text is changed or
// the task is gone.
std::string_view _task_type(const Table* task) {
  static const Key ID("id");
  const Value* v = task ? task->find(ID) : nullptr;
  const std::string* s = v ? v->if_text() : nullptr;
  return s ? std::string_view(*s) : std::string_view();
}

TaskCall _task_call(const Table& task) {
  static const Key PARAMS("params"), TASK("task");
  auto table = [](const Table* t, const Key& key) {
    const Value* v = t ? t->find(key) : nullptr;
    return v ? v->table() : nullptr;
  };
  TaskCall out{_task_type(&task), table(&task, PARAMS)};
  // A "ControlledTask" wraps the real task under params.task, so one level is opened and the inner
  // type and params are returned. If there is no inner table the wrapper itself is returned.
  if (out.type == "ControlledTask" && out.params)
    if (const Table* inner = table(out.params, TASK)) out = {_task_type(inner), table(inner, PARAMS)};
  return out;
}

// A task can give two entries, one for each key. The values are copied, and the type recorded is
// that of the inner task when _task_call has opened a wrapper.
std::vector<HeldId> _held_ids(const Table& task) {
  std::vector<HeldId> out;
  const TaskCall call = _task_call(task);
  if (!call.params) return out;
  for (const char* key : {"groupId", "unitId"}) {
    const Value* v = call.params->find(key);
    if (v && !v->is_nil()) out.push_back({std::string(call.type), key, *v});
  }
  return out;
}

// ---- waypoint links and statics ----

void unlink_static(kestrix::Mission& m, Table& group) {
  // Takes the tie off the group as held. The unit's `offsets` are left for scrub_saved, which
  // erases them from the table being saved.
  group.set("linkOffset", Value(false));
  // The group as held carries the file's point: the tie to the ship leaves it too.
  for (const TableRef& p : route_points::of(group)) p->erase("linkUnit");
  // Recorded by group id, since scrub_saved works on another table and cannot recognise the group
  // by address.
  if (auto id = kestrix::whole_number(group.find("groupId"))) m.bookkeeping.unlinked_statics.insert(*id);
}

// Turns each waypoint linked to one of the units into a plain turning point and frees the statics
// tied to them. Returns one record for each waypoint turned and each static freed.
json unlink_waypoints(kestrix::Mission& m, const IdSet& unit_ids) {
  json waypoints = json::array(), statics = json::array();
  const std::vector<GroupAt> groups = _groups(*m.mission);
  // Links change here, and no group or unit: the starts read below find their units in one index.
  const flight_start::UnitIndexScope indexed(m);
  for (const GroupAt& g : groups) {
    // A static's one point is its tie to a ship, handled below: it is no waypoint to turn.
    if (g.category == "static") continue;
    std::vector<TableRef> points = route_points::of(*g.group);
    for (std::size_t i = 0; i < points.size(); ++i) {
      Table& wp = *points[i];
      const std::vector<std::int64_t> links = flight_start::holder_ids(wp);
      if (std::none_of(links.begin(), links.end(), [&](std::int64_t id) { return unit_ids.count(id) > 0; })) continue;
      // A flight's start at an airfield that also names the unit is no start on it, as the start reader reads it:
      // the stray link goes, and the start stays.
      if (i == 0 && (g.category == "plane" || g.category == "helicopter") && flight_start::read(m, wp).at_airfield()) {
        // The airdromeId stays, because the flight still starts at that airfield. Nothing is
        // reported, as the waypoint keeps its type.
        wp.erase("linkUnit");
        wp.erase("helipadId");
        continue;
      }
      // Read into the record before the type is overwritten below; afterwards the old type could
      // not be reported.
      const Value* type = wp.find("type");
      waypoints.push_back({{"group_id", kestrix::whole_number(g.group->find("groupId")).value_or(0)},
                           {"name", name_of(*g.group)},
                           {"waypoint_index", i},
                           {"was_type", type && type->if_text() ? json(*type->if_text()) : json(nullptr)}});
      wp.set("type", Value("Turning Point"));
      wp.set("action", Value("Turning Point"));
      // The type change alone would leave the point naming the deleted unit and its old base, so
      // the three ids go as well.
      wp.erase("linkUnit");
      wp.erase("helipadId");
      wp.erase("airdromeId");
    }
  }
  // The statics tied to a deleted unit as the mission stands: copies made in the session too, and none moved off it.
  for (const static_ties::Tie& t : static_ties::ties(*m.mission)) {
    // The ties hold the statics of the whole mission, so those of other units are passed over.
    if (!unit_ids.count(t.unit)) continue;
    unlink_static(m, *t.group);
    statics.push_back({{"group_id", kestrix::whole_number(t.group->find("groupId")).value_or(0)},
                       {"name", name_of(*t.group)}});
  }
  return json{{"unlinked_waypoints", waypoints}, {"statics_unlinked", statics}};
}

// ---- unit links ----

namespace {
// The outer loop of each_file_unit, so units are visited category by category in this order;
// groups of another category are not visited.
constexpr const char* LINK_CATEGORIES[] = {"vehicle", "ship", "static", "plane", "helicopter"};
constexpr const char* LINK_KEYS[] = {"linksSources", "linksConsumers"};

// The callback gets a unit it may change, together with the group it belongs to.
template <class F>
void each_file_unit(const Table& table, F&& f) {
  const std::vector<GroupAt> groups = _groups(table);
  for (const char* category : LINK_CATEGORIES)
    for (const GroupAt& g : groups)
      if (g.category == category)
        for (const Value& u : items_of(g.group->find("units")))
          if (Table* t = u.table()) f(g, *t);
}
}  // namespace

// Lists the surviving units whose links, in the mission as the file held it, name one of
// `unit_ids`. It reports and changes nothing.
json file_unit_links(const kestrix::Mission& m, const IdSet& unit_ids) {
  json out = json::array();
  // With no source mission, or an empty one, there are no links to report.
  const Table* source = m.bookkeeping.source_mission.get();
  if (!source || source->empty()) return out;
  const IdSet live = unit_ids_in(*m.mission);
  each_file_unit(*source, [&](const GroupAt&, Table& unit) {
    const Value* id = unit.find("unitId");
    // A unit of the file that has since left the mission loses nothing, so it is passed over.
    if (!in(live, id)) return;
    for (const char* key : LINK_KEYS) {
      // One record for the field, however many of its links name the units.
      const std::vector<Value> links = items_of(unit.find(key));
      if (std::any_of(links.begin(), links.end(), [&](const Value& v) { return in(unit_ids, &v); }))
        out.push_back({{"unit_id", kestrix::whole_number(id).value_or(0)}, {"field", key}});
    }
  });
  return out;
}

// Adds to the ids of earlier deletions. scrub_saved needs the whole set at save time, because the
// links it cleans are in the table being saved.
void note_removed_units(kestrix::Mission& m, const IdSet& unit_ids) {
  m.bookkeeping.removed_unit_ids.insert(unit_ids.begin(), unit_ids.end());
}

// Runs as a save step on the table about to be written; the mission itself is const here. It drops
// links to removed units and the offsets of statics that unlink_static has freed.
void scrub_saved(const kestrix::Mission& m, Table& table) {
  const IdSet& removed = m.bookkeeping.removed_unit_ids;
  const IdSet& unlinked = m.bookkeeping.unlinked_statics;
  // With no unit removed and no static freed the walk could change nothing.
  if (removed.empty() && unlinked.empty()) return;
  each_file_unit(table, [&](const GroupAt& g, Table& unit) {
    if (g.category == "static" && in(unlinked, g.group->find("groupId"))) unit.erase("offsets");
    for (const char* key : LINK_KEYS) {
      const Value* v = unit.find(key);
      if (!v || !v->table()) continue;
      const std::vector<Value> links = items_of(v);
      std::vector<Value> kept;
      for (const Value& l : links)
        if (!in(removed, &l)) kept.push_back(l);
      // Written back when a link was dropped, and then as a list from 1. An unaffected field keeps
      // its own keys and shape.
      if (kept.size() != links.size()) unit.set(key, Value(numbered(kept)));
    }
  });
}

// ---- tasks ----

json remove_units_from_tasks(Table& mission_table, const IdSet& unit_ids) {
  // Treats two cases: a cargo plane task stays but loses its ids, and a wrapped beacon, ICLS or
  // Link 4 action is removed with its task. Both are reported with the owner's name and the place.
  json records = json::array();
  for (const TaskList& tl : _task_lists(mission_table)) {
    const std::string owner = name_of(*tl.owner);
    std::vector<Value> kept;
    std::int64_t removed = 0;
    const Value list_value(tl.list);
    for (const Value& entry : kestrix::_lua_list(&list_value)) {
      Table* t = entry.table();
      TableRef params = t ? table_at(t, "params") : nullptr;
      if (!params) {
        // A task without params can name no unit, so it is kept as it is.
        kept.push_back(entry);
        continue;
      }
      const std::string type = kestrix::text_field(*t, "id").value_or("");
      if (one_of(type, CARGO_PLANE_TASKS) && in(unit_ids, params->find("unitId"))) {
        // The groupId goes with the unitId, since the two name one target together.
        params->erase("unitId");
        params->erase("groupId");
        records.push_back({{"group", owner}, {"where", tl.where}, {"task", type}, {"field", "unitId"}});
      }
      // These actions sit one level down, under params.action, with an id and params of their own.
      if (TableRef action = table_at(params.get(), "action")) {
        const std::string aid = kestrix::text_field(*action, "id").value_or("");
        TableRef ap = table_at(action.get(), "params");
        if (one_of(aid, UNIT_ACTIONS) && ap && in(unit_ids, ap->find("unitId"))) {
          records.push_back({{"group", owner}, {"where", tl.where}, {"task", aid}, {"field", "removed"}});
          ++removed;
          // Leaves the task out of `kept`; the rewrite below then closes the gap.
          continue;
        }
      }
      // A kept task's `number` falls by the count removed before it: with 1, 2, 3, 4 and the
      // second gone, 3 becomes 2 and 4 becomes 3.
      if (removed > 0)
        if (auto n = kestrix::whole_number(t->find("number")); n && t->find("number")->is_integer())
          t->set("number", Value(*n - removed));
      kept.push_back(entry);
    }
    if (removed > 0) {
      // Emptied and refilled in place, because the group or waypoint holds this very table. `kept`
      // has its own copies of the values, so clearing first loses none.
      tl.list->clear();
      std::int64_t i = 0;
      for (const Value& e : kept) tl.list->set(Key(++i), e);
    }
  }
  return records;
}

// Reports what remove_units_from_tasks leaves behind, and edits nothing. `names` supplies the
// deleted groups' names, which can no longer be read from the mission.
std::vector<std::string> references_left(const Table& mission_table, const IdSet& group_ids, const IdSet& unit_ids,
                                         const std::map<std::int64_t, std::string>& names) {
  std::vector<std::string> out;
  for (const TaskList& tl : _task_lists(mission_table)) {
    const Value list_value(tl.list);
    for (const Value& entry : kestrix::_lua_list(&list_value)) {
      const Table* t = entry.table();
      if (!t) continue;
      // Looks inside a "ControlledTask" too, so a wrapped task is reported under its own type.
      for (const HeldId& h : _held_ids(*t)) {
        auto id = kestrix::whole_number(&h.value);
        if (!id) continue;
        const std::string head = pyfmt::repr(name_of(*tl.owner)) + " " + tl.where + ": its " + h.type;
        if (h.key == "groupId" && group_ids.count(*id)) {
          // A group missing from `names` is shown by its id.
          auto n = names.find(*id);
          out.push_back(head + " task still names the deleted group " +
                        (n != names.end() ? pyfmt::repr(n->second) : std::to_string(*id)) + " (id " +
                        std::to_string(*id) + "). The Mission Editor leaves it too; change or remove the task.");
        } else if (h.key == "unitId" && unit_ids.count(*id)) {
          out.push_back(head + " task still names the deleted unit " + std::to_string(*id) +
                        ". The Mission Editor leaves it too; change or remove the task.");
        }
      }
    }
  }
  return out;
}

// ---- triggers, zones and goals after a deletion ----

bool _names_deleted(const Table& rule, const ed_triggers::PredicateDefinition* pred, bool action,
                    const IdSet& group_ids, const IdSet& unit_ids) {
  using Names = ed_rule_fields::Names;
  // Two sources describe a rule's fields. When the field table knows the predicate its answer is
  // final, even a false one; the definitions are consulted just for predicates it does not know.
  if (const std::vector<ed_rule_fields::Field>* fields =
          ed_rule_fields::fields(kestrix::text_field(rule, "predicate").value_or(""), action)) {
    // Every field that names a group or unit, tested by the editor's save or not: a rule aimed at what is gone is
    // removed, so that no save names it.
    for (const ed_rule_fields::Field& f : *fields) {
      const Value* v = rule.find(f.id);
      if (!f.names) continue;
      if (*f.names == Names::Group && in(group_ids, v)) return true;
      if ((*f.names == Names::Unit || *f.names == Names::Cargo) && in(unit_ids, v)) return true;
      // A triggered-action reference is a table, so it is the group id at its key 1 that is
      // compared.
      if (*f.names == Names::Task) {
        auto g = task_group(v);
        if (g && group_ids.count(*g)) return true;
      }
    }
    return false;
  }
  // With neither a known field list nor a definition there is no telling which fields hold ids, so
  // the rule is kept.
  if (!pred) return false;
  for (const ed_triggers::FieldDefinition& f : pred->fields) {
    // A definition shows that a field holds a group or unit through its existence test alone; a
    // field without one is ignored.
    if (!f.exists || !f.id) continue;
    const Value* v = rule.find(*f.id);
    if (*f.exists == GROUP_EXISTS && in(group_ids, v)) return true;
    if (one_of(*f.exists, UNIT_EXISTS) && in(unit_ids, v)) return true;
    if (*f.exists == TASK_EXISTS) {
      auto g = task_group(v);
      if (g && group_ids.count(*g)) return true;
    }
  }
  return false;
}

// Splits a rule list into what a deletion removes and what it keeps, leaving `rules` untouched.
// `ors` is not counted here, unlike in remove_invalid.
Removal _ed_remove(const std::vector<Value>& rules, const ed_triggers::KindMap& table, bool action,
                   const IdSet& group_ids, const IdSet& unit_ids) {
  Removal r;
  for (const Value& rule : rules)
    if (const Table* t = rule.table();
        t && _names_deleted(*t, table.find(kestrix::text_field(*t, "predicate").value_or("")), action, group_ids,
                            unit_ids))
      r.removed.push_back(rule);
  // An unaffected list is returned exactly as it was, with an OR at its end if it had one.
  if (r.removed.empty()) {
    r.kept = rules;
    return r;
  }
  // Trailing ORs are cut before the removal, not after. Of [A, OR, B] with B gone, [A, OR] is
  // therefore left, which the callers warn about; [A, OR] with A gone leaves nothing.
  std::vector<Value> copy = rules;
  while (!copy.empty() && is_pseudo(copy.back(), table)) copy.pop_back();
  for (const Value& rule : copy) {
    // Matched by table address, not by content. An entry that is no table is never in `removed`,
    // so it is kept.
    const bool gone = std::any_of(r.removed.begin(), r.removed.end(),
                                  [&](const Value& x) { return x.table() && x.table() == rule.table(); });
    if (!gone) r.kept.push_back(rule);
  }
  return r;
}

// Keyed by address, so an index taken before a deletion still finds its trigger after the list has
// been renumbered. Indexes start at 0.
IndexOf index_of_triggers(const kestrix::Mission& m) {
  IndexOf out;
  std::int64_t i = 0;
  for (const TableRef& t : trigger_section::triggers(m)) out[t.get()] = i++;
  return out;
}

// Refills the mission's own list table in place and numbers it from 1. `list` must hold its own
// handles, as it does here, since the table is cleared first. A mission without a trigger list is
// left alone.
void store_triggers(kestrix::Mission& m, const std::vector<TableRef>& list) {
  Value* v = m.mission->find("trigrules");
  if (!v || !v->table()) return;
  v->table()->clear();
  std::int64_t i = 0;
  for (const TableRef& e : list) v->table()->set(Key(++i), Value(e));
}

namespace {

std::string trig_head(std::int64_t idx, const std::string& comment) {
  return "Trigger " + std::to_string(idx) + " (" + pyfmt::repr(comment) + ")";
}

// A trigger with no actions goes, and so does one whose conditions are just ORs. One with no
// conditions at all stays, and fires unconditionally.
bool keep_trigger(const std::vector<Value>& conditions, const std::vector<Value>& actions,
                  const ed_triggers::KindMap& table) {
  if (actions.empty()) return false;
  if (conditions.empty()) return true;
  return std::any_of(conditions.begin(), conditions.end(),
                     [&](const Value& c) { return c.table() && !is_pseudo(c, table); });
}

std::string predicate_of(const Value& rule) { return kestrix::text_field(rule.table(), "predicate").value_or(""); }

// A missing predicate, or one that is no text, is reported as null, where predicate_of gives the
// empty text.
json predicate_json(const Value& rule) {
  const Value* v = rule.table() ? rule.table()->find("predicate") : nullptr;
  return v && v->if_text() ? json(*v->if_text()) : json(nullptr);
}

}  // namespace

std::optional<std::string> _kept_uncompilable(const std::vector<Value>& rules, const Removal& removal,
                                              const ed_triggers::KindMap& table, const char* noun) {
  // A list that loses nothing is not compiled again, so a rule in it that cannot be compiled does
  // no harm.
  if (removal.removed.empty() && removal.ors == 0) return std::nullopt;
  // `rules` must be the list `removal` was made from, since the index and the table addresses
  // refer to it. A fault in a rule that is itself removed is ignored.
  for (const ed_triggers::Unwritable& u : ed_triggers::unwritable(rules, table)) {
    const Table* rule = rules[u.index].table();
    if (std::any_of(removal.kept.begin(), removal.kept.end(), [&](const Value& k) { return k.table() == rule; }))
      return ed_triggers::cannot_compile(u, noun);
  }
  return std::nullopt;
}

// A rehearsal of clean_triggers that writes nothing. It must run before the deletion, because its
// message promises that nothing was changed. Throws Refusal at the first list that would need
// compiling and cannot be.
void refuse_uncompilable_removals(const kestrix::Mission& m, const IdSet& group_ids, const IdSet& unit_ids,
                                  const ed_triggers::TriggerDefinitions& defs, const std::string& tool) {
  auto refuse = [&](const std::string& head, const char* noun, const Removal& r, const std::string& why) {
    std::vector<std::string> gone;
    for (const Value& x : r.removed) gone.push_back(predicate_of(x));
    throw Refusal(tool + " would take the " + pyfmt::and_list(gone) + " " + noun + (gone.size() == 1 ? "" : "s") +
                  " out of " + head + ", so its " + noun + "s would be compiled again, but " + why +
                  ", so no save could write the mission. " + ed_triggers::SINGLE_VALUE_HINT + ", then delete again. "
                  "Nothing was changed.");
  };
  const std::vector<TableRef> triggers = trigger_section::triggers(m);
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    const std::vector<Value> conditions = ordered_rules(*triggers[i], "rules"), actions = ordered_rules(*triggers[i], "actions");
    // The same call clean_triggers makes, so both judge a rule alike.
    const Removal c = _ed_remove(conditions, defs.conditions, false, group_ids, unit_ids);
    const Removal a = _ed_remove(actions, defs.actions, true, group_ids, unit_ids);
    // A trigger the deletion removes whole is compiled no more.
    if ((!c.removed.empty() || !a.removed.empty()) && !keep_trigger(c.kept, a.kept, defs.conditions)) continue;
    const std::string head =
        trig_head(static_cast<std::int64_t>(i), kestrix::text_field(*triggers[i], "comment").value_or(""));
    if (auto why = _kept_uncompilable(conditions, c, defs.conditions, "condition")) refuse(head, "condition", c, *why);
    if (auto why = _kept_uncompilable(actions, a, defs.actions, "action")) refuse(head, "action", a, *why);
  }
  // Goals are not removed when their rules run out, so there is no exemption like the one for
  // triggers above.
  for (const auto& [goal, gi] : trigger_section::goals_by_side_index(m)) {
    const std::vector<Value> rules = ordered_rules(*goal, "rules");
    const Removal r = _ed_remove(rules, defs.conditions, false, group_ids, unit_ids);
    if (auto why = _kept_uncompilable(rules, r, defs.conditions, "rule"))
      refuse("Goal " + std::to_string(gi) + " (" + trigger_section::goal_side(*goal) + ")", "rule", r, *why);
  }
}

// Shared by the deletion's report and the save's notes, so both say the same.
std::string _no_conditions_left(std::int64_t idx, const std::string& comment) {
  return trig_head(idx, comment) +
         " has no conditions left, so it fires unconditionally: the Mission Editor keeps such a trigger and compiles "
         "its conditions as return(true). Give it a condition with modify_trigger if that is not meant.";
}

bool triggers_name(const kestrix::Mission& m, const IdSet& group_ids, const IdSet& unit_ids) {
  // Zones linked to one of the units count as well, so a rule that names such a zone makes the
  // answer true.
  IdSet zone_ids;
  for (const TableRef& z : trigger_section::zones(m))
    if (in(unit_ids, z->find("linkUnit")))
      if (auto id = kestrix::whole_number(z->find("zoneId"))) zone_ids.insert(*id);
  using Kind = rule_refs::Held::Kind;
  for (const rule_refs::Held& r : rule_refs::read(m, false)) {
    auto id = kestrix::whole_number(&r.value);
    if (!id) continue;
    // Each id is compared with the set of its own kind, since a group and a unit may carry the
    // same number.
    if ((r.kind == Kind::Group && group_ids.count(*id)) || (r.kind == Kind::Unit && unit_ids.count(*id)) ||
        (r.kind == Kind::Zone && zone_ids.count(*id)))
      return true;
  }
  return false;
}

json clean_triggers(kestrix::Mission& m, const IdSet& group_ids, const IdSet& unit_ids,
                    const std::map<std::int64_t, std::pair<double, double>>& unit_xy, const IndexOf& index_of,
                    const ed_triggers::TriggerDefinitions* defs) {
  // Each key is present from the start, so a reader of the report finds an empty list rather than
  // a missing key.
  json report = {{"conditions_removed", json::array()}, {"actions_removed", json::array()},
                 {"triggers_removed", json::array()},   {"goal_rules_removed", json::array()},
                 {"zones_unlinked", json::array()},     {"warnings", json::array()},
                 {"renumbered", false}};
  for (const TableRef& z : trigger_section::zones(m)) {
    auto unit = kestrix::whole_number(z->find("linkUnit"));
    if (!unit || !unit_ids.count(*unit)) continue;
    auto it = unit_xy.find(*unit);
    // A unit without a known position shifts the zone by 0, which leaves its coordinates as they
    // were.
    const std::pair<double, double> at = it != unit_xy.end() ? it->second : std::pair<double, double>{0.0, 0.0};
    const double ux = at.first, uy = at.second;
    auto shift = [&](Table& t) {
      // A linked zone holds its place relative to the unit, so the unit's position is added: an x
      // of 100 with the unit at 5000 becomes 5100. An absent coordinate counts as 0.
      t.set("x", Value(kestrix::as_number(t.find("x")).value_or(0.0) + ux));
      t.set("y", Value(kestrix::as_number(t.find("y")).value_or(0.0) + uy));
    };
    shift(*z);
    for (const Value& corner : items_of(z->find("verticies")))
      if (Table* c = corner.table()) shift(*c);
    // Removed after the shift: without the link the coordinates are read as map positions.
    z->erase("linkUnit");
    z->set("heading", Value(0));
    const Value* zid = z->find("zoneId");
    const Value* name = z->find("name");
    report["zones_unlinked"].push_back({{"zone_id", zid && zid->is_number() ? json(kestrix::whole_number(zid).value_or(0)) : json(nullptr)},
                                        {"name", name && name->if_text() ? json(*name->if_text()) : json(nullptr)}});
  }
  const std::vector<TableRef> triggers = trigger_section::triggers(m);
  const auto goals = trigger_section::goals_by_side_index(m);
  // Zones need no definitions and are already done. Without definitions the rules are left as they
  // are.
  if ((triggers.empty() && goals.empty()) || !defs) return report;
  std::vector<TableRef> kept_triggers, unconditional;
  std::vector<std::int64_t> kept_idx, removed_idx;
  for (std::size_t place = 0; place < triggers.size(); ++place) {
    Table& entry = *triggers[place];
    auto found = index_of.find(triggers[place].get());
    // Reports use the caller's index where there is one, so the numbers match what the user saw
    // before the deletion.
    const std::int64_t idx = found != index_of.end() ? found->second : static_cast<std::int64_t>(place);
    const std::string comment = kestrix::text_field(entry, "comment").value_or("");
    const Removal c = _ed_remove(ordered_rules(entry, "rules"), defs->conditions, false, group_ids, unit_ids);
    const Removal a = _ed_remove(ordered_rules(entry, "actions"), defs->actions, true, group_ids, unit_ids);
    for (const Value& r : c.removed)
      report["conditions_removed"].push_back({{"trigger_index", idx}, {"comment", comment}, {"predicate", predicate_json(r)}});
    for (const Value& r : a.removed)
      report["actions_removed"].push_back({{"trigger_index", idx}, {"comment", comment}, {"predicate", predicate_json(r)}});
    if (!c.removed.empty()) {
      entry.set("rules", Value(numbered(c.kept)));
      // Marks the conditions as changed, so that the save compiles them again instead of using the
      // file's Lua, which still has the removed rule.
      trigger_section::mark_conditions_touched(entry);
    }
    if (!a.removed.empty()) {
      entry.set("actions", Value(numbered(a.kept)));
      trigger_section::mark_actions_touched(entry);
    }
    // A trigger the deletion does not touch is kept without asking keep_trigger, so a trigger that
    // was already without actions is not removed here.
    if (c.removed.empty() && a.removed.empty()) {
      kept_triggers.push_back(triggers[place]);
      kept_idx.push_back(idx);
      continue;
    }
    // Reached just when a rule was removed, so a trigger dropped here was emptied by this
    // deletion.
    if (!keep_trigger(c.kept, a.kept, defs->conditions)) {
      report["triggers_removed"].push_back({{"trigger_index", idx}, {"comment", comment}});
      removed_idx.push_back(idx);
      continue;
    }
    kept_triggers.push_back(triggers[place]);
    kept_idx.push_back(idx);
    if (!c.kept.empty() && is_pseudo(c.kept.back(), defs->conditions))
      report["warnings"].push_back(trig_head(idx, comment) +
                                   " now ends its conditions with OR, which is not valid Lua; the next save_miz removes "
                                   "that OR, as the Mission Editor's save removes it (fixTriggers), and lists it under "
                                   "repaired.");
    else if (!c.removed.empty() && c.kept.empty()) {
      report["warnings"].push_back(_no_conditions_left(idx, comment));
      // Remembered for the flag warning below, which has to wait until the trigger list is final.
      unconditional.push_back(triggers[place]);
    }
  }
  if (!removed_idx.empty()) {
    store_triggers(m, kept_triggers);
    const std::int64_t first = *std::min_element(removed_idx.begin(), removed_idx.end());
    // Indexes change just for triggers behind a removed one: removing the last of five renumbers
    // nothing, removing the second moves the three after it.
    report["renumbered"] = std::any_of(kept_idx.begin(), kept_idx.end(), [&](std::int64_t k) { return k > first; });
  }
  // A trigger left with no conditions fires at the mission's start, and so do the flags it writes.
  for (const TableRef& t : unconditional) {
    auto found = index_of.find(t.get());
    const std::int64_t idx = found != index_of.end() ? found->second : 0;
    // Runs after store_triggers, so a trigger removed above is not named as a reader.
    const std::string said = flag_readers::read_from_start(
        m, *t, trig_head(idx, kestrix::text_field(*t, "comment").value_or("")), index_of);
    if (!said.empty()) report["warnings"].push_back(said);
  }
  for (const auto& [goal, gi] : goals) {
    const Removal r = _ed_remove(ordered_rules(*goal, "rules"), defs->conditions, false, group_ids, unit_ids);
    if (r.removed.empty()) continue;
    // A goal stays even with no rules left, and the warnings below tell the user.
    goal->set("rules", Value(numbered(r.kept)));
    trigger_section::mark_touched(*goal);
    const std::string side = trigger_section::goal_side(*goal);
    for (const Value& x : r.removed)
      report["goal_rules_removed"].push_back({{"goal_index", gi}, {"side", side}, {"predicate", predicate_json(x)}});
    if (ends_in_or(r.kept))
      report["warnings"].push_back("Goal " + std::to_string(gi) + " (" + side +
                                   ") now ends its rules with OR, which is not valid Lua; the next save_miz removes that "
                                   "OR, as the Mission Editor's save removes it (fixGoals), and lists it under repaired.");
    else if (r.kept.empty())
      report["warnings"].push_back("Goal " + std::to_string(gi) + " (" + side +
                                   ") has no rules left, so it can never score. Give it a rule with modify_goal or "
                                   "remove it with delete_goal if that is not meant.");
  }
  return report;
}

// ---- the save-time repair ----

Present::Present(const kestrix::Mission& m) {
  // Takes one snapshot of the ids, names and files that rules may refer to, so each test is a
  // lookup rather than a walk. It goes stale when the mission changes.
  for (const GroupAt& g : _groups(*m.mission)) {
    // The value stored for a group is its number of triggered actions, against which a task
    // reference is checked.
    if (auto id = kestrix::whole_number(g.group->find("groupId")))
      groups[*id] = static_cast<std::int64_t>(kestrix::_lua_list(g.group->find("tasks")).size());
    for (const TableRef& u : tables_of(g.group->find("units")))
      if (auto id = kestrix::whole_number(u->find("unitId"))) units.insert(*id);
  }
  for (const TableRef& z : trigger_section::zones(m))
    if (auto id = kestrix::whole_number(z->find("zoneId"))) zones.insert(*id);
  try {
    std::set<std::string> keys;
    // Collected in a local set first: if reading the archive throws, `resources` stays unset and
    // _valid skips the file test, rather than judging by half a list.
    for (const std::string& k : m.archive.resource_keys()) keys.insert(k);
    resources = std::move(keys);
  } catch (const std::exception&) {
  }
  if (TableRef d = table_at(m.mission.get(), "drawings"))
    for (const TableRef& layer : tables_of(d->find("layers")))
      for (const TableRef& o : tables_of(layer->find("objects")))
        if (const Value* n = o->find("name"); n && n->if_text()) drawings.insert(*n->if_text());
}

// Answers one named test for one field. For the id tests an absent or non-numeric value does not
// exist.
bool Present::exists(const std::string& test, const Value* v) const {
  auto id = kestrix::whole_number(v);
  if (test == "isGroupExists") return id && groups.count(*id);
  if (test == "isUnitExists") return id && units.count(*id);
  if (test == "isCargoExists") {
    // Comes before the id lookup, as a wildcard text is no unit id.
    if (v && v->if_text() && one_of(*v->if_text(), ANY_CARGO)) return true;
    return id && units.count(*id);
  }
  if (test == "isZoneExists" || test == "predicates.isZoneExists") return id && zones.count(*id);
  if (test == TASK_EXISTS) {
    if (!v || !v->table()) return false;
    const Table& t = *v->table();
    const Value* g = t.find(Key(1));
    const Value* n = t.find(Key(2));
    auto gid = kestrix::whole_number(g);
    if (!gid || !n || n->is_boolean()) return false;
    auto num = kestrix::whole_number(n);
    auto it = groups.find(*gid);
    // The action's number counts from 1: a group with three triggered actions accepts 1 to 3 and
    // refuses 0 and 4.
    return num && it != groups.end() && *num >= 1 && *num <= it->second;
  }
  if (test == "isTemplateExists") return true;  // the editor's template library is not read here
  if (test == "isDrawObjectExists") return v && v->if_text() && drawings.count(*v->if_text());
  // A test not known here counts as passed, so a rule is not removed for a check that cannot be
  // made.
  return true;
}

// Pairs the rule's fields with their tests. The field table comes first, as in _names_deleted, but
// here it gives just the fields marked as tested.
std::vector<Tested> _tested_fields(const Table& rule, const ed_triggers::PredicateDefinition* pred, bool action) {
  std::vector<Tested> out;
  if (const std::vector<ed_rule_fields::Field>* fields =
          ed_rule_fields::fields(kestrix::text_field(rule, "predicate").value_or(""), action)) {
    using Names = ed_rule_fields::Names;
    for (const ed_rule_fields::Field& f : *fields) {
      if (!f.tested || !f.names) continue;
      const char* test = "";
      switch (*f.names) {
        case Names::Group: test = GROUP_EXISTS; break;
        // A cargo field holds a unit or, in a later game's files, a side's wildcard, which that game's test takes.
        case Names::Unit: test = f.id == "cargo" ? "isCargoExists" : "isUnitExists"; break;
        case Names::Cargo: test = "isCargoExists"; break;
        case Names::Zone: test = "isZoneExists"; break;
        case Names::Task: test = TASK_EXISTS; break;
        case Names::Template: test = "isTemplateExists"; break;
        case Names::Drawing: test = "isDrawObjectExists"; break;
      }
      // An absent field is listed with a null value, so it fails an id test instead of being
      // skipped.
      out.push_back({test, rule.find(f.id)});
    }
    return out;
  }
  // For predicates the field table does not know. A definition field with a test but no id is
  // listed with a null value.
  if (pred)
    for (const ed_triggers::FieldDefinition& f : pred->fields)
      if (f.exists) out.push_back({*f.exists, f.id ? rule.find(*f.id) : nullptr});
  return out;
}

bool _valid(const Value& rule, const ed_triggers::PredicateDefinition* pred, bool action, const Present& present) {
  const Table* t = rule.table();
  // An entry that is no table cannot be judged, so it is left alone; a table whose predicate has
  // no definition is invalid.
  if (!t) return true;
  if (!pred) return false;
  for (const Tested& f : _tested_fields(*t, pred, action))
    if (!present.exists(f.test, f.value)) return false;
  const std::string p = kestrix::text_field(*t, "predicate").value_or("");
  // These name a file by resource key. The test is skipped when the archive's keys could not be
  // read.
  if (one_of(p, SOUND_PICTURE) && present.resources) {
    const Value* file = t->find("file");
    if (!file || !file->if_text() || !present.resources->count(*file->if_text())) return false;
  }
  return true;
}

// Goes by the predicate "or" itself and needs no definitions, unlike is_pseudo. An empty list does
// not end in OR.
bool ends_in_or(const std::vector<Value>& rules) {
  return !rules.empty() && rules.back().table() && rules.back().table()->find("predicate") &&
         predicate_of(rules.back()) == "or";
}

namespace {

Removal remove_invalid(const std::vector<Value>& rules, const ed_triggers::KindMap& table, bool action,
                       const Present& present) {
  Removal r;
  std::vector<Value> copy = rules;
  // Trailing ORs go before the invalid rules. With B invalid, [A, OR, B, OR] loses its last OR
  // (`ors` is 1) and then B, and keeps [A, OR]; the new trailing OR goes at the next repair.
  while (!copy.empty() && ends_in_or(copy)) {
    copy.pop_back();
    ++r.ors;
  }
  for (const Value& rule : copy) {
    const ed_triggers::PredicateDefinition* pred = rule.table() ? table.find(predicate_of(rule)) : nullptr;
    // An entry that is no table stays in the list.
    if (rule.table() && !_valid(rule, pred, action, present)) r.removed.push_back(rule);
    else r.kept.push_back(rule);
  }
  return r;
}

// A repair that would compile a list again while a rule it keeps cannot be compiled is not made: the list stays as
// the file holds it, with the file's compiled Lua (`compiled`), or with none where the file has none, and the notes
// say why. A list the file holds no compiled Lua for, and that holds such a rule, is said to be written with none.
void hold_back_uncompilable(const std::string& head, const std::vector<Value>& rules, Removal& r,
                            const ed_triggers::KindMap& table, const char* noun, bool compiled,
                            std::vector<std::string>* notes) {
  const std::string written = compiled ? std::string("as the file compiled them")
                                       : std::string("with no compiled Lua, as the file holds them");
  const std::optional<std::string> why = _kept_uncompilable(rules, r, table, noun);
  // The repair may go ahead as planned, or there is nothing to repair. What is left is to tell the
  // user about a list that has no compiled Lua and cannot be given any.
  if (!why) {
    if (compiled || !notes) return;
    const std::vector<ed_triggers::Unwritable> bare = ed_triggers::unwritable(rules, table);
    if (!bare.empty())
      notes->push_back(head + " is written with no compiled Lua for its " + noun + "s, as the file holds it: " +
                       ed_triggers::cannot_compile(bare.front(), noun) + ", and the file has no compiled Lua for "
                       "them, so DCS runs none of them. " + ed_triggers::SINGLE_VALUE_HINT + ".");
    return;
  }
  // Names what would have gone, so the user sees which repair was held back.
  std::vector<std::string> held;
  for (const Value& x : r.removed) held.push_back(predicate_of(x));
  if (r.ors > 0) held.push_back("trailing OR");
  if (notes)
    notes->push_back(head + " keeps its " + pyfmt::and_list(held) + " " + noun + (held.size() == 1 ? "" : "s") +
                     ", which the Mission Editor's save removes, and its " + noun + "s " + written + ": " + *why +
                     ". " + ed_triggers::SINGLE_VALUE_HINT + ", and the next save_miz repairs it.");
  // Resets the removal to the full list, trailing ORs included, with nothing removed. The caller
  // then makes no record and writes nothing for it.
  r = Removal{rules, {}, 0};
}

// Whether the save writes the entry's conditions (or its actions) from the file's compiled Lua, or compiles them,
// rather than with none, as a file that has none holds them.
bool has_file_text(const Table& entry, bool actions) { return !trigger_section::file_without_text(entry, actions); }

// Two reasons make a rule invalid, and a predicate without a definition is the first to be told.
std::string why_invalid(const Value& rule, const ed_triggers::KindMap& table) {
  return rule.table() && !table.contains(predicate_of(rule)) ? UNDEFINED : "names something not in the mission";
}

}  // namespace

// Finds the repairs and, with `apply`, makes them; without it the same records come back and the
// mission is untouched, which removals_by relies on. `notes` may be null. Without definitions
// nothing is judged and the result is empty.
Fix _fix(kestrix::Mission& m, std::vector<std::string>* notes, bool apply, const ed_triggers::TriggerDefinitions* defs) {
  Fix fix;
  const std::vector<TableRef> triggers = trigger_section::triggers(m);
  const auto goals = trigger_section::goals_by_side_index(m);
  if ((triggers.empty() && goals.empty()) || !defs) return fix;
  // Taken once before any change, so each rule is judged against the same mission.
  fix.present.emplace(m);
  const Present& present = *fix.present;
  // Keeps `entries` and `details` the same length, so an index into one fits the other. The detail
  // is the removed rule, or none for a record about a trigger or an OR.
  auto add = [&](json entry, std::optional<Value> detail) {
    fix.entries.push_back(std::move(entry));
    fix.details.push_back(std::move(detail));
  };
  std::vector<TableRef> survivors;
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    Table& entry = *triggers[i];
    const auto idx = static_cast<std::int64_t>(i);
    const std::string comment = kestrix::text_field(entry, "comment").value_or("");
    const std::string head = trig_head(idx, comment);
    const std::vector<Value> conditions = ordered_rules(entry, "rules"), actions = ordered_rules(entry, "actions");
    Removal c = remove_invalid(conditions, defs->conditions, false, present);
    Removal a = remove_invalid(actions, defs->actions, true, present);
    // Must come before the records below: a repair held back here has its removal reset and must
    // not be reported as made.
    hold_back_uncompilable(head, conditions, c, defs->conditions, "condition", has_file_text(entry, false), notes);
    hold_back_uncompilable(head, actions, a, defs->actions, "action", has_file_text(entry, true), notes);
    if (c.ors > 0)
      add({{"what", "trigger_trailing_or_removed"}, {"trigger_index", idx}, {"comment", comment},
           {"message", head + " ended its conditions with OR, which is not valid Lua; the OR was removed, as the "
                              "Mission Editor removes it."}},
          std::nullopt);
    for (const Value& r : c.removed)
      add({{"what", "trigger_condition_removed"}, {"trigger_index", idx}, {"comment", comment},
           {"predicate", predicate_json(r)},
           {"message", head + ": its " + predicate_of(r) + " condition " + why_invalid(r, defs->conditions) +
                           ", and was removed, as the Mission Editor removes it."}},
          r);
    for (const Value& r : a.removed)
      add({{"what", "trigger_action_removed"}, {"trigger_index", idx}, {"comment", comment},
           {"predicate", predicate_json(r)},
           {"message", head + ": its " + predicate_of(r) + " action " + why_invalid(r, defs->actions) +
                           ", and was removed, as the Mission Editor removes it."}},
          r);
    // A dropped OR changes the list as much as a dropped rule, so it too calls for a new compile.
    const bool conditions_changed = !c.removed.empty() || c.ors > 0;
    if (apply && conditions_changed) {
      entry.set("rules", Value(numbered(c.kept)));
      trigger_section::mark_conditions_touched(entry);
    }
    if (apply && !a.removed.empty()) {
      entry.set("actions", Value(numbered(a.kept)));
      trigger_section::mark_actions_touched(entry);
    }
    // Asked for untouched triggers as well, unlike in clean_triggers: the save also removes a
    // trigger that had no actions to begin with.
    if (!keep_trigger(c.kept, a.kept, defs->conditions)) {
      // keep_trigger fails for just these two reasons, and the lack of actions is named first if
      // both hold.
      const std::string why = a.kept.empty() ? "no actions" : "only OR conditions";
      add({{"what", "trigger_removed"}, {"trigger_index", idx}, {"comment", comment},
           {"message", head + " had " + why + " and was removed, as the Mission Editor removes it. Later triggers' "
                                              "indexes moved down."}},
          std::nullopt);
      // One item for each "trigger_removed" record, in the same order. The second value says
      // whether the repairs above took something from this trigger.
      fix.removed_why.push_back({why, conditions_changed || !a.removed.empty()});
      continue;
    }
    survivors.push_back(triggers[i]);
    if (notes && conditions_changed) {
      if (c.kept.empty()) notes->push_back(_no_conditions_left(idx, comment));
      else if (ends_in_or(c.kept))
        notes->push_back(head + " ends its conditions with OR after this save, which is not valid Lua: the removals "
                                "left it, as the Mission Editor's save leaves it, and it is in the file. The next "
                                "save_miz removes that OR.");
    }
  }
  // Stored after the loop, so the indexes in the records are those from before the repair.
  if (apply && survivors.size() != triggers.size()) store_triggers(m, survivors);
  for (const auto& [goal, gi] : goals) {
    const std::vector<Value> rules = ordered_rules(*goal, "rules");
    Removal r = remove_invalid(rules, defs->conditions, false, present);
    hold_back_uncompilable("Goal " + std::to_string(gi) + " (" + trigger_section::goal_side(*goal) + ")", rules, r,
                           defs->conditions, "rule", has_file_text(*goal, false), notes);
    if (r.removed.empty() && r.ors == 0) continue;
    // The goal is kept even if this empties its rules.
    if (apply) {
      goal->set("rules", Value(numbered(r.kept)));
      trigger_section::mark_touched(*goal);
    }
    const std::string side = trigger_section::goal_side(*goal);
    const std::string head = "Goal " + std::to_string(gi) + " (" + side + ")";
    if (r.ors > 0)
      add({{"what", "goal_trailing_or_removed"}, {"goal_index", gi}, {"side", side},
           {"message", head + " ended its rules with OR, which is not valid Lua; the OR was removed, as the Mission "
                              "Editor removes it."}},
          std::nullopt);
    for (const Value& x : r.removed)
      add({{"what", "goal_rule_removed"}, {"goal_index", gi}, {"side", side}, {"predicate", predicate_json(x)},
           {"message", head + ": its " + predicate_of(x) + " rule " + why_invalid(x, defs->conditions) +
                           ", and was removed, as the Mission Editor removes it."}},
          x);
    if (notes && !r.removed.empty() && ends_in_or(r.kept))
      notes->push_back(head + " ends its rules with OR after this save, which is not valid Lua: the removals left it, "
                              "as the Mission Editor's save leaves it, and it is in the file. The next save_miz "
                              "removes that OR.");
  }
  return fix;
}

namespace {

// Turns the lack of definitions into null, which _fix takes as nothing to do. Other exceptions
// pass through.
ed_triggers::DefinitionsRef readable_definitions() {
  try {
    return ed_triggers::definitions();
  } catch (const ed_triggers::DefinitionsUnavailable&) {
    return nullptr;
  }
}

std::string missing_phrase(const Value& rule, const ed_triggers::PredicateDefinition* pred, bool action,
                           const Present& present) {
  if (!pred) return UNDEFINED;
  // Repeats the tests of _valid in the same order and words the first that fails. Call it for a
  // rule _valid has refused: if no field fails, the fault is taken to be the missing file.
  for (const Tested& f : _tested_fields(*rule.table(), pred, action)) {
    if (present.exists(f.test, f.value)) continue;
    const std::string& test = f.test;
    if (test == "isZoneExists" || test == "predicates.isZoneExists") return "names a trigger zone that is not in the mission";
    if (test == TASK_EXISTS) {
      auto g = task_group(f.value);
      // Tells apart a group that is there but lacks the action and a group that is gone.
      return g && present.groups.count(*g) ? "names a triggered action its group does not have"
                                           : "names a group or unit that is not in the mission";
    }
    if (test == "isTemplateExists") return "names a template the Mission Editor does not have";
    if (test == "isDrawObjectExists") return "names a drawing that is not in the mission";
    return "names a group or unit that is not in the mission";
  }
  return "names a file that is not in the mission";
}

}  // namespace

std::function<void()> repair_undone(kestrix::Mission& m) {
  // The repair replaces a trigger's or a goal's lists of rules and marks the entry touched (its own table), and
  // stores the surviving triggers anew (the list's table); the rules themselves it never changes.
  std::vector<std::pair<TableRef, Table>> before;
  // The list table is saved beside its entries, since store_triggers may drop or renumber them.
  if (Value* list = m.mission->find("trigrules"))
    if (const TableRef* t = list->if_table()) before.emplace_back(*t, **t);
  for (const TableRef& entry : trigger_section::triggers(m)) before.emplace_back(entry, *entry);
  for (const TableRef& goal : trigger_section::goals(m)) before.emplace_back(goal, *goal);
  return [before = std::move(before)] {
    // The old contents go back into the same table objects, so handles held elsewhere stay good.
    // The function must be called on the mission it was made from.
    for (const auto& [table, was] : before) *table = was;
  };
}

json fix_triggers(kestrix::Mission& m, std::vector<std::string>* notes) {
  const std::vector<TableRef> triggers = trigger_section::triggers(m);
  // Asked before the definitions are read, so a mission without triggers and goals does not need
  // them.
  if (triggers.empty() && trigger_section::goals(m).empty()) return json::array();
  ed_triggers::DefinitionsRef defs = readable_definitions();
  return _fix(m, notes, true, defs.get()).entries;
}

namespace {

std::vector<SaveRemoval> removals_by(const kestrix::Mission& m, const ed_triggers::TriggerDefinitions* defs) {
  std::vector<SaveRemoval> out;
  if (trigger_section::triggers(m).empty() && trigger_section::goals(m).empty()) return out;
  // The pass does not write with apply false.
  Fix fix = _fix(const_cast<kestrix::Mission&>(m), nullptr, false, defs);
  // Counts the "trigger_removed" records met so far, to find each one's reason in `removed_why`.
  std::size_t removed_trigger = 0;
  for (std::size_t i = 0; i < fix.entries.size(); ++i) {
    const json& e = fix.entries[i];
    const std::string what = e["what"];
    // A record without a predicate name shows "None", which is also what the definitions are then
    // searched for.
    const std::string pred = e.contains("predicate") && e["predicate"].is_string() ? e["predicate"].get<std::string>() : "None";
    // Reads the rule stored beside the record, so it may be called just for records that carry
    // one: the condition, action and goal rule removals below.
    auto phrase = [&](const ed_triggers::KindMap& table, bool action) {
      return missing_phrase(*fix.details[i], table.find(pred), action, *fix.present);
    };
    if (what == "trigger_condition_removed" || what == "trigger_action_removed") {
      const bool cond = what == "trigger_condition_removed";
      // The rule's own table goes with the sentence, so a caller can tell which rule is meant;
      // records about a whole trigger or an OR carry null.
      out.push_back({trig_head(e["trigger_index"], e["comment"]) + ": its " + pred + (cond ? " condition " : " action ") +
                    phrase(cond ? defs->conditions : defs->actions, !cond) + ". " + SAVE_REMOVES_IT,
                     fix.details[i]->table()});
    } else if (what == "goal_rule_removed") {
      out.push_back({"Goal " + std::to_string(e["goal_index"].get<std::int64_t>()) + " (" + e["side"].get<std::string>() +
                         "): its " + pred + " rule " + phrase(defs->conditions, false) + ". " + SAVE_REMOVES_IT,
                     fix.details[i]->table()});
    } else if (what == "goal_trailing_or_removed") {
      out.push_back({"Goal " + std::to_string(e["goal_index"].get<std::int64_t>()) + " (" + e["side"].get<std::string>() +
                         ") ends its rules with OR, which is not valid Lua; the next save_miz removes that OR, as the "
                         "Mission Editor's save removes it.",
                     nullptr});
    } else if (what == "trigger_removed") {
      // The wording depends on whether this repair caused the lack: "is left with no actions by
      // those removals", or "has no actions" when it was so before.
      const auto& [why, after] = fix.removed_why[removed_trigger++];
      out.push_back({trig_head(e["trigger_index"], e["comment"]) + " " +
                         (after ? "is left with " + why + " by those removals" : "has " + why) +
                         ", so the Mission Editor removes the trigger when it saves the file.",
                     nullptr});
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> save_removal_warnings(const kestrix::Mission& m, const ed_triggers::TriggerDefinitions* defs) {
  // Declared outside the test so that definitions loaded here live until the loop below is done;
  // `defs` is a bare pointer into them.
  ed_triggers::DefinitionsRef held;
  if (!defs) {
    held = readable_definitions();
    defs = held.get();
  }
  std::vector<std::string> out;
  for (SaveRemoval& r : removals_by(m, defs)) out.push_back(std::move(r.sentence));
  return out;
}

std::optional<std::vector<SaveRemoval>> save_removals(const kestrix::Mission& m) {
  // An empty list means that the save removes nothing; none means that it cannot be told, because
  // the definitions could not be read. This test comes first, so a mission without triggers and
  // goals gets the former even then.
  if (trigger_section::triggers(m).empty() && trigger_section::goals(m).empty()) return std::vector<SaveRemoval>{};
  ed_triggers::DefinitionsRef defs = readable_definitions();
  if (!defs) return std::nullopt;
  return removals_by(m, defs.get());
}

void install() {
  // The initialiser of a function's static runs once, so further calls of install add no second
  // step.
  static bool done = [] {
    model_rules::SavePipeline& save = model_rules::save_pipeline();
    auto step = [](model_rules::SaveContext& ctx) { scrub_saved(ctx.mission, ctx.table); };
    // The links are scrubbed ahead of the trigger section's step when that step is already in the
    // pipeline; otherwise the scrub goes at the end. The outcome thus depends on which is
    // installed first.
    if (save.contains(model_rules::TRIGGER_SECTION_STEP))
      save.add_before(model_rules::TRIGGER_SECTION_STEP, "removed_unit_links", step);
    else
      save.add("removed_unit_links", step);
    set_save_repair([](Session& session) -> std::function<void()> {
      // Taken before the repair, while the tables still have their old contents.
      std::function<void()> undo = repair_undone(*session.mission);
      std::vector<std::string> notes;
      json entries;
      try {
        entries = fix_triggers(*session.mission, &notes);
      } catch (...) {
        // A repair that fails midway may have changed some triggers, so they are put back before
        // the error goes on.
        undo();
        throw;
      }
      // Recorded once the repair has succeeded, so a failed one leaves no entries or warnings in
      // the session.
      for (json& e : entries) session.repaired_on_save.push_back(std::move(e));
      for (std::string& n : notes) session.warnings_on_save.push_back(std::move(n));
      return undo;
    });
    return true;
  }();
  (void)done;
}

}  // namespace wendral::group_removal
