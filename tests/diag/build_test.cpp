// build_diagnostic_miz through the tool-call boundary: where the copy goes, what it holds, the refusals, and that
// the source session, the session list and the temporary folder are as before on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/test_env.h"
#include "kestrix/drawings.h"
#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/text/file_digest.h"
#include "wendral/server/server.h"
#include "wendral/tools/report/diag_build.h"
#include "wendral/tools/report/diag_copies.h"

namespace {

namespace fs = std::filesystem;
namespace db = wendral::tools::diag_build;
using json = nlohmann::ordered_json;
using test_support::ScopedEnv;
using test_support::TempDir;

// What one tool call came back with. `text` is the refusal without the server's prefix, or the raw
// JSON of a success. `reply` is parsed only for a success and stays null after a refusal, so tests
// look at `refused` before they read it.
struct Call {
  bool refused = false;
  std::string text;
  json reply;
};

// The error_code overloads keep an absent or unreadable folder from throwing; the list is then
// just empty. An empty result therefore shows that nothing was left behind, not that the folder
// exists.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  return out;
}

// The lines of a file (none when it is absent).
std::vector<std::string> record_lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Groups, a route, a zone and a trigger: every pass draws something.
const char* const CONTENT =
    "v = { blue = { country = { { id = 2, name = 'USA', vehicle = { group = { { groupId = 1, name = 'Convoy', "
    "x = 1000, y = 2000, units = { { unitId = 1, name = 'Convoy-1', type = 'M-1 Abrams', x = 1000, y = 2000 } }, "
    "route = { points = { { x = 1000, y = 2000, alt = 0, action = 'Off Road' }, { x = 3000, y = 2000, alt = 0, "
    "action = 'Off Road' } } } } } } } } } }";

// Runs the tool inside a private folder tree: the variables for the profile, the terrain data, the
// user's folder, the temporary folder and the local data all point below `tmp`. Tests make a
// session with make(), take a snapshot(), call the tool through run() and compare the snapshot
// afterwards.
class Build : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("DCS_SAVED_GAMES", (tmp / "profile").string());
    env.set("DCS_INSTALL_PATH", std::nullopt);
    env.set("WENDRAL_DATA_DIR", (tmp / "terrain").string());
    env.set("USERPROFILE", (tmp / "user").string());
    // A temporary folder of the test's own, so that what tmp_left() finds there can only come from
    // the test's builds and not from other programs.
    env.set("TMPDIR", tmp.dir("private-tmp"));
    // The record of written copies is kept below this folder, in wendral/diagnostic-copies.txt,
    // where the tests on foreign files read it back.
    env.set("LOCALAPPDATA", (tmp / "local").string());
    fs::create_directories(tmp / "profile" / "Missions");
    // Built last, so that whatever the server reads from the environment while it starts already
    // points into `tmp`.
    app = wendral::build_server(false);
  }
  // The pass hook is set through a free function and outlives the fixture. Without this, a hook
  // that throws, still set when a test ends, would make builds fail in the tests that follow.
  void TearDown() override { db::set_pass_hook_for_tests({}); }

  wendral::SessionManager& pool() { return *app.pool; }

  // Sends the arguments as a JSON-RPC tools/call request, so that a test sees the reply as a
  // client would, with refusals as results flagged isError and not as C++ exceptions.
  Call run(json arguments) {
    json request = {{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "tools/call"},
                    {"params", {{"name", "build_diagnostic_miz"}, {"arguments", std::move(arguments)}}}};
    json reply = app.server->handle(request);
    Call out;
    const json& result = reply["result"];
    out.text = result["content"].empty() ? "" : result["content"][0]["text"].get<std::string>();
    // A result without isError counts as a success.
    out.refused = result.value("isError", false);
    // The prefix is cut off only where it stands at the very start, so that tests compare the
    // tool's own words and a refusal worded otherwise still reaches them whole.
    const std::string prefix = "Error executing tool build_diagnostic_miz: ";
    if (out.refused && out.text.rfind(prefix, 0) == 0) out.text = out.text.substr(prefix.size());
    // json::parse throws on text that is not JSON, so a success with a malformed body fails the
    // test here instead of passing with an empty reply.
    if (!out.refused) out.reply = json::parse(out.text);
    return out;
  }

  // A new mission with CONTENT, saved at `path` when one is given.
  std::string make(const std::optional<std::string>& path = std::nullopt) {
    wendral::Session& s = pool().new_mission("Caucasus");
    s.mission->mission->set("coalition", *kestrix::loads(CONTENT)->find("v"));
    // The zones go into the triggers table the new mission already has, which keeps its other
    // fields; coalition and trigrules are replaced whole. The dereference relies on new_mission()
    // having made that table.
    s.mission->mission->find("triggers")->table()->set(
        "zones", *kestrix::loads("v = { { zoneId = 1, name = 'LZ', x = 0, y = 0, radius = 500 } }")->find("v"));
    s.mission->mission->set(
        "trigrules", *kestrix::loads("v = { { predicate = 'triggerOnce', rules = {}, actions = {} } }")->find("v"));
    // Without a path the session stays unsaved: it has no source path, so a build from it needs an
    // explicit output_path.
    if (path) pool().save(s.session_id, *path);
    return s.session_id;
  }

  // What must not change: the source's tree, flags and path, and the session list.
  std::string snapshot(const std::string& id) {
    wendral::Session& s = pool().get(id);
    // The whole tree is written out as text, so that a change to any stored field, however deep,
    // makes two snapshots differ. The session ids are joined in list order, so a session left
    // open, closed or moved shows as well.
    std::string out = kestrix::dumps(kestrix::Value(s.mission->mission), "mission", 1);
    out += "\ndirty=" + std::to_string(s.dirty) + " path=" + s.source_path.value_or("<none>") +
           " file=" + s.mission->filename + " sessions=";
    for (wendral::Session* o : pool().list()) out += o->session_id + ",";
    return out;
  }

  // Temporary files still there after a call; tests expect none on success and on refusal alike.
  std::vector<std::string> tmp_left() { return names_in(tmp / "private-tmp"); }

  // Members are destroyed in reverse order: the server first, then the folder it worked in, and
  // the environment last. Keep `app` after the other two.
  ScopedEnv env;
  TempDir tmp;
  wendral::App app;
};

