// Lua data text: a one-pass tokenizer, a recursive-descent reader with a depth limit, and the writer.
#include "kestrix/lua_table.h"
#include "kestrix/utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <clocale>
#include <locale.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "kestrix/limits.h"
#include "kestrix/pyreal.h"

namespace kestrix {

LuaSyntaxError::LuaSyntaxError(std::string message, std::size_t lineno, std::size_t offset, std::string text)
    : std::runtime_error(message + " (line " + std::to_string(lineno) + ")"),
      message_(std::move(message)),
      lineno_(lineno),
      offset_(offset),
      text_(std::move(text)) {}

namespace {

constexpr int kMaxDepth = kMaxLuaNesting;
// The writer writes nothing the reader would refuse: a deeper table (or a table inside itself) is refused.
constexpr int kMaxWriteDepth = kMaxLuaNesting;

// ---------------------------------------------------------------- characters

void append_utf8(std::string& out, std::uint32_t cp) {
  char buf[4];
  std::int32_t n = 0;
  UBool err = false;
  U8_APPEND(buf, n, 4, cp, err);
  (void)err;
  out.append(buf, static_cast<std::size_t>(n));
}

// Decodes the code point at byte i of valid UTF-8 text; returns it and moves i past it.
std::uint32_t next_cp(std::string_view s, std::size_t& i) {
  UChar32 c;
  std::int32_t k = static_cast<std::int32_t>(i);
  U8_NEXT(s.data(), k, static_cast<std::int32_t>(s.size()), c);
  i = static_cast<std::size_t>(k);
  return c < 0 ? 0xFFFD : static_cast<std::uint32_t>(c);
}

// Length in bytes of the white-space character at p (the reader's set), or 0.
std::size_t ws_len(const unsigned char* p, const unsigned char* end) {
  unsigned char c = *p;
  if (c < 0x80) return ((c >= 9 && c <= 13) || (c >= 28 && c <= 32)) ? 1 : 0;
  std::size_t left = static_cast<std::size_t>(end - p);
  if (c == 0xC2 && left >= 2) return (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
  if (left < 3) return 0;
  if (c == 0xE1) return (p[1] == 0x9A && p[2] == 0x80) ? 3 : 0;
  if (c == 0xE2) {
    if (p[1] == 0x80) return ((p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF) ? 3 : 0;
    if (p[1] == 0x81) return p[2] == 0x9F ? 3 : 0;
    return 0;
  }
  if (c == 0xE3) return (p[1] == 0x80 && p[2] == 0x80) ? 3 : 0;
  return 0;
}

// The reader's white space among the ASCII characters (the set ws_len answers for them), by byte.
constexpr std::array<bool, 128> kAsciiSpace = [] {
  std::array<bool, 128> t{};
  for (int c = 9; c <= 13; ++c) t[c] = true;
  for (int c = 28; c <= 32; ++c) t[c] = true;
  return t;
}();

// The byte after the run of white space starting at `pos`: ASCII by table, other characters by ws_len. Tabs,
// line ends and spaces (a data file's indentation) are passed sixteen at a time where the processor can.
std::size_t skip_space(const unsigned char* base, std::size_t pos, std::size_t n) {
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r'), sp = _mm_set1_epi8(' ');
  while (pos + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + pos));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, sp)));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (bits != 0xFFFFu) {
      pos += static_cast<std::size_t>(std::countr_one(bits));
      break;
    }
    pos += 16;
  }
#endif
  while (pos < n) {
    unsigned char c = base[pos];
    if (c < 0x80) {
      if (!kAsciiSpace[c]) break;
      ++pos;
    } else if (std::size_t w = ws_len(base + pos, base + n)) {
      pos += w;
    } else {
      break;
    }
  }
  return pos;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_name_start(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(unsigned char c) { return is_name_start(c) || is_digit(c); }
int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The quoted form of a text in the reader's messages (the way Python's repr quotes a text).
std::string quoted(std::string_view s) { return python_repr(s); }

// ---------------------------------------------------------------- numbers

double parse_double(std::string_view text) {
  double d = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), d);
  if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return d;
  // Out of range (overflow to infinity, underflow to a subnormal or zero): the C library's
  // correctly rounded conversion in the "C" locale says which.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  std::string buf(text);
  return strtod_l(buf.c_str(), nullptr, c_locale);
}

// Appends a real the way Python's repr writes it, with no allocation.
void append_real(std::string& out, double x) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const char* p = buf;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  const char* last = r.ptr;
  const char* e = std::find(p, last, 'e');
  char digits[24];
  std::size_t nd = 0;
  for (const char* q = p; q < e; ++q)
    if (*q != '.') digits[nd++] = *q;
  int exponent = 0;
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, r.ptr, exponent);
  if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, nd);
    } else if (static_cast<std::size_t>(exponent) + 1 >= nd) {
      out.append(digits, nd);
      out.append(static_cast<std::size_t>(exponent) + 1 - nd, '0');
      out += ".0";
    } else {
      std::size_t ip = static_cast<std::size_t>(exponent) + 1;
      out.append(digits, ip);
      out += '.';
      out.append(digits + ip, nd - ip);
    }
    return;
  }
  out += digits[0];
  if (nd > 1) {
    out += '.';
    out.append(digits + 1, nd - 1);
  }
  char ebuf[8];
  int n = std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  out.append(ebuf, static_cast<std::size_t>(n));
}

