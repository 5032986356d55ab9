// clone_group and move_group through the server on one small mission: what a paste renews and keeps, where a
// moved group takes what hangs on it, and refusals that change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "../support/closed_refusal.h"
#include "../archive/miz_fixture.h"
#include "../dcs/dcs_env.h"
#include "../support/terrain_pack.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "kestrix/aircraft_types.h"
#include "wendral/gamedata/ed_callnames.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/placement/ground_height.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/placement/paste.h"
#include "wendral/routes/deck_moves.h"
#include "wendral/routes/route_eta.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/tools/groups/write.h"

namespace {

using namespace write_test;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using wendral::tools::write::GroupRecord;

// The blue side: a parked two-ship of F-16s on stands 1 and 2, a vehicle group with tasks, a helicopter pair on
// pads 1 and 2 of a FARP, the FARP, a support truck beside it and one partly beyond the service radius, a carrier
// with a flight that starts and lands on it, and a group without units. Red: a truck beside the FARP and a
// flight that lands on it.
const char* kBlue = R"({ { id = 2, name = 'USA',
  plane = { group = {
    { groupId = 1, name = 'Hawk', route = { points = {
        { x = 1000, y = 0, alt = 20, alt_type = 'BARO', airdromeId = AIRDROME, type = 'TakeOffParking',
          action = 'From Parking Area', speed = 10,
          task = { id = 'ComboTask', params = { tasks = {
            { id = 'WrappedAction', number = 1, params = { action = { id = 'EPLRS', params = { value = true, groupId = 2 } } } } } } } },
        { x = 9000, y = 9000, alt = 110, alt_type = 'BARO', action = 'Turning Point' } } },
      units = {
        { unitId = 1, name = 'Hawk-1', type = 'F-16C_50', x = 1000, y = 0, alt = 20, alt_type = 'BARO', skill = 'Player',
          onboard_num = '010', parking = 1, parking_id = '01', callsign = { 1, 1, 1, name = 'Enfield11' } },
        { unitId = 2, name = 'Hawk-2', type = 'F-16C_50', x = 2000, y = 0, alt = 20, alt_type = 'BARO', skill = 'High',
          onboard_num = '011', parking = 2, parking_id = '02', callsign = { 1, 1, 2, name = 'Enfield12' } } } },
    { groupId = 9, name = 'Deck', route = { points = {
        { x = -50000, y = 0, linkUnit = 60, helipadId = 60, action = 'From Parking Area', type = 'TakeOffParking' },
        { x = 0, y = 40000, action = 'Turning Point' },
        { x = -50000, y = 0, linkUnit = 60, helipadId = 60, action = 'Landing', type = 'Land' } } },
      units = { { unitId = 20, name = 'Deck-1', type = 'FA-18C_hornet', x = -50000, y = 0, skill = 'Client', parking = '5',
                  callsign = { 1, 1, 1, name = 'Enfield21' }, onboard_num = '012' } } } } },
  helicopter = { group = {
    { groupId = 4, name = 'Rotor', route = { points = {
        { x = 30000, y = 30000, linkUnit = 50, helipadId = 50, action = 'From Parking Area', type = 'TakeOffParking' },
        { x = 0, y = 0, action = 'Turning Point' } } },
      units = {
        { unitId = 7, name = 'Rotor-1', type = 'UH-1H', x = 30000, y = 30000, skill = 'Client', parking = '1', parking_id = '1',
          callsign = { 2, 1, 1, name = 'Springfield11' }, onboard_num = '020' },
        { unitId = 8, name = 'Rotor-2', type = 'UH-1H', x = 30000, y = 30000, skill = 'Client', parking = '2', parking_id = '2',
          callsign = { 2, 1, 2, name = 'Springfield12' }, onboard_num = '021' } } } } },
  vehicle = { group = {
    { groupId = 3, name = 'Armor-1', x = 100, y = 100, route = { points = {
        { x = 100, y = 100, alt = 5, alt_type = 'BARO', action = 'Off Road' },
        { x = 2000, y = 100, alt = 5, alt_type = 'BARO', action = 'Off Road' } } },
      tasks = {
        { id = 'WrappedAction', params = { action = { id = 'TransmitMessage',
            params = { subtitle = 'DictKey_sub_1', file = 'SOUND', unitId = 6 } } } },
        { id = 'CargoTransportationPlane', params = { unitIdTransport = 5, groupId = 999, unitId = 3 } },
        { id = 'CargoUnloadPlane', params = { unitIdTransport = 7, groupId = 4, unitId = 7 } } },
      units = {
        { unitId = 5, name = 'Armor-1-1', type = 'M-1 Abrams', x = 100, y = 100, heading = 0 },
        { unitId = 6, name = 'Armor-1-2', type = 'M-1 Abrams', x = 110, y = 100, heading = 0 } } },
    { groupId = 6, name = 'Support', route = { points = { { x = 30100, y = 30000, alt = 0, alt_type = 'BARO' },
                                                          { x = 35000, y = 30000, alt = 0, alt_type = 'BARO' } } },
      units = { { unitId = 51, name = 'Support-1', type = 'M 818', x = 30100, y = 30000 },
                { unitId = 52, name = 'Support-2', type = 'M 818', x = 30000, y = 30150 } } },
    { groupId = 7, name = 'Stray', units = { { unitId = 53, name = 'Stray-1', type = 'M 818', x = 30149, y = 30000 },
                                              { unitId = 54, name = 'Stray-2', type = 'M 818', x = 30151, y = 30000 } } },
    { groupId = 12, name = 'Empty', units = {} } } },
  ship = { group = {
    { groupId = 8, name = 'Carrier', route = { points = { { x = -50000, y = 0, alt = 0, alt_type = 'BARO' } } },
      units = { { unitId = 60, name = 'Carrier-1', type = 'CVN_71', x = -50000, y = 0, heading = 0 } } } } },
  static = { group = {
    { groupId = 5, name = 'Pad', heading = 0, route = { points = { { x = 30000, y = 30000 } } },
      units = { { unitId = 50, name = 'Pad', type = 'FARP', x = 30000, y = 30000, heading = 0,
                  heliport_frequency = 127.5, heliport_callsign_id = 1 } } } } } } })";

// The red side exercises two limits of what goes with a moved FARP. 'Enemy' stands 50 m from the
// pad (x 30050 against 30000), well inside the 150 m service radius, yet belongs to the other
// side. 'Visitor' is tied to pad unit 50 by its second waypoint alone, so its landing can be told
// apart from its aircraft, which stand at y 50000. Unit 72 is the highest unit id of the fixture,
// and group 12 on the blue side the highest group id; the clone tests compare new ids with both
// numbers.
const char* kRed = R"({ { id = 0, name = 'Russia',
  vehicle = { group = { { groupId = 10, name = 'Enemy', units = { { unitId = 70, name = 'Enemy-1', type = 'Ural-375', x = 30050, y = 30000 } } } } },
  helicopter = { group = { { groupId = 11, name = 'Visitor', route = { points = {
        { x = 0, y = 50000, action = 'Turning Point' },
        { x = 30000, y = 30000, linkUnit = 50, helipadId = 50, action = 'Landing', type = 'Land' } } },
      units = { { unitId = 71, name = 'Visitor-1', type = 'Mi-8MT', x = 0, y = 50000, callsign = 100 },
                { unitId = 72, name = 'Visitor-2', type = 'Mi-8MT', x = 0, y = 50040, callsign = 100 } } } } } } })";

// A complete small mission in a server of its own. The tests build one afresh wherever an earlier
// call would take stands, pads or ids that a later case counts on. The server is declared after
// the environment and the folder, so it is destroyed before them and does not outlive the install
// path it was given.
struct Mission {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  Server s;
  std::string id;
  std::string airport;
  std::string sound;
  Mission() {
    // The empty install folder has to be in place before the mission is made, so that nothing of a
    // game installed on the machine running the tests can enter the results.
    env.set("DCS_INSTALL_PATH", dir.str());
    wendral::Session& session = s.pool().new_mission("Caucasus");
    id = session.session_id;
    kestrix::Mission& m = *session.mission;
    kestrix::Airport& a = *m.terrain->airport_list().front();
    airport = a.name;
    // The airfield's own stands are replaced with six known ones, at x 1000 to 6000 on y 0. 'Hawk'
    // holds stands 1 and 2, which leaves 3 to 6: a first clone of the two-ship takes 3 and 4, a
    // second 5 and 6, and a third has to be refused. With the terrain's real stands, neither the
    // numbers nor the moment the field is full would be known here.
    a.parking_slots.clear();
    for (int i = 1; i <= 6; ++i) {
      kestrix::ParkingSlot stand;
      stand.crossroad_idx = i;
      // Index and slot name are kept as different things, the number 3 and the text '03', because
      // a reply gives both and a unit stores both, under parking and parking_id. The leading zero
      // shows whether one was written where the other belongs.
      stand.slot_name = "0" + std::to_string(i);
      stand.position = m.terrain->point(1000.0 * i, 0);
      stand.airplanes = true;
      stand.width = stand.length = 40;
      a.parking_slots.push_back(stand);
    }
    // The archive gets the text and the sound file that the task of 'Armor-1' refers to. The key
    // of the text is fixed in the Lua source; the key of the sound is known only once add_file has
    // returned it, hence the word SOUND there, which is filled in below.
    m.archive.set_text("DictKey_sub_1", Value("Hello"));
    sound = m.archive.add_file("sound", "hello.ogg", "OggS");
    std::string blue = kBlue;
    // Fills the two words of the Lua text that are known only at run time: the airfield's id and
    // the sound's resource key. The inner loop searches from the start after each replacement, so
    // it ends only because neither value contains the word it stands for. A further word added
    // here has to keep to that.
    for (const auto& [word, value] : {std::pair<std::string, std::string>{"AIRDROME", std::to_string(a.id)},
                                      {"SOUND", sound}})
      for (std::size_t at; (at = blue.find(word)) != std::string::npos;) blue.replace(at, word.size(), value);
    // The Lua lists are parsed under a throwaway name 'c' and put in place of each side's whole
    // country list, so nothing that new_mission placed in the countries remains. The rest of the
    // mission table, such as its triggers, stays as new_mission made it, and some tests add to it.
    Table& sides = *m.mission->find("coalition")->table();
    sides.find("blue")->table()->set("country", *kestrix::loads("c = " + blue)->find("c"));
    sides.find("red")->table()->set("country", *kestrix::loads("c = " + std::string(kRed))->find("c"));
    // The fixture was written past the tools, and the session starts as unchanged. A test that
    // later finds dirty set knows that the tool under test set it.
    session.dirty = false;
  }
  // The mission is looked up through the session on each call instead of being kept as a
  // reference, and group() in turn searches it by id. What a test reads is therefore the mission
  // as the last tool call left it.
  kestrix::Mission& mission() { return *s.session(id).mission; }
  kestrix::Group group(std::int64_t gid) { return wendral::tools::write::_find_group(mission(), gid).group; }
  // The arguments are taken by value, so adding mission_id changes a copy. Tables of cases can
  // hand over the same json again and again, or for another mission, without one call leaking into
  // the next.
  Call clone(json args) {
    args["mission_id"] = id;
    return s.call("clone_group", args);
  }
  Call move(json args) {
    args["mission_id"] = id;
    return s.call("move_group", args);
  }
};

// Reads a number at a path of keys and 1-based list positions. The result is dereferenced without
// a check, so the path must lead to a number. Where a test expects a value to be gone, it compares
// at() with nullptr instead.
double num(const TableRef& t, std::initializer_list<kestrix::Key> path) {
  return *kestrix::as_number(at(t, path));
}
std::string text(const TableRef& t, std::initializer_list<kestrix::Key> path) {
  const Value* v = at(t, path);
  return v && v->if_text() ? *v->if_text() : std::string("<none>");
}

// The shared "Tree clearing" trigger clearing the trees of each zone named, as the tree clearing writes it.
void clear_trees_of(kestrix::Mission& m, std::initializer_list<int> zones) {
  // Builds one action per zone inside a single trigger: {3, 4} gives two a_remove_scene_objects
  // actions, for zones 3 and 4. The trigger matters because a zone's name alone does not make it a
  // tree-clear zone that moves with its FARP; the tests need the zone named in this trigger too.
  std::string actions;
  for (int z : zones)
    actions += "{ predicate = 'a_remove_scene_objects', zone = " + std::to_string(z) + ", objects_mask = 1 }, ";
  // Sets the whole trigrules table, so triggers the mission held before are replaced, and a second
  // call does not add to the first. Pass the zones together in one call.
  m.mission->set("trigrules", *kestrix::loads("t = { { comment = 'Tree clearing', predicate = 'triggerStart', "
                                              "rules = {}, actions = { " + actions + "} } }")->find("t"));
}

// While an object of this type lives, the ground is 100 m high at whatever place is asked for.
// That makes altitudes predictable: a point written on the ground reads 100, and a waypoint raised
// to 30 m over it reads 130. A test without it must not rely on altitudes that come from the
// ground.
struct Ground100 : wendral::flight_common::ScopedHeightSource {
  Ground100()
      : ScopedHeightSource([](const std::string&, double, double) -> std::optional<double> { return 100.0; }) {}
};

// Follows one paste through the parts a copy has to renew: names, ids, place, waypoint altitudes,
// the archive keys of a message, and the unit and group ids inside tasks. It ends with a clone of
// the clone, because names and bookkeeping have to build on the copy and not on the first source.
TEST(CloneGroup, AVehicleGroupGoesEastWithNewNamesIdsAndTasksOfItsOwn) {
  Mission f;
  Ground100 ground;
  // A deep copy is taken before the call. The node itself would be the very table the mission
  // holds, and comparing it with itself afterwards would pass even if the clone had altered its
  // source.
  const TableRef source_before = f.group(3).node()->clone();
  Call r = f.clone({{"group_id", 3}});
  ASSERT_FALSE(r.refused) << r.text;
  std::vector<std::string> keys;
  for (auto& [k, v] : r.reply.items()) keys.push_back(k);
  // The keys are compared as a list, so their order is part of the check. It is not alphabetical,
  // which means that the reply must keep the order in which its keys were put in.
  EXPECT_EQ(keys, (std::vector<std::string>{"group_id", "name", "coalition", "category", "unit_ids", "tree_clear",
                                            "warnings", "structures"}));
  // The source's name already ends in a number, so the copy counts on from it: 'Armor-1' gives
  // 'Armor-2'. A name without a number gets '-1' instead, as 'Hawk' does in the parked flight's
  // test. The unit names follow the new group name: 'Armor-2-1' and 'Armor-2-2'.
  EXPECT_EQ(r.reply["name"], "Armor-2");
  EXPECT_EQ(r.reply["coalition"], "blue");
  EXPECT_EQ(r.reply["warnings"], json::array());
  EXPECT_EQ(r.reply["structures"], nullptr);
  EXPECT_TRUE(f.s.session(f.id).dirty);
  const std::int64_t gid = r.reply["group_id"];
  const TableRef c = f.group(gid).node();
  // Group 12 and unit 72 are the highest ids of the fixture, held by groups other than the source.
  // Being above them shows that new ids are drawn for the mission as a whole and not counted on
  // from the source's own 3, 5 and 6.
  EXPECT_GT(gid, 12);
  EXPECT_EQ(text(c, {"units", 1, "name"}), "Armor-2-1");
  EXPECT_EQ(text(c, {"units", 2, "name"}), "Armor-2-2");
  // The ids are read from the reply and used in the checks below, so that what the reply states
  // and what the tables hold are compared with each other. Nothing here depends on which numbers
  // were drawn, only on the second following the first.
  const std::int64_t u1 = r.reply["unit_ids"][0], u2 = r.reply["unit_ids"][1];
  EXPECT_GT(u1, 72);
  EXPECT_EQ(u2, u1 + 1);
  // 500 m east, x unchanged; waypoint altitudes raised to 30 m over the ground.
  EXPECT_EQ(num(c, {"units", 2, "x"}), 110);
  // Both of the source's units stand at y 100, and 100 + 500 gives 600. The second waypoint, too,
  // goes from y 100 to 600, since a clone takes its whole route along. A move does not: it shifts
  // waypoint 0 and leaves the later ones.
  EXPECT_EQ(num(c, {"units", 2, "y"}), 600);
  EXPECT_EQ(num(c, {"route", "points", 2, "y"}), 600);
  EXPECT_EQ(num(c, {"route", "points", 2, "alt"}), 130);
  EXPECT_EQ(num(c, {"y"}), 600);
  // The message has its own keys naming the same text and file; the unit is the clone's; cargo mended.
  kestrix::Mission& m = f.mission();
  // A key shared between source and copy would tie the two together, and editing one message would
  // change the other. The copy therefore needs new keys, recognised here by their prefixes, that
  // still lead to the same content: the text 'Hello' and the file hello.ogg.
  const std::string subtitle = text(c, {"tasks", 1, "params", "action", "params", "subtitle"});
  const std::string file = text(c, {"tasks", 1, "params", "action", "params", "file"});
  EXPECT_EQ(subtitle.rfind("DictKey_subtitle_", 0), 0u) << subtitle;
  EXPECT_EQ(*m.archive.text(Value(subtitle)).if_text(), "Hello");
  EXPECT_EQ(file.rfind("ResKey_advancedFile_", 0), 0u) << file;
  EXPECT_EQ(m.archive.resource_filename(file), std::optional<std::string>("hello.ogg"));
  // Ids inside tasks are mapped by position in the group. The message named unit 6, the source's
  // second, so the copy names u2; the cargo task named transport 5, the first, so the copy names
  // u1.
  EXPECT_EQ(num(c, {"tasks", 1, "params", "action", "params", "unitId"}), u2);
  EXPECT_EQ(num(c, {"tasks", 2, "params", "unitIdTransport"}), u1);
  // Group 999 and unit 3 exist nowhere in the mission, so the copy leaves both entries out instead
  // of carrying dead ids along.
  EXPECT_EQ(at(c, {"tasks", 2, "params", "groupId"}), nullptr);
  EXPECT_EQ(at(c, {"tasks", 2, "params", "unitId"}), nullptr);
  // The third task is the opposite case, with ids that do exist. Transport 7 is an aircraft of
  // group 4 and not of the cloned group, so that entry is dropped, while groupId 4, which names a
  // real group outside the copy, is kept as it was.
  EXPECT_EQ(at(c, {"tasks", 3, "params", "unitIdTransport"}), nullptr);
  EXPECT_EQ(num(c, {"tasks", 3, "params", "groupId"}), 4);
  // The source is as it was, and the clone is remembered.
  EXPECT_TRUE(*f.group(3).node() == *source_before);
  // The bookkeeping gets one entry per clone, with the ids the copy received. It is compared as
  // dumped text, so the order of its fields counts as well.
  ASSERT_EQ(m.bookkeeping.clones.size(), 1u);
  EXPECT_EQ(m.bookkeeping.clones[0].dump(),
            json({{"source", 3}, {"clone", gid}, {"units", {u1, u2}}, {"category", "vehicle"}, {"country", 2}}).dump());

  // A clone of the clone takes the next name; a position puts the lead there, the rest keeping their places.
  Call again = f.clone({{"group_id", gid}, {"offset_position", {{"x", -3000.0}, {"y", 7000.0}}}});
  ASSERT_FALSE(again.refused) << again.text;
  EXPECT_EQ(again.reply["name"], "Armor-3");
  const TableRef c2 = f.group(again.reply["group_id"]).node();
  // offset_position is the place of the lead and not a distance to move by. The lead lands on x
  // -3000, and the second unit, 10 m further in x at the source, on -2990. Both stood on the same
  // y and so share 7000.
  EXPECT_EQ(num(c2, {"units", 1, "x"}), -3000);
  EXPECT_EQ(num(c2, {"units", 2, "x"}), -2990);
  EXPECT_EQ(num(c2, {"units", 2, "y"}), 7000);
  // The recorded source is the group that was copied, here the first clone. The chain is not
  // traced back to group 3.
  EXPECT_EQ(m.bookkeeping.clones[1]["source"], gid);
}

