// The one land-and-water reader (terrain_checks::MapWater::read) of each theatre at 10,000 random points of its
// shipped shoreline's area, as every placing, moving and drawing tool asks it: the pack's grid where the terrain
// store (WENDRAL_DATA_DIR) holds the theatre's pack, else the shipped shoreline with its band near the shore. Run
// it once with an empty store and once with a store of packs (tools/make_terrain_pack all --store DIR).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/mission/maps/shoreline.h"
#include "wendral/mission/maps/terrain_checks.h"

namespace {

namespace sl = wendral::shoreline;
namespace tc = wendral::terrain_checks;

constexpr std::size_t POINTS = 10000;

void BM_ReadTenThousand(benchmark::State& state, std::string theatre) {
  const sl::Shoreline* line = sl::of(theatre);
  if (!line) {
    state.SkipWithError("no shipped shoreline");
    return;
  }
  const tc::MapWater water(theatre);
  std::mt19937 rnd(7);
  std::uniform_real_distribution<double> x(line->x_min(), line->x_max()), y(line->y_min(), line->y_max());
  std::vector<sl::Point> points(POINTS);
  for (auto& p : points) p = {x(rnd), y(rnd)};
  std::size_t near = 0, from_pack = 0;
  for (auto _ : state) {
    near = from_pack = 0;
    for (const sl::Point& p : points) {
      const auto reading = water.read(p.x, p.y);
      benchmark::DoNotOptimize(reading);
      if (reading && reading->near_shore()) ++near;
      if (reading && reading->source == std::string_view(tc::SOURCE_PACK)) ++from_pack;
    }
  }
  state.counters["near_shore"] = static_cast<double>(near);
  state.counters["from_pack"] = static_cast<double>(from_pack);
}

const int registered = [] {
  for (const std::string& theatre : wendral::ed_airfield_data::THEATRES())
    benchmark::RegisterBenchmark(("BM_ReadTenThousand/" + theatre).c_str(), BM_ReadTenThousand, theatre)
        ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
