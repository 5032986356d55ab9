// A picture's request: what it frames, its side, layers and size, and the check that turns a tool's arguments into
// one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/text/errors.h"

namespace wendral::picture {

using json = nlohmann::ordered_json;

// A picture request refused; its text is the user's sentence.
struct MapRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// What the picture frames.
struct Area {
  enum class Kind { Mission, Group, Zone, Airdrome, Point };
  Kind kind = Kind::Mission;
  std::int64_t group_id = 0;   // Group, once resolved
  std::string zone_name;       // Zone
  std::int64_t airdrome_id = 0;
  double x = 0, y = 0, radius_m = 0;  // Point: the centre in map metres and the radius
};

struct MapRequest {
  std::string coalition = "all";   // "all", "blue", "red", "neutral"
  std::vector<std::string> layers;  // empty: the default layers
  int width_px = 1024;
  // Set: the picture is a fixed page of width_px x page_height_px (a kneeboard page), the area fitted into it.
  std::optional<int> page_height_px;
  Area area;
  // Waypoint numbers as another page prints them, by 0-based route index, for the area's group only.
  std::map<int, int> waypoint_numbers;
  // Waypoint places (map x, y) as another page prints them, by 0-based route index, for the area's group only: a
  // take-off or landing on a ship where the ship is at that waypoint's time.
  std::map<int, std::pair<double, double>> waypoint_places;
};

// Turns a tool's arguments (`area`, `width_px`, `coalition`, `layers`; each absent or null for its default) into a
// request on the mission, refusing what names nothing in it or lies out of range, each sentence ending with
// `nothing_done` (" Nothing was changed." for a writing tool; empty for a reading one). `sides` lists the sides
// the tool takes; `briefing` picks the briefing picture's default layers.
MapRequest parse_map_request(kestrix::Mission& mission, const json& args, std::string_view nothing_done,
                             const std::vector<std::string>& sides, bool briefing = false);

}  // namespace wendral::picture
