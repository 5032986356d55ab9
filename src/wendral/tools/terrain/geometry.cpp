// The planar geometry tools: bearings, distances, interpolation, random points and trigger-zone containment.
#include "wendral/tools/terrain/geometry.h"
#include "wendral/tools/registration.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "kestrix/value.h"
#include "mcp/types.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/boundary/models.h"
#include "wendral/install/platform.h"
#include "wendral/placement/flight.h"
#include "wendral/text/pyfmt.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::geometry {

namespace {

using json = nlohmann::ordered_json;
using kestrix::Point;
using kestrix::Value;

// Python's float modulo: the result takes the sign of the divisor.
double floor_mod(double a, double b) {
  // std::fmod gives a remainder with the sign of a, so floor_mod(-90, 360) starts as -90 here and
  // the next step lifts it to 270.
  double m = std::fmod(a, b);
  if (m != 0) {
    if ((b < 0) != (m < 0)) m += b;
  } else {
    // An exact multiple can leave a negative zero, as fmod(-360, 360) does. Copying the divisor's
    // sign makes that +0.0, so a heading is not printed as -0.0.
    m = std::copysign(0.0, b);
  }
  return m;
}

}  // namespace

// The tools below turn each position parameter into map x/y here, so they all accept the same
// forms of position.
Point to_point(kestrix::Mission& mission, const json& position) {
  return flight_common::_point_from_position(mission, position);
}

// Builds the answer for computed points, which can land far from the inputs. The globe check has
// to come before latlng_of, because the converted values go into the result with no later check.
json pt_dict(kestrix::Mission& mission, const Point& point) {
  coords::require_on_globe(mission_map(mission), point.x, point.y, "The answer would lie", "Nothing was changed.");
  const kestrix::LatLng ll = coords::latlng_of(point);
  return json{{"lat", ll.lat}, {"lon", ll.lng}, {"x", point.x}, {"y", point.y}};
}

