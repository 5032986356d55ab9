// The task flight builder on a new Caucasus mission: the order of its refusals, one build per surface, the
// count and held-stand rules, and the TACAN beacon rules.
#include <gtest/gtest.h>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "kestrix/table_text.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/groups/stands.h"
#include "wendral/tools/flights/task_tools.h"
#include "wendral/tools/groups/write.h"
#include "wendral/mission/warehouses/airfield_sides.h"
#include "wendral/mission/maps/mission_map.h"

namespace {

using namespace write_test;
namespace tt = wendral::tools::task_tools;

// Serves both as the default airfield of a built flight and as the value expected in the stored
// waypoint's airdromeId. BATUMI + 1 is used below as the id of another airfield, so a replacement
// id would need an existing airfield right after it.
constexpr std::int64_t BATUMI = 22;

// The catalogue's types, and the action table reader's view of them, as the server's start-up installs them.
const bool types_installed = (wendral::aircraft_registry::register_types(),
                              wendral::dcs_task_filter::set_airframe_lookup(
                                  wendral::dcs_task_filter::airframe_from_type_maps),
                              true);

// A new Caucasus mission in a writing server over an installation without the editor's tables.
struct Flights {
  // Members are destroyed in reverse order, so the server goes first, then the temporary
  // directory, and the environment last. Moving env further down would restore the variable while
  // the server and the directory still exist.
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  Server s;
  // The tests read this as the current session. Saving and reopening gives another id, which has
  // to be stored here before make() or group() can reach the reopened mission.
  std::string id;
  // An empty install means a directory made for this test alone. The server member is already
  // built when this body runs, so the path is set after the server starts but before the mission
  // is made.
  explicit Flights(const std::string& install = "") {
    env.set("DCS_INSTALL_PATH", install.empty() ? dir.install("dcs") : install);
    // The filter keeps what it read in a cache that outlives one test. It is cleared after the
    // path is set, so the next read goes to this installation and not to the one an earlier test
    // used.
    wendral::dcs_task_filter::clear_cache();
    id = s.pool().new_mission("Caucasus").session_id;
  }
  // The destructor body runs before the members are destroyed, so the tables read from this
  // installation are dropped while its directory still exists, and the next test does not inherit
  // them.
  ~Flights() { wendral::dcs_task_filter::clear_cache(); }
  // Calls a tool with a complete, valid airfield request of which a test states just the
  // differences. With no arguments it asks for one blue USA F-16C_50 named 'Viper' at Batumi, so a
  // second flight in the same mission needs its own name.
  Call make(const std::string& tool, json args) {
    json base = {{"mission_id", id}, {"name", "Viper"}, {"aircraft_type", "F-16C_50"}, {"coalition", "blue"},
                 {"country", "USA"}, {"airdrome_id", BATUMI}};
    // Replaces whole top-level values. A nullptr is sent as a JSON null and does not remove the
    // key: {"airdrome_id", nullptr} overrides Batumi with null, which is how the tests below ask
    // for an air start or a pad.
    for (auto& [k, v] : args.items()) base[k] = v;
    return s.call(tool, base);
  }
  // Looks the group up in the session's mission on each call, so what a test inspects is the
  // stored group and not the tool's reply about it.
  kestrix::Group group(std::int64_t gid) {
    return wendral::tools::write::_find_group(*s.session(id).mission, gid).group;
  }
  // Dereferences the position unchecked, so it is meant for units that were placed with
  // coordinates.
  std::pair<double, double> position(const kestrix::Unit& u) { return *u.position(); }
};

// Many cases carry two faults at once, and the expected text belongs to the one that must be met
// first, so together the cases pin the order of the checks. Reordering the checks in the builder
// breaks this test even when each refusal keeps its wording.
TEST(TaskFlight, RefusalsComeInTheBuildersOrderAndLeaveTheMissionAsItWas) {
  Flights f;
  ASSERT_FALSE(f.make("create_cap_flight_v2", {{"name", "Taken"}}).refused);
  // The flight just built changed the session. The flag is lowered before the baseline is taken,
  // so the states compared after the refusals start from a session that is not marked as changed.
  f.s.session(f.id).dirty = false;
  const std::string before = saved_state(f.s.session(f.id));
  struct Case {
    json args;
    const char* tool;
    const char* starts;  // the refusal of the first fault met
  };
  // Read in sequence, the first cases form a chain: a taken name beats an unknown type, that beats
  // a bad count, that beats a task not offered, that beats an unknown country, that beats a bad
  // start type. Keys left out keep the defaults of make(), so a case giving just spawn_position
  // also carries Batumi, and the two places conflict.
  const Case cases[] = {
      {{{"name", "Taken"}, {"aircraft_type", "F-99"}}, "create_cap_flight_v2", "A group named 'Taken' already exists"},
      {{{"aircraft_type", "F-99"}, {"count", 5}}, "create_cap_flight_v2", "Aircraft type 'F-99'"},
      {{{"aircraft_type", "E-3A"}, {"count", 5}}, "create_cas_flight", "count must be from 1 to 4"},
      {{{"aircraft_type", "E-3A"}, {"country", "Narnia"}}, "create_cas_flight",
       "DCS does not offer the group task CAS for E-3A. Nothing was built."},
      {{{"country", "Narnia"}, {"start_type", "taxi"}}, "create_cap_flight_v2", "Narnia"},
      {{{"start_type", "taxi"}, {"spawn_position", {{"x", 0}, {"y", 0}}}}, "create_cap_flight_v2",
       "start_type must be 'cold', 'hot' or 'runway'"},
      {{{"spawn_position", {{"x", 0}, {"y", 0}}}, {"skill", "Veteran"}}, "create_cap_flight_v2",
       "airdrome_id and spawn_position were all given"},
      // An air start is asked for by its place, not by a start type: the refusal says how.
      {{{"start_type", "air"}}, "create_cap_flight_v2",
       "start_type 'air' is no start type: an air start is made by leaving out airdrome_id and pad_group_id and giving "
       "spawn_position (spawn_altitude_m and spawn_speed_kmh are optional), with no start_type. Nothing was built."},
      {{{"start_type", "Air"}}, "create_sead_flight_v2", "start_type 'Air' is no start type: an air start is made by"},
      {{{"airdrome_id", nullptr}, {"parking_ids", {3}}, {"pad_unit_id", 1}}, "create_cap_flight_v2",
       "parking_ids pins spots at an AIRFIELD"},
      {{{"airdrome_id", nullptr}, {"pad_unit_id", 1}, {"skill", "Veteran"}}, "create_cap_flight_v2",
       "pad_unit_id names a unit WITHIN a pad group"},
      {{{"spawn_altitude_m", 3000}, {"spawn_speed_kmh", 500}, {"skill", "Veteran"}}, "create_cap_flight_v2",
       "spawn_altitude_m is for an AIR start and airdrome_id was also given"},
      {{{"skill", "Veteran"}, {"parking_ids", {99999}}}, "create_cap_flight_v2",
       "skill 'Veteran' is not a DCS skill token"},
      {{{"parking_ids", {99999}}, {"start_type", "runway"}}, "create_cap_flight_v2",
       "parking_ids with start_type='runway' does nothing"},
      {{{"parking_ids", {99999}}}, "create_cap_flight_v2", "parking_ids: no stand 99999 at Batumi."},
      {{{"airdrome_id", nullptr}}, "create_cap_flight_v2", "with no airdrome_id this is an AIR start"},
      {{{"airdrome_id", nullptr}, {"pad_group_id", 4242}}, "create_cap_flight_v2",
       "pad_group_id 4242 is not a group in this mission. Nothing was built."},
  };
  // The cases share one mission, so a refusal that left something behind would also disturb the
  // cases after it. The state is therefore compared with the same baseline after each call and not
  // once at the end.
  for (const Case& c : cases) {
    Call r = f.make(c.tool, c.args);
    ASSERT_TRUE(r.refused) << c.args.dump();
    // The text is searched for anywhere in the refusal, so a tool may put words before it. The
    // arguments are printed on failure because the loop gives no other hint of which case it was
    // in.
    EXPECT_NE(r.text.find(c.starts), std::string::npos) << c.args.dump() << "\n" << r.text;
    EXPECT_EQ(saved_state(f.s.session(f.id)), before) << c.args.dump();
  }
  // The ids a refused build would have drawn are not spent.
  Call next = f.make("create_cap_flight_v2", {{"name", "Next"}});
  ASSERT_FALSE(next.refused) << next.text;
  // 'Taken' holds group 1 and unit 1. The refused calls in between took no number, so this flight
  // gets group 2 and unit 2; a builder that drew ids before its last check would give higher ones
  // here.
  EXPECT_EQ(next.reply["group_id"], 2);
  EXPECT_EQ(next.reply["unit_ids"], json::array({2}));
}

// A start type given with an air start is refused, 'cold' too: an air start has none, and a caller who names one
// asked for a ground start; left to its default, the same call is an air start, and 'cold' at an airfield parks.
TEST(TaskFlight, AStartTypeGivenWithAnAirStartIsRefused) {
  // The null is needed because make() would otherwise fill in Batumi, and the call would be
  // refused for naming two places before the start type rule came into question.
  const json air = {{"airdrome_id", nullptr}, {"spawn_position", {{"x", -200000}, {"y", 600000}}}};
  // Works on a copy of the air start, so the cases stay independent and the plain one below can
  // still use the original.
  auto with = [&](json extra) {
    json args = air;
    for (auto& [k, v] : extra.items()) args[k] = v;
    return args;
  };
  // The whole message is compared here, not a part of it, and it repeats the start type as the
  // caller spelled it. That is why the 'Cold' case needs its own text with the capital letter.
  const std::string refusal =
      "start_type 'cold' is for a ground start, and spawn_position (an air start) was given with no airdrome_id or "
      "pad_group_id: an air start has no start type. Drop start_type for an air start at spawn_position, or give "
      "airdrome_id or pad_group_id for a ground start. Nothing was changed.";
  struct Case {
    const char* tool;
    json args;
    std::string refused;  // empty: built
  } cases[] = {
      {"create_untasked_flight", with({{"start_type", "cold"}}), refusal},
      {"create_untasked_flight", with({{"start_type", "Cold"}}),
       "start_type 'Cold' is for a ground start, and spawn_position (an air start) was given with no airdrome_id or "
       "pad_group_id: an air start has no start type. Drop start_type for an air start at spawn_position, or give "
       "airdrome_id or pad_group_id for a ground start. Nothing was changed."},
      {"create_cap_flight_v2", with({{"start_type", "cold"}}), refusal},
      {"create_untasked_flight", air, ""},
      {"create_untasked_flight", {{"start_type", "cold"}}, ""},
  };
  // A new mission is made for each case because two of the cases build a flight, and both use the
  // default name 'Viper'. In a shared mission the second would be refused for its name.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args.dump());
    Flights f;
    const std::string before = saved_state(f.s.session(f.id));
    Call r = f.make(c.tool, c.args);
    if (c.refused.empty()) {
      ASSERT_FALSE(r.refused) << r.text;
      // The expected surface follows from the arguments: the plain air case has spawn_position and
      // gives "air", while the last case has just start_type 'cold', keeps Batumi from make() and
      // gives "airfield".
      EXPECT_EQ(r.reply["spawn"]["surface"], c.args.contains("spawn_position") ? "air" : "airfield");
      continue;
    }
    ASSERT_TRUE(r.refused);
    EXPECT_EQ(r.text, c.refused);
    EXPECT_EQ(saved_state(f.s.session(f.id)), before);
  }
}

