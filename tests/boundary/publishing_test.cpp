// Publishing the tool table: the prepared steps' halves made beside each other, their steps run in order, the
// listing's text written from the table, and the first listing of a process the same with threads and without.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mcp/server.h"
#include "mcp/types.h"
#include "support.h"
#include "wendral/server/server.h"

namespace {

using boundary_test::request;
using mcp::json;
namespace t = mcp::types;

// The id 7 is looked for again in the error reply of a failed listing.
const std::string kList = R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})";

// A server of two tools, "a" and "b", described "a" and "b".
void add_two(mcp::Server& server) {
  for (const char* name : {"a", "b"})
    server.add_tool(name, name, {mcp::required("x", t::integer())}, nullptr, [](json&) { return json(); });
}

// Waits (up to five seconds) until `other` is set: true when it was.
bool meet(std::atomic<bool>& mine, std::atomic<bool>& other) {
  // The own flag is set before the wait begins, so two callers that overlap both get true. If they
  // run one after the other, the first gives up after five seconds and returns false, though the
  // second returns true at once. A test must therefore check both results.
  mine = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!other && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  return other;
}

TEST(Publishing, HalvesAreMadeSideBySideAndTheirStepsRunInTheirPlace) {
  mcp::Server server("test");
  add_two(server);
  const std::thread::id here = std::this_thread::get_id();
  std::atomic<bool> first_here{false}, second_here{false};
  bool first_met = false, second_met = false, first_off_thread = false;
  std::string seen_by_half;
  // Each step made here adds one digit to the description of "a", so the final text records which
  // steps ran and in what order.
  const auto append = [](const char* text) {
    return [text](mcp::Server& s) { s.find_tool("a")->description += text; };
  };
  server.add_publish_step(append("1"));
  // A prepared step has two parts: this function, the half, only reads the server, and the step it
  // returns changes it later. The half notes its thread, the description it sees and whether it
  // met the other half.
  server.add_prepared_step([&](const mcp::Server& s) -> mcp::Server::PublishStep {
    first_off_thread = std::this_thread::get_id() != here;
    seen_by_half = s.registered("a")->description;  // the table as registered: step 1 has not run
    first_met = meet(first_here, second_here);
    return append("2");
  });
  server.add_publish_step(append("3"));
  server.add_prepared_step([&](const mcp::Server& s) -> mcp::Server::PublishStep {
    // The half may ask for a tool that was never added: the lookup gives null and does not throw.
    EXPECT_EQ(s.registered("c"), nullptr);
    // The flags are passed the other way round here, so each half raises its own and waits for its
    // partner's.
    second_met = meet(second_here, first_here);
    return append("4");
  });
  server.add_prepared_step([](const mcp::Server&) -> mcp::Server::PublishStep { return nullptr; });  // no change

  // The first listing is what publishes the table: the halves and steps added above run inside
  // this call.
  const json tools = json::parse(server.handle_text(kList))["result"]["tools"];
  EXPECT_TRUE(first_off_thread);
  // Both results count: had the halves run in turn, the first would have waited out its five
  // seconds and reported false.
  EXPECT_TRUE(first_met && second_met) << "the two halves did not run at the same time";
  EXPECT_EQ(seen_by_half, "a");
  // "a" followed by 1, 2, 3 and 4 is the order in which the steps were added, although the halves
  // of 2 and 4 were made at the same time. The empty step added nothing.
  EXPECT_EQ(tools[0]["description"], "a1234");
  EXPECT_EQ(tools[1]["description"], "b");
  // Published once: listing again runs nothing again, and a step added now runs at once.
  server.add_prepared_step([&](const mcp::Server&) -> mcp::Server::PublishStep {
    // After publishing there is nothing left to run beside, so the half is made on the caller's
    // own thread.
    EXPECT_EQ(std::this_thread::get_id(), here);
    return append("5");
  });
  EXPECT_EQ(json::parse(server.handle_text(kList))["result"]["tools"][0]["description"], "a12345");
}

