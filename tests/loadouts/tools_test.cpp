// The loadout tools on the shared partial install and fixture missions, with the small fixture profile as the
// user's: the real files all read, types whose file is named otherwise found, loadouts applied and saved.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/test_env.h"
#include "../write/support.h"
#include "kestrix/value_json.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/loadout_library.h"
#include "wendral/tools/payload/loadouts.h"
#include "wendral/tools/groups/write.h"

namespace {

namespace fs = std::filesystem;
namespace lo = wendral::tools::loadouts;
using mcp::json;
using write_test::Server;

// The comma expression runs register_types() while the file's globals are initialised, ahead of
// the tests, and yields true. The variable's value does not matter; it exists to make the call
// happen.
const bool types_installed = (wendral::aircraft_registry::register_types(), true);
// Both fixture roots come from macros set by the build. The install is shared, while the profile
// belongs to these tests, so counts and names checked below depend on the contents of both.
const fs::path kInstall = fs::path(WENDRAL_SHARED_FIXTURES) / "dcs-install";
const fs::path kProfile = fs::path(WENDRAL_TEST_FIXTURES) / "loadouts-profile";
// The user's F-16C_50 loadout carries this store id on pylons 3, 7 and 10, which lets the tests
// recognise that loadout after listing, applying and saving.
constexpr const char* kGbu12 = "{DB769D48-67D7-42ED-A2BE-108D566C8B1E}";

// Each test gets its own fixture object and with it a new Server, so sessions opened in one test
// do not show up in another.
class RealInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and the test body is then not run, so a checkout without the
    // shared install reports skips instead of failures.
    if (!fs::is_directory(kInstall / "CoreMods/aircraft")) GTEST_SKIP() << "no shared install fixture";
    env_.set("DCS_INSTALL_PATH", kInstall.string());
    env_.set("DCS_SAVED_GAMES", kProfile.string());
  }
  Server s_;
  test_support::ScopedEnv env_;
};

// Reads the pylons from the mission tree itself and not from a tool's reply, so it shows what was
// really stored. The unit must exist, as the result of the search is dereferenced unchecked. A
// missing payload or pylons table gives a JSON null, which differs from an empty table.
json pylons_of(Server& s, const std::string& id, std::int64_t unit) {
  auto found = wendral::tools::write::_find_unit(*s.session(id).mission, unit);
  const kestrix::Value* payload = found->unit.node()->find("payload");
  const kestrix::Value* pylons = payload && payload->table() ? payload->table()->find("pylons") : nullptr;
  return pylons ? kestrix::as_json(*pylons) : json();
}

TEST_F(RealInstall, EveryShippedPayloadFileReads) {
  std::size_t files = 0;
  // The walk covers the whole install, not just the folders that a lookup would visit. A file
  // counts if its extension is exactly .lua and its direct parent is named UnitPayloads.
  for (auto it = fs::recursive_directory_iterator(kInstall); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file() || it->path().extension() != ".lua" ||
        it->path().parent_path().filename() != "UnitPayloads")
      continue;
    ++files;
    EXPECT_NO_THROW(lo::_parse_payloads_file(it->path().string())) << it->path();
  }
  // The exact count keeps the loop from passing because it found nothing, and it must be updated
  // whenever the fixture gains or loses a payload file.
  EXPECT_EQ(files, 128u);
  // Bare task words (F-14B) and local task variables (JF-17) become task ids.
  for (const std::string type : {"F-14B", "JF-17"}) {
    const lo::Gathered g = lo::_gather_loadouts(type);
    ASSERT_FALSE(g.loadouts.empty()) << type;
    // Task words that failed to resolve would be dropped without an error, so an empty list is the
    // sign to look for. The label tells which loadout it was.
    for (const auto& pl : g.loadouts) EXPECT_FALSE(lo::_task_ids(*pl).empty()) << type << " " << lo::_label(*pl);
  }
}

