// Tests of the reading tools: walk order and filters, name and distance searches, group and unit detail, the summary.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "support.h"
#include "wendral/tools/read/read.h"

namespace {

using namespace read_test;

// Blue USA: a plane group and a vehicle group; blue Georgia: a ship; red Russia: a helicopter, an empty
// vehicle group and a static; no neutral side.
struct Fixture {
  Server server;
  // The session works on this same object, not a copy: tests change it through f.mission after
  // server.add and expect the next call to show the change.
  std::shared_ptr<kestrix::Mission> mission = small_mission();
  std::string id;
  // Kept so that tests can swap or edit the units of group 1 behind the session.
  TableRef plane;
  Fixture() {
    // Ids are numbered in the expected walk order, while the vehicle group with id 2 goes in
    // before the plane group with id 1. A walk that merely followed insertion would therefore give
    // 2, 1 and fail.
    add_group(*mission, "blue", "USA", "vehicle", 2, "Tank column", {{21, -300000, 600000}});
    // The second unit sits 40 m off in y, so a position taken from it, or from an average of both,
    // would differ from the lead's.
    plane = add_group(*mission, "blue", "USA", "plane", 1, "Viper flight",
              {{11, -300100, 600000, "Average"}, {12, -300100, 600040, "Average"}});
    add_group(*mission, "blue", "Georgia", "ship", 3, "Patrol boat", {{31, -310000, 590000}});
    add_group(*mission, "red", "Russia", "helicopter", 4, "Hind pair", {{41, -290000, 610000, "Client"}});
    add_group(*mission, "red", "Russia", "vehicle", 5, "Empty column", {});
    add_group(*mission, "red", "Russia", "static", 6, "Bunker", {{61, -295000, 605000}});
    id = server.add(mission);
  }
  // Keeps the order of the answer, so comparing the result checks sorting as well as membership.
  std::vector<std::int64_t> ids(const json& list) {
    std::vector<std::int64_t> out;
    for (const json& e : list) out.push_back(e["group_id"].get<std::int64_t>());
    return out;
  }
};

TEST(ListGroups, WalkOrderIsSideCountryCategoryThenList) {
  Fixture f;
  json all = f.server.call("list_groups", {{"session_id", f.id}});
  // Within USA the plane group comes before the vehicle group although it was added after it.
  EXPECT_EQ(f.ids(all), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(all[0]["coalition"], "blue");
  EXPECT_EQ(all[0]["country"], "USA");
  EXPECT_EQ(all[0]["category"], "plane");
  EXPECT_EQ(all[0]["unit_count"], 2);
  // The first key is group_id only if the answer keeps its insertion order; sorted keys would put
  // category first.
  EXPECT_EQ(all[0].begin().key(), "group_id");
  // The position is the lead unit's, converted through the mission's map.
  auto ll = wendral::coords::xy_to_latlon(wendral::mission_map(*f.mission), -300100, 600000);
  // The comparison allows just a few units in the last place, so the tool must give the converted
  // coordinates without rounding them.
  EXPECT_DOUBLE_EQ(all[0]["position"]["lat"].get<double>(), ll.lat);
  EXPECT_DOUBLE_EQ(all[0]["position"]["lon"].get<double>(), ll.lon);
  // A group without units counts 1 and sits at 0, 0.
  EXPECT_EQ(all[4]["unit_count"], 1);
  EXPECT_EQ(all[4]["position"], json({{"lat", 0.0}, {"lon", 0.0}}));
}

// A units table may hold entries that are no unit tables (a file's stray value): they count for nothing and the
// lead is the first table among them, as the group's units read them.
TEST(ListGroups, UnitsTableEntriesThatAreNoTablesAreSkipped) {
  Fixture f;
  TableRef units = f.plane->find("units")->table() ? *f.plane->find("units")->if_table() : nullptr;
  // Stops the test here when there is no units table, since the loop below dereferences it.
  ASSERT_TRUE(units);
  // Builds five entries: a string, a number, the two real units and a boolean. The count has to be
  // 2, and the lead is the third entry, not the first.
  auto mixed = Table::make();
  mixed->push_back("stray text");
  mixed->push_back(7);
  for (const auto& e : *units) mixed->push_back(e.value);
  mixed->push_back(false);
  f.plane->set("units", mixed);
  json all = f.server.call("list_groups", {{"session_id", f.id}});
  EXPECT_EQ(all[0]["unit_count"], 2);
  // Ties the tool's count to the model's own reading of the same table, so the two can't drift
  // apart unnoticed.
  EXPECT_EQ(all[0]["unit_count"], static_cast<std::int64_t>(kestrix::Group(f.plane).units().size()));
  auto ll = wendral::coords::xy_to_latlon(wendral::mission_map(*f.mission), -300100, 600000);
  EXPECT_DOUBLE_EQ(all[0]["position"]["lat"].get<double>(), ll.lat);
  EXPECT_DOUBLE_EQ(all[0]["position"]["lon"].get<double>(), ll.lon);
  // Only entries that are no tables: counted as a group without units.
  auto none = Table::make();
  none->push_back("stray text");
  f.plane->set("units", none);
  all = f.server.call("list_groups", {{"session_id", f.id}});
  EXPECT_EQ(all[0]["unit_count"], 1);
  EXPECT_EQ(all[0]["position"], json({{"lat", 0.0}, {"lon", 0.0}}));
}

TEST(ListGroups, Filters) {
  Fixture f;
  // One filter set and the group ids it must leave, in walk order. The rows show that country
  // ignores case but not a leading space, that an empty country filters nothing, and that several
  // filters must all match: blue with ship leaves only group 3.
  struct Case {
    json args;
    std::vector<std::int64_t> want;
  } cases[] = {
      {{{"coalition", "red"}}, {4, 5, 6}},
      {{{"coalition", "neutral"}}, {}},  // the mission declares no neutral side
      {{{"country", "usa"}}, {1, 2}},
      {{{"country", " USA"}}, {}},
      {{{"country", ""}}, {1, 2, 3, 4, 5, 6}},
      {{{"category", "vehicle"}}, {2, 5}},
      {{{"coalition", "blue"}, {"category", "ship"}}, {3}},
      {{{"country", "Nowhere"}}, {}},
  };
  for (const Case& c : cases) {
    // The session id goes into a copy, which keeps the case constant and the failure message down
    // to the filters themselves.
    json args = c.args;
    args["session_id"] = f.id;
    EXPECT_EQ(f.ids(f.server.call("list_groups", args)), c.want) << c.args.dump();
  }
  // The tool itself takes only the exact lower-case names, so neither the plural used inside the
  // mission file nor a capitalised side gets through. An unknown country, by contrast, is no error
  // and gives an empty list.
  EXPECT_NE(f.server.refusal("list_groups", {{"session_id", f.id}, {"coalition", "neutrals"}}), "");
  EXPECT_NE(f.server.refusal("list_groups", {{"session_id", f.id}, {"coalition", "Blue"}}), "");
}

TEST(IterGroups, TakesEveryWrittenFormOfASideAndRefusesOthers) {
  Fixture f;
  // Called directly, the walk is more lenient than the tool: it ignores surrounding spaces and
  // case and takes the plural too. The size is 0 because this mission has no neutral side, not
  // because the name is rejected.
  EXPECT_EQ(wendral::tools::read::_iter_groups(*f.mission, " Neutrals ", std::nullopt, std::nullopt).size(), 0u);
  EXPECT_EQ(wendral::tools::read::_iter_groups(*f.mission, "RED", std::nullopt, std::nullopt).size(), 3u);
  // A try block rather than EXPECT_THROW, because the wording is checked as well. FAIL covers the
  // case where nothing is thrown, and an exception of another type escapes and fails the test.
  try {
    wendral::tools::read::_iter_groups(*f.mission, "green", std::nullopt, std::nullopt);
    FAIL();
  } catch (const wendral::Refusal& e) {
    EXPECT_STREQ(e.what(), "Unknown coalition 'green'. Valid values: 'blue', 'red', 'neutral'.");
  }
}

TEST(FindGroupsByName, ContainsRegardlessOfCase) {
  Fixture f;
  // Finds "Tank column" on the blue side and "Empty column" on the red one, so the search crosses
  // sides and also returns groups without units.
  EXPECT_EQ(f.ids(f.server.call("find_groups_by_name", {{"session_id", f.id}, {"name_substring", "COLUMN"}})),
            (std::vector<std::int64_t>{2, 5}));
  // An empty substring is contained in every name, so all six groups come back.
  EXPECT_EQ(f.ids(f.server.call("find_groups_by_name", {{"session_id", f.id}, {"name_substring", ""}})).size(), 6u);
  EXPECT_EQ(f.server.refusal("find_groups_by_name", {{"session_id", "deadbeef"}, {"name_substring", "x"}}),
            "session_id 'deadbeef' is not an open mission: open_miz or new_miz opens one, and list_sessions lists "
            "those open.");
}

TEST(FindGroupsNear, NearestFirstWithRadiusAndRounding) {
  Server server;
  auto m = small_mission();
  // The groups are placed by offsets in metres from this point. The offsets stay at least 0.1 m
  // from a rounding boundary and 0.4 m from the radius, so the small error of converting to
  // latitude and longitude and back can't change the result.
  const double x0 = -300000, y0 = 600000;
  // Lies 1000.4 m away, which rounds to 1000 but is still left out below: the radius is held
  // against the unrounded distance.
  add_group(*m, "blue", "USA", "vehicle", 1, "far", {{1, x0 + 1000.4, y0}});
  // At 120.3 m this group is really farther than the next one at 119.8 m. It still comes first,
  // because sorting uses the rounded distance and leaves ties in walk order.
  add_group(*m, "blue", "USA", "vehicle", 2, "a", {{2, x0 + 120.3, y0}});
  add_group(*m, "blue", "USA", "vehicle", 3, "b", {{3, x0, y0 + 119.8}});
  // At 999.6 m it is inside the radius, and its distance is then shown as 1000.
  add_group(*m, "blue", "USA", "vehicle", 4, "edge", {{4, x0 - 999.6, y0}});
  // Has no unit to measure from and must not turn up in the result.
  add_group(*m, "blue", "USA", "vehicle", 5, "empty", {});
  // Last in the walk but only 50 m away, so it proves that the result is sorted by distance.
  add_group(*m, "red", "Russia", "ship", 6, "close", {{6, x0 + 50, y0}});
  std::string id = server.add(m);
  auto ll = wendral::coords::xy_to_latlon(wendral::mission_map(*m), x0, y0);
  json near = server.call("find_groups_near", {{"session_id", id}, {"lat", ll.lat}, {"lon", ll.lon}, {"radius_m", 1000}});
  ASSERT_EQ(near.size(), 4u);
  // 119.8 and 120.3 both round to 120 and keep the walk's order.
  std::vector<std::string> names;
  for (const json& e : near) names.push_back(e["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"close", "a", "b", "edge"}));
  EXPECT_EQ(near[1]["distance_m"], 120);
  // Needed beside the check above, since the JSON comparison treats 120 and 120.0 as equal.
  EXPECT_TRUE(near[1]["distance_m"].is_number_integer());
  EXPECT_EQ(near[3]["distance_m"], 1000);
  std::vector<std::string> keys;
  for (auto it = near[0].begin(); it != near[0].end(); ++it) keys.push_back(it.key());
  // Here lat and lon stand directly in the entry, unlike list_groups, which nests them under
  // position.
  EXPECT_EQ(keys, (std::vector<std::string>{"group_id", "name", "coalition", "country", "category", "unit_count", "lat",
                                            "lon", "distance_m"}));
  // Filters as in list_groups.
  json ships = server.call("find_groups_near", {{"session_id", id}, {"lat", ll.lat}, {"lon", ll.lon},
                                                {"radius_m", 5000}, {"category", "ship"}});
  // The wider radius takes in the vehicle groups with units too, so only the category filter can
  // bring the result down to one.
  ASSERT_EQ(ships.size(), 1u);
  EXPECT_EQ(ships[0]["coalition"], "red");
  // Radius 0 keeps only what sits on the point: nothing here.
  EXPECT_TRUE(server.call("find_groups_near", {{"session_id", id}, {"lat", ll.lat}, {"lon", ll.lon}, {"radius_m", 0}})
                  .empty());
}

TEST(FindGroupsNear, OutOfRangeArgumentsAreRefusedBeforeTheTool) {
  Fixture f;
  // Each row breaks one limit: latitude 95 is above 90, longitude -181 is below -180, and the
  // radius is negative. The loop variable is a copy because the elements of an initializer list
  // are constant.
  for (json bad : {json{{"lat", 95}, {"lon", 0}, {"radius_m", 1}}, json{{"lat", 0}, {"lon", -181}, {"radius_m", 1}},
                   json{{"lat", 0}, {"lon", 0}, {"radius_m", -1}}}) {
    // This session does not exist, which makes the order of checks visible: the refusal for an
    // unknown session has a different text without the sentence looked for below, so finding that
    // sentence means the arguments were judged first.
    bad["session_id"] = "notopen";
    std::string text = f.server.refusal("find_groups_near", bad);
    EXPECT_NE(text.find("Nothing was changed."), std::string::npos) << text;
  }
}

TEST(GetGroup, ShowsTheFileTableWithCrewingOnAircraftOnly) {
  Fixture f;
  json plane = f.server.call("get_group", {{"session_id", f.id}, {"group_id", 1}});
  EXPECT_EQ(plane["name"], "Viper flight");
  // A Lua list is shown as an object whose keys are the 1-based indexes written as strings, so the
  // first unit is under "1".
  EXPECT_EQ(plane["units"]["1"]["unitId"], 11);
  EXPECT_EQ(plane["_crewing"], json::parse(R"({"crewed_by":"AI","human_slots":0,"unit_count":2,
                                               "skills":["Average","Average"]})"));
  // The added key must come last, after everything that the group's table holds.
  EXPECT_EQ((--plane.end()).key(), "_crewing");
  json helo = f.server.call("get_group", {{"session_id", f.id}, {"group_id", 4}});
  EXPECT_EQ(helo["_crewing"]["crewed_by"], "human");
  EXPECT_EQ(helo["_crewing"]["human_slots"], 1);
  // Covers the vehicle, ship and static groups as well as the vehicle group without units.
  for (int id : {2, 3, 5, 6}) EXPECT_FALSE(f.server.call("get_group", {{"session_id", f.id}, {"group_id", id}}).contains("_crewing"));
  // A skill changed in the model shows on the next call; "Player" is no human slot. The change takes the
  // session from the pool first, as every writing tool does.
  f.server.session(f.id);
  // entry_at counts from 0, so this is the second unit, and the changed skill is expected in
  // second place.
  f.plane->find("units")->table()->entry_at(1).value.table()->set("skill", "Player");
  EXPECT_EQ(f.server.call("get_group", {{"session_id", f.id}, {"group_id", 1}})["_crewing"]["skills"],
            json({"Average", "Player"}));
  // Reading changes nothing and does not mark the mission unsaved.
  EXPECT_FALSE(f.server.session(f.id).dirty);
}

TEST(GetGroupAndUnit, RefuseIdsTheMissionDoesNotHold) {
  Fixture f;
  // 11 is the id of a unit and, in the next check, 1 is the id of a group. Each lookup must search
  // its own kind only, even though the number exists in the mission.
  EXPECT_EQ(f.server.refusal("get_group", {{"session_id", f.id}, {"group_id", 11}}),
            "group_id 11 is not a group in this mission; list_groups lists them.");
  EXPECT_EQ(f.server.refusal("get_unit", {{"session_id", f.id}, {"unit_id", 1}}),
            "unit_id 1 is not a unit in this mission; get_group lists a group's units.");
  // A negative id gets no message of its own; it is simply not found.
  EXPECT_EQ(f.server.refusal("get_group", {{"session_id", f.id}, {"group_id", -3}}),
            "group_id -3 is not a group in this mission; list_groups lists them.");
  // A fraction is refused too instead of being cut to 1, which would have found a group.
  EXPECT_NE(f.server.refusal("get_group", {{"session_id", f.id}, {"group_id", 1.5}}), "");
}

TEST(GetUnit, AddsItsGroupAndTakesTheFirstOfRepeatedIds) {
  Fixture f;
  // Repeats both group id 1 and unit id 12. Red is walked after blue, so the earlier blue group
  // has to win.
  add_group(*f.mission, "red", "Russia", "plane", 1, "Duplicate", {{12, 0, 0}});
  json u = f.server.call("get_unit", {{"session_id", f.id}, {"unit_id", 12}});
  EXPECT_EQ(u["name"], "Viper flight-2");
  EXPECT_EQ(u["_group_id"], 1);
  // The check that tells the two groups apart, as both have the id 1.
  EXPECT_EQ(u["_group_name"], "Viper flight");
  EXPECT_EQ(f.server.call("get_group", {{"session_id", f.id}, {"group_id", 1}})["name"], "Viper flight");
}

TEST(SummarizeMission, CountsBriefingWeatherAndTriggers) {
  Fixture f;
  // One character over the limit of 200, so the last one is cut off.
  f.mission->archive.set_briefing_text("descriptionText", std::string(201, 'a'));
  std::string wide;
  for (int i = 0; i < 250; ++i) wide += "\xc3\xa9";  // é, two bytes each
  f.mission->archive.set_briefing_text("descriptionBlueTask", wide);
  // Exactly 200 characters, which must come back whole.
  f.mission->archive.set_briefing_text("descriptionRedTask", std::string(200, 'r'));
  // Two empty tables are enough, because the summary counts the entries without needing anything
  // in them.
  auto zones = Table::make();
  zones->push_back(Table::make());
  zones->push_back(Table::make());
  auto triggers = Table::make();
  triggers->set("zones", zones);
  f.mission->mission->set("triggers", triggers);
  // The summary's trigger count comes from trigrules, while the mission's triggers table supplies
  // the zones. The different sizes, 1 and 2, would reveal a mix-up.
  auto rules = Table::make();
  rules->push_back(Table::make());
  f.mission->mission->set("trigrules", rules);
  f.mission->mission->set("version", 23);
  // loads runs the text as Lua assignments and gives back a table in which w is found by name. The
  // old fog switch is on here, so the false expected below can only come from the rule for newer
  // files.
  auto vars = kestrix::loads(
      "w = {visibility = {distance = 80000}, wind = {atGround = {speed = 2.5, dir = 90}}, enable_fog = true,"
      " enable_dust = false, season = {temperature = 17}, clouds = {density = 0, preset = 'Preset7'}}");
  f.mission->mission->set("weather", *vars->find("w"));
  f.mission->opened = true;

  json s = f.server.call("summarize_mission", {{"session_id", f.id}});
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"theater", "start_time", "briefing", "groups", "zones", "triggers", "weather"}));
  EXPECT_EQ(s["theater"], "Caucasus");
  EXPECT_EQ(s["briefing"]["description"], std::string(200, 'a'));
  // size counts bytes: 200 characters of two bytes each make 400. A cut at 200 bytes would leave
  // only 100 characters.
  EXPECT_EQ(s["briefing"]["blue_task"].get<std::string>().size(), 400u);
  EXPECT_EQ(s["briefing"]["red_task"], std::string(200, 'r'));
  // Every side and category is present even at zero, including the neutral side that this mission
  // doesn't declare. The red vehicle group counts although it has no units.
  EXPECT_EQ(s["groups"], json::parse(R"({"blue":{"plane":1,"helicopter":0,"vehicle":1,"ship":1,"static":0},
      "red":{"plane":0,"helicopter":1,"vehicle":1,"ship":0,"static":1},
      "neutral":{"plane":0,"helicopter":0,"vehicle":0,"ship":0,"static":0}})"));
  EXPECT_EQ(s["zones"], 2);
  EXPECT_EQ(s["triggers"], 1);
  // An opened file of version 23 without fog2 shows no fog whatever the old switch says.
  EXPECT_EQ(s["weather"], json::parse(R"({"visibility_m":80000,"wind_ground_ms":2.5,"wind_ground_dir":90,
      "clouds_preset":"Preset7","clouds_density":0,"fog":false,"dust":false,"temperature_c":17})"));
  // A fog2 mode other than 1 shows fog.
  auto fog2 = Table::make();
  fog2->set("mode", 2);
  (*f.mission->mission)["weather"].table()->set("fog2", fog2);
  // The same session is asked again, so the summary must read the weather anew and not repeat its
  // earlier answer.
  EXPECT_EQ(f.server.call("summarize_mission", {{"session_id", f.id}})["weather"]["fog"], true);
}

TEST(ReadToolsOnFixtures, ListsDetailAndSummaryAgree) {
  fs::path file = fixture("big-formation.miz");
  // An empty path means the file isn't there; the test is then skipped rather than failed.
  if (file.empty()) GTEST_SKIP() << "shared fixtures absent";
  Server server;
  std::string id = server.open(file);
  json all = server.call("list_groups", {{"session_id", id}});
  // Must stop the test when it fails, because the search at the end uses the first entry.
  ASSERT_FALSE(all.empty());
  json summary = server.call("summarize_mission", {{"session_id", id}});
  std::int64_t counted = 0;
  for (auto& [side, cats] : summary["groups"].items())
    for (auto& [cat, n] : cats.items()) counted += n.get<std::int64_t>();
  // Adds up all sides and categories, so a group that the list shows but the summary misses, or
  // the other way round, breaks the equality.
  EXPECT_EQ(counted, static_cast<std::int64_t>(all.size()));
  for (const json& g : all) {
    json detail = server.call("get_group", {{"session_id", id}, {"group_id", g["group_id"]}});
    EXPECT_EQ(detail["groupId"], g["group_id"]);
    // Relies on group ids being unique in the file, as get_group gives the first group when an id
    // repeats.
    EXPECT_EQ(detail["name"], g["name"]);
    EXPECT_EQ(detail.contains("_crewing"), g["category"] == "plane" || g["category"] == "helicopter");
    EXPECT_GE(g["position"]["lat"].get<double>(), -90.0);
  }
  // The lead unit's group is found again by a search around its own position.
  json near = server.call("find_groups_near", {{"session_id", id}, {"lat", all[0]["position"]["lat"]},
                                               {"lon", all[0]["position"]["lon"]}, {"radius_m", 1}});
  ASSERT_FALSE(near.empty());
  // The position went from map metres to degrees and back, and the error must stay small enough to
  // round to 0. Only the distance is checked, since another group could share the spot.
  EXPECT_EQ(near[0]["distance_m"], 0);
  EXPECT_FALSE(server.session(id).dirty);
}

}  // namespace

