// The session pool on its own (lookup, ids, save refusals, the start-time flag through a save) and the
// summary and save answer as the tools shape them (key order, the provenance block, the not-found message).
#include <gtest/gtest.h>

#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "../support/test_env.h"
#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/server/server.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/tools/session/session.h"

namespace fs = std::filesystem;
using wendral::json;
using test_support::ScopedEnv;
using test_support::TempDir;

namespace {

// Gives the whole uncompressed text of one archive member. An archive that does not open and a
// member that is not there both give an empty string, so callers compare texts of members they
// expect to exist.
std::string member_text(const fs::path& miz, const char* member) {
  int err = 0;
  zip_t* z = zip_open(miz.c_str(), ZIP_RDONLY, &err);
  if (!z) return {};
  zip_stat_t st;
  if (zip_stat(z, member, 0, &st) != 0) {
    // Nothing was changed, so the handle is discarded, which frees it without writing the archive.
    zip_discard(z);
    return {};
  }
  // The size in the archive's entry is the uncompressed one, so the string is sized once and
  // filled by a single read.
  std::string text(st.size, '\0');
  zip_file_t* f = zip_fopen(z, member, 0);
  zip_fread(f, text.data(), st.size);
  zip_fclose(f);
  zip_discard(z);
  return text;
}

// Swaps one member of an existing archive and leaves the rest as they are. The ASSERT macros
// return from this helper only: after a failure the calling test is marked as failed but runs on.
void replace_member(const fs::path& miz, const char* member, const std::string& text) {
  int err = 0;
  zip_t* z = zip_open(miz.c_str(), 0, &err);
  ASSERT_NE(z, nullptr);
  // The last argument, 0, means libzip does not take over the buffer. It reads the text only when
  // the archive is closed, so the text has to live until zip_close returns; a temporary passed by
  // the caller does, since it lasts to the end of the call.
  zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
  // Without the overwrite flag, adding a name the archive already has would fail. The result is
  // the member's index, so 0 counts as success.
  ASSERT_GE(zip_file_add(z, member, src, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
}

// Looks up mission.weather.modifiedTime in the saved file and gives null if a step on the way is
// absent or is no table. The pointer leads into the table held by the static below, and the next
// call replaces that table, so use a result before calling again.
const kestrix::Value* weather_flag(const fs::path& miz) {
  static kestrix::TableRef keep;
  keep = kestrix::loads(member_text(miz, "mission"));
  const kestrix::Value* m = keep->find("mission");
  const kestrix::Value* w = m && m->table() ? m->table()->find("weather") : nullptr;
  return w && w->table() ? w->table()->find("modifiedTime") : nullptr;
}

// A folder that cannot be listed gives an empty or shortened list rather than an exception,
// because the error code also ends the loop.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  return out;
}

// Each test gets its own environment, folder and pool. Members are destroyed in reverse order of
// declaration, so the pool goes before the folder its missions were saved in, and the environment
// holder goes last.
class Pool : public ::testing::Test {
 protected:
  // Points the profile and data variables into the temporary folder. Only Config is created in the
  // profile; Missions is not, so a test that needs files there makes it or has a save make it.
  void SetUp() override {
    env_.set("DCS_SAVED_GAMES", (tmp_ / "profile").string());
    env_.set("DCS_INSTALL_PATH", std::nullopt);
    env_.set("WENDRAL_DATA_DIR", (tmp_ / "terrain").string());
    fs::create_directories(tmp_ / "profile" / "Config");
  }
  ScopedEnv env_;
  TempDir tmp_;
  wendral::SessionManager pool_;
};

// The id is quoted as Python's repr would do it: single quotes by default, double quotes if the
// text holds only single ones, and single quotes with escapes if it holds both. A backslash is
// doubled, and an empty id still shows as a pair of quotes.
TEST_F(Pool, LookupRefusalShowsTheIdAsAQuotedLiteral) {
  const std::pair<std::string, std::string> cases[] = {
      {"x", "'x'"},
      {"a'b", "\"a'b\""},
      {"a'b\"c", "'a\\'b\"c'"},
      {"back\\slash", "'back\\\\slash'"},
      {"", "''"},
  };
  for (const auto& [id, shown] : cases) {
    SCOPED_TRACE(id);
    try {
      pool_.get(id);
      // Reached only if the lookup returned. The try block stands in for EXPECT_THROW because the
      // message is compared as well as the type.
      ADD_FAILURE() << "no refusal";
    } catch (const wendral::NotInMission& e) {
      EXPECT_EQ(std::string(e.what()), "session_id " + shown +
                                           " is not an open mission: open_miz or new_miz opens one, and "
                                           "list_sessions lists those open.");
    }
  }
}

TEST_F(Pool, NewSessionIsUnsavedWithALowerCaseHexId) {
  wendral::Session& s = pool_.new_mission("Caucasus");
  EXPECT_TRUE(std::regex_match(s.session_id, std::regex("[0-9a-f]{8}"))) << s.session_id;
  EXPECT_TRUE(s.dirty);
  EXPECT_FALSE(s.source_path);
  EXPECT_TRUE(s.skipped_content.empty() && s.unknown_types.empty() && s.repaired.empty());
  EXPECT_TRUE(s.unmodelled_keys.empty());
  std::string upper = s.session_id;
  // toupper is undefined for negative values other than EOF, so each char goes through unsigned
  // char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Lookup is case-sensitive, but an id made of digits alone, such as 12345678, has no other
  // upper-case form and would be found. The check is left out for such an id.
  if (upper != s.session_id) {
    EXPECT_THROW(pool_.get(upper), wendral::NotInMission);
  }
  pool_.close(s.session_id);
  // Closing an id that is no longer open must do nothing, not throw.
  pool_.close(s.session_id);
  EXPECT_TRUE(pool_.list().empty());
}

// Refusals of the request come before anything is made: no folder, no temporary file.
TEST_F(Pool, SaveRefusalsCreateNothing) {
  // One unsaved session serves all the cases, so each refusal also has to leave it as the next
  // case expects it: still open, unsaved and without a path.
  const std::string id = pool_.new_mission("Caucasus").session_id;
  const fs::path folder = tmp_ / "not-made";
  struct Case {
    std::optional<std::string> path;
    std::string text;
  };
  // Both paths lie in a folder that does not exist. If a save made the parent folder before
  // judging the extension, the folder would show up in the check below.
  const std::string wrong = (folder / "a.txt").string();
  // A name that is only ".miz" has an empty extension in std::filesystem, because a leading dot
  // starts a hidden name, so it is refused like "a.txt".
  const std::string dotted = (folder / ".miz").string();
  const Case cases[] = {
      {std::nullopt, "Session has no source_path; pass an explicit path to save_miz"},
      {std::string(), "Session has no source_path; pass an explicit path to save_miz"},
      {wrong, "path must end in .miz, the file a mission is saved as, not '" + wrong + "'. Nothing was saved."},
      {dotted, "path must end in .miz, the file a mission is saved as, not '" + dotted + "'. Nothing was saved."},
  };
  // At this level an empty path counts as no path at all, and with no source_path to fall back on
  // both give the same refusal. The save_miz tool treats an empty path differently: it is judged
  // as the Missions folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.value_or("(none)"));
    try {
      pool_.save(id, c.path);
      ADD_FAILURE() << "no refusal";
    } catch (const wendral::BadValue& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    EXPECT_FALSE(fs::exists(folder));
    // A refused save must not mark the work as saved or give the session a path.
    EXPECT_TRUE(pool_.get(id).dirty);
    EXPECT_FALSE(pool_.get(id).source_path);
  }
}

// An upper-case extension opens; an empty path saves back over the opened file; a new path leaves it alone.
TEST_F(Pool, UpperCaseExtensionAndEmptyPathSaveBack) {
  const std::string id = pool_.new_mission("Syria").session_id;
  // Neither "deep" nor "er" exists yet, so this save also has to create the missing parent
  // folders.
  const fs::path first = tmp_ / "deep" / "er" / "MISSION.MIZ";
  EXPECT_EQ(pool_.save(id, first.string()), first.string());
  EXPECT_FALSE(pool_.get(id).dirty);
  pool_.close(id);  // while it is open, no other session may save over the file it wrote
  wendral::Session& opened = pool_.open(first.string());
  EXPECT_FALSE(opened.dirty);
  EXPECT_EQ(opened.source_path, first.string());
  EXPECT_TRUE(opened.unmodelled_keys.value("available", false)) << opened.unmodelled_keys.dump();
  // The id is copied, and from here on the session is looked up by it instead of being used
  // through the earlier reference.
  const std::string opened_id = opened.session_id;
  // A freshly opened session is not dirty, so the flag is set by hand to show that the save back
  // clears it.
  pool_.get(opened_id).dirty = true;
  EXPECT_EQ(pool_.save(opened_id, std::string()), first.string());
  EXPECT_FALSE(pool_.get(opened_id).dirty);
  // The first file's text is taken after the save back and before the save elsewhere, so a
  // difference later could only come from the second save.
  const std::string before = member_text(first, "mission");
  const fs::path second = tmp_ / "second.miz";
  EXPECT_EQ(pool_.save(opened_id, second.string()), second.string());
  // Saving to a new path moves the session there: from now on a save without a path would go to
  // second.miz, not to the file that was opened.
  EXPECT_EQ(pool_.get(opened_id).source_path, second.string());
  EXPECT_EQ(member_text(first, "mission"), before);
  // rfind with start 0 matches only at the front of the name. No file with this prefix may be left
  // beside either saved mission.
  for (const auto& name : names_in(first.parent_path())) EXPECT_NE(name.rfind(".wendral.", 0), 0u) << name;
  for (const auto& name : names_in(tmp_.path())) EXPECT_NE(name.rfind(".wendral.", 0), 0u) << name;
}

// The start-time flag a file holds (or lacks) is what its untouched save writes back.
TEST_F(Pool, StartTimeFlagOfTheFileSurvivesAnUntouchedSave) {
  const fs::path made = tmp_ / "made.miz";
  pool_.save(pool_.new_mission("Caucasus").session_id, made.string());
  const std::string text = member_text(made, "mission");
  // The pattern takes in the trailing comma, so replacing the match with nothing removes the entry
  // and still leaves a well-formed Lua table.
  const std::regex key(R"(\["modifiedTime"\] ?= ?(true|false),)");
  // Without this match the replacement below would change nothing, and all three cases would test
  // the same file.
  ASSERT_TRUE(std::regex_search(text, key)) << "a new mission's save writes the flag";
  struct Case {
    const char* name;
    const char* replacement;  // what stands for the key in the file
    // A file that lacks the flag is expected to come back with true, so "missing" and "true" share
    // an outcome, and only a stored false is saved as false.
    bool saved;
  } cases[] = {
      {"false", "[\"modifiedTime\"] = false,", false},
      {"true", "[\"modifiedTime\"] = true,", true},
      {"missing", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp_ / (std::string(c.name) + ".miz");
    fs::copy_file(made, file, fs::copy_options::overwrite_existing);
    replace_member(file, "mission", std::regex_replace(text, key, c.replacement));
    const kestrix::Value* stored = weather_flag(file);
    // Proves that the edit reached the file before the session opens it. The pointer is used here,
    // before the second weather_flag call replaces the table it leads into.
    ASSERT_EQ(stored == nullptr, std::string(c.name) == "missing");
    const std::string id = pool_.open(file.string()).session_id;
    // With no path given, the save goes back to the file just opened. The session stays open,
    // which does no harm because each case has a file of its own.
    pool_.save(id);
    const kestrix::Value* flag = weather_flag(file);
    ASSERT_TRUE(flag && flag->if_boolean());
    EXPECT_EQ(*flag->if_boolean(), c.saved);
  }
}

// --- The summary ---

kestrix::TableRef group_list(int n) {
  // The groups are empty tables, since the summary counts the entries of the list and needs
  // nothing inside them.
  auto groups = kestrix::Table::make();
  for (int i = 0; i < n; ++i) groups->push_back(kestrix::Table::make());
  auto holder = kestrix::Table::make();
  holder->set("group", groups);
  return holder;
}

kestrix::TableRef country_node(int id, const char* name) {
  // The node starts with no unit categories; a test adds the ones it wants counted.
  auto c = kestrix::Table::make();
  c->set("id", id);
  c->set("name", name);
  return c;
}

TEST_F(Pool, SummaryCountsEverySideAndListsSidesHoldingGroups) {
  wendral::Session& s = pool_.new_mission("Caucasus");
  // This is a reference into the live mission, so changes made through it show in the next summary
  // without a save or a reopen.
  kestrix::Table& sides = *s.mission->mission->find("coalition")->table();
  // Red: one country holding statics only. Neutrals: a country with a ship and a vehicle group.
  auto red_country = country_node(0, "Russia");
  red_country->set("static", group_list(2));
  sides.find("red")->table()->find("country")->table()->push_back(red_country);
  auto neutral_country = country_node(7, "Israel");
  neutral_country->set("ship", group_list(1));
  neutral_country->set("vehicle", group_list(3));
  // A category that holds an empty Value in place of a table must count as no groups: plane comes
  // out as 0 below.
  neutral_country->set("plane", kestrix::Value());
  sides.find("neutrals")->table()->find("country")->table()->push_back(neutral_country);
  json info = wendral::tools::session::_summarize(s);
  std::vector<std::string> keys;
  // The keys are gathered in iteration order and compared as a list, so a key that moves fails the
  // test just as a missing one does.
  for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"session_id", "source_path", "dirty", "mission", "skipped_content",
                                            "unknown_types", "repaired", "unmodelled_keys", "editor_open_changes"}));
  std::vector<std::string> mission_keys;
  for (auto it = info["mission"].begin(); it != info["mission"].end(); ++it) mission_keys.push_back(it.key());
  EXPECT_EQ(mission_keys, (std::vector<std::string>{"theater", "terrain_data", "start_time", "coalitions",
                                                    "country_roster", "group_count_by_category", "title"}));
  // Red holds statics only and is still listed, so statics count as groups here. Blue has none and
  // is left out. The side stored as "neutrals" is reported as "neutral".
  EXPECT_EQ(info["mission"]["coalitions"], json({"red", "neutral"}));
  // The counts are sums over all sides: 2 statics from red, 1 ship and 3 vehicles from the neutral
  // country. Comparing the dumped text also fixes the order of the categories.
  EXPECT_EQ(info["mission"]["group_count_by_category"].dump(),
            json({{"plane", 0}, {"helicopter", 0}, {"vehicle", 3}, {"ship", 1}, {"static", 2}}).dump());
  EXPECT_TRUE(info["mission"]["title"].is_null());
  const json& roster = info["mission"]["country_roster"];
  for (const auto& [key, list] : roster.items()) {
    SCOPED_TRACE(key);
    std::vector<std::string> names = list;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  }
  // Without a neutral side, its table or its list of ids, the roster has blue, red and assignable, in that order.
  sides.erase("neutrals");
  // "coalitions" is a separate key from the "coalition" table edited above, and the neutral side
  // has an entry in both. Both are removed so that neither can bring the side back into the
  // roster.
  s.mission->mission->find("coalitions")->table()->erase("neutrals");
  std::vector<std::string> roster_keys;
  json again = wendral::tools::session::_summarize(s)["mission"]["country_roster"];
  for (auto it = again.begin(); it != again.end(); ++it) roster_keys.push_back(it.key());
  EXPECT_EQ(roster_keys, (std::vector<std::string>{"blue", "red", "assignable"}));
}