TEST_F(RealInstall, ListingTheLibraryOfRealTypes) {
  // The role is given in lower case, and the reply must name it in its own spelling, SEAD.
  auto sead = s_.call("list_role_loadouts", {{"aircraft_type", "F-16C_50"}, {"role", "sead"}});
  ASSERT_FALSE(sead.refused) << sead.text;
  EXPECT_EQ(sead.reply["role_filter"], "SEAD");
  EXPECT_EQ(sead.reply["source_files"],
            json({(kInstall / "CoreMods/aircraft/F-16C/UnitPayloads/F-16C_50.lua").string(),
                  (kProfile / "MissionEditor/UnitPayloads/F-16C_50.lua").string()}));
  ASSERT_EQ(sead.reply["loadouts"].size(), 7u);  // six of the game's and the user's own
  for (const json& l : sead.reply["loadouts"]) EXPECT_EQ(l["role"], "SEAD");
  // The user's loadout has no namesake in the game's file, so it is appended and stands last.
  // Listing shows the pylons as saved: the "<CLEAN>" on 1, the empty id on 5 and the store on 10
  // are all kept, although applying the loadout treats them differently.
  EXPECT_EQ(sead.reply["loadouts"].back()["pylons"], json({{"3", kGbu12}, {"7", kGbu12}, {"1", "<CLEAN>"}, {"5", ""}, {"10", kGbu12}}));

  auto all = s_.call("list_role_loadouts", {{"aircraft_type", "F-16C_50"}});
  ASSERT_FALSE(all.refused) << all.text;
  EXPECT_TRUE(all.reply["role_filter"].is_null());
  // Both flags are gathered over all rows, since without a role filter the position of a row
  // carrying "<CLEAN>" is not fixed by the test.
  bool clean = false, replaced_in_place = false;
  for (const json& l : all.reply["loadouts"]) {
    for (const auto& [p, c] : l["pylons"].items()) clean = clean || c == "<CLEAN>";
    // An empty displayName together with a single pylon marks the user's version; the name alone
    // would fit the game's loadout too.
    if (l["name"] == "AIM-120B*6, FUEL*3") replaced_in_place = l["displayName"] == "" && l["pylons"].size() == 1;
  }
  EXPECT_TRUE(clean);
  EXPECT_TRUE(replaced_in_place) << "the user's loadout of a game loadout's name takes its row";
  // Index 2 shows that the replacement kept the row of the game's loadout and was not appended at
  // the end.
  EXPECT_EQ(all.reply["loadouts"][2]["name"], "AIM-120B*6, FUEL*3");

  auto a10 = s_.call("list_role_loadouts", {{"aircraft_type", "A-10C"}, {"role", 31}});
  ASSERT_FALSE(a10.refused) << a10.text;
  ASSERT_FALSE(a10.reply["loadouts"].empty());
  // A loadout may have an empty displayName, so the name has to be usable on its own to pick it.
  EXPECT_EQ(a10.reply["loadouts"][0]["displayName"], "");
  EXPECT_NE(a10.reply["loadouts"][0]["name"], "");

  // Files named otherwise than their type, and a profile mod over the editor's own file.
  const std::vector<std::pair<std::string, std::string>> found = {
      {"F/A-18C", "MissionEditor/data/scripts/UnitPayloads/FA-18C.lua"},
      {"MiG-21Bis", "CoreMods/aircraft/MiG-21bis/UnitPayloads/MiG-21bis.lua"},
      {"Mi-28N", "MissionEditor/data/scripts/UnitPayloads/Mi-28.lua"},
      {"F-15C", "Mods/aircraft/Eagle Mod/UnitPayloads/f-15c.lua"},
  };
  for (const auto& [type, file] : found) {
    auto r = s_.call("list_role_loadouts", {{"aircraft_type", type}});
    ASSERT_FALSE(r.refused) << type << ": " << r.text;
    // The reply holds absolute paths, so just the tail is looked for. Entry 0 is the game's file,
    // or the mod's that outranks it.
    EXPECT_EQ(r.reply["source_files"][0].get<std::string>().find(file) != std::string::npos, true)
        << type << " " << r.reply["source_files"];
  }

  // Refusals: the type before the role; no file for a known type; a known type with no loadout of the role.
  auto unknown = s_.call("list_role_loadouts", {{"aircraft_type", "F-16C_5"}, {"role", "Tanker"}});
  EXPECT_EQ(unknown.text, "Unknown aircraft_type 'F-16C_5'. Did you mean: F-16C_50, F-16C bl.50, F-16A? Use list_unit_types(category='plane').");
  auto role = s_.call("list_role_loadouts", {{"aircraft_type", "F-16C_50"}, {"role", "Tanker"}});
  EXPECT_EQ(role.text.substr(0, 30), "Unknown role 'Tanker'. Valid r");
  auto none = s_.call("list_role_loadouts", {{"aircraft_type", "KC130"}});
  EXPECT_EQ(none.text.substr(0, 58), "No UnitPayloads file found for aircraft type 'KC130'. Sear");
  // A known type and a valid role without a match is an answer, not an error: the reply carries an
  // empty array and neither a refusal nor a null.
  auto empty = s_.call("list_role_loadouts", {{"aircraft_type", "F-15C"}, {"role", "Refueling"}});
  ASSERT_FALSE(empty.refused) << empty.text;
  EXPECT_EQ(empty.reply["loadouts"], json::array());
}

