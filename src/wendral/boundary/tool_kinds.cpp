// Builds the tool argument table from its data file and holds every tool call to it.
#include "wendral/boundary/tool_kinds.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "wendral/gamedata/embedded_data.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/text/pyfmt.h"

namespace wendral::tool_kinds {

namespace {

using param_kinds::WrongKind;

// Turns the embedded tool_kinds.json into rows that pair an argument path with an Arg, and refuses
// a tool call whose values break them. The data is read in two ways: TOOLS() builds the rows of
// the whole table at once, while tool_rows parses one tool's entry and keeps it; both resolve
// shared values through shared_table(). check_call looks for NaN or infinity first, then splits
// each row's path, walks the arguments along it with values_at and hands the values found there to
// check_arg. A refused value raises WrongKind, while an unknown field or name in the data raises
// std::invalid_argument.
struct Table {
  std::map<std::string, Kind, std::less<>> kinds;
  std::map<std::string, Arg, std::less<>> args;
  std::vector<std::pair<std::string, ToolRows>> tools;
  std::map<std::string, size_t, std::less<>> index;
};

// A missing key and an explicit null both mean no bound. The number stays json rather than
// becoming a double, so an integer bound remains an integer when it is copied into a Kind or shown
// in a message.
std::optional<json> opt_number(const json& spec, const char* key) {
  if (!spec.contains(key) || spec[key].is_null()) return std::nullopt;
  if (!spec[key].is_number()) throw std::invalid_argument(std::string("tool_kinds: ") + key + " must be a number");
  return spec[key];
}

// The default stands in for a missing key only; a key that is present but holds no string makes
// get throw.
std::string text(const json& spec, const char* key, std::string dflt = "") {
  return spec.contains(key) ? spec[key].get<std::string>() : dflt;
}

// An Arg from its data form: the kind word and range as the table's columns give them.
Arg arg_from_json(const json& spec, const Table& t) {
  // A field outside this set stops the load, so a misspelt "hi" cannot quietly leave an argument
  // without its top. "path" belongs here because row_from_json passes a whole row through when it
  // has no "arg".
  static const std::set<std::string> fields = {"kind",  "lo",     "hi",     "above",   "unit",   "whose",
                                               "wrap",  "by_tool", "end",   "source",  "ref",    "where",
                                               "choices", "members", "path", "arg"};
  for (auto it = spec.begin(); it != spec.end(); ++it)
    if (!fields.count(it.key())) throw std::invalid_argument("tool_kinds: unknown field " + it.key());
  Arg a;
  // The Kind is built by param_kinds from a spec of its own, so the fields are copied one by one
  // under the names it reads. What is kept on the Arg itself (above, wrap, by_tool, end, members)
  // is left out of that spec.
  json kind_spec = json::object();
  kind_spec["kind"] = spec.at("kind");
  const std::string word = spec.at("kind").get<std::string>();
  if (auto lo = opt_number(spec, "lo")) kind_spec["lo"] = *lo;
  if (auto hi = opt_number(spec, "hi")) kind_spec["hi"] = *hi;
  if (spec.contains("unit")) kind_spec["unit"] = spec["unit"];
  if (spec.contains("whose") && !spec["whose"].get<std::string>().empty()) kind_spec["whose"] = spec["whose"];
  if (spec.contains("choices")) kind_spec["choices"] = spec["choices"];
  if (spec.contains("ref")) kind_spec["ref"] = spec["ref"];
  std::string where = text(spec, "where");
  // For these two kind words the origin is the builder named by "where", and a missing source is
  // made from it: an ID with where "units" gets "an id: units". For other words the source text
  // goes into the Kind as "ed".
  if (word == param_kinds::ID || word == param_kinds::SHAPED) {
    kind_spec["by_builder"] = where;
    a.source = spec.contains("source") ? spec["source"].get<std::string>()
                                       : (word == param_kinds::ID ? "an id: " : "shaped: ") + where;
  } else {
    a.source = text(spec, "source");
    kind_spec["ed"] = a.source;
  }
  a.kind = param_kinds::kind_from_json(kind_spec);
  a.above = opt_number(spec, "above");
  a.wrap = opt_number(spec, "wrap");
  a.by_tool = text(spec, "by_tool");
  a.end = text(spec, "end", std::string(NOTHING_CHANGED));
  if (spec.contains("members")) {
    std::vector<std::pair<std::string, Kind>> members;
    for (auto it = spec["members"].begin(); it != spec["members"].end(); ++it) {
      // A member names its kind by a key of the "kinds" section, so t.kinds has to be filled
      // before an Arg with members is read.
      auto k = t.kinds.find(it.value().get<std::string>());
      if (k == t.kinds.end()) throw std::invalid_argument("tool_kinds: unknown member kind " + it.value().dump());
      members.emplace_back(it.key(), k->second);
    }
    a.members = std::move(members);
  }
  return a;
}

// A row: a shared value by name (fields beside "arg" replace the shared value's), or an Arg of its own.
Arg row_from_json(const json& row, const Table& t) {
  if (!row.contains("arg")) return arg_from_json(row, t);
  auto found = t.args.find(row["arg"].get<std::string>());
  if (found == t.args.end()) throw std::invalid_argument("tool_kinds: unknown shared value " + row["arg"].dump());
  // This is a copy, so what the row replaces stays with this row and other users of the shared
  // value are not affected. Beside "arg" only by_tool and end are read; a row that needs a range
  // of its own has to be written out without "arg".
  Arg a = found->second;
  if (row.contains("by_tool")) a.by_tool = row["by_tool"].get<std::string>();
  if (row.contains("end")) a.end = row["end"].get<std::string>();
  return a;
}

// The view points into the embedded data and owns nothing. Missing data throws, which also leaves
// the static being built by the caller uninitialised, so the next call tries again.
std::string_view table_text() {
  auto bytes = embedded::find("tool_kinds.json");
  if (!bytes) throw std::runtime_error("tool_kinds.json is not among the embedded data");
  return *bytes;
}

// The named kinds and the shared values every row may use, read on first use without the tools' rows.
const Table& shared_table() {
  static const Table t = [] {
    Table t;
    const std::string_view text = table_text();
    // The kinds come before the args because arg_from_json looks up member kinds in the t being
    // filled. A section that is absent is read as an empty object.
    const json kinds = json::parse(snapshot::member_text(text, "kinds").value_or("{}"));
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
      t.kinds.emplace(it.key(), param_kinds::kind_from_json(it.value()));
    const json args = json::parse(snapshot::member_text(text, "args").value_or("{}"));
    for (auto it = args.begin(); it != args.end(); ++it) t.args.emplace(it.key(), arg_from_json(it.value(), t));
    return t;
  }();
  return t;
}

ToolRows rows_from_json(const json& rows_data, const Table& t) {
  ToolRows rows;
  // Rows are appended in data order, and check_call keeps that order, so it decides which refusal
  // a caller sees when several arguments are wrong. A row without "path" throws.
  for (const auto& row : rows_data) rows.emplace_back(row.at("path").get<std::string>(), row_from_json(row, t));
  return rows;
}

// The whole table, every tool's rows in table order.
const Table& table() {
  static const Table t = [] {
    // Starts from a copy of the shared table, since that one is const and also serves own_rows;
    // the tools are then added to the copy.
    Table t = shared_table();
    const json tools = json::parse(snapshot::member_text(table_text(), "tools").value_or("{}"));
    for (auto it = tools.begin(); it != tools.end(); ++it) {
      t.index.emplace(it.key(), t.tools.size());
      t.tools.emplace_back(it.key(), rows_from_json(it.value(), t));
    }
    return t;
  }();
  return t;
}

// One tool's rows, read from that tool's own entry of the table on its first call, so that a tool's first
// call does not build every other tool's rows.
struct OwnRows {
  std::mutex mutex;
  // An empty optional records that the tool was looked up and has no rows, so its name is not
  // searched for in the table text again.
  std::map<std::string, std::optional<ToolRows>, std::less<>> by_tool;
};

// The returned pointer is used after the lock is released. That holds because std::map does not
// move its nodes, and an entry is neither changed nor erased once it is stored. A container that
// moves its elements as it grows would leave earlier callers with dangling pointers.
const ToolRows* own_rows(std::string_view tool) {
  static OwnRows held;
  std::lock_guard<std::mutex> lock(held.mutex);
  auto found = held.by_tool.find(tool);
  if (found == held.by_tool.end()) {
    std::optional<ToolRows> rows;
    static const std::string_view tools_text = snapshot::member_text(table_text(), "tools").value_or("{}");
    // If parsing throws, nothing has been stored yet, so the next call for this tool reads the
    // entry again instead of finding it marked as having no rows.
    if (auto text = snapshot::member_text(tools_text, tool)) rows = rows_from_json(json::parse(*text), shared_table());
    found = held.by_tool.emplace(std::string(tool), std::move(rows)).first;
  }
  return found->second ? &*found->second : nullptr;
}

std::string key_text(const std::string& k) { return k; }

// The cast matters: isalnum is undefined for a negative char, which a byte of non-ASCII text can
// be.
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Every (label, value) that `parts` name inside `value`, depth first, handed to `visit`.
void values_at(const json& value, const std::vector<std::string>& parts, size_t i, const std::string& label,
               const std::function<void(const std::string&, const json&)>& visit) {
  // With the label "units" and the parts "[]" and "lat", a list of two objects is visited as
  // "units[0].lat" and "units[1].lat". With no parts left, the value itself is visited.
  if (i == parts.size()) {
    visit(label, value);
    return;
  }
  const std::string& part = parts[i];
  if (part == "[]") {
    // A value of another shape ends the walk without a visit and without a refusal. That an
    // argument must be a list at all is therefore held by a row for the list itself, not by the
    // rows for its elements.
    if (!value.is_array()) return;
    for (size_t n = 0; n < value.size(); ++n) values_at(value[n], parts, i + 1, label + "[" + std::to_string(n) + "]", visit);
    return;
  }
  // An absent member is likewise passed over, so a row does not make a nested field required.
  if (value.is_object() && value.contains(part)) values_at(value[part], parts, i + 1, label + "." + part, visit);
}

// A member that is present but null comes back as a json null, not as nothing, so check_arg checks
// it and does not count it as missing.
std::optional<json> member(const json& object, const std::string& m) {
  if (object.contains(m)) return object[m];
  return std::nullopt;
}

// Leaves lo, hi and the other fields at their defaults, so that param_kinds::check is given no
// range to apply. check_arg uses it where the range is held by the tool or by its own comparison.
Kind kind_word_only(const Kind& k) {
  Kind out;
  out.kind = k.kind;
  out.ed = k.ed;
  return out;
}

}  // namespace

const std::vector<std::pair<std::string, ToolRows>>& TOOLS() { return table().tools; }

// These rows are held apart from those of TOOLS(): equal in content, but different objects, so
// compare Args by value and not by address.
const ToolRows* tool_rows(std::string_view tool) { return own_rows(tool); }

const Arg& shared(std::string_view name) {
  const Table& t = shared_table();
  auto found = t.args.find(name);
  if (found == t.args.end()) throw std::out_of_range("no shared argument value " + std::string(name));
  return found->second;
}

// "units[].lat" gives the name "units" and the parts "[]" and "lat"; a plain "name" gives no
// parts. Dots and other characters that fit neither form only separate parts and are skipped.
std::pair<std::string, std::vector<std::string>> split_path(std::string_view path) {
  size_t i = 0;
  while (i < path.size() && is_name_char(path[i])) ++i;
  std::string name(path.substr(0, i));
  std::vector<std::string> parts;
  while (i < path.size()) {
    if (path.compare(i, 2, "[]") == 0) {
      parts.emplace_back("[]");
      i += 2;
    } else if (is_name_char(path[i])) {
      size_t j = i;
      while (j < path.size() && is_name_char(path[j])) ++j;
      parts.emplace_back(path.substr(i, j - i));
      i = j;
    } else {
      ++i;
    }
  }
  return {name, parts};
}

std::string shown(const json& n) {
  if (n.is_number_float()) {
    double d = n.get<double>();
    // A whole float is shown without its fraction, 360.0 as "360", while 0.5 goes on to repr. The
    // limit of 9.2e18 lies just under the largest 64-bit integer, so the cast cannot overflow.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.2e18) return std::to_string(static_cast<std::int64_t>(d));
  }
  return pyfmt::repr(n);
}

// Picks one of four routes, in this order: an object with listed members, a range held by the
// tool, a plain Kind, and a Kind with an open bottom. A value that should have members but is no
// object falls through to the later routes, where the kind check judges it.
json check_arg(std::string_view label, const json& value, const Arg& arg) {
  const std::string& end = arg.end;
  if (arg.members && value.is_object()) {
    // Missing members are refused only when every key given is a listed one. With members x and y,
    // {"x": 1} is refused for lack of y, while {"x": 1, "z": 2} is returned once x has passed.
    bool only_members = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      bool known = false;
      for (const auto& [m, k] : *arg.members) known = known || m == key_text(it.key());
      only_members = only_members && known;
    }
    std::vector<std::string> missing, names;
    for (const auto& [m, k] : *arg.members) {
      names.push_back(m);
      // Members that are present are checked before missing ones are reported, so a bad x is
      // refused ahead of an absent y. The normalised member is not written back; the object is
      // returned as it came.
      if (auto v = member(value, m)) param_kinds::check(std::string(label) + "." + m, *v, k, end);
      else missing.push_back(m);
    }
    if (!missing.empty() && only_members) {
      std::string text = param_kinds::fill("{name} needs {missing}: it takes {members}. {end}",
                                           {{"name", std::string(label)}, {"missing", pyfmt::and_list(missing)},
                                            {"members", pyfmt::and_list(names)}, {"end", end}});
      throw WrongKind(text, std::string(label), value, arg.kind);
    }
    return value;
  }
  if (!arg.by_tool.empty()) return param_kinds::check(label, value, kind_word_only(arg.kind), end);
  if (!arg.above) return param_kinds::check(label, value, arg.kind, end);
  // The kind is checked without its range, because the bottom here is exclusive and the refusal
  // has to say "more than". With above 0 and hi 10, 0 is refused while 0.5 and 10 pass. Such an
  // Arg needs a numeric kind, since get<double> throws on text.
  json v = param_kinds::check(label, value, kind_word_only(arg.kind), end);
  bool ok = v.get<double>() > arg.above->get<double>() &&
            (!arg.kind.hi || v.get<double>() <= arg.kind.hi->get<double>());
  if (ok) return v;
  param_kinds::Kind k = arg.kind;
  std::map<std::string, std::string, std::less<>> fields{
      {"name", std::string(label)}, {"lo", shown(*arg.above)}, {"unit", k.unit},
      {"whose", k.whose},           {"value!r", pyfmt::repr(v)}, {"end", end}};
  // "hi" is filled in only when there is a top, and the template below is chosen by the same test,
  // so a placeholder is not left without its value.
  if (k.hi) fields["hi"] = shown(*k.hi);
  const char* tmpl = k.hi ? "{name} must be more than {lo} and at most {hi}{unit}, {whose}, not {value!r}. {end}"
                          : "{name} must be more than {lo}{unit}, {whose}, not {value!r}. {end}";
  throw WrongKind(param_kinds::fill(tmpl, fields), std::string(label), v, arg.kind);
}

