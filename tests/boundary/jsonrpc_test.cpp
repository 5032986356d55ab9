// The JSON-RPC layer: parse and request errors, notifications, batches, version negotiation, tools/call params.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <thread>
#include <vector>

#include "mcp/json_writer.h"
#include "mcp/server.h"
#include "mcp/transport.h"
#include "mcp/types.h"
#include "support.h"

namespace {

using boundary_test::request;
using mcp::json;

mcp::Server make_server() {
  mcp::Server server("wendral", "1.0.1");
  server.add_tool("ping_tool", "", {}, mcp::types::text(), [](json&) { return json("pong"); });
  return server;
}

int error_code(const json& reply) { return reply.at("error").at("code").get<int>(); }

TEST(JsonRpc, MalformedMessagesGetErrorReplies) {
  mcp::Server server = make_server();
  json parse = json::parse(server.handle_text("{not json"));
  EXPECT_EQ(error_code(parse), -32700);
  EXPECT_TRUE(parse["id"].is_null());
  struct Case {
    const char* message;
    int code;
  };
  const Case cases[] = {
      {R"(42)", -32600},
      {R"({"jsonrpc": "2.0", "id": 1})", -32600},
      {R"({"jsonrpc": "1.0", "id": 1, "method": "ping"})", -32600},
      {R"({"id": 1, "method": "ping"})", -32600},
      {R"({"jsonrpc": "2.0", "id": 1, "method": 7})", -32600},
      {R"({"jsonrpc": "2.0", "id": {"a": 1}, "method": "ping"})", -32600},
      {R"({"jsonrpc": "2.0", "id": 1.5, "method": "ping"})", -32600},
      {R"({"jsonrpc": "2.0", "id": 1, "method": "no/such"})", -32601},
      {R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {}})", -32602},
      {R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": 3}})", -32602},
      {R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": "ping_tool", "arguments": [1]}})", -32602},
  };
  for (const auto& c : cases) {
    json reply = json::parse(server.handle_text(c.message));
    EXPECT_EQ(error_code(reply), c.code) << c.message;
    EXPECT_EQ(reply["jsonrpc"], "2.0");
  }
  // An invalid id is never echoed back.
  EXPECT_TRUE(json::parse(server.handle_text(R"({"jsonrpc": "2.0", "id": {"a": 1}, "method": "ping"})"))["id"].is_null());
  EXPECT_EQ(json::parse(server.handle_text(R"({"jsonrpc": "2.0", "id": "x", "method": "no/such"})"))["id"], "x");
}

// A line whose bytes are not all UTF-8 is not read, but where it is JSON besides, its answer carries the id it holds
// (an id that is itself not UTF-8 is none); a line that is no JSON either is a parse error.
TEST(JsonRpc, ALineNotAllUtf8IsAnsweredWithTheIdItHolds) {
  mcp::Server server = make_server();
  struct Case {
    std::string line;
    json id;
    int code;
    std::size_t byte;  // the first byte that is not UTF-8, counted from 1; 0 for a parse error
  };
  const Case cases[] = {
      {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"ping_tool\",\"arguments\":"
       "{\"t\":\"caf\xe9\"}}}",
       7, -32600, 97},
      // The id last, as the official client writes it; a text that is no id ("params"' own "id") before it.
      {"{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"params\":{\"id\":\"\xff\"},\"id\":\"z\"}", "z", -32600, 50},
      // A lone surrogate beside the bad byte, a key of bad bytes, an overlong form, a surrogate's bytes.
      {"{\"\xc0\xaf\":\"\\ud800\",\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"ping\",\"x\":\"\xed\xa0\x80\"}", 8, -32600, 3},
      {"{\"jsonrpc\":\"2.0\",\"id\":\"a\xc3\",\"method\":\"ping\"}", json(), -32600, 25},
      {"{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"ping\",\"x\":\"\xff\"", json(), -32700, 0},
      {"\xff\xfe", json(), -32700, 0},
  };
  for (const Case& c : cases) {
    const json reply = json::parse(server.handle_text(c.line));
    EXPECT_EQ(reply["id"], c.id) << c.line;
    EXPECT_EQ(error_code(reply), c.code) << c.line;
    if (c.byte) {
      EXPECT_EQ(reply["error"]["message"], "Invalid Request: byte " + std::to_string(c.byte) +
                                               " of the message is not UTF-8, so it was not read. Send its texts as "
                                               "UTF-8.")
          << c.line;
    }
  }
}