TEST(Publishing, ASchemaStepChangesEachToolsSchemasBeforeTheStepsAndNoLaterTool) {
  mcp::Server server("test");
  for (int i = 0; i < 100; ++i)  // enough tools for the schemas to be built on more than one thread
    server.add_tool("t" + std::to_string(i), "", {mcp::required("x", t::integer())}, t::dict(),
                    [](json&) { return json(); });
  // The step is given one tool at a time. It writes the tool's own name into the result schema, so
  // a mix-up between tools handled on different threads would show in the listing.
  server.add_schema_step([](mcp::Tool& tool) {
    tool.parameters["title"] = "seen";
    (*tool.output_schema)["title"] = tool.name;
  });
  std::size_t seen_by_step = 0;
  server.add_publish_step([&](mcp::Server& s) {
    // The comparison adds 1 for each tool whose title is already changed. A count of 100 means the
    // schema step had finished with the whole table before the first publish step ran.
    for (const auto& tool : s.tools()) seen_by_step += tool->parameters["title"] == "seen";
  });
  const json tools = json::parse(server.handle_text(kList))["result"]["tools"];
  EXPECT_EQ(seen_by_step, 100u);
  ASSERT_EQ(tools.size(), 100u);
  for (const json& tool : tools) {
    EXPECT_EQ(tool["inputSchema"]["title"], "seen");
    EXPECT_EQ(tool["outputSchema"]["title"], tool["name"]);
  }
  server.add_tool("late", "", {}, nullptr, [](json&) { return json(); });
  // A tool added after publishing keeps the title made from its own name, "late" plus "Arguments",
  // and not "seen".
  EXPECT_EQ(server.registered("late")->parameters["title"], "lateArguments");
}

TEST(Publishing, WhatAHalfThrowsFailsTheListingInItsStepsPlace) {
  mcp::Server server("test");
  add_two(server);
  server.add_publish_step([](mcp::Server& s) { s.find_tool("a")->description += "1"; });
  // The exception is thrown while the half is being made, but it must take effect only at this
  // step's place, after the step before it.
  server.add_prepared_step([](const mcp::Server&) -> mcp::Server::PublishStep {
    throw std::runtime_error("no action table");
  });
  server.add_publish_step([](mcp::Server& s) { s.find_tool("a")->description += "3"; });
  const json reply = json::parse(server.handle_text(kList));
  // The failure becomes an ordinary JSON-RPC error with the request's own id. The code -32603 is
  // the protocol's internal error, and the exception's text follows in the message.
  EXPECT_EQ(reply["id"], 7);
  EXPECT_EQ(reply["error"]["code"], -32603);
  EXPECT_EQ(reply["error"]["message"], "Internal error: no action table");
  EXPECT_EQ(server.registered("a")->description, "a1");  // the step before it ran, the one after did not
}

// A table of every kind of entry: no result type, a record result, a wrapped result, texts that need escapes
// and a byte that is no UTF-8.
void add_varied(mcp::Server& server) {
  // Newline, quotes, tab and backslash must each be escaped in JSON, so text written by hand has
  // to treat them as the library does.
  server.add_tool("plain", "Line one.\nLine \"two\"\t\\ end", {mcp::required("x", t::integer())}, nullptr,
                  [](json&) { return json(); });
  // The bytes above 127 are well-formed UTF-8 and must pass through unescaped.
  server.add_tool("record", "Vitesse \xc3\xa0 Mach 1 \xe2\x80\x94 ok",
                  {mcp::with_default("name", t::optional(t::text()), nullptr)}, t::dict(),
                  [](json&) { return json::object(); });
  // The byte 0xff cannot occur in UTF-8. The library's default dump would throw on it, which is
  // why the expected text is made with the replacing handler.
  server.add_tool("wrapped", std::string("bad \xff byte"), {}, t::list(t::integer()), [](json&) { return json(); });
  server.add_tool("none", "", {}, nullptr, [](json&) { return json(); });
  mcp::Tool& titled = server.add_tool("titled", "Titled.", {}, t::dict(), [](json&) { return json::object(); });
  // The title holds quotes and stands a second time in the annotations, so escaping is tested in
  // both places.
  titled.title = "Vitesse \"\xc3\xa0\" Mach 1";
  titled.annotations = mcp::ToolAnnotations{titled.title, true, false, true, false};
}

TEST(Publishing, TheListingsTextIsItsReplyDumped) {
  for (const bool one_thread : {false, true}) {
    SCOPED_TRACE(one_thread ? "on one thread" : "on threads");
    // An id may be a number, a text or null, and the reply has to repeat it in the same form.
    for (const json& id : {json(7), json("list-1"), json(nullptr)}) {
      for (const bool empty : {false, true}) {
        // Two servers hold the same table: one writes its listing as text, the other gives the
        // reply as JSON, which is then dumped. Neither can pass by reusing what the other has
        // made.
        mcp::Server server("test"), as_json("test");
        // This comes before the first listing, since that is when the table is published and
        // threads would be used.
        if (one_thread) server.publish_on_one_thread();
        if (!empty) {
          add_varied(server);
          add_varied(as_json);
        }
        const json req = request("tools/list", json::object(), id);
        // Compact output, no escaping of non-ASCII characters, and a replacement character for
        // each invalid sequence instead of an exception.
        const std::string expected =
            as_json.handle(req).dump(-1, ' ', false, json::error_handler_t::replace);
        EXPECT_EQ(server.handle_text(req.dump()), expected);
        EXPECT_EQ(server.handle_text(req.dump()), expected);  // listed again
      }
    }
  }
  // In a batch, and with params that are no object, the reply is what handle() gives.
  mcp::Server server("test"), as_json("test");
  add_varied(server);
  add_varied(as_json);
  const json batch = json::array({request("tools/list", json::object(), 1), request("ping", json::object(), 2)});
  EXPECT_EQ(server.handle_text(batch.dump()),
            as_json.handle(batch).dump(-1, ' ', false, json::error_handler_t::replace));
  const json bad = request("tools/list", json::array(), 3);
  EXPECT_EQ(server.handle_text(bad.dump()), as_json.handle(bad).dump());
  // A request without an id is a notification, so the text of its reply is empty.
  EXPECT_EQ(server.handle_text(R"({"jsonrpc":"2.0","method":"tools/list"})"), "");  // a notification
}

