// The side of the shore a static stands on, and its kind's name in a refusal.
#include "wendral/mission/groups/static_sides.h"

#include <map>
#include <set>

#include "wendral/gamedata/ed_static_objects_data.h"
#include "wendral/mission/groups/static_shape.h"

namespace wendral::static_sides {

namespace {

// The heliports that stand at sea, and the structures the editor's files stand on either side of the shore.
const std::set<std::string, std::less<>> OFFSHORE_HELIPORTS = {"Oil rig", "Gas platform"};
const std::set<std::string, std::less<>> EITHER_SIDE = {"Oil platform", "Oil derrick"};

// A refusal's name for statics of a unit database category.
const std::map<std::string, std::string, std::less<>> CATEGORY_LABELS = {
    {"Heliport", "FARPs and helipads"}, {"GrassAirfield", "Grass airfields"}, {"Fortification", "Buildings and structures"},
    {"Warehouse", "Warehouses"},        {"Cargo", "Cargo statics"}};
// And for a type of the aircraft and vehicle tables.
const std::map<std::string, std::string, std::less<>> KIND_LABELS = {
    {"plane", "Aircraft statics"}, {"helicopter", "Aircraft statics"}, {"vehicle", "Vehicle statics"}};

}  // namespace

bool is_ship(std::string_view type) {
  return !ed_static_objects_data::find(type) && static_shape::_kind(type) == std::optional<std::string>("ship");
}

Side side_of(std::string_view type) {
  if (is_ship(type) || OFFSHORE_HELIPORTS.count(type)) return Side::water;
  if (EITHER_SIDE.count(type)) return Side::either;
  return Side::land;
}

std::string label_of(std::string_view type) {
  if (is_ship(type)) return "Ship statics";
  if (OFFSHORE_HELIPORTS.count(type)) return "Oil rigs and gas platforms";
  // The unit database's category, else the static catalogue's.
  std::optional<std::string> category = static_shape::ed_category(type);
  if (!category)
    if (const auto* object = ed_static_objects_data::find(type)) category = object->category;
  if (category)
    if (auto it = CATEGORY_LABELS.find(*category); it != CATEGORY_LABELS.end()) return it->second;
  if (const auto kind = static_shape::_kind(type))
    if (auto it = KIND_LABELS.find(*kind); it != KIND_LABELS.end()) return it->second;
  return "Static objects";
}

}  // namespace wendral::static_sides
