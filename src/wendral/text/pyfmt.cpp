// Texts in Python's forms: repr of texts, numbers and JSON values, round, %g and textwrap.wrap.
#include "wendral/text/pyfmt.h"

#include "kestrix/utf8.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "kestrix/pyreal.h"
#include "mcp/types.h"

namespace wendral::pyfmt {
namespace {

// Code points of a UTF-8 text; each ill-formed sequence (its maximal subpart) reads as U+FFFD,
// as Python's bytes.decode("utf-8", "replace") reads it.
std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  uint8_t buf[U8_MAX_LENGTH];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(c));
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

using kestrix::is_printable;

// Python's str.isspace for one character: category Zs, or bidirectional class WS, B or S.
bool is_space(char32_t c) {
  auto cp = static_cast<UChar32>(c);
  if (u_charType(cp) == U_SPACE_SEPARATOR) return true;
  switch (u_charDirection(cp)) {
    case U_WHITE_SPACE_NEUTRAL:
    case U_BLOCK_SEPARATOR:
    case U_SEGMENT_SEPARATOR:
      return true;
    default:
      return false;
  }
}

// snprintf into a string of whatever length the form needs.
__attribute__((format(printf, 1, 2))) std::string cformat(const char* form, ...) {
  std::va_list args;
  va_start(args, form);
  std::va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, form, args);
  va_end(args);
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), form, again);
  va_end(again);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

std::string repr(std::string_view utf8_text) { return kestrix::python_repr(utf8_text); }

std::string repr(const std::string& utf8_text) { return repr(std::string_view(utf8_text)); }

std::string quoted_list(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + repr(t);
  return out;
}

std::string and_list(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i)
    out += (i == 0 ? "" : i + 1 == texts.size() ? " and " : ", ") + texts[i];
  return out;
}

// How much of what a call gave a sentence repeats.
constexpr std::size_t kExcerptBytes = 256;

std::string excerpt(std::string_view form) { return mcp::cut_text(form, kExcerptBytes); }

std::string quoted_given(const std::vector<std::string>& texts) { return excerpt(quoted_list(texts)); }

std::string quoted_given(std::string_view text) { return excerpt(repr(text)); }

std::string repr(const char* utf8_text) { return repr(std::string_view(utf8_text)); }

std::string repr(double x) { return kestrix::python_real_repr(x); }

std::string repr(std::int64_t x) { return std::to_string(x); }

std::string repr(bool b) { return b ? "true" : "false"; }

std::string repr_none() { return "null"; }

namespace {

// The literal form of a JSON value, whole.
std::string whole_repr(const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::null:
      return repr_none();
    case Type::boolean:
      return repr(value.get<bool>());
    case Type::number_integer:
      return repr(value.get<std::int64_t>());
    case Type::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case Type::number_float:
      return repr(value.get<double>());
    case Type::string:
      return repr(std::string_view(value.get_ref<const std::string&>()));
    case Type::array: {
      std::string out = "[";
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ", ";
        first = false;
        out += whole_repr(item);
      }
      return out + "]";
    }
    case Type::object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += repr(std::string_view(key));
        out += ": ";
        out += whole_repr(item);
      }
      return out + "}";
    }
    default:
      throw std::invalid_argument("a binary or discarded JSON value has no Python form");
  }
}

}  // namespace

std::string repr(const nlohmann::ordered_json& value) { return excerpt(whole_repr(value)); }

double round_half_up(double x) { return std::floor(x + 0.5); }

double round(double x, int ndigits) {
  // Beyond these, every double is already exact (or rounds to zero), as in Python.
  constexpr int kMaxDigits = 323;
  constexpr int kMinDigits = -308;
  if (!std::isfinite(x) || x == 0.0) return x;
  if (ndigits > kMaxDigits) return x;
  if (ndigits < kMinDigits) return 0.0 * x;

  // The C library's fixed and scientific forms round the exact binary value half to even.
  std::string text;
  if (ndigits >= 0) {
    text = cformat("%.*f", ndigits, x);
  } else {
    // 767 digits after the first hold every double exactly.
    std::string exact = cformat("%.767e", x);
    int exponent = std::atoi(exact.c_str() + exact.find('e') + 1);
    int kept = exponent + ndigits;  // digits after the leading one that stay
    if (kept >= 0) {
      text = cformat("%.*e", kept, x);
    } else if (kept == -1) {
      // |x| lies in [10^(k-1), 10^k) for k = -ndigits: it goes to 10^k or to 0 (the even one on a tie).
      size_t lead = exact[0] == '-' ? 1 : 0;
      char digit = exact[lead];
      bool up = digit > '5';
      if (digit == '5') {
        for (size_t i = lead + 2; i < exact.size() && exact[i] != 'e'; ++i)
          if (exact[i] != '0') up = true;
      }
      if (!up) return std::copysign(0.0, x);
      text = cformat("%s1e%d", x < 0 ? "-" : "", -ndigits);
    } else {
      return std::copysign(0.0, x);
    }
  }
  double result = std::strtod(text.c_str(), nullptr);
  if (std::isinf(result)) throw std::overflow_error("rounded value too large to represent");
  return result;
}

