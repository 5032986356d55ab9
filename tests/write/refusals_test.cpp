// Every refusal of the mission-wide writing tools leaves the whole saved mission as it was.
#include <gtest/gtest.h>

#include <functional>

#include "../support/closed_refusal.h"
#include "../dcs/dcs_env.h"
#include "support.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_task_filter.h"

namespace {

using namespace write_test;

// A new Caucasus mission, saved state clean, shaped by `prepare`.
std::string prepared(Server& s, const std::function<void(Server&, const std::string&)>& prepare) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  // An empty function means the mission is used as it was made. The dirty flag is cleared only
  // afterwards, because the preparation may itself call writing tools that set it.
  if (prepare) prepare(s, session.session_id);
  session.dirty = false;
  return session.session_id;
}

// A failed ASSERT leaves only this helper, not the test that called it, but the test is still
// marked as failed.
void with_fog(Server& s, const std::string& id) {
  ASSERT_FALSE(s.call("set_weather", {{"mission_id", id}, {"fog", true}}).refused);
}

// Removes the whole table, so that a weather tool meets a mission with nothing to write into.
void without_weather(Server& s, const std::string& id) { s.session(id).mission->mission->erase("weather"); }

// USA (blue) holds the FARP 'Pad' (unit 14, group 14), whose warehouse entry the file holds.
void with_farp(Server& s, const std::string& id) {
  kestrix::Mission& m = *s.session(id).mission;
  kestrix::Table* blue = kestrix::child_table(kestrix::child_table(m.mission.get(), "coalition"), "blue");
  ASSERT_NE(blue, nullptr);
  // This replaces blue's entire country list, leaving USA with the pad as the only country on that
  // side.
  blue->set("country", *kestrix::loads(R"(t = { [1] = { id = 2, name = "USA", static = { group = { [1] = {
    groupId = 14, name = "Pad", x = -300000, y = 600000,
    units = { [1] = { unitId = 14, name = "Pad", type = "FARP", x = -300000, y = 600000 } } } } } } })")->find("t"));
  // The entry's key, 14, is the pad's unit id: that number ties a warehouse to its unit.
  m.warehouses->set("warehouses", *kestrix::loads(R"(t = { [14] = { coalition = "BLUE" } })")->find("t"));
}

// Each case takes a snapshot of the prepared mission, makes one call that must be refused, checks
// part of the sentence and compares the snapshot again. In {visibility_m 79, wind_ground_speed_ms
// 5} the visibility is refused while the wind is acceptable, so a tool that wrote the wind before
// checking the visibility would fail the comparison.
TEST(Refusals, LeaveTheWholeSavedMissionAsItWas) {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir no_install;
  // Points the install lookup at a temporary directory, so that the outcome does not depend on a
  // game installed on the machine.
  env.set("DCS_INSTALL_PATH", no_install.str());
  struct Case {
    const char* tool;
    // Holds everything but mission_id, which is known only once the loop has made the mission. The
    // dates are chosen by month length: 31 April does not exist, and 30 February does not even in
    // the leap year 2024.
    json args;
    // Null where a plain new mission will do.
    std::function<void(Server&, const std::string&)> prepare;
    // A part of the refusal, not the whole of it; some cases look only for the name of the refused
    // parameter.
    const char* contains;
  };
  // Each refused argument comes with a valid one the tool would write, so that a check made after a write
  // shows as a changed mission.
  const Case cases[] = {
      {"set_weather", {{"dust", true}, {"visibility_m", 5000}}, with_fog,
       "Dust cannot be switched on while the mission has fog"},
      {"set_weather", {{"dust", true}, {"fog", true}, {"visibility_m", 5000}}, nullptr,
       "Dust cannot be switched on while the mission has fog"},
      {"set_weather", {{"dust", true}, {"fog_visibility_m", 500}, {"visibility_m", 5000}}, with_fog,
       "Nothing was changed."},
      {"set_weather", {{"preset", "Summer. Rain"}, {"fog", true}, {"visibility_m", 5000}}, nullptr, "weather"},
      {"set_weather", {{"preset", "Summer. Rain"}, {"visibility_m", 900}}, without_weather, "weather"},
      {"set_weather", {{"visibility_m", 79}, {"wind_ground_speed_ms", 5}}, nullptr, "visibility_m"},
      {"set_weather", {{"wind_2000_speed_ms", 50.5}, {"visibility_m", 5000}}, nullptr, "wind_2000_speed_ms"},
      {"set_weather", {{"dust_density", 299}, {"visibility_m", 5000}}, nullptr, "dust_density"},
      {"set_start_time", {{"day", 31}, {"month", 4}, {"hour", 9}}, nullptr, "day 31 is out of range for the month"},
      {"set_start_time", {{"day", 30}, {"month", 2}, {"year", 2024}}, nullptr, "day 30 is out of range for the month"},
      {"set_start_time", {{"minute", 60}, {"hour", 9}}, nullptr, "minute"},
      {"set_start_time", {{"year", 0}, {"hour", 9}}, nullptr, "year"},
      {"set_airbase_coalition", {{"airdrome_id", 12}, {"coalition", "green"}}, nullptr, "Unknown coalition 'green'"},
      {"set_airbase_coalition", {{"airdrome_id", 1}, {"coalition", "red"}}, nullptr, "No airbase with airdrome_id 1 on"},
      {"set_country_coalition", {{"country", "USA"}, {"coalition", "purple"}}, nullptr, "Unknown coalition 'purple'"},
      {"set_country_coalition", {{"country", "Atlantis"}, {"coalition", "red"}}, nullptr,
       "Country 'Atlantis' is not a DCS country."},
      {"add_warehouse_supplier", {{"unit_id", 14}, {"supplier_unit_id", 14}}, with_farp,
       "A warehouse cannot supply itself: unit_id 14 ('Pad') is both the warehouse and the supplier. Nothing was "
       "changed."},
      {"add_warehouse_supplier", {{"airdrome_id", 12}, {"supplier_airdrome_id", 12}}, with_farp,
       "A warehouse cannot supply itself: airdrome_id 12 ('Anapa-Vityazevo') is both the warehouse and the "
       "supplier. Nothing was changed."},
  };
  for (const Case& c : cases) {
    Server s;
    std::string id = prepared(s, c.prepare);
    // Taken after the preparation, so that only what the refused call does can make a difference.
    const std::string before = saved_state(s.session(id));
    json args = c.args;
    args["mission_id"] = id;
    Call r = s.call(c.tool, args);
    // Stops at the first call that is accepted, since its text and state would then say nothing
    // about refusals.
    ASSERT_TRUE(r.refused) << c.tool << " " << c.args.dump() << ": " << r.text;
    EXPECT_NE(r.text.find(c.contains), std::string::npos) << r.text;
    EXPECT_EQ(saved_state(s.session(id)), before) << c.tool << " " << c.args.dump();
  }
}

