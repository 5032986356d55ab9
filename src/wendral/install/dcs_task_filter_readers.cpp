// Readers of the comment-free action database text: the offer table, live ids, task ids, action
// specifications, option values, automatic and per-unit waypoint-0 actions.
#include <algorithm>
#include <future>

#include "wendral/install/dcs_task_filter.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"

namespace wendral::dcs_task_filter {
namespace {

constexpr Regex::Options MULTILINE{false, true, false};
constexpr Regex::Options MULTILINE_DOTALL{false, true, true};
constexpr Regex::Options DOTALL{false, false, true};
// Bounds the following of names in OptionReader, where a table that refers to itself would
// otherwise recurse without end.
constexpr std::size_t MAX_RESOLVE_DEPTH = 200;

std::string str(std::string_view s) { return std::string(s); }

std::size_t count_of(std::string_view s, char c) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), c)); }

// The lines of a text, each with its line end (\n, \r\n or \r) when keep_ends.
std::vector<std::string_view> split_lines(std::string_view text, bool keep_ends) {
  // The pieces are views into text. With keep_ends their lengths add up to the whole text, which
  // parse_auto_actions relies on to track its offset. A final line end does not produce an extra
  // empty line.
  std::vector<std::string_view> out;
  std::size_t start = 0, i = 0, n = text.size();
  while (i < n) {
    if (text[i] == '\n' || text[i] == '\r') {
      std::size_t end = i + ((text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1);
      out.push_back(text.substr(start, (keep_ends ? end : i) - start));
      start = i = end;
    } else {
      ++i;
    }
  }
  if (start < n) out.push_back(text.substr(start));
  return out;
}

// Python's truth of a value read from the file.
bool truthy(const Json& v) {
  // Null, false, zero, empty text and empty tables are all false, so action_specs treats "params =
  // {}" like absent params.
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<std::int64_t>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return !v.empty();
}

// Where an entry begins, with the two captures of the pattern that found it: the action name and
// how its definition starts, a brace or a declare call.
struct Mark {
  std::size_t begin;
  std::string name;
  std::string form;
};

// The pattern must have two groups that take part in every match, as both are dereferenced
// unchecked.
std::vector<Mark> marks(std::string_view text, const Regex& re) {
  std::vector<Mark> out;
  for (const auto& m : re.find_all(text)) out.push_back({m.begin, str(*m.group(text, 1)), str(*m.group(text, 2))});
  return out;
}

// An entry reaches to the start of the next mark, not to its own closing brace; the last one runs
// to the end of the text.
std::string_view entry_text(std::string_view text, const std::vector<Mark>& ms, std::size_t k) {
  std::size_t end = k + 1 < ms.size() ? ms[k + 1].begin : text.size();
  return text.substr(ms[k].begin, end - ms[k].begin);
}

}  // namespace

const ActionSpec* Specs::find(std::string_view name) const {
  // The result points into by_name, so it must not outlive this object.
  auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : &it->second;
}

std::set<std::string> live_action_ids(std::string_view text) {
  static const Regex opener(R"(\bActionId\s*=\s*\{)");
  static const Regex member(R"(^\s*([A-Z_0-9]+)\s*=)", MULTILINE);
  std::set<std::string> out;
  auto m = opener.find(text);
  // An empty set also stands for "unknown": parse_text and parse_for_unit_actions then let all
  // names through instead of dropping them.
  if (!m) return out;
  std::size_t open = m->end - 1;
  std::string_view body = text.substr(open, brace_span_end(text, open) - open);
  for (const auto& x : member.find_all(body)) out.insert(str(*x.group(body, 1)));
  return out;
}

std::map<std::string, std::string, std::less<>> action_id_to_task_id(std::string_view text) {
  static const Regex mark(R"(\[ActionId\.([A-Z0-9_]+)\]\s*=\s*(\{|declare\w*\s*\())");
  static const Regex table_id(R"(\bid\s*=\s*'([A-Za-z0-9_]+)')");
  static const Regex declared_id(R"(declare\w*\s*\(\s*'([A-Za-z0-9_]+)')");
  std::map<std::string, std::string, std::less<>> out;
  auto ms = marks(text, mark);
  for (std::size_t k = 0; k < ms.size(); ++k) {
    std::string_view entry = entry_text(text, ms, k);
    // A table entry carries its id in an "id = '...'" field, a declare call as its first argument.
    // An entry with neither is left out of the map, and a repeated action keeps the last id found.
    const Regex& re = ms[k].form == "{" ? table_id : declared_id;
    if (auto id = re.find(entry)) out[ms[k].name] = str(*id->group(entry, 1));
  }
  return out;
}

