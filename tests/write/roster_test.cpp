// Tests of set_country_coalition: moves, additions, refusals and the FARP-loss report on small built missions.
#include <gtest/gtest.h>

#include <map>

#include "../archive/miz_fixture.h"
#include "../dcs/dcs_env.h"
#include "kestrix/table_text.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/warehouses/airfield_sides.h"
#include "wendral/mission/warehouses/warehouses.h"
#include "support.h"

namespace {

using namespace write_test;

// Blue: USA owns the pad "Alpha" at (0, 0); CJTF Blue owns an M 818 exactly 150 m from it and
// UK a Hummer at 150.01 m. CJTF Blue also owns the pad "Bravo" at (5000, 0), served by USA's HEMTT.
// The mission has no neutral side.
std::shared_ptr<kestrix::Mission> farp_mission() {
  auto m = wendral::model_rules::new_mission();
  auto vars = kestrix::loads(R"(mission = {
    coalitions = { blue = { [1] = 2, [2] = 80, [3] = 4 }, red = { [1] = 0 } },
    coalition = {
      blue = { name = "blue", bullseye = { x = 1, y = 2 }, country = {
        [1] = { id = 2, name = "USA",
          static = { group = { [1] = { groupId = 1, name = "Alpha", units = { [1] = { unitId = 1, type = "FARP", x = 0, y = 0 } } } } },
          vehicle = { group = { [1] = { groupId = 5, name = "Fuel", units = { [1] = { unitId = 5, type = "M978 HEMTT Tanker", x = 5100, y = 0 } } } } } },
        [2] = { id = 80, name = "CJTF Blue",
          static = { group = { [1] = { groupId = 2, name = "Bravo", units = { [1] = { unitId = 2, type = "SINGLE_HELIPAD", x = 5000, y = 0 } } } } },
          vehicle = { group = { [1] = { groupId = 3, name = "Trucks", units = { [1] = { unitId = 3, type = "M 818", x = 150, y = 0 } } } } } },
        [3] = { id = 4, name = "UK",
          vehicle = { group = { [1] = { groupId = 4, name = "Far", units = { [1] = { unitId = 4, type = "Hummer", x = 150.01, y = 0 } } } } } },
      } },
      red = { name = "red", bullseye = { x = 3, y = 4 }, country = { [1] = { id = 0, name = "Russia" } } },
    } })");
  m->mission = vars->find("mission")->if_table()[0];
  return m;
}

std::vector<std::string> countries_on(const kestrix::Mission& m, const char* side) {
  std::vector<std::string> out;
  if (auto c = m.coalition(side))
    for (const auto& country : c->countries()) out.push_back(country.name().value_or("?"));
  return out;
}

std::vector<std::int64_t> roster_ids(const kestrix::Mission& m, const char* side) {
  std::vector<std::int64_t> out;
  for (const auto& v : m.country_list(side)) out.push_back(*kestrix::whole_number(&v));
  return out;
}

TEST(SetCountryCoalition, MovingAPadOwnerWarnsAndNamesTheCountriesWhoseTrucksStayed) {
  Server s;
  auto m = farp_mission();
  std::string id = s.add(m);
  Call r = s.call("set_country_coalition", {{"mission_id", id}, {"country", "usa"}, {"coalition", "Red"}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["country"], "USA");
  EXPECT_EQ(r.reply["previous_coalition"], "blue");
  EXPECT_EQ(r.reply["coalition"], "red");
  EXPECT_EQ(r.reply["moved"], true);
  EXPECT_EQ(r.reply["units_moved"], 2);
  // USA's HEMTT served Bravo, which stays on blue with CJTF Blue.
  EXPECT_EQ(r.reply["farps_now_unserviceable"],
            json::parse(R"([{"group_id":1,"name":"Alpha","farp_type":"FARP","type_id":"FARP","lost_by":"pad"},
                            {"group_id":2,"name":"Bravo","farp_type":"SingleHeliPad","type_id":"SINGLE_HELIPAD",
                             "lost_by":"support"}])"));
  ASSERT_EQ(r.reply["warnings"].size(), 2u);
  EXPECT_EQ(r.reply["warnings"][0]["check"], "farp_support_lost_with_coalition");
  EXPECT_EQ(r.reply["warnings"][0]["farps"], json::array({"Bravo"}));
  const json& w = r.reply["warnings"][1];
  EXPECT_EQ(w["check"], "farp_services_lost_with_coalition");
  EXPECT_EQ(w["farps"], json::array({"Alpha"}));
  EXPECT_EQ(w["message"],
            "USA owns 1 FARP (Alpha) and has just moved to red. EVERY SERVICE AT THAT FARP IS NOW UNAVAILABLE -- "
            "refuel, rearm, ground power, repair and ATC. A FARP services aircraft only while the vehicle types its "
            "own side requires are alive within 150 m, and those types differ per coalition; the pad moved with the "
            "country and is still in place, so nothing looks wrong; its support vehicles belong to CJTF Blue, which "
            "stayed on blue. Reassigning them back is not a fix and there is no parameter for this: delete the FARP "
            "-- delete_group on its pad, which also removes its support group and statics when this session built "
            "it (otherwise delete each, a group named after it) -- and build it again for red, with the roster the new "
            "side needs.");
  EXPECT_EQ(countries_on(*m, "blue"), (std::vector<std::string>{"CJTF Blue", "UK"}));
  EXPECT_EQ(countries_on(*m, "red"), (std::vector<std::string>{"Russia", "USA"}));
  EXPECT_EQ(roster_ids(*m, "blue"), (std::vector<std::int64_t>{80, 4}));
  EXPECT_EQ(roster_ids(*m, "red"), (std::vector<std::int64_t>{0, 2}));
  EXPECT_TRUE(s.session(id).dirty);
}

TEST(SetCountryCoalition, MovingTheTruckOwnerReportsTheFarpsItStopsServicing) {
  Server s;
  std::string id = s.add(farp_mission());
  Call r = s.call("set_country_coalition",
                  {{"mission_id", id}, {"country", "Combined Joint Task Forces Blue"}, {"coalition", "red"}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["country"], "CJTF Blue");
  const json& lost = r.reply["farps_now_unserviceable"];
  ASSERT_EQ(lost.size(), 2u);
  EXPECT_EQ(lost[0]["name"], "Bravo");  // its own pad first
  EXPECT_EQ(lost[0]["farp_type"], "SingleHeliPad");
  EXPECT_EQ(lost[0]["type_id"], "SINGLE_HELIPAD");
  EXPECT_EQ(lost[1]["name"], "Alpha");
  EXPECT_EQ(lost[1]["lost_by"], "support");
  ASSERT_EQ(r.reply["warnings"].size(), 2u);
  EXPECT_EQ(r.reply["warnings"][0]["check"], "farp_support_lost_with_coalition");
  EXPECT_EQ(r.reply["warnings"][0]["message"].get<std::string>().rfind(
                "CJTF Blue owns the support vehicles of 1 FARP that stay on blue (Alpha), and has just moved to red. "
                "EVERY SERVICE THOSE VEHICLES GAVE AT THAT FARP IS NOW UNAVAILABLE -- ",
                0),
            0u);
  EXPECT_NE(r.reply["warnings"][0]["message"].get<std::string>().find("move CJTF Blue back to blue."),
            std::string::npos);
  EXPECT_EQ(r.reply["warnings"][1]["check"], "farp_services_lost_with_coalition");
  // USA's HEMTT stands 100 m from Bravo: the pad warning names USA as the owner of its trucks.
  EXPECT_NE(r.reply["warnings"][1]["message"].get<std::string>().find("belong to USA, which stayed on blue"),
            std::string::npos);
}

TEST(SetCountryCoalition, TheSameSideIsANoOpAndNeutralIsCreatedWhenMissing) {
  Server s;
  auto m = farp_mission();
  std::string id = s.add(m);
  const std::string before = saved_state(s.session(id));
  Call same = s.call("set_country_coalition", {{"mission_id", id}, {"country", "USA"}, {"coalition", "blue"}});
  ASSERT_FALSE(same.refused) << same.text;
  EXPECT_EQ(same.reply["moved"], false);
  EXPECT_EQ(same.reply["units_moved"], 2);
  EXPECT_EQ(same.reply["warnings"], json::array());
  EXPECT_EQ(same.reply["farps_now_unserviceable"], json::array());
  EXPECT_FALSE(s.session(id).dirty);
  EXPECT_EQ(saved_state(s.session(id)), before);

  Call neutral = s.call("set_country_coalition", {{"mission_id", id}, {"country", "UK"}, {"coalition", "neutral"}});
  ASSERT_FALSE(neutral.refused) << neutral.text;
  EXPECT_EQ(neutral.reply["moved"], true);
  EXPECT_EQ(neutral.reply["diverged_airbases"], json::array());
  EXPECT_EQ(countries_on(*m, "neutrals"), std::vector<std::string>{"UK"});
  const kestrix::Value* bullseye = at(m->mission, {"coalition", "neutrals", "bullseye", "x"});
  ASSERT_TRUE(bullseye);
  EXPECT_EQ(kestrix::whole_number(bullseye), 0);
  EXPECT_EQ(roster_ids(*m, "neutrals"), std::vector<std::int64_t>{4});
}

// A new Caucasus mission of the pool whose blue side has UK fly a Client Spitfire pair and man a gun, and USA hold
// the blue ground. There is no neutral side yet.
std::string spitfire_mission(Server& s) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  auto vars = kestrix::loads(R"(mission = {
    coalitions = { blue = { [1] = 2, [2] = 4 }, red = { [1] = 0 } },
    coalition = {
      blue = { name = "blue", bullseye = { x = 1, y = 2 }, country = {
        [1] = { id = 2, name = "USA",
          vehicle = { group = { [1] = { groupId = 1, name = "Armour", x = 0, y = 0,
            route = { points = { [1] = { x = 0, y = 0, alt = 0, action = "Off Road", type = "Turning Point" } } },
            units = { [1] = { unitId = 1, name = "Armour-1", type = "M-1 Abrams", x = 0, y = 0, skill = "High" } } } } } },
        [2] = { id = 4, name = "UK",
          plane = { group = { [1] = { groupId = 2, name = "Spitfires", x = -5000, y = 300000,
            route = { points = {
              [1] = { x = -5000, y = 300000, alt = 2000, alt_type = "BARO", speed = 100, action = "Turning Point", type = "Turning Point" },
              [2] = { x = -9000, y = 300000, alt = 2000, alt_type = "BARO", speed = 100, action = "Turning Point", type = "Turning Point" } } },
            units = {
              [1] = { unitId = 2, name = "Spit-1", type = "SpitfireLFMkIX", x = -5000, y = 300000, alt = 2000, skill = "Client",
                      callsign = { [1] = 1, [2] = 1, [3] = 1, name = "Enfield11" }, onboard_num = "010" },
              [2] = { unitId = 3, name = "Spit-2", type = "SpitfireLFMkIX", x = -5040, y = 300000, alt = 2000, skill = "High",
                      callsign = { [1] = 1, [2] = 1, [3] = 2, name = "Enfield12" }, onboard_num = "011" } } } } },
          vehicle = { group = { [1] = { groupId = 3, name = "Gun", x = -10000, y = 300000,
            route = { points = { [1] = { x = -10000, y = 300000, alt = 0, action = "Off Road", type = "Turning Point" } } },
            units = { [1] = { unitId = 4, name = "Gun-1", type = "M-1 Abrams", x = -10000, y = 300000, skill = "High" } } } } } },
      } },
      red = { name = "red", bullseye = { x = 3, y = 4 }, country = { [1] = { id = 0, name = "Russia" } } },
    } })");
  const kestrix::Table& sides = *vars->find("mission")->table();
  for (const char* key : {"coalition", "coalitions"}) session.mission->mission->set(key, *sides.find(key));
  session.dirty = false;
  return session.session_id;
}

