// render_map of the whole of the largest shared mission at 1024 px, warm (the mission open, the tables read), with
// the water drawn and with the terrain layer left out, and the PNG's size.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/picture/map_render.h"

namespace {

namespace fs = std::filesystem;

const fs::path kMission = fs::path(WENDRAL_SHARED_FIXTURES) / "miz" / "TTI_GC_SC_1.68a.miz";

void render(benchmark::State& state, bool terrain) {
  if (!fs::exists(kMission)) {
    state.SkipWithError("fixture missing");
    return;
  }
  wendral::model_rules::LoadReport report;
  auto mission = wendral::mission_loader::open(kMission.string(), report);
  wendral::picture::MapRequest request;
  request.layers = wendral::picture::default_layers();
  if (!terrain) std::erase(request.layers, "terrain");
  std::size_t bytes = wendral::picture::render_map(*mission, request).png.size();  // warm
  for (auto _ : state) {
    auto picture = wendral::picture::render_map(*mission, request);
    bytes = picture.png.size();
    benchmark::DoNotOptimize(picture);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

void WholeMission1024(benchmark::State& state) { render(state, true); }
void WholeMission1024NoTerrain(benchmark::State& state) { render(state, false); }

BENCHMARK(WholeMission1024)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeMission1024NoTerrain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
