// Tests of set_briefing and set_airbase_coalition through the server on fixture missions.
#include <gtest/gtest.h>
#include <algorithm>

#include "../support/closed_refusal.h"
#include "support.h"

namespace {

using namespace write_test;

// Drives two mission-editing tools through the server and checks each result in up to three
// places: the reply, the in-memory mission table and the session's unsaved flag. A Server opens
// the fixture or takes a mission built in memory, and a call names a tool, passes JSON arguments
// that include the session id, and returns a refusal flag, text and a reply. Tests of persistence
// save and reopen, then must use the id that returns, since the old one still names the earlier
// session. Tests that need the fixture file are skipped without it; the others build their own
// data.
constexpr const char* kCaucasus = "linked-trigger-zone.miz";  // Caucasus; airbases 12 onwards, all neutral

TEST(SetBriefing, OnlyTheGivenTextsChangeAndTheSaveKeepsThem) {
  SKIP_WITHOUT_FIXTURE(kCaucasus);
  Server s;
  std::string id = s.open(kCaucasus);
  // With no text given, the reply simply reports the current texts, so this call doubles as the
  // read that supplies the baseline.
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
  // Comparing whole replies also covers blue_task, set two calls earlier and not mentioned in the
  // last one.
  EXPECT_EQ(after, emptied.reply);
}

TEST(SetBriefing, AMissionNamingNoKeyGetsANewOne) {
  auto m = wendral::model_rules::new_mission();
  // The test keeps its own pointer to the mission it hands to the server, so the final check can
  // look for the new key in this same table.
  m->archive.briefing.clear();
  Server s;
  std::string id = s.add(m);
  json empty = s.call("set_briefing", {{"mission_id", id}}).reply;
  // Equality on the whole object pins the field set too: a missing key must still yield its field,
  // and an extra field would fail.
  EXPECT_EQ(empty, json({{"description", ""}, {"blue_task", ""}, {"red_task", ""}}));
  json set = s.call("set_briefing", {{"mission_id", id}, {"red_task", "Defend."}}).reply;
  EXPECT_EQ(set["red_task"], "Defend.");
  EXPECT_TRUE(m->archive.briefing.contains("descriptionRedTask"));
}

// The text the saved mission table names for a briefing, looked up in a language of the reopened store.
std::string saved_briefing(Server& s, const std::string& id, const char* key, const char* language = "DEFAULT") {
  const kestrix::Mission& m = *s.session(id).mission;
  // The briefing table holds a dictionary key, not the text itself, so reading takes two lookups:
  // field to key here, then key to text in the language's table.
  const kestrix::Value* named = m.archive.briefing.find(key);
  // Each failed step returns its own marker, so a failing comparison shows which lookup broke
  // instead of dereferencing null.
  if (!named || !named->if_text()) return "<no key>";
  const kestrix::TableRef* dict = m.archive.dictionaries.find(language);
  if (!dict) return "<no language>";
  const kestrix::Value* text = (*dict)->find(*named->if_text());
  return text && text->if_text() ? *text->if_text() : "<no text>";
}

TEST(SetBriefing, TheTextsGoUnderTheMissionsKeysAndANewKeyWhenItNamesNone) {
  SKIP_WITHOUT_FIXTURE(kCaucasus);
  Server s;
  std::string id = s.open(kCaucasus);
  kestrix::Mission& m = *s.session(id).mission;
  // Copied as a string before any edit, so later checks can tell whether the mission still names
  // the same key.
  const std::string description_key = *m.archive.briefing.find("descriptionText")->if_text();
  m.archive.briefing.erase("descriptionRedTask");  // the file names no key for the red briefing
  // A second language: an empty text there takes the new one, a translated one stays.
  auto ru = kestrix::Table::make();
  ru->set(description_key, kestrix::Value(""));
  m.archive.dictionaries.set("RU", ru);

  Call r = s.call("set_briefing", {{"mission_id", id}, {"description", "Cross the river."}, {"red_task", "Hold."}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["description"], "Cross the river.");
  EXPECT_EQ(r.reply["red_task"], "Hold.");
  // The new text must replace the entry under the existing key; switching to a fresh key would
  // leave the other languages' entries behind.
  EXPECT_EQ(*m.archive.briefing.find("descriptionText")->if_text(), description_key);
  ASSERT_TRUE(m.archive.briefing.find("descriptionRedTask"));

  std::string again = s.save_and_reopen(id);
  EXPECT_EQ(saved_briefing(s, again, "descriptionText"), "Cross the river.");
  EXPECT_EQ(saved_briefing(s, again, "descriptionText", "RU"), "Cross the river.");
  EXPECT_EQ(saved_briefing(s, again, "descriptionRedTask"), "Hold.");
  EXPECT_EQ(*s.session(again).mission->archive.briefing.find("descriptionText")->if_text(), description_key);
}

// Callers dereference both this pointer and its if_text() unchecked, so the airdrome must already
// have a text owner in the warehouse table.
const kestrix::Value* warehouse_owner(Server& s, const std::string& id, std::int64_t airdrome) {
  return at(s.session(id).mission->warehouses, {"airports", airdrome, "coalition"});
}

TEST(SetAirbaseCoalition, EveryWrittenFormSetsTheOwnerAndTheSaveKeepsIt) {
  SKIP_WITHOUT_FIXTURE(kCaucasus);
  Server s;
  std::string id = s.open(kCaucasus);
  // One owner in three spellings: as sent, as the reply returns it in lower case, and as the table
  // stores it in upper case.
  struct Case {
    const char* given;
    const char* wire;
    const char* stored;
    const char* previous;
  };
  // The rows form a chain and cannot be reordered: each previous value is the side the row before
  // it set, starting from the fixture's neutral.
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
  // The loop ends on neutral, which is also the fixture's starting owner, so red is set here to
  // make a lost save visible.
  s.call("set_airbase_coalition", {{"mission_id", id}, {"airdrome_id", 12}, {"coalition", "red"}});
  std::string again = s.save_and_reopen(id);
  EXPECT_EQ(*warehouse_owner(s, again, 12)->if_text(), "RED");
  EXPECT_EQ(*warehouse_owner(s, again, 13)->if_text(), "NEUTRAL");
}

TEST(SetAirbaseCoalition, TheOwnersOwnSideIsANoOpThatLeavesTheSessionSaved) {
  SKIP_WITHOUT_FIXTURE(kCaucasus);
  Server s;
  std::string id = s.open(kCaucasus);
  const std::string before = saved_state(s.session(id));
  Call r = s.call("set_airbase_coalition", {{"mission_id", id}, {"airdrome_id", 12}, {"coalition", "neutral"}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["changed"], false);
  EXPECT_EQ(r.reply["previous_coalition"], r.reply["coalition"]);
  // Unlike set_briefing, where even a call without texts marks the session unsaved, a call that
  // changes no owner must leave the flag clear.
  EXPECT_FALSE(s.session(id).dirty);
  EXPECT_EQ(saved_state(s.session(id)), before);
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
  // The first row is wrong in both arguments yet expects only the coalition message, which fixes
  // the order of the checks: side first, then airdrome.
  for (const Case& c : {
           Case{9999, "purple", "Unknown coalition 'purple'. Valid values: 'blue', 'red', 'neutral'", ""},
           Case{9999, "blue", "No airbase with airdrome_id 9999 on Caucasus. Available: 12 (Anapa-Vityazevo)",
                ". Use list_airfields for the full list."},
       }) {
    Call r = s.call("set_airbase_coalition", {{"mission_id", id}, {"airdrome_id", c.airdrome}, {"coalition", c.coalition}});
    ASSERT_TRUE(r.refused);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.text.rfind(c.starts, 0), 0u) << r.text;
    EXPECT_NE(r.text.find(c.contains), std::string::npos) << r.text;
  }
  EXPECT_FALSE(s.session(id).dirty);
  EXPECT_EQ(*warehouse_owner(s, id, 12)->if_text(), "NEUTRAL");
}

TEST(SetAirbaseCoalition, AnUnknownIdListsTheFortyLowestIdsOfTheMap) {
  Server s;
  wendral::Session& session = s.pool().new_mission("Caucasus");
  kestrix::Terrain& map = *session.mission->terrain;
  // Added from 150 down to 100, so a list in insertion order would not pass for a sorted one.
  for (int id = 150; id >= 100; --id) {
    kestrix::Airport a;
    a.id = id;
    a.name = "Field " + std::to_string(id);
    map.add_airport(std::move(a));
  }
  kestrix::Airport twin;  // the same id twice: the names order them
  twin.id = 100;
  twin.name = "Apron";
  map.add_airport(std::move(twin));
  std::vector<std::pair<std::int64_t, std::string>> all;
  for (const auto& a : map.airport_list()) all.emplace_back(a->id, a->name);
  // Pairs sort by id, then name, so 100 (Apron) precedes 100 (Field 100) although it was added
  // last. The expectation is built from the map's own list, so it also counts airports the new
  // mission may already hold.
  std::sort(all.begin(), all.end());
  std::string listed;
  for (std::size_t i = 0; i < 40; ++i) listed += (i ? ", " : "") + std::to_string(all[i].first) + " (" + all[i].second + ")";
  session.dirty = false;
  const std::string before = saved_state(session);

  Call r = s.call("set_airbase_coalition", {{"mission_id", session.session_id}, {"airdrome_id", 7}, {"coalition", "red"}});
  ASSERT_TRUE(r.refused);
  EXPECT_EQ(r.text, test_support::closed("No airbase with airdrome_id 7 on Caucasus. Available: " + listed +
                        ". Use list_airfields for the full list."));
  // These two checks test the expected list itself: it must contain the tie on 100 and be cut
  // before 150. With just the 52 airports added here, forty entries are 100 twice, then 101 to
  // 138.
  EXPECT_NE(listed.find("100 (Apron), 100 (Field 100), 101 (Field 101)"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("150"), std::string::npos) << listed;
  EXPECT_EQ(saved_state(session), before);

  // Id 150 was left out of the refusal's list but is still accepted, so the cap of forty limits
  // only the message.
  Call set = s.call("set_airbase_coalition", {{"mission_id", session.session_id}, {"airdrome_id", 150}, {"coalition", "blue"}});
  ASSERT_FALSE(set.refused) << set.text;
  EXPECT_EQ(set.reply, json({{"airdrome_id", 150}, {"name", "Field 150"}, {"coalition", "blue"},
                             {"previous_coalition", "neutral"}, {"changed", true}, {"warnings", json::array()}}));
  EXPECT_EQ(*at(session.mission->warehouses, {"airports", 150, "coalition"})->if_text(), "BLUE");
}

}  // namespace
