// add_template_group through the server: ground and ship templates placed, saved and reopened; the refusals in
// their order, each leaving the mission as it was; a failure after the group exists undone whole.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "../support/closed_refusal.h"
#include "../support/terrain_pack.h"
#include "../support/test_env.h"
#include "../write/support.h"
#include "support.h"
#include "kestrix/lua_table.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/errors.h"
#include "wendral/tools/sites/templates.h"

namespace {

using namespace write_test;
namespace tg = wendral::tools::templates;

// The templates named in this file's tests, such as Column, Frigates and Hawk Pair, come from this
// fixture. The refusal for an unknown name counts 10 of them, so adding or removing one there
// changes that expected sentence.
const std::string kTemplates = std::string(WENDRAL_TEST_FIXTURES) + "/template-groups/templates.lua";

// The shared surroundings with the fixture's templates as the shipped file.
struct Surroundings : templates_test::Surroundings {
  // Passing a path makes the base set DCS_TEMPLATES_FILE and clear DCS_USER_TEMPLATES_FILE, so
  // templates saved by the user of the machine cannot mix in through that variable. Tests declare
  // this object before the Server, so the server is destroyed first and the environment is
  // restored after it.
  Surroundings() : templates_test::Surroundings(kTemplates) {}
};

using templates_test::caucasus;

// Gives the arguments of a call that succeeds with 'Column'; a test overwrites single keys to get
// its own case. x counts metres north and y metres east, so the default point lies 10 km south and
// 300 km east of the map's origin.
json place(const std::string& id, const std::string& tpl, const std::string& name) {
  return {{"mission_id", id}, {"template", tpl}, {"coalition", "blue"}, {"name", name},
          {"position", {{"x", -10000.0}, {"y", 300000.0}}}};
}

using templates_test::whole_mission;

using templates_test::group_named;

using templates_test::at;

// Follows one placement from the reply through the mission tree to the saved and reopened file,
// then places the same template again with its skill and country overridden.
TEST(AddTemplateGroup, AGroundTemplateIsPlacedAsTheEditorPlacesItAndASaveKeepsIt) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  json args = place(id, "Column", "Col");
  // Degrees in the call, radians in the mission: the stored heading of the second unit is compared
  // with pi below.
  args["heading"] = 90;
  const Call r = s.call("add_template_group", args);
  ASSERT_FALSE(r.refused) << r.text;
  // Collecting the keys as they are iterated pins the order of the reply's fields as well as their
  // presence, so a new field has to be entered in the list at its own place.
  std::vector<std::string> keys;
  for (auto& [k, v] : r.reply.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"group_id", "name", "category", "unit_count", "unit_ids", "unit_names",
                                            "template", "country", "country_note", "footprint_m", "lat", "lon",
                                            "terrain", "tree_clear"}));
  EXPECT_EQ(r.reply["unit_names"], json({"Col-1", "Col-2", "Col-3"}));
  EXPECT_EQ(r.reply["template"], json({{"name", "Column"}, {"kind", "vehicle"}, {"source", "shipped"},
                                       {"country", "USA"}, {"unit_count", 3}}));
  EXPECT_EQ(r.reply["country"], "USA");
  EXPECT_EQ(r.reply["country_note"], nullptr);
  // The column is 200 m long with its centroid on the middle unit; the outer units are 100 m from
  // it, and the figure is twice that distance.
  EXPECT_EQ(r.reply["footprint_m"], 200.0) << "units 100 m apart about their centroid";
  // No terrain pack is set up in this test, so the ground check reports itself skipped and the
  // placement still goes ahead.
  EXPECT_EQ(r.reply["terrain"]["verdict"], "skipped");
  // caucasus() cleared the flag, so it can only have been set by the placement.
  EXPECT_TRUE(s.session(id).dirty);

  // The origin on the point; turned by 90, the unit 100 m south stands 100 m west and faces 180.
  kestrix::Table& g = group_named(s, id, "Col");
  // value_at counts from 0, so index 1 is the second unit, the one the refusals call "Unit 2".
  const kestrix::Table& u2 = *g.find("units")->table()->value_at(1).table();
  // The template offset (-100, 0) turned by 90 gives x = -100 * cos 90 = 0 and y = -100 * sin 90 =
  // -100, hence 300000 - 100 = 299900. The tolerance is needed because cos 90 does not come out as
  // exactly 0 in floating point.
  EXPECT_NEAR(at(u2, "x"), -10000.0, 1e-6);
  EXPECT_NEAR(at(u2, "y"), 299900.0, 1e-6);
  // The heading of the call is added to the unit's own: 90 plus 90 makes 180 degrees, which is pi.
  EXPECT_NEAR(at(u2, "heading"), std::numbers::pi, 1e-9);
  std::vector<std::string> skills;
  for (const kestrix::Entry& e : *g.find("units")->table())
    skills.push_back(*e.value.table()->find("skill")->if_text());
  EXPECT_EQ(skills, (std::vector<std::string>{"Excellent", "Good", "Good"})) << "own skill, Good for none or empty";
  const kestrix::Table& wp0 = *g.find("route")->table()->find("points")->table()->value_at(0).table();
  // Speeds in the mission are metres per second, so 20 km/h is stored as 20 / 3.6, about 5.56.
  EXPECT_DOUBLE_EQ(at(wp0, "speed"), 20.0 / 3.6);
  EXPECT_DOUBLE_EQ(at(wp0, "x"), -10000.0);

  // The reopened mission has its own session id. Using it from here on makes the checks read what
  // was written to the file, not the tree still held by the first session.
  const std::string again = s.save_and_reopen(id);
  kestrix::Table& back = group_named(s, again, "Col");
  EXPECT_EQ(back.find("units")->table()->size(), 3u);
  EXPECT_EQ(*back.find("units")->table()->value_at(1).table()->find("type")->if_text(), "Hummer");
  // The group id comes from the reply given before the save, so finding the group with it also
  // shows that ids are kept across saving and reopening.
  const Call got = s.call("get_group", {{"mission_id", again}, {"group_id", r.reply["group_id"]}});
  ASSERT_FALSE(got.refused) << got.text;
  EXPECT_EQ(got.reply.dump().find("Col-3") != std::string::npos, true);

  // Unit names continue past those in use; a given skill sets every unit's; another country gets the note.
  json more = place(id, "Column", "Col-2");
  // 'Col-2' is already the name of a unit in the first group, yet it is accepted as a group name.
  // The skill is accepted in capitals, since matching ignores case.
  more["skill"] = "HIGH";
  more["country"] = "CJTF Blue";
  const Call r2 = s.call("add_template_group", more);
  ASSERT_FALSE(r2.refused) << r2.text;
  EXPECT_EQ(r2.reply["unit_names"], json({"Col-2-1", "Col-2-2", "Col-2-3"}));
  // The same field was null when the group went under USA, the template's own country. Naming
  // another country fills in the note but does not refuse the call.
  EXPECT_EQ(r2.reply["country_note"], "The template was saved for USA; it was placed under CJTF Blue, as asked. The Mission "
                                      "Editor offers a template only under the country it was saved for.");
}

