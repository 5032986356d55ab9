// Reads the shipped air-defence table once, on first use.
#include "wendral/picture/threat_ranges.h"

#include <map>

#include <nlohmann/json.hpp>

#include "wendral/gamedata/embedded_data.h"

namespace wendral::picture {

namespace {

struct Table {
  std::map<std::string, ThreatType, std::less<>> rows;
  std::string version;
};

const Table& table() {
  // The lambda runs on the first call only, and other threads calling meanwhile wait for it. If
  // the parse or a lookup throws, the table stays unmade and the next call tries again.
  static const Table t = [] {
    Table out;
    const auto bytes = embedded::find("threat_ranges.json");
    // Without the embedded file the table is empty: each type then has no row, and the version is
    // an empty string.
    if (!bytes) return out;
    const auto doc = nlohmann::json::parse(*bytes);
    out.version = doc.value("DCS_VERSION", "");
    for (const auto& [name, row] : doc.at("TYPES").items())
      out.rows.emplace(name, ThreatType{row.at("kind").get<std::string>(), row.at("threat_range_m").get<double>()});
    return out;
  }();
  return t;
}

}  // namespace

std::optional<ThreatType> threat_type(std::string_view unit_type) {
  const auto& rows = table().rows;
  // The map's std::less<> lets the string_view be looked up without building a string.
  auto it = rows.find(unit_type);
  if (it == rows.end()) return std::nullopt;
  return it->second;
}

std::string threat_table_version() { return table().version; }

}  // namespace wendral::picture
