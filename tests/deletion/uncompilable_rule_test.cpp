// A file whose trigger rule holds a value the game's compile cannot write (a message to the groups {6, 7}, where
// the compile writes one group): the open names it, its triggers keep the file's compiled Lua, and no tool leaves the
// mission unsavable.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../archive/miz_fixture.h"
#include "../dcs/dcs_env.h"
#include "../write/support.h"

namespace {

using write_test::Call;
using write_test::json;
using write_test::Server;
namespace fs = std::filesystem;

const std::filesystem::path FIXTURE = fs::path(WENDRAL_TEST_FIXTURES) / "uncompilable-rule" / "mission";
const std::string VOCABULARY = std::string(WENDRAL_TEST_FIXTURES) + "/deletion-install";

std::string fixture_text() {
  std::ifstream in(FIXTURE);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> messages_of(const json& entries, const char* category) {
  std::vector<std::string> out;
  for (const json& e : entries)
    if (e.value("category", "") == category) out.push_back(e["message"]);
  return out;
}

// The crafted mission `text` written as `name` in `dir` and opened in `s` over the trigger definitions: the reply,
// its session id and the sentences of its rule values the compile cannot write.
struct Opened {
  Call reply;
  std::string id;
  std::vector<std::string> named;
};
Opened open_crafted(Server& s, miz_fixture::TempDir& dir, const char* name, const std::string& text) {
  const fs::path file = miz_fixture::write_miz(dir, name, miz_fixture::small_mission(text));
  Opened o{s.call("open_miz", {{"path", file.string()}}), "", {}};
  if (o.reply.refused) return o;
  o.id = o.reply.reply["mission_id"];
  o.named = messages_of(o.reply.reply["unknown_types"], "trigger_rule_value");
  return o;
}

TEST(UncompilableRule, TheOpenNamesItAndNoToolLeavesTheMissionUnsavable) {
  dcs_test::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", VOCABULARY);
  miz_fixture::TempDir dir;
  Server s;
  const Opened opened = open_crafted(s, dir, "crafted.miz", fixture_text());
  ASSERT_FALSE(opened.reply.refused) << opened.reply.text;
  const std::string id = opened.id;
  const std::vector<std::string>& named = opened.named;
  ASSERT_EQ(named.size(), 2u) << opened.reply.reply.dump();
  EXPECT_EQ(named[0].rfind("Trigger 0 ('go'): its action 1 cannot be compiled (a_out_text_delay_g, under 'group': a "
                           "table stands where the game's compile writes a single value), so it names nothing. Its "
                           "actions are written as the file compiled them",
                           0),
            0u)
      << named[0];
  EXPECT_EQ(named[1].rfind("Trigger 1 ('stale'): its action 1 cannot be compiled", 0), 0u) << named[1];

  // The save's repair of trigger 1 (its activation of group 99) is held back and said, and the file's Lua is kept.
  const auto save = [&](const char* name) {
    const Call saved = s.call("save_miz", {{"mission_id", id}, {"path", (dir / name).string()}});
    EXPECT_FALSE(saved.refused) << saved.text;
    return saved;
  };
  const Call first = save("first.miz");
  const std::string warned = first.reply.dump();
  EXPECT_NE(warned.find("Trigger 1 ('stale') keeps its a_activate_group action, which the Mission Editor's save "
                        "removes, and its actions as the file compiled them: its action 1 cannot be compiled"),
            std::string::npos)
      << warned;
  const std::string saved_mission = miz_fixture::contents(dir / "first.miz").data.at("mission");
  EXPECT_NE(saved_mission.find(R"(a_activate_group(\"\"); a_out_text_delay_g(\"Six\", \"Late\", 10);)"),
            std::string::npos);

  // Group 6's deletion would take an action out of trigger 0, whose actions could then not be compiled: refused,
  // nothing changed.
  const std::string before = write_test::saved_state(s.session(id));
  const Call refused = s.call("delete_group", {{"mission_id", id}, {"group_id", 6}});
  ASSERT_TRUE(refused.refused) << refused.text;
  EXPECT_EQ(refused.text,
            "delete_group would take the a_activate_group action out of Trigger 0 ('go'), so its actions would be "
            "compiled again, but its action 1 cannot be compiled (a_out_text_delay_g, under 'group': a table stands "
            "where the game's compile writes a single value), so no save could write the mission. Replace that rule "
            "with modify_trigger or modify_goal (or set_raw_lua for a goal's), or delete it with delete_trigger or "
            "delete_goal, then delete again. Nothing was changed.");
  EXPECT_EQ(write_test::saved_state(s.session(id)), before);

  // A goal rule written to hold a table is refused too, and the section reads as before.
  const Call raw = s.call("set_raw_lua", {{"mission_id", id}, {"path", "goals[1].rules[1].flag"}, {"value", {3, 4}}});
  ASSERT_TRUE(raw.refused) << raw.text;
  EXPECT_NE(raw.text.find("goals[1]: its rule 0 cannot be compiled (c_flag_is_true, under 'flag': a table stands"),
            std::string::npos)
      << raw.text;
  EXPECT_EQ(write_test::saved_state(s.session(id)), before);

  // Group 7, which the message names in no way the game reads, goes; every read and save still works.
  const Call seven = s.call("delete_group", {{"mission_id", id}, {"group_id", 7}});
  ASSERT_FALSE(seven.refused) << seven.text;
  EXPECT_EQ(seven.reply["triggers_changed"]["actions_removed"], json::array());
  for (const char* path : {"trig", "trigrules", "goals"}) {
    const Call read = s.call("get_raw_lua", {{"mission_id", id}, {"path", path}});
    EXPECT_FALSE(read.refused) << path << ": " << read.text;
  }
  save("second.miz");
  // Once trigger 0's actions are replaced, group 6 goes with its activation.
  ASSERT_FALSE(s.call("modify_trigger", {{"mission_id", id}, {"trigger_index", 0},
                                         {"actions", {{{"type", "ActivateGroup"}, {"params", {{"group_id", 6}}}}}}})
                   .refused);
  const Call six = s.call("delete_group", {{"mission_id", id}, {"group_id", 6}});
  ASSERT_FALSE(six.refused) << six.text;
  save("third.miz");
}

}  // namespace

namespace {

// The crafted file with no compiled Lua for its triggers' actions.
std::string without_compiled_actions() {
  std::string text = fixture_text();
  const std::size_t at = text.find("    [\"actions\"] = {\n      [1] = \"a_activate_group");
  const std::size_t end = text.find("    },\n", at) + 7;
  return text.substr(0, at) + "    [\"actions\"] = {},\n" + text.substr(end);
}

}  // namespace

// The same file without the compiled Lua of its triggers' actions: the open names each list it cannot compile,
// validate warns of it, and every save keeps the rules as the file holds them, with no compiled Lua for them, and
// says so.
TEST(UncompilableRule, WithoutItsCompiledTextTheSaveKeepsItAsTheFileHoldsIt) {
  dcs_test::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", VOCABULARY);
  miz_fixture::TempDir dir;
  const std::string text = without_compiled_actions();
  ASSERT_EQ(text.find("a_activate_group(\\\"\\\")"), std::string::npos);
  Server s;
  const Opened opened = open_crafted(s, dir, "bare.miz", text);
  ASSERT_FALSE(opened.reply.refused) << opened.reply.text;
  const std::string id = opened.id;
  const std::vector<std::string>& named = opened.named;
  ASSERT_EQ(named.size(), 2u) << opened.reply.reply.dump();
  const std::string said =
      "Trigger 0 ('go'): its action 1 cannot be compiled (a_out_text_delay_g, under 'group': a table stands where the "
      "game's compile writes a single value), so it names nothing. The file has no compiled Lua for its actions, so "
      "they are written with none, as the file holds them, and DCS runs none of them. Replace that rule with "
      "modify_trigger or modify_goal (or set_raw_lua for a goal's), or delete it with delete_trigger or delete_goal.";
  EXPECT_EQ(named[0], said);
  const Call checked = s.call("validate", {{"mission_id", id}});
  ASSERT_FALSE(checked.refused) << checked.text;
  std::vector<std::string> warned;
  for (const json& w : checked.reply["warnings"])
    if (w.get<std::string>().find("cannot be compiled") != std::string::npos) warned.push_back(w);
  EXPECT_EQ(warned, named);
  for (const char* name : {"first.miz", "second.miz"}) {
    SCOPED_TRACE(name);
    const Call saved = s.call("save_miz", {{"mission_id", id}, {"path", (dir / name).string()}});
    ASSERT_FALSE(saved.refused) << saved.text;
    const std::string warnings = saved.reply.dump();
    EXPECT_NE(warnings.find("Trigger 0 ('go') is written with no compiled Lua for its actions, as the file holds it"),
              std::string::npos)
        << warnings;
    const std::string mission = miz_fixture::contents(dir / name).data.at("mission");
    EXPECT_EQ(mission.find("a_out_text_delay_g("), std::string::npos);
    // The rules stand as the file holds them: a table of two groups, and trigger 1's activation of group 99.
    const kestrix::TableRef saved_mission = *kestrix::loads(mission)->find("mission")->if_table();
    const kestrix::Table& rules = *saved_mission->find("trigrules")->table();
    const kestrix::Table& stale = *rules.find(kestrix::Key(2))->table()->find("actions")->table();
    EXPECT_EQ(kestrix::whole_number(stale.find(kestrix::Key(1))->table()->find("group")), 99);
    EXPECT_TRUE(stale.find(kestrix::Key(2))->table()->find("group")->table());
  }
  // The saved file opens as the crafted one did.
  const Call again = s.call("open_miz", {{"path", (dir / "first.miz").string()}});
  ASSERT_FALSE(again.refused) << again.text;
  EXPECT_EQ(messages_of(again.reply["unknown_types"], "trigger_rule_value"), named);
}

// Without the installed game's trigger definitions the open and validate still name a table where a rule names one
// group, unit or zone, by the shipped table of what each rule's fields name.
TEST(UncompilableRule, WithoutTheDefinitionsTheOpenNamesItByTheShippedFields) {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir install;
  env.set("DCS_INSTALL_PATH", install.install("dcs"));
  miz_fixture::TempDir dir;
  Server s;
  const Opened opened = open_crafted(s, dir, "bare.miz", without_compiled_actions());
  ASSERT_FALSE(opened.reply.refused) << opened.reply.text;
  ASSERT_EQ(opened.named.size(), 2u) << opened.reply.reply.dump();
  EXPECT_EQ(opened.named[1],
            "Trigger 1 ('stale'): its action 1 cannot be compiled (a_out_text_delay_g, under 'group': a table stands "
            "where the game's compile writes a single value), so it names nothing. The file has no compiled Lua for "
            "its actions, and no save can write them without the installed game's trigger definitions. Replace that "
            "rule with modify_trigger or modify_goal (or set_raw_lua for a goal's), or delete it with delete_trigger "
            "or delete_goal.");
  const Call checked = s.call("validate", {{"mission_id", opened.id}});
  ASSERT_FALSE(checked.refused) << checked.text;
  std::vector<std::string> warned;
  for (const json& w : checked.reply["warnings"])
    if (w.get<std::string>().find("cannot be compiled") != std::string::npos) warned.push_back(w);
  EXPECT_EQ(warned, opened.named);
  // The crafted file with its compiled Lua is named too, and its save keeps that Lua without the definitions.
  const Opened compiled = open_crafted(s, dir, "crafted.miz", fixture_text());
  ASSERT_EQ(compiled.named.size(), 2u);
  EXPECT_NE(compiled.named[0].find("Its actions are written as the file compiled them"), std::string::npos)
      << compiled.named[0];
}
