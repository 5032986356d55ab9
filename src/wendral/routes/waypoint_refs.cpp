// Waypoint numbers stored in tasks: the editor's corrections after an insert or a removal, the stale
// references it leaves, and a group's removal from other groups' tasks.
#include "wendral/routes/waypoint_refs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/routes/route_eta.h"
#include "wendral/text/pyfmt.h"

namespace wendral::waypoint_refs {
namespace {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// Null both when the key is absent and when it holds something other than a table. The pointer
// allows writing although `t` is const: renumber edits the group's tasks through it.
Table* table_at(const Table& t, const char* key) {
  const Value* v = t.find(key);
  return v ? v->table() : nullptr;
}

// A stored nil counts as absent, while false or 0 counts as present.
bool present(const Table& t, const char* key) {
  const Value* v = t.find(key);
  return v && !v->is_nil();
}

// A stored waypoint number as a whole number (a fraction cut toward zero); none for a value that is none.
std::optional<std::int64_t> whole(const Value* v) {
  // A real 3.9 gives 3 and 4.0 gives 4. Text isn't converted, even if it holds digits.
  if (!v) return std::nullopt;
  if (auto i = v->if_integer()) return *i;
  // The finite test must come before the cast, because converting an infinity or NaN to an integer
  // is undefined.
  if (auto r = v->if_real(); r && std::isfinite(*r)) return static_cast<std::int64_t>(std::trunc(*r));
  return std::nullopt;
}

// A missing value becomes a JSON null, which keeps its place in the from / to pairs that renumber
// reports.
json stored_json(const Value* v) { return v ? kestrix::as_json(*v) : json(nullptr); }

// Two stored numbers (or other values) equal as Python compares them: 4 equals 4.0.
bool same_value(const Value& a, const Value& b) {
  auto x = kestrix::as_number(&a), y = kestrix::as_number(&b);
  if (x && y) return *x == *y;
  return a == b;
}

// The values of a table in its key order (integer keys ascending, then the others as stored).
std::vector<Value> sorted_values(const Table& t) {
  // Sorts pointers to the entries, so the table itself keeps its order. The values are then copied
  // out, which lets a caller clear the table and refill it from them.
  std::vector<const kestrix::Entry*> entries;
  for (const kestrix::Entry& e : t) entries.push_back(&e);
  std::stable_sort(entries.begin(), entries.end(), [](const kestrix::Entry* a, const kestrix::Entry* b) {
    // Integer keys go ahead of the others, whatever their value; the rest are compared by their
    // text form. Keys 2, "a", 1 give the values of 1, 2, "a".
    if (a->key.is_integer() != b->key.is_integer()) return a->key.is_integer();
    if (a->key.is_integer()) return *a->key.if_integer() < *b->key.if_integer();
    return a->key.text_form() < b->key.text_form();
  });
  std::vector<Value> out;
  for (const auto* e : entries) out.push_back(e->value);
  return out;
}

// The values must be held outside the table, since it is emptied first. Refilling closes any gap
// that a dropped entry left.
void fill_list(Table& t, const std::vector<Value>& values) {
  t.clear();
  for (const Value& v : values) t.push_back(v);
}

}  // namespace

// Follows task, params, tasks and returns an empty list when a level is missing. The refs share
// the tables in the group, so a change made through them is a change to the mission. Entries that
// are no tables are left out.
std::vector<TableRef> waypoint_tasks(const Table& wp) {
  std::vector<TableRef> out;
  Table* task = table_at(wp, "task");
  Table* params = task ? table_at(*task, "params") : nullptr;
  if (!params) return out;
  for (const Value& v : kestrix::_lua_list(params->find("tasks")))
    if (auto t = v.if_table()) out.push_back(*t);
  return out;
}

// These come from the group's own `tasks` field, not from a waypoint; again they are shared, not
// copied.
std::vector<TableRef> triggered_actions(const Table& group) {
  std::vector<TableRef> out;
  for (const Value& v : kestrix::_lua_list(group.find("tasks")))
    if (auto t = v.if_table()) out.push_back(*t);
  return out;
}

// The four plain fields count as soon as they hold something other than nil, whereas a condition
// must also not be empty or false. renumber asks this after erasing lastWaypoint: a stop condition
// that held nothing else is then no longer defined.
bool _stop_defined(const Table& stop) {
  for (const char* k : {"time", "userFlag", "duration", "lastWaypoint"})
    if (present(stop, k)) return true;
  return stop.find("condition") && !kestrix::empty_or_false(stop.find("condition"));
}

bool _start_defined(const Table& cond) {
  for (const char* k : {"time", "userFlag", "probability"})
    if (present(cond, k)) return true;
  return cond.find("condition") && !kestrix::empty_or_false(cond.find("condition"));
}

// Takes the carried task out of its wrapper as a new table. A wrapper without a task gives an
// empty one, and `params` is added when missing so that the result has one either way.
TableRef _unwrapped(const Table& ct) {
  const Table* params = table_at(ct, "params");
  const Table* carried = params ? table_at(*params, "task") : nullptr;
  TableRef copy = carried ? std::make_shared<Table>(*carried) : Table::make();
  if (!copy->contains("params")) copy->set("params", Value(Table::make()));
  // These three belong to the wrapper's place in the task list, so its values replace those of the
  // carried task.
  for (const char* k : {"auto", "enabled", "number"})
    if (const Value* v = ct.find(k)) copy->set(k, *v);
  return copy;
}

// Searches the value at every depth, since a SwitchWaypoint may sit inside other tasks. Both
// numbers of each one are collected in stored order, and duplicates are kept: a switch from 2 to 5
// adds 2 and 5.
std::vector<std::int64_t> _switch_numbers(const Value& value) {
  std::vector<std::int64_t> out;
  std::function<void(const Value&)> walk = [&](const Value& v) {
    const Table* t = v.table();
    if (!t) return;
    if (kestrix::text_field(*t, "id") == "SwitchWaypoint")
      if (const Table* p = table_at(*t, "params"))
        for (const kestrix::Entry& e : *p)
          if (e.key.if_text() && (*e.key.if_text() == "fromWaypointIndex" || *e.key.if_text() == "goToWaypointIndex"))
            if (auto n = whole(&e.value)) out.push_back(*n);
    // Goes on into the children even after a match.
    for (const kestrix::Entry& e : *t) walk(e.value);
  };
  walk(value);
  return out;
}

// Call this once the waypoint has been added or removed: `count` is the length of the edited
// route. `at` counts from 1, like the numbers stored in tasks, while the reported waypoint_index
// counts from 0. Returns one record per change, with the old and new value.
json renumber(Table& group, std::int64_t at, bool removed) {
  json changes = json::array();
  std::vector<TableRef> points = route_points::of(group);
  const auto count = static_cast<std::int64_t>(points.size());
  for (std::size_t wi = 0; wi < points.size(); ++wi) {
    std::vector<TableRef> kept;
    for (TableRef t : waypoint_tasks(*points[wi])) {
      const std::string id = kestrix::text_field(*t, "id").value_or("");
      Table* params = table_at(*t, "params");
      if (params) {
        Table* stop = table_at(*params, "stopCondition");
        std::optional<std::int64_t> n = stop ? whole(stop->find("lastWaypoint")) : std::nullopt;
        if (n) {
          // The stop waypoint after the edit; dropped when the removed waypoint was the last one and the stop.
          const bool dropped = removed && at == *n && at > count;
          std::int64_t now = *n;
          // Inserting at 3 moves a stop at 3 to 4 and leaves a stop at 2 alone.
          if (!removed && at <= *n) now = *n + 1;
          // Removing 3 moves a stop at 4 to 3. A stop at 3 keeps its number and so means the
          // waypoint that followed, unless none did, which is the dropped case.
          if (removed && at < *n) now = *n - 1;
          if (dropped || now != *n) {
            changes.push_back({{"waypoint_index", wi}, {"task", id}, {"field", "stop at waypoint"}, {"was", *n},
                               {"now", dropped ? json(nullptr) : json(now)}});
            if (!dropped)
              stop->set("lastWaypoint", Value(now));
            else
              stop->erase("lastWaypoint");
          }
          // Losing its stop may leave the wrapper without a purpose. Start and stop conditions
          // with nothing defined are erased first, and when neither remains the carried task takes
          // the wrapper's place in the list.
          if (dropped && id == "ControlledTask") {
            if (Table* cond = table_at(*params, "condition"); cond && !_start_defined(*cond))
              params->erase("condition");
            if (!_stop_defined(*stop)) params->erase("stopCondition");
            if (!params->contains("condition") && !params->contains("stopCondition")) t = _unwrapped(*t);
          }
        }
        // `params` still points into the wrapper even when `t` was just replaced. That is valid
        // because the group's list holds the old task until it is refilled below.
        Table* action = table_at(*params, "action");
        if (action && kestrix::text_field(*action, "id") == "SwitchWaypoint") {
          if (!action->contains("params")) action->set("params", Value(Table::make()));
          if (Table* ap = table_at(*action, "params")) {
            auto pair = [&] {
              return json::array({stored_json(ap->find("fromWaypointIndex")),
                                  stored_json(ap->find("goToWaypointIndex"))});
            };
            const json before = pair();
            // Unlike the stop above, a number equal to `at` also moves on a removal: with 3
            // removed, from 3 / to 4 becomes 2 / 3. With 3 inserted it becomes 4 / 5. Numbers
            // below `at` and values that are no numbers stay as stored.
            for (const char* k : {"fromWaypointIndex", "goToWaypointIndex"})
              if (auto m = whole(ap->find(k)); m && *m >= at) ap->set(k, Value(removed ? *m - 1 : *m + 1));
            const json after = pair();
            if (after != before)
              changes.push_back({{"waypoint_index", wi}, {"task", "SwitchWaypoint"}, {"field", "from / to"},
                                 {"was", before}, {"now", after}});
            const Value* from = ap->find("fromWaypointIndex");
            const Value* to = ap->find("goToWaypointIndex");
            // A switch from a waypoint to itself is dropped. Removing 3 turns from 2 / to 3 into 2
            // / 2, for example. The nil test keeps a switch without numbers from counting as such
            // a pair.
            if (from && !from->is_nil() && to && same_value(*from, *to)) {
              changes.push_back({{"waypoint_index", wi}, {"task", "SwitchWaypoint"}, {"field", "removed"},
                                 {"was", before}, {"now", nullptr}});
              // Skips the push into `kept`, which is what removes the task from the waypoint.
              continue;
            }
          }
        }
      }
      kept.push_back(t);
    }
    Table* task = table_at(*points[wi], "task");
    Table* tp = task ? table_at(*task, "params") : nullptr;
    Table* list = tp ? table_at(*tp, "tasks") : nullptr;
    // A waypoint without a task list has nothing to write back.
    if (!list) continue;
    std::vector<Value> values;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      // Numbers run from 1 without gaps after a removal. This is done for each list, including
      // those where no reference changed.
      kept[k]->set("number", Value(static_cast<std::int64_t>(k + 1)));
      values.emplace_back(kept[k]);
    }
    // Clearing the list doesn't destroy the tasks, since `kept` and `values` still hold them.
    fill_list(*list, values);
  }
  return changes;
}