std::map<std::string, std::vector<std::string>, std::less<>> local_action_lists(std::string_view text) {
  static const Regex local(R"(^\s*local\s+(\w+)\s*=\s*\{)", MULTILINE);
  static const Regex ref(R"(ActionId\.([A-Z0-9_]+))");
  std::map<std::string, std::vector<std::string>, std::less<>> out;
  for (const auto& m : local.find_all(text)) {
    std::size_t open = m.end - 1;
    auto close = brace_close(text, open);
    // A table that never closes is skipped, because its body would swallow the rest of the text
    // and collect names that are not its own.
    if (!close) continue;
    std::string_view body = text.substr(open, *close + 1 - open);
    std::vector<std::string> names;
    for (const auto& r : ref.find_all(body)) names.push_back(str(*r.group(body, 1)));
    // Tables that mention no action are left out, so a variable found in this map is known to be a
    // list of actions. Order and repeats inside a list are kept.
    if (!names.empty()) out[str(*m.group(text, 1))] = std::move(names);
  }
  return out;
}

// ---- Action specifications -----------------------------------------------------------------------

Specs action_specs(std::string_view text) {
  // Here the second group is the full name of the declare function, without the parenthesis,
  // because the kind is derived from that name below.
  static const Regex mark(R"(\[ActionId\.([A-Z0-9_]+)\]\s*=\s*(\{|declare\w*))");
  static const Regex type_re(R"(\btype\s*=\s*ActionType\.(\w+))");
  static const Regex task_re(R"(\btask\s*=\s*\{)");
  auto ids = action_id_to_task_id(text);
  Json option_ids = lua_enum(text, "OptionName");
  Specs out;
  auto ms = marks(text, mark);
  for (std::size_t k = 0; k < ms.size(); ++k) {
    std::string_view entry = entry_text(text, ms, k);
    const std::string& name = ms[k].name;
    ActionSpec spec;
    Json task = Json::object();
    if (ms[k].form == "{") {
      if (auto t = type_re.find(entry)) spec.kind = str(*t->group(entry, 1));
      // A string that never closes inside the task table is not caught here and reaches the
      // caller.
      if (auto t = task_re.find(entry)) task = lua_value(entry, t->end - 1).first;
    } else {
      // A declare function with "Option" in its name, such as declareFlagOption, gives OPTION; the
      // others give COMMAND.
      spec.kind = ms[k].form.find("Option") != std::string::npos ? "OPTION" : "COMMAND";
      // The fourth argument of the declare call may be a params table. The first parenthesis in
      // the entry belongs to that call, since the mark ends at the function's name.
      if (auto arg = nth_call_arg(entry, 3)) {
        std::size_t lead = 0;
        while (lead < arg->size() && std::string_view(" \t\r\n\f\v").find((*arg)[lead]) != std::string_view::npos) ++lead;
        if (lead < arg->size() && (*arg)[lead] == '{') {
          Json v;
          try {
            // arg is a view into entry, so the difference of the two pointers is its offset there.
            v = lua_value(entry, static_cast<std::size_t>(arg->data() - entry.data()) + lead).first;
          } catch (const LuaReadError&) {
            // An unreadable table costs this action its params and nothing more; the other actions
            // are still read.
            v = nullptr;
          }
          // Wrapped as {"params": v} so that both forms of entry go through the same code below.
          if (v.is_object() && !v.empty()) task = Json{{"params", v}};
        }
      }
    }
    // A task table that reads as a list contributes nothing.
    if (!task.is_object()) task = Json::object();
    if (!task.empty() && task.contains("params") && truthy(task["params"])) spec.params = task["params"];
    // A list made wholly of bare words, such as {a, b}, holds names without values, so it becomes
    // an empty map. One literal among them is enough to keep the list.
    if (spec.params.is_array() &&
        std::all_of(spec.params.begin(), spec.params.end(), [](const Json& e) { return as_ref_marker(e).has_value(); })) {
      spec.params = Json::object();
    }
    spec.task_id = task.contains("id") ? task["id"] : Json(nullptr);
    spec.key = task.contains("key") ? task["key"] : Json(nullptr);
    // Without an id in the task table, an option gets the general id "Option" and, when OptionName
    // lists it, params that hold just its number, replacing those read above. Other kinds take the
    // id found by action_id_to_task_id.
    if (spec.task_id.is_null()) {
      if (spec.kind == "OPTION") {
        spec.task_id = "Option";
        if (option_ids.contains(name)) spec.params = Json{{"name", option_ids[name]}};
      } else if (auto it = ids.find(name); it != ids.end()) {
        spec.task_id = it->second;
      }
    }
    // Must run before the assignment below, which creates the key. names keeps the order of first
    // appearance without repeats, while by_name keeps the last definition.
    if (!out.by_name.count(name)) out.names.push_back(name);
    out.by_name[name] = std::move(spec);
  }
  return out;
}

