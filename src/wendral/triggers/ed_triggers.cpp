// The trigger compiler and the dispatch scaffolding, as the Mission Editor's save writes them.
#include "wendral/triggers/ed_triggers.h"

#include <algorithm>
#include <cmath>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/text/pyfmt.h"

namespace wendral::ed_triggers {

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Field ids whose text may sit in the mission's dictionary, each with the entry key that holds its
// dictionary key. action_to_string writes such a field as a getValueDictByKey call; the script of
// a_do_script has a test of its own there.
const std::map<std::string, std::string, std::less<>> TEXT_KEYS = {
    {"text", "KeyDict_text"}, {"radiotext", "KeyDict_radiotext"}, {"comment", "KeyDict_comment"}};
const std::set<std::string, std::less<>> MARK_ACTIONS = {"a_mark_to_all", "a_mark_to_coalition", "a_mark_to_group"};
const std::set<std::string, std::less<>> FILE_TYPES = {"file_edit", "file_script", "file_img"};

// A value to compile: an entry's value, or a field's default (which may be a function value).
struct Arg {
  // Nil when `fn` is set, so code that looks into `v` must test `fn` first.
  Value v;
  std::optional<std::string> fn;  // the text form of a function value
};

// Copies tables at each depth. An entry whose key is neither an integer nor a text is dropped, and
// a function value ends as nil at the last line.
Value value_of(const EValue& e) {
  if (auto b = e.if_boolean()) return Value(*b);
  if (auto i = e.if_integer()) return Value(*i);
  if (auto d = e.if_real()) return Value(*d);
  if (auto s = e.if_text()) return Value(*s);
  if (const ETable* t = e.table()) {
    TableRef out = Table::make();
    for (const auto& [k, v] : t->entries) {
      if (auto i = k.if_integer()) out->set(Key(*i), value_of(v));
      else if (auto s = k.if_text()) out->set(Key(*s), value_of(v));
    }
    return Value(out);
  }
  return Value();
}

// Keeps the "<fn NAME>" text of a function value, which value_of would turn into nil. This holds
// for the value itself; a function inside a table still becomes nil.
Arg arg_of(const EValue& e) {
  if (auto f = e.if_fn()) return Arg{Value(), f->text_form()};
  return Arg{value_of(e), std::nullopt};
}

// An entry that is no table, an absent key and a nil value give the same null, so callers need one
// test. The pointer leads into the entry's own table.
const Value* field_of(const Value& entry, std::string_view key) {
  const Table* t = entry.table();
  const Value* v = t ? t->find(Key(key)) : nullptr;
  return v && !v->is_nil() ? v : nullptr;
}

// The pair differs in texts and nil: tostring writes them as abc and nil, to_string as "abc" and
// nothing. A function's text form goes out unquoted from both.
std::string tostring(const Arg& a) { return a.fn ? *a.fn : _lua_tostring(a.v); }
std::string to_string(const Arg& a) { return a.fn ? *a.fn : _value_to_string(a.v); }

std::string predicate_of(const Value& entry) {
  const Value* p = field_of(entry, "predicate");
  return p && p->if_text() ? *p->if_text() : std::string();
}

}  // namespace

std::string side_text(const Value* side) {
  if (!side || side->is_nil()) return "";
  if (auto s = side->if_text()) return *s;
  if (auto i = side->if_integer()) return std::to_string(*i);
  if (auto d = side->if_real()) return pyfmt::repr(*d);
  if (auto b = side->if_boolean()) return *b ? "True" : "False";
  return "";
}

// The case of the side does not matter: "Blue" becomes "BLUE" and selects "blue". A missing side
// or a table becomes the empty text, which is no key of GOAL_SIDES, so it selects none.
std::optional<std::string> side_key(const Value* side) {
  std::string upper = side_text(side);
  // The cast to unsigned char is needed because toupper is undefined for a negative char, as bytes
  // of UTF-8 text can be.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto it = GOAL_SIDES.find(upper);
  if (it == GOAL_SIDES.end()) return std::nullopt;
  return it->second;
}