// A double that is whole and that an int64 holds exactly.
bool whole_int64(double d, std::int64_t& out) {
  if (!std::isfinite(d) || d != std::trunc(d)) return false;
  if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
  out = static_cast<std::int64_t>(d);
  return true;
}

// ---------------------------------------------------------------- tokens

enum class Kind : std::uint8_t { long_string, dq, sq, num, name, op, eof };

struct Token {
  std::uint32_t start;
  std::uint32_t len;
  Kind kind;
};

// The tokens of a text, appended by the tokenizer with the room check inline (a vector's append is a call).
class Tokens {
 public:
  std::size_t size() const { return size_; }
  const Token& operator[](std::size_t i) const { return data_[i]; }
  const Token& back() const { return data_[size_ - 1]; }
  void reserve(std::size_t n) {
    if (n > cap_) grow(n);
  }
  void push_back(const Token& t) {
    if (size_ == cap_) [[unlikely]]
      grow(cap_ * 2 + 64);
    data_[size_++] = t;
  }

 private:
  [[gnu::noinline]] void grow(std::size_t n) {
    auto room = std::make_unique_for_overwrite<Token[]>(n);
    std::copy_n(data_.get(), size_, room.get());
    data_ = std::move(room);
    cap_ = n;
  }

  std::unique_ptr<Token[]> data_;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
};

// A table of a large text built apart from the rest: its "{" and its "}" among the tokens, and how many tables
// and localisation calls hold it (the depth the one-thread reader is at when it reaches it).
struct Piece {
  std::uint32_t open;
  std::uint32_t close;
  std::uint32_t depth;
};

const UnknownVariableLookup kNoLookup;

class Reader {
 public:
  Reader(std::string_view text, const UnknownVariableLookup& lookup, const ReadSplit& split,
         const ReadProgress& progress)
      : s_(text), lookup_(lookup), toks_(own_toks_) {
    if (progress.report) {
      progress_ = &progress;
      report_at_ = progress.every;
    }
    // The split is planned while the text is tokenized, only for a large text that answers no name by a lookup
    // (a lookup is called in the order the names come, so it stays on one thread).
    if (!lookup_ && text.size() >= split.from_bytes && split.threads > 0) {
      planning_ = true;
      threads_ = split.threads;
      // About eight pieces of work for each thread, from the tokens such a text has (one in twelve bytes or so).
      piece_tokens_ = split.piece_tokens ? split.piece_tokens
                                         : std::max<std::size_t>(256, text.size() / 12 / (8 * (threads_ + 1)));
    }
  }

  TableRef run(const Table* globals) {
    read(globals);
    if (progress_) progress_->report(2 * s_.size(), 2 * s_.size());
    return vars_;
  }

 private:
  void read(const Table* globals) {
    validate_utf8();
    tokenize();
    seed(globals);
    if (planning_ && !farmed_.empty()) {
      if (read_split()) return;
      // Anything the split reading did not read as the one-thread reader would (a name, an error): read again.
      farmed_.clear();
      results_.clear();
      seed(globals);
    }
    chunk();
  }

  struct Helper {};
  // A reader of the pieces of a large text: the text and the tokens of `main`, no variables, no lookup.
  Reader(const Reader& main, Helper) : s_(main.s_), lookup_(kNoLookup), toks_(main.toks_) { vars_ = Table::make(); }

  // ------------------------------------------------------------ progress

  // Tells the caller's hook that `done` bytes of the two passes over the text are behind (the first pass's are
  // the tokenized bytes, the second's the text's length and the bytes read into values), when that is at least
  // the hook's `every` bytes past the last it was told. A reader of pieces tells nothing.
  void passed(std::size_t done) {
    if (done < report_at_) [[likely]]
      return;
    told(done);
  }
  [[gnu::noinline]] void told(std::size_t done) {
    progress_->report(done, 2 * s_.size());
    report_at_ = done + progress_->every;
  }

  void seed(const Table* globals) {
    vars_ = Table::make();
    if (globals) *vars_ = *globals;
    vars_->meta() = Metadata{};
    i_ = 0;
    depth_ = 0;
    copied_ = 0;
    next_farmed_ = 0;
  }

  // ------------------------------------------------------------ reading a large text on several threads

