// The terrain store as the session summary sees it: which maps have packs, whether one is installed, and the remedy.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wendral::terrain_data {

// The catalogue names of the maps for which a terrain pack exists, in the catalogue's order.
const std::vector<std::string>& SUPPORTED_THEATERS();

// The terrain store folder, as the map registry finds it.
std::string store_dir();

bool is_pack_installed(const std::string& theatre);
bool is_supported(const std::string& theatre);
// Null when the pack is installed; else what is unavailable and how to fix it.
std::optional<std::string> terrain_data_message(const std::string& theatre);

}  // namespace wendral::terrain_data
