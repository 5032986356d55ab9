// libFuzzer target: the Mission Editor's template files. The input is the game's templates.lua, and after a NUL
// byte the user's own; whatever they hold, the library reads without a crash (a file that does not read leaves
// its templates out), and every template it keeps can be laid out and measured.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/me_templates.h"

namespace {

namespace mt = wendral::me_templates;

void write(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string folder() { return "/tmp/wendral-fuzz-templates-" + std::to_string(::getpid()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::filesystem::create_directories(folder() + "/profile/Config");
  ::setenv("DCS_SAVED_GAMES", (folder() + "/profile").c_str(), 1);
  ::setenv("DCS_INSTALL_PATH", (folder() + "/no-install").c_str(), 1);
  ::setenv("WENDRAL_MOD_EXPORT", "off", 1);
  ::setenv(mt::TEMPLATES_ENV, (folder() + "/templates.lua").c_str(), 1);
  ::setenv(mt::USER_TEMPLATES_ENV, (folder() + "/user-templates.lua").c_str(), 1);
  wendral::aircraft_registry::register_types();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  write(folder() + "/templates.lua", input.substr(0, nul));
  const std::string user = folder() + "/user-templates.lua";
  if (nul == std::string_view::npos) std::filesystem::remove(user);
  else write(user, input.substr(nul + 1));

  const mt::Library& lib = mt::load_library(true);
  if (lib.order.size() != lib.by_name.size()) __builtin_trap();
  for (const std::string& name : lib.order) {
    const mt::SiteTemplate* t = lib.find(name);
    if (!t || t->units.empty()) __builtin_trap();
    (void)t->extent_m();
    (void)t->footprint_m();
    (void)mt::placements(*t, -280000.0, 650000.0, 135.0, 1.5);
    (void)mt::is_shipped(name);
  }
  for (const auto& [tool, usual] : mt::BUILDER_TEMPLATE()) {
    (void)mt::family(tool);
    (void)mt::for_country(tool, 0);
  }
  (void)mt::status();
  return 0;
}
