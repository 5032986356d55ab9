// UTF-8 validation and replacement through ICU's UTF-8 macros.
#include "kestrix/utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kestrix {

// Scans forward and stops at the first ill-formed sequence, so a result of nothing lets
// utf8_with_replacements return its input unchanged. Empty input counts as valid.
std::optional<std::size_t> utf8_invalid_at(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::int32_t n = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: most of the game's files are ASCII throughout.
    if (n - i >= 8) {
      std::uint64_t word;
      // Copying into a word avoids an unaligned read. The mask tests the top bit of all eight
      // bytes, so byte order does not matter.
      std::memcpy(&word, s + i, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    // U8_NEXT moves i past a bad sequence too, so its start is kept: "ab\xFF" gives 2.
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) return static_cast<std::size_t>(start);
  }
  return std::nullopt;
}

std::string utf8_with_replacements(std::string_view bytes) {
  auto first = utf8_invalid_at(bytes);
  if (!first) return std::string(bytes);
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::int32_t n = static_cast<std::int32_t>(bytes.size());
  // The prefix is already known to be valid, so decoding resumes at the first bad sequence.
  std::string out(bytes.substr(0, *first));
  std::int32_t i = static_cast<std::int32_t>(*first);
  while (i < n) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) out += "\xEF\xBF\xBD";
    else out.append(bytes.data() + start, static_cast<std::size_t>(i - start));
  }
  return out;
}

bool is_printable(char32_t c) {
  // The plain space is itself a space separator, so it must be accepted before the switch; U+00A0
  // is refused there.
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

std::string python_repr(std::string_view utf8_text) {
  const bool has_single = utf8_text.find('\'') != std::string_view::npos;
  const bool has_double = utf8_text.find('"') != std::string_view::npos;
  // it's is enclosed in double quotes; a text holding both kinds gets single quotes, with its
  // single quotes escaped.
  const char quote = (has_single && !has_double) ? '"' : '\'';
  std::string out;
  out.reserve(utf8_text.size() + 2);
  out += quote;
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8_text.data());
  const auto n = static_cast<std::int32_t>(utf8_text.size());
  std::int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, n, c);
    // Tested before is_printable, which would let the quote and the backslash through unescaped.
    if (c == quote || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (is_printable(static_cast<char32_t>(c))) {
      std::uint8_t buf[U8_MAX_LENGTH];
      std::int32_t k = 0;
      U8_APPEND_UNSAFE(buf, k, c);
      out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(k));
    } else {
      char buf[16];
      const auto v = static_cast<unsigned>(c);
      if (v <= 0xFF) std::snprintf(buf, sizeof buf, "\\x%02x", v);
      else if (v <= 0xFFFF) std::snprintf(buf, sizeof buf, "\\u%04x", v);
      else std::snprintf(buf, sizeof buf, "\\U%08x", v);
      out += buf;
    }
  }
  out += quote;
  return out;
}

}  // namespace kestrix
