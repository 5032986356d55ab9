// Warehouses: addressing and capability, the aircraft and weapon list rules, the upkeep, the open's tolerance
// and repair, and the save's completion, each on a small hand-made mission.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/test_env.h"
#include "kestrix/lua_table.h"
#include "kestrix/zip_archive.h"
#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "kestrix/value_json.h"
#include "wendral/gamedata/ed_warehouse_weapons_data.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/mission/open/validate.h"
#include "wendral/mission/warehouses/warehouse_wstypes.h"
#include "wendral/mission/warehouses/warehouses.h"
#include "wendral/tools/warehouses/warehouse_weapons.h"

namespace {

namespace wh = wendral::warehouses;
namespace ws = wendral::warehouse_wstypes;
namespace ww = wendral::tools::warehouse_weapons;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using json = nlohmann::ordered_json;

// The text is a bare Lua table constructor. Prefixing "t = " makes it a chunk that loads can read,
// and the table is then taken back out under that name. Nothing here is checked, so a fixture text
// must parse and must be a table.
TableRef lua(const std::string& text) { return *kestrix::loads("t = " + text)->find("t")->if_table(); }

// Runs f and gives the refusal's text, or "" when nothing was refused.
template <typename F>
std::string refusal_of(F&& f) {
  // Only wendral::Refusal is caught. Another kind of exception passes through and fails the test,
  // so it can't be mistaken for a refusal.
  try {
    f();
  } catch (const wendral::Refusal& e) {
    return e.what();
  }
  return "";
}

// A Caucasus mission: a blue FARP static (unit 5, group 50), a red carrier (unit 6), a ship without parking
// (unit 7) and a vehicle (unit 8); `warehouses` as given.
std::unique_ptr<kestrix::Mission> mission(const std::string& warehouses) {
  // The mission is filled member by member and does not go through the loader, so neither the
  // tolerance nor the repair of an open has run on it. Tests that need those steps call them
  // themselves.
  auto m = std::make_unique<kestrix::Mission>();
  // The ids are chosen so that links can be told apart: the pad is unit 5 in group 50. A supplier
  // link names a unit id and a linkDynTempl names a group id, and the deletion test relies on
  // both.
  m->mission = lua(R"({ ["coalition"] = {
    ["blue"] = { ["country"] = { [1] = { ["id"] = 2,
      ["static"] = { ["group"] = { [1] = { ["groupId"] = 50, ["units"] = { [1] = { ["unitId"] = 5, ["type"] = "FARP", ["name"] = "Pad" } } } } },
      ["vehicle"] = { ["group"] = { [1] = { ["groupId"] = 80, ["units"] = { [1] = { ["unitId"] = 8, ["type"] = "M 818", ["name"] = "Truck" } } } } } } } },
    ["red"] = { ["country"] = { [1] = { ["id"] = 0,
      ["ship"] = { ["group"] = { [1] = { ["groupId"] = 60, ["units"] = {
        [1] = { ["unitId"] = 6, ["type"] = "KUZNECOW", ["name"] = "Kuz" },
        [2] = { ["unitId"] = 7, ["type"] = "REZKY", ["name"] = "Rezky" } } } } } } } } } })");
  // The text is the whole member, with "airports" and "warehouses" as its inner tables. "{}" gives
  // a mission that has neither.
  m->warehouses = lua(warehouses);
  // The terrain supplies the airfield list. The open's tolerance and the completed save are both
  // measured against it, so airfield ids in the fixtures, such as 12, 13 and 14, are Caucasus
  // ones.
  m->terrain = kestrix::make_terrain(wendral::_resolve_terrain("Caucasus"));
  return m;
}