// Only mission_id is passed, so no other argument can be the cause, and the text is compared
// whole: the three tools must share one wording.
TEST(Refusals, AClosedSessionIsNamedByEveryTool) {
  Server s;
  for (const char* tool : {"set_briefing", "set_start_time", "set_weather"}) {
    Call r = s.call(tool, {{"mission_id", "nope"}});
    ASSERT_TRUE(r.refused) << tool;
    EXPECT_EQ(r.text, test_support::closed("mission_id 'nope' is not an open mission: open_miz or new_miz opens one, and list_sessions "
                      "lists those open."));
  }
}

// Neutral countries cannot own units: every tool that builds a group for a country refuses one that is neutral,
// asked for on the neutral side or on another, names set_country_coalition as the way out, and changes nothing.
TEST(Refusals, NoToolBuildsAGroupForANeutralCountry) {
  // Two of the cases create F-16C_50 flights, so the aircraft types and the airframe lookup are
  // set up before any server is made.
  wendral::aircraft_registry::register_types();
  wendral::dcs_task_filter::set_airframe_lookup(wendral::dcs_task_filter::airframe_from_type_maps);
  dcs_test::ScopedEnv env;
  dcs_test::TempDir no_install;
  env.set("DCS_INSTALL_PATH", no_install.str());
  const json at = {{"x", -281000}, {"y", 646000}};
  const json flight = {{"name", "Viper"}, {"aircraft_type", "F-16C_50"}, {"airdrome_id", 30}};
  const json ground = {{"name", "Armour"}, {"vehicle_type", "M-1 Abrams"}, {"position", at}, {"terrain_check", false}};
  struct Case {
    const char* tool;
    json args;
    // Null means the common sentence in `neutral` is expected. create_farp is the one case that
    // sets it, because it turns the neutral side down for lack of a service roster.
    const char* own_neutral = nullptr;  // the tool's own refusal of the neutral side, which it gives first
  };
  const Case cases[] = {
      {"add_vehicle_group", ground},
      {"add_vehicle_group", {{"name", "Freight"}, {"vehicle_type", "Train"}, {"wagons", {"Locomotive", "Coach cargo"}},
                             {"position", at}}},
      {"add_ship_group", {{"name", "Fleet"}, {"ship_type", "PERRY"}, {"position", at}, {"terrain_check", false}}},
      {"add_static", {{"static_type", "Warehouse"}, {"position", at}, {"terrain_check", false}}},
      {"create_untasked_flight", flight},
      {"create_cap_flight_v2", flight},
      {"create_sa2_site", {{"name", "Battery"}, {"position", at}, {"terrain_check", false}}},
      {"create_farp", {{"name", "Pad"}, {"position", at}, {"terrain_check", false}},
       "A FARP is built for 'blue' or 'red' -- the coalition selects the service roster, and there is none for "
       "'neutral'. A neutral country owns no units."},
  };
  // Expected word for word when Switzerland is asked for on its own neutral side.
  const std::string neutral =
      "Neutral countries cannot own units, so 'Switzerland' cannot have groups placed for it while it is neutral -- DCS "
      "does not allow it (the Mission Editor omits neutral countries from the unit Country list). Move it onto a side "
      "first with set_country_coalition(country='Switzerland', coalition='blue'|'red'), or use a country already on the "
      "side you want.";
  // Expected only as the beginning of the refusal: it ends with "already on 'blue': ", after which
  // the reply goes on.
  const std::string elsewhere =
      "Country 'Switzerland' is on the 'neutral' coalition, not 'blue', so units for it would not be on the side you asked "
      "for. Either move it with set_country_coalition(country='Switzerland', coalition='blue'), or use a country already "
      "on 'blue': ";
  // Eight cases on two sides, less the static's second round, make 15 refusals. "Blue" is given
  // with a capital while the expected sentence has 'blue', so the side must be recognised in
  // either letter case.
  for (const Case& c : cases)
    for (const char* side : {"neutral", "Blue"}) {
      const bool statics = std::string(c.tool) == "add_static";
      if (statics && std::string(side) != "neutral") continue;  // a static takes its side from its country
      // A new server for every pair keeps one call's effects out of the next snapshot.
      Server s;
      std::string id = prepared(s, nullptr);
      const std::string before = saved_state(s.session(id));
      json args = c.args;
      args["mission_id"] = id;
      args["country"] = "Switzerland";
      // add_static is called without a side, so its refusal has to come from the country alone.
      if (!statics) args["coalition"] = side;
      Call r = s.call(c.tool, args);
      ASSERT_TRUE(r.refused) << c.tool << " " << side << ": " << r.text;
      // The FARP's own sentence applies to the neutral side alone. Asked for on blue, create_farp
      // must answer as the other tools do.
      if (std::string(side) == "neutral") EXPECT_EQ(r.text, test_support::closed(c.own_neutral ? c.own_neutral : neutral)) << c.tool;
      else EXPECT_EQ(r.text.rfind(elsewhere, 0), 0u) << c.tool << ": " << r.text;
      EXPECT_EQ(saved_state(s.session(id)), before) << c.tool << " " << side;
    }
}

}  // namespace

