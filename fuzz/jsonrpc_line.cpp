// libFuzzer target: every line a client may send gets at most one reply line that is JSON, and the
// server never crashes. The server is the read-only one, so no call writes a file. Beside it, the line is read
// again under a bound of a few JSON values' weight (the input's length chooses it, kept small so that the refusal is
// met): a line is refused for its values exactly when they weigh more than the bound, such a refusal carries the id
// the whole read gives, and a line within it reads as it does under the server's own bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mcp/json.h"
#include "mcp/json_reader.h"
#include "mcp/limits.h"
#include "wendral/server/server.h"

namespace {

// What a tree's JSON values weigh against the bound (keys nothing).
std::size_t values_of(const mcp::json& value) {
  std::size_t n = value.is_structured() ? mcp::kContainerWeight : 1;
  if (value.is_structured())
    for (const mcp::json& item : value) n += values_of(item);
  return n;
}

// The id a reply to the message carries: a text within its bound or a whole number, otherwise null.
mcp::json readable_id(const mcp::json& message) {
  if (!message.is_object() || !message.contains("id")) return mcp::json();
  const mcp::json& id = message["id"];
  if (id.is_string() && id.get_ref<const std::string&>().size() <= mcp::kMaxIdBytes) return id;
  return id.is_number_integer() ? id : mcp::json();
}

void check_value_bound(const std::string& line) {
  const mcp::ReadMessage whole = mcp::read_message(line);
  const std::size_t bound = line.size() % 32;
  const mcp::ReadMessage counted = mcp::read_message(line, bound);
  if (counted.parsed != whole.parsed) __builtin_trap();
  if (!whole.parsed) return;
  const bool refused = counted.refusal && counted.refusal->find(" a message may weigh, ") != std::string::npos;
  if (refused) {
    // The count it names is past the bound, and the id is the message's own (where no key was left out).
    const std::size_t at = counted.refusal->find("weighing ");
    if (at == std::string::npos || std::stoull(counted.refusal->substr(at + 9)) <= bound) __builtin_trap();
    if (!whole.refusal && readable_id(counted.message).dump() != readable_id(whole.message).dump()) __builtin_trap();
    return;
  }
  // (Compared as text: a NaN the line held is no equal of itself.)
  if (counted.message.dump() != whole.message.dump() || counted.refusal != whole.refusal) __builtin_trap();
  // A tree read whole (nothing left out past a limit) weighs no more than its line.
  if (!whole.refusal && whole.item_refusals.empty() && values_of(whole.message) > bound) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static wendral::App app = wendral::build_server(true);
  std::string line(reinterpret_cast<const char*>(data), size);
  if (line.find('\n') != std::string::npos) return 0;  // the transport splits lines before this
  check_value_bound(line);
  std::string reply = app.server->handle_text(line);
  if (reply.empty()) return 0;
  if (reply.find('\n') != std::string::npos) __builtin_trap();
  if (!mcp::json::accept(reply)) __builtin_trap();
  return 0;
}
