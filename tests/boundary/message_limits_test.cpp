// What one JSON-RPC line may ask of the server: nesting, keys, batch size, and values JSON cannot say.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "mcp/json_reader.h"
#include "mcp/limits.h"
#include "mcp/server.h"
#include "mcp/types.h"

namespace {

using mcp::json;

// A tool that answers with the repr-like form of its argument "x", so a test sees what the reader made of it.
mcp::Server make_server() {
  mcp::Server server("wendral", "1.0.1");
  server.add_tool("echo", "", {mcp::with_default("x", mcp::types::any(), json())}, mcp::types::text(), [](json& params) {
    const json& x = params["x"];
    if (x.is_number_float() && !std::isfinite(x.get<double>())) return json(std::isnan(x.get<double>()) ? "nan" : "inf");
    return json(x.dump());
  });
  return server;
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

json reply_to(mcp::Server& server, const std::string& line) {
  std::string text = server.handle_text(line);
  EXPECT_FALSE(text.empty()) << line.substr(0, 200);
  return text.empty() ? json() : json::parse(text);
}

TEST(MessageLimits, DeepNestingAnywhereIsRefusedWithTheIdAndServingGoesOn) {
  mcp::Server server = make_server();
  const std::string deep = nested(100000);
  struct Case {
    std::string line;
    json id;  // the id the refusal carries
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","method":"ping","params":{"a":)" + deep + R"(},"id":4})", 4},
      {R"({"jsonrpc":"2.0","method":"ping","id":)" + deep + "}", json()},
      {R"({"jsonrpc":)" + deep + R"(,"method":"ping","id":"j"})", "j"},
      {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"echo","arguments":{"x":)" + deep +
           R"(}},"id":6})", 6},
  };
  for (const Case& c : cases) {
    json reply = reply_to(server, c.line);
    EXPECT_EQ(reply["error"]["code"], -32600);
    EXPECT_EQ(reply["id"], c.id);
    EXPECT_NE(reply["error"]["message"].get<std::string>().find("deeper than"), std::string::npos);
  }
  // A batch item: that item is refused, its neighbour answered.
  json batch = reply_to(server, R"([{"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":)" + deep +
                                    R"(}},{"jsonrpc":"2.0","id":2,"method":"ping"}])");
  ASSERT_TRUE(batch.is_array());
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0]["id"], 1);
  EXPECT_EQ(batch[0]["error"]["code"], -32600);
  EXPECT_EQ(batch[1]["result"], json::object());
  // Nesting up to the limit still reads.
  json ok = reply_to(server, R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"echo","arguments":{"x":)" +
                                 nested(mcp::kMaxJsonNesting - 3) + "}}}");
  EXPECT_EQ(ok["result"]["isError"], false);
  EXPECT_EQ(reply_to(server, R"({"jsonrpc":"2.0","id":9,"method":"ping"})")["result"], json::object());
}

TEST(MessageLimits, TooManyKeysOrTooLargeABatchIsRefusedPromptly) {
  mcp::Server server = make_server();
  std::string keys;
  for (std::size_t k = 0; k < 120000; ++k) keys += (k ? ",\"k" : "\"k") + std::to_string(k) + "\":1";
  auto start = std::chrono::steady_clock::now();
  json reply = reply_to(server, R"({"jsonrpc":"2.0","method":"ping","params":{)" + keys + R"(},"id":3})");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(reply["id"], 3);
  EXPECT_EQ(reply["error"]["code"], -32600);
  EXPECT_NE(reply["error"]["message"].get<std::string>().find("keys"), std::string::npos);

  auto batch_of = [](std::size_t n) {
    std::string line = "[";
    for (std::size_t k = 0; k < n; ++k) line += (k ? "," : "") + std::string(R"({"jsonrpc":"2.0","method":"tools/list","id":)") + std::to_string(k) + "}";
    return line + "]";
  };
  json big = reply_to(server, batch_of(10000));
  ASSERT_TRUE(big.is_object());
  EXPECT_EQ(big["error"]["code"], -32600);
  EXPECT_TRUE(big["id"].is_null());
  json fits = reply_to(server, batch_of(mcp::kMaxBatchSize));
  ASSERT_TRUE(fits.is_array());
  EXPECT_EQ(fits.size(), mcp::kMaxBatchSize);
}

// A line whose JSON values weigh `weight` (a list or an object 4, any other value 1): a tools/call of "take" whose
// argument "x" is a list of zeros, the message's other values (the message, its "jsonrpc", "method", "params", the
// name, "arguments", the list: 19) and its id around it, the id first or last. `items`, when given, stands for the
// zeros.
std::string line_of_values(std::size_t weight, const std::string& id, bool id_last = false, std::string items = "") {
  if (items.empty()) {
    items.reserve(2 * weight);
    for (std::size_t k = 0; k + 20 < weight; ++k) items += k ? ",0" : "0";
  }
  const std::string head = id_last ? "{" : "{\"id\":" + id + ",";
  const std::string tail = id_last ? ",\"id\":" + id + "}" : "}";
  return head + R"("jsonrpc":"2.0","method":"tools/call","params":{"name":"take","arguments":{"x":[)" + items + "]}}" +
         tail;
}

// The refusal of a line whose values weigh `weight`.
std::string too_many_values(std::size_t weight) {
  return "Invalid Request: the message holds JSON values weighing " + std::to_string(weight) +
         " (a list or an object weighs " + std::to_string(mcp::kContainerWeight) + ", any other value 1), past the " +
         std::to_string(mcp::kMaxJsonWeight) + " a message may weigh, so it was not run. Send less in one message.";
}

