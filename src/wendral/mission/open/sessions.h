// The session pool: every open mission, held in memory under a short session id.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/json.h"
#include "wendral/text/errors.h"

namespace kestrix {
class Mission;
class Table;
struct TerrainType;
}

namespace wendral {

namespace naming {
struct Index;
}

using mcp::json;

// The refusal for a session id that is not open, or an object the mission does not hold.
struct NotInMission : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "NotInMission"; }
};

// Nothing exists at a path the caller named.
struct FileNotFound : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "FileNotFound"; }
};

// A value the operation cannot take (a wrong extension, a file that is no zip archive, no target).
struct BadValue : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "BadValue"; }
};

// The mission library failed to read or write a mission; the text carries the fault and where it arose.
struct RuntimeFailure : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "RuntimeFailure"; }
};

// The file system's own failure; `reason` is the operating system's sentence without number or path.
struct OsFailure : Refusal {
  OsFailure(const std::string& text, std::string reason, int error_number = 0)
      : Refusal(text), reason(std::move(reason)), error_number(error_number) {}
  std::string_view kind() const noexcept override { return "OsFailure"; }
  std::string reason;
  // The system's error number where one gave the reason, else 0.
  int error_number = 0;
};

// What identifies one version of a file on disk: a save compares it with what it last read or wrote.
struct FileStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_ns = 0;
  // A digest of the file's bytes (SHA-256 of the SHA-256 digests of its 256 KiB pieces in turn), empty when
  // they could not be read.
  std::string digest;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A save that would replace what it must not: a file another program changed or another session holds,
// or one the user may not write.
struct SaveConflict : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "SaveConflict"; }
};

// A file that exists but cannot be read (its permissions).
struct FileUnreadable : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "FileUnreadable"; }
};

// What the reading tools keep of a session's mission between changes (the mission as a save writes it, built
// once for the reads that follow): dropped whenever the session is taken for a change (SessionManager::get and
// list), so nothing kept outlives the state it was built from.
struct ReadCache {
  const kestrix::Mission* mission = nullptr;
  std::uint64_t install_generation = 0;
  std::map<std::string, std::shared_ptr<const void>, std::less<>> views;
};

struct Session {
  std::string session_id;
  std::shared_ptr<kestrix::Mission> mission;
  std::optional<std::string> source_path;
  bool dirty = false;
  json skipped_content = json::array();
  json unknown_types = json::array();
  json repaired = json::array();
  json repaired_on_save = json::array();
  json warnings_on_save = json::array();
  json unmodelled_keys = json::object();
  // The Mission Editor's opening changes the open made ({step, changes}) and those it skipped ({step, error, message}).
  json opening_changes = json::array();
  json opening_failures = json::array();
  // The source file as this session last read or wrote it.
  std::optional<FileStamp> source_stamp;
  // The existing file the last save replaced, when this session had never read it: path, size, modified.
  json replaced_on_save = nullptr;
  // The file a save replaced although it had changed on disk while the save was written, kept beside the
  // target so that its bytes are not lost: path and note. Null when the last save found no late change.
  json kept_on_save = nullptr;
  // The files ended saves left in the target's folder that the last save removed (their paths).
  json cleared_on_save = json::array();
  // Kept by the reading tools; see ReadCache.
  mutable std::shared_ptr<ReadCache> read_cache;
  // How many times the pool has handed this session out (`get`, `read`, `list`): every call that reaches the
  // mission counts, so the naming index can tell whether any call but a group builder's ran since it last held.
  std::uint64_t reached = 0;
  // The mission's names, ids and tallies the group builders ask for, kept between their calls (naming.h).
  std::shared_ptr<naming::Index> naming_index;
};

// The view `key` of the session's mission kept since its last change, or the one `build` makes now (then kept).
// Only for a tool that reads the session through SessionManager::read and changes nothing.
std::shared_ptr<const void> kept_view(const Session& session, std::string_view key,
                                     const std::function<std::shared_ptr<const void>()>& build);
template <typename T, typename Build>
std::shared_ptr<const T> kept_view(const Session& session, std::string_view key, Build&& build) {
  return std::static_pointer_cast<const T>(
      kept_view(session, key, [&]() -> std::shared_ptr<const void> { return build(); }));
}
// One group of the session's held tree as the save writes it (model_rules::saved_group), kept as a view (the
// held tables stay where they are until the next change, so the group's table names it); null when the tree
// holds no such group.
std::shared_ptr<const kestrix::Table> kept_saved_group(const Session& session, const kestrix::Table& held);

class SessionManager {
 public:
  SessionManager() = default;
  ~SessionManager();
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // The session under exactly this id; NotInMission when none is open. The caller may change it: what the
  // reading tools kept of it is dropped.
  Session& get(const std::string& session_id);
  // The same session for a tool that only reads it: what the reading tools kept of it stays.
  const Session& read(const std::string& session_id);
  // The session under this id for what runs around a tool's call (the writing calls' kneeboard check), null when
  // none is open. As with get, the caller may change it; the look-up is not counted as a call reaching the session,
  // the tool's own is.
  Session* around(const std::string& session_id);
  // Removes the session; an id that is not open is no error.
  // Drops the session; false when no open session has the id.
  bool close(const std::string& session_id);
  // Every open session, in the order they were registered (each may be changed, as by get).
  std::vector<Session*> list();
  // Registers a complete session under its id (the last step of opening or creating one).
  Session& add(Session session);
  // Opens the .miz at `path` into a new registered session.
  Session& open(const std::string& path);
  // Creates a new blank mission on the named map as a new registered session.
  Session& new_mission(const std::string& terrain_name);
  // Writes the session's mission to `path` (or its source path) atomically; returns the path written.
  std::string save(const std::string& session_id, const std::optional<std::string>& path = std::nullopt);

  // An id no open session has: eight lower-case hexadecimal characters from the system's secure source.
  std::string new_id() const;

 private:
  Session& find(const std::string& session_id);
  // Waits until what was let go is freed.
  void released();
  // Lets `job` free what was let go on a thread of its own.
  void releasing(std::future<void> job);
  std::vector<std::unique_ptr<Session>> sessions_;
  // What was let go and is being freed: closed sessions (a large mission takes milliseconds to free), the
  // file a save replaced.
  std::vector<std::future<void>> releasing_;
};

// The repair a save makes to the mission before it is written (it fills the session's repaired_on_save and
// warnings_on_save); the trigger clean-up puts it in. It returns what puts the mission back as it stood before it,
// which a save that is refused calls. set_save_repair returns the repair it replaces.
using SaveRepair = std::function<std::function<void()>(Session&)>;
SaveRepair set_save_repair(SaveRepair repair);

// Called at each step of a save that another writer could race, for tests that time a writer into the save:
// "lock_busy" (another save holds the target's lock), "locked" (the lock is held, nothing checked yet),
// "written" (the new file is written beside the target), "checked" (the target was compared with what
// the session knows, the replacement comes next), then "swapped" (the new file took the place of the one
// there) or "placed" (the new file was put where nothing was). Returns the one it replaces.
using SaveStepHook = std::function<void(std::string_view step)>;
SaveStepHook set_save_step_hook(SaveStepHook hook);

// The map type a name answers to (any case, spaces, hyphens, aliases); BadValue for a name no map answers to.
// The mission loader resolves the map a file names through it as well.
std::shared_ptr<const kestrix::TerrainType> _resolve_terrain(const std::string& name);
// Sets a new mission's date, start time, bullseyes and map view from its map's new-mission record.
void _editor_new_mission_frame(kestrix::Mission& mission);

}  // namespace wendral
