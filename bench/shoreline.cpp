// The shipped shoreline's point queries: a theatre's first read (inflate and index), then one land-or-water answer
// and one distance to the shore, at random points of the theatre's area.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "wendral/gamedata/embedded_data.h"
#include "wendral/mission/maps/shoreline.h"

namespace {

namespace sl = wendral::shoreline;

// Times decoding a theatre's embedded shoreline and asking a loaded one about single points. The
// bytes are looked up once and decoded afresh in each iteration, while the query benchmarks fetch
// their shoreline and draw their points before timing starts.
void BM_ReadTheatre(benchmark::State& state, const char* theatre) {
  const auto bytes = wendral::embedded::find(std::string("shorelines/") + theatre + ".bin");
  for (auto _ : state) benchmark::DoNotOptimize(sl::decode(*bytes));
}

std::vector<sl::Point> random_points(const sl::Shoreline& s) {
  // The fixed seed gives both query benchmarks the same points for a theatre, so their times are
  // comparable.
  std::mt19937 rnd(7);
  std::uniform_real_distribution<double> x(s.x_min(), s.x_max()), y(s.y_min(), s.y_max());
  std::vector<sl::Point> out(4096);
  for (auto& p : out) p = {x(rnd), y(rnd)};
  return out;
}

void BM_IsWater(benchmark::State& state, const char* theatre) {
  const sl::Shoreline& s = *sl::of(theatre);
  const auto points = random_points(s);
  std::size_t i = 0;
  for (auto _ : state) {
    // One iteration is one query; the index wraps, so after point 4095 comes point 0 again.
    const auto& p = points[i++ % points.size()];
    benchmark::DoNotOptimize(s.is_water(p.x, p.y));
  }
}

void BM_DistanceToShore(benchmark::State& state, const char* theatre) {
  const sl::Shoreline& s = *sl::of(theatre);
  const auto points = random_points(s);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = points[i++ % points.size()];
    benchmark::DoNotOptimize(s.distance_to_shore(p.x, p.y, 300.0));
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_ReadTheatre, Caucasus, "Caucasus")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTheatre, Kola, "Kola")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTheatre, Falklands, "Falklands")->Unit(benchmark::kMillisecond);
// The queries set no unit and so report in the library's default nanoseconds, which suits a single
// lookup better than milliseconds.
BENCHMARK_CAPTURE(BM_IsWater, Caucasus, "Caucasus");
BENCHMARK_CAPTURE(BM_IsWater, Kola, "Kola");
BENCHMARK_CAPTURE(BM_IsWater, Falklands, "Falklands");
BENCHMARK_CAPTURE(BM_DistanceToShore, Caucasus, "Caucasus");
BENCHMARK_CAPTURE(BM_DistanceToShore, Kola, "Kola");
BENCHMARK_CAPTURE(BM_DistanceToShore, Falklands, "Falklands");
BENCHMARK_MAIN();