  // Builds the pieces planned while tokenizing on helper threads and this one, then reads the rest of the text
  // here, taking each piece's table where it stands. The tree is the one-thread reader's: a piece is read by the
  // same code from the same depth, holds no name (a name fails the piece) and so makes no variable copies; any
  // failure at all gives false, and the text is read again on one thread for the one-thread reader's answer.
  bool read_split() {
    // Consecutive pieces of about piece_tokens_ tokens together make one task.
    std::vector<std::size_t> task_end;
    std::size_t sum = 0;
    for (std::size_t k = 0; k < farmed_.size(); ++k) {
      sum += farmed_[k].close - farmed_[k].open + 1;
      if (sum >= piece_tokens_ || k + 1 == farmed_.size()) {
        task_end.push_back(k + 1);
        sum = 0;
      }
    }
    results_.assign(farmed_.size(), TableRef());
    std::atomic<std::size_t> next_task{0};
    std::atomic<bool> failed{false};
    // The caller's thread tells of the tasks taken up to each of its own.
    auto work = [&](bool caller) {
      try {
        Reader helper(*this, Helper{});
        for (std::size_t t; !failed.load(std::memory_order_relaxed) && (t = next_task.fetch_add(1)) < task_end.size();) {
          if (caller && progress_) passed(s_.size() + toks_[farmed_[t ? task_end[t - 1] : 0].open].start);
          for (std::size_t k = t ? task_end[t - 1] : 0; k < task_end[t]; ++k) {
            const Piece& p = farmed_[k];
            helper.i_ = p.open;
            helper.depth_ = static_cast<int>(p.depth);
            Value v = helper.value();
            if (helper.i_ != std::size_t{p.close} + 1 || !v.is_table()) throw std::logic_error("piece misread");
            results_[k] = std::move(*const_cast<TableRef*>(v.if_table()));
          }
        }
      } catch (...) {
        failed = true;
      }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(threads_, task_end.size() - 1);
    for (std::size_t k = 0; k < wanted; ++k) {
      try {
        helpers.emplace_back(work, false);
      } catch (const std::system_error&) {
        break;  // fewer threads: this one takes what is left
      }
    }
    work(true);
    for (std::thread& h : helpers) h.join();
    if (failed) return false;
    try {
      chunk();
    } catch (...) {
      return false;
    }
    return next_farmed_ == farmed_.size();
  }

  // The tokenizer's view of nesting, for the split: each "{" and "(" open, and where its candidates start.
  struct Open {
    std::uint32_t tok;
    std::uint32_t mark;
    bool paren;
  };

  void opened(bool paren) {
    const auto tok = static_cast<std::uint32_t>(toks_.size() - 1);
    opens_.push_back(Open{tok, static_cast<std::uint32_t>(cand_.size()), paren});
  }

  // A table that closes within piece_tokens_ tokens is a candidate piece, standing for the candidates inside it;
  // a larger one is read by the caller's thread, and the candidates inside it become pieces.
  void closed(bool paren) {
    if (opens_.empty() || opens_.back().paren != paren) {
      planning_ = false;  // unbalanced: the reader refuses the text, on one thread
      return;
    }
    const Open o = opens_.back();
    opens_.pop_back();
    if (paren) return;
    const auto close = static_cast<std::uint32_t>(toks_.size() - 1);
    if (close - o.tok + 1 <= piece_tokens_) {
      cand_.resize(o.mark);
      cand_.push_back(Piece{o.tok, close, static_cast<std::uint32_t>(opens_.size())});
    } else {
      farmed_.insert(farmed_.end(), cand_.begin() + o.mark, cand_.end());
      cand_.resize(o.mark);
    }
  }

  void plan_done() {
    if (planning_ && opens_.empty()) {
      farmed_.insert(farmed_.end(), cand_.begin(), cand_.end());
      std::sort(farmed_.begin(), farmed_.end(), [](const Piece& a, const Piece& b) { return a.open < b.open; });
    } else {
      farmed_.clear();
    }
    // A single piece is no split.
    if (farmed_.size() < 2) farmed_.clear();
    opens_ = {};
    cand_ = {};
  }

  // ------------------------------------------------------------ errors

  [[noreturn]] void fail(const std::string& message, std::size_t byte_pos) const {
    std::size_t offset = 0, lineno = 1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s_.data());
    for (std::size_t k = 0; k < byte_pos && k < s_.size(); ++k) {
      if ((p[k] & 0xC0) != 0x80) ++offset;
      if (p[k] == '\n') ++lineno;
    }
    throw LuaSyntaxError(message, lineno, offset, std::string(s_));
  }
  [[noreturn]] void fail_here(const std::string& message) const {
    fail(message, i_ < toks_.size() ? toks_[i_].start : s_.size());
  }

  void validate_utf8() {
    if (s_.size() >= std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("Lua data text longer than 4 GiB");
    if (const std::optional<std::size_t> bad = utf8_invalid_at(s_)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned char>(s_[*bad]));
      fail(std::string("invalid UTF-8 byte ") + buf, *bad);
    }
  }

  // ------------------------------------------------------------ tokenizing

  // The end of a long bracket opening at byte p ("[", "="*, "["), or 0 when it does not close.
  // A search that failed from some byte fails from every later one, so it is remembered per level.
  std::size_t long_bracket_end(std::size_t p) {
    std::size_t q = p + 1;
    while (q < s_.size() && s_[q] == '=') ++q;
    if (q >= s_.size() || s_[q] != '[') return 0;
    std::size_t level = q - p - 1;
    std::size_t from = q + 1;
    auto memo = no_close_from_.find(level);
    if (memo != no_close_from_.end() && from >= memo->second) return 0;
    std::size_t k = from;
    while (k < s_.size()) {
      const void* hit = std::memchr(s_.data() + k, ']', s_.size() - k);
      if (!hit) break;
      std::size_t b = static_cast<std::size_t>(static_cast<const char*>(hit) - s_.data());
      std::size_t e = b + 1;
      while (e < s_.size() && s_[e] == '=' && e - b - 1 < level) ++e;
      if (e - b - 1 == level && e < s_.size() && s_[e] == ']') return e + 1;
      k = b + 1;
    }
    if (memo == no_close_from_.end() || from < memo->second) no_close_from_[level] = from;
    return 0;
  }

