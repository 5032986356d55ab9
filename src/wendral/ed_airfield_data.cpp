// The built-in per-map records, read once from their data table.
#include "wendral/ed_airfield_data.h"

#include <unicode/unistr.h>

#include "wendral/embedded_data.h"

namespace wendral::ed_airfield_data {
namespace {

// Serves the per-map records from one embedded table that is parsed on first use and shared by
// both lookups. If the data is absent the table is an empty object, so theatres() is empty and
// theatre_data finds nothing, without an error.
const mcp::json& table() {
  static const mcp::json t = [] {
    auto bytes = embedded::find("ed_airfield_new_mission.json");
    if (!bytes) return mcp::json::object();
    return mcp::json::parse(*bytes)["THEATRES"];
  }();
  return t;
}

// Full Unicode case folding rather than lowering, so "STRASSE" and "straße" compare equal.
std::string folded(const std::string& s) {
  std::string out;
  icu::UnicodeString::fromUTF8(s).foldCase().toUTF8String(out);
  return out;
}

}  // namespace

const std::vector<std::string>& theatres() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (auto it = table().begin(); it != table().end(); ++it) out.push_back(it.key());
    return out;
  }();
  return names;
}

std::optional<mcp::json> theatre_data(const std::string& name) {
  const std::string key = folded(name);
  for (auto it = table().begin(); it != table().end(); ++it)
    if (folded(it.key()) == key) return it.value();
  // A second pass, so that a catalogue name anywhere in the table wins over a library class in an
  // earlier record. A class that is not a string is passed over.
  for (auto it = table().begin(); it != table().end(); ++it) {
    const auto& cls = it.value()["library_class"];
    if (cls.is_string() && folded(cls.get<std::string>()) == key) return it.value();
  }
  return std::nullopt;
}

}  // namespace wendral::ed_airfield_data
