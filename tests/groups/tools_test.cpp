// The group creation tools through the server: what they build, what a save keeps, and refusals that change nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/tasks/capability_gates.h"
#include "../support/terrain_pack.h"
#include "wendral/tools/groups/write.h"

namespace {

using namespace write_test;

// Points DCS_INSTALL_PATH at a fresh temporary directory, so results don't depend on a game
// installed on the machine. The tests create it before the Server and keep it as a named local,
// since both members have to live as long as the calls do.
struct NoInstall {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  NoInstall() { env.set("DCS_INSTALL_PATH", dir.str()); }
};

// Clears dirty on the new session, so a flag found set later comes from the tool call under test.
std::string caucasus(Server& s) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  session.dirty = false;
  return session.session_id;
}

// A complete, valid request for one vehicle. Tests add or overwrite single keys, so a refusal can
// be traced to the key they changed.
json ground(const std::string& id, const std::string& name) {
  return {{"mission_id", id},   {"coalition", "blue"},          {"country", "USA"},
          {"vehicle_type", "M-1 Abrams"}, {"name", name}, {"position", {{"x", -10000.0}, {"y", 300000.0}}}};
}

json ship(const std::string& id, const std::string& name) {
  return {{"mission_id", id},         {"coalition", "blue"}, {"country", "USA"},
          {"ship_type", "CVN_71"}, {"name", name},        {"position", {{"x", -50000.0}, {"y", 200000.0}}}};
}

// The units returned refer to the mission's own tables: a change made through node() is a change
// to the mission, which the ammunition test relies on.
std::vector<kestrix::Unit> group_units(Server& s, const std::string& id, std::int64_t group_id) {
  return wendral::tools::write::_find_group(*s.session(id).mission, group_id).group.units();
}

TEST(AddVehicleGroup, DefaultsBuildTheEditorsGroupAndASaveKeepsIt) {
  NoInstall no_install;
  Server s;
  std::string id = caucasus(s);
  Call r = s.call("add_vehicle_group", ground(id, "Armor"));
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["unit_names"], json::array({"Armor-1"}));
  EXPECT_EQ(r.reply["units_moved_to_land"], json::array());
  EXPECT_EQ(r.reply["terrain"]["verdict"], "skipped");
  EXPECT_EQ(r.reply["tree_clear"], nullptr);
  EXPECT_EQ(r.reply["flags_applied"], json::array());
  // The expected list isn't in alphabetical order, so this checks the order of the reply's keys as
  // well as their names.
  std::vector<std::string> keys;
  for (auto& [k, v] : r.reply.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"group_id", "name", "unit_ids", "unit_names", "lat", "lon",
                                            "units_moved_to_land", "terrain", "tree_clear", "flags_applied",
                                            "warnings"}));
  ASSERT_EQ(r.reply["warnings"].size(), 1u) << "with no install, the automatic waypoint-0 actions are unread";
  // rfind with position 0 tests for a prefix. The text after the bracket gives the cause and is
  // left open.
  EXPECT_EQ(r.reply["warnings"][0].get<std::string>().rfind(
                "The Mission Editor's automatic waypoint-0 actions could not be read (", 0), 0u);
  EXPECT_TRUE(s.session(id).dirty);

  // Saving and reopening gives a new session id. The group is read through that one, so the checks
  // below see what the file kept, not what was in memory.
  std::string again = s.save_and_reopen(id);
  Call g = s.call("get_group", {{"mission_id", again}, {"group_id", r.reply["group_id"]}});
  ASSERT_FALSE(g.refused) << g.text;
  const std::string text = g.reply.dump();
  // The dump is compact, so a key and its value can be searched as one string. The quotes make a
  // name match as a whole: "Armor-1" in quotes wouldn't match a longer name.
  for (const char* want : {"\"uncontrollable\":false", "\"Off Road\"", "\"coldAtStart\":false", "\"Armor-1\"",
                           "\"M-1 Abrams\"", "\"playerCanDrive\":true", "\"Turning Point\"", "\"ammo_capacity\""})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;
  // The key is left out, not written as false, when the flag isn't given.
  EXPECT_EQ(text.find("hiddenOnPlanner"), std::string::npos);
}

