// The one kind check, its fixed sentences, and the operations on whole parameter tables.
#include "wendral/boundary/param_kinds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <unicode/unistr.h>

#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"

namespace wendral::param_kinds {

namespace {

using Values = std::map<std::string, std::string, std::less<>>;

// The templates end in " {end}", so an empty closing text would leave a blank at the end of the
// sentence; WrongKind trims its message through this.
std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r' ||
                        s.back() == '\f' || s.back() == '\v'))
    s.pop_back();
  return s;
}

bool known_word(std::string_view w) { return std::find(KINDS.begin(), KINDS.end(), w) != KINDS.end(); }

// Throws std::invalid_argument rather than WrongKind, because a bad kind word is a mistake in a
// table and not in a caller's value.
void require_known(std::string_view w) {
  if (!known_word(w)) throw std::invalid_argument("unknown kind " + pyfmt::repr(std::string_view(w)));
}

// Three-way numeric comparison exact for two integers.
int compare(const json& a, const json& b) {
  // is_number_integer is true for unsigned values as well, so the unsigned cases are sorted out
  // first. Reading 2**63 as a signed integer would turn it negative.
  if (a.is_number_integer() && b.is_number_integer()) {
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
      auto ua = a.is_number_unsigned() ? a.get<std::uint64_t>() : 0;
      auto ub = b.is_number_unsigned() ? b.get<std::uint64_t>() : 0;
      std::int64_t sa = a.is_number_unsigned() ? 0 : a.get<std::int64_t>();
      std::int64_t sb = b.is_number_unsigned() ? 0 : b.get<std::int64_t>();
      if (a.is_number_unsigned() && b.is_number_unsigned()) return ua < ub ? -1 : ua > ub ? 1 : 0;
      // The sign is tested before the cast: -1 cast to unsigned would be 2**64-1 and would wrongly
      // rank above every smaller unsigned value.
      if (a.is_number_unsigned()) return sb < 0 ? 1 : (ua < std::uint64_t(sb) ? -1 : ua > std::uint64_t(sb) ? 1 : 0);
      return sa < 0 ? -1 : (std::uint64_t(sa) < ub ? -1 : std::uint64_t(sa) > ub ? 1 : 0);
    }
    auto x = a.get<std::int64_t>(), y = b.get<std::int64_t>();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // At least one side is floating here. A NaN would be neither less nor greater and come out as 0,
  // meaning equal, so same() and check() rule out NaN values before they compare.
  long double x = a.is_number_float() ? a.get<double>() : a.is_number_unsigned() ? (long double)a.get<std::uint64_t>()
                                                                               : (long double)a.get<std::int64_t>();
  long double y = b.is_number_float() ? b.get<double>() : b.is_number_unsigned() ? (long double)b.get<std::uint64_t>()
                                                                               : (long double)b.get<std::int64_t>();
  return x < y ? -1 : x > y ? 1 : 0;
}

bool is_whole_float(double d) { return std::isfinite(d) && std::floor(d) == d; }