// No output_path is given here, so the name is derived: "_diag" goes before the last suffix, which
// keeps its case, and an earlier dot stays part of the stem. A source already ending in "_diag"
// gets a second one. The first case leaves strike_diag.miz behind as a copy, and the last then
// saves its source mission over that name.
TEST_F(Build, TheCopyGoesBesideTheSourceWithDiagBeforeItsSuffix) {
  const std::pair<const char*, const char*> cases[] = {
      {"strike.miz", "strike_diag.miz"},
      {"op.MIZ", "op_diag.MIZ"},
      {"a.b.miz", "a.b_diag.miz"},
      {"strike_diag.miz", "strike_diag_diag.miz"},
  };
  for (const auto& [source, copy] : cases) {
    SCOPED_TRACE(source);
    const std::string path = (tmp / "missions" / source).string();
    const std::string id = make(path);
    // Taken after make(), so that this round's session is already in the list being compared.
    const std::string before = snapshot(id);
    Call c = run({{"session_id", id}});
    ASSERT_FALSE(c.refused) << c.text;
    const std::string expected = (tmp / "missions" / copy).string();
    EXPECT_EQ(c.reply["output_path"], expected);
    EXPECT_EQ(c.reply["path_as_given"], expected);
    EXPECT_EQ(c.reply["resolved_folder"], (tmp / "missions").string());
    EXPECT_EQ(c.reply["source_path"], path);
    EXPECT_TRUE(fs::exists(expected));
    EXPECT_EQ(snapshot(id), before);
    EXPECT_TRUE(tmp_left().empty());
  }
}

