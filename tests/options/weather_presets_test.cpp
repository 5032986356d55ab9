// The game's cloud and weather presets read from an installation, and a preset applied as the editor's
// Load button applies it.
#include <gtest/gtest.h>

#include <fstream>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/ed_cloud_presets.h"
#include "wendral/install/ed_weather_presets.h"
#include "wendral/mission/settings/weather_load.h"

namespace {

namespace fs = std::filesystem;
namespace clouds = wendral::ed_cloud_presets;
namespace presets = wendral::ed_weather_presets;
using write_test::Call;
using write_test::Server;
using json = nlohmann::ordered_json;
using kestrix::Value;

// Checks how cloud and weather presets are read from disk and laid over a mission. The tests write
// small Lua files into a temporary installation and profile, point the environment at them and
// then ask the preset modules or call set_weather on a server's session. Results are read from the
// reply and from the session's mission table, which have to agree. The scan, the load-time fixes
// and the merge are also run directly on text and tables. After files are added to an
// installation, install_changed has to be called before the next reading.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // Binary mode keeps the mixed line ends of the text; text mode on Windows would rewrite them.
  // The stream is a temporary, so the file is closed when the statement ends.
  std::ofstream(path, std::ios::binary) << text;
}

// Turns a bare Lua table into a Value, for input and for expected results alike. The text must
// parse, since the result of find is dereferenced unchecked.
Value lua(const std::string& text) { return *kestrix::loads("t = " + text)->find("t"); }

// Each block tries one trait of the scan. Preset1 has a second presetAltMin inside layers, Preset2
// has \r\n line ends, a negative minimum and no visibleInGUI, and Rainy1 has a name in double
// quotes. Nested is indented one tab deeper and SameLine opens its brace on the line of its name.
const char* kClouds =
    "clouds = \n{\n\tpresets = \n\t{\n"
    "\t\tPreset1 =\n\t\t{\n\t\t\tvisibleInGUI = true,\n\t\t\treadableNameShort = _('Light'),\n"
    "\t\t\tpresetAltMin = 840.00,\n\t\t\tpresetAltMax = 4200.00,\n\t\t\tlayers = { { presetAltMin = 1 } },\n\t\t},\n"
    "\t\tPreset2 = \r\n\t\t{\r\n\t\t\treadableNameShort = 'Light',\r\n\t\t\tpresetAltMin = -1.00,\r\n"
    "\t\t\tpresetAltMax = 2520,\r\n\t\t},\n"
    "\t\tRainy1 =\n\t\t{\n\t\t\tvisibleInGUI = false,\n\t\t\treadableNameShort = \"double\",\n\t\t},\n"
    "\t\t\tNested =\n\t\t\t{\n\t\t\t\tvisibleInGUI = true,\n\t\t\t},\n"
    "\t\tSameLine = {\n\t\t\tvisibleInGUI = true,\n\t\t},\n\t},\n}\n";

TEST(CloudPresets, TheFilesBlocksAreScannedForTheirFields) {
  std::vector<clouds::CloudPreset> found = clouds::_scan(kClouds);
  // Nested and SameLine are not taken as presets. Rainy1 also stays invisible, so the visibleInGUI
  // = true of the Nested block after it does not spill over.
  ASSERT_EQ(found.size(), 3u);
  const struct {
    const char* name;
    const char* readable;
    bool visible;
    std::optional<double> lo, hi;
  } expected[] = {{"Preset1", "Light", true, 840, 4200},
                  {"Preset2", "Light", false, std::nullopt, 2520},
                  {"Rainy1", "", false, std::nullopt, std::nullopt}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].readable_name, expected[i].readable) << found[i].name;
    EXPECT_EQ(found[i].visible_in_gui, expected[i].visible) << found[i].name;
    // Preset1 keeps 840, not the 1 inside its layers. The -1.00 of Preset2 and the absent field of
    // Rainy1 both come back as no limit.
    EXPECT_EQ(found[i].alt_min_m, expected[i].lo) << found[i].name;
    EXPECT_EQ(found[i].alt_max_m, expected[i].hi) << found[i].name;
  }
}

