// libFuzzer target: the transport's request-line reader, fed through a socket in pieces whose sizes the input
// chooses, answers exactly the lines of a plain split of what came in, drops exactly those past its bound (saying
// how long each was and keeping its first and last bytes), and the answer to a dropped line is one line of JSON:
// an Invalid Request error naming no id the line did not hold.
//
// Input: two bytes of the line bound (1 to 2048, kept small so that long lines are cheap), one byte k (0 to 15),
// k bytes of piece sizes (1 to 256, taken in turn; none: the text comes in one piece), then the text itself.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mcp/json.h"
#include "mcp/server.h"
#include "mcp/transport.h"

namespace {

constexpr std::size_t kKeptEnd = 1024;  // the bytes of a dropped line's ends the transport keeps

// Stops the run at a line or a drop the reader got wrong, naming the check that failed.
#define CHECK(holds)                                                               \
  do {                                                                             \
    if (!(holds)) {                                                                \
      std::fprintf(stderr, "request_lines: %s failed (line %d)\n", #holds, __LINE__); \
      __builtin_trap();                                                            \
    }                                                                              \
  } while (false)

// The lines a reader must answer: the text split at each newline, a carriage return before it left out, and the
// last piece when it is not empty.
std::vector<std::string> plain_split(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string_view::npos; at = nl + 1)
    out.emplace_back(text.substr(at, nl - at));
  if (at < text.size()) out.emplace_back(text.substr(at));
  return out;
}

// The whole message's "id", when the line is one JSON object that names it once.
std::optional<mcp::json> id_of(const std::string& line) {
  std::size_t first = line.find("\"id\"");
  if (first == std::string::npos || line.find("\"id\"", first + 1) != std::string::npos) return std::nullopt;
  mcp::json message = mcp::json::parse(line, nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("id")) return std::nullopt;
  return message["id"];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mcp::Server server("request_lines");
  if (size < 3) return 0;
  const std::size_t bound = 1 + ((std::size_t{data[0]} << 8 | data[1]) % 2048);
  const std::size_t k = data[2] % 16;
  if (size < 3 + k) return 0;
  std::vector<std::size_t> pieces;
  for (std::size_t i = 0; i < k; ++i) pieces.push_back(1 + data[3 + i]);
  const std::string text(reinterpret_cast<const char*>(data) + 3 + k, size - 3 - k);

  // A packet socket: each read the reader makes answers one piece as it was sent.
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) return 0;
  std::thread writer([&] {
    for (std::size_t at = 0, n = 0; at < text.size(); ++n) {
      std::size_t piece = pieces.empty() ? text.size() - at : std::min(pieces[n % pieces.size()], text.size() - at);
      if (::write(fds[1], text.data() + at, piece) != static_cast<ssize_t>(piece)) break;
      at += piece;
    }
    ::close(fds[1]);
  });

  const std::vector<std::string> want = plain_split(text);
  std::size_t count = 0;
  {
    mcp::StdioTransport transport(fds[0], -1, bound);
    while (auto got = transport.read()) {
      CHECK(count < want.size());
      const std::string& line = want[count++];
      const bool ends_in_newline = count < want.size() || (!text.empty() && text.back() == '\n');
      const auto& dropped = transport.dropped();
      CHECK(dropped.has_value() == (line.size() > bound));
      if (!dropped) {
        std::string_view kept = line;
        if (ends_in_newline && !kept.empty() && kept.back() == '\r') kept.remove_suffix(1);
        CHECK(*got == kept);
        continue;
      }
      CHECK(got->empty());
      CHECK(dropped->bytes == line.size());
      CHECK(dropped->head == line.substr(0, kKeptEnd));
      CHECK(dropped->tail == line.substr(line.size() - std::min(line.size(), kKeptEnd)));
      const std::string answer = server.dropped_line_text(*dropped);
      CHECK(answer.find('\n') == std::string::npos);
      mcp::json reply = mcp::json::parse(answer, nullptr, false);
      CHECK(!reply.is_discarded() && reply.is_object());
      CHECK(reply.value("jsonrpc", "") == "2.0");
      CHECK(reply["error"]["code"] == -32600);
      if (!reply["id"].is_null()) {
        CHECK(line.find("\"id\"") != std::string::npos);
        if (auto id = id_of(line)) CHECK(reply["id"] == *id);
      }
    }
  }
  CHECK(count == want.size());
  writer.join();
  ::close(fds[0]);
  return 0;
}
