// Tests of set_country_coalition: moves, additions, refusals and the FARP-loss report on small built missions.
#include <gtest/gtest.h>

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

}  // namespace
