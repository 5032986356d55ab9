// Reading outside files within their type and size limits.
#include "wendral/text/bounded_file.h"
#include "wendral/text/pyfmt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace wendral::bounded_file {

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string quoted(const std::string& path) { return pyfmt::repr(path); }

std::string too_large(const std::string& path, std::uint64_t size, std::uint64_t limit, std::string_view kind) {
  return "The file " + quoted(path) + " holds " + std::to_string(size) + " bytes or more, past the limit of " +
         std::to_string(limit) + " bytes for " + std::string(kind) + ", so it is not read.";
}

std::string not_regular(const std::string& path, unsigned mode) {
  return "The file " + quoted(path) + " is " + type_word(mode) + ", not a regular file, so it is not read.";
}

}  // namespace

std::string type_word(unsigned mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a link";
  if (S_ISREG(mode)) return "a regular file";
  return "a special file";
}

std::string refusal(const std::string& path, std::uint64_t limit, std::string_view kind) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) return not_regular(path, st.st_mode);
  if (static_cast<std::uint64_t>(st.st_size) > limit)
    return too_large(path, static_cast<std::uint64_t>(st.st_size), limit, kind);
  return {};
}

std::string read(const std::string& path, std::uint64_t limit, std::string_view kind) {
  // Opened without waiting, so that a FIFO is seen for what it is instead of blocking the open.
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (f.fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) throw std::system_error(errno, std::generic_category(), "cannot read " + path);
  if (!S_ISREG(st.st_mode)) throw Refused(not_regular(path, st.st_mode));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > limit) throw Refused(too_large(path, size, limit, kind));
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      // A file growing while it is read is read on, to the limit. The end is looked for with a read into a
      // buffer of its own, so that a file of its stated size is never padded out and cut back.
      if (bytes.size() > limit) throw Refused(too_large(path, bytes.size(), limit, kind));
      char more[16384];
      const ssize_t n = ::read(f.fd, more, sizeof more);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "cannot read " + path);
      }
      if (n == 0) break;
      bytes.append(more, static_cast<std::size_t>(n));
      got += static_cast<std::size_t>(n);
      continue;
    }
    const ssize_t n = ::read(f.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "cannot read " + path);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) throw Refused(too_large(path, got, limit, kind));
  bytes.resize(got);
  return bytes;
}

}  // namespace wendral::bounded_file