// Follows one two-ship from the reply to the stored group, then uses the stands it took to test
// the rule on held stands. The later steps depend on this flight staying in the mission.
TEST(TaskFlight, AnAirfieldStartParksOnFreeStandsAndPinsRefuseTheHeldOnes) {
  Flights f;
  // "WARM" is accepted as another word for a hot start, in capitals too; the waypoint below must
  // then carry the editor's own hot parking type and action.
  Call r = f.make("create_sead_flight_v2", {{"count", 2}, {"start_type", "WARM"}});
  ASSERT_FALSE(r.refused) << r.text;
  kestrix::Group g = f.group(r.reply["group_id"]);
  const kestrix::Table& wp = *kestrix::_lua_list(g.node()->find("route")->table()->find("points"))[0].table();
  EXPECT_EQ(*wp.find("type")->if_text(), "TakeOffParkingHot");
  EXPECT_EQ(*wp.find("action")->if_text(), "From Parking Area Hot");
  EXPECT_EQ(kestrix::whole_number(wp.find("airdromeId")), BATUMI);
  // The waypoint stores metres per second: 500 km/h divided by 3.6 is about 138.89. The tolerance
  // is there because that quotient has no exact binary form.
  EXPECT_NEAR(*wp.find("speed")->if_real(), 500 / 3.6, 1e-9);
  const json stands = r.reply["spawn"]["allocated_parking"];
  ASSERT_EQ(stands.size(), 2u);
  EXPECT_NE(stands[0], stands[1]);
  // The reply lists stands as numbers while the unit stores its stand as text, hence the
  // conversion. Comparing the second unit also shows that the order of the list is the order of
  // the units.
  EXPECT_EQ(*g.units()[1].node()->find("parking")->if_text(), std::to_string(stands[1].get<int>()));
  // Tail numbers are text of three digits, counted up through the flight: 010 for the lead and 011
  // for the wingman. Stored as plain numbers they would lose the leading zero.
  EXPECT_EQ(*g.units()[0].node()->find("onboard_num")->if_text(), "010");
  EXPECT_EQ(*g.units()[1].node()->find("onboard_num")->if_text(), "011");

  // The flight holds two stands of Batumi and none of another airfield.
  auto held_at = [&](std::int64_t airdrome) {
    kestrix::Mission& m = *f.s.session(f.id).mission;
    kestrix::Airport field = *m.terrain->airport_by_id(airdrome);
    wendral::stands::mark_parked_aircraft(m, field);
    return std::count_if(field.parking_slots.begin(), field.parking_slots.end(),
                         [](const kestrix::ParkingSlot& s) { return s.unit_id.has_value(); });
  };
  EXPECT_EQ(held_at(BATUMI), 2);
  // The neighbouring airfield guards against matching on the stand number alone. Stand numbers
  // repeat between airfields, so the airfield has to be part of the comparison.
  EXPECT_EQ(held_at(BATUMI + 1), 0);

  const std::int64_t held = stands[0];
  // Another tool, group name and aircraft type are used on purpose: the stand is refused because
  // the first flight's lead holds it, and the message names both that unit and its group.
  Call pinned = f.make("create_cas_flight", {{"name", "Hog"}, {"aircraft_type", "A-10C_2"}, {"parking_ids", {held}}});
  ASSERT_TRUE(pinned.refused);
  EXPECT_EQ(pinned.text, "parking_ids stand " + std::to_string(held) + " at Batumi is held by 'Viper-1' ('Viper'). "
                         "Nothing was built. Each aircraft needs its own stand (list_parking_spots shows the free ones).");
  // A runway start holds no stand.
  Call runway = f.make("create_cap_flight_v2", {{"name", "Roll"}, {"start_type", "runway"}});
  ASSERT_FALSE(runway.refused) << runway.text;
  // An airfield start may have no stands at all. The reply then gives an empty list and not a
  // missing key, so a caller can read allocated_parking without testing for it.
  EXPECT_EQ(runway.reply["spawn"]["allocated_parking"], json::array());
}

