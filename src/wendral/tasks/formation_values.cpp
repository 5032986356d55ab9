// Formation option values at save.
#include "wendral/tasks/formation_values.h"

#include <string>

#include "kestrix/value_json.h"
#include "wendral/tasks/ed_formations.h"

namespace wendral::formation_values {

using kestrix::Table;
using kestrix::Value;

namespace {

// Null in gives null out, so calls can be chained down a path and tested once at the end. The
// table returned is writable even from a const parent, which lets rewrite edit the mission in
// place.
Table* child(const Table* t, const char* key) {
  const Value* v = t ? t->find(key) : nullptr;
  return v ? v->table() : nullptr;
}

// A missing table, a missing key and a value that is not text all count as no match.
bool text_is(const Table* t, const char* key, const char* text) {
  const Value* v = t ? t->find(key) : nullptr;
  return v && v->if_text() && *v->if_text() == text;
}

// Follows WrappedAction, params, action, Option, params and returns that innermost table, or null
// as soon as a step does not fit.
Table* option_params(const Value& task) {
  const Table* t = task.table();
  if (!text_is(t, "id", "WrappedAction")) return nullptr;
  Table* action = child(child(t, "params"), "action");
  if (!text_is(action, "id", "Option")) return nullptr;
  Table* params = child(action, "params");
  const Value* name = params ? params->find("name") : nullptr;
  if (!name) return nullptr;
  // The option number may be stored as an integer or as a real, so 5 and 5.0 are both accepted.
  const bool five = (name->if_integer() && *name->if_integer() == ed_formations::FORMATION_OPTION) ||
                    (name->if_real() && *name->if_real() == static_cast<double>(ed_formations::FORMATION_OPTION));
  return five ? params : nullptr;
}

// Serves both the change note and the before-and-after comparison in rewrite, so a missing value
// needs a text of its own.
std::string value_text(const Value* v) {
  if (!v) return "no value";
  if (auto i = v->if_integer()) return std::to_string(*i);
  return kestrix::as_json(*v).dump();
}

// The formation options among a tasks table's own entries.
void rewrite(Table* tasks, const std::string& category, const std::string& where, model_rules::SaveContext& ctx) {
  if (!tasks) return;
  for (std::size_t i = 0; i < tasks->size(); ++i) {
    const Value& task = tasks->value_at(i);
    if (!is_formation(task)) continue;
    // is_formation has just walked the same path, so neither this dereference nor the unchecked
    // chain of find calls below can meet a null.
    Table& params = *option_params(task);
    // Taken before the set below, which overwrites the value that the note has to report.
    const std::string was = value_text(params.find("value"));
    // A copy made while both index keys are still present, because loaded_value works from them.
    const nlohmann::ordered_json params_json = kestrix::as_json(*task.table()->find("params")->table()->find("action")->table()->find("params"));
    std::string sentence = where + ": formation option";
    if (auto loaded = ed_formations::loaded_value(category, params_json)) {
      params.set("value", Value(*loaded));
      if (value_text(params.find("value")) != was) sentence += " value " + was + " became " + std::to_string(*loaded) + ";";
      else sentence += " value " + was + " kept;";
    } else {
      sentence += " value " + was + " kept (the formation or variant is not one the editor knows for " + category + ");";
    }
    // Both keys go whether or not the value was recomputed. Without them is_formation turns false,
    // so a second pass leaves the entry alone and adds no second note.
    params.erase("formationIndex");
    params.erase("variantIndex");
    model_rules::note_change(ctx, "formation_values", sentence + " formationIndex and variantIndex left out");
  }
}

}  // namespace

// One of the two keys is enough. A formation option with neither is left untouched by the save
// step.
bool is_formation(const Value& task) {
  const Table* params = option_params(task);
  return params && (params->contains("formationIndex") || params->contains("variantIndex"));
}

// Walks coalition, side, country, category and group. A missing or non-table level skips just that
// branch, and the edits land directly in the tables of `ctx`.
void write(model_rules::SaveContext& ctx) {
  if (!ctx.mission.bookkeeping.source_mission) return;
  Table* sides = child(&ctx.table, "coalition");
  if (!sides) return;
  for (const kestrix::Entry& side : *sides) {
    Table* countries = child(side.value.table(), "country");
    if (!countries) continue;
    for (const kestrix::Entry& country : *countries)
      for (const char* category : {"plane", "helicopter", "ship", "vehicle", "static"}) {
        Table* groups = child(child(country.value.table(), category), "group");
        if (!groups) continue;
        for (const kestrix::Entry& g : *groups) {
          Table* group = g.value.table();
          if (!group) continue;
          const Value* id = group->find("groupId");
          const std::string where = "group " + value_text(id) + " (" + category + ")";
          // The group's own tasks are handled before the route check, so a group without a route
          // still gets them rewritten.
          rewrite(child(group, "tasks"), category, where + " tasks", ctx);
          Table* points = child(child(group, "route"), "points");
          if (!points) continue;
          // Counts entries from 1 in table order and ignores their keys. An entry without tasks is
          // counted too, so the number in the note matches the position on the route.
          std::int64_t n = 0;
          for (const kestrix::Entry& p : *points) {
            ++n;
            rewrite(child(child(child(p.value.table(), "task"), "params"), "tasks"), category,
                    where + " waypoint " + std::to_string(n), ctx);
          }
        }
      }
  }
}

void install() {
  // The static initialiser runs once even if several callers arrive together; without it each call
  // would add the step again and run it more than once per save.
  static const bool done = [] {
    model_rules::install();
    model_rules::save_pipeline().add("formation_values", write);
    return true;
  }();
  (void)done;
}

}  // namespace wendral::formation_values
