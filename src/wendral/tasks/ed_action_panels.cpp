// Readers of the shipped panel tables.
#include "wendral/tasks/ed_action_panels.h"

namespace wendral::ed_action_panels {

using json = nlohmann::ordered_json;

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

namespace {

std::optional<std::vector<std::string>> row(std::string_view table, std::string_view action_id) {
  const json& t = snapshot::literal(MODULE, table);
  auto it = t.find(std::string(action_id));
  if (it == t.end()) return std::nullopt;
  return it->get<std::vector<std::string>>();
}

void collect(const json& nodes, std::vector<std::string>& out) {
  for (const json& node : nodes) {
    out.push_back(node.at(0).get<std::string>());
    collect(node.at(1), out);
  }
}

}  // namespace

std::optional<std::vector<std::string>> PANEL_FIELDS(std::string_view action_id) {
  return row("PANEL_FIELDS", action_id);
}

std::optional<std::vector<std::string>> PANEL_CHILDREN(std::string_view action_id) {
  return row("PANEL_CHILDREN", action_id);
}

std::vector<std::string> panel_actions() {
  std::vector<std::string> out;
  for (const auto& [k, v] : snapshot::literal(MODULE, "PANEL_FIELDS").items()) out.push_back(k);
  return out;
}

const json& TARGET_TYPE_TREES() { return snapshot::literal(MODULE, "TARGET_TYPE_TREES"); }

const std::vector<std::string>& TARGET_TYPES_ALWAYS_ALL() {
  static const std::vector<std::string> ids =
      snapshot::literal(MODULE, "TARGET_TYPES_ALWAYS_ALL").get<std::vector<std::string>>();
  return ids;
}

std::vector<std::string> whole_tree_names() {
  std::vector<std::string> out;
  collect(TARGET_TYPE_TREES().at("all").at("All"), out);
  return out;
}

}  // namespace wendral::ed_action_panels