// A country moved to neutral takes its groups out of play: the move says which, with the slots no one can fly, and
// validate says so while they stay there. Nothing then copies, grows or adds to what a neutral country holds.
TEST(SetCountryCoalition, GroupsMovedToNeutralAreNamedAndNothingIsPlacedForThem) {
  Server s;
  const std::string id = spitfire_mission(s);
  const auto validate_warnings = [&] { return s.call("validate", {{"mission_id", id}}).reply["warnings"]; };
  const std::string held = "UK is neutral and holds 2 groups (Spitfires, Gun) with 1 Client or Player slot "
                           "(Spit-1): neutral countries cannot own units in DCS, so they are out of play. Move UK to "
                           "blue or red with set_country_coalition, or delete them.";
  const auto warns_of_uk = [&] {
    const json w = validate_warnings();
    return std::find(w.begin(), w.end(), held) != w.end();
  };
  EXPECT_FALSE(warns_of_uk());

  Call moved = s.call("set_country_coalition", {{"mission_id", id}, {"country", "UK"}, {"coalition", "neutral"}});
  ASSERT_FALSE(moved.refused) << moved.text;
  EXPECT_EQ(moved.reply["units_moved"], 3);
  EXPECT_EQ(moved.reply["warnings"],
            json::parse(R"([{"check":"groups_out_of_play_with_coalition","country":"UK","previous_coalition":"blue",
              "coalition":"neutral","groups":["Spitfires","Gun"],"slots":["Spit-1"],
              "message":"UK owns 2 groups (Spitfires, Gun) with 1 Client or Player slot (Spit-1) and has just moved to neutral, which owns nothing and services nothing. THEY ARE NOW OUT OF PLAY -- neutral countries cannot own units in DCS (the Mission Editor leaves them out of its unit Country list), so the groups stay in the file and never take part, and no one can fly the slot. To bring them back, move UK to blue or red: set_country_coalition(country='UK', coalition='blue'|'red')."}])"));
  EXPECT_TRUE(warns_of_uk());

  // Every tool that would copy, grow or add to a group of the neutral country refuses, and nothing changes.
  const std::string before = saved_state(s.session(id));
  const std::string refusal = "Neutral countries cannot own units, so 'UK' cannot have groups placed for it while it "
                              "is neutral -- DCS does not allow it";
  struct Case {
    const char* tool;
    json args;
  };
  const Case cases[] = {
      {"clone_group", {{"group_id", 2}}},
      {"clone_group", {{"group_id", 3}, {"offset_position", {{"x", -11000}, {"y", 300000}}}}},
      {"add_unit_to_group", {{"group_id", 2}}},
      {"add_unit_to_group", {{"group_id", 3}, {"count", 2}}},
      // UK holds its country table on the neutral side, moved there with its groups.
      {"add_static", {{"country", "UK"}, {"static_type", "Warehouse"}, {"position", {{"x", -12000}, {"y", 300000}}},
                      {"terrain_check", false}}},
  };
  for (const Case& c : cases) {
    json args = c.args;
    args["mission_id"] = id;
    Call r = s.call(c.tool, args);
    ASSERT_TRUE(r.refused) << c.tool;
    EXPECT_EQ(r.text.rfind(refusal, 0), 0u) << c.tool << ": " << r.text;
  }
  EXPECT_EQ(saved_state(s.session(id)), before);

  // Back on a side, the groups are in play again: no warning, and the clone is made.
  Call back = s.call("set_country_coalition", {{"mission_id", id}, {"country", "UK"}, {"coalition", "blue"}});
  ASSERT_FALSE(back.refused) << back.text;
  EXPECT_EQ(back.reply["warnings"], json::array());
  EXPECT_FALSE(warns_of_uk());
  EXPECT_FALSE(s.call("clone_group", {{"mission_id", id}, {"group_id", 3}}).refused);
  // A country that holds nothing goes to neutral without a word.
  Call empty = s.call("set_country_coalition", {{"mission_id", id}, {"country", "Russia"}, {"coalition", "neutral"}});
  ASSERT_FALSE(empty.refused) << empty.text;
  EXPECT_EQ(empty.reply["warnings"], json::array());
}

// A slot held as "Player", as older files hold the one the mission's player flies, is a slot no one can fly there.
TEST(SetCountryCoalition, APlayerSlotMovedToNeutralIsNamed) {
  Server s;
  const std::string id = spitfire_mission(s);
  at(s.session(id).mission->mission, {"coalition", "blue", "country", 2, "plane", "group", 1, "units", 1})
      ->table()
      ->set("skill", kestrix::Value("Player"));
  Call moved = s.call("set_country_coalition", {{"mission_id", id}, {"country", "UK"}, {"coalition", "neutral"}});
  ASSERT_FALSE(moved.refused) << moved.text;
  ASSERT_EQ(moved.reply["warnings"].size(), 1u) << moved.reply["warnings"].dump();
  EXPECT_EQ(moved.reply["warnings"][0]["slots"], json::array({"Spit-1"}));
}

