// The strict argument boundary: JSON-text step, strict kinds, whole floats, ranges and the refusal sentences.
#include "wendral/boundary/strict_arguments.h"
#include "mcp/json_reader.h"

#include <algorithm>
#include <map>
#include <set>

#include "wendral/text/pyfmt.h"
#include "wendral/boundary/tool_kinds.h"

namespace wendral::strict_arguments {
namespace {

using mcp::ErrorEntry;
using mcp::Type;
using mcp::TypeDesc;
using mcp::TypeKind;


// Turns the raw arguments of a tool call into checked parameters and runs the tool, or throws a
// refusal in plain sentences. The server's argument step goes through wrapped() to
// call_fn_with_arg_validation(), which decodes JSON text, validates kinds, refuses non-finite
// numbers, checks ranges and calls the tool. Validation errors go to strict_refusal(), which names
// each value by following its location through the caller's data and takes its wording from small
// tables. Validation moves values out of the parsed arguments, so the given names and the
// non-finite check are taken before it.
const std::map<std::string, std::string>& strict_kinds() {
  static const std::map<std::string, std::string> m = {
      {"int_type", "a whole number"}, {"float_type", "a number"}, {"bool_type", "true or false"}, {"string_type", "text"}};
  return m;
}

const std::map<std::string, std::string>& container_words() {
  static const std::map<std::string, std::string> m = {{"dict_type", "an object"}, {"mapping_type", "an object"}};
  return m;
}

// Keyed by the class name a model error carries in its context. A class not listed here is told as
// "an object".
const std::map<std::string, std::string>& model_words() {
  static const std::map<std::string, std::string> m = {{"Position", "a position"},
                                                       {"GeoPosition", "a position"},
                                                       {"WaypointSpec", "a waypoint"},
                                                       {"LatLon", "an object of lat and lon"},
                                                       {"XY", "an object of x and y"}};
  return m;
}

// Plurals that follow "a list of". A record class without an entry, such as LatLon, is told as
// "objects".
const std::map<std::string, std::string>& model_plurals() {
  static const std::map<std::string, std::string> m = {
      {"Position", "positions"}, {"GeoPosition", "positions"}, {"WaypointSpec", "waypoints"}};
  return m;
}

// As the last element of a location, this says the fault lies in a mapping's key and not in the
// value under it. The key itself is the element just before.
const char* kKeyMarker = "[key]";

// A string is returned bare because dump() would put it in quotes; the index 3 becomes "3".
std::string element_text(const json& el) {
  if (el.is_string()) return el.get<std::string>();
  return el.dump();
}

std::vector<std::string> field_names(const TypeDesc& model) {
  std::vector<std::string> names;
  for (const auto& f : model.fields) names.push_back(f.name);
  return names;
}

// A key matches a field by name or by alias, and the first match in field order wins. The pointer
// refers into the model, so it is good only while the model lives.
const mcp::Field* field_for_key(const TypeDesc& model, const std::string& key) {
  for (const auto& f : model.fields) {
    if (f.name == key || (f.alias && *f.alias == key)) return &f;
  }
  return nullptr;
}

// Flattens nested unions depth first: a union of (A or B) and C gives A, B, C. Any other type
// gives itself alone, and null gives an empty list, so callers can pass a missing type.
std::vector<const TypeDesc*> members_of(const TypeDesc* t) {
  std::vector<const TypeDesc*> out;
  if (!t) return out;
  if (t->kind == TypeKind::Union) {
    for (const Type& m : t->args) {
      auto sub = members_of(m.get());
      out.insert(out.end(), sub.begin(), sub.end());
    }
  } else {
    out.push_back(t);
  }
  return out;
}

// Finds the declared type at a location by stepping into the first union member that can take each
// element. An element that no member takes leaves the type where it was. The result may be null
// when a field has no type, which members_of() accepts.
const TypeDesc* annotation_along(const TypeDesc* model, const json& loc) {
  // Stands for the items of a list or mapping declared without an item type. It is static because
  // its address can be returned.
  static const TypeDesc any_type{};
  const TypeDesc* current = model;
  for (const json& el : loc) {
    for (const TypeDesc* m : members_of(current)) {
      if (m->kind == TypeKind::Record && el.is_string()) {
        const mcp::Field* f = field_for_key(*m, el.get<std::string>());
        if (f) {
          current = f->type.get();
          break;
        }
      } else if (m->kind == TypeKind::List && el.is_number_integer()) {
        current = m->args.empty() || !m->args[0] ? &any_type : m->args[0].get();
        break;
      } else if (m->kind == TypeKind::Dict) {
        // A mapping takes whatever element comes, key or index, since all its values share one
        // type.
        current = m->args.empty() || !m->args[0] ? &any_type : m->args[0].get();
        break;
      }
    }
  }
  return current;
}

// Words the items of the first list among the members of t. Items of Int or Float give "whole
// numbers or numbers". Without a list, an item type or any word for it the result is absent, and
// the refusal says just "a list".
std::optional<std::string> items_word(const TypeDesc* t) {
  const TypeDesc* list = nullptr;
  for (const TypeDesc* m : members_of(t)) {
    if (m->kind == TypeKind::List) {
      list = m;
      break;
    }
  }
  if (!list || list->args.empty() || !list->args[0]) return std::nullopt;
  std::vector<std::string> words;
  for (const TypeDesc* item : members_of(list->args[0].get())) {
    std::string w;
    switch (item->kind) {
      case TypeKind::Bool: w = "true or false"; break;
      case TypeKind::Int: w = "whole numbers"; break;
      case TypeKind::Float: w = "numbers"; break;
      case TypeKind::Str: w = "text"; break;
      case TypeKind::Record: {
        auto it = model_plurals().find(item->class_name);
        w = it != model_plurals().end() ? it->second : "objects";
        break;
      }
      case TypeKind::Dict: w = "objects"; break;
      default: break;
    }
    // Different types can share a word: Position and GeoPosition both give "positions", which is
    // told once.
    if (!w.empty() && std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
  }
  if (words.empty()) return std::nullopt;
  std::string joined;
  for (size_t i = 0; i < words.size(); ++i) joined += (i ? " or " : "") + words[i];
  return joined;
}

// Number of characters (code points) in UTF-8 text, and the first n of them.
size_t utf8_length(const std::string& s) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
  // characters: a two-byte letter adds one.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Cuts just before the first byte of the character that would be one too many, so no multi-byte
// character is split. Text of no more than that many characters comes back whole.
std::string utf8_prefix(const std::string& s, size_t chars) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == chars) return s.substr(0, i);
      ++n;
    }
  }
  return s;
}