// The integer of a whole floating value, when a 64-bit integer holds it.
std::optional<json> whole_float_as_int(double d) {
  // The two ends differ on purpose: -2**63 is itself a 64-bit integer and is let in, while 2**63
  // is one past the largest and is kept out. Casting a double outside this range is undefined
  // behaviour.
  if (!is_whole_float(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
  return json(static_cast<std::int64_t>(d));
}

// One word per thread, so a RefusedWasScope in one thread leaves the refusals of another
// unchanged.
thread_local std::string g_refused_was = "added";

// A static inside the function is built on first use, so a source can be installed during static
// initialisation whatever order the source files are initialised in.
std::function<std::vector<std::string>()>& tree_source() {
  static std::function<std::vector<std::string>()> source;
  return source;
}

// Asks the source afresh on each call and keeps no copy, so a source whose answer changes takes
// effect at the next check.
std::vector<std::string> whole_tree_names() {
  auto& s = tree_source();
  return s ? s() : std::vector<std::string>{};
}

// Builds the sentence and throws, which lets check() call it without a return after it. A
// kind_sentence that is not empty replaces the standard template; otherwise key must be one of
// sentences(), or at() throws std::out_of_range.
[[noreturn]] void refuse(std::string_view key, std::string_view name, const json& value, const Kind& kind,
                         const std::string& end, bool text_not_number = false, std::string listing_text = {}) {
  const std::string& tmpl = (kind.kind_sentence && !kind.kind_sentence->empty()) ? *kind.kind_sentence
                                                                                 : sentences().at(std::string(key));
  Values v{{"name", std::string(name)}, {"value!r", pyfmt::repr(value)}, {"end", end}};
  // A list kind without choices has an empty listing. It is still set for "list", or the message
  // would show the bare placeholder {listing}.
  if (!listing_text.empty() || key == "list") v["listing"] = listing_text;
  std::string text = fill(tmpl, v);
  // TextIsNotANumber derives from WrongKind, so a handler for WrongKind catches both, and one that
  // cares about text given for a number can catch the narrower type first.
  if (text_not_number) throw TextIsNotANumber(text, std::string(name), value, kind);
  throw WrongKind(text, std::string(name), value, kind);
}

// Gives an absent bound a text too, so that a kind's own sentence may name {lo} or {hi} when only
// one of them is set.
std::string bound_text(const std::optional<json>& b) { return b ? pyfmt::repr(*b) : pyfmt::repr_none(); }

// A speed given in km/h or knots is stored in the m/s the mission holds. One above 0 that is 0 once converted
// (5e-324 km/h) would be stored as the 0 of a waypoint never flown: refused, while 0 given as 0 stays a stop.
void refuse_speed_lost_in_conversion(std::string_view name, const json& value, const Kind& kind,
                                     const std::string& end) {
  // Integers need no test: the smallest above 0 is 1, which does not vanish when converted.
  if (!value.is_number_float()) return;
  const double given = value.get<double>();
  double stored = given;
  // The unit is compared with its leading blank, as Kind stores it. 5e-324 is the smallest double
  // above 0, and a 3.6th of it rounds to 0; a value in any other unit is not converted and returns
  // here.
  if (kind.unit == " km/h") stored = given / 3.6;
  else if (kind.unit == " knots") stored = given * 0.514444;
  else return;
  if (!(given > 0) || stored != 0) return;
  throw WrongKind(std::string(name) + " must be 0 or a speed the mission can hold, not " + pyfmt::repr(value) +
                      kind.unit + ": the mission holds speeds in m/s, where it is 0, the speed of a waypoint never "
                      "flown. " + end,
                  std::string(name), value, kind);
}

void in_range(std::string_view name, const json& value, const Kind& kind, const std::string& end) {
  // Runs before the exit for kinds without bounds, so a speed kind that has no range is still held
  // to this rule.
  refuse_speed_lost_in_conversion(name, value, kind, end);
  if (!kind.lo && !kind.hi) return;
  // Both ends are inclusive and an absent end does not limit: with lo 0 and no hi, 0 and infinity
  // pass and -1 is refused.
  bool ok = (!kind.lo || compare(value, *kind.lo) >= 0) && (!kind.hi || compare(value, *kind.hi) <= 0);
  if (ok) return;
  Values v{{"name", std::string(name)}, {"value!r", pyfmt::repr(value)}, {"lo", bound_text(kind.lo)},
           {"hi", bound_text(kind.hi)}, {"unit", kind.unit},  {"whose", kind.whose},
           {"end", end}};
  std::string message;
  if (kind.sentence && !kind.sentence->empty()) {
    // With whose taken out, a {whose} in the kind's own sentence stays as written instead of being
    // filled with the default phrase.
    v.erase("whose");
    message = fill(*kind.sentence, v);
  } else if (kind.lo && kind.hi) {
    message = fill(sentences().at("range"), v);
  } else if (kind.lo) {
    message = fill(sentences().at("at_least"), v);
  } else {
    message = fill(sentences().at("at_most"), v);
  }
  throw WrongKind(message, std::string(name), value, kind);
}

// Tests the form first and the names second, so the get<std::string> below only meets strings. An
// empty list passes as an empty list, and an empty object is returned as the empty object it was.
json target_types(std::string_view name, const json& value, const Kind& kind, const std::string& end) {
  std::vector<json> items;
  bool is_map_form = false;
  bool ok = true;
  if (value.is_object()) {
    // JSON object keys are always text, so a map from the wire never qualifies as the numbered form.
    ok = value.empty();
    is_map_form = ok;
  } else if (value.is_array()) {
    for (const auto& item : value) {
      if (!item.is_string()) ok = false;
      items.push_back(item);
    }
  } else {
    ok = false;
  }
  if (!ok) {
    Values v{{"name", std::string(name)}, {"value!r", pyfmt::repr(value)}, {"end", end}};
    throw WrongKind(fill(sentences().at("target_types"), v), std::string(name), value, kind);
  }
  // Read once per check, so all items are held to the same list. Names must match exactly,
  // capitals included.
  std::vector<std::string> offered = whole_tree_names();
  for (const auto& item : items) {
    if (std::find(offered.begin(), offered.end(), item.get<std::string>()) == offered.end()) {
      std::string joined;
      for (size_t i = 0; i < offered.size(); ++i) joined += (i ? ", " : "") + offered[i];
      Values v{{"name", std::string(name)}, {"value!r", pyfmt::repr(item)}, {"listing", joined}, {"end", end}};
      // The refusal carries the first item that is not offered, not the whole list, so its value
      // is the single name to correct.
      throw WrongKind(fill(sentences().at("target_type"), v), std::string(name), item, kind);
    }
  }
  if (is_map_form) return value;
  return json(items);
}

// Unicode folding rather than ASCII lower case, so letters outside ASCII match too: "Ä" and "ä"
// fold alike, and "ß" folds to "ss". The result is for comparing, not for showing.
std::string casefold(std::string_view s) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.foldCase();
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string strip_ws(std::string_view s) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.trim();
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

// ---- Kind records ----

Kind make_kind(std::string_view kind, std::optional<json> lo, std::optional<json> hi) {
  require_known(kind);
  Kind k;
  k.kind = std::string(kind);
  k.lo = std::move(lo);
  k.hi = std::move(hi);
  return k;
}

namespace {

// A JSON true or false is not a number here and is refused like text, so a bound is either absent
// or a number.
std::optional<json> bound(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_number()) throw std::invalid_argument("a bound must be a number, not " + pyfmt::repr(v));
  return v;
}

std::optional<std::string> opt_text(const json& v) {
  if (v.is_null()) return std::nullopt;
  return v.get<std::string>();
}

// Named fields overwrite what is already in the record, so a "lo" here wins over the positional
// one, and null clears an optional field. A field name outside the chain throws, which shows up a
// misspelling when the table is read. A value of the wrong JSON type makes get throw.
void apply_named(Kind& k, const json& fields) {
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const std::string& f = it.key();
    const json& v = it.value();
    if (f == "kind") k.kind = v.get<std::string>();
    else if (f == "lo") k.lo = bound(v);
    else if (f == "hi") k.hi = bound(v);
    else if (f == "unit") k.unit = v.get<std::string>();
    else if (f == "choices") k.choices = v.get<std::vector<json>>();
    else if (f == "fold") k.fold = v.get<bool>();
    else if (f == "ref") k.ref = opt_text(v);
    else if (f == "ed") k.ed = v.get<std::string>();
    else if (f == "whose") k.whose = v.get<std::string>();
    else if (f == "alias_of") k.alias_of = opt_text(v);
    else if (f == "tree") k.tree = v.get<std::string>();
    else if (f == "by_builder") k.by_builder = v.get<std::string>();
    else if (f == "note") k.note = v.get<std::string>();
    else if (f == "sentence") k.sentence = opt_text(v);
    else if (f == "kind_sentence") k.kind_sentence = opt_text(v);
    else if (f == "whole") k.whole = v.get<bool>();
    else throw std::invalid_argument("a Kind has no field " + pyfmt::repr(std::string_view(f)));
  }
}

}  // namespace

