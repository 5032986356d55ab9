// A tanker's stored TACAN beacon through every path that rewrites it: a copy of its group re-binds the unit and
// keeps the rest as stored; modify_task keeps the stored air-to-air flag and system unless the edit names the flag
// or the band, gives the frequency the beacon's own flag, band and channel give, and names every field that
// changes without being named.
#include <gtest/gtest.h>

#include <memory>

#include "../tasks/tasks_env.h"
#include "kestrix/value_json.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/placement/paste.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tools/routes/task_carry.h"
#include "wendral/tools/routes/task_edit.h"

namespace {

using json = nlohmann::ordered_json;
namespace tc = wendral::tools::task_carry;

json beacon(json params) {
  return json{{"id", "WrappedAction"}, {"number", 1}, {"auto", true}, {"enabled", true},
              {"params", {{"action", {{"id", "ActivateBeacon"}, {"params", params}}}}}};
}

// The beacons a KC-135's waypoint 0 holds in the editor's files and as this server builds one.
struct Held {
  const char* label;
  json params;
};
const std::vector<Held>& held() {
  static const std::vector<Held> h = {
      {"the editor's, bound to its unit (41Y, air-to-air, system 4)",
       {{"type", 4}, {"AA", true}, {"unitId", 11}, {"system", 4}, {"channel", 41}, {"modeChannel", "Y"},
        {"callsign", "TEX"}, {"bearing", true}, {"frequency", 1128000000}}},
      {"the editor's, bound to no unit (13X, air-to-air, system 4)",
       {{"type", 4}, {"AA", true}, {"callsign", "Texaco"}, {"system", 4}, {"channel", 13}, {"modeChannel", "X"},
        {"bearing", true}, {"frequency", 1100000000}}},
      {"the editor's automatic one, without the air-to-air flag (1X at 1088 MHz)",
       {{"type", 4}, {"frequency", 1088000000}, {"callsign", "TKR"}, {"channel", 1}, {"modeChannel", "X"},
        {"bearing", true}, {"system", 4}}},
      {"the one this server builds (1X, ground-to-air, system 4)",
       {{"type", 4}, {"AA", false}, {"system", 4}, {"channel", 1}, {"modeChannel", "X"}, {"callsign", "TKR"},
        {"frequency", 962000000}, {"unitId", 41}, {"bearing", true}}},
  };
  return h;
}

// One KC-135 group per held beacon, group id its index plus one, unit id ten times that plus one.
std::shared_ptr<kestrix::Mission> tankers() {
  json groups = json::array();
  for (std::size_t i = 0; i < held().size(); ++i) {
    const int id = static_cast<int>(i) + 1;
    auto point = [](double x, json tasks) {
      return json{{"x", x}, {"y", 0}, {"alt", 6000}, {"alt_type", "BARO"}, {"type", "Turning Point"},
                  {"task", {{"id", "ComboTask"}, {"params", {{"tasks", tasks}}}}}};
    };
    groups.push_back({{"groupId", id}, {"name", "Tanker " + std::to_string(id)}, {"task", "Refueling"}, {"x", 0},
                      {"y", 0},
                      {"units", json::array({{{"unitId", id * 10 + 1}, {"type", "KC-135"},
                                              {"name", "Tanker-" + std::to_string(id)}, {"x", 0}, {"y", 0}}})},
                      {"route", {{"points", json::array({point(0, json::array({beacon(held()[i].params)})),
                                                          point(50000, json::array())})}}}});
  }
  json m = {{"coalition",
             {{"blue", {{"country", json::array({{{"id", 2}, {"name", "USA"}, {"plane", {{"group", groups}}}}})}}}}}};
  auto out = std::make_shared<kestrix::Mission>();
  out->mission = *kestrix::value_of_json(m).if_table();
  return out;
}

class TankerBeaconPaths : public tasks_test::Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    wendral::task_builders::install();
  }
  // modify_task of group `g`'s beacon on a fresh mission; the reply.
  json edit(int g, const json& params) {
    wendral::Session s;
    s.session_id = "s";
    s.mission = tankers();
    pool.close("s");
    pool.add(std::move(s));
    json p = {{"session_id", "s"}, {"group_id", g}, {"waypoint_index", 0}, {"task_index", 0}, {"params", params}};
    return wendral::tools::task_edit::modify_task(pool, p);
  }
  wendral::SessionManager pool;
};

std::vector<std::string> unasked(const json& reply) {
  std::vector<std::string> out;
  for (const auto& w : reply["warnings"])
    if (w["check"] == "changed_without_being_asked")
      for (const auto& f : w["fields"]) out.push_back(f["field"].get<std::string>());
  return out;
}

