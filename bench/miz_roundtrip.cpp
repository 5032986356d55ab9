// Open plus save of a large editor-saved mission, against unzipping its members and Lua 5.1 parsing its mission.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <zip.h>

#include <filesystem>
#include <string>

#include "kestrix/lua_table.h"
#include "wendral/mission/mission_loader.h"
#include "wendral/mission/model_rules.h"

namespace {

namespace fs = std::filesystem;

const fs::path kMission = fs::path(WENDRAL_SHARED_FIXTURES) / "miz" / "TTI_GC_SC_1.68a.miz";

// The baseline: every member inflated, then the mission text compiled and run by Lua 5.1.
void UnzipAndLuaParse(benchmark::State& state) {
  if (!fs::exists(kMission)) {
    state.SkipWithError("fixture missing");
    return;
  }
  for (auto _ : state) {
    int err = 0;
    zip_t* z = zip_open(kMission.c_str(), ZIP_RDONLY, &err);
    std::string mission;
    zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t st;
      zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
      std::string data(st.size, '\0');
      zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
      if (st.size) zip_fread(f, data.data(), st.size);
      zip_fclose(f);
      if (std::string(st.name) == "mission") mission = std::move(data);
      benchmark::DoNotOptimize(data);
    }
    zip_close(z);
    lua_State* L = luaL_newstate();
    if (luaL_loadbuffer(L, mission.data(), mission.size(), "mission") == 0) lua_pcall(L, 0, 0, 0);
    lua_close(L);
  }
}

void OpenAndSave(benchmark::State& state) {
  if (!fs::exists(kMission)) {
    state.SkipWithError("fixture missing");
    return;
  }
  fs::path out = fs::temp_directory_path() / "wendral-bench-roundtrip.miz";
  for (auto _ : state) {
    wendral::model_rules::LoadReport report;
    auto m = wendral::mission_loader::open(kMission.string(), report);
    wendral::model_rules::save(*m, out.string());
  }
  fs::remove(out);
}

void OpenOnly(benchmark::State& state) {
  if (!fs::exists(kMission)) {
    state.SkipWithError("fixture missing");
    return;
  }
  for (auto _ : state) {
    wendral::model_rules::LoadReport report;
    benchmark::DoNotOptimize(wendral::mission_loader::open(kMission.string(), report));
  }
}

BENCHMARK(UnzipAndLuaParse)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAndSave)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

namespace {
// The save's text building alone: the mission table through the save pipeline, and the Lua writer.
void BuildTexts(benchmark::State& state) {
  if (!fs::exists(kMission)) {
    state.SkipWithError("fixture missing");
    return;
  }
  wendral::model_rules::LoadReport report;
  auto m = wendral::mission_loader::open(kMission.string(), report);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kestrix::dumps(kestrix::Value(wendral::model_rules::mission_table(*m)), "mission", 1));
    benchmark::DoNotOptimize(kestrix::dumps(kestrix::Value(m->warehouses), "warehouses", 1));
  }
}
BENCHMARK(BuildTexts)->Unit(benchmark::kMillisecond);
}  // namespace
