// Compile check of script text: loads the Lua library once, compiles each chunk in a new state.
#include "wendral/install/lua_check.h"

#include <memory>

#include <unicode/utf8.h>

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <lua.hpp>
#endif

namespace wendral::lua_check {

namespace {

InstallRootSource& install_root_source() {
  static InstallRootSource source;
  return source;
}

#ifdef _WIN32
std::string utf8(const std::filesystem::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// GetLastError comes first because later calls may overwrite the code. The system text is trimmed
// of its line end; a code without text, say 126, gives "error 126".
std::string last_error_text() {
  DWORD code = GetLastError();
  wchar_t* buf = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w = buf ? buf : L"";
  if (buf) LocalFree(buf);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
  std::string text = utf8(std::filesystem::path(w));
  return text.empty() ? "error " + std::to_string(code) : text;
}

LuaLibrary platform_load() {
  std::string root = install_root_source() ? install_root_source()() : std::string();
  if (root.empty()) throw LuaUnavailable("no DCS install is in use");
  // The root is taken as UTF-8, and std::u8string makes the path read it so rather than in the
  // ANSI code page. The path is made absolute because LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR needs a
  // full path; that flag lets the DLL's own folder supply its dependencies.
  std::filesystem::path dll = std::filesystem::absolute(std::filesystem::path(std::u8string(root.begin(), root.end())) / "bin" / "lua.dll");
  std::string shown = utf8(dll);
  HMODULE h = LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
  if (!h) throw LuaUnavailable(shown + ": " + last_error_text());
  LuaLibrary lib;
  auto get = [&](const char* name) {
    FARPROC f = GetProcAddress(h, name);
    if (!f) {
      // The error text is taken before FreeLibrary, which can change the last error. On success
      // the module stays loaded, since the LuaLibrary pointers lead into it.
      std::string why = last_error_text();
      FreeLibrary(h);
      throw LuaUnavailable(shown + ": " + name + ": " + why);
    }
    return f;
  };
  lib.newstate = reinterpret_cast<lua_State* (*)()>(get("luaL_newstate"));
  lib.loadbuffer = reinterpret_cast<int (*)(lua_State*, const char*, std::size_t, const char*)>(get("luaL_loadbuffer"));
  lib.tolstring = reinterpret_cast<const char* (*)(lua_State*, int, std::size_t*)>(get("lua_tolstring"));
  lib.close = reinterpret_cast<void (*)(lua_State*)>(get("lua_close"));
  return lib;
}
#else
// The system's Lua 5.1, linked into the program.
LuaLibrary platform_load() {
  LuaLibrary lib;
  lib.newstate = &luaL_newstate;
  // The lambda works whether the header declares luaL_loadbuffer as a function or as a macro,
  // whose address cannot be taken.
  lib.loadbuffer = [](lua_State* L, const char* buf, std::size_t n, const char* name) {
    return luaL_loadbuffer(L, buf, n, name);
  };
  lib.tolstring = &lua_tolstring;
  lib.close = &lua_close;
  return lib;
}
#endif

Loader& loader() {
  static Loader l;
  return l;
}

std::unique_ptr<LuaLibrary>& held() {
  static std::unique_ptr<LuaLibrary> lib;
  return lib;
}

// Lua's bytes as text, every invalid sequence replaced by U+FFFD.
std::string decode_replacing(const char* s) {
  std::string out;
  std::int32_t n = static_cast<std::int32_t>(std::char_traits<char>::length(s));
  std::int32_t i = 0;
  while (i < n) {
    std::int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past one character or one invalid sequence and makes c negative for the
    // latter, so the loop always advances: "a", byte FF, "b" becomes "a", U+FFFD, "b".
    U8_NEXT(s, i, n, c);
    if (c < 0) out += "\xEF\xBF\xBD";
    else out.append(s + start, static_cast<std::size_t>(i - start));
  }
  return out;
}

}  // namespace

void set_install_root_source(InstallRootSource source) { install_root_source() = std::move(source); }

void set_loader_for_tests(Loader l) {
  loader() = std::move(l);
  held().reset();
}

const LuaLibrary& lua() {
  if (held()) return *held();
  LuaLibrary lib = loader() ? loader()() : platform_load();
  held() = std::make_unique<LuaLibrary>(lib);
  return *held();
}

std::optional<std::string> compile_error(std::string_view source, std::optional<std::string_view> chunkname) {
  const LuaLibrary& lib = lua();
  std::string chunk(source);
  // The copy gives the name the terminating zero that c_str() promises to loadbuffer; the source
  // goes with its length, so zero bytes in it are kept.
  std::string name(chunkname ? *chunkname : source);
  lua_State* L = lib.newstate();
  if (!L) throw LuaUnavailable("lua_State could not be created");
  // Closes the state on every way out, a throw included. The message belongs to the state, and the
  // returned copy is made before this destructor runs.
  struct Closer {
    const LuaLibrary& lib;
    lua_State* L;
    ~Closer() { lib.close(L); }
  } closer{lib, L};
  if (lib.loadbuffer(L, chunk.data(), chunk.size(), name.c_str()) == 0) return std::nullopt;
  const char* msg = lib.tolstring(L, -1, nullptr);
  // A null or empty message must still report a failure, as an empty optional tells the caller
  // that the source compiled.
  if (!msg || !*msg) return std::string("the Lua does not compile");
  return decode_replacing(msg);
}

}  // namespace wendral::lua_check
