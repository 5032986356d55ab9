// Makes an approximate terrain pack for one map from public data: the map's grid of elevation and surface in the
// terrain store's own format, written into the store with its pack record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "kestrix/terrain.h"
#include "relief.h"

namespace terrain_pack {

// A refusal of the request or its inputs: the message is the sentence to print.
struct PackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr double MIN_RESOLUTION_M = 100;
inline constexpr double MAX_RESOLUTION_M = 10000;
inline constexpr double DEFAULT_RESOLUTION_M = 1000;
// The most grid nodes one pack may hold: 150 MB of grid, ten times a whole map at the default resolution.
inline constexpr std::uint64_t MAX_NODES = 50'000'000;

struct Box {
  double lat1, lon1, lat2, lon2;  // two corners: south-west, then north-east
};

// The map under its canonical name (any letter case of a supported map's name), or PackError with the terrain
// manager's sentence for a name it does not know.
std::shared_ptr<kestrix::Terrain> resolve_map(const std::string& name);

// The grid: nodes at xmin + ix * res (ix < h, along x, northwards) and ymin + iy * res (iy < w, eastwards).
struct Plan {
  std::string map;
  std::int32_t xmin = 0, ymin = 0;
  std::uint32_t w = 0, h = 0;
  std::uint16_t res = 0;
};

// The grid over the map's frame, or over the box's projection cut to the frame; PackError for a resolution out
// of range, an inverted box, a box off the frame or a grid of more than MAX_NODES.
Plan plan_grid(const kestrix::Terrain& map, double res_m, const std::optional<Box>& box);

// The latitude and longitude box every node of the plan falls in.
struct GeoBox {
  double south, north, west, east;
};
GeoBox geo_extent(const kestrix::Terrain& map, const Plan& plan);

// What the shorelines say at a point: 0 sea, 1 land, 2 inland water (a lake or a pond).
using LandClass = std::function<int(double lat, double lon)>;

// The grid file's bytes: elevation from the relief (the sea at 0 m, a lake never below 0 m) and the surface
// LAND or WATER from the shorelines, at every node.
std::string grid_bytes(const kestrix::Terrain& map, const Plan& plan, const Relief& relief, const LandClass& land);

// The shorelines rasterised by GMT's grdlandmask over a box at a step, kept in memory; PackError when GMT or the
// GSHHG files are missing (naming the packages) or the run fails.
class GmtLandMask {
 public:
  GmtLandMask(const GeoBox& box, double step_deg);
  int at(double lat, double lon) const;

 private:
  GeoBox box_;
  double step_;
  std::uint32_t cols_ = 0, rows_ = 0;
  std::string cells_;
};

// The pack record's description of what a generated pack is: its sources, resolution and what it lacks.
nlohmann::ordered_json approximate_note(const Plan& plan, const std::string& relief_source);

// Writes the grid into the store under the map's name through a temporary file and a rename, then the pack
// record; PackError when the store already holds a pack that was not generated (a maker's pack comes first) or
// cannot be written.
void install(const std::filesystem::path& store, const Plan& plan, const std::string& grid,
             const nlohmann::ordered_json& note);

}  // namespace terrain_pack
