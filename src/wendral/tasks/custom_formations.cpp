// The editor's save rebuilds customFormations from scratch: only what the mission still uses is written.
#include "wendral/tasks/custom_formations.h"

#include <algorithm>

#include "wendral/mission/open/model_rules.h"
#include "wendral/tasks/controlled_task.h"

namespace wendral::custom_formations {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Rebuilds customFormations at save time from the templates a mission table really uses. install
// hooks write into the save pipeline; write passes the table and the opened file's own
// customFormations to formations, which gets the names from used and looks up each one's
// positions, first in the library and then in the file. The library is reached through a callback
// kept in a function-local static, so that it exists whenever set_library_source or library first
// runs.
std::function<const Library&()>& library_source() {
  static std::function<const Library&()> source;
  return source;
}

// A value that is no table gives null, so lookups can be chained through malformed data without a
// type test at each level.
const Value* get(const Value& v, const char* key) {
  Table* t = v.table();
  return t ? t->find(key) : nullptr;
}

const Value* get(const Table& t, const char* key) { return t.find(key); }

std::optional<std::string> text(const Value* v) {
  if (!v || !v->is_text()) return std::nullopt;
  return *v->if_text();
}

}  // namespace

void set_library_source(std::function<const Library&()> source) { library_source() = std::move(source); }

const Library& library() {
  static const Library none;
  auto& s = library_source();
  // The caller gets the source's own reference, so the source has to keep that library alive while
  // formations reads it.
  return s ? s() : none;
}

// Keys 1, 2 and 4 give two values. Null or a value that is no table gives an empty list, which
// lets callers pass a failed lookup straight in.
std::vector<Value> _ordered(const Value* value) {
  std::vector<Value> out;
  if (!value || !value->table()) return out;
  const Table& t = *value->table();
  for (std::int64_t i = 1;; ++i) {
    const Value* v = t.find(i);
    if (!v) break;
    out.push_back(*v);
  }
  return out;
}

// Walks group routes first and trigger rules second; formations numbers its output in this order,
// so changing the walk reorders the saved table.
std::vector<std::string> used(const Table& mt) {
  std::vector<std::string> names;
  auto collect = [&](const Value* v) {
    std::optional<std::string> n = text(v);
    // Drops absent, non-text and empty names as well as repeats, so the callers below pass
    // whatever they find.
    if (n && !n->empty() && std::find(names.begin(), names.end(), *n) == names.end()) names.push_back(*n);
  };
  if (const Value* coalition = get(mt, "coalition"); coalition && coalition->table()) {
    // Sides are taken under whatever key they have, unlike the lists below, which must be numbered
    // from 1.
    for (const kestrix::Entry& side_entry : *coalition->table()) {
      const Value* side = &side_entry.value;
      if (!side->table()) continue;
      for (const Value& country : custom_formations::_ordered(get(*side, "country"))) {
        if (!country.table()) continue;
        // Only ship and vehicle routes are searched; a template named on another category's route
        // does not keep it in the file.
        for (const char* cat : {"ship", "vehicle"}) {
          const Value* category = get(country, cat);
          for (const Value& group : custom_formations::_ordered(category ? get(*category, "group") : nullptr)) {
            if (!group.table()) continue;
            const Value* route = get(group, "route");
            for (const Value& point : custom_formations::_ordered(route ? get(*route, "points") : nullptr)) {
              if (!point.table()) continue;
              collect(get(point, "formation_template"));
              const Value* task = get(point, "task");
              const Value* params = task ? get(*task, "params") : nullptr;
              for (const Value& t : custom_formations::_ordered(params ? get(*params, "tasks") : nullptr)) {
                // Unwrapping first lets a Hold or FireAtPoint inside a ControlledTask count like a
                // bare one.
                Value inner = controlled_task::wrapped_task(t);
                std::optional<std::string> id = text(get(inner, "id"));
                if (id == std::optional<std::string>("Hold") || id == std::optional<std::string>("FireAtPoint")) {
                  const Value* p = get(inner, "params");
                  collect(p ? get(*p, "templateId") : nullptr);
                }
              }
            }
          }
        }
      }
    }
  }
  for (const Value& rule : custom_formations::_ordered(get(mt, "trigrules"))) {
    if (!rule.table()) continue;
    for (const Value& action : custom_formations::_ordered(get(rule, "actions"))) {
      if (!action.table()) continue;
      if (text(get(action, "predicate")) == std::optional<std::string>("a_fall_in_template"))
        collect(get(action, "template"));
    }
  }
  return names;
}

