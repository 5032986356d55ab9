// Reads one JSON-RPC line into a JSON value within the limits of mcp/limits.h.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/json.h"
#include "mcp/limits.h"

namespace mcp {

struct ReadMessage {
  // False when the line is no JSON at all; nothing else is then set.
  bool parsed = false;
  // The message. A part past a limit is left out (as null), so that the id beside it still reads.
  json message;
  // Why the whole message is refused (a batch too large, or a single message past a limit).
  std::optional<std::string> refusal;
  // Why an item of a batch is refused, by its position in the batch.
  std::map<std::size_t, std::string> item_refusals;
  // The JSON pointers of the text values that held a lone surrogate escape (each read as U+FFFD), in line order.
  std::vector<std::string> lone_surrogates;
};

// Reads a line as JSON. Beyond plain JSON it reads what a client's JSON writer may emit: a lone
// surrogate escape reads as U+FFFD, and a number past the range of a double (1e999), NaN, Infinity
// and -Infinity read as the non-finite reals they stand for (which a tool then refuses by name).
// A duplicate key keeps its first place and takes its last value. A line whose JSON values weigh more than
// `max_weight` (kMaxJsonWeight unless given; a list or an object weighs kContainerWeight) is refused before its tree
// is built: `message` then holds only the message's id, where it is one a reply can carry.
ReadMessage read_message(std::string_view line, std::size_t max_weight = kMaxJsonWeight);

// While the server answers a request line holding one message, on the thread answering it: the JSON pointers,
// within its tools/call arguments, of the texts that held a lone surrogate escape ("/waypoints/1/name"), so that
// the argument step can refuse one where it cannot stand. Empty at any other time.
const std::vector<std::string>& lone_surrogates_in_arguments();

// Whether JSON text from outside (a file, a network reply, a text argument holding JSON) nests its arrays
// and objects no deeper than kMaxJsonNesting. Every such text is checked before it is parsed: a value nested
// far deeper would overflow the stack when it is copied or written. Text that is no JSON at all passes,
// for the parser to refuse.
bool within_nesting_limit(std::string_view text);

}  // namespace mcp
