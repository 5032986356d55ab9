// Tests of the aircraft catalogue: export rows to records, records to types, installation and the shipped rows.
#include <gtest/gtest.h>

#include "kestrix/aircraft_types.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/gamedata/ed_aircraft_types.h"
#include "wendral/text/errors.h"

namespace {

using json = nlohmann::ordered_json;
namespace ar = wendral::aircraft_registry;

// A small export row of the documented shape; tests change the parts they look at.
json row() {
  // Several entries are wrong on purpose: ids given as text, a boolean height, repeated pylons and
  // tasks, and property rows that must be dropped. The fuel stands in two keys with different
  // values, so a test can tell which one was read.
  return json::parse(R"({
    "type": "X-1", "category": "plane", "MaxSpeed": 900, "default_task": "CAS", "livery_entry": null,
    "TACAN": null, "origin": "X-1 by Someone",
    "pylons": [{"number": 3}, {"number": 1}, {"number": 3}, {"number": "4"}],
    "task_ids": [{"id": 31}, {"id": 99}, {"id": 31}, {"id": "11"}],
    "definition": {
      "DisplayName": "X-1 Display", "HumanCockpit": true, "wing_span": 10.5, "length": 12, "height": true,
      "MaxFuelWeight": "5029", "M_fuel_max": 3000,
      "passivCounterm": {"SingleChargeTotal": 60, "chaff": {"default": 30, "chargeSz": 1},
                         "flare": {"default": 15, "chargeSz": 2}},
      "HumanRadio": {"frequency": 124}, "EPLRS": true,
      "panelRadio": [{"channels": [{"default": 251.0}, 7, {"default": true}, {"default": 305}]}, {"channels": []}],
      "AddPropAircraft": [
        {"id": "Sel", "control": "comboList", "label": "Selector", "playerOnly": true, "defValue": 1,
         "values": [{"id": 0, "dispName": "Off"}, {"id": 1, "dispName": "On"}, {"id": 0, "dispName": "OFF"}, 5,
                    {"id": 2}]},
        {"id": "Caption", "control": "label", "label": "A caption"},
        {"control": "checkbox", "defValue": false},
        {"id": "Box", "control": "checkbox", "defValue": false, "values": {"a": 1}, "min": false, "max": 3,
         "xLbl": 10, "wCtrl": 60, "weightWhenOn": 1.5, "dimension": "kg"}
      ],
      "singleInFlight": false, "attribute": [1, 1, 6, 17, "Air", "Tankers", "AWACS"]
    }
  })");
}

