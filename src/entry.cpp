// The executable's entry: marks the process as the compiled server and hands it to wendral's own main.
#include "wendral/server/server.h"
#include "wendral/tools/session/version.h"

int main(int argc, char** argv) {
#ifdef WENDRAL_COMPILED_BINARY
  wendral::tools::version::mark_compiled_binary();
#endif
  return wendral::main(argc, argv);
}
