// The payload tools on real aircraft of a fixture mission: validation in one pass, the merge under the
// editor's rules, the true set, clearing, and the saved form read back from the file.
#include <gtest/gtest.h>

#include "../support/closed_refusal.h"
#include "../write/support.h"
#include "kestrix/value_json.h"
#include "../support/test_env.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/ed_properties.h"
#include "wendral/tools/groups/write.h"

namespace {

namespace fs = std::filesystem;
using write_test::Server;
using mcp::json;

constexpr const char* kMission = "Draw_tool_test.miz";  // unit 1 is an unarmed F-16C_50
// A store that F-16C_50 takes on pylons 3, 4, 6 and 7 only, as the refusal text in the first test
// spells out. Tests that need a valid placement use pylon 3 or 7, and pylon 10 gives a known store
// on a wrong station.
constexpr const char* kGbu12 = "{DB769D48-67D7-42ED-A2BE-108D566C8B1E}";

// The catalogue's types are installed as the server's start-up installs them.
const bool types_installed = (wendral::aircraft_registry::register_types(), true);

// Key order aside: the file writes a table's keys sorted.
nlohmann::json unordered(const json& v) { return nlohmann::json::parse(v.dump()); }

// Reads the unit's pylons from the mission tree the session holds, not from a tool's reply, so a
// test can set what was stored against what was reported. The two can differ: a store placed
// without settings is reported with its defaults but held without them. The unit must exist and
// its payload must already have a pylons table, since both are used without a check.
json pylons_of(Server& s, const std::string& id, std::int64_t unit) {
  auto found = wendral::tools::write::_find_unit(*s.session(id).mission, unit);
  const kestrix::Value* payload = found->unit.node()->find("payload");
  return kestrix::as_json(*payload->table()->find("pylons"));
}

// Sends one request twice, first plain and then with force, so the same four findings are seen
// once as grounds for refusal and once as warnings beside a finished write.
TEST(PayloadTools, OnePassFindingsRefuseEverythingAndForceWritesThemWithWarnings) {
  SKIP_WITHOUT_FIXTURE(kMission);
  Server s;
  std::string id = s.open(kMission);
  // Each entry fails a different check: pylon 30 lies outside 1 to 12, the store on 4 is unknown,
  // the store on 10 is known but fits other pylons, and the one on 3 fits but carries a setting it
  // does not take. That makes the 4 in the heading.
  json pylons = {{"30", kGbu12}, {"4", "{NOT-A-STORE}"}, {"10", kGbu12},
                 {"3", {{"CLSID", kGbu12}, {"settings", {{"Fuze", "INST"}}}}}};
  auto refused = s.call("set_payload", {{"mission_id", id}, {"unit_id", 1}, {"pylons", pylons}});
  ASSERT_TRUE(refused.refused);
  // Only the heading is compared whole. The findings follow on their own lines and are looked up
  // one by one below.
  EXPECT_EQ(refused.text.substr(0, refused.text.find('\n')),
            "set_payload validation failed for unit 1 (F-16C_50) -- 4 invalid assignment(s). Pass force=true to write "
            "anyway:");
  EXPECT_NE(refused.text.find("  - Pylon 30 does not exist on F-16C_50 (valid pylons: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12])."),
            std::string::npos);
  EXPECT_NE(refused.text.find("  - CLSID '{NOT-A-STORE}' is not a known weapon for F-16C_50 on any pylon."), std::string::npos);
  EXPECT_NE(refused.text.find("  - CLSID '" + std::string(kGbu12) + "' is not valid on pylon 10 of F-16C_50 (valid on pylons [3, 4, 6, 7])."),
            std::string::npos);
  EXPECT_NE(refused.text.find("  - pylon 3 (" + std::string(kGbu12) + "): ['Fuze'] is not among this store's settings"),
            std::string::npos);
  EXPECT_LT(refused.text.find("Pylon 30"), refused.text.find("pylon 3 ("));  // assignments before settings
  // The unit starts unarmed, so an empty table shows that not even the store that fits pylon 3 was
  // written.
  EXPECT_EQ(pylons_of(s, id, 1), json::object());
  EXPECT_FALSE(s.session(id).dirty);

  auto forced = s.call("set_payload", {{"mission_id", id}, {"unit_id", 1}, {"pylons", pylons}, {"force", true}});
  ASSERT_FALSE(forced.refused) << forced.text;
  EXPECT_EQ(forced.reply["validation_warnings"].size(), 4u);
  EXPECT_EQ(forced.reply["settings_validated"], false);
  // Pylon 10 is not listed although its store does not fit there: the list is of filled pylons the
  // airframe does not have, not of misplaced stores.
  EXPECT_EQ(forced.reply["coverage"]["filled_invalid_pylons"], json::array({30}));
  EXPECT_EQ(forced.reply["pylons"]["3"]["settings"], json({{"Fuze", "INST"}}));
}

// Follows one loadout through three stages: the reply, the held tree, and the file after a save
// and reopening. A last call then merges into the reopened mission.
TEST(PayloadTools, AnAirToGroundLoadoutSavesInTheEditorsFormAndReadsBack) {
  SKIP_WITHOUT_FIXTURE(kMission);
  Server s;
  std::string id = s.open(kMission);
  // Every value here differs from the store's defaults (6 against 4, 1511 against 1688, another
  // fuze), so the read-back cannot pass on a default table written in their place.
  json settings = {{"NFP_fuze_type_tail", "FMU152AB_LD"}, {"01_prfx_arm_delay_ctrl_FMU152AB_LD", 6}, {"laser_code", 1511}};
  auto set = s.call("set_payload", {{"mission_id", id}, {"unit_id", 1},
                                    {"pylons", {{"3", {{"CLSID", kGbu12}, {"settings", settings}}}, {"7", kGbu12},
                                                {"5", "{8A0BE8AE-58D4-4572-9263-3144C0D06364}"}}}});
  ASSERT_FALSE(set.refused) << set.text;
  const json& r = set.reply;
  EXPECT_EQ(r["type"], "F-16C_50");
  // The keys come back in byte order, digits before capitals before small letters, and not in the
  // order of the request.
  EXPECT_EQ(r["settings_written"]["3"],
            json({"01_prfx_arm_delay_ctrl_FMU152AB_LD", "NFP_fuze_type_tail", "laser_code"}));
  // A store placed without settings shows the default table the save gives it.
  json defaults = {{"NFP_fuze_type_tail", "FMU139CB_LD"}, {"01_prfx_arm_delay_ctrl_FMU139CB_LD", 4},
                   {"01_prfx_function_delay_ctrl_FMU139CB_LD", 0}, {"laser_code", 1688}, {"NFP_VIS_DrawArgNo_57", 0}};
  EXPECT_EQ(r["pylons"]["7"], json({{"CLSID", kGbu12}, {"settings", defaults}}));
  EXPECT_EQ(r["settings_written"].size(), 2u);  // the tank takes no settings
  EXPECT_EQ(r["coverage"]["filled"], json({3, 5, 7}));
  EXPECT_EQ(r["settings_validated"], true);
  EXPECT_FALSE(r.contains("settings_not_checked"));
  EXPECT_EQ(r["editor_rules"], json::array());
  EXPECT_TRUE(s.session(id).dirty);
  // The held unit keeps pylon 7 without settings: the save writes them.
  EXPECT_FALSE(pylons_of(s, id, 1)["7"].contains("settings"));

  // The later calls go through the returned id, so they act on what the file holds and not on the
  // tree that was edited.
  std::string again = s.save_and_reopen(id);
  auto unit = s.call("get_unit", {{"mission_id", again}, {"unit_id", 1}});
  ASSERT_FALSE(unit.refused) << unit.text;
  json saved = pylons_of(s, again, 1);
  EXPECT_EQ(unordered(saved["3"]), unordered(json({{"CLSID", kGbu12}, {"settings", settings}})));
  EXPECT_EQ(unordered(saved["7"]["settings"]), unordered(defaults));
  // The tank gains no settings table from the save, unlike the store on pylon 7, which was also
  // placed without one.
  EXPECT_EQ(saved["5"], json({{"CLSID", "{8A0BE8AE-58D4-4572-9263-3144C0D06364}"}}));
  EXPECT_NE(unit.text.find("1511"), std::string::npos);  // get_unit shows the settings written

  // Naming pylon 7 again merges: pylons 3 and 5 stay whole.
  auto merge = s.call("set_payload", {{"mission_id", again}, {"unit_id", 1}, {"pylons", {{"7", ""}}}});
  ASSERT_FALSE(merge.refused) << merge.text;
  EXPECT_EQ(unordered(pylons_of(s, again, 1)["3"]["settings"]), unordered(settings));
  EXPECT_EQ(merge.reply["coverage"]["filled"], json({3, 5}));
}

TEST(PayloadTools, TheLaunchersRulesActOnOtherPylonsAndAreListed) {
  SKIP_WITHOUT_FIXTURE(kMission);
  Server s;
  std::string id = s.open(kMission);
  // The fixture's F-16C_50 becomes an A-10C_2 in the held tree: its centre pylons 5 and 6 exclude each other.
  auto found = wendral::tools::write::_find_unit(*s.session(id).mission, 1);
  // The type is set straight on the node, with no tool call, and must be in place before the first
  // set_payload, which picks its pylon rules by airframe.
  found->unit.node()->set("type", kestrix::Value("A-10C_2"));
  auto first = s.call("set_payload", {{"mission_id", id}, {"unit_id", 1}, {"pylons", {{"6", kGbu12}}}});
  ASSERT_FALSE(first.refused) << first.text;
  auto second = s.call("set_payload", {{"mission_id", id}, {"unit_id", 1}, {"pylons", {{"5", kGbu12}}}});
  ASSERT_FALSE(second.refused) << second.text;
  // A required rule can take a store away as well as add one. The newer request wins: placing on 5
  // empties 6, and the record names pylon 5 as the cause.
  EXPECT_EQ(second.reply["editor_rules"],
            json::array({{{"pylon", 6}, {"removed", kGbu12}, {"because_of", {{"pylon", 5}, {"store", kGbu12}, {"rule", "required"}}}}}));
  EXPECT_EQ(second.reply["coverage"]["filled"], json({5}));
  // replace_payload applies no rules: both stay.
  auto both = s.call("replace_payload", {{"mission_id", id}, {"unit_id", 1}, {"pylons", {{"5", kGbu12}, {"6", kGbu12}}}});
  ASSERT_FALSE(both.refused) << both.text;
  // After the rule acted only pylon 5 held a store, so it alone counts as replaced, while the
  // coverage below counts both new stores.
  EXPECT_EQ(both.reply["replaced"], json({5}));
  EXPECT_EQ(both.reply["coverage"]["filled"], json({5, 6}));
  EXPECT_EQ(both.reply["forced_pylons"], json::object());
  auto cleared = s.call("clear_payload", {{"mission_id", id}, {"unit_id", 1}});
  ASSERT_FALSE(cleared.refused) << cleared.text;
  EXPECT_EQ(cleared.reply["cleared"], json({5, 6}));
  EXPECT_EQ(cleared.reply["pylons"], json::object());
}

TEST(PayloadTools, MalformedRequestsAndUnitsThatCarryNoStoresAreRefusedUnchanged) {
  SKIP_WITHOUT_FIXTURE(kMission);
  Server s;
  std::string id = s.open(kMission);
  struct Case {
    json pylons;
    std::string text;
  };
  // These entries are wrong in shape, before any question of whether a store fits. Key names are
  // matched by case, so clsid beside CLSID is refused. The second entry also lacks a CLSID, yet
  // the unknown keys are what is reported, sorted and with the plural verb.
  const Case cases[] = {
      {{{"3", {{"CLSID", kGbu12}, {"clsid", "x"}}}},
       "pylon 3: an entry takes CLSID and settings; ['clsid'] is not one of them and would have been ignored. Nothing "
       "was written. Per-store values go inside settings."},
      {{{"3", {{"b", 1}, {"a", 2}}}},
       "pylon 3: an entry takes CLSID and settings; ['a', 'b'] are not one of them and would have been ignored. "
       "Nothing was written. Per-store values go inside settings."},
      {{{"4", json::object()}},
       "pylon 4 was given an object with no CLSID. Nothing was written. Pass either a CLSID string, or {\"CLSID\": "
       "\"...\", \"settings\": {...}}."},
      {{{"4", {{"CLSID", kGbu12}, {"settings", json::array()}}}},
       "pylon 4 settings must be an object of per-store values; got array."},
  };
  for (const Case& c : cases) {
    auto r = s.call("replace_payload", {{"mission_id", id}, {"unit_id", 1}, {"pylons", c.pylons}});
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.text, test_support::closed(c.text));
  }
  auto missing = s.call("clear_payload", {{"mission_id", id}, {"unit_id", 99999}});
  EXPECT_EQ(missing.text, test_support::closed("Unit 99999 not found in the mission."));
  // Checked once after all five refused calls: any one of them marking the mission would show
  // here.
  EXPECT_FALSE(s.session(id).dirty);
}

}  // namespace

