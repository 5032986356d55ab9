// Map names: the alias table, the data-built map types and the mission library's own maps.
#include "wendral/terrain_registry.h"

#include <unicode/unistr.h>

#include "wendral/ed_airfield_data.h"

namespace wendral::terrain_registry {
namespace {

// Goes through ICU instead of byte by byte, so that letters outside ASCII in UTF-8 names are
// lowered too.
std::string lower(const std::string& s) {
  std::string out;
  icu::UnicodeString::fromUTF8(s).toLower().toUTF8String(out);
  return out;
}

std::string trimmed(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  size_t a = s.find_first_not_of(ws);
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}

// A library_class that is not a string, such as null, becomes empty, which is what library_maps
// tests to leave a map out.
MapType from_record(const mcp::json& rec) {
  MapType t;
  t.name = rec["theatre"].get<std::string>();
  t.miz_theatre = rec["miz_theatre"].get<std::string>();
  t.library_class = rec["library_class"].is_string() ? rec["library_class"].get<std::string>() : "";
  return t;
}

}  // namespace

// Keys must be stored in the folded form catalog_name builds, or they are never matched. Each
// value is looked up again as a record name there, so it is not itself the final answer.
const std::map<std::string, std::string>& TO_CLASS() {
  static const std::map<std::string, std::string> t = {
      {"caucasus", "Caucasus"},         {"syria", "Syria"},
      {"kola", "Kola"},                 {"pg", "PersianGulf"},
      {"persiangulf", "PersianGulf"},   {"marianas", "MarianaIslands"},
      {"mariana", "MarianaIslands"},    {"marianaislands", "MarianaIslands"},
      {"marianaislandswwii", "MarianaIslandsWWII"}, {"marianaswwii", "MarianaIslandsWWII"},
      {"nevada", "Nevada"},             {"ntts", "Nevada"},
      {"normandy", "Normandy"},         {"channel", "TheChannel"},
      {"thechannel", "TheChannel"},     {"sinai", "Sinai"},
      {"sinaimap", "Sinai"},            {"falklands", "Falklands"},
      {"falkland", "Falklands"},        {"iraq", "Iraq"},
      {"afghanistan", "Afghanistan"},   {"germanycw", "Germany"},
      {"germany", "Germany"},           {"germanycoldwar", "Germany"},
  };
  return t;
}

// Takes the name as it stands: no trimming and no alias lookup, unlike catalog_name.
std::optional<MapType> terrain_class(const std::string& name) {
  auto rec = ed_airfield_data::theatre_data(name);
  if (!rec) return std::nullopt;
  return from_record(*rec);
}

// Built once, on the first call, and shared afterwards. If two records carry the same
// library_class, emplace keeps the first.
const std::map<std::string, MapType>& library_maps() {
  static const std::map<std::string, MapType> maps = [] {
    std::map<std::string, MapType> out;
    for (const auto& catalogue : ed_airfield_data::theatres()) {
      MapType t = from_record(*ed_airfield_data::theatre_data(catalogue));
      if (!t.library_class.empty()) out.emplace(t.library_class, t);
    }
    return out;
  }();
  return maps;
}

// Tries the direct record, then the alias table, then the mission-file names; the first hit wins.
std::string catalog_name(const std::string& name) {
  std::string t = trimmed(name);
  if (auto rec = ed_airfield_data::theatre_data(t)) return (*rec)["theatre"].get<std::string>();
  std::string key;
  // " Persian-Gulf " is trimmed to "Persian-Gulf" and, if that has no record, folded to
  // "persiangulf", which the alias table turns into "PersianGulf" for a second lookup.
  for (char c : lower(t))
    if (c != ' ' && c != '-' && c != '_') key += c;
  auto alias = TO_CLASS().find(key);
  // An alias whose target has no record does not end the search; it falls through to the loop
  // below.
  if (alias != TO_CLASS().end())
    if (auto rec = ed_airfield_data::theatre_data(alias->second)) return (*rec)["theatre"].get<std::string>();
  for (const auto& catalogue : ed_airfield_data::theatres()) {
    auto rec = *ed_airfield_data::theatre_data(catalogue);
    // Compares the trimmed name with case ignored but with its spaces, hyphens and underscores
    // kept, so these must match the mission-file text.
    if (lower(rec["miz_theatre"].get<std::string>()) == lower(t)) return catalogue;
  }
  return t;
}

}  // namespace wendral::terrain_registry
