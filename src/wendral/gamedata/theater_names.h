// The names a map answers to: user spellings, the mission library's type name, the game's folder, the catalogue name.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wendral::theater_names {

// One row of a name table, in the table's order.
using Row = std::pair<std::string, std::string>;

// Normalised spelling (trimmed, lower case, without blanks, hyphens and underscores) to type name; 24 rows.
const std::vector<Row>& TO_CLASS();
// Normalised spelling to folder under Mods/terrains, where it differs from the type name; 7 rows.
const std::vector<Row>& TO_FOLDER();
// Type name (exact) to catalogue name, where the two differ; 1 row.
const std::vector<Row>& CLASS_TO_CATALOG();

// The normalised spelling of a name.
std::string norm(std::string_view name);
// The mission library's type name for any spelling; an unknown name comes back trimmed.
std::string class_name(std::string_view name);
// The folder under Mods/terrains for any spelling; an unknown name comes back trimmed.
std::string terrain_folder(std::string_view name);
// The catalogue (wire) name for a type name, folder, mission-file name or spelling; unknown comes back trimmed.
std::string catalog_name(std::string_view name);

struct Spellings {
  std::string catalog;
  std::string kestrix_class;
  std::string terrain_folder;
};
// Every name the map of a given name answers to.
Spellings all_spellings(std::string_view name);

}  // namespace wendral::theater_names
