// Automatic tree clearing and the scene-clearing triggers over a small stand-in of the editor's vocabulary:
// the type rule, the footprint, the zone's size and name, the one shared trigger, the removal of one zone's
// action, and the placement tools that clear trees under air defence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/closed_refusal.h"
#include "../support/test_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "wendral/triggers/tree_clear.h"
#include "wendral/triggers/trigger_section.h"

namespace {

using json = nlohmann::ordered_json;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using write_test::Call;
namespace tc = wendral::tree_clear;

// The install most tree-clearing tests read the trigger definitions from. Tests that need them
// absent override the variable after SetUp has run.
const std::string VOCABULARY = std::string(WENDRAL_TEST_FIXTURES) + "/zones-install";

// Builds the smallest group these tests need: units carrying a type and a position, with no name,
// id or route. The units are pushed in order, so they sit under keys 1, 2 and so on, as in a
// mission file.
TableRef group_at(std::vector<std::pair<double, double>> points, const char* type = "Ural-375") {
  TableRef g = Table::make();
  TableRef units = Table::make();
  for (const auto& [x, y] : points) {
    TableRef u = Table::make();
    u->set("type", Value(type));
    u->set("x", Value(x));
    u->set("y", Value(y));
    units->push_back(Value(u));
  }
  g->set("units", Value(units));
  return g;
}

TEST(TreeClearRule, TypesAndFootprints) {
  EXPECT_TRUE(tc::is_air_defence("Tor 9A331"));
  EXPECT_FALSE(tc::is_air_defence("Ural-375"));
  EXPECT_GE(tc::AIR_DEFENCE_IDS().size(), 100u);
  // A unit without a type does not count against the others: the missing first entry is passed
  // over and the FARP behind it still qualifies.
  EXPECT_TRUE(tc::types_qualify_for_tree_clear({std::nullopt, "Invisible FARP"}));
  EXPECT_FALSE(tc::types_qualify_for_tree_clear({"FARP_SINGLE_01", std::nullopt}));
  EXPECT_FALSE(tc::types_qualify_for_tree_clear({}));

  // The units become one group and the extra points are handed over separately, so a case can show
  // that both widen the same footprint.
  struct Case {
    std::vector<std::pair<double, double>> units, extra;
    double cx, cy, r;
  };
  // Two units at x 0 and 300 give a centre of 150 and a radius of 150. One unit at the origin with
  // extra points 20 m out on both axes keeps its centre and reaches sqrt(20² + 20²) = 28.28, so
  // the radius goes to the farthest corner and not to a side.
  const std::vector<Case> cases = {
      {{{1000, 2000}}, {}, 1000, 2000, 0},
      {{{0, 0}, {300, 0}}, {}, 150, 0, 150},
      {{{0, 0}}, {{20, 20}, {20, -20}, {-20, 20}, {-20, -20}}, 0, 0, 28.284271247461902},
  };
  for (const Case& c : cases) {
    const auto f = tc::site_footprint({group_at(c.units)}, c.extra);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->cx, c.cx);
    EXPECT_DOUBLE_EQ(f->cy, c.cy);
    EXPECT_DOUBLE_EQ(f->radius_m, c.r);
  }
  // A group without units has no position at all. That must stay distinct from a single unit,
  // which does give a footprint, with radius 0.
  EXPECT_FALSE(tc::site_footprint({Table::make()}));
  // No clearing asked and none qualifying, or clearing refused: nothing is read, even without definitions.
  test_support::ScopedEnv env;
  // The path leads nowhere, so a call that did try to read the definitions would throw. That is
  // what gives the two no-throw checks their meaning.
  env.set("DCS_INSTALL_PATH", "/nonexistent/wendral-no-install");
  EXPECT_NO_THROW(tc::require_definitions_before_building({"Ural-375"}, std::nullopt));
  EXPECT_NO_THROW(tc::require_definitions_before_building({"Tor 9A331"}, false));
  // An explicit true needs the definitions even with an empty type list, because the request alone
  // decides that a clearing will be written.
  EXPECT_ANY_THROW(tc::require_definitions_before_building({}, true));
}

