// The shipped game-data tables generated from the game's exports: facts of real types, invariants across
// tables, airfields, stamps, and the regeneration that must give the committed bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "wendral/gamedata/ed_aircraft_properties.h"
#include "wendral/gamedata/ed_aircraft_types.h"
#include "wendral/gamedata/ed_aircraft_wstypes_data.h"
#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/ed_required_modules_data.h"
#include "wendral/gamedata/ed_unit_rates_data.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/install/dcs_version.h"
#include "wendral/install/ed_countries.h"
#include "wendral/install/ed_default_coalitions.h"

namespace {

using namespace wendral;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Fetches one generated table by the module that holds it and its name there, for tables these
// tests read as raw JSON and not through an accessor of their own.
const json& table(const char* module, const char* name) { return snapshot::literal(module, name); }

// A value compared without regard to the order of object keys.
nlohmann::json unordered(const json& v) { return nlohmann::json::parse(v.dump()); }
// ordered_json keeps keys in insertion order, while plain nlohmann::json sorts them, so parsing
// both sides into the latter lets an expectation list its keys in any order. Array order still
// counts, and an integer equals a float of the same value, so 1000 matches 1000.0.
nlohmann::json unordered(const char* text) { return nlohmann::json::parse(text); }

// Gives an object's keys as a sorted set, so that two tables can be compared whole: set equality
// fails on a missing key as well as on an extra one.
std::set<std::string> keys_of(const json& object) {
  std::set<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.insert(it.key());
  return out;
}

// Collects the ids into a set, where a repeated id would collapse into one. The size expected of
// it further down is therefore a count of distinct types.
std::set<std::string> catalogue_ids() {
  std::set<std::string> out;
  for (const json& r : ed_aircraft_types::TYPES()) out.insert(r["id"].get<std::string>());
  return out;
}

// Checks whole records against a few rows chosen to differ: planes and a helicopter, known and
// null speeds, with and without TACAN, with and without countermeasures. Single fields of other
// types follow, then types that must be absent.
TEST(GameTables, AircraftRecordsOfRealTypes) {
  // One expected record. The columns typed json are those where a record may hold null in place of
  // a number.
  struct Case {
    const char* id;
    const char* name;
    bool heli;
    double width;
    double fuel;
    json max_speed;
    // In these rows the total is charges, not cartridges: chaff times its charge size plus flare
    // times its own. For the A-10A that is 240 * 1 + 120 * 2 = 480, and for the UH-1H 0 * 0 + 60 *
    // 1 = 60.
    int chaff, flare, total;
    json chaff_size, flare_size;
    double radio;
    const char* default_task;
    int group_size_max;
    bool tacan;
    const char* category;
  };
  const Case cases[] = {
      {"A-10A", "A-10A", false, 17.53, 5029, 720, 240, 120, 480, 1, 2, 124, "CAS", 4, false, "Air"},
      {"KC135MPRS", "KC-135MPRS", false, 40, 90700, 1009.008, 120, 60, 240, 1, 2, 251, "Refueling", 1, true, "Tankers"},
      {"E-3A", "E-3A", false, 44.4, 65000, nullptr, 120, 60, 240, 1, 2, 251, "AWACS", 4, false, "AWACS"},
      {"UH-1H", "UH-1H", true, 14.7, 631, nullptr, 0, 60, 60, 0, 1, 251, "Transport", 4, false, "Air"},
      {"Christen Eagle II", "Christen Eagle II", false, 11.594846, 71, 306, 0, 0, 0, nullptr, nullptr, 305, "Nothing",
       4, false, "Air"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const json* r = ed_aircraft_types::find(c.id);
    // The record is dereferenced below, so a missing type has to stop here. ASSERT leaves the
    // whole test, so the rows after it are not checked either.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((*r)["name"], c.name);
    EXPECT_EQ((*r)["helicopter"], c.heli);
    EXPECT_DOUBLE_EQ((*r)["width"].get<double>(), c.width);
    EXPECT_DOUBLE_EQ((*r)["fuel_max"].get<double>(), c.fuel);
    // Null has to be asked for separately, because get<double>() throws on a null value.
    if (c.max_speed.is_null()) EXPECT_TRUE((*r)["max_speed"].is_null());
    else EXPECT_DOUBLE_EQ((*r)["max_speed"].get<double>(), c.max_speed.get<double>());
    EXPECT_EQ((*r)["chaff"], c.chaff);
    EXPECT_EQ((*r)["flare"], c.flare);
    EXPECT_EQ((*r)["charge_total"], c.total);
    // Both sides are JSON here, so a null charge size compares equal to the null of the Christen
    // Eagle II row without a branch.
    EXPECT_EQ((*r)["chaff_charge_size"], c.chaff_size);
    EXPECT_EQ((*r)["flare_charge_size"], c.flare_size);
    EXPECT_DOUBLE_EQ((*r)["radio_frequency"].get<double>(), c.radio);
    EXPECT_EQ((*r)["default_task"], c.default_task);
    EXPECT_EQ((*r)["group_size_max"], c.group_size_max);
    EXPECT_EQ((*r)["tacan"], c.tacan);
    EXPECT_EQ((*r)["category"], c.category);
  }
  EXPECT_EQ(ed_aircraft_types::find("A-10A")->at("pylons"), json({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // The id has a slash and the livery name an underscore in its place. The two lines below show
  // further that neither the display name nor the livery name can be derived from the id by one
  // simple rule.
  EXPECT_EQ(ed_aircraft_types::find("F/A-18C")->at("livery_name"), "F_A-18C");
  EXPECT_EQ(ed_aircraft_types::find("FA-18C_hornet")->at("name"), "F/A-18C Lot 20");
  EXPECT_EQ(ed_aircraft_types::find("A-10C_2")->at("livery_name"), "A-10CII");
  // Not in the game version the tables were taken from.
  EXPECT_EQ(ed_aircraft_types::find("F-104G"), nullptr);
  EXPECT_EQ(ed_aircraft_types::find("F-14BU"), nullptr);
  // rfind with position 0 can match only at the very start, so this is a prefix test: the note
  // must begin with this text, and whatever follows it is left open. The data version and build
  // date are part of the text, so new tables change this line too.
  EXPECT_EQ(ed_aircraft_types::missing_note("F-104G").rfind(
                "'F-104G' is not in the shipped unit catalogue, which was built 2026-12-19 from DCS 2.9.27.25183. ", 0),
            0u);
}

// Pins single values where the exports offer several similar fields, or write a number as text, so
// that reading the wrong source field shows up as a wrong number here.
TEST(GameTables, FieldsTakenFromTheRightPlaces) {
  const auto& speed = ed_export_data::MAX_SPEED_KMH();
  EXPECT_EQ(speed.at("F-15C"), 2650.0);  // the game declares it as the text "2650"
  EXPECT_EQ(speed.at("Mi-8MT"), 250.0);
  EXPECT_EQ(speed.size(), 169u);  // every aircraft of the unit database
  EXPECT_EQ(speed.at("KC130"), 621.0);
  EXPECT_EQ(ed_export_data::TASKS().at("A-10C"),
            (std::vector<std::string>{"Ground Attack", "CAS", "AFAC", "Runway Attack", "Anti-ship Strike"}));
  EXPECT_EQ(ed_export_data::DEFAULT_TASK().at("QF-4E"), "Nothing");
  // The id table spells this key without the hyphen and space of the task name "Anti-ship Strike"
  // in the list above, so a task name does not serve directly as a key here.
  EXPECT_EQ(ed_export_data::TASK_IDS().at("AntishipStrike"), 30);

  // Level 4 of the wsType is the type's WorldID: the dump writes the attribute's fourth number as text.
  EXPECT_EQ(ed_aircraft_wstypes_data::WSTYPES()["A-10A"], json({1, 1, 6, 17}));
  // The helicopter differs from the A-10A above already in the second number, 2 against 1, and not
  // only in the last.
  EXPECT_EQ(ed_aircraft_wstypes_data::WSTYPES()["UH-1H"], json({1, 2, 6, 166}));
  // Two types share one wsType, so a wsType does not identify a single type id and cannot be used
  // as a unique key.
  EXPECT_EQ(ed_aircraft_wstypes_data::WSTYPES()["F-16A"], ed_aircraft_wstypes_data::WSTYPES()["F-16A MLU"]);

  const json& fuel = table("ed_fuel_data", "FUEL");
  EXPECT_EQ(fuel["Tu-160"]["max"], 157000.0);  // MaxFuelWeight, not M_fuel_max (171000)
  EXPECT_EQ(fuel["F-16C_50"]["max"], 3249.0);
  EXPECT_EQ(fuel["C-130"]["ratio"], 0.5);
  EXPECT_EQ(fuel["A-10C"]["ratio"], 1.0);

  const json& ammo = table("ed_gun_ammo_data", "AMMO");
  EXPECT_EQ(ammo["A-10C"]["default"], 1);  // no declared default
  EXPECT_EQ(ammo["F-16C_50"]["default"], 5);
  EXPECT_EQ(ammo["F-16C_50"]["names"].size(), 6u);
  EXPECT_EQ(ammo["F-5E"]["default"], 2);

  const json& gates = table("ed_unit_gates_data", "UNITS");
  EXPECT_EQ(gates["CH-47Fbl1"]["flags"], json({"INTERNAL_CARGO", "HOOK_POS", "OPEN_RAMP"}));
  // The trailing space belongs to the expected name: names are kept as exported, not trimmed.
  EXPECT_EQ(gates["MCV-80"]["name"], "IFV Warrior ");
  const json& attrs = table("ed_unit_gates_data", "ATTRS");
  // An attribute list with "Redacted" in it fails, while the odd entry "</WSTYPE>" is expected to
  // stay, exactly once.
  EXPECT_EQ(std::count(attrs.begin(), attrs.end(), json("Redacted")), 0);
  EXPECT_EQ(std::count(attrs.begin(), attrs.end(), json("</WSTYPE>")), 1);

  // The expected rates are built from different types: text for the A-50, a 64-bit integer for
  // CVN_71. Code that reads a rate has to cope with both.
  EXPECT_EQ(ed_unit_rates_data::RATES().at("A-50"), kestrix::Value(std::string("100")));
  EXPECT_EQ(ed_unit_rates_data::RATES().at("CVN_71"), kestrix::Value(std::int64_t{5500}));

  // The settings of {CBU-87}: fuze, arm delay, airburst height in feet, spin rate; no preset in the dump.
  const json& cbu87 = table("ed_launcher_settings_data", "TABLES")[table("ed_launcher_settings_data", "STORE_TABLE")
                                                                      ["{CBU-87}"].get<std::size_t>()];
  EXPECT_TRUE(cbu87["preset"].is_null());
  // The lines below index parameters up to 3, so a shorter list must end the test before they run.
  ASSERT_EQ(cbu87["parameters"].size(), 4u);
  EXPECT_EQ(cbu87["parameters"][1]["defValue"], 2.23);
  EXPECT_EQ(cbu87["parameters"][1]["values"].size(), 12u);
  EXPECT_EQ(cbu87["parameters"][2]["nLocDim"], "ft");
  EXPECT_EQ(unordered(cbu87["parameters"][3]),
            unordered(R"({"id":"ang_vel_x","control":"spinbox","label":"Spin Rate","defValue":1000,"min":0,"max":2500,
              "step":500,"readOnly":false,"nLocDim":"RPM","dimension":"RPM",
              "tooltip":"Lower Limit: 0 RPM\nUpper Limit: 2500 RPM\nIncrement: 500 RPM"})"));
  // Settings are found in two steps: STORE_TABLE gives the store's position, and TABLES holds the
  // settings at that position. Stores can thus share one table.
  const json& gbu12 = table("ed_launcher_settings_data", "TABLES")[table("ed_launcher_settings_data", "STORE_TABLE")
                                                                      ["DIS_GBU_12"].get<std::size_t>()];
  EXPECT_EQ(unordered(gbu12["parameters"][0]["values"][1]["adds"]), unordered(R"({"NFP_VIS_DrawArgNo_55":0.1})"));

  const json& speeds = table("ed_speed_table", "SPEEDS");
  // A row has three places, and null marks those that do not apply: the plane fills the first two,
  // the helicopter only the third.
  EXPECT_EQ(speeds["A-10A"], json({125, 200, nullptr}));
  EXPECT_EQ(speeds["UH-1H"], json({nullptr, nullptr, 240}));

  const json& human = table("ed_human_radio_data", "HUMAN_RADIO");
  EXPECT_EQ(unordered(human["F-16C_50"]["bands"]), unordered("[[30.0,87.975],[116.0,155.975],[225.0,399.975]]"));
  // Unknown bands are still a list with one pair, both ends null, whereas unknown modulations are
  // a plain null. A reader of bands must test the ends and not the length of the list.
  EXPECT_EQ(unordered(human["F-15C"]), unordered(R"({"editable":false,"bands":[[null,null]],"modulations":null})"));
}

// Ties the tables together by their keys, so that a type added to or lost from one table alone is
// noticed. Some checks are equalities and others only ask that one set lies within another; the
// difference is deliberate in what each can detect.
TEST(GameTables, CountsAgreeAcrossTables) {
  auto ids = catalogue_ids();
  EXPECT_EQ(ids.size(), 169u);
  EXPECT_EQ(keys_of(table("ed_fuel_data", "FUEL")), ids);
  EXPECT_EQ(keys_of(table("ed_human_radio_data", "HUMAN_RADIO")), ids);
  EXPECT_EQ(keys_of(table("ed_speed_table", "SPEEDS")), ids);
  EXPECT_EQ(keys_of(ed_aircraft_wstypes_data::WSTYPES()), ids);
  std::set<std::string> tasks, aircraft_types;
  for (auto& [k, v] : ed_export_data::TASKS()) tasks.insert(k);
  EXPECT_EQ(tasks, ids);
  // The unit type table also holds kinds other than aircraft, so it is filtered before it is
  // compared with the catalogue.
  for (auto& [k, kind] : ed_unit_types::TYPES())
    if (kind == "plane" || kind == "helicopter") aircraft_types.insert(k);
  EXPECT_EQ(aircraft_types, ids);
  // Checked in one direction only: the keys must be catalogue types, but a catalogue type may be
  // absent from CONNECTED.
  for (auto& [k, v] : table("ed_human_radio_data", "CONNECTED").items()) EXPECT_TRUE(ids.count(k)) << k;
  // The property lists name the catalogue records' properties, in the same order.
  for (const json& r : ed_aircraft_types::TYPES()) {
    // Vectors and not sets, because order and repeats count here. For a type without properties
    // both lists have to come out empty.
    std::vector<std::string> in_record, in_list;
    for (const json& p : r["properties"]) in_record.push_back(p["identifier"]);
    for (const json& e : ed_aircraft_properties::entries_for(r["id"].get<std::string>())) in_list.push_back(e["id"]);
    EXPECT_EQ(in_list, in_record) << r["id"];
  }
  for (auto& [k, v] : table("ed_aircraft_properties", "TYPES").items()) EXPECT_TRUE(ids.count(k)) << k;

  std::set<std::string> rates;
  for (auto& [k, v] : ed_unit_rates_data::RATES()) rates.insert(k);
  std::set<std::string> types;
  for (auto& [k, v] : ed_unit_types::TYPES()) types.insert(k);
  EXPECT_EQ(rates, types);
  EXPECT_EQ(types.size(), 576u);

  const auto& plugins = ed_required_modules_data::ED_PLUGINS();
  // A plugin that some type requires must be known, but a known plugin that no type requires
  // passes.
  for (auto& [type, plugin] : ed_required_modules_data::REQUIRED()) EXPECT_TRUE(plugins.count(plugin)) << type;
  EXPECT_EQ(ed_required_modules_data::REQUIRED().size(), 63u);

  const json& units = table("ed_unit_gates_data", "UNITS");
  for (const char* hitch : {"CAN_TOW", "CAN_BE_TOWED_BY"})
    for (auto& [k, v] : table("ed_tow_data", hitch).items()) EXPECT_TRUE(units.contains(k)) << k;
  // The tow table and the unit flags state the same fact twice. Each key of CAN_TOW must carry the
  // flag once; a unit with the flag but no entry in the table is not looked for.
  for (auto& [k, v] : table("ed_tow_data", "CAN_TOW").items())
    EXPECT_EQ(std::count(units[k]["flags"].begin(), units[k]["flags"].end(), json("CAN_TOW")), 1) << k;
  // UNITS may hold more than the 576 types, so this asks for containment and not equality.
  for (const std::string& t : types) EXPECT_TRUE(units.contains(t)) << t;

  // The store settings: every store of a pylon is in exactly one of the three collections.
  const json& store_table = table("ed_launcher_settings_data", "STORE_TABLE");
  const json& tables = table("ed_launcher_settings_data", "TABLES");
  std::set<std::string> without, not_exported;
  for (const json& c : table("ed_launcher_settings_data", "STORES_WITHOUT_SETTINGS")) without.insert(c);
  for (const json& c : table("ed_launcher_settings_data", "STORES_NOT_EXPORTED")) not_exported.insert(c);
  // Distinct table positions that are in use. Every position is first checked to be below the
  // table count, so when the set reaches that count no table is left without a store.
  std::set<std::size_t> used;
  for (auto& [clsid, position] : store_table.items()) {
    // Together with the loop over the stores without settings below, this makes the three
    // collections pairwise disjoint.
    EXPECT_FALSE(without.count(clsid) || not_exported.count(clsid)) << clsid;
    ASSERT_LT(position.get<std::size_t>(), tables.size()) << clsid;
    used.insert(position.get<std::size_t>());
  }
  EXPECT_EQ(used.size(), tables.size());  // every table is some store's
  for (const std::string& c : without) EXPECT_FALSE(not_exported.count(c)) << c;
  for (auto& [type, pylons] : ed_export_data::pylons().items())
    for (const json& pylon : pylons)
      for (const json& store : pylon["launchers"]) {
        std::string clsid = store["clsid"];
        // Each term is 0 or 1, so the sum counts the collections that hold the store: 0 means it
        // was never classified, 2 or more that it was classified twice.
        EXPECT_EQ(store_table.contains(clsid) + without.count(clsid) + not_exported.count(clsid), 1u) << clsid;
      }
  EXPECT_TRUE(without.count("<CLEAN>"));

  EXPECT_EQ(ed_export_data::countries().size(), 92u);
  // Country ids are text keys, and 14 is a gap among them, so code must not assume that the ids
  // run without holes.
  EXPECT_FALSE(ed_export_data::countries().contains("14"));
  EXPECT_EQ(ed_countries::shipped().size(), 92u);
}

// Compares totals per map first, which shows lost or doubled entries anywhere in a map, and then
// single airfields field by field, including ones that must be absent.
TEST(GameTables, AirfieldsOfTheExportedMaps) {
  struct Totals {
    const char* map;
    std::size_t airfields, stands, runways, with_atc, with_tacan;
  };
  // Runways do not follow the number of airfields: TheChannel has 22 on 12 airfields, GermanyCW
  // 131 on 227, so an airfield can have several or none. MarianaIslandsWWII is expected to unpack
  // to an empty airport list, not to fail.
  for (const Totals& t : {Totals{"Caucasus", 21, 900, 21, 21, 6}, Totals{"TheChannel", 12, 572, 22, 12, 0},
                          Totals{"MarianaIslands", 8, 264, 9, 5, 1}, Totals{"Nevada", 17, 632, 26, 9, 3},
                          Totals{"PersianGulf", 29, 1289, 36, 27, 8}, Totals{"Kola", 36, 1150, 36, 34, 0},
                          Totals{"GermanyCW", 227, 6773, 131, 119, 0}, Totals{"Iraq", 13, 1056, 20, 13, 0},
                          Totals{"Afghanistan", 15, 822, 15, 15, 0}, Totals{"MarianaIslandsWWII", 0, 0, 0, 0, 0}}) {
    SCOPED_TRACE(t.map);
    const json& airports = ed_airfield_data::unpacked(t.map)["airports"];
    std::size_t stands = 0, runways = 0, atc = 0, tacan = 0;
    for (const json& a : airports) {
      stands += a["slots"].size();
      runways += a["runways"].size();
      // Null stands for an airfield without ATC or TACAN, and the negated test adds 1 or 0 to the
      // total.
      atc += !a["atc"].is_null();
      tacan += !a["tacan"].is_null();
    }
    EXPECT_EQ(airports.size(), t.airfields);
    EXPECT_EQ(stands, t.stands);
    EXPECT_EQ(runways, t.runways);
    EXPECT_EQ(atc, t.with_atc);
    EXPECT_EQ(tacan, t.with_tacan);
  }
  auto airport = [](const char* map, const char* name) -> json {
    for (const json& a : ed_airfield_data::unpacked(map)["airports"])
      if (a["name"] == name) return a;
    // Null means that no airfield of the map has this name; the checks for Oldenburg, Kabul and
    // Bagram depend on it. The declared return type lets this null and a copied record leave
    // through the same lambda.
    return nullptr;
  };
  json anapa = airport("Caucasus", "Anapa-Vityazevo");
  EXPECT_EQ(anapa["id"], 12);
  EXPECT_EQ(anapa["civilian"], true);
  EXPECT_EQ(unordered(anapa["atc"]), unordered(R"({"hf":3750000,"vhf_low":38400000,"vhf_high":121000000,"uhf":250000000})"));
  EXPECT_TRUE(anapa["tacan"].is_null());
  EXPECT_EQ(anapa["slots"].size(), 92u);
  EXPECT_EQ(unordered(anapa["slots"][0]), unordered(R"({"air":true,"heli":true,"hgt":18.0,"i":1,"large":false,"len":78.722809,
    "n":"40","shelter":false,"wid":67.096466,"x":-4829.5249882422,"y":244622.06661236})"));
  // The expected value is written with six decimals, hence a tolerance and not an exact
  // comparison.
  EXPECT_NEAR(anapa["y"].get<double>(), 243128.820312, 1e-5);
  EXPECT_EQ(unordered(airport("Caucasus", "Batumi")["tacan"]),
            unordered(R"({"callsign":"BTM","channel":16,"lat":41.610899,"lon":41.600419})"));
  // A stand's height may be null, so code that reads hgt must allow for it; at this airfield 12
  // stands are without one.
  std::size_t no_height = 0;
  json pashkovsky = airport("Caucasus", "Krasnodar-Pashkovsky");
  for (const json& s : pashkovsky["slots"]) no_height += s["hgt"].is_null();
  EXPECT_EQ(no_height, 12u);
  // A runway can lack an id. Its name joins start and end in that order, "27" and "09" giving
  // "27-09".
  EXPECT_EQ(unordered(airport("Syria", "Abu al-Duhur")["runways"]),
            unordered(R"([{"end":"09","id":null,"name":"27-09","start":"27"}])"));
  json mccarran = airport("Nevada", "McCarran International")["runways"];
  // Both runways are indexed below, so the count is asserted first.
  ASSERT_EQ(mccarran.size(), 2u);
  EXPECT_EQ(mccarran[0]["name"], "7L-25R");
  EXPECT_EQ(mccarran[1]["name"], "7R-25L");
  EXPECT_EQ(airport("Falklands", "Rio Grande")["tacan"]["callsign"], "gra");
  // Kola's and GermanyCW's export holds no TACAN, and no Oldenburg.
  json olenya = airport("Kola", "Olenya");
  EXPECT_EQ(olenya["id"], 9);
  EXPECT_EQ(olenya["slots"].size(), 67u);
  EXPECT_EQ(olenya["runways"][0]["name"], "19-01");
  EXPECT_TRUE(airport("Kola", "Evenes")["tacan"].is_null());
  EXPECT_TRUE(airport("GermanyCW", "Oldenburg").is_null());
  EXPECT_EQ(airport("GermanyCW", "Ramstein")["slots"].size(), 198u);
  // Iraq's and Afghanistan's are those of each map's first release: no TACAN, and no Kabul or Bagram.
  json asad = airport("Iraq", "Al-Asad Airbase");
  EXPECT_EQ(asad["id"], 1);
  EXPECT_EQ(asad["slots"].size(), 114u);
  EXPECT_EQ(asad["runways"][0]["name"], "09L-27R");
  EXPECT_TRUE(asad["tacan"].is_null());
  EXPECT_EQ(airport("Afghanistan", "Kandahar")["slots"].size(), 316u);
  EXPECT_TRUE(airport("Afghanistan", "Kabul").is_null());
  EXPECT_TRUE(airport("Afghanistan", "Bagram").is_null());
}

// The environment is set for the one call that reads it: the install path points at a directory
// that should not exist, so the roster does not come from a game on the machine. Both variables
// are removed afterwards, and the result is checked from the local copy.
TEST(GameTables, NewMissionNeutralsHoldEveryOtherCountry) {
  ::setenv("DCS_INSTALL_PATH", "/nonexistent/wendral-no-game", 1);
  ::setenv("DCS_USER_DEFAULT_COALITIONS_FILE", "", 1);
  auto r = ed_default_coalitions::roster();
  ::unsetenv("DCS_INSTALL_PATH");
  ::unsetenv("DCS_USER_DEFAULT_COALITIONS_FILE");
  EXPECT_EQ(r.blue.size(), 22u);
  EXPECT_EQ(r.red.size(), 11u);
  // The neutrals are what the two sides leave over: 22 + 11 + 59 = 92, the number of shipped
  // countries. A country added to the data changes this count unless it joins a side.
  EXPECT_EQ(r.neutrals.size(), 59u);
}

TEST(GameTables, GeneratedTablesShareOneDataVersion) {
  auto groups = dcs_version::data_groups();
  // front() on an empty list is undefined, so an empty result must end the test here.
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.front().version, "2.9.27.25183");
  EXPECT_EQ(dcs_version::data(), "2.9.27.25183");
  for (const char* generated :
       {"ed_unit_types", "ed_export_data", "ed_speed_table", "ed_aircraft_types", "ed_aircraft_properties",
        "ed_gun_ammo_data", "ed_fuel_data", "ed_aircraft_wstypes_data", "ed_required_modules_data",
        "ed_callnames_data", "ed_vehicles_data", "ed_unit_gates_data", "ed_tow_data", "ed_unit_rates_data",
        "ed_human_radio_data", "ed_launcher_settings_data"}) {
    const auto& tables = groups.front().tables;
    EXPECT_NE(std::find(tables.begin(), tables.end(), generated), tables.end()) << generated;
    // The grouping and the table's own stamp are checked separately, so a table listed in the
    // first group with a different export version still fails. A newly generated table has to be
    // added to the list above to be covered.
    EXPECT_EQ(snapshot::stamps(generated).export_dcs_version, "2.9.27.25183") << generated;
  }
}

// Reads the file in binary mode, so that the bytes are compared untranslated. A file that cannot
// be opened gives an empty string and no error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every generated table, regenerated from the game's exports, is byte for byte the committed one.
TEST(GameTables, RegeneratedFromTheExportsGivesTheCommittedBytes) {
  fs::path gamedata = WENDRAL_SHARED_GAMEDATA;
  // All four export directories are needed; if one is absent the test is skipped, not failed, so
  // it can pass unnoticed on a machine without the exports.
  if (!fs::is_directory(gamedata / "unit-db") || !fs::is_directory(gamedata / "airdromes") ||
      !fs::is_directory(gamedata / "airfields-export") || !fs::is_directory(gamedata / "airfields-export-2025"))
    GTEST_SKIP() << "no game exports at " << gamedata;
  fs::path source = WENDRAL_SOURCE_DIR;
  // The process id keeps test processes that run at the same time out of each other's output.
  fs::path out = fs::temp_directory_path() / ("wendral-regen-" + std::to_string(::getpid()));
  fs::create_directories(out);
  // The single quotes keep a path with spaces together as one shell argument. The tool's output is
  // discarded, so the command printed on failure is what there is to run by hand.
  std::string cmd = "'" + (source / "tools" / "regenerate_game_tables").string() + "' '" + gamedata.string() + "' '" +
                    GEN_AIRCRAFT_TABLES + "' '" + out.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    fs::path committed = source / "data" / entry.path().filename();
    // A missing committed file would read as empty text, so its existence is checked on its own to
    // tell it from a file with other contents.
    EXPECT_TRUE(fs::is_regular_file(committed)) << committed;
    // Comparing inside EXPECT_TRUE keeps a mismatch to one line; EXPECT_EQ would print the
    // contents of both files.
    EXPECT_TRUE(slurp(entry.path()) == slurp(committed)) << entry.path().filename() << " differs from its generator";
    ++compared;
  }
  fs::remove_all(out);
  // The loop sees only the files the tool wrote, so a table it stopped writing would go unnoticed
  // without this count. It has to change when a generated table is added or dropped.
  EXPECT_EQ(compared, 21u);
}

}  // namespace
