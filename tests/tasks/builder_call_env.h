// A dedicated builder asked the way the task door asks it: the caller's parameters in a read record
// with the task's kind row attached, and none of the door's finishing steps. A small mission with a
// flight of each kind, a carrier and a static to name as leads, targets and controllers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "door_env.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tasks/task_door.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/task_lookups.h"

namespace builder_call {

using json = nlohmann::ordered_json;
namespace td = wendral::task_door;
namespace tb = wendral::task_builders;

// Groups: 1 two F-16s on three BARO waypoints at 1000 m, the second RADIO; 2 a helicopter on one waypoint;
// 3 a tank column on two; 7 a carrier on three; 8 a plane of a type without a known top speed; 4 a static.
inline std::unique_ptr<kestrix::Mission> mission() {
  using namespace door_test;
  json radio = point(1000, 0);
  radio["alt_type"] = "RADIO";
  json planes = json::array({group(1, "Viper", json::array({unit(11, "F-16C_50"), unit(12, "F-16C_50")}),
                                   json::array({point(0, 0), radio, point(2000, 0)})),
                             group(8, "Odd", json::array({unit(81, "NoSuchTanker")}), json::array({point(0, 0)}))});
  json helis = json::array({group(2, "Huey", json::array({unit(21, "UH-1H")}), json::array({point(0, 0)}))});
  json tanks = json::array(
      {group(3, "Column", json::array({unit(31, "M-1 Abrams")}), json::array({point(0, 0), point(5, 5)}))});
  json ships = json::array({group(7, "CVN", json::array({unit(71, "CVN_71")}),
                                  json::array({point(0, 0), point(10, 10), point(20, 20)}))});
  json depot = json{{"groupId", 4}, {"name", "Depot"}, {"units", json::array({unit(41, "Warehouse")})}};
  json m = {{"coalition",
             {{"blue", {{"country", json::array({{{"id", 2},
                                                  {"name", "USA"},
                                                  {"plane", {{"group", planes}}},
                                                  {"helicopter", {{"group", helis}}},
                                                  {"vehicle", {{"group", tanks}}},
                                                  {"ship", {{"group", ships}}},
                                                  {"static", {{"group", json::array({depot})}}}}})}}}}}};
  auto out = std::make_unique<kestrix::Mission>();
  out->mission = *kestrix::value_of_json(m).if_table();
  return out;
}

// The builder's task for the type; the kinds row is the task kind table's entry of that name.
inline td::BuiltTask built(const char* type, const char* kinds, const json& params,
                           const kestrix::Mission* m = nullptr, std::optional<json> group_id = std::nullopt) {
  wendral::task_lookups::TaskReads reads(params);
  reads.attach(*wendral::task_kinds::for_action(std::string(kinds)), type);
  std::optional<td::BuiltTask> out = td::_refinement(type, reads, m, group_id, std::nullopt, std::nullopt);
  if (!out) throw std::logic_error(std::string("no builder took ") + type);
  EXPECT_EQ(reads.unread(), std::vector<std::string>{}) << type << params.dump();
  return *out;
}

// The dedicated builders registered for the life of a test, on the hand-written install.
class Builders : public tasks_test::Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    tb::install();
  }
  void TearDown() override {
    for (const auto& row : tb::BUILDERS())
      for (auto s : row.spellings) td::unregister_builder(s);
    Installed::TearDown();
  }
  std::unique_ptr<kestrix::Mission> m = mission();
  wendral::param_kinds::RefusedWasScope verb{"added"};
};

}  // namespace builder_call
