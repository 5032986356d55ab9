// Parking stands as the editor parks a flight: the fit rule, the order, the lead-first choice and statics' stands.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/groups/stands.h"

namespace {

using namespace wendral::stands;
using kestrix::ParkingSlot;

// The defaults describe a free 30 by 30 m stand for aeroplanes only, with no height given. unit_id
// is left unset, which is what marks a stand as free.
ParkingSlot stand(std::int64_t idx, const char* name, double x, double y, bool heli = false, bool planes = true,
                  double width = 30, double length = 30, std::optional<double> height = std::nullopt) {
  ParkingSlot s;
  s.crossroad_idx = idx;
  s.slot_name = name;
  s.position.x = x;
  s.position.y = y;
  s.helicopter = heli;
  s.airplanes = planes;
  s.width = width;
  s.length = length;
  s.height = height;
  return s;
}

// The numbers are width, length and height in metres, and the flag marks a helicopter. The width
// and length return in the warning texts below as 10.0m and 15.0m.
const Fit kJet{"jet", 10, 15, 5, false};
const Fit kHeli{"heli", 10, 15, 4, true};

// editor_stands also looks through the mission for objects on the stands, so it gets a real but
// empty table: nothing in it holds a stand.
kestrix::Mission empty_mission() {
  kestrix::Mission m;
  m.mission = kestrix::Table::make();
  return m;
}

// No result and an empty choice both come out as an empty list. A test that has to tell them apart
// looks at the optional itself. The pointers lead into the airport's parking_slots, so that vector
// must not be resized while they are in use.
std::vector<std::string> names(const std::optional<std::vector<ParkingSlot*>>& got) {
  std::vector<std::string> out;
  if (got)
    for (ParkingSlot* s : *got) out.push_back(s->slot_name);
  return out;
}

// The lead takes "01", the first by name. The others follow by their distance from it: "04" at 30
// m, "06" at 60 m, "02" at 100 m. Going on by name would have given "02" second.
TEST(Stands, LeadFirstThenNearestToTheLead) {
  kestrix::Airport a;
  a.name = "Test";
  // Named "01" to "06" along x; "04" sits right beside "01".
  a.parking_slots = {stand(1, "01", 0, 0), stand(2, "02", 100, 0), stand(3, "03", 200, 0), stand(4, "04", 0, 30),
                     stand(5, "05", 300, 0), stand(6, "06", 60, 0)};
  kestrix::Mission m = empty_mission();
  EXPECT_EQ(names(editor_stands(m, a, {kJet, kJet, kJet, kJet})), (std::vector<std::string>{"01", "04", "06", "02"}));
  // With a lead point, even the first aircraft takes the stand nearest it.
  EXPECT_EQ(names(editor_stands(m, a, {kJet, kJet}, std::make_pair(290.0, 0.0))),
            (std::vector<std::string>{"05", "03"}));
  // Three aircraft and two free fitting stands: none.
  a.parking_slots.resize(2);
  // Only "01" and "02" are left after the resize. The choice is all or nothing: two stands for
  // three aircraft give no result, not a partial list.
  EXPECT_FALSE(editor_stands(m, a, {kJet, kJet, kJet}));
  EXPECT_EQ(names(editor_stands(m, a, {})), std::vector<std::string>{});
}

// All stands share one position, so distance can't affect the order. "narrow" fails at width 10
// against 10 and "low" at height 5 against 5. Names sort as text, which puts "10" between "1" and
// "2".
TEST(Stands, FitKindAndOrder) {
  kestrix::Airport a;
  a.parking_slots = {stand(1, "2", 0, 0),
                     stand(2, "10", 0, 0),
                     stand(3, "1", 0, 0),
                     stand(4, "H1", 0, 0, true, false),
                     stand(5, "narrow", 0, 0, false, true, 10, 30),
                     stand(6, "low", 0, 0, false, true, 30, 30, 5.0),
                     stand(7, "flat", 0, 0, false, true, 30, 30, 0.0)};
  std::vector<std::string> jet;
  for (ParkingSlot* s : free_parking_slots(a, kJet)) jet.push_back(s->slot_name);
  // An aircraft exactly as wide (or tall) as a stand does not fit it; height 0 means no limit; "10" before "2".
  EXPECT_EQ(jet, (std::vector<std::string>{"1", "10", "2", "flat"}));
  std::vector<std::string> heli;
  for (ParkingSlot* s : free_parking_slots(a, kHeli)) heli.push_back(s->slot_name);
  EXPECT_EQ(heli, (std::vector<std::string>{"H1"}));
  // Index 2 is the stand named "1". A unit id on it takes it out of the free list, and "10" moves
  // to the front.
  a.parking_slots[2].unit_id = 40;
  EXPECT_EQ(free_parking_slots(a, kJet).front()->slot_name, "10");
}

// The hangar at (2, 3) is about 3.6 m from "01", so the single jet gets "02", although "01" comes
// first by name.
TEST(Stands, AStandUnderAStaticIsMarkedAndNeverChosen) {
  kestrix::Mission m;
  kestrix::TableRef env = kestrix::loads(
      "mission = { coalition = { blue = { country = { { id = 2, name = 'USA', static = { group = { { groupId = 1, "
      "units = { { unitId = 55, type = 'Hangar', x = 2, y = 3 } } } } } } } } } }");
  m.mission = *env->find("mission")->if_table();
  kestrix::Airport a;
  a.parking_slots = {stand(1, "01", 0, 0), stand(2, "02", 100, 0)};
  EXPECT_EQ(names(editor_stands(m, a, {kJet})), std::vector<std::string>{"02"});
  // Choosing stands has a side effect: editor_stands writes the static's unit id into the
  // airport's slot.
  EXPECT_EQ(a.parking_slots[0].unit_id, 55);
  // The return value lists only new marks. The earlier call already marked "01", so nothing is
  // left to report.
  auto marks = mark_static_occupied(m, a);
  EXPECT_TRUE(marks.empty()) << "a second marking changes nothing";
}

// The helicopter stand fails on width, length and kind, and all three reasons appear in one
// sentence. It has no height, so height isn't mentioned. The exact stand fails on width alone,
// since its height of 0.0 sets no limit. The stand that fits adds no warning, hence two for three
// stands.
TEST(Stands, FitWarningsNameEveryReasonOfAStandTooSmall) {
  kestrix::Airport a;
  a.name = "Batumi";
  ParkingSlot fits = stand(1, "01", 0, 0);
  ParkingSlot heli_only = stand(2, "H2", 0, 0, true, false, 9.5, 12.0);
  ParkingSlot exact = stand(3, "03", 0, 0, false, true, 10.0, 30.0, 0.0);
  const std::vector<const ParkingSlot*> named = {&fits, &heli_only, &exact};
  std::vector<std::string> got = _parking_fit_warnings(a, named, kJet, "create_cap_flight");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "Parking slot 2 (H2) at Batumi does not fit jet: width 10.0m vs slot 9.5m; length 15.0m vs slot "
                    "12.0m; slot does not accept aeroplanes. DCS will still spawn there, clipping into whatever is "
                    "alongside. list_parking_spots reports each slot's length_m/width_m/height_m; omit parking_ids to "
                    "let create_cap_flight choose a slot that fits.");
  // The colon before and the full stop after pin the width as the only reason given.
  EXPECT_NE(got[1].find(": width 10.0m vs slot 10.0m. DCS"), std::string::npos) << got[1];
  EXPECT_TRUE(_parking_fit_warnings(a, {&fits}, kJet, "this tool").empty());
  EXPECT_NE(_parking_fit_warnings(a, {&fits}, kHeli, "this tool")[0].find("slot does not accept helicopters"),
            std::string::npos);
}

