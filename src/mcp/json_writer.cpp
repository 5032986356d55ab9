// The JSON writer of the replies. nlohmann's serializer passes every character through a virtual call and a
// UTF-8 decoder; this one writes into a buffer of its own through a pointer, plain runs eight bytes at a time,
// and checks multi-byte sequences by their well-formed ranges. A text holding a byte sequence that is not UTF-8 is left to nlohmann's own escaping, so
// the replacement characters it writes for it are its own.
#include "mcp/json_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace mcp {
namespace {

// True for the bytes copied as they are: printable ASCII (0x7F included) except the quote and the backslash.
// Bytes from 0x80 are checked as UTF-8 sequences apart.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

// The length of the well-formed UTF-8 sequence starting at p (its first byte at least 0x80), or 0.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  const std::size_t left = static_cast<std::size_t>(end - p);
  auto cont = [](unsigned char b) { return b >= 0x80 && b <= 0xBF; };
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(p[2]) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(p[2]) && cont(p[3]) ? 4 : 0;
  }
  return 0;
}

// The bytes of an eight-byte word that are no plain ASCII, as their high bits; the lowest one set is exact
// (the borrows of the subtractions run only upwards from a byte that is flagged itself).
static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");
inline std::uint64_t special_bytes(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
  return (w | ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & highs;
}

// The text being written: a buffer grown by doubling, written through the pointer `room` gives.
class Sink {
 public:
  Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { std::free(data_); }

  // A pointer to at least n free bytes after the written ones; `commit` then says how many were written.
  char* room(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_ + size_;
  }
  void commit(char* end) { size_ = static_cast<std::size_t>(end - data_); }
  void put(char c) { *room(1) = c, ++size_; }
  void put(const char* s, std::size_t n) {
    std::memcpy(room(n), s, n);
    size_ += n;
  }
  void spaces(std::size_t n) {
    std::memset(room(n), ' ', n);
    size_ += n;
  }
  std::size_t size() const { return size_; }
  void cut(std::size_t n) { size_ = n; }
  const char* data() const { return data_; }

 private:
  void grow(std::size_t n) {
    std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 256);
    while (capacity - size_ < n) capacity *= 2;
    char* data = static_cast<char*>(std::realloc(data_, capacity));
    if (!data) throw std::bad_alloc();
    data_ = data;
    capacity_ = capacity;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// Writes a text with its quotes: room for the longest escaping of a stretch of the text is made at once, and
// plain runs are copied eight bytes at a time.
void write_text(Sink& out, const std::string& s) {
  constexpr std::size_t kStretch = 4096;
  // Beyond six output bytes an input byte: up to 3 bytes of a sequence past the stretch, and the quotes.
  constexpr std::size_t kSlack = 5;
  const std::size_t mark = out.size();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  const unsigned char* stop = p + std::min(kStretch, s.size());
  char* o = out.room(6 * static_cast<std::size_t>(stop - p) + kSlack);
  *o++ = '"';
  while (p < end) {
    if (p >= stop) {
      out.commit(o);
      const std::size_t take = std::min<std::size_t>(kStretch, static_cast<std::size_t>(end - p));
      o = out.room(6 * take + kSlack);
      stop = p + take;
    }
    while (stop - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      std::memcpy(o, &w, 8);  // the room holds six bytes for each byte left in the stretch
      const std::uint64_t special = special_bytes(w);
      if (special) {
        const auto plain = static_cast<std::size_t>(__builtin_ctzll(special) >> 3);
        p += plain;
        o += plain;
        break;
      }
      p += 8;
      o += 8;
    }
    if (p >= stop) continue;
    const unsigned char c = *p;
    if (kPlain[c]) {
      *o++ = static_cast<char>(c);
      ++p;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence(p, end);
      if (n == 0) {
        out.cut(mark);
        const std::string replaced = json(s).dump(-1, ' ', false, json::error_handler_t::replace);
        out.put(replaced.data(), replaced.size());
        return;
      }
      for (std::size_t i = 0; i < n; ++i) *o++ = static_cast<char>(p[i]);
      p += n;
      continue;
    }
    *o++ = '\\';
    switch (c) {
      case '"': *o++ = '"'; break;
      case '\\': *o++ = '\\'; break;
      case '\b': *o++ = 'b'; break;
      case '\t': *o++ = 't'; break;
      case '\n': *o++ = 'n'; break;
      case '\f': *o++ = 'f'; break;
      case '\r': *o++ = 'r'; break;
      default: {
        static constexpr char hex[] = "0123456789abcdef";
        *o++ = 'u';
        *o++ = '0';
        *o++ = '0';
        *o++ = hex[c >> 4];
        *o++ = hex[c & 0xF];
      }
    }
    ++p;
  }
  *o++ = '"';
  out.commit(o);
}

template <typename Integer>
void write_integer(Sink& out, Integer v) {
  char* o = out.room(24);
  out.commit(std::to_chars(o, o + 24, v).ptr);
}

void write_real(Sink& out, double v) {
  if (!std::isfinite(v)) {
    out.put("null", 4);
    return;
  }
  char* o = out.room(64);
  out.commit(nlohmann::detail::to_chars(o, o + 64, v));
}

void write_binary(Sink& out, const json::binary_t& b, int step, int at) {
  const bool pretty = step >= 0;
  if (pretty) {
    out.put("{\n", 2);
    out.spaces(static_cast<std::size_t>(at + step));
    out.put("\"bytes\": [", 10);
  } else {
    out.put("{\"bytes\":[", 10);
  }
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i) out.put(", ", pretty ? 2 : 1);
    write_integer(out, b[i]);
  }
  if (pretty) {
    out.put("],\n", 3);
    out.spaces(static_cast<std::size_t>(at + step));
    out.put("\"subtype\": ", 11);
  } else {
    out.put("],\"subtype\":", 12);
  }
  if (b.has_subtype()) {
    write_integer(out, b.subtype());
  } else {
    out.put("null", 4);
  }
  if (pretty) {
    out.put('\n');
    out.spaces(static_cast<std::size_t>(at));
  }
  out.put('}');
}