// A start time stored with a fraction is cut, not rounded: 3600.9 is reported as 3600. Zero is a
// valid time and comes back as the number 0, not as null.
TEST_F(Pool, SummaryStartTimeIsSecondsSinceMidnight) {
  wendral::Session& s = pool_.new_mission("Caucasus");
  const std::pair<kestrix::Value, std::int64_t> cases[] = {
      {kestrix::Value(std::int64_t{45015}), 45015},
      {kestrix::Value(3600.9), 3600},
      {kestrix::Value(std::int64_t{0}), 0},
  };
  for (const auto& [stored, seconds] : cases) {
    SCOPED_TRACE(seconds);
    // The stored value is replaced in the same open mission, and each summary has to read it
    // afresh.
    s.mission->mission->set("start_time", stored);
    EXPECT_EQ(wendral::tools::session::_summarize(s)["mission"]["start_time"], seconds);
  }
}

// --- Through the tools ---

class Tools : public Pool {
 protected:
  // The base set-up runs first so that the server is built with the test's environment variables
  // already in place.
  void SetUp() override {
    Pool::SetUp();
    app_ = wendral::build_server();
  }
  // Sends one tools/call request straight to the server object, with no transport between, and
  // returns the structured part of the answer, or an empty object if there is none. A tool's error
  // does not fail the test here: it is reported through is_error and text, so a caller that passes
  // neither will not notice it.
  json call(const std::string& name, json args, bool* is_error = nullptr, std::string* text = nullptr) {
    // Each request gets a new id, counted up from 1 within the test.
    json msg = {{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", "tools/call"},
                {"params", {{"name", name}, {"arguments", args}}}};
    json reply = app_.server->handle(msg);
    const json& result = reply["result"];
    if (is_error) *is_error = result.value("isError", false);
    if (text && !result["content"].empty()) *text = result["content"][0].value("text", "");
    return result.value("structuredContent", json::object());
  }
  // For calls that must fail: returns the message without the lead the server puts before it, so
  // tests compare only the tool's own words. A message without that lead comes back whole, which
  // makes a mismatch easy to read.
  std::string error_of(const std::string& name, json args) {
    bool is_error = false;
    std::string text;
    call(name, std::move(args), &is_error, &text);
    EXPECT_TRUE(is_error) << text;
    const std::string lead = "Error executing tool " + name + ": ";
    return text.rfind(lead, 0) == 0 ? text.substr(lead.size()) : text;
  }
  wendral::App app_;
  int id_ = 0;
};

TEST_F(Tools, SaveAnswerKeysComeInTheirOrder) {
  const json made = call("new_miz", {{"terrain", "Kola"}});
  // The tools call this mission_id, where the summary in the pool tests calls it session_id.
  const std::string id = made["mission_id"];
  const fs::path missions = tmp_ / "profile" / "Missions";
  struct Case {
    const char* label;
    bool profile;
    std::string path;
    std::string saved_to;
  } cases[] = {
      {"bare name", true, "kola.miz", (missions / "kola.miz").string()},
      {"absolute, no profile", false, (tmp_ / "elsewhere" / "k.miz").string(), (tmp_ / "elsewhere" / "k.miz").string()},
  };
  // The case without a profile has to come last, because the variable is changed for the rest of
  // the test and not set back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A DCS_SAVED_GAMES that names no profile means no profile is known.
    if (!c.profile) env_.set("DCS_SAVED_GAMES", (tmp_ / "no-such-profile").string());
    bool is_error = false;
    std::string text;
    json answer = call("save_miz", {{"mission_id", id}, {"path", c.path}}, &is_error, &text);
    ASSERT_FALSE(is_error) << text;
    std::vector<std::string> keys;
    for (auto it = answer.begin(); it != answer.end(); ++it) keys.push_back(it.key());
    // All six keys are present in both cases. Of missions_folder and its note one is null and the
    // other filled, so a reader of the answer can rely on the keys being there.
    EXPECT_EQ(keys, (std::vector<std::string>{"saved_to", "path_as_given", "resolved_path", "resolved_folder",
                                              "missions_folder", "missions_folder_note"}));
    EXPECT_EQ(answer["saved_to"], c.saved_to);
    EXPECT_EQ(answer["path_as_given"], c.path);
    EXPECT_EQ(answer["resolved_folder"], fs::path(c.saved_to).parent_path().string());
    if (c.profile) {
      EXPECT_EQ(answer["missions_folder"], missions.string());
      EXPECT_TRUE(answer["missions_folder_note"].is_null());
    } else {
      EXPECT_TRUE(answer["missions_folder"].is_null());
      // The variable is set: the note names the folder it looked in, not the advice to set it.
      EXPECT_EQ(answer["missions_folder_note"],
                "The DCS Saved Games folder was looked for where DCS_SAVED_GAMES points, '" +
                    (tmp_ / "no-such-profile").string() +
                    "', and no folder is there. Pass an absolute path, or point DCS_SAVED_GAMES at your Saved "
                    "Games\\DCS folder.");
    }
  }
}

