// Read-only mapping of a terrain file: mmap on POSIX; on Windows the file is read into memory.
#include "wendral/terrain/mapped_file.h"

#include <cerrno>
#include <cstring>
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

namespace {
[[noreturn]] void fail(const std::filesystem::path& path, int err) {
  throw TerrainFileError("Cannot read " + path.string() + ": " + std::strerror(err));
}
}  // namespace

std::string_view MappedFile::bytes(std::size_t offset, std::size_t n) const {
  if (offset >= size_) return {};
  return {reinterpret_cast<const char*>(data_) + offset, std::min(n, size_ - offset)};
}

#ifdef _WIN32

std::shared_ptr<const MappedFile> MappedFile::open(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, ENOENT);
  auto* buffer = new std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::shared_ptr<MappedFile> file(new MappedFile());
  file->handle_ = buffer;
  file->data_ = buffer->data();
  file->size_ = buffer->size();
  return file;
}

MappedFile::~MappedFile() { delete static_cast<std::vector<unsigned char>*>(handle_); }

#else

std::shared_ptr<const MappedFile> MappedFile::open(const std::filesystem::path& path) {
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

#endif

}  // namespace wendral::terrain_data