// Checks the formation offsets and the values filled in when the caller gives none, for a plane
// and then for a helicopter. The plane is given a speed of zero, which has to count as a given
// value and not as a missing one.
TEST(TaskFlight, AnAirStartStaggersTheWingmenAndTakesTheEditorsAltitude) {
  Flights f;
  Call r = f.make("create_cap_flight_v2", {{"airdrome_id", nullptr},
                                           {"spawn_position", {{"x", 1000.0}, {"y", 5000.0}}},
                                           {"spawn_speed_kmh", 0},
                                           {"count", 4}});
  ASSERT_FALSE(r.refused) << r.text;
  kestrix::Group g = f.group(r.reply["group_id"]);
  const auto units = g.units();
  ASSERT_EQ(units.size(), 4u);
  // Each aircraft stands 40 m lower in x and 40 m higher in y than the one before it: number i is
  // at 1000 - 40i, 5000 + 40i, so the fourth is at 880, 5120. The values are whole numbers, so
  // exact comparison is fine.
  const std::pair<double, double> want[] = {{1000, 5000}, {960, 5040}, {920, 5080}, {880, 5120}};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(f.position(units[i]), want[i]) << i;
  // No spawn_altitude_m was sent, so this is the default for a plane. The helicopter below gets
  // 500 m from the same omission, which shows that the default depends on the kind of aircraft.
  EXPECT_EQ(r.reply["waypoint0"]["fields"]["alt_m"], 2000.0);
  EXPECT_EQ(r.reply["waypoint0"]["fields"]["speed_ms"], 0.0);
  EXPECT_EQ(r.reply["speed_advisories"], json::array());
  // No action table was read, so waypoint 0 was built from none.
  EXPECT_EQ(r.reply["waypoint0"]["built_from"], nullptr);
  EXPECT_EQ(r.reply["spawn"]["surface"], "air");
  EXPECT_FALSE(r.reply["spawn"].contains("cruise_speed")) << "a caller's speed is taken as given";

  Call heli = f.make("create_transport_flight", {{"name", "Huey"}, {"aircraft_type", "UH-1H"}, {"airdrome_id", nullptr},
                                                 {"spawn_position", {{"x", 1000.0}, {"y", 5000.0}}}});
  ASSERT_FALSE(heli.refused) << heli.text;
  EXPECT_EQ(heli.reply["waypoint0"]["fields"]["alt_m"], 500.0);
  EXPECT_TRUE(heli.reply["spawn"].contains("cruise_speed"));
  // rfind with position 0 looks for the text at the very start alone, so a result of 0 means
  // "begins with". The tests in this file use it where the rest of a message may vary.
  EXPECT_EQ(heli.reply["waypoint_actions"]["troop_lift"].get<std::string>().rfind("available", 0), 0u);
}

// The reply's spawn record says where each flight stands and what it was given: the stands pinned and taken, a
// pinned stand too small for the type told and not refused, the cruise speed an air start given none takes.
TEST(TaskFlight, TheSpawnRecordNamesThePinnedStandsAndTheCruiseSpeedApplied) {
  Flights f;
  // Keeps the plain text warnings and sets the structured ones aside, so the counts below are
  // about stands alone and do not depend on the notices that an installation with missing tables
  // adds.
  auto warnings_but_unread = [](const json& reply) {
    json out = json::array();
    for (const json& w : reply["warnings"])
      if (!w.is_object()) out.push_back(w);
    return out;
  };
  Call pinned = f.make("create_cap_flight_v2", {{"count", 2}, {"parking_ids", {2, 4}}});
  ASSERT_FALSE(pinned.refused) << pinned.text;
  // The whole record is compared, so an extra key fails too: an airfield start must not report a
  // cruise speed. The pinned order is kept, and the lead gets stand 2 and the wingman stand 4, as
  // the units confirm below.
  EXPECT_EQ(pinned.reply["spawn"], json({{"surface", "airfield"}, {"parking_pinned", {2, 4}}, {"allocated_parking", {2, 4}}}));
  EXPECT_EQ(warnings_but_unread(pinned.reply), json::array());
  kestrix::Group g = f.group(pinned.reply["group_id"]);
  EXPECT_EQ(*g.units()[0].node()->find("parking")->if_text(), "2");
  EXPECT_EQ(*g.units()[1].node()->find("parking")->if_text(), "4");

  // A stand that is too small is treated differently from one that is held: the flight is still
  // built on the pinned stand, and the mismatch is reported in a warning, because the caller chose
  // the stand.
  Call small = f.make("create_transport_flight", {{"name", "Herc"}, {"aircraft_type", "C-130"}, {"parking_ids", {5}}});
  ASSERT_FALSE(small.refused) << small.text;
  EXPECT_EQ(small.reply["spawn"], json({{"surface", "airfield"}, {"parking_pinned", {5}}, {"allocated_parking", {5}}}));
  const json told = warnings_but_unread(small.reply);
  ASSERT_EQ(told.size(), 1u) << told;
  const std::string text = told[0];
  EXPECT_EQ(text.rfind("Parking slot 5 (09) at Batumi does not fit C-130: width ", 0), 0u) << text;
  // The advice ends with the name of the tool that was called, so the message has to be put
  // together per tool and cannot be a fixed text.
  EXPECT_TRUE(text.ends_with("omit parking_ids to let create_transport_flight choose a slot that fits.")) << text;

  Call air = f.make("create_transport_flight", {{"name", "Huey"}, {"aircraft_type", "UH-1H"}, {"airdrome_id", nullptr},
                                                {"spawn_position", {{"x", 1000.0}, {"y", 5000.0}}}});
  ASSERT_FALSE(air.refused) << air.text;
  const json cruise = air.reply["spawn"]["cruise_speed"];
  // The two speeds describe one value: 46.25 m/s times 3.6 is 166.5 km/h. It is also 90 kt taken
  // at 1.85 km/h per knot, which agrees with the rounding to 10 kt reported below.
  EXPECT_EQ(cruise["speed_kmh"], 166.5);
  EXPECT_EQ(cruise["speed_ms"], 46.25);
  EXPECT_EQ(cruise["rule"], "getCruiseSpeed, me_route.lua:2491");
  EXPECT_EQ(cruise["branch"], "0.7*V_max@runtime_table");
  // Just the beginning is compared, because a version follows it and may change when the shipped
  // table is renewed.
  EXPECT_EQ(cruise["source"].get<std::string>().rfind("shipped table, DCS ", 0), 0u) << cruise;
  EXPECT_FALSE(cruise.contains("v_opt_ms")) << cruise;
  EXPECT_EQ(cruise["rounded_to"], "nearest 10 kt");
  EXPECT_EQ(cruise["why"].get<std::string>().rfind("ED's editor default for this airframe.", 0), 0u) << cruise;
  EXPECT_NE(cruise["why"].get<std::string>().find(" THIS ONE CAME FROM A SNAPSHOT of ED's runtime unit database"),
            std::string::npos) << cruise;
  // The speed in the spawn record is an explanation; the one in waypoint 0 is what the flight
  // gets. They must agree, or the reply would describe a speed that was not applied.
  EXPECT_EQ(air.reply["waypoint0"]["fields"]["speed_kmh"], 166.5);
  EXPECT_EQ(air.reply["spawn"]["allocated_parking"], json::array());
}

// Airframes whose task list skips an index and holds its default task by reference carry every task listed: a
// transport flight of each is built with the task, and the others of its list are offered too.
TEST(TaskFlight, AirframesWithAGappedTaskListCarryEveryTaskOfIt) {
  Flights f;
  struct Case {
    const char* type;
    const char* tool;
    const char* task;  // the group task the flight is given
  };
  const Case cases[] = {{"CH-47Fbl1", "create_transport_flight", "Transport"},
                        {"CH-47Fbl1", "create_cas_flight", "CAS"},
                        {"C-47", "create_transport_flight", "Transport"},
                        {"C-47", "create_afac_flight_v2", "AFAC"}};
  int n = 0;
  for (const Case& c : cases) {
    // The increment in the name comes before the use of n in the position, because a braced list
    // is evaluated from left to right. The first flight is thus 'Lift 1' at x = 1000 and the
    // second 'Lift 2' at 2000. Moving the position ahead of the name would shift the values by
    // one.
    Call r = f.make(c.tool, {{"name", "Lift " + std::to_string(++n)}, {"aircraft_type", c.type},
                             {"airdrome_id", nullptr}, {"spawn_position", {{"x", 1000.0 * n}, {"y", 5000.0}}}});
    ASSERT_FALSE(r.refused) << c.type << " " << c.tool << ": " << r.text;
    const kestrix::Group g = f.group(r.reply["group_id"]);
    EXPECT_EQ(kestrix::text_field(g.node().get(), "task"), c.task) << c.type << " " << c.tool;
  }
}

