// The Mission Editor's action tables read from the installed game: the group tasks an airframe may
// take, the waypoint actions a group task permits per unit category, the editor's automatic
// waypoint-0 actions, option names, ids and values, and default target types.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "wendral/install/dcs_task_filter_lua.h"

namespace wendral::dcs_task_filter {

// ---- Vocabulary ------------------------------------------------------------------------------

inline constexpr std::string_view ACTION_DB = "MissionEditor/modules/me_action_db.lua";
inline constexpr std::string_view PARAM_PANELS = "MissionEditor/modules/me_action_param_panels.lua";
// The install capability whose refusal names a missing or unreadable action database.
inline constexpr std::string_view ACTION_DB_CAPABILITY = "permitted_action_table";

inline constexpr std::array<std::string_view, 4> SECTIONS = {"TASK", "ENROUTE_TASK", "COMMAND", "OPTION"};

inline constexpr std::string_view LAYER1_NOT_ANSWERED =
    "which waypoint actions the group task then permits, or whether the editor's automatic waypoint-0 action "
    "is valid. Ask actions_for(category, group_task).";
inline constexpr std::string_view LAYER2_NOT_ANSWERED =
    "whether this group task can be given to any airframe. That is a different table -- ask "
    "tasks_for_airframe(aircraft_type).";
inline constexpr std::string_view LAYER3_NOT_ANSWERED =
    "whether these actions are PERMITTED (actions_for) or whether this airframe may carry this group task "
    "(tasks_for_airframe). The editor's own auto-list is not self-validating.";
inline constexpr std::string_view TARGET_TYPES_NOT_ANSWERED =
    "the EXCLUSION list. ED computes noTargetTypes in the UI from the checkbox tree's unchecked leaves; "
    "target_types computes it the same way.";

inline constexpr std::string_view NO_INSTALL = "no DCS installation found";
inline constexpr std::string_view NO_AVAILABLE_ACTIONS =
    "availableActions block not found -- the ME data layout changed and this reader needs updating";
inline constexpr std::string_view EMPTY_AVAILABLE_ACTIONS = "availableActions parsed to nothing -- layout changed";
inline constexpr std::string_view NO_AUTO_ACTIONS =
    "autoActions block not found -- the ME data layout changed and this reader needs updating";

// The 13 words for a unit category, each onto "plane", "helicopter", "vehicle" or "ship".
const std::vector<std::pair<std::string, std::string>>& category_aliases();
// The editor's category for an exact alias word, or nothing.
std::optional<std::string> category_alias(std::string_view word);
// Lower-cased and trimmed, then through the aliases; without a row the text unchanged.
std::string canonical_category(std::string_view category);

// A key of the offer table: (unit category, action type, group task), each as the file writes it.
using ActionKey = std::tuple<std::string, std::string, std::string>;
// The keys the editor deletes after building its offer table.
const std::vector<ActionKey>& ed_deletes();
// A group-task name as the unit database writes it, in the form the editor's files use.
std::string ed_task_file_name(std::string_view name);

// ---- The action database record ----------------------------------------------------------------

// How the editor builds one declared action.
struct ActionSpec {
  std::optional<std::string> kind;  // "TASK", "ENROUTE_TASK", "COMMAND", "OPTION", or nothing
  Json task_id;                     // the id a mission stores ("Orbit", "Option", ...), or null
  Json key;                         // the task's key, or null
  Json params = Json::object();     // the editor's initial parameters, markers unresolved
};

// Action specifications in the order their names first occur.
struct Specs {
  std::vector<std::string> names;
  std::map<std::string, ActionSpec, std::less<>> by_name;
  const ActionSpec* find(std::string_view name) const;
};

// A key of the automatic-actions table: (category or nothing, group task).
using AutoKey = std::pair<std::optional<std::string>, std::string>;

struct Database {
  bool available = false;
  std::optional<std::string> reason;
  std::optional<std::string> source;  // the file's path, or nothing when no file was found
  std::map<ActionKey, std::set<std::string>> table;       // offered task ids
  std::map<ActionKey, std::set<std::string>> action_ids;  // the ActionId names behind each list
  std::map<AutoKey, std::vector<Json>> auto_actions;       // the editor's automatic entries
  std::map<std::string, std::vector<std::string>, std::less<>> for_unit;  // per-unit ActionId names
  Specs specs;
  std::vector<ActionKey> resolved_from_variables;
  std::vector<ActionKey> ed_deletions_applied;
  std::vector<std::string> dead_references_dropped;
  Json option_ids = Json::object();     // OptionName: name -> number, in the table's order
  Json option_values = Json::object();  // option name -> offered values entry
};

// The action database file under the discovered install, or nothing. Never throws.
std::optional<std::string> db_path();

// Reads the action database into a new record. A missing install or file, an unreadable file or
// a layout this reader cannot follow (no availableActions or autoActions, an unterminated string)
// is an unavailable record with its reason, never an error.
Database parse();

// The cached record (read on first use; an unavailable record is cached too).
const Database& db();

// The available record; otherwise throws dcs_paths::CapabilityUnavailable naming the action table.
const Database& require_db();

// Empties the action database cache and the target-type cache. Registered with on_install_change.
void clear_cache();

// ---- Layer 1: group tasks of an airframe ---------------------------------------------------------

// What layer 1 reads of an aircraft type class of the mission model.
struct Airframe {
  std::string id;
  bool helicopter = false;
  std::optional<std::vector<std::string>> tasks;  // names of its group tasks; nothing when it has none
  std::optional<std::string> task_default;        // name of its default group task
};
// Finds a known aircraft type by id in plane_map, then helicopter_map (placeholder types count as
// absent); may throw when the type tables cannot be loaded. Installed by the aircraft catalogue.
using AirframeLookup = std::function<std::optional<Airframe>(std::string_view type_id)>;
void set_airframe_lookup(AirframeLookup lookup);
// The lookup the server installs at start-up: the airframes of the mission library's type maps.
std::optional<Airframe> airframe_from_type_maps(std::string_view type_id);

// The shipped export rows of one type: unit.Tasks and the default task, as the game names them.
struct ExportTaskRow {
  std::optional<std::vector<std::string>> tasks;
  std::optional<std::string> default_task;
};
// Reads TASKS and DEFAULT_TASK of the shipped export table by default; replaceable for tests.
using ExportTaskLookup = std::function<ExportTaskRow(std::string_view type_id)>;
void set_export_task_lookup(ExportTaskLookup lookup);

Json tasks_for_airframe(std::string_view aircraft_type);
Json tasks_for_airframe(const Airframe& airframe);

// ---- Layer 2 and the offer check -------------------------------------------------------------------

Json actions_for(std::string_view category, std::string_view group_task);
inline Json permitted(std::string_view category, std::string_view group_task) {
  return actions_for(category, group_task);
}
Json check(std::string_view category, std::optional<std::string_view> group_task, std::string_view task_id);

// ---- Layer 3 and option names ------------------------------------------------------------------------

Json auto_actions_for(std::string_view category, std::string_view group_task);
// The record's own OptionName map (empty when unavailable); read only.
const Json& option_name_ids();
Json option_ids();
std::map<std::int64_t, std::string> option_id_to_name();

// The values, default, range, units and kind of one option (per category where it depends on it).
Json option_values(std::string_view option_name, std::optional<std::string_view> category = std::nullopt);

// The ActionId names the editor adds on waypoint 0 for each unit of the category (exact key).
std::vector<std::string> for_unit_actions(std::string_view category);

// ---- Default target types ---------------------------------------------------------------------------

struct TargetTypes {
  bool available = false;
  std::optional<std::string> reason;
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> table;  // (block, task)
  std::optional<std::string> source;
};
TargetTypes parse_default_target_types();
const TargetTypes& tt_db();
Json default_target_types_for(std::string_view category, std::string_view group_task);

// ---- Readers of the comment-free action database text (open for tests) -------------------------------

std::set<std::string> live_action_ids(std::string_view text);
std::map<std::string, std::string, std::less<>> action_id_to_task_id(std::string_view text);
std::map<std::string, std::vector<std::string>, std::less<>> local_action_lists(std::string_view text);
Specs action_specs(std::string_view text);
Json parse_option_values(std::string_view text);
// Throws LayoutChanged without an autoActions block, LuaReadError for an unterminated string.
std::map<AutoKey, std::vector<Json>> parse_auto_actions(std::string_view text);
std::map<std::string, std::vector<std::string>, std::less<>> parse_for_unit_actions(
    std::string_view text, const std::set<std::string>& live_ids);
// The record made from a comment-free text (what parse does after reading the file).
Database parse_text(std::string_view text, const std::string& source);

// The editor file no longer has a piece the reader looks for.
struct LayoutChanged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace wendral::dcs_task_filter
