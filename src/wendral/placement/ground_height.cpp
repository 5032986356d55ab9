// Ground heights from the installed terrain data and waypoint 0 of an airfield, pad or deck start.
#include "wendral/placement/ground_height.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "wendral/gamedata/theater_names.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/placement/flight.h"
#include "wendral/terrain/terrain_grid.h"
#include "wendral/text/pyfmt.h"

namespace wendral::flight_common {

namespace {
// The installed terrain grids, until a caller installs another source.
std::optional<double> grid_height(const std::string& theatre, double x, double y) {
  return terrain_data::get_grid(theatre)->get_elevation(x, y);
}

// This is the one source that the height lookups share. It starts as grid_height, and a
// replacement holds for the whole program until the next one is installed.
HeightSource& height_source() {
  static HeightSource source = grid_height;
  return source;
}
}  // namespace

double _me_ground_speed_kmh(std::string_view category) {
  if (category == "plane") return ME_GROUND_SPEED_PLANE_KMH;
  if (category == "helicopter") return ME_GROUND_SPEED_HELICOPTER_KMH;
  throw std::logic_error("no ground speed for the category " + pyfmt::repr(category));
}

void set_height_source(HeightSource source) { height_source() = std::move(source); }

// The initialiser list runs before the body, so the old source is saved before the new one takes
// its place. Nested scopes must end in reverse order of creation, or an inner source would be put
// back after its scope is over.
ScopedHeightSource::ScopedHeightSource(HeightSource source) : saved_(std::move(height_source())) {
  height_source() = std::move(source);
}
ScopedHeightSource::~ScopedHeightSource() { height_source() = std::move(saved_); }

std::optional<double> _terrain_height_at(kestrix::Mission& mission, double x, double y) {
  try {
    std::string theatre;
    std::string name;
    if (kestrix::Terrain* map = mission_map_or_null(mission)) name = map->name();
    try {
      // When the catalogue lookup throws, the map's own name goes to the source instead, so the
      // failure does not by itself make the height unknown.
      theatre = theater_names::catalog_name(name);
    } catch (const std::exception&) {
      theatre = name;
    }
    // Calling an empty std::function would throw, so an unset source is answered as an unknown
    // height here.
    if (!height_source()) return std::nullopt;
    std::optional<double> h = height_source()(theatre, x, y);
    // A height that is not a finite number is no height.
    if (h && !std::isfinite(*h)) return std::nullopt;
    return h;
  } catch (const std::exception&) {
    // A source that throws, for instance on a point outside its grid, ends here and reads as no
    // height.
    return std::nullopt;
  }
}

std::optional<double> editor_ground_height(kestrix::Mission& mission, double x, double y) {
  std::optional<double> h = _terrain_height_at(mission, x, y);
  if (!h) return std::nullopt;
  // Halves go up: 12.5 becomes 13 and -2.5 becomes -2.
  return pyfmt::round_half_up(*h);
}

// The ground is looked up at the waypoint's own x and y, so these must be set before the call. If
// either is missing, alt becomes 0.0 as for an unknown height.
void attract_waypoint0(kestrix::Mission& mission, kestrix::Table& wp0, std::string_view category) {
  std::optional<double> ground;
  const std::optional<double> x = number_field(wp0, "x");
  const std::optional<double> y = number_field(wp0, "y");
  if (x && y) ground = editor_ground_height(mission, *x, *y);
  wp0.set("alt", ground.value_or(0.0));
  wp0.set("alt_type", "BARO");
  // The constants are in km/h and the waypoint stores m/s: 500 / 3.6 is about 138.89 for a plane
  // and 150 / 3.6 about 41.67 for a helicopter.
  wp0.set("speed", _me_ground_speed_kmh(category) / 3.6);
}

}  // namespace wendral::flight_common
