// The scored goal tools over the trigger section's goal list.
#include "wendral/tools/triggers/goals.h"

#include <algorithm>
#include <cctype>

#include "kestrix/value_json.h"
#include "wendral/boundary/models.h"
#include "wendral/boundary/null_params.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/boundary/trigger_kinds.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/triggers/trigger.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/trigger_section.h"
#include "wendral/text/value_text.h"

namespace wendral::tools::goals {

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace rules = trigger_rules;

namespace {

// Carries a goal refusal's message, which the caller sees under the kind "ValueError". The
// constructors are inherited, so a throw site passes just the text.
struct GoalRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// Folds a missing field and a field holding nil into one null result, so the readers below need a
// single check. The pointer leads into the table itself and must not be kept past a change to that
// table.
const Value* field(const Table& t, const char* key) {
  const Value* v = t.find(Key(key));
  return v && !v->is_nil() ? v : nullptr;
}

// A goal read from a mission may have no comment or one that isn't text. The first gives an empty
// string and the second goes through the Lua text conversion, so listing such a goal still works.
std::string comment_of(const Table& goal) {
  const Value* v = field(goal, "comment");
  if (!v) return "";
  if (v->if_text()) return *v->if_text();
  return ed_triggers::_lua_tostring(*v);
}

// A goal without a score gives JSON null rather than 0, so it stays distinct from a goal that
// scores nothing.
json score_of(const Table& goal) {
  const Value* v = field(goal, "score");
  return v ? kestrix::as_json(*v) : json(nullptr);
}

// The lookup result goes to _ordered even when it is null, so a goal without a rules field needs
// no separate branch here.
std::vector<Value> rules_of(const Table& goal) { return ed_triggers::_ordered(goal.find(Key("rules"))); }

// A value as the summary writes it: texts bare, numbers in their shortest form, True/False, nested values quoted.
std::string plain(const Value& v) {
  // The plain printed form wins. Values that have none fall through to the nil check, and what is
  // left is quoted by way of JSON.
  if (std::optional<std::string> printed = value_text::printed(v)) return *printed;
  if (v.is_nil()) return pyfmt::repr_none();
  return pyfmt::repr(kestrix::as_json(v));
}


// Filters the goal list afresh on each call, so the count is right straight after _append or
// _remove with no counter to keep in step.
std::int64_t side_count(const kestrix::Mission& m, const std::string& side) {
  return static_cast<std::int64_t>(trigger_section::side_goals(m, side).size());
}

// The per-side index of that very goal record, or -1.
std::int64_t index_of(const kestrix::Mission& m, const std::string& side, const TableRef& goal) {
  // The index counts the goals of this side and not places in the shared goal list. With stored
  // goals red, blue, red, the second red goal has index 1.
  const auto list = trigger_section::side_goals(m, side);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == goal) return static_cast<std::int64_t>(i);
  return -1;
}

// The cast to unsigned char is required: toupper is undefined for a negative char, which a byte
// above 127 can be.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The rule requests without their null parameters, and the names taken out.
null_params::Stripped stripped_rules(const json& requests) {
  // The kept part goes on to built_rules, and the dropped names come back to the caller under
  // null_params_ignored.
  return null_params::strip_nulls_in_entries(requests, "rules");
}

// Builds the requests into new goal rules, refusing what the builder refuses and Or.
std::vector<TableRef> built_rules(const json& requests, kestrix::Mission& m) {
  // The built rules gather in this local target, so a refusal halfway through the list leaves no
  // goal holding half of its rules.
  _ConditionTarget target;
  // An empty list, or a value that isn't a list, skips the builder and yields no rules. That is
  // how a placeholder goal is made and how modify_goal clears a rule list.
  if (requests.is_array() && !requests.empty()) rules::apply_conditions(target, requests, m, "rules");
  // The check comes after building because it looks at the predicate stored in the built rule, not
  // at the type name in the request.
  _refuse_or(target.rules);
  return target.rules;
}

}  // namespace

// Returns the lower-case name that side_goals and the result objects use; "Blue" gives "blue". A
// value that isn't text leaves the string empty and goes straight to the refusal.
std::string _normalize_side(const json& side) {
  const std::string given = side.is_string() ? side.get<std::string>() : std::string();
  std::string lowered = given;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (side.is_string())
    for (const char* s : trigger_section::GOAL_SIDES)
      if (lowered == s) return lowered;
  // The message quotes the value as the caller gave it, before lowering, so the caller can
  // recognise it.
  throw GoalRefusal("Unknown side " + pyfmt::repr(side) + ". Valid values: 'red', 'blue', 'offline'.");
}