namespace {

// Needs two round trips: the first gives the table its list form, the second shows how a list with
// a gap is written.
TEST(PayloadTools, EmptyingAMiddlePylonOfAFileListKeepsTheLaterStoresOnTheirPylons) {
  SKIP_WITHOUT_FIXTURE(kMission);
  Server s;
  std::string id = s.open(kMission);
  // Pylons 1 to 3 saved and read back form a list in the file's table.
  const char* aim9 = "{6CEB49FC-DED8-4DED-B053-E1F033FF72D3}";
  ASSERT_FALSE(s.call("replace_payload", {{"mission_id", id}, {"unit_id", 1},
                                          {"pylons", {{"1", aim9}, {"2", aim9}, {"3", aim9}}}}).refused);
  std::string again = s.save_and_reopen(id);
  auto emptied = s.call("set_payload", {{"mission_id", again}, {"unit_id", 1}, {"pylons", {{"2", ""}}}});
  ASSERT_FALSE(emptied.refused) << emptied.text;
  std::string third = s.save_and_reopen(again);
  json saved = pylons_of(s, third, 1);
  // The same store sits on every pylon, so only the keys can tell a kept place from a shifted one.
  // Had the list closed up, the size would still be 2 but the last store would stand under 2
  // instead of 3.
  EXPECT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved["1"]["CLSID"], aim9);
  EXPECT_EQ(saved["3"]["CLSID"], aim9);
  EXPECT_FALSE(saved.contains("2"));
}

}  // namespace

