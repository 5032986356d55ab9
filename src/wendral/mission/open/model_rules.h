// The mission model's rules: the load report, the load and save pipelines in their fixed order, the save itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/drawings.h"
#include "kestrix/mission.h"
#include "kestrix/pipeline.h"
#include "wendral/text/errors.h"

namespace wendral::model_rules {

using ordered_json = nlohmann::ordered_json;

// The mission version the Mission Editor writes for a mission it makes.
inline constexpr std::int64_t EDITOR_MISSION_VERSION = 23;

// A load warning of the mission model.
struct StatusMessage {
  std::string message;
  std::string type;      // "MISSION_FORMAT_OLD", ...
  std::string severity;  // "WARN", ...
  friend bool operator==(const StatusMessage&, const StatusMessage&) = default;
};

// What one open had to tolerate or supply, filled while the file loads and handed to the session.
struct LoadReport {
  std::vector<StatusMessage> status;
  // {construct, code, task_id, task_number, message}: a task held verbatim.
  ordered_json skipped_content = ordered_json::array();
  // {category, type, message}: a type or value the system does not know.
  ordered_json unknown_types = ordered_json::array();
  // {what, side, value, message}: something the file lacked and the load supplied.
  ordered_json repaired = ordered_json::array();

  void record_load_repair(ordered_json entry) { repaired.push_back(std::move(entry)); }
};

// What a load step works on: the mission being filled and the open's report.
struct LoadContext {
  kestrix::Mission& mission;
  LoadReport& report;
  const std::string& filename;
};

// What a save step works on: the mission (never changed) and the copy of its table being built. A save
// (not a read) also collects what each step changed: a list of {step, changes: [sentence, ...]}.
struct SaveContext {
  const kestrix::Mission& mission;
  kestrix::Table& table;
  ordered_json* changes = nullptr;
};

// Records one change a save step made, under the step's name (nothing while no save collects them).
void note_change(SaveContext& ctx, std::string_view step, std::string sentence);
// How many of a step's changes an answer lists; `count` always gives them all.
inline constexpr std::size_t CHANGES_LISTED = 50;
// A list of {step, changes} as an answer shows it: {step, count, changes (the first CHANGES_LISTED)}.
ordered_json listed_changes(const ordered_json& steps);

using LoadPipeline = kestrix::Pipeline<LoadContext>;
using SavePipeline = kestrix::Pipeline<SaveContext>;

// Puts every rule in place, once per process; later calls change nothing. Among them the two seams:
// the game's country ids from the countries module and the map resolution of the sessions module.
void install();
// The pipelines, in their fixed order; other modules put their own steps in by name.
LoadPipeline& load_pipeline();
SavePipeline& save_pipeline();

// The ids of the game's country list. Without a source every id counts as known. Setting a source
// returns the one it replaces.
using CountryIdsSource = std::function<std::optional<std::set<std::int64_t>>()>;
CountryIdsSource set_game_country_ids(CountryIdsSource source);
std::optional<std::set<std::int64_t>> game_country_ids();

// The map of the mission table's `theatre` value: a new instance of the map type it names. The sessions
// module installs the resolver that knows the maps (and refuses unknown ones); without one there is no map
// and the value is kept as the theatre text.
using TerrainResolver = std::function<std::shared_ptr<kestrix::Terrain>(const kestrix::Value& theatre)>;
TerrainResolver set_terrain_resolver(TerrainResolver resolver);
// The map instance, or null while no resolver is installed.
std::shared_ptr<kestrix::Terrain> resolve_terrain(const kestrix::Value& theatre);
// The theatre text a mission file names for the value: the map's mission-file name, else the value itself.
std::string resolve_theatre(const kestrix::Value& theatre);

// A blank mission as the editor starts one: a new archive store and the editor's mission version.
std::shared_ptr<kestrix::Mission> new_mission();
// A new mission's drawings table (nothing hidden on the F10 map, the five empty layers), a fresh copy.
kestrix::TableRef new_mission_drawings();
// The mission's drawings, read with a new mission's defaults for whatever its drawings table lacks
// (`options`, `layers` or the whole table); the tree gains them only when a drawing is changed.
kestrix::Drawings drawings_of(kestrix::Mission& mission);

// A deep copy of a table; a large one (a mission's) is copied on several threads at once.
kestrix::TableRef copied(const kestrix::Table& table);

// The mission table as a save writes it: the save pipeline run on a deep copy of the held tree. A reader
// that shows only part of it may leave out save steps that cannot touch that part (by their names).
kestrix::TableRef mission_table(const kestrix::Mission& mission, const std::vector<std::string>& left_out = {},
                                ordered_json* changes = nullptr);
// The name of the save step that writes the trigger section's keys, which the trigger section puts in.
inline constexpr const char* TRIGGER_SECTION_STEP = "trigger_section";
// The first-level sections whose saved form no other table of the mission decides (only themselves, the
// mission table's plain values and what the mission holds outside its table): saved_section builds them alone.
inline constexpr std::string_view SECTIONS_SAVED_ALONE[] = {
    "forcedOptions", "groundControl", "weather", "version", "needModules", "maxDictId",
    // The briefing texts and pictures, which the save writes from the archive's store.
    "descriptionText", "descriptionRedTask", "descriptionBlueTask", "descriptionNeutralsTask", "sortie",
    "pictureFileNameB", "pictureFileNameR", "pictureFileNameN", "pictureFileNameServer"};
// One of SECTIONS_SAVED_ALONE as mission_table writes it without the trigger section, nil when it writes none:
// the save steps run on a table holding only that section and the plain values, not on a copy of the whole tree.
kestrix::Value saved_section(const kestrix::Mission& mission, std::string_view name);
bool saved_alone(std::string_view name);
// The first-level sections no save step writes: mission_table holds them as the tree does.
inline constexpr std::string_view SECTIONS_SAVED_AS_HELD[] = {"currentKey", "date",       "drawings", "failures",
                                                              "map",        "start_time", "theatre"};
bool saved_as_held(std::string_view name);
// Whether the save leaves a country out of its side's list: one made for placing a group that holds none.
bool left_out_on_save(const kestrix::Table& country);
// One group of the held tree (`group`, a table of its coalition section) as mission_table writes it without the
// trigger section; nothing when the tree holds no such group. Every save step that touches a group or its units
// reads only that group (and what the mission holds outside its table), so the steps run on a table holding the
// group alone under its side and country (their plain values) and the mission table's plain values.
kestrix::TableRef saved_group(const kestrix::Mission& mission, const kestrix::Table& group);

// The refusal of a save that cannot be written: no file name, or the file system failed.
struct MissionSaveError : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "MissionSaveError"; }
};
// The save refused because a group holds a number that is not finite; the sentence names the group and unit.
struct NotFiniteNumber : MissionSaveError {
  using MissionSaveError::MissionSaveError;
};
// The save refused because the system would not take the file (a full disk, a file size limit, a folder that is
// not there); `error_number` is the system's.
struct FileNotWritten : MissionSaveError {
  FileNotWritten(const std::string& text, int error_number) : MissionSaveError(text), error_number(error_number) {}
  int error_number;
};

