// The trigger zone tools through the assembled server: what each stores, returns and refuses, the shared zone
// rules (colour keys, property texts, four-point shapes) and the reference scan that guards renames and deletes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/closed_refusal.h"
#include "../support/test_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "wendral/tools/triggers/trigger_zones.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/zones.h"

namespace {

using json = nlohmann::ordered_json;
using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using write_test::Call;
namespace zones = wendral::zones;

json xy(double x, double y) { return {{"x", x}, {"y", y}}; }

// Runs the zone tools through the server with no readable definitions, so these tests pin how the
// tools behave without an editor install. The reference scan with definitions is tested separately
// at the end.
class ZoneTools : public ::testing::Test {
 protected:
  void SetUp() override { env.set("DCS_INSTALL_PATH", "/nonexistent/wendral-no-install"); }
  test_support::ScopedEnv env;
  write_test::Server s;

  // The check for a refusal does not stop the test, so after an unexpected refusal the lines that
  // follow fail too. The first message, with the tool's name and text, is the one to read.
  json ok(const std::string& tool, json args) {
    Call c = s.call(tool, std::move(args));
    EXPECT_FALSE(c.refused) << tool << ": " << c.text;
    return c.reply;
  }
  // The refusal text; and that the mission and its unsaved mark did not change.
  std::string refused(const std::string& id, const std::string& tool, json args) {
    // The state is captured before the call, and the mission id is filled in here, so callers
    // leave it out of their arguments.
    const std::string before = state(id);
    args["mission_id"] = id;
    Call c = s.call(tool, std::move(args));
    EXPECT_TRUE(c.refused) << tool << " answered " << c.text;
    EXPECT_EQ(state(id), before) << tool << " changed the mission while refusing";
    return c.text;
  }
  // The unsaved mark is appended to the mission text, so a refusal that merely marks the session
  // counts as a change as well.
  std::string state(const std::string& id) {
    wendral::Session& session = s.session(id);
    return kestrix::dumps(Value(session.mission->mission), "mission", 1) + "dirty=" + std::to_string(session.dirty);
  }
  // A session whose mission table is the Lua text's `mission`, on the Caucasus map.
  std::string mission_of(const char* lua) {
    const TableRef root = kestrix::loads(std::string("mission = ") + lua);
    wendral::Session& fresh = s.pool().new_mission("Caucasus");
    // The text's top-level keys replace those of a newly made mission, and keys it does not
    // mention keep the new mission's values. The values are cloned so the mission shares no table
    // with the parsed text.
    for (const kestrix::Entry& e : *root->find("mission")->table()) fresh.mission->mission->set(e.key, e.value.clone());
    fresh.dirty = false;
    return fresh.session_id;
  }
  // list_zones answers a list: one content block per zone, the whole list as the structured result.
  json listed(const std::string& id) {
    json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                    {"params", {{"name", "list_zones"}, {"arguments", {{"mission_id", id}}}}}};
    const json reply = s.server().handle(request);
    EXPECT_FALSE(reply["result"].value("isError", false)) << reply.dump();
    return reply["result"]["structuredContent"]["result"];
  }
  std::string fresh() {
    wendral::Session& m = s.pool().new_mission("Caucasus");
    m.dirty = false;
    return m.session_id;
  }
  // Takes the position in the zone list, counted from 1, and not the zone id; the two differ in
  // missions read from text. The zone must exist, since the lookup is dereferenced unchecked.
  TableRef zone_table(const std::string& id, std::int64_t n) {
    return *write_test::at(s.session(id).mission->mission, {"triggers", "zones", n})->if_table();
  }
};

