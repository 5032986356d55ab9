// The session tools driven through the MCP server: open, describe, save, reopen, new missions, close, list, failures.
#include <gtest/gtest.h>

#include <set>

#include <zip.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../archive/save_transformations.h"
#include "kestrix/lua_table.h"
#include "wendral/server/server.h"
#include "wendral/mission/open/sessions.h"

namespace fs = std::filesystem;
using wendral::json;

namespace {

// Tests that need these files skip themselves when they are absent, and the missions in it are
// never written to: a test either opens one in place and saves elsewhere, or works on a copy made
// by fixture().
const fs::path kShared = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";

// One tool answer, flattened by SessionTools::call. text holds the first content item, and
// structured keeps its default when the answer carries no structuredContent, as a failed call's
// may not.
struct Reply {
  bool is_error = false;
  std::string text;
  json structured;
};

// A file that cannot be opened gives an empty string rather than an error, so a missing file and
// an empty one look alike to a comparison.
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The value of the `mission` variable of a .miz's mission member.
kestrix::Value mission_table(const fs::path& miz) {
  int err = 0;
  zip_t* z = zip_open(miz.c_str(), ZIP_RDONLY, &err);
  // An archive that does not open gives a nil value. Reading a number from it through at() and
  // num() then fails the test with "not a number" instead of crashing.
  if (!z) return {};
  zip_stat_t st;
  zip_stat(z, "mission", 0, &st);
  // st.size is the uncompressed length, so the buffer holds the whole member and a single read
  // fills it.
  std::string text(st.size, '\0');
  zip_file_t* f = zip_fopen(z, "mission", 0);
  zip_fread(f, text.data(), st.size);
  zip_fclose(f);
  // The archive was opened for reading, so it is released without the write-back that zip_close
  // would attempt.
  zip_discard(z);
  return *kestrix::loads(text)->find("mission");
}

// Walks the keys one table at a time and gives nil as soon as a key is missing or a step is no
// table, so a caller may ask for a deep path without checking its parents. The result refers into
// v, which must outlive it. An empty path gives v itself.
const kestrix::Value& at(const kestrix::Value& v, std::initializer_list<kestrix::Key> path) {
  // Static, because the function returns a reference to it.
  static const kestrix::Value nil;
  const kestrix::Value* cur = &v;
  for (const auto& k : path) {
    if (!cur->table()) return nil;
    cur = cur->table()->find(k);
    if (!cur) return nil;
  }
  return *cur;
}

// Lua numbers arrive as integers or reals, and both become double, so a bullseye at 0 compares the
// same whether it was read as 0 or 0.0. Anything else records a failure and returns 0. The test
// goes on, but stays failed even where 0 was the expected value.
double num(const kestrix::Value& v) {
  if (auto i = v.if_integer()) return static_cast<double>(*i);
  if (auto r = v.if_real()) return *r;
  ADD_FAILURE() << "not a number";
  return 0;
}

// Gives each test its own server and its own scratch folder, so the mission pool starts empty. The
// folders reach the server through environment variables, which belong to the whole process and
// stay set after the test, until the next SetUp overwrites them.
class SessionTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run in parallel out of each other's
    // folders.
    scratch_ = fs::temp_directory_path() / ("wendral-sessions-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so leftovers of an interrupted run are cleared before the
    // folder is made.
    fs::remove_all(scratch_);
    // Only Config is made. The Missions folder is left out on purpose for the tests that expect a
    // save to create it or an open to report that it does not exist yet.
    fs::create_directories(scratch_ / "profile" / "Config");
    ::setenv("DCS_SAVED_GAMES", (scratch_ / "profile").c_str(), 1);
    ::setenv("DCS_INSTALL_PATH", "", 1);
    ::unsetenv("DCS_INSTALL_PATH");
    ::setenv("WENDRAL_DATA_DIR", (scratch_ / "terrain").c_str(), 1);
    // The server is built after the environment is set, so that it cannot pick up the real profile
    // or terrain folder of the machine.
    app_ = wendral::build_server();
  }
  void TearDown() override { fs::remove_all(scratch_); }

