// The call wrapper: session key renaming, the call log, refusals, defect sentences and result keys.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "mcp/json_writer.h"
#include "mcp/server.h"
#include "mcp/types.h"
#include "support.h"
#include "wendral/text/errors.h"
#include "wendral/server/server.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/boundary/strict_arguments.h"

namespace {

using boundary_test::call_request;
using boundary_test::LogCapture;
using mcp::json;
namespace t = mcp::types;

// Starts with the bracket that closes the fault text, so each expected sentence below opens "("
// and leaves it open before this tail.
constexpr const char* kDefectTail =
    "). That is a defect in wendral, not in the call; please report it with the call that caused it.";

// Fixture with a server whose tools each return or throw one thing the wrapper has to handle.
// Tests go in through server.handle, so they see the reply a client would get, and read the log
// and the received arguments from the members.
class Wrapper : public ::testing::Test {
 protected:
  // Order matters: publish_wire_session_key rewrites the tools already added, and log_tool_calls
  // wraps the call operation the server holds at that moment, so both come after the setup they
  // act on.
  void SetUp() override {
    wendral::strict_arguments::install(server);
    auto sid = [] { return std::vector<mcp::Field>{mcp::required("session_id", t::text())}; };
    // Keeps the arguments as the tool saw them, then returns the old name both as a key at two
    // depths and as a plain value, so a test can tell key rewriting from text rewriting.
    server.add_tool("get_mission_info", "Describe the mission of session_id.", sid(), t::dict(), [this](json& p) {
      received = p;
      return json::parse(R"({"session_id": "1a2b3c4d", "note": "session_id",
                             "groups": [{"session_id": 7, "name": "session_id"}]})");
    });
    server.add_tool("list_sessions", "List them.", {}, t::list(t::dict()), [](json&) {
      return json::parse(R"([{"session_id": "a1"}])");
    });
    // No test opens a session in pool, so the lookup fails for whatever id is passed.
    server.add_tool("lookup", "", sid(), t::dict(), [this](json& p) -> json {
      pool.get(p["session_id"].get<std::string>());
      return json::object();
    });
    // The text holds the old name once inside a longer word and once on its own; only the second
    // may be renamed.
    server.add_tool("refuse", "", sid(), t::dict(), [](json&) -> json {
      throw wendral::Refusal("my_session_id is not session_id.");
    });
    server.add_tool("vector_at", "", sid(), t::dict(), [](json&) -> json {
      throw std::out_of_range("vector::_M_range_check: __n (which is 5) >= this->size() (which is 3)");
    });
    // The at() call on an empty object throws the JSON library's own out_of_range, a different
    // type from the standard one thrown by vector_at.
    server.add_tool("json_key", "", sid(), t::dict(), [](json&) -> json { return json::object().at("groups"); });
    // With no text of its own, this defect is reported with the name of its kind in the place of
    // the text.
    server.add_tool("empty_defect", "", {}, t::dict(), [](json&) -> json {
      throw wendral::Defect(wendral::Defect::Kind::DivisionByZero, "");
    });
    server.add_tool("named_defect", "", sid(), t::dict(), [](json&) -> json {
      throw wendral::Defect(wendral::Defect::Kind::MissingKey, "no session_id here");
    });
    wendral::publish_wire_session_key(server);
    wendral::log_tool_calls(server);
  }

  // The tools/call result of one call.
  json call(const std::string& tool, const json& arguments) {
    json reply = server.handle(call_request(tool, arguments));
    // A tool that fails still answers with a "result" that has isError set; a reply without
    // "result" would be a protocol error, which no caller of this helper expects.
    EXPECT_TRUE(reply.contains("result")) << reply.dump();
    return reply["result"];
  }
  // Checks that the result is an error with a single content block before handing back its text,
  // so tests need only compare the wording.
  static std::string error_text(const json& result) {
    EXPECT_EQ(result["isError"], true) << result.dump();
    EXPECT_EQ(result["content"].size(), 1u);
    return result["content"][0]["text"].get<std::string>();
  }

