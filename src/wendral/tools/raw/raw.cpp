// The raw tools: path tokens and walks over the mission table, get_raw_lua, and set_raw_lua's write, reload and read-back.
#include "wendral/tools/raw/raw.h"
#include "wendral/tools/raw/key_listing.h"
#include "wendral/tools/raw/typed_ranges.h"
#include "mcp/json_reader.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kestrix/errors.h"
#include "kestrix/limits.h"
#include "kestrix/value_json.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/settings/section_kinds.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/value_text.h"
#include "wendral/boundary/tool_kinds.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/triggers/rule_refs.h"
#include "wendral/triggers/trigger_section.h"
#include "wendral/triggers/zones.h"

namespace wendral::tools::raw {

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using mcp::json;

namespace {

namespace t = mcp::types;

ConditionNames& condition_names_source() {
  static ConditionNames source;
  return source;
}

std::set<std::string> condition_names() {
  if (condition_names_source()) return condition_names_source()();
  std::set<std::string> out;
  for (const auto& def : ed_triggers::definitions()->conditions.all()) out.insert(def.name);
  return out;
}





std::vector<std::int64_t> integer_keys(const Table& t) {
  std::vector<std::int64_t> out;
  for (const auto& e : t)
    if (auto i = e.key.if_integer()) out.push_back(*i);
  std::sort(out.begin(), out.end());
  return out;
}

// The digits of a run of Unicode decimal digits as ASCII, leading zeros dropped; false when a
// character of the run is no decimal digit.
bool decimal_digits(std::string_view run, std::string& digits) {
  digits.clear();
  std::size_t at = 0;
  if (run.empty()) return false;
  while (at < run.size()) {
    UChar32 c;
    U8_NEXT(run.data(), at, run.size(), c);
    if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER) return false;
    const int d = u_charDigitValue(c);
    if (digits.empty() && d == 0) continue;
    digits += static_cast<char>('0' + d);
  }
  if (digits.empty()) digits = "0";
  return true;
}

Token index_token(const std::string& digits) {
  Token tok{true, digits, std::nullopt};
  if (digits.size() <= 18) tok.index = std::stoll(digits);
  else if (digits.size() == 19 && digits <= "9223372036854775807") tok.index = std::stoll(digits);
  return tok;
}

// The sub-table of a table, or null.

// Numbers (booleans counted as 0 and 1) as a double, for the loose comparison.
std::optional<double> loose_number(const Value& v) {
  if (auto b = v.if_boolean()) return *b ? 1.0 : 0.0;
  if (auto i = v.if_integer()) return static_cast<double>(*i);
  if (auto d = v.if_real()) return *d;
  return std::nullopt;
}

// The values of a table in the order of their keys: whole-number keys ascending, then the others
// ascending; nothing for anything else.
std::vector<std::pair<Key, Value>> ordered(const Value& v) {
  std::vector<std::pair<Key, Value>> out;
  if (!v.is_table()) return out;
  const Table& t = *v.table();
  for (const auto& e : t) out.emplace_back(e.key, e.value);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    const bool ai = a.first.is_integer(), bi = b.first.is_integer();
    if (ai != bi) return ai;
    if (ai) return *a.first.if_integer() < *b.first.if_integer();
    return a.first.text_form() < b.first.text_form();
  });
  return out;
}

using kestrix::empty_or_false;

// Reads a text as JSON as Python's reader does: NaN, Infinity and -Infinity taken as numbers.
std::optional<json> read_json_text(const std::string& text) {
  if (!mcp::within_nesting_limit(text)) return std::nullopt;
  static const std::string marker = std::string("\x01wendral-nonfinite:");
  std::string rewritten;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (in_string) {
      rewritten += c;
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = true;
      rewritten += c;
      ++i;
      continue;
    }
    bool replaced = false;
    for (const char* word : {"-Infinity", "Infinity", "NaN"}) {
      const std::size_t n = std::char_traits<char>::length(word);
      if (text.compare(i, n, word) == 0) {
        rewritten += "\"\\u0001" + marker.substr(1) + word + "\"";
        i += n;
        replaced = true;
        break;
      }
    }
    if (!replaced) rewritten += text[i++];
  }
  json parsed = json::parse(rewritten, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  std::function<void(json&)> restore = [&](json& j) {
    if (j.is_string()) {
      const std::string& s = j.get_ref<const std::string&>();
      if (s.rfind(marker, 0) == 0) {
        const std::string word = s.substr(marker.size());
        const double inf = std::numeric_limits<double>::infinity();
        j = word == "NaN" ? std::numeric_limits<double>::quiet_NaN() : word == "Infinity" ? inf : -inf;
      }
    } else if (j.is_structured()) {
      for (auto& item : j) restore(item);
    }
  };
  restore(parsed);
  return parsed;
}

// An error's text as a sentence: a full stop added unless it ends with one, and without a closing "Nothing was
// changed.", which the refusal says of the section in its own words.
std::string sentence(std::string text) {
  if (const std::string_view end = " Nothing was changed."; text.ends_with(end)) text.resize(text.size() - end.size());
  return !text.empty() && text.back() == '.' ? text : text + ".";
}

bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The refusal of a null that would be held as the text 'None', naming each such path.
std::string none_text_refusal(const std::string& path, const std::vector<std::string>& nones) {
  std::string listed;
  bool halo = false;
  for (const auto& s : nones) {
    listed += (listed.empty() ? "" : ", ") + pyfmt::repr(s);
    halo = halo || ends_with(s, "halo.preset");
  }
  return "set_raw_lua did not write " + said(path) + ": kestrix cannot hold " + listed +
         " as nil -- it would be saved as the text 'None'. Write one of its values instead." +
         (halo ? " weather.halo.preset 'off' is no halo." : "") + " The section is unchanged.";
}

std::string nonfinite_shown(double d) {
  if (std::isnan(d)) return "nan";
  return d > 0 ? "inf" : "-inf";
}

// How many arrays and objects deep a JSON value nests (0 for a number or a text).
int json_nesting(const json& value) {
  int deepest = 0;
  std::vector<std::pair<const json*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const json& inner : *v) pending.emplace_back(&inner, depth + 1);
  }
  return deepest;
}

// ---- the sections set_raw_lua writes ----

using ReloadFn = void (*)(kestrix::Mission&, const Value&);

// The weather, enforced options and ground control loaders: the table becomes the section, as a
// file's own table would, keeping what the section's model holds. A halo without a preset is no weather
// the editor writes, and the enforced options hold their labels as a value.
Value modelled_section(kestrix::Mission& mission, const char* name, const Value& table) {
  return section_kinds::kept(name, table, mission.mission->find(name));
}

