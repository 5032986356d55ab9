// Which unit types put one of the game's own packs into requiredModules, and the game's own plugin ids.
#pragma once

#include <map>
#include <set>
#include <string>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_required_modules_data {

inline constexpr const char* MODULE = "ed_required_modules_data";

snapshot::Stamps stamps();

// Unit type id to the plugin id of the game's pack it needs.
const std::map<std::string, std::string>& REQUIRED();
// The plugin ids of the game's own content.
const std::set<std::string>& ED_PLUGINS();

}  // namespace wendral::ed_required_modules_data