// Each Apache of a new flight takes a Longbow id no other aircraft holds, its flight-mates' included, and its
// ownship callsign from it.
TEST(TaskFlight, EachApacheOfANewFlightTakesItsOwnLongbowId) {
  Flights f;
  std::vector<std::string> ids, callsigns;
  for (const char* name : {"Gunner", "Pilot"}) {
    Call r = f.make("create_ground_attack_flight_v2", {{"name", name}, {"aircraft_type", "AH-64D_BLK_II"}, {"count", 2}});
    ASSERT_FALSE(r.refused) << r.text;
    for (const kestrix::Unit& u : f.group(r.reply["group_id"]).units()) {
      const kestrix::Table* props = kestrix::child_table(u.node().get(), "AddPropAircraft");
      ASSERT_NE(props, nullptr);
      ids.push_back(kestrix::text_field(props, "TN_IDM_LB").value_or("<none>"));
      callsigns.push_back(kestrix::text_field(props, "OwnshipCallSign").value_or("<none>"));
    }
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4"}));
  // The number in the callsign is the aircraft's own id, so id 3 gives G-3. The letter stays G for
  // the flight named 'Pilot' as well, so it does not come from the group name.
  EXPECT_EQ(callsigns, (std::vector<std::string>{"G-1", "G-2", "G-3", "G-4"}));
}

// Calls the count rule directly, without a server or a mission. An airframe with a lower limit of
// its own must be told that limit, for a count below the range as well as above it; otherwise a
// caller could read 1 to 4 and ask for 2.
TEST(TaskFlight, TheFlightCountHoldsTheAirframesOwnTopBeforeTheEditorsRange) {
  kestrix::FlyingType single;
  single.id = "KC135MPRS";
  single.group_size_max = 1;
  // Only the id is set, so the size limit stays at the type's default, and the refusals for it
  // quote the editor's range of 1 to 4.
  kestrix::FlyingType four;
  four.id = "F-16C_50";
  struct Case {
    const kestrix::FlyingType* type;
    std::int64_t count;
    const char* refusal;  // empty: accepted
  };
  const Case cases[] = {
      {&single, 1, ""},
      {&single, 0, "count must be from 1 to 1 for the KC135MPRS, the most this server places in one group of it, not 0. "
                   "Nothing was built."},
      {&single, 5, "count must be from 1 to 1 for the KC135MPRS, the most this server places in one group of it, not 5. "
                   "Nothing was built."},
      {&four, 4, ""},
      {&four, 5, "count must be from 1 to 4, the Mission Editor's range for it, not 5. Nothing was changed."},
      {&four, 0, "count must be from 1 to 4, the Mission Editor's range for it, not 0. Nothing was changed."},
  };
  for (const Case& c : cases) {
    // Stays empty when the count is accepted, which is what the empty expected text in the table
    // stands for. One comparison therefore covers both outcomes, and an unexpected refusal shows
    // its message.
    std::string got;
    try {
      tt::_flight_count(c.count, *c.type, c.type->id);
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.refusal) << c.type->id << " " << c.count;
  }
}

TEST(TaskFlight, TacanFrequenciesAndBeaconSystemsFollowTheEditorsRules) {
  struct Freq {
    bool aa;
    const char* mode;
    std::int64_t channel, mhz;
  };
  // The rows sit on both sides of the jump between channels 63 and 64. On the ground X is 961 +
  // channel up to 63 and 1087 + channel from 64; Y has the two bases swapped. So 63X is 1024, 64X
  // is 1151 and 64Y is 1025. The air-to-air row has 1X on 1088, not 962.
  const Freq table[] = {{false, "X", 1, 962},   {false, "X", 63, 1024}, {false, "X", 64, 1151},
                        {false, "X", 126, 1213}, {false, "Y", 1, 1088},  {false, "Y", 63, 1150},
                        {false, "Y", 64, 1025},  {false, "Y", 126, 1087}, {true, "X", 1, 1088}};
  for (const Freq& f : table)
    EXPECT_EQ(tt::_calc_tacan_frequency_mhz(f.aa, f.mode, f.channel), f.mhz) << f.mode << f.channel;

  // On a ship the template's system 1 is replaced by 3 and AA is filled in as false. Channel 74X
  // then gives 1087 + 74 = 1161 MHz, written in hertz.
  const json ship = tt::_tacan_beacon_params({{"channel", 74}, {"modeChannel", "X"}, {"system", 1}}, "ship");
  EXPECT_EQ(ship["AA"], false);
  EXPECT_EQ(ship["system"], 3);
  EXPECT_EQ(ship["frequency"], 1161000000);
  // The same function with a plane and no type name: AA is filled in as true, so channel 1 lands
  // on 1088 MHz and not on the 962 MHz of a ground X beacon.
  const json plane = tt::_tacan_beacon_params({{"channel", 1}, {"system", 7}}, "plane");
  EXPECT_EQ(plane["AA"], true);
  EXPECT_EQ(plane["system"], 7) << "the template's system stays";
  EXPECT_EQ(plane["frequency"], 1088000000);
  // A type the unit table does not carry is the air-to-air set, its AA the template's.
  const json aa = tt::_tacan_beacon_params({{"channel", 10}, {"modeChannel", "Y"}, {"AA", false}}, "plane",
                                           std::string("Not-A-Type"));
  // Naming a type makes the difference here: the system becomes 14 although the template has none.
  // The template's AA of false is kept, and 10Y gives 1087 + 10 = 1097 MHz.
  EXPECT_EQ(aa["system"], 14);
  EXPECT_EQ(aa["AA"], false);
  EXPECT_EQ(aa["frequency"], 1097000000);
  // With a type named, a template holding nothing but a channel is refused. Compare the plane
  // above, which also lacks AA but names no type and gets its AA filled in.
  EXPECT_THROW(tt::_tacan_beacon_params({{"channel", 1}}, "plane", std::string("Not-A-Type")), wendral::Refusal);
  const json templ = {{"channel", 3}};
  (void)tt::_tacan_beacon_params(templ, "ship");
  EXPECT_EQ(templ, json({{"channel", 3}})) << "the template is left unchanged";
}

TEST(TaskFlight, WaypointZeroEntriesAreBuiltAsTheEditorStoresThem) {
  // Turns an entry into the Lua text that would be stored, in compact form, so a test can search
  // for pieces such as ["value"]=4. An entry from which nothing can be built gives a null table,
  // shown as "none" and kept apart from real text.
  auto stored = [](const json& entry) {
    kestrix::TableRef t = tt::_me_action(entry);
    return t ? kestrix::dumps(kestrix::Value(t), "t", 0) : std::string("none");
  };
  // An option takes the entry's value when its params have none, and needs its numeric id.
  const std::string option = stored({{"task_id", "Option"}, {"kind", "OPTION"}, {"params", {{"name", 1}}}, {"value", 4}});
  EXPECT_NE(option.find("WrappedAction"), std::string::npos);
  EXPECT_NE(option.find("[\"value\"]=4"), std::string::npos) << option;
  EXPECT_EQ(stored({{"task_id", "Option"}, {"kind", "OPTION"}, {"params", json::object()}}), "none");
  // A command carries no key; a task keeps the key layer 3 gives it, and an empty key is not written.
  EXPECT_EQ(stored({{"task_id", "SetInvisible"}, {"kind", "COMMAND"}, {"key", "K"}}).find("key"), std::string::npos);
  EXPECT_NE(stored({{"task_id", "EngageTargets"}, {"kind", "ENROUTE_TASK"}, {"key", "CAP"}}).find("[\"key\"]=\"CAP\""),
            std::string::npos);
  EXPECT_EQ(stored({{"task_id", "EngageTargets"}, {"kind", "ENROUTE_TASK"}, {"key", ""}}).find("key"), std::string::npos);
  EXPECT_EQ(stored({{"kind", "TASK"}}), "none");
  // A beacon takes the beacon rules: with no unit type, a full TACAN that is no tanker, air-to-air on the
  // template's system, its frequency computed (the template's is an expression the reader cannot take).
  const std::string beacon = stored({{"task_id", "ActivateBeacon"}, {"kind", "COMMAND"},
                                     {"params", {{"type", 4}, {"system", 4}, {"bearing", true}, {"modeChannel", "X"},
                                                 {"channel", 1}, {"AA", true}, {"frequency", 1000000},
                                                 {"callsign", "TKR"}}}});
  EXPECT_NE(beacon.find("[\"AA\"]=true"), std::string::npos) << beacon;
  // The template's 1000000 must not survive: the frequency is computed from channel 1 with AA on,
  // which is 1088 MHz. The system differs from the frequency in this, as it keeps the template's
  // 4.
  EXPECT_NE(beacon.find("[\"frequency\"]=1088000000"), std::string::npos) << beacon;
  EXPECT_NE(beacon.find("[\"system\"]=4"), std::string::npos) << beacon;
  // The FAC actions are gated on the country, EPLRS on the airframe; an ungated action is not gated.
  EXPECT_EQ(tt::_airframe_can("FAC", "F-16C_50", "Russia"), std::optional<bool>(false));
  EXPECT_EQ(tt::_airframe_can("FAC", "F-16C_50", "USA"), std::optional<bool>(true));
  EXPECT_EQ(tt::_airframe_can("EPLRS", "Not-A-Type", "USA"), std::nullopt);
  EXPECT_EQ(tt::_airframe_can("PROHIBIT_AG", "F-16C_50", "USA"), std::nullopt);
}

}  // namespace