  void unexpected_character(std::size_t pos) {
    std::size_t k = pos;
    next_cp(s_, k);
    fail("unexpected character " + quoted(s_.substr(pos, k - pos)), pos);
  }

  void push(Kind kind, std::size_t start, std::size_t end) {
    own_toks_.push_back(Token{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start), kind});
  }

  void tokenize() {
    const unsigned char* base = reinterpret_cast<const unsigned char*>(s_.data());
    const unsigned char* endp = base + s_.size();
    const std::size_t n = s_.size();
    own_toks_.reserve(n / 6 + 16);
    std::size_t pos = 0;
    while (pos < n) {
      unsigned char c = base[pos];
      if (c < 0x80 ? kAsciiSpace[c] : ws_len(base + pos, endp) != 0) {
        pos = skip_space(base, pos, n);
        continue;
      }
      switch (c) {
        case '-':
          if (pos + 1 < n && base[pos + 1] == '-') {
            if (pos + 2 < n && base[pos + 2] == '[') {
              if (std::size_t e = long_bracket_end(pos + 2)) {
                pos = e;
                continue;
              }
            }
            const void* nl = std::memchr(base + pos, '\n', n - pos);
            pos = nl ? static_cast<std::size_t>(static_cast<const unsigned char*>(nl) - base) : n;
            continue;
          }
          push(Kind::op, pos, pos + 1);
          ++pos;
          continue;
        case '[':
          if (std::size_t e = long_bracket_end(pos)) {
            push(Kind::long_string, pos, e);
            pos = e;
          } else {
            push(Kind::op, pos, pos + 1);
            ++pos;
          }
          continue;
        case '"':
        case '\'': {
          std::size_t k = pos + 1;
          bool closed = false;
          while (k < n) {
            unsigned char d = base[k];
            if (d == c) {
              closed = true;
              break;
            }
            if (d == '\\') {
              if (k + 1 >= n) break;
              k += 2;
              continue;
            }
            ++k;
          }
          if (!closed) unexpected_character(pos);
          push(c == '"' ? Kind::dq : Kind::sq, pos, k + 1);
          pos = k + 1;
          continue;
        }
        case '=':
          if (pos + 1 < n && base[pos + 1] == '=') {
            push(Kind::op, pos, pos + 2);
            pos += 2;
          } else {
            push(Kind::op, pos, pos + 1);
            ++pos;
          }
          continue;
        case '{': case '}': case '(': case ')':
          push(Kind::op, pos, pos + 1);
          ++pos;
          passed(pos);
          if (planning_) {
            if (c == '{' || c == '(') opened(c == '(');
            else closed(c == ')');
          }
          continue;
        case ']': case ',': case ';':
          push(Kind::op, pos, pos + 1);
          ++pos;
          continue;
        default:
          break;
      }
      if (is_digit(c) || (c == '.' && pos + 1 < n && is_digit(base[pos + 1]))) {
        std::size_t k = pos;
        if (c == '0' && pos + 2 < n && (base[pos + 1] == 'x' || base[pos + 1] == 'X') && is_hex(base[pos + 2])) {
          k = pos + 2;
          while (k < n && is_hex(base[k])) ++k;
        } else {
          while (k < n && is_digit(base[k])) ++k;
          if (k < n && base[k] == '.') {
            ++k;
            while (k < n && is_digit(base[k])) ++k;
          }
          if (k < n && (base[k] == 'e' || base[k] == 'E')) {
            std::size_t m = k + 1;
            if (m < n && (base[m] == '+' || base[m] == '-')) ++m;
            if (m < n && is_digit(base[m])) {
              while (m < n && is_digit(base[m])) ++m;
              k = m;
            }
          }
        }
        push(Kind::num, pos, k);
        pos = k;
        continue;
      }
      if (is_name_start(c)) {
        std::size_t k = pos + 1;
        while (k < n && is_name_char(base[k])) ++k;
        push(Kind::name, pos, k);
        pos = k;
        continue;
      }
      unexpected_character(pos);
    }
    own_toks_.push_back(Token{static_cast<std::uint32_t>(n), 0, Kind::eof});
    plan_done();
  }

  // ------------------------------------------------------------ token access

  std::string_view text(const Token& t) const { return s_.substr(t.start, t.len); }
  bool is_op(const Token& t, char c) const { return t.kind == Kind::op && t.len == 1 && s_[t.start] == c; }

  const Token& peek(std::size_t ahead = 0) const {
    std::size_t k = i_ + ahead;
    return k < toks_.size() ? toks_[k] : toks_.back();
  }
  const Token& take() {
    const Token& t = toks_[i_];
    if (t.kind == Kind::eof) fail("unexpected end of file", s_.size());
    ++i_;
    return t;
  }
  void expect(std::string_view value) {
    const Token& t = take();
    if (text(t) != value || (t.kind != Kind::op && t.kind != Kind::name))
      fail("expected " + quoted(value) + ", got " + quoted(text(t)), t.start);
  }
  std::string_view take_name() {
    const Token& t = take();
    if (t.kind != Kind::name) fail("expected a name, got " + quoted(text(t)), t.start);
    return text(t);
  }

  // ------------------------------------------------------------ statements

  void chunk() {
    std::vector<std::string_view> names;
    std::vector<Value> values;
    while (peek().kind != Kind::eof) {
      const Token& t = peek();
      if (is_op(t, ';')) {
        ++i_;
        continue;
      }
      if (t.kind != Kind::name) fail("expected a statement, got " + quoted(text(t)), t.start);
      std::string_view word = text(t);
      if (word == "return") {
        ++i_;
        if (peek().kind != Kind::eof && !is_op(peek(), ';')) value();
        continue;
      }
      bool local = false;
      if (word == "local") {
        ++i_;
        local = true;
      }
      names.clear();
      names.push_back(take_name());
      while (is_op(peek(), ',')) {
        ++i_;
        names.push_back(take_name());
      }
      if (!is_op(peek(), '=')) {
        if (!local) fail("expected '=' after " + quoted(names.back()), peek().start);
        for (std::string_view nm : names) vars_->set(Key(nm), Value());
        continue;
      }
      ++i_;
      values.clear();
      values.push_back(value());
      while (is_op(peek(), ',')) {
        ++i_;
        values.push_back(value());
      }
      for (std::size_t k = 0; k < names.size(); ++k)
        vars_->set(Key(names[k]), k < values.size() ? std::move(values[k]) : Value());
    }
  }

  // ------------------------------------------------------------ values

  struct DepthGuard {
    int& d;
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
  };

  Value value() {
    const Token& t = take();
    switch (t.kind) {
      case Kind::dq:
      case Kind::sq:
        return Value(unescape(t.start + 1, t.len - 2));
      case Kind::long_string: {
        std::string_view body = text(t);
        std::size_t open = 1;
        while (body[open] == '=') ++open;
        std::size_t level = open - 1;
        std::string_view inner = body.substr(open + 1, body.size() - (open + 1) - (level + 2));
        if (!inner.empty() && inner.front() == '\n') inner.remove_prefix(1);
        return Value(inner);
      }
      case Kind::num:
        return number(t);
      case Kind::op: {
        char c = s_[t.start];
        if (t.len == 1 && c == '-') {
          const Token& n = take();
          if (n.kind != Kind::num) fail("expected a number after '-'", n.start);
          Value v = number(n, t.start);
          if (const std::int64_t* iv = v.if_integer()) return Value(*iv);
          return Value(-*v.if_real());
        }
        if (t.len == 1 && c == '{') {
          if (next_farmed_ < farmed_.size() && farmed_[next_farmed_].open == i_ - 1) {
            // A piece read apart, from this very depth.
            i_ = std::size_t{farmed_[next_farmed_].close} + 1;
            return Value(std::move(results_[next_farmed_++]));
          }
          passed(s_.size() + t.start);
          DepthGuard g(depth_);
          if (depth_ > kMaxDepth)
            fail("tables nested deeper than " + std::to_string(kMaxDepth) + " levels", t.start);
          return table();
        }
        break;
      }
      case Kind::name: {
        std::string_view nm = text(t);
        if (nm == "true") return Value(true);
        if (nm == "false") return Value(false);
        if (nm == "nil") return Value();
        if (nm == "_" && is_op(peek(), '(')) {
          DepthGuard g(depth_);
          if (depth_ > kMaxDepth)
            fail("tables nested deeper than " + std::to_string(kMaxDepth) + " levels", t.start);
          ++i_;
          Value v = value();
          expect(")");
          return v;
        }
        if (const Value* v = vars_->find(Key(nm))) return named_value(*v, t.start);
        if (lookup_) return lookup_(std::string(nm));
        fail("use of undefined variable " + std::string(nm), t.start);
      }
      case Kind::eof:
        break;
    }
    fail("unexpected " + quoted(text(t)), t.start);
  }

  // The value a variable names, where it is used: the very value, so a table named twice is one table.
  // What the tables named this way would expand to, were they copied or written out, counts towards the
  // copies a text may make, and a named table nests as deep as where it lands.
  Value named_value(const Value& v, std::size_t at) {
    const Table* t = v.table();
    if (!t) return v;
    Shape sh = shape_of(*t);
    if (depth_ + sh.height > kMaxDepth) fail("tables nested deeper than " + std::to_string(kMaxDepth) + " levels", at);
    copied_ += sh.entries;
    if (copied_ > kMaxVariableCopies)
      fail("variables copied into more than " + std::to_string(kMaxVariableCopies) + " table entries", at);
    return v;
  }

  // How many entries a table holds with everything under it (a table held twice counted twice), and how
  // many levels deep it nests (1 for a table holding no table).
  struct Shape {
    std::size_t entries = 0;
    int height = 0;
  };

  // The shape of a table, walked only as far as the copies a text may make: every walk counts what it
  // visits, so all the walks of one text together stay within that limit.
  Shape shape_of(const Table& t) const {
    Shape sh;
    std::vector<std::pair<const Table*, int>> pending{{&t, 1}};
    while (!pending.empty()) {
      auto [table, depth] = pending.back();
      pending.pop_back();
      sh.height = std::max(sh.height, depth);
      sh.entries += table->size() + 1;
      if (copied_ + sh.entries > kMaxVariableCopies || depth > kMaxDepth) break;  // refused by the caller
      for (const Entry& e : *table)
        if (const Table* inner = e.value.table()) pending.emplace_back(inner, depth + 1);
    }
    return sh;
  }

  // A number as written; after a minus sign (at `minus`) an integer is read with its sign, so the whole
  // 64-bit range reads back, down to its smallest integer, whose magnitude alone is past the range.
  Value number(const Token& t, std::optional<std::size_t> minus = std::nullopt) {
    std::string_view s = text(t);
    const std::uint64_t top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (minus ? 1 : 0);
    auto out_of_range = [&] {
      fail("integer out of range " + std::string(minus ? "-" : "") + std::string(s), minus ? *minus : t.start);
    };
    auto integer = [&](std::uint64_t v) {
      if (v > top) out_of_range();
      if (!minus) return Value(static_cast<std::int64_t>(v));
      return Value(v == top ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v));
    };
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      std::uint64_t v = 0;
      for (std::size_t k = 2; k < s.size(); ++k) {
        if (v > (top >> 4)) out_of_range();
        v = (v << 4) | static_cast<std::uint64_t>(hex_value(static_cast<unsigned char>(s[k])));
      }
      return integer(v);
    }
    bool digits_only = std::all_of(s.begin(), s.end(), [](char c) { return is_digit(static_cast<unsigned char>(c)); });
    if (digits_only) {
      std::uint64_t v = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), v);
      if (r.ec != std::errc()) out_of_range();
      return integer(v);
    }
    double d = parse_double(s);
    std::int64_t iv;
    if (whole_int64(minus ? -d : d, iv)) return Value(iv);
    return Value(d);
  }

  Key key_of(Value v, std::size_t bracket) {
    switch (v.kind()) {
      case Value::Kind::nil: return Key();
      case Value::Kind::boolean: return Key(*v.if_boolean());
      case Value::Kind::integer: return Key(*v.if_integer());
      case Value::Kind::real: {
        std::int64_t iv;
        if (whole_int64(*v.if_real(), iv)) return Key(iv);
        fail("illegal floating point index " + python_real_repr(*v.if_real()), bracket);
      }
      case Value::Kind::text: return Key(std::move(*const_cast<std::string*>(v.if_text())));
      case Value::Kind::table: break;
    }
    fail("a table cannot be a table key", bracket);
  }

  TableRef table() {
    TableRef tbl = Table::make();
    tbl->meta().origin = Origin::file;
    std::int64_t counter = 1;
    while (true) {
      const Token& t = peek();
      if (is_op(t, '}')) break;
      if (is_op(t, '[')) {
        std::size_t bracket = t.start;
        ++i_;
        Key key = key_of(value(), bracket);
        expect("]");
        expect("=");
        tbl->set(std::move(key), value());
      } else if (t.kind == Kind::name && is_op(peek(1), '=')) {
        Key key(text(t));
        i_ += 2;
        tbl->set(std::move(key), value());
      } else {
        tbl->set(Key(counter), value());
        ++counter;
      }
      const Token& n = peek();
      if (is_op(n, ',') || is_op(n, ';')) {
        ++i_;
        continue;
      }
      if (is_op(n, '}')) continue;
      fail("unexpected " + quoted(text(n)) + " in a table", n.start);
    }
    ++i_;
    if (tbl->all_integer_keys()) {
      const auto& es = tbl->entries();
      for (std::size_t k = 1; k < es.size(); ++k) {
        if (*es[k].key.if_integer() < *es[k - 1].key.if_integer()) {
          tbl->sort_integer_keys();
          break;
        }
      }
    }
    return tbl;
  }

  // ------------------------------------------------------------ strings

  [[noreturn]] void bad_escape(std::size_t at, std::size_t end) {
    fail("invalid escape " + quoted(s_.substr(at, end - at)), at);
  }

  // The text of a quoted string whose characters between the quotes start at byte `start`.
  std::string unescape(std::size_t start, std::size_t len) {
    std::string_view body = s_.substr(start, len);
    std::size_t bs = body.find('\\');
    if (bs == std::string_view::npos) return std::string(body);
    std::string out;
    out.reserve(body.size());
    out.append(body.data(), bs);
    std::size_t k = bs;
    const std::size_t n = body.size();
    const unsigned char* b = reinterpret_cast<const unsigned char*>(body.data());
    while (k < n) {
      unsigned char c = b[k];
      if (c != '\\' || k + 1 >= n) {
        out += static_cast<char>(c);
        ++k;
        continue;
      }
      unsigned char e = b[k + 1];
      switch (e) {
        case 'n': out += '\n'; k += 2; continue;
        case 'r': out += '\r'; k += 2; continue;
        case 't': out += '\t'; k += 2; continue;
        case 'a': out += '\a'; k += 2; continue;
        case 'b': out += '\b'; k += 2; continue;
        case 'f': out += '\f'; k += 2; continue;
        case 'v': out += '\v'; k += 2; continue;
        case '\\': out += '\\'; k += 2; continue;
        case '"': out += '"'; k += 2; continue;
        case '\'': out += '\''; k += 2; continue;
        case '\n': out += '\n'; k += 2; continue;
        default: break;
      }
      if (is_digit(e)) {
        std::size_t m = k + 1;
        std::uint32_t code = 0;
        while (m < n && m < k + 4 && is_digit(b[m])) code = code * 10 + (b[m++] - '0');
        append_utf8(out, code);
        k = m;
        continue;
      }
      if (e == 'x') {
        // Two characters after the "x" (characters, not bytes: a non-ASCII one is no hex digit).
        std::size_t m = k + 2;
        std::size_t chars = 0;
        while (m < n && chars < 2) {
          next_cp(body, m);
          ++chars;
        }
        if (chars == 2) {
          if (!(is_hex(b[k + 2]) && is_hex(b[k + 3]) && m == k + 4)) bad_escape(start + k, start + m);
          append_utf8(out, static_cast<std::uint32_t>(hex_value(b[k + 2]) * 16 + hex_value(b[k + 3])));
          k += 4;
          continue;
        }
        out += 'x';
        k += 2;
        continue;
      }
      if (e == 'z') {
        k += 2;
        const unsigned char* end = b + n;
        while (k < n) {
          std::size_t w = ws_len(b + k, end);
          if (!w) break;
          k += w;
        }
        continue;
      }
      if (e == 'u' && k + 2 < n && b[k + 2] == '{') {
        std::size_t close = body.find('}', k + 3);
        if (close == std::string_view::npos) bad_escape(start + k, start + n);
        std::uint64_t code = 0;
        bool ok = close > k + 3;
        for (std::size_t m = k + 3; ok && m < close; ++m) {
          if (!is_hex(b[m])) ok = false;
          else code = code * 16 + static_cast<std::uint64_t>(hex_value(b[m]));
          if (code > 0x10FFFF) ok = false;
        }
        if (!ok || (code >= 0xD800 && code <= 0xDFFF)) bad_escape(start + k, start + close + 1);
        append_utf8(out, static_cast<std::uint32_t>(code));
        k = close + 1;
        continue;
      }
      // Any other character stands for itself (a whole character, not one byte of it).
      std::size_t m = k + 1;
      next_cp(body, m);
      out.append(body.data() + k + 1, m - (k + 1));
      k = m;
    }
    return out;
  }

  std::string_view s_;
  const UnknownVariableLookup& lookup_;
  Tokens own_toks_;
  // The tokens read: this reader's own, or the main reader's for a reader of pieces.
  const Tokens& toks_;
  std::size_t i_ = 0;
  TableRef vars_;
  int depth_ = 0;
  std::size_t copied_ = 0;
  // The caller's progress hook (none: report_at_ is never reached), and the bytes passed at which it is next told.
  const ReadProgress* progress_ = nullptr;
  std::size_t report_at_ = std::numeric_limits<std::size_t>::max();
  std::unordered_map<std::size_t, std::size_t> no_close_from_;

  // The split of a large text: planned while tokenizing, then the pieces in text order with their tables.
  bool planning_ = false;
  std::size_t threads_ = 0;
  std::size_t piece_tokens_ = 0;
  std::vector<Open> opens_;
  std::vector<Piece> cand_;
  std::vector<Piece> farmed_;
  std::vector<TableRef> results_;
  std::size_t next_farmed_ = 0;
};

