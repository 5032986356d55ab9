// render_map of the whole of the largest shared mission at 1024 px, warm (the mission open, the tables read): with
// the terrain layer (the shoreline's land and water), with a terrain pack's water drawn over it (a pack of 200 m
// cells over the picture, its water where the shoreline has water), and with the terrain layer left out; and the
// PNG's size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "../tests/support/terrain_pack.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/picture/map_render.h"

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

void render(benchmark::State& state, Ground ground) {
  if (!fs::exists(kMission)) {
    state.SkipWithError("fixture missing");
    return;
  }
  wendral::model_rules::LoadReport report;
  auto mission = wendral::mission_loader::open(kMission.string(), report);
  wendral::picture::MapRequest request;
  request.layers = wendral::picture::default_layers();
  if (ground == Ground::None) std::erase(request.layers, "terrain");
  auto picture = wendral::picture::render_map(*mission, request);  // warm
  std::unique_ptr<test_support::TerrainStore> store;
  if (ground == Ground::Pack) {
    store = pack_over(picture.record["bounds"]);
    picture = wendral::picture::render_map(*mission, request);
    if (!picture.record["coastline"]["terrain_pack"].get<bool>()) {
      state.SkipWithError("the pack was not read");
      return;
    }
  }
  for (auto _ : state) {
    picture = wendral::picture::render_map(*mission, request);
    benchmark::DoNotOptimize(picture);
  }
  state.counters["png_bytes"] = static_cast<double>(picture.png.size());
}

void WholeMission1024(benchmark::State& state) { render(state, Ground::Shoreline); }
void WholeMission1024PackWater(benchmark::State& state) { render(state, Ground::Pack); }
void WholeMission1024NoTerrain(benchmark::State& state) { render(state, Ground::None); }

BENCHMARK(WholeMission1024)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeMission1024PackWater)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeMission1024NoTerrain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
