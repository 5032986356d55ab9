// UTF-8 validation and replacement through ICU's UTF-8 macros.
#include "kestrix/utf8.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace kestrix {

std::optional<std::size_t> utf8_invalid_at(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::int32_t n = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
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

}  // namespace kestrix
