// make_terrain_pack: writes an approximate terrain pack for one map, or all of them, into the terrain store from
// public data (NOAA's ETOPO5 relief and the GSHHG shorelines). Run through tools/make_terrain_pack.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "netcdf_relief.h"
#include "pack_maker.h"
#include "wendral/mission/maps/terrain_packs.h"
#include "wendral/terrain/terrain_data.h"

namespace {

constexpr const char* USAGE =
    "usage: make_terrain_pack MAP|all [--res M] [--box LAT1 LON1 LAT2 LON2] [--store DIR] [--etopo FILE]\n"
    "  MAP      a map's name (Caucasus, PersianGulf, ...), or all for every map\n"
    "  --res    metres between grid cells, 100 to 10000 (default 1000)\n"
    "  --box    only the part of the map inside this latitude/longitude box (south-west, then north-east)\n"
    "  --store  the terrain store to write into (default: WENDRAL_DATA_DIR, else the user's store)\n"
    "  --etopo  the ETOPO5 NetCDF file (default: Debian ferret-datasets' etopo5.cdf)\n";

constexpr const char* DEFAULT_ETOPO = "/usr/share/ferret-vis/data/etopo5.cdf";

// Holds the command line once parse() has read it. An empty box means the whole map, and an empty
// store leaves WENDRAL_DATA_DIR as the caller's environment has it.
struct Args {
  std::string map;
  double res = terrain_pack::DEFAULT_RESOLUTION_M;
  std::optional<terrain_pack::Box> box;
  std::optional<std::string> store;
  std::string etopo = DEFAULT_ETOPO;
};

// Accepts the text only when strtod consumes all of it: "500" gives 500, while "500m" stops at the
// m and an empty string consumes nothing, so both throw with the flag's name in the message.
double number(const std::string& flag, const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0') throw terrain_pack::PackError(flag + " takes a number; got '" + text + "'.");
  return v;
}

Args parse(int argc, char** argv) {
  Args a;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Checks that n more arguments follow the flag at index i, so the argv reads after it stay in
    // range. With argc 3 and --res at index 2, 2 + 1 >= 3 throws.
    auto need = [&](int n) {
      if (i + n >= argc) throw terrain_pack::PackError(arg + " needs " + std::to_string(n) + " value(s).");
    };
    // Known flags are matched before the general "--" test, which would otherwise reject them. A
    // flag given twice keeps its last value.
    if (arg == "--res") { need(1); a.res = number(arg, argv[++i]); }
    else if (arg == "--box") {
      need(4);
      a.box = terrain_pack::Box{number(arg, argv[i + 1]), number(arg, argv[i + 2]), number(arg, argv[i + 3]),
                                number(arg, argv[i + 4])};
      // The four values were read by offset from i, so i moves past them here and the loop's own
      // step goes on to the next argument. A negative longitude is therefore never looked at as an
      // option.
      i += 4;
    }
    else if (arg == "--store") { need(1); a.store = argv[++i]; }
    else if (arg == "--etopo") { need(1); a.etopo = argv[++i]; }
    else if (arg.rfind("--", 0) == 0) throw terrain_pack::PackError("unknown option " + arg + ".");
    else rest.push_back(arg);
  }
  if (rest.size() != 1) throw terrain_pack::PackError("name one map, or all.");
  a.map = rest.front();
  return a;
}

// Makes and installs one map's pack: the plan fixes the grid, its geographic extent bounds the
// shoreline mask, and the two feed grid_bytes. The mask's spacing is in degrees, at 111320 m to a
// degree: a 1000 m grid gives 1000 / 3 / 111320, about 0.003.
void make_one(const std::string& name, const Args& a, const terrain_pack::Relief& relief) {
  auto map = terrain_pack::resolve_map(name);
  const terrain_pack::Plan plan = terrain_pack::plan_grid(*map, a.res, a.box);
  const terrain_pack::GeoBox extent = terrain_pack::geo_extent(*map, plan);
  std::cout << map->name() << ": " << plan.h << " by " << plan.w << " cells at " << plan.res << " m ..." << std::endl;
  // The shorelines at a third of the cell spacing, so that each cell centre reads its own shore.
  const terrain_pack::GmtLandMask shore(extent, a.res / 3.0 / 111320.0);
  // The callback answers land or water for a latitude and longitude from the mask. It captures
  // shore by reference, so shore has to outlive this call.
  const std::string grid = terrain_pack::grid_bytes(*map, plan, relief, [&](double lat, double lon) {
    return shore.at(lat, lon);
  });
  terrain_pack::install(wendral::terrain_packs::data_dir(), plan, grid,
                        terrain_pack::approximate_note(plan, "NOAA ETOPO5 (5 arc-minutes)"));
  std::cout << "installed " << map->name() << " -> " << (wendral::terrain_packs::data_dir() / (map->name() + ".dat")).string()
            << " (" << grid.size() / 1000000.0 << " MB)" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Args a = parse(argc, argv);
    // Has to run before make_one asks data_dir() where to write, because the chosen store is
    // handed on through the environment alone. The final 1 replaces a value already set.
    if (a.store) ::setenv("WENDRAL_DATA_DIR", a.store->c_str(), 1);
    std::vector<std::string> maps;
    if (a.map == "all") {
      if (a.box) throw terrain_pack::PackError("--box names a part of one map; it cannot go with all.");
      maps = wendral::terrain_data::SUPPORTED_THEATERS();
    } else {
      maps.push_back(terrain_pack::resolve_map(a.map)->name());
    }
    // Every request is checked before the first pack is written.
    for (const std::string& m : maps) terrain_pack::plan_grid(*terrain_pack::resolve_map(m), a.res, a.box);
    // With an error_code, a path that cannot be examined counts as missing and gets the message
    // below instead of a filesystem exception.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(a.etopo, ec))
      throw terrain_pack::PackError("the ETOPO5 elevation file " + a.etopo +
                                    " is missing; install it with: apt-get install ferret-datasets");
    // Read once and shared by every map, so "all" does not load the elevation file again for each.
    const terrain_pack::Relief relief = terrain_pack::read_netcdf_relief(a.etopo);
    for (const std::string& m : maps) make_one(m, a, relief);
    return 0;
  } catch (const terrain_pack::PackError& e) {
    // The usage text follows only when no argument was given; parse() has then thrown for want of
    // a map name.
    std::cerr << "make_terrain_pack: " << e.what() << "\n";
    if (argc < 2) std::cerr << USAGE;
    return 1;
  } catch (const terrain_pack::NetcdfError& e) {
    std::cerr << "make_terrain_pack: the elevation file cannot be read: " << e.what() << "\n";
    return 1;
  }
}