TEST(RecordFromExport, EveryFieldFamily) {
  json r = ar::record_from_export(row());
  // The keys are collected in the order they were inserted, so this checks the sequence of the
  // fields as well as their presence.
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, ar::RECORD_KEYS());
  EXPECT_EQ(r["name"], "X-1 Display");
  EXPECT_EQ(r["helicopter"], false);
  EXPECT_EQ(r["flyable"], true);
  EXPECT_EQ(r["width"], 10.5);
  EXPECT_EQ(r["length"], 12);
  EXPECT_TRUE(r["height"].is_null()) << "a boolean is no number";
  // JSON numbers compare equal across integer and decimal, so the type needs its own check. The
  // text "5029" must become an integer, and it wins over the 3000 of M_fuel_max.
  EXPECT_TRUE(r["fuel_max"].is_number_integer());
  EXPECT_EQ(r["fuel_max"], 5029);
  EXPECT_EQ(r["max_speed"], 900);
  EXPECT_EQ(r["chaff"], 30);
  EXPECT_EQ(r["flare"], 15);
  EXPECT_EQ(r["charge_total"], 60);
  EXPECT_EQ(r["chaff_charge_size"], 1);
  EXPECT_EQ(r["flare_charge_size"], 2);
  EXPECT_EQ(r["radio_frequency"], 124);
  EXPECT_EQ(r["eplrs"], true);
  // Radios and channels are keyed by their place, counted from 1 and written as text. The entries
  // 7 and {"default": true} are skipped but still use up places 2 and 3, so 305 stands under "4".
  // A radio with no channels keeps its own place.
  EXPECT_EQ(r["panel_radio"], json::parse(R"({"1": {"channels": {"1": 251.0, "4": 305}}, "2": {"channels": {}}})"));
  // Pylon numbers are sorted and made unique, and the text "4" is dropped.
  EXPECT_EQ(r["pylons"], json::parse("[1, 3]"));
  // Unlike the pylons, task ids keep their order and their repeats. Only the text "11" is dropped,
  // and the unknown 99 stays until class_for looks the ids up.
  EXPECT_EQ(r["task_ids"], json::parse("[31, 99, 31]"));
  EXPECT_EQ(r["default_task"], "CAS");
  EXPECT_EQ(r["livery_name"], "X-1");
  EXPECT_EQ(r["group_size_max"], 4);
  EXPECT_EQ(r["tacan"], false);
  // The row lists Air, Tankers and AWACS together, and Tankers is the one kept. The plain numbers
  // in the list play no part.
  EXPECT_EQ(r["category"], "Tankers");
  EXPECT_EQ(r["origin"], "X-1 by Someone");

  ASSERT_EQ(r["properties"].size(), 2u) << "label rows and rows without an id are not kept";
  const json& sel = r["properties"][0];
  std::vector<std::string> pkeys;
  for (auto it = sel.begin(); it != sel.end(); ++it) pkeys.push_back(it.key());
  EXPECT_EQ(pkeys, ar::PROPERTY_KEYS());
  EXPECT_EQ(sel["identifier"], "Sel");
  EXPECT_EQ(sel["player_only"], true);
  EXPECT_EQ(sel["default"], 1);
  // A repeated id keeps its first place but takes the later name, so 0 becomes "OFF". The bare 5
  // is skipped, and the entry without a dispName gets null.
  EXPECT_EQ(sel["values"], json::parse(R"([[0, "OFF"], [1, "On"], [2, null]])"));
  const json& box = r["properties"][1];
  EXPECT_TRUE(box["values"].is_null()) << "values given as a table";
  // The boolean false is no number, so it gives null and not 0.
  EXPECT_TRUE(box["minimum"].is_null());
  EXPECT_EQ(box["maximum"], 3);
  EXPECT_EQ(box["weight_when_on"], 1.5);
  EXPECT_EQ(box["dimension"], "kg");
  EXPECT_EQ(box["x_lbl"], 10);
  EXPECT_EQ(box["w_ctrl"], 60);
  EXPECT_EQ(box["player_only"], false);
}

