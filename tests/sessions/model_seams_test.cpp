// The map and country seams of the mission model as start-up wires them: map names to map instances, install to country ids.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kestrix/terrain.h"
#include "kestrix/value.h"
#include "wendral/install/ed_countries.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/open/sessions.h"

namespace fs = std::filesystem;
using namespace wendral;

namespace {

// A case without a name must be refused with BadValue. The instance's name and the theatre text
// are checked apart because they can differ: "SinaiMap" gives an instance named Sinai, while
// resolve_theatre keeps SinaiMap.
TEST(ModelSeams, TheatreValuesResolveToTheirMaps) {
  model_rules::install();
  struct Case {
    kestrix::Value theatre;
    const char* name;       // the instance's name
    const char* miz_theatre;  // what the theatre member holds
  } cases[] = {
      {kestrix::Value("Caucasus"), "Caucasus", "Caucasus"},
      {kestrix::Value(" Persian-Gulf "), "PersianGulf", "PersianGulf"},
      {kestrix::Value("Moon"), nullptr, nullptr},
      {kestrix::Value("pg"), "PersianGulf", "PersianGulf"},
      {kestrix::Value("SinaiMap"), "Sinai", "SinaiMap"},
      {kestrix::Value("Germany Cold War"), "GermanyCW", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.theatre.if_text());
    if (!c.name) {
      EXPECT_THROW(model_rules::resolve_terrain(c.theatre), BadValue);
      continue;
    }
    auto terrain = model_rules::resolve_terrain(c.theatre);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->name(), c.name);
    // A null here leaves the theatre text unchecked, as for "Germany Cold War", where only the
    // instance's name is compared.
    if (c.miz_theatre) {
      EXPECT_EQ(model_rules::resolve_theatre(c.theatre), c.miz_theatre);
    }
  }
  EXPECT_THROW(model_rules::resolve_terrain(kestrix::Value("Terrain")), BadValue);
  // A number in place of text must be refused too, but the kind of exception is left open.
  EXPECT_ANY_THROW(model_rules::resolve_terrain(kestrix::Value(std::int64_t{3})));
}

TEST(ModelSeams, CountryIdsComeFromAnInstallationOnly) {
  model_rules::install();
  ::unsetenv("DCS_INSTALL_PATH");
  // Unsetting the variable does not rule out an installation found another way, and the next check
  // holds only without one.
  if (ed_countries::source().source == "install") GTEST_SKIP() << "an installation is found on this machine";
  EXPECT_FALSE(model_rules::game_country_ids()) << "the shipped list is partial and must drop nothing";
  fs::path install = fs::path(WENDRAL_SHARED_FIXTURES) / "dcs-install";
  if (!fs::is_directory(install)) GTEST_SKIP() << "no shared installation";
  ::setenv("DCS_INSTALL_PATH", install.c_str(), 1);
  // The ids are read while the variable is set, and it is unset before the assertions, so a failed
  // ASSERT cannot leave it set for later tests in this process.
  auto ids = model_rules::game_country_ids();
  ::unsetenv("DCS_INSTALL_PATH");
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, ed_countries::ids(install.string()));
  EXPECT_TRUE(ids->count(78)) << "the installation's GDR";
}

}  // namespace
