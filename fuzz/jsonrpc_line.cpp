// libFuzzer target: every line a client may send gets at most one reply line that is JSON, and the
// server never crashes. The server is the read-only one, so no call writes a file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mcp/json.h"
#include "wendral/server/server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static wendral::App app = wendral::build_server(true);
  std::string line(reinterpret_cast<const char*>(data), size);
  if (line.find('\n') != std::string::npos) return 0;  // the transport splits lines before this
  std::string reply = app.server->handle_text(line);
  if (reply.empty()) return 0;
  if (reply.find('\n') != std::string::npos) __builtin_trap();
  if (!mcp::json::accept(reply)) __builtin_trap();
  return 0;
}
