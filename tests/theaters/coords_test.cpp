// Latitude/longitude to map x/y and back on every shipped map, the reference points, and refusals off the globe.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrix/terrain.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/mission/maps/terrain_registry.h"

namespace coords = wendral::coords;
namespace reg = wendral::terrain_registry;

namespace {

std::shared_ptr<kestrix::Terrain> map_of(const std::string& name) {
  auto type = reg::terrain_class(name);
  if (!type) throw std::runtime_error("no map type for " + name);
  return kestrix::make_terrain(type);
}

TEST(Coords, EveryMapRoundTripsAndPutsTheFalseOriginOnItsCentralMeridian) {
  for (const auto& theatre : wendral::ed_airfield_data::THEATRES()) {
    SCOPED_TRACE(theatre);
    auto map = map_of(theatre);
    const auto& p = map->projection()->params();
    auto origin = coords::position_to_xy(*map, coords::LatLon{0, p.central_meridian}, std::nullopt);
    EXPECT_NEAR(origin.x, p.false_northing, 1e-6);
    EXPECT_NEAR(origin.y, p.false_easting, 1e-6);
    // Corners and centre of the map's rectangle, there and back.
    const auto& b = map->bounds();
    for (auto [x, y] : {std::pair{b.top, b.left}, {b.bottom, b.right}, {(b.top + b.bottom) / 2, (b.left + b.right) / 2},
                        {b.top, b.right}, {b.bottom, b.left}}) {
      auto ll = coords::xy_to_latlon(*map, x, y);
      EXPECT_GE(ll.lon, -180);
      EXPECT_LE(ll.lon, 180);
      auto back = coords::position_to_xy(*map, ll, std::nullopt);
      EXPECT_NEAR(back.x, x, 1e-3);
      EXPECT_NEAR(back.y, y, 1e-3);
    }
  }
}

TEST(Coords, CaucasusReferencePoints) {
  auto map = map_of("Caucasus");
  // Anapa-Vityazevo's reference point.
  auto anapa = coords::xy_to_latlon(*map, -5412.409668, 243128.820313);
  EXPECT_NEAR(anapa.lat, 45.004948, 5e-7);
  EXPECT_NEAR(anapa.lon, 37.347825, 5e-7);
  // Batumi's TACAN.
  auto batumi = coords::position_to_xy(*map, coords::LatLon{41.610899, 41.600419}, std::nullopt);
  EXPECT_NEAR(batumi.x, -355664.42, 0.01);
  EXPECT_NEAR(batumi.y, 617386.84, 0.01);
}

// The reference points both ways: the airfield's map point and the beacon's latitude/longitude, each
// given to six decimals of a degree (about 0.1 m) or to the centimetre.
TEST(Coords, CaucasusReferencePointsBothWays) {
  auto map = map_of("Caucasus");
  struct Case {
    const char* what;
    double x, y, lat, lon;
  };
  const Case cases[] = {
      {"Anapa-Vityazevo", -5412.409668, 243128.820313, 45.004948, 37.347825},
      {"Batumi TACAN", -355664.42, 617386.84, 41.610899, 41.600419},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto ll = coords::xy_to_latlon(*map, c.x, c.y);
    EXPECT_NEAR(ll.lat, c.lat, 5e-7);
    EXPECT_NEAR(ll.lon, c.lon, 5e-7);
    auto xy = coords::position_to_xy(*map, coords::LatLon{c.lat, c.lon}, std::nullopt);
    EXPECT_NEAR(xy.x, c.x, 0.06);
    EXPECT_NEAR(xy.y, c.y, 0.06);
    // The other maps put the same latitude/longitude elsewhere.
    auto elsewhere = coords::position_to_xy(*map_of("Syria"), coords::LatLon{c.lat, c.lon}, std::nullopt);
    EXPECT_GT(std::hypot(elsewhere.x - xy.x, elsewhere.y - xy.y), 1000);
  }
}

TEST(Coords, SameLatLonLandsDifferentlyOnDifferentMapsButXYIsTakenAsGiven) {
  auto caucasus = map_of("Caucasus");
  auto syria = map_of("Syria");
  coords::LatLon ll{42.0, 41.0};
  auto a = coords::position_to_xy(*caucasus, ll, std::nullopt);
  auto b = coords::position_to_xy(*syria, ll, std::nullopt);
  EXPECT_GT(std::fabs(a.x - b.x) + std::fabs(a.y - b.y), 1000);
  // The xy form wins, unchanged, even far outside the map (on its far side) and with a lat_lon form beside it.
  auto xy = coords::position_to_xy(*caucasus, ll, coords::XY{-1.9e7, 5e6});
  EXPECT_EQ(xy.x, -1.9e7);
  EXPECT_EQ(xy.y, 5e6);
}

TEST(Coords, MapMetresPastTheGlobeAreRefusedNamingThePoint) {
  auto map = map_of("Caucasus");
  const std::string head = "That position cannot be placed on Caucasus: map x ";
  const std::string off = " lies off the globe on this map's projection. Nothing was changed.";
  const std::string beyond = " lies farther from the map's origin than the globe allows on this map's projection. "
                             "Nothing was changed.";
  const std::string east_west = " lies more than 10000 km east or west of the map's central meridian, past which "
                                "this map's projection gives no latitude/longitude that leads back to the same point. "
                                "Nothing was changed.";
  const struct {
    double x, y;
    std::string said;
  } cases[] = {
      {0, 2e7, "0.0, y 20000000.0" + off},
      {0, -1e308, "0.0, y -1e+308" + off},
      {1e308, 0, "1e+308, y 0.0" + beyond},  // the inverse answers these with a place that projects elsewhere
      {9007199254740993.0, 0, "9007199254740992.0, y 0.0" + beyond},
      {1.5e7, 0, "15000000.0, y 0.0" + beyond},
      {-2.6e7, 5, "-26000000.0, y 5.0" + beyond},
      // Half a metre past the far side's equator: the inverse answers a place on the far side's southern half,
      // which projects back to the other end of the map.
      {14997815.4, -99517, "14997815.4, y -99517.0" + beyond},
      // A metre inside where the inverse stops answering, and a metre past 10,000 km east and west of the central
      // meridian (y -99517): the answers there lead back to other points.
      {-280000, 16598135, "-280000.0, y 16598135.0" + east_west},
      {0, 9900484, "0.0, y 9900484.0" + east_west},
      {1e7, -10099518, "10000000.0, y -10099518.0" + east_west},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    try {
      coords::position_to_xy(*map, std::nullopt, coords::XY{c.x, c.y});
      ADD_FAILURE() << "taken";
    } catch (const coords::PositionRefusal& e) {
      EXPECT_EQ(std::string(e.what()), head + c.said);
    }
  }
}

TEST(Coords, EveryMapTakesMapMetresUpToTheFarSidesEquatorAndNoFurther) {
  for (const auto& theatre : wendral::ed_airfield_data::THEATRES()) {
    SCOPED_TRACE(theatre);
    auto map = map_of(theatre);
    const auto& p = map->projection()->params();
    // Along the central meridian, over either pole, to the equator on the far side (a hair short of it).
    const double far_meridian = coords::wrap_longitude(p.central_meridian + 180);
    const double north = coords::position_to_xy(*map, coords::LatLon{0.001, far_meridian}, std::nullopt).x;
    for (double x : {north, p.false_northing - (north - p.false_northing)}) {
      auto ll = coords::xy_to_latlon(*map, x, p.false_easting);
      auto back = coords::position_to_xy(*map, std::nullopt, coords::XY{x, p.false_easting});
      EXPECT_EQ(back.x, x);
      EXPECT_NEAR(coords::position_to_xy(*map, ll, std::nullopt).x, x, 1e-3);
      const double past = x + (x > p.false_northing ? 5000 : -5000);
      EXPECT_THROW(coords::position_to_xy(*map, std::nullopt, coords::XY{past, p.false_easting}),
                   coords::PositionRefusal);
    }
  }
}

// Every point taken as map x/y answers a latitude/longitude that is taken back as the same point, out to the
// corners of what is taken (a metre inside them), and a metre past its east and west edges nothing is taken.
TEST(Coords, EveryMapTakesBackTheLatitudeAndLongitudeOfEveryPointItTakes) {
  for (const auto& theatre : wendral::ed_airfield_data::THEATRES()) {
    SCOPED_TRACE(theatre);
    auto map = map_of(theatre);
    const auto& p = map->projection()->params();
    const double far_meridian = coords::wrap_longitude(p.central_meridian + 180);
    const double reach =
        coords::position_to_xy(*map, coords::LatLon{0, far_meridian}, std::nullopt).x - p.false_northing;
    for (double dx : {-(std::abs(reach) - 1), -1e7, -2e6, 0.0, 3e6, 1e7, std::abs(reach) - 1}) {
      for (double dy : {-(1e7 - 1), -7e6, 0.0, 4e6, 1e7 - 1}) {
        const double x = p.false_northing + dx, y = p.false_easting + dy;
        SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
        EXPECT_NO_THROW(coords::position_to_xy(*map, std::nullopt, coords::XY{x, y}));
        const coords::LatLon ll = coords::xy_to_latlon(*map, x, y);
        coords::XY back;
        EXPECT_NO_THROW(back = coords::position_to_xy(*map, ll, std::nullopt));
        EXPECT_NEAR(back.x, x, 1e-3);
        EXPECT_NEAR(back.y, y, 1e-3);
      }
      for (double dy : {-(1e7 + 1), 1e7 + 1, 1.2e7, 16697652.0}) {  // the last a metre inside where the inverse stops
        SCOPED_TRACE(testing::Message() << "x " << p.false_northing + dx << " dy " << dy);
        const coords::XY past{p.false_northing + dx, p.false_easting + dy};
        EXPECT_THROW(coords::position_to_xy(*map, std::nullopt, past), coords::PositionRefusal);
      }
    }
    // The far side's equator itself, given as latitude/longitude, and the point it gives.
    const coords::XY far = coords::position_to_xy(*map, coords::LatLon{0, far_meridian}, std::nullopt);
    EXPECT_NO_THROW(coords::position_to_xy(*map, std::nullopt, far));
  }
}

TEST(Coords, RefusesAPositionWithNoFormAndPositionsOffTheGlobe) {
  auto map = map_of("Caucasus");
  try {
    coords::position_to_xy(*map, std::nullopt, std::nullopt);
    FAIL();
  } catch (const coords::PositionRefusal& e) {
    EXPECT_EQ(std::string(e.what()),
              "A position needs one of {\"lat_lon\": {\"lat\": ..., \"lon\": ...}}, {\"xy\": {\"x\": ..., \"y\": ...}}, "
              "or flat {\"lat\": ..., \"lon\": ...} or {\"x\": ..., \"y\": ...}; none was given.");
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (coords::LatLon bad : {coords::LatLon{91, 0}, coords::LatLon{-90.5, 33}, coords::LatLon{nan, 33},
                             coords::LatLon{45, nan}, coords::LatLon{0, 33 + 90}}) {  // the last: the projection's singular point
    SCOPED_TRACE(bad.lat);
    EXPECT_THROW(coords::position_to_xy(*map, bad, std::nullopt), coords::PositionRefusal);
  }
  EXPECT_THROW(coords::xy_to_latlon(*map, nan, 0), coords::PositionRefusal);
  EXPECT_THROW(coords::xy_to_latlon(*map, 1e12, 1e12), coords::PositionRefusal);
}

TEST(Coords, WrapLongitudeOnlyOutsideTheRange) {
  EXPECT_EQ(coords::wrap_longitude(180), 180);
  EXPECT_EQ(coords::wrap_longitude(-180), -180);
  EXPECT_EQ(coords::wrap_longitude(180.00000000000003), 180.00000000000003 - 360);
  EXPECT_EQ(coords::wrap_longitude(-180.5), 179.5);
  EXPECT_EQ(coords::wrap_longitude(540), 180);
  EXPECT_EQ(coords::wrap_longitude(37.123456789012345), 37.123456789012345);
  EXPECT_TRUE(std::isnan(coords::wrap_longitude(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Coords, TheAntimeridianComesBackInsideTheRange) {
  auto map = map_of("MarianaIslands");  // central meridian 147
  auto xy = coords::position_to_xy(*map, coords::LatLon{10, -180}, std::nullopt);
  auto ll = coords::xy_to_latlon(*map, xy.x, xy.y);
  EXPECT_GE(ll.lon, -180);
  EXPECT_LE(ll.lon, 180);
  EXPECT_NEAR(std::fabs(ll.lon), 180, 1e-9);
}

TEST(Coords, MissionTimeIsoDropsTheZoneAndShowsFractionsOnlyWhenPresent) {
  EXPECT_EQ(coords::mission_time_iso({2011, 6, 1, 12, 0, 0, 0, std::nullopt}), "2011-06-01T12:00:00");
  EXPECT_EQ(coords::mission_time_iso({2011, 6, 1, 12, 0, 0, 0, 0}), "2011-06-01T12:00:00");
  EXPECT_EQ(coords::mission_time_iso({2011, 6, 1, 12, 0, 0, 0, 180}), "2011-06-01T12:00:00");
  EXPECT_EQ(coords::mission_time_iso({944, 6, 6, 6, 30, 5, 250, std::nullopt}), "0944-06-06T06:30:05.000250");
}

// A projection PROJ refuses is reported with PROJ's own reason, whatever the context it was first tried on.
TEST(Coords, ProjectionsProjRefusesAreReportedWithItsReason) {
  for (double k : {0.0, -1.0}) {
    SCOPED_TRACE(k);
    try {
      kestrix::Projection p(kestrix::TransverseMercator{33, -99517, -4998115, k});
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "PROJ does not accept the projection +proj=tmerc +lat_0=0 +lon_0=33.0 +k=" +
                                           std::string(k == 0 ? "0.0" : "-1.0") +
                                           " +x_0=-99517.0 +y_0=-4998115.0 +ellps=WGS84: Invalid value for an argument");
    }
  }
  // An odd scale that PROJ takes is taken.
  kestrix::Projection odd(kestrix::TransverseMercator{33, -99517, -4998115, 1e-3});
  auto [x, y] = odd.to_xy({0, 33});
  EXPECT_NEAR(x, -4998115, 1e-9);
  EXPECT_NEAR(y, -99517, 1e-9);
}

// A point's written grid references: degrees and decimal minutes, each minute rounded to a thousandth and carried
// into the degree at 60; and the MGRS reference at metre precision, split into zone and band, the 100 km square,
// easting and northing (a zone always in two digits), a point's square lettered by its UTM zone (or by the polar
// grid), none off the globe.
TEST(Coords, AWrittenPositionInDegreesAndMinutesAndMgrs) {
  struct Case {
    double lat, lon;
    const char* minutes;
    const char* mgrs;
  } cases[] = {
      {0, 0, "N00°00.000' E000°00.000'", "31N AA 66021 00000"},
      {0, 3, "N00°00.000' E003°00.000'", "31N EA 00000 00000"},
      {0, -159, "N00°00.000' W159°00.000'", "04N EF 00000 00000"},
      {-33.25, -70.125, "S33°15.000' W070°07.500'", nullptr},
      {41.5 - 1e-9, 41.5, "N41°30.000' E041°30.000'", nullptr},
      {41.9999999, 41.5, "N42°00.000' E041°30.000'", nullptr},
      {90, 0, "N90°00.000' E000°00.000'", "Z AH 00000 00000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lat) + ", " + std::to_string(c.lon));
    EXPECT_EQ(coords::degrees_minutes(c.lat, c.lon), c.minutes);
    if (c.mgrs) EXPECT_EQ(coords::mgrs(c.lat, c.lon), c.mgrs);
  }
  EXPECT_EQ(coords::mgrs(91, 0), "");
}

}  // namespace
