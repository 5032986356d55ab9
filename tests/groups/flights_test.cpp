// Aircraft added to a flight, one small mission per start kind: parking, runway, pad and air.
#include <gtest/gtest.h>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "wendral/tools/groups/write.h"

namespace {

using namespace write_test;

// A Caucasus mission whose blue side holds `countries` (Lua text of the country list), with the map's first
// airfield given six stands "01" to "06" along x from its own position.
struct Flights {
  // Members are destroyed in reverse order, so the server goes before the temporary directory, and
  // env goes last.
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  Server s;
  std::string id;
  std::int64_t airdrome = 0;
  explicit Flights(const std::string& countries) {
    // Set before the mission is created, so that anything reading the variable from then on finds
    // the temporary directory.
    env.set("DCS_INSTALL_PATH", dir.str());
    wendral::Session& session = s.pool().new_mission("Caucasus");
    id = session.session_id;
    kestrix::Mission& m = *session.mission;
    kestrix::Airport& a = *m.terrain->airport_list().front();
    airdrome = a.id;
    // Stand i lies at x = 1000 * i, so stand 5 is at (5000, 0), exactly where flight() puts its
    // lead. The name is built by prefixing "0", which gives two digits only while i stays below
    // 10.
    for (int i = 1; i <= 6; ++i) {
      kestrix::ParkingSlot stand;
      stand.crossroad_idx = i;
      stand.slot_name = "0" + std::to_string(i);
      stand.position = m.terrain->point(1000.0 * i, 0);
      stand.airplanes = true;
      stand.width = stand.length = 40;
      a.parking_slots.push_back(stand);
    }
    std::string text = countries;
    // Puts the id of the map's airfield wherever the text says AIRDROME, so the tests hold no
    // fixed id. The 8 is the length of that word; the loop ends because the digits put in can
    // never form it again.
    for (std::size_t at; (at = text.find("AIRDROME")) != std::string::npos;)
      text.replace(at, 8, std::to_string(airdrome));
    // The prefix turns the bare list into a Lua assignment, so the loaded table holds it under
    // "c".
    kestrix::TableRef env_table = kestrix::loads("c = " + text);
    // Replaces blue's whole country list, so the ids and callsigns there are just those the test
    // wrote.
    m.mission->find("coalition")->table()->find("blue")->table()->set("country", *env_table->find("c"));
    session.dirty = false;
  }
  // The arguments are taken by value and completed here: mission_id is always overwritten, while
  // group_id becomes 1 only when the caller gave none.
  Call add(json args) {
    args["mission_id"] = id;
    if (!args.contains("group_id")) args["group_id"] = 1;
    return s.call("add_unit_to_group", args);
  }
  // Looks group 1 up afresh on each call, so a call made after add() sees the new aircraft.
  std::vector<kestrix::Unit> units() {
    return wendral::tools::write::_find_group(*s.session(id).mission, 1).group.units();
  }
};

// Builds a country list with one plane group of two aircraft. The wp text lands inside the only
// waypoint after "y = 0, ", so it needs no leading comma. The lead_extra text goes into both
// aircraft, not just the first, and must begin with a comma. The country text follows "id = ", so
// it starts with the id's value.
std::string flight(const std::string& wp, const std::string& lead_extra = "", const std::string& country = "2, name = 'USA'") {
  return "{ { id = " + country + ", plane = { group = { { groupId = 1, name = 'Hawk', route = { points = { { x = 0, "
         "y = 0, " + wp + " } } }, units = { "
         "{ unitId = 1, name = 'Hawk-1', type = 'F-16C_50', x = 5000, y = 0, skill = 'Player', onboard_num = '010', "
         "callsign = { 1, 1, 1, name = 'Enfield11' } " + lead_extra + " }, "
         "{ unitId = 2, name = 'Hawk-2', type = 'F-16C_50', x = 5040, y = 0, skill = 'Player', onboard_num = '011', "
         "callsign = { 1, 1, 2, name = 'Enfield12' } " + lead_extra + " } } } } } } }";
}

TEST(Flights, AirStartEchelonCallsignsTailsAndTheSaveRecord) {
  Flights f(flight("type = 'Turning Point'"));
  Call r = f.add({{"count", 2}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["added_unit_names"], json::array({"Hawk-3", "Hawk-4"}));
  EXPECT_EQ(r.reply["callsigns"], json::array({"Enfield13", "Enfield14"}));
  auto units = f.units();
  ASSERT_EQ(units.size(), 4u);
  // The echelon is measured from the lead at (5000, 0), 40 per place on each axis: the third
  // aircraft is two places back, at (4920, 80), and the fourth three, at (4880, 120).
  EXPECT_EQ(*units[2].position(), std::make_pair(5000.0 - 80, 80.0));
  EXPECT_EQ(*units[3].position(), std::make_pair(5000.0 - 120, 120.0));
  // Tail numbers go on from the highest in use, 011, and keep their leading zero.
  EXPECT_EQ(*units[2].node()->find("onboard_num")->if_text(), "012");
  EXPECT_EQ(*units[3].node()->find("onboard_num")->if_text(), "013");
  EXPECT_EQ(*units[2].skill(), "High") << "a copied Player slot becomes an AI";
  EXPECT_EQ(*units[3].node()->find("callsign")->table()->find(3)->if_integer(), 4);
  EXPECT_EQ(f.s.session(f.id).mission->bookkeeping.added_units.size(), 2u);

  // A second mission is needed because the first flight now has four aircraft, the most it may
  // hold.
  Flights g(flight("type = 'Turning Point'"));
  Call at = g.add({{"count", 2}, {"position", {{"x", 100.0}, {"y", 200.0}}}, {"callsign", "Colt"}});
  ASSERT_FALSE(at.refused) << at.text;
  // The second new aircraft stands 10 along x from the given position; the echelon step of 40
  // plays no part here.
  EXPECT_EQ(*g.units()[3].position(), std::make_pair(110.0, 200.0));
  // An override is used as it stands for both aircraft, with no number added.
  EXPECT_EQ(at.reply["callsigns"], json::array({"Colt", "Colt"}));
}

TEST(Flights, ParkingStartTakesTheStandsNearestTheLeadAndRefusesBadPins) {
  const std::string parked = flight("airdromeId = AIRDROME, type = 'TakeOffParking', action = 'From Parking Area'",
                                    ", parking = '1', parking_id = '01'");
  {
    Flights f(parked);
    Call r = f.add({{"count", 2}});
    ASSERT_FALSE(r.refused) << r.text;
    // The lead stands on stand 5 and names stand 1: the free stands nearest its position (5000, 0) are 4 and 6,
    // equally near, 4 first in order.
    EXPECT_EQ(r.reply["allocated_parking"], json::array({4, 6}));
    EXPECT_EQ(*f.units()[2].position(), std::make_pair(4000.0, 0.0));
    // The reply lists crossroad_idx values, while the aircraft's parking_id holds the stand's
    // name, hence "06" for stand 6.
    EXPECT_EQ(*f.units()[3].node()->find("parking_id")->if_text(), "06");
  }
  struct Case {
    json args;
    const char* text;
  };
  // Stand 1 counts as occupied because the parked flight names it, and a count of 3 fails because
  // 2 + 3 passes the limit of 4.
  const Case cases[] = {
      {{{"parking_ids", {4, 4}}, {"count", 2}}, "parking_ids names stand crossroad_idx=4 twice"},
      {{{"parking_ids", {1}}}, "is already occupied (unit id 1)."},
      {{{"parking_ids", {99}}}, "No parking slot with crossroad_idx=99 at "},
      {{{"parking_ids", {4}}, {"count", 2}}, "parking_ids has 1 entries but count=2."},
      {{{"position", {{"x", 1.0}, {"y", 2.0}}}}, "position override is not valid for airbase aircraft"},
      {{{"count", 3}}, "would exceed the maximum flight size for ? (4); group 1 already has 2."},
      {{{"skill", "veteran"}}, "Unknown skill 'veteran'."},
      {{{"unit_type", "F-15C"}}, "unit_type is not valid for a plane group."},
  };
  for (const Case& c : cases) {
    // Each case gets its own mission, so nothing one call does can reach the next. The state is
    // captured before the call and compared after it, since a refusal must change nothing.
    Flights f(parked);
    const std::string before = saved_state(f.s.session(f.id));
    Call r = f.add(c.args);
    ASSERT_TRUE(r.refused) << c.args.dump();
    EXPECT_NE(r.text.find(c.text), std::string::npos) << r.text;
    EXPECT_EQ(saved_state(f.s.session(f.id)), before) << c.args.dump();
  }
  Flights pinned(parked);
  // Pins are used in the order given, not sorted, and a surplus one is left over: 6 and 2 are
  // taken, 3 is not.
  Call r = pinned.add({{"parking_ids", {6, 2, 3}}, {"count", 2}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["allocated_parking"], json::array({6, 2}));
}

TEST(Flights, RunwayAndPadStartsStayOnTheSourcesSpot) {
  Flights runway(flight("airdromeId = AIRDROME, type = 'TakeOff', action = 'From Runway'"));
  Call r = runway.add({});
  ASSERT_FALSE(r.refused) << r.text;
  // The new aircraft shares the spot of the flight's last aircraft, x = 5040, not the lead's 5000.
  EXPECT_EQ(*runway.units()[2].position(), std::make_pair(5040.0, 0.0));
  EXPECT_EQ(r.reply["allocated_parking"], json::array());

  // The waypoint's helipadId and linkUnit both name unit 50, the ship in the same country, which
  // is what makes this a pad start.
  const std::string deck =
      "{ { id = 2, name = 'USA', ship = { group = { { groupId = 9, name = 'Boat', units = { { unitId = 50, "
      "type = 'CVN_71', x = 7, y = 8 } } } } }, plane = { group = { { groupId = 1, name = 'Hawk', route = { points = "
      "{ { x = 7, y = 8, helipadId = 50, linkUnit = 50, type = 'TakeOffParking' } } }, units = { { unitId = 1, "
      "name = 'Hawk-1', type = 'FA-18C_hornet', x = 7, y = 8, callsign = { 1, 1, 1, name = 'Enfield11' } } } } } } } }";
  Flights pad(deck);
  Call p = pad.add({});
  ASSERT_FALSE(p.refused) << p.text;
  EXPECT_EQ(*pad.units()[1].position(), std::make_pair(7.0, 8.0));

  // A pad field naming no unit of the mission makes no pad start: at no airfield, the flight starts in the air,
  // and the new aircraft is placed beside the others there.
  Flights missing(flight("helipadId = 77, type = 'TakeOffParking'"));
  Call m = missing.add({});
  ASSERT_FALSE(m.refused) << m.text;
  EXPECT_EQ(m.reply["allocated_parking"], json::array());
  EXPECT_NE(*missing.units()[2].position(), *missing.units()[1].position());
}

TEST(Flights, NumericCallsignsIgnoreAnOverrideWithAWarningPerAircraft) {
  // The second group matters: its callsign 101 and tail 022 are the highest in the country, so the
  // new aircraft must count on from them and not from their own group's 100 and 021.
  const std::string russian =
      "{ { id = 0, name = 'Russia', plane = { group = { { groupId = 1, name = 'Sokol', route = { points = { { x = 0, "
      "y = 0 } } }, units = { { unitId = 1, name = 'Sokol-1', type = 'Su-27', x = 0, y = 0, callsign = 100, "
      "onboard_num = '021' } } }, { groupId = 2, name = 'Other', units = { { unitId = 3, name = 'Other-1', "
      "type = 'Su-27', x = 0, y = 0, callsign = 101, onboard_num = '022' } } } } } } }";
  Flights f(russian);
  Call r = f.add({{"count", 2}, {"callsign", "Colt"}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["callsigns"], json::array({"102", "103"}));
  EXPECT_EQ(r.reply["warnings"].size(), 2u);
  EXPECT_EQ(r.reply["warnings"][0], "callsign override ignored: group uses numeric (non-western) callsigns.");
  auto units = f.units();
  EXPECT_EQ(*units[1].node()->find("onboard_num")->if_text(), "023") << "past the country's 022";
}

}  // namespace