std::optional<std::pair<std::string, json>> non_finite(const json& value, const std::string& label) {
  // Only a float can hold NaN or infinity, so integers, text and booleans need no test.
  if (value.is_number_float()) {
    if (!std::isfinite(value.get<double>())) return std::make_pair(label, value);
    return std::nullopt;
  }
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it)
      if (auto found = non_finite(it.value(), label + "." + key_text(it.key()))) return found;
  } else if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i)
      if (auto found = non_finite(value[i], label + "[" + std::to_string(i) + "]")) return found;
  }
  return std::nullopt;
}

std::optional<WrongKind> non_finite_refusal(const json& given) {
  if (given.is_object()) {
    for (auto it = given.begin(); it != given.end(); ++it) {
      // Starting from each argument's own key gives labels such as "route[1].alt"; calling
      // non_finite on the whole object would begin them with a dot.
      if (auto found = non_finite(it.value(), it.key())) {
        std::string text = found->first + " must be a number, not " + pyfmt::repr(found->second) + ". " +
                           std::string(NOTHING_CHANGED);
        // No row is involved at this point, so the refusal carries no Kind.
        return WrongKind(text, found->first, found->second, std::nullopt);
      }
    }
  }
  return std::nullopt;
}

void check_call(std::string_view tool, json& arguments, const json* given) {
  // Runs before the rows are fetched, so it also covers tools without rows and arguments that no
  // row lists.
  if (auto refused = non_finite_refusal(given ? *given : arguments)) throw *refused;
  const ToolRows* rows = tool_rows(tool);
  if (!rows || !arguments.is_object()) return;
  for (const auto& row : *rows) {
    // Named references rather than structured bindings: the lambda below captures them.
    const Arg& arg = row.second;
    const auto split = split_path(row.first);
    const std::string& name = split.first;
    const std::vector<std::string>& parts = split.second;
    // An absent or null argument is skipped, so this check does not enforce that an argument is
    // required.
    if (!arguments.contains(name) || arguments[name].is_null()) continue;
    bool wrapped = false;
    values_at(arguments[name], parts, 0, name, [&](const std::string& label, const json& value) {
      if (value.is_null()) return;
      // A shaped value without listed members is not checked against its row here.
      if (arg.kind.kind == param_kinds::SHAPED && !arg.members) return;
      // The normalised value is dropped, so `arguments` keeps what the caller sent apart from the
      // wrap below. The wrap test comes after this check, so the range must itself admit the wrap
      // point.
      check_arg(label, value, arg);
      if (arg.wrap && parts.empty() && value.is_number() && param_kinds::same(value, *arg.wrap)) wrapped = true;
    });
    // Replaced only after the walk, because the visitor holds a reference into this very value.
    // With a wrap of 360, 360 becomes 0 and 360.0 becomes 0.0.
    if (wrapped) arguments[name] = arguments[name].is_number_float() ? json(0.0) : json(0);
  }
}

