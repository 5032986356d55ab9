// The first property over the real editor-saved missions: open then save gives back every member.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kestrix/lua_table.h"
#include "miz_fixture.h"
#include "save_transformations.h"
#include "wendral/mission_loader.h"
#include "wendral/model_rules.h"

namespace {

namespace fs = std::filesystem;
using kestrix::Table;
using kestrix::Value;

Value lua_value(const std::string& text, const std::string& var) {
  auto vars = kestrix::loads(text);
  const Value* v = vars->find(var);
  return v ? *v : Value();
}

std::string variable_of(const std::string& name) {
  if (name == "mission" || name == "options" || name == "warehouses") return name;
  if (name.rfind("l10n/", 0) == 0 && std::count(name.begin(), name.end(), '/') == 2) {
    std::string last = name.substr(name.rfind('/') + 1);
    if (last == "dictionary" || last == "mapResource") return last;
  }
  return {};
}

TEST(RoundTrip, EveryFixtureComesBackWithEveryMember) {
  fs::path dir = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared missions at " << dir;
  miz_fixture::TempDir tmp;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".miz") continue;
    const fs::path& src = entry.path();
    SCOPED_TRACE(src.filename().string());
    wendral::model_rules::LoadReport report;
    auto mission = wendral::mission_loader::open(src.string(), report);
    fs::path first = tmp / (src.stem().string() + ".1.miz");
    fs::path second = tmp / (src.stem().string() + ".2.miz");
    wendral::model_rules::save(*mission, first.string());
    wendral::model_rules::save(*mission, second.string());

    miz_fixture::Contents in = miz_fixture::contents(src), out = miz_fixture::contents(first),
                          again = miz_fixture::contents(second);
    for (const auto& [name, bytes] : in.data) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(out.data.count(name)) << "member lost on save";
      std::string var = variable_of(name);
      if (var.empty()) {
        EXPECT_TRUE(out.data[name] == bytes) << "member bytes changed";
        continue;
      }
      std::vector<std::string> diffs;
      save_transformations::unexplained(lua_value(bytes, var), lua_value(out.data[name], var), "", diffs);
      std::string shown;
      for (const auto& d : diffs) shown += "  " + d + "\n";
      EXPECT_TRUE(diffs.empty()) << "values differ at:\n" << shown << save_transformations::listed();
    }
    EXPECT_EQ(out.names, again.names);
    EXPECT_TRUE(out.data == again.data) << "a second save differs from the first";
    ++files;
  }
  EXPECT_EQ(files, 16);
}

}  // namespace
