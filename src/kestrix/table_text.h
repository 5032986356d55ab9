// A table's text field, or none: the one reader of a text member that every layer shares.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrix/value.h"

namespace kestrix {

// The text `key` holds in `t`; none when `t` is null, the key is absent or it holds anything but a text
// (a number is no text; the empty text is a text).
std::optional<std::string> text_field(const Table& t, std::string_view key);
std::optional<std::string> text_field(const Table* t, std::string_view key);

}  // namespace kestrix
