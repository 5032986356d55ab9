// Every tool's title and the hints its listing gives a client (read-only, destructive, idempotent, open-world),
// set on purpose per tool in one table, data/tool_annotations.json, beside the families that register the tools.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mcp/annotations.h"
#include "mcp/server.h"

namespace wendral::tools::annotations {

// The table's rows in its order, each a tool's name and its annotations; read once from the embedded table,
// whose every row holds the title and the four hints. A row the table's rules refuse (an unknown field, a hint
// missing, a read-only tool marked destructive) throws std::runtime_error naming it.
const std::vector<std::pair<std::string, mcp::ToolAnnotations>>& rows();

// The row of one tool, or null when the table has none.
const mcp::ToolAnnotations* row(std::string_view tool);

// Gives each tool of the published table its title and annotations from its row: a publishing step. A tool the
// table has no row for throws std::logic_error naming every such tool.
void annotate(mcp::Server& server);

}  // namespace wendral::tools::annotations
