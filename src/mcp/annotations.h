// What a tool's listing tells a client about a call's effects before it makes one: the protocol's tool
// annotations, hints a client may use to decide whether to ask its user first.
#pragma once

#include <string>

#include "mcp/json.h"

namespace mcp {

// Each hint's default is the protocol's, the one a client assumes of a tool that lists none.
struct ToolAnnotations {
  std::string title;        // a human-readable title
  bool read_only = false;   // readOnlyHint: the call changes nothing outside the reply
  bool destructive = true;  // destructiveHint: the call may delete, discard or overwrite (when not read-only)
  bool idempotent = false;  // idempotentHint: a repeat with the same arguments has no further effect
  bool open_world = true;   // openWorldHint: the call reaches entities outside the server's own (the network)

  bool operator==(const ToolAnnotations&) const = default;
};

// The listing's `annotations` object: the title and every hint, in the protocol's names.
json to_json(const ToolAnnotations& annotations);

}  // namespace mcp
