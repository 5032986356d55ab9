// The process's one log: records written to standard error as single whole lines.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace wendral::log {

enum class Level { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// Writes one record: "YYYY-MM-DD HH:MM:SS,mmm LEVEL logger: message" and a line end, in one write.
// Records below Info are dropped.
void write(Level level, std::string_view logger, std::string_view message);

// The formatted line for a record, without writing it (the time stamp is local time now).
std::string format_line(Level level, std::string_view logger, std::string_view message);

// Sends records to a file descriptor other than standard error (tests); -1 restores standard error.
void redirect_for_tests(int fd);

template <typename... Args>
void info(std::string_view logger, fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Info, logger, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void warning(std::string_view logger, fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Warning, logger, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void error(std::string_view logger, fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Error, logger, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace wendral::log
