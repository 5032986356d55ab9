// The terrain pack generator: its relief's interpolation, its NetCDF reading on tiny files written here by the
// library, the grid it writes read back by the terrain readers, its refusals, the store's record of a generated
// pack, and generated packs compared with the ones it made before.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../support/process.h"
#include "../support/terrain_pack.h"
#include "../support/test_env.h"
#include "pack_maker.h"
#include "relief.h"
#ifdef MAKE_TERRAIN_PACK
#include <netcdf.h>

#include "netcdf_relief.h"
#endif
#include "wendral/mission/maps/terrain_packs.h"
#include "wendral/terrain/terrain_grid.h"

namespace {

namespace tp = terrain_pack;
namespace td = wendral::terrain_data;

// Longitudes 0, 90, 180, 270 (the whole globe) by latitudes -60, 0, 60: z = 100 * row + column, with either axis
// descending and the values either latitude-major or longitude-major.
tp::ReliefGrid globe(bool lat_down = false, bool lon_first = false) {
  tp::ReliefGrid g;
  g.variable = "z";
  g.lon = {0, 90, 180, 270};
  g.lat = lat_down ? std::vector<double>{60, 0, -60} : std::vector<double>{-60, 0, 60};
  g.lat_major = !lon_first;
  for (int a = 0; a < (lon_first ? 4 : 3); ++a)
    for (int b = 0; b < (lon_first ? 3 : 4); ++b) {
      const int i = lon_first ? a : b, j = lon_first ? b : a;
      g.values.push_back(static_cast<float>(100 * (lat_down ? 2 - j : j) + i));
    }
  return g;
}

// The relief every node reads in the maker's tests: a flat 250 m.
tp::Relief flat(float z = 250) {
  tp::ReliefGrid g = globe();
  g.values.assign(g.values.size(), z);
  return tp::Relief::from_grid(g);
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
      const tp::Relief r = tp::Relief::from_grid(globe(lat_down, lon_first));
      for (const Case& c : cases)
        EXPECT_NEAR(r.at(c.lat, c.lon), c.z, 1e-9) << c.lat << "," << c.lon << " lat_down " << lat_down
                                                   << " lon_first " << lon_first;
    }
  // A cell holding the fill value has no data: its neighbours answer alone.
  tp::ReliefGrid holed = globe();
  holed.values[0] = -9999;  // latitude -60, longitude 0
  holed.fill = -9999;
  EXPECT_NEAR(tp::Relief::from_grid(holed).at(-60, 45), 1, 1e-9);
  tp::ReliefGrid short_axis = globe();
  short_axis.lat = {0};
  EXPECT_THROW(tp::Relief::from_grid(short_axis), tp::NetcdfError);
  tp::ReliefGrid too_few = globe();
  too_few.values.pop_back();
  EXPECT_THROW(tp::Relief::from_grid(too_few), tp::NetcdfError);
}

#ifndef MAKE_TERRAIN_PACK
// Why the tests of the generator's NetCDF reading and of its executable skip where the generator is not built.
constexpr const char* NOT_BUILT =
    "the NetCDF library is not installed, so the generator is not built (tools/make_terrain_pack installs "
    "libnetcdf-dev)";

TEST(TerrainPackRelief, TheNetcdfLibraryReadsTheGridInAnyOrderAndDamagedFilesAreRefused) { GTEST_SKIP() << NOT_BUILT; }
#else
// The variables of a relief file, defined by the library: the two axes (with their units unless told not to) and
// the grid "z" on them, latitude-major or longitude-major; the ids of lon, lat and z.
std::array<int, 3> define_netcdf(int f, std::size_t columns, std::size_t rows, bool lat_major, bool units) {
  int lon_dim, lat_dim;
  std::array<int, 3> var;
  nc_def_dim(f, "lon", columns, &lon_dim);
  nc_def_dim(f, "lat", rows, &lat_dim);
  nc_def_var(f, "lon", NC_DOUBLE, 1, &lon_dim, &var[0]);
  nc_def_var(f, "lat", NC_DOUBLE, 1, &lat_dim, &var[1]);
  if (units) {
    nc_put_att_text(f, var[0], "units", 12, "degrees_east");
    nc_put_att_text(f, var[1], "units", 13, "degrees_north");
  }
  const int dims[2] = {lat_major ? lat_dim : lon_dim, lat_major ? lon_dim : lat_dim};
  nc_def_var(f, "z", NC_SHORT, 2, dims, &var[2]);
  return var;
}

// A NetCDF file of the grid, its fill value as _FillValue.
void write_netcdf(const std::filesystem::path& path, const tp::ReliefGrid& g, bool units = true) {
  int f;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &f), NC_NOERR);
  const auto var = define_netcdf(f, g.lon.size(), g.lat.size(), g.lat_major, units);
  if (g.fill) nc_put_att_double(f, var[2], "_FillValue", NC_SHORT, 1, &*g.fill);
  nc_enddef(f);
  nc_put_var_double(f, var[0], g.lon.data());
  nc_put_var_double(f, var[1], g.lat.data());
  nc_put_var_float(f, var[2], g.values.data());
  ASSERT_EQ(nc_close(f), NC_NOERR);
}

