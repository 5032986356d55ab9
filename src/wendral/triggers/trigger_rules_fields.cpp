// The shared readers of trigger requests: text helpers, entries completed from the editor's definitions, the
// kinds, the parameter reads, the value checks and the minted texts.
#include <cctype>
#include <utility>

#include "kestrix/value_json.h"
#include "wendral/boundary/trigger_kinds.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/trigger_rules_internal.h"

namespace wendral::trigger_rules {

// Turns the parameters of a trigger request into condition and action tables the Mission Editor's
// definitions recognise. The readers req, plain and seeded take values from the request, the
// checks hold them to a kind, and the results collect as slots in a Fields list. make_c and make_a
// hand that list to complete, which fills seeded slots from the definitions, writes the slots in
// order and then adds the predicate's remaining fields. Invalid input leaves as an exception,
// either RuleRefusal from here or an error of param_kinds. The definitions of an open build scope
// are used before a fresh read.
[[noreturn]] void refuse(const std::string& text) { throw RuleRefusal(text); }

std::string lit(const json& v) { return pyfmt::repr(v); }

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values,
  // which bytes outside ASCII can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(const std::string& s) {
  // Finds the first and last characters that are not whitespace: in "  ab " these are 2 and 3, so
  // two characters are kept. Text of whitespace alone has no first one and gives empty text.
  const auto b = s.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\n\r\f\v");
  return s.substr(b, e - b + 1);
}

bool blank_text(const json& v) { return v.is_string() && trimmed(v.get<std::string>()).empty(); }

// Goes by how the number is stored, so 2 passes while 2.0, true and "2" do not.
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

void put(Fields& f, const std::string& key, Value v) { f.push_back(Slot{key, std::move(v), std::nullopt}); }

namespace {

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

// Tells whether a default is too empty to stand in for a required parameter. Nil, a function,
// empty text and a table holding nothing but nil or empty text count as empty; 0 and false are
// real defaults and do not.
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

// Runs when the request left a required parameter out. The refusal names the request's key, not
// the editor's field, since the caller knows the former.
Value seed_value(const Seed& seed, const ed_triggers::FieldDefinition* field) {
  if (!field || empty_default(field->default_value)) refuse(seed.label + " requires '" + seed.key + "' param.");
  return ed_triggers::value_of_default(field->default_value);
}

// Builds one entry for both kinds. `m` is null for conditions, which also switches off the minting
// of dictionary texts below. Fields the caller gave win over the definition, because the last loop
// skips an id the entry already has.
TableRef complete(std::string_view kind, const std::string& predicate, Fields fields, kestrix::Mission* m) {
  // The definitions do not depend on the mission: an open scope's serve whatever mission it was opened on.
  const BuildScope::Held* held = open_scope();
  // The handle stays in a local variable because `km`, `pred` and the field pointers all point
  // into what it holds. Without held definitions the read happens here, and its failure goes to
  // the caller.
  const ed_triggers::DefinitionsRef defs =
      held && held->definitions ? held->definitions : ed_triggers::definitions();
  const ed_triggers::KindMap& km = kind == "conditions" ? defs->conditions : defs->actions;
  const ed_triggers::PredicateDefinition* pred = km.find(predicate);
  // Dropping the last letter turns "conditions" into "condition" and "actions" into "action" for
  // the message.
  if (!pred)
    refuse(lit(predicate) + " is not a trigger " + std::string(kind.substr(0, kind.size() - 1)) +
           " this DCS install's Mission Editor defines.");
  auto field_of = [&](const std::string& id) -> const ed_triggers::FieldDefinition* {
    for (const auto& f : pred->fields)
      if (f.id && *f.id == id) return &f;
    return nullptr;
  };
  // Seeds must be settled before the slots are written, or the entry would receive the nil
  // placeholder that seeded left in the slot.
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
    // An action's text field gets its own new, empty dictionary text instead of the editor's
    // default. This needs a known dictionary field and a text widget, and a_do_script is left out,
    // so its text field takes the default like other fields.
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

}  // namespace

TableRef make_c(const std::string& predicate, Fields fields) {
  return complete("conditions", predicate, std::move(fields), nullptr);
}

TableRef make_a(kestrix::Mission& m, const std::string& predicate, Fields fields) {
  return complete("actions", predicate, std::move(fields), &m);
}

// ---- kinds ----

namespace {

Kind yes_no_kind() {
  Kind k = param_kinds::make_kind(param_kinds::BOOLEAN);
  k.kind_sentence = "{name} takes true or false; got {value!r}.";
  return k;
}

const trigger_kinds::TypeKinds* row_of(std::string_view kind, const std::string& type) {
  for (const auto& t : kind == "conditions" ? trigger_kinds::CONDITIONS() : trigger_kinds::ACTIONS())
    if (t.name == type) return &t;
  return nullptr;
}

}  // namespace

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

// A list kind of a type's row with its builder mark cleared, so that the check holds a value to its list.
Kind list_kind(std::string_view kind, const std::string& type, const std::string& param) {
  const trigger_kinds::TypeKinds* row = row_of(kind, type);
  if (!row) throw param_kinds::NotInTable(type, param);
  auto it = row->table.find(param);
  if (it == row->table.end()) throw param_kinds::NotInTable(type, param);
  // A copy, so that clearing the mark leaves the shared table row as it was.
  Kind k = it->second;
  k.by_builder.clear();
  return k;
}

// ---- reading parameters ----

json req(ParamReads& p, const std::string& key, const std::string& label) {
  const std::optional<json> v = p.get(key);
  if (!v || v->is_null()) refuse(label + " requires '" + key + "' param.");
  // Blank text and empty lists or maps are refused as empty, while 0 and false pass as values.
  if (blank_text(*v) || ((v->is_array() || v->is_object()) && v->empty()))
    refuse(label + " requires '" + key + "' param, and it is empty.");
  return *v;
}

json plain(ParamReads& p, const std::string& key, json fallback) {
  // Only an absent or null parameter takes the fallback; empty text is returned as given.
  const std::optional<json> v = p.get(key);
  return v && !v->is_null() ? *v : fallback;
}

void seeded(Fields& f, const std::string& field, ParamReads& p, const std::string& key, const std::string& label) {
  const std::optional<json> v = p.get(key);
  if (!v || v->is_null()) {
    // The slot holds nil and remembers label and key, so that complete can fill it from the
    // default or refuse in this request's words. A parameter that is present but blank does not
    // come this way: req refuses it.
    f.push_back(Slot{field, Value(), Seed{label, key}});
    return;
  }
  put(f, field, to_value(req(p, key, label)));
}

// ---- value checks and minted texts ----

std::pair<std::string, std::string> dict_text(kestrix::Mission& m, const std::string& field,
                                              const std::optional<std::string>& value) {
  const std::string* label = dictionary_label(field);
  // A field without a dictionary label is minted under its own name, and no value means empty
  // text. The one key is returned twice, for the field itself and for its KeyDict_ companion.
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

// Turns a failed id check into none, so that the caller can refuse in its own words.
// TextIsNotANumber is caught first and passed on, since its message should reach the request
// unchanged.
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
  // Called for the exception alone: digits sent as text go through the id check so that its
  // refusal is raised, and other text passes without a word.
  if (digit_text(v)) an_id(v, field, label);
}

json trigger_number(const json& v, const std::string& field, const std::string& label, bool whole) {
  return param_kinds::check(label + ": " + field, v,
                            param_kinds::make_kind(whole ? param_kinds::WHOLE : param_kinds::NUMBER), "");
}

}  // namespace wendral::trigger_rules