// The first listing of a fresh process (a child of this one) in `mode`, with the server's threads or without.
std::string first_listing(const std::string& mode, bool one_thread, const std::string& home) {
  // The child builds the server and sends its replies through this pipe. Its environment settings
  // and the server itself end with it, so one call leaves nothing behind in the test process or
  // for the next call.
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(out[0]);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("DCS_SAVED_GAMES", (home + "/DCS").c_str(), 1);
    ::setenv("WENDRAL_MOD_EXPORT", "off", 1);
    const std::string install = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";
    if (mode == "no install") ::unsetenv("DCS_INSTALL_PATH");
    else ::setenv("DCS_INSTALL_PATH", install.c_str(), 1);
    wendral::log::redirect_for_tests(::open("/dev/null", O_WRONLY));
    std::string text;
    // No exception may leave the child's branch, or the copied test program would carry on running
    // in it. The error is sent as text instead, and the caller's checks show the start of it.
    try {
      wendral::install_process_rules();
      wendral::App app = wendral::build_server(mode == "read-only");
      if (one_thread) app.server->publish_on_one_thread();
      const std::string init =
          R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
          R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})";
      // Three replies joined by newlines: initialize, the first listing and the second. The caller
      // splits them at the first two newlines, so each reply must itself be a single line.
      text = app.server->handle_text(init) + "\n" + app.server->handle_text(kList) + "\n" +
             app.server->handle_text(kList);
    } catch (const std::exception& e) {
      text = std::string("failed: ") + e.what();
    }
    // A write may take only part of the text, so the loop goes on from the first byte not yet
    // sent.
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(out[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  // The parent has closed its own copy of the write end by now. While that stayed open, the
  // reading below would never reach the end of the data.
  std::string text;
  char buffer[65536];
  // The pipe is emptied before the child is waited for. A listing is larger than a pipe usually
  // holds, so a parent that waited first would leave the child stuck in its write and both would
  // hang.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mode;
  return text;
}

TEST(Publishing, TheFirstListingOfAProcessIsTheSameWithTheServersThreadsAndWithout) {
  const bool install = std::filesystem::is_directory(std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install");
  std::vector<std::string> modes = {"no install"};
  // With the fixture present the order is "writing", "read-only", "no install". Without it only
  // the last one runs.
  if (install) modes.insert(modes.begin(), {"writing", "read-only"});
  for (const std::string& mode : modes) {
    SCOPED_TRACE(mode);
    test_support::TempDir home;
    // Both processes use the same home folder, so a path that finds its way into the listing
    // cannot make the two differ.
    const std::string beside = first_listing(mode, false, home.str());
    const std::string alone = first_listing(mode, true, home.str());
    // Two equal failure messages would also compare equal. The size shows that a real listing was
    // made, and the first 300 characters tell what came instead.
    ASSERT_GT(beside.size(), 100000u) << beside.substr(0, 300);
    EXPECT_EQ(beside.find("\"error\""), std::string::npos) << beside.substr(0, 300);
    // The texts are compared inside EXPECT_TRUE so that a difference prints two sizes and not two
    // texts of more than 100,000 bytes each.
    EXPECT_TRUE(beside == alone) << "the listings differ (" << beside.size() << " and " << alone.size() << " bytes)";
    // Listed again, the same table.
    const std::size_t second = beside.find('\n', beside.find('\n') + 1);
    // The first listing lies between the first newline, which ends the initialize reply, and the
    // second. What follows the second newline is the repeated listing.
    const std::string first_list = beside.substr(beside.find('\n') + 1, second - beside.find('\n') - 1);
    EXPECT_EQ(beside.substr(second + 1), first_list);
    // add_task's catalogue is made from the install's action table.
    if (mode == "writing") {
      EXPECT_NE(first_list.find("PERFORM TASK ("), std::string::npos);
    }
  }
  // The run is reported as skipped, not passed, so that a missing fixture is noticed. The
  // comparison without an install has still been made, and its failures still count.
  if (!install) GTEST_SKIP() << "no shared install: only the listing without one was compared";
}

}  // namespace
