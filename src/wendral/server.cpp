// The process entry, console commands and the assembly of the MCP server from the tool modules.
#include "wendral/server.h"

#include <cstdio>
#include <cstring>

namespace wendral {

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", WENDRAL_VERSION);
    return 0;
  }
  return 0;
}

}  // namespace wendral
