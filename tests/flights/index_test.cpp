// The naming index the group builders carry from one call to the next (ground, ship and flight builders alike):
// after every kind of edit, what the next builder call would be answered from equals the mission read afresh.
#include <gtest/gtest.h>

#include <functional>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "kestrix/table_text.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/tools/sites/templates.h"
#include "wendral/tools/groups/write.h"

namespace {

using namespace write_test;
namespace naming = wendral::naming;
using kestrix::Table;
using kestrix::Value;

// The catalogue's types, and the action table reader's view of them, as the server's start-up installs them.
const bool types_installed = (wendral::aircraft_registry::register_types(),
                              wendral::dcs_task_filter::set_airframe_lookup(
                                  wendral::dcs_task_filter::airframe_from_type_maps),
                              true);

// An installation without the editor's tables.
struct NoInstall {
  // The destructor's body runs before the members are destroyed, so the cache is emptied while the
  // variable and the directory are still in place; the directory then goes before the environment
  // scope.
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  NoInstall() {
    // The path has to be set before the cache is cleared: tables read by an earlier test in the
    // same process could otherwise still answer here.
    env.set("DCS_INSTALL_PATH", dir.install("dcs"));
    wendral::dcs_task_filter::clear_cache();
  }
  // Clearing again on the way out keeps whatever was cached under this temporary path from
  // reaching the next test.
  ~NoInstall() { wendral::dcs_task_filter::clear_cache(); }
};

// What the next builder call would be answered from, against a fresh walk of the mission.
void expect_index_fresh(Server& s, const std::string& id, const std::string& after) {
  wendral::Session& session = s.pool().get(id);  // the next call reaching the session
  json carried;
  {
    // Both reads call the same function on the same mission, and only the open scope tells them
    // apart. The inner braces must therefore close before the comparison, or the carried index
    // would be compared with itself.
    naming::IndexScope scope(session);
    carried = naming::_index_contents(*session.mission);
  }
  EXPECT_EQ(carried, naming::_index_contents(*session.mission)) << "after " << after;
}

// Gives the live table inside the session's mission, not a copy, so writes through it change the
// tree without any tool call. The group must exist, and the reference is of use only while the
// group stays in the mission.
Table& group_node(Server& s, const std::string& id, std::int64_t group_id) {
  return *wendral::tools::write::_find_group(*s.session(id).mission, group_id).group.node();
}

// Arguments for add_vehicle_group. Only x sets one group's place apart from another's, so callers
// give each build its own x.
json vehicles(const std::string& id, const std::string& name, double x, int count = 2) {
  return {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"}, {"vehicle_type", "M-1 Abrams"},
          {"name", name}, {"position", {{"x", x}, {"y", 300000.0}}}, {"count", count}};
}

// Arguments for create_cap_flight_v2, which names its type and place keys differently from the
// vehicle tool. Every flight has two aircraft, which the tail number expectations below count on.
json flight(const std::string& id, const std::string& name, double x) {
  return {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"}, {"aircraft_type", "F-16C_50"},
          {"name", name}, {"spawn_position", {{"x", x}, {"y", 600000.0}}}, {"count", 2}};
}

TEST(NamingIndex, EveryEditLeavesTheNextBuildersAnswersAsAFreshWalkGivesThem) {
  NoInstall no_install;
  Server s;
  const std::string id = s.pool().new_mission("Caucasus").session_id;
  // The edits below capture these ids by reference and fill them as they run, so a later edit sees
  // the id an earlier one stored.
  std::int64_t first = 0, second = 0, jets = 0;
  std::optional<wendral::tools::templates::UndoPoint> point;
  // Uses EXPECT rather than ASSERT because a gtest ASSERT cannot be used in a lambda that returns
  // a value; a refusal is recorded and the run goes on.
  auto ok = [&s](const std::string& tool, const json& args) {
    Call r = s.call(tool, args);
    EXPECT_FALSE(r.refused) << tool << ": " << r.text;
    return r.reply;
  };
  // The order matters: each edit works on the mission the earlier ones left, and the index is
  // compared after every single one, so a failure names the edit that caused it.
  const std::vector<std::pair<std::string, std::function<void()>>> edits = {
      {"a first group", [&] { first = ok("add_vehicle_group", vehicles(id, "Alpha", -10000))["group_id"]; }},
      {"a second group, the index carried",
       [&] { second = ok("add_vehicle_group", vehicles(id, "Bravo", -10500, 3))["group_id"]; }},
      {"a ship group", [&] {
         ok("add_ship_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                   {"ship_type", "CVN_71"}, {"name", "Boat"},
                                   {"position", {{"x", -50000.0}, {"y", 200000.0}}}});
       }},
      {"two flights", [&] {
         // Only the first flight's id is kept. The second must be built straight after it, because
         // the in-place edit further down finds Eagle as jets + 1.
         jets = ok("create_cap_flight_v2", flight(id, "Viper", -300000))["group_id"];
         ok("create_cap_flight_v2", flight(id, "Eagle", -302000));
       }},
      {"a refused build", [&] { EXPECT_TRUE(s.call("add_vehicle_group", vehicles(id, "Alpha", 0)).refused); }},
      {"a raw write", [&] {
         ok("set_raw_lua", {{"mission_id", id}, {"path", "weather.enable_fog"}, {"value", true}});
       }},
      {"a group renamed", [&] {
         ok("modify_group", {{"mission_id", id}, {"group_id", first}, {"name", "Renamed"}});
       }},
      {"a unit renamed", [&] {
         // The unit id is read from the tree, taking the group's first unit, since the build's
         // reply is kept only for its group id.
         const std::int64_t unit =
             *kestrix::whole_number(kestrix::_lua_list(group_node(s, id, second).find("units"))[0].table()->find("unitId"));
         ok("modify_unit", {{"mission_id", id}, {"unit_id", unit}, {"name", "Bravo-Lead"}});
       }},
      {"units added to a group", [&] {
         ok("add_unit_to_group", {{"mission_id", id}, {"group_id", second}, {"count", 2}});
       }},
      {"an aircraft added to a flight", [&] {
         ok("add_unit_to_group", {{"mission_id", id}, {"group_id", jets}, {"count", 1}});
       }},
      {"a group cloned", [&] { ok("clone_group", {{"mission_id", id}, {"group_id", second}}); }},
      {"a flight cloned", [&] { ok("clone_group", {{"mission_id", id}, {"group_id", jets}}); }},
      {"a group deleted", [&] { ok("delete_group", {{"mission_id", id}, {"group_id", first}}); }},
      {"a flight deleted", [&] { ok("delete_group", {{"mission_id", id}, {"group_id", jets}}); }},
      {"the tree edited in place: a unit's name, id, tail number and callsign, a group's EPLRS", [&] {
         // Nothing from here to the end of this edit goes through a tool, so no call reports the
         // change; the next builder must still be answered from the edited tree.
         Table& g = group_node(s, id, second);
         // The second unit is taken because the first already carries the name Bravo-Lead, and
         // both names are looked for at the end.
         Table& unit = *kestrix::_lua_list(g.find("units"))[1].table();
         unit.set("name", Value("Edited"));
         unit.set("unitId", Value(std::int64_t{9000}));
         // Viper's flight has just been deleted, so the aircraft edit goes to Eagle, the flight
         // built right after it.
         Table& eagle = *wendral::tools::write::_find_group(*s.session(id).mission, jets + 1).group.node();
         Table& pilot = *kestrix::_lua_list(eagle.find("units"))[0].table();
         pilot.set("onboard_num", Value("777"));
         kestrix::child_table(&pilot, "callsign")->set("name", Value("Uzi91"));
         Table& waypoint = *kestrix::_lua_list(kestrix::child_table(&g, "route")->find("points"))[0].table();
         // The tables nest as WrappedAction, params, action, EPLRS, params. The innermost groupId
         // of 7 is what eplrs_ground must list at the end.
         kestrix::TableRef action = Table::make(), params = Table::make(), wrapped = Table::make(),
                           wrapped_params = Table::make();
         params->set("groupId", Value(std::int64_t{7}));
         params->set("value", Value(true));
         action->set("id", Value("EPLRS"));
         action->set("params", Value(params));
         wrapped_params->set("action", Value(action));
         wrapped->set("id", Value("WrappedAction"));
         wrapped->set("params", Value(wrapped_params));
         // The task is appended to the waypoint's own list, so it lands in the mission itself.
         wendral::ground_groups::tasks_of(waypoint).push_back(Value(wrapped));
       }},
      {"a build after the edit", [&] { ok("add_vehicle_group", vehicles(id, "Charlie", -11000)); }},
      {"an undo point taken", [&] { point = wendral::tools::templates::_undo_point(*s.session(id).mission); }},
      {"a group built", [&] { ok("add_vehicle_group", vehicles(id, "Delta", -11500)); }},
      {"the build undone", [&] { wendral::tools::templates::_undo_to(*s.session(id).mission, *point); }},
      {"a build after the undo", [&] { ok("add_vehicle_group", vehicles(id, "Echo", -12000)); }},
  };
  for (const auto& [what, edit] : edits) {
    edit();
    expect_index_fresh(s, id, what);
  }
  // The answers themselves: the names the last builds gave skip every name the edits left.
  const json names = naming::_index_contents(*s.session(id).mission)["unit_names"];
  for (const char* want : {"Bravo-Lead", "Edited", "Charlie-1", "Echo-2", "Boat-1"})
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
  // Alpha and Viper went with their deleted groups, and Delta with the undo. The refused second
  // Alpha build must not have left its name either.
  for (const char* gone : {"Alpha-1", "Delta-1", "Viper-1"})
    EXPECT_EQ(std::find(names.begin(), names.end(), gone), names.end()) << gone;
  const json contents = naming::_index_contents(*s.session(id).mission);
  // At least 9000 rather than exactly, as Charlie and Echo were built after that id was written
  // and may have numbered their units above it.
  EXPECT_GE(contents["top_unit_id"].get<std::int64_t>(), 9000);
  EXPECT_EQ(contents["eplrs_ground"], json::array({7}));
  // Searching the dumped text finds the number without depending on how the tails are laid out
  // under the country.
  EXPECT_NE(contents["tails"]["USA"].dump().find("777"), std::string::npos);
}