std::vector<Value> _ordered(const Value* collection) {
  std::vector<Value> out;
  const Table* t = collection ? collection->table() : nullptr;
  if (!t) return out;
  std::vector<const kestrix::Entry*> entries;
  for (const auto& e : *t) entries.push_back(&e);
  // Integers compare as numbers, so 2 comes before 10, where a comparison as text would put "10"
  // first. Callers number triggers, goals and rules by this order.
  std::stable_sort(entries.begin(), entries.end(), [](const kestrix::Entry* a, const kestrix::Entry* b) {
    const bool ai = a->key.is_integer(), bi = b->key.is_integer();
    if (ai != bi) return ai;
    if (ai) return *a->key.if_integer() < *b->key.if_integer();
    return a->key.text_form() < b->key.text_form();
  });
  for (const auto* e : entries) out.push_back(e->value);
  return out;
}

std::string _lua_q(std::string_view text) { return kestrix::lua_quote(text, kestrix::LuaQuote::percent_q); }

// A table has no single-value form, so it throws; action_to_string catches the fault and adds the
// predicate and field it arose in.
std::string _lua_tostring(const Value& value) {
  if (auto b = value.if_boolean()) return *b ? "true" : "false";
  if (auto i = value.if_integer()) return std::to_string(*i);
  if (auto d = value.if_real()) {
    if (std::isinf(*d)) return *d > 0 ? "inf" : "-inf";
    if (std::isnan(*d)) return "nan";
    // Fourteen significant digits hide binary rounding: 0.30000000000000004 is written as 0.3.
    return pyfmt::format_g(*d, 14);
  }
  if (auto s = value.if_text()) return *s;
  if (value.is_nil()) return "nil";
  throw CompileFault("a table stands where the game's compile writes a single value");
}

std::string _value_to_string(const Value& value) {
  if (auto s = value.if_text()) return _lua_q(*s);
  // Tested before _lua_tostring, which would write the word nil.
  if (value.is_nil()) return "";
  return _lua_tostring(value);
}