namespace {

using namespace read_test;

TEST(ListGroups, NeutralSideIsNamedNeutralOnTheWire) {
  Server server;
  auto m = small_mission();
  // The mission stores this side as "neutrals", while arguments and answers say "neutral". It is
  // added before the blue group, yet must be listed after it.
  add_group(*m, "neutrals", "Switzerland", "vehicle", 7, "Observers", {{71, -300000, 600000}});
  add_group(*m, "blue", "USA", "ship", 8, "Carrier", {{81, -301000, 600000}});
  std::string id = server.add(m);
  // The expected names hold one entry per group found, in walk order. The neutral side has only a
  // vehicle group, so asking it for ships gives nothing although blue has one.
  struct Case {
    json args;
    std::vector<std::string> coalitions;
  } cases[] = {
      {json::object(), {"blue", "neutral"}},
      {{{"coalition", "neutral"}}, {"neutral"}},
      {{{"coalition", "neutral"}, {"category", "vehicle"}}, {"neutral"}},
      {{{"coalition", "neutral"}, {"category", "ship"}}, {}},
      {{{"country", "switzerland"}}, {"neutral"}},
  };
  for (const Case& c : cases) {
    json args = c.args;
    args["session_id"] = id;
    std::vector<std::string> got;
    for (const json& e : server.call("list_groups", args)) got.push_back(e["coalition"]);
    EXPECT_EQ(got, c.coalitions) << c.args.dump();
  }
  auto ll = wendral::coords::xy_to_latlon(wendral::mission_map(*m), -300000, 600000);
  // The blue ship is 1000 m away and well inside the radius, so only the coalition filter keeps it
  // out.
  json near = server.call("find_groups_near", {{"session_id", id}, {"lat", ll.lat}, {"lon", ll.lon},
                                               {"radius_m", 5000}, {"coalition", "neutral"}});
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0]["coalition"], "neutral");
  EXPECT_EQ(near[0]["country"], "Switzerland");
  json summary = server.call("summarize_mission", {{"session_id", id}});
  EXPECT_EQ(summary["groups"]["neutral"]["vehicle"], 1);
  EXPECT_FALSE(summary["groups"].contains("neutrals"));
}

