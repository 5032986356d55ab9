// Test helpers: scoped environment variables and temporary folder trees for install discovery.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "../support/test_env.h"
#include "wendral/install/platform.h"

namespace dcs_test {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;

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
  std::string install(const std::string& rel) { return tmp.install(rel); }

  ScopedEnv env;
  TempDir tmp;
  std::map<std::string, std::string> registry;  // hive -> the value its key answers
};

}  // namespace dcs_test