// ---------------------------------------------------------------- writer

void append_quoted(std::string& out, std::string_view s, LuaQuote style = LuaQuote::writer) {
  out += '"';
  const std::size_t n = s.size();
  std::size_t run = 0;
  const bool percent_q = style == LuaQuote::percent_q;
  for (std::size_t k = 0; k < n; ++k) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    if (c >= 32 && c != '\\' && c != '"') continue;
    if (c == '\t') continue;
    // string.format's %q leaves every other control character as it is.
    if (percent_q && c != '\n' && c != '\r' && c != 0 && c != '\\' && c != '"') continue;
    out.append(s.data() + run, k - run);
    run = k + 1;
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\\n"; break;
      case '\r': out += "\\r"; break;
      case 0:
        if (percent_q || (k + 1 < n && is_digit(static_cast<unsigned char>(s[k + 1])))) out += "\\000";
        else out += "\\0";
        break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\%03d", c);
        out += buf;
      }
    }
  }
  out.append(s.data() + run, n - run);
  out += '"';
}

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

class Writer {
 public:
  explicit Writer(std::string& out, const std::function<void(std::string)>* piece = nullptr)
      : out_(out), piece_(piece) {}

  void value(const Value& v, int indent, int depth) {
    switch (v.kind()) {
      case Value::Kind::nil: out_ += "nil"; return;
      case Value::Kind::boolean: out_ += *v.if_boolean() ? "true" : "false"; return;
      case Value::Kind::integer: append_int(out_, *v.if_integer()); return;
      case Value::Kind::real: {
        double d = *v.if_real();
        if (!std::isfinite(d))
          throw std::invalid_argument(python_real_repr(d) +
                                      " cannot be written as Lua: DCS would read it as a name, not a number");
        append_real(out_, d);
        return;
      }
      case Value::Kind::text: append_quoted(out_, *v.if_text()); return;
      case Value::Kind::table:
        if (depth >= kMaxWriteDepth)
          throw std::invalid_argument("tables nested too deeply to write (a table inside itself?)");
        if (Table* t = v.table()) table(*t, indent, depth);
        else out_ += "nil";
        return;
    }
  }