TEST(CloudPresets, TheFileComesFromTheVariableOrTheInstallation) {
  test_support::ScopedEnv env;
  test_support::TempDir tmp;
  // Without an installation path, the variable set below is what leads to the file.
  env.set("DCS_INSTALL_PATH", std::nullopt);
  const fs::path file = tmp.path() / "my clouds.lua";
  write(file, kClouds);
  env.set(clouds::CLOUDS_ENV, file.string());
  json status = clouds::status();
  // The source reads the same whether the file was named by the variable or found in the
  // installation.
  EXPECT_EQ(status["source"], "dcs_install");
  EXPECT_EQ(status["preset_count"], 3);
  // Only Preset1 sets visibleInGUI to true among the three that are found.
  EXPECT_EQ(status["selectable_count"], 1);
  EXPECT_EQ(status["path"], fs::absolute(file).string());
  // Preset names are matched with their case.
  EXPECT_EQ(clouds::get("preset1"), std::nullopt);
  EXPECT_TRUE(clouds::get("Preset1"));

  env.set(clouds::CLOUDS_ENV, "C:\\no\\clouds.lua");
  // A variable that names a missing file is reported as such, with the backslashes of the path
  // doubled in the sentence.
  status = clouds::status();
  EXPECT_EQ(status["available"], false);
  EXPECT_EQ(status["reason"], "DCS_CLOUDS_FILE is set to 'C:\\\\no\\\\clouds.lua', but no file exists there.");

  env.set(clouds::CLOUDS_ENV, "");
  const std::string root = tmp.install("DCS");
  env.set("DCS_INSTALL_PATH", root);
  EXPECT_EQ(clouds::status()["reason"], root + "/Config/Effects/clouds.lua does not exist in this install.");
  write(fs::path(root) / "Config" / "Effects" / "clouds.lua", kClouds);
  // The status was already asked for this root while the file was missing, so the change has to be
  // announced before asking again.
  wendral::dcs_paths::install_changed();
  EXPECT_EQ(clouds::status()["preset_count"], 3);
}

// An installation and a profile holding the given preset files.
struct Presets {
  test_support::ScopedEnv env;
  test_support::TempDir tmp;
  std::string root;
  // Lays out both folders and the environment, and announces the change last, when all files are
  // in place. Tests keep the object in a local to their end, because it owns the environment
  // settings and the temporary folder.
  Presets(const std::vector<std::pair<std::string, std::string>>& game,
          const std::vector<std::pair<std::string, std::string>>& user) {
    root = tmp.install("DCS");
    env.set("DCS_INSTALL_PATH", root);
    env.set("DCS_SAVED_GAMES", (tmp.path() / "Saved Games" / "DCS").string());
    for (const auto& [name, text] : game) write(fs::path(root) / presets::ED_REL / name, text);
    for (const auto& [name, text] : user) write(tmp.path() / "Saved Games" / "DCS" / presets::USER_REL / name, text);
    // An empty subfolder among the preset files: the listing has to pass over it.
    fs::create_directories(fs::path(root) / presets::ED_REL / "dynamic");
    write(fs::path(root) / "Config" / "Effects" / "clouds.lua", kClouds);
    // With the variable unset, the clouds file written above is the one read, so Preset1 has the
    // limits 840 to 4200 in these tests.
    env.set(clouds::CLOUDS_ENV, std::nullopt);
    wendral::dcs_paths::install_changed();
  }
};

// Builds the text of one preset file. The rest goes inside vdata after the name, and when there is
// none the trailing comma is still valid Lua. A dtime table is a global of its own, so callers
// append it to the result.
std::string preset(const std::string& name, const std::string& rest = "") {
  return "vdata = { name = \"" + name + "\", " + rest + " }\n";
}

