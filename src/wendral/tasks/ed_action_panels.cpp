// Readers of the shipped panel tables.
#include "wendral/tasks/ed_action_panels.h"

namespace wendral::ed_action_panels {

using json = nlohmann::ordered_json;

// Reads rows of the panel snapshot by action id and turns them into lists of names; an id without
// a row gives nullopt, which callers can tell from a row that is empty.
snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

namespace {

std::optional<std::vector<std::string>> row(std::string_view table, std::string_view action_id) {
  const json& t = snapshot::literal(MODULE, table);
  auto it = t.find(std::string(action_id));
  if (it == t.end()) return std::nullopt;
  // A row that is not an array of strings makes this conversion throw; it is not treated as
  // absent.
  return it->get<std::vector<std::string>>();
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

}  // namespace wendral::ed_action_panels
