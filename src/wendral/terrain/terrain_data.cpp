// The terrain store, its status sentences and the shared helpers of the terrain readers.
#include "wendral/terrain/terrain_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "wendral/terrain/store_caches.h"

namespace wendral::terrain_data {

namespace {

// Locates the terrain store and a map's files in it, tells whether a pack is installed and words
// the advice when it is not. File paths pass through store_file, which checks the map name and
// joins it to the folder held by _DATA_DIR. The folder and the service lookup are process-wide
// state, each in a function-local static; the folder is resolved on first use, while the lookup is
// asked again at each call. _reset_for_tests swaps the folder and empties the readers' caches with
// it.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Empty until the folder is first needed, which is how _DATA_DIR knows that it still has to
// resolve it.
std::optional<fs::path>& data_dir_slot() {
  static std::optional<fs::path> dir;
  return dir;
}

// These names could lead out of the store folder once joined to it: ".." climbs, a separator
// descends and a colon can name a Windows drive.
bool is_plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

std::optional<std::string> surface_name(int code) {
  switch (code) {
    case SURFACE_LAND: return "LAND";
    case SURFACE_SHALLOW_WATER: return "SHALLOW_WATER";
    case SURFACE_WATER: return "WATER";
    case SURFACE_ROAD: return "ROAD";
    case SURFACE_RUNWAY: return "RUNWAY";
  }
  return std::nullopt;
}

std::string shown_surface_name(int code) {
  // Code 3 gives "WATER"; code 9 gives "UNKNOWN_9".
  return surface_name(code).value_or("UNKNOWN_" + std::to_string(code));
}

bool is_water_surface(std::optional<int> code) {
  return code && (*code == SURFACE_WATER || *code == SURFACE_SHALLOW_WATER);
}

const std::vector<std::string>& SUPPORTED_THEATERS() {
  static const std::vector<std::string> names = {"Caucasus",  "Syria",          "Kola",      "PersianGulf",
                                                 "Sinai",     "MarianaIslands", "GermanyCW", "Nevada",
                                                 "Falklands", "Iraq",           "Afghanistan", "Normandy",
                                                 "TheChannel", "MarianaIslandsWWII"};
  return names;
}

fs::path _resolve_data_dir() {
  const std::string dir = env("WENDRAL_DATA_DIR");
  // env returns an empty string for an unset variable too, so unset and empty both fall through to
  // the next choice.
  if (!dir.empty()) return fs::path(dir);
  const std::string local = env("LOCALAPPDATA");
  const fs::path base = !local.empty() ? fs::path(local) : fs::path(env("HOME")) / "AppData" / "Local";
  return base / "wendral" / "terrain";
}

// The reference is to the shared slot, so _reset_for_tests changes the value behind it. A later
// change of the environment has no effect by itself.
const fs::path& _DATA_DIR() {
  if (!data_dir_slot()) data_dir_slot() = _resolve_data_dir();
  return *data_dir_slot();
}

std::optional<fs::path> store_file(const std::string& theater_name, std::string_view suffix) {
  // Checked before the join because an absolute right-hand path would replace the store folder
  // altogether.
  if (!is_plain_file_name(theater_name)) return std::nullopt;
  return _DATA_DIR() / (theater_name + std::string(suffix));
}

bool is_pack_installed(const std::string& theater_name) {
  auto path = store_file(theater_name, ".dat");
  std::error_code ec;
  // A folder named like the pack does not count as installed, and a file system error reads as not
  // installed.
  return path && fs::exists(*path, ec) && !fs::is_directory(*path, ec);
}

bool is_supported(const std::string& theater_name) {
  const auto& s = SUPPORTED_THEATERS();
  return std::find(s.begin(), s.end(), theater_name) != s.end();
}

namespace {
std::function<bool()>& service_lookup() {
  static std::function<bool()> lookup;
  return lookup;
}
}  // namespace

void set_service_lookup(std::function<bool()> lookup) { service_lookup() = std::move(lookup); }
// The emptiness test comes first because calling an empty std::function throws.
bool service_set() { return service_lookup() && service_lookup()(); }

std::string install_advice(const std::string& name, bool service_set) {
  if (service_set)
    return "run \"wendral terrain install " + name + "\" (or \"tools/make_terrain_pack " + name +
           "\", which makes an approximate pack from public data)";
  return "run \"tools/make_terrain_pack " + name + "\" in wendral's project folder, which makes an approximate pack "
         "from public data (\"wendral terrain install " + name + "\" downloads one only from a terrain service, and "
         "no service address is set in WENDRAL_SERVICE_URL)";
}

std::optional<std::string> terrain_data_message(const std::string& name) {
  return terrain_data_message(name, service_set());
}

std::optional<std::string> terrain_data_message(const std::string& name, bool service_set) {
  // Tested before support, so a pack placed in the store for an unlisted map also yields no
  // message.
  if (is_pack_installed(name)) return std::nullopt;
  // Every supported map ships a shoreline, which the land and water checks read without a pack.
  if (is_supported(name))
    return "Terrain data for " + name +
           " is not installed. Land and water are checked from the map's shipped shoreline; elevation, slope and "
           "line-of-sight checks need the terrain pack and are skipped. To fix: " +
           install_advice(name, service_set) + "; " + std::string(PACK_IN_USE) + ".";
  return name + " is not supported in this release, so terrain data for it is unavailable. Elevation, water and "
         "line-of-sight checks are unavailable, and slope checks on placement are skipped. Mission editing otherwise "
         "works normally.";
}

std::string bytes_literal(std::string_view bytes) {
  // Double quotes are chosen when they avoid escaping: it's becomes b"it's". When both kinds
  // occur, single quotes enclose the text and inner ones are escaped.
  const bool dq = bytes.find('\'') != std::string_view::npos && bytes.find('"') == std::string_view::npos;
  const char quote = dq ? '"' : '\'';
  std::string out = "b";
  out += quote;
  // The loop variable is unsigned so that a byte such as 0xff prints as \xff instead of a
  // sign-extended number. The bytes 44 00 0a come out as b'D\x00\n'.
  for (unsigned char c : bytes) {
    if (c == '\\' || c == static_cast<unsigned char>(quote)) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  out += quote;
  return out;
}

void _reset_for_tests(const std::optional<fs::path>& data_dir) {
  data_dir_slot() = data_dir ? *data_dir : _resolve_data_dir();
  // The caches are keyed by map name without the folder, so entries read from the previous store
  // would otherwise still be served.
  detail::clear_grids();
  detail::clear_scenery_grids();
  detail::clear_structure_indexes();
}

}  // namespace wendral::terrain_data