TEST_F(TankerBeaconPaths, APathKeepsTheStoredModeUnlessItAsksAndNamesWhatItChanged) {
  // What each path leaves: per held beacon, the fields that differ from the stored ones, and the fields named as
  // changed without being asked.
  struct Expect {
    json changed;
    std::vector<std::string> unasked;
  };
  struct Row {
    const char* path;
    std::vector<json> params;  // one per held beacon
    std::vector<Expect> expect;
  };
  const std::vector<Row> rows = {
      {"a new channel: the frequency the stored flag and band give it",
       {{{"channel", 20}}, {{"channel", 20}}, {{"channel", 20}}, {{"channel", 20}}},
       {{{{"channel", 20}, {"frequency", 1107000000}}, {}},
        {{{"channel", 20}, {"frequency", 1107000000}}, {}},
        {{{"channel", 20}, {"frequency", 1107000000}}, {}},
        {{{"channel", 20}, {"frequency", 981000000}}, {}}}},
      {"the callsign alone",
       {{{"callsign", "ABC"}}, {{"callsign", "ABC"}}, {{"callsign", "ABC"}}, {{"callsign", "ABC"}}},
       {{{{"callsign", "ABC"}}, {}}, {{{"callsign", "ABC"}}, {}}, {{{"callsign", "ABC"}}, {}},
        {{{"callsign", "ABC"}}, {}}}},
      {"the bearing alone",
       {{{"bearing", false}}, {{"bearing", false}}, {{"bearing", false}}, {{"bearing", false}}},
       {{{{"bearing", false}}, {}}, {{{"bearing", false}}, {}}, {{{"bearing", false}}, {}}, {{{"bearing", false}}, {}}}},
      {"the other band: the system moves in its family and is named",
       {{{"band", "X"}, {"channel", 41}}, {{"band", "Y"}, {"channel", 13}}, {{"band", "Y"}, {"channel", 1}},
        {{"band", "Y"}, {"channel", 1}}},
       {{{{"modeChannel", "X"}}, {}},
        {{{"modeChannel", "Y"}, {"system", 5}}, {"system"}},
        {{{"modeChannel", "Y"}, {"system", 5}}, {"system"}},
        {{{"modeChannel", "Y"}, {"system", 5}, {"frequency", 1088000000}}, {"system"}}}},
      {"the other air-to-air flag: the frequency it gives, the system as stored",
       {{{"aa", false}}, {{"aa", false}}, {{"aa", false}}, {{"aa", true}}},
       {{{{"AA", false}}, {}},
        {{{"AA", false}, {"frequency", 974000000}}, {}},
        {{{"AA", false}, {"frequency", 962000000}}, {}},
        {{{"AA", true}, {"frequency", 1088000000}}, {}}}},
  };
  for (const Row& r : rows)
    for (std::size_t i = 0; i < held().size(); ++i) {
      SCOPED_TRACE(std::string(r.path) + " -- " + held()[i].label);
      const json reply = edit(static_cast<int>(i) + 1, r.params[i]);
      json expected = held()[i].params;
      for (auto it = r.expect[i].changed.begin(); it != r.expect[i].changed.end(); ++it) expected[it.key()] = it.value();
      const json after = tc::_task_leaves(reply["after"]);
      EXPECT_TRUE(tc::_identical(after, expected)) << after.dump() << "\nexpected " << expected.dump();
      EXPECT_EQ(unasked(reply), r.expect[i].unasked) << reply["warnings"].dump();
    }
}

// A copy of the group: the beacon bound to the copy's own unit where it named the source's, every other field as
// stored.
TEST_F(TankerBeaconPaths, ACopyRebindsTheUnitOnly) {
  std::shared_ptr<kestrix::Mission> m = tankers();
  for (std::size_t i = 0; i < held().size(); ++i) {
    SCOPED_TRACE(held()[i].label);
    const int id = static_cast<int>(i) + 1;
    kestrix::TableRef copy = wendral::naming::_find_group(*m, id).group.node()->clone();
    const std::int64_t lead = id * 10 + 1, new_lead = 900 + id;
    kestrix::_lua_list(copy->find("units"))[0].table()->set("unitId", kestrix::Value(new_lead));
    wendral::paste::remap_tasks(*m, *copy, "plane", {{lead, new_lead}}, {});
    const kestrix::Table& wp0 = *kestrix::_lua_list(copy->find("route")->table()->find("points"))[0].table();
    const kestrix::Value task = kestrix::_lua_list(wp0.find("task")->table()->find("params")->table()->find("tasks"))[0];
    const json pasted = tc::_task_leaves(kestrix::as_json(kestrix::Value(task.table()->clone())));
    json expected = held()[i].params;
    if (expected.contains("unitId")) expected["unitId"] = new_lead;
    EXPECT_TRUE(tc::_identical(pasted, expected)) << pasted.dump() << "\nexpected " << expected.dump();
  }
}

}  // namespace
