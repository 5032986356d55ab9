// The approximate terrain pack: plan, sample, rasterise the shorelines and install; see pack_maker.h.
#include "pack_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <fmt/format.h>

#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/terrain_packs.h"
#include "wendral/terrain/terrain_data.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/terrain/terrain.h"

namespace terrain_pack {

namespace fs = std::filesystem;
namespace td = wendral::terrain_data;
using wendral::pyfmt::repr;

namespace {

// Low byte first whatever the host's byte order, so the grid file is the same on every machine.
void put_u16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}
void put_u32(std::string& s, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xff);
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
  return out;
}

// Runs a command with its standard output to a file; false when it fails.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Makes one shell word. A single quote inside closes the string, adds an escaped quote and opens
// it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// Returns the terrain built from the supported list's own spelling, not the caller's, and throws
// when no match yields an instance.
std::shared_ptr<kestrix::Terrain> resolve_map(const std::string& name) {
  for (const std::string& map : td::SUPPORTED_THEATERS()) {
    if (wendral::pystr::lower(map) != wendral::pystr::lower(name)) continue;
    auto terrain = wendral::tools::terrain::_resolve_terrain_instance(map);
    if (terrain) return terrain;
  }
  throw PackError("no terrain package named " + repr(name) + ". Available: " + joined(td::SUPPORTED_THEATERS()));
}

Plan plan_grid(const kestrix::Terrain& map, double res_m, const std::optional<Box>& box) {
  // Written as a negated range so that NaN is refused too. The upper limit also keeps the value
  // within the plan's 16-bit res.
  if (!(res_m >= MIN_RESOLUTION_M && res_m <= MAX_RESOLUTION_M) || res_m != std::floor(res_m))
    throw PackError("--res must be a whole number of metres from 100 to 10000; got " + repr(res_m) + ".");
  const kestrix::Rectangle& frame = map.bounds();
  // Map x grows northwards and y eastwards, so top and bottom are x values, left and right y
  // values. Taking min and max makes the frame's orientation irrelevant.
  double south = std::min(frame.top, frame.bottom), north = std::max(frame.top, frame.bottom);
  double west = std::min(frame.left, frame.right), east = std::max(frame.left, frame.right);
  if (box) {
    if (!(box->lat1 < box->lat2) || !(box->lon1 < box->lon2))
      throw PackError("--box takes the south-west corner, then the north-east one (LAT1 < LAT2, LON1 < LON2).");
    if (box->lat1 < -90 || box->lat2 > 90 || box->lon1 < -180 || box->lon2 > 180)
      throw PackError("--box corners must be latitudes within -90..90 and longitudes within -180..180.");
    // The box's edges, sampled, into map metres.
    double bs = INFINITY, bn = -INFINITY, bw = INFINITY, be = -INFINITY;
    constexpr int N = 16;
    for (int i = 0; i <= N; ++i)
      for (int j = 0; j <= N; ++j) {
        // Keeps the perimeter only, 64 of the 289 points. A straight edge in degrees is curved in
        // map metres, so its extreme may lie between two corners.
        if (i != 0 && i != N && j != 0 && j != N) continue;
        const double lat = box->lat1 + (box->lat2 - box->lat1) * i / N;
        const double lon = box->lon1 + (box->lon2 - box->lon1) * j / N;
        const kestrix::Point p = kestrix::Point::from_latlng({lat, lon}, map.projection());
        bs = std::min(bs, p.x), bn = std::max(bn, p.x), bw = std::min(bw, p.y), be = std::max(be, p.y);
      }
    // Must come before the cut below, which would otherwise turn a box off the frame into an
    // inverted range.
    if (bn < south || bs > north || be < west || bw > east)
      throw PackError("--box lies outside the frame of " + map.name() + ".");
    south = std::max(south, bs), north = std::min(north, bn), west = std::max(west, bw), east = std::min(east, be);
  }
  Plan plan;
  plan.map = map.name();
  plan.res = static_cast<std::uint16_t>(res_m);
  // The origin snaps down to a multiple of the resolution, so plans of one map at the same
  // resolution share node positions. floor also goes down for negatives: -1234 at 1000 m gives
  // -2000.
  const double xmin = std::floor(south / res_m) * res_m, ymin = std::floor(west / res_m) * res_m;
  plan.xmin = static_cast<std::int32_t>(xmin);
  plan.ymin = static_cast<std::int32_t>(ymin);
  // One more node than steps, with the last at or beyond the far edge: from -2000 to 2500 at 1000
  // m is 4.5 steps, rounded up to 5, hence 6 nodes ending at 3000.
  const double h = std::ceil((north - xmin) / res_m) + 1, w = std::ceil((east - ymin) / res_m) + 1;
  // Compared as doubles, before the casts, so the product cannot wrap in 32 bits.
  if (h * w > static_cast<double>(MAX_NODES))
    throw PackError("a grid of " + std::to_string(static_cast<std::uint64_t>(h)) + " by " +
                    std::to_string(static_cast<std::uint64_t>(w)) + " cells is more than the " +
                    std::to_string(MAX_NODES) + " one pack may hold; choose a larger --res or a smaller --box.");
  plan.h = static_cast<std::uint32_t>(h);
  plan.w = static_cast<std::uint32_t>(w);
  return plan;
}