TEST_F(RealInstall, ApplyingALoadoutReplacesThePayloadAndSurvivesTheSave) {
  SKIP_WITHOUT_FIXTURE("Draw_tool_test.miz");  // unit 1 is an unarmed F-16C_50
  std::string id = s_.open("Draw_tool_test.miz");
  // Two CAP loadouts contain this text, but it equals the whole name of one of them, letter case
  // aside, and that settles the choice. Nothing is reported as replaced because the unit carried
  // nothing.
  auto first = s_.call("apply_loadout_from_library", {{"mission_id", id}, {"unit_id", 1}, {"role", "CAP"},
                                                      {"loadout_name_contains", "aim-120c*4, aim-9x*2, fuel*3"}});
  ASSERT_FALSE(first.refused) << first.text;
  EXPECT_EQ(first.reply["applied_loadout"], "AIM-120C*4, AIM-9X*2, FUEL*3");
  EXPECT_EQ(first.reply["candidates_considered"], 2) << "the exact name picks it among the longer names holding it";
  EXPECT_EQ(first.reply["replaced"], json::array());

  // The number 29 stands for SEAD, and "MY sead" matches without regard to case. The unit now
  // carries the loadout applied before, so the reply must list all nine pylons of that one as
  // replaced, even those which the new loadout leaves empty.
  auto r = s_.call("apply_loadout_from_library", {{"mission_id", id}, {"unit_id", 1}, {"role", 29},
                                                  {"loadout_name_contains", "MY sead"}});
  ASSERT_FALSE(r.refused) << r.text;
  const json& a = r.reply;
  EXPECT_EQ(a["aircraft_type"], "F-16C_50");
  EXPECT_EQ(a["loadout_role"], "SEAD");
  EXPECT_EQ(a["loadout_role_numeric"], 29);
  EXPECT_EQ(a["candidates_considered"], 1);
  EXPECT_EQ(a["replaced"], json({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(a["settings_validated"], false);
  // The saved settings kept as saved; a store without settings shows the default table the save gives it.
  EXPECT_EQ(a["pylons"]["3"]["settings"], json({{"laser_code", 1511}, {"NFP_fuze_type_tail", "FMU152AB_LD"}}));
  EXPECT_TRUE(a["pylons"]["7"]["settings"].contains("laser_code"));
  // A pylon marked "<CLEAN>" is written as an entry of its own, without settings. The empty store
  // id on pylon 5 is not written at all, which is why 5 is absent here and from the settings.
  EXPECT_EQ(a["pylons"]["1"], json({{"CLSID", "<CLEAN>"}}));
  EXPECT_FALSE(a["pylons"].contains("5"));
  EXPECT_EQ(a["settings_written"]["3"], json({"NFP_fuze_type_tail", "laser_code"}));
  EXPECT_FALSE(a["settings_written"].contains("5"));
  EXPECT_FALSE(a["settings_written"].contains("1"));
  // A store that the pylon does not offer is reported but still written: 10 appears in this list,
  // among the filled pylons below, and in the saved mission.
  ASSERT_EQ(a["not_offered"].size(), 1u);
  EXPECT_EQ(a["not_offered"][0]["pylon"], 10);
  EXPECT_EQ(a["not_offered"][0]["failure"], "clsid_not_on_this_pylon");
  EXPECT_EQ(a["coverage"]["filled"], json({1, 3, 7, 10}));
  EXPECT_TRUE(s_.session(id).dirty);

  // An aircraft saved without pylons carries nothing: armed, nothing replaced.
  auto found = wendral::tools::write::_find_unit(*s_.session(id).mission, 1);
  // The pylons table itself is removed, not just emptied, so the tool has to cope with a payload
  // that lacks the key.
  found->unit.node()->find("payload")->table()->erase("pylons");
  auto bare = s_.call("apply_loadout_from_library", {{"mission_id", id}, {"unit_id", 1}, {"role", "SEAD"},
                                                     {"loadout_name_contains", "my sead"}});
  ASSERT_FALSE(bare.refused) << bare.text;
  EXPECT_EQ(bare.reply["replaced"], json::array());

  // What is saved comes from the last application, onto the payload without pylons, so the checks
  // below also prove that the missing table was built anew.
  const std::string again = s_.save_and_reopen(id);
  json saved = pylons_of(s_, again, 1);
  EXPECT_EQ(saved["1"], json({{"CLSID", "<CLEAN>"}}));
  EXPECT_EQ(saved["3"]["settings"], json({{"NFP_fuze_type_tail", "FMU152AB_LD"}, {"laser_code", 1511}}));
  EXPECT_TRUE(saved["7"]["settings"].contains("laser_code"));
  EXPECT_EQ(saved["10"]["CLSID"], kGbu12);
  // Four entries, 1, 3, 7 and 10: none of the first loadout's other pylons has survived, and the
  // empty pylon 5 has not come back.
  EXPECT_EQ(saved.size(), 4u);
}

TEST_F(RealInstall, RefusalsLeaveTheMissionAsItWas) {
  SKIP_WITHOUT_FIXTURE("LUNA.miz");  // unit 64 is an AV8BNA
  std::string id = s_.open("LUNA.miz");
  // Taken before the first call and compared after the last, so one snapshot covers every refusal
  // in the test.
  const std::string before = write_test::saved_state(s_.session(id));
  // The arguments are taken by value, so adding the mission id does not change the caller's table
  // entry.
  auto call = [&](json args) {
    args["mission_id"] = id;
    return s_.call("apply_loadout_from_library", args);
  };
  // Each text is the beginning of the expected refusal. In the first case the exact name fits two
  // separate entries, so even an exact match cannot decide and nothing is written. An unknown unit
  // is refused with the same words as a static in the case added below.
  std::vector<std::pair<json, std::string>> cases = {
      {{{"unit_id", 64}, {"role", "CAS"}, {"loadout_name_contains", "H-L-H: Mk-82SEx6, GAU-12"}},
       "2 CAS loadouts for AV8BNA match 'H-L-H: Mk-82SEx6, GAU-12': 'H-L-H: Mk-82SEx6, GAU-12'; 'H-L-H: Mk-82SEx6, "
       "GAU-12'. Nothing was written. Pass one of these names as loadout_name_contains -- an exact name selects it. "
       "Some of these are separate entries under ONE name in the library, which no name can tell apart; set those "
       "pylons with replace_payload instead. If the user named none, offer these or ask."},
      {{{"unit_id", 64}, {"role", "Tanker"}}, "Unknown role 'Tanker'."},
      {{{"unit_id", 64}, {"role", "CAS"}, {"loadout_name_contains", "no such loadout"}},
       "No CAS loadout found for AV8BNA with displayName or name containing 'no such loadout'. Use "
       "list_role_loadouts(aircraft_type='AV8BNA', role='CAS') to see what is available."},
      {{{"unit_id", 999999}, {"role", "CAS"}}, "Unit 999999 not found in the mission."},
  };
  // The first static and the first vehicle of the mission: never armed.
  std::int64_t a_static = 0, a_vehicle = 0;
  std::string vehicle_type;
  for (const auto& g : wendral::tools::write::all_groups(*s_.session(id).mission))
    for (const kestrix::Unit& u : g.group.units()) {
      if (g.category == "static" && !a_static) a_static = *u.id();
      if (g.category == "vehicle" && !a_vehicle) {
        a_vehicle = *u.id();
        vehicle_type = *u.node()->find("type")->if_text();
      }
    }
  // Without both ids the cases that follow would test unit 0 and prove nothing, so the test stops
  // here.
  ASSERT_TRUE(a_static && a_vehicle);
  // A static is not among the units that the tool looks up, so it counts as not found. The vehicle
  // is found, and is refused for its type instead.
  cases.push_back({{{"unit_id", a_static}, {"role", "CAS"}}, "Unit " + std::to_string(a_static) + " not found in the mission."});
  cases.push_back({{{"unit_id", a_vehicle}, {"role", "CAS"}},
                   "Unit " + std::to_string(a_vehicle) + " (" + vehicle_type + ") does not support pylons (not an aircraft?)."});
  // An empty name text is no filter: the refusal lists every CAS loadout and quotes no text.
  cases.push_back({{{"unit_id", 64}, {"role", "CAS"}, {"loadout_name_contains", ""}}, "CAS loadouts for AV8BNA match: '"});
  for (auto [args, text] : cases) {
    auto r = call(args);
    EXPECT_TRUE(r.refused) << args.dump();
    // This message begins with the number of loadouts, which the test does not fix, so the text is
    // searched for anywhere in it. The other cases are compared from the start.
    if (text.starts_with("CAS loadouts")) EXPECT_NE(r.text.find(text), std::string::npos) << r.text;
    else EXPECT_EQ(r.text.substr(0, text.size()), text) << args.dump();
  }
  // A bad role before the session: the role's refusal even for a mission that is not open.
  auto closed = s_.call("apply_loadout_from_library", {{"mission_id", "nope"}, {"unit_id", 64}, {"role", 12}});
  EXPECT_EQ(closed.text.substr(0, 24), "Unknown role task id 12.");
  auto closed_ok = s_.call("apply_loadout_from_library", {{"mission_id", "nope"}, {"unit_id", 64}, {"role", "CAS"}});
  EXPECT_EQ(closed_ok.text.substr(0, 26), "mission_id 'nope' is not a");
  EXPECT_EQ(write_test::saved_state(s_.session(id)), before);
}

}  // namespace

namespace {

// A loadout of the user's payload file whose stores cannot be read is refused by name, never applied as an
// empty payload nor written with a table as a store id.
TEST_F(RealInstall, ALoadoutWhoseStoresCannotBeReadIsRefused) {
  SKIP_WITHOUT_FIXTURE("Draw_tool_test.miz");  // unit 1 is an unarmed F-16C_50
  test_support::TempDir profile;
  // Task 11 is CAP, so all three loadouts pass the role filter and the refusal has to come from
  // their stores. The entries have no explicit keys and take their position in the table.
  const std::string loadout_head = "\t\t{\n\t\t\t[\"tasks\"] = { [1] = 11 },\n";
  // Each loadout is broken in one way: a table as store id, a number in place of the pylons table,
  // and an entry whose text key and missing num leave no pylon number. With a number key the
  // missing num would be harmless, since the key would stand in for it.
  profile.file("MissionEditor/UnitPayloads/F-16C_50.lua",
               "local unitPayloads = {\n\t[\"name\"] = \"F-16C_50\",\n\t[\"payloads\"] = {\n" + loadout_head +
                   "\t\t\t[\"name\"] = \"Table id\",\n"
                   "\t\t\t[\"pylons\"] = { [1] = { [\"CLSID\"] = { 1, 2 }, [\"num\"] = 1 } },\n\t\t},\n" +
                   loadout_head + "\t\t\t[\"name\"] = \"No pylons\",\n\t\t\t[\"pylons\"] = 5,\n\t\t},\n" + loadout_head +
                   "\t\t\t[\"name\"] = \"No number\",\n"
                   "\t\t\t[\"pylons\"] = { [\"x\"] = { [\"CLSID\"] = \"{A}\" } },\n\t\t},\n"
                   "\t},\n\t[\"unitType\"] = \"F-16C_50\",\n}\nreturn unitPayloads\n");
  // SetUp has already pointed the variable at the fixture profile, so it is redirected here,
  // before the first lookup of the test.
  env_.set("DCS_SAVED_GAMES", profile.str());
  wendral::loadout_library::forget();
  std::string id = s_.open("Draw_tool_test.miz");
  const std::string before = write_test::saved_state(s_.session(id));
  const std::pair<const char*, const char*> cases[] = {
      {"Table id", "the pylon entry [1]'s store id (CLSID) is a table, not a text"},
      {"No pylons", "it has no table of pylons"},
      {"No number", "the pylon entry [x] has no pylon number"},
  };
  for (const auto& [name, why] : cases) {
    auto r = s_.call("apply_loadout_from_library",
                     {{"mission_id", id}, {"unit_id", 1}, {"role", "CAP"}, {"loadout_name_contains", name}});
    ASSERT_TRUE(r.refused) << name << ": " << r.text;
    // The refusal is cut at " Nothing was written." and the part before it compared in full, so
    // the loadout's name and the exact reason must match while the advice after it stays free.
    EXPECT_EQ(r.text.substr(0, r.text.find(" Nothing was written.")),
              std::string("The CAP loadout '") + name + "' for F-16C_50 cannot be read: " + why + ", so it is not applied.")
        << r.text;
    // Compared after each case and not once at the end, so a failure points to the loadout that
    // changed the mission.
    EXPECT_EQ(write_test::saved_state(s_.session(id)), before);
  }
  wendral::loadout_library::forget();
}

}  // namespace
