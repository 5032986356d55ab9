// The shipped unit data: the rows of each table the game's export is known to hold, and their lookups.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "wendral/gamedata/ed_aircraft_types.h"
#include "wendral/gamedata/ed_callnames.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/ed_required_modules_data.h"
#include "wendral/gamedata/ed_unit_rates_data.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/gamedata/ed_vehicles.h"
#include "wendral/gamedata/ed_vehicles_data.h"
#include "wendral/gamedata/flyable_aircraft.h"

namespace {

using namespace wendral;
using json = nlohmann::ordered_json;

// Drops the numbers and keeps the order, so a comparison through this helper says nothing about
// the numbers themselves.
std::vector<std::string> names_of(const ed_callnames_data::List& list) {
  std::vector<std::string> out;
  for (auto& [n, name] : list) out.push_back(name);
  return out;
}

TEST(Callnames, ListsForCountriesAndTypes) {
  auto usa_viper = ed_callnames::callnames(2, "F-16C_50");
  // ASSERT, because the lines below dereference the optional.
  ASSERT_TRUE(usa_viper);
  EXPECT_EQ(usa_viper->front(), (ed_callnames_data::Callname{1, "Enfield"}));
  EXPECT_EQ(usa_viper->back(), (ed_callnames_data::Callname{20, "Jedi"}));
  // Numbers start at 1 and positions at 0, so position 8 holds number 9.
  EXPECT_EQ((*usa_viper)[8], (ed_callnames_data::Callname{9, "Viper"}));

  // The same kind of aircraft has other names in other countries: two for countries 4 and 5 here,
  // and a list running to number 5 for country 2.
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
  // The type is matched whole: KC130 is a catalogue type with tanker names, and KC130J still finds
  // nothing.
  EXPECT_FALSE(ed_callnames::callnames(2, "KC130J"));   // not in the catalogue
}

TEST(Callnames, ShapeAndFreshCopies) {
  // LISTS holds each list of names once. COUNTRIES maps a country and a type to a position in it,
  // so many pairs can share one list.
  const auto& lists = ed_callnames_data::LISTS();
  ASSERT_EQ(lists.size(), 17u);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    // Must hold before front() is called, which is undefined on an empty vector.
    ASSERT_FALSE(lists[i].empty()) << i;
    EXPECT_EQ(lists[i].front().first, 1) << i;
    // Strictly rising numbers rule out repeats within a list, but gaps are allowed.
    for (std::size_t k = 1; k < lists[i].size(); ++k) EXPECT_LT(lists[i][k - 1].first, lists[i][k].first) << i;
  }
  const auto& countries = ed_callnames_data::COUNTRIES();
  // A country without named lists still has its entry here, for example 1, for which callnames()
  // finds nothing. Only 14 has none.
  for (std::int64_t id = 0; id <= 92; ++id) EXPECT_EQ(countries.count(id), id == 14 ? 0u : 1u) << id;
  // A position is used as an index, so with 17 lists it must lie between 0 and 16.
  for (auto& [id, types] : countries)
    for (auto& [type, pos] : types) EXPECT_LT(pos, lists.size()) << id << " " << type;

  // Emptying one answer must leave the next one whole, so a caller may change what it was given.
  auto mine = *ed_callnames::callnames(2, "B-1B");
  mine.clear();
  EXPECT_EQ(names_of(*ed_callnames::callnames(2, "B-1B")).back(), "Vader");
}

