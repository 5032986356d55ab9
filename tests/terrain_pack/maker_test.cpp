// The terrain pack generator: its NetCDF relief reader on tiny files written here, the grid it writes read back
// by the terrain readers, its refusals, and the store's record of a generated pack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../support/terrain_pack.h"
#include "../support/test_env.h"
#include "netcdf_classic.h"
#include "pack_maker.h"
#include "relief.h"
#include "wendral/mission/terrain_packs.h"
#include "wendral/terrain/terrain_grid.h"

namespace {

namespace tp = terrain_pack;
namespace td = wendral::terrain_data;

// A NetCDF classic (CDF-1) file of one relief variable on a longitude and a latitude axis, big-endian throughout.
class CdfWriter {
 public:
  std::string file(const std::vector<double>& lon, const std::vector<double>& lat, const std::vector<short>& z,
                   bool lon_first = false) {
    // Header, with the offsets of the three variables patched in once the header's size is known.
    std::string h = "CDF";
    h += '\1';
    u32(h, 0);
    u32(h, 10), u32(h, 2);
    name(h, "lon"), u32(h, static_cast<std::uint32_t>(lon.size()));
    name(h, "lat"), u32(h, static_cast<std::uint32_t>(lat.size()));
    u32(h, 0), u32(h, 0);  // no global attributes
    u32(h, 11), u32(h, 3);
    std::vector<std::size_t> begins;
    auto var = [&](const char* n, std::vector<std::uint32_t> dims, const char* units, int type, std::size_t bytes) {
      name(h, n);
      u32(h, static_cast<std::uint32_t>(dims.size()));
      for (auto d : dims) u32(h, d);
      if (units) {
        u32(h, 12), u32(h, 1);
        name(h, "units");
        u32(h, 2), u32(h, static_cast<std::uint32_t>(std::strlen(units)));
        h += units;
        h.append((4 - std::strlen(units) % 4) % 4, '\0');
      } else {
        u32(h, 0), u32(h, 0);
      }
      u32(h, static_cast<std::uint32_t>(type));
      u32(h, static_cast<std::uint32_t>((bytes + 3) / 4 * 4));
      begins.push_back(h.size());
      u32(h, 0);
    };
    var("lon", {0}, "degrees_east", 6, lon.size() * 8);
    var("lat", {1}, "degrees_north", 6, lat.size() * 8);
    var("z", lon_first ? std::vector<std::uint32_t>{0, 1} : std::vector<std::uint32_t>{1, 0}, nullptr, 3, z.size() * 2);
    std::string data;
    std::vector<std::size_t> offsets;
    offsets.push_back(h.size() + data.size());
    for (double v : lon) f64(data, v);
    offsets.push_back(h.size() + data.size());
    for (double v : lat) f64(data, v);
    offsets.push_back(h.size() + data.size());
    for (short v : z) data += static_cast<char>((v >> 8) & 0xff), data += static_cast<char>(v & 0xff);
    data.append((4 - data.size() % 4) % 4, '\0');
    for (std::size_t k = 0; k < 3; ++k) {
      const auto o = static_cast<std::uint32_t>(offsets[k]);
      for (int b = 0; b < 4; ++b) h[begins[k] + b] = static_cast<char>((o >> (24 - 8 * b)) & 0xff);
    }
    return h + data;
  }

 private:
  static void u32(std::string& s, std::uint32_t v) {
    for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xff);
  }
  static void f64(std::string& s, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int k = 7; k >= 0; --k) s += static_cast<char>((bits >> (8 * k)) & 0xff);
  }
  static void name(std::string& s, const std::string& n) {
    u32(s, static_cast<std::uint32_t>(n.size()));
    s += n;
    s.append((4 - n.size() % 4) % 4, '\0');
  }
};

// Longitudes 0, 90, 180, 270 (the whole globe) by latitudes -60, 0, 60: z = 100 * row + column.
tp::Relief globe(bool lat_down = false, bool lon_first = false) {
  std::vector<double> lon = {0, 90, 180, 270}, lat = {-60, 0, 60};
  std::vector<short> z;
  if (lon_first) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j) z.push_back(static_cast<short>(100 * (lat_down ? 2 - j : j) + i));
  } else {
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i) z.push_back(static_cast<short>(100 * (lat_down ? 2 - j : j) + i));
  }
  if (lat_down) lat = {60, 0, -60};
  return tp::Relief::from_netcdf(tp::NetcdfFile::from_bytes(CdfWriter().file(lon, lat, z, lon_first)));
}

TEST(TerrainPackRelief, InterpolatesBetweenItsOwnAxesInAnyOrder) {
  struct Case {
    double lat, lon, z;
  } cases[] = {
      {0, 0, 100},        {60, 270, 203},   {30, 45, 150.5},   {-30, 135, 51.5},
      {0, 315, 101.5},    {0, -45, 101.5},  {0, 360, 100},     {75, 90, 201},  // beyond the last latitude: its edge
  };
  for (bool lat_down : {false, true})
    for (bool lon_first : {false, true}) {
      const tp::Relief r = globe(lat_down, lon_first);
      for (const Case& c : cases)
        EXPECT_NEAR(r.at(c.lat, c.lon), c.z, 1e-9) << c.lat << "," << c.lon << " lat_down " << lat_down
                                                   << " lon_first " << lon_first;
    }
}

