// Unicode lower-casing and trimming through ICU.
#include "wendral/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace wendral::unicode_text {

// Lower-cases and trims UTF-8 text by way of ICU's UTF-16 string. The root locale keeps the
// machine's language out of the result.
std::string lower(std::string_view utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

namespace {
// Unicode's White_Space property leaves out U+001C to U+001F, which Python counts as space.
bool is_space(UChar32 c) { return u_isUWhiteSpace(c) || (c >= 0x1c && c <= 0x1f); }
}  // namespace

std::string strip(std::string_view utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
  int32_t start = 0, end = u.length();
  while (start < end && is_space(u.char32At(start))) start = u.moveIndex32(start, 1);
  while (end > start) {
    // Steps by whole code points, so a surrogate pair is not split; blank text ends with end equal
    // to start.
    int32_t prev = u.moveIndex32(end, -1);
    if (!is_space(u.char32At(prev))) break;
    end = prev;
  }
  std::string out;
  u.tempSubStringBetween(start, end).toUTF8String(out);
  return out;
}

}  // namespace wendral::unicode_text
