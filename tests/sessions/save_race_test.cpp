// A save raced by another writer: an outside program replacing or rewriting the file at each step of the
// save, and a second server process saving the same file. No save replaces bytes it did not read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <sstream>

#include "../support/test_env.h"
#include "kestrix/mission.h"
#include "kestrix/zip_archive.h"
#include "wendral/mission/open/ended_saves.h"
#include "wendral/mission/open/sessions.h"

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;

namespace {

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Another program's save: a new file written beside the target and renamed over it.
void replace_from_outside(const fs::path& target, const std::string& bytes) {
  const fs::path tmp = target.string() + ".other";
  std::ofstream(tmp, std::ios::binary) << bytes;
  fs::rename(tmp, target);
}

// A program rewriting the file in place, keeping its size and its modification time: only the bytes differ.
void rewrite_in_place(const fs::path& target) {
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  std::string bytes = bytes_of(target);
  bytes[bytes.size() / 2] ^= 0x5a;
  std::ofstream(target, std::ios::binary | std::ios::in | std::ios::out) << bytes;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
}

// Whether a request for a lock on the file waits (Linux lists it in /proc/locks marked "->").
bool waits_for_lock(const struct stat& file) {
  std::ifstream locks("/proc/locks");
  char where[64];
  std::snprintf(where, sizeof where, " %02x:%02x:%llu ", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));
  for (std::string line; std::getline(locks, line);)
    if (line.find("-> FLOCK") != std::string::npos && line.find(where) != std::string::npos) return true;
  return false;
}

// Each member of an archive, its name and its bytes, in the archive's order: what a save writes whatever the clock
// says (the archive stamps each member with the time, to two seconds).
std::vector<std::pair<std::string, std::string>> members_of(const fs::path& p) {
  kestrix::ZipReader zip(p.string());
  std::vector<std::pair<std::string, std::string>> out;
  for (const kestrix::ZipReader::Entry& e : zip.entries()) out.emplace_back(e.name, zip.read(e.index));
  return out;
}

// What a folder holds besides the target and the files named.
std::vector<std::string> leftovers(const fs::path& folder, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  }
  return out;
}

// A mission holding `characters` of text that packs poorly, so that its saved file runs to more than a mebibyte and
// writing it takes a while.
void make_large(wendral::SessionManager& pool, const std::string& id, int characters) {
  std::string blob;
  std::uint64_t x = 88172645463325252ULL;
  for (int i = 0; i < characters; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    blob += static_cast<char>('a' + x % 26);
  }
  pool.get(id).mission->mission->set("blob", kestrix::Value(blob));
}

class SaveRace : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("DCS_SAVED_GAMES", (tmp_ / "profile").string());
    env_.set("DCS_INSTALL_PATH", std::nullopt);
    env_.set("WENDRAL_DATA_DIR", (tmp_ / "terrain").string());
    fs::create_directories(tmp_ / "profile" / "Config");
    fs::create_directories(tmp_ / "out");
  }
  void TearDown() override { wendral::set_save_step_hook({}); }
  ScopedEnv env_;
  TempDir tmp_;
  wendral::SessionManager pool_;
};

// The outside writer comes at one step of the save. Before the replacement it is seen and nothing is
// saved; in the last moment (after the final comparison) the save goes on and keeps what it replaced.
TEST_F(SaveRace, AnOutsideWriterAtEachStepKeepsItsFile) {
  struct Case {
    const char* step;
    bool in_place;
    bool target_exists;
    bool refused;
  };
  const Case cases[] = {
      {"locked", false, true, true},  {"written", false, true, true}, {"written", true, true, true},
      {"written", false, false, true}, {"checked", false, false, true}, {"checked", false, true, false},
      {"checked", true, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.in_place ? " in place" : " by rename") +
                 (c.target_exists ? "" : ", no file before"));
    const fs::path target = tmp_ / "out" / ("m" + std::to_string(n++) + ".miz");
    const std::string id = pool_.new_mission("Caucasus").session_id;
    if (c.target_exists) pool_.save(id, target.string());
    pool_.get(id).dirty = true;
    std::string outside;
    wendral::set_save_step_hook([&](std::string_view step) {
      if (step != c.step) return;
      if (!c.target_exists) {
        if (fs::exists(target)) return;
        outside = "the other program's file";
        std::ofstream(target, std::ios::binary) << outside;
      } else if (c.in_place) {
        rewrite_in_place(target);
        outside = bytes_of(target);
      } else {
        outside = "the other program's file";
        replace_from_outside(target, outside);
      }
    });
    if (c.refused) {
      try {
        pool_.save(id, target.string());
        ADD_FAILURE() << "no refusal";
      } catch (const wendral::SaveConflict& e) {
        EXPECT_NE(std::string(e.what()).find("Nothing was saved."), std::string::npos) << e.what();
      }
      EXPECT_EQ(bytes_of(target), outside);
      EXPECT_TRUE(pool_.get(id).dirty);
    } else {
      pool_.save(id, target.string());
      const wendral::Session& s = pool_.get(id);
      ASSERT_TRUE(s.kept_on_save.is_object());
      const fs::path kept = s.kept_on_save["path"].get<std::string>();
      EXPECT_EQ(kept, target.string() + ".bak");
      EXPECT_EQ(bytes_of(kept), outside);
      EXPECT_NE(bytes_of(target), outside);
      fs::remove(kept);
    }
    wendral::set_save_step_hook({});
  }
  // Nothing but the targets is left in the folder: no temporary file, no copy of a replaced file.
  for (const std::string& name : leftovers(tmp_ / "out", {})) EXPECT_EQ(name.rfind(".wendral.", 0), std::string::npos) << name;
}