TEST_F(ZoneTools, ACircleGetsTheEditorsDefaultsAndIntegerColourKeys) {
  const std::string id = fresh();
  const json made = ok("add_zone", {{"mission_id", id}, {"name", "Alpha"}, {"position", xy(1000, 2000)}});
  EXPECT_EQ(made["name"], "Alpha");
  EXPECT_EQ(made["radius"], 3000.0);
  EXPECT_EQ(made["hidden"], false);
  EXPECT_TRUE(made["position"].contains("lat") && made["position"].contains("lon"));
  EXPECT_TRUE(s.session(id).dirty);
  const TableRef z = zone_table(id, 1);
  // The keys are collected in stored order and compared as a list, so writing them in another
  // order fails just as a missing key does.
  std::vector<std::string> keys;
  for (const auto& e : *z) keys.push_back(e.key.text_form());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "hidden", "x", "y", "zoneId", "radius", "color", "properties",
                                            "heading", "type"}));
  // Heading and type must be stored as integers; a decimal of equal value would not pass.
  EXPECT_TRUE(z->find("heading")->is_integer());
  EXPECT_TRUE(z->find("type")->is_integer());
  EXPECT_TRUE(z->find("properties")->table()->empty());

  // The four key spellings, plain, with a leading space, with a plus sign and with a leading zero,
  // all read as the integers 1 to 4.
  ok("add_zone", {{"mission_id", id}, {"name", "Tinted"}, {"position", xy(0, 0)},
                  {"color", {{"1", 0.2}, {" 2", 0.4}, {"+3", 0.6}, {"04", 0.8}}}});
  const std::string lua = kestrix::dumps(*zone_table(id, 2)->find("color"), "c", 1);
  EXPECT_NE(lua.find("[1]=0.2"), std::string::npos) << lua;
  EXPECT_NE(lua.find("[4]=0.8"), std::string::npos) << lua;
  // A key kept as text would be written with quotes, a different Lua key from the integer 1.
  EXPECT_EQ(lua.find("[\"1\"]"), std::string::npos) << lua;
  const std::string def = kestrix::dumps(*zone_table(id, 1)->find("color"), "c", 1);
  // The comma is part of the search on purpose: [1]=1.0 would not match it.
  EXPECT_NE(def.find("[1]=1,"), std::string::npos) << "the default's channels are the whole number 1: " << def;
  EXPECT_NE(def.find("[4]=0.15"), std::string::npos) << def;

  const json listing = listed(id);
  ASSERT_EQ(listing.size(), 2u);
  // JSON object keys are text, so the integer colour keys come back as "1" to "4" whatever
  // spelling was sent in.
  EXPECT_EQ(listing[1]["color"], json({{"1", 0.2}, {"2", 0.4}, {"3", 0.6}, {"4", 0.8}}));
  // A circle leaves the vertices field out altogether; it does not answer an empty list.
  EXPECT_FALSE(listing[0].contains("vertices"));
  EXPECT_EQ(listing[0]["shape"], "circle");
}