TEST(WeatherPresets, BothFoldersAreListedAsTheEditorListsThem) {
  // default.lua and Default.lua are meant as two files, which takes a file system that tells case
  // apart.
  Presets p({{"default.lua", preset("Winter, clean sky")},
             {"Default.lua", preset("Capital default")},
             {"b.LUA", preset("Summer")},
             {"c.txt", preset("Not read")},
             {"broken.lua", "vdata = {"},
             {"nothing.lua", "x = 1"},
             {"nameless.lua", "vdata = { name = false }"},
             {"same.lua", preset("Shared", "qnh = 1")}},
            {{"default.lua", preset("Mine")}, {"other.lua", preset("Shared", "qnh = 2")}});
  // Only default.lua of the game folder is listed as DEFAULT WEATHER, ahead of the sorted rest.
  // Default.lua and the user's default.lua keep the names they hold. The extension is matched
  // without case, so b.LUA is read.
  EXPECT_EQ(presets::names(), (std::vector<std::string>{"DEFAULT WEATHER", "Capital default", "Mine", "Shared", "Summer"}));
  // Both folders have a preset called Shared; the user's replaces the game's and the name is
  // listed once.
  EXPECT_EQ(*presets::load().at("Shared")->find("qnh"), Value(2));
  json status = presets::status();
  EXPECT_EQ(status["presets"], 5);
  // Only the file that does not parse is a problem. One without vdata, or whose name is not text,
  // is left out silently.
  ASSERT_EQ(status["problems"].size(), 1u);
  EXPECT_EQ(status["problems"][0].get<std::string>().rfind("broken.lua: ", 0), 0u) << status.dump();
}

TEST(WeatherPresets, TheEditorsLoadTimeFixes) {
  // Fog gives fog2 one manual entry at time 0, with 0 for visibility and thickness when there is
  // no fog table. This needs enable_fog to be the boolean true: with 1 the result is mode 1 and
  // dust stays on. A fog2 or halo already there is kept, and dust is switched off in the rows that
  // end in mode 2 or 4.
  const std::pair<const char*, const char*> cases[] = {
      {"{ turbulence = { atGround = 3 } }",
       "{ groundTurbulence = 3, fog2 = { mode = 1 }, halo = { preset = 'off' } }"},
      {"{ enable_fog = true, fog = { visibility = 800, thickness = 300, density = 7 }, enable_dust = true }",
       "{ enable_fog = true, fog = { visibility = 800, thickness = 300 }, enable_dust = false, halo = { preset = 'off' },"
       " fog2 = { mode = 4, manual = { [1] = { time = 0, visibility = 800, thickness = 300 } } } }"},
      {"{ enable_fog = true, enable_dust = true }",
       "{ enable_fog = true, enable_dust = false, halo = { preset = 'off' },"
       " fog2 = { mode = 4, manual = { [1] = { time = 0, visibility = 0, thickness = 0 } } } }"},
      {"{ enable_fog = 1, enable_dust = true, halo = { preset = 'auto' } }",
       "{ enable_fog = 1, enable_dust = true, halo = { preset = 'auto' }, fog2 = { mode = 1 } }"},
      {"{ fog2 = { mode = 2 }, enable_dust = true }",
       "{ fog2 = { mode = 2 }, enable_dust = false, halo = { preset = 'off' } }"},
  };
  for (const auto& [given, fixed] : cases) {
    Value v = lua(given);
    // The fix works in place on the table inside v.
    presets::_fix(*v.table());
    EXPECT_EQ(v, lua(fixed)) << given;
  }
}

TEST(WeatherPresets, TheMergeKeepsWhatThePresetDoesNotSet) {
  // Tables on both sides are merged key by key at every depth. Where the target holds something
  // else, as with clouds = 'none', the preset's table takes its place, and an empty preset changes
  // nothing.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"{ clouds = { base = 300, density = 2 }, qnh = 760 }", "{ clouds = { base = 2500 } }",
       "{ clouds = { base = 2500, density = 2 }, qnh = 760 }"},
      {"{ clouds = 'none', wind = { atGround = { speed = 1 } } }", "{ clouds = { base = 1 }, wind = { at2000 = { dir = 9 } } }",
       "{ clouds = { base = 1 }, wind = { atGround = { speed = 1 }, at2000 = { dir = 9 } } }"},
      {"{ season = { temperature = 20 } }", "{}", "{ season = { temperature = 20 } }"},
  };
  for (const auto& [target, source, merged] : cases) {
    Value t = lua(target);
    presets::_deep_merge(*t.table(), *lua(source).table());
    EXPECT_EQ(t, lua(merged)) << target << " + " << source;
  }
}

