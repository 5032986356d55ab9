// Terrain packs: which pack is installed for each map, the published catalogue, and the judgement of one
// against the other. Pack records lie in the terrain store beside the data the terrain command installs.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::terrain_packs {

using Json = nlohmann::ordered_json;
using Entries = std::vector<Json>;

inline constexpr std::string_view RECORD_SUFFIX = ".pack.json";
inline constexpr double CATALOGUE_TIMEOUT_S = 4;
inline constexpr double CATALOGUE_TTL_S = 900;
// The longest catalogue reply read: a catalogue lists a few dozen maps in some kilobytes, so four
// megabytes is far past any real one; a longer reply is refused instead of filling memory.
inline constexpr std::size_t MAX_CATALOGUE_BYTES = std::size_t{4} << 20;
// The whole catalogue request may take this many times its stall limit: a reply trickling a byte at a
// time stays under the stall limit, never under this one.
inline constexpr double CATALOGUE_DEADLINE_FACTOR = 3;
inline constexpr std::string_view CURRENT = "current";
inline constexpr std::string_view OLDER = "older_than_catalogue";
inline constexpr std::string_view UNKNOWN = "unknown";
// A ".dat" file whose name without ".dat" ends in one of these is a sidecar, not a map's terrain grid.
inline constexpr std::string_view SIDECAR_SUFFIXES[] = {"_scenery", "_structures"};
// Files are read and hashed this many bytes at a time.
inline constexpr std::size_t CHUNK_BYTES = 1048576;

// The catalogue reply is not JSON.
struct DecodingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The reply is JSON but not a catalogue: not an object, "terrains" not a list, an entry that is no object or
// has no text "name".
struct CatalogueShapeError : DecodingError {
  using DecodingError::DecodingError;
};

// The terrain store folder (the map descriptions' one answer; asked again at every call).
std::filesystem::path data_dir();
// The maps whose terrain grid (<Map>.dat) lies directly in the store, sorted; empty for a missing folder.
std::vector<std::string> installed_theaters();

// The catalogue request's address: the service's base address less trailing "/", then
// "/v1/terrains?client=" and the program's version percent-encoded. Empty when no base address is set.
std::string catalogue_address();
// The entries of a catalogue reply; a missing "terrains" is an empty catalogue.
Entries decode_catalogue(std::string_view body);
// One catalogue request. Throws http_client::NetworkError (also when no service address is set),
// DecodingError or CatalogueShapeError.
Entries fetch_catalogue(double timeout_s = CATALOGUE_TIMEOUT_S);
// The catalogue fetched at most once every CATALOGUE_TTL_S seconds; a failure is raised and never kept.
Entries catalogue();
// Test seam: the monotonic clock the cache reads (none: the steady clock). Also empties the cache.
void set_clock(std::function<double()> clock);

// A catalogue entry's field as text; the empty text when absent or not a text.
std::string text_field(const Json& entry, std::string_view key);

std::filesystem::path record_path(std::string_view name);
// The map's pack record, or none when the file is not a valid record.
std::optional<Json> read_record(std::string_view name);
// Writes the record (how: "installed" or "matched") through a temporary file renamed over the old one;
// file errors are raised.
void write_record(std::string_view name, const Json& entry, std::string_view how);
void remove_record(std::string_view name);
// The record of a pack made here from public data (how: "generated"), with the note saying what it is made of
// and lacks under "approximate".
void write_generated_record(std::string_view name, const std::string& sha256, const Json& note);
// Writes bytes through a temporary file in the target's folder renamed over the target, so a reader sees the old
// file or the new one; file errors are raised.
void replace_file(const std::filesystem::path& target, const std::string& bytes);

// The file's SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256_file(const std::filesystem::path& path);
// Whether every file the entry lists is in the store with its size and hash; none when the entry lists none.
std::optional<bool> files_match(const Json& entry);

// The pack status of one installed map; `entry` is its catalogue entry or null.
Json status(std::string_view name, const Json* entry, bool judge_unrecorded = false);

// Judges every installed pack against `manifest` (none: the cached catalogue). Never raises for an
// unreachable catalogue.
Json survey(const Entries* manifest = nullptr, bool judge_unrecorded = false,
            const std::function<void(const std::string&)>& on_reading = {});

}  // namespace wendral::terrain_packs