// The mission is never saved, which is allowed as long as output_path is given; source_path is
// then null in the reply. A bare name is placed in the profile's Missions folder, while
// path_as_given repeats what the caller wrote.
TEST_F(Build, BareNamesGoToTheMissionsFolderAndVariablesAreExpanded) {
  const std::string id = make();
  test_support::LogCapture log;
  Call bare = run({{"session_id", id}, {"output_path", "review.miz"}});
  const auto logged = log.messages();
  EXPECT_NE(std::find(logged.begin(), logged.end(), "build_diagnostic_miz: session=" + id + " output=review.miz"),
            logged.end());
  ASSERT_FALSE(bare.refused) << bare.text;
  EXPECT_EQ(bare.reply["path_as_given"], "review.miz");
  EXPECT_EQ(bare.reply["output_path"], (tmp / "profile" / "Missions" / "review.miz").string());
  EXPECT_EQ(bare.reply["resolved_folder"], (tmp / "profile" / "Missions").string());
  EXPECT_EQ(bare.reply["missions_folder"], (tmp / "profile" / "Missions").string());
  EXPECT_TRUE(bare.reply["missions_folder_note"].is_null());
  EXPECT_TRUE(bare.reply["source_path"].is_null());

  // %USERPROFILE% stands for tmp/user here. Neither Desktop nor new is made by the fixture, so the
  // file can only be there if the build made the folders first.
  Call desk = run({{"session_id", id}, {"output_path", "%USERPROFILE%/Desktop/new/check.miz"}});
  ASSERT_FALSE(desk.refused) << desk.text;
  EXPECT_EQ(desk.reply["output_path"], (tmp / "user" / "Desktop" / "new" / "check.miz").string());
  EXPECT_TRUE(fs::exists(tmp / "user" / "Desktop" / "new" / "check.miz"));
  EXPECT_TRUE(tmp_left().empty());
}

TEST_F(Build, TheCopyReopensWithTheOverlayAndTheSourceStaysAsItWas) {
  const std::string id = make((tmp / "src" / "m.miz").string());
  pool().get(id).dirty = true;  // unsaved work stays unsaved
  const std::string before = snapshot(id);
  const std::string out = (tmp / "out" / "m_check.miz").string();
  Call c = run({{"session_id", id}, {"output_path", out}});
  ASSERT_FALSE(c.refused) << c.text;
  EXPECT_EQ(snapshot(id), before);
  EXPECT_TRUE(tmp_left().empty());
  // The JSON type keeps its keys in insertion order, so this comparison fixes the order of the
  // reply's fields as well as their names. It also shows that replaced_existing_file is left out
  // when nothing was replaced.
  std::vector<std::string> keys;
  for (auto it = c.reply.begin(); it != c.reply.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"output_path", "path_as_given", "resolved_path", "resolved_folder",
                                            "missions_folder", "missions_folder_note", "source_path",
                                            "drawing_layer", "drawing_count", "findings_summary", "notes"}));
  EXPECT_EQ(c.reply["drawing_layer"], "Author");
  EXPECT_EQ(c.reply["findings_summary"]["verdict"], "warnings");  // no terrain data for the vehicle checks
  EXPECT_EQ(c.reply["findings_summary"]["error_count"], 0);

  // Opening the copy adds a session to the pool. Until it is closed again, the snapshot would
  // differ in its session list and a build to the same path is refused.
  wendral::Session& copy = pool().open(out);
  auto layer = kestrix::Drawings(*copy.mission, nullptr).get_layer_by_name("Author");
  ASSERT_TRUE(layer);
  std::vector<std::string> names;
  for (const auto& d : layer->objects()) names.push_back(d.name().if_text() ? *d.name().if_text() : "");
  // Group (2), route (1 + 2 waypoints x 2), problem markers, zone (2), summary (1).
  ASSERT_EQ(static_cast<std::int64_t>(names.size()), c.reply["drawing_count"].get<std::int64_t>());
  // Only the first seven and the last three names are fixed. The problem markers lie between them,
  // and their number follows from the findings, so it is covered just by the comparison with
  // drawing_count.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
            (std::vector<std::string>{"GRP:Convoy", "GRP_LBL:Convoy", "ROUTE:Convoy", "WP:Convoy.0", "WP_LBL:Convoy.0",
                                      "WP:Convoy.1", "WP_LBL:Convoy.1"}));
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
            (std::vector<std::string>{"ZONE:LZ", "ZONE_LBL:LZ", "TRIG_SUMMARY"}));
  // Index 1 is the group's label and index 0 its circle, as the order of names checked above
  // guarantees.
  EXPECT_EQ(*layer->objects()[1].node()->find("font")->if_text(), "DejaVuLGCSansCondensed.ttf");
  EXPECT_EQ(*layer->objects()[1].node()->find("borderThickness")->if_integer(), 2);
  EXPECT_EQ(*layer->objects()[0].node()->find("style")->if_text(), "solid");
  EXPECT_EQ(*layer->objects()[0].node()->find("visible")->if_boolean(), true);

  // A second build to the same path replaces the first copy.
  const auto first = fs::last_write_time(out);
  Call again = run({{"session_id", id}, {"output_path", out}});
  EXPECT_TRUE(again.refused) << "the copy is open in a session now";
  pool().close(copy.session_id);
  // Measured before the second build writes, because size_bytes in the reply describes the file
  // that was replaced, not the new one.
  const auto replaced_size = fs::file_size(out);
  again = run({{"session_id", id}, {"output_path", out}});
  ASSERT_FALSE(again.refused) << again.text;
  // Not strictly greater: file times can be coarse enough for two quick writes to carry the same
  // one.
  EXPECT_GE(fs::last_write_time(out), first);
  EXPECT_EQ(again.reply["replaced_existing_file"]["path"], out);
  EXPECT_EQ(again.reply["replaced_existing_file"]["size_bytes"], replaced_size);
  EXPECT_EQ(snapshot(id), before);
}

