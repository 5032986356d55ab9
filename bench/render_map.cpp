// render_map of the whole of the largest shared mission at 1024 px, warm (the mission open, the tables read): with
// the terrain layer (the shoreline's land and water), with a terrain pack's water drawn over it (a pack of 200 m
// cells over the picture, its water where the shoreline has water), and with the terrain layer left out; and the
// PNG's size. Then the whole mission's picture at 1024 and 2048 px written again from its pixels, by the picture
// room's writer (its rows in blocks on the kept threads), by it in one block, and by Cairo's own writer (zlib's
// default level, libpng's adaptive filters): each one's time and bytes.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <memory>

#include "../tests/support/terrain_pack.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/picture/map_render.h"
#include "wendral/picture/png_writer.h"

namespace {

namespace fs = std::filesystem;
using wendral::picture::json;

const fs::path kMission = fs::path(WENDRAL_SHARED_FIXTURES) / "miz" / "TTI_GC_SC_1.68a.miz";

enum class Ground { Shoreline, Pack, None };

// A Caucasus pack over the picture's bounds: each 200 m cell water or land as the shoreline reads its centre.
std::unique_ptr<test_support::TerrainStore> pack_over(const json& bounds) {
  const wendral::terrain_checks::MapWater shore("Caucasus");
  const test_support::TerrainHeader h =
      test_support::header_over(bounds["x_min"].get<double>(), bounds["y_min"].get<double>(),
                                bounds["x_max"].get<double>(), bounds["y_max"].get<double>(), 200);
  auto store = std::make_unique<test_support::TerrainStore>();
  store->put("Caucasus.dat", test_support::grid_file(
                                 h, [](auto, auto) { return 0; },
                                 [&](std::uint32_t ix, std::uint32_t iy) {
                                   const auto r = shore.read(h.xmin + double(ix) * h.resolution_m, h.ymin + double(iy) * h.resolution_m);
                                   return r && r->water ? wendral::terrain_data::SURFACE_WATER
                                                        : wendral::terrain_data::SURFACE_LAND;
                                 }));
  return store;
}

// The mission opened with the default layers' request, or none (the bench skipped) where the fixture is missing.
std::shared_ptr<kestrix::Mission> opened(benchmark::State& state, wendral::picture::MapRequest& request) {
  if (!fs::exists(kMission)) {
    state.SkipWithError("fixture missing");
    return nullptr;
  }
  wendral::model_rules::LoadReport report;
  request.layers = wendral::picture::default_layers();
  return wendral::mission_loader::open(kMission.string(), report);
}

void render(benchmark::State& state, Ground ground) {
  wendral::picture::MapRequest request;
  const auto mission = opened(state, request);
  if (!mission) return;
  if (ground == Ground::None) std::erase(request.layers, "terrain");
  auto picture = wendral::picture::draw_map(*mission, request);  // warm
  std::unique_ptr<test_support::TerrainStore> store;
  if (ground == Ground::Pack) {
    store = pack_over(picture.record["bounds"]);
    picture = wendral::picture::draw_map(*mission, request);
    if (!picture.record["coastline"]["terrain_pack"].get<bool>()) {
      state.SkipWithError("the pack was not read");
      return;
    }
  }
  for (auto _ : state) {
    picture = wendral::picture::draw_map(*mission, request);
    benchmark::DoNotOptimize(picture);
  }
  state.counters["png_bytes"] = static_cast<double>(picture.png.size());
}

void WholeMission1024(benchmark::State& state) { render(state, Ground::Shoreline); }
void WholeMission1024PackWater(benchmark::State& state) { render(state, Ground::Pack); }
void WholeMission1024NoTerrain(benchmark::State& state) { render(state, Ground::None); }

enum class Writer { Blocks, OneBlock, Cairo };

cairo_status_t append(void* out, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct Reading {
  const std::string* bytes;
  std::size_t at = 0;
};
cairo_status_t take(void* in, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reading*>(in);
  if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

void write_picture(benchmark::State& state, int width, Writer writer) {
  wendral::picture::MapRequest request;
  const auto mission = opened(state, request);
  if (!mission) return;
  request.width_px = width;
  const auto picture = wendral::picture::draw_map(*mission, request);
  Reading in{&picture.png};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(take, &in);
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24) {
    state.SkipWithError("the picture did not read back as RGB24");
    cairo_surface_destroy(surface);
    return;
  }
  std::string png;
  for (auto _ : state) {
    png.clear();
    if (writer == Writer::Blocks) {
      png = wendral::picture::write_png(surface);
    } else if (writer == Writer::OneBlock) {
      const std::vector<wendral::picture::PngBlock> one{wendral::picture::compress_rows(
          cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
          cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface), true)};
      png = wendral::picture::png_of_blocks(cairo_image_surface_get_width(surface),
                                            cairo_image_surface_get_height(surface), one);
    } else {
      cairo_surface_write_to_png_stream(surface, append, &png);
    }
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
  cairo_surface_destroy(surface);
}

void Png1024Blocks(benchmark::State& state) { write_picture(state, 1024, Writer::Blocks); }
void Png1024OneBlock(benchmark::State& state) { write_picture(state, 1024, Writer::OneBlock); }
void Png1024Cairo(benchmark::State& state) { write_picture(state, 1024, Writer::Cairo); }
void Png2048Blocks(benchmark::State& state) { write_picture(state, 2048, Writer::Blocks); }
void Png2048OneBlock(benchmark::State& state) { write_picture(state, 2048, Writer::OneBlock); }
void Png2048Cairo(benchmark::State& state) { write_picture(state, 2048, Writer::Cairo); }

BENCHMARK(WholeMission1024)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeMission1024PackWater)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeMission1024NoTerrain)->Unit(benchmark::kMillisecond);
BENCHMARK(Png1024Blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(Png1024OneBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(Png1024Cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(Png2048Blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(Png2048OneBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(Png2048Cairo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