// Hands out one process-wide set of draws by reference. ScopedRandomDraws assigns through that
// reference, so callers should fetch the draws at the time of use and not keep copies of the
// functions.
RandomDraws& random_draws() {
  static RandomDraws draws = [] {
    // Both lambdas share this one engine through the shared_ptr. Each draw advances the same
    // sequence, and the engine lives as long as either function does. Seeding happens once, on the
    // first call to random_draws.
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    RandomDraws d;
    // Both ends of the integer range are included, so stopping at 359 keeps north from being drawn
    // twice, as 0 and as 360.
    d.bearing_deg = [engine] { return std::uniform_int_distribution<int>(0, 359)(*engine); };
    d.fraction = [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
    return d;
  }();
  return draws;
}

// The member initialiser takes the current draws before the body replaces them. Nested scopes must
// end in reverse order of creation, or an outer scope's draws would be put back too early or too
// late.
ScopedRandomDraws::ScopedRandomDraws(RandomDraws draws) : saved_(random_draws()) { random_draws() = std::move(draws); }
ScopedRandomDraws::~ScopedRandomDraws() { random_draws() = std::move(saved_); }

namespace {

namespace t = mcp::types;

// The echo of an input point: its latitude and longitude as the map gives them back.
json echo(const Point& p) {
  // Unlike pt_dict, this makes no globe check and leaves out x and y; it is used for input points,
  // not for computed ones.
  const kestrix::LatLng ll = coords::latlng_of(p);
  return json{{"lat", ll.lat}, {"lon", ll.lng}};
}

// Map x runs north and y runs east, so the cosine goes with x and the sine with y, the reverse of
// the usual maths layout. Heading 90 with distance 1000 adds about 0 to x and 1000 to y. The
// result keeps the projection of the starting point.
Point bearing_step(const Point& from, double heading, double distance) {
  double h = heading;
  while (h < 0) h += 360;
  // Negative headings are already lifted by the loop, so this only brings down values of 360 and
  // more: 450 becomes 90.
  h = floor_mod(h, 360);
  const double r = h * std::numbers::pi / 180;
  return Point(from.x + std::cos(r) * distance, from.y + std::sin(r) * distance, from.projection);
}

double distance(const Point& a, const Point& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Passing the east difference first and the north difference second makes atan2 measure clockwise
// from north. From (0, 0) to (0, -1000) it gives -pi/2, which the loop turns into 3*pi/2, or 270
// degrees. Two identical points give 0. A tiny negative angle can round up to exactly 360.
double bearing(const Point& a, const Point& b) {
  double theta = std::atan2(b.y - a.y, b.x - a.x);
  while (theta < 0) theta += 2 * std::numbers::pi;
  return theta * 180 / std::numbers::pi;
}

// Wrapping keeps the reverse bearing below 360: 270 + 180 is 450, which becomes 90.
double reciprocal(double bearing_deg) { return floor_mod(bearing_deg + 180, 360); }

std::string double_text(double v) { return pyfmt::repr(v); }

// Returns a reference to the session's own mission, not a copy. The const operator[] does not
// check that the key exists, so session_id must be in params before this is called.
kestrix::Mission& mission_of(SessionManager& pool, const json& params) {
  return *pool.get(params["session_id"].get<std::string>()).mission;
}

// Keeps the zone's shape beside the resolved zone, so containment and put_zone take the same
// branch for the same zone.
struct ZoneAnswer {
  ResolvedZone zone;
  bool quad = false;
};

ZoneAnswer zone_of(kestrix::Mission& mission, const json& params) {
  ZoneAnswer a{resolve_zone(mission, params["zone_id"].get<std::int64_t>())};
  // Type 2 is handled as a four-point zone, and every other type as a circle.
  a.quad = a.zone.type == 2;
  return a;
}

// Adds the zone's fields to an object the caller has started. The JSON type keeps insertion order,
// so the place of this call sets where the fields appear in the answer.
void put_zone(json& out, const ZoneAnswer& a) {
  out["zone_id"] = a.zone.id;
  out["zone_name"] = a.zone.name ? json(*a.zone.name) : json(nullptr);
  // A quad reports null even when the zone stores a radius, since the radius plays no part in its
  // containment test. A circle with no stored radius also gives null.
  out["zone_radius_m"] = (!a.quad && a.zone.radius) ? json(*a.zone.radius) : json(nullptr);
  out["zone_kind"] = a.quad ? "quad" : "circular";
}

// Whether a point lies in the zone, and its distance to the zone's stored centre.
std::pair<bool, double> containment(const ZoneAnswer& a, const Point& p) {
  const double dist = distance(p, a.zone.position);
  // The edge of a circle counts as inside: with radius 500, a distance of exactly 500 passes. A
  // missing radius is taken as 0, so only the exact centre is inside. For a quad the distance is
  // reported but does not decide the result.
  const bool inside = a.quad ? inside_quad(p.x, p.y, a.zone.vertices) : dist <= a.zone.radius.value_or(0);
  return {inside, dist};
}

constexpr const char* kPlanar =
    "Geometry is planar in the map's x/y metres, not great-circle: bearings are from grid north (the map's +x "
    "axis), not true north, and distances are planar, which differ from the great-circle distance by up to about "
    "1% across a map.";

// Every description registered below passes through here, so the planar note is written once and
// reaches all the tools.
std::string doc(std::string text) { return text + "\n\n" + kPlanar; }

json point_from_heading(SessionManager& pool, json& params) {
  const double d = params["distance_m"].get<double>();
  // The sign is tested before the session lookup, so a negative distance is refused without
  // touching a mission. Zero is allowed and gives the origin back.
  if (d < 0) throw GeometryRefusal("distance_m must be >= 0, got " + double_text(d));
  // The wrapped value is used for the step and also echoed, so an input of 360 comes back as 0.
  const double h = floor_mod(params["heading_deg"].get<double>(), 360);
  kestrix::Mission& m = mission_of(pool, params);
  const Point origin = to_point(m, params["origin"]);
  // pt_dict creates the object first, which puts lat, lon, x and y ahead of the echoed inputs in
  // the answer.
  json out = pt_dict(m, bearing_step(origin, h, d));
  out["origin"] = echo(origin);
  out["heading_deg"] = h;
  out["distance_m"] = d;
  return out;
}

json distance_between(SessionManager& pool, json& params) {
  kestrix::Mission& m = mission_of(pool, params);
  const Point a = to_point(m, params["point_a"]);
  const Point b = to_point(m, params["point_b"]);
  const double d = distance(a, b);
  // All three figures come from the one value in metres: 18520 m gives 18.52 km and 10 nm.
  return json{{"distance_m", d}, {"distance_km", d / 1000}, {"distance_nm", d / 1852},
              {"point_a", echo(a)}, {"point_b", echo(b)}};
}

json heading_between(SessionManager& pool, json& params) {
  kestrix::Mission& m = mission_of(pool, params);
  const Point a = to_point(m, params["from_point"]);
  const Point b = to_point(m, params["to_point"]);
  // Identical points are not refused; they give heading 0 and reciprocal 180.
  const double h = bearing(a, b);
  return json{{"heading_deg", h}, {"reciprocal_deg", reciprocal(h)}, {"from_point", echo(a)}, {"to_point", echo(b)}};
}

json midpoint(SessionManager& pool, json& params) {
  kestrix::Mission& m = mission_of(pool, params);
  const Point a = to_point(m, params["point_a"]);
  const Point b = to_point(m, params["point_b"]);
  // Averages the map coordinates, not latitude and longitude, so the result is halfway along the
  // straight line on the map. Both points come from the same mission, so the first one's
  // projection serves for the answer.
  json out = pt_dict(m, Point((a.x + b.x) / 2, (a.y + b.y) / 2, a.projection));
  out["point_a"] = echo(a);
  out["point_b"] = echo(b);
  return out;
}

json lerp_point(SessionManager& pool, json& params) {
  kestrix::Mission& m = mission_of(pool, params);
  const Point a = to_point(m, params["point_a"]);
  const Point b = to_point(m, params["point_b"]);
  const double f = params["t"].get<double>();
  // Weighting both ends gives exactly point_a at t=0 and point_b at t=1. t is not clamped: with x
  // values 0 and 1000, t=0.25 gives 250 and t=1.5 gives 1500.
  json out = pt_dict(m, Point((1 - f) * a.x + f * b.x, (1 - f) * a.y + f * b.y, a.projection));
  out["t"] = f;
  out["point_a"] = echo(a);
  out["point_b"] = echo(b);
  return out;
}

json random_point_within(SessionManager& pool, json& params) {
  const double hi = params["max_distance_m"].get<double>();
  // There is no fallback in this read; the default of 0 is declared with the parameter in
  // register_.
  const double lo = params["min_distance_m"].get<double>();
  if (hi < 0) throw GeometryRefusal("max_distance_m must be >= 0, got " + double_text(hi));
  if (lo < 0) throw GeometryRefusal("min_distance_m must be >= 0, got " + double_text(lo));
  // Equal limits pass this test and fix the distance, leaving only the bearing random.
  if (lo > hi)
    throw GeometryRefusal("min_distance_m (" + double_text(lo) + ") must be <= max_distance_m (" + double_text(hi) +
                          ")");
  kestrix::Mission& m = mission_of(pool, params);
  const Point origin = to_point(m, params["origin"]);
  RandomDraws& draws = random_draws();
  // The bearing is drawn before the fraction. Both come from one engine by default, so swapping
  // these lines would change the points a given sequence produces.
  const int heading = draws.bearing_deg();
  const double u = draws.fraction();
  // Scales the fraction onto the ring: limits 2000 and 5000 with u = 0.5 give 3500 m. The spread
  // is even in distance, not in area, so points lie more densely near the inner limit.
  json out = pt_dict(m, bearing_step(origin, heading, u * (hi - lo) + lo));
  out["origin"] = echo(origin);
  out["max_distance_m"] = hi;
  out["min_distance_m"] = lo;
  return out;
}

json point_in_zone(SessionManager& pool, json& params) {
  kestrix::Mission& m = mission_of(pool, params);
  const ZoneAnswer zone = zone_of(m, params);
  const Point p = to_point(m, params["point"]);
  const auto [inside, dist] = containment(zone, p);
  json out{{"inside", inside}, {"distance_to_center_m", dist}};
  put_zone(out, zone);
  out["point"] = echo(p);
  return out;
}

// Used both by the list type in register_ and by the check in points_in_zone. The refusal text and
// the tool description spell out 100 themselves, so all of them must change together.
constexpr std::size_t kMostZonePoints = 100;

// Also handed to the list type at registration, so either check refuses with the same wording.
std::string too_many_zone_points(std::size_t given) {
  return "points_in_zone accepts at most 100 points per call, got " + std::to_string(given) + ". Split into multiple calls.";
}

json points_in_zone(SessionManager& pool, json& params) {
  const json& points = params["points"];
  // Comes before the session and zone lookups, so an oversized list is refused before any of that
  // work.
  if (points.size() > kMostZonePoints) throw GeometryRefusal(too_many_zone_points(points.size()));
  kestrix::Mission& m = mission_of(pool, params);
  // The zone is resolved once and reused for every point in the list.
  const ZoneAnswer zone = zone_of(m, params);
  json results = json::array();
  std::int64_t count = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // An exception from one point leaves the whole call, so partial results are never returned.
    // Entries stay in input order, with a zero-based index.
    const auto [inside, dist] = containment(zone, to_point(m, points[i]));
    count += inside;
    results.push_back(json{{"index", std::int64_t(i)}, {"inside", inside}, {"distance_to_center_m", dist}});
  }
  json out = json::object();
  put_zone(out, zone);
  out["results"] = std::move(results);
  // With an empty list 0 equals 0, so all_inside is true while any_inside is false. Two of three
  // points inside gives false, true and a count of 2.
  out["all_inside"] = count == std::int64_t(points.size());
  out["any_inside"] = count > 0;
  out["inside_count"] = count;
  return out;
}

json bearing_distance_from(SessionManager& pool, json& params) {
  kestrix::Mission& m = mission_of(pool, params);
  const Point a = to_point(m, params["from_point"]);
  const Point b = to_point(m, params["to_point"]);
  // Uses the same helpers as heading_between and distance_between, so its figures match theirs for
  // the same points.
  const double h = bearing(a, b);
  const double d = distance(a, b);
  return json{{"heading_deg", h},        {"reciprocal_deg", reciprocal(h)}, {"distance_m", d},
              {"distance_km", d / 1000}, {"distance_nm", d / 1852},         {"from_point", echo(a)},
              {"to_point", echo(b)}};
}

// These texts are the descriptions clients receive for each tool. They repeat limits and factors
// held in the code, such as 1852 and 100, and need updating along with it.
const char* kPointFromHeading =
    "The point distance_m metres from origin on the compass bearing heading_deg.\n\n"
    "Bearings are degrees from grid north: 0 north, 90 east, 180 south, 270 west. heading_deg must be from 0 to "
    "360 (360 is north again; other values are refused); distance_m must not be negative. Example: the point 30 km on bearing 045 from a SAM site is "
    "heading_deg=45, distance_m=30000. The result gives the point as lat/lon and as map x/y, and echoes origin, "
    "heading_deg and distance_m for chaining.";
const char* kDistanceBetween =
    "The distance from point_a to point_b: distance_m in metres, distance_km (metres / 1000) and distance_nm, "
    "nautical miles for aviation use (1 nm = 1852 m). Both points are echoed as lat/lon.";
const char* kHeadingBetween =
    "The bearing from from_point to to_point, heading_deg from 0 to 360 (0 grid north, 90 east), and "
    "reciprocal_deg, the reverse bearing ((heading + 180) mod 360), for when both the outbound and the return leg "
    "are wanted. Both points are echoed as lat/lon.";
const char* kMidpoint =
    "The geometric midpoint of point_a and point_b, the same as lerp_point with t=0.5. The result gives the point "
    "as lat/lon and map x/y, and echoes both inputs.";
const char* kLerpPoint =
    "Linear interpolation along the line from point_a to point_b: t=0 gives point_a, t=1 gives point_b, t=0.5 the "
    "midpoint; values outside 0-1 extrapolate along the line. Example: a marker a quarter of the way from the "
    "initial point to the target is t=0.25. The result gives the point as lat/lon and map x/y, with t and the "
    "inputs echoed.";
const char* kRandomPointWithin =
    "A random point between min_distance_m and max_distance_m from origin; min_distance_m defaults to 0, the full "
    "disc rather than only the ring's edge. NON-DETERMINISTIC: repeated calls give different points. Example: "
    "somewhere within 5 km of a zone but at least 2 km away is max_distance_m=5000, min_distance_m=2000. The "
    "result gives the point as lat/lon and map x/y, and echoes the inputs.";
const char* kPointInZone =
    "Whether a point lies in an existing trigger zone, circular or four-point. zone_id must name a zone of the "
    "mission: use list_zones to find the ids and radii. distance_to_center_m comes back whether the point is "
    "inside or not, to show how near the edge it is. A four-point zone (zone_kind \"quad\") holds a point lying "
    "within its four corners, concave or not; its distance is to the zone's centre and its zone_radius_m is null.";
const char* kPointsInZone =
    "Which of a list of points lie in a trigger zone: at most 100 points a call, more are refused. Returns one "
    "result per point (index, inside, distance_to_center_m) plus the summary flags all_inside, any_inside and "
    "inside_count, for branching without walking the list. Example: whether any of a flight's waypoints lie in "
    "the zone of the area of operations. Circular and four-point zones alike; zone_kind says which, and a "
    "four-point zone's zone_radius_m is null.";
const char* kBearingDistanceFrom =
    "Bearing and range from from_point to to_point in one call (heading_between and distance_between together), "
    "for the common question of bearing and range from an airbase to a target. heading_deg is 0 grid north, 90 east, "
    "from 0 to 360; reciprocal_deg is the reverse bearing; the distance comes in metres, kilometres and nautical "
    "miles (1852 m).";

}  // namespace

void register_(mcp::Server& server, SessionManager& sessions) {
  // Captures by reference, so it must not outlive this call. session_id is not in the field lists
  // below, though each handler reads it through mission_of.
  auto add = [&](const char* name, std::string description, std::vector<mcp::Field> params, PoolTool fn) {
    add_pool_tool(server, sessions, name, std::move(description), std::move(params), fn);
  };
  const auto position = [](const char* name) { return mcp::required(name, models::PositionType()); };
  add("point_from_heading", doc(kPointFromHeading),
      {position("origin"), mcp::required("heading_deg", t::number()), mcp::required("distance_m", t::number())},
      point_from_heading);
  add("distance_between", doc(kDistanceBetween), {position("point_a"), position("point_b")}, distance_between);
  add("heading_between", doc(kHeadingBetween), {position("from_point"), position("to_point")}, heading_between);
  add("midpoint", doc(kMidpoint), {position("point_a"), position("point_b")}, midpoint);
  add("lerp_point", doc(kLerpPoint), {position("point_a"), position("point_b"), mcp::required("t", t::number())},
      lerp_point);
  add("random_point_within", doc(kRandomPointWithin),
      {position("origin"), mcp::required("max_distance_m", t::number()),
       mcp::with_default("min_distance_m", t::number(), 0.0)},
      random_point_within);
  add("point_in_zone", doc(kPointInZone), {position("point"), mcp::required("zone_id", t::integer())}, point_in_zone);
  // The cap is given to the list type here and tested again in the handler, which therefore does
  // not depend on the schema for it.
  add("points_in_zone", doc(kPointsInZone),
      {mcp::required("points", t::list(models::PositionType(), kMostZonePoints, too_many_zone_points)),
       mcp::required("zone_id", t::integer())},
      points_in_zone);
  add("bearing_distance_from", doc(kBearingDistanceFrom), {position("from_point"), position("to_point")},
      bearing_distance_from);
}

}  // namespace wendral::tools::geometry