std::string model_sentence(const ErrorEntry& err, const json& data) {
  // The exception carried by the error is preferred to the validator's message; either way a
  // leading "Value error, " is dropped.
  std::string text = err.error ? std::string(err.error->what()) : err.msg;
  const std::string prefix = "Value error, ";
  if (text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
  std::string label = label_of(data, err.loc);
  // When the exception names a field and the rest of its sentence, the two are joined to the
  // label: label "route[0]", field "lat" and rest "is too large." read "route[0].lat is too
  // large."
  if (err.error && !err.error->field.empty() && !err.error->rest.empty())
    return label + "." + err.error->field + " " + err.error->rest;
  return label + ": " + text;
}

// The code points of UTF-8 text (a stray byte counts as one character of its own).
std::u32string code_points(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length: 110 means two bytes, 1110 three, 11110
    // four, anything else one. For C3 A9, n is 2, the mask 0x7F >> 2 keeps 3, and 3 << 6 joined
    // with 0x29 gives U+00E9.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut short by the end of the text is taken one byte at a time, which keeps the
    // reads below within the string.
    if (i + n > s.size()) n = 1;
    char32_t cp = n == 1 ? c : static_cast<char32_t>(c & (0x7F >> n));
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Longest common block of a[alo,ahi) and b[blo,bhi): earliest in a, then earliest in b.
void matching_total(const std::u32string& a, size_t alo, size_t ahi, const std::u32string& b, size_t blo, size_t bhi,
                    size_t& total) {
  if (alo >= ahi || blo >= bhi) return;
  size_t best_i = alo, best_j = blo, best_k = 0;
  for (size_t i = alo; i < ahi; ++i) {
    for (size_t j = blo; j < bhi; ++j) {
      size_t k = 0;
      while (i + k < ahi && j + k < bhi && a[i + k] == b[j + k]) ++k;
      // Strictly greater, so among blocks of equal length the first one found stays.
      if (k > best_k) {
        best_i = i;
        best_j = j;
        best_k = k;
      }
    }
  }
  // With no common character the recursion ends here. Otherwise it goes on with what lies left of
  // the block in both texts and right of it in both, so matches never cross. For "abxcd" and
  // "abcd" it takes "ab", then "cd" on the right, a total of 4.
  if (best_k == 0) return;
  total += best_k;
  matching_total(a, alo, best_i, b, blo, best_j, total);
  matching_total(a, best_i + best_k, ahi, b, best_j + best_k, bhi, total);
}

// The tool a record of arguments belongs to: its class name without "Arguments".
std::string tool_of(const TypeDesc& arg_model) {
  std::string tool = arg_model.class_name;
  const std::string suffix = "Arguments";
  // A class name without the suffix is used whole as the tool's name.
  if (tool.size() >= suffix.size() && tool.compare(tool.size() - suffix.size(), suffix.size(), suffix) == 0)
    tool = tool.substr(0, tool.size() - suffix.size());
  return tool;
}

// A top-level argument that the table holds to a list of the Mission Editor's values is refused with that
// list, whatever the wire gave in place of one of them (true for modulation's 0 or 1, say).
std::optional<std::string> list_refusal(const TypeDesc* arg_model, const json& loc, const json& input) {
  if (!arg_model || loc.size() != 1 || !loc[0].is_string()) return std::nullopt;
  const tool_kinds::ToolRows* rows = tool_kinds::tool_rows(tool_of(*arg_model));
  if (!rows) return std::nullopt;
  for (const auto& [path, arg] : *rows) {
    if (path != loc[0].get<std::string>() || arg.kind.kind != param_kinds::LIST) continue;
    try {
      // Called only for the exception it may throw, whose text becomes the sentence. If the value
      // is accepted, the search goes on and the caller falls back to the plain kind words.
      param_kinds::check(path, input, arg.kind, std::string());
    } catch (const param_kinds::WrongKind& e) {
      return std::string(e.what());
    }
  }
  return std::nullopt;
}

}  // namespace

// Twice the matched characters over the sum of both lengths: "abxcd" against "abcd" gives 8/9. Two
// empty texts count as equal, which also avoids dividing by zero. Swapping the arguments can
// change the result, because ties between blocks go to the earliest in the first text.
double similarity_ratio(const std::string& candidate_text, const std::string& rejected_text) {
  const std::u32string candidate = code_points(candidate_text), rejected = code_points(rejected_text);
  size_t len = candidate.size() + rejected.size();
  if (len == 0) return 1.0;
  size_t total = 0;
  matching_total(candidate, 0, candidate.size(), rejected, 0, rejected.size(), total);
  return 2.0 * static_cast<double>(total) / static_cast<double>(len);
}

std::vector<std::string> suggest_field_names(const std::string& rejected, const std::vector<std::string>& valid) {
  // The ratio is twice the characters matched over both lengths, so it cannot reach 0.6 where the shorter text
  // holds less than 3/7 of the longer: such a name is passed over unread, and a rejected text of megabytes costs
  // no more than its count of characters.
  const std::size_t n = mcp::characters(rejected);
  std::vector<std::pair<double, std::string>> scored;
  for (const auto& name : valid) {
    const std::size_t m = mcp::characters(name);
    // The best possible ratio is 2 * min / (n + m), and this is that bound against 0.6 in whole
    // numbers. With 3 and 8 characters 30 < 33 skips the name; with 3 and 7, 30 < 30 fails and it
    // is scored, as it could reach exactly 0.6.
    if (10 * std::min(n, m) < 3 * (n + m)) continue;
    double r = similarity_ratio(name, rejected);
    if (r >= CLOSE_RATIO) scored.emplace_back(r, name);
  }
  // Best ratio first; equal ratios put the later name in text order first, so the result does not
  // depend on the order of the valid names.
  std::sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first > y.first;
    return x.second > y.second;
  });
  std::vector<std::string> out;
  for (size_t i = 0; i < scored.size() && i < 3; ++i) out.push_back(scored[i].second);
  return out;
}

