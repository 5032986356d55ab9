// The trigger rule builders on a small mission, with the shared game install's trigger definitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>

#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "wendral/boundary/trigger_kinds.h"
#include "wendral/mission/sessions.h"
#include "wendral/triggers/trigger_rules.h"
#include "kestrix/terrain.h"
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

namespace {

// A value every parameter of every type takes on the small mission, by name (the kind decides where one
// name means two things).
ordered_json good_value(const std::string& type, const std::string& name, const param_kinds::Kind& kind) {
  if (name == "type_dict") return type == "BombInZone" ? ordered_json::array({4, 5, 37, 1}) : ordered_json::array({4, 4, 7, 1});
  if (name == "resource_key") return "ResKey_Action_5";
  if (kind.kind == "text") return "text of " + name;
  static const std::map<std::string, ordered_json> values = {
      {"seconds", 5}, {"flag", 7}, {"flag2", "other"}, {"value", 2}, {"group_id", 5}, {"group", 5},
      {"unit_id", "Viper-1"}, {"unit", 12}, {"unit_name", "Tank-1"}, {"zone_unit_id", 12}, {"zone_unit", "Viper-1"},
      {"zone_unit_name", "Viper-1"}, {"zone_id", "Alpha"}, {"zone", 4}, {"coalitionlist", "Blue"},
      {"coalition", "red"}, {"unit_type", "plane"}, {"percent", 50}, {"altitude", 100}, {"speed", 50},
      {"min_speed", -1}, {"max_speed", 1}, {"min_bank", -10}, {"max_bank", 10}, {"min_pitch", -5}, {"max_pitch", 5},
      {"min_heading", 10}, {"max_heading", 20}, {"count", 2}, {"color", 1}, {"cargo_id", 12}, {"airdrome_id", 22},
      {"helipad_id", 14}, {"score", 40}, {"scores", 30}, {"argument", 10}, {"min_value", 0}, {"max_value", 1},
      {"indicator_id", 1}, {"highlight_id", 2}, {"task_index", 2}, {"country", 2}, {"winner", "Blue"},
      {"resource_key", "ResKey_Action_5"}, {"marker_id", 5}, {"readonly", true}, {"clearview", true},
      {"start_delay", 1}, {"bearing", 90}, {"volume", 10}, {"cargo_mass", 10}, {"destruction_level", 10},
      {"meters", -10}, {"horz_alignment", "LEFT"}, {"vert_alignment", "top"}, {"size", 50},
      {"size_units", "window"}, {"size_of_box", 0.5}, {"in_cockpit_position_x", 0.5},
      {"in_cockpit_position_y", 0.5}, {"in_cockpit_position_z", 0.5}, {"size_of_box_x", 0.5},
      {"size_of_box_y", 0.5}, {"size_of_box_z", 0.5}, {"frequency_mhz", 251.5}, {"modulation", "fm"},
      {"power", 10}, {"loop", true}, {"mic_effects", true}, {"squelch_effects", true}};
  if (type == "MarkToCoalition" && name == "coalitionlist") return "neutral";
  if (type == "RadioTransmission" && name == "zone_id") return 3;
  auto it = values.find(name);
  return it == values.end() ? ordered_json("?" + name) : it->second;
}

}  // namespace

// Every type of the kind table builds from each of its parameter names: all primary names at once, then each
// second name in place of its primary. A name the builder never reads, a read the table does not list, or a
// type only one side knows fails here.
TEST_F(Fixture, EveryTypeBuildsFromEveryParameterName) {
  m->terrain = kestrix::make_terrain(_resolve_terrain("Caucasus"));
  ASSERT_TRUE(m->terrain && m->terrain->airport_by_id(22));
  m->archive.resources.find("DEFAULT")->get()->set(Key("ResKey_Action_5"), Value("a.ogg"));
  for (const char* kind : {"conditions", "actions"}) {
    const bool conditions = std::string(kind) == "conditions";
    const auto& table = conditions ? trigger_kinds::CONDITIONS() : trigger_kinds::ACTIONS();
    std::vector<std::string> names;
    for (const auto& row : table) names.push_back(row.name);
    std::vector<std::string> built = conditions ? tr::CONDITION_TYPES() : tr::ACTION_TYPES();
    std::sort(names.begin(), names.end());
    std::sort(built.begin(), built.end());
    EXPECT_EQ(names, built) << kind;
    EXPECT_EQ(built.size(), conditions ? 58u : 63u);
    for (const auto& row : table) {
      ordered_json primary = ordered_json::object();
      std::vector<std::pair<std::string, std::string>> seconds;  // second name, its primary
      for (const auto& [name, k] : row.rows) {
        if (k.alias_of) seconds.emplace_back(name, *k.alias_of);
        else primary[name] = good_value(row.name, name, k);
      }
      if (row.name == "DoScript") primary = {{"script", "a = 1"}};
      std::vector<ordered_json> cases = {primary};
      for (const auto& [second, first] : seconds) {
        ordered_json c = primary;
        c.erase(first);
        c[second] = good_value(row.name, second, row.table.at(second));
        cases.push_back(c);
      }
      for (const ordered_json& params : cases) {
        const ordered_json list = ordered_json::array({{{"type", row.name}, {"params", params}}});
        SCOPED_TRACE(row.name + " " + params.dump());
        tr::Rule r("triggerOnce");
        try {
          if (conditions) tr::apply_conditions(r, list, *m);
          else tr::apply_actions(r, list, *m);
        } catch (const std::exception& e) {
          ADD_FAILURE() << e.what();
          continue;
        }
        const auto& built = conditions ? r.rules : r.actions;
        ASSERT_EQ(built.size(), 1u);
        const std::string back = tr::construct(*built[0]);
        if (row.name == "MessageToBlue" || row.name == "MessageToRed") EXPECT_EQ(back, "MessageToCoalition");
        else EXPECT_EQ(back, row.name);
      }
    }
  }
  // The accepted names of every action are the kind table's names of that type, aliases included.
  for (const auto& row : trigger_kinds::ACTIONS()) {
    const tr::ActionParams* ap = tr::action_params(tr::token_of(row.name));
    ASSERT_TRUE(ap) << row.name;
    std::set<std::string> names;
    for (const auto& [name, k] : row.rows) names.insert(name);
    EXPECT_EQ(ap->all_names(), names) << row.name;
  }
  for (const auto& [token, type] : trigger_kinds::ALIASES("actions")) {
    ASSERT_TRUE(tr::action_params(token)) << token;
    EXPECT_EQ(*tr::action_params(token), *tr::action_params(tr::token_of(type))) << token;
  }
  EXPECT_EQ(tr::ACTION_PARAMS().size(), 81u);
  EXPECT_EQ(tr::PREDICATE_TYPES().size(), 121u);
}
