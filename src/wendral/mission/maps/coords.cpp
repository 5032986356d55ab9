// Conversions between latitude/longitude and map x/y through the map's own projection.
#include "wendral/mission/maps/coords.h"

#include <cmath>

#include <fmt/format.h>

#include "kestrix/pyreal.h"

namespace wendral::coords {

namespace {

// The sentence that refuses a position with no place on the map, around what the projection says of it.
PositionRefusal unplaceable(const kestrix::Terrain& terrain, const std::string& why) {
  return PositionRefusal(
      fmt::format("That position cannot be placed on {}: {}. Nothing was changed.", terrain.name(), why));
}

}  // namespace

void require_on_globe(const kestrix::Terrain& terrain, double x, double y) {
  const kestrix::Projection& projection = *terrain.projection();
  try {
    projection.to_latlng(x, y);
  } catch (const kestrix::ProjectionError& e) {
    throw unplaceable(terrain, e.what());
  }
  // Along the map's x the globe reaches from the projection's origin (the equator on its central meridian) over
  // either pole to the equator on the far side, and no further; past that the inverse still answers, with a
  // place that projects back somewhere else.
  const double origin = projection.params().false_northing;
  const double reach = 2 * (projection.to_xy({90, projection.params().central_meridian}).first - origin);
  if (std::abs(x - origin) > reach + 1.0)
    throw unplaceable(terrain, fmt::format("map x {}, y {} lies farther from the map's origin than the globe allows "
                                           "on this map's projection",
                                           kestrix::python_real_repr(x), kestrix::python_real_repr(y)));
}

XY position_to_xy(const kestrix::Terrain& terrain, const std::optional<LatLon>& lat_lon, const std::optional<XY>& xy) {
  if (xy) {
    require_on_globe(terrain, xy->x, xy->y);
    return *xy;
  }
  if (lat_lon) {
    XY out;
    try {
      auto p = kestrix::Point::from_latlng({lat_lon->lat, lat_lon->lon}, terrain.projection());
      out = {p.x, p.y};
    } catch (const kestrix::ProjectionError& e) {
      throw unplaceable(terrain, e.what());
    }
    require_on_globe(terrain, out.x, out.y);
    return out;
  }
  throw PositionRefusal(fmt::format("A position needs one of {}; none was given.", POSITION_FORMS));
}

double wrap_longitude(double lon) {
  if (lon > 180) return lon - 360;
  if (lon < -180) return lon + 360;
  return lon;
}

kestrix::LatLng latlng_of(const kestrix::Point& point) {
  kestrix::LatLng ll;
  try {
    ll = point.latlng();
  } catch (const kestrix::ProjectionError& e) {
    throw PositionRefusal(fmt::format("The map point cannot be given as latitude/longitude: {}.", e.what()));
  }
  return {ll.lat, wrap_longitude(ll.lng)};
}

LatLon xy_to_latlon(const kestrix::Terrain& terrain, double x, double y) {
  auto ll = latlng_of(terrain.point(x, y));
  return {ll.lat, ll.lng};
}

std::string mission_time_iso(const DateTime& t) {
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", t.year, t.month, t.day, t.hour, t.minute,
                                t.second);
  if (t.microsecond != 0) out += fmt::format(".{:06d}", t.microsecond);
  return out;
}

}  // namespace wendral::coords
