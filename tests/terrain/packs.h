// Shared helpers of the terrain tests: a store with one map's files and the text of what a call throws.
#pragma once

#include <functional>
#include <string>

#include "../support/terrain_pack.h"

namespace terrain_test {

using test_support::TerrainHeader;
using test_support::TerrainStore;

// The message of the exception f throws, or "" when it throws none.
inline std::string thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// A header of w columns and h rows of res metres from (xmin, ymin).
inline TerrainHeader header(std::uint32_t w, std::uint32_t h, std::int32_t xmin = 0, std::int32_t ymin = 0,
                            std::uint16_t res = 100, const std::string& theater = "Caucasus") {
  TerrainHeader t;
  t.grid_w = w;
  t.grid_h = h;
  t.xmin = xmin;
  t.ymin = ymin;
  t.resolution_m = res;
  t.theater = theater;
  return t;
}

// A flat land grid of the header's size.
inline std::string flat_land(const TerrainHeader& h, int elevation = 0) {
  return test_support::grid_file(h, [=](auto, auto) { return elevation; }, [](auto, auto) { return 1; });
}

}  // namespace terrain_test