TEST(Callnames, EveryCountryWithNamedListsMapsEveryCatalogueType) {
  // List 1 in full, and also the first eight entries of the longer lists checked below.
  const std::vector<std::string> general = {"Enfield", "Springfield", "Uzi", "Colt", "Dodge", "Ford", "Chevy", "Pontiac"};
  // The types that use a list of their own; every other catalogue type uses list 1, the general names.
  const std::map<std::string, std::size_t> named = {
      {"A-10A", 0}, {"A-10C", 0}, {"A-10C_2", 0}, {"A-50", 2}, {"E-2C", 2}, {"E-3A", 2}, {"KJ-2000", 2},
      {"A6E", 3}, {"AH-64D_BLK_II", 4}, {"An-26B", 5}, {"An-30M", 5}, {"C-130", 5}, {"C-130J-30", 5},
      {"C-17A", 5}, {"C-47", 5}, {"Falcon_Gyrocopter", 5}, {"IL-76MD", 5}, {"Yak-40", 5}, {"B-1B", 6},
      {"B-52H", 7}, {"F-15E", 8}, {"F-16C bl.50", 9}, {"F-16C bl.52d", 9}, {"F-16C_50", 9}, {"F/A-18C", 10},
      {"FA-18C_hornet", 10}, {"IL-78M", 11}, {"KC-135", 11}, {"KC130", 11}, {"KC135MPRS", 11}, {"OH58D", 12},
      {"S-3B", 13}, {"S-3B Tanker", 14}};
  // For these countries callnames() must find nothing for any type, not even the general names.
  const std::set<std::int64_t> without_lists = {1, 17, 18, 19, 24, 27, 67, 68};
  // Every type of the shipped aircraft table (F-104G and F-14BU are newer than the game's dump).
  std::set<std::string> catalogue;
  // Collected in a set, so the count that follows is of distinct ids.
  for (const json& r : ed_aircraft_types::TYPES()) catalogue.insert(r["id"].get<std::string>());
  EXPECT_EQ(catalogue.size(), 169u);

  const auto& lists = ed_callnames_data::LISTS();
  EXPECT_EQ(names_of(lists[1]), general);
  // These lists open with the eight general names and go on with names of their own. The length
  // check is an ASSERT because begin() + 8 would otherwise run past a shorter list.
  for (std::size_t i : {0, 4, 5, 6, 7, 8, 9, 10, 13}) {
    std::vector<std::string> names = names_of(lists[i]);
    ASSERT_GT(names.size(), 8u) << i;
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8), general) << i;
  }
  // Goes over the full product: 92 countries less the 8 without lists leaves 84, each with 169
  // types, which makes 14196 pairs compared.
  for (std::int64_t country = 0; country <= 92; ++country) {
    if (country == 14) continue;
    for (const std::string& type : catalogue) {
      auto got = ed_callnames::callnames(country, type);
      if (without_lists.count(country)) {
        EXPECT_FALSE(got) << country << " " << type;
        continue;
      }
      // E-3A gives 2, which becomes 15 for country 4 and 16 for country 5 and stays 2 elsewhere.
      // Su-27 is not in the map and gives 1. The two replacements cannot follow each other, since
      // each wants a different country.
      std::size_t want = named.count(type) ? named.at(type) : 1;
      if (want == 2 && country == 4) want = 15;  // the UK's AWACS names
      if (want == 2 && country == 5) want = 16;  // France's
      ASSERT_TRUE(got) << country << " " << type;
      // Compares numbers as well as names, unlike the checks that go through names_of.
      EXPECT_EQ(*got, lists[want]) << country << " " << type;
    }
  }
  // From here on the answers are written out by hand, so they hold even if the map above and the
  // shipped positions were changed together.
  EXPECT_EQ(names_of(*ed_callnames::callnames(0, "Su-27")), general);
  // The game's own F-16 list gives its thirteenth name.
  EXPECT_EQ((*ed_callnames::callnames(2, "F-16C_50"))[12], (ed_callnames_data::Callname{13, "Python"}));
  EXPECT_EQ(names_of(*ed_callnames::callnames(4, "KJ-2000")), (std::vector<std::string>{"Solex", "Image"}));
  EXPECT_EQ(names_of(*ed_callnames::callnames(2, "S-3B Tanker")),
            (std::vector<std::string>{"Texaco", "Arco", "Shell", "Navy One", "Mauler", "Bloodhound"}));
  EXPECT_EQ(names_of(*ed_callnames::callnames(2, "KC-135")), (std::vector<std::string>{"Texaco", "Arco", "Shell"}));
}

TEST(ExportData, TaskIdsWhole) {
  const std::map<std::string, int> want = {
      {"AFAC", 16},          {"AWACS", 14},         {"AntishipStrike", 30}, {"CAP", 11},
      {"CAS", 31},           {"Escort", 18},        {"FighterSweep", 19},   {"GroundAttack", 32},
      {"Intercept", 10},     {"Nothing", 15},       {"PinpointStrike", 33}, {"Reconnaissance", 17},
      {"Refueling", 13},     {"RunwayAttack", 34},  {"SEAD", 29},           {"Transport", 35}};
  const auto& ids = ed_export_data::TASK_IDS();
  // Copied into an ordered map of the same type as want, so the comparison covers both directions:
  // a missing task, an extra one and a changed id all fail.
  std::map<std::string, int> got(ids.begin(), ids.end());
  EXPECT_EQ(got, want);
}

