// The trigger compiler: trigger and goal entries into the Lua the game runs, as the Mission Editor's own
// save compiles them, with the dispatch scaffolding of `trig` and the goal scoring of `result`.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrix/value.h"
#include "wendral/triggers/ed_definitions.h"

namespace wendral::ed_triggers {

// Group id to group name, as the mission holds them.
using GroupNames = std::map<std::int64_t, std::string>;

// The goal sides: an upper-cased side to its key in `result`.
inline const std::map<std::string, std::string, std::less<>> GOAL_SIDES = {
    {"OFFLINE", "offline"}, {"BLUE", "blue"}, {"RED", "red"}};
// The key of `result` a goal's side selects, or none.
std::optional<std::string> side_key(const kestrix::Value* side);
// A side value as text: the text itself, a number in decimal, "True"/"False", "" for nil.
std::string side_text(const kestrix::Value* side);

// The entries of a collection in the order the game reads them: a table's values by ascending key
// (integer keys first, then text keys), nothing for anything that is no table.
std::vector<kestrix::Value> _ordered(const kestrix::Value* collection);

// Lua 5.1's string.format("%q").
std::string _lua_q(std::string_view text);
// Lua's tostring: booleans, integers in full, reals as %.14g (inf, -inf), texts unquoted.
std::string _lua_tostring(const kestrix::Value& value);
// The editor's valueToString: texts quoted, nil as nothing, the rest as tostring.
std::string _value_to_string(const kestrix::Value& value);

// One entry to its call.
std::string action_to_string(const kestrix::Value& rule, const PredicateDefinition& pred,
                             const GroupNames& group_names = {});
// A rule the game's compile cannot write (its CompileFault, such as a table in a field where the compile writes a
// single value): its 0-based place among the list's rules in the game's order, its predicate and the fault's text.
struct Unwritable {
  std::size_t index = 0;
  std::string predicate;
  std::string why;
};
// The rules of a list (a trigger's conditions or actions, a goal's rules, in the game's order) that the compile
// cannot write; a rule whose predicate `table` lacks, or that is no table, is passed over.
std::vector<Unwritable> unwritable(const std::vector<kestrix::Value>& rules, const KindMap& table);
// "its action 1 cannot be compiled (a_out_text_delay_g, under 'group': a table stands where ...)", `noun` naming
// the list's rules ("condition", "action", "rule").
std::string cannot_compile(const Unwritable& rule, const char* noun);
// What a user does about such a rule.
inline constexpr const char* SINGLE_VALUE_HINT =
    "Replace that rule with modify_trigger or modify_goal (or set_raw_lua for a goal's), or delete it with "
    "delete_trigger or delete_goal";
// The condition string of one trigger or goal. Throws NotDefined, CompileFault.
std::string compile_conditions(const kestrix::Value* rules, const TriggerDefinitions& defs,
                               const GroupNames& group_names = {});
// The action string of the trigger at 1-based position `idx`. Throws NotDefined, CompileFault.
std::string compile_actions(const kestrix::Value& trig, std::int64_t idx, const TriggerDefinitions& defs,
                            const GroupNames& group_names = {});
// The self-removal that ends a "triggerOnce" action string, or the empty text.
std::string once_suffix(const kestrix::Value& trig, std::int64_t idx);

// `func`, `funcStartup`, `events` and `flag` for the trigger entries in order.
kestrix::TableRef trig_scaffolding(const std::vector<kestrix::Value>& trigrules_list);
// The whole `trig` table of a trigger list.
kestrix::TableRef compile_trig(const kestrix::Value* trigrules, const TriggerDefinitions& defs,
                               const GroupNames& group_names = {});
// The `result` table of a goal list; `verbatim` gives condition strings to use unchanged, `omit` the goal
// positions whose condition string is left out.
kestrix::TableRef compile_result(const std::vector<kestrix::Value>& goals, const TriggerDefinitions* defs,
                                 const GroupNames& group_names = {},
                                 const std::map<std::int64_t, std::string>& verbatim = {},
                                 const std::set<std::int64_t>& omit = {});

// A field's default as a tree value: tables copied, a function value as nil.
kestrix::Value value_of_default(const EValue& value);

// The text of NotDefined for an entry: "condition 'x' is not in ED's definitions".
std::string not_defined_text(const char* what, const kestrix::Value* predicate);

}  // namespace wendral::ed_triggers
