// The reply writer: structure, ASCII text and integers written here; other text and every real as nlohmann
// writes them.
#include "mcp/json_writer.h"

#include <charconv>

namespace mcp {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The bytes a string cannot hold as they are: the control characters, the quote, the backslash, and every
// byte of a character beyond ASCII.
struct Special {
  bool byte[256] = {};
  constexpr Special() {
    for (int c = 0; c < 256; ++c) byte[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  }
};
constexpr Special kSpecial;

// A string as JSON text. ASCII is escaped here; text holding any other byte is left to nlohmann, which also
// decides what an ill-formed UTF-8 sequence becomes.
void put_string(std::string& out, const std::string& s) {
  const std::size_t mark = out.size();
  out += '"';
  const char* const data = s.data();
  const std::size_t size = s.size();
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (!kSpecial.byte[c]) continue;
    if (c >= 0x80) {
      out.resize(mark);
      out += json(s).dump(-1, ' ', false, json::error_handler_t::replace);
      return;
    }
    out.append(data + start, i - start);
    start = i + 1;
    switch (c) {
      case '"': out.append("\\\"", 2); break;
      case '\\': out.append("\\\\", 2); break;
      case '\b': out.append("\\b", 2); break;
      case '\f': out.append("\\f", 2); break;
      case '\n': out.append("\\n", 2); break;
      case '\r': out.append("\\r", 2); break;
      case '\t': out.append("\\t", 2); break;
      default: {
        const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(u, 6);
      }
    }
  }
  out.append(data + start, size - start);
  out += '"';
}

template <typename Int>
void put_integer(std::string& out, Int v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// False when the value holds what this writer leaves to nlohmann as a whole (binary values).
bool put(std::string& out, const json& v, int indent, int depth) {
  switch (v.type()) {
    case json::value_t::null: out += "null"; return true;
    case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return true;
    case json::value_t::number_integer: put_integer(out, v.get<std::int64_t>()); return true;
    case json::value_t::number_unsigned: put_integer(out, v.get<std::uint64_t>()); return true;
    case json::value_t::number_float: out += v.dump(); return true;
    case json::value_t::string: put_string(out, v.get_ref<const std::string&>()); return true;
    case json::value_t::array:
    case json::value_t::object: {
      const bool object = v.is_object();
      if (v.empty()) {
        out += object ? "{}" : "[]";
        return true;
      }
      out += object ? '{' : '[';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (indent >= 0) {
          out += '\n';
          out.append(static_cast<std::size_t>(indent) * (depth + 1), ' ');
        }
        if (object) {
          put_string(out, it.key());
          out += indent >= 0 ? ": " : ":";
        }
        if (!put(out, it.value(), indent, depth + 1)) return false;
      }
      if (indent >= 0) {
        out += '\n';
        out.append(static_cast<std::size_t>(indent) * depth, ' ');
      }
      out += object ? '}' : ']';
      return true;
    }
    default: return false;
  }
}

}  // namespace

std::string dump_text(const json& value, int indent) {
  std::string out;
  out.reserve(4096);
  if (!put(out, value, indent, 0)) return value.dump(indent, ' ', false, json::error_handler_t::replace);
  return out;
}

}  // namespace mcp