std::int64_t _score(const json& score, const std::string& was) {
  // The scope has to be a named local that outlives the check below, since the refusal thrown
  // there takes its closing word from it.
  param_kinds::RefusedWasScope scope(was);
  // The limits come from the goal kind table and aren't repeated here, so a change of range
  // belongs in that table.
  const param_kinds::Kind& kind = trigger_kinds::GOAL().table.at("score");
  return param_kinds::check("score", score, kind, param_kinds::nothing_was()).get<std::int64_t>();
}

// Does no checking of its own. The side must already have passed _normalize_side, the score _score
// and the rules _refuse_or. "blue" is stored as "BLUE", the reverse of the form used in results.
TableRef _goal_entry(const std::string& side, std::int64_t score, const std::string& comment,
                     const std::vector<TableRef>& rule_list) {
  TableRef entry = Table::make();
  entry->set(Key("side"), Value(upper(side)));
  entry->set(Key("score"), Value(score));
  entry->set(Key("predicate"), Value("score"));
  entry->set(Key("comment"), Value(comment));
  entry->set(Key("rules"), Value(rules::numbered(rule_list)));
  return entry;
}

void _refuse_or(const std::vector<TableRef>& rule_list) {
  for (const TableRef& r : rule_list) {
    // An empty reference or a rule without a predicate is passed over, so neither can cause a
    // refusal or a null access.
    const Value* p = r ? field(*r, "predicate") : nullptr;
    if (p && p->if_text() && *p->if_text() == "or")
      throw GoalRefusal(
          "A goal cannot hold Or: the Mission Editor's goals panel offers no OR, and joins a goal's rules with AND. "
          "Nothing was changed. To score on one condition or another, give a trigger the Or and a SetFlag action, and "
          "the goal a FlagIsTrue rule on that flag.");
  }
}

// Builds the side's list anew from the mission, so an index is valid only until the next add, move
// or delete on that side.
TableRef _resolve_goal(const kestrix::Mission& mission, const std::string& side, std::int64_t goal_index) {
  const auto list = trigger_section::side_goals(mission, side);
  const auto n = static_cast<std::int64_t>(list.size());
  // The comparison is done on signed numbers, before the cast to size_t, so -1 is refused instead
  // of turning into a huge index. With 3 goals the message offers 0-2, and with none it says the
  // side is empty.
  if (goal_index < 0 || goal_index >= n)
    throw GoalRefusal("goal_index " + std::to_string(goal_index) + " out of range for side " + pyfmt::repr(side) +
                      ". Valid indices: " + (n > 0 ? "0-" + std::to_string(n - 1) : std::string("none (side is empty)")) +
                      " (" + std::to_string(n) + " goal" + (n == 1 ? "" : "s") + "). Use list_goals to see current goals.");
  return list[static_cast<std::size_t>(goal_index)];
}

void _remove(kestrix::Mission& mission, const TableRef& goal) {
  std::vector<TableRef> list = trigger_section::goals(mission);
  auto it = std::find(list.begin(), list.end(), goal);
  // A goal that isn't in the list leaves the mission as it was, without a rewrite.
  if (it == list.end()) return;
  list.erase(it);
  // The whole list is written back and numbered from 1 again, so removal leaves no gap: taking out
  // entry 2 of 3 leaves keys 1 and 2.
  trigger::store_mission_list(mission, "goals", list);
}

// All sides share one list, so the end of that list is also the end of the goal's own side.
// add_goal and modify_goal rely on this when they report an index.
void _append(kestrix::Mission& mission, TableRef goal) {
  std::vector<TableRef> list = trigger_section::goals(mission);
  list.push_back(std::move(goal));
  trigger::store_mission_list(mission, "goals", list);
}

json _condition_summary(const Table& cond) {
  json out = json::object();
  const Value* p = cond.find(Key("predicate"));
  // A text predicate is copied bare, any other value is printed with plain, and a missing one
  // becomes an empty string.
  out["predicate"] = p && p->if_text() ? *p->if_text() : (p ? plain(*p) : std::string());
  std::string summary;
  for (const auto& e : cond) {
    // The predicate has its own field above, so it is left out of the parameter text.
    if (e.key == Key("predicate")) continue;
    if (!summary.empty()) summary += ", ";
    // Pairs follow the table's own order. Entries flag = 1 and value = 5 give "flag=1, value=5".
    summary += e.key.text_form() + "=" + plain(e.value);
  }
  out["params_summary"] = summary;
  return out;
}

