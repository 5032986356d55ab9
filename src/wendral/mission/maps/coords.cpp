// Conversions between latitude/longitude and map x/y through the map's own projection.
#include "wendral/mission/maps/coords.h"

#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <cmath>
#include <cstdio>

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

// How far east or west of its central meridian a map places points. Past about 10,000 km the transverse
// Mercator series no longer brings a place's latitude/longitude back to the point it came from (half a millimetre
// there, four metres by 14,000 km, hundreds of metres near 16,598 km, where the inverse stops answering at all), so
// a point out there would answer a latitude/longitude that names another point.
constexpr double kFarthestEastWestM = 10'000'000;

// How far a point may come back from its own latitude/longitude and still count as the same point.
constexpr double kSamePointM = 1.0;

std::optional<std::string> off_globe(const kestrix::Terrain& terrain, double x, double y) {
  const kestrix::Projection& projection = *terrain.projection();
  kestrix::LatLng ll;
  try {
    ll = projection.to_latlng(x, y);
  } catch (const kestrix::ProjectionError& e) {
    return e.what();
  }
  const std::string at = fmt::format("map x {}, y {}", kestrix::python_real_repr(x), kestrix::python_real_repr(y));
  if (std::abs(y - projection.params().false_easting) > kFarthestEastWestM)
    return at + " lies more than 10000 km east or west of the map's central meridian, past which this map's "
                "projection gives no latitude/longitude that leads back to the same point";
  // Along the map's x the globe reaches from the projection's origin (the equator on its central meridian) over
  // either pole to the equator on the far side, and no further; past that the inverse still answers, with a
  // place that projects back somewhere else (a hair past the far side's equator, to the other end of the map).
  const double origin = projection.params().false_northing;
  const double reach = 2 * (projection.to_xy({90, projection.params().central_meridian}).first - origin);
  bool comes_back = false;
  try {
    const auto [bx, by] = projection.to_xy(ll);
    comes_back = std::hypot(bx - x, by - y) <= kSamePointM;
  } catch (const kestrix::ProjectionError&) {
  }
  if (std::abs(x - origin) > reach + 1.0 || !comes_back)
    return at + " lies farther from the map's origin than the globe allows on this map's projection";
  return std::nullopt;
}

void require_on_globe(const kestrix::Terrain& terrain, double x, double y) {
  if (auto why = off_globe(terrain, x, y)) throw unplaceable(terrain, *why);
}

void require_on_globe(const kestrix::Terrain& terrain, double x, double y, std::string_view lead,
                      std::string_view nothing) {
  if (auto why = off_globe(terrain, x, y))
    throw PositionRefusal(fmt::format("{} where {} has no place for it: {}. {}", lead, terrain.name(), *why, nothing));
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

std::string degrees_minutes(double lat, double lon) {
  auto part = [](double v, char pos, char neg, int width) {
    const double a = std::fabs(v);
    double deg = std::floor(a);
    double min = std::round((a - deg) * 60.0 * 1000.0) / 1000.0;
    if (min >= 60.0) {
      deg += 1;
      min -= 60.0;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%0*.0f°%06.3f'", v < 0 ? neg : pos, width, deg, min);
    return std::string(buf);
  };
  return part(lat, 'N', 'S', 2) + " " + part(lon, 'E', 'W', 3);
}

std::string mgrs(double lat, double lon) {
  try {
    int zone = 0;
    bool northp = false;
    double x = 0, y = 0;
    GeographicLib::UTMUPS::Forward(lat, lon, zone, northp, x, y);
    std::string ref;
    GeographicLib::MGRS::Forward(zone, northp, x, y, lat, 5, ref);
    // zone and band, the 100 km square, then easting and northing: "37TGG1234567890" as "37T GG 12345 67890".
    if (ref.size() < 12) return ref;
    const std::size_t digits = ref.size() - 10;
    return ref.substr(0, digits - 2) + " " + ref.substr(digits - 2, 2) + " " + ref.substr(digits, 5) + " " +
           ref.substr(digits + 5);
  } catch (const GeographicLib::GeographicErr&) {
    return "";
  }
}

std::string mission_time_iso(const DateTime& t) {
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", t.year, t.month, t.day, t.hour, t.minute,
                                t.second);
  if (t.microsecond != 0) out += fmt::format(".{:06d}", t.microsecond);
  return out;
}

}  // namespace wendral::coords
