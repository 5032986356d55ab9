// The session pool: every open mission, held in memory under a short session id.
#include "wendral/mission/open/sessions.h"
#include "wendral/mission/open/save_interrupt.h"
#include "wendral/mission/open/ended_saves.h"
#include "wendral/mission/open/content_survey.h"
#include "wendral/mission/open/ed_load.h"
#include "wendral/gamedata/embedded_data.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "mcp/call_context.h"
#include "mcp/on_threads.h"
#include "kestrix/errors.h"
#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "kestrix/zip_archive.h"
#include "wendral/mission/mods/mod_support.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/ed_default_coalitions.h"
#include "wendral/install/ed_weather_presets.h"
#include "wendral/mission/settings/editor_start_time.h"
#include "wendral/mission/settings/editor_temperature.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/open/replace_check.h"
#include "wendral/install/platform.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/bounded_file.h"
#include "wendral/terrain/terrain_data.h"
#include "wendral/mission/settings/weather_load.h"
#include "wendral/mission/maps/shoreline.h"
#include "wendral/mission/maps/terrain_registry.h"
#include "wendral/gamedata/theater_names.h"
#include "wendral/text/file_digest.h"

namespace fs = std::filesystem;

namespace wendral {
namespace {

void random_bytes(unsigned char* bytes, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system's random source could not be read");
    }
    got += static_cast<size_t>(n);
  }
}

// Where a fault arose, as far as the mission library says.
std::string trace_of(const std::exception& e, const std::string& operation) {
  std::string trace = "  in " + operation;
  if (auto* s = dynamic_cast<const kestrix::LuaSyntaxError*>(&e))
    trace += "\n  at line " + std::to_string(s->lineno()) + ", character " + std::to_string(s->offset());
  return trace;
}

// The operating system's sentence for an error number, without a trailing full stop.
std::string os_reason(int err) {
  std::string r = std::strerror(err);
  while (!r.empty() && r.back() == '.') r.pop_back();
  return r;
}

[[maybe_unused]] std::string os_reason(const std::error_code& ec) {
  std::string r = ec.message();
  while (!r.empty() && r.back() == '.') r.pop_back();
  return r;
}

std::string lower_ascii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The extension of a path's last component from its last dot; a name that only begins with a dot has none.
std::string extension(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

// A path made absolute against the working folder and normalised, a leading ~ the home folder.
std::string absolute_path(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/')) {
    if (const char* home = std::getenv("HOME")) p = std::string(home) + p.substr(1);
  }
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(p), ec);
  if (ec) abs = fs::path(p);
  fs::path canon = fs::weakly_canonical(abs, ec);
  if (ec) canon = abs.lexically_normal();
  std::string out = canon.string();
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool is_zip_archive(const std::string& path) {
  if (!platform::is_file(path)) return false;
  try {
    kestrix::ZipReader zip(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

using mcp::aside;

// The stamp a file's status gives (no digest).
FileStamp stamp_from(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, {}};
}

// The stamp of the file at a path, or nothing when there is none (or it cannot be examined).
std::optional<FileStamp> stamp_of(const std::string& path, struct stat* info = nullptr) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (info) *info = st;
  return stamp_from(st);
}

// A file's digest is made of pieces of this many bytes, each hashed on its own and side by side on up to
// kDigestThreads threads; the digest is that of the pieces' digests in turn (the last piece reads on to
// wherever the file ends).
constexpr std::uint64_t kDigestPiece = std::uint64_t{1} << 18;
constexpr std::size_t kDigestThreads = 4;

// The identity of the file at a path: its stamp and a digest of its bytes, read through one descriptor so
// that both describe the same file. Nothing when there is no file; a file whose bytes cannot be read (not
// a regular file, no read permission) has its stamp alone.
std::optional<FileStamp> identity_of(const std::string& path, struct stat* info = nullptr) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return stamp_of(path, info);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return stamp_of(path, info);
  if (info) *info = st;
  FileStamp stamp = stamp_from(st);
  if (!S_ISREG(st.st_mode)) return stamp;
  const std::size_t pieces = static_cast<std::size_t>(stamp.size / kDigestPiece) + 1;
  std::vector<file_digest::Digest> digests(pieces);
  try {
    mcp::on_threads(pieces, kDigestThreads, [&](std::size_t i) {
      const std::uint64_t from = i * kDigestPiece;
      const std::optional<std::uint64_t> to =
          i + 1 < pieces ? std::optional<std::uint64_t>(from + kDigestPiece) : std::nullopt;
      digests[i] = file_digest::of_range(fd, from, to);
    });
  } catch (const std::exception&) {
    return stamp;
  }
  std::string joined;
  for (const file_digest::Digest& d : digests) {
    if (!d) return stamp;
    joined.append(reinterpret_cast<const char*>(d.bytes->data()), d.bytes->size());
  }
  stamp.digest = file_digest::of_bytes(joined.data(), joined.size()).hex();
  return stamp;
}

std::function<void()>& replace_check_held() {
  thread_local std::function<void()> held;
  return held;
}

WrittenNote& written_note_held() {
  thread_local WrittenNote held;
  return held;
}