namespace {

TEST(PayloadTools, AMisconfiguredInstallSettingRefusesBeforeThePayloadIsEmptied) {
  SKIP_WITHOUT_FIXTURE(kMission);
  Server s;
  std::string id = s.open(kMission);
  ASSERT_FALSE(s.call("set_payload", {{"mission_id", id}, {"unit_id", 1}, {"pylons", {{"3", kGbu12}}}}).refused);
  // The set-up call marked the mission, so the mark is taken off by hand. Otherwise the check at
  // the end could not tell whether a refused call had set it.
  s.session(id).dirty = false;
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", (fs::temp_directory_path() / "wendral-no-such-install").string());
  // Anything read from the install during the set-up call is dropped, so the tools have to look at
  // the new path.
  wendral::ed_properties::clear_cache();
  for (const char* tool : {"clear_payload", "replace_payload"}) {
    json args = {{"mission_id", id}, {"unit_id", 1}};
    // An empty set of pylons asks replace_payload for the same result as clear_payload, so in both
    // cases a write made before the refusal would show as a lost pylon 3.
    if (std::string(tool) == "replace_payload") args["pylons"] = json::object();
    auto r = s.call(tool, args);
    EXPECT_TRUE(r.refused) << tool;
    EXPECT_NE(r.text.find("DCS_INSTALL_PATH"), std::string::npos) << r.text;
    EXPECT_EQ(pylons_of(s, id, 1)["3"]["CLSID"], kGbu12) << tool;
  }
  EXPECT_FALSE(s.session(id).dirty);
  // The setting goes back before the cache is dropped, so whatever is read next comes from the
  // former install.
  env.restore();
  wendral::ed_properties::clear_cache();
}

}  // namespace