// Unlike the summary, this keeps each parameter as a JSON value, so numbers, booleans and nested
// tables stay readable by a program.
json _condition_detail(const Table& cond) {
  json out = json::object();
  const Value* p = cond.find(Key("predicate"));
  out["predicate"] = p && p->if_text() ? *p->if_text() : (p ? plain(*p) : std::string());
  json params = json::object();
  for (const auto& e : cond)
    if (!(e.key == Key("predicate"))) params[e.key.text_form()] = kestrix::as_json(e.value);
  out["params"] = params;
  return out;
}

// The index comes from the caller because a goal record doesn't hold its own place on its side.
json _goal_brief(const Table& goal, std::int64_t index) {
  return json{{"index", index},
              {"score", score_of(goal)},
              {"comment", comment_of(goal)},
              {"rule_count", static_cast<std::int64_t>(rules_of(goal).size())}};
}

json _goal_detail(const Table& goal, const std::string& side, std::int64_t index) {
  json detail = json::array();
  // An entry that isn't a table has no predicate to show and is skipped here, while rule_count
  // below still counts it. Three entries of which one is bare text give a rule_count of 3 and two
  // listed rules.
  for (const Value& r : rules_of(goal))
    if (const Table* t = r.table()) detail.push_back(_condition_detail(*t));
  const auto all = rules_of(goal);
  return json{{"side", side},
              {"goal_index", index},
              {"score", score_of(goal)},
              {"comment", comment_of(goal)},
              {"rule_count", static_cast<std::int64_t>(all.size())},
              {"rules", detail}};
}

// ---- the tools ----

json add_goal(SessionManager& pool, json& p) {
  // The comment is the goal's name in the editor's list of goals.
  if (p.at("comment").is_string())
    naming::refuse_control_in_name(p.at("comment").get<std::string>(), "Nothing was added.", "comment");
  const null_params::Stripped s = stripped_rules(p.at("rules"));
  // Side and score are checked before the session is fetched, so a bad argument is refused without
  // touching a mission.
  const std::string side = _normalize_side(p.at("side"));
  const std::int64_t score = _score(p.at("score"), "added");
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  // Rules are built before the entry exists, so a refused rule leaves the goal list and the
  // unsaved mark as they were.
  const std::vector<TableRef> built = built_rules(s.kept, m);
  const std::string comment = p.at("comment").is_string() ? p.at("comment").get<std::string>() : std::string();
  TableRef entry = _goal_entry(side, score, comment, built);
  // The entry is tagged as made by a tool and marked touched before it joins the list, as
  // add_trigger does with its entries.
  entry->meta().origin = kestrix::Origin::tool;
  trigger_section::mark_touched(*entry);
  _append(m, entry);
  session.dirty = true;
  json out = json::object();
  // The new goal is the last of its side, so its index is the new count less one: a side that had
  // 2 goals now has 3, and the index is 2.
  out["goal_index"] = side_count(m, side) - 1;
  out["side"] = side;
  out["score"] = score;
  out["comment"] = comment;
  out["rule_count"] = static_cast<std::int64_t>(built.size());
  if (!s.dropped.empty()) out["null_params_ignored"] = s.dropped;
  json summaries = json::array();
  // The summaries are taken from the built rules, so they show what was stored, not what was asked
  // for.
  for (const TableRef& r : built) summaries.push_back(_condition_summary(*r));
  out["rules"] = summaries;
  return out;
}

json list_goals(SessionManager& pool, json& p) {
  Session& session = pool.get(p.at("session_id").get<std::string>());
  std::vector<std::string> sides;
  // A null side means every side in GOAL_SIDES, in the order of that array.
  if (p.at("side").is_null()) sides.assign(std::begin(trigger_section::GOAL_SIDES), std::end(trigger_section::GOAL_SIDES));
  else sides.push_back(_normalize_side(p.at("side")));
  json by_side = json::object();
  std::int64_t total = 0;
  for (const std::string& side : sides) {
    json briefs = json::array();
    std::int64_t i = 0;
    // The counter serves twice: its old value is the goal's index, and after the loop it equals
    // the number of goals on the side, which the total then adds. A side without goals still
    // appears, with an empty list.
    for (const TableRef& g : trigger_section::side_goals(*session.mission, side)) briefs.push_back(_goal_brief(*g, i++));
    total += i;
    by_side[side] = briefs;
  }
  return json{{"sides", by_side}, {"total_goal_count", total}};
}

// Only reads the mission, so the unsaved mark is left alone.
json get_goal(SessionManager& pool, json& p) {
  const std::string side = _normalize_side(p.at("side"));
  Session& session = pool.get(p.at("session_id").get<std::string>());
  const std::int64_t index = p.at("goal_index").get<std::int64_t>();
  const TableRef goal = _resolve_goal(*session.mission, side, index);
  return _goal_detail(*goal, side, index);
}

