// The map name tables, read once from data/theater_names.json, and the lookups over them.
#include "wendral/gamedata/theater_names.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "wendral/gamedata/embedded_data.h"
#include "wendral/text/pystr.h"

namespace wendral::theater_names {

namespace {

// Turns a map's name, however spelled, into its type name, terrain folder or catalogue name. The
// rows are parsed on the first lookup and then shared by all later ones. class_name looks up the
// normalised spelling; terrain_folder and catalog_name try their own table first, then go through
// class_name and try once more. A name in no table comes back trimmed, not as an error.
struct Tables {
  std::vector<Row> to_class, to_folder, class_to_catalog;
};

std::vector<Row> rows(const nlohmann::ordered_json& doc, const char* key) {
  std::vector<Row> out;
  for (const auto& r : doc.at(key)) out.emplace_back(r.at(0).get<std::string>(), r.at(1).get<std::string>());
  return out;
}

const Tables& tables() {
  // If this throws, the static stays unset and the next call runs it again.
  static const Tables t = [] {
    auto bytes = embedded::find("theater_names.json");
    if (!bytes) throw std::logic_error("the map name tables theater_names.json were not built in");
    auto doc = nlohmann::ordered_json::parse(*bytes);
    return Tables{rows(doc, "to_class"), rows(doc, "to_folder"), rows(doc, "class_to_catalog")};
  }();
  return t;
}

// The first row with the key wins. The pointer leads into the static tables, so it stays valid
// after the call.
const std::string* lookup(const std::vector<Row>& table, std::string_view key) {
  for (const auto& [k, v] : table) {
    if (k == key) return &v;
  }
  return nullptr;
}

}  // namespace

const std::vector<Row>& TO_CLASS() { return tables().to_class; }
const std::vector<Row>& TO_FOLDER() { return tables().to_folder; }
const std::vector<Row>& CLASS_TO_CATALOG() { return tables().class_to_catalog; }

std::string norm(std::string_view name) {
  std::string lowered = pystr::lower(pystr::strip(name));
  std::string out;
  for (char c : lowered) {
    if (c != ' ' && c != '-' && c != '_') out += c;
  }
  return out;
}

std::string class_name(std::string_view name) {
  if (const std::string* hit = lookup(TO_CLASS(), norm(name))) return *hit;
  return pystr::strip(name);
}

std::string terrain_folder(std::string_view name) {
  if (const std::string* hit = lookup(TO_FOLDER(), norm(name))) return *hit;
  std::string cls = class_name(name);
  // A spelling known just to TO_CLASS can still reach its folder through the type name.
  if (const std::string* hit = lookup(TO_FOLDER(), norm(cls))) return *hit;
  return cls;
}

std::string catalog_name(std::string_view name) {
  std::string trimmed = pystr::strip(name);
  // Matched exactly, case included, because this table is keyed by type name and not by normalised
  // spelling.
  if (const std::string* hit = lookup(CLASS_TO_CATALOG(), trimmed)) return *hit;
  std::string cls = class_name(trimmed);
  if (const std::string* hit = lookup(CLASS_TO_CATALOG(), cls)) return *hit;
  return cls;
}

Spellings all_spellings(std::string_view name) {
  return Spellings{catalog_name(name), class_name(name), terrain_folder(name)};
}

}  // namespace wendral::theater_names