  // Declared before the server, so capturing starts before the server exists and ends after it is
  // destroyed.
  LogCapture log;
  mcp::Server server{"wendral"};
  wendral::SessionManager pool;
  // Stays null until get_mission_info runs, which lets a test prove that the tool was never
  // reached.
  json received;
};

TEST_F(Wrapper, MissionIdReachesTheToolAsSessionIdAndIsLogged) {
  json args = {{"mission_id", "1a2b3c4d"}};
  json result = call("get_mission_info", args);
  EXPECT_EQ(result["isError"], false);
  EXPECT_EQ(received, json({{"session_id", "1a2b3c4d"}}));
  // The log names the argument session_id although the caller sent mission_id, so the line is
  // built from the renamed arguments.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"tool_call get_mission_info session=1a2b3c4d args=[session_id]"});
  // The regex must match the whole line, so it fixes the timestamp with its comma and three
  // millisecond digits, the level and the logger name, which messages() leaves out.
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} INFO wendral: tool_call .*)");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(std::regex_match(log.lines()[0], line)) << log.lines()[0];
}

TEST_F(Wrapper, NoSessionLogsNoneAndEmptyBrackets) {
  call("list_sessions", json::object());
  // A call without a session is logged as null, not as an empty text.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"tool_call list_sessions session=null args=[]"});
}

TEST_F(Wrapper, ArgumentNamesAreLoggedSortedAndValuesNever) {
  call("get_mission_info", {{"mission_id", "ab"}, {"zeta", "secret"}, {"Alpha", 1}});
  ASSERT_FALSE(log.messages().empty());
  // Sorting is by character code, so the capital in Alpha comes first. The session id "ab" is the
  // one value that does appear.
  EXPECT_EQ(log.messages()[0], "tool_call get_mission_info session=ab args=[Alpha,session_id,zeta]");
  // Every captured line is searched, so a failure line quoting the value would be caught too.
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("secret"), std::string::npos);
}

TEST_F(Wrapper, BothKeysAreRefusedWithoutPrefixBeforeAnyToolRuns) {
  // With both names present nothing is renamed: the log lists both keys and takes the session from
  // session_id, here "s1". The call line is written before the refusal, so the attempt shows in
  // the log.
  json result = call("get_mission_info", {{"session_id", "s1"}, {"mission_id", "m1"}});
  EXPECT_EQ(error_text(result),
            "mission_id and session_id were both given. They are one parameter: session_id is its older name. "
            "Nothing was done. Pass mission_id only.");
  EXPECT_TRUE(received.is_null());
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"tool_call get_mission_info session=s1 args=[mission_id,session_id]",
                                                      "tool_fail get_mission_info ToolError"}));
}

TEST_F(Wrapper, UnknownToolIsLoggedTwiceAndReadsUnknownTool) {
  // Like the refusal of both keys, this text has no "Error executing tool" prefix.
  EXPECT_EQ(error_text(call("no_such_tool", json::object())), "Unknown tool: no_such_tool");
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"tool_call no_such_tool session=null args=[]",
                                                      "tool_fail no_such_tool ToolError"}));
}

// Error texts follow the name the caller used: the same fault says mission_id to one caller and
// session_id to the other.
TEST_F(Wrapper, NotInMissionIsARefusalWordedForTheCallersOwnName) {
  const std::string tail = " 'x' is not an open mission: open_miz or new_miz opens one, and list_sessions lists those open.";
  EXPECT_EQ(error_text(call("lookup", {{"mission_id", "x"}})), "Error executing tool lookup: mission_id" + tail);
  EXPECT_EQ(error_text(call("lookup", {{"session_id", "x"}})), "Error executing tool lookup: session_id" + tail);
  // Index 1 is the failure line of the first lookup, after its call line at 0. It names ToolError,
  // not the type the tool threw.
  EXPECT_EQ(log.messages()[1], "tool_fail lookup ToolError");
}