// Writes the whole archive at the file name (or the one the mission remembers), which the mission then
// remembers. All member texts are built before the file is touched; a failed write leaves no file. Reports the
// call's progress as steps 0 to 2 (the saving changes, the mission text, the archive) of kSaveSteps: the
// caller reports the checks of the file written (3) and the end.
inline constexpr double kSaveSteps = 4;
void save(kestrix::Mission& mission, const std::optional<std::string>& filename = std::nullopt);
// The report a save of a mission opened from a file leaves on it (bookkeeping.preserved): nothing is put
// back, since the held tree is the file's own; `refused_paths` names what the file held that the written
// table lacks (what a tool removed or a save step dropped), the first missing key of each branch, children
// of lists whose entries carry unitId, groupId or id named by that identity.
nlohmann::ordered_json preservation_report(const kestrix::Table& file, const kestrix::Table& written);
inline constexpr const char* PRESERVATION_NOTE =
    "The mission is held as the file's own table, so everything the file held is written back as it was "
    "unless a tool or one of the Mission Editor's save steps changed it: there is nothing to put back, and "
    "restored_values is 0 by construction. not_restored_paths names what the file held that this save does not "
    "write: what a tool removed on request (a deleted group, a cleared task) and what a save step dropped as the "
    "Mission Editor's save drops it (see editor_save_changes for the step and why).";

// Save steps, in pipeline order.
void store_keys(SaveContext& ctx);
void mission_version(SaveContext& ctx);
// Country tables made for placing that still hold no object are left out, as the editor writes none.
void unplaced_countries(SaveContext& ctx);
void coalition_lists(SaveContext& ctx);
void options_view_extended(SaveContext& ctx);
// A clouds table naming a preset but holding no thickness is written with the 200 m the reading gives it.
void cloud_thickness(SaveContext& ctx);

}  // namespace wendral::model_rules
