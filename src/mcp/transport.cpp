// Newline-delimited JSON messages on standard input and output.
#include "mcp/transport.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace mcp {

namespace {

// How many of a dropped line's first and last bytes are kept: enough for the members a client writes around its
// message's params (the id, the method).
constexpr std::size_t kKeptEnd = 1024;

void keep_tail(std::string& tail, std::string_view more) {
  tail.append(more);
  if (tail.size() > kKeptEnd) tail.erase(0, tail.size() - kKeptEnd);
}

}  // namespace

StdioTransport::StdioTransport(int in_fd, int out_fd, std::size_t max_line)
    : in_fd_(in_fd), out_fd_(out_fd), max_line_(max_line) {}

std::optional<std::string> StdioTransport::read() {
  dropped_.reset();
  // The line being dropped, while its bytes come in.
  std::optional<Dropped> dropping;
  // How much of the buffer is known to hold no line end: each read looks only at the bytes after it.
  std::size_t scanned = 0;
  for (;;) {
    auto nl = buffer_.find('\n', scanned);
    scanned = nl == std::string::npos ? buffer_.size() : nl;
    if (dropping) {
      const std::size_t end = nl == std::string::npos ? buffer_.size() : nl;
      if (dropping->bytes < kKeptEnd) dropping->head.append(buffer_, 0, std::min(end, kKeptEnd - dropping->bytes));
      dropping->bytes += end;
      keep_tail(dropping->tail, std::string_view(buffer_).substr(0, end));
      buffer_.erase(0, nl == std::string::npos ? end : end + 1);
      scanned = 0;
      if (nl != std::string::npos || eof_) {
        dropped_ = std::move(dropping);
        return std::string();
      }
    } else if (nl != std::string::npos ? nl > max_line_ : buffer_.size() > max_line_) {
      // Past the bound: its first and last bytes are kept, the rest let go as it comes in.
      dropping = Dropped{};
      scanned = 0;
      continue;
    } else if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    } else if (eof_) {
      if (buffer_.empty()) return std::nullopt;
      std::string rest;
      rest.swap(buffer_);
      return rest;
    }
    char chunk[65536];
    ssize_t n = ::read(in_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      eof_ = true;
      continue;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

void StdioTransport::write(const std::string& message) {
  // The message and its newline in one call, without copying the message to append the newline.
  char newline = '\n';
  struct iovec parts[2] = {{const_cast<char*>(message.data()), message.size()}, {&newline, 1}};
  int count = 2;
  struct iovec* at = parts;
  while (count > 0) {
    ssize_t n = ::writev(out_fd_, at, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    auto done = static_cast<size_t>(n);
    while (count > 0 && done >= at->iov_len) {
      done -= at->iov_len;
      ++at;
      --count;
    }
    if (count > 0) {
      at->iov_base = static_cast<char*>(at->iov_base) + done;
      at->iov_len -= done;
    }
  }
}

}  // namespace mcp