TableRef formations(const Table& mt, const Value* file_forms) {
  const std::vector<std::string> names = used(mt);
  // Null makes write remove the key. Names that are used but found nowhere lead to an empty table
  // instead, which is written.
  if (names.empty()) return nullptr;
  const Library& lib = library();
  std::map<std::string, Value> from_file;
  for (const Value& e : custom_formations::_ordered(file_forms)) {
    if (!e.table()) continue;
    std::optional<std::string> n = text(get(e, "name"));
    // When the file repeats a name, its first entry wins.
    if (n && !from_file.count(*n)) from_file.emplace(*n, e);
  }
  TableRef out = Table::make();
  for (const std::string& name : names) {
    TableRef positions = Table::make();
    auto put = [&](std::int64_t k, const Value& x, const Value& y, const Value& heading) {
      TableRef p = Table::make();
      // A nil field is left out of the position.
      if (!heading.is_nil()) p->set("heading", heading);
      if (!x.is_nil()) p->set("x", x);
      if (!y.is_nil()) p->set("y", y);
      positions->set(k, Value(p));
    };
    // The library has priority, so a template changed there replaces the positions the opened file
    // held.
    if (auto it = lib.find(name); it != lib.end()) {
      std::int64_t k = 1;
      for (const TemplateUnit& u : it->second) {
        // The raw values are preferred because they are what the template file holds; a unit
        // without them gets no heading.
        if (u.raw) put(k, u.raw->dx, u.raw->dy, u.raw->heading);
        else put(k, Value(u.dx), Value(u.dy), Value());
        ++k;
      }
    } else if (auto f = from_file.find(name); f != from_file.end()) {
      std::int64_t k = 0;
      for (const Value& pos : custom_formations::_ordered(get(f->second, "positions"))) {
        // Counting before the table test keeps each position at its old number: if the second of
        // three is no table, the others are written at 1 and 3.
        ++k;
        if (!pos.table()) continue;
        auto field = [&](const char* key) {
          const Value* v = get(pos, key);
          return v ? v->clone() : Value();
        };
        put(k, field("x"), field("y"), field("heading"));
      }
    } else {
      continue;
    }
    TableRef entry = Table::make();
    entry->set("name", Value(name));
    entry->set("positions", Value(positions));
    // Numbering by the size of the output leaves no gap for a skipped name: with A, B and C used
    // and B unknown, A gets 1 and C gets 2.
    out->set(static_cast<std::int64_t>(out->size() + 1), Value(entry));
  }
  return out;
}

void write(const kestrix::Mission& mission, Table& mt) {
  const Table* source = mission.bookkeeping.source_mission.get();
  // Without a source mission there is no file to fall back on, and the library alone supplies
  // positions.
  const Value* file_forms = source ? source->find("customFormations") : nullptr;
  TableRef result = formations(mt, file_forms);
  if (!result) mt.erase("customFormations");
  else mt.set("customFormations", Value(result));
}

void install() {
  // The static's initializer runs once, so repeated calls do not add the step to the pipeline
  // again.
  static const bool done = [] {
    model_rules::install();
    model_rules::save_pipeline().add("custom_formations",
                                     [](model_rules::SaveContext& ctx) { write(ctx.mission, ctx.table); });
    return true;
  }();
  (void)done;
}

}  // namespace wendral::custom_formations
