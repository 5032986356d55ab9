// What the tools' descriptions say the server does, held to what it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "wendral/gamedata/global_land_mask.h"
#include "wendral/gamedata/theater_names.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/server/server.h"

namespace {

namespace tn = wendral::theater_names;

// An unknown tool name gives an empty text instead of a null dereference, so the search for the
// expected words then fails with an ordinary test message.
std::string description(const wendral::App& app, const char* tool) {
  const mcp::Tool* found = app.server->find_tool(tool);
  return found ? found->description : std::string();
}

// new_miz names every map it takes, each in a spelling it takes.
TEST(ToolDescriptions, NewMizNamesEveryMapItTakes) {
  const wendral::App app = wendral::build_server(false);
  const std::string said = description(app, "new_miz");
  const std::string lead = "terrain is case-insensitive: ";
  const std::size_t at = said.find(lead);
  ASSERT_NE(at, std::string::npos) << said;
  const std::size_t from = at + lead.size();
  // The list of maps runs from the lead to the next full stop, so a name holding a full stop would
  // cut it short.
  const std::string listed = said.substr(from, said.find('.', from) - from);
  std::vector<std::string> names;
  // The last name has no comma after it: find gives npos, min turns that into the text's length,
  // and start then lies past the end. For "A, B" of length 4, start goes 0, 3, 6 and the loop
  // stops.
  for (std::size_t start = 0; start <= listed.size();) {
    const std::size_t comma = std::min(listed.find(", ", start), listed.size());
    names.push_back(listed.substr(start, comma - start));
    start = comma + 2;
  }
  std::set<std::string> named, every;
  wendral::SessionManager pool;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The set holds catalog names rather than the spellings read, so two spellings of one map
    // count as naming it twice.
    EXPECT_TRUE(named.insert(tn::catalog_name(name)).second) << "named twice";
    EXPECT_NO_THROW(pool.new_mission(name));
  }
  // Spellings that share a catalog name fall together in the set. Comparing the sets for equality
  // catches a map the description leaves out as well as one it names in excess.
  for (const auto& [spelling, cls] : tn::TO_CLASS()) every.insert(tn::catalog_name(spelling));
  EXPECT_EQ(named, every);
}

TEST(ToolDescriptions, SayWhatTheServerDoes) {
  // The coarse land-or-sea answer comes from the shipped mask.
  const auto stamp = wendral::global_land_mask::stamp();
  // The checks below dereference the stamp, so a missing one has to end the test here.
  ASSERT_TRUE(stamp.has_value());
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(stamp->source.rfind("GSHHG shorelines", 0), 0u) << stamp->source;
  EXPECT_EQ(stamp->resolution_arc_minutes, 2);
  struct Row {
    const char* tool;
    const char* says;
    const char* never;
  };
  // Each row pairs words the description must hold with words it must not. The last one ends in a
  // full stop and a space, so it matches only the claim without its condition, not "every time the
  // map's terrain data is installed".
  const Row rows[] = {
      {"is_water", "the shipped land-or-sea raster of the whole earth made from the GSHHG shorelines (2 arc-minutes",
       "ships no coastline mask"},
      {"add_waypoint",
       "reported in altitude_advisories every time the map's terrain data is installed (without it the ground "
       "height is not known, nothing is judged and altitude_advisories is empty)",
       "altitude_advisories every time. "},
  };
  const wendral::App app = wendral::build_server(false);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tool);
    const std::string said = description(app, r.tool);
    EXPECT_NE(said.find(r.says), std::string::npos) << said;
    EXPECT_EQ(said.find(r.never), std::string::npos) << said;
  }
}

}  // namespace