namespace {

// The country table of USA on blue in the session's mission.
kestrix::Table& usa(Flights& f) {
  kestrix::TableRef country = wendral::coalitions::resolve_country(*f.s.session(f.id).mission->mission, "blue", "USA");
  return *country;
}

// One mission serves the whole test: first a carrier group with two ships, then a four-pad FARP,
// then a static that is no heliport. The later parts count on what the earlier flights took, so
// their order matters.
TEST(TaskFlight, ADeckOrPadStartLinksWaypointZeroAndTakesTheLowestFreePads) {
  Flights f;
  // Two ships are needed so that the group id alone does not settle where to land. The first
  // flight call must be refused for that reason, and the second settles it with pad_unit_id.
  Call ships = f.s.call("add_ship_group", {{"mission_id", f.id}, {"coalition", "blue"}, {"country", "USA"},
                                           {"ship_type", "CVN_71"}, {"name", "Carrier"},
                                           {"position", {{"x", -300000.0}, {"y", 300000.0}}}, {"count", 2},
                                           {"terrain_check", false}});
  ASSERT_FALSE(ships.refused) << ships.text;
  const std::int64_t carrier = ships.reply["group_id"];
  const std::int64_t second = ships.reply["unit_ids"][1];
  Call several = f.make("create_cap_flight_v2", {{"aircraft_type", "FA-18C_hornet"}, {"airdrome_id", nullptr},
                                                 {"pad_group_id", carrier}});
  ASSERT_TRUE(several.refused);
  EXPECT_NE(several.text.find("has 2 units a plane could land on"), std::string::npos) << several.text;
  Call deck = f.make("create_cap_flight_v2", {{"aircraft_type", "FA-18C_hornet"}, {"airdrome_id", nullptr},
                                              {"pad_group_id", carrier}, {"pad_unit_id", second}, {"count", 2}});
  ASSERT_FALSE(deck.refused) << deck.text;
  EXPECT_EQ(deck.reply["spawn"]["surface"], "pad");
  EXPECT_EQ(deck.reply["spawn"]["pad"]["pad_unit_id"], second);
  EXPECT_EQ(deck.reply["start_mode"], "ground");
  kestrix::Group g = f.group(deck.reply["group_id"]);
  const kestrix::Table& wp = *kestrix::_lua_list(g.node()->find("route")->table()->find("points"))[0].table();
  // The second ship was asked for, so its id must be the one linked. A builder that fell back on
  // the first ship of the group would still report a pad start, and this is the check that would
  // catch it.
  EXPECT_EQ(kestrix::whole_number(wp.find("linkUnit")), second);
  EXPECT_EQ(*wp.find("type")->if_text(), "TakeOffParking");
  // This call leaves out pad_unit_id on the two-ship group as well, yet the message is about the
  // start type, so that rule is met before the choice of a ship.
  Call runway = f.make("create_cap_flight_v2", {{"name", "R"}, {"aircraft_type", "FA-18C_hornet"},
                                                {"airdrome_id", nullptr}, {"pad_group_id", carrier},
                                                {"start_type", "runway"}});
  ASSERT_TRUE(runway.refused);
  EXPECT_EQ(runway.text.rfind("start_type='runway' is not valid for a deck or pad spawn.", 0), 0u);

  // A FARP of four pads: a three-ship takes 1 to 3, and the next two-ship finds one pad left.
  kestrix::TableRef statics = kestrix::loads(
      "s = { group = { { groupId = 900, name = 'Pad', route = { points = { { x = 1000, y = 2000 } } }, units = { "
      "{ unitId = 900, name = 'Pad-1', type = 'FARP', category = 'Heliports', x = 1000, y = 2000 } } } } }");
  // Sets the country's whole static table, so it has to come before the second static is added
  // below. The FARP is written straight into the mission and has id 900, well away from the ids
  // drawn for the groups built above.
  usa(f).set("static", *statics->find("s"));
  Call three = f.make("create_transport_flight", {{"name", "Lift"}, {"aircraft_type", "UH-1H"}, {"airdrome_id", nullptr},
                                                  {"pad_group_id", 900}, {"count", 3}});
  ASSERT_FALSE(three.refused) << three.text;
  // Pads are reported under the pad record, and allocated_parking stays empty since it is about
  // airfield stands. The three aircraft leave pad 4 free, and that one pad is what the next
  // two-ship finds.
  EXPECT_EQ(three.reply["spawn"]["pad"]["pads"], json::array({1, 2, 3}));
  EXPECT_EQ(three.reply["spawn"]["allocated_parking"], json::array());
  Call more = f.make("create_transport_flight", {{"name", "Lift2"}, {"aircraft_type", "UH-1H"}, {"airdrome_id", nullptr},
                                                 {"pad_group_id", 900}, {"count", 2}});
  ASSERT_TRUE(more.refused);
  EXPECT_EQ(more.text, "'Pad' has 4 pads and 3 are taken, so 1 more aircraft fits; 2 were asked for. Nothing was built. "
                       "DCS parks one aircraft per pad, and a Client slot left without one cannot be flown.");
  // A static that is no heliport takes nothing, for a plane as for a helicopter.
  kestrix::TableRef store = kestrix::loads(
      "s = { groupId = 9901, name = 'Store', route = { points = { { x = 3000, y = 2000 } } }, units = { "
      "{ unitId = 9901, name = 'Store-1', type = 'Hangar A', category = 'Fortifications', x = 3000, y = 2000 } } }");
  // Appended to the existing list, so the FARP and the flight on its pads stay as they are.
  usa(f).find("static")->table()->find("group")->table()->push_back(*store->find("s"));
  Call plane = f.make("create_cap_flight_v2", {{"name", "P"}, {"airdrome_id", nullptr}, {"pad_group_id", 9901}});
  ASSERT_TRUE(plane.refused);
  EXPECT_EQ(plane.text, "Group 9901 ('Store') has no unit a plane can take off from or land on. It contains: 9901 "
                        "(Hangar A). A ship needs a non-zero plane_num; note that escorts commonly take helicopters "
                        "but no planes. Nothing was built.");
}

}  // namespace