// Example: ["number", 0, 100, {"unit": " m"}] sets the word, then both bounds, then the unit;
// ["number", null, 100] leaves the low end open.
Kind kind_from_json(const json& spec) {
  Kind k;
  if (spec.is_array()) {
    if (spec.empty() || !spec[0].is_string()) throw std::invalid_argument("a kind form begins with its kind word");
    k.kind = spec[0].get<std::string>();
    if (spec.size() > 1) k.lo = bound(spec[1]);
    if (spec.size() > 2) k.hi = bound(spec[2]);
    if (spec.size() > 3) apply_named(k, spec[3]);
    if (spec.size() > 4) throw std::invalid_argument("a kind form has at most four items");
  } else if (spec.is_object()) {
    apply_named(k, spec);
  } else {
    throw std::invalid_argument("a kind form is an array or an object, not " + pyfmt::repr(spec));
  }
  // Tested last because the named fields can set or replace the word. An object form without
  // "kind" still has the empty word at this point and is refused.
  require_known(k.kind);
  return k;
}

// The first bad form throws out of the loop, so a caller gets a complete table or none.
ParamTable param_table_from_json(const json& spec) {
  ParamTable t;
  for (auto it = spec.begin(); it != spec.end(); ++it) t.emplace(it.key(), kind_from_json(it.value()));
  return t;
}