// A group or unit found by its name must have one: every tool that names a new group or unit, or renames one,
// refuses an empty name before it builds anything, and changes nothing.
TEST(Refusals, NoToolNamesAGroupOrUnitWithNothing) {
  wendral::aircraft_registry::register_types();
  wendral::dcs_task_filter::set_airframe_lookup(wendral::dcs_task_filter::airframe_from_type_maps);
  // An install with the trigger definitions the sites' tree clearing needs.
  dcs_test::ScopedEnv env;
  // The fixture path is fixed and the other two variables are unset or off, so the machine's own
  // game files do not take part.
  env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/zones-install");
  env.set("DCS_SAVED_GAMES", std::nullopt);
  env.set("WENDRAL_MOD_EXPORT", "off");
  // Has to follow the changes to the environment, as it announces that the install to be used is
  // now a different one.
  wendral::dcs_paths::install_changed();
  const json at = {{"x", -281000}, {"y", 646000}};
  const json site = {{"position", at}, {"terrain_check", false}};
  // The arguments shared by all flights; name, coalition and country are filled in by the loop.
  auto flight = [](const char* type) {
    return json{{"aircraft_type", type}, {"airdrome_id", 30}, {"start_type", "cold"}};
  };
  // `base` is a copy, so `plane` stays as it is and can be used by many cases. On a key both
  // objects hold, the value from `more` wins.
  auto with = [](json base, const json& more) {
    base.update(more);
    return base;
  };
  json plane = flight("F-16C_50");
  struct Case {
    const char* tool;
    json args;
    // Put into the expected sentence twice: "unit" gives "a unit is found by its name" and "Give
    // the unit a name."
    const char* what;  // "group" or "unit"
  };
  // A vector, because the sites are appended below. The ids 1 and 2 used here are those of the two
  // groups the loop's preparation creates.
  std::vector<Case> cases = {
      {"add_vehicle_group", {{"vehicle_type", "M-1 Abrams"}, {"position", at}, {"terrain_check", false}}, "group"},
      {"add_ship_group", {{"ship_type", "PERRY"}, {"position", at}, {"terrain_check", false}}, "group"},
      {"add_unit_to_group", {{"group_id", 1}}, "unit"},
      {"modify_group", {{"group_id", 1}}, "group"},
      {"modify_unit", {{"unit_id", 1}}, "unit"},
      {"create_untasked_flight", plane, "group"},
      {"create_cap_flight_v2", plane, "group"},
      {"create_cas_flight", flight("A-10C_2"), "group"},
      {"create_transport_flight", flight("C-130"), "group"},
      {"create_escort_flight_v2", with(plane, {{"escorted_group_id", 2}}), "group"},
      {"create_sead_flight_v2", plane, "group"},
      {"create_awacs_flight_v2", flight("E-3A"), "group"},
      {"create_refuel_flight_v2", flight("KC-135"), "group"},
      {"create_afac_flight_v2", flight("A-10C_2"), "group"},
      {"create_antiship_flight_v2", plane, "group"},
      {"create_fighter_sweep_flight_v2", plane, "group"},
      {"create_ground_attack_flight_v2", plane, "group"},
      {"create_pinpoint_strike_flight_v2", plane, "group"},
      {"create_recon_flight_v2", flight("F-14B"), "group"},
      {"create_runway_attack_flight_v2", plane, "group"},
      {"create_intercept_flight_v2", plane, "group"},
  };
  // These tools take identical arguments, so only their names are listed. Together with the table
  // above they make 32 cases.
  for (const char* tool : {"create_sa2_site", "create_sa3_site", "create_sa5_site", "create_sa6_site",
                           "create_sa10_site", "create_sa11_site", "create_rapier_site", "create_hawk_site",
                           "create_patriot_site", "create_nasams_site", "create_ewr"})
    cases.push_back({tool, site, "group"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    Server s;
    // The order matters: the vehicle group, made first, gets group id 1 and unit id 1, and the
    // AWACS flight gets group id 2, which the escort case names. Swapping the calls would aim
    // modify_unit and the escort at the wrong group.
    std::string id = prepared(s, [&](Server& s, const std::string& id) {
      // Group 1 (unit 1) for the tools that add to or rename a group, group 2 a flight to escort.
      ASSERT_FALSE(s.call("add_vehicle_group", {{"mission_id", id}, {"name", "Armour"}, {"coalition", "blue"},
                                                {"country", "USA"}, {"vehicle_type", "M-1 Abrams"}, {"position", at},
                                                {"terrain_check", false}})
                       .refused);
      ASSERT_FALSE(s.call("create_awacs_flight_v2", with(flight("E-3A"), {{"mission_id", id},
                                                                              {"name", "Magic"},
                                                                              {"coalition", "blue"},
                                                                              {"country", "USA"}}))
                       .refused);
    });
    // Both helper groups are already in this snapshot, so a rename of group 1 or a unit added to
    // it would show up as a change.
    const std::string before = saved_state(s.session(id));
    json args = c.args;
    args["mission_id"] = id;
    // Set here for every case, which is why none of the argument tables has a name.
    args["name"] = "";
    // These three address an existing group or unit by id, so they are given no side or country.
    // The std::string on one side makes this a comparison of text and not of pointers.
    if (c.tool != std::string("add_unit_to_group") && c.tool != std::string("modify_group") &&
        c.tool != std::string("modify_unit")) {
      // A plain search for "sa" in the tool's name: create_sa6_site is asked for on red with
      // Russia, create_hawk_site on blue with USA.
      args["coalition"] = std::string(c.tool).find("sa") != std::string::npos ? "red" : "blue";
      args["country"] = args["coalition"] == "red" ? "Russia" : "USA";
    }
    Call r = s.call(c.tool, args);
    // If the call is accepted, the first 300 characters of its reply are shown, enough to see what
    // was built.
    EXPECT_TRUE(r.refused) << r.reply.dump().substr(0, 300);
    // rfind with position 0 tests for a beginning, so the reply may add more after this sentence.
    // A refusal for another reason, such as an unknown type, fails here even though the call was
    // refused.
    EXPECT_EQ(r.text.rfind(std::string("name must not be empty: a ") + c.what + " is found by its name in the Mission "
                               "Editor and by the triggers and scripts. Give the " + c.what + " a name.",
                           0),
              0u)
        << r.text;
    EXPECT_EQ(saved_state(s.session(id)), before);
  }
  // Restored by hand, so that the variables have their old values before install_changed is
  // called. In the opposite order, later tests in the same process could go on using the fixture
  // install.
  env.restore();
  wendral::dcs_paths::install_changed();
}