TEST(NamingIndex, TailNumbersFollowTheEditorAcrossCarriedBuildsAndAnEditBetweenThem) {
  NoInstall no_install;
  Server s;
  const std::string id = s.pool().new_mission("Caucasus").session_id;
  auto tails = [&](std::int64_t group_id) {
    std::vector<std::string> out;
    for (const kestrix::Unit& u : wendral::tools::write::_find_group(*s.session(id).mission, group_id).group.units())
      out.push_back(*kestrix::text_field(*u.node(), "onboard_num"));
    return out;
  };
  auto make = [&](const std::string& name, double x) {
    Call r = s.call("create_cap_flight_v2", flight(id, name, x));
    EXPECT_FALSE(r.refused) << r.text;
    return r.reply["group_id"].get<std::int64_t>();
  };
  // The two builds run in this order, so A takes 010 and 011 and B goes on with 012 and 013.
  const std::int64_t a = make("A", -300000), b = make("B", -302000);
  EXPECT_EQ(tails(a), (std::vector<std::string>{"010", "011"}));
  EXPECT_EQ(tails(b), (std::vector<std::string>{"012", "013"}));
  const std::int64_t lead = *kestrix::whole_number(
      kestrix::_lua_list(group_node(s, id, a).find("units"))[0].table()->find("unitId"));
  // Moving A's lead to 300 leaves 010 as the one gap below 014. ASSERT stops the test here because
  // both later expectations rest on that gap.
  ASSERT_FALSE(s.call("modify_unit", {{"mission_id", id}, {"unit_id", lead}, {"onboard_num", "300"}}).refused);
  // 010 is free again; the wingman goes on from the lead's number past every taken one.
  EXPECT_EQ(tails(make("C", -304000)), (std::vector<std::string>{"010", "014"}));
  // C has filled 010 and 014, so 010 to 014 are all taken and D gets the next two. The lone 300
  // does not pull the numbering up to it.
  EXPECT_EQ(tails(make("D", -306000)), (std::vector<std::string>{"015", "016"}));
}