TEST(RecordFromExport, FuelCountermeasuresRadiosAndNames) {
  struct Case {
    const char* what;
    const char* patch;  // definition keys set (null: removed)
    const char* key;
    const char* expected;
  };
  // Each expected value is JSON text. An empty countermeasure table counts as 0 chaff, while a
  // table that has other entries but no chaff gives null. A charge size of 0 is a real value and
  // stays 0. The 3000 in the fuel cases comes from M_fuel_max in row(), which serves when
  // MaxFuelWeight is zero or unreadable.
  const Case cases[] = {
      {"fuel text with a fraction", R"({"MaxFuelWeight": "12.5"})", "fuel_max", "12.5"},
      {"fuel decimal stays decimal", R"({"MaxFuelWeight": 5029.0})", "fuel_max", "5029.0"},
      {"zero fuel falls back", R"({"MaxFuelWeight": 0})", "fuel_max", "3000"},
      {"unreadable fuel falls back", R"({"MaxFuelWeight": "lots"})", "fuel_max", "3000"},
      {"no fuel at all", R"({"MaxFuelWeight": null, "M_fuel_max": null})", "fuel_max", "null"},
      {"empty countermeasures", R"({"passivCounterm": {}})", "chaff", "0"},
      {"empty countermeasures total", R"({"passivCounterm": {}})", "charge_total", "0"},
      {"empty countermeasures size", R"({"passivCounterm": {}})", "chaff_charge_size", "null"},
      {"absent chaff table", R"({"passivCounterm": {"SingleChargeTotal": 4, "flare": {"default": 2}}})", "chaff", "null"},
      {"zero chaff charge size", R"({"passivCounterm": {"chaff": {"default": 0, "chargeSz": 0}}})", "chaff_charge_size", "0"},
      {"no radios", R"({"panelRadio": []})", "panel_radio", "null"},
      {"no display name", R"({"DisplayName": ""})", "name", "\"X-1\""},
      {"single in flight", R"({"singleInFlight": true})", "group_size_max", "1"},
      {"awacs only", R"({"attribute": [1, "AWACS"]})", "category", "\"AWACS\""},
      {"no attributes", R"({"attribute": null})", "category", "\"Air\""},
  };
  for (const auto& c : cases) {
    // A fresh row for each case keeps one patch from leaking into the next.
    json r = row();
    json patch = json::parse(c.patch);
    // A null in the patch stands for removal, so a case cannot store a JSON null in the
    // definition.
    for (auto it = patch.begin(); it != patch.end(); ++it)
      if (it.value().is_null())
        r["definition"].erase(it.key());  // absent
      else
        r["definition"][it.key()] = it.value();
    EXPECT_EQ(ar::record_from_export(r)[c.key], json::parse(c.expected)) << c.what;
  }
  json r = row();
  // With livery_entry null the name comes from the type. A given entry wins and is put in upper
  // case, and in both a slash becomes an underscore.
  r["type"] = "F/A-18C";
  EXPECT_EQ(ar::record_from_export(r)["livery_name"], "F_A-18C");
  r["livery_entry"] = "a-10cii/x";
  EXPECT_EQ(ar::record_from_export(r)["livery_name"], "A-10CII_X");
  r["TACAN"] = 1;
  EXPECT_EQ(ar::record_from_export(r)["tacan"], true);
}

TEST(RecordFromExport, Failures) {
  for (const char* key : {"type", "category", "definition"}) {
    json r = row();
    r.erase(key);
    try {
      ar::record_from_export(r);
      // FAIL returns from the test and throws nothing, so the catch below cannot swallow it.
      FAIL() << key;
    } catch (const ar::ExportRowError& e) {
      EXPECT_EQ(e.kind, ar::ExportRowError::Kind::MissingKey) << key;
    }
  }
  json heli = row();
  // A helicopter takes its width from rotor_diameter, and a wing_span does not stand in for it.
  // The message begins with the type, so a bad row can be found in a large export.
  heli["category"] = "helicopter";  // has wing_span but no rotor_diameter
  try {
    ar::record_from_export(heli);
    FAIL();
  } catch (const ar::ExportRowError& e) {
    EXPECT_EQ(e.kind, ar::ExportRowError::Kind::Value);
    EXPECT_STREQ(e.what(), "X-1: no rotor_diameter in the export");
  }
  json plane = row();
  // Fuel may be given as text, but a width may not: "10" is refused, although the number 0 passes
  // below.
  plane["definition"]["wing_span"] = "10";
  EXPECT_THROW(ar::record_from_export(plane), ar::ExportRowError);
  plane["definition"]["wing_span"] = 0;
  EXPECT_EQ(ar::record_from_export(plane)["width"], 0) << "a width of 0 is accepted";
  // The width of 0 set above is valid, so the failure can only come from the pylon entry, which is
  // a number where an object is expected.
  plane["pylons"] = json::array({1});
  try {
    ar::record_from_export(plane);
    FAIL();
  } catch (const ar::ExportRowError& e) {
    EXPECT_EQ(e.kind, ar::ExportRowError::Kind::Type);
  }
}