TEST(WarehouseAddress, CapabilityResolutionAndItsRefusals) {
  auto m = mission("{}");
  struct Case {
    std::int64_t unit;
    const char* refusal;  // start of the sentence, or "" when the unit may have a warehouse
  } cases[] = {
      {5, ""},
      {6, ""},
      {7, "Unit 7 ('Rezky', type 'REZKY') is not warehouse-capable."},
      {8, "Unit 8 ('Truck', type 'M 818') is not warehouse-capable."},
      {9, "Unit id 9 not found in this mission. Use list_groups to see all unit IDs."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    std::string text = refusal_of([&] { wh::resolve(*m, std::nullopt, c.unit, true); });
    EXPECT_EQ(text.substr(0, std::string(c.refusal).size()), c.refusal);
  }
  // Resolving stores nothing; the default entry carries the unit's side in capitals.
  wh::Resolution r = wh::resolve(*m, std::nullopt, 6, true);
  EXPECT_TRUE(r.synthesized);
  EXPECT_EQ(wh::unit_entry(*m, 6), nullptr);
  EXPECT_EQ(wh::reply_record(r)["coalition"], "RED");
  EXPECT_EQ(wh::reply_record(r)["dynamic_cargo"], true);
  // With false as the last argument, resolve demands a stored entry. The call above with true
  // built a default for this same unit without storing it, so there is still nothing to find.
  EXPECT_EQ(refusal_of([&] { wh::resolve(*m, std::nullopt, 6, false); }),
            "Unit id 6 has no warehouse entry in this mission.");
  // What counts is whether an id was given, not its value: airfield 0 alone is accepted, and 0
  // together with 0 is refused as giving both.
  EXPECT_EQ(refusal_of([&] { wh::check_ids(0, std::nullopt, "x"); }), "");
  EXPECT_EQ(refusal_of([&] { wh::check_ids(0, 0, "x"); }), "x: provide airdrome_id OR unit_id, not both.");
  EXPECT_EQ(refusal_of([&] { wh::check_ids(std::nullopt, std::nullopt, "x"); }),
            "x: must provide either airdrome_id or unit_id.");
}

TEST(WarehouseAddress, EntriesReadAsTheyStandWithMissingKeysAtNewValues) {
  // A unit entry of a unit the mission no longer has, lacking most keys and holding one of its own.
  auto m = mission(R"({ ["warehouses"] = { [12] = { ["coalition"] = "blue", ["size"] = 7, ["extra"] = 1 } } })");
  // A stored entry is enough to resolve by. Unit 12 does not stand in the mission, so there is no
  // unit name to show and "unit_12" is made from the id.
  wh::Resolution r = wh::resolve(*m, std::nullopt, 12, false);
  EXPECT_EQ(r.name, "unit_12");
  json rec = wh::reply_record(r);
  // The side is put in capitals for the reply alone. The stored text stays "blue", as checked
  // below.
  EXPECT_EQ(rec["coalition"], "BLUE");
  EXPECT_EQ(rec["size"], 7);
  // The entry holds neither of these keys, so 30 and 100 are the values of a new entry, filled in
  // for the reply.
  EXPECT_EQ(rec["periodicity"], 30);
  EXPECT_EQ(rec["jet_init"], 100);
  // Reading rewrites nothing; an edit sets its key alone and keeps the rest.
  EXPECT_EQ(*wh::unit_entry(*m, 12)->find("coalition")->if_text(), "blue");
  // The reply's flat jet_init is stored nested, as InitFuel inside jet_fuel. This entry has no
  // jet_fuel table, so the write has to create one before it can set 50.
  wh::write(*m, r, *wh::field("jet_init"), Value(50));
  // The entry is fetched from the mission again instead of being read through r, which shows that
  // the write reached the stored table.
  TableRef e = wh::unit_entry(*m, 12);
  EXPECT_EQ(*e->find("jet_fuel")->table()->find("InitFuel")->if_integer(), 50);
  EXPECT_TRUE(e->contains("extra"));
  EXPECT_FALSE(e->contains("periodicity"));
}

TEST(WarehouseWeapons, ParseAndResolve) {
  // A wsType reads as an array of exactly four whole numbers or as an object keyed "1" to "4" in
  // whatever order. A fraction such as 24.0, a boolean, a negative number and the dotted text do
  // not read, even where the value looks equal.
  struct Parse {
    const char* value;
    bool reads;
  } parses[] = {
      {"[4, 4, 7, 24]", true},  {R"({"1": 4, "2": 4, "3": 7, "4": 24})", true}, {R"({"4": 24, "3": 7, "2": 4, "1": 4})", true},
      {"[4, 4, 7]", false},     {"[4, 4, 7, 24, 0]", false}, {"[4, 4, 7, -1]", false}, {"[4, 4, 7, 24.0]", false},
      {"[true, 4, 7, 24]", false}, {R"("4.4.7.24")", false}, {"null", false}, {R"({"1": 4, "2": 4, "3": 7, "5": 24})", false},
  };
  for (const Parse& p : parses) {
    SCOPED_TRACE(p.value);
    EXPECT_EQ(ws::parse_wstype(json::parse(p.value)).has_value(), p.reads);
  }
  struct Resolve {
    const char* key;
    const char* entry;
    const char* result;  // the dotted number, or the start of the refusal
  } cases[] = {
      {" 04.4.7.24 ", R"({"initialAmount": 1})", "4.4.7.24"},
      {"AIM-120C", R"({"initialAmount": 1, "wsType": {"1": 4, "2": 4, "3": 7, "4": 106}})", "4.4.7.106"},
      {" 3 ", R"({"initialAmount": 0, "wsType": [4, 5, 9, 31]})", "4.5.9.31"},
      {"Fuel Tank 350 liters", R"({"initialAmount": 1})", "1.3.43.593"},
      {"AIM-120C", R"({"initialAmount": 1, "wsType": [4, 4, 7, 24]})",
       "weapons['AIM-120C'] has wsType [4, 4, 7, 24], but 'AIM-120C' is 4.4.7.106."},
      {"3", R"({"initialAmount": 1})", "weapons['3'] has no wsType."},
      {"x", R"({"initialAmount": 20, "count": 1, "name": "x"})", "weapons['x'] has 'count', 'name', which"},
      {"x", "{}", "weapons['x'] gives no initialAmount."},
      {"x", "20", "weapons['x'] must be an object like {'initialAmount': 20}; got integer."},
      {"x", R"({"initialAmount": true})", "weapons['x'].initialAmount must be a whole number >= 0; got true."},
      {"x", R"({"initialAmount": 20.0})", "weapons['x'].initialAmount must be a whole number >= 0; got 20.0."},
      {"x", R"({"initialAmount": 1, "wsType": "4.4.7.24"})", "weapons['x'].wsType must be four whole numbers, like [4, 4, 7, 7]; got '4.4.7.24'."},
      {"aim-120c", R"({"initialAmount": 1})", "weapons['aim-120c'] is not among the"},
      {"it's", R"({"initialAmount": 1})", "weapons[\"it's\"] is not among the"},
      {"LYSBOMB Illumination bomb", R"({"initialAmount": 1})",
       "weapons['LYSBOMB Illumination bomb'] names 4 different weapons: '4.5.49.11086', '4.5.49.11087', '4.5.49.11088', '4.5.49.11089'."},
      {"Kh-22 (AS-4 Kitchen)", R"({"initialAmount": 1})",
       "weapons['Kh-22 (AS-4 Kitchen)'] is the name DCS 2.9.30 gave 4.4.8.41; DCS 2.9.33 calls it 'Kh-22'."},
  };
  for (const Resolve& c : cases) {
    SCOPED_TRACE(c.key);
    std::string got;
    // resolve returns a pair whose first part is the weapon's number. If it refuses, got stays
    // empty and the refusal's text is compared instead, so one column can hold either outcome.
    std::string text = refusal_of([&] { got = ww::dotted(ww::resolve(c.key, json::parse(c.entry)).first); });
    const std::string& shown = text.empty() ? got : text;
    // The expected text is only the start of what is shown, so a row can leave out the rest of a
    // long refusal, such as a list of suggestions.
    EXPECT_EQ(shown.substr(0, std::string(c.result).size()), c.result);
  }
  // The suggestion stands later in the sentence, so it is searched for instead of being compared
  // from the start. A missing hyphen is not forgiven silently: the key is refused and the near
  // name is offered.
  EXPECT_NE(refusal_of([] { ww::resolve("AIM120C", json{{"initialAmount", 1}}); }).find("Did you mean: 'AIM-120C'?"),
            std::string::npos);
}

TEST(WarehouseWeapons, BuildKeepsOwnEntriesInTheEditorsOrderAndRefusesUnnamedAboveZero) {
  // The warehouse lists a mod's weapon under key 2 and AIM-120C under key 1, plus one entry without a number.
  TableRef current = lua(R"({ [2] = { ["initialAmount"] = 3, ["wsType"] = { 9, 9, 9, 9 } },
    [1] = { ["initialAmount"] = 5, ["wsType"] = { 4, 4, 7, 106 }, ["note"] = "kept" }, [3] = { ["initialAmount"] = 1 } })");
  // No amount is given for the other weapons, so build decides from the current table. Since that
  // table already lists weapons, the ones not named go in at 0.
  ww::Built b = ww::build(current.get(), json{{"MK46 Torpedo", {{"initialAmount", 2}}}}, std::nullopt);
  const auto& rows = wendral::ed_warehouse_weapons_data::WEAPONS();
  ASSERT_EQ(b.table->size(), rows.size() + 1);
  // find gives access to a table that the built one owns. The clone makes a separate table that a
  // Value can hold for the conversion to JSON.
  auto row = [&](std::int64_t key) { return kestrix::as_json(Value(b.table->find(key)->table()->clone())); };
  // Shipped weapons first, in their order, then the mod's; the entry without a number is gone. A wsType is the
  // table the file holds, keyed 1 to 4.
  EXPECT_EQ(row(8), json::parse(R"({"initialAmount": 5, "wsType": {"1": 4, "2": 4, "3": 7, "4": 106}, "note": "kept"})"));
  // The MK46 stands last among the shipped weapons, so its key equals rows.size() and the mod's
  // weapon follows at the next key. These positions, like key 8 for AIM-120C, depend on the order
  // of the weapon data.
  EXPECT_EQ(row(static_cast<std::int64_t>(rows.size())), json::parse(R"({"initialAmount": 2, "wsType": {"1": 4, "2": 8, "3": 11, "4": 398}})"));
  EXPECT_EQ(row(static_cast<std::int64_t>(rows.size()) + 1), json::parse(R"({"initialAmount": 3, "wsType": {"1": 9, "2": 9, "3": 9, "4": 9}})"));
  EXPECT_EQ(row(1)["initialAmount"], 0);  // the warehouse listed weapons, so the rest are listed at 0
  EXPECT_TRUE(b.warnings.empty());
  ASSERT_FALSE(b.notes.empty());
  // rfind with position 0 can match only at the start of the text, so a result of 0 means the note
  // begins with these words.
  EXPECT_EQ(b.notes[0].rfind("This warehouse already listed its weapons", 0), 0u);

  // An empty warehouse would list the rest at 100, and so would others_amount above 0: refused.
  for (std::optional<std::int64_t> amount : {std::optional<std::int64_t>(), std::optional<std::int64_t>(5)}) {
    // With no weapon named and no current table, each shipped weapon counts as one of the rest.
    // Both the missing amount, which stands for 100 here, and the explicit 5 would put them in
    // above 0.
    std::string text = refusal_of([&] { ww::build(nullptr, json::object(), amount); });
    EXPECT_NE(text.find(" of 709 weapons"), std::string::npos) << text;
    // The refusal has to name the way out, which is to ask for 0 explicitly, as the next call
    // does.
    EXPECT_NE(text.find("others_amount=0"), std::string::npos) << text;
  }
  ww::Built only = ww::build(nullptr, json{{"4.4.7.9", {{"initialAmount", 3}}}}, 0);
  EXPECT_EQ(only.warnings.size(), 1u);
  EXPECT_EQ(only.notes[0], "As you asked, the " + std::to_string(rows.size()) +
                               " weapons you did not name were listed at 0 each, so this warehouse holds only the weapons you named.");
  // The name and the dotted number lead to the same weapon, so duplicates are found after
  // resolving and not by comparing keys. json is the ordered kind, so AIM-120C is taken first and
  // the second key is the one refused.
  EXPECT_EQ(refusal_of([] { ww::build(nullptr, json{{"AIM-120C", {{"initialAmount", 1}}}, {"4.4.7.106", {{"initialAmount", 1}}}}, 0); }),
            "weapons['4.4.7.106'] is 4.4.7.106 (AIM-120C), which another entry already gives. Nothing was changed.");
}

