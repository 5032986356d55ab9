// The mission library's sixteen main task types.
#include "kestrix/tasks.h"

namespace kestrix {

// The list is built on the first call and kept until the program ends, so pointers and references
// into it stay valid between calls.
const std::vector<MainTask>& main_tasks() {
  // The library's own class definitions, in its order.
  static const std::vector<MainTask> tasks = {
      {15, "Nothing", "Nothing"},           {16, "AFAC", "AFAC"},
      {30, "Antiship Strike", "AntishipStrike"}, {31, "CAS", "CAS"},
      {29, "SEAD", "SEAD"},                 {11, "CAP", "CAP"},
      {18, "Escort", "Escort"},             {19, "Fighter Sweep", "FighterSweep"},
      {10, "Intercept", "Intercept"},       {33, "Pinpoint Strike", "PinpointStrike"},
      {32, "Ground Attack", "GroundAttack"}, {34, "Runway Attack", "RunwayAttack"},
      {14, "AWACS", "AWACS"},               {17, "Reconnaissance", "Reconnaissance"},
      {13, "Refueling", "Refueling"},       {35, "Transport", "Transport"},
  };
  return tasks;
}

// The match is exact, including case and spaces, and a name that is not listed gives null.
const MainTask* main_task_named(std::string_view name) {
  for (const auto& t : main_tasks())
    if (t.name == name) return &t;
  return nullptr;
}

// Relies on "Nothing" being the first row of the list; a row put before it would change the answer
// here.
const MainTask& nothing_task() { return main_tasks().front(); }

}  // namespace kestrix