// Ships take the same path as vehicles but differ in the reply: it has a waypoint0 block and no
// tree_clear, and the terrain block reports a surface instead of a slope.
TEST(AddTemplateGroup, AShipTemplateIsOneShipGroupAtTwentyKilometresAnHour) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  json at_sea = place(id, "Frigates", "Pair");
  at_sea["position"] = {{"x", -50000.0}, {"y", 200000.0}};
  const Call r = s.call("add_template_group", at_sea);
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["category"], "ship");
  // The key is left out for ships rather than set to null, so a caller must test for it before
  // reading it.
  EXPECT_FALSE(r.reply.contains("tree_clear"));
  EXPECT_EQ(r.reply["waypoint0"]["built_from"], "ED autoActions[ship][Default]");
  // Without a pack the shipped shoreline reads the Black Sea under both hulls.
  EXPECT_EQ(r.reply["terrain"], json({{"verdict", "pass"}, {"surface", "WATER"}, {"warnings", json::array()}}));
  EXPECT_EQ(r.reply["unit_names"], json({"Pair-1", "Pair-2"}));
  const kestrix::Table& g = group_named(s, id, "Pair");
  const kestrix::Table& wp0 = *g.find("route")->table()->find("points")->table()->value_at(0).table();
  EXPECT_DOUBLE_EQ(at(wp0, "speed"), 20.0 / 3.6);
  EXPECT_DOUBLE_EQ(at(wp0, "y"), 200000.0);
  // No heading is given, so the second hull keeps the template's offset of 800 m south: -50000 -
  // 800 = -50800.
  EXPECT_NEAR(at(*g.find("units")->table()->value_at(1).table(), "x"), -50800.0, 1e-6);
  const std::string again = s.save_and_reopen(id);
  EXPECT_EQ(group_named(s, again, "Pair").find("units")->table()->size(), 2u);
}