TEST_F(ZoneTools, RefusalsChangeNothingAndDrawNoId) {
  const std::string id = fresh();
  ok("add_zone", {{"mission_id", id}, {"name", "Alpha"}, {"position", xy(0, 0)}});
  // The arguments lack the mission id, which the helper adds, and the expected text is a
  // beginning, so a case need not repeat a long message.
  struct Case {
    const char* tool;
    json args;
    const char* starts;
  };
  // Encloses one square metre without crossing itself, so a case that uses it is refused for its
  // other argument and not for its corners.
  const json square = json::array({xy(0, 0), xy(1, 0), xy(1, 1), xy(0, 1)});
  // The second case is wrong twice, and the taken name is reported ahead of the empty corner list.
  // Unknown colour keys are sent as zz, r and named in sorted order, with "are" for more than one.
  // In the bowtie the edge from (0, 0) to (10, 10) meets the edge from (10, 0) to (0, 10) at (5,
  // 5). Four points on one line enclose 0, and a 1 by 0.5 strip encloses 0.5, which is still
  // refused.
  const std::vector<Case> cases = {
      {"add_zone", {{"name", "Alpha"}, {"position", xy(5, 5)}}, "name 'Alpha' is taken: zone 1 has it."},
      {"add_polygon_zone", {{"name", "Alpha"}, {"vertices", json::array()}}, "name 'Alpha' is taken"},
      {"add_zone", {{"name", "C"}, {"position", xy(0, 0)}, {"color", {{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"zz", 1}}}},
       "A zone colour is {1: r, 2: g, 3: b, 4: a}, each 0.0-1.0; ['zz'] is not one of those keys."},
      {"add_zone",
       {{"name", "C"}, {"position", xy(0, 0)},
        {"color", {{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"zz", 1}, {"r", 1}}}},
       "A zone colour is {1: r, 2: g, 3: b, 4: a}, each 0.0-1.0; ['r', 'zz'] are not one of those keys."},
      {"add_polygon_zone", {{"name", "Q"}, {"vertices", json::array({xy(0, 0), xy(1, 0), xy(2, 0)})}},
       "Polygon zones must have exactly 4 vertices; got 3."},
      {"add_polygon_zone", {{"name", "Q"}, {"vertices", json::array({xy(0, 0), xy(10, 10), xy(10, 0), xy(0, 10)})}},
       "Polygon vertices form a self-intersecting (bowtie) quad"},
      {"add_polygon_zone", {{"name", "Q"}, {"vertices", json::array({xy(0, 0), xy(1, 0), xy(2, 0), xy(3, 0)})}},
       "vertices enclose 0 square metres"},
      {"add_polygon_zone", {{"name", "Q"}, {"vertices", json::array({xy(0, 0), xy(1, 0), xy(1, 0.5), xy(0, 0.5)})}},
       "vertices enclose 0.5 square metres"},
      {"add_polygon_zone", {{"name", "Q"}, {"vertices", json::array({xy(0, 0), xy(1, 0), xy(1, 1e-7), xy(0, 1e-7)})}},
       "vertices enclose 1e-07 square metres"},
      {"add_polygon_zone", {{"name", "Q"}, {"vertices", square}, {"properties", {{"k", {{"a", 1}}}}}},
       "properties.k must be text, a number, or true or false, not {'a': 1}: a zone property is one key and one "
       "value. Nothing was changed."},
      {"modify_zone", {{"zone_id", 7}}, "No zone with id 7 in this mission. Available zone ids: [1]."},
      {"modify_zone", {{"zone_id", 1}, {"vertices", square}, {"name", "Alpha"}},
       "Zone 1 is a circle; vertices cannot be set on a circle zone (shape is immutable)."},
      {"delete_zone", {{"zone_id", 2}}, "No zone with id 2 in this mission. Available zone ids: [1]."},
  };
  for (const Case& c : cases) {
    const std::string text = refused(id, c.tool, c.args);
    // Searching backwards from position 0 can match nowhere but at the start, so this is a test
    // for a prefix.
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << c.tool << " " << c.args.dump() << "\n  gave: " << text;
  }
  // A list of forty numbers would swamp the message, so the offending value is cut short with
  // three dots before the sentence goes on.
  const std::string longer = refused(id, "add_polygon_zone",
                                     {{"name", "Q"}, {"vertices", square}, {"properties", {{"k", json(std::vector<int>(40, 1))}}}});
  EXPECT_NE(longer.find("1, 1, 1...: a zone property"), std::string::npos) << longer;
  // Alpha has id 1 and all the calls in between were refused. Drawing the id before the checks
  // were done would give a higher number here.
  EXPECT_EQ(ok("add_zone", {{"mission_id", id}, {"name", "Bravo"}, {"position", xy(0, 0)}})["id"], 2)
      << "a refused call draws no id";
}