TEST_F(Wrapper, ArgumentRefusalNamesMissionIdToAWireCaller) {
  EXPECT_EQ(error_text(call("lookup", {{"mission_id", 5}})),
            "Error executing tool lookup: mission_id must be text, not 5. Nothing was changed.");
  EXPECT_EQ(error_text(call("lookup", {{"session_id", 5}})),
            "Error executing tool lookup: session_id must be text, not 5. Nothing was changed.");
}

TEST_F(Wrapper, ALongerWordHoldingSessionIdIsLeftAlone) {
  EXPECT_EQ(error_text(call("refuse", {{"mission_id", "a"}})),
            "Error executing tool refuse: my_session_id is not mission_id.");
}

TEST_F(Wrapper, InternalFaultsBecomeTheDefectSentence) {
  struct Case {
    const char* tool;
    json arguments;
    std::string expected;
  };
  // Each sentence gives the tool's name twice, then the kind of fault and its text. The
  // named_defect rows differ only in the key passed, and the name inside the fault text follows
  // it.
  const Case cases[] = {
      {"vector_at", {{"mission_id", "a"}},
       "Error executing tool vector_at: vector_at stopped on an error inside this server (index out of range: "
       "vector::_M_range_check: __n (which is 5) >= this->size() (which is 3)" + std::string(kDefectTail)},
      {"json_key", {{"mission_id", "a"}},
       "Error executing tool json_key: json_key stopped on an error inside this server (missing key: "
       "[json.exception.out_of_range.403] key 'groups' not found" + std::string(kDefectTail)},
      {"empty_defect", json::object(),
       "Error executing tool empty_defect: empty_defect stopped on an error inside this server "
       "(division by zero: division by zero" + std::string(kDefectTail)},
      {"named_defect", {{"mission_id", "a"}},
       "Error executing tool named_defect: named_defect stopped on an error inside this server "
       "(missing key: no mission_id here" + std::string(kDefectTail)},
      {"named_defect", {{"session_id", "a"}},
       "Error executing tool named_defect: named_defect stopped on an error inside this server "
       "(missing key: no session_id here" + std::string(kDefectTail)},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(call(c.tool, c.arguments)), c.expected) << c.tool;
}

TEST(FaultKinds, NotInMissionAndRefusalsAreNeverInternal) {
  // The lambda takes the fault by its concrete type, so make_exception_ptr keeps that type instead
  // of cutting it down to a base class.
  auto kind_of = [](auto&& fault) { return wendral::internal_fault_kind(std::make_exception_ptr(fault)); };
  EXPECT_FALSE(kind_of(wendral::NotInMission("session_id 'x' is not an open mission")));
  EXPECT_FALSE(kind_of(wendral::Refusal("no")));
  EXPECT_FALSE(kind_of(std::runtime_error("cannot read the file")));
  // The same exception type is an index fault in vector_at and a missing key here, so the type
  // alone does not decide the kind; the message differs.
  EXPECT_EQ(kind_of(std::out_of_range("map::at"))->name, "missing key");
  EXPECT_EQ(kind_of(std::out_of_range("unordered_map::at"))->name, "missing key");
  // A null exception pointer gives no kind.
  EXPECT_FALSE(wendral::internal_fault_kind(nullptr));
}

TEST_F(Wrapper, ResultKeysAreRewrittenInTextAndStructuredContentForEveryCaller) {
  // Unlike error texts, results use mission_id whichever key the caller passed.
  for (const char* key : {"mission_id", "session_id"}) {
    json result = call("get_mission_info", {{key, "1a2b3c4d"}});
    const json expected = json::parse(R"({"mission_id": "1a2b3c4d", "note": "session_id",
                                          "groups": [{"mission_id": 7, "name": "session_id"}]})");
    EXPECT_EQ(result["structuredContent"].dump(), expected.dump()) << key;
    ASSERT_EQ(result["content"].size(), 1u);
    // The text block is the same JSON indented by two spaces, while the structured content is
    // compared in compact form.
    EXPECT_EQ(result["content"][0]["text"], expected.dump(2)) << key;
  }
  json listed = call("list_sessions", json::object());
  // A list is placed under "result" in the structured content, and the keys of its items are
  // renamed there too.
  EXPECT_EQ(listed["structuredContent"], json::parse(R"({"result": [{"mission_id": "a1"}]})"));
}