json delete_goal(SessionManager& pool, json& p) {
  const std::string side = _normalize_side(p.at("side"));
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  const std::int64_t index = p.at("goal_index").get<std::int64_t>();
  // This reference keeps the record alive after _remove, which is what lets the result below still
  // read its comment and score.
  const TableRef goal = _resolve_goal(m, side, index);
  _remove(m, goal);
  session.dirty = true;
  const std::int64_t remaining = side_count(m, side);
  // Compares the old index with the count after removal. Deleting index 1 of 3 leaves 2, and 1 < 2
  // means a later goal moved down; deleting index 2 leaves 2 as well, and nothing moved.
  return json{{"deleted_goal_index", index},
              {"deleted_side", side},
              {"deleted_comment", comment_of(*goal)},
              {"deleted_score", score_of(*goal)},
              {"remaining_in_side", remaining},
              {"renumbered", index < remaining}};
}

json modify_goal(SessionManager& pool, json& p) {
  if (p.at("comment").is_string())
    naming::refuse_control_in_name(p.at("comment").get<std::string>(), "Nothing was changed.", "comment");
  // Stays unset when rules is null, which keeps the old rules. An empty list sets it and clears
  // them, so the two cases must not be merged.
  std::optional<null_params::Stripped> s;
  if (!p.at("rules").is_null()) s = stripped_rules(p.at("rules"));
  const std::string side = _normalize_side(p.at("side"));
  std::optional<std::string> new_side;
  if (!p.at("new_side").is_null()) new_side = _normalize_side(p.at("new_side"));
  std::optional<std::int64_t> score;
  if (!p.at("score").is_null()) score = _score(p.at("score"), "changed");
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  const std::int64_t index = p.at("goal_index").get<std::int64_t>();
  const TableRef goal = _resolve_goal(m, side, index);
  // Building happens while the goal is still untouched. Any new check that can refuse belongs
  // above the first set call below, or a refused call would leave the goal half changed.
  std::optional<std::vector<TableRef>> new_rules;
  if (s) new_rules = built_rules(s->kept, m);
  // Every check is done: from here on the goal changes.
  if (score) goal->set(Key("score"), Value(*score));
  if (!p.at("comment").is_null()) goal->set(Key("comment"), Value(p.at("comment").get<std::string>()));
  if (new_rules) {
    goal->set(Key("rules"), Value(rules::numbered(*new_rules)));
    // Marked only when the rules are replaced; a new score, comment or side alone doesn't mark the
    // goal.
    trigger_section::mark_touched(*goal);
  }
  json moved_side = nullptr, moved_index = nullptr;
  std::string final_side = side;
  std::int64_t final_index = index;
  // Naming the side the goal is already on isn't a move: it keeps its place, and both moved fields
  // stay null.
  if (new_side && *new_side != side) {
    _remove(m, goal);
    // The side has to change before index_of runs, because that search looks only among the goals
    // of the new side.
    goal->set(Key("side"), Value(upper(*new_side)));
    _append(m, goal);
    final_side = *new_side;
    // A goal moved to a side that held 2 goals lands behind them and gets index 2.
    final_index = index_of(m, final_side, goal);
    moved_side = final_side;
    moved_index = final_index;
  }
  session.dirty = true;
  // Read after the move, so the detail carries the final side and index and not the ones the
  // caller passed.
  json out = _goal_detail(*goal, final_side, final_index);
  out["moved_to_side"] = moved_side;
  out["moved_to_index"] = moved_index;
  if (s && !s->dropped.empty()) out["null_params_ignored"] = s->dropped;
  return out;
}

// ---- descriptions ----