TEST_F(ZoneTools, NamesAreComparedExactly) {
  const std::string id = fresh();
  // Capitals and a trailing space make different names, so all three are accepted and get ids 1 to
  // 3. That is why the clash below names zone 3.
  for (const char* n : {"Alpha", "alpha", "Alpha "})
    ok("add_zone", {{"mission_id", id}, {"name", n}, {"position", xy(0, 0)}});
  EXPECT_EQ(refused(id, "add_zone", {{"name", "Alpha "}, {"position", xy(0, 0)}}).rfind("name 'Alpha ' is taken: zone 3", 0), 0u);
  // No zone is unnamed: the editor, the triggers and the scripts find a zone by its name.
  EXPECT_EQ(refused(id, "add_zone", {{"name", ""}, {"position", xy(0, 0)}}),
            "name must not be empty: the Mission Editor, the triggers and the scripts find a zone by its name. Give "
            "the zone a name. Nothing was changed.");
}

TEST_F(ZoneTools, QuadsStoreTheirCornersAndCentroid) {
  struct Case {
    std::vector<std::pair<double, double>> pts;
    double cx, cy;
  };
  // The centre is the plain mean of the four corners, not the centre of the area. The dart gives x
  // = (0 + 10 + 0 + 3) / 4 = 3.25. A corner given twice counts twice: (0 + 10 + 10 + 0) / 4 = 5
  // and (0 + 0 + 10 + 0) / 4 = 2.5.
  const std::vector<Case> cases = {
      {{{0, 0}, {10, 5}, {0, 10}, {3, 5}}, 3.25, 5.0},       // a concave dart
      {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 0.5, 0.5},          // clockwise, kept so
      {{{0, 0}, {10, 0}, {5, 0}, {5, 5}}, 5.0, 1.25},        // a corner on the opposite edge
      {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}, 5.0, 2.5},       // a corner given twice
  };
  const std::string id = fresh();
  int n = 0;
  for (const Case& c : cases) {
    json vs = json::array();
    for (auto [x, y] : c.pts) vs.push_back(xy(x, y));
    const json made = ok("add_polygon_zone", {{"mission_id", id}, {"name", "Q" + std::to_string(n)}, {"vertices", vs},
                                              {"properties", {{"five", 5}, {"flag", true}, {"none", nullptr}}}});
    // Raised after the zone is named and before it is looked up: the names count from Q0, while
    // positions in the zone list count from 1.
    ++n;
    EXPECT_EQ(made["centroid"]["x"], c.cx);
    EXPECT_EQ(made["centroid"]["y"], c.cy);
    EXPECT_EQ(made["vertices"][1]["index"], 1);
    EXPECT_EQ(made["vertices"][1]["x"], c.pts[1].first);
    // Property values are stored as text whatever type was sent, and null becomes the empty text,
    // so the key survives.
    EXPECT_EQ(made["properties"], json({{"five", "5"}, {"flag", "true"}, {"none", ""}}));
    const TableRef z = zone_table(id, n);
    EXPECT_EQ(*z->find("type"), Value(2));
    // No radius was sent. A polygon still stores the default that a circle gets.
    EXPECT_EQ(*z->find("radius"), Value(3000.0));
    // Key 2 in the table is the corner that the reply calls index 1. The misspelt key is the one
    // the mission table uses.
    EXPECT_EQ(*write_test::at(z, {"verticies", 2, "y"}), Value(c.pts[1].second));
    // In the table the properties are a numbered list of key and value records, which the reply
    // folds into one object.
    EXPECT_EQ(*write_test::at(z, {"properties", 1, "key"}), Value("five"));
  }
  const json listing = listed(id);
  EXPECT_EQ(listing[0]["shape"], "polygon");
  EXPECT_EQ(listing[0]["vertices"].size(), 4u);
  EXPECT_EQ(listing[0]["radius"], 3000.0);
}