json Kind::check(std::string_view name, const json& value, std::optional<std::string> end) const {
  // Inside the member, plain check would find the member itself; the qualified name reaches the
  // free function.
  return param_kinds::check(name, value, *this, std::move(end));
}

// ---- Errors ----

WrongKind::WrongKind(const std::string& message, std::string name, std::optional<json> value,
                     std::optional<Kind> kind)
    : Refusal(rstrip(message)), name(std::move(name)), value(std::move(value)), value_kind(std::move(kind)) {}

// The base is initialised before the members, so the message is built from owner_ and name_ before
// they are moved away.
NotInTable::NotInTable(std::string owner_, std::string name_)
    : Refusal(fill(sentences().at("not_in_table"),
                   {{"owner", owner_}, {"name!r", pyfmt::repr(std::string_view(name_))}, {"end", nothing_was()}})),
      owner(std::move(owner_)),
      name(std::move(name_)) {}

// Built once and kept for the life of the program, so references to its texts stay valid. The keys
// are looked up with at(), so each key named in this code must stay in the map.
const std::map<std::string, std::string, std::less<>>& sentences() {
  static const std::map<std::string, std::string, std::less<>> s = {
      {"number", "{name} must be a number, not {value!r}. {end}"},
      {"whole", "{name} must be a whole number, not {value!r}. {end}"},
      {"boolean", "{name} must be true or false, not {value!r}. {end}"},
      {"range", "{name} must be from {lo} to {hi}{unit}, {whose}, not {value!r}. {end}"},
      {"at_least", "{name} must be {lo}{unit} or more, {whose}, not {value!r}. {end}"},
      {"at_most", "{name} must be {hi}{unit} or less, {whose}, not {value!r}. {end}"},
      {"text", "{name} must be text, not {value!r}. {end}"},
      {"flag", "{name} must be a flag's name or number, not {value!r}. {end}"},
      {"flag_whole", "{name} must be a flag's name or whole number, not {value!r}. {end}"},
      {"flag_control",
       "{name} must not hold a control character (U+0000 to U+001F, or U+007F; a tab and a line feed are among "
       "them): no flag's name the Mission Editor writes holds one, and {value!r} holds {code}. {end}"},
      {"flag_invisible",
       "{name} must not hold " + std::string(pystr::INVISIBLE_CHARACTERS) +
           ": no flag's name the Mission Editor writes holds one, and {value!r} holds {code}. {end}"},
      {"list", "{name} must be one of {listing}, the Mission Editor's list for it, not {value!r}. {end}"},
      {"target_types", "{name} must be a list of target types, not {value!r}. {end}"},
      {"target_type",
       "{name}: {value!r} is not a target type the Mission Editor offers. It takes a list of these: {listing}. {end}"},
      {"alias", "{name} and {other} are two names for one setting; give it once. {end}"},
      {"not_in_table",
       "{owner} read {name!r}, which this server's table of parameter kinds does not list -- a defect in the "
       "server, not in the call. {end}"},
  };
  return s;
}

