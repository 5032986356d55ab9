// The tool families in the order they register, which is the order `tools/list` answers in.
#pragma once

#include <set>
#include <span>
#include <string>

#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools {

struct Family {
  const char* folder;  // the family's folder under tools/
  bool writing;        // registered only when the server is not read-only
  void (*register_)(mcp::Server& server, SessionManager& pool, bool read_only);
};

// The reading families first (every mode), then the writing families.
std::span<const Family> families();

// Registers every family the mode allows, in the table's order; answers the names of the tools that change a
// mission: every tool of a writing family, and each a reading family registers in the full mode only, but their
// reads (a name beginning list_, get_ or num_).
std::set<std::string> register_families(mcp::Server& server, SessionManager& pool, bool read_only);

}  // namespace wendral::tools