TEST(GetUnit, AStaticUnitIsShownAsStoredWithItsGroupLast) {
  Server server;
  auto m = small_mission();
  add_group(*m, "red", "Russia", "static", 9, "Depot", {{91, -295000, 605000}});
  std::string id = server.add(m);
  json u = server.call("get_unit", {{"session_id", id}, {"unit_id", 91}});
  std::vector<std::string> keys;
  for (auto it = u.begin(); it != u.end(); ++it) keys.push_back(it.key());
  // The stored keys come first in their own order, followed by the two added ones, whose leading
  // underscore sets them apart from the file's data.
  EXPECT_EQ(keys, (std::vector<std::string>{"unitId", "name", "x", "y", "skill", "_group_id", "_group_name"}));
  EXPECT_EQ(u["_group_id"], 9);
  EXPECT_EQ(u["_group_name"], "Depot");
  EXPECT_FALSE(server.call("get_group", {{"session_id", id}, {"group_id", 9}}).contains("_crewing"));
  // A unit's id is no group id, and the detail tools add nothing to the mission.
  EXPECT_EQ(server.refusal("get_group", {{"session_id", id}, {"group_id", 91}}),
            "group_id 91 is not a group in this mission; list_groups lists them.");
  // Follows the mission's own tables down to the stored unit: side, first country, static
  // category, first group, first unit. The key shown by get_unit must exist only in the answer.
  EXPECT_FALSE(m->mission->find("coalition")->table()->find("red")->table()->find("country")->table()->entry_at(0)
                   .value.table()->find("static")->table()->find("group")->table()->entry_at(0).value.table()
                   ->find("units")->table()->entry_at(0).value.table()->contains("_group_id"));
}

