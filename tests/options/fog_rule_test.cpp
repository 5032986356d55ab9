// The one fog rule: set_weather, summarize_mission and the save agree on the fog of created and opened
// missions of every version, and a change of fog reaches fog2 only where the editor reads it.
#include <gtest/gtest.h>

#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "kestrix/zip_archive.h"
#include "../support/test_env.h"

namespace {

using write_test::Call;
using write_test::Server;
using json = nlohmann::ordered_json;
using kestrix::Value;

// Returns a copy of the value, since the globals table it is found in is a temporary.
Value lua(const std::string& text) { return *kestrix::loads("t = " + text)->find("t"); }

// A mission of the given version whose weather is the given Lua table, created or as if opened from a file.
std::string mission(Server& s, bool opened, std::int64_t version, const std::string& weather) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  // The flag is set by hand on a new mission, so created and opened cases differ only in what the
  // test sets. open_file() goes through a real file instead.
  session.mission->opened = opened;
  session.mission->mission->set("version", Value(version));
  session.mission->mission->set("weather", lua(weather));
  return session.session_id;
}

// Reads the weather from the table a save would write. The pointer lives as long as the static
// reference, which the next call replaces. Null means that the key is not saved.
const Value* saved_weather(Server& s, const std::string& id, const char* key) {
  static kestrix::TableRef keep;
  keep = wendral::model_rules::mission_table(*s.session(id).mission);
  return keep->find("weather")->table()->find(key);
}

// The saved weather's key holds the Lua value, or is absent when `expected` is null.
void expect_saved(Server& s, const std::string& id, const char* key, const char* expected) {
  const Value* v = saved_weather(s, id, key);
  if (!expected) {
    EXPECT_FALSE(v) << key;
    return;
  }
  // ASSERT_TRUE needs a function returning void and leaves only this helper, so the calling test
  // goes on with its next check.
  ASSERT_TRUE(v) << key;
  EXPECT_EQ(*v, lua(expected)) << key;
}