TEST(ZoneRules, PropertyTextsAndTheFilesTable) {
  // Whole decimals lose their fraction, minus zero loses its sign, and small numbers are written
  // out in full, so 1e-7 becomes 0.0000001 with no exponent.
  const std::vector<std::pair<json, std::string>> cases = {
      {5, "5"},     {5.0, "5"},         {2.5, "2.5"},    {1e-7, "0.0000001"}, {-0.0, "0"},
      {true, "true"}, {nullptr, ""},    {"abc", "abc"},  {100.0, "100"},      {-12345678901234LL, "-12345678901234"}};
  for (const auto& [v, want] : cases) EXPECT_EQ(zones::_property_text(v), want) << v.dump();
  // 1.5e300 is 15 followed by 299 zeros. Large values are written out in full too.
  EXPECT_EQ(zones::_shortest_decimal(1.5e300), "15" + std::string(299, '0'));
  // Entries 1 and 2 are records and give their own key and value. Entry 3 is a bare number, so it
  // is kept under its position with its type unchanged.
  const TableRef t = kestrix::loads(R"(t = { [1] = { key = "a", value = "1" }, [2] = { key = "b", value = "" }, [3] = 7 })");
  EXPECT_EQ(zones::_properties_from_indexed_table(t->find("t")).dump(), R"({"a":"1","b":"","3":7})");
  // A table that already maps names to values, with no numbered records, is taken over as it
  // stands.
  const TableRef plain = kestrix::loads(R"(t = { a = "1" })");
  EXPECT_EQ(zones::_properties_from_indexed_table(plain->find("t")).dump(), R"({"a":"1"})");
}

// A zone named by every kind of reference: a condition by id, an action by name, a goal condition by id, a cargo
// task by id, and values that are no reference (a boolean, the id as text, a decimal).
constexpr const char* kReferring = R"({
  coalition = { blue = { country = { [1] = { id = 2, name = "USA",
    helicopter = { group = { [1] = { groupId = 40, name = "Lifter", units = { [1] = { unitId = 41, name = "L-1", type = "UH-1H" } },
      route = { points = {
        [1] = { x = 0, y = 0 },
        [2] = { x = 10, y = 0, task = { id = "ComboTask", params = { tasks = {
          [1] = { id = "Orbit", params = { zoneId = 5 } },
          [2] = { id = "CargoTransportation", params = { zoneId = 5 } },
          [3] = { id = "CargoTransportation", params = { zoneId = true } } } } } } } } } } } } } } },
  triggers = { zones = {
    [1] = { zoneId = 5, name = "Target", x = 0, y = 0, radius = 500 },
    [2] = { zoneId = 1, name = "One", x = 0, y = 0, radius = 500 },
    [3] = { zoneId = 9, name = "treeclear_Site", x = 0, y = 0, radius = 100 } } },
  trigrules = {
    [1] = { predicate = "triggerOnce", comment = "enter", rules = {
      [1] = { predicate = "c_unit_in_zone", zone = 5, unit = 41 },
      [2] = { predicate = "c_unit_in_zone", zone = "5" },
      [3] = { predicate = "c_unit_in_zone", zone = true } },
      actions = { [1] = { predicate = "a_explosion", zone = "Target" } } },
    [2] = { predicate = "triggerStart", comment = "Tree clearing", rules = {},
      actions = { [1] = { predicate = "a_remove_scene_objects", zone = 9, objects_mask = 1 } } },
  },
  goals = { [1] = { side = "OFFLINE", score = 10, predicate = "score", comment = "hold",
    rules = { [1] = { predicate = "c_unit_in_zone", zone = 5 } } } },
})";