// A program that honours the save's lock and writes in place: it opens the target, waits for the lock (which
// the save holds), and writes through that descriptor once it has it. The save lets go of the lock after the
// swap, and keeps the replaced file beside when the writer holds the lock or wrote: the writer's bytes are
// never written into a removed file.
TEST_F(SaveRace, AWriterWaitingForTheLockKeepsItsBytes) {
  struct Case {
    const char* what;
    bool writes_at_once;   // writes as soon as it has the lock (else only after the save has returned)
    bool lets_go_at_once;  // lets go of the lock before the save takes it again (else after the save returned)
    bool slow;             // the save is not held up for it: it is seen waiting, and takes the lock when it can
    const char* note;
  };
  const Case cases[] = {
      {"writes and holds the lock", true, false, false, "changed on disk in the last moment"},
      {"holds the lock, writes later", false, false, false, "was being written in place by another program"},
      {"writes and lets go", true, true, false, "changed on disk in the last moment"},
      {"waits, and is slow to take the lock", true, true, true, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = tmp_ / "out" / ("locked" + std::to_string(n++) + ".miz");
    const std::string id = pool_.new_mission("Caucasus").session_id;
    pool_.save(id, target.string());
    pool_.get(id).dirty = true;
    const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string bytes = "the writer's own bytes";
    auto write_in_place = [&] {
      ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    };
    std::promise<void> ready, finish;
    std::thread writer;
    struct stat file {};
    ASSERT_EQ(::fstat(fd, &file), 0);
    wendral::set_save_step_hook([&](std::string_view step) {
      if (step == "locked") {
        writer = std::thread([&] {
          ::flock(fd, LOCK_EX);  // waits for the save
          if (c.writes_at_once) write_in_place();
          if (c.lets_go_at_once) ::flock(fd, LOCK_UN);
          ready.set_value();
          finish.get_future().wait();
          if (!c.writes_at_once) write_in_place();
          ::flock(fd, LOCK_UN);
        });
        // The writer is waiting for the save's lock (bounded).
        for (int i = 0; i < 500 && !waits_for_lock(file); ++i) ::usleep(10000);
      } else if (step == "swapped" && !c.slow) {
        // The save has let go of the lock: the writer takes it (bounded, should the save still hold it).
        EXPECT_EQ(ready.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
      }
    });
    pool_.save(id, target.string());
    if (c.slow) ready.get_future().wait();
    finish.set_value();
    writer.join();
    ::close(fd);
    wendral::set_save_step_hook({});
    const wendral::Session& s = pool_.get(id);
    ASSERT_TRUE(s.kept_on_save.is_object());
    const fs::path kept = s.kept_on_save["path"].get<std::string>();
    EXPECT_EQ(kept, target.string() + ".bak");
    EXPECT_EQ(bytes_of(kept), bytes);
    EXPECT_NE(s.kept_on_save["note"].get<std::string>().find(c.note), std::string::npos) << s.kept_on_save.dump();
    EXPECT_NE(bytes_of(target), bytes);
    EXPECT_NO_THROW(pool_.save(id));  // the saved file is the session's
    fs::remove(kept);
  }
}

// A file of a few mebibytes rewritten in place, its size and time kept, at its first byte, on either side of
// the first places where the digest's 256 KiB pieces meet, inside, and at its last byte: each change is seen,
// wherever in the file it is.
TEST_F(SaveRace, AChangeAnywhereInALargeFileIsSeen) {
  const std::string id = pool_.new_mission("Caucasus").session_id;
  make_large(pool_, id, 2 << 20);
  constexpr std::size_t kPiece = std::size_t{1} << 18;
  const std::vector<std::size_t> offsets = {0, kPiece - 1, kPiece, 2 * kPiece - 1, 2 * kPiece, 3 * kPiece - 1, 3 * kPiece};
  int n = 0;
  auto check = [&](std::function<std::size_t(std::size_t)> where) {
    const fs::path target = tmp_ / "out" / ("large" + std::to_string(n++) + ".miz");
    pool_.save(id, target.string());
    ASSERT_GT(fs::file_size(target), std::uintmax_t{1} << 20);
    pool_.get(id).dirty = true;
    std::string outside;
    wendral::set_save_step_hook([&](std::string_view step) {
      if (step != "locked") return;
      struct stat st {};
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      std::string bytes = bytes_of(target);
      bytes[where(bytes.size())] ^= 0x5a;
      std::ofstream(target, std::ios::binary | std::ios::in | std::ios::out) << bytes;
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
      outside = bytes;
    });
    EXPECT_THROW(pool_.save(id), wendral::SaveConflict);
    EXPECT_TRUE(bytes_of(target) == outside);
    wendral::set_save_step_hook({});
  };
  for (const std::size_t at : offsets) {
    SCOPED_TRACE("byte " + std::to_string(at));
    check([at](std::size_t) { return at; });
  }
  SCOPED_TRACE("inside, and the last byte");
  check([](std::size_t size) { return size * 45 / 100; });
  check([](std::size_t size) { return size - 1; });
}

// Once a save has returned, the next save of the same target or of another new file in the folder finds no
// lock held: neither the folder's (a new file) nor the target's.
TEST_F(SaveRace, ASaveLeavesNoLockBehind) {
  const std::string id = pool_.new_mission("Caucasus").session_id;
  auto lockable = [](const fs::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  };
  const fs::path target = tmp_ / "out" / "locks.miz";
  for (const char* what : {"a new file", "the file replaced"}) {
    SCOPED_TRACE(what);
    pool_.save(id, target.string());
    EXPECT_TRUE(lockable(tmp_ / "out", O_RDONLY | O_DIRECTORY));
    EXPECT_TRUE(lockable(target, O_RDONLY));
  }
}

// A save with no other writer keeps nothing and reports nothing kept; the next save compares with it.
TEST_F(SaveRace, AnUncontestedSaveKeepsNothing) {
  const fs::path target = tmp_ / "out" / "quiet.miz";
  const std::string id = pool_.new_mission("Caucasus").session_id;
  pool_.save(id, target.string());
  pool_.save(id);
  EXPECT_TRUE(pool_.get(id).kept_on_save.is_null());
  EXPECT_EQ(leftovers(tmp_ / "out", {"quiet.miz"}), std::vector<std::string>{});
}

// Two server processes save one file. The second waits for the first's lock, then sees the first's file
// and refuses, so one edit is never silently lost.
TEST_F(SaveRace, ASecondProcessWaitsForTheLockAndThenRefuses) {
  const fs::path target = tmp_ / "out" / "shared.miz";
  const std::string id = pool_.new_mission("Caucasus").session_id;
  pool_.save(id, target.string());
  pool_.get(id).dirty = true;
  int go[2], busy[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(busy), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second process: the same session as read before the first process's save.
    ::close(go[1]);
    ::close(busy[0]);
    char c = 0;
    if (::read(go[0], &c, 1) != 1) ::_exit(2);
    bool told = false;
    wendral::set_save_step_hook([&](std::string_view step) {
      if (step == "lock_busy" && !told) {
        told = true;
        if (::write(busy[1], "b", 1) != 1) ::_exit(3);
      }
    });
    try {
      pool_.save(id);
    } catch (const wendral::SaveConflict& e) {
      ::_exit(told && std::string(e.what()).find("has changed on disk since this session") != std::string::npos ? 0
                                                                                                           : 4);
    } catch (...) {
      ::_exit(5);
    }
    ::_exit(6);  // told "saved"
  }
  ::close(go[0]);
  ::close(busy[1]);
  bool waited = false;
  wendral::set_save_step_hook([&](std::string_view step) {
    if (step != "locked" || waited) return;
    waited = true;
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    char c = 0;
    // The child has found the lock held (or ended, when the read gives nothing).
    EXPECT_EQ(::read(busy[0], &c, 1), 1);
  });
  pool_.save(id);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no start, 3: no report, 4: another refusal, 5: another fault, 6: saved";
  ::close(go[1]);
  ::close(busy[0]);
  // The first process's save stands and the second never told anyone it saved: a reopen reads it.
  EXPECT_NO_THROW(pool_.save(id));
}

// SIGTERM or SIGINT ending the process while a save over an existing file has its temporary file beside the target
// ends it as the signal does, with the target whole and nothing left beside it, at each step the temporary file
// holds the save's own bytes or, after the swap, the file replaced; what no save is making is never removed.
TEST_F(SaveRace, ASaveEndedBySIGTERMOrSIGINTLeavesNoTemporaryFile) {
  const std::string id = pool_.new_mission("Caucasus").session_id;
  std::ofstream(tmp_ / "out" / "notes.txt") << "another program's file";
  std::vector<std::string> known = {"notes.txt"};
  for (const int sig : {SIGTERM, SIGINT})
    for (const char* at : {"written", "checked", "swapped"}) {
      SCOPED_TRACE(std::string(at) + (sig == SIGTERM ? ", SIGTERM" : ", SIGINT"));
      // A target of its own: after the swap it holds the ended save's file, which this process never read.
      known.push_back("ended-" + std::to_string(known.size()) + ".miz");
      const fs::path target = tmp_ / "out" / known.back();
      pool_.save(id, target.string());
      const std::string saved = bytes_of(target);
      const auto saved_members = members_of(target);
      pool_.get(id).dirty = true;
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        wendral::set_save_step_hook([&](std::string_view step) {
          if (step == at) ::raise(sig);
        });
        try {
          pool_.save(id);
        } catch (...) {
          ::_exit(3);
        }
        ::_exit(2);  // the signal did not end the save
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << " (2: saved, 3: refused)";
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_EQ(leftovers(tmp_ / "out", known), std::vector<std::string>{});
      // Before the swap the old file, byte for byte; after it the new one, the same mission saved again: the same
      // members, whichever two-second tick of the clock each save stamped.
      if (std::string_view(at) != "swapped") EXPECT_TRUE(bytes_of(target) == saved);
      EXPECT_EQ(members_of(target), saved_members);
    }
  known.push_back("ignored.miz");
  const fs::path target = tmp_ / "out" / known.back();
  pool_.save(id, target.string());
  // A signal the process ignores stays ignored, and the save goes on.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previous), 0);
  wendral::set_save_step_hook([](std::string_view step) {
    if (step == "written") ::raise(SIGTERM);
  });
  pool_.get(id).dirty = true;
  EXPECT_NO_THROW(pool_.save(id, target.string()));
  ::sigaction(SIGTERM, &previous, nullptr);
  EXPECT_EQ(leftovers(tmp_ / "out", known), std::vector<std::string>{});
}

// The first file written in `folder` after the call, as the system tells of it; empty when none is within ten seconds.
struct FirstWrite {
  explicit FirstWrite(const fs::path& folder) : fd(::inotify_init1(IN_CLOEXEC)) {
    if (fd >= 0) ::inotify_add_watch(fd, folder.c_str(), IN_MODIFY);
  }
  ~FirstWrite() {
    if (fd >= 0) ::close(fd);
  }
  std::string wait() const {
    struct pollfd p {fd, POLLIN, 0};
    if (fd < 0 || ::poll(&p, 1, 10000) != 1) return {};
    alignas(struct inotify_event) char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < static_cast<ssize_t>(sizeof(struct inotify_event))) return {};
    const auto* e = reinterpret_cast<const struct inotify_event*>(buffer);
    return e->len ? std::string(e->name) : std::string("?");
  }
  int fd;
};

// SIGTERM or SIGINT sent while the archive is being written (its first write seen in the folder) ends the save with
// the target as it was and no file of any name left beside it. A save that finished before the signal came is tried
// again, a few times at most.
TEST_F(SaveRace, ASignalWhileTheArchiveIsWrittenLeavesNoFileOfAnyName) {
  const fs::path target = tmp_ / "out" / "writing.miz";
  const std::string id = pool_.new_mission("Caucasus").session_id;
  make_large(pool_, id, 4 << 20);
  pool_.save(id, target.string());
  const std::string saved = bytes_of(target);
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    bool ended = false;
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
      pool_.get(id).dirty = true;
      const FirstWrite watch(tmp_ / "out");
      ASSERT_GE(watch.fd, 0) << std::strerror(errno);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        try {
          pool_.save(id);
        } catch (...) {
          ::_exit(3);
        }
        ::_exit(2);
      }
      const std::string written = watch.wait();
      ::kill(child, written.empty() ? SIGKILL : sig);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_FALSE(written.empty()) << "no write seen within ten seconds";
      if (WIFEXITED(status) && WEXITSTATUS(status) == 2) continue;  // saved before the signal came
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << " (3: refused)";
      EXPECT_EQ(WTERMSIG(status), sig);
      ended = true;
      EXPECT_EQ(leftovers(tmp_ / "out", {"writing.miz"}), std::vector<std::string>{}) << "first written: " << written;
      EXPECT_TRUE(bytes_of(target) == saved);
    }
    EXPECT_TRUE(ended) << "every save finished before its signal";
  }
}