// Gives each test its own server and mission pool. The server is constructed before SetUp sets the
// install path, and some tests change the path halfway, so they rely on the definitions being
// looked up when a call needs them.
class TreeClearing : public ::testing::Test {
 protected:
  void SetUp() override { env.set("DCS_INSTALL_PATH", VOCABULARY); }
  test_support::ScopedEnv env;
  write_test::Server s;
  // The unsaved mark is cleared so that a later check of it speaks about the call under test and
  // not about creating the mission.
  wendral::Session& fresh() {
    wendral::Session& m = s.pool().new_mission("Caucasus");
    m.dirty = false;
    return m;
  }
  // The returned references point at the mission's own tables: a test that edits a trigger through
  // them edits the mission.
  std::vector<TableRef> triggers(wendral::Session& m) { return wendral::trigger_section::triggers(*m.mission); }
  std::vector<Value> actions(const TableRef& t) { return kestrix::_lua_list(t->find("actions")); }
};

TEST_F(TreeClearing, OneSharedTriggerCarriesEveryZone) {
  wendral::Session& m = fresh();
  // With nullopt the unit types decide: the Tor group is wired and the trucks below are not. An
  // explicit false overrules a qualifying type, and an explicit true overrules a type that does
  // not qualify.
  const json a = tc::maybe_wire_tree_clear(m, {group_at({{0, 0}, {40, 0}}, "Tor 9A331")}, "Site", std::nullopt);
  EXPECT_EQ(a, json({{"zone_id", 1}, {"zone_name", "treeclear_Site"}, {"radius", 15.0}, {"trigger_index", 0}}));
  EXPECT_TRUE(m.dirty);
  EXPECT_TRUE(tc::maybe_wire_tree_clear(m, {group_at({{0, 0}})}, "Trucks", std::nullopt).is_null());
  EXPECT_TRUE(tc::maybe_wire_tree_clear(m, {group_at({{0, 0}}, "Tor 9A331")}, "Hidden", false).is_null());
  const json b = tc::maybe_wire_tree_clear(m, {group_at({{0, 0}})}, "Site", true);
  // The name treeclear_Site is taken by the first zone, so a counter is appended, starting at #2.
  // The direct call below then gets #3.
  EXPECT_EQ(b["zone_name"], "treeclear_Site#2");
  EXPECT_EQ(b["radius"], 100.0);
  EXPECT_EQ(b["trigger_index"], 0);
  EXPECT_EQ(tc::wire_tree_clear(m, {0, 0}, 2, "Site")["zone_name"], "treeclear_Site#3");
  ASSERT_EQ(triggers(m).size(), 1u);
  const TableRef shared = triggers(m)[0];
  EXPECT_EQ(*shared->find("comment"), Value("Tree clearing"));
  EXPECT_EQ(*shared->find("predicate"), Value("triggerStart"));
  const std::vector<Value> acts = actions(shared);
  // Three clearings were wired and two calls answered null, so three actions show that the null
  // answers added nothing. The second action belongs to zone 2.
  ASSERT_EQ(acts.size(), 3u);
  EXPECT_EQ(*acts[1].table()->find("zone"), Value(2));
  EXPECT_EQ(*acts[1].table()->find("objects_mask"), Value(1));

  // A user's condition makes it a trigger of its own: the next clearing starts a new shared trigger.
  TableRef cond = Table::make();
  cond->set("predicate", Value("c_flag_is_true"));
  cond->set("flag", Value("1"));
  TableRef rules = Table::make();
  rules->push_back(Value(cond));
  shared->set("rules", Value(rules));
  // This is the fourth zone made, so it has id 4, and its action stands alone in the new trigger.
  // The removals at the end depend on both facts.
  EXPECT_EQ(tc::wire_tree_clear(m, {0, 0}, 40, "Late")["trigger_index"], 1);
  // The shared trigger (three actions) loses one: two left, keyed 1 and 2.
  shared->set("rules", Value(Table::make()));
  // The actions for zones 1, 2 and 3 lose the middle one. Zone 3's action must move from key 3 to
  // key 2, since a gap would break the list.
  EXPECT_EQ(tc::remove_clear_action(*m.mission, 2),
            json({{"trigger_index", 0}, {"trigger_removed", false}, {"renumbered", false}}));
  EXPECT_EQ(actions(shared).size(), 2u);
  EXPECT_TRUE(shared->find("actions")->table()->find(2));
  // The first trigger's only action removed: the trigger goes and the later one moves down.
  EXPECT_EQ(tc::remove_clear_action(*m.mission, 1), json({{"trigger_index", 0}, {"trigger_removed", false}, {"renumbered", false}}));
  // Zone 3 holds the last action, so the trigger itself goes. Zone 4's trigger slides from index 1
  // to 0, which is what renumbered reports.
  EXPECT_EQ(tc::remove_clear_action(*m.mission, 3), json({{"trigger_index", 0}, {"trigger_removed", true}, {"renumbered", true}}));
  // Zone 4's trigger is now found at index 0. Nothing follows it, so its removal renumbers
  // nothing, and asking again gives null.
  EXPECT_EQ(tc::remove_clear_action(*m.mission, 4), json({{"trigger_index", 0}, {"trigger_removed", true}, {"renumbered", false}}));
  EXPECT_TRUE(tc::remove_clear_action(*m.mission, 4).is_null());
}