// Only unit names count as taken. "Alpha-2" is a group's name here and its unit is "Alpha-2-1", so
// the new column gets Alpha-1 to Alpha-3 without a gap.
TEST(AddVehicleGroup, ColumnNamesSkipTakenUnitNamesAndIdsAreNew) {
  NoInstall no_install;
  Server s;
  std::string id = caucasus(s);
  ASSERT_FALSE(s.call("add_vehicle_group", ground(id, "Alpha-2")).refused);  // holds unit Alpha-2-1
  json args = ground(id, "Alpha");
  args["count"] = 3;
  args["heading"] = 90;
  Call r = s.call("add_vehicle_group", args);
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["unit_names"], json::array({"Alpha-1", "Alpha-2", "Alpha-3"}));
  std::vector<kestrix::Unit> units = group_units(s, id, r.reply["group_id"].get<std::int64_t>());
  // Heading 90 faces east, along growing y, so a column trails to the west. The third vehicle is
  // two steps of 40 m behind the lead, at y 300000 - 80, with x unchanged.
  ASSERT_EQ(units.size(), 3u);
  // Heading 90: each vehicle 40 m further west of the lead.
  EXPECT_NEAR(units[2].position()->second, 300000.0 - 80.0, 1e-6);
  EXPECT_NEAR(units[2].position()->first, -10000.0, 1e-6);
  // The first group's single unit holds id 1.
  EXPECT_EQ(r.reply["unit_ids"][0].get<int>(), 2);
}

// The words are given in mixed case and stored in the editor's spelling: "OnRoad" becomes "On
// Road" and "HIGH" becomes "High". Case is all that is forgiven: the refusal table below has "on
// road", with a space, turned down.
TEST(AddVehicleGroup, FlagsAndMoveFormationWordsInAnyCase) {
  NoInstall no_install;
  Server s;
  std::string id = caucasus(s);
  json args = ground(id, "Convoy");
  args["formation"] = "Vee";
  args["move_formation"] = "OnRoad";
  args["skill"] = "HIGH";
  args["hidden"] = false;
  args["late_activation"] = true;
  args["hidden_on_planner"] = false;
  Call r = s.call("add_vehicle_group", args);
  ASSERT_FALSE(r.refused) << r.text;
  // The list names the flags the request gave, even those given as false, and its order isn't that
  // of the request, where late_activation came before hidden_on_planner.
  EXPECT_EQ(r.reply["flags_applied"], json::array({"hidden", "hidden_on_planner", "late_activation"}));
  Call g = s.call("get_group", {{"mission_id", id}, {"group_id", r.reply["group_id"]}});
  const std::string text = g.reply.dump();
  EXPECT_NE(text.find("\"On Road\""), std::string::npos);
  EXPECT_NE(text.find("\"High\""), std::string::npos);
  EXPECT_NE(text.find("\"lateActivation\":true"), std::string::npos);
  // Given as false, the flag is listed as applied, yet no key is written for it.
  EXPECT_EQ(text.find("hiddenOnPlanner"), std::string::npos);
}

TEST(AddVehicleGroup, ATrainCarriesItsCarsAndSaysWhenNoLocomotiveLeads) {
  NoInstall no_install;
  Server s;
  std::string id = caucasus(s);
  json args = ground(id, "Freight");
  args["vehicle_type"] = "Train";
  // The locomotive comes second, so the train starts with a coach. It is still built, and the
  // reply says so under no_locomotive_first.
  args["wagons"] = json::array({"Coach a tank yellow", "Locomotive"});
  Call r = s.call("add_vehicle_group", args);
  // Whether these cars exist depends on the shipped data. Only that one refusal skips the test;
  // any other still fails on the assertion below.
  if (r.refused && r.text.find("is not a railway car") != std::string::npos)
    GTEST_SKIP() << "the shipped railway cars lack one of the test's cars: " << r.text;
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["train"]["wagons"], args["wagons"]);
  EXPECT_TRUE(r.reply["train"].contains("no_locomotive_first"));
  // A train's reply has no terrain part, unlike that of an ordinary vehicle group.
  EXPECT_FALSE(r.reply.contains("terrain"));
  Call g = s.call("get_group", {{"mission_id", id}, {"group_id", r.reply["group_id"]}});
  const std::string text = g.reply.dump();
  EXPECT_NE(text.find("\"On Railroads\""), std::string::npos);
  EXPECT_NE(text.find("\"Train\""), std::string::npos);
}

