// The process entry, console commands and the assembly of the MCP server from the tool modules.
#pragma once

namespace wendral {

// Runs the process: a console command or the MCP server; returns the exit status.
int main(int argc, char** argv);

}  // namespace wendral