// Projects the perimeter of the plan's grid back to degrees and takes the extremes. It works from
// the plan, not the requested box, because snapping may have pushed nodes outside that box.
GeoBox geo_extent(const kestrix::Terrain& map, const Plan& plan) {
  GeoBox g{INFINITY, -INFINITY, INFINITY, -INFINITY};
  // The last node is h - 1 steps from the origin, not h.
  const double x1 = plan.xmin + static_cast<double>(plan.h - 1) * plan.res;
  const double y1 = plan.ymin + static_cast<double>(plan.w - 1) * plan.res;
  constexpr int N = 32;
  for (int i = 0; i <= N; ++i)
    for (int j = 0; j <= N; ++j) {
      if (i != 0 && i != N && j != 0 && j != N) continue;
      const auto ll = wendral::coords::latlng_of(map.point(plan.xmin + (x1 - plan.xmin) * i / N,
                                                           plan.ymin + (y1 - plan.ymin) * j / N));
      g.south = std::min(g.south, ll.lat), g.north = std::max(g.north, ll.lat);
      g.west = std::min(g.west, ll.lng), g.east = std::max(g.east, ll.lng);
    }
  // A margin for the edges' curvature between the samples.
  const double pad = 0.05;
  return {std::max(-90.0, g.south - pad), std::min(90.0, g.north + pad), std::max(-180.0, g.west - pad),
          std::min(180.0, g.east + pad)};
}

