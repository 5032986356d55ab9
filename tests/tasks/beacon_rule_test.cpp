// Every builder of a TACAN beacon gives it the editor's beacon rules for the group's category and the emitting
// unit's type: the waypoint-0 builder and add_task's builder; a pasted copy's beacon is bound to its own unit and
// keeps every other field as stored.
#include <gtest/gtest.h>

#include "door_env.h"
#include "kestrix/value_json.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/waypoint0_actions.h"
#include "wendral/placement/paste.h"
#include "wendral/tasks/task_door.h"

namespace {

using namespace tasks_test;
using door_test::group;
using door_test::point;
using door_test::unit;
using door_test::wrapped;
namespace td = wendral::task_door;
namespace pk = wendral::param_kinds;

struct Row {
  const char* category;  // the group's list: plane, helicopter, ship, vehicle
  const char* type;
  const char* mode;
  bool aa;
  int system;
  std::int64_t mhz;  // on channel 5
};

// Channel 5 for a full TACAN: a non-tanker aircraft air-to-air at the template's system; a tanker, a ship or a
// vehicle ground-to-air at its own system; without the TACAN flag (or a type the table lacks) the air-to-air set,
// its flag the template's.
const std::vector<Row>& rows() {
  static const std::vector<Row> r = {
      {"plane", "AV8BNA", "X", true, 4, 1092},        {"plane", "AV8BNA", "Y", true, 4, 1092},
      {"plane", "KC-135", "X", false, 4, 966},        {"plane", "KC-135", "Y", false, 5, 1092},
      {"plane", "F-16C_50", "X", true, 13, 1092},     {"plane", "F-16C_50", "Y", true, 14, 1092},
      {"helicopter", "AH-64D_BLK_II", "X", true, 13, 1092}, {"helicopter", "AH-64D_BLK_II", "Y", true, 14, 1092},
      {"helicopter", "Mod-Helo", "X", true, 13, 1092},
      {"ship", "CVN_71", "X", false, 3, 966},         {"ship", "CVN_71", "Y", false, 3, 1092},
      {"ship", "LHA_Tarawa", "X", false, 3, 966},     {"ship", "PERRY", "Y", true, 14, 1092},
      {"vehicle", "TACAN_beacon", "X", false, 18, 966}, {"vehicle", "TACAN_beacon", "Y", false, 19, 1092},
      {"vehicle", "Ural-375", "X", true, 13, 1092},
  };
  return r;
}

// One group per row, group id the row's index plus one, its lead unit ten times that, its waypoint 0 holding a
// beacon of the lead in the form an older writer left (the tanker's system, the air-to-air frequency).
std::unique_ptr<kestrix::Mission> emitters() {
  json lists = json::object();
  for (std::size_t i = 0; i < rows().size(); ++i) {
    const Row& r = rows()[i];
    const int id = static_cast<int>(i) + 1;
    const json stale = wrapped("ActivateBeacon", {{"type", 4}, {"system", 4}, {"AA", true}, {"modeChannel", r.mode},
                                                  {"channel", 5}, {"callsign", "TKR"}, {"frequency", 1},
                                                  {"unitId", id * 10}});
    lists[r.category]["group"].push_back(
        group(id, r.type, json::array({unit(id * 10, r.type)}), json::array({point(0, 0, json::array({stale}))})));
  }
  json country = {{"id", 2}, {"name", "USA"}};
  for (auto& [k, v] : lists.items()) country[k] = v;
  auto out = std::make_unique<kestrix::Mission>();
  out->mission = *kestrix::value_of_json({{"coalition", {{"blue", {{"country", json::array({country})}}}}}}).if_table();
  return out;
}

json beacon_of(const kestrix::Table& task) {
  const json t = kestrix::as_json(kestrix::Value(task.clone()));
  return t["params"]["action"]["params"];
}

class BeaconRule : public RegisteredBuilders {
 protected:
  std::unique_ptr<kestrix::Mission> m = emitters();
  pk::RefusedWasScope verb{"added"};
};

TEST_F(BeaconRule, EveryBuilderGivesTheRuleOfTheCategoryAndTypeAndACopyKeepsTheStoredBeacon) {
  for (std::size_t i = 0; i < rows().size(); ++i) {
    const Row& r = rows()[i];
    SCOPED_TRACE(std::string(r.category) + " " + r.type + " " + r.mode);
    auto expect = [&](const json& b, const char* writer) {
      EXPECT_EQ(b["AA"], r.aa) << writer << b.dump();
      EXPECT_EQ(b["system"], r.system) << writer << b.dump();
      EXPECT_EQ(b["frequency"], r.mhz * 1000000) << writer << b.dump();
      EXPECT_EQ(b["channel"], 5) << writer << b.dump();
    };
    // The waypoint-0 builder, from the game's template (channel 1X, air-to-air, the tanker's system).
    const json entry = {{"task_id", "ActivateBeacon"},
                        {"kind", "COMMAND"},
                        {"params", {{"type", 4}, {"system", 4}, {"bearing", true}, {"modeChannel", r.mode},
                                    {"channel", 5}, {"AA", true}, {"frequency", 1088000000}, {"callsign", "TKR"}}}};
    kestrix::TableRef built = wendral::waypoint0_actions::_me_action(entry, r.category, std::string(r.type));
    ASSERT_TRUE(built);
    expect(beacon_of(*built), "waypoint 0");
    // add_task's builder on the group's lead.
    const json added = td::_build_task("ActivateBeacon", {{"tacan_channel", std::string("5") + r.mode}}, m.get(),
                                       json(static_cast<int>(i) + 1))
                           .task;
    expect(added["params"]["action"]["params"], "add_task");
    // A pasted copy of the group: its beacon bound to the copy's unit, the rest as the file stores it.
    kestrix::TableRef copy = wendral::naming::_find_group(*m, static_cast<int>(i) + 1).group.node()->clone();
    auto first_beacon = [](const kestrix::Table& g) {
      const kestrix::Table& wp0 = *kestrix::_lua_list(g.find("route")->table()->find("points"))[0].table();
      return beacon_of(*kestrix::_lua_list(wp0.find("task")->table()->find("params")->table()->find("tasks"))[0].table());
    };
    json stored = first_beacon(*copy);
    const std::int64_t lead = (static_cast<std::int64_t>(i) + 1) * 10, new_lead = 900 + static_cast<std::int64_t>(i);
    kestrix::_lua_list(copy->find("units"))[0].table()->set("unitId", kestrix::Value(new_lead));
    wendral::paste::remap_tasks(*m, *copy, r.category, {{lead, new_lead}}, {});
    stored["unitId"] = new_lead;
    EXPECT_EQ(first_beacon(*copy), stored) << "clone";
  }
}

}  // namespace