TEST(WarehouseAircraft, EditorEntryAndTheRest) {
  TableRef current = lua(R"({ ["planes"] = { ["F-15C"] = { ["initialAmount"] = 9, ["linkDynTempl"] = 7 },
    ["ModJet"] = { ["initialAmount"] = 1 } }, ["other"] = 1 })");
  // The entry comes from three places: initialAmount 2 from the request replaces the old 9,
  // linkDynTempl 7 is carried over from the current entry, and wsType and unlimited are filled in
  // for the type.
  TableRef e = ws::editor_entry("planes", "F-15C", json{{"initialAmount", 2}}, current->find("planes")->table()->find("F-15C")->table());
  // ordered_json objects compare with their key order, so this also fixes the order in which the
  // keys are written.
  EXPECT_EQ(kestrix::as_json(Value(e)),
            json::parse(R"({"initialAmount": 2, "wsType": {"1": 1, "2": 1, "3": 1, "4": 6}, "unlimited": false, "linkDynTempl": 7})"));
  // An aircraft's wsType follows from its type, so a given one is accepted only when it agrees:
  // F-15C is [1, 1, 1, 6], and a last number of 7 is refused. A type in the wrong category gets a
  // refusal that names the right one.
  struct Bad {
    const char* category;
    const char* type;
    const char* fields;
    const char* refusal;
  } bad[] = {
      {"tanks", "F-15C", R"({"initialAmount": 1})", "aircrafts['tanks'] is not a warehouse category."},
      {"planes", "NoSuch", R"({"initialAmount": 1})", "aircrafts['planes']['NoSuch'] is not an aircraft DCS ships"},
      {"planes", "UH-1H", R"({"initialAmount": 1})", "UH-1H goes under aircrafts['helicopters'], not aircrafts['planes']."},
      {"planes", "F-15C", R"({"initialAmount": 1, "count": 2})", "aircrafts['planes']['F-15C'] has 'count', which"},
      {"planes", "F-15C", "{}", "aircrafts['planes']['F-15C'] gives no initialAmount."},
      {"planes", "F-15C", R"({"initialAmount": -1})", "aircrafts['planes']['F-15C'].initialAmount must be a whole number >= 0; got -1."},
      {"planes", "F-15C", R"({"initialAmount": 1, "wsType": [1, 1, 1, 7]})",
       "aircrafts['planes']['F-15C'].wsType is F-15C's own number, [1, 1, 1, 6]; got [1, 1, 1, 7]."},
      {"planes", "F-15C", R"({"initialAmount": 1, "unlimited": 1})", "aircrafts['planes']['F-15C'].unlimited must be true or false; got 1."},
      {"planes", "F-15C", R"({"initialAmount": 1, "linkDynTempl": "a"})", "aircrafts['planes']['F-15C'].linkDynTempl must be a whole number >= 0"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.refusal);
    // The null last argument means there is no current entry to carry values over from, so each
    // refusal comes from the category, type and fields alone.
    std::string text = refusal_of([&] { ws::editor_entry(b.category, b.type, json::parse(b.fields), nullptr); });
    EXPECT_EQ(text.substr(0, std::string(b.refusal).size()), b.refusal);
  }

  // Naming a helicopter: every plane is listed too, the warehouse's own kept, the mod's type and the odd key kept.
  ws::Named named = {{"helicopters", {{"UH-1H", ws::editor_entry("helicopters", "UH-1H", json{{"initialAmount", 4}}, nullptr)}}}};
  // Without an amount, aircraft already listed keep theirs, so F-15C stays at 9, and shipped types
  // that are not listed, such as A-10C, go in at 100. The note's count of 2 is F-15C and ModJet.
  auto [table, notes] = ws::with_the_rest(named, current.get(), std::nullopt);
  const Table& planes = *table->find("planes")->table();
  EXPECT_EQ(*planes.find("F-15C")->table()->find("initialAmount")->if_integer(), 9);
  EXPECT_EQ(*planes.find("A-10C")->table()->find("initialAmount")->if_integer(), 100);
  EXPECT_TRUE(planes.contains("ModJet"));
  EXPECT_TRUE(table->contains("other"));
  EXPECT_EQ(*table->find("helicopters")->table()->find("UH-1H")->table()->find("initialAmount")->if_integer(), 4);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("aircraft types you did not name were listed at 100 each, and the 2 the warehouse already listed"),
            std::string::npos) << notes[0];
  // An explicit amount also overrides what the warehouse lists: F-15C falls from 9 to 0. Only the
  // named UH-1H is meant to keep stock, which is why the note's ending changes.
  auto [zero, zero_notes] = ws::with_the_rest(named, current.get(), 0);
  EXPECT_EQ(*zero->find("planes")->table()->find("F-15C")->table()->find("initialAmount")->if_integer(), 0);
  EXPECT_NE(zero_notes[0].find(", so this warehouse holds only the aircraft you named."), std::string::npos);
}

