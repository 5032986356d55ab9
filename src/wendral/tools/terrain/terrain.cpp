// The terrain query tools over the installed terrain packs, by latitude and longitude.
#include "wendral/tools/terrain/terrain.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <tuple>

#include "mcp/types.h"
#include "wendral/boundary/models.h"
#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/mission/maps/coarse_water.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/shoreline.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/maps/terrain_packs.h"
#include "wendral/terrain/placement_checks.h"
#include "wendral/terrain/scenery_grid.h"
#include "wendral/terrain/structure_index.h"
#include "wendral/terrain/terrain_grid.h"
#include "wendral/terrain/terrain_lines.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/text/value_text.h"

namespace wendral::tools::terrain {

namespace {

namespace t = mcp::types;
namespace td = terrain_data;
using Poly = std::vector<std::pair<double, double>>;

// Metres in one degree of latitude for _offset_latlon, which shrinks it by the cosine of the
// latitude for longitude. _haversine_m works out at about 111195 m a degree, so a 250 m step north
// measures back as about 250.2 m.
constexpr double METERS_PER_DEG_LAT = 111111.0;
// terrain_stats refuses only what is larger, so exactly 100000 m is accepted. The same figure is
// written out in its refusal text and in the tool's description.
constexpr double TERRAIN_STATS_MAX_RADIUS_M = 100000.0;
// The most samples one walk may take, and all the radials of one viewshed together.
constexpr double WALK_SAMPLES_MAX = 1000000.0;
// viewshed compares this with radials times samples per radial before it opens a map. With 360
// radials of 100000 m at a 1 m step the product is 360 x 100001 = 36000360, which is refused.
constexpr double VIEWSHED_SAMPLES_MAX = 20000000.0;

// The name is quoted as the caller gave it, since no map name could be found for it.
std::string unknown_theater(const std::string& theater) {
  return "unknown theater " + pyfmt::repr(theater) + " (the DCS mission library has no terrain class of that name)";
}

// The common shape of every "cannot answer" reply. A missing map or an off-grid point is returned
// this way as a normal result, while a bad argument is thrown as a TerrainToolRefusal.
json unavailable(const std::string& reason) { return {{"available", false}, {"reason", reason}}; }

// A map's terrain instance and grid, or the unavailable answer for it.
struct OpenMap {
  // Set whenever the name resolves, even if the grid then turns out to be missing, so a terrain
  // alone does not mean the map can be read.
  std::shared_ptr<kestrix::Terrain> terrain;
  // Null exactly when `unavailable` holds the reply to return. Callers test this pointer and
  // nothing else, and may use `terrain` freely once it is set.
  std::shared_ptr<const td::TerrainGrid> grid;
  json unavailable;
};

// The ground elevation at a point, or none when the point lies outside the grid.
std::optional<double> elevation_in_grid(const td::TerrainGrid& grid, double x, double y) {
  // OutOfGridError alone is turned into an empty result; other errors of the grid pass on to the
  // caller.
  try {
    return grid.get_elevation(x, y);
  } catch (const td::OutOfGridError&) {
    return std::nullopt;
  }
}

// Resolves the name, then loads the grid under the terrain's own name, so differences of case or
// blanks in the caller's text do not reach the grid lookup. It reports failure through
// `unavailable` and an empty grid rather than by throwing.
OpenMap open_map(const std::string& theater) {
  OpenMap out;
  out.terrain = _resolve_terrain_instance(theater);
  if (!out.terrain) {
    out.unavailable = unavailable(unknown_theater(theater));
    return out;
  }
  try {
    // Only a pack that is not installed becomes an unavailable reply. Any other error raised while
    // the grid is loaded ends the call with its own message.
    out.grid = td::get_grid(out.terrain->name());
  } catch (const td::TerrainNotInstalled&) {
    out.unavailable = unavailable(out.terrain->name() + " not installed");
  }
  return out;
}

// Gives map x and y in metres in this terrain's projection. The result means nothing on another
// map, so the terrain must be the one whose grid is read next.
std::pair<double, double> project(const kestrix::Terrain& terrain, double lat, double lon) {
  const kestrix::Point p = kestrix::Point::from_latlng({lat, lon}, terrain.projection());
  return {p.x, p.y};
}

// The latitude and longitude of map x, y, each rounded to 6 places.
std::pair<double, double> latlon6(const kestrix::Terrain& terrain, double x, double y) {
  // Six decimals of a degree are about 0.11 m of latitude, far finer than a grid cell, so rounding
  // does not move the answer to another cell in practice.
  const kestrix::LatLng ll = coords::latlng_of(terrain.point(x, y));
  return {pyfmt::round(ll.lat, 6), pyfmt::round(ll.lng, 6)};
}

// Turns the null default of an optional theatre into an empty optional. An empty string stays a
// string here, which is why the users of the result also test for empty().
std::optional<std::string> optional_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

// The count goes unused because the text is fixed; the parameter is there so that the function can
// also be handed to the list type in register_. The 500 in the text has to follow BATCH_LIMIT if
// that changes.
std::string too_many_points(std::size_t) { return "Maximum 500 points per batch call."; }

// Stops an oversized batch before a classifier is built or a map is opened. A list of exactly
// BATCH_LIMIT points passes.
void refuse_batch(const json& points) {
  if (points.is_array() && points.size() > BATCH_LIMIT) throw TerrainToolRefusal(too_many_points(points.size()));
}

// Names one point of a batch in a refusal, counted from 0: the fourth point of is_water_batch
// reads is_water_batch[3].
std::string site(const char* tool, std::size_t i) { return std::string(tool) + "[" + std::to_string(i) + "]"; }

// The shipped shoreline's reading of a point for a theatre, or nothing where it has none or the point lies
// outside it.
std::optional<terrain_checks::ShoreReading> shoreline_reading(double lat, double lon, const std::string& theater) {
  auto terrain = _resolve_terrain_instance(theater);
  if (!terrain) return std::nullopt;
  try {
    // A point far from the theatre may fail to project at all. That counts as "no reading" like
    // any other failure here, so that WaterClassifier::at can go on to the next theatre.
    auto [x, y] = project(*terrain, lat, lon);
    return terrain_checks::read_shoreline(terrain->name(), x, y);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The flat-earth displacement, or none for a point carried past a pole.
std::optional<std::pair<double, double>> offset_on_globe(double lat, double lon, double bearing, double distance) {
  // Longitude is already wrapped by _offset_latlon, so only latitude can leave its range. From
  // 89.999 a step of 250 m north adds 0.00225 and gives 90.00125, which is dropped.
  auto [la, lo] = _offset_latlon(lat, lon, bearing, distance);
  // Written as a negated range test so that a latitude that is not a number is dropped as well;
  // every comparison with NaN is false.
  if (!(la >= -90.0 && la <= 90.0)) return std::nullopt;
  return std::make_pair(la, lo);
}

// The walk between two map points, refusing a step of 0 or less and a walk of more samples than one may take.
td::PathWalk capped_walk(const td::TerrainGrid& grid, double x0, double y0, double x1, double y1, double step_m,
                         const char* tool) {
  // The negated comparison also refuses NaN. The test must come before the division below, which
  // needs a positive step.
  if (!(step_m > 0)) throw td::TerrainValueError("step_m must be > 0, got " + pyfmt::repr(step_m));
  const double dist = std::hypot(x1 - x0, y1 - y0);
  // Works out the number of samples before any is taken: 1000 m at 100 m gives 10 + 1 = 11, a path
  // of 50 m still gets its two ends, and a path of no length gets one. It stays a double so that a
  // tiny step cannot overflow an integer.
  const double n = dist == 0 ? 1 : std::max(2.0, td::py_floordiv(dist, step_m) + 1);
  // The limit itself is allowed: 999999 m at a 1 m step is 1000000 samples and passes, one metre
  // more is refused.
  if (n > WALK_SAMPLES_MAX)
    throw TerrainToolRefusal(std::string(tool) + ": a path of " + pyfmt::repr(pyfmt::round(dist, 1)) +
                             " m at step_m " + pyfmt::repr(step_m) + " would take more than 1000000 samples; raise "
                             "step_m.");
  return td::walk_path(grid, x0, y0, x1, y1, step_m);
}

// The shared reading of sample_terrain and its batch. It never throws for a missing map or an
// off-grid point but returns an unavailable reply, so one bad point leaves the others of a batch
// intact.
json sample_cell(double lat, double lon, const std::string& theater) {
  OpenMap map = open_map(theater);
  if (!map.grid) return map.unavailable;
  auto [x, y] = project(*map.terrain, lat, lon);
  int code;
  double elevation;
  try {
    // Both reads stand in one try, so a point that either of them finds outside the grid gives no
    // half-filled answer. `code` and `elevation` are read only after both have succeeded.
    code = map.grid->get_surface_type(x, y);
    elevation = map.grid->get_elevation(x, y);
  } catch (const td::OutOfGridError&) {
    return unavailable("point outside terrain grid");
  }
  return {{"available", true},
          {"surface_code", code},
          {"surface_type", td::shown_surface_name(code)},
          {"elevation_m", pyfmt::round(elevation, 2)},
          {"is_water", td::is_water_surface(code)},
          {"x_m", pyfmt::round(x, 2)},
          {"y_m", pyfmt::round(y, 2)},
          {"source", "dat"}};
}

// What an answer from the named map's grid rests on when that grid is a generated, approximate pack: the pack
// record's note, added beside the answers' "source" as "pack_note"; nothing for a maker's pack or no grid.
void note_generated_pack(json& reply, const std::optional<std::string>& theater) {
  // Without a named theatre there is no pack to look up, even when a shipped shoreline answered
  // for one.
  if (!theater || theater->empty()) return;
  // The note belongs only to answers that came from the grid. In a batch one "dat" result is
  // enough to add it once, on the outer reply; unavailable replies and shoreline or coarse answers
  // carry another source or none.
  bool from_grid = reply.value("source", json()) == "dat";
  if (auto results = reply.find("results"); results != reply.end() && results->is_array())
    for (const json& r : *results) from_grid = from_grid || (r.is_object() && r.value("source", json()) == "dat");
  if (!from_grid) return;
  auto terrain = _resolve_terrain_instance(*theater);
  if (!terrain) return;
  auto record = terrain_packs::read_record(terrain->name());
  // A map with no record, or with one made in any way other than "generated", gets no note.
  if (!record || record->value("how", json()) != "generated") return;
  // This subscript on a non-const object adds a null member when the key is absent, so the
  // reference is valid either way and the object test on the next line sorts out the missing case.
  const json& note = (*record)["approximate"];
  if (note.is_object() && note.value("text", json()).is_string()) reply["pack_note"] = note["text"];
}

// is_water's record of an answer: near_shore only where the map's own data answered.
json water_record(const WaterAnswer& a) {
  // The key near_shore is left out, not set to null, when the source cannot tell, as with the
  // coarse raster.
  json out = {{"is_water", a.water}, {"source", a.source}};
  if (a.near_shore) out["near_shore"] = *a.near_shore;
  return out;
}

// ---- the tools ----

json is_water(json& p) {
  auto [lat, lon] = _latlon_from_position(p["position"], "is_water");
  const auto theater = optional_text(p["theater"]);
  // This test has to come before the classifier is used. For a named theatre that does not
  // resolve, WaterClassifier would fall through to the coarse raster and answer instead of
  // reporting the problem.
  if (auto reason = _water_unavailable_reason(theater)) return unavailable(*reason);
  json reply = water_record(WaterClassifier(theater).at(lat, lon));
  note_generated_pack(reply, theater);
  return reply;
}

// Answers in input order with one classifier for the whole list. A position that cannot be read
// throws and ends the call, so there is no partial list of results.
json is_water_batch(json& p) {
  refuse_batch(p["points"]);
  const auto theater = optional_text(p["theater"]);
  if (auto reason = _water_unavailable_reason(theater)) return unavailable(*reason);
  // Built once, outside the loop, because the constructor resolves the theatre and loads its grid.
  // Each point still falls back on its own, so sources can differ within one reply.
  const WaterClassifier classify(theater);
  json results = json::array();
  for (std::size_t i = 0; i < p["points"].size(); ++i) {
    auto [lat, lon] = _latlon_from_position(p["points"][i], site("is_water_batch", i));
    results.push_back(water_record(classify.at(lat, lon)));
  }
  json reply = {{"results", results}};
  note_generated_pack(reply, theater);
  return reply;
}

// Walks rings outward from the start and returns the first sample that passes, so the answer is
// nearest to within the ring spacing, not the exact nearest shore. The start itself is only
// classified for its source and never returned as found, even when it is land.
json find_land_near(json& p) {
  const double lat = p["lat"].get<double>(), lon = p["lon"].get<double>();
  const double max_radius = p["max_radius_m"].get<double>();
  // Rejects NaN, zero and negative radii in one test, and the upper bound keeps the number of
  // rings finite: 100000 m already means 400 of them.
  if (!(max_radius > 0 && max_radius <= LAND_SEARCH_MAX_M))
    throw TerrainToolRefusal("find_land_near: max_radius_m must be more than 0 and at most 100000 m; got " +
                             pyfmt::repr(max_radius) + ".");
  const auto theater = optional_text(p["theater"]);
  constexpr double step = 250.0;
  // Half a step of slack keeps rounding in the loop variable from losing the last ring. For 2000 m
  // the limit is 2125 m, so the rings run from 250 to 2000 m; the distance test inside still
  // decides what may be returned.
  const double limit = max_radius + step * 0.5;
  const WaterClassifier classify(theater);
  // Kept for the "not found" reply, where no sample has supplied a source.
  const std::string search_source = classify.at(lat, lon).source;
  for (double r = step; r <= limit; r += step) {
    // Spaces the samples about 250 m apart along the ring, with at least 8. At 250 m the
    // circumference gives 6, raised to 8; at 500 m it gives 12 and at 2000 m 50.
    const auto n = std::max<std::int64_t>(8, static_cast<std::int64_t>(2.0 * std::numbers::pi * r / 250.0));
    for (std::int64_t i = 0; i < n; ++i) {
      auto sample = offset_on_globe(lat, lon, 360.0 * static_cast<double>(i) / static_cast<double>(n), r);
      // Only the samples carried past a pole are skipped; the rest of the ring is still tried.
      if (!sample) continue;
      // Land within the shore's band is no answer: a builder would take a unit there only with a warning.
      const WaterAnswer answer = classify.at(sample->first, sample->second);
      if (answer.water || answer.near_shore.value_or(false)) continue;
      const std::string& source = answer.source;
      const double distance = _haversine_m(lat, lon, sample->first, sample->second);
      // The ring radius comes from the flat-earth step, the reported distance from the great
      // circle, and the two differ slightly. Testing the second one keeps the promise that
      // distance_m never exceeds max_radius_m.
      if (distance > max_radius) continue;
      json reply = {{"found", true},
                    {"lat", pyfmt::round(sample->first, 6)},
                    {"lon", pyfmt::round(sample->second, 6)},
                    {"distance_m", pyfmt::round(distance, 1)},
                    {"source", source}};
      note_generated_pack(reply, theater);
      return reply;
    }
  }
  // The input coordinates are returned unrounded with distance 0.0, so a caller must look at
  // `found` and not at the distance to tell the two outcomes apart.
  json reply = {{"found", false}, {"lat", lat}, {"lon", lon}, {"distance_m", 0.0}, {"source", search_source}};
  note_generated_pack(reply, theater);
  return reply;
}

// Scans a square of grid cells around the point and keeps the nearest ROAD cell within the circle.
// All distances are straight lines in map metres, measured to cell centres, unlike the
// great-circle distances of find_land_near.
json find_road_near(json& p) {
  const double radius = p["max_radius_m"].get<double>();
  if (!(radius > 0 && radius <= ROAD_SEARCH_MAX_M))
    throw TerrainToolRefusal("find_road_near: max_radius_m must be more than 0 and at most 50000 m; got " +
                             pyfmt::repr(radius) + ".");
  auto [lat, lon] = _latlon_from_position(p["position"], "find_road_near");
  OpenMap map = open_map(value_text::of_json(p["theater"]));
  if (!map.grid) return map.unavailable;
  const td::TerrainGrid& g = *map.grid;
  double x, y;
  try {
    auto [px, py] = project(*map.terrain, lat, lon);
    // The pair returned by _check_bounds replaces the projected one, so the index arithmetic and
    // the distances below use the coordinates the grid accepted.
    std::tie(x, y) = g._check_bounds(px, py);
  } catch (const td::OutOfGridError&) {
    return unavailable("point outside terrain grid");
  }
  const double res = g.resolution_m;
  // Picks the grid row nearest to x; rows follow x and columns follow y throughout this grid.
  const auto cr = static_cast<std::int64_t>(std::nearbyint(g._to_ix(x)));
  const auto cc = static_cast<std::int64_t>(std::nearbyint(g._to_iy(y)));
  // Rounding up makes the square cover the whole circle: 5000 m over 100 m cells is 50 cells each
  // way, a window of at most 101 by 101.
  const auto m = static_cast<std::int64_t>(std::ceil(radius / res));
  // Clamped to the grid's first and last row, because surf is called below with no bounds test of
  // its own here, and a negative index cast to unsigned would become huge.
  const std::int64_t r0 = std::max<std::int64_t>(0, cr - m), r1 = std::min<std::int64_t>(g.grid_h - 1, cr + m);
  const std::int64_t c0 = std::max<std::int64_t>(0, cc - m), c1 = std::min<std::int64_t>(g.grid_w - 1, cc + m);
  // Starts as the complete "not found" reply. The position and distance keys are added only after
  // a road cell is found, so they are absent otherwise.
  json out = {{"available", true}, {"found", false}, {"cell_m", res}, {"searched_radius_m", radius},
              {"road_cells_within_radius", 0}};
  std::int64_t within = 0;
  std::optional<std::pair<double, double>> best;
  double best_d = 0;
  for (std::int64_t row = r0; row <= r1; ++row)
    for (std::int64_t col = c0; col <= c1; ++col) {
      if (g.surf(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)) != td::SURFACE_ROAD) continue;
      // Turns indexes back into map metres, the inverse of _to_ix and _to_iy: with 100 m cells,
      // row 12 lies 1200 m beyond xmin.
      const double cx = row * res + g.xmin, cy = col * res + g.ymin;
      const double d = std::sqrt((cx - x) * (cx - x) + (cy - y) * (cy - y));
      // The corners of the square lie up to about 1.41 times the radius away, so cells there must
      // be dropped before they are counted.
      if (d > radius) continue;
      ++within;
      // The strict comparison keeps the first of several equally near cells, that is the one with
      // the lowest row and then the lowest column, which makes the answer repeatable.
      if (!best || d < best_d) {
        best = {cx, cy};
        best_d = d;
      }
    }
  if (!best) return out;
  auto [rlat, rlon] = latlon6(*map.terrain, best->first, best->second);
  out["found"] = true;
  out["road_cells_within_radius"] = within;
  out["lat"] = rlat;
  out["lon"] = rlon;
  out["distance_m"] = pyfmt::round(best_d, 1);
  return out;
}

json sample_terrain(json& p) {
  auto [lat, lon] = _latlon_from_position(p["position"], "sample_terrain");
  json reply = sample_cell(lat, lon, value_text::of_json(p["theater"]));
  // Called even for an unavailable reply; that has no source, so nothing is added to it.
  note_generated_pack(reply, value_text::of_json(p["theater"]));
  return reply;
}

json sample_terrain_batch(json& p) {
  refuse_batch(p["points"]);
  json results = json::array();
  for (std::size_t i = 0; i < p["points"].size(); ++i) {
    auto [lat, lon] = _latlon_from_position(p["points"][i], site("sample_terrain_batch", i));
    // Each entry is a full sample_terrain answer with its own `available`, so the outer reply
    // carries none.
    results.push_back(sample_cell(lat, lon, value_text::of_json(p["theater"])));
  }
  json reply = {{"results", results}};
  note_generated_pack(reply, value_text::of_json(p["theater"]));
  return reply;
}

// Keys are added in ascending order of surface code, the map's order. Each code needs a shown name
// of its own, since a repeated name would overwrite the count written before it.
json composition(const std::map<int, std::int64_t>& counts) {
  json out = json::object();
  for (auto [code, n] : counts) out[td::shown_surface_name(code)] = n;
  return out;
}

// Walks the path once at the requested step, sums up every sample, and only then thins the list
// that is reported. A narrow crest or stream can therefore show in the summary although none of
// the listed samples touches it.
json terrain_profile(json& p) {
  const std::int64_t max_samples = p["max_samples"].get<std::int64_t>();
  // Two is the least that can hold both ends, and it keeps the divisor max_samples - 1 below from
  // being zero.
  if (max_samples < 2) throw TerrainToolRefusal("max_samples must be >= 2, got " + std::to_string(max_samples));
  auto [lat0, lon0] = _latlon_from_position(p["start"], "terrain_profile.start");
  auto [lat1, lon1] = _latlon_from_position(p["end"], "terrain_profile.end");
  OpenMap map = open_map(value_text::of_json(p["theater"]));
  if (!map.grid) return map.unavailable;
  const kestrix::Terrain& terrain = *map.terrain;
  auto [x0, y0] = project(terrain, lat0, lon0);
  auto [x1, y1] = project(terrain, lat1, lon1);
  const double step = p["step_m"].get<double>();
  // The step is checked in here, after the map has been opened, so for a map that is not installed
  // the unavailable reply comes before any refusal of the step.
  const td::PathWalk w = capped_walk(*map.grid, x0, y0, x1, y1, step, "terrain_profile");
  const std::size_t n = w.size();
  json summary;
  // Empty until the first in-grid sample is seen. It also marks whether `hi` holds a real height,
  // which matters because ground below 0 m would never beat a starting value of 0.
  std::optional<std::size_t> crest;
  double lo = 0, hi = 0, sum = 0;
  std::size_t on = 0;
  std::map<int, std::int64_t> counts;
  json segments = json::array();
  // Whether a water segment is open, and where along the path it began.
  bool open = false;
  double open_from = 0;
  bool crosses = false, off = false;
  for (std::size_t i = 0; i < n; ++i) {
    // The bounds flag is tested first, so an off-grid sample is never judged by its surface code
    // and counts as not water.
    const bool water = w.in_bounds[i] && td::is_water_surface(w.surface_code[i]);
    if (!w.in_bounds[i]) {
      off = true;
    } else {
      const double e = w.elevation_m[i];
      // A strict comparison, so on a flat top the first of the equal samples is the crest that
      // gets reported.
      if (!crest || e > hi) {
        hi = e;
        crest = i;
      }
      // `on` counts the in-grid samples so far; while it is 0 the height is taken as it is, for
      // the same reason as with the crest.
      lo = on ? std::min(lo, e) : e;
      sum += e;
      ++on;
      ++counts[w.surface_code[i]];
    }
    crosses = crosses || water;
    // Opens a segment at the first wet sample of a run; later wet samples leave open_from alone.
    if (water && !open) {
      open = true;
      open_from = w.dist_m[i];
    }
    // A run ends at its last wet sample, not halfway to the dry one. Water at 200, 300 and 400 m
    // with land at 500 m gives 200 to 400, and a single wet sample gives equal ends. Index i - 1
    // exists because a segment can only have been opened at an earlier sample. An off-grid sample
    // ends a run too.
    if (!water && open) {
      segments.push_back({{"from_dist_m", pyfmt::round(open_from, 1)}, {"to_dist_m", pyfmt::round(w.dist_m[i - 1], 1)}});
      open = false;
    }
  }
  // Closes a run that reaches the end of the path, which the loop never sees end.
  if (open) segments.push_back({{"from_dist_m", pyfmt::round(open_from, 1)}, {"to_dist_m", pyfmt::round(w.dist_m[n - 1], 1)}});
  json crest_at = nullptr;
  if (crest) {
    auto [clat, clon] = latlon6(terrain, w.x_m[*crest], w.y_m[*crest]);
    crest_at = {{"dist_m", pyfmt::round(w.dist_m[*crest], 1)}, {"lat", clat}, {"lon", clon}};
  }
  // Heights are null when no sample lay on the grid, so that 0 is never mistaken for a measured
  // height. The mean is taken over the in-grid samples alone.
  summary = {{"min_elevation_m", on ? json(pyfmt::round(lo, 2)) : json(nullptr)},
             {"max_elevation_m", on ? json(pyfmt::round(hi, 2)) : json(nullptr)},
             {"max_elevation_at", crest_at},
             {"mean_elevation_m", on ? json(pyfmt::round(sum / static_cast<double>(on), 2)) : json(nullptr)},
             {"crosses_water", crosses},
             {"water_segments", segments},
             {"surface_composition", composition(counts)},
             {"any_out_of_grid", off}};
  std::vector<std::size_t> indexes;
  const bool coarsened = n > static_cast<std::size_t>(max_samples);
  if (coarsened) {
    // Spreads max_samples indexes evenly from 0 to n - 1. For 1000 samples and a limit of 256 the
    // spacing is 999 / 255, about 3.918, so the list starts 0, 4, 8, 12.
    const double spacing = static_cast<double>(n - 1) / static_cast<double>(max_samples - 1);
    for (std::int64_t k = 0; k < max_samples; ++k) {
      // The last index is set directly, because the product could round to a neighbour and the end
      // of the path must be in the list.
      const double at = k == max_samples - 1 ? static_cast<double>(n - 1) : static_cast<double>(k) * spacing;
      const auto i = static_cast<std::size_t>(std::nearbyint(at));
      // Indexes come out in ascending order, so comparing with the last one is enough to keep any
      // sample from being listed twice.
      if (indexes.empty() || indexes.back() != i) indexes.push_back(i);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) indexes.push_back(i);
  }
  json samples = json::array();
  for (std::size_t i : indexes) {
    auto [slat, slon] = latlon6(terrain, w.x_m[i], w.y_m[i]);
    // Every sample has a distance and a position; off the grid only the values read from the
    // terrain are null, so each entry has the same keys.
    json entry = {{"dist_m", pyfmt::round(w.dist_m[i], 1)}, {"lat", slat}, {"lon", slon}};
    if (w.in_bounds[i]) {
      entry["elevation_m"] = pyfmt::round(w.elevation_m[i], 2);
      entry["surface_type"] = td::shown_surface_name(w.surface_code[i]);
      entry["is_water"] = td::is_water_surface(w.surface_code[i]);
      entry["in_grid"] = true;
    } else {
      entry["elevation_m"] = nullptr;
      entry["surface_type"] = nullptr;
      entry["is_water"] = nullptr;
      entry["in_grid"] = false;
    }
    samples.push_back(std::move(entry));
  }
  // Distance to the last sample walked, which is what the samples cover. A path of no length has
  // one sample and gives 0.
  const double total = n > 1 ? w.dist_m[n - 1] : 0.0;
  const std::size_t count = samples.size();
  return {{"available", true},
          {"theater", terrain.name()},
          {"start", {{"lat", lat0}, {"lon", lon0}}},
          {"end", {{"lat", lat1}, {"lon", lon1}}},
          {"total_distance_m", pyfmt::round(total, 1)},
          {"step_m", p["step_m"]},
          {"native_sample_count", n},
          {"sample_count", count},
          {"coarsened", coarsened},
          {"reported_step_m", count > 1 ? pyfmt::round(total / static_cast<double>(count - 1), 2) : 0.0},
          {"samples", samples},
          {"summary", summary}};
}


// ---- heights of the two sight tools ----

std::string norm_ref(const json& v, const std::string& name) {
  const std::string given = value_text::of_json(v);
  const std::string ref = pystr::lower(pystr::strip(given));
  if (ref != "agl" && ref != "msl")
    throw TerrainToolRefusal(name + " must be 'agl' or 'msl', got " + pyfmt::repr(given));
  return ref;
}

// Prints an integer argument as the caller wrote it, 15 and not 15.0. The namespace of the same
// name is still reached by value_text::of_json, because a name before :: is looked up only as a
// namespace or type.
std::string value_text(const json& v) { return v.is_number_integer() ? v.dump() : pyfmt::repr(v.get<double>()); }

// Checks only heights above ground, which need no map. Heights above sea level wait for
// refuse_msl_below_the_ground, which has to know the ground at the point.
void refuse_below_the_ground(const std::string& name, const json& value, const std::string& ref) {
  if (ref == "agl" && value.get<double>() < 0)
    throw TerrainToolRefusal(name + " must be 0 m or more, as a height above the ground must be, not " +
                             value_text(value) + ". Nothing was changed.");
}

void refuse_msl_below_the_ground(const std::string& name, const json& value, const std::string& ref, double ground,
                                 const std::string& where) {
  // Compares with the rounded ground height, the same figure the message and ground_elevation_m
  // show, so a caller who sends that figure back is accepted. With ground at 123.456 m the limit
  // is 123.46.
  const double shown = pyfmt::round(ground, 2);
  if (ref == "msl" && value.get<double>() < shown)
    throw TerrainToolRefusal(name + " must be " + _m(shown) + " m or more with its ref 'msl', the height of the ground at the " +
                             where + ", not " + value_text(value) + ". Nothing was changed.");
}

void refuse_not_above_zero(const char* name, const json& value) {
  // The negated test refuses NaN together with zero and negative values.
  if (!(value.get<double>() > 0)) throw TerrainToolRefusal(std::string(name) + " must be > 0, got " + value_text(value));
}

// Settles argument errors first, then opens the map, reads the ground at both ends, turns both
// heights into metres above sea level and passes the walked path to line_of_sight. An end off the
// grid gives an unavailable reply; a gap between the ends gives an indeterminate one.
json check_los(json& p) {
  const std::string oref = norm_ref(p["observer_height_ref"], "observer_height_ref");
  const std::string tref = norm_ref(p["target_height_ref"], "target_height_ref");
  refuse_below_the_ground("observer_height_m", p["observer_height_m"], oref);
  refuse_below_the_ground("target_height_m", p["target_height_m"], tref);
  refuse_not_above_zero("step_m", p["step_m"]);
  refuse_not_above_zero("k_factor", p["k_factor"]);
  auto [olat, olon] = _latlon_from_position(p["observer"], "check_los.observer");
  auto [tlat, tlon] = _latlon_from_position(p["target"], "check_los.target");
  OpenMap map = open_map(value_text::of_json(p["theater"]));
  if (!map.grid) return map.unavailable;
  const kestrix::Terrain& terrain = *map.terrain;
  auto [ox, oy] = project(terrain, olat, olon);
  auto [tx, ty] = project(terrain, tlat, tlon);
  const std::optional<double> observer_ground = elevation_in_grid(*map.grid, ox, oy);
  if (!observer_ground) return unavailable("observer is outside the terrain data grid");
  const std::optional<double> target_ground = elevation_in_grid(*map.grid, tx, ty);
  if (!target_ground) return unavailable("target is outside the terrain data grid");
  const double oground = *observer_ground, tground = *target_ground;
  refuse_msl_below_the_ground("observer_height_m", p["observer_height_m"], oref, oground, "observer");
  refuse_msl_below_the_ground("target_height_m", p["target_height_m"], tref, tground, "target");
  const double oh = p["observer_height_m"].get<double>(), th = p["target_height_m"].get<double>();
  // Brings both ends to one datum, metres above sea level. Ground at 120.5 m with 15 m agl gives
  // an eye at 135.5 m, while 9144 m msl stays 9144 m whatever the ground.
  const double oeye = oref == "agl" ? oground + oh : oh, teye = tref == "agl" ? tground + th : th;
  const double k = p["k_factor"].get<double>();
  const td::PathWalk w = capped_walk(*map.grid, ox, oy, tx, ty, p["step_m"].get<double>(), "check_los");
  const td::SightVerdict v = td::line_of_sight(w, oeye, teye, k);
  // Takes the height as JSON so that it is echoed in the caller's own number form, next to the
  // ground and eye heights worked out from it.
  auto end = [](double lat, double lon, const json& height, const std::string& ref, double ground, double eye) {
    return json{{"lat", lat}, {"lon", lon}, {"height_m", height}, {"height_ref", ref},
                {"ground_elevation_m", pyfmt::round(ground, 2)}, {"eye_msl_m", pyfmt::round(eye, 2)}};
  };
  json out = {{"available", true},
              {"theater", terrain.name()},
              {"observer", end(olat, olon, p["observer_height_m"], oref, oground, oeye)},
              {"target", end(tlat, tlon, p["target_height_m"], tref, tground, teye)},
              {"total_distance_m", pyfmt::round(v.total_distance_m, 1)},
              {"k_factor", p["k_factor"]},
              {"earth_radius_eff_m", pyfmt::round(v.earth_radius_eff_m, 1)},
              {"step_m", p["step_m"]},
              {"samples_evaluated", v.samples_evaluated},
              {"note", "bare-earth terrain masking; excludes buildings, trees, and objects"}};
  // An unknown result must not read as a clear one, so `clear` is null and not false or true. All
  // keys of a normal answer are present, plus a reason.
  if (v.indeterminate) {
    out["clear"] = nullptr;
    out["los_indeterminate"] = true;
    out["any_out_of_grid"] = true;
    out["min_clearance_m"] = nullptr;
    out["controlling_point"] = nullptr;
    out["reason"] = "interior terrain runs off the terrain data grid; line of sight cannot be determined (unknown != clear)";
    return out;
  }
  json control = nullptr;
  // The index refers to the samples of `w`, so the same walk must be used for the verdict and for
  // this lookup. min_clearance_m is read without a test here and has to be set whenever the index
  // is.
  if (v.controlling_index) {
    const auto i = static_cast<std::size_t>(*v.controlling_index);
    auto [clat, clon] = latlon6(terrain, w.x_m[i], w.y_m[i]);
    control = {{"dist_m", pyfmt::round(w.dist_m[i], 1)}, {"lat", clat}, {"lon", clon},
               {"terrain_elevation_m", pyfmt::round(w.elevation_m[i], 2)},
               {"clearance_m", pyfmt::round(*v.min_clearance_m, 2)}};
  }
  // Three outcomes are kept apart: true, false and null for no verdict.
  out["clear"] = v.clear ? json(*v.clear) : json(nullptr);
  out["los_indeterminate"] = false;
  out["any_out_of_grid"] = v.any_out_of_grid;
  out["min_clearance_m"] = v.min_clearance_m ? json(pyfmt::round(*v.min_clearance_m, 2)) : json(nullptr);
  out["controlling_point"] = control;
  return out;
}

// The centre of the circle the viewshed and the terrain statistics read: its position, its point on the map's grid
// and the ground there; or, in `unavailable`, the reply that the map or the point has no terrain data.
struct Centre {
  // Copied into the result so that the grid and terrain pointers stay alive for as long as the
  // centre is used.
  OpenMap map;
  double lat = 0, lon = 0, x = 0, y = 0, ground = 0;
  // Null JSON means success. The callers test is_null() before they use any other member, since
  // the coordinates stay 0 where no terrain data was found.
  json unavailable;
};

// Reads the position before the map is opened, so a malformed centre is refused by name even for a
// map that is not installed.
Centre centre_on_grid(const json& position, const std::string& where, const json& theater) {
  Centre c;
  std::tie(c.lat, c.lon) = _latlon_from_position(position, where);
  c.map = open_map(value_text::of_json(theater));
  if (!c.map.grid) {
    c.unavailable = c.map.unavailable;
    return c;
  }
  std::tie(c.x, c.y) = project(*c.map.terrain, c.lat, c.lon);
  const std::optional<double> ground = elevation_in_grid(*c.map.grid, c.x, c.y);
  if (!ground) {
    c.unavailable = unavailable("center is outside the terrain data grid");
    return c;
  }
  c.ground = *ground;
  return c;
}

// Turns the antenna height into metres above sea level once, then walks one radial after another
// from the centre and tallies the verdicts of viewshed_radial. The target height is passed on with
// its ref, because an agl target follows the ground at each sample.
json viewshed(json& p) {
  const std::string aref = norm_ref(p["antenna_height_ref"], "antenna_height_ref");
  const std::string tref = norm_ref(p["target_altitude_ref"], "target_altitude_ref");
  refuse_below_the_ground("antenna_height_m", p["antenna_height_m"], aref);
  refuse_below_the_ground("target_altitude_m", p["target_altitude_m"], tref);
  const std::int64_t n_az = p["n_azimuths"].get<std::int64_t>();
  if (n_az < 1 || n_az > 360) throw TerrainToolRefusal("n_azimuths must be in [1, 360], got " + std::to_string(n_az));
  refuse_not_above_zero("max_range_m", p["max_range_m"]);
  refuse_not_above_zero("k_factor", p["k_factor"]);
  refuse_not_above_zero("step_m", p["step_m"]);
  const double range = p["max_range_m"].get<double>(), step = p["step_m"].get<double>();
  const double k = p["k_factor"].get<double>();
  // Uses the same count per radial as capped_walk but limits the sum of all radials, and walk_path
  // is then called directly. A single radial may thus be longer than the limit for one path. The
  // default 72 radials over 100000 m at 100 m take 72 x 1001 = 72072 samples.
  if (static_cast<double>(n_az) * (std::max(2.0, td::py_floordiv(range, step) + 1)) > VIEWSHED_SAMPLES_MAX)
    throw TerrainToolRefusal("viewshed: " + std::to_string(n_az) + " radials of " + pyfmt::repr(range) +
                             " m at step_m " + pyfmt::repr(step) +
                             " would take more than 20000000 samples; raise step_m or lower max_range_m or n_azimuths.");
  const Centre c = centre_on_grid(p["center"], "viewshed.center", p["theater"]);
  if (!c.unavailable.is_null()) return c.unavailable;
  const OpenMap& map = c.map;
  const kestrix::Terrain& terrain = *map.terrain;
  const double lat = c.lat, lon = c.lon, cx = c.x, cy = c.y, ground = c.ground;
  // Can only be checked now, since it needs the ground height at the centre.
  refuse_msl_below_the_ground("antenna_height_m", p["antenna_height_m"], aref, ground, "center");
  const double ah = p["antenna_height_m"].get<double>();
  const double eye = aref == "agl" ? ground + ah : ah;
  const double target = p["target_altitude_m"].get<double>();
  json azimuths = json::array();
  std::int64_t full = 0, masked = 0, indeterminate = 0;
  double lo = 0, hi = 0, sum = 0;
  for (std::int64_t i = 0; i < n_az; ++i) {
    // Multiplies before dividing, so no rounded step is added up from radial to radial. With 72
    // radials i = 18 gives exactly 90 degrees.
    const double az = (360.0 * static_cast<double>(i)) / static_cast<double>(n_az);
    const double rad = az * std::numbers::pi / 180.0;
    // Azimuth 0 runs along +x and 90 along +y, so x is the map's north axis and the cosine belongs
    // to it. Swapping the two would mirror the coverage. The angle is measured in the map's frame.
    const td::PathWalk w = td::walk_path(*map.grid, cx, cy, cx + range * std::cos(rad), cy + range * std::sin(rad), step);
    const td::RadialResult r = td::viewshed_radial(w, eye, target, tref, k);
    json segments = json::array();
    for (auto [from, to] : r.visible_segments) segments.push_back({{"from_m", from}, {"to_m", to}});
    azimuths.push_back({{"azimuth_deg", pyfmt::round(az, 2)},
                        {"max_visible_range_m", r.max_visible_range_m},
                        {"visible_segments", segments},
                        {"masked", r.masked},
                        {"indeterminate_beyond_m", r.indeterminate_beyond_m ? json(*r.indeterminate_beyond_m) : json(nullptr)}});
    // Full coverage needs both: nothing masked and no part off the grid. The two counts below are
    // tested separately, so a radial with both marks is counted twice and the three totals need
    // not add up to n_azimuths.
    if (!r.masked && !r.indeterminate_beyond_m) ++full;
    if (r.masked) ++masked;
    if (r.indeterminate_beyond_m) ++indeterminate;
    // The first radial supplies the starting value; from 0 the minimum could never rise.
    lo = i == 0 ? r.max_visible_range_m : std::min(lo, r.max_visible_range_m);
    hi = i == 0 ? r.max_visible_range_m : std::max(hi, r.max_visible_range_m);
    sum += r.max_visible_range_m;
  }
  return {{"available", true},
          {"theater", terrain.name()},
          {"center", {{"lat", lat}, {"lon", lon}, {"ground_elevation_m", pyfmt::round(ground, 2)},
                      {"antenna_msl_m", pyfmt::round(eye, 2)}}},
          {"target", {{"altitude_m", p["target_altitude_m"]}, {"ref", tref}}},
          {"max_range_m", p["max_range_m"]},
          {"n_azimuths", n_az},
          {"k_factor", p["k_factor"]},
          {"step_m", p["step_m"]},
          {"azimuths", azimuths},
          {"summary", {{"azimuths_total", n_az},
                       {"azimuths_full_coverage", full},
                       {"azimuths_with_masking", masked},
                       {"azimuths_indeterminate", indeterminate},
                       {"min_visible_range_m", pyfmt::round(lo, 1)},
                       {"mean_visible_range_m", pyfmt::round(sum / static_cast<double>(n_az), 1)},
                       {"max_visible_range_m", pyfmt::round(hi, 1)},
                       {"fully_clear", full == n_az},
                       {"any_indeterminate", indeterminate > 0}}}};
}

// Checks the radius, finds the centre, then takes all figures from the cells read_window returns.
// The grid values are used as stored, with no interpolation, apart from the ground at the centre,
// which is the point reading.
json terrain_stats(json& p) {
  const json& radius_value = p["radius_m"];
  // The value is kept as JSON, so the refusals and the reply show it as it was given.
  refuse_not_above_zero("radius_m", radius_value);
  const double radius = radius_value.get<double>();
  if (radius > TERRAIN_STATS_MAX_RADIUS_M)
    throw TerrainToolRefusal("radius_m " + value_text(radius_value) +
                             " exceeds the 100000 m cap (keeps the cell count bounded; split into smaller windows).");
  const Centre c = centre_on_grid(p["center"], "terrain_stats.center", p["theater"]);
  if (!c.unavailable.is_null()) return c.unavailable;
  const OpenMap& map = c.map;
  const kestrix::Terrain& terrain = *map.terrain;
  const double lat = c.lat, lon = c.lon, x = c.x, y = c.y, ground = c.ground;
  const td::CellWindow w = td::read_window(*map.grid, x, y, radius);
  json out = {{"available", true},
              {"theater", terrain.name()},
              {"center", {{"lat", lat}, {"lon", lon}, {"ground_elevation_m", pyfmt::round(ground, 2)}}},
              {"radius_m", radius_value},
              {"cells_in_grid", w.cells_in_grid},
              {"cells_total", w.cells_total},
              {"partial_coverage", w.partial_coverage}};
  // With no cell there is no first element to compare with and nothing to divide by. Every key is
  // still written, as null or an empty object, so readers find the same shape as in a full answer.
  if (w.cells_in_grid == 0) {
    out["elevation"] = nullptr;
    out["relief_m"] = nullptr;
    out["highest_point"] = nullptr;
    out["lowest_point"] = nullptr;
    out["surface_composition"] = json::object();
    out["surface_fractions"] = json::object();
    out["water_fraction"] = nullptr;
    return out;
  }
  // elev, surf, cell_x and cell_y are read with one index, so entry i of each must describe the
  // same cell.
  const std::size_t k = w.elev.size();
  std::size_t hi = 0, lo = 0;
  double sum = 0;
  std::map<int, std::int64_t> counts;
  std::int64_t water = 0;
  for (std::size_t i = 0; i < k; ++i) {
    // Holds indexes, not heights, because the positions of the two cells are needed afterwards.
    // Strict comparisons keep the first of equal cells.
    if (w.elev[i] > w.elev[hi]) hi = i;
    if (w.elev[i] < w.elev[lo]) lo = i;
    sum += w.elev[i];
    ++counts[w.surf[i]];
    if (td::is_water_surface(w.surf[i])) ++water;
  }
  const double mean = sum / static_cast<double>(k);
  // A second pass over the heights, since the mean must be known first. Dividing by k treats the
  // cells as the whole population: heights 10 and 20 have mean 15 and deviation 5.
  double sq = 0;
  for (double e : w.elev) sq += (e - mean) * (e - mean);
  auto point = [&](std::size_t i) {
    auto [plat, plon] = latlon6(terrain, static_cast<double>(w.cell_x[i]), static_cast<double>(w.cell_y[i]));
    return json{{"lat", plat}, {"lon", plon}, {"elevation_m", pyfmt::round(w.elev[i], 2)}};
  };
  // Each share is rounded to four places by itself, so the sum may miss 1 slightly: three equal
  // shares give 3 x 0.3333 = 0.9999.
  json fractions = json::object();
  for (auto [code, n] : counts)
    fractions[td::shown_surface_name(code)] = pyfmt::round(static_cast<double>(n) / static_cast<double>(k), 4);
  out["elevation"] = {{"min_m", pyfmt::round(w.elev[lo], 2)}, {"max_m", pyfmt::round(w.elev[hi], 2)},
                      {"mean_m", pyfmt::round(mean, 2)}, {"std_m", pyfmt::round(std::sqrt(sq / static_cast<double>(k)), 2)}};
  out["relief_m"] = pyfmt::round(w.elev[hi] - w.elev[lo], 2);
  out["highest_point"] = point(hi);
  out["lowest_point"] = point(lo);
  out["surface_composition"] = composition(counts);
  out["surface_fractions"] = fractions;
  out["water_fraction"] = pyfmt::round(static_cast<double>(water) / static_cast<double>(k), 4);
  return out;
}

// ---- scenery ----

struct SceneryMap {
  // Structure counts are offered only where the terrain grid opens too, although they are stored
  // apart from it.
  OpenMap map;
  // Null in both failure cases, so callers test this pointer alone and then return `unavailable`.
  std::shared_ptr<const td::SceneryGrid> scenery;
  json unavailable;
};

SceneryMap open_scenery(const std::string& theater) {
  SceneryMap out{open_map(theater), nullptr, nullptr};
  if (!out.map.grid) {
    out.unavailable = out.map.unavailable;
    return out;
  }
  // A null result means the map has no scenery data. An error thrown while it is loaded is not
  // caught and ends the call.
  out.scenery = td::get_scenery_grid(out.map.terrain->name());
  if (!out.scenery)
    out.unavailable = unavailable("no scenery data for " + out.map.terrain->name() + " (scenery sidecar not installed)");
  return out;
}

json scenery_obstruction(json& p) {
  auto [lat, lon] = _latlon_from_position(p["position"], "scenery_obstruction");
  SceneryMap s = open_scenery(value_text::of_json(p["theater"]));
  if (!s.scenery) return s.unavailable;
  auto [x, y] = project(*s.map.terrain, lat, lon);
  // Empty means the point is off the grid, which is kept apart from a count of 0.
  const std::optional<int> count = s.scenery->structure_count(x, y);
  if (!count) return unavailable("point outside terrain grid");
  // A footprint of 0 means none was asked for, and the reply then holds null for it. The count and
  // level always describe the one cell under the point.
  const double footprint = p["footprint_m"].get<double>();
  return {{"available", true},
          {"theater", s.map.terrain->name()},
          {"structure_count", *count},
          {"center_cell_obstructed", *count > 0},
          {"level", td::scenery_level(*count)},
          {"footprint", footprint != 0 ? td::scenery_footprint_survey(s.map.terrain->name(), x, y, footprint) : json(nullptr)},
          {"x_m", pyfmt::round(x, 2)},
          {"y_m", pyfmt::round(y, 2)}};
}

// Tries the given point first, then the same rings as find_land_near, and returns the first sample
// that passes both the structure count and, where the pack has one, the per-structure index.
json find_clear_spot(json& p) {
  const std::string level = pystr::lower(pystr::strip(value_text::of_json(p["max_level"])));
  if (level != "clear" && level != "light" && level != "heavy")
    throw TerrainToolRefusal("max_level must be 'clear', 'light', or 'heavy', got " + pyfmt::repr(level));
  // Turns the level into the highest count allowed. "light" stops one below the heavy threshold,
  // and "heavy" uses a number large enough to let any real count through.
  const std::int64_t cap = level == "clear" ? 0 : level == "light" ? td::SCENERY_HEAVY_THRESHOLD - 1 : 1000000000;
  const double search = p["search_radius_m"].get<double>(), footprint = p["footprint_m"].get<double>();
  // Only the upper end is limited. A radius below 125 m, zero and negative ones included, runs no
  // ring at all, so just the given point is judged.
  if (search > LAND_SEARCH_MAX_M)
    throw TerrainToolRefusal("find_clear_spot: search_radius_m must be at most 100000 m; got " + pyfmt::repr(search) + ".");
  auto [lat, lon] = _latlon_from_position(p["position"], "find_clear_spot");
  SceneryMap s = open_scenery(value_text::of_json(p["theater"]));
  if (!s.scenery) return s.unavailable;
  const kestrix::Terrain& terrain = *s.map.terrain;
  const std::string name = terrain.name();
  // May be null for a map without per-unit structure data; `flagged` then lets every point through
  // and the count alone decides.
  auto index = td::get_structure_index(name);
  // Gives the structures under a candidate: one cell without a footprint, the total over the
  // covered cells with one. Empty means the place is off the grid, so it can be neither accepted
  // nor counted as clear.
  auto measure = [&](double la, double lo) -> std::optional<std::int64_t> {
    auto [x, y] = project(terrain, la, lo);
    if (footprint == 0) {
      auto c = s.scenery->structure_count(x, y);
      return c ? std::optional<std::int64_t>(*c) : std::nullopt;
    }
    const json survey = td::scenery_footprint_survey(name, x, y, footprint);
    if (survey.is_null()) return std::nullopt;
    return survey["structures_in_footprint"].get<std::int64_t>();
  };
  auto flagged = [&](double la, double lo) {
    // At level "heavy" any structure is acceptable, so nearness to one must not rule a point out.
    if (!index || level == "heavy") return false;
    auto [x, y] = project(terrain, la, lo);
    // The footprint is added to both distances, so the whole unit and not just its centre stays
    // clear of a structure.
    return index->nearest_flagging(x, y, td::STRUCTURE_ALLOWANCE_M + footprint, td::STRUCTURE_UNMEASURED_M + footprint)
        .has_value();
  };
  auto answer = [](bool found, double la, double lo, double d, std::int64_t m) {
    // The count is capped before the cast so that it fits an int. Both a million and anything
    // above it are far past the heavy threshold, so the level does not change.
    return json{{"available", true}, {"found", found}, {"lat", la}, {"lon", lo}, {"distance_m", d},
                {"structure_count", m}, {"level", td::scenery_level(static_cast<int>(std::min<std::int64_t>(m, 1000000)))}};
  };
  const std::optional<std::int64_t> origin = measure(lat, lon);
  // If the start is off the grid the call ends here and no ring is searched, even if one would
  // reach the map.
  if (!origin) return unavailable("point outside terrain grid");
  // The given point is returned unrounded with distance 0 when it already qualifies.
  if (*origin <= cap && !flagged(lat, lon)) return answer(true, lat, lon, 0.0, *origin);
  constexpr double step = 250.0;
  for (double r = step; r <= search + step * 0.5; r += step) {
    const auto n = std::max<std::int64_t>(8, static_cast<std::int64_t>(2.0 * std::numbers::pi * r / step));
    for (std::int64_t i = 0; i < n; ++i) {
      auto c = offset_on_globe(lat, lon, 360.0 * static_cast<double>(i) / static_cast<double>(n), r);
      if (!c) continue;
      // The cheaper rejection by count comes before the search in the structure index.
      const std::optional<std::int64_t> m = measure(c->first, c->second);
      if (!m || *m > cap) continue;
      if (flagged(c->first, c->second)) continue;
      const double d = _haversine_m(lat, lon, c->first, c->second);
      // As in find_land_near, the great-circle distance and not the ring radius decides whether
      // the candidate is within reach.
      if (d > search) continue;
      return answer(true, pyfmt::round(c->first, 6), pyfmt::round(c->second, 6), pyfmt::round(d, 1), *m);
    }
  }
  // Reports the count at the given point, so the caller sees what stood in the way there; it can
  // be within the limit when only the structure index objected.
  return answer(false, lat, lon, 0.0, *origin);
}

// ---- descriptions ----

constexpr const char* POSITION_FORMS =
    "Positions are given by latitude and longitude only, as {'lat_lon': {'lat': ..., 'lon': ...}} or flat "
    "{'lat': ..., 'lon': ...}; map x/y is refused, since it means nothing without a mission's terrain. A position "
    "in x/y form, without latitude and longitude, or with both forms is refused. theater is named as "
    "list_theaters gives it (for example Caucasus); case, blanks and aliases such as 'pg' are accepted.";

// The shared position text is a constexpr pointer, so it is ready before these strings are built
// at start-up. The figures quoted here describe what WaterClassifier::at returns and need changing
// along with it.
const std::string kIsWater = std::string(
    "Whether a geographic coordinate is over water. source says which data answered: 'dat' when a theater is "
    "named, its terrain data (the game's own 100 m surface grid, land.getSurfaceType) is installed and covers the "
    "point: authoritative, accurate near coastlines, consistent with validate and the placement tools, WATER "
    "and SHALLOW_WATER both counted as water; 'shoreline' where no terrain data answers and the point lies in a "
    "theater's area: the theater's shipped shoreline (GSHHG, simplified to about 100 m; inland lakes read as "
    "water), the one the placement tools, validate and the map pictures read without terrain data; without a "
    "theater the first theater whose area holds the point answers; 'gshhg', the coarse path, for a point in no "
    "theater's area: the shipped land-or-sea raster of the whole earth made from the GSHHG shorelines "
    "(2 arc-minutes, about 3.7 km a cell; lakes read as water, islands in them as land); near a shore its answer "
    "can be a cell off. "
    "Where terrain data or a shipped shoreline answers, near_shore says whether the point lies within that "
    "source's accuracy of the shore: never from terrain data; from the shipped shoreline within 500 m of a sea's "
    "shore, or 8 km of an inland sea's such as the Caspian (its islands' too), where is_water gives the "
    "shoreline's side but the placement tools take a unit only with a warning that the side cannot be told; the "
    "coarse path cannot tell and gives no near_shore. "
    "Naming a theater that has neither terrain data nor a shipped shoreline returns {available: false, reason}. "
    "theater is optional. Result: {is_water, source, near_shore}, or {available: false, reason}.\n\n") +
    POSITION_FORMS;
// The limit of 500 stands in this text and in too_many_points, while the check itself uses
// BATCH_LIMIT; the three have to agree.
const std::string kIsWaterBatch = std::string(
    "is_water for many points in one call (at most 500). Each point is answered as is_water answers it: the named "
    "theater's terrain grid when it can answer ('dat'), else the shipped shoreline ('shoreline'), else the coarse "
    "path ('gshhg'), reported per point, so they can differ within one call. Naming a theater that has neither "
    "terrain data nor a shipped shoreline returns {available: false, reason} for the whole call. Result: {results: "
    "[{is_water, source, near_shore}, ...]} in input order, near_shore as is_water gives it. A refused point is named by its index, as is_water_batch[3].\n\n") +
    POSITION_FORMS;
// Has no POSITION_FORMS at its end because this tool takes plain lat and lon numbers. The 250 m
// rings repeat `step` in the function, and the 2000 m default repeats the one in register_.
const std::string kFindLandNear =
    "The nearest land to a point that may lie in the sea, for example a spawn coordinate that landed offshore. "
    "Samples concentric rings 250 m apart, from north clockwise, classifying each sample as is_water does: the "
    "installed terrain data when a theater is named and its data can answer (accurate near coasts), else the "
    "shipped shoreline of a theater whose area holds it (about 100 m), else the coarse coastline path; source "
    "reports which answered. A sample counts as land only clear of the shore's band, where a placement tool "
    "takes a ground unit without a warning: not near_shore as is_water gives it (beyond 500 m of a sea's shore "
    "and 8 km of an inland sea's on the shipped shoreline), so the answer may lie farther than the nearest "
    "dry point. Arguments: lat, lon (degrees), max_radius_m (default 2000, at most "
    "100000), theater (optional, as list_theaters gives it). Result: {found, lat, lon, distance_m, source}; "
    "distance_m never exceeds max_radius_m (great-circle distance); when nothing is found lat and lon are the "
    "input, distance_m is 0.0 and source is what classified the start. On the coarse path the coastline is resolved "
    "to a few kilometres, so a point less than a kilometre offshore may need max_radius_m above 2000.";
// The default and the upper limit quoted here are held in register_ and ROAD_SEARCH_MAX_M, so a
// change there needs one here.
const std::string kFindRoadNear = std::string(
    "The centre of the nearest 100 m cell of the installed terrain data classed ROAD, within max_radius_m "
    "(default 5000, at most 50000) of the position. This is not the Mission Editor's road network: the data holds a "
    "road only where the one point sampled in each cell fell on it, so most of a road's length is missing, more "
    "than half the ROAD cells of a map have no ROAD neighbour, and a nearer road may be absent and hundreds of "
    "metres closer. Use it to find a point on a road near a given one or to place something by a road; it does not "
    "make a vehicle follow a road (that is the waypoint type 'On Road'). Result: {available: true, found, cell_m, "
    "searched_radius_m, road_cells_within_radius, lat, lon, distance_m}; when found is false lat, lon and "
    "distance_m are absent and road_cells_within_radius is 0. {available: false, reason} for a theater that names "
    "no map, missing terrain data or a point outside the map.\n\n") + POSITION_FORMS;
// States two spatial bases because sample_cell makes two separate reads: a point beside a shore
// can have the class of the nearest cell and a height blended from its neighbours.
const std::string kSampleTerrain = std::string(
    "Samples the installed terrain data at a geographic coordinate: surface type and elevation from the game's own "
    "baked 100 m grid (the values of land.getSurfaceType and land.getHeight), so the answer is authoritative and "
    "agrees with validate and the placement tools. There is no coarse fallback: an uninstalled theater, a "
    "theater no terrain answers to or an off-grid point gives {available: false, reason}, never a guess. "
    "elevation_m is the bilinear ground height while surface_type is the nearest cell's class, two different "
    "spatial bases. Classes: LAND, SHALLOW_WATER, WATER, ROAD, RUNWAY; is_water is true for WATER or "
    "SHALLOW_WATER. theater is required. Result: {available: true, surface_code, surface_type, elevation_m, "
    "is_water, x_m, y_m, source: 'dat'} or {available: false, reason}.\n\n") + POSITION_FORMS;
// Promises that off-grid points resolve side by side with others, which holds because sample_cell
// returns them as replies and does not throw.
const std::string kSampleTerrainBatch = std::string(
    "sample_terrain for many points in one call (at most 500). Each result carries its own available and reason, "
    "so in-grid and off-grid points resolve side by side. The spatial bases and the no-fallback rule are "
    "sample_terrain's. theater is required. Result: {results: [...]} in input order; a refused point is named by "
    "its index, as sample_terrain_batch[3].\n\n") + POSITION_FORMS;
// The statement that the summary covers the full walk depends on the sums being made before the
// list is thinned in terrain_profile.
const std::string kTerrainProfile = std::string(
    "The terrain along the straight path from start to end: ground elevation and surface of samples step_m apart "
    "(default 100, the grid's native resolution), walked in the map's frame with the same reads as "
    "sample_terrain. A pure readout: no earth curvature, no observer or target height (that is check_los). The "
    "summary (lowest, highest and mean elevation, the first highest point, water crossings as from/to distances, "
    "samples per surface, whether any part leaves the grid) covers the full walk; the sample list is coarsened to "
    "at most max_samples entries (default 256, at least 2), first and last always kept. Samples off the grid have "
    "null elevation_m, surface_type and is_water and in_grid false. Result keys: available, theater, start, end, "
    "total_distance_m, step_m, native_sample_count, sample_count, coarsened, reported_step_m, samples, summary; or "
    "{available: false, reason} for a theater that is not installed or not recognised. A walk of more than "
    "1000000 samples is refused: raise step_m.\n\n") + POSITION_FORMS;

// The defaults named here (heights 0, refs agl, step 100, factor 4/3) are set in register_, and
// the result keys follow the order in which check_los writes them.
const std::string kCheckLos = std::string(
    "Whether an observer can see a target over the bare earth between them: terrain masking only (no buildings, "
    "trees or objects), with the earth's curvature and refraction through an effective earth radius of k_factor "
    "times 6371 km (default 4/3; 1.0 gives the geometric horizon). The straight line is walked on the installed "
    "terrain grid step_m apart (default 100), the same reads as sample_terrain and terrain_profile. Heights: "
    "observer_height_m and target_height_m (default 0) with refs 'agl' (above the ground, the default) or 'msl'; "
    "the usual tactical question puts the observer at an antenna's height agl (15 m) and the target at an "
    "aircraft's altitude msl (9144 m). An agl height below 0, or an msl height below the ground at its point, is "
    "refused. Result: available, theater, observer and target (lat, lon, height_m, height_ref, "
    "ground_elevation_m, eye_msl_m), total_distance_m, k_factor, earth_radius_eff_m, step_m, samples_evaluated, "
    "note, clear (null when it cannot be determined), los_indeterminate, any_out_of_grid, min_clearance_m "
    "(negative where the ground rises above the sight line), controlling_point; or {available: false, reason} for "
    "a theater that is not installed or not recognised, or an end off the grid.\n\n") + POSITION_FORMS;
// The target ref defaults to msl while the antenna ref defaults to agl, the reverse of each other;
// both defaults are set in register_.
const std::string kViewshed = std::string(
    "An emitter's terrain-masked coverage against a target at target_altitude_m: n_azimuths radials (default 72, "
    "1 to 360, from north clockwise) swept out to max_range_m, each judged sample by sample by the check_los test "
    "over the bare earth with curvature and refraction (k_factor, default 4/3). Bare-earth masking and a curvature "
    "horizon only: not radar power, cross-section, beam pattern or attenuation, and no buildings or trees; it "
    "tells where line of sight exists, not where a radar would detect. antenna_height_m (default 15) is 'agl' by "
    "default; target_altitude_ref 'msl' (default) holds the target at a fixed altitude, 'agl' makes it follow the "
    "ground. Per radial: azimuth_deg, max_visible_range_m, visible_segments (from_m, to_m), masked, "
    "indeterminate_beyond_m (where the radial leaves the grid; nothing beyond is called visible or masked). The "
    "summary counts full-coverage, masked and indeterminate radials and gives the min, mean and max visible "
    "ranges. {available: false, reason} for a theater that is not installed or not recognised or a centre off "
    "the grid. More than 20000000 samples in all is refused.\n\n") + POSITION_FORMS;
// The box of 2001 cells follows from 100 m cells: 1000 on each side of the centre and the centre's
// own.
const std::string kTerrainStats = std::string(
    "Zonal statistics over a circle: the area question beside sample_terrain (a point) and terrain_profile (a "
    "line). Summarises the terrain data within radius_m (more than 0, at most 100000, which keeps the cell count "
    "bounded: 100 km is already a box of about 2001 x 2001 cells) of the centre: elevation min, max, mean and "
    "standard deviation (ruggedness), relief, the highest and lowest point, and the surface composition, for "
    "judging landing zones, FARPs and SAM sites. It reads the raw per-cell values as stored, not a bilinear "
    "surface, so it agrees with sample_terrain at a cell's centre up to projection rounding. Water counts WATER and "
    "SHALLOW_WATER. Statistics cover only the in-grid cells of the circle; partial_coverage flags a circle over "
    "the grid's edge. Result keys: available, theater, center, radius_m, cells_in_grid, cells_total, "
    "partial_coverage, elevation, relief_m, highest_point, lowest_point, surface_composition, surface_fractions, "
    "water_fraction; or {available: false, reason} for a theater that is not installed or not recognised or a "
    "centre off the grid.\n\n") + POSITION_FORMS;
// The level bounds are quoted as numbers here but come from td::scenery_level, so they must be
// kept in step with it.
const std::string kSceneryObstruction = std::string(
    "Whether a coordinate sits on a 100 m cell with map structures (buildings, bridges, towers), from the map's "
    "structure-count data, so a placement can keep units out of buildings. Structures only, not trees (vegetation "
    "is not in the data; clear_scene_objects_in_zone clears trees at mission start). Levels: 'clear' (0), 'light' "
    "(1 to 4, scattered), 'heavy' (5 or more, dense built-up); center_cell_obstructed is true for any structure. "
    "footprint_m (default 0) adds a survey of every cell the footprint covers. Result: available, theater, "
    "structure_count, center_cell_obstructed, level, footprint, x_m, y_m; {available: false, reason} for a map "
    "without terrain data or structure-count data, or a point off the grid. A structure-count file that does not "
    "match the terrain grid is an error.\n\n") + POSITION_FORMS;
// "4 or fewer" restates SCENERY_HEAVY_THRESHOLD - 1 from the function, and the ring spacing
// restates its `step`.
const std::string kFindClearSpot = std::string(
    "The nearest point clear of map structures, the structure counterpart of find_land_near: concentric rings "
    "250 m apart, from north clockwise, out to search_radius_m (default 2000, at most 100000), for the nearest "
    "point whose level is at most max_level: 'clear' (0 structures, the default), 'light' (4 or fewer) or 'heavy' "
    "(any). Useful when a spawn lands in a building. With footprint_m every candidate is judged on the whole "
    "footprint. Where the map's pack has per-unit structure data, a spot must also be clear of every structure's "
    "measured reach plus 5 m (plus the footprint), the check placements make, for 'clear' and 'light'. Result: "
    "available, found, lat, lon, distance_m, structure_count, level; the given point with distance 0 when it "
    "already qualifies; found false with the given point and distance 0 when nothing qualifies; {available: "
    "false, reason} as for scenery_obstruction. An invalid max_level is refused.\n\n") + POSITION_FORMS;

}  // namespace

// Reads only the nested lat_lon member. A flat {lat, lon} object therefore has to be brought into
// that form before it gets here, or it is refused as having no position. `where` opens each
// message, so that a caller with several positions can tell which one is meant.
std::pair<double, double> _latlon_from_position(const json& p, const std::string& where) {
  // A member that is present but null counts as not given, so a position with a null xy beside a
  // real lat_lon is accepted.
  const bool has_xy = p.is_object() && p.contains("xy") && !p["xy"].is_null();
  const bool has_ll = p.is_object() && p.contains("lat_lon") && !p["lat_lon"].is_null();
  if (has_xy && !has_ll)
    throw TerrainToolRefusal(where +
                             ": xy-form positions are not supported. This tool is mission-independent and operates "
                             "on geographic coordinates; theater xy cannot be converted to lat/lon without a Mission "
                             "terrain reference. Pass {'lat_lon': {'lat': ..., 'lon': ...}} or flat {'lat': ..., "
                             "'lon': ...} instead.");
  if (has_xy && has_ll)
    throw TerrainToolRefusal(where +
                             ": Position has both lat_lon and xy set; xy cannot be used here. Pass only {'lat_lon': "
                             "{'lat': ..., 'lon': ...}} or flat {'lat': ..., 'lon': ...}.");
  if (!has_ll)
    throw TerrainToolRefusal(where +
                             ": Position has no latitude and longitude; pass {'lat_lon': {'lat': ..., 'lon': ...}} "
                             "or flat {'lat': ..., 'lon': ...}.");
  return {p["lat_lon"]["lat"].get<double>(), p["lat_lon"]["lon"].get<double>()};
}

// Writes whole numbers without a decimal part, 120 and not 120.0, and leaves the rest to repr.
std::string _m(double v) {
  // The bound on the size keeps the plain decimal text, about 300 digits at most, inside the
  // 400-byte buffer. Infinities and NaN go to repr.
  if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e300) {
    char buf[400];
    // Replaces negative zero by zero, which would otherwise print as -0.
    std::snprintf(buf, sizeof buf, "%.0f", v == 0 ? 0.0 : v);
    return buf;
  }
  return pyfmt::repr(v);
}

// A flat-earth step: the cosine of the bearing goes north, the sine east, and a degree of
// longitude shrinks with the cosine of the latitude. At latitude 60 a step of 1000 m east adds
// about 0.018 degrees. Latitude is not limited here; offset_on_globe drops results past a pole.
std::pair<double, double> _offset_latlon(double lat, double lon, double bearing_deg, double distance_m) {
  const double theta = bearing_deg * std::numbers::pi / 180.0;
  double c = std::cos(lat * std::numbers::pi / 180.0);
  if (c == 0) c = 1e-10;
  const double dlat = distance_m * std::cos(theta) / METERS_PER_DEG_LAT;
  const double dlon = distance_m * std::sin(theta) / (METERS_PER_DEG_LAT * c);
  // Wrapping keeps a step across the 180th meridian a valid longitude.
  return {lat + dlat, coords::wrap_longitude(lon + dlon)};
}

// Great-circle distance in metres on a sphere. The factor 12742000 is twice the radius of 6371 km,
// the radius the check_los description also names. Using half the longitude difference inside a
// squared sine makes the date line harmless: 359 degrees apart measures the same as 1.
double _haversine_m(double lat1, double lon1, double lat2, double lon2) {
  const double rad = std::numbers::pi / 180.0;
  const double p1 = lat1 * rad, p2 = lat2 * rad, dp = (lat2 - lat1) * rad, dl = (lon2 - lon1) * rad;
  const double a = std::pow(std::sin(dp / 2), 2) + std::cos(p1) * std::cos(p2) * std::pow(std::sin(dl / 2), 2);
  return 12742000.0 * std::asin(std::sqrt(a));
}

std::shared_ptr<kestrix::Terrain> _resolve_terrain_instance(const std::string& theater) {
  // Lives for the whole process and is shared by every tool, so calls for the same map get the
  // same instance.
  static std::map<std::string, std::shared_ptr<kestrix::Terrain>> cache;
  // The key ignores case and outer blanks, so " Caucasus" and "caucasus" share an entry. Different
  // aliases of one map get entries of their own.
  const std::string key = pystr::lower(pystr::strip(theater));
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::shared_ptr<kestrix::Terrain> made;
  try {
    made = kestrix::make_terrain(_resolve_terrain(theater));
  } catch (const std::exception&) {
    // A failure is stored as null like any other result, so an unknown name is looked up once and
    // afterwards answered from the cache.
    made = nullptr;
  }
  cache.emplace(key, made);
  return made;
}

bool _point_in_polygon(double lat, double lon, const Poly& poly) {
  return coarse_water::point_in_polygon(lat, lon, poly);
}

// An empty result means that a water answer can be given, text means the reason why not. With no
// theatre named there is always some source, so nothing is refused.
std::optional<std::string> _water_unavailable_reason(const std::optional<std::string>& theater) {
  if (!theater || theater->empty()) return std::nullopt;
  // Tries the name as given before resolving it, and the terrain's own name afterwards; either one
  // is enough.
  if (td::is_pack_installed(*theater)) return std::nullopt;
  auto terrain = _resolve_terrain_instance(*theater);
  if (!terrain) return unknown_theater(*theater);
  if (td::is_pack_installed(terrain->name())) return std::nullopt;
  // Without a pack a shipped shoreline under either name still suffices; only a theatre with
  // neither is refused.
  if (shoreline::of(terrain->name()) || shoreline::of(*theater)) return std::nullopt;
  return *theater + " not installed";
}

WaterClassifier::WaterClassifier(const std::optional<std::string>& theater) {
  // Leaves named_ false, which is what allows at() to search all theatres' shorelines.
  if (!theater || theater->empty()) return;
  // Set before the name is resolved. If it does not resolve, at() goes straight to the coarse
  // raster and does not borrow another theatre's shoreline.
  named_ = true;
  terrain_ = _resolve_terrain_instance(*theater);
  if (!terrain_) return;
  // An installed pack that cannot be read ends the call with the grid's own message: only a missing pack gives
  // way to the shipped shoreline.
  try {
    td::get_grid(terrain_->name());
  } catch (const td::TerrainNotInstalled&) {
  }
  water_ = std::make_shared<terrain_checks::MapWater>(terrain_->name());
}

// Tries sources in a fixed order: the named map's own data, or with no name the shipped
// shorelines, and last the coarse raster, which always gives an answer.
WaterAnswer WaterClassifier::at(double lat, double lon) const {
  if (water_) {
    std::optional<terrain_checks::WaterReading> reading;
    try {
      auto [x, y] = project(*terrain_, lat, lon);
      reading = water_->read(x, y);
    } catch (const std::exception&) {
      // A point that cannot be projected or read on the named map is treated as one it does not
      // cover, and goes on to the coarse raster below.
      reading.reset();
    }
    if (reading) return {reading->water, reading->source, reading->near_shore()};
  } else if (!named_) {
    // The first theatre whose shipped shoreline holds the point (they agree where they overlap).
    for (const std::string& theater : ed_airfield_data::THEATRES())
      if (auto reading = shoreline_reading(lat, lon, theater))
        return {reading->water, terrain_checks::SOURCE_SHORELINE, reading->shore_m.has_value()};
  }
  // Reached when nothing above could answer. near_shore stays empty because this raster cannot say
  // how close the shore is, and water_record then omits the key.
  return {coarse_water::is_water(lat, lon), coarse_water::SOURCE, std::nullopt};
}

// Drops near_shore and builds a classifier for each call. For many points on one map, build one
// WaterClassifier and call at() on it.
std::pair<bool, std::string> _classify_water(double lat, double lon, const std::optional<std::string>& theater) {
  const WaterAnswer answer = WaterClassifier(theater).at(lat, lon);
  return {answer.water, answer.source};
}

// Declares each tool's parameters with their types and defaults. The handlers read p[...] without
// testing for a key, so a parameter missing here would reach them as null. The session manager
// goes unused because these tools need no open mission.
void register_(mcp::Server& server, SessionManager&) {
  const auto geo = [](const char* name) { return mcp::required(name, models::GeoPositionType()); };
  // The null default is what optional_text turns into "no theatre named".
  const auto optional_theater = mcp::with_default("theater", t::optional(t::text()), nullptr);
  const auto theater = mcp::required("theater", t::text());
  auto add = [&server](const char* name, const std::string& description, std::vector<mcp::Field> params,
                       json (*fn)(json&)) {
    // Captures the function pointer by value: the handler outlives this call, so a reference to
    // the parameter `fn` would dangle.
    server.add_tool(name, description, std::move(params), t::dict(), [fn](json& p) { return fn(p); });
  };
  add("is_water", kIsWater, {geo("position"), optional_theater}, is_water);
  // A batch is refused for its length before any of its points is read.
  const auto batch = mcp::required("points", t::list(models::GeoPositionType(), BATCH_LIMIT, too_many_points));
  add("is_water_batch", kIsWaterBatch, {batch, optional_theater}, is_water_batch);
  // Takes lat and lon as two plain numbers and not as a position, so the checks of
  // _latlon_from_position do not apply here.
  add("find_land_near", kFindLandNear,
      {mcp::required("lat", t::number()), mcp::required("lon", t::number()),
       mcp::with_default("max_radius_m", t::number(), 2000.0), optional_theater},
      find_land_near);
  add("find_road_near", kFindRoadNear,
      {geo("position"), theater, mcp::with_default("max_radius_m", t::number(), 5000.0)}, find_road_near);
  add("sample_terrain", kSampleTerrain, {geo("position"), theater}, sample_terrain);
  add("sample_terrain_batch", kSampleTerrainBatch,
      {batch, theater}, sample_terrain_batch);
  add("terrain_profile", kTerrainProfile,
      {geo("start"), geo("end"), theater, mcp::with_default("step_m", t::number(), 100.0),
       mcp::with_default("max_samples", t::integer(), 256)},
      terrain_profile);
  // Written as a division so that the default has full double precision; check_los and viewshed
  // share it and so judge with the same earth curvature unless told otherwise.
  const double k43 = 4.0 / 3.0;
  add("check_los", kCheckLos,
      {geo("observer"), geo("target"), theater, mcp::with_default("observer_height_m", t::number(), 0.0),
       mcp::with_default("observer_height_ref", t::text(), "agl"), mcp::with_default("target_height_m", t::number(), 0.0),
       mcp::with_default("target_height_ref", t::text(), "agl"), mcp::with_default("k_factor", t::number(), k43),
       mcp::with_default("step_m", t::number(), 100.0)},
      check_los);
  // Target altitude and range have no default, so a caller has to choose both. n_azimuths is an
  // integer type, and its range of 1 to 360 is checked in the handler.
  add("viewshed", kViewshed,
      {geo("center"), theater, mcp::required("target_altitude_m", t::number()), mcp::required("max_range_m", t::number()),
       mcp::with_default("antenna_height_m", t::number(), 15.0), mcp::with_default("antenna_height_ref", t::text(), "agl"),
       mcp::with_default("target_altitude_ref", t::text(), "msl"), mcp::with_default("n_azimuths", t::integer(), 72),
       mcp::with_default("k_factor", t::number(), k43), mcp::with_default("step_m", t::number(), 100.0)},
      viewshed);
  add("terrain_stats", kTerrainStats, {geo("center"), theater, mcp::required("radius_m", t::number())}, terrain_stats);
  add("scenery_obstruction", kSceneryObstruction,
      {geo("position"), theater, mcp::with_default("footprint_m", t::number(), 0.0)}, scenery_obstruction);
  add("find_clear_spot", kFindClearSpot,
      {geo("position"), theater, mcp::with_default("search_radius_m", t::number(), 2000.0),
       mcp::with_default("max_level", t::text(), "clear"), mcp::with_default("footprint_m", t::number(), 0.0)},
      find_clear_spot);
}

}  // namespace wendral::tools::terrain