// Goes through the template once and does not look again at text it has put in, so a caller's
// value that contains "{end}" appears as it was typed. Keys are matched whole: "value!r" is simply
// a key, and the caller supplies the text already quoted.
std::string fill(std::string_view tmpl, const std::map<std::string, std::string, std::less<>>& values) {
  std::string out;
  size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl[i] == '{') {
      size_t close = tmpl.find('}', i);
      if (close != std::string_view::npos) {
        auto key = tmpl.substr(i + 1, close - i - 1);
        auto it = values.find(key);
        if (it != values.end()) {
          out += it->second;
          i = close + 1;
          continue;
        }
      }
    }
    // Reached for plain text and for a brace that opens no known key. Only one character is
    // copied, so a real placeholder later in the same stretch is still found.
    out += tmpl[i++];
  }
  return out;
}

// ---- The closing word ----

const std::string& refused_was() { return g_refused_was; }

// The old word is moved into previous_ before the body sets the new one. Scopes must end in
// reverse order and on the thread that made them, as local variables do, or the wrong word comes
// back.
RefusedWasScope::RefusedWasScope(std::string word) : previous_(std::move(g_refused_was)) {
  g_refused_was = std::move(word);
}
RefusedWasScope::~RefusedWasScope() { g_refused_was = std::move(previous_); }

// Reads the word at the moment of the call, so a text made inside a RefusedWasScope keeps that
// scope's word after the scope ends.
std::string nothing_was() { return "Nothing was " + g_refused_was + "."; }

// Replaces any earlier source; installing an empty function brings back the empty tree.
void set_whole_tree_names(std::function<std::vector<std::string>()> source) { tree_source() = std::move(source); }

// ---- The check ----

bool is_number(const json& v) {
  // Covers signed and unsigned integers; JSON booleans are a type of their own and fall through to
  // false.
  if (v.is_number_integer()) return true;
  if (v.is_number_float()) return !std::isnan(v.get<double>());
  return false;
}

bool same(const json& a, const json& b) {
  if (a.is_boolean() || b.is_boolean()) return a.is_boolean() && b.is_boolean() && a == b;
  // Must come before the type test below, because nlohmann gives signed, unsigned and floating
  // numbers three different types: 2 parsed, 2 set in code and 2.0 would otherwise differ. A NaN
  // equals nothing, itself included.
  if (a.is_number() && b.is_number()) {
    if (a.is_number_float() && std::isnan(a.get<double>())) return false;
    if (b.is_number_float() && std::isnan(b.get<double>())) return false;
    return compare(a, b) == 0;
  }
  if (a.type() != b.type()) return false;
  return a == b;
}

std::string listing(const std::vector<json>& choices) {
  std::string out;
  for (size_t i = 0; i < choices.size(); ++i) {
    const json& c = choices[i];
    if (i) out += ", ";
    if (c.is_boolean()) out += c.get<bool>() ? "true" : "false";
    else out += pyfmt::repr(c);
  }
  return out;
}

json held_target() { return json{{"$held_target", 0}}; }
// Only the key decides, not the value under it, and a second key makes it an ordinary object.
bool is_held_target(const json& value) {
  return value.is_object() && value.size() == 1 && value.contains("$held_target");
}

