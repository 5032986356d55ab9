// A save the system refuses after the save's repair ran: the session is left as it was (the whole mission, its
// reports, dirty), and the save that then writes names what it removed.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/test_env.h"
#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/routes/route_eta.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/triggers/trigger_section.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using kestrix::Value;

namespace {

const std::string VOCABULARY = std::string(WENDRAL_TEST_FIXTURES) + "/deletion-install";

kestrix::TableRef table_of(const std::string& body) { return *kestrix::loads("t = { " + body + " }")->find("t")->if_table(); }

// The whole held mission as text: the tree, and the touch marks of the trigger entries, which decide what the save
// compiles anew.
std::string whole(const kestrix::Mission& m) {
  std::string out = kestrix::dumps(Value(m.mission));
  for (const kestrix::TableRef& t : wendral::trigger_section::triggers(m)) out += "\n" + t->meta().data.dump();
  return out;
}

// The ETA of the vehicle group's second point in a mission table.
Value second_eta(const kestrix::Table& mission) {
  const kestrix::Table* country =
      mission.find("coalition")->table()->find("blue")->table()->find("country")->table()->entry_at(0).value.table();
  const kestrix::Table* group = country->find("vehicle")->table()->find("group")->table()->entry_at(0).value.table();
  return *group->find("route")->table()->find("points")->table()->entry_at(1).value.table()->find("ETA");
}

class RefusedSave : public ::testing::Test {
 protected:
  void SetUp() override {
    wendral::model_rules::install();
    wendral::trigger_section::install();
    wendral::group_removal::install();
    wendral::route_eta::install();
    env_.set("DCS_SAVED_GAMES", (tmp_ / "profile").string());
    env_.set("DCS_INSTALL_PATH", VOCABULARY);
    env_.set("WENDRAL_DATA_DIR", (tmp_ / "terrain").string());
    fs::create_directories(tmp_ / "profile" / "Config");
  }
  void TearDown() override { wendral::set_save_step_hook({}); }
  test_support::ScopedEnv env_;
  test_support::TempDir tmp_;
  wendral::SessionManager pool_;
};

// A mission saved once, then given a trigger whose condition names unit 9999 and whose first action group 999 (neither
// in the mission), and a vehicle route whose second arrival time is stale (the save computes it anew).
std::string saved_with_dangling_trigger(wendral::SessionManager& pool, const fs::path& target) {
  const std::string id = pool.new_mission("Caucasus").session_id;
  pool.save(id, target.string());
  kestrix::Mission& m = *pool.get(id).mission;
  m.mission->set("trigrules",
                 table_of("{ comment = 'dangling', predicate = 'triggerOnce', rules = { { predicate = 'c_unit_alive', "
                          "unit = 9999 } }, actions = { { predicate = 'a_activate_group', group = 999 }, { predicate = "
                          "'a_set_flag', flag = '2' } } }"));
  m.mission->find("coalition")->table()->find("blue")->table()->set(
      "country",
      Value(table_of("{ id = 2, name = 'USA', vehicle = { group = { { groupId = 901, name = 'Column', start_time = 0, "
                     "units = { { unitId = 9010, type = 'M-1 Abrams', name = 'Column-1', x = 0, y = 0 } }, route = { "
                     "points = { { x = 0, y = 0, speed = 10, ETA = 0, ETA_locked = true, speed_locked = true, type = "
                     "'Turning Point', action = 'Off Road' }, { x = 1000, y = 0, speed = 10, ETA = 5, ETA_locked = "
                     "false, speed_locked = true, type = 'Turning Point', action = 'Off Road' } } } } } } }")));
  pool.get(id).dirty = false;  // as the mission: nothing unsaved but what the save repairs
  return id;
}

// Each refusal that comes after the repair ran: a file-size limit (the full disk's path: the archive's write fails
// with the system's error number), the folder removed while the file was written, the target replaced by another
// program while the file was written.
TEST_F(RefusedSave, ARefusedSaveLeavesTheSessionAsItWasAndTheNextSaveNamesTheRepair) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& target)> at_written;  // what happens once the save has written its file
    bool size_limit;
  };
  const Case cases[] = {
      {"past the file size limit", nullptr, true},
      {"the folder removed", [](const fs::path& target) { fs::remove_all(target.parent_path()); }, false},
      {"changed on disk while written",
       [](const fs::path& target) {
         std::ofstream(target.string() + ".other", std::ios::binary) << "another program's file";
         fs::rename(target.string() + ".other", target);
       },
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = tmp_ / ("out" + std::to_string(n++)) / "m.miz";
    const std::string id = saved_with_dangling_trigger(pool_, target);
    wendral::Session& s = pool_.get(id);
    const std::string before = whole(*s.mission);
    const std::string written_before = kestrix::dumps(Value(wendral::model_rules::mission_table(*s.mission)));
    const json reports = {s.repaired_on_save, s.warnings_on_save, s.kept_on_save, s.replaced_on_save,
                          s.cleared_on_save, s.mission->bookkeeping.save_changes, s.mission->bookkeeping.preserved};
    if (c.at_written)
      wendral::set_save_step_hook([&](std::string_view step) {
        if (step == "written") c.at_written(target);
      });
    struct rlimit unlimited {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    if (c.size_limit) {
      struct rlimit limit = unlimited;
      limit.rlim_cur = 1024;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    std::string refusal;
    try {
      pool_.save(id);
    } catch (const std::exception& e) {
      refusal = e.what();
    }
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
    wendral::set_save_step_hook({});
    ASSERT_FALSE(refusal.empty()) << "saved";
    EXPECT_TRUE(whole(*s.mission) == before) << "the held mission changed; refused: " << refusal;
    EXPECT_TRUE(kestrix::dumps(Value(wendral::model_rules::mission_table(*s.mission))) == written_before)
        << "the mission as a save writes it changed";
    EXPECT_EQ(json({s.repaired_on_save, s.warnings_on_save, s.kept_on_save, s.replaced_on_save, s.cleared_on_save,
                    s.mission->bookkeeping.save_changes, s.mission->bookkeeping.preserved}),
              reports);
    EXPECT_FALSE(s.dirty);
    EXPECT_EQ(s.source_path, target.string());

    // The save that writes removes both and names them; the session then holds the triggers as they were written.
    pool_.save(id, (tmp_ / ("again" + std::to_string(n)) / "m.miz").string());
    std::vector<std::string> removed;
    for (const json& e : s.repaired_on_save) removed.push_back(e["what"].get<std::string>() + " " + e["predicate"].dump());
    EXPECT_EQ(removed, (std::vector<std::string>{"trigger_condition_removed \"c_unit_alive\"",
                                                 "trigger_action_removed \"a_activate_group\""}));
    const std::string held = kestrix::dumps(*s.mission->mission->find("trigrules"));
    EXPECT_EQ(held.find("9999"), std::string::npos) << held;
    EXPECT_EQ(held.find("a_activate_group"), std::string::npos) << held;
    EXPECT_NE(held.find("a_set_flag"), std::string::npos) << held;
    // The arrival time is computed on the table written; the held route keeps what it stores.
    EXPECT_EQ(second_eta(*s.mission->mission), Value(std::int64_t{5}));
    EXPECT_EQ(second_eta(*wendral::model_rules::mission_table(*s.mission)), Value(100.0));
  }
}

}  // namespace
