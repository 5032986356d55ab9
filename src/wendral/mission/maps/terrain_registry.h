// Map descriptions built at run time from airfield data: the shipped catalogue first, then a terrain pack's file.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kestrix/terrain.h"
#include "wendral/text/errors.h"

namespace wendral::terrain_registry {

inline constexpr std::string_view SUFFIX = ".airports.json";
inline const std::set<int> READABLE_FORMATS = {1, 2, 3};
inline const std::set<int> FORMATS_WITH_TRUSTWORTHY_RADIO = {2, 3};
inline constexpr std::string_view LOGGER = "wendral.terrain_registry";

// A map whose airfield data is malformed in what only an instance reads: raised each time an instance
// is made, never half-built.
struct TerrainDataRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "TerrainDataRefusal"; }
};

// The terrain store folder: WENDRAL_DATA_DIR when set and non-empty, else wendral/terrain under
// LOCALAPPDATA (or the home folder's AppData/Local). Asked again on every call.
std::filesystem::path data_dir();
// The map's airfield data file: the store entry whose name matches ignoring case, else where it would be.
std::filesystem::path data_path(std::string_view theatre);
// True when data_path names an existing regular file (false for a name that is not a plain file name).
bool has_data(std::string_view theatre);
// False for a name with a folder separator or a colon, or "." or "..", or empty.
bool is_plain_file_name(std::string_view theatre);

// The map type for a name, from the shipped catalogue or a usable airfield data file, or null.
// Never throws: failures are logged and answered with null. Answers are kept per lower-cased name.
std::shared_ptr<const kestrix::TerrainType> terrain_class(std::string_view theatre);
// Where the map's description comes from, as one of five diagnostic texts.
std::string describe_source(std::string_view theatre);
// Forgets every answer of terrain_class.
void clear_cache();

// A map type made from an airfield record (the layout of an .airports.json file). Throws
// std::runtime_error for a record that lacks an item the type itself needs; what only an instance
// reads is checked when an instance is made, which then throws TerrainDataRefusal.
std::shared_ptr<const kestrix::TerrainType> build_class(const std::string& name,
                                                        std::shared_ptr<const nlohmann::ordered_json> record,
                                                        const std::string& source_text);
// Fills an instance's airfield table from airport records; throws TerrainDataRefusal on a bad record.
void add_airports(kestrix::Terrain& terrain, const nlohmann::ordered_json& airports, bool radio_trusted,
                  const std::string& source_text);
// The heading of a runway designator: trailing L, C, R dropped, the rest times 10 (empty gives 0);
// nothing for a designator whose rest is not a whole number.
std::optional<int> designator_heading(std::string_view designator);

// Installs the mission library's own map types (the 11 maps the library describes) as kestrix's map
// package, built from the shipped frames and airfields without radio data. Idempotent.
void install_library_maps();

}  // namespace wendral::terrain_registry
