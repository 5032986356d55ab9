// UTF-8 checks on bytes read from an archive (strict validation, replacement of invalid sequences), and the
// Python-form quoting of a text that the reader's messages and the system's sentences share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix {

// The byte offset of the first invalid UTF-8 sequence, or nothing when the bytes are valid UTF-8.
std::optional<std::size_t> utf8_invalid_at(std::string_view bytes);
// The bytes with every invalid sequence (each maximal invalid subpart) replaced by U+FFFD.
std::string utf8_with_replacements(std::string_view bytes);

// Python's str.isprintable for one character.
bool is_printable(char32_t c);
// Python's repr of a text: single quotes unless the text holds a single quote and no double quote; backslash
// doubled, the enclosing quote escaped, \n \r \t, other non-printable characters as \xNN, \uNNNN or
// \UNNNNNNNN. Invalid UTF-8 reads as U+FFFD.
std::string python_repr(std::string_view utf8_text);

}  // namespace kestrix
