// The game's loadout files (the `UnitPayloads` folders of the install, its modules, the user's profile and
// mods): the one reader of them, for the loadout tools and for the per-airframe library of loadout_library.
//
// The rules both follow:
// - Lookup: a folder or file name is matched letter case aside (Unicode lower case), as the game's own file
//   system does; a "*" level matches any name not beginning with a dot. Entries come in the order of their
//   lower-cased names, level by level. A payload file is a regular file whose name ends in ".lua", letter
//   case aside.
// - Caching: what is made of a file (its first unitType line, its loadouts) and a folder's listing are kept
//   under the path with the file's size and modification time, and made again when either differs. A file
//   or folder modified less than three seconds before it was checked may still change within the same tick
//   of its clock, so while it is that fresh its bytes (a folder: its listing) are compared too. A file or
//   folder added, removed or renamed changes its folder's modification time, so it is seen at the next call.
//   Nothing is kept for a path that cannot be read. A changed install or profile folder gives other paths.
// - Merging: each reader keeps its own order, as the game does: the loadout tools take the game's file of
//   the type (the last folder holding one wins) and lay the user's file over it, a user's loadout taking the
//   place of the game's loadout of its name (editor_loadouts_merged); the per-airframe library reads every
//   file tied to the airframe in folder order, the first loadout of a name winning (loadout_library).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/value.h"

namespace wendral::unit_payloads {

// ---- The caching rule ---------------------------------------------------------------------------------

// A file's or folder's size and modification time.
struct Stamp {
  std::uintmax_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const Stamp&) const = default;
};
// Nothing when the path does not exist or cannot be looked at.
std::optional<Stamp> stamp_of(const std::string& path);
// Whether the stamp's time lies three seconds or more before now: a later change shows in the stamp.
bool settled(const Stamp& stamp);

// A file's bytes as the readers take them: the whole regular file within the size limit for the game's Lua
// tables, or why not (not a regular file, too large). Throws std::system_error when it cannot be opened:
// nothing is kept for it.
struct Bytes {
  std::optional<std::string> bytes;
  std::string refused;
  bool operator==(const Bytes&) const = default;
};
Bytes read_bytes(const std::string& path);

// A folder's entries: name, lower-cased name and kind, in the order of the lower-cased names.
struct Listing {
  struct Entry {
    std::string path;
    std::string folded;  // the name in lower case
    bool folder = false;
    bool file = false;   // a regular file (a link to one counts)
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;
  bool listed = false;   // false: not a folder, or it could not be listed
  bool operator==(const Listing&) const = default;
};

inline bool keepable(const Bytes&) { return true; }
inline bool keepable(const Listing& l) { return l.listed; }

// What is made of each path's content, kept by the caching rule above. `content` gives what decides the
// value (a file's bytes, a folder's listing), `make` the value from it; a content that is not keepable (a
// folder that could not be listed) is made anew each time, and nothing is kept when either throws.
template <class Content, class T>
class StampedCache {
 public:
  using Value = std::shared_ptr<const T>;
  using Read = std::function<Content(const std::string&)>;
  using Make = std::function<T(const Content&)>;

  Value get(const std::string& path, const Read& content, const Make& make) {
    const std::optional<Stamp> stamp = stamp_of(path);
    auto it = rows_.find(path);
    if (stamp && it != rows_.end() && it->second.stamp == *stamp) {
      if (!it->second.fresh) return it->second.value;
      Content now = content(path);
      if (now == *it->second.fresh) {
        if (settled(*stamp)) it->second.fresh.reset();
        return it->second.value;
      }
      return keep(path, stamp, std::move(now), make);
    }
    return keep(path, stamp, content(path), make);
  }
  void clear() { rows_.clear(); }

 private:
  struct Row {
    Stamp stamp;
    std::optional<Content> fresh;  // the content while the stamp is not settled
    Value value;
  };
  Value keep(const std::string& path, const std::optional<Stamp>& stamp, Content now, const Make& make) {
    Value value = std::make_shared<const T>(make(now));
    if (!stamp || !keepable(now)) {
      rows_.erase(path);
      return value;
    }
    Row row{*stamp, std::nullopt, value};
    if (!settled(*stamp)) row.fresh = std::move(now);
    rows_.insert_or_assign(path, std::move(row));
    return value;
  }
  std::map<std::string, Row> rows_;
};

// ---- Folders and files ------------------------------------------------------------------------------

// Every folder under `base` matching the levels ("*" any name not beginning with a dot, any other level that
// name letter case aside), in the order of their lower-cased names, level by level.
std::vector<std::string> folders_matching(const std::string& base, const std::vector<std::string>& levels);

// The payload files of one folder (regular files named *.lua, letter case aside), in lower-cased name order.
std::vector<std::string> lua_files(const std::string& folder);

// The airframe id a payload file's first `["unitType"] = "..."` line names, or nothing (also for a file
// that is no regular file or is past the size limit for the game's Lua tables: it is not read).
std::optional<std::string> indexed_airframe(const std::string& path);

// The file of the type in one folder: the one named after it (letter case aside), else the first payload
// file whose first unitType line names it exactly; nothing when neither.
std::optional<std::string> file_for_type(const std::string& folder, const std::string& aircraft_type);

// ---- The loadout tools' library -------------------------------------------------------------------------

// The folders searched for the game's file of a type, in rank order (the last holding one wins): the
// editor's own folder, each module's under CoreMods and Mods, each of the profile's mods'.
std::vector<std::string> library_roots(const std::string& install, const std::optional<std::string>& profile);

// The game's file of the type (the last root holding one) and the user's, when found.
struct LibraryFiles {
  std::optional<std::string> game_file;
  std::optional<std::string> user_file;
};
LibraryFiles library_files(const std::vector<std::string>& roots, const std::optional<std::string>& user_dir,
                           const std::string& aircraft_type);

// The task id of a bare task word in a payload file, else the word as text.
kestrix::Value task_word(const std::string& name);

// One payload file as the loadout tools read it: its loadouts in the order of their keys, or why not.
struct EditorFile {
  std::vector<kestrix::TableRef> loadouts;  // shared with later reads of the unchanged file: never modified
  std::string refused;                      // the file was not read (not a regular file, too large): the sentence
  bool lua_code = false;                    // the file is Lua code, not a table the data reader takes
};
// Throws std::system_error when the file cannot be opened.
std::shared_ptr<const EditorFile> editor_file(const std::string& path);

// The user's loadouts laid over the game's: one of a name the game's list holds takes that loadout's place
// (every one of that name), any other is added at the end.
std::vector<kestrix::TableRef> editor_loadouts_merged(std::vector<kestrix::TableRef> game,
                                                      const std::vector<kestrix::TableRef>& user);

// Forgets every kept listing and file (the install path changed); registered at first use.
void forget();

}  // namespace wendral::unit_payloads
