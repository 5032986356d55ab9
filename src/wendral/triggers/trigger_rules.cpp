// The rule record, the entry check and the dispatch it leads to, and the rollback of the texts a refused
// request minted.
#include "wendral/triggers/trigger_rules.h"

#include <algorithm>
#include <cctype>

#include "wendral/boundary/trigger_kinds.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/trigger_rules_internal.h"

namespace wendral::trigger_rules {

// ---- the rule record ----

std::string token_of(std::string_view type) {
  std::string out;
  // The cast to unsigned char matters because std::tolower is undefined for negative char values,
  // which bytes above 127 can be. "Flag_Is_True" gives "flagistrue".
  for (char c : type)
    if (c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Looks the word up after lower-casing and trimming, so " Start " finds "start" and gives a rule
// with predicate "triggerStart". The spelling "triggerContinious" is the value stored in the rule,
// so it has to stay as it is. A value that is not text matches no row and is refused like an
// unknown word.
Rule make_rule(const json& trigger_type, const std::string& comment) {
  static const std::vector<std::pair<std::string, std::string>> types = {
      {"once", "triggerOnce"},          {"triggeronce", "triggerOnce"},           {"continuous", "triggerContinious"},
      {"continious", "triggerContinious"}, {"triggercontinious", "triggerContinious"}, {"start", "triggerStart"},
      {"triggerstart", "triggerStart"}};
  const std::string word = trigger_type.is_string() ? trimmed(lower(trigger_type.get<std::string>())) : "";
  for (const auto& [w, predicate] : types)
    if (trigger_type.is_string() && w == word) return Rule(predicate, comment);
  refuse("Unknown trigger_type " + lit(trigger_type) + ". Use 'once', 'continuous', or 'start'.");
}

// The counter is raised before it is used, so the first entry gets key 1 and list order becomes
// key order. An empty list gives an empty table.
TableRef numbered(const std::vector<TableRef>& entries) {
  TableRef t = Table::make();
  std::int64_t i = 0;
  for (const TableRef& e : entries) t->set(Key(++i), Value(e));
  return t;
}

TableRef trigger_entry(const Rule& rule) {
  TableRef t = Table::make();
  t->set(Key("comment"), Value(rule.comment));
  t->set(Key("eventlist"), Value(std::string()));
  t->set(Key("predicate"), Value(rule.predicate));
  t->set(Key("rules"), Value(numbered(rule.rules)));
  t->set(Key("actions"), Value(numbered(rule.actions)));
  return t;
}

// ---- the entry check ----

void entries_checked(const json& entries, const std::string& kind, bool track_params, std::string_view param,
                     const Builder& build) {
  // Anything but a list ends the check without a refusal and without a call to the builder.
  if (!entries.is_array()) return;
  const std::string list = param.empty() ? kind + "s" : std::string(param);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const json& entry = entries[i];
    const std::string place = list + "[" + std::to_string(i) + "]";
    if (!entry.is_object()) {
      // Not a {type, params} map: the dispatch finds no type in it and refuses it as such.
      ParamReads none;
      build("", none);
      continue;
    }
    // Runs before the type and params checks, so a parameter written beside 'params' is reported
    // as misplaced even when the type is missing too.
    std::vector<std::string> stray;
    for (auto it = entry.begin(); it != entry.end(); ++it)
      if (it.key() != "type" && it.key() != "params") stray.push_back(it.key());
    if (!stray.empty()) {
      // The JSON type keeps keys in the order given; sorting makes the refusal the same whatever
      // that order was.
      std::sort(stray.begin(), stray.end());
      const json type = entry.contains("type") ? entry["type"] : json("");
      refuse(kind + " " + lit(type) + ": unrecognised key" + (stray.size() > 1 ? "s" : "") + " " + lit(json(stray)) +
             " beside 'type' and 'params'. Every parameter goes INSIDE 'params' -- a key beside it is never read.");
    }
    // A missing type becomes null and fails the text check below, so absent and wrongly typed
    // share one refusal.
    const json type = entry.contains("type") ? entry["type"] : json(nullptr);
    if (!type.is_string())
      refuse(place + ".type must be text, the " + kind + "'s type, not " + lit(type) + ".");
    // Missing and null params both count as no parameters and reach the builder as an empty
    // object.
    const json params = entry.contains("params") ? entry["params"] : json(nullptr);
    if (!params.is_null() && !params.is_object()) {
      std::string shown = lit(params);
      // Text longer than 80 bytes keeps its first 77 and gains three dots, 80 in all.
      if (shown.size() > 80) shown = shown.substr(0, 77) + "...";
      refuse(place + ".params must be an object of the " + kind + "'s parameters, not " + shown + ".");
    }
    ParamReads p(params.is_object() ? params : json::object());
    // The lookup goes by kind, not by the list's name in refusals: kind "condition" looks under
    // "conditions" even when `param` is "rules". `kinds` points into the row found, and a type
    // without a row keeps the defaults of ParamReads.
    if (const trigger_kinds::TypeKinds* row = trigger_kinds::for_entry(kind + "s", type)) {
      p.kinds = &row->table;
      p.kinds_owner = row->name;
      p.kinds_label = row->name + ": ";
      p.kinds_end = "";
    }
    const std::string type_text = type.get<std::string>();
    build(type_text, p);
    // Has to follow the build, since a parameter counts as read only once the builder has asked
    // for it. A refusal here therefore comes after the entry was built, and texts it minted go
    // only if the caller runs inside no_text_left_on_refusal.
    if (track_params) refuse_unread(type_text, p);
  }
}

void refuse_unread(const std::string& type, const ParamReads& p) {
  const std::vector<std::string> unread = p.unread();
  if (unread.empty()) return;
  std::vector<std::string> read(p.read.begin(), p.read.end());
  std::sort(read.begin(), read.end());
  std::string text = type + ": unrecognised parameter" + (unread.size() > 1 ? "s" : "") + " " +
                     pyfmt::quoted_given(unread) + ". ";
  text += read.empty() ? std::string("It takes no parameters.") : "Parameters it read: " + join(read, ", ") + ".";
  refuse(text);
}

// Unlike refuse_unread, this compares the names with the fixed ACTION_PARAMS table, so it needs no
// build first. A token without a row there passes unchecked, as do params that are not an object.
void validate_action_params(const json& action_type, const std::string& token, const json& params) {
  const ActionParams* ap = action_params(token);
  if (!ap) return;
  const std::set<std::string> names = ap->all_names();
  std::vector<std::string> unknown;
  if (params.is_object())
    for (auto it = params.begin(); it != params.end(); ++it)
      if (!names.count(it.key())) unknown.push_back(it.key());
  if (unknown.empty()) return;
  std::sort(unknown.begin(), unknown.end());
  refuse(str_of(action_type) + ": unrecognised parameter" + (unknown.size() > 1 ? "s" : "") + " " +
         pyfmt::quoted_given(unknown) + ". Valid parameters: " + ap->describe() + ".");
}

// ---- the dispatch ----

void add_row(std::vector<BranchRow>& rows, const std::string& type, Branch build,
             const std::vector<std::string>& extra) {
  // Only the type's own token is normalised. Extra tokens are stored as given and must already be
  // lower-case without underscores, or a token made by token_of will not match them.
  std::vector<std::string> tokens = {token_of(type)};
  for (const auto& e : extra) tokens.push_back(e);
  rows.push_back(BranchRow{tokens, type, std::move(build)});
}

std::vector<std::string> types_of(const std::vector<BranchRow>& rows) {
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.type);
  return names;
}

std::string supported(const std::vector<BranchRow>& rows) { return join(types_of(rows), ", "); }

// Compares tokens exactly and takes the first match, so an earlier row wins when two share a
// token. The pointer leads into `rows` and holds only while that vector is neither changed nor
// destroyed.
const BranchRow* branch_for(const std::vector<BranchRow>& rows, const std::string& token) {
  for (const auto& r : rows)
    for (const auto& t : r.tokens)
      if (t == token) return &r;
  return nullptr;
}

namespace detail {

// Handed out by reference so that no_text_left_on_refusal can set it and put it back. One pointer
// serves the whole process, not one per thread, and it does not own the mission.
const kestrix::Mission*& texts_kept_for() {
  static const kestrix::Mission* kept = nullptr;
  return kept;
}

// Records which keys exist, not their texts, so a restore can remove additions but cannot bring
// back a text that was changed or erased.
TextSnapshot snapshot_texts(const kestrix::Mission& m) {
  TextSnapshot s;
  s.counter = m.archive.max_dict_id;
  for (const auto& [language, table] : m.archive.dictionaries) {
    std::set<std::string> keys;
    for (const auto& e : *table) keys.insert(e.key.text_form());
    s.held.emplace_back(language, std::move(keys));
  }
  return s;
}

void restore_texts(kestrix::Mission& m, const TextSnapshot& s) {
  // The names are copied first because the loop below may erase dictionaries, which must not
  // happen while iterating over them.
  std::vector<std::string> languages;
  for (const auto& [language, table] : m.archive.dictionaries) languages.push_back(language);
  for (const std::string& language : languages) {
    const std::set<std::string>* held = nullptr;
    for (const auto& [l, keys] : s.held)
      if (l == language) held = &keys;
    // A language absent from the snapshot was added since, so its whole dictionary goes.
    if (!held) {
      m.archive.dictionaries.erase(language);
      continue;
    }
    TableRef& table = *m.archive.dictionaries.find(language);
    // New keys are gathered before erasing, so the table is not altered while it is being walked.
    std::vector<Key> minted;
    for (const auto& e : *table)
      if (!held->count(e.key.text_form())) minted.push_back(e.key);
    for (const Key& k : minted) table->erase(k);
  }
  // With the counter at 12 before the work and two keys minted as 13 and 14, both keys are gone by
  // now and the counter returns to 12.
  m.archive.max_dict_id = s.counter;
}

}  // namespace detail

}  // namespace wendral::trigger_rules
