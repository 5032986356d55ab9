// The game's own editor files and the editor-saved fixture missions: the vocabulary reads without a
// refusal, the compile gives back every trigger string a mission carries, and every mission opens and
// saves with its trigger section unchanged in value, with and without an installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "kestrix/lua_table.h"
#include "kestrix/zip_archive.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/trigger_section.h"
#include "../support/test_env.h"

namespace fs = std::filesystem;
using kestrix::Key;
using kestrix::Value;
using namespace wendral;

namespace {

const fs::path SHARED = WENDRAL_SHARED_FIXTURES;
const fs::path INSTALL = SHARED / "dcs-install";

// Gives an empty list when the folder is missing, which the RealMissions tests take as the sign to
// skip.
std::vector<fs::path> missions() {
  std::vector<fs::path> out;
  // directory_iterator would throw on a folder that does not exist.
  if (!fs::is_directory(SHARED / "miz")) return out;
  for (const auto& e : fs::directory_iterator(SHARED / "miz"))
    if (e.path().extension() == ".miz") out.push_back(e.path());
  // The iterator promises no order, so the paths are sorted to give the same order of output on
  // each run.
  std::sort(out.begin(), out.end());
  return out;
}

// A null table gives null, so lookups can be chained and checked once at the end.
const Value* at(const kestrix::Table* t, const char* key) { return t ? t->find(Key(key)) : nullptr; }

}  // namespace

TEST(RealEditorFiles, ReadWithoutRefusal) {
  if (!fs::exists(INSTALL / "MissionEditor/modules/me_trigrules.lua")) GTEST_SKIP() << "no shared install";
  auto defs = ed_triggers::definitions(INSTALL.string());
  // The two large lists have a lower bound, which leaves room for entries to be added, while the
  // trigger types are counted exactly.
  EXPECT_GT(defs->conditions.size(), 40u);
  EXPECT_GT(defs->actions.size(), 40u);
  EXPECT_EQ(defs->triggers.size(), 4u);
  // Telling definitions: the OR pseudo condition, a flag condition through FLAG_FIELD, a picture action
  // through out_picture_fields.
  ASSERT_TRUE(defs->conditions.find("or"));
  EXPECT_TRUE(defs->conditions.find("or")->pseudo);
  const auto* flag = defs->conditions.find("c_flag_is_true");
  ASSERT_TRUE(flag);
  // The size is asserted first because the next lines index the first field.
  ASSERT_EQ(flag->fields.size(), 1u);
  EXPECT_EQ(flag->fields[0].id, "flag");
  EXPECT_EQ(flag->fields[0].serialize, "null_transform");
  const auto* picture = defs->actions.find("a_out_picture");
  ASSERT_TRUE(picture);
  ASSERT_FALSE(picture->fields.empty());
  EXPECT_EQ(picture->fields[0].type, "file_img");
  // A second spelling of the same folder is served from the cache.
  const std::size_t reads = ed_triggers::reads_of(INSTALL.string());
  EXPECT_EQ(ed_triggers::definitions(INSTALL.string() + "//./")->conditions.size(), defs->conditions.size());
  EXPECT_EQ(ed_triggers::reads_of(INSTALL.string()), reads);
}

