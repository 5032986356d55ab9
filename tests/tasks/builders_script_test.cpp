// The script and message commands through the task door: the stored forms, the compile check of inline
// Lua and of every copy of a mission's script file, and the refusals in their order.
#include <gtest/gtest.h>

#include "door_env.h"
#include "wendral/install/lua_check.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/tasks/task_door.h"

namespace {

using namespace tasks_test;
using door_test::wrapped;
namespace td = wendral::task_door;
namespace tb = wendral::task_builders;
namespace pk = wendral::param_kinds;
namespace lc = wendral::lua_check;

// The stub loader throws this text, and NOT_LOADED repeats it inside its brackets. If either
// wording changes alone, the comparisons in the unchecked-scripts test fail.
const std::string UNLOADABLE = "no DCS install is in use";
// Starts with a colon because the test puts the task's name in front: "RunScript" + NOT_LOADED
// gives "RunScript: its Lua was not checked -- ...".
const std::string NOT_LOADED =
    ": its Lua was not checked -- DCS's own Lua could not be loaded (no DCS install is in use). The Mission Editor "
    "refuses a script that does not compile; check it there.";

// Joins the task's name and Lua's own message into the refusal expected for a script that does not
// compile. The Lua message carries the chunk name and line, as in "bad.lua:1: unexpected symbol
// near '='", so a case also proves which copy was at fault.
std::string does_not_compile(const std::string& what, const std::string& lua_message) {
  return what + ": the Lua does not compile -- " + lua_message + ". The Mission Editor refuses it with that message.";
}

class ScriptBuilders : public tasks_test::RegisteredBuilders {
 protected:
  void SetUp() override {
    RegisteredBuilders::SetUp();
    // A sound, and script files under keys of their own: one language or several, good or not, present or not.
    kestrix::ArchiveStore& a = m->archive;
    file("ResKey_Sound", "DEFAULT", "radio.ogg", "OggS");
    file("ResKey_Good", "DEFAULT", "good.lua", "x = 1");
    // An empty string still writes an archive member, so this file is present with no bytes. It
    // compiles and the task is built without a note, unlike ResKey_Missing below, which has a name
    // but no member.
    file("ResKey_Empty", "DEFAULT", "empty.lua", "");
    file("ResKey_Bad", "DEFAULT", "bad.lua", "x = = 1");
    file("ResKey_Missing", "DEFAULT", "missing.lua", std::nullopt);
    file("ResKey_RuBad", "DEFAULT", "ru.lua", "x = 1");
    // The DEFAULT copy of this key compiles and the RU one does not, so a check that stopped after
    // a good DEFAULT would let the script through.
    file("ResKey_RuBad", "RU", "ru.lua", "if x then");
    file("ResKey_BothBad", "RU", "both.lua", "y = = 2");
    file("ResKey_BothBad", "DEFAULT", "both.lua", "local a\nb = = 2");
    // Added EN before CN: the check still takes CN first.
    file("ResKey_Order", "DEFAULT", "order.lua", "x = 1");
    file("ResKey_Order", "EN", "order.lua", "en = = 1");
    file("ResKey_Order", "CN", "order.lua", "cn = = 1");
    // A language naming a file the archive lacks is passed over.
    file("ResKey_RuOnlyCopy", "DEFAULT", "gone.lua", std::nullopt);
    file("ResKey_RuOnlyCopy", "RU", "ru_copy.lua", "x = = 3");
    (void)a;
  }
  void TearDown() override {
    // The loader is set through a free function, not held by the fixture, so a stub left by a test
    // would reach the tests after it. An empty function brings the usual loading back.
    lc::set_loader_for_tests({});
    RegisteredBuilders::TearDown();
  }
  // Adds one copy of a resource: the key and file name go into the language's table, the bytes
  // into the archive under the path made from language and name. Calling it again with the same
  // key and another language gives the key a further copy. With nullopt for the bytes only the
  // table entry is written.
  void file(const std::string& key, const std::string& language, const std::string& name,
            std::optional<std::string> bytes) {
    // Taken by reference so that a table made on the next line is stored in the archive itself.
    // The first file of a language creates its table, and later ones add to it.
    kestrix::TableRef& table = m->archive.resources[language];
    if (!table) table = kestrix::Table::make();
    table->set(key, kestrix::Value(name));
    if (bytes) m->archive.members.set(kestrix::_table_path(language, name), *bytes);
  }
  // Makes every later load throw LuaUnavailable, until the loader is set again or TearDown clears
  // it.
  static void lua_unavailable() {
    lc::set_loader_for_tests([]() -> lc::LuaLibrary { throw lc::LuaUnavailable(UNLOADABLE); });
  }
  // Built with the fixture object, so it already exists when SetUp writes the resource files into
  // its archive.
  std::unique_ptr<kestrix::Mission> m = door_test::mission();
  // Supplies the verb in "Nothing was added." for as long as the fixture lives. A scope opened
  // inside a test takes over from it, as the "changed" one does below.
  pk::RefusedWasScope verb{"added"};
};

TEST_F(ScriptBuilders, StoredForms) {
  // The bool says whether the mission is passed. The rows show script, lua and text all landing in
  // "command", a duration of 5 and loop false when not given, and an empty subtitle left out of
  // the stored form. ResKey_Bad is built in the last row because without a mission there is no
  // archive to compile it from.
  const std::vector<std::tuple<const char*, json, bool, json>> cases = {
      {"RunScript", {{"script", "a = 1"}}, true, wrapped("Script", {{"command", "a = 1"}})},
      {"Lua", {{"lua", "a = 1"}}, true, wrapped("Script", {{"command", "a = 1"}})},
      {"script", {{"text", "b = 2"}}, true, wrapped("Script", {{"command", "b = 2"}})},
      {"Transmit", {{"resource_key", "ResKey_Sound"}}, true,
       wrapped("TransmitMessage", {{"file", "ResKey_Sound"}, {"loop", false}, {"duration", 5}})},
      {"TransmitMessage", {{"resource_key", "ResKey_Sound"}, {"loop", true}, {"duration_s", 3600}, {"subtitle", "Bandits"}},
       true,
       wrapped("TransmitMessage",
               {{"file", "ResKey_Sound"}, {"loop", true}, {"duration", 3600}, {"subtitle", "Bandits"}})},
      {"transmit_message", {{"resource_key", "ResKey_Sound"}, {"subtitle", ""}, {"duration_s", 1.0}}, true,
       wrapped("TransmitMessage", {{"file", "ResKey_Sound"}, {"loop", false}, {"duration", 1}})},
      // Without a mission any key is taken, and no file is looked for.
      {"Transmit", {{"resource_key", "anything"}}, false,
       wrapped("TransmitMessage", {{"file", "anything"}, {"loop", false}, {"duration", 5}})},
      {"RunScriptFile", {{"resource_key", "ResKey_Good"}}, true, wrapped("ScriptFile", {{"file", "ResKey_Good"}})},
      {"Script_File", {{"resource_key", "ResKey_Empty"}}, true, wrapped("ScriptFile", {{"file", "ResKey_Empty"}})},
      {"ScriptFile", {{"resource_key", "ResKey_Bad"}}, false, wrapped("ScriptFile", {{"file", "ResKey_Bad"}})},
  };
  for (const auto& [type, params, with_mission, stored] : cases) {
    SCOPED_TRACE(std::string(type) + params.dump());
    td::BuiltTask t = td::_build_task(type, params, with_mission ? m.get() : nullptr, json(1));
    EXPECT_EQ(t.task, stored);
    // The note must be absent both when the Lua was compiled and when no mission was given. It is
    // kept for scripts that should have been checked and could not be.
    EXPECT_EQ(t.lua_not_checked, std::nullopt);
  }
}

TEST_F(ScriptBuilders, RefusalsInTheirOrder) {
  const std::string added = " Nothing was added.";
  // Rows with two faults fix which one is reported: 'volume' beside a duration of 0 must name the
  // unsupported key. The duration rows bracket the range from outside, 0 and 3601, while 1 and
  // 3600 are accepted in StoredForms.
  const std::vector<std::tuple<const char*, json, std::string>> cases = {
      {"RunScript", json::object(), "RunScript task requires a non-empty 'script' param."},
      {"RunScript", {{"script", ""}}, "RunScript task requires a non-empty 'script' param."},
      {"RunScript", {{"script", "a = 1"}, {"lua", "b = 2"}},
       "script and lua are two names for one setting; give it once." + added},
      {"RunScript", {{"script", 7}}, "script must be text, not 7." + added},
      {"RunScript", {{"script", "a = = 1"}},
       does_not_compile("RunScript", "[string \"a = = 1\"]:1: unexpected symbol near '='")},
      // A key nothing reads is refused after the script was built and checked.
      {"RunScript", {{"script", "a = 1"}, {"name", "x"}}, "RunScript does not support ['name']"},
      {"Transmit", json::object(),
       "TransmitMessage requires a 'resource_key' (a sound file added via add_resource, which returns its key)."},
      {"Transmit", {{"resource_key", "ResKey_Nope"}},
       "resource_key 'ResKey_Nope' is not a resource in this mission. Add the file first with add_resource (it "
       "returns the key)."},
      {"Transmit", {{"resource_key", "ResKey_Sound"}, {"duration_s", 0}}, "duration_s must be from 1 to 3600"},
      {"Transmit", {{"resource_key", "ResKey_Sound"}, {"duration_s", 3601}}, "duration_s must be from 1 to 3600"},
      {"Transmit", {{"resource_key", "ResKey_Sound"}, {"duration_s", 2.5}}, "duration_s must be a whole number"},
      {"Transmit", {{"resource_key", "ResKey_Sound"}, {"loop", "yes"}}, "loop must be true or false, not 'yes'." + added},
      // The supported set is held before any value is read.
      {"Transmit", {{"volume", 1}, {"duration_s", 0}},
       "TransmitMessage does not support ['volume']. Supported params: ['duration_s', 'loop', 'resource_key', "
       "'subtitle']."},
      {"RunScriptFile", json::object(),
       "RunScriptFile requires a 'resource_key' (a .lua file added via add_resource). For inline Lua use RunScript."},
      {"RunScriptFile", {{"resource_key", "ResKey_Good"}, {"language", "RU"}},
       "RunScriptFile does not support ['language']. Supported params: ['resource_key']."},
      {"RunScriptFile", {{"resource_key", "ResKey_Nope"}}, "resource_key 'ResKey_Nope' is not a resource"},
      {"RunScriptFile", {{"resource_key", "ResKey_Bad"}},
       does_not_compile("RunScriptFile", "bad.lua:1: unexpected symbol near '='")},
      // Every copy is compiled, DEFAULT's first and then the languages by name; the first fault refuses.
      {"RunScriptFile", {{"resource_key", "ResKey_RuBad"}},
       does_not_compile("RunScriptFile", "l10n/RU/ru.lua:1: 'end' expected near '<eof>'")},
      {"RunScriptFile", {{"resource_key", "ResKey_BothBad"}},
       does_not_compile("RunScriptFile", "both.lua:2: unexpected symbol near '='")},
      {"RunScriptFile", {{"resource_key", "ResKey_Order"}},
       does_not_compile("RunScriptFile", "l10n/CN/order.lua:1: unexpected symbol near '='")},
      {"RunScriptFile", {{"resource_key", "ResKey_RuOnlyCopy"}},
       does_not_compile("RunScriptFile", "l10n/RU/ru_copy.lua:1: unexpected symbol near '='")},
  };
  for (const auto& [type, params, start] : cases) {
    std::string got = refusal([&] { td::_build_task(type, params, m.get(), json(1)); });
    // Only the start is compared, so a row may give just the telling part of a long message. A
    // build that is not refused yields an empty string, which matches no row.
    EXPECT_EQ(got.substr(0, start.size()), start) << type << params.dump() << "\n" << got;
  }
  // The closing sentence follows the tool's verb.
  pk::RefusedWasScope changed{"changed"};
  // The number 1 is not taken for true. The group id is left out here, as the refusal does not
  // depend on it.
  EXPECT_EQ(refusal([&] { td::_build_task("Transmit", {{"resource_key", "ResKey_Sound"}, {"loop", 1}}, m.get()); }),
            "loop must be true or false, not 1. Nothing was changed.");
}

TEST_F(ScriptBuilders, UncheckedScriptsAreTakenWithTheirNote) {
  // The archive holds no copy of the file the key names.
  td::BuiltTask missing = td::_build_task("RunScriptFile", {{"resource_key", "ResKey_Missing"}}, m.get(), json(1));
  // A missing file does not stop the build: the task is stored with the key as given, and the
  // problem is told only in the note.
  EXPECT_EQ(missing.task, wrapped("ScriptFile", {{"file", "ResKey_Missing"}}));
  EXPECT_EQ(missing.lua_not_checked,
            "RunScriptFile: its Lua was not checked -- resource 'ResKey_Missing' names 'missing.lua', and the mission "
            "holds no such file. Add the file with add_resource and give the task the key it returns.");

  // The game's Lua cannot be loaded: nothing is refused for its Lua, every build says it was not checked.
  lua_unavailable();
  // The same scripts are refused in the test above while Lua can be loaded. ResKey_Order has three
  // copies, yet the expected text is a single note and not one per copy.
  const std::vector<std::tuple<const char*, json, std::string>> cases = {
      {"RunScript", {{"script", "a = = 1"}}, "RunScript"},
      {"RunScriptFile", {{"resource_key", "ResKey_Bad"}}, "RunScriptFile"},
      {"RunScriptFile", {{"resource_key", "ResKey_Order"}}, "RunScriptFile"},
  };
  for (const auto& [type, params, what] : cases) {
    SCOPED_TRACE(std::string(type) + params.dump());
    td::BuiltTask t = td::_build_task(type, params, m.get(), json(1));
    EXPECT_EQ(t.lua_not_checked, what + NOT_LOADED);
  }
  // The load is tried again on the next build.
  lc::set_loader_for_tests({});
  // The same faulty script that was just accepted with a note must be refused again, so a failed
  // load may not be remembered as the lasting answer.
  EXPECT_NE(refusal([&] { td::_build_task("RunScript", {{"script", "a = = 1"}}, m.get()); }), "");
}

}  // namespace