// Both sessions are made before the snapshot, so the session list should stay the same through all
// the cases. Size and time of the saved mission are kept as well, since two of the cases aim the
// output at that very file.
TEST_F(Build, RefusalsWriteNothingAndChangeNothing) {
  const std::string saved = (tmp / "src" / "own.miz").string();
  const std::string id = make(saved);
  const std::string unsaved = make();
  const std::string before = snapshot(id);
  const auto bytes = fs::file_size(saved);
  const auto stamp = fs::last_write_time(saved);
  // `text` need only be the start of the refusal, so a case can leave out the tail of a long
  // message. The second case naming own.miz spells it with "." and "x/..", to show that paths are
  // compared after they are reduced. The NUL case passes its length of 7, as a plain literal would
  // end at the NUL.
  struct Case {
    json args;
    std::string text;  // the refusal's beginning
  } cases[] = {
      {{{"session_id", "nope"}}, "session_id 'nope' is not an open mission"},
      {{{"session_id", unsaved}},
       "Source mission has no file path (never saved). Provide an explicit output_path to build_diagnostic_miz."},
      {{{"session_id", id}, {"output_path", saved}},
       "output_path is the source mission's own file, " + saved +
           "; the diagnostic copy is never written over it. Nothing was written."},
      {{{"session_id", id}, {"output_path", (tmp / "src" / "." / "x" / ".." / "own.miz").string()}},
       "output_path is the source mission's own file, "},
      {{{"session_id", id}, {"output_path", std::string("a\0b.miz", 7)}}, "output_path must not hold a NUL character"},
      {{{"session_id", id}, {"output_path", (tmp / "out" / "report.txt").string()}},
       "path must end in .miz, the file a mission is saved as, not '" + (tmp / "out" / "report.txt").string() +
           "'. Nothing was saved."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Call r = run(c.args);
    ASSERT_TRUE(r.refused) << r.text;
    EXPECT_EQ(r.text.substr(0, c.text.size()), c.text);
    EXPECT_EQ(snapshot(id), before);
    EXPECT_TRUE(tmp_left().empty());
  }
  EXPECT_EQ(fs::file_size(saved), bytes);
  EXPECT_EQ(fs::last_write_time(saved), stamp);
  EXPECT_TRUE(fs::is_directory(tmp / "out")) << "the output folder is made before the save refuses";
  EXPECT_FALSE(fs::exists(tmp / "out" / "report.txt"));
  // The path that went through x/.. was refused without making x.
  EXPECT_FALSE(fs::exists(tmp / "src" / "x"));
}

TEST_F(Build, AFailureInAnyPassLeavesNoSessionNoTemporaryFileAndNoOutput) {
  const std::string id = make((tmp / "src" / "m.miz").string());
  const std::string before = snapshot(id);
  for (const char* pass : {"groups", "routes", "problems", "triggers"}) {
    SCOPED_TRACE(pass);
    // The hook is called with the name of the pass and throws for the one chosen, which stands in
    // for a failure inside it. `pass` is captured by value; the next round replaces the hook and
    // TearDown clears the last one.
    db::set_pass_hook_for_tests([pass](std::string_view now) {
      if (now == pass) throw std::runtime_error("injected");
    });
    const fs::path out = tmp / "fail" / pass / "copy.miz";
    Call r = run({{"session_id", id}, {"output_path", out.string()}});
    EXPECT_TRUE(r.refused);
    EXPECT_FALSE(fs::exists(out));
    // The output folder is made before the passes run and is left in place; only the file must be
    // absent.
    EXPECT_TRUE(fs::is_directory(out.parent_path()));
    EXPECT_EQ(snapshot(id), before);
    EXPECT_TRUE(tmp_left().empty());
  }
}

TEST_F(Build, ATemporaryCopyThatCannotBeMadeFailsTheBuildAndLeavesTheSource) {
  const std::string id = make((tmp / "src" / "m.miz").string());
  const std::string before = snapshot(id);
  // Changed after the server was built, so the test also shows that the temporary folder is looked
  // up at the time of the call.
  env.set("TMPDIR", (tmp / "no-such-folder").string());
  const fs::path out = tmp / "made" / "copy.miz";
  Call r = run({{"session_id", id}, {"output_path", out.string()}});
  EXPECT_TRUE(r.refused);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(fs::is_directory(out.parent_path()));
  EXPECT_EQ(r.text, "The system's temporary folder cannot be used: No such file or directory: '" +
                        (tmp / "no-such-folder").string() + "'");
  // The build reports the absent temporary folder and does not create it.
  EXPECT_FALSE(fs::exists(tmp / "no-such-folder"));
  EXPECT_EQ(snapshot(id), before);
}

// Another program (a second server on the same profile, say) saves a mission of the user's at the output path
// while the copy is being built: the build then finds a file it did not write and refuses, whether an earlier
// copy was there before or nothing was.
TEST_F(Build, AFileSavedAtTheOutputWhileTheCopyIsBuiltIsNeverReplaced) {
  const std::string id = make((tmp / "src" / "m.miz").string());
  const std::string before = snapshot(id);
  const fs::path record = tmp / "local" / "wendral" / "diagnostic-copies.txt";
  const std::string users = "PK\x05\x06 the user's own mission, saved by another program";
  struct Case {
    const char* pass;
    bool earlier_copy;
  } cases[] = {{"groups", true}, {"routes", true}, {"problems", true}, {"triggers", true},
               {"groups", false}, {"triggers", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pass) + (c.earlier_copy ? " over an earlier copy" : " where nothing was"));
    // A folder for each pass and kind, so that "new" starts with nothing at the output and "over"
    // holds only the copy made just below.
    const fs::path out = tmp / "race" / c.pass / (c.earlier_copy ? "over" : "new") / "copy.miz";
    if (c.earlier_copy) {
      ASSERT_FALSE(run({{"session_id", id}, {"output_path", out.string()}}).refused);
    }
    // Read after the earlier copy was built, so its digest is included; the refused build must add
    // nothing to it.
    const std::vector<std::string> recorded = record_lines(record);
    // The other program's save: written beside the target, then renamed over it, as a save does.
    db::set_pass_hook_for_tests([&](std::string_view now) {
      if (now != c.pass) return;
      // Where no earlier copy was made, the folder may not exist yet when the hook runs. The
      // stream below is a temporary and closes at the end of its statement, so the bytes are
      // written out before the rename.
      fs::create_directories(out.parent_path());
      std::ofstream(out.string() + ".other", std::ios::binary) << users;
      fs::rename(out.string() + ".other", out);
    });
    Call r = run({{"session_id", id}, {"output_path", out.string()}});
    // Cleared before the assertions, which can leave the test early: the lambda holds references
    // to locals of this round, and the next round's earlier copy must be built undisturbed.
    db::set_pass_hook_for_tests({});
    ASSERT_TRUE(r.refused) << r.text;
    EXPECT_EQ(r.text, "output_path names " + out.string() +
                          ", which is already there and is not a diagnostic copy as this server wrote it (its bytes "
                          "are those of no copy it has written: a file of the user's, or a copy changed since), so "
                          "it is not replaced. The copy replaces only an earlier diagnostic copy, as the server "
                          "wrote it. Choose another output_path, or move that file away first. Nothing was written.");
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), users);
    // The other program's file stands alone: the refused build left no partial file beside it.
    EXPECT_EQ(names_in(out.parent_path()), std::vector<std::string>{"copy.miz"});
    EXPECT_EQ(record_lines(record), recorded);
    EXPECT_EQ(snapshot(id), before);
    EXPECT_TRUE(tmp_left().empty());
  }
}