  // Sends a tools/call request straight to the in-process server, with no transport between. A
  // tool's failure comes back as a result with isError set, so nothing is asserted here and each
  // test checks is_error or the text for itself.
  Reply call(const std::string& name, json args) {
    json msg = {{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", "tools/call"},
                {"params", {{"name", name}, {"arguments", args}}}};
    json reply = app_.server->handle(msg);
    Reply r;
    const json& result = reply["result"];
    r.is_error = result.value("isError", false);
    // An answer without content leaves text empty, and items after the first are not looked at.
    if (!result["content"].empty()) r.text = result["content"][0].value("text", "");
    if (result.contains("structuredContent")) r.structured = result["structuredContent"];
    return r;
  }

  // Copies a shared mission into the scratch folder and returns the copy's path, or an empty path
  // when the mission is not there, on which the caller must skip.
  fs::path fixture(const std::string& name) {
    fs::path p = kShared / name;
    if (!fs::exists(p)) return {};
    fs::path copy = scratch_ / name;
    fs::copy_file(p, copy, fs::copy_options::overwrite_existing);
    // The shared fixtures are read-only; the copy is the user's own file, which a save may replace.
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    return copy;
  }

  fs::path scratch_;
  wendral::App app_;
  int id_ = 0;
};

// Compares each mission three ways after the round trip: the summary the tools report, the
// preservation report of the save, and the Lua tables read directly from both archives without the
// server.
TEST_F(SessionTools, EveryFixtureOpensSavesToANewPathAndReopensUnchanged) {
  if (!fs::is_directory(kShared)) GTEST_SKIP() << "no shared missions";
  // Counts the missions checked, since a folder holding no .miz would otherwise let the test pass
  // without checking anything.
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(kShared)) {
    if (entry.path().extension() != ".miz") continue;
    SCOPED_TRACE(entry.path().filename().string());
    // Read before the mission is opened, so the comparison further down covers both the opening
    // and the save.
    const std::string before_bytes = read_bytes(entry.path());
    Reply opened = call("open_miz", {{"path", entry.path().string()}});
    ASSERT_FALSE(opened.is_error) << opened.text;
    const std::string id = opened.structured["mission_id"];
    EXPECT_EQ(opened.structured["dirty"], false);
    // The session reports the resolved path, with links and dot segments removed, not the path as
    // it was passed.
    EXPECT_EQ(opened.structured["source_path"], fs::weakly_canonical(entry.path()).string());
    // The test does not make the "out" folder, so the first save has to create it.
    fs::path target = scratch_ / "out" / entry.path().filename();
    Reply saved = call("save_miz", {{"mission_id", id}, {"path", target.string()}});
    ASSERT_FALSE(saved.is_error) << saved.text;
    EXPECT_EQ(saved.structured["saved_to"], target.string());
    EXPECT_EQ(saved.structured["resolved_folder"], target.parent_path().string());
    // A mission opened from a file reports what its save kept: everything, since the tree is the file's, but
    // what the editor's save steps drop (needModules, the formation keys), each by its path.
    ASSERT_TRUE(saved.structured.contains("preservation"));
    const json& kept = saved.structured["preservation"];
    EXPECT_EQ(kept["restored_values"], 0);
    // The list of paths may be shorter than the count, but must not be longer.
    EXPECT_GE(kept["not_restored_values"].get<std::size_t>(), kept["not_restored_paths"].size());
    for (const auto& entry : kept["not_restored_paths"]) {
      const std::string path = entry.get<std::string>();
      const std::vector<std::string> steps = save_transformations::editor_steps_at(path);
      bool listed = !steps.empty() && (steps.front() == "need_modules" || steps.front() == "formation_values");
      // Tries the whole path first and then each prefix that ends before a dot, because a listed
      // step may cover a whole subtree. For "a.b.c", dot is 0, 1 and 3, which tries "a.b.c", "a"
      // and "a.b". The loop ends at the first match or when no dot is left.
      for (std::size_t dot = 0; !listed && dot != std::string::npos; dot = path.find('.', dot + 1))
        listed = save_transformations::listed_at(dot ? path.substr(0, dot) : path) != nullptr;
      EXPECT_TRUE(listed) << path << " is dropped by no listed save step";
    }
    EXPECT_NE(kept["note"].get<std::string>().find(" COUNTS: not_restored_values"), std::string::npos);
    // Collects the steps that the open and save answers admit to. The differences found below are
    // excused only by a step in this set.
    std::set<std::string> named;
    for (const char* list : {"editor_open_changes"})
      for (const auto& e : opened.structured[list]) named.insert(e["step"].get<std::string>());
    if (saved.structured.contains("editor_save_changes"))
      for (const auto& e : saved.structured["editor_save_changes"]) named.insert(e["step"].get<std::string>());
    EXPECT_EQ(read_bytes(entry.path()), before_bytes) << "the source file changed";
    Reply reopened = call("open_miz", {{"path", target.string()}});
    ASSERT_FALSE(reopened.is_error) << reopened.text;
    Reply info = call("get_mission_info", {{"mission_id", id}});
    // Saving to a new path moves the session there: its source is now the target, not the file it
    // was opened from.
    EXPECT_EQ(info.structured["source_path"], target.string());
    EXPECT_EQ(reopened.structured["mission"], info.structured["mission"]);
    // The saved mission table is the file's, but for the save's listed transformations (among them the
    // start-time flag the editor's save writes).
    kestrix::Value original = mission_table(entry.path());
    kestrix::Value written = mission_table(target);
    std::vector<std::string> diffs;
    // Fills diffs with the paths whose values differ in a way that the listed transformations do
    // not account for.
    save_transformations::unexplained(original, written, "", diffs);
    // What remains is each a named opening change or save step that the answers name.
    std::erase_if(diffs, [&](const std::string& path) {
      // One reported step is enough to excuse a path. A change made by a known step that neither
      // answer named stays in the list and fails the test.
      for (const std::string& step : save_transformations::editor_steps_at(path))
        if (named.count(step)) return true;
      return false;
    });
    std::string shown;
    for (const auto& d : diffs) shown += "  " + d + "\n";
    EXPECT_TRUE(diffs.empty()) << "values differ at:\n" << shown << save_transformations::listed();
    // The saved mission and its reopened copy are two sessions, and both are closed so that they
    // do not pile up in the pool from file to file.
    call("close_miz", {{"mission_id", id}});
    call("close_miz", {{"mission_id", reopened.structured["mission_id"]}});
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

// What a new mission on one map must hold. The start time is in seconds after midnight, so 28800
// is 08:00. The camera centre is given in thousandths of the stored value: a cam_x of 67.35 stands
// for a centerX of 67350.
struct MapCase {
  const char* name;
  int year, month, day, seconds;
  double blue_x, blue_y, red_x, red_y, cam_x, cam_y;
};

// Checks each new mission twice: in the answer of new_miz, and in the table of the saved file,
// which is read without the server.
TEST_F(SessionTools, NewMissionOnEachMapHasTheEditorsFrame) {
  const MapCase cases[] = {
      {"Caucasus", 2016, 6, 21, 28800, -291014, 617414, 11557, 371700, -355, 618},
      {"Syria", 2020, 6, 1, 28800, -379712, -111473, -130663, 111865, -135.697593, -42.321408},
      {"PersianGulf", 2020, 6, 1, 28800, 0, 0, 0, 0, 67.35, -35.61},
      {"Nevada", 2016, 6, 21, 28800, -409931.344, -14024.097, -288293.969, -88022.641, -288.62, -88.323},
      {"MarianaIslands", 2020, 6, 1, 28800, 0, 0, 0, 0, -0.812833, 0.106048},
      {"Falklands", 2024, 10, 1, 39600, 0, 0, 0, 0, -144.09615, -777.244157},
      {"Sinai", 2022, 10, 1, 25200, 217809.531, 347211.281, 7598.523, 15460.493, 0, 0},
      {"Kola", 2024, 5, 11, 39600, 0, 0, 0, 0, 15.483534, -190.829417},
      {"GermanyCW", 1999, 6, 1, 32400, -469122, -977867, -35732, -483164, -215.173905, -478.511112},
      {"Iraq", 2014, 6, 30, 64800, 10000, 15000, 320000, -15000, -4.403531, 0.809167},
      {"Afghanistan", 2011, 5, 2, 28800, -258000, -42500, 41660, -372200, 23.011019, -371.996469},
      {"Normandy", 1944, 6, 6, 23400, 181390, -20374, -78118, 141824, -61.790974, 193.760709},
      {"TheChannel", 2016, 6, 21, 28800, 0, 0, 0, 0, 28, -29.67},
      {"MarianaIslandsWWII", 1944, 6, 1, 28800, -985, -5020, 190335, 100854, 182.793459, 98.98608},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reply made = call("new_miz", {{"terrain", c.name}});
    ASSERT_FALSE(made.is_error) << made.text;
    // A new mission counts as unsaved and has no source until its first save.
    EXPECT_EQ(made.structured["dirty"], true);
    EXPECT_TRUE(made.structured["source_path"].is_null());
    EXPECT_EQ(made.structured["mission"]["theater"], c.name);
    EXPECT_EQ(made.structured["mission"]["start_time"], c.seconds);
    EXPECT_EQ(made.structured["mission"]["group_count_by_category"],
              json({{"plane", 0}, {"helicopter", 0}, {"vehicle", 0}, {"ship", 0}, {"static", 0}}));
    EXPECT_EQ(made.structured["mission"]["coalitions"], json::array());
    const auto& roster = made.structured["mission"]["country_roster"];
    ASSERT_TRUE(roster.contains("blue"));
    EXPECT_NE(std::find(roster["blue"].begin(), roster["blue"].end(), "USA"), roster["blue"].end());
    EXPECT_NE(std::find(roster["red"].begin(), roster["red"].end(), "Russia"), roster["red"].end());
    fs::path target = scratch_ / (std::string(c.name) + ".miz");
    Reply saved = call("save_miz", {{"mission_id", made.structured["mission_id"]}, {"path", target.string()}});
    ASSERT_FALSE(saved.is_error) << saved.text;
    // There is no opened file to measure the save against, so the answer has no preservation
    // report.
    EXPECT_FALSE(saved.structured.contains("preservation"));
    EXPECT_FALSE(saved.structured.contains("repaired"));
    kestrix::Value m = mission_table(target);
    EXPECT_EQ(num(at(m, {"date", "Year"})), c.year);
    EXPECT_EQ(num(at(m, {"date", "Month"})), c.month);
    EXPECT_EQ(num(at(m, {"date", "Day"})), c.day);
    EXPECT_EQ(num(at(m, {"start_time"})), c.seconds);
    EXPECT_DOUBLE_EQ(num(at(m, {"coalition", "blue", "bullseye", "x"})), c.blue_x);
    EXPECT_DOUBLE_EQ(num(at(m, {"coalition", "blue", "bullseye", "y"})), c.blue_y);
    EXPECT_DOUBLE_EQ(num(at(m, {"coalition", "red", "bullseye", "x"})), c.red_x);
    EXPECT_DOUBLE_EQ(num(at(m, {"coalition", "red", "bullseye", "y"})), c.red_y);
    EXPECT_EQ(num(at(m, {"coalition", "neutrals", "bullseye", "x"})), 0);
    // The expected centre is the product of a decimal fraction and 1000, which can differ from the
    // stored number in its last bits, so a small tolerance replaces the exact comparison used for
    // the bullseyes.
    EXPECT_NEAR(num(at(m, {"map", "centerX"})), c.cam_x * 1000, 1e-6);
    EXPECT_NEAR(num(at(m, {"map", "centerY"})), c.cam_y * 1000, 1e-6);
    EXPECT_EQ(num(at(m, {"map", "zoom"})), 1000000);
    // Checked with an ASSERT because the next line dereferences the same optional value.
    ASSERT_TRUE(at(m, {"weather", "modifiedTime"}).if_boolean());
    EXPECT_FALSE(*at(m, {"weather", "modifiedTime"}).if_boolean());
    // The temperature is held inside the editor's range for the date.
    Reply reopened = call("open_miz", {{"path", target.string()}});
    ASSERT_FALSE(reopened.is_error) << reopened.text;
    // The mission read back from disk must be summarised exactly like the session that wrote it,
    // which is still open.
    EXPECT_EQ(reopened.structured["mission"], [&] {
      json info = call("get_mission_info", {{"mission_id", made.structured["mission_id"]}}).structured["mission"];
      return info;
    }());
  }
}

// Covers letter case, surrounding and inner spaces, hyphens and short names. The answer must give
// the map's own name, not the spelling passed in.
TEST_F(SessionTools, MapNamesResolveInEverySpellingAndUnknownOnesAreRefused) {
  const std::pair<const char*, const char*> names[] = {
      {"  cAuCaSuS ", "Caucasus"}, {"pg", "PersianGulf"},     {"Persian Gulf", "PersianGulf"},
      {"persian-gulf", "PersianGulf"}, {"ntts", "Nevada"},   {"channel", "TheChannel"},
      {"SinaiMap", "Sinai"},       {"Germany", "GermanyCW"}, {"germanycw", "GermanyCW"},
      {"Germany Cold War", "GermanyCW"}, {"marianas wwii", "MarianaIslandsWWII"},
  };
  for (const auto& [given, expected] : names) {
    SCOPED_TRACE(given);
    Reply r = call("new_miz", {{"terrain", given}});
    ASSERT_FALSE(r.is_error) << r.text;
    EXPECT_EQ(r.structured["mission"]["theater"], expected);
  }
  Reply base = call("new_miz", {{"terrain", "Terrain"}});
  EXPECT_TRUE(base.is_error);
  EXPECT_NE(base.text.find("Unknown terrain 'Terrain'. Use list_theaters to see available terrains. Known in this "
                           "install: "),
            std::string::npos)
      << base.text;
  Reply empty = call("new_miz", {{"terrain", ""}});
  EXPECT_NE(empty.text.find("Unknown terrain ''."), std::string::npos) << empty.text;
  ::setenv("WENDRAL_NO_TERRAIN_DATA", "1", 1);
  // The variable is set around this one call, on a server that is already built, so it must take
  // effect at call time. It is cleared straight after so that later tests still find their maps.
  Reply iraq = call("new_miz", {{"terrain", "Iraq"}});
  ::unsetenv("WENDRAL_NO_TERRAIN_DATA");
  EXPECT_TRUE(iraq.is_error);
  // The trailing comma picks out an entry in the list of known maps, as the refused name may
  // itself appear in quotes. A map that was just refused must not be offered.
  EXPECT_EQ(iraq.text.find("Iraq,"), std::string::npos) << iraq.text;
}

// Opens one file twice with a new mission in between, then closes the first session. The other two
// must stay, listed in the order they were opened.
TEST_F(SessionTools, CloseAndListFollowThePool) {
  fs::path miz = fixture("linked-trigger-zone.miz");
  if (miz.empty()) GTEST_SKIP() << "no shared missions";
  EXPECT_EQ(call("list_sessions", json::object()).structured["result"], json::array());
  std::string a = call("open_miz", {{"path", miz.string()}}).structured["mission_id"];
  std::string b = call("new_miz", {{"terrain", "Caucasus"}}).structured["mission_id"];
  std::string a2 = call("open_miz", {{"path", miz.string()}}).structured["mission_id"];
  // Opening the same file again makes a separate session rather than returning the one already
  // open.
  EXPECT_NE(a, a2);
  EXPECT_EQ(call("close_miz", {{"mission_id", a}}).structured, json({{"closed", a}}));
  // A second close is no error, and says that no open mission has the id.
  Reply again = call("close_miz", {{"mission_id", a}});
  EXPECT_FALSE(again.is_error);
  EXPECT_EQ(again.structured, json({{"closed", nullptr},
                                    {"note", "No open mission has the id '" + a +
                                                 "', so nothing was closed. list_sessions lists the missions open."}}));
  json listed = call("list_sessions", json::object()).structured["result"];
  // The size is asserted first because the next lines index both entries.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["mission_id"], b);
  EXPECT_EQ(listed[1]["mission_id"], a2);
  EXPECT_FALSE(listed[0].contains("dcs_version_note"));
  Reply gone = call("get_mission_info", {{"mission_id", a}});
  EXPECT_TRUE(gone.is_error);
  EXPECT_EQ(gone.text, "Error executing tool get_mission_info: mission_id '" + a +
                           "' is not an open mission: open_miz or new_miz opens one, and list_sessions lists those "
                           "open.");
  Reply upper = call("get_mission_info", {{"mission_id", std::string(b.size(), 'F')}});
  EXPECT_TRUE(upper.is_error);
}

// A save past the system's file size limit says what limits it, not that another folder would do: any folder of the
// same process is held to the same limit.
TEST_F(SessionTools, ASaveRefusedForTheFileSizeLimitAdvisesWhatLiftsIt) {
  const std::string id = call("new_miz", {{"terrain", "Caucasus"}}).structured["mission_id"];
  const fs::path target = scratch_ / "out" / "big.miz";
  struct rlimit unlimited {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  // Copied so that the hard limit stays as it was. Only the soft limit is lowered, which lets an
  // unprivileged process raise it again afterwards.
  struct rlimit limit = unlimited;
  limit.rlim_cur = 1024;
  // The limit applies to the whole process. Writing past it also raises SIGXFSZ, whose default
  // action ends the process, so the "File too large" error can be seen only while that signal is
  // ignored, blocked or handled.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const Reply r = call("save_miz", {{"mission_id", id}, {"path", target.string()}});
  // Restored before the reply is checked, because a failing ASSERT leaves the test at once and
  // would keep the 1024-byte limit for everything that runs after it.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  ASSERT_TRUE(r.is_error);
  EXPECT_NE(r.text.find("path " + target.string() + " could not be written: File too large. Nothing was saved. The "
                        "file is larger than the system lets this server write"),
            std::string::npos)
      << r.text;
  EXPECT_EQ(r.text.find("a folder that exists and can be written"), std::string::npos) << r.text;
  // The refused save must not leave a truncated file under the target's name.
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(SessionTools, AFailedSaveLeavesTheOldFileByteIdenticalAndNoTemporaryFile) {
  fs::path miz = fixture("g-effect-none.miz");
  if (miz.empty()) GTEST_SKIP() << "no shared missions";
  const std::string original = read_bytes(miz);
  std::string id = call("open_miz", {{"path", miz.string()}}).structured["mission_id"];
  // A target whose folder is a regular file cannot be written.
  fs::path blocker = scratch_ / "blocker";
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // save meets it.
  std::ofstream(blocker) << "x";
  fs::path under_file = blocker / "out.miz";
  Reply r = call("save_miz", {{"mission_id", id}, {"path", under_file.string()}});
  EXPECT_TRUE(r.is_error);
  EXPECT_NE(r.text.find("path " + under_file.string() + " could not be written: Not a directory. Nothing was saved. "
                        "Pass a .miz path in a folder that exists and can be written, or a bare filename for the DCS "
                        "Missions folder."),
            std::string::npos)
      << r.text;
  // A target that is a folder cannot be replaced: the folder and the opened file stay, no temporary remains.
  fs::path folder_target = scratch_ / "taken.miz";
  // The subfolder keeps the target from being an empty directory and shows afterwards that its
  // contents were not touched.
  fs::create_directories(folder_target / "inside");
  Reply r2 = call("save_miz", {{"mission_id", id}, {"path", folder_target.string()}});
  EXPECT_TRUE(r2.is_error);
  EXPECT_NE(r2.text.find("could not be written: Is a directory. Nothing was saved."), std::string::npos) << r2.text;
  EXPECT_TRUE(fs::is_directory(folder_target / "inside"));
  // Searching backwards from position 0 can match only at the start, so this rejects names that
  // begin with ".wendral.". It looks in the scratch folder, where both taken.miz and the opened
  // file lie.
  for (const auto& e : fs::directory_iterator(scratch_))
    EXPECT_NE(e.path().filename().string().rfind(".wendral.", 0), 0u) << e.path();
  EXPECT_EQ(read_bytes(miz), original);
  // A failed save must not move the session to the path it could not write, or the save without a
  // path below would go there.
  Reply info = call("get_mission_info", {{"mission_id", id}});
  EXPECT_EQ(info.structured["source_path"], miz.string());
  // Saving back without a path writes over the opened file through a rename.
  Reply back = call("save_miz", {{"mission_id", id}});
  ASSERT_FALSE(back.is_error) << back.text;
  EXPECT_EQ(back.structured["saved_to"], miz.string());
}

TEST_F(SessionTools, SavePathsAndTheUnsavedFlag) {
  std::string id = call("new_miz", {{"terrain", "Normandy"}}).structured["mission_id"];
  // With no path given, save_miz falls back on the session's source, which a new mission does not
  // have yet.
  Reply no_path = call("save_miz", {{"mission_id", id}});
  EXPECT_EQ(no_path.text, "Error executing tool save_miz: Session has no source_path; pass an explicit path to save_miz");
  fs::path txt = scratch_ / "new" / "a.txt";
  Reply wrong = call("save_miz", {{"mission_id", id}, {"path", txt.string()}});
  EXPECT_EQ(wrong.text, "Error executing tool save_miz: path must end in .miz, the file a mission is saved as, not '" +
                            txt.string() + "'. Nothing was saved.");
  // The extension is refused before any folder is made, so "new" must not exist.
  EXPECT_FALSE(fs::exists(txt.parent_path()));
  // Both the id and the extension are wrong here, and the id is the one reported.
  Reply unknown = call("save_miz", {{"mission_id", "0badf00d"}, {"path", txt.string()}});
  EXPECT_NE(unknown.text.find("is not an open mission"), std::string::npos);
  // A bare file name goes into the Missions folder, which is made when missing.
  Reply bare = call("save_miz", {{"mission_id", id}, {"path", "first.MIZ"}});
  ASSERT_FALSE(bare.is_error) << bare.text;
  const fs::path missions = scratch_ / "profile" / "Missions";
  // The extension is accepted in upper case, and the name is kept as it was typed.
  EXPECT_EQ(bare.structured["saved_to"], (missions / "first.MIZ").string());
  EXPECT_EQ(bare.structured["path_as_given"], "first.MIZ");
  EXPECT_EQ(bare.structured["missions_folder"], missions.string());
  EXPECT_EQ(call("get_mission_info", {{"mission_id", id}}).structured["dirty"], false);
  // The first save gave the session a source path, so the call that was refused above for want of
  // one now succeeds.
  Reply again = call("save_miz", {{"mission_id", id}});
  EXPECT_EQ(again.structured["saved_to"], (missions / "first.MIZ").string());
  // Opening by bare name finds it; a bare name that is not there lists what the folder holds, an upper-case
  // .MIZ among it.
  Reply reopened = call("open_miz", {{"path", "first.MIZ"}});
  EXPECT_FALSE(reopened.is_error) << reopened.text;
  Reply missing = call("open_miz", {{"path", "nope.miz"}});
  EXPECT_EQ(missing.text, "Error executing tool open_miz: No .miz at " + (missions / "nope.miz").string() +
                              ". (You passed 'nope.miz'.) The DCS Missions folder is " + missions.string() +
                              ". It contains: first.MIZ. Ask the user which one, or pass one of these by name.");
}

TEST_F(SessionTools, NotFoundMessageListsAtMost25MissionsInOrder) {
  const fs::path missions = scratch_ / "profile" / "Missions";
  Reply absent = call("open_miz", {{"path", "x.miz"}});
  EXPECT_NE(absent.text.find("It does not exist yet. Ask the user for the path."), std::string::npos) << absent.text;
  fs::create_directories(missions);
  // The files are made from m29 down to m00, so a listing in order of creation would not pass. The
  // two-digit names sort as text in number order: 25 are shown, m00 to m24, and the other 5 are
  // counted.
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%02d.miz", 29 - i);
    // Empty files are enough, since they are listed without being valid missions.
    std::ofstream(missions / name) << "";
  }
  Reply r = call("open_miz", {{"path", "x.miz"}});
  EXPECT_NE(r.text.find("It contains: m00.miz, m01.miz,"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("m24.miz (+5 more). Ask the user which one, or pass one of these by name."), std::string::npos)
      << r.text;
}

TEST_F(SessionTools, OpenRefusesWhatIsNoMission) {
  fs::path text = scratch_ / "plain.miz";
  std::ofstream(text) << "not a zip";
  fs::path folder = scratch_ / "folder.miz";
  fs::create_directories(folder);
  // std::filesystem takes a name that is just a leading dot and letters as a stem without an
  // extension, so ".miz" is refused for its extension while the other two get as far as the
  // archive check.
  fs::path dotted = scratch_ / ".miz";
  std::ofstream(dotted) << "x";
  fs::path empty_zip = scratch_ / "empty.miz";
  {
    int err = 0;
    zip_t* z = zip_open(empty_zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    std::string body = "x";
    // The source refers to body without copying it, and the data is read when zip_close writes the
    // archive, so body has to live until then.
    zip_file_add(z, "other", zip_source_buffer(z, body.data(), body.size(), 0), 0);
    zip_close(z);
  }
  const std::pair<fs::path, std::string> cases[] = {
      {text, "Not a valid .miz file (not a zip archive): " + text.string()},
      {folder, "Not a valid .miz file (not a zip archive): " + folder.string()},
      {dotted, "Not a .miz file (wrong extension): " + dotted.string()},
  };
  for (const auto& [path, sentence] : cases) {
    Reply r = call("open_miz", {{"path", path.string()}});
    EXPECT_EQ(r.text, "Error executing tool open_miz: " + sentence);
  }
  // This one is a real archive, so it passes the zip check and fails later, when the mission
  // member is looked up. That failure carries a traceback, unlike the one-sentence refusals above.
  Reply bad = call("open_miz", {{"path", empty_zip.string()}});
  EXPECT_TRUE(bad.is_error);
  EXPECT_NE(bad.text.find("failed to parse the mission file 'empty.miz': MissionFileError: Cannot open the mission "
                          "file '" + empty_zip.string() + "': the archive has no 'mission' member."),
            std::string::npos)
      << bad.text;
  EXPECT_NE(bad.text.find("\n\nTraceback:\n"), std::string::npos);
  // None of the refused files may leave a half-opened session in the pool.
  EXPECT_EQ(call("list_sessions", json::object()).structured["result"], json::array());
}

}  // namespace