TEST(MessageLimits, ALineOfMoreValuesThanTheBoundIsRefusedUnrunWithTheIdItHolds) {
  mcp::Server server("wendral", "1.0.1");
  int runs = 0;
  server.add_tool("take", "", {mcp::with_default("x", mcp::types::any(), json())}, mcp::types::integer(),
                  [&runs](json& p) {
                    ++runs;
                    return json(p["x"].size());
                  });
  const std::size_t bound = mcp::kMaxJsonWeight;
  // At the bound the call runs.
  json at = reply_to(server, line_of_values(bound, "1"));
  EXPECT_EQ(at["id"], 1);
  EXPECT_EQ(at["result"]["structuredContent"]["result"], bound - 20);
  EXPECT_EQ(runs, 1);
  struct Case {
    const char* what;
    std::string line;
    json id;             // the id the refusal carries
    std::size_t weight;  // the weight it names
  };
  const std::string past = line_of_values(bound + 1, "7");
  // Lists weigh more than plain values: a list of empty lists holding a quarter of the bound's values is past it.
  std::string empty_lists;
  for (std::size_t k = 0; k < bound / 4; ++k) empty_lists += k ? ",[]" : "[]";
  const Case cases[] = {
      {"one value past, the id first", past, 7, bound + 1},
      {"the id last", line_of_values(bound + 1, "\"last\"", true), "last", bound + 1},
      {"far past", line_of_values(2 * bound, "\"far\""), "far", 2 * bound},
      {"an id past its own bound", line_of_values(bound + 1, "\"" + std::string(mcp::kMaxIdBytes + 1, 'i') + "\""), json(),
       bound + 1},
      {"an id of no kind an id is", line_of_values(bound + 1, "1.5"), json(), bound + 1},
      {"an id that is a list", line_of_values(bound + 1, "[1]"), json(), bound + 5},
      {"a quarter of the bound in empty lists", line_of_values(0, "4", false, empty_lists), 4, bound + 20},
      // A batch is one line: its messages' values count together, and none of them runs.
      {"a batch whose messages are each within the bound",
       "[" + line_of_values(bound / 2 + 1, "2") + "," + line_of_values(bound / 2 + 1, "3") + "]", json(), bound + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reply_to(server, c.line),
              json({{"jsonrpc", "2.0"}, {"id", c.id}, {"error", {{"code", -32600}, {"message", too_many_values(c.weight)}}}}));
  }
  EXPECT_EQ(runs, 1) << "a line past the bound ran";
  // What is no JSON is a parse error, however many values it holds before the fault.
  EXPECT_EQ(reply_to(server, past.substr(0, past.size() - 1))["error"]["code"], -32700);
  EXPECT_EQ(reply_to(server, R"({"jsonrpc":"2.0","id":9,"method":"ping"})")["result"], json::object());
}

TEST(MessageLimits, DuplicateKeysKeepTheFirstPlaceAndTheLastValue) {
  std::string keys;
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 5000; ++k) keys += (keys.empty() ? "\"k" : ",\"k") + std::to_string(k) + "\":" + std::to_string(round);
  mcp::ReadMessage read = mcp::read_message("{" + keys + ",\"k0\":7}");
  ASSERT_TRUE(read.parsed);
  ASSERT_EQ(read.message.size(), 5000u);
  EXPECT_EQ(read.message.begin().key(), "k0");
  EXPECT_EQ(read.message["k0"], 7);
  EXPECT_EQ(read.message["k4999"], 1);
  EXPECT_FALSE(read.refusal);
}

TEST(MessageLimits, TheTextsThatHeldALoneSurrogateAreNamedByTheirPointers) {
  struct Case {
    std::string line;
    std::vector<std::string> pointers;
  };
  const std::vector<Case> cases = {
      {R"({"params":{"arguments":{"name":"a\ud800","x":"\ud83d\ude00"}}})", {"/params/arguments/name"}},
      {R"({"a\ud800":1,"b":["x",{"c~/":"\udc00"},"\ud800\ud800"]})", {"/b/1/c~0~1", "/b/2"}},
      {R"({"a":"\\ud800","b":"\ud83d\ude00"})", {}},
  };
  for (const Case& c : cases) {
    mcp::ReadMessage read = mcp::read_message(c.line);
    ASSERT_TRUE(read.parsed) << c.line;
    EXPECT_EQ(read.lone_surrogates, c.pointers) << c.line;
  }
}

TEST(MessageLimits, ValuesPlainJsonCannotSayReadAsWhatTheyMean) {
  struct Case {
    const char* text;
    const char* expected;  // the echo tool's answer
  };
  const Case cases[] = {
      {R"("a\ud800b")", "\"a\xEF\xBF\xBD" "b\""},
      {R"("\udc00")", "\"\xEF\xBF\xBD\""},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\\ud800")", R"("\\ud800")"},
      {"1e999", "inf"},
      {"-1e999", "inf"},
      {"NaN", "nan"},
      {"Infinity", "inf"},
      {"-Infinity", "inf"},
      {"[1, 1e999, 2]", "[1,0,2]"},  // placeholders never leak: checked below by position
  };
  mcp::Server server = make_server();
  for (const Case& c : cases) {
    std::string line = std::string(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"echo","arguments":{"x":)") +
                       c.text + R"(}},"id":"c"})";
    json reply = reply_to(server, line);
    EXPECT_EQ(reply["id"], "c") << c.text;
    if (std::string(c.text).front() == '[') {
      mcp::ReadMessage read = mcp::read_message(std::string("[1, 1e999, 2, -Infinity]"));
      ASSERT_TRUE(read.parsed);
      EXPECT_EQ(read.message[0], 1);
      EXPECT_TRUE(std::isinf(read.message[1].get<double>()));
      EXPECT_EQ(read.message[2], 2);
      EXPECT_LT(read.message[3].get<double>(), 0);
      continue;
    }
    EXPECT_EQ(reply["result"]["content"][0]["text"], c.expected) << c.text;
  }
  // What stays no JSON is still a parse error.
  for (const char* bad : {"{\"a\":nan}", "{\"a\":1e}", "[\"\\ud800", "{\"a\" 1}"})
    EXPECT_FALSE(mcp::read_message(bad).parsed) << bad;
}

}  // namespace