namespace {

std::string joined(const std::vector<std::int64_t>& numbers) {
  std::string s;
  for (std::size_t i = 0; i < numbers.size(); ++i) s += (i ? ", " : "") + std::to_string(numbers[i]);
  return s;
}

// Numbers below `at` still name the same waypoint after the edit, so they need no warning.
std::vector<std::int64_t> from(const std::vector<std::int64_t>& numbers, std::int64_t at) {
  std::vector<std::int64_t> out;
  for (auto n : numbers)
    if (n >= at) out.push_back(n);
  return out;
}

// The groups of the given categories, over every side and country in order.
void each_group(const Table& mission_table, std::initializer_list<std::string_view> categories,
                const std::function<void(Table&)>& visit) {
  // A level that is missing or is no table is skipped, so an incomplete mission table yields fewer
  // groups instead of an error.
  const Value* sides = mission_table.find("coalition");
  if (!sides || !sides->is_table()) return;
  for (const kestrix::Entry& side : *sides->table()) {
    const Table* s = side.value.table();
    const Table* countries = s ? table_at(*s, "country") : nullptr;
    if (!countries) continue;
    for (const kestrix::Entry& c : *countries) {
      const Table* country = c.value.table();
      if (!country) continue;
      for (std::string_view cat : categories) {
        // table_at needs a null-terminated key, which a string_view doesn't promise, hence the
        // temporary string.
        const Table* holder = table_at(*country, std::string(cat).c_str());
        const Table* groups = holder ? table_at(*holder, "group") : nullptr;
        if (!groups) continue;
        // `visit` runs while this list is being walked, so it may change a group but must not add
        // groups to the list or take them out.
        for (const kestrix::Entry& g : *groups)
          if (Table* group = g.value.table()) visit(*group);
      }
    }
  }
}

// A stored number written out as stored: an integer's digits, a real in Python's form.
std::string as_stored(const Value& v) {
  // A stored 3 prints as 3 and a stored 3.0 as 3.0.
  if (auto i = v.if_integer()) return std::to_string(*i);
  if (auto r = v.if_real()) return pyfmt::repr(*r);
  if (auto t = v.if_text()) return *t;
  return "?";
}

}  // namespace