// Puts the same two-ship template down twice, the second time either exactly on the first pair or
// 12 m east of it. Coinciding hulls bring a warning for each pair while the call still succeeds;
// at 12 m no such warning appears.
TEST(AddTemplateGroup, AShipTemplatePlacedOnAnothersShipsNamesEachPairOnOnePoint) {
  for (const double apart : {0.0, 12.0}) {
    SCOPED_TRACE(apart);
    // Surroundings, server and mission are made anew on each pass, so the names Pair and Twin are
    // free again and no ships are left over from the pass before.
    Surroundings env;
    Server s;
    const std::string id = caucasus(s);
    json first = place(id, "Frigates", "Pair");
    first["position"] = {{"x", -50000.0}, {"y", 200000.0}};
    ASSERT_FALSE(s.call("add_template_group", first).refused);
    json second = place(id, "Frigates", "Twin");
    second["position"] = {{"x", -50000.0}, {"y", 200000.0 + apart}};
    const Call r = s.call("add_template_group", second);
    ASSERT_FALSE(r.refused) << r.text;
    std::vector<std::string> said;
    // The list may hold warnings of other kinds, so only those with the code under test are kept.
    // The empty default covers a reply that has no warnings key.
    for (const json& w : r.reply.value("warnings", json::array()))
      if (w.value("code", "") == "shared_ship_point") said.push_back(w.value("message", ""));
    const std::string tail =
        " stand 0.0 m apart: DCS spawns the two ships into each other. Give each ship its own place: move_group "
        "moves a ship group with its waypoint 0.";
    // At 0 m Pair-1 meets Twin-1 at x -50000 and Pair-2 meets Twin-2 at x -50800. The crosswise
    // pairs are 800 m apart and are not named. At 12 m the expected list stays empty.
    std::vector<std::string> expected;
    if (apart == 0.0)
      expected = {"'Pair-1' ('Pair') and 'Twin-1' ('Twin')" + tail, "'Pair-2' ('Pair') and 'Twin-2' ('Twin')" + tail};
    EXPECT_EQ(said, expected) << r.text;
  }
}

TEST(AddTemplateGroup, AUsersTemplateUnderAShippedNameIsPlacedAsItsCopyAndIsTheUsers) {
  Surroundings env;
  test_support::TempDir dir;
  const std::string yours = dir.str() + "/templates.lua";
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before the server reads it. The template has the shipped name but one unit where the
  // shipped one has three, so it differs and loads as 'Column-copy'.
  std::ofstream(yours) << "templates = { ['Column'] = { type = 'vehicle', country = 2, units = { { name = 'Hummer' } } } }";
  // The surroundings cleared this variable, so it has to be set after them. install_changed
  // follows, as it does in the surroundings after each change to the environment.
  env.env.set("DCS_USER_TEMPLATES_FILE", yours);
  wendral::dcs_paths::install_changed();
  Server s;
  const std::string id = caucasus(s);
  const Call shipped = s.call("add_template_group", place(id, "Column", "Theirs"));
  const Call copy = s.call("add_template_group", place(id, "Column-copy", "Mine"));
  ASSERT_FALSE(shipped.refused) << shipped.text;
  ASSERT_FALSE(copy.refused) << copy.text;
  EXPECT_EQ(shipped.reply["template"]["source"], "shipped");
  EXPECT_EQ(shipped.reply["unit_count"], 3);
  EXPECT_EQ(copy.reply["template"]["source"], "yours");
  EXPECT_EQ(copy.reply["unit_count"], 1);
  // A lone unit is 0 m from its own centroid, so the footprint is a minimum of 30 m and not 0.
  EXPECT_EQ(copy.reply["footprint_m"], 30.0) << "one unit";
}

