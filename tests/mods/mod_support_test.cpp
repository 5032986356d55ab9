// Tests of the community-mod export: the reader, registration and its undo, the refresh cycle, status, the
// unknown-type hint, the mod-type queries and staleness.
#include <gtest/gtest.h>

#include "mods_env.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/gamedata/ed_vehicles_data.h"
#include "wendral/gamedata/pylon_rules.h"

namespace {

using namespace mods_test;
namespace ms = wendral::mod_support;
using Mods = ModMachine;

// Follows a mod export from the file to the game data tables and back. read_export keeps the rows
// of mods under the profile, registration adds them to process-wide tables, and the undo takes
// them out again; refresh drives that cycle from the export's file time, and status and the hint
// report on it. Because the tables outlive a test, most tests that register take a text snapshot
// first and compare it after the undo, and entries a test placed itself are erased by hand.
const char* MOD = "MyJetMod";
// These two ids must be in the shipped tables, because the tests use them to show that a mod row
// cannot take over a stock id. The registration test asserts that they are there.
const char* STOCK_PLANE = "F-16C_50";
const char* STOCK_VEHICLE = "T-72B";

// Everything registration may touch, as text, so that two states compare whole.
std::string every_table() {
  json out;
  // The address of each type object goes in beside its id, so a restored map must hold the very
  // same objects and not equal copies. Such a text can be compared only within one run of the
  // program.
  for (auto* m : {&kestrix::plane_map(), &kestrix::helicopter_map()}) {
    json ids = json::array();
    for (const auto& id : m->ids()) ids.push_back(id + "@" + std::to_string(reinterpret_cast<std::uintptr_t>(m->find(id).get())));
    out["maps"].push_back(ids);
  }
  out["types"] = wendral::ed_unit_types::TYPES();
  out["speed"] = wendral::ed_export_data::MAX_SPEED_KMH();
  out["pylons"] = wendral::ed_export_data::pylons();
  out["radios"] = wendral::ed_export_data::radios();
  out["countries"] = wendral::ed_export_data::countries();
  for (const auto& [id, v] : wendral::ed_vehicles_data::VEHICLES())
    out["vehicles"][id] = {v.player_can_drive, v.may_stand_on_water, v.category.value_or("-")};
  for (const auto& [id, g] : wendral::ed_unit_gates::UNITS())
    out["gates"][id] = {g.name, g.flags, g.attributes, g.category.value_or("-")};
  out["tanker"] = wendral::ed_unit_gates::TANKER_TYPE();
  out["rotor"] = wendral::ed_unit_gates::ROTOR_DIAMETER();
  out["tacan"] = wendral::ed_unit_gates::TACAN_DEFAULT_CHANNEL();
  out["waterline"] = wendral::ed_unit_gates::DELTA_WATERLINE();
  // Weapon labels are part of the snapshot because registration adds the mods' stores to the
  // library names as well.
  for (const auto& [clsid, l] : wendral::pylon_rules::_library_weapon_names()) out["labels"][clsid] = {l.name, l.weight};
  return out.dump();
}

// A country the shipped table lists, and a mod export of every kind with the edge rows that matter.
std::string a_country() { return wendral::ed_export_data::countries().begin().key(); }

// Holds rows that register and rows that are refused, one for each reason: an incomplete
// helicopter, two stock ids, a ship with a flight deck, one whose deck is unknown, and a static. A
// test that changes these rows should keep the expected lists of types and reasons in step.
json full_export(const std::string& profile) {
  const std::string dir = profile + "/Mods/aircraft/MyJet";
  // The odd values are deliberate inputs: a number among the attribute texts, a tanker type
  // written as a real, and a channel with a fraction.
  json vehicle = unit_row("ModSAM", "vehicle", MOD,
                          {{"Name", "ModSAM"}, {"attribute", {"SAM", 3}}, {"tanker_type", 1.0}, {"TACAN_def_channel", 71.9}});
  vehicle["ed_category"] = "Air Defence";
  vehicle["canSwim"] = true;
  // This outweighs canSwim: the vehicle must not be allowed to stand on water.
  vehicle["subCategory"] = "SeaShelfObject";
  json boat = unit_row("ModBoat", "vehicle", MOD);
  boat["isPutToWater"] = true;
  json swim1 = unit_row("ModSwim1", "vehicle", MOD);
  // The number 1 instead of true, to show that only a real boolean counts.
  swim1["canSwim"] = 1;
  json helo = plane_row("ModHelo", MOD, "{MOD-POD}");
  helo["category"] = "helicopter";
  helo["definition"] = {{"length", 12}};  // no rotor_diameter: skipped with its text
  // The three ships differ in their attributes: numbers alone mean no flight deck, AircraftCarrier
  // means one, and no attribute list leaves it open. ModJet stands twice in the first country, and
  // 99999 is a country id that goes with no stock entry.
  return export_of(
      profile, {plugin(MOD, dir, "2.1", "My Jet")},
      {plane_row("ModJet", MOD), helo, plane_row(STOCK_PLANE, MOD)},
      {unit_row("ModJet", "plane", MOD, {{"Name", "Mod Jet"}, {"attribute", json::array()}}), vehicle, boat, swim1,
       unit_row("ModShip", "ship", MOD, {{"attribute", json::array({1, 2})}}),
       unit_row("ModCarrier", "ship", MOD, {{"attribute", {0, 1, "AircraftCarrier"}}}),
       unit_row("ModMystery", "ship", MOD), unit_row("ModHangar", "static", MOD),
       unit_row(STOCK_VEHICLE, "vehicle", MOD)},
      {{{"name", "Somewhere"}, {"id", std::stoi(a_country())}, {"unit_types", {"ModJet", "ModJet", "ModCarrier"}}},
       {{"name", "Nowhere"}, {"id", 99999}, {"unit_types", {"ModSAM"}}}},
      {{"{MOD-TANK}", {{"name", "Mod tank"}, {"weight", "heavy"}}}, {"{MOD-POD}", {{"name", "Pod"}, {"weight", 5}}}});
}

TEST_F(Mods, ReaderKeepsOnlyTheModsOwnEntries) {
  const std::string dir = profile + "/Mods/aircraft/MyJet";
  // The mod's folder written with backslashes and capitals still lies under the profile.
  std::string shouty = dir;
  // The cast to unsigned char is needed because toupper has undefined behaviour for negative char
  // values, which bytes beyond ASCII can be.
  for (char& c : shouty) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Of the plugins just one is a mod: Stock lies elsewhere, Profile names the profile folder
  // itself rather than one below it, and the last two are no usable rows. The other lists mix its
  // entries with stock ones to show that the filter follows from the plugins.
  json data = export_of(profile + "/",
                        {plugin("Stock", "/game/Mods/aircraft/Stock"), plugin("Profile", profile), plugin(MOD, shouty),
                         "not a row", {{"fields", {{"id", ""}}}}},
                        {plane_row("ModJet", MOD), plane_row("StockJet", "Stock", "{STOCK-ONLY}")},
                        {unit_row("ModJet", "plane", MOD), unit_row("StockTank", "vehicle", "Stock")},
                        {{{"name", "A"}, {"id", 2}, {"unit_types", {"StockTank"}}},
                         {{"name", "B"}, {"id", 3}, {"unit_types", {"ModJet", "StockTank", "ModJet"}}},
                         {{"name", "C"}, {"id", nullptr}, {"unit_types", {"ModJet"}}}},
                        {{"{MOD-TANK}", {{"name", "T"}}}, {"{STOCK-ONLY}", {{"name", "S"}}}, {"{X}", 3}});
  // The reader does not refuse the file for this format value.
  data["format"] = 2;
  ms::ModExport e = ms::read_export(write_export(data));
  EXPECT_EQ(e.mods.size(), 1u);
  EXPECT_EQ(e.mods[MOD]["version"], "1.0");
  EXPECT_EQ(e.mods[MOD].size(), 5u);
  ASSERT_EQ(e.aircraft.size(), 1u);
  // A kept row comes through unchanged.
  EXPECT_EQ(e.aircraft[0], plane_row("ModJet", MOD));
  EXPECT_EQ(e.units.size(), 1u);
  // Country A has stock units alone and C has no id, so both go. B loses its stock unit but keeps
  // ModJet twice; the repeat is removed at registration, not here.
  EXPECT_EQ(e.countries, json({{"3", {"ModJet", "ModJet"}}}));
  // {STOCK-ONLY} goes together with the one aircraft that carries it.
  EXPECT_EQ(e.weapons, json({{"{MOD-TANK}", {{"name", "T"}}}}));
  EXPECT_EQ(e.script_rev, json(6));
  EXPECT_DOUBLE_EQ(e.mtime, 1.7e9);

  // No writedir: no mods at all.
  data.erase("writedir");
  ms::ModExport none = ms::read_export(write_export(data));
  EXPECT_TRUE(none.mods.empty() && none.aircraft.empty() && none.units.empty() && none.weapons.empty());
}

TEST_F(Mods, ReaderRefusesWhatItCannotRead) {
  const std::string dir = profile + "/Mods/aircraft/MyJet";
  // Gives the text of a good export with one member replaced, so that each case fails for that
  // member alone.
  auto with = [&](const char* key, json value) {
    json d = export_of(profile, {plugin(MOD, dir)}, {plane_row("ModJet", MOD)}, {unit_row("ModJet", "plane", MOD)});
    d[key] = std::move(value);
    return d.dump();
  };
  json no_type = unit_row("X", "vehicle", MOD);
  no_type.erase("type");
  json bad_pylons = plane_row("ModJet", MOD);
  bad_pylons["pylons"] = 7;
  json bad_launchers = plane_row("ModJet", MOD);
  bad_launchers["pylons"][0]["launchers"] = {"text"};
  const struct {
    // The kind is the word that status puts in front of the message, as in "KeyError: a launcher
    // has no CLSID".
    std::string text, kind;
  } cases[] = {
      {"{\"a\": \"\xff\"}", "UnicodeError"},
      {"\xEF\xBB\xBF{}", "JSONError"},
      {"{\"plugins\": [", "JSONError"},
      {"[1, 2]", "TypeError"},
      {with("units", 5), "TypeError"},
      {with("aircraft", true), "TypeError"},
      {with("units", "text"), "TypeError"},
      {with("countries", {{"a", 1}}), "TypeError"},
      {with("weapons", {1, 2}), "TypeError"},
      {with("units", {no_type}), "KeyError"},
      {with("aircraft", {bad_pylons}), "TypeError"},
      {with("aircraft", {bad_launchers}), "TypeError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    try {
      ms::read_export(write_text(c.text));
      ADD_FAILURE() << "read";
    } catch (const ms::ExportError& e) {
      EXPECT_EQ(e.kind, c.kind) << e.what();
    }
  }
  // A plugins member that is no list of rows yields no mods rather than a failure.
  EXPECT_TRUE(ms::read_export(write_text(with("plugins", "text"))).mods.empty());
}

TEST_F(Mods, RegistrationAddsOnlyAndItsUndoRestoresEveryTable) {
  ASSERT_TRUE(kestrix::plane_map().contains(STOCK_PLANE));
  ASSERT_TRUE(wendral::ed_unit_types::TYPES().count(STOCK_VEHICLE));
  // A placeholder an opened mission left for the mod jet, and a stock speed row under its key.
  auto placeholder = std::make_shared<kestrix::FlyingType>(kestrix::plane_type_base());
  placeholder->id = "ModJet";
  // The flag marks the type as a placeholder, which gives way to the mod's own type. An entry
  // without it would count as a stock type and block the registration.
  placeholder->synthesized_mod_type = true;
  kestrix::plane_map().set("ModJet", placeholder);
  wendral::ed_export_data::MAX_SPEED_KMH()["ModJet"] = 123.0;
  // Taken after the placeholder and the speed row are in, so both belong to the state that the
  // undo has to bring back.
  const std::string before = every_table();

  ms::_reset();
  write_export(full_export(profile));
  ASSERT_NE(ms::refresh(), nullptr) << ms::status().dump();
  json st = ms::status();
  // ModJet has both an aircraft row and a unit row but is listed once.
  EXPECT_EQ(st["types"], json({"ModBoat", "ModJet", "ModSAM", "ModShip", "ModSwim1"}));
  json reasons = json::object();
  for (const auto& s : st["skipped"]) reasons[s["type"].get<std::string>()] = s["reason"];
  // A helicopter without a rotor diameter is skipped alone and the rest of the export still
  // registers, unlike a launcher without a CLSID, which makes refresh give up the whole file.
  EXPECT_EQ(reasons, json({{"ModHelo", "ModHelo: no rotor_diameter in the export"},
                           {STOCK_PLANE, "a stock type of the same id answers for it"},
                           {"ModCarrier", "a mod ship with a flight deck is not supported yet"},
                           {"ModMystery", "the export does not say whether this mod ship has a flight deck"},
                           {"ModHangar", "a mod static is not supported yet"},
                           {STOCK_VEHICLE, "a stock type of the same id answers for it"}}));

  auto jet = kestrix::known_type(kestrix::plane_map(), "ModJet");
  ASSERT_NE(jet, nullptr);
  EXPECT_EQ(jet->origin, kestrix::Value(MOD));
  EXPECT_EQ(wendral::ed_export_data::MAX_SPEED_KMH().at("ModJet"), 123.0);  // the row that was there stays
  EXPECT_EQ(wendral::ed_export_data::pylons()["ModJet"],
            json::parse(R"([{"number": 1, "launchers": [{"clsid": "{MOD-TANK}", "forbidden": true}]}])"));
  EXPECT_EQ(wendral::ed_unit_types::TYPES().at("ModShip"), "ship");
  const auto& vehicles = wendral::ed_vehicles_data::VEHICLES();
  EXPECT_FALSE(vehicles.at("ModSAM").may_stand_on_water);  // canSwim, but a sea-shelf object
  EXPECT_TRUE(vehicles.at("ModBoat").may_stand_on_water);
  EXPECT_FALSE(vehicles.at("ModSwim1").may_stand_on_water);  // 1 is not true
  // The real 1.0 is stored as the integer 1, and 71.9 below is cut to 71, not rounded to 72.
  EXPECT_EQ(wendral::ed_unit_gates::TANKER_TYPE().at("ModSAM"), 1);
  EXPECT_EQ(wendral::ed_unit_gates::TACAN_DEFAULT_CHANNEL().at("ModSAM"), 71);
  EXPECT_EQ(wendral::ed_unit_gates::UNITS().at("ModJet").name, "Mod Jet");
  const auto& countries = wendral::ed_export_data::countries()[a_country()]["unit_types"];
  // The export names ModJet twice for this country and it is entered once. ModCarrier was skipped,
  // so the country must not offer it.
  EXPECT_EQ(std::count(countries.begin(), countries.end(), json("ModJet")), 1);
  EXPECT_EQ(std::count(countries.begin(), countries.end(), json("ModCarrier")), 0);
  const auto& label = wendral::pylon_rules::_library_weapon_names().at("{MOD-TANK}");
  EXPECT_EQ(label.name, "Mod tank");
  // The weight was the text "heavy"; the label is kept and its weight left null.
  EXPECT_TRUE(label.weight.is_null());
  // The helicopter the registration skipped is still a kept row of the export, so its store is labelled.
  EXPECT_EQ(wendral::pylon_rules::_library_weapon_names().at("{MOD-POD}").weight, json(5));

  // The queries.
  EXPECT_EQ(ms::mod_of("ModSAM"), json({{"mod", MOD}, {"version", "2.1"}}));
  // The export has a row for this id, but the stock type answers for it, so it belongs to no mod.
  EXPECT_FALSE(ms::mod_of(STOCK_PLANE));
  auto sp = ms::speeds("ModJet");
  ASSERT_TRUE(sp);
  EXPECT_EQ(sp->v_opt, 220.0);
  EXPECT_EQ(sp->v_max_h, 250.5);
  EXPECT_FALSE(sp->v_max);  // a text is no number
  // A vehicle has no aircraft row to take speeds from, so the answer is empty rather than a set of
  // empty values.
  EXPECT_FALSE(ms::speeds("ModSAM"));
  EXPECT_EQ(ms::air_defence_ids(), std::set<std::string>{"ModSAM"});

  // The export goes: everything is as before, the placeholder itself back in its place.
  std::filesystem::remove(export_file());
  // With the file gone, refresh returns null and undoes the registration itself; no separate call
  // is needed.
  EXPECT_EQ(ms::refresh(), nullptr);
  EXPECT_EQ(every_table(), before);
  EXPECT_EQ(kestrix::plane_map().find("ModJet"), placeholder);
  EXPECT_FALSE(ms::mod_of("ModSAM"));
  EXPECT_TRUE(ms::air_defence_ids().empty());
  // These two entries are the test's own, so the undo rightly leaves them, and they have to go
  // before another test looks at the tables.
  kestrix::plane_map().erase("ModJet");
  wendral::ed_export_data::MAX_SPEED_KMH().erase("ModJet");
}

// Numbers past what a 64-bit integer holds (no tanker kind, TACAN channel, country id or pylon the game has) are
// left out of what is registered, and the rest registers; the undo still restores every table.
TEST_F(Mods, NumbersPastAnyIntegerAreLeftOut) {
  const std::string before = every_table();
  const std::string dir = profile + "/Mods/aircraft/MyJet";
  json jet = plane_row("ModJet", MOD);
  // The second pylon is left out for its number, while pylon 1 of the same aircraft stays.
  jet["pylons"].push_back({{"index", 2}, {"number", 1e300}, {"launchers", json::array()}});
  // Converting 1e300 to a 64-bit integer is undefined in C++, so such a number has to be
  // recognised before any conversion.
  write_export(export_of(
      profile, {plugin(MOD, dir)}, {jet},
      {unit_row("ModSAM", "vehicle", MOD, {{"Name", "ModSAM"}, {"tanker_type", 1e300}, {"TACAN_def_channel", -1e300}})},
      {{{"name", "Far"}, {"id", 1e300}, {"unit_types", {"ModSAM"}}},
       {{"name", "Here"}, {"id", std::stod(a_country())}, {"unit_types", {"ModSAM"}}}}));
  const ms::ModExport* exp = ms::refresh();
  ASSERT_NE(exp, nullptr) << ms::status().dump();
  // The reader keeps the far country under its number as text; it is registration that passes it
  // over. The id of the other one is a real, yet a whole one is written without a fraction, so it
  // matches the stock key.
  EXPECT_EQ(exp->countries, json({{"1e+300", {"ModSAM"}}, {a_country(), {"ModSAM"}}}));
  EXPECT_EQ(ms::status()["types"], json({"ModJet", "ModSAM"}));
  EXPECT_EQ(wendral::ed_unit_gates::TANKER_TYPE().count("ModSAM"), 0u);
  EXPECT_EQ(wendral::ed_unit_gates::TACAN_DEFAULT_CHANNEL().count("ModSAM"), 0u);
  EXPECT_EQ(kestrix::known_type(kestrix::plane_map(), "ModJet")->pylons, (std::set<std::int64_t>{1}));
  std::filesystem::remove(export_file());
  EXPECT_EQ(ms::refresh(), nullptr);
  EXPECT_EQ(every_table(), before);
}

TEST_F(Mods, UndoLeavesWhatOthersChangedSinceAndRunsTwiceHarmlessly) {
  const std::string before = every_table();
  ms::ModExport e = ms::read_export(write_export(full_export(profile)));
  ms::Applied applied;
  // Called without refresh, so that the test holds the record of what was added and can run the
  // undo twice from it.
  ms::_apply(e, applied);
  auto other = std::make_shared<kestrix::FlyingType>(kestrix::plane_type_base());
  kestrix::plane_map().set("ModJet", other);
  wendral::ed_unit_types::TYPES()["ModShip"] = "vehicle";
  // The undo may take back only entries that still hold what registration put there. The jet's
  // type object and the ship's kind have both been replaced since, so both must survive, and the
  // second call must find nothing more to do.
  ms::_unapply(applied);
  ms::_unapply(applied);
  EXPECT_EQ(kestrix::plane_map().find("ModJet"), other);
  EXPECT_EQ(wendral::ed_unit_types::TYPES().at("ModShip"), "vehicle");
  kestrix::plane_map().erase("ModJet");
  wendral::ed_unit_types::TYPES().erase("ModShip");
  // Once the two foreign entries are erased the snapshot matches, which shows that everything else
  // was undone.
  EXPECT_EQ(every_table(), before);
}

TEST_F(Mods, AFailurePartWayLeavesNothingRegistered) {
  const std::string before = every_table();
  json data = full_export(profile);
  json broken = plane_row("ModJet2", MOD);
  broken["pylons"][0]["launchers"][0].erase("CLSID");
  // The broken row is the last of the aircraft, behind rows that are good in themselves.
  data["aircraft"].push_back(broken);
  write_export(data);
  EXPECT_EQ(ms::refresh(), nullptr);
  json st = ms::status();
  EXPECT_EQ(st["state"], "unreadable");
  EXPECT_EQ(st["error"], "KeyError: a launcher has no CLSID");
  // The failure must not leave a half-registered mod: the tables are those from before the call.
  EXPECT_EQ(every_table(), before);
}

TEST_F(Mods, RefreshFollowsTheFile) {
  const std::string before = every_table();
  // A mod folder on disk is what makes the hint worth giving; with no export yet it tells how to
  // get one.
  mod_folder("aircraft", "MyJet");
  const std::string hint_none =
      " If it comes from one of your community mods: wendral learns mods from an export DCS makes -- run "
      "install_mod_export, then start DCS once.";
  // Mods on disk, no export yet.
  EXPECT_EQ(ms::status(), json({{"export", export_file()}, {"state", "none"}}));
  EXPECT_EQ(ms::unknown_type_hint(), hint_none);

  write_export(full_export(profile));
  const ms::ModExport* first = ms::refresh();
  ASSERT_NE(first, nullptr);
  // The same address comes back, so callers that ask again with an unchanged file get the export
  // already held.
  EXPECT_EQ(ms::refresh(), first);  // unchanged: nothing read again
  EXPECT_EQ(ms::status()["state"], "current");
  EXPECT_EQ(ms::unknown_type_hint(), "");
  // Holding the old type here also keeps its address from being reused, so the comparison after
  // the next refresh is reliable.
  auto jet = kestrix::plane_map().find("ModJet");

  // Touched: registered again, with new classes.
  set_mtime(export_file(), 1.7e9 + 5);
  ASSERT_NE(ms::refresh(), nullptr);
  EXPECT_NE(kestrix::plane_map().find("ModJet"), jet);

  // Broken: unreadable, and not read again until it changes.
  write_text("{not json", 1.7e9 + 10);
  EXPECT_EQ(ms::refresh(), nullptr);
  EXPECT_EQ(ms::status()["state"], "unreadable");
  EXPECT_EQ(ms::status()["error"].get<std::string>().rfind("JSONError: ", 0), 0u);
  EXPECT_EQ(ms::unknown_type_hint(), hint_none);
  EXPECT_EQ(every_table(), before);
  // The good text gets the same file time as the broken one. The time alone decides, so the file
  // is not read although its content and length differ, and the error stands.
  write_text(full_export(profile).dump(), 1.7e9 + 10);
  EXPECT_EQ(ms::refresh(), nullptr);
  EXPECT_EQ(ms::status()["state"], "unreadable");

  // Deleted: nothing.
  std::filesystem::remove(export_file());
  // status looks at the file by itself; no refresh was called since the file was deleted.
  EXPECT_EQ(ms::status()["state"], "none");

  // Switched off: no export, no hint, whatever the profile holds.
  write_export(full_export(profile));
  // Case and surrounding spaces do not matter, and a value of nothing but spaces also switches the
  // export off.
  for (const char* off : {" OFF ", "none", "  "}) {
    env.set("WENDRAL_MOD_EXPORT", off);
    EXPECT_EQ(ms::status(), json({{"export", nullptr}, {"state", "none"}}));
    EXPECT_EQ(ms::unknown_type_hint(), "");
  }
  // Switching off also undoes what was registered; a full export is still lying in the profile at
  // this point.
  EXPECT_EQ(every_table(), before);
  // A path elsewhere is read from there.
  env.set("WENDRAL_MOD_EXPORT", tmp.file("elsewhere/x.json", full_export(profile).dump()));
  EXPECT_EQ(ms::export_path(), (tmp / "elsewhere/x.json").string());
  EXPECT_NE(ms::refresh(), nullptr);
}

TEST_F(Mods, StalenessComparesFoldersTimesAndVersions) {
  const std::string jet = mod_folder("aircraft", "MyJet", 1.7e9);      // same time as the export: not changed
  const std::string tank = mod_folder("tech", "MyTank", 1.7e9 + 1);   // one second later: changed
  json data = full_export(profile);
  std::string shouty = jet;
  // Backslashes and one at the end must still match the folder on disk, or MyJet would be reported
  // as both added and removed.
  for (char& c : shouty) c = c == '/' ? '\\' : c;
  // Gone and Gone2 have no folder on disk. The second has a display name, and that is what the
  // result shows.
  data["plugins"] = {plugin(MOD, shouty + "\\"), plugin("Tank", tank), plugin("Gone", profile + "/Mods/tech/Gone"),
                     plugin("Gone2", profile + "/Mods/tech/Gone2", "1", "Gone Two")};
  std::filesystem::create_directories(profile + "/Mods/liveries/NoEntry");  // no entry.lua: not a plugin
  mod_folder("aircraft", "Zed");
  mod_folder("aircraft", "alpha");
  ms::ModExport e = ms::read_export(write_export(data));
  json s = ms::staleness(e);
  // Added and changed mods go by folder name, so the plugin Tank appears as MyTank. The names sort
  // by bytes, which puts Zed before alpha.
  EXPECT_EQ(s, json({{"added", {"Zed", "alpha"}}, {"removed", {"Gone", "Gone Two"}}, {"changed", {"MyTank"}},
                     {"dcs_updated", nullptr}}));

  // Versions: a fifth part that agrees is no update; another version is; no install says nothing.
  const struct {
    json exported;
    json updated;
  } versions[] = {{"2.9.30.28536.1", nullptr},
                  {"2.9.31.1 beta", {{"export", "2.9.31.1"}, {"installed", "2.9.30.28536"}}},
                  {nullptr, nullptr}};
  for (const auto& v : versions) {
    e.dcs_version = v.exported;
    EXPECT_EQ(ms::staleness(e)["dcs_updated"], v.updated) << v.exported;
  }
  env.set("DCS_INSTALL_PATH", tmp.dir("nothing"));
  e.dcs_version = "1.0.0.0";
  EXPECT_EQ(ms::staleness(e)["dcs_updated"], nullptr);

  // No Mods folder at all: every exported mod is removed.
  std::filesystem::remove_all(profile + "/Mods");
  // The export held in e is unchanged, so the different answer comes from looking at the disk
  // again on each call.
  s = ms::staleness(e);
  EXPECT_EQ(s["removed"], json({"Gone", "Gone Two", MOD, "Tank"}));
  EXPECT_TRUE(s["added"].empty() && s["changed"].empty());
}

TEST_F(Mods, StatusOfAStaleExportKeepsItsTypesAndHintsAtANewExport) {
  mod_folder("aircraft", "MyJet");
  write_export(full_export(profile));
  // A mod folder that the export does not know makes it stale.
  mod_folder("aircraft", "Another");
  json st = ms::status();
  EXPECT_EQ(st["state"], "stale");
  EXPECT_EQ(st["stale"]["added"], json({"Another"}));
  EXPECT_EQ(st["mods"], json({{{"mod", MOD}, {"version", "2.1"}, {"type", "aircraft"}}}));
  EXPECT_EQ(st["export_dcs_version"], "2.9.30.28536");
  // A stale export still serves: its types stay registered, and only the state and the hint
  // change.
  EXPECT_FALSE(st["types"].empty());
  EXPECT_EQ(ms::unknown_type_hint(),
            " Your mods or DCS have changed since the mods' export was made; if it comes from one of your mods, run "
            "install_mod_export and start DCS once.");
}

TEST_F(Mods, WithoutAProfileThereIsNoExportAndNoHint) {
  // As with the hook, both the variable and the folder go, so that there is no profile to derive
  // an export path from.
  env.set("DCS_SAVED_GAMES", std::nullopt);
  fs::remove_all(profile);
  EXPECT_EQ(ms::export_path(), std::nullopt);
  EXPECT_EQ(ms::status(), json({{"export", nullptr}, {"state", "none"}}));
  EXPECT_EQ(ms::unknown_type_hint(), "");
}

TEST_F(Mods, AModWithoutAVersionAnswersWithNone) {
  json data = full_export(profile);
  // Removes the field entirely instead of setting it to null.
  data["plugins"][0]["fields"].erase("version");
  write_export(data);
  ASSERT_NE(ms::refresh(), nullptr);
  // The version member is still present, as null, so callers can read it without testing for it.
  EXPECT_EQ(ms::mod_of("ModShip"), json({{"mod", MOD}, {"version", nullptr}}));
  EXPECT_FALSE(ms::speeds("ModShip"));
}

}  // namespace