// Under a limit on the size of the files the process writes (ulimit -f), a save past it is refused with the system's
// reason, the process lives on, the target stays as it was and nothing is left beside it.
TEST_F(SaveRace, ASavePastTheFileSizeLimitIsRefusedAndKeepsTheFile) {
  const fs::path target = tmp_ / "out" / "limited.miz";
  const std::string id = pool_.new_mission("Caucasus").session_id;
  make_large(pool_, id, 4 << 20);
  pool_.save(id, target.string());
  const std::string saved = bytes_of(target);
  pool_.get(id).dirty = true;
  const std::string expected_reason = std::strerror(EFBIG);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const struct rlimit limit {rlim_t{64} << 10, rlim_t{64} << 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
    try {
      pool_.save(id);
    } catch (const wendral::OsFailure& e) {
      const std::string text = e.what();
      ::_exit(e.reason == expected_reason && text.find("Traceback") == std::string::npos ? 0 : 5);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: saved, 3: another refusal, 4: no limit set, 5: another reason";
  EXPECT_EQ(leftovers(tmp_ / "out", {"limited.miz"}), std::vector<std::string>{});
  EXPECT_TRUE(bytes_of(target) == saved);
}

// A save ended where no handler runs (SIGKILL) leaves its temporary file; the next save in the folder clears it, of
// that target or of another (no save holds the ended one's target), names it, and keeps every other file.
TEST_F(SaveRace, ASaveClearsWhatAnEndedSaveOfItsTargetLeft) {
  const std::string id = pool_.new_mission("Caucasus").session_id;
  const fs::path folder = tmp_ / "out";
  std::ofstream(folder / "notes.txt") << "another program's file";
  const auto killed_at_written = [&](const fs::path& target) {
    pool_.save(id, target.string());
    pool_.get(id).dirty = true;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      wendral::set_save_step_hook([](std::string_view step) {
        if (step == "written") ::raise(SIGKILL);
      });
      try {
        pool_.save(id);
      } catch (...) {
      }
      ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  };
  killed_at_written(folder / "other.miz");
  const std::vector<std::string> others = leftovers(folder, {"other.miz", "notes.txt"});
  ASSERT_EQ(others.size(), 1u) << "the ended save of other.miz leaves its temporary file";
  pool_.save(id, (folder / "own.miz").string());
  EXPECT_EQ(leftovers(folder, {"other.miz", "own.miz", "notes.txt"}), std::vector<std::string>{});
  EXPECT_EQ(pool_.get(id).cleared_on_save, nlohmann::ordered_json::array({(folder / others[0]).string()}));
  killed_at_written(folder / "own.miz");
  const std::vector<std::string> own = leftovers(folder, {"other.miz", "own.miz", "notes.txt"});
  ASSERT_EQ(own.size(), 1u) << "the ended save of own.miz leaves its temporary file";
  pool_.get(id).dirty = true;
  pool_.save(id);
  EXPECT_EQ(leftovers(folder, {"other.miz", "own.miz", "notes.txt"}), std::vector<std::string>{});
  EXPECT_EQ(pool_.get(id).cleared_on_save, nlohmann::ordered_json::array({(folder / own[0]).string()}));
}

// What ended saves of other targets left in the folder goes as well, where the locks tell it from what a running save
// makes: a temporary file of a target whose lock the save takes now, one of a target no name has once an hour old, and
// the archive library's file of an earlier build's temporary file once as old. Each is kept while a save of a new file
// into the folder holds the folder's lock; a running save's (its target locked), a fresh one of no target, an earlier
// build's bare temporary name and what only looks like one of ours always stay. The save names what it removed.
TEST_F(SaveRace, ASaveClearsWhatEndedSavesOfAnyTargetLeftAndNothingARunningSaveMakes) {
  const std::string id = pool_.new_mission("Caucasus").session_id;
  const fs::path folder = tmp_ / "out";
  pool_.save(id, (folder / "own.miz").string());
  for (const char* name : {"other.miz", "Busy.MIZ", "notes.txt"}) std::ofstream(folder / name) << "another program's file";
  const auto temporary = [](const char* target, const char* random) {
    return wendral::ended_saves::temporary_name(target, random);
  };
  struct Row {
    std::string name;
    bool old;
    bool removed;             // by a save while the folder's lock is free
    bool removed_folder_busy; // by a save while another holds the folder's lock
  };
  const Row rows[] = {
      {temporary("own.miz", "aaaaaaaa"), false, true, true},
      {temporary("own.miz", "aaaaaaab") + ".Xy12Zw", false, true, true},
      {temporary("other.miz", "bbbbbbbb"), false, true, false},
      {temporary("Busy.MIZ", "cccccccc"), true, false, false},
      {temporary("gone.miz", "dddddddd"), true, true, false},
      {temporary("gone.miz", "eeeeeeee"), false, false, false},
      {".wendral.ffffffff.miz.tmp.Xy12Zw", true, true, false},
      {".wendral.gggggggg.miz.tmp.Xy12Zw", false, false, false},
      {".wendral.hhhhhhhh.miz.tmp", true, false, false},
      {".wendral.HHHHHHHH.miz.tmp.Xy12Zw", true, false, false},
      {".wendral.iiiiiii.miz.tmp.Xy12Zw", true, false, false},
      {temporary("gone.miz", "jjjjjjjj").substr(1), true, false, false},
  };
  // A running save of Busy.MIZ holds its lock.
  const int busy = ::open((folder / "Busy.MIZ").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  for (const bool folder_busy : {false, true}) {
    SCOPED_TRACE(folder_busy ? "a save of a new file holds the folder's lock" : "the folder's lock is free");
    std::vector<std::string> removed;
    for (const Row& r : rows) {
      std::ofstream(folder / r.name) << "an ended save's bytes";
      if (r.old) {
        const struct timespec two_hours_ago[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / r.name).c_str(), two_hours_ago, 0), 0);
      }
      if (folder_busy ? r.removed_folder_busy : r.removed) removed.push_back((folder / r.name).string());
    }
    const int folder_lock = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_lock, 0);
    if (folder_busy) ASSERT_EQ(::flock(folder_lock, LOCK_EX), 0);
    pool_.get(id).dirty = true;
    pool_.save(id);
    ::close(folder_lock);
    for (const Row& r : rows)
      EXPECT_EQ(fs::exists(folder / r.name), !(folder_busy ? r.removed_folder_busy : r.removed)) << r.name;
    std::vector<std::string> named = pool_.get(id).cleared_on_save.get<std::vector<std::string>>();
    std::sort(named.begin(), named.end());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(named, removed);
  }
  ::close(busy);
  // A save that removes nothing names nothing.
  for (const Row& r : rows) fs::remove(folder / r.name);
  pool_.save(id);
  EXPECT_EQ(pool_.get(id).cleared_on_save, nlohmann::ordered_json::array());
}

// A target that is a link to no file (its file missing, or a loop of links) is refused by what it is, and is left.
TEST_F(SaveRace, ASaveOverALinkToNoFileSaysWhatTheTargetIs) {
  const std::string id = pool_.new_mission("Caucasus").session_id;
  const fs::path folder = tmp_ / "out";
  struct Case {
    const char* name;
    const char* points_to;
  } const CASES[] = {{"dangling.miz", "gone.miz"}, {"loop.miz", "loop.miz"}};
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    const fs::path link = folder / c.name;
    fs::create_symlink(c.points_to, link);
    std::string text;
    try {
      pool_.save(id, link.string());
    } catch (const wendral::SaveConflict& e) {
      text = e.what();
    }
    EXPECT_NE(text.find(link.string() + " is a link to '" + c.points_to + "', which names no file"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("another program"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" Nothing was saved.")) << text;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), c.points_to);
    fs::remove(link);
    EXPECT_EQ(leftovers(folder, {}), std::vector<std::string>{});
  }
}

}  // namespace