// ---- Option values -------------------------------------------------------------------------------

namespace {

// Reads option values in two ways: resolve replaces markers by their values, and names recovers
// the constant names that this loses. merge_names then joins the two results. The reader holds a
// view, so the text must outlive it.
class OptionReader {
 public:
  explicit OptionReader(std::string_view text) : text_(text) {
    static const Regex block(R"(^local OptionValue\s*=\s*\{(.*?)^\})", MULTILINE_DOTALL);
    // lua_enum would not do here, because OptionValue members may also be true or false.
    static const Regex member(R"((\w+)\s*=\s*(-?\d+|true|false))");
    values_ = Json::object();
    if (auto m = block.find(text)) {
      std::string_view body = *m->group(text, 1);
      for (const auto& p : member.find_all(body)) {
        std::string_view v = *p.group(body, 2);
        Json value;
        if (v == "true") value = true;
        else if (v == "false") value = false;
        else value = lua_value(v, 0).first;
        values_[str(*p.group(body, 1))] = value;
      }
    }
  }

  const Json& value_map() const { return values_; }

  Json resolve(const Json& v, std::size_t depth = 0) {
    // Depth grows with each name followed and each level of nesting, so "local A = { x = A }"
    // stops with a null after the limit.
    if (depth > MAX_RESOLVE_DEPTH) return nullptr;
    // Both marker tests come before the map test, because a marker is itself a map and would
    // otherwise be copied key by key.
    if (auto e = as_enum_marker(v)) {
      // OptionValue comes from the map built in the constructor. Another table name is looked up
      // in the text, and the member found may itself be a marker, so it is resolved again.
      if (e->first == "OptionValue") return values_.contains(e->second) ? values_[e->second] : Json(nullptr);
      const Json* t = named(e->first);
      if (t && t->is_object() && t->contains(e->second)) return resolve((*t)[e->second], depth + 1);
      return nullptr;
    }
    if (auto r = as_ref_marker(v)) {
      const Json* t = named(*r);
      return t ? resolve(*t, depth + 1) : Json(nullptr);
    }
    if (v.is_object()) {
      Json out = Json::object();
      for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = resolve(it.value(), depth + 1);
      return out;
    }
    if (v.is_array()) {
      Json out = Json::array();
      for (const auto& e : v) out.push_back(resolve(e, depth + 1));
      return out;
    }
    return v;
  }

  // The value names of an unresolved value: nothing or a map of rows.
  std::optional<Json> names(const Json& v, std::size_t depth = 0) {
    if (depth > MAX_RESOLVE_DEPTH) return std::nullopt;
    if (auto r = as_ref_marker(v)) {
      const Json* t = named(*r);
      return t ? names(*t, depth + 1) : std::nullopt;
    }
    if (auto e = as_enum_marker(v)) {
      if (e->first == "OptionValue") return std::nullopt;
      const Json* t = named(e->first);
      if (t && t->is_object() && t->contains(e->second)) return names((*t)[e->second], depth + 1);
      return std::nullopt;
    }
    if (!v.is_object()) return std::nullopt;
    Json out = Json::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
      // With A = 0 and B = 4, the list {OptionValue.A, OptionValue.B} gives "names": {"A": 0, "B":
      // 4}. Entries that are not known OptionValue members are passed over.
      if (it.key() == "list" && it.value().is_array()) {
        Json row = Json::object();
        for (const auto& e : it.value()) {
          auto m = as_enum_marker(e);
          if (m && m->first == "OptionValue" && values_.contains(m->second)) row[m->second] = values_[m->second];
        }
        if (!row.empty()) out["names"] = std::move(row);
        continue;
      }
      auto sub = names(it.value(), depth + 1);
      // Branches without any names are dropped, so the result holds just the paths that lead to a
      // "names" row.
      if (sub && sub->is_object() && !sub->empty()) out[it.key()] = std::move(*sub);
    }
    return out;
  }