TEST(WeatherPresets, TheLoadButtonLaysThePresetOverTheMission) {
  Presets p({{"default.lua", preset("x", "clouds = { preset = 'Preset1', base = 2520 }")},
             {"low.lua", preset("Low", "clouds = { preset = 'Preset1', base = 150 }")},
             {"quarter.lua", preset("Quarter", "clouds = { base = 250 }")},
             {"high.lua", preset("High", "clouds = { preset = 'Preset2', base = 2580, iprecptns = 1 }")},
             {"under.lua", preset("Under", "clouds = { preset = 'Preset1', base = 760 }")},
             {"text.lua", preset("Text", "clouds = { preset = 'Preset1', base = 'high' }")},
             {"bare.lua", preset("Bare", "qnh = 750")},
             {"foggy.lua",
              preset("Foggy", "enable_fog = true, fog = { visibility = 800, thickness = 300 }, enable_dust = true") +
                  "dtime = { date = { Year = 2011, Month = 2, Day = 3 }, start_time = 3661.7 }"},
             {"midnight.lua", preset("Midnight") + "dtime = { start_time = 0 }"}},
            {});
  struct Case {
    const char* name;
    json base;
    json precipitation;
  };
  // A preset without a cloud preset keeps the mission's (Preset1, from the default weather) and its limits.
  for (const Case& c : {Case{"DEFAULT WEATHER", 2500, 0}, Case{"Low", 300, 0}, Case{"Quarter", 300, 0},
                        Case{"High", 2500, 1}, Case{"Under", 900, 0}}) {
    // A new server for each case, so that Quarter, which names no cloud preset, meets the default
    // weather's Preset1 and not one left by an earlier case.
    Server s;
    const std::string id = s.pool().new_mission("Caucasus").session_id;
    Call r = s.call("set_weather", {{"mission_id", id}, {"preset", c.name}});
    ASSERT_FALSE(r.refused) << r.text;
    // High: 2580 rounds to 2600, above Preset2's 2520, so it steps down to 2500. Under: 760 rounds
    // to 800, below Preset1's 840, and steps up to 900. Low and Quarter: 1.5 and 2.5 hundreds both
    // round to the even 2, and 200 steps up to 300. A base outside the limits moves by a single
    // step, not as far as the limit.
    EXPECT_EQ(r.reply["clouds_base_m"], c.base) << c.name;
    EXPECT_EQ(r.reply["preset_applied"]["precipitation"], c.precipitation) << c.name;
    EXPECT_EQ(r.reply["preset_applied"]["preset"], c.name);
  }
  // The base snaps to the slider's 100 m (half to even), then one step back inside the cloud preset's limits.
  Server s;
  wendral::Session& session = s.pool().new_mission("Caucasus");
  const std::string id = session.session_id;
  const Value date_before = *session.mission->mission->find("date");
  Call bare = s.call("set_weather", {{"mission_id", id}, {"preset", "Bare"}});
  ASSERT_FALSE(bare.refused) << bare.text;
  // A preset without dtime leaves date and start time alone, and the reply does not mention them.
  EXPECT_FALSE(bare.reply["preset_applied"].contains("date"));
  EXPECT_FALSE(bare.reply["preset_applied"].contains("start_time"));
  EXPECT_EQ(*session.mission->mission->find("date"), date_before);

  Call foggy = s.call("set_weather", {{"mission_id", id}, {"preset", "Foggy"}});
  ASSERT_FALSE(foggy.refused) << foggy.text;
  EXPECT_EQ(foggy.reply["fog"], true);
  EXPECT_EQ(foggy.reply["fog_visibility_m"], 800);
  // The preset asks for dust as well, but the load-time fix switches it off when fog is on.
  EXPECT_EQ(foggy.reply["dust"], false);
  // The preset's 3661.7 loses its fraction, as the mission stores whole seconds.
  EXPECT_EQ(foggy.reply["preset_applied"]["start_time"], 3661);
  EXPECT_EQ(foggy.reply["preset_applied"]["date"], json({{"Year", 2011}, {"Month", 2}, {"Day", 3}}));
  EXPECT_EQ(*session.mission->mission->find("date"), lua("{ Year = 2011, Month = 2, Day = 3 }"));
  EXPECT_EQ(*session.mission->mission->find("start_time"), Value(3661));
  const kestrix::TableRef saved = wendral::model_rules::mission_table(*session.mission);
  // The preset file has no fog2; this table was made from its enable_fog and fog fields by the
  // load-time fix.
  EXPECT_EQ(*saved->find("weather")->table()->find("fog2"),
            lua("{ mode = 4, manual = { [1] = { time = 0, visibility = 800, thickness = 300 } } }"));

  Call midnight = s.call("set_weather", {{"mission_id", id}, {"preset", "Midnight"}});
  ASSERT_FALSE(midnight.refused) << midnight.text;
  // Zero is a start time like any other and must not be taken for a missing one.
  EXPECT_EQ(*session.mission->mission->find("start_time"), Value(0));
  // Midnight says nothing about fog, but the fix gives such a preset fog2 with mode 1, which goes
  // over the mode 4 left by Foggy.
  EXPECT_EQ(midnight.reply["fog"], false);

  const std::string before = write_test::saved_state(session);
  // The visibility is passed along to show that the whole call is refused: a valid value beside an
  // unknown preset is not applied either.
  Call unknown = s.call("set_weather", {{"mission_id", id}, {"preset", "Nope"}, {"visibility_m", 900}});
  ASSERT_TRUE(unknown.refused);
  EXPECT_EQ(write_test::saved_state(session), before);
}

