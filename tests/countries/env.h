// Test helpers: a machine without an installation or profile, scoped environment and temporary trees.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "../support/test_env.h"
#include "wendral/text/errors.h"

namespace countries_test {

namespace fs = std::filesystem;

using test_support::TempDir;

// The sentence of the refusal the call raises, or "<no refusal>".
inline std::string refusal(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const wendral::Refusal& r) {
    return r.what();
  }
  return "<no refusal>";
}

inline std::string fixture(const std::string& rel) { return (fs::path(WENDRAL_TEST_FIXTURES) / rel).string(); }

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
  void TearDown() override { env_.restore(); }
  void set(const std::string& name, const std::optional<std::string>& value) { env_.set(name, value); }

  TempDir tmp;

 private:
  test_support::ScopedEnv env_;
};

}  // namespace countries_test
