// The game's per-aircraft facts, task ids, air-defence types, radio panels, pylons and country unit lists.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_export_data {

inline constexpr const char* MODULE = "ed_export_data";

snapshot::Stamps stamps();

// Aircraft type id to the game's MaxSpeed in km/h; community-mod support adds rows.
std::map<std::string, double>& MAX_SPEED_KMH();
// Aircraft type id to its group tasks, in the game's order.
const std::map<std::string, std::vector<std::string>>& TASKS();
// Aircraft type id to its default task name.
const std::map<std::string, std::string>& DEFAULT_TASK();
// Compact task name to the game's numeric task id.
const std::map<std::string, int>& TASK_IDS();
// The vehicle types whose category is "Air Defence".
const std::set<std::string>& AIR_DEFENCE();

// The packed tables, unpacked on the first call; the same process-wide value on every call.
// Aircraft type id to its panel radios.
nlohmann::ordered_json& radios();
// Aircraft type id to its pylons.
nlohmann::ordered_json& pylons();
// Country id in decimal text to {name, unit_types}.
nlohmann::ordered_json& countries();

}  // namespace wendral::ed_export_data
