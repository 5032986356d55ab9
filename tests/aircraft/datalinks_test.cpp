// Tests of the datalink tables: new units, pasted groups, added flight-mates, unit order, mission values.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "wendral/mission/groups/aircraft_defaults.h"

namespace {

namespace ad = wendral::aircraft_defaults;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// The text is parsed as an assignment to t. The clone is taken before the parsed outer table goes
// away at the end of the statement, so the result stands on its own.
TableRef lua(const std::string& text) { return kestrix::loads("t = " + text)->find("t")->table()->clone(); }
// Dumping both sides to text lets one comparison cover a whole nested table.
std::string text(const TableRef& t) { return kestrix::dumps(Value(t)); }
std::vector<Value> ids(std::initializer_list<std::int64_t> v) {
  std::vector<Value> out;
  for (auto i : v) out.emplace_back(i);
  return out;
}
// Each key on the path must exist and hold a table, since nothing is checked on the way. The
// result refers into t, which must outlive it.
const Table& at(const Table& t, std::initializer_list<kestrix::Key> path) {
  const Table* cur = &t;
  for (const auto& k : path) cur = cur->find(k)->table();
  return *cur;
}

TEST(DefaultDatalinks, EveryDescriptor) {
  // The second argument is the unit's place in the group, counted from 1, and the ids are those of
  // the whole group in order. Place 3 is not the first, so flightLead is false, while place 1
  // below gets true.
  auto viper = ad::default_datalinks("F-16C_50", 3, ids({11, 12, 13, 14}));
  ASSERT_TRUE(viper);
  EXPECT_EQ(text(viper), text(lua(R"({Link16 = {settings = {missionChannel = 1, fighterChannel = 1,
      specialChannel = 1, transmitPower = 3, flightLead = false}, network = {teamMembers = {
      [1] = {missionUnitId = 11, TDOA = true}, [2] = {missionUnitId = 12, TDOA = true},
      [3] = {missionUnitId = 13, TDOA = true}, [4] = {missionUnitId = 14, TDOA = true}}, donors = {}}}})")));
  EXPECT_EQ(*at(*ad::default_datalinks("F-16C_50", 1, ids({11, 12})), {"Link16", "settings"}).find("flightLead"),
            Value(true));

  // The same Link16 table has a different shape for this type: its settings have no flightLead and
  // its members carry no TDOA.
  auto hornet = ad::default_datalinks("FA-18C_hornet", 1, ids({5}));
  EXPECT_EQ(text(hornet), text(lua(R"({Link16 = {settings = {AIC_Channel = 1, FF1_Channel = 2, FF2_Channel = 3,
      VOCA_Channel = 4, VOCB_Channel = 5, transmitPower = 0}, network = {teamMembers = {[1] = {missionUnitId = 5}},
      donors = {}}}})")));
  auto hog = ad::default_datalinks("A-10C_2", 2, ids({5, 6}));
  EXPECT_EQ(text(hog), text(lua(R"({SADL = {settings = {AirKey = 10, GatewayKey = 8, flightLead = false},
      network = {teamMembers = {[1] = {missionUnitId = 5}, [2] = {missionUnitId = 6}}, donors = {}}}})")));

  auto apache = ad::default_datalinks("AH-64D_BLK_II", 3, ids({11, 12, 13, 14}));
  const Table& presets = at(*apache, {"IDM", "network", "presets"});
  ASSERT_EQ(presets.size(), 10u);
  for (std::int64_t p = 1; p <= 10; ++p) {
    const Table& members = at(presets, {p, "members"});
    std::vector<Value> got;
    for (const auto& e : members) got.push_back(*e.value.table()->find("missionUnitId"));
    // The unit's own id leads the list and the others follow in group order. Place 3 owns id 13,
    // so the order is 13, 11, 12, 14 in all ten presets.
    EXPECT_EQ(got, ids({13, 11, 12, 14})) << p;
  }
  EXPECT_NE(&at(presets, {1, "members"}), &at(presets, {2, "members"})) << "no table is shared";
  const Table& settings = at(*apache, {"IDM", "settings", "presets"});
  // The number is padded to two characters, so preset 1 has a blank before its digit and preset 10
  // has none.
  EXPECT_EQ(*at(settings, {1}).find("presetName"), Value("PRESET 1"));
  EXPECT_EQ(*at(settings, {10}).find("presetName"), Value("PRESET10"));
  EXPECT_EQ(*at(settings, {10}).find("callSign"), Value("PRE10"));
  // The value follows the preset number at 4 and is 0 at 5.
  EXPECT_EQ(*at(settings, {4}).find("primaryFreq"), Value(std::int64_t{4}));
  EXPECT_EQ(*at(settings, {5}).find("primaryFreq"), Value(std::int64_t{0}));
  EXPECT_EQ(*at(settings, {9}).find("LB_Net"), Value(false));

  EXPECT_EQ(ad::default_datalinks("F-15C", 1, ids({1})), nullptr);
  // The place must lie within the id list even for a type that has no datalinks: place 2 of one id
  // throws, although place 1 just gave a null result.
  EXPECT_THROW(ad::default_datalinks("F-15C", 2, ids({1})), std::out_of_range);
}