// One branch per kind word, and each ends in a return or a throw. Normalising can change the JSON
// type: whole kinds turn 5.0 into 5 and a flag number becomes text, so callers must go on with the
// returned value and not the one they passed.
json check(std::string_view name, const json& value, const Kind& kind, std::optional<std::string> end_opt) {
  // An end that is given but empty is kept as empty; only an absent one takes the current word.
  const std::string end = end_opt ? *end_opt : nothing_was();
  const std::string& k = kind.kind;
  if (k == NUMBER || k == WHOLE || k == ID) {
    // Comes first because the marker is an object, which the number tests would refuse; the range
    // is not applied to it either.
    if (is_held_target(value)) return value;
    // Even "5" is refused rather than converted, and as TextIsNotANumber, so a caller can tell it
    // from other wrong values.
    if (value.is_string()) refuse("number", name, value, kind, end, true);
    if (!is_number(value)) refuse("number", name, value, kind, end);
    json v = value;
    // A whole number past the 64-bit integers the mission holds (JSON reads 2**63 and up as unsigned).
    if (k != NUMBER && value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      refuse("whole", name, value, kind, end);
    // 5.0 goes on as the integer 5, while 5.5, infinity and 1e19 are refused. The range is tested
    // after this, so its sentence shows the converted number.
    if (k != NUMBER && value.is_number_float()) {
      auto as_int = whole_float_as_int(value.get<double>());
      if (!as_int) refuse("whole", name, value, kind, end);
      v = *as_int;
    }
    in_range(name, v, kind, end);
    return v;
  }
  if (k == BOOLEAN) {
    if (!value.is_boolean()) refuse("boolean", name, value, kind, end);
    return value;
  }
  if (k == TEXT) {
    if (!value.is_string()) refuse("text", name, value, kind, end);
    return value;
  }
  if (k == FLAG) {
    if (value.is_string()) {
      const std::string& text = value.get_ref<const std::string&>();
      // Only text flags are searched for unwanted characters. A code below 0x80 selects the
      // control-character sentence and others the invisible one; code 9 is shown as U+0009.
      const std::optional<pystr::Unnamed> found = pystr::find_unnamed(text);
      if (!found) return value;
      throw WrongKind(fill(sentences().at(found->code < 0x80 ? "flag_control" : "flag_invisible"),
                           {{"name", std::string(name)},
                            {"value!r", pyfmt::repr(value)},
                            {"code", fmt::format("U+{:04X}", static_cast<std::uint32_t>(found->code))},
                            {"end", end}}),
                      std::string(name), value, kind);
    }
    if (is_number(value)) {
      // Flags given as numbers come back as text, so 5 and 5.0 both become "5" and name the same
      // flag.
      if (value.is_number_integer()) return json(value.dump());
      double d = value.get<double>();
      // Fixed notation without decimals writes every digit of a large number: 1e20 becomes
      // "100000000000000000000", with no exponent.
      if (is_whole_float(d)) return json(fmt::format("{:.0f}", d == 0 ? 0.0 : d));  // -0.0 is the integer 0
      if (kind.whole) refuse("flag_whole", name, value, kind, end);
      return json(pyfmt::repr(d));
    }
    refuse("flag", name, value, kind, end);
  }
  if (k == LIST) {
    // With by_builder set, the value goes through untested and choices is not consulted.
    if (!kind.by_builder.empty()) return value;
    // Returns the choice and not the value, so 2.0 given for the choice 2 comes back as the
    // integer 2.
    for (const auto& c : kind.choices)
      if (same(value, c)) return c;
    // all_of is true for an empty list, so the first test keeps a kind without choices from
    // counting as numeric.
    bool numeric = !kind.choices.empty() &&
                   std::all_of(kind.choices.begin(), kind.choices.end(), [](const json& c) { return is_number(c); });
    if (numeric) {
      if (value.is_string()) refuse("number", name, value, kind, end, true);
      // NaN is no number; true, false, null, a list or an object is none of the choices, which the list
      // refusal below names.
      if (value.is_number() && !is_number(value)) refuse("number", name, value, kind, end);
      bool all_int = std::all_of(kind.choices.begin(), kind.choices.end(),
                                 [](const json& c) { return c.is_number_integer(); });
      if (all_int && value.is_number_float()) {
        double d = value.get<double>();
        // For the choices 1, 2, 3 a 2.5 is told to be whole, while 7.0 or infinity goes on to the
        // sentence that lists the choices.
        if (std::isfinite(d) && std::floor(d) != d) refuse("whole", name, value, kind, end);
      }
    }
    if (kind.fold && value.is_string()) {
      // Tried only after the exact match failed, so an exact spelling wins over a folded one. "
      // RED " finds "red", and the caller gets the table's spelling.
      std::string want = casefold(strip_ws(value.get<std::string>()));
      for (const auto& c : kind.choices)
        if (c.is_string() && casefold(c.get<std::string>()) == want) return c;
    }
    refuse("list", name, value, kind, end, false, listing(kind.choices));
  }
  if (k == TARGET_TYPES) return target_types(name, value, kind, end);
  if (k == SHAPED) return value;
  // The nine known words have returned or thrown above, so what arrives here is an unknown word
  // from a Kind built as an aggregate, and this throws.
  require_known(k);
  return value;
}

// ---- Whole-table operations ----

json check_params(const json& params, const ParamTable& kinds, std::optional<std::string> end, std::string_view) {
  // Results go into a copy while the loop reads params, so the entries being walked and the alias
  // test keep the caller's values. The first refusal leaves by exception and no partly checked map
  // gets out.
  json out = params;
  for (auto it = params.begin(); it != params.end(); ++it) {
    auto found = kinds.find(it.key());
    if (found == kinds.end()) continue;
    // Before the value check, so two names for one setting are reported as such even when one of
    // the values is also wrong.
    refuse_alias(it.key(), found->second, params, &kinds, end, "");
    out[it.key()] = check(it.key(), it.value(), found->second, end);
  }
  return out;
}

void refuse_alias(std::string_view name, const Kind& kind, const json& params, const ParamTable* kinds,
                  std::optional<std::string> end, std::string_view label) {
  // Finds the main name from either side. With "b" an alias of "a", a call for "b" looks for "a"
  // and a call for "a" looks for "b". Without a table the second search finds nothing, since only
  // the alias's own Kind records the link.
  std::string primary = (kind.alias_of && !kind.alias_of->empty()) ? *kind.alias_of : std::string(name);
  std::set<std::string> setting{primary};
  if (kinds)
    for (const auto& [n, k] : *kinds)
      if (k.alias_of && *k.alias_of == primary) setting.insert(n);
  setting.erase(std::string(name));  // std::set orders by code point: the candidates in text order
  if (!params.is_object()) return;
  for (const auto& other : setting) {
    // A null counts as given, since contains looks at the key alone; nulls that mean "not named"
    // have to be dropped before this runs.
    if (!params.contains(other)) continue;
    Values v{{"name", std::string(label) + std::string(name)}, {"other", other},
             {"end", end ? *end : nothing_was()}};
    // The label appears in the sentence only; the exception carries the bare name, and no value,
    // since the pair is at fault and not either value.
    throw WrongKind(fill(sentences().at("alias"), v), std::string(name), std::nullopt, kind);
  }
}

// Gathers the same names as refuse_alias but keeps name itself. Without a table, or for a name it
// does not list, the group is that one name.
std::set<std::string> alias_group(std::string_view name, const ParamTable* kinds) {
  if (!kinds) return {std::string(name)};
  auto found = kinds->find(name);
  if (found == kinds->end()) return {std::string(name)};
  const Kind& k = found->second;
  std::string primary = (k.alias_of && !k.alias_of->empty()) ? *k.alias_of : std::string(name);
  std::set<std::string> out{primary, std::string(name)};
  for (const auto& [n, kk] : *kinds)
    if (kk.alias_of && *kk.alias_of == primary) out.insert(n);
  return out;
}

std::optional<json> stand_in(const Kind* kind) {
  if (!kind) return std::nullopt;
  const std::string& k = kind->kind;
  if (k == NUMBER) return kind->lo ? *kind->lo : json(0);
  if (k == WHOLE || k == ID) {
    if (!kind->lo) return json(0);
    // A table may write a whole kind's bound as 1.0; it is turned into 1, as check would do.
    if (kind->lo->is_number_float()) {
      if (auto i = whole_float_as_int(kind->lo->get<double>())) return *i;
    }
    return *kind->lo;
  }
  if (k == BOOLEAN) return json(true);
  if (k == TEXT || k == FLAG) return json("");
  if (k == LIST) {
    if (kind->choices.empty()) return std::nullopt;
    // The first choice passes the kind's own check; a list without choices has nothing to offer
    // and gives an absent value.
    return kind->choices.front();
  }
  return std::nullopt;
}

// A null result means only that there was no table; a missing name throws instead. The pointer
// leads into the caller's map, so it must not be used after that entry or the table is gone.
const Kind* reads_listed(const ParamTable* kinds, std::string_view owner, std::string_view name) {
  if (!kinds) return nullptr;
  auto found = kinds->find(name);
  if (found == kinds->end()) throw NotInTable(std::string(owner), std::string(name));
  return &found->second;
}

}  // namespace wendral::param_kinds
