// Tests of the capability table, the capabilities report and the shared refusal.
#include <gtest/gtest.h>

#include "dcs_env.h"
#include "wendral/install/dcs_paths.h"

namespace {

using namespace wendral::dcs_paths;
using Capabilities = dcs_test::DcsMachine;

// The expected text for the trigger_definitions row, compared word for word. Refusals quote this
// field to the user after "This affects", so a change to the row has to be repeated here.
const char* kTriggerAffects =
    "add_trigger, modify_trigger, clear_scene_objects_in_zone, the goal tools, add_coalition_attrition_goal, "
    "delete_group of a group a trigger or goal names, and placing air defence or a FARP, which clears its trees (the site builders, create_farp, add_vehicle_group, "
    "clone_group, add_unit_to_group)";

TEST(CapabilityTable, RowsAndWiringErrors) {
  const auto& rows = capabilities();
  ASSERT_EQ(rows.size(), 13u);
  int refuse = 0, profile = 0;
  // One statement feeds both counters: the comma runs the two additions in turn, and each bool
  // adds 0 or 1.
  for (const auto& r : rows) refuse += r.when_absent == "refuse", profile += r.in_profile;
  EXPECT_EQ(refuse, 4);
  EXPECT_EQ(profile, 2);
  EXPECT_EQ(cap_phrase(capability_row("payload_library")), "DCS's payload library (CoreMods/aircraft)");
  EXPECT_EQ(capability_row("trigger_definitions").affects, kTriggerAffects);

  try {
    require_capability("nope");
    // Reached only if nothing was thrown. FAIL() records the failure and returns from the test, so
    // the handler below cannot hide it.
    FAIL();
  } catch (const std::invalid_argument& e) {
    // The message lists the rows in table order, the same order the report uses, so a row that is
    // added or moved changes this text.
    EXPECT_EQ(std::string(e.what()),
              "No DCS capability named 'nope'. Known: trigger_definitions, country_list, default_coalitions, "
              "user_default_coalitions, air_start_cruise_speed, payload_library, user_static_templates, "
              "me_site_templates, cloud_preset_catalogue, weather_preset_catalogue, permitted_action_table, "
              "aircraft_property_defaults, terrain_radio_data");
  }
  try {
    require_capability("country_list");
    FAIL();
  } catch (const std::invalid_argument& e) {
    // Only rows declared "refuse" may be required. Asking for a fallback row is a mistake in the
    // calling code, so it throws invalid_argument and not the refusal meant for the user.
    EXPECT_EQ(std::string(e.what()).substr(0, 68),
              "'country_list' is declared when_absent='fallback', not 'refuse'. req");
  }
}

TEST_F(Capabilities, RefusalsOfEveryKindCarryTheFourPieces) {
  // No install.
  try {
    // The stages of this test build on each other through the variable, the registry and the
    // files, so their order matters: no install, a bad variable, two installs, one that lacks the
    // part, and one that has it.
    require_capability("payload_library");
    FAIL();
  } catch (const CapabilityUnavailable& e) {
    // The message says in turn what is needed, what was found, what to do about it and what is
    // affected, and that nothing else is.
    EXPECT_EQ(std::string(e.what()),
              "I need DCS's payload library (CoreMods/aircraft) for this. No DCS World install was found. I checked "
              "the registry (both keys DCS writes) and the default install folders on C:. If DCS is installed "
              "somewhere else, tell me the path to the folder containing CoreMods\\aircraft. Call "
              "set_dcs_install_path with the DCS World folder -- the one that contains CoreMods, usually named 'DCS "
              "World'. I will remember it, so this only has to be answered once. dcs_install_report shows every "
              "place I looked. This affects list_role_loadouts, apply_loadout_from_library; nothing else is "
              "impaired.");
    EXPECT_EQ(e.kind(), "CapabilityUnavailable");
    EXPECT_EQ(e.capability, "payload_library");
    // A search that finds nothing still leaves a record, with no path in it. With a bad variable,
    // below, there is no record at all.
    ASSERT_TRUE(e.install);
    EXPECT_FALSE(e.install->path);
  }

  // A bad DCS_INSTALL_PATH: env_bad, no record, the resolution's error as cause.
  std::string bad = tmp.dir("bad");
  env.set("DCS_INSTALL_PATH", bad);
  try {
    require_capability("trigger_definitions");
    FAIL();
  } catch (const CapabilityUnavailable& e) {
    std::string m = e.what();
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // message. The list of affected tools that follows is left open.
    EXPECT_EQ(m.rfind("I need DCS's trigger definitions (MissionEditor/modules/me_trigrules.lua) for this. "
                      "DCS_INSTALL_PATH is set to '" + bad + "', but no CoreMods/aircraft directory exists there. "
                      "Point it at the DCS World install root. Correct that variable or clear it. It outranks "
                      "everything else, so calling set_dcs_install_path will not take effect while it is set. "
                      "dcs_install_report shows what I resolved and from where. This affects ",
                      0),
              0u);
    // The closing words are 27 characters long.
    EXPECT_EQ(m.substr(m.size() - 27), "; nothing else is impaired.");
    EXPECT_FALSE(e.install);
    EXPECT_TRUE(e.cause);
  }
  // The report does not wrap the error of a bad variable. Only require_capability turns it into a
  // refusal, keeping the original as cause.
  EXPECT_THROW(describe_capabilities(), InstallEnvInvalid);
  // The variable outranks the registry, so the stages below would not be reached while it is set.
  env.set("DCS_INSTALL_PATH", std::nullopt);

  // Two installs, none stored: ambiguous.
  registry["HKCU"] = install("a");
  registry["HKLM"] = install("b");
  try {
    require_capability("permitted_action_table");
    FAIL();
  } catch (const CapabilityUnavailable& e) {
    EXPECT_NE(std::string(e.what()).find("More than one DCS World install was found"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find(" Once you know which one is wanted, call set_dcs_install_path with it"),
              std::string::npos);
    EXPECT_TRUE(e.install->ambiguous);
  }

  // One install without the part: partial, naming the root and the relative path.
  registry.erase("HKLM");
  std::string root = *find_install_dir();
  try {
    require_capability("permitted_action_table");
    FAIL();
  } catch (const CapabilityUnavailable& e) {
    EXPECT_NE(std::string(e.what()).find("Your DCS World install at " + root +
                                         " does not have MissionEditor/modules/me_action_db.lua -- DCS editions "
                                         "differ in what they ship, so this is a difference rather than damage. If "
                                         "there is another DCS World install that does have it, call "
                                         "set_dcs_install_path with that folder."),
              std::string::npos);
    EXPECT_EQ(e.install->path, root);
  }
  tmp.file("a/MissionEditor/modules/me_action_db.lua", "-- action db\n");
  // The same call that was refused a moment ago succeeds once the file exists, so a refusal must
  // not be remembered.
  EXPECT_EQ(require_capability("permitted_action_table"), root);
}

TEST_F(Capabilities, ReportPresentAndDegraded) {
  // No install: rows below the install are absent, degraded is null, profile rows follow the profile.
  tmp.dir("home/Saved Games/DCS/Config");
  tmp.file("home/Saved Games/DCS/MissionEditor/templates.lua", "templates = {}\n");
  CapabilityReport none = describe_capabilities();
  // Unset, not an empty list: without an install there is nothing to measure, and an empty list
  // would claim that no part is missing.
  EXPECT_FALSE(none.degraded);
  for (const auto& e : none.capabilities) {
    // present is an optional bool, so an unknown value would fail either comparison. The templates
    // row is true without an install because its file lies in the user's profile.
    if (e.row->name == "user_static_templates") EXPECT_EQ(e.present, true);
    else EXPECT_EQ(e.present, false) << e.row->name;
  }

  // Two installs, one holding Mods/terrains: that row is unknown (null), the others false.
  std::string a = install("a"), b = install("b");
  tmp.dir("b/Mods/terrains");
  registry["HKCU"] = a;
  registry["HKLM"] = b;
  CapabilityReport two = describe_capabilities();
  EXPECT_FALSE(two.degraded);
  for (const auto& e : two.capabilities) {
    // While no install is chosen, a part that a candidate holds can be answered neither yes nor
    // no. The payload library is such a part: b has it, as the last stage shows. country_list is
    // in neither, so its answer is a definite false.
    if (e.row->name == "terrain_radio_data" || e.row->name == "payload_library" ||
        e.row->name == "aircraft_property_defaults") {
      EXPECT_EQ(e.present, std::nullopt) << e.row->name;
    }
    if (e.row->name == "country_list") {
      EXPECT_EQ(e.present, false);
    }
  }

  // After storing one: true or false everywhere, and the partial install's missing rows.
  store_install_path(b);
  CapabilityReport one = describe_capabilities();
  ASSERT_TRUE(one.degraded);
  // Of the 13 rows two belong to the profile and are not counted here, which leaves 11, and 11
  // less 3 is 8.
  EXPECT_EQ(one.degraded->size(), 8u);  // 11 install rows, 3 present in b
  auto j = one.to_json();
  EXPECT_EQ(j["install"]["source"], "stored path");
  EXPECT_EQ(j["capabilities"][3].begin().key(), "root");  // a profile row opens with its root
  EXPECT_EQ(j["capabilities"][5]["path"], b + "/CoreMods/aircraft");
  EXPECT_EQ(j["capabilities"][5]["present"], true);
  std::vector<std::string> keys;
  // Gathers the keys in the order they are written, because the next check fixes that order and
  // not just which keys exist. An install row has no "root", unlike the profile row above.
  for (auto it = j["capabilities"][0].begin(); it != j["capabilities"][0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "affects", "when_absent", "present"}));
}

TEST_F(Capabilities, SharedFixtureInstall) {
  std::string root = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no shared install fixture";
  env.set("DCS_INSTALL_PATH", root);
  // The result is the normal form of the path, so it is compared with normal_form(root) and not
  // with the text put into the variable.
  EXPECT_EQ(require_capability("trigger_definitions"), normal_form(root));
  EXPECT_EQ(require_capability("permitted_action_table"), normal_form(root));
  CapabilityReport r = describe_capabilities();
  ASSERT_TRUE(r.degraded);
  // Only this one name must be absent from the list, so the shared install may lack other parts
  // without failing the test.
  for (const auto& name : *r.degraded) EXPECT_NE(name, "trigger_definitions");
}

}  // namespace
