// The script compile check: Lua's own messages, nothing run, and the unavailable paths.
#include <gtest/gtest.h>

#include <string>

#include "wendral/install/lua_check.h"

using wendral::lua_check::compile_error;
using wendral::lua_check::LuaLibrary;
using wendral::lua_check::LuaUnavailable;
using wendral::lua_check::set_loader_for_tests;

namespace {

// Puts an empty loader back when the test's scope ends, also when FAIL or ASSERT returns early, so
// no later test calls a loader whose captured locals are gone.
struct RestoreLoader {
  ~RestoreLoader() { set_loader_for_tests({}); }
};

TEST(LuaCheck, CompilesWithoutRunning) {
  EXPECT_EQ(compile_error(""), std::nullopt);
  // A missing function compiles because Lua looks up globals at run time.
  EXPECT_EQ(compile_error("trigger.action.outText('hi', 10)\nno_such_function()"), std::nullopt);
  // Running this would never end; compiling it is immediate.
  EXPECT_EQ(compile_error("while true do end"), std::nullopt);
  EXPECT_EQ(compile_error("os.exit(3)"), std::nullopt);
}

TEST(LuaCheck, GivesLuasMessages) {
  EXPECT_EQ(compile_error("x = = 1"), "[string \"x = = 1\"]:1: unexpected symbol near '='");
  // A chunk name that starts with '@' is shown as a bare file name. Without the '@' it appears
  // inside [string "..."], and with no name given the source text stands there.
  EXPECT_EQ(compile_error("local a = 1\nif a then", "@scripts/init.lua"),
            "scripts/init.lua:2: 'end' expected near '<eof>'");
  EXPECT_EQ(compile_error("x = 'abc", std::string_view("chunk")), "[string \"chunk\"]:1: unfinished string near '<eof>'");
}

TEST(LuaCheck, InvalidBytesPassThroughAndComeBackReplaced) {
  // 0xFF never occurs in valid UTF-8. Lua quotes the raw byte in its message, and the caller gets
  // EF BF BD, the encoding of U+FFFD, in its place.
  auto msg = compile_error("x = \xff", std::string_view("c"));
  ASSERT_TRUE(msg);
  EXPECT_EQ(*msg, "[string \"c\"]:1: unexpected symbol near '\xEF\xBF\xBD'");
}

TEST(LuaCheck, UnavailableIsNotRemembered) {
  RestoreLoader restore;
  int loads = 0;
  set_loader_for_tests([&]() -> LuaLibrary {
    // Counted before the throw, so failed attempts count too.
    ++loads;
    throw LuaUnavailable("no DCS install is in use");
  });
  for (int k = 0; k < 2; ++k) {
    try {
      compile_error("x = 1");
      FAIL();
    } catch (const LuaUnavailable& e) {
      EXPECT_STREQ(e.what(), "no DCS install is in use");
    }
  }
  // Two calls reach the loader twice: a failure is not cached, and a later call can still succeed.
  EXPECT_EQ(loads, 2);
  EXPECT_STREQ(LuaUnavailable::description, "DCS's Lua could not be loaded, so nothing was checked.");
}

TEST(LuaCheck, LibraryIsLoadedOnceAndKept) {
  RestoreLoader restore;
  int loads = 0;
  set_loader_for_tests([&]() {
    ++loads;
    LuaLibrary lib;
    // The null state makes each call throw after the library has loaded, so three failures with
    // one load show that the library itself was kept.
    lib.newstate = []() -> lua_State* { return nullptr; };
    lib.close = [](lua_State*) {};
    return lib;
  });
  for (int k = 0; k < 3; ++k) {
    try {
      compile_error("x = 1");
      FAIL();
    } catch (const LuaUnavailable& e) {
      EXPECT_STREQ(e.what(), "lua_State could not be created");
    }
  }
  EXPECT_EQ(loads, 1);
}

struct FakeState {};
int closes = 0;

TEST(LuaCheck, EmptyMessageAndStateAlwaysClosed) {
  RestoreLoader restore;
  // Only the address is used, as a non-null state. Static storage lets the lambda below name it
  // without a capture.
  static FakeState state;
  closes = 0;
  set_loader_for_tests([]() {
    LuaLibrary lib;
    lib.newstate = []() { return reinterpret_cast<lua_State*>(&state); };
    // Any non-zero status means the compile failed; the empty message then has to be replaced by a
    // fixed text.
    lib.loadbuffer = [](lua_State*, const char*, std::size_t, const char*) { return 3; };
    lib.tolstring = [](lua_State*, int, std::size_t*) -> const char* { return ""; };
    lib.close = [](lua_State*) { ++closes; };
    return lib;
  });
  EXPECT_EQ(compile_error("x"), "the Lua does not compile");
  // The state is closed on the failing path too, and exactly once.
  EXPECT_EQ(closes, 1);
}

}  // namespace