// A preset file holding a value of another kind than the weather section takes (a damaged or hand-edited
// file) is refused by name and place; nothing of it reaches the mission, and a new mission keeps its own
// weather when the default preset is such a one.
TEST(WeatherPresets, APresetOfWrongKindsIsRefusedAndChangesNothing) {
  // Here the default preset is a bad one too, which is what a new mission meets first. In qnh.lua
  // the number 1e999 is too large for a double and becomes infinity, so it is refused although it
  // is of the right type.
  Presets p({{"default.lua", preset("x", "wind = 5")},
             {"text.lua", preset("Text", "clouds = { preset = 'Preset1', base = 'high' }")},
             {"wind.lua", preset("Wind", "wind = 5")},
             {"qnh.lua", preset("Qnh", "qnh = 1e999")},
             {"fine.lua", preset("Fine", "qnh = 750")}},
            {});
  const struct {
    const char* name;
    const char* place;
  } cases[] = {{"Text", "weather.clouds.base must be a number, got string 'high'"},
               {"Wind", "weather.wind must be a table of its own keys, got integer"},
               {"Qnh", "weather.qnh must be a number, got number inf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server s;
    wendral::Session& session = s.pool().new_mission("Caucasus");
    // The new mission was made with the bad default preset in place, and its wind did not become
    // 5.
    EXPECT_NE(*session.mission->mission->find("weather")->table()->find("wind"), Value(5));
    const std::string before = write_test::saved_state(session);
    Call r = s.call("set_weather", {{"mission_id", session.session_id}, {"preset", c.name}});
    ASSERT_TRUE(r.refused) << r.text;
    // The place is the start of what stands in the brackets: the dotted path of the field, the
    // kind it takes and what was found.
    EXPECT_NE(r.text.find(std::string("The weather preset '") + c.name + "' holds a value of a kind the weather "
                          "section does not take (" + c.place), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("Nothing was changed."), std::string::npos) << r.text;
    EXPECT_EQ(write_test::saved_state(session), before);
  }
  Server s;
  const std::string id = s.pool().new_mission("Caucasus").session_id;
  // A sound preset still loads while the files beside it are bad.
  Call fine = s.call("set_weather", {{"mission_id", id}, {"preset", "Fine"}});
  EXPECT_FALSE(fine.refused) << fine.text;
}

TEST(WeatherPresets, ANewMissionStartsFromTheDefaultWeather) {
  Presets p({{"default.lua", preset("Winter, clean sky", "qnh = 745, clouds = { preset = 'Preset1', base = 2520 }")}}, {});
  Server s;
  wendral::Session& session = s.pool().new_mission("Caucasus");
  const kestrix::Table& w = *session.mission->mission->find("weather")->table();
  EXPECT_EQ(*w.find("qnh"), Value(745));
  // The mission stores the name written in the file, not the DEFAULT WEATHER under which the
  // preset is listed.
  EXPECT_EQ(*w.find("name"), Value("Winter, clean sky"));
  // The base is snapped for a new mission too: 2520 becomes 2500, within Preset1's limits.
  EXPECT_EQ(*w.find("clouds")->table()->find("base"), Value(2500));
  // What the preset does not set stays the new mission's.
  EXPECT_EQ(*w.find("visibility")->table()->find("distance"), Value(80000));
}

TEST(WeatherPresets, EveryPresetOfTheSharedInstallReads) {
  const fs::path install = fs::path(WENDRAL_SHARED_FIXTURES) / "dcs-install";
  // The fixture folder may be missing from a checkout, and then the test is skipped instead of
  // failing.
  if (!fs::exists(install / presets::ED_REL)) GTEST_SKIP() << "shared install absent";
  test_support::ScopedEnv env;
  test_support::TempDir tmp;
  env.set("DCS_INSTALL_PATH", install.string());
  // Points the profile at a folder inside the temporary one, so that presets of the machine's own
  // user do not add to the count of 16.
  env.set("DCS_SAVED_GAMES", (tmp.path() / "none").string());
  env.set(clouds::CLOUDS_ENV, std::nullopt);
  json status = presets::status();
  EXPECT_EQ(status["problems"], json::array());
  EXPECT_EQ(status["presets"], 16);
  EXPECT_GT(clouds::status()["preset_count"].get<int>(), 0);
  for (const std::string& name : presets::names()) {
    Server s;
    wendral::Session& session = s.pool().new_mission("Caucasus");
    Call r = s.call("set_weather", {{"mission_id", session.session_id}, {"preset", name}});
    ASSERT_FALSE(r.refused) << name << ": " << r.text;
    const Value* base = session.mission->mission->find("weather")->table()->find("clouds")->table()->find("base");
    // The pointer and the integer kind are checked first, since the next line dereferences both; a
    // base stored as a float fails here.
    ASSERT_TRUE(base && base->if_integer()) << name;
    EXPECT_EQ(*base->if_integer() % 100, 0) << name;
  }
}

}  // namespace

