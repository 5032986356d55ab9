// Conversions between latitude/longitude and map x/y through the map's own projection.
#include "wendral/mission/maps/coords.h"

#include <fmt/format.h>

namespace wendral::coords {

XY position_to_xy(const kestrix::Terrain& terrain, const std::optional<LatLon>& lat_lon, const std::optional<XY>& xy) {
  if (xy) return *xy;
  if (lat_lon) {
    try {
      auto p = kestrix::Point::from_latlng({lat_lon->lat, lat_lon->lon}, terrain.projection());
      return {p.x, p.y};
    } catch (const kestrix::ProjectionError& e) {
      throw PositionRefusal(
          fmt::format("That position cannot be placed on {}: {}. Nothing was changed.", terrain.name(), e.what()));
    }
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
