// modify_task on the editor-saved shared missions: every waypoint task switched off and on again comes back
// exactly as the file holds it, and an orbit's speed edit changes its speed fields and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "../tasks/tasks_env.h"
#include "kestrix/value_json.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tools/routes/task_edit.h"
#include "wendral/tools/groups/write.h"

namespace {

using json = nlohmann::ordered_json;

// A task on a group's route: where it stands.
struct Address {
  std::int64_t group_id, waypoint, index;
};

json as_list(const json& v) {
  if (v.is_array()) return v;
  std::vector<std::pair<std::int64_t, json>> items;
  if (v.is_object())
    for (const auto& [k, item] : v.items()) items.emplace_back(std::stoll(k), item);
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json out = json::array();
  for (auto& [n, item] : items) out.push_back(item);
  return out;
}

// Every waypoint task of every group with a route, in the file's order.
std::vector<Address> tasks_of(const json& mission) {
  std::vector<Address> out;
  for (const auto& [side, coalition] : mission["coalition"].items())
    for (const json& country : as_list(coalition.value("country", json())))
      for (const char* category : {"plane", "helicopter", "vehicle", "ship"}) {
        if (!country.contains(category)) continue;
        for (const json& group : as_list(country[category].value("group", json()))) {
          if (!group.contains("route") || !group["route"].contains("points")) continue;
          const json points = as_list(group["route"]["points"]);
          for (std::size_t w = 0; w < points.size(); ++w) {
            const json tasks = points[w].contains("task") ? as_list(points[w]["task"]["params"].value("tasks", json()))
                                                          : json::array();
            for (std::size_t i = 0; i < tasks.size(); ++i)
              out.push_back({group["groupId"].get<std::int64_t>(), static_cast<std::int64_t>(w),
                             static_cast<std::int64_t>(i)});
          }
        }
      }
  return out;
}

class SavedMissions : public tasks_test::Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no shared missions";
    if (!tasks_test::real_install_present()) GTEST_SKIP() << "no shared install";
    use(tasks_test::REAL);
    wendral::task_builders::install();
  }
  // Opens the mission into the pool under `id`.
  void open(const std::filesystem::path& file, const std::string& id) {
    wendral::model_rules::LoadReport report;
    wendral::Session s;
    s.session_id = id;
    s.mission = wendral::mission_loader::open(file.string(), report);
    session = &pool.add(std::move(s));
  }
  // The task at the address, as the mission holds it.
  kestrix::TableRef task_at(const Address& a) {
    auto rec = wendral::tools::write::_find_group(*session->mission, a.group_id);
    const kestrix::Value* route = rec.group.node()->find("route");
    const kestrix::Table* points = kestrix::child_table(route ? route->table() : nullptr, "points");
    const kestrix::Table* wp = points->entry_at(static_cast<std::size_t>(a.waypoint)).value.table();
    const kestrix::Table* tasks = kestrix::child_table(kestrix::child_table(kestrix::child_table(wp, "task"), "params"),
                                                       "tasks");
    return *tasks->entry_at(static_cast<std::size_t>(a.index)).value.if_table();
  }
  json edit(const Address& a, json params, json enabled) {
    json p = {{"session_id", session->session_id}, {"group_id", a.group_id}, {"waypoint_index", a.waypoint},
              {"task_index", a.index}};
    if (!params.is_null()) p["params"] = std::move(params);
    if (!enabled.is_null()) p["enabled"] = std::move(enabled);
    return wendral::tools::task_edit::modify_task(pool, p);
  }
  const std::filesystem::path folder = std::string(WENDRAL_SHARED_FIXTURES) + "/miz";
  wendral::SessionManager pool;
  wendral::Session* session = nullptr;
};

