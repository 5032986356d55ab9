// What the goal and attrition tests share: a server with the writing set, the goal tests' stand-in trigger
// vocabulary as the installation, small missions written in Lua and opened into its pool, and tool calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/triggers/trigger_section.h"
#include "../support/test_env.h"
#include "../write/support.h"

namespace goals_test {

using mcp::json;

inline std::string vocabulary(const std::string& name = "goals-install") {
  return std::string(WENDRAL_TEST_FIXTURES) + "/" + name;
}

// Two coalitions: blue plane group 5 (unit 11), vehicle group 7 (units 41 without a name, 42 "Tank-2"),
// static group 8 (no units); red ship group 12 (units 51, 52), vehicle group 13 (unit 53).
inline const char* const COALITIONS = R"lua(
  coalition = {
    blue = { country = { [1] = { id = 2, name = "USA",
      plane = { group = { [1] = { groupId = 5, name = "Viper", units = { [1] = { unitId = 11, name = "Viper-1" } } } } },
      vehicle = { group = { [1] = { groupId = 7, name = "Armor",
        units = { [1] = { unitId = 41 }, [2] = { unitId = 42, name = "Tank-2" } } } } },
      static = { group = { [1] = { groupId = 8, name = "Depot" } } },
    } } },
    red = { country = { [1] = { id = 0, name = "Russia",
      ship = { group = { [1] = { groupId = 12, name = "Fleet",
        units = { [1] = { unitId = 51, name = "Ship-1" }, [2] = { unitId = 52, name = "Ship-2" } } } } },
      vehicle = { group = { [1] = { groupId = 13, name = "SAM", units = { [1] = { unitId = 53, name = "SAM-1" } } } } },
    } } },
  }
)lua";

class GoalServer : public ::testing::Test {
 protected:
  void SetUp() override { env.set("DCS_INSTALL_PATH", vocabulary()); }

  // A mission whose mission table holds `body`, read as an opened file's trigger section is read.
  std::string open(const std::string& body) {
    auto m = std::make_shared<kestrix::Mission>();
    m->mission = *kestrix::loads("mission = { maxDictId = 0,\n" + body + "\n}")->find(kestrix::Key("mission"))->if_table();
    wendral::model_rules::LoadReport report;
    wendral::trigger_section::load(*m, report);
    return server.add(std::move(m));
  }

  wendral::Session& session(const std::string& id) { return server.session(id); }
  std::string state(const std::string& id) { return write_test::saved_state(session(id)); }
  write_test::Call call(const std::string& tool, const json& args) { return server.call(tool, args); }
  json ok(const std::string& tool, const json& args) {
    const auto r = call(tool, args);
    EXPECT_FALSE(r.refused) << tool << ": " << r.text;
    return r.reply;
  }
  std::string refusal(const std::string& tool, const json& args) {
    const auto r = call(tool, args);
    EXPECT_TRUE(r.refused) << tool << " was not refused: " << r.text;
    return r.text;
  }

  test_support::ScopedEnv env;
  write_test::Server server;
};

}  // namespace goals_test
