// The terrain store as the session summary sees it.
#include "wendral/mission/terrain_data.h"

#include <algorithm>

#include "wendral/install/platform.h"
#include "wendral/mission/terrain_registry.h"

namespace wendral::terrain_data {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid for callers that hold on to it. Names are compared exactly, case included.
const std::vector<std::string>& SUPPORTED_THEATERS() {
  static const std::vector<std::string> names = {"Caucasus", "Syria",      "Kola",      "PersianGulf",
                                                 "Sinai",    "MarianaIslands", "GermanyCW", "Nevada",
                                                 "Falklands", "Iraq",      "Afghanistan", "Normandy",
                                                 "TheChannel", "MarianaIslandsWWII"};
  return names;
}

std::string store_dir() { return terrain_registry::data_dir().string(); }

bool is_pack_installed(const std::string& theatre) {
  // The name goes into the path unchanged: "Syria" looks for Syria.dat directly in the store
  // folder. Nothing is cached here, so each call asks the disk again.
  return platform::is_file(store_dir() + "/" + theatre + ".dat");
}

bool is_supported(const std::string& theatre) {
  const auto& s = SUPPORTED_THEATERS();
  return std::find(s.begin(), s.end(), theatre) != s.end();
}

std::optional<std::string> terrain_data_message(const std::string& name) {
  // The file on disk is tested before the list, so a pack present for a name outside
  // SUPPORTED_THEATERS also counts as installed and gives no message.
  if (is_pack_installed(name)) return std::nullopt;
  const std::string unavailable =
      " Elevation, water and line-of-sight checks are unavailable, and slope checks on placement are skipped.";
  if (is_supported(name))
    return "Terrain data for " + name + " is not installed." + unavailable +
           " To fix: Start Menu -> wendral Terrain Manager -> install " + name +
           ", then quit Claude Desktop from the system tray and relaunch.";
  return name + " is not supported in this release, so terrain data for it is unavailable." + unavailable +
         " Mission editing otherwise works normally.";
}

}  // namespace wendral::terrain_data
