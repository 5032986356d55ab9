// The trigger rules of the editor's own files, with the game's trigger definitions installed: validate takes no
// field that a rule's predicate does not read for a reference, and deleting any group, then saving, names every rule
// that went and leaves none naming a group, unit or zone the mission lacks. Beside the shared files, a copy of
// a_out_picture.miz whose trigger also holds a flag condition and a script action with fields their earlier
// predicates left in them, as the editor leaves them.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "kestrix/lua_table.h"
#include "kestrix/table_text.h"
#include "wendral/gamedata/ed_rule_fields.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/triggers/rule_refs.h"
#include "wendral/triggers/trigger_section.h"
#include "../support/test_env.h"
#include "../write/support.h"

namespace {

namespace fs = std::filesystem;
using write_test::Call;
using write_test::json;
using write_test::Server;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

const fs::path SHARED = WENDRAL_SHARED_FIXTURES;
const std::string PICTURES = "a_out_picture.miz";
const std::string LEFTOVERS = "a_out_picture.miz with leftover fields";

// The flag condition and the script action the copy of a_out_picture.miz gains: a zone, a group and an airfield
// left by an earlier predicate of the condition, the unit of group 3 by one of the action.
void add_leftovers(kestrix::Mission& m) {
  const TableRef t = kestrix::loads(
      "c = { predicate = 'c_flag_equals', flag = '1', value = 1, zone = 153, group = 3, airdromelist = 12 } "
      "a = { predicate = 'a_do_script_file', file = 'ResKey_Action_6', unit = 3 }");
  Table& trigger = *wendral::trigger_section::triggers(m).at(0);
  trigger.find("rules")->table()->set(kestrix::Key(1), *t->find("c"));
  Table& actions = *trigger.find("actions")->table();
  actions.set(kestrix::Key(static_cast<std::int64_t>(kestrix::_lua_list(trigger.find("actions")).size()) + 1),
              *t->find("a"));
  wendral::trigger_section::mark_conditions_touched(trigger);
  wendral::trigger_section::mark_actions_touched(trigger);
}

// The editor's files and the copy with leftover fields, each opened afresh in `s` as `each` needs it.
std::vector<std::string> files() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(SHARED / "miz"))
    if (e.path().extension() == ".miz") out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  out.push_back(LEFTOVERS);
  return out;
}

std::string open(Server& s, const std::string& file) {
  const std::string id = s.pool().open((SHARED / "miz" / (file == LEFTOVERS ? PICTURES : file)).string()).session_id;
  if (file == LEFTOVERS) add_leftovers(*s.session(id).mission);
  return id;
}

// The rules of each trigger (conditions, then actions) and goal, OR markers aside: they name nothing, and the
// editor drops those a removal leaves at the end without a word. The rules are held, so that those removed stay
// readable.
using Rules = std::map<const Table*, std::vector<Value>>;
Rules rules_of(const kestrix::Mission& m) {
  Rules out;
  auto add = [&](const Table* holder, const Value* list) {
    std::vector<Value>& rules = out[holder];
    for (const Value& r : wendral::ed_triggers::_ordered(list))
      if (const Table* t = r.table(); t && kestrix::text_field(t, "predicate").value_or("") != "or") rules.push_back(r);
  };
  for (const TableRef& t : wendral::trigger_section::triggers(m)) {
    add(t.get(), t->find("rules"));
    add(t.get(), t->find("actions"));
  }
  for (const TableRef& g : wendral::trigger_section::goals(m)) add(g.get(), g->find("rules"));
  return out;
}