std::string closest_names_hint(const std::string& rejected, const std::vector<std::string>& valid) {
  const std::vector<std::string> close = suggest_field_names(rejected, valid);
  return close.empty() ? std::string() : " Did you mean: " + pyfmt::quoted_list(close) + "?";
}

// Builds the label while following the location: "route", 2, "lat" gives "route[2].lat" when the
// data holds all three. The steps keep pointers into data, so they are valid only while data lives
// unchanged.
std::optional<Walk> strict_walk(const json& data, const json& loc) {
  Walk w;
  const json* current = &data;
  for (const json& el : loc) {
    if (current->is_object() && el.is_string() && current->contains(el.get<std::string>())) {
      const std::string key = el.get<std::string>();
      w.steps.emplace_back(current, el);
      if (!w.label.empty()) w.label += ".";
      w.label += key;
      // The const operator[] must not be given a key the object lacks, so the contains() test
      // above has to come first.
      current = &(*current)[key];
    } else if (current->is_array() && el.is_number_integer() && el.get<long long>() >= 0 &&
               static_cast<size_t>(el.get<long long>()) < current->size()) {
      size_t idx = static_cast<size_t>(el.get<long long>());
      w.steps.emplace_back(current, el);
      w.label += "[" + std::to_string(idx) + "]";
      current = &(*current)[idx];
    } else if (el.is_string()) {
      // A string that is no key at this point, such as a missing field's name, is passed over, and
      // the label stays at the deepest value reached.
      continue;
    } else {
      // An index that does not fit the data cannot be skipped without naming the wrong value, so
      // the walk gives up.
      return std::nullopt;
    }
  }
  return w;
}