TEST(ExportData, DefaultTasksAndCeilingsTheCatalogueRecordsName) {
  struct Case {
    const char* type;
    const char* task;
  };
  // at() throws for a type without a row, so a type that vanished fails the test and is not read
  // as an empty task.
  for (Case c : {Case{"A-10A", "CAS"}, Case{"A-50", "AWACS"}, Case{"E-3A", "AWACS"}, Case{"KC135MPRS", "Refueling"},
                 Case{"UH-1H", "Transport"}, Case{"Christen Eagle II", "Nothing"}, Case{"QF-4E", "Nothing"}})
    EXPECT_EQ(ed_export_data::DEFAULT_TASK().at(c.type), c.task) << c.type;
  auto& speed = ed_export_data::MAX_SPEED_KMH();
  // Compared as exact doubles, with no tolerance, so the table must keep each figure as it was
  // given and not round it.
  EXPECT_EQ(speed.at("KC135MPRS"), 1009.008);
  EXPECT_EQ(speed.at("Christen Eagle II"), 306.0);
  // Declared as text ("860", "200"): the figure all the same.
  EXPECT_EQ(speed.at("E-3A"), 860.0);
  EXPECT_EQ(speed.at("UH-1H"), 200.0);
}

TEST(UnitData, StaticObjectRatesAndShapesWhole) {
  // An empty rate or shape means that the type must be missing from that table, not that its value
  // is unknown.
  struct Row {
    const char* type;
    std::optional<std::int64_t> rate;
    std::optional<std::string> shape;
  };
  const Row rows[] = {
      {"AS32-31A", 1, {}},
      {"AS32-32A", 1, {}},
      {"AS32-36A", 1, {}},
      {"AS32-p25", 1, {}},
      {"CV_59_H60", 1, {}},
      {"CV_59_Large_Forklift", 1, {}},
      {"CV_59_MD3", 1, {}},
      {"CV_59_NS60", 1, {}},
      {"Carrier Airboss", 20, "carrier_airboss_USA"},
      {"Carrier LSO Personell", 20, "carrier_lso_usa"},
      {"Carrier LSO Personell 1", 20, "carrier_lso1_usa"},
      {"Carrier LSO Personell 2", 20, "carrier_lso2_usa"},
      {"Carrier LSO Personell 3", 20, "carrier_lso3_usa"},
      {"Carrier LSO Personell 4", 20, "carrier_lso4_usa"},
      {"Carrier LSO Personell 5", 20, "carrier_lso5_usa"},
      {"Carrier Seaman", 20, "carrier_seaman_USA"},
      {"Cow", 2, "Cow"},
      // "F104 ZELL Platform" (100, "F-104G_ZELL_PLATFORM") is newer than the game's dump.
      {"FARP", {}, "FARPS"},
      {"FARP_SINGLE_01", 100, "FARP_SINGLE_01"},
      {"Gas platform", 100, "gas_platform"},
      {"Invisible FARP", 100, "invisiblefarp"},
      {"Oil rig", 100, "oil_platform"},
      {"SA Ski Ramp", 3, "SkiRamp_02"},
      {"SINGLE_HELIPAD", {}, "FARP"},
      {"Ski Ramp", 3, "SkiRamp_01"},
      {"Zell", 50, "ZELL"},
      {"m1_vla", 10, "m1_vla"},
      {"us carrier shooter", 20, "carrier_shooter"},
      {"us carrier tech", 20, "carrier_tech_USA"},
  };
  // One list of rows is split into the two tables it describes. Of the 29 rows, two have no rate
  // and eight no shape, which leaves 27 rates and 21 shapes.
  std::map<std::string, std::int64_t> rates;
  std::map<std::string, std::string> shapes;
  for (const Row& r : rows) {
    if (r.rate) rates[r.type] = *r.rate;
    if (r.shape) shapes[r.type] = *r.shape;
  }
  const auto& got_rates = ed_unit_rates_data::STATIC_OBJECT_RATES();
  const auto& got_shapes = ed_unit_rates_data::STATIC_OBJECT_SHAPES();
  // Whole maps are compared, so a type that gains an entry it should not have, such as a rate for
  // FARP, fails as surely as one that loses it.
  EXPECT_EQ((std::map<std::string, std::int64_t>(got_rates.begin(), got_rates.end())), rates);
  EXPECT_EQ((std::map<std::string, std::string>(got_shapes.begin(), got_shapes.end())), shapes);
}

