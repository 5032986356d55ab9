// Unicode lower-casing and white-space trimming of UTF-8 texts, as Python's str.lower and str.strip do them.
#pragma once

#include <string>
#include <string_view>

namespace wendral::unicode_text {

// Full Unicode lower-casing (ICU's root rules, final sigma included); ill-formed bytes read as U+FFFD.
std::string lower(std::string_view utf8);
// The text without the white space at either end (Python's str.isspace characters).
std::string strip(std::string_view utf8);

}  // namespace wendral::unicode_text
