// Tree-clearing zones found by their group's name.
#include "wendral/tools/tree_clear.h"

#include <string>

#include "wendral/triggers/trigger_section.h"

namespace wendral::tree_clear {

using kestrix::TableRef;
using kestrix::Value;

TableRef _tree_clear_zone_for(const kestrix::Mission& mission, std::string_view group_name) {
  const std::string base = std::string(TREE_CLEAR_ZONE_PREFIX) + std::string(group_name);
  for (const TableRef& zone : trigger_section::zones(mission)) {
    const Value* name = zone->find("name");
    if (!name || !name->if_text()) continue;
    const std::string& n = *name->if_text();
    if (n == base || n.rfind(base + "#", 0) == 0) return zone;
  }
  return nullptr;
}

mcp::json _move_tree_clear(kestrix::Mission& mission, std::string_view group_name, double dx, double dy) {
  TableRef zone = _tree_clear_zone_for(mission, group_name);
  if (!zone) return nullptr;
  zone->set("x", Value(kestrix::as_number(zone->find("x")).value_or(0.0) + dx));
  zone->set("y", Value(kestrix::as_number(zone->find("y")).value_or(0.0) + dy));
  const auto id = kestrix::whole_number(zone->find("zoneId"));
  return {{"zone_id", id ? mcp::json(*id) : mcp::json(nullptr)}, {"zone_name", *zone->find("name")->if_text()}};
}

}  // namespace wendral::tree_clear