// Writes a 64-byte little-endian header, then one block per x row from south to north: w
// elevations of 16 bits, followed by w surface bytes. With w = 3 a block is 9 bytes, which is
// where the factor 3 in the reserve comes from.
std::string grid_bytes(const kestrix::Terrain& map, const Plan& plan, const Relief& relief, const LandClass& land) {
  std::string s = "DCSTERRAIN";
  put_u16(s, 1);
  // The stored length is capped like the name itself, which is cut or padded with zero bytes to
  // fill its 32-byte field.
  put_u16(s, static_cast<std::uint16_t>(std::min<std::size_t>(plan.map.size(), 32)));
  std::string name = plan.map.substr(0, 32);
  name.resize(32, '\0');
  s += name;
  put_u32(s, plan.w);
  put_u32(s, plan.h);
  // The cast keeps the two's complement bits, so a negative origin survives: -2000 is stored as
  // 0xFFFFF830.
  put_u32(s, static_cast<std::uint32_t>(plan.xmin));
  put_u32(s, static_cast<std::uint32_t>(plan.ymin));
  put_u16(s, plan.res);
  s.reserve(s.size() + static_cast<std::size_t>(plan.w) * plan.h * 3);
  std::vector<std::uint8_t> surface(plan.w);
  for (std::uint32_t ix = 0; ix < plan.h; ++ix) {
    for (std::uint32_t iy = 0; iy < plan.w; ++iy) {
      const auto ll = wendral::coords::latlng_of(
          map.point(plan.xmin + static_cast<double>(ix) * plan.res, plan.ymin + static_cast<double>(iy) * plan.res));
      const int kind = land(ll.lat, ll.lng);
      double z = relief.at(ll.lat, ll.lng);
      // The shorelines overrule the relief on water: a sea node at -3000 m becomes 0, a lake node
      // at -12 m becomes 0 and one at 400 m stays. Land keeps its value even below sea level.
      if (kind == 0) z = 0;
      if (kind == 2) z = std::max(z, 0.0);
      // Clamped before narrowing, as a value outside 16 bits would wrap.
      const long e = std::clamp(std::lround(z), -32768L, 32767L);
      put_u16(s, static_cast<std::uint16_t>(static_cast<std::int16_t>(e)));
      surface[iy] = static_cast<std::uint8_t>(kind == 1 ? td::SURFACE_LAND : td::SURFACE_WATER);
    }
    // The buffer is reused for each row, so it must be appended before the next row overwrites it.
    s.append(reinterpret_cast<const char*>(surface.data()), surface.size());
  }
  return s;
}

// Runs GMT in a temporary folder, reads the raster into memory and deletes the folder before
// judging the result, so a failed run leaves no files there either. The box and step are adjusted
// first, and at() must use those adjusted values.
GmtLandMask::GmtLandMask(const GeoBox& box, double step_deg) : box_(box), step_(step_deg) {
  if (std::system("command -v gmt >/dev/null 2>&1") != 0 ||
      !fs::is_regular_file("/usr/share/gmt-gshhg/binned_GSHHS_h.nc"))
    throw PackError("GMT and the GSHHG shorelines are not installed; install them with: apt-get install gmt "
                    "gmt-gshhg-high");
  char dir_template[] = "/tmp/wendral-landmask-XXXXXX";
  if (!::mkdtemp(dir_template)) throw PackError("cannot make a temporary folder for the shoreline raster");
  const fs::path dir = dir_template;
  const fs::path grid = dir / "mask.nc", cells = dir / "mask.raw";
  // Whole seconds of arc, so that GMT's step is exact.
  const long seconds = std::max(1L, std::lround(step_deg * 3600));
  // The rounded step replaces the requested one: 0.0091 degrees is 32.76 seconds, so 33 seconds
  // are used.
  step_ = seconds / 3600.0;
  // The east and north edges move outwards to a whole number of cells: a span of 0.025 degrees at
  // a step of 0.01 becomes 0.03, three cells.
  box_.east = box_.west + std::ceil((box_.east - box_.west) / step_) * step_;
  box_.north = box_.south + std::ceil((box_.north - box_.south) / step_) * step_;
  auto deg = [](double v) { return fmt::format("{:.6f}", v); };
  const std::string region = "-R" + deg(box_.west) + "/" + deg(box_.east) + "/" + deg(box_.south) + "/" + deg(box_.north);
  // Sea 0, land 1, lake 2, island in a lake 1, pond 2.
  // GMT keeps a history file in its working folder: run it in the temporary one.
  const std::string in_dir = "cd " + quoted(dir.string()) + " && ";
  // Pixel registration (-r) gives one value per cell, so the counts below need no extra one. -ZTLc
  // writes a byte per cell, row by row from the top left, the order at() indexes.
  const bool ok = run(in_dir + "gmt grdlandmask " + region + " -I" + std::to_string(seconds) + "s -r -Dh -N0/1/2/1/2 -G" +
                      quoted(grid.string()) + " >/dev/null 2>&1") &&
                  run(in_dir + "gmt grd2xyz " + quoted(grid.string()) + " -ZTLc > " + quoted(cells.string()) + " 2>/dev/null");
  // If the run left no file, this reads nothing and the size test below reports it.
  std::ifstream in(cells, std::ios::binary);
  cells_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::error_code ec;
  fs::remove_all(dir, ec);
  // Rounded, because the quotient of two doubles can fall just short of the whole number.
  cols_ = static_cast<std::uint32_t>(std::lround((box_.east - box_.west) / step_));
  rows_ = static_cast<std::uint32_t>(std::lround((box_.north - box_.south) / step_));
  // The exact size is what lets at() index without a check of its own.
  if (!ok || cells_.size() != static_cast<std::size_t>(cols_) * rows_)
    throw PackError("GMT's grdlandmask did not give the shoreline raster (" + std::to_string(cells_.size()) +
                    " cells for " + std::to_string(cols_) + " by " + std::to_string(rows_) + ").");
}

