// Tests of set_briefing and set_airbase_coalition through the server on fixture missions.
#include <gtest/gtest.h>

#include "support.h"

namespace {

using namespace write_test;

constexpr const char* kCaucasus = "linked-trigger-zone.miz";  // Caucasus; airbases 12 onwards, all neutral

TEST(SetBriefing, OnlyTheGivenTextsChangeAndTheSaveKeepsThem) {
  SKIP_WITHOUT_FIXTURE(kCaucasus);
  Server s;
  std::string id = s.open(kCaucasus);
  json before = s.call("set_briefing", {{"mission_id", id}}).reply;
  EXPECT_TRUE(s.session(id).dirty);  // a call without texts still marks the session unsaved

  Call blue = s.call("set_briefing", {{"mission_id", id}, {"blue_task", "Strike the bridge."}});
  ASSERT_FALSE(blue.refused) << blue.text;
  EXPECT_EQ(blue.reply["blue_task"], "Strike the bridge.");
  EXPECT_EQ(blue.reply["description"], before["description"]);
  EXPECT_EQ(blue.reply["red_task"], before["red_task"]);

  Call emptied = s.call("set_briefing", {{"mission_id", id}, {"description", ""}, {"red_task", "Hold."}});
  EXPECT_EQ(emptied.reply["description"], "");
  EXPECT_EQ(emptied.reply["red_task"], "Hold.");

  std::string again = s.save_and_reopen(id);
  json after = s.call("set_briefing", {{"mission_id", again}}).reply;
  EXPECT_EQ(after, emptied.reply);
}

TEST(SetBriefing, AMissionNamingNoKeyGetsANewOne) {
  auto m = wendral::model_rules::new_mission();
  m->archive.briefing.clear();
  Server s;
  std::string id = s.add(m);
  json empty = s.call("set_briefing", {{"mission_id", id}}).reply;
  EXPECT_EQ(empty, json({{"description", ""}, {"blue_task", ""}, {"red_task", ""}}));
  json set = s.call("set_briefing", {{"mission_id", id}, {"red_task", "Defend."}}).reply;
  EXPECT_EQ(set["red_task"], "Defend.");
  EXPECT_TRUE(m->archive.briefing.contains("descriptionRedTask"));
}

const kestrix::Value* warehouse_owner(Server& s, const std::string& id, std::int64_t airdrome) {
  return at(s.session(id).mission->warehouses, {"airports", airdrome, "coalition"});
}

TEST(SetAirbaseCoalition, EveryWrittenFormSetsTheOwnerAndTheSaveKeepsIt) {
  SKIP_WITHOUT_FIXTURE(kCaucasus);
  Server s;
  std::string id = s.open(kCaucasus);
  struct Case {
    const char* given;
    const char* wire;
    const char* stored;
    const char* previous;
  };
  for (const Case& c : {Case{"Blue", "blue", "BLUE", "neutral"}, Case{" RED ", "red", "RED", "blue"},
                        Case{"neutrals", "neutral", "NEUTRAL", "red"}}) {
    Call r = s.call("set_airbase_coalition", {{"mission_id", id}, {"airdrome_id", 12}, {"coalition", c.given}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["coalition"], c.wire);
    EXPECT_EQ(r.reply["previous_coalition"], c.previous);
    EXPECT_EQ(r.reply["changed"], true);
    EXPECT_EQ(r.reply["airdrome_id"], 12);
    EXPECT_EQ(*warehouse_owner(s, id, 12)->if_text(), c.stored);
  }
  s.call("set_airbase_coalition", {{"mission_id", id}, {"airdrome_id", 12}, {"coalition", "red"}});
  std::string again = s.save_and_reopen(id);
  EXPECT_EQ(*warehouse_owner(s, again, 12)->if_text(), "RED");
  EXPECT_EQ(*warehouse_owner(s, again, 13)->if_text(), "NEUTRAL");
}

TEST(SetAirbaseCoalition, TheOwnersOwnSideIsANoOpThatLeavesTheSessionSaved) {
  SKIP_WITHOUT_FIXTURE(kCaucasus);
  Server s;
  std::string id = s.open(kCaucasus);
  Call r = s.call("set_airbase_coalition", {{"mission_id", id}, {"airdrome_id", 12}, {"coalition", "neutral"}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["changed"], false);
  EXPECT_EQ(r.reply["previous_coalition"], r.reply["coalition"]);
  EXPECT_FALSE(s.session(id).dirty);
}

TEST(SetAirbaseCoalition, RefusalsChangeNothing) {
  SKIP_WITHOUT_FIXTURE(kCaucasus);
  Server s;
  std::string id = s.open(kCaucasus);
  struct Case {
    json airdrome;
    const char* coalition;
    const char* starts;
    const char* contains;
  };
  for (const Case& c : {
           Case{9999, "purple", "Unknown coalition 'purple'. Valid values: 'blue', 'red', 'neutral'", ""},
           Case{9999, "blue", "No airbase with airdrome_id 9999 on Caucasus. Available: 12 (Anapa-Vityazevo)",
                ". Use list_airfields for the full list."},
       }) {
    Call r = s.call("set_airbase_coalition", {{"mission_id", id}, {"airdrome_id", c.airdrome}, {"coalition", c.coalition}});
    ASSERT_TRUE(r.refused);
    EXPECT_EQ(r.text.rfind(c.starts, 0), 0u) << r.text;
    EXPECT_NE(r.text.find(c.contains), std::string::npos) << r.text;
  }
  EXPECT_FALSE(s.session(id).dirty);
  EXPECT_EQ(*warehouse_owner(s, id, 12)->if_text(), "NEUTRAL");
}

}  // namespace
