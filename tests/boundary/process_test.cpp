// The process entry through the built executable: console commands, exit statuses and a clean standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/process.h"
#include "../support/test_env.h"
#include "mcp/json.h"

namespace {

namespace fs = std::filesystem;
using mcp::json;
using test_support::TempDir;  // a fresh, empty folder for the user's profile in each test

using test_support::Outcome;

// Runs the executable with `args`, an environment of only the user's folders, and `input` on its standard input
// (from /dev/null when there is none); kills it after ten seconds.
Outcome run(const std::vector<std::string>& args, const fs::path& home, const std::optional<std::string>& input) {
  // HOME, APPDATA and LOCALAPPDATA all lie in the same temporary folder, so whichever of them the
  // program reads, it finds the test's own profile and not that of the person running the tests.
  return test_support::run_process(WENDRAL_BINARY, args,
                                   {{"HOME", home.string()}, {"APPDATA", (home / "AppData").string()},
                                    {"LOCALAPPDATA", (home / "Local").string()}, {"PATH", "/usr/bin:/bin"}},
                                   input, home, std::chrono::seconds(10));
}

// The newline at the end closes the message, since the protocol here is one message per line.
// Tests may append further lines straight after it.
const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})"
    "\n";

// Every line of standard output is one JSON-RPC message.
void expect_protocol_only(const std::string& out) {
  std::istringstream in(out);
  size_t lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    // With exceptions turned off, a line that is no JSON comes back as a discarded value, so the
    // failure can show the offending line.
    json message = json::parse(line, nullptr, false);
    EXPECT_FALSE(message.is_discarded()) << line;
    EXPECT_EQ(message.value("jsonrpc", ""), "2.0") << line;
  }
  // Without this check an empty output would pass, because the loop would never run.
  EXPECT_GT(lines, 0u);
}

TEST(ProcessEntry, VersionPrintsTheVersionAndExits) {
  TempDir home;
  // Both switches are given on purpose: the version wins, and the read-only start is not even
  // logged.
  Outcome o = run({"--version", "--read-only"}, home.path(), std::nullopt);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1.0.1\n");
  EXPECT_EQ(o.err.find("read-only"), std::string::npos);
}

TEST(ProcessEntry, ClaudeFoundExitsThreeForAnEmptyProfile) {
  TempDir home;
  EXPECT_EQ(run({"claude-found"}, home.path(), std::nullopt).status, 3);
}

TEST(ProcessEntry, TerrainWithAnUnknownWordShowsTheUsageAndExitsTwo) {
  TempDir home;
  Outcome o = run({"terrain", "bogus"}, home.path(), std::nullopt);
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("usage: wendral terrain [list | install <name> | remove <name>]\n"), std::string::npos);
  EXPECT_EQ(o.out.find("Press Enter"), std::string::npos);  // no prompt with a redirected input
}

TEST(ProcessEntry, ReadOnlySwitchIsLoggedAndTheServerServes) {
  TempDir home;
  Outcome o = run({"serve", "--read-only"}, home.path(), kInitialize);
  EXPECT_EQ(o.status, 0);
  // Only the part from the level onwards is compared, so whatever stands before it on the log line
  // is free to vary.
  EXPECT_NE(o.err.find(" INFO wendral: Starting in read-only mode (no mutating tools registered)\n"), std::string::npos)
      << o.err;
  expect_protocol_only(o.out);
  // The first line is the reply to initialize, the only request sent. The id and the protocol
  // version must come back as they were given.
  json reply = json::parse(o.out.substr(0, o.out.find('\n')));
  EXPECT_EQ(reply["id"], 1);
  EXPECT_EQ(reply["result"]["protocolVersion"], "2025-06-18");
}

TEST(ProcessEntry, SwitchLookalikesAreNotRecognised) {
  TempDir home;
  // Each lookalike differs from a real switch only by its case or an added value. The program must
  // then serve as usual: it answers the initialize request and ends with status 0 once its input
  // is used up.
  for (const char* arg : {"--READ-ONLY", "--read-only=1", "--Version"}) {
    Outcome o = run({arg}, home.path(), kInitialize);
    EXPECT_EQ(o.status, 0) << arg;
    EXPECT_EQ(o.err.find("read-only mode"), std::string::npos) << arg;
    expect_protocol_only(o.out);
  }
}

TEST(ProcessEntry, ServingWritesNothingButProtocolOnStandardOutput) {
  TempDir home;
  Outcome o = run({}, home.path(),
                  kInitialize + R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" "not json\n" +
                      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"validate","arguments":{"mission_id":"x"}}})" "\n");
  EXPECT_EQ(o.status, 0);
  expect_protocol_only(o.out);
  // Four lines go in and three come out: initialize, the line that is no JSON and the tool call
  // get one reply each, while the notification gets none.
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 3);
  // The call was sent with mission_id, yet the log names session_id: the argument has its other
  // name by the time the call is logged.
  EXPECT_NE(o.err.find("tool_call validate session=x args=[session_id]"), std::string::npos) << o.err;
}

// At an interactive console the closing prompt waits; Enter, end of input and Ctrl+C each end it with the
// command's own status.
TEST(ProcessEntry, ClosingPromptEndsOnEnterEndOfInputOrInterrupt) {
  TempDir home;
  // A newline is Enter, byte 4 is Ctrl+D (end of input) and byte 3 is Ctrl+C. The terminal itself
  // turns the last two into an end of file and an interrupt signal.
  for (const char* key : {"\n", "\x04", "\x03"}) {
    int master = -1;
    // The child gets a new pseudo-terminal as its controlling terminal and as its three standard
    // streams. A pipe would not do: no prompt is shown for redirected input, and the control bytes
    // would arrive as plain data.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string h = "HOME=" + home.path().string();
      char* envp[] = {h.data(), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      char* argv[] = {const_cast<char*>(WENDRAL_BINARY), const_cast<char*>("terrain"), const_cast<char*>("bogus"),
                      nullptr};
      execve(WENDRAL_BINARY, argv, envp);
      // Reached only when execve fails. _exit skips the destructors and exit handlers copied from
      // the parent, and 127 cannot be mistaken for the expected status 2.
      _exit(127);
    }
    std::string seen;
    char buf[512];
    // The key is sent only once the prompt is on the screen. The text is gathered over several
    // reads because the prompt may arrive in pieces, and a read that gives nothing more ends the
    // wait when the child has gone.
    while (seen.find("Press Enter to close...") == std::string::npos) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
    }
    // The terminal writes the program's newline as carriage return and newline, so this also shows
    // that the prompt starts on a line of its own.
    EXPECT_NE(seen.find("\r\nPress Enter to close..."), std::string::npos) << seen;
    ASSERT_EQ(write(master, key, 1), 1);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(master);
    // An interrupt left to its default action would end the process by a signal, so a normal exit
    // after Ctrl+C shows that the program dealt with it.
    EXPECT_TRUE(WIFEXITED(wstatus)) << "ended by a signal after key " << int(key[0]);
    EXPECT_EQ(WEXITSTATUS(wstatus), 2);
  }
}

}  // namespace
