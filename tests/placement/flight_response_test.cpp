// The flight response: its keys, the merge of a tool's own keys, the loadout and fuel reports.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/placement/flight.h"
#include "wendral/tools/flights/flight_common.h"

namespace {

using namespace wendral::flight_common;

// The text has to be a single table constructor: it is assigned to g, and the table found under g
// is dereferenced without a check.
kestrix::Group flight(const std::string& lua) {
  return kestrix::Group(*kestrix::loads("g = " + lua)->find("g")->if_table());
}

// Keeps the order in which the response holds its keys. The expected lists below are not
// alphabetical, so the comparison also fixes that order, not just the set of keys.
std::vector<std::string> keys(const json& r) {
  std::vector<std::string> out;
  for (auto& [k, v] : r.items()) out.push_back(k);
  return out;
}

// One summary carries all three kinds of extra key: warnings, which are joined with the loadout's
// own; name, which replaces a value the response already has; and cruise with speed_corrections,
// which are new. A group with no payload makes the loadout warning appear as well.
TEST(FlightResponse, KeysClaimAndMerge) {
  wendral::SessionManager pool;
  kestrix::Mission& m = *pool.new_mission("Caucasus").mission;
  const kestrix::Group cap = flight(
      "{groupId = 7, name = 'CAP 1', task = 'CAP', units = {{unitId = 11, name = 'CAP 1-1', type = 'A-10A', "
      "skill = 'Client', fuel = 5029}, {unitId = 12, name = 'CAP 1-2', type = 'A-10A', skill = 'High'}}, "
      "route = {points = {{x = -300000, y = 600000, type = 'TakeOffParking', speed = 138.88888888889}}}}");
  // Handed over without a note. The summary adds one as the last key of its own copy, and the
  // caller's object must come back unchanged.
  const json claim = {{"airdrome_id", 12}, {"name", "Anapa-Vityazevo"}, {"previous_coalition", "neutral"},
                      {"coalition", "blue"}};
  const json extra = {{"warnings", json::array({"first"})},
                      {"name", "renamed"},
                      {"cruise", {{"speed_source", "default"}}},
                      {"speed_corrections", json::array({json{{"field", "speed"}}})}};
  const json r = _flight_summary(cap, "ground", m, std::vector<std::int64_t>{3}, extra, claim);
  // The replaced name keeps its second place, the tool's new keys follow fuel, and loadout closes
  // the list.
  EXPECT_EQ(keys(r), (std::vector<std::string>{"group_id", "name", "speed_advisories", "unit_ids", "unit_names",
                                               "start_mode", "waypoints_added", "spawn_position", "triggers_added",
                                               "airbase_claimed", "crewing", "fuel", "warnings", "cruise",
                                               "speed_corrections", "loadout"}));
  EXPECT_EQ(r["name"], "renamed");  // a key the response has takes the tool's value in its place
  EXPECT_EQ(r["unit_ids"], json::array({11, 12}));
  // The take-off point counts too: this route has one point and the result is 1.
  EXPECT_EQ(r["waypoints_added"], 1);
  EXPECT_TRUE(r["spawn_position"].contains("lat"));
  EXPECT_EQ(r["triggers_added"], json::array({3}));
  EXPECT_EQ(r["airbase_claimed"]["coalition"], "blue");
  EXPECT_EQ(keys(r["airbase_claimed"]).back(), "note");
  EXPECT_FALSE(claim.contains("note"));
  EXPECT_EQ(r["crewing"]["crewed_by"], "human");
  // Compared as text, so a weight that turned into 5029.0 would fail here although the numbers are
  // equal.
  EXPECT_EQ(r["fuel"]["kg_each"].dump(), "5029");
  // The tool said "default", but it also passed a non-empty speed_corrections list, so the source
  // is rewritten to "corrected".
  EXPECT_EQ(r["cruise"]["speed_source"], "corrected");
  // The tool's warning first, the loadout warning after it.
  ASSERT_EQ(r["warnings"].size(), 2u);
  EXPECT_EQ(r["warnings"][0], "first");
  EXPECT_EQ(r["warnings"][1]["code"], "flight_has_no_loadout");
  EXPECT_TRUE(r["warnings"][1]["message"].get<std::string>().starts_with("This CAP flight of A-10A is carrying NOTHING"));
  // The loadout's warnings are moved up into the response's own list, not copied, so a reader
  // meets each one once.
  EXPECT_FALSE(r["loadout"].contains("warnings"));

  // Unarmed by choice: no warning; no claim and no triggers.
  const json unarmed = _flight_summary(cap, "air", m, std::nullopt, json{{"armament", {{"built", "unarmed"}}}});
  EXPECT_TRUE(unarmed["warnings"].empty());
  EXPECT_TRUE(unarmed["airbase_claimed"].is_null());
  // An absent trigger list becomes an empty array, while an absent claim becomes null.
  EXPECT_EQ(unarmed["triggers_added"], json::array());

  // With neither units nor route, counts fall to 0, lists are empty, and what cannot be known is
  // null instead of 0.
  const json empty = _flight_summary(flight("{groupId = 1, name = 'E'}"), "air", m);
  EXPECT_EQ(empty["waypoints_added"], 0);
  EXPECT_TRUE(empty["spawn_position"].is_null());
  EXPECT_EQ(empty["loadout"], json({{"pylons", 0}, {"weapons", json::array()}}));
  EXPECT_TRUE(empty["fuel"]["kg_each"].is_null());
}

// Pylons are ordered by number: 1, 2, 10. Sorted as text, C10 would come before C2. Pylon 3 has no
// CLSID, so it counts among the 4 pylons but adds no weapon.
TEST(FlightResponse, LoadoutInPylonOrder) {
  const json r = _loadout_report(flight(
      "{task = 'SEAD', units = {{type = 'F-16C_50', payload = {pylons = {[10] = {CLSID = 'C10'}, [2] = {CLSID = 'C2'}, "
      "[1] = {CLSID = 'C1'}, [3] = {}}}}}}"));
  EXPECT_EQ(r["pylons"], 4);
  EXPECT_EQ(r["weapons"], json::array({"C1", "C2", "C10"}));
  EXPECT_TRUE(r["warnings"].empty());
  EXPECT_EQ(r["group_task"], "SEAD");
}

TEST(FlightResponse, Fuel) {
  // A type without fuel data still reports the 100 kg stored on the unit; the reason then calls it
  // a full tank.
  const json missing = _fuel_report(flight("{units = {{type = 'Mod-Jet', fuel = 100}}}"));
  EXPECT_EQ(missing, json({{"kg_each", 100},
                           {"why", "a full tank: this type is not in DCS's data (a community mod's, say). modify_unit's "
                                   "fuel changes it."}}));
  const json* table = nullptr;
  const json& doc = wendral::snapshot::document("ed_fuel_data");
  if (doc.contains("FUEL")) table = &doc["FUEL"];
  // The skip leaves the test at once, so checks that do not need the shipped table belong above
  // it.
  if (!table || !table->contains("C-130")) GTEST_SKIP() << "the shipped fuel table holds no rows";
  const json c130 = _fuel_report(flight("{units = {{type = 'C-130', fuel = 10000}}}"));
  EXPECT_EQ(c130["why"], "the Mission Editor's starting fuel for this type: 50% of a full tank, as the editor gives "
                         "it. modify_unit's fuel changes it.");
}

}  // namespace