void write_value(Sink& out, const json& v, int step, int at);

// An object's members or an array's items between their brackets, each written by `item` after its indentation:
// empty as the two brackets alone, as nlohmann writes it.
template <typename Items, typename Item>
void write_container(Sink& out, const Items& items, char open, char close, int step, int at, Item item) {
  const bool pretty = step >= 0;
  if (items.empty()) {
    out.put(open);
    out.put(close);
    return;
  }
  out.put(open);
  if (pretty) out.put('\n');
  bool first = true;
  for (const auto& each : items) {
    if (!first) out.put(",\n", pretty ? 2 : 1);
    first = false;
    if (pretty) out.spaces(static_cast<std::size_t>(at + step));
    item(each, at + (pretty ? step : 0));
  }
  if (pretty) {
    out.put('\n');
    out.spaces(static_cast<std::size_t>(at));
  }
  out.put(close);
}

// `step` is the indentation step (negative: compact), `at` the indentation of the line the value is on.
void write_value(Sink& out, const json& v, int step, int at) {
  const bool pretty = step >= 0;
  switch (v.type()) {
    case json::value_t::object:
      write_container(out, v.get_ref<const json::object_t&>(), '{', '}', step, at,
                      [&](const auto& member, int inner) {
                        write_text(out, member.first);
                        out.put(": ", pretty ? 2 : 1);
                        write_value(out, member.second, step, inner);
                      });
      return;
    case json::value_t::array:
      write_container(out, v.get_ref<const json::array_t&>(), '[', ']', step, at,
                      [&](const json& item, int inner) { write_value(out, item, step, inner); });
      return;
    case json::value_t::string:
      write_text(out, v.get_ref<const std::string&>());
      return;
    case json::value_t::binary:
      write_binary(out, v.get_binary(), step, at);
      return;
    case json::value_t::boolean:
      if (v.get<bool>()) {
        out.put("true", 4);
      } else {
        out.put("false", 5);
      }
      return;
    case json::value_t::number_integer:
      write_integer(out, v.get<json::number_integer_t>());
      return;
    case json::value_t::number_unsigned:
      write_integer(out, v.get<json::number_unsigned_t>());
      return;
    case json::value_t::number_float:
      write_real(out, v.get<json::number_float_t>());
      return;
    case json::value_t::discarded:
      out.put("<discarded>", 11);
      return;
    case json::value_t::null:
    default:
      out.put("null", 4);
      return;
  }
}

}  // namespace

void write_json(std::string& out, const json& value, int indent) {
  Sink sink;
  write_value(sink, value, indent < 0 ? -1 : indent, 0);
  out.append(sink.data(), sink.size());
}

std::string json_text(const json& value, int indent) {
  std::string out;
  write_json(out, value, indent);
  return out;
}

}  // namespace mcp
