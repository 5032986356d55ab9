// The scored goal tools: add, list, read, change and delete a side's goals in the mission's one goal list.
// A goal is named by its side and its 0-based place among that side's goals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/triggers/trigger_rules.h"

namespace wendral::tools::goals {

using mcp::json;

// Collects built goal rules where the condition builder expects a trigger under construction.
struct _ConditionTarget : trigger_rules::ConditionTarget {
  std::vector<kestrix::TableRef> rules;
  void add_condition(kestrix::TableRef cond) override { rules.push_back(std::move(cond)); }
};

// A goal side in lower case (red, blue or offline, given in any case); refuses any other text.
std::string _normalize_side(const json& side);
// The score held to -100 to 100; the refusal ends "Nothing was {was}.".
std::int64_t _score(const json& score, const std::string& was);
// A new goal entry: side (upper case), score, predicate "score", comment, rules (1-based).
kestrix::TableRef _goal_entry(const std::string& side, std::int64_t score, const std::string& comment,
                              const std::vector<kestrix::TableRef>& rules);
// Refuses a rule list holding an Or entry.
void _refuse_or(const std::vector<kestrix::TableRef>& rules);
// The goal at a side's index; refuses an index outside the side's goals.
kestrix::TableRef _resolve_goal(const kestrix::Mission& mission, const std::string& side, std::int64_t goal_index);
// Removes that very goal (not an equal one) from the goal list.
void _remove(kestrix::Mission& mission, const kestrix::TableRef& goal);
// Appends a goal record at the end of the goal list.
void _append(kestrix::Mission& mission, kestrix::TableRef goal);

json _condition_summary(const kestrix::Table& cond);
json _condition_detail(const kestrix::Table& cond);
json _goal_brief(const kestrix::Table& goal, std::int64_t index);
json _goal_detail(const kestrix::Table& goal, const std::string& side, std::int64_t index);

// The tool operations, by their parameters by name (every parameter present, as the boundary gives them).
json add_goal(SessionManager& pool, json& p);
json list_goals(SessionManager& pool, json& p);
json get_goal(SessionManager& pool, json& p);
json delete_goal(SessionManager& pool, json& p);
json modify_goal(SessionManager& pool, json& p);

// Registers add_goal, list_goals, get_goal, delete_goal and modify_goal, in this order.
void register_(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::goals