// Each string in the files ends in one of three groups: equal to the compiled one, equal once the
// start delay is dropped, or different. The last group must stay empty.
TEST(RealEditorFiles, CompileGivesBackEveryTriggerString) {
  if (!fs::exists(INSTALL / "MissionEditor/modules/me_trigrules.lua")) GTEST_SKIP() << "no shared install";
  auto defs = ed_triggers::definitions(INSTALL.string());
  std::size_t compared = 0, differing = 0, start_delays = 0;
  // An older editor wrote its sound and text actions without the start delay the current one adds.
  auto without_start_delay = [](std::string s) {
    // Cuts the three characters of ", 0" and leaves the bracket: "f(5, false, 0)" becomes "f(5,
    // false)". The search goes on from the bracket, so one argument is dropped per call: "f(0, 0,
    // 0)" becomes "f(0, 0)". A real last argument of 0 is cut as well, which is why both sides go
    // through this before they are compared.
    for (std::size_t at = s.find(", 0)"); at != std::string::npos; at = s.find(", 0)", at)) s.erase(at, 3);
    return s;
  };
  for (const auto& file : missions()) {
    model_rules::LoadReport report;
    auto mission = mission_loader::open(file.string(), report);
    const kestrix::Table& mt = *mission->mission;
    // Rules and actions refer to a group by id, while the compiled Lua carries its name, so the
    // compile needs this map.
    const auto names = trigger_section::group_names_of(*mission);
    // Without a trig table this is null, the lookups below give null too, and the mission adds
    // nothing to the counts.
    const kestrix::Table* trig = at(&mt, "trig") ? at(&mt, "trig")->table() : nullptr;
    std::int64_t n = 0;
    for (const Value& entry : ed_triggers::_ordered(at(&mt, "trigrules"))) {
      // Strings are matched by place, counted from 1. The count goes up before anything can be
      // skipped, so a trigger without a string does not shift the ones after it.
      ++n;
      for (const char* part : {"conditions", "actions"}) {
        const Value* strings = at(trig, part);
        const Value* file_string = strings && strings->table() ? strings->table()->find(Key(n)) : nullptr;
        // A missing string or a value that is not text leaves nothing to compare.
        if (!file_string || !file_string->if_text()) continue;
        std::string compiled;
        try {
          // Conditions need just the rule list. Actions need the whole entry and its place,
          // because the string ends with the trigger's self-removal, such as
          // mission.trig.func[3]=nil for the third.
          compiled = std::string(part) == "conditions"
                         ? ed_triggers::compile_conditions(at(entry.table(), "rules"), *defs, names)
                         : ed_triggers::compile_actions(entry, n, *defs, names);
        } catch (const std::exception& e) {
          // A refusal becomes a text that matches no string of a file, so it is counted as a
          // difference and the remaining triggers are still compared.
          compiled = std::string("<refused: ") + e.what() + ">";
        }
        ++compared;
        // The first half keeps strings that are already equal from being counted as gaining the
        // delay.
        if (compiled != *file_string->if_text() &&
            without_start_delay(compiled) == without_start_delay(*file_string->if_text())) {
          ++start_delays;
        } else if (compiled != *file_string->if_text()) {
          ++differing;
          // Differences are printed and counted here and judged after the loop, so one run lists
          // them all.
          std::cout << file.filename().string() << " trig." << part << "[" << n << "]\n  file:     "
                    << *file_string->if_text() << "\n  compiled: " << compiled << "\n";
        }
      }
    }
  }
  std::cout << compared << " strings compared, " << start_delays << " gain the start delay, " << differing
            << " differ otherwise\n";
  // Without a lower bound, zero differences could also mean that hardly anything was compared.
  EXPECT_GT(compared, 100u);
  EXPECT_EQ(differing, 0u);
}

