// The static object types of the game's unit database (cargo, fortification, ground object and warehouse
// catalogues): each type's catalogue, category, shape name, rate and whether it can be cargo.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_static_objects_data {

inline constexpr const char* MODULE = "ed_static_objects_data";

snapshot::Stamps stamps();

struct StaticObject {
  std::string catalogue;  // "cargo", "fortification", "ground_object" or "warehouse"
  std::optional<std::string> category;
  std::optional<std::string> shape_name;
  std::optional<std::int64_t> rate;
  bool can_cargo = false;
};

// Type id to its entry.
const std::map<std::string, StaticObject, std::less<>>& STATIC_OBJECTS();
// The entry of a type, or null.
const StaticObject* find(std::string_view type_id);

}  // namespace wendral::ed_static_objects_data