TEST(FogRule, SetWeatherTheSummaryAndTheSaveAgree) {
  struct Case {
    const char* what;
    bool opened;
    std::int64_t version;
    const char* weather;
    // Expected from both summarize_mission and set_weather.
    bool fog;
    // The reported fog_visibility_m, null where there is no fog.
    json visibility;
    const char* fog2;  // the saved fog2 as Lua, or null when none is saved
    // The old fog table as saved. It is expected in each case, with zeros where the mission had
    // none.
    const char* fog_table;
  };
  // A created mission follows enable_fog: switched on, its 1200 and 300 become a single fog2
  // keyframe at time 0, and switched off, fog2 is dropped. An opened version 23 mission follows
  // fog2 alone, so the old switch without fog2 means no fog, and of three keyframes the first
  // gives the visibility, 700. An opened version 20 mission follows the old pair, and its density
  // is not saved.
  const Case cases[] = {
      {"created, switch on", false, 23, "{ enable_fog = true, fog = { thickness = 300, visibility = 1200 } }", true,
       1200, "{ mode = 4, manual = { [1] = { time = 0, visibility = 1200, thickness = 300 } } }",
       "{ thickness = 300, visibility = 1200 }"},
      {"created, switch off", false, 23, "{ enable_fog = false, fog = { thickness = 0, visibility = 0 }, fog2 = { mode = 4 } }",
       false, nullptr, nullptr, "{ thickness = 0, visibility = 0 }"},
      {"opened 23, old switch on without fog2", true, 23, "{ enable_fog = true, fog = { visibility = 800, thickness = 9 } }",
       false, nullptr, nullptr, "{ visibility = 800, thickness = 9 }"},
      {"opened 23, fog2 of three keyframes", true, 23,
       "{ enable_fog = false, fog2 = { mode = 4, manual = { { time = 0, visibility = 700, thickness = 50 }, "
       "{ time = 60, visibility = 900, thickness = 60 }, { time = 120, visibility = 1000, thickness = 70 } } } }",
       true, 700,
       "{ mode = 4, manual = { { time = 0, visibility = 700, thickness = 50 }, { time = 60, visibility = 900, "
       "thickness = 60 }, { time = 120, visibility = 1000, thickness = 70 } } }",
       "{ visibility = 0, thickness = 0 }"},
      {"opened 23, fog2 off", true, 23, "{ enable_fog = true, fog = { mode = 1 }, fog2 = { mode = 1 } }", false,
       nullptr, "{ mode = 1 }", "{ mode = 1 }"},
      {"opened 20, old fog", true, 20, "{ enable_fog = true, fog = { visibility = 800, thickness = 100, density = 7 } }",
       true, 800, nullptr, "{ visibility = 800, thickness = 100 }"},
      {"opened 20, fog2 without a mode", true, 20, "{ enable_fog = false, fog2 = { manual = {} } }", false, nullptr,
       "{ manual = {} }", "{ visibility = 0, thickness = 0 }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Server s;
    std::string id = mission(s, c.opened, c.version, c.weather);
    // Asked before set_weather, so the summary sees the mission just as it was set up.
    EXPECT_EQ(s.call("summarize_mission", {{"mission_id", id}}).reply["weather"]["fog"], c.fog);
    // No weather argument is given, so the reply reports the fog that is already there.
    Call w = s.call("set_weather", {{"mission_id", id}});
    ASSERT_FALSE(w.refused) << w.text;
    EXPECT_EQ(w.reply["fog"], c.fog);
    EXPECT_EQ(w.reply["fog_visibility_m"], c.visibility);
    expect_saved(s, id, "fog2", c.fog2);
    EXPECT_EQ(*saved_weather(s, id, "fog"), lua(c.fog_table));
  }
}

TEST(FogRule, AChangeOfFogStartsFromWhatTheEditorShows) {
  struct Case {
    const char* what;
    std::int64_t version;
    const char* weather;
    // The change to make, without mission_id, which is known only once the session exists.
    json args;
    const char* fog2;  // saved, or null
    const char* enable_fog;
  };
  // Setting 2000 on the keyframed fog leaves one keyframe, which takes its thickness, 50, from the
  // first, and turns enable_fog on. The version 23 file without fog2 shows no fog, so a visibility
  // alone starts none and the old switch is saved as false. The version 20 file gets its fog
  // through enable_fog and no fog2.
  const Case cases[] = {
      {"one value of a keyframed fog", 23,
       "{ enable_fog = false, fog2 = { mode = 4, manual = { { time = 0, visibility = 700, thickness = 50 }, "
       "{ time = 60, visibility = 900, thickness = 60 } } } }",
       {{"fog_visibility_m", 2000}}, "{ mode = 4, manual = { [1] = { time = 0, visibility = 2000, thickness = 50 } } }",
       "true"},
      {"the old switch of a version 23 file", 23, "{ enable_fog = true, fog = { visibility = 800, thickness = 9 } }",
       {{"fog_visibility_m", 500}}, nullptr, "false"},
      {"a version 20 file keeps its fog in the old pair", 20,
       "{ enable_fog = false, fog = { visibility = 0, thickness = 0 } }", {{"fog", true}}, nullptr, "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Server s;
    std::string id = mission(s, true, c.version, c.weather);
    // Copied because the cases are const and the call needs the mission_id added.
    json args = c.args;
    args["mission_id"] = id;
    Call w = s.call("set_weather", args);
    ASSERT_FALSE(w.refused) << w.text;
    expect_saved(s, id, "fog2", c.fog2);
    EXPECT_EQ(*saved_weather(s, id, "enable_fog"), lua(c.enable_fog));
    // The summary must agree with the reply after a change as well, not just on an untouched
    // mission.
    EXPECT_EQ(s.call("summarize_mission", {{"mission_id", id}}).reply["weather"]["fog"], w.reply["fog"]);
  }
}

// A mission file as the editor wrote it: a saved new mission whose mission table takes the version and weather.
std::string open_file(Server& s, const test_support::TempDir& tmp, std::int64_t version, const std::string& weather) {
  // Two names, because the first archive is read while the second is being written.
  const std::string made = (tmp.path() / "made.miz").string(), file = (tmp.path() / "file.miz").string();
  s.pool().save(s.pool().new_mission("Caucasus").session_id, made);
  kestrix::ZipReader in(made);
  kestrix::TableRef m = kestrix::loads(in.read("mission"))->find("mission")->table()->clone();
  m->set("version", Value(version));
  m->set("weather", lua(weather));
  kestrix::ZipWriter out(file);
  // Entries keep their order, and all but the mission are copied as they are. The mission is
  // written again under the name "mission", the one it was looked up by above.
  for (const auto& e : in.entries())
    out.add_file(e.name, e.name == "mission" ? kestrix::dumps(Value(m), "mission", 1) : in.read(e.index));
  // The archive has to be finished before the pool opens the same path on the next line.
  out.commit();
  return s.pool().open(file).session_id;
}

TEST(FogRule, OpenedFilesOfVersions22And23AndANewMissionAgree) {
  struct Case {
    std::optional<std::int64_t> file_version;  // none: a new mission whose switch a raw write turned on
    const char* weather;
    // What the tools report. It differs from game_fog in the version 23 case with only the old
    // switch on: no fog is reported, yet dust is refused.
    bool fog;
    const char* fog2;
    bool game_fog;  // the game reads fog: from fog2 when it has a mode, else from the old switch
  };
  // The same old pair, 600 and 80 with the switch on, counts as fog in a version 22 file and not
  // in a version 23 one. The new mission has no fog values of its own, so its single keyframe is
  // saved with zeros.
  const Case cases[] = {
      {std::nullopt, "", true, "{ mode = 4, manual = { [1] = { time = 0, visibility = 0, thickness = 0 } } }", true},
      {22, "{ enable_fog = true, fog = { visibility = 600, thickness = 80 } }", true, nullptr, true},
      {22, "{ enable_fog = false, fog = { visibility = 600, thickness = 80 } }", false, nullptr, false},
      {23, "{ enable_fog = true, fog = { visibility = 600, thickness = 80 } }", false, nullptr, true},
      {23, "{ enable_fog = false, fog2 = { mode = 4, manual = { { time = 0, visibility = 300, thickness = 20 } } } }",
       true, "{ mode = 4, manual = { { time = 0, visibility = 300, thickness = 20 } } }", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weather);
    // Declared before the server and so destroyed after it: the files outlast the session opened
    // from them.
    test_support::TempDir tmp;
    Server s;
    std::string id;
    if (c.file_version) {
      id = open_file(s, tmp, *c.file_version, c.weather);
    } else {
      id = s.pool().new_mission("Caucasus").session_id;
      // Turns the switch on without set_weather, so the fog2 expected below has to come from the
      // fog rule and not from a fog argument.
      Call raw = s.call("set_raw_lua", {{"mission_id", id}, {"path", "weather.enable_fog"}, {"value", true}});
      ASSERT_FALSE(raw.refused) << raw.text;
    }
    EXPECT_EQ(s.call("summarize_mission", {{"mission_id", id}}).reply["weather"]["fog"], c.fog);
    Call w = s.call("set_weather", {{"mission_id", id}});
    ASSERT_FALSE(w.refused) << w.text;
    EXPECT_EQ(w.reply["fog"], c.fog);
    expect_saved(s, id, "fog2", c.fog2);
    // Dust is refused exactly while the game reads fog.
    EXPECT_EQ(s.call("set_weather", {{"mission_id", id}, {"dust", true}}).refused, c.game_fog);
  }
}

}  // namespace
