// What saves that ended without a chance to clean up left in a folder, and its removal by a later save.
#include "wendral/mission/open/ended_saves.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "wendral/text/file_digest.h"

namespace fs = std::filesystem;

namespace wendral::ended_saves {
namespace {

constexpr std::string_view HEAD = ".wendral.";
constexpr std::string_view TAIL = ".miz.tmp";
constexpr std::size_t DIGITS = 12;

// The digest a temporary file's name holds for a target of this name.
std::string digest_of(const std::string& name) {
  return file_digest::of_bytes(name.data(), name.size()).hex().substr(0, DIGITS);
}

// A temporary file's name read: the digest of its target's name (empty in a name of a build before the digest), and
// whether a suffix follows (the archive library's own file, named after the temporary file).
struct Read {
  std::string digest;
  bool suffixed = false;
};

std::optional<Read> read_name(std::string_view name) {
  if (!name.starts_with(HEAD)) return std::nullopt;
  name.remove_prefix(HEAD.size());
  if (name.size() < RANDOM_CHARACTERS) return std::nullopt;
  for (std::size_t i = 0; i < RANDOM_CHARACTERS; ++i)
    if (RANDOM_ALPHABET.find(name[i]) == std::string_view::npos) return std::nullopt;
  name.remove_prefix(RANDOM_CHARACTERS);
  Read read;
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  if (name.size() > DIGITS && name[0] == '.' && std::all_of(name.begin() + 1, name.begin() + 1 + DIGITS, hex) &&
      name.substr(1 + DIGITS).starts_with(TAIL)) {
    read.digest = std::string(name.substr(1, DIGITS));
    name.remove_prefix(1 + DIGITS);
  }
  if (!name.starts_with(TAIL)) return std::nullopt;
  name.remove_prefix(TAIL.size());
  if (!name.empty() && name[0] != '.') return std::nullopt;
  read.suffixed = !name.empty();
  return read;
}

// An exclusive lock taken without waiting, on the file at a path (while the path still names the file locked) or on
// a folder; nothing held when another program holds it or the file cannot be opened.
class Taken {
 public:
  Taken(const std::string& path, bool folder) {
    fd_ = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK | O_NOCTTY) | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat held {}, now {};
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd_, &held) != 0 || ::stat(path.c_str(), &now) != 0 ||
        held.st_dev != now.st_dev || held.st_ino != now.st_ino) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Taken() {
    if (fd_ >= 0) ::close(fd_);
  }
  Taken(const Taken&) = delete;
  Taken& operator=(const Taken&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool miz_name(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == ".miz";
}

}  // namespace

std::string temporary_name(const std::string& target, std::string_view random) {
  return std::string(HEAD) + std::string(random) + "." + digest_of(fs::path(target).filename().string()) +
         std::string(TAIL);
}

std::vector<std::string> clear(const std::string& folder, const std::string& target, bool target_locked,
                               bool folder_locked) {
  const std::string own = digest_of(fs::path(target).filename().string());
  struct Found {
    fs::path path;
    Read read;
    std::time_t modified;
  };
  std::vector<std::string> removed;
  std::vector<Found> others;
  std::map<std::string, std::vector<std::string>> names_by_digest;
  const auto remove = [&removed](const fs::path& path) {
    if (::unlink(path.c_str()) == 0) removed.push_back(path.string());
  };
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::optional<Read> read = read_name(name);
    if (!read) {
      if (miz_name(name)) names_by_digest[digest_of(name)].push_back(it->path().string());
      continue;
    }
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (read->digest == own) {
      if (target_locked) remove(it->path());
    } else if (!read->digest.empty() || read->suffixed) {
      others.push_back({it->path(), *read, st.st_mtim.tv_sec});
    }
  }
  if (others.empty()) return removed;
  // A save of a new file holds the folder's lock from before its temporary file is made until it is gone.
  std::optional<Taken> folder_lock;
  if (!folder_locked && !folder_lock.emplace(folder, true).held()) return removed;
  const std::time_t stale_before = std::time(nullptr) - std::chrono::seconds(STALE_AFTER).count();
  for (const Found& f : others) {
    const auto named = f.read.digest.empty() ? names_by_digest.end() : names_by_digest.find(f.read.digest);
    if (named == names_by_digest.end()) {
      if (f.modified < stale_before) remove(f.path);
      continue;
    }
    // Every target of that digest (one, but for two names of one digest) is locked now: no save of it is running.
    std::vector<std::unique_ptr<Taken>> locks;
    bool free = true;
    for (const std::string& path : named->second) {
      locks.push_back(std::make_unique<Taken>(path, false));
      free = free && locks.back()->held();
    }
    if (free) remove(f.path);
  }
  return removed;
}

}  // namespace wendral::ended_saves