namespace {

// The directory comes from a macro set by the build. The installation may be absent on a machine,
// so the caller has to check that the path exists before using it.
std::string shared_install() { return (std::filesystem::path(WENDRAL_SHARED_FIXTURES) / "dcs-install").string(); }

// Runs against real action tables, where the tests above have none. It checks which actions reach
// waypoint 0, and that those left off are listed with their reason instead of disappearing.
TEST(TaskFlight, TheGamesActionTablesGiveWaypointZeroItsActionsAndSayWhatWasLeftOff) {
  if (!std::filesystem::exists(shared_install())) GTEST_SKIP() << "no shared installation";
  Flights f(shared_install());
  auto names = [](const json& list) {
    std::vector<std::string> out;
    for (const json& e : list) out.push_back(e["action_id"]);
    return out;
  };
  // The OH-58D carries CAP, but a helicopter's enroute list does not permit the CAP action.
  Call kiowa = f.make("create_cap_flight_v2", {{"name", "Kiowa"}, {"aircraft_type", "OH58D"}});
  ASSERT_FALSE(kiowa.refused) << kiowa.text;
  const json& w0 = kiowa.reply["waypoint0"];
  EXPECT_EQ(w0["built_from"], "ED autoActions[all][CAP] + ED autoActions[all][Default]");
  ASSERT_EQ(w0["rejected_by_permitted_action_table"].size(), 1u) << w0.dump();
  EXPECT_EQ(w0["rejected_by_permitted_action_table"][0]["reason"],
            "not offered in the enroute_task list for a helicopter CAP group");
  // The FAC actions are gated on the country.
  Call russian = f.make("create_afac_flight_v2", {{"name", "Frogfoot"}, {"aircraft_type", "Su-25T"},
                                                  {"coalition", "red"}, {"country", "Russia"}, {"airdrome_id", nullptr},
                                                  {"spawn_position", {{"x", 0.0}, {"y", 0.0}}}});
  ASSERT_FALSE(russian.refused) << russian.text;
  // Starts as false, so the test fails if FAC is missing from the dropped list as well as when it
  // is there for another reason.
  bool fac_dropped = false;
  for (const json& d : russian.reply["waypoint0"]["dropped_airframe_cannot"])
    if (d["action_id"] == "FAC") fac_dropped = d["reason"] == "'Russia' is not a western country";
  EXPECT_TRUE(fac_dropped) << russian.reply["waypoint0"].dump();
  // The counterpart of the Russian flight: under USA the FAC action must be attached. Without it,
  // a builder that dropped FAC for everyone would pass.
  Call western = f.make("create_afac_flight_v2", {{"name", "Hog"}, {"aircraft_type", "A-10C_2"}});
  ASSERT_FALSE(western.refused) << western.text;
  const auto attached = names(western.reply["waypoint0"]["attached"]);
  EXPECT_NE(std::find(attached.begin(), attached.end(), "FAC"), attached.end()) << western.reply["waypoint0"].dump();

  // A tanker's beacon: the editor's template through the beacon rules, bound to the lead.
  Call tanker = f.make("create_refuel_flight_v2", {{"name", "Texaco"}, {"aircraft_type", "KC-135"}});
  ASSERT_FALSE(tanker.refused) << tanker.text;
  kestrix::Group g = f.group(tanker.reply["group_id"]);
  const kestrix::Table& wp = *kestrix::_lua_list(g.node()->find("route")->table()->find("points"))[0].table();
  const std::string stored = kestrix::dumps(*wp.find("task"), "t", 0);
  EXPECT_NE(stored.find("ActivateBeacon"), std::string::npos) << stored;
  // The template cannot know the unit's id, so it has to be put in when the flight is built. The
  // expected number is read from the stored lead and not assumed.
  EXPECT_NE(stored.find("[\"unitId\"]=" + std::to_string(*g.units()[0].id())), std::string::npos) << stored;
  EXPECT_NE(stored.find("[\"auto\"]=true"), std::string::npos);
  // The beacon the description promises: a tanker's 1X, ground-to-air at 962 MHz on the tanker's system.
  EXPECT_NE(stored.find("[\"frequency\"]=962000000"), std::string::npos) << stored;
  EXPECT_NE(stored.find("[\"AA\"]=false"), std::string::npos) << stored;
  EXPECT_NE(stored.find("[\"system\"]=4"), std::string::npos) << stored;
  const std::string& said = f.s.server().find_tool("create_refuel_flight_v2")->description;
  EXPECT_NE(said.find("channel 1X, callsign TKR, 962 MHz"), std::string::npos) << said;
  // 1088 MHz is what channel 1 gives air-to-air. The description must not mention it, because the
  // beacon stored above is ground-to-air on 962 MHz, and the text and the mission have to agree.
  EXPECT_EQ(said.find("1088"), std::string::npos) << said;

  // The escort's task is the last of waypoint 0, not automatic, naming the escorted group.
  Call escort = f.make("create_escort_flight_v2", {{"name", "Cover"}, {"escorted_group_id", tanker.reply["group_id"]},
                                                   {"engagement_distance_m", 60000}});
  ASSERT_FALSE(escort.refused) << escort.text;
  EXPECT_EQ(escort.reply["constants"]["engagement_distance_m"]["source"],
            "ED's action template default (me_action_db.lua)");
  EXPECT_EQ(escort.reply["constants"]["target_types"]["source"].get<std::string>().rfind(
                "ED's defaultTypesByTask, resolved from the '", 0),
            0u)
      << escort.reply["constants"].dump();
  EXPECT_EQ(escort.reply["constants"]["escort_cutoff"]["value"], nullptr) << "the tanker has one waypoint";
  kestrix::Group e = f.group(escort.reply["group_id"]);
  // Waypoint 0 holds one combined task whose params carry the list of tasks. The default actions
  // come first in that list, so the Escort entry is looked for at its end.
  const std::vector<kestrix::Value> tasks = kestrix::_lua_list(
      kestrix::_lua_list(e.node()->find("route")->table()->find("points"))[0].table()->find("task")->table()->find(
          "params")->table()->find("tasks"));
  ASSERT_FALSE(tasks.empty());
  EXPECT_EQ(*tasks.back().table()->find("id")->if_text(), "Escort");
  EXPECT_EQ(*tasks.back().table()->find("auto")->if_boolean(), false);
  // A helicopter cannot escort a plane group.
  Call cross = f.make("create_escort_flight_v2", {{"name", "Apache"}, {"aircraft_type", "AH-64D_BLK_II"},
                                                  {"escorted_group_id", tanker.reply["group_id"]}});
  ASSERT_TRUE(cross.refused);
  EXPECT_EQ(cross.text.rfind("a helicopter cannot escort a plane group.", 0), 0u) << cross.text;
}

}  // namespace

