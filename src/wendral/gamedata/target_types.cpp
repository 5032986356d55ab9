// The target-type panel's trees and how a choice on them is written.
#include "wendral/gamedata/target_types.h"

#include <algorithm>
#include <map>

#include "wendral/gamedata/snapshot.h"

namespace wendral::target_types {

namespace {

using json = nlohmann::ordered_json;

// Each node is a JSON array with its name at position 0 and an array of child nodes, in the same
// form, at position 1. The recursion ends at a node whose child array is empty, and a missing
// position makes at() throw.
Node node_of(const json& j) {
  Node n;
  n.name = j.at(0).get<std::string>();
  for (const json& c : j.at(1)) n.children.push_back(node_of(c));
  return n;
}

using Trees = std::map<std::string, std::map<std::string, Tree>, std::less<>>;

// Converted once, on the first call, and keyed by block, then by group task. tree_of() hands out
// pointers into this map, so it must stay unchanged once built.
const Trees& trees() {
  static const Trees held = [] {
    Trees out;
    const json& doc = snapshot::literal("ed_action_panels_data", "TARGET_TYPE_TREES");
    for (auto b = doc.begin(); b != doc.end(); ++b)
      for (auto t = b.value().begin(); t != b.value().end(); ++t) {
        Tree roots;
        for (const json& r : t.value()) roots.push_back(node_of(r));
        out[b.key()][t.key()] = std::move(roots);
      }
    return out;
  }();
  return held;
}

struct Entry {
  std::string name;
  std::optional<std::size_t> parent;
  std::vector<std::size_t> children;
};

// Flattens a subtree in preorder, parent before children, and returns the node's index. For A with
// children B and C, starting from an empty list, A is 0, B is 1, C is 2 and A's children are {1,
// 2}.
std::size_t number(const Node& n, std::optional<std::size_t> parent, std::vector<Entry>& list) {
  const std::size_t at = list.size();
  list.push_back({n.name, parent, {}});
  for (const Node& c : n.children) {
    // The recursive call can reallocate the list, so list[at] is looked up again after it returns;
    // a reference held across the call could dangle.
    const std::size_t child = number(c, at, list);
    list[at].children.push_back(child);
  }
  return at;
}

void tick_below(std::size_t i, const std::vector<Entry>& list, std::vector<bool>& ticked) {
  ticked[i] = true;
  for (std::size_t c : list[i].children) tick_below(c, list, ticked);
}

// A ticked node stands for its whole subtree, so the walk stops there. An unticked leaf is
// recorded as not chosen, while an unticked node with children is not listed itself and only
// passes the walk down.
void collect(std::size_t i, const std::vector<Entry>& list, const std::vector<bool>& ticked, Shaped& out) {
  if (ticked[i]) {
    out.targetTypes.push_back(list[i].name);
    return;
  }
  if (list[i].children.empty()) {
    out.noTargetTypes.push_back(list[i].name);
    return;
  }
  for (std::size_t c : list[i].children) collect(c, list, ticked, out);
}

// Keeps the first appearance of a name and drops repeats, so the result follows tree order.
void names_of(const Node& n, std::vector<std::string>& out) {
  if (std::find(out.begin(), out.end(), n.name) == out.end()) out.push_back(n.name);
  for (const Node& c : n.children) names_of(c, out);
}

std::string value_of(const std::vector<std::string>& names) {
  std::string v;
  for (const std::string& n : names) v += n + ";";
  return v;
}

}  // namespace

std::optional<std::string> ACTION_BY_TASK_ID(std::string_view task_id) {
  if (task_id == "EngageTargets") return "ENGAGE_TARGETS";
  if (task_id == "EngageTargetsInZone") return "ENGAGE_TARGETS_IN_ZONE";
  if (task_id == "Escort") return "ESCORT";
  return std::nullopt;
}

std::optional<std::string> ACTION_BY_OPTION(std::int64_t option_name) {
  if (option_name == 21) return "RADIO_USAGE_CONTACT";
  if (option_name == 22) return "RADIO_USAGE_ENGAGE";
  if (option_name == 23) return "RADIO_USAGE_KILL";
  return std::nullopt;
}

const Tree* tree_of(std::string_view block, std::string_view group_task) {
  auto b = trees().find(block);
  if (b == trees().end()) return nullptr;
  // The inner map uses the default comparator, which needs a std::string key; the outer one has
  // std::less<> and takes the view directly.
  auto t = b->second.find(std::string(group_task));
  return t == b->second.end() ? nullptr : &t->second;
}

const std::vector<std::string>& TARGET_TYPES_ALWAYS_ALL() {
  static const std::vector<std::string> held = [] {
    std::vector<std::string> out;
    for (const json& a : snapshot::literal("ed_action_panels_data", "TARGET_TYPES_ALWAYS_ALL"))
      out.push_back(a.get<std::string>());
    return out;
  }();
  return held;
}

const Tree& _whole_tree() {
  // Gives callers a valid reference when the "all"/"All" tree is absent.
  static const Tree empty;
  const Tree* t = tree_of("all", "All");
  return t ? *t : empty;
}

std::set<std::string> _names(const Tree& tree) {
  std::vector<std::string> list;
  for (const Node& r : tree) names_of(r, list);
  return {list.begin(), list.end()};
}

const Tree* tree_for(std::string_view action_id, std::optional<std::string_view> category,
                     std::optional<std::string_view> group_task) {
  const auto& always = TARGET_TYPES_ALWAYS_ALL();
  if (std::find(always.begin(), always.end(), action_id) != always.end()) return &_whole_tree();
  // Any category but "helicopter", or none, reads the "all" block.
  const std::string_view block = category && *category == "helicopter" ? "helicopter" : "all";
  if (!group_task || group_task->empty()) return nullptr;
  return tree_of(block, *group_task);
}

std::vector<std::string> whole_tree_names() {
  std::vector<std::string> out;
  for (const Node& r : _whole_tree()) names_of(r, out);
  return out;
}

// With a root A over leaves B and C, ticking B gives targetTypes {B}, noTargetTypes {C} and value
// "B;". Ticking both B and C collapses to targetTypes {A} and value "A;".
Shaped shape(const Tree& roots, const std::vector<std::string>& ticked_names) {
  std::vector<Entry> list;
  std::vector<std::size_t> root_entries;
  for (const Node& r : roots) root_entries.push_back(number(r, std::nullopt, list));
  std::vector<bool> ticked(list.size(), false);
  for (const std::string& name : ticked_names) {
    // A name found in several places ticks only the first in preorder; a name not in the tree is
    // skipped.
    auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
    if (it == list.end()) continue;
    const std::size_t i = static_cast<std::size_t>(it - list.begin());
    tick_below(i, list, ticked);
    // Goes from the nearest parent to the root, because each ancestor's state depends on the child
    // just settled below it.
    for (std::optional<std::size_t> up = list[i].parent; up; up = list[*up].parent)
      ticked[*up] = std::all_of(list[*up].children.begin(), list[*up].children.end(),
                                [&](std::size_t c) { return static_cast<bool>(ticked[c]); });
  }
  Shaped out;
  for (std::size_t r : root_entries) collect(r, list, ticked, out);
  out.value = out.targetTypes.empty() ? "none;" : value_of(out.targetTypes);
  return out;
}

Shaped editor_shape(std::string_view action_id, std::optional<std::string_view> category,
                    std::optional<std::string_view> group_task, const std::vector<std::string>& ticked) {
  const auto holds_all = [&](const Tree& t) {
    const std::set<std::string> names = _names(t);
    return std::all_of(ticked.begin(), ticked.end(), [&](const std::string& n) { return names.count(n) > 0; });
  };
  const Tree* chosen = tree_for(action_id, category, group_task);
  // Falls back to the whole tree when there is no specific tree or it lacks one of the ticked
  // names, since shape() would silently drop that name.
  if (!chosen || !holds_all(*chosen)) chosen = &_whole_tree();
  // Names unknown even to the whole tree are written as given, with noTargetTypes left empty. An
  // empty choice never gets here, as all_of is true for it; shape() turns it into "none;".
  if (!holds_all(*chosen)) {
    Shaped out;
    out.targetTypes = ticked;
    out.value = value_of(ticked);
    return out;
  }
  return shape(*chosen, ticked);
}

kestrix::TableRef as_lua_list(const std::vector<std::string>& names) {
  kestrix::TableRef t = kestrix::Table::make();
  std::int64_t i = 0;
  // Pre-increment makes the keys start at 1, as Lua lists do.
  for (const std::string& n : names) t->set(++i, kestrix::Value(n));
  return t;
}

void write_into(kestrix::Table& params, std::string_view action_id, std::optional<std::string_view> category,
                std::optional<std::string_view> group_task, const std::vector<std::string>& ticked) {
  // All three fields come from one result, so the lists and the string agree.
  const Shaped s = editor_shape(action_id, category, group_task, ticked);
  params.set("targetTypes", kestrix::Value(as_lua_list(s.targetTypes)));
  params.set("noTargetTypes", kestrix::Value(as_lua_list(s.noTargetTypes)));
  params.set("value", kestrix::Value(s.value));
}

}  // namespace wendral::target_types
