// The vocabulary of value kinds: the Kind record, the one check that holds a value to it, and its refusals.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/text/errors.h"

namespace wendral::param_kinds {

using json = nlohmann::ordered_json;

// The nine kind words, in their fixed order (KINDS).
inline constexpr std::string_view NUMBER = "number";
inline constexpr std::string_view WHOLE = "whole";
inline constexpr std::string_view BOOLEAN = "boolean";
inline constexpr std::string_view TEXT = "text";
inline constexpr std::string_view FLAG = "flag";
inline constexpr std::string_view LIST = "list";
inline constexpr std::string_view ID = "id";
inline constexpr std::string_view TARGET_TYPES = "target_types";
inline constexpr std::string_view SHAPED = "shaped";
inline constexpr std::array<std::string_view, 9> KINDS = {NUMBER, WHOLE,  BOOLEAN,      TEXT,  FLAG,
                                                          LIST,   ID,     TARGET_TYPES, SHAPED};

// The default whose-phrase of a range sentence.
inline constexpr std::string_view EDITORS_RANGE = "the Mission Editor's range for it";

// One field's kind. An immutable value: build it with make_kind or kind_from_json (which refuse an
// unknown kind word), or as an aggregate and never change it afterwards.
struct Kind {
  std::string kind;
  std::optional<json> lo;  // inclusive lowest value (integer or floating, as written)
  std::optional<json> hi;  // inclusive highest value
  std::string unit;        // with its own leading blank: " m"
  std::vector<json> choices;
  bool fold = false;
  std::optional<std::string> ref;
  std::string ed;
  std::string whose = std::string(EDITORS_RANGE);
  std::optional<std::string> alias_of;
  std::string tree = "all";
  std::string by_builder;
  std::string note;
  std::optional<std::string> sentence;
  std::optional<std::string> kind_sentence;
  bool whole = false;

  bool operator==(const Kind&) const = default;

  // The one check with this record as the kind.
  json check(std::string_view name, const json& value, std::optional<std::string> end = std::nullopt) const;
};

// A Kind of the given word and range; std::invalid_argument "unknown kind 'x'" for a word outside KINDS.
Kind make_kind(std::string_view kind, std::optional<json> lo = std::nullopt, std::optional<json> hi = std::nullopt);

// A Kind from its table form: either an array [kind, lo, hi, {named fields}] (trailing items optional,
// null for an absent bound) or an object naming the fields. Unknown words and fields fail.
Kind kind_from_json(const json& spec);

// A parameter table: every parameter name a task type, trigger entry type or goal reads, to its Kind.
using ParamTable = std::map<std::string, Kind, std::less<>>;

// A table from its JSON form: an object of name to kind form (as kind_from_json).
ParamTable param_table_from_json(const json& spec);

// The refusal of a caller's value by the kind test. what() is the sentence, trailing blanks removed.
struct WrongKind : Refusal {
  WrongKind(const std::string& message, std::string name, std::optional<json> value, std::optional<Kind> kind);
  std::string name;                // the parameter's name as the caller wrote it
  std::optional<json> value;       // the value refused, as given; absent for an alias refusal
  std::optional<Kind> value_kind;  // the Kind held to; absent when raised without one
  std::optional<std::string> given;  // the caller's own name for the field, where a checker records it
  std::string_view kind() const noexcept override { return "WrongKind"; }
};

// Text given where a number is required.
struct TextIsNotANumber : WrongKind {
  using WrongKind::WrongKind;
  std::string_view kind() const noexcept override { return "TextIsNotANumber"; }
};

// A tool read a parameter its own table of kinds does not list: a defect of the server.
struct NotInTable : Refusal {
  NotInTable(std::string owner, std::string name);
  std::string owner;
  std::string name;
  std::string_view kind() const noexcept override { return "NotInTable"; }
};

// The refusal templates, by key ("number", "whole", ..., "alias", "not_in_table").
const std::map<std::string, std::string, std::less<>>& sentences();

// Fills a template: {name} {other} {owner} {unit} {whose} {listing} {missing} {members} {lo} {hi} {end}
// as given texts; {value!r} and {name!r} from `reprs`. Unknown placeholders stay as written.
std::string fill(std::string_view tmpl, const std::map<std::string, std::string, std::less<>>& values);

// The word that ends kind refusals in this call ("added" unless the running tool set another).
const std::string& refused_was();

// Sets the word of refused_was() for the life of the scope, restoring the earlier word afterwards.
class RefusedWasScope {
 public:
  explicit RefusedWasScope(std::string word);
  ~RefusedWasScope();
  RefusedWasScope(const RefusedWasScope&) = delete;
  RefusedWasScope& operator=(const RefusedWasScope&) = delete;

 private:
  std::string previous_;
};

// "Nothing was " + refused_was() + ".".
std::string nothing_was();

// The stand-in a task edit carries for a stored target it keeps as the file holds it: the whole number 0,
// marked as held. Every number, whole and id check takes it as it is.
json held_target();
bool is_held_target(const json& value);

// Holds `value` to `kind`; returns the value normalised for the kind, or raises WrongKind.
json check(std::string_view name, const json& value, const Kind& kind, std::optional<std::string> end = std::nullopt);

// Equality in which true is not 1; 2 and 2.0 are the same.
bool same(const json& a, const json& b);

// The listing of a list kind's choices: texts quoted, true/false bare, numbers as written.
std::string listing(const std::vector<json>& choices);

// An integer or a floating number that is not NaN (infinity counts); never true or false.
bool is_number(const json& value);

// Where the names of the game's whole target-type tree come from (the target-type module installs it).
// Until one is installed the tree is empty and every target-type name is refused.
void set_whole_tree_names(std::function<std::vector<std::string>()> source);

// ---- Whole-table operations ----

// Every entry of `params` checked against `kinds`; names the table lacks are kept unchanged.
json check_params(const json& params, const ParamTable& kinds, std::optional<std::string> end = std::nullopt,
                  std::string_view owner = "");

// Refuses `name` when `params` (looked at without counting reads) also gives another name of its setting.
void refuse_alias(std::string_view name, const Kind& kind, const json& params, const ParamTable* kinds,
                  std::optional<std::string> end = std::nullopt, std::string_view label = "");

// Every name of `name`'s setting, `name` included.
std::set<std::string> alias_group(std::string_view name, const ParamTable* kinds);

// A value of the kind for a rebuild to build with in place of a held stored value, or absent.
std::optional<json> stand_in(const Kind* kind);

// The Kind of `name`; absent when no table is attached; NotInTable when the table does not list it.
const Kind* reads_listed(const ParamTable* kinds, std::string_view owner, std::string_view name);

}  // namespace wendral::param_kinds