TEST(WarehouseUpkeep, DeletionTakesTheGroupsWarehousesLinksAndTemplates) {
  auto m = mission(R"({
    ["airports"] = { [12] = { ["suppliers"] = { [1] = { ["Id"] = 5, ["type"] = "warehouses" }, [2] = { ["Id"] = 5, ["type"] = "airports" },
                                                [3] = { ["type"] = "warehouses" } },
                              ["aircrafts"] = { ["planes"] = { ["F-15C"] = { ["initialAmount"] = 1, ["linkDynTempl"] = 50 } },
                                                ["helicopters"] = { ["UH-1H"] = { ["linkDynTempl"] = 51 } } } } },
    ["warehouses"] = { [5] = { ["coalition"] = "BLUE" },
                       [6] = { ["suppliers"] = { [4] = { ["Id"] = 5, ["type"] = "warehouses" } },
                               ["aircrafts"] = { ["helicopters"] = { ["UH-1H"] = { ["linkDynTempl"] = 50, ["initialAmount"] = 2 } } } } } })");
  // This walks to the blue static group, group 50 with unit 5. The path is written out because the
  // test hands over the group table itself and not an id.
  const kestrix::Group pad(*m->mission->find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)->table()
                                ->find("static")->table()->find("group")->table()->find(1)->if_table());
  wh::DeletionRecord rec = wh::remove_for_deleted_group(*m, pad);
  // Two links count: airfield 12's first and the carrier's, both of type "warehouses" with Id 5.
  // Two templates count: the F-15C and the carrier's UH-1H, both linked to group 50. Type
  // "airports" with Id 5 names an airfield, so it does not match.
  EXPECT_EQ(rec.to_json(), json::parse(R"({"warehouses_removed": [5], "supplier_links_removed": 2, "dynamic_templates_unlinked": 2})"));
  const Table& airfield = *wh::airport_table(*m)->find(12)->table();
  EXPECT_EQ(airfield.find("suppliers")->table()->size(), 2u);  // the airfield link and the one without Id stay
  // An unlinked template is set to 0 and its key stays. The link to 51 belongs to another group
  // and is untouched.
  EXPECT_EQ(*airfield.find("aircrafts")->table()->find("planes")->table()->find("F-15C")->table()->find("linkDynTempl")->if_integer(), 0);
  EXPECT_EQ(*airfield.find("aircrafts")->table()->find("helicopters")->table()->find("UH-1H")->table()->find("linkDynTempl")->if_integer(), 51);
  EXPECT_EQ(*wh::unit_entry(*m, 6)->find("aircrafts")->table()->find("helicopters")->table()->find("UH-1H")->table()->find("initialAmount")->if_integer(), 2);
  // A second deletion of the same group finds nothing more.
  EXPECT_EQ(wh::remove_for_deleted_group(*m, pad).to_json(),
            json::parse(R"({"warehouses_removed": [], "supplier_links_removed": 0, "dynamic_templates_unlinked": 0})"));

  // Placement: the red carrier gets a whole red entry; an existing entry stays as it was.
  wh::add_for_placed_unit(*m, 6);
  // The carrier's entry from the fixture has no size and a new one would, so the missing key shows
  // that nothing was filled in or replaced.
  EXPECT_FALSE(wh::unit_entry(*m, 6)->contains("size"));
  // The deletion removed only warehouse data. Unit 5 still stands under blue in the mission, so it
  // can be given a new entry with its side; 20 is the number of keys in a whole entry.
  wh::add_for_placed_unit(*m, 5);
  EXPECT_EQ(wh::unit_entry(*m, 5)->size(), 20u);
  EXPECT_EQ(*wh::unit_entry(*m, 5)->find("coalition")->if_text(), "BLUE");
}

