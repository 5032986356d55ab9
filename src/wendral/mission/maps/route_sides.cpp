// The legs of a route on the wrong side of the shore.
#include "wendral/mission/maps/route_sides.h"

#include <algorithm>
#include <cmath>

#include "kestrix/table_text.h"
#include "wendral/terrain/terrain_data.h"
#include "wendral/text/pyfmt.h"

namespace wendral::route_sides {

// Finds where the straight leg between two waypoints runs over land for a ship, or water for a
// ground group, for longer than the shoreline's inaccuracy. route_leg_crossing first drops legs
// that are not to be judged, then leg_crossing samples the rest and measures the stretches on the
// wrong side. crossing_words turns the result into a sentence, with the latitude and longitude
// supplied by the caller. surface_of stands apart and names the surface at a single point.
std::optional<Crossing> leg_crossing(const std::string& map, const terrain_checks::MapWater& water, bool ship,
                                     std::pair<double, double> a, std::pair<double, double> b) {
  const double dx = b.first - a.first, dy = b.second - a.second;
  const double length = std::hypot(dx, dy);
  // The negated comparison also turns away a NaN length before it reaches the integer cast below.
  if (!(length > LEG_STEP_M)) return std::nullopt;
  // A leg of 250 m gets 3 intervals of about 83 m. Beyond 30 km the cap takes over and the spacing
  // grows past LEG_STEP_M: 42 km gives 300 intervals of 140 m.
  const int n = std::min(LEG_MAX_SAMPLES, static_cast<int>(std::ceil(length / LEG_STEP_M)));
  const double step = length / n;
  auto sample = [&](int k) {
    const double t = static_cast<double>(k) / n;
    return std::make_pair(a.first + dx * t, a.second + dy * t);
  };
  auto wrong = [&](int k) {
    const auto [x, y] = sample(k);
    const std::optional<bool> wet = water.at(x, y);
    return wet && *wet != ship;
  };
  // A stretch longer than the narrowest band holds more than `every` samples, so one of every `every`-th sample
  // lies in it: where none of those is on the wrong side, the leg holds no such stretch.
  const int every = std::max(1, static_cast<int>(terrain_checks::SEA_SHORE_MARGIN_M / step));
  bool seen = false;
  // If every is n or more, no sample is tested and the leg gives nothing.
  for (int k = every; k < n && !seen; k += every) seen = wrong(k);
  if (!seen) return std::nullopt;
  auto band_before = [&](int k) {
    // Reads the sample just before the stretch. A stretch starts at sample 1 at the earliest, so
    // this is at worst sample 0, the leg's start.
    const auto [x, y] = sample(k - 1);
    const auto reading = terrain_checks::read_shoreline(map, x, y);
    return reading && reading->shore_m ? reading->margin_m() : terrain_checks::SEA_SHORE_MARGIN_M;
  };
  std::optional<Crossing> found;
  int first = 0, count = 0, pieces = 0, wrong_samples = 0;
  // Runs on to n, which is not itself read, so that a stretch reaching the last inner sample is
  // still closed and measured.
  for (int k = 1; k <= n; ++k) {
    if (k < n && wrong(k)) {
      if (count++ == 0) first = k;
      continue;
    }
    if (count) {
      // Stretches shorter than the band count here too, so the totals can include pieces that
      // would not be reported alone.
      ++pieces;
      wrong_samples += count;
      const double band = found ? 0 : band_before(first);
      // With a 100 m step, samples 4 to 11 make a run of 800 m, which a band of 500 m lets
      // through. Only the first such stretch is kept, and later ones just add to the totals.
      if (!found && count * step > band) {
        const auto [fx, fy] = sample(first);
        found = Crossing{fx, fy, count * step, band};
      }
    }
    count = 0;
  }
  if (found) {
    found->total_m = wrong_samples * step;
    found->pieces = pieces;
  }
  return found;
}

std::optional<Crossing> route_leg_crossing(const std::string& map, const terrain_checks::MapWater& water, bool ship,
                                           const LegEnd& from, const LegEnd& to) {
  auto wrong_side = [&](const LegEnd& end) { return end.water && *end.water != ship; };
  // An end whose side is unknown does not stop the leg from being judged.
  if (wrong_side(from) || wrong_side(to)) return std::nullopt;
  if (!ship && by_road(from.point, to.point)) return std::nullopt;
  return leg_crossing(map, water, ship, from.at, to.at);
}

std::string crossing_words(bool ship, std::size_t from, const Crossing& crossing, double lat, double lon) {
  std::string out = "route leg WP " + std::to_string(from) + "->WP " + std::to_string(from + 1) + " crosses " +
                    (ship ? "land" : "water") + " near " + pyfmt::format_f(lat, 5) + "/" + pyfmt::format_f(lon, 5) +
                    " for about " + pyfmt::format_f(crossing.run_m, 0) + " m, more than the " +
                    pyfmt::format_f(crossing.band_m, 0) + " m the shore's place may be off by";
  if (crossing.pieces > 1)
    out += ", and for about " + pyfmt::format_f(crossing.total_m, 0) + " m in all, in " +
           std::to_string(crossing.pieces) + " pieces";
  if (ship)
    out += ": a ship sails straight from one waypoint to the next and runs aground there, so add a waypoint that "
           "takes it round the land";
  return out;
}

Surface surface_of(const std::string& map, double x, double y, bool water) {
  if (const auto grid = terrain_checks::get_grid(map)) {
    try {
      // A point outside the grid, a class without a name or a throwing grid all fall through to
      // the shoreline wording, the only place where the water argument is used.
      if (grid->contains(x, y))
        if (auto name = terrain_data::surface_name(grid->get_surface_type(x, y))) return {*name, true};
    } catch (const std::exception&) {
    }
  }
  return {std::string(water ? "WATER" : "LAND") + ", by the map's shipped shoreline", false};
}

bool by_road(const kestrix::Table& from, const kestrix::Table& to) {
  return kestrix::text_field(from, "action") == "On Road" || kestrix::text_field(to, "action") == "On Road";
}

}  // namespace wendral::route_sides