// The rules that went between `before` and `after` that neither a removal of their own nor their trigger's is named
// for: `named` holds, per trigger or goal, the predicates of the rules named as removed, and `gone` the triggers
// named as removed.
std::vector<std::string> unnamed(const Rules& before, const Rules& after,
                                 std::map<const Table*, std::multiset<std::string>> named,
                                 const std::set<const Table*>& gone) {
  std::vector<std::string> out;
  for (const auto& [holder, rules] : before) {
    const auto kept = after.find(holder);
    for (const Value& rule : rules) {
      const Table* r = rule.table();
      if (kept != after.end() &&
          std::any_of(kept->second.begin(), kept->second.end(), [&](const Value& k) { return k.table() == r; }))
        continue;
      if (gone.count(holder)) continue;
      const std::string predicate = kestrix::text_field(r, "predicate").value_or("");
      auto& names = named[holder];
      if (const auto it = names.find(predicate); it != names.end()) names.erase(it);
      else out.push_back(predicate + " of " + kestrix::text_field(holder, "comment").value_or(""));
    }
  }
  return out;
}

// The references to groups, units and zones the mission lacks, as the rules' predicates read them.
std::vector<std::string> missing_objects(const kestrix::Mission& m) {
  using Kind = wendral::rule_refs::Held::Kind;
  std::vector<std::string> out;
  for (const auto& r : wendral::rule_refs::missing(m))
    if (r.kind == Kind::Group || r.kind == Kind::Unit || r.kind == Kind::Zone)
      out.push_back(wendral::rule_refs::sentence(r));
  return out;
}

class EditorRules : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(SHARED / "miz" / PICTURES) || !fs::is_directory(SHARED / "dcs-install"))
      GTEST_SKIP() << "no shared fixtures at " << SHARED;
    env_.set("DCS_INSTALL_PATH", (SHARED / "dcs-install").string());
  }
  test_support::ScopedEnv env_;
};

// Each of validate's reference errors names a field the rule's predicate reads as naming that kind of object.
TEST_F(EditorRules, ValidateTakesNoFieldItsPredicateDoesNotReadForAReference) {
  const std::regex ref(R"(^Trigger (\d+) \(.*\), (condition|action) (\d+) \((\w+)\) names (group|unit|zone) .*)");
  Server s;
  std::size_t triggers = 0;
  for (const std::string& file : files()) {
    SCOPED_TRACE(file);
    const std::string id = open(s, file);
    const kestrix::Mission& m = *s.session(id).mission;
    triggers += wendral::trigger_section::triggers(m).size();
    const Call v = s.call("validate", {{"mission_id", id}});
    ASSERT_FALSE(v.refused) << v.text;
    for (const std::string e : v.reply["errors"]) {
      std::smatch got;
      if (!std::regex_match(e, got, ref)) continue;
      const bool action = got[2] == "action";
      const auto* fields = wendral::ed_rule_fields::fields(got[4].str(), action);
      if (!fields) continue;  // a predicate the definitions lack is read by its stored keys
      using Names = wendral::ed_rule_fields::Names;
      const std::string kind = got[5];
      EXPECT_TRUE(std::any_of(fields->begin(), fields->end(), [&](const auto& f) {
        return f.names && ((kind == "group" && (*f.names == Names::Group || *f.names == Names::Task)) ||
                           (kind == "unit" && (*f.names == Names::Unit || *f.names == Names::Cargo)) ||
                           (kind == "zone" && *f.names == Names::Zone));
      })) << e;
    }
    // The copy is as sound as the file it was made from: what its two rules hold names nothing.
    if (file == LEFTOVERS) {
      const json plain = s.call("validate", {{"mission_id", open(s, PICTURES)}}).reply;
      EXPECT_EQ(v.reply["errors"], plain["errors"]);
      EXPECT_EQ(v.reply["ok"], true);
    }
  }
  EXPECT_GT(triggers, 0u);
}

