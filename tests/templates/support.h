// What the template, site and FARP tests share: surroundings holding only the editor's trigger definitions (tree
// clearing needs them), no profile and, when given, a templates file as the shipped one; and a new Caucasus mission.
#pragma once

#include <optional>
#include <string>

#include <stdexcept>

#include "../support/test_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/mission/groups/naming.h"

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

// The mission's whole tree and its warehouses as Lua text, to compare before and after a call.
inline std::string whole_mission(write_test::Server& s, const std::string& id) {
  const kestrix::Mission& m = *s.session(id).mission;
  return kestrix::dumps(kestrix::Value(m.mission), "mission") + kestrix::dumps(kestrix::Value(m.warehouses), "w");
}

// The group of that name, wherever it stands.
inline kestrix::Table& group_named(write_test::Server& s, const std::string& id, const std::string& name) {
  for (const auto& rec : wendral::naming::all_groups(*s.session(id).mission))
    if (rec.group.name() == name) return *rec.group.node();
  throw std::runtime_error("no group " + name);
}

// A number field of a table, integer or real.
inline double at(const kestrix::Table& t, const char* key) {
  const kestrix::Value* v = t.find(key);
  return v->if_real() ? *v->if_real() : static_cast<double>(*v->if_integer());
}

}  // namespace templates_test