TEST_F(SavedMissions, EveryTaskSwitchedOffAndOnComesBackAsTheFileHoldsIt) {
  std::size_t edited = 0;
  std::map<std::string, std::size_t> refused;
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".miz") continue;
    open(entry.path(), "m" + std::to_string(n++));
    for (const Address& a : tasks_of(kestrix::as_json(kestrix::Value(session->mission->mission)))) {
      SCOPED_TRACE(entry.path().filename().string() + " group " + std::to_string(a.group_id) + " waypoint " +
                   std::to_string(a.waypoint) + " task " + std::to_string(a.index));
      const kestrix::Value before = kestrix::Value(task_at(a)).clone();
      const kestrix::Value* was = before.table()->find("enabled");
      const bool on = !was || !was->if_boolean() || *was->if_boolean();
      try {
        edit(a, nullptr, !on);
        edit(a, nullptr, on);
      } catch (const std::exception& e) {
        ++refused[std::string(e.what()).substr(0, 60)];
        EXPECT_TRUE(kestrix::Value(task_at(a)) == before) << "a refused edit leaves the task as it was";
        continue;
      }
      kestrix::Value after = kestrix::Value(task_at(a)).clone();
      // An editor-saved task without the key reads as switched on; the edit writes the key.
      if (!was) after.table()->erase("enabled");
      EXPECT_TRUE(after == before) << kestrix::as_json(before).dump() << "\nbecame\n" << kestrix::as_json(after).dump();
      ++edited;
    }
    pool.close(session->session_id);
  }
  EXPECT_GT(edited, 500u);
  for (const auto& [why, count] : refused) ADD_FAILURE() << count << " refused: " << why;
}

// An edit that names nothing rebuilds every task from its carry alone: each comes back exactly as the file
// holds it (its kinds included), bar what the reply reports: a dropped key, and the auto and enabled flags the
// rebuild writes out where the file left them to their defaults.
TEST_F(SavedMissions, AnEditNamingNothingBringsEveryTaskBackAsTheFileHoldsIt) {
  std::size_t edited = 0;
  std::map<std::string, std::size_t> refused;
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".miz") continue;
    open(entry.path(), "e" + std::to_string(n++));
    for (const Address& a : tasks_of(kestrix::as_json(kestrix::Value(session->mission->mission)))) {
      SCOPED_TRACE(entry.path().filename().string() + " group " + std::to_string(a.group_id) + " waypoint " +
                   std::to_string(a.waypoint) + " task " + std::to_string(a.index));
      const kestrix::Value before = kestrix::Value(task_at(a)).clone();
      json reply;
      try {
        reply = edit(a, json::object(), nullptr);
      } catch (const std::exception& e) {
        ++refused[std::string(e.what()).substr(0, 80)];
        EXPECT_TRUE(kestrix::Value(task_at(a)) == before) << "a refused edit leaves the task as it was";
        continue;
      }
      kestrix::Value after = kestrix::Value(task_at(a)).clone();
      for (const char* flag : {"auto", "enabled"})
        if (!before.table()->find(flag)) after.table()->erase(flag);
      if (reply.contains("key_removed"))
        after.table()->set(kestrix::Key(std::string("key")), before.table()->find("key")->clone());
      EXPECT_TRUE(after == before) << kestrix::as_json(before).dump() << "\nbecame\n" << kestrix::as_json(after).dump()
                                   << "\nwarnings " << reply["warnings"].dump();
      ++edited;
    }
    pool.close(session->session_id);
  }
  EXPECT_GT(edited, 500u);
  for (const auto& [why, count] : refused) ADD_FAILURE() << count << " refused: " << why;
}

TEST_F(SavedMissions, AnOrbitsSpeedEditChangesItsSpeedAndNothingElse) {
  std::size_t orbits = 0;
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".miz") continue;
    open(entry.path(), "o" + std::to_string(n++));
    for (const Address& a : tasks_of(kestrix::as_json(kestrix::Value(session->mission->mission)))) {
      const json stored = kestrix::as_json(kestrix::Value(task_at(a)));
      if (stored.value("id", json()) != "Orbit") continue;
      SCOPED_TRACE(entry.path().filename().string() + " " + stored.dump());
      // 200 km/h lies in every airframe's range these files fly an Orbit with: the Predator's 110 to 220, a
      // helicopter's 0 up to its top, a plane's 200 up to its top. A file that already holds it keeps its digits.
      edit(a, json{{"speed_kmh", 200}}, nullptr);
      json after = kestrix::as_json(kestrix::Value(task_at(a)));
      EXPECT_NEAR(after["params"]["speed"].get<double>(), 200 / 3.6, 1e-9);
      EXPECT_EQ(after["params"]["speedEdited"], true);
      json rest_before = stored, rest_after = after;
      for (json* t : {&rest_before, &rest_after}) {
        (*t)["params"].erase("speed");
        (*t)["params"].erase("speedEdited");
      }
      EXPECT_EQ(rest_after, rest_before);
      ++orbits;
    }
    pool.close(session->session_id);
  }
  EXPECT_GT(orbits, 20u);
}

}  // namespace
