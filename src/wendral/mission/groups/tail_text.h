// A unit's tail number as the file stores it: the one reader of onboard_num that the tools numbering tails share.
#pragma once

#include <optional>
#include <string>

#include "kestrix/value.h"

namespace wendral::naming {

// A unit's stored tail number as text (a whole number is written in decimal); none when it holds neither.
std::optional<std::string> tail_text(const kestrix::Table& unit);

}  // namespace wendral::naming
