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
#include <string_view>
#include <vector>

#include "mcp/call_context.h"
#include "mcp/utf8.h"

namespace mcp {
namespace {

// True for the bytes copied as they are: printable ASCII (0x7F included) except the quote and the backslash.
// Bytes from 0x80 are checked as UTF-8 sequences apart.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

// The bytes of an eight-byte word that are no plain ASCII, as their high bits; the lowest one set is exact
// (the borrows of the subtractions run only upwards from a byte that is flagged itself).
static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");
inline std::uint64_t special_bytes(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
  return (w | ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & highs;
}

// The text being written: a buffer grown by doubling, written through the pointer `room` gives. A sink told to
// keep at most a number of bytes stops keeping them once its text is past that: the bytes after it are written
// into a small buffer of their own, used again for each write, and only counted, so that its size is still the
// length of the whole text.
class Sink {
 public:
  Sink() = default;
  explicit Sink(std::size_t keep) : keep_(keep) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() {
    std::free(data_);
    std::free(spill_);
  }

  // A pointer to at least n free bytes after the written ones; `commit` then says how many were written.
  char* room(std::size_t n) {
    room_at_ = size_;
    if (size_ > keep_) {
      if (spill_capacity_ < n) {
        char* spill = static_cast<char*>(std::realloc(spill_, n));
        if (!spill) throw std::bad_alloc();
        spill_ = spill;
        spill_capacity_ = n;
      }
      room_ = spill_;
      return room_;
    }
    if (capacity_ - size_ < n) grow(n);
    room_ = data_ + size_;
    return room_;
  }
  void commit(char* end) { size_ = room_at_ + static_cast<std::size_t>(end - room_); }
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
  // Whether the whole text is kept.
  bool whole() const { return size_ <= keep_; }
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
  std::size_t keep_ = static_cast<std::size_t>(-1);
  // Where the last room was given, and at what size of the text.
  char* room_ = nullptr;
  std::size_t room_at_ = 0;
  char* spill_ = nullptr;
  std::size_t spill_capacity_ = 0;
};

// Writes a text with its quotes: room for the longest escaping of a stretch of the text is made at once, and
// plain runs are copied eight bytes at a time. `Twice`: the text as it stands within the text of a JSON text,
// escaped once and then once more (its quotes \" and a quote within it \\\"); a byte sequence that is not UTF-8
// then writes nothing and answers false, as the replacement characters of the first escaping are the caller's.
template <bool Twice>
bool write_text_as(Sink& out, std::string_view s) {
  constexpr std::size_t kStretch = 4096;
  // The longest escaping of a byte: \u00XX, and \\u00XX when escaped twice.
  constexpr std::size_t kWidest = Twice ? 7 : 6;
  // Beyond the widest escaping of each input byte: up to 3 bytes of a sequence past the stretch, and the quotes.
  constexpr std::size_t kSlack = Twice ? 7 : 5;
  const std::size_t mark = out.size();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  const unsigned char* stop = p + std::min(kStretch, s.size());
  char* o = out.room(kWidest * static_cast<std::size_t>(stop - p) + kSlack);
  if (Twice) *o++ = '\\';
  *o++ = '"';
  while (p < end) {
    if (p >= stop) {
      out.commit(o);
      const std::size_t take = std::min<std::size_t>(kStretch, static_cast<std::size_t>(end - p));
      o = out.room(kWidest * take + kSlack);
      stop = p + take;
    }
    while (stop - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      std::memcpy(o, &w, 8);  // the room holds the widest escaping of each byte left in the stretch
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
        if (Twice) return false;
        const std::string replaced = json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
        out.put(replaced.data(), replaced.size());
        return true;
      }
      for (std::size_t i = 0; i < n; ++i) *o++ = static_cast<char>(p[i]);
      p += n;
      continue;
    }
    *o++ = '\\';
    if (Twice) {
      // The first escaping's backslash, escaped; a quote or a backslash is then escaped once more itself.
      *o++ = '\\';
      if (c == '"' || c == '\\') *o++ = '\\';
    }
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
  if (Twice) *o++ = '\\';
  *o++ = '"';
  out.commit(o);
  return true;
}

void write_text(Sink& out, std::string_view s) { write_text_as<false>(out, s); }

template <typename Integer>
void write_integer(Sink& out, Integer v) {
  char* o = out.room(24);
  out.commit(std::to_chars(o, o + 24, v).ptr);
}

// The text of a real into `o`, which holds 64 bytes; its end.
char* real_text(char* o, double v) {
  if (!std::isfinite(v)) return std::copy_n("null", 4, o);
  return nlohmann::detail::to_chars(o, o + 64, v);
}

void write_real(Sink& out, double v) {
  char* o = out.room(64);
  out.commit(real_text(o, v));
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

// Where a value's text holds text blocks made from other values: the array `at` is written as the blocks of the
// items of `items`, each {"type":"text","text":<the item's text indented by two>}, then its own; `scratch` holds each
// item's indented text while it is escaped.
struct Blocks {
  const json* at;
  const json* items;
  bool one;  // `items` is itself the one item
  Sink scratch;
  // The reals of the items as their blocks wrote them, in that order: the items' own text, written after the
  // blocks, takes them instead of converting each real again.
  struct Real {
    const json* node;
    std::uint8_t size;
    char text[31];
  };
  std::vector<Real> reals;
  std::size_t next_real = 0;
};

void write_value(Sink& out, const json& v, int step, int at, Blocks* blocks = nullptr);
void write_blocks(Sink& out, Blocks& blocks);

// An object's members or an array's items between their brackets, each written by `item` after its indentation:
// empty as the two brackets alone, as nlohmann writes it. `newline` is the line end of the indented text (`\\n`
// where the text is written as it stands within a JSON text). `item` answers whether it wrote its item; the
// first that did not ends the writing, and the container answers false.
template <typename Items, typename Item>
bool write_container(Sink& out, const Items& items, char open, char close, int step, int at, Item item,
                     std::string_view newline = "\n") {
  const bool pretty = step >= 0;
  out.put(open);
  if (items.empty()) {
    out.put(close);
    return true;
  }
  if (pretty) out.put(newline.data(), newline.size());
  bool first = true;
  std::size_t written = 0;
  for (const auto& each : items) {
    // A long list is a place where a cancelled call stops (call_context.h).
    if ((++written & 1023) == 0) checkpoint();
    if (!first) {
      out.put(',');
      if (pretty) out.put(newline.data(), newline.size());
    }
    first = false;
    if (pretty) out.spaces(static_cast<std::size_t>(at + step));
    if (!item(each, at + (pretty ? step : 0))) return false;
  }
  if (pretty) {
    out.put(newline.data(), newline.size());
    out.spaces(static_cast<std::size_t>(at));
  }
  out.put(close);
  return true;
}

// `step` is the indentation step (negative: compact), `at` the indentation of the line the value is on.
void write_value(Sink& out, const json& v, int step, int at, Blocks* blocks) {
  const bool pretty = step >= 0;
  if (blocks && &v == blocks->at) {
    write_blocks(out, *blocks);
    return;
  }
  switch (v.type()) {
    case json::value_t::object:
      write_container(out, v.get_ref<const json::object_t&>(), '{', '}', step, at,
                      [&](const auto& member, int inner) {
                        write_text(out, member.first);
                        out.put(": ", pretty ? 2 : 1);
                        write_value(out, member.second, step, inner, blocks);
                        return true;
                      });
      return;
    case json::value_t::array:
      write_container(out, v.get_ref<const json::array_t&>(), '[', ']', step, at,
                      [&](const json& item, int inner) {
                        write_value(out, item, step, inner, blocks);
                        return true;
                      });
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
      if (blocks && blocks->next_real < blocks->reals.size() && blocks->reals[blocks->next_real].node == &v) {
        const Blocks::Real& real = blocks->reals[blocks->next_real++];
        out.put(real.text, real.size);
        return;
      }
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

// The text of `v` indented by `step` (its first line at `at`), as it stands within a JSON text: escaped once
// more, in one pass. False, having written some of it, for a value whose text is not written so (binary data, a
// text that is not UTF-8).
bool write_indented_within_text(Sink& out, const json& v, int step, int at, Blocks& blocks) {
  constexpr std::string_view kNewline = "\\n";  // a line end as it stands within a JSON text
  switch (v.type()) {
    case json::value_t::object:
      return write_container(
          out, v.get_ref<const json::object_t&>(), '{', '}', step, at,
          [&](const auto& member, int inner) {
            if (!write_text_as<true>(out, member.first)) return false;
            out.put(": ", 2);
            return write_indented_within_text(out, member.second, step, inner, blocks);
          },
          kNewline);
    case json::value_t::array:
      return write_container(
          out, v.get_ref<const json::array_t&>(), '[', ']', step, at,
          [&](const json& item, int inner) { return write_indented_within_text(out, item, step, inner, blocks); },
          kNewline);
    case json::value_t::string:
      return write_text_as<true>(out, v.get_ref<const std::string&>());
    case json::value_t::number_float: {
      // Written apart first: the sink may not keep it.
      char text[64];
      const auto size = static_cast<std::size_t>(real_text(text, v.get<json::number_float_t>()) - text);
      out.put(text, size);
      Blocks::Real real{&v, static_cast<std::uint8_t>(size), {}};
      // Past what the sink keeps the text is only counted, and a real written again counts the same.
      if (size <= sizeof real.text && out.whole()) {
        std::memcpy(real.text, text, size);
        blocks.reals.push_back(real);
      }
      return true;
    }
    case json::value_t::binary:
    case json::value_t::discarded:
      return false;
    default:  // whole numbers, booleans and null: the same text compact or indented, and nothing to escape
      write_value(out, v, -1, 0);
      return true;
  }
}

// The blocks as to_content() makes them and the compact writing writes them, then the array's own.
void write_blocks(Sink& out, Blocks& blocks) {
  const std::vector<json> none;
  const json* const first_item = blocks.one ? blocks.items : nullptr;
  const auto& items = blocks.one ? none : blocks.items->get_ref<const json::array_t&>();
  out.put('[');
  bool first = true;
  auto each = [&](const json& item) {
    if (!first) out.put(',');
    first = false;
    static constexpr std::string_view kHead = "{\"type\":\"text\",\"text\":\"";
    out.put(kHead.data(), kHead.size());
    const std::size_t mark = out.size(), reals = blocks.reals.size();
    if (write_indented_within_text(out, item, 2, 0, blocks)) {
      out.put("\"}", 2);
      return;
    }
    // Written as the block's text itself is: indented, then escaped.
    out.cut(mark - 1);
    blocks.reals.resize(reals);
    blocks.scratch.cut(0);
    write_value(blocks.scratch, item, 2, 0);
    write_text(out, std::string_view(blocks.scratch.data(), blocks.scratch.size()));
    out.put('}');
  };
  if (first_item) each(*first_item);
  for (const json& item : items) each(item);
  // The blocks of their own after them (the notes of a cut reply).
  for (const json& block : blocks.at->get_ref<const json::array_t&>()) {
    if (!first) out.put(',');
    first = false;
    write_value(out, block, -1, 0);
  }
  out.put(']');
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

std::string json_text_with_blocks(const json& value, const json& blocks, const json& items, bool one) {
  std::size_t size = 0;
  return *json_text_with_blocks_within(value, blocks, items, static_cast<std::size_t>(-1), size, one);
}

std::optional<std::string> json_text_within(const json& value, std::size_t bound, std::size_t& size) {
  Sink sink(bound);
  write_value(sink, value, -1, 0);
  size = sink.size();
  if (!sink.whole()) return std::nullopt;
  return std::string(sink.data(), sink.size());
}

std::optional<std::string> json_text_with_blocks_within(const json& value, const json& blocks, const json& items,
                                                        std::size_t bound, std::size_t& size, bool one) {
  Sink sink(bound);
  Blocks where{&blocks, &items, one, {}, {}, 0};
  if (items.is_array() && !one) where.reals.reserve(2 * items.size());
  write_value(sink, value, -1, 0, &where);
  size = sink.size();
  if (!sink.whole()) return std::nullopt;
  return std::string(sink.data(), sink.size());
}

}  // namespace mcp
