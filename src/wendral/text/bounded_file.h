// One way to read a file from outside the server (the install, the profile, the terrain store, a mod export):
// regular files only (a link to one is followed), never past a size limit the caller names for the file's kind.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wendral::bounded_file {

// Why a file was not read: the sentence names the file and what it broke (its type or the size limit).
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The size limits by kind of file: each is the largest file of its kind the game or the server writes,
// times a margin, so that a damaged or hostile file (a link to /dev/zero, a sparse file of gigabytes)
// is refused before it is read instead of filling memory.

// The Lua tables of the install and the profile (the editor's action database, payload files, aircraft
// declarations, country and preset tables, Beacons.lua): the largest the game ships are a few megabytes.
inline constexpr std::uint64_t kMaxLuaTableBytes = std::uint64_t{64} << 20;
// Localisation catalogues and small text files beside them (autoupdate.cfg, the version files): the
// game's largest catalogue is a few megabytes.
inline constexpr std::uint64_t kMaxCatalogueBytes = std::uint64_t{64} << 20;
// JSON written by the server's mod export script and the terrain store's records: a large mod set
// exports a few megabytes of JSON.
inline constexpr std::uint64_t kMaxJsonFileBytes = std::uint64_t{64} << 20;
// Executables read for their version resource (the game's exe, lua.dll): the game's exe is a few
// hundred megabytes at most, and only its resource section is wanted.
inline constexpr std::uint64_t kMaxExecutableBytes = std::uint64_t{1} << 30;

// Reads the whole regular file at `path`, at most `limit` bytes. `kind` names what the file is for the
// sentence ("Lua tables", "terrain store files"). A file that cannot be opened throws std::system_error
// (as a stream read would); one that is not a regular file, or is or grows past the limit, throws Refused.
std::string read(const std::string& path, std::uint64_t limit, std::string_view kind);

// The refusal `read` gives for the file at `path`, or an empty text when it would read it.
std::string refusal(const std::string& path, std::uint64_t limit, std::string_view kind);

// The word for a file's type in the sentences ("a FIFO", "a character device", "a folder").
std::string type_word(unsigned mode);

}  // namespace wendral::bounded_file
