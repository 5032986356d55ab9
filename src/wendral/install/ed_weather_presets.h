// The game's and the user's weather presets, read as Lua data (never run) and kept until the install changes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace wendral::ed_weather_presets {

inline constexpr const char* DEFAULT_WEATHER = "DEFAULT WEATHER";
inline constexpr double CLOUD_BASE_STEP_M = 100;
// The presets' folders below the install and the Saved Games profile.
inline constexpr const char* ED_REL = "MissionEditor/data/scripts/weather";
inline constexpr const char* USER_REL = "MissionEditor/weather";

// Display name to preset: the file's vdata after the editor's load-time fixes, with `date` and
// `start_time` from its dtime when it carries them. Callers copy a preset before they change it.
using Catalogue = std::map<std::string, kestrix::TableRef>;

const Catalogue& load(bool force = false);
// The names as the editor lists them: DEFAULT WEATHER first, then in code-point order.
std::vector<std::string> names();
// presets (the count) and problems (what went wrong at the last reading).
nlohmann::ordered_json status();
void reset_cache();

// Internal steps, open for tests.
Catalogue _read_dir(const std::string& folder, bool game, std::vector<std::string>& problems);
kestrix::Table& _fix(kestrix::Table& preset);
kestrix::Table& _deep_merge(kestrix::Table& target, const kestrix::Table& source);

}  // namespace wendral::ed_weather_presets
