// The terrain store: where a map's terrain files are, which maps have packs, whether one is installed and the
// remedy, the constants the terrain readers share, and their errors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wendral/text/errors.h"

namespace wendral::terrain_data {

namespace fs = std::filesystem;

// Bytes in the grid header that begins each of the three terrain files.
inline constexpr std::size_t _HEADER_SIZE = 64;
// Metres outside a grid edge within which a point is moved onto the edge instead of refused.
inline constexpr double EDGE_TOLERANCE_M = 1.0;
// Surface codes (the game's land.SurfaceType values).
inline constexpr int SURFACE_LAND = 1;
inline constexpr int SURFACE_SHALLOW_WATER = 2;
inline constexpr int SURFACE_WATER = 3;
inline constexpr int SURFACE_ROAD = 4;
inline constexpr int SURFACE_RUNWAY = 5;
// The structure count of a cell from which its obstruction level is heavy.
inline constexpr int SCENERY_HEAVY_THRESHOLD = 5;
// Metres added to a structure's measured reach when testing whether it flags a unit.
inline constexpr double STRUCTURE_ALLOWANCE_M = 5.0;
// The flagging distance of a structure type whose size was not measured.
inline constexpr double STRUCTURE_UNMEASURED_M = 20.0;
inline constexpr double EARTH_RADIUS_M = 6371000.0;

// The name of one of the five surface codes, or none for any other code.
std::optional<std::string> surface_name(int code);
// The name a caller shows: the code's name, or "UNKNOWN_" and the code for a code outside the table.
std::string shown_surface_name(int code);
// True for SHALLOW_WATER and WATER only; an absent code is no water.
bool is_water_surface(std::optional<int> code);

// The catalogue names of the maps for which a terrain pack exists, in the catalogue's order.
const std::vector<std::string>& SUPPORTED_THEATERS();

// The terrain store folder, computed afresh: WENDRAL_DATA_DIR when set and not empty, else wendral/terrain under
// LOCALAPPDATA, else the home folder's AppData/Local/wendral/terrain.
fs::path _resolve_data_dir();
// The store folder the readers use: resolved once, on first use, for the life of the process.
const fs::path& _DATA_DIR();
// The path of a map's file in the store (the name followed by the suffix), or none for a name that is no plain
// file name (empty, "." or "..", or holding a folder separator, a colon or a NUL), which names no file there.
std::optional<fs::path> store_file(const std::string& theater_name, std::string_view suffix);

bool is_pack_installed(const std::string& theater_name);
bool is_supported(const std::string& theater_name);
// What every terrain text says of a pack placed in the store.
inline constexpr std::string_view PACK_IN_USE =
    "the running server uses the pack as soon as it is installed, without a restart";
// How the texts know whether a terrain service address is set (the server knows it; until it says, none is).
void set_service_lookup(std::function<bool()> lookup);
bool service_set();
// How to put a map's pack in the store: the terrain pack manager's install first when `service_set` (a terrain
// service address is set, from which it downloads), else the pack maker.
std::string install_advice(const std::string& theater_name, bool service_set);
// None when the pack is installed; else what is unavailable and how to fix it (install_advice, then PACK_IN_USE),
// for the service address as set, or as given.
std::optional<std::string> terrain_data_message(const std::string& theater_name);
std::optional<std::string> terrain_data_message(const std::string& theater_name, bool service_set);

// A map's terrain grid file is missing: the one file-not-found error of the terrain readers.
struct TerrainNotInstalled : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "FileNotFoundError"; }
};
// A bad value: a damaged or foreign file, a point off the grid, an argument out of range, a refused placement.
struct TerrainValueError : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};
// A point outside a terrain grid.
struct OutOfGridError : TerrainValueError {
  using TerrainValueError::TerrainValueError;
};
// A terrain grid file whose header or body cannot be used.
struct DamagedGridFile : TerrainValueError {
  using TerrainValueError::TerrainValueError;
};
// A scenery or structures file that does not line up with its map's terrain grid.
struct SceneryMismatchError : TerrainValueError {
  using TerrainValueError::TerrainValueError;
  std::string_view kind() const noexcept override { return "SceneryMismatchError"; }
};
// A terrain file that exists but cannot be opened or read.
struct TerrainFileError : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "OSError"; }
};

// Bytes as a Python bytes literal: b'...' (b"..." when they hold a single quote and no double quote).
std::string bytes_literal(std::string_view bytes);

// For tests: points the store at a folder (or resolves it again from the environment when none is given) and
// empties every cache of grids, scenery grids and structure indexes.
void _reset_for_tests(const std::optional<fs::path>& data_dir = std::nullopt);

}  // namespace wendral::terrain_data
