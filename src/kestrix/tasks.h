// The mission library's main tasks: the group tasks a flight is created for, with the game's task ids.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// One main task type: the game's task id, its display name (as a group stores its task) and its
// class name.
struct MainTask {
  int id;
  std::string name;
  std::string class_name;
};

// MainTask.map: every main task, in the library's order.
const std::vector<MainTask>& main_tasks();
// The main task of that display name, or nullptr.
const MainTask* main_task_named(std::string_view name);
// The main task `Nothing`.
const MainTask& nothing_task();

}  // namespace kestrix