TEST(SummarizeMission, ANewMissionAndABriefingKeyTheDictionaryLacks) {
  Server server;
  auto m = small_mission();
  std::string id = server.add(m);
  json s = server.call("summarize_mission", {{"session_id", id}});
  EXPECT_EQ(s["theater"], "Caucasus");
  EXPECT_EQ(s["briefing"], json::parse(R"({"description":"","blue_task":"","red_task":""})"));
  for (const char* side : {"blue", "red", "neutral"})
    EXPECT_EQ(s["groups"][side], json::parse(R"({"plane":0,"helicopter":0,"vehicle":0,"ship":0,"static":0})"));
  EXPECT_EQ(s["zones"], 0);
  EXPECT_EQ(s["triggers"], 0);
  // A key the DEFAULT dictionary does not hold is shown itself, cut like any text.
  const std::string key = "DictKey_descriptionText_" + std::string(300, '9');
  // Written straight into the briefing table instead of through set_briefing_text, so the key has
  // no dictionary entry behind it.
  m->archive.briefing.set("descriptionText", Value(key));
  // The key is 324 characters long, a prefix of 24 and 300 nines, so what remains is the prefix
  // and 176 nines.
  EXPECT_EQ(server.call("summarize_mission", {{"session_id", id}})["briefing"]["description"], key.substr(0, 200));
  EXPECT_FALSE(server.session(id).dirty);
}

}  // namespace
