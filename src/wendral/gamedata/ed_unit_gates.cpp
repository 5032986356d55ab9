// The shipped unit capability table, decoded on first use.
#include "wendral/gamedata/ed_unit_gates.h"

#include <algorithm>

namespace wendral::ed_unit_gates {

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

namespace {

const nlohmann::ordered_json* constant(std::string_view name) {
  try {
    return &snapshot::literal(MODULE, name);
  } catch (const std::runtime_error&) {
    return nullptr;  // a table built before the export held the constant
  }
}

}  // namespace

const std::map<std::string, UnitGate, std::less<>>& UNITS() {
  static const std::map<std::string, UnitGate, std::less<>> table = [] {
    std::map<std::string, UnitGate, std::less<>> t;
    const nlohmann::ordered_json* units = constant("UNITS");
    if (!units || !units->is_object()) return t;
    for (const auto& [id, row] : units->items()) {
      UnitGate g;
      g.name = row.value("name", std::string());
      if (row.contains("flags") && row["flags"].is_array())
        for (const auto& f : row["flags"])
          if (f.is_string()) g.flags.push_back(f.get<std::string>());
      if (row.contains("attributes") && row["attributes"].is_array())
        for (const auto& a : row["attributes"])
          if (a.is_number_integer()) g.attributes.push_back(a.get<std::int64_t>());
      if (row.contains("category") && row["category"].is_string()) g.category = row["category"].get<std::string>();
      t.emplace(id, std::move(g));
    }
    return t;
  }();
  return table;
}

std::optional<bool> has_flag(std::string_view type_id, std::string_view flag) {
  auto it = UNITS().find(type_id);
  if (it == UNITS().end()) return std::nullopt;
  return std::find(it->second.flags.begin(), it->second.flags.end(), flag) != it->second.flags.end();
}

std::optional<bool> has_attribute(std::string_view type_id, std::string_view attribute) {
  auto it = UNITS().find(type_id);
  if (it == UNITS().end()) return std::nullopt;
  const nlohmann::ordered_json* names = constant("ATTRS");
  if (!names || !names->is_array()) return false;
  for (std::int64_t index : it->second.attributes)
    if (index >= 0 && static_cast<std::size_t>(index) < names->size() && (*names)[index].is_string() &&
        (*names)[index].get<std::string>() == attribute)
      return true;
  return false;
}

std::optional<std::string> category_of(std::string_view type_id) {
  auto it = UNITS().find(type_id);
  if (it == UNITS().end()) return std::nullopt;
  return it->second.category;
}

const std::map<std::string, std::int64_t, std::less<>>& TACAN_DEFAULT_CHANNEL() {
  static const std::map<std::string, std::int64_t, std::less<>> table = [] {
    std::map<std::string, std::int64_t, std::less<>> t;
    if (const nlohmann::ordered_json* c = constant("TACAN_DEFAULT_CHANNEL"); c && c->is_object())
      for (const auto& [id, channel] : c->items())
        if (channel.is_number_integer()) t.emplace(id, channel.get<std::int64_t>());
    return t;
  }();
  return table;
}

}  // namespace wendral::ed_unit_gates
