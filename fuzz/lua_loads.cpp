// libFuzzer target: the Lua data reader refuses bad text with LuaSyntaxError and never crashes;
// whatever it reads writes out and reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kestrix/lua_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrix::TableRef vars;
  try {
    vars = kestrix::loads(text);
  } catch (const kestrix::LuaSyntaxError&) {
    return 0;
  }
  for (const auto& e : *vars) {
    std::string first;
    try {
      first = kestrix::dumps(e.value, "v", 1);
    } catch (const std::invalid_argument&) {
      continue;  // an infinite or NaN real
    }
    auto again = kestrix::loads(first);
    const kestrix::Value* v = again->find("v");
    if (!v || !(*v == e.value)) __builtin_trap();
    if (kestrix::dumps(*v, "v", 1) != first) __builtin_trap();
  }
  return 0;
}