TEST(TerrainPackRelief, DamagedFilesAreRefusedByName) {
  const std::string good = CdfWriter().file({0, 90, 180, 270}, {-60, 0, 60}, std::vector<short>(12, 5));
  const std::string cases[] = {"", "not a netcdf file", good.substr(0, 40), good.substr(0, good.size() - 10),
                               "CDF\3" + good.substr(4)};
  for (const std::string& bytes : cases)
    EXPECT_THROW(tp::Relief::from_netcdf(tp::NetcdfFile::from_bytes(bytes)), tp::NetcdfError) << bytes.size();
}

class TerrainPackMaker : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("WENDRAL_DATA_DIR", store_.path().string());
    store_.restart();
  }
  test_support::ScopedEnv env_;
  test_support::TerrainStore store_;
};

TEST_F(TerrainPackMaker, TheGridItWritesIsReadBackByTheTerrainReaders) {
  auto map = tp::resolve_map("caucasus");
  ASSERT_EQ(map->name(), "Caucasus");
  const tp::Plan plan = tp::plan_grid(*map, 1000, tp::Box{42.0, 42.0, 42.2, 42.3});
  ASSERT_GT(plan.w, 10u);
  ASSERT_GT(plan.h, 10u);
  // A flat relief of 250 m: the land keeps it, the sea is at 0 m, a lake never below 0 m; the west third sea,
  // a lake in the middle band of longitudes' north half, land elsewhere.
  const tp::Relief relief = tp::Relief::from_netcdf(tp::NetcdfFile::from_bytes(
      CdfWriter().file({0, 90, 180, 270}, {-60, 0, 60}, std::vector<short>(12, 250))));
  auto land = [](double lat, double lon) { return lon < 42.1 ? 0 : (lon < 42.2 && lat > 42.1 ? 2 : 1); };
  tp::install(store_.path(), plan, tp::grid_bytes(*map, plan, relief, land), tp::approximate_note(plan, "a test relief"));
  store_.restart();
  auto grid = td::get_grid("Caucasus");
  struct Probe {
    double lat, lon;
    int surface;
    double elevation;
  } probes[] = {{42.05, 42.03, td::SURFACE_WATER, 0}, {42.15, 42.15, td::SURFACE_WATER, 250},
                {42.05, 42.15, td::SURFACE_LAND, 250}, {42.15, 42.25, td::SURFACE_LAND, 250}};
  for (const Probe& p : probes) {
    const kestrix::Point at = kestrix::Point::from_latlng({p.lat, p.lon}, map->projection());
    EXPECT_EQ(grid->get_surface_type(at.x, at.y), p.surface) << p.lat << "," << p.lon;
    EXPECT_NEAR(grid->get_elevation(at.x, at.y), p.elevation, p.elevation == 0 ? 0 : 1) << p.lat << "," << p.lon;
  }
  auto status = wendral::terrain_packs::status("Caucasus", nullptr);
  EXPECT_EQ(status["approximate"]["resolution_m"], 1000);
  EXPECT_EQ(status["approximate"]["absent"], (nlohmann::json{"roads", "runways", "structures", "scenery"}));
  // A second run replaces its own pack.
  tp::install(store_.path(), plan, tp::grid_bytes(*map, plan, relief, land), tp::approximate_note(plan, "a test relief"));
}

TEST_F(TerrainPackMaker, AMakersPackComesFirstAndBadRequestsAreRefused) {
  auto map = tp::resolve_map("Caucasus");
  const tp::Plan plan = tp::plan_grid(*map, 2000, tp::Box{42.0, 42.0, 42.2, 42.3});
  store_.put("Caucasus.dat", "a maker's grid");
  wendral::terrain_packs::write_record("Caucasus", {{"version", 3}, {"sha256", "ab"}}, "installed");
  const tp::Relief relief = globe();
  EXPECT_THROW(tp::install(store_.path(), plan, tp::grid_bytes(*map, plan, relief, [](double, double) { return 1; }),
                           tp::approximate_note(plan, "x")),
               tp::PackError);
  std::ifstream in(store_.path() / "Caucasus.dat");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a maker's grid");
  EXPECT_EQ((*wendral::terrain_packs::read_record("Caucasus"))["how"], "installed");

  struct Bad {
    double res;
    std::optional<tp::Box> box;
    const char* sentence;
  } bad[] = {
      {99, std::nullopt, "--res must be a whole number of metres from 100 to 10000; got 99.0."},
      {1000.5, std::nullopt, "--res must be a whole number of metres from 100 to 10000; got 1000.5."},
      {1000, tp::Box{43, 42, 42, 43}, "--box takes the south-west corner, then the north-east one (LAT1 < LAT2, LON1 < LON2)."},
      {1000, tp::Box{0, 0, 1, 1}, "--box lies outside the frame of Caucasus."},
  };
  for (const Bad& b : bad) {
    try {
      tp::plan_grid(*map, b.res, b.box);
      ADD_FAILURE() << b.sentence;
    } catch (const tp::PackError& e) {
      EXPECT_STREQ(e.what(), b.sentence);
    }
  }
  try {
    tp::resolve_map("Atlantis");
    ADD_FAILURE();
  } catch (const tp::PackError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("no terrain package named 'Atlantis'. Available: Caucasus, Syria, ", 0), 0u);
  }
}

}  // namespace