// An airfield whose name "07" repeats, and parked aircraft given as Lua unit tables: which aircraft holds each
// stand. Stands more than 15 m from an aircraft are held only through its fields.
TEST(Stands, AParkedAircraftHoldsTheStandItStandsOnAndEveryStandItsFieldsName) {
  kestrix::Airport a;
  // Must equal the airdromeId in the Lua route below, which ties the aircraft to this airfield.
  a.id = 72;
  a.parking_slots = {stand(1, "07", 0, 0), stand(2, "07", 100, 0), stand(3, "08", 200, 0), stand(4, "09", 300, 0)};
  // The airport is shared by all the cases, so the lists hold only because mark_parked_aircraft
  // works out the holders anew. The first case leaves unit 5 on three stands that the second
  // expects to be free.
  auto holders = [&](const std::string& units) {
    kestrix::Mission m;
    m.mission = *kestrix::loads(
                     "mission = { coalition = { blue = { country = { { id = 2, plane = { group = { { groupId = 1, "
                     "route = { points = { { action = 'From Parking Area', airdromeId = 72 } } }, units = { " +
                     units + " } } } } } } } } }")
                     ->find("mission")
                     ->if_table();
    mark_parked_aircraft(m, a);
    std::vector<std::int64_t> out;
    for (const ParkingSlot& s : a.parking_slots) out.push_back(s.unit_id.value_or(0));
    return out;
  };
  struct Case {
    const char* what;
    std::string units;
    std::vector<std::int64_t> held;  // the unit id holding each stand, 0 for a free one
  };
  // The cases fix an order of claims: standing within 15 m of a stand beats naming it in
  // parking_id, which beats giving its number in parking. In the {6, 0, 6, 0} case, unit 6 holds
  // stand 3 by standing 0.7 m from it and stand 1 by its number, so unit 5 is left with none.
  const Case cases[] = {
      {"a name held by two stands: both, whatever the number names",
       "{ unitId = 5, x = 500, y = 500, parking = '3', parking_id = '07' }", {5, 5, 5, 0}},
      {"a number alone", "{ unitId = 5, x = 500, y = 500, parking = 4 }", {0, 0, 0, 5}},
      {"standing 9 m from a stand its fields do not name",
       "{ unitId = 5, x = 209, y = 0, parking = '4', parking_id = '09' }", {0, 0, 5, 5}},
      {"standing 14.9 m from a stand its fields do not name", "{ unitId = 5, x = 214.9, y = 0 }", {0, 0, 5, 0}},
      {"standing 15.5 m from every stand", "{ unitId = 5, x = 215.5, y = 0 }", {0, 0, 0, 0}},
      {"two aircraft near one stand: the nearer holds it, whatever the mission's order",
       "{ unitId = 5, x = 212, y = 0 }, { unitId = 6, x = 196, y = 0 }", {0, 0, 6, 0}},
      {"the aircraft standing on a stand holds it before one whose parking_id names it",
       "{ unitId = 5, x = 500, y = 500, parking_id = '08' }, { unitId = 6, x = 200.5, y = 0.5 }", {0, 0, 6, 0}},
      {"the aircraft standing 12 m from a stand holds it before one whose parking_id names it",
       "{ unitId = 5, x = 500, y = 500, parking_id = '08' }, { unitId = 6, x = 188, y = 0 }", {0, 0, 6, 0}},
      {"the aircraft standing on a stand holds it before one whose number names it",
       "{ unitId = 5, x = 500, y = 500, parking = '3' }, { unitId = 6, x = 200.5, y = 0.5, parking = '1' }",
       {6, 0, 6, 0}},
      {"the aircraft naming a stand holds it before one whose number names it",
       "{ unitId = 5, x = 500, y = 500, parking = '4' }, { unitId = 6, x = 500, y = 500, parking_id = '09' }",
       {0, 0, 0, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(holders(c.units), c.held);
  }
  // A repeated name's stands are taken nearest the aircraft first, and it spawns on the nearest.
  for (const auto& [x, named] : {std::pair{20.0, std::vector<std::size_t>{0, 1}}, std::pair{80.0, std::vector<std::size_t>{1, 0}}}) {
    SCOPED_TRACE(x);
    // At x 20, y 40 the two stands named "07" are 44.7 m and 89.4 m away, and at x 80 the
    // distances swap. The numbers in named are zero-based positions in parking_slots, not stand
    // numbers.
    const HeldStands held =
        held_stands(a, **kestrix::loads("u = { x = " + std::to_string(x) + ", y = 40, parking_id = '07' }")->find("u")->if_table());
    EXPECT_EQ(held.named, named);
    // No stand is within 15 m here, so the spawn stand comes from the named ones.
    EXPECT_EQ(held.spawn_stand(), named.front());
  }
}

}  // namespace

namespace {

// The holder a refusal names: an aircraft standing on the stand as itself, one holding it by a field alone with
// that field and where the aircraft stands.
TEST(Stands, TheHolderOfAStandASentenceNamesSaysWhyAFieldHoldsIt) {
  kestrix::Airport a;
  a.id = 72;
  a.parking_slots = {stand(1, "07", 0, 0), stand(2, "07", 100, 0), stand(3, "08", 200, 0), stand(4, "09", 300, 0)};
  kestrix::Mission m;
  m.mission = *kestrix::loads(
                   "mission = { coalition = { blue = { country = { { id = 2, plane = { group = { { groupId = 1, "
                   "name = 'G', route = { points = { { action = 'From Parking Area Hot', airdromeId = 72 } } }, "
                   "units = { { unitId = 5, name = 'On', x = 112, y = 0, parking = '1' }, "
                   "{ unitId = 6, name = 'Off', x = 500, y = 500, parking_id = '08' } } } } } } } } } }")
                   ->find("mission")
                   ->if_table();
  // The marking has to run first, because stand_holder explains the unit ids it left on the
  // stands.
  mark_parked_aircraft(m, a);
  // "On" is 12 m from stand 2 and so counts as standing on it: the name alone is enough. It also
  // holds stand 1 through parking = '1', 112 m away, and there the sentence gives the field and
  // the distance.
  EXPECT_EQ(stand_holder(m, a, a.parking_slots[1]), "'On' ('G')");
  EXPECT_EQ(stand_holder(m, a, a.parking_slots[0]),
            "'On' ('G'), whose parking names this stand while the aircraft stands 112.0 m from it, on stand 2 (07)");
  // "Off" stands at (500, 500): 300 and 500 m off stand 3 give 583.1 m, and 200 and 500 m off
  // stand 4 give 538.5 m. The nearest stand is therefore not the one its field names.
  EXPECT_EQ(stand_holder(m, a, a.parking_slots[2]),
            "'Off' ('G'), whose parking_id names this stand while the aircraft stands 583.1 m from it, on no stand "
            "(the nearest, 4 (09), is 538.5 m away)");
  // A free stand has no holder, which is returned as an empty string.
  EXPECT_EQ(stand_holder(m, a, a.parking_slots[3]), "");
}

}  // namespace