TEST(TerrainPackRelief, TheNetcdfLibraryReadsTheGridInAnyOrderAndDamagedFilesAreRefused) {
  test_support::TempDir dir;
  const auto file = dir.path() / "relief.nc";
  for (bool lat_down : {false, true})
    for (bool lon_first : {false, true}) {
      write_netcdf(file, globe(lat_down, lon_first));
      const tp::Relief r = tp::read_netcdf_relief(file);
      EXPECT_EQ(r.variable(), "z");
      EXPECT_NEAR(r.at(30, 45), 150.5, 1e-9) << lat_down << lon_first;
      EXPECT_NEAR(r.at(0, -45), 101.5, 1e-9) << lat_down << lon_first;
    }
  tp::ReliefGrid holed = globe();
  holed.values[0] = -9999;
  holed.fill = -9999;
  write_netcdf(file, holed);
  EXPECT_NEAR(tp::read_netcdf_relief(file).at(-60, 45), 1, 1e-9);
  write_netcdf(file, globe(), false);
  try {
    tp::read_netcdf_relief(file);
    ADD_FAILURE();
  } catch (const tp::NetcdfError& e) {
    EXPECT_STREQ(e.what(), "the data set has no degrees_east and degrees_north axes");
  }
  const std::string good = test_support::read_file(file);
  const std::string cases[] = {"", "not a netcdf file", good.substr(0, 40), "CDF\3" + good.substr(4)};
  for (const std::string& bytes : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_THROW(tp::read_netcdf_relief(file), tp::NetcdfError) << bytes.size();
  }
  EXPECT_THROW(tp::read_netcdf_relief(dir.path() / "absent.nc"), tp::NetcdfError);
  // A header that promises a grid of 2^30 cells (a sparse file of 2 GiB, no values written) is refused before
  // anything is read.
  int f;
  ASSERT_EQ(nc_create(file.c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &f), NC_NOERR);
  int fill_mode;
  nc_set_fill(f, NC_NOFILL, &fill_mode);
  define_netcdf(f, 1 << 15, 1 << 15, true, true);
  ASSERT_EQ(nc_close(f), NC_NOERR);
  try {
    tp::read_netcdf_relief(file);
    ADD_FAILURE();
  } catch (const tp::NetcdfError& e) {
    EXPECT_STREQ(e.what(),
                 "the data set's grid of 32768 by 32768 cells is larger than the 536870912 the generator reads");
  }
}
#endif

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
  const tp::Relief relief = flat(250);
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
  const tp::Relief relief = tp::Relief::from_grid(globe());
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

// Generated packs compared node by node with reference packs the same requests gave (kept beside this test):
// the header and every surface alike, every elevation within 1 m. One box reaches from Elbrus to the Black Sea
// coast, the other straddles the meridian, where the relief's longitudes wrap.
TEST(TerrainPackGenerator, GeneratedPacksKeepTheirElevations) {
#ifndef MAKE_TERRAIN_PACK
  GTEST_SKIP() << NOT_BUILT;
#else
  namespace fs = std::filesystem;
  if (std::system("command -v gmt >/dev/null 2>&1") != 0 ||
      !fs::is_regular_file("/usr/share/gmt-gshhg/binned_GSHHS_h.nc") ||
      !fs::is_regular_file("/usr/share/ferret-vis/data/etopo5.cdf"))
    GTEST_SKIP() << "GMT, the GSHHG shorelines or ETOPO5 are not installed (tools/make_terrain_pack installs gmt, "
                    "gmt-gshhg-high and ferret-datasets)";
  struct Case {
    const char* map;
    const char* box[4];
    const char* reference;
  } cases[] = {
      {"Caucasus", {"42.9", "39.6", "43.6", "42.7"}, "caucasus_elbrus_2000m.dat"},
      {"TheChannel", {"50.6", "-0.6", "51.2", "0.6"}, "thechannel_meridian_2000m.dat"},
  };
  const char* path = std::getenv("PATH");
  for (const Case& c : cases) {
    test_support::TempDir store, scratch;
    std::vector<std::string> args = {c.map, "--res", "2000", "--store", store.path().string(), "--box"};
    args.insert(args.end(), std::begin(c.box), std::end(c.box));
    const std::map<std::string, std::string> env = {{"PATH", path ? path : "/usr/bin:/bin"},
                                                    {"HOME", scratch.path().string()}};
    const auto run = test_support::run_process(MAKE_TERRAIN_PACK, args, env, std::nullopt, scratch.path(),
                                               std::chrono::seconds(120));
    ASSERT_EQ(run.status, 0) << c.map << ": " << run.err;
    const std::string made = test_support::read_file(store.path() / (std::string(c.map) + ".dat"));
    const std::string before =
        test_support::read_file(fs::path(WENDRAL_SOURCE_DIR) / "tests/terrain_pack" / c.reference);
    constexpr std::size_t HEADER = 64;
    ASSERT_GT(before.size(), HEADER) << c.reference;
    ASSERT_EQ(made.substr(0, HEADER), before.substr(0, HEADER)) << c.map;
    ASSERT_EQ(made.size(), before.size()) << c.map;
    std::uint32_t w = 0;
    std::memcpy(&w, before.data() + 46, 4);
    const std::size_t row = std::size_t{w} * 3;
    int worst = 0, surfaces = 0;
    for (std::size_t at = HEADER; at + row <= before.size(); at += row) {
      for (std::size_t i = 0; i < w; ++i) {
        std::int16_t a, b;
        std::memcpy(&a, made.data() + at + 2 * i, 2);
        std::memcpy(&b, before.data() + at + 2 * i, 2);
        worst = std::max(worst, std::abs(a - b));
      }
      surfaces += made.compare(at + 2 * w, w, before, at + 2 * w, w) != 0;
    }
    EXPECT_LE(worst, 1) << c.map << ": the largest elevation difference, in metres";
    EXPECT_EQ(surfaces, 0) << c.map << ": rows whose surfaces differ";
  }
#endif
}

}  // namespace