// Uses the walk's label if there is one, else joins the raw elements with dots. With three items
// under "route", the location "route", 9 fails the walk and reads "route.9". An empty location
// becomes "the arguments".
std::string label_of(const json& data, const json& loc) {
  auto walk = strict_walk(data, loc);
  if (walk && !walk->label.empty()) return pyfmt::excerpt(walk->label);
  std::string out;
  for (const json& el : loc) {
    if (el.is_string() && el.get<std::string>() == kKeyMarker) continue;
    if (!out.empty()) out += ".";
    out += element_text(el);
  }
  return out.empty() ? "the arguments" : pyfmt::excerpt(out);
}

std::string shown_value(const json& value) {
  std::string s = pyfmt::repr(value);
  // Lengths are counted in characters, not bytes. A longer value keeps 77 and gains three dots, so
  // what is shown never exceeds 80.
  if (utf8_length(s) > 80) return utf8_prefix(s, 77) + "...";
  return s;
}

namespace {

// How many names no parameter takes are each told in a sentence of their own; past them the call's unknown names
// are counted, the first of them named.
constexpr std::size_t FEW_UNKNOWN_NAMES = 5;
// The most of a refusal's sentences told before the rest are counted, so that the refusal stays under 4 KiB.
constexpr std::size_t MOST_REFUSAL_BYTES = 3072;

// The sentences of the names no parameter takes: one for each of a few, with the close names of the tool's own; one
// for many, naming the first few and counting the rest. Each name cut as a long value is.
std::string unknown_names_sentence(const std::vector<std::string>& names, const std::vector<std::string>& valid) {
  std::string out;
  if (names.size() <= FEW_UNKNOWN_NAMES) {
    for (const std::string& name : names) {
      out += (out.empty() ? "" : " ") + pyfmt::excerpt(name) + " is not a parameter of this tool.";
      auto close = suggest_field_names(name, valid);
      if (!close.empty()) {
        out += " Did you mean: ";
        for (size_t i = 0; i < close.size(); ++i) out += (i ? ", " : "") + close[i];
        out += "?";
      }
    }
    return out;
  }
  out = std::to_string(names.size()) + " names are not parameters of this tool: ";
  for (std::size_t i = 0; i < FEW_UNKNOWN_NAMES; ++i) out += (i ? ", " : "") + pyfmt::excerpt(names[i]);
  // This point is reached only with more than FEW_UNKNOWN_NAMES names, so the count is at least
  // one: eight names show five "and 3 more".
  return out + " and " + std::to_string(names.size() - FEW_UNKNOWN_NAMES) + " more.";
}

}  // namespace