TEST(JsonRpc, NotificationsAndResponsesGetNoReply) {
  mcp::Server server = make_server();
  EXPECT_EQ(server.handle_text(R"({"jsonrpc": "2.0", "method": "notifications/initialized"})"), "");
  EXPECT_EQ(server.handle_text(R"({"jsonrpc": "2.0", "method": "no/such"})"), "");
  EXPECT_EQ(server.handle_text(R"({"jsonrpc": "2.0", "id": 9, "result": {}})"), "");
  EXPECT_EQ(server.handle_text("   "), "");
}

TEST(JsonRpc, ARequestWhoseIdIsOfNoKindAnIdIsIsRefusedUnrunAloneOrInABatch) {
  mcp::Server server("wendral", "1.0.1");
  int runs = 0;
  server.add_tool("count", "", {}, mcp::types::integer(), [&runs](json&) { return json(++runs); });
  const json refusal = {{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32600}, {"message", "Invalid Request"}}}};
  auto call = [](json id) {
    return json{{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", "tools/call"}, {"params", {{"name", "count"}}}};
  };
  for (const json& id : {json(nullptr), json(1.5), json(true), json::object({{"a", 1}}), json::array({1})}) {
    EXPECT_EQ(json::parse(server.handle_text(call(id).dump())), refusal) << id.dump();
    json batch = json::parse(server.handle_text(json::array({call(id), call(4)}).dump()));
    ASSERT_EQ(batch.size(), 2u) << id.dump();
    EXPECT_EQ(batch[0], refusal) << id.dump();
    EXPECT_EQ(batch[1]["id"], 4) << id.dump();
  }
  EXPECT_EQ(runs, 5) << "only the batches' calls with id 4 ran";
  // A message with no id at all is a notification: it gets no reply, and runs nothing.
  json notification = call(nullptr);
  notification.erase("id");
  EXPECT_EQ(server.handle_text(notification.dump()), "");
  EXPECT_EQ(server.handle_text(json::array({notification}).dump()), "");
  // A response's id may be null, answering a message whose id could not be read: the client's is dropped.
  EXPECT_EQ(server.handle_text(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"), "");
  // A string or a whole number is an id, 0 and the empty text too.
  for (const json& id : {json(0), json(-3), json(""), json("r")})
    EXPECT_EQ(json::parse(server.handle_text(call(id).dump()))["id"], id);
  EXPECT_EQ(runs, 9);
}

TEST(JsonRpc, ABatchIsAnsweredItemByItemWithoutNotifications) {
  mcp::Server server = make_server();
  json batch = json::array({request("ping", json::object(), 1),
                            {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}},
                            request("no/such", json::object(), 2), json::array({request("ping")}), 5});
  json replies = server.handle(batch);
  ASSERT_TRUE(replies.is_array());
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0]["id"], 1);
  EXPECT_EQ(replies[0]["result"], json::object());
  EXPECT_EQ(replies[1]["id"], 2);
  EXPECT_EQ(error_code(replies[1]), -32601);
  EXPECT_EQ(error_code(replies[2]), -32600);  // a batch inside a batch
  EXPECT_EQ(error_code(replies[3]), -32600);
  EXPECT_EQ(error_code(server.handle(json::array())), -32600);
  EXPECT_TRUE(server.handle(json::array({{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}})).is_null());
}

