// The land and water reader the route checks call (terrain_checks::MapWater), for 10,000 random points of each
// theatre's area without a terrain pack and, on the Caucasus, with a 1,000 m pack written from the shoreline; and
// validate of the largest shared mission with and without the route side check (ships' legs across land, ground
// groups' across water, their waypoints on the wrong side), and that check alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "../tests/support/terrain_pack.h"
#include "kestrix/mission.h"
#include "wendral/mission/maps/shoreline.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/validate.h"
#include "wendral/tools/raw/typed_ranges.h"
#include "wendral/tools/report/report.h"
#include "wendral/tools/report/shared_checks.h"

namespace {

namespace sl = wendral::shoreline;
namespace tc = wendral::terrain_checks;

const char* const THEATRES[] = {"Afghanistan", "Caucasus",     "Falklands", "GermanyCW",          "Iraq",
                                "Kola",        "MarianaIslands", "MarianaIslandsWWII", "Nevada", "Normandy",
                                "PersianGulf", "Sinai",        "Syria",     "TheChannel"};

std::vector<sl::Point> random_points(const sl::Shoreline& s) {
  std::mt19937 rnd(11);
  std::uniform_real_distribution<double> x(s.x_min(), s.x_max()), y(s.y_min(), s.y_max());
  std::vector<sl::Point> out(10000);
  for (auto& p : out) p = {x(rnd), y(rnd)};
  return out;
}

// An empty terrain store, so that no pack answers.
struct EmptyStore {
  test_support::TerrainStore store;
};

void read_points(benchmark::State& state, const char* theatre) {
  const sl::Shoreline& s = *sl::of(theatre);
  const auto points = random_points(s);
  const tc::MapWater water(theatre);
  for (auto _ : state)
    for (const sl::Point& p : points) benchmark::DoNotOptimize(water.at(p.x, p.y));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}

void BM_MapWaterWithoutPack(benchmark::State& state, const char* theatre) {
  EmptyStore empty;
  read_points(state, theatre);
}

// A pack of 1,000 m cells over the Caucasus shoreline's area, its surface the shoreline's side.
void BM_MapWaterWithPack(benchmark::State& state) {
  test_support::TerrainStore store;
  const sl::Shoreline& s = *sl::of("Caucasus");
  test_support::TerrainHeader h;
  h.resolution_m = 1000;
  h.xmin = static_cast<std::int32_t>(s.x_min());
  h.ymin = static_cast<std::int32_t>(s.y_min());
  h.grid_h = static_cast<std::uint32_t>((s.x_max() - s.x_min()) / 1000) + 1;
  h.grid_w = static_cast<std::uint32_t>((s.y_max() - s.y_min()) / 1000) + 1;
  store.put("Caucasus.dat", test_support::grid_file(
                                h, [](std::uint32_t, std::uint32_t) { return 0; },
                                [&](std::uint32_t ix, std::uint32_t iy) {
                                  return s.is_water(h.xmin + 1000.0 * ix, h.ymin + 1000.0 * iy).value_or(false) ? 3 : 1;
                                }));
  read_points(state, "Caucasus");
}

std::shared_ptr<kestrix::Mission> largest(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::path(WENDRAL_SHARED_FIXTURES) / "miz" / "TTI_GC_SC_1.68a.miz";
  if (!std::filesystem::exists(file)) {
    state.SkipWithError("no shared fixture TTI_GC_SC_1.68a.miz");
    return nullptr;
  }
  wendral::model_rules::LoadReport report;
  return wendral::mission_loader::open(file.string(), report);
}

// The server's shared checks, with or without the check of the routes' legs and waypoints against the shore.
wendral::SharedChecks server_checks(bool route_surface) {
  namespace rp = wendral::tools::report;
  using Check = std::vector<mcp::json> (*)(const kestrix::Mission&);
  wendral::SharedChecks checks;
  for (const wendral::SharedCheck& c : rp::shared_checks()) {
    const Check* run = c.run.target<Check>();
    if (route_surface || !run || *run != &rp::_check_route_surface) checks.push_back(c);
  }
  return checks;
}

void BM_Validate(benchmark::State& state, bool route_surface) {
  EmptyStore empty;
  const auto m = largest(state);
  if (!m) return;
  const wendral::SharedChecks checks = server_checks(route_surface);
  for (auto _ : state) benchmark::DoNotOptimize(wendral::validate_mission(*m, checks));
}

void BM_RouteSurfaceCheck(benchmark::State& state) {
  EmptyStore empty;
  const auto m = largest(state);
  if (!m) return;
  for (auto _ : state) benchmark::DoNotOptimize(wendral::tools::report::_check_route_surface(*m));
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* theatre : THEATRES)
    benchmark::RegisterBenchmark((std::string("BM_MapWaterWithoutPack/") + theatre).c_str(), BM_MapWaterWithoutPack,
                                 theatre)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_MapWaterWithPack/Caucasus", BM_MapWaterWithPack)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Validate/without_route_surface", BM_Validate, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Validate/with_route_surface", BM_Validate, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_RouteSurfaceCheck", BM_RouteSurfaceCheck)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
