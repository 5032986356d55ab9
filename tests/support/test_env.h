// Test helpers for a test's surroundings: scoped environment variables, temporary folders, the captured log.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "wendral/text/log.h"

namespace test_support {

namespace fs = std::filesystem;

// Sets (or unsets) environment variables for the life of the object, then restores them.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { restore(); }

  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = ::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  // Puts every variable set so far back as it was.
  void restore() {
    for (auto& [name, old] : saved_) {
      if (old) ::setenv(name.c_str(), old->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    saved_.clear();
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Sets or clears one environment variable (a null value clears it) for the life of the guard.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) {
    env_.set(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

 private:
  ScopedEnv env_;
};

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "wendral-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = made;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  // Makes a folder below the root (with its parents) and returns its full path.
  std::string dir(const std::string& rel) const {
    fs::create_directories(path_ / rel);
    return (path_ / rel).lexically_normal().string();
  }
  // Writes a file below the root (making its folder) and returns its full path.
  std::string file(const std::string& rel, const std::string& bytes) const {
    fs::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel, std::ios::binary) << bytes;
    return (path_ / rel).string();
  }
  // An install root below the root: a folder holding CoreMods/aircraft.
  std::string install(const std::string& rel) const {
    dir(rel + "/CoreMods/aircraft");
    return (path_ / rel).string();
  }

 private:
  fs::path path_;
};

// Sends the process log to a temporary file for the life of the object.
class LogCapture {
 public:
  LogCapture() : file_(std::tmpfile()) { wendral::log::redirect_for_tests(fileno(file_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() {
    wendral::log::redirect_for_tests(-1);
    std::fclose(file_);
  }
  // Everything written so far.
  std::string text() const {
    struct stat st {};
    fstat(fileno(file_), &st);
    std::string out(static_cast<size_t>(st.st_size), '\0');
    if (!out.empty()) {
      ssize_t n = pread(fileno(file_), out.data(), out.size(), 0);
      out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    return out;
  }
  // Every line written so far, whole (time stamp, level, logger, message).
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The messages of the lines written under "wendral" at INFO, without their time stamps.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    const std::string marker = " INFO wendral: ";
    for (const auto& line : lines()) {
      auto at = line.find(marker);
      if (at != std::string::npos) out.push_back(line.substr(at + marker.size()));
    }
    return out;
  }

 private:
  std::FILE* file_;
};

}  // namespace test_support