// Deleting each group of each file that holds triggers or goals, then saving: validate finds no error it did not find
// before, every rule that went is named by the deletion or by the save, and the saved mission names no group, unit or
// zone it lacks.
TEST_F(EditorRules, DeletingAnyGroupThenSavingNamesEveryRuleThatWentAndLeavesNoneNamingWhatIsGone) {
  Server s;
  const fs::path out = fs::temp_directory_path() / ("wendral-editor-rules-" + std::to_string(::getpid()) + ".miz");
  std::size_t deletions = 0;
  for (const std::string& file : files()) {
    SCOPED_TRACE(file);
    const std::string first = open(s, file);
    const kestrix::Mission& opened = *s.session(first).mission;
    if (wendral::trigger_section::triggers(opened).empty() && wendral::trigger_section::goals(opened).empty()) {
      s.pool().close(first);
      continue;
    }
    const json errors = s.call("validate", {{"mission_id", first}}).reply["errors"];
    ASSERT_EQ(missing_objects(opened), std::vector<std::string>{});
    const std::set<std::int64_t> groups = wendral::group_removal::group_ids_in(*opened.mission);
    s.pool().close(first);
    for (const std::int64_t group : groups) {
      SCOPED_TRACE("group " + std::to_string(group));
      const std::string id = open(s, file);
      const kestrix::Mission& m = *s.session(id).mission;
      const Rules before = rules_of(m);
      const std::vector<TableRef> triggers = wendral::trigger_section::triggers(m);
      const auto goals = wendral::trigger_section::goals_by_side_index(m);
      auto goal = [&](const json& e) -> const Table* {
        for (const auto& [g, gi] : goals)
          if (gi == e["goal_index"] && wendral::trigger_section::goal_side(*g) == e["side"]) return g.get();
        return nullptr;
      };
      std::map<const Table*, std::multiset<std::string>> named;
      std::set<const Table*> gone;
      const Call deleted = s.call("delete_group", {{"mission_id", id}, {"group_id", group}});
      ASSERT_FALSE(deleted.refused) << deleted.text;
      for (const char* key : {"conditions_removed", "actions_removed"})
        for (const json& e : deleted.reply["triggers_changed"][key])
          named[triggers.at(e["trigger_index"]).get()].insert(e["predicate"].get<std::string>());
      for (const json& e : deleted.reply["triggers_changed"]["triggers_removed"])
        gone.insert(triggers.at(e["trigger_index"]).get());
      for (const json& e : deleted.reply["goal_rules_removed"]) named[goal(e)].insert(e["predicate"].get<std::string>());
      if (const json& clear = deleted.reply["tree_clear"]; !clear.is_null()) {
        const Table* t = triggers.at(clear["trigger_index"]).get();
        named[t].insert("a_remove_scene_objects");
        if (clear["trigger_removed"] == true) gone.insert(t);
      }
      // The save names its own removals by the indexes after the deletion.
      const std::vector<TableRef> left = wendral::trigger_section::triggers(m);
      const Call saved = s.call("save_miz", {{"mission_id", id}, {"path", out.string()}});
      ASSERT_FALSE(saved.refused) << saved.text;
      for (const json& e : saved.reply.value("repaired", json::array())) {
        if (e["what"] == "trigger_condition_removed" || e["what"] == "trigger_action_removed")
          named[left.at(e["trigger_index"]).get()].insert(e["predicate"].get<std::string>());
        else if (e["what"] == "trigger_removed") gone.insert(left.at(e["trigger_index"]).get());
        else if (e["what"] == "goal_rule_removed") named[goal(e)].insert(e["predicate"].get<std::string>());
      }
      EXPECT_EQ(unnamed(before, rules_of(m), named, gone), std::vector<std::string>{})
          << deleted.reply["triggers_changed"].dump() << "\n" << saved.reply.value("repaired", json::array()).dump();
      EXPECT_EQ(missing_objects(m), std::vector<std::string>{});
      // No error is new: validate's ok holds where it held, and changes only where the group was what was wrong.
      const Call v = s.call("validate", {{"mission_id", id}});
      for (const json& e : v.reply["errors"]) EXPECT_NE(std::find(errors.begin(), errors.end(), e), errors.end()) << e;
      s.pool().close(id);
      ++deletions;
    }
  }
  fs::remove(out);
  EXPECT_GT(deletions, 0u);
}

}  // namespace
