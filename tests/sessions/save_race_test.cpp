// A save raced by another writer: an outside program replacing or rewriting the file at each step of the
// save, and a second server process saving the same file. No save replaces bytes it did not read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <sstream>

#include "../support/test_env.h"
#include "kestrix/mission.h"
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

// What a folder holds besides the target and the files named.
std::vector<std::string> leftovers(const fs::path& folder, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  }
  return out;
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
  // Text that packs poorly, so that the saved file runs to more than a mebibyte.
  std::string blob;
  std::uint64_t x = 88172645463325252ULL;
  for (int i = 0; i < 2 << 20; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    blob += static_cast<char>('a' + x % 26);
  }
  pool_.get(id).mission->mission->set("blob", kestrix::Value(blob));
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
// ends it as the signal does, with the target as it was and nothing left beside it, at each step the temporary file
// holds the save's own bytes; what no save is making is never removed.
TEST_F(SaveRace, ASaveEndedBySIGTERMOrSIGINTLeavesNoTemporaryFile) {
  const fs::path target = tmp_ / "out" / "ended.miz";
  const std::string id = pool_.new_mission("Caucasus").session_id;
  pool_.save(id, target.string());
  const std::string saved = bytes_of(target);
  std::ofstream(tmp_ / "out" / "notes.txt") << "another program's file";
  for (const int sig : {SIGTERM, SIGINT})
    for (const char* at : {"written", "checked"}) {
      SCOPED_TRACE(std::string(at) + (sig == SIGTERM ? ", SIGTERM" : ", SIGINT"));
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
      EXPECT_EQ(leftovers(tmp_ / "out", {"ended.miz", "notes.txt"}), std::vector<std::string>{});
      EXPECT_EQ(bytes_of(target), saved);
    }
  // A signal the process ignores stays ignored, and the save goes on.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previous), 0);
  wendral::set_save_step_hook([](std::string_view step) {
    if (step == "written") ::raise(SIGTERM);
  });
  pool_.get(id).dirty = true;
  EXPECT_NO_THROW(pool_.save(id));
  ::sigaction(SIGTERM, &previous, nullptr);
  EXPECT_EQ(leftovers(tmp_ / "out", {"ended.miz", "notes.txt"}), std::vector<std::string>{});
}

}  // namespace