TEST_F(Tools, EmptyPathTextIsJudgedAsTheMissionsFolder) {
  const fs::path missions = tmp_ / "profile" / "Missions";
  fs::create_directories(missions);
  const std::string id = call("new_miz", {{"terrain", "Iraq"}})["mission_id"];
  const std::string text = error_of("save_miz", {{"mission_id", id}, {"path", ""}});
  // Only the front of the message is compared, up to the folder's name, and the ending is checked
  // apart below. What stands between them, such as a trailing separator, is left open.
  EXPECT_EQ(text.rfind("path must end in .miz, the file a mission is saved as, not '" + missions.string(), 0), 0u)
      << text;
  const std::string end = "'. Nothing was saved.";
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  // An id that is not open is refused before the path is judged.
  EXPECT_EQ(error_of("save_miz", {{"mission_id", "0badf00d"}, {"path", "a.txt"}}),
            "mission_id '0badf00d' is not an open mission: open_miz or new_miz opens one, and list_sessions lists "
            "those open.");
}

TEST_F(Tools, NotFoundMessageNamesWhatTheCallerPassedOnlyWhenItDiffers) {
  const fs::path missions = tmp_ / "profile" / "Missions";
  fs::create_directories(missions);
  // Counting from 100 gives every name three digits, so sorted by name the files run from m100 to
  // m124, as the expected listing has them. They are empty: the listing goes by name and needs no
  // readable mission.
  for (int i = 0; i < 25; ++i) std::ofstream(missions / ("m" + std::to_string(100 + i) + ".miz")) << "";
  // A file with another extension must not turn up in the listing.
  std::ofstream(missions / "notes.txt") << "";
  const std::string absent = (tmp_ / "absent.miz").string();
  env_.set("WENDRAL_TEST_FOLDER", tmp_.str());
  const std::string listing =
      " The DCS Missions folder is " + missions.string() +
      ". It contains: m100.miz, m101.miz, m102.miz, m103.miz, m104.miz, m105.miz, m106.miz, m107.miz, m108.miz, "
      "m109.miz, m110.miz, m111.miz, m112.miz, m113.miz, m114.miz, m115.miz, m116.miz, m117.miz, m118.miz, "
      "m119.miz, m120.miz, m121.miz, m122.miz, m123.miz, m124.miz. Ask the user which one, or pass one of these by "
      "name.";
  // The remark about what was passed depends on the text as given. A doubled slash or a variable
  // leads to the same path as the first case, but the text differs from it, so the remark is
  // added; the plain absolute path gets none.
  const std::pair<std::string, std::string> cases[] = {
      {absent, "No .miz at " + absent + "." + listing},
      {tmp_.str() + "//absent.miz", "No .miz at " + absent + ". (You passed '" + tmp_.str() + "//absent.miz'.)" + listing},
      {"${WENDRAL_TEST_FOLDER}/absent.miz",
       "No .miz at " + absent + ". (You passed '${WENDRAL_TEST_FOLDER}/absent.miz'.)" + listing},
  };
  for (const auto& [given, message] : cases) {
    SCOPED_TRACE(given);
    EXPECT_EQ(error_of("open_miz", {{"path", given}}), message);
  }
  // With no Saved Games profile the message ends with the Saved Games sentence and names no folder.
  env_.set("DCS_SAVED_GAMES", (tmp_ / "no-such-profile").string());
  EXPECT_EQ(error_of("open_miz", {{"path", absent}}), "No .miz at " + absent +
                        ". The DCS Saved Games folder was looked for where DCS_SAVED_GAMES points, '" +
                        (tmp_ / "no-such-profile").string() +
                        "', and no folder is there. Pass an absolute path, or point DCS_SAVED_GAMES at your Saved "
                        "Games\\DCS folder.");
}

