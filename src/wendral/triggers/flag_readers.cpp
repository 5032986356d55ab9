/*
 * Finds readers by comparing flags as text: one pass over a trigger's actions collects what it
 * writes, then the goals and after them the other triggers are searched for a rule that reads one
 * of those flags. Both sides go through the same conversion, so a flag held as the number 5
 * matches one held as the text "5". The outcome is a single sentence with its singular and plural
 * forms chosen from the counts. The mission is read and not changed.
 */
#include "wendral/triggers/flag_readers.h"

#include <algorithm>

#include "kestrix/table_text.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::flag_readers {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// The actions that write the flag under their `flag`.
constexpr const char* WRITERS[] = {"a_set_flag",        "a_clear_flag", "a_set_flag_value",
                                   "a_set_flag_random", "a_inc_flag",   "a_dec_flag"};
// The conditions that read the flags under `flag` and `flag2`.
constexpr const char* READERS[] = {"c_flag_is_true",     "c_flag_is_false", "c_flag_more",
                                   "c_flag_less",        "c_flag_less_flag", "c_flag_equals",
                                   "c_flag_equals_flag", "c_time_since_flag"};

std::string predicate_of(const Table& rule) { return kestrix::text_field(rule, "predicate").value_or(""); }

// Taking the array by reference keeps its length, which std::end needs.
bool listed(const std::string& p, const auto& names) {
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return p == n; });
}

// A flag as text: a whole number in decimal, a text as it stands; none for anything else.
std::optional<std::string> flag_text(const Value* v) {
  // The whole-number test comes first, so a number gets its decimal form. An empty text names no
  // flag.
  if (!v) return std::nullopt;
  if (auto n = kestrix::whole_number(v)) return std::to_string(*n);
  if (const std::string* t = v->if_text(); t && !t->empty()) return *t;
  return std::nullopt;
}

// Whether the rules of `holder` read one of `flags`.
bool reads(const Table& holder, const std::vector<std::string>& flags) {
  for (const Value& r : ed_triggers::_ordered(holder.find("rules"))) {
    const Table* rule = r.table();
    if (!rule || !listed(predicate_of(*rule), READERS)) continue;
    // One match is enough, so a holder is named once however many of its rules read the flags.
    for (const char* key : {"flag", "flag2"})
      if (auto f = flag_text(rule->find(key)); f && std::find(flags.begin(), flags.end(), *f) != flags.end())
        return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> flags_written(const Table& trigger) {
  std::vector<std::string> out;
  for (const Value& a : ed_triggers::_ordered(trigger.find("actions"))) {
    const Table* action = a.table();
    if (!action || !listed(predicate_of(*action), WRITERS)) continue;
    // A linear search keeps the flags in the order first written, which a set would lose.
    if (auto f = flag_text(action->find("flag")); f && std::find(out.begin(), out.end(), *f) == out.end())
      out.push_back(*f);
  }
  return out;
}

std::string read_from_start(const kestrix::Mission& m, const Table& trigger, const std::string& head,
                            const std::map<const Table*, std::int64_t>& index) {
  const std::vector<std::string> flags = flags_written(trigger);
  // Without a written flag there can be no reader, so the goals and triggers are not walked.
  if (flags.empty()) return "";
  std::vector<std::string> named;
  for (const auto& [goal, gi] : trigger_section::goals_by_side_index(m)) {
    if (!reads(*goal, flags)) continue;
    std::string score;
    // A score that is not whole, or is absent, is left out of the sentence.
    if (auto s = kestrix::whole_number(goal->find("score"))) score = ", " + std::to_string(*s) + " points";
    named.push_back("goal " + std::to_string(gi) + " (" + trigger_section::goal_side(*goal) + score + ")");
  }
  const std::vector<TableRef> triggers = trigger_section::triggers(m);
  for (std::size_t place = 0; place < triggers.size(); ++place) {
    const Table& other = *triggers[place];
    // Compared by address, so `trigger` must be the mission's own table; a copy would be reported
    // as a reader of itself.
    if (&other == &trigger || !reads(other, flags)) continue;
    auto it = index.find(&other);
    // A trigger that `index` lacks falls back to its 0-based place.
    const std::int64_t i = it != index.end() ? it->second : static_cast<std::int64_t>(place);
    named.push_back("trigger " + std::to_string(i) + " (" +
                    pyfmt::repr(kestrix::text_field(other, "comment").value_or("")) + ")");
  }
  if (named.empty()) return "";
  return head + " writes flag" + (flags.size() > 1 ? "s " : " ") + pyfmt::and_list(flags) +
         " at the mission's start, so " + pyfmt::and_list(named) +
         ", which read" + (named.size() > 1 ? "" : "s") + " " + (flags.size() > 1 ? "them" : "it") +
         ", see" + (named.size() > 1 ? "" : "s") + " the written value from then on: a goal or trigger waiting for " +
         (flags.size() > 1 ? "one of those flags" : "that flag") + " completes at the start.";
}

}  // namespace wendral::flag_readers