// Tools whose replies grow with their argument "n": a list of n items, a mapping with such a list beside its
// count, a record-free text, so a test sees each kind of reply at and past the bound.
mcp::Server make_listing_server() {
  namespace t = mcp::types;
  mcp::Server server("wendral", "1.0.1");
  auto items = [](const json& p) {
    json out = json::array();
    for (std::int64_t i = 0; i < p["n"].get<std::int64_t>(); ++i)
      out.push_back({{"name", "item " + std::to_string(i) + std::string(1000, 'x')}});
    return out;
  };
  server.add_tool("list_things", "", {mcp::required("n", t::integer()), mcp::with_default("kind", t::optional(t::text()), nullptr)},
                  t::list(t::dict()), [items](json& p) { return items(p); });
  server.add_tool("map_things", "", {mcp::required("n", t::integer())}, t::dict(), [items](json& p) {
    json out = json::object();
    out["things"] = items(p);
    out["count"] = p["n"];
    return out;
  });
  server.add_tool("long_text", "", {mcp::required("n", t::integer())}, t::text(),
                  [](json& p) { return json(std::string(p["n"].get<std::size_t>() * 1000, 'y')); });
  server.add_tool("many_texts", "", {mcp::required("n", t::integer())}, t::dict(), [](json& p) {
    json out = json::object();
    for (std::int64_t i = 0; i < p["n"].get<std::int64_t>(); ++i) out["text " + std::to_string(i)] = std::string(1000, 'z');
    return out;
  });
  return server;
}

json call_line(const std::string& tool, std::int64_t n) {
  return {{"jsonrpc", "2.0"}, {"id", 7}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", {{"n", n}}}}}};
}

TEST(MessageLimits, AReplyPastTheBoundIsCutToFitWithItsCountOrRefused) {
  mcp::Server server = make_listing_server();
  // Under the bound every reply is the tool's whole answer, with no record of a cut.
  for (const char* tool : {"list_things", "map_things", "long_text"}) {
    const std::string text = server.handle_text(call_line(tool, 100).dump());
    EXPECT_LE(text.size(), mcp::kMaxReplyBytes);
    EXPECT_EQ(text.find("truncated"), std::string::npos) << tool;
  }
  struct Case {
    const char* tool;
    const char* narrow;  // the note's last sentence
  };
  const Case cases[] = {
      {"list_things", "Narrow the request with kind to list the rest."},
      {"map_things", "It takes no filter, so the rest cannot be listed by it."},
  };
  for (const Case& c : cases) {
    const std::string text = server.handle_text(call_line(c.tool, 20000).dump());
    EXPECT_LE(text.size(), mcp::kMaxReplyBytes) << c.tool;
    json result = json::parse(text)["result"];
    EXPECT_EQ(result["isError"], false) << c.tool;
    const json& structured = result["structuredContent"];
    const json& cut = structured["truncated"];
    EXPECT_EQ(cut["count"], 20000) << c.tool;
    const std::size_t returned = cut["returned"].get<std::size_t>();
    EXPECT_GT(returned, 1000u);
    EXPECT_LT(returned, 20000u);
    const json& listing = std::string(c.tool) == "list_things" ? structured["result"] : structured["things"];
    EXPECT_EQ(listing.size(), returned) << c.tool;
    EXPECT_EQ(listing.back()["name"], "item " + std::to_string(returned - 1) + std::string(1000, 'x'));
    if (std::string(c.tool) == "map_things") {
      EXPECT_EQ(structured["count"], 20000);
    }
    const std::string note = cut["note"].get<std::string>();
    EXPECT_EQ(note, std::string(c.tool) + " lists 20000" + (std::string(c.tool) == "map_things" ? " things" : "") +
                        ", and only the first " + std::to_string(returned) + " fit in the 4 MiB a reply may hold. " +
                        c.narrow);
    EXPECT_EQ(result["content"].back()["text"], note);
    // The most that fit: one item more is past the bound.
    EXPECT_GT(text.size(), mcp::kMaxReplyBytes - 3 * 1100) << c.tool;
  }
  // A reply with no listing to cut and no long text of its own is refused, saying how long it would be.
  json refused = json::parse(server.handle_text(call_line("many_texts", 5000).dump()))["result"];
  EXPECT_EQ(refused["isError"], true);
  EXPECT_EQ(refused["content"][0]["text"].get<std::string>().rfind(
                "Error executing tool many_texts: its reply would be ", 0),
            0u);
  // One long text is cut instead.
  json cut_text = json::parse(server.handle_text(call_line("long_text", 5000).dump()))["result"];
  EXPECT_EQ(cut_text["isError"], false);
  EXPECT_EQ(cut_text["structuredContent"]["result"], std::string(256, 'y') + "... (cut here: 4999744 more characters)");
  // In a batch the calls share the bound: a small call then a large one are both answered, the large one cut to
  // what is left; a call after one that took nearly all of it is not run, and says so.
  json small_first = json::array({call_line("list_things", 3), call_line("list_things", 20000)});
  small_first[0]["id"] = 8;
  const std::string text = server.handle_text(small_first.dump());
  EXPECT_LE(text.size(), mcp::kMaxReplyBytes);
  json replies = json::parse(text);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_FALSE(replies[0]["result"]["structuredContent"].contains("truncated"));
  EXPECT_TRUE(replies[1]["result"]["structuredContent"].contains("truncated"));
  EXPECT_NE(replies[1]["result"]["structuredContent"]["truncated"]["note"].get<std::string>().find(
                " left of the 4 MiB a batch's answer may hold."),
            std::string::npos);
  json large_first = json::array({call_line("list_things", 20000), call_line("list_things", 3)});
  large_first[1]["id"] = 8;
  const std::string after_large = server.handle_text(large_first.dump());
  EXPECT_LE(after_large.size(), mcp::kMaxReplyBytes);
  replies = json::parse(after_large);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[0]["result"]["structuredContent"].contains("truncated"));
  EXPECT_EQ(replies[1]["id"], 8);
  EXPECT_EQ(replies[1]["error"]["code"], -32600);
  EXPECT_NE(replies[1]["error"]["message"].get<std::string>().find("so this message was not run"), std::string::npos);
}

