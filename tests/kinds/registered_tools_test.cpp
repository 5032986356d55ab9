// The registered tools and the argument table agree, and a call is held to its kinds at the boundary.
#include <gtest/gtest.h>

#include "wendral/server/server.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/boundary/tool_kinds.h"

namespace {

using json = mcp::json;

TEST(RegisteredTools, EveryNumberListAndObjectParameterHasATableRow) {
  wendral::App app = wendral::build_server(false);
  // With no tools the loop below would check nothing and still pass.
  ASSERT_FALSE(app.server->tools().empty());
  for (const auto& tool : app.server->tools()) {
    // The published schema names the session parameter on the wire; the table uses the system's name.
    auto unlisted = wendral::tool_kinds::unlisted_arguments(tool->name, tool->parameters);
    std::string joined;
    for (const auto& name : unlisted) joined += (joined.empty() ? "" : ", ") + name;
    // An EXPECT rather than an ASSERT, so one run names the gaps of every tool, not just the
    // first.
    EXPECT_TRUE(unlisted.empty()) << tool->name << " has no table row for: " << joined;
  }
}

TEST(RegisteredTools, AParameterWithoutARowIsNamed) {
  const mcp::json schema = mcp::json::parse(
      R"({"properties": {"count": {"type": "integer"}, "name": {"type": "string"}}, "type": "object"})");
  // Only count is named: a plain string parameter needs no row, and a tool without any rows has
  // its numbers reported rather than skipped.
  EXPECT_EQ(wendral::tool_kinds::unlisted_arguments("no_such_tool", schema), std::vector<std::string>{"count"});
}

// The schemas a part of a path can stand in: through $ref, and through the members of anyOf.
std::vector<json> alternatives(const json& schema, const json& defs) {
  // The text after the last slash is the key into defs, so "#/$defs/Position" looks up "Position".
  // The recursion also resolves a definition that is itself a $ref or an anyOf; a name absent from
  // defs throws from at.
  if (schema.contains("$ref")) {
    std::string ref = schema["$ref"].get<std::string>();
    return alternatives(defs.at(ref.substr(ref.rfind('/') + 1)), defs);
  }
  // Nested unions are flattened: an anyOf of A and (B or null) yields the three schemas A, B and
  // null.
  if (schema.contains("anyOf")) {
    std::vector<json> out;
    for (const auto& member : schema["anyOf"])
      for (auto& alt : alternatives(member, defs)) out.push_back(alt);
    return out;
  }
  return {schema};
}

// Whether the parts of a row's path name something inside the parameter's schema.
bool path_exists(const json& schema, const std::vector<std::string>& parts, size_t i, const json& defs) {
  // i counts the parts already matched. A row for a plain parameter has no parts, so it succeeds
  // at once.
  if (i == parts.size()) return true;
  // One matching alternative is enough. For an optional list, the null member has neither items
  // nor properties and simply fails to match, while the list member carries the search on.
  for (const json& alt : alternatives(schema, defs)) {
    // For waypoints[].speed_kmh the parts are "[]" and "speed_kmh": the first steps into the
    // list's items here, the second into their properties below.
    if (parts[i] == "[]" && alt.contains("items") && path_exists(alt["items"], parts, i + 1, defs)) return true;
    if (parts[i] != "[]" && alt.contains("properties") && alt["properties"].contains(parts[i]) &&
        path_exists(alt["properties"][parts[i]], parts, i + 1, defs))
      return true;
  }
  return false;
}

TEST(RegisteredTools, EveryRowOfARegisteredToolNamesOneOfItsParameters) {
  wendral::App app = wendral::build_server(false);
  size_t checked = 0;
  for (const auto& tool : app.server->tools()) {
    const wendral::tool_kinds::ToolRows* rows = wendral::tool_kinds::tool_rows(tool->name);
    // A tool without rows is no failure here; the test of unlisted arguments above covers the
    // parameters that need one.
    if (!rows) continue;
    const json& schema = tool->parameters;
    const json defs = schema.value("$defs", json::object());
    for (const auto& [path, arg] : *rows) {
      auto [name, parts] = wendral::tool_kinds::split_path(path);
      ++checked;
      // This has to stop the test, since the next line indexes a const json object, and nlohmann
      // leaves that undefined for a missing key.
      ASSERT_TRUE(schema["properties"].contains(name)) << tool->name << " has no parameter " << name;
      EXPECT_TRUE(path_exists(schema["properties"][name], parts, 0, defs)) << tool->name << " " << path;
    }
  }
  // Guards against a pass in which no tool name matched the table and no path was tried.
  EXPECT_GT(checked, 0u);
}

TEST(RegisteredTools, PositionSchemasAreLeftOpenToTheFlatForms) {
  // The flat forms travel as keys the nested records do not declare; the hooks, not the schema, refuse others.
  wendral::App app = wendral::build_server(false);
  bool seen = false;
  for (const auto& tool : app.server->tools()) {
    if (tool->name != "point_from_heading") continue;
    seen = true;
    const json& schema = tool->parameters;
    EXPECT_EQ(schema["additionalProperties"], false);  // the tool's own parameters stay closed
    for (const char* record : {"Position", "LatLon", "XY"}) {
      ASSERT_TRUE(schema["$defs"].contains(record)) << record;
      // In JSON Schema an absent additionalProperties leaves an object open, so the test asks that
      // the key be missing, not that it be true.
      EXPECT_FALSE(schema["$defs"][record].contains("additionalProperties")) << record;
    }
  }
  // If the tool were renamed, the loop would skip everything; this makes that a failure.
  EXPECT_TRUE(seen);
}

// One call and the refusal expected for it, without the "Error executing tool" prefix that the
// loop adds.
struct BoundaryCase {
  const char* tool;
  json arguments;
  std::string sentence;
};

TEST(RegisteredTools, PositionsAndRangesAreRefusedByTheCallersPath) {
  wendral::App app = wendral::build_server(false);
  const json ok = {{"lat", 1}, {"lon", 1}};
  // Fills in acceptable values for the other arguments, so that each case is wrong in one place
  // only. The bearing case passes ok as origin and overrides just heading_deg.
  auto heading = [&](json origin, json heading_deg = 10, json distance = 5) {
    return json{{"mission_id", "x"}, {"origin", origin}, {"heading_deg", heading_deg}, {"distance_m", distance}};
  };
  const std::string end = " Nothing was changed.";
  // The paths follow the form the caller used: a flat origin gives origin.lat, a nested one
  // origin.lat_lon.lon. Numbers differ in how they are shown: the integer 95 in an origin stays
  // 95, while the top-level lat of 91 is reported as 91.0.
  const std::vector<BoundaryCase> cases = {
      {"point_from_heading", heading({{"lat", 95}, {"lon", 0}}),
       "origin.lat must be from -90 to 90 degrees, the range of a latitude, not 95." + end},
      {"point_from_heading", heading({{"lat_lon", {{"lat", 0}, {"lon", -181.5}}}}),
       "origin.lat_lon.lon must be from -180 to 180 degrees, the range of a longitude, not -181.5." + end},
      {"point_from_heading", heading({{"lat", 1}, {"lon", 1}, {"foo", 1}}),
       "origin: A position takes {\"lat_lon\": {\"lat\": ..., \"lon\": ...}}, {\"xy\": {\"x\": ..., \"y\": ...}}, or "
       "flat {\"lat\": ..., \"lon\": ...} or {\"x\": ..., \"y\": ...} -- not 'foo'." + end},
      {"point_from_heading", heading({{"lat", 1}}), "origin: A flat position needs both lat and lon; lon is missing." + end},
      {"point_from_heading", heading({{"lat_lon", {{"lat", 1}, {"lon", 1}, {"alt", 1}}}}),
       "origin.lat_lon: lat_lon takes lat and lon, not 'alt'." + end},
      {"point_from_heading", heading({{"lat", true}, {"lon", 1}}), "origin.lat must be a number, not true." + end},
      {"point_from_heading", heading(ok, 360.5),
       "heading_deg must be from 0 to 360 degrees, the range of a compass bearing, not 360.5." + end},
      {"find_groups_near", {{"mission_id", "x"}, {"lat", 91}, {"lon", 0}, {"radius_m", 5}},
       "lat must be from -90 to 90 degrees, the range of a latitude, not 91.0." + end},
      {"set_start_time", {{"mission_id", "x"}, {"hour", 1.5}}, "hour must be a whole number, not 1.5." + end},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.dump());
    // The whole JSON-RPC request goes through the server, so the case covers what happens before
    // the tool body as well. No mission is opened for the id "x", yet the expected reply is about
    // the argument.
    json reply = app.server->handle({{"jsonrpc", "2.0"},
                                     {"id", 1},
                                     {"method", "tools/call"},
                                     {"params", {{"name", c.tool}, {"arguments", c.arguments}}}});
    // A refused argument is a tool result marked isError, not a JSON-RPC error, so result must be
    // there before it is indexed.
    ASSERT_TRUE(reply.contains("result")) << reply.dump();
    EXPECT_EQ(reply["result"]["isError"], true);
    EXPECT_EQ(reply["result"]["content"][0]["text"], "Error executing tool " + std::string(c.tool) + ": " + c.sentence);
  }
}

}  // namespace