int GmtLandMask::at(double lat, double lon) const {
  const auto row = static_cast<std::int64_t>(std::floor((box_.north - lat) / step_));
  const auto col = static_cast<std::int64_t>(std::floor((lon - box_.west) / step_));
  const auto r = static_cast<std::size_t>(std::clamp<std::int64_t>(row, 0, rows_ - 1));
  const auto c = static_cast<std::size_t>(std::clamp<std::int64_t>(col, 0, cols_ - 1));
  return static_cast<unsigned char>(cells_[r * cols_ + c]);
}

// Only the resolution and the relief's source vary; the other sentences restate what grid_bytes
// does and must change with it.
nlohmann::ordered_json approximate_note(const Plan& plan, const std::string& relief_source) {
  nlohmann::ordered_json note;
  note["made_by"] = "tools/make_terrain_pack";
  note["resolution_m"] = plan.res;
  note["elevation"] = relief_source + ", bilinear between its cells; the sea at 0 m";
  note["surface"] = "GSHHG shorelines (high resolution) through GMT's grdlandmask: LAND or WATER only";
  note["absent"] = {"roads", "runways", "structures", "scenery"};
  note["text"] = "an approximate pack made from public data (" + relief_source + " elevation, GSHHG shorelines, " +
                 std::to_string(plan.res) + " m cells); roads, runways, structures and scenery are absent";
  return note;
}

void install(const fs::path& store, const Plan& plan, const std::string& grid, const nlohmann::ordered_json& note) {
  std::error_code ec;
  // A folder that already exists is not an error here.
  fs::create_directories(store, ec);
  if (ec) throw PackError("cannot create the terrain store " + store.string() + ": " + ec.message());
  const fs::path target = store / (plan.map + ".dat");
  if (fs::exists(target, ec)) {
    auto record = wendral::terrain_packs::read_record(plan.map);
    // A pack file without a record counts as not generated, so it is refused like one from
    // elsewhere.
    const bool generated = record && record->contains("how") && (*record)["how"] == "generated";
    if (!generated)
      throw PackError("the terrain store already holds a pack for " + plan.map +
                      " that was not generated here; it comes first and is left as it is (remove it with 'wendral "
                      "terrain remove " + plan.map + "' to make one).");
  }
  try {
    // From here on the store changes: an old record must not vouch for a grid that is being replaced.
    wendral::terrain_packs::remove_record(plan.map);
    wendral::terrain_packs::replace_file(target, grid);
    // The hash is taken from the stored file, so the record can only be written after the
    // replacement.
    wendral::terrain_packs::write_generated_record(plan.map, wendral::terrain_packs::sha256_file(target), note);
  } catch (const std::exception& e) {
    // Failures of the store's helpers are turned into PackError, the type the other refusals here
    // use.
    throw PackError("the pack could not be written to the terrain store: " + std::string(e.what()));
  }
}

}  // namespace terrain_pack