// Works in two passes. The first turns errors into parts in the order they came, either finished
// sentences or labels whose expected kinds are still being gathered. The second words the labels
// and joins everything, which must wait because a later error can add a kind to an earlier label.
std::optional<std::string> strict_refusal(const mcp::ValidationError& exc, const json& data,
                                          const std::vector<std::string>& valid_fields,
                                          const TypeDesc* arg_model) {
  struct PartEntry {
    bool said;
    std::string text;  // the sentence, or the label
  };
  std::vector<PartEntry> parts;
  // The input pointers refer into exc, which outlives this function's use of them.
  std::map<std::string, std::pair<std::vector<std::string>, const json*>> by_label;  // with the error's input
  std::vector<std::string> unknown;  // the names no parameter takes, in the call's order
  std::optional<std::size_t> unknown_at;
  auto said = [&](const std::string& sentence) {
    // An identical sentence is told once, at the place where it first came up.
    for (const auto& p : parts)
      if (p.said && p.text == sentence) return;
    parts.push_back({true, sentence});
  };
  // Gathers kind errors on the same value, as a union yields one for each member. An int_type and
  // a float_type error on "x" become one sentence, "x must be a whole number or a number, not
  // ...", showing the input of the first.
  auto grouped = [&](const ErrorEntry& e, const std::string& words) {
    std::string label;
    const json& loc = e.loc;
    if (!loc.empty() && loc.back().is_string() && loc.back().get<std::string>() == kKeyMarker && loc.size() >= 2) {
      json shorter = json::array();
      // Drops the marker and the key before it, so the label names the mapping that holds the key.
      for (size_t i = 0; i + 2 < loc.size(); ++i) shorter.push_back(loc[i]);
      label = "a key of " + label_of(data, shorter);
    } else {
      label = label_of(data, loc);
    }
    auto it = by_label.find(label);
    if (it == by_label.end()) {
      parts.push_back({false, label});
      it = by_label.emplace(label, std::make_pair(std::vector<std::string>{}, &e.input)).first;
    }
    auto& list = it->second.first;
    if (std::find(list.begin(), list.end(), words) == list.end()) list.push_back(words);
  };

  for (const ErrorEntry& e : exc.errors) {
    const json& loc = e.loc;
    const std::string& code = e.type;
    if ((code == "missing" || code == "extra_forbidden") && loc.size() >= 2) {
      // The last element names a field that is absent or unexpected, so the label is built from
      // the container and the name added after it, as in "route[0].lat is required."
      json where = json::array();
      for (size_t i = 0; i + 1 < loc.size(); ++i) where.push_back(loc[i]);
      std::string where_label = label_of(data, where);
      std::string last = pyfmt::excerpt(element_text(loc.back()));
      if (code == "missing") said(where_label + "." + last + " is required.");
      else said(where_label + "." + last + " is not a field of " + where_label + ".");
    } else if (code == "missing") {
      said((loc.empty() ? std::string("the arguments") : pyfmt::excerpt(element_text(loc[0]))) + " is required.");
    } else if (code == "extra_forbidden") {
      // The names no parameter takes are told together where the first stands.
      if (unknown.empty()) {
        // An empty part holds the place of the unknown names, whose sentence can be written only
        // once all are collected. An index is kept because a pointer would not survive the
        // vector's growth.
        unknown_at = parts.size();
        parts.push_back({true, ""});
      }
      unknown.push_back(loc.empty() ? "the arguments" : element_text(loc[0]));
    } else if (code == "value_error" || code == "assertion_error") {
      said(model_sentence(e, data));
    } else if (code == "literal_error") {
      std::string expected = e.ctx.contains("expected") && e.ctx["expected"].is_string()
                                 ? e.ctx["expected"].get<std::string>()
                                 : "one of its values";
      said(label_of(data, loc) + " must be " + expected + ", not " + shown_value(e.input) + ".");
    } else if (auto listed = strict_kinds().count(code) ? list_refusal(arg_model, loc, e.input) : std::nullopt) {
      // This branch has to stand before the plain strict kinds, which match the same codes and
      // would hide the list of accepted values.
      said(*listed);
    } else if (strict_kinds().count(code)) {
      grouped(e, strict_kinds().at(code));
    } else if (container_words().count(code)) {
      grouped(e, container_words().at(code));
    } else if (code == "list_type") {
      std::optional<std::string> items;
      // The type at the location supplies the item words, giving for example "a list of
      // waypoints".
      if (arg_model) items = items_word(annotation_along(arg_model, loc));
      grouped(e, items ? "a list of " + *items : "a list");
    } else if (code == "model_type" || code == "model_attributes_type" || code == "dataclass_type") {
      std::string words = "an object";
      if (e.ctx.contains("class_name") && e.ctx["class_name"].is_string()) {
        auto it = model_words().find(e.ctx["class_name"].get<std::string>());
        if (it != model_words().end()) words = it->second;
      }
      grouped(e, words);
    } else {
      // Trailing full stops are removed so that the one added below is the only one.
      std::string msg = e.msg;
      while (!msg.empty() && msg.back() == '.') msg.pop_back();
      said(label_of(data, loc) + ": " + msg + ".");
    }
  }

  if (unknown_at) parts[*unknown_at].text = unknown_names_sentence(unknown, valid_fields);
  std::string text;
  for (const auto& p : parts) {
    std::string sentence;
    if (p.said) {
      sentence = p.text;
    } else {
      const auto& [words, input] = by_label.at(p.text);
      std::string joined;
      for (size_t i = 0; i < words.size(); ++i) joined += (i ? " or " : "") + words[i];
      sentence = p.text + " must be " + joined + ", not " + shown_value(*input) + ".";
    }
    if (text.size() + sentence.size() > MOST_REFUSAL_BYTES) {
      // Counts the part that did not fit together with those after it: stopping at index 9 of 12
      // parts leaves 3.
      const std::size_t left = parts.size() - static_cast<std::size_t>(&p - parts.data());
      text += " " + std::to_string(left) + " more faults of these arguments are not listed.";
      break;
    }
    if (!text.empty()) text += " ";
    text += sentence;
  }
  if (!text.empty()) text += " ";
  return text + "Nothing was changed.";
}

