// A get_route reply's route sent back as set_route's waypoints, as the route tests and the shoreline tests send it.
#pragma once

#include <map>
#include <string>

#include "support.h"

namespace write_test {

// The route of a get_route reply, sent back as set_route's waypoints: each point's stored type, place, altitude,
// speed and airfield; `types` puts another type at an index.
inline json waypoints_as_read(const Call& read, const std::map<std::size_t, std::string>& types = {}) {
  json out = json::array();
  for (const json& wp : read.reply["waypoints"]) {
    json spec = {{"position", {{"x", wp["x"]}, {"y", wp["y"]}}}, {"altitude_m", wp["alt"]},
                 {"speed_kmh", wp["speed"].get<double>() * 3.6}, {"type", wp["type"]}};
    if (wp.contains("alt_type")) spec["alt_type"] = wp["alt_type"];
    if (wp.contains("airdromeId")) spec["airdrome_id"] = wp["airdromeId"];
    if (auto it = types.find(out.size()); it != types.end()) spec["type"] = it->second;
    out.push_back(std::move(spec));
  }
  return out;
}

}  // namespace write_test