namespace {

// Pylons merge but restricted does not: the table given takes the place of the old one whole. The
// calls give it two pylons, then one with an empty list, then none.
TEST(PayloadTools, RestrictedReplacesTheWholeTableAndAnEmptyRequestStillMarksTheMission) {
  SKIP_WITHOUT_FIXTURE(kMission);
  Server s;
  std::string id = s.open(kMission);
  auto first = s.call("set_payload", {{"mission_id", id}, {"unit_id", 1}, {"pylons", json::object()},
                                      {"restricted", {{"1", {kGbu12}}, {"2", {kGbu12, "{X}"}}}}});
  ASSERT_FALSE(first.refused) << first.text;
  // Each pylon's list is the table the file holds, keyed from 1.
  EXPECT_EQ(first.reply["restricted"], json({{"1", {{"1", kGbu12}}}, {"2", {{"1", kGbu12}, {"2", "{X}"}}}}));
  EXPECT_EQ(first.reply["editor_rules"], json::array());
  EXPECT_EQ(first.reply["settings_written"], json::object());
  EXPECT_TRUE(s.session(id).dirty);
  auto second = s.call("set_payload", {{"mission_id", id}, {"unit_id", 1}, {"pylons", json::object()},
                                       {"restricted", {{"2", json::array()}}}});
  // Pylon 1 is gone because the request did not name it. Pylon 2 stays as an empty table: an empty
  // list is kept as an entry and does not remove the pylon's key.
  EXPECT_EQ(second.reply["restricted"], json({{"2", json::object()}}));
  std::string again = s.save_and_reopen(id);
  auto unit = s.call("get_unit", {{"mission_id", again}, {"unit_id", 1}});
  EXPECT_EQ(unit.reply["payload"]["restricted"].size(), 1u);
  auto cleared = s.call("set_payload", {{"mission_id", again}, {"unit_id", 1}, {"pylons", json::object()},
                                        {"restricted", json::object()}});
  EXPECT_EQ(cleared.reply["restricted"], json::object());
  // The restriction table is the caller's, untouched by clear_payload.
  s.call("set_payload", {{"mission_id", again}, {"unit_id", 1}, {"pylons", json::object()}, {"restricted", {{"5", {kGbu12}}}}});
  auto emptied = s.call("clear_payload", {{"mission_id", again}, {"unit_id", 1}});
  ASSERT_FALSE(emptied.refused);
  auto after = s.call("get_unit", {{"mission_id", again}, {"unit_id", 1}});
  EXPECT_EQ(after.reply["payload"]["restricted"]["5"], json({{"1", kGbu12}}));
  // No call in this test passes fuel, so the amount must come through the edits, the save and the
  // clearing unchanged.
  EXPECT_EQ(after.reply["payload"]["fuel"], 3249);
}

}  // namespace