// Changes values in place and keeps every key. Arguments that are not an object are returned as
// they came, for validation to judge.
json pre_parse_lists_and_dicts(const TypeDesc& arg_model, json arguments) {
  json parsed = std::move(arguments);
  if (!parsed.is_object()) return parsed;
  for (auto it = parsed.begin(); it != parsed.end(); ++it) {
    const mcp::Field* f = field_for_key(arg_model, it.key());
    // Text stays text for a parameter that takes no list or mapping, so a name that happens to
    // look like JSON is not decoded.
    if (!f || !it.value().is_string() || !mcp::takes_list_or_dict(*f->type)) continue;
    // Text nested too deeply is not parsed; it stays a string and validation treats it as one.
    if (!mcp::within_nesting_limit(it.value().get_ref<const std::string&>())) continue;
    // With exceptions turned off, text that is not JSON comes back as a discarded value, and the
    // original string is kept.
    json decoded = json::parse(it.value().get<std::string>(), nullptr, false);
    if (decoded.is_discarded()) continue;
    // Only a list, an object or null replaces the text: "[1, 2]" becomes a list, while "5" and
    // "true" remain strings.
    if (decoded.is_array() || decoded.is_object() || decoded.is_null()) it.value() = std::move(decoded);
  }
  return parsed;
}