SaveStepHook& save_step_hook() {
  static SaveStepHook held;
  return held;
}

void save_step(std::string_view step) {
  if (save_step_hook()) save_step_hook()(step);
}

// How long a save waits for another process's save of the same file to finish.
constexpr int kLockAttempts = 200;
constexpr useconds_t kLockPause = 50000;  // 200 pauses of 50 ms: ten seconds
// How long a save tries to take the lock on the file it replaced again before removing it.
constexpr int kRetakeAttempts = 20;
constexpr useconds_t kRetakePause = 5000;  // 19 pauses of 5 ms: about a tenth of a second

// An exclusive advisory lock held for one save: on the target file when there is one, on its folder when
// there is none yet. Every server process takes it before it compares the target with what it knows, so
// that two saves of one file follow each other and the second sees the first's file.
class SaveLock {
 public:
  SaveLock(const std::string& target, const std::string& folder) {
    for (int attempt = 0;; ++attempt) {
      bool on_folder = false;
      int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd < 0) {
        if (errno != ENOENT) return;  // a target this process cannot open: the identity checks still hold
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        on_folder = true;
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK) return;
        save_step("lock_busy");
        if (attempt + 1 >= kLockAttempts)
          throw SaveConflict("The file " + target + " is being saved by another program (another wendral "
                             "server, say), which did not finish within ten seconds. Try the save again. Nothing "
                             "was saved.");
        ::usleep(kLockPause);
        continue;
      }
      // The lock holds only while the path still names what was locked; a save that finished meanwhile put
      // a new file there, and that one is locked instead.
      struct stat now {};
      struct stat held {};
      const bool present = ::stat(target.c_str(), &now) == 0;
      bool same = false;
      if (on_folder) same = !present && errno == ENOENT;
      else same = present && ::fstat(fd, &held) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino;
      if (same) {
        fd_ = fd;
        on_folder_ = on_folder;
        return;
      }
      ::close(fd);
    }
  }
  ~SaveLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Whether another program waits for the lock on the file (one that honours it and will write in place once
  // it has it). Linux lists each blocked request in /proc/locks after the lock it waits for, marked "->", with
  // the file's device and inode; the only lock a request for this file can wait for is the save's. False where
  // that list cannot be read.
  bool awaited() const {
    struct stat st {};
    if (fd_ < 0 || on_folder_ || ::fstat(fd_, &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      // "3: -> FLOCK  ADVISORY  WRITE 4321 fd:01:5678 0 EOF"
      std::istringstream fields(line);
      std::string number, arrow, kind, mode, access, pid, where;
      if (!(fields >> number >> arrow >> kind >> mode >> access >> pid >> where) || arrow != "->" || kind != "FLOCK")
        continue;
      unsigned major_id = 0, minor_id = 0;
      unsigned long long inode = 0;
      if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_id, &minor_id, &inode) == 3 && major_id == major(st.st_dev) &&
          minor_id == minor(st.st_dev) && inode == static_cast<unsigned long long>(st.st_ino))
        return true;
    }
    return false;
  }
  // Lets go of the lock on the file, keeping the descriptor: a writer that honours the lock and waits for it
  // to write in place writes now, before the save takes the lock again (retake).
  void let_go() {
    if (fd_ >= 0 && !on_folder_) ::flock(fd_, LOCK_UN);
  }
  // Takes the lock on the file at `path` again without waiting (on the descriptor locked before when there is
  // one): false when another program holds it. It is tried a few times over a moment, for another server's
  // save that found the lock free lets go of it as soon as it sees that file is no longer the target. A file
  // that cannot be opened holds no lock of another.
  bool retake(const std::string& path) {
    if (fd_ < 0 || on_folder_) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd < 0) return true;
      if (fd_ >= 0) ::close(fd_);  // the folder's lock: the new file is in place
      fd_ = fd;
      on_folder_ = false;
    }
    for (int attempt = 0; attempt < kRetakeAttempts; ++attempt) {
      if (attempt) ::usleep(kRetakePause);
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK) return true;
    }
    return false;
  }
  // The file's size and modification time now, as its stamp holds them, through the locked descriptor.
  bool unchanged_since(const FileStamp& stamp) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    const FileStamp now = stamp_from(st);
    return now.size == stamp.size && now.modified_ns == stamp.modified_ns;
  }
  // The descriptor holding the lock on the file that was at the target, for the caller to close (-1 when none
  // was taken). A lock on the folder, which the next save of a new file there waits for, stays to be released
  // at once.
  int release_file() { return on_folder_ ? -1 : std::exchange(fd_, -1); }
  // Whether the lock was taken (a target this process cannot open takes none).
  bool held() const { return fd_ >= 0; }
  // Whether the lock held is the folder's (the target is not there yet).
  bool on_folder() const { return fd_ >= 0 && on_folder_; }
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

 private:
  int fd_ = -1;
  bool on_folder_ = false;
};

