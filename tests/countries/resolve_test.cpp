// Binding a country through the side's roster: a new mission lists its countries only by id, an opened
// file may too, and the refusals name the roster as the mission holds it.
#include <gtest/gtest.h>

#include <set>

#include "env.h"
#include "kestrix/lua_table.h"
#include "wendral/gamedata/theater_names.h"
#include "wendral/install/ed_countries.h"
#include "wendral/install/ed_default_coalitions.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/open/sessions.h"

namespace {

using namespace wendral;
using namespace wendral::coalitions;

using countries_test::refusal;

std::size_t tables_on(const kestrix::Table& mission, const char* side) {
  return mission.find("coalition")->table()->find(side)->table()->find("country")->table()->size();
}

class Resolve : public countries_test::BareMachine {
 protected:
  void SetUp() override {
    BareMachine::SetUp();
    set("WENDRAL_DATA_DIR", tmp.dir("terrain"));
  }
};

TEST_F(Resolve, EveryDefaultCountryOfBothSidesOnANewMissionOfEachMap) {
  std::set<std::string> maps;
  for (const auto& row : theater_names::TO_CLASS()) maps.insert(row.second);
  const ed_default_coalitions::Roster roster = ed_default_coalitions::roster();
  ASSERT_FALSE(roster.blue.empty());
  ASSERT_FALSE(roster.red.empty());
  SessionManager pool;
  std::size_t made = 0;
  for (const std::string& map : maps) {
    SCOPED_TRACE(map);
    Session* s = nullptr;
    try {
      s = &pool.new_mission(map);
    } catch (const std::exception&) {
      continue;  // a map this build cannot make without its terrain data
    }
    ++made;
    kestrix::Table& mission = *s->mission->mission;
    for (const auto& [side, ids] : {std::pair{"blue", &roster.blue}, std::pair{"red", &roster.red}})
      for (std::int64_t id : *ids) {
        auto country = ed_countries::by_id(id);
        ASSERT_TRUE(country) << id;
        kestrix::TableRef node = resolve_country(mission, side, country->name);
        EXPECT_EQ(kestrix::whole_number(node->find("id")), id) << country->name;
        // Asked again, the same table answers: one table per country.
        EXPECT_EQ(resolve_country(mission, side, country->name).get(), node.get()) << country->name;
      }
    EXPECT_EQ(tables_on(mission, "blue"), roster.blue.size());
    // The tables made for placing hold no object, so the save writes none of them.
    kestrix::TableRef saved = model_rules::mission_table(*s->mission);
    EXPECT_EQ(tables_on(*saved, "blue"), 0u);
    EXPECT_EQ(tables_on(*saved, "red"), 0u);
  }
  EXPECT_GE(made, 2u);
}

TEST_F(Resolve, RosterOnlyCountriesOfAnOpenedFileAndTheRefusalsNamingTheRoster) {
  // USA has a table; CJTF Blue (80) and Russia (0) stand on their sides only by id.
  auto m = *kestrix::loads(
                "mission = { coalitions = { blue = { 2, 80 }, red = { 0 } }, coalition = {"
                " blue = { name = 'blue', country = { { id = 2, name = 'USA', plane = { group = { {} } } } } },"
                " red = { name = 'red', country = {} } } }")
                ->find("mission")
                ->if_table();
  struct Case {
    const char* side;
    const char* country;
    std::int64_t id;
  };
  for (Case c : {Case{"blue", "Combined Joint Task Forces Blue", 80}, Case{"red", "russia", 0}, Case{"blue", "USA", 2}})
    EXPECT_EQ(kestrix::whole_number(resolve_country(*m, c.side, c.country)->find("id")), c.id) << c.country;
  EXPECT_EQ(tables_on(*m, "blue"), 2u);

  struct Refused {
    const char* side;
    const char* country;
    const char* text;
  };
  for (Refused c : {
           Refused{"red", "CJTF Blue",
                   "Country 'CJTF Blue' is on the 'blue' coalition, not 'red', so units for it would not be on the side "
                   "you asked for. Either move it with set_country_coalition(country='CJTF Blue', coalition='red'), "
                   "or use a country already on 'red': Russia."},
           Refused{"blue", "Russia",
                   "Country 'Russia' is on the 'red' coalition, not 'blue', so units for it would not be on the side "
                   "you asked for. Either move it with set_country_coalition(country='Russia', coalition='blue'), or "
                   "use a country already on 'blue': CJTF Blue, USA."},
       })
    EXPECT_EQ(refusal([&] { resolve_country(*m, c.side, c.country); }), c.text) << c.country;
  auto unassigned = unassigned_countries(*m);
  for (const char* name : {"USA", "CJTF Blue", "Russia"})
    EXPECT_EQ(std::count(unassigned.begin(), unassigned.end(), name), 0) << name;
}

}  // namespace
