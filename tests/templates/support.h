// What the template, site and FARP tests share: surroundings holding only the editor's trigger definitions (tree
// clearing needs them), no profile and, when given, a templates file as the shipped one; and a new Caucasus mission.
#pragma once

#include <optional>
#include <string>

#include "../support/test_env.h"
#include "../write/support.h"
#include "wendral/install/dcs_paths.h"

namespace templates_test {

struct Surroundings {
  test_support::ScopedEnv env;
  explicit Surroundings(const std::optional<std::string>& templates = std::nullopt) {
    env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/zones-install");
    env.set("DCS_SAVED_GAMES", std::nullopt);
    if (templates) {
      env.set("DCS_TEMPLATES_FILE", *templates);
      env.set("DCS_USER_TEMPLATES_FILE", std::nullopt);
    }
    env.set("WENDRAL_MOD_EXPORT", "off");
    wendral::dcs_paths::install_changed();
  }
  ~Surroundings() {
    env.restore();
    wendral::dcs_paths::install_changed();
  }
};

// A new Caucasus mission, not yet marked changed.
inline std::string caucasus(write_test::Server& s) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  session.dirty = false;
  return session.session_id;
}

}  // namespace templates_test
