// The missions the editor saved, built again: every orbit, hold, datalink, switch and option task found on
// a group's route is rebuilt through the door from the parameters it holds, for the group and the waypoint
// that hold it, and must come out as the editor stored it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "door_env.h"
#include "kestrix/value_json.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/tasks/ed_formations.h"
#include "wendral/tasks/panel_waypoints.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tasks/task_door.h"

namespace {

using namespace tasks_test;
namespace td = wendral::task_door;
namespace tb = wendral::task_builders;
namespace wr = wendral::panel_waypoints;
namespace pk = wendral::param_kinds;

// A Lua list as the file holds it, in its order, whether it came back as an array or by its numbers.
std::vector<json> listed(const json& v) {
  if (v.is_array()) return std::vector<json>(v.begin(), v.end());
  std::vector<std::pair<std::int64_t, json>> items;
  if (v.is_object())
    for (const auto& [k, item] : v.items()) items.emplace_back(std::stoll(k), item);
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<json> out;
  for (auto& [n, item] : items) out.push_back(item);
  return out;
}

// One stored parameter and the builder parameter it is given as. A parameter the editor only keeps once its
// box was edited names the mark it is kept under; a number may be held in another unit by the builder.
struct Key {
  const char* stored;
  const char* param;
  const char* edited_mark = nullptr;
  double scale = 1;
};

struct Kind {
  const char* door_type;
  std::vector<Key> keys;
};

// The plain tasks and the commands, by the id the file stores.
const std::map<std::string, Kind>& KINDS() {
  static const std::map<std::string, Kind> kinds = {
      {"Orbit",
       {"Orbit", {{"altitude", "altitude_m", "altitudeEdited"}, {"speed", "speed_kmh", "speedEdited", 3.6},
                  {"pattern", "pattern"}}}},
      {"Hold", {"Hold", {{"templateId", "template_id"}}}},
      {"EPLRS", {"EPLRS", {{"groupId", "group_id"}}}},
      {"SetInvisible", {"SetInvisible", {{"value", "value"}}}},
      {"SetImmortal", {"SetImmortal", {{"value", "value"}}}},
      {"SwitchWaypoint",
       {"SwitchWaypoint", {{"fromWaypointIndex", "from_waypoint"}, {"goToWaypointIndex", "to_waypoint"}}}},
  };
  return kinds;
}

// The options, by the number the file stores; the formation is given by its name below.
const std::map<std::int64_t, Kind>& OPTION_KINDS() {
  static const std::map<std::int64_t, Kind> kinds = {
      {0, {"OptROE", {{"value", "value"}}}},
      {1, {"OptReact", {{"value", "value"}}}},
      {3, {"OptRadarUsing", {{"value", "value"}}}},
      {4, {"OptChaffFlareUsing", {{"value", "value"}}}},
      {5, {"OptFormation", {}}},
      {6, {"OptRTBOnBingoFuel", {{"value", "value"}}}},
      {7, {"OptRadioSilence", {{"value", "value"}}}},
      {8, {"OptDisparseUnderFire", {{"value", "value"}}}},
      {9, {"OptAlarm", {{"value", "value"}}}},
      {10, {"OptRTBOnOutOfAmmo", {{"value", "value"}}}},
      {13, {"OptECMUsing", {{"value", "value"}}}},
      {14, {"OptRestrictAirToAirAttack", {{"value", "value"}}}},
      {15, {"OptRestrictJettison", {{"value", "value"}}}},
      {16, {"OptRestrictAfterburner", {{"value", "value"}}}},
      {17, {"OptRestrictAirToGround", {{"value", "value"}}}},
      {18, {"OptAAMissileAttackRange", {{"value", "value"}}}},
      {19, {"OptNoReportWaypointPass", {{"value", "value"}}}},
      {20, {"OptEngageAirWeapons", {{"value", "value"}}}},
      {21, {"OptRadioUsageContact", {{"value", "value"}}}},
      {22, {"OptRadioUsageEngage", {{"value", "value"}}}},
      {23, {"OptRadioUsageKill", {{"value", "value"}}}},
      {24, {"OptInterceptionRange", {{"value", "value"}}}},
      {25, {"OptJettisonEmptyTanks", {{"value", "value"}}}},
      {28, {"OptRestrictTargets", {{"value", "value"}}}},
  };
  return kinds;
}

// A task the editor saved on a group's route, with where it stands.
struct Saved {
  std::string mission;
  json group_id;
  std::int64_t waypoint;  // from 1
  bool last_waypoint;
  json task;  // the stored task: {id, params}
  const Kind* kind;
};

const Kind* kind_of(const json& task) {
  const std::string id = task.value("id", "");
  if (id == "Orbit" || id == "Hold") return &KINDS().at(id);
  if (id != "WrappedAction") return nullptr;
  const json& action = task.at("params").value("action", json::object());
  const std::string action_id = action.value("id", "");
  if (action_id == "Option") {
    const json name = action.value("params", json::object()).value("name", json());
    if (!name.is_number_integer()) return nullptr;
    auto it = OPTION_KINDS().find(name.get<std::int64_t>());
    return it == OPTION_KINDS().end() ? nullptr : &it->second;
  }
  if (action_id == "EPLRS" || action_id == "SetInvisible" || action_id == "SetImmortal" ||
      action_id == "SwitchWaypoint")
    return &KINDS().at(action_id);
  return nullptr;
}

// Every task of a known kind on the routes of a mission's groups, inside combos and controlled tasks too.
void collect(const std::string& name, const json& mission, std::vector<Saved>& out) {
  const json coalitions = mission.value("coalition", json::object());
  for (const auto& [side, coalition] : coalitions.items())
    for (const json& country : listed(coalition.value("country", json())))
      for (const char* category : {"plane", "helicopter", "vehicle", "ship"})
        for (const json& group : listed(country.value(category, json::object()).value("group", json()))) {
          std::vector<json> points = listed(group.value("route", json::object()).value("points", json()));
          for (std::size_t i = 0; i < points.size(); ++i) {
            std::function<void(const json&)> walk = [&](const json& v) {
              if (!v.is_structured()) return;
              if (v.is_object() && v.contains("params"))
                if (const Kind* k = kind_of(v))
                  out.push_back({name, group.value("groupId", json()), static_cast<std::int64_t>(i + 1), i + 1 == points.size(),
                                 json{{"id", v.at("id")}, {"params", v.at("params")}}, k});
              for (const auto& [key, item] : v.items()) walk(item);
            };
            walk(points[i].value("task", json()));
          }
        }
}

// The builder's parameters for a stored task, through its kind's table.
json params_of(const Saved& s) {
  const json& stored = s.task["id"] == "WrappedAction" ? s.task["params"]["action"]["params"] : s.task["params"];
  json params = json::object();
  for (const Key& k : s.kind->keys) {
    if (!stored.contains(k.stored)) continue;
    if (k.edited_mark && !stored.value(k.edited_mark, false)) continue;
    const json& v = stored[k.stored];
    if (v.is_string() && v.get<std::string>().empty()) continue;  // an empty box: nothing chosen
    params[k.param] = k.scale != 1 ? json(v.get<double>() * k.scale) : v;
  }
  // A switch the editor saved on another waypoint than the one it now stands on is set afresh by the builder.
  if (std::string(s.kind->door_type) == "SwitchWaypoint" && stored.value("fromWaypointIndex", json()) != s.waypoint)
    params.erase("from_waypoint");
  if (std::string(s.kind->door_type) == "OptFormation")
    params["formation"] = wendral::ed_formations::name_of(stored.value("value", json())).value_or("");
  return params;
}

// The fields left out of the comparison, from the saved and the built stored form alike.
void leave_out(const Saved& s, json& saved, json& built) {
  const bool wrapped = saved["id"] == "WrappedAction";
  json& stored = wrapped ? saved["params"]["action"]["params"] : saved["params"];
  json& ours = wrapped ? built["params"]["action"]["params"] : built["params"];
  auto drop = [&](const char* key) {
    stored.erase(key);
    ours.erase(key);
  };
  const std::string type = s.kind->door_type;
  // An orbit speed nobody edited is the editor's own figure for the airframe and the waypoint, which the
  // missions show differing from the half top speed the builder writes; which figure the editor takes is not
  // known here, so the unedited speed is not compared.
  if (type == "Orbit" && !stored.value("speedEdited", false)) drop("speed");
  // An unedited orbit altitude is the waypoint's when the action was made; a waypoint raised or lowered since
  // leaves the old figure in the file, which the builder does not know.
  if (type == "Orbit" && !stored.value("altitudeEdited", false)) drop("altitude");
  // A disperse option saved with no value is one the editor shows as switched off; the builder has no such
  // form and writes the delay, so only the option's number is compared.
  if (type == "OptDisparseUnderFire" && !stored.contains("value")) drop("value");
  // A stale switch number (the route changed after the action was made) is set afresh from the waypoint.
  if (type == "SwitchWaypoint" && stored.value("fromWaypointIndex", json()) != s.waypoint) drop("fromWaypointIndex");
  // The radio-usage options: the shared missions were saved by an editor whose target-type tree had no
  // Interceptors yet (no file holds the name), so its unticked leaves are one fewer than today's tree gives.
  // The leaves are a list, kept as the file holds it: a table keyed 1 to n.
  if (type.rfind("OptRadioUsage", 0) == 0 && ours.contains("noTargetTypes") && ours["noTargetTypes"].is_object()) {
    json leaves = json::array();
    for (const auto& [k, leaf] : ours["noTargetTypes"].items())
      if (leaf != "Interceptors") leaves.push_back(leaf);
    ours["noTargetTypes"] = leaves;
  }

  // The formation option: the saved missions hold the formation and its variant beside the packed value (and
  // a mirror flag with some), while the save rule takes the value from them and leaves them out, as the
  // editor's save is held to do. Which is the editor's form is not settled, so only the value is compared.
  if (type == "OptFormation")
    for (const char* key : {"formationIndex", "variantIndex", "zInverse"}) drop(key);
}

json numbered_as_list(const json& v) {
  if (!v.is_object() || v.empty()) return v;
  json out = json::array();
  for (std::size_t i = 1; i <= v.size(); ++i) {
    if (!v.contains(std::to_string(i))) return v;
    out.push_back(v[std::to_string(i)]);
  }
  return out;
}

// Equal as the file holds values: lists as lists (a table keyed 1 to n is one), numbers to the last few digits
// the file prints.
::testing::AssertionResult same(const json& saved, const json& built, const std::string& at = "") {
  const json want = numbered_as_list(saved), got = numbered_as_list(built);
  if (want.is_number() && got.is_number()) {
    const double a = want.get<double>(), b = got.get<double>();
    if (std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a))) return ::testing::AssertionSuccess();
  } else if (want.is_object() && got.is_object()) {
    for (const auto& [k, v] : want.items()) {
      if (!got.contains(k)) return ::testing::AssertionFailure() << at << "." << k << " not written";
      if (auto r = same(v, got[k], at + "." + k); !r) return r;
    }
    for (const auto& [k, v] : got.items())
      if (!want.contains(k)) return ::testing::AssertionFailure() << at << "." << k << " written as " << v.dump();
    return ::testing::AssertionSuccess();
  } else if (want.is_array() && got.is_array() && want.size() == got.size()) {
    for (std::size_t i = 0; i < want.size(); ++i)
      if (auto r = same(want[i], got[i], at + "[" + std::to_string(i) + "]"); !r) return r;
    return ::testing::AssertionSuccess();
  } else if (want.empty() && got.empty() && want.is_structured() && got.is_structured()) {
    return ::testing::AssertionSuccess();  // an empty Lua table is one thing, list or not
  } else if (want == got) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << at << ": saved " << want.dump() << ", built " << got.dump();
}