namespace {

// The first carrier takes the preferred channels in an empty mission, and the second has to avoid
// them. Between the two, more entries are put on the first ship by hand to reach cases the tool
// itself does not write.
TEST(TaskFlight, ShipsTakeFreeTacanIclsAndLink4ChannelsThroughTheBeaconRules) {
  Flights f(std::string(WENDRAL_TEST_FIXTURES) + "/dcs-actions");
  // Only name and place differ between ships. The terrain check is turned off, so the test does
  // not depend on what lies at these coordinates.
  auto ship = [&f](const std::string& name, double y) {
    return f.s.call("add_ship_group", {{"mission_id", f.id}, {"coalition", "blue"}, {"country", "USA"},
                                       {"ship_type", "Stennis"}, {"name", name},
                                       {"position", {{"x", -300000.0}, {"y", y}}}, {"terrain_check", false}});
  };
  // Indexes the systems by action id. Looking up an id that is not there yields a null value, so
  // the comparisons below fail with a readable message and need no separate check.
  auto systems = [](const Call& c) {
    std::map<std::string, json> out;
    for (const json& r : c.reply["waypoint0"]["unit_systems"]) out[r["action_id"]] = r;
    return out;
  };
  Call first = ship("CVN", 300000);
  ASSERT_FALSE(first.refused) << first.text;
  auto one = systems(first);
  ASSERT_EQ(one.size(), 3u) << first.reply["waypoint0"].dump();
  EXPECT_EQ(one["ACTIVATE_TACAN"]["channel"], 74);
  // Channel 74 lies above 63, so on X it is 1087 + 74 = 1161 MHz, stored in hertz.
  EXPECT_EQ(one["ACTIVATE_TACAN"]["frequency"], 1161000000) << "channel 74X on a ship, AA off";
  EXPECT_EQ(one["ACTIVATE_ICLS"]["channel"], 1);
  EXPECT_EQ(one["ACTIVATE_LINK4"]["frequency"], 331000000);
  const std::string stored = kestrix::dumps(
      *kestrix::_lua_list(f.group(first.reply["group_id"]).node()->find("route")->table()->find("points"))[0]
           .table()
           ->find("task"));
  EXPECT_NE(stored.find("[\"system\"]=3"), std::string::npos) << stored;

  // Another ship: 74 is taken and 71 to 75 are reserved; a Link 4 on 332.5 MHz holds 332, and a stored channel
  // that is no whole number is left out with a warning.
  kestrix::TableRef extra = kestrix::loads(
      "t = { { id = 'WrappedAction', params = { action = { id = 'ActivateLink4', params = { frequency = 332500000 } } } },"
      "      { id = 'WrappedAction', params = { action = { id = 'ActivateICLS', params = { channel = 2.5 } } } } }");
  kestrix::Table& wp = *kestrix::_lua_list(
      f.group(first.reply["group_id"]).node()->find("route")->table()->find("points"))[0].table();
  // The entries go onto the first ship's stored waypoint, because the search for free channels
  // reads the mission's waypoint tasks. They have to be there before the second ship is added.
  for (const kestrix::Value& t : kestrix::_lua_list(extra->find("t")))
    wendral::ground_groups::tasks_of(wp).push_back(t);
  Call second = ship("CVN2", 320000);
  ASSERT_FALSE(second.refused) << second.text;
  auto two = systems(second);
  EXPECT_EQ(two["ACTIVATE_TACAN"]["channel"], 1);
  // The first ship holds ICLS channel 1, and the stored 2.5 blocks neither 2 nor 3, so 2 is the
  // lowest one free.
  EXPECT_EQ(two["ACTIVATE_ICLS"]["channel"], 2);
  // 331 MHz belongs to the first ship and the entry at 332.5 blocks 332, so the next whole step
  // that is free is 333.
  EXPECT_EQ(two["ACTIVATE_LINK4"]["frequency"], 333000000);
  ASSERT_EQ(second.reply["warnings"].size(), 1u) << second.reply.dump();
  EXPECT_EQ(second.reply["warnings"][0], "A stored ActivateICLS channel of the mission, 2.5, is not a whole number; "
                                         "it was left out when looking for a free one.");
}

}  // namespace

