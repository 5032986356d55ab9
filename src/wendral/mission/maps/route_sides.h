// The side of the map a ship's or a ground group's route keeps: the straight legs between its waypoints, read by
// the land and water checks' reader (the terrain pack, else the shipped shoreline). A ship sails straight from one
// waypoint to the next and runs aground on land across its leg; a vehicle driving off the road drives straight into
// water across its leg.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "wendral/mission/maps/terrain_checks.h"

namespace kestrix {
class Table;
}

namespace wendral::route_sides {

// The longest spacing of the samples along a leg, the shortest leg that is sampled at all, and the cap on the
// number of sample intervals of one leg.
inline constexpr double LEG_STEP_M = 100.0;
inline constexpr int LEG_MAX_SAMPLES = 300;

// Where a leg first runs on the wrong side (land for a ship, water for a ground group) for longer than the shore's
// band: the first sample of that stretch, the stretch's length and the band it is longer than; and the leg's whole
// run on the wrong side, every stretch of it, with the number of those stretches.
struct Crossing {
  double x = 0, y = 0;
  double run_m = 0;
  double band_m = 0;
  double total_m = 0;
  int pieces = 1;
};

// The leg from `a` to `b` sampled at most LEG_STEP_M apart (its ends not sampled; a leg of LEG_STEP_M or less not at
// all). A stretch of consecutive samples read as the wrong side is as long as its samples times their spacing; a
// sample the reader cannot tell (within the shoreline's band of the shore) ends a stretch. The band is the sea
// shore's accuracy, or the inland sea's where the shore before the stretch is one (the Caspian's): editor-saved
// routes touch water for up to 499 m, on bridges and fords, where the shoreline is that far off. Nothing when no
// stretch is longer than its band; otherwise the first that is, and every stretch of the leg in the whole run.
std::optional<Crossing> leg_crossing(const std::string& map, const terrain_checks::MapWater& water, bool ship,
                                     std::pair<double, double> a, std::pair<double, double> b);

// One end of a route's leg: its point, where it stands and how `water` reads it there.
struct LegEnd {
  const kestrix::Table& point;
  std::pair<double, double> at;
  std::optional<bool> water;
};
// leg_crossing of a route's leg between two of its points, where it is judged: not where either end stands on the
// wrong side (that waypoint is told of by its own sentence), nor a ground group's leg driven by the road (by_road).
std::optional<Crossing> route_leg_crossing(const std::string& map, const terrain_checks::MapWater& water, bool ship,
                                           const LegEnd& from, const LegEnd& to);

// The words of a crossing of leg WP `from`->WP `from` + 1 first met at `lat`/`lon`: "route leg WP 1->WP 2 crosses
// land near 45.12345/37.40000 for about 42000 m, more than ...", with the whole run where the leg crosses in more
// than one piece ("..., and for about 10800 m in all, in 3 pieces"), a ship's with what it does there.
std::string crossing_words(bool ship, std::size_t from, const Crossing& crossing, double lat, double lon);

// The surface a point read as `water` (or land) is named by: the pack's class where its grid holds the point
// ("SHALLOW_WATER", "ROAD"), else "WATER" or "LAND", by the map's shipped shoreline.
struct Surface {
  std::string name;  // "ROAD", or "LAND, by the map's shipped shoreline"
  bool by_pack = false;
};
Surface surface_of(const std::string& map, double x, double y, bool water);

// Whether a ground group's leg between the waypoints `from` and `to` is driven by the road: either of them holds
// the road's action ("On Road"), and the game takes the roads between them, not the straight line.
bool by_road(const kestrix::Table& from, const kestrix::Table& to);

}  // namespace wendral::route_sides
