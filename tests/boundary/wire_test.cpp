// The session key on the wire: whole-word text rewriting, schema and result rewriting, JSON text blocks.
#include <gtest/gtest.h>

#include "mcp/server.h"
#include "mcp/types.h"
#include "wendral/server/server.h"

namespace {

using mcp::json;
using wendral::content_to_wire;
using wendral::keys_to_wire;
using wendral::to_wire;
using wendral::wire_text;

// One row of the table below; equal strings mark an input that must come back unchanged.
struct WordCase {
  const char* given;
  const char* expected;
};

// A word ends at punctuation, a space or the end of the text, so "session_id's" changes while
// "session_ids" and "session_id2" do not. Case counts: "Session_id" stays, and the spaced title
// "Session Id" is a separate form that does change, even within "Session Ids".
TEST(WireText, RewritesWholeWordsOnly) {
  const WordCase cases[] = {
      {"pass `session_id` here", "pass `mission_id` here"},
      {"'session_id'", "'mission_id'"},
      {"\"session_id\"", "\"mission_id\""},
      {"(session_id)", "(mission_id)"},
      {"session_id's value", "mission_id's value"},
      {"give a session_id.", "give a mission_id."},
      {"session_id: 1a2b", "mission_id: 1a2b"},
      {"session_id and session_id", "mission_id and mission_id"},
      {"session_ids", "session_ids"},
      {"my_session_id", "my_session_id"},
      {"session_id2", "session_id2"},
      {"Session_id", "Session_id"},
      {"\xC3\xA9session_id", "\xC3\xA9session_id"},  // a letter of another script is a word character
      {"session_id\xE6\x97\xA5", "session_id\xE6\x97\xA5"},
      {"Session Id", "Mission Id"},
      {"Session Ids are short", "Mission Ids are short"},
      {"no word here", "no word here"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(wire_text(c.given), c.expected) << c.given;
}

TEST(ToWire, RewritesAPublishedInputSchema) {
  // The field is given no title here, so the title checked below is one that schema_of supplies.
  auto model = mcp::types::record(
      "get_unitArguments", {mcp::required("session_id", mcp::types::text(), "The session_id from open_miz."),
                            mcp::required("unit", mcp::types::integer())});
  json schema = to_wire(mcp::schema_of(model));
  const json& props = schema["properties"];
  // Still two properties: the old key is replaced, not kept beside the new one.
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props.begin().key(), "mission_id");  // keeps its position among the properties
  EXPECT_EQ(props["mission_id"]["title"], "Mission Id");
  EXPECT_EQ(props["mission_id"]["description"], "The mission_id from open_miz.");
  EXPECT_EQ(schema["required"], json::parse(R"(["mission_id", "unit"])"));
  // Searching the whole dump also catches an old name left in a part that has no check of its own.
  EXPECT_EQ(schema.dump().find("session_id"), std::string::npos);
  EXPECT_EQ(schema.dump().find("Session Id"), std::string::npos);
}

TEST(KeysToWire, RewritesKeysAtEveryDepthAndNoTextValue) {
  // The old name stands here as a key at the top and inside a list, and as a value alone, within a
  // sentence and within script text; only the two keys may change.
  json result = json::parse(R"({
    "count": 2,
    "session_id": "session_id",
    "sessions": [{"session_id": "a1", "note": "uses session_id"}],
    "script": "local session_id = 1"
  })");
  json wired = keys_to_wire(result);
  // Dumps are compared so that the order of the keys counts as well as their values.
  EXPECT_EQ(wired.dump(), json::parse(R"({
    "count": 2,
    "mission_id": "session_id",
    "sessions": [{"mission_id": "a1", "note": "uses session_id"}],
    "script": "local session_id = 1"
  })").dump());
  // to_wire rewrites text values too (schemas and messages), keys_to_wire never does.
  EXPECT_EQ(to_wire(result)["sessions"][0]["note"], "uses mission_id");
  EXPECT_EQ(result["session_id"], "session_id");  // the input is left as it was
}

TEST(KeysToWire, BothNamesLeaveOneKeyWhereTheFirstStoodWithTheLaterValue) {
  // The later value 3 wins and takes the place of session_id, ahead of b.
  EXPECT_EQ(keys_to_wire(json::parse(R"({"session_id": 1, "b": 2, "mission_id": 3})")).dump(),
            R"({"mission_id":3,"b":2})");
  // With the order turned round the later value is 1, so it wins although it came under the old
  // name.
  EXPECT_EQ(keys_to_wire(json::parse(R"({"mission_id": 3, "b": 2, "session_id": 1})")).dump(),
            R"({"mission_id":1,"b":2})");
}

TEST(ContentToWire, RewritesOnlyJsonTextWhoseKeysChange) {
  const std::string value_only = "{\"note\":    \"session_id\"}";  // odd spacing must survive
  // The key in this text changes, so the text is written anew and its compact layout is lost.
  const std::string compact = R"({"session_id":"a1","n":[1,2]})";
  // Holds the quoted key yet is not JSON, so a plain search for the quoted name would wrongly
  // change it.
  const std::string free_text = "the \"session_id\" key is gone";
  json blocks = json::array({
      {{"type", "text"}, {"text", value_only}},
      {{"type", "text"}, {"text", compact}, {"annotations", {{"priority", 1}}}},
      {{"type", "text"}, {"text", free_text}},
      {{"type", "text"}, {"text", "null"}},
      {{"type", "image"}, {"data", "\"session_id\""}, {"mimeType", "image/png"}},
  });
  // The "null" block parses as JSON but has no keys, and the image block is not of type text, so
  // both must come back equal.
  json out = content_to_wire(blocks);
  ASSERT_EQ(out.size(), blocks.size());
  EXPECT_EQ(out[0], blocks[0]);
  EXPECT_EQ(out[1]["text"], "{\n  \"mission_id\": \"a1\",\n  \"n\": [\n    1,\n    2\n  ]\n}");
  EXPECT_EQ(out[1]["annotations"], blocks[1]["annotations"]);
  EXPECT_EQ(out[2], blocks[2]);
  EXPECT_EQ(out[3], blocks[3]);
  EXPECT_EQ(out[4], blocks[4]);
  // The rewritten text has the form the framework gives a tool's mapping result.
  EXPECT_EQ(out[1]["text"], mcp::to_content(json::parse(R"({"mission_id":"a1","n":[1,2]})"))[0]["text"]);
}

TEST(ResultToWire, AbsentStructuredContentStaysAbsent) {
  mcp::CallResult r;
  r.content = mcp::to_content(json::parse(R"({"session_id": "a1"})"));
  mcp::CallResult wired = wendral::result_to_wire(r);
  // An empty optional must not turn into a null or an empty object just because the text beside it
  // was rewritten.
  EXPECT_FALSE(wired.structured.has_value());
  EXPECT_NE(wired.content[0]["text"].get<std::string>().find("\"mission_id\""), std::string::npos);
}

TEST(PublishWireSessionKey, RewritesSchemasAndDescriptionsOfEveryTool) {
  mcp::Server server("wendral");
  server.add_tool("get_mission_info", "Describe the mission under session_id.",
                  {mcp::required("session_id", mcp::types::text())},
                  mcp::types::record("Info", {mcp::required("session_id", mcp::types::text())}),
                  [](json& p) { return json{{"session_id", p["session_id"]}}; });
  // An empty description must still be empty after publishing.
  server.add_tool("list_sessions", "", {}, mcp::types::list(mcp::types::text()), [](json&) { return json::array(); });
  wendral::publish_wire_session_key(server);
  const mcp::Tool& info = *server.tools()[0];
  EXPECT_EQ(info.description, "Describe the mission under mission_id.");
  EXPECT_TRUE(info.parameters["properties"].contains("mission_id"));
  EXPECT_EQ(info.output_schema->dump().find("session_id"), std::string::npos);
  EXPECT_EQ(server.tools()[1]->description, "");
}

}  // namespace