json validate_strictly(const TypeDesc& arg_model, json& parsed) {
  try {
    // A whole float given for a whole number is taken as that number, so only the call's other faults are told.
    return mcp::validate_consuming(arg_model, parsed, true);
  } catch (const mcp::TooManyItems& e) {
    throw ArgumentRefusal(e.what());
  } catch (const mcp::ValidationError& e) {
    // The caller's field names are passed along so that an unknown name can be answered with close
    // ones.
    auto text = strict_refusal(e, parsed, field_names(arg_model), &arg_model);
    if (text) throw ArgumentRefusal(*text);
    throw;
  }
}

void check_tool_argument_ranges(const TypeDesc& arg_model, json& params) {
  tool_kinds::check_call(tool_of(arg_model), params);
}

namespace {

// The names of the arguments the call running on this thread was given.
thread_local const std::vector<std::string>* t_given = nullptr;

}  // namespace

bool argument_given(std::string_view name) {
  // The pointer is null while no call runs on this thread, which gives false. Names are compared
  // as the caller wrote them, so an argument given by its alias is found under the alias.
  return t_given && std::find(t_given->begin(), t_given->end(), name) != t_given->end();
}

json call_fn_with_arg_validation(const mcp::Tool& tool, json arguments_to_validate) {
  json parsed = pre_parse_lists_and_dicts(*tool.arg_model, std::move(arguments_to_validate));
  // Collected before validation, whose result may also hold defaults the caller never gave.
  std::vector<std::string> given;
  if (parsed.is_object())
    for (auto it = parsed.begin(); it != parsed.end(); ++it) given.push_back(it.key());
  // Publishes the names for argument_given() while the call runs. The member initializer saves the
  // previous pointer before the constructor replaces it, and the destructor restores it on return
  // or throw, so a nested call on the same thread hands the outer call its names back. It is
  // declared after the vector and so destroyed before it.
  struct Given {
    const std::vector<std::string>* outer = t_given;
    explicit Given(const std::vector<std::string>* names) { t_given = names; }
    ~Given() { t_given = outer; }
  } scope(&given);
  // A NaN or an infinity is refused once the kinds are, as the range step refuses it; it is looked for in what the
  // caller gave before that is moved into the parameters.
  std::optional<param_kinds::WrongKind> non_finite = tool_kinds::non_finite_refusal(parsed);
  json params = validate_strictly(*tool.arg_model, parsed);
  parsed = json();  // what is left of it: the tool reads its parameters alone
  if (non_finite) throw *non_finite;
  check_tool_argument_ranges(*tool.arg_model, params);
  return tool.fn(params);
}