TEST(ClassFor, TypeCarriesTheRecord) {
  json r = ar::record_from_export(row());
  // The class name is built from the id, not from the display name. Blanks, dots, hyphens and
  // slashes each become an underscore.
  r["id"] = "F-16C bl.50";
  kestrix::FlyingType t = ar::class_for(r);
  EXPECT_EQ(t.class_name, "F_16C_bl_50");
  EXPECT_EQ(t.name, "X-1 Display");
  EXPECT_FALSE(t.helicopter);
  EXPECT_TRUE(t.built_from_ed_data);
  EXPECT_FALSE(t.payloads.has_value());
  EXPECT_EQ(t.pylons, (std::set<std::int64_t>{1, 3}));
  // The record holds 31, 99 and 31. Only 99 is dropped, and the repeated 31 stays, hence two
  // tasks.
  ASSERT_EQ(t.tasks.size(), 2u) << "an unknown task id is left out";
  EXPECT_EQ(t.tasks[0]->name, "CAS");
  EXPECT_EQ(t.task_default->name, "CAS");
  ASSERT_EQ(t.properties.size(), 2u);
  EXPECT_EQ(t.properties[0].first, "Sel");
  ASSERT_EQ(t.property_defaults.size(), 2u);
  // A default of false must arrive as a boolean, not as a missing value or a 0.
  EXPECT_EQ(t.property_defaults[1].second, kestrix::Value(false));
  ASSERT_TRUE(t.panel_radio);
  // The text keys of the record become integer keys in the library's table. Channel 4 keeps its
  // number although 2 and 3 are absent, so the size is 2 and not 4.
  const kestrix::Table* radio1 = t.panel_radio->find(1)->table();
  const kestrix::Table* channels = radio1->find("channels")->table();
  EXPECT_EQ(*channels->find(4), kestrix::Value(std::int64_t{305}));
  EXPECT_EQ(channels->size(), 2u);
  EXPECT_EQ(t.origin, kestrix::Value("X-1 by Someone"));

  r["id"] = "F/A-18C";
  EXPECT_EQ(ar::class_for(r).class_name, "F_A_18C");
}

TEST(ClassFor, DefaultTaskAndChargeSizes) {
  struct Case {
    const char* default_task;
    const char* task_ids;
    const char* expected;
  };
  // The export's "Anti-ship Strike" is mapped to the library's spelling. A default that names no
  // known task falls back to the first known entry of task_ids, so [32, 31] gives the task of 32.
  // When no id is known either, the result is Nothing.
  const Case cases[] = {
      {"Anti-ship Strike", "[31]", "Antiship Strike"},
      {"Nothing", "[31]", "Nothing"},
      {"Bombing", "[32, 31]", "Ground Attack"},
      {"Bombing", "[99]", "Nothing"},
  };
  json r = ar::record_from_export(row());
  for (const auto& c : cases) {
    r["default_task"] = c.default_task;
    r["task_ids"] = json::parse(c.task_ids);
    EXPECT_EQ(ar::class_for(r).task_default->name, c.expected) << c.default_task << " " << c.task_ids;
  }
  // Null means the export gave no size, and the library's defaults of 1 for chaff and 2 for flare
  // take over. An explicit 0 is kept, so the test for a missing value must be for null and not for
  // zero.
  r["chaff_charge_size"] = nullptr;
  r["flare_charge_size"] = nullptr;
  kestrix::FlyingType t = ar::class_for(r);
  EXPECT_EQ(t.chaff_charge_size, kestrix::Value(std::int64_t{1}));
  EXPECT_EQ(t.flare_charge_size, kestrix::Value(std::int64_t{2}));
  r["chaff_charge_size"] = 0;
  EXPECT_EQ(ar::class_for(r).chaff_charge_size, kestrix::Value(std::int64_t{0}));

  // Records are checked strictly in both directions: a missing field and an unknown property field
  // each raise a Defect, which is a different error from the ExportRowError of a bad export row.
  json bad = r;
  bad.erase("pylons");
  EXPECT_THROW(ar::class_for(bad), wendral::Defect);
  bad = r;
  bad["properties"][0]["colour"] = "red";
  EXPECT_THROW(ar::class_for(bad), wendral::Defect);
}

// Keeps the library's type tables as they were around a test.
struct Maps : ::testing::Test {
  // The maps are shared by the whole process, so anything a test installs would reach the tests
  // after it. GoogleTest runs TearDown even when an ASSERT ends the body early, so the old maps
  // come back in that case too.
  kestrix::TypeMap planes, helis;
  void SetUp() override {
    planes = kestrix::plane_map();
    helis = kestrix::helicopter_map();
    // Starting from empty maps makes the returned id lists depend only on what the test itself
    // registers.
    kestrix::plane_map() = {};
    kestrix::helicopter_map() = {};
  }
  void TearDown() override {
    kestrix::plane_map() = planes;
    kestrix::helicopter_map() = helis;
    // The flag is set to true here and not saved in SetUp, so a test that needs false must set it
    // itself.
    ar::REPLACE_MODEL_TYPES = true;
  }
};