// Four entries refer to zone 5 and four others resemble a reference without being one: the Orbit
// task, which has a zoneId but is no cargo task, the cargo task and the condition that hold true,
// and the condition that holds "5" as text. Indices in the message count from 0, so the second
// waypoint and its second task both read 1.
TEST_F(ZoneTools, DeletionListsEveryReferenceAndForceReportsThemOrphaned) {
  const std::string id = mission_of(kReferring);
  const std::string text = refused(id, "delete_zone", {{"zone_id", 5}});
  EXPECT_EQ(text,
            test_support::closed("Cannot delete zone 5 ('Target'): 4 reference(s) would be orphaned. Pass force=true to delete anyway "
            "(orphaned references will be reported in the result):\n"
            "  trigger_index=0 condition_index=0 (UnitInZone, ref_form=id)\n"
            "  trigger_index=0 action_index=0 (Explosion, ref_form=name)\n"
            "  goal_side=offline goal_index=0 condition_index=0 (UnitInZone)\n"
            "  group_id=40 waypoint_index=1 task_index=1 (CargoTransportation)"));
  const json gone = ok("delete_zone", {{"mission_id", id}, {"zone_id", 5}, {"force", true}});
  EXPECT_EQ(gone["deleted"]["name"], "Target");
  EXPECT_TRUE(gone["tree_clear_trigger_removed"].is_null());
  ASSERT_EQ(gone["references_orphaned"].size(), 4u);
  // Orphans are reported in the order of the refusal's list, so the cargo task comes last.
  EXPECT_EQ(gone["references_orphaned"][3],
            json({{"kind", "cargo_transportation_task"}, {"ref_form", "id"}, {"construct", "CargoTransportation"},
                  {"group_id", 40}, {"group_name", "Lifter"}, {"waypoint_index", 1}, {"task_index", 1}}));
  EXPECT_EQ(*write_test::at(s.session(id).mission->mission, {"trigrules", 1, "rules", 1, "zone"}), Value(5))
      << "a forced deletion leaves the references as they were";
  EXPECT_EQ(listed(id).size(), 2u);
  // Zone 1 is named by no boolean, and ids are never handed out again.
  EXPECT_TRUE(ok("delete_zone", {{"mission_id", id}, {"zone_id", 1}})["references_orphaned"].empty());
  // Zones 5 and 1 are gone and zone 9 remains, so the next id is 10 and neither gap is filled.
  EXPECT_EQ(ok("add_zone", {{"mission_id", id}, {"name", "After"}, {"position", xy(0, 0)}})["id"], 10);
}

TEST_F(ZoneTools, RenamesAreBlockedOnlyByNamesStoredAsText) {
  const std::string id = mission_of(kReferring);
  // The request also asks to hide the zone. The helper compares the whole mission, so this shows
  // that a blocked rename does not apply the other changes either.
  const std::string text = refused(id, "modify_zone", {{"zone_id", 5}, {"name", "Renamed"}, {"hidden", true}});
  EXPECT_EQ(text,
            test_support::closed("Cannot rename zone 5 ('Target' -> 'Renamed'): the current name is referenced by 1 string-name "
            "construct(s), which a rename would orphan. DCS references a zone by its integer id; a NAME stored as a "
            "string comes from a file written by an older tool. References:\n"
            "  trigger_index=0 action_index=0 (Explosion)\n"
            "(References by integer zoneId are unaffected by a rename.)"));
  // A condition holding the old name is listed as its record.
  kestrix::Table& cond = *write_test::at(s.session(id).mission->mission, {"trigrules", 1, "rules", 2})->table();
  cond.set("zone", Value("Target"));
  const std::string two = refused(id, "modify_zone", {{"zone_id", 5}, {"name", "Renamed"}});
  EXPECT_NE(two.find("referenced by 2 string-name"), std::string::npos);
  // An action is listed in a short form, while a condition is printed as its full record. Its
  // condition_index is 1 because it sits under key 2.
  EXPECT_NE(two.find("\n  {'kind': 'trigger_condition', 'ref_form': 'name', 'construct': 'UnitInZone', "
                     "'trigger_index': 0, 'condition_index': 1, 'comment': 'enter'}\n"),
            std::string::npos)
      << two;
  // Zone 1 is named by id only (and never by a boolean): it renames freely; modify with nothing given still marks.
  const json renamed = ok("modify_zone", {{"mission_id", id}, {"zone_id", 1}, {"name", "Uno"}, {"radius", 750}});
  EXPECT_EQ(renamed["name"], "Uno");
  EXPECT_EQ(*zone_table(id, 2)->find("radius"), Value(750.0));
  // The rename had already marked the session, so the mark is cleared to show that a call with
  // nothing to change sets it by itself.
  s.session(id).dirty = false;
  ok("modify_zone", {{"mission_id", id}, {"zone_id", 1}});
  EXPECT_TRUE(s.session(id).dirty);
}

