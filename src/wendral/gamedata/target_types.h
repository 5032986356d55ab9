// A choice of target types written into an action's parameters as the Mission Editor's target-type panel writes
// it: the highest ticked nodes, every unticked leaf and the value text, always together.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/value.h"

namespace wendral::target_types {

// A node of a target-type tree: its name and its children in the panel's order.
struct Node {
  std::string name;
  std::vector<Node> children;
};
using Tree = std::vector<Node>;

// Task id to the editor's action id, and a radio-usage option's number to its action id.
std::optional<std::string> ACTION_BY_TASK_ID(std::string_view task_id);
std::optional<std::string> ACTION_BY_OPTION(std::int64_t option_name);

// The editor's trees: block ("all", "helicopter") to group task to roots; and the actions whose panel always
// shows the whole tree.
const Tree* tree_of(std::string_view block, std::string_view group_task);
const std::vector<std::string>& TARGET_TYPES_ALWAYS_ALL();

// The whole tree (block "all", task "All"), and every name in it.
const Tree& _whole_tree();
std::set<std::string> _names(const Tree& tree);

// The tree the editor's panel shows for this action on a group of this category and task, or none.
const Tree* tree_for(std::string_view action_id, std::optional<std::string_view> category,
                     std::optional<std::string_view> group_task);
// Every name of the whole tree once, depth first: the names the radio-usage panel offers.
std::vector<std::string> whole_tree_names();

// The three entries for those names ticked on that tree.
struct Shaped {
  std::vector<std::string> targetTypes;
  std::vector<std::string> noTargetTypes;
  std::string value;
};
Shaped shape(const Tree& roots, const std::vector<std::string>& ticked);
// The editor's rule: the group's tree when it holds every name, else the whole tree, else unshaped.
Shaped editor_shape(std::string_view action_id, std::optional<std::string_view> category,
                    std::optional<std::string_view> group_task, const std::vector<std::string>& ticked);
// A list as a Lua sequence: 1, 2, 3 ... to the items; an empty list an empty table.
kestrix::TableRef as_lua_list(const std::vector<std::string>& names);
// Sets targetTypes, noTargetTypes and value of an action's parameters; every other entry stays.
void write_into(kestrix::Table& params, std::string_view action_id, std::optional<std::string_view> category,
                std::optional<std::string_view> group_task, const std::vector<std::string>& ticked);

}  // namespace wendral::target_types