// Another program's file lands at the output after the save put the copy there and before the build is done
// (the save's "swapped" step over an earlier copy, "placed" where nothing was): the record notes the bytes the
// build wrote, never the other file, so that file is not taken for a copy and a later build refuses to replace it.
TEST_F(Build, AFileLandingAfterTheCopyIsPlacedIsNeitherRecordedNorReplaced) {
  const std::string id = make((tmp / "src" / "m.miz").string());
  const fs::path record = tmp / "local" / "wendral" / "diagnostic-copies.txt";
  const std::string users = "PK\x05\x06 the user's own mission, saved by another program after the copy";
  struct Case {
    const char* step;
    bool earlier_copy;
  } cases[] = {{"swapped", true}, {"placed", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const fs::path out = tmp / "landed" / c.step / "copy.miz";
    if (c.earlier_copy) {
      ASSERT_FALSE(run({{"session_id", id}, {"output_path", out.string()}}).refused);
    }
    const std::vector<std::string> recorded = record_lines(record);
    std::string copy_digest;
    // Setting the hook hands back the one that was there, which is put back straight after the
    // call.
    wendral::SaveStepHook before = wendral::set_save_step_hook([&](std::string_view now) {
      if (now != c.step) return;
      copy_digest = wendral::file_digest::of_file(out).hex();  // the copy, as the save put it there
      std::ofstream(out.string() + ".other", std::ios::binary) << users;
      fs::rename(out.string() + ".other", out);
    });
    Call r = run({{"session_id", id}, {"output_path", out.string()}});
    wendral::set_save_step_hook(std::move(before));
    ASSERT_FALSE(r.refused) << r.text;
    // The digest stays empty unless the hook ran for this step, so 64 digits prove that the file
    // was really swapped in during the save.
    ASSERT_EQ(copy_digest.size(), 64u) << "the save passed its step";
    // The copy's digest, newest, once (a copy byte for byte as an earlier one is that one again).
    std::vector<std::string> expected = recorded;
    // With a record of A, B and a copy whose digest is A again, the expected record is B, A: the
    // old entry goes and the new one is put last.
    std::erase(expected, copy_digest);
    expected.push_back(copy_digest);
    EXPECT_EQ(record_lines(record), expected);

    Call later = run({{"session_id", id}, {"output_path", out.string()}});
    ASSERT_TRUE(later.refused) << later.text;
    EXPECT_EQ(later.text.rfind("output_path names " + out.string() +
                                   ", which is already there and is not a diagnostic copy as this server wrote it",
                               0),
              0u)
        << later.text;
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), users);
    EXPECT_EQ(record_lines(record), expected);
    EXPECT_TRUE(tmp_left().empty());
  }
}