  // Walks both maps by the same keys and adds "names" rows beside the resolved lists; a branch
  // that is no map in resolved is skipped. resolved must itself be a map when a row sits at the
  // top level.
  static void merge_names(Json& resolved, const Json& names) {
    for (auto it = names.begin(); it != names.end(); ++it) {
      if (it.key() == "names") {
        resolved["names"] = it.value();
      } else if (resolved.is_object() && resolved.contains(it.key()) && resolved[it.key()].is_object()) {
        merge_names(resolved[it.key()], it.value());
      }
    }
  }

 private:
  const Json* named(const std::string& name) {
    // Failed lookups are cached as well, so the text is searched once for a name. The returned
    // pointer stays good while resolve recurses and adds more names, because std::map does not
    // move its elements.
    auto it = named_.find(name);
    if (it == named_.end()) it = named_.emplace(name, named_table(text_, name)).first;
    return it->second ? &*it->second : nullptr;
  }

  std::string_view text_;
  Json values_;
  std::map<std::string, std::optional<Json>> named_;
};

}  // namespace

Json parse_option_values(std::string_view text) {
  static const Regex block_re(R"(^optionValues\s*=\s*\{)", MULTILINE);
  static const Regex entry_re(R"(\[OptionName\.(\w+)\]\s*=\s*)");
  // The declaration's body ends at the first line that starts with "),"; group 2 tells the kind
  // and group 3 the option.
  static const Regex decl_re(
      R"(\[ActionId\.(\w+)\]\s*=\s*\n?\s*declare(Flag|Numeric)Option\(\s*OptionName\.(\w+)\s*,(.*?)\n\s*\),)", DOTALL);
  // Arguments are split at a comma that ends a line, so commas within a line, as in a one-line
  // table, do not split.
  static const Regex piece_sep(R"(,\s*\n)");
  OptionReader reader(text);
  Json table = Json::object();
  if (auto m = block_re.find(text)) {
    std::size_t open = m->end - 1;
    std::string_view block = text.substr(open, brace_span_end(text, open) - open);
    for (const auto& e : entry_re.find_all(block)) {
      Json raw = lua_value(block, e.end).first;
      // raw is kept beside the resolved value because the names are taken from its markers, which
      // are gone once resolved.
      Json resolved = reader.resolve(raw);
      // Values that do not resolve to a map, lists included, get no row from this table.
      if (!resolved.is_object()) continue;
      if (auto names = reader.names(raw)) OptionReader::merge_names(resolved, *names);
      table[str(*e.group(block, 1))] = std::move(resolved);
    }
  }
  for (const auto& d : decl_re.find_all(text)) {
    std::string_view body = *d.group(text, 4);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (const auto& sep : piece_sep.find_all(body)) {
      pieces.push_back(body.substr(start, sep.begin - start));
      start = sep.end;
    }
    // What follows the last separator, or the whole body when there is none.
    pieces.push_back(body.substr(start));
    std::vector<std::string_view> kept;
    for (auto p : pieces) {
      if (!pystr::strip_ascii(p).empty()) kept.push_back(pystr::strip_ascii(p));
    }
    // The default is the third non-blank piece, so a shorter declaration has none to offer.
    if (kept.size() < 3) continue;
    Json def = reader.resolve(lua_value(kept[2], 0).first);
    std::string option = str(*d.group(text, 3));
    Json& entry = table[option];
    if (!entry.is_object()) entry = Json::object();
    // Values already present win: a default from the optionValues table, or from an earlier
    // declaration, is not overwritten.
    if (!entry.contains("default")) entry["default"] = def;
    if (!entry.contains("kind")) entry["kind"] = *d.group(text, 2) == "Flag" ? "flag" : "numeric";
  }
  return table;
}

// ---- Automatic actions -----------------------------------------------------------------------------