TEST(SetCountryCoalition, AGameCountryOnNoSideIsAddedAndAnInventedOneRefused) {
  Server s;
  auto m = farp_mission();
  std::string id = s.add(m);
  Call added = s.call("set_country_coalition", {{"mission_id", id}, {"country", "ukraine"}, {"coalition", "blue"}});
  ASSERT_FALSE(added.refused) << added.text;
  EXPECT_EQ(added.reply["country"], "Ukraine");
  EXPECT_EQ(added.reply["added_to_mission"], true);
  EXPECT_EQ(added.reply["previous_coalition"], nullptr);
  EXPECT_EQ(added.reply["moved"], false);
  EXPECT_EQ(added.reply["units_moved"], 0);
  EXPECT_EQ(countries_on(*m, "blue").back(), "Ukraine");
  EXPECT_TRUE(s.session(id).dirty);

  Server fresh;
  auto untouched = farp_mission();
  std::string id2 = fresh.add(untouched);
  struct Case {
    const char* country;
    const char* coalition;
    const char* starts;
  };
  for (const Case& c : {Case{"Atlantis", "blue", "Country 'Atlantis' is not a DCS country. Country names are fixed"},
                        Case{"Atlantis", "green", "Unknown coalition 'green'."}}) {
    Call r = fresh.call("set_country_coalition", {{"mission_id", id2}, {"country", c.country}, {"coalition", c.coalition}});
    ASSERT_TRUE(r.refused) << c.country;
    EXPECT_EQ(r.text.rfind(c.starts, 0), 0u) << r.text;
  }
  EXPECT_FALSE(fresh.session(id2).dirty);
  EXPECT_EQ(countries_on(*untouched, "blue"), (std::vector<std::string>{"USA", "CJTF Blue", "UK"}));
}

TEST(SetCountryCoalition, SevenFarpsAreNamedSixAndOneMore) {
  Server s;
  auto m = farp_mission();
  kestrix::Table& groups = *at(m->mission, {"coalition", "blue", "country", 1, "static", "group"})->table();
  for (int i = 2; i <= 7; ++i) {
    auto g = kestrix::loads("g = { groupId = " + std::to_string(100 + i) + ", name = \"P" + std::to_string(i) +
                            "\", units = { [1] = { unitId = " + std::to_string(100 + i) +
                            ", type = \"Invisible FARP\", x = 90000, y = 0 } } }");
    groups.push_back(*g->find("g"));
  }
  std::string id = s.add(m);
  Call r = s.call("set_country_coalition", {{"mission_id", id}, {"country", "USA"}, {"coalition", "red"}});
  ASSERT_FALSE(r.refused) << r.text;
  const json& w = r.reply["warnings"].back();
  EXPECT_EQ(w["farps"].size(), 7u);
  EXPECT_NE(w["message"].get<std::string>().find("USA owns 7 FARPs (Alpha, P2, P3, P4, P5, P6 (+1 more)) and has "
                                                  "just moved to red. EVERY SERVICE AT THOSE FARPS IS NOW"),
            std::string::npos)
      << w["message"];
  EXPECT_EQ(r.reply["farps_now_unserviceable"][1]["farp_type"], "InvisibleFARP");
}

TEST(SetCountryCoalition, OnAFixtureTheMoveSurvivesASaveAndOtherSidesAirbasesAreListed) {
  SKIP_WITHOUT_FIXTURE("linked-trigger-zone.miz");
  Server s;
  std::string id = s.open("linked-trigger-zone.miz");
  s.call("set_airbase_coalition", {{"mission_id", id}, {"airdrome_id", 12}, {"coalition", "red"}});
  Call stay = s.call("set_country_coalition", {{"mission_id", id}, {"country", "USA"}, {"coalition", "blue"}});
  ASSERT_FALSE(stay.refused) << stay.text;
  EXPECT_EQ(stay.reply["diverged_airbases"], json::parse(R"([{"airdrome_id":12,"name":"Anapa-Vityazevo","coalition":"red"}])"));

  Call moved = s.call("set_country_coalition", {{"mission_id", id}, {"country", "USA"}, {"coalition", "red"}});
  ASSERT_FALSE(moved.refused) << moved.text;
  EXPECT_EQ(moved.reply["diverged_airbases"], json::array());
  std::string again = s.save_and_reopen(id);
  const kestrix::Mission& m = *s.session(again).mission;
  auto red = countries_on(m, "red");
  EXPECT_NE(std::find(red.begin(), red.end(), "USA"), red.end());
  auto blue = countries_on(m, "blue");
  EXPECT_EQ(std::find(blue.begin(), blue.end(), "USA"), blue.end());
  auto ids = roster_ids(m, "blue");
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 2), ids.end());
}

// The mission table a save of the session writes.
kestrix::TableRef saved_mission(Server& s, const std::string& id, const miz_fixture::TempDir& dir) {
  const fs::path path = dir / ("saved-" + id + ".miz");
  s.pool().save(id, path.string());
  return *kestrix::loads(miz_fixture::contents(path).data.at("mission"))->find("mission")->if_table();
}

std::string lists_of(const kestrix::TableRef& mission) {
  return kestrix::dumps(*mission->find("coalitions"), "coalitions", 1);
}

// A file as the editor writes one whose neutral countries own nothing: USAF Aggressors (7) stands in the mission's lists of
// ids under neutrals, and the file holds no neutral side table.
TEST(SetCountryCoalition, AFilesListedNeutralsAreOnTheNeutralSideWithoutItsTable) {
  dcs_test::ScopedEnv env;
  miz_fixture::TempDir dir;
  env.set("DCS_INSTALL_PATH", (dir / "no-install").string());
  const fs::path file = miz_fixture::write_miz(dir, "listed-neutrals.miz", miz_fixture::small_mission());
  const kestrix::TableRef original =
      *kestrix::loads(miz_fixture::mission_text())->find("mission")->if_table();
  Server s;
  const auto open = [&] { return s.pool().open(file.string()).session_id; };
  const auto roster = [&](const std::string& id) {
    return s.call("get_mission_info", {{"mission_id", id}}).reply["mission"]["country_roster"];
  };
  const auto assignable = [&](const std::string& id, const char* name) {
    const json listed = roster(id)["assignable"];
    return std::find(listed.begin(), listed.end(), name) != listed.end();
  };

  // Opened and saved untouched, the file's lists come back as they were, still without a neutral side table.
  std::string id = open();
  EXPECT_EQ(roster(id)["neutral"], json::array({"USAF Aggressors"}));
  EXPECT_FALSE(assignable(id, "USAF Aggressors"));
  const kestrix::TableRef untouched = saved_mission(s, id, dir);
  EXPECT_EQ(lists_of(untouched), lists_of(original));
  EXPECT_FALSE(at(untouched, {"coalition", "neutrals"}));

  // USAF Aggressors is already neutral: nothing moves and nothing changes.
  s.session(id).dirty = false;
  const std::string before = saved_state(s.session(id));
  Call stays = s.call("set_country_coalition", {{"mission_id", id}, {"country", "USAF Aggressors"}, {"coalition", "neutral"}});
  ASSERT_FALSE(stays.refused) << stays.text;
  EXPECT_EQ(stays.reply["previous_coalition"], "neutral");
  EXPECT_EQ(stays.reply["added_to_mission"], false);
  EXPECT_EQ(stays.reply["moved"], false);
  EXPECT_EQ(saved_state(s.session(id)), before);
  // Asked for on blue, it is refused as the neutral side's, and the way out named.
  Call placed = s.call("add_vehicle_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USAF Aggressors"},
                                             {"vehicle_type", "M-1 Abrams"}, {"name", "Armour"},
                                             {"position", {{"x", -290000}, {"y", 630000}}}, {"terrain_check", false}});
  ASSERT_TRUE(placed.refused);
  EXPECT_EQ(placed.text.rfind("Country 'USAF Aggressors' is on the 'neutral' coalition, not 'blue', so units for it would "
                              "not be on the side you asked for. Either move it with set_country_coalition(country="
                              "'USAF Aggressors', coalition='blue')", 0), 0u) << placed.text;
  EXPECT_EQ(saved_state(s.session(id)), before);

  // A country made neutral joins the file's neutrals, in the roster, the lists and the saved file.
  Call usa = s.call("set_country_coalition", {{"mission_id", id}, {"country", "USA"}, {"coalition", "neutral"}});
  ASSERT_FALSE(usa.refused) << usa.text;
  EXPECT_EQ(usa.reply["previous_coalition"], "blue");
  EXPECT_EQ(usa.reply["moved"], true);
  EXPECT_EQ(roster(id)["neutral"], json::array({"USA", "USAF Aggressors"}));
  EXPECT_EQ(roster_ids(*s.session(id).mission, "neutrals"), (std::vector<std::int64_t>{7, 2}));
  const kestrix::TableRef moved = saved_mission(s, id, dir);
  std::vector<std::int64_t> saved_neutrals;
  for (const kestrix::Value& v : kestrix::_lua_list(at(moved, {"coalitions", "neutrals"})))
    saved_neutrals.push_back(*kestrix::whole_number(&v));
  EXPECT_EQ(saved_neutrals, (std::vector<std::int64_t>{7, 2}));
  std::string again = s.save_and_reopen(id);
  EXPECT_EQ(roster(again)["neutral"], json::array({"USA", "USAF Aggressors"}));
  EXPECT_EQ(countries_on(*s.session(again).mission, "neutrals"), std::vector<std::string>{"USA"});

  // Moved off the neutral side, a listed neutral says where it came from and leaves the neutrals' list.
  std::string other = open();
  Call aggressors = s.call("set_country_coalition", {{"mission_id", other}, {"country", "usaf aggressors"}, {"coalition", "red"}});
  ASSERT_FALSE(aggressors.refused) << aggressors.text;
  EXPECT_EQ(aggressors.reply["previous_coalition"], "neutral");
  EXPECT_EQ(aggressors.reply["added_to_mission"], false);
  EXPECT_EQ(aggressors.reply["moved"], true);
  EXPECT_EQ(roster_ids(*s.session(other).mission, "neutrals"), std::vector<std::int64_t>{});
  EXPECT_EQ(roster_ids(*s.session(other).mission, "red"), (std::vector<std::int64_t>{0, 7}));
  EXPECT_EQ(countries_on(*s.session(other).mission, "red"), (std::vector<std::string>{"Russia", "USAF Aggressors"}));
}