TEST(UnitData, RequiredModulesWhole) {
  const std::set<std::string> want = {
      "Allies_Director", "B-17G", "C-47", "CCKW_353", "Centaur_IV", "Churchill_VII", "Cromwell_IV", "Daimler_AC",
      "DR_50Ton_Flat_Wagon", "DRG_Class_86", "Elefant_SdKfz_184", "fire_control", "flak30", "flak36", "flak37",
      "flak38", "flak41", "Flakscheinwerfer_37", "FuMG-401", "FuSe-65", "German_covered_wagon_G10",
      "German_tank_wagon", "Higgins_boat", "Horch_901_typ_40_kfz_21", "Jagdpanther_G1", "JagdPz_IV", "Ju-88A4",
      "KDO_Mod40", "Kubelwagen_82", "LeFH_18-40-105", "LST_Mk2", "M10_GMC", "M12_GMC", "M1_37mm", "M2A1-105",
      "M30_CC", "M45_Quadmount", "M4_Tractor", "M4A4_Sherman_FF", "M8_Greyhound", "Maschinensatz_33", "Pak40",
      "Pz_V_Panther_G", "QF_37_AA", "Schnellboot_type_S130", "Sd_Kfz_2", "Sd_Kfz_234_2_Puma", "Sd_Kfz_7",
      "SK_C_28_naval_gun", "soldier_mauser98", "soldier_wwii_br_01", "soldier_wwii_us", "Stug_III", "Stug_IV",
      "SturmPzIV", "Tetrarch", "Tiger_I", "Tiger_II_H", "Uboat_VIIC", "USS_Samuel_Chase", "v1_launcher",
      "Wespe124", "Willys_MB"};
  std::set<std::string> got;
  // Only the types are gathered here. Which plugin each of them needs is checked in
  // CatalogueVehiclesRatesAndModules.
  for (auto& [type, plugin] : ed_required_modules_data::REQUIRED()) got.insert(type);
  EXPECT_EQ(got, want);
  // The set holds more than unit packs: names of aircraft and of maps are in it too.
  for (const char* plugin : {"WWII Armour and Technics", "Supercarrier", "Combined Arms by Eagle Dynamics",
                             "TF-51D Mustang by Eagle Dynamics", "F-16C bl.50", "Caucasus", "Syria"})
    EXPECT_TRUE(ed_required_modules_data::ED_PLUGINS().count(plugin)) << plugin;
}

