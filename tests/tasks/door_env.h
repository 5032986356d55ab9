// A small mission for the task door: a blue flight with a route, a red fighter, a convoy with a tractor,
// a payload trailer, a static object and a trigger zone; a few waypoint actions already use radio channels.
#pragma once

#include <memory>

#include "kestrix/mission.h"
#include "kestrix/value_json.h"
#include "tasks_env.h"

namespace door_test {

using json = nlohmann::ordered_json;

// The tasks sit inside a ComboTask under params, so a point made without any still carries an
// empty list there. Altitude is fixed at 1000 BARO.
inline json point(double x, double y, json tasks = json::array()) {
  return json{{"x", x}, {"y", y}, {"alt", 1000}, {"alt_type", "BARO"},
              {"task", {{"id", "ComboTask"}, {"params", {{"tasks", tasks}}}}}};
}

// Nests the real action two levels down: its own arguments end up at params.action.params, the
// path the tests read and edit.
inline json wrapped(const char* id, json params) {
  return json{{"id", "WrappedAction"}, {"params", {{"action", {{"id", id}, {"params", params}}}}}};
}

// The group's x and y are constants and take nothing from its units or route points, so a test
// must not expect them to agree.
inline json group(int id, const char* name, json units, json points, const char* task = "CAP") {
  return json{{"groupId", id}, {"name", name}, {"task", task}, {"x", 500}, {"y", -300},
              {"units", units}, {"route", {{"points", points}}}};
}

inline json unit(int id, const char* type) {
  return json{{"unitId", id}, {"type", type}, {"name", std::string("U") + std::to_string(id)}, {"x", 0}, {"y", 0}};
}

// A unit's id starts with its group's id: group 3 holds 31, 32 and 33. The tests name these ids
// literally, so renumbering here breaks them.
inline std::unique_ptr<kestrix::Mission> mission() {
  json viper = group(1, "Viper", json::array({unit(11, "F-16C_50"), unit(12, "F-16C_50")}),
                     json::array({point(0, 0), point(1000, 0), point(2000, 0)}));
  json flanker = group(2, "Flanker", json::array({unit(21, "Su-27")}),
                       json::array({point(0, 0, json::array({wrapped("ActivateRSBN", {{"channel", 3}})}))}));
  // This channel is the floating-point 1.0 while the radar's is the integer 1, so code comparing
  // channels meets both number types.
  json convoy = group(3, "Convoy", json::array({unit(31, "S_75_ZIL"), unit(32, "Ural-375"), unit(33, "1L13 EWR")}),
                      json::array({point(0, 0, json::array({wrapped("ActivateRSBN", {{"channel", 1.0}})})),
                                   point(1, 1), point(2, 2), point(3, 3)}),
                      "Ground Nothing");
  json radar = group(5, "Radar", json::array({unit(51, "55G6 EWR")}),
                     json::array({point(0, 0, json::array({wrapped("ActivateGCI", {{"channel", 1}})}))}),
                     "Ground Nothing");
  json payload = group(6, "Payload", json::array({unit(61, "PL8 Loadout"), unit(62, "ATZ-60_Maz")}),
                       json::array({point(0, 0)}), "Ground Nothing");
  // Built by hand because group() would add a task, a position and a route, which this static goes
  // without.
  json depot = json{{"groupId", 4}, {"name", "Depot"}, {"units", json::array({unit(41, "Warehouse")})}};
  // One-element lists are spelled json::array, since a braced list of string-led pairs would
  // become an object instead.
  json m = {
      {"coalition",
       {{"blue",
         {{"country",
           json::array({{{"id", 2}, {"name", "USA"}, {"plane", {{"group", json::array({viper})}}},
                         {"vehicle", {{"group", json::array({payload})}}},
                         {"static", {{"group", json::array({depot})}}}}})}}},
        {"red",
         {{"country", json::array({{{"id", 0},
                                    {"name", "Russia"},
                                    {"plane", {{"group", json::array({flanker})}}},
                                    {"vehicle", {{"group", json::array({convoy, radar})}}}}})}}}}},
      {"triggers", {{"zones", json::array({{{"zoneId", 7}, {"name", "Alpha"}, {"x", 0}, {"y", 0}, {"radius", 500}}})}}},
  };
  auto out = std::make_unique<kestrix::Mission>();
  // The dereference relies on the root being an object, which converts to a table.
  out->mission = *kestrix::value_of_json(m).if_table();
  return out;
}

}  // namespace door_test