// For each field in the definition's order this picks the entry's value or the default, turns it
// into text by the field's serializer, and closes the wrapper if one was opened. A definition
// whose one plain field holds 5 gives NAME(5); the text "5" gives NAME("5"). Throws CompileFault
// when a value has no written form.
std::string action_to_string(const Value& rule, const PredicateDefinition& pred, const GroupNames& group_names) {
  // A pseudo entry such as OR is a bare word between calls, so it returns before the table test
  // and gets no parentheses.
  if (pred.pseudo) return pred.name;
  if (!rule.table()) throw CompileFault("an entry of " + pred.name + " is no table");
  std::string out = pred.name + "(";
  bool first = true;
  for (const FieldDefinition& f : pred.fields) {
    const std::string id = f.id.value_or("");
    std::string wrapper;
    const Value* found = nullptr;
    auto twin = TEXT_KEYS.find(id);
    // An older editor kept a script in the dictionary: its text is then its own dictionary key, and the
    // game reads the script from there.
    const bool script_in_dictionary = pred.name == "a_do_script" && id == "text" && field_of(rule, "text") &&
                                      field_of(rule, "KeyDict_text") &&
                                      *field_of(rule, "text") == *field_of(rule, "KeyDict_text");
    if (f.id && twin != TEXT_KEYS.end() && (!(pred.name == "a_do_script" && id == "text") || script_in_dictionary)) {
      wrapper = "getValueDictByKey(";
      // Outside the mark actions the entry's own comment is not taken as the dictionary key; just
      // KeyDict_comment is looked up for it.
      if (!(id == "comment" && !MARK_ACTIONS.count(pred.name))) found = field_of(rule, id);
      if (!found) found = field_of(rule, twin->second);
    } else {
      if (f.type && FILE_TYPES.count(*f.type)) wrapper = "getValueResourceByKey(";
      if (f.id) found = field_of(rule, id);
    }
    Arg value;
    // A held false counts as absent, as in Lua's `value or default`: with a default of 0, an
    // entry's false is written as 0.
    if (!found || (found->if_boolean() && !*found->if_boolean())) value = arg_of(f.default_value);
    else value = Arg{*found, std::nullopt};
    try {
      std::string text = wrapper;
      const Table* as_table = value.fn ? nullptr : value.v.table();
      if (f.serialize) {
        if (*f.serialize == "serializeTask" && as_table) {
          const Value* one = as_table->find(Key(1));
          const Value* two = as_table->find(Key(2));
          // Two arguments from one table: {12, 3} becomes 12, 3. An absent half leaves its side of
          // the comma empty.
          text += (one ? _value_to_string(*one) : "") + ", " + (two ? _value_to_string(*two) : "");
        } else if (*f.serialize == "weaponSerialize" && as_table) {
          std::string joined;
          // The levels are joined by dots and quoted as one text: {4, 5, 6} becomes "4.5.6".
          for (std::size_t i = 0; const Value& level : ed_triggers::_ordered(&value.v))
            joined += (i++ ? "." : "") + _lua_tostring(level);
          text += _value_to_string(Value(joined));
        } else {
          // Also reached when the value is no table or the serializer has another name. A table
          // arriving here makes _value_to_string throw.
          text += to_string(value);
        }
      } else if (f.serialize_tbl && *f.serialize_tbl == "airdromeAndHeliportSerialize") {
        // The airfield's kind comes from the entry's data.type, not from the field, and is written
        // unquoted as the table key: type "airdrome" with value 22 gives {airdrome=22}.
        const Value* data = field_of(rule, "data");
        const Value* type = data && data->table() ? field_of(*data, "type") : nullptr;
        if (!type || type->table()) throw CompileFault(pred.name + " has no data.type to write its airfield with");
        text += "{" + _lua_tostring(*type) + "=" + tostring(value) + "}";
      } else if (f.display && *f.display == "groupIdToName") {
        std::string name;
        // The name stays empty, and is written as "", for a function value, a boolean, a number
        // that is not whole or an id that group_names lacks. An unknown group is therefore no
        // fault.
        if (!value.fn)
          if (auto id_number = kestrix::whole_number(&value.v); id_number && !value.v.is_boolean())
            if (auto it = group_names.find(*id_number); it != group_names.end()) name = it->second;
        text += _value_to_string(Value(name));
      } else if (id == "frequency" && !value.fn && value.v.is_number()) {
        // A numeric frequency is multiplied by 1000: 124 becomes 124000 and 127.5 becomes 127500.
        // A frequency held as text goes through the branch below, quoted and unscaled.
        if (auto i = value.v.if_integer()) text += _lua_tostring(Value(*i * 1000));
        else text += _lua_tostring(Value(*value.v.if_real() * 1000));
      } else {
        text += to_string(value);
      }
      if (!wrapper.empty()) text += ")";
      out += (first ? "" : ", ") + text;
      first = false;
    } catch (const CompileFault& e) {
      // The field is named, for the open's report and the refusals that cite the fault.
      if (!f.id || std::string_view(e.what()).find(pred.name) == 0) throw;
      // Reached by faults that do not name the predicate yet, such as that of _lua_tostring. The
      // data.type fault begins with the predicate's name and has passed through unchanged.
      throw CompileFault(pred.name + ", under " + pyfmt::repr(id) + ": " + e.what());
    }
  }
  return out + ")";
}

Value value_of_default(const EValue& value) { return value_of(value); }

std::string not_defined_text(const char* what, const Value* predicate) {
  std::string shown = pyfmt::repr_none();
  if (predicate && !predicate->is_nil()) {
    if (auto s = predicate->if_text()) shown = pyfmt::repr(*s);
    else if (auto i = predicate->if_integer()) shown = std::to_string(*i);
    else if (auto d = predicate->if_real()) shown = pyfmt::repr(*d);
    else if (auto b = predicate->if_boolean()) shown = pyfmt::repr(*b);
    else shown = "a table";
  }
  return std::string(what) + " " + shown + " is not in ED's definitions";
}

namespace {

// Throws NotDefined alike for an absent predicate, one that is no text and one the map lacks. The
// reference returned points into the definitions, which must outlive it.
const PredicateDefinition& definition_of(const Value& entry, const KindMap& map, const char* what) {
  const Value* predicate = field_of(entry, "predicate");
  const PredicateDefinition* def = predicate && predicate->if_text() ? map.find(*predicate->if_text()) : nullptr;
  if (!def) throw NotDefined(not_defined_text(what, predicate));
  return *def;
}

}  // namespace