std::string format_f(double x, int decimals) {
  const int n = std::snprintf(nullptr, 0, "%.*f", decimals, x);
  std::string out(static_cast<std::size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, "%.*f", decimals, x);
  return out;
}

std::string format_g(double x, int precision) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  return cformat("%.*g", precision < 0 ? 6 : precision, x);
}

namespace {

// textwrap's word splitter: runs of whitespace, em-dashes between words, and words that may end
// after a hyphen of a hyphenated word.
constexpr const char* kWordSeparator =
    R"(([\t\n\x0b\x0c\r ]+)"
    R"(|(?<=[\w!"'&.,?])-{2,}(?=\w))"
    R"(|[^\t\n\x0b\x0c\r ]+?(?:)"
    R"(-(?:(?<=[^\d\W]{2}-)|(?<=[^\d\W]-[^\d\W]-))(?=[^\d\W]-?[^\d\W]))"
    R"(|(?=[\t\n\x0b\x0c\r ]|\z))"
    R"(|(?<=[\w!"'&.,?])(?=-{2,}\w))"
    R"()))";

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

const pcre2_code* word_separator() {
  static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kWordSeparator), PCRE2_ZERO_TERMINATED,
                                         PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    if (!compiled) throw std::logic_error("textwrap word separator does not compile");
    return std::unique_ptr<pcre2_code, CodeDeleter>(compiled);
  }();
  return code.get();
}

// The text's chunks: words and whitespace runs, as textwrap's split gives them.
std::vector<std::u32string> split_chunks(const std::string& text) {
  std::vector<std::u32string> chunks;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
      pcre2_match_data_create_from_pattern(word_separator(), nullptr));
  auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  size_t pos = 0;
  auto push = [&](size_t from, size_t to) {
    if (to > from) chunks.push_back(decode(std::string_view(text).substr(from, to - from)));
  };
  for (size_t start = 0; start < text.size();) {
    int rc = pcre2_match(word_separator(), subject, text.size(), start, 0, match.get(), nullptr);
    if (rc < 0) break;
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
    size_t from = ovector[0];
    size_t to = ovector[1];
    push(pos, from);
    push(from, to);
    pos = to;
    start = to > from ? to : to + 1;
  }
  push(pos, text.size());
  return chunks;
}

bool is_blank_chunk(std::u32string_view chunk) {
  for (char32_t c : chunk)
    if (!is_space(c)) return false;
  return true;
}

// str.expandtabs(8), then every ASCII whitespace character as a space.
std::u32string munge_whitespace(std::u32string_view text) {
  std::u32string out;
  size_t column = 0;
  for (char32_t c : text) {
    if (c == U'\t') {
      size_t spaces = 8 - column % 8;
      out.append(spaces, U' ');
      column += spaces;
      continue;
    }
    column = (c == U'\n' || c == U'\r') ? 0 : column + 1;
    bool ascii_space = c == U'\n' || c == U'\x0b' || c == U'\x0c' || c == U'\r' || c == U' ';
    out.push_back(ascii_space ? U' ' : c);
  }
  return out;
}

}  // namespace

std::vector<std::string> wrap(std::string_view text, std::size_t width) {
  if (width == 0) throw std::invalid_argument("invalid width 0 (must be > 0)");
  std::vector<std::u32string> chunks = split_chunks(encode(munge_whitespace(decode(text))));
  std::vector<std::string> lines;
  size_t next = 0;  // chunks before next are used
  while (next < chunks.size()) {
    std::vector<std::u32string> line;
    size_t length = 0;
    if (!lines.empty() && is_blank_chunk(chunks[next])) ++next;
    while (next < chunks.size() && length + chunks[next].size() <= width) {
      length += chunks[next].size();
      line.push_back(std::move(chunks[next++]));
    }
    if (next < chunks.size() && chunks[next].size() > width) {
      // A word longer than any line: as much as fits, ending after a hyphen when one is there.
      std::u32string& chunk = chunks[next];
      size_t space_left = width - length;
      size_t end = space_left;
      size_t hyphen = chunk.rfind(U'-', space_left - 1);
      if (space_left > 0 && hyphen != std::u32string::npos && hyphen > 0 &&
          chunk.find_first_not_of(U'-') < hyphen)
        end = hyphen + 1;
      line.push_back(chunk.substr(0, end));
      chunk.erase(0, end);
    }
    if (!line.empty() && is_blank_chunk(line.back())) line.pop_back();
    if (!line.empty()) {
      std::string joined;
      for (const auto& piece : line) joined += encode(piece);
      lines.push_back(std::move(joined));
    }
  }
  return lines;
}

}  // namespace wendral::pyfmt
