// What an opened mission holds that the model does not know: reported once per load, kept and saved as stored.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kestrix/aircraft_types.h"
#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "miz_fixture.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/ed_cloud_presets.h"
#include "wendral/mission/open/load_tolerance.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"

namespace {

using namespace miz_fixture;
using kestrix::Value;
using nlohmann::ordered_json;
using wendral::model_rules::LoadReport;

// Two plane groups sharing one unknown type, an unknown ship, an unknown vehicle (no report), and tasks,
// actions, a skill, a precipitation and a cloud preset the model does not know.
const char* const UNKNOWN_SIDE = R"(
    ["blue"] = { ["name"] = "blue", ["bullseye"] = { ["x"] = 5, ["y"] = 6 },
      ["country"] = { [1] = { ["id"] = 2, ["name"] = "USA",
        ["plane"] = { ["group"] = {
          [1] = { ["groupId"] = 1, ["name"] = "Mods", ["units"] = {
              [1] = { ["unitId"] = 1, ["name"] = "Mods-1", ["type"] = "Mod-Jet.X 2", ["skill"] = "Legendary" },
              [2] = { ["unitId"] = 2, ["name"] = "Mods-2", ["type"] = "Mod-Jet.X 2", ["skill"] = "" } },
            ["route"] = { ["points"] = {
              [1] = { ["action"] = "Teleport", ["task"] = { ["id"] = "ComboTask", ["params"] = { ["tasks"] = {
                [1] = { ["id"] = "NewTask", ["number"] = 3, ["auto"] = false, ["extra"] = { [1] = 9 } },
                [2] = { ["number"] = 2, ["id"] = "WrappedAction", ["params"] = { ["action"] = {
                  ["id"] = "Option", ["params"] = { ["name"] = 99, ["value"] = 1 } } } },
                [3] = { ["number"] = 3, ["id"] = "WrappedAction", ["params"] = { ["action"] = {
                  ["id"] = "Option", ["params"] = { ["name"] = 0, ["value"] = 2 } } } },
                [4] = { ["number"] = 4, ["id"] = "EngageTargets", ["key"] = "Ninja" },
                [5] = { ["number"] = 5, ["id"] = "WrappedAction", ["params"] = { ["action"] = { ["id"] = "Teleport" } } },
                [6] = { ["id"] = "ControlledTask", ["params"] = { ["task"] = { ["id"] = "Orbit", ["params"] = {} } } },
                [7] = { ["number"] = 7 },
              } } } },
              [2] = { ["action"] = "Turning Point" },
              [3] = { ["x"] = 1 } } } },
          [2] = { ["groupId"] = 2, ["name"] = "More", ["units"] = {
              [1] = { ["unitId"] = 3, ["name"] = "More-1", ["type"] = "Mod-Jet.X 2", ["skill"] = "High" },
              [2] = { ["unitId"] = 4, ["name"] = "More-2", ["type"] = "F-16C_50", ["skill"] = "Client" } } } } },
        ["ship"] = { ["group"] = { [1] = { ["groupId"] = 3, ["name"] = "Boats", ["units"] = {
              [1] = { ["unitId"] = 5, ["name"] = "Boat-1", ["type"] = "Dreadnought" } } } } },
        ["vehicle"] = { ["group"] = { [1] = { ["groupId"] = 4, ["name"] = "Cars", ["units"] = {
              [1] = { ["unitId"] = 6, ["name"] = "Car-1", ["type"] = "Hover Tank", ["skill"] = "Average" } } } } },
      } } },
    ["red"] = { ["name"] = "red", ["bullseye"] = { ["x"] = 1, ["y"] = 2 },
      ["country"] = { [1] = { ["id"] = 0, ["name"] = "Russia" } } },
)";

// Takes the fixture's mission_text and swaps two of its tables: the coalition becomes
// UNKNOWN_SIDE, and the weather becomes the caller's text. `weather` is a complete Lua table with
// its braces but no trailing comma, since the comma is added here.
std::string unknown_mission(const std::string& weather) {
  std::string text = mission_text();
  // Replaces the text from the start of `from` up to, but not including, the next `to`, so the end
  // marker survives. If `from` is missing, replace throws std::out_of_range; if `to` is missing,
  // the count is clamped and the cut runs to the end of the text.
  auto cut = [&](const std::string& from, const std::string& to, const std::string& with) {
    auto a = text.find(from);
    auto b = text.find(to, a);
    text.replace(a, b - a, with);
  };
  // The end marker needs two spaces before its brace. The rows inside the table end in a single
  // space and a brace, so the first match is the table's own closing line, which then closes the
  // new content.
  cut("  [\"coalition\"] = {\n", "  },\n", "  [\"coalition\"] = {\n" + std::string(UNKNOWN_SIDE));
  // This relies on weather standing directly before maxDictId in mission_text; a key placed
  // between the two would be cut away with the old weather.
  cut("  [\"weather\"]", "  [\"maxDictId\"]", "  [\"weather\"] = " + weather + ",\n");
  return text;
}

