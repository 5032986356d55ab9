// Test terrain packs: writes the three terrain store files from small arrays (or functions of a cell), with a
// knob per fault, into a temporary store the terrain readers use for the life of the object.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_env.h"
#include "wendral/terrain/placement_checks.h"
#include "wendral/terrain/scenery_grid.h"
#include "wendral/terrain/structure_index.h"
#include "wendral/terrain/terrain_data.h"
#include "wendral/terrain/terrain_lines.h"

namespace test_support {

// The 64-byte header shared by the three files.
struct TerrainHeader {
  std::string magic = "DCSTERRAIN";
  std::uint16_t version = 1;
  std::string theater = "Caucasus";
  std::optional<std::uint16_t> name_len;  // the name's length unless set
  std::uint32_t grid_w = 3, grid_h = 3;
  std::int32_t xmin = 0, ymin = 0;
  std::uint16_t resolution_m = 100;
};

// The header of a grid of `res`-metre cells over a box of map metres (x up, y east), a cell to spare round it.
inline TerrainHeader header_over(double x_min, double y_min, double x_max, double y_max, int res) {
  TerrainHeader h;
  h.xmin = static_cast<std::int32_t>(x_min) - res;
  h.ymin = static_cast<std::int32_t>(y_min) - res;
  h.grid_h = static_cast<std::uint32_t>((x_max - h.xmin) / res) + 2;
  h.grid_w = static_cast<std::uint32_t>((y_max - h.ymin) / res) + 2;
  h.resolution_m = static_cast<std::uint16_t>(res);
  return h;
}

namespace pack_bytes {

inline void put_u16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}
inline void put_u32(std::string& s, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xff);
}
inline void put_i32(std::string& s, std::int32_t v) { put_u32(s, static_cast<std::uint32_t>(v)); }
inline void put_f32(std::string& s, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  put_u32(s, bits);
}
inline void put_f64(std::string& s, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  put_u32(s, static_cast<std::uint32_t>(bits));
  put_u32(s, static_cast<std::uint32_t>(bits >> 32));
}

inline std::string header(const TerrainHeader& h) {
  std::string s = h.magic.substr(0, 10);
  s.resize(10, '\0');
  put_u16(s, h.version);
  put_u16(s, h.name_len.value_or(static_cast<std::uint16_t>(h.theater.size())));
  std::string name = h.theater.substr(0, 32);
  name.resize(32, '\0');
  s += name;
  put_u32(s, h.grid_w);
  put_u32(s, h.grid_h);
  put_i32(s, h.xmin);
  put_i32(s, h.ymin);
  put_u16(s, h.resolution_m);
  return s;
}

}  // namespace pack_bytes

using CellValue = std::function<int(std::uint32_t ix, std::uint32_t iy)>;

// A terrain grid file: elevation and surface code of every cell (row ix along x, column iy along y).
inline std::string grid_file(const TerrainHeader& h, const CellValue& elev, const CellValue& surf) {
  std::string s = pack_bytes::header(h);
  for (std::uint32_t ix = 0; ix < h.grid_h; ++ix) {
    for (std::uint32_t iy = 0; iy < h.grid_w; ++iy)
      pack_bytes::put_u16(s, static_cast<std::uint16_t>(static_cast<std::int16_t>(elev(ix, iy))));
    for (std::uint32_t iy = 0; iy < h.grid_w; ++iy) s += static_cast<char>(surf(ix, iy));
  }
  return s;
}

// From row-major arrays (row 0 first).
inline std::string grid_file(const TerrainHeader& h, const std::vector<int>& elev, const std::vector<int>& surf) {
  return grid_file(
      h, [&](std::uint32_t ix, std::uint32_t iy) { return elev[ix * h.grid_w + iy]; },
      [&](std::uint32_t ix, std::uint32_t iy) { return surf[ix * h.grid_w + iy]; });
}

// A scenery sidecar: the structure count of every cell.
inline std::string scenery_file(TerrainHeader h, const CellValue& count) {
  if (h.magic == "DCSTERRAIN") h.magic = "DCSSCENERY";
  std::string s = pack_bytes::header(h);
  for (std::uint32_t ix = 0; ix < h.grid_h; ++ix)
    for (std::uint32_t iy = 0; iy < h.grid_w; ++iy) s += static_cast<char>(count(ix, iy));
  return s;
}

struct StructureType {
  float reach;  // NaN when not measured
  std::string name;
};
struct PlacedStructure {
  double x, y;
  std::uint16_t t;
};
// The index block and content of a structures file.
struct StructuresSpec {
  std::uint32_t bucket_m = 100, nbx = 4, nby = 4;
  std::int32_t origin_x = 0, origin_y = 0;
  std::uint32_t large_reach_m = 60;
  std::vector<StructureType> types;
  std::vector<PlacedStructure> structures;
  std::optional<std::uint32_t> n_types;    // the count written, when not the table's
  std::optional<std::uint32_t> n_objects;  // the count written, when not the records'
};

