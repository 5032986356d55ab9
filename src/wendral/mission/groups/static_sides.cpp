// The side of the shore a static stands on, by its file and then its type, and its kind's name in a refusal.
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

// The category a file stores for a moored ship, and for a balloon; the unit database's category of a balloon.
constexpr std::string_view STORED_SHIP = "Ships";
constexpr std::string_view STORED_BALLOON = "LTAvehicles";
constexpr std::string_view ED_BALLOON = "LTAvehicle";

bool airborne(std::string_view type, std::string_view stored_category) {
  return stored_category == STORED_BALLOON || static_shape::ed_category(type) == std::optional<std::string>(ED_BALLOON);
}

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

Side side_of(std::string_view type, std::string_view stored_category) {
  if (stored_category == STORED_SHIP) return Side::water;
  if (airborne(type, stored_category)) return Side::either;
  if (is_ship(type) || OFFSHORE_HELIPORTS.count(type)) return Side::water;
  if (EITHER_SIDE.count(type)) return Side::either;
  return Side::land;
}

Side side_for_a_move(Side own, std::optional<bool> water_now) {
  if (own == Side::either || !water_now) return own;
  return *water_now == (own == Side::water) ? own : Side::either;
}

std::string label_of(std::string_view type, std::string_view stored_category) {
  if (stored_category == STORED_SHIP || is_ship(type)) return "Ship statics";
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