TEST(AddShipGroup, HullsStaggerSouthEastAndUnitsAreNamedAsTheEditorNamesThem) {
  NoInstall no_install;
  Server s;
  std::string id = caucasus(s);
  json args = ship(id, "Carrier");
  args["count"] = 3;
  args["heading"] = 90;
  args["speed_knots"] = 10.0;
  Call r = s.call("add_ship_group", args);
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["unit_names"], json::array({"Carrier-1", "Carrier-2", "Carrier-3"}));
  // Without a pack the shipped shoreline reads the Black Sea under each hull.
  EXPECT_EQ(r.reply["terrain"]["verdict"], "pass");
  EXPECT_EQ(r.reply["terrain"]["surface"], "WATER");
  EXPECT_EQ(r.reply["waypoint0"]["built_from"], "ED autoActions[ship][Default]");
  auto rec = wendral::tools::write::_find_group(*s.session(id).mission, r.reply["group_id"].get<std::int64_t>());
  auto units = rec.group.units();
  ASSERT_EQ(units.size(), 3u);
  // The hulls are 800 m further south and 800 m further east from one to the next. The third is
  // two steps from the lead, so 1600 m off on both axes.
  EXPECT_EQ(*units[2].position(), std::make_pair(-50000.0 - 1600.0, 200000.0 + 1600.0));
  // Lua lists start at 1, so index 1 is waypoint 0. The stored speed is 10 times 0.514444. The
  // exact knot, 1852/3600, would give 5.1444444 and miss the 1e-9 tolerance.
  const kestrix::Value* speed = at(rec.group.node(), {"route", "points", 1, "speed"});
  ASSERT_NE(speed, nullptr);
  EXPECT_NEAR(*speed->if_real(), 5.14444, 1e-9);
  std::string again = s.save_and_reopen(id);
  Call g = s.call("get_group", {{"mission_id", again}, {"group_id", r.reply["group_id"]}});
  ASSERT_FALSE(g.refused) << g.text;
  EXPECT_NE(g.reply.dump().find("\"CVN_71\""), std::string::npos);
}

// A flat terrain pack of 10 m cells round the origin: land west of y = 0, water east of it.
struct WithGrid {
  // Column iy lies at y = -195 + 10 * iy, so column 19 is at -5 and column 20 at 5. The change of
  // surface between them falls on y = 0. The 21 rows run from x -100 to 100 and the 40 columns
  // from y -195 to 195, so a test position must stay inside that to be read from this grid.
  test_support::TerrainStore store;
  WithGrid() {
    test_support::TerrainHeader h;
    h.grid_h = 21;
    h.grid_w = 40;
    h.xmin = -100;
    h.ymin = -195;
    h.resolution_m = 10;
    store.put("Caucasus.dat", test_support::grid_file(h, [](auto, auto) { return 12; },
                                                      [](auto, std::uint32_t iy) { return iy < 20 ? 1 : 3; }));
  }
};

