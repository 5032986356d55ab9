// The export tables of the Mission Editor's unit database and country lists, decoded on first use.
#include "wendral/gamedata/ed_export_data.h"

namespace wendral::ed_export_data {

namespace {
const nlohmann::ordered_json& lit(const char* name) { return snapshot::literal(MODULE, name); }
}  // namespace

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

// Handed out as a mutable reference to a copy of the shipped values: a row added by one caller is
// seen by all later callers, while the literal stays as it was.
std::map<std::string, double>& MAX_SPEED_KMH() {
  static std::map<std::string, double> table = [] {
    std::map<std::string, double> t;
    for (auto& [k, v] : lit("MAX_SPEED_KMH").items()) t.emplace(k, v.get<double>());
    return t;
  }();
  return table;
}

// The outer map sorts the type ids, so the file's order of types is lost; each type's task list
// keeps its order.
const std::map<std::string, std::vector<std::string>>& TASKS() {
  static const auto table = lit("TASKS").get<std::map<std::string, std::vector<std::string>>>();
  return table;
}

const std::map<std::string, std::string>& DEFAULT_TASK() {
  static const auto table = lit("DEFAULT_TASK").get<std::map<std::string, std::string>>();
  return table;
}

const std::map<std::string, int>& TASK_IDS() {
  static const auto table = lit("TASK_IDS").get<std::map<std::string, int>>();
  return table;
}

const std::set<std::string>& AIR_DEFENCE() {
  static const auto table = lit("AIR_DEFENCE").get<std::set<std::string>>();
  return table;
}

// These three give mutable references to the shared tables, so a change made through one shows up
// for every other user of that table.
nlohmann::ordered_json& radios() { return snapshot::packed(MODULE, "RADIOS"); }
nlohmann::ordered_json& pylons() { return snapshot::packed(MODULE, "PYLONS"); }
nlohmann::ordered_json& countries() { return snapshot::packed(MODULE, "COUNTRIES"); }

}  // namespace wendral::ed_export_data