TEST(AddTemplateGroup, RefusalsComeInOrderAndChangeNothing) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  // This group makes the name 'Taken' clash in the cases below. It has to be placed before the
  // snapshot, or each comparison with it would fail.
  ASSERT_FALSE(s.call("add_template_group", place(id, "Column", "Taken")).refused);
  // The placement just made marked the mission changed. Without this reset the check at the end of
  // each case could not tell a refused call that set the flag from one that did not.
  s.session(id).dirty = false;
  const std::string before = whole_mission(s, id);
  struct Case {
    // Keys laid over a valid 'Column' call. A value replaces the whole earlier one, so an empty
    // position object removes both coordinates.
    json changes;
    std::string text;  // the whole sentence, or (prefix) how it begins; empty: another module's sentence
    bool prefix = false;
  };
  // Some cases break two rules at once to pin which is tested first: 'Vipers' under the name
  // 'Taken' is refused for its kind, not its name, and 'Taken' on neutral for its name, not its
  // side. 'column' fails because template names are matched by case.
  const std::vector<Case> cases = {
      {{{"template", "column"}},
       "No Mission Editor template named 'column'. 10 are loaded (10 shipped, 0 your own); list_templates lists "
       "them. A template you saved in the editor under a SHIPPED name, and different from DCS's, loads as "
       "'<name>-copy' -- that is what the editor's own picker shows."},
      {{{"template", "Vipers"}, {"name", "Taken"}},
       "'Vipers' is a template of a plane group, and this tool places vehicle and ship templates only: an aircraft "
       "group needs an airfield or an air start, an altitude and a task, which a template does not hold. Nothing was "
       "built. The create_*_flight tools build a flight."},
      {{{"template", "Kindless"}},
       "'Kindless' is a template of a unnamed kind of group, and this tool places vehicle and ship templates only. "
       "Nothing was built."},
      {{{"name", "Taken"}, {"coalition", "neutral"}},
       "A group named 'Taken' already exists (id 1). Delete it first or use a different name."},
      {{{"template", "Nobody's"}},
       "The template \"Nobody's\" was saved for a country this install does not list (id 999), so name one in "
       "country. Nothing was built."},
      {{{"coalition", "red"}}, ""},
      {{{"template", "Train Car"}}, "'ES44AH' is a railway car (", true},
      // The side lists UK without a table yet: the table made to place under goes with the refusal.
      {{{"country", "UK"}}, "UK does not field 'M-113' in DCS: the Mission Editor does not offer it for that country", true},
      {{{"template", "Frigates"}, {"clear_trees", false}},
       "clear_trees is for a template of ground vehicles; a ship template clears none. Nothing was built. Omit "
       "clear_trees."},
      {{{"template", "Hawk Pair"}, {"clear_trees", false}},
       "clear_trees=false is refused for 'Hawk Pair': it holds an air-defence or radar unit, and such a group always "
       "clears the trees around it, so its sensors and launchers are not blocked. Nothing was built. Omit "
       "clear_trees."},
      {{{"skill", "veteran"}},
       "Unknown skill 'veteran'. Must be one of: 'average', 'excellent', 'good', 'high', 'random'."},
      {{{"template", "Veterans"}},
       "Unit 2 of the template 'Veterans' has the skill 'Veteran', which is not one DCS gives a ground unit or a "
       "ship. Give skill to set every unit's. Nothing was built."},
      {{{"template", "Numbered Skill"}},
       "Unit 1 of the template 'Numbered Skill' has the skill 5, which is not one DCS gives a ground unit or a "
       "ship. Give skill to set every unit's. Nothing was built."},
      {{{"position", json::object()}}, ""},
      {{{"template", "Ship Ashore"}},
       "The template 'Ship Ashore' holds 'PERRY', which is not a vehicle type this server knows. Nothing was built."},
  };
  // The cases share one mission, so a change left behind by one would show in its own comparison
  // and in those after it. The name 'Fresh' stays free throughout because no case gets as far as
  // keeping its group.
  for (const Case& c : cases) {
    json args = place(id, "Column", "Fresh");
    for (auto& [k, v] : c.changes.items()) args[k] = v;
    const Call r = s.call("add_template_group", args);
    // ASSERT and not EXPECT: a call that went through would have placed 'Fresh', and the remaining
    // cases would then fail for the wrong reason.
    ASSERT_TRUE(r.refused) << c.changes.dump() << " " << r.text;
    if (c.prefix) {
      EXPECT_EQ(r.text.substr(0, c.text.size()), c.text) << c.changes.dump();
    } else if (!c.text.empty()) {
      // Whole sentences are compared in the closed form that refusals have when they come back
      // through the server. Prefix cases skip this because they look at the opening alone.
      EXPECT_EQ(r.text, test_support::closed(c.text)) << c.changes.dump();
    }
    EXPECT_EQ(whole_mission(s, id), before) << c.changes.dump();
    EXPECT_FALSE(s.session(id).dirty) << c.changes.dump();
  }
}