// Added vehicles continue both the numbering and the line: after Ground-1-3 come -4 and -5, at 20
// m and 40 m east of the last existing unit.
TEST(AddUnitToGroup, VehiclesStepEastAndShipsOnLandAreRefusedBeforeAnyIsAdded) {
  NoInstall no_install;
  Server s;
  std::string id = caucasus(s);
  json g = ground(id, "Ground-1");
  g["count"] = 3;
  g["position"] = {{"x", 100.0}, {"y", -5000.0}};
  Call made = s.call("add_vehicle_group", g);
  ASSERT_FALSE(made.refused) << made.text;
  Call r = s.call("add_unit_to_group", {{"mission_id", id}, {"group_id", made.reply["group_id"]}, {"count", 2}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["added_unit_names"], json::array({"Ground-1-4", "Ground-1-5"}));
  EXPECT_EQ(r.reply["total_unit_count"], 5);
  auto units = group_units(s, id, made.reply["group_id"].get<std::int64_t>());
  EXPECT_EQ(units[3].position()->second, units[2].position()->second + 20.0);
  EXPECT_EQ(units[4].position()->second, units[2].position()->second + 40.0);

  // Created only now, so the vehicle calls above ran without the grid.
  WithGrid grid;
  json sh = ship(id, "Fleet");
  sh["position"] = {{"x", 0.0}, {"y", 10.0}};
  // The start at y 10 is on the grid's water side. The check is switched off for this call all the
  // same, because the group is only the setting for the refusal that follows.
  sh["terrain_check"] = false;
  Call fleet = s.call("add_ship_group", sh);
  ASSERT_FALSE(fleet.refused) << fleet.text;
  s.session(id).dirty = false;
  // Taken right before the refused call, so that a ship added before the refusal, or any other
  // change, would show in the comparison.
  const std::string before = saved_state(s.session(id));
  // The first added ship stands 20 m east (water), the second would too, but from a position on land.
  Call refused = s.call("add_unit_to_group", {{"mission_id", id},
                                              {"group_id", fleet.reply["group_id"]},
                                              {"count", 2},
                                              {"position", {{"x", 0.0}, {"y", -30.0}}}});
  ASSERT_TRUE(refused.refused);
  EXPECT_NE(refused.text.find("is dry land (surface type LAND)"), std::string::npos) << refused.text;
  EXPECT_EQ(saved_state(s.session(id)), before);
  // East of the test grid the shipped shoreline reads the land of Crimea: placed as asked.
  Call next = s.call("add_unit_to_group",
                     {{"mission_id", id}, {"group_id", fleet.reply["group_id"]}, {"terrain_check", false}});
  ASSERT_FALSE(next.refused) << next.text;
  // Had the refused request drawn ids for its two ships, this one would be 3 above the lead
  // instead of 1.
  EXPECT_EQ(next.reply["added_unit_ids"][0], fleet.reply["unit_ids"][0].get<int>() + 1) << "a refusal drew no id";
}

// A unit of another type is a new vehicle with its own type's default ammunition (none for a type the editor
// gives none); a copy of the group's own type carries the source unit's `ammo` as it stands, edited or not.
TEST(AddUnitToGroup, AUnitOfAnotherTypeCarriesItsOwnAmmunition) {
  NoInstall no_install;
  Server s;
  std::string id = caucasus(s);
  Call made = s.call("add_vehicle_group", ground(id, "Armor"));
  ASSERT_FALSE(made.refused) << made.text;
  const std::int64_t group_id = made.reply["group_id"].get<std::int64_t>();
  // The source unit's ammunition as a file might hold it: not the type's default.
  kestrix::TableRef shell = kestrix::Table::make();
  // An `ammo` table is a list of shell entries. This one has a single entry whose name and
  // capacity serve as a marker that can be recognised in the copies.
  shell->set("ammo_capacity", kestrix::Value(std::int64_t{7}));
  shell->set("name", kestrix::Value(std::string("edited")));
  kestrix::TableRef edited = kestrix::Table::make();
  edited->set(std::int64_t{1}, kestrix::Value(shell));
  // Writes straight into the live unit, as no tool call is needed to set up the source.
  group_units(s, id, group_id).back().node()->set("ammo", kestrix::Value(edited));
  // Kept as text from before the calls. Tables are held by reference, so comparing written forms
  // compares the contents and not whether two units share one table.
  const std::string source_ammo = kestrix::dumps(kestrix::Value(edited), "ammo", 1);
  // A missing `ammo` key becomes "(none)", so it can't be mistaken for an empty table.
  const auto ammo_of = [](const kestrix::Unit& u) {
    const kestrix::Value* a = u.node()->find("ammo");
    return a ? kestrix::dumps(*a, "ammo", 1) : std::string("(none)");
  };
  const auto default_of = [](const char* type) {
    kestrix::TableRef t = wendral::editor_defaults::default_ammo(type);
    return t ? kestrix::dumps(kestrix::Value(t), "ammo", 1) : std::string("(none)");
  };
  struct Case {
    const char* unit_type;  // null: none given
    std::string ammo;
  };
  // Each unit is copied from the one added before it.
  const Case cases[] = {
      {nullptr, source_ammo},
      {"M-1 Abrams", source_ammo},
      {"M-60", default_of("M-60")},  // from a source holding the edited table
      {"Hummer", "(none)"},          // from the M-60, which holds its own
  };
  // Guards the M-60 case. Without a default for that type, the expected text would be "(none)",
  // and the case would no longer show that a default replaces the source's table.
  ASSERT_NE(default_of("M-60"), "(none)");
  // The order of the cases matters. The first two hand the edited table on, the M-60 has to
  // replace it, and the Hummer has to drop the M-60's. In another order they would start from
  // different sources.
  for (const Case& c : cases) {
    json args = {{"mission_id", id}, {"group_id", group_id}};
    // With a null type the key is left out of the request altogether, which asks for a copy of the
    // group's own type.
    if (c.unit_type) args["unit_type"] = c.unit_type;
    Call r = s.call("add_unit_to_group", args);
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(ammo_of(group_units(s, id, group_id).back()), c.ammo) << (c.unit_type ? c.unit_type : "no unit_type");
  }
}

TEST(GroupTools, RefusalsLeaveTheWholeMissionAsItWas) {
  NoInstall no_install;
  struct Case {
    const char* tool;
    json args;  // merged over a valid request
    const char* contains;
  };
  // In these initialisers a braced single value such as {"Locomotive"} or {1} becomes a JSON
  // array, while a braced list of pairs such as {{"1", "x"}} becomes an object. An added case has
  // to keep to the form its key expects.
  const Case cases[] = {
      {"add_vehicle_group", {{"name", "Taken"}}, "A group named 'Taken' already exists (id 1)."},
      {"add_vehicle_group", {{"vehicle_type", "T-1000"}}, "Unknown vehicle type 'T-1000'."},
      {"add_vehicle_group", {{"wagons", {"Locomotive"}}}, "wagons is a train's"},
      {"add_vehicle_group", {{"vehicle_type", "Locomotive"}}, "is a railway car"},
      {"add_vehicle_group", {{"country", "Russia"}}, "Russia"},
      {"add_vehicle_group", {{"formation", "circle"}},
       "Unknown formation 'circle'. Must be one of: 'line', 'rectangle', 'scattered', 'star', 'vee'."},
      {"add_vehicle_group", {{"move_formation", "on road"}}, "Unknown move_formation 'on road'."},
      {"add_vehicle_group", {{"skill", "veteran"}}, "Unknown skill 'veteran'."},
      {"add_vehicle_group", {{"count", 100}}, "count"},
      {"add_vehicle_group", {{"vehicle_type", "Train"}, {"wagons", {"Locomotive"}}, {"count", 2}},
       "A train is one unit"},
      {"add_vehicle_group",
       {{"vehicle_type", "2S6 Tunguska"}, {"coalition", "red"}, {"country", "Russia"}, {"clear_trees", false}},
       "clear_trees=false is refused for '2S6 Tunguska'"},
      {"add_ship_group", {{"ship_type", "M-1 Abrams"}}, "Unknown ship type 'M-1 Abrams'."},
      {"add_ship_group", {{"name", "Taken"}}, "A group named 'Taken' already exists"},
      {"add_ship_group", {{"skill", "Client"}}, "Unknown skill 'Client'."},
      {"add_unit_to_group", {{"group_id", 999}}, "group_id 999 is not a group in this mission"},
      {"add_unit_to_group", {{"name", "Taken-1"}}, "A unit named 'Taken-1' already exists (id 1, in group 'Taken')."},
      {"add_unit_to_group", {{"name", "X"}, {"count", 2}}, "name override is only valid with count=1"},
      {"add_unit_to_group", {{"unit_type", "CVN_71"}}, "Unknown vehicle type 'CVN_71' for group 1."},
      {"add_unit_to_group", {{"payload", {{"1", "x"}}}}, "payload override is only valid for aircraft."},
      {"add_unit_to_group", {{"parking_ids", {1}}}, "parking_ids is only valid for airbase aircraft"},
      {"add_unit_to_group", {{"count", 99}}, "count must be from 1 to 98, the Mission Editor's range"},
  };
  // A new server per case keeps the ids fixed: the group "Taken" is number 1 and its unit
  // "Taken-1" is also number 1, as the expected messages state.
  for (const Case& c : cases) {
    Server s;
    std::string id = caucasus(s);
    ASSERT_FALSE(s.call("add_vehicle_group", ground(id, "Taken")).refused);
    s.session(id).dirty = false;
    const std::string before = saved_state(s.session(id));
    // The base request follows the tool. For add_unit_to_group it is only the group id, and that
    // group holds an M-1 Abrams, so aircraft arguments such as payload and parking_ids don't
    // belong to it.
    json args = std::string(c.tool) == "add_ship_group"   ? ship(id, "Fresh")
                : std::string(c.tool) == "add_unit_to_group" ? json{{"mission_id", id}, {"group_id", 1}}
                                                              : ground(id, "Fresh");
    // update() replaces whole top-level keys and keeps the others, so the request differs from a
    // valid one only in what the case lists.
    args.update(c.args);
    Call r = s.call(c.tool, args);
    ASSERT_TRUE(r.refused) << c.tool << " " << c.args.dump() << ": " << r.reply.dump();
    EXPECT_NE(r.text.find(c.contains), std::string::npos) << r.text;
    // Compares the whole saved state and not just the group count, so a stray change anywhere in
    // what is saved fails too.
    EXPECT_EQ(saved_state(s.session(id)), before) << c.tool << " " << c.args.dump();
  }
}

// The stores given for added aircraft are checked as set_payload checks them: a store the airframe carries on no
// pylon, or not on the pylon named, is refused and nothing is added, where only the pylon number was checked.
TEST(AddUnitToGroup, StoresForAddedAircraftAreCheckedAgainstTheAirframesPylons) {
  // The comma expression registers the aircraft types on the first run through this line and then
  // stores true. Being static, it runs once in the process. It has to come before the flight is
  // created, which needs F-16C_50 to be known.
  static const bool registered = (wendral::aircraft_registry::register_types(), true);
  (void)registered;
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  env.set("DCS_INSTALL_PATH", dir.install("dcs"));
  struct Case {
    // Maps a pylon number, written as text, to a store's id. The refusals separate three faults: a
    // store unknown to the airframe, a known store on the wrong pylon, and a pylon that doesn't
    // exist.
    json payload;
    const char* refusal;  // null: accepted
  };
  const Case cases[] = {
      {{{"1", "{BOGUS}"}}, "CLSID '{BOGUS}' is not a known weapon for F-16C_50 on any pylon."},
      {{{"1", "{F376DBEE-4CAE-41BA-ADD9-B2910AC95DEC}"}},
       "CLSID '{F376DBEE-4CAE-41BA-ADD9-B2910AC95DEC}' is not valid on pylon 1 of F-16C_50"},
      {{{"0", "{6CEB49FC-DED8-4DED-B053-E1F033FF72D3}"}}, "Pylon 0 does not exist on F-16C_50"},
      {{{"1", "{6CEB49FC-DED8-4DED-B053-E1F033FF72D3}"}, {"3", ""}}, nullptr},
  };
  for (const Case& c : cases) {
    Server s;
    std::string id = caucasus(s);
    // A flight of the airframe under test, started from a position and not from an airfield. It is
    // the group the extra aircraft joins.
    Call made = s.call("create_untasked_flight", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                                  {"aircraft_type", "F-16C_50"}, {"name", "Viper"},
                                                  {"spawn_position", {{"x", -10000.0}, {"y", 600000.0}}}});
    ASSERT_FALSE(made.refused) << made.text;
    s.session(id).dirty = false;
    const std::string before = saved_state(s.session(id));
    Call r = s.call("add_unit_to_group",
                    {{"mission_id", id}, {"group_id", made.reply["group_id"]}, {"payload", c.payload}});
    // An accepted payload changes the mission, so this case skips the comparison with the earlier
    // state.
    if (!c.refusal) {
      ASSERT_FALSE(r.refused) << r.text;
      continue;
    }
    ASSERT_TRUE(r.refused) << c.payload.dump() << ": " << r.reply.dump();
    EXPECT_NE(r.text.find(c.refusal), std::string::npos) << r.text;
    EXPECT_EQ(saved_state(s.session(id)), before) << c.payload.dump();
  }
}

}  // namespace