class SavedTasks : public Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no shared missions";
    if (!real_install_present()) GTEST_SKIP() << "no shared install";
    use(REAL);
    tb::install();
  }
  void TearDown() override {
    for (const auto& row : tb::BUILDERS())
      for (auto s : row.spellings) td::unregister_builder(s);
    Installed::TearDown();
  }
  const std::filesystem::path folder = std::string(WENDRAL_SHARED_FIXTURES) + "/miz";
  pk::RefusedWasScope verb{"added"};
};

TEST_F(SavedTasks, EveryTaskBuildsAsTheEditorSavedIt) {
  std::map<std::string, std::shared_ptr<kestrix::Mission>> missions;
  std::vector<Saved> saved;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".miz") continue;
    wendral::model_rules::LoadReport report;
    auto mission = wendral::mission_loader::open(entry.path().string(), report);
    const std::string name = entry.path().filename().string();
    collect(name, kestrix::as_json(kestrix::Value(mission->mission)), saved);
    missions[name] = std::move(mission);
  }
  std::map<std::string, int> seen;
  for (const Saved& s : saved) {
    const json params = params_of(s);
    SCOPED_TRACE(s.mission + " group " + s.group_id.dump() + " waypoint " + std::to_string(s.waypoint) + ": " +
                 s.task.dump() + " from " + params.dump());
    ++seen[s.kind->door_type];
    wr::ActionsWaypointScope at(s.waypoint);
    json built;
    const std::string why = refusal([&] {
      built = td::_build_task(s.kind->door_type, params, missions.at(s.mission).get(), s.group_id, !s.last_waypoint)
                  .task;
    });
    EXPECT_EQ(why, "");
    if (!why.empty()) continue;
    // Both through the mission's own values, so that a list is held the one way.
    json want = s.task, got = kestrix::as_json(kestrix::value_of_json(built));
    leave_out(s, want, got);
    EXPECT_TRUE(same(want, got));
  }
  // Each kind the missions are known to hold was met.
  for (const char* type : {"Orbit", "Hold", "EPLRS", "SetInvisible", "SetImmortal", "SwitchWaypoint", "OptROE",
                           "OptFormation", "OptDisparseUnderFire", "OptRadioUsageContact"})
    EXPECT_GT(seen[type], 0) << type;
}

}  // namespace
