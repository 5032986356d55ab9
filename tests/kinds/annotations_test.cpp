// Every tool's title and hints in tools/list are its row of the annotation table, in both modes; every row is a
// tool, a tool without a row stops the listing, and the read-only server's tools that are not read-only are the
// ones the README names.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "wendral/mission/open/sessions.h"
#include "wendral/server/server.h"
#include "wendral/tools/annotations.h"
#include "wendral/tools/families.h"

namespace {

using json = mcp::json;
namespace annotations = wendral::tools::annotations;

// The tools of a server's listing as a client reads them: the reply's text.
json listed(mcp::Server& server) {
  const json reply = json::parse(server.handle_text(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
  EXPECT_TRUE(reply.contains("result")) << reply.dump().substr(0, 300);
  return reply["result"]["tools"];
}

std::set<std::string> rows() {
  std::set<std::string> names;
  for (const auto& [name, row] : annotations::rows()) names.insert(name);
  return names;
}

TEST(ToolAnnotations, EachListedToolHasItsRowsTitleAndHintsAndEveryRowIsATool) {
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "full");
    wendral::App app = wendral::build_server(read_only);
    std::set<std::string> names;
    for (const json& tool : listed(*app.server)) {
      const std::string name = tool["name"].get<std::string>();
      names.insert(name);
      const mcp::ToolAnnotations* row = annotations::row(name);
      ASSERT_NE(row, nullptr) << name << " has no row";
      EXPECT_EQ(tool.value("title", ""), row->title) << name;
      ASSERT_TRUE(tool.contains("annotations")) << name;
      EXPECT_EQ(tool["annotations"], mcp::to_json(*row)) << name;
      EXPECT_EQ(tool["annotations"].size(), 5u) << name;
    }
    if (!read_only) {
      EXPECT_EQ(names, rows()) << "every row names a tool the full server lists";
    }
  }
}

// The writing set the call wrapper closes refusals for is each writing family's tools but its readers, and the
// reading families' tools the full server alone registers: none of them is marked read-only.
TEST(ToolAnnotations, NoToolThatChangesAMissionIsMarkedReadOnly) {
  wendral::SessionManager pool;
  mcp::Server server("writing");
  const std::set<std::string> writing = wendral::tools::register_families(server, pool, false);
  ASSERT_GT(writing.size(), 100u);
  for (const std::string& name : writing) {
    const mcp::ToolAnnotations* row = annotations::row(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_FALSE(row->read_only) << name;
  }
}

// The README's sentence naming the read-only server's tools that are not read-only: the names in backticks.
std::set<std::string> readme_names() {
  std::ifstream in(std::string(WENDRAL_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  // Its lines joined, paragraphs kept apart.
  const std::string all = std::regex_replace(text.str(), std::regex("([^\n])\n(?=[^\n])"), "$1 ");
  const std::string lead = "The read-only server serves these tools that are not read-only";
  const std::size_t at = all.find(lead);
  EXPECT_NE(at, std::string::npos) << "the README names them after: " << lead;
  if (at == std::string::npos) return {};
  const std::string sentence = all.substr(at, all.find("\n\n", at) - at);
  std::set<std::string> names;
  const std::regex name("`([a-z_]+)`");
  for (auto it = std::sregex_iterator(sentence.begin(), sentence.end(), name); it != std::sregex_iterator(); ++it)
    if ((*it)[1] != "output_path") names.insert((*it)[1]);
  return names;
}

TEST(ToolAnnotations, TheReadOnlyServersToolsThatAreNotReadOnlyAreTheOnesTheReadmeNames) {
  wendral::App app = wendral::build_server(true);
  std::set<std::string> not_read_only;
  for (const json& tool : listed(*app.server))
    if (tool["annotations"]["readOnlyHint"] != true) not_read_only.insert(tool["name"].get<std::string>());
  const std::set<std::string> by_design = {"open_miz",           "new_miz",           "save_miz",
                                           "close_miz",          "build_diagnostic_miz", "install_mod_export",
                                           "remove_mod_export",  "set_dcs_install_path", "forget_dcs_install_path",
                                           "render_map"};
  EXPECT_EQ(not_read_only, by_design);
  EXPECT_EQ(readme_names(), by_design);
}

TEST(ToolAnnotations, AToolWithoutARowStopsTheListingNamingIt) {
  mcp::Server server("test");
  for (const char* name : {"list_groups", "no_such_tool", "nor_this_one"})
    server.add_tool(name, "", {}, nullptr, [](json&) { return json(); });
  server.add_publish_step(annotations::annotate);
  try {
    (void)server.tools();
    FAIL() << "the table was published";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("no row for the registered tools no_such_tool, nor_this_one"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