namespace {

using namespace write_test;

// A null or non-table value gives an empty set, so a part that only one side has shows up as a
// difference instead of a crash. Keys are taken in their text form, which lets list numbers and
// names share one set.
std::set<std::string> keys_of(const kestrix::Value* v) {
  std::set<std::string> out;
  if (v && v->table())
    for (const kestrix::Entry& e : *v->table()) out.insert(e.key.text_form());
  return out;
}

// Compares key sets, not values, level by level: group, unit, route, first waypoint and its task.
// The two groups differ in type and place, so only their shape can be expected to match.
TEST(AddVehicleGroup, WritesTheKeysTheEditorWritesForAGroupItCreated) {
  SKIP_WITHOUT_FIXTURE("Mission_with_required_modules.miz");
  NoInstall no_install;
  Server s;
  std::string id = s.open("Mission_with_required_modules.miz");
  Call r = s.call("add_vehicle_group", {{"mission_id", id},
                                        {"coalition", "blue"},
                                        {"country", "USA"},
                                        {"vehicle_type", "M-1 Abrams"},
                                        {"name", "Armor"},
                                        {"position", {{"x", -15000.0}, {"y", -54000.0}}}});
  ASSERT_FALSE(r.refused) << r.text;
  kestrix::Mission& m = *s.session(id).mission;
  const kestrix::TableRef ours = wendral::tools::write::_find_group(m, r.reply["group_id"].get<int>()).group.node();
  const kestrix::TableRef editors = wendral::tools::write::_find_group(m, 63).group.node();  // Ground-4
  // keys_of takes a pointer to a Value, so the tables are wrapped in named locals whose addresses
  // can be passed.
  const kestrix::Value our_group(ours), editor_group(editors);
  EXPECT_EQ(keys_of(&our_group), keys_of(&editor_group));
  // The editor's group here is of a type it gives no default ammunition; an M-1 Abrams takes its `ammo` table.
  std::set<std::string> unit_keys = keys_of(at(ours, {"units", 1}));
  // erase() returns the number of keys removed. Expecting 1 proves that the tank has `ammo`, and
  // removing it lets the rest be compared as equal sets.
  EXPECT_EQ(unit_keys.erase("ammo"), 1u);
  EXPECT_EQ(unit_keys, keys_of(at(editors, {"units", 1})));
  EXPECT_EQ(keys_of(at(ours, {"route"})), keys_of(at(editors, {"route"})));
  EXPECT_EQ(keys_of(at(ours, {"route", "points", 1})), keys_of(at(editors, {"route", "points", 1})));
  EXPECT_EQ(keys_of(at(ours, {"route", "points", 1, "task"})), keys_of(at(editors, {"route", "points", 1, "task"})));
}

}  // namespace