TEST_F(ZoneTools, ATreeClearingZoneGoesWithItsClearingAction) {
  const std::string id = mission_of(kReferring);
  // The delete goes through without force: for a zone with the treeclear_ prefix, its clearing
  // action is removed with it and is not counted as a reference. The trigger held that one action,
  // so it goes too, and as the last in the list it renumbers nothing.
  const json gone = ok("delete_zone", {{"mission_id", id}, {"zone_id", 9}});
  EXPECT_EQ(gone["tree_clear_trigger_removed"],
            json({{"trigger_index", 1}, {"trigger_removed", true}, {"renumbered", false}}));
  EXPECT_TRUE(gone["references_orphaned"].empty());
  EXPECT_EQ(write_test::at(s.session(id).mission->mission, {"trigrules", 2}), nullptr);
  // Renamed away from the prefix, it is an ordinary zone whose clearing action refers to it.
  const std::string again = mission_of(kReferring);
  // The rename is allowed because the clearing action holds id 9 and not the name. Once the prefix
  // is gone, the same action blocks the deletion.
  ok("modify_zone", {{"mission_id", again}, {"zone_id", 9}, {"name", "Glade"}});
  EXPECT_NE(refused(again, "delete_zone", {{"zone_id", 9}}).find("(RemoveSceneObjects, ref_form=id)"), std::string::npos);
}

TEST_F(ZoneTools, ModifyReplacesPropertiesAndMovesAQuadsCentre) {
  const std::string id = fresh();
  const json square = json::array({xy(0, 0), xy(4, 0), xy(4, 4), xy(0, 4)});
  ok("add_polygon_zone", {{"mission_id", id}, {"name", "Q"}, {"vertices", square}, {"properties", {{"a", 1}}}});
  // Sends a forbidden radius together with a new name, so the unchanged mission also shows that
  // the name was not applied.
  EXPECT_EQ(refused(id, "modify_zone", {{"zone_id", 1}, {"radius", 50}, {"name", "x"}}).rfind("Zone 1 is a polygon", 0), 0u);
  EXPECT_EQ(refused(id, "modify_zone", {{"zone_id", 1}, {"vertices", json::array({xy(0, 0), xy(4, 4), xy(4, 0), xy(0, 4)})}})
                .rfind("Polygon vertices form a self-intersecting", 0),
            0u);
  // An empty properties object clears what was stored and does not mean "leave as is". The centre
  // follows the new corners: (10 + 14 + 14 + 10) / 4 = 12.
  const json moved = ok("modify_zone", {{"mission_id", id}, {"zone_id", 1},
                                        {"vertices", json::array({xy(10, 10), xy(14, 10), xy(14, 14), xy(10, 14)})},
                                        {"properties", json::object()}});
  EXPECT_EQ(moved["properties"], json::object());
  EXPECT_EQ(*zone_table(id, 1)->find("x"), Value(12.0));
  EXPECT_EQ(*zone_table(id, 1)->find("radius"), Value(3000.0));
}

