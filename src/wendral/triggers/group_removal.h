// What a group's deletion leaves behind, cleared as the Mission Editor's delete and its next save clear it:
// waypoint links to the deleted units, statics standing on a deleted ship, cargo and beacon tasks, unit
// links, trigger zones, trigger and goal rules, the tree-clear zone; and what it leaves, named. Also the
// save-time repair of trigger and goal rules (one pass with a writing flag, so that validate's warning and
// the save's repair never disagree) and the dangling-reference sentences of validate.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "wendral/triggers/ed_definitions.h"

namespace wendral::group_removal {

using json = nlohmann::ordered_json;
using IdSet = std::set<std::int64_t>;

inline constexpr const char* UNDEFINED = "is not one this DCS's Mission Editor defines";
inline constexpr const char* SAVE_REMOVES_IT = "The Mission Editor removes it when it saves the file.";

// ---- walks ----
// Every group of a mission table: sides, countries, then plane, helicopter, vehicle, ship, static groups.
struct GroupAt {
  std::string category;
  kestrix::TableRef group;
  kestrix::TableRef list;  // the category's `group` table holding it
};
std::vector<GroupAt> _groups(const kestrix::Table& mission_table);
// The same walk, handing each group as it stands (no copies) to `f`.
void each_group(const kestrix::Table& mission_table,
                const std::function<void(std::string_view category, const kestrix::TableRef& group,
                                         const kestrix::TableRef& list)>& f);
IdSet unit_ids_in(const kestrix::Table& mission_table);
IdSet group_ids_in(const kestrix::Table& mission_table);

// One task list of the mission: its owner, its place ("waypoint 2", "triggered actions") and the table
// holding the entries (keyed 1, 2, 3 ...).
struct TaskList {
  kestrix::TableRef owner;
  std::string where;
  kestrix::TableRef list;
};
std::vector<TaskList> _task_lists(const kestrix::Table& mission_table);
// The same lists as they stand (no copies, no place built) handed to `f` with the number of their waypoint, none for
// the triggered actions; where_of(point) is the list's place.
void each_task_list(const kestrix::Table& mission_table,
                    const std::function<void(const kestrix::TableRef& owner, std::optional<std::size_t> point,
                                             const kestrix::TableRef& list)>& f);
std::string where_of(std::optional<std::size_t> point);

// The group and unit ids a task entry names: (type, key, value), groupId first; a ControlledTask is read
// through the task it carries.
struct HeldId {
  std::string type, key;
  kestrix::Value value;
};
std::vector<HeldId> _held_ids(const kestrix::Table& task);
// A task entry's own type, its `id` ("" where it has none).
std::string_view _task_type(const kestrix::Table* task);
// The type of a task entry and the parameters naming its ids: a ControlledTask's, those of the task it carries.
struct TaskCall {
  std::string_view type;
  const kestrix::Table* params = nullptr;
};
TaskCall _task_call(const kestrix::Table& task);

// ---- the deletion's follow-ups ----
// Waypoints of other groups linked to a deleted unit become Turning Points without link, pad or airfield;
// statics tied to a deleted unit as the mission stands (static_ties) lose their link.
// {"unlinked_waypoints", "statics_unlinked"}.
json unlink_waypoints(kestrix::Mission& m, const IdSet& unit_ids);
// Unties a static group from the ship it stands on: its points lose linkUnit, its linkOffset turns false, and
// the save drops its unit's offsets from the ship, so the game keeps it where it stands.
void unlink_static(kestrix::Mission& m, kestrix::Table& group);
// The opened file's units whose linksSources or linksConsumers name a deleted unit.
json file_unit_links(const kestrix::Mission& m, const IdSet& unit_ids);
void note_removed_units(kestrix::Mission& m, const IdSet& unit_ids);
// In a table being saved: links to every unit deleted so far go, and unlinked statics lose their offsets.
void scrub_saved(const kestrix::Mission& m, kestrix::Table& table);
// Cargo plane tasks lose a deleted unit; beacon, ICLS and Link 4 actions on one go, later entries renumbered.
json remove_units_from_tasks(kestrix::Table& mission_table, const IdSet& unit_ids);
// One sentence per task entry still naming a deleted group or unit.
std::vector<std::string> references_left(const kestrix::Table& mission_table, const IdSet& group_ids,
                                         const IdSet& unit_ids, const std::map<std::int64_t, std::string>& names);

// Whether a rule (an action's where `action`, else a condition's or a goal's) names a deleted group or unit: by
// any field of its predicate that names one in the game's definitions this build ships, tested by the editor's
// save or not; for a predicate they lack, by the fields of `pred` (the installed game's) that are so tested.
bool _names_deleted(const kestrix::Table& rule, const ed_triggers::PredicateDefinition* pred, bool action,
                    const IdSet& group_ids, const IdSet& unit_ids);
struct Removal {
  std::vector<kestrix::Value> kept;
  std::vector<kestrix::Value> removed;
  std::int64_t ors = 0;
};
// The editor's removal of the rules naming what was deleted (trailing ORs stripped first, only when one goes).
Removal _ed_remove(const std::vector<kestrix::Value>& rules, const ed_triggers::KindMap& table, bool action,
                   const IdSet& group_ids, const IdSet& unit_ids);
// Where a removal would compile a list again (a trigger's conditions or actions, a goal's rules, named by `noun`:
// "condition", "action" or "rule") while a rule it keeps cannot be compiled (ed_triggers::unwritable): the
// sentence naming that rule, its place among `rules` and the compile's fault; none where every kept rule compiles.
// The list keeps the file's compiled Lua only while it stands as the file holds it.
std::optional<std::string> _kept_uncompilable(const std::vector<kestrix::Value>& rules, const Removal& removal,
                                              const ed_triggers::KindMap& table, const char* noun);
// Refuses a deletion that would take a rule out of a trigger or goal whose list then holds a rule the compile
// cannot write, so that no save could write the mission: "... Nothing was changed."
void refuse_uncompilable_removals(const kestrix::Mission& m, const IdSet& group_ids, const IdSet& unit_ids,
                                  const ed_triggers::TriggerDefinitions& defs, const std::string& tool);
// Trigger index by trigger entry, taken before anything is removed.
using IndexOf = std::map<const kestrix::Table*, std::int64_t>;
IndexOf index_of_triggers(const kestrix::Mission& m);
// Writes the trigger list back as the 1-based table the file stores.
void store_triggers(kestrix::Mission& m, const std::vector<kestrix::TableRef>& list);
// Detaches zones attached to deleted units and removes the rules and triggers naming what was deleted.
// `defs` is needed only when the section holds triggers or goals; without it the rules are left alone.
json clean_triggers(kestrix::Mission& m, const IdSet& group_ids, const IdSet& unit_ids,
                    const std::map<std::int64_t, std::pair<double, double>>& unit_xy, const IndexOf& index_of,
                    const ed_triggers::TriggerDefinitions* defs);
// The trigger entries, goal entries or zones naming the group, one of its units, or a zone attached to them.
bool triggers_name(const kestrix::Mission& m, const IdSet& group_ids, const IdSet& unit_ids);

// ---- the save-time repair ----
// What the mission holds, gathered once for a pass: groups (with their triggered-action counts), units,
// zones, the DEFAULT resource keys (none when unreadable) and the drawings' names.
struct Present {
  explicit Present(const kestrix::Mission& m);
  bool exists(const std::string& test, const kestrix::Value* v) const;
  std::map<std::int64_t, std::int64_t> groups;  // id -> number of triggered actions
  IdSet units, zones;
  std::optional<std::set<std::string>> resources;
  std::set<std::string> drawings;
};
// The fields of a rule the editor's save tests, each with the name of its test and the value it tests: by the game's
// definitions this build ships, or, for a predicate they lack, by `pred` (the installed game's).
struct Tested {
  std::string test;
  const kestrix::Value* value = nullptr;
};
std::vector<Tested> _tested_fields(const kestrix::Table& rule, const ed_triggers::PredicateDefinition* pred,
                                   bool action);
// Whether the rule survives the editor's save test (`pred` null: the installed game lacks its predicate).
bool _valid(const kestrix::Value& rule, const ed_triggers::PredicateDefinition* pred, bool action,
            const Present& present);
bool ends_in_or(const std::vector<kestrix::Value>& rules);
struct Fix {
  json entries = json::array();
  std::vector<std::optional<kestrix::Value>> details;  // the removed rule; null for an OR
  std::vector<std::pair<std::string, bool>> removed_why; // per trigger_removed entry, in order
  std::optional<Present> present;
};
// The editor's save repair over every trigger and goal; with `apply` false nothing changes.
Fix _fix(kestrix::Mission& m, std::vector<std::string>* notes, bool apply, const ed_triggers::TriggerDefinitions* defs);
// The repair as a save makes it, with the installation's definitions (none readable: nothing repaired).
json fix_triggers(kestrix::Mission& m, std::vector<std::string>* notes);
// What puts back, as they stand now, the tables of the mission that fix_triggers changes (a refused save calls it).
std::function<void()> repair_undone(kestrix::Mission& m);
// validate's sentences for every change the next save's repair will list (trailing ORs of triggers aside).
std::vector<std::string> save_removal_warnings(const kestrix::Mission& m,
                                               const ed_triggers::TriggerDefinitions* defs = nullptr);
// Those sentences, each with the rule it removes (none for an OR or a whole trigger), by the installed game's
// definitions; none (nullopt) where they are unreadable, so that the save repairs nothing.
struct SaveRemoval {
  std::string sentence;
  const kestrix::Table* rule = nullptr;
};
std::optional<std::vector<SaveRemoval>> save_removals(const kestrix::Mission& m);
std::string _no_conditions_left(std::int64_t idx, const std::string& comment);

// The save step and the session save's repair, put in place once per process.
void install();

}  // namespace wendral::group_removal