// Pins the limit from both sides: one metre past the margin is refused, exactly on the margin is
// accepted.
TEST(AddTemplateGroup, AUnitIsRefusedOnlyWhenItStandsMoreThanTheMarginBeyondTheMapsArea) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  // x1 is the northern edge of the area. Taking it from the map's own data, with the margin
  // constant, keeps the test valid if either number changes, apart from the distance quoted in the
  // sentence.
  const std::optional<wendral::map_area::Area> area = wendral::map_area::of(*s.session(id).mission);
  ASSERT_TRUE(area);
  // The template's first unit stands on the point, the others south of it: the first is the furthest north.
  auto at_north = [&](double past, const std::string& name) {
    json args = place(id, "Column", name);
    args["position"] = {{"x", area->x1 + past}, {"y", 300000.0}};
    return s.call("add_template_group", args);
  };
  const std::string before = whole_mission(s, id);
  const Call out = at_north(wendral::map_area::OFF_MAP_MARGIN_M + 1.0, "Beyond");
  ASSERT_TRUE(out.refused);
  // The x coordinate depends on the area's edge, so the sentence is checked as an opening and a
  // closing with that number left out between them.
  const std::string opening = "Unit 1 of 'Beyond', a 'M-113', would stand 100 km outside the map at (x=";
  const std::string closing = ", y=300000): beyond the Mission Editor's area for Caucasus, where ED's own missions go "
                              "no more than 28 km past it. Place the group on the map, or a template whose offsets "
                              "keep it there. Nothing was built.";
  EXPECT_EQ(out.text.substr(0, opening.size()), opening) << out.text;
  EXPECT_TRUE(out.text.ends_with(closing)) << out.text;
  EXPECT_EQ(whole_mission(s, id), before);
  EXPECT_FALSE(s.session(id).dirty);
  // Comes after the comparison with the snapshot, because this call succeeds and changes the
  // mission.
  const Call edge = at_north(wendral::map_area::OFF_MAP_MARGIN_M, "Edge");
  EXPECT_FALSE(edge.refused) << edge.text;
}