// Reports what renumber leaves alone and changes nothing itself. Three places are read: tasks
// carried by a conditional task, the group's triggered actions, and tasks of other aircraft groups
// that follow this one. `at` counts from 1 here too.
std::vector<std::string> stale_references(const Table& mission_table, const Table& group, std::int64_t at) {
  std::vector<std::string> out;
  std::vector<TableRef> points = route_points::of(group);
  for (std::size_t wi = 0; wi < points.size(); ++wi)
    for (const TableRef& t : waypoint_tasks(*points[wi])) {
      // A SwitchWaypoint directly in a task's action is renumbered by renumber; one carried inside
      // a ControlledTask isn't, so just that wrapper is looked into.
      if (kestrix::text_field(*t, "id") != "ControlledTask") continue;
      const Table* params = table_at(*t, "params");
      const Value* carried = params ? params->find("task") : nullptr;
      auto kept = from(carried ? _switch_numbers(*carried) : std::vector<std::int64_t>{}, at);
      if (!kept.empty())
        out.push_back("a SwitchWaypoint inside a conditional task on waypoint " + std::to_string(wi) +
                      " names waypoint " + joined(kept) +
                      " (1-based), which is now a different waypoint. The Mission Editor does not renumber it "
                      "either; check it with get_route.");
    }
  for (const TableRef& t : triggered_actions(group)) {
    auto kept = from(_switch_numbers(Value(t)), at);
    if (!kept.empty())
      out.push_back("a SwitchWaypoint in the group's triggered actions names waypoint " + joined(kept) +
                    " (1-based), which is now a different waypoint. The Mission Editor does not renumber it either.");
  }
  const auto own_id = kestrix::as_number(group.find("groupId"));
  each_group(mission_table, {"plane", "helicopter"}, [&](Table& other) {
    // The group is recognised by address, so `group` must be the table inside `mission_table` and
    // not a copy of it.
    if (&other == &group) return;
    std::vector<TableRef> route = route_points::of(other);
    for (std::size_t wi = 0; wi < route.size(); ++wi)
      for (const TableRef& t : waypoint_tasks(*route[wi])) {
        const Table* inner = table_at(*t, "params");
        std::string tid = kestrix::text_field(*t, "id").value_or("");
        // For a conditional task the carried task is the one that counts: its id and its params
        // replace the wrapper's.
        if (tid == "ControlledTask") {
          const Table* carried = inner ? table_at(*inner, "task") : nullptr;
          tid = carried ? kestrix::text_field(*carried, "id").value_or("") : "";
          inner = carried ? table_at(*carried, "params") : nullptr;
        }
        // Without a groupId of its own the group can't be matched, and no follower is reported.
        if (!inner || !own_id) continue;
        auto gid = kestrix::as_number(inner->find("groupId"));
        const Value* last = inner->find("lastWptIndex");
        auto n = whole(last);
        // With `at` 3, a follower whose last waypoint is 4 is reported and one whose last waypoint
        // is 2 is not.
        if (!gid || *gid != *own_id || !n || *n < at) continue;
        out.push_back(pyfmt::repr(kestrix::shown_name(other).value_or("")) + "'s " + tid + " task on its waypoint " +
                      std::to_string(wi) + " follows this group to its waypoint " + as_stored(*last) +
                      " (1-based), which is now a different waypoint. The Mission Editor does not renumber it "
                      "either.");
      }
  });
  return out;
}

