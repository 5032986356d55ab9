// Claude Desktop registration: the console sub-commands against temporary per-user folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/test_env.h"
#include "wendral/server/mcp_registrar.h"

namespace fs = std::filesystem;
namespace reg = wendral::mcp_registrar;

namespace {

using test_support::EnvGuard;

// Binary mode keeps every byte as stored, so the expected texts can be compared exactly. A file
// that cannot be opened gives "", the same as an empty one, so tests that care about the
// difference also ask fs::exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An ofstream creates no folders, so the parents are made first. An existing file is truncated,
// which lets a test replace a config halfway through.
void spill(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Already absolute, so the tests expect it unchanged in the written config and in the messages.
const std::string EXE = "/opt/wendral/bin/wendral";

// The exact bytes of a config that holds nothing but the entry: two-space indent and no newline at
// the end. The path is pasted in without JSON escaping, so it must not hold a backslash or a
// quote.
std::string only_entry(const std::string& exe) {
  return "{\n  \"mcpServers\": {\n    \"wendral\": {\n      \"command\": \"" + exe + "\"\n    }\n  }\n}";
}

class Registrar : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "wendral-registrar-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so it needs writable storage, and root_
    // can be set from tmpl only after the call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    roaming_ = root_ / "Roaming";
    local_ = root_ / "Local";
    // Neither folder is created here. A test that adds nothing therefore starts as a user on whose
    // PC Claude has never run.
    appdata_.emplace("APPDATA", roaming_.c_str());
    localappdata_.emplace("LOCALAPPDATA", local_.c_str());
  }
  void TearDown() override {
    appdata_.reset();
    localappdata_.reset();
    fs::remove_all(root_);
  }

  // Builds the path and creates nothing, unlike package() and relocated(), because an existing
  // folder would change what a test for a new user sees.
  fs::path classic() const { return roaming_ / "Claude" / "claude_desktop_config.json"; }
  // Creates the folders down to Claude but no config file. The folder alone makes the package a
  // location; a test that wants an existing config there spills one.
  fs::path package(const std::string& name) const {
    fs::path folder = local_ / "Packages" / name / "LocalCache" / "Roaming" / "Claude";
    fs::create_directories(folder);
    return folder / "claude_desktop_config.json";
  }
  fs::path relocated(const std::string& name) const {
    fs::create_directories(local_ / "Claude-Data" / name);
    return local_ / "Claude-Data" / name / "claude_desktop_config.json";
  }

  // out_ and err_ collect the text of successive calls, so a test that runs a second command and
  // compares its output must empty them first with str("").
  int do_register(const std::optional<std::string>& exe = EXE) { return reg::register_(exe, out_, err_); }
  int do_unregister() { return reg::unregister(out_, err_); }

  fs::path root_, roaming_, local_;
  // Optional because the guards need paths that are known only once SetUp has made the temporary
  // folder, and because TearDown ends them before it deletes that folder.
  std::optional<EnvGuard> appdata_, localappdata_;
  std::ostringstream out_, err_;
};

TEST_F(Registrar, NewUserGetsClassicFileWithOnlyTheEntryAndTheNote) {
  EXPECT_EQ(do_register(), 0);
  EXPECT_EQ(slurp(classic()), only_entry(EXE));
  // A backup is made of a file that was there before; here there was none.
  EXPECT_FALSE(fs::exists(roaming_ / "Claude" / "claude_desktop_config.json.bak"));
  EXPECT_EQ(out_.str(), "registered wendral in " + classic().string() + "\n-> wendral points at " + EXE +
                            "\nnote: " + std::string(reg::NOT_FOUND_NOTE) + "\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(reg::NOT_FOUND_NOTE,
            "Claude Desktop was not found on this PC. Install Claude Desktop and open it once, then run '" +
                std::string(reg::START_MENU_CONNECT) + "' from the Start menu.");
}

