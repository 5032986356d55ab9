// The terrain pack console command: argument check; the pack service is not part of this build yet.
#include "wendral/server/terrain_manager.h"

#include <cstdio>

#include <unicode/unistr.h>

namespace wendral::terrain_manager {
namespace {

std::string lower(const std::string& s) {
  std::string out;
  icu::UnicodeString::fromUTF8(s).toLower().toUTF8String(out);
  return out;
}

}  // namespace

int cli(const std::vector<std::string>& args) {
  const bool valid = args.empty() || (lower(args[0]) == "list") ||
                     ((lower(args[0]) == "install" || lower(args[0]) == "remove") && args.size() == 2);
  if (!valid) {
    std::fputs("usage: wendral terrain [list | install <name> | remove <name>]\n", stderr);
    return 2;
  }
  std::fputs("Terrain data packs are not available in this build of wendral.\n", stderr);
  return 1;
}

}  // namespace wendral::terrain_manager