// A builder's call through the server reaches its session once, what runs around every writing call included, so
// that the index one build leaves is the one the next build is answered from.
TEST(NamingIndex, ABuildThroughTheServerReachesItsSessionOnce) {
  NoInstall no_install;
  Server s;
  const std::string id = s.pool().new_mission("Caucasus").session_id;
  // The session is fetched once, before the loop, so that reading its counter does not itself
  // reach the session and upset the count.
  wendral::Session& session = s.session(id);
  // The second vehicle build is the one with an index already carried; the flight checks the same
  // across a change of builder.
  const std::pair<const char*, json> builds[] = {
      {"add_vehicle_group", vehicles(id, "Alpha", -10000)},
      {"add_vehicle_group", vehicles(id, "Bravo", -10500)},
      {"create_cap_flight_v2", flight(id, "Viper", -300000)},
  };
  for (const auto& [tool, args] : builds) {
    const std::uint64_t before = session.reached;
    ASSERT_FALSE(s.call(tool, args).refused) << tool;
    // Exactly one more is required: a second reach within the same call would fail here even
    // though the build itself succeeded.
    EXPECT_EQ(session.reached, before + 1) << tool << " " << args["name"];
  }
}

}  // namespace

// A group's units named in turn from where the last search ended get the names the search from 1 gives, taken
// names anywhere among them (the mission's or a builder's own) skipped alike.
TEST(NamingIndex, UnitNamesInTurnAreThoseOfTheSearchFromOne) {
  // Nothing taken, the first number taken, scattered gaps, and a solid run from 1. G-x and H-1
  // share the set but can never equal a numbered G name.
  const std::set<std::string> cases[] = {
      {},
      {"G-1"},
      {"G-2", "G-3", "G-7", "G-8", "G-9", "G-20", "G-x", "H-1"},
      {"G-1", "G-2", "G-3", "G-4", "G-5"},
  };
  for (const std::set<std::string>& mission : cases) {
    // Each way of searching keeps its own set, so a wrong name from one cannot hide or cause a
    // difference in the other.
    std::set<std::string> by_search = mission, in_turn = mission;
    naming::TakenNames taken(mission);
    // One starting number per set, carried across the rounds; sharing one would let a search begin
    // past names its own set still has free.
    std::int64_t from = 1, from_taken = 1;
    // Enough rounds to pass every gap: the third case gives G-1, G-4, G-5, G-6, G-10 and so on,
    // steps over G-20 and ends at G-31.
    for (int i = 0; i < 25; ++i) {
      const std::string expected = naming::unit_name(by_search, "G");
      // The name must be added before the next round, or the search from 1 would return it again.
      by_search.insert(expected);
      const std::string got = naming::unit_name(in_turn, "G", from);
      in_turn.insert(got);
      const std::string got_taken = naming::unit_name(taken, "G", from_taken);
      taken.insert(got_taken);
      EXPECT_EQ(got, expected);
      EXPECT_EQ(got_taken, expected);
    }
  }
}