TEST_F(Registrar, ExistingFileKeepsOtherMembersInOrderAndIsBackedUp) {
  // Our old entry sits between two others and carries a member of its own that must go.
  const std::string old_text =
      "{\"theme\":\"dark\",\"mcpServers\":{\"alpha\":{\"command\":\"a\",\"env\":{\"KEY\":\"s\\u00e9cret\"}},"
      "\"wendral\":{\"command\":\"old\",\"args\":[\"x\"]},\"zeta\":{\"command\":\"z\",\"args\":[]}},"
      "\"big\":18446744073709551615,\"ratio\":0.5,\"caf\xc3\xa9\":{}}";
  spill(classic(), old_text);
  ::chmod(classic().c_str(), 0600);
  EXPECT_EQ(do_register(), 0);
  EXPECT_EQ(slurp(roaming_ / "Claude" / "claude_desktop_config.json.bak"), old_text);
  EXPECT_EQ(slurp(classic()),
            "{\n"
            "  \"theme\": \"dark\",\n"
            "  \"mcpServers\": {\n"
            "    \"alpha\": {\n"
            "      \"command\": \"a\",\n"
            "      \"env\": {\n"
            "        \"KEY\": \"s\\u00e9cret\"\n"
            "      }\n"
            "    },\n"
            "    \"wendral\": {\n"
            "      \"command\": \"/opt/wendral/bin/wendral\"\n"
            "    },\n"
            "    \"zeta\": {\n"
            "      \"command\": \"z\",\n"
            "      \"args\": []\n"
            "    }\n"
            "  },\n"
            "  \"big\": 18446744073709551615,\n"
            "  \"ratio\": 0.5,\n"
            "  \"caf\\u00e9\": {}\n"
            "}");
  struct stat st {};
  ASSERT_EQ(::stat(classic().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "other servers' keys must not become readable by others";
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(classic().parent_path()), fs::directory_iterator{}), 2);
}

TEST_F(Registrar, EntryAddedLastWhenAbsent) {
  spill(classic(), "{\"mcpServers\":{\"alpha\":{\"command\":\"a\"}}}");
  ASSERT_EQ(do_register(), 0);
  auto servers = reg::load(classic())->at("mcpServers");
  std::vector<std::string> names;
  for (auto& [k, v] : servers.items()) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "wendral"}));
}

TEST_F(Registrar, EveryPackagedAndRelocatedLocationInPathOrder) {
  // Created in the opposite of the expected order. A plain byte comparison would also put
  // Claude_B1 first, since 'B' is 0x42 and 'a' is 0x61, so the expected list holds only if case is
  // ignored.
  fs::path b = package("Claude_B1");
  fs::path a = package("Claude_a2");  // before Claude_B1 without regard to case
  fs::path r = relocated("profile");
  // Not locations: a file named like a package, a package without its Claude folder, another app.
  spill(local_ / "Packages" / "Claude_file", "x");
  fs::create_directories(local_ / "Packages" / "Claude_empty" / "LocalCache");
  package("Other_app");
  spill(local_ / "Claude-Data" / "stray-file", "x");
  spill(b, "{}");

  EXPECT_EQ(reg::all_config_paths(), (std::vector<fs::path>{classic(), a, b, r}));
  EXPECT_EQ(do_register(), 0);
  for (const auto& p : {classic(), a, b, r}) EXPECT_EQ(slurp(p), only_entry(EXE)) << p;
  // b held "{}" before the run and so has something to back up; a had a folder but no file.
  EXPECT_TRUE(fs::exists(b.string() + ".bak"));
  EXPECT_FALSE(fs::exists(a.string() + ".bak"));
  // One "points at" line closes the whole list, however many files were written. The note is
  // absent because the package folders count as signs of Claude.
  EXPECT_EQ(out_.str(), "registered wendral in " + classic().string() + "\nregistered wendral in " + a.string() +
                            "\nregistered wendral in " + b.string() + "\nregistered wendral in " + r.string() +
                            "\n-> wendral points at " + EXE + "\n");
}

