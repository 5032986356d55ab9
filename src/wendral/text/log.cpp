// The process's one log: records written to standard error as single whole lines.
#include "wendral/text/log.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>

namespace wendral::log {
namespace {

// Atomic because a redirect may come while other threads are writing records.
std::atomic<int> g_fd{STDERR_FILENO};

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warning: return "WARNING";
    case Level::Error: return "ERROR";
    case Level::Critical: return "CRITICAL";
  }
  // Reached only by a value cast to Level that matches no enumerator.
  return "INFO";
}

}  // namespace

std::string format_line(Level level, std::string_view logger, std::string_view message) {
  using namespace std::chrono;
  // The clock is read once, so the seconds and the milliseconds belong to the same instant; 5.007
  // s past the minute prints as "05,007".
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  return fmt::format("{},{:03d} {} {}: {}\n", stamp, static_cast<int>(ms), level_name(level), logger, message);
}

void write(Level level, std::string_view logger, std::string_view message) {
  if (static_cast<int>(level) < static_cast<int>(Level::Info)) return;
  std::string line = format_line(level, logger, message);
  // Loaded once, so a redirect midway cannot split a record between two descriptors.
  int fd = g_fd.load();
  const char* p = line.data();
  size_t left = line.size();
  // The system may accept part of the line; the loop goes on from the first unwritten byte.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// The descriptor is neither duplicated nor closed here; it stays the caller's.
void redirect_for_tests(int fd) { g_fd.store(fd < 0 ? STDERR_FILENO : fd); }

}  // namespace wendral::log