namespace {

// The server already attached the guidance when it was built, so the call here is a second one. It
// must still return the sixteen names while leaving the descriptions alone, or repeated calls
// would pile up copies of the block.
TEST(TaskFlight, TheGuidanceIsAttachedOnceToTheSixteenFlightToolsOnly) {
  Server s;
  std::map<std::string, std::string> before;
  for (const auto& t : s.server().tools()) before[t->name] = t->description;
  const std::vector<std::string> names = tt::attach_elicitation_block(s.server());
  ASSERT_EQ(names.size(), 16u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const auto& t : s.server().tools()) {
    EXPECT_EQ(t->description, before[t->name]) << "a second call changes nothing: " << t->name;
    const bool flight = std::find(names.begin(), names.end(), t->name) != names.end();
    const std::size_t acts = t->description.find("\n\nTHIS IS ONE OF THREE ACTS AND IT IS THE FIRST.");
    EXPECT_EQ(acts != std::string::npos, flight) << t->name;
    if (!flight) continue;
    // The position found is that of the two line breaks before the block. If the tool's own text
    // ended in a line break too, there would be two blank lines, so the character before must be
    // something else.
    EXPECT_NE(t->description[acts - 1], '\n') << "one blank line after the tool's own text: " << t->name;
    EXPECT_NE(t->description.find("\n\nDO NOT INFER THE MISSION FROM THE WEAPONS. A loadout is a coarse signal.\n"),
              std::string::npos);
    EXPECT_EQ(t->description.substr(t->description.size() - 2), ".\n") << t->name;
    // The block about what is built has to follow the first line of the description: one line
    // break ends that line, the second makes the blank line, and the text starts 2 characters
    // after the first break.
    EXPECT_EQ(t->description.find("BUILDS THE GROUP AND WAYPOINT 0 -- what the Mission Editor places"),
              t->description.find('\n') + 2)
        << t->name;
  }
  EXPECT_EQ(std::find(names.begin(), names.end(), "make_troop_transport"), names.end());
  // A server built read-only has none of the flight tools, so there is nothing to attach to and
  // the list is empty rather than an error.
  wendral::App read_only = wendral::build_server(true);
  EXPECT_TRUE(tt::attach_elicitation_block(*read_only.server).empty());
}

// The three cases reuse one helicopter and one squad, so the route grows from case to case and the
// expected index has to grow with it.
TEST(TaskFlight, ATroopLiftLandsOffsetTowardTheDropoffOrAlongXWhenBothPointsAreOne) {
  Flights f;
  Call heli = f.make("create_transport_flight", {{"name", "Lift"}, {"aircraft_type", "UH-1H"}});
  ASSERT_FALSE(heli.refused) << heli.text;
  Call squad = f.s.call("add_vehicle_group", {{"mission_id", f.id}, {"coalition", "blue"}, {"country", "USA"},
                                              {"vehicle_type", "Soldier M4"}, {"name", "Squad"},
                                              {"position", {{"x", 1000.0}, {"y", 2000.0}}}, {"terrain_check", false}});
  ASSERT_FALSE(squad.refused) << squad.text;
  struct Case {
    json dropoff;
    std::int64_t offset;
    double x, y;
  };
  // The pickup is at 1000, 2000 in each case. With the dropoff on the same point there is no
  // direction, so 100 m go along x: 1100, 2000. A dropoff straight along y moves it 150 m that
  // way: 1000, 2150. An offset of 0 leaves the pickup where it is, however far the dropoff.
  const Case cases[] = {{{{"x", 1000.0}, {"y", 2000.0}}, 100, 1100, 2000},
                        {{{"x", 1000.0}, {"y", 5000.0}}, 150, 1000, 2150},
                        {{{"x", 4000.0}, {"y", 2000.0}}, 0, 1000, 2000}};
  // Waypoint 0 is the helicopter's own start, so the first pickup is number 1. A lift appends a
  // pickup and a dropoff, which puts the later pickups at 3 and 5 and makes the route index + 2
  // points long.
  std::int64_t index = 1;
  for (const Case& c : cases) {
    Call r = f.s.call("make_troop_transport", {{"mission_id", f.id}, {"transport_group_id", heli.reply["group_id"]},
                                               {"troop_group_ids", {squad.reply["group_id"]}},
                                               {"pickup_position", {{"x", 1000.0}, {"y", 2000.0}}},
                                               {"dropoff_position", c.dropoff}, {"landing_offset_m", c.offset},
                                               {"transit_speed_kmh", 150}, {"transit_altitude_m", 300}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["heli_pickup_waypoint_index"], index);
    const auto points = kestrix::_lua_list(f.group(heli.reply["group_id"]).node()->find("route")->table()->find("points"));
    ASSERT_EQ(static_cast<std::int64_t>(points.size()), index + 2);
    const kestrix::Table& pickup = *points[static_cast<std::size_t>(index)].table();
    EXPECT_DOUBLE_EQ(*pickup.find("x")->if_real(), c.x) << c.dropoff.dump();
    EXPECT_DOUBLE_EQ(*pickup.find("y")->if_real(), c.y) << c.dropoff.dump();
    EXPECT_FALSE(r.reply.contains("default_speed")) << "both transit values given";
    // The lift's legs are timed at once: each arrival follows the one before it at the transit speed.
    const kestrix::Table& before = *points[static_cast<std::size_t>(index - 1)].table();
    // The point before is the start in the first case and the previous lift's dropoff in the later
    // ones, so the times have to go on rising across lifts and not just inside one.
    EXPECT_GT(*kestrix::as_number(pickup.find("ETA")), *kestrix::as_number(before.find("ETA")));
    index += 2;
  }
}

}  // namespace

namespace {

TEST(TaskFlight, TheTransportToolSaysWhichOfferedActionsCanBeWritten) {
  Flights f(std::string(WENDRAL_TEST_FIXTURES) + "/dcs-actions");
  const json offered = wendral::dcs_task_filter::actions_for("plane", "Transport")["task"];
  ASSERT_FALSE(offered.empty());
  // The predicate tells whether an action id can be written. Answering yes to everything and then
  // no to everything gives both extremes: the full offered list must appear as reachable in the
  // first and as not reachable in the second.
  const json all = tt::_reach("plane", [](std::string_view) { return true; })["waypoint_actions"];
  EXPECT_EQ(all["reachable_via_add_task"], all["offered_by_dcs"]);
  EXPECT_EQ(all["not_reachable"], json::array());
  EXPECT_EQ(all["troop_lift"], "helicopter only -- Embarking/Disembarking are not offered to a plane by DCS");
  const json none = tt::_reach("helicopter", [](std::string_view id) { return id != "CargoTransportationPlane"; });
  for (const json& r : none["waypoint_actions"]["not_reachable"])
    if (r["task_id"] == "CargoTransportationPlane") {
      EXPECT_EQ(r["what_it_does"], "load cargo (fixed-wing form)");
      EXPECT_EQ(r["costs_you_anything"], true);
    }
  const json unknown = tt::_reach("plane", [](std::string_view) { return false; })["waypoint_actions"];
  EXPECT_EQ(unknown["reachable_via_add_task"], json::array());
  EXPECT_EQ(unknown["not_reachable"].size(), offered.size());
  for (const json& r : unknown["not_reachable"])
    if (r["task_id"] != "CargoTransportationPlane" && r["task_id"] != "CargoUnloadPlane") {
      EXPECT_EQ(r["ed_writes_this_many"], 0) << r.dump();
      EXPECT_EQ(r["costs_you_anything"], false) << r.dump();
    }
  EXPECT_TRUE(wendral::dcs_task_filter::actions_for("plane", "Transport")["available"].get<bool>());
}

}  // namespace

namespace {

// Fills the airfield with four-ships until one is refused, without assuming how many stands it
// has. The number built is then used to work out the name in the refusal and the ids that must
// come next.
TEST(TaskFlight, AFullAirfieldRefusesTheFlightThatFindsNoStandAndKeepsTheMission) {
  Flights f;
  Call last;
  int built = 0;
  // The limit of 60 flights, 240 aircraft, just keeps the loop finite. If it were reached, the
  // last call would have succeeded and the assertion after the loop would report it.
  for (int i = 0; i < 60; ++i) {
    last = f.make("create_cap_flight_v2", {{"name", "F" + std::to_string(i)}, {"count", 4}});
    if (last.refused) break;
    ++built;
  }
  ASSERT_TRUE(last.refused) << "Batumi never filled up";
  EXPECT_GT(built, 0);
  EXPECT_EQ(last.text.rfind("Batumi has too few free parking stands that fit 4 x F-16C_50, so 'F" +
                                std::to_string(built) + "' cannot be parked there. Nothing was built.",
                            0),
            0u)
      << last.text;
  EXPECT_NE(last.text.find("Nothing was built."), std::string::npos);
  // Nothing of the refused flight is left: the next one built elsewhere takes the next ids.
  const std::string before = saved_state(f.s.session(f.id));
  Call again = f.make("create_cap_flight_v2", {{"name", "Late"}, {"count", 4}});
  ASSERT_TRUE(again.refused);
  EXPECT_EQ(saved_state(f.s.session(f.id)), before);
  Call air = f.make("create_cap_flight_v2", {{"name", "Air"}, {"airdrome_id", nullptr},
                                             {"spawn_position", {{"x", 0.0}, {"y", 0.0}}}, {"spawn_speed_kmh", 700}});
  ASSERT_FALSE(air.refused) << air.text;
  // The built flights used groups 1 to built and units 1 to 4 * built. With 5 flights, for
  // example, the next group is 6 and its lead is unit 21. Higher numbers would mean that the
  // refused four-ships had used up ids.
  EXPECT_EQ(air.reply["group_id"], built + 1);
  EXPECT_EQ(air.reply["unit_ids"][0], 4 * built + 1);
}

}  // namespace

namespace {

TEST(TaskFlight, AnAirStartOnAnAirframeWithoutAKnownCruiseSpeedAsksForOneAndBuildsNothing) {
  // A type the speed table and the installation know nothing of, as a community mod's is.
  auto mod = std::make_shared<kestrix::FlyingType>(kestrix::plane_type_base());
  mod->id = "Mod-Jet";
  kestrix::plane_map().set(mod->id, mod);
  // The type map is shared by the whole process. The guard removes the type even when an ASSERT
  // leaves the test early, and as it is declared before the Flights object it runs after that
  // mission is gone.
  struct Unregister {
    ~Unregister() { kestrix::plane_map().erase("Mod-Jet"); }
  } unregister;
  Flights f;
  const std::string before = saved_state(f.s.session(f.id));
  Call r = f.make("create_untasked_flight", {{"aircraft_type", "Mod-Jet"}, {"airdrome_id", nullptr},
                                             {"spawn_position", {{"x", 0.0}, {"y", 0.0}}}});
  ASSERT_TRUE(r.refused);
  EXPECT_EQ(r.text.rfind("an AIR start needs spawn_speed_kmh for 'Mod-Jet'. Nothing was built.", 0), 0u) << r.text;
  EXPECT_EQ(saved_state(f.s.session(f.id)), before);
  // The same request with a speed must succeed, which shows that the missing speed was the sole
  // reason for the refusal. The refused call left the default name free for it.
  Call given = f.make("create_untasked_flight", {{"aircraft_type", "Mod-Jet"}, {"airdrome_id", nullptr},
                                                 {"spawn_position", {{"x", 0.0}, {"y", 0.0}}},
                                                 {"spawn_speed_kmh", 400}});
  ASSERT_FALSE(given.refused) << given.text;
  EXPECT_NEAR(given.reply["waypoint0"]["fields"]["speed_kmh"].get<double>(), 400, 1e-9);
}

}  // namespace

namespace {

// A flight placed at a neutral airfield of an opened file claims it for its side, and the claim is in the saved
// file.
TEST(TaskFlight, AClaimedNeutralAirfieldStaysClaimedAfterSaveAndReopen) {
  Flights f;
  // This reference belongs to the first session and is used just for the search. After saving and
  // reopening, the mission has to be reached through the new id.
  kestrix::Mission& m = *f.s.session(f.id).mission;
  std::optional<std::int64_t> neutral;
  // Takes the first neutral airfield with at least four stands and keeps its id alone, since the
  // id is what still identifies the field after the mission is reopened.
  for (const auto& a : wendral::mission_map(m).airport_list())
    if (wendral::coalitions::to_api(wendral::warehouses::airfield_side(m, *a)) == "neutral" &&
        a->parking_slots.size() >= 4) {
      neutral = a->id;
      break;
    }
  ASSERT_TRUE(neutral) << "a new Caucasus mission has a neutral airfield with stands";
  // Saved once, the file's warehouse entries name every airfield's side, the neutral one too.
  f.id = f.s.save_and_reopen(f.id);
  // The airfield is neutral and the flight blue, so building it has to change the field's side.
  // The side is read after another save and reopen, because a change held in memory alone would
  // not come back from the file.
  Call r = f.make("create_cap_flight_v2", {{"airdrome_id", *neutral}});
  ASSERT_FALSE(r.refused) << r.text;
  std::string again = f.s.save_and_reopen(f.id);
  kestrix::Mission& reopened = *f.s.session(again).mission;
  for (const auto& a : wendral::mission_map(reopened).airport_list())
    if (a->id == *neutral) {
      EXPECT_EQ(wendral::coalitions::to_api(wendral::warehouses::airfield_side(reopened, *a)), "blue");
    }
}

}  // namespace