// The initializer of a function-local static runs once, so tests may call this in any order and
// number while register_types runs a single time in the process.
void register_aircraft() {
  static bool done = (wendral::aircraft_registry::register_types(), true);
  (void)done;
}

// Zips `text` as the mission member of a small archive and loads it from disk, so a test goes
// through the real loader. The report is returned and the mission comes back through `m`, for
// tests that go on to save it. The file name is fixed: a second call on the same folder overwrites
// the first archive.
LoadReport open(const TempDir& dir, const std::string& text, std::shared_ptr<kestrix::Mission>& m) {
  fs::path p = write_miz(dir, "unknown.miz", small_mission(text));
  LoadReport report;
  m = wendral::mission_loader::open(p.string(), report);
  return report;
}

// Tail of the expected messages for content the tools cannot edit. It starts with the semicolon
// because it is appended straight after the quoted name.
std::string keep = "; preserved verbatim -- cannot be inspected or modified by the toolset.";

// Loads one mission full of unknown content, checks both report lists entry by entry, then saves,
// reloads and compares the trees. The install path is pointed at a folder that does not exist, so
// the wording about unreadable cloud limits does not depend on the machine running the test.
TEST(LoadTolerance, UnknownContentIsReportedOncePerLoadAndSavedAsStored) {
  register_aircraft();
  ::setenv("DCS_INSTALL_PATH", "/nonexistent-install", 1);
  TempDir dir;
  // The precipitation is the text "1", not a number, which is what makes it unknown here.
  const std::string text =
      unknown_mission(R"({ ["clouds"] = { ["preset"] = "Preset99", ["iprecptns"] = "1" }, ["atmosphere_type"] = 0 })");
  std::shared_ptr<kestrix::Mission> m;
  LoadReport report = open(dir, text, m);
  ::unsetenv("DCS_INSTALL_PATH");

  // The entries follow the order of the tasks in the route, and task_number is the task's own
  // "number" key, not its place in the list: NewTask stands first but reports 3. Option 0 in task
  // 3 and the ControlledTask around an Orbit are known and give no entry. The last task has no id
  // at all and reports an empty text. An ordered_json comparison is sensitive to key order too, so
  // the order of the fields is checked as well.
  ordered_json skipped = ordered_json::parse(R"([
    {"construct":"task","code":"NewTask","task_id":"NewTask","task_number":3,"message":"Unknown task id 'NewTask')" +
                                             keep + R"("},
    {"construct":"task_option","code":99,"task_id":"WrappedAction","task_number":2,
     "message":"Unknown task option code 99 (WrappedAction/Option))" + keep + R"("},
    {"construct":"engage_targets_task","code":"Ninja","task_id":"EngageTargets","task_number":4,
     "message":"Unknown EngageTargets key 'Ninja')" + keep + R"("},
    {"construct":"wrapped_action","code":"Teleport","task_id":"WrappedAction","task_number":5,
     "message":"Unknown wrapped action 'Teleport')" + keep + R"("},
    {"construct":"task","code":"","task_id":"","task_number":7,"message":"Unknown task id '')" + keep + R"("}
  ])");
  EXPECT_EQ(report.skipped_content, skipped) << report.skipped_content.dump(1);

  // This has to be an ASSERT, because the checks below index entries 0 to 5 and a shorter array
  // would be read past its end.
  ASSERT_EQ(report.unknown_types.size(), 6u) << report.unknown_types.dump(1);
  const auto& u = report.unknown_types;
  // Three units in two groups carry this type, yet it takes one entry: the list is by distinct
  // type, not by unit.
  EXPECT_EQ(u[0]["category"], "plane");
  EXPECT_EQ(u[0]["type"], "Mod-Jet.X 2");
  EXPECT_EQ(u[0]["message"],
            "Unknown plane type 'Mod-Jet.X 2'; loaded as a placeholder. It round-trips verbatim on save (no data "
            "loss) but cannot be inspected or modified by the toolset -- its capabilities are unknown to wendral "
            "(likely a community mod).");
  // The whole object is compared, so an extra field would fail as well. The empty skill of Mods-2
  // produces no entry of its own.
  EXPECT_EQ(u[1], ordered_json::parse(R"({"category":"skill","type":"Legendary","message":"Unknown unit skill )"
                                      R"('Legendary'; preserved verbatim (round-trips on save) but cannot be )"
                                      R"(interpreted by the toolset."})"));
  // Of the three route points, only the first is reported: "Turning Point" is known and the third
  // has no action.
  EXPECT_EQ(u[2]["category"], "waypoint_action");
  EXPECT_EQ(u[2]["type"], "Teleport");
  // The unknown vehicle "Hover Tank" would show up near here if it were reported; the next entry
  // is already the precipitation.
  EXPECT_EQ(u[3]["category"], "ship");
  EXPECT_EQ(u[3]["type"], "Dreadnought");
  EXPECT_EQ(u[4]["category"], "precipitation");
  EXPECT_EQ(u[4]["type"], "1") << "a text is not the number 1";
  EXPECT_EQ(u[4]["message"], "Unknown precipitation type '1'; preserved verbatim (round-trips on save) but cannot "
                             "be interpreted by the toolset.");
  // With the install path pointing nowhere, the message has to take the wording for limits that
  // could not be read.
  EXPECT_EQ(u[5]["category"], "cloud_preset");
  EXPECT_EQ(u[5]["type"], "Preset99");
  EXPECT_EQ(u[5]["message"],
            "Unknown cloud preset 'Preset99'; loaded as a placeholder. It round-trips verbatim on save (no data "
            "loss) but its cloud parameters are unknown to wendral (likely a newer stock preset). ED's own limits "
            "could not be read either, so the base range is left wide open rather than guessed.");
  // Unknown content is kept as it is, so it must not be counted as something the load repaired.
  EXPECT_TRUE(report.repaired.empty());

  // Saved and read again: every value as the file held it, and the same report again.
  fs::path out = dir / "saved.miz";
  // The save goes to a second name in the same folder, and the reload below reads that file, not
  // the archive the test wrote.
  wendral::model_rules::save(*m, out.string());
  LoadReport again;
  auto reread = wendral::mission_loader::open(out.string(), again);
  // The expected tree is parsed directly from the Lua text that went into the archive. It has
  // passed through neither the loader nor the save, so a change made by either one shows up in the
  // comparisons.
  kestrix::TableRef vars = kestrix::loads(text);
  // This points into the tree owned by `vars`, which therefore has to stay in scope for the rest
  // of the test.
  const kestrix::Table* original = vars->find("mission")->table();
  // Comparing the whole subtree covers the unreported vehicle and the extra keys inside tasks too.
  // A save puts a group on its waypoint 0, but no group here has a first point with an x and a y,
  // so nothing moves and plain equality holds.
  EXPECT_TRUE(Value(reread->mission->find("coalition")->table()->clone()) ==
              Value(original->find("coalition")->table()->clone()));
  kestrix::TableRef weather = reread->mission->find("weather")->table()->clone();
  // A preset's clouds without a thickness take the 200 m their reading gives; the rest is as the file held it.
  kestrix::TableRef expected_clouds = original->find("weather")->table()->find("clouds")->table()->clone();
  // Set on the clone, so the parsed original stays as the text had it.
  expected_clouds->set("thickness", Value(static_cast<std::int64_t>(200)));
  EXPECT_TRUE(*weather->find("clouds") == Value(expected_clouds));
  EXPECT_EQ(again.skipped_content, report.skipped_content);
}

