// The evaluator of the Mission Editor's trigger vocabulary files: a tokeniser and reader of the Lua subset
// they are written in. It reads table constructors, texts, numbers, `..` joins and helper calls; it never
// runs Lua: an inline function is skipped and survives only as a named function value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "wendral/triggers/ed_errors.h"

namespace wendral::ed_triggers {

struct ETable;
using ETableRef = std::shared_ptr<ETable>;

// A function value: never run, known only by its name; printed as "<fn NAME>".
struct Fn {
  std::string name;
  std::string text_form() const { return "<fn " + name + ">"; }
  friend bool operator==(const Fn&, const Fn&) = default;
};

// An evaluated value: nil, boolean, integer, real, text, table or function value.
struct EValue {
  std::variant<std::monostate, bool, std::int64_t, double, std::string, ETableRef, Fn> v;

  EValue() = default;
  EValue(bool b) : v(b) {}
  EValue(std::int64_t i) : v(i) {}
  EValue(int i) : v(static_cast<std::int64_t>(i)) {}
  EValue(double d) : v(d) {}
  EValue(std::string s) : v(std::move(s)) {}
  EValue(const char* s) : v(std::string(s)) {}
  EValue(ETableRef t) : v(std::move(t)) {}
  EValue(Fn f) : v(std::move(f)) {}

  bool is_nil() const { return v.index() == 0; }
  const bool* if_boolean() const { return std::get_if<bool>(&v); }
  const std::int64_t* if_integer() const { return std::get_if<std::int64_t>(&v); }
  const double* if_real() const { return std::get_if<double>(&v); }
  const std::string* if_text() const { return std::get_if<std::string>(&v); }
  const Fn* if_fn() const { return std::get_if<Fn>(&v); }
  ETable* table() const {
    auto p = std::get_if<ETableRef>(&v);
    return p ? p->get() : nullptr;
  }
  bool is_number() const { return if_integer() || if_real(); }
  // Nil, false, zero, the empty text and the empty table count as empty.
  bool empty() const;
};

// Key equality: same kind and same value (tables and functions by identity of content).
bool same_key(const EValue& a, const EValue& b);

// A table that remembers the order in which its keys were first written; nil values are kept.
struct ETable {
  std::vector<std::pair<EValue, EValue>> entries;
  static ETableRef make() { return std::make_shared<ETable>(); }
  const EValue* find(const EValue& key) const;
  const EValue* find(std::string_view key) const { return find(EValue(std::string(key))); }
  const EValue* find(const char* key) const { return find(std::string_view(key)); }
  void set(EValue key, EValue value);
};

// The text of a number, as `..` and the flag helper write it: integers in decimal, reals in their
// shortest round-trip form, "inf" and "-inf".
std::string number_text(const EValue& number);

using Env = std::map<std::string, EValue, std::less<>>;
using Helper = std::function<EValue(const std::vector<EValue>&)>;
using Calls = std::map<std::string, Helper, std::less<>>;

// One token: its kind ("str", "num", "name", "op", "long", "eof") and its exact source text.
struct Tok {
  std::string kind;
  std::string text;
  friend bool operator==(const Tok&, const Tok&) = default;
};

// Every token of a text (white space and comments dropped); throws DefinitionsUnavailable at a character
// no token accepts.
std::vector<Tok> _tokens(std::string_view text);
// The string a quoted string token denotes.
std::string _unquote(std::string_view token_text);

// The position just after the `=` of the first line that begins by assigning `name` (optionally as
// `local`), or none.
std::optional<std::size_t> _find_assignment(std::string_view text, std::string_view name);
// The value of the one expression that starts at `pos`. Tokens are read as the expression needs them,
// so what stands beyond the expression's own extent is never read.
EValue _eval_at(std::string_view text, std::size_t pos, const Env& env, const Calls& calls);

// The editor's flag field builder.
EValue _flag_with_id(const std::vector<EValue>& args);
// The editor's picture field appender, its fixed list read from the game's own definition of it in
// `text`. Throws std::invalid_argument when the text holds no such definition.
Helper _out_picture_fields_from(std::string_view text, const Env& env, const Calls& calls);

}  // namespace wendral::ed_triggers
