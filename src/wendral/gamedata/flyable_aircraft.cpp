// The two fixed verdict lists, read from their data file on first use.
#include "wendral/gamedata/flyable_aircraft.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "wendral/gamedata/embedded_data.h"

namespace wendral::flyable_aircraft {

namespace {

using Set = std::set<std::string, std::less<>>;

// Loads two sets of aircraft type ids from one embedded JSON file and answers which set holds an
// id. lists() fills both together on first use, and the three public functions read that one
// object.
struct Lists {
  Set flyable, ai_only;
};

const Lists& lists() {
  static const Lists l = [] {
    // A missing file or key throws and leaves the static unset, so the next call tries the whole
    // load again.
    auto bytes = embedded::find("flyable_aircraft.json");
    if (!bytes) throw std::runtime_error("flyable_aircraft.json was not shipped");
    auto doc = nlohmann::json::parse(*bytes);
    Lists out;
    for (const auto& id : doc.at("FLYABLE")) out.flyable.insert(id.get<std::string>());
    for (const auto& id : doc.at("AI_ONLY")) out.ai_only.insert(id.get<std::string>());
    return out;
  }();
  return l;
}

}  // namespace

const Set& FLYABLE() { return lists().flyable; }
const Set& AI_ONLY() { return lists().ai_only; }

std::optional<std::string> verdict(std::string_view type_id) {
  // The flyable list is tried first, so an id in both lists answers "flyable".
  if (lists().flyable.contains(type_id)) return "flyable";
  if (lists().ai_only.contains(type_id)) return "ai_only";
  return std::nullopt;
}

}  // namespace wendral::flyable_aircraft