namespace {

// A tool that places something and answers with the name it was given, repeated in its units' names, as the group
// builders do; `placed` counts the calls that made their change.
mcp::Server make_placing_server(int& placed) {
  namespace t = mcp::types;
  mcp::Server server("wendral", "1.0.1");
  server.add_tool("place", "", {mcp::required("name", t::text()), mcp::with_default("count", t::integer(), 1)}, t::dict(),
                  [&placed](json& p) {
                    ++placed;
                    const std::string name = p["name"].get<std::string>();
                    json units = json::array();
                    for (std::int64_t i = 1; i <= p["count"].get<std::int64_t>(); ++i)
                      units.push_back(name + "-" + std::to_string(i));
                    return json{{"group_id", 1}, {"name", name}, {"unit_names", units}};
                  });
  return server;
}

json place_line(const std::string& name, std::int64_t count) {
  return {{"jsonrpc", "2.0"},
          {"id", 5},
          {"method", "tools/call"},
          {"params", {{"name", "place"}, {"arguments", {{"name", name}, {"count", count}}}}}};
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A tool that names the lists of its mapping to cut (as validate names its errors and warnings) has them cut as one
// listing, the first list's items first, each list's count told, every other key kept in its place.
TEST(MessageLimits, AReplyPastTheBoundCutsTheListsItsToolNamesInTheirOrder) {
  namespace t = mcp::types;
  mcp::Server server("wendral", "1.0.1");
  mcp::Tool& tool = server.add_tool(
      "check_things", "", {mcp::required("errors", t::integer()), mcp::required("warnings", t::integer())}, t::dict(),
      [](json& p) {
        json out = json::object();
        out["ok"] = p["errors"] == 0;
        for (const char* key : {"warnings", "errors"}) {
          out[key] = json::array();
          for (std::int64_t i = 0; i < p[key].get<std::int64_t>(); ++i)
            out[key].push_back(std::string(key) + " " + std::to_string(i) + std::string(1000, 'x'));
        }
        out["count"] = 7;
        return out;
      });
  tool.cut_lists = {"errors", "warnings"};
  struct Case {
    std::int64_t errors, warnings;
    bool cut;
  };
  for (const Case& c : {Case{3, 20000, true}, Case{20000, 5, true}, Case{3, 100, false}}) {
    SCOPED_TRACE(std::to_string(c.errors) + " errors, " + std::to_string(c.warnings) + " warnings");
    json line = {{"jsonrpc", "2.0"}, {"id", 7}, {"method", "tools/call"},
                 {"params", {{"name", "check_things"}, {"arguments", {{"errors", c.errors}, {"warnings", c.warnings}}}}}};
    const std::string text = server.handle_text(line.dump());
    EXPECT_LE(text.size(), mcp::kMaxReplyBytes);
    const json result = json::parse(text)["result"];
    EXPECT_EQ(result["isError"], false);
    const json& structured = result["structuredContent"];
    std::vector<std::string> keys;
    for (auto it = structured.begin(); it != structured.end(); ++it) keys.push_back(it.key());
    const std::vector<std::string> uncut = {"ok", "warnings", "errors", "count"};
    std::vector<std::string> expected = uncut;
    if (c.cut) expected.push_back("truncated");
    EXPECT_EQ(keys, expected);
    if (!c.cut) continue;
    EXPECT_EQ(structured["ok"], false);
    EXPECT_EQ(structured["count"], 7);
    const std::size_t errors = structured["errors"].size(), warnings = structured["warnings"].size();
    // The errors come first: a warning is shown only once every error is.
    if (warnings > 0) {
      EXPECT_EQ(errors, static_cast<std::size_t>(c.errors));
    }
    EXPECT_GT(errors + warnings, 1000u);
    EXPECT_EQ(structured["errors"].back(), "errors " + std::to_string(errors - 1) + std::string(1000, 'x'));
    const json& cut = structured["truncated"];
    EXPECT_EQ(cut["count"], c.errors + c.warnings);
    EXPECT_EQ(cut["returned"], errors + warnings);
    EXPECT_EQ(cut["note"], "check_things lists " + std::to_string(c.errors) + " errors and " +
                               std::to_string(c.warnings) + " warnings, and only the first " + std::to_string(errors) +
                               " errors and " + std::to_string(warnings) +
                               " warnings fit in the 4 MiB a reply may hold. It takes no filter, so the rest cannot "
                               "be listed by it.");
    EXPECT_EQ(result["content"].back()["text"], cut["note"]);
    // The most that fit.
    EXPECT_GT(text.size(), mcp::kMaxReplyBytes - 3 * 1100);
  }
}

TEST(MessageLimits, AReplyPastTheBoundAfterItsChangeCutsTheTextsTheCallGaveAndIsNoError) {
  struct Case {
    const char* what;
    std::string name;
    std::string shown;  // what the reply shows of it
  };
  const Case cases[] = {
      {"one-byte characters", repeated("n", 2 << 20), repeated("n", 256) + "... (cut here: 2096896 more characters)"},
      // Cut where a character begins: 128 two-byte characters are the first 256 bytes.
      {"two-byte characters", repeated("\xc3\xa9", 1 << 20),
       repeated("\xc3\xa9", 128) + "... (cut here: 1048448 more characters)"},
      // Byte 256 is the second byte of the 86th character: the first 85 are kept.
      {"three-byte characters", repeated("\xe2\x82\xac", 1 << 20),
       repeated("\xe2\x82\xac", 85) + "... (cut here: 1048491 more characters)"},
      // After one letter, byte 256 is the last byte of the 64th character: the letter and 63 are kept.
      {"four-byte characters", "a" + repeated("\xf0\x9f\x98\x80", 1 << 19),
       "a" + repeated("\xf0\x9f\x98\x80", 63) + "... (cut here: 524225 more characters)"},
  };
  for (const Case& c : cases) {
    int placed = 0;
    mcp::Server server = make_placing_server(placed);
    const std::string text = server.handle_text(place_line(c.name, 2).dump());
    EXPECT_EQ(placed, 1) << c.what;
    EXPECT_LE(text.size(), mcp::kMaxReplyBytes) << c.what;
    json result = json::parse(text)["result"];
    EXPECT_EQ(result["isError"], false) << c.what;
    const json& structured = result["structuredContent"];
    EXPECT_EQ(structured["name"], c.shown) << c.what;
    EXPECT_EQ(structured["unit_names"], json::array({c.shown + "-1", c.shown + "-2"})) << c.what;
    EXPECT_EQ(structured["group_id"], 1);
    const std::string note = result["content"].back()["text"].get<std::string>();
    EXPECT_EQ(note.rfind("This reply repeats texts the call gave 3 times, each cut here after its first 256 bytes: "
                         "whole, the reply would be ",
                         0),
              0u)
        << note;
    EXPECT_NE(result["content"][0]["text"].get<std::string>().find(c.shown + "-2"), std::string::npos) << c.what;
  }
}

// Tools answering with texts of their own of the lengths asked, not the caller's, as open_miz, list_sessions and
// get_mission_info answer with a mission's title: "describe" a record of texts (letters a, b, c, ... in turn)
// beside an id, "list_described" a list of such records, each with one text.
mcp::Server make_describing_server() {
  namespace t = mcp::types;
  mcp::Server server("wendral", "1.0.1");
  auto texts = [](const json& sizes) {
    json out = json::object();
    out["id"] = "5e55";
    for (std::size_t i = 0; i < sizes.size(); ++i)
      out["text " + std::to_string(i)] = std::string(sizes[i].get<std::size_t>(), static_cast<char>('a' + i));
    return out;
  };
  server.add_tool("describe", "", {mcp::required("sizes", t::list(t::integer()))}, t::dict(),
                  [texts](json& p) { return texts(p["sizes"]); });
  server.add_tool("list_described", "", {mcp::required("sizes", t::list(t::integer()))}, t::list(t::dict()),
                  [texts](json& p) {
                    json out = json::array();
                    for (const json& size : p["sizes"]) out.push_back(texts(json::array({size})));
                    return out;
                  });
  return server;
}

json sizes_line(const std::string& tool, const std::vector<std::size_t>& sizes) {
  return {{"jsonrpc", "2.0"}, {"id", 4}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", {{"sizes", sizes}}}}}};
}

// `size` letters `letter`, as a reply past the bound shows them: their first 256 bytes, marked.
std::string shown_cut(char letter, std::size_t size) {
  return std::string(256, letter) + "... (cut here: " + std::to_string(size - 256) + " more characters)";
}

TEST(MessageLimits, AReplyPastTheBoundForLongTextsOfItsOwnCutsTheLongestThatMakeItFitAndIsNoError) {
  mcp::Server server = make_describing_server();
  struct Case {
    const char* what;
    std::vector<std::size_t> sizes;
    std::vector<bool> cut;  // which texts the reply cuts
  };
  const Case cases[] = {
      {"a briefing of six million characters", {6000000}, {true}},
      {"two longest of four cut, the rest whole", {1 << 20, 1200000, 1400000, 70000}, {false, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = server.handle_text(sizes_line("describe", c.sizes).dump());
    EXPECT_LE(text.size(), mcp::kMaxReplyBytes);
    const json result = json::parse(text)["result"];
    EXPECT_EQ(result["isError"], false);
    const json& structured = result["structuredContent"];
    EXPECT_EQ(structured["id"], "5e55");
    std::size_t cuts = 0;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      const char letter = static_cast<char>('a' + i);
      EXPECT_EQ(structured["text " + std::to_string(i)],
                c.cut[i] ? shown_cut(letter, c.sizes[i]) : std::string(c.sizes[i], letter))
          << i;
      cuts += c.cut[i];
    }
    // The blocks show what the structured result holds, then the note.
    EXPECT_EQ(json::parse(result["content"][0]["text"].get<std::string>()), structured);
    const std::string note = result["content"].back()["text"].get<std::string>();
    EXPECT_EQ(note.rfind("This reply holds " + std::to_string(cuts) + (cuts == 1 ? " text" : " texts") +
                             " too long to repeat whole, each cut here after its first 256 bytes: whole, the reply "
                             "would be ",
                         0),
              0u)
        << note;
    const std::string end = ", past the 4 MiB a reply may hold.";
    EXPECT_EQ(note.substr(note.size() - end.size()), end) << note;
  }
  // A listing's items keep their place when their long texts are cut: the one session of list_sessions is
  // listed with its title cut, not cut from the list.
  const json one = json::parse(server.handle_text(sizes_line("list_described", {6000000}).dump()))["result"];
  EXPECT_EQ(one["isError"], false);
  EXPECT_FALSE(one["structuredContent"].contains("truncated"));
  EXPECT_EQ(one["structuredContent"]["result"],
            json::array({json{{"id", "5e55"}, {"text 0", shown_cut('a', 6000000)}}}));
  // Still past the bound with every long text cut: the listing is cut as well, and both cuts are told.
  std::vector<std::size_t> sizes(20000, 1000);
  sizes[0] = 6000000;
  const std::string text = server.handle_text(sizes_line("list_described", sizes).dump());
  EXPECT_LE(text.size(), mcp::kMaxReplyBytes);
  const json both = json::parse(text)["result"];
  EXPECT_EQ(both["isError"], false);
  const json& listed = both["structuredContent"]["result"];
  ASSERT_FALSE(listed.empty());
  EXPECT_LT(listed.size(), 20000u);
  EXPECT_EQ(listed[0]["text 0"], shown_cut('a', 6000000));
  EXPECT_EQ(listed.back()["text 0"], std::string(1000, 'a'));
  EXPECT_EQ(both["structuredContent"]["truncated"]["count"], 20000);
  const json& blocks = both["content"];
  ASSERT_GE(blocks.size(), 3u);
  EXPECT_EQ(blocks[blocks.size() - 2]["text"].get<std::string>().rfind("This reply holds 1 text too long to repeat whole", 0), 0u);
  EXPECT_EQ(blocks.back()["text"], both["structuredContent"]["truncated"]["note"]);
}

namespace {

// `n` properties {key, value} as a zone's, keyed "1" to n: each small, together megabytes.
json many_properties(std::size_t n) {
  json out = json::object();
  for (std::size_t i = 1; i <= n; ++i)
    out[std::to_string(i)] = {{"key", "k" + std::to_string(i)}, {"value", std::string(400, 'v')}};
  return out;
}

// The value a "shape" names, each of megabytes made of small pieces: a mapping of many properties, a list of them,
// a zone holding them, or a mapping of one large and many middling members, none of them long alone.
json shaped(const std::string& shape) {
  if (shape == "map") return many_properties(6000);
  if (shape == "small map") return many_properties(200);
  if (shape == "list") {
    const json properties = many_properties(6000);
    json out = json::array();
    for (const json& v : properties) out.push_back(v);
    return out;
  }
  if (shape == "zone") return {{"zoneId", 1}, {"name", "Z"}, {"properties", many_properties(6000)}};
  json out = json::object();
  out["large"] = many_properties(200);
  for (int i = 0; i < 70; ++i) out["middling " + std::to_string(i)] = many_properties(80);
  return out;
}

// Tools answering with values of their own of the shapes asked: "write" echoes an earlier and a new value as a
// write does, its result a record whose echoes take any value; "list_held" lists one zone holding many
// properties; "count" answers a mapping of lists of numbers its result type declares, which no text may stand for.
mcp::Server make_echoing_server() {
  namespace t = mcp::types;
  mcp::Server server("wendral", "1.0.1");
  const mcp::Type written = t::record("Written", {mcp::required("path", t::text()), mcp::required("old_value", t::any()),
                                                  mcp::required("new_value", t::any())});
  server.add_tool("write", "", {mcp::required("old", t::text()), mcp::required("new", t::text())}, written, [](json& p) {
    return json{{"path", "triggers.zones[1]"}, {"old_value", shaped(p["old"])}, {"new_value", shaped(p["new"])}};
  });
  server.add_tool("list_held", "", {}, t::list(t::dict()), [](json&) { return json::array({shaped("zone")}); });
  // A read answering a value of any shape, as get_raw_lua does: "large map" and "large list" are megabytes of small
  // entries, none of them long alone.
  server.add_tool("read", "", {mcp::required("shape", t::text())}, t::any(), [](json& p) {
    const std::string shape = p["shape"];
    if (shape == "large map") return many_properties(12000);
    json out = json::array();
    for (const json& v : many_properties(12000)) out.push_back(v);
    return out;
  });
  const mcp::Type counts = t::record("Counts", {mcp::required("counts", t::dict(t::list(t::integer())))});
  server.add_tool("count", "", {}, counts, [](json&) {
    json out = json::object();
    for (int i = 0; i < 2000; ++i) out["counts " + std::to_string(i)] = std::vector<int>(600, 100000 + i);
    return json{{"counts", out}};
  });
  return server;
}

json tool_line(const std::string& tool, json arguments) {
  return {{"jsonrpc", "2.0"}, {"id", 6}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}};
}

// What a reply past the bound shows of a value: its JSON text's first 256 bytes, marked.
bool shows_excerpt_of(const json& shown, const json& value) {
  const std::string whole = value.dump();
  return shown.is_string() && shown.get<std::string>().rfind(whole.substr(0, 256) + "... (cut here: " +
                                                                 std::to_string(whole.size() - 256) + " more characters)",
                                                             0) == 0;
}

}  // namespace

TEST(MessageLimits, AReplyPastTheBoundForLongValuesItEchoesShowsEachAsAMarkedExcerptAndIsNoError) {
  mcp::Server server = make_echoing_server();
  struct Case {
    const char* what;
    const char* old_shape;
    const char* new_shape;
    bool old_cut;     // old_value shown as an excerpt, else whole
    const char* values;  // the note's count
  };
  const Case cases[] = {
      {"a mapping of many small properties, echoed twice", "map", "map", true, "2 values"},
      {"a list of them", "list", "list", true, "2 values"},
      {"the shorter echo kept whole", "small map", "map", false, "1 value"},
      {"a zone: only its properties cut", "zone", "zone", true, "2 values"},
      {"a large member cut, then the value holding it", "mixed", "mixed", true, "2 values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = server.handle_text(tool_line("write", {{"old", c.old_shape}, {"new", c.new_shape}}).dump());
    EXPECT_LE(text.size(), mcp::kMaxReplyBytes);
    const json result = json::parse(text)["result"];
    EXPECT_EQ(result["isError"], false) << result["content"][0]["text"].get<std::string>().substr(0, 300);
    const json& structured = result["structuredContent"];
    EXPECT_EQ(structured["path"], "triggers.zones[1]");
    EXPECT_FALSE(structured.contains("truncated"));
    auto check = [&](const json& shown, const std::string& shape, bool cut) {
      const json value = shaped(shape);
      if (!cut) {
        EXPECT_EQ(shown, value);
      } else if (shape == "zone") {
        EXPECT_EQ(shown["zoneId"], 1);
        EXPECT_EQ(shown["name"], "Z");
        EXPECT_TRUE(shows_excerpt_of(shown["properties"], value["properties"]));
      } else {
        EXPECT_TRUE(shows_excerpt_of(shown, value)) << shown.dump().substr(0, 300);
      }
    };
    check(structured["old_value"], c.old_shape, c.old_cut);
    check(structured["new_value"], c.new_shape, true);
    EXPECT_EQ(json::parse(result["content"][0]["text"].get<std::string>()), structured);
    const std::string note = result["content"].back()["text"].get<std::string>();
    EXPECT_EQ(note.rfind(std::string("This reply holds ") + c.values +
                             " too long to repeat whole, each cut here after its first 256 bytes, a value as its JSON "
                             "text: whole, the reply would be ",
                         0),
              0u)
        << note;
  }
  // A listing of one zone too long for a reply lists it, its properties cut, rather than none of it.
  const json listed = json::parse(server.handle_text(tool_line("list_held", json::object()).dump()))["result"];
  EXPECT_EQ(listed["isError"], false);
  const json& zones = listed["structuredContent"]["result"];
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0]["name"], "Z");
  EXPECT_TRUE(shows_excerpt_of(zones[0]["properties"], shaped("zone")["properties"]));
  EXPECT_FALSE(listed["structuredContent"].contains("truncated"));
  // A value its result type declares otherwise than as any value keeps its kind: no text stands for it.
  const json counted = json::parse(server.handle_text(tool_line("count", json::object()).dump()))["result"];
  EXPECT_EQ(counted["isError"], true);
  EXPECT_EQ(counted["content"][0]["text"].get<std::string>().rfind("Error executing tool count: its reply would be ", 0), 0u);
}

TEST(MessageLimits, AValueTooLargeForAReplyIsAnsweredWithAMarkedExcerptOfItsFirstEntries) {
  mcp::Server server = make_echoing_server();
  for (const char* shape : {"large map", "large list"}) {
    SCOPED_TRACE(shape);
    const std::string text = server.handle_text(tool_line("read", {{"shape", shape}}).dump());
    EXPECT_LE(text.size(), mcp::kMaxReplyBytes);
    const json result = json::parse(text)["result"];
    ASSERT_EQ(result["isError"], false) << result["content"][0]["text"].get<std::string>().substr(0, 300);
    const json& structured = result["structuredContent"];
    const json& cut = structured["truncated"];
    EXPECT_EQ(cut["count"], 12000);
    const std::size_t returned = cut["returned"].get<std::size_t>();
    EXPECT_GT(returned, 4000u);
    EXPECT_LT(returned, 12000u);
    // The JSON text of the first entries, with the mark where the rest is cut in place of the closing bracket:
    // a text, and no JSON, so that no write takes it for the value.
    json value = many_properties(12000);
    json first = std::string(shape) == "large map" ? json::object() : json::array();
    for (auto it = value.begin(); first.size() < returned; ++it) {
      if (first.is_object()) first[it.key()] = it.value();
      else first.push_back(it.value());
    }
    std::string excerpt = first.dump();
    excerpt.pop_back();
    excerpt += "... (cut here: " + std::to_string(12000 - returned) + " more entries)";
    ASSERT_TRUE(structured["result"].is_string());
    EXPECT_EQ(structured["result"].get<std::string>(), excerpt);
    EXPECT_FALSE(json::accept(structured["result"].get<std::string>()));
    const std::string note = cut["note"].get<std::string>();
    EXPECT_EQ(note, "read answers a value of 12000 entries, and only the first " + std::to_string(returned) +
                        " fit in the 4 MiB a reply may hold: they are shown as their JSON text, marked where it is "
                        "cut, which is not the value and is no value to write back. Ask for less of it at a time.");
    // The text block is the structured answer as JSON, which a client reading the blocks parses.
    ASSERT_TRUE(json::accept(result["content"][0]["text"].get<std::string>()));
    EXPECT_EQ(json::parse(result["content"][0]["text"].get<std::string>()), structured);
    EXPECT_EQ(result["content"].back()["text"], note);
    // The most that fit: one entry more (some 430 bytes) is past the bound.
    EXPECT_GT(text.size(), mcp::kMaxReplyBytes - 2 * 1100);
  }
}

// The refusal of a message whose id is `bytes` long.
json long_id_refusal(std::size_t bytes) {
  return {{"jsonrpc", "2.0"},
          {"id", nullptr},
          {"error",
           {{"code", -32600},
            {"message", "Invalid Request: the message's id is " + std::to_string(bytes) + " bytes long, past the " +
                            std::to_string(mcp::kMaxIdBytes) +
                            " bytes an id may be, so the message was not run. Send it again with a shorter id."}}}};
}

TEST(MessageLimits, AMessageWhoseIdIsPastItsBoundIsRefusedUnrunWithANullId) {
  int placed = 0;
  mcp::Server server = make_placing_server(placed);
  json call = place_line("P", 1);
  struct Case {
    const char* what;
    json message;
    std::size_t id_bytes;
  };
  const Case cases[] = {
      {"a call with a 4 MiB id", call, std::size_t{4} << 20},
      {"a ping with a 15 MiB id", {{"jsonrpc", "2.0"}, {"method", "ping"}}, std::size_t{15} << 20},
      {"a call one byte past the bound", call, mcp::kMaxIdBytes + 1},
      {"a response-less request with no method", {{"jsonrpc", "2.0"}}, mcp::kMaxIdBytes + 1},
  };
  for (const Case& c : cases) {
    json message = c.message;
    message["id"] = std::string(c.id_bytes, 'i');
    const std::string text = server.handle_text(message.dump());
    EXPECT_LT(text.size(), 1024u) << c.what;
    EXPECT_EQ(json::parse(text), long_id_refusal(c.id_bytes)) << c.what;
  }
  EXPECT_EQ(placed, 0) << "a call refused for its id made its change";
  // An id at the bound is answered as any other.
  call["id"] = std::string(mcp::kMaxIdBytes, 'i');
  json answered = json::parse(server.handle_text(call.dump()));
  EXPECT_EQ(answered["id"], call["id"]);
  EXPECT_EQ(answered["result"]["isError"], false);
  EXPECT_EQ(placed, 1);
  // In a batch each such message is refused alone, in a few bytes, and the others run.
  json batch = json::array();
  for (int k = 0; k < 63; ++k) batch.push_back({{"jsonrpc", "2.0"}, {"method", "ping"}, {"id", std::string(200000, 'b')}});
  json last = place_line("Q", 1);
  last["id"] = 64;
  batch.push_back(last);
  const std::string text = server.handle_text(batch.dump());
  EXPECT_LT(text.size(), std::size_t{64} << 10);
  json replies = json::parse(text);
  ASSERT_EQ(replies.size(), 64u);
  for (int k = 0; k < 63; ++k) EXPECT_EQ(replies[k], long_id_refusal(200000)) << k;
  EXPECT_EQ(replies[63]["id"], 64);
  EXPECT_EQ(replies[63]["result"]["structuredContent"]["name"], "Q");
  EXPECT_EQ(placed, 2);
}

TEST(MessageLimits, AnUnknownToolOrMethodIsNamedInItsErrorCutShort) {
  mcp::Server server = make_server();
  struct Case {
    const char* what;
    std::string name;
    std::string shown;  // what the error names of it
  };
  const Case cases[] = {
      {"one-byte characters", std::string(6000000, 'q'), std::string(128, 'q') + "... (cut here: 5999872 more characters)"},
      // Byte 128 is the third byte of the 43rd character: the first 42 are named.
      {"three-byte characters", repeated("\xe2\x82\xac", 1000000),
       repeated("\xe2\x82\xac", 42) + "... (cut here: 999958 more characters)"},
      // After one letter, byte 128 is the last byte of the 32nd character: the letter and 31 are named.
      {"four-byte characters", "a" + repeated("\xf0\x9f\x98\x80", 1000000),
       "a" + repeated("\xf0\x9f\x98\x80", 31) + "... (cut here: 999969 more characters)"},
  };
  for (const Case& c : cases) {
    json call = json::parse(server.handle_text(
        json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", c.name}}}}.dump()));
    EXPECT_EQ(call["result"]["isError"], true) << c.what;
    EXPECT_EQ(call["result"]["content"][0]["text"], "Unknown tool: " + c.shown) << c.what;
    json method = json::parse(server.handle_text(json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", c.name}}.dump()));
    EXPECT_EQ(method["error"]["code"], -32601) << c.what;
    EXPECT_EQ(method["error"]["message"], "Method not found: " + c.shown) << c.what;
  }
  // A name no longer than a tool's may be is named whole.
  json short_name = json::parse(server.handle_text(
      json{{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/call"}, {"params", {{"name", std::string(128, 'q')}}}}.dump()));
  EXPECT_EQ(short_name["result"]["content"][0]["text"], "Unknown tool: " + std::string(128, 'q'));
}

json initialize_line(const std::string& version) {
  return {{"jsonrpc", "2.0"},
          {"id", 0},
          {"method", "initialize"},
          {"params",
           {{"protocolVersion", version}, {"capabilities", json::object()}, {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}};
}

TEST(MessageLimits, ABatchIsRefusedUnderTheProtocolsWithoutBatchesAndHeldToTheBoundUnderTheOthers) {
  const std::string pings = R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":2,"method":"ping"}])";
  struct Case {
    std::string version;  // empty: no initialize
    bool answered;
  };
  const Case cases[] = {{"", true}, {"2024-11-05", true}, {"2025-03-26", true}, {"2025-06-18", false}, {"2025-11-25", false}};
  for (const Case& c : cases) {
    mcp::Server server = make_server();
    if (!c.version.empty()) server.handle_text(initialize_line(c.version).dump());
    json reply = reply_to(server, pings);
    if (c.answered) {
      ASSERT_TRUE(reply.is_array()) << c.version;
      EXPECT_EQ(reply.size(), 2u) << c.version;
      continue;
    }
    ASSERT_TRUE(reply.is_object()) << c.version;
    EXPECT_TRUE(reply["id"].is_null());
    EXPECT_EQ(reply["error"]["code"], -32600);
    EXPECT_EQ(reply["error"]["message"], "Invalid Request: MCP protocol " + c.version +
                                             " has no batches; send each message on a line of its own. None of the "
                                             "batch's messages was read.");
  }
  // A batch of listings, each a large share of the bound, is answered within it: the listings that fit, then a
  // short error for each one past it.
  mcp::Server server = make_server();
  for (int i = 0; i < 40; ++i)
    server.add_tool("tool_" + std::to_string(i), std::string(25000, 'd'), {}, nullptr, [](json&) { return json(); });
  std::string batch = "[";
  for (std::size_t k = 0; k < mcp::kMaxBatchSize; ++k)
    batch += (k ? "," : "") + std::string(R"({"jsonrpc":"2.0","method":"tools/list","id":)") + std::to_string(k) + "}";
  const std::string text = server.handle_text(batch + "]");
  EXPECT_LE(text.size(), mcp::kMaxReplyBytes);
  json replies = json::parse(text);
  ASSERT_EQ(replies.size(), mcp::kMaxBatchSize);
  std::size_t listed = 0;
  for (std::size_t k = 0; k < replies.size(); ++k) {
    EXPECT_EQ(replies[k]["id"], k);
    if (replies[k].contains("result")) {
      EXPECT_EQ(listed, k) << "the listings that fit come first";
      ++listed;
      EXPECT_EQ(replies[k]["result"]["tools"].size(), 41u);
    } else {
      EXPECT_TRUE(replies[k]["error"]["code"] == -32600 || replies[k]["error"]["code"] == -32603) << replies[k];
    }
  }
  EXPECT_GE(listed, 1u);
  EXPECT_LT(listed, mcp::kMaxBatchSize);
}

}  // namespace