// A cloud table with a non-empty preset and no thickness gains 200 on save. A thickness already
// present is written back unchanged, whole or fractional. With no preset, or an empty one, the key
// stays absent: the save adds it only where a preset is named.
TEST(LoadTolerance, CloudsWithoutAThicknessAreSavedWithTheReadingsValue) {
  register_aircraft();
  ::setenv("DCS_INSTALL_PATH", "/nonexistent-install", 1);
  struct Case {
    const char* clouds;
    const char* thickness;  // as saved; "absent" when the key is not written
  } cases[] = {
      {R"({ ["preset"] = "Preset7", ["base"] = 2500 })", "200"},
      {R"({ ["preset"] = "Preset7", ["base"] = 2500, ["thickness"] = 450 })", "450"},
      {R"({ ["preset"] = "Preset7", ["base"] = 2500, ["thickness"] = 450.5 })", "450.5"},
      {R"({ ["base"] = 2500, ["density"] = 0 })", "absent"},
      {R"({ ["preset"] = "", ["base"] = 2500 })", "absent"},
  };
  // Each case gets its own folder and its own load, so no saved file or mission carries over to
  // the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clouds);
    TempDir dir;
    std::shared_ptr<kestrix::Mission> m;
    // The report is not needed here; the call is made for the mission it leaves in `m`.
    open(dir, unknown_mission(std::string(R"({ ["clouds"] = )") + c.clouds + R"(, ["atmosphere_type"] = 0 })"), m);
    fs::path out = dir / "saved.miz";
    wendral::model_rules::save(*m, out.string());
    LoadReport again;
    auto reread = wendral::mission_loader::open(out.string(), again);
    // find gives a null pointer for a missing key, which the comparison below turns into "absent".
    const Value* thickness = reread->mission->find("weather")->table()->find("clouds")->table()->find("thickness");
    // dump writes an integer as 200 and a floating value as 200.0, so the comparison of texts
    // tells the two apart as well as the amounts.
    EXPECT_EQ(thickness ? kestrix::as_json(*thickness).dump() : "absent", c.thickness);
    // Wrapped in std::string so that characters are compared; two char pointers would be compared
    // by address.
    if (std::string(c.thickness) == "200") {
      EXPECT_TRUE(thickness->if_integer()) << "a whole number stays an integer";
    }
  }
  ::unsetenv("DCS_INSTALL_PATH");
}