std::vector<std::string> unlisted_arguments(std::string_view tool, const json& input_schema) {
  static const std::set<std::string> needs_row = {"number", "integer", "array", "object"};
  // Only the name before the first part counts, so a row for "units[].lat" is enough to list
  // "units".
  std::set<std::string> listed;
  if (const ToolRows* rows = tool_rows(tool))
    for (const auto& [path, arg] : *rows) listed.insert(split_path(path).first);
  std::vector<std::string> out;
  if (!input_schema.contains("properties")) return out;
  // Held in a std::function so that it can call itself on the alternatives of a schema. A single
  // type word settles the answer at once; a list of types without a match goes on to "$ref" and
  // the alternatives, where one match is enough.
  std::function<bool(const json&)> takes = [&](const json& s) {
    if (s.contains("type")) {
      const json& t = s["type"];
      if (t.is_string()) return needs_row.count(t.get<std::string>()) > 0;
      for (const auto& x : t)
        if (needs_row.count(x.get<std::string>())) return true;
    }
    if (s.contains("$ref")) return true;  // a record
    for (const char* alt : {"anyOf", "oneOf", "allOf"})
      if (s.contains(alt))
        for (const auto& m : s[alt])
          if (takes(m)) return true;
    return false;
  };
  for (auto it = input_schema["properties"].begin(); it != input_schema["properties"].end(); ++it)
    if (takes(it.value()) && !listed.count(it.key())) out.push_back(it.key());
  return out;
}

}  // namespace wendral::tool_kinds
