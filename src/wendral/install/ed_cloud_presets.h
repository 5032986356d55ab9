// The game's cloud presets (Config/Effects/clouds.lua), scanned from the text at run time, never run.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::ed_cloud_presets {

// One preset block of the file.
struct CloudPreset {
  std::string name;           // the key a mission stores
  std::string readable_name;  // readableNameShort, or empty
  bool visible_in_gui = false;
  std::optional<double> alt_min_m;  // none: no lower limit
  std::optional<double> alt_max_m;  // none: no upper limit
};

inline constexpr const char* CLOUDS_ENV = "DCS_CLOUDS_FILE";

// The presets in the file's order (cached; forgotten when the install path changes); empty when unreadable.
const std::vector<CloudPreset>& load(bool force = false);
// The preset of that exact name, or nothing.
std::optional<CloudPreset> get(const std::string& name);
// available, source, path, reason, preset_count, selectable_count.
nlohmann::ordered_json status();
void reset_cache();
// (the file, or none; the reason when there is none).
std::pair<std::optional<std::string>, std::optional<std::string>> _path();
// The presets of a file's text.
std::vector<CloudPreset> _scan(const std::string& text);

}  // namespace wendral::ed_cloud_presets
