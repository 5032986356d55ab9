// The trigger section over the mission tree: load, touch marks, reading scope and the build of its keys.
#include "wendral/triggers/trigger_section.h"

#include <algorithm>
#include <cctype>

#include "wendral/text/log.h"
#include "wendral/text/pyfmt.h"
#include "kestrix/table_text.h"
#include "wendral/gamedata/ed_rule_fields.h"

namespace wendral::trigger_section {

using ed_triggers::CompileFault;
using ed_triggers::DefinitionsUnavailable;
using ed_triggers::NotDefined;
using ed_triggers::TriggerDefinitions;
using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using json = nlohmann::ordered_json;

namespace {

// The record list of the innermost Reading alive on this thread, or null when there is none. It is
// not owned here. compiled_tables looks at it to decide whether an undefined predicate is recorded
// or refused, and being thread-local it keeps a read on one thread from changing a save on
// another.
thread_local std::vector<ReadRecord>* current_reading = nullptr;

// Makes sure the table's metadata is a JSON object before it is written to, replacing anything
// else with an empty one. Code that only reads tests is_object itself, so that looking at an entry
// leaves no trace on it.
json& data_of(Table& t) {
  if (!t.meta().data.is_object()) t.meta().data = json::object();
  return t.meta().data;
}

// Gives nothing when the metadata is no object, when the key is absent, or when its value is not a
// string.
std::optional<std::string> meta_text(const Table& t, const char* key) {
  const json& d = t.meta().data;
  if (!d.is_object()) return std::nullopt;
  auto it = d.find(key);
  if (it == d.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Treats a nil value like an absent key and accepts a null table, so calls can be chained without
// checks between them.
const Value* field(const Table* t, std::string_view key) {
  const Value* v = t ? t->find(Key(key)) : nullptr;
  return v && !v->is_nil() ? v : nullptr;
}

bool empty_value(const Value* v) { return kestrix::empty_or_false(v); }

// Null covers an absent value, one that empty_value accepts and one that is no table, so callers
// need a single test.
const Table* table_or_empty(const Value* v) { return v && !empty_value(v) ? v->table() : nullptr; }

// Entries that are not tables are skipped silently, and a place in the result counts tables only.
// load runs malformed first, which rejects trigger, goal and zone lists with such entries.
std::vector<TableRef> tables_of(const Value* collection) {
  std::vector<TableRef> out;
  for (const Value& v : ed_triggers::_ordered(collection))
    if (auto t = v.if_table()) out.push_back(*t);
  return out;
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Why the section's tables cannot be read as a section, or the empty text.
std::string malformed(const Table& mt) {
  // An absent or empty value passes; the complaint is only about something present that is not a
  // table.
  auto must_be_table = [](const Value* v, const std::string& what) -> std::string {
    if (v && !empty_value(v) && !v->is_table()) return what + " is no table";
    return "";
  };
  // Checks one list: it must be a table, its keys must be all integers or all texts, and where
  // asked its entries must be tables. Keys 1 and 2 pass, while 1 and "a" together are reported as
  // mixed.
  auto list_problem = [&](const Value* v, const std::string& what, bool entries_are_tables) -> std::string {
    if (auto r = must_be_table(v, what); !r.empty()) return r;
    const Table* t = table_or_empty(v);
    if (!t) return "";
    bool integers = false, texts = false;
    for (const auto& e : *t) {
      if (e.key.is_integer()) integers = true;
      else if (e.key.is_text()) texts = true;
      else return what + " has a key that is neither a number nor a text";
      if (entries_are_tables && !e.value.is_table()) return what + "[" + e.key.text_form() + "] is no table";
    }
    if (integers && texts) return what + " mixes number and text keys";
    return "";
  };
  // The first problem found is returned, so the order of the checks matters. The loops further
  // down call g.table() and t.table() without a null test, which holds because the goals and
  // trigrules lists have by then been checked for entries that are tables.
  std::string r;
  if (!(r = list_problem(mt.find("trigrules"), "trigrules", true)).empty()) return r;
  const Value* trig = mt.find("trig");
  if (!(r = must_be_table(trig, "trig")).empty()) return r;
  if (const Table* t = table_or_empty(trig)) {
    if (!(r = list_problem(t->find("conditions"), "trig.conditions", false)).empty()) return r;
    if (!(r = list_problem(t->find("actions"), "trig.actions", false)).empty()) return r;
    if (!(r = must_be_table(t->find("custom"), "trig.custom")).empty()) return r;
    if (!(r = must_be_table(t->find("customStartup"), "trig.customStartup")).empty()) return r;
  }
  const Value* triggers = mt.find("triggers");
  if (!(r = must_be_table(triggers, "triggers")).empty()) return r;
  if (const Table* t = table_or_empty(triggers))
    if (!(r = list_problem(t->find("zones"), "triggers.zones", true)).empty()) return r;
  if (!(r = list_problem(mt.find("goals"), "goals", true)).empty()) return r;
  // Counts places from 1 in the order of the list, not the file's keys: goals stored under 3 and 7
  // are reported as goals[1] and goals[2]. list_problem, in contrast, names an entry by its own
  // key.
  std::int64_t n = 0;
  for (const Value& g : ed_triggers::_ordered(mt.find("goals"))) {
    ++n;
    if (!(r = list_problem(g.table()->find("rules"), "goals[" + std::to_string(n) + "].rules", false)).empty())
      return r;
    const Value* score = field(g.table(), "score");
    // An infinite or NaN score counts as no number. The score matters only for a goal that has
    // rules, so an empty goal without one passes.
    const bool number = score && score->is_number() && !(score->is_real() && !std::isfinite(*score->if_real()));
    if (!number && !ed_triggers::_ordered(field(g.table(), "rules")).empty())
      return "goals[" + std::to_string(n) + "].score is no number";
  }
  n = 0;
  for (const Value& t : ed_triggers::_ordered(mt.find("trigrules"))) {
    ++n;
    const std::string at = "trigrules[" + std::to_string(n) + "]";
    if (!(r = list_problem(t.table()->find("rules"), at + ".rules", false)).empty()) return r;
    if (!(r = list_problem(t.table()->find("actions"), at + ".actions", false)).empty()) return r;
  }
  const Value* result = mt.find("result");
  if (!(r = must_be_table(result, "result")).empty()) return r;
  if (const Table* t = table_or_empty(result))
    for (const char* side : {"offline", "blue", "red"}) {
      // Only these three sides of the result table are examined; other keys in it are neither
      // checked nor reported.
      const Value* s = t->find(Key(side));
      if (!(r = must_be_table(s, std::string("result.") + side)).empty()) return r;
      if (const Table* st = table_or_empty(s))
        if (!(r = list_problem(st->find("conditions"), std::string("result.") + side + ".conditions", false)).empty())
          return r;
    }
  return "";
}

// load sets this mark, with the reason as its value, when malformed finds a problem. to_tables
// then leaves the section as it is instead of building it.
bool kept_as_file(const Table& mt) {
  const json& d = mt.meta().data;
  return d.is_object() && d.contains("triggers_kept_as_file");
}

// The names the groups had when the mission was opened.
GroupNames loaded_group_names(const Table& mt) {
  // An empty map means that no names were recorded, and _renamed_groups then reports no renames.
  GroupNames out;
  const json& d = mt.meta().data;
  if (!d.is_object() || !d.contains("loaded_group_names")) return out;
  // JSON object keys are text, so load stored the ids as strings and they are converted back here:
  // "12" becomes 12.
  for (const auto& [id, name] : d["loaded_group_names"].items()) out[std::stoll(id)] = name.get<std::string>();
  return out;
}

// Whether a kept compiled string names one of the renamed groups by the name it had when it was read.
bool names_renamed(const std::string& compiled, const std::set<std::int64_t>& renamed, const GroupNames& loaded) {
  // Searches for the old name in its quoted Lua form, so group "Alpha" does not match inside a
  // longer quoted name. The search is purely textual: the same quoted text anywhere in the string
  // counts as a mention. Groups with an empty loaded name are skipped.
  for (std::int64_t id : renamed) {
    auto it = loaded.find(id);
    if (it == loaded.end() || it->second.empty()) continue;
    if (compiled.find(ed_triggers::_lua_q(it->second)) != std::string::npos) return true;
  }
  return false;
}

// The self-removal at the end of a "triggerOnce" action string: its start and end, when there is one.
std::optional<std::pair<std::size_t, std::size_t>> once_removal(const std::string& s) {
  // Tells whether the slice from start to end is exactly one self-removal. It accepts `
  // mission.trig.func[3]=nil;` and ` mission.trig.events["x"][3]=nil;`, with at least one digit in
  // the index.
  auto matches = [&](std::size_t start, std::size_t end) {
    std::string_view t(s.data() + start, end - start);
    constexpr std::string_view head = " mission.trig.";
    if (t.substr(0, head.size()) != head) return false;
    t.remove_prefix(head.size());
    if (t.substr(0, 4) == "func") {
      t.remove_prefix(4);
    } else if (t.substr(0, 8) == "events[\"") {
      t.remove_prefix(8);
      // The event name runs to the next quote, which a closing bracket must follow directly; the
      // slice is rejected otherwise.
      const std::size_t q = t.find('"');
      if (q == std::string_view::npos || t.substr(q, 2) != "\"]") return false;
      t.remove_prefix(q + 2);
    } else {
      return false;
    }
    if (t.empty() || t[0] != '[') return false;
    t.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    if (!digits) return false;
    // Comparing the whole rest, not a prefix, makes the removal end precisely at the end of the
    // slice.
    return t.substr(digits) == "]=nil;";
  };
  // The removal may stand at the very end or just before one final newline. In the second case the
  // returned range leaves the newline out, so a caller that cuts or replaces the range keeps it.
  std::vector<std::size_t> ends = {s.size()};
  if (!s.empty() && s.back() == '\n') ends.push_back(s.size() - 1);
  // Each occurrence is tried in turn, since the same words can also stand earlier in the string,
  // where they must stay. For `a_x(); mission.trig.func[3]=nil;` the result is the pair 6 and 32.
  for (std::size_t at = s.find(" mission.trig."); at != std::string::npos; at = s.find(" mission.trig.", at + 1))
    for (std::size_t end : ends)
      if (end > at && matches(at, end)) return std::make_pair(at, end);
  return std::nullopt;
}

// Gives the items consecutive keys from 1, which closes gaps left by deleted entries.
TableRef numbered(const std::vector<Value>& items) {
  TableRef t = Table::make();
  std::int64_t n = 0;
  for (const Value& v : items) t->set(Key(++n), v);
  return t;
}

// The predicates of the entries the definitions map lacks, in order.
std::vector<std::optional<std::string>> undefined_predicates(const Value* items, const ed_triggers::KindMap& map) {
  // Yields one item for each table whose predicate the map lacks, duplicates included. An empty
  // optional stands for an entry with no predicate, and an integer predicate is given by its text
  // form.
  std::vector<std::optional<std::string>> out;
  for (const Value& v : ed_triggers::_ordered(items)) {
    const Table* t = v.table();
    if (!t) continue;
    const Value* p = field(t, "predicate");
    if (p && p->if_text() && map.contains(*p->if_text())) continue;
    if (!p) out.push_back(std::nullopt);
    else out.push_back(p->if_text() ? *p->if_text() : kestrix::Key(p->if_integer() ? *p->if_integer() : 0).text_form());
  }
  return out;
}

// Records undefined predicates for the Reading in progress. With no Reading the pointer is null,
// list returns false, and compiled_tables has to fall back on the file or pass the refusal on.
struct Listing {
  std::vector<ReadRecord>* reading;
  // Lists the entries of a failed compile; true when a read is in progress and the failure is NotDefined.
  bool list(bool not_defined, const char* kind, std::int64_t index, const std::string& label, const Value* items,
            const ed_triggers::KindMap& map, const char* what, const std::string& table, bool file_string) {
    if (!reading || !not_defined) return false;
    for (auto& p : undefined_predicates(items, map))
      reading->push_back({kind, index, label, what, p, table, file_string ? "file" : "none"});
    return true;
  }
};

// Collects the new section apart from the mission tree, so that a refusal halfway through leaves
// the tree's own section tables in place. assemble puts the parts in.
struct Built {
  TableRef trigrules = Table::make();
  TableRef conditions = Table::make();
  TableRef actions = Table::make();
  std::vector<Value> trigger_entries;
  std::vector<Value> goal_entries;

  // The triggers in order, each put under its place in `trigrules`.
  std::vector<TableRef> take_triggers(const Table& mt) {
    // A trigger's place here is the key that conditions and actions use too, so the three tables
    // stay in step. Triggers stored under 2 and 5 become 1 and 2. Call it once for a Built,
    // because it appends to trigger_entries.
    std::vector<TableRef> list = tables_of(mt.find("trigrules"));
    std::int64_t p = 0;
    for (const TableRef& trig : list) {
      trigrules->set(Key(++p), Value(trig));
      trigger_entries.push_back(Value(trig));
    }
    return list;
  }
};

// Replaces the five section keys of the mission. It must run last: it still reads the old trig and
// triggers tables, and both callers have finished every step that can refuse before its first
// write.
void assemble(Table& mt, Built& b, TableRef result) {
  const Table* trig_in = table_or_empty(mt.find("trig"));
  TableRef trig = Table::make();
  trig->set("actions", Value(b.actions));
  trig->set("events", Value());
  trig->set("custom", Value());
  trig->set("func", Value());
  trig->set("flag", Value());
  trig->set("conditions", Value(b.conditions));
  trig->set("customStartup", Value());
  trig->set("funcStartup", Value());
  // The scaffolding is derived from the collected triggers and copied in after the nil values
  // above, so a key it supplies replaces what was set before.
  TableRef scaffolding = ed_triggers::trig_scaffolding(b.trigger_entries);
  for (const auto& e : *scaffolding) trig->set(e.key, e.value);
  // These two come from the file's own trig table, not from the triggers, and are set after the
  // scaffolding so that the file's content wins. An absent or empty one becomes an empty table.
  for (const char* key : {"custom", "customStartup"}) {
    const Value* v = trig_in ? trig_in->find(Key(key)) : nullptr;
    trig->set(key, v && v->is_table() && !empty_value(v) ? *v : Value(Table::make()));
  }
  TableRef triggers = Table::make();
  std::vector<Value> zone_list;
  // Zones are taken over as they are but numbered afresh. This has to happen before the old
  // triggers table is replaced below.
  for (auto& z : tables_of(table_or_empty(mt.find("triggers")) ? table_or_empty(mt.find("triggers"))->find("zones")
                                                                : nullptr))
    zone_list.push_back(Value(z));
  triggers->set("zones", Value(numbered(zone_list)));
  mt.set("trigrules", Value(b.trigrules));
  mt.set("trig", Value(trig));
  mt.set("triggers", Value(triggers));
  mt.set("goals", Value(numbered(b.goal_entries)));
  mt.set("result", Value(result));
}

// Names the place of a goal's string for messages, such as result.blue.conditions[3]. The number p
// counts all goals, not those of one side; a side without a key is named by its lowered text.
std::string goal_table_path(const Table& goal, std::int64_t p) {
  const auto key = ed_triggers::side_key(field(&goal, "side"));
  return "result." + (key ? *key : goal_side(goal)) + ".conditions[" + std::to_string(p) + "]";
}

// Pairs each goal with its place among the goals of its own side, counted from 0. Sides blue, red,
// blue give 0, 0, 1.
std::vector<std::pair<TableRef, std::int64_t>> by_side_index(const std::vector<TableRef>& goal_tables) {
  std::vector<std::pair<TableRef, std::int64_t>> out;
  std::map<std::string, std::int64_t> count;
  // The map starts a new side at 0, and the increment afterwards prepares the number for that
  // side's next goal.
  for (const auto& g : goal_tables) out.emplace_back(g, count[goal_side(*g)]++);
  return out;
}

// Whether a list that the compile cannot write is written with no compiled Lua, as the file holds it: a list of the
// file's own, untouched, that holds a value the compile cannot write (not a rule the definitions lack), in a file
// that had no compiled Lua for it.
bool as_file_holds(const Table& entry, bool actions, bool not_defined) {
  // load sets the mark that is tested here, and the functions that mark an entry as touched erase
  // it. A list that was changed is therefore refused instead of being written without Lua.
  return !not_defined && file_without_text(entry, actions);
}

// Builds the section with the definitions at hand. Each list is compiled anew; if that is refused,
// the file's own string is used, then a gap is left if a read recorded it or the file had none
// either, and otherwise the refusal goes on to the caller.
void compiled_tables(Table& mt, const TriggerDefinitions& defs, const GroupNames& names) {
  Listing listing{current_reading};
  Built b;
  std::int64_t p = 0;
  for (const TableRef& trig : b.take_triggers(mt)) {
    ++p;
    const Value entry(trig);
    const std::string label = kestrix::text_field(*trig, "comment").value_or("");
    // Both strings are empty optionals once the trigger has been touched, so a changed trigger
    // cannot fall back on outdated Lua.
    const auto fc = file_conditions(*trig);
    const auto fa = file_actions(*trig);
    const std::string ps = std::to_string(p);
    try {
      b.conditions->set(Key(p), Value(ed_triggers::compile_conditions(field(trig.get(), "rules"), defs, names)));
    } catch (const Refusal& e) {
      // Only the two refusals that concern an entry's content may be replaced by a fallback; any
      // other kind passes through.
      const bool nd = dynamic_cast<const NotDefined*>(&e) != nullptr;
      if (!nd && !dynamic_cast<const CompileFault*>(&e)) throw;
      // Listing comes before the fallback so that a read reports the undefined predicate even when
      // the file's string fills its place. Reports count triggers from 0 and table keys from 1,
      // hence p - 1.
      const bool listed = listing.list(nd, "trigger", p - 1, label, field(trig.get(), "rules"), defs.conditions,
                                       "condition", "trig.conditions[" + ps + "]", fc.has_value());
      if (fc) b.conditions->set(Key(p), Value(*fc));
      else if (!listed && !as_file_holds(*trig, false, nd)) throw;
    }
    try {
      // Actions need the whole entry and its number, not just the list, because the string may end
      // with the trigger's removal of itself by number.
      b.actions->set(Key(p), Value(ed_triggers::compile_actions(entry, p, defs, names)));
    } catch (const Refusal& e) {
      const bool nd = dynamic_cast<const NotDefined*>(&e) != nullptr;
      if (!nd && !dynamic_cast<const CompileFault*>(&e)) throw;
      const bool listed = listing.list(nd, "trigger", p - 1, label, field(trig.get(), "actions"), defs.actions,
                                       "action", "trig.actions[" + ps + "]", fa.has_value());
      // The file's string may still carry the number the trigger had when it was loaded, so it is
      // adapted to p before it is stored.
      if (fa) b.actions->set(Key(p), Value(_renumbered(*trig, p)));
      else if (!listed && !as_file_holds(*trig, true, nd)) throw;
    }
  }
  // Both are keyed by the goal's place among all goals. verbatim holds strings to be written as
  // the file had them, and omit holds goals that get no string; compile_result receives both.
  std::map<std::int64_t, std::string> verbatim;
  std::set<std::int64_t> omit;
  p = 0;
  for (const auto& [goal, side_index] : by_side_index(tables_of(mt.find("goals")))) {
    ++p;
    b.goal_entries.push_back(Value(goal));
    const auto fc = file_conditions(*goal);
    const Value* rules = field(goal.get(), "rules");
    // A goal with an "or" rule keeps the file's string without an attempt to compile it. Since the
    // usual listing is bypassed, undefined predicates are recorded here for a read.
    if (fc && _holds_or(rules)) {
      verbatim[p] = *fc;
      if (listing.reading)
        for (auto& pred : undefined_predicates(rules, defs.conditions))
          listing.reading->push_back({"goal", side_index, goal_side(*goal), "rule", pred, goal_table_path(*goal, p),
                                      "file"});
      continue;
    }
    try {
      // A trial run whose text is dropped. It finds out which goals are refused, so that
      // compile_result, which does the writing, can be told to copy or omit them.
      ed_triggers::compile_conditions(rules, defs, names);
    } catch (const Refusal& e) {
      const bool nd = dynamic_cast<const NotDefined*>(&e) != nullptr;
      if (!nd && !dynamic_cast<const CompileFault*>(&e)) throw;
      const bool listed = listing.list(nd, "goal", side_index, goal_side(*goal), rules, defs.conditions, "rule",
                                       goal_table_path(*goal, p), fc.has_value());
      // The order matters: a string from the file wins over leaving the goal out, even when a read
      // has listed it.
      if (fc) verbatim[p] = *fc;
      else if (listed || as_file_holds(*goal, false, nd)) omit.insert(p);
      else throw;
    }
  }
  assemble(mt, b, ed_triggers::compile_result(b.goal_entries, &defs, names, verbatim, omit));
}

// The definitions, read again only to raise their refusal.
[[noreturn]] void refuse_without_definitions(const std::vector<std::string>& renamed_triggers) {
  // Reading the definitions a second time makes the original exception, with its own explanation,
  // available for the message.
  try {
    ed_triggers::definitions();
  } catch (const DefinitionsUnavailable& e) {
    // With no blocked entries the exception goes on unchanged; otherwise the text is extended by
    // their names.
    if (renamed_triggers.empty()) throw;
    throw DefinitionsUnavailable(
        std::string(e.what()) + "\n" + pyfmt::and_list(renamed_triggers) + (renamed_triggers.size() == 1 ? " names" : " name") +
        " a group that was renamed or deleted since the mission was opened, so its compiled Lua must be written "
        "again, which needs ED's trigger definitions. Nothing was saved.");
  }
  // Reached if the second read succeeds after all. The function is declared noreturn, so it has to
  // throw on this path too.
  throw DefinitionsUnavailable("ED's trigger definitions could not be read from this install.");
}

// Builds the section without definitions by reusing the file's strings. It walks through all
// triggers and goals before refusing, so one message can name every entry that a renamed group
// blocks.
void verbatim_tables(Table& mt, const GroupNames* group_names) {
  const std::set<std::int64_t> renamed = _renamed_groups(mt, group_names);
  const GroupNames loaded = loaded_group_names(mt);
  Built b;
  bool needs_definitions = false;
  std::vector<std::string> blocked;
  std::int64_t p = 0;
  for (const TableRef& trig : b.take_triggers(mt)) {
    ++p;
    auto fc = file_conditions(*trig);
    auto fa = file_actions(*trig);
    // A kept string refers to groups by name, so after a rename it would still carry the old name.
    // Such a trigger cannot be copied and has to be compiled again.
    const bool names_group = !renamed.empty() && ((fc && names_renamed(*fc, renamed, loaded)) ||
                                                  (fa && names_renamed(*fa, renamed, loaded)));
    if (names_group) {
      blocked.push_back("trigger " + std::to_string(p - 1) + " (" + pyfmt::repr(kestrix::text_field(*trig, "comment").value_or("")) + ")");
      continue;
    }
    // An empty list compiles without the vocabulary, so a trigger a tool made without conditions or
    // actions saves without an installation too.
    const Value* rules = field(trig.get(), "rules");
    // Without a string from the file, a list can be handled here only if it is empty. One touched
    // list with entries is enough to require the definitions.
    const bool bare_rules = !fc && ed_triggers::_ordered(rules).empty();
    const bool bare_actions = !fa && ed_triggers::_ordered(field(trig.get(), "actions")).empty();
    if ((!fc && !bare_rules) || (!fa && !bare_actions)) {
      needs_definitions = true;
      continue;
    }
    // An empty definitions object, shared between calls. It is passed only for lists found empty
    // above, where there is no predicate to look up.
    static const TriggerDefinitions no_vocabulary;
    const GroupNames no_names;
    b.conditions->set(Key(p), Value(fc ? *fc : ed_triggers::compile_conditions(rules, no_vocabulary, no_names)));
    b.actions->set(Key(p), Value(fa ? _renumbered(*trig, p)
                                    : ed_triggers::compile_actions(Value(trig), p, no_vocabulary, no_names)));
  }
  std::map<std::int64_t, std::string> verbatim;
  p = 0;
  for (const auto& [goal, side_index] : by_side_index(tables_of(mt.find("goals")))) {
    ++p;
    b.goal_entries.push_back(Value(goal));
    const auto fc = file_conditions(*goal);
    // The file's string is kept unless it mentions a renamed group. The place p counts all goals,
    // as in the file's own numbering.
    if (fc && !(!renamed.empty() && names_renamed(*fc, renamed, loaded))) {
      verbatim[p] = *fc;
      continue;
    }
    // A goal of no known side writes nothing, so it needs no definitions.
    if (ed_triggers::side_key(field(goal.get(), "side")) && !ed_triggers::_ordered(field(goal.get(), "rules")).empty()) {
      // Here a string that exists must name a renamed group, so the goal is listed by name;
      // without a string, the definitions are simply needed.
      if (fc) blocked.push_back("goal " + std::to_string(side_index) + " (" + goal_side(*goal) + ")");
      else needs_definitions = true;
    }
  }
  // Nothing has been written to the mission yet, so refusing here leaves the section as it was.
  if (needs_definitions || !blocked.empty()) refuse_without_definitions(blocked);
  // The null definitions suffice because each goal left is either in verbatim or has nothing to
  // compile.
  assemble(mt, b, ed_triggers::compile_result(b.goal_entries, nullptr, {}, verbatim, {}));
}

}  // namespace

// ---- entries ----

std::optional<std::string> file_conditions(const Table& entry) {
  // The touched flag is tested first, so a string still present in the metadata is not offered for
  // a changed entry.
  if (touched(entry)) return std::nullopt;
  return meta_text(entry, "file_conditions");
}

std::optional<std::string> file_actions(const Table& entry) {
  if (touched(entry)) return std::nullopt;
  return meta_text(entry, "file_actions");
}

bool touched(const Table& entry) {
  const json& d = entry.meta().data;
  return d.is_object() && d.value("touched", false);
}

// A recorded null means that the file's entry had no text predicate, and the answer is then empty.
// Only when nothing was recorded, as for an entry that load has not seen, does the current
// predicate serve, which makes such an entry count as not retyped.
std::optional<std::string> file_predicate(const Table& entry) {
  const json& d = entry.meta().data;
  if (d.is_object() && d.contains("file_predicate"))
    return d["file_predicate"].is_string() ? std::optional<std::string>(d["file_predicate"].get<std::string>())
                                           : std::nullopt;
  const Value* p = field(&entry, "predicate");
  return p && p->if_text() ? std::optional<std::string>(*p->if_text()) : std::nullopt;
}

// Without a recorded value the current event list is returned, so a comparison with it finds no
// change.
std::string file_eventlist(const Table& entry) {
  if (auto e = meta_text(entry, "file_eventlist")) return *e;
  return kestrix::text_field(entry, "eventlist").value_or("");
}

// Call this after a change to the whole entry. It drops the file's strings and also the marks that
// the file had none, so the entry must compile or be refused.
void mark_touched(Table& entry) {
  json& d = data_of(entry);
  d["touched"] = true;
  for (const char* key : {"file_conditions", "file_actions", "no_file_conditions", "no_file_actions"}) d.erase(key);
}

// Drops only what is known about the conditions and does not set the touched flag. The file's
// action string therefore stays usable, which lets an action the definitions lack survive an edit
// of the conditions.
void mark_conditions_touched(Table& entry) {
  data_of(entry).erase("file_conditions");
  data_of(entry).erase("no_file_conditions");
}
// The counterpart for actions, which leaves the condition string usable.
void mark_actions_touched(Table& entry) {
  data_of(entry).erase("file_actions");
  data_of(entry).erase("no_file_actions");
}

// True only while the mark from load is in place; an entry that was never loaded gives false.
bool file_without_text(const Table& entry, bool actions) {
  const json& d = entry.meta().data;
  return d.is_object() && d.value(actions ? "no_file_actions" : "no_file_conditions", false);
}

// The lowered text is used both to count goals by side and to compare them, so differences in case
// do not split a side.
std::string goal_side(const Table& goal) { return lower(ed_triggers::side_text(field(&goal, "side"))); }

// Looks at the list's own entries only. compiled_tables uses the answer to keep a goal's string
// from the file.
bool _holds_or(const Value* rules) {
  for (const Value& r : ed_triggers::_ordered(rules))
    if (const Value* p = field(r.table(), "predicate"); p && p->if_text() && *p->if_text() == "or") return true;
  return false;
}

// ---- the section of a mission ----

std::vector<TableRef> triggers(const kestrix::Mission& mission) { return tables_of(mission.mission->find("trigrules")); }
std::vector<TableRef> goals(const kestrix::Mission& mission) { return tables_of(mission.mission->find("goals")); }

// Works for a mission without a triggers table as well, where the result is empty.
std::vector<TableRef> zones(const kestrix::Mission& mission) {
  const Table* t = table_or_empty(mission.mission->find("triggers"));
  return tables_of(t ? t->find("zones") : nullptr);
}

std::vector<std::pair<TableRef, std::int64_t>> goals_by_side_index(const kestrix::Mission& mission) {
  return by_side_index(goals(mission));
}

// Compares with the lowered side text, so the side must be passed in lower case: "blue" finds
// goals that "Blue" would miss.
std::vector<TableRef> side_goals(const kestrix::Mission& mission, std::string_view side) {
  std::vector<TableRef> out;
  for (const auto& g : goals(mission))
    if (goal_side(*g) == side) out.push_back(g);
  return out;
}

// Returns the first zone with this id, or null. A zone whose id is missing or not an integer is
// passed over.
TableRef zone(const kestrix::Mission& mission, std::int64_t zone_id) {
  for (const auto& z : zones(mission))
    if (const Value* id = field(z.get(), "zoneId"); id && id->if_integer() && *id->if_integer() == zone_id) return z;
  return nullptr;
}

// Previews the next id without reserving it. The recorded maximum counts beside the zones present,
// so the id of a deleted zone is not handed out again: a maximum of 7 with zones 2 and 5 left
// gives 8. A mission without either starts at 1.
std::int64_t next_zone_id(const kestrix::Mission& mission) {
  const json& d = mission.mission->meta().data;
  std::int64_t highest = d.is_object() ? d.value("max_zone_id", std::int64_t{0}) : 0;
  for (const auto& z : zones(mission))
    if (const Value* id = field(z.get(), "zoneId"); id && id->if_integer()) highest = std::max(highest, *id->if_integer());
  return highest + 1;
}

// Records the id at once, so two calls in a row give different ids, such as 8 and 9, even if no
// zone was added in between.
std::int64_t new_zone_id(kestrix::Mission& mission) {
  const std::int64_t id = next_zone_id(mission);
  data_of(*mission.mission)["max_zone_id"] = id;
  return id;
}

// Walks sides, countries and categories to map group ids to names. Groups without an id or a name
// are left out, and if an id occurs twice the later name replaces the earlier one.
GroupNames group_names_of_table(const Table& mt) {
  GroupNames out;
  const Table* coalitions = table_or_empty(mt.find("coalition"));
  if (!coalitions) return out;
  for (const auto& side : *coalitions) {
    auto node = side.value.if_table();
    if (!node) continue;
    for (const auto& country : kestrix::Coalition(side.key.text_form(), *node).countries())
      for (std::string_view category : kestrix::GROUP_CATEGORIES)
        for (const auto& group : country.groups(category))
          if (auto id = group.id())
            if (auto name = group.name()) out[*id] = *name;
  }
  return out;
}

GroupNames group_names_of(const kestrix::Mission& mission) { return group_names_of_table(*mission.mission); }

namespace {

// The rules of a list the compile cannot write, read without the installed game's definitions: a table under a field
// that names one group, unit or zone, by the shipped table of what each field names.
std::vector<ed_triggers::Unwritable> unwritable_by_fields(const std::vector<Value>& rules, bool actions) {
  // Each result carries the rule's place in the list, counted from 0. Rules without a text
  // predicate, or with one the shipped table does not know, are passed over.
  std::vector<ed_triggers::Unwritable> out;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const Table* rule = rules[i].table();
    const std::optional<std::string> predicate = rule ? kestrix::text_field(*rule, "predicate") : std::nullopt;
    const auto* fields = predicate ? ed_rule_fields::fields(*predicate, actions) : nullptr;
    if (!fields) continue;
    for (const ed_rule_fields::Field& f : *fields) {
      using ed_rule_fields::Names;
      // A field counts when it names a group, unit or zone and holds a table; a number or text
      // there is what the compile can write.
      const Value* v = rule->find(f.id);
      if (!f.names || !(*f.names == Names::Group || *f.names == Names::Unit || *f.names == Names::Zone) || !v ||
          !v->table())
        continue;
      out.push_back({i, *predicate,
                     *predicate + ", under " + pyfmt::repr(f.id) +
                         ": a table stands where the game's compile writes a single value"});
      // One report per rule is enough, so the first such field ends the search.
      break;
    }
  }
  return out;
}

}  // namespace

// Describes the affected rules without changing the mission. It uses the marks that load puts on
// entries to say what a save will do with them, so they have to be set before.
std::vector<Uncompilable> uncompilable(const kestrix::Mission& mission) {
  std::vector<Uncompilable> out;
  const std::vector<TableRef> trigger_list = triggers(mission);
  const auto goal_list = goals_by_side_index(mission);
  // Leaves early so that a mission without triggers and goals does not cause the definitions to be
  // read.
  if (trigger_list.empty() && goal_list.empty()) return out;
  ed_triggers::DefinitionsRef defs;
  try {
    // A failure to read them is no error here: defs stays null and the check falls back on the
    // shipped field table.
    defs = ed_triggers::definitions();
  } catch (const DefinitionsUnavailable&) {
  }
  // A list's rules the compile cannot write: by the definitions where they are read, else by the shipped fields.
  auto unwritable = [&](const Value* list, bool actions) {
    const std::vector<Value> rules = ed_triggers::_ordered(list);
    if (!defs) return unwritable_by_fields(rules, actions);
    return ed_triggers::unwritable(rules, actions ? defs->actions : defs->conditions);
  };
  auto note = [&](const std::string& head, const Value* list, bool actions, const char* noun, bool compiled) {
    // Three cases decide the wording: the file has a string for the list; it has none but
    // definitions are available, so the list is written without Lua; or it has neither, and a save
    // cannot write the list.
    const std::string written =
        compiled ? std::string("Its ") + noun + "s are written as the file compiled them while they stay as the file "
                                                "holds them; a deletion that would compile them again is refused, and "
                                                "the save's repair of them is held back. "
        : defs   ? std::string("The file has no compiled Lua for its ") + noun +
                     "s, so they are written with none, as the file holds them, and DCS runs none of them. "
                 : std::string("The file has no compiled Lua for its ") + noun +
                     "s, and no save can write them without the installed game's trigger definitions. ";
    for (const ed_triggers::Unwritable& u : unwritable(list, actions))
      out.push_back({u.predicate, head + ": " + ed_triggers::cannot_compile(u, noun) + ", so it names nothing. " +
                                      written + ed_triggers::SINGLE_VALUE_HINT + "."});
  };
  for (std::size_t i = 0; i < trigger_list.size(); ++i) {
    const Table& t = *trigger_list[i];
    const std::string head =
        "Trigger " + std::to_string(i) + " (" + pyfmt::repr(kestrix::text_field(t, "comment").value_or("")) + ")";
    note(head, field(&t, "rules"), false, "condition", file_conditions(t).has_value());
    note(head, field(&t, "actions"), true, "action", file_actions(t).has_value());
  }
  for (const auto& [g, gi] : goal_list)
    note("Goal " + std::to_string(gi) + " (" + goal_side(*g) + ")", field(g.get(), "rules"), false, "rule",
         file_conditions(*g).has_value());
  return out;
}

// ---- load ----

namespace {

// The open's report of each rule the game's compile cannot write (`uncompilable`), under the category of such values.
void report_uncompilable(const kestrix::Mission& mission, model_rules::LoadReport& report) {
  // The loop variable is not const so that its texts can be moved into the report.
  for (Uncompilable& u : uncompilable(mission)) {
    json entry = json::object();
    entry["category"] = "trigger_rule_value";
    entry["type"] = std::move(u.predicate);
    entry["message"] = std::move(u.message);
    report.unknown_types.push_back(std::move(entry));
  }
}

}  // namespace

// Remembers what the file held, so that later saves can tell kept entries from changed ones. The
// steps depend on their order: the structure is checked first, then the entries are marked, and
// the report reads those marks.
void load(kestrix::Mission& mission, model_rules::LoadReport& report) {
  Table& mt = *mission.mission;
  if (const std::string why = malformed(mt); !why.empty()) {
    // The stored reason doubles as the mark that kept_as_file looks for. Returning early leaves
    // the entries without marks, because to_tables will not compile this section.
    data_of(mt)["triggers_kept_as_file"] = why;
    const std::string message = "The mission's trigger section cannot be read as triggers (" + why +
                                "); it is kept exactly as the file holds it, and a save writes it back unchanged.";
    log::warning("wendral", "{}", message);
    report.status.push_back({message, "TRIGGERS_KEPT_AS_FILE", "WARN"});
    return;
  }
  const Table* trig = table_or_empty(mt.find("trig"));
  const Value* conditions = trig ? trig->find("conditions") : nullptr;
  const Value* actions = trig ? trig->find("actions") : nullptr;
  // Gives nothing when the table, the key or a text value is missing, so a damaged string counts
  // as absent.
  auto string_at = [](const Value* strings, std::int64_t n) -> std::optional<std::string> {
    const Table* t = table_or_empty(strings);
    const Value* v = t ? t->find(Key(n)) : nullptr;
    return v && v->if_text() ? std::optional<std::string>(*v->if_text()) : std::nullopt;
  };
  std::int64_t n = 0;
  // Strings are matched by place: the third trigger in order belongs to the strings under key 3.
  for (const TableRef& t : triggers(mission)) {
    ++n;
    json& d = data_of(*t);
    // Either the string or the mark of its absence is stored. That lets as_file_holds tell a list
    // that had no Lua in the file from one that a tool changed.
    if (auto s = string_at(conditions, n)) d["file_conditions"] = *s;
    else d["no_file_conditions"] = true;
    if (auto s = string_at(actions, n)) d["file_actions"] = *s;
    else d["no_file_actions"] = true;
    const Value* p = field(t.get(), "predicate");
    // Null is stored on purpose for a missing predicate, so that file_predicate can tell it from
    // an entry without any record.
    d["file_predicate"] = p && p->if_text() ? json(*p->if_text()) : json(nullptr);
    d["file_eventlist"] = kestrix::text_field(*t, "eventlist").value_or("");
  }
  const Table* result = table_or_empty(mt.find("result"));
  n = 0;
  // The count runs over all goals and does not restart for a side. With sides blue, red, blue, the
  // third goal's string is looked up in result.blue.conditions under 3.
  for (const TableRef& g : goals(mission)) {
    ++n;
    const auto key = ed_triggers::side_key(field(g.get(), "side"));
    // A goal of unknown side has no table to look in and is marked as having no string.
    const Table* side = key && result ? table_or_empty(result->find(Key(*key))) : nullptr;
    if (auto s = string_at(side ? side->find("conditions") : nullptr, n)) data_of(*g)["file_conditions"] = *s;
    else data_of(*g)["no_file_conditions"] = true;
  }
  // Has to follow both loops, since the report's wording depends on whether each list has a string
  // from the file.
  report_uncompilable(mission, report);
  std::int64_t highest = 0;
  for (const auto& z : zones(mission))
    if (const Value* id = field(z.get(), "zoneId"); id && id->if_integer()) highest = std::max(highest, *id->if_integer());
  json& md = data_of(mt);
  // A maximum already recorded is never lowered, so ids used by zones that are gone stay reserved.
  md["max_zone_id"] = std::max(md.value("max_zone_id", std::int64_t{0}), highest);
  json names = json::object();
  for (const auto& [id, name] : group_names_of(mission)) names[std::to_string(id)] = name;
  // A snapshot for _renamed_groups, which compares it with the names at save time. Ids are stored
  // as text because JSON object keys must be strings.
  md["loaded_group_names"] = names;
}

// ---- reading scope ----

Reading::Reading() : previous_(current_reading) { current_reading = &records_; }
// Restores the outer scope. Scopes must therefore end in reverse order and on the thread that
// opened them, or the pointer would refer to the wrong list.
Reading::~Reading() { current_reading = previous_; }

namespace {

constexpr const char* UNDEFINED = "is not one this DCS's Mission Editor defines";
constexpr const char* SAVE_REMOVES_IT = "The Mission Editor removes it when it saves the file.";

// A trigger's label is its comment and is quoted; a goal's label is its side and is not. A missing
// predicate is shown in the form that repr_none gives.
std::string undefined_head(const ReadRecord& f) {
  const std::string predicate = f.predicate.value_or(pyfmt::repr_none());
  if (f.kind == "trigger")
    return "Trigger " + std::to_string(f.index) + " (" + pyfmt::repr(f.label) + "): its " + predicate + " " + f.what;
  return "Goal " + std::to_string(f.index) + " (" + f.label + "): its " + predicate + " rule";
}

}  // namespace

// Gives one warning per record, in order, ending with whether the table shows the file's own
// string or has a gap.
std::vector<std::string> undefined_read_warnings(const std::vector<ReadRecord>& found) {
  std::vector<std::string> out;
  for (const auto& f : found)
    out.push_back(undefined_head(f) + " " + UNDEFINED + ". " + SAVE_REMOVES_IT + " " + f.table +
                  (f.shown == "file" ? " is the file's own compiled string."
                                     : " is not in this read: the file has no compiled string for it."));
  return out;
}

// Only records without a string from the file lead to a refusal, because the others can be written
// as the file had them. An empty result means that none of the records stands in the way.
std::vector<std::string> undefined_write_refusals(const std::vector<ReadRecord>& found) {
  std::vector<std::string> out;
  for (const auto& f : found)
    if (f.shown != "file")
      out.push_back(undefined_head(f) + " " + UNDEFINED + ", and the file has no compiled Lua for it. " +
                    SAVE_REMOVES_IT);
  return out;
}

// ---- save ----

std::set<std::int64_t> _renamed_groups(const Table& mt, const GroupNames* group_names) {
  // A group that was deleted counts as renamed, since strings from the file still name it. Groups
  // added since the load do not appear, and without current or loaded names the result is empty.
  std::set<std::int64_t> out;
  const GroupNames loaded = loaded_group_names(mt);
  if (!group_names || loaded.empty()) return out;
  for (const auto& [id, name] : loaded) {
    auto it = group_names->find(id);
    if (it == group_names->end() || it->second != name) out.insert(id);
  }
  return out;
}

// Adapts the file's action string to the trigger's present number and type, leaving the actions
// themselves alone. If the string ends in ` mission.trig.func[3]=nil;` and the trigger now stands
// second, that ending gives way to the suffix made for 2.
std::string _renumbered(const Table& trigger, std::int64_t idx) {
  const Value entry(std::make_shared<Table>(trigger));
  const std::string suffix = ed_triggers::once_suffix(entry, idx);
  const std::string actions = meta_text(trigger, "file_actions").value_or("");
  const Value* p = field(&trigger, "predicate");
  const std::optional<std::string> predicate = p && p->if_text() ? std::optional<std::string>(*p->if_text()) : std::nullopt;
  // The predicate and the event list are both compared with what the file had, because a change of
  // either can require a different ending.
  const bool retyped = predicate != file_predicate(trigger) || kestrix::text_field(trigger, "eventlist").value_or("") != file_eventlist(trigger);
  const auto removal = once_removal(actions);
  // After a change of type the old removal goes and the new suffix, which may be empty, is
  // appended. A trigger that no longer removes itself thus loses its removal.
  if (retyped) {
    std::string out = actions;
    if (removal) out.erase(removal->first, removal->second - removal->first);
    return out + suffix;
  }
  // With the type unchanged, the ending is replaced only if there is both an old one and a new
  // one. Otherwise the file's string is returned as it was.
  if (!suffix.empty() && removal) {
    std::string out = actions;
    out.replace(removal->first, removal->second - removal->first, suffix);
    return out;
  }
  return actions;
}

// Chooses how the section is written: kept as the file holds it, compiled with definitions, or
// copied from the file's strings. Null definitions mean that they are read here; null group names
// mean that no renames are looked for.
void to_tables(Table& mt, const TriggerDefinitions* defs, const GroupNames* group_names) {
  if (kept_as_file(mt)) {
    // The section could not be read when the file was opened: written back as it is, unless a tool
    // changed an entry, which cannot be compiled into it.
    for (const char* list : {"trigrules", "goals"})
      if (const Table* t = table_or_empty(mt.find(list)))
        for (const auto& e : *t)
          if (const Table* entry = e.value.table(); entry && (touched(*entry) || entry->meta().origin == kestrix::Origin::tool))
            throw CompileFault("The mission's trigger section could not be read when the file was opened (" +
                               mt.meta().data["triggers_kept_as_file"].get<std::string>() +
                               "), so a changed trigger or goal cannot be compiled into it.");
    return;
  }
  // A section with no trigger and no goal is written the same with or without ED's vocabulary, so the
  // installation's definitions are not read for it.
  if (!defs && tables_of(mt.find("trigrules")).empty() && tables_of(mt.find("goals")).empty()) {
    verbatim_tables(mt, group_names);
    return;
  }
  // Holds the definitions for the rest of the call, since defs becomes a plain pointer into them.
  ed_triggers::DefinitionsRef held;
  if (!defs) {
    try {
      held = ed_triggers::definitions();
      // If reading fails, defs stays null and verbatim_tables decides whether the save can do
      // without them.
      defs = held.get();
    } catch (const DefinitionsUnavailable&) {
    }
  }
  const GroupNames none;
  if (defs) compiled_tables(mt, *defs, group_names ? *group_names : none);
  else verbatim_tables(mt, group_names);
}

// Shows what a save would write without touching the mission: the section's keys are cloned into a
// separate table and built there. A refusal by to_tables reaches the caller.
TableRef saved_keys(const kestrix::Mission& mission) {
  const Table& tree = *mission.mission;
  TableRef alone = Table::make();
  // The copy needs the metadata too, because the kept-as-file mark and the loaded group names are
  // stored there.
  alone->meta() = tree.meta();
  for (const char* key : SECTION_KEYS)
    if (const Value* v = tree.find(key)) alone->set(key, v->clone());
  // Names are read from the full tree, since the copy receives nothing but the section's keys.
  const GroupNames names = group_names_of_table(tree);
  to_tables(*alone, nullptr, &names);
  return alone;
}

// Checks the shape of a path, not whether the entry exists. For "triggers" the first key must be
// "zones" and the second an integer; for other sections the first key must be an integer. A path
// that ends before the numbered step is accepted.
bool knows(std::string_view section, const std::vector<Key>& keys) {
  std::size_t numbered = 0;  // the step that names an entry of the section's list
  if (section == "triggers") {
    if (keys.empty()) return true;
    const std::string* first = keys[0].if_text();
    if (!first || *first != "zones") return false;
    numbered = 1;
  }
  return keys.size() <= numbered || keys[numbered].is_integer();
}

void install() {
  // The static initialiser runs the registration once, even with several threads calling, so
  // repeated calls do not add the steps twice.
  static bool done = [] {
    model_rules::install();
    model_rules::load_pipeline().add("trigger_section", [](model_rules::LoadContext& ctx) {
      load(ctx.mission, ctx.report);
    });
    model_rules::save_pipeline().add(model_rules::TRIGGER_SECTION_STEP, [](model_rules::SaveContext& ctx) {
      // Current names are taken from the table being saved, so renames made since the load are
      // noticed.
      const GroupNames names = group_names_of_table(ctx.table);
      to_tables(ctx.table, nullptr, &names);
    });
    return true;
  }();
  (void)done;
}

}  // namespace wendral::trigger_section
