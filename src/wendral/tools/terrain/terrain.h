// The terrain query tools: questions about a map asked by latitude and longitude, answered from the map's
// installed terrain pack (water, nearest land and road, samples, profiles); they need no open mission.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kestrix/terrain.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/text/errors.h"

namespace wendral::tools::terrain {

using json = mcp::json;

inline constexpr double ROAD_SEARCH_MAX_M = 50000.0;
// The nearest-land search's own reach: its work grows with the square of the radius.
inline constexpr double LAND_SEARCH_MAX_M = 100000.0;
inline constexpr std::size_t BATCH_LIMIT = 500;

struct TerrainToolRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// Registers the terrain tools, in their order, in the reading set.
void register_(mcp::Server& server, SessionManager& sessions);

// The latitude and longitude of a position record; refuses an x/y form, both forms or neither, the sentence
// after `where` and a colon.
std::pair<double, double> _latlon_from_position(const json& p, const std::string& where);
// A number as text: a whole number without a fraction (-0.0 as 0), else its shortest round-trip form.
std::string _m(double v);
// The point distance_m along a compass bearing over a flat earth; the longitude is brought into -180..180.
std::pair<double, double> _offset_latlon(double lat, double lon, double bearing_deg, double distance_m);
double _haversine_m(double lat1, double lon1, double lat2, double lon2);
// The terrain instance a theater text names, cached by its trimmed, lower-cased text; null when none.
std::shared_ptr<kestrix::Terrain> _resolve_terrain_instance(const std::string& theater);
// The ray-casting test of a (lat, lon) polygon.
bool _point_in_polygon(double lat, double lon, const std::vector<std::pair<double, double>>& poly);
// The terrain tools' answer to "land or water?" at a point: its side, the source that answered ("dat" the named
// theater's pack, "shoreline" its shipped shoreline, "gshhg" the coarse path) and, where the map's own data
// answered, whether the point lies within that source's accuracy of the shore (the coarse path cannot tell).
struct WaterAnswer {
  bool water = false;
  std::string source;
  std::optional<bool> near_shore;
};
// The map's one land-and-water reader (terrain_checks::MapWater) of a theater, found once for many points; without
// a theater, the shipped shoreline of the first theatre whose area holds a point; else the coarse path.
class WaterClassifier {
 public:
  explicit WaterClassifier(const std::optional<std::string>& theater);
  WaterAnswer at(double lat, double lon) const;

 private:
  bool named_ = false;
  std::shared_ptr<kestrix::Terrain> terrain_;
  std::shared_ptr<const terrain_checks::MapWater> water_;
};
// (is water, source) of a point, as WaterClassifier answers it.
std::pair<bool, std::string> _classify_water(double lat, double lon, const std::optional<std::string>& theater);
// The reason water cannot be answered for a named theater (its pack is missing), or none.
std::optional<std::string> _water_unavailable_reason(const std::optional<std::string>& theater);

}  // namespace wendral::tools::terrain
