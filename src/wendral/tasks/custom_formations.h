// The mission's customFormations as the editor's save writes it: the templates the mission uses, each once,
// with the unit positions of the template library, or of the opened file where the library lacks a name.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/value.h"

namespace wendral::custom_formations {

// One template unit: its offsets as numbers, and dx, dy and heading exactly as the template file holds them.
struct TemplateUnit {
  double dx = 0;
  double dy = 0;
  struct Raw {
    kestrix::Value dx, dy, heading;  // nil where the file lacks one
  };
  std::optional<Raw> raw;
};
// Template name to its units, in the template's own unit order.
using Library = std::map<std::string, std::vector<TemplateUnit>>;
// Where the template library comes from; until one is installed the library is empty.
void set_library_source(std::function<const Library&()> source);
// The installed library, or the empty one.
const Library& library();

// The values of a list: a table's values at 1, 2, 3 ... up to the first gap.
std::vector<kestrix::Value> _ordered(const kestrix::Value* value);
// The template names the mission table uses, each once, in the order they are met.
std::vector<std::string> used(const kestrix::Table& mission_table);
// The table to write, or nothing when no template is used.
kestrix::TableRef formations(const kestrix::Table& mission_table, const kestrix::Value* file_forms);
// Sets or removes the table's customFormations.
void write(const kestrix::Mission& mission, kestrix::Table& mission_table);
// Puts write into the save pipeline, once.
void install();

}  // namespace wendral::custom_formations