 private:
  void key(const Key& k) {
    switch (k.kind()) {
      case Key::Kind::integer: append_int(out_, *k.if_integer()); return;
      case Key::Kind::text: append_quoted(out_, *k.if_text()); return;
      // Booleans and nil are written bare, so that they read back as the same key.
      case Key::Kind::boolean: out_ += *k.if_boolean() ? "true" : "false"; return;
      case Key::Kind::nil: out_ += "nil"; return;
    }
  }

  // The order in which a table's entries are written: its own, or sorted by the keys' text forms.
  const std::vector<std::size_t>* order(const Table& t, std::vector<std::size_t>& idx) {
    const auto& es = t.entries();
    if (es.size() < 2) return nullptr;
    bool all_int = true;
    for (const Entry& e : es)
      if (!e.key.is_integer()) {
        all_int = false;
        break;
      }
    if (all_int) return nullptr;
    std::vector<std::string_view> forms(es.size());
    std::vector<std::array<char, 24>> ints;
    ints.reserve(es.size());
    for (std::size_t k = 0; k < es.size(); ++k) {
      const Key& key = es[k].key;
      switch (key.kind()) {
        case Key::Kind::text: forms[k] = *key.if_text(); break;
        case Key::Kind::integer: {
          ints.emplace_back();
          auto r = std::to_chars(ints.back().data(), ints.back().data() + 24, *key.if_integer());
          forms[k] = std::string_view(ints.back().data(), static_cast<std::size_t>(r.ptr - ints.back().data()));
          break;
        }
        case Key::Kind::boolean: forms[k] = *key.if_boolean() ? "true" : "false"; break;
        case Key::Kind::nil: forms[k] = "nil"; break;
      }
    }
    idx.resize(es.size());
    for (std::size_t k = 0; k < es.size(); ++k) idx[k] = k;
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return forms[a] < forms[b]; });
    return &idx;
  }

  void table(const Table& t, int indent, int depth) {
    const bool indenting = indent > 0;
    if (indenting) out_.append(static_cast<std::size_t>(indent - 1), '\t');
    out_ += '{';
    const auto& es = t.entries();
    if (!es.empty()) {
      std::vector<std::size_t> idx;
      const std::vector<std::size_t>* ord = order(t, idx);
      if (indenting) out_ += '\n';
      for (std::size_t k = 0; k < es.size(); ++k) {
        if (k) {
          out_ += ',';
          if (indenting) out_ += '\n';
        }
        const Entry& e = es[ord ? (*ord)[k] : k];
        if (indenting) out_.append(static_cast<std::size_t>(indent), '\t');
        out_ += '[';
        key(e.key);
        out_ += "]=";
        if (indenting && e.value.is_table()) out_ += '\n';
        value(e.value, indenting ? indent + 1 : 0, depth + 1);
        if (piece_ && out_.size() >= kPieceSize) {
          (*piece_)(std::move(out_));
          out_.clear();
          out_.reserve(kPieceSize + kPieceSize / 4);
        }
      }
    }
    if (indenting) {
      out_ += '\n';
      out_.append(static_cast<std::size_t>(indent - 1), '\t');
    }
    out_ += '}';
  }

  std::string& out_;
  // Takes the text written so far once it reaches kPieceSize bytes, when the text is handed over in pieces.
  const std::function<void(std::string)>* piece_;
  static constexpr std::size_t kPieceSize = std::size_t{1} << 18;
};

}  // namespace