void load_weather(kestrix::Mission& mission, const Value& table) {
  if (const Table* halo = kestrix::child_table(table.table(), "halo"))
    if (!halo->contains("preset")) throw kestrix::ValueError("the weather's halo table has no preset");
  mission.mission->set("weather", modelled_section(mission, "weather", table).clone());
}

void load_forced_options(kestrix::Mission& mission, const Value& table) {
  const Table* held = kestrix::child_table(mission.mission.get(), "forcedOptions");
  if (held && held->contains("labels") && !(table.table() && table.table()->contains("labels")))
    throw kestrix::ValueError("the enforced options keep their labels as a value: 0 is no labels");
  mission.mission->set("forcedOptions", modelled_section(mission, "forcedOptions", table).clone());
}

void load_ground_control(kestrix::Mission& mission, const Value& table) {
  mission.mission->set("groundControl", modelled_section(mission, "groundControl", table).clone());
}

struct Section {
  const char* name;
  ReloadFn reload;
  const char* fn_name;
  bool by_kinds;  // the loader keeps what the section's model of kinds knows (section_kinds); else trigger_section's
  const char* example;  // a field of the section, as a refusal of the whole section shows one
};

const Section RELOADABLE[] = {
    {"weather", load_weather, "Weather.load_from_dict", true, "weather.clouds.density"},
    {"forcedOptions", load_forced_options, "ForcedOptions.load_from_dict", true,
     "forcedOptions.cockpitStatusGreenMessages"},
    {"triggers", _reload_zones, "_reload_zones", false, "triggers.zones[1].radius"},
    {"groundControl", load_ground_control, "GroundControl.load_from_dict", true, "groundControl.roles.instructor.blue"},
    {"goals", _reload_goals, "_reload_goals", false, "goals[1].score"},
};

// The refusal of a write whose path the section's model does not keep.
std::string path_not_kept(const std::string& path, const std::string& section) {
  const std::string shown = pyfmt::repr(section);
  return "set_raw_lua did not write " + said(path) + ": kestrix's model of the " + shown +
         " section does not keep that path, so it would never reach the saved mission. The section is unchanged. "
         "get_raw_lua(" + shown + ") shows the paths it keeps.";
}

// The keys a path's steps name in a table: an index a whole-number key (its digits when past the integer range).
std::vector<Key> keys_of(const std::vector<Token>& tokens) {
  std::vector<Key> keys;
  for (const Token& t : tokens) keys.push_back(t.is_index && t.index ? Key(*t.index) : Key(t.text));
  return keys;
}

const char* const TYPED_TOOL_KEYS[] = {"coalition", "coalitions"};
const char* const UNSUPPORTED_KEYS[] = {"map", "date", "trig", "start_time", "trigrules"};

std::string exception_type(const std::exception& e) {
  if (auto r = dynamic_cast<const Refusal*>(&e)) return std::string(r->kind());
  if (dynamic_cast<const kestrix::ValueError*>(&e)) return "ValueError";
  return "RuntimeError";
}

// The held value of a section, so that a refused write can put back exactly what was there.
struct HeldSection {
  std::string name;
  std::optional<Value> value;  // none: the mission table had no such key
  void restore(kestrix::Mission& mission) const {
    if (value) mission.mission->set(name, *value);
    else mission.mission->erase(name);
  }
};

HeldSection hold(const kestrix::Mission& mission, const std::string& name) {
  const Value* v = mission.mission->find(name);
  return {name, v ? std::optional<Value>(*v) : std::nullopt};
}

// The first-level keys under which a read carries the warnings of entries it could not compile.
constexpr const char* TRIGGER_SECTION_KEYS[] = {"trig", "trigrules", "goals", "result"};

// The trigger section's keys as a save writes them, for a write of `section` (triggers or goals, the sections
// set_raw_lua writes that are not saved alone): a goals write builds them as a save does, any other inside the
// reading scope, where an entry the installed editor does not define does not stop the build.
TableRef _read_dict(const kestrix::Mission& mission, const std::string& section) {
  if (section == "goals") return trigger_section::saved_keys(mission);
  trigger_section::Reading reading;
  return trigger_section::saved_keys(mission);
}

// A table as a save writes it, built inside the reading scope, with what the trigger section could not compile.
struct ReadView {
  TableRef table;
  std::vector<trigger_section::ReadRecord> records;
};

// The view kept under `name` until the next change, built by `build`.
template <typename Build>
std::shared_ptr<const ReadView> reading_view(const Session& session, const char* name, Build build) {
  return kept_view<ReadView>(session, name, [&] {
    auto view = std::make_shared<ReadView>();
    trigger_section::Reading reading;
    view->table = build(*session.mission);
    view->records = reading.records();
    return view;
  });
}

// The whole mission table as a save writes it.
std::shared_ptr<const ReadView> read_view(const Session& session) {
  return reading_view(session, "saved_in_reading_scope",
                      [](const kestrix::Mission& m) { return model_rules::mission_table(m); });
}

// The trigger section's keys as the save writes them, built alone inside the reading scope, with what it could
// not compile; kept for the reads until the next change.
std::shared_ptr<const ReadView> trigger_keys_view(const Session& session) {
  return reading_view(session, "trigger_keys_in_reading_scope",
                      [](const kestrix::Mission& m) { return trigger_section::saved_keys(m); });
}

Value section_of_table(const TableRef& table, const std::string& name) {
  const Value* v = table->find(name);
  return v ? v->clone() : Value();
}

}  // namespace

// ---- paths ----

std::vector<Token> _parse_path(const std::string& path) {
  std::vector<Token> out;
  auto separator = [](char c) { return c == '.' || c == '[' || c == ']'; };
  std::size_t i = 0;
  while (i < path.size()) {
    const char c = path[i];
    if (c == '[') {
      std::size_t close = path.find(']', i + 1);
      std::string digits;
      if (close != std::string::npos && decimal_digits(std::string_view(path).substr(i + 1, close - i - 1), digits)) {
        out.push_back(index_token(digits));
        i = close + 1;
        continue;
      }
    }
    if (separator(c)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < path.size() && !separator(path[end])) ++end;
    out.push_back(Token::key(path.substr(i, end - i)));
    i = end;
  }
  return out;
}

std::string _fmt_path(const std::vector<Token>& tokens) {
  if (tokens.empty()) return "<root>";
  std::string out;
  for (const Token& tok : tokens) {
    if (tok.is_index) out += "[" + tok.text + "]";
    else out += (out.empty() ? "" : ".") + tok.text;
  }
  return out;
}

// The shown form of a value, up to the bound a refusal repeats of what the call gave.
std::string shown(const Value& v) { return pyfmt::excerpt(value_text::repr(v)); }

