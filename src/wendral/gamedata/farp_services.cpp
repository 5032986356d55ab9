// Reads the shipped FARP service table once, on first use.
#include "wendral/gamedata/farp_services.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "wendral/gamedata/embedded_data.h"

namespace wendral::farp_services {
namespace {

using json = nlohmann::ordered_json;

const json& table() {
  static const json t = [] {
    auto bytes = embedded::find("farp_services.json");
    if (!bytes) throw std::runtime_error("the FARP service table farp_services.json was not shipped");
    return json::parse(*bytes);
  }();
  return t;
}

std::set<std::string> types_of(std::string_view side) {
  std::set<std::string> out;
  const json& sides = table().at("service_table");
  auto it = sides.find(std::string(side));
  if (it == sides.end()) return out;
  for (const auto& [service, alternatives] : it->items())
    for (const json& alternative : alternatives)
      for (const json& type : alternative) out.insert(type.get<std::string>());
  return out;
}

}  // namespace

double SERVICE_RADIUS_M() { return table().at("service_radius_m").get<double>(); }

const std::set<std::string>& _service_types(std::string_view side) {
  static const std::set<std::string> blue = types_of("blue"), red = types_of("red"), none;
  if (side == "blue") return blue;
  if (side == "red") return red;
  return none;
}

const std::map<std::string, std::string, std::less<>>& pad_types() {
  static const std::map<std::string, std::string, std::less<>> t = [] {
    std::map<std::string, std::string, std::less<>> out;
    for (const auto& [kind, type] : table().at("farp_kinds").items()) {
      out[kind] = kind;
      out[type.get<std::string>()] = kind;
    }
    return out;
  }();
  return t;
}

}  // namespace wendral::farp_services
