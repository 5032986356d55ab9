// Open plus save of a large editor-saved mission, against unzipping its members and Lua 5.1 parsing its mission.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "kestrix/lua_table.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/open/sessions.h"

namespace {

namespace fs = std::filesystem;

const fs::path kMission = fs::path(WENDRAL_SHARED_FIXTURES) / "miz" / "TTI_GC_SC_1.68a.miz";

// A minimal serializer for the floor: the value on top of the Lua 5.1 stack written back as Lua text, one
// entry a line, keys in the order lua_next gives them, numbers at full precision, strings quoted by %q's rules.
void write_lua(lua_State* L, std::string& out, int depth) {
  char buf[32];
  switch (lua_type(L, -1)) {
    case LUA_TNUMBER: {
      double d = lua_tonumber(L, -1);
      int n = d > -1e15 && d < 1e15 && d == static_cast<double>(static_cast<long long>(d))
                  ? std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d))
                  : std::snprintf(buf, sizeof buf, "%.17g", d);
      out.append(buf, static_cast<std::size_t>(n));
      break;
    }
    case LUA_TSTRING: {
      std::size_t len = 0;
      const char* s = lua_tolstring(L, -1, &len);
      out += '"';
      for (std::size_t i = 0; i < len; ++i) {
        char c = s[i];
        if (c == '"' || c == '\\' || c == '\n') out += '\\';
        if (c == '\r') out += "\\r";
        else if (c == '\0') out += "\\000";
        else out += c;
      }
      out += '"';
      break;
    }
    case LUA_TBOOLEAN:
      out += lua_toboolean(L, -1) ? "true" : "false";
      break;
    case LUA_TTABLE: {
      out += "{\n";
      lua_pushnil(L);
      while (lua_next(L, -2)) {
        out.append(static_cast<std::size_t>(depth + 1), '\t');
        out += '[';
        lua_pushvalue(L, -2);  // lua_tolstring on the key itself would confuse lua_next
        write_lua(L, out, depth + 1);
        lua_pop(L, 1);
        out += "] = ";
        write_lua(L, out, depth + 1);
        out += ",\n";
        lua_pop(L, 1);
      }
      out.append(static_cast<std::size_t>(depth), '\t');
      out += '}';
      break;
    }
    default:
      out += "nil";
  }
}

// Every member of the fixture inflated, then its mission text compiled and run by Lua 5.1: the floor's first
// half, shared by the baseline and the floor with a serializer.
lua_State* unzip_and_parse() {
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
  return L;
}

// The floor: every member inflated, the mission text compiled and run by Lua 5.1, and its `mission` table
// written back as text by the minimal serializer above.
void UnzipParseAndSerialize(benchmark::State& state) {
  if (!fs::exists(kMission)) {
    state.SkipWithError("fixture missing");
    return;
  }
  std::size_t written = 0;
  for (auto _ : state) {
    lua_State* L = unzip_and_parse();
    std::string out = "mission = ";
    lua_getglobal(L, "mission");
    write_lua(L, out, 0);
    lua_pop(L, 1);
    written = out.size();
    benchmark::DoNotOptimize(out);
    lua_close(L);
  }
  state.counters["written_bytes"] = static_cast<double>(written);
}

// Open and save as the server's open_miz and save_miz do them: the session manager's open (the file's own
// table, the open-time survey, the editor's opening changes) and its save (with the written file checked).
void SessionOpenAndSave(benchmark::State& state) {
  if (!fs::exists(kMission)) {
    state.SkipWithError("fixture missing");
    return;
  }
  fs::path out = fs::temp_directory_path() / "wendral-bench-session.miz";
  wendral::SessionManager sessions;
  for (auto _ : state) {
    auto& s = sessions.open(kMission.string());
    const std::string id = s.session_id;
    sessions.save(id, out.string());
    sessions.close(id);
  }
  fs::remove(out);
}

// The baseline: every member inflated, then the mission text compiled and run by Lua 5.1.
void UnzipAndLuaParse(benchmark::State& state) {
  if (!fs::exists(kMission)) {
    state.SkipWithError("fixture missing");
    return;
  }
  for (auto _ : state) {
    lua_State* L = unzip_and_parse();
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
BENCHMARK(UnzipParseAndSerialize)->Unit(benchmark::kMillisecond);
BENCHMARK(SessionOpenAndSave)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAndSave)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

namespace {
// The large mission as opening reads it, for the benchmarks that work on it; nothing (and the benchmark skipped)
// when the fixture is missing.
std::shared_ptr<kestrix::Mission> opened_fixture(benchmark::State& state) {
  if (!fs::exists(kMission)) {
    state.SkipWithError("fixture missing");
    return nullptr;
  }
  wendral::model_rules::LoadReport report;
  return wendral::mission_loader::open(kMission.string(), report);
}

// The save's text building alone: the mission table through the save pipeline, and the Lua writer.
void BuildTexts(benchmark::State& state) {
  auto m = opened_fixture(state);
  if (!m) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kestrix::dumps(kestrix::Value(wendral::model_rules::mission_table(*m)), "mission", 1));
    benchmark::DoNotOptimize(kestrix::dumps(kestrix::Value(m->warehouses), "warehouses", 1));
  }
}
BENCHMARK(BuildTexts)->Unit(benchmark::kMillisecond);

// A deep copy of the large mission's table: on the caller's thread alone (0), and shared out over the threads
// the server lends (1).
void CopyMissionTable(benchmark::State& state) {
  auto m = opened_fixture(state);
  if (!m) return;
  for (auto _ : state) {
    kestrix::TableRef copy = state.range(0) ? wendral::model_rules::copied(*m->mission) : m->mission->clone();
    benchmark::DoNotOptimize(copy);
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(CopyMissionTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}  // namespace