TEST(WarehouseOpenAndSave, ToleranceRepairAndTheSavedMember) {
  auto m = mission(R"({
    ["airports"] = { [999] = { ["coalition"] = "RED" }, ["12"] = { ["coalition"] = "RED" },
                     [13] = { ["coalition"] = "RED", ["aircrafts"] = { ["planes"] = { ["F-15C"] = { ["initialAmount"] = 5 },
                                                                                       ["UH-1H"] = { ["initialAmount"] = 1 } } } } },
    ["warehouses"] = { ["5"] = { ["coalition"] = "blue", ["aircrafts"] = { ["planes"] = { ["ModJet"] = { ["initialAmount"] = 1, ["wsType"] = {} } } } } } })");
  // Text keys are treated differently in the two tables: airfield "12" is dropped, while unit "5"
  // can afterwards be reached as the number 5. Airfield 999 goes because the map has none with
  // that id.
  wh::tolerate_on_open(*m);
  const Table& airports = *wh::airport_table(*m);
  EXPECT_FALSE(airports.contains(999));
  EXPECT_FALSE(airports.contains("12"));
  EXPECT_TRUE(airports.contains(13));
  ASSERT_NE(wh::unit_entry(*m, 5), nullptr);

  // Only an entry whose type is shipped and stands in its own category can be given a wsType, so
  // the record lists F-15C alone. The misplaced UH-1H and the mod's ModJet are left for
  // unrepairable to report.
  json repaired = ws::repair_missing(*m);
  ASSERT_EQ(repaired.size(), 1u);
  EXPECT_EQ(repaired[0]["types"], json::array({"F-15C"}));
  EXPECT_EQ(repaired[0]["airdrome_id"], 13);
  EXPECT_EQ(repaired[0]["message"].get<std::string>().rfind("1 aircraft in the warehouse at ", 0), 0u);
  // airports was taken before the repair and shows its result, so the repair works on the
  // mission's own tables.
  const Table& f15 = *airports.find(13)->table()->find("aircrafts")->table()->find("planes")->table()->find("F-15C")->table();
  EXPECT_EQ(kestrix::as_json(Value(f15.find("wsType")->table()->clone())), json::parse(R"({"1": 1, "2": 1, "3": 1, "4": 6})"));
  // The repair adds the unlimited key along with the wsType, and its place in the table is checked
  // as well.
  EXPECT_EQ(f15.entry_at(2).key.text_form(), "unlimited");
  // The airfield's entry comes before the unit's. ModJet has a wsType key, but its table is empty,
  // which counts as having none.
  std::vector<std::string> warnings = ws::unrepairable(*m);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("aircrafts['planes']['UH-1H'] with no wsType, and it is under the wrong category -- it goes under aircrafts['helicopters']"),
            std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("The warehouse at Pad lists aircrafts['planes']['ModJet'] with no wsType, and it is not an aircraft DCS ships"),
            std::string::npos) << warnings[1];

  // The save writes every airfield whole, partial ones completed, and gives the carrier its default. A file's
  // entry lacking the later flags keeps them off, as the game reads it; one a tool began takes a new one's.
  TableRef begun = Table::make();
  // This stands for an entry that a tool began: it is built in code with only a side, unlike
  // airfield 13, which was read from text. The two must come out of the save with different
  // dynamicCargo values.
  begun->set("coalition", Value("BLUE"));
  wh::airport_table(*m)->set(14, Value(begun));
  TableRef saved = wh::saved_member(*m);
  const Table& out = *saved->find("airports")->table();
  // The counts agree although the mission holds only airfields 13 and 14, so the save adds the
  // other airfields of the map itself.
  EXPECT_EQ(out.size(), m->terrain->airport_list().size());
  const Table& thirteen = *out.find(13)->table();
  EXPECT_EQ(*thirteen.find("coalition")->if_text(), "RED");
  EXPECT_FALSE(*thirteen.find("dynamicCargo")->if_boolean());
  EXPECT_TRUE(*out.find(14)->table()->find("dynamicCargo")->if_boolean());
  EXPECT_EQ(out.find(14)->table()->size(), 20u);
  EXPECT_EQ(*thirteen.find("jet_fuel")->table()->find("InitFuel")->if_integer(), 100);
  // The carrier had no entry and gets a whole one of 20 keys. Unit 7 is a ship without parking, so
  // it must not get one.
  EXPECT_EQ(saved->find("warehouses")->table()->find(6)->table()->size(), 20u);
  EXPECT_FALSE(saved->find("warehouses")->table()->contains(7));
  // An existing unit entry keeps its own spelling of the side in the save. The capitals belong to
  // replies and new entries.
  EXPECT_EQ(*saved->find("warehouses")->table()->find(5)->table()->find("coalition")->if_text(), "blue");
  // The model itself is left as it was.
  EXPECT_EQ(wh::unit_entry(*m, 6), nullptr);
}

