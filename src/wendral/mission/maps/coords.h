// Positions between the wire's latitude/longitude and a map's own x/y metres, and the start time's written form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrix/terrain.h"
#include "wendral/text/errors.h"

namespace wendral::coords {

// The four accepted position forms, as refusals name them.
inline constexpr std::string_view POSITION_FORMS =
    "{\"lat_lon\": {\"lat\": ..., \"lon\": ...}}, {\"xy\": {\"x\": ..., \"y\": ...}}, or flat "
    "{\"lat\": ..., \"lon\": ...} or {\"x\": ..., \"y\": ...}";

struct LatLon {
  double lat = 0;
  double lon = 0;
};
struct XY {
  double x = 0;
  double y = 0;
};

// A position refused: neither form given, or one that has no place on the map's projection.
struct PositionRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "PositionRefusal"; }
};

// Map x, y of a position on a map: the xy form unchanged, else the lat_lon form projected.
// Refuses a position holding neither form, and one whose map point has no place on the globe (require_on_globe).
XY position_to_xy(const kestrix::Terrain& terrain, const std::optional<LatLon>& lat_lon, const std::optional<XY>& xy);
// Why map x, y have no place on the globe by the map's projection, naming them, or nothing when they have one:
// no latitude/longitude answers them, they lie farther east or west than the projection places points faithfully,
// or farther from the map's origin than the globe reaches. A point that passes answers a latitude/longitude that
// leads back to it (within a metre), and so passes again. Points merely off the map pass.
std::optional<std::string> off_globe(const kestrix::Terrain& terrain, double x, double y);
// Refuses map x, y that have no place on the globe (off_globe), as a position given.
void require_on_globe(const kestrix::Terrain& terrain, double x, double y);
// The same for a point worked out from the request (a unit of a group, a drawing's vertex, a geometry answer):
// "<lead> where <map> has no place for it: <why>. <nothing>".
void require_on_globe(const kestrix::Terrain& terrain, double x, double y, std::string_view lead,
                      std::string_view nothing);
// A longitude brought into -180..180 by one turn, only when outside it.
double wrap_longitude(double lon);
// The latitude/longitude of a map point, its longitude wrapped. Refuses a point off the globe.
kestrix::LatLng latlng_of(const kestrix::Point& point);
// The latitude/longitude of map x, y on a map, its longitude wrapped. Refuses a point off the globe.
LatLon xy_to_latlon(const kestrix::Terrain& terrain, double x, double y);

// A position written for a reader of maps: latitude and longitude in degrees and decimal minutes
// ("N41°36.104' E041°36.732'"), and the MGRS reference at metre precision ("37T GG 12345 67890", empty where none
// exists).
std::string degrees_minutes(double lat, double lon);
std::string mgrs(double lat, double lon);

// A clock reading with an optional zone tag, which the written form drops.
struct DateTime {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0, microsecond = 0;
  std::optional<int> utc_offset_minutes;
};
// ISO 8601 without a zone: "2011-06-01T12:00:00", with ".ffffff" only when there is a fraction.
std::string mission_time_iso(const DateTime& t);

}  // namespace wendral::coords