// A parked flight cannot be shifted by 500 m like other groups, as its place is its stand. The
// copy gets free stands at the same airfield, and with them its own tail numbers, callsigns and
// link number. The second half uses up the stands and checks the refusals.
TEST(CloneGroup, AParkedFlightTakesNewStandsTailsAndCallsignsAtTheSameAirfield) {
  Mission f;
  Ground100 ground;
  Call r = f.clone({{"group_id", 1}});
  ASSERT_FALSE(r.refused) << r.text;
  // 'Hawk' has no number, so the copy gets '-1'. The source's first unit is already called
  // 'Hawk-1'; a unit of that name does not keep the group from taking it.
  EXPECT_EQ(r.reply["name"], "Hawk-1");
  EXPECT_EQ(r.reply["start"], "parking");
  const std::int64_t u1 = r.reply["unit_ids"][0], u2 = r.reply["unit_ids"][1];
  // Stands 1 and 2 are held by the source, so the pair gets the next two in order. Each entry
  // names the unit beside its stand, which lets a caller see which aircraft went where without
  // reading the mission again.
  EXPECT_EQ(r.reply["parking"].dump(), json::array({{{"unit_id", u1}, {"parking_id", 3}, {"slot_name", "03"}},
                                                    {{"unit_id", u2}, {"parking_id", 4}, {"slot_name", "04"}}})
                                           .dump());
  // A flight's reply leaves these keys out when there is nothing to tell, whereas the vehicle
  // group's reply above carries them empty, as [] and null. Callers have to allow for both forms.
  EXPECT_FALSE(r.reply.contains("warnings"));
  EXPECT_FALSE(r.reply.contains("structures"));
  const TableRef c = f.group(r.reply["group_id"]).node();
  EXPECT_EQ(num(c, {"units", 1, "x"}), 3000);
  EXPECT_EQ(num(c, {"units", 1, "parking"}), 3);
  EXPECT_EQ(text(c, {"units", 2, "parking_id"}), "04");
  // The country's aircraft hold 010 to 012, 020 and 021.
  EXPECT_EQ(text(c, {"units", 1, "onboard_num"}), "013");
  // Numbers are handed out in order and skip those in use: 010 to 012 are held, so the two
  // aircraft get 013 and 014. The gap from 013 to 019 lies before the helicopters' 020 and 021, so
  // those two are not reached.
  EXPECT_EQ(text(c, {"units", 2, "onboard_num"}), "014");
  // The Player's aircraft is copied as a Client, and the AI wingman keeps its skill. The check
  // further down makes sure that the source still has its Player, so the change is made to the
  // copy alone.
  EXPECT_EQ(text(c, {"units", 1, "skill"}), "Client");
  EXPECT_EQ(text(c, {"units", 2, "skill"}), "High");
  EXPECT_EQ(text(f.group(1).node(), {"units", 1, "skill"}), "Player");
  // The lead takes the first name of the list not yet flown as flight 1 in the country; the wingman follows it.
  auto list = wendral::ed_callnames::callnames(2, "F-16C_50");
  // The expected name is worked out from the game data's list and not written into the test. The
  // list has to exist and hold several names, otherwise the loop below would find nothing and the
  // comparison would be made with a bare '11'.
  ASSERT_TRUE(list && list->size() > 2);
  const std::set<std::string> flown = {"Enfield11", "Enfield12", "Enfield21", "Springfield11", "Springfield12"};
  std::string lead;
  // Takes the first name whose flight 1 lead is not yet flown. Enfield is passed over because
  // 'Enfield11' is in the set, and so is Springfield if the list offers it. Once a name is found,
  // the loop runs on without changing it, since lead is no longer empty.
  for (const auto& [key, name] : *list)
    if (lead.empty() && !flown.count(name + "11")) lead = name;
  EXPECT_EQ(text(c, {"units", 1, "callsign", "name"}), lead + "11");
  EXPECT_EQ(text(c, {"units", 2, "callsign", "name"}), lead + "12");
  // The third part of a callsign is the aircraft's number within its flight. It has to agree with
  // the last digit of the name, so the wingman has 2 here and a name ending in '12'.
  EXPECT_EQ(num(c, {"units", 2, "callsign", 3}), 2);
  // Waypoint 0 stands on the lead's stand as the paste writes a take-off; the next one is raised over the ground.
  EXPECT_EQ(num(c, {"route", "points", 1, "x"}), 3000);
  // The source's 20 m is not carried over: a take-off point lies on the ground, which is 100 m
  // here. The speed is likewise set anew, from 10 to 500 km/h expressed in metres per second,
  // about 138.89. The second waypoint gets 100 + 30 = 130 m.
  EXPECT_EQ(num(c, {"route", "points", 1, "alt"}), 100);
  EXPECT_NEAR(num(c, {"route", "points", 1, "speed"}), 500 / 3.6, 1e-9);
  EXPECT_EQ(num(c, {"route", "points", 2, "alt"}), 130);
  // EPLRS takes the side's lowest free number, never the source's.
  EXPECT_EQ(num(c, {"route", "points", 1, "task", "params", "tasks", 1, "params", "action", "params", "groupId"}), 1);

  ASSERT_FALSE(f.clone({{"group_id", 1}}).refused);  // stands 05 and 06
  const std::string before = saved_state(f.s.session(f.id));
  // The id counter is remembered beside the saved state, as a refused call might draw a group id
  // before it gives up. It is compared at the end, after both the refused clone and the refused
  // addition.
  const std::int64_t next_group = f.mission().bookkeeping.last_group_id;
  Call full = f.clone({{"group_id", 1}});
  // All six stands are taken now: two by the source and four by its two clones. The flight is
  // refused as a whole, and the message gives the airfield, the number and type of aircraft, and
  // what to do instead.
  ASSERT_TRUE(full.refused);
  EXPECT_EQ(full.text, f.airport + " has too few free parking stands that fit 2 x F-16C_50, so the clone of 'Hawk' "
                                   "cannot be parked there. Nothing was cloned. A cloned parked flight takes free "
                                   "stands at the same airfield; free some, or clone a group that starts elsewhere.");
  EXPECT_EQ(saved_state(f.s.session(f.id)), before);
  // An aircraft added to the flight is refused in the same sentence.
  Call more = f.s.call("add_unit_to_group", {{"mission_id", f.id}, {"group_id", 1}, {"count", 2}});
  ASSERT_TRUE(more.refused);
  EXPECT_EQ(more.text, f.airport + " has too few free parking stands that fit 2 x F-16C_50, so 'Hawk' cannot take "
                                   "them on there. Nothing was added.");
  EXPECT_EQ(saved_state(f.s.session(f.id)), before);
  EXPECT_EQ(f.mission().bookkeeping.last_group_id, next_group);
}

// The pad has four places and the flight holds two. One clone fills it, the next finds none left,
// and after that the FARP itself is cloned, which brings the radio, the tree clearing and the
// warehouse into play.
TEST(CloneGroup, AFarpFlightTakesFreePadsAndTheFarpSharesItsRadio) {
  Mission f;
  Call r = f.clone({{"group_id", 4}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["start"], "linked");
  const TableRef c = f.group(r.reply["group_id"]).node();
  // Pads are stored as texts, unlike the numbers of airfield stands. The copy takes 3 and 4 and
  // stays linked to unit 50, the same FARP, since a flight that starts on a pad is not moved off
  // it by being cloned.
  EXPECT_EQ(text(c, {"units", 1, "parking"}), "3");
  EXPECT_EQ(text(c, {"units", 2, "parking_id"}), "4");
  EXPECT_EQ(num(c, {"route", "points", 1, "linkUnit"}), 50);
  // This call counts 4 taken and 0 free, and the sentence has to use the plural for both. The test
  // of free_pads goes through the singular forms.
  Call full = f.clone({{"group_id", 4}});
  ASSERT_TRUE(full.refused);
  EXPECT_EQ(full.text, "'Pad' has 4 pads and 4 are taken, so 0 more aircraft fit; 2 were asked for. Nothing was "
                       "cloned. DCS parks one aircraft per pad, and a Client slot left without one cannot be flown.");

  // A FARP pad clears the trees under it, which takes the editor's trigger definitions.
  f.env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/zones-install");
  Call pad = f.clone({{"group_id", 5}, {"new_name", "Pad Two"}});
  ASSERT_FALSE(pad.refused) << pad.text;
  EXPECT_EQ(pad.reply["name"], "Pad Two");
  // The zone is named after the copy and not after the source, so the trees under the new pad have
  // a zone of their own. Had it kept 'treeclear_Pad', the two pads could not be told apart by it.
  EXPECT_EQ(pad.reply["tree_clear"]["zone_name"], "treeclear_Pad Two");
  ASSERT_EQ(pad.reply["warnings"].size(), 1u);
  // Compared as a beginning: rfind with position 0 matches at the start of the text or not at all.
  // The frequency and callsign come from the source's heliport fields, which the copy keeps
  // unchanged; that is what the warning is about.
  EXPECT_EQ(pad.reply["warnings"][0].get<std::string>().rfind(
                "'Pad Two' shares 'Pad''s radio, 127.5 MHz and callsign 1, as the Mission Editor's paste leaves a copy.",
                0),
            0u)
      << pad.reply["warnings"][0];
  // A FARP needs a warehouse entry under its unit id, or it would stand without supplies of its
  // own. The copy's id is new, so the entry has to be made with it, on the side of the copy's
  // country and with unlimited fuel.
  const std::int64_t unit = pad.reply["unit_ids"][0];
  const Value* house = at(f.mission().warehouses, {"warehouses", unit});
  ASSERT_NE(house, nullptr);
  EXPECT_EQ(text(*house->if_table(), {"coalition"}), "BLUE");
  EXPECT_EQ(*at(*house->if_table(), {"unlimitedFuel"})->if_boolean(), true);
}

// A FARP flight grown by add_unit_to_group or copied by clone_group names under allocated_parking the pads its new
// aircraft stand on, as each unit's parking holds them.
TEST(CloneGroup, ANewAircraftOnAFarpNamesThePadItTakes) {
  // The two tools report their new units under different keys, added_unit_ids and unit_ids, while
  // the pads come under allocated_parking in both. The key is part of the case, so that the loop
  // can treat the tools alike.
  struct Case {
    const char* tool;
    json args;
    const char* ids_key;  // the reply's list of the new units
    json pads;
  };
  const Case cases[] = {
      {"add_unit_to_group", {{"group_id", 4}}, "added_unit_ids", json::array({3})},
      {"add_unit_to_group", {{"group_id", 4}, {"count", 2}}, "added_unit_ids", json::array({3, 4})},
      {"clone_group", {{"group_id", 4}}, "unit_ids", json::array({3, 4})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args.dump());
    // A new mission for each case, because pads stay taken. With a shared one, the second case
    // would find only pad 4 free after the first had taken 3, and would be refused instead of
    // answering 3 and 4.
    Mission f;
    json args = c.args;
    args["mission_id"] = f.id;
    Call r = f.s.call(c.tool, args);
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["allocated_parking"], c.pads) << r.reply.dump();
    // Collects what the units themselves hold, in the order of the reply's ids. A unit has no way
    // back from its id here, so the groups are walked for each one. A unit that was not found
    // would leave the list short, and one without a parking text would make stoll throw; either
    // fails the test.
    json parked = json::array();
    for (const json& unit : r.reply[c.ids_key])
      for (const wendral::naming::GroupRecord& g : wendral::naming::all_groups(f.mission()))
        for (const kestrix::Unit& u : g.group.units())
          if (u.id() == unit.get<std::int64_t>()) parked.push_back(std::stoll(text(u.node(), {"parking"})));
    EXPECT_EQ(parked, c.pads);
  }
}

// One mission serves all the cases, which works only as long as each refusal leaves it as it was;
// the saved state is compared after each call for that reason. The expected texts are beginnings,
// so a case gives as much of the sentence as it needs to be told from the others.
TEST(CloneGroup, RefusalsComeBeforeAnyChangeInTheirOrder) {
  Mission f;
  struct Case {
    json args;
    const char* text;
  };
  const Case cases[] = {
      {{{"group_id", 1}, {"offset_position", {{"x", 0.0}, {"y", 0.0}}}},
       "'Hawk' starts on stands at its airfield, so its clone starts there too and cannot be given offset_position. "
       "Nothing was cloned. Clone it without offset_position; to start it somewhere else, change the clone's "
       "waypoint 0 afterwards."},
      {{{"group_id", 9}, {"offset_position", {{"x", 0.0}, {"y", 0.0}}}}, "'Deck' starts on its ship or pad, so"},
      {{{"group_id", 3}, {"new_name", "Hawk"}},
       "A group named 'Hawk' already exists. Nothing was cloned. Group names are unique in DCS; choose another, or "
       "omit new_name."},
      {{{"group_id", 3}, {"new_name", "Armor-1"}}, "A group named 'Armor-1' already exists."},
      {{{"group_id", 404}}, "group_id 404 is not a group in this mission; list_groups lists them."},
      {{{"group_id", 8}, {"offset_position", {{"x", 0.0}, {"y", -5000.0}}}},
       "Requested position (x=0, y=-5000) is dry land (surface type LAND). Carrier-1 cannot be placed there -- the "
       "mission would load and the editor would draw it, but the hull would sit on the ground. Options: move the "
       "position onto water, or pass terrain_check=false to override."},
      {{{"group_id", 3}, {"offset_position", {{"x", 0.0}, {"y", 5000.0}}}},
       "Requested position (x=0, y=5000) is over open water (surface type WATER). Ground units cannot be placed "
       "there -- the mission would load and the units would do nothing. Options: move the position onto land "
       "(find_land_near will suggest one), or pass terrain_check=false to override."},
  };
  // A flat terrain pack: land south of y = 3000, water north of it.
  test_support::TerrainStore store;
  // The grid runs over x from -500 to 500 (101 steps of 10 m) and over y from -6000 to 6000 (1201
  // steps), so width counts along y. It covers the places used: the carrier is asked onto y -5000,
  // which is land, and the vehicles onto y 5000, which is water.
  test_support::TerrainHeader h;
  h.grid_h = 101;
  h.grid_w = 1201;
  h.xmin = -500;
  h.ymin = -6000;
  h.resolution_m = 10;
  // The first function gives the height, zero throughout, so no refusal can come from a slope. The
  // second gives the surface: 1 below y = 3000 and 3 from there on, which the checks read as LAND
  // and WATER.
  store.put("Caucasus.dat", test_support::grid_file(h, [](auto, auto) { return 0; }, [](auto, std::uint32_t iy) {
              return -6000 + 10 * int(iy) < 3000 ? 1 : 3;
            }));
  for (const Case& c : cases) {
    const std::string before = saved_state(f.s.session(f.id));
    Call r = f.clone(c.args);
    ASSERT_TRUE(r.refused) << c.args.dump();
    EXPECT_EQ(r.text.rfind(c.text, 0), 0u) << r.text;
    EXPECT_EQ(saved_state(f.s.session(f.id)), before) << c.args.dump();
    // A clone noted in the bookkeeping before the refusal would be a record of a group that does
    // not exist. The list stays empty through the whole run of cases.
    EXPECT_TRUE(f.mission().bookkeeping.clones.empty());
  }
}