// Replaces the tree clearing, a late step, with one that throws. The group is already in the
// mission by then, so the refusal is clean only if the tool takes back what it has built.
TEST(AddTemplateGroup, AFailureAfterTheGroupExistsLeavesTheMissionAsItWas) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  const std::string before = whole_mission(s, id);
  tg::_set_tree_clear_for_tests([](wendral::Session&, const std::vector<kestrix::TableRef>& groups,
                                   const std::string&, std::optional<bool>) -> json {
    // One group handed over proves that it had been built before the failure, so the undo really
    // has something to remove.
    EXPECT_EQ(groups.size(), 1u);
    throw wendral::Refusal("The clearing zone could not be placed.");
  });
  const Call r = s.call("add_template_group", place(id, "Hawk Pair", "Battery"));
  // The replacement is not tied to this test's objects. It is taken out before the first ASSERT,
  // which could leave the function early and let later tests run with a clearing that throws.
  tg::_set_tree_clear_for_tests(nullptr);
  ASSERT_TRUE(r.refused);
  EXPECT_EQ(r.text, test_support::closed("The clearing zone could not be placed."));
  EXPECT_EQ(whole_mission(s, id), before);
  EXPECT_FALSE(s.session(id).dirty);
  // Uses the same name with the real clearing back in place; a remnant of the failed group would
  // get this call refused as a duplicate.
  EXPECT_FALSE(s.call("add_template_group", place(id, "Hawk Pair", "Battery")).refused) << "the name is free again";
}

using WithGrid = test_support::SlopeAndShoreGrid;

TEST(AddTemplateGroup, TheTerrainRefusesWaterUnderAGroundUnitLandUnderAHullAndASteepSite) {
  Surroundings env;
  WithGrid grid;
  Server s;
  const std::string id = caucasus(s);
  // The calls share the name 'G'. That works while they are refused; once one succeeds, the later
  // calls need names of their own, hence 'Dry' and 'Afloat'.
  auto at_point = [&](const std::string& tpl, double x, double y, double heading) {
    json a = place(id, tpl, "G");
    a["position"] = {{"x", x}, {"y", y}};
    a["heading"] = heading;
    return a;
  };
  const std::string before = whole_mission(s, id);
  // Turned by 270 the column runs east from the point, its second unit onto the shallows.
  Call r = s.call("add_template_group", at_point("Column", 0, 950, 270));
  ASSERT_TRUE(r.refused);
  // The one water refusal of ground units, naming the unit, and closed as every refusal is.
  EXPECT_EQ(r.text, "Unit 2 of 'G', a 'Hummer': Requested position (x=0, y=1050) is over shallow water (surface type "
                    "SHALLOW_WATER). Ground units cannot be placed there -- the mission would load and the units would "
                    "do nothing. Options: move the position onto land (find_land_near will suggest one), or pass "
                    "terrain_check=false to override. Nothing was changed.");
  // Turned by 90, the offset of 800 m south becomes 800 m west: the first hull floats at y 1500
  // while the second comes to y 700, which is land.
  r = s.call("add_template_group", at_point("Frigates", 0, 1500, 90));
  ASSERT_TRUE(r.refused) << "the second hull, 800 m west, stands on land";
  EXPECT_NE(r.text.find("Ships (G-2)"), std::string::npos) << "named as its unit is named: " << r.text;
  r = s.call("add_template_group", at_point("Column", 6000, 0, 0));
  ASSERT_TRUE(r.refused);
  EXPECT_NE(r.text.find("slope"), std::string::npos) << r.text;
  // One comparison covers the three refusals above, so it must stay ahead of the first call that
  // succeeds.
  EXPECT_EQ(whole_mission(s, id), before);
  EXPECT_FALSE(s.session(id).dirty);

  // The steep point just refused is accepted with the check switched off, and the reply then has
  // no terrain key, unlike a check that was skipped for lack of data.
  json off = at_point("Column", 6000, 0, 0);
  off["terrain_check"] = false;
  r = s.call("add_template_group", off);
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_FALSE(r.reply.contains("terrain"));
  r = s.call("add_template_group", [&] {
    json a = at_point("Column", 0, 0, 90);
    a["name"] = "Dry";
    return a;
  }());
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["terrain"]["verdict"], "pass");
  r = s.call("add_template_group", [&] {
    json a = at_point("Frigates", 0, 3000, 0);
    a["name"] = "Afloat";
    return a;
  }());
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["terrain"]["verdict"], "pass");
}