// The drawings table is replaced by one that has only a Red layer. The mission is then saved,
// closed and opened again, so that the source is a session read from a file without an Author
// layer.
TEST_F(Build, AFileWithoutAnAuthorLayerGetsOneInTheCopyOnly) {
  const std::string id = make();
  pool().get(id).mission->mission->set(
      "drawings", *kestrix::loads("v = { options = {}, layers = { { visible = true, name = 'Red', objects = { "
                                  "{ visible = true, primitiveType = 'TextBox', mapX = 1, mapY = 2, name = 'keep', "
                                  "text = 'x', layerName = 'Red' } } } } }")
                       ->find("v"));
  const std::string saved = (tmp / "src" / "red.miz").string();
  pool().save(id, saved);
  pool().close(id);
  const std::string source = pool().open(saved).session_id;
  const std::string before = snapshot(source);
  Call c = run({{"session_id", source}});
  ASSERT_FALSE(c.refused) << c.text;
  EXPECT_EQ(snapshot(source), before);
  wendral::Session& copy = pool().open(c.reply["output_path"].get<std::string>());
  kestrix::Drawings d(*copy.mission, nullptr);
  auto red = d.get_layer_by_name("Red");
  ASSERT_TRUE(red);
  ASSERT_EQ(red->size(), 1u);
  auto author = d.get_layer_by_name("Author");
  ASSERT_TRUE(author);
  // The layer was made for the copy, so it holds the overlay's drawings and nothing else, and its
  // size must equal the count in the reply.
  EXPECT_EQ(static_cast<std::int64_t>(author->size()), c.reply["drawing_count"].get<std::int64_t>());
  EXPECT_FALSE(kestrix::Drawings(*pool().get(source).mission, nullptr).get_layer_by_name("Author"));
}

}  // namespace