namespace {

using namespace write_test;

// The fixture install's action table: EPLRS and the alarm-state option on a vehicle group's waypoint 0.
struct FixtureInstall {
  dcs_test::ScopedEnv env;
  // The cache is cleared after the path is set, or a table read earlier for another install could
  // still be in use.
  FixtureInstall() {
    env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/dcs-actions");
    wendral::dcs_task_filter::clear_cache();
  }
  // Clears it again at the end, so that a later test doesn't get the fixture's table. The
  // destructor body runs before the env member is destroyed.
  ~FixtureInstall() { wendral::dcs_task_filter::clear_cache(); }
};

TEST(AddVehicleGroup, WaypointZeroTakesTheEditorsActionsAndTheSidesNextEplrsNetwork) {
  FixtureInstall install;
  Server s;
  wendral::Session& session = s.pool().new_mission("Caucasus");
  const std::string id = session.session_id;
  json args = {{"mission_id", id},  {"coalition", "blue"}, {"country", "USA"}, {"vehicle_type", "M-1 Abrams"},
               {"name", "First"}, {"position", {{"x", 0.0}, {"y", 300000.0}}}};
  ASSERT_FALSE(s.call("add_vehicle_group", args).refused);
  // The name has to change because a duplicate group name is refused. All else is repeated, so the
  // second group differs only in the network it is given.
  args["name"] = "Second";
  Call r = s.call("add_vehicle_group", args);
  ASSERT_FALSE(r.refused) << r.text;
  const kestrix::TableRef g =
      wendral::tools::write::_find_group(*s.session(id).mission, r.reply["group_id"].get<int>()).group.node();
  // The editor's action is nested: the task list's first entry is a WrappedAction, and the action
  // proper is the table inside its params.
  const kestrix::Value* action = at(g, {"route", "points", 1, "task", "params", "tasks", 1, "params", "action"});
  ASSERT_NE(action, nullptr) << kestrix::dumps(kestrix::Value(g), "g", 0);
  EXPECT_EQ(*at(*action->if_table(), {"id"})->if_text(), "EPLRS");
  // This groupId is the EPLRS network's number, not a group's id, although both happen to be 2 for
  // the second group.
  EXPECT_EQ(*at(*action->if_table(), {"params", "groupId"})->if_integer(), 2) << "the first group holds network 1";
  EXPECT_EQ(*at(g, {"route", "points", 1, "task", "params", "tasks", 1, "id"})->if_text(), "WrappedAction");
  EXPECT_EQ(at(g, {"route", "points", 1, "task", "params", "tasks", 2}), nullptr)
      << "the option the ground action list does not offer is left off";
  // A ship group's waypoint 0 reports what it took and left.
  Call sh = s.call("add_ship_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                      {"ship_type", "CVN_71"}, {"name", "Boat"},
                                      {"position", {{"x", -50000.0}, {"y", 200000.0}}}});
  ASSERT_FALSE(sh.refused) << sh.text;
  EXPECT_EQ(sh.reply["waypoint0"]["table_used"], "ship");
  // The carrier's own TACAN on its default channel, its ICLS and its Link 4; a second carrier takes the next
  // free ones.
  const json& systems = sh.reply["waypoint0"]["unit_systems"];
  // The order of the entries is part of the check: TACAN, then ICLS, then Link 4, all for the one
  // carrier.
  ASSERT_EQ(systems.size(), 3u) << sh.reply.dump();
  EXPECT_EQ(systems[0]["action_id"], "ACTIVATE_TACAN");
  EXPECT_EQ(systems[0]["channel"], 71);
  EXPECT_EQ(systems[1]["action_id"], "ACTIVATE_ICLS");
  EXPECT_EQ(systems[1]["channel"], 1);
  EXPECT_EQ(systems[2]["action_id"], "ACTIVATE_LINK4");
  EXPECT_EQ(systems[2]["frequency"], 331000000);
  // Adding a second hull of the same type must not repeat the first one's channels. ICLS simply
  // goes from 1 to 2, but TACAN can't take 72 and drops to 1.
  Call more = s.call("add_unit_to_group", {{"mission_id", id}, {"group_id", sh.reply["group_id"]}});
  ASSERT_FALSE(more.refused) << more.text;
  const json& added = more.reply["unit_systems_added"];
  ASSERT_EQ(added.size(), 3u) << more.reply.dump();
  EXPECT_EQ(added[0]["channel"], 1) << "71 is taken, and 71 to 75 are the carriers' own";
  EXPECT_EQ(added[0]["unit_id"], more.reply["added_unit_ids"][0]);
  EXPECT_EQ(added[1]["channel"], 2);
}