// Gives the game's cloud file through DCS_CLOUDS_FILE and asks for the report entries directly,
// without a mission. Preset98 declares 600 and 4300 and both appear in its message. Preset97 has
// -1 as its minimum, which counts as not declared, so its valid maximum of 4300 is not used alone
// and the message says the limits could not be read.
TEST(LoadTolerance, CloudPresetLimitsComeFromTheGameWhereItDeclaresBoth) {
  TempDir dir;
  fs::path clouds = dir / "clouds.lua";
  write_file(clouds,
             "clouds = { presets = {\n"
             "\t\tPreset98 =\n\t\t{\n\t\t\tvisibleInGUI = true,\n\t\t\tpresetAltMin = 600,\n\t\t\tpresetAltMax = 4300,\n\t\t},\n"
             "\t\tPreset97 =\n\t\t{\n\t\t\tpresetAltMin = -1,\n\t\t\tpresetAltMax = 4300,\n\t\t},\n"
             "} }\n");
  ::setenv("DCS_CLOUDS_FILE", clouds.c_str(), 1);
  // Presets are cached, so the cache is dropped after the variable is set; otherwise an earlier
  // test's reading could answer instead of this file.
  wendral::ed_cloud_presets::reset_cache();
  // The conversion to std::string copies the text out of the temporary JSON entry, so it remains
  // usable after the statement ends.
  const std::string shown = wendral::load_tolerance::unknown_cloud_preset_entry("Preset98")["message"];
  const std::string open_ended = wendral::load_tolerance::unknown_cloud_preset_entry("Preset97")["message"];
  ::unsetenv("DCS_CLOUDS_FILE");
  // Dropped again once the variable is gone, so that later tests do not see the two presets of
  // this file.
  wendral::ed_cloud_presets::reset_cache();
  EXPECT_NE(shown.find(" Base limits 600-4300 m are ED's own, read from Config/Effects/clouds.lua."), std::string::npos)
      << shown;
  EXPECT_NE(open_ended.find("could not be read either"), std::string::npos) << open_ended;
}

// The counterpart of the unknown cases: no clouds at all, a known preset without precipitation,
// and precipitation without a preset. The number 2.0 is accepted as the known value 2, unlike the
// text "1" in the first test. An absent key is not an unknown value and reports nothing.
TEST(LoadTolerance, KnownContentAndAbsentKeysReportNothing) {
  struct Case {
    const char* weather;
  } cases[] = {
      {R"({ ["atmosphere_type"] = 0 })"},
      {R"({ ["clouds"] = { ["preset"] = "Preset3" } })"},
      {R"({ ["clouds"] = { ["iprecptns"] = 2.0 } })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weather);
    TempDir dir;
    std::shared_ptr<kestrix::Mission> m;
    LoadReport r = open(dir, mission_text(23, "  [\"weather\"] = " + std::string(c.weather) + ",\n"), m);
    EXPECT_TRUE(r.skipped_content.empty());
    EXPECT_TRUE(r.unknown_types.empty()) << r.unknown_types.dump();
  }
}

// Editor-saved missions hold only what the game writes: every type and value in them is known; the one entry
// the model cannot read is an EngageTargets task the user added without a key.
TEST(LoadTolerance, EditorSavedMissionsReportWhatTheModelLacks) {
  register_aircraft();
  fs::path dir = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  // Without the shared folder the test is marked as skipped, not failed.
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared missions at " << dir;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".miz") continue;
    LoadReport report;
    // The returned mission is dropped at once; the report is separate and keeps its entries.
    wendral::mission_loader::open(entry.path().string(), report);
    SCOPED_TRACE(entry.path().filename().string());
    // Compared with an empty array, so a report left as JSON null would fail as well.
    EXPECT_EQ(report.unknown_types, ordered_json::array());
    // Missions with nothing skipped pass through this loop untouched; where there are entries,
    // each must be the keyless EngageTargets.
    for (const auto& e : report.skipped_content) {
      EXPECT_EQ(e["construct"], "engage_targets_task");
      // A missing key is reported as JSON null, which differs from the missing task id of the
      // first test, reported as an empty text.
      EXPECT_EQ(e["code"], nullptr);
    }
  }
}

