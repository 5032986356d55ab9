// Community mods: the game's export of the user's mods, read and cut down to the mods' own entries; their
// types registered into the aircraft type maps and the shipped tables (never over a stock type or row) and
// taken out again exactly; the refresh that keeps the registration in line with the file; the export's status
// and staleness; the queries about mod types; and the mission's requiredModules at save.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/aircraft_types.h"
#include "kestrix/value.h"
#include "wendral/gamedata/ed_speed_table.h"

namespace wendral::mod_support {

using json = nlohmann::ordered_json;

inline constexpr const char* EXPORT_ENV = "WENDRAL_MOD_EXPORT";
inline constexpr const char* EXPORT_DIR = "wendral";
inline constexpr const char* EXPORT_FILE = "mod-export.json";

// A failure to read an export: its kind ("UnicodeError", "JSONError", "TypeError", "KeyError") and what was wrong.
struct ExportError : std::runtime_error {
  ExportError(std::string kind, const std::string& message) : std::runtime_error(message), kind(std::move(kind)) {}
  std::string kind;
};

// The export as read, cut down to the mods' own entries.
struct ModExport {
  std::string path;
  double mtime = 0;
  std::optional<json> dcs_version;
  std::optional<json> written_utc;
  std::string writedir;
  json mods = json::object();       // plugin id -> {id, version, type, displayName, dirName}
  json aircraft = json::array();    // the mods' aircraft rows, whole
  json units = json::array();       // the mods' unit rows, whole
  json countries = json::object();  // country id (decimal text) -> the mod types it fields
  json weapons = json::object();    // CLSID -> store row, for the stores the kept aircraft carry
  std::optional<json> script_rev;
};

// What one registration changed, recorded as each change was made, so that the undo works from it alone.
struct Applied {
  struct ClassEntry {
    kestrix::TypeMap* map;
    std::string type_id;
    kestrix::FlyingTypeRef previous;  // the placeholder it replaced, or null
    kestrix::FlyingTypeRef cls;
  };
  struct RowEntry {
    const void* table;
    std::string key;
    std::function<void()> remove;  // takes the row out while it still equals what was stored
  };
  std::vector<ClassEntry> classes;
  std::vector<RowEntry> entries;
  std::vector<std::pair<std::string, std::string>> countries;  // (country id, type id) appended
  std::vector<std::pair<std::string, std::string>> skipped;    // (type id, reason)
  std::set<std::string> air_defence;
  std::map<std::string, ed_speed_table::Speeds> speeds;
  std::map<std::string, std::string> origin;  // registered type id -> plugin id
};

// Where the export is read from, or none when mod support is off or no profile is found.
std::optional<std::string> export_path();
// The comparison form of a path: slashes, no trailing slash, lower case.
std::string _norm(std::string_view p);
// The export at the path; throws ExportError (or a file error) and changes nothing.
ModExport read_export(const std::string& path);

// Registers everything registrable in the export, recording each change in `applied`; throws what a step throws.
void _apply(const ModExport& exp, Applied& applied);
// Takes out exactly what the record lists; changes nothing else.
void _unapply(const Applied& applied);

// Brings the registration in line with the export file; the export now registered, or none. Never throws for a
// missing, changed or broken file.
const ModExport* refresh();
// {export, state, ...}: what is registered and whether it still matches the user's mods and game.
json status();
// The sentence a refusal of an unknown type appends (empty, or beginning with a blank).
std::string unknown_type_hint();

// The mod a registered type comes from: {mod, version}; none for any other type.
std::optional<json> mod_of(std::string_view type_id);
// The (V_opt, V_max_h, V_max) of a registered mod aircraft.
std::optional<ed_speed_table::Speeds> speeds(std::string_view type_id);
// The registered mod air-defence vehicles.
const std::set<std::string>& air_defence_ids();

// Comparison form of each plugin folder (Mods/<kind>/<mod> holding entry.lua) to its path. Never fails.
std::map<std::string, std::string> _mod_folders(const std::string& mods_root);
// {added, removed, changed, dcs_updated} of the export against the profile it names and the installed game.
json staleness(const ModExport& exp);

// Every unit type the mission table holds, a train's wagons included.
std::set<std::string> _unit_types(const kestrix::Table& table);
// Rebuilds the table's requiredModules from its units as the editor's save does (no refresh).
void stamp_required_modules(kestrix::Table& table);

// Forgets the registration (undoing it): for tests that start from a clean state.
void _reset();

}  // namespace wendral::mod_support