std::map<AutoKey, std::vector<Json>> parse_auto_actions(std::string_view text) {
  static const std::string_view opener = "local autoActions = {";
  static const Regex lists_re(R"(^\s*local\s+(noTargetTypes\w+)\s*=\s*\{)", MULTILINE);
  static const Regex key_re(R"(\['([^']+)'\]\s*=\s*\{)");
  static const Regex id_re(R"(data\s*=\s*ActionId\.([A-Z0-9_]+))");
  static const Regex value_re(R"(value\s*=\s*(\w+))");
  static const Regex wrapped_re(R"(makeWrappedAction\('Option',\s*)");

  std::size_t at = text.find(opener);
  // Missing automatic actions count as a changed layout, unlike the per-unit actions, whose
  // absence gives an empty map. parse_text turns this into an unavailable database.
  if (at == std::string_view::npos) throw LayoutChanged(str(NO_AUTO_ACTIONS));
  Json name_nums = lua_enum(text, "OptionName");
  Json value_nums = lua_enum(text, "OptionValue");
  std::map<std::string, Json> target_lists;
  for (const auto& m : lists_re.find_all(text)) {
    std::size_t open = text.find('{', m.begin);
    Json v = lua_value(text, open).first;
    // A list written with names reads as a map; its values alone are kept, in file order, so both
    // spellings give the same list.
    if (v.is_object()) {
      Json list = Json::array();
      for (auto& e : v) list.push_back(e);
      v = std::move(list);
    }
    target_lists[str(*m.group(text, 1))] = std::move(v);
  }
  // Resolves one level only and does not descend into tables. A member of an unknown enum, or of
  // one that was not found, stays as its name; a member absent from an enum that was found becomes
  // null. A bare word becomes its target list, or plain text.
  auto resolve = [&](const Json& v) -> Json {
    if (auto e = as_enum_marker(v)) {
      const Json* nums = e->first == "OptionName" ? &name_nums : e->first == "OptionValue" ? &value_nums : nullptr;
      if (!nums) return e->second;
      if (nums->empty()) return e->second;
      return nums->contains(e->second) ? (*nums)[e->second] : Json(nullptr);
    }
    if (auto r = as_ref_marker(v)) {
      auto it = target_lists.find(*r);
      return it != target_lists.end() ? it->second : Json(*r);
    }
    return v;
  };

  std::size_t open = text.find('{', at);
  std::string_view block = text.substr(open, brace_span_end(text, open) - open);
  std::map<AutoKey, std::vector<Json>> out;
  std::optional<std::string> category, task;
  // The open braces before the current line. The block starts with its own brace, so categories
  // sit at depth 1 and tasks at depth 2.
  long depth = 0;
  std::size_t offset = 0;
  for (std::string_view line : split_lines(block, true)) {
    std::string_view t = pystr::strip_ascii(line);
    if (auto k = key_re.match_at(t, 0)) {
      std::string key = str(*k->group(t, 1));
      if (depth == 1) {
        category = key;
        // Without this, actions met before the next task key would be filed under the new category
        // with the old task's name.
        task.reset();
      } else if (depth == 2) {
        task = key;
        // Creates the row at once, so a task without automatic actions still appears, with an
        // empty list.
        out.try_emplace(AutoKey{category, key});
      }
    }
    if (task) {
      std::vector<Json>& list = out[AutoKey{category, *task}];
      for (const auto& m : id_re.find_all(t)) {
        Json entry = Json::object();
        entry["action_id"] = str(*m.group(t, 1));
        entry["via"] = "createAutoActionById";
        // The search starts after the action id, so a value written earlier on the line is not
        // taken for this action's.
        if (auto v = value_re.find(t, m.end)) {
          std::string_view word = *v->group(t, 1);
          if (word == "true") entry["value"] = true;
          else if (word == "false") entry["value"] = false;
          else entry["value"] = resolve(ref_marker(word));
        }
        list.push_back(std::move(entry));
      }
      // Searched in the unstripped line, because offset counts raw bytes; a position in t would be
      // short by the indentation. The table is then read from block, so it may run over several
      // lines.
      if (auto w = wrapped_re.find(line)) {
        Json v = lua_value(block, offset + w->end).first;
        if (v.is_object()) {
          Json entry = Json::object();
          Json action_id = nullptr;
          if (v.contains("name")) {
            // The action id is the member's name, taken before resolving; in params the same entry
            // becomes its number when OptionName was found.
            if (auto e = as_enum_marker(v["name"])) action_id = e->second;
          }
          entry["action_id"] = action_id;
          entry["via"] = "makeWrappedAction";
          Json params = Json::object();
          for (auto it = v.begin(); it != v.end(); ++it) params[it.key()] = resolve(it.value());
          entry["params"] = std::move(params);
          list.push_back(std::move(entry));
        }
      }
    }
    // Updated after the line is handled, so "['X'] = {" is judged by the depth outside its own
    // brace.
    depth += static_cast<long>(count_of(t, '{')) - static_cast<long>(count_of(t, '}'));
    offset += line.size();
  }
  return out;
}