// A trigger that also shows a message does more than clear trees, so removal answers null and both
// actions stay.
TEST_F(TreeClearing, AClearingActionBesideAnotherActionIsLeftAlone) {
  wendral::Session& m = fresh();
  tc::wire_tree_clear(m, {0, 0}, 0, "Site");
  TableRef msg = Table::make();
  msg->set("predicate", Value("a_out_text_delay"));
  triggers(m)[0]->find("actions")->table()->push_back(Value(msg));
  EXPECT_TRUE(tc::remove_clear_action(*m.mission, 1).is_null());
  EXPECT_EQ(actions(triggers(m)[0]).size(), 2u);
}

TEST_F(TreeClearing, WithoutDefinitionsNoZoneIsLeftBehind) {
  wendral::Session& m = fresh();
  env.set("DCS_INSTALL_PATH", "/nonexistent/wendral-no-install");
  // The whole mission is compared as text. A zone stored before the definitions were found missing
  // would remain without its action and show up here.
  const std::string before = kestrix::dumps(Value(m.mission->mission), "m", 1);
  EXPECT_ANY_THROW(tc::wire_tree_clear(m, {0, 0}, 40, "Site"));
  EXPECT_EQ(kestrix::dumps(Value(m.mission->mission), "m", 1), before);
  EXPECT_FALSE(m.dirty);
}

TEST_F(TreeClearing, TheSceneClearingTool) {
  wendral::Session& m = fresh();
  const auto call = [&](json args) {
    args["mission_id"] = m.session_id;
    return s.call("clear_scene_objects_in_zone", args);
  };
  EXPECT_EQ(call({{"zone_id", 5}}).text,
            test_support::closed("Zone id 5 not found in mission. Available zone ids: []. Use list_zones to see all zones with their ids "
            "and names."));
  ASSERT_FALSE(s.call("add_zone", {{"mission_id", m.session_id}, {"name", "Glade"}, {"position", {{"x", 0}, {"y", 0}}}}).refused);
  // Adding the zone marked the session as unsaved. The reset lets the later check show that the
  // bad mask alone marks nothing.
  m.dirty = false;
  const std::string before = kestrix::dumps(Value(m.mission->mission), "m", 1);
  const Call bad = call({{"zone_id", 1}, {"objects_mask", "trees"}});
  EXPECT_EQ(bad.text, test_support::closed("objects_mask must be 'trees_only', 'objects_only', or 'all'; got 'trees'."));
  EXPECT_EQ(kestrix::dumps(Value(m.mission->mission), "m", 1), before);
  EXPECT_FALSE(m.dirty);
  // The mask is trimmed and lower-cased before it is matched, and the cleaned word also goes into
  // the default comment, clear_all_Glade.
  const Call all = call({{"zone_id", 1}, {"objects_mask", " ALL "}});
  EXPECT_EQ(all.reply, json({{"trigger_index", 0}, {"trigger_type", "triggerStart"}, {"comment", "clear_all_Glade"},
                             {"zone_id", 1}, {"zone_name", "Glade"}, {"objects_mask", "all"}, {"objects_mask_value", 0}}));
  EXPECT_TRUE(m.dirty);
  // A comment of blanks counts as given and is stored unchanged. This tool also makes a new
  // trigger per call, hence index 1, and an omitted mask is stored as 1.
  const Call blanks = call({{"zone_id", 1}, {"comment", "   "}});
  EXPECT_EQ(blanks.reply["trigger_index"], 1);
  EXPECT_EQ(blanks.reply["comment"], "   ");
  EXPECT_EQ(blanks.reply["objects_mask_value"], 1);
  // Replies count from 0 and mission tables from 1, so key 1 here is the trigger reported as index
  // 0.
  EXPECT_EQ(*write_test::at(m.mission->mission, {"trigrules", 1, "actions", 1, "zone"}), Value(1));
}

