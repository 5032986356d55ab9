// Test helpers: scoped environment variables and temporary folder trees for install discovery.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "wendral/platform.h"

namespace dcs_test {

namespace fs = std::filesystem;

// Sets (or unsets) environment variables for the life of the object, then restores them.
class ScopedEnv {
 public:
  ~ScopedEnv() {
    for (auto& [name, old] : saved_) {
      if (old) ::setenv(name.c_str(), old->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = ::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh temporary folder, removed with its content at the end.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "wendral-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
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

 private:
  fs::path path_;
};

// A machine with nothing on it: no install variable, no stored path, no registry, an empty home.
class DcsMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("DCS_INSTALL_PATH", std::nullopt);
    env.set("DCS_SAVED_GAMES", std::nullopt);
    env.set("LOCALAPPDATA", tmp.dir("localappdata"));
    env.set("USERPROFILE", tmp.dir("home"));
    env.set("HOMEPATH", std::nullopt);
    env.set("HOMEDRIVE", std::nullopt);
    wendral::platform::set_registry_for_tests(
        [this](std::string_view hive, std::string_view key, std::string_view value) -> std::optional<std::string> {
          auto it = registry.find(std::string(hive));
          if (it == registry.end()) return std::nullopt;
          return it->second;
        });
  }
  void TearDown() override { wendral::platform::set_registry_for_tests({}); }

  // An install root: a folder holding CoreMods/aircraft.
  std::string install(const std::string& rel) { return tmp.dir(rel + "/CoreMods/aircraft"), (tmp.path() / rel).string(); }

  ScopedEnv env;
  TempDir tmp;
  std::map<std::string, std::string> registry;  // hive -> the value its key answers
};

}  // namespace dcs_test