namespace {

// Reads the mission text straight from the archive, without the loader, so the comparison has a
// side that the trigger section code has not handled.
kestrix::TableRef file_table(const fs::path& file) {
  kestrix::ZipReader zip(file.string());
  return *kestrix::loads(zip.read("mission"))->find("mission")->if_table();
}

// The strings of a compiled-string table with the start delays an older editor left out dropped.
Value without_start_delays(const Value* strings) {
  // Builds a new table and leaves the input as it is. A missing list gives an empty table, and a
  // value that is not text becomes an empty string.
  kestrix::TableRef out = kestrix::Table::make();
  if (!strings || !strings->table()) return Value(out);
  for (const auto& e : *strings->table()) {
    std::string s = e.value.if_text() ? *e.value.if_text() : "";
    for (std::size_t at = s.find(", 0)"); at != std::string::npos; at = s.find(", 0)", at)) s.erase(at, 3);
    out->set(e.key, Value(s));
  }
  return Value(out);
}

// How many compiled strings a save wrote other than the file had them (the start delays it adds).
std::size_t rewritten = 0;

// A failed ASSERT returns from this function alone, so the caller's loop goes on with the next
// mission. Differing strings are added to rewritten, which the caller must reset beforehand.
void expect_section_kept(const fs::path& file, bool with_install) {
  model_rules::LoadReport report;
  auto mission = mission_loader::open(file.string(), report);
  // This is the table as a save would build it; no file is written.
  const kestrix::TableRef saved = model_rules::mission_table(*mission);
  const kestrix::TableRef original = file_table(file);
  const std::string name = file.filename().string() + (with_install ? " (installed)" : " (no install)");
  for (const char* key : {"trigrules", "triggers", "goals", "result"}) {
    const Value* a = original->find(Key(key));
    const Value* b = saved->find(Key(key));
    // The saved table must hold all four keys, even one that the file lacks; values are compared
    // where the file has the key.
    ASSERT_TRUE(b) << name << " " << key;
    if (a) {
      EXPECT_TRUE(*a == *b) << name << " " << key << "\nfile:  " << kestrix::dumps(*a) << "\nsaved: " << kestrix::dumps(*b);
    }
  }
  const kestrix::Table* ft = original->find("trig")->table();
  const kestrix::Table* st = saved->find("trig")->table();
  // The loop runs over the file's keys, so whatever a save adds to trig beyond them is not
  // compared.
  for (const auto& e : *ft) {
    const Value* b = st->find(e.key);
    ASSERT_TRUE(b) << name << " trig." << e.key.text_form();
    const bool strings = e.key.text_form() == "conditions" || e.key.text_form() == "actions";
    // A string that is missing from the saved table counts as rewritten, just like one that
    // changed.
    if (strings)
      for (const auto& s : *e.value.table())
        if (const Value* now = b->table() ? b->table()->find(s.key) : nullptr; !now || !(*now == s.value)) ++rewritten;
    // With an installation the strings are compiled anew and may gain the start delay, so it is
    // dropped on both sides. Without one they are the file's own and must match exactly.
    if (strings && with_install)
      EXPECT_TRUE(without_start_delays(&e.value) == without_start_delays(b)) << name << " trig." << e.key.text_form();
    else
      EXPECT_TRUE(e.value == *b) << name << " trig." << e.key.text_form() << "\nfile:  " << kestrix::dumps(e.value)
                                 << "\nsaved: " << kestrix::dumps(*b);
  }
}

}  // namespace

TEST(RealMissions, OpenAndSaveKeepTheTriggerSectionWithoutAnInstall) {
  if (missions().empty()) GTEST_SKIP() << "no shared missions";
  trigger_section::install();
  test_support::TempDir nothing;
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", nothing.str());
  // The counter is shared by both tests and may still hold the total of the other one.
  rewritten = 0;
  for (const auto& file : missions()) expect_section_kept(file, false);
  // With no definitions to compile from, each string has to come back exactly as the file held it.
  EXPECT_EQ(rewritten, 0u);
}

TEST(RealMissions, OpenAndSaveKeepTheTriggerSectionWithTheInstall) {
  if (missions().empty() || !fs::exists(INSTALL / "MissionEditor/modules/me_trigrules.lua"))
    GTEST_SKIP() << "no shared missions or install";
  trigger_section::install();
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", INSTALL.string());
  // Shows that the definitions can be read before the loop starts, so that a wrong count at the
  // end is not put down to a missing vocabulary.
  ASSERT_NO_THROW(ed_triggers::definitions());
  rewritten = 0;
  for (const auto& file : missions()) expect_section_kept(file, true);
  // The older files' sound and text actions gain the start delay, as a save in the editor gives them.
  EXPECT_EQ(rewritten, 32u);
}