// Files that exist but were not read and parsed as an object are never overwritten.
TEST_F(Registrar, RefusedFilesAreLeftByteForByte) {
  struct Case {
    const char* name;
    std::string text;
  };
  // An empty file is refused like any other text that is not an object, not taken for a new one.
  // The 30-digit integer is valid JSON but exceeds 64 bits, so writing it back could lose digits.
  const std::vector<Case> cases = {
      {"array", "[1, 2]"},
      {"byte-order mark", "\xEF\xBB\xBF{\"mcpServers\": {}}"},
      {"not JSON", "{\"mcpServers\": {\"a\": 1},}"},
      {"truncated", "{\"mcpServers\": {"},
      {"invalid UTF-8", "{\"name\": \"\xff\xfe\"}"},
      {"integer too large to keep", "{\"id\": 123456789012345678901234567890}"},
      {"mcpServers not an object", "{\"mcpServers\": [\"a\"]}"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_.str("");
    err_.str("");
    spill(classic(), c.text);
    // The classic file is the one location here, so refusing it means nothing was written and the
    // status is 1.
    EXPECT_EQ(do_register(), 1);
    EXPECT_EQ(slurp(classic()), c.text);
    EXPECT_FALSE(fs::exists(classic().string() + ".bak"));
    EXPECT_EQ(out_.str(), "");
    // Just the ending shared by all the cases is looked for, together with the entry the user is
    // to add by hand.
    EXPECT_NE(err_.str().find(" -- refusing to overwrite it.\n"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("  \"wendral\": {\"command\": \"/opt/wendral/bin/wendral\"}\n"), std::string::npos);
  }
}

TEST_F(Registrar, UnparseableRefusalPrintsTheThreeLines) {
  spill(classic(), "[]");
  EXPECT_EQ(do_register("C:\\Program Files\\wendral\\wendral.exe"), 1);
  // On a POSIX system the backslashes are ordinary characters and "C:" is no root, so the path
  // counts as relative and gets the current folder in front. The expected text is derived the same
  // way.
  std::string exe = fs::weakly_canonical(fs::absolute("C:\\Program Files\\wendral\\wendral.exe")).string();
  std::string quoted;
  // JSON writes each backslash as two, so C:\Program becomes C:\\Program in the printed entry.
  for (char c : exe) quoted += (c == '\\') ? std::string("\\\\") : std::string(1, c);
  EXPECT_EQ(err_.str(), "could not parse " + classic().string() +
                            " -- refusing to overwrite it.\nAdd this entry to \"mcpServers\" yourself:\n  \"wendral\": "
                            "{\"command\": \"" + quoted + "\"}\n");
}

TEST_F(Registrar, UnreadableFileIsRefusedNotReplaced) {
  fs::create_directories(classic());  // a folder where the file should be: exists, cannot be read
  EXPECT_EQ(do_register(), 1);
  EXPECT_TRUE(fs::is_directory(classic()));
  EXPECT_NE(err_.str().find("could not read " + classic().string()), std::string::npos) << err_.str();
  // load answers with an empty object here, so its result alone does not show that something
  // unreadable is in the way.
  EXPECT_EQ(reg::load(classic()), nlohmann::ordered_json::object());
}

TEST_F(Registrar, RefusedClassicDoesNotStopOtherLocations) {
  spill(classic(), "not json");
  fs::path r = relocated("one");
  // One written location is enough for status 0; the refused classic file is missing from the
  // output.
  EXPECT_EQ(do_register(), 0);
  EXPECT_EQ(slurp(classic()), "not json");
  EXPECT_EQ(slurp(r), only_entry(EXE));
  EXPECT_EQ(out_.str(), "registered wendral in " + r.string() + "\n-> wendral points at " + EXE + "\n");
}

TEST_F(Registrar, UnwritableLocationIsReportedAndOthersStillWritten) {
  // With a plain file named Claude in the way, the folder for the classic config cannot be
  // created, so the write fails rather than the read.
  spill(roaming_ / "Claude", "a file where the folder should be");
  fs::path r = relocated("one");
  EXPECT_EQ(do_register(), 0);
  EXPECT_EQ(slurp(r), only_entry(EXE));
  EXPECT_NE(err_.str().find("could not write " + classic().string()), std::string::npos) << err_.str();
}

TEST_F(Registrar, LinkedConfigIsWrittenThroughTheLink) {
  fs::path real = root_ / "dotfiles" / "claude.json";
  spill(real, "{\"keep\": true}");
  fs::create_directories(classic().parent_path());
  fs::create_symlink(real, classic());
  ASSERT_EQ(do_register(), 0);
  // Replacing the link itself would leave a regular file here and the old text in the linked file.
  // Both the link and the new content of its target are checked.
  EXPECT_TRUE(fs::is_symlink(classic()));
  EXPECT_EQ(slurp(real), "{\n  \"keep\": true,\n  \"mcpServers\": {\n    \"wendral\": {\n      \"command\": \"" + EXE +
                             "\"\n    }\n  }\n}");
}

TEST_F(Registrar, ExecutablePathIsMadeAbsolute) {
  fs::path cwd = fs::current_path();
  fs::create_directories(root_ / "work");
  fs::current_path(root_ / "work");
  EXPECT_EQ(do_register("bin/wendral"), 0);
  // Restored before the checks, so that the process is not left standing in a folder TearDown
  // deletes.
  fs::current_path(cwd);
  EXPECT_EQ(reg::load(classic())->at("mcpServers").at("wendral").at("command"),
            fs::weakly_canonical(root_ / "work" / "bin" / "wendral").string());

  // Without a path the running program registers itself, which is the test binary here. This
  // second call replaces the command written by the first.
  EXPECT_EQ(do_register(std::nullopt), 0);
  EXPECT_EQ(reg::load(classic())->at("mcpServers").at("wendral").at("command"),
            fs::read_symlink("/proc/self/exe").string());
}

TEST_F(Registrar, UnregisterRemovesOnlyTheEntryWithoutBackup) {
  spill(classic(), "{\"mcpServers\":{\"wendral\":{\"command\":\"x\"}},\"other\":1}");
  fs::path a = package("Claude_pkg");
  spill(a, "{\"mcpServers\":{\"alpha\":{\"command\":\"a\"},\"wendral\":{\"command\":\"x\"}}}");
  fs::path r = relocated("broken");
  spill(r, "{oops");
  fs::path untouched = relocated("plain");
  spill(untouched, "{\"mcpServers\":{\"alpha\":{}}}");

  EXPECT_EQ(do_unregister(), 0);
  // mcpServers stays as an empty object after its last entry is gone.
  EXPECT_EQ(slurp(classic()), "{\n  \"mcpServers\": {},\n  \"other\": 1\n}");
  EXPECT_EQ(slurp(a), "{\n  \"mcpServers\": {\n    \"alpha\": {\n      \"command\": \"a\"\n    }\n  }\n}");
  EXPECT_EQ(slurp(r), "{oops");
  // Still in its compact form: a file without the entry is not rewritten, not even to reformat it.
  EXPECT_EQ(slurp(untouched), "{\"mcpServers\":{\"alpha\":{}}}");
  EXPECT_FALSE(fs::exists(classic().string() + ".bak"));
  EXPECT_EQ(out_.str(), "unregistered wendral from " + classic().string() + "\nunregistered wendral from " +
                            a.string() + "\n");
  // The broken file is reported on err_ and does not change the status.
  EXPECT_EQ(err_.str(), "could not parse " + r.string() + "; remove the 'wendral' entry from mcpServers manually.\n");

  out_.str("");
  err_.str("");
  // With no entry left to remove, a second run prints nothing on out_ and still succeeds.
  EXPECT_EQ(do_unregister(), 0);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(Registrar, ClaudeFoundSigns) {
  std::ostringstream out;
  // Only the file registration itself writes does not count.
  spill(classic(), "{}");
  package("Other_app");
  spill(local_ / "Packages" / "Claude_file", "x");
  EXPECT_FALSE(reg::claude_found());
  EXPECT_EQ(reg::claude_found_exit(out), reg::CLAUDE_NOT_FOUND);
  EXPECT_EQ(out.str(), std::string(reg::NOT_FOUND_NOTE) + "\n");

  // A config.json beside the registered file is a sign of Claude, while claude_desktop_config.json
  // is not, because registration may have created it.
  spill(classic().parent_path() / "config.json", "{}");
  out.str("");
  EXPECT_EQ(reg::claude_found_exit(out), 0);
  EXPECT_EQ(out.str(), "Claude found.\n");

  fs::remove(classic().parent_path() / "config.json");
  // With config.json removed again, the relocated folder alone must be enough.
  relocated("x");
  EXPECT_TRUE(reg::claude_found());
}

TEST_F(Registrar, ConnectOutcomes) {
  // No Claude Desktop: registers, notes it, ends with 3 and no closing line.
  EXPECT_EQ(reg::connect(EXE, out_, err_), reg::CLAUDE_NOT_FOUND);
  EXPECT_EQ(out_.str(), "Connecting wendral to Claude...\n\nregistered wendral in " + classic().string() +
                            "\n-> wendral points at " + EXE + "\nnote: " + std::string(reg::NOT_FOUND_NOTE) + "\n\n");

  // Found: the closing line.
  spill(classic().parent_path() / "config.json", "{}");
  out_.str("");
  EXPECT_EQ(reg::connect(EXE, out_, err_), 0);
  EXPECT_TRUE(out_.str().ends_with(
      "\n\nDone. If Claude is open, quit it from the tray icon by the clock (right-click, Quit) and open it again.\n"));

  // Nothing written: the failure line and status 1.
  spill(classic(), "[]");
  // config.json is still there, so Claude counts as found; the failed registration decides the
  // status and the closing line.
  out_.str("");
  EXPECT_EQ(reg::connect(EXE, out_, err_), 1);
  EXPECT_EQ(out_.str(), "Connecting wendral to Claude...\n\n\nwendral could not be connected: see the message above.\n");
}

TEST(RegistrarFolders, WindowsVariablesThenUserProfileThenXdg) {
  // These guards last to the end of the test, while those in the inner blocks end with their
  // block, so each step sees its own set of variables.
  EnvGuard no_appdata("APPDATA", nullptr), no_local("LOCALAPPDATA", nullptr);
  {
    EnvGuard profile("USERPROFILE", "/users/pat");
    EXPECT_EQ(reg::classic_config_path(), fs::path("/users/pat/AppData/Roaming/Claude/claude_desktop_config.json"));
    EXPECT_EQ(reg::localappdata(), fs::path("/users/pat/AppData/Local"));
  }
  // USERPROFILE outranks HOME, so it has to be cleared before the XDG folders and their defaults
  // under HOME can be seen.
  EnvGuard no_profile("USERPROFILE", nullptr), home("HOME", "/home/pat");
  {
    EnvGuard config("XDG_CONFIG_HOME", nullptr), data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(reg::classic_config_path(), fs::path("/home/pat/.config/Claude/claude_desktop_config.json"));
    EXPECT_EQ(reg::localappdata(), fs::path("/home/pat/.local/share"));
  }
  // A relative XDG folder is ignored, so the data folder falls back to the default under HOME
  // while the absolute config folder is used.
  EnvGuard config("XDG_CONFIG_HOME", "/cfg"), data("XDG_DATA_HOME", "relative-is-ignored");
  EXPECT_EQ(reg::classic_config_path(), fs::path("/cfg/Claude/claude_desktop_config.json"));
  EXPECT_EQ(reg::localappdata(), fs::path("/home/pat/.local/share"));
  EnvGuard empty_appdata("APPDATA", "");  // empty counts as unset
  EXPECT_EQ(reg::roaming_appdata(), fs::path("/cfg"));
}

}  // namespace