// A name beside the target no file has yet, made by linking the kept file there (a link never replaces).
std::string keep_beside(const std::string& kept, const std::string& target) {
  for (int n = 0; n < 1000; ++n) {
    const std::string name = n == 0 ? target + ".bak" : target + "." + std::to_string(n) + ".bak";
    if (::link(kept.c_str(), name.c_str()) == 0) {
      ::unlink(kept.c_str());
      return name;
    }
    if (errno != EEXIST) break;
  }
  return kept;  // it stays under its temporary name, which the reply names
}

// A file's modification time as UTC text, to the second.
std::string utc_text(std::int64_t ns) {
  std::time_t t = static_cast<std::time_t>(ns / 1000000000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The temporary file of a save: created new and exclusively in the target's folder.
std::string create_temporary(const std::string& folder, const std::string& target) {
  for (;;) {
    unsigned char bytes[ended_saves::RANDOM_CHARACTERS];
    random_bytes(bytes, sizeof bytes);
    std::string random;
    for (unsigned char b : bytes) random += ended_saves::RANDOM_ALPHABET[b % ended_saves::RANDOM_ALPHABET.size()];
    std::string path = (fs::path(folder) / ended_saves::temporary_name(target, random)).string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno == EEXIST) continue;
    int err = errno;
    throw OsFailure(os_reason(err) + ": " + pyfmt::quoted_given(path), os_reason(err), err);
  }
}

// The archive limit a written file breaks, in the mission reader's words, or an empty text when it reads.
std::string archive_limit_broken(const std::string& path) {
  try {
    kestrix::ZipReader reader(path);
  } catch (const kestrix::ArchiveLimitError& e) {
    return e.what();
  } catch (const std::exception&) {
  }
  return {};
}

}  // namespace

SaveRepair& save_repair();

Session& SessionManager::get(const std::string& session_id) {
  Session& s = find(session_id);
  s.read_cache.reset();
  return s;
}

const Session& SessionManager::read(const std::string& session_id) { return find(session_id); }

Session* SessionManager::around(const std::string& session_id) {
  for (auto& s : sessions_)
    if (s->session_id == session_id) {
      s->read_cache.reset();
      return s.get();
    }
  return nullptr;
}

namespace {
// What is kept holds only for this mission object and the install it was built with (the game's definitions
// feed the save).
bool cache_holds(const Session& session, const ReadCache& cache) {
  return cache.mission == session.mission.get() && cache.install_generation == dcs_paths::install_generation();
}
}  // namespace

std::shared_ptr<const void> kept_view(const Session& session, std::string_view key,
                                     const std::function<std::shared_ptr<const void>()>& build) {
  const std::uint64_t generation = dcs_paths::install_generation();
  std::shared_ptr<ReadCache> cache = session.read_cache;
  if (!cache || !cache_holds(session, *cache)) {
    cache = std::make_shared<ReadCache>();
    cache->mission = session.mission.get();
    cache->install_generation = generation;
    session.read_cache = cache;
  }
  if (auto it = cache->views.find(key); it != cache->views.end()) return it->second;
  // A build that fails keeps nothing.
  std::shared_ptr<const void> made = build();
  if (session.read_cache == cache && dcs_paths::install_generation() == generation) cache->views.emplace(std::string(key), made);
  return made;
}

std::shared_ptr<const kestrix::Table> kept_saved_group(const Session& session, const kestrix::Table& held) {
  const std::string key = "saved_group " + std::to_string(reinterpret_cast<std::uintptr_t>(&held));
  return kept_view<kestrix::Table>(session, key, [&]() -> std::shared_ptr<const kestrix::Table> {
    return model_rules::saved_group(*session.mission, held);
  });
}

Session& SessionManager::find(const std::string& session_id) {
  for (auto& s : sessions_)
    if (s->session_id == session_id) {
      ++s->reached;
      return *s;
    }
  throw NotInMission("session_id " + pyfmt::quoted_given(session_id) +
                     " is not an open mission: open_miz or new_miz opens one, and list_sessions lists those open.");
}

bool SessionManager::close(const std::string& session_id) {
  const auto kept = std::stable_partition(sessions_.begin(), sessions_.end(),
                                          [&](const auto& s) { return s->session_id != session_id; });
  std::vector<std::unique_ptr<Session>> closed(std::make_move_iterator(kept), std::make_move_iterator(sessions_.end()));
  sessions_.erase(kept, sessions_.end());
  if (closed.empty()) return false;
  auto held = std::make_shared<std::vector<std::unique_ptr<Session>>>(std::move(closed));
  releasing(aside([held] { held->clear(); }));
  return true;
}

void SessionManager::released() {
  for (std::future<void>& job : releasing_) job.get();
  releasing_.clear();
}

void SessionManager::releasing(std::future<void> job) {
  // A job no thread could be had for is done now.
  if (job.wait_for(std::chrono::seconds(0)) == std::future_status::deferred) {
    job.get();
    return;
  }
  std::erase_if(releasing_, [](std::future<void>& done) {
    if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    done.get();
    return true;
  });
  releasing_.push_back(std::move(job));
}

SessionManager::~SessionManager() { released(); }

std::vector<Session*> SessionManager::list() {
  std::vector<Session*> out;
  for (auto& s : sessions_) {
    s->read_cache.reset();
    ++s->reached;
    out.push_back(s.get());
  }
  return out;
}