TEST_F(TreeClearing, AirDefencePlacedOrClonedClearsTheTrees) {
  wendral::Session& m = fresh();
  const auto place = [&](json args) {
    args["mission_id"] = m.session_id;
    args["coalition"] = "red";
    args["country"] = "Russia";
    args["position"] = {{"x", -300000.0}, {"y", 700000.0}};
    return s.call("add_vehicle_group", args);
  };
  const Call sam = place({{"name", "SAM"}, {"vehicle_type", "Tor 9A331"}, {"count", 2}});
  ASSERT_FALSE(sam.refused) << sam.text;
  EXPECT_EQ(sam.reply["tree_clear"]["zone_name"], "treeclear_SAM");
  const Call trucks = place({{"name", "Trucks"}, {"vehicle_type", "Ural-375"}});
  EXPECT_TRUE(trucks.reply["tree_clear"].is_null());
  // A truck group that gains air defence gets its zone once.
  const json add = {{"mission_id", m.session_id}, {"group_id", trucks.reply["group_id"]}, {"unit_type", "Tor 9A331"}};
  // The same request is sent twice. The first brings a Tor into a truck group and adds a zone; at
  // the second the group already has one, so the answer is null.
  const Call armed = s.call("add_unit_to_group", add);
  ASSERT_FALSE(armed.refused) << armed.text;
  EXPECT_EQ(armed.reply["tree_clear_added"]["zone_name"], "treeclear_Trucks");
  EXPECT_TRUE(s.call("add_unit_to_group", add).reply["tree_clear_added"].is_null());
  EXPECT_TRUE(s.call("add_unit_to_group", {{"mission_id", m.session_id}, {"group_id", sam.reply["group_id"]}})
                  .reply["tree_clear_added"]
                  .is_null());
  const Call clone = s.call("clone_group", {{"mission_id", m.session_id}, {"group_id", sam.reply["group_id"]}});
  ASSERT_FALSE(clone.refused) << clone.text;
  // The clone's name is chosen by the tool, so the expected zone name is built from the reply.
  // Index 0 shows the clone joined the shared trigger.
  EXPECT_EQ(clone.reply["tree_clear"]["zone_name"], "treeclear_" + clone.reply["name"].get<std::string>());
  EXPECT_EQ(clone.reply["tree_clear"]["trigger_index"], 0);

  // Without the editor's definitions an air-defence site is refused before anything is placed.
  env.set("DCS_INSTALL_PATH", "/nonexistent/wendral-no-install");
  // Taken once, before both refusals, so the comparison below covers the refused placement and the
  // refused clone together.
  const std::string before = kestrix::dumps(Value(m.mission->mission), "m", 1);
  EXPECT_TRUE(place({{"name", "SAM2"}, {"vehicle_type", "Tor 9A331"}}).refused);
  const Call uncloned = s.call("clone_group", {{"mission_id", m.session_id}, {"group_id", sam.reply["group_id"]}});
  EXPECT_TRUE(uncloned.refused);
  // clone_group closes every refusal with its own sentence, this one too.
  EXPECT_TRUE(uncloned.text.ends_with(" Nothing was cloned.")) << uncloned.text;
  EXPECT_EQ(uncloned.text.find("Nothing was changed."), std::string::npos) << uncloned.text;
  EXPECT_EQ(kestrix::dumps(Value(m.mission->mission), "m", 1), before);
  EXPECT_FALSE(place({{"name", "Trucks2"}, {"vehicle_type", "Ural-375"}}).refused) << "trucks need no definitions";
}

}  // namespace