TEST(JsonRpc, InitializeNegotiatesTheProtocolVersion) {
  mcp::Server server = make_server();
  for (const char* asked : {"2025-06-18", "2024-11-05", "2025-11-25"}) {
    json reply = server.handle(request("initialize", {{"protocolVersion", asked}, {"capabilities", json::object()},
                                                     {"clientInfo", {{"name", "t"}, {"version", "1"}}}}));
    EXPECT_EQ(reply["result"]["protocolVersion"], asked);
  }
  for (json asked : {json("1999-01-01"), json(5), json()}) {
    json params = json::object();
    if (!asked.is_null()) params["protocolVersion"] = asked;
    json reply = server.handle(request("initialize", params));
    EXPECT_EQ(reply["result"]["protocolVersion"], "2025-11-25") << asked.dump();
    EXPECT_EQ(reply["result"]["serverInfo"]["name"], "wendral");
    EXPECT_TRUE(reply["result"]["capabilities"].contains("tools"));
  }
}

TEST(JsonRpc, ToolsCallWithoutArgumentsGivesTheToolAnEmptyMapping) {
  mcp::Server server = make_server();
  json reply = server.handle({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/call"}, {"params", {{"name", "ping_tool"}}}});
  EXPECT_EQ(reply["result"]["isError"], false);
  EXPECT_EQ(reply["result"]["content"][0]["text"], "pong");
  EXPECT_EQ(reply["result"]["structuredContent"], json({{"result", "pong"}}));
}

// A call's reply as text holds the blocks its JSON holds, whether the reply's text writes them from the list's
// items (a list of values that each make one block) or from blocks built first (texts, nulls, nested lists and
// content blocks among the items, an empty list, a tool without a result type, a batch).
TEST(JsonRpc, AListsReplyTextHoldsTheBlocksOfItsJson) {
  mcp::Server server = make_server();
  const json group = {{"group_id", 1}, {"name", "A \"q\" \\ \n"}, {"position", {{"lat", 45.1}, {"lon", 33.2}}}};
  const std::vector<std::pair<std::string, json>> lists = {
      {"groups", json::array({group, group, 7, 2.5, json::object()})},
      {"mixed", json::array({group, "a text", nullptr, json::array({group, "b"}), {{"type", "text"}, {"text", "c"}}})},
      {"empty", json::array()},
  };
  for (const auto& [name, items] : lists) {
    server.add_tool(name, "", {}, mcp::types::list(mcp::types::dict()), [items](json&) { return items; });
    server.add_tool(name + "_untyped", "", {}, nullptr, [items](json&) { return items; });
  }
  for (const auto& [name, items] : lists) {
    for (const std::string& tool : {name, name + "_untyped"}) {
      const json message = {{"jsonrpc", "2.0"}, {"id", 5}, {"method", "tools/call"}, {"params", {{"name", tool}}}};
      const json reply = server.handle(message);
      EXPECT_EQ(server.handle_text(message.dump()), mcp::json_text(reply)) << tool;
      EXPECT_EQ(reply["result"]["content"], mcp::to_content(items)) << tool;
      const json batch = json::array({message});
      EXPECT_EQ(server.handle_text(batch.dump()), mcp::json_text(json::array({reply}))) << tool;
    }
  }
}

// Lines fed through a scripted transport: every bad line is answered and serving goes on.
class ScriptedTransport : public mcp::Transport {
 public:
  explicit ScriptedTransport(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::optional<std::string> read() override {
    if (next_ == lines_.size()) return std::nullopt;
    return lines_[next_++];
  }
  void write(const std::string& message) override { written.push_back(message); }
  std::vector<std::string> written;

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

TEST(JsonRpc, ABadMessageNeverStopsTheServer) {
  mcp::Server server = make_server();
  ScriptedTransport transport({"{oops", "[]", "\"text\"", "\xff\xfe", R"({"jsonrpc":"2.0","method":"ping"})",
                               R"({"jsonrpc":"2.0","id":7,"method":"ping"})"});
  server.serve(transport);
  ASSERT_EQ(transport.written.size(), 5u);
  // The ping is answered as it is read, before the worker's answers to the lines before it.
  std::vector<json> replies;
  for (const auto& line : transport.written) replies.push_back(json::parse(line));
  EXPECT_EQ(std::count(replies.begin(), replies.end(), json::parse(R"({"jsonrpc":"2.0","id":7,"result":{}})")), 1);
  for (const auto& line : transport.written) EXPECT_EQ(line.find('\n'), std::string::npos);
}

// A line past the bound on a request, fed through a pipe: it is answered with an error carrying the id its ends
// show, without being held whole, and the lines after it are served.
TEST(JsonRpc, ALinePastTheRequestBoundIsAnsweredWithoutBeingReadAndServingGoesOn) {
  const std::string filler(mcp::kMaxRequestBytes, 'a');
  struct Case {
    std::string line;
    json id;  // the id the error carries
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":41,"method":"ping","params":{"x":")" + filler + R"("}})", 41},
      // The official client writes the id last.
      {R"({"method":"tools/call","params":{"x":")" + filler + R"("},"jsonrpc":"2.0","id":"z"})", "z"},
      {R"({"method":"ping","params":{"x":")" + filler + R"(","id":3}})", json()},  // an id inside params is not the message's
      {"[" + filler + "]", json()},
  };
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  std::thread writer([&] {
    std::string all;
    for (const Case& c : cases) all += c.line + "\n";
    all += R"({"jsonrpc":"2.0","id":7,"method":"ping"})";
    all += "\n";
    for (std::size_t at = 0; at < all.size();) {
      const ssize_t n = ::write(in[1], all.data() + at, all.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
  });
  std::string replies;
  std::thread reader([&] {
    char chunk[65536];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) replies.append(chunk, static_cast<std::size_t>(n));
  });
  {
    mcp::Server server = make_server();
    mcp::StdioTransport transport(in[0], out[1]);
    server.serve(transport);
  }
  ::close(out[1]);
  writer.join();
  reader.join();
  ::close(in[0]);
  ::close(out[0]);
  std::vector<json> lines;
  for (std::size_t at = 0, nl; (nl = replies.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(json::parse(replies.substr(at, nl - at)));
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(lines[i]["id"], cases[i].id) << i;
    EXPECT_EQ(error_code(lines[i]), -32600) << i;
    EXPECT_EQ(lines[i]["error"]["message"].get<std::string>().rfind("Invalid Request: the message is 16.0 MiB long, "
                                                                    "past the 16 MiB a message may be, so it was not "
                                                                    "read. Send less in one message.",
                                                                    0),
              0u)
        << lines[i];
  }
  EXPECT_EQ(lines.back(), json::parse(R"({"jsonrpc":"2.0","id":7,"result":{}})"));
}

// A dropped line's first bytes are its own whatever the bound and however its bytes come in: all of a short line,
// never the line after it (a reader bound below the bytes it keeps, fed in 3-byte reads or in one).
TEST(JsonRpc, ADroppedLineKeepsItsOwnFirstBytes) {
  const std::string first = R"({"id":7,"method":"ping"})", second = R"({"id":8})";
  for (const std::size_t piece : {std::size_t{3}, std::size_t{1000}}) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);  // each read answers one piece as it was sent
    const std::string all = first + "\n" + second;
    for (std::size_t at = 0; at < all.size(); at += piece)
      ASSERT_GT(::write(fds[1], all.data() + at, std::min(piece, all.size() - at)), 0);
    ::close(fds[1]);
    mcp::StdioTransport transport(fds[0], -1, 16);
    ASSERT_EQ(transport.read(), std::string()) << piece;
    ASSERT_TRUE(transport.dropped().has_value()) << piece;
    EXPECT_EQ(transport.dropped()->bytes, first.size()) << piece;
    EXPECT_EQ(transport.dropped()->head, first) << piece;
    EXPECT_EQ(transport.dropped()->tail, first) << piece;
    mcp::Server server = make_server();
    EXPECT_EQ(json::parse(server.dropped_line_text(*transport.dropped()))["id"], 7) << piece;
    EXPECT_EQ(transport.read(), second) << piece;
    EXPECT_EQ(transport.read(), std::nullopt) << piece;
    ::close(fds[0]);
  }
}

}  // namespace
