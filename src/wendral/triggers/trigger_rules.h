// Trigger rules from requests: the rule record, the checking of condition and action entries, the editor's
// defaults from its trigger definitions, the value checks, the mission texts with their rollback, the
// references to what the mission holds, and the condition and action builders. The goal tools build their
// rules with the same condition builder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "wendral/boundary/param_reads.h"
#include "wendral/text/errors.h"

namespace wendral::trigger_rules {

using json = nlohmann::ordered_json;

// A trigger request refused: its text is the one sentence of the failed check.
struct RuleRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// ---- the rule record ----

// What receives built conditions: a trigger's rule, or the goal tools' collector of goal rules.
struct ConditionTarget {
  virtual ~ConditionTarget() = default;
  virtual void add_condition(kestrix::TableRef entry) = 0;
};

// A trigger under construction, detached from every mission.
struct Rule : ConditionTarget {
  explicit Rule(std::string predicate_, std::string comment_ = "")
      : predicate(std::move(predicate_)), comment(std::move(comment_)) {}
  std::string predicate;
  std::string comment;
  std::vector<kestrix::TableRef> rules;
  std::vector<kestrix::TableRef> actions;
  void add_condition(kestrix::TableRef entry) override { rules.push_back(std::move(entry)); }
  void add_action(kestrix::TableRef entry) { actions.push_back(std::move(entry)); }
};

// The stored predicate of a trigger type word (once, continuous, start or a predicate name, any case,
// blanks around it), or a refusal quoting the word as given.
Rule make_rule(const json& trigger_type, const std::string& comment = "");
// The `trigrules` entry of a finished rule: comment, eventlist (empty), predicate, rules, actions.
kestrix::TableRef trigger_entry(const Rule& rule);
// A list of entries as the 1-based table the file stores.
kestrix::TableRef numbered(const std::vector<kestrix::TableRef>& entries);

// ---- the builders ----

// Builds every condition of `conditions` (a list of {type, params}) into `rule`, in order. `param` names the
// list in refusals ("conditions" for triggers, "rules" for goals).
void apply_conditions(ConditionTarget& rule, const json& conditions, kestrix::Mission& m,
                      std::string_view param = "conditions");
// Builds every action of `actions` into `rule`, in order, minting the texts they carry.
void apply_actions(Rule& rule, const json& actions, kestrix::Mission& m, std::string_view param = "actions");

// While one is open on a mission, what the builders look up for each rule on that mission is read once, when it
// opened: the group and unit references (one walk, not a walk per reference) and the installed editor's trigger
// definitions. For a caller adding many rules to a mission whose groups and units do not change meanwhile.
// Scopes do not nest.
class BuildScope {
 public:
  explicit BuildScope(const kestrix::Mission& m);
  ~BuildScope();
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;

  struct Held;

 private:
  std::unique_ptr<Held> held_;
};

// Runs `work`; when it ends in an error, every dictionary key and language minted since it began is removed
// and the key counter set back, and the error passes on unchanged. Run inside another on the same mission, it
// leaves that to the outer one, whose caller lets every error of the inner reach it.
template <class F>
void no_text_left_on_refusal(kestrix::Mission& m, F&& work);

// An action entry of `predicate` with the given fields, completed from the installed editor's definition
// (the scene-clearing action of the zone tools is built so).
kestrix::TableRef action_entry(kestrix::Mission& m, const std::string& predicate,
                               const std::vector<std::pair<std::string, kestrix::Value>>& fields);

// ---- tables ----

// Predicate to the type name add_trigger takes, 121 rows.
const std::vector<std::pair<std::string, std::string>>& PREDICATE_TYPES();
// The type name of an entry's predicate; a predicate the table lacks as itself; "" without one.
std::string construct(const kestrix::Table& entry);

// What one action type accepts.
struct ActionParams {
  std::vector<std::string> required;
  std::vector<std::vector<std::string>> one_of;
  std::vector<std::string> optional;
  std::set<std::string> all_names() const;
  std::string describe() const;
  bool operator==(const ActionParams&) const = default;
};
// Token (type lower-cased, underscores removed) to what the action accepts, aliases included (81 rows).
const std::vector<std::pair<std::string, ActionParams>>& ACTION_PARAMS();
const ActionParams* action_params(std::string_view token);
// The condition and action type names in dispatch order (58 and 63).
const std::vector<std::string>& CONDITION_TYPES();
const std::vector<std::string>& ACTION_TYPES();

// ---- pieces open for tests ----

// The 2 keys a minted text fills: `field` and "KeyDict_" + field, both holding the new key.
std::pair<std::string, std::string> dict_text(kestrix::Mission& m, const std::string& field,
                                              const std::optional<std::string>& value);
void refuse_unread(const std::string& type, const ParamReads& p);
void validate_action_params(const json& action_type, const std::string& token, const json& params);
bool int_like(const json& v);
json yes_no(const json& value, const std::string& field, const std::string& label);
json an_id(const json& v, const std::string& field, const std::string& label);
std::optional<std::int64_t> an_id_or_none(const json& v, const std::string& field, const std::string& label);
void number_not_text(const json& v, const std::string& field, const std::string& label);
json trigger_number(const json& v, const std::string& field, const std::string& label, bool whole = false);
std::int64_t resolve_zone_id(const kestrix::Mission& m, const json& zone, const std::string& label);

// The token of a type: lower-cased, every underscore removed.
std::string token_of(std::string_view type);

// ---- implementation of the template ----

namespace detail {
struct TextSnapshot {
  std::vector<std::pair<std::string, std::set<std::string>>> held;
  std::int64_t counter = 0;
};
TextSnapshot snapshot_texts(const kestrix::Mission& m);
// The mission whose texts the running no_text_left_on_refusal keeps, if any.
const kestrix::Mission*& texts_kept_for();
void restore_texts(kestrix::Mission& m, const TextSnapshot& s);
}  // namespace detail

template <class F>
void no_text_left_on_refusal(kestrix::Mission& m, F&& work) {
  const kestrix::Mission*& open = detail::texts_kept_for();
  if (open == &m) {
    work();
    return;
  }
  const detail::TextSnapshot s = detail::snapshot_texts(m);
  const kestrix::Mission* outer = open;
  open = &m;
  try {
    work();
  } catch (...) {
    open = outer;
    detail::restore_texts(m, s);
    throw;
  }
  open = outer;
}

}  // namespace wendral::trigger_rules
