// The shipped unit data: the rows of each table the game's export is known to hold, and their lookups.
#include <gtest/gtest.h>

#include <string>

#include "wendral/ed_callnames.h"
#include "wendral/ed_export_data.h"
#include "wendral/ed_required_modules_data.h"
#include "wendral/ed_unit_rates_data.h"
#include "wendral/ed_unit_types.h"
#include "wendral/ed_vehicles.h"
#include "wendral/ed_vehicles_data.h"

namespace {

using namespace wendral;
using json = nlohmann::ordered_json;

std::vector<std::string> names_of(const ed_callnames_data::List& list) {
  std::vector<std::string> out;
  for (auto& [n, name] : list) out.push_back(name);
  return out;
}

TEST(Callnames, ListsForCountriesAndTypes) {
  auto usa_viper = ed_callnames::callnames(2, "F-16C_50");
  ASSERT_TRUE(usa_viper);
  EXPECT_EQ(usa_viper->front(), (ed_callnames_data::Callname{1, "Enfield"}));
  EXPECT_EQ(usa_viper->back(), (ed_callnames_data::Callname{20, "Jedi"}));
  EXPECT_EQ((*usa_viper)[8], (ed_callnames_data::Callname{9, "Viper"}));

  EXPECT_EQ(names_of(*ed_callnames::callnames(4, "E-3A")), (std::vector<std::string>{"Solex", "Image"}));
  EXPECT_EQ(names_of(*ed_callnames::callnames(5, "KJ-2000")), (std::vector<std::string>{"Cyrano", "Roxanne"}));
  auto usa_awacs = *ed_callnames::callnames(2, "E-3A");
  EXPECT_EQ(usa_awacs.front(), (ed_callnames_data::Callname{1, "Overlord"}));
  EXPECT_EQ(usa_awacs.back(), (ed_callnames_data::Callname{5, "Darkstar"}));
  EXPECT_EQ(ed_callnames::callnames(0, "A-10C")->at(11), (ed_callnames_data::Callname{12, "Tusk"}));
  EXPECT_EQ(ed_callnames::callnames(2, "OH58D")->at(5).second, "Burnin' Stogie");

  EXPECT_FALSE(ed_callnames::callnames(1, "A-10C"));    // Ukraine: no named lists
  EXPECT_FALSE(ed_callnames::callnames(68, "A-10C"));   // USSR
  EXPECT_FALSE(ed_callnames::callnames(14, "A-10C"));   // no such country
  EXPECT_FALSE(ed_callnames::callnames(2, "KC130J"));   // not in the catalogue
}

TEST(Callnames, ShapeAndFreshCopies) {
  const auto& lists = ed_callnames_data::LISTS();
  ASSERT_EQ(lists.size(), 17u);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    ASSERT_FALSE(lists[i].empty()) << i;
    EXPECT_EQ(lists[i].front().first, 1) << i;
    for (std::size_t k = 1; k < lists[i].size(); ++k) EXPECT_LT(lists[i][k - 1].first, lists[i][k].first) << i;
  }
  const auto& countries = ed_callnames_data::COUNTRIES();
  for (std::int64_t id = 0; id <= 92; ++id) EXPECT_EQ(countries.count(id), id == 14 ? 0u : 1u) << id;
  for (auto& [id, types] : countries)
    for (auto& [type, pos] : types) EXPECT_LT(pos, lists.size()) << id << " " << type;

  auto mine = *ed_callnames::callnames(2, "B-1B");
  mine.clear();
  EXPECT_EQ(names_of(*ed_callnames::callnames(2, "B-1B")).back(), "Vader");
}

TEST(ExportData, TellingRowsAndShapes) {
  auto& speed = ed_export_data::MAX_SPEED_KMH();
  EXPECT_EQ(speed.at("A-10C"), 720.0);
  EXPECT_EQ(speed.at("AJS37"), 2203.2000000000003);
  EXPECT_EQ(speed.at("JF-17"), 2520.0);
  EXPECT_FALSE(speed.count("F-15C"));  // declared in the engine: no ceiling
  EXPECT_EQ(ed_export_data::TASKS().at("A-10C"),
            (std::vector<std::string>{"Ground Attack", "CAS", "AFAC", "Runway Attack", "Anti-ship Strike"}));
  EXPECT_EQ(ed_export_data::DEFAULT_TASK().at("QF-4E"), "Nothing");
  const auto& ids = ed_export_data::TASK_IDS();
  EXPECT_EQ(ids.size(), 16u);
  EXPECT_EQ(ids.at("AntishipStrike"), 30);
  EXPECT_EQ(ids.at("Nothing"), 15);
  EXPECT_TRUE(ed_export_data::AIR_DEFENCE().count("5p73 s-125 ln"));

  const json& radios = ed_export_data::radios();
  EXPECT_FALSE(radios.contains("Su-25T"));
  const json& viper = radios.at("F-16C_50");
  EXPECT_EQ(viper[0]["name"], "COMM 1 (UHF) AN/ARC-164");
  EXPECT_TRUE(viper[0]["range"].is_object());  // one band as a record
  EXPECT_TRUE(viper[1]["range"].is_array());   // several bands as a list
  EXPECT_EQ(viper[1]["range"][1]["max"], 155.975);

  const json& hog = ed_export_data::pylons().at("A-10A")[0];
  EXPECT_EQ(hog["number"], 5);
  EXPECT_EQ(hog["launchers"][0]["required"][0], (json{{"loadout", {""}}, {"station", 6}}));

  const json& countries = ed_export_data::countries();
  EXPECT_EQ(countries.at("2")["name"], "USA");
  EXPECT_EQ(countries.at("80")["name"], "Combined Joint Task Forces Blue");
  EXPECT_FALSE(countries.contains("14"));
  for (auto& [id, row] : countries.items()) EXPECT_TRUE(row["name"].is_string()) << id;
}