// Reads zones that these tools did not write, with fields missing or of unexpected kinds. Listing
// must fill in defaults in its answer and not refuse the mission.
TEST_F(ZoneTools, FileZonesReadAsTheyAre) {
  const std::string id = mission_of(R"({ triggers = { zones = {
      [1] = { zoneId = 3, name = "Odd", x = 0, y = 0, radius = 10, type = 1, linkUnit = 7 },
      [2] = { zoneId = 4, name = "NoXY", radius = 10, type = 2, verticies = { [1] = { x = "a" } } } } } })");
  const json listing = listed(id);
  // The type is reported as stored, even though 1 is neither the circle's nor the polygon's value
  // here; the shape falls back to circle.
  EXPECT_EQ(listing[0]["type"], 1);
  EXPECT_EQ(listing[0]["shape"], "circle");
  EXPECT_EQ(listing[0]["hidden"], false);
  EXPECT_EQ(listing[0]["properties"], json::object());
  EXPECT_EQ(listing[0]["color"], json({{"1", 1}, {"2", 1}, {"3", 1}, {"4", 0.15}}));
  EXPECT_TRUE(listing[1]["position"].is_null()) << "a zone without numeric x and y has no position";
  // This corner has text for x and no y, so it cannot be turned into a latitude. It is still
  // listed, with null in that field.
  EXPECT_TRUE(listing[1]["vertices"][0]["lat"].is_null());
  // The change is made in the zone's existing table. Building a new table from the known fields
  // would lose linkUnit.
  ok("modify_zone", {{"mission_id", id}, {"zone_id", 3}, {"hidden", true}});
  EXPECT_EQ(*zone_table(id, 1)->find("linkUnit"), Value(7)) << "keys no tool reads are kept";
}

}  // namespace

namespace {

// A fuller install than the zone fixture of the tree-clearing tests. It may be absent, in which
// case the test that uses it is skipped.
const std::filesystem::path INSTALL = std::filesystem::path(WENDRAL_SHARED_FIXTURES) / "dcs-install";

// With the editor's definitions readable, a `zone` key counts only where the predicate declares the field: the
// editor leaves stale `zone` keys on entries whose type was changed (LUNA.miz has them on flag actions).
TEST(ZoneScanWithDefinitions, OnlyDeclaredZoneFieldsCount) {
  if (!std::filesystem::exists(INSTALL / "MissionEditor/modules/me_trigrules.lua")) GTEST_SKIP() << "no shared install";
  test_support::ScopedEnv env;
  // Must be set before the definitions are asked for in the next statement.
  env.set("DCS_INSTALL_PATH", INSTALL.string());
  const auto defs = wendral::ed_triggers::definitions();
  std::size_t selectors = 0;
  // Zone selectors are recognised by the functions their fields use to check and display a zone,
  // not by the field's id. Only so does the check that the id is "zone" prove anything.
  for (const auto* kinds : {&defs->conditions, &defs->actions})
    for (const auto& pred : kinds->all())
      for (const auto& f : pred.fields)
        if (f.exists.value_or("").find("isZoneExists") != std::string::npos ||
            f.display.value_or("").find("zoneIdToName") != std::string::npos) {
          ++selectors;
          EXPECT_EQ(f.id.value_or(""), "zone") << pred.name << " stores its zone selector elsewhere";
        }
  // If nothing were recognised, the check inside the loop would never run and the test would pass
  // without proving anything.
  EXPECT_GT(selectors, 10u) << "the zone selectors were not recognised";

  write_test::Server s;
  wendral::Session& session = s.pool().new_mission("Caucasus");
  // Both actions hold zone 3, but the flag action's type declares no such field, so its key is a
  // leftover. Without definitions the two could not be told apart.
  const TableRef root = kestrix::loads(R"(m = {
    trigrules = { [1] = { predicate = "triggerOnce", comment = "", rules = {},
      actions = { [1] = { predicate = "a_set_flag", flag = "1", zone = 3 },
                  [2] = { predicate = "a_explosion", zone = 3, altitude = 0, volume = 1 } } } },
    triggers = { zones = { [1] = { zoneId = 3, name = "Z", x = 0, y = 0, radius = 10 } } } })");
  for (const auto& e : *root->find("m")->table()) session.mission->mission->set(e.key, e.value.clone());
  // Calls the scan directly with both the id and the name, the two forms in which a reference can
  // be stored.
  const auto refs = wendral::tools::trigger::_find_zone_references(*session.mission, 3, "Z");
  ASSERT_EQ(refs.size(), 1u) << refs.dump();
  // The surviving reference is the explosion, under key 2 in the table and so index 1 here.
  EXPECT_EQ(refs[0]["action_index"], 1);
}

}  // namespace