// ---- Per-unit actions ----------------------------------------------------------------------------

std::map<std::string, std::vector<std::string>, std::less<>> parse_for_unit_actions(
    std::string_view text, const std::set<std::string>& live_ids) {
  static const Regex opener(R"(local\s+forUnitActions\s*=\s*\{)");
  static const Regex key_re(R"(\[\s*'([^']+)'\s*\]\s*=\s*\{)");
  static const Regex data_re(R"(data\s*=\s*ActionId\.([A-Z0-9_]+))");
  std::map<std::string, std::vector<std::string>, std::less<>> out;
  auto m = opener.find(text);
  if (!m) return out;
  std::size_t open = text.find('{', m->begin);
  std::string_view block = text.substr(open, brace_span_end(text, open) - open);
  for (const auto& k : key_re.find_all(block)) {
    // The key pattern ends in a brace, and this finds it again to cut out the span belonging to
    // this key.
    std::size_t sub = block.find('{', k.begin);
    std::string_view span = block.substr(sub, brace_span_end(block, sub) - sub);
    std::vector<std::string> names;
    for (const auto& d : data_re.find_all(span)) {
      std::string name = str(*d.group(span, 1));
      // An empty live_ids means there is nothing to filter by, not that nothing is live.
      if (live_ids.empty() || live_ids.count(name)) names.push_back(std::move(name));
    }
    // A key whose actions were all filtered out stays, with an empty list; a repeated key keeps
    // its last list.
    out[str(*k.group(block, 1))] = std::move(names);
  }
  return out;
}

// ---- The offer table and the record -------------------------------------------------------------------

namespace {

std::string line_of(std::string_view text, const char* where) {
  // A pointer from outside this text gives "?" rather than a made-up line number.
  if (where < text.data() || where > text.data() + text.size()) return "?";
  std::size_t at = static_cast<std::size_t>(where - text.data());
  return std::to_string(1 + count_of(text.substr(0, at), '\n'));
}

// Starts from a fresh Database, so nothing read before the failure is handed on.
Database unavailable(std::string reason, std::optional<std::string> source) {
  Database d;
  d.available = false;
  d.reason = std::move(reason);
  d.source = std::move(source);
  return d;
}

}  // namespace