// A unit under a coalition key the game does not read stands on no side: the default entry a warehouse tool
// addresses, a placed unit takes and the save completes holds the neutral coalition, as a unit of no side's does;
// the units of blue, red and the neutral side take their side's.
TEST(WarehouseOpenAndSave, AUnitUnderAKeyTheGameDoesNotReadTakesTheNeutralEntry) {
  // The key must match exactly: "Blue" differs only in its capital, and "neutral" lacks the final
  // s of "neutrals". Both end up neutral, the second through the fallback and not as a known side.
  struct Case {
    const char* key;
    const char* coalition;
  } cases[] = {
      {"blue", "BLUE"},       {"red", "RED"},        {"neutrals", "NEUTRAL"},
      {"Blue", "NEUTRAL"},    {"locald", "NEUTRAL"}, {"neutral", "NEUTRAL"},
  };
  const auto side_of = [](const Table* entry) {
    const Value* v = entry ? entry->find("coalition") : nullptr;
    return v && v->if_text() ? *v->if_text() : std::string("<none>");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto m = std::make_unique<kestrix::Mission>();
    // The country id and both units are the same in each row, so a difference in the result can
    // come only from the coalition key.
    m->mission = lua(std::string(R"({ ["coalition"] = { [")") + c.key + R"("] = { ["country"] = { [1] = { ["id"] = 8,
      ["static"] = { ["group"] = { [1] = { ["groupId"] = 50, ["units"] = { [1] = { ["unitId"] = 5, ["type"] = "FARP", ["name"] = "Pad" } } } } },
      ["ship"] = { ["group"] = { [1] = { ["groupId"] = 60, ["units"] = { [1] = { ["unitId"] = 6, ["type"] = "KUZNECOW", ["name"] = "Kuz" } } } } } } } } } })");
    m->warehouses = lua("{}");
    m->terrain = kestrix::make_terrain(wendral::_resolve_terrain("Caucasus"));
    EXPECT_EQ(wh::reply_record(wh::resolve(*m, std::nullopt, 5, true))["coalition"], c.coalition);
    // The save is taken while the mission has no stored entries, so the sides of both the FARP and
    // the carrier come from the defaults it fills in.
    const TableRef saved = wh::saved_member(*m);
    const Table* units = saved->find("warehouses") ? saved->find("warehouses")->table() : nullptr;
    ASSERT_TRUE(units);
    for (std::int64_t id : {5, 6})
      EXPECT_EQ(side_of(units->find(id) ? units->find(id)->table() : nullptr), c.coalition) << id;
    // The placement comes last because it stores an entry. Done earlier, the save would find that
    // entry and would not have to complete the carrier itself.
    wh::add_for_placed_unit(*m, 6);
    EXPECT_EQ(side_of(wh::unit_entry(*m, 6).get()), c.coalition);
  }
}