json wrapped(const mcp::Tool& tool, json arguments_to_validate) {
  try {
    return call_fn_with_arg_validation(tool, std::move(arguments_to_validate));
  } catch (const mcp::ValidationError& e) {
    std::vector<std::string> valid = field_names(*tool.arg_model);
    std::vector<std::pair<std::string, std::vector<std::string>>> kept;
    for (const auto& entry : e.errors) {
      // Only names that no field takes can have close matches to offer; other errors add nothing
      // here.
      if (entry.type != "extra_forbidden" || entry.loc.empty()) continue;
      std::string rejected = element_text(entry.loc.back());
      auto close = suggest_field_names(rejected, valid);
      if (!close.empty()) kept.emplace_back(rejected, close);
    }
    // With nothing to suggest, the same exception goes on to the caller unchanged.
    if (kept.empty()) throw;
    auto join = [](const std::vector<std::string>& v) {
      std::string s;
      for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
      return s;
    };
    std::string text = std::string(e.what()) + "\n";
    // A single rejected name needs no mention of which name the suggestions are for; several get
    // one line each, naming theirs.
    if (kept.size() == 1) {
      text += "  Did you mean: " + join(kept[0].second) + "?";
    } else {
      for (size_t i = 0; i < kept.size(); ++i)
        text += (i ? "\n" : "") + std::string("  Did you mean (for ") + kept[i].first + "): " + join(kept[i].second) + "?";
    }
    throw ArgumentRefusal(text);
  }
}

namespace {

// A name (a group's, a waypoint's, a trigger's comment...) holding a lone surrogate escape (\ud800 without its
// pair) is refused rather than kept with the U+FFFD the escape reads as: no text holds the escape itself, and
// the name would not be the one asked for. `pointers` are JSON pointers within the call's arguments.
void refuse_lone_surrogate_in_names(const std::vector<std::string>& pointers) {
  // Only the last token of a pointer is looked up here, so "/name/0" is passed over and
  // "/groups/0/name" is refused.
  static const std::set<std::string, std::less<>> names = {"name", "new_name", "comment"};
  for (const std::string& pointer : pointers) {
    std::vector<std::string> tokens;
    // Starts at 1 to step over the pointer's leading slash. The empty pointer, which means the
    // whole document, yields no tokens.
    for (std::size_t from = 1; from <= pointer.size();) {
      const std::size_t to = std::min(pointer.find('/', from), pointer.size());
      std::string token = pointer.substr(from, to - from);
      // JSON pointers write "/" as ~1 and "~" as ~0. Moving on past each replaced character keeps
      // the result from being decoded twice: "~01" becomes "~1" and not "/".
      for (std::size_t at = 0; (at = token.find('~', at)) != std::string::npos; ++at)
        token.replace(at, 2, token.compare(at, 2, "~1") == 0 ? "/" : "~");
      tokens.push_back(std::move(token));
      from = to + 1;
    }
    if (tokens.empty() || !names.count(tokens.back())) continue;
    std::string label;
    for (const std::string& t : tokens) {
      // A token made only of digits is shown as an index, so "/groups/0/name" reads
      // "groups[0].name".
      const bool index = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
      label += index ? "[" + t + "]" : (label.empty() ? t : "." + t);
    }
    throw ArgumentRefusal(label + " holds a lone surrogate escape (a \\ud800 to \\udfff without its pair), which no "
                          "text holds: it would be kept as U+FFFD, not as the name asked for. Give the character "
                          "itself. Nothing was changed.");
  }
}

}  // namespace

void install(mcp::Server& server) {
  server.set_argument_step([](const mcp::Tool& tool, json arguments) {
    // Runs before anything else because the arguments already hold U+FFFD in place of the escape;
    // only the reader's record of pointers still tells where it stood.
    refuse_lone_surrogate_in_names(mcp::lone_surrogates_in_arguments());
    return wrapped(tool, std::move(arguments));
  });
}

}  // namespace wendral::strict_arguments