TEST(RebuildDatalinks, PastedGroups) {
  // The units are chosen to differ: one with old members and donors, one with an empty network,
  // one whose descriptor does not fit its type, and one of a type without datalinks.
  auto group = lua(R"({units = {
      [1] = {type = "F-16C_50", unitId = 21, datalinks = {Link16 = {settings = {transmitPower = 2, flightLead = true},
             network = {teamMembers = {[1] = {missionUnitId = 1}}, donors = {[1] = {missionUnitId = 99}}}}}},
      [2] = {type = "FA-18C_hornet", unitId = 22, datalinks = {Link16 = {settings = {AIC_Channel = 7}, network = {}}}},
      [3] = {type = "A-10C_2", unitId = 23, datalinks = {Link16 = {settings = {}, network = {}}}},
      [4] = {type = "F-15C", unitId = 24, datalinks = {Link16 = {network = {}}}}}})");
  // The text is taken before the call because rebuild_datalinks changes the group in place.
  auto before3 = text(at(*group, {"units", 3}).find("datalinks")->table()->clone());
  ad::rebuild_datalinks(*group);
  // The settings survive the rebuild, while the old member 1 and the donor 99 are gone. The ids
  // now come from the group's own units.
  EXPECT_EQ(text(at(*group, {"units", 1}).find("datalinks")->table()->clone()),
            text(lua(R"({Link16 = {settings = {transmitPower = 2, flightLead = true}, network = {teamMembers = {
      [1] = {missionUnitId = 21, TDOA = true}, [2] = {missionUnitId = 22, TDOA = true},
      [3] = {missionUnitId = 23, TDOA = true}, [4] = {missionUnitId = 24, TDOA = true}}, donors = {}}}})")));
  // All four units are listed, whatever their type. Whether an entry carries TDOA depends on the
  // type that owns the list, not on the member.
  const Table& hornet_team = at(*group, {"units", 2, "datalinks", "Link16", "network", "teamMembers"});
  EXPECT_EQ(hornet_team.size(), 4u);
  EXPECT_FALSE(at(hornet_team, {1}).contains("TDOA"));
  EXPECT_EQ(*at(*group, {"units", 2, "datalinks", "Link16", "settings"}).find("AIC_Channel"), Value(std::int64_t{7}));
  EXPECT_EQ(text(at(*group, {"units", 3}).find("datalinks")->table()->clone()), before3)
      << "a descriptor of another type's name stays";

  auto apaches = lua(R"({units = {[1] = {type = "AH-64D_BLK_II", unitId = 31},
      [2] = {type = "AH-64D_BLK_II", unitId = 32, datalinks = {IDM = {settings = {presets = {[1] = {}, [2] = {}, [3] = {}}},
             network = {presets = {[1] = {members = {}}}}}}},
      [3] = {type = "UH-1H"}}})");
  ad::rebuild_datalinks(*apaches);
  const Table& presets = at(*apaches, {"units", 2, "datalinks", "IDM", "network", "presets"});
  // The network grows from one preset to ten, while the settings keep their three, as checked at
  // the end.
  ASSERT_EQ(presets.size(), 10u);
  const Table& members = at(presets, {10, "members"});
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(*at(members, {1}).find("missionUnitId"), Value(std::int64_t{32}));
  EXPECT_EQ(*at(members, {2}).find("missionUnitId"), Value(std::int64_t{31}));
  EXPECT_FALSE(at(members, {3}).contains("missionUnitId")) << "a unit without unitId still takes its place";
  EXPECT_EQ(at(*apaches, {"units", 2, "datalinks", "IDM", "settings", "presets"}).size(), 3u);
}

