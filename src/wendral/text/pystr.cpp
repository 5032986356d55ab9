// Python-compatible strip, lower and upper through ICU, ASCII strip, and whole-file reading.
#include "wendral/text/pystr.h"
#include "wendral/text/bounded_file.h"
#include "kestrix/utf8.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace wendral::pystr {

namespace {
// Python's str.isspace: Unicode white space plus the information separators U+001C..U+001F.
bool py_space(UChar32 c) { return u_isUWhiteSpace(c) || (c >= 0x1C && c <= 0x1F); }
}  // namespace

// Works on UTF-16 indexes but steps by whole code points, so a surrogate pair is never split.
// Ill-formed input comes back with U+FFFD in it, even where nothing is stripped.
std::string strip(std::string_view utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  int32_t begin = 0, end = u.length();
  while (begin < end && py_space(u.char32At(begin))) begin = u.moveIndex32(begin, 1);
  // For a text of white space alone, `begin` has already reached `end`, so this loop is skipped
  // and the result is empty.
  while (end > begin) {
    int32_t prev = u.moveIndex32(end, -1);
    if (!py_space(u.char32At(prev))) break;
    end = prev;
  }
  std::string out;
  u.tempSubStringBetween(begin, end).toUTF8String(out);
  return out;
}

std::string_view strip_ascii(std::string_view bytes) {
  const char* ws = " \t\n\r\f\v";
  std::size_t a = bytes.find_first_not_of(ws);
  // Without this check an all-blank input would pass npos to substr, which throws.
  if (a == std::string_view::npos) return {};
  std::size_t b = bytes.find_last_not_of(ws);
  return bytes.substr(a, b - a + 1);
}

// Scans byte by byte without decoding. In well-formed UTF-8 a continuation byte lies in 0x80 to
// 0xBF, so it can match none of the lead bytes or ASCII values tested here.
std::optional<Unnamed> find_unnamed(std::string_view utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char b = s[i];
    if (b < 0x20 || b == 0x7f) return Unnamed{i, b};
    // Each refused character past ASCII is two bytes (C2 80 to C2 9F) or three (E2 80 xx, E2 81 xx).
    if (b == 0xC2 && i + 1 < utf8.size() && s[i + 1] >= 0x80 && s[i + 1] <= 0x9F)
      return Unnamed{i, static_cast<char32_t>(s[i + 1])};
    if (b != 0xE2 || i + 2 >= utf8.size() || (s[i + 1] != 0x80 && s[i + 1] != 0x81)) continue;
    // Rebuilds the code point from the low six bits of the last two bytes: E2 80 8B gives 0x200B,
    // and E2 81 A6 gives 0x2000 + 0x40 + 0x26 = 0x2066.
    const char32_t code = 0x2000 + (static_cast<char32_t>(s[i + 1] & 0x3F) << 6) + (s[i + 2] & 0x3F);
    if (code == 0x200B || code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
        (code >= 0x2066 && code <= 0x2069))
      return Unnamed{i, code};
  }
  return std::nullopt;
}

// The root locale keeps the result the same on every machine; under a Turkish locale "I" would
// become a dotless i.
std::string lower(std::string_view utf8) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// Meant for comparing rather than showing: "ß" folds to "ss", which `lower` leaves as it is.
std::string casefold(std::string_view utf8) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
      .foldCase()
      .toUTF8String(out);
  return out;
}

// The result may be longer in characters than the input, as "ß" becomes "SS".
std::string upper(std::string_view utf8) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string decode_utf8_or_ansi(std::string_view bytes) {
  // Well-formed UTF-8 decodes to itself (the converter below is as strict as this check).
  if (!kestrix::utf8_invalid_at(bytes)) return std::string(bytes);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString strict;
  UConverter* utf8 = ucnv_open("UTF-8", &status);
  if (U_SUCCESS(status)) {
    // By default the converter substitutes bad bytes and reports success; the stop callback turns
    // them into a failing status, which is what selects the fallback below.
    ucnv_setToUCallBack(utf8, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    strict = icu::UnicodeString(bytes.data(), static_cast<int32_t>(bytes.size()), utf8, status);
    ucnv_close(utf8);
  }
  // Also taken when the UTF-8 converter could not be opened. The whole text is then read again as
  // windows-1252, not just the bad part: a lone byte E9 becomes "é", stored as C3 A9.
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    strict = icu::UnicodeString(bytes.data(), static_cast<int32_t>(bytes.size()), "windows-1252");
  }
  std::string out;
  strict.toUTF8String(out);
  return out;
}

std::string decode_utf8_replace(std::string_view bytes) {
  // Well-formed UTF-8 decodes to itself: only text with an invalid sequence goes through the conversion.
  if (!kestrix::utf8_invalid_at(bytes)) return std::string(bytes);
  std::string out;
  // fromUTF8 does the replacing: the bytes 61 FF 62 come out as "a", U+FFFD, "b".
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(out);
  return out;
}

// Catches nothing, so whatever the bounded read throws reaches the caller.
std::string read_file(const std::string& path) {
  return bounded_file::read(path, bounded_file::kMaxLuaTableBytes, "the game's Lua tables");
}

}  // namespace wendral::pystr
