// Map names: every spelling a map answers to, the map types the system knows, and catalogue names.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wendral::terrain_registry {

// A map type: the catalogue name (the terrain's `name`), the theatre text a mission file carries,
// and the mission library's type name (empty where the library has none).
struct MapType {
  std::string name;
  std::string miz_theatre;
  std::string library_class;
};

// From a map spelling (lower case, without spaces, hyphens or underscores) to the library's type name.
const std::map<std::string, std::string>& TO_CLASS();

// The map type the system's own map data gives for a name (compared without regard to case), or nothing.
std::optional<MapType> terrain_class(const std::string& name);

// The mission library's own map types, by type name, in ascending code-point order.
const std::map<std::string, MapType>& library_maps();

// A map's catalogue name from any of its spellings; an unknown name comes back trimmed.
std::string catalog_name(const std::string& name);

}  // namespace wendral::terrain_registry