namespace {

namespace dc = wendral::tools::diag_copies;

// A digest from a number, as 64 hexadecimal digits.
std::string digest_of(std::size_t n) {
  // Room for 64 digits and the closing NUL. The number is padded with zeros on the left in lower
  // case: digest_of(10) is 63 zeros and an "a".
  char out[65];
  std::snprintf(out, sizeof out, "%064zx", n);
  return out;
}

}  // namespace

TEST(DiagCopies, TheRecordKeepsTheNewestCopiesOnceEach) {
  ScopedEnv env;
  TempDir tmp;
  env.set("LOCALAPPDATA", tmp.str());
  const fs::path file = tmp.path() / "wendral" / std::string(dc::STORE_NAME);
  EXPECT_FALSE(dc::known(digest_of(1))) << "no record: no copy is known";
  // The first call makes the folder and the file; the stream below could not make the folder
  // itself.
  dc::remember(digest_of(0));
  {
    std::ofstream full(file, std::ios::app);  // the record at its bound
    // Adds 1 to MAX_KEPT - 1 after the 0 already there, which is exactly MAX_KEPT lines. The block
    // closes the stream, so the lines are in the file before remember() reads it.
    for (std::size_t n = 1; n < dc::MAX_KEPT; ++n) full << digest_of(n) << "\n";
  }
  // One more than the bound, so 0 drops out and the record runs from 1 to MAX_KEPT. Remembering 1
  // again then moves it to the end, which leaves 2 first, 1 last and the number of lines
  // unchanged.
  dc::remember(digest_of(dc::MAX_KEPT));
  dc::remember(digest_of(1));  // written again: now the newest, and still once
  const std::vector<std::string> lines = record_lines(file);
  ASSERT_EQ(lines.size(), dc::MAX_KEPT);
  EXPECT_EQ(lines.front(), digest_of(2));
  EXPECT_EQ(lines.back(), digest_of(1));
  EXPECT_FALSE(dc::known(digest_of(0))) << "the oldest is forgotten past the bound";
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, dc::MAX_KEPT}) EXPECT_TRUE(dc::known(digest_of(n))) << n;
  for (const std::string& other : {std::string(), digest_of(3).substr(1), std::string(64, 'A'), std::string(64, 'g')})
    EXPECT_FALSE(dc::known(other)) << other;

  // A record grown past any size the server writes is read as none, and the next copy starts it afresh.
  std::ofstream(file) << std::string(std::size_t{1} << 20, '0');
  // The file is one line of 1048576 zeros, so the digest asked for does occur within it; it must
  // still count as unknown.
  EXPECT_FALSE(dc::known(std::string(64, '0')));
  dc::remember(digest_of(7));
  EXPECT_EQ(record_lines(file), std::vector<std::string>{digest_of(7)});
}