namespace {

// Takes its env and tmp from DcsMachine; the tests expect no installation to be found.
class NoInstall : public dcs_test::DcsMachine {};

TEST_F(NoInstall, NoPresetsAndTheReasonsAreRecorded) {
  env.set("DCS_SAVED_GAMES", tmp.dir("nowhere"));
  env.set(wendral::ed_cloud_presets::CLOUDS_ENV, std::nullopt);
  EXPECT_TRUE(wendral::ed_weather_presets::names().empty());
  // A missing installation is one entry in problems, not an exception, so callers can pass the
  // reason on.
  EXPECT_EQ(wendral::ed_weather_presets::status(), nlohmann::ordered_json::parse(R"({"presets":0,"problems":["no DCS install found"]})"));
  nlohmann::ordered_json clouds = wendral::ed_cloud_presets::status();
  EXPECT_EQ(clouds["source"], "unavailable");
  EXPECT_EQ(clouds["reason"], "no DCS install was found, so ED's cloud presets cannot be read.");
  // A new mission keeps the model's own weather.
  write_test::Server s;
  wendral::Session& session = s.pool().new_mission("Caucasus");
  // 300 is the model's own base; with a default preset whose base is 2520 a new mission gets 2500
  // instead.
  EXPECT_EQ(*session.mission->mission->find("weather")->table()->find("clouds")->table()->find("base"), kestrix::Value(300));
}

}  // namespace