TEST(WarehouseOpenAndSave, FixtureAirfieldsAndUnitEntriesSurviveASave) {
  const std::string path = std::string(WENDRAL_SHARED_FIXTURES) + "/miz/Forestry_Operations.miz";
  // The fixture missions are shared files that may be absent on a machine, so their absence skips
  // the test and does not fail it.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared fixture missions";
  wendral::model_rules::LoadReport report;
  auto m = wendral::mission_loader::open(path, report);
  ASSERT_TRUE(m->terrain);
  const std::size_t on_map = m->terrain->airport_list().size();
  TableRef saved = wh::saved_member(*m);
  EXPECT_EQ(saved->find("airports")->table()->size(), on_map);
  // A mission may have no unit table, and then there are no entries to lose. Otherwise each stored
  // key must come back, whether or not its unit can have a warehouse.
  if (Table* units = wh::unit_table(*m)) {
    for (const kestrix::Entry& e : *units) EXPECT_TRUE(saved->find("warehouses")->table()->contains(e.key));
  }
}

TEST(WarehouseOpenAndSave, OpeningAHandMadeFileToleratesRepairsAndReports) {
  test_support::TempDir tmp;
  wendral::SessionManager pool;
  // Two paths are needed because the members are read from the first archive while the second is
  // being written.
  const std::string made = (tmp.path() / "made.miz").string(), file = (tmp.path() / "file.miz").string();
  // Saving a new mission yields a complete archive, so only the warehouses member has to be made
  // by hand.
  pool.save(pool.new_mission("Caucasus").session_id, made);
  kestrix::ZipReader in(made);
  TableRef members = lua(R"({
    ["airports"] = { [999] = { ["coalition"] = "RED" }, ["12"] = { ["coalition"] = "RED" },
                     [13] = { ["coalition"] = "BLUE", ["aircrafts"] = { ["planes"] = { ["F-15C"] = { ["initialAmount"] = 5 },
                                                                                        ["UH-1H"] = { ["initialAmount"] = 1 } } } } },
    ["warehouses"] = { ["5"] = { ["coalition"] = "blue", ["size"] = 3 } } })");
  kestrix::ZipWriter out(file);
  // Each member is copied under its own name and only "warehouses" is replaced by the fixture
  // text. What the open repairs or reports about warehouses therefore comes from that text.
  for (const auto& e : in.entries())
    out.add_file(e.name, e.name == "warehouses" ? kestrix::dumps(Value(members), "warehouses", 1) : in.read(e.index));
  // The new archive must be finished before the session pool opens it below.
  out.commit();

  wendral::Session& s = pool.open(file);
  kestrix::Mission& m = *s.mission;
  EXPECT_FALSE(wh::airport_table(m)->contains(999));
  EXPECT_FALSE(wh::airport_table(m)->contains("12"));
  // The new mission has no unit 5, so this resolves through the stored entry alone, and the text
  // key "5" from the file is found by number.
  wh::Resolution r = wh::resolve(m, std::nullopt, 5, false);
  EXPECT_EQ(wh::reply_record(r)["size"], 3);
  ASSERT_FALSE(s.repaired.empty());
  // Other repairs may have been recorded before it, so the test looks at the last record and
  // expects the wsType repair there.
  const json& last = s.repaired.back();
  EXPECT_EQ(last["what"], "wsType");
  EXPECT_EQ(last["airdrome_id"], 13);
  EXPECT_EQ(last["types"], json::array({"F-15C"}));
  // What the open could not fill, validate names.
  const json warnings = wendral::validate_mission(m)["warnings"];
  // validate may give other warnings too, so one that contains these words is enough.
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const json& w) {
    return w.get<std::string>().find("aircrafts['planes']['UH-1H'] with no wsType") != std::string::npos;
  })) << warnings.dump();

  // Saved and opened again: every airfield written whole, nothing left to repair, the unit entry as it was.
  const std::string again = (tmp.path() / "again.miz").string();
  pool.save(s.session_id, again);
  wendral::Session& t = pool.open(again);
  EXPECT_EQ(wh::airport_table(*t.mission)->size(), t.mission->terrain->airport_list().size());
  // The second open may still record other repairs, so only wsType records are ruled out. The
  // misplaced UH-1H still lacks its number, but it can't be repaired and so adds no record.
  for (const json& rec : t.repaired) EXPECT_NE(rec["what"], "wsType");
  EXPECT_EQ(*wh::unit_entry(*t.mission, 5)->find("coalition")->if_text(), "blue");
}

}  // namespace
