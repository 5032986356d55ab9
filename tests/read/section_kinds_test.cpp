// The section models: what a reload keeps of a weather, enforced options or ground control table, and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "kestrix/errors.h"
#include "kestrix/lua_table.h"
#include "wendral/mission/settings/section_kinds.h"

namespace {

using kestrix::Value;

Value lua(const std::string& table) { return *kestrix::loads("t = " + table)->find("t"); }

TEST(SectionKinds, KeptAsTheModelHoldsItOrRefused) {
  struct Case {
    const char* section;
    const char* given;
    const char* held;  // nullptr: no held table
    const char* kept;  // nullptr: refused with `error`
    const char* error;
  };
  const Case cases[] = {
      {"weather", "{ qnh = 760, clouds = { density = 5, base = 300.5 } }", nullptr,
       "{ qnh = 760, clouds = { density = 5, base = 300.5 } }", ""},
      // Keys the model does not know are left out, so that the read-back names them.
      {"weather", "{ qnh = 760, foo = 1, clouds = { bar = 2 } }", nullptr, "{ qnh = 760, clouds = {} }", ""},
      // What the file held stays as it was, known to the model or not, whatever its kind.
      {"weather", "{ qnh = 'odd', foo = { 1 }, enable_fog = true }", "{ qnh = 'odd', foo = { 1 } }",
       "{ qnh = 'odd', foo = { 1 }, enable_fog = true }", ""},
      {"weather", "{ clouds = { density = 3, foo = 1 } }", "{ clouds = { density = 2, foo = 1 } }",
       "{ clouds = { density = 3, foo = 1 } }", ""},
      {"weather", "{ season = { temperature = 'hot' } }", nullptr, nullptr,
       "weather.season.temperature must be a number, got string 'hot'"},
      {"weather", "{ visibility = { distance = -1 } }", nullptr, nullptr,
       "weather.visibility.distance must be at least 0, got -1"},
      {"weather", "{ wind = 3 }", nullptr, nullptr, "weather.wind must be a table of its own keys, got integer 3"},
      {"weather", "{ cyclones = { { centerX = 1 } } }", nullptr, "{ cyclones = { { centerX = 1 } } }", ""},
      {"forcedOptions", "{ labels = true }", nullptr, "{ labels = true }", ""},
      // The panel's own options, in the kinds of its boxes.
      {"forcedOptions", "{ gWarmUp = true, spottingDot = 3, Supercarrier = { deck_crew = false } }", nullptr,
       "{ gWarmUp = true, spottingDot = 3, Supercarrier = { deck_crew = false } }", ""},
      {"forcedOptions", "{ spottingDot = 'auto' }", nullptr, nullptr,
       "forcedOptions.spottingDot must be a number, got string 'auto'"},
      {"forcedOptions", "{ labels = 'all' }", nullptr, nullptr,
       "forcedOptions.labels must be a number or a boolean, got string 'all'"},
      {"groundControl", "{ roles = { instructor = { blue = '1' } } }", nullptr, nullptr,
       "groundControl.roles.instructor.blue must be a number, got string '1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const Value given = lua(c.given);
    const Value held = c.held ? lua(c.held) : Value();
    if (c.kept) {
      EXPECT_EQ(wendral::section_kinds::kept(c.section, given, c.held ? &held : nullptr), lua(c.kept));
      continue;
    }
    try {
      wendral::section_kinds::kept(c.section, given, c.held ? &held : nullptr);
      ADD_FAILURE() << "kept";
    } catch (const kestrix::ValueError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

}  // namespace