// A file whose lists of ids name red's countries while it holds no red side table: what it lists for red is on no
// side, so the roster has no red, those countries stay assignable, and assigning one makes the side with it alone.
TEST(SetCountryCoalition, RedsListedCountriesWithoutItsTableAreOnNoSide) {
  dcs_test::ScopedEnv env;
  miz_fixture::TempDir dir;
  env.set("DCS_INSTALL_PATH", (dir / "no-install").string());
  std::string text = miz_fixture::mission_text();
  const std::string red_lists = "[\"red\"] = { [1] = 0 }";
  const std::string red_table = "    [\"red\"] = { [\"name\"] = \"red\", [\"bullseye\"] = { [\"x\"] = 1, [\"y\"] = 2 },\n"
                                "               [\"country\"] = { [1] = { [\"id\"] = 0, [\"name\"] = \"Russia\" } } },\n";
  ASSERT_NE(text.find(red_lists), std::string::npos);
  ASSERT_NE(text.find(red_table), std::string::npos);
  text.replace(text.find(red_lists), red_lists.size(), "[\"red\"] = { [1] = 0, [2] = 16 }");
  text.erase(text.find(red_table), red_table.size());
  const fs::path file = miz_fixture::write_miz(dir, "listed-red.miz", miz_fixture::small_mission(text));
  Server s;
  const std::string id = s.pool().open(file.string()).session_id;
  const json roster = s.call("get_mission_info", {{"mission_id", id}}).reply["mission"]["country_roster"];
  EXPECT_FALSE(roster.contains("red")) << roster.dump();
  EXPECT_EQ(roster["blue"], json::array({"USA"}));
  for (const char* name : {"Russia", "Georgia"})
    EXPECT_NE(std::find(roster["assignable"].begin(), roster["assignable"].end(), name), roster["assignable"].end())
        << name;

  Call russia = s.call("set_country_coalition", {{"mission_id", id}, {"country", "Russia"}, {"coalition", "red"}});
  ASSERT_FALSE(russia.refused) << russia.text;
  EXPECT_EQ(russia.reply["added_to_mission"], true);
  EXPECT_EQ(russia.reply["previous_coalition"], nullptr);
  EXPECT_EQ(countries_on(*s.session(id).mission, "red"), std::vector<std::string>{"Russia"});
  EXPECT_EQ(roster_ids(*s.session(id).mission, "red"), std::vector<std::int64_t>{0});
  const json after = s.call("get_mission_info", {{"mission_id", id}}).reply["mission"]["country_roster"];
  EXPECT_EQ(after["red"], json::array({"Russia"}));
  EXPECT_NE(std::find(after["assignable"].begin(), after["assignable"].end(), "Georgia"), after["assignable"].end());
}

}  // namespace