TEST(ExportData, TellingRowsAndShapes) {
  auto& speed = ed_export_data::MAX_SPEED_KMH();
  EXPECT_EQ(speed.at("A-10C"), 720.0);
  EXPECT_EQ(speed.at("AJS37"), 2203.2);  // the dump prints 14 significant digits
  EXPECT_EQ(speed.at("JF-17"), 2520.0);
  EXPECT_EQ(speed.at("F-15C"), 2650.0);  // declared as the text "2650"
  EXPECT_EQ(ed_export_data::TASKS().at("A-10C"),
            (std::vector<std::string>{"Ground Attack", "CAS", "AFAC", "Runway Attack", "Anti-ship Strike"}));
  EXPECT_EQ(ed_export_data::DEFAULT_TASK().at("QF-4E"), "Nothing");
  const auto& ids = ed_export_data::TASK_IDS();
  EXPECT_EQ(ids.size(), 16u);
  EXPECT_EQ(ids.at("AntishipStrike"), 30);
  EXPECT_EQ(ids.at("Nothing"), 15);
  EXPECT_TRUE(ed_export_data::AIR_DEFENCE().count("5p73 s-125 ln"));

  const json& radios = ed_export_data::radios();
  // A type may have no row at all, so code that reads radios has to ask contains() before at().
  EXPECT_FALSE(radios.contains("Su-25T"));
  const json& viper = radios.at("F-16C_50");
  EXPECT_EQ(viper[0]["name"], "COMM 1 (UHF) AN/ARC-164");
  // "range" comes in two forms, a record with min and max or a list of such records. One band does
  // not imply a record, as this radio shows, so a reader must test the form and not count the
  // bands.
  EXPECT_TRUE(viper[0]["range"].is_array());  // the game declares this radio's one band as a list
  EXPECT_EQ(viper[0]["range"].size(), 1u);
  EXPECT_TRUE(radios.at("A-10C")[0]["range"].is_object());  // one band as a record
  EXPECT_TRUE(viper[1]["range"].is_array());   // several bands as a list
  EXPECT_EQ(viper[1]["range"][1]["max"], 155.975);

  // The fifth entry, at index 4, is pylon 5. The number is a field of the entry, and the position
  // in the array is only where it is stored.
  const json& hog = ed_export_data::pylons().at("A-10A")[4];
  EXPECT_EQ(hog["number"], 5);
  // Stays null if no launcher matches. The lookup below then yields null, and the comparison fails
  // without a crash.
  json mk82;
  for (const json& l : hog["launchers"])
    if (l["clsid"] == "{Mk82AIR}") mk82 = l;
  EXPECT_EQ(mk82["required"][0], (json{{"loadout", {""}}, {"station", 6}}));

  const json& countries = ed_export_data::countries();
  // Keys in this table are ids written as text, "2" and not 2, unlike the integer keys of the
  // callname tables. Country 14 is absent from both.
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
  // Each driveable-unit row and each air defence type must also be in the catalogue, and as a
  // vehicle. A type the catalogue lacks makes at() throw.
  for (auto& [type, facts] : ed_vehicles_data::VEHICLES()) EXPECT_EQ(ed_unit_types::TYPES().at(type), "vehicle");
  for (auto& type : ed_export_data::AIR_DEFENCE()) EXPECT_EQ(ed_unit_types::TYPES().at(type), "vehicle");

  struct Case {
    const char* type;
    bool drive, water;
  };
  // The rows cover both abilities, driving alone and neither. The last type has no row, and the
  // answer must then be false twice and not an exception.
  for (Case c : {Case{"AAV7", true, true}, Case{"M-1 Abrams", true, false}, Case{"1L13 EWR", false, false},
                 Case{"2S6 Tunguska", true, false}, Case{"No-Such-Mod-Truck", false, false}}) {
    EXPECT_EQ(ed_vehicles::player_can_drive(c.type), c.drive) << c.type;
    EXPECT_EQ(ed_vehicles::may_stand_on_water(c.type), c.water) << c.type;
  }
  EXPECT_EQ(ed_vehicles_data::VEHICLES().at("Locomotive").category.value_or(""), "Locomotive");

  // A row community-mod support adds is seen by the answers.
  ed_vehicles_data::VEHICLES()["Mod-Amphibian"] = {true, true, std::nullopt};
  EXPECT_TRUE(ed_vehicles::may_stand_on_water("Mod-Amphibian"));
  // VEHICLES() is one table shared by the process, so the row is taken out again. Left in, it
  // would reach the loop above on a repeated run, where at() needs a catalogue entry for it.
  ed_vehicles_data::VEHICLES().erase("Mod-Amphibian");

  const auto& rates = ed_unit_rates_data::RATES();
  // A rate can be text or a number, and the table keeps the form the game uses: "100" here and
  // 5500 below. Code that reads a rate must accept both.
  EXPECT_EQ(rates.at("A-50"), kestrix::Value("100"));  // the game holds it as text
  EXPECT_EQ(rates.at("CVN_71"), kestrix::Value(5500));
  EXPECT_EQ(ed_unit_rates_data::STATIC_OBJECT_RATES().size(), 27u);  // the documented 28 less the F104 ZELL Platform
  EXPECT_EQ(ed_unit_rates_data::STATIC_OBJECT_SHAPES().size(), 21u);
  EXPECT_EQ(ed_unit_rates_data::STATIC_OBJECT_SHAPES().at("SINGLE_HELIPAD"), "FARP");
  // A type may have a shape and no rate, so finding it in one table does not promise an entry in
  // the other.
  EXPECT_FALSE(ed_unit_rates_data::STATIC_OBJECT_RATES().count("SINGLE_HELIPAD"));
  EXPECT_EQ(ed_unit_rates_data::STATIC_OBJECT_SHAPES().at("FARP"), "FARPS");
  EXPECT_EQ(ed_unit_rates_data::STATIC_OBJECT_RATES().at("Cow"), 2);

  const auto& required = ed_required_modules_data::REQUIRED();
  // The same 63 types that RequiredModulesWhole lists by name.
  EXPECT_EQ(required.size(), 63u);
  for (auto& [type, plugin] : required) {
    EXPECT_EQ(plugin, "WWII Armour and Technics") << type;
    // A plugin named here must be in the set of known plugins as well, so the two tables have to
    // change together.
    EXPECT_TRUE(ed_required_modules_data::ED_PLUGINS().count(plugin));
  }
  EXPECT_TRUE(ed_required_modules_data::ED_PLUGINS().count("Supercarrier"));
}

TEST(UnitData, MissingNote) {
  EXPECT_EQ(ed_unit_types::missing_note("UH-60L"),
            "'UH-60L' is not in the shipped unit catalogue, which was built 2026-12-19 from DCS 2.9.27.25183. That "
            "means the build machine did not have it installed -- a separately installed module or a community mod, "
            "which this catalogue leaves out -- or ED added it since. NOT that the type does not exist.");
  // A name that holds an apostrophe is put in double quotes, others in single ones. The 13
  // characters are the 11 of the name and the two quotes.
  EXPECT_EQ(ed_unit_types::missing_note("Mod's truck").substr(0, 13), "\"Mod's truck\"");
}

}  // namespace