namespace {

// This form is given just a group id and takes the pad's name and side from the mission, so the
// group must be placed under a coalition's country first.
TEST(PadSide, LooksThePadGroupUpByItsId) {
  wendral::SessionManager pool;
  kestrix::Mission& m = *pool.new_mission("Caucasus").mission;
  kestrix::TableRef blue = *m.mission->find("coalition")->table()->find("blue")->if_table();
  // Replaces blue's whole country list with one country whose single ship group has id 5.
  blue->set("country", *kestrix::loads("c = {{id = 2, name = 'USA', ship = {group = {{groupId = 5, name = 'CVN "
                                       "group', units = {{unitId = 50, type = 'Stennis'}}}}}}}")
                            ->find("c")
                            ->if_table());
  EXPECT_NO_THROW(refuse_other_sides_pad(m, 5, "blue", "start from", "Nothing was built."));
  try {
    refuse_other_sides_pad(m, 5, "red", "land on", "Nothing was changed.");
    ADD_FAILURE();
  } catch (const PlacementRefusal& e) {
    // Name, id and owning side come from the mission; the verb "land on" and the closing sentence
    // are the caller's arguments, put in as given.
    EXPECT_EQ(std::string(e.what()),
              "'CVN group' (group 5) is on the blue side, and a red flight cannot land on the other side's ship or FARP "
              "-- the Mission Editor offers a flight only its own side's. Nothing was changed.");
  }
  // An id that matches no group is a different error from a pad on the wrong side.
  EXPECT_THROW(refuse_other_sides_pad(m, 6, "red", "start from", "Nothing was built."), wendral::NotInMission);
}

// The match is on the exact id: another case is not refused, nor is a longer id that begins with a
// refused one.
TEST(PadSide, RefusedTypesAreKnownToTheTypeListing) {
  EXPECT_TRUE(is_refused_aircraft_type("F-14A"));
  EXPECT_TRUE(is_refused_aircraft_type("SH-3W"));
  EXPECT_FALSE(is_refused_aircraft_type("f-14a"));
  EXPECT_FALSE(is_refused_aircraft_type("F-14A-135-GR-Early"));
}

}  // namespace