// A structures file: structures bucketed by their point (quantised to bucket_m / 65535), the ones whose type
// reaches farther than large_reach_m also on the large list with their full point.
inline std::string structures_file(TerrainHeader h, const StructuresSpec& spec) {
  using namespace pack_bytes;
  if (h.magic == "DCSTERRAIN") h.magic = "DCSSTRUCTS";
  if (h.version == 1) h.version = 2;
  std::string s = header(h);
  const std::size_t buckets = static_cast<std::size_t>(spec.nbx) * spec.nby;
  std::vector<std::vector<PlacedStructure>> in(buckets);
  std::vector<PlacedStructure> large;
  for (const PlacedStructure& p : spec.structures) {
    auto bx = static_cast<std::int64_t>(std::floor((p.x - spec.origin_x) / spec.bucket_m));
    auto by = static_cast<std::int64_t>(std::floor((p.y - spec.origin_y) / spec.bucket_m));
    bx = std::clamp<std::int64_t>(bx, 0, spec.nbx - 1);
    by = std::clamp<std::int64_t>(by, 0, spec.nby - 1);
    in[bx * spec.nby + by].push_back(p);
    const float reach = p.t < spec.types.size() ? spec.types[p.t].reach : NAN;
    if (!std::isnan(reach) && reach > static_cast<float>(spec.large_reach_m)) large.push_back(p);
  }
  std::size_t count = 0;
  for (const auto& b : in) count += b.size();
  put_u32(s, spec.bucket_m);
  put_u32(s, spec.nbx);
  put_u32(s, spec.nby);
  put_u32(s, spec.n_types.value_or(static_cast<std::uint32_t>(spec.types.size())));
  put_u32(s, spec.n_objects.value_or(static_cast<std::uint32_t>(count)));
  put_i32(s, spec.origin_x);
  put_i32(s, spec.origin_y);
  put_u32(s, spec.large_reach_m);
  for (const StructureType& t : spec.types) {
    put_f32(s, t.reach);
    put_u16(s, static_cast<std::uint16_t>(t.name.size()));
    s += t.name;
  }
  put_u32(s, static_cast<std::uint32_t>(large.size()));
  for (const PlacedStructure& p : large) {
    put_f64(s, p.x);
    put_f64(s, p.y);
    put_u16(s, p.t);
  }
  std::uint32_t at = 0;
  put_u32(s, 0);
  for (const auto& b : in) {
    at += static_cast<std::uint32_t>(b.size());
    put_u32(s, at);
  }
  for (std::size_t k = 0; k < buckets; ++k) {
    const double south = spec.origin_x + static_cast<double>(k / spec.nby) * spec.bucket_m;
    const double west = spec.origin_y + static_cast<double>(k % spec.nby) * spec.bucket_m;
    for (const PlacedStructure& p : in[k]) {
      auto q = [&](double v, double edge) {
        return static_cast<std::uint16_t>(std::clamp(std::lround((v - edge) / spec.bucket_m * 65535.0), 0L, 65535L));
      };
      put_u16(s, q(p.x, south));
      put_u16(s, q(p.y, west));
      put_u16(s, p.t);
    }
  }
  return s;
}

// A temporary terrain store, used by the terrain readers (with empty caches) for the life of the object.
class TerrainStore {
 public:
  TerrainStore() { wendral::terrain_data::_reset_for_tests(dir_.path()); }
  ~TerrainStore() { wendral::terrain_data::_reset_for_tests(); }
  TerrainStore(const TerrainStore&) = delete;
  TerrainStore& operator=(const TerrainStore&) = delete;

  // Writes a file of the store, named as the store names it ("Caucasus.dat", "Caucasus_scenery.dat").
  void put(const std::string& file, const std::string& bytes) const {
    std::ofstream(dir_.path() / file, std::ios::binary) << bytes;
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  // Empties the readers' caches, as a restart would.
  void restart() const { wendral::terrain_data::_reset_for_tests(dir_.path()); }

 private:
  TempDir dir_;
};

// A Caucasus terrain pack of 10 m cells over x -2000..8000, y -2005..5995, in a temporary store: water where
// y > 1100 (shallow for 1000 < y <= 1100), a slope rising 0.5 m per metre north of x = 5000, flat elsewhere.
struct SlopeAndShoreGrid {
  TerrainStore store;
  SlopeAndShoreGrid() {
    TerrainHeader h;
    h.grid_h = 1001;
    h.grid_w = 801;
    h.xmin = -2000;
    h.ymin = -2005;
    h.resolution_m = 10;
    store.put("Caucasus.dat", grid_file(
                                  h, [](std::uint32_t ix, std::uint32_t) { return std::max(0, (-2000 + 10 * int(ix) - 5000) / 2); },
                                  [](std::uint32_t, std::uint32_t iy) {
                                    const int y = -2005 + 10 * int(iy);
                                    return y > 1100 ? 3 : y > 1000 ? 2 : 1;
                                  }));
  }
};

// Every terrain query over the map's store: points inside, on and just past the grid's edges (those outside are
// skipped), a window, a path, the scenery and structure lookups and the placement block. Whatever the files hold,
// each query answers from inside them or refuses.
inline void query_every_reader(const std::string& theater) {
  namespace td = wendral::terrain_data;
  auto g = td::get_grid(theater);
  for (double x : {-201.0, -200.0, 0.0, 150.0, 201.0, 250.0})
    for (double y : {299.0, 299.5, 300.0, 555.0, 800.0, 801.0, 801.5}) {
      try {
        g->get_elevation(x, y);
        g->get_surface_type(x, y);
      } catch (const td::OutOfGridError&) {
      }
    }
  td::read_window(*g, 0, 500, 400);
  td::walk_path(*g, -400, 200, 500, 1000, 37);
  if (auto s = td::get_scenery_grid(theater)) s->structure_count(0, 500);
  if (auto index = td::get_structure_index(theater)) {
    index->near(0, 500, 300);
    index->nearest_flagging(0, 500, 5, 20);
    index->nearest_flagging(-5000, -5000, 5, 20);
  }
  td::placement_terrain_block(theater, 0, 500, 100, 10, true, true);
}

}  // namespace test_support
