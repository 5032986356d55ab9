// add_static through the assembled server: the editor's names, shape, heliport radio and warehouse, the type
// lookup across catalogues, the country rule, and refusals that change nothing; and the heliport radio rule.
#include <gtest/gtest.h>

#include <string>

#include "../support/closed_refusal.h"
#include "../support/terrain_pack.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/placement/heliport_radio.h"

namespace {

using json = nlohmann::ordered_json;
using kestrix::TableRef;
using kestrix::Value;
using write_test::Call;
namespace radio = wendral::heliport_radio;

// Each test gets a fresh server and one new Caucasus mission, so group ids start at 1 and rise by
// one with each static placed. Several tests look groups up by those literal ids, so inserting or
// reordering a placement shifts the numbers that follow it.
class StaticTool : public ::testing::Test {
 protected:
  write_test::Server s;
  std::string id;
  // The dirty flag is cleared by hand here, so that a later true value can only come from the
  // calls a test makes.
  void SetUp() override {
    wendral::Session& m = s.pool().new_mission("Caucasus");
    m.dirty = false;
    id = m.session_id;
  }
  // Fills in mission, position and country where the caller gave none, then expects success.
  // EXPECT does not stop the test, so after an unwanted refusal the reply is still returned and
  // later checks run on it.
  json place(json args) {
    args["mission_id"] = id;
    if (!args.contains("position")) args["position"] = {{"x", -300000.0}, {"y", 700000.0}};
    if (!args.contains("country")) args["country"] = "USA";
    Call c = s.call("add_static", args);
    EXPECT_FALSE(c.refused) << c.text;
    return c.reply;
  }
  // Expects a refusal and returns its text for the caller to match. Unlike place, it supplies no
  // country, so callers pass their own.
  std::string refused(json args) {
    args["mission_id"] = id;
    if (!args.contains("position")) args["position"] = {{"x", -300000.0}, {"y", 700000.0}};
    wendral::Session& session = s.session(id);
    // The mission table, the warehouse table and the dirty flag (as "0" or "1") are joined into
    // one string. Comparing it before and after the call catches a partial write anywhere in
    // either table, as well as a flag raised for a change that never happened.
    const std::string before = kestrix::dumps(Value(session.mission->mission), "m", 1) +
                               kestrix::dumps(Value(session.mission->warehouses), "w", 1) + std::to_string(session.dirty);
    Call c = s.call("add_static", args);
    EXPECT_TRUE(c.refused) << c.text;
    EXPECT_EQ(kestrix::dumps(Value(session.mission->mission), "m", 1) +
                  kestrix::dumps(Value(session.mission->warehouses), "w", 1) + std::to_string(session.dirty),
              before);
    return c.text;
  }
  // The static group of the given id and its first unit.
  std::pair<TableRef, TableRef> group(std::int64_t gid) {
    // Scans the groups for the id. The unit is the front of the group's list, so the group must
    // hold at least one.
    for (const auto& rec : wendral::naming::all_groups(*s.session(id).mission))
      if (rec.group.id() == gid) return {rec.group.node(), rec.group.units().front().node()};
    ADD_FAILURE() << "no group " << gid;
    return {};
  }
  // Warehouse entries are keyed by unit id, not group id. A missing warehouses table, a missing
  // inner "warehouses" key or a value that is not a table all count as no warehouse.
  bool has_warehouse(std::int64_t unit_id) {
    const TableRef& w = s.session(id).mission->warehouses;
    const Value* units = w ? w->find("warehouses") : nullptr;
    return units && units->table() && units->table()->find(unit_id);
  }
};

TEST_F(StaticTool, TheFourNamingCases) {
  // With no name given, the default is the type and the new group's id, hence FARP-1 for group 1.
  // The reply echoes the heading as asked, 45.9, while the stored value differs.
  const json farp = place({{"static_type", "FARP"}, {"heading", 45.9}});
  EXPECT_EQ(farp["name"], "FARP-1");
  EXPECT_EQ(farp["heading"], 45.9);
  auto [g, u] = group(1);
  EXPECT_EQ(*u->find("name"), Value("FARP-1-1"));
  // 45.9 is cut down to 45, not rounded to 46, and stored in radians, about 0.7854.
  EXPECT_NEAR(*u->find("heading")->if_real(), 45 * 3.14159265358979 / 180, 1e-12) << "a heliport faces whole degrees";
  EXPECT_EQ(*g->find("heading"), *u->find("heading"));

  const json pad = place({{"static_type", "SingleHeliPad"}, {"name", "Pad"}});
  EXPECT_EQ(pad["type"], "SINGLE_HELIPAD");
  EXPECT_EQ(*group(2).second->find("name"), Value("Pad")) << "a named heliport's unit takes the name";

  // A named static that is not a heliport gets "-1" added for its unit, even when the name already
  // ends that way: "Pad-1" gives "Pad-1-1".
  const json depot = place({{"static_type", "Warehouse"}, {"name", "Pad-1"}});
  EXPECT_EQ(*group(3).second->find("name"), Value("Pad-1-1"));
  place({{"static_type", "F-16C_50"}, {"name", "Odd"}});
  EXPECT_EQ(*group(4).second->find("name"), Value("Odd-1"));

  // The default name taken by another group: the first free base-N.
  place({{"static_type", "Warehouse"}, {"name", "Warehouse-6"}});
  // This is group 6, so its default would be Warehouse-6, which group 5 has just taken. The search
  // then restarts from 1 and finds Warehouse-1 free.
  const json next = place({{"static_type", "Warehouse"}});
  EXPECT_EQ(next["group_id"], 6);
  EXPECT_EQ(next["name"], "Warehouse-1");
  EXPECT_EQ(*group(6).second->find("name"), Value("Warehouse-1-1"));
  // An empty name is looked up, then treated as none.
  EXPECT_EQ(place({{"static_type", "Warehouse"}, {"name", ""}})["name"], "Warehouse-7");
}

TEST_F(StaticTool, ShapeRadioAndWarehouseByType) {
  const json farp = place({{"static_type", "FARP"}});
  EXPECT_EQ(farp["radio"]["frequency_mhz"], 127.5);
  // Lists the radio fields the caller left out. Two bare strings in braces build a JSON array
  // here, not a key and its value.
  EXPECT_EQ(farp["radio"]["assigned_automatically"], json({"frequency_mhz", "callsign_id"}));
  EXPECT_TRUE(has_warehouse(farp["unit_id"].get<std::int64_t>()));
  // The first FARP holds 127.5 and callsign 1, so the second heliport gets the next step of 0.05
  // MHz and callsign 2. The spelling without a space still resolves to the catalogue's "Invisible
  // FARP".
  const json second = place({{"static_type", "InvisibleFARP"}});
  EXPECT_EQ(second["type"], "Invisible FARP");
  EXPECT_EQ(second["radio"]["frequency_mhz"], 127.55);
  EXPECT_EQ(second["radio"]["callsign_id"], 2);
  auto [g, u] = group(2);
  EXPECT_EQ(*u->find("heliport_modulation"), Value(0));
  EXPECT_EQ(*u->find("category"), Value("Heliports"));

  // Only the transparency is given. The unit then has no effectPreset key at all, while the reply
  // reports the preset as null.
  const json cargo = place({{"static_type", "ammo_cargo"}, {"effect_transparency", 0.5}});
  auto cu = group(3).second;
  EXPECT_EQ(*cu->find("category"), Value("Cargos"));
  EXPECT_EQ(*cu->find("shape_name"), Value("ammo_box_cargo"));
  EXPECT_EQ(*cu->find("canCargo"), Value(true));
  EXPECT_EQ(*cu->find("mass"), Value(1500)) << "the editor's mass of an ammo_cargo";
  EXPECT_EQ(*cu->find("effectTransparency"), Value(0.5));
  EXPECT_FALSE(cu->contains("effectPreset"));
  EXPECT_EQ(cargo["effects"], json({{"effect_preset", nullptr}, {"effect_transparency", 0.5}}));
  EXPECT_FALSE(has_warehouse(cargo["unit_id"].get<std::int64_t>()));

  EXPECT_TRUE(has_warehouse(place({{"static_type", ".Ammunition depot"}})["unit_id"].get<std::int64_t>()));
  // An aircraft type is accepted as a static and keeps its own category. The warnings key is
  // absent from the reply when there is nothing to warn about.
  const json jet = place({{"static_type", "F-16C_50"}});
  EXPECT_EQ(*group(jet["group_id"].get<std::int64_t>()).second->find("category"), Value("Planes"));
  EXPECT_FALSE(jet.contains("warnings"));
  EXPECT_TRUE(s.session(id).dirty);
}

TEST_F(StaticTool, RefusalsChangeNothing) {
  // Takes the group name "Depot" and, through the suffix rule, the unit name "Depot-1". The next
  // two refusals each collide with one of them.
  place({{"static_type", "Warehouse"}, {"name", "Depot"}});
  EXPECT_EQ(refused({{"country", "USA"}, {"static_type", "FARP"}, {"name", "Depot"}}),
            test_support::closed("A group named 'Depot' already exists (id 1). Delete it first or use a different name."));
  EXPECT_NE(refused({{"country", "USA"}, {"static_type", "FARP"}, {"name", "Depot-1"}}).find("A unit named 'Depot-1'"),
            std::string::npos)
      << "a heliport's unit takes its name, so a unit's name is refused too";
  // Country names match by exact case, so "usa" fails although the list offered contains 'USA'.
  // Comparing rfind(text, 0) with 0 is a prefix test.
  const std::string country = refused({{"country", "usa"}, {"static_type", "FARP"}});
  EXPECT_EQ(country.rfind("Country 'usa' not found in mission. Available: ['Abkhazia', ", 0), 0u) << country;
  EXPECT_NE(country.find("'USA'"), std::string::npos);
  // A type no catalogue holds cannot be placed by the game: refused, naming the closest type that is one.
  EXPECT_EQ(refused({{"country", "USA"}, {"static_type", "Warehous"}}),
            "Unknown static type 'Warehous': no catalogue of the game holds it, so the game cannot place it. The "
            "closest is 'Warehouse'. Use list_unit_types(category='static') to find valid ids. Nothing was added.");
  // One near no type the catalogues hold is offered none ('Pier' is nearest 'Tiger_I', which is not near it).
  EXPECT_EQ(refused({{"country", "USA"}, {"static_type", "Pier"}}),
            "Unknown static type 'Pier': no catalogue of the game holds it, so the game cannot place it. Use "
            "list_unit_types(category='static') to find valid ids. Nothing was added.");
  // One that opens with a type's whole name is offered that type.
  EXPECT_NE(refused({{"country", "USA"}, {"static_type", "Bunker_Not_In_Any_Catalogue"}}).find(
                "so the game cannot place it. The closest is 'Bunker'. Use"),
            std::string::npos);
  EXPECT_EQ(place({{"static_type", "Warehouse"}})["group_id"], 2) << "a refusal draws no id";
}

// 10 m cells over x 0..2000, y 0..2000: water where y > 1000, a slope of 0.5 m per metre north of x = 1000.
struct SyntheticGround {
  test_support::TerrainStore store;
  SyntheticGround() {
    test_support::TerrainHeader h;
    // 201 samples at 10 m cover 0 to 2000 with both ends included.
    h.grid_h = 201;
    h.grid_w = 201;
    h.resolution_m = 10;
    // The cast to int matters: ix is unsigned, so without it 10 * ix - 1000 would wrap to a huge
    // value south of x = 1000 and max could not clamp it to 0. At ix = 150 the height is (1500 -
    // 1000) / 2 = 250 m.
    store.put("Caucasus.dat",
              test_support::grid_file(
                  h, [](std::uint32_t ix, std::uint32_t) { return std::max(0, (10 * int(ix) - 1000) / 2); },
                  [](std::uint32_t, std::uint32_t iy) { return 10 * int(iy) > 1000 ? 3 : 1; }));
  }
};

// Three spots are used: (500, 500) is flat land, (500, 1500) flat water and (1500, 500) sloping
// land. The fixture's default position lies outside this grid, so each call passes its own.
TEST_F(StaticTool, ShipsOnWaterEverythingElseOnFlatLand) {
  SyntheticGround ground;
  const auto at = [](double x, double y) { return json{{"x", x}, {"y", y}}; };
  const std::string ashore = refused({{"country", "USA"}, {"static_type", "CVN_71"}, {"position", at(500, 500)}});
  EXPECT_EQ(ashore.rfind("Requested position (x=500, y=500) is dry land (surface type LAND). Ship statics cannot be "
                         "placed there",
                         0),
            0u)
      << ashore;
  const std::string wet = refused({{"country", "USA"}, {"static_type", "Warehouse"}, {"position", at(500, 1500)}});
  EXPECT_NE(wet.find("is over open water (surface type WATER). Warehouses cannot be placed there"), std::string::npos)
      << wet;
  // A rise of 0.5 m per metre is about 26.6 degrees, above the default threshold. The same spot
  // passes further down with a threshold of 60.
  const std::string steep = refused({{"country", "USA"}, {"static_type", "Warehouse"}, {"position", at(1500, 500)}});
  EXPECT_EQ(steep.rfind("Terrain slope at requested position is ", 0), 0u) << steep;
  EXPECT_NE(steep.find("over 30m footprint. Options: move position to flatter terrain, raise slope_threshold_deg, or "
                       "pass terrain_check=false to override."),
            std::string::npos)
      << steep;
  const json moored = place({{"static_type", "CVN_71"}, {"position", at(500, 1500)}});
  EXPECT_EQ(moored["terrain"]["verdict"], "pass");
  EXPECT_EQ(moored["terrain"]["surface"], "WATER");
  // A ship's pass carries no slope figure, so the field is null rather than 0.
  EXPECT_TRUE(moored["terrain"]["slope_deg"].is_null());
  EXPECT_EQ(place({{"static_type", "Warehouse"}, {"position", at(500, 500)}})["terrain"]["verdict"], "pass");
  EXPECT_EQ(place({{"static_type", "Warehouse"}, {"position", at(1500, 500)}, {"slope_threshold_deg", 60}})["terrain"]["verdict"],
            "pass");
  // With the check off, the water spot that refused a Warehouse above is accepted, and the reply
  // has no terrain section at all.
  EXPECT_FALSE(place({{"static_type", "Warehouse"}, {"position", at(500, 1500)}, {"terrain_check", false}})
                   .contains("terrain"));
  // An oil rig stands at sea as a ship does; an oil derrick on either side, taken at sea without a word.
  const std::string rig = refused({{"country", "USA"}, {"static_type", "Oil rig"}, {"position", at(500, 500)}});
  EXPECT_EQ(rig.rfind("Requested position (x=500, y=500) is dry land (surface type LAND). Oil rigs and gas platforms "
                      "cannot be placed there",
                      0),
            0u)
      << rig;
  EXPECT_EQ(place({{"static_type", "Oil rig"}, {"position", at(500, 1500)}})["terrain"]["surface"], "WATER");
  const json derrick = place({{"static_type", "Oil derrick"}, {"position", at(500, 1500)}});
  EXPECT_EQ(derrick["terrain"]["verdict"], "pass");
  EXPECT_EQ(derrick["terrain"]["warnings"], json::array()) << derrick.dump();
  EXPECT_EQ(place({{"static_type", "Oil derrick"}, {"position", at(500, 500)}})["terrain"]["verdict"], "pass");
}

// Calls assign_radio directly on the mission, first with no heliports and then with radio fields
// written into its units by hand.
TEST(HeliportRadio, GridAndCallsignsAgainstTheMission) {
  write_test::Server s;
  wendral::Session& session = s.pool().new_mission("Caucasus");
  kestrix::Mission& m = *session.mission;
  radio::Radio first = radio::assign_radio(m, std::nullopt, std::nullopt);
  EXPECT_EQ(first.frequency_mhz, 127.5);
  EXPECT_EQ(first.callsign_id, 1);
  EXPECT_EQ(first.note, "frequency 127.5 MHz AM and callsign 1 assigned automatically, unique in this mission -- "
                        "tell me if you want specific values.");
  // Heliports on 127.5, 127.6 and the off-grid 127.52, every callsign taken.
  const double freqs[] = {127.5, 127.6, 127.52, 0, 0, 0, 0, 0, 0, 0};
  // Warehouses serve as plain units to carry the radio fields. ASSERT stops the test if one is
  // refused, because the loop below pairs the groups with the ten entries of freqs.
  for (int i = 0; i < 10; ++i) {
    json args = {{"mission_id", session.session_id}, {"country", "USA"}, {"static_type", "Warehouse"},
                 {"position", {{"x", 0}, {"y", 0}}}, {"terrain_check", false}};
    ASSERT_FALSE(s.call("add_static", args).refused);
  }
  int i = 0;
  // Callsigns 1 to 10 are each used once. The units with frequency 0 take up a callsign without
  // occupying a frequency on the grid.
  for (const auto& rec : wendral::naming::all_groups(m)) {
    TableRef u = rec.group.units().front().node();
    u->set("heliport_callsign_id", Value(i + 1));
    u->set("heliport_frequency", Value(freqs[i]));
    ++i;
  }
  // 127.5 is taken and 127.55 is free: the off-grid 127.52 does not block it, though only 0.03 MHz
  // away. Callsign 1 is shared, not unique, so assigned lists the frequency alone.
  radio::Radio r = radio::assign_radio(m, std::nullopt, std::nullopt, false);
  EXPECT_EQ(r.frequency_mhz, 127.55);
  EXPECT_EQ(r.callsign_id, 1);
  EXPECT_EQ(r.assigned, std::vector<std::string>{"frequency_mhz"});
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0], "All 10 DCS heliport callsigns are in use in this mission, so this FARP shares callsign 1. "
                           "Its FREQUENCY is still unique -- frequencies do not run out, only callsigns do.");
  // The last argument only adds a sentence to the warning. Cutting off the length of the shorter
  // text leaves that sentence to compare.
  EXPECT_EQ(radio::assign_radio(m, std::nullopt, std::nullopt, true).warnings[0].substr(r.warnings[0].size()),
            " Pass callsign_id explicitly to choose which one it duplicates.");
  // Checks that the refusal is thrown at all. The try block below would pass silently if nothing
  // were thrown, since its only check sits in the catch.
  EXPECT_THROW(radio::assign_radio(m, std::nullopt, 11.0), radio::RadioRefusal);
  try {
    radio::assign_radio(m, std::nullopt, 11.0);
  } catch (const radio::RadioRefusal& e) {
    EXPECT_STREQ(e.what(), "callsign_id must be 1-10; got 11. DCS offers exactly ten heliport callsigns.");
  }
}

}  // namespace