TEST(AddTemplateGroup, AnAirDefenceTemplateClearsTheTreesOverIt) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  Call r = s.call("add_template_group", place(id, "Hawk Pair", "Battery"));
  ASSERT_FALSE(r.refused) << r.text;
  // Two units 150 m apart: the zone over their midpoint, three quarters of 75 m.
  EXPECT_EQ(r.reply["tree_clear"]["zone_name"], "treeclear_Battery");
  EXPECT_DOUBLE_EQ(r.reply["tree_clear"]["radius"].get<double>(), 56.25);
  EXPECT_EQ(r.reply["tree_clear"]["trigger_index"], 0);
  // Without the editor's trigger definitions the clearing cannot be built, so nothing is placed.
  env.env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/template-groups");
  wendral::dcs_paths::install_changed();
  // Taken again here because the mission now holds 'Battery' with its zone and trigger.
  const std::string before = whole_mission(s, id);
  r = s.call("add_template_group", place(id, "Hawk Pair", "Second"));
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(whole_mission(s, id), before);
}

// Calls the fielding helper directly through its outcomes: the country kept, CJTF already on the
// side, CJTF moved over from neutral, and CJTF held by the opposing side, which is refused.
TEST(SiteFielding, ACountryThatDoesNotFieldEveryTypeBuildsUnderCjtfOfItsSide) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  wendral::Session& session = s.session(id);
  kestrix::Mission& m = *session.mission;
  auto country = [&](const char* side, const char* name) { return tg::_resolve_country_obj(m, side, name); };
  // Both phrases are built into the refusal's sentence, as the expected text at the end of this
  // test shows.
  const std::string what = "every unit of this site", alternative = "build the site for a country that fields every unit";

  // USA fields both: no substitution, nothing changed.
  const kestrix::TableRef usa = country("blue", "USA");
  // Taken after the country is resolved, since resolving may itself add a table for a country that
  // is listed without one. The same order is kept for UK and the later snapshot.
  const std::string before = whole_mission(s, id);
  // The result is the country to build under and, when it was replaced, a record of the change.
  // That record is empty here, so it must be tested before it is read.
  auto [same, none] = tg::_cjtf_if_unfielded(session, usa, "blue", {"M-113", "Hummer"}, what, alternative);
  EXPECT_FALSE(none);
  EXPECT_EQ(*same->find("name")->if_text(), "USA");
  EXPECT_EQ(whole_mission(s, id), before);

  // UK does not field the M-113 (twice) nor the SA-11 radar: both listed once, in order, under CJTF Blue.
  auto [cjtf, found] = tg::_cjtf_if_unfielded(session, country("blue", "UK"), "BLUE",
                                              {"M-113", "Hummer", "M-113", "SA-11 Buk SR 9S18M1"}, what, alternative);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->to_json(), json({{"cjtf", "CJTF Blue"}, {"chosen", "UK"},
                                    {"unfielded", {"M-113", "SA-11 Buk SR 9S18M1"}}, {"added", false}}))
      << "a new mission puts CJTF Blue on blue";
  EXPECT_EQ(*cjtf->find("name")->if_text(), "CJTF Blue");

  // CJTF Red on neutral without groups moves onto red; on blue it is refused, naming where it sits.
  ASSERT_FALSE(s.call("set_country_coalition", {{"mission_id", id}, {"country", "CJTF Red"}, {"coalition", "neutral"}}).refused);
  auto [red, moved] = tg::_cjtf_if_unfielded(session, country("red", "Russia"), "red", {"M-113"}, what, alternative);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->to_json()["moved_from"], "neutral");
  EXPECT_TRUE(moved->added);
  ASSERT_FALSE(s.call("set_country_coalition", {{"mission_id", id}, {"country", "CJTF Blue"}, {"coalition", "red"}}).refused);
  const kestrix::TableRef uk = country("blue", "UK");
  const std::string held = whole_mission(s, id);
  // Written as try and catch because the sentence is compared too. Without ADD_FAILURE a call that
  // did not throw would let the test pass unnoticed.
  try {
    tg::_cjtf_if_unfielded(session, uk, "blue", {"M-113"}, what, alternative);
    ADD_FAILURE() << "not refused";
  } catch (const wendral::Refusal& e) {
    EXPECT_EQ(std::string(e.what()),
              "UK does not field every unit of this site (M-113), so they go under 'CJTF Blue' -- but this mission has "
              "put 'CJTF Blue' on 'red'. Move it with set_country_coalition(country='CJTF Blue', coalition='blue'), or "
              "build the site for a country that fields every unit. Nothing was built.");
  }
  EXPECT_EQ(whole_mission(s, id), held);
}