// A runway start and a deck start each have a fixed place. Their copies begin where the source
// begins and not 500 m east, and offset_position is not given.
TEST(CloneGroup, AnchoredStartsStayWhereTheirSourceStarts) {
  Mission f;
  Ground100 ground;
  Table& planes = *at(f.mission().mission, {"coalition", "blue", "country", 1, "plane", "group"})->table();
  // The values of this flight are picked to differ from what a take-off is written with: altitude
  // 300 by radio altimeter and speed 50. Seeing 100 m, BARO and 500 km/h afterwards shows that
  // waypoint 0 was written anew and not copied. 'TestPlane' is a type the game data does not know.
  std::string runway = "g = { groupId = 30, name = 'Roll', route = { points = { { x = 7000, y = 0, alt = 300, "
                       "alt_type = 'RADIO', speed = 50, airdromeId = AIRDROME, action = 'From Runway', type = "
                       "'TakeOff' } } }, units = { { unitId = 31, name = 'Roll-1', type = 'TestPlane', x = 7000, y = 0, "
                       "skill = 'High', callsign = { 1, 3, 1, name = 'Enfield31' }, onboard_num = '099' } } }";
  runway.replace(runway.find("AIRDROME"), 8, std::to_string(f.mission().terrain->airport_list().front()->id));
  planes.push_back(*kestrix::loads(runway)->find("g"));

  Call roll = f.clone({{"group_id", 30}});
  ASSERT_FALSE(roll.refused) << roll.text;
  EXPECT_EQ(roll.reply["start"], "runway");
  EXPECT_FALSE(roll.reply.contains("parking"));
  // A type without a callsign list keeps its name with the first free flight number, and says so once.
  EXPECT_EQ(roll.reply["warnings"], json::array({"No callsign list is known for TestPlane in USA; the clone kept its "
                                                 "source's callsign name with a new flight number."}));
  const TableRef c = f.group(roll.reply["group_id"]).node();
  // Enfield is kept, and only the flight number changes. Flight 1 is held by 'Hawk', 2 by 'Deck'
  // and 3 by the source itself, so the first free one is 4, and the lead becomes 'Enfield41'.
  EXPECT_EQ(text(c, {"units", 1, "callsign", "name"}), "Enfield41");
  EXPECT_EQ(num(c, {"units", 1, "x"}), 7000);
  EXPECT_EQ(num(c, {"route", "points", 1, "x"}), 7000);
  EXPECT_EQ(num(c, {"route", "points", 1, "alt"}), 100);
  EXPECT_EQ(text(c, {"route", "points", 1, "alt_type"}), "BARO");
  EXPECT_NEAR(num(c, {"route", "points", 1, "speed"}), 500 / 3.6, 1e-9);

  // A deck start stays on its ship at the source's place, on a deck stand by the deck rule (flights of different
  // groups share deck stands in the editor's files, so the first; its source's '5' is past the ship's four), named
  // under allocated_parking as every tool names deck stands.
  Call deck = f.clone({{"group_id", 9}});
  ASSERT_FALSE(deck.refused) << deck.text;
  EXPECT_EQ(deck.reply["start"], "linked");
  const TableRef d = f.group(deck.reply["group_id"]).node();
  EXPECT_EQ(num(d, {"units", 1, "x"}), -50000);
  // The source holds '5' on its ship, and the copy gets '1'. The units table has the text, while
  // the reply lists the number, in the same way as for FARP pads.
  EXPECT_EQ(text(d, {"units", 1, "parking"}), "1");
  EXPECT_EQ(deck.reply["allocated_parking"], json::array({1}));
  EXPECT_FALSE(deck.reply.contains("parking"));
  EXPECT_EQ(num(d, {"route", "points", 1, "linkUnit"}), 60);
}

// Here the callsign is a plain number shared by the flight. Both aircraft of the source have 100,
// and both of the copy get 101, instead of counting on per aircraft to 101 and 102. The tail
// numbers begin at 010 although blue aircraft hold it, as the numbers are counted per country and
// this flight is Russia's.
TEST(CloneGroup, NumericCallsignsAreOneNumberForTheWholeClone) {
  Mission f;
  Call r = f.clone({{"group_id", 11}});
  ASSERT_FALSE(r.refused) << r.text;
  const TableRef c = f.group(r.reply["group_id"]).node();
  EXPECT_EQ(num(c, {"units", 1, "callsign"}), 101);
  EXPECT_EQ(num(c, {"units", 2, "callsign"}), 101);
  EXPECT_EQ(text(c, {"units", 1, "onboard_num"}), "010");
  EXPECT_EQ(text(c, {"units", 2, "onboard_num"}), "011");
}

TEST(CloneGroup, AnEplrsWithNoFreeNumberIsLeftOutWithAWarning) {
  Mission f;
  // A ground group holding all 99 numbers of the ground side, and a vehicle group with EPLRS then a second task.
  std::string tasks;
  // One group takes all 99 numbers, each through an action of its own on a single waypoint. The
  // count of tasks is no problem for this purpose; what matters is that the search for a free
  // number finds none.
  for (int n = 1; n <= 99; ++n)
    tasks += "{ id = 'WrappedAction', number = " + std::to_string(n) +
             ", params = { action = { id = 'EPLRS', params = { groupId = " + std::to_string(n) + " } } } }, ";
  Table& vehicles = *at(f.mission().mission, {"coalition", "blue", "country", 1, "vehicle", "group"})->table();
  vehicles.push_back(*kestrix::loads("g = { groupId = 40, name = 'Net', route = { points = { { x = 0, y = 0, task = "
                                     "{ id = 'ComboTask', params = { tasks = { " + tasks + "} } } } } }, units = { "
                                     "{ unitId = 90, name = 'Net-1', type = 'M 818', x = 0, y = 0 } } }")
                          ->find("g"));
  // The group to be cloned has EPLRS as its first task and 'Hold' as its second. Only with a task
  // behind the one left out can the test see whether the list closes up and the numbers are given
  // afresh.
  vehicles.push_back(*kestrix::loads("g = { groupId = 41, name = 'Link', route = { points = { { x = 0, y = 0, task = "
                                     "{ id = 'ComboTask', params = { tasks = { "
                                     "{ id = 'WrappedAction', number = 1, params = { action = { id = 'EPLRS', params = "
                                     "{ groupId = 5 } } } }, { id = 'Hold', number = 2, params = {} } } } } } } }, "
                                     "units = { { unitId = 91, name = 'Link-1', type = 'M 818', x = 0, y = 0 } } }")
                          ->find("g"));
  Call r = f.clone({{"group_id", 41}});
  ASSERT_FALSE(r.refused) << r.text;
  ASSERT_EQ(r.reply["warnings"].size(), 1u);
  EXPECT_EQ(r.reply["warnings"][0], "All 99 EPLRS network numbers are in use by the mission's other helicopter, "
                                    "ground and ship groups, so 'Link-1' was built without its EPLRS action. Free a "
                                    "number on another group, then add EPLRS to this one with add_task.");
  const TableRef c = f.group(r.reply["group_id"]).node();
  // With EPLRS left out, 'Hold' moves from place 2 to place 1, and its number goes from 2 to 1
  // with it. A gap in the list, or a list that starts with number 2, would no longer match the
  // places of the tasks.
  EXPECT_EQ(text(c, {"route", "points", 1, "task", "params", "tasks", 1, "id"}), "Hold");
  EXPECT_EQ(num(c, {"route", "points", 1, "task", "params", "tasks", 1, "number"}), 1);
  EXPECT_EQ(at(c, {"route", "points", 1, "task", "params", "tasks", 2}), nullptr);
  // The source keeps its own.
  EXPECT_EQ(text(f.group(41).node(), {"route", "points", 1, "task", "params", "tasks", 1, "id"}), "WrappedAction");
}

// Each case gives a category and a group with at most one waypoint, and names the kind of start
// that is read from it. The order of precedence is what the cases fix: a link to an existing ship
// or static comes before the airfield, and the airfield before a plain air start.
TEST(StartKind, ReadFromWaypointZero) {
  // Unit 3 is a ship, 4 a static, 5 a plane; no unit 99.
  kestrix::Mission m;
  // Only the parts needed to look up a unit's category are present. Whether a linked id means a
  // deck, a pad or an aircraft to follow cannot be seen in the waypoint itself; it depends on the
  // table in which that unit is found.
  m.mission = kestrix::loads("m = { coalition = { blue = { country = { { id = 2, "
                             "ship = { group = { { groupId = 1, units = { { unitId = 3 } } } } }, "
                             "static = { group = { { groupId = 2, units = { { unitId = 4 } } } } }, "
                             "plane = { group = { { groupId = 3, units = { { unitId = 5 } } } } } } } } } }")
                  ->find("m")
                  ->table()
                  ->clone();
  struct Case {
    const char* cat;
    const char* group;
    const char* kind;
  };
  // The first and the sixth case differ only in the category and the linked id: unit 3 is a ship,
  // which makes 'From Runway' a deck start, while 99 names nothing and the airfield decides. A
  // vehicle with the very same waypoint has no kind of start, as the question is asked of aircraft
  // only.
  const Case cases[] = {
      {"helicopter", "{ route = { points = { { linkUnit = 3, airdromeId = 1, action = 'From Runway' } } } }", "deck"},
      {"helicopter", "{ route = { points = { { linkUnit = 4, action = 'From Parking Area' } } } }", "pad"},
      // A pad field naming an aircraft names no pad, and a take-off at no airfield starts where it stands.
      {"plane", "{ route = { points = { { helipadId = 5, action = 'From Parking Area' } } } }", "air"},
      // A formation follower flies with the aircraft its Turning Point names: it starts in the air.
      {"plane", "{ route = { points = { { linkUnit = 5, type = 'Turning Point', action = 'Turning Point' } } } }",
       "follower"},
      {"plane", "{ route = { points = { { linkUnit = 99, airdromeId = 1, action = 'From Runway' } } } }", "runway"},
      {"plane", "{ route = { points = { { airdromeId = 1, action = 'From Parking Area Hot' } } } }", "parked_hot"},
      {"plane", "{ route = { points = { { airdromeId = 1, action = 'From Runway' } } } }", "runway"},
      {"plane", "{ route = { points = { { airdromeId = 1, action = 'From Ground Area' } } } }", "ground"},
      {"plane", "{ route = { points = { { action = 'From Parking Area' } } } }", "air"},
      {"plane", "{ }", "none"},
      {"vehicle", "{ route = { points = { { linkUnit = 3, airdromeId = 1, action = 'From Runway' } } } }", "none"},
  };
  for (const Case& c : cases) {
    const auto start = wendral::flight_start::of_group(
        m, c.cat, *kestrix::loads(std::string("g = ") + c.group)->find("g")->table());
    // An empty result and the text 'none' are treated as one here, which covers both a group
    // without a route and one that is not a flight.
    EXPECT_EQ(start ? wendral::flight_start::kind_name(start->kind) : "none", std::string(c.kind)) << c.group;
  }
}

// A formation follower (waypoint 0 a Turning Point linked to the aircraft it flies with) starts in the air: a clone
// is offset as any air start's, a move moves it, and both keep its link. A clone put east by itself says so, the
// first one too.
TEST(CloneGroup, AFormationFollowerIsClonedAndMovedAsAnAirStart) {
  // The same flight goes through three ways of being placed, and the checks are shared. For a
  // clone without a place, y goes from 6000 to 6500 and x stays at 4000; with a place, the lead
  // stands exactly on it. The warning about 500 m east belongs to the first way alone.
  struct Case {
    const char* what;
    const char* tool;
    json args;
    double x, y;  // where the lead and waypoint 0 then are
    bool said_east;
  };
  const json to = {{"x", -3000.0}, {"y", 7000.0}};
  const std::vector<Case> cases = {
      {"a clone without offset_position", "clone_group", json::object(), 4000, 6500, true},
      {"a clone at offset_position", "clone_group", {{"offset_position", to}}, -3000, 7000, false},
      {"a move", "move_group", {{"position", to}}, -3000, 7000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission f;
    Table& planes = *at(f.mission().mission, {"coalition", "blue", "country", 1, "plane", "group"})->table();
    // Waypoint 0 is linked to unit 20, the aircraft of 'Deck', and is a plain Turning Point. If
    // the link were read as a deck or pad, the clone would be held at its source's place and the
    // move refused. The second aircraft stands 40 m off in both directions, so that the formation
    // can be checked.
    planes.push_back(*kestrix::loads(
                          "g = { groupId = 13, name = 'Wingman', route = { points = { "
                          "{ x = 4000, y = 6000, alt = 3000, alt_type = 'BARO', speed = 150, linkUnit = 20, "
                          "type = 'Turning Point', action = 'Turning Point' }, "
                          "{ x = 9000, y = 9000, alt = 3000, alt_type = 'BARO', speed = 150, type = 'Turning Point', "
                          "action = 'Turning Point' } } }, units = { "
                          "{ unitId = 21, name = 'Wingman-1', type = 'FA-18C_hornet', x = 4000, y = 6000, alt = 3000, "
                          "alt_type = 'BARO', speed = 150, skill = 'High', callsign = { 1, 3, 1, name = 'Enfield31' }, "
                          "onboard_num = '013' }, "
                          "{ unitId = 22, name = 'Wingman-2', type = 'FA-18C_hornet', x = 3960, y = 6040, alt = 3000, "
                          "alt_type = 'BARO', speed = 150, skill = 'High', callsign = { 1, 3, 2, name = 'Enfield32' }, "
                          "onboard_num = '014' } } }")
                          ->find("g"));
    json args = c.args;
    args["group_id"] = 13;
    Call r = std::string(c.tool) == "clone_group" ? f.clone(args) : f.move(args);
    ASSERT_FALSE(r.refused) << r.text;
    // A clone is looked up under the id in its reply, a moved group under its own 13. From here
    // on, both are measured against the same expected values.
    const TableRef g = f.group(std::string(c.tool) == "clone_group" ? r.reply["group_id"].get<std::int64_t>() : 13).node();
    EXPECT_FALSE(r.reply.contains("start")) << "no anchored start";
    EXPECT_EQ(num(g, {"units", 1, "x"}), c.x);
    EXPECT_EQ(num(g, {"units", 1, "y"}), c.y);
    // The offsets of the second aircraft, -40 and +40, have to survive whichever way the flight
    // was placed. Altitude 3000 is kept in the unit and in the waypoint, since a flight in the air
    // is not set on the ground.
    EXPECT_EQ(num(g, {"units", 2, "x"}), c.x - 40);
    EXPECT_EQ(num(g, {"units", 2, "y"}), c.y + 40);
    EXPECT_EQ(num(g, {"units", 1, "alt"}), 3000);
    EXPECT_EQ(num(g, {"route", "points", 1, "x"}), c.x);
    EXPECT_EQ(num(g, {"route", "points", 1, "y"}), c.y);
    EXPECT_EQ(num(g, {"route", "points", 1, "alt"}), 3000);
    EXPECT_EQ(num(g, {"route", "points", 1, "linkUnit"}), 20);
    EXPECT_EQ(text(g, {"route", "points", 1, "type"}), "Turning Point");
    const std::string warned = r.reply.value("warnings", json::array()).dump();
    EXPECT_EQ(warned.find("starts in the air 500 m east of 'Wingman' (map y), the first place in steps of 500 m") !=
                  std::string::npos,
              c.said_east)
        << warned;
  }
}

// Sizes for three aircraft types while the object lives, the type tables put back as they were afterwards.
struct SizedTypes {
  // Keeps, for each type, the map it lives in and the entry it had, which may be empty. The type
  // maps are shared by the whole process, so sizes left behind would change the results of tests
  // that run later.
  std::vector<std::pair<kestrix::TypeMap*, std::pair<std::string, kestrix::FlyingTypeRef>>> saved;
  SizedTypes() {
    for (const auto& [id, heli] : {std::pair<std::string, bool>{"F-16C_50", false}, {"AV8BNA", false}, {"UH-1H", true}}) {
      kestrix::TypeMap& map = heli ? kestrix::helicopter_map() : kestrix::plane_map();
      // The old entry is saved before the new one is set; in the other order, the replacement
      // itself would be saved and put back. All three types get 10 by 15 m, the area over which
      // the surface is then looked at.
      saved.push_back({&map, {id, map.find(id)}});
      auto t = std::make_shared<kestrix::FlyingType>();
      t->id = id;
      t->helicopter = heli;
      t->width = Value(10.0);
      t->length = Value(15.0);
      map.set(id, t);
    }
  }
  ~SizedTypes() {
    // A type that had an entry gets it back, and one that had none is erased. Setting an empty
    // entry instead would leave the type known, but without data.
    for (auto& [map, entry] : saved) {
      if (entry.second) map->set(entry.first, entry.second);
      else map->erase(entry.first);
    }
  }
};

// check_surface is called directly, without a server, with a group, its waypoints and a shift. The
// cases fix which groups are looked at and which pass over the same water or slope: that depends
// on category, type, skill and the kind of start.
TEST(CheckSurface, OnlyGroundStartsWithoutAiOrHelicopterLikeAreLookedAt) {
  // A terrain pack: water north of y = 0, land south of it rising one metre per metre north of x = 1000.
  test_support::TerrainStore store;
  test_support::TerrainHeader h;
  // The grid covers x from -500 to 2500 and y from -5500 to 1500. A unit starts at x 0, y -5000,
  // on level land. A shift of 6000 in y takes it to y 1000, over water, and a shift of 2000 in x
  // onto the slope, which climbs one metre per metre.
  h.grid_h = 301;
  h.grid_w = 701;
  h.xmin = -500;
  h.ymin = -5500;
  h.resolution_m = 10;
  store.put("Caucasus.dat",
            test_support::grid_file(h, [](std::uint32_t ix, auto) { return std::max(0, -500 + 10 * int(ix) - 1000); },
                                    [](auto, std::uint32_t iy) { return -5500 + 10 * int(iy) < 0 ? 1 : 3; }));
  SizedTypes sized;
  kestrix::Mission m;
  m.theatre = "Caucasus";
  // Makes a one-unit group with the given type, skill, start and y. For statics, vehicles and
  // ships the action is empty, as they have no take-off to read.
  auto flight = [](const char* type, const char* skill, const char* action, double y) {
    return kestrix::loads(std::string("g = { route = { points = { { action = '") + action + "' } } }, units = { { "
                          "type = '" + type + "', skill = '" + skill + "', x = 0, y = " + std::to_string(y) + " } } }")
        ->find("g")
        ->table()
        ->clone();
  };
  struct Case {
    const char* cat;
    const char* type;
    const char* skill;
    const char* action;
    double dx, dy;
    const char* refusal;  // empty: passes
    double y = -5000;     // where the unit stands: on land, or at sea north of y = 0
  };
  // Pairs of cases show one condition each. An F-16 at sea passes with skill High and is refused
  // as a Client, while the AV8BNA is refused even with High. The UH-1H passes from a parking area
  // and is looked at from a ground area. On the slope, the helicopter is refused and the vehicle
  // passes.
  const Case cases[] = {
      {"plane", "F-16C_50", "High", "From Ground Area", 0, 6000, ""},
      {"plane", "F-16C_50", "Client", "From Ground Area", 0, 6000, "over open water"},
      {"plane", "AV8BNA", "High", "From Ground Area Hot", 0, 6000, "Aircraft cannot be placed there"},
      {"helicopter", "UH-1H", "High", "From Parking Area", 0, 6000, ""},
      {"helicopter", "UH-1H", "High", "From Ground Area", 2000, 0, "Terrain slope at requested position is"},
      {"static", "FARP", "High", "", 0, 6000, "FARPs and helipads cannot be placed there"},
      {"static", "FARP", "High", "", 0, 0, ""},
      {"static", "Oil rig", "High", "", 0, 6000, ""},
      {"static", "Oil rig", "High", "", 0, -6000, "is dry land (surface type LAND). Oil rigs and gas platforms cannot",
       1000},
      // One the file stands ashore may stay there.
      {"static", "Oil rig", "High", "", 0, 0, ""},
      {"static", "Oil derrick", "High", "", 0, 6000, ""},
      {"vehicle", "M 818", "High", "", 2000, 0, ""},
      {"vehicle", "M 818", "High", "", 0, 6000, "Ground units cannot be placed there"},
      {"ship", "CVN_71", "High", "", 0, 0, "is dry land (surface type LAND)"},
  };
  for (const Case& c : cases) {
    TableRef g = flight(c.type, c.skill, c.action, c.y);
    std::string got;
    // A refusal is the only way check_surface says no, so the text caught is the result, and an
    // empty text means that the group passed. An exception of another kind is not caught and fails
    // the test.
    try {
      wendral::paste::check_surface(m, c.cat, kestrix::Group(g).units(),
                                    kestrix::_lua_list(at(g, {"route", "points"})),
                                    wendral::paste::Shift::by(c.dx, c.dy));
    } catch (const wendral::Refusal& e) {
      got = e.what();
    }
    if (*c.refusal == 0)
      EXPECT_EQ(got, "") << c.cat << " " << c.type << " " << c.skill;
    else
      EXPECT_NE(got.find(c.refusal), std::string::npos) << c.cat << " " << c.type << ": " << got;
  }
}

// The lead goes from (100, 100) to (1100, 600), a shift of 1000 and 500, and the same shift is
// applied to the second unit, the group's own x and y, and waypoint 0. The second waypoint stays
// at (2000, 100) and is what route_kept counts.
TEST(MoveGroup, UnitsAndWaypointZeroMoveTheRestOfTheRouteStays) {
  Mission f;
  Ground100 ground;
  Call r = f.move({{"group_id", 3}, {"position", {{"x", 1100.0}, {"y", 600.0}}}, {"rotate_to_heading", 90}});
  ASSERT_FALSE(r.refused) << r.text;
  std::vector<std::string> keys;
  for (auto& [k, v] : r.reply.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"group_id", "new_position", "rotated_to", "route_kept",
                                            "linked_flights_moved", "linked_flights", "linked_statics_moved",
                                            "moved_with_farp", "tree_clear_moved", "retimed", "structures",
                                            "warnings"}));
  EXPECT_EQ(r.reply["linked_statics_moved"], json::array());
  EXPECT_EQ(r.reply["route_kept"], 1);
  EXPECT_EQ(r.reply["rotated_to"], 90);
  EXPECT_EQ(r.reply["linked_flights_moved"], 0);
  const TableRef g = f.group(3).node();
  EXPECT_EQ(num(g, {"units", 1, "x"}), 1100);
  // Turning sets each unit's heading but does not swing the formation round the lead. The second
  // unit stays 10 m further in x, at 1110, with the same y. Had the formation turned by 90
  // degrees, it would stand at (1100, 610).
  EXPECT_EQ(num(g, {"units", 2, "x"}), 1110);
  EXPECT_EQ(num(g, {"units", 2, "y"}), 600);
  EXPECT_NEAR(num(g, {"units", 2, "heading"}), M_PI / 2, 1e-12);
  EXPECT_EQ(num(g, {"x"}), 1100);
  EXPECT_EQ(num(g, {"y"}), 600);
  EXPECT_EQ(num(g, {"route", "points", 1, "x"}), 1100);
  // Waypoint 0 of a ground group lies on the ground after a move, so 5 becomes 100. That differs
  // from a clone, whose later waypoints are raised to 30 m over the ground.
  EXPECT_EQ(num(g, {"route", "points", 1, "alt"}), 100);
  EXPECT_EQ(num(g, {"route", "points", 2, "x"}), 2000);
  EXPECT_EQ(num(g, {"route", "points", 2, "y"}), 100);
  EXPECT_TRUE(f.s.session(f.id).dirty);

}

