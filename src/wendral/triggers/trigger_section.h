// The mission's trigger section: its triggers, trigger zones and scored goals as the mission tree holds
// them (`trigrules`, `trig`, `triggers`, `goals`, `result`), with the compiled strings the file carried
// for each entry kept in the entry's metadata, the touch marks that say what a tool changed, the reading
// scope, and the build of the five keys at every save and whole-table read.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/triggers/ed_triggers.h"

namespace wendral::trigger_section {

using ed_triggers::GroupNames;

// The goal sides as Goal.side gives them.
inline constexpr const char* GOAL_SIDES[] = {"red", "blue", "offline"};

// ---- one trigger or goal entry (a table of the tree) ----

// The compiled strings the file carried for the entry, while no tool changed that part.
std::optional<std::string> file_conditions(const kestrix::Table& entry);
std::optional<std::string> file_actions(const kestrix::Table& entry);
bool touched(const kestrix::Table& entry);
// The trigger type and event list the entry had when it was read (or made).
std::optional<std::string> file_predicate(const kestrix::Table& entry);
std::string file_eventlist(const kestrix::Table& entry);
// Whether the file held no compiled string for the entry's conditions (or its actions) while no tool changed them.
bool file_without_text(const kestrix::Table& entry, bool actions);
// Touch marks: the whole entry, its conditions only, its actions only.
void mark_touched(kestrix::Table& entry);
void mark_conditions_touched(kestrix::Table& entry);
void mark_actions_touched(kestrix::Table& entry);
// A goal's side: its `side` as text, lower-cased.
std::string goal_side(const kestrix::Table& goal);

// ---- the section of a mission ----

// The triggers and goals in file order, and the zones.
std::vector<kestrix::TableRef> triggers(const kestrix::Mission& mission);
std::vector<kestrix::TableRef> goals(const kestrix::Mission& mission);
std::vector<kestrix::TableRef> zones(const kestrix::Mission& mission);
// Every goal with its index among the goals of its own side.
std::vector<std::pair<kestrix::TableRef, std::int64_t>> goals_by_side_index(const kestrix::Mission& mission);
std::vector<kestrix::TableRef> side_goals(const kestrix::Mission& mission, std::string_view side);
// The first zone with the id, or null.
kestrix::TableRef zone(const kestrix::Mission& mission, std::int64_t zone_id);
// The zone id new_zone_id hands out next, without handing it out.
std::int64_t next_zone_id(const kestrix::Mission& mission);
// A zone id never handed out before.
std::int64_t new_zone_id(kestrix::Mission& mission);
// True when any rule is a table whose predicate is "or".
bool _holds_or(const kestrix::Value* rules);

// Group id to name over every group of the mission, in the walk order of the coalitions, their
// countries and the five group kinds (a repeated id keeps the name met last).
GroupNames group_names_of(const kestrix::Mission& mission);
GroupNames group_names_of_table(const kestrix::Table& mission_table);

// A rule of a trigger or goal the game's compile cannot write (ed_triggers::unwritable): its predicate and the
// sentence naming it, which says how the save writes its list (as the file compiled it, or with no compiled Lua
// where the file has none). In the lists' order, triggers first; none where the installed game's definitions cannot
// be read. The open's report and validate give these sentences.
struct Uncompilable {
  std::string predicate;
  std::string message;
};
std::vector<Uncompilable> uncompilable(const kestrix::Mission& mission);

// ---- load ----

// Reads the section of an opened file: pairs every trigger and goal with the compiled strings the file
// carried, notes the zone ids and the group names as loaded. A section whose tables are malformed is
// reported and kept exactly as the file holds it (the save then writes it back unchanged).
void load(kestrix::Mission& mission, model_rules::LoadReport& report);

// ---- reading scope ----

// One entry a read could not compile because its predicate is not in ED's definitions.
struct ReadRecord {
  std::string kind;                     // "trigger" or "goal"
  std::int64_t index = 0;               // the trigger's place, or the goal's place among its side's goals
  std::string label;                    // the trigger's comment, or the goal's side
  std::string what;                     // "condition", "action" or "rule"
  std::optional<std::string> predicate; // as the entry holds it
  std::string table;                    // "trig.conditions[1]", "result.blue.conditions[2]"
  std::string shown;                    // "file" or "none"
};

// While a Reading is alive, building the mission table leaves out (and lists) the entries the
// definitions lack that have no compiled string of their own, instead of refusing the build.
class Reading {
 public:
  Reading();
  ~Reading();
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;
  const std::vector<ReadRecord>& records() const { return records_; }

 private:
  std::vector<ReadRecord> records_;
  std::vector<ReadRecord>* previous_;
};

// The sentences of a read's records, and the refusal sentences of the records with no compiled string.
std::vector<std::string> undefined_read_warnings(const std::vector<ReadRecord>& found);
std::vector<std::string> undefined_write_refusals(const std::vector<ReadRecord>& found);

// ---- save ----

// Writes the five keys into a mission table being built (the tree's own entries are read, never
// changed). With `defs` null the definitions of the detected installation are read; when they cannot be
// read, untouched entries are written as the file had them. Throws DefinitionsUnavailable, NotDefined,
// CompileFault.
void to_tables(kestrix::Table& mission_table, const ed_triggers::TriggerDefinitions* defs,
               const GroupNames* group_names);

// The five keys the save step writes.
inline constexpr const char* SECTION_KEYS[] = {"trig", "trigrules", "triggers", "goals", "result"};
// The five keys as the save writes them, in a table holding only them: the step run on copies of the tree's own
// five, with the tree's meta and group names (no other save step writes the five, a group's name or its id).
kestrix::TableRef saved_keys(const kestrix::Mission& mission);

// Whether the save keeps a value written at the place `keys` names under `triggers` or `goals` (each key a step down
// from the section table): `triggers` holds only its zones, each a numbered table kept whole, and `goals` is a list of
// numbered tables, each kept whole. False where a step names what the save leaves out (a key of `triggers` but
// zones, a zone or a goal by a text); where a numbered entry lands in its list, the section's reload decides.
bool knows(std::string_view section, const std::vector<kestrix::Key>& keys);

// Puts the load step and the save step in the mission model's pipelines, once per process.
void install();

// Internals, open for tests.
std::set<std::int64_t> _renamed_groups(const kestrix::Table& mission_table, const GroupNames* group_names);
std::string _renumbered(const kestrix::Table& trigger, std::int64_t idx);

}  // namespace wendral::trigger_section