TEST_F(Maps, RegisterInstallsOnceAndHonoursTheSetting) {
  json plane = ar::record_from_export(row());
  json heli = row();
  heli["type"] = "H-1";
  heli["category"] = "helicopter";
  // Without a rotor_diameter the next line would throw, since this row is now a helicopter.
  heli["definition"]["rotor_diameter"] = 14;
  json heli_record = ar::record_from_export(heli);
  // The copy keeps the id X-1 and differs only in its name, which shows below which of the two was
  // installed.
  json dup = plane;
  dup["name"] = "second";

  // This type stands in the map before any registration, as one of the library's own would.
  auto own = std::make_shared<kestrix::FlyingType>(kestrix::helicopter_type_base());
  own->id = "H-1";
  kestrix::helicopter_map().set("H-1", own);
  ar::REPLACE_MODEL_TYPES = false;
  // With the setting off, an id that the map already holds is left alone, so H-1 is missing from
  // the returned list.
  EXPECT_EQ(ar::register_types({plane, heli_record}), std::vector<std::string>{"X-1"});
  EXPECT_EQ(kestrix::helicopter_map().find("H-1"), own) << "the library's type stays";

  ar::REPLACE_MODEL_TYPES = true;
  // Now H-1 replaces the library's type. X-1 was installed from a record by the call above, so
  // neither the plane nor its duplicate is installed again, and the name "second" never appears.
  EXPECT_EQ(ar::register_types({plane, heli_record, dup}), std::vector<std::string>{"H-1"});
  EXPECT_EQ(kestrix::plane_map().find("X-1")->name, "X-1 Display");
  EXPECT_TRUE(kestrix::helicopter_map().find("H-1")->built_from_ed_data);
  EXPECT_FALSE(kestrix::plane_map().contains("H-1"));
  EXPECT_TRUE(ar::register_types({plane, heli_record}).empty()) << "a second register changes nothing";
}

TEST_F(Maps, ShippedTableInstallsItsRows) {
  auto ids = ar::register_types();
  // The maps start empty, so no row can be held back by an existing type and the count must match
  // the whole table.
  EXPECT_EQ(ids.size(), wendral::ed_aircraft_types::TYPES().size());
  auto kc = kestrix::plane_map().find("KC135MPRS");
  ASSERT_TRUE(kc);
  EXPECT_EQ(kc->task_default->name, "Refueling");
  EXPECT_EQ(kc->group_size_max, 1);
  EXPECT_TRUE(kc->tacan);
  EXPECT_EQ(kc->category, "Tankers");
  auto uh = kestrix::helicopter_map().find("UH-1H");
  ASSERT_TRUE(uh);
  // This row stores a charge size of 0 and the Christen Eagle II stores null. The first stays 0
  // and the second becomes the default 1.
  EXPECT_EQ(uh->chaff_charge_size, kestrix::Value(std::int64_t{0}));
  EXPECT_EQ(kestrix::plane_map().find("Christen Eagle II")->chaff_charge_size, kestrix::Value(std::int64_t{1}));
  EXPECT_EQ(kestrix::plane_map().find("F/A-18C")->class_name, "F_A_18C");
  EXPECT_TRUE(ar::register_types().empty());
}