// Compiles each rule on trial and keeps just the fault. Group names are left out because a missing
// name is written as an empty text and so cannot change which rules fail.
std::vector<Unwritable> unwritable(const std::vector<Value>& rules, const KindMap& table) {
  std::vector<Unwritable> out;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const Value* predicate = field_of(rules[i], "predicate");
    const PredicateDefinition* def = predicate && predicate->if_text() ? table.find(*predicate->if_text()) : nullptr;
    if (!def || !rules[i].table()) continue;
    try {
      action_to_string(rules[i], *def);
    } catch (const CompileFault& e) {
      // The index counts the skipped rules too, so a caller can use it directly on the list it
      // passed in.
      out.push_back({i, def->name, e.what()});
    }
  }
  return out;
}

std::string cannot_compile(const Unwritable& rule, const char* noun) {
  return std::string("its ") + noun + " " + std::to_string(rule.index) + " cannot be compiled (" + rule.why + ")";
}

// `first` says that the next call needs no "and ". Rules A, B give return(A() and B() ); rules A,
// OR, B give return(A() or B() ), since OR sets `first` again.
std::string compile_conditions(const Value* rules, const TriggerDefinitions& defs, const GroupNames& group_names) {
  std::string text = "return(";
  bool first = true, empty = true;
  for (const Value& entry : ed_triggers::_ordered(rules)) {
    const PredicateDefinition& def = definition_of(entry, defs.conditions, "condition");
    if (def.pseudo) {
      // An OR at the start, or right after another OR, finds `first` already true and is dropped.
      // One at the end is written as it stands.
      const bool skip = first;
      first = true;
      if (skip) continue;
    } else {
      empty = false;
      if (first) first = false;
      else text += "and ";
    }
    text += action_to_string(entry, def, group_names) + " ";
  }
  // With no rule but pseudo entries, or none at all, the condition is true and the text built so
  // far is discarded.
  return empty ? "return(true)" : text + ")";
}

// Must name the slot where trig_scaffolding files the trigger's line: under its event if it has
// one, else in `func`, with the same 1-based number.
std::string once_suffix(const Value& trig, std::int64_t idx) {
  if (predicate_of(trig) != "triggerOnce") return "";
  const Value* event = field_of(trig, "eventlist");
  if (event && event->if_text() && !event->if_text()->empty())
    return " mission.trig.events[\"" + *event->if_text() + "\"][" + std::to_string(idx) + "]=nil;";
  return " mission.trig.func[" + std::to_string(idx) + "]=nil;";
}

std::string compile_actions(const Value& trig, std::int64_t idx, const TriggerDefinitions& defs,
                            const GroupNames& group_names) {
  std::string text;
  for (const Value& entry : ed_triggers::_ordered(field_of(trig, "actions")))
    text += action_to_string(entry, definition_of(entry, defs.actions, "action"), group_names) + ";";
  // The removal comes after the actions: a "triggerOnce" trigger at position 3 with one call ends
  // as a_x(); mission.trig.func[3]=nil;
  return text + once_suffix(trig, idx);
}

// An entry is numbered by its place even when it is no table, so the numbers agree with those
// compile_trig gives to conditions and actions.
TableRef trig_scaffolding(const std::vector<Value>& trigrules_list) {
  TableRef func = Table::make(), startup = Table::make(), events = Table::make(), flag = Table::make();
  std::int64_t n = 0;
  for (const Value& trig : trigrules_list) {
    ++n;
    const std::string p = std::to_string(n);
    const std::string type = predicate_of(trig);
    const Value* ev = field_of(trig, "eventlist");
    const std::string event = ev && ev->if_text() ? *ev->if_text() : std::string();
    const std::string simple = "if mission.trig.conditions[" + p + "]() then mission.trig.actions[" + p + "]() end";
    // A "triggerFront" line runs the actions when the condition turns true, not while it stays
    // true: the flag is set after the run and cleared once the condition is false.
    const std::string line =
        type == "triggerFront"
            ? "if mission.trig.conditions[" + p + "]() then if not mission.trig.flag[" + p +
                  "] then mission.trig.actions[" + p + "](); mission.trig.flag[" + p + "] = true;end; else mission.trig.flag[" +
                  p + "] = false; end;"
            : simple;
    // An event outranks the type: a "triggerStart" or "triggerFront" with an event is filed here,
    // with the simple line.
    if (!event.empty()) {
      Value* inner = events->find(Key(event));
      if (!inner) {
        events->set(Key(event), Value(Table::make()));
        // Looked up again because the table just stored must be reached through `events`, so that
        // later triggers of the same event join it.
        inner = events->find(Key(event));
      }
      inner->table()->set(Key(n), Value(simple));
    } else if (type == "triggerStart") {
      startup->set(Key(n), Value(line));
    } else {
      func->set(Key(n), Value(line));
    }
    // Starts as true, so a "triggerFront" whose condition holds from the outset waits until it has
    // been false once.
    flag->set(Key(n), Value(true));
  }
  TableRef out = Table::make();
  out->set("func", Value(func));
  out->set("funcStartup", Value(startup));
  out->set("events", Value(events));
  out->set("flag", Value(flag));
  return out;
}

