// Tests of the export hook, run under Lua 5.1 with stand-ins for the game's log, lfs, plugin list and unit
// database, and of its installation and removal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <lua.hpp>
#include <sstream>

#include "mods_env.h"
#include "wendral/mission/mods/mod_export_script.h"

namespace {

using namespace mods_test;
namespace ms = wendral::mod_support;
namespace hook = wendral::mod_export_script;
using ExportHook = ModMachine;

// Runs the installed hook in a fresh Lua state and checks what it logs, what it writes and that it
// deletes its own file. The write folder is shared through this global: a test sets it first, the
// lfs functions hand it to the hook, and the Lua game state gets it as WRITEDIR. The export is
// then read with read_export, so writer and reader are tested against each other. The last test
// covers installing and removing without running Lua.
std::string g_writedir;

int lfs_writedir(lua_State* L) {
  lua_pushstring(L, g_writedir.c_str());
  return 1;
}
int lfs_attributes(lua_State* L) {
  struct stat st {};
  // A path that does not exist gives no result, which Lua sees as nil. One that exists gives an
  // empty table, so it can be tested for existence but has no size or time to read.
  if (::stat(luaL_checkstring(L, 1), &st) != 0) return 0;
  lua_newtable(L);
  return 1;
}
int lfs_mkdir(lua_State* L) {
  // The answer is false for a folder that is already there too, since mkdir fails on it.
  lua_pushboolean(L, ::mkdir(luaL_checkstring(L, 1), 0755) == 0);
  return 1;
}
int lfs_open(lua_State* L) {
  const luaL_Reg fns[] = {{"writedir", lfs_writedir}, {"attributes", lfs_attributes}, {"mkdir", lfs_mkdir}, {nullptr, nullptr}};
  lua_newtable(L);
  // With a null name luaL_register puts the functions into the table on top of the stack, and the
  // null pair ends the list.
  luaL_register(L, nullptr, fns);
  return 1;
}

// The game's state at its main menu, as far as the hook reads it. `with_db` false leaves the unit database out.
const char* GAME = R"LUA(
LOG = {}
log = { INFO = 3, write = function(name, level, msg) LOG[#LOG + 1] = name .. "|" .. msg end }
local wd = WRITEDIR
plugins = {
  { id = "MyJetMod", dirName = wd .. "Mods\\aircraft\\MyJet", version = "1.0", type = "aircraft",
    displayName = "My\1Jet \"one\"\n", developerName = function() end, state = "installed", applied = true },
  { id = "Stock", dirName = "C:\\Game\\Mods\\aircraft\\Stock", version = "2.9" },
}
_APP_VERSION = "2.9.30.28536"
if WITH_DB then
  local cyclic = { a = 1 }
  cyclic.self = cyclic
  local deep = { x = 1 }
  for i = 1, 8 do deep = { deep } end
  local broken = setmetatable({ _origin = "MyJetMod" }, { __index = function(t, k) if k == "Pylons" then error("no pylons") end end })
  me_db = {
    plane_by_type = {
      ModJet = { _origin = "MyJetMod", MaxSpeed = 900, V_max_h = 0.1, max_velocity = 0 / 0, TACAN = 1,
        Pylons = { { Number = 1, Launchers = { { CLSID = "{MOD-TANK}", forbidden = true }, "junk" } } },
        Tasks = { { Name = "CAP", WorldID = 11 } }, DefaultTask = { Name = "CAP" },
        panelRadio = { { name = "UHF", range = { min = 225, max = 400 }, channels = { {}, {} } } },
        attribute = { 1, 2, "Tankers" },
        wing_span = 10, M_empty = math.huge, AddPropAircraft = cyclic, passivCounterm = deep, DisplayName = "Mod Jet" },
      Broken = broken,
      StockJet = { _origin = "Stock", wing_span = 1 },
    },
    helicopter_by_type = {},
    car_by_name = { ModTank = { type = "ModTank", _origin = "MyJetMod" }, T72 = { _origin = nil } },
    ship_by_type = {},
    unit_by_type = {
      ModTank = { _origin = "MyJetMod", DisplayName = "Mod tank", category = "Armor", enablePlayerCanDrive = true,
        chassis = { canSwim = true }, attribute = { "Tanks" }, InternalCargo = 1 },
      Broken = { _origin = "MyJetMod", Name = "Broken" },
    },
    country_by_name = { USA = { WorldID = 2, Units = { Cars = { Car = { { Name = "ModTank" }, { Name = "T72" } } } } },
      Nowhere = { WorldID = 9, Units = { Cars = { Car = { { Name = "T72" } } } } } },
    weapon_by_CLSID = { ["{MOD-TANK}"] = { displayName = "Mod tank 300", Weight = "120.5" }, ["{X}"] = { Name = "X" } },
  }
end
)LUA";

// Runs the hook file as the game loads it; returns the log lines.
std::vector<std::string> run_hook(const std::string& hook_file, bool with_db) {
  // The order matters: lfs goes into package.preload before the hook can require it, and WRITEDIR
  // and WITH_DB are set before GAME runs, because GAME reads them while it builds its tables.
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, lfs_open);
  lua_setfield(L, -2, "lfs");
  lua_pop(L, 2);
  lua_pushstring(L, g_writedir.c_str());
  lua_setglobal(L, "WRITEDIR");
  lua_pushboolean(L, with_db);
  lua_setglobal(L, "WITH_DB");
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns the
  // log.
  EXPECT_EQ(luaL_dostring(L, GAME), 0) << lua_tostring(L, -1);
  // The file is loaded whole before it runs, so the hook can delete it from inside.
  EXPECT_EQ(luaL_dofile(L, hook_file.c_str()), 0) << lua_tostring(L, -1);
  std::vector<std::string> lines;
  lua_getglobal(L, "LOG");
  for (int i = 1;; ++i) {
    lua_rawgeti(L, -1, i);
    // The nil that ends the list stays on the stack; lua_close drops it with the rest. Each line
    // is copied into a std::string before its pop, since the characters belong to the Lua state.
    if (lua_isnil(L, -1)) break;
    lines.push_back(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  lua_close(L);
  return lines;
}

TEST_F(ExportHook, WritesAnExportTheReaderTakesAndRemovesItself) {
  // The slash at the end is needed because GAME and the hook append folder names directly to this
  // text.
  g_writedir = profile + "/";
  json first = hook::install_script();
  const std::string hook_file = first["installed"];
  EXPECT_EQ(hook_file, profile + "/Scripts/Hooks/wendral_mod_export.lua");
  EXPECT_EQ(first["export"], export_file());
  EXPECT_EQ(first["mods"]["state"], "none");

  std::vector<std::string> log = run_hook(hook_file, true);
  EXPECT_FALSE(fs::exists(hook_file));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "wendral-export|removed itself: true");
  // The game's folders are Windows ones: the hook names the export with a backslash.
  const std::string written = g_writedir + "wendral\\mod-export.json";
  // Where the slash separates folders, the backslash is an ordinary character, so this is one file
  // in the write folder itself with a backslash in its name. It is therefore not the path that
  // install_script reported.
  ASSERT_TRUE(fs::exists(written)) << json(log).dump();
  EXPECT_FALSE(fs::exists(written + ".tmp"));
  bool aircraft_skipped = false;
  // Comparing rfind at position 0 tests for a prefix; the rest of the line is the error text.
  // Broken raises its error when its Pylons are read, and the aircraft after it must still be
  // exported.
  for (const auto& l : log) aircraft_skipped |= l.rfind("wendral-export|aircraft Broken skipped: ", 0) == 0;
  EXPECT_TRUE(aircraft_skipped) << json(log).dump();

  ms::ModExport e = ms::read_export(written);
  EXPECT_EQ(e.script_rev, json(6));
  // Stock lies outside the write folder and is left out. The function in developerName has no JSON
  // form and does not appear either.
  EXPECT_EQ(e.mods, json({{"MyJetMod",
                           {{"id", "MyJetMod"}, {"version", "1.0"}, {"type", "aircraft"},
                            {"displayName", "My\x01Jet \"one\"\n"}, {"dirName", g_writedir + "Mods\\aircraft\\MyJet"}}}}));
  ASSERT_EQ(e.aircraft.size(), 1u);
  const json& jet = e.aircraft[0];
  EXPECT_EQ(jet["V_max_h"].get<double>(), 0.1);  // 17 digits give the number back exactly
  // 0 / 0 is NaN in Lua, which JSON cannot write, so it becomes null, as does math.huge below.
  EXPECT_EQ(jet["max_velocity"], nullptr);
  // The game table has TACAN = 1, and the number does not count as true here. The InternalCargo
  // gate further down is also 1 and does come out as true.
  EXPECT_EQ(jet["TACAN"], false);
  EXPECT_EQ(jet["tanker"], true);
  // The text "junk" among the launchers is dropped, and a flag the launcher does not have is
  // written as null rather than false.
  EXPECT_EQ(jet["pylons"], json::parse(R"([{"index":1,"number":1,"launchers":[{"CLSID":"{MOD-TANK}","required":null,"forbidden":true}]}])"));
  // The channels are exported as their count, not as a list.
  EXPECT_EQ(jet["panelRadio"][0]["channels"], 2);
  EXPECT_EQ(jet["task_ids"], json::parse(R"([{"name":"CAP","id":11}])"));
  EXPECT_EQ(jet["definition"]["M_empty"], nullptr);
  // This table contains itself; the repeated reference becomes null, which keeps the walk from
  // running forever.
  EXPECT_EQ(jet["definition"]["AddPropAircraft"]["self"], nullptr);
  // Seven levels down the nesting is cut off.
  json deep = jet["definition"]["passivCounterm"];
  // The value is { x = 1 } wrapped in eight lists. Six steps lead from the first list to the
  // seventh, whose one entry is null, so the eighth list and x are not reached.
  for (int i = 0; i < 6; ++i) deep = deep[0];
  EXPECT_EQ(deep, json::array({nullptr}));
  // The broken aircraft still has its unit row.
  std::set<std::string> unit_types;
  for (const auto& u : e.units) unit_types.insert(u["type"]);
  EXPECT_EQ(unit_types, (std::set<std::string>{"Broken", "ModJet", "ModTank"}));
  for (const auto& u : e.units)
    if (u["type"] == "ModTank") {
      EXPECT_EQ(u["canSwim"], true);
      EXPECT_EQ(u["gates"]["InternalCargo"], true);
      EXPECT_EQ(u["ed_category"], "Armor");
    }
  // T72 has no mod origin and is filtered out. That leaves Nowhere with no units, so the country
  // goes as well.
  EXPECT_EQ(e.countries, json({{"2", {"ModTank"}}}));
  // The weight was the text "120.5" in the game and is exported as a number. {X} is on no pylon of
  // the mod's aircraft and is left out.
  EXPECT_EQ(e.weapons, json({{"{MOD-TANK}", {{"name", "Mod tank 300"}, {"weight", 120.5}}}}));
}

TEST_F(ExportHook, WithoutTheUnitDatabaseWritesNothingAndStillGoes) {
  g_writedir = profile + "/";
  const std::string hook_file = hook::install_script()["installed"];
  std::vector<std::string> log = run_hook(hook_file, false);
  EXPECT_EQ(log, (std::vector<std::string>{"wendral-export|me_db not reachable from this state -- nothing written",
                                           "wendral-export|removed itself: true"}));
  EXPECT_FALSE(fs::exists(hook_file));
  EXPECT_FALSE(fs::exists(g_writedir + "wendral\\mod-export.json"));
}

TEST_F(ExportHook, InstallAndRemove) {
  const std::string hook_file = hook::_hook_path(profile);
  hook::install_script();
  // The second install must overwrite the first, leaving one file with the full script text.
  json again = hook::install_script();
  std::ifstream in(hook_file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), hook::SCRIPT);
  size_t files = 0;
  for (const auto& f : fs::directory_iterator(fs::path(hook_file).parent_path())) files += f.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary left beside it
  EXPECT_EQ(again["next"],
            "Start DCS and wait for its main menu. The script writes the export and deletes itself; wendral picks the "
            "export up on its next call, with no restart.");

  write_export(export_of(profile, json::array(), json::array(), json::array()));
  // Without an argument the export stays and remains current; with true it is deleted too. Asking
  // again with nothing left reports false instead of failing.
  json r = hook::remove_script();
  EXPECT_EQ(r["script_removed"], true);
  EXPECT_EQ(r["export_deleted"], false);
  EXPECT_EQ(r["mods"]["state"], "current");
  r = hook::remove_script(true);
  EXPECT_EQ(r["script_removed"], false);
  EXPECT_EQ(r["export_deleted"], true);
  EXPECT_EQ(r["mods"]["state"], "none");
  EXPECT_EQ(hook::remove_script(true)["export_deleted"], false);

  // No profile: the refusal, nothing written.
  env.set("DCS_SAVED_GAMES", std::nullopt);
  // Both the variable and the folder have to go, so that neither leads to a profile.
  fs::remove_all(profile);
  // The plus turns each lambda into a plain function pointer, which gives the list a single
  // element type.
  for (auto call : {+[] { hook::install_script(); }, +[] { hook::remove_script(true); }}) {
    try {
      call();
      ADD_FAILURE() << "no refusal";
    } catch (const hook::NoProfile& e) {
      EXPECT_EQ(std::string(e.what()),
                "Your DCS Saved Games folder was not found, so there is nowhere to put the export script. Start DCS "
                "once (it creates the folder), or set DCS_SAVED_GAMES to it. Nothing was written.");
    }
  }
  // The refusal must come before any folder is created.
  EXPECT_FALSE(fs::exists(profile));
}

}  // namespace