// A file with a carrier and a crate on its deck: the crate's one point tied to the carrier's unit 80, its group
// keeping the offset, its unit the offset itself.
// A static 'Box' (group 4, unit 91) tied to the crate's unit 81, 5 m north of it, as the editor ties a static to a
// unit: for deck_mission's `more`.
const std::string kBox =
    R"(, [2] = { ["groupId"] = 4, ["name"] = "Box", ["linkOffset"] = true, ["heading"] = 0, ["dead"] = false,
      ["x"] = -300005, ["y"] = 500020,
      ["units"] = { [1] = { ["unitId"] = 91, ["name"] = "Box-1", ["type"] = "FARP Tent", ["category"] = "Fortifications",
                            ["shape_name"] = "PalatkaB", ["x"] = -300005, ["y"] = 500020, ["heading"] = 0,
                            ["offsets"] = { ["x"] = 5, ["y"] = 0, ["angle"] = 0 } } },
      ["route"] = { ["points"] = { [1] = { ["x"] = -300005, ["y"] = 500020, ["alt"] = 0, ["type"] = "", ["action"] = "",
                                           ["speed"] = 0, ["linkUnit"] = 81, ["name"] = "" } } } })";

// The carrier 'Boat' (group 1, unit 80 at -300000, 500000, heading 0) with the static 'Crate' (group 2, unit 81) on
// its deck, and the static groups `more` after it.
std::string deck_mission(const std::string& more = "") {
  // Starts from the small mission text of the archive tests and replaces the plain entry of the
  // USA with one that holds a ship and statics. The entry has to occur in that text exactly as
  // written here, otherwise replace throws.
  std::string text = miz_fixture::mission_text();
  const std::string usa = "[\"name\"] = \"USA\" }";
  // The crate's place, its offsets and the ship's place have to agree: -300000 - 10 = -300010 and
  // 500000 + 20 = 500020, at heading 0. `more` is put directly behind the crate's entry in the
  // list, so it has to begin with a comma and take the key 2, as kBox does.
  text.replace(text.find(usa), usa.size(), R"(["name"] = "USA",
    ["ship"] = { ["group"] = { [1] = { ["groupId"] = 1, ["name"] = "Boat", ["x"] = -300000, ["y"] = 500000,
      ["units"] = { [1] = { ["unitId"] = 80, ["name"] = "Boat-1", ["type"] = "CVN_71", ["skill"] = "Average",
                            ["x"] = -300000, ["y"] = 500000, ["heading"] = 0 } },
      ["route"] = { ["points"] = { [1] = { ["x"] = -300000, ["y"] = 500000, ["alt"] = 0, ["type"] = "Turning Point",
                                           ["action"] = "Turning Point", ["speed"] = 0 } } } } } },
    ["static"] = { ["group"] = { [1] = { ["groupId"] = 2, ["name"] = "Crate", ["linkOffset"] = true, ["heading"] = 0,
      ["dead"] = false, ["x"] = -300010, ["y"] = 500020,
      ["units"] = { [1] = { ["unitId"] = 81, ["name"] = "Crate-1", ["type"] = "FARP Tent", ["category"] = "Fortifications",
                            ["shape_name"] = "PalatkaB", ["x"] = -300010, ["y"] = 500020, ["heading"] = 0,
                            ["offsets"] = { ["x"] = -10, ["y"] = 20, ["angle"] = 0 } } },
      ["route"] = { ["points"] = { [1] = { ["x"] = -300010, ["y"] = 500020, ["alt"] = 0, ["type"] = "", ["action"] = "",
                                           ["speed"] = 0, ["linkUnit"] = 80, ["name"] = "" } } } })" + more + " } } }");
  return text;
}

// deck_mission(more) written to a file of a scratch folder, with an empty game install and data folder.
struct DeckFile {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir install, store;
  miz_fixture::TempDir dir;
  fs::path file;
  explicit DeckFile(const std::string& more = "") {
    // Both folders are set before the file is written, and the tests open their servers after
    // that. An empty data folder keeps a terrain pack stored on this machine from deciding what is
    // land; the shipped shoreline does so.
    env.set("DCS_INSTALL_PATH", install.str());
    env.set("WENDRAL_DATA_DIR", store.str());
    file = miz_fixture::write_miz(dir, "deck.miz", miz_fixture::small_mission(deck_mission(more)));
  }
};

// Batumi's airfield, ashore: the shipped shoreline reads it land.
constexpr double ASHORE_X = -355810.7, ASHORE_Y = 617386.2;

