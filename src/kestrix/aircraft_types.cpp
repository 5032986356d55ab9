// The aircraft type tables and the library's base aircraft types.
#include "kestrix/aircraft_types.h"

#include <algorithm>

namespace kestrix {

const UnitPropertyDescription* FlyingType::property(std::string_view identifier) const {
  for (const auto& [key, desc] : properties)
    if (key == identifier) return &desc;
  return nullptr;
}

const FlyingType& plane_type_base() {
  static const FlyingType base = [] {
    FlyingType t;
    t.helicopter = false;
    return t;
  }();
  return base;
}

const FlyingType& helicopter_type_base() {
  static const FlyingType base = [] {
    FlyingType t;
    t.helicopter = true;
    return t;
  }();
  return base;
}

FlyingTypeRef TypeMap::find(std::string_view id) const {
  auto it = types_.find(id);
  return it == types_.end() ? nullptr : it->second;
}

void TypeMap::set(const std::string& id, FlyingTypeRef type) {
  auto [it, fresh] = types_.insert_or_assign(id, std::move(type));
  if (fresh) order_.push_back(id);
}

bool TypeMap::erase(std::string_view id) {
  auto it = types_.find(id);
  if (it == types_.end()) return false;
  types_.erase(it);
  order_.erase(std::find(order_.begin(), order_.end(), id));
  return true;
}

TypeMap& plane_map() {
  static TypeMap map;
  return map;
}

TypeMap& helicopter_map() {
  static TypeMap map;
  return map;
}

FlyingTypeRef known_type(const TypeMap& map, std::string_view id) {
  FlyingTypeRef t = map.find(id);
  return t && !t->synthesized_mod_type ? t : nullptr;
}

std::vector<FlyingTypeRef> known_types(const TypeMap& map) {
  std::vector<FlyingTypeRef> out;
  for (const std::string& id : map.ids())
    if (FlyingTypeRef t = known_type(map, id)) out.push_back(t);
  return out;
}

}  // namespace kestrix