Database parse_text(std::string_view text, const std::string& source) {
  static const std::string_view opener = "availableActions = {";
  static const Regex type_re(R"(\[ActionType\.(\w+)\]\s*=\s*\{)");
  static const Regex key_re(R"(\['([^']+)'\]\s*=\s*\{)");
  static const Regex var_re(R"(\['([^']+)'\]\s*=\s*([A-Za-z_]\w*)\s*,?\s*$)");
  static const Regex id_re(R"(ActionId\.([A-Z0-9_]+)\s*,?\s*$)");

  // Comes before the futures because the per-unit reader borrows it by reference. It must not
  // change while they run.
  std::set<std::string> live = live_action_ids(text);
  std::size_t at = text.find(opener);
  if (at == std::string_view::npos) return unavailable(str(NO_AVAILABLE_ACTIONS), source);
  // The readers of the rest of the file run beside the offer table's reading; each answer (or error) is taken
  // below where one read after the other would meet it.
  auto option_ids = std::async([&] { return lua_enum(text, "OptionName"); });
  auto auto_actions = std::async([&] { return parse_auto_actions(text); });
  auto for_unit = std::async([&] { return parse_for_unit_actions(text, live); });
  auto specs = std::async([&] { return action_specs(text); });
  auto option_values = std::async([&] { return parse_option_values(text); });
  // The opener's last character is the brace itself.
  std::size_t open = at + opener.size() - 1;
  std::string_view block = text.substr(open, brace_span_end(text, open) - open);
  auto ids = action_id_to_task_id(text);
  auto lists = local_action_lists(text);
  // An action without a known task id is offered under its own name.
  auto task_id_of = [&](const std::string& name) {
    auto it = ids.find(name);
    return it != ids.end() ? it->second : name;
  };

  Database d;
  std::set<ActionKey> from_variables;
  std::set<std::string> dead;
  std::optional<std::string> category, section, task;
  // Categories sit at depth 1, ActionType sections inside them, and tasks at depth 3. A new
  // category clears the section and task, a new section clears the task.
  long depth = 0;
  for (std::string_view line : split_lines(block, false)) {
    std::string_view t = pystr::strip_ascii(line);
    if (auto m = type_re.match_at(t, 0)) {
      section = str(*m->group(t, 1));
      task.reset();
    } else if (auto m = key_re.match_at(t, 0)) {
      std::string key = str(*m->group(t, 1));
      if (depth == 1) {
        category = key;
        section.reset();
        task.reset();
      } else if (depth == 3) {
        task = key;
        // Records the task even if no action follows, so a task offered nothing differs from one
        // that is absent.
        if (category && section) d.table.try_emplace(ActionKey{*category, *section, key});
      }
    } else if (auto m = var_re.match_at(t, 0)) {
      auto list = lists.find(*m->group(t, 2));
      // The task's value is a variable instead of a table, so the actions come from the list that
      // local_action_lists found under that name. An unknown variable adds no row.
      if (depth == 3 && category && section && list != lists.end()) {
        task = str(*m->group(t, 1));
        ActionKey key{*category, *section, *task};
        // Both rows are created before the loop, so the task is present even when all its listed
        // actions are dead.
        auto& offered = d.table[key];
        auto& names = d.action_ids[key];
        for (const auto& name : list->second) {
          if (!live.empty() && !live.count(name)) {
            dead.insert(name);
            continue;
          }
          offered.insert(task_id_of(name));
          names.insert(name);
        }
        from_variables.insert(key);
      }
    } else if (auto m = id_re.match_at(t, 0)) {
      // A line that starts with an ActionId belongs to the task opened last. A dead name is noted
      // even outside a section, while a live one needs a task row that already exists.
      if (task && category) {
        std::string name = str(*m->group(t, 1));
        if (!live.empty() && !live.count(name)) {
          dead.insert(name);
        } else if (section) {
          ActionKey key{*category, *section, *task};
          if (auto it = d.table.find(key); it != d.table.end()) {
            it->second.insert(task_id_of(name));
            d.action_ids[key].insert(name);
          }
        }
      }
    }
    depth += static_cast<long>(count_of(t, '{')) - static_cast<long>(count_of(t, '}'));
  }
  if (d.table.empty()) return unavailable(str(EMPTY_AVAILABLE_ACTIONS), source);
  for (const auto& key : ed_deletes()) {
    // Only keys that were present are reported as applied. action_ids is cleared for the same key,
    // so the two maps do not drift apart.
    if (d.table.erase(key)) d.ed_deletions_applied.push_back(key);
    d.action_ids.erase(key);
  }
  std::sort(d.ed_deletions_applied.begin(), d.ed_deletions_applied.end());
  // Taken outside the try because lua_enum throws neither of the errors caught below.
  d.option_ids = option_ids.get();
  // get rethrows a reader's error here, so the order of these calls decides which one is reported
  // when several readers fail.
  try {
    d.auto_actions = auto_actions.get();
    d.for_unit = for_unit.get();
    d.specs = specs.get();
    d.option_values = option_values.get();
  } catch (const LayoutChanged& e) {
    return unavailable(e.what(), source);
  } catch (const LuaReadError& e) {
    // The readers work on views of text, so the pointer in the error can be turned into a line of
    // it.
    return unavailable("unterminated string on line " + line_of(text, e.where) +
                           " -- the ME data layout changed and this reader needs updating",
                       source);
  }
  // Set only after all the readers have delivered, so a database marked available is complete.
  d.available = true;
  d.source = source;
  // The sets make both lists sorted and free of repeats.
  d.resolved_from_variables.assign(from_variables.begin(), from_variables.end());
  d.dead_references_dropped.assign(dead.begin(), dead.end());
  return d;
}

}  // namespace wendral::dcs_task_filter
