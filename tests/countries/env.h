// Test helpers: a machine without an installation or profile, scoped environment and temporary trees.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace countries_test {

namespace fs = std::filesystem;

inline std::string fixture(const std::string& rel) { return (fs::path(WENDRAL_TEST_FIXTURES) / rel).string(); }

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "wendral-cty-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string dir(const std::string& rel) const {
    fs::create_directories(path_ / rel);
    return (path_ / rel).string();
  }
  std::string file(const std::string& rel, const std::string& bytes) const {
    fs::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel, std::ios::binary) << bytes;
    return (path_ / rel).string();
  }
  std::string str() const { return path_.string(); }
  // An install root: a folder holding CoreMods/aircraft.
  std::string install(const std::string& rel) const {
    dir(rel + "/CoreMods/aircraft");
    return (path_ / rel).string();
  }

 private:
  fs::path path_;
};

// No install variable, no stored install path, no profile, no user defaults file.
class BareMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    set("DCS_INSTALL_PATH", std::nullopt);
    set("DCS_SAVED_GAMES", std::nullopt);
    set("DCS_USER_DEFAULT_COALITIONS_FILE", std::nullopt);
    set("LOCALAPPDATA", tmp.dir("localappdata"));
    set("USERPROFILE", tmp.dir("home"));
    set("HOME", tmp.dir("home"));
  }
  void TearDown() override {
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

  TempDir tmp;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace countries_test
