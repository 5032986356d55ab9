// A machine whose install is a given folder, with the action index read afresh from it.
#pragma once

#include <filesystem>
#include <string>

#include "../dcs/dcs_env.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/gamedata/target_types.h"
#include "wendral/tasks/ed_action_panels.h"
#include "wendral/tasks/ed_actions.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tasks/task_door.h"

namespace tasks_test {

using json = nlohmann::ordered_json;

// The hand-written action database: a few actions of each form the index and the builds meet.
inline const std::string FIXTURE = std::string(WENDRAL_TEST_FIXTURES) + "/dcs-tasks";
inline const std::string REAL = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";

inline bool real_install_present() {
  return std::filesystem::is_regular_file(REAL + "/MissionEditor/modules/me_action_db.lua");
}

class Installed : public dcs_test::DcsMachine {
 protected:
  void use(const std::string& root) {
    env.set("DCS_INSTALL_PATH", root);
    wendral::ed_actions::clear_cache();
  }
  void SetUp() override {
    DcsMachine::SetUp();
    wendral::param_kinds::set_whole_tree_names(wendral::target_types::whole_tree_names);
    use(FIXTURE);
  }
  void TearDown() override {
    env.set("DCS_INSTALL_PATH", std::nullopt);
    wendral::ed_actions::clear_cache();
    DcsMachine::TearDown();
  }
};

// The refusal text of a call, or "" when it does not refuse.
template <typename F>
std::string refusal(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The dedicated builders registered for the length of a test, on the hand-written install.
class RegisteredBuilders : public Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    wendral::task_builders::install();
  }
  void TearDown() override {
    for (const auto& row : wendral::task_builders::BUILDERS())
      for (auto s : row.spellings) wendral::task_door::unregister_builder(s);
    Installed::TearDown();
  }
};

}  // namespace tasks_test