ReadSplit ReadSplit::automatic() {
  ReadSplit split;
  const unsigned cores = std::thread::hardware_concurrency();
  split.threads = cores > 1 ? std::min(cores - 1, 3u) : 0;
  return split;
}

TableRef loads(std::string_view tablestr, const Table* globals, const UnknownVariableLookup& unknown_variable_lookup,
               const ReadProgress& progress) {
  static const ReadSplit split = ReadSplit::automatic();
  return loads(tablestr, globals, unknown_variable_lookup, split, progress);
}

TableRef loads(std::string_view tablestr, const Table* globals, const UnknownVariableLookup& unknown_variable_lookup,
               const ReadSplit& split, const ReadProgress& progress) {
  Reader r(tablestr, unknown_variable_lookup, split, progress);
  return r.run(globals);
}

std::string dumps(const Value& value, std::string_view varname, int indent) {
  std::string out;
  if (!varname.empty()) {
    out.append(varname);
    out += '=';
    if (indent > 0) out += '\n';
  }
  Writer w(out);
  w.value(value, indent > 0 ? indent : 0, 0);
  return out;
}

void dumps(const Value& value, std::string_view varname, int indent, const std::function<void(std::string)>& piece) {
  std::string out;
  if (!varname.empty()) {
    out.append(varname);
    out += '=';
    if (indent > 0) out += '\n';
  }
  Writer w(out, &piece);
  w.value(value, indent > 0 ? indent : 0, 0);
  if (!out.empty()) piece(std::move(out));
}

std::string lua_quote(std::string_view text, LuaQuote style) {
  std::string out;
  append_quoted(out, text, style);
  return out;
}

}  // namespace kestrix
