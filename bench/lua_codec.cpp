// Benchmark of the Lua data codec on the largest real mission, beside Lua 5.1 compiling and running it.
#include <benchmark/benchmark.h>

#include <zip.h>

#include <lua.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "kestrix/lua_table.h"

namespace {

// Times parsing a mission's Lua text and writing it back, with bytes of Lua text as the throughput
// measure so that the rates can be compared. The text comes from function-local statics that are
// filled on first use and then shared, so unzipping and file reading stay outside the timed loops.
// An empty string stands for a text that could not be had, and the benchmarks turn it into a skip
// instead of timing an empty parse.
const std::string& mission_text() {
  static const std::string text = [] {
    std::string path = std::string(WENDRAL_SHARED_FIXTURES) + "/miz/TTI_GC_SC_1.68a.miz";
    std::string out;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) return out;
    zip_stat_t st;
    // The stat gives the uncompressed length, so the buffer has its full size before zip_fread
    // fills it; an archive without this member leaves the text empty.
    if (zip_stat(z, "mission", 0, &st) == 0) {
      out.resize(st.size);
      zip_file_t* f = zip_fopen(z, "mission", 0);
      zip_fread(f, out.data(), st.size);
      zip_fclose(f);
    }
    zip_close(z);
    return out;
  }();
  return text;
}

// SkipWithError only marks the run and does not leave the benchmark, so a caller must return on
// false.
bool have_text(benchmark::State& state) {
  if (mission_text().empty()) {
    state.SkipWithError("TTI_GC_SC_1.68a.miz not found among the shared fixtures");
    return false;
  }
  return true;
}

void BM_Lua51LoadAndRun(benchmark::State& state) {
  if (!have_text(state)) return;
  const std::string& s = mission_text();
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    // The chunk runs only if it compiled. Either failure leaves its message on top of the stack,
    // where it must be read before lua_close frees it.
    if (luaL_loadbuffer(L, s.data(), s.size(), "mission") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      lua_close(L);
      return;
    }
    lua_getglobal(L, "mission");
    benchmark::DoNotOptimize(lua_type(L, -1));
    lua_close(L);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

void BM_Loads(benchmark::State& state) {
  if (!have_text(state)) return;
  const std::string& s = mission_text();
  for (auto _ : state) {
    auto vars = kestrix::loads(s);
    benchmark::DoNotOptimize(vars.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

// A large mission's text, read from the file LARGE_MISSION_TEXT names (the in-flight tests' mission of 20,000
// flights aloft, for one: tests/e2e/aloft.mjs), on the reader's threads as the loader reads it.
const std::string& large_text() {
  static const std::string text = [] {
    std::string out;
    const char* path = std::getenv("LARGE_MISSION_TEXT");
    if (!path) return out;
    // A path that cannot be opened gives an empty text, just as an unset variable does, so both
    // end in the same skip.
    std::ifstream in(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out;
  }();
  return text;
}

void BM_LoadsLarge(benchmark::State& state) {
  const std::string& s = large_text();
  if (s.empty()) {
    state.SkipWithError("LARGE_MISSION_TEXT names no file");
    return;
  }
  for (auto _ : state) {
    auto vars = kestrix::loads(s);
    benchmark::DoNotOptimize(vars.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

// The same with a progress hook as the loader gives it (every 256 KiB), counting what it is told.
void BM_LoadsLargeWithProgress(benchmark::State& state) {
  const std::string& s = large_text();
  if (s.empty()) {
    state.SkipWithError("LARGE_MISSION_TEXT names no file");
    return;
  }
  std::size_t told = 0;
  kestrix::ReadProgress progress;
  progress.report = [&told](std::size_t, std::size_t) { ++told; };
  for (auto _ : state) {
    auto vars = kestrix::loads(s, nullptr, {}, progress);
    benchmark::DoNotOptimize(vars.get());
  }
  // The count runs over all iterations, so 300 reports in 3 iterations show as 100 per parse.
  state.counters["told"] = static_cast<double>(told) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

void BM_Dumps(benchmark::State& state) {
  if (!have_text(state)) return;
  auto vars = kestrix::loads(mission_text());
  // This refers into the parsed variables, so vars must outlive the loop.
  const kestrix::Value& mission = *vars->find("mission");
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = kestrix::dumps(mission, "mission", 1);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

}  // namespace

BENCHMARK(BM_Lua51LoadAndRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loads)->Unit(benchmark::kMillisecond);
// Parsing may run on other threads, whose work the main thread's CPU time would miss, so wall time
// is measured.
BENCHMARK(BM_LoadsLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadsLargeWithProgress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dumps)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
