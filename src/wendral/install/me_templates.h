// The Mission Editor's group template library: the game's shipped templates.lua and the user's own, merged as
// the editor's loader merges them, templates of unit types this installation lacks left out, read once and
// cached until the install path changes; the template records and their layout on the map.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace wendral::me_templates {

inline constexpr const char* TEMPLATES_ENV = "DCS_TEMPLATES_FILE";
inline constexpr const char* USER_TEMPLATES_ENV = "DCS_USER_TEMPLATES_FILE";
inline constexpr const char* REL_PATH = "MissionEditor/data/scripts/templates.lua";

// What one template file may hold. The game's own file holds 44 templates of at most 27 units, and no group of a
// real mission holds more than 39 units; these bounds are far past any file the editor writes, and keep a damaged
// or crafted file from holding hundreds of megabytes for the life of the server. A group of 20,000 units still
// places in well under a second, so a template that large is still placed.
inline constexpr std::size_t MAX_TEMPLATES_PER_FILE = 10000;
inline constexpr std::size_t MAX_UNITS_PER_TEMPLATE = 20000;
inline constexpr std::size_t MAX_UNITS_PER_FILE = 100000;

// A template file past MAX_TEMPLATES_PER_FILE or MAX_UNITS_PER_FILE: none of it is read. The text is the rest of
// a sentence after the file's name ("holds 12000 templates, more than ..."); the status record lists each such
// sentence, the file named, under "refused", with too_large_sentence of each template passed over for its size.
struct FileTooLarge : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The template kinds a template group places as one group.
inline constexpr std::array<const char*, 2> PLACEABLE_KINDS = {"vehicle", "ship"};

// One unit of a template: offsets in metres from the template's origin (dx north, dy east), the heading in
// degrees in [0, 360); `raw` holds the file's dx, dy and heading as written (nil where absent).
struct TemplateUnit {
  std::string type;
  double dx = 0;
  double dy = 0;
  double heading_deg = 0;
  kestrix::Value skill;  // as the file holds it; nil when absent
  std::map<std::string, kestrix::Value> raw;

  // Equal in type, dx, dy, heading and skill; `raw` takes no part.
  friend bool operator==(const TemplateUnit& a, const TemplateUnit& b);
};

// One template: its name after the merge, the country id as the file holds it (nil when absent), its units in
// the template's order and its kind (the file's `type`, or none).
struct SiteTemplate {
  std::string name;
  kestrix::Value country_id;
  std::vector<TemplateUnit> units;
  std::optional<std::string> kind;

  std::size_t unit_count() const { return units.size(); }
  // (north extent, east extent): the spread of dx and of dy over the units.
  std::pair<double, double> extent_m() const;
  // Twice the greatest distance of a unit from the layout's centroid.
  double footprint_m() const;
  // Equal in country id (numbers by value), kind and units; the name takes no part.
  friend bool operator==(const SiteTemplate& a, const SiteTemplate& b);
};

// (unit type, map x, map y, unit heading in degrees) per unit, the template's origin on (cx, cy), the formation
// turned by heading_deg and its offsets scaled by the spacing factor (never below 0.1).
std::vector<std::tuple<std::string, double, double, double>> placements(const SiteTemplate& tpl, double cx, double cy,
                                                                        double heading_deg = 0.0,
                                                                        double spacing_factor = 1.0);

// Template name to template, in the order each name first entered the library.
struct Library {
  std::vector<std::string> order;
  std::map<std::string, SiteTemplate, std::less<>> by_name;
  // The names whose entry holds a user's template.
  std::set<std::string, std::less<>> yours;
  // The templates passed over for holding more than MAX_UNITS_PER_TEMPLATE units, with their unit counts.
  std::map<std::string, std::size_t, std::less<>> too_large;
  std::size_t size() const { return order.size(); }
  bool empty() const { return order.empty(); }
  const SiteTemplate* find(std::string_view name) const;
};

// The sentence, without its full stop, for a template passed over for holding `units` units, past
// MAX_UNITS_PER_TEMPLATE.
std::string too_large_sentence(std::string_view name, std::size_t units);

// The merged library, read on first use (or again when `force`); never throws.
const Library& load_library(bool force = false);
// A copy of the status record of the last read (reading first when nothing was read).
nlohmann::ordered_json status();
// The template of exactly that name, or null.
const SiteTemplate* get(std::string_view name);
// Whether the library's entry of that name is the shipped file's template (not a user's, nor a "-copy").
bool is_shipped(std::string_view name);
// Back to the not-read state; registered with the install-change resets.
void reset_cache();

// Internals, open for tests.
// (the shipped file's path, or none with the reason).
std::pair<std::optional<std::string>, std::optional<std::string>> _templates_path();
std::optional<std::string> _user_templates_path();
// The file's `templates` table (empty when it assigns none); throws what reading or parsing throws, and
// FileTooLarge for a file past the bounds above.
kestrix::TableRef _parse_templates(const std::string& path);
// The units in key order; none when an offset or heading is no finite number (the template is then passed over).
std::optional<std::vector<TemplateUnit>> _coerce_units(const kestrix::Value* units);
// The known unit type ids and how many of the two catalogues answered.
std::pair<std::set<std::string>, int> _known_unit_types();
std::set<std::string> _user_mod_declared_types();
struct MergeCounts {
  std::int64_t user = 0, system = 0, skipped = 0;
};
// Sources are visited "user" then "system"; a missing source contributes nothing.
std::pair<Library, MergeCounts> _merge_like_ed(const std::map<std::string, kestrix::TableRef>& raw_by_source,
                                               const std::set<std::string>& known);

// ---- The site builders' templates ------------------------------------------------------------------------

// How a builder's template was chosen.
inline constexpr const char* BY_COUNTRY = "country";
inline constexpr const char* BY_DEFAULT = "default";
inline constexpr const char* BY_NAME = "name";

// Builder tool name to its usual template, and to the word every shipped template of its system is named by.
const std::vector<std::pair<std::string, std::string>>& BUILDER_TEMPLATE();
const std::vector<std::pair<std::string, std::string>>& BUILDER_FAMILY();
// The builders the game ships no template for.
const std::set<std::string>& BUILDERS_WITHOUT_TEMPLATE();

// The builder's usual template, or null.
const SiteTemplate* for_builder(std::string_view tool_name);
// Every loaded shipped template of the builder's system, by name.
std::vector<const SiteTemplate*> family(std::string_view tool_name);
// The template a site is built from for the country (none: the usual one), with how it was chosen.
std::pair<const SiteTemplate*, std::string> for_country(std::string_view tool_name,
                                                        std::optional<std::int64_t> country_id);

}  // namespace wendral::me_templates
