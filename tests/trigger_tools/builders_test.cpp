// The trigger rule builders on a small mission, with the shared game install's trigger definitions.
#include <gtest/gtest.h>

#include <filesystem>

#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "wendral/triggers/trigger_rules.h"
#include "../support/test_env.h"

namespace fs = std::filesystem;
using kestrix::Key;
using kestrix::Value;
using nlohmann::ordered_json;
using namespace wendral;
namespace tr = wendral::trigger_rules;

namespace {

const fs::path INSTALL = fs::path(WENDRAL_SHARED_FIXTURES) / "dcs-install";

bool have_install() { return fs::exists(INSTALL / "MissionEditor/modules/me_trigrules.lua"); }

// Two countries, a plane group with a triggered action, a vehicle group, a FARP static and two zones.
std::unique_ptr<kestrix::Mission> small_mission() {
  auto m = std::make_unique<kestrix::Mission>();
  m->mission = *kestrix::loads(R"(mission = {
    coalition = {
      blue = { country = { [1] = { id = 2, name = "USA",
        plane = { group = { [1] = { groupId = 5, name = "Viper", tasks = { [1] = {}, [2] = {} },
          units = { [1] = { unitId = 11, name = "Viper-1", type = "F-16C_50" } } } } },
        vehicle = { group = { [1] = { groupId = 6, name = "Tanks",
          units = { [1] = { unitId = 12, name = "Tank-1", type = "M-1 Abrams" },
                    [2] = { unitId = 13, name = "12", type = "M-1 Abrams" } } } } },
        static = { group = { [1] = { groupId = 7, name = "Pad",
          units = { [1] = { unitId = 14, name = "FARP-1", type = "FARP" } } },
          [2] = { groupId = 8, name = "Depot", units = { [1] = { unitId = 15, name = "Depot-1", type = "Warehouse" } } } } },
      } } },
      red = { country = { [1] = { id = 0, name = "Russia",
        vehicle = { group = { [1] = { groupId = 9, name = "Enemy",
          units = { [1] = { unitId = 16, name = "Tank-1", type = "T-72B" } } } } } } } },
    },
    triggers = { zones = {
      [1] = { zoneId = 3, name = "Alpha", x = 0, y = 0, radius = 500 },
      [2] = { zoneId = 4, name = "Bravo", x = 0, y = 0, radius = 500 },
    } },
    trigrules = {},
    maxDictId = 12,
  })")->find(Key("mission"))->if_table();
  m->archive.max_dict_id = 12;
  m->archive.dictionaries.set("RU", kestrix::Table::make());
  return m;
}

ordered_json as_json(const kestrix::TableRef& t) { return kestrix::as_json(Value(t)); }

struct Fixture : ::testing::Test {
  void SetUp() override {
    if (!have_install()) GTEST_SKIP() << "no shared install";
    env.set("DCS_INSTALL_PATH", INSTALL.string());
    m = small_mission();
  }
  test_support::ScopedEnv env;
  std::unique_ptr<kestrix::Mission> m;

  tr::Rule conditions(const ordered_json& list) {
    tr::Rule r("triggerOnce");
    tr::apply_conditions(r, list, *m);
    return r;
  }
  tr::Rule actions(const ordered_json& list) {
    tr::Rule r("triggerOnce");
    tr::apply_actions(r, list, *m);
    return r;
  }
  std::string refusal_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const Refusal& e) {
      return e.what();
    }
    return "(no refusal)";
  }
};

}  // namespace

TEST_F(Fixture, TimeAfterTakesTheSecondsAndTheEditorsFields) {
  tr::Rule r = conditions(ordered_json::parse(R"([{"type": "time_after", "params": {"seconds": 90.0}}])"));
  ASSERT_EQ(r.rules.size(), 1u);
  EXPECT_EQ(as_json(r.rules[0])["predicate"], "c_time_after");
  EXPECT_EQ(as_json(r.rules[0])["seconds"], 90);
}