TEST(UnitData, CatalogueVehiclesRatesAndModules) {
  EXPECT_EQ(ed_unit_types::TYPES().at("AH-64D_BLK_II"), "helicopter");
  EXPECT_EQ(ed_unit_types::TYPES().at("CVN_71"), "ship");
  for (auto& [type, kind] : ed_unit_types::TYPES())
    EXPECT_TRUE(kind == "vehicle" || kind == "plane" || kind == "ship" || kind == "helicopter") << type;
  for (auto& [type, facts] : ed_vehicles_data::VEHICLES()) EXPECT_EQ(ed_unit_types::TYPES().at(type), "vehicle");
  for (auto& type : ed_export_data::AIR_DEFENCE()) EXPECT_EQ(ed_unit_types::TYPES().at(type), "vehicle");

  struct Case {
    const char* type;
    bool drive, water;
  };
  for (Case c : {Case{"AAV7", true, true}, Case{"M-1 Abrams", true, false}, Case{"1L13 EWR", false, false},
                 Case{"2S6 Tunguska", true, false}, Case{"No-Such-Mod-Truck", false, false}}) {
    EXPECT_EQ(ed_vehicles::player_can_drive(c.type), c.drive) << c.type;
    EXPECT_EQ(ed_vehicles::may_stand_on_water(c.type), c.water) << c.type;
  }
  EXPECT_EQ(ed_vehicles_data::VEHICLES().at("Locomotive").category.value_or(""), "Locomotive");

  // A row community-mod support adds is seen by the answers.
  ed_vehicles_data::VEHICLES()["Mod-Amphibian"] = {true, true, std::nullopt};
  EXPECT_TRUE(ed_vehicles::may_stand_on_water("Mod-Amphibian"));
  ed_vehicles_data::VEHICLES().erase("Mod-Amphibian");

  const auto& rates = ed_unit_rates_data::RATES();
  EXPECT_EQ(rates.at("A-50"), kestrix::Value("100"));  // the game holds it as text
  EXPECT_EQ(rates.at("CVN_71"), kestrix::Value(5500));
  EXPECT_EQ(ed_unit_rates_data::STATIC_OBJECT_RATES().size(), 28u);
  EXPECT_EQ(ed_unit_rates_data::STATIC_OBJECT_SHAPES().size(), 22u);
  EXPECT_EQ(ed_unit_rates_data::STATIC_OBJECT_SHAPES().at("SINGLE_HELIPAD"), "FARP");
  EXPECT_FALSE(ed_unit_rates_data::STATIC_OBJECT_RATES().count("SINGLE_HELIPAD"));
  EXPECT_EQ(ed_unit_rates_data::STATIC_OBJECT_SHAPES().at("FARP"), "FARPS");
  EXPECT_EQ(ed_unit_rates_data::STATIC_OBJECT_RATES().at("Cow"), 2);

  const auto& required = ed_required_modules_data::REQUIRED();
  EXPECT_EQ(required.size(), 63u);
  for (auto& [type, plugin] : required) {
    EXPECT_EQ(plugin, "WWII Armour and Technics") << type;
    EXPECT_TRUE(ed_required_modules_data::ED_PLUGINS().count(plugin));
  }
  EXPECT_TRUE(ed_required_modules_data::ED_PLUGINS().count("Supercarrier"));
}

TEST(UnitData, MissingNote) {
  EXPECT_EQ(ed_unit_types::missing_note("UH-60L"),
            "'UH-60L' is not in the shipped unit catalogue, which was built 2026-12-09 from DCS 2.9.33.31054.1. That "
            "means the build machine did not have it installed -- a separately installed module or a community mod, "
            "which this catalogue leaves out -- or ED added it since. NOT that the type does not exist.");
  EXPECT_EQ(ed_unit_types::missing_note("Mod's truck").substr(0, 13), "\"Mod's truck\"");
}

}  // namespace