TEST(MoveGroup, AStaticMovedOffItsShipIsUntiedAndHeldToItsSide) {
  DeckFile deck;
  const fs::path& file = deck.file;
  miz_fixture::TempDir& dir = deck.dir;
  struct Case {
    const char* label;
    double x, y;  // where the crate is moved to
    bool tied;
    bool refused = false;
  };
  // Three moves of the crate by position. Only the first ends the tie. The second places it where
  // it already stands, and the tie is kept without a warning. The third leaves it over open water,
  // where a structure cannot stand, so the move is refused before anything changes.
  const std::vector<Case> cases = {{"moved ashore", ASHORE_X, ASHORE_Y, false},
                                   {"moved onto its own place", -300010.0, 500020.0, true},
                                   {"moved 1 km off the deck, out to sea", -299010.0, 500020.0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case opens the file again in a server of its own, so the crate is back on the deck,
    // tied, whatever the case before did to it.
    Server s;
    const std::string id = s.pool().open(file.string()).session_id;
    const std::string before = saved_state(s.session(id));
    Call r = s.call("move_group", {{"mission_id", id}, {"group_id", 2}, {"position", {{"x", c.x}, {"y", c.y}}}});
    ASSERT_EQ(r.refused, c.refused) << r.text;
    if (c.refused) {
      EXPECT_NE(r.text.find("is over open water (surface type WATER). Buildings and structures cannot be placed there"),
                std::string::npos) << r.text;
      EXPECT_EQ(saved_state(s.session(id)), before);
      continue;
    }
    const std::string said = "'Crate' stood on the deck of unit 80 ('Boat-1'); moved off it, it is no longer tied to "
                             "that ship (linkUnit and linkOffset dropped), so the game keeps it where it was moved to "
                             "instead of putting it back on the deck.";
    EXPECT_EQ(r.reply["warnings"], c.tied ? json::array() : json::array({said})) << r.reply.dump();
    const fs::path out = dir / "deck-saved.miz";
    s.pool().save(id, out.string());
    // The saved file is read back, and not the open mission, because the tie has to be right in
    // what the game loads. The mission text is taken out of the archive and parsed like any Lua
    // table.
    const TableRef saved = *kestrix::loads(miz_fixture::contents(out).data.at("mission"))->find("mission")->if_table();
    const TableRef crate = *at(saved, {"coalition", "blue", "country", 1, "static", "group", 1})->if_table();
    EXPECT_EQ(num(crate, {"units", 1, "x"}), c.x);
    EXPECT_EQ(num(crate, {"route", "points", 1, "x"}), c.x);
    EXPECT_EQ(at(crate, {"route", "points", 1, "linkUnit"}) != nullptr, c.tied);
    // The three parts of a tie end differently. linkUnit and the unit's offsets are removed, while
    // linkOffset stays in the table and becomes false. A check for its absence would therefore be
    // wrong.
    EXPECT_EQ(*at(crate, {"linkOffset"}), Value(c.tied));
    EXPECT_EQ(at(crate, {"units", 1, "offsets"}) != nullptr, c.tied);
  }
}

// A number as a Lua file writes it, every digit kept.
std::string lua_number(double v) {
  char buf[64];
  // Seventeen significant digits are enough for a double to be read back as exactly the same
  // value. The test of a ship moved onto its own place expects that nothing has moved, so rounding
  // while writing the file must not look like a small movement.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// A carrier group of two ships at heading `h` (radians) in a file, two statics on their decks (the Crate on the
// carrier, the Tent on its escort), each standing at its ship plus its offsets turned by the ship's heading as the
// editor places them, and a static on the shore tied to nothing.
struct DeckStatic {
  // ship is the id of the unit that the static is tied to, and group and unit are its own. ox and
  // oy are measured from the ship in the ship's own directions, and angle is what the static's
  // heading has beyond the ship's, in radians.
  const char* name;
  std::int64_t group, unit, ship;
  double ox, oy, angle;
};
// The two statics stand on different ships of one group, so a move that used the lead for both
// would put the tent in the wrong place. The tent also has an angle of 1, which shows whether a
// static's own turn is kept when its ship turns.
const DeckStatic kDeckStatics[] = {{"Crate", 2, 81, 80, -10, 20, 0}, {"Tent", 3, 82, 83, 30, -5, 1}};
const double kShipX[] = {-300000, -301000};  // units 80 and 83, both at y 500000

std::string carrier_mission(double h) {
  std::string ships, statics;
  for (int i = 0; i < 2; ++i)
    ships += "[" + std::to_string(i + 1) + "] = { [\"unitId\"] = " + std::to_string(i == 0 ? 80 : 83) +
             ", [\"name\"] = \"Boat-" + std::to_string(i + 1) + "\", [\"type\"] = \"CVN_71\", [\"skill\"] = \"Average\", " +
             "[\"x\"] = " + lua_number(kShipX[i]) + ", [\"y\"] = 500000, [\"heading\"] = " + lua_number(h) + " },";
  int n = 0;
  for (const DeckStatic& d : kDeckStatics) {
    const double sx = kShipX[d.ship == 80 ? 0 : 1], sy = 500000;
    // Turns the offsets by the ship's heading and adds the ship's place. For the crate at h = 0.5:
    // x = -300000 - 10 * 0.8776 - 20 * 0.4794, about -300018.36, and y = 500000 - 10 * 0.4794 + 20
    // * 0.8776, about 500012.76. The tests use the same formula after a move, with the new place
    // and heading.
    const std::string x = lua_number(sx + d.ox * std::cos(h) - d.oy * std::sin(h));
    const std::string y = lua_number(sy + d.ox * std::sin(h) + d.oy * std::cos(h));
    const std::string heading = lua_number(h + d.angle);
    statics += "[" + std::to_string(++n) + "] = { [\"groupId\"] = " + std::to_string(d.group) + ", [\"name\"] = \"" +
               d.name + "\", [\"linkOffset\"] = true, [\"heading\"] = " + heading + ", [\"dead\"] = false, [\"x\"] = " +
               x + ", [\"y\"] = " + y + ", [\"units\"] = { [1] = { [\"unitId\"] = " + std::to_string(d.unit) +
               ", [\"name\"] = \"" + d.name + "-1\", [\"type\"] = \"FARP Tent\", [\"category\"] = \"Fortifications\", " +
               "[\"shape_name\"] = \"PalatkaB\", [\"x\"] = " + x + ", [\"y\"] = " + y + ", [\"heading\"] = " + heading +
               ", [\"offsets\"] = { [\"x\"] = " + lua_number(d.ox) + ", [\"y\"] = " + lua_number(d.oy) +
               ", [\"angle\"] = " + lua_number(d.angle) + " } } }, [\"route\"] = { [\"points\"] = { [1] = { [\"x\"] = " +
               x + ", [\"y\"] = " + y + ", [\"alt\"] = 0, [\"type\"] = \"\", [\"action\"] = \"\", [\"speed\"] = 0, " +
               "[\"linkUnit\"] = " + std::to_string(d.ship) + ", [\"name\"] = \"\" } } } },";
  }
  // The third static, 'Quay', has neither linkUnit nor offsets. It stands 1 km from the carrier
  // and has to stay when the ship goes. Its key 3 is fixed and follows the two entries made by the
  // loop; a further deck static would need it changed.
  statics += "[3] = { [\"groupId\"] = 4, [\"name\"] = \"Quay\", [\"heading\"] = 0, [\"dead\"] = false, "
             "[\"x\"] = -299000, [\"y\"] = 500000, [\"units\"] = { [1] = { [\"unitId\"] = 84, [\"name\"] = \"Quay-1\", "
             "[\"type\"] = \"FARP Tent\", [\"category\"] = \"Fortifications\", [\"shape_name\"] = \"PalatkaB\", "
             "[\"x\"] = -299000, [\"y\"] = 500000, [\"heading\"] = 0 } }, [\"route\"] = { [\"points\"] = { [1] = { "
             "[\"x\"] = -299000, [\"y\"] = 500000, [\"alt\"] = 0, [\"type\"] = \"\", [\"action\"] = \"\", "
             "[\"speed\"] = 0, [\"name\"] = \"\" } } } },";
  std::string text = miz_fixture::mission_text();
  const std::string usa = "[\"name\"] = \"USA\" }";
  text.replace(text.find(usa), usa.size(),
               "[\"name\"] = \"USA\", [\"ship\"] = { [\"group\"] = { [1] = { [\"groupId\"] = 1, [\"name\"] = \"Boat\", "
               "[\"x\"] = -300000, [\"y\"] = 500000, [\"units\"] = { " + ships + " }, [\"route\"] = { [\"points\"] = { "
               "[1] = { [\"x\"] = -300000, [\"y\"] = 500000, [\"alt\"] = 0, [\"type\"] = \"Turning Point\", "
               "[\"action\"] = \"Turning Point\", [\"speed\"] = 0 } } } } } }, [\"static\"] = { [\"group\"] = { " +
               statics + " } } }");
  return text;
}

// The carrier mission at heading `h`, written to a file of a scratch folder, with an empty game install.
struct CarrierFile {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir install;
  miz_fixture::TempDir dir;
  fs::path file;
  explicit CarrierFile(double h) {
    // The environment is set in the constructor and stays set while the object lives, so a test
    // has to keep this object until its last server is done with the file.
    env.set("DCS_INSTALL_PATH", install.str());
    file = miz_fixture::write_miz(dir, "carrier.miz", miz_fixture::small_mission(carrier_mission(h)));
  }
};

// A ship's reply names the statics on its deck that move or turn as the save writes them, and only those: at its
// own place and heading nothing moves; a ship that faces its route keeps its heading at the save, so a heading
// given to it turns none; a first leg, or a move that turns the leg, turns the ship and its statics at the save,
// which the reply says.
TEST(MoveGroup, AShipsReplyNamesWhatMovedOnItsDeckAndOnlyThat) {
  // In degrees, 0.5 radians is about 28.65, and the turns in the warnings start from there: a
  // first leg due east has bearing 90, and 90 - 28.65 gives the 61.35 that add_waypoint and
  // set_route announce.
  const double h = 0.5;
  CarrierFile carrier(h);
  const fs::path& file = carrier.file;
  const json east = {{"x", -300000.0}, {"y", 510000.0}};
  const json here = {{"x", -300000.0}, {"y", 500000.0}};
  const json north = {{"x", -290000.0}, {"y", 500000.0}};
  // Both statics of the deck, in the order of the file. The shore static is not in this list, so a
  // reply naming it would fail the comparison.
  const json both = json::array({{{"group_id", 2}, {"name", "Crate"}}, {{"group_id", 3}, {"name", "Tent"}}});
  const std::string turns = "'Boat' moves along a route: the save turns its units ";
  struct Case {
    const char* label;
    json legs;  // the waypoints added to its route before the call
    std::string tool;
    json args;
    const char* key;        // the reply's list of statics moved, or "" for none
    json statics;           // what it names
    std::string turn_said;  // the start of the warning of the save's turn ("" for none)
  };
  // Where the ship already has a leg, the turn is measured from that leg's bearing, not from the
  // heading in the file. Moved 2 km north, the ship has its waypoint 2000 m behind and 10000 m to
  // the east: bearing 101.31 degrees, 11.31 past the former 90. Removing the waypoint to the east
  // leaves the one to the north, a turn from 90 to 0.
  const std::vector<Case> cases = {
      {"move_group at its own place and heading", json::array(), "move_group",
       {{"position", here}, {"rotate_to_heading", h * 180 / M_PI}}, "linked_statics_moved", json::array(), ""},
      {"modify_unit heading on a ship that faces its route", json::array({east}), "modify_unit",
       {{"unit_id", 80}, {"heading", 45}}, "linked_statics_moved", json::array(), ""},
      {"move_group of a ship whose leg turns", json::array({east}), "move_group", {{"position", {{"x", -298000.0}, {"y", 500000.0}}}},
       "linked_statics_moved", both, turns + "11.31 degrees to face its first leg, bearing 101 degrees, and the "
       "statics on its deck ('Crate', 'Tent') turn with it."},
      {"add_waypoint giving its first leg", json::array(), "add_waypoint", {{"position", east}}, "", nullptr,
       turns + "61.35 degrees to face its first leg, bearing 90 degrees, and the statics on its deck ('Crate', "
       "'Tent') turn with it."},
      {"set_route giving its first leg", json::array(), "set_route",
       {{"waypoints", json::array({{{"position", here}}, {{"position", east}}})}}, "", nullptr,
       turns + "61.35 degrees to face its first leg, bearing 90 degrees, and the statics on its deck ('Crate', "
       "'Tent') turn with it."},
      {"remove_waypoint of its first leg's end", json::array({east, north}), "remove_waypoint",
       {{"waypoint_index", 1}}, "", nullptr,
       turns + "90.00 degrees to face its first leg, bearing 0 degrees, and the statics on its deck ('Crate', "
       "'Tent') turn with it."},
      {"remove_waypoint past its first leg", json::array({east, north}), "remove_waypoint",
       {{"waypoint_index", 2}}, "", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Server s;
    const std::string id = s.pool().open(file.string()).session_id;
    // The legs are added through the tool itself, so the route is in the state a user would have
    // brought it to. Warnings of these calls are not looked at; the ones compared below come from
    // the call under test.
    for (const json& at : c.legs)
      ASSERT_FALSE(s.call("add_waypoint", {{"mission_id", id}, {"group_id", 1}, {"position", at}}).refused);
    json args = c.args;
    args["mission_id"] = id;
    // modify_unit addresses the ship by unit_id, which is part of its arguments; the other tools
    // take the group.
    if (c.tool != "modify_unit") args["group_id"] = 1;
    Call r = s.call(c.tool, args);
    ASSERT_FALSE(r.refused) << r.text;
    // The tools that edit routes have no list of moved statics, and their cases leave the key
    // empty. For them, only the warning is compared.
    if (*c.key) EXPECT_EQ(r.reply[c.key].dump(), c.statics.dump());
    std::string said;
    for (const json& w : r.reply.value("warnings", json::array())) {
      const std::string text = w.is_string() ? w.get<std::string>() : w.value("message", "");
      // Keeps the warning that begins with the sentence about turning and ignores others. If there
      // is none, the text stays empty and equals the expected empty text, so an unexpected warning
      // of a turn fails just as a missing one does.
      if (text.rfind(turns, 0) == 0) said = text;
    }
    EXPECT_EQ(said, c.turn_said) << r.reply.dump();
  }
}

// What a ship carries, read again after an edit of the ship from what was found before it, is what a walk of the
// whole mission finds afresh: the same statics and deck flight, with their places and turns as they now stand.
TEST(DeckPlaces, ReadAgainAfterAnEditOfTheShipIsWhatAFreshReadingFinds) {
  // deck_places can be given what an earlier call found, which spares it a walk of the mission.
  // The short way is only right if it gives what the full walk gives after the edit, so both are
  // made here and compared.
  CarrierFile carrier(0.5);
  const json east = {{"x", -300000.0}, {"y", 510000.0}};
  struct Case {
    const char* label;
    std::string tool;
    json args;
  };
  const std::vector<Case> cases = {
      {"moved 2 km north", "move_group", {{"position", {{"x", -298000.0}, {"y", 500000.0}}}}},
      {"moved and turned to 90", "move_group",
       {{"position", {{"x", -298000.0}, {"y", 500000.0}}}, {"rotate_to_heading", 90}}},
      {"given its first leg", "add_waypoint", {{"position", east}}},
      {"given a route", "set_route", {{"waypoints", json::array({{{"position", {{"x", -300000.0}, {"y", 500000.0}}}},
                                                                 {{"position", east}}})}}},
  };
  // Compares two readings field by field. The groups are compared by the address of their table,
  // as an equal copy would not be enough: both readings have to point at the same group of the
  // mission. The sizes are asserted first, because the loops index both lists, and a failed ASSERT
  // leaves this lambda only.
  auto same = [](const wendral::linked_cargo::DeckPlaces& a, const wendral::linked_cargo::DeckPlaces& b) {
    auto listed = [](const std::vector<wendral::linked_cargo::DeckPlaces::Placed>& placed) {
      std::vector<std::pair<const Table*, std::vector<double>>> out;
      for (const auto& p : placed) out.emplace_back(p.group.node().get(), p.at);
      return out;
    };
    EXPECT_EQ(listed(a.statics), listed(b.statics));
    EXPECT_EQ(listed(a.flights), listed(b.flights));
    EXPECT_EQ(a.heading, b.heading);
    ASSERT_EQ(a.carried.statics.size(), b.carried.statics.size());
    for (std::size_t i = 0; i < a.carried.statics.size(); ++i) {
      const auto &x = a.carried.statics[i], &y = b.carried.statics[i];
      EXPECT_EQ(x.group.node(), y.group.node());
      EXPECT_EQ(std::vector<double>({x.dx, x.dy, x.ship_x, x.ship_y, x.turn}),
                std::vector<double>({y.dx, y.dy, y.ship_x, y.ship_y, y.turn}));
    }
    ASSERT_EQ(a.carried.flights.size(), b.carried.flights.size());
    for (std::size_t i = 0; i < a.carried.flights.size(); ++i) {
      EXPECT_EQ(a.carried.flights[i].group.node(), b.carried.flights[i].group.node());
      EXPECT_EQ(a.carried.flights[i].waypoints, b.carried.flights[i].waypoints);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Server s;
    const std::string id = s.pool().open(carrier.file.string()).session_id;
    kestrix::Mission& m = *s.session(id).mission;
    // A flight on the carrier's deck that lands on its escort.
    Table& usa = *at(m.mission, {"coalition", "blue", "country", 1})->table();
    // The deck flight is put straight into the open mission, as the file holds statics alone. It
    // starts on unit 80 and lands on unit 83, so its first and third waypoints are tied to the
    // group while the second is free; the waypoints found are 0 and 2, counted from zero.
    usa.set("plane", *kestrix::loads(R"(p = { group = { { groupId = 9, name = 'Deck', route = { points = {
        { x = -300000, y = 500000, linkUnit = 80, helipadId = 80, action = 'From Parking Area', type = 'TakeOffParking' },
        { x = -250000, y = 500000, action = 'Turning Point' },
        { x = -301000, y = 500000, linkUnit = 83, helipadId = 83, action = 'Landing', type = 'Land' } } },
      units = { { unitId = 20, name = 'Deck-1', type = 'FA-18C_hornet', x = -300000, y = 500000, skill = 'Client',
                  parking = '5', callsign = { 1, 1, 1, name = 'Enfield21' }, onboard_num = '012' } } } } })")->find("p"));
    const GroupRecord ship = wendral::naming::_find_group(m, 1);
    // This reading is made before the tool call and kept, since its carried part is the input of
    // the short way. The two sizes below make sure that the comparison is not passed by two empty
    // readings.
    const wendral::linked_cargo::DeckPlaces before = wendral::linked_cargo::deck_places(m, ship.group, "ship");
    ASSERT_EQ(before.statics.size(), 2u);
    ASSERT_EQ(before.flights.size(), 1u);
    EXPECT_EQ(before.carried.flights.front().waypoints, (std::vector<std::size_t>{0, 2}));
    json args = c.args;
    args["mission_id"] = id;
    args["group_id"] = 1;
    Call r = s.call(c.tool, args);
    ASSERT_FALSE(r.refused) << r.text;
    // The same record of the ship is used after the edit. The tools change the group's table in
    // place, so the record still leads to the group as it now stands.
    const wendral::linked_cargo::DeckPlaces again =
        wendral::linked_cargo::deck_places(m, ship.group, "ship", &before.carried);
    same(again, wendral::linked_cargo::deck_places(m, ship.group, "ship"));
    // What was read again stands where the edit put it.
    EXPECT_FALSE(again.statics.front().at == before.statics.front().at && again.heading == before.heading);
  }
}

// move_group of ship group 1 of `file` to 2 km north of its unit at -300000, 500000, turned to `rotate` degrees
// when given, then saved to `out`: the reply and the saved mission table.
std::pair<json, TableRef> moved_north(const fs::path& file, const json& rotate, const fs::path& out) {
  // A server for this call alone, so that cases using the same file do not see one another's
  // moves. The check is an EXPECT because ASSERT can only be used in a function that returns
  // nothing; after a refusal the function goes on and returns what was saved.
  Server s;
  const std::string id = s.pool().open(file.string()).session_id;
  json args = {{"mission_id", id}, {"group_id", 1}, {"position", {{"x", -298000.0}, {"y", 500000.0}}}};
  // Left out altogether when null. That is the case of a move without a turn, in which the ships
  // keep the heading they have in the file.
  if (!rotate.is_null()) args["rotate_to_heading"] = rotate;
  Call r = s.call("move_group", args);
  EXPECT_FALSE(r.refused) << r.text;
  s.pool().save(id, out.string());
  return {r.reply, *kestrix::loads(miz_fixture::contents(out).data.at("mission"))->find("mission")->if_table()};
}

