// The executable's entry: hands the process to wendral's own main.
#include "wendral/server/server.h"

int main(int argc, char** argv) { return wendral::main(argc, argv); }
