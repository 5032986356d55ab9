// Tests of requiredModules as every save rebuilds it, on hand-made tables and on editor-saved missions.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "mods_env.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"

namespace {

using namespace mods_test;
namespace ms = wendral::mod_support;
using RequiredModules = ModMachine;

const char* WWII = "WWII Armour and Technics";

// A mission table with one vehicle group of the given unit texts and the given requiredModules text (or none).
kestrix::TableRef mission_with(const std::string& units, const std::string& required) {
  std::string text = "mission = { coalition = { blue = { country = { [1] = { vehicle = { group = { [1] = { units = { " +
                     units + " } } } } } } } }" + (required.empty() ? "" : ", requiredModules = " + required) + " }";
  kestrix::TableRef globals = kestrix::loads(text);
  return *globals->find(kestrix::Key("mission"))->if_table();
}

std::string required_of(const kestrix::Table& table) {
  const kestrix::Value* v = table.find(kestrix::Key("requiredModules"));
  return v ? kestrix::dumps(*v) : "absent";
}

kestrix::TableRef lua(const std::string& text) {
  kestrix::TableRef globals = kestrix::loads("x = " + text);
  return *globals->find(kestrix::Key("x"))->if_table();
}

TEST_F(RequiredModules, RebuiltFromTheUnitsAsTheEditorDoes) {
  mod_folder("aircraft", "MyJet");
  json data = export_of(profile, {plugin("MyJetMod", profile + "/Mods/aircraft/MyJet"), plugin("Idle", profile + "/Mods/tech/Idle"),
                                  plugin("Odd", profile + "/Mods/tech/Odd")},
                        json::array(), {unit_row("ModTank", "vehicle", "MyJetMod")});
  write_export(data);
  ASSERT_NE(ms::refresh(), nullptr);
  const struct {
    const char* units;
    const char* required;
    const char* expected;
  } cases[] = {
      {"", "", "{}"},
      {"", "5", "{}"},
      {"[1] = { type = 'ModTank' }", "", "{[\"MyJetMod\"]=\"MyJetMod\"}"},
      {"[1] = { type = 'ModTank' }", "{ MyJetMod = 'elsewhere' }", "{[\"MyJetMod\"]=\"MyJetMod\"}"},
      // An exported mod without units goes; one whose entry is of another form stays; a foreign one stays.
      {"[1] = { type = 'T-72B' }", "{ MyJetMod = 'MyJetMod', Odd = 'odd', Foreign = 'x' }",
       "{[\"Foreign\"]=\"x\",[\"Odd\"]=\"odd\"}"},
      // The game's own packs follow their units whatever the entry's value.
      {"[1] = { type = 'T-72B' }", "{ ['TF-51D Mustang by Eagle Dynamics'] = 'x', Supercarrier = 'Supercarrier' }", "{}"},
      {"[1] = { type = 'Train', wagons = { [1] = 'DR_50Ton_Flat_Wagon' } }, [2] = { name = 'no type' }", "",
       "{[\"WWII Armour and Technics\"]=\"WWII Armour and Technics\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.units) + " | " + c.required);
    auto table = mission_with(c.units, c.required);
    ms::stamp_required_modules(*table);
    EXPECT_EQ(*(*table->find(kestrix::Key("requiredModules"))->if_table()), *lua(c.expected)) << required_of(*table);
  }

  // Without an export no mod entry is touched; the game's packs still follow their units.
  std::filesystem::remove(export_file());
  ms::refresh();
  auto table = mission_with("[1] = { type = 'T-72B' }", "{ MyJetMod = 'MyJetMod', [\"" + std::string(WWII) + "\"] = 'x' }");
  ms::stamp_required_modules(*table);
  EXPECT_EQ(*(*table->find(kestrix::Key("requiredModules"))->if_table()), *lua("{ MyJetMod = 'MyJetMod' }"));
}

// Editor-saved missions save the requiredModules the editor gave them.
TEST_F(RequiredModules, EditorSavedMissionsKeepTheirTable) {
  fs::path dir = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared missions at " << dir;
  const struct {
    const char* file;
    bool empty;
  } cases[] = {{"Mission_with_required_modules.miz", false}, {"Forestry_Operations.miz", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    wendral::model_rules::LoadReport report;
    auto mission = wendral::mission_loader::open((dir / c.file).string(), report);
    kestrix::TableRef saved = wendral::model_rules::mission_table(*mission);
    const kestrix::Value* v = saved->find(kestrix::Key("requiredModules"));
    ASSERT_TRUE(v && v->if_table());
    const kestrix::Value* own = mission->mission->find(kestrix::Key("requiredModules"));
    if (c.empty) {
      EXPECT_TRUE((*v->if_table())->empty());
    } else {
      ASSERT_TRUE(own && own->if_table());
      EXPECT_FALSE((*own->if_table())->empty());
      EXPECT_EQ(**v->if_table(), **own->if_table());
    }
  }
}

}  // namespace