Session& SessionManager::add(Session session) {
  // The map's shipped shoreline is read with the mission, as its first land or water check would read it (once a
  // server, a millisecond or two), so that the first move or placement does not wait for it.
  if (session.mission && session.mission->terrain) shoreline::of(session.mission->terrain->name());
  sessions_.push_back(std::make_unique<Session>(std::move(session)));
  return *sessions_.back();
}

std::string SessionManager::new_id() const {
  for (;;) {
    unsigned char bytes[4];
    random_bytes(bytes, sizeof bytes);
    char id[9];
    std::snprintf(id, sizeof id, "%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
    bool taken = std::any_of(sessions_.begin(), sessions_.end(), [&](const auto& s) { return s->session_id == id; });
    if (!taken) return id;
  }
}

// --- Opening ---

namespace {

// The steps of an open that its progress counts after the file's reading: the survey, the editor's opening changes.
constexpr std::size_t kStepsAfterLoad = 2;

}  // namespace

Session& SessionManager::open(const std::string& path) {
  const std::string resolved = absolute_path(path);
  if (!platform::exists(resolved)) throw FileNotFound("File not found: " + resolved);
  if (lower_ascii(extension(resolved)) != ".miz") throw BadValue("Not a .miz file (wrong extension): " + resolved);
  if (platform::is_file(resolved) && ::access(resolved.c_str(), R_OK) != 0) {
    const int err = errno;
    throw FileUnreadable("The file " + resolved + " exists but cannot be read: " + os_reason(err) +
                         ". Ask the user to make it readable, or pass another path.");
  }
  // The file's identity is read on a thread of its own while the file is opened.
  std::future<std::optional<FileStamp>> identity = aside([&resolved] { return identity_of(resolved); });
  if (!is_zip_archive(resolved)) throw BadValue("Not a valid .miz file (not a zip archive): " + resolved);
  mod_support::refresh();  // the mission is read with the current export's types registered

  auto mission = std::make_shared<kestrix::Mission>();
  model_rules::LoadReport report;
  // The file's own table, as opening read it, for the survey and for what compares the mission with its file.
  kestrix::TableRef source;
  try {
    report = mission_loader::load_file(*mission, resolved, &source, kStepsAfterLoad);
  } catch (const std::exception& e) {
    const std::string name = fs::path(resolved).filename().string();
    std::string trace = trace_of(e, "mission_loader::load_file(" + pyfmt::repr(resolved) + ")");
    while (!trace.empty() && std::isspace(static_cast<unsigned char>(trace.back()))) trace.pop_back();
    throw RuntimeFailure("kestrix, the mission library, failed to parse the mission file " + pyfmt::repr(name) + ": " +
                         kind_name(e) + ": " + e.what() + "\n\nTraceback:\n" + trace);
  }

  Session session;
  session.skipped_content = report.skipped_content;
  session.unknown_types = report.unknown_types;
  session.repaired = report.repaired;
  // The save's arrival-time step compares each route with the file's, so the survey's save sees the source.
  mission->bookkeeping.source_mission = source;
  // The survey finishes on a thread of its own while the opening changes are made.
  const double steps = static_cast<double>(mission_loader::load_steps() + kStepsAfterLoad);
  mcp::report_progress(steps - 2, steps, "surveying what no tool reads");
  std::future<json> surveyed = content_survey::survey(source, *mission);
  auto& notes = mission->bookkeeping;
  notes.source_mission = std::move(source);
  // Last, the Mission Editor's opening changes; one that fails is skipped and named, the open goes on.
  mcp::report_progress(steps - 1, steps, "making the Mission Editor's opening changes");
  json opening = ed_load::on_open(*mission);
  session.opening_changes = opening["changes"];
  session.opening_failures = opening["failed"];
  session.unmodelled_keys = surveyed.get();
  // Read without adding the key: an unavailable survey's report stays as the survey gave it.
  const auto occurrences = session.unmodelled_keys.find("not_modelled_occurrences");
  if (occurrences == session.unmodelled_keys.end()) notes.source_survey = 0;
  else if (occurrences->is_number_integer()) notes.source_survey = occurrences->get<std::int64_t>();
  else notes.source_survey = std::nullopt;

  session.session_id = new_id();
  session.mission = std::move(mission);
  session.source_path = resolved;
  session.source_stamp = identity.get();
  session.dirty = false;
  Session& added = add(std::move(session));
  // Reading a large file leaves megabytes of freed buffers and parse scratch in the heap; they go back to
  // the system now rather than staying resident for the whole session (with a closed session's).
  released();
  ::malloc_trim(0);
  mcp::report_progress(steps, steps, "opened the mission");
  return added;
}

// --- Saving ---

std::string SessionManager::save(const std::string& session_id, const std::optional<std::string>& path) {
  Session& session = get(session_id);
  std::optional<std::string> target = path && !path->empty() ? path : session.source_path;
  if (!target) throw BadValue("Session has no source_path; pass an explicit path to save_miz");
  const std::string resolved = absolute_path(*target);
  if (lower_ascii(extension(resolved)) != ".miz")
    throw BadValue("path must end in .miz, the file a mission is saved as, not " + pyfmt::quoted_given(resolved) +
                   ". Nothing was saved.");
  if (resolved.find('\0') != std::string::npos)
    throw BadValue("path must not hold a NUL character, which no file name can. Nothing was saved.");

  const std::string folder = fs::path(resolved).parent_path().string();
  std::error_code ec;
  fs::create_directories(fs::path(folder), ec);
  if (ec) throw OsFailure(os_reason(ec) + ": " + pyfmt::repr(folder), os_reason(ec), ec.value());

  // Another server process saving this file waits here, and this one sees its file afterwards.
  SaveLock lock(resolved, folder);
  save_step("locked");

  // What is at the target now: it is replaced only when that loses nobody's work.
  struct stat existing {};
  const std::optional<FileStamp> present = identity_of(resolved, &existing);
  json replacing = nullptr;
  struct stat link {};
  if (!present && ::lstat(resolved.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code ignored;
    throw SaveConflict("The file " + resolved + " is a link to " +
                       pyfmt::quoted_given(fs::read_symlink(fs::path(resolved), ignored).string()) +
                       ", which names no file (what it named is gone, or the links lead round in a loop), so it is not "
                       "replaced. Save to another path, or mend or remove the link. Nothing was saved.");
  }
  if (present) {
    for (const auto& other : sessions_)
      if (other.get() != &session && other->source_path == resolved)
        throw SaveConflict("The file " + resolved + " is open in another session (" + other->session_id +
                           "), and saving here would replace that session's work. Save to another path, or close "
                           "that session first. Nothing was saved.");
    // A folder cannot be replaced by a file, as the rename itself would say; nor is anything else that is
    // no regular file (a FIFO, a device).
    if (S_ISDIR(existing.st_mode)) throw OsFailure(os_reason(EISDIR) + ": " + pyfmt::repr(resolved), os_reason(EISDIR));
    if (!S_ISREG(existing.st_mode))
      throw SaveConflict("The file " + resolved + " is " + bounded_file::type_word(existing.st_mode) +
                         ", not a regular file, so it is not replaced. Save to another path. Nothing was saved.");
    const bool own = session.source_path == resolved && session.source_stamp;
    if (own && !(*present == *session.source_stamp))
      throw SaveConflict("The file " + resolved + " has changed on disk since this session opened or last saved it "
                         "(another program, the Mission Editor say, wrote it), and saving would overwrite those "
                         "changes. Save to another path, or reopen the file with open_miz to work on its new "
                         "content. Nothing was saved.");
    const bool writable_bits = existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
    if (!writable_bits || ::access(resolved.c_str(), W_OK) != 0)
      throw SaveConflict("The file " + resolved + " is read-only, so it is not replaced. Save to another path, or "
                         "ask the user to make the file writable. Nothing was saved.");
    if (!own)
      replacing = json{{"path", resolved}, {"size_bytes", present->size}, {"modified", utc_text(present->modified_ns)}};
  }
  // The caller's own check of what is at the target now, under the lock: a file another server saved there
  // since the call began is seen here. A file that changes after it is caught by the comparison before the
  // replacement.
  if (const std::function<void()>& check = replace_check()) check();

  // What ended saves left in the folder goes, under the locks that tell it from what a running save makes.
  const std::vector<std::string> cleared = ended_saves::clear(folder, resolved, lock.held(), lock.on_folder());
  std::string temporary = create_temporary(folder, resolved);
  RemovedIfInterrupted interrupted(temporary);
  struct Cleanup {
    std::string* path;
    ~Cleanup() {
      std::error_code ignored;
      if (!path->empty()) fs::remove(fs::path(*path), ignored);
    }
  } cleanup{&temporary};

  // A save that is refused leaves the session as it was: what the repair changed in the mission is put back, and
  // the session and its mission keep the reports of the last save that wrote.
  struct Refused {
    Session& session;
    json repaired = session.repaired_on_save, warnings = session.warnings_on_save,
         replaced = session.replaced_on_save, kept = session.kept_on_save,
         changes = session.mission->bookkeeping.save_changes, preserved = session.mission->bookkeeping.preserved;
    std::function<void()> undo_repair;
    bool written = false;
    ~Refused() {
      if (written) return;
      if (undo_repair) undo_repair();
      session.repaired_on_save = std::move(repaired);
      session.warnings_on_save = std::move(warnings);
      session.replaced_on_save = std::move(replaced);
      session.kept_on_save = std::move(kept);
      session.mission->bookkeeping.save_changes = std::move(changes);
      session.mission->bookkeeping.preserved = std::move(preserved);
    }
  } refused{session};
  session.warnings_on_save = json::array();
  session.repaired_on_save = json::array();
  session.replaced_on_save = nullptr;
  session.kept_on_save = nullptr;

  if (save_repair()) refused.undo_repair = save_repair()(session);
  kestrix::Mission& mission = *session.mission;
  const std::string remembered = mission.filename;
  try {
    model_rules::save(mission, temporary);
  } catch (const model_rules::NotFiniteNumber&) {
    // Already a sentence that names what to mend.
    mission.filename = remembered;
    throw;
  } catch (const kestrix::CounterExhausted& e) {
    // The new names' keys could not be numbered; the mission is as it was.
    mission.filename = remembered;
    throw BadValue(e.counter + " Nothing was saved.");
  } catch (const model_rules::FileNotWritten& e) {
    // The system would not take the file (a full disk, a file size limit): its reason.
    mission.filename = remembered;
    throw OsFailure(os_reason(e.error_number) + ": " + pyfmt::repr(resolved), os_reason(e.error_number),
                    e.error_number);
  } catch (const std::exception& e) {
    mission.filename = remembered;
    std::string trace = trace_of(e, "model_rules::save(" + pyfmt::repr(temporary) + ")");
    throw RuntimeFailure("kestrix, the mission library, failed to serialise the mission: " + kind_name(e) + ": " +
                         e.what() + "\n\nTraceback:\n" + trace);
  }
  mission.filename = remembered;
  mcp::report_progress(3, model_rules::kSaveSteps, "checking the file written");
  if (const std::string broken = archive_limit_broken(temporary); !broken.empty())
    throw RuntimeFailure("kestrix, the mission library, produced a file the mission reader would refuse: " + broken +
                         ". The save is refused. Nothing was saved.");
  if (!is_zip_archive(temporary))
    throw RuntimeFailure("kestrix, the mission library, produced a file that is not a zip archive, so the save is "
                         "refused. Nothing was saved.");
  // A replaced file keeps its permissions.
  if (present) ::chmod(temporary.c_str(), existing.st_mode & 07777);
  // The caller learns the file as written, before anything else can be at the target.
  if (const WrittenNote& note = written_note()) note(temporary);
  // What this session writes: the rename keeps the file's identity, so the next save compares with it. It
  // is read on a thread of its own while the target is compared again.
  std::future<std::optional<FileStamp>> written_identity = aside([&temporary] { return identity_of(temporary); });
  save_step("written");

  // The target is compared again immediately before it is replaced: a writer that came after the first look
  // (one that takes no lock) is not overwritten.
  const bool unchanged = identity_of(resolved) == present;
  const std::optional<FileStamp> written = written_identity.get();
  if (!unchanged)
    throw SaveConflict("The file " + resolved + " changed on disk while this save was being written (another "
                       "program wrote it), and saving would overwrite those changes. Save to another path, or reopen "
                       "the file with open_miz to work on its new content. Nothing was saved.");
  save_step("checked");

  // The file written is locked before it is put in place, until the file it replaced is gone: the next save of the
  // target waits for it, so it never finds this save's files to be those of an ended save.
  struct Held {
    int fd;
    ~Held() {
      if (fd >= 0) ::close(fd);
    }
  } written_lock{::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
  if (written_lock.fd >= 0) ::flock(written_lock.fd, LOCK_EX | LOCK_NB);
  // The replacement swaps the two files in one step, so the replaced bytes stay under the temporary name
  // until they are known to be the ones compared; a file that appeared meanwhile is never replaced.
  bool swapped = false;
  if (present) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, resolved.c_str(), RENAME_EXCHANGE) == 0) swapped = true;
    else if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
      const int err = errno;
      throw OsFailure(os_reason(err) + ": " + pyfmt::repr(resolved), os_reason(err), err);
    } else if (errno != ENOENT && std::rename(temporary.c_str(), resolved.c_str()) == 0) {
      temporary.clear();  // a file system without the swap: replaced as before
    } else if (errno != ENOENT) {
      const int err = errno;
      throw OsFailure(os_reason(err) + ": " + pyfmt::repr(resolved), os_reason(err), err);
    }
  }
  if (!swapped && !temporary.empty()) {
    // Nothing to replace (any more): the file is put there only when no other has appeared.
    int placed = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, resolved.c_str(), RENAME_NOREPLACE);
    if (placed != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
      placed = ::link(temporary.c_str(), resolved.c_str());
      if (placed == 0) ::unlink(temporary.c_str());
    }
    if (placed != 0) {
      const int err = errno;
      if (err == EEXIST)
        throw SaveConflict("The file " + resolved + " was written by another program while this save was being "
                           "written, and saving would overwrite it. Save to another path, or open that file with "
                           "open_miz. Nothing was saved.");
      throw OsFailure(os_reason(err) + ": " + pyfmt::repr(resolved), os_reason(err), err);
    }
    temporary.clear();
    save_step("placed");
  }
  // The temporary name now holds what was replaced, or nothing: an interruption removes what was replaced (the
  // target holds the new file) until the file is gone or kept.
  if (!swapped) interrupted.release();
  // The member texts and the archive's buffers, freed, go back to the system; after a swap, meanwhile, what
  // was replaced is read for its identity on a thread of its own.
  std::future<std::optional<FileStamp>> replaced;
  bool awaited = false;
  if (swapped) {
    // A writer that honours the lock and waited for it to write in place writes now, into what was replaced
    // (the step "swapped" tells the tests when), and is found below.
    awaited = lock.awaited();
    lock.let_go();
    save_step("swapped");
    replaced = aside([&temporary] { return identity_of(temporary); });
  }
  ::malloc_trim(0);
  if (swapped) {
    // The temporary name now holds what was replaced: removed when it is the file compared and no other
    // program waited for or holds its lock (one writing in place, which would otherwise write into a removed
    // file), kept otherwise. The lock is held from here until the file is gone.
    const bool free = !awaited && lock.retake(temporary);
    const bool same = replaced.get() == present && lock.unchanged_since(*present);
    if (!free || !same) {
      interrupted.release();
      const std::string kept = keep_beside(temporary, resolved);
      temporary.clear();
      const std::string what =
          same ? " was being written in place by another program (one that takes the file's lock) when this save "
                 "replaced it; what that program writes is kept at "
               : " changed on disk in the last moment before this save replaced it; what it held then is kept at ";
      session.kept_on_save = json{
          {"path", kept},
          {"note", "The file " + resolved + what + kept + ". Compare the two and keep the one wanted."}};
    }
  }
  // The replaced file, unless kept, goes now; the lock's descriptor, the last to hold that file, is closed on a
  // thread of its own (dropping a large file takes milliseconds).
  if (!temporary.empty()) {
    std::error_code ignored;
    fs::remove(fs::path(temporary), ignored);
    temporary.clear();
  }
  interrupted.release();
  mission.filename = resolved;
  session.source_path = resolved;
  session.source_stamp = written;
  session.replaced_on_save = replacing;
  session.cleared_on_save = cleared;
  session.dirty = false;
  refused.written = true;
  if (const int held = lock.release_file(); held >= 0) releasing(aside([held] { ::close(held); }));
  mcp::report_progress(model_rules::kSaveSteps, model_rules::kSaveSteps, "saved the mission");
  return resolved;
}

