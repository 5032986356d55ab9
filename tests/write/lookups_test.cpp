// Tests of the shared group and unit lookups and of the writing set's registration.
#include <gtest/gtest.h>

#include <algorithm>

#include "support.h"
#include "wendral/tools/groups/write.h"

namespace {

using namespace write_test;
namespace w = wendral::tools::write;

// Group ids and unit ids overlap on purpose: group 7 is a plane group and a ship group, unit 7 a
// ship's unit, 9 a static group whose unit is 10, and the neutral side holds group 20.
std::shared_ptr<kestrix::Mission> small_mission() {
  auto m = std::make_shared<kestrix::Mission>();
  // groupId 20.0 is written as a float on purpose: the lookups are asked for the integer 20 and
  // must still match it. Unit 21 has no name and unit 10 no name either, so the lookups cannot
  // depend on one.
  m->mission = kestrix::loads(R"(mission = { coalition = {
    blue = { country = { [1] = { id = 2, name = "USA",
      plane = { group = { [1] = { groupId = 7, name = "Plane", units = { [1] = { unitId = 30, name = "p1" } } } } },
      ship = { group = { [1] = { groupId = 7, name = "Ship", units = { [1] = { unitId = 7, name = "s1" } } } } },
      static = { group = { [1] = { groupId = 9, name = "Pad", units = { [1] = { unitId = 10, type = "FARP" } } } } },
    } } },
    neutrals = { country = { [1] = { id = 7, name = "Switzerland",
      vehicle = { group = { [1] = { groupId = 20.0, name = "Truck", units = { [1] = { unitId = 21 } } } } },
    } } },
  } })")->find("mission")->if_table()[0];
  return m;
}

// Id 7 is held by a plane group and a ship group of the same country; the plane group is met first
// and is the answer. Ids 9 and 20 show that static groups and the neutral side are searched too.
TEST(FindGroup, FirstInSearchOrderWithItsSideCountryAndCategory) {
  auto m = small_mission();
  struct Case {
    std::int64_t id;
    const char* side;
    const char* country;
    const char* category;
    const char* name;
  };
  for (const Case& c : {Case{7, "blue", "USA", "plane", "Plane"}, Case{9, "blue", "USA", "static", "Pad"},
                        Case{20, "neutrals", "Switzerland", "vehicle", "Truck"}}) {
    w::GroupRecord r = w::_find_group(*m, c.id);
    EXPECT_EQ(r.coalition, c.side) << c.id;
    EXPECT_EQ(r.country.name(), c.country) << c.id;
    EXPECT_EQ(r.category, c.category) << c.id;
    EXPECT_EQ(r.group.name(), c.name) << c.id;
  }
}

// A missing group is reported by an exception, not by an empty result as in the unit lookup below.
TEST(FindGroup, AnIdNoGroupHasIsRefusedWithTheLookupSentence) {
  auto m = small_mission();
  // A mission with no content at all must give the same sentence rather than fail on its absent
  // tables.
  auto empty = std::make_shared<kestrix::Mission>();
  for (auto* mission : {m.get(), empty.get()}) {
    try {
      w::_find_group(*mission, 30);  // a unit's id, no group's
      // Reached only when the lookup returns, since the expected path leaves through the
      // exception.
      FAIL() << "found";
    } catch (const wendral::NotInMission& e) {
      EXPECT_STREQ(e.what(), "group_id 30 is not a group in this mission; list_groups lists them.");
    }
  }
}

// Unit 7 is found in the ship group although two groups also carry the number 7: group ids play no
// part in this search.
TEST(FindUnit, SearchesMovingUnitsOnlyAndAnswersNothingOtherwise) {
  auto m = small_mission();
  auto ship = w::_find_unit(*m, 7);
  // The following lines dereference the result, so an empty one has to end the test here.
  ASSERT_TRUE(ship);
  EXPECT_EQ(ship->group.name(), "Ship");
  EXPECT_EQ(ship->unit.name(), "s1");
  EXPECT_FALSE(w::_find_unit(*m, 10));  // a static object's unit
  EXPECT_FALSE(w::_find_unit(*m, 9));   // a group's id only
  // Unit 21 stands on the neutral side, so the search covers more than the two fighting sides.
  EXPECT_TRUE(w::_find_unit(*m, 21));
  EXPECT_FALSE(w::_find_unit(kestrix::Mission(), 7));
}

// Both groups with id 7 appear: the walk does not drop a repeated id. Each name is dereferenced,
// so every group in the small mission must have one.
TEST(AllGroups, EveryGroupInTheWalkOrder) {
  auto m = small_mission();
  std::vector<std::string> seen;
  for (const auto& r : w::all_groups(*m)) seen.push_back(r.coalition + "/" + r.category + "/" + *r.group.name());
  EXPECT_EQ(seen, (std::vector<std::string>{"blue/plane/Plane", "blue/ship/Ship", "blue/static/Pad",
                                            "neutrals/vehicle/Truck"}));
}

// Keeps the order in which the server lists its tools, which the registry test below relies on.
std::vector<std::string> tool_names(mcp::Server& server) {
  std::vector<std::string> out;
  for (const auto& t : server.tools()) out.push_back(t->name);
  return out;
}

// Filtering the server's names by the five expected ones keeps the server's order, so one
// comparison checks both that each is registered exactly once and that they stand in this order,
// whatever other tools lie between them.
TEST(Registry, WritingToolsInTheirOrderOnlyWithoutReadOnly) {
  const std::vector<std::string> ours = {"set_briefing", "set_country_coalition", "set_start_time", "set_weather",
                                         "set_airbase_coalition"};
  wendral::App writable = wendral::build_server(false);
  std::vector<std::string> names = tool_names(*writable.server);
  std::vector<std::string> found;
  for (const auto& n : names)
    if (std::find(ours.begin(), ours.end(), n) != ours.end()) found.push_back(n);
  EXPECT_EQ(found, ours);
  auto validate = std::find(names.begin(), names.end(), "validate");
  // A positive distance means validate is listed after set_airbase_coalition.
  EXPECT_GT(validate - std::find(names.begin(), names.end(), "set_airbase_coalition"), 0);

  // With the read-only flag set, none of the five may be listed.
  wendral::App read_only = wendral::build_server(true);
  for (const auto& n : tool_names(*read_only.server))
    EXPECT_EQ(std::find(ours.begin(), ours.end(), n), ours.end()) << n;
}

// Three calls to one tool: without a session id it is refused and the parameter named, with the id
// alone it is accepted, and with an id no session has it is refused as not open.
TEST(Registry, SessionIsRequiredAndOptionalParametersMayBeLeftOut) {
  Server s;
  Call missing = s.call("set_briefing", json::object());
  EXPECT_TRUE(missing.refused);
  EXPECT_NE(missing.text.find("mission_id"), std::string::npos) << missing.text;
  std::string id = s.add(wendral::model_rules::new_mission());
  Call ok = s.call("set_briefing", {{"mission_id", id}});
  EXPECT_FALSE(ok.refused) << ok.text;
  Call closed = s.call("set_briefing", {{"mission_id", "00000000"}});
  EXPECT_TRUE(closed.refused);
  EXPECT_NE(closed.text.find("is not an open mission"), std::string::npos) << closed.text;
}

}  // namespace