// The editor's automatic EWR task stays only on a group whose lead the offer check's unit gate lets have it: a
// tank, a truck or a gun loses it (as add_task would refuse it), an early-warning radar keeps it.
TEST(AddVehicleGroup, TheAutomaticActionsPassTheSameUnitGatesAsTheOfferCheck) {
  dcs_test::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/dcs-auto-ewr");
  // Needed after the change of path for the same reason as in FixtureInstall: an action table
  // cached for another install would hide this fixture's.
  wendral::dcs_task_filter::clear_cache();
  Server s;
  const std::string id = s.pool().new_mission("Caucasus").session_id;
  struct Case {
    const char* type;
    // An empty list is a full expectation too: the T-72B and the Ural-375 must end with no action
    // at all, not merely without EWR.
    std::vector<std::string> actions;  // the inner or plain ids on waypoint 0, in order
  } cases[] = {
      {"T-72B", {}}, {"Ural-375", {}}, {"M-109", {"EPLRS"}}, {"M-1 Abrams", {"EPLRS"}}, {"1L13 EWR", {"EWR"}},
  };
  double x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Call r = s.call("add_vehicle_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "CJTF Blue"},
                                          {"vehicle_type", c.type}, {"name", c.type}, {"terrain_check", false},
                                          {"position", {{"x", x += 1000}, {"y", 300000.0}}}});
    ASSERT_FALSE(r.refused) << r.text;
    const kestrix::TableRef g =
        wendral::tools::write::_find_group(*s.session(id).mission, r.reply["group_id"].get<int>()).group.node();
    std::vector<std::string> ids;
    // The pointer is dereferenced in the loop, so the task list has to exist even for a group that
    // is left with no actions.
    const kestrix::Value* tasks = at(g, {"route", "points", 1, "task", "params", "tasks"});
    for (const kestrix::Entry& e : *tasks->table()) {
      // A wrapped action carries its id one level further in, a plain task directly. EPLRS is
      // found through params.action.id; where that path is missing, at() gives null and the
      // entry's own id is used.
      const kestrix::Value* inner = at(*e.value.if_table(), {"params", "action", "id"});
      ids.push_back(*(inner ? inner : at(*e.value.if_table(), {"id"}))->if_text());
    }
    EXPECT_EQ(ids, c.actions);
    // check() returns a value when it refuses, so an empty result means the task is offered. For
    // the M-1 Abrams both sides are false, for the 1L13 EWR both are true. If the gates change,
    // the builder has to change with them.
    const bool offered = !wendral::capability_gates::check("EWR", {c.type}).has_value();
    EXPECT_EQ(offered, std::find(ids.begin(), ids.end(), "EWR") != ids.end()) << "the builder and add_task agree";
  }
  // Drops the fixture's table so that the next test reads its own.
  wendral::dcs_task_filter::clear_cache();
}

}  // namespace