TEST_F(Tools, VersionNoteOnlyOnOpenAndNew) {
  const json made = call("new_miz", {{"terrain", "Nevada"}});
  const std::string id = made["mission_id"];
  EXPECT_FALSE(call("get_mission_info", {{"mission_id", id}}).contains("dcs_version_note"));
  // list_sessions gives an array, which arrives under "result", where the other tools used here
  // have their fields at the top of the answer.
  json listed = call("list_sessions", json::object())["result"];
  // An ASSERT, since the lines below index the first entry. One session is expected because each
  // test builds its own server.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].contains("dcs_version_note"));
  // The listing and the answer to new_miz must describe an untouched mission in the same way.
  EXPECT_EQ(listed[0]["mission"], made["mission"]);
}

}  // namespace

namespace {

// The save guards: what a save may replace, and the paths it takes.
class SaveGuards : public Tools {
 protected:
  // A mission saved at `p` by a session that is then closed: a file of the user's own.
  void make_file(const fs::path& p) {
    const std::string id = call("new_miz", {{"terrain", "Caucasus"}})["mission_id"];
    bool is_error = false;
    std::string text;
    call("save_miz", {{"mission_id", id}, {"path", p.string()}}, &is_error, &text);
    ASSERT_FALSE(is_error) << text;
    // The session has to be closed: while it is open, a save from another session to this path
    // would be refused, and the tests would meet that guard instead of their own.
    call("close_miz", {{"mission_id", id}});
  }
  // Gives the new session's id, or an empty string along with a test failure if the file was
  // refused.
  std::string open(const fs::path& p) {
    bool is_error = false;
    std::string text;
    json info = call("open_miz", {{"path", p.string()}}, &is_error, &text);
    EXPECT_FALSE(is_error) << text;
    return info.value("mission_id", "");
  }
  // With a refusal pointer, an error is a result to look at, and success sets the text to empty.
  // Without one, an error fails the test. An absent path is left out of the arguments altogether,
  // which is not the same as sending an empty one.
  json save(const std::string& id, std::optional<fs::path> p, std::string* refusal = nullptr) {
    json args = {{"mission_id", id}};
    if (p) args["path"] = p->string();
    bool is_error = false;
    std::string text;
    json answer = call("save_miz", args, &is_error, &text);
    if (refusal) *refusal = is_error ? text : "";
    else EXPECT_FALSE(is_error) << text;
    return answer;
  }
};

TEST_F(SaveGuards, ASaveNeverReplacesAnotherSessionsOrAnotherProgramsWork) {
  const fs::path file = tmp_ / "shared.miz";
  make_file(file);
  const std::string bytes = member_text(file, "mission");
  // Two sessions on one file: neither replaces the other's work while both are open.
  const std::string a = open(file), b = open(file);
  std::string refusal;
  // Session a saves to the very file it opened and is still refused, because b has it open too.
  save(a, std::nullopt, &refusal);
  EXPECT_NE(refusal.find("The file " + file.string() + " is open in another session (" + b +
                         "), and saving here would replace that session's work. Save to another path, or close "
                         "that session first. Nothing was saved."),
            std::string::npos)
      << refusal;
  EXPECT_EQ(member_text(file, "mission"), bytes);
  // Closing b removes the only obstacle, so the same save now goes through.
  call("close_miz", {{"mission_id", b}});
  save(a, std::nullopt);
  save(a, std::nullopt);  // its own last save is what is on disk: saving again goes ahead
  // Changed on disk since this session last saved it: refused until saved elsewhere or reopened.
  std::ofstream(file, std::ios::app) << "changed by another program";
  // Taken after the outside change, so that the comparison further down shows the refused saves
  // and the save elsewhere left that change in place.
  const std::string changed = member_text(file, "mission");
  save(a, std::nullopt, &refusal);
  EXPECT_NE(refusal.find("has changed on disk since this session opened or last saved it"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("Save to another path, or reopen the file with open_miz"), std::string::npos) << refusal;
  // Naming the file outright does not get past the check: the refusal is the same as for a save
  // without a path.
  save(a, file, &refusal);
  EXPECT_NE(refusal.find("has changed on disk"), std::string::npos) << refusal;
  const fs::path other = tmp_ / "other.miz";
  // Another path is one way out of the refusal, and reopening the changed file, tried at the end,
  // is the other.
  save(a, other);
  EXPECT_EQ(member_text(file, "mission"), changed);
  EXPECT_FALSE(open(file).empty());
}

TEST_F(SaveGuards, ReplacingAFileTheSessionNeverReadSaysWhatItReplaced) {
  const fs::path file = tmp_ / "users.miz";
  make_file(file);
  // The size has to be read before the save, since the answer reports the file that was replaced,
  // not the new one.
  const auto size = fs::file_size(file);
  const std::string id = call("new_miz", {{"terrain", "Syria"}})["mission_id"];
  // The session was made new and never read this file, so there is no earlier state to compare
  // with. The save goes ahead and reports what it replaced, where a session that had opened the
  // file and found it changed would be refused.
  json answer = save(id, file);
  ASSERT_TRUE(answer.contains("replaced_existing_file")) << answer.dump();
  EXPECT_EQ(answer["replaced_existing_file"]["path"], file.string());
  EXPECT_EQ(answer["replaced_existing_file"]["size_bytes"], size);
  // The time is given to the second in UTC, shown by the closing Z, as in 2000-01-31T08:05:00Z.
  EXPECT_TRUE(std::regex_match(answer["replaced_existing_file"]["modified"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  // Saving its own file again replaces nothing it did not write.
  EXPECT_FALSE(save(id, std::nullopt).contains("replaced_existing_file"));
}

TEST_F(SaveGuards, ReadOnlyFilesStayAndReplacedFilesKeepTheirMode) {
  struct Case {
    const char* name;
    fs::perms mode;
    bool refused;
  } cases[] = {
      {"readonly.miz", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, true},
      {"private.miz", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp_ / c.name;
    make_file(file);
    // The mode is set only after make_file has written the mission, because a read-only file would
    // refuse that save.
    fs::permissions(file, c.mode, fs::perm_options::replace);
    const std::string before = member_text(file, "mission");
    const std::string id = call("new_miz", {{"terrain", "Nevada"}})["mission_id"];
    std::string refusal;
    save(id, file, &refusal);
    if (c.refused) {
      EXPECT_EQ(refusal, "Error executing tool save_miz: The file " + file.string() +
                             " is read-only, so it is not replaced. Save to another path, or ask the user to make the "
                             "file writable. Nothing was saved.");
      EXPECT_EQ(member_text(file, "mission"), before);
    } else {
      EXPECT_EQ(refusal, "");
      // make_file writes a Caucasus mission and this session holds a Nevada one, so the text must
      // differ if the file was really replaced.
      EXPECT_NE(member_text(file, "mission"), before);
    }
    // Checked in both cases: a refusal leaves the mode alone, and a replacement has to carry the
    // old mode over to the new file.
    EXPECT_EQ(fs::status(file).permissions(), c.mode);
  }
}

TEST_F(SaveGuards, PathsWithANulOrRelativeWithoutAMissionsFolderAreRefused) {
  const std::string id = call("new_miz", {{"terrain", "Caucasus"}})["mission_id"];
  const fs::path missions = tmp_ / "profile" / "Missions";
  // Relative paths go inside the Missions folder, never under the working folder.
  EXPECT_EQ(save(id, fs::path("sub/x.miz"))["saved_to"], (missions / "sub" / "x.miz").string());
  // The steps up are worked out from the Missions folder: Missions/sub/../../up.miz becomes
  // Missions/../up.miz and then profile/up.miz. A relative path may therefore end outside
  // Missions.
  EXPECT_EQ(save(id, fs::path("sub/../../up.miz"))["saved_to"], (tmp_ / "profile" / "up.miz").string());
  struct Case {
    const char* tool;
    // A std::string keeps its length, so the NUL and the text after it reach the tool. A plain C
    // string would end at the NUL.
    std::string path;
    bool profile;
    std::string refusal;
  } cases[] = {
      {"save_miz", (tmp_ / "newfile").string() + std::string(1, '\0') + "b.miz", true,
       "path must not hold a NUL character, which no file name can. Nothing was saved."},
      {"open_miz", (tmp_ / "newfile").string() + std::string(1, '\0') + "b.miz", true,
       "path must not hold a NUL character, which no file name can. Nothing was opened."},
      {"save_miz", "sub/x.miz", false,
       "path 'sub/x.miz' is relative, and a relative path is taken inside the DCS Missions folder. The DCS Saved "
       "Games folder was looked for where DCS_SAVED_GAMES points, '" + (tmp_ / "no-such-profile").string() +
       "', and no folder is there. Pass an absolute path, or point DCS_SAVED_GAMES at your Saved Games\\DCS "
       "folder. Nothing was saved."},
      {"open_miz", "x.miz", false,
       "path 'x.miz' is relative, and a relative path is taken inside the DCS Missions folder. The DCS Saved "
       "Games folder was looked for where DCS_SAVED_GAMES points, '" + (tmp_ / "no-such-profile").string() +
       "', and no folder is there. Pass an absolute path, or point DCS_SAVED_GAMES at your Saved Games\\DCS "
       "folder. Nothing was opened."},
  };
  // The cases that need the profile come first, because the variable stays changed once a case
  // without one has run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + (" " + std::to_string(c.profile)));
    if (!c.profile) env_.set("DCS_SAVED_GAMES", (tmp_ / "no-such-profile").string());
    json args = {{"path", c.path}};
    if (std::string(c.tool) == "save_miz") args["mission_id"] = id;
    EXPECT_EQ(error_of(c.tool, args), c.refusal);
  }
  // A path cut short at the NUL would have left a file with this name, so its absence shows that
  // nothing was written under the shortened path.
  EXPECT_FALSE(fs::exists(tmp_ / "newfile"));
}

}  // namespace

namespace {

TEST_F(SaveGuards, AFileThatCannotBeReadIsNamedAsSuchNotAsMissing) {
  // The superuser can read a file whatever its mode, so the refusals could not be brought about.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const fs::path file = tmp_ / "locked.miz";
  make_file(file);
  fs::permissions(file, fs::perms::none, fs::perm_options::replace);
  const fs::path folder = tmp_ / "closed";
  fs::create_directories(folder);
  make_file(folder / "inside.miz");
  // The folder is closed only after the mission inside it has been saved, since the save needs to
  // write there.
  fs::permissions(folder, fs::perms::none, fs::perm_options::replace);
  // The two messages differ in what can be known. The locked file can be seen in its folder, so it
  // is said to exist. Inside the closed folder not even that can be looked up, so the message says
  // only that the file cannot be read.
  const std::pair<fs::path, std::string> cases[] = {
      {file, "The file " + file.string() + " exists but cannot be read: Permission denied."},
      {folder / "inside.miz", "The file " + (folder / "inside.miz").string() + " cannot be read: Permission denied."},
  };
  for (const auto& [path, refusal] : cases) {
    std::string text = error_of("open_miz", {{"path", path.string()}});
    EXPECT_EQ(text.rfind(refusal, 0), 0u) << text;
  }
  // The folder's rights are given back so that the temporary folder can be emptied. The locked
  // file needs no such step, because removing a file takes rights on its folder, not on the file.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

}  // namespace