// known_type and known_types hide types that were only made up to hold an unknown name, while a
// plain find returns them. Code that must not mistake a placeholder for a supported aircraft
// depends on that difference.
TEST(LoadTolerance, KnownTypeLeavesPlaceholdersOut) {
  register_aircraft();
  kestrix::TypeMap map;
  // Both types start from the same base, so apart from their ids the flag is all that separates
  // them.
  auto real = std::make_shared<kestrix::FlyingType>(kestrix::plane_type_base());
  real->id = "Real";
  auto placeholder = std::make_shared<kestrix::FlyingType>(kestrix::plane_type_base());
  placeholder->id = "Ghost";
  placeholder->synthesized_mod_type = true;
  map.set("Real", real);
  map.set("Ghost", placeholder);
  EXPECT_EQ(kestrix::known_type(map, "Real"), real);
  EXPECT_EQ(kestrix::known_type(map, "Ghost"), nullptr);
  EXPECT_EQ(kestrix::known_type(map, "Nope"), nullptr);
  EXPECT_EQ(map.find("Ghost"), placeholder) << "a plain find still sees it";
  // Checked with ASSERT because the next line reads element 0.
  ASSERT_EQ(kestrix::known_types(map).size(), 1u);
  EXPECT_EQ(kestrix::known_types(map)[0], real);
  // The global plane map is filled by register_aircraft, so that call has to come before this
  // line.
  EXPECT_TRUE(kestrix::known_type(kestrix::plane_map(), "F-16C_50"));
}

}  // namespace

// A keyless Engage Targets and a Strafing are tasks the task tools read and edit: the report says so.
TEST(LoadTolerance, TasksTheTaskToolsEditAreNotCalledUneditable) {
  register_aircraft();
  ::setenv("DCS_INSTALL_PATH", "/nonexistent-install", 1);
  TempDir dir;
  // Not const, unlike in the first test, because the loop below edits it in place.
  std::string text =
      unknown_mission(R"({ ["clouds"] = { ["preset"] = "Preset99", ["iprecptns"] = "1" }, ["atmosphere_type"] = 0 })");
  // Two swaps in the finished text: the unknown task id becomes Strafing, and the key "Ninja" is
  // removed with its leading comma, which leaves an EngageTargets without a key.
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {R"(["id"] = "NewTask")", R"(["id"] = "Strafing")"}, {R"(, ["key"] = "Ninja")", ""}}) {
    const auto at = text.find(from);
    // If UNKNOWN_SIDE changes and a pattern no longer matches, the test stops here and names the
    // pattern.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  std::shared_ptr<kestrix::Mission> m;
  LoadReport report = open(dir, text, m);
  ::unsetenv("DCS_INSTALL_PATH");
  // The other possible tail of a message, for tasks that can still be listed and modified although
  // the model does not know them.
  const std::string editable = "; preserved verbatim -- get_route lists it and modify_task edits it.";
  // Keyed by construct and task number, as in "task 3", so the checks do not depend on the order
  // of the entries. A key that was not reported reads as an empty string and simply fails its
  // comparison.
  std::map<std::string, std::string> by_construct;
  for (const auto& e : report.skipped_content)
    by_construct[e["construct"].get<std::string>() + " " + e["task_number"].dump()] = e["message"];
  EXPECT_EQ(by_construct["task 3"], "Unknown task id 'Strafing'" + editable);
  // A missing key is printed as a bare null, where a present but unknown one such as 'Ninja' is
  // quoted.
  EXPECT_EQ(by_construct["engage_targets_task 4"], "Unknown EngageTargets key null" + editable);
  // A task without any id stays in the group that cannot be edited, so both tails occur in the
  // same report.
  EXPECT_EQ(by_construct["task 7"], "Unknown task id ''" + keep);
}