// A list's reply as text, its blocks written from its items, names the key as its JSON does: the old key
// rewritten in both, a text that holds its name (whole, or after a quote) left as it stands in both.
TEST_F(Wrapper, AListsReplyTextRewritesTheKeyAsItsJsonDoes) {
  server.add_tool("names", "", {}, t::list(t::dict()), [](json&) {
    // In the second item the escaped quote puts the old name between two quotes in the JSON text,
    // just as a key would stand, so a plain text search would mistake it for one.
    return json::parse(R"([{"name": "session_id"}, {"name": "x\"session_id"}, {"my_session_id": 1}, {"n": 2}])");
  });
  server.add_tool("plain", "", {}, t::list(t::dict()), [](json&) { return json::parse(R"([{"n": 1}, {"m": 2.5}])"); });
  for (const char* tool : {"list_sessions", "names", "plain"}) {
    const json message = call_request(tool, json::object());
    const json reply = server.handle(message);
    // The reply written directly as text must equal, byte for byte, the reply built as JSON and
    // then written out.
    EXPECT_EQ(server.handle_text(message.dump()), mcp::json_text(reply)) << tool;
    // One content block for each item of the list.
    EXPECT_EQ(reply["result"]["content"].size(), reply["result"]["structuredContent"]["result"].size()) << tool;
  }
  // Checked for list_sessions alone, since names rightly keeps the old name in its values.
  EXPECT_EQ(server.handle_text(call_request("list_sessions", json::object()).dump()).find("session_id"),
            std::string::npos);
}

TEST_F(Wrapper, PublishedSchemasSayMissionId) {
  json reply = server.handle(boundary_test::request("tools/list"));
  const json& tools = reply["result"]["tools"];
  EXPECT_EQ(tools[0]["description"], "Describe the mission of mission_id.");
  EXPECT_EQ(tools[0]["inputSchema"]["required"], json::array({"mission_id"}));
  EXPECT_EQ(tools[0]["inputSchema"]["properties"]["mission_id"]["title"], "Mission Id");
  // The whole reply is searched, so a description or schema of any other tool that kept the old
  // name would fail here.
  EXPECT_EQ(reply.dump().find("session_id"), std::string::npos);
}

TEST(WrapperInstall, WarnsAndLeavesTheServerAsItWasWithoutAToolCallOperation) {
  LogCapture log;
  mcp::Server server("wendral");
  server.set_call_tool(nullptr);
  wendral::log_tool_calls(server);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(" WARNING wendral: tool-call logging not installed: no _tool_manager.call_tool"),
            std::string::npos);
  // The empty operation must stay empty; a wrapper around it would make the server look able to
  // call tools.
  EXPECT_FALSE(server.call_tool());
}

TEST(WrapperInstall, AFaultThatIsNotAToolErrorPassesOnLoggedByItsTypeName) {
  LogCapture log;
  mcp::Server server("wendral");
  // Replaces the server's own call operation, so the exception meets the log wrapper as thrown. It
  // must be set before log_tool_calls, which wraps what it finds.
  server.set_call_tool([](const std::string&, const json&) -> mcp::CallResult { throw std::length_error("too long"); });
  wendral::log_tool_calls(server);
  // Called directly, not through handle, so the exception can reach the test.
  EXPECT_THROW(server.call_tool()("probe", json::object()), std::length_error);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"tool_call probe session=null args=[]",
                                                      "tool_fail probe std::length_error"}));
}

}  // namespace
