// Compile check of script text with the game's Lua 5.1, without running it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct lua_State;

namespace wendral::lua_check {

// The game's Lua could not be loaded; the message says why.
class LuaUnavailable : public std::runtime_error {
 public:
  static constexpr const char* description = "DCS's Lua could not be loaded, so nothing was checked.";
  using std::runtime_error::runtime_error;
};

// The four entries of the Lua 5.1 C interface the check calls.
struct LuaLibrary {
  lua_State* (*newstate)() = nullptr;
  int (*loadbuffer)(lua_State*, const char*, std::size_t, const char*) = nullptr;
  const char* (*tolstring)(lua_State*, int, std::size_t*) = nullptr;
  void (*close)(lua_State*) = nullptr;
};

// Lua's message when `source` does not compile, nothing when it compiles. No chunk name gives the
// name loadstring gives (the source itself); "@" and a file name gives the one loadfile gives.
// Throws LuaUnavailable when the game's Lua cannot be loaded.
std::optional<std::string> compile_error(std::string_view source,
                                         std::optional<std::string_view> chunkname = std::nullopt);

// The loaded library, loaded on first use and held for the rest of the process.
const LuaLibrary& lua();

// How the library is loaded: on Windows the game's bin/lua.dll under the install in use, elsewhere
// the system's Lua 5.1. Throws LuaUnavailable. A failed load is not remembered.
using Loader = std::function<LuaLibrary()>;

// The install root in use (empty when there is none); the install resolution registers it.
using InstallRootSource = std::function<std::string()>;
void set_install_root_source(InstallRootSource source);

// Tests: replaces the platform's loader and forgets the held library; an empty loader restores it.
void set_loader_for_tests(Loader loader);

}  // namespace wendral::lua_check
