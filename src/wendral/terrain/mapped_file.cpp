// Read-only mapping of a terrain file: mmap on POSIX, with a fault handler that turns a file cut short under the
// server into a refusal; on Windows the file is read into memory.
#include "wendral/terrain/mapped_file.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "wendral/terrain/terrain_data.h"
#include "wendral/text/bounded_file.h"

#ifdef _WIN32
#include <fstream>
#include <vector>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace wendral::terrain_data {

namespace detail {
thread_local constinit ReadGuard read_guard{0, 0};
}  // namespace detail

namespace {
[[noreturn]] void fail(const std::filesystem::path& path, int err) {
  throw TerrainFileError("Cannot read " + path.string() + ": " + std::strerror(err));
}
}  // namespace

std::string MappedFile::bytes(std::size_t offset, std::size_t n) const {
  if (offset >= size_) return {};
  return guarded([&] { return std::string(reinterpret_cast<const char*>(data_) + offset, std::min(n, size_ - offset)); });
}

void MappedFile::refuse_cut_short() const {
  detail::read_guard.faulted = 0;
  cut_short_.store(true, std::memory_order_relaxed);
  throw TerrainFileError("The terrain file " + path_.string() + " was cut short while the server had it open (" +
                         std::to_string(size_) + " bytes when it was opened): another program is writing it, or "
                         "it was damaged. It is read again at the next request.");
}

#ifdef _WIN32

std::shared_ptr<const MappedFile> MappedFile::open(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, ENOENT);
  auto* buffer = new std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::shared_ptr<MappedFile> file(new MappedFile());
  file->path_ = path;
  file->handle_ = buffer;
  file->data_ = buffer->data();
  file->size_ = buffer->size();
  return file;
}

MappedFile::~MappedFile() { delete static_cast<std::vector<unsigned char>*>(handle_); }

bool MappedFile::current() const { return true; }  // the copy in memory cannot change under the reader

#else

namespace {

struct sigaction previous_bus_action {};
std::uintptr_t page_mask = 0;

// A fault on a page the mapped file no longer holds, during a guarded read: a page of zeros goes in its place so
// that the read ends, and the reader, seeing `faulted`, refuses the file. Any other fault is the handler's that
// was there before (or the default, which ends the process as the fault would have).
void on_bus_fault(int sig, siginfo_t* info, void* context) {
  if (detail::read_guard.reading && info->si_code == BUS_ADRERR) {
    void* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(info->si_addr) & page_mask);
    if (::mmap(page, ~page_mask + 1, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      detail::read_guard.faulted = 1;
      return;
    }
  }
  if (previous_bus_action.sa_flags & SA_SIGINFO) {
    previous_bus_action.sa_sigaction(sig, info, context);
  } else if (previous_bus_action.sa_handler != SIG_DFL && previous_bus_action.sa_handler != SIG_IGN) {
    previous_bus_action.sa_handler(sig);
  } else {
    // The fault happens again on return, now with the default action.
    ::signal(sig, SIG_DFL);
  }
}

void install_bus_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    page_mask = ~(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1);
    struct sigaction action {};
    action.sa_sigaction = on_bus_fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous_bus_action);
  });
}

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::open(const std::filesystem::path& path) {
  install_bus_handler();
  // Opened without waiting, so that a FIFO is refused instead of blocking the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) fail(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    fail(path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw TerrainFileError("Cannot read " + path.string() + ": it is " + bounded_file::type_word(st.st_mode) +
                           ", not a regular file.");
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxTerrainFileBytes) {
    ::close(fd);
    throw TerrainFileError("Cannot read " + path.string() + ": it holds " + std::to_string(st.st_size) +
                           " bytes, past the limit of " + std::to_string(kMaxTerrainFileBytes) +
                           " bytes for terrain store files.");
  }
  std::shared_ptr<MappedFile> file(new MappedFile());
  file->path_ = path;
  file->device_ = static_cast<std::uint64_t>(st.st_dev);
  file->inode_ = static_cast<std::uint64_t>(st.st_ino);
  file->modified_ns_ = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  file->size_ = static_cast<std::size_t>(st.st_size);
  if (file->size_ > 0) {
    void* p = ::mmap(nullptr, file->size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      const int err = errno;
      ::close(fd);
      fail(path, err);
    }
    file->handle_ = p;
    file->data_ = static_cast<const unsigned char*>(p);
  }
  ::close(fd);
  return file;
}

MappedFile::~MappedFile() {
  if (handle_) ::munmap(handle_, size_);
}

bool MappedFile::current() const {
  struct stat st {};
  return !cut_short_.load(std::memory_order_relaxed) && ::stat(path_.c_str(), &st) == 0 &&
         static_cast<std::uint64_t>(st.st_dev) == device_ && static_cast<std::uint64_t>(st.st_ino) == inode_ &&
         static_cast<std::uint64_t>(st.st_size) == size_ &&
         static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == modified_ns_;
}

#endif

}  // namespace wendral::terrain_data