// Edits the mission table in place and returns a record for each reference taken out. `group` must
// still hold its groupId and units, as both are read to find the references.
json remove_group_from_tasks(Table& mission_table, const Table& group) {
  json records = json::array();
  const std::optional<double> gid = kestrix::as_number(group.find("groupId"));
  std::set<double> unit_ids;
  for (const Value& u : kestrix::_lua_list(group.find("units")))
    if (const Table* t = u.table())
      if (auto id = kestrix::as_number(t->find("unitId"))) unit_ids.insert(*id);
  // False for every value when the group has no groupId, so nothing is matched by accident.
  auto is_group = [&](const Value& v) {
    auto n = kestrix::as_number(&v);
    return gid && n && *n == *gid;
  };
  // The group itself is visited as well if it is still in the table, which the trailer rule below
  // depends on.
  each_group(mission_table, {"plane", "helicopter", "vehicle", "ship"}, [&](Table& other) {
    const std::string name = kestrix::shown_name(other).value_or("");
    auto treat = [&](const std::vector<TableRef>& tasks, const std::string& where) {
      for (const TableRef& t : tasks) {
        Table* params = table_at(*t, "params");
        if (!params) continue;
        const std::string id = kestrix::text_field(*t, "id").value_or("");
        auto record = [&](const char* field) {
          records.push_back({{"group", name}, {"where", where}, {"task", id}, {"field", field}});
        };
        if (id == "Embarking" || id == "Disembarking" || id == "ParatroopersDrop") {
          const char* key = id == "ParatroopersDrop" ? "groupsOnBoard" : "groupsForEmbarking";
          if (Table* list = table_at(*params, key)) {
            // Works on a copy in key order, takes out the first match and writes the list back.
            // The rewrite happens without a match too, so gaps in the keys are closed either way.
            std::vector<Value> values = sorted_values(*list);
            auto hit = std::find_if(values.begin(), values.end(), is_group);
            const bool found = hit != values.end();
            if (found) values.erase(hit);
            fill_list(*list, values);
            if (found) record(key);
          }
          if (id != "ParatroopersDrop")
            if (Table* dist = table_at(*params, "distribution"))
              for (const kestrix::Entry& e : *dist)
                if (Table* carried = e.value.table()) {
                  // Keys are collected first and erased afterwards, because erasing from the table
                  // being walked would disturb the loop. The other entries keep their keys here,
                  // unlike in the list above.
                  std::vector<kestrix::Key> gone;
                  for (const kestrix::Entry& c : *carried)
                    if (is_group(c.value)) gone.push_back(c.key);
                  for (const auto& k : gone) {
                    carried->erase(k);
                    record("distribution");
                  }
                }
        } else if (id == "AttachTrailer") {
          const Value* trailer = params->find("unitIdTrailer");
          auto n = kestrix::as_number(trailer);
          // Trailers are named by unit, so the ids gathered at the start are compared, not the
          // group's. In the group's own tasks any trailer that is set is cleared, whichever unit
          // it names.
          if (trailer && !kestrix::empty_or_false(trailer) && (&other == &group || (n && unit_ids.count(*n)))) {
            params->erase("unitIdTrailer");
            record("unitIdTrailer");
          }
        } else if (id == "RecoveryTanker") {
          const Value* g = params->find("groupId");
          if (g && is_group(*g)) {
            params->erase("groupId");
            record("groupId");
          }
        }
      }
    };
    std::vector<TableRef> route = route_points::of(other);
    // Waypoints are numbered from 0 in the records, in line with the index used by renumber's
    // reports.
    for (std::size_t wi = 0; wi < route.size(); ++wi) treat(waypoint_tasks(*route[wi]), "waypoint " + std::to_string(wi));
    treat(triggered_actions(other), "triggered actions");
  });
  return records;
}

}  // namespace wendral::waypoint_refs