TEST(AddMember, Link16SadlAndIdm) {
  auto links = lua(R"({Link16 = {settings = {x = 1}, network = {teamMembers = {[1] = {missionUnitId = 1},
      [2] = {missionUnitId = 2}}, donors = {}}}})");
  // Cloned before the first call, so the second case also starts from two members.
  auto copy = links->clone();
  // Place 2 is taken, so the new member is put in there and the old second one moves to 3.
  ad::add_member(links.get(), "F-16C_50", Value(std::int64_t{9}), 2);
  const Table& team = at(*links, {"Link16", "network", "teamMembers"});
  EXPECT_EQ(*at(team, {2}).find("missionUnitId"), Value(std::int64_t{9}));
  EXPECT_EQ(*at(team, {2}).find("TDOA"), Value(true));
  EXPECT_EQ(*at(team, {3}).find("missionUnitId"), Value(std::int64_t{2}));
  // Place 7 lies beyond a team of two, so the member goes to the end, at 3.
  ad::add_member(copy.get(), "FA-18C_hornet", Value(std::int64_t{9}), 7);
  const Table& team2 = at(*copy, {"Link16", "network", "teamMembers"});
  EXPECT_EQ(team2.size(), 3u);
  EXPECT_EQ(*at(team2, {3}).find("missionUnitId"), Value(std::int64_t{9}));
  EXPECT_FALSE(at(team2, {3}).contains("TDOA"));

  // The gap is closed before the insertion: the member at key 3 moves to 2, the entry under a text
  // key is dropped, and the new one lands at 3.
  auto gappy = lua(R"({SADL = {network = {teamMembers = {[1] = {missionUnitId = 1}, [3] = {missionUnitId = 3},
      odd = {missionUnitId = 5}}}}})");
  ad::add_member(gappy.get(), "A-10C_2", Value(std::int64_t{9}), 3);
  EXPECT_EQ(text(gappy), text(lua(R"({SADL = {network = {teamMembers = {[1] = {missionUnitId = 1},
      [2] = {missionUnitId = 3}, [3] = {missionUnitId = 9}}}}})")));

  auto idm = lua(R"({IDM = {network = {presets = {[1] = {members = {[1] = {missionUnitId = 1}, [2] = {missionUnitId = 2},
      [5] = {missionUnitId = 5}}}, [2] = {members = {}}, [3] = "odd", [4] = {members = {[1] = {missionUnitId = 9}}}}}}})");
  // Here the place does not steer the insertion. The new entry goes after the highest key, so the
  // keys 1, 2 and 5 give 6, and the gap stays. A preset that is no table does not stop the others
  // from being filled.
  ad::add_member(idm.get(), "AH-64D_BLK_II", Value(std::int64_t{9}), 1);
  const Table& presets = at(*idm, {"IDM", "network", "presets"});
  EXPECT_EQ(*at(presets, {1, "members", 6}).find("missionUnitId"), Value(std::int64_t{9}));
  EXPECT_EQ(*at(presets, {1, "members", 6}).find("PRI_value"), Value(true));
  EXPECT_EQ(at(presets, {2, "members"}).size(), 1u);
  EXPECT_EQ(at(presets, {4, "members"}).size(), 1u) << "already listed";

  auto untouched = lua(R"({Link16 = {settings = {}}})");
  auto before = text(untouched);
  ad::add_member(untouched.get(), "F-16C_50", Value(std::int64_t{9}), 1);
  EXPECT_EQ(text(untouched), before) << "a descriptor without network";
  // Neither a null table nor a type without datalinks is an error, and the team keeps its three
  // members.
  ad::add_member(nullptr, "F-16C_50", Value(std::int64_t{9}), 1);
  ad::add_member(links.get(), "F-15C", Value(std::int64_t{9}), 1);
  EXPECT_EQ(at(*links, {"Link16", "network", "teamMembers"}).size(), 3u);
}

TEST(GroupOrderAndMissionValues, OrderAndEmptyValues) {
  // Number keys sort by value, so 9 comes before 10, which a sort by text would reverse. Text keys
  // follow the numbers.
  auto group = lua(R"({units = {[10] = {name = "ten"}, x = {name = "text"}, [9] = {name = "nine"}}})");
  std::vector<Value> names;
  for (const auto& u : ad::ordered_units(*group)) names.push_back(*u->find("name"));
  EXPECT_EQ(names, (std::vector<Value>{Value("nine"), Value("ten"), Value("text")}));

  // An empty text, a 0 and a missing property count as no value. That leaves "A" from the blue
  // planes, "H" from the blue helicopter and 3 from red.
  auto mission = lua(R"({coalition = {blue = {country = {[1] = {
      plane = {group = {[1] = {units = {[1] = {AddPropAircraft = {P = ""}}, [2] = {AddPropAircraft = {P = 0}},
                                          [3] = {AddPropAircraft = {P = "A"}}, [4] = {}}}}},
      helicopter = {group = {[1] = {units = {[1] = {AddPropAircraft = {P = "H"}}}}}}}}},
      red = {country = {[1] = {plane = {group = {[1] = {units = {[1] = {AddPropAircraft = {P = 3}}}}}}}}}}})");
  auto values = ad::mission_values_for(mission);
  EXPECT_EQ(values("P"), (std::vector<Value>{Value("A"), Value("H"), Value(std::int64_t{3})}));
  // The cast is sound because the table was not created const; only the helper at() hands it out
  // that way. The new false counts as no value, so the 3 disappears and two values remain.
  const_cast<Table&>(at(*mission, {"coalition", "red", "country", 1, "plane", "group", 1, "units", 1, "AddPropAircraft"}))
      .set("P", false);
  EXPECT_EQ(values("P").size(), 2u) << "read afresh at every call";
}

}  // namespace