namespace {

// A new Caucasus mission of the pool whose USA (blue) holds a FARP (unit 1), a ship (unit 6), a ship whose entry
// the file left on red (unit 7) and one whose entry it stored under a coalition DCS does not read (unit 9), CJTF Blue
// a warehouse static (unit 2), and Russia (red) a ship (unit 8); the warehouses member holds an entry for each and
// one for a unit the mission lacks (99). With `twin`, Russia's ship 'Twin' holds unit id 6 too, after the Perry.
std::string warehouse_mission(Server& s, bool twin = false) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  auto vars = kestrix::loads(R"(mission = {
    coalitions = { blue = { [1] = 2, [2] = 80 }, red = { [1] = 0 } },
    coalition = {
      blue = { name = "blue", bullseye = { x = 1, y = 2 }, country = {
        [1] = { id = 2, name = "USA",
          static = { group = { [1] = { groupId = 1, name = "Alpha", x = -300000, y = 600000,
            units = { [1] = { unitId = 1, name = "Alpha-1", type = "FARP", x = -300000, y = 600000 } } } } },
          ship = { group = { [1] = { groupId = 6, name = "Ships", x = -320000, y = 500000,
            units = { [1] = { unitId = 6, name = "Perry", type = "PERRY", x = -320000, y = 500000 },
                      [2] = { unitId = 7, name = "Vinson", type = "VINSON", x = -320500, y = 500000 },
                      [3] = { unitId = 9, name = "Stennis", type = "Stennis", x = -321000, y = 500000 } } } } } },
        [2] = { id = 80, name = "CJTF Blue",
          static = { group = { [1] = { groupId = 2, name = "Store", x = -301000, y = 600000,
            units = { [1] = { unitId = 2, name = "Store-1", type = "Warehouse", x = -301000, y = 600000 } } } } } },
      } },
      red = { name = "red", bullseye = { x = 3, y = 4 }, country = {
        [1] = { id = 0, name = "Russia",
          ship = { group = { [1] = { groupId = 8, name = "Red ships", x = -330000, y = 480000,
            units = { [1] = { unitId = 8, name = "Moskva", type = "MOSCOW", x = -330000, y = 480000 }, )" +
                               std::string(twin ? R"([2] = { unitId = 6, name = "Twin", type = "MOSCOW", x = -330500, y = 480000 })" : "") +
                               R"( } } } } } } },
    } })");
  const kestrix::Table& sides = *vars->find("mission")->table();
  for (const char* key : {"coalition", "coalitions"}) session.mission->mission->set(key, *sides.find(key));
  auto entries = kestrix::loads(R"(warehouses = { [1] = { coalition = "blue" }, [6] = { coalition = "blue" },
    [7] = { coalition = "red" }, [9] = { coalition = "locald" }, [2] = { coalition = "BLUE" }, [8] = { coalition = "red" },
    [99] = { coalition = "blue" } })");
  session.mission->warehouses->set("warehouses", *entries->find("warehouses"));
  session.dirty = false;
  return session.session_id;
}

// The stored side of each unit warehouse of a warehouses member, by unit id.
std::map<std::int64_t, std::string> entry_sides(const kestrix::Table& member) {
  std::map<std::int64_t, std::string> out;
  if (const kestrix::Table* units = kestrix::child_table(&member, "warehouses"))
    for (const kestrix::Entry& e : *units)
      if (const std::int64_t* id = e.key.if_integer(); id && e.value.table())
        out[*id] = kestrix::text_field(*e.value.table(), "coalition").value_or("?");
  return out;
}

}  // namespace

// A country's units take their warehouse entries with them to the new side, in the letter case each was stored in,
// an entry stored under a coalition DCS reads as no side too, and the reply names each entry that changed; the
// other countries' entries, and one of no unit, stay. An id held twice belongs to its first holder as the mission
// stood before the move. validate notes an entry stored for another side than its unit's, or for no side, as the
// editor's own files hold some, and one of no unit, and never warns of them.
TEST(SetCountryCoalition, TheWarehousesOfACountrysUnitsMoveWithIt) {
  struct Case {
    const char* country;
    const char* to;
    bool twin;  // Russia's 'Twin' holds unit id 6 after the Perry
    std::map<std::int64_t, std::string> after;
    json moved;  // [unit id, name, stored side before, after], in the order of the country's groups
    std::vector<std::int64_t> noted_after;  // the units whose entries validate notes after the move
  } cases[] = {
      {"USA", "red", false, {{1, "red"}, {2, "BLUE"}, {6, "red"}, {7, "red"}, {8, "red"}, {9, "red"}, {99, "blue"}},
       json::parse(R"([[6, "Perry", "blue", "red"], [9, "Stennis", "locald", "red"], [1, "Alpha-1", "blue", "red"]])"),
       {99}},
      {"USA", "red", true, {{1, "red"}, {2, "BLUE"}, {6, "red"}, {7, "red"}, {8, "red"}, {9, "red"}, {99, "blue"}},
       json::parse(R"([[6, "Perry", "blue", "red"], [9, "Stennis", "locald", "red"], [1, "Alpha-1", "blue", "red"]])"),
       {99}},
      {"USA", "neutral", false,
       {{1, "neutrals"}, {2, "BLUE"}, {6, "neutrals"}, {7, "neutrals"}, {8, "red"}, {9, "neutrals"}, {99, "blue"}},
       json::parse(R"([[6, "Perry", "blue", "neutrals"], [7, "Vinson", "red", "neutrals"],
                       [9, "Stennis", "locald", "neutrals"], [1, "Alpha-1", "blue", "neutrals"]])"),
       {99}},
      {"CJTF Blue", "red", false,
       {{1, "blue"}, {2, "RED"}, {6, "blue"}, {7, "red"}, {8, "red"}, {9, "locald"}, {99, "blue"}},
       json::parse(R"([[2, "Store-1", "BLUE", "RED"]])"), {7, 9, 99}},
      {"USA", "blue", false, {{1, "blue"}, {2, "BLUE"}, {6, "blue"}, {7, "red"}, {8, "red"}, {9, "locald"}, {99, "blue"}},
       json::array(), {7, 9, 99}},
  };
  const auto notes_of = [](Server& s, const std::string& id) {
    const json v = s.call("validate", {{"mission_id", id}}).reply;
    for (const char* list : {"warnings", "errors"})
      for (const json& w : v[list]) EXPECT_EQ(w.get<std::string>().find("warehouse entry of unit"), std::string::npos) << w;
    std::vector<std::string> out;
    for (const json& n : v["notes"])
      if (n.get<std::string>().find("warehouse entry of unit") != std::string::npos) out.push_back(n);
    return out;
  };
  const auto units_in = [](const std::vector<std::string>& notes) {
    std::vector<std::int64_t> out;
    for (const std::string& n : notes) out.push_back(std::stoll(n.substr(n.find("of unit ") + 8)));
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.country) + " to " + c.to + (c.twin ? ", unit 6 held twice" : ""));
    Server s;
    const std::string id = warehouse_mission(s, c.twin);
    const std::vector<std::string> before = notes_of(s, id);
    EXPECT_EQ(units_in(before), (std::vector<std::int64_t>{7, 9, 99}));
    ASSERT_EQ(before.size(), 3u);
    EXPECT_NE(before[0].find("unit 7 ('Vinson') is stored for red while its unit stands on blue"), std::string::npos)
        << before[0];
    EXPECT_NE(before[1].find("unit 9 ('Stennis') is stored under coalition 'locald', which DCS reads as no side, "
                             "while its unit stands on blue"),
              std::string::npos)
        << before[1];
    EXPECT_EQ(before[2], wendral::warehouses::of_no_unit(99));
    Call r = s.call("set_country_coalition", {{"mission_id", id}, {"country", c.country}, {"coalition", c.to}});
    ASSERT_FALSE(r.refused) << r.text;
    json moved = json::array();
    for (const json& e : r.reply["warehouses_moved"])
      moved.push_back({e["unit_id"], e["name"], e["previous_coalition"], e["coalition"]});
    EXPECT_EQ(moved, c.moved) << r.reply.dump();
    EXPECT_EQ(entry_sides(*s.session(id).mission->warehouses), c.after);
    miz_fixture::TempDir dir;
    const fs::path path = dir / "moved.miz";
    s.pool().save(id, path.string());
    const kestrix::TableRef saved =
        *kestrix::loads(miz_fixture::contents(path).data.at("warehouses"))->find("warehouses")->if_table();
    EXPECT_EQ(entry_sides(*saved), c.after);
    EXPECT_EQ(units_in(notes_of(s, id)), c.noted_after);
  }
}

// Blue: USA's 'Eagle Escort' (group 3) and Germany's 'Tornados' (group 5, unit 51), which follow it; red: Russia's
// 'Flanker' (group 7). Tasks, a trigger and a goal name the Tornados.
std::string linked_mission(Server& s) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  auto vars = kestrix::loads(R"(mission = {
    coalitions = { blue = { [1] = 2, [2] = 8 }, red = { [1] = 0 } },
    coalition = {
      blue = { name = "blue", bullseye = { x = 1, y = 2 }, country = {
        [1] = { id = 2, name = "USA", plane = { group = { [1] = { groupId = 3, name = "Eagle Escort", x = -300000, y = 600000,
          units = { [1] = { unitId = 31, name = "Eagle-1", type = "F-15C", x = -300000, y = 600000 } },
          route = { points = { [1] = { x = -300000, y = 600000, task = { id = "ComboTask", params = { tasks = {
            [1] = { id = "Escort", params = { groupId = 5 } },
            [2] = { id = "EngageGroup", params = { groupId = 5 } },
            [3] = { id = "ControlledTask", params = { task = { id = "Follow", params = { groupId = 5 } } } },
            [4] = { id = "RecoveryTanker", params = { groupId = 5 } },
            [5] = { id = "Orbit", params = { altitude = 6000 } } } } } } } } } } } },
        [2] = { id = 8, name = "Germany", plane = { group = { [1] = { groupId = 5, name = "Tornados", x = -300100, y = 600000,
          units = { [1] = { unitId = 51, name = "Tornado-1", type = "Tornado IDS", x = -300100, y = 600000 } },
          route = { points = { [1] = { x = -300100, y = 600000, task = { id = "ComboTask", params = { tasks = {
            [1] = { id = "Follow", params = { groupId = 3 } } } } } } } } } } } } } },
      red = { name = "red", bullseye = { x = 3, y = 4 }, country = {
        [1] = { id = 0, name = "Russia", plane = { group = { [1] = { groupId = 7, name = "Flanker", x = -250000, y = 650000,
          units = { [1] = { unitId = 71, name = "Flanker-1", type = "Su-27", x = -250000, y = 650000 } },
          route = { points = { [1] = { x = -250000, y = 650000, task = { id = "ComboTask", params = { tasks = {
            [1] = { id = "AttackGroup", params = { groupId = 5 } },
            [2] = { id = "AttackUnit", params = { unitId = 51 } },
            [3] = { id = "Escort", params = { groupId = 5 } } } } } } } } } } } } } },
    },
    trigrules = { [1] = { comment = "Tornado call", predicate = "triggerOnce", rules = {}, actions = {
      [1] = { predicate = "a_out_text_delay_g", group = 5, text = "Tornados, push", seconds = 10 },
      [2] = { predicate = "a_out_text_delay_s", coalitionlist = "blue", text = "Tornados pushing", seconds = 10 } } },
      [2] = { comment = "Both sides", predicate = "triggerOnce", rules = {}, actions = {
        [1] = { predicate = "a_out_text_delay_g", group = 5, text = "Tornados, hold", seconds = 10 },
        [2] = { predicate = "a_out_text_delay_s", coalitionlist = "blue", text = "Tornados holding", seconds = 10 },
        [3] = { predicate = "a_out_text_delay_c", countrylist = 0, text = "Tornados holding", seconds = 10 } } },
      [3] = { comment = "Lead call", predicate = "triggerOnce", rules = {}, actions = {
        [1] = { predicate = "a_out_text_delay_u", unit = 51, text = "Lead, push", seconds = 10 },
        [2] = { predicate = "a_out_text_delay_c", countrylist = 2, text = "Lead pushing", seconds = 10 } } } },
    goals = { [1] = { side = "RED", score = 100, predicate = "score", comment = "Tornados destroyed",
                      rules = { [1] = { predicate = "c_group_dead", group = 5 } } } },
  })");
  const kestrix::Table& mission = *vars->find("mission")->table();
  for (const char* key : {"coalition", "coalitions", "trigrules", "goals"})
    session.mission->mission->set(key, *mission.find(key));
  session.dirty = false;
  return session.session_id;
}