RawRefusal _path_error(const std::string& op, const std::string& full_path, const std::vector<Token>& consumed,
                       const std::string& detail, const std::string& hint) {
  std::string text = op + " failed on path " + said(full_path) + ": " + detail + " (failure at " +
                     pyfmt::excerpt(_fmt_path(consumed)) + ").";
  if (!hint.empty()) text += " Hint: " + hint;
  return RawRefusal(text);
}

namespace {

// The index a text token's digits name when the table holds that number as a key, else none: the text 1 never
// matches the number 1, and the hint says how to reach it.
std::optional<Token> number_key_named_as_text(const Table& t, const Token& step) {
  std::string digits;
  if (step.is_index || !decimal_digits(step.text, digits)) return std::nullopt;
  const Token index = index_token(digits);
  if (!index.index || !t.contains(Key(*index.index))) return std::nullopt;
  return index;
}

// The refusal of an index a table lacks; `from_1` gives index 0 the hint that tables are keyed from 1 also where the
// table holds no whole-number key yet.
RawRefusal index_not_found(const Table& t, const Token& step, const std::string& op, const std::string& full_path,
                           const std::vector<Token>& consumed, bool from_1 = false) {
  auto keys = integer_keys(t);
  std::string hint;
  if (step.index == 0 && ((!keys.empty() && keys.front() == 1) || (from_1 && keys.empty())))
    hint = "DCS Lua tables (zones, triggers, units, etc.) are 1-indexed; the lowest valid index is 1, not 0.";
  else if (!keys.empty() && (!step.index || *step.index > keys.back()))
    hint = "valid index range is [" + std::to_string(keys.front()) + ".." + std::to_string(keys.back()) + "].";
  return _path_error(op, full_path, consumed,
                     "index [" + pyfmt::excerpt(step.text) + "] not found in 1-indexed table (available integer keys: " +
                         integer_keys_listed(keys, step.index) + ")",
                     hint);
}

RawRefusal key_not_found(const Table& t, const Token& step, const std::string& op, const std::string& full_path,
                         const std::vector<Token>& consumed) {
  std::string hint;
  if (const std::optional<Token> index = number_key_named_as_text(t, step)) {
    std::vector<Token> reached;
    if (!consumed.empty()) reached.push_back(consumed.back());
    reached.push_back(*index);
    hint = "the key " + index->text + " of this table is a number, which a name after a dot never matches; write it "
           "as an index: " + _fmt_path(reached) + ".";
  }
  return _path_error(op, full_path, consumed,
                     "key " + said(step.text) + " not found (available keys at this level: " + keys_listed(t, step.text) +
                         ")",
                     hint);
}

// The length of a list: a table whose keys are the whole numbers 1 to n and nothing else (an empty table a list of
// none); nothing for any other table, which keeps whatever keys it holds.
std::optional<std::int64_t> list_length(const Table& t) {
  if (t.empty()) return 0;
  if (!t.all_integer_keys()) return std::nullopt;
  const auto keys = integer_keys(t);
  if (keys.front() != 1 || keys.back() != static_cast<std::int64_t>(keys.size())) return std::nullopt;
  return keys.back();
}

// Whether a path's key is a negative whole number written as text (the path a[-1] names the text -1).
bool negative_number_text(const Token& step) {
  if (step.is_index || step.text.size() < 2 || step.text[0] != '-') return false;
  return std::all_of(step.text.begin() + 1, step.text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A list of `n` entries stays one the game reads whole, up to its first gap: an index writes one of its entries, or
// the next one at its end; past that, or below 1, the write would leave a gap or a key the game never reads as part
// of it. Index 0 is refused before, as on any table keyed from 1.
void refuse_gap(const Table& list, std::int64_t n, const Token& last, const std::string& full_path,
                const std::vector<Token>& consumed) {
  const bool past = last.is_index && (!last.index || *last.index > n + 1);
  if (!past && !negative_number_text(last)) return;
  const std::string next = "[" + std::to_string(n + 1) + "]";
  const std::string detail =
      n == 0 ? "index [" + pyfmt::excerpt(last.text) + "] is not the first entry of this empty list (available integer keys: [])"
             : "index [" + pyfmt::excerpt(last.text) + "] is not an entry of this list, whose entries are keyed 1 to " +
                   std::to_string(n) + " (available integer keys: " + integer_keys_listed(integer_keys(list), last.index) + ")";
  throw _path_error("set_raw_lua", full_path, consumed, detail,
                    "DCS Lua tables (zones, triggers, units, etc.) are 1-indexed and the game reads a list only up to "
                    "its first gap: " +
                        (n == 0 ? "its first entry is " + next + "."
                                : "write one of [1.." + std::to_string(n) + "], or " + next +
                                      " to add an entry at its end."));
}

// Removes entry `at` of a list of `n` entries, the entries after it moving down by one, so that it stays keyed 1 to
// n - 1.
void remove_from_list(Table& list, std::int64_t at, std::int64_t n) {
  if (at < 1 || at > n) return;
  for (std::int64_t k = at; k < n; ++k) list.set(Key(k), *list.find(Key(k + 1)));
  list.erase(Key(n));
}

}  // namespace

Value _step_descend(const Value& cur, const Token& step, const std::string& op, const std::string& full_path,
                    const std::vector<Token>& consumed) {
  const std::string n = step.text;
  if (step.is_index) {
    if (cur.is_table()) {
      const Table& t = *cur.table();
      if (step.index)
        if (const Value* v = t.find(Key(*step.index))) return *v;
      throw index_not_found(t, step, op, full_path, consumed);
    }
    throw _path_error(op, full_path, consumed,
                      "cannot apply integer index [" + n + "] to value of type " + value_text::kind_of(cur));
  }
  if (cur.is_table()) {
    const Table& t = *cur.table();
    if (const Value* v = t.find(Key(step.text))) return *v;
    throw key_not_found(t, step, op, full_path, consumed);
  }
  throw _path_error(op, full_path, consumed,
                    "cannot read key " + said(step.text) + " from value of type " + value_text::kind_of(cur));
}

Value _walk_read(const Value& root, const std::vector<Token>& tokens, const std::string& op,
                 const std::string& full_path) {
  if (tokens.empty()) throw RawRefusal(op + " failed: empty path");
  Value cur = root;
  std::vector<Token> consumed;
  for (const Token& tok : tokens) {
    cur = _step_descend(cur, tok, op, full_path, consumed);
    consumed.push_back(tok);
  }
  return cur;
}

std::pair<Value, Token> _walk_for_set(const Value& root, const std::vector<Token>& tokens, const std::string& op,
                                      const std::string& full_path) {
  if (tokens.empty()) throw RawRefusal(op + " failed: empty path");
  Value cur = root;
  std::vector<Token> consumed;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const Token& tok = tokens[i];
    if (!tok.is_index && cur.is_table() && !cur.table()->contains(Key(tok.text)) &&
        !number_key_named_as_text(*cur.table(), tok))
      cur.table()->set(Key(tok.text), Value(Table::make()));
    cur = _step_descend(cur, tok, op, full_path, consumed);
    consumed.push_back(tok);
  }
  const Token& last = tokens.back();
  if (last.is_index && !cur.is_table())
    throw _path_error(op, full_path, consumed,
                      "cannot apply integer index [" + last.text + "] at terminal step to value of type " +
                          value_text::kind_of(cur));
  if (!last.is_index && !cur.is_table())
    throw _path_error(op, full_path, consumed,
                      "cannot apply key " + said(last.text) + " at terminal step to value of type " +
                          value_text::kind_of(cur));
  // A new text key beside the number key its digits name would be a second entry, never the one meant.
  if (!last.is_index && !cur.table()->contains(Key(last.text)) && number_key_named_as_text(*cur.table(), last))
    throw key_not_found(*cur.table(), last, op, full_path, consumed);
  return {cur, last};
}

// ---- read-back checks ----

std::vector<std::string> _none_as_text(const Value& written, const Value& read_back, const std::string& path) {
  if (written.is_nil()) {
    auto s = read_back.if_text();
    if (s && *s == "None") return {path};
    return {};
  }
  if (!written.is_table() || !read_back.is_table()) return {};
  std::vector<std::string> out;
  for (const auto& e : *written.table()) {
    const Value* back = read_back.table()->find(e.key);
    if (!back) continue;
    auto found = _none_as_text(e.value, *back, path + "." + e.key.text_form());
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

std::vector<std::string> _dropped_keys(const Value& written, const Value& read_back, const std::string& path) {
  if (!written.is_table() || !read_back.is_table()) return {};
  std::vector<std::string> out;
  for (const auto& e : *written.table()) {
    const std::string sub_path = path + "." + e.key.text_form();
    const Value* back = read_back.table()->find(e.key);
    if (!back) {
      if (!e.value.is_nil()) out.push_back(sub_path);
      continue;
    }
    auto found = _dropped_keys(e.value, *back, sub_path);
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

bool same_value(const Value& a, const Value& b) {
  if (a.is_nil() || b.is_nil()) return a.is_nil() && b.is_nil();
  auto na = loose_number(a), nb = loose_number(b);
  if (na || nb) return na && nb && *na == *nb;
  if (a.is_text() || b.is_text()) return a.is_text() && b.is_text() && *a.if_text() == *b.if_text();
  const Table& ta = *a.table();
  const Table& tb = *b.table();
  if (ta.size() != tb.size()) return false;
  for (const auto& e : ta) {
    const Value* other = tb.find(e.key);
    if (!other || !same_value(e.value, *other)) return false;
  }
  return true;
}

// Whether the table holding a removed entry reads back as the working copy holds it after the removal,
// entry by entry in key order, whatever its keys became.
bool removal_took_effect(const Value& after_section, const std::vector<Token>& sub_tokens, const Value& container) {
  const std::vector<Token> parent(sub_tokens.begin(), sub_tokens.end() - 1);
  Value read;
  try {
    read = parent.empty() ? after_section : _walk_read(after_section, parent, "set_raw_lua(readback)", "");
  } catch (const RawRefusal&) {
    return false;
  }
  auto expected = ordered(container), found = ordered(read);
  if (!read.is_table() || expected.size() != found.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (!same_value(expected[i].second, found[i].second)) return false;
  return true;
}

// The dangling-reference sentences of the mission now that were not among those before.
std::vector<std::string> newly_dangling(const std::vector<std::string>& before, const kestrix::Mission& mission) {
  std::vector<std::string> out;
  for (std::string& d : rule_refs::dangling(mission))
    if (std::find(before.begin(), before.end(), d) == before.end()) out.push_back(std::move(d));
  return out;
}

// ---- section reloads ----

std::int64_t max_zone_id(const kestrix::Mission& mission) { return trigger_section::next_zone_id(mission) - 1; }

void _reload_zones(kestrix::Mission& mission, const Value& triggers) {
  const Value* zones_value = triggers.table() ? triggers.table()->find("zones") : nullptr;
  Value zones = empty_or_false(zones_value) ? Value(Table::make()) : *zones_value;
  if (!zones.is_table()) throw RawRefusal("triggers.zones is a table of zones; got " + value_text::kind_of(zones) + ".");
  struct Need {
    const char* key;
    bool (*ok)(const Value&);
    const char* kind;
  };
  static const Need needs[] = {
      {"zoneId", [](const Value& v) { return v.is_integer(); }, "an integer"},
      {"name", [](const Value& v) { return v.is_text(); }, "a string"},
      {"x", [](const Value& v) { return v.is_number(); }, "a number"},
      {"y", [](const Value& v) { return v.is_number(); }, "a number"},
  };
  const Table& zt = *zones.table();
  std::vector<const Table*> written;
  for (std::size_t i = 0; i < zt.size(); ++i) {
    const auto& e = zt.entry_at(i);
    const Key& key = e.key;
    const std::string place = "triggers.zones[" + key.text_form() + "]";
    const auto* ik = key.if_integer();
    const std::string hint = ik && *ik == 0 ? " (DCS tables are 1-indexed; zone 1 is zones[1])" : "";
    if (!e.value.is_table()) throw RawRefusal(place + " must be a zone table; got " + value_text::kind_of(e.value) + hint + ".");
    for (const Need& need : needs) {
      const Value* v = e.value.table()->find(need.key);
      if (!v || !need.ok(*v))
        throw RawRefusal(place + "." + need.key + " is missing or not " + need.kind + hint + ".");
    }
    zones::refuse_zone_shape(*e.value.table(), place, hint);
    if (const Value* props = e.value.table()->find("properties"); props && !props->is_nil() && !props->is_table())
      throw RawRefusal(place + ".properties must be a table of the zone's properties, each a table of key and value; "
                       "got " + value_text::kind_of(*props) + hint + ".");
    written.push_back(e.value.table());
  }
  // Each zone the write changes, and only those, held to the zone tools' rule: its held copy found by id once,
  // the names and ids of the others counted once.
  const zones::HeldZones held_zones(mission);
  const zones::ZoneCensus census(written);
  for (std::size_t i = 0; i < zt.size(); ++i) {
    const Table& zone = *written[i];
    const Table* was = held_zones.of(zone);
    if (was && *was == zone) continue;
    zones::refuse_zone_rules(mission, zone, was, census, "triggers.zones[" + zt.entry_at(i).key.text_form() + "]");
  }
  const std::int64_t highest = max_zone_id(mission);
  TableRef renumbered = Table::make();
  std::int64_t new_highest = highest;
  // The zones are the caller's own tables (set_raw_lua's working copy), taken as they are: a zone of many
  // properties is not held twice.
  for (auto& [key, zone] : ordered(zones)) {
    renumbered->push_back(zone);
    new_highest = std::max(new_highest, *zone.table()->find("zoneId")->if_integer());
  }
  Value* held = mission.mission->find("triggers");
  TableRef section = held && held->is_table() ? held->table()->clone() : Table::make();
  section->set("zones", Value(renumbered));
  mission.mission->set("triggers", Value(section));
  auto& data = mission.mission->meta().data;
  if (!data.is_object()) data = nlohmann::ordered_json::object();
  data["max_zone_id"] = new_highest;
}

void _reload_goals(kestrix::Mission& mission, const Value& goals) {
  std::vector<Value> before;
  if (const Value* held = mission.mission->find("goals"))
    for (auto& [k, v] : ordered(*held)) before.push_back(v);
  std::optional<std::set<std::string>> conditions;
  TableRef out = Table::make();
  std::size_t n = 0;
  for (auto& [key, entry] : ordered(goals)) {
    ++n;
    const std::string N = std::to_string(n);
    if (!entry.is_table()) throw RawRefusal("goals[" + N + "] is a table; got " + value_text::kind_of(entry) + ".");
    const Value* side = entry.table()->find("side");
    std::string side_text;
    if (side && !side->is_nil()) side_text = side->if_text() ? *side->if_text() : shown(*side);
    std::string lowered;
    for (char c : side_text) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered != "red" && lowered != "blue" && lowered != "offline")
      throw RawRefusal("goals[" + N + "].side must be RED, BLUE or OFFLINE; got " + (side ? shown(*side) : pyfmt::repr_none()) +
                       ".");
    if (n <= before.size() && before[n - 1] == entry) {
      out->push_back(before[n - 1]);
      continue;
    }
    if (!conditions) conditions = condition_names();
    const Value* rules = entry.table()->find("rules");
    // Rules that are no table are one rule, the value itself, which names no condition.
    std::vector<std::pair<Key, Value>> listed;
    if (rules && rules->is_table()) listed = ordered(*rules);
    else if (!empty_or_false(rules)) listed.emplace_back(Key(1), *rules);
    for (auto& [rk, rule] : listed) {
      const Value* predicate = rule.is_table() ? rule.table()->find("predicate") : nullptr;
      if (!predicate || !predicate->if_text() || !conditions->count(*predicate->if_text()))
        throw RawRefusal("goals[" + N + "] has a rule " + shown(rule) +
                         " that is not a condition this DCS install's Mission Editor defines.");
    }
    // A rule the game's compile cannot write would leave no save able to write the mission.
    if (!listed.empty()) {
      ed_triggers::DefinitionsRef defs;
      try {
        defs = ed_triggers::definitions();
      } catch (const ed_triggers::DefinitionsUnavailable&) {
      }
      std::vector<Value> rule_list;
      for (auto& [rk, rule] : listed) rule_list.push_back(rule);
      if (defs)
        for (const ed_triggers::Unwritable& u : ed_triggers::unwritable(rule_list, defs->conditions))
          throw RawRefusal("goals[" + N + "]: " + ed_triggers::cannot_compile(u, "rule") +
                           ", so no save could write the mission.");
    }
    // A goal with rules is scored by its number; anything else would stand inside the Lua the game runs.
    const Value* score = entry.table()->find("score");
    if (!listed.empty() && (!score || !score->is_number() || (score->is_real() && !std::isfinite(*score->if_real()))))
      throw RawRefusal("goals[" + N + "].score must be a number; got " + (score ? shown(*score) : pyfmt::repr_none()) + ".");
    // A comment is a goal's name, held as add_goal holds one; the one the goal held is kept as it is.
    if (const Value* comment = entry.table()->find("comment"); comment && comment->is_text()) {
      const Value* was = n <= before.size() && before[n - 1].is_table() ? before[n - 1].table()->find("comment") : nullptr;
      if (!was || !(*was == *comment)) naming::refuse_control_in_name(*comment->if_text(), "", "goals[" + N + "].comment");
    }
    Value made = entry.clone();
    made.table()->meta().origin = kestrix::Origin::tool;
    if (!made.table()->meta().data.is_object()) made.table()->meta().data = nlohmann::ordered_json::object();
    made.table()->meta().data["touched"] = true;
    out->push_back(made);
  }
  mission.mission->set("goals", Value(out));
}

void set_condition_names_source(ConditionNames source) { condition_names_source() = std::move(source); }

namespace {

// Whether a read's first key is one under which it carries the warnings of entries it could not compile.
bool under_trigger_key(const std::vector<Token>& tokens) {
  return !tokens.empty() && !tokens.front().is_index &&
         std::any_of(std::begin(TRIGGER_SECTION_KEYS), std::end(TRIGGER_SECTION_KEYS),
                     [&](const char* k) { return tokens.front().text == k; });
}

// A read's answer: the value and, under those keys, the warnings of the entries the build could not compile and of
// every entry the next save removes (a rule naming what is not in the mission, a trigger left without actions), each
// with why. An entry named for the first is not named again for the second.
json read_answer(const Value& value, const std::vector<Token>& tokens,
                 const std::vector<trigger_section::ReadRecord>& records, const kestrix::Mission& mission) {
  json out = kestrix::as_json(value);
  if (!under_trigger_key(tokens)) return out;
  std::vector<std::string> warnings =
      records.empty() ? std::vector<std::string>{} : trigger_section::undefined_read_warnings(records);
  const std::size_t undefined = warnings.size();
  for (std::string& removed : group_removal::save_removal_warnings(mission)) {
    const bool named = std::any_of(warnings.begin(), warnings.begin() + static_cast<std::ptrdiff_t>(undefined),
                                   [&](const std::string& w) { return w.rfind(removed, 0) == 0; });
    if (!named) warnings.push_back(std::move(removed));
  }
  if (warnings.empty()) return out;
  return json{{"value", std::move(out)}, {"warnings", std::move(warnings)}};
}

// The value at `tokens` from a build smaller than the whole saved mission, where it gives the same value: a
// section no save step writes read from the tree, a section saved alone built alone, and a path inside one
// group (coalition.<side>.country[i].<category>.group[j]...) read from that group built alone. Nothing for
// any other path, or one that leads nowhere: the whole build then answers, with its own refusal.
std::optional<Value> read_alone(const Session& session, const std::vector<Token>& tokens) {
  if (tokens.empty() || tokens.front().is_index) return std::nullopt;
  const Table& root = *session.mission->mission;
  const std::string& name = tokens.front().text;
  auto walk = [](const Value& from, std::vector<Token>::const_iterator step,
                 std::vector<Token>::const_iterator end) -> std::optional<Value> {
    Value cur = from;
    std::vector<Token> consumed;
    try {
      for (; step != end; ++step) cur = _step_descend(cur, *step, "get_raw_lua", "", consumed);
    } catch (const RawRefusal&) {
      return std::nullopt;
    }
    return cur;
  };
  if (model_rules::saved_as_held(name)) {
    const Value* held = root.find(name);
    if (!held) return std::nullopt;
    return walk(*held, tokens.begin() + 1, tokens.end());
  }
  if (model_rules::saved_alone(name)) {
    if (!root.find(name)) return std::nullopt;
    const std::shared_ptr<const Value> section = kept_view<Value>(session, "saved_section " + name, [&] {
      return std::make_shared<const Value>(model_rules::saved_section(*session.mission, name));
    });
    return walk(*section, tokens.begin() + 1, tokens.end());
  }
  // coalition, side, "country", [i], category, "group", [j]: each a step the save leaves where it is in the tree
  // (the one step that changes a side's list of countries leaves out a country only when it holds no group).
  constexpr std::size_t GROUP_STEPS = 7;
  const Value* sides = root.find(name);
  if (name != "coalition" || !sides || tokens.size() < GROUP_STEPS) return std::nullopt;
  auto is_key = [&](std::size_t at, std::string_view key) { return !tokens[at].is_index && tokens[at].text == key; };
  const auto& categories = kestrix::GROUP_CATEGORIES;
  const bool category =
      !tokens[4].is_index && std::find(categories.begin(), categories.end(), tokens[4].text) != categories.end();
  if (tokens[1].is_index || !is_key(2, "country") || !category || !is_key(5, "group")) return std::nullopt;
  const std::optional<Value> countries = walk(*sides, tokens.begin() + 1, tokens.begin() + 3);
  if (!countries || !countries->is_table()) return std::nullopt;
  for (const kestrix::Entry& e : *countries->table())
    if (const Table* country = e.value.table(); country && model_rules::left_out_on_save(*country)) return std::nullopt;
  const std::optional<Value> group = walk(*countries, tokens.begin() + 3, tokens.begin() + GROUP_STEPS);
  if (!group || !group->is_table()) return std::nullopt;
  const std::shared_ptr<const Table> saved = kept_saved_group(session, *group->table());
  if (!saved) return std::nullopt;
  return walk(Value(std::const_pointer_cast<Table>(saved)), tokens.begin() + GROUP_STEPS, tokens.end());
}

// ---- set_raw_lua's rules, in the order the write takes them ----

// The value as given: a text is read as JSON first, and no number in it may be other than finite.
json value_given(json given) {
  if (given.is_string())
    if (auto parsed = read_json_text(given.get<std::string>())) given = *parsed;
  if (auto found = tool_kinds::non_finite(given, "value"))
    throw RawRefusal(found->first + " must be a number, not " + nonfinite_shown(found->second.get<double>()) + ". " +
                     std::string(tool_kinds::NOTHING_CHANGED));
  return given;
}

// The section a path's first step names: one of those set_raw_lua reloads, not one the typed tools write or none
// of its sections.
const Section& section_written(const std::vector<Token>& tokens) {
  if (tokens.empty() || tokens.front().is_index)
    throw RawRefusal("Path must start with a section name, e.g. 'weather.clouds.density'");
  const std::string& name = tokens.front().text;
  const std::string quoted = said(name);
  for (const char* k : TYPED_TOOL_KEYS)
    if (name == k)
      throw RawRefusal(
          "set_raw_lua does not write under " + quoted +
          ": the groups and units there are written by the typed tools, so that an edit cannot leave them "
          "inconsistent. A unit's own fields -- name, skill, fuel, chaff, flare, gun, livery, heading, board "
          "number -- are modify_unit's; its stores set_payload's; a group's fields modify_group's; its route "
          "set_route's and the waypoint tools'; its position move_group's. A field none of them takes cannot be "
          "written by wendral yet. Nothing was changed.");
  for (const char* k : UNSUPPORTED_KEYS)
    if (name == k)
      throw RawRefusal("Section " + quoted +
                       " is not supported by set_raw_lua. Use the Mission Editor or a typed tool for this field.");
  for (const Section& s : RELOADABLE)
    if (name == s.name) return s;
  throw RawRefusal("Unknown section " + quoted + ". Supported: forcedOptions, goals, groundControl, triggers, weather");
}

// The Extended F10 view is stored with its table of settings per role, which a write of the view alone leaves out.
void refuse_extended_view_alone(const kestrix::Mission& mission, const std::string& name,
                                const std::vector<Token>& sub_tokens, const json& given) {
  if (!(name == "forcedOptions" && sub_tokens.size() == 1 && !sub_tokens[0].is_index &&
        sub_tokens[0].text == "optionsView" && given.is_string() && given.get<std::string>() == "optview_extended"))
    return;
  const Table* fo = kestrix::child_table(mission.mission.get(), "forcedOptions");
  const Value* view = fo ? fo->find("optionsView") : nullptr;
  if (!(view && view->if_text() && *view->if_text() == "optview_extended"))
    throw RawRefusal(
        "set_raw_lua did not write 'forcedOptions.optionsView': the Extended F10 view is stored as this value "
        "AND a table of settings per role (forcedOptions.optionsViewExtended), which this tool would leave "
        "out. Choose it with set_mission_options(options={\"f10_view\": \"Extended\"}), which writes both. "
        "Nothing was changed.");
}

// The saved mission's table before the write, for a section not saved alone; a write under the trigger section
// that cannot be compiled names each entry that blocks it.
TableRef table_before_write(const kestrix::Mission& mission, const std::string& name, const std::string& path) {
  try {
    return _read_dict(mission, name);
  } catch (const ed_triggers::NotDefined&) {
    // Name the entries that block the write: built once more inside the reading scope.
    std::vector<std::string> sentences;
    try {
      trigger_section::Reading reading;
      trigger_section::saved_keys(mission);
      sentences = trigger_section::undefined_write_refusals(reading.records());
    } catch (const std::exception&) {
    }
    if (sentences.empty()) throw;
    std::string joined;
    for (const auto& s : sentences) joined += (joined.empty() ? "" : " ") + s;
    throw RawRefusal("set_raw_lua did not write " + said(path) + ": a write under " + name +
                     " compiles every trigger and goal, and " +
                     (sentences.size() == 1 ? std::string("this entry cannot be compiled. ")
                                            : "these " + std::to_string(sentences.size()) +
                                                  " entries cannot be compiled. ") +
                     joined + " " + std::string(tool_kinds::NOTHING_CHANGED));
  }
}

// A field inside the section, not the whole section; and nothing the mission reader (and the game) would refuse to
// read back: the mission table, the section and each step of the path are tables above the value's own.
void refuse_whole_section_or_too_deep(const Section& section, const std::vector<Token>& sub_tokens,
                                      const std::string& path, const json& given) {
  if (sub_tokens.empty())
    throw RawRefusal("Path " + said(path) + " points to the whole section -- must target a field within it, e.g. '" +
                     section.example + "'");
  const int deepest = 1 + static_cast<int>(sub_tokens.size()) + json_nesting(given);
  if (deepest > kestrix::kMaxLuaNesting)
    throw RawRefusal("set_raw_lua did not write " + said(path) + ": the value would put tables " +
                     std::to_string(deepest) + " levels deep in the mission file, and a mission file holds "
                     "tables at most " + std::to_string(kestrix::kMaxLuaNesting) +
                     " levels deep (open_miz and the game refuse a deeper one). Nothing was changed.");
}

// A place the section's model does not know keeps only a value the section already holds there (the load keeps
// what it held as it was, and a trigger section kept as the file holds it keeps all it holds): elsewhere the write
// is refused before the value, which may be megabytes, is made a Lua value.
void refuse_place_not_kept(const kestrix::Mission& mission, const Section& section,
                           const std::vector<Token>& sub_tokens, const std::string& path, const json& given) {
  const std::string name = section.name;
  const std::vector<Key> keys = keys_of(sub_tokens);
  const bool known = section.by_kinds ? section_kinds::knows(name, keys) : trigger_section::knows(name, keys);
  if (given.is_null() || known) return;
  bool held_there = false;
  if (const Value* held = mission.mission->find(name)) {
    try {
      held_there = !_walk_read(*held, sub_tokens, "set_raw_lua", path).is_nil();
    } catch (const RawRefusal&) {
    }
  }
  if (!held_there) throw DroppedPath(path_not_kept(path, name));
}

// Stores the value under the path's last step in its container (null at an entry of a list keyed 1 to n removes
// the entry, the entries after it moving down), and gives back what was there.
Value store(Table& box, const Key& key, const Token& last, std::optional<std::int64_t> listed, const Value& value) {
  Value old_value;
  if (const Value* v = box.find(key)) old_value = *v;
  if (value.is_nil() && listed && last.is_index) remove_from_list(box, *last.index, *listed);
  else if (value.is_nil()) box.erase(key);
  else box.set(key, value);
  return old_value;
}

// The section reloaded from the written table, and held to the typed tools' ranges for the same fields and to the
// editor's rule on fog and dust; a refusal puts the section back as it was.
void reload_section(kestrix::Mission& mission, const Section& section, const Value& section_dict,
                    const Value& section_before, const std::string& path, const Value& value,
                    const HeldSection& held, bool fog_and_dust_before) {
  const std::string name = section.name;
  try {
    section.reload(mission, section_dict);
  } catch (const std::exception& e) {
    held.restore(mission);
    if (value.is_nil() && ends_with(path, "halo.preset")) throw DroppedPath(none_text_refusal(path, {path}));
    if (value.is_nil())
      throw RawRefusal("set_raw_lua did not write " + said(path) + ": kestrix cannot hold it as nil (" + e.what() +
                       "), so null cannot remove it. Write one of its values instead. The section is unchanged.");
    throw RawRefusal("set_raw_lua did not write " + said(path) + ": kestrix rejected the resulting " + said(name) +
                     " section on reload: " + exception_type(e) + ": " + sentence(e.what()) +
                     " The section is unchanged.\n\nTraceback:\n  in set_raw_lua, reloading the section\n  in " +
                     section.fn_name + ": " + exception_type(e));
  }
  try {
    refuse_past_typed_ranges(name, section_dict, section_before, mission);
    if (fog_with_dust(mission) && !fog_and_dust_before) throw RawRefusal(fog_with_dust_refusal());
  } catch (const std::exception&) {
    held.restore(mission);
    throw;
  }
}

// The warning of a write the read-back does not show; a cloud field under a cloud preset names the preset.
std::string not_taken_warning(const kestrix::Mission& mission, const std::string& name,
                              const std::vector<Token>& sub_tokens, const Value& after_value, const Value& value) {
  std::string w =
      "Write did not take effect: read-back shows " + shown(after_value) + " instead of " + shown(value) + ".";
  const Table* clouds = kestrix::child_table(kestrix::child_table(mission.mission.get(), "weather"), "clouds");
  const Value* preset = clouds ? clouds->find("preset") : nullptr;
  if (name == "weather" && !sub_tokens.front().is_index && sub_tokens.front().text == "clouds" &&
      (sub_tokens.back().is_index || sub_tokens.back().text != "preset") && preset && !preset->is_nil())
    w += " The mission uses a DCS cloud preset which overrides individual cloud settings. Call set_raw_lua "
         "with path 'weather.clouds.preset' and value null first, then retry.";
  return w;
}

// The written path read back from the section as a save writes it: a value the section did not keep is refused
// (the section put back as it was), one that differs is a warning, and a read-back that cannot be made leaves the
// write standing, unconfirmed.
std::optional<std::string> read_back(kestrix::Mission& mission, const std::string& name, bool alone,
                                     const std::vector<Token>& sub_tokens, const std::string& path,
                                     const Value& value, const Value& container, const HeldSection& held) {
  try {
    const Value after_section =
        alone ? model_rules::saved_section(mission, name) : section_of_table(_read_dict(mission, name), name);
    Value after_value;
    try {
      after_value = _walk_read(after_section, sub_tokens, "set_raw_lua(readback)", path);
    } catch (const RawRefusal&) {
      if (!value.is_nil()) {
        held.restore(mission);
        throw DroppedPath(path_not_kept(path, name));
      }
    }
    // A removal from a list the section renumbers shifts the entries after it: what the write means is the list
    // without that entry, so that is what is compared.
    if (value.is_nil() && !after_value.is_nil() && removal_took_effect(after_section, sub_tokens, container))
      after_value = Value();
    auto nones = _none_as_text(value, after_value, path);
    if (!nones.empty()) {
      held.restore(mission);
      throw DroppedPath(none_text_refusal(path, nones));
    }
    auto dropped = _dropped_keys(value, after_value, path);
    if (!dropped.empty()) {
      held.restore(mission);
      const std::string sec_shown = pyfmt::repr(name);
      std::string listed;
      for (const auto& s : dropped) listed += (listed.empty() ? "" : ", ") + pyfmt::repr(s);
      throw DroppedPath("set_raw_lua did not write " + said(path) + ": kestrix's model of the " + sec_shown +
                        " section does not keep " + listed + ", so " + (dropped.size() == 1 ? "it" : "they") +
                        " would never reach the saved mission. The section is unchanged. get_raw_lua(" + sec_shown +
                        ") shows the paths it keeps.");
    }
    if (!same_value(after_value, value)) return not_taken_warning(mission, name, sub_tokens, after_value, value);
    return std::nullopt;
  } catch (const DroppedPath&) {
    throw;
  } catch (const std::exception&) {
    return "The write was made, but reading it back failed, so it is not confirmed.";
  }
}

// What the write left pointing at nothing that pointed at something before it, added to the read-back's warning.
std::optional<std::string> with_dangling(std::optional<std::string> warning, const std::vector<std::string>& before,
                                         const kestrix::Mission& mission) {
  const std::vector<std::string> left = newly_dangling(before, mission);
  if (left.empty()) return warning;
  std::string w =
      "After this write, " + std::string(left.size() == 1 ? "this names" : "these name") + " what is not in the mission:";
  for (const std::string& d : left) w += " " + d;
  w += " validate lists them; put back what they name, or change them.";
  return warning ? *warning + " " + w : w;
}

}  // namespace

// ---- the tools ----

void register_tools(mcp::Server& server, SessionManager& pool, bool read_only) {
  server.add_tool(
      "get_raw_lua", get_raw_lua_doc(), {mcp::required("session_id", t::text()), mcp::required("path", t::text())}, t::any(),
      [&pool](json& p) -> json {
        const Session& session = pool.read(p["session_id"].get<std::string>());
        const std::string path = p["path"].get<std::string>();
        auto tokens = _parse_path(path);
        if (std::optional<Value> alone = read_alone(session, tokens)) return kestrix::as_json(*alone);
        // The trigger section's keys are built alone too; a path there that leads nowhere is refused by the
        // whole build's walk, in its own words.
        const bool trigger_key =
            !tokens.empty() && !tokens.front().is_index &&
            std::any_of(std::begin(trigger_section::SECTION_KEYS), std::end(trigger_section::SECTION_KEYS),
                        [&](const char* k) { return tokens.front().text == k; });
        if (trigger_key) {
          const std::shared_ptr<const ReadView> keys = trigger_keys_view(session);
          try {
            return read_answer(_walk_read(Value(keys->table), tokens, "get_raw_lua", path), tokens, keys->records,
                               *session.mission);
          } catch (const RawRefusal&) {
          }
        }
        const std::shared_ptr<const ReadView> view = read_view(session);
        return read_answer(_walk_read(Value(view->table), tokens, "get_raw_lua", path), tokens, view->records,
                           *session.mission);
      });
  if (read_only) return;

  // The values a write echoes take any shape; a reply too long for them shows each as a marked excerpt.
  const mcp::Type written = t::record(
      "SetRawLuaResult", {mcp::required("path", t::text()), mcp::required("old_value", t::any()),
                          mcp::required("new_value", t::any()), mcp::with_default("warning", t::optional(t::text()), nullptr)});
  server.add_tool(
      "set_raw_lua", set_raw_lua_doc(),
      {mcp::required("session_id", t::text()), mcp::required("path", t::text()), mcp::required("value", t::any())},
      written, [&pool](json& p) -> json {
        const std::string path = p["path"].get<std::string>();
        json given = value_given(std::move(p["value"]));
        Session& session = pool.get(p["session_id"].get<std::string>());
        kestrix::Mission& mission = *session.mission;
        const std::vector<Token> tokens = _parse_path(path);
        const Section& section = section_written(tokens);
        const std::string name = section.name;
        const std::vector<Token> sub_tokens(tokens.begin() + 1, tokens.end());
        refuse_extended_view_alone(mission, name, sub_tokens, given);
        // A section no other table decides is built alone, without the rest of the saved mission.
        const bool alone = model_rules::saved_alone(name);
        const TableRef table_before = alone ? TableRef() : table_before_write(mission, name, path);
        const Value section_before = alone ? model_rules::saved_section(mission, name) : section_of_table(table_before, name);
        Value section_dict = section_before.is_table() ? section_before.clone() : Value(Table::make());
        refuse_whole_section_or_too_deep(section, sub_tokens, path, given);
        auto [container, last] = _walk_for_set(section_dict, sub_tokens, "set_raw_lua", path);
        refuse_place_not_kept(mission, section, sub_tokens, path, given);
        // A list is written as the table the saved file holds, keyed from 1 (as every value made from JSON is), so
        // that an index names the same entry before and after a save.
        if (name == "goals") refuse_key_no_goal_holds(sub_tokens, mission);
        const Value value = kestrix::value_of_json(given);
        Table& box = *container.table();
        const std::vector<Token> above(sub_tokens.begin(), sub_tokens.end() - 1);
        const Key key = last.is_index ? (last.index ? Key(*last.index) : Key(last.text)) : Key(last.text);
        if (last.is_index && !last.index)
          throw _path_error("set_raw_lua", path, above, "index [" + last.text + "] is beyond the range of a table key");
        // Index 0 of a list (entries keyed from 1, or none yet) would be an entry before the first, which no table
        // of the file holds; a list keyed 1 to n has no gap put in it.
        if (last.is_index && last.index == 0 && !box.contains(key))
          if (const auto keys = integer_keys(box); box.empty() || (!keys.empty() && keys.front() == 1))
            throw index_not_found(box, last, "set_raw_lua", path, above, true);
        const std::optional<std::int64_t> listed = list_length(box);
        if (listed) refuse_gap(box, *listed, last, path, above);
        const Value old_value = store(box, key, last, listed, value);
        const HeldSection held = hold(mission, name);
        const std::vector<std::string> dangling_before = rule_refs::dangling(mission);
        const bool fog_and_dust_before = fog_with_dust(mission);
        reload_section(mission, section, section_dict, section_before, path, value, held, fog_and_dust_before);
        const std::optional<std::string> warning =
            with_dangling(read_back(mission, name, alone, sub_tokens, path, value, container, held), dangling_before,
                          mission);
        session.dirty = true;
        json out = json::object();
        out["path"] = path;
        out["old_value"] = kestrix::as_json(old_value);
        out["new_value"] = std::move(given);
        if (warning) out["warning"] = *warning;
        return out;
      });
}

}  // namespace wendral::tools::raw
