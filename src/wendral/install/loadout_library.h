// The game's loadout library: the payload files of the user's profile, of the install and of its modules and
// mods, tied to airframes by their unitType line. The files are found and read through unit_payloads, which
// keeps each while it is unchanged (its rules are there); merged here in folder order, the first loadout of a
// name winning. The folders follow the install and profile the server resolves (the stored install path
// first); a file that cannot be read is left out and listed, never fatal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace wendral::loadout_library {

// Loadout name to the loadout table as the file holds it, in the order found; the first of a name wins.
using Library = std::vector<std::pair<std::string, kestrix::TableRef>>;

// The payload folders in their order: the profile's MissionEditor/UnitPayloads; when the install has
// CoreMods/aircraft, the install's MissionEditor/data/scripts/UnitPayloads and each module's UnitPayloads; each
// of the profile's Mods/Aircraft mods' UnitPayloads (names letter case aside). The profile's and the editor's
// own folder are listed even when they do not exist.
std::vector<std::string> payload_dirs(const std::string& install, const std::string& profile);

// The airframe id a payload file's first `["unitType"] = "..."` line names, or nothing.
std::optional<std::string> indexed_airframe(const std::string& path);

// The airframe's library (an airframe with no file gets an empty one); the reference stays valid, and the
// library the same, until a file or folder it came from changes.
const Library& load_payloads(const std::string& airframe);
// The loadout of that name, or null.
kestrix::TableRef loadout_named(const std::string& airframe, std::string_view name);
// The first loadout whose tasks hold the main task's id, or null.
kestrix::TableRef default_loadout(const std::string& airframe, std::int64_t task_id);

// The files tied to an airframe that could not be read: {path, error}, each once, for the life of the process.
const nlohmann::ordered_json& payload_failures();

// Forgets the folders, the kept files and every library (the install path changed); registered at first use.
void forget();

}  // namespace wendral::loadout_library