TableRef compile_trig(const Value* trigrules, const TriggerDefinitions& defs, const GroupNames& group_names) {
  const std::vector<Value> list = ed_triggers::_ordered(trigrules);
  TableRef conditions = Table::make(), actions = Table::make();
  std::int64_t n = 0;
  // Counts the list from 1 in the order trig_scaffolding uses below. The two must stay in step,
  // since the dispatch lines call conditions[n] and actions[n].
  for (const Value& trig : list) {
    ++n;
    conditions->set(Key(n), Value(compile_conditions(field_of(trig, "rules"), defs, group_names)));
    actions->set(Key(n), Value(compile_actions(trig, n, defs, group_names)));
  }
  TableRef out = Table::make();
  out->set("conditions", Value(conditions));
  out->set("actions", Value(actions));
  const TableRef scaffolding = trig_scaffolding(list);
  for (const auto& e : *scaffolding) out->set(e.key, e.value);
  return out;
}

TableRef compile_result(const std::vector<Value>& goals, const TriggerDefinitions* defs, const GroupNames& group_names,
                        const std::map<std::int64_t, std::string>& verbatim, const std::set<std::int64_t>& omit) {
  TableRef out = Table::make();
  // The three sides are made even when no goal uses them. They match the values of GOAL_SIDES,
  // which is why the lookup by side further down needs no test.
  for (const char* side : {"offline", "blue", "red"}) {
    TableRef t = Table::make();
    t->set("conditions", Value(Table::make()));
    t->set("actions", Value(Table::make()));
    t->set("func", Value(Table::make()));
    out->set(side, Value(t));
  }
  std::int64_t n = 0;
  for (const Value& goal : goals) {
    ++n;
    const auto side = side_key(field_of(goal, "side"));
    const Value* rules = field_of(goal, "rules");
    // A goal with no known side or no rules gets no Lua but keeps its number, so later goals do
    // not move up.
    if (!side || ed_triggers::_ordered(rules).empty()) continue;
    Table& t = *out->find(Key(*side))->table();
    const std::string p = std::to_string(n);
    if (!omit.count(n)) {
      std::string condition;
      // Verbatim text comes first, so `defs` may be null as long as the goals compiled here are in
      // `verbatim` or `omit`.
      if (auto it = verbatim.find(n); it != verbatim.end()) condition = it->second;
      else if (defs) condition = compile_conditions(rules, *defs, group_names);
      else throw DefinitionsUnavailable("ED's trigger definitions are needed to compile a goal");
      t.find("conditions")->table()->set(Key(n), Value(condition));
    }
    const Value* score = field_of(goal, "score");
    std::string score_text;
    // The score must be a number: a text such as "10", an infinity or a missing score throws, even
    // for a goal whose condition is omitted.
    if (score && score->is_integer()) score_text = std::to_string(*score->if_integer());
    else if (score && score->is_real() && std::isfinite(*score->if_real())) score_text = _lua_tostring(*score);
    else
      throw CompileFault("goal " + p + " has a score that is no number (" +
                         (score ? (score->if_text() ? pyfmt::repr(*score->if_text()) : std::string("not a number"))
                                : std::string("none")) +
                         ")");
    t.find("actions")->table()->set(Key(n), Value("a_set_mission_result(" + score_text + ")"));
    t.find("func")->table()->set(Key(n), Value("if mission.result." + *side + ".conditions[" + p +
                                                   "]() then mission.result." + *side + ".actions[" + p + "]() end"));
  }
  // Counts the skipped goals too.
  out->set("total", Value(n));
  return out;
}

}  // namespace wendral::ed_triggers