TEST(SiteSpawning, UnitNamesFromLabelsAndComponentsByType) {
  using P = tg::Placement;
  const std::vector<P> places = {tg::_place("R", 0, 0, 0, "Radar"), tg::_place("C", 0, 0, 0, "CP"),
                                 tg::_place("L", 0, 0, 0, "LN"),    tg::_place("L", 0, 0, 0, "LN"),
                                 tg::_place("L", 0, 0, 0, "LN")};
  // A label used once stands alone, while a repeated one is numbered from 1 in the order of the
  // placements. A missing or empty label counts as "Unit" and follows the same rule.
  EXPECT_EQ(tg::_unit_names("S", places),
            (std::vector<std::string>{"S Radar", "S CP", "S LN 1", "S LN 2", "S LN 3"}));
  EXPECT_EQ(tg::_unit_names("S", {P{"T", 0, 0, 0, {}}, P{"T", 0, 0, 0, ""}}),
            (std::vector<std::string>{"S Unit 1", "S Unit 2"}));
  EXPECT_EQ(tg::_unit_names("S", {P{"T", 0, 0, 0, {}}}), (std::vector<std::string>{"S Unit"}));
  // The three bearings name the same direction, east, so each gives no northward offset and 100 m
  // of y. The result is the pair of north and east.
  for (double bearing : {90.0, 450.0, -270.0}) {
    const auto [x, y] = tg::_offset_xy(0, 0, bearing, 100);
    EXPECT_NEAR(x, 0, 1e-9) << bearing;
    EXPECT_NEAR(y, 100, 1e-9) << bearing;
  }
  EXPECT_NEAR(tg::_offset_xy(0, 0, -90, 100).second, -100, 1e-9);
  EXPECT_EQ(tg::_resolve_skill("HIGH"), "High");
  EXPECT_THROW(tg::_resolve_skill("veteran"), wendral::Refusal);

  kestrix::TableRef grp = kestrix::Table::make();
  kestrix::TableRef units = kestrix::Table::make();
  // Ids 11 to 15 stand in the order of the five placements. Units are matched to placements by
  // position, so R is 11, C is 12 and the three L are 13 to 15.
  for (std::int64_t id : {11, 12, 13, 14, 15}) {
    kestrix::TableRef u = kestrix::Table::make();
    u->set("unitId", kestrix::Value(id));
    units->push_back(kestrix::Value(u));
  }
  grp->set("units", kestrix::Value(units));
  // The flag decides the shape of a single match: radar, with false, gives the bare id 11, while
  // command, with true, gives the list [12]. A component without a match is left out, but support
  // appears without being asked for, empty here.
  const json components = tg::_components_by_type(
      *grp, places, {{"radar", {"R"}, false}, {"launchers", {"L"}, false}, {"nothing", {"X"}, false},
                     {"command", {"C"}, true}});
  EXPECT_EQ(components, json({{"radar", 11}, {"launchers", {13, 14, 15}}, {"command", {12}}, {"support", json::array()}}));
}

}  // namespace
