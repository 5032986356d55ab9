// Every editor-saved mission opened and saved with no edit: where its mission table differs from the file's, a
// named opening change or save step made the difference, and the open or save answer names that step.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "../archive/miz_fixture.h"
#include "../archive/save_transformations.h"
#include "kestrix/lua_table.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/tasks/custom_formations.h"
#include "wendral/tasks/formation_values.h"
#include "wendral/triggers/trigger_section.h"

namespace {

namespace fs = std::filesystem;
using kestrix::Value;

std::set<std::string> steps_named(const nlohmann::ordered_json& list) {
  std::set<std::string> out;
  if (list.is_array())
    for (const auto& e : list) out.insert(e.value("step", std::string()));
  return out;
}

TEST(FixtureRoundTrip, EveryDifferenceIsANamedStep) {
  const fs::path dir = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared missions at " << dir;
  wendral::model_rules::install();
  wendral::trigger_section::install();
  wendral::custom_formations::install();
  wendral::formation_values::install();
  miz_fixture::TempDir tmp;
  wendral::SessionManager pool;
  int files = 0;
  std::map<std::string, int> all;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".miz") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const fs::path work = tmp / entry.path().filename();
    fs::copy_file(entry.path(), work);
    fs::permissions(work, fs::perms::owner_read | fs::perms::owner_write);
    wendral::Session& s = pool.open(work.string());
    EXPECT_TRUE(s.opening_failures.empty()) << s.opening_failures.dump();
    const fs::path out = tmp / ("saved-" + entry.path().filename().string());
    pool.save(s.session_id, out.string());
    std::set<std::string> named = steps_named(s.opening_changes);
    for (const std::string& step : steps_named(s.mission->bookkeeping.save_changes)) named.insert(step);

    auto member = [](const fs::path& p) { return *kestrix::loads(miz_fixture::contents(p).data["mission"])->find("mission"); };
    std::vector<std::string> diffs;
    save_transformations::unexplained(member(entry.path()), member(out), "", diffs);
    for (const std::string& path : diffs) {
      const std::vector<std::string> steps = save_transformations::editor_steps_at(path);
      ASSERT_FALSE(steps.empty()) << "no named step changes " << path;
      bool listed = false;
      for (const std::string& step : steps) listed = listed || named.count(step);
      EXPECT_TRUE(listed) << path << " changed, but no answer names " << steps.front();
      ++all[steps.front()];
    }
    pool.close(s.session_id);
    ++files;
  }
  EXPECT_EQ(files, 16);
  std::string seen;
  for (const auto& [step, n] : all) seen += step + " " + std::to_string(n) + "\n";
  // The fixtures include files holding formation keys and needModules. No step changes a name (an old file's
  // names are saved as the keys it stores them as), so a name that differs is a difference no step names.
  for (const char* step : {"formation_values", "need_modules", "property_defaults"})
    EXPECT_TRUE(all.count(step)) << step << " made no difference in any fixture:\n" << seen;
}

}  // namespace