TEST(MoveGroup, StaticsOnAShipsDeckGoAndTurnWithItAndStayTied) {
  const double h = 0.5;
  CarrierFile carrier(h);
  const fs::path& file = carrier.file;
  miz_fixture::TempDir& dir = carrier.dir;
  struct Case {
    const char* label;
    json rotate;     // rotate_to_heading, degrees
    double heading;  // the ships' heading after the move, radians
  };
  // The third case takes the tent's heading past a full turn: 350 degrees is about 6.109 radians,
  // and with its angle of 1 that makes 7.109, which has to be stored as about 0.825. The other two
  // stay below a full turn.
  const std::vector<Case> cases = {{"moved 2 km north", nullptr, h}, {"moved and turned to 90", 90, M_PI / 2},
                                   {"moved and turned to 350", 350, 350 * M_PI / 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto [reply, saved] = moved_north(file, c.rotate, dir / "carrier-saved.miz");
    EXPECT_EQ(reply["linked_statics_moved"].dump(),
              json::array({{{"group_id", 2}, {"name", "Crate"}}, {{"group_id", 3}, {"name", "Tent"}}}).dump());
    const TableRef country = *at(saved, {"coalition", "blue", "country", 1})->if_table();
    for (std::size_t i = 0; i < 2; ++i) {
      const DeckStatic& d = kDeckStatics[i];
      SCOPED_TRACE(d.name);
      // The ship's place is read from the saved file, and the static's expected place is worked
      // out from it. Unit 80 is the first of its group and 83 the second, so each static is
      // measured against the ship it stands on.
      const double sx = num(country, {"ship", "group", 1, "units", d.ship == 80 ? 1 : 2, "x"});
      const double sy = num(country, {"ship", "group", 1, "units", d.ship == 80 ? 1 : 2, "y"});
      EXPECT_DOUBLE_EQ(sx, kShipX[d.ship == 80 ? 0 : 1] + 2000);
      EXPECT_NEAR(num(country, {"ship", "group", 1, "units", 1, "heading"}), c.heading, 1e-12);
      const TableRef g = *at(country, {"static", "group", static_cast<std::int64_t>(i + 1)})->if_table();
      // On the deck: the ship's unit plus its offsets turned by the ship's heading.
      const double x = sx + d.ox * std::cos(c.heading) - d.oy * std::sin(c.heading);
      const double y = sy + d.ox * std::sin(c.heading) + d.oy * std::cos(c.heading);
      // A static's place is stored three times: in its unit, in its group and in its one waypoint.
      // All three have to move together, and the loops below go through them for x and for y.
      for (std::initializer_list<kestrix::Key> at_x : {std::initializer_list<kestrix::Key>{"units", 1, "x"},
                                                       {"x"}, {"route", "points", 1, "x"}})
        EXPECT_NEAR(num(g, at_x), x, 1e-6);
      for (std::initializer_list<kestrix::Key> at_y : {std::initializer_list<kestrix::Key>{"units", 1, "y"},
                                                       {"y"}, {"route", "points", 1, "y"}})
        EXPECT_NEAR(num(g, at_y), y, 1e-6);
      // Turned as its ship turned, its tie and offsets as they were.
      const double heading = std::fmod(c.heading + d.angle, 2 * M_PI);
      EXPECT_NEAR(num(g, {"units", 1, "heading"}), heading, 1e-12);
      EXPECT_NEAR(num(g, {"heading"}), heading, 1e-12);
      // The static has been moved with its ship, not off it, so the tie stays whole. The offsets
      // are relative to the ship and must not be changed by either the move or the turn; had they
      // been turned as well, the static would be turned twice when put back on the deck.
      EXPECT_EQ(num(g, {"route", "points", 1, "linkUnit"}), d.ship);
      EXPECT_EQ(*at(g, {"linkOffset"}), Value(true));
      EXPECT_EQ(num(g, {"units", 1, "offsets", "x"}), d.ox);
      EXPECT_EQ(num(g, {"units", 1, "offsets", "y"}), d.oy);
      EXPECT_EQ(num(g, {"units", 1, "offsets", "angle"}), d.angle);
    }
    // The static on the shore stays.
    EXPECT_EQ(num(country, {"static", "group", 3, "units", 1, "x"}), -299000);
    EXPECT_EQ(num(country, {"static", "group", 3, "units", 1, "heading"}), 0);
  }
}

// A copy of a support aircraft keeps its source's TACAN channel: the reply gives each of validate's sentences that
// names the copy (validate pairs each aircraft on a channel with the first one on it), and says nothing of a copy
// without a beacon.
TEST(CloneGroup, ACopyOfATankerSaysItSharesItsTacanChannel) {
  const std::string beacon =
      "task = { id = 'ComboTask', params = { tasks = { { id = 'WrappedAction', number = 1, params = { action = { "
      "id = 'ActivateBeacon', params = { type = 4, system = 4, channel = CHANNEL, modeChannel = 'X', "
      "callsign = 'TKR', bearing = true, frequency = 962000000 } } } } } } }";
  // Builds a tanker group with or without a beacon. The id also sets the place, at y = id * 10000,
  // and the unit id, 100 + id, so the tankers 30 and 31 stand 10 km apart and share neither ids
  // nor tail numbers.
  auto tanker = [&](int id, const char* name, const char* channel) {
    std::string task = channel ? beacon : std::string("task = { id = 'ComboTask', params = { tasks = {} } }");
    // Replaces the word CHANNEL by the number. The search distinguishes capitals, so 'channel' and
    // 'modeChannel' in the same text are not touched. Seven is the length of the word.
    if (channel) task.replace(task.find("CHANNEL"), 7, channel);
    return "{ groupId = " + std::to_string(id) + ", name = '" + name + "', task = 'Refueling', route = { points = { "
           "{ x = 0, y = " + std::to_string(id * 10000) + ", alt = 6000, alt_type = 'BARO', type = 'Turning Point', "
           "action = 'Turning Point', speed = 200, " + task + " } } }, units = { { unitId = " +
           std::to_string(100 + id) + ", name = '" + name + "-1', type = 'KC-135', x = 0, y = " +
           std::to_string(id * 10000) + ", alt = 6000, alt_type = 'BARO', skill = 'High', "
           "callsign = { 1, 1, 1, name = 'Texaco11' }, onboard_num = '" + std::to_string(id) + "' } } }";
  };
  struct Case {
    const char* label;
    const char* channel;        // the tanker's TACAN channel, or none
    const char* other_channel;  // another tanker's, or none
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"a tanker with a beacon", "1", nullptr,
       {"Support aircraft \"Tanker\" and \"Tanker-1\" share TACAN channel 1X. Assign each a distinct TACAN channel so "
        "aircrew can navigate to the correct asset."}},
      {"a tanker with a beacon beside another on it", "5", "5",
       {"Support aircraft \"Other\" and \"Tanker-1\" share TACAN channel 5X. Assign each a distinct TACAN channel so "
        "aircrew can navigate to the correct asset."}},
      {"a tanker without a beacon", nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mission f;
    Table& usa = *at(f.mission().mission, {"coalition", "blue", "country", 1})->table();
    Table& planes = *usa.find("plane")->table()->find("group")->table();
    // The other tanker is put into the list before the source. Since the first aircraft on a
    // channel is the one named in the pair, the copy is then paired with 'Other' and not with
    // 'Tanker', although it shares the channel with both. That source and 'Other' already share it
    // is not the copy's doing, and the reply leaves it out.
    if (c.other_channel) planes.push_back(*kestrix::loads("g = " + tanker(31, "Other", c.other_channel))->find("g"));
    planes.push_back(*kestrix::loads("g = " + tanker(30, "Tanker", c.channel))->find("g"));
    Call r = f.clone({{"group_id", 30}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["name"], "Tanker-1");
    std::vector<std::string> said;
    for (const json& w : r.reply.value("warnings", json::array()))
      if (w.get<std::string>().find("TACAN") != std::string::npos) said.push_back(w.get<std::string>());
    EXPECT_EQ(said, c.said) << r.reply.dump();
  }
}

TEST(CloneGroup, ACopyOfAStaticOnADeckStaysTiedUnlessPlacedElsewhere) {
  DeckFile deck;
  const fs::path& file = deck.file;
  miz_fixture::TempDir& dir = deck.dir;
  struct Case {
    const char* label;
    json offset;  // offset_position
    double x, y;  // where the copy stands
    bool tied;
  };
  // Without a place, the copy stays tied and lands exactly on its source. With a place ashore it
  // is cut loose, as a tie would bring it back to the deck. Both need a warning, but with opposite
  // advice.
  const std::vector<Case> cases = {{"given no place", nullptr, -300010, 500020, true},
                                   {"at offset_position ashore", {{"x", ASHORE_X}, {"y", ASHORE_Y}}, ASHORE_X, ASHORE_Y,
                                    false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Server s;
    const std::string id = s.pool().open(file.string()).session_id;
    json args = {{"mission_id", id}, {"group_id", 2}, {"new_name", "Crate Copy"}};
    // offset_position is left out when the case has none. The two cases differ in this argument
    // alone, which is what decides whether the tie is kept.
    if (!c.offset.is_null()) args["offset_position"] = c.offset;
    Call r = s.call("clone_group", args);
    ASSERT_FALSE(r.refused) << r.text;
    const std::string copy = "'Crate Copy' is a copy of 'Crate', which stands on the deck of unit 80 ('Boat-1')";
    const std::string said =
        c.tied ? copy + ": the copy is tied to that ship at its source's place on the deck (linkUnit and linkOffset "
                        "kept), so the game stands it on top of its source; give it offset_position to place it "
                        "elsewhere, untied."
               : copy + "; the copy is not tied to that ship (linkUnit and linkOffset dropped), so the game keeps it "
                        "where it was placed instead of putting it on the deck on top of its source.";
    EXPECT_EQ(r.reply["warnings"], json::array({said})) << r.reply.dump();
    const fs::path out = dir / "deck-cloned.miz";
    s.pool().save(id, out.string());
    const TableRef saved = *kestrix::loads(miz_fixture::contents(out).data.at("mission"))->find("mission")->if_table();
    const TableRef source = *at(saved, {"coalition", "blue", "country", 1, "static", "group", 1})->if_table();
    // The copy is appended to the same country's list, so the source keeps place 1 and the copy is
    // at 2. Both are read from the saved file, and the source is checked too, since untying the
    // copy must not reach the table it was copied from.
    const TableRef made = *at(saved, {"coalition", "blue", "country", 1, "static", "group", 2})->if_table();
    EXPECT_EQ(text(made, {"name"}), "Crate Copy");
    EXPECT_EQ(num(made, {"units", 1, "x"}), c.x);
    EXPECT_EQ(num(made, {"units", 1, "y"}), c.y);
    EXPECT_EQ(num(made, {"route", "points", 1, "y"}), c.y);
    EXPECT_EQ(at(made, {"route", "points", 1, "linkUnit"}) != nullptr, c.tied);
    EXPECT_EQ(*at(made, {"linkOffset"}), Value(c.tied));
    EXPECT_EQ(at(made, {"units", 1, "offsets"}) != nullptr, c.tied);
    // The source stays on the deck, tied.
    EXPECT_EQ(num(source, {"route", "points", 1, "linkUnit"}), 80);
    EXPECT_EQ(*at(source, {"linkOffset"}), Value(true));
    EXPECT_EQ(num(source, {"units", 1, "offsets", "y"}), 20);
  }
}

// The names of the statics of a reply's list, in order.
std::vector<std::string> names_in(const json& list) {
  // Takes the names alone, so that a test can compare which groups are listed, and in what order,
  // without writing out their ids. Each entry has to have a name that is a text.
  std::vector<std::string> out;
  for (const json& e : list) out.push_back(e["name"].get<std::string>());
  return out;
}

// Deleting a ship unties the statics tied to it as the mission stands at the call: a copy made in place in the
// session, tied as its source is, goes untied with it; one moved ashore in the session is tied to nothing and is not
// named; a static tied to a static on the deck stays tied to that static, which stays in the mission.
TEST(DeleteGroup, AShipUntiesTheStaticsTiedToItAsTheMissionStands) {
  // The file holds the ship, the crate tied to it and the box tied to the crate. The cases change
  // the ties in the session before the ship is deleted, so an answer drawn from the file as opened
  // would be wrong in two of the three.
  DeckFile deck(kBox);
  const fs::path& file = deck.file;
  miz_fixture::TempDir& dir = deck.dir;
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, json>> before;  // the calls made before the deletion
    std::vector<std::string> unlinked;                 // statics_unlinked's names
  };
  const std::vector<Case> cases = {
      {"as opened", {}, {"Crate"}},
      {"with a copy of the crate made in place", {{"clone_group", {{"group_id", 2}, {"new_name", "Crate Copy"}}}},
       {"Crate", "Crate Copy"}},
      {"with the crate moved ashore", {{"move_group", {{"group_id", 2}, {"position", {{"x", ASHORE_X}, {"y", ASHORE_Y}}}}}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Server s;
    const std::string id = s.pool().open(file.string()).session_id;
    // The preparing calls run in the same session as the deletion. Each is asserted, because a
    // refused preparation would leave the mission as opened and the case would then test something
    // else.
    for (const auto& [tool, args] : c.before) {
      json a = args;
      a["mission_id"] = id;
      Call r = s.call(tool, a);
      ASSERT_FALSE(r.refused) << r.text;
    }
    Call r = s.call("delete_group", {{"mission_id", id}, {"group_id", 1}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(names_in(r.reply["statics_unlinked"]), c.unlinked) << r.reply.dump();
    Call v = s.call("validate", {{"mission_id", id}});
    // A static left tied to the deleted unit would be reported by validate, so its text must not
    // mention the link. The search in the saved file below covers the same ground without
    // depending on what validate looks for.
    EXPECT_EQ(v.text.find("linked to unit 80"), std::string::npos) << v.text;
    const fs::path out = dir / "deck-deleted.miz";
    s.pool().save(id, out.string());
    const std::string saved = miz_fixture::contents(out).data.at("mission");
    // The comma belongs to the search text: it ends the number, so an id such as 801 would not be
    // taken for 80.
    EXPECT_EQ(saved.find("[\"linkUnit\"] = 80,"), std::string::npos) << saved;
    const TableRef mission = *kestrix::loads(saved)->find("mission")->if_table();
    const Table& statics = *at(mission, {"coalition", "blue", "country", 1, "static", "group"})->table();
    // Goes through whatever statics the case left, with the copy of the crate among them in the
    // second case. One rule serves for all: the box has its tie whole, and the others have no
    // linkUnit, no offsets and linkOffset false.
    for (const kestrix::Entry& e : statics) {
      const TableRef g = *e.value.if_table();
      SCOPED_TRACE(text(g, {"name"}));
      // The box stays tied to the crate, which stays; every static tied to the ship is untied, offsets and all.
      const bool box = text(g, {"name"}) == "Box";
      EXPECT_EQ(at(g, {"route", "points", 1, "linkUnit"}) != nullptr, box);
      EXPECT_EQ(*at(g, {"linkOffset"}), Value(box));
      EXPECT_EQ(at(g, {"units", 1, "offsets"}) != nullptr, box);
    }
  }
}

// A static tied to a static on a ship's deck goes and turns with the ship, as the static it is tied to does, and
// stays tied to it.
TEST(MoveGroup, AStaticTiedToAStaticOnTheDeckGoesWithTheShip) {
  DeckFile deck(kBox);
  const fs::path& file = deck.file;
  miz_fixture::TempDir& dir = deck.dir;
  struct Case {
    const char* label;
    json rotate;     // rotate_to_heading, degrees
    double heading;  // the ship's heading after the move, radians
  };
  const std::vector<Case> cases = {{"moved 2 km north", nullptr, 0}, {"moved and turned to 90", 90, M_PI / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto [reply, saved] = moved_north(file, c.rotate, dir / "deck-moved.miz");
    // The crate is listed before the box. The box is tied to the crate and not to the ship, so it
    // is found only by following the tie one step further.
    EXPECT_EQ(names_in(reply["linked_statics_moved"]), (std::vector<std::string>{"Crate", "Box"})) << reply.dump();
    const TableRef box = *at(saved, {"coalition", "blue", "country", 1, "static", "group", 2})->if_table();
    // Its place from the ship's unit (-5 m, 20 m on a ship at heading 0), turned with the ship.
    const double x = -298000 - 5 * std::cos(c.heading) - 20 * std::sin(c.heading);
    const double y = 500000 - 5 * std::sin(c.heading) + 20 * std::cos(c.heading);
    for (std::initializer_list<kestrix::Key> at_x :
         {std::initializer_list<kestrix::Key>{"units", 1, "x"}, {"x"}, {"route", "points", 1, "x"}})
      EXPECT_NEAR(num(box, at_x), x, 1e-6);
    for (std::initializer_list<kestrix::Key> at_y :
         {std::initializer_list<kestrix::Key>{"units", 1, "y"}, {"y"}, {"route", "points", 1, "y"}})
      EXPECT_NEAR(num(box, at_y), y, 1e-6);
    EXPECT_NEAR(num(box, {"units", 1, "heading"}), c.heading, 1e-12);
    // After the move, the box is still tied to the crate. Tying it to the ship would put it in the
    // right place too, but would break the tie between the two statics.
    EXPECT_EQ(num(box, {"route", "points", 1, "linkUnit"}), 81);
    EXPECT_EQ(*at(box, {"linkOffset"}), Value(true));
  }
}

// A copy of a static tied to a static on a deck names what it stands on as a static, not as a ship.
TEST(CloneGroup, ACopyOfAStaticTiedToAStaticNamesThatStatic) {
  DeckFile deck(kBox);
  const fs::path& file = deck.file;
  // The start of the sentence is the same whether the copy stays tied or not. It names the direct
  // support, unit 81, as a static, and then the ship that this static stands on, so the reader
  // learns of both.
  const std::string copy = "'Box Copy' is a copy of 'Box', which stands on unit 81 ('Crate-1'), a static on the deck of "
                           "unit 80 ('Boat-1')";
  struct Case {
    const char* label;
    json offset;  // offset_position
    std::string said;
  };
  const std::vector<Case> cases = {
      {"given no place", nullptr,
       copy + ": the copy is tied to that static at its source's place (linkUnit and linkOffset kept), so the game "
              "stands it on top of its source; give it offset_position to place it elsewhere, untied."},
      {"at offset_position ashore", {{"x", ASHORE_X}, {"y", ASHORE_Y}},
       copy + "; the copy is not tied to that static (linkUnit and linkOffset dropped), so the game keeps it where it "
              "was placed instead of putting it on top of its source."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Server s;
    const std::string id = s.pool().open(file.string()).session_id;
    json args = {{"mission_id", id}, {"group_id", 4}, {"new_name", "Box Copy"}};
    if (!c.offset.is_null()) args["offset_position"] = c.offset;
    Call r = s.call("clone_group", args);
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["warnings"], json::array({c.said})) << r.reply.dump();
  }
}

TEST(MoveGroup, AFarpTakesItsFlightsWorkingSetAndTreeClearZone) {
  Mission f;
  Table& zones = *f.mission().mission->find("triggers")->table();
  // Both zones are cleared by the trigger, and the name of the second begins like that of the
  // first. Only zone 3 belongs to 'Pad'. Zone 4, 'treeclear_Pad2', has to stay at x 0, which it
  // would not if names were compared by their beginning.
  zones.set("zones", *kestrix::loads("z = { { zoneId = 3, name = 'treeclear_Pad', x = 30000, y = 30000, radius = 100 }"
                                     ", { zoneId = 4, name = 'treeclear_Pad2', x = 0, y = 0, radius = 100 } }")
                          ->find("z"));
  clear_trees_of(f.mission(), {3, 4});
  // The pad goes from (30000, 30000) to (31000, 29000), a shift of +1000 and -1000. Whatever goes
  // with it is checked against that shift, and the half turn changes the pad's own heading without
  // swinging its surroundings round it.
  Call r = f.move({{"group_id", 5}, {"position", {{"x", 31000.0}, {"y", 29000.0}}}, {"rotate_to_heading", 180}});
  ASSERT_FALSE(r.refused) << r.text;
  // Two flights are counted: one that starts on the pad and one that only lands there, the latter
  // of the other side. A link to the pad is enough, whichever side the flight is on, whereas the
  // working set is limited to the FARP's own side.
  EXPECT_EQ(r.reply["linked_flights_moved"], 2);
  EXPECT_EQ(r.reply["linked_flights"].dump(),
            json::array({{{"group_id", 4}, {"name", "Rotor"}}, {{"group_id", 11}, {"name", "Visitor"}}}).dump());
  EXPECT_EQ(r.reply["moved_with_farp"].dump(), json::array({{{"group_id", 6}, {"name", "Support"}}}).dump());
  EXPECT_EQ(r.reply["tree_clear_moved"].dump(), json({{"zone_id", 3}, {"zone_name", "treeclear_Pad"}}).dump());
  EXPECT_EQ(num(f.mission().mission, {"triggers", "zones", 1, "x"}), 31000);
  EXPECT_EQ(num(f.mission().mission, {"triggers", "zones", 2, "x"}), 0);
  // A turned static's group heading follows its unit's.
  EXPECT_NEAR(num(f.group(5).node(), {"heading"}), M_PI, 1e-12);
  EXPECT_NEAR(num(f.group(5).node(), {"units", 1, "heading"}), M_PI, 1e-12);
  // The pad flight's aircraft and waypoint 0 move; its later waypoint stays.
  const TableRef rotor = f.group(4).node();
  EXPECT_EQ(num(rotor, {"units", 2, "x"}), 31000);
  EXPECT_EQ(num(rotor, {"route", "points", 1, "y"}), 29000);
  EXPECT_EQ(num(rotor, {"route", "points", 2, "x"}), 0);
  // The other side's flight only lands there: its landing moves, its aircraft stay.
  const TableRef visitor = f.group(11).node();
  EXPECT_EQ(num(visitor, {"route", "points", 2, "x"}), 31000);
  EXPECT_EQ(num(visitor, {"units", 1, "y"}), 50000);
  // The working set: wholly within 150 m (one unit exactly at 150 m); waypoint 0 only.
  const TableRef support = f.group(6).node();
  // The truck 150 m from the pad goes from y 30150 to 29150, so the limit itself is inside. The
  // group's route is treated like that of a moved group: waypoint 0 goes from 30100 to 31100, and
  // the next stays at 35000.
  EXPECT_EQ(num(support, {"units", 2, "y"}), 29150);
  EXPECT_EQ(num(support, {"route", "points", 1, "x"}), 31100);
  EXPECT_EQ(num(support, {"route", "points", 2, "x"}), 35000);
  // 'Stray' has one truck at 149 m and one at 151 m. A group goes as a whole or not at all, so the
  // nearer truck stays as well. 'Enemy', at 50 m, stays because of its side.
  EXPECT_EQ(num(f.group(7).node(), {"units", 1, "x"}), 30149);
  EXPECT_EQ(num(f.group(10).node(), {"units", 1, "x"}), 30050);

  // A carrier takes the flight that starts and lands on it (to the open sea west of Crimea).
  Call ship = f.move({{"group_id", 8}, {"position", {{"x", -100000.0}, {"y", 0.0}}}});
  ASSERT_FALSE(ship.refused) << ship.text;
  EXPECT_EQ(ship.reply["linked_flights_moved"], 1);
  EXPECT_EQ(ship.reply["linked_flights"].dump(), json::array({{{"group_id", 9}, {"name", "Deck"}}}).dump());
  EXPECT_EQ(ship.reply["moved_with_farp"], json::array());
  EXPECT_FALSE(ship.reply.contains("warnings"));
  const TableRef deck = f.group(9).node();
  // The flight's start and landing are tied to the ship and go to x -100000. The waypoint between
  // them is a place on the map and stays at 0.
  EXPECT_EQ(num(deck, {"units", 1, "x"}), -100000);
  EXPECT_EQ(num(deck, {"route", "points", 1, "x"}), -100000);
  EXPECT_EQ(num(deck, {"route", "points", 2, "x"}), 0);
  EXPECT_EQ(num(deck, {"route", "points", 3, "x"}), -100000);
}

// A carrier moved onto its own place changes nothing that times the flights linked to it: each keeps its times digit
// for digit, a landing the file timed otherwise too, and none is named or counted. Moved 1 km, its deck flight's
// points move with it and the times that follow are named in retimed, beside the flight in linked_flights.
TEST(MoveGroup, ACarrierOnItsOwnPlaceKeepsTheDeckFlightsTimes) {
  struct Case {
    const char* label;
    bool stale;  // the deck flight's landing holds a time the recompute does not give
  };
  // The same steps with two kinds of landing time. In the first, the stored time differs from what
  // the recompute would give; a move to the same place must not use the occasion to put it right.
  // In the second, the two agree, and nothing could be seen to change anyway.
  const Case cases[] = {{"a landing timed otherwise", true}, {"times as the recompute gives them", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mission f;
    // The carrier at sea first, to the open sea west of Crimea, its deck flight with it.
    const json sea = {{"x", -100000.0}, {"y", 0.0}};
    ASSERT_FALSE(f.move({{"group_id", 8}, {"position", sea}}).refused);
    const TableRef deck = f.group(9).node();
    deck->set("start_time", Value(std::int64_t{0}));
    // Gives the deck flight times that can be worked out: one speed throughout, the first time
    // locked at 0 and the later ones free. Without speeds and free times, the recompute below
    // would have nothing to do.
    for (int i = 1; i <= 3; ++i) {
      Table& wp = *at(deck, {"route", "points", i})->table();
      wp.set("speed", Value(100.0));
      wp.set("ETA", Value(0.0));
      wp.set("ETA_locked", Value(i == 1));
    }
    // Has to change at least one time, or the flight would have no timing that the moves could
    // disturb. The landing is then shifted by 51.85 s in the first case, after the recompute and
    // past the tools, so that nothing corrects it.
    ASSERT_GT(wendral::route_eta::recompute_group_etas(*deck), 0);
    const double landing = num(deck, {"route", "points", 3, "ETA"}) + (c.stale ? 51.85 : 0);
    at(deck, {"route", "points", 3})->table()->set("ETA", Value(landing));
    // The carrier is asked onto the place it already has. The flight is still tied to it, but did
    // not move, so both the count and the list are empty, and the landing time is compared exactly
    // and not within a tolerance.
    Call r = f.move({{"group_id", 8}, {"position", sea}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["linked_flights_moved"], 0);
    EXPECT_EQ(r.reply["linked_flights"], json::array());
    EXPECT_EQ(r.reply["retimed"]["count"], 0);
    EXPECT_EQ(num(deck, {"route", "points", 3, "ETA"}), landing);
    Call away = f.move({{"group_id", 8}, {"position", {{"x", -101000.0}, {"y", 0.0}}}});
    ASSERT_FALSE(away.refused) << away.text;
    EXPECT_EQ(away.reply["linked_flights_moved"], 1);
    EXPECT_EQ(away.reply["linked_flights"].dump(), json::array({{{"group_id", 9}, {"name", "Deck"}}}).dump());
    // Gathers the groups of the retimed points into a set, as the flight may appear with several
    // points. What is checked is that the deck flight is there and no other group with it.
    std::set<std::int64_t> retimed;
    for (const json& p : away.reply["retimed"]["points"]) retimed.insert(p["group_id"].get<std::int64_t>());
    EXPECT_EQ(retimed, std::set<std::int64_t>({9}));
  }
}

TEST(MoveGroup, RefusalsChangeNothing) {
  Mission f;
  struct Case {
    std::int64_t group;
    const char* text;
  };
  // Each group fails for a reason of its own: no units, a start on stands, a start on a deck, no
  // such group. The texts are beginnings. The one for 'Hawk' stops before the airfield's name,
  // which is known only at run time and is checked after the loop.
  const Case cases[] = {
      {12, "Group 12 has no units to move"},
      {1, "'Hawk' starts on parking stands at "},
      {9, "'Deck' starts on a ship or FARP pad, so its position is its deck or pad and it is not moved by position. "
          "Nothing was moved. To start it somewhere else, name the new place: modify_waypoint on waypoint 0 with "
          "airdrome_id (an airfield) or pad_group_id (a ship or FARP)."},
      {404, "group_id 404 is not a group in this mission; list_groups lists them."},
  };
  for (const Case& c : cases) {
    const std::string before = saved_state(f.s.session(f.id));
    Call r = f.move({{"group_id", c.group}, {"position", {{"x", 0.0}, {"y", 0.0}}}});
    ASSERT_TRUE(r.refused) << c.group;
    EXPECT_EQ(r.text.rfind(c.text, 0), 0u) << r.text;
    EXPECT_EQ(saved_state(f.s.session(f.id)), before);
  }
  EXPECT_EQ(f.move({{"group_id", 12}, {"position", {{"x", 0.0}, {"y", 0.0}}}}).text, test_support::closed("Group 12 has no units to move"));
  Call parked = f.move({{"group_id", 1}, {"position", {{"x", 0.0}, {"y", 0.0}}}});
  EXPECT_NE(parked.text.find(" at " + f.airport + ", so its position is its stand"), std::string::npos) << parked.text;
}

// Where Caucasus's globe ends: a metre inside the map's far x, and inside its east and west edges.
constexpr double kFarX = 14997813.0, kEastY = 9900482.0, kWestY = -10099516.0;

TEST(MoveGroup, EveryPointAMoveOrCloneCarriesIsCheckedOnTheGlobeBeforeAnythingMoves) {
  const std::string past = " where Caucasus has no place for it: map x ";
  struct Case {
    const char* label;
    const char* lua;  // groups added to blue's USA: category, then the group
    const char* tool;
    std::int64_t group;
    double x, y;       // where the group's first unit is put
    const char* what;  // the point refused
  };
  // The asked point itself is on the globe, by about a metre, and what goes along is not.
  // 'Support-1' is 100 m further in x than the pad, the deck crate 100 m further than the carrier
  // and the landing 200 m, while the zone is 120 m below the pad in y. The column's next waypoint
  // is 1 km further east.
  const Case cases[] = {
      {"a FARP's working set", "", "move_group", 5, kFarX, 30000,
       "Moving 'Pad' there would put the unit 'Support-1' of 'Support', which goes with it,"},
      {"a FARP's tree-clear zone", "", "move_group", 5, 30000, kWestY,
       "Moving 'Pad' there would put its tree-clear zone 'treeclear_Pad'"},
      {"a static on a ship's deck",
       "static = { groupId = 20, name = 'Deck Crate', linkOffset = true, x = -49900, y = 0, "
       "units = { { unitId = 90, name = 'Deck Crate-1', type = 'FARP Tent', x = -49900, y = 0, heading = 0, "
       "offsets = { x = 100, y = 0, angle = 0 } } }, route = { points = { { x = -49900, y = 0, linkUnit = 60 } } } }",
       "move_group", 8, kFarX, 0,
       "Moving 'Carrier' there would put the unit 'Deck Crate-1' of 'Deck Crate', which goes with it,"},
      {"a flight's landing on a ship",
       "helicopter = { groupId = 21, name = 'Lander', route = { points = { { x = 0, y = 0, action = 'Turning Point' }, "
       "{ x = -49800, y = 0, linkUnit = 60, helipadId = 60, action = 'Landing', type = 'Land' } } }, "
       "units = { { unitId = 91, name = 'Lander-1', type = 'UH-1H', x = 0, y = 0 } } }",
       "move_group", 8, kFarX, 0, "Moving 'Carrier' there would put waypoint 1 of 'Lander', which goes with it,"},
      {"a static on the deck of a ship set_route starts elsewhere",
       "static = { groupId = 20, name = 'Deck Crate', linkOffset = true, x = -49900, y = 0, "
       "units = { { unitId = 90, name = 'Deck Crate-1', type = 'FARP Tent', x = -49900, y = 0, heading = 0, "
       "offsets = { x = 100, y = 0, angle = 0 } } }, route = { points = { { x = -49900, y = 0, linkUnit = 60 } } } }",
       "set_route", 8, kFarX, 0,
       "Starting 'Carrier' at that waypoint 0 would put the unit 'Deck Crate-1' of 'Deck Crate', which goes with it,"},
      {"a flight landing on a ship set_route starts elsewhere",
       "helicopter = { groupId = 21, name = 'Lander', route = { points = { { x = 0, y = 0, action = 'Turning Point' }, "
       "{ x = -49800, y = 0, linkUnit = 60, helipadId = 60, action = 'Landing', type = 'Land' } } }, "
       "units = { { unitId = 91, name = 'Lander-1', type = 'UH-1H', x = 0, y = 0 } } }",
       "set_route", 8, kFarX, 0, "Starting 'Carrier' at that waypoint 0 would put waypoint 1 of 'Lander', which goes with it,"},
      {"a clone's later waypoint",
       "vehicle = { groupId = 22, name = 'Column', x = -281000, y = 600000, route = { points = { "
       "{ x = -281000, y = 600000, action = 'Off Road' }, { x = -281000, y = 601000, action = 'Off Road' } } }, "
       "units = { { unitId = 92, name = 'Column-1', type = 'M 818', x = -281000, y = 600000 } } }",
       "clone_group", 22, -281000, kEastY, "Cloning 'Column' there would put its waypoint 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mission f;
    Table& zones = *f.mission().mission->find("triggers")->table();
    // The zone is there in all cases, but is the point refused only in the second. In the first,
    // it has the pad's own x and so fits at the far edge; its y, 29880, is what takes it over the
    // western one.
    zones.set("zones",
              *kestrix::loads("z = { { zoneId = 3, name = 'treeclear_Pad', x = 30000, y = 29880, radius = 150 } }")
                   ->find("z"));
    // The zone is the FARP's through the "Tree clearing" trigger, whose compiled form needs the editor's definitions.
    f.env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/zones-install");
    clear_trees_of(f.mission(), {3});
    if (*c.lua) {
      const TableRef added = *kestrix::loads(std::string("g = { ") + c.lua + " }")->find("g")->if_table();
      Table& usa = *at(f.mission().mission, {"coalition", "blue", "country", 1})->table();
      // Adds the case's group to the list of its category, which the fixture already has. The key
      // of the entry names the category, and the next free place is the size plus one, as Lua
      // lists count from 1.
      for (const kestrix::Entry& e : *added) {
        Table& list = *usa.find(e.key)->table()->find("group")->table();
        list.set(static_cast<std::int64_t>(list.size() + 1), e.value);
      }
    }
    // Taken after the zone, the trigger and the added group are in place, so that a difference
    // found below can only come from the call.
    const std::string before = saved_state(f.s.session(f.id));
    const json at_xy = {{"x", c.x}, {"y", c.y}};
    const std::string tool = c.tool;
    // Three tools ask for the place under three names: position, offset_position, and the position
    // of the first waypoint of a new route. For set_route, a route of one point is enough, as its
    // waypoint 0 is where the ship and its deck go.
    Call r = tool == "move_group" ? f.move({{"group_id", c.group}, {"position", at_xy}})
             : tool == "clone_group"
                 ? f.clone({{"group_id", c.group}, {"offset_position", at_xy}})
                 : f.s.call("set_route", {{"mission_id", f.id}, {"group_id", c.group},
                                          {"waypoints", json::array({{{"position", at_xy}}})}});
    EXPECT_TRUE(r.refused) << r.text.substr(0, 300);
    // A case that was not refused has been reported by the EXPECT above. It has no refusal text to
    // take apart, so the loop goes on to the next one.
    if (!r.refused) continue;
    EXPECT_EQ(r.text.rfind(std::string(c.what) + past, 0), 0u) << r.text;
    // The end of the sentence depends on the tool as well. It is the promise that the saved state
    // checks right after it.
    const std::string end = tool == "move_group"    ? "Nothing was moved."
                            : tool == "clone_group" ? "Nothing was cloned."
                                                    : "Nothing was changed.";
    EXPECT_EQ(r.text.substr(r.text.size() - end.size()), end) << r.text;
    EXPECT_EQ(saved_state(f.s.session(f.id)), before);
  }
}

// A group stored far off the map moved or copied onto the map: its first unit, its own position and its waypoint
// stand where they were asked, each other unit keeps its offset from the first, and move_group answers the point
// it wrote. One holding a unit whose offset from its first unit no map can hold is refused, nothing changed.
TEST(MoveGroup, AGroupFarOffTheMapIsWrittenWhereItIsAsked) {
  const double tx = -315671, ty = 896629;  // Tbilisi, inland
  auto far_static = [](const std::string& x, const std::string& y) {
    return "static = { groupId = 30, name = 'Far', heading = 0, x = " + x + ", y = " + y +
           ", route = { points = { { x = " + x + ", y = " + y + " } } }, units = { { unitId = 95, name = 'Far', "
           "type = '.Command Center', heading = 0, x = " + x + ", y = " + y + " } } }";
  };
  // The second unit is so far off that its distance from the first cannot be placed on the map,
  // and the move has to be refused because of it. The third unit stands normally, 30 m and 10 m
  // from the first, so the refusal must name 'Wide-2' and not simply the last unit.
  const std::string wide =
      "vehicle = { groupId = 30, name = 'Wide', x = -281000, y = 600000, route = { points = { "
      "{ x = -281000, y = 600000, action = 'Off Road' } } }, units = { "
      "{ unitId = 95, name = 'Wide-1', type = 'M 818', x = -281000, y = 600000 }, "
      "{ unitId = 96, name = 'Wide-2', type = 'M 818', x = 1e308, y = 600000 }, "
      "{ unitId = 97, name = 'Wide-3', type = 'M 818', x = -280970, y = 600010 } } }";
  // Near 1e20, doubles are 16384 apart. The second unit is two such steps further in x and one
  // step back in y, so its offset is exactly 32768 and -16384 and has to come out unchanged.
  // Adding a shift to the old place would fail: the shift to x -315671 is rounded to a step, and
  // the lead would land at -311296.
  const std::string spread = "vehicle = { groupId = 30, name = 'Wide', x = 1e20, y = 1e20, route = { points = { "
                             "{ x = 1e20, y = 1e20, action = 'Off Road' } } }, units = { "
                             "{ unitId = 95, name = 'Wide-1', type = 'M 818', x = 1e20, y = 1e20 }, "
                             "{ unitId = 96, name = 'Wide-2', type = 'M 818', x = 1.00000000000000032768e20, "
                             "y = 0.99999999999999983616e20 } } }";
  struct Case {
    const char* label;
    std::string lua;
    std::vector<std::pair<double, double>> offsets;  // where each unit stands from the point asked; none: refused
  };
  const Case cases[] = {
      {"a static at x 1e308, y -1e308", far_static("1e308", "-1e308"), {{0, 0}}},
      {"a static at x 1e20, y 1e20", far_static("1e20", "1e20"), {{0, 0}}},
      {"a vehicle group at x 1e20, y 1e20", spread, {{0, 0}, {32768, -16384}}},
      {"a vehicle group with a unit at x 1e308", wide, {}},
  };
  // Both tools go through the same groups, each in a fresh mission, as the rule is the same: a
  // unit's new place is the asked point plus its offset from the first unit.
  for (const Case& c : cases)
    for (const char* tool : {"move_group", "clone_group"}) {
      SCOPED_TRACE(std::string(c.label) + ", " + tool);
      Mission f;
      f.env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/zones-install");
      const TableRef added = *kestrix::loads("g = { " + c.lua + " }")->find("g")->if_table();
      Table& usa = *at(f.mission().mission, {"coalition", "blue", "country", 1})->table();
      for (const kestrix::Entry& e : *added) {
        Table& list = *usa.find(e.key)->table()->find("group")->table();
        list.set(static_cast<std::int64_t>(list.size() + 1), e.value);
      }
      const json to = {{"x", tx}, {"y", ty}};
      const bool move = std::string(tool) == "move_group";
      const std::string before = saved_state(f.s.session(f.id));
      const Call r = move ? f.move({{"group_id", 30}, {"position", to}})
                          : f.clone({{"group_id", 30}, {"offset_position", to}});
      // A case without offsets expects a refusal. The sentence names the unit that has no place,
      // and the mission is unchanged even though the first unit alone could have been placed.
      if (c.offsets.empty()) {
        EXPECT_TRUE(r.refused) << r.reply.dump();
        EXPECT_NE(r.text.find("would put its unit 'Wide-2' where Caucasus has no place for it"), std::string::npos)
            << r.text;
        EXPECT_EQ(saved_state(f.s.session(f.id)), before);
        continue;
      }
      ASSERT_FALSE(r.refused) << r.text;
      const TableRef g = f.group(move ? 30 : r.reply["group_id"].get<std::int64_t>()).node();
      for (std::size_t i = 0; i < c.offsets.size(); ++i) {
        const std::int64_t n = static_cast<std::int64_t>(i + 1);
        // The tolerance is a millionth of a metre, so the asked point must be written directly. At
        // 1e308, a sum of old place and shift would give 0 and not the place in Tbilisi.
        EXPECT_NEAR(num(g, {"units", n, "x"}), tx + c.offsets[i].first, 1e-6) << "unit " << n;
        EXPECT_NEAR(num(g, {"units", n, "y"}), ty + c.offsets[i].second, 1e-6) << "unit " << n;
      }
      EXPECT_NEAR(num(g, {"x"}), tx, 1e-6);
      EXPECT_NEAR(num(g, {"y"}), ty, 1e-6);
      EXPECT_NEAR(num(g, {"route", "points", 1, "x"}), tx, 1e-6);
      EXPECT_NEAR(num(g, {"route", "points", 1, "y"}), ty, 1e-6);
      if (!move) continue;
      // move_group answers in latitude and longitude. The expected values are converted from the
      // asked point, so the reply is shown to speak of the place written and not of one worked out
      // from the far-off original.
      const wendral::coords::LatLon asked = wendral::coords::xy_to_latlon(*f.mission().terrain, tx, ty);
      EXPECT_NEAR(r.reply["new_position"]["lat"].get<double>(), asked.lat, 1e-6);
      EXPECT_NEAR(r.reply["new_position"]["lon"].get<double>(), asked.lon, 1e-6);
    }
}

TEST(CloneGroup, EveryCategoryOfAnEditorMissionSavesAndReopensWithUniqueIdsAndNames) {
  SKIP_WITHOUT_FIXTURE("TTI_GC_SC_1.68a.miz");
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  env.set("DCS_INSTALL_PATH", dir.str());
  Server s;
  const std::string id = s.open("TTI_GC_SC_1.68a.miz");
  // Takes the first group of each category from a real mission. Five are expected: plane,
  // helicopter, vehicle, ship and static. If the file lacked one, the test would pass without
  // having tried it, hence the assertion on the number.
  std::map<std::string, std::int64_t> first;
  for (const GroupRecord& r : wendral::tools::write::all_groups(*s.session(id).mission))
    if (!first.count(r.category)) first[r.category] = r.group.id().value_or(0);
  ASSERT_EQ(first.size(), 5u);
  std::map<std::int64_t, std::string> sources;
  for (const auto& [cat, gid] : first) {
    // Looks the source up by its id each time and writes it out as text. The comparison is thus
    // between two full texts, taken before and after the clone, and not between two references to
    // one table.
    auto source_text = [&] {
      return kestrix::dumps(Value(wendral::tools::write::_find_group(*s.session(id).mission, gid).group.node()), "g", 1);
    };
    sources[gid] = source_text();
    Call r = s.call("clone_group", {{"mission_id", id}, {"group_id", gid}});
    ASSERT_FALSE(r.refused) << cat << ": " << r.text;
    EXPECT_EQ(source_text(), sources[gid]) << cat;
  }
  const std::string again = s.save_and_reopen(id);
  std::set<std::int64_t> group_ids, unit_ids;
  std::set<std::string> group_names, unit_names;
  // Counts and sets are built together. A duplicate makes a set smaller than its count, so equal
  // sizes mean that ids and names are unique. Missing ids all fall on -1 and missing names on the
  // empty text, so two of them would show up as a duplicate as well.
  std::size_t groups = 0, units = 0;
  const kestrix::Mission& m = *s.session(again).mission;
  for (const GroupRecord& r : wendral::tools::write::all_groups(m)) {
    ++groups;
    group_ids.insert(r.group.id().value_or(-1));
    group_names.insert(r.group.name().value_or(""));
    for (const kestrix::Unit& u : r.group.units()) {
      ++units;
      unit_ids.insert(u.id().value_or(-1));
      unit_names.insert(u.name().value_or(""));
    }
  }
  // The number of groups is compared with the mission still open in the session. Uniqueness alone
  // would not notice a group that was lost while saving or reopening.
  EXPECT_EQ(groups, wendral::tools::write::all_groups(*s.session(id).mission).size());
  EXPECT_EQ(group_ids.size(), groups);
  EXPECT_EQ(unit_ids.size(), units);
  EXPECT_EQ(group_names.size(), groups);
  EXPECT_EQ(unit_names.size(), units);
}

}  // namespace

namespace {

TEST(CloneGroup, AFileFlightWithDatalinksIsClonedSavedAndReopened) {
  SKIP_WITHOUT_FIXTURE("linked-trigger-zone.miz");
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  env.set("DCS_INSTALL_PATH", dir.str());
  Server s;
  const std::string id = s.open("linked-trigger-zone.miz");
  // The source's table as text, kept for comparison after the clone. The clone rewrites nested
  // parts such as datalinks, properties and tasks, and a part shared between the two would show
  // here as a change in the source.
  const std::string source_before =
      kestrix::dumps(Value(wendral::tools::write::_find_group(*s.session(id).mission, 1).group.node()), "g", 1);
  Call r = s.call("clone_group", {{"mission_id", id}, {"group_id", 1}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["name"], "Aerial-2");
  const std::int64_t gid = r.reply["group_id"], unit = r.reply["unit_ids"][0];
  EXPECT_EQ(kestrix::dumps(Value(wendral::tools::write::_find_group(*s.session(id).mission, 1).group.node()), "g", 1),
            source_before);
  const std::string again = s.save_and_reopen(id);
  const TableRef c = wendral::tools::write::_find_group(*s.session(again).mission, gid).group.node();
  EXPECT_EQ(text(c, {"name"}), "Aerial-2");
  EXPECT_EQ(text(c, {"units", 1, "name"}), "Aerial-2-1");
  EXPECT_EQ(num(c, {"units", 1, "unitId"}), unit);
  // The datalink network names the clone's own unit, the source's name and numbers are its own.
  EXPECT_EQ(num(c, {"units", 1, "datalinks", "Link16", "network", "teamMembers", 1, "missionUnitId"}), unit);
  EXPECT_EQ(at(c, {"units", 1, "datalinks", "Link16", "network", "teamMembers", 2}), nullptr);
  EXPECT_NE(text(c, {"units", 1, "callsign", "name"}), "Enfield11");
  EXPECT_EQ(text(c, {"units", 1, "onboard_num"}), "011");
  // The Link 16 number has to be the aircraft's own, so it must differ from the source's; which
  // one is given is left open. The source's value is checked below in the reopened file.
  EXPECT_NE(text(c, {"units", 1, "AddPropAircraft", "STN_L16"}), "00201");
  EXPECT_EQ(num(c, {"route", "points", 1, "task", "params", "tasks", 6, "params", "action", "params", "groupId"}), 2);
  // 500 m east of the source, whose own values are untouched in the reopened file.
  const TableRef src = wendral::tools::write::_find_group(*s.session(again).mission, 1).group.node();
  EXPECT_NEAR(num(c, {"units", 1, "y"}), num(src, {"units", 1, "y"}) + 500, 1e-6);
  EXPECT_EQ(text(src, {"units", 1, "AddPropAircraft", "STN_L16"}), "00201");
  EXPECT_EQ(num(src, {"units", 1, "datalinks", "Link16", "network", "teamMembers", 1, "missionUnitId"}), 1);
}

}  // namespace

namespace {

TEST(FreePads, TheLowestFreePadsAndTheRefusalInEveryNumber) {
  // A pad unit 50 of the given type with one flight on it whose units hold the given parking values.
  auto mission = [](const char* type, const std::string& parked) {
    // The pad is found by its id, 50, and its type decides how many places it has. The text given
    // for `parked` becomes the units of the flight that starts on it, and an empty text leaves a
    // flight without aircraft, which takes no place.
    kestrix::Mission m;
    m.mission = *kestrix::loads(std::string("m = { coalition = { blue = { country = { { id = 2, ") +
                                "helicopter = { group = { { groupId = 1, route = { points = { { action = 'From Parking Area', linkUnit = 50 } } }, "
                                "units = { " + parked + " } } } }, static = { group = { { groupId = 2, units = { "
                                "{ unitId = 50, type = '" + type + "', x = 7, y = 8 } } } } } } } } } }")
                     ->find("m")
                     ->if_table();
    return m;
  };
  struct Case {
    const char* type;
    std::string parked;
    std::int64_t count;
    std::vector<std::int64_t> pads;  // empty: refused with `text`
    const char* text;
  };
  // With 1 and 3 taken, the free ones are 2 and 4, the gaps being filled from below. The refusals
  // go through the numbers of the sentence: 'pad has' and 'pads', 'is taken' and 'are taken',
  // 'aircraft fits' and 'fit', 'was asked' and 'were asked'.
  const Case cases[] = {
      {"FARP", "{ parking = '1' }, { parking = '3' }", 2, {2, 4}, ""},
      {"FARP", "{ parking = '2' }", 1, {1}, ""},
      {"FARP", "{ parking = '1' }, { parking = '2' }, { parking = '4' }", 2, {},
       "'Pad' has 4 pads and 3 are taken, so 1 more aircraft fits; 2 were asked for. Nothing was cloned. DCS parks "
       "one aircraft per pad, and a Client slot left without one cannot be flown."},
      // An aircraft parked there without a number holds the pad.
      {"SINGLE_HELIPAD", "{ }", 1, {},
       "'Pad' has 1 pad and 1 is taken, so 0 more aircraft fit; 1 was asked for. Nothing was cloned. DCS parks one "
       "aircraft per pad, and a Client slot left without one cannot be flown."},
      {"Invisible FARP", "", 1, {1}, ""},
  };
  for (const Case& c : cases) {
    kestrix::Mission m = mission(c.type, c.parked);
    const Table& pad = *at(m.mission, {"coalition", "blue", "country", 1, "static", "group", 1, "units", 1})->table();
    std::string refusal;
    // Three outcomes are told apart: a list of pads, a refusal by exception, and an empty optional
    // for something whose places are not counted. The last one is checked after the loop with a
    // ship.
    std::optional<std::vector<std::int64_t>> got;
    try {
      got = wendral::paste::free_pads(m, pad, "Pad", c.count, "Nothing was cloned.");
    } catch (const wendral::paste::PasteRefusal& e) {
      refusal = e.what();
    }
    EXPECT_EQ(refusal, c.text) << c.type << " " << c.parked;
    if (!c.pads.empty()) {
      EXPECT_EQ(got, c.pads) << c.type << " " << c.parked;
    }
  }
  // A ship's deck is not counted.
  kestrix::Mission ship = mission("CVN_71", "");
  // The carrier stands in the static list of the helper's mission, and what counts is its type.
  // The empty result means no answer about pads, and not that none is free, so a caller must not
  // treat it as a full deck.
  const Table& deck = *at(ship.mission, {"coalition", "blue", "country", 1, "static", "group", 1, "units", 1})->table();
  EXPECT_EQ(wendral::paste::free_pads(ship, deck, "Pad", 1, "Nothing was cloned."), std::nullopt);
}

}  // namespace

namespace {

TEST(AddedUnits, AnAircraftAddedToAFileFlightJoinsItsDatalinkNetworkAtSave) {
  SKIP_WITHOUT_FIXTURE("linked-trigger-zone.miz");
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  env.set("DCS_INSTALL_PATH", dir.str());
  Server s;
  const std::string id = s.open("linked-trigger-zone.miz");
  Call r = s.call("add_unit_to_group", {{"mission_id", id}, {"group_id", 1}, {"count", 2}});
  ASSERT_FALSE(r.refused) << r.text;
  const std::int64_t second = r.reply["added_unit_ids"][0], third = r.reply["added_unit_ids"][1];
  // The open mission as text, after the aircraft were added and before the save. The datalink
  // entries are filled in for the file, and this comparison shows that the session's own tables
  // are left out of it.
  const std::string before = kestrix::dumps(Value(s.session(id).mission->mission), "m", 1);
  const std::string again = s.save_and_reopen(id);
  // The save changed only what it wrote, never the open mission.
  EXPECT_EQ(kestrix::dumps(Value(s.session(id).mission->mission), "m", 1), before);
  const TableRef g = wendral::tools::write::_find_group(*s.session(again).mission, 1).group.node();
  for (int unit = 1; unit <= 3; ++unit) {
    std::vector<std::int64_t> members;
    // Reads up to four places although three members are expected, so that one too many would be
    // seen. Each of the three aircraft must list the whole flight, in the order of its units, and
    // not just itself.
    for (int k = 1; k <= 4; ++k)
      if (const Value* m = at(g, {"units", unit, "datalinks", "Link16", "network", "teamMembers", k, "missionUnitId"}))
        members.push_back(*kestrix::whole_number(m));
    EXPECT_EQ(members, (std::vector<std::int64_t>{1, second, third})) << "unit " << unit;
  }
}

}  // namespace

namespace {

// One F-16 of a file flight holding its Link 16 tables, lead and network of itself; it grows by one aircraft and
// is then cloned: the added aircraft and its copy are wingmen, each network the flight's own two units.
TEST(AddedUnits, AGrownFlightAndItsCloneEachHaveOneLinkLead) {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  env.set("DCS_INSTALL_PATH", dir.str());
  Server s;
  wendral::Session& session = s.pool().new_mission("Caucasus");
  const std::string id = session.session_id;
  // The flight is written with a full Link 16 table in which the only aircraft leads and is its
  // own sole member. Anything copied from it unchanged would therefore be a second lead with the
  // wrong network, which is what the checks look for.
  session.mission->mission->find("coalition")->table()->find("blue")->table()->set(
      "country", *kestrix::loads(R"(c = { { id = 2, name = 'USA', plane = { group = { { groupId = 1, name = 'Viper',
        route = { points = { { x = 0, y = 0, alt = 2000, alt_type = 'BARO', type = 'Turning Point',
                               action = 'Turning Point', speed = 200 } } },
        units = { { unitId = 1, name = 'Viper-1', type = 'F-16C_50', x = 0, y = 0, alt = 2000, skill = 'High',
                    callsign = { 1, 1, 1, name = 'Enfield11' }, onboard_num = '010',
                    datalinks = { Link16 = { settings = { flightLead = true, transmitPower = 3, specialChannel = 1,
                                                          fighterChannel = 1, missionChannel = 1 },
                                             network = { teamMembers = { { TDOA = true, missionUnitId = 1 } },
                                                         donors = {} } } } } } } } } } })")
                     ->find("c"));
  // The order matters: the flight grows first and is cloned afterwards, so the copy is made from a
  // flight that already has a wingman. Both results are then held to the same rule, in the open
  // mission and without a save.
  Call grown = s.call("add_unit_to_group", {{"mission_id", id}, {"group_id", 1}});
  ASSERT_FALSE(grown.refused) << grown.text;
  const std::int64_t added = grown.reply["added_unit_ids"][0];
  Call copy = s.call("clone_group", {{"mission_id", id}, {"group_id", 1}});
  ASSERT_FALSE(copy.refused) << copy.text;
  const std::vector<std::int64_t> copied = copy.reply["unit_ids"];
  for (const auto& [gid, ids] : {std::pair<std::int64_t, std::vector<std::int64_t>>{1, {1, added}},
                                 {copy.reply["group_id"].get<std::int64_t>(), copied}}) {
    const TableRef g = wendral::tools::write::_find_group(*s.session(id).mission, gid).group.node();
    for (int unit = 1; unit <= 2; ++unit) {
      SCOPED_TRACE("group " + std::to_string(gid) + ", unit " + std::to_string(unit));
      // The first aircraft leads and the second does not, in the source and in the copy alike. The
      // network lists the two ids of the aircraft's own group; a third place is read as well, so
      // that a member of the other flight would be noticed.
      EXPECT_EQ(*at(g, {"units", unit, "datalinks", "Link16", "settings", "flightLead"}), Value(unit == 1));
      std::vector<std::int64_t> members;
      for (int k = 1; k <= 3; ++k)
        if (const Value* m = at(g, {"units", unit, "datalinks", "Link16", "network", "teamMembers", k, "missionUnitId"}))
          members.push_back(*kestrix::whole_number(m));
      EXPECT_EQ(members, ids);
    }
  }
}

}  // namespace

namespace {

// A carrier moved where its unit stays within the map's margin but its waypoint 0, standing apart from the unit in
// the file, goes far past it: the move tells of the start off the map, in the words add_waypoint and set_route use,
// and a move that keeps every point on the map tells nothing.
TEST(MoveGroup, AStartMovedOffTheMapIsToldAsTheRouteToolsTellIt) {
  struct Case {
    const char* what;
    double wp0_west_m;  // how far west of its unit waypoint 0 stands
    bool told;
  };
  const Case cases[] = {{"waypoint 0 on the unit, 80 km past the edge", 0, false},
                        {"waypoint 0 50 km west of the unit, 130 km past the edge", 50000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Server s;
    // Kola is used because its edge is at a known place, and the ship is added with terrain_check
    // off, so that the surface has no say. The same holds for the move below; the test is about
    // the distance from the map alone.
    const std::string id = s.call("new_miz", {{"terrain", "Kola"}}).reply["mission_id"];
    Call ship = s.call("add_ship_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                          {"ship_type", "CVN_71"}, {"name", "CSG"},
                                          {"position", {{"x", 100000.0}, {"y", -850000.0}}}, {"terrain_check", false}});
    ASSERT_FALSE(ship.refused) << ship.text;
    const std::int64_t gid = ship.reply["group_id"];
    // Reaches into the group's table for waypoint 0, the first entry of the list, counted from
    // zero here. The move shifts by the difference between the unit's old and new place, so a
    // waypoint that stands apart from the unit keeps that distance.
    Table& wp0 = *kestrix::_lua_list(wendral::naming::_find_group(*s.session(id).mission, gid)
                                         .group.node()->find("route")->table()->find("points"))[0]
                      .table();
    // The unit goes from y -850000 to -980000, a shift of -130000. With the waypoint on the unit,
    // it ends 80 km past the edge at -900000. Set 50 km further west, it goes from -900000 to
    // -1030000, which is the 130 km of the warning.
    wp0.set("y", Value(-850000.0 - c.wp0_west_m));
    // Kola's western edge is y = -900000: the unit goes 80 km past it.
    Call r = s.call("move_group", {{"mission_id", id}, {"group_id", gid}, {"position", {{"x", 100000.0}, {"y", -980000.0}}},
                                   {"terrain_check", false}});
    ASSERT_FALSE(r.refused) << r.text;
    std::vector<std::string> off;
    // Picks the warnings about the map's edge and leaves others aside. The first case needs this
    // list to be empty, although the ship is past the edge, as 80 km lies within the margin.
    for (const json& w : r.reply.value("warnings", json::array()))
      if (w.is_string() && w.get<std::string>().find("outside the map") != std::string::npos) off.push_back(w);
    if (!c.told) {
      EXPECT_TRUE(off.empty()) << json(off).dump();
      continue;
    }
    ASSERT_EQ(off.size(), 1u) << r.reply.dump();
    EXPECT_EQ(off[0], "Group \"CSG\" is 130 km outside the map: its start lies beyond the Mission Editor's area for "
                      "Kola, where ED's own missions go no more than 28 km past it. Check its coordinates -- latitude "
                      "and longitude given the wrong way round put a group far off the map.");
  }
}

}  // namespace