ReplaceCheck::ReplaceCheck(std::function<void()> check, WrittenNote written)
    : before_(std::move(replace_check_held())), written_before_(std::move(written_note_held())) {
  replace_check_held() = std::move(check);
  written_note_held() = std::move(written);
}

ReplaceCheck::~ReplaceCheck() {
  replace_check_held() = std::move(before_);
  written_note_held() = std::move(written_before_);
}

const std::function<void()>& replace_check() { return replace_check_held(); }

const WrittenNote& written_note() { return written_note_held(); }

SaveStepHook set_save_step_hook(SaveStepHook hook) {
  SaveStepHook old = std::move(save_step_hook());
  save_step_hook() = std::move(hook);
  return old;
}

SaveRepair& save_repair() {
  static SaveRepair held;
  return held;
}

SaveRepair set_save_repair(SaveRepair repair) {
  SaveRepair old = std::move(save_repair());
  save_repair() = std::move(repair);
  return old;
}

// --- New missions ---

namespace {

std::string folded(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).foldCase().toUTF8String(out);
  return out;
}

// The name of an instance of a map type, or nothing when the type cannot be made.
std::optional<std::string> instance_name(const std::shared_ptr<const kestrix::TerrainType>& type) {
  try {
    return kestrix::make_terrain(type)->name();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::shared_ptr<const kestrix::TerrainType> _resolve_terrain(const std::string& name) {
  std::string key;
  {
    std::string low;
    icu::UnicodeString::fromUTF8(name).toLower().toUTF8String(low);
    for (char c : low)
      if (c != ' ' && c != '-') key += c;
  }
  std::string class_name = name;
  for (const auto& [spelling, type_name] : theater_names::TO_CLASS())
    if (spelling == key) {
      class_name = type_name;
      break;
    }
  const auto no_data = platform::env("WENDRAL_NO_TERRAIN_DATA");
  const bool data = !(no_data && !no_data->empty());
  if (data) {
    if (auto t = terrain_registry::terrain_class(class_name)) return t;
    if (auto t = terrain_registry::terrain_class(name)) return t;
  }
  terrain_registry::install_library_maps();
  if (auto t = kestrix::map_type(class_name)) return t;
  const auto& package = kestrix::map_package();
  const std::string folded_class = folded(class_name);
  for (const auto& entry : package)
    if (entry.type && folded(entry.name) == folded_class) return entry.type;
  for (const auto& entry : package) {
    if (!entry.type) continue;
    auto n = instance_name(entry.type);
    if (!n) continue;
    std::string low;
    icu::UnicodeString::fromUTF8(*n).toLower().toUTF8String(low);
    if (low == key) return entry.type;
  }
  std::set<std::string> known;
  for (const auto& entry : package) {
    if (!entry.type) continue;
    known.insert(theater_names::catalog_name(entry.name));
    if (auto n = instance_name(entry.type)) known.insert(theater_names::catalog_name(*n));
  }
  if (data)
    for (const auto& s : terrain_data::SUPPORTED_THEATERS())
      if (terrain_registry::terrain_class(s)) known.insert(s);
  std::string joined;
  for (const auto& k : known) joined += (joined.empty() ? "" : ", ") + k;
  throw BadValue("Unknown terrain " + pyfmt::quoted_given(name) +
                 ". Use list_theaters to see available terrains. Known in this install: " + joined + ".");
}

namespace {

kestrix::TableRef xy(const json& x, const json& y) {
  auto t = kestrix::Table::make();
  auto num = [](const json& v) -> kestrix::Value {
    if (v.is_number_integer()) return kestrix::Value(v.get<std::int64_t>());
    return kestrix::Value(v.get<double>());
  };
  t->set("x", num(x));
  t->set("y", num(y));
  return t;
}

kestrix::Table* side_of(kestrix::Mission& mission, const char* side) {
  kestrix::Value* c = mission.mission->find("coalition");
  if (!c || !c->table()) return nullptr;
  kestrix::Value* s = c->table()->find(side);
  return s ? s->table() : nullptr;
}

kestrix::Value real_or_int(double v) {
  if (v == std::floor(v) && std::abs(v) < 1e15) return kestrix::Value(static_cast<std::int64_t>(v));
  return kestrix::Value(v);
}

}  // namespace

void _editor_new_mission_frame(kestrix::Mission& mission) {
  if (!mission.terrain) return;
  const json* rec = ed_airfield_data::theatre_data(mission.terrain->name());
  if (!rec || !rec->contains("new_mission")) return;
  const json& nm = (*rec)["new_mission"];
  if (!nm.is_object() || nm.empty()) return;
  int year, month, day, hour, minute;
  const json* dt = nm.contains("date_time") ? &nm["date_time"] : nullptr;
  if (dt && dt->is_object() && !dt->empty()) {
    year = (*dt)["year"].get<int>();
    month = (*dt)["month"].get<int>();
    day = (*dt)["day"].get<int>();
    hour = (*dt)["hour"].get<int>();
    minute = (*dt)["minute"].get<int>();
  } else {
    const auto date = ed_airfield_data::EDITOR_DEFAULT_DATE();
    year = date[0];
    month = date[1];
    day = date[2];
    hour = 8;
    minute = 0;
  }
  auto date = kestrix::Table::make();
  date->set("Year", year);
  date->set("Day", day);
  date->set("Month", month);
  mission.mission->set("date", date);
  mission.mission->set("start_time", hour * 3600 + minute * 60);

  json fallback = {{"blue", {{"x", -291014}, {"y", 617414}}}, {"red", {{"x", 11557}, {"y", 371700}}}};
  const json& bulls = nm.contains("bullseye") && nm["bullseye"].is_object() && !nm["bullseye"].empty()
                          ? nm["bullseye"]
                          : fallback;
  for (const char* side : {"blue", "red", "neutrals"}) {
    kestrix::Table* s = side_of(mission, side);
    if (!s) continue;
    if (bulls.contains(side) && bulls[side].is_object() && !bulls[side].empty())
      s->set("bullseye", xy(bulls[side]["x"], bulls[side]["y"]));
    else
      s->set("bullseye", xy(0, 0));
  }
  if (nm.contains("camera_km") && nm["camera_km"].is_array() && nm["camera_km"].size() == 2) {
    auto map = kestrix::Table::make();
    map->set("centerY", real_or_int(nm["camera_km"][1].get<double>() * 1000));
    map->set("zoom", 1000000);
    map->set("centerX", real_or_int(nm["camera_km"][0].get<double>() * 1000));
    mission.mission->set("map", map);
  }
}

Session& SessionManager::new_mission(const std::string& terrain_name) {
  auto type = _resolve_terrain(terrain_name);
  auto mission = model_rules::new_mission();
  mission->terrain = kestrix::make_terrain(type);
  mission->theatre = mission->terrain->miz_theatre_name();
  mission->mission->set("theatre", mission->theatre);

  kestrix::Value* c = mission->mission->find("coalition");
  c->table()->set("neutrals", coalitions::new_coalition("neutrals"));

  ed_default_coalitions::Roster roster = ed_default_coalitions::roster();
  auto coalitions = kestrix::Table::make();
  const std::pair<const char*, const std::vector<std::int64_t>*> sides[] = {
      {"blue", &roster.blue}, {"red", &roster.red}, {"neutrals", &roster.neutrals}};
  for (const auto& [side, ids] : sides) {
    side_of(*mission, side)->set("country", kestrix::Table::make());
    auto list = kestrix::Table::make();
    for (std::int64_t id : *ids) list->push_back(id);
    coalitions->set(side, list);
  }
  mission->mission->set("coalitions", coalitions);

  _editor_new_mission_frame(*mission);
  // The editor's default weather, when the installed game's presets hold it.
  if (ed_weather_presets::load().count(ed_weather_presets::DEFAULT_WEATHER)) {
    try {
      weather_load::apply(*mission, ed_weather_presets::DEFAULT_WEATHER);
    } catch (const weather_load::PresetRefused&) {
      // A default preset the mission cannot take leaves the model's own weather.
    }
  }
  editor_temperature::reclamp(*mission);
  editor_start_time::set_modified_time(*mission, false);

  Session session;
  session.session_id = new_id();
  session.mission = std::move(mission);
  session.dirty = true;
  return add(std::move(session));
}

}  // namespace wendral