// A country's move names each task, goal and trigger it turns over, one sentence each: a serving task now aimed
// across, an attack task now aimed at its own side, a goal or trigger whose ends now stand on one side or on two (a
// trigger sending to both sides stands with either); what it mends it does not name. validate warns of every serving task aimed across and attack task at its own side.
TEST(SetCountryCoalition, TheMoveNamesTheLinksItTurnsAcrossSides) {
  const auto task_warnings = [](Server& s, const std::string& id) {
    std::vector<std::string> out;
    const json v = s.call("validate", {{"mission_id", id}}).reply;
    for (const json& w : v["warnings"])
      if (w.get<std::string>().find(" task ") != std::string::npos &&
          w.get<std::string>().find(", which stands on ") != std::string::npos)
        out.push_back(w);
    return out;
  };
  const std::string escort = "'Eagle Escort' waypoint 0: its Escort task serves group 'Tornados' (group_id 5), "
                             "which stands on red while group 'Eagle Escort' (group_id 3) stands on blue: an escort, "
                             "follow or refuelling task serves a group of its own side.";
  const std::string follow = "'Eagle Escort' waypoint 0: its Follow task serves group 'Tornados' (group_id 5), "
                             "which stands on red while group 'Eagle Escort' (group_id 3) stands on blue: an escort, "
                             "follow or refuelling task serves a group of its own side.";
  const std::string tanker = "'Eagle Escort' waypoint 0: its RecoveryTanker task serves group 'Tornados' (group_id 5), "
                             "which stands on red while group 'Eagle Escort' (group_id 3) stands on blue: an escort, "
                             "follow or refuelling task serves a group of its own side.";
  const std::string engage = "'Eagle Escort' waypoint 0: its EngageGroup task is aimed at group 'Tornados' "
                             "(group_id 5), which stands on blue, its own side: an attack task is aimed at another "
                             "side's group or unit.";
  const std::string attack = "'Flanker' waypoint 0: its AttackGroup task is aimed at group 'Tornados' (group_id 5), "
                             "which stands on red, its own side: an attack task is aimed at another side's group or "
                             "unit.";
  const std::string attack_unit = "'Flanker' waypoint 0: its AttackUnit task is aimed at unit 'Tornado-1' (unit_id 51) "
                                  "of group 'Tornados', which stands on red, its own side: an attack task is aimed at "
                                  "another side's group or unit.";
  const std::string red_escort = "'Flanker' waypoint 0: its Escort task serves group 'Tornados' (group_id 5), which "
                                 "stands on blue while group 'Flanker' (group_id 7) stands on red: an escort, follow or "
                                 "refuelling task serves a group of its own side.";
  const std::string leader = "'Tornados' waypoint 0: its Follow task serves group 'Eagle Escort' (group_id 3), which "
                             "stands on blue while group 'Tornados' (group_id 5) stands on red: an escort, follow or "
                             "refuelling task serves a group of its own side.";
  Server s;
  const std::string id = linked_mission(s);
  EXPECT_EQ(task_warnings(s, id), (std::vector<std::string>{engage, red_escort}));

  Call r = s.call("set_country_coalition", {{"mission_id", id}, {"country", "Germany"}, {"coalition", "red"}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["links_across_sides"],
            json({escort, follow, tanker, attack, attack_unit, leader,
                  "Trigger 0 ('Tornado call'), action 0 (a_out_text_delay_g) names group 'Tornados' (group_id 5), "
                  "which stands on red, while its action 1 (a_out_text_delay_s) names blue.",
                  "Trigger 2 ('Lead call'), action 0 (a_out_text_delay_u) names unit 'Tornado-1' (unit_id 51) of group "
                  "'Tornados', which stands on red, while its action 1 (a_out_text_delay_c) names blue.",
                  "Goal 0 (red), rule 0 (c_group_dead) names group 'Tornados' (group_id 5), which stands on red, the "
                  "goal's own side."}))
      << r.reply["links_across_sides"].dump(1);
  EXPECT_EQ(task_warnings(s, id), (std::vector<std::string>{escort, follow, tanker, attack, attack_unit, leader}));

  // Back to blue: what the move mends goes unnamed; the attack now at its own side, the escort now across, and the
  // trigger and goal turned over again are named.
  r = s.call("set_country_coalition", {{"mission_id", id}, {"country", "Germany"}, {"coalition", "blue"}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["links_across_sides"],
            json({engage, red_escort,
                  "Trigger 0 ('Tornado call'), action 0 (a_out_text_delay_g) names group 'Tornados' (group_id 5), "
                  "which stands on blue, the side its action 1 (a_out_text_delay_s) names.",
                  "Trigger 2 ('Lead call'), action 0 (a_out_text_delay_u) names unit 'Tornado-1' (unit_id 51) of group "
                  "'Tornados', which stands on blue, the side its action 1 (a_out_text_delay_c) names.",
                  "Goal 0 (red), rule 0 (c_group_dead) names group 'Tornados' (group_id 5), which stands on blue, not "
                  "the goal's side."}))
      << r.reply["links_across_sides"].dump(1);
  // A country already on the side, and one holding nothing linked, name nothing.
  for (const char* country : {"Germany", "UK"}) {
    r = s.call("set_country_coalition", {{"mission_id", id}, {"country", country}, {"coalition", "blue"}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["links_across_sides"], json::array()) << country;
  }
}

// Blue: Germany's 'Lead' (group 1, unit 11), followed by USA's flights 'F1' to 'F7' (and 'F1' twice, at two waypoints)
// and escorted by 'Cover'; red: Russia's 'R1' and 'R2', each attacking it. Two triggers and two goals name it.
std::string followed_mission(Server& s) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  auto flight = [](int id, const std::string& name, const std::string& tasks) {
    const std::string point = "{ x = -300000, y = 600000, task = { id = 'ComboTask', params = { tasks = { " + tasks + " } } } }";
    return "{ groupId = " + std::to_string(id) + ", name = '" + name + "', units = { { unitId = " +
           std::to_string(id * 10 + 1) + ", name = '" + name + "-1', type = 'F-15C', x = -300000, y = 600000 } }, " +
           "route = { points = { " + point + ", " + (name == "F1" ? point : "") + " } } }, ";
  };
  const std::string follow = "{ id = 'Follow', params = { groupId = 1 } }";
  std::string followers;
  for (int i = 1; i <= 7; ++i) followers += flight(i + 1, "F" + std::to_string(i), follow);
  followers += flight(9, "Cover", "{ id = 'Escort', params = { groupId = 1 } }");
  const std::string attack = "{ id = 'AttackGroup', params = { groupId = 1 } }";
  const std::string text = "{ predicate = 'a_out_text_delay_g', group = 1, text = 'Lead', seconds = 10 }, "
                           "{ predicate = 'a_out_text_delay_s', coalitionlist = 'blue', text = 'Lead', seconds = 10 }";
  auto vars = kestrix::loads(
      "mission = { coalitions = { blue = { [1] = 2, [2] = 8 }, red = { [1] = 0 } }, coalition = { "
      "blue = { name = 'blue', bullseye = { x = 1, y = 2 }, country = { "
      "{ id = 8, name = 'Germany', plane = { group = { " + flight(1, "Lead", "") + " } } }, "
      "{ id = 2, name = 'USA', plane = { group = { " + followers + " } } } } }, "
      "red = { name = 'red', bullseye = { x = 3, y = 4 }, country = { { id = 0, name = 'Russia', plane = { group = { " +
      flight(20, "R1", attack) + flight(21, "R2", attack) + " } } } } } }, "
      "trigrules = { { comment = 'Call', predicate = 'triggerOnce', rules = {}, actions = { " + text + " } }, "
      "{ comment = 'Again', predicate = 'triggerOnce', rules = {}, actions = { " + text + " } } }, "
      "goals = { { side = 'BLUE', score = 10, predicate = 'score', rules = { { predicate = 'c_group_alive', group = 1 } } }, "
      "{ side = 'BLUE', score = 10, predicate = 'score', rules = { { predicate = 'c_group_dead', group = 1 } } } } }");
  const kestrix::Table& mission = *vars->find("mission")->table();
  for (const char* key : {"coalition", "coalitions", "trigrules", "goals"})
    session.mission->mission->set(key, *mission.find(key));
  session.dirty = false;
  return session.session_id;
}

// Many links of one kind to one group are one sentence, in the move's reply and in validate's warnings: their count
// and the first five groups, goals or triggers holding them; a link alone keeps its own sentence.
TEST(SetCountryCoalition, ManyLinksOfOneKindToOneGroupAreOneSentence) {
  Server s;
  const std::string id = followed_mission(s);
  const std::string follow = "8 Follow tasks serve group 'Lead' (group_id 1), which stands on red, in groups 'F1', "
                             "'F2', 'F3', 'F4', 'F5' and 2 more, which stand on blue: an escort, follow or refuelling "
                             "task serves a group of its own side.";
  const std::string escort = "'Cover' waypoint 0: its Escort task serves group 'Lead' (group_id 1), which stands on "
                             "red while group 'Cover' (group_id 9) stands on blue: an escort, follow or refuelling task "
                             "serves a group of its own side.";
  const std::string attack = "2 AttackGroup tasks are aimed at group 'Lead' (group_id 1), which stands on red, their "
                             "own side, in groups 'R1' and 'R2': an attack task is aimed at another side's group or unit.";
  Call r = s.call("set_country_coalition", {{"mission_id", id}, {"country", "Germany"}, {"coalition", "red"}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["links_across_sides"],
            json({follow, escort, attack,
                  "2 trigger rules name group 'Lead' (group_id 1), which stands on red, a side none of their triggers' "
                  "other rules names, in triggers 0 ('Call') and 1 ('Again').",
                  "2 goal rules name group 'Lead' (group_id 1), which stands on red, not their goals' side, in goals 0 "
                  "(blue) and 1 (blue)."}))
      << r.reply["links_across_sides"].dump(1);
  std::vector<std::string> linked;
  const json validated = s.call("validate", {{"mission_id", id}}).reply;
  for (const json& w : validated["warnings"])
    if (w.get<std::string>().find("group 'Lead' (group_id 1), which stands on") != std::string::npos) linked.push_back(w);
  EXPECT_EQ(linked, (std::vector<std::string>{follow, escort, attack}));

  r = s.call("set_country_coalition", {{"mission_id", id}, {"country", "Germany"}, {"coalition", "blue"}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["links_across_sides"],
            json({"2 trigger rules name group 'Lead' (group_id 1), which stands on blue, a side their triggers' other "
                  "rules name, in triggers 0 ('Call') and 1 ('Again').",
                  "2 goal rules name group 'Lead' (group_id 1), which stands on blue, their goals' own side, in goals 0 "
                  "(blue) and 1 (blue)."}))
      << r.reply["links_across_sides"].dump(1);
}

// A unit id held twice: its warehouse entry is its first holder's in every tool. The deletion of the other holder's
// group leaves the entry, and the supplier links to it, and says so; the first holder's deletion takes them.
TEST(DeleteGroup, AnEntryOfAnIdHeldTwiceStaysWithItsFirstHolder) {
  struct Case {
    std::int64_t group;  // 6 'Ships' holds the Perry, the first holder of unit id 6; 8 'Red ships' holds the Twin
    json removed;
    bool kept;
    std::int64_t links_removed;
  } cases[] = {{8, json::array({8}), true, 0}, {6, json::array({6, 7, 9}), false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("delete group " + std::to_string(c.group));
    Server s;
    const std::string id = warehouse_mission(s, true);
    auto links = kestrix::loads(R"(s = { [1] = { Id = 6, type = "warehouses" } })");
    wendral::warehouses::unit_entry(*s.session(id).mission, 1)->set("suppliers", *links->find("s"));
    const Call set = s.call("set_warehouse_properties", {{"mission_id", id}, {"unit_id", 6}, {"size", 55}});
    ASSERT_FALSE(set.refused) << set.text;
    EXPECT_EQ(set.reply["name"], "Perry") << set.reply.dump();
    const Call del = s.call("delete_group", {{"mission_id", id}, {"group_id", c.group}});
    ASSERT_FALSE(del.refused) << del.text;
    EXPECT_EQ(del.reply["warehouse"]["warehouses_removed"], c.removed) << del.reply.dump();
    EXPECT_EQ(del.reply["warehouse"]["supplier_links_removed"], c.links_removed);
    const json& warnings = del.reply["warnings"];
    const auto said = std::find_if(warnings.begin(), warnings.end(), [](const json& w) {
      return w.is_string() && w.get<std::string>().find("warehouse entry of unit id 6") != std::string::npos;
    });
    if (c.kept) {
      ASSERT_NE(said, warnings.end()) << warnings.dump();
      EXPECT_EQ(said->get<std::string>(),
                "The warehouse entry of unit id 6 stays: it belongs to 'Perry' (group 'Ships'), the first unit of the "
                "mission holding that id, which 'Twin' of this group holds too.");
    } else {
      EXPECT_EQ(said, warnings.end()) << warnings.dump();
    }
    for (const bool saved : {false, true}) {
      SCOPED_TRACE(saved ? "after a save" : "in the session");
      const std::string at = saved ? s.save_and_reopen(id) : id;
      const Call got = s.call("get_warehouse", {{"mission_id", at}, {"unit_id", 6}});
      if (c.kept) {
        ASSERT_FALSE(got.refused) << got.text;
        EXPECT_EQ(got.reply["name"], "Perry");
        EXPECT_EQ(got.reply["warehouse"]["size"], 55) << got.reply.dump();
        EXPECT_EQ(wendral::warehouses::unit_entry(*s.session(at).mission, 1)->find("suppliers")->table()->size(), 1u);
      } else {
        // The Twin, now the first holder, has at most a new warehouse's entry.
        const kestrix::TableRef left = wendral::warehouses::unit_entry(*s.session(at).mission, 6);
        EXPECT_TRUE(!left || kestrix::whole_number(left->find("size")) != std::optional<std::int64_t>(55));
      }
    }
  }
}

// get_warehouse of an entry kept for a unit id the mission lacks names it as one of no unit; of a unit the mission
// holds, it notes nothing.
TEST(GetWarehouse, AnEntryOfNoUnitIsNamedSo) {
  Server s;
  const std::string id = warehouse_mission(s);
  const Call lost = s.call("get_warehouse", {{"mission_id", id}, {"unit_id", 99}});
  ASSERT_FALSE(lost.refused) << lost.text;
  EXPECT_EQ(lost.reply["name"], "unit_99");
  EXPECT_EQ(lost.reply["notes"], json::array({wendral::warehouses::of_no_unit(99)}));
  const Call held = s.call("get_warehouse", {{"mission_id", id}, {"unit_id", 6}});
  ASSERT_FALSE(held.refused) << held.text;
  EXPECT_EQ(held.reply["name"], "Perry");
  EXPECT_EQ(held.reply["notes"], json::array());
}

// Germany (id 8) under a coalition key the game does not read, holding the Client Spitfire 'Stray' (group 50):
// every tool reads the key as the game does, as no side, and says so where it leaves the group out or acts on it.
TEST(SetCountryCoalition, AKeyTheGameDoesNotReadIsNoSideInEveryTool) {
  static const bool types = (wendral::aircraft_registry::register_types(), true);
  (void)types;
  for (const char* key : {"Blue", "locald", "neutral"}) {
    SCOPED_TRACE(key);
    Server s;
    const std::string id = spitfire_mission(s);
    kestrix::Mission& m = *s.session(id).mission;
    auto stray = kestrix::loads(R"(side = { name = "x", country = { [1] = { id = 8, name = "Germany",
      plane = { group = { [1] = { groupId = 50, name = "Stray", x = -6000, y = 300000,
        route = { points = {
          [1] = { x = -6000, y = 300000, alt = 2000, alt_type = "BARO", speed = 150, action = "Turning Point", type = "Turning Point" },
          [2] = { x = -9000, y = 301000, alt = 2000, alt_type = "BARO", speed = 150, action = "Turning Point", type = "Turning Point" } } },
        units = { [1] = { unitId = 50, name = "Stray-1", type = "SpitfireLFMkIX", x = -6000, y = 300000, alt = 2000,
                          skill = "Client", callsign = { [1] = 1, [2] = 9, [3] = 1, name = "Enfield91" },
                          onboard_num = "090" } } } } } } } })");
    kestrix::child_table(m.mission.get(), "coalition")->set(std::string(key), *stray->find("side"));
    const std::string said = "Group 'Stray' stands under the coalition key '" + std::string(key) +
                             "', a side DCS does not read (it reads only blue, red and neutrals)";
    const auto saying = [&](const json& list) {
      std::size_t n = 0;
      for (const json& w : list)
        if (w.dump().find(said) != std::string::npos) ++n;
      return n;
    };

    // Listed last, with no side and the word why; a side asked for leaves it out.
    const auto listing = [&](json args) {
      args["mission_id"] = id;
      return s.server().handle({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                                {"params", {{"name", "list_groups"}, {"arguments", args}}}})["result"]["structuredContent"]["result"];
    };
    const json listed = listing(json::object());
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.back()["name"], "Stray");
    EXPECT_EQ(listed.back()["coalition"], nullptr);
    EXPECT_EQ(listed.back()["note"].get<std::string>().rfind(said, 0), 0u) << listed.back().dump();
    for (const json& g : listing({{"coalition", "blue"}}))
      EXPECT_NE(g["name"], "Stray");
    EXPECT_EQ(s.call("get_group", {{"mission_id", id}, {"group_id", 50}}).reply["name"], "Stray");

    // Its pages would be for no pilot of the mission: refused by name, changing nothing, and said for all flights.
    const std::string before = saved_state(s.session(id));
    const std::size_t members = m.archive.members.size();
    Call pages = s.call("add_flight_kneeboard", {{"mission_id", id}, {"group_id", 50}});
    ASSERT_TRUE(pages.refused);
    EXPECT_NE(pages.text.find(said + ": no pilot of the mission flies it"), std::string::npos) << pages.text;
    EXPECT_EQ(saved_state(s.session(id)), before);
    EXPECT_EQ(m.archive.members.size(), members);
    Call all = s.call("add_flight_kneeboard", {{"mission_id", id}, {"all_player_flights", true}});
    ASSERT_FALSE(all.refused) << all.text;
    EXPECT_EQ(saying(all.reply["warnings"]), 1u) << all.reply["warnings"].dump();
    ASSERT_EQ(all.reply["flights"].size(), 1u);
    EXPECT_EQ(all.reply["flights"][0]["group_name"], "Spitfires");
    EXPECT_EQ(all.reply["flights"][0]["seen_by_count"], 0);  // no pilot flies the Spitfire under the key

    // Copied with the word that the copy takes no part either.
    Call copy = s.call("clone_group", {{"mission_id", id}, {"group_id", 50}});
    ASSERT_FALSE(copy.refused) << copy.text;
    EXPECT_EQ(saying(copy.reply["warnings"]), 1u) << copy.reply.dump();

    // Germany is on no side the game reads: assigning it adds it, and names the entry the key still holds.
    Call germany = s.call("set_country_coalition", {{"mission_id", id}, {"country", "Germany"}, {"coalition", "blue"}});
    ASSERT_FALSE(germany.refused) << germany.text;
    EXPECT_EQ(germany.reply["added_to_mission"], true);
    std::size_t named = 0;
    for (const json& w : germany.reply["warnings"])
      if (w["check"] == "country_under_unread_side") {
        ++named;
        EXPECT_NE(w["message"].get<std::string>().find("Germany also stands under the coalition key '" +
                                                       std::string(key) + "', a side DCS does not read"),
                  std::string::npos)
            << w["message"];
        EXPECT_NE(w["message"].get<std::string>().find("2 groups (Stray, Stray-1)"), std::string::npos) << w["message"];
      }
    EXPECT_EQ(named, 1u) << germany.reply.dump();

    // Its flight claims no airfield, as no side's flight is there: the neutral Anapa stays neutral where it lands,
    // starts, or its copy and its added aircraft take stands, and no reply names a claim. Blue's flight landing
    // there then claims it.
    constexpr std::int64_t ANAPA = 12;
    const auto neutral_anapa = [&] {
      return !s.call("set_airbase_coalition", {{"mission_id", id}, {"airdrome_id", ANAPA}, {"coalition", "neutral"}})
                  .refused;
    };
    const kestrix::Point field = m.terrain->airport_by_id(ANAPA)->position;
    const json at_field = {{"x", field.x}, {"y", field.y}};
    const json air = {{"position", {{"x", -6000.0}, {"y", 300000.0}}}, {"altitude_m", 2000}};
    const json land = {{"position", at_field}, {"type", "Land"}, {"airdrome_id", ANAPA}};
    const json parked = {{"position", at_field}, {"type", "TakeOffParking"}, {"airdrome_id", ANAPA}};
    struct Step {
      const char* tool;
      json args;
      const char* claim;  // the reply's key naming the claim
    } steps[] = {
        {"add_waypoint", land, "airbase_claimed"},
        {"set_route", {{"waypoints", json::array({air, land})}}, "airbases_claimed"},
        {"modify_waypoint", {{"waypoint_index", 1}, {"type", "Land"}, {"airdrome_id", ANAPA}}, "airbase_claimed"},
        {"set_route", {{"waypoints", json::array({parked, air})}}, "airbases_claimed"},
        {"modify_waypoint", {{"waypoint_index", 0}, {"type", "Turning Point"}, {"altitude_m", 2000}}, "airbase_claimed"},
        {"modify_waypoint", {{"waypoint_index", 0}, {"type", "TakeOffParking"}, {"airdrome_id", ANAPA}},
         "airbase_claimed"},
        {"clone_group", json::object(), "airbase_claimed"},
        {"add_unit_to_group", json::object(), "airbase_claimed"},
    };
    const auto anapa_side = [&] { return wendral::warehouses::airfield_side(m, *m.terrain->airport_by_id(ANAPA)); };
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.tool) + " " + step.args.dump());
      ASSERT_TRUE(neutral_anapa());
      json args = step.args;
      args["mission_id"] = id;
      args["group_id"] = 50;
      Call r = s.call(step.tool, args);
      ASSERT_FALSE(r.refused) << r.text;
      const json claimed = r.reply.value(step.claim, json(nullptr));
      EXPECT_TRUE(claimed.is_null() || claimed == json::array()) << r.reply.dump();
      EXPECT_EQ(r.reply.dump().find("was neutral and is now"), std::string::npos) << r.reply.dump();
      EXPECT_EQ(wendral::coalitions::to_api(anapa_side()), "neutral");
    }
    ASSERT_TRUE(neutral_anapa());
    Call blue = s.call("add_waypoint", {{"mission_id", id}, {"group_id", 2}, {"position", at_field},
                                        {"type", "Land"}, {"airdrome_id", ANAPA}});
    ASSERT_FALSE(blue.refused) << blue.text;
    EXPECT_EQ(blue.reply.value("airbase_claimed", json(nullptr)).value("coalition", ""), "blue") << blue.reply.dump();
    EXPECT_EQ(wendral::coalitions::to_api(anapa_side()), "blue");
  }
}
