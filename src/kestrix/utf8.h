// UTF-8 checks on bytes read from an archive: strict validation, and replacement of invalid sequences.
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

}  // namespace kestrix
