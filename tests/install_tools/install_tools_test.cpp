// The install, version and guide tools, called through the server's MCP handler as a client calls them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../support/http_server.h"
#include "../support/test_env.h"
#include "mcp/server.h"
#include "wendral/install/platform.h"
#include "wendral/mission/mods/mod_support.h"
#include "wendral/mission/maps/terrain_packs.h"
#include "wendral/server/server.h"
#include "wendral/tools/session/guide.h"
#include "wendral/tools/session/version.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using test_support::HttpReply;
using test_support::HttpServer;
using test_support::ScopedEnv;
using test_support::TempDir;

// One tool answer taken out of its JSON-RPC envelope. On success text is the raw JSON and reply
// its parsed form. On a refusal reply stays null and text holds the message, which is why tests
// print text when a call they need to succeed is refused.
struct Call {
  bool refused = false;
  std::string text;
  json reply;
};

// Builds the tools/call request a client would send and hands it straight to the handler, with no
// transport between. The tool's answer is a JSON document carried as a string in the first content
// item, so it takes a second parse to reach the fields.
Call call(mcp::Server& server, const std::string& tool, json arguments = json::object()) {
  json request = {{"jsonrpc", "2.0"},
                  {"id", 1},
                  {"method", "tools/call"},
                  {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
  json reply = server.handle(request);
  Call out;
  const json& result = reply["result"];
  out.text = result["content"].empty() ? "" : result["content"][0]["text"].get<std::string>();
  out.refused = result.value("isError", false);
  // The handler puts this text before a refusal. Cutting it off lets a test compare the tool's own
  // message in full: "Error executing tool remove_mod_export: Your DCS..." becomes "Your DCS...".
  // A refusal that starts in another way is kept whole, so it fails such a comparison with its
  // real text on show.
  const std::string prefix = "Error executing tool " + tool + ": ";
  if (out.refused && out.text.rfind(prefix, 0) == 0) out.text = out.text.substr(prefix.size());
  // A refusal is plain prose and would make the parser throw, so only a successful answer is
  // parsed.
  if (!out.refused) out.reply = json::parse(out.text);
  return out;
}

// The names come out in the order the reply holds them, because ordered_json keeps insertion
// order. Comparing the result with a list therefore checks the order of the fields as well as
// their presence.
std::vector<std::string> keys(const json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

// The fields of an install report, in order. The tools that store or forget a path answer with
// their own fields first and then this same list, so a field added to the report has to be added
// here once for them all.
const std::vector<std::string> kReportKeys = {"install", "capabilities", "degraded", "dcs_version",
                                              "countries", "mods", "terrain_packs"};

// Gives the expected keys of a reply that carries a report after its own fields:
// prefixed({"had_stored_path"}) yields eight names, from had_stored_path and install to
// terrain_packs.
std::vector<std::string> prefixed(std::vector<std::string> head) {
  head.insert(head.end(), kReportKeys.begin(), kReportKeys.end());
  return head;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A machine with nothing on it: no install variable, no stored path, no registry, no profile, an empty
// terrain store and no terrain service.
class Machine : public ::testing::Test {
 protected:
  // Runs after the members are built, so the server already exists when the environment is
  // emptied. The tests depend on the tools looking at the environment when they are called, not
  // when the server is built.
  void SetUp() override {
    for (const char* name : {"DCS_INSTALL_PATH", "DCS_SAVED_GAMES", "HOMEPATH", "HOMEDRIVE", "WENDRAL_SERVICE_URL",
                             "WENDRAL_MOD_EXPORT", "http_proxy", "HTTP_PROXY", "DCS_TEMPLATES_FILE"})
      env.set(name, std::nullopt);
    // Every folder that the tools might look up through the environment points into the temporary
    // directory. A test must go on using these names: store_file() relies on "local", the terrain
    // tests on "store" and the mod tests on "home".
    env.set("LOCALAPPDATA", tmp.dir("local"));
    env.set("APPDATA", tmp.dir("roaming"));
    env.set("USERPROFILE", tmp.dir("home"));
    env.set("HOME", tmp.dir("home"));
    env.set("WENDRAL_DATA_DIR", tmp.dir("store"));
    wendral::platform::set_registry_for_tests(
        [this](std::string_view hive, std::string_view, std::string_view) -> std::optional<std::string> {
          auto it = registry.find(std::string(hive));
          if (it == registry.end()) return std::nullopt;
          return it->second;
        });
    wendral::terrain_packs::set_clock({});
    wendral::mod_support::_reset();
  }
  // These hooks and caches belong to the process and not to the fixture. Left in place, the
  // registry hook would point at a destroyed object and the next test would see this one's
  // executable.
  void TearDown() override {
    wendral::platform::set_registry_for_tests({});
    wendral::terrain_packs::set_clock({});
    wendral::mod_support::_reset();
    wendral::tools::version::set_image_source_for_tests(std::nullopt);
  }

  Call run(const std::string& tool, json arguments = json::object()) { return call(*app.server, tool, arguments); }
  fs::path store_file() const { return tmp / "local" / "wendral" / "dcs-install-path.txt"; }

  // Members are destroyed in reverse order, so the server goes first, while the temporary folder
  // and the environment guard still exist. Keep app last.
  ScopedEnv env;
  TempDir tmp;
  std::map<std::string, std::string> registry;  // hive -> the install path its key answers
  wendral::App app = wendral::build_server(false);
};

// ---- Registration ------------------------------------------------------------------------------------

TEST(Registration, TheToolsComeAfterTheReportInBothModes) {
  const std::vector<std::string> ours = {"mission_authoring_guide", "get_server_version",  "build_diagnostic_miz",
                                         "dcs_install_report",      "install_mod_export",  "remove_mod_export",
                                         "set_dcs_install_path",    "forget_dcs_install_path"};
  for (bool read_only : {false, true}) {
    wendral::App app = wendral::build_server(read_only);
    std::vector<std::string> names;
    for (const auto& t : app.server->tools()) names.push_back(t->name);
    auto first = std::find(names.begin(), names.end(), ours.front());
    ASSERT_NE(first, names.end()) << "read_only=" << read_only;
    // Asks for one entry more than the eight names, because the tool that follows them is read
    // below; without that entry the access would run past the end of the list.
    ASSERT_GE(names.end() - first, static_cast<long>(ours.size() + 1));
    EXPECT_EQ(std::vector<std::string>(first, first + ours.size()), ours) << "read_only=" << read_only;
    EXPECT_EQ(*(first - 1), "mission_report");
    EXPECT_EQ(*(first + ours.size()), "get_mission_options");
  }
}

// ---- The install report --------------------------------------------------------------------------------

TEST_F(Machine, ReportWithoutAnInstallSaysNoneIsInUse) {
  // Having no install is an ordinary answer and not a refusal: the path is null, a reason is
  // given, and every section is still present. A variable that names a wrong folder is treated
  // differently and makes the same tool refuse.
  Call r = run("dcs_install_report");
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(keys(r.reply), kReportKeys);
  EXPECT_EQ(keys(r.reply["install"]), (std::vector<std::string>{"path", "source", "candidates", "ambiguous", "reason"}));
  EXPECT_TRUE(r.reply["install"]["path"].is_null());
  EXPECT_TRUE(r.reply["install"]["reason"].is_string());
  EXPECT_TRUE(r.reply["degraded"].is_null());
  EXPECT_TRUE(r.reply["dcs_version"]["installed"].is_null());
  EXPECT_TRUE(r.reply["dcs_version"]["compared"].is_null());
  EXPECT_EQ(r.reply["countries"]["source"], "shipped");
  EXPECT_EQ(r.reply["countries"]["reason"], "no_install");
  EXPECT_EQ(r.reply["mods"]["export"], nullptr);
  EXPECT_EQ(r.reply["terrain_packs"]["checked"], false);
  EXPECT_EQ(r.reply["terrain_packs"]["why"], "NetworkError: no terrain service address is set (WENDRAL_SERVICE_URL)");
}

TEST_F(Machine, TheEnvironmentVariableAnswersAndOutranksAStoredPath) {
  const std::string by_env = tmp.install("by-env"), chosen = tmp.install("chosen");
  env.set("DCS_INSTALL_PATH", by_env);
  Call r = run("dcs_install_report");
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["install"]["path"], by_env);
  EXPECT_EQ(r.reply["install"]["source"], "DCS_INSTALL_PATH environment variable");
  // An array here, even an empty one, means an install was examined; null, as in the report
  // without an install, means there was nothing to examine. The countries reason moves in the same
  // way, from no_install to file_missing.
  EXPECT_TRUE(r.reply["degraded"].is_array());
  EXPECT_EQ(r.reply["countries"]["reason"], "file_missing");

  // Storing a path succeeds while a valid variable is set, but it does not change which install is
  // in use. The reply therefore shows both: stored names the new path, and install still names the
  // variable's.
  Call set = run("set_dcs_install_path", {{"path", chosen}});
  ASSERT_FALSE(set.refused) << set.text;
  EXPECT_EQ(keys(set.reply), prefixed({"stored", "file"}));
  EXPECT_EQ(set.reply["stored"], chosen);
  EXPECT_EQ(set.reply["file"], store_file().string());
  EXPECT_EQ(read(store_file()), chosen);
  EXPECT_EQ(set.reply["install"]["source"], "DCS_INSTALL_PATH environment variable");
  EXPECT_EQ(set.reply["install"]["path"], by_env);
}

TEST_F(Machine, SeveralInstallsAreAmbiguousUntilOneIsStoredAndAgainOnceItIsForgotten) {
  const std::string a = tmp.install("games/A"), b = tmp.install("games/B");
  // Two hives with two different folders give two candidates and nothing to choose between them,
  // so the path stays null and ambiguous is set.
  registry["HKCU"] = a;
  registry["HKLM"] = b;
  Call r = run("dcs_install_report");
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_TRUE(r.reply["install"]["path"].is_null());
  EXPECT_EQ(r.reply["install"]["ambiguous"], true);
  EXPECT_EQ(r.reply["install"]["candidates"].size(), 2u);
  EXPECT_TRUE(r.reply["degraded"].is_null());
  fs::create_directories(fs::path(b) / "MissionEditor");
  // Only B gets this file, so the two candidates no longer agree about what they contain. The
  // report must then give null for at least one capability, since neither true nor false would
  // hold for both.
  tmp.file("games/B/MissionEditor/modules/me_action_db.lua", "-- actions");
  r = run("dcs_install_report");
  bool some_unknown = false;
  for (const auto& cap : r.reply["capabilities"])
    if (cap["present"].is_null()) some_unknown = true;
  EXPECT_TRUE(some_unknown) << r.reply["capabilities"].dump();

  // Surrounding spaces and the trailing slash are dropped before storing: "  B/ " is kept as B.
  // Without that, the stored B and the registry's B would be different strings for one folder.
  Call set = run("set_dcs_install_path", {{"path", "  " + b + "/ "}});
  ASSERT_FALSE(set.refused) << set.text;
  EXPECT_EQ(set.reply["stored"], b);
  EXPECT_EQ(set.reply["install"]["path"], b);
  EXPECT_EQ(set.reply["install"]["source"], "stored path");
  EXPECT_EQ(set.reply["install"]["ambiguous"], false);
  EXPECT_EQ(set.reply["install"]["candidates"].size(), 2u);  // the stored B and the registry's A
  // A separate report gives the same install section, so the one in the reply to the storing call
  // was worked out after the path took effect.
  EXPECT_EQ(run("dcs_install_report").reply["install"], set.reply["install"]);

  Call forget = run("forget_dcs_install_path");
  ASSERT_FALSE(forget.refused) << forget.text;
  EXPECT_EQ(keys(forget.reply), prefixed({"had_stored_path"}));
  EXPECT_EQ(forget.reply["had_stored_path"], true);
  EXPECT_EQ(forget.reply["install"]["ambiguous"], true);
  EXPECT_FALSE(fs::exists(store_file()));

  // Forgetting twice is no error. The second call succeeds and says through had_stored_path that
  // there was nothing to delete.
  forget = run("forget_dcs_install_path");
  ASSERT_FALSE(forget.refused) << forget.text;
  EXPECT_EQ(forget.reply["had_stored_path"], false);
  EXPECT_EQ(forget.reply["install"]["ambiguous"], true);
}

TEST_F(Machine, SetRefusesABlankPathAndAFolderThatIsNoInstallAndStoresNothing) {
  // The folder does contain CoreMods but has no aircraft directory inside it, so it fails only on
  // the last part of the check. A test on an empty folder would not tell the two conditions apart.
  const std::string bare = tmp.dir("not-an-install/CoreMods");
  const std::string folder = fs::path(bare).parent_path().string();
  struct Case {
    std::string path;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"", "path is empty. Give the DCS World folder -- the one that CONTAINS CoreMods, usually named 'DCS World'. "
           "Nothing was stored."},
      {" \t ", "path is empty. Give the DCS World folder -- the one that CONTAINS CoreMods, usually named 'DCS "
               "World'. Nothing was stored."},
      {folder, "'" + folder + "' does not look like a DCS World install: no CoreMods\\aircraft directory inside it. "
               "Point me at the folder that CONTAINS CoreMods -- usually named 'DCS World'."},
  };
  for (const Case& c : cases) {
    Call r = run("set_dcs_install_path", {{"path", c.path}});
    EXPECT_TRUE(r.refused) << c.path;
    EXPECT_EQ(r.text, c.refusal);
    EXPECT_FALSE(fs::exists(store_file())) << c.path;
  }
}

TEST_F(Machine, AVariableNamingNoInstallIsRefusedBeforeAnythingIsStoredOrDeleted) {
  const std::string kept = tmp.install("kept"), other = tmp.install("other");
  // This path has to be stored before the variable is set to the bad folder, because afterwards
  // the tool refuses to store anything.
  ASSERT_FALSE(run("set_dcs_install_path", {{"path", kept}}).refused);
  const std::string bad = (tmp / "missing").string();
  env.set("DCS_INSTALL_PATH", bad);
  // All three tools open their refusal with this text. The two that would change the stored path
  // add that the variable outranks it, and end with "stored" or "deleted" to say which action did
  // not happen.
  const std::string env_error = "DCS_INSTALL_PATH is set to '" + bad +
                                "', but no CoreMods/aircraft directory exists there. Point it at the DCS World "
                                "install root.";
  Call report = run("dcs_install_report");
  EXPECT_TRUE(report.refused);
  EXPECT_EQ(report.text, env_error);

  Call set = run("set_dcs_install_path", {{"path", other}});
  EXPECT_TRUE(set.refused);
  EXPECT_EQ(set.text, env_error + " That variable outranks a stored path, so set_dcs_install_path would not take "
                                  "effect while it is set: correct it or clear it first. Nothing was stored.");
  Call forget = run("forget_dcs_install_path");
  EXPECT_TRUE(forget.refused);
  EXPECT_EQ(forget.text, env_error + " That variable outranks a stored path, so forget_dcs_install_path would not "
                                     "take effect while it is set: correct it or clear it first. Nothing was deleted.");
  // Checked after both refusals: the first path is still in the file, so neither the refused store
  // nor the refused deletion touched it.
  EXPECT_EQ(read(store_file()), kept);
}

// Makes a file that this process cannot delete: its folder read-only, and for a process that may delete
// anyway (root), the file immutable. Undone at the end.
class Undeletable {
 public:
  // Deleting a file needs write permission on its folder, not on the file, so the folder is made
  // read-only first. ok() stays false when neither way works, for example on a file system without
  // these flags, and the test must then be skipped.
  explicit Undeletable(const fs::path& file) : file_(file), folder_(file.parent_path()) {
    ::chmod(folder_.c_str(), 0555);
    // Asks the system whether the mode change had any effect on this process. For root it has
    // none, and access still reports the folder as writable; the immutable flag is then the
    // remaining way.
    if (::access(folder_.c_str(), W_OK) != 0) {
      ok_ = true;
      reason_ = std::generic_category().message(EACCES);
      return;
    }
    int fd = ::open(file_.c_str(), O_RDONLY);
    if (fd < 0) return;
    // The present flags are read first and one bit is added, so the file's other flags survive.
    // The reason differs from the branch above: a read-only folder yields EACCES, an immutable
    // file EPERM.
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ok_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      reason_ = std::generic_category().message(EPERM);
    }
    ::close(fd);
  }
  // The flag has to be cleared again, or not even root could remove the file and the temporary
  // folder would stay behind. It is cleared only if the constructor set it; the folder gets its
  // write permission back in either case.
  ~Undeletable() {
    if (immutable_) {
      int fd = ::open(file_.c_str(), O_RDONLY);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    }
    ::chmod(folder_.c_str(), 0755);
  }
  bool ok() const { return ok_; }
  // The operating system's text for the error a deletion meets.
  const std::string& reason() const { return reason_; }

 private:
  fs::path file_, folder_;
  std::string reason_;
  bool ok_ = false, immutable_ = false;
};

TEST_F(Machine, AStoredFileThatCannotBeDeletedIsNotReportedAsForgotten) {
  const std::string kept = tmp.install("kept");
  ASSERT_FALSE(run("set_dcs_install_path", {{"path", kept}}).refused);
  // Declared outside the block so that the comparisons run after the lock is released. The reason
  // is copied, because reason() returns a reference into the lock object, which is gone by then.
  std::string refusal, reason;
  {
    Undeletable lock(store_file());
    if (!lock.ok()) GTEST_SKIP() << "this machine lets the test delete any file";
    Call forget = run("forget_dcs_install_path");
    EXPECT_TRUE(forget.refused);
    refusal = forget.text;
    reason = lock.reason();
  }
  EXPECT_EQ(refusal, "The stored install path could not be forgotten: " + store_file().string() +
                         " cannot be deleted (" + reason + "). Nothing was changed.");
  EXPECT_EQ(read(store_file()), kept);
  Call r = run("dcs_install_report");
  EXPECT_EQ(r.reply["install"]["source"], "stored path");
  EXPECT_EQ(r.reply["install"]["path"], kept);
}

TEST_F(Machine, TerrainPacksAreJudgedAgainstALoopbackCatalogueAndAnUnreachableOneIsNotAllCurrent) {
  // Both packs are present in the store, but only Caucasus has a record of what was installed. Its
  // version 1 with hash aa against the catalogue's version 2 with bb makes it
  // older_than_catalogue. Syria has nothing to compare, so it is unknown although the catalogue
  // lists it.
  std::ofstream(tmp / "store" / "Caucasus.dat") << "grid";
  std::ofstream(tmp / "store" / "Syria.dat") << "grid";
  wendral::terrain_packs::write_record("Caucasus", {{"name", "Caucasus"}, {"version", "1"}, {"sha256", "aa"}},
                                       "installed");
  const std::string body =
      R"({"terrains":[{"name":"Caucasus","version":"2","sha256":"bb"},{"name":"Syria","version":"1","sha256":"cc"}]})";
  int requests = 0;
  HttpServer catalogue([&](const std::string& target) {
    ++requests;
    EXPECT_EQ(target.rfind("/v1/terrains?client=", 0), 0u) << target;
    return HttpReply{200, body};
  });
  env.set("WENDRAL_SERVICE_URL", catalogue.base());
  Call r = run("dcs_install_report");
  ASSERT_FALSE(r.refused) << r.text;
  const json& packs = r.reply["terrain_packs"];
  EXPECT_EQ(packs["checked"], true);
  ASSERT_EQ(packs["packs"].size(), 2u);
  EXPECT_EQ(packs["packs"][0]["name"], "Caucasus");
  EXPECT_EQ(packs["packs"][0]["state"], "older_than_catalogue");
  EXPECT_EQ(packs["packs"][1]["state"], "unknown");
  EXPECT_EQ(packs["older"], json::array({"Caucasus"}));
  EXPECT_EQ(packs["not_recorded"], json::array({"Syria"}));
  EXPECT_TRUE(packs["note"].is_string());
  run("dcs_install_report");
  // The second report was answered without another request; the counter would otherwise stand at
  // 2.
  EXPECT_EQ(requests, 1);  // within the catalogue's cache

  // Both steps are needed. With the server stopped but the cache still full, the old catalogue
  // would answer and the failure would never be met. The installed packs must still be listed when
  // the check cannot be made.
  catalogue.stop();
  wendral::terrain_packs::set_clock({});  // empties the cache
  r = run("dcs_install_report");
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["terrain_packs"]["checked"], false);
  EXPECT_EQ(r.reply["terrain_packs"]["why"].get<std::string>().rfind("NetworkError: ", 0), 0u)
      << r.reply["terrain_packs"].dump();
  EXPECT_EQ(r.reply["terrain_packs"]["packs"].size(), 2u);
}

