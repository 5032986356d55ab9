// Every registered tool's number, list and object parameters are held by the argument table.
#include <gtest/gtest.h>

#include "wendral/server.h"
#include "wendral/sessions.h"
#include "wendral/tool_kinds.h"

namespace {

TEST(RegisteredTools, EveryNumberListAndObjectParameterHasATableRow) {
  wendral::App app = wendral::build_server(false);
  ASSERT_FALSE(app.server->tools().empty());
  for (const auto& tool : app.server->tools()) {
    // The published schema names the session parameter on the wire; the table uses the system's name.
    auto unlisted = wendral::tool_kinds::unlisted_arguments(tool->name, tool->parameters);
    std::string joined;
    for (const auto& name : unlisted) joined += (joined.empty() ? "" : ", ") + name;
    EXPECT_TRUE(unlisted.empty()) << tool->name << " has no table row for: " << joined;
  }
}

TEST(RegisteredTools, AParameterWithoutARowIsNamed) {
  const mcp::json schema = mcp::json::parse(
      R"({"properties": {"count": {"type": "integer"}, "name": {"type": "string"}}, "type": "object"})");
  EXPECT_EQ(wendral::tool_kinds::unlisted_arguments("no_such_tool", schema), std::vector<std::string>{"count"});
}

}  // namespace