namespace {

constexpr const char* kNullRule =
    "A parameter given as null inside a rule is built as if left out, and the response lists it under "
    "null_params_ignored.";

// The leading std::string is needed for the join with kNullRule, since two character pointers
// can't be added.
std::string add_description() {
  return std::string(
             "Add a scored mission goal to a coalition's objectives.\n\n"
             "side: red, blue or offline, in any case. The offline side is scored independently of the coalitions "
             "(unconditional bonuses, trainer objectives, single-player campaign scoring).\n"
             "rules: a list of {type, params} conditions, the same shape as add_trigger's conditions; every condition "
             "type add_trigger takes works here except Or, which is refused: the Mission Editor's goals panel offers "
             "no OR and joins a goal's rules with AND. All rules must hold at the same time for the goal to fire. An "
             "empty list is valid and makes a placeholder goal that never fires.\n"
             "score: a whole number from -100 to 100, the Mission Editor's range (default 100); negative values are "
             "penalties.\n"
             "comment: the label shown in the Mission Editor's goals panel.\n\n"
             "Returns the new goal's 0-based index within its side's list (goal_index), its side, score, comment, "
             "rule count and a summary of each rule.\n") +
         kNullRule;
}

constexpr const char* kList =
    "List mission goals, optionally filtered to one coalition side.\n\n"
    "Without side, all three sides (red, blue, offline) come back grouped under their side names; with side "
    "(any case), only that side. Each entry carries its per-side index, score, comment and rule count, and "
    "total_goal_count counts the goals listed. get_goal gives a goal's full rules.";

constexpr const char* kGet =
    "Inspect a specific goal in full detail, including all condition rules.\n\n"
    "side: red, blue or offline, in any case. goal_index: the goal's 0-based position within that side's goal "
    "list (list_goals shows the current indices).\n"
    "Returns the side, goal_index, score, comment, rule_count and every rule with its predicate and parameters.";

constexpr const char* kDelete =
    "Remove a goal from a side's objective list.\n\n"
    "side: red, blue or offline, in any case. goal_index: the goal's 0-based position within that side's list.\n"
    "The later goals of the same side move down by one index; the goals of the other sides keep theirs. To "
    "delete several goals of one side, delete from the highest index down (as with delete_trigger).\n"
    "Returns the deleted goal's index, side, comment and score, the number of goals left on the side, and "
    "renumbered: true when a goal of the side moved down.";

// The promise that every check runs first rests on the order of steps in modify_goal, so the two
// have to be changed together.
std::string modify_description() {
  return std::string(
             "Partially update a goal's fields, or move it to a different coalition side.\n\n"
             "side and goal_index: the goal's current side and its 0-based index on that side.\n"
             "Each update field left out (null) leaves its value unchanged: score (-100 to 100), comment, rules (the "
             "complete new rule list, replacing the old one; no partial patches; an empty list clears it; Or is "
             "refused as in add_goal), new_side (moves the goal to the end of the other side's list, so the old "
             "index no longer names it; moved_to_index gives the new one).\n"
             "A call with no update field changes nothing and returns the goal's current state. Every check runs "
             "before any field changes, so a refused rule list leaves the goal untouched.\n"
             "Returns the goal's detail (as get_goal) with moved_to_side and moved_to_index.\n") +
         kNullRule;
}

}  // namespace

void register_(mcp::Server& server, SessionManager& sessions) {
  namespace t = mcp::types;
  // Four tools take a side and three take an index. A small function makes a fresh parameter for
  // each, so their name and type can't drift apart.
  const auto side = [] { return mcp::required("side", t::text()); };
  const auto index = [] { return mcp::required("goal_index", t::integer()); };
  // The editor's goals hold a few rules each.
  constexpr std::size_t kMostRules = 1000;
  // The closing sentence varies by tool, so a list over the limit is refused in the same words as
  // the tool's other refusals.
  const auto rules = [](const char* end) { return list_at_most(t::dict(), kMostRules, "rules", "rules", end); };
  // The handlers read parameters with at(), so each optional one needs a default here. Without
  // rules the call is refused, but an empty list passes.
  add_pool_tool(server, sessions, "add_goal", add_description(),
                {side(), mcp::required("rules", rules("Nothing was added."), at_most(kMostRules, "rules")),
                 mcp::with_default("score", t::integer(), 100),
                 mcp::with_default("comment", models::KeptText("A comment"), "")},
                add_goal);
  add_pool_tool(server, sessions, "list_goals", kList, {mcp::with_default("side", t::optional(t::text()), nullptr)},
                list_goals);
  add_pool_tool(server, sessions, "get_goal", kGet, {side(), index()}, get_goal);
  add_pool_tool(server, sessions, "delete_goal", kDelete, {side(), index()}, delete_goal);
  // Null is the default of every update field because modify_goal reads null as "leave unchanged".
  // A default such as 100 for the score would overwrite the stored score on each call.
  add_pool_tool(server, sessions, "modify_goal", modify_description(),
                {side(), index(), mcp::with_default("new_side", t::optional(t::text()), nullptr),
                 mcp::with_default("score", t::optional(t::integer()), nullptr),
                 mcp::with_default("comment", t::optional(models::KeptText("A comment")), nullptr),
                 mcp::with_default("rules", t::optional(rules("Nothing was changed.")), nullptr,
                                   at_most(kMostRules, "rules"))},
                modify_goal);
}

}  // namespace wendral::tools::goals