// ---- The mod-export tools ---------------------------------------------------------------------------------

TEST_F(Machine, ModToolsWithoutAProfileRefuseAndWriteNothing) {
  const std::string no_profile =
      "Your DCS Saved Games folder was not found, so there is nowhere to put the export script. Start DCS once (it "
      "creates the folder), or set DCS_SAVED_GAMES to it. Nothing was written.";
  // Removal is tried with and without delete_export, since the missing folder must be noticed
  // before the arguments matter. All three calls give the same message.
  for (const auto& [tool, args] : std::vector<std::pair<std::string, json>>{
           {"install_mod_export", json::object()},
           {"remove_mod_export", json::object()},
           {"remove_mod_export", {{"delete_export", true}}}}) {
    Call r = run(tool, args);
    EXPECT_TRUE(r.refused) << tool;
    EXPECT_EQ(r.text, no_profile) << tool;
  }
  // Walks the whole temporary tree and not just the home folder, so a Scripts folder made in the
  // wrong place is found too.
  for (const auto& entry : fs::recursive_directory_iterator(tmp.path()))
    EXPECT_NE(entry.path().filename(), "Scripts") << entry.path();
}

TEST_F(Machine, ModToolsInstallAndRemoveTheHookAndOnRequestTheExport) {
  const std::string profile = tmp.dir("home/Saved Games/DCS");
  tmp.dir("home/Saved Games/DCS/Config");
  env.set("DCS_SAVED_GAMES", profile);
  const fs::path hook = fs::path(profile) / "Scripts" / "Hooks" / "wendral_mod_export.lua";
  const fs::path exported = fs::path(profile) / "wendral" / "mod-export.json";

  Call in = run("install_mod_export");
  ASSERT_FALSE(in.refused) << in.text;
  EXPECT_EQ(keys(in.reply), (std::vector<std::string>{"installed", "export", "next", "mods"}));
  EXPECT_EQ(in.reply["installed"], hook.string());
  EXPECT_EQ(in.reply["export"], exported.string());
  EXPECT_EQ(in.reply["next"],
            "Start DCS and wait for its main menu. The script writes the export and deletes itself; wendral picks "
            "the export up on its next call, with no restart.");
  EXPECT_EQ(in.reply["mods"]["state"], "none");
  EXPECT_EQ(read(hook).rfind("-- This file was written by wendral's install_mod_export tool.", 0), 0u);
  // The mods section is the same in the installing reply and in a report made afterwards, so a
  // client may use either.
  EXPECT_EQ(run("dcs_install_report").reply["mods"], in.reply["mods"]);

  Call out = run("remove_mod_export");
  ASSERT_FALSE(out.refused) << out.text;
  EXPECT_EQ(keys(out.reply), (std::vector<std::string>{"script_removed", "export_deleted", "mods"}));
  EXPECT_EQ(out.reply["script_removed"], true);
  EXPECT_EQ(out.reply["export_deleted"], false);
  EXPECT_FALSE(fs::exists(hook));

  // The game ran the script: it deleted itself and left the export.
  tmp.file("home/Saved Games/DCS/wendral/mod-export.json", "{}");
  // The script is already gone, so script_removed is false and the call still succeeds. The two
  // results are independent: the export goes only when delete_export is true, as the next call
  // shows.
  out = run("remove_mod_export", {{"delete_export", false}});
  EXPECT_EQ(out.reply["script_removed"], false);
  EXPECT_EQ(out.reply["export_deleted"], false);
  EXPECT_TRUE(fs::exists(exported));
  out = run("remove_mod_export", {{"delete_export", true}});
  EXPECT_EQ(out.reply["script_removed"], false);
  EXPECT_EQ(out.reply["export_deleted"], true);
  EXPECT_FALSE(fs::exists(exported));
  EXPECT_EQ(out.reply["mods"]["state"], "none");
}