TEST(ShippedAircraftTable, TellingRowsAndShape) {
  namespace t = wendral::ed_aircraft_types;
  // These values belong to the shipped table and change whenever it is rebuilt. The note checked
  // in UnknownTypeIsNotADefect repeats the build day and the game version, so both tests must be
  // updated together.
  auto s = t::stamps();
  EXPECT_EQ(s.built, "2026-12-19");
  EXPECT_EQ(s.dcs_version, "2.9.27.25183");
  EXPECT_EQ(s.export_dcs_version, "2.9.27.25183");
  EXPECT_EQ(s.source, "the game's unit database of DCS 2.9.27.25183, dumped from the running game (unit-db/), through record_from_export");

  std::string previous;
  for (const json& r : t::TYPES()) {
    // One key more or less in any row fails here. ASSERT stops at the first such row, before its
    // fields are read.
    ASSERT_EQ(r.size(), 26u);
    EXPECT_EQ(r.begin().key(), "id");
    // The comparison is strict, so it rejects a repeated id as well as a wrong order. Strings
    // compare by character code, which puts capitals before small letters.
    EXPECT_LT(previous, r["id"].get<std::string>()) << "sorted by id";
    previous = r["id"];
    EXPECT_TRUE(r["category"].is_null() || r["category"] == "Air" || r["category"] == "Tankers" ||
                r["category"] == "AWACS");
  }
  struct Row {
    const char* id;
    const char* facts;
  };
  // The facts list only part of a row, and keys that are not named are not compared. The last
  // three rows cover the livery names: a slash replaced, a name put in upper case, and a name that
  // differs from the id.
  const Row rows[] = {
      {"A-10A", R"({"name": "A-10A", "helicopter": false, "width": 17.53, "fuel_max": 5029, "max_speed": 720,
        "chaff": 240, "flare": 120, "charge_total": 480, "chaff_charge_size": 1, "flare_charge_size": 2,
        "radio_frequency": 124, "pylons": [1,2,3,4,5,6,7,8,9,10,11], "default_task": "CAS", "group_size_max": 4,
        "tacan": false, "category": "Air", "properties": []})"},
      {"KC135MPRS", R"({"name": "KC-135MPRS", "width": 40, "fuel_max": 90700, "max_speed": 1009.008, "chaff": 120,
        "flare": 60, "charge_total": 240, "radio_frequency": 251, "pylons": [], "default_task": "Refueling",
        "group_size_max": 1, "tacan": true, "category": "Tankers"})"},
      {"E-3A", R"({"width": 44.4, "fuel_max": 65000, "max_speed": null, "default_task": "AWACS", "category": "AWACS"})"},
      {"UH-1H", R"({"helicopter": true, "width": 14.7, "fuel_max": 631, "chaff": 0, "flare": 60, "charge_total": 60,
        "chaff_charge_size": 0, "flare_charge_size": 1, "pylons": [1,2,3,4,5,6], "default_task": "Transport"})"},
      {"Christen Eagle II", R"({"width": 11.594846, "fuel_max": 71, "max_speed": 306, "charge_total": 0,
        "chaff_charge_size": null, "flare_charge_size": null, "radio_frequency": 305, "pylons": [1],
        "default_task": "Nothing"})"},
      {"F/A-18C", R"({"livery_name": "F_A-18C"})"},
      {"FA-18C_hornet", R"({"name": "F/A-18C Lot 20", "livery_name": "FA-18C_HORNET"})"},
      {"A-10C_2", R"({"livery_name": "A-10CII"})"},
  };
  for (const auto& row : rows) {
    const json* r = t::find(row.id);
    // A missing row must stop the test here, because the loop below dereferences the pointer.
    ASSERT_TRUE(r) << row.id;
    json facts = json::parse(row.facts);
    for (auto it = facts.begin(); it != facts.end(); ++it) EXPECT_EQ((*r)[it.key()], it.value()) << row.id << " " << it.key();
  }
}

TEST(ShippedAircraftTable, UnknownTypeIsNotADefect) {
  namespace t = wendral::ed_aircraft_types;
  EXPECT_EQ(t::find("UH-60L"), nullptr);
  // The lookup is exact: A-10A is in the table, but its lower-case form is not found.
  EXPECT_EQ(t::find("a-10a"), nullptr);
  EXPECT_EQ(t::missing_note("UH-60L"),
            "'UH-60L' is not in the shipped unit catalogue, which was built 2026-12-19 from DCS 2.9.27.25183. That "
            "means the build machine did not have it installed -- a separately installed module or a community mod, "
            "which this catalogue leaves out -- or ED added it since. NOT that the type does not exist.");
}

}  // namespace
