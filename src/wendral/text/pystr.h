// Python's text operations the system's lookups rely on: strip, lower, upper, and UTF-8 decoding with replacement.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wendral::pystr {

// The text without leading and trailing white space (Python's str.strip()).
std::string strip(std::string_view utf8);
// The bytes without leading and trailing ASCII white space: space, tab, line feed, carriage return,
// form feed, vertical tab (Python's bytes.strip()). A view into the argument.
std::string_view strip_ascii(std::string_view bytes);
// The text in lower case by Unicode's full mapping (Python's str.lower()).
std::string lower(std::string_view utf8);
// The text case-folded by Unicode's full folding (Python's str.casefold()).
std::string casefold(std::string_view utf8);
// The text in upper case by Unicode's full mapping (Python's str.upper()).
std::string upper(std::string_view utf8);
// Where the text's first character that no name the Mission Editor writes holds stands, as a byte offset, with its
// code point; nothing when it holds none. Those are the C0 controls (U+0000 to U+001F, tab and line feed among them)
// and U+007F, each one byte of UTF-8 text and never part of a longer character, and the invisible characters past
// ASCII: the C1 controls (U+0080 to U+009F), the zero-width space (U+200B), the line and paragraph separators
// (U+2028, U+2029) and the marks, embeddings, overrides and isolates that set a text's direction (U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069).
struct Unnamed {
  std::size_t at;
  char32_t code;
};
std::optional<Unnamed> find_unnamed(std::string_view utf8);
// The characters find_unnamed finds past ASCII, as a refusal of a text holding one names them.
inline constexpr std::string_view INVISIBLE_CHARACTERS =
    "an invisible control or layout character (U+0080 to U+009F, U+200B, U+200E, U+200F, U+2028, U+2029, U+202A to "
    "U+202E, or U+2066 to U+2069: the C1 controls, the zero-width space, the line and paragraph separators and the "
    "marks, embeddings, overrides and isolates that set a text's direction)";
// Bytes read as UTF-8, every undecodable byte sequence replaced by U+FFFD.
std::string decode_utf8_replace(std::string_view bytes);
// Bytes read as UTF-8 when they are valid UTF-8, else in the Windows ANSI code page (1252) the game's files use.
std::string decode_utf8_or_ansi(std::string_view bytes);
// The whole file's bytes; throws std::system_error when it cannot be read.
// The whole of a Lua table file of the install or the profile: std::system_error when it cannot be opened,
// bounded_file::Refused when it is not a regular file or is past bounded_file::kMaxLuaTableBytes.
std::string read_file(const std::string& path);

}  // namespace wendral::pystr