// ---- The version tool --------------------------------------------------------------------------------

// The file's SHA-256 as the system's own sha256sum computes it.
std::string sha256sum(const fs::path& file) {
  // The command prints the digest, then the file name, so the first 64 characters are the
  // hexadecimal SHA-256. If the command is missing or fails, the result is shorter, and the caller
  // skips its test on that length.
  std::string command = "sha256sum '" + file.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  char buf[128] = {};
  std::string out = std::fgets(buf, sizeof buf, pipe) ? std::string(buf) : "";
  ::pclose(pipe);
  return out.substr(0, 64);
}

TEST_F(Machine, TheFingerprintIsTheExecutablesSha256ReadOnceAtTheFirstCall) {
  // More than two chunks, the last one short.
  std::string bytes(2 * 1048576 + 12345, '\0');
  // The pattern repeats every 251 bytes, which does not divide 1048576, so the first two chunks
  // differ. A chunk read twice, left out or taken in the wrong order would change the hash.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) % 251);
  const std::string exe = tmp.file("bin/server-under-test", bytes);
  const std::string expected = sha256sum(exe);
  if (expected.size() != 64) GTEST_SKIP() << "sha256sum is not available";
  // The three values are the build's mark, the executable path to report and the file to hash.
  // Here the last two are the same; the test of executable names sets them apart.
  wendral::tools::version::set_image_source_for_tests(wendral::tools::version::ImageSource{true, exe, exe});

  Call first = run("get_server_version");
  ASSERT_FALSE(first.refused) << first.text;
  EXPECT_EQ(keys(first.reply),
            (std::vector<std::string>{"version", "running_from", "build_sha256", "executable", "dcs_install",
                                      "dcs_version", "terrain_packs", "terrain_packs_installed", "runtime",
                                      "platform"}));
  EXPECT_EQ(first.reply["version"], WENDRAL_VERSION);
  EXPECT_EQ(first.reply["running_from"], "compiled binary");
  EXPECT_EQ(first.reply["build_sha256"], expected);
  EXPECT_EQ(first.reply["executable"], exe);
  EXPECT_TRUE(first.reply["dcs_install"].is_null());
  EXPECT_EQ(first.reply["terrain_packs"], 0);
  EXPECT_EQ(first.reply["terrain_packs_installed"], json::array());
  EXPECT_FALSE(first.reply["runtime"].get<std::string>().empty());
  EXPECT_FALSE(first.reply["platform"].get<std::string>().empty());

  // A changed file is not read again; the install and terrain facts are.
  tmp.file("bin/server-under-test", "replaced");
  std::ofstream(tmp / "store" / "Syria.dat") << "grid";
  std::ofstream(tmp / "store" / "Caucasus.dat") << "grid";
  const std::string root = tmp.install("dcs");
  env.set("DCS_INSTALL_PATH", root);
  Call second = run("get_server_version");
  EXPECT_EQ(second.reply["build_sha256"], expected);
  EXPECT_EQ(second.reply["dcs_install"], root);
  EXPECT_EQ(second.reply["terrain_packs"], 2);
  // The files were written with Syria first, so this order shows that the list is sorted and not
  // given in the order of creation.
  EXPECT_EQ(second.reply["terrain_packs_installed"], json::array({"Caucasus", "Syria"}));
}

