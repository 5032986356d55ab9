// A tool's annotations as its listing writes them.
#include "mcp/annotations.h"

namespace mcp {

json to_json(const ToolAnnotations& a) {
  return {{"title", a.title},
          {"readOnlyHint", a.read_only},
          {"destructiveHint", a.destructive},
          {"idempotentHint", a.idempotent},
          {"openWorldHint", a.open_world}};
}

}  // namespace mcp