TEST_F(Machine, AnUnreadableExecutableGivesNoHashAndTheErrorAndIsNotTriedAgain) {
  const std::string missing = (tmp / "bin" / "wendral").string();
  wendral::tools::version::set_image_source_for_tests(wendral::tools::version::ImageSource{true, missing, missing});
  Call r = run("get_server_version");
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_TRUE(r.reply["build_sha256"].is_null());
  EXPECT_EQ(r.reply["build_sha256_error"], "could not read wendral: No such file or directory");
  EXPECT_EQ(r.reply["executable"], missing);
  // The file now exists, yet the same error comes back: a failed reading is remembered just as a
  // successful one is. The message names only the file, while executable carries the full path.
  tmp.file("bin/wendral", "now there");
  EXPECT_EQ(run("get_server_version").reply["build_sha256_error"], r.reply["build_sha256_error"]);
}

TEST_F(Machine, WithoutTheBuildsMarkTheExecutablesNameDecides) {
  const std::string repo = fs::weakly_canonical(fs::path(WENDRAL_TEST_FIXTURES) / ".." / "..").string();
  struct Case {
    std::string executable;
    bool compiled;
  };
  // With no mark, the last part of the path decides, in any letter case and with a suffix allowed:
  // Wendral-1.4.exe counts as the server. A folder called wendral does not, so
  // /opt/wendral/python3 is taken for a source checkout.
  const std::vector<Case> cases = {{"/opt/x/wendral", true},
                                   {"/opt/x/Wendral-1.4.exe", true},
                                   {"/opt/x/WENDRAL", true},
                                   {"/opt/wendral/python3", false},
                                   {"/opt/x/test_install_tools", false}};
  const std::string exe = tmp.file("image", "abc");
  for (const Case& c : cases) {
    wendral::tools::version::set_image_source_for_tests(
        wendral::tools::version::ImageSource{std::nullopt, c.executable, exe});
    json r = run("get_server_version").reply;
    if (c.compiled) {
      EXPECT_EQ(r["running_from"], "compiled binary") << c.executable;
      // The well-known SHA-256 of "abc", the content of the image file. The executable paths in
      // the cases need not exist, because the bytes come from that file.
      EXPECT_EQ(r["build_sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
      EXPECT_EQ(r["executable"], c.executable);
    } else {
      EXPECT_EQ(r["running_from"], "source checkout") << c.executable;
      // The hash field keeps its third place even when it is null, and a note explains why instead
      // of an error.
      EXPECT_EQ(keys(r).at(2), "build_sha256");
      EXPECT_TRUE(r["build_sha256"].is_null());
      EXPECT_EQ(r["build_sha256_note"],
                "running from a source checkout, so there is no compiled artifact to fingerprint. This will never "
                "match a staged build's hash, and that is expected rather than a mismatch.");
      EXPECT_EQ(r["source_root"], repo);
      EXPECT_FALSE(r.contains("executable"));
    }
  }
  // This test executable is not marked and its name is not the server's.
  wendral::tools::version::set_image_source_for_tests(std::nullopt);
  EXPECT_EQ(run("get_server_version").reply["running_from"], "source checkout");
}

TEST_F(Machine, VersionFactsThatFailAreReportedBesideTheOthers) {
  // The same setting makes dcs_install_report refuse. The version tool must still answer, so the
  // failure goes into dcs_install_error and the remaining facts are filled in as usual.
  env.set("DCS_INSTALL_PATH", (tmp / "missing").string());
  Call r = run("get_server_version");
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_TRUE(r.reply["dcs_install"].is_null());
  EXPECT_EQ(r.reply["dcs_install_error"].get<std::string>().rfind("DCS_INSTALL_PATH is set to ", 0), 0u);
  EXPECT_EQ(r.reply["terrain_packs"], 0);
}

// ---- The guide ------------------------------------------------------------------------------------------

TEST(Guide, FourStagesOfFixedQuestionsAndThreeNotesTheSameOnEveryCall) {
  wendral::App app = wendral::build_server(true);
  Call first = call(*app.server, "mission_authoring_guide");
  ASSERT_FALSE(first.refused) << first.text;
  EXPECT_EQ(keys(first.reply), (std::vector<std::string>{"purpose", "how_to_use", "stages", "notes"}));
  std::vector<std::pair<std::string, std::size_t>> stages;
  for (const auto& s : first.reply["stages"]) {
    EXPECT_EQ(keys(s), (std::vector<std::string>{"stage", "title", "questions"}));
    for (const auto& q : s["questions"]) EXPECT_EQ(keys(q), (std::vector<std::string>{"q", "why"}));
    stages.emplace_back(s["stage"], s["questions"].size());
  }
  // Fixes the order of the stages and the number of questions in each, 20 in all. Adding or moving
  // a question means changing this list.
  EXPECT_EQ(stages, (std::vector<std::pair<std::string, std::size_t>>{
                        {"foundation", 4}, {"per_flight", 7}, {"mission_wide", 6}, {"pre_save", 3}}));
  EXPECT_EQ(first.reply["notes"].size(), 3u);
  EXPECT_EQ(first.reply["stages"][0]["questions"][0]["q"], "Which theater/map is the mission on?");
  EXPECT_EQ(call(*app.server, "mission_authoring_guide").reply, first.reply);
  // The tool takes no arguments, and one it does not know is refused rather than ignored.
  EXPECT_TRUE(call(*app.server, "mission_authoring_guide", {{"stage", "x"}}).refused);
  // A reply changed by its caller does not change the next one.
  json mine = wendral::tools::guide::mission_authoring_guide();
  // Changes a copy taken directly from the function. If replies shared storage with the guide's
  // own data, the next call would come back with three stages and a fourth note.
  mine["stages"].erase(0);
  mine["notes"].push_back("mine");
  EXPECT_EQ(wendral::tools::guide::mission_authoring_guide(), first.reply);
}

}  // namespace
